// Microphone recording, encoder, live-stream and conference media settings
// of the call state machine. The media engine does not take them yet; they
// are kept and logged so callers see their effect.
#include "call/QuvCallStateMachine.h"

#include "Utility/common/TraceLog.h"

namespace vantor {

namespace {
constexpr int kNoHardEncoder = -171005;
}  // namespace

int QuvCallStateMachine::startAudioRecord() {
  recording_ = true;
  QUV_LOG_INFO("start audio record");
  return 0;
}

int QuvCallStateMachine::stopAudioRecord() {
  recording_ = false;
  QUV_LOG_INFO("stop audio record");
  return 0;
}

int QuvCallStateMachine::resetAudioDevice() {
  QUV_LOG_INFO("reset audio device");
  return 0;
}

int QuvCallStateMachine::enableH264HardEncode(bool encoder, bool decoder) {
  QUV_LOG_INFO("encoder=%d,decoder=%d", encoder, decoder);
  return kNoHardEncoder;
}

int QuvCallStateMachine::selectLiveStreamShareWindow(void* handle, int type, int windowid) {
  QUV_LOG_INFO("handle=%p,type=%d,windowid=%d", handle, type, windowid);
  return handle != nullptr ? 0 : -1;
}

int QuvCallStateMachine::setLiveStreamVideoSource(void* handle, int videoSource) {
  QUV_LOG_INFO("handle=%p,videoSource=%d", handle, videoSource);
  return handle != nullptr ? 0 : -1;
}

int QuvCallStateMachine::setLiveStreamBeauty(void* handle, bool enable) {
  QUV_LOG_INFO("handle=%p,enable=%d", handle, enable);
  if (handle == nullptr) return -1;
  std::lock_guard<std::mutex> guard(live_settings_lock_);
  live_beauty_[handle] = enable;
  return 0;
}

bool QuvCallStateMachine::liveStreamBeauty(void* handle) const {
  std::lock_guard<std::mutex> guard(live_settings_lock_);
  auto it = live_beauty_.find(handle);
  return it != live_beauty_.end() && it->second;
}

int QuvCallStateMachine::setConferenceParticipantCallbackTimeInterVal(int interval_ms) {
  participant_interval_ms_ = interval_ms;
  QUV_LOG_INFO("timeInterVal=%d", interval_ms);
  return 0;
}

int QuvCallStateMachine::enableVideoFrameCallBack(bool enable) {
  video_frame_callback_ = enable;
  return 0;
}

}  // namespace vantor
