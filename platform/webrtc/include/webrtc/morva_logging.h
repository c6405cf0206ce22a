// The player kit's log facility (namespace morva_rtc): every line carries
// the kit's prefix (local time, "[Morva] ", severity, thread, id, source
// position) and an event code, and goes to standard error from the debug
// threshold up and to every sink from that sink's threshold up.
//
// Nothing is written until a threshold is lowered; a statement below the
// lowest threshold builds nothing (MORVA_LOG does not evaluate its stream).
// Sinks are called under the facility's one lock, on the logging thread.
#pragma once

#include <sstream>
#include <string>

namespace morva_rtc {

enum LoggingSeverity { LS_VERBOSE = 1, LS_INFO = 2, LS_WARNING = 3, LS_ERROR = 4, LS_NONE = 5 };

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void OnLogMessage(int code, const std::string& line) = 0;
};

class LogMessage {
 public:
  // `file` may be null (no source position); `id` is a player id, -1 or 0.
  LogMessage(const char* file, int line, LoggingSeverity severity, int id, int code = 0);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  std::ostream& stream() { return stream_; }

  static bool Loggable(LoggingSeverity severity);
  static int GetMinLogSeverity();
  // Lines from `severity` up go to standard error (LS_NONE: none).
  static void LogToDebug(LoggingSeverity severity);
  static void SetLogToStderr(bool enabled);
  // Adds the sink, or changes its threshold when it is there already.
  static void AddLogToStream(LogSink* sink, LoggingSeverity severity);
  // Once this returns the sink is not called again.
  static void RemoveLogToStream(LogSink* sink);

 private:
  LoggingSeverity severity_;
  int code_;
  std::ostringstream stream_;
};

// Lets the macro below be an expression whose stream part is skipped.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

}  // namespace morva_rtc

#define MORVA_LOG_CODE(sev, id, code)                                      \
  !::morva_rtc::LogMessage::Loggable(::morva_rtc::sev)                     \
      ? (void)0                                                            \
      : ::morva_rtc::LogMessageVoidify() &                                 \
            ::morva_rtc::LogMessage(__FILE__, __LINE__, ::morva_rtc::sev, (id), (code)).stream()
#define MORVA_LOG(sev, id) MORVA_LOG_CODE(sev, id, 0)
