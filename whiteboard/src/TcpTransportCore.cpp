#include "TcpTransportCore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocodec/FrameCutter.h"
#include "utility/PrintLog.h"
#include "utility/TavlaTime.h"

namespace tavla {

// ---- receive buffer ----

RecvBuffer::~RecvBuffer() { Free(); }

void RecvBuffer::Free() {
  std::free(data_);
  data_ = nullptr;
  size_ = used_ = 0;
}

bool RecvBuffer::Prepare() {
  if (data_ == nullptr) {
    data_ = static_cast<uint8_t*>(std::malloc(kRecvBufferInitial));
    if (data_ == nullptr) return false;
    size_ = kRecvBufferInitial;
    used_ = 0;
  }
  if (used_ == size_) {
    size_t grown = size_ + kRecvBufferGrowth;
    if (growth_ == RecvGrowth::kToAnnouncedFrame && used_ >= 4) {
      const uint32_t length = (uint32_t{data_[0]} << 24) | (uint32_t{data_[1]} << 16) | (uint32_t{data_[2]} << 8) |
                              uint32_t{data_[3]};
      // Only a length the cutter accepts; a bad one is reported by it.
      if (length <= static_cast<uint32_t>(kMaxFrameLength) && length + 4u > grown) grown = length + 4u;
    }
    auto* bigger = static_cast<uint8_t*>(std::realloc(data_, grown));
    if (bigger == nullptr) return false;
    data_ = bigger;
    size_ = grown;
  } else if (used_ == 0 && size_ > kRecvBufferInitial) {
    auto* fresh = static_cast<uint8_t*>(std::malloc(kRecvBufferInitial));
    if (fresh == nullptr) return false;
    std::free(data_);
    data_ = fresh;
    size_ = kRecvBufferInitial;
  }
  return true;
}

size_t RecvBuffer::CutFrames(void (*frame)(void*, const uint8_t*, size_t), void (*keepAlive)(void*), void* context) {
  size_t at = 0;
  while (used_ - at >= 4) {
    size_t bytes = 0;
    const FrameCut cut = CutFrame(data_ + at, used_ - at, &bytes);
    if (cut == FrameCut::kNeedMore) break;
    if (cut == FrameCut::kTooLarge) {
      used_ = 0;
      return SIZE_MAX;
    }
    if (cut == FrameCut::kKeepAlive)
      keepAlive(context);
    else
      frame(context, data_ + at, bytes);
    at += bytes;
  }
  if (at > 0) {
    std::memmove(data_, data_ + at, used_ - at);
    used_ -= at;
  }
  return at;
}

// ---- core state ----

namespace {

struct ConnEntry {
  int socket = 0;  // 0: free
  char host[128] = {0};
  int port = 0;
  RecvBuffer recv;
  int writeWait = 0;
  int missCount = 0;
  uint64_t generation = 0;  // which connection of the slot this is
  // Held while bytes go out on the slot's socket, outside the core lock:
  // frames and keep-alives never interleave.
  std::mutex sendLock;
};

// A connection used outside the core lock, for a wait of up to the connect
// time-out. The duplicate descriptor keeps the socket for the user: an entry
// closed meanwhile is shut down, so the user's calls fail instead of
// reaching a descriptor that was reused.
struct Borrowed {
  int index = -1;
  int fd = -1;
  uint64_t generation = 0;
  std::string host;
  int port = 0;
  ~Borrowed() {
    if (fd >= 0) close(fd);
  }
};

// An event to report once the core lock is released.
struct PendingEvent {
  enum Kind { kMessage, kError, kConnected };
  explicit PendingEvent(Kind k) : kind(k) {}
  Kind kind;
  int code = 0;
  std::string host;
  int port = 0;
  std::string bytes;  // message frame or local IP
};

struct Core {
  ConnEntry table[kConnTableSize];
  uint64_t generations = 0;
  std::recursive_mutex lock;
  std::atomic<int> stopFlag{-1};  // 0 running, 1 stopping, -1 stopped
  std::unique_ptr<std::thread> thread;
  std::atomic<int64_t> lastKeepAliveSec{0};
  TransportErrorFn onError = nullptr;
  TransportMessageFn onMessage = nullptr;
  TransportConnectedFn onConnected = nullptr;
};

// Never destroyed: a host that ends without tavlaUninitialize leaves its
// thread running through the process's exit.
Core& TheCore() {
  static auto* core = new Core;
  return *core;
}

TransportTimings g_timings;

void Fire(const std::vector<PendingEvent>& events) {
  Core& core = TheCore();
  for (const PendingEvent& e : events) {
    switch (e.kind) {
      case PendingEvent::kMessage:
        if (core.onMessage != nullptr)
          core.onMessage(reinterpret_cast<const uint8_t*>(e.bytes.data()), static_cast<int>(e.bytes.size()),
                         e.host.c_str(), e.port);
        break;
      case PendingEvent::kError:
        TAVLA_LOG(kLogError, "tcp transport error %d (%s:%d)", e.code, e.host.c_str(), e.port);
        if (core.onError != nullptr) core.onError(e.code, e.host.c_str(), e.port, 0);
        break;
      case PendingEvent::kConnected:
        if (core.onConnected != nullptr) core.onConnected(e.host.c_str(), e.port, e.bytes.c_str());
        break;
    }
  }
}

PendingEvent ErrorEvent(int code, const std::string& host, int port) {
  PendingEvent e(PendingEvent::kError);
  e.code = code;
  e.host = host.substr(0, 64);
  e.port = port;
  return e;
}

// Under the core lock.
void CloseEntry(ConnEntry& entry) {
  const int fd = entry.socket;
  entry.socket = 0;
  if (fd > 0) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
  entry.host[0] = '\0';
  entry.port = 0;
  entry.recv.Clear();
  entry.writeWait = 0;
  entry.missCount = 0;
}

ConnEntry* FindEntry(const char* host, int port) {
  for (ConnEntry& e : TheCore().table)
    if (e.socket > 0 && port == e.port && std::strcmp(e.host, host) == 0) return &e;
  return nullptr;
}

// Under the core lock. False when the descriptor cannot be duplicated.
bool Borrow(ConnEntry& entry, Borrowed& out) {
  out.fd = fcntl(entry.socket, F_DUPFD_CLOEXEC, 0);
  if (out.fd < 0) return false;
  out.index = static_cast<int>(&entry - TheCore().table);
  out.generation = entry.generation;
  out.host = entry.host;
  out.port = entry.port;
  return true;
}

// The borrowed connection's entry while it still holds that connection.
// Under the core lock.
ConnEntry* EntryOf(const Borrowed& b) {
  ConnEntry& e = TheCore().table[b.index];
  return e.socket > 0 && e.generation == b.generation ? &e : nullptr;
}

// 0 connected, 1 not ready, 2 still connecting, -1 broken.
int CheckConnection(int fd) {
  pollfd p{fd, POLLOUT, 0};
  const int ready = poll(&p, 1, static_cast<int>(g_timings.connectTimeOut.count()));
  if (ready < 0) return errno == EINTR ? 1 : -1;
  if (ready == 0) return 1;
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return -1;
  if (error == 0) return 0;
  return (error == EINPROGRESS || error == EALREADY) ? 2 : -1;
}

void SetSocketOptions(int fd) {
  linger off{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  const int idle = kTcpKeepIdleMs / 1000, interval = kTcpKeepIntervalMs / 1000;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
}

// Entry index, -1 failure, -2 pending. Under the core lock.
int OpenConnection(const char* host, int port, std::vector<PendingEvent>& events) {
  Core& core = TheCore();
  ConnEntry* slot = nullptr;
  for (ConnEntry& e : core.table)
    if (e.socket == 0) {
      slot = &e;
      break;
    }
  if (slot == nullptr) return -1;
  addrinfo hints{};
  hints.ai_family = AF_INET;  // IPv4 only: the IPv6 switch is never set
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host, service.c_str(), &hints, &list) != 0 || list == nullptr) {
    TAVLA_LOG(kLogError, "tcp: cannot resolve %s:%d", host, port);
    return -1;
  }
  int fd = -1;
  int result = -1;
  for (addrinfo* a = list; a != nullptr && fd < 0; a = a->ai_next) {
    if (a->ai_protocol != 0 && a->ai_protocol != IPPROTO_TCP) continue;
    const int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) continue;
    const int one = 1;
    if (setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0) {
      close(s);
      continue;
    }
    SetSocketOptions(s);
    if (connect(s, a->ai_addr, a->ai_addrlen) == 0) {
      fd = s;
      break;
    }
    if (errno != EINPROGRESS && errno != EAGAIN) {
      close(s);
      continue;
    }
    const int state = CheckConnection(s);
    if (state == 0) {
      fd = s;
      break;
    }
    close(s);
    if (state == 1 || state == 2) {
      result = -2;  // pending: no further address is tried
      break;
    }
  }
  freeaddrinfo(list);
  if (fd < 0) return result;
  slot->socket = fd;
  slot->generation = ++core.generations;
  std::snprintf(slot->host, sizeof slot->host, "%s", host);
  slot->port = port;
  slot->missCount = 0;
  slot->writeWait = 0;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  char ip[65] = {0};
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
      inet_ntop(AF_INET, &local.sin_addr, ip, sizeof ip) != nullptr) {
    PendingEvent e(PendingEvent::kConnected);
    e.host = slot->host;
    e.port = port;
    e.bytes = ip;
    events.push_back(e);
  }
  return static_cast<int>(slot - core.table);
}

