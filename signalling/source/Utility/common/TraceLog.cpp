/*
 * Writes formatted trace lines to stdout, an optional callback and an optional file that is
 * rotated by size. Settings are atomics that can change without a lock, while the file, its name
 * and the line buffer are shared under Lock(). A file name is set first and takes effect when
 * OpenTraceLog opens it; CloseTraceLog forgets it again. A separate counted table records which
 * log files are in use, and the trace file enters itself there. FrameLines limits per-frame lines
 * to a quota each second and reports the skipped ones through the same trace.
 */
#include "Utility/common/TraceLog.h"

#include "Quvprotobuf/MessageFraming.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <filesystem>
#include <map>

namespace {

constexpr size_t kLineBufferSize = 0x80000;
constexpr size_t kMaxFileNameLength = 512;

// Lives as long as the process, so a close racing with writers never frees
// the lock they are waiting on.
std::mutex& Lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::atomic<bool> g_enabled{false};
std::atomic<int> g_level{vantor::kTraceErr};
// Zero or less means no rotation by size.
std::atomic<int64_t> g_size_limit_mb{-1};
std::atomic<vantor::TraceLineCallback> g_callback{nullptr};

// Guarded by Lock().
std::string g_file_name;
FILE* g_file = nullptr;
uint64_t g_bytes_written = 0;
unsigned g_backup_counter = 0;
// One buffer shared by all writers, so it may be touched only under Lock(); at 512 KiB it would
// also be heavy on a thread's stack.
char g_line[kLineBufferSize];

const char* LevelWord(int level) {
  switch (level) {
    case vantor::kTraceErr: return "ERR";
    case vantor::kTraceWarning: return "WARNING";
    case vantor::kTraceInfo: return "INFO";
    case vantor::kTraceDebug: return "DEBUG";
    default: return "";
  }
}

// Returns a pointer into the given text, or "" for null: "a/b.cpp" with "\\/" gives "b.cpp", and
// "A::Run" with ":" gives "Run".
const char* AfterLast(const char* text, const char* separators) {
  if (text == nullptr) return "";
  const char* start = text;
  for (const char* p = text; *p; ++p) {
    if (std::strchr(separators, *p)) start = p + 1;
  }
  return start;
}

// Makes different spellings of one path share a key, such as "logs/./a.log" and "logs/a.log". It
// works on the text alone, so symbolic links are not resolved, and a relative path depends on the
// current directory.
std::string HeldKey(const char* path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// Separate from Lock(), because SetTraceFileHeld takes it while Lock() is already held. The order
// is Lock() first, then this one.
std::mutex& HeldLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::map<std::string, int>& Held() {
  static auto* held = new std::map<std::string, int>;
  return *held;
}

// The trace file counts as held from its opening to its closing, under the
// name it was opened with.
std::string g_held_name;
// Call under Lock(). The old hold is released by its remembered name, since g_file_name may have
// changed while the file was open.
void SetTraceFileHeld(bool held) {
  if (!g_held_name.empty()) ReleaseLogFile(g_held_name.c_str());
  g_held_name.clear();
  if (held && !g_file_name.empty()) {
    g_held_name = g_file_name;
    HoldLogFile(g_held_name.c_str());
  }
}

FILE* OpenAppend(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "a");
  if (f == nullptr) f = std::fopen(name.c_str(), "w");
  return f;
}

// The caller must hold Lock(). If the file cannot be opened again, g_file stays null and later
// lines reach only stdout and the callback.
void RotateLocked() {
  if (g_file == nullptr) return;
  std::fclose(g_file);
  g_file = nullptr;
  SetTraceFileHeld(false);
  ++g_backup_counter;
  char stamp[32] = "";
  const time_t now = time(nullptr);
  struct tm tm_now;
  if (localtime_r(&now, &tm_now) != nullptr) {
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d", tm_now.tm_mon + 1, tm_now.tm_mday, tm_now.tm_hour,
                  tm_now.tm_min, tm_now.tm_sec);
  }
  // Room for the longest file name plus the suffix, which takes at most 36 characters with a
  // ten-digit counter and the ten-digit stamp.
  char backup[kMaxFileNameLength + 64];
  std::snprintf(backup, sizeof backup, "%s_qorclient_%u_%s.bak", g_file_name.c_str(), g_backup_counter, stamp);
  std::remove(backup);
  std::rename(g_file_name.c_str(), backup);
  g_file = std::fopen(g_file_name.c_str(), "w");
  if (g_file != nullptr) SetTraceFileHeld(true);
  g_bytes_written = 0;
}

}  // namespace

