#include "tcp/TcpClient.h"

#include <future>

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/dns.h>
#include <event2/event.h>
#include <event2/thread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "ProtobufCoder.h"
#include "Utility/common/BrokenPipe.h"
#include "Utility/common/TraceLog.h"

namespace {

timeval ToTimeval(std::chrono::milliseconds ms) {
  timeval tv;
  tv.tv_sec = static_cast<long>(ms.count() / 1000);
  tv.tv_usec = static_cast<long>((ms.count() % 1000) * 1000);
  return tv;
}

void FreeEvent(event*& ev) {
  if (ev != nullptr) event_free(ev);
  ev = nullptr;
}

// Set on a report thread whose report destroyed the client: the thread,
// detached by then, leaves without touching the client again.
thread_local bool t_reportOwnerGone = false;

// libevent's locking must be chosen before the first event base exists.
void UsePthreadsOnce() {
  static const int done = [] { return evthread_use_pthreads(); }();
  (void)done;
}

}  // namespace

TcpClient::TcpClient(const TcpClientTimings& timings)
    : timings_(timings), report_queue_(helper::kEventBufferCapacity) {
  // The socket is written by libevent, which cannot ask for MSG_NOSIGNAL.
  vantor::IgnoreBrokenPipe();
  UsePthreadsOnce();
  // Timers count from the moment they are armed, not from the start of the
  // loop's turn, and on the precise clock, so a busy loop never fires one early.
  event_config* config = event_config_new();
  event_config_set_flag(config, EVENT_BASE_FLAG_NO_CACHE_TIME | EVENT_BASE_FLAG_PRECISE_TIMER);
  base_ = event_base_new_with_config(config);
  event_config_free(config);
  if (base_ == nullptr) base_ = event_base_new();
  // Names resolve asynchronously so that a slow lookup never stalls the loop.
  dns_ = evdns_base_new(base_, EVDNS_BASE_INITIALIZE_NAMESERVERS | EVDNS_BASE_DISABLE_WHEN_INACTIVE);
  if (dns_ == nullptr) dns_ = evdns_base_new(base_, EVDNS_BASE_DISABLE_WHEN_INACTIVE);
  wake_ = event_new(base_, -1, EV_PERSIST, &TcpClient::WakeCb, this);
  event_add(wake_, nullptr);
  QUV_LOG_DEBUG("current method:%s", event_base_get_method(base_));
  report_thread_ = std::thread(&TcpClient::EventReport, this);
  // The loop thread holds the base it runs on: a client destroyed from
  // inside its own loop leaves it to the thread, which frees it last.
  auto base = std::shared_ptr<event_base>(base_, [dns = dns_](event_base* b) {
    if (dns != nullptr) evdns_base_free(dns, 0);
    if (b != nullptr) event_base_free(b);
  });
  loop_base_ = base;
  loop_thread_ = std::thread([this, base] { RunDispatch(); });
}

TcpClient::~TcpClient() {
  Shutdown();
  FreeEvent(wake_);
  loop_base_.reset();
}

void TcpClient::Shutdown() {
  if (shut_down_.exchange(true)) return;
  stopping_ = true;
  event_active(wake_, EV_READ, 0);
  if (loop_thread_.joinable()) {
    if (loop_thread_id_.load() == std::this_thread::get_id()) {
      // From inside a loop callback: the loop ends when it returns.
      event_base_loopbreak(base_);
      loop_thread_.detach();
    } else {
      loop_thread_.join();
    }
  }
  {
    // The loop has stopped: its objects can be freed from here.
    std::lock_guard<std::recursive_mutex> guard(client_lock_);
    FreeEvent(connect_timer_);
    FreeEvent(keep_alive_timer_);
    FreeEvent(answer_timer_);
    {
      std::lock_guard<std::mutex> reconnect(reconnect_lock_);
      FreeEvent(reconnect_timer_);
    }
    FreeSocket();
    connected_ = false;
  }
  if (loop_thread_id_.load() != std::this_thread::get_id()) DrainDeferredCallbacks();
  if (report_thread_.joinable()) {
    report_queue_.Push(std::function<void()>());
    if (report_thread_.get_id() == std::this_thread::get_id()) {
      t_reportOwnerGone = true;
      report_thread_.detach();
    } else {
      report_thread_.join();
    }
  }
  std::lock_guard<std::mutex> guard(tasks_lock_);
  loop_tasks_.clear();
}

// The loop may stop with socket callbacks that libevent deferred still
// queued; each holds a reference to its bufferevent, which is freed only when
// the callback has run. Run them here, on the stopped base.
void TcpClient::DrainDeferredCallbacks() {
  // The wake event would break the loop before the callbacks behind it.
  event_del(wake_);
  for (int turn = 0; turn < 4; ++turn) {
    if (event_base_loop(base_, EVLOOP_NONBLOCK) != 0) break;
  }
}

