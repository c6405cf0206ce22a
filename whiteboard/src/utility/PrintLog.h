// The whiteboard SDK's one process-wide logger. Off until SetTraceFlag
// enables it; every line goes to standard output and, when one is open, to
// the log file, under one lock so lines never interleave.
#pragma once

#include <cstdint>

namespace tavla {

enum LogLevel : int {
  kLogTrace = 0,
  kLogDebug = 1,
  kLogInfo = 2,
  kLogWarn = 3,
  kLogError = 4,
  kLogNone = 5,  // as a threshold: nothing is written
};

// A line holds at most this many bytes before its "\n".
constexpr int kLogLineMax = 8092;
// A log file this large or larger is deleted when logging is enabled.
constexpr int64_t kLogFileResetBytes = 104857600;
// Longest stored log path.
constexpr int kLogPathMax = 512;

// Writes one line: "MMDD hh:mm:ss mmm <file:line> <thread> [level] " and the
// formatted text, cut at kLogLineMax. `function` is accepted for the call
// sites' sake and not written. Returns 0.
int PrintLog(const char* file, int line, const char* function, int level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The logger half of tavlaSetTraceFlag: the low byte of `enable` switches
// logging, `level` is the threshold. Disabling closes the file; enabling opens
// `path` (or the stored one) for appending.
void SetTraceFlag(int enable, const char* path, int level);

// Threshold for the call-site gate; the gate costs one comparison.
int LogThreshold();

}  // namespace tavla

// Call-site gate: arguments are evaluated only when the level passes.
#define TAVLA_LOG(level, ...)                                                      \
  do {                                                                             \
    if (::tavla::LogThreshold() <= (level))                                        \
      ::tavla::PrintLog(__FILE__, __LINE__, __PRETTY_FUNCTION__, (level), __VA_ARGS__); \
  } while (0)
