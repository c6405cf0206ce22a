// The adapters of the client object that the service core's handler record
// points at, their installation and the procedures of the events they
// queue.
#pragma once

#include <cstdint>

#include "QorClient/QorCallbackTables.h"
#include "client/ClientQor.h"

namespace quvsdk {

// Being constexpr at namespace scope, these constants have internal linkage, so the header can be
// included in many source files without a definition elsewhere. The number tells what an event is
// and the trailing note which queue carries it: 309 and 320 go through the callback queue, 311,
// 321 and 800 through the receive-message queue. All the event numbers in this header differ from
// one another, across both queues, and a new one has to keep it that way to be told apart by
// number.
constexpr uint32_t kEvtSendCmdToRest = 309;        // callback queue
constexpr uint32_t kEvtSendTextMessage = 311;      // receive-message queue
constexpr uint32_t kEvtDeleteMessage = 320;        // callback queue
constexpr uint32_t kEvtReceiveNoVersionMessage = 321;  // receive-message queue
constexpr uint32_t kEvtWithDrawMessage = 370;      // callback queue
constexpr uint32_t kEvtReadMessage = 371;          // callback queue
constexpr uint32_t kEvtSendMcmMessage = 373;       // callback queue
constexpr uint32_t kEvtReceiveMcmCmdMessage = 375;  // callback queue
constexpr uint32_t kEvtSendGroupMessage = 800;     // receive-message queue

// The procedures are free functions with one shared signature, so they can be called alike
// whatever the event is. The client object comes in as an argument, and the event as a non-const
// reference, which lets a procedure change it while handling it.
void onSendCmdToRestProc(CClientQor* client, CCallBackEvent& event);
void onSendTextMessageProc(CClientQor* client, CCallBackEvent& event);
void onSendGroupMessageProc(CClientQor* client, CCallBackEvent& event);
void onSendMcmMessageProc(CClientQor* client, CCallBackEvent& event);
void onReceiveNoVersionMessageProc(CClientQor* client, CCallBackEvent& event);
void onDeleteMessageProc(CClientQor* client, CCallBackEvent& event);
void onWithDrawMessageProc(CClientQor* client, CCallBackEvent& event);
void onReadMessageProc(CClientQor* client, CCallBackEvent& event);
void onReceiveMcmCmdMessageProc(CClientQor* client, CCallBackEvent& event);

// Presence and person adapters (log names "quvsdk::CClientQor::...").
struct CClientQorPresence {
  // Static members have no hidden object argument, so an adapter can be stored as a plain function
  // pointer in a handler record. An answer is tied to its request by clientNo alone, and reason
  // carries the result.
  static void onGetPersonInfo(uint32_t clientNo, int reason, const char* json);
  // Brings a 64-bit version number where the query answers bring a JSON text, so its event needs a
  // field wide enough for it.
  static void onSetPersonInfo(uint32_t clientNo, int reason, uint64_t version);
  static void onGetUserState(uint32_t clientNo, int reason, const char* json);
  static void onPublishPresence(uint32_t clientNo, int reason);
  static void onPublishPresence_RX(uint32_t clientNo, int reason);
  // A push, not an answer: without a clientNo there is no request record to look up, and without a
  // reason there is no failure to report. The same holds for onReceiveMultiDeviceState and
  // onReceiveFriendsPublishPresence_RX.
  static void onReceiveFriendsPublishPresence(const char* json);
  static void onGetOnlineMultiDevice(uint32_t clientNo, int reason, const char* json);
  static void onReceiveMultiDeviceState(const char* json);
  static void onReceiveFriendsPublishPresence_RX(const char* json);
  static void onSetOnlineSubState(uint32_t clientNo, int reason);
  static void onSetMuteNotification(uint32_t clientNo, int reason);
  static void onSetTopContact(uint32_t clientNo, int reason);
  static void onGetTopContact(uint32_t clientNo, int reason, const char* json);
};

// Every adapter of CClientQorPresence has one number here and one procedure below. A new adapter
// needs both, and its place in InstallPresenceAdapters as well.
constexpr uint32_t kEvtGetPersonInfo = 303;
constexpr uint32_t kEvtSetPersonInfo = 304;
constexpr uint32_t kEvtGetUserState = 305;
constexpr uint32_t kEvtPublishPresence = 308;
// The _RX forms have numbers of their own, 310 beside 308 and 346 beside 343, so their events can
// reach separate procedures.
constexpr uint32_t kEvtPublishPresenceRx = 310;
constexpr uint32_t kEvtFriendsPresence = 343;
constexpr uint32_t kEvtGetOnlineMultiDevice = 344;
constexpr uint32_t kEvtMultiDeviceState = 345;
constexpr uint32_t kEvtFriendsPresenceRx = 346;
constexpr uint32_t kEvtSetTopContact = 367;
constexpr uint32_t kEvtGetTopContact = 368;
constexpr uint32_t kEvtSetOnlineSubState = 437;
constexpr uint32_t kEvtSetMuteNotification = 438;

void onGetPersonInfoProc(CClientQor* client, CCallBackEvent& event);
void onSetPersonInfoProc(CClientQor* client, CCallBackEvent& event);
void onGetUserStateProc(CClientQor* client, CCallBackEvent& event);
void onPublishPresenceProc(CClientQor* client, CCallBackEvent& event);
void onPublishPresence_RXProc(CClientQor* client, CCallBackEvent& event);
void onReceiveFriendsPublishPresenceProc(CClientQor* client, CCallBackEvent& event);
void onGetOnlineMultiDeviceProc(CClientQor* client, CCallBackEvent& event);
void onReceiveMultiDeviceStateProc(CClientQor* client, CCallBackEvent& event);
void onReceiveFriendsPublishPresence_RXProc(CClientQor* client, CCallBackEvent& event);
void onSetTopContactProc(CClientQor* client, CCallBackEvent& event);
void onGetTopContactProc(CClientQor* client, CCallBackEvent& event);
void onSetOnlineSubStateProc(CClientQor* client, CCallBackEvent& event);
void onSetMuteNotificationProc(CClientQor* client, CCallBackEvent& event);

// Group adapters (log names "quvsdk::CClientQor::...").
struct CClientQorGroup {
  // The group id comes with the answer because SetCreateGroup, which stores the request, has none
  // to store: it knows the name, type and place of the group but no id.
  static void onCreateGroup(uint32_t clientNo, int reason, const char* groupId);
  // The answer names no group. Which group was meant can be learnt only through clientNo, the
  // serial number the request was sent under.
  static void onDismissGroup(uint32_t clientNo, int reason);
  static void onQuitGroup(uint32_t clientNo, int reason);
  static void onJoinGroup(uint32_t clientNo, int reason);
  static void onSetGroupMemberRole(uint32_t clientNo, int reason);
  static void onReplyRequestJoinGroup(uint32_t clientNo, int reason);
  static void onReplyInviteJoinGroup(uint32_t clientNo, int reason);
  static void onDeleteGroupMember(uint32_t clientNo, int reason);
  // Unlike the other member and rule changes around it, this answer also brings a JSON text.
  static void onForbidMemberSpeakGroup(uint32_t clientNo, int reason, const char* json);
  static void onSetGroupMessageRule(uint32_t clientNo, int reason);
  static void onQueryGroupDetail(uint32_t clientNo, int reason, const char* json);
  static void onQueryGroupMemberDetail(uint32_t clientNo, int reason, const char* json);
  static void onModifyGroup(uint32_t clientNo, int reason);
  static void onModifyGroupMemberCard(uint32_t clientNo, int reason);
  static void onQueryOwnGroup(uint32_t clientNo, int reason, const char* json);
  // Calls the application at once.
  static void onQueryGroupMember(uint32_t clientNo, int reason, const char* json);
  // Like onQueryGroupMember, it has no event number and no procedure in this header; the other 17
  // group adapters have both.
  static void onSearchPublicGroup(uint32_t clientNo, int reason, const char* json);
  static void onInviteJoinGroup(uint32_t clientNo, int reason, const char* json);
  static void onQueryGroupMemberCard(uint32_t clientNo, int reason, const char* json);
};

// The group numbers are not listed in numeric order: 329 and 337 stand at the end, 439 lies far
// from the rest. Search the whole header before choosing a new one.
constexpr uint32_t kEvtCreateGroup = 324;
constexpr uint32_t kEvtDismissGroup = 325;
constexpr uint32_t kEvtQuitGroup = 326;
constexpr uint32_t kEvtJoinGroup = 327;
constexpr uint32_t kEvtReplyRequestJoinGroup = 328;
constexpr uint32_t kEvtReplyInviteJoinGroup = 330;
constexpr uint32_t kEvtDeleteGroupMember = 336;
constexpr uint32_t kEvtForbidMemberSpeakGroup = 339;
constexpr uint32_t kEvtSetGroupMessageRule = 340;
constexpr uint32_t kEvtSetGroupMemberRole = 341;
constexpr uint32_t kEvtQueryOwnGroup = 331;
constexpr uint32_t kEvtQueryGroupDetail = 332;
constexpr uint32_t kEvtModifyGroup = 333;
constexpr uint32_t kEvtModifyGroupMemberCard = 338;
constexpr uint32_t kEvtQueryGroupMemberDetail = 439;
constexpr uint32_t kEvtInviteJoinGroup = 329;
constexpr uint32_t kEvtQueryGroupMemberCard = 337;

// A queued event is handled apart from the adapter that queued it. Where the procedure is the one
// to take the request record, an adapter that guards the record with FinalAnswerRecord must call
// Keep(), or the record is erased when the adapter returns.
void onCreateGroupProc(CClientQor* client, CCallBackEvent& event);
void onDismissGroupProc(CClientQor* client, CCallBackEvent& event);
void onQuitGroupProc(CClientQor* client, CCallBackEvent& event);
void onJoinGroupProc(CClientQor* client, CCallBackEvent& event);
void onSetGroupMemberRoleProc(CClientQor* client, CCallBackEvent& event);
void onReplyRequestJoinGroupProc(CClientQor* client, CCallBackEvent& event);
void onReplyInviteJoinGroupProc(CClientQor* client, CCallBackEvent& event);
void onDeleteGroupMemberProc(CClientQor* client, CCallBackEvent& event);
void onForbidMemberSpeakGroupProc(CClientQor* client, CCallBackEvent& event);
void onSetGroupMessageRuleProc(CClientQor* client, CCallBackEvent& event);
void onQueryOwnGroupProc(CClientQor* client, CCallBackEvent& event);
void onQueryGroupDetailProc(CClientQor* client, CCallBackEvent& event);
void onModifyGroupProc(CClientQor* client, CCallBackEvent& event);
void onModifyGroupMemberCardProc(CClientQor* client, CCallBackEvent& event);
void onQueryGroupMemberDetailProc(CClientQor* client, CCallBackEvent& event);
void onInviteJoinGroupProc(CClientQor* client, CCallBackEvent& event);
void onQueryGroupMemberCardProc(CClientQor* client, CCallBackEvent& event);

// Fills the group handlers.
void InstallGroupAdapters(vantor::QorGeneralCallbacks& handlers);

// Fills the presence and person handlers.
void InstallPresenceAdapters(vantor::QorGeneralCallbacks& handlers);

// Fills the connection, logout, telemetry and raw-message handlers.
void InstallConnectionAdapters(vantor::QorGeneralCallbacks& handlers);
// Fills the instant-message handlers.
void InstallMessageAdapters(vantor::QorGeneralCallbacks& handlers);

// Call events queued by the call adapters (callback queue).
constexpr uint32_t kEvtNoCamera = 430;
// The adapters and procedures behind the call events are not declared here, unlike those of the
// groups above; InstallCallAdapters is the way this header offers to reach them.
constexpr uint32_t kEvtCallPaused = 432;
constexpr uint32_t kEvtCallResumed = 433;
constexpr uint32_t kEvtNoMicRecording = 434;
constexpr uint32_t kEvtStartRecordP2P = 701;
constexpr uint32_t kEvtStopRecordP2P = 702;
constexpr uint32_t kEvtRecordP2pSwitchMember = 703;
constexpr uint32_t kEvtRecordP2pGetFileList = 704;
constexpr uint32_t kEvtRecordP2pDelete = 705;

// Fills the call, media and peer-to-peer recording handlers.
void InstallCallAdapters(vantor::QorGeneralCallbacks& handlers);

}  // namespace quvsdk
