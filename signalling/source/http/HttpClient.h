// The SDK's blocking HTTP/1.1 client: one TCP connection, optionally TLS
// 1.2 with the server's certificate chain and name checked. Nothing here
// starts a thread; each call blocks its caller.
//
// Threads: one client is used by one thread at a time. Every call into the
// TLS library, by any client, runs under one process-wide lock. A TLS socket
// stays non-blocking once connected, so every handshake step, read and write
// waits for the socket outside that lock: a silent or dripping server holds
// only its own caller. The lock lives for the whole process; the count of
// living TLS clients is atomic.
//
// Time-outs: the TCP connect and each TLS handshake wait are bounded by the
// service core's active connect time-out (g_currentConnectTimeoutMs). Reads
// and sends wait for the socket at most the call's time-out since their last
// progress when the connection was set up with a positive `timeOutSec`, and
// for ever otherwise. A deadline (SetDeadline) bounds the connect, the
// handshake, every send and every read together, however slowly the peer
// trickles its bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "http/HttpCodes.h"
#include "http/HttpMessage.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
struct sockaddr;

namespace vantor {

// Trusted roots beyond OpenSSL's default paths: a PEM file, read at each
// TLS set-up. The setting "QUVSDK_TLS_CA_FILE" gives the first value; null
// or "" forgets it.
void SetHttpClientCaFile(const char* path);
std::string GetHttpClientCaFile();

class Vrq_THttpClient {
 public:
  Vrq_THttpClient(const char* host, int port, bool useSSL);
  ~Vrq_THttpClient();
  Vrq_THttpClient(const Vrq_THttpClient&) = delete;
  Vrq_THttpClient& operator=(const Vrq_THttpClient&) = delete;

  // Resolves and connects (and shakes hands with TLS on). The first three
  // arguments are not used: the connection is always TCP. `timeOutSec` > 0
  // sets the socket's send and receive time-outs and the client's
  // time-out; `keepAliveSec` > 0 turns TCP keep-alive on; `keepNagle`
  // false sets TCP_NODELAY. False with errorMsg() set on failure.
  bool SynHttpSetup(int family, int socketType, int protocol, int timeOutSec, int keepAliveSec, bool keepNagle);
  // 0 when every byte went out, -1 otherwise.
  int sendHttpRequestData(const char* data, int64_t length);
  // Reads until `size` bytes arrived, the peer closed or the time-out ran
  // out since the last data. The count, or -1 when nothing came in time.
  int recvHttpResponseData(char* buffer, int size);
  // One read of at most `size` bytes, waiting at most `waitMs` for data
  // (and never past the socket's own time-out): the count, 0 when the peer
  // closed or the connection failed, -1 when nothing came in time.
  int recvHttpResponseDataOnce(char* buffer, int size, int waitMs);
  // As recvHttpResponseData, but returns once the bytes read contain a
  // blank line ("\r\n\r\n").
  int recvHttpResponseDataProxy(char* buffer, int size);
  // Reads and decodes one answer of at most 10240 bytes. `timeOutSec` below
  // 1 means the client's time-out. 0, a kHttpRecv code or a decode code.
  int recvHttpResponse(THttpResponse* response, int timeOutSec);
  // Reads the head through its blank line, one byte per call, so that no
  // body byte is consumed. The head length, kHttpHeadClosed,
  // kHttpHeadTooLong or kHttpHeadTimeout.
  int recvHttpResponseDataHead(char* buffer, int size, int timeOutSec);
  // 1 when data can be read, 0 on time-out or error.
  int WaitReadable(int seconds, int microseconds);

  // Through a proxy tunnel: with TLS on, SynHttpSetup then connects to the
  // proxy in the clear, and StartTls, once the tunnel is open, shakes hands
  // with `target`, whose certificate and name are checked.
  void SetTlsTunnelTarget(const char* target);
  bool StartTls();

  // A bound on the whole exchange in ClockMs() time (0: none), set before
  // SynHttpSetup: the connect, the handshake, every send and every read end
  // by it, however slowly the peer trickles its bytes. Past it they fail.
  void SetDeadline(uint64_t deadlineMs) { m_deadlineMs = deadlineMs; }
  uint64_t deadline() const { return m_deadlineMs; }
  // The deadline has passed: what failed now failed for lack of time.
  bool expired() const { return PastDeadline(); }
  // The service core's active connect time-out (5000 ms while none is set).
  static int ConnectTimeoutMs();
  // The monotonic clock of deadlines and time-outs, in milliseconds.
  static uint64_t ClockMs();
  // Tests drive the clock; null restores the steady clock.
  static void SetClockForTest(std::function<uint64_t()> clock);

  const std::string& errorMsg() const { return m_errorMsg; }
  int timeOutSec() const { return m_timeOutSec; }
  bool connected() const { return m_socket >= 0; }
  // The connection's socket, -1 without one.
  int socketFd() const { return m_socket; }

  // Test hooks: called with each socket right after its options are set,
  // before it connects; and the most TLS-lock holders ever seen at once.
  static void SetSocketCreatedHookForTest(std::function<void(int fd)> hook);
  static int MaxTlsLockHoldersForTest();
  static int TlsClientCountForTest();

 private:
  enum class ReadResult { kData, kClosed, kTransient, kFatal };
  // One read of at most `size` bytes, waiting until `deadline_ms` (0: no
  // bound) for data.
  ReadResult ReadOnce(char* buffer, int size, uint64_t deadline_ms, int* got);
  int ReceiveLoop(char* buffer, int size, bool stop_at_blank_line);
  bool Handshake(const std::string& host, const std::string& port);
  bool ConnectWithin(int fd, const ::sockaddr* address, unsigned address_length);
  // Waits until the socket can take bytes (or, `for_read`, has some), at
  // most until `bound_ms` (0: no bound). False on time-out or error.
  bool WaitSocket(bool for_read, uint64_t bound_ms) const;
  void CloseSocket();

  int m_socket = -1;
  std::string m_server;
  std::string m_errorMsg;
  int m_port = 0;
  bool m_bUseSSL = false;
  SSL_CTX* m_sslCtx = nullptr;
  SSL* m_ssl = nullptr;
  int m_timeOutSec = 20;
  // Whether SynHttpSetup gave the socket receive and send time-outs.
  bool m_hasSocketTimeout = false;
  // TLS runs on the connection (after the handshake).
  bool m_tlsActive = false;
  uint64_t m_deadlineMs = 0;
  bool PastDeadline() const;
  // The earlier of a read's own bound and the exchange's (0: none).
  uint64_t Bound(uint64_t deadline_ms) const;
  std::string m_tlsTarget;
};

// Handshake of a connected, non-blocking TLS connection: each step under the
// TLS lock, each wait for the socket outside it, bounded by the connect
// time-out. 0 done, -1 TLS or wait error, 1 a wait timed out, -2 no object.
// Without a deadline it stops after 101 steps (the first write completes
// what is left); with one (ClockMs() time) it goes on until done or the
// deadline passes, which ends it with 1.
int httpclient_ssl_connect_socket(SSL* ssl);
int httpclient_ssl_connect_socket(SSL* ssl, uint64_t deadlineMs);
// The system's text for an error number, in UTF-8.
std::string ConvertErrorCodeToString(int code);

}  // namespace vantor
