// The player kit's legacy trace facility: one process-wide callback that
// receives each trace line with its length counting the terminating zero.
// `Print` runs on the tracing thread under the facility's lock.
#pragma once

#include <cstdint>

namespace morva_media_kit {

enum TraceLevel : uint32_t {
  kTraceNone = 0x0000,
  kTraceStateInfo = 0x0001,
  kTraceWarning = 0x0002,
  kTraceError = 0x0004,
  kTraceCritical = 0x0008,
  kTraceApiCall = 0x0010,
  kTraceDefault = 0x00ff,
  kTraceInfo = 0x1000,
  kTraceAll = 0xffff,
};

class TraceCallback {
 public:
  virtual void Print(TraceLevel level, const char* message, int length) = 0;

 protected:
  virtual ~TraceCallback() = default;
};

class Trace {
 public:
  static void CreateTrace();
  static void ReturnTrace();
  // Null removes the callback; once this returns the old one is not called.
  static int32_t SetTraceCallback(TraceCallback* callback);
  // Passes "LEVEL; id; text" to the callback while the trace is held and
  // `level` is in the default filter.
  static void Add(TraceLevel level, int32_t id, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

}  // namespace morva_media_kit
