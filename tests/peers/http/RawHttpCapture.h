#pragma once
// A one-request HTTP peer on 127.0.0.1 that keeps the raw bytes of the
// request (header lines exactly as sent) and answers as the test scripts it:
// by default 200 with a fixed body; or any bytes written as given, a close
// without an answer, or silence until the peer is destroyed.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qortest {

class RawHttpCapture {
 public:
  enum class Mode {
    kAnswer,     // writes `answer` once the request is in, then closes
    kCloseEarly, // closes once the request is in, without a byte
    kSilent,     // reads the request, then holds the connection open
  };
  struct Script {
    Mode mode = Mode::kAnswer;
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    // Answer without waiting for the request (for clients that only read).
    bool answerAtOnce = false;
  };

  RawHttpCapture() : RawHttpCapture(Script{}) {}
  explicit RawHttpCapture(Script script) : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawHttpCapture() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ending_ = true;
    }
    cond_.notify_all();
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The request's bytes; complete once the client's call returned.
  std::string Raw() {
    if (script_.mode != Mode::kSilent && thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(mutex_);
    return raw_;
  }

 private:
  void Serve() {
    int peer = accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    if (script_.answerAtOnce && script_.mode == Mode::kAnswer) {
      Write(peer);
      close(peer);
      return;
    }
    char buffer[4096];
    std::size_t body_expected = std::string::npos;
    std::string raw;
    while (true) {
      ssize_t n = read(peer, buffer, sizeof(buffer));
      if (n <= 0) break;
      raw.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = raw.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      if (body_expected == std::string::npos) {
        const std::size_t at = raw.find("Content-Length: ");
        const std::size_t at2 = raw.find("Content-Length:");
        body_expected = at != std::string::npos ? std::stoul(raw.substr(at + 16))
                        : at2 != std::string::npos ? std::stoul(raw.substr(at2 + 15))
                                                   : 0;
      }
      if (raw.size() >= end + 4 + body_expected) break;
    }
    {
      std::lock_guard<std::mutex> hold(mutex_);
      raw_ = raw;
    }
    if (script_.mode == Mode::kAnswer) Write(peer);
    if (script_.mode == Mode::kSilent) {
      std::unique_lock<std::mutex> hold(mutex_);
      cond_.wait(hold, [this] { return ending_; });
    }
    close(peer);
  }
  void Write(int peer) {
    for (std::size_t at = 0; at < script_.answer.size();) {
      const ssize_t n = send(peer, script_.answer.data() + at, script_.answer.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool ending_ = false;
  std::string raw_;
};

}  // namespace qortest
