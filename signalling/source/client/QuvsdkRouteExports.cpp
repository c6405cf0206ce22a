// Route-module exports. Other libraries (the whiteboard) resolve them by
// name at run time, so their argument lists and results are fixed.
#include <cstdint>

#include "QorClient/QorClient.h"
#include "client/QuvsdkExport.h"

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
