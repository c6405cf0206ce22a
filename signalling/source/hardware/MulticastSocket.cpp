#include "hardware/MulticastSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Utility/common/TraceLog.h"

namespace vantor {

MulticastSocket::MulticastSocket(const std::string& group, int32_t port)
    : group_text_(group.empty() ? kDefaultGroup : group), port_(port <= 0 ? kDefaultPort : port) {}

MulticastSocket::~MulticastSocket() { Close(); }

int MulticastSocket::Open() {
  if (fd_ >= 0) return 0;
  if (group_text_.empty() || port_ <= 0 || port_ > 65535) return -1;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  const int on = 1;
  group_address_ = sockaddr_in{};
  group_address_.sin_family = AF_INET;
  group_address_.sin_port = htons(static_cast<uint16_t>(port_));
  membership_ = ip_mreq{};
  membership_.imr_interface.s_addr = htonl(INADDR_ANY);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(static_cast<uint16_t>(port_));
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool ok = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0 &&
                  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof(on)) == 0 &&
                  inet_pton(AF_INET, group_text_.c_str(), &group_address_.sin_addr) == 1 &&
                  (membership_.imr_multiaddr = group_address_.sin_addr,
                   setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership_, sizeof(membership_)) == 0) &&
                  bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) == 0;
  if (!ok) {
    QUV_LOG_ERR("multicast socket %s:%d failed, errno=%d", group_text_.c_str(), port_, errno);
    close(fd);
    return -1;
  }
  fd_ = fd;
  return 0;
}

void MulticastSocket::StartReceiving() { receiver_.Start(fd_); }

void MulticastSocket::StopReceiving() { receiver_.Stop(); }

void MulticastSocket::Close() {
  StopReceiving();
  if (fd_ < 0) return;
  setsockopt(fd_, IPPROTO_IP, IP_DROP_MEMBERSHIP, &membership_, sizeof(membership_));
  close(fd_);
  fd_ = -1;
}

int MulticastSocket::Send(const std::string& text) {
  if (fd_ < 0) return 0;
  const ssize_t sent = sendto(fd_, text.data(), text.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&group_address_), sizeof(group_address_));
  return sent < 0 ? -1 : static_cast<int>(sent);
}

}  // namespace vantor
