#pragma once
// Ports of 127.0.0.1 for tests that hand a port number to code which binds
// it itself: one the kernel just gave out, for a test that runs servers or
// ends side by side. (Each test process has a network of its own, so no
// other test meets it on a fixed number.)

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace qortest {

namespace detail {

inline int BoundUdp(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline uint16_t PortOf(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
  return ntohs(a.sin_port);
}

}  // namespace detail

// A free port whose next one is free too: code handed an RTP port binds
// its RTCP on the next, and a neighbour holding that one breaks it. Two
// distinct such ports when `second` is given.
inline uint16_t FreeUdpPort(uint16_t* second = nullptr) {
  int held[4] = {-1, -1, -1, -1};
  uint16_t ports[2] = {0, 0};
  for (int i = 0; i < (second != nullptr ? 2 : 1); ++i) {
    for (int tries = 0; tries < 64 && ports[i] == 0; ++tries) {
      const int fd = detail::BoundUdp(0);
      if (fd < 0) break;
      const uint16_t port = detail::PortOf(fd);
      const int next = port != 0 && port < 65535 ? detail::BoundUdp(static_cast<uint16_t>(port + 1)) : -1;
      if (next < 0) {
        close(fd);
        continue;
      }
      held[2 * i] = fd;
      held[2 * i + 1] = next;
      ports[i] = port;
    }
  }
  for (int fd : held) {
    if (fd >= 0) close(fd);
  }
  if (second != nullptr) *second = ports[1];
  return ports[0];
}

// A TCP port of 127.0.0.1 nobody listens on, for a server the test starts
// (or for a connection that must be refused).
inline uint16_t FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0;
  close(fd);
  return bound ? ntohs(a.sin_port) : 0;
}

}  // namespace qortest
