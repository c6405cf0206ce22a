#pragma once
// A UDP socket on 127.0.0.1 at a port the kernel gives out, for a test that
// stands as the far end of a media road and reads what reaches it.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "qortest_free_port.h"

namespace qortest {

class UdpSink {
 public:
  UdpSink() : fd_(detail::BoundUdp(0)), port_(fd_ >= 0 ? detail::PortOf(fd_) : 0) {}
  ~UdpSink() {
    if (fd_ >= 0) close(fd_);
  }
  UdpSink(const UdpSink&) = delete;
  UdpSink& operator=(const UdpSink&) = delete;

  int port() const { return port_; }
  // The next datagram, "" when none comes within `wait`.
  std::string Next(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) != 1) return "";
    char buffer[2048];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
  }

 private:
  int fd_;
  int port_;
};

}  // namespace qortest
