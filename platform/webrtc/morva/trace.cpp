/*
 * Formats trace lines and passes them to one process-wide callback. Add drops a line unless its
 * level passes the filter, at least one CreateTrace is still outstanding and a callback is set.
 * One mutex guards the count, the callback and the Print call itself, so lines arrive one at a
 * time, SetTraceCallback waits for a Print in progress, and a callback must not call Trace.
 */
#include "webrtc/morva_trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace morva_media_kit {
namespace {

constexpr int kTraceMaxMessageSize = 1024;

struct State {
  std::mutex lock;
  int references = 0;
  TraceCallback* callback = nullptr;
};

State& S() {
  // Never freed, so tracing still works while other statics are being destroyed.
  static State* state = new State;
  return *state;
}

const char* LevelName(TraceLevel level) {
  switch (level) {
    case kTraceStateInfo: return "STATEINFO";
    case kTraceWarning: return "WARNING";
    case kTraceError: return "ERROR";
    case kTraceCritical: return "CRITICAL";
    case kTraceApiCall: return "APICALL";
    case kTraceInfo: return "DEBUGINFO";
    default: return "";
  }
}

}  // namespace

void Trace::CreateTrace() {
  std::lock_guard<std::mutex> guard(S().lock);
  ++S().references;
}

void Trace::ReturnTrace() {
  std::lock_guard<std::mutex> guard(S().lock);
  if (S().references > 0) --S().references;
}

int32_t Trace::SetTraceCallback(TraceCallback* callback) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().callback = callback;
  return 0;
}

void Trace::Add(TraceLevel level, int32_t id, const char* format, ...) {
  if ((level & kTraceDefault) == 0) return;
  std::lock_guard<std::mutex> guard(S().lock);
  if (S().references == 0 || S().callback == nullptr) return;
  char message[kTraceMaxMessageSize];
  int n = std::snprintf(message, sizeof(message), "%s; %d; ", LevelName(level), static_cast<int>(id));
  if (n < 0 || n >= kTraceMaxMessageSize) return;
  va_list args;
  va_start(args, format);
  int m = std::vsnprintf(message + n, sizeof(message) - n, format, args);
  va_end(args);
  if (m < 0) return;
  int length = n + m;
  // vsnprintf returns the length the text wanted, not what fitted: a 12-byte prefix and 2000 bytes
  // of text give 2012, cut to 1023, and Print gets 1024 with the NUL.
  if (length > kTraceMaxMessageSize - 1) length = kTraceMaxMessageSize - 1;
  S().callback->Print(level, message, length + 1);
}

}  // namespace morva_media_kit
