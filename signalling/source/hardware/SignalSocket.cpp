#include "hardware/SignalSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "Utility/common/TraceLog.h"

namespace vantor {
namespace {
std::mutex g_bind_lock;
std::string g_bind_address = "0.0.0.0";  // guarded by g_bind_lock
}  // namespace

void SignalSocket::SetBindAddress(const std::string& address) {
  std::lock_guard<std::mutex> guard(g_bind_lock);
  g_bind_address = address.empty() ? "0.0.0.0" : address;
}

std::unique_ptr<SignalSocket> SignalSocket::Create(int32_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  {
    std::lock_guard<std::mutex> guard(g_bind_lock);
    if (inet_pton(AF_INET, g_bind_address.c_str(), &local.sin_addr) != 1) return nullptr;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return nullptr;
  if (port <= 0) port = kDefaultPort;
  for (;; ++port) {
    if (port > kLastPort) {
      QUV_LOG_ERR("no free signal port");
      close(fd);
      return nullptr;
    }
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0) break;
  }
  std::unique_ptr<SignalSocket> socket_object(new SignalSocket());
  socket_object->fd_ = fd;
  socket_object->port_ = port;
  return socket_object;
}

SignalSocket::~SignalSocket() { Close(); }

void SignalSocket::StartReceiving() { receiver_.Start(fd_); }

void SignalSocket::StopReceiving() { receiver_.Stop(); }

bool SignalSocket::Close() {
  StopReceiving();
  std::lock_guard<std::mutex> guard(send_lock_);
  const int fd = fd_.exchange(-1);
  return fd < 0 || close(fd) == 0;
}

int SignalSocket::SendTo(const std::string& text, const std::string& ip, int32_t port) {
  if (ip.empty() || port == 0) return -1;
  std::lock_guard<std::mutex> guard(send_lock_);
  const int fd = fd_;
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (port < 0 || port > 65535 || inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) return -1;
  const ssize_t sent =
      sendto(fd, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  return sent < 0 ? -1 : static_cast<int>(sent);
}

}  // namespace vantor
