// Trampolines of the chatroom answers and pushes; they call the chatroom
// handler table.
#include "QorClient/CoreCallbackHandlers.h"

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "QorClient/TrampolineCommon.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"

#include <string>

namespace vantor {
namespace {

// Secret keys of an answer stay out of the line; an empty text stays empty.
std::string TraceText(const char* json) { return json[0] != '\0' ? TraceJson(json) : std::string(); }

}  // namespace

void receive_chatroom_push_nover_message(ServiceCore* core, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_Chatroom_ReceiveNoVersionMessage);
  static FrameLines lines;
  if (lines.Next()) {
    QUV_LOG(kTraceInfo, "on_wob_Chatroom_ReceiveNoVersionMessage=0x%p,jsonString=%s", HandlerAddress(fn),
            TraceJson(jsonString).c_str());
  }
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

void chatroom_sendMessage_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_sendChatRoomMessage);
  QUV_LOG(LevelForReason(reason), "on_wob_sendChatRoomMessage=0x%p clientNo=%u,reason=%d \n", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_enter_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_enterChatroom);
  const char* json = EmptyIfNull(jsonString);
  QUV_LOG(LevelForReason(reason), "on_wob_enterChatroom=0x%p clientNo=%u,reason=%d jsonString=%s \n", HandlerAddress(fn), clientno,
          reason, TraceText(json).c_str());
  if (fn != nullptr) fn(clientno, reason, json);
}

void chatroom_exit_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_exitChatroom);
  QUV_LOG(LevelForReason(reason), "on_wob_exitChatroom=0x%p clientNo=%u,reason=%d \n", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_fetchChatroomInfo_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_fetchChatroomInfo);
  const char* json = EmptyIfNull(jsonString);
  QUV_LOG(LevelForReason(reason), "on_wob_fetchChatroomInfo=0x%p clientNo=%u,reason=%d jsonString=%s \n", HandlerAddress(fn), clientno,
          reason, TraceText(json).c_str());
  if (fn != nullptr) fn(clientno, reason, json);
}

void chatroom_fetchChatroomMembers_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_fetchChatroomMembers);
  const char* json = EmptyIfNull(jsonString);
  QUV_LOG(LevelForReason(reason), "on_wob_fetchChatroomMembers=0x%p clientNo=%u,reason=%d jsonString=%s \n", HandlerAddress(fn), clientno,
          reason, TraceText(json).c_str());
  if (fn != nullptr) fn(clientno, reason, json);
}

void chatroom_kickMember_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_kickMember);
  QUV_LOG(LevelForReason(reason), "on_wob_kickMember=0x%p clientNo=%u,reason=%d \n", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateChatroomInfo_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateChatroomInfo);
  QUV_LOG(LevelForReason(reason), "on_wob_updateChatroomInfo=0x%p clientNo=%u,reason=%d \n", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateMemberOption_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateMemberOption);
  QUV_LOG(LevelForReason(reason), "on_wob_updateMemberOption=0x%p clientNo=%u,reason=%d \n", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateChatRoomMemberRole_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateChatRoomMemberRole);
  QUV_LOG(LevelForReason(reason), "on_wob_updateChatRoomMemberRole=0x%p clientNo=%u,reason=%d \n", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateMyChatroomMemberInfo_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateMyChatroomMemberInfo);
  QUV_LOG(LevelForReason(reason), "on_wob_updateMyChatroomMemberInfo=0x%p clientNo=%u,reason=%d \n", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

}  // namespace vantor
