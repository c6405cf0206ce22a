#pragma once
// A REST login server on 127.0.0.1 for the whiteboard's own path: each
// connection carries one request, read whole (its head and the body its
// Content-Length announces, also for a GET, whose body a general HTTP server
// library may drop) and kept byte for byte; the answer is the next one the
// test queued (the last one repeats): a status with a JSON body, any bytes,
// silence until released or the peer ends, or a close without a byte.
// Built on the byte-level ScriptedHttpPeer; safe from any thread.
//
// RefusingPort is a port of 127.0.0.1 that refuses every connection: bound,
// never listening, held for the object's life so nothing else takes it.

#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScriptedHttpPeer.h"

namespace qortest {

class RestLoginPeer {
 public:
  static constexpr std::chrono::milliseconds kWait{60000};

  struct Request {
    std::string raw;
    std::string requestLine;  // without its "\r\n"
    std::string head;         // through "\r\n\r\n"
    std::string body;
    // The value of the first header line named `name` (any case), as sent
    // after the colon; empty when there is none.
    std::string Header(const std::string& name) const {
      for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();) {
        const size_t start = at + 2, end = head.find("\r\n", start);
        if (end == std::string::npos) break;
        const std::string line = head.substr(start, end - start);
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
          return line.substr(name.size() + 1);
        at = end;
      }
      return "";
    }
  };

  // Answer scripts.
  static ScriptedHttpPeer::Script Reply(int status, const std::string& body) {
    const std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Status") +
                             "\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return ScriptedHttpPeer::Script().ReadRequest().Write(head + body).Close();
  }
  static ScriptedHttpPeer::Script Json(const std::string& json) { return Reply(200, json); }
  static ScriptedHttpPeer::Script Bytes(const std::string& bytes) {
    return ScriptedHttpPeer::Script().ReadRequest().Write(bytes).Close();
  }
  static ScriptedHttpPeer::Script Silence() { return ScriptedHttpPeer::Script().ReadRequest().Silent(); }
  static ScriptedHttpPeer::Script CloseAtOnce() { return ScriptedHttpPeer::Script().ReadRequest().Close(); }

  RestLoginPeer() = default;
  int port() const { return peer_.port(); }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port()); }
  void Push(ScriptedHttpPeer::Script script) { peer_.Push(std::move(script)); }

  size_t Connections() const { return peer_.Connections(); }
  // Waits until request `index` (from 0) was read whole.
  bool WaitRequest(size_t index, std::chrono::milliseconds wait = kWait) const {
    const auto until = std::chrono::steady_clock::now() + wait;
    if (!peer_.WaitAccepted(index, wait)) return false;
    while (std::chrono::steady_clock::now() < until) {
      if (Whole(peer_.Received(index))) return true;
      if (peer_.WaitDone(index, std::chrono::milliseconds(20))) return Whole(peer_.Received(index));
    }
    return false;
  }
  Request RequestAt(size_t index) const {
    Request r;
    r.raw = peer_.Received(index);
    const size_t end = r.raw.find("\r\n\r\n");
    r.requestLine = r.raw.substr(0, r.raw.find("\r\n"));
    if (end == std::string::npos) return r;
    r.head = r.raw.substr(0, end + 4);
    r.body = r.raw.substr(end + 4);
    return r;
  }
  void ReleaseSilences() { peer_.ReleaseSilences(); }

 private:
  static bool Whole(const std::string& raw) {
    const size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t length = 0;
    for (size_t at = raw.find("\r\n"); at != std::string::npos && at < end; at = raw.find("\r\n", at + 2)) {
      if (strncasecmp(raw.c_str() + at + 2, "Content-Length:", 15) == 0) {
        length = std::strtoull(raw.c_str() + at + 17, nullptr, 10);
        break;
      }
    }
    return raw.size() >= end + 4 + length;
  }

  ScriptedHttpPeer peer_;
};

class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      socklen_t length = sizeof address;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
      port_ = ntohs(address.sin_port);
    }
  }
  ~RefusingPort() {
    if (fd_ >= 0) close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace qortest
