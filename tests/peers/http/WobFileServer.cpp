#include "WobFileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qortest {
namespace {

// A send may take only part of the bytes, so it repeats until all are handed over or the
// connection fails.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the head's empty line; false when the client left first.
bool ReadHead(int fd, std::string* head) {
  // One byte per read leaves the body in the socket for ReadBytes. A head that reaches 65536 bytes
  // without its empty line is given up.
  char c = 0;
  while (head->size() < 65536) {
    const ssize_t n = recv(fd, &c, 1, 0);
    if (n <= 0) return false;
    head->push_back(c);
    if (head->size() >= 4 && head->compare(head->size() - 4, 4, "\r\n\r\n") == 0) return true;
  }
  return false;
}

std::string ReadBytes(int fd, size_t count) {
  std::string out;
  char buffer[65536];
  while (out.size() < count) {
    // Never asks for more than is still due; the result is shorter than count when the client
    // stops early.
    const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

std::string HeadValue(const std::string& head, const std::string& name) {
  // The leading line break ties the match to the start of a header line, so a longer name with
  // this ending does not match. The name must match in its exact case.
  const size_t at = head.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  size_t from = at + 2 + name.size() + 1;
  while (from < head.size() && head[from] == ' ') ++from;
  return head.substr(from, head.find("\r\n", from) - from);
}

}  // namespace

// Each character adds 6 bits, and a byte is taken whenever 8 are there. "TWE=" gives 'M' after W
// with 4 bits left, then 'a' after E with 2 left, and stops at '=', which drops the rest.
std::string WobFileServer::Base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int bits = 0;
  uint32_t acc = 0;  // only its low bits are read; older ones shift out
  for (char c : text) {
    const int v = value(c);
    if (v < 0) break;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// A plain text search, not a parser: it needs no space around the colon and ends the value at the
// next quote, escaped or not. {"fileName":"a.bin"} gives a.bin.
std::string WobFileServer::JsonText(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const size_t at = json.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return json.substr(from, json.find('"', from) - from);
}

WobFileServer::WobFileServer() {
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listen_, 64);
  socklen_t len = sizeof addr;
  // The port was left 0 for bind, so the number the system chose is read back here, before the
  // acceptor starts.
  getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

WobFileServer::~WobFileServer() {
  // Set before the shutdown, so the accept that fails because of it ends the loop instead of being
  // retried.
  stopping_ = true;
  shutdown(listen_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  close(listen_);
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (int fd : open_) shutdown(fd, SHUT_RDWR);
    // The acceptor is already joined, so no worker can be added after this swap. The joins run
    // without the lock, which Serve needs to remove its descriptor.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

void WobFileServer::SetFile(const std::string& name, const File& file) {
  std::lock_guard<std::mutex> hold(lock_);
  files_[name] = file;
  // Starts the count again, so setting a file anew replays its scripted failures.
  served_[name] = 0;
}

void WobFileServer::SetUploadAnswer(int status, const std::string& body) {
  std::lock_guard<std::mutex> hold(lock_);
  uploadStatus_ = status;
  uploadBody_ = body;
}

std::vector<WobFileServer::Request> WobFileServer::Requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

bool WobFileServer::WaitForRequests(size_t n) {
  std::unique_lock<std::mutex> hold(lock_);
  // Gives up after 60 seconds and then returns false.
  return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return requests_.size() >= n; });
}

void WobFileServer::AcceptLoop() {
  while (!stopping_) {
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard<std::mutex> hold(lock_);
    open_.push_back(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void WobFileServer::Serve(int fd) {
  Request r;
  if (ReadHead(fd, &r.head)) {
    const size_t sp = r.head.find(' ');
    std::string target = r.head.substr(sp + 1, r.head.find(' ', sp + 1) - sp - 1);
    const size_t scheme = target.find("://");
    r.path = scheme == std::string::npos ? target : target.substr(target.find('/', scheme + 3));
    r.wobJson = Base64Decode(HeadValue(r.head, "Wob-Params"));
    r.fileName = JsonText(r.wobJson, "fileName");
    // A missing header gives an empty string, which reads as 0, so no body is awaited.
    const size_t length = static_cast<size_t>(std::atoll(HeadValue(r.head, "Content-Length").c_str()));
    // The agent request carries four bytes its length does not count.
    r.body = ReadBytes(fd, r.path == "/download_agent" ? 4 : length);
    if (r.path == "/download") {
      const int now = ++active_;
      int seen = maxActive_.load();
      // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends once
      // this thread's count is stored or another has stored one at least as high.
      while (now > seen && !maxActive_.compare_exchange_weak(seen, now)) {
      }
      File file;
      bool known = false;
      int served = 0;
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(r);
        const auto it = files_.find(r.fileName);
        known = it != files_.end();
        if (known) file = it->second;
        // Takes the number of earlier requests for this name. With notFound, cutHalf and stall all
        // 1, requests 0 to 3 get a 404, half the file and a close, half and then silence, and the
        // whole file.
        served = served_[r.fileName]++;
      }
      changed_.notify_all();
      // Held after the request is recorded, so a test can see it while the answer is pending and
      // other downloads can overlap it.
      if (holdMs_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_.load()));
      const size_t n = file.body.size();
      // For an empty file the range end stays 0, because n - 1 would wrap to a huge number.
      const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(n) + "\r\nContent-Range: bytes 0-" + std::to_string(n == 0 ? 0 : n - 1) +
                             "/" + std::to_string(n) + "\r\n\r\n";
      // Counted as running until its last answer bytes are handed over: the
      // client can start another download only after that.
      if (!known || served < file.notFound) {
        --active_;
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
      } else if (served < file.notFound + file.cutHalf) {
        --active_;
        // The head announces all n bytes but only half follow, so the client sees the connection
        // end too soon.
        SendAll(fd, ok + file.body.substr(0, n / 2));
      } else if (served < file.notFound + file.cutHalf + file.stall) {
        SendAll(fd, ok + file.body.substr(0, n / 2));
        --active_;
        char sink[256];
        // Keeps the connection open without sending more, until the client leaves or the
        // destructor shuts it down.
        while (!stopping_ && recv(fd, sink, sizeof sink, 0) > 0) {
        }
      } else {
        --active_;
        SendAll(fd, ok + file.body);
      }
    } else {
      int status = 200;
      std::string body;
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(r);
        status = uploadStatus_;
        body = uploadBody_;
      }
      changed_.notify_all();
      SendAll(fd, "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Internal Server Error") +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n" + body);
    }
  }
  // Ends the sending side first, then reads until the client closes. Closing with unread input
  // could cause a reset and cost the client the end of its answer.
  shutdown(fd, SHUT_WR);
  char sink[256];
  while (recv(fd, sink, sizeof sink, 0) > 0) {
  }
  std::lock_guard<std::mutex> hold(lock_);
  // Removed and closed under one lock, so the destructor never shuts down a descriptor number that
  // has been reused.
  open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
  close(fd);
}

}  // namespace qortest
