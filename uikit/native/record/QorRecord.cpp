#include "native/record/QorRecord.h"

#include <json/json.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>

#include "AppDoc.h"
#include "KitFolders.h"
#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "helper/KitTimerServer.h"
#include "native/storage/LocalStorage.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/pulvar/CPulvarMgr.h"

namespace record {

void* g_pusher = nullptr;
std::atomic<bool> g_shutdown{true};
std::atomic<bool> g_recording{false};
std::vector<NetworkError> g_networkErrors;
helper::CEventBuffer<uint32_t> g_stopEvents(helper::kEventBufferCapacity);

namespace {

constexpr char kTag[] = "zud_nimboPusher";
constexpr char kRoomPage[] = "room/index.html";
constexpr int kPusherLogLevel = 32;
constexpr int kVideoWidth = 1280;
constexpr int kDefaultVideoHeight = 720;
constexpr int kFps = 15;
constexpr int kVbps = 409600;
constexpr int kMinVbps = 131072;
constexpr int kMaxVbps = 614400;

constexpr int kCodeCreated = 3030000;
constexpr int kCodeCreateFailed = 3030001;
constexpr int kCodeStarted = 3030002;
constexpr int kCodeStartFailed = 3030003;
constexpr int kCodeError = 3030003;
constexpr int kCodeState = 3030002;
constexpr int kCodeStopFailed = 3030004;
constexpr int kCodeStopped = 3030005;

constexpr char kStateDescStarting[] = "课堂录制准备开始";

log4cplus::Logger& Logger() {
  static log4cplus::Logger logger = log4cplus::Logger::getInstance(client::logger_names::kRecorder);
  return logger;
}

const char* Text(client::RecordError which) { return client::kRecordErrorTexts[which]; }

const PusherApi kLivePusher = {
    &NimboPusher_Create,      &NimboPusher_Destroy,       &NimboPusher_Version,       &NimboPusher_SetLogLevel,
    &NimboPusher_SetLogFileDir, &NimboPusher_InitParam,   &NimboPusher_SetRecordCallback,
    &NimboPusher_StartRecord, &NimboPusher_StopRecord,    &NimboPusher_muteMicrophone,
};

std::atomic<const PusherApi*> g_api{&kLivePusher};
std::atomic<bool> g_muted{false};
// The pusher raises its events one at a time, but a test or a second pusher
// thread must never tear the list.
std::mutex g_network_lock;

std::mutex g_hooks_lock;
TimerHook& TestTimer() {
  static TimerHook* timer = new TimerHook;
  return *timer;
}
WallClock& TestClock() {
  static WallClock* clock = new WallClock;
  return *clock;
}

const PusherApi& Api() { return *g_api.load(); }

std::chrono::system_clock::time_point Now() {
  std::lock_guard<std::mutex> guard(g_hooks_lock);
  return TestClock() ? TestClock()() : std::chrono::system_clock::now();
}

void AddTimer(int64_t delay_ms) {
  TimerHook timer;
  {
    std::lock_guard<std::mutex> guard(g_hooks_lock);
    timer = TestTimer();
  }
  if (timer) {
    timer(delay_ms, &retry_record);
  } else {
    client::KitTimerServer().AddTimer(delay_ms, &retry_record);
  }
}

// Indented and readable, as the kit's other styled texts.
std::string Styled(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

void Report(int level, const char* func, int line, int code, const Json::Value& value) {
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kTag, level, func, line, code, Styled(value));
}

void NotifyPage(int status, int errorcode, const std::string& desc) {
  Json::Value state;
  state["status"] = status;
  state["errorcode"] = errorcode;
  state["desc"] = desc;
  client::business::NotifyResponse("onRecordState", Styled(state).c_str(), 200, -1);
}

// The part from "?" on carries the push signature.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// Invalid sequences become U+FFFD, so a damaged entry never stops a start.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = extra >= 0 && i + extra < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

// The year, month and day are not padded, so two dates can give one name;
// a name already taken gets "_1", "_2", ... so no earlier backup is lost.
std::string BackupPath(int64_t classId) {
  const std::time_t now = std::chrono::system_clock::to_time_t(Now());
  std::tm local{};
  localtime_r(&now, &local);
  char name[96];
  std::snprintf(name, sizeof(name), "%lld_%d%d%d-%02d%02d%02d", static_cast<long long>(classId),
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const std::string base = client::GetRecordFolder() + name;
  std::string path = base + ".flv";
  std::error_code error;
  for (int n = 1; std::filesystem::exists(path, error); ++n) path = base + "_" + std::to_string(n) + ".flv";
  return path;
}

int VideoHeight() {
  client::WindowSetting setting;
  if (!client::AppDoc::GetInstance()->GetWindowSetting(kRoomPage, setting) || setting.width <= 0 ||
      setting.height <= 0) {
    return kDefaultVideoHeight;
  }
  const float height = static_cast<float>(kVideoWidth) * static_cast<float>(setting.height) /
                       static_cast<float>(setting.width);
  return static_cast<int>(height);
}

// A runner that is gone must not end the caller's thread (the business
// bridge's callbacks): the work is dropped with a line.
void Post(const char* operation, std::function<void()> task) {
  try {
    QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner, std::move(task));
  } catch (const std::exception& e) {
    LOG4CPLUS_ERROR(Logger(), "record " << operation << " not posted: " << e.what());
  }
}

void CreateTask() {
  if (g_pusher) return;
  g_pusher = Api().Create();
  if (!g_pusher) {
    LOG4CPLUS_ERROR(Logger(), "libNimboPusher create fail.");
    Json::Value g;
    g["libNimboPusher ver"] = "";
    g["desc"] = "初始化失败";
    Report(1, "NimboPusher_Create", __LINE__, kCodeCreateFailed, g);
    return;
  }
  Api().SetLogLevel(g_pusher, kPusherLogLevel);
  const char* version = Api().Version(g_pusher);
  const std::string ver = version ? version : "";
  LOG4CPLUS_INFO(Logger(), "libNimboPusher ver : " << ver);
  Json::Value g;
  g["libNimboPusher ver"] = ver;
  g["desc"] = "初始化成功";
  Report(3, "NimboPusher_Create", __LINE__, kCodeCreated, g);
  // The code page is UTF-8 here.
  Api().SetLogFileDir(g_pusher, client::GetDataFolder().c_str());
  Api().SetRecordCallback(g_pusher, nullptr, &onRecordEventCallback);
  if (g_muted) Api().muteMicrophone(g_pusher, 1);
}

void StartTask(int64_t classId) {
  if (client::AppDoc::GetInstance()->GetIsRecord() == 0 || g_recording) return;
  g_shutdown = false;
  bool failed = false;
  int result = 0;
  std::string operation;
  std::string reason = Text(client::kRecordStartFailed);
  Json::Value g;
  LOG4CPLUS_INFO(Logger(), "libNimboPusher start record... " << g_pusher);

  const std::string backup = BackupPath(classId);
  const std::string target = ReadLocalStorageFile("active_hwd");
  const std::string url = ReadLocalStorageFile("pushUrl");
  const std::u16string microphone = Utf16(ReadLocalStorageFile("MicroDId"));
  const std::u16string speaker = Utf16(ReadLocalStorageFile("SpeakerDId"));
  const std::u16string target16 = Utf16(target);
  g["winId"] = target;
  g["pushUrl"] = WithoutQuery(url);

  if (url.empty()) {
    failed = true;
    reason = Text(client::kRecordNoRemoteAddress);
    LOG4CPLUS_ERROR(Logger(), "libNimboPusher url error return.");
  } else if (microphone.empty() || speaker.empty()) {
    failed = true;
    reason = Text(client::kRecordNoAudioDevices);
    LOG4CPLUS_ERROR(Logger(), "libNimboPusher device error MicroDId.SpeakerDid.");
  } else {
    LOG4CPLUS_DEBUG(Logger(), "libNimboPusher record window " << target);
    NimboPusherParam param{};
    param.mode = 0;
    param.microphoneName = microphone.c_str();
    param.speakerName = speaker.c_str();
    param.captureTarget = target16.c_str();
    param.enableScale = 1;
    param.desktopCapture = 1;
    param.enableAgc = 0;
    param.useMp4 = 0;
    param.pushUrl = url.c_str();
    param.backupFileName = backup.c_str();
    param.width = kVideoWidth;
    param.height = VideoHeight();
    param.fps = kFps;
    param.vbps = kVbps;
    param.min_vbps = kMinVbps;
    param.max_vbps = kMaxVbps;
    int ret = Api().InitParam(g_pusher, &param);
    if (ret != 0) {
      failed = true;
      result = ret;
      operation = "NimboPusher_InitParam";
      LOG4CPLUS_ERROR(Logger(), "libNimboPusher setparam fail.");
    } else if ((ret = Api().StartRecord(g_pusher)) != 0) {
      failed = true;
      result = ret;
      operation = "NimboPusher_StartRecord";
      LOG4CPLUS_ERROR(Logger(), "libNimboPusher start record fail.");
    } else {
      g["ret"] = 0;
      g["desc"] = "调用开始录制成功";
      Report(3, "NimboPusher_StartRecord", __LINE__, kCodeStarted, g);
      LOG4CPLUS_INFO(Logger(), "libNimboPusher start record success. url : " << WithoutQuery(url) << " "
                                                                               << g_pusher);
    }
  }
  if (failed) {
    g["ret"] = result;
    g["desc"] = "调用开始录制失败";
    g["reason"] = reason;
    Report(1, operation.c_str(), __LINE__, kCodeStartFailed, g);
    NotifyPage(0, result, Text(client::kRecordNetworkOrOther));
  }
}

void StopTask(bool shutdown) {
  LOG4CPLUS_INFO(Logger(), "libNimboPusher stop record..shutdown " << shutdown << " " << g_pusher);
  g_shutdown = shutdown;
  if (!g_pusher) return;
  const int ret = Api().StopRecord(g_pusher);
  uint32_t stopped = 0;
  g_stopEvents.Pop(stopped, kStoppedEventWaitMs);
  Json::Value g;
  g["ret"] = ret;
  if (ret != 0) {
    g["desc"] = "调用停止录制失败。";
    g["reason"] = "libNimboPusher stop record fail";
    Report(1, "NimboPusher_StopRecord", __LINE__, kCodeStopFailed, g);
    LOG4CPLUS_ERROR(Logger(), "libNimboPusher stop record fail.");
    if (!shutdown) AddTimer(kRetryAfterFailedStopMs);
  } else {
    g["desc"] = "调用停止录制成功。";
    g["reason"] = "libNimboPusher stop record success";
    Report(3, "NimboPusher_StopRecord", __LINE__, kCodeStopped, g);
    LOG4CPLUS_INFO(Logger(), "libNimboPusher stop record success. " << g_pusher);
  }
}

void DestroyTask() {
  if (!g_pusher) return;
  LOG4CPLUS_INFO(Logger(), "libNimboPusher unitRecord. " << g_pusher);
  Api().Destroy(g_pusher);
  g_pusher = nullptr;
}

}  // namespace

void initRecord() { Post("initRecord", &CreateTask); }

void startRecord(int64_t classId) {
  Post("startRecord", [classId] { StartTask(classId); });
}

void stopRecord(bool shutdown) {
  Post("stopRecord", [shutdown] { StopTask(shutdown); });
}

void unitRecord() { Post("unitRecord", &DestroyTask); }

void muteMicrophone(bool mute) {
  // Kept in posting order with the create task, which applies it.
  Post("muteMicrophone", [mute] {
    g_muted = mute;
    if (g_pusher) Api().muteMicrophone(g_pusher, mute ? 1 : 0);
  });
}

void retry_record() {
  LOG4CPLUS_DEBUG(Logger(), "重新录制开始");
  if (!g_shutdown && !g_recording) {
    startRecord(static_cast<int64_t>(client::CBusiDataMgr::GetInstance()->GetClassId()));
  }
  LOG4CPLUS_DEBUG(Logger(), "重新录制结束");
}

void onRecordEventCallback(void*, ELivePusherModuleType module, ELivePusherEventType type, int code, int,
                           const char* desc) {
  const std::string text = desc ? desc : "";
  Json::Value a;
  a["errorCode"] = code;
  a["ELivePusherModuleType"] = static_cast<int>(module);
  a["ELivePusherEventType"] = static_cast<int>(type);
  LOG4CPLUS_DEBUG(Logger(), "libNimboPusher callback module " << module << " type " << type << " code " << code
                                                              << ", " << text);
  if (type == LIVE_PUSHER_EVENT_ERROR && code < 0) {
    if (module == LIVE_PUSHER_MODULE_NETWORK) {
      LOG4CPLUS_DEBUG(Logger(), "libNimboPusher, network module error.");
      const auto now = Now();
      bool repeated;
      {
        std::lock_guard<std::mutex> guard(g_network_lock);
        g_networkErrors.push_back({now, code});
        const size_t n = g_networkErrors.size();
        a["error_times"] = static_cast<Json::UInt64>(n);
        repeated = n >= 3 && now - g_networkErrors[n - 3].at < kNetworkErrorWindow;
      }
      a["desc"] = text;
      Report(1, "NimboPusher_Error", __LINE__, kCodeError, a);
      if (repeated) {
        NotifyPage(0, code, Text(client::kRecordNetworkFailed));
        stopRecord(true);
        return;
      }
    } else {
      LOG4CPLUS_ERROR(Logger(), "libNimboPusher , except other error.");
      a["desc"] = text;
      Report(1, "NimboPusher_Error", __LINE__, kCodeError, a);
      const char* page = code == -1    ? Text(client::kRecordNoAudioDevices)
                         : code == -28 ? Text(client::kRecordDiskFull)
                         : code == -5  ? Text(client::kRecordDeviceError)
                                       : Text(client::kRecordNetworkOrOther);
      NotifyPage(0, code, page);
    }
    stopRecord(false);
    return;
  }
  if (type == LIVE_PUSHER_EVENT_STATE && code == LIVE_PUSHER_CODE_STOPPED) {
    g_stopEvents.Push(0);
    g_recording = false;
    a["desc"] = "课堂录制结束";
    Report(1, "onRecordEventCallback", __LINE__, kCodeState, a);
    if (!g_shutdown) AddTimer(kRestartAfterStoppedMs);
  } else if (type == LIVE_PUSHER_EVENT_STATE && code == LIVE_PUSHER_CODE_STARTED) {
    g_recording = true;
    a["desc"] = "课堂录制开始";
    Report(1, "onRecordEventCallback", __LINE__, kCodeState, a);
    NotifyPage(1, 0, kStateDescStarting);
  }
}

void SetPusherApiForTest(const PusherApi* api) { g_api = api ? api : &kLivePusher; }

void SetTimerForTest(TimerHook timer) {
  std::lock_guard<std::mutex> guard(g_hooks_lock);
  TestTimer() = std::move(timer);
}

void SetWallClockForTest(WallClock clock) {
  std::lock_guard<std::mutex> guard(g_hooks_lock);
  TestClock() = std::move(clock);
}

void ResetForTest() {
  g_pusher = nullptr;
  g_shutdown = true;
  g_recording = false;
  g_muted = false;
  {
    std::lock_guard<std::mutex> guard(g_network_lock);
    g_networkErrors.clear();
  }
  g_stopEvents.Clear();
}

}  // namespace record
