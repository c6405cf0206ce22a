/*
 * Turns per-packet reports into trace lines: consecutive packets are held back as a run, and
 * whatever breaks the run writes it first, so lines keep the order of the packets.
 */
#include "seq_log_line.h"

#include <cstdarg>
#include <cstdio>

#include "webrtc/trace.h"

namespace vantor_rtc {

// The text is built on the stack and cut to the trace's message size; a disabled info level skips
// the formatting.
void SeqLogLine::Write(const char* format, ...) {
  if (!Trace::Enabled(kTraceInfo)) return;
  char text[kTraceMaxMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Trace::Add(kTraceInfo, module_, traceId_, "times: %d%s", runLimit_, text);
}

void SeqLogLine::Flush() {
  if (runCount_ > 0) {
    Write(" (continuations %d: %lld--%lld) %s", runCount_, static_cast<long long>(runFirst_),
          static_cast<long long>(runLast_), runMessage_.c_str());
  }
  runCount_ = 0;
}

void SeqLogLine::Report(uint16_t seq, uint16_t previous, uint64_t counter, const std::string& message) {
  if (counter == 0) {
    Flush();
    Write(" (don't lost)%s", message.c_str());
    return;
  }
  // Wraps like the sequence numbers: 65535 to 0 is step 1, 10 to 8 is -2. A repeated number gives
  // 0 and is written as out-of-order.
  const int step = static_cast<int16_t>(static_cast<uint16_t>(seq - previous));
  if (step == 1) {
    if (runCount_ == 0) runFirst_ = seq;
    runLast_ = seq;
    runMessage_ = message;
    if (++runCount_ >= runLimit_) Flush();
    return;
  }
  Flush();
  if (step > 1) {
    const long long first = static_cast<uint16_t>(previous + 1), last = static_cast<uint16_t>(seq - 1);
    if (step == 2) {
      Write(" (lost %lld: %lld) %s", 1LL, first, message.c_str());
    } else {
      Write(" (lost %lld: %lld--%lld) %s", static_cast<long long>(step - 1), first, last, message.c_str());
    }
  } else {
    Write(" (out-of-order: %lld-->%lld) %s", static_cast<long long>(previous), static_cast<long long>(seq),
          message.c_str());
  }
}

}  // namespace vantor_rtc
