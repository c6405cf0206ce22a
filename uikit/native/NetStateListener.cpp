#include "native/NetStateListener.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {
std::atomic<NetStateListener*> g_instance{nullptr};
}  // namespace

NetStateListener::NetStateListener(Probe probe) : probe_(std::move(probe)) {
  NetStateListener* none = nullptr;
  g_instance.compare_exchange_strong(none, this);
  online_ = probe_ ? probe_() : SystemHasDefaultRoute();
  if (!probe_) {
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (stop_fd_ >= 0) watcher_ = std::thread(&NetStateListener::Watch, this);
  }
}

NetStateListener::~NetStateListener() {
  if (watcher_.joinable()) {
    std::uint64_t one = 1;
    (void)!write(stop_fd_, &one, sizeof(one));
    watcher_.join();
  }
  if (stop_fd_ >= 0) close(stop_fd_);
  NetStateListener* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
}

NetStateListener* NetStateListener::GetInstance() { return g_instance.load(); }

void NetStateListener::SetCallback(Callback callback) {
  std::lock_guard<std::mutex> guard(callback_lock_);
  callback_ = std::move(callback);
}

void NetStateListener::OnConnectivityChanged(bool online) {
  if (online_.exchange(online) == online) return;
  Callback callback;
  {
    std::lock_guard<std::mutex> guard(callback_lock_);
    callback = callback_;
  }
  if (callback) callback(online ? R"({"state":"online"})" : R"({"state":"offline"})", 200);
}

bool NetStateListener::SystemHasDefaultRoute() {
  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // header
  while (std::getline(v4, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags;
    fields >> iface >> destination >> gateway >> flags;
    if (destination == "00000000" && (std::stoul(flags.empty() ? "0" : flags, nullptr, 16) & 0x1)) return true;
  }
  std::ifstream v6("/proc/net/ipv6_route");
  while (std::getline(v6, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, source_prefix, next_hop, metric, refs, use, flags, iface;
    fields >> destination >> prefix >> source >> source_prefix >> next_hop >> metric >> refs >> use >> flags >> iface;
    if (destination == std::string(32, '0') && prefix == "00" && iface != "lo" &&
        (std::stoul(flags.empty() ? "0" : flags, nullptr, 16) & 0x1)) {
      return true;
    }
  }
  return false;
}

void NetStateListener::Watch() {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return;
  }
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      while (recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
      }
      OnConnectivityChanged(SystemHasDefaultRoute());
    }
  }
  close(fd);
}
