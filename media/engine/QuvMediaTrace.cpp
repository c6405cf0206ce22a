#include "QuvMediaTrace.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "QuvMedia.h"
#include "QuvMediaExport.h"
#include "webrtc/trace.h"

namespace {

// The file lock is made once and never freed: a writer on another thread
// may still be waiting on it when the trace is turned off. "Deleting" the
// lock marks it absent, as the trace expects.
struct FileState {
  std::mutex lock;
  bool lockExists = false;
  FILE* file = nullptr;
  char name[quvmedia::kMaxLogNameBytes + 1] = {};
};

FileState& F() {
  static FileState* state = [] {
    auto* s = new FileState();
    std::snprintf(s->name, sizeof(s->name), "%s", quvmedia::kDefaultLogName);
    return s;
  }();
  return *state;
}

std::atomic<bool> g_traceOn{false};
std::atomic<int64_t> g_limit{quvmedia::kDefaultLogLimitBytes};
std::atomic<QuvMediaTraceHook> g_hook{nullptr};
std::atomic<bool> g_bannerPending{true};

// Never destroyed: engine threads may still trace while the process exits.
vantor_rtc::QuvMediaTraceCallBack& Sink() {
  static auto* sink = new vantor_rtc::QuvMediaTraceCallBack();
  return *sink;
}

// Caller holds the file lock.
void OpenFileLocked() {
  FileState& f = F();
  if (f.file != nullptr) return;
  f.file = std::fopen(f.name, "ab");
  if (f.file == nullptr) f.file = std::fopen(f.name, "wb");
}

// Caller holds the file lock; the file has reached the limit.
void RotateLocked() {
  FileState& f = F();
  std::fclose(f.file);
  f.file = nullptr;
  const time_t now = std::time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return;
  char backup[1024 + 16];
  std::snprintf(backup, sizeof(backup), "%s-%04d-%02d-%02d_%02d-%02d-%02d", f.name, local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // Two rotations within one second must not overwrite the first backup.
  std::string target = std::string(backup) + ".bak";
  struct stat st {};
  for (int n = 1; ::stat(target.c_str(), &st) == 0 && n < 1000; ++n) {
    target = std::string(backup) + "." + std::to_string(n) + ".bak";
  }
  std::rename(f.name, target.c_str());
  f.file = std::fopen(f.name, "wb");
}

}  // namespace

namespace vantor_rtc {

void QuvMediaTraceCallBack::Print(TraceLevel, const char* message, int) { WriteLogToFile("%s\n", message); }

}  // namespace vantor_rtc

namespace quvmedia {

uint32_t TraceFilterForLevel(int level) {
  switch (level) {
    case 20: return vantor_rtc::kTraceCritical;
    case 21: return vantor_rtc::kTraceError | vantor_rtc::kTraceCritical;
    case 22: return vantor_rtc::kTraceWarning | vantor_rtc::kTraceError | vantor_rtc::kTraceCritical;
    case 23: return vantor_rtc::kTraceDefault;
    case 24: return vantor_rtc::kTraceDefault | vantor_rtc::kTraceInfo;
    case 25: return vantor_rtc::kTraceDefault | vantor_rtc::kTraceInfo | vantor_rtc::kTraceDebug;
    default: return vantor_rtc::kTraceAll;
  }
}

void PrintBannerIfPending() {
  if (!g_bannerPending.exchange(false)) return;
  // While the trace is on, a file closed by an earlier uninit opens again,
  // so the new engine's lines are not lost from it.
  if (g_traceOn.load()) {
    std::lock_guard<std::mutex> guard(F().lock);
    if (F().lockExists) OpenFileLocked();
  }
  const std::string stars36(36, '*');
  const std::string top = stars36 + " QUVMEDIA LOG BEGIN " + stars36;
  const std::string blank = "**" + std::string(87, ' ') + "**";
  const std::string bottom(91, '*');
  using vantor_rtc::Trace;
  Trace::Add(vantor_rtc::kTraceStateInfo, vantor_rtc::kTraceMediaApi, 0, "%s", top.c_str());
  Trace::Add(vantor_rtc::kTraceStateInfo, vantor_rtc::kTraceMediaApi, 0, "%s", blank.c_str());
  Trace::Add(vantor_rtc::kTraceStateInfo, vantor_rtc::kTraceMediaApi, 0, "**    %s    **", QuvMedia_get_Version());
  Trace::Add(vantor_rtc::kTraceStateInfo, vantor_rtc::kTraceMediaApi, 0, "%s", blank.c_str());
  Trace::Add(vantor_rtc::kTraceStateInfo, vantor_rtc::kTraceMediaApi, 0, "%s", bottom.c_str());
}

void CloseTraceFile() {
  if (g_bannerPending.load()) return;
  g_bannerPending = true;
  std::lock_guard<std::mutex> guard(F().lock);
  if (F().file != nullptr) {
    std::fflush(F().file);
    std::fclose(F().file);
    F().file = nullptr;
  }
}

void ResetTraceStateForTest() {
  QuvMedia_un_trace();
  std::lock_guard<std::mutex> guard(F().lock);
  std::snprintf(F().name, sizeof(F().name), "%s", kDefaultLogName);
  g_limit = kDefaultLogLimitBytes;
  g_hook = nullptr;
  g_bannerPending = true;
}

}  // namespace quvmedia

extern "C" {

int QuvMedia_set_trace(const char* log_name, QuvMediaTraceHook hook, int level, int size_limit_mb) {
  g_traceOn = true;
  if (hook != nullptr) g_hook = hook;
  if (size_limit_mb > 0) g_limit = static_cast<int64_t>(size_limit_mb) * 1048576;
  {
    std::lock_guard<std::mutex> guard(F().lock);
    if (log_name != nullptr) std::snprintf(F().name, sizeof(F().name), "%s", log_name);
    F().lockExists = true;
    OpenFileLocked();
  }
  vantor_rtc::Trace::CreateTrace();
  vantor_rtc::Trace::SetTraceCallback(&Sink());
  vantor_rtc::Trace::SetLevelFilter(quvmedia::TraceFilterForLevel(level));
  char name[quvmedia::kMaxLogNameBytes + 1];
  {
    std::lock_guard<std::mutex> guard(F().lock);
    std::memcpy(name, F().name, sizeof(name));
  }
  quvmedia::ApiLine("%s:%d, log_name:%s, hook:%p, log level:%d, file size limit:%d MB", __func__, __LINE__, name,
                    reinterpret_cast<void*>(g_hook.load()), level, static_cast<int>(g_limit.load() / 1048576));
  return 0;
}

int QuvMedia_un_trace() {
  if (!g_traceOn.exchange(false)) return -1;
  {
    std::lock_guard<std::mutex> guard(F().lock);
    if (F().lockExists) {
      if (F().file != nullptr) std::fclose(F().file);
      F().file = nullptr;
      F().lockExists = false;
    }
  }
  vantor_rtc::Trace::ReturnTrace();
  return 0;
}

int WriteLogToFile(const char* format, ...) {
  if (!g_traceOn.load() || format == nullptr) return 0;
  char text[quvmedia::kLogLineBuffer] = {};
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::printf("%s\n", text);
  const QuvMediaTraceHook hook = g_hook.load();
  if (hook != nullptr) hook(0, text);
  std::lock_guard<std::mutex> guard(F().lock);
  FileState& f = F();
  if (!f.lockExists || f.file == nullptr) return n;
  std::fprintf(f.file, "%s\n", text);
  std::fflush(f.file);
  const int64_t position = static_cast<int64_t>(std::ftell(f.file));
  if (position >= g_limit.load()) RotateLocked();
  return n;
}

}  // extern "C"
