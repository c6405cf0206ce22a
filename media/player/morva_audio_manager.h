// The kit-wide audio output: every media core that plays through the kit
// registers as a track; the tracks are mixed at 48 kHz mono and played on
// one device module, at the device's own format, while any track is
// registered.
//
// Threads: media cores register and unregister; callers of the facade's
// statics set volume and device; all device work runs on the manager's own
// message thread in message order; NeedMorePlayData runs on the device
// module's playout thread and calls the trackers there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "webrtc/morva_audio_device.h"
#include "webrtc/morva_audio_mixer.h"
#include "webrtc/morva_resampler.h"
#include "webrtc/morva_thread.h"

namespace morva_media_kit {

constexpr int kMixSampleRate = 48000;
constexpr int kMixChannels = 1;

// What the audio output pulls every 10 ms.
class MorvaAudioTracker {
 public:
  virtual ~MorvaAudioTracker() = default;
  // 10 ms of 16-bit PCM at that rate and channel count into `buffer`.
  virtual int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) = 0;
};

class MorvaAudioSource : public AudioMixer::Source {
 public:
  MorvaAudioSource(MorvaAudioTracker* tracker, int rate, int channels, int id);
  AudioFrameInfo GetAudioFrameWithInfo(int sampleRateHz, AudioFrame* frame) override;
  int Ssrc() const override { return id_; }
  int PreferredSampleRate() const override { return rate_; }

 private:
  MorvaAudioTracker* tracker_;  // not owned
  int id_;
  int rate_;
  int channels_;
  int frameCounter_ = 0;
};

class MorvaAudioOutput : public OutputRateCalculator {
 public:
  explicit MorvaAudioOutput(int rate) : rate_(rate) {}
  int CalculateOutputRate(const std::vector<int>&) override { return rate_; }

 private:
  int rate_;
};

class MorvaAudioManager : public AudioTransport, public morva_rtc::Thread, public morva_rtc::MessageHandler {
 public:
  enum : uint32_t {
    kMsgStartDevice = 3000,
    kMsgStopDevice = 3001,
    kMsgSetVolume = 3002,
    kMsgSwitchDevice = 3003,
    kMsgStopRecording = 3005,
  };

  static std::shared_ptr<MorvaAudioManager> Instance();
  static int ReleaseInstance();
  ~MorvaAudioManager() override;

  void RegAudioTrack(MorvaAudioTracker* tracker, bool isRtmp);
  void UnregAudioTrack(MorvaAudioTracker* tracker);
  int SetSpeakerVolume(int volume);
  // -1 no id, 1 the same id again, 0 stored and switched to.
  int SetPlayoutDevice(const char* deviceId);
  void StopAudioDevice();

  int32_t NeedMorePlayData(size_t nSamples, size_t nBytesPerSample, size_t nChannels, uint32_t samplesPerSec,
                           void* audioSamples, size_t& nSamplesOut, int64_t* elapsedTimeMs,
                           int64_t* ntpTimeMs) override;
  void OnMessage(morva_rtc::Message* msg) override;

  // For tests: the ids of the messages handled so far, in order.
  std::vector<uint32_t> HandledMessages();
  bool DeviceRunning();

 private:
  MorvaAudioManager();
  void Handle(morva_rtc::Message* msg);
  void StartAudioDevice();
  void StopDevice();
  void SwitchPlayoutDevice();
  uint16_t DeviceIndex(const std::string& id);

  AudioDeviceModule* device_ = nullptr;  // the manager's thread only; holds two references
  bool started_ = false;
  std::mutex stateLock_;  // guards volume_, deviceId_, handled_
  int32_t volume_ = -1;
  std::string deviceId_;
  std::unique_ptr<AudioMixerImpl> mixer_;  // made with the first track, kept after
  int32_t sourceCounter_ = 0;
  std::mutex sourcesLock_;
  std::map<MorvaAudioTracker*, std::unique_ptr<MorvaAudioSource>> tracks_;
  const int mixRate_ = kMixSampleRate;
  const int mixChannels_ = kMixChannels;
  ACMResampler resampler_;  // the playout thread only
  std::vector<uint32_t> handled_;
  bool running_ = false;  // guarded by stateLock_
};

}  // namespace morva_media_kit
