#pragma once
// The kit's exported microphone recorder: 10 ms blocks of interleaved
// 16-bit PCM at the caller's rate and channel count.

#include <cstddef>
#include <cstdint>

#include "MorvaMediaKit.h"

namespace morva_media_kit {

// The device kind of CreateInstance: 1 and 3 prepare the microphone when the
// recorder is made, other values leave that to the first start.
enum MorvaAudioDevice : int32_t { kMorvaAudioDeviceDefault = 0, kMorvaAudioDeviceRecord = 1,
                                  kMorvaAudioDevicePlayout = 2, kMorvaAudioDeviceRecordPlayout = 3 };

// The caller's sink, called on the device's capture thread under the
// recorder's lock; `samples` is valid during the call only.
class MORVA_KIT_API MorvaAudioRecordCallback {
 public:
  virtual ~MorvaAudioRecordCallback() = default;
  virtual int32_t OnAudioRecordData(const void* samples, size_t samplesPerChannel, size_t bytesPerSampleFrame,
                                    size_t channels, uint32_t sampleRate, uint32_t delayMs) = 0;
};

// Results only tell whether a request was queued; device work runs on the
// recorder's own thread and reports failures in the kit's log.
class MORVA_KIT_API MorvaAudioDeviceInterface {
 public:
  // Never null; end it with DestroyInstance.
  static MorvaAudioDeviceInterface* CreateInstance(MorvaAudioDevice kind);
  // Null is ignored.
  static void DestroyInstance(MorvaAudioDeviceInterface* instance);

  // The sink must stay valid until StopAudioRecord returned; once it has,
  // the sink is not called again (a running call is waited for).
  virtual int StartAudioRecord(MorvaAudioRecordCallback* sink, int sampleRate, int channels) = 0;
  virtual int StopAudioRecord() = 0;
  // -1 while the recorder's device is not made yet.
  virtual int SetMicrophoneVolume(unsigned int volume) = 0;
  virtual int SetRecordingDevice(const char* deviceId) = 0;

 protected:
  MorvaAudioDeviceInterface() = default;
  MorvaAudioDeviceInterface(const MorvaAudioDeviceInterface&) {}
  MorvaAudioDeviceInterface& operator=(const MorvaAudioDeviceInterface&) { return *this; }
  virtual ~MorvaAudioDeviceInterface() = default;
};

}  // namespace morva_media_kit
