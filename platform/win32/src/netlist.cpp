#include "win32/netlist.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

const GUID CLSID_NetworkListManager = {0x51ad0101, 0x7c1e, 0x4a52, {0x9d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}};
const GUID IID_INetworkListManager = {0x51ad0102, 0x7c1e, 0x4a52, {0x9d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02}};
const GUID IID_INetworkListManagerEvents = {0x51ad0103, 0x7c1e, 0x4a52,
                                            {0x9d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03}};
const GUID IID_IConnectionPointContainer = {0x51ad0104, 0x7c1e, 0x4a52,
                                            {0x9d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04}};
const GUID IID_IConnectionPoint = {0x51ad0105, 0x7c1e, 0x4a52, {0x9d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05}};

namespace qor::win32 {
namespace {

bool DefaultRoute(const char* table, bool ipv6) {
  std::ifstream routes(table);
  std::string line;
  if (!ipv6) std::getline(routes, line);  // header
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    if (!ipv6) {
      std::string iface, destination, gateway, flags;
      fields >> iface >> destination >> gateway >> flags;
      if (destination == "00000000" && (std::strtoul(flags.c_str(), nullptr, 16) & 0x1)) return true;
    } else {
      std::string destination, prefix, source, sourcePrefix, nextHop, metric, refs, use, flags, iface;
      fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refs >> use >> flags >> iface;
      if (destination == std::string(32, '0') && prefix == "00" && iface != "lo" &&
          (std::strtoul(flags.c_str(), nullptr, 16) & 0x1)) {
        return true;
      }
    }
  }
  return false;
}

bool Ipv4AddressBeyondLoopback() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
    found = a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP) &&
            !(a->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return found;
}

std::atomic<bool> g_fixed{false};
std::atomic<DWORD> g_fixed_flags{0};

// The calling thread's routing tables: /proc/net is the main thread's
// network namespace, and a thread may have one of its own.
std::string RouteTable(const char* name) {
  const std::string own = std::string("/proc/thread-self/net/") + name;
  return access(own.c_str(), R_OK) == 0 ? own : std::string("/proc/net/") + name;
}

DWORD SystemConnectivity() {
  if (g_fixed.load()) return g_fixed_flags.load();
  DWORD flags = NLM_CONNECTIVITY_DISCONNECTED;
  if (DefaultRoute(RouteTable("route").c_str(), false)) {
    flags |= NLM_CONNECTIVITY_IPV4_INTERNET;
  } else if (Ipv4AddressBeyondLoopback()) {
    flags |= NLM_CONNECTIVITY_IPV4_LOCALNETWORK;
  }
  if (DefaultRoute(RouteTable("ipv6_route").c_str(), true)) flags |= NLM_CONNECTIVITY_IPV6_INTERNET;
  return flags;
}

struct Sinks {
  std::mutex lock;
  std::map<DWORD, INetworkListManagerEvents*> advised;
  DWORD nextCookie = 1;
  std::atomic<bool> watchSystem{true};
  // The watcher runs while sinks are advised; it is started and stopped
  // under `lock`.
  std::thread watcher;
  int stopFd = -1;
};

Sinks& GetSinks() {
  static Sinks* sinks = new Sinks;  // sinks unadvise during exit
  return *sinks;
}

std::vector<INetworkListManagerEvents*> Snapshot() {
  Sinks& sinks = GetSinks();
  std::lock_guard<std::mutex> guard(sinks.lock);
  std::vector<INetworkListManagerEvents*> out;
  for (auto& entry : sinks.advised) {
    entry.second->AddRef();
    out.push_back(entry.second);
  }
  return out;
}

// The routing notices, bound on the advising thread: every change after
// the advise is seen, whenever the watcher thread gets to run. -1 when
// netlink refuses.
int OpenNotices() {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Owns fd; `last` is the connectivity read when it was bound.
// Set on the watcher's thread when a sink is unadvised from inside its
// report: the watcher, detached then, closes its stop event itself.
thread_local bool t_watcherOwnsStop = false;

void Watch(int stopFd, int fd, DWORD last) {
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    if ((fds[1].revents & POLLIN) == 0) continue;
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    const DWORD now = SystemConnectivity();
    if (now == last) continue;
    last = now;
    NotifyConnectivityChanged(now);
  }
  close(fd);
  if (t_watcherOwnsStop) {
    t_watcherOwnsStop = false;
    close(stopFd);
  }
}

// Called with the lock held.
void StartWatcherLocked(Sinks& sinks) {
  if (!sinks.watchSystem.load() || sinks.watcher.joinable()) return;
  const int fd = OpenNotices();
  if (fd < 0) return;
  const DWORD last = SystemConnectivity();
  sinks.stopFd = eventfd(0, EFD_CLOEXEC);
  if (sinks.stopFd < 0) {
    close(fd);
    return;
  }
  const int stopFd = sinks.stopFd;
  sinks.watcher = std::thread([stopFd, fd, last] { Watch(stopFd, fd, last); });
}

