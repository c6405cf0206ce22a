#pragma once
// The class's group, social, red-envelope and glory requests of the page:
// one wrapper per SDK request, each supplying the serial, logging the
// outcome in the business log and returning the SDK's start code.
// Renderer thread; texts belong to the caller.

#include <string>

// The live-platform, sign-in, point and class-configuration wrappers.
#include "business/BusinessClassRequests.h"

namespace client {
namespace business {

using u64 = unsigned long long;

// Returns the request's serial (0 when the SDK gave none), not its code.
int Sdk_GroupInitInfoReq(u64 classId, const char* text1, const char* text2, u64 value);
int Sdk_GroupIconMetaReq(u64 classId, const char* text);
int Sdk_SetHeadIconReq(u64 classId, const char* text1, u64 value, const char* text2);
int Sdk_GetUserHeadIconInfoReq(u64 classId, const char* text);
int Sdk_GetCurrentUserGroupReq(u64 classId, const char* text);
int Sdk_MatchUserGroupingReq(u64 classId, const char* text1, const char* text2);
int Sdk_ConfirmGroupReq(u64 classId, const char* text1, u64 value1, const char* text2, u64 value2, u64 value3);
int Sdk_GiveLoveReq(u64 value1, const char* text, u64 value2, u64 value3, u64 value4);
int Sdk_GroupAggrInfoReq(u64 classId, const char* text1, u64 value, const char* text2);
int Sdk_GroupListReq(u64 classId, const char* text1, u64 value, const char* text2);
int Sdk_GetClassmateReq(u64 userId, u64 groupId, u64 productId);
int Sdk_GetSwitchReq(u64 userId, u64 groupId, u64 productId);
int Sdk_GetThumbUpReq(u64 value1, u64 value2, u64 value3, u64 value4, const char* text);
int Sdk_GetPokeReq(u64 value1, const char* text1, u64 value2, const char* text2);
int Sdk_GetVideoInfoReq(u64 classId);
int Sdk_SendRedEnvelopeReq(u64 userId, const char* role, u64 count, u64 totalAmount, u64 envelopeId, u64 pathId,
                           u64 actionId);
int Sdk_GrabRedEnvelopeReq(u64 envelopeId, u64 userId, const char* userName, u64 groupId);
int Sdk_RedEnvelopeInfoReq(u64 userId, const char* role, u64 envelopeId);
int Sdk_EOLAwardOpenReq();
int Sdk_EOLPersonalGloryOpenReq();
int Sdk_GetEOLGloryStatisticsReq(u64 value);
// The rank id goes to the SDK as its low 32 bits.
int Sdk_GetScoreRankReq(u64 classId, u64 rankId);
int Sdk_GetEOLPersonalGloryReq(u64 value);
int Sdk_GetEOLGroupGloryReq(u64 value1, u64 value2);
int Sdk_GetEOLAwardReq(u64 value1, u64 value2, std::string text);

}  // namespace business
}  // namespace client
