// The microphone recorder behind MorvaAudioDeviceInterface. Each recorder
// owns a device module (made by message 1001 on its own thread) and its
// message thread, on which all device control runs; captured data arrives
// on the module's thread and reaches the sink under the record lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "MorvaAudioDeviceInterface.h"
#include "webrtc/morva_audio_device.h"
#include "webrtc/morva_resampler.h"
#include "webrtc/morva_thread.h"

namespace morva_media_kit {

constexpr size_t kRecordWorkSamples = 3840;

class MorvaAudioDeviceImpl : public AudioTransport,
                             public MorvaAudioDeviceInterface,
                             public morva_rtc::Thread,
                             public morva_rtc::MessageHandler {
 public:
  enum : uint32_t {
    kMsgInit = 1001,
    kMsgSetVolume = 1002,
    kMsgSetDevice = 1003,
    kMsgStart = 1004,
    kMsgStop = 1005,
    kMsgRelease = 1006,
  };

  explicit MorvaAudioDeviceImpl(MorvaAudioDevice kind);
  ~MorvaAudioDeviceImpl() override;

  int StartAudioRecord(MorvaAudioRecordCallback* sink, int sampleRate, int channels) override;
  int StopAudioRecord() override;
  int SetMicrophoneVolume(unsigned int volume) override;
  int SetRecordingDevice(const char* deviceId) override;

  int32_t RecordedDataIsAvailable(const void* audioSamples, size_t nSamples, size_t nBytesPerSample, size_t nChannels,
                                  uint32_t samplesPerSec, uint32_t totalDelayMS, int32_t clockDrift,
                                  uint32_t currentMicLevel, bool keyPressed, uint32_t& newMicLevel) override;
  void OnMessage(morva_rtc::Message* msg) override;
  // For tests: runs on the recorder's thread before message 1001's work.
  static void SetBeforeInitHook(std::function<void()> hook);

 private:
  void Init(int kind);
  void SwitchDevice(const std::string& id);
  void StartRecording();

  std::atomic<AudioDeviceModule*> device_{nullptr};  // written on the recorder's thread
  std::mutex recordLock_;                            // guards sink_, sampleRate_, channels_, resampler_
  MorvaAudioRecordCallback* sink_ = nullptr;
  int32_t sampleRate_ = 44100;
  int32_t channels_ = 2;
  ACMResampler resampler_;
  int16_t work_[kRecordWorkSamples];
  int16_t resampled_[kRecordWorkSamples];
  std::atomic<int32_t> volume_{-1};
  uint16_t deviceIndex_ = 0;  // the recorder's thread only
};

}  // namespace morva_media_kit
