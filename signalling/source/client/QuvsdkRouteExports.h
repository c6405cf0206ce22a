/*
 * Route modules, raw middle-ware messages and the tools that decode what the
 * servers send. Any thread may call them.
 */
#ifndef QUVSDK_ROUTE_EXPORTS_H
#define QUVSDK_ROUTE_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raw middle-ware messages of a protocol type, to the server or to a user. */
QUVSDK_EXPORT int SendRawMsgToServer(int protoType, int msgType, const char* body);
QUVSDK_EXPORT int SendRawMsgToUser(int protoType, int msgType, const char* body);
/* Hands the message to common member 1 (onRecvRawMsgFromServer) as if the
 * server had sent it; nothing happens without a common structure. */
QUVSDK_EXPORT int RecvRawMsgFromServer(int protoType, int msgType, const char* body);

/* Decoding with the SDK's message-content key (a setting). The out buffer is
 * cleared first; inSize must be below outSize. 171030 for a null pointer, a
 * too small buffer or no key; 171003 without a service core. */
QUVSDK_EXPORT int DecryptTool(char* out, int outSize, const char* in, int inSize);
QUVSDK_EXPORT int DecryptBase64Tool(char* out, int outSize, const char* in);
/* Base64 text of zlib data, inflated into at most outSize bytes: 0, or
 * zlib's code (a too small buffer gives -5 and nothing beyond it is
 * written). */
QUVSDK_EXPORT int UncompressBase64Tool(char* out, int outSize, const char* in);

#ifdef __cplusplus
}

#include "QuvserviceManage/RouteMessage.h"

/* Route modules: the whiteboard library resolves these two by name. */
extern "C" QUVSDK_EXPORT int RegisterRouteMessageModule(int32_t protoType, vantor::RouteMessageHandler handler);
extern "C" QUVSDK_EXPORT int RouteModuleMessageEx(uint32_t* serialNum, int32_t protoType, int32_t msgType,
                                                  const char* body, uint32_t bodyLen, const char* router,
                                                  bool checkTimeOut, int32_t unused, bool front);
extern "C" QUVSDK_EXPORT int RouteModuleMessage(uint32_t* serialNum, int32_t protoType, const char* body,
                                                uint32_t bodyLen, int32_t unused, bool unusedFlag);
#endif

#endif /* QUVSDK_ROUTE_EXPORTS_H */