int WriteTraceLog(const char* file, int line, const char* function, int level, const char* format, ...) {
  // Cheap test without the lock, so that suppressed lines never wait for a writer. Higher numbers
  // are dropped first.
  if (!g_enabled.load(std::memory_order_relaxed) || level > g_level.load(std::memory_order_relaxed)) return 0;
  std::lock_guard<std::mutex> guard(Lock());
  // Tested again because CloseTraceLog may have run while this thread waited for the lock.
  if (!g_enabled.load()) return 0;

  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm_now;
  const time_t seconds = tv.tv_sec;
  if (localtime_r(&seconds, &tm_now) == nullptr) return 0;

  int used = std::snprintf(g_line, kLineBufferSize, "%05d %02d%02d %02d:%02d:%02d %03d <%s:%-4i %s,%s> ",
                           static_cast<int>(syscall(SYS_gettid)), tm_now.tm_mon + 1, tm_now.tm_mday, tm_now.tm_hour,
                           tm_now.tm_min, tm_now.tm_sec, static_cast<int>(tv.tv_usec / 1000),
                           AfterLast(file, "\\/"), line, AfterLast(function, ":"), LevelWord(level));
  if (used < 0) return 0;
  // snprintf returns the length it wanted, not what it stored; without the clamp the size passed
  // to vsnprintf below could wrap round.
  if (static_cast<size_t>(used) >= kLineBufferSize) used = kLineBufferSize - 1;
  va_list args;
  va_start(args, format);
  const int body = std::vsnprintf(g_line + used, kLineBufferSize - used, format ? format : "", args);
  va_end(args);
  // vsnprintf reports the untruncated length; the buffer holds what fits.
  size_t length = used;
  // A failed format leaves body negative, and the line then holds just its prefix.
  if (body > 0) length = std::min(kLineBufferSize - 1, length + static_cast<size_t>(body));
  g_line[length] = '\0';

  std::fwrite(g_line, 1, length, stdout);
  std::fputc('\n', stdout);
  // Runs with Lock() held, so a callback must not write a trace line or call the functions here
  // that take that lock. The text is valid only until it returns, as the next line reuses the
  // buffer.
  if (auto callback = g_callback.load()) callback(g_line);
  if (g_file != nullptr) {
    std::fwrite(g_line, 1, length, g_file);
    std::fputc('\n', g_file);
    std::fflush(g_file);
    g_bytes_written += length;
    const int64_t limit = g_size_limit_mb.load();
    // Checked after the write, so a line is never split between files and a file may pass the
    // limit by one line. A limit of 1 rotates once the count exceeds 1048576.
    if (limit > 0 && g_bytes_written > static_cast<uint64_t>(limit) * 1024 * 1024) RotateLocked();
  }
  return static_cast<int>(length);
}

void OpenTraceLog() {
  // Decoder warnings join the trace from now on.
  vantor::proto::SetWarningSink([](vantor::proto::DecoderLevel level, const char* text) {
    if (level == vantor::proto::DecoderLevel::kError) {
      QUV_LOG_ERR("%s", text);
    } else {
      QUV_LOG_WARN("%s", text);
    }
  });
  std::lock_guard<std::mutex> guard(Lock());
  // Opening while already open closes the current file and opens the name set last, which is how a
  // new name is taken up.
  if (g_file != nullptr) {
    std::fclose(g_file);
    g_file = OpenAppend(g_file_name);
    SetTraceFileHeld(g_file != nullptr);
  } else if (!g_file_name.empty()) {
    g_file = OpenAppend(g_file_name);
    if (g_file != nullptr) SetTraceFileHeld(true);
  }
  // Set even when no file could be opened; lines then still go to stdout and the callback.
  g_enabled = true;
}

void CloseTraceLog() {
  std::lock_guard<std::mutex> guard(Lock());
  // Cleared under the lock, so a writer that was waiting sees it at its second test and writes
  // nothing.
  g_enabled = false;
  if (g_file != nullptr) {
    std::fclose(g_file);
    SetTraceFileHeld(false);
  }
  // The next OpenTraceLog has no file unless a name is set again first.
  g_file_name.clear();
  g_file = nullptr;
}

void RotateTraceLog() {
  std::lock_guard<std::mutex> guard(Lock());
  RotateLocked();
}

void SetTraceLogLevel(int level) { g_level = level; }
int GetTraceLogLevel() { return g_level; }
void SetTraceLogSizeLimitMb(int64_t megabytes) { g_size_limit_mb = megabytes; }

// Only stores the name, cut to kMaxFileNameLength bytes; null clears it. Nothing is opened here.
void SetTraceLogFileName(const char* path) {
  std::lock_guard<std::mutex> guard(Lock());
  g_file_name = path ? std::string(path, strnlen(path, kMaxFileNameLength)) : std::string();
}

// Takes no lock, so a line already being written may still call the previous callback after this
// returns.
void SetTraceLogCallback(vantor::TraceLineCallback callback) { g_callback = callback; }
void ResetTraceLogRotationForTest() {
  std::lock_guard<std::mutex> guard(Lock());
  g_bytes_written = 0;
  g_backup_counter = 0;
}
bool IsTraceLogEnabled() { return g_enabled; }

void HoldLogFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  std::lock_guard<std::mutex> guard(HeldLock());
  // Holds are counted: a path held twice needs two releases before IsLogFileHeld turns false.
  ++Held()[HeldKey(path)];
}

void ReleaseLogFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  std::lock_guard<std::mutex> guard(HeldLock());
  auto found = Held().find(HeldKey(path));
  // Entries are erased at zero, which lets IsLogFileHeld test for mere presence. Releasing a path
  // that is not held does nothing.
  if (found != Held().end() && --found->second <= 0) Held().erase(found);
}

bool IsLogFileHeld(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::lock_guard<std::mutex> guard(HeldLock());
  return Held().count(HeldKey(path)) != 0;
}

namespace vantor {

bool FrameLines::Next() {
  const int64_t second =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  int64_t seen = second_.load(std::memory_order_relaxed);
  // When several threads see a new second, the exchange lets one of them reset the count and
  // report, so the skipped total is written once.
  if (seen != second && second_.compare_exchange_strong(seen, second, std::memory_order_relaxed)) {
    lines_.store(0, std::memory_order_relaxed);
    // The report waits for the first call in a later second; if no further frame comes, the last
    // skipped ones stay unreported.
    const uint64_t skipped = skipped_.exchange(0, std::memory_order_relaxed);
    if (skipped > 0) {
      WriteTraceLog(__FILE__, __LINE__, __FUNCTION__, kTraceInfo, "%llu frames went without their line",
                    static_cast<unsigned long long>(skipped));
    }
  }
  if (lines_.fetch_add(1, std::memory_order_relaxed) < kFrameLinesPerSecond) return true;
  skipped_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

}  // namespace vantor
