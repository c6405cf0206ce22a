#pragma once
// A one-request HTTP server on 127.0.0.1 that keeps the raw bytes of the
// request (header lines exactly as sent) and answers 200 with a fixed body.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace qortest {

class RawHttpCapture {
 public:
  RawHttpCapture() {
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
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The request's bytes; complete once the client's call returned.
  std::string Raw() {
    if (thread_.joinable()) thread_.join();
    return raw_;
  }

 private:
  void Serve() {
    int peer = accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    char buffer[4096];
    std::size_t body_expected = std::string::npos;
    while (true) {
      ssize_t n = read(peer, buffer, sizeof(buffer));
      if (n <= 0) break;
      raw_.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = raw_.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      if (body_expected == std::string::npos) {
        const std::size_t at = raw_.find("Content-Length: ");
        body_expected = at == std::string::npos ? 0 : std::stoul(raw_.substr(at + 16));
      }
      if (raw_.size() >= end + 4 + body_expected) break;
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    (void)!send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(peer);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string raw_;
};

}  // namespace qortest
