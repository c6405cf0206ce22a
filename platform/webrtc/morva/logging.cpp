#include "webrtc/morva_logging.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace morva_rtc {
namespace {

struct Facility {
  std::recursive_mutex lock;  // the sink-list lock; a sink that logs re-enters it
  std::vector<std::pair<LogSink*, int>> sinks;
  int debugThreshold = LS_NONE;
  bool toStderr = true;
};

Facility& F() {
  static Facility* facility = new Facility;  // kit threads may log while statics go
  return *facility;
}

std::atomic<int> g_minThreshold{LS_NONE};
std::atomic<int> g_debugThreshold{LS_NONE};

// Under the sink-list lock.
void UpdateMin(Facility& f) {
  int min = f.debugThreshold;
  for (auto& s : f.sinks) min = std::min(min, s.second);
  g_minThreshold = min;
}

const char* Tag(int severity) {
  switch (severity) {
    case LS_VERBOSE: return "[LS_VERBOSE] ";
    case LS_INFO: return "[  LS_INFO ] ";
    case LS_WARNING: return "[LS_WARNING] ";
    case LS_ERROR: return "[ LS_ERROR ] ";
    default: return "";
  }
}

}  // namespace

LogMessage::LogMessage(const char* file, int line, LoggingSeverity severity, int id, int code)
    : severity_(severity), code_(code) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm local;
  localtime_r(&tv.tv_sec, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof(stamp), "[%4u-%02u-%02u %02u:%02u:%02u:%03u] ", local.tm_year + 1900u,
                local.tm_mon + 1u, static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                static_cast<unsigned>(tv.tv_usec / 1000));
  stream_ << stamp << "[Morva] " << Tag(severity) << "[" << static_cast<long>(syscall(SYS_gettid)) << "] [ID:" << id
          << "] ";
  if (file != nullptr) {
    const char* base = file;
    for (const char* p = file; *p; ++p) {
      if (*p == '/' || *p == '\\') base = p + 1;
    }
    stream_ << "(" << base << ":" << line << "): ";
  }
}

LogMessage::~LogMessage() {
  stream_ << "\n";
  const std::string line = stream_.str();
  if (severity_ >= g_debugThreshold.load()) {
    Facility& f = F();
    bool toStderr;
    {
      std::lock_guard<std::recursive_mutex> guard(f.lock);
      toStderr = f.toStderr;
    }
    if (toStderr) {
      ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
      (void)ignored;
    }
  }
  Facility& f = F();
  std::lock_guard<std::recursive_mutex> guard(f.lock);
  for (auto& s : f.sinks) {
    if (severity_ >= s.second) s.first->OnLogMessage(code_, line);
  }
}

bool LogMessage::Loggable(LoggingSeverity severity) { return severity >= g_minThreshold.load(std::memory_order_relaxed); }

int LogMessage::GetMinLogSeverity() { return g_minThreshold.load(); }

void LogMessage::LogToDebug(LoggingSeverity severity) {
  Facility& f = F();
  std::lock_guard<std::recursive_mutex> guard(f.lock);
  f.debugThreshold = severity;
  g_debugThreshold = severity;
  UpdateMin(f);
}

void LogMessage::SetLogToStderr(bool enabled) {
  Facility& f = F();
  std::lock_guard<std::recursive_mutex> guard(f.lock);
  f.toStderr = enabled;
}

void LogMessage::AddLogToStream(LogSink* sink, LoggingSeverity severity) {
  Facility& f = F();
  std::lock_guard<std::recursive_mutex> guard(f.lock);
  auto it = std::find_if(f.sinks.begin(), f.sinks.end(), [&](auto& s) { return s.first == sink; });
  if (it != f.sinks.end()) {
    it->second = severity;
  } else {
    f.sinks.emplace_back(sink, severity);
  }
  UpdateMin(f);
}

void LogMessage::RemoveLogToStream(LogSink* sink) {
  Facility& f = F();
  std::lock_guard<std::recursive_mutex> guard(f.lock);
  f.sinks.erase(std::remove_if(f.sinks.begin(), f.sinks.end(), [&](auto& s) { return s.first == sink; }),
                f.sinks.end());
  UpdateMin(f);
}

}  // namespace morva_rtc
