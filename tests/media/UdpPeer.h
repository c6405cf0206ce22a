// UDP sockets of the media tests on 127.0.0.1: free ports, and a peer that
// keeps what arrives and may forward it, dropping what a test says.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace udptest {

// Room for a burst: a channel resends a NACK's whole history (hundreds of
// packets) at once, faster than a busy machine schedules the reader. The
// kernel caps the size at net.core.rmem_max, which root may pass.
constexpr int kReceiveBufferBytes = 4 << 20;

inline int BindUdp(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes, sizeof kReceiveBufferBytes) != 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  return fd;
}

inline uint16_t FreePort() {
  uint16_t port = 0;
  close(BindUdp(&port));
  return port;
}

inline void SendTo(int fd, uint16_t port, const std::vector<uint8_t>& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

struct Packet {
  std::vector<uint8_t> bytes;
  uint16_t from = 0;  // the sender's port
  uint8_t pt() const { return bytes.size() > 1 ? bytes[1] & 0x7F : 0; }
  uint8_t type() const { return bytes.size() > 1 ? bytes[1] : 0; }
  uint16_t seq() const { return bytes.size() > 3 ? static_cast<uint16_t>((bytes[2] << 8) | bytes[3]) : 0; }
  uint32_t timestamp() const {
    return bytes.size() >= 12 ? (uint32_t{bytes[4]} << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7] : 0;
  }
  uint32_t ssrc() const {
    return bytes.size() >= 12 ? (uint32_t{bytes[8]} << 24) | (bytes[9] << 16) | (bytes[10] << 8) | bytes[11] : 0;
  }
};

// A UDP socket of the test that keeps what arrives and may forward it.
class Peer {
 public:
  Peer() : fd_(BindUdp(&port_)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Peer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }
  // Sends from this peer's socket.
  void Send(uint16_t port, const std::vector<uint8_t>& bytes) { SendTo(fd_, port, bytes); }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    packets_.clear();
  }
  // Forwards what arrives to `port` unless `drop` says otherwise; `rewrite`
  // may change the forwarded copy (what arrived is kept as it was).
  void ForwardTo(uint16_t port, std::function<bool(const Packet&)> drop = nullptr,
                 std::function<void(Packet&)> rewrite = nullptr) {
    std::lock_guard<std::mutex> guard(lock_);
    forward_ = port;
    drop_ = std::move(drop);
    rewrite_ = std::move(rewrite);
  }
  std::vector<Packet> Packets() {
    std::lock_guard<std::mutex> guard(lock_);
    return packets_;
  }
  size_t Count(const std::function<bool(const Packet&)>& which) {
    size_t n = 0;
    for (const auto& p : Packets()) n += which(p) ? 1 : 0;
    return n;
  }

 private:
  void Run() {
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t fromLength = sizeof(from);
      const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n <= 0) continue;
      Packet packet{std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), ntohs(from.sin_port)};
      uint16_t forward = 0;
      Packet out = packet;
      {
        std::lock_guard<std::mutex> guard(lock_);
        forward = forward_;
        if (drop_ && drop_(packet)) forward = 0;
        if (forward != 0 && rewrite_) rewrite_(out);
        packets_.push_back(packet);
      }
      if (forward != 0) SendTo(fd_, forward, out.bytes);
    }
  }
  uint16_t port_ = 0;
  int fd_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<Packet> packets_;
  uint16_t forward_ = 0;
  std::function<bool(const Packet&)> drop_;
  std::function<void(Packet&)> rewrite_;
  std::thread thread_;
};

}  // namespace udptest