// Takes the watcher out under the lock; the caller joins it without the
// lock, since the watcher may be reporting to a sink that takes it.
std::thread TakeWatcherLocked(Sinks& sinks, int* stopFd) {
  *stopFd = sinks.stopFd;
  sinks.stopFd = -1;
  return std::move(sinks.watcher);
}

void StopWatcher(std::thread watcher, int stopFd) {
  if (watcher.joinable()) {
    std::uint64_t one = 1;
    (void)!write(stopFd, &one, sizeof one);
    if (watcher.get_id() == std::this_thread::get_id()) {
      // A sink unadvised from inside a report: the watcher sees the stop
      // when the report returns, and closes it then.
      t_watcherOwnsStop = true;
      watcher.detach();
      return;
    }
    watcher.join();
  }
  if (stopFd >= 0) close(stopFd);
}

class ConnectionPoint final : public IConnectionPoint {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
      *object = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  unsigned long AddRef() override { return ++references_; }
  unsigned long Release() override {
    const unsigned long left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    void* events = nullptr;
    if (sink->QueryInterface(IID_INetworkListManagerEvents, &events) != S_OK || !events) {
      return CONNECT_E_CANNOTCONNECT;
    }
    Sinks& sinks = GetSinks();
    std::lock_guard<std::mutex> guard(sinks.lock);
    *cookie = sinks.nextCookie++;
    sinks.advised[*cookie] = static_cast<INetworkListManagerEvents*>(events);
    StartWatcherLocked(sinks);
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    Sinks& sinks = GetSinks();
    INetworkListManagerEvents* sink = nullptr;
    std::thread watcher;
    int stopFd = -1;
    {
      std::lock_guard<std::mutex> guard(sinks.lock);
      auto found = sinks.advised.find(cookie);
      if (found == sinks.advised.end()) return CONNECT_E_NOCONNECTION;
      sink = found->second;
      sinks.advised.erase(found);
      if (sinks.advised.empty()) watcher = TakeWatcherLocked(sinks, &stopFd);
    }
    StopWatcher(std::move(watcher), stopFd);
    sink->Release();
    return S_OK;
  }

 private:
  ~ConnectionPoint() = default;
  std::atomic<unsigned long> references_{1};
};

class NetworkListManager final : public INetworkListManager, public IConnectionPointContainer {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_INetworkListManager) {
      *object = static_cast<INetworkListManager*>(this);
    } else if (iid == IID_IConnectionPointContainer) {
      *object = static_cast<IConnectionPointContainer*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  unsigned long AddRef() override { return ++references_; }
  unsigned long Release() override {
    const unsigned long left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetConnectivity(NLM_CONNECTIVITY* connectivity) override {
    if (!connectivity) return E_POINTER;
    *connectivity = static_cast<NLM_CONNECTIVITY>(SystemConnectivity());
    return S_OK;
  }
  HRESULT get_IsConnected(VARIANT_BOOL* connected) override {
    if (!connected) return E_POINTER;
    constexpr DWORD kAnyNetwork = NLM_CONNECTIVITY_IPV4_SUBNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK |
                                  NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_SUBNET |
                                  NLM_CONNECTIVITY_IPV6_LOCALNETWORK | NLM_CONNECTIVITY_IPV6_INTERNET;
    *connected = (SystemConnectivity() & kAnyNetwork) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT FindConnectionPoint(const GUID& iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (!(iid == IID_INetworkListManagerEvents)) return CONNECT_E_NOCONNECTION;
    *point = new ConnectionPoint;
    return S_OK;
  }

 private:
  ~NetworkListManager() = default;
  std::atomic<unsigned long> references_{1};
};

}  // namespace

HRESULT CreateNetworkListManager(const GUID& iid, void** object) {
  auto* manager = new NetworkListManager;
  const HRESULT result = manager->QueryInterface(iid, object);
  static_cast<INetworkListManager*>(manager)->Release();
  return result;
}

void NotifyConnectivityChanged(DWORD connectivity) {
  for (INetworkListManagerEvents* sink : Snapshot()) {
    sink->ConnectivityChanged(static_cast<NLM_CONNECTIVITY>(connectivity));
    sink->Release();
  }
}

void SetSystemConnectivityWatch(bool enabled) { GetSinks().watchSystem = enabled; }

void SetConnectivityForTesting(const DWORD* connectivity) {
  if (connectivity) g_fixed_flags = *connectivity;
  g_fixed = connectivity != nullptr;
}

std::size_t AdvisedSinkCount() {
  Sinks& sinks = GetSinks();
  std::lock_guard<std::mutex> guard(sinks.lock);
  return sinks.advised.size();
}

}  // namespace qor::win32
