#include "pulvar/PulvarHelper.h"

#include <mutex>

namespace pulvarsdk {
namespace {
std::mutex g_lock;
std::string g_cdn;  // guarded by g_lock
}  // namespace

void PulvarHelper::SetCDN(std::string cdn) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_cdn = std::move(cdn);
}

std::string PulvarHelper::CDN() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_cdn;
}

}  // namespace pulvarsdk
