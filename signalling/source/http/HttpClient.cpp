/*
 * Carries HTTP bytes over one TCP connection, either in the clear or through OpenSSL at TLS 1.2,
 * directly or inside a tunnel. SynHttpSetup resolves and connects; a direct TLS client then runs
 * Handshake at once, while one with a tunnel target stays in the clear until StartTls. Sending
 * waits in WaitSocket, and the receive methods loop over ReadOnce, which reduces socket and TLS
 * results to data, closed, transient or fatal. The clients share one TLS mutex, which is not held
 * while waiting for a peer, so a slow one does not stall the rest. Times are NowMs milliseconds,
 * and a bound of 0 means no bound.
 */
#include "http/HttpClient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Utility/common/TraceLog.h"
#include "servicecore/ServiceCore.h"

// Has to stay a macro: __LINE__ and __FUNCTION__ then expand at the place that logs.
#define HTTP_LOG(level, ...) WriteTraceLog("HttpClient_C", __LINE__, __FUNCTION__, (level), __VA_ARGS__)

namespace vantor {
namespace {

// Used while g_currentConnectTimeoutMs is zero or negative.
constexpr int kDefaultConnectTimeoutMs = 5000;
// Keep-alive timing of a TLS connection.
constexpr int kTlsKeepIdleMs = 30000;
// Also the probe interval of plain connections. The socket option takes seconds, so users divide
// by 1000 and set 3.
constexpr int kKeepIntervalMs = 3000;
// Handshake attempts: a counter from 100 down to 0.
constexpr int kSslConnectAttempts = 101;

// The mutex is a function-local static, built on first use, so a client created during static
// initialisation still finds it ready. The mutex is not recursive: code holding a TlsLock must not
// reach another one.
std::mutex& TlsMutex() {
  static std::mutex lock;
  return lock;
}
std::atomic<int> g_tlsClients{0};
std::atomic<int> g_tlsHolders{0};
std::atomic<int> g_tlsMaxHolders{0};
std::once_flag g_socketStart;

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}
std::string& CaFile() {
  // The environment is read once, on the first call. Later changes to the variable are not seen;
  // SetHttpClientCaFile replaces the value instead. Hold SettingsLock while using the returned
  // reference.
  static std::string file = [] {
    const char* value = std::getenv("QUVSDK_TLS_CA_FILE");
    return std::string(value != nullptr ? value : "");
  }();
  return file;
}

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
std::function<void(int)>& SocketHook() {
  static std::function<void(int)> hook;
  return hook;
}

// Every TLS library call runs under this guard.
class TlsLock {
 public:
  TlsLock() : guard_(TlsMutex()) {
    // Counted after guard_ has the mutex, so the value here is 1 as long as the lock excludes
    // other threads. The recorded maximum would show a second holder.
    const int now = ++g_tlsHolders;
    int seen = g_tlsMaxHolders.load();
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once the
    // stored value is at least now.
    while (now > seen && !g_tlsMaxHolders.compare_exchange_weak(seen, now)) {
    }
  }
  // The body runs before guard_ is destroyed, so the count drops while the mutex is still held.
  // Lowering it after the release could let two holders be counted at once.
  ~TlsLock() { --g_tlsHolders; }
  TlsLock(const TlsLock&) = delete;
  TlsLock& operator=(const TlsLock&) = delete;