std::string TcpClient::host() const {
  std::lock_guard<std::mutex> guard(address_lock_);
  return host_;
}

int TcpClient::port() const {
  std::lock_guard<std::mutex> guard(address_lock_);
  return port_;
}

void TcpClient::RunDispatch() {
  loop_thread_id_ = std::this_thread::get_id();
  QUV_LOG_DEBUG("Starting...");
  event_base_loop(base_, EVLOOP_NO_EXIT_ON_EMPTY);
  QUV_LOG_DEBUG("Stoped.");
}

void TcpClient::EventReport() {
  QUV_LOG_DEBUG("eventReport Starting...");
  for (;;) {
    std::function<void()> task;
    if (!report_queue_.Pop(task, INT32_MAX)) continue;
    if (!task) break;
    task();
    if (t_reportOwnerGone) {
      t_reportOwnerGone = false;
      return;
    }
  }
  QUV_LOG_DEBUG("eventReport Stoped.");
}

void TcpClient::Report(std::function<void()> task) { report_queue_.Push(std::move(task)); }

void TcpClient::RunOnLoop(std::function<void()> task) {
  if (std::this_thread::get_id() == loop_thread_id_.load()) {
    task();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(tasks_lock_);
    loop_tasks_.push_back(std::move(task));
  }
  event_active(wake_, EV_READ, 0);
}

void TcpClient::WakeCb(int, short, void* self) {
  auto* client = static_cast<TcpClient*>(self);
  if (client->stopping_) {
    event_base_loopbreak(client->base_);
    return;
  }
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> guard(client->tasks_lock_);
    tasks.swap(client->loop_tasks_);
  }
  for (auto& task : tasks) task();
}

void TcpClient::Connect(const std::string& host, int port) {
  RunOnLoop([this, host, port] { ConnectOnLoop(host, port); });
}

