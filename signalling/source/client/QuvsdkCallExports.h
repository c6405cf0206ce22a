/*
 * One-to-one calls: placing, answering, holding and ending them, DTMF and
 * media-type switches, the peer's call data and the call options. A call or
 * meeting already in progress refuses a new one with 170486. Each forwards
 * to the call layer; 171003 without a service core.
 */
#ifndef QUVSDK_CALL_EXPORTS_H
#define QUVSDK_CALL_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _QuvCallStatistics {
  unsigned short fractionLost;
  unsigned int cumulativeLost;
  unsigned int extendedMax;
  unsigned int jitterSamples;
  int rttMs;
  unsigned int bytesSent;
  unsigned int packetsSent;
  unsigned int bytesReceived;
  unsigned int packetsReceived;
} _QuvCallStatistics;

/* The largest value GetCallData copies; its buffer needs one more byte. */
#define QUVSDK_CALL_DATA_MAX 4096

QUVSDK_EXPORT int MakeCall(char** callIdOut, int callType, const char* called);
QUVSDK_EXPORT int MakeCallEx(char** callIdOut, int callType, const char* called, const char* toThird);
QUVSDK_EXPORT int MakeCallBack(int* serialOut, const char* caller, const char* called, const char* callerDisplay,
                               const char* calledDisplay);
QUVSDK_EXPORT int AcceptCall(const char* callId);
QUVSDK_EXPORT int ReleaseCall(const char* callId, int reason);
QUVSDK_EXPORT int PauseCall(const char* callId);
QUVSDK_EXPORT int ResumeCall(const char* callId);
QUVSDK_EXPORT int SendDTMF(const char* callId, char dtmf);
QUVSDK_EXPORT int RequestSwitchCallMediaType(const char* callId, int video);
QUVSDK_EXPORT int ResponseSwitchCallMediaType(const char* callId, int video);
/* Copies the value of `key` in the answered call's user data, terminated,
 * into valueOut (QUVSDK_CALL_DATA_MAX + 1 bytes). 0 also when no pair has
 * the key; 170005 when the key text occurs nowhere; 170002 for a null
 * argument. */
QUVSDK_EXPORT int GetCallData(const char* key, char* valueOut);
QUVSDK_EXPORT int GetCallMemberUUID(const char** selfUuidOut, const char** partnerUuidOut);
QUVSDK_EXPORT int GetCallStatistics(const char* callId, bool bVideo, _QuvCallStatistics* statistics);
QUVSDK_EXPORT int GetCallType(const char* callId);
/* The current call's id, owned by the call layer; null without a call. */
QUVSDK_EXPORT const char* GetCurrentCall(void);
QUVSDK_EXPORT int SetSipCallTimeout(int timeout);
QUVSDK_EXPORT int SetRing(const char* fileName);
QUVSDK_EXPORT int SetRingback(const char* fileName);
QUVSDK_EXPORT int SetSDPProfile(int profileIndication, int profileCompatibility);
QUVSDK_EXPORT int SetNatTraversal(bool bNatP2P);
QUVSDK_EXPORT int SetMediaPacketTimeout(int timeout);

#ifdef __cplusplus
}
#endif

#endif
