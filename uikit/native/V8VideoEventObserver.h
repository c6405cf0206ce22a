#pragma once
// The kit's handler of the adapter's video events: each becomes a page
// event of every live media module ("qorMediaModule"), delivered on the
// renderer thread. Any thread may call in; nothing calls back into the
// frame sink.

#include <cstdint>
#include <memory>

#include "IVideoSdk.h"

namespace client {

class V8VideoEventObserver : public vantor::IVideoSdkEventHandler {
 public:
  void onNetworkQuality(int quality) override;
  void onUserResolution(unsigned int uid) override;

  // The process-wide observer that initV8VideoSDK makes (null before).
  static std::shared_ptr<V8VideoEventObserver> Instance();
  static std::shared_ptr<V8VideoEventObserver> CreateInstance();
};

// The camera manager's network-test result: "onTestNetworkStateRsp" with
// the text (null taken as empty) in every media page.
void onTestNetworkCb(const char* json);

}  // namespace client
