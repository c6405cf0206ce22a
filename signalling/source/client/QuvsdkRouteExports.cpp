// Route-module exports. Other libraries (the whiteboard) resolve them by
// name at run time, so their argument lists and results are fixed.
#include <cstddef>
#include <cstdint>

#include "QorClient/QorClient.h"
#include "client/QuvsdkExport.h"
#include "client/QuvsdkRouteExports.h"

// The record that registered modules receive, in the natural 64-bit layout
// both libraries compile against.
static_assert(offsetof(vantor::RouteMessageData, timestamp) == 0, "route record layout");
static_assert(offsetof(vantor::RouteMessageData, clientNo) == 8, "route record layout");
static_assert(offsetof(vantor::RouteMessageData, reason) == 12, "route record layout");
static_assert(offsetof(vantor::RouteMessageData, protoType) == 16, "route record layout");
static_assert(offsetof(vantor::RouteMessageData, msgType) == 20, "route record layout");
static_assert(offsetof(vantor::RouteMessageData, data) == 24, "route record layout");
static_assert(offsetof(vantor::RouteMessageData, dataLength) == 32, "route record layout");
static_assert(sizeof(vantor::RouteMessageData) == 40, "route record layout");

QUVSDK_API int RegisterRouteMessageModule(int32_t protoType, vantor::RouteMessageHandler handler) {
  return registerRouteMessageModule(protoType, handler);
}

QUVSDK_API int RouteModuleMessageEx(uint32_t* serialNum, int32_t protoType, int32_t msgType, const char* body,
                                    uint32_t bodyLen, const char* router, bool checkTimeOut, int32_t unused,
                                    bool front) {
  return qorSendRouteMessage(serialNum, protoType, msgType, body, bodyLen, router, checkTimeOut, unused, front);
}

QUVSDK_API int RouteModuleMessage(uint32_t* serialNum, int32_t protoType, const char* body, uint32_t bodyLen,
                                  int32_t unused, bool unusedFlag) {
  return sendMessage(serialNum, protoType, body, bodyLen, unused, unusedFlag);
}
