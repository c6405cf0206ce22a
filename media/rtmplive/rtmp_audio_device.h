// The kit's audio output over the WebRTC kit's audio device module: pulls
// 10-ms PCM packets from the player, plays them faster when asked (the
// tempo changes, the pitch stays) and converts them to the device's format.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "rtmp_player.h"
#include "webrtc/audio_device.h"
#include "webrtc/morva_resampler.h"
#include "webrtc/resampler.h"

namespace soundtouch {
class SoundTouch;
}

namespace vantor_live_kit {

constexpr int kPendingPcmBytes = 81920;
// The largest 10-ms packet the device takes: 48 kHz stereo.
constexpr int kMaxPulledPacketBytes = 1920;
// What a track may write in one pull: the decoder's packets stay below its
// 8,192-byte accumulator, so a larger-than-playable packet lands here whole.
constexpr int kPullBufferBytes = 8192;
// Pulls one 10-ms output may take: the stretcher's start needs about ten.
constexpr int kMaxPullsPerBlock = 32;
constexpr float kMinPlaySpeed = 1.0f;
constexpr float kMaxPlaySpeed = 1.5f;

// The record sink (the host): 10-ms blocks at the rate and channel count
// asked for in StartRecord.
class AVAudioRecordCallback {
 public:
  virtual ~AVAudioRecordCallback() = default;
  virtual void OnRecordedData(const void* samples, int samplesPerChannel, int bytesPerSample, int channels,
                              int sampleRate, int delayMs) = 0;
};

// The most a converted 10-ms record block holds.
constexpr int kMaxRecordSamples = 3840;

class VantorRtmpAudioDevice : public vantor_rtc::AudioTransport, public PlayerAudioOutput {
 public:
  VantorRtmpAudioDevice();
  ~VantorRtmpAudioDevice() override;

  void StartPlayback(AVAudioTrackCallback* track) override;
  // Only connects the track (StartPlayback also starts the module).
  void ConnectTrack(AVAudioTrackCallback* track);
  void StopPlayback() override;
  int SetPlayoutDevice(int index) override;
  int SetSpeakerVolume(int volume) override;

  // Starts the microphone (recording device 0) for `sink`.
  void StartRecord(AVAudioRecordCallback* sink, int sampleRate, int channels);
  void StopRecord();

  int32_t RecordedDataIsAvailable(const int16_t* samples, uint32_t count, uint8_t channels,
                                  uint32_t samplesPerSec) override;
  int32_t NeedMorePlayData(uint32_t count, uint8_t channels, uint32_t samplesPerSec, int16_t* samples,
                           uint32_t& countOut) override;

  float currentSpeed();
  int pendingBytes();

 private:
  void ResetStretchLocked();

  // Reference-counted: this device holds two references.
  vantor_rtc::AudioDeviceModule* adm_ = nullptr;
  std::mutex playLock_;
  AVAudioTrackCallback* track_ = nullptr;
  vantor_rtc::Resampler playResampler_;
  std::vector<char> pullBuffer_;
  std::vector<char> pending_;
  int pendingBytes_ = 0;
  float currentSpeed_ = 1.0f;
  std::unique_ptr<soundtouch::SoundTouch> timeStretcher_;
  // The stretcher's float samples of one packet, in and out.
  std::vector<float> stretchIn_;
  std::vector<float> stretchOut_;
  uint32_t streamChannels_ = 1;
  uint32_t streamSampleRate_ = 44100;

  std::mutex recordLock_;
  AVAudioRecordCallback* recordSink_ = nullptr;
  int recordSampleRate_ = 44100;
  int recordChannels_ = 2;
  morva_media_kit::ACMResampler recordResampler_;
  std::vector<int16_t> recordMixed_;
  std::vector<int16_t> recordOut_;
};

}  // namespace vantor_live_kit
