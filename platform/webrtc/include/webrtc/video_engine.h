// The video engine and its sub-interfaces; references as for the voice
// engine (voice_engine.h).
#pragma once

#include <cstdint>

#include "webrtc/common_types.h"

namespace vantor_rtc {

class VoiceEngine;

class VideoEngine {
 public:
  static VideoEngine* Create();
  static VideoEngine* Create(const Config& config);
  static bool Delete(VideoEngine*& videoEngine);
  // The Android host's objects; this platform has no Android set-up.
  static int SetAndroidObjects(void* javaVM, void* env, void* context);

 protected:
  VideoEngine() = default;
  virtual ~VideoEngine() = default;
};

class ViEBase {
 public:
  static ViEBase* GetInterface(VideoEngine* videoEngine);
  virtual int Release() = 0;

  virtual int Init() = 0;
  // Links the voice engine for lip sync; null unlinks it.
  virtual int SetVoiceEngine(VoiceEngine* voiceEngine) = 0;
  virtual int LastError() = 0;
  // Stops and deletes every UDP transport of the process-wide table.
  virtual int ReleaseAll() = 0;

 protected:
  virtual ~ViEBase() = default;
};

}  // namespace vantor_rtc
