// The SDK's printf-style trace log: one line per call to standard output, to
// the host's line callback and to a size-rotated file. Off until
// OpenTraceLog; configured by the flat trace functions.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantor {

constexpr int kTraceErr = 10;
constexpr int kTraceWarning = 11;
constexpr int kTraceInfo = 12;
constexpr int kTraceDebug = 13;

// Receives each finished line (without newline). Called under the log's
// lock: it must not write to the trace log itself. The text is valid only
// during the call.
using TraceLineCallback = void (*)(const char* line);

// The trace line one site writes for each frame a peer sends: at most
// kFrameLinesPerSecond a second, so that a flood of frames cannot hold the
// threads that read them in their log. Safe from any thread.
//   static FrameLines lines;
//   if (lines.Next()) QUV_LOG_INFO(...);
// The frames that went without their line are told in one line when the
// site writes again.
class FrameLines {
 public:
  static constexpr int kFrameLinesPerSecond = 200;
  bool Next();

 private:
  std::atomic<int64_t> second_{0};
  std::atomic<int> lines_{0};
  std::atomic<uint64_t> skipped_{0};
};

}  // namespace vantor

// Returns the number of characters written, 0 when the line was dropped.
int WriteTraceLog(const char* file, int line, const char* function, int level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void OpenTraceLog();
// Safe while other threads write: they see the log disabled or finish first.
void CloseTraceLog();
// Moves the file to its next numbered backup and starts it empty.
void RotateTraceLog();

// Settings that the flat trace functions and the service core write.
void SetTraceLogLevel(int level);
int GetTraceLogLevel();
// A limit of 0 or less turns rotation off.
void SetTraceLogSizeLimitMb(int64_t megabytes);
// Copies at most 512 characters; null forgets the name.
void SetTraceLogFileName(const char* path);
void SetTraceLogCallback(vantor::TraceLineCallback callback);
bool IsTraceLogEnabled();
// Test seam: the bytes written and the backup number, which count for the
// whole process, start again from 0.
void ResetTraceLogRotationForTest();

#define QUV_LOG(level, ...) WriteTraceLog(__FILE__, __LINE__, __FUNCTION__, (level), __VA_ARGS__)
#define QUV_LOG_ERR(...) QUV_LOG(::vantor::kTraceErr, __VA_ARGS__)
#define QUV_LOG_WARN(...) QUV_LOG(::vantor::kTraceWarning, __VA_ARGS__)
#define QUV_LOG_INFO(...) QUV_LOG(::vantor::kTraceInfo, __VA_ARGS__)
#define QUV_LOG_DEBUG(...) QUV_LOG(::vantor::kTraceDebug, __VA_ARGS__)

// Log files that a writer holds open right now. A held file is not moved
// aside by the hourly archive: on Linux a rename under an open writer
// succeeds and the writer's lines would follow the file into the archive.
// Paths are compared after making them absolute and lexically normal.
void HoldLogFile(const char* path);
void ReleaseLogFile(const char* path);
bool IsLogFileHeld(const char* path);
