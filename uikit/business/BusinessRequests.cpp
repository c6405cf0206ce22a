#include "business/BusinessRequests.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "QuvsdkClassExports.h"
#include "QuvsdkClassExtraExports.h"
#include "native/logging/ModuleLoggers.h"

namespace client {
namespace business {
namespace {

int Logged(const char* text, int code) {
  LOG4CPLUS_INFO(log4cplus::Logger::getInstance(logger_names::kBusiness), text << code);
  return code;
}

}  // namespace

int Sdk_GroupInitInfoReq(u64 classId, const char* text1, const char* text2, u64 value) {
  int serial = 0;
  Logged("GroupInitInfoReq. result = ", ::GetGroupInitInfoRsq(&serial, classId, text1, text2, value));
  return serial;
}

int Sdk_GroupIconMetaReq(u64 classId, const char* text) {
  int serial = 0;
  return Logged("GroupIconMetaReq. result = ", ::GetGroupIconMetaRsq(&serial, classId, text));
}

int Sdk_SetHeadIconReq(u64 classId, const char* text1, u64 value, const char* text2) {
  int serial = 0;
  return Logged("SetHeadIconReq. result = ", ::SetHeadIconRsq(&serial, classId, text1, value, text2));
}

int Sdk_GetUserHeadIconInfoReq(u64 classId, const char* text) {
  int serial = 0;
  return Logged("GetUserHeadIconInfoReq. result = ", ::GetUserGroupIconInfoRsq(&serial, classId, text));
}

int Sdk_GetCurrentUserGroupReq(u64 classId, const char* text) {
  int serial = 0;
  return Logged("UserGroupInfoReq. result = ", ::GetCurrentUserGroupRsq(&serial, classId, text));
}

int Sdk_MatchUserGroupingReq(u64 classId, const char* text1, const char* text2) {
  int serial = 0;
  return Logged("MatchUserGroupingReq. result = ", ::MatchUserGroupingReq(&serial, classId, text1, text2));
}

int Sdk_ConfirmGroupReq(u64 classId, const char* text1, u64 value1, const char* text2, u64 value2, u64 value3) {
  int serial = 0;
  return Logged("ConfirmGroupReq. result = ", ::ConfirmGroupReq(&serial, classId, text1, value1, text2, value2, value3));
}

int Sdk_GiveLoveReq(u64 value1, const char* text, u64 value2, u64 value3, u64 value4) {
  int serial = 0;
  return Logged("GiveLoveReq. result = ", ::GiveLovePCReq(&serial, value1, text, value2, value3, value4));
}

int Sdk_GroupAggrInfoReq(u64 classId, const char* text1, u64 value, const char* text2) {
  int serial = 0;
  return Logged("GroupAggrReq. result = ", ::GroupAggrInfoReq(&serial, classId, text1, value, text2));
}

int Sdk_GroupListReq(u64 classId, const char* text1, u64 value, const char* text2) {
  int serial = 0;
  return Logged("GroupListReq. result = ", ::GroupListInfoReq(&serial, classId, text1, value, text2));
}

int Sdk_GetClassmateReq(u64 userId, u64 groupId, u64 productId) {
  int serial = 0;
  return Logged("GetClassmateReq. result = ", ::GetClassmateReq(&serial, userId, groupId, productId));
}

int Sdk_GetSwitchReq(u64 userId, u64 groupId, u64 productId) {
  int serial = 0;
  return Logged("GetSwitchReq. result = ", ::GetSwitchReq(&serial, userId, groupId, productId));
}

int Sdk_GetThumbUpReq(u64 value1, u64 value2, u64 value3, u64 value4, const char* text) {
  int serial = 0;
  return Logged("GetThumbUpReq. result = ", ::GetThumbUpReq(&serial, value1, value2, value3, value4, text));
}

int Sdk_GetPokeReq(u64 value1, const char* text1, u64 value2, const char* text2) {
  int serial = 0;
  return Logged("GetPokeReq. result = ", ::GetPokeReq(&serial, value1, text1, value2, text2));
}

int Sdk_GetVideoInfoReq(u64 classId) {
  int serial = 0;
  return Logged("GetVideoInfoReq. result = ", ::GetVideoInfoReq(&serial, classId));
}

int Sdk_SendRedEnvelopeReq(u64 userId, const char* role, u64 count, u64 totalAmount, u64 envelopeId, u64 pathId,
                           u64 actionId) {
  int serial = 0;
  return Logged("SendRedEnvelopeReq. result = ", ::SendRedEnvelopeReq(&serial, userId, role, count, totalAmount, envelopeId, pathId, actionId));
}

int Sdk_GrabRedEnvelopeReq(u64 envelopeId, u64 userId, const char* userName, u64 groupId) {
  int serial = 0;
  return Logged("GrabRedEnvelopeReq. result = ", ::GrabRedEnvelopeReq(&serial, envelopeId, userId, userName, groupId));
}

int Sdk_RedEnvelopeInfoReq(u64 userId, const char* role, u64 envelopeId) {
  int serial = 0;
  return Logged("RedEnvelopeInfoReq. result = ", ::RedEnvelopeInfoReq(&serial, userId, role, envelopeId));
}

int Sdk_EOLAwardOpenReq() {
  int serial = 0;
  return Logged("EOLAwardOpenReq. result = ", ::EOLAwardOpenReq(&serial));
}

int Sdk_EOLPersonalGloryOpenReq() {
  int serial = 0;
  return Logged("EOLPersonalGloryOpenReq. result = ", ::EOLPersonalGloryOpenReq(&serial));
}

int Sdk_GetEOLGloryStatisticsReq(u64 value) {
  int serial = 0;
  return Logged("GetEOLGloryStatisticsReq. result = ", ::GetEOLGloryStatisticsReq(&serial, value));
}

int Sdk_GetScoreRankReq(u64 classId, u64 rankId) {
  int serial = 0;
  return Logged("GetScoreRankReq. result = ", ::GetScoreRankReq(&serial, classId, static_cast<int>(static_cast<unsigned>(rankId))));
}

int Sdk_GetEOLPersonalGloryReq(u64 value) {
  int serial = 0;
  return Logged("GetEOLPersonalGloryReq. result = ", ::GetEOLPersonalGloryReq(&serial, value));
}

int Sdk_GetEOLGroupGloryReq(u64 value1, u64 value2) {
  int serial = 0;
  return Logged("GetEOLGroupGloryReq. result = ", ::GetEOLGroupGloryReq(&serial, value1, value2));
}

int Sdk_GetEOLAwardReq(u64 value1, u64 value2, std::string text) {
  int serial = 0;
  return Logged("GetEOLAwardReq. result = ", ::GetEOLAwardReq(&serial, value1, value2, text.c_str()));
}

}  // namespace business
}  // namespace client
