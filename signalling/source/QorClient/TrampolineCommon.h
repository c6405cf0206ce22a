// What every trampoline of the core callback table shares: the level of its
// trace line and the forms its texts take.
#pragma once

#include "Utility/common/TraceLog.h"

namespace vantor {

// Error when the reason is neither 0 nor 200.
inline int LevelForReason(int reason) { return reason == 0 || reason == 200 ? kTraceInfo : kTraceErr; }

// Handlers never receive a null text.
inline const char* EmptyIfNull(const char* text) { return text != nullptr ? text : ""; }

// Where the trace shows a missing text as "NULL".
inline const char* NullAsText(const char* text) { return text != nullptr ? text : "NULL"; }

// Transfer results report success as 200.
inline int ZeroAs200(int reason) { return reason == 0 ? 200 : reason; }

// The address of a handler for the trace line.
template <typename Fn>
const void* HandlerAddress(Fn fn) {
  return reinterpret_cast<const void*>(fn);
}

}  // namespace vantor
