#pragma once
// The page's class-lifecycle, live-platform, sign-in, point and class
// configuration requests as the signalling object makes them: each calls the
// SDK's export of the same request with a serial of its own, logs the start
// code and returns it. The lifecycle requests keep the record, the
// whiteboard, the user centre and telemetry in step.

#include <string>

#include "native/userstatus/UserClassStatusMgr.h"

namespace client {
namespace business {

using u64 = unsigned long long;

int Sdk_EnterClassReq(u64 classId, const char* schoolId, const char* classCode, const char* userName,
                      const char* extraText, _QOR_USER_CLASS_REASON reason);
int Sdk_PrepareLesson(u64 classId, const char* schoolId, const char* classCode, const char* userName,
                      const char* extraText);
int Sdk_BeginClassReq(u64 classId, const char* schoolId, const char* classCode);
int Sdk_QueryClassAllMemberNum(u64 classId, const char* schoolId, const char* classCode);
int Sdk_EndClassReq(u64 classId, const char* schoolId, const char* classCode, int endType);
int Sdk_SendMsgReq(u64 classId, const char* schoolId, const char* classCode, const char* targets, const char* info,
                   unsigned int type);
int Sdk_LeaveClassReq(u64 classId, const char* schoolId, const char* classCode);
int Sdk_LivePlatformAuthReq(u64 value1, u64 value2, const char* text1, const char* platformName, const char* text3,
                            const char* clientVersion, const char* kitVersion, const char* macAddress,
                            const char* text7, const char* text8, const char* text9);
int Sdk_LivePlatformMuteReq(u64 value1, u64 value2, u64 value3);
int Sdk_SignInReq(u64 userId, u64 productId, u64 liveId, u64 groupId);
int Sdk_SendPointReq(u64 userId, u64 classId, const char* schoolId, const char* classCode, const char* data,
                     const char* enter, u64 groupId);
int Sdk_SetClassConfigReq(u64 userId, u64 classId, const char* classCode, const char* schoolId, const char* config);

}  // namespace business
}  // namespace client
