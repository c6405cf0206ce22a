// The kit's log file: one manager per process, made by the first
// SetTraceLog or SetDebugLog and kept until the library unloads. It is a
// sink of the kit's log facility and the callback of the legacy trace; every
// line is written whole under the manager lock, and a file that grew past
// kMaxLogFileBytes is moved aside to "<path>_YYYYMMDD_hhmm" before the next
// line (when that name is taken the file grows on).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "MorvaMediaKit.h"
#include "webrtc/morva_file.h"
#include "webrtc/morva_logging.h"
#include "webrtc/morva_trace.h"

namespace morva_media_kit {

constexpr uint32_t kMaxLogFileBytes = 26214400;  // 25 MiB
constexpr size_t kLogLineBufferBytes = 1024;

// LogSeverity (0 none .. 4 verbose) to the facility's severity (5 .. 1).
morva_rtc::LoggingSeverity MapLogSeverity(int level);

class MorvaLogManager : public morva_rtc::LogSink, public TraceCallback {
 public:
  // The process's manager, made on first use.
  static MorvaLogManager* Instance();

  int OpenTraceFile(const char* path, int level);
  void OnLogMessage(int code, const std::string& line) override;
  void Print(TraceLevel level, const char* message, int length) override;
  // Writes at most 1023 bytes of `text` and a line feed; nothing for an
  // empty text; drops the line while no file is open.
  void WriteLine(const char* text, size_t length);
  // Under the manager lock. 0 when the file was moved, -1 when not.
  int RotateFile();

 private:
  MorvaLogManager() = default;
  ~MorvaLogManager() override = default;

  uint32_t size_ = 0;
  std::unique_ptr<morva_rtc::FileStream> file_ = std::make_unique<morva_rtc::FileStream>();
  std::string path_;
  std::recursive_mutex lock_;  // the manager lock
};

}  // namespace morva_media_kit
