// The audio device module: the engine's microphone and speaker, here over
// the virtual devices of platform/devices, with a 10 ms clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "webrtc/channel_callbacks.h"

namespace vantor_rtc {

// Where the module delivers what the microphone heard and asks for what the
// speaker plays; called on the module's own thread every 10 ms.
class AudioTransport {
 public:
  virtual int32_t RecordedDataIsAvailable(const int16_t* samples, uint32_t count, uint8_t channels,
                                          uint32_t samplesPerSec) = 0;
  // Fills `samples` with up to `count` samples and reports how many it wrote.
  virtual int32_t NeedMorePlayData(uint32_t count, uint8_t channels, uint32_t samplesPerSec, int16_t* samples,
                                   uint32_t& countOut) = 0;

 protected:
  virtual ~AudioTransport() = default;
};

// The process-wide audio-input flag: while it is set, the recorder keeps
// the microphone it opened across stops and re-initialisations and reuses
// it (the stream goes on where it was) instead of opening it again. Read
// when recording initialises; any thread.
void SetGlobalAudioInDevice(bool on);
bool GlobalAudioInDevice();

class AudioDeviceModule {
 public:
  enum WindowsDeviceType { kDefaultCommunicationDevice = -1, kDefaultDevice = -2 };

  static constexpr int kAdmMaxDeviceNameSize = 128;
  static constexpr int kAdmMaxGuidSize = 128;
  static constexpr uint32_t kSampleRate = 48000;
  static constexpr uint32_t kSamplesPer10Ms = kSampleRate / 100;
  static constexpr uint32_t kMaxVolume = 255;

  // A module over the virtual devices; its device lists are read at Init.
  // Its 10 ms clock runs devices::AudioModulePace() times faster, read when
  // playout or recording starts.
  static AudioDeviceModule* Create(int32_t id);
  virtual ~AudioDeviceModule() = default;

  // For owners that share a module: a new module holds no reference and
  // the Release of the last one deletes it. Owners that delete the module
  // themselves never call these. Both return the count after the call.
  int32_t AddRef() const { return ++refs_; }
  int32_t Release() const {
    const int32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  virtual int32_t Init() = 0;
  virtual int32_t Terminate() = 0;
  virtual bool Initialized() const = 0;
  virtual int32_t RegisterAudioCallback(AudioTransport* transport) = 0;

  virtual int16_t PlayoutDevices() = 0;
  virtual int16_t RecordingDevices() = 0;
  virtual int32_t PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize], char guid[kAdmMaxGuidSize]) = 0;
  virtual int32_t RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                      char guid[kAdmMaxGuidSize]) = 0;
  virtual int32_t SetPlayoutDevice(uint16_t index) = 0;
  virtual int32_t SetRecordingDevice(uint16_t index) = 0;
  // Both defaults are the first device of the list here.
  virtual int32_t SetPlayoutDevice(WindowsDeviceType device) = 0;
  virtual int32_t SetRecordingDevice(WindowsDeviceType device) = 0;

  virtual int32_t InitPlayout() = 0;
  virtual int32_t StartPlayout() = 0;
  virtual int32_t StopPlayout() = 0;
  virtual bool Playing() const = 0;
  virtual int32_t InitRecording() = 0;
  virtual int32_t StartRecording() = 0;
  // -1 when the microphone refuses to stop (it then goes on recording).
  virtual int32_t StopRecording() = 0;
  virtual bool Recording() const = 0;
  virtual bool PlayoutIsInitialized() const = 0;
  virtual bool RecordingIsInitialized() const = 0;

  // The selected speaker, made ready for its volume; -1 when it cannot be.
  virtual int32_t InitSpeaker() { return 0; }
  virtual bool SpeakerIsInitialized() const { return true; }
  // Stereo playout asks the transport for two interleaved channels (mono
  // by default); refused (-1) while playing.
  virtual int32_t SetStereoPlayout(bool enable) { return enable ? -1 : 0; }
  virtual int32_t StereoPlayout(bool* enabled) const {
    if (enabled == nullptr) return -1;
    *enabled = false;
    return 0;
  }

  virtual int32_t SetMicrophoneVolume(uint32_t volume) = 0;
  virtual int32_t MicrophoneVolume(uint32_t* volume) const = 0;
  virtual int32_t SetSpeakerVolume(uint32_t volume) = 0;
  virtual int32_t SpeakerVolume(uint32_t* volume) const = 0;
  virtual int32_t SetMicrophoneMute(bool enable) = 0;
  virtual int32_t MicrophoneMute(bool* enabled) const = 0;

  // Called with 0 (playout) or 1 (recording) when a device that failed to
  // open appears; on the module's own thread. Modules without such a watch
  // ignore it.
  virtual int32_t RegisterSoundCardOnCb(SoundCardCallback callback) {
    (void)callback;
    return 0;
  }

 private:
  mutable std::atomic<int32_t> refs_{0};
};

}  // namespace vantor_rtc
