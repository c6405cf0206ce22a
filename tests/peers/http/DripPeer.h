#pragma once
// A peer on 127.0.0.1 that drips bytes one per second of a clock it drives:
// it takes the client's request (as much as it asks for), sends a part at
// once, then sends the rest a byte at a time, each only after the client has
// taken the one before from its socket, and moves the clock on by a second
// per byte. So the client sees time pass exactly as fast as the bytes come,
// whatever the machine's load. One connection; runs a thread of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace qortest {

class DripPeer {
 public:
  // What the peer reads before it answers.
  enum class Take {
    kFirstBytes,   // whatever the client sends first (a TLS hello)
    kRequestHead,  // through the blank line
    kRequest,      // the head and a body of its Content-Length
  };
  static constexpr uint64_t kStartMs = 1000000;
  static constexpr uint64_t kTickMs = 1000;

  DripPeer(Take take, std::string at_once, std::string dripped)
      : take_(take), at_once_(std::move(at_once)), dripped_(std::move(dripped)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~DripPeer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  DripPeer(const DripPeer&) = delete;
  DripPeer& operator=(const DripPeer&) = delete;

  int port() const { return port_; }
  // The client's end of the connection (from the HTTP client's socket hook),
  // to see what it has taken.
  void SetClientSocket(int fd) { client_fd_ = fd; }
  // The clock the client is to read.
  uint64_t Now() {
    std::lock_guard<std::mutex> hold(lock_);
    seen_ = std::max(seen_, now_);
    return now_;
  }
  // The latest time the client read from the clock.
  uint64_t Seen() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }
  // Waits until the connection is over (the client closed, or all was sent).
  bool WaitDone(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    return done_cv_.wait_for(hold, limit, [this] { return done_; });
  }
  std::string Request() {
    std::lock_guard<std::mutex> hold(lock_);
    return request_;
  }

 private:
  void Run() {
    const int conn = accept(fd_, nullptr, nullptr);
    if (conn >= 0) {
      if (ReadRequest(conn) && Send(conn, at_once_)) {
        for (size_t at = 0; at < dripped_.size() && !stop_; ++at) {
          if (!Send(conn, dripped_.substr(at, 1)) || !Taken(conn)) break;
          std::lock_guard<std::mutex> hold(lock_);
          now_ += kTickMs;
        }
      }
      close(conn);
    }
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
    done_cv_.notify_all();
  }

  bool ReadRequest(int conn) {
    std::string request;
    char buffer[65536];
    for (;;) {
      const ssize_t n = recv(conn, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      request.append(buffer, static_cast<size_t>(n));
      if (take_ == Take::kFirstBytes) break;
      const size_t blank = request.find("\r\n\r\n");
      if (blank == std::string::npos) continue;
      if (take_ == Take::kRequestHead) break;
      size_t body = 0;
      const size_t at = request.find("Content-Length:");
      if (at != std::string::npos && at < blank) body = std::strtoull(request.c_str() + at + 15, nullptr, 10);
      if (request.size() >= blank + 4 + body) break;
    }
    std::lock_guard<std::mutex> hold(lock_);
    request_ = request;
    return true;
  }

  static bool Send(int conn, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(conn, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Waits until the client's socket holds nothing unread; false once the
  // client has closed (what it sends meanwhile is drained on the way).
  bool Taken(int conn) {
    for (;;) {
      int pending = 0;
      const int fd = client_fd_.load();
      if (fd >= 0 && ioctl(fd, FIONREAD, &pending) == 0 && pending == 0) return true;
      char buffer[512];
      ssize_t n;
      while ((n = recv(conn, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      }
      if (stop_ || n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  const Take take_;
  const std::string at_once_;
  const std::string dripped_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> client_fd_{-1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable done_cv_;
  uint64_t now_ = kStartMs;   // guarded by lock_
  uint64_t seen_ = kStartMs;  // guarded by lock_
  bool done_ = false;         // guarded by lock_
  std::string request_;       // guarded by lock_
};

}  // namespace qortest
