// The process's one signalling TCP connection over libevent: connect with a
// time-out, send frames and keep-alives, watch for keep-alive answers, cut
// received bytes into frames, reconnect on its own after a close or an error.
//
// Threads: the event-loop thread owns every libevent object (socket and
// timers) and runs Connect and Close, which other threads marshal there. The
// event-report thread runs every virtual report (onConnected, onClosed,
// onError, onMessage, sendKeepAlive) strictly in the order queued, so the
// owner's handlers never run on the loop thread. Send may be called from any
// thread.
//
// A subclass must call Shutdown() first thing in its destructor: reports
// still queued would otherwise reach a half-destroyed object. A client may
// be destroyed from one of its own reports: the report thread then leaves
// without touching it again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "helper/CEventBuffer.h"

struct event;
struct event_base;
struct evdns_base;
struct bufferevent;

enum TcpClientError {
  ERR_TCP_KEEPALIVE_COUNT = 171301,  // no keep-alive answer within the answer time-out
  ERR_TCP_SOCKET_ERROR = 171314,     // socket error or close, or an unusable frame length
  ERR_TCP_CONNECT_TIMEOUT = 171316,  // not connected within the connect time-out
};

struct TcpClientTimings {
  static constexpr std::chrono::milliseconds kConnectTimeout{30000};
  static constexpr std::chrono::milliseconds kKeepAliveInterval{10000};
  static constexpr std::chrono::milliseconds kAnswerTimeout{20000};
  static constexpr std::chrono::milliseconds kReconnectInterval{5000};

  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds keep_alive_interval = kKeepAliveInterval;
  std::chrono::milliseconds answer_timeout = kAnswerTimeout;
  std::chrono::milliseconds reconnect_interval = kReconnectInterval;
};

class TcpClient {
 public:
  explicit TcpClient(const TcpClientTimings& timings = TcpClientTimings());
  virtual ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Reports, on the event-report thread.
  virtual void onConnected() = 0;
  virtual void onClosed() = 0;
  virtual void onError(int code) = 0;
  // The frame keeps its length prefix; it is freed once the call returns.
  virtual void onMessage(const std::string& frame) = 0;

  // From this size on a frame is gathered as its bytes come (see
  // CutReceivedFrames) rather than copied out once whole.
  static constexpr size_t kGatherFrameBytes = 256 * 1024;

  virtual void sendKeepAlive();
  // Event-loop thread.
  virtual void armKeepAliveAnswerTimer();
  virtual void StartReConnect();
  virtual void StopReConnect();

  // Drops any connection and connects afresh; returns at once. The outcome
  // arrives as onConnected or onError. An empty host or port 0 leaves the
  // client idle with no report.
  void Connect(const std::string& host, int port);
  // As Connect, but returns once the socket exists, so that a request
  // queued right after it is not sent into a closed client.
  void ConnectSync(const std::string& host, int port);
  // The address that the next automatic reconnection uses.
  void SetReconnectAddress(const std::string& host, int port);
  // Drops the connection and stops reconnecting; returns at once.
  void Close();
  // 0 when the bytes were queued on the socket, -1 without a socket.
  int Send(const char* data, size_t length, const std::string& tag);

  bool IsConnected() const { return connected_.load(); }
  std::string host() const;
  int port() const;

 protected:
  // Stops both threads and frees the connection; idempotent.
  void Shutdown();

 private:
  static void WakeCb(int, short, void* self);
  static void ConnectTimeoutCb(int, short, void* self);
  static void KeepAliveCb(int, short, void* self);
  static void AnswerTimeoutCb(int, short, void* self);
  static void ReconnectCb(int, short, void* self);
  static void ReadCb(bufferevent*, void* self);
  static void WriteCb(bufferevent*, void* self);
  static void EventCb(bufferevent*, short events, void* self);

  void RunDispatch();
  void EventReport();
  void RunOnLoop(std::function<void()> task);
  void Report(std::function<void()> task);

  void ConnectOnLoop(const std::string& host, int port);
  void CloseOnLoop();
  void FreeSocket();
  void DrainDeferredCallbacks();
  void StopConnectionTimers();
  void CutReceivedFrames();
  void self_onConnected();
  void self_onClosed();
  void self_onError(int code);

  const TcpClientTimings timings_;
  event_base* base_ = nullptr;  // loop_base_'s, shared with the loop thread
  std::shared_ptr<event_base> loop_base_;
  evdns_base* dns_ = nullptr;
  bufferevent* bev_ = nullptr;
  event* connect_timer_ = nullptr;
  event* keep_alive_timer_ = nullptr;
  event* reconnect_timer_ = nullptr;
  event* answer_timer_ = nullptr;
  event* wake_ = nullptr;
  std::atomic<bool> connected_{false};
  std::thread loop_thread_;
  std::atomic<std::thread::id> loop_thread_id_{};
  std::recursive_mutex client_lock_;
  std::mutex reconnect_lock_;
  mutable std::mutex address_lock_;
  std::string host_;
  int port_ = 0;
  int local_port_ = 0;
  // The large frame being received (loop thread only): its whole size, 0
  // when none, and its bytes so far.
  size_t gather_size_ = 0;
  std::string gathering_;
  std::thread report_thread_;
  helper::CEventBuffer<std::function<void()>> report_queue_;

  std::mutex tasks_lock_;
  std::deque<std::function<void()>> loop_tasks_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> shut_down_{false};
};
