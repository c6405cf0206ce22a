// A lock between test processes over fixed ports that the code under test
// binds itself: every test binding them holds the same named lock, so
// `ctest -j` never runs two of them at once. Held until the object goes.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>

namespace qortest {

// The network check's 9078 and 9079.
constexpr const char* kNetworkCheckPortsLock = "quvmedia-network-check-ports";
// The offline store's 5678 and 6789.
constexpr const char* kOfflineStorePortsLock = "quvmedia-offline-store-ports";

class PortLock {
 public:
  explicit PortLock(const std::string& name) {
    const std::string path = "/tmp/qortest-" + name + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~PortLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

 private:
  int fd_ = -1;
};

// The lock keeps out only tests that take it: a call in another test process
// may still hold one of these ports (the call machine prefers 9078 for
// video) until its call ends. Returns once every port can be bound.
inline void WaitForFreeUdpPorts(std::initializer_list<int> ports) {
  for (;;) {
    bool all_free = true;
    for (int port : ports) {
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return;
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(static_cast<uint16_t>(port));
      all_free = all_free && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
      close(fd);
    }
    if (all_free) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace qortest
