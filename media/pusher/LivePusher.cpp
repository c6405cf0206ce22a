#include "LivePusher.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "PusherLog.h"
#include "Recording.h"

namespace nimboLivePusher {
namespace {

std::atomic<const RecordOps*> g_testOps{nullptr};

const RecordOps& Ops() {
  static const RecordOps kOwn = {RecordOpen, RecordStart, RecordStopAndRelease};
  const RecordOps* ops = g_testOps.load();
  return ops ? *ops : kOwn;
}

using Stats = LivePusher::LivePusherStats;

Stats* FromHandle(void* handle) { return static_cast<Stats*>(handle); }

void Post(Stats* s, int type) { s->messages.push(std::make_shared<MediaMsg>(type)); }

void ReleaseRecording(Stats* s) {
  Ops().stopAndRelease(s->config, s->recording);
  s->recording = nullptr;
  s->config.ClearFirstErrors();
}

void HandleMessage(Stats* s, int type, unsigned long long tid) {
  LivePusher::RecordConfigOption& c = s->config;
  const int status = s->status.load();
  switch (type) {
    case MEDIA_MESSAGE_INITIAL:
      av_log(nullptr, AV_LOG_WARNING, "mainThread received MEDIA_MESSAGE_INITIAL signal, thread id = 0x%0llx\n", tid);
      if (status == PUSHER_STATUS_IDLE || status == PUSHER_STATUS_STOPPED) {
        s->status = PUSHER_STATUS_INITIALIZED;
        SendEvent(c, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_INITIALIZED, 0, "Initial");
      } else {
        SendEvent(c, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, 0, -1, "State error in initial(%d)\n", status);
      }
      break;
    case MEDIA_MESSAGE_START:
      av_log(nullptr, AV_LOG_WARNING, "mainThread received MEDIA_MESSAGE_START signal, thread id = 0x%0llx\n", tid);
      if (status == PUSHER_STATUS_INITIALIZED) {
        c.ClearFirstErrors();
        RecordContext* context = nullptr;
        int ret = Ops().open(c, &context);
        if (ret >= 0) {
          s->recording = context;
          ret = Ops().start(c, context);
          if (ret < 0) ReleaseRecording(s);
        }
        if (ret >= 0) {
          s->status = PUSHER_STATUS_STARTED;
          SendEvent(c, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STARTED, 0, "Started");
        } else {
          SendEvent(c, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_ERROR, -1003, -1, "Started error(%d)\n",
                    s->status.load());
        }
      } else {
        SendEvent(c, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, 0, -1, "State error in start(%d)\n", status);
      }
      break;
    case MEDIA_MESSAGE_STOP:
      av_log(nullptr, AV_LOG_WARNING, "mainThread received MEDIA_MESSAGE_STOP signal,thread id = 0x%0llx\n", tid);
      if (status == PUSHER_STATUS_STARTED) {
        std::this_thread::sleep_for(Timings().stopWait);
        ReleaseRecording(s);
        s->status = PUSHER_STATUS_STOPPED;
        SendEvent(c, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STOPPED, 0, "Stopped1");
      } else if ((status == PUSHER_STATUS_IDLE || status == PUSHER_STATUS_INITIALIZED) && c.FirstError() != 0) {
        s->status = PUSHER_STATUS_STOPPED;
        SendEvent(c, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STOPPED, 0, "Stopped2");
      } else {
        SendEvent(c, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, 0, -1, "State error in stop(%d)\n", status);
      }
      break;
    default:
      break;
  }
}

void mainThread(Stats* s) {
  const unsigned long long tid = CurrentThreadHash();
  av_log(nullptr, AV_LOG_WARNING, "Enter mainThread id = %lld!\n", static_cast<long long>(tid));
  MediaMessageQueue<std::shared_ptr<MediaMsg>> queue = s->messages;
  s->status = PUSHER_STATUS_IDLE;
  while (!s->abort.load()) {
    std::shared_ptr<MediaMsg> msg = queue.pop();
    if (!msg) continue;
    HandleMessage(s, msg->type(), tid);
  }
  av_log(nullptr, AV_LOG_WARNING, "mainThread looper abort, thread id = 0x%0llx\n", tid);
  if (s->status.load() == PUSHER_STATUS_STARTED) {
    ReleaseRecording(s);
    s->status = PUSHER_STATUS_STOPPED;
    SendEvent(s->config, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STOPPED, 0, "Stopped");
  }
  s->status = PUSHER_STATUS_IDLE;
  av_log(nullptr, AV_LOG_WARNING, "Quit mainThread id = thread id = 0x%0llx\n", tid);
}

std::u16string CopyText(const char16_t* text) { return std::u16string(text); }

bool IsEmpty(const std::u16string& s) { return s.empty(); }

}  // namespace

PusherTimings& Timings() {
  static PusherTimings timings;
  return timings;
}

void SetRecordOpsForTest(const RecordOps* ops) { g_testOps = ops; }

std::string UrlWithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

int32_t LivePusher::RecordConfigOption::FirstError() {
  std::lock_guard<std::mutex> lock(callbackLock);
  return firstErrorCode;
}

void LivePusher::RecordConfigOption::ClearFirstErrors() {
  std::lock_guard<std::mutex> lock(callbackLock);
  firstErrorCode = 0;
  firstNetworkErrorCode = 0;
}

void LivePusher::RecordConfigOption::ResetDefaults() {
  logDir.clear();
  logLevel = kDefaultLogThreshold;
  micFormat = "mmdevice";
  micName.clear();
  speakerFormat = "mmdevice";
  speakerName.clear();
  videoFormat = "gdigrab";
  captureTarget.clear();
  outputFormat = "flv";
  pushUrl.clear();
  mode = enableScale = desktopCapture = enableAgc = 0;
  backupFileName.clear();
  width = 1280;
  height = 720;
  fps = 15;
  vbps = 204800;
  min_vbps = 51200;
  max_vbps = 409600;
  {
    std::lock_guard<std::mutex> lock(callbackLock);
    userData = nullptr;
    callback = nullptr;
    firstErrorCode = 0;
    firstNetworkErrorCode = 0;
    description[0] = '\0';
  }
  micMute.exchange(0);
}

LivePusher::LivePusherStats::LivePusherStats() {
  version = std::to_string(1) + "." + std::to_string(0) + "." + std::to_string(29) + "." + std::to_string(2);
}

LivePusher::LivePusherStats::~LivePusherStats() = default;

void SendEvent(LivePusher::RecordConfigOption& c, int module, int type, int code, int extra, const char* fmt, ...) {
  if (!fmt) return;
  std::lock_guard<std::mutex> lock(c.callbackLock);
  if (!c.callback) return;
  if (type == LIVE_PUSHER_EVENT_ERROR) {
    if (c.firstErrorCode != 0) return;
    if (module == LIVE_PUSHER_MODULE_NETWORK) {
      if (c.firstNetworkErrorCode == 0) c.firstNetworkErrorCode = code;
    } else {
      c.firstErrorCode = code;
    }
  }
  va_list vl;
  va_start(vl, fmt);
  int n = vsnprintf(c.description, sizeof(c.description), fmt, vl);
  va_end(vl);
  if (n <= 0) return;
  av_log(nullptr, AV_LOG_WARNING, "send msg:mudule = %d, type = %d, code = %d, extra = %d, desc = %s\n", module, type,
         code, extra, c.description);
  c.callback(c.userData, static_cast<ELivePusherModuleType>(module), static_cast<ELivePusherEventType>(type), code,
             extra, c.description);
}

}  // namespace nimboLivePusher

