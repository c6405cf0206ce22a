// The chatroom adapters of the client object: the service core's chatroom
// table points at them; each queues one event that a thread of its own
// hands to the application's chatroom table.
#pragma once

#include <cstdint>

#include "QorClient/QorCallbackTables.h"
#include "client/ClientQor.h"

namespace quvsdk {

// Log names "quvsdk::CClientQor::...".
struct CClientQorChatroom {
  static void on_wob_sendChatRoomMessage(uint32_t clientNo, int reason);
  static void on_wob_enterChatroom(uint32_t clientNo, int reason, const char* jsonString);
  static void on_wob_exitChatroom(uint32_t clientNo, int reason);
  static void on_wob_fetchChatroomInfo(uint32_t clientNo, int reason, const char* jsonString);
  static void on_wob_fetchChatroomMembers(uint32_t clientNo, int reason, const char* jsonString);
  static void on_wob_kickMember(uint32_t clientNo, int reason);
  static void on_wob_updateChatroomInfo(uint32_t clientNo, int reason);
  static void on_wob_updateChatRoomMemberRole(uint32_t clientNo, int reason);
  static void on_wob_updateMemberOption(uint32_t clientNo, int reason);
  static void on_wob_updateMyChatroomMemberInfo(uint32_t clientNo, int reason);
  static void on_wob_Chatroom_ReceiveNoVersionMessage(const char* jsonString);
};

constexpr uint32_t kEvtChatroomSendMessage = 601;
constexpr uint32_t kEvtChatroomEnter = 602;
constexpr uint32_t kEvtChatroomExit = 603;
constexpr uint32_t kEvtChatroomKickMember = 604;
constexpr uint32_t kEvtChatroomUpdateInfo = 605;
constexpr uint32_t kEvtChatroomUpdateMemberRole = 606;
constexpr uint32_t kEvtChatroomUpdateMemberOption = 607;
constexpr uint32_t kEvtChatroomUpdateMyMemberInfo = 608;
constexpr uint32_t kEvtChatroomFetchInfo = 609;
constexpr uint32_t kEvtChatroomFetchMembers = 610;
constexpr uint32_t kEvtChatroomMessage = 611;
constexpr uint32_t kEvtChatroomNotice = 612;

void on_wob_sendChatRoomMessageProc(CClientQor* client, CCallBackEvent& event);
void on_wob_enterChatroomProc(CClientQor* client, CCallBackEvent& event);
void on_wob_exitChatroomProc(CClientQor* client, CCallBackEvent& event);
void on_wob_kickMemberProc(CClientQor* client, CCallBackEvent& event);
void on_wob_updateChatroomInfoProc(CClientQor* client, CCallBackEvent& event);
void on_wob_updateChatRoomMemberRoleProc(CClientQor* client, CCallBackEvent& event);
void on_wob_updateMemberOptionProc(CClientQor* client, CCallBackEvent& event);
void on_wob_updateMyChatroomMemberInfoProc(CClientQor* client, CCallBackEvent& event);
void on_wob_fetchChatroomInfoProc(CClientQor* client, CCallBackEvent& event);
void on_wob_fetchChatroomMembersProc(CClientQor* client, CCallBackEvent& event);
void on_wob_Chatroom_ReceiveNoVersionMessageProc(CClientQor* client, CCallBackEvent& event);
void on_wob_Chatroom_ReceiveNoticeMessageProc(CClientQor* client, CCallBackEvent& event);

// Fills the eleven members of the service core's chatroom table.
void InstallChatroomAdapters(vantor::QorChatroomCallbacks& table);

// Pushed room messages and notices waiting for their delivery hold at most
// this many bytes of records (some 1,100 of the message record): a room
// that pushes faster than the application takes them loses the newest
// beyond it, counted, and nothing else waits behind them.
constexpr size_t kMaxQueuedChatroomBytes = 32u * 1024 * 1024;
// Room messages and notices refused so far because the queue was full.
uint64_t ChatroomPushesDropped();

}  // namespace quvsdk
