// Class-area requests that have no manager of their own: groups in class,
// social requests, awards and glory, the live platform, red envelopes,
// sign-in and points, and interactions given as JSON. They go out on the
// class manager's protoType (24) with its router, each under a msgType of
// its own; answers (same msgType) and notifications come back through the
// class manager, which hands these msgTypes here. Every answer carries the
// JSON text the application receives.
//
// Reports run on the service manager's response thread; the JSON text is
// valid during the call only.
#pragma once

#include <cstdint>
#include <memory>

namespace comm {
class MsgDataInner;
}
namespace google::protobuf {
class MessageLite;
}

namespace vantor {

enum ClassExtraType : int32_t {
  kClassExtraGetGroupInitInfoRsq = 1001,
  kClassExtraGetGroupIconMetaRsq = 1002,
  kClassExtraSetHeadIconRsq = 1003,
  kClassExtraGetUserGroupIconInfoRsq = 1004,
  kClassExtraGetCurrentUserGroupRsq = 1005,
  kClassExtraMatchUserGroupingReq = 1006,
  kClassExtraConfirmGroupReq = 1007,
  kClassExtraGroupAggrInfoReq = 1008,
  kClassExtraGroupListInfoReq = 1009,
  kClassExtraGetClassmateReq = 1010,
  kClassExtraGetSwitchReq = 1011,
  kClassExtraGetThumbUpReq = 1012,
  kClassExtraGetPokeReq = 1013,
  kClassExtraGiveLovePCReq = 1014,
  kClassExtraGetVideoInfoReq = 1015,
  kClassExtraSendRedEnvelopeReq = 1016,
  kClassExtraGrabRedEnvelopeReq = 1017,
  kClassExtraRedEnvelopeInfoReq = 1018,
  kClassExtraEOLAwardOpenReq = 1019,
  kClassExtraEOLPersonalGloryOpenReq = 1020,
  kClassExtraGetEOLGloryStatisticsReq = 1021,
  kClassExtraGetScoreRankReq = 1022,
  kClassExtraGetEOLPersonalGloryReq = 1023,
  kClassExtraGetEOLGroupGloryReq = 1024,
  kClassExtraGetEOLAwardReq = 1025,
  kClassExtraLivePlatformAuthReq = 1026,
  kClassExtraLivePlatformMuteReq = 1027,
  kClassExtraSendPointReq = 1028,
  kClassExtraSignInReq = 1029,
  kClassExtraInteractiveReqV2 = 1030,
  kClassExtraQueryInteractiveReq = 1031,
  kClassExtraUserDataNotification = 1101,
  kClassExtraGroupDataNotification = 1102,
  kClassExtraUserStatusNotification = 1103,
  kClassExtraGrabRedEnvelopeNotify = 1104,
  kClassExtraGroupListNtf = 1105,
  kClassExtraEOLAwardAndCallDramaNtf = 1106,
  kClassExtraEOLPersonalGloryOpenNtf = 1107,
};
struct ClassExtraCallbacks {
  // An answer: its msgType, the request's client number, the JSON text (null
  // when the answer failed or could not be read) and the code (200 or the
  // failure's).
  void (*onRsp)(int32_t msgType, int32_t clientno, const char* json, int32_t code);
  // A notification: its msgType, the JSON text and the code.
  void (*onNtf)(int32_t msgType, const char* json, int32_t code);
};
// Copies the table; null leaves the installed one.
void setClassExtraCallbacks(const ClassExtraCallbacks* table);

// 171565 for a null tcpMsgIdOut; otherwise as RequestProtoBase's send.
int32_t sendClassExtraRequest(int32_t* tcpMsgIdOut, int32_t msgType,
                              const std::shared_ptr<google::protobuf::MessageLite>& message);

bool IsClassExtraAnswerType(int32_t msgType);
bool IsClassExtraNotificationType(int32_t msgType);
int32_t ReceiveClassExtraAnswer(int32_t clientno, const comm::MsgDataInner& wrapper, int32_t status);
int32_t ReceiveClassExtraNotification(const comm::MsgDataInner& wrapper, int32_t code);

}  // namespace vantor