using namespace nimboLivePusher;

NIMBO_PUSHER_API void* NimboPusher_Create() {
  RemoveLogHook();
  Stats* s = new Stats();
  s->config.ResetDefaults();
  s->status = PUSHER_STATUS_IDLE;
  s->controlThread = std::make_shared<std::thread>(mainThread, s);
  InstallLogHook();
  return s;
}

NIMBO_PUSHER_API int NimboPusher_Destroy(void* handle) {
  Stats* s = FromHandle(handle);
  if (!s) return -910;
  s->abort = 1;
  s->messages.abort();
  if (s->controlThread && s->controlThread->joinable()) s->controlThread->join();
  s->config.ResetDefaults();
  RemoveLogHook();
  delete s;
  return 0;
}

NIMBO_PUSHER_API const char* NimboPusher_Version(void* handle) {
  Stats* s = FromHandle(handle);
  return s ? s->version.c_str() : nullptr;
}

NIMBO_PUSHER_API void NimboPusher_SetLogLevel(void* handle, int level) {
  Stats* s = FromHandle(handle);
  if (!s) return;
  s->config.logLevel = level;
  SetLogThreshold(level);
}

NIMBO_PUSHER_API void NimboPusher_SetLogFileDir(void* handle, const char* dir) {
  Stats* s = FromHandle(handle);
  if (!s || !dir) return;
  s->config.logDir = dir;
  SetLogDirectory(dir);
}

