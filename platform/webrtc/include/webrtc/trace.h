// The engine's trace facility: one process-wide sink and level filter,
// alive while references are held (CreateTrace / ReturnTrace). Lines are
// laid out as "(hh:mm:ss:mmm |delta) LEVEL; MODULE; id; text".
#pragma once

#include <cstdarg>
#include <cstdint>

#include "webrtc/common_types.h"

namespace vantor_rtc {

// Longest text of one line; longer text is cut.
constexpr int kTraceMaxMessageSize = 2048;

class Trace {
 public:
  static void CreateTrace();
  static void ReturnTrace();
  static int32_t SetLevelFilter(uint32_t filter);
  static int32_t LevelFilter(uint32_t& filter);
  // Null removes the sink. A sink set here is called until it is replaced.
  static int32_t SetTraceCallback(TraceCallback* callback);
  // Passes the line to the sink when the trace is held and `level` is in
  // the filter; otherwise nothing is formatted.
  static void Add(TraceLevel level, TraceModule module, int32_t id, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  static void AddV(TraceLevel level, TraceModule module, int32_t id, const char* format, va_list args);
  static bool Enabled(TraceLevel level);
  // The module column's text ("MEDIA API" for module 25).
  static const char* ModuleName(int module);
};

// The trace lines of one kind of failure that a peer can repeat at will (a
// packet that fails to decrypt): the first kTraceRunInFull are written, then
// one of every kTraceRunEvery, so that a flood costs no line a packet. Used
// under its owner's lock.
class TraceRun {
 public:
  static constexpr uint64_t kTraceRunInFull = 20;
  static constexpr uint64_t kTraceRunEvery = 1000;
  // Counts one failure; true when its line is written.
  bool Next() {
    ++count_;
    return count_ <= kTraceRunInFull || count_ % kTraceRunEvery == 0;
  }
  uint64_t count() const { return count_; }

 private:
  uint64_t count_ = 0;
};

}  // namespace vantor_rtc

#define VANTOR_TRACE(level, module, id, ...) ::vantor_rtc::Trace::Add(level, module, id, __VA_ARGS__)