void TcpClient::ConnectSync(const std::string& host, int port) {
  if (std::this_thread::get_id() == loop_thread_id_.load()) {
    ConnectOnLoop(host, port);
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> started = done->get_future();
  RunOnLoop([this, host, port, done] {
    ConnectOnLoop(host, port);
    done->set_value();
  });
  started.wait_for(std::chrono::seconds(2));
}

void TcpClient::SetReconnectAddress(const std::string& host, int port) {
  if (host.empty() || port == 0) return;
  std::lock_guard<std::mutex> guard(address_lock_);
  host_ = host;
  port_ = port;
}

void TcpClient::Close() {
  RunOnLoop([this] { CloseOnLoop(); });
}

int TcpClient::Send(const char* data, size_t length, const std::string& tag) {
  std::lock_guard<std::recursive_mutex> guard(client_lock_);
  if (bev_ == nullptr) return -1;
  QUV_LOG_DEBUG("%s send len :%zu", tag.c_str(), length);
  size_t written = 0;
  if (connected_) {
    // With nothing queued before them the bytes go out at once from this
    // thread: handing them to the loop thread costs a wake-up per frame.
    // The socket's lock keeps the loop from writing meanwhile; what the
    // socket does not take is queued behind, in order.
    bufferevent_lock(bev_);
    if (evbuffer_get_length(bufferevent_get_output(bev_)) == 0) {
      const int fd = bufferevent_getfd(bev_);
      while (fd >= 0 && written < length) {
        const ssize_t n = ::send(fd, data + written, length - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          written += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;  // full or failed: the loop takes the rest, and sees any error
        }
      }
    }
    const int ret = written == length || bufferevent_write(bev_, data + written, length - written) == 0 ? 0 : -1;
    bufferevent_unlock(bev_);
    return ret;
  }
  return bufferevent_write(bev_, data, length) == 0 ? 0 : -1;
}

void TcpClient::sendKeepAlive() { Send(vantor::kKeepAliveFrame, vantor::kKeepAliveFrameSize, ""); }

void TcpClient::armKeepAliveAnswerTimer() {
  if (answer_timer_ == nullptr) return;
  const timeval tv = ToTimeval(timings_.answer_timeout);
  event_add(answer_timer_, &tv);
}

void TcpClient::StartReConnect() {
  std::lock_guard<std::mutex> guard(reconnect_lock_);
  QUV_LOG_WARN("StartReConnect");
  if (reconnect_timer_ != nullptr) {
    QUV_LOG_WARN("need start so StopReConnect");
    FreeEvent(reconnect_timer_);
  }
  reconnect_timer_ = event_new(base_, -1, EV_PERSIST, &TcpClient::ReconnectCb, this);
  const timeval tv = ToTimeval(timings_.reconnect_interval);
  event_add(reconnect_timer_, &tv);
}

void TcpClient::StopReConnect() {
  std::lock_guard<std::mutex> guard(reconnect_lock_);
  if (reconnect_timer_ == nullptr) return;
  QUV_LOG_WARN("StopReConnect");
  FreeEvent(reconnect_timer_);
}

void TcpClient::ConnectOnLoop(const std::string& host, int port) {
  std::lock_guard<std::recursive_mutex> guard(client_lock_);
  QUV_LOG_INFO("connect address<<<<<<%s:%d", host.c_str(), port);
  CloseOnLoop();
  if (host.empty() || port == 0) {
    QUV_LOG_ERR(" address inavailable.");
    return;
  }
  {
    std::lock_guard<std::mutex> address(address_lock_);
    host_ = host;
    port_ = port;
  }
  connect_timer_ = event_new(base_, -1, 0, &TcpClient::ConnectTimeoutCb, this);
  keep_alive_timer_ = event_new(base_, -1, EV_PERSIST, &TcpClient::KeepAliveCb, this);
  answer_timer_ = event_new(base_, -1, EV_PERSIST, &TcpClient::AnswerTimeoutCb, this);
  const timeval tv = ToTimeval(timings_.connect_timeout);
  event_add(connect_timer_, &tv);

  // Callbacks run deferred and without the socket's lock, so that they may
  // take the client lock that Send holds while it writes.
  bev_ = bufferevent_socket_new(
      base_, -1, BEV_OPT_CLOSE_ON_FREE | BEV_OPT_THREADSAFE | BEV_OPT_DEFER_CALLBACKS | BEV_OPT_UNLOCK_CALLBACKS);
  bufferevent_setcb(bev_, &TcpClient::ReadCb, &TcpClient::WriteCb, &TcpClient::EventCb, this);
  bufferevent_enable(bev_, EV_READ | EV_WRITE);
  bufferevent_socket_connect_hostname(bev_, dns_, AF_INET, host.c_str(), port);
  local_port_ = 0;
  const int fd = bufferevent_getfd(bev_);
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (fd >= 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) local_port_ = ntohs(local.sin_port);
  QUV_LOG_DEBUG("connecting to %s:%d, localport:%d", host.c_str(), port, local_port_);
}

void TcpClient::CloseOnLoop() {
  std::lock_guard<std::recursive_mutex> guard(client_lock_);
  QUV_LOG_INFO("close... connection.");
  connected_ = false;
  FreeEvent(connect_timer_);
  StopReConnect();
  FreeEvent(keep_alive_timer_);
  FreeEvent(answer_timer_);
  FreeSocket();
  connected_ = false;
}

void TcpClient::FreeSocket() {
  std::lock_guard<std::recursive_mutex> guard(client_lock_);
  if (bev_ != nullptr) bufferevent_free(bev_);
  bev_ = nullptr;
  // A frame half received belongs to the connection that is gone.
  gather_size_ = 0;
  std::string().swap(gathering_);
}

void TcpClient::StopConnectionTimers() {
  if (connect_timer_ != nullptr) event_del(connect_timer_);
  if (keep_alive_timer_ != nullptr) event_del(keep_alive_timer_);
  if (answer_timer_ != nullptr) event_del(answer_timer_);
}

void TcpClient::self_onConnected() {
  if (connect_timer_ != nullptr) event_del(connect_timer_);
  QUV_LOG_DEBUG("the client has connected");
  connected_ = true;
  // A frame goes out when it is written: the request thread already joins
  // what is queued into one write, and a frame held until the server
  // acknowledges the one before it only waits.
  if (bev_ != nullptr) {
    const int fd = bufferevent_getfd(bev_);
    const int one = 1;
    if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  const timeval tv = ToTimeval(timings_.keep_alive_interval);
  if (keep_alive_timer_ != nullptr) event_add(keep_alive_timer_, &tv);
  armKeepAliveAnswerTimer();
  StopReConnect();
}

void TcpClient::self_onClosed() {
  QUV_LOG_WARN("connection closed");
  connected_ = false;
  // A dead connection needs no keep-alives, and one failure is one report.
  StopConnectionTimers();
  StartReConnect();
}

void TcpClient::self_onError(int code) {
  QUV_LOG_ERR("error:%d", code);
  connected_ = false;
  StopConnectionTimers();
  StartReConnect();
}

void TcpClient::ConnectTimeoutCb(int, short, void* self) {
  auto* client = static_cast<TcpClient*>(self);
  QUV_LOG_ERR("connect %s:%d timeout:", client->host().c_str(), client->port());
  // No late connect may follow the time-out.
  client->FreeSocket();
  client->self_onError(ERR_TCP_CONNECT_TIMEOUT);
  client->Report([client] { client->onError(ERR_TCP_CONNECT_TIMEOUT); });
}

void TcpClient::KeepAliveCb(int, short, void* self) {
  auto* client = static_cast<TcpClient*>(self);
  client->Report([client] { client->sendKeepAlive(); });
}

void TcpClient::AnswerTimeoutCb(int, short, void* self) {
  auto* client = static_cast<TcpClient*>(self);
  client->self_onError(ERR_TCP_KEEPALIVE_COUNT);
  client->Report([client] { client->onError(ERR_TCP_KEEPALIVE_COUNT); });
}

void TcpClient::ReconnectCb(int, short, void* self) {
  auto* client = static_cast<TcpClient*>(self);
  const std::string host = client->host();
  const int port = client->port();
  QUV_LOG_DEBUG("reconnect %s:%d", host.c_str(), port);
  client->ConnectOnLoop(host, port);
}

void TcpClient::WriteCb(bufferevent*, void*) {}

void TcpClient::EventCb(bufferevent*, short events, void* self) {
  auto* client = static_cast<TcpClient*>(self);
  if (events & BEV_EVENT_EOF) {
    if (client->connected_) {
      client->self_onClosed();
      client->Report([client] { client->onClosed(); });
    }
  } else if (events & BEV_EVENT_ERROR) {
    client->self_onError(ERR_TCP_SOCKET_ERROR);
    client->Report([client] { client->onError(ERR_TCP_SOCKET_ERROR); });
  } else if (events & BEV_EVENT_CONNECTED) {
    client->self_onConnected();
    client->Report([client] { client->onConnected(); });
  } else {
    QUV_LOG_WARN("Unkown event.");
  }
}

void TcpClient::ReadCb(bufferevent* bev, void* self) {
  static_cast<TcpClient*>(self)->CutReceivedFrames();
  (void)bev;
}

void TcpClient::CutReceivedFrames() {
  if (bev_ == nullptr) return;
  evbuffer* input = bufferevent_get_input(bev_);
  QUV_LOG_DEBUG("receve data len:%zu", evbuffer_get_length(input));
  // Every frame of one read goes to the report thread as one task: one
  // hand-over (and at most one wake-up) per read instead of per frame.
  std::shared_ptr<std::vector<std::string>> frames;
  const auto report_frames = [this, &frames] {
    if (!frames) return;
    Report([this, frames] {
      // Each frame is let go once handled, not with the last of its read.
      for (std::string& frame : *frames) {
        onMessage(frame);
        std::string().swap(frame);
      }
    });
    frames.reset();
  };
  const auto add_frame = [&frames](std::string&& frame) {
    if (!frames) frames = std::make_shared<std::vector<std::string>>();
    frames->push_back(std::move(frame));
  };
  for (;;) {
    if (gather_size_ != 0) {
      // The bytes of a large frame leave the socket's buffer as they come.
      const size_t at = gathering_.size();
      const size_t take = std::min(gather_size_ - at, evbuffer_get_length(input));
      if (take > 0) {
        gathering_.resize(at + take);
        evbuffer_remove(input, &gathering_[at], take);
      }
      if (gathering_.size() < gather_size_) break;
      gather_size_ = 0;
      add_frame(std::move(gathering_));
      gathering_ = std::string();
      continue;
    }
    const size_t buffered = evbuffer_get_length(input);
    if (buffered == 0) break;
    const size_t head_size = std::min(buffered, vantor::kMaxVarintBytes);
    const auto* head = evbuffer_pullup(input, static_cast<ev_ssize_t>(head_size));
    const vantor::FrameCut cut = vantor::CutFrame(head, head_size, buffered);
    if (cut.status == vantor::CutStatus::kNeedMore) {
      // A frame this large is gathered into its own string from now on, so
      // that it never stands both in the socket's buffer and in its copy.
      uint32_t body = 0;
      int prefix = 0;
      if (vantor::ParseVarintLength(head, static_cast<int>(head_size), &body, &prefix) &&
          static_cast<size_t>(prefix) + body >= kGatherFrameBytes) {
        gather_size_ = static_cast<size_t>(prefix) + body;
        gathering_.clear();
        gathering_.reserve(gather_size_);
        continue;
      }
      break;
    }
    if (cut.status == vantor::CutStatus::kKeepAlive) {
      evbuffer_drain(input, cut.frame_size);
      armKeepAliveAnswerTimer();
      continue;
    }
    if (cut.status == vantor::CutStatus::kFrame) {
      std::string frame(cut.frame_size, '\0');
      evbuffer_remove(input, &frame[0], cut.frame_size);
      add_frame(std::move(frame));
      continue;
    }
    // Nothing further on this connection can be framed; drop it now rather
    // than wait for the keep-alive answer time-out. The frames before the
    // bad prefix are reported first.
    report_frames();
    QUV_LOG_ERR("unusable frame length from %s:%d, closing", host().c_str(), port());
    FreeSocket();
    self_onError(ERR_TCP_SOCKET_ERROR);
    Report([this] { onError(ERR_TCP_SOCKET_ERROR); });
    return;
  }
  report_frames();
}
