// The voice engine and its sub-interfaces. Several engines may live in one
// process. Each sub-interface is obtained with GetInterface(engine), which
// takes a reference on the engine, and given back with Release, which
// returns the references of that sub-interface still held (-1 when none
// was held). VoiceEngine::Delete gives back the creator's reference; the
// engine ends with the last reference.
#pragma once

#include <cstdint>

#include "webrtc/common_types.h"

namespace vantor_rtc {

class AudioDeviceModule;

class VoiceEngine {
 public:
  static VoiceEngine* Create();
  // The engine keeps its own copy of the configuration.
  static VoiceEngine* Create(const Config& config);
  // Forgets the caller's handle; false when references are still held
  // (the engine then ends with the last Release).
  static bool Delete(VoiceEngine*& voiceEngine);

 protected:
  VoiceEngine() = default;
  virtual ~VoiceEngine() = default;
};

class VoEBase {
 public:
  static VoEBase* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // Without an external module the engine makes one over the virtual
  // devices. Audio processing is level and gain only: `audioProcessing`
  // must be null.
  virtual int Init(AudioDeviceModule* externalAdm = nullptr, void* audioProcessing = nullptr) = 0;
  virtual int Terminate() = 0;
  virtual int LastError() = 0;

 protected:
  virtual ~VoEBase() = default;
};

class VoEVolumeControl {
 public:
  static VoEVolumeControl* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // 0 to 255.
  virtual int SetMicVolume(unsigned int volume) = 0;
  virtual int GetMicVolume(unsigned int& volume) = 0;
  virtual int SetSpeakerVolume(unsigned int volume) = 0;
  virtual int GetSpeakerVolume(unsigned int& volume) = 0;

 protected:
  virtual ~VoEVolumeControl() = default;
};

}  // namespace vantor_rtc