// Sends every byte on the borrowed socket, with the slot's send lock held
// and without the core lock, so the network thread reads on while a full
// socket makes this wait. `broken` tells the caller to close the entry.
int SendAll(const Borrowed& b, const uint8_t* bytes, int length, bool* broken) {
  *broken = false;
  int stalls = 0;
  for (int at = 0; at < length;) {
    const ssize_t n = send(b.fd, bytes + at, static_cast<size_t>(length - at), MSG_NOSIGNAL);
    if (n > 0) {
      at += static_cast<int>(n);
      stalls = 0;
      continue;
    }
    if (n == 0) return kSendOk;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      *broken = true;
      return kSendFailed;
    }
    if (errno == EINTR) continue;
    pollfd p{b.fd, POLLOUT, 0};
    const auto wait = g_timings.connectTimeOut.count() % 1000 == 0 ? g_timings.connectTimeOut.count() + 10
                                                                   : g_timings.connectTimeOut.count();
    const int ready = poll(&p, 1, static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) {
      *broken = true;
      return kSendWaitFailed;
    }
    // A socket that stays unwritable would hold the sender for good and
    // leave half a frame behind: give the connection up.
    if (ready == 0 && ++stalls >= kMaxSendStalls) {
      *broken = true;
      return kSendWaitFailed;
    }
  }
  return kSendOk;
}

