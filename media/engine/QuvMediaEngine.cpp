// The engines' lifecycle, the version text and the release of every
// transport.
#include "QuvMediaEngine.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "HowlingControlImpl.h"
#include "QuvMediaExport.h"
#include "QuvMediaTrace.h"
#include "VoeEncrySrtp.h"
#include "VoeObserver.h"
#include "webrtc/video_engine.h"
#include "webrtc/voice_engine.h"

using vantor_rtc::VideoEngine;
using vantor_rtc::ViEBase;
using vantor_rtc::VoEBase;
using vantor_rtc::VoEVolumeControl;
using vantor_rtc::VoiceEngine;

namespace quvmedia {

EngineState& State() {
  static EngineState* state = new EngineState();  // engine threads may outlive static destruction
  return *state;
}

namespace {

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#elif defined(__i386__)
constexpr const char* kArch = "x86";
#elif defined(__arm__)
constexpr const char* kArch = "arm";
#else
constexpr const char* kArch = "unknow";
#endif

void FreeLists(EngineState& s) {
  std::free(s.screenList);
  s.screenList = nullptr;
  std::free(s.windowList);
  s.windowList = nullptr;
}

void DeleteStats(EngineState& s) { delete s.stats.exchange(nullptr); }

}  // namespace

}  // namespace quvmedia

using namespace quvmedia;

extern "C" {

const char* QuvMedia_get_Version() {
  static char version[1024] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    std::snprintf(version, sizeof(version), "%s#%s#%s#%s#%s#%s %s", "vantor_rtc_version: v0.1.0.95", "Linux", kArch,
                  "voice=true", "video=true", __DATE__, __TIME__);
  });
  return version;
}

int QuvMedia_init_audio() {
  PrintBannerIfPending();
  QM_BEGIN();
  EngineState& s = State();
  if (s.voe.load() != nullptr) {
    WarningLine("%s:%d Voice engine already create", QM_AT);
    return kQuvMediaAlreadyCreated;
  }
  InstallVoeEncrySrtp();
  vantor_rtc::SetHowlingControlFactory(&vantor_rtc::HowlingControlImpl::Make);
  VoiceEngine* voe = VoiceEngine::Create(vantor_rtc::Config());
  if (voe == nullptr) {
    ErrorLine("%s:%d Create Voice engine fail", QM_AT);
    return kQuvMediaNoPart;
  }
  VoEBase* base = VoEBase::GetInterface(voe);
  ApiLine("%s:%d Init Voice Engine...", QM_AT);
  if (base == nullptr || base->Init(nullptr, nullptr) != 0) {
    const int error = base != nullptr ? base->LastError() : kQuvMediaNoPart;
    if (base != nullptr) base->Release();
    VoiceEngine::Delete(voe);
    ErrorLine("%s:%d Init Voice Engine Error, error code is %d", QM_AT, error);
    return error;
  }
  if (VoEVolumeControl* volume = VoEVolumeControl::GetInterface(voe)) {
    volume->SetMicVolume(255);
    volume->Release();
  }
  base->Release();
  s.voe = voe;
  if (VideoEngine* vie = s.vie.load()) {
    Part<ViEBase> base(vie);
    if (base) base->SetVoiceEngine(voe);
  }
  StatsCollector* stats = s.stats.load();
  if (stats == nullptr) {
    stats = new StatsCollector();
    s.stats = stats;
  }
  stats->SetVoiceEngine(voe);
  if (VideoEngine* vie = s.vie.load()) stats->SetVideoEngine(vie);
  return kQuvMediaOk;
}

int QuvMedia_init_video() {
  PrintBannerIfPending();
  QM_BEGIN();
  InstallVoeEncrySrtp();
  EngineState& s = State();
  // The arrays handed out before stay the caller's until the next list call
  // of their kind frees them; a second init must not leak them.
  FreeLists(s);
  if (s.vie.load() != nullptr) {
    WarningLine("%s:%d Video engine already create", QM_AT);
    return kQuvMediaAlreadyCreated;
  }
  VideoEngine* vie = VideoEngine::Create(vantor_rtc::Config());
  if (vie == nullptr) {
    ErrorLine("%s:%d Create Video engine fail", QM_AT);
    return End(QM_AT, kQuvMediaNoPart);
  }
  {
    ViEBase* base = ViEBase::GetInterface(vie);
    if (base == nullptr) {
      VideoEngine::Delete(vie);
      ErrorLine("%s:%d failed to get ViEBase", QM_AT);
      return End(QM_AT, kQuvMediaNoPart);
    }
    ApiLine("%s:%d Init Video Engine...", QM_AT);
    if (base->Init() != 0) {
      const int error = base->LastError();
      ErrorLine("%s:%d Init Video Engine error, error code is %d", QM_AT, error);
      base->Release();
      VideoEngine::Delete(vie);
      return End(QM_AT, error);
    }
    ApiLine("%s:%d Init Video Engine...OK", QM_AT);
    if (VoiceEngine* voe = s.voe.load()) base->SetVoiceEngine(voe);
    base->Release();
  }
  s.vie = vie;
  StatsCollector* stats = s.stats.load();
  if (stats == nullptr) {
    stats = new StatsCollector();
    s.stats = stats;
  }
  stats->SetVideoEngine(vie);
  return End(QM_AT, kQuvMediaOk);
}

int QuvMedia_uninit_audio() {
  QM_BEGIN();
  EngineState& s = State();
  VoiceEngine* voe = s.voe.load();
  if (voe == nullptr) {
    ErrorLine("%s:%d audio engine is null", QM_AT);
    return kQuvMediaNoPart;
  }
  {
    Part<VoEBase> base(voe);
    if (base) base->Terminate();
  }
  // The collector's sources read the engine: they go first.
  DeleteStats(s);
  s.voe = nullptr;
  VoiceEngine::Delete(voe);
  VoeObserver::Delete();
  CloseTraceFile();
  return End(QM_AT, kQuvMediaOk);
}

int QuvMedia_uninit_video() {
  QM_BEGIN();
  EngineState& s = State();
  FreeLists(s);
  VideoEngine* vie = s.vie.load();
  if (vie == nullptr) {
    ErrorLine("%s:%d Video Engine is null", QM_AT);
    return kQuvMediaNoPart;
  }
  DeleteStats(s);
  s.vie = nullptr;
  VideoEngine::Delete(vie);
  std::free(s.snapshot);
  s.snapshot = nullptr;
  s.snapshotSize = 0;
  CloseTraceFile();
  return End(QM_AT, kQuvMediaOk);
}

int QuvMedia_releaseAll() {
  QM_BEGIN();
  Part<ViEBase> base(State().vie.load());
  if (!base) {
    ErrorLine("%s:%d failed to get ViEBase", QM_AT);
    return End(QM_AT, kQuvMediaNoPart);
  }
  const int ret = base->ReleaseAll();
  ApiLine("%s:%d ends ...", QM_AT);
  return ret;
}

int QuvMedia_set_android_objects(void* javaVM, void* env, void* context) {
  QM_BEGIN("javaVM:%p, env:%p, context:%p", javaVM, env, context);
  VideoEngine::SetAndroidObjects(javaVM, env, context);
  ApiLine("%s:%d end...", QM_AT);
  return 0;
}

}  // extern "C"
