// The engine's statistics collector: made by the first engine
// initialisation, given the engines, deleted by either uninit call. Its
// channel registrations are kept by the statistics family; here they keep
// nothing. Called from the media thread only.
#pragma once

namespace vantor_rtc {
class VoiceEngine;
class VideoEngine;
}  // namespace vantor_rtc

class StatsCollector {
 public:
  StatsCollector() = default;
  StatsCollector(const StatsCollector&) = delete;
  StatsCollector& operator=(const StatsCollector&) = delete;

  void SetVoiceEngine(vantor_rtc::VoiceEngine* engine) { voe_ = engine; }
  void SetVideoEngine(vantor_rtc::VideoEngine* engine) { vie_ = engine; }
  vantor_rtc::VoiceEngine* voiceEngine() const { return voe_; }
  vantor_rtc::VideoEngine* videoEngine() const { return vie_; }

  void AddAudioSendChannel(int) {}
  void RemoveAudioSendChannel(int) {}
  void AddAudioRecvChannel(int) {}
  void RemoveAudioRecvChannel(int) {}
  void AddVideoSendChannel(int) {}
  void RemoveVideoSendChannel(int) {}
  void AddVideoRecvChannel(int) {}
  void RemoveVideoRecvChannel(int) {}
  void SetCaptureId(int, bool) {}

 private:
  vantor_rtc::VoiceEngine* voe_ = nullptr;
  vantor_rtc::VideoEngine* vie_ = nullptr;
};
