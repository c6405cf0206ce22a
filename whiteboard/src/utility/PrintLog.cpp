/*
 * Formats each line into one shared buffer, then writes it to standard output and to the log file
 * if one is open. TAVLA_LOG checks the threshold before the call, while PrintLog itself checks
 * just the on/off flag; both are atomic, so a rejected line takes no lock. SetTraceFlag changes
 * the path and the file under the same lock that PrintLog holds while it writes.
 */
#include "utility/PrintLog.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace tavla {
namespace {

std::atomic<bool> g_enabled{false};
std::atomic<int> g_threshold{kLogError};

// Guards everything below, and the formatting of lines.
std::mutex g_lock;
std::string g_path;
FILE* g_file = nullptr;
char g_line[kLogLineMax + 1];

const char* LevelWord(int level) {
  static const char* const kWords[] = {"trace", "debug", "info", "warn", "error", "none"};
  return level >= 0 && level <= kLogNone ? kWords[level] : "trace";
}

const char* BaseOf(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

// Call with g_lock held. The size check runs only when no file is open; enabling again while
// logging just closes the file and appends to it anew.
void OpenFileLocked() {
  if (g_file == nullptr) {
    struct stat st;
    if (!g_path.empty() && stat(g_path.c_str(), &st) == 0 && st.st_size >= kLogFileResetBytes)
      std::remove(g_path.c_str());
  } else {
    std::fclose(g_file);
    g_file = nullptr;
  }
  if (g_path.empty()) return;
  g_file = std::fopen(g_path.c_str(), "ab");
  if (g_file == nullptr) g_file = std::fopen(g_path.c_str(), "wb");
}

}  // namespace

int LogThreshold() { return g_threshold.load(std::memory_order_relaxed); }

void SetTraceFlag(int enable, const char* path, int level) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Only the low byte counts: 0x100 switches logging off.
  g_enabled.store((enable & 0xff) != 0);
  g_threshold.store(level);
  if ((enable & 0xff) == 0) {
    // Forgets the path too, so enabling again without one logs to standard output alone.
    g_path.clear();
    if (g_file != nullptr) std::fclose(g_file);
    g_file = nullptr;
    return;
  }
  // UTF-8 is this platform's ANSI code page, so the path is taken as given.
  if (path != nullptr && *path != '\0') g_path.assign(path, strnlen(path, kLogPathMax));
  OpenFileLocked();
}

int PrintLog(const char* file, int line, const char* /*function*/, int level, const char* format, ...) {
  if (!g_enabled.load(std::memory_order_relaxed)) return 0;
  std::lock_guard<std::mutex> hold(g_lock);

  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm local;
  time_t secs = tv.tv_sec;
  if (localtime_r(&secs, &local) == nullptr) return 0;

  int head = std::snprintf(g_line, sizeof g_line, "%02d%02d %02d:%02d:%02d %03d <%s:%-4i> <%llu> [%s] ",
                           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                           static_cast<int>(tv.tv_usec / 1000), BaseOf(file ? file : ""), line,
                           static_cast<unsigned long long>(syscall(SYS_gettid)), LevelWord(level));
  if (head < 0) return 0;
  // snprintf returns the length it wanted, which can exceed the buffer, so it is capped before
  // serving as an offset.
  if (head > kLogLineMax) head = kLogLineMax;
  if (head > 0 && head < kLogLineMax) {
    va_list args;
    va_start(args, format);
    // The + 1 leaves room for the terminating zero, so prefix and text together fill at most
    // kLogLineMax bytes.
    std::vsnprintf(g_line + head, static_cast<size_t>(kLogLineMax - head) + 1, format, args);
    va_end(args);
  }
  g_line[kLogLineMax] = '\0';

  std::fputs(g_line, stdout);
  std::fputc('\n', stdout);
  if (g_file != nullptr) {
    std::fputs(g_line, g_file);
    std::fputc('\n', g_file);
    // Flushed line by line, so what was logged before a crash has already left the process.
    std::fflush(g_file);
  }
  return 0;
}

}  // namespace tavla