int ReceiveOn(ConnEntry& entry, std::vector<PendingEvent>& events) {
  if (!entry.recv.Prepare()) return -4;
  const ssize_t n = recv(entry.socket, entry.recv.FreeSpace(), entry.recv.FreeBytes(), MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  const std::string host = entry.host;
  const int port = entry.port;
  if (n <= 0) {
    CloseEntry(entry);
    events.push_back(ErrorEvent(kTcpPeerClosed, host, port));
    return -1;
  }
  entry.missCount = 0;
  const bool ok = entry.recv.Commit(
      static_cast<size_t>(n),
      [&](const uint8_t* frame, size_t len) {
        PendingEvent e(PendingEvent::kMessage);
        e.host = host;
        e.port = port;
        e.bytes.assign(reinterpret_cast<const char*>(frame), len);
        events.push_back(std::move(e));
      },
      [&] { entry.missCount = 0; });
  if (!ok) {
    CloseEntry(entry);
    events.push_back(ErrorEvent(kTcpBadLength, host, port));
  }
  return 0;
}

// One pass of the network thread: 0, or -2000 after a failed select.
int ReadPass() {
  Core& core = TheCore();
  fd_set readSet, writeSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  int maxFd = -1;
  tcpSetFdset(&readSet, &writeSet, &maxFd);
  if (maxFd < 0) {
    // Nothing to read: sleep in slices so that a quit or a new connection
    // ends the pause early.
    const auto until = std::chrono::steady_clock::now() + g_timings.idlePause;
    while (core.stopFlag.load() == 0 && std::chrono::steady_clock::now() < until && tcpUsedEntries() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
  }
  while (true) {
    timeval tv{};
    tv.tv_sec = static_cast<long>(g_timings.readPass.count() / 1000);
    tv.tv_usec = static_cast<long>((g_timings.readPass.count() % 1000) * 1000);
    const int ready = select(maxFd + 1, &readSet, nullptr, nullptr, &tv);
    if (ready < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (ready < 0) {
      Fire({ErrorEvent(kTcpSelectFailed, "", 0)});
      return -2000;
    }
    if (ready > 0 && core.stopFlag.load() == 0) tcpReadReady(&readSet);
    return 0;
  }
}

}  // namespace

TransportTimings& CurrentTransportTimings() { return g_timings; }

// ---- operations ----

int tcpInit() {
  Core& core = TheCore();
  std::lock_guard<std::recursive_mutex> hold(core.lock);
  for (ConnEntry& e : core.table) {
    CloseEntry(e);
    e.recv.Free();
  }
  return 0;
}

int tcpCloseAll() {
  Core& core = TheCore();
  std::lock_guard<std::recursive_mutex> hold(core.lock);
  for (ConnEntry& e : core.table)
    if (e.socket > 0) CloseEntry(e);
  return 0;
}

int tcpReset() {
  Core& core = TheCore();
  std::lock_guard<std::recursive_mutex> hold(core.lock);
  for (ConnEntry& e : core.table) {
    if (e.socket > 0) CloseEntry(e);
    e.recv.Free();
  }
  return 0;
}

int tcpSetFdset(fd_set* readSet, fd_set* writeSet, int* maxFd) {
  Core& core = TheCore();
  std::lock_guard<std::recursive_mutex> hold(core.lock);
  int count = 0;
  for (const ConnEntry& e : core.table) {
    if (e.socket <= 0 || e.socket >= FD_SETSIZE || count >= kMaxFdSetSockets) continue;
    FD_SET(e.socket, readSet);
    if (e.writeWait != 0 && writeSet != nullptr) FD_SET(e.socket, writeSet);
    if (e.socket > *maxFd) *maxFd = e.socket;
    ++count;
  }
  return 0;
}

int tcpReadReady(fd_set* readSet) {
  Core& core = TheCore();
  std::vector<PendingEvent> events;
  {
    std::lock_guard<std::recursive_mutex> hold(core.lock);
    for (ConnEntry& e : core.table)
      if (e.socket > 0 && e.socket < FD_SETSIZE && FD_ISSET(e.socket, readSet)) ReceiveOn(e, events);
  }
  Fire(events);
  return 0;
}

int tcpSendMessage(const uint8_t* bytes, int length, const char* host, int port, int connectMode) {
  if (connectMode > 0 || host == nullptr) return kSendNoConnection;
  Core& core = TheCore();
  std::vector<PendingEvent> events;
  {
    std::lock_guard<std::recursive_mutex> hold(core.lock);
    if (FindEntry(host, port) == nullptr && connectMode < 0) {
      for (ConnEntry& e : core.table)
        if (e.socket > 0) CloseEntry(e);
      if (OpenConnection(host, port, events) == -2) {
        Fire(events);
        return kSendNotReady;
      }
    }
  }
  // A new connection is reported before its first frame leaves, so what the
  // connect handler queues (a re-join) is known before any answer arrives.
  Fire(events);
  events.clear();
  Borrowed borrowed;
  {
    std::lock_guard<std::recursive_mutex> hold(core.lock);
    ConnEntry* entry = FindEntry(host, port);
    if (entry == nullptr) return kSendNoConnection;
    if (!Borrow(*entry, borrowed)) return kSendFailed;
  }
  // The waits below hold no core lock: the network thread keeps reading.
  int result;
  bool broken = false;
  const int state = CheckConnection(borrowed.fd);
  if (state == 1 || state == 2) {
    result = kSendNotReady;
  } else if (state < 0) {
    result = kSendBroken;
  } else {
    std::lock_guard<std::mutex> one(core.table[borrowed.index].sendLock);
    result = SendAll(borrowed, bytes, length, &broken);
  }
  if (broken) {
    std::lock_guard<std::recursive_mutex> hold(core.lock);
    // Closed meanwhile by the network thread: that close was reported.
    if (ConnEntry* entry = EntryOf(borrowed)) {
      events.push_back(ErrorEvent(kTcpSendFailed, borrowed.host, borrowed.port));
      CloseEntry(*entry);
    }
  }
  Fire(events);
  return result;
}

int tcpKeepAlive(const char* host, int port) {
  Core& core = TheCore();
  std::vector<PendingEvent> events;
  std::vector<std::unique_ptr<Borrowed>> used;
  {
    std::lock_guard<std::recursive_mutex> hold(core.lock);
    for (ConnEntry& e : core.table) {
      if (e.socket <= 0) continue;
      auto b = std::make_unique<Borrowed>();
      if (!Borrow(e, *b)) {
        events.push_back(ErrorEvent(kTcpKeepAliveBroken, e.host, e.port));
        CloseEntry(e);
        continue;
      }
      used.push_back(std::move(b));
    }
  }
  const bool anyUsed = !used.empty() || !events.empty();
  // Each check waits up to the connect time-out, without the core lock.
  for (const auto& b : used) {
    int failure = 0;
    const int state = CheckConnection(b->fd);
    if (state < 0) {
      failure = kTcpKeepAliveBroken;
    } else if (state > 0 && g_timings.keepAliveInterval.count() > 0) {
      std::lock_guard<std::recursive_mutex> hold(core.lock);
      ConnEntry* e = EntryOf(*b);
      if (e != nullptr && ++e->missCount > kMaxKeepAliveMisses) failure = kTcpKeepAliveMissed;
    }
    if (failure == 0 && g_timings.keepAliveInterval.count() > 0) {
      // A frame on its way says as much as a keep-alive.
      std::unique_lock<std::mutex> one(core.table[b->index].sendLock, std::try_to_lock);
      if (one.owns_lock()) {
        static const uint8_t kKeepAlive[4] = {0, 0, 0, 0};
        const ssize_t n = send(b->fd, kKeepAlive, sizeof kKeepAlive, MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full socket is what the miss count measures; only a real
        // failure ends the connection here.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
          failure = kTcpKeepAliveSendFailed;
      }
    }
    if (failure != 0) {
      std::lock_guard<std::recursive_mutex> hold(core.lock);
      if (ConnEntry* e = EntryOf(*b)) {
        events.push_back(ErrorEvent(failure, b->host, b->port));
        CloseEntry(*e);
      }
    }
  }
  if (!anyUsed && host != nullptr) {
    std::lock_guard<std::recursive_mutex> hold(core.lock);
    // A send may have connected since the table was read.
    bool none = true;
    for (const ConnEntry& e : core.table) none = none && e.socket <= 0;
    if (none && OpenConnection(host, port, events) < 0)
      events.push_back(ErrorEvent(kTcpKeepAliveNoServer, "", 0));
  }
  int errors = 0;
  for (const PendingEvent& e : events) errors += e.kind == PendingEvent::kError;
  Fire(events);
  return errors;
}

int tcpUsedEntries() {
  Core& core = TheCore();
  std::lock_guard<std::recursive_mutex> hold(core.lock);
  int used = 0;
  for (const ConnEntry& e : core.table) used += e.socket > 0;
  return used;
}

int tcpSocketOf(const char* host, int port) {
  std::lock_guard<std::recursive_mutex> hold(TheCore().lock);
  const ConnEntry* e = FindEntry(host, port);
  return e != nullptr ? e->socket : -1;
}

// ---- module functions ----

int tmTransportInit(TransportErrorFn onError, TransportMessageFn onMessage, TransportTraceFn /*onTrace*/,
                    TransportConnectedFn onConnected) {
  Core& core = TheCore();
  if (core.thread) return 0;
  core.lastKeepAliveSec = GetTimestampMs() / 1000;
  core.onError = onError;
  core.onMessage = onMessage;
  core.onConnected = onConnected;
  tcpInit();
  core.stopFlag = 0;
  try {
    core.thread = std::make_unique<std::thread>([] {
      Core& c = TheCore();
      TAVLA_LOG(kLogDebug, "tcp transport network thread start");
      while (c.stopFlag.load() == 0) {
        if (ReadPass() == -2000) std::this_thread::sleep_for(g_timings.failedPassPause);
      }
      TAVLA_LOG(kLogDebug, "tcp transport network thread end");
    });
  } catch (const std::system_error&) {
    core.stopFlag = -1;
    return -1;
  }
  return 0;
}

void tmTransportQuit() {
  Core& core = TheCore();
  int running = 0;
  if (!core.stopFlag.compare_exchange_strong(running, 1)) return;
  if (core.thread && core.thread->joinable()) core.thread->join();
  core.thread.reset();
  tcpReset();
  core.onError = nullptr;
  core.onMessage = nullptr;
  core.onConnected = nullptr;
  core.lastKeepAliveSec = 0;
  core.stopFlag = -1;
}

int tmSendFrame(const uint8_t* bytes, int length, const char* host, int port, int connectMode) {
  return tcpSendMessage(bytes, length, host, port, connectMode);
}

int tmCloseAll() { return tcpCloseAll(); }

int tmKeepAliveTick(const char* host, int port, int onlyWhenDue) {
  Core& core = TheCore();
  if (onlyWhenDue == 0) core.lastKeepAliveSec = 0;
  const int64_t intervalSec = g_timings.keepAliveInterval.count() / 1000;
  const int64_t now = GetTimestampMs() / 1000;
  const int64_t remaining = intervalSec + core.lastKeepAliveSec.load() - now;
  if (remaining > 0 && remaining <= intervalSec) return static_cast<int>(remaining);
  core.lastKeepAliveSec = now;
  tcpKeepAlive(host, port);
  return static_cast<int>(intervalSec);
}

}  // namespace tavla
