// The own path's TCP layer: a table of three non-blocking connections to
// room servers, one network thread that cuts their byte streams into frames
// (a 4-byte big-endian length, then the body; four zero bytes are a
// keep-alive), whole-frame sends and a paced keep-alive.
//
// Threads: the network thread (started by tmTransportInit, joined by
// tmTransportQuit) receives and reports the message event, 170057, 170058
// and 170059. Sends, connects and keep-alive passes run on the caller's
// thread (the room service's request thread), which also gets the connected
// event and the send and keep-alive errors. The core lock guards the table
// for lookups, opens, receives and closes; events are never called while it
// is held, so an event may call back into the core. A send and a keep-alive
// pass wait for their socket (up to the connect time-out each) without it,
// on a duplicate of the socket, so the network thread reads on meanwhile;
// one send lock per slot keeps frames and keep-alives from interleaving.
#pragma once

#include <sys/select.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tavla {

// Event functions. Texts and bytes are valid during the call only.
using TransportMessageFn = void (*)(const uint8_t* frame, int length, const char* host, int port);
using TransportErrorFn = void (*)(int code, const char* host, int port, int reserved);
using TransportTraceFn = void (*)(const char* text);
using TransportConnectedFn = void (*)(const char* host, int port, const char* localIp);

// Error event codes.
enum TransportError {
  kTcpKeepAliveMissed = 170050,   // not writable more than kMaxKeepAliveMisses passes in a row
  kTcpKeepAliveBroken = 170051,
  kTcpKeepAliveSendFailed = 170052,
  kTcpKeepAliveNoServer = 170053,
  kTcpNoEntryForSocket = 170055,
  kTcpSendFailed = 170056,
  kTcpPeerClosed = 170057,
  kTcpBadLength = 170058,
  kTcpSelectFailed = 170059,
};

// Results of tcpSendMessage.
enum TransportSendResult {
  kSendOk = 0,
  kSendNotReady = 1,
  kSendNoConnection = -1,
  kSendBroken = -2,
  kSendNoEntry = -20,
  kSendWaitFailed = -30,
  kSendFailed = -31,
};

constexpr int kConnTableSize = 3;
constexpr size_t kRecvBufferInitial = 4196;
constexpr size_t kRecvBufferGrowth = 1000;
constexpr int kMaxKeepAliveMisses = 3;
// A send whose socket stays unwritable for this many waits in a row gives up.
constexpr int kMaxSendStalls = 3;
constexpr int kTcpKeepIdleMs = 30000;
constexpr int kTcpKeepIntervalMs = 3000;
constexpr int kMaxFdSetSockets = 64;

// The core's waits; tests shorten them.
struct TransportTimings {
  std::chrono::milliseconds connectTimeOut{3000};     // connecting, checking, between send retries
  std::chrono::milliseconds keepAliveInterval{15000};
  std::chrono::milliseconds readPass{1000};           // select on the read set
  std::chrono::milliseconds idlePause{1000};          // a pass without sockets
  std::chrono::milliseconds failedPassPause{10};
};
TransportTimings& CurrentTransportTimings();

// How a receive buffer grows when a frame does not fit.
enum class RecvGrowth {
  kByStep,            // kRecvBufferGrowth bytes at a time
  kToAnnouncedFrame,  // at once to the length the frame's word announces
};

// One connection's receive buffer: allocated with kRecvBufferInitial bytes,
// grown when full, shrunk back once emptied.
class RecvBuffer {
 public:
  explicit RecvBuffer(RecvGrowth growth = RecvGrowth::kToAnnouncedFrame) : growth_(growth) {}
  ~RecvBuffer();
  RecvBuffer(const RecvBuffer&) = delete;
  RecvBuffer& operator=(const RecvBuffer&) = delete;

  // Makes room for the next receive; false when out of memory.
  bool Prepare();
  uint8_t* FreeSpace() { return data_ + used_; }
  size_t FreeBytes() const { return size_ - used_; }
  // Counts n received bytes and cuts every whole frame. Frames go to
  // onFrame, keep-alive replies to onKeepAlive. False on a bad length: the
  // buffer is then emptied and nothing more is delivered.
  template <typename OnFrame, typename OnKeepAlive>
  bool Commit(size_t n, OnFrame&& onFrame, OnKeepAlive&& onKeepAlive);
  void Clear() { used_ = 0; }
  void Free();
  size_t used() const { return used_; }
  size_t size() const { return size_; }

 private:
  // Consumed bytes, or SIZE_MAX after a bad length.
  size_t CutFrames(void (*frame)(void*, const uint8_t*, size_t), void (*keepAlive)(void*), void* context);

  RecvGrowth growth_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t used_ = 0;
};

// Module functions.
int tmTransportInit(TransportErrorFn onError, TransportMessageFn onMessage, TransportTraceFn onTrace,
                    TransportConnectedFn onConnected);
void tmTransportQuit();
// A connection opened for the frame is reported (connected event) before
// the frame leaves.
int tmSendFrame(const uint8_t* bytes, int length, const char* host, int port, int connectMode);
int tmCloseAll();
// Seconds until the next keep-alive is due; runs a keep-alive pass when one
// is due (onlyWhenDue 0: now).
int tmKeepAliveTick(const char* host, int port, int onlyWhenDue);

// Operations.
int tcpInit();
int tcpCloseAll();
int tcpReset();
int tcpSetFdset(fd_set* readSet, fd_set* writeSet, int* maxFd);
int tcpReadReady(fd_set* readSet);
int tcpSendMessage(const uint8_t* bytes, int length, const char* host, int port, int connectMode);
int tcpKeepAlive(const char* host, int port);

// For tests: open entries, and the socket of the entry for host and port.
int tcpUsedEntries();
int tcpSocketOf(const char* host, int port);

// ---- template body ----

template <typename OnFrame, typename OnKeepAlive>
bool RecvBuffer::Commit(size_t n, OnFrame&& onFrame, OnKeepAlive&& onKeepAlive) {
  used_ += n;
  struct Sinks {
    OnFrame* frame;
    OnKeepAlive* keepAlive;
  } sinks{&onFrame, &onKeepAlive};
  const size_t consumed = CutFrames(
      [](void* c, const uint8_t* f, size_t len) { (*static_cast<Sinks*>(c)->frame)(f, len); },
      [](void* c) { (*static_cast<Sinks*>(c)->keepAlive)(); }, &sinks);
  return consumed != SIZE_MAX;
}

}  // namespace tavla
