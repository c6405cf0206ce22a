#pragma once
// A TCP listener on a free port of 127.0.0.1 that accepts every connection
// and never sends a byte, for time-out tests. Accepted sockets stay open
// until the object's end.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace qortest {

class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::mutex lock_;
  std::vector<int> clients_;
  std::thread thread_;
};

}  // namespace qortest
