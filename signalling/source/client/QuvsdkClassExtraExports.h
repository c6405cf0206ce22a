/*
 * Class-area requests of groups in class, social requests, awards and glory,
 * the live platform, red envelopes, sign-in and points, and interactions
 * given as JSON. Each stores its serial number through serialNum (171565 and
 * nothing sent when it is null) and returns 0 when the request went out; its
 * answer, a JSON text, arrives with that serial on the class slot named
 * here. A null text is sent as "".
 *
 * Notifications of this family: class slots 44 to 46 (user data, group data,
 * user status), 48 (an envelope another user grabbed), and slot 52 as
 * "onGroupListNtf", "onEOLAwardAndCallDramaNtf" and
 * "onEOLPersonalGloryOpenNtf".
 */
#ifndef QUVSDK_CLASS_EXTRA_EXPORTS_H
#define QUVSDK_CLASS_EXTRA_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Answer: class slot 29. */
QUVSDK_EXPORT int GetGroupInitInfoRsq(int* serialNum, uint64_t classId, const char* text1, const char* text2, uint64_t value1);
/* Answer: class slot 30. */
QUVSDK_EXPORT int GetGroupIconMetaRsq(int* serialNum, uint64_t classId, const char* text1);
/* Answer: class slot 31. */
QUVSDK_EXPORT int SetHeadIconRsq(int* serialNum, uint64_t classId, const char* text1, uint64_t value1, const char* text2);
/* Answer: class slot 32. */
QUVSDK_EXPORT int GetUserGroupIconInfoRsq(int* serialNum, uint64_t classId, const char* text1);
/* Answer: class slot 33. */
QUVSDK_EXPORT int GetCurrentUserGroupRsq(int* serialNum, uint64_t classId, const char* text1);
/* Answer: class slot 34. */
QUVSDK_EXPORT int MatchUserGroupingReq(int* serialNum, uint64_t classId, const char* text1, const char* text2);
/* Answer: class slot 35. */
QUVSDK_EXPORT int ConfirmGroupReq(int* serialNum, uint64_t classId, const char* text1, uint64_t value1, const char* text2, uint64_t value2, uint64_t value3);
/* Answer: class slot 36. */
QUVSDK_EXPORT int GroupAggrInfoReq(int* serialNum, uint64_t classId, const char* text1, uint64_t value1, const char* text2);
/* Answer: class slot 37. */
QUVSDK_EXPORT int GroupListInfoReq(int* serialNum, uint64_t classId, const char* text1, uint64_t value1, const char* text2);
/* Answer: class slot 38. */
QUVSDK_EXPORT int GetClassmateReq(int* serialNum, uint64_t userId, uint64_t groupId, uint64_t productId);
/* Answer: class slot 39. */
QUVSDK_EXPORT int GetSwitchReq(int* serialNum, uint64_t userId, uint64_t groupId, uint64_t productId);
/* Answer: class slot 40. */
QUVSDK_EXPORT int GetThumbUpReq(int* serialNum, uint64_t value1, uint64_t value2, uint64_t value3, uint64_t value4, const char* text1);
/* Answer: class slot 41. */
QUVSDK_EXPORT int GetPokeReq(int* serialNum, uint64_t value1, const char* text1, uint64_t value2, const char* text2);
/* Answer: class slot 42. */
QUVSDK_EXPORT int GiveLovePCReq(int* serialNum, uint64_t value1, const char* text1, uint64_t value2, uint64_t value3, uint64_t value4);
/* Answer: class slot 43. */
QUVSDK_EXPORT int GetVideoInfoReq(int* serialNum, uint64_t classId);
/* Answer: class slot 47. */
QUVSDK_EXPORT int SendRedEnvelopeReq(int* serialNum, uint64_t userId, const char* role, uint64_t count, uint64_t totalAmount, uint64_t envelopeId, uint64_t pathId, uint64_t actionId);
/* Answer: class slot 49. */
QUVSDK_EXPORT int GrabRedEnvelopeReq(int* serialNum, uint64_t envelopeId, uint64_t userId, const char* userName, uint64_t groupId);
/* Answer: class slot 50. */
QUVSDK_EXPORT int RedEnvelopeInfoReq(int* serialNum, uint64_t userId, const char* role, uint64_t envelopeId);
/* Answer: class slot 51 as "onEOLAwardOpenResp". */
QUVSDK_EXPORT int EOLAwardOpenReq(int* serialNum);
/* Answer: class slot 51 as "onEOLPersonalGloryOpenResp". */
QUVSDK_EXPORT int EOLPersonalGloryOpenReq(int* serialNum);
/* Answer: class slot 51 as "onGetEOLGloryStatisticsResp". */
QUVSDK_EXPORT int GetEOLGloryStatisticsReq(int* serialNum, uint64_t value1);
/* Answer: class slot 51 as "onGetScoreRankResp". */
QUVSDK_EXPORT int GetScoreRankReq(int* serialNum, uint64_t value1, int value2);
/* Answer: class slot 51 as "onGetEOLPersonalGloryResp". */
QUVSDK_EXPORT int GetEOLPersonalGloryReq(int* serialNum, uint64_t value1);
/* Answer: class slot 51 as "onGetEOLGroupGloryResp". */
QUVSDK_EXPORT int GetEOLGroupGloryReq(int* serialNum, uint64_t value1, uint64_t value2);
/* Answer: class slot 51 as "onGetEOLAwardResp". */
QUVSDK_EXPORT int GetEOLAwardReq(int* serialNum, uint64_t value1, uint64_t value2, const char* text1);
/* Answer: class slot 51 as "onLivePlatformAuthResp". */
QUVSDK_EXPORT int LivePlatformAuthReq(int* serialNum, uint64_t value1, uint64_t value2, const char* text1, const char* platformName, const char* text3, const char* clientVersion, const char* kitVersion, const char* macAddress, const char* text7, const char* text8, const char* text9);
/* Answer: class slot 51 as "onLivePlatformMuteResp". */
QUVSDK_EXPORT int LivePlatformMuteReq(int* serialNum, uint64_t value1, uint64_t value2, uint64_t value3);
/* Answer: class slot 51 as "onH5PointRsp". */
QUVSDK_EXPORT int SendPointReq(int* serialNum, uint64_t userId, uint64_t classId, const char* schoolId, const char* classCode, const char* data, const char* enter, uint64_t groupId);
/* Answer: class slot 51 as "onSignInResp". */
QUVSDK_EXPORT int SignInReq(int* serialNum, uint64_t userId, uint64_t productId, uint64_t liveId, uint64_t groupId);
/* Answer: class slot 22. */
QUVSDK_EXPORT int InteractiveReqV2(int* serialNum, const char* json, int reserved);
/* Answer: class slot 26. */
QUVSDK_EXPORT int QueryInteractiveReq(int* serialNum, const char* text1, uint64_t value1, unsigned int value2, bool flag1, bool flag2, bool flag3, unsigned int value3);

#ifdef __cplusplus
}
#endif

#endif /* QUVSDK_CLASS_EXTRA_EXPORTS_H */
