#include "hardware/DatagramReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "Utility/common/TraceLog.h"
#include "hardware/HardwareJson.h"
#include "hardware/HardwareUtil.h"

namespace vantor {

DatagramReceiver::DatagramReceiver() : thread_(&DatagramReceiver::ReceiveOnce, this) {}

DatagramReceiver::~DatagramReceiver() { Stop(); }

void DatagramReceiver::SetCallback(SocketRecvCallback* callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_ = callback;
}

void DatagramReceiver::Start(int fd) {
  Stop();
  fd_ = fd;
  receiving_ = true;
  thread_.Start();
}

bool DatagramReceiver::Stop() {
  receiving_ = false;
  const int fd = fd_.exchange(-1);
  // Wakes a receive in progress; the descriptor stays open until joined.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  return thread_.Stop();
}

bool DatagramReceiver::ReceiveOnce(void* self_pointer) {
  auto* self = static_cast<DatagramReceiver*>(self_pointer);
  const int fd = self->fd_;
  if (fd < 0 || !self->receiving_) return false;
  char buffer[kMaxDatagram + 1] = {};
  sockaddr_in from{};
  socklen_t from_length = sizeof(from);
  // MSG_TRUNC reports the datagram's real length, so a cut one is seen.
  const ssize_t got =
      recvfrom(fd, buffer, kMaxDatagram, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &from_length);
  if (!self->receiving_) return false;
  if (got < 0) {
    if (errno == EINTR) return true;
    QUV_LOG_ERR("recvfrom failed, errno=%d", errno);
    return false;
  }
  if (static_cast<std::size_t>(got) > kMaxDatagram) {
    // One oversized datagram from anyone on the network must not end
    // reception for good.
    QUV_LOG_WARN("datagram of %zd bytes dropped", got);
    return true;
  }
  std::string text(buffer);
  char address[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, address, sizeof(address));
  const std::string named = hwutil::GetJsonText(text, "signalIp");
  if (named.empty()) {
    hwutil::SetJsonText(text, "signalIp", address);
  } else if (self->sender_check_ && named != address) {
    QUV_LOG_WARN("datagram from %s naming %s dropped", address, named.c_str());
    return true;
  }
  if (hwutil::GetJsonText(text, "signalPort").empty()) {
    hwutil::SetJsonText(text, "signalPort", hwutil::IntToText(ntohs(from.sin_port)));
  }
  std::lock_guard<std::mutex> guard(self->lock_);
  if (self->callback_ != nullptr) self->callback_->OnRecv(text.c_str());
  return true;
}

}  // namespace vantor
