#pragma once
// UDP ports of 127.0.0.1 for tests that hand a port number to code which
// binds it itself: one the kernel just gave out, so that tests running side
// by side do not meet on one fixed number.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace qortest {

// Two distinct free ports when `second` is given.
inline uint16_t FreeUdpPort(uint16_t* second = nullptr) {
  int fds[2] = {-1, -1};
  uint16_t ports[2] = {0, 0};
  for (int i = 0; i < (second != nullptr ? 2 : 1); ++i) {
    fds[i] = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fds[i] < 0 || bind(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fds[i], reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      continue;
    }
    ports[i] = ntohs(a.sin_port);
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  if (second != nullptr) *second = ports[1];
  return ports[0];
}

}  // namespace qortest
