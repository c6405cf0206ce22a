// The media engine's trace: state of QuvMedia_set_trace, the sink that
// carries the engine's lines to WriteLogToFile, and the lifecycle's file
// and banner steps.
//
// WriteLogToFile runs on every engine and library thread: formatting, the
// standard-output print and the hook run outside any lock; the file write,
// flush, size check and rotation run under the file lock, which
// QuvMedia_un_trace and the uninit calls take to close the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "webrtc/common_types.h"

namespace vantor_rtc {

class QuvMediaTraceCallBack : public TraceCallback {
 public:
  void Print(TraceLevel level, const char* message, int length) override;
};

}  // namespace vantor_rtc

namespace quvmedia {

constexpr const char* kDefaultLogName = "./mediaConsole.log";
constexpr int64_t kDefaultLogLimitBytes = 104857600;
constexpr int kLogLineBuffer = 2048;
// Room for the backup suffix "-YYYY-MM-DD_hh-mm-ss.bak" in 1024 bytes.
constexpr size_t kMaxLogNameBytes = 999;

// The engine filter for a QuvMedia_set_trace level.
uint32_t TraceFilterForLevel(int level);

// The lifecycle's steps: the banner (printed once between two uninits) and
// closing the log file when an uninit call ends the engine.
void PrintBannerIfPending();
void CloseTraceFile();

// Tests: the trace as a new process has it (off, default name, limit and
// no hook, banner pending).
void ResetTraceStateForTest();

}  // namespace quvmedia
