#pragma once
// Watches network connectivity and reports changes as JSON
// {"state":"online"|"offline"} with the code 200, only when the state
// differs from the last one. The system source is the kernel's routing
// notices: online while an IPv4 or IPv6 default route exists.
//
// The first live listener is the process-wide one. The callback runs on
// the listener's watch thread (or the caller of OnConnectivityChanged).

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class NetStateListener {
 public:
  using Callback = std::function<void(const std::string& json, int code)>;
  using Probe = std::function<bool()>;

  // With a probe the listener reads connectivity from it and watches
  // nothing (changes come through OnConnectivityChanged); without one it
  // reads and watches the system.
  explicit NetStateListener(Probe probe = nullptr);
  ~NetStateListener();
  NetStateListener(const NetStateListener&) = delete;
  NetStateListener& operator=(const NetStateListener&) = delete;

  static NetStateListener* GetInstance();

  void SetCallback(Callback callback);
  bool IsOnline() const { return online_.load(); }
  // A connectivity change event.
  void OnConnectivityChanged(bool online);

  // Whether the system has a default route now.
  static bool SystemHasDefaultRoute();

 private:
  void Watch();

  Probe probe_;
  std::atomic<bool> online_{false};
  std::mutex callback_lock_;
  Callback callback_;
  int stop_fd_ = -1;
  std::thread watcher_;
};
