#pragma once
// The SDK's side of the telemetry library: it carries the library's bytes
// to the server as route messages, answers its requests for media
// statistics, and turns the media kit's and the media engine's telemetry
// callbacks into the library's media and key events. One per process, held
// by the library's engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "MorvaMediaKit.h"
#include "pulvar/PulvarSDK.h"

namespace pulvarsdk {

class PulvarEngineCallBack : public PulvarCallback, public std::enable_shared_from_this<PulvarEngineCallBack> {
 public:
  // Route message kind of the library's uploads.
  static constexpr int kProtoType = 39;
  static constexpr int kMsgType = 1;

  // Registers with the kit (frames; statistics and event tracking through
  // the SDK's relay of the kit's slots) and with the media engine.
  PulvarEngineCallBack();
  ~PulvarEngineCallBack() override;
  PulvarEngineCallBack(const PulvarEngineCallBack&) = delete;
  PulvarEngineCallBack& operator=(const PulvarEngineCallBack&) = delete;

  // Sends the first `length` bytes over the signalling connection; 0 and
  // nothing sent when length < 1. The flag has no effect.
  int sendData(const char* data, int length, int flag) override;
  // A copy of the media engine's last audio statistics report, or empty.
  std::vector<char> getMediaStatistics() override;

  void rtmpAudioCallBack(const morva_pulvar::AudioFrameMatedata& metadata);
  void rtmpVideoCallBack(const morva_pulvar::VideoFrameMatedata& metadata);
  void playerStatisticsCallBack(morva_media_kit::MorvaPlayerStatistics& statistics);
  void eventTrackingCallBack(morva_media_kit::MorvaEventTracking event);

 private:
  std::function<void(const morva_pulvar::AudioFrameMatedata&)> audio_frame_;
  std::function<void(const morva_pulvar::VideoFrameMatedata&)> video_frame_;
  std::mutex statistics_lock_;
  std::vector<char> statistics_;  // guarded by statistics_lock_
  uint64_t relay_token_ = 0;
};

// The media engine's telemetry events (frames, first frames, devices,
// brightness); always 0.
int rtcAVCallBack(int type, void* data);

}  // namespace pulvarsdk
