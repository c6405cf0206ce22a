// Class-area requests without a manager of their own.
#include "client/QuvsdkClassExtraExports.h"

#include <memory>

#include "business/ClassExtraRequests.h"
#include "class/classextra.pb.h"
#include "client/QuvsdkExportShape.h"

namespace {

// Turns flat C calls into protobuf messages and hands them to vantor::sendClassExtraRequest, each
// with a kind constant naming the request. Each exported function follows the same path: build a
// fresh message, copy the arguments into it, take a serial while making the send call, log the
// outcome, and return the send result unchanged. Nothing is kept here between calls, and no answer
// is handled here; the caller pairs an answer with its request through the serial left in
// serialNum. The functions do not check their arguments, so the status for a null serialNum comes
// back from the send call.
constexpr int kLogPointBase = 47600;

using quvsdk::exports::Empty;
using quvsdk::exports::Shown;
using quvsdk::exports::TakeSerial;

// Fills the caller's variable and yields the same pointer, so taking a serial can sit inside the
// argument list of the send call. C++ evaluates arguments before the function body runs, so the
// serial is in place before any sending starts. A null pointer is passed on as it is, which lets
// the send call refuse it.
int32_t* Serial(int* serialNum) {
  TakeSerial(serialNum);
  return serialNum;
}

}  // namespace

// Has to stay a macro: __FUNCTION__ expands where it is used and so logs the name of the exported
// function, while a shared helper function would log its own name. The pointer goes through Shown
// instead of being dereferenced here, because this line also runs after a failed send, including
// one with a null serialNum.
#define EXTRA_LOG(ret, serialNum) QUVSDK_LOG("  %s, nRet:%d, serialNum:%d", __FUNCTION__, ret, Shown(serialNum))

