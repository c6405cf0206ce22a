#pragma once
// Moves the calling process into a network namespace of its own, with only
// its loopback up and a multicast route on it, so that tests can bind fixed
// ports and join multicast groups without touching the machine's network.
// Call it first in a test, before any thread starts: threads started
// earlier stay in the machine's namespace. Each test runs in a process of
// its own under CTest, so the move ends with the test.

#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qortest {

// "" on success, else why the namespace could not be made.
inline std::string EnterOwnNetwork() {
  static bool entered = false;
  if (entered) return "";
  if (unshare(CLONE_NEWNET) != 0) return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "socket failed";
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  // 224.0.0.0/4 through the loopback.
  rtentry route{};
  auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  destination->sin_family = AF_INET;
  destination->sin_addr.s_addr = htonl(0xE0000000);
  auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
  mask->sin_family = AF_INET;
  mask->sin_addr.s_addr = htonl(0xF0000000);
  reinterpret_cast<sockaddr_in*>(&route.rt_gateway)->sin_family = AF_INET;
  route.rt_flags = RTF_UP;
  char device[] = "lo";
  route.rt_dev = device;
  ok = ok && ioctl(fd, SIOCADDRT, &route) == 0;
  const int error = errno;
  close(fd);
  if (!ok) return std::string("loopback set-up: ") + std::strerror(error);
  entered = true;
  return "";
}

}  // namespace qortest

#define QORTEST_IN_OWN_NETWORK()                                                   \
  do {                                                                             \
    const std::string qortest_netns_error = ::qortest::EnterOwnNetwork();          \
    if (!qortest_netns_error.empty()) GTEST_SKIP() << "no network namespace: " << qortest_netns_error; \
  } while (0)
