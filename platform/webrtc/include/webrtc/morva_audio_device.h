// The player kit's audio device module over the virtual devices of
// platform/devices. Each device runs at its own rate and channel count;
// one thread ticks every 10 ms (shortened by devices::AudioModulePace),
// reads 10 ms from the selected microphone while recording and asks the
// transport for 10 ms for the selected speaker while playing.
//
// The module is reference counted (AddRef/Release; Create returns one
// reference). Control calls may come from any thread; the transport is
// called on the module's thread, and once RegisterAudioCallback returns the
// old transport is not called again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva_media_kit {

// Every slot has an empty default: a transport overrides what it uses.
class AudioTransport {
 public:
  virtual int32_t RecordedDataIsAvailable(const void* audioSamples, size_t nSamples, size_t nBytesPerSample,
                                          size_t nChannels, uint32_t samplesPerSec, uint32_t totalDelayMS,
                                          int32_t clockDrift, uint32_t currentMicLevel, bool keyPressed,
                                          uint32_t& newMicLevel);
  // Fills `audioSamples` with `nSamples` frames of `nChannels` channels and
  // reports the frames written in `nSamplesOut`.
  virtual int32_t NeedMorePlayData(size_t nSamples, size_t nBytesPerSample, size_t nChannels, uint32_t samplesPerSec,
                                   void* audioSamples, size_t& nSamplesOut, int64_t* elapsedTimeMs,
                                   int64_t* ntpTimeMs);

 protected:
  virtual ~AudioTransport() = default;
};

// Calls a test can make fail once (see InjectFailure).
enum class AdmCall {
  kInit,
  kSetRecordingDevice,
  kInitMicrophone,
  kSetStereoRecording,
  kInitRecording,
  kStartRecording,
  kStartPlayout,
};

class AudioDeviceModule {
 public:
  enum AudioLayer { kPlatformDefaultAudio = 0, kWindowsCoreAudio = 2, kDummyAudio = 5 };
  static constexpr int kAdmMaxDeviceNameSize = 128;
  static constexpr int kAdmMaxGuidSize = 128;
  static constexpr uint32_t kMaxVolume = 255;
  static constexpr int kPeriodMs = 10;

  // One reference, owned by the caller.
  static AudioDeviceModule* Create(int32_t id, AudioLayer layer = kPlatformDefaultAudio);
  // The next call of `call`, on any module, returns `result` instead of
  // doing its work.
  static void InjectFailure(AdmCall call, int32_t result);
  // StartPlayout calls that started a device, process-wide; for tests.
  static int PlayoutStarts();

  virtual int32_t AddRef() const = 0;
  virtual int32_t Release() const = 0;

  virtual int32_t Init() = 0;
  virtual int32_t RegisterAudioCallback(AudioTransport* transport) = 0;
  virtual int16_t PlayoutDevices() = 0;
  virtual int16_t RecordingDevices() = 0;
  virtual int32_t PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize], char guid[kAdmMaxGuidSize]) = 0;
  virtual int32_t RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                      char guid[kAdmMaxGuidSize]) = 0;
  virtual int32_t SetPlayoutDevice(uint16_t index) = 0;
  virtual int32_t SetRecordingDevice(uint16_t index) = 0;
  virtual int32_t InitPlayout() = 0;
  virtual int32_t StartPlayout() = 0;
  virtual int32_t StopPlayout() = 0;
  virtual bool Playing() const = 0;
  virtual int32_t InitMicrophone() = 0;
  virtual int32_t StereoRecordingIsAvailable(bool* available) = 0;
  // Off: a stereo microphone is delivered as mono.
  virtual int32_t SetStereoRecording(bool enable) = 0;
  virtual int32_t InitRecording() = 0;
  virtual int32_t StartRecording() = 0;
  virtual int32_t StopRecording() = 0;
  virtual bool Recording() const = 0;
  virtual int32_t SetSpeakerVolume(uint32_t volume) = 0;
  virtual int32_t SetMicrophoneVolume(uint32_t volume) = 0;

 protected:
  virtual ~AudioDeviceModule() = default;
};

}  // namespace morva_media_kit
