/*
 * Starting, stopping and setting up the signalling SDK.
 *
 * Every export may be called from any thread and holds no lock of its own.
 * Texts are NUL-terminated and read during the call only. Request exports
 * store their serial number through their first pointer (when given)
 * before the request goes out, and return 0 when it was started.
 *
 * Codes of the exports themselves: 170001 a text over its bound, 170002 a
 * required text missing, 170006 logged out, 170099 not supported, 171003 no
 * service core (QUVSDK_Initialize not called), 171565 a missing id or serial
 * pointer of a class-business request.
 */
#ifndef QUVSDK_LIFECYCLE_EXPORTS_H
#define QUVSDK_LIFECYCLE_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the service core, registers the conference and chatroom handlers
 * and starts the delivery thread of instant messages. Returns the chatroom
 * registration's code; a failing core or conference registration is returned
 * at once. */
QUVSDK_EXPORT int QUVSDK_Initialize(void);
/* Confirms the last message version, logs out, frees the service core and
 * stops the delivery thread, waiting about 3 s for a member that holds it.
 * Returns the core's code. */
QUVSDK_EXPORT int QUVSDK_UnInitialize(void);

/* Logging. level < 0 switches every log off; level > 4 with a file name
 * switches the SDK log on (a bare name, or one in "./", logs into the "log"
 * folder beside the program); level > 9 also starts the service core's
 * trace at that level. */
QUVSDK_EXPORT int SetTraceFlag(int level, const char* logFileName);
/* As SetTraceFlag; logType 1 names the logs after the start time, lays them
 * out by day and hour below the file's folder and starts the hourly archive
 * (once per process). logDays of 0 or less keeps one day. */
QUVSDK_EXPORT void SetTraceFlagEX(int level, const char* logFileName, int logType, int logMaxSizeMB, int logDays);
/* The SDK's and the service core's version texts. The text belongs to the
 * SDK and stays valid until the next call. */
QUVSDK_EXPORT const char* GetSDKVersion(void);
/* A fresh serial number (never 0). */
QUVSDK_EXPORT int GetSerialNunber(void);
QUVSDK_EXPORT int GetSerialNumber(void);
/* On 0, *errCodeDescribeOut points to an SDK-owned text valid until the
 * next call. */
QUVSDK_EXPORT int QueryErrorDescribe(const char** errCodeDescribeOut, int errCodeIn);

/* Servers and transport. */
QUVSDK_EXPORT int SetServerAddress(const char* protobuf_addr, int protobuf_port, const char* filehttp_addr,
                                   int filehttp_port);
/* type 1 selects the sandbox environment. A null or empty file name reads
 * "sdk_server_config.xml" beside the program. */
QUVSDK_EXPORT int SetServerEnvType(int type, const char* serverXmlFileName);
QUVSDK_EXPORT int SetAccessServer(const char* addr, int port, bool bSSL);
QUVSDK_EXPORT int SetHttpsPort(int FilServerPort, int LvsPort, int ConnectorPort);
QUVSDK_EXPORT int EnableSecureTansport(bool bFileServerHttps, bool bLvsServerHttps, bool bConnectorServerTLS);
/* Not supported: always 170099. */
QUVSDK_EXPORT int SetInternalDNS(int internalDNS);
QUVSDK_EXPORT int SetNetworkProxy(const char* proxyHost, int proxyPort, int authType, const char* userName,
                                  const char* userPass, int proxyType);
QUVSDK_EXPORT int QorsetKeepAliveTimeout(int networkType, int seconds);
/* An address of 8 characters or fewer changes nothing. Always 0. */
QUVSDK_EXPORT int SetSrcExtIp(const char* ip);
QUVSDK_EXPORT void SetPulvarCDN(const char* cdn);
/* The media play time in milliseconds, whole (type is not read). */
QUVSDK_EXPORT int SetSyncTimestamp(int type, uint64_t timestamp);
QUVSDK_EXPORT int SetEnableSyncTimestamp(bool on);
QUVSDK_EXPORT void AppendUserData(int type, const char* data);
QUVSDK_EXPORT void SetUserCustomData(int reserved, const char* customData);
/* No effect: always 0. */
QUVSDK_EXPORT int HardwareSignalRequest(void);

#ifdef __cplusplus
}
#endif

#endif /* QUVSDK_LIFECYCLE_EXPORTS_H */
