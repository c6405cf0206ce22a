#include "video_engine_impl.h"

#include <atomic>

#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"
#include "webrtc/udp_transport.h"

namespace vantor_rtc {
namespace {

std::atomic<int32_t> g_nextEngineId{1};

}  // namespace

VideoEngine* VideoEngine::Create() { return Create(Config()); }

VideoEngine* VideoEngine::Create(const Config&) {
  auto* engine = new VideoEngineImpl();
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, engine->id, "VideoEngine::Create()");
  return engine;
}

bool VideoEngine::Delete(VideoEngine*& videoEngine) {
  if (videoEngine == nullptr) return false;
  auto* engine = static_cast<VideoEngineImpl*>(videoEngine);
  videoEngine = nullptr;
  const int32_t id = engine->id;
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, id, "VideoEngine::Delete()");
  const int left = engine->ReleaseRef();
  if (left != 0) {
    VANTOR_TRACE(kTraceWarning, kTraceVideo, id,
                 "VideoEngine::Delete did not release the very last reference. %d references remain.", left);
    return false;
  }
  return true;
}

int VideoEngine::SetAndroidObjects(void*, void*, void*) {
  VANTOR_TRACE(kTraceError, kTraceVideo, 0, "WEBRTC_ANDROID not defined for VideoEngine::SetAndroidObjects");
  return -1;
}

ViEBase* ViEBase::GetInterface(VideoEngine* videoEngine) {
  if (videoEngine == nullptr) return nullptr;
  auto* engine = static_cast<VideoEngineImpl*>(videoEngine);
  engine->base.Acquire();
  return &engine->base;
}

VideoEngineImpl::VideoEngineImpl() : id(g_nextEngineId.fetch_add(1) << 16), base(this) {}

VideoEngineImpl::~VideoEngineImpl() = default;

void VideoEngineImpl::SetLastError(int code, TraceLevel level, const char* text) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    lastError_ = code;
  }
  VANTOR_TRACE(level, kTraceVideo, id, "error code = %d, %s", code, text);
}

int VideoEngineImpl::LastError() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return lastError_;
}

ViEBaseImpl::ViEBaseImpl(VideoEngineImpl* engine) : SubInterface<ViEBase>(engine), e_(engine) {}

int ViEBaseImpl::Init() {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "Init()");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  e_->initialized_ = true;
  return 0;
}

int ViEBaseImpl::SetVoiceEngine(VoiceEngine* voiceEngine) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "SetVoiceEngine(voice_engine=%p)",
               static_cast<void*>(voiceEngine));
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->initialized_) {
    e_->SetLastError(kViENotInitialised, kTraceError, "SetVoiceEngine() engine not initialized");
    return -1;
  }
  e_->voiceEngine_ = voiceEngine;
  return 0;
}

int ViEBaseImpl::LastError() { return e_->LastError(); }

int ViEBaseImpl::ReleaseAll() {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "ReleaseAll()");
  return UdpTransport::ReleaseAll();
}

}  // namespace vantor_rtc
