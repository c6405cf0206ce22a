#include "TransportService.h"

#include <atomic>
#include <mutex>

namespace tavla {
namespace {

std::mutex g_instanceLock;
std::unique_ptr<TransportService> g_instance;
std::atomic<TransportService*> g_current{nullptr};

}  // namespace

TransportService* TransportService::getInstance() {
  if (TransportService* current = g_current.load(std::memory_order_acquire)) return current;
  std::lock_guard<std::mutex> hold(g_instanceLock);
  if (!g_instance) {
    g_instance.reset(new TransportService());
    g_current.store(g_instance.get(), std::memory_order_release);
  }
  return g_instance.get();
}

void TransportService::destroyInstance() {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  g_current.store(nullptr, std::memory_order_release);
  g_instance.reset();
}

// The connection, the login and the server lists come with the own
// transport; until then these accept their calls.
int TransportService::init() { return 0; }
void TransportService::uninit() {}
int TransportService::ServerAddrInit(const char*) { return 0; }
void TransportService::tmStartNetwork(int64_t) {}
void TransportService::tmStopNetwork() {}
void TransportService::tmReinitConnection() {}
int TransportService::tmSendRoomReq(const uint8_t*, int, int64_t) { return -1; }
void TransportService::tmSendKeepAlive(int64_t, int) {}
// Without the own transport no login can succeed.
int TransportService::syncRestRequest(const std::string&, int64_t) { return -1; }
void TransportService::tmSetKeepAlive(bool on) { keepAlive_ = on; }
void TransportService::tmCloseAll() {}
void TransportService::recordRoomServer(int64_t) {}

}  // namespace tavla
