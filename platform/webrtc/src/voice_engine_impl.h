// The voice engine's shared state and its sub-interfaces.
#pragma once

#include <memory>
#include <mutex>

#include "engine_refs.h"
#include "webrtc/audio_device.h"
#include "webrtc/common_types.h"
#include "webrtc/voice_engine.h"

namespace vantor_rtc {

class VoiceEngineImpl;

class VoEBaseImpl : public SubInterface<VoEBase> {
 public:
  explicit VoEBaseImpl(VoiceEngineImpl* engine);
  int Init(AudioDeviceModule* externalAdm, void* audioProcessing) override;
  int Terminate() override;
  int LastError() override;

 private:
  VoiceEngineImpl* e_;
};

class VoEVolumeControlImpl : public SubInterface<VoEVolumeControl> {
 public:
  explicit VoEVolumeControlImpl(VoiceEngineImpl* engine);
  int SetMicVolume(unsigned int volume) override;
  int GetMicVolume(unsigned int& volume) override;
  int SetSpeakerVolume(unsigned int volume) override;
  int GetSpeakerVolume(unsigned int& volume) override;

 private:
  VoiceEngineImpl* e_;
};

class VoiceEngineImpl : public VoiceEngine, public EngineRefs {
 public:
  VoiceEngineImpl();
  ~VoiceEngineImpl() override;

  // Records the error as the engine's last error and traces it.
  void SetLastError(int code, TraceLevel level, const char* text);
  int LastError();
  // The device module once Init ran, else null; caller holds `lock`.
  AudioDeviceModule* Adm() { return adm_; }
  bool Initialized() const { return initialized_; }

  std::recursive_mutex lock;
  const int32_t id;

  VoEBaseImpl base;
  VoEVolumeControlImpl volume;

 private:
  friend class VoEBaseImpl;
  int lastError_ = 0;
  bool initialized_ = false;
  std::unique_ptr<AudioDeviceModule> ownedAdm_;
  AudioDeviceModule* adm_ = nullptr;
};

}  // namespace vantor_rtc
