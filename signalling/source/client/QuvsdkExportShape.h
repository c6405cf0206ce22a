// The shape every export of the SDK interface shares: one line in the SDK
// log with a log point of its own, missing texts shown as "null", and a
// serial number stored through the caller's pointer before the request is
// forwarded. Exports hold no lock of their own and may run on any thread.
#pragma once

#include <cstdint>

#include "QorClient/QorClient.h"
#include "Utility/SdkLog.h"
#include "client/QuvsdkExport.h"

namespace quvsdk {
namespace exports {

// How a text argument shows in a line.
inline const char* Text(const char* text) { return text != nullptr ? text : "null"; }
// How a text argument is sent where a missing one means an empty one.
inline const char* Empty(const char* text) { return text != nullptr ? text : ""; }
inline int Flag(bool value) { return value ? 1 : 0; }

// A fresh serial number of the service core, stored through `out` when it
// is given. Without a core the value is the core's refusal (negative), which
// the forward that follows answers with 171003.
inline int32_t TakeSerial(int32_t* out) {
  const int32_t serial = getSerialNunber();
  if (out != nullptr) *out = serial;
  return serial;
}

// The serial as a line shows it: -1 when the caller gave no pointer.
inline int32_t Shown(const int32_t* serial) { return serial != nullptr ? *serial : -1; }

// The flat layer numbers requests with unsigned 32-bit values.
inline uint32_t* AsClientNo(int32_t* serial) { return reinterpret_cast<uint32_t*>(serial); }

// The answer of a forward to a flat setter without a result: refused only
// without a core.
inline int CoreResult() { return ::vantor::FlatLayerCore() != nullptr ? 0 : 171003; }

}  // namespace exports
}  // namespace quvsdk

// Log points: each export file sets `kLogPointBase`, so a point is unique to
// its call site across the interface.
#define QUVSDK_LOG(...) ::quvsdk::WriteSdkLog(kLogPointBase + __LINE__, __VA_ARGS__)
