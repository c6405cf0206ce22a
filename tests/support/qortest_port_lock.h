// A lock between test processes over fixed ports that the code under test
// binds itself: every test binding them holds the same named lock, so
// `ctest -j` never runs two of them at once. Held until the object goes.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

}  // namespace qortest
