// The kit's streaming log facility and its file sink. Every line has the
// head "[date time:ms] [rtmp_live_kit] [LS_xxx] [tid] (file:line): ", ends
// with one LF and is cut to the 1,024-byte line buffer. A line below every
// output's threshold is never formatted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>

#include "rtmp_live_kit.h"

namespace vantor_live_kit {

enum LoggingSeverity { LS_VERBOSE = 0, LS_INFO = 1, LS_WARNING = 2, LS_ERROR = 3, LS_NONE = 4 };

constexpr size_t kLogLineBufferSize = 1024;
constexpr uint32_t kLogRollSize = 26214400;

LoggingSeverity SeverityFromLevel(int level);

// Local time with milliseconds; replaceable for tests (nullptr restores
// the system's clock).
using LocalTimeSource = void (*)(struct tm* out, int* millis);
void SetLocalTimeSourceForTest(LocalTimeSource source);
// The roll size; 0 restores kLogRollSize.
void SetLogRollSizeForTest(uint32_t bytes);

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void WriteLine(const std::string& line) = 0;
};

// The file sink: append mode, a flush after every line, a roll to
// "<path>_YYYYMMDD_HHMM" once the file is past the roll size.
class LogManager : public LogSink {
 public:
  LogManager() = default;
  ~LogManager() override;
  void WriteLine(const std::string& line) override;
  // Re-targets the file; 0 or the open's error number.
  int Open(const char* path);
  void FlushFile();
  void CloseFile();

 private:
  void RollLocked();
  uint32_t bytesWritten_ = 0;
  FILE* file_ = nullptr;
  std::string path_;
  std::mutex lock_;
};

class LiveLogMessage {
 public:
  // `err` non-zero appends " : " and the system's text for it.
  LiveLogMessage(const char* file, int line, LoggingSeverity sev, int err = 0);
  ~LiveLogMessage();
  std::ostream& stream() { return stream_; }
  static bool Loggable(LoggingSeverity sev);

 private:
  const char* file_;
  int line_;
  LoggingSeverity sev_;
  int err_;
  std::ostringstream stream_;
};

}  // namespace vantor_live_kit

// Makes the streamed expression a void operand of "?:", so the macros are
// single statements that a caller's unbraced if/else cannot capture.
namespace vantor_live_kit {
struct LogVoidify {
  void operator&(std::ostream&) {}
};
}  // namespace vantor_live_kit

#define LIVE_LOG_SEV(sev)                                        \
  !::vantor_live_kit::LiveLogMessage::Loggable(sev)              \
      ? (void)0                                                  \
      : ::vantor_live_kit::LogVoidify() &                        \
            ::vantor_live_kit::LiveLogMessage(__FILE__, __LINE__, sev).stream()
#define LIVE_LOG(sev) LIVE_LOG_SEV(::vantor_live_kit::sev)
#define LIVE_LOG_ERR(sev, err)                                                          \
  !::vantor_live_kit::LiveLogMessage::Loggable(::vantor_live_kit::sev)                  \
      ? (void)0                                                                         \
      : ::vantor_live_kit::LogVoidify() &                                               \
            ::vantor_live_kit::LiveLogMessage(__FILE__, __LINE__, ::vantor_live_kit::sev, err).stream()
