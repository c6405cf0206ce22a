#include "Socks5Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qorpeer {

Socks5Server::~Socks5Server() { Stop(); }

bool Socks5Server::Start() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listen_fd_, 16) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  running_ = true;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void Socks5Server::Stop() {
  if (!running_.exchange(false)) return;
  shutdown(listen_fd_, SHUT_RDWR);
  if (accept_thread_.joinable()) accept_thread_.join();
  close(listen_fd_);
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& connection : connections_) shutdown(connection->fd, SHUT_RDWR);
  }
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& connection : connections_) close(connection->fd);
}

void Socks5Server::SetScript(const Socks5Script& script) {
  std::lock_guard<std::mutex> guard(lock_);
  script_ = script;
}

int Socks5Server::connections() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(connections_.size());
}

std::string Socks5Server::Received(int connection) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (connection < 0 || connection >= static_cast<int>(connections_.size())) return {};
  return connections_[static_cast<size_t>(connection)]->received;
}

bool Socks5Server::ClosedByClient(int connection) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (connection < 0 || connection >= static_cast<int>(connections_.size())) return false;
  return connections_[static_cast<size_t>(connection)]->client_closed;
}

bool Socks5Server::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void Socks5Server::AcceptLoop() {
  while (running_) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (!running_) return;
      continue;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    std::lock_guard<std::mutex> guard(lock_);
    connections_.push_back(connection);
    threads_.emplace_back([this, connection, script = script_] { Serve(connection, script); });
  }
}

bool Socks5Server::Read(const std::shared_ptr<Connection>& connection, const Socks5Script& script, size_t count,
                        std::string* out) {
  out->clear();
  while (out->size() < count) {
    char byte;
    const ssize_t n = recv(connection->fd, &byte, 1, 0);
    std::lock_guard<std::mutex> guard(lock_);
    if (n <= 0) {
      connection->client_closed = n == 0;
      return false;
    }
    connection->received.push_back(byte);
    out->push_back(byte);
    if (connection->received.size() >= script.close_after) {
      shutdown(connection->fd, SHUT_RDWR);
      return false;
    }
  }
  return true;
}

void Socks5Server::Serve(std::shared_ptr<Connection> connection, Socks5Script script) {
  const int fd = connection->fd;
  auto reply = [fd](const std::string& bytes) { return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0; };
  std::string bytes;
  // Silent: take what comes, answer nothing, until the client goes.
  if (script.silent) {
    while (Read(connection, script, 1, &bytes)) {
    }
    return;
  }
  if (!Read(connection, script, 2, &bytes)) return;
  std::string methods;
  if (!Read(connection, script, static_cast<uint8_t>(bytes[1]), &methods)) return;
  if (!reply(std::string{static_cast<char>(script.method_version), static_cast<char>(script.method)})) return;
  if (script.method == 0x02) {
    std::string head, user, pass_length, pass;
    if (!Read(connection, script, 2, &head) || !Read(connection, script, static_cast<uint8_t>(head[1]), &user) ||
        !Read(connection, script, 1, &pass_length) ||
        !Read(connection, script, static_cast<uint8_t>(pass_length[0]), &pass)) {
      return;
    }
    if (!reply(std::string{0x01, static_cast<char>(script.auth_status)}) || script.auth_status != 0) {
      while (Read(connection, script, 1, &bytes)) {
      }
      return;
    }
  } else if (script.method != 0x00) {
    while (Read(connection, script, 1, &bytes)) {
    }
    return;
  }
  if (!Read(connection, script, 10, &bytes)) return;
  in_addr relay{};
  inet_pton(AF_INET, script.relay_ip.c_str(), &relay);
  std::string answer{0x05, static_cast<char>(script.reply_code), 0x00, static_cast<char>(script.address_type)};
  answer.append(reinterpret_cast<const char*>(&relay.s_addr), 4);
  answer.push_back(static_cast<char>(script.relay_port >> 8));
  answer.push_back(static_cast<char>(script.relay_port & 0xFF));
  reply(answer);
  // The association lasts while the control connection stays open.
  while (Read(connection, script, 1, &bytes)) {
  }
}

}  // namespace qorpeer
