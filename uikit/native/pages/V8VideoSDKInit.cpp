/*
 * Settles the back-end type first, then fetches the SDK object and registers the event and frame
 * observers with it. Both observers are created even when no SDK object comes back; only their
 * registration is skipped.
 */
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <memory>
#include <string>

#include "AppDoc.h"
#include "IVideoSdk.h"
#include "native/logging/ModuleLoggers.h"
#include "native/pages/V8VideoEventObserver.h"
#include "native/pages/V8VideoFrameObserver.h"
#include "native/player/MediaManager.h"

namespace client {
namespace {
std::atomic<int> g_video_sdk_type{-1};
}  // namespace

void initV8VideoSDK(int type) {
  log4cplus::Logger logger = log4cplus::Logger::getInstance(logger_names::kV8MediaSDK);
  LOG4CPLUS_DEBUG(logger, "initV8VideoSDK start.");
  const std::string choice = AppDoc::GetInstance()->GetAgoraSDK();
  // Any other setting leaves the argument as passed: type 1 with "yes" becomes 0.
  if (choice == "yes") {
    type = 0;
  } else if (choice == "no") {
    type = 1;
  }
  g_video_sdk_type = type;
  vantor::IVideoSdk::SetSdkType(type);
  // Made once and kept for the process; each call registers the same two
  // with the back-end selected now.
  std::shared_ptr<V8VideoEventObserver> events = V8VideoEventObserver::CreateInstance();
  vantor::IVideoSdk* video = vantor::IVideoSdk::GetIVideoSdk();
  if (video) video->Initialize(events.get());
  std::shared_ptr<V8VideoFrameObserver> sink = V8VideoFrameObserver::CreateInstance();
  // The SDK gets bare pointers. The shared pointers here end with the function, so the observers
  // live on through what CreateInstance keeps.
  if (video) video->registerVideoFrameObserver(sink.get());
  LOG4CPLUS_DEBUG(logger, "initV8VideoSDK end.");
}

int GetV8VideoSDKType() { return g_video_sdk_type.load(); }

}  // namespace client