NIMBO_PUSHER_API int NimboPusher_InitParam(void* handle, const NimboPusherParam* param) {
  Stats* s = FromHandle(handle);
  if (!s) {
    av_log(nullptr, AV_LOG_ERROR, "NimboPusher_InitParam NULL == recordObj\n");
    return -910;
  }
  if (!param) {
    av_log(nullptr, AV_LOG_ERROR, "NimboPusher_InitParam NULL == param\n");
    return -910;
  }
  const int status = s->status.load();
  if (status != PUSHER_STATUS_IDLE && status != PUSHER_STATUS_STOPPED) {
    av_log(nullptr, AV_LOG_ERROR, "NimboPusher_InitParam NULL == recordObj %d\n", status);
    return -1900;
  }
  NimboPusherParam& p = s->scratch;
  LivePusher::RecordConfigOption& c = s->config;
  p.mode = param->mode;
  if (!param->microphoneName) return -910;
  s->scratchMic = CopyText(param->microphoneName);
  p.microphoneName = s->scratchMic.c_str();
  if (!param->speakerName) return -910;
  s->scratchSpeaker = CopyText(param->speakerName);
  p.speakerName = s->scratchSpeaker.c_str();
  if (!param->captureTarget) return -910;
  s->scratchTarget = (param->desktopCapture ? u"desktop=" : u"winid=") + CopyText(param->captureTarget);
  p.captureTarget = s->scratchTarget.c_str();

  p.enableScale = param->enableScale;
  p.desktopCapture = param->desktopCapture;
  p.enableAgc = param->enableAgc;
  p.useMp4 = param->useMp4;
  c.enableScale = p.enableScale;
  c.desktopCapture = p.desktopCapture;
  c.enableAgc = p.enableAgc;

  if (!param->pushUrl) return -910;
  s->scratchPushUrl = param->pushUrl;
  p.pushUrl = s->scratchPushUrl.c_str();
  if (param->backupFileName) {
    s->scratchBackup = param->backupFileName;
    p.backupFileName = s->scratchBackup.c_str();
  }

  int fps = param->fps;
  if (fps < 6 || fps > 29) fps = 10;
  int width = param->width;
  width = (width < 176 || width > 3840) ? 1280 : (width + 15) / 16 * 16;
  int height = param->height;
  height = (height < 144 || height > 1920) ? 720 : (height + 15) / 16 * 16;
  int vbps = param->vbps;
  if (vbps <= 204800) vbps = 204800;
  int minVbps = param->min_vbps;
  if (static_cast<double>(minVbps) / vbps < 0.25) minVbps = vbps / 4;
  if (minVbps > vbps) minVbps = vbps;
  int maxVbps = param->max_vbps;
  if (static_cast<double>(maxVbps) / vbps > 4) maxVbps = vbps * 4;
  if (maxVbps < vbps) maxVbps = vbps;
  p.fps = c.fps = fps;
  p.width = c.width = width;
  p.height = c.height = height;
  p.vbps = c.vbps = vbps;
  p.min_vbps = c.min_vbps = minVbps;
  p.max_vbps = c.max_vbps = maxVbps;

  c.mode = p.mode;
  c.micName = s->scratchMic;
  c.speakerName = s->scratchSpeaker;
  c.captureTarget = s->scratchTarget;
  if ((c.mode == 0 || c.mode == 1) && IsEmpty(c.micName) && IsEmpty(c.speakerName)) return -1000;
  if ((c.mode == 0 || c.mode == 2) && IsEmpty(c.captureTarget)) return -1000;

  c.outputFormat = p.useMp4 ? "mp4" : "flv";
  c.pushUrl = s->scratchPushUrl;
  if (c.pushUrl.empty()) return -1001;

  av_log(nullptr, AV_LOG_WARNING, "NimboPusher SDK log-------------------------------\n");
  av_log(nullptr, AV_LOG_WARNING, "NimboPusher SDK version:%s\n", s->version.c_str());
  av_log(nullptr, AV_LOG_WARNING, "NimboPusher InitParam fmt:%s\n", c.outputFormat.c_str());
  av_log(nullptr, AV_LOG_WARNING, "NimboPusher InitParam pushUrl:%s\n", UrlWithoutQuery(c.pushUrl).c_str());
  av_log(nullptr, AV_LOG_WARNING, "NimboPusher InitParam width:%d\n", c.width);
  av_log(nullptr, AV_LOG_WARNING, "NimboPusher InitParam height:%d\n", c.height);
  av_log(nullptr, AV_LOG_WARNING, "NimboPusher InitParam fps:%d\n", c.fps);
  av_log(nullptr, AV_LOG_WARNING, "NimboPusher InitParam vbps:%d\n", c.vbps);
  av_log(nullptr, AV_LOG_WARNING, "NimboPusher InitParam min_vbps:%d\n", c.min_vbps);
  av_log(nullptr, AV_LOG_WARNING, "NimboPusher InitParam max_vbps:%d\n", c.max_vbps);

  if (param->backupFileName) {
    c.backupFileName = s->scratchBackup;
    if (c.backupFileName.empty()) return -1001;
    av_log(nullptr, AV_LOG_WARNING, "NimboPusher InitParam backupFileName:%s\n", c.backupFileName.c_str());
  }
  Post(s, MEDIA_MESSAGE_INITIAL);
  return 0;
}