// Despite the Rsq ending, this sends a request like the Req functions do; the same holds for the
// next four functions.
QUVSDK_API int GetGroupInitInfoRsq(int* serialNum, uint64_t classId, const char* text1, const char* text2, uint64_t value1) {
  auto m = std::make_shared<businesspb::ClassGetGroupInitInfoRsq>();
  m->set_classid(classId);
  // Empty comes between the pointer and the setter because a protobuf string setter given a null
  // char pointer would build a std::string from null, which is undefined behaviour. The other text
  // arguments in these functions are wrapped for the same reason.
  m->set_text1(Empty(text1));
  m->set_text2(Empty(text2));
  m->set_value1(value1);
  // The message class and the kind constant are chosen separately, and the send call takes many
  // message classes, so a new request copied from this one must change both. The kind has to match
  // the message, since the two together describe one request.
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetGroupInitInfoRsq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int GetGroupIconMetaRsq(int* serialNum, uint64_t classId, const char* text1) {
  auto m = std::make_shared<businesspb::ClassGetGroupIconMetaRsq>();
  m->set_classid(classId);
  m->set_text1(Empty(text1));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetGroupIconMetaRsq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// The number sits between the two texts in the signature, and the fields are set in that order.
// Exchanging text1 and text2 at a call site would still compile.
QUVSDK_API int SetHeadIconRsq(int* serialNum, uint64_t classId, const char* text1, uint64_t value1, const char* text2) {
  auto m = std::make_shared<businesspb::ClassSetHeadIconRsq>();
  m->set_classid(classId);
  m->set_text1(Empty(text1));
  m->set_value1(value1);
  m->set_text2(Empty(text2));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraSetHeadIconRsq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int GetUserGroupIconInfoRsq(int* serialNum, uint64_t classId, const char* text1) {
  auto m = std::make_shared<businesspb::ClassGetUserGroupIconInfoRsq>();
  m->set_classid(classId);
  m->set_text1(Empty(text1));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetUserGroupIconInfoRsq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int GetCurrentUserGroupRsq(int* serialNum, uint64_t classId, const char* text1) {
  auto m = std::make_shared<businesspb::ClassGetCurrentUserGroupRsq>();
  m->set_classid(classId);
  m->set_text1(Empty(text1));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetCurrentUserGroupRsq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// Both texts may be null independently: with text1 null and text2 "a", the message carries "" and
// "a", and the request still goes out.
QUVSDK_API int MatchUserGroupingReq(int* serialNum, uint64_t classId, const char* text1, const char* text2) {
  auto m = std::make_shared<businesspb::ClassMatchUserGroupingReq>();
  m->set_classid(classId);
  m->set_text1(Empty(text1));
  m->set_text2(Empty(text2));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraMatchUserGroupingReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// value2 and value3 are neighbours of the same type, so the compiler cannot notice if a caller
// swaps them.
QUVSDK_API int ConfirmGroupReq(int* serialNum, uint64_t classId, const char* text1, uint64_t value1, const char* text2, uint64_t value2, uint64_t value3) {
  auto m = std::make_shared<businesspb::ClassConfirmGroupReq>();
  m->set_classid(classId);
  m->set_text1(Empty(text1));
  m->set_value1(value1);
  m->set_text2(Empty(text2));
  m->set_value2(value2);
  m->set_value3(value3);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraConfirmGroupReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// Takes the same arguments as GroupListInfoReq; just the message class and the kind tell the two
// requests apart, and with them the slot on which the answer arrives.
QUVSDK_API int GroupAggrInfoReq(int* serialNum, uint64_t classId, const char* text1, uint64_t value1, const char* text2) {
  auto m = std::make_shared<businesspb::ClassGroupAggrInfoReq>();
  m->set_classid(classId);
  m->set_text1(Empty(text1));
  m->set_value1(value1);
  m->set_text2(Empty(text2));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGroupAggrInfoReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int GroupListInfoReq(int* serialNum, uint64_t classId, const char* text1, uint64_t value1, const char* text2) {
  auto m = std::make_shared<businesspb::ClassGroupListInfoReq>();
  m->set_classid(classId);
  m->set_text1(Empty(text1));
  m->set_value1(value1);
  m->set_text2(Empty(text2));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGroupListInfoReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// Identified by user, group and product, with no class id in the message. All three are uint64_t,
// so their order at the call site is the one thing that keeps them apart.
QUVSDK_API int GetClassmateReq(int* serialNum, uint64_t userId, uint64_t groupId, uint64_t productId) {
  auto m = std::make_shared<businesspb::ClassGetClassmateReq>();
  m->set_userid(userId);
  m->set_groupid(groupId);
  m->set_productid(productId);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetClassmateReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// Same three ids in the same order as GetClassmateReq; the kind decides which answer comes back.
QUVSDK_API int GetSwitchReq(int* serialNum, uint64_t userId, uint64_t groupId, uint64_t productId) {
  auto m = std::make_shared<businesspb::ClassGetSwitchReq>();
  m->set_userid(userId);
  m->set_groupid(groupId);
  m->set_productid(productId);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetSwitchReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// Carries no field named classId; the four numbers are passed on by position.
QUVSDK_API int GetThumbUpReq(int* serialNum, uint64_t value1, uint64_t value2, uint64_t value3, uint64_t value4, const char* text1) {
  auto m = std::make_shared<businesspb::ClassGetThumbUpReq>();
  m->set_value1(value1);
  m->set_value2(value2);
  m->set_value3(value3);
  m->set_value4(value4);
  m->set_text1(Empty(text1));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetThumbUpReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// Numbers and texts alternate here, unlike GetThumbUpReq, where the numbers come first.
QUVSDK_API int GetPokeReq(int* serialNum, uint64_t value1, const char* text1, uint64_t value2, const char* text2) {
  auto m = std::make_shared<businesspb::ClassGetPokeReq>();
  m->set_value1(value1);
  m->set_text1(Empty(text1));
  m->set_value2(value2);
  m->set_text2(Empty(text2));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetPokeReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int GiveLovePCReq(int* serialNum, uint64_t value1, const char* text1, uint64_t value2, uint64_t value3, uint64_t value4) {
  auto m = std::make_shared<businesspb::ClassGiveLovePCReq>();
  m->set_value1(value1);
  m->set_text1(Empty(text1));
  m->set_value2(value2);
  m->set_value3(value3);
  m->set_value4(value4);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGiveLovePCReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int GetVideoInfoReq(int* serialNum, uint64_t classId) {
  auto m = std::make_shared<businesspb::ClassGetVideoInfoReq>();
  m->set_classid(classId);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetVideoInfoReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// Amounts and ids are copied without a range check. The parameters are unsigned, so a negative
// argument wraps before it gets here: -1 becomes 18446744073709551615.
QUVSDK_API int SendRedEnvelopeReq(int* serialNum, uint64_t userId, const char* role, uint64_t count, uint64_t totalAmount, uint64_t envelopeId, uint64_t pathId, uint64_t actionId) {
  auto m = std::make_shared<businesspb::ClassSendRedEnvelopeReq>();
  m->set_userid(userId);
  m->set_role(Empty(role));
  m->set_count(count);
  m->set_totalamount(totalAmount);
  m->set_envelopeid(envelopeId);
  m->set_pathid(pathId);
  m->set_actionid(actionId);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraSendRedEnvelopeReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// envelopeId comes before userId here, while SendRedEnvelopeReq and RedEnvelopeInfoReq take userId
// first. Both are uint64_t, so a call written in the other order compiles and sends the ids
// exchanged.
QUVSDK_API int GrabRedEnvelopeReq(int* serialNum, uint64_t envelopeId, uint64_t userId, const char* userName, uint64_t groupId) {
  auto m = std::make_shared<businesspb::ClassGrabRedEnvelopeReq>();
  m->set_envelopeid(envelopeId);
  m->set_userid(userId);
  m->set_username(Empty(userName));
  m->set_groupid(groupId);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGrabRedEnvelopeReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int RedEnvelopeInfoReq(int* serialNum, uint64_t userId, const char* role, uint64_t envelopeId) {
  auto m = std::make_shared<businesspb::ClassRedEnvelopeInfoReq>();
  m->set_userid(userId);
  m->set_role(Empty(role));
  m->set_envelopeid(envelopeId);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraRedEnvelopeInfoReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int EOLAwardOpenReq(int* serialNum) {
  // There is nothing to fill in, yet the send call still needs a message object; the request is
  // told apart by its class and kind alone.
  auto m = std::make_shared<businesspb::ClassEOLAwardOpenReq>();
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraEOLAwardOpenReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int EOLPersonalGloryOpenReq(int* serialNum) {
  auto m = std::make_shared<businesspb::ClassEOLPersonalGloryOpenReq>();
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraEOLPersonalGloryOpenReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int GetEOLGloryStatisticsReq(int* serialNum, uint64_t value1) {
  auto m = std::make_shared<businesspb::ClassGetEOLGloryStatisticsReq>();
  m->set_value1(value1);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetEOLGloryStatisticsReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// value2 is a signed int, unlike value1, so the two have different ranges.
QUVSDK_API int GetScoreRankReq(int* serialNum, uint64_t value1, int value2) {
  auto m = std::make_shared<businesspb::ClassGetScoreRankReq>();
  m->set_value1(value1);
  m->set_value2(value2);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetScoreRankReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int GetEOLPersonalGloryReq(int* serialNum, uint64_t value1) {
  auto m = std::make_shared<businesspb::ClassGetEOLPersonalGloryReq>();
  m->set_value1(value1);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetEOLPersonalGloryReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// Differs from GetEOLPersonalGloryReq by a second number.
QUVSDK_API int GetEOLGroupGloryReq(int* serialNum, uint64_t value1, uint64_t value2) {
  auto m = std::make_shared<businesspb::ClassGetEOLGroupGloryReq>();
  m->set_value1(value1);
  m->set_value2(value2);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetEOLGroupGloryReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int GetEOLAwardReq(int* serialNum, uint64_t value1, uint64_t value2, const char* text1) {
  auto m = std::make_shared<businesspb::ClassGetEOLAwardReq>();
  m->set_value1(value1);
  m->set_value2(value2);
  m->set_text1(Empty(text1));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraGetEOLAwardReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// The numbered texts count positions among the nine texts: platformName takes the second place, so
// there is no text2, and clientVersion, kitVersion and macAddress take places four to six. All
// nine share one type, so keep the setters aligned with this order when adding or moving one.
QUVSDK_API int LivePlatformAuthReq(int* serialNum, uint64_t value1, uint64_t value2, const char* text1, const char* platformName, const char* text3, const char* clientVersion, const char* kitVersion, const char* macAddress, const char* text7, const char* text8, const char* text9) {
  auto m = std::make_shared<businesspb::ClassLivePlatformAuthReq>();
  m->set_value1(value1);
  m->set_value2(value2);
  m->set_text1(Empty(text1));
  m->set_platformname(Empty(platformName));
  m->set_text3(Empty(text3));
  m->set_clientversion(Empty(clientVersion));
  m->set_kitversion(Empty(kitVersion));
  m->set_macaddress(Empty(macAddress));
  m->set_text7(Empty(text7));
  m->set_text8(Empty(text8));
  m->set_text9(Empty(text9));
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraLivePlatformAuthReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int LivePlatformMuteReq(int* serialNum, uint64_t value1, uint64_t value2, uint64_t value3) {
  auto m = std::make_shared<businesspb::ClassLivePlatformMuteReq>();
  m->set_value1(value1);
  m->set_value2(value2);
  m->set_value3(value3);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraLivePlatformMuteReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int SendPointReq(int* serialNum, uint64_t userId, uint64_t classId, const char* schoolId, const char* classCode, const char* data, const char* enter, uint64_t groupId) {
  auto m = std::make_shared<businesspb::ClassSendPointReq>();
  m->set_userid(userId);
  m->set_classid(classId);
  m->set_schoolid(Empty(schoolId));
  m->set_classcode(Empty(classCode));
  m->set_data(Empty(data));
  m->set_enter(Empty(enter));
  m->set_groupid(groupId);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraSendPointReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// productId comes second and groupId last, while GetClassmateReq and GetSwitchReq take groupId
// before productId.
QUVSDK_API int SignInReq(int* serialNum, uint64_t userId, uint64_t productId, uint64_t liveId, uint64_t groupId) {
  auto m = std::make_shared<businesspb::ClassSignInReq>();
  m->set_userid(userId);
  m->set_productid(productId);
  m->set_liveid(liveId);
  m->set_groupid(groupId);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraSignInReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

QUVSDK_API int InteractiveReqV2(int* serialNum, const char* json, int reserved) {
  auto m = std::make_shared<businesspb::ClassInteractiveReqV2>();
  // The text is forwarded without being parsed, so malformed JSON is not noticed at this point. A
  // null becomes "", which is not a JSON document either.
  m->set_json(Empty(json));
  m->set_reserved(reserved);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraInteractiveReqV2, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}

// The three flags lie between 32-bit numbers, and C++ converts integers to bool silently. A caller
// who shifts its arguments by one and passes 5 as flag1 sends true, and the 5 is lost.
QUVSDK_API int QueryInteractiveReq(int* serialNum, const char* text1, uint64_t value1, unsigned int value2, bool flag1, bool flag2, bool flag3, unsigned int value3) {
  auto m = std::make_shared<businesspb::ClassQueryInteractiveReq>();
  m->set_text1(Empty(text1));
  m->set_value1(value1);
  m->set_value2(value2);
  m->set_flag1(flag1);
  m->set_flag2(flag2);
  m->set_flag3(flag3);
  m->set_value3(value3);
  const int ret = vantor::sendClassExtraRequest(Serial(serialNum), vantor::kClassExtraQueryInteractiveReq, m);
  EXTRA_LOG(ret, serialNum);
  return ret;
}
