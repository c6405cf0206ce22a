#pragma once
// The signalling SDK's class callback table as the application fills it and
// hands it to SetClassCallBackFunction, which copies it whole. A null member
// means "not registered" for its event. The JSON texts belong to the SDK and
// live only for the call; answers take (serial, json, code), notifications
// (json, code).

#include <cstddef>

extern "C" {

typedef void (*ClassRspCallBack)(int tcpMsgIdOut, const char* jsonString, int errorCode);
typedef void (*ClassNtfCallBack)(const char* jsonString, int errorCode);
typedef void (*ClassLeaveRspCallBack)(int tcpMsgIdOut, const char* jsonString, int errorCode, unsigned int reason);
typedef void (*ClassNamedRspCallBack)(int tcpMsgIdOut, const char* eventName, const char* jsonString, int errorCode);
typedef void (*ClassNamedNtfCallBack)(const char* eventName, const char* jsonString, int errorCode);
typedef void (*ClassConnectionErrorCallBack)(int errorCode, const char* jsonString);
typedef void (*ClassReservedCallBack)();

struct ClassCallBackInterface {
  ClassRspCallBack onPrepareClassRsp;
  ClassRspCallBack onEnterClassRsp;
  ClassReservedCallBack reserved2;
  ClassReservedCallBack reserved3;
  ClassLeaveRspCallBack onLeaveClassRsp;
  ClassRspCallBack onBeginClassRsp;
  ClassRspCallBack onEndClassRsp;
  ClassRspCallBack onSendMsgRsp;
  ClassRspCallBack onQuerySubClassMemberRsp;
  ClassRspCallBack onBusinessHeartbeatRsp;
  ClassReservedCallBack reserved10;
  ClassNtfCallBack onEnterClassNtf;
  ClassNtfCallBack onLeaveClassNtf;
  ClassNtfCallBack onEnterSubClassNtf;
  ClassNtfCallBack onLeaveSubClassNtf;
  ClassNtfCallBack onBeginClassNtf;
  ClassNtfCallBack onEndClassNtf;
  ClassNtfCallBack onSendMsgNtf;
  ClassNtfCallBack onChangeClassNtf;
  ClassNtfCallBack onDeleteClassNtf;
  ClassNtfCallBack onChangePlatformNtf;
  ClassReservedCallBack reserved21;
  ClassRspCallBack onInteractiveRsp;
  ClassReservedCallBack reserved23;
  ClassReservedCallBack reserved24;
  ClassNtfCallBack onInteractiveNtf;
  ClassRspCallBack onQueryInteractiveRsp;
  ClassReservedCallBack reserved27;
  ClassReservedCallBack reserved28;
  ClassRspCallBack onGroupInitInfoRsp;
  ClassRspCallBack onGroupIconMetaRsp;
  ClassRspCallBack onSetHeadIconRsp;
  ClassRspCallBack onGetUserHeadIconInfoRsp;
  ClassRspCallBack onGetCurrentUserGroupRsp;
  ClassRspCallBack onMatchUserGroupingRsp;
  ClassRspCallBack onConfirmGroupRsp;
  ClassRspCallBack onGroupAggrInfoRsp;
  ClassRspCallBack onGroupListInfoRsp;
  ClassRspCallBack onGetClassmateRsp;
  ClassRspCallBack onGetSwitchRsp;
  ClassRspCallBack onGetThumbUpRsp;
  ClassRspCallBack onGetPokeRsp;
  ClassRspCallBack onGiveLoveRsp;
  ClassRspCallBack onGetVideoInfoRsp;
  ClassNtfCallBack onUserDataNotification;
  ClassNtfCallBack onGroupDataNotification;
  ClassNtfCallBack onUserStatusNotification;
  ClassRspCallBack onSendRedEnvelopeResp;
  ClassNtfCallBack onGrabRedEnvelopeNotify;
  ClassRspCallBack onGrabRedEnvelopeResp;
  ClassRspCallBack onRedEnvelopeInfoResp;
  ClassNamedRspCallBack onNamedEventRsp;
  ClassNamedNtfCallBack onNamedEventNtf;
  ClassConnectionErrorCallBack onConnectionError;
  ClassReservedCallBack reserved54;
  ClassReservedCallBack reserved55;
};

}  // extern "C"

static_assert(sizeof(ClassCallBackInterface) == 56 * sizeof(void*), "56 slots of the SDK's table");
static_assert(offsetof(ClassCallBackInterface, onLeaveClassRsp) == 4 * sizeof(void*), "slot 4");
static_assert(offsetof(ClassCallBackInterface, onEnterClassNtf) == 11 * sizeof(void*), "slot 11");
static_assert(offsetof(ClassCallBackInterface, onDeleteClassNtf) == 19 * sizeof(void*), "slot 19");
static_assert(offsetof(ClassCallBackInterface, onNamedEventRsp) == 51 * sizeof(void*), "slot 51");