NIMBO_PUSHER_API int NimboPusher_UnInitParam(void* handle) {
  Stats* s = FromHandle(handle);
  if (!s) return -910;
  const int status = s->status.load();
  if (status == PUSHER_STATUS_INITIALIZED || status == PUSHER_STATUS_STOPPED) {
    NimboPusherParam& p = s->scratch;
    p.mode = 0;
    p.microphoneName = p.speakerName = p.captureTarget = nullptr;
    p.enableScale = p.desktopCapture = p.enableAgc = p.useMp4 = 0;
    p.pushUrl = p.backupFileName = nullptr;
    p.width = p.height = 0;
    p.fps = 15;
    s->config.ClearFirstErrors();
    s->config.micMute.exchange(0);
  } else {
    av_log(nullptr, AV_LOG_INFO, "NimboPusher uninitParma status:%d\n", status);
  }
  return 0;
}

NIMBO_PUSHER_API int NimboPusher_SetRecordCallback(void* handle, void* userData, NimboPusherRecordCallback callback) {
  Stats* s = FromHandle(handle);
  if (!s) return -910;
  std::lock_guard<std::mutex> lock(s->config.callbackLock);
  s->config.userData = userData;
  s->config.callback = callback;
  return 0;
}

NIMBO_PUSHER_API int NimboPusher_StartRecord(void* handle) {
  Stats* s = FromHandle(handle);
  if (!s) {
    av_log(nullptr, AV_LOG_ERROR, "NimboPusher_StartRecord NULL == recordObj\n");
    return -910;
  }
  Post(s, MEDIA_MESSAGE_START);
  return 0;
}

NIMBO_PUSHER_API int NimboPusher_StopRecord(void* handle) {
  Stats* s = FromHandle(handle);
  if (!s) {
    av_log(nullptr, AV_LOG_ERROR, "NimboPusher_StopRecord NULL == recordObj\n");
    return -910;
  }
  Post(s, MEDIA_MESSAGE_STOP);
  return 0;
}

NIMBO_PUSHER_API int NimboPusher_muteMicrophone(void* handle, int microphone) {
  Stats* s = FromHandle(handle);
  if (!s) {
    av_log(nullptr, AV_LOG_ERROR, "NimboPusher_muteMicrophone NULL == recordObj\n");
    return -910;
  }
  s->config.micMute.exchange(microphone == 1 ? 1 : 0);
  av_log(nullptr, AV_LOG_INFO, "NimboPusher muteMicrophone:%d\n", microphone);
  return 0;
}

NIMBO_PUSHER_API int NimboPusher_GetMicrophoneMuteStatus(void* handle) {
  Stats* s = FromHandle(handle);
  if (!s) {
    av_log(nullptr, AV_LOG_ERROR, "NimboPusher_GetMicrophoneMuteStatus NULL == recordObj\n");
    return -910;
  }
  int muted = s->config.micMute.load();
  av_log(nullptr, AV_LOG_INFO, "NimboPusher Microphone mute status:%d\n", muted);
  return muted;
}
