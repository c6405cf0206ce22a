// A log line for a stream of numbered packets that writes runs of
// identical messages once: a run of packets following each other is
// written as " (continuations N: first--last)" (when the run reaches its
// limit or ends), a gap as " (lost N: first--last)" or " (lost N: n)", a
// step back as " (out-of-order: previous-->n)", and the first packet of a
// source as " (don't lost)". Each line begins with "times: " and the run
// limit and ends with the message of the packet that wrote it.
#pragma once

#include <cstdint>
#include <string>

#include "webrtc/common_types.h"

namespace vantor_rtc {

class SeqLogLine {
 public:
  SeqLogLine(int runLimit, TraceModule module, int32_t traceId)
      : runLimit_(runLimit), module_(module), traceId_(traceId) {}

  // One packet: its 16-bit sequence number and its message, with the
  // packets seen before it (0 for the first of a source) and the previous
  // number.
  void Report(uint16_t seq, uint16_t previous, uint64_t counter, const std::string& message);
  // Writes the run held back; the next packet starts afresh.
  void Flush();

 private:
  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const int runLimit_;
  const TraceModule module_;
  const int32_t traceId_;
  int runCount_ = 0;
  uint16_t runFirst_ = 0, runLast_ = 0;
  std::string runMessage_;
};

}  // namespace vantor_rtc
