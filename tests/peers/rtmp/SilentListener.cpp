/*
 * Listens on a loopback port picked by the system and accepts clients on its own thread, which
 * only stores their descriptors; the destructor closes them after joining that thread.
 */
#include "SilentListener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qortest {

SilentListener::SilentListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left 0 for the system to choose, so getsockname has to read it back.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    while (true) {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;  // the listener was shut down
      std::lock_guard<std::mutex> guard(lock_);
      clients_.push_back(client);
      ++accepted_;
    }
  });
}

SilentListener::~SilentListener() {
  // The shutdown makes the blocked accept return an error; without it join would wait for ever.
  shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  close(fd_);
  for (int client : clients_) close(client);
}

}  // namespace qortest
