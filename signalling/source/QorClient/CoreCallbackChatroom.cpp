// Trampolines of the chatroom answers and pushes; they call the chatroom
// handler table.
#include "QorClient/CoreCallbackHandlers.h"

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "QorClient/TrampolineCommon.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"

namespace vantor {

void receive_chatroom_push_nover_message(ServiceCore* core, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_Chatroom_ReceiveNoVersionMessage);
  QUV_LOG(kTraceInfo, "on_wob_Chatroom_ReceiveNoVersionMessage=0x%p,jsonString=%s", HandlerAddress(fn),
          TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

void chatroom_sendMessage_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_sendChatRoomMessage);
  QUV_LOG(LevelForReason(reason), "on_wob_sendChatRoomMessage=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_enter_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_enterChatroom);
  QUV_LOG(LevelForReason(reason), "on_wob_enterChatroom=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void chatroom_exit_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_exitChatroom);
  QUV_LOG(LevelForReason(reason), "on_wob_exitChatroom=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_fetchChatroomInfo_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_fetchChatroomInfo);
  QUV_LOG(LevelForReason(reason), "on_wob_fetchChatroomInfo=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void chatroom_fetchChatroomMembers_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_fetchChatroomMembers);
  QUV_LOG(LevelForReason(reason), "on_wob_fetchChatroomMembers=%p,clientno=%u,reason=%d,jsonString=%s", reinterpret_cast<void*>(fn), clientno, reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void chatroom_kickMember_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_kickMember);
  QUV_LOG(LevelForReason(reason), "on_wob_kickMember=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateChatroomInfo_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateChatroomInfo);
  QUV_LOG(LevelForReason(reason), "on_wob_updateChatroomInfo=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateMemberOption_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateMemberOption);
  QUV_LOG(LevelForReason(reason), "on_wob_updateMemberOption=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateChatRoomMemberRole_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateChatRoomMemberRole);
  QUV_LOG(LevelForReason(reason), "on_wob_updateChatRoomMemberRole=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void chatroom_updateMyChatroomMemberInfo_cb(ServiceCore* core, uint32_t clientno, int reason) {
  (void)core;
  auto fn = LoadMember(g_chatroom_cbInterface.on_wob_updateMyChatroomMemberInfo);
  QUV_LOG(LevelForReason(reason), "on_wob_updateMyChatroomMemberInfo=%p,clientno=%u,reason=%d", reinterpret_cast<void*>(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

}  // namespace vantor
