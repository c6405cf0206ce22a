#pragma once
// Shared pieces of the hardware box tests: a callback that records what the
// sockets deliver, and a plain UDP peer on 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/SocketRecvCallback.h"

namespace hwtest {

class Recorder : public vantor::SocketRecvCallback {
 public:
  void OnRecv(const char* json) override {
    std::lock_guard<std::mutex> guard(lock_);
    texts_.emplace_back(json);
    changed_.notify_all();
  }
  bool WaitFor(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return texts_.size() >= n; });
  }
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> guard(lock_);
    return texts_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
};

// A UDP socket on 127.0.0.1 (port 0: any free one).
class UdpPeer {
 public:
  explicit UdpPeer(int port = 0, const char* address = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &local.sin_addr);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
    socklen_t length = sizeof(local);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    timeval wait{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  }
  ~UdpPeer() { close(fd_); }
  bool bound() const { return bound_; }
  int port() const { return port_; }
  bool SendTo(const std::string& text, int port, const char* address = "127.0.0.1") {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    return sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
           static_cast<ssize_t>(text.size());
  }
  // The next datagram, or "" after the receive time-out.
  std::string Receive(int* from_port = nullptr) {
    char buffer[65536];
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t got = recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) return {};
    if (from_port != nullptr) *from_port = ntohs(from.sin_port);
    return std::string(buffer, static_cast<std::size_t>(got));
  }
  // Whether a datagram is waiting now, without blocking.
  bool HasPending() {
    char byte;
    return recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool bound_ = false;
};

}  // namespace hwtest
