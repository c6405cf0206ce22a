#include "Utility/SdkLog.h"

#include "Utility/common/TraceLog.h"

#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "Utility/SdkFiles.h"

namespace quvsdk {
namespace {

constexpr const char* kClientPrefix = "QuvClient";
constexpr const char* kSdkPrefix = "SDKQuvLog";
constexpr const char* kLogExtension = ".log";
constexpr const char* kArchivedTraceMark = "QuvLog_";
constexpr const char* kExeLogFolder = "log";

struct LogState {
  std::string currentPath;
  std::string folder;
  bool hourly = false;
  bool serverTrace = false;
  std::string hourStamp;
  int32_t maxSize = kSdkLogDefaultMaxSize;
  int days = 1;
};

// Never destroyed: threads may still log while the process exits.
std::mutex& LogLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
LogState& State() {
  static LogState* state = new LogState;
  return *state;
}

std::atomic<bool> g_enabled{false};
std::atomic<bool (*)(SdkLogTime*)> g_clock{nullptr};

bool RealNow(SdkLogTime* out) {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) return false;
  struct tm local;
  const time_t seconds = tv.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return false;
  out->year = local.tm_year + 1900;
  out->month = local.tm_mon + 1;
  out->day = local.tm_mday;
  out->hour = local.tm_hour;
  out->minute = local.tm_min;
  out->second = local.tm_sec;
  out->millisecond = static_cast<int>(tv.tv_usec / 1000);
  return true;
}

bool Now(SdkLogTime* out) {
  auto clock = g_clock.load();
  return clock != nullptr ? clock(out) : RealNow(out);
}

std::string Stamp14(const SdkLogTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string DateStamp(const SdkLogTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

// The hour (year to hour, 10 digits) of a 14-digit stamp.
std::string HourOf(const std::string& stamp) { return stamp.substr(0, 10); }

// Builds a path under the log lock: the hour stamp is read from the state.
std::string MakePathLocked(const std::string& stampKind, const std::string& folder, const std::string& prefix,
                           const std::string& extension, const SdkLogTime& now) {
  std::string stamp;
  if (stampKind.size() >= 9) {
    stamp = Stamp14(now);
  } else if (stampKind.size() == 8) {
    stamp = DateStamp(now);
  } else if (stampKind.size() == 1) {
    stamp = State().hourStamp;
  } else {
    stamp = "SDK";
  }
  const std::string directory = folder == kExeLogFolder ? GetExeDir() + kExeLogFolder + "/" : folder;
  if (!CreateDirectories(directory)) std::printf("CreateLogDir Error");
  return directory + prefix + "_" + stamp + extension;
}

// The "log/" folder beside the executable, or the exe folder itself when it
// cannot be created.
std::string ExeLogFolder() {
  const std::string exe = GetExeDir();
  const std::string folder = exe + kExeLogFolder + "/";
  return CreateDirectories(folder) ? folder : exe;
}

// The file of a line when no file is chosen yet; empty drops the line.
std::string FirstChoice(const SdkLogTime& now) {
  const LogState& s = State();
  if (s.folder.empty()) {
    if (s.hourly) return MakePathLocked("YYYYMMDD", ExeLogFolder(), kSdkPrefix, kLogExtension, now);
    if (s.serverTrace) return ExeLogFolder() + kClientPrefix + kLogExtension;
    return MakePathLocked("YYYYMMDD", ExeLogFolder(), kClientPrefix, kLogExtension, now);
  }
  if (s.serverTrace) return ExeLogFolder() + kClientPrefix + kLogExtension;
  if (s.hourly) {
    if (HourOf(Stamp14(now)) != HourOf(s.hourStamp)) return std::string();
    return MakePathLocked("H", s.folder, kSdkPrefix, kLogExtension, now);
  }
  return MakePathLocked("YYYYMMDD", s.folder, kClientPrefix, kLogExtension, now);
}

// The file of a line once the current one is over the size limit; empty
// drops the line.
std::string AfterSizeLimit(const SdkLogTime& now) {
  const LogState& s = State();
  if (s.folder.empty()) {
    // Never the process's current folder: the daily client file under the
    // exe folder, as the first choice would name it.
    return MakePathLocked("YYYYMMDD", ExeLogFolder(), kClientPrefix, kLogExtension, now);
  }
  if (!s.hourly) return MakePathLocked("YYYYMMDD", s.folder, kClientPrefix, kLogExtension, now);
  if (s.currentPath.find(kArchivedTraceMark) == std::string::npos) {
    return MakePathLocked("YYYYMMDD", s.folder, kSdkPrefix, kLogExtension, now);
  }
  if (HourOf(s.hourStamp) != HourOf(Stamp14(now))) return std::string();
  // A failing rename leaves the full file in place; lines go on into it.
  const std::string backup = s.currentPath + "_" + Stamp14(now) + ".bak";
  std::rename(s.currentPath.c_str(), backup.c_str());
  return MakePathLocked("H", s.folder, kSdkPrefix, kLogExtension, now);
}

std::string Format(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

int WriteSdkLog(int logPoint, const char* format, ...) {
  if (format == nullptr || !g_enabled.load(std::memory_order_relaxed)) return 0;
  std::lock_guard<std::mutex> guard(LogLock());
  LogState& s = State();
  SdkLogTime now;
  if (!Now(&now)) return 0;
  if (s.currentPath.empty()) s.currentPath = FirstChoice(now);
  if (s.currentPath.empty()) return 0;

  FILE* file = std::fopen(s.currentPath.c_str(), "ab");
  if (file == nullptr) return 0;
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return 0;
  }
  const long size = std::ftell(file);
  if (size > static_cast<long>(s.maxSize)) {
    std::fclose(file);
    s.currentPath = AfterSizeLimit(now);
    if (s.currentPath.empty()) return 0;
    file = std::fopen(s.currentPath.c_str(), "ab");
    if (file == nullptr) return 0;
  }
  // Held while the line is written, so the archive leaves it in place.
  const std::string held = s.currentPath;
  HoldLogFile(held.c_str());

  va_list args;
  va_start(args, format);
  const std::string message = Format(format, args);
  va_end(args);
  std::fprintf(file, "%d <%02d%02d %02d:%02d:%02d %03d> ", logPoint, now.month, now.day, now.hour, now.minute,
               now.second, now.millisecond);
  std::fwrite(message.data(), 1, message.size(), file);
  std::fwrite("\r\n", 1, 2, file);
  std::fclose(file);
  ReleaseLogFile(held.c_str());
  return 0;
}

std::string GetSdkLogLocalStamp() {
  SdkLogTime now;
  if (!Now(&now)) return std::string();
  return Stamp14(now);
}

bool IsSdkLogEnabled() { return g_enabled.load(); }

void SetSdkLogEnabled(bool enabled) {
  LogLock();  // exists from the first enabling on
  g_enabled.store(enabled);
}

void SetSdkLogFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(LogLock());
  State().folder = folder;
  State().currentPath.clear();
}

std::string GetSdkLogFolder() {
  std::lock_guard<std::mutex> guard(LogLock());
  return State().folder;
}

void SetSdkLogHourlyMode(bool hourly, const std::string& hourStamp) {
  std::lock_guard<std::mutex> guard(LogLock());
  State().hourly = hourly;
  State().hourStamp = hourStamp;
}

bool IsSdkLogHourlyMode() {
  std::lock_guard<std::mutex> guard(LogLock());
  return State().hourly;
}

std::string GetSdkLogHourStamp() {
  std::lock_guard<std::mutex> guard(LogLock());
  return State().hourStamp;
}

void SetSdkLogServerTrace(bool on) {
  std::lock_guard<std::mutex> guard(LogLock());
  State().serverTrace = on;
}

bool IsSdkLogServerTrace() {
  std::lock_guard<std::mutex> guard(LogLock());
  return State().serverTrace;
}

void SetSdkLogMaxSize(int32_t bytes) {
  std::lock_guard<std::mutex> guard(LogLock());
  State().maxSize = bytes;
}

int32_t GetSdkLogMaxSize() {
  std::lock_guard<std::mutex> guard(LogLock());
  return State().maxSize;
}

void SetSdkLogDays(int days) {
  std::lock_guard<std::mutex> guard(LogLock());
  State().days = days < 1 ? 1 : days;
}

int GetSdkLogDays() {
  std::lock_guard<std::mutex> guard(LogLock());
  return State().days;
}

std::string GetSdkLogCurrentPath() {
  std::lock_guard<std::mutex> guard(LogLock());
  return State().currentPath;
}

void SetSdkLogCurrentPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(LogLock());
  State().currentPath = path;
}

std::string MakeLogFilePath(const std::string& stampKind, const std::string& folder, const std::string& prefix,
                            const std::string& extension) {
  SdkLogTime now;
  if (!Now(&now)) RealNow(&now);
  std::lock_guard<std::mutex> guard(LogLock());
  return MakePathLocked(stampKind, folder, prefix, extension, now);
}

void SetSdkLogClockForTest(bool (*now)(SdkLogTime* out)) { g_clock.store(now); }

}  // namespace quvsdk
