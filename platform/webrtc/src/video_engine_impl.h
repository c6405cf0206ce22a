// The video engine's shared state and its sub-interfaces.
#pragma once

#include <mutex>

#include "engine_refs.h"
#include "webrtc/common_types.h"
#include "webrtc/video_engine.h"

namespace vantor_rtc {

class VideoEngineImpl;

class ViEBaseImpl : public SubInterface<ViEBase> {
 public:
  explicit ViEBaseImpl(VideoEngineImpl* engine);
  int Init() override;
  int SetVoiceEngine(VoiceEngine* voiceEngine) override;
  int LastError() override;
  int ReleaseAll() override;

 private:
  VideoEngineImpl* e_;
};

class VideoEngineImpl : public VideoEngine, public EngineRefs {
 public:
  VideoEngineImpl();
  ~VideoEngineImpl() override;

  void SetLastError(int code, TraceLevel level, const char* text);
  int LastError();

  std::recursive_mutex lock;
  const int32_t id;
  ViEBaseImpl base;

 private:
  friend class ViEBaseImpl;
  int lastError_ = 0;
  bool initialized_ = false;
  VoiceEngine* voiceEngine_ = nullptr;
};

}  // namespace vantor_rtc