 private:
  std::lock_guard<std::mutex> guard_;
};

// TLS writes go through write(2): a peer that is gone must not raise
// SIGPIPE in the host process. Blocks it on this thread for the scope and
// swallows one raised meanwhile.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Remembers a SIGPIPE that was pending before this scope. That one belongs to the host process
    // and must not be consumed by the destructor.
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~NoSigpipe() {
    if (!already_pending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec none{0, 0};
      // The zero time-out makes this a check, not a wait. The signal has to be taken before the
      // old mask comes back, since unblocking SIGPIPE with one pending would deliver it.
      while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
  bool already_pending_ = false;
};

std::mutex& ClockLock() {
  static std::mutex lock;
  return lock;
}
// Guarded by ClockLock. The atomic flag g_testClock lets NowMs skip that lock while no test clock
// is set.
std::function<uint64_t()>& TestClock() {
  static std::function<uint64_t()> clock;
  return clock;
}
std::atomic<bool> g_testClock{false};

// Steady time, so changes to the wall clock do not move deadlines. The test clock is called with
// ClockLock held and must therefore not call back into NowMs or SetClockForTest.
uint64_t NowMs() {
  if (g_testClock.load()) {
    std::lock_guard<std::mutex> hold(ClockLock());
    // Checked again under the lock, because the clock may have been removed after the flag was
    // read.
    if (TestClock()) return TestClock()();
  }
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

int ActiveConnectTimeoutMs() {
  const int active = g_currentConnectTimeoutMs.load();
  return active > 0 ? active : kDefaultConnectTimeoutMs;
}

// Milliseconds a poll may wait for a bound (0: no bound, -1 for poll).
int PollWait(uint64_t bound_ms) {
  if (bound_ms == 0) return -1;
  const uint64_t now = NowMs();
  return now >= bound_ms ? 0 : static_cast<int>(std::min<uint64_t>(bound_ms - now, 1u << 30));
}

bool SetBlocking(int fd, bool blocking) {
  // Reads the current flags first, so that only O_NONBLOCK changes and the other status flags
  // survive.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// The buffer has the size of an IPv6 address, which also holds the smaller IPv4 one. Only bare
// addresses match: an IPv6 address in square brackets counts as a name.
bool IsIpLiteral(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Takes the entries off this thread's OpenSSL error queue while joining them with "; ". A second
// call for the same failure returns nothing, so call it once per report.
std::string TlsErrors() {
  std::string text;
  unsigned long code;
  while ((code = ERR_get_error()) != 0) {
    char line[256];
    ERR_error_string_n(code, line, sizeof line);
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

// Errors after which a read may be tried again. A time-out is among them, so the receive loops
// compare the clock with their own limit to decide whether to give up.
bool IsTransient(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT; }

// Returns the offset of the first byte of the CR LF CR LF sequence, so a head ends at that offset
// plus 4. For "A\r\n\r\nB" the result is 1 and the body starts at 5.
size_t FindBlankLine(const char* data, size_t length) {
  if (length < 4) return std::string::npos;
  const void* at = memmem(data, length, "\r\n\r\n", 4);
  return at == nullptr ? std::string::npos : static_cast<size_t>(static_cast<const char*>(at) - data);
}

}  // namespace

// Takes effect for TLS contexts built afterwards; a client that already has its context keeps the
// certificates it loaded. A null path clears the setting.
void SetHttpClientCaFile(const char* path) {
  std::lock_guard<std::mutex> guard(SettingsLock());
  CaFile() = path != nullptr ? path : "";
}

std::string GetHttpClientCaFile() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return CaFile();
}

void Vrq_THttpClient::SetSocketCreatedHookForTest(std::function<void(int fd)> hook) {
  std::lock_guard<std::mutex> guard(HookLock());
  SocketHook() = std::move(hook);
}

int Vrq_THttpClient::MaxTlsLockHoldersForTest() { return g_tlsMaxHolders.load(); }
int Vrq_THttpClient::TlsClientCountForTest() { return g_tlsClients.load(); }

std::string ConvertErrorCodeToString(int code) {
  char buffer[256] = {};
  // The GNU form returns the text, which may or may not be in the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string out = text != nullptr ? text : "";
  // Text that does not live in the buffer is not limited by its size, so it is cut to the 255
  // characters a 256-byte buffer could hold.
  if (out.size() >= 256) out.resize(255);
  return out;
}

Vrq_THttpClient::Vrq_THttpClient(const char* host, int port, bool useSSL)
    : m_server(host != nullptr ? host : ""), m_port(port), m_bUseSSL(useSSL) {
  // Loads OpenSSL's error texts once per process, whichever client comes first and whether or not
  // it uses TLS.
  std::call_once(g_socketStart, [] {
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  });
  if (m_bUseSSL) {
    // Paired with the decrement in the destructor. Both depend on m_bUseSSL, so that flag must not
    // change during the object's life.
    ++g_tlsClients;
    TlsLock lock;
    m_sslCtx = nullptr;
    m_ssl = nullptr;
  }
}

// The TLS objects go first because SSL_shutdown writes its close-notify through the socket, which
// CloseSocket then closes. SSL_free leaves the descriptor open, since SSL_set_fd does not hand
// over its ownership.
Vrq_THttpClient::~Vrq_THttpClient() {
  if (m_bUseSSL) {
    if (m_ssl != nullptr || m_sslCtx != nullptr) {
      NoSigpipe quiet;
      TlsLock lock;
      if (m_ssl != nullptr) {
        // Only a finished handshake has a session to close.
        if (m_socket >= 0 && m_tlsActive && SSL_is_init_finished(m_ssl)) SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
      }
      if (m_sslCtx != nullptr) {
        SSL_CTX_free(m_sslCtx);
        m_sslCtx = nullptr;
      }
      ERR_clear_error();
    }
    --g_tlsClients;
  }
  CloseSocket();
}

uint64_t Vrq_THttpClient::ClockMs() { return NowMs(); }

int Vrq_THttpClient::ConnectTimeoutMs() { return ActiveConnectTimeoutMs(); }

// Waits until the socket is ready or the absolute bound passes. True can also mean an error or
// hang-up, since poll reports those too; the read or write that follows brings them out. A signal
// restarts the wait with the time that is left.
bool Vrq_THttpClient::WaitSocket(bool for_read, uint64_t bound_ms) const {
  for (;;) {
    pollfd p{m_socket, static_cast<short>(for_read ? POLLIN : POLLOUT), 0};
    const int ready = poll(&p, 1, PollWait(bound_ms));
    if (ready > 0) return true;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) errno = ETIMEDOUT;
    return false;
  }
}

// An empty function switches back to the steady clock. The flag and the function change under the
// same lock that NowMs takes before it calls the clock.
void Vrq_THttpClient::SetClockForTest(std::function<uint64_t()> clock) {
  std::lock_guard<std::mutex> hold(ClockLock());
  g_testClock = static_cast<bool>(clock);
  TestClock() = std::move(clock);
}

bool Vrq_THttpClient::PastDeadline() const { return m_deadlineMs != 0 && NowMs() >= m_deadlineMs; }

// Combines a step's own limit with the client's m_deadlineMs, where 0 means none on either side. A
// limit of 12000 with a deadline of 9000 gives 9000, and so does a limit of 0 with that deadline.
uint64_t Vrq_THttpClient::Bound(uint64_t deadline_ms) const {
  if (m_deadlineMs == 0) return deadline_ms;
  return deadline_ms == 0 ? m_deadlineMs : std::min(deadline_ms, m_deadlineMs);
}

// May be called repeatedly: the descriptor becomes -1 after the first close, so a number the
// system has since reused is not closed by mistake.
void Vrq_THttpClient::CloseSocket() {
  if (m_socket < 0) return;
  shutdown(m_socket, SHUT_RDWR);
  close(m_socket);
  m_socket = -1;
}

// Connects in non-blocking mode so that the wait can be limited, then makes the socket blocking
// again. On false errno holds the reason and the caller still owns fd and must close it.
bool Vrq_THttpClient::ConnectWithin(int fd, const sockaddr* address, unsigned address_length) {
  if (!SetBlocking(fd, false)) return false;
  int rc = connect(fd, address, address_length);
  if (rc != 0 && errno == EINPROGRESS) {
    // The limit is fixed before the loop, so interrupted polls do not extend it. With the clock at
    // 20000, a time-out of 5000 and m_deadlineMs at 22000, the attempt ends at 22000, not 25000.
    const uint64_t deadline = Bound(NowMs() + static_cast<uint64_t>(ActiveConnectTimeoutMs()));
    for (;;) {
      const uint64_t now = NowMs();
      if (now >= deadline) {
        errno = ETIMEDOUT;
        return false;
      }
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, static_cast<int>(deadline - now));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        if (ready == 0) errno = ETIMEDOUT;
        return false;
      }
      break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // A writable socket only says that the attempt is over. SO_ERROR tells whether it succeeded,
    // and its value is moved into errno for the caller's log.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    if (error != 0) {
      errno = error;
      return false;
    }
    rc = 0;
  }
  if (rc != 0) return false;
  return SetBlocking(fd, true);
}

// The first three arguments are ignored. False means there is no usable connection, and m_errorMsg
// then describes the step that failed.
bool Vrq_THttpClient::SynHttpSetup(int, int, int, int timeOutSec, int keepAliveSec, bool keepNagle) {
  m_errorMsg.clear();
  const std::string host = TrimSpaces(m_server.c_str());
  if (m_bUseSSL && m_sslCtx == nullptr) {
    NoSigpipe quiet;
    TlsLock lock;
    ERR_clear_error();
    m_sslCtx = SSL_CTX_new(TLS_client_method());
    bool ok = m_sslCtx != nullptr && SSL_CTX_set_min_proto_version(m_sslCtx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_max_proto_version(m_sslCtx, TLS1_2_VERSION) == 1;
    if (ok) {
      // With peer verification on, a chain that leads to no trusted root fails the handshake. That
      // is why trouble loading the certificate stores below is only logged.
      SSL_CTX_set_verify(m_sslCtx, SSL_VERIFY_PEER, nullptr);
      // A server that closes without a close-notify ends the answer, as a
      // plain close does.
      SSL_CTX_set_options(m_sslCtx, SSL_OP_IGNORE_UNEXPECTED_EOF);
      if (SSL_CTX_set_default_verify_paths(m_sslCtx) != 1) {
        HTTP_LOG(kTraceWarning, "SSL_CTX_set_default_verify_paths failed: %s", TlsErrors().c_str());
      }
      // Takes SettingsLock while the TLS mutex is held. Keep that order: code that holds
      // SettingsLock and then asks for the TLS mutex could deadlock with this.
      const std::string ca_file = GetHttpClientCaFile();
      if (!ca_file.empty() && SSL_CTX_load_verify_locations(m_sslCtx, ca_file.c_str(), nullptr) != 1) {
        HTTP_LOG(kTraceErr, "SSL_CTX_load_verify_locations(%s) failed: %s", ca_file.c_str(), TlsErrors().c_str());
      }
      m_ssl = SSL_new(m_sslCtx);
      ok = m_ssl != nullptr;
    }
    // The certificate must be the server's (behind a tunnel the target's):
    // its address or its name.
    const std::string name = m_tlsTarget.empty() ? host : TrimSpaces(m_tlsTarget.c_str());
    if (ok) {
      // An address is matched against the certificate's IP entries and sends no server name,
      // because SNI carries only DNS names. A name is used both for the check and for SNI, so that
      // a server with several hosts can pick the right certificate.
      if (IsIpLiteral(name)) {
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), name.c_str()) == 1;
      } else {
        ok = SSL_set1_host(m_ssl, name.c_str()) == 1 && SSL_set_tlsext_host_name(m_ssl, name.c_str()) == 1;
      }
    }
    if (!ok) {
      HTTP_LOG(kTraceErr, "TLS context for %s failed: %s", host.c_str(), TlsErrors().c_str());
      m_errorMsg = "ssl context error";
      return false;
    }
  }

  const std::string port = std::to_string(m_port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_V4MAPPED | AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (resolved != 0 || found == nullptr) {
    m_errorMsg = "getaddrinfo error for " + host + ":" + port;
    HTTP_LOG(kTraceErr, "%s (%s)", m_errorMsg.c_str(), gai_strerror(resolved));
    if (found != nullptr) freeaddrinfo(found);
    return false;
  }
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    char numeric[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
    getnameinfo(entry->ai_addr, entry->ai_addrlen, numeric, sizeof numeric, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    HTTP_LOG(kTraceInfo, "address %s port %s protocol %d family %d socktype %d", numeric, service,
             entry->ai_protocol, entry->ai_family, entry->ai_socktype);
  }
  // Tries the addresses in resolver order and stops at the first that connects. An address that
  // fails costs at most one connect time-out, or less when m_deadlineMs comes earlier.
  for (addrinfo* entry = found; entry != nullptr && m_socket < 0; entry = entry->ai_next) {
    if ((entry->ai_protocol != 0 && entry->ai_protocol != IPPROTO_TCP) ||
        (entry->ai_socktype != 0 && entry->ai_socktype != SOCK_STREAM)) {
      HTTP_LOG(kTraceInfo, "skip protocol %d socktype %d", entry->ai_protocol, entry->ai_socktype);
      continue;
    }
    const int fd = socket(entry->ai_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
      m_errorMsg = "create socket error";
      HTTP_LOG(kTraceErr, "socket errno=%d %s", errno, ConvertErrorCodeToString(errno).c_str());
      continue;
    }
    if (entry->ai_family == AF_INET6) {
      const int on = 1;
      if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
        HTTP_LOG(kTraceErr, "IPV6_V6ONLY socket=%d errno=%d", fd, errno);
        close(fd);
        continue;
      }
    }
    {
      // The hook is copied out so that it runs without HookLock, which lets it install another
      // hook without deadlock. It sees the descriptor before connect is called.
      std::function<void(int)> hook;
      {
        std::lock_guard<std::mutex> guard(HookLock());
        hook = SocketHook();
      }
      if (hook) hook(fd);
    }
    if (ConnectWithin(fd, entry->ai_addr, entry->ai_addrlen)) {
      m_socket = fd;
      break;
    }
    m_errorMsg = "connect to " + host + ":" + port + " error";
    HTTP_LOG(kTraceErr, "%s socket=%d errno=%d %s", m_errorMsg.c_str(), fd, errno,
             ConvertErrorCodeToString(errno).c_str());
    close(fd);
  }
  freeaddrinfo(found);

  if (m_bUseSSL && m_socket >= 0) {
    if (!m_tlsTarget.empty()) {
      // The tunnel is opened in the clear; TLS starts after it.
      SetBlocking(m_socket, true);
    } else if (!Handshake(host, port)) {
      return false;
    }
  }
  if (m_socket < 0) return false;

  // Set up after a direct handshake, which has limits of its own. The receive and send loops read
  // m_hasSocketTimeout and m_timeOutSec for their idle limits, so without a positive timeOutSec
  // only m_deadlineMs bounds them.
  m_hasSocketTimeout = false;
  if (timeOutSec > 0) {
    const timeval limit{timeOutSec, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    m_timeOutSec = timeOutSec;
    m_hasSocketTimeout = true;
  }
  // Handshake writes its own keep-alive and TCP_NODELAY values. On a direct TLS connection it has
  // already run, so the caller's settings here win.
  if (keepAliveSec > 0) {
    const int on = 1, idle = keepAliveSec, interval = kKeepIntervalMs / 1000;
    setsockopt(m_socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(m_socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(m_socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  }
  if (!keepNagle) {
    const int on = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  sockaddr_storage local{};
  socklen_t local_length = sizeof local;
  char local_host[NI_MAXHOST] = {}, local_port[NI_MAXSERV] = {};
  if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &local_length) == 0) {
    getnameinfo(reinterpret_cast<sockaddr*>(&local), local_length, local_host, sizeof local_host, local_port,
                sizeof local_port, NI_NUMERICHOST | NI_NUMERICSERV);
  }
  HTTP_LOG(kTraceInfo, "connected socket=%d local %s:%s server %s:%d ssl=%d", m_socket, local_host, local_port,
           host.c_str(), m_port, m_bUseSSL ? 1 : 0);
  return true;
}

// Expects m_ssl and a connected m_socket. On failure it closes the socket, so callers need not
// clean up.
bool Vrq_THttpClient::Handshake(const std::string& host, const std::string& port) {
  NoSigpipe quiet;
  {
    // This scope must end before httpclient_ssl_connect_socket is called, because that function
    // takes the same non-recursive lock.
    TlsLock lock;
    ERR_clear_error();
    // Non-blocking mode makes SSL_connect return when it needs the peer, so the wait happens in
    // poll, with a limit and without the TLS mutex.
    SetBlocking(m_socket, false);
    SSL_set_fd(m_ssl, m_socket);
    const int on = 1, off = 0;
    if (setsockopt(m_socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
      HTTP_LOG(kTraceErr, "SO_KEEPALIVE socket=%d errno=%d", m_socket, errno);
      CloseSocket();
      return false;
    }
    if (setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off) != 0) {
      HTTP_LOG(kTraceErr, "TCP_NODELAY socket=%d errno=%d", m_socket, errno);
    }
    // Linger switched on with a time of zero makes close discard unsent data and reset the
    // connection.
    const linger reset{1, 0};
    if (setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0) {
      HTTP_LOG(kTraceErr, "SO_LINGER socket=%d errno=%d", m_socket, errno);
    }
    // The options take seconds: 30000 ms becomes 30 of idle time and 3000 ms becomes 3 between
    // probes. A refusal is only logged, unlike that of SO_KEEPALIVE above, which ends the
    // handshake.
    const int idle = kTlsKeepIdleMs / 1000, interval = kKeepIntervalMs / 1000;
    if (setsockopt(m_socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        setsockopt(m_socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0) {
      HTTP_LOG(kTraceErr, "keep-alive timing socket=%d errno=%d", m_socket, errno);
    }
  }
  const bool ok = httpclient_ssl_connect_socket(m_ssl, m_deadlineMs) == kSslConnectDone;
  if (!ok) {
    m_errorMsg = "ssl connect to " + host + ":" + port + " error";
    HTTP_LOG(kTraceErr, "%s socket=%d", m_errorMsg.c_str(), m_socket);
    CloseSocket();
    return false;
  }
  // The socket stays non-blocking: reads and writes wait for it outside the
  // TLS lock, bounded by their time-outs and the deadline.
  m_tlsActive = true;
  return true;
}

// Call this before SynHttpSetup. Setup binds the certificate check to this name and, when a target
// is set, leaves the handshake to StartTls.
void Vrq_THttpClient::SetTlsTunnelTarget(const char* target) { m_tlsTarget = target != nullptr ? target : ""; }

// Call it once the tunnel is open. For a plain client, or one whose TLS is already running, it
// does nothing and reports whether a socket exists.
bool Vrq_THttpClient::StartTls() {
  if (!m_bUseSSL || m_tlsActive) return m_socket >= 0;
  if (m_socket < 0 || m_ssl == nullptr) return false;
  return Handshake(TrimSpaces(m_tlsTarget.c_str()), std::to_string(m_port));
}

int httpclient_ssl_connect_socket(SSL* ssl) { return httpclient_ssl_connect_socket(ssl, 0); }

int httpclient_ssl_connect_socket(SSL* ssl, uint64_t deadlineMs) {
  if (ssl == nullptr) return kSslConnectNoObject;
  const int fd = SSL_get_fd(ssl);
  // Without a deadline, the steps are counted (100 down to 0); with one,
  // a peer that feeds the handshake a byte at a time ends at the deadline.
  int left = kSslConnectAttempts - 1;
  for (;;) {
    int error;
    {
      // The lock covers one handshake step and is released before the poll below. The error queue
      // is cleared first because SSL_get_error also looks at it, and an old entry would distort
      // the result.
      TlsLock lock;
      ERR_clear_error();
      const int rc = SSL_connect(ssl);
      error = SSL_get_error(ssl, rc);
      if (error == SSL_ERROR_NONE) return kSslConnectDone;
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        const long verify = SSL_get_verify_result(ssl);
        HTTP_LOG(kTraceErr, "SSL_connect error=%d verify=%ld (%s) %s", error, verify,
                 X509_verify_cert_error_string(verify), TlsErrors().c_str());
        return kSslConnectError;
      }
    }
    // Limits this one wait, not the whole handshake. With the clock at 1000, a connect time-out of
    // 5000 and a deadline of 4000, the bound is 4000 and poll waits 3000 ms at most.
    uint64_t bound = NowMs() + static_cast<uint64_t>(ActiveConnectTimeoutMs());
    if (deadlineMs != 0) {
      if (NowMs() >= deadlineMs) {
        HTTP_LOG(kTraceErr, "ssl handshake passed its deadline");
        return kSslConnectTimeout;
      }
      bound = std::min(bound, deadlineMs);
    }
    // Follows the direction OpenSSL asked for. Waiting for room to write while it needs input
    // would return at once again and again.
    pollfd p{fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    int ready;
    do {
      ready = poll(&p, 1, PollWait(bound));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
      HTTP_LOG(kTraceErr, "select error %d %s", errno, ConvertErrorCodeToString(errno).c_str());
      return kSslConnectError;
    }
    if (ready == 0) {
      HTTP_LOG(kTraceErr, "ssl handshake wait timed out after %d ms", ActiveConnectTimeoutMs());
      return kSslConnectTimeout;
    }
    {
      TlsLock lock;
      if (SSL_is_init_finished(ssl)) return kSslConnectDone;
    }
    if (deadlineMs == 0 && left-- == 0) break;
  }
  return kSslConnectDone;
}

// Returns 0 only when all bytes were handed over and -1 otherwise, in which case part of the data
// may already have gone out. A length of 0 succeeds without touching the socket.
int Vrq_THttpClient::sendHttpRequestData(const char* data, int64_t length) {
  if (m_socket < 0 || (data == nullptr && length > 0) || length < 0) return -1;
  int64_t sent = 0;
  uint64_t last_progress = NowMs();
  bool want_read = false;  // the TLS layer waits for the peer's bytes first
  while (sent < length) {
    // The cap of 1 << 30 keeps the chunk within the int that SSL_write takes; longer data goes out
    // in several rounds.
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(length - sent, 1 << 30));
    // Room to send is waited for at most the socket's time-out since the
    // last progress, and never past the deadline.
    const uint64_t idle =
        m_hasSocketTimeout && m_timeOutSec > 0 ? last_progress + static_cast<uint64_t>(m_timeOutSec) * 1000 : 0;
    if (!WaitSocket(want_read, Bound(idle))) {
      HTTP_LOG(kTraceErr, "send socket=%d length=%lld sent=%lld %s", m_socket, static_cast<long long>(length),
               static_cast<long long>(sent), PastDeadline() ? "passed its deadline" : "timed out");
      return -1;
    }
    if (m_tlsActive) {
      NoSigpipe quiet;
      int rc, error;
      {
        TlsLock lock;
        ERR_clear_error();
        rc = SSL_write(m_ssl, data + sent, static_cast<int>(chunk));
        error = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(m_ssl, rc);
        if (error != SSL_ERROR_NONE) ERR_clear_error();
      }
      if (rc > 0) {
        sent += rc;
        last_progress = NowMs();
        want_read = false;
        continue;
      }
      if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
        // OpenSSL expects an unfinished write to be repeated with the same arguments. As sent has
        // not moved, the next round passes the same pointer and chunk.
        want_read = error == SSL_ERROR_WANT_READ;
        continue;
      }
      HTTP_LOG(kTraceErr, "SSL_write socket=%d error=%d errno=%d", m_socket, error, errno);
      return -1;
    }
    // MSG_NOSIGNAL suppresses SIGPIPE for this call, so the plain path needs no NoSigpipe.
    // MSG_DONTWAIT is needed because the plain socket is blocking: a large chunk could otherwise
    // hold the call past the bound checked above.
    const ssize_t rc = send(m_socket, data + sent, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (rc > 0) {
      sent += rc;
      last_progress = NowMs();
      continue;
    }
    if (rc < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    HTTP_LOG(kTraceErr, "send socket=%d length=%lld sent=%lld errno=%d", m_socket, static_cast<long long>(length),
             static_cast<long long>(sent), errno);
    return -1;
  }
  return 0;
}

// Makes one attempt to read up to size bytes, waiting until deadline_ms at most, with 0 for no
// limit. Only kData sets got above 0. An expired or interrupted wait is kTransient, and the caller
// decides whether to go on.
Vrq_THttpClient::ReadResult Vrq_THttpClient::ReadOnce(char* buffer, int size, uint64_t deadline_ms, int* got) {
  *got = 0;
  if (m_socket < 0) return ReadResult::kFatal;
  bool pending = false;
  if (m_tlsActive) {
    TlsLock lock;
    // Decrypted bytes may already sit inside the SSL object, where poll on the socket cannot see
    // them. Without this check the read could wait for data that has already arrived.
    pending = SSL_pending(m_ssl) > 0;
  } else {
    // Bytes already here need no wait.
    const ssize_t rc = recv(m_socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (rc > 0) {
      *got = static_cast<int>(rc);
      return ReadResult::kData;
    }
    if (rc == 0) return ReadResult::kClosed;
    if (!IsTransient(errno)) {
      HTTP_LOG(kTraceErr, "recv socket=%d errno=%d %s", m_socket, errno, ConvertErrorCodeToString(errno).c_str());
      return ReadResult::kFatal;
    }
  }
  if (!pending) {
    int wait = -1;
    if (deadline_ms != 0) {
      const uint64_t now = NowMs();
      wait = now >= deadline_ms ? 0 : static_cast<int>(std::min<uint64_t>(deadline_ms - now, 1u << 30));
    }
    pollfd p{m_socket, POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    if (ready < 0) return errno == EINTR ? ReadResult::kTransient : ReadResult::kFatal;
    if (ready == 0) {
      errno = ETIMEDOUT;
      return ReadResult::kTransient;
    }
  }
  if (m_tlsActive) {
    int rc, error, saved_errno;
    {
      NoSigpipe quiet;
      TlsLock lock;
      ERR_clear_error();
      // Zeroed so that SSL_ERROR_SYSCALL with errno still 0 can be told from a real socket error.
      // The value is saved before later calls can overwrite it, and the error queue is cleared
      // only after SSL_get_error has read it.
      errno = 0;
      rc = SSL_read(m_ssl, buffer, size);
      error = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(m_ssl, rc);
      saved_errno = errno;
      if (error != SSL_ERROR_NONE) ERR_clear_error();
    }
    if (rc > 0) {
      *got = rc;
      return ReadResult::kData;
    }
    if (error == SSL_ERROR_ZERO_RETURN) return ReadResult::kClosed;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return ReadResult::kTransient;
    if (error == SSL_ERROR_SYSCALL && (saved_errno == 0)) return ReadResult::kClosed;  // closed without notify
    if (error == SSL_ERROR_SYSCALL && IsTransient(saved_errno)) return ReadResult::kTransient;
    HTTP_LOG(kTraceErr, "SSL_read socket=%d error=%d errno=%d", m_socket, error, saved_errno);
    return ReadResult::kFatal;
  }
  const ssize_t rc = recv(m_socket, buffer, static_cast<size_t>(size), 0);
  if (rc > 0) {
    *got = static_cast<int>(rc);
    return ReadResult::kData;
  }
  if (rc == 0) return ReadResult::kClosed;
  if (IsTransient(errno)) return ReadResult::kTransient;
  HTTP_LOG(kTraceErr, "recv socket=%d errno=%d %s", m_socket, errno, ConvertErrorCodeToString(errno).c_str());
  return ReadResult::kFatal;
}

// Collects bytes until the buffer is full, the peer closes, a read fails or time runs out. Bytes
// already received are returned in each of these cases. With none, a time-out gives -1 and a
// closed or failed connection gives 0.
int Vrq_THttpClient::ReceiveLoop(char* buffer, int size, bool stop_at_blank_line) {
  if (buffer == nullptr || size <= 0) return -1;
  int count = 0;
  uint64_t last_data = NowMs();
  const bool bounded = m_hasSocketTimeout && m_timeOutSec > 0;
  while (count < size) {
    if (PastDeadline()) {
      HTTP_LOG(kTraceErr, "receive passed its deadline socket=%d count=%d", m_socket, count);
      return count > 0 ? count : -1;
    }
    // The idle limit starts anew with each piece of data. With a time-out of 10 seconds, a peer
    // that sends a byte every 9 seconds is stopped only by m_deadlineMs or a full buffer.
    const uint64_t deadline = bounded ? last_data + static_cast<uint64_t>(m_timeOutSec) * 1000 : 0;
    int got = 0;
    const ReadResult result = ReadOnce(buffer + count, size - count, Bound(deadline), &got);
    if (result == ReadResult::kData) {
      HTTP_LOG(kTraceDebug, "received %d bytes socket=%d", got, m_socket);
      count += got;
      last_data = NowMs();
      // Searches from the start of the buffer, so a blank line split between two reads is found.
      // Bytes that came after it in the same read stay in the buffer and are counted.
      if (stop_at_blank_line && FindBlankLine(buffer, static_cast<size_t>(count)) != std::string::npos) break;
      continue;
    }
    if (result == ReadResult::kTransient) {
      if (!PastDeadline() && (!bounded || NowMs() < deadline)) continue;
      HTTP_LOG(kTraceErr, "receive timed out socket=%d count=%d timeOut=%d", m_socket, count, m_timeOutSec);
      return count > 0 ? count : -1;
    }
    break;  // closed or fatal
  }
  return count;
}

int Vrq_THttpClient::recvHttpResponseData(char* buffer, int size) { return ReceiveLoop(buffer, size, false); }

// Returns the byte count of the first data, 0 when the connection closed or failed, and -1 when
// nothing came in time. A waitMs of zero or less only checks. With waitMs 30000 and a socket
// time-out of 10 seconds, the wait is 10000 ms.
int Vrq_THttpClient::recvHttpResponseDataOnce(char* buffer, int size, int waitMs) {
  if (buffer == nullptr || size <= 0) return -1;
  int wait_ms = waitMs > 0 ? waitMs : 0;
  if (m_hasSocketTimeout && m_timeOutSec > 0) wait_ms = std::min(wait_ms, m_timeOutSec * 1000);
  const uint64_t deadline = Bound(NowMs() + static_cast<uint64_t>(wait_ms));
  for (;;) {
    int got = 0;
    // A deadline of 0 would mean no bound.
    const ReadResult result = ReadOnce(buffer, size, deadline == 0 ? 1 : deadline, &got);
    if (result == ReadResult::kData) return got;
    if (result != ReadResult::kTransient) return 0;
    if (NowMs() >= deadline) return -1;
  }
}

int Vrq_THttpClient::recvHttpResponseDataProxy(char* buffer, int size) { return ReceiveLoop(buffer, size, true); }

int Vrq_THttpClient::recvHttpResponse(THttpResponse* response, int timeOutSec) {
  std::vector<char> buffer;
  try {
    // The extra byte stays zero, because at most kHttpMaxResponseBytes are read into the buffer.
    buffer.assign(static_cast<size_t>(kHttpMaxResponseBytes) + 1, '\0');
  } catch (const std::bad_alloc&) {
    return kHttpRecvNoBuffer;
  }
  // A positive timeOutSec replaces the idle limit from setup, but applies only if setup installed
  // a socket time-out.
  const int limit_sec = timeOutSec >= 1 ? timeOutSec : m_timeOutSec;
  const bool bounded = m_hasSocketTimeout && limit_sec > 0;
  size_t received = 0;
  size_t scan = 0;
  bool head_scanned = false;
  int64_t content_length = -1;
  size_t head_end = std::string::npos;
  bool overrun = false;
  bool past_deadline = false;
  int error = 0;
  uint64_t last_data = NowMs();
  for (;;) {
    // Reached only if the answer was still incomplete after the last read. One whose
    // Content-Length is met exactly at the limit leaves the loop at the bottom and is decoded.
    if (received == static_cast<size_t>(kHttpMaxResponseBytes)) {
      overrun = true;
      error = kHttpRecvTooLarge;
      break;
    }
    if (PastDeadline()) {
      HTTP_LOG(kTraceErr, "recvHttpResponse passed its deadline socket=%d received=%zu", m_socket, received);
      error = kHttpRecvTimeout;
      past_deadline = true;
      break;
    }
    const uint64_t deadline = bounded ? last_data + static_cast<uint64_t>(limit_sec) * 1000 : 0;
    int got = 0;
    const ReadResult result = ReadOnce(buffer.data() + received, kHttpMaxResponseBytes - static_cast<int>(received),
                                       Bound(deadline), &got);
    if (result == ReadResult::kTransient) {
      if (PastDeadline()) continue;  // reported at the top
      if (!bounded || NowMs() < deadline) continue;
      HTTP_LOG(kTraceErr, "recvHttpResponse timed out socket=%d received=%zu timeOut=%d", m_socket, received,
               limit_sec);
      error = kHttpRecvTimeout;
      break;
    }
    if (result != ReadResult::kData) {
      HTTP_LOG(result == ReadResult::kClosed ? kTraceInfo : kTraceErr, "recvHttpResponse %s socket=%d received=%zu",
               result == ReadResult::kClosed ? "peer closed" : "read failed", m_socket, received);
      error = kHttpRecvClosed;
      break;
    }
    HTTP_LOG(kTraceDebug, "received %d bytes socket=%d", got, m_socket);
    received += static_cast<size_t>(got);
    last_data = NowMs();
    const char* text = buffer.data();
    // Header lines are looked at once complete, up to the blank line.
    while (!head_scanned && content_length < 0) {
      const void* eol = memmem(text + scan, received - scan, "\r\n", 2);
      if (eol == nullptr) break;
      const size_t end = static_cast<size_t>(static_cast<const char*>(eol) - text);
      if (end == scan && scan != 0) {
        head_scanned = true;
        break;
      }
      if (end - scan >= 15 && strncasecmp(text + scan, "Content-Length:", 15) == 0) {
        const size_t value_length = std::min<size_t>(end - scan - 15, 63);
        const std::string value(text + scan + 15, value_length);
        content_length = std::strtoll(value.c_str(), nullptr, 10);
        if (content_length < 0) content_length = 0;
      }
      scan = end + 2;
    }
    if (content_length >= 0) {
      if (head_end == std::string::npos) {
        // Steps back because the blank line's pattern begins with the line end already passed. For
        // "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", scan is 36 and from is 32; the
        // pattern is found at 2, so head_end is 38 and the answer is complete at 43 bytes.
        const size_t from = scan >= 4 ? scan - 4 : 0;
        const size_t at = FindBlankLine(text + from, received - from);
        if (at != std::string::npos) head_end = from + at + 4;
      }
      if (head_end != std::string::npos && received >= head_end + static_cast<uint64_t>(content_length)) break;
    }
  }
  // An answer cut short by the deadline is a time-out, not a broken answer.
  if (past_deadline) return kHttpRecvTimeout;
  // Whatever arrived before a close, a read failure or an idle time-out still goes to Decode,
  // which judges whether it is usable. The error code is returned only when nothing was received
  // or the answer was too long.
  if (received > 0 && !overrun) {
    if (response == nullptr) return kHttpDecodeNoData;
    return response->Decode(buffer.data(), received);
  }
  if (overrun) HTTP_LOG(kTraceErr, "recvHttpResponse answer over %d bytes socket=%d", kHttpMaxResponseBytes, m_socket);
  return error != 0 ? error : kHttpRecvNothing;
}

// Reads through the blank line and returns the head's length, zero-terminated in buffer. If the
// peer closes or time runs out after some bytes, that partial head is returned as well, so a
// caller that needs a whole one must look for the blank line.
int Vrq_THttpClient::recvHttpResponseDataHead(char* buffer, int size, int timeOutSec) {
  std::vector<char> staging(static_cast<size_t>(kHttpMaxHeadBytes));
  const int limit_sec = timeOutSec > 0 ? timeOutSec : m_timeOutSec;
  const bool bounded = m_hasSocketTimeout && limit_sec > 0;
  int count = 0;
  bool timed_out = false;
  uint64_t last_data = NowMs();
  while (count < kHttpMaxHeadBytes) {
    if (PastDeadline()) {
      timed_out = true;
      break;
    }
    const uint64_t deadline = bounded ? last_data + static_cast<uint64_t>(limit_sec) * 1000 : 0;
    int got = 0;
    // Takes one byte at a time so that nothing after the blank line is consumed; the body stays
    // for the next receive call.
    const ReadResult result = ReadOnce(staging.data() + count, 1, Bound(deadline), &got);
    if (result == ReadResult::kData) {
      ++count;
      last_data = NowMs();
      if (count >= 4 && std::memcmp(staging.data() + count - 4, "\r\n\r\n", 4) == 0) break;
      continue;
    }
    if (result == ReadResult::kTransient) {
      if (PastDeadline()) continue;  // reported at the top
      if (!bounded || NowMs() < deadline) continue;
      timed_out = true;
    }
    break;
  }
  if (count == 0) return timed_out ? kHttpHeadTimeout : kHttpHeadClosed;
  // One byte of buffer is kept for the terminator, so a head of 20 bytes needs a size of at least
  // 21. A refused head has already been read from the connection and cannot be fetched again.
  if (count >= kHttpMaxHeadBytes || buffer == nullptr || count >= size) {
    HTTP_LOG(kTraceErr, "head of %d bytes does not fit (buffer %d, header size %d) socket=%d", count, size,
             kHttpMaxHeadBytes, m_socket);
    return kHttpHeadTooLong;
  }
  std::memcpy(buffer, staging.data(), static_cast<size_t>(count));
  buffer[count] = '\0';
  return count;
}

// Returns 1 when a read would have something to report, which includes a closed or broken
// connection, and 0 on time-out or without a socket. Fractions of a millisecond are dropped: 1
// second and 500999 microseconds wait 1500 ms, while 999 microseconds only check.
int Vrq_THttpClient::WaitReadable(int seconds, int microseconds) {
  if (m_socket < 0) return 0;
  if (m_tlsActive) {
    // Asks OpenSSL first, for the same reason as ReadOnce: decrypted bytes it still holds do not
    // make the socket readable.
    TlsLock lock;
    if (SSL_pending(m_ssl) > 0) return 1;
  }
  if (seconds < 0) seconds = 0;
  if (microseconds < 0) microseconds = 0;
  const long long wait = static_cast<long long>(seconds) * 1000 + microseconds / 1000;
  pollfd p{m_socket, POLLIN, 0};
  int ready;
  do {
    // An interrupted poll starts again with the full wait, so signals can lengthen the total.
    ready = poll(&p, 1, static_cast<int>(std::min<long long>(wait, 1 << 30)));
  } while (ready < 0 && errno == EINTR);
  return ready > 0 ? 1 : 0;
}

}  // namespace vantor
