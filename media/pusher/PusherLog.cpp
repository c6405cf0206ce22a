#include "PusherLog.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

extern "C" {
#include <libavutil/log.h>
}

namespace nimboLivePusher {
namespace {

std::mutex g_sinkMutex;
std::atomic<bool> g_hookInstalled{false};
std::atomic<int> g_threshold{kDefaultLogThreshold};
std::atomic<int64_t> g_rewindBytes{kLogRewindBytes};
// Guarded by g_sinkMutex.
std::string g_directory;
FILE* g_file = nullptr;
std::string g_filePath;
int64_t g_written = 0;

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool OpenFile(const struct tm& t) {
  std::string dir = g_directory;
  if (dir.empty()) {
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd))) dir = cwd;
  }
  std::random_device rd;
  char name[256];
  snprintf(name, sizeof(name), "nimblivepusher_log_%04d_%02d_%02d_%02d_%2d_%2d_%d.log", t.tm_year + 1900,
           t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(rd() & 0x7fffffff));
  std::string path = dir.empty() ? std::string(name) : dir + "/" + name;
  g_file = fopen(path.c_str(), "w");
  if (!g_file) return false;
  g_filePath = path;
  g_written = 0;
  return true;
}

void Sink(void* /*avcl*/, int level, const char* fmt, va_list vl) {
  if (level > g_threshold.load()) return;
  if (!fmt) return;
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  time_t secs = tv.tv_sec;
  struct tm t;
  localtime_r(&secs, &t);

  char line[kLogLineBytes];
  int n = snprintf(line, sizeof(line), "[ %4d %.3s %.3s%3d %.2d:%.2d:%.2d:%03dms]0x%08llx:log:log:%04d:",
                   t.tm_year + 1900, kWeekdays[t.tm_wday % 7], kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour,
                   t.tm_min, t.tm_sec, static_cast<int>(tv.tv_usec / 1000),
                   static_cast<unsigned long long>(CurrentThreadHash()), 1);
  if (n < 0) return;
  if (n < static_cast<int>(sizeof(line))) {
    int m = vsnprintf(line + n, sizeof(line) - n, fmt, vl);
    if (m > 0) n += m;
  }
  if (n >= static_cast<int>(sizeof(line))) n = sizeof(line) - 1;

  std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (!g_file) {
    // The message that opens the file is its first line.
    if (!OpenFile(t)) return;
  }
  if (g_written >= g_rewindBytes.load()) {
    fseek(g_file, 0, SEEK_SET);
    g_written = 0;
  } else {
    g_written += n;
  }
  fwrite(line, 1, n, g_file);
  fputc('\n', g_file);
  fflush(g_file);
}

}  // namespace

uint32_t HashThreadId(uint32_t tid) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < 4; ++i) {
    h ^= (tid >> (8 * i)) & 0xffu;
    h *= 16777619u;
  }
  return h;
}

uint32_t CurrentThreadHash() { return HashThreadId(static_cast<uint32_t>(syscall(SYS_gettid))); }

void InstallLogHook() {
  g_hookInstalled = true;
  av_log_set_callback(Sink);
}

void RemoveLogHook() {
  g_hookInstalled = false;
  av_log_set_callback(nullptr);
}

bool LogHookInstalled() { return g_hookInstalled.load(); }

void SetLogThreshold(int level) { g_threshold = level; }
int LogThreshold() { return g_threshold.load(); }

void SetLogDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_directory = dir;
}

void SetLogRewindBytesForTest(int64_t bytes) { g_rewindBytes = bytes; }

std::string LogFilePathForTest() {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  return g_filePath;
}

void CloseLogFileForTest() {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (g_file) fclose(g_file);
  g_file = nullptr;
  g_filePath.clear();
  g_written = 0;
}

}  // namespace nimboLivePusher
