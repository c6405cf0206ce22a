// Route-message modules: other libraries (the whiteboard) take every answer
// and notification of a protoType they registered for.
#pragma once

#include <cstdint>

namespace vantor {

constexpr int kRouteModuleSlots = 1001;  // protoType 0..1000

struct RouteMessageData {
  uint64_t timestamp;  // notifications: the payload's version field, else 0
  uint32_t clientNo;   // answers: the serial; notifications: 0
  int32_t reason;      // answers: protoErrorCode; notifications: 0
  int32_t protoType;
  int32_t msgType;     // -1 when the payload has none
  const char* data;    // valid during the call only
  int32_t dataLength;
};

using RouteMessageHandler = int (*)(RouteMessageData* data);

}  // namespace vantor
