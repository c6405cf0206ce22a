// Back-end selection and the own back-end's channel steps. No channel is
// joined through the adapter yet, so a leave has nothing to leave.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>

#include "IVideoSdk.h"

namespace vantor {
namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("Vantor"); }

class VantorVideoSdk : public IVideoSdk {
 public:
  bool LeaveChannel() override {
    if (!in_channel_) LOG4CPLUS_DEBUG(Logger(), "LeaveCahnnel Failed");
    const bool left = in_channel_.exchange(false);
    return left;
  }
  // This back-end publishes no CDN address.
  int addPublishStreamUrl(const char*, bool) override { return -1; }

 private:
  std::atomic<bool> in_channel_{false};
};

std::atomic<int> g_sdk_type{1};
std::atomic<IVideoSdk*> g_for_testing{nullptr};

}  // namespace

bool IVideoSdk::SetSdkType(int type) {
  LOG4CPLUS_DEBUG(Logger(), "SetSdkType " << type);
  g_sdk_type = type;
  GetIVideoSdk();
  return true;
}

int IVideoSdk::GetSdkType() { return g_sdk_type.load(); }

IVideoSdk* IVideoSdk::GetIVideoSdk() {
  if (IVideoSdk* sdk = g_for_testing.load()) return sdk;
  if (g_sdk_type.load() != 1) return nullptr;  // the outside engine is not present here
  static VantorVideoSdk* own = new VantorVideoSdk;  // lives as long as the process
  return own;
}

void IVideoSdk::SetIVideoSdkForTesting(IVideoSdk* sdk) { g_for_testing = sdk; }

}  // namespace vantor
