#include "client/CallBackDispatch.h"

#include <atomic>
#include <map>
#include <mutex>

#include "client/ConferenceAdapters.h"
#include "client/ChatroomAdapters.h"
#include "client/MessageHandlers.h"
#include "client/SdkAdapters.h"

namespace quvsdk {
namespace {

struct CodeProc {
  uint32_t code;
  EventProc proc;
};

// Filled by the adapters as they are built, one row per event code.
constexpr CodeProc kCallBackProcs[] = {
    {kEvtGroupNotice, &onReceiveGroupNoticeMessageProc},
    {kEvtConferenceNotification, &onReceivedConferenceNotificationProc},
    {kEvtFriendsNotice, &onFriendsNoticeMessageProc},
    // connection and message adapters
    {kEvtSendCmdToRest, &onSendCmdToRestProc},
    {kEvtSendMcmMessage, &onSendMcmMessageProc},
    {kEvtDeleteMessage, &onDeleteMessageProc},
    {kEvtWithDrawMessage, &onWithDrawMessageProc},
    {kEvtReadMessage, &onReadMessageProc},
    {kEvtReceiveMcmCmdMessage, &onReceiveMcmCmdMessageProc},
    // presence adapters
    {kEvtGetPersonInfo, &onGetPersonInfoProc},
    {kEvtSetPersonInfo, &onSetPersonInfoProc},
    {kEvtGetUserState, &onGetUserStateProc},
    {kEvtPublishPresence, &onPublishPresenceProc},
    {kEvtPublishPresenceRx, &onPublishPresence_RXProc},
    {kEvtFriendsPresence, &onReceiveFriendsPublishPresenceProc},
    {kEvtGetOnlineMultiDevice, &onGetOnlineMultiDeviceProc},
    {kEvtMultiDeviceState, &onReceiveMultiDeviceStateProc},
    {kEvtFriendsPresenceRx, &onReceiveFriendsPublishPresence_RXProc},
    {kEvtSetTopContact, &onSetTopContactProc},
    {kEvtGetTopContact, &onGetTopContactProc},
    {kEvtSetOnlineSubState, &onSetOnlineSubStateProc},
    {kEvtSetMuteNotification, &onSetMuteNotificationProc},
    // group adapters
    {kEvtCreateGroup, &onCreateGroupProc},
    {kEvtDismissGroup, &onDismissGroupProc},
    {kEvtQuitGroup, &onQuitGroupProc},
    {kEvtJoinGroup, &onJoinGroupProc},
    {kEvtSetGroupMemberRole, &onSetGroupMemberRoleProc},
    {kEvtReplyRequestJoinGroup, &onReplyRequestJoinGroupProc},
    {kEvtReplyInviteJoinGroup, &onReplyInviteJoinGroupProc},
    {kEvtDeleteGroupMember, &onDeleteGroupMemberProc},
    {kEvtForbidMemberSpeakGroup, &onForbidMemberSpeakGroupProc},
    {kEvtSetGroupMessageRule, &onSetGroupMessageRuleProc},
    {kEvtQueryOwnGroup, &onQueryOwnGroupProc},
    {kEvtQueryGroupDetail, &onQueryGroupDetailProc},
    {kEvtModifyGroup, &onModifyGroupProc},
    {kEvtModifyGroupMemberCard, &onModifyGroupMemberCardProc},
    {kEvtQueryGroupMemberDetail, &onQueryGroupMemberDetailProc},
    // call adapters
    {kEvtNoCamera, &CClientQor::onNoCameraProc},
    {kEvtCallPaused, &CClientQor::onCallPausedProc},
    {kEvtCallResumed, &CClientQor::onCallResumedProc},
    {kEvtNoMicRecording, &CClientQor::onNoMicRecordingProc},
    {kEvtStartRecordP2P, &CClientQor::onStartRecordP2PProc},
    {kEvtStopRecordP2P, &CClientQor::onStopRecordP2PProc},
    {kEvtRecordP2pSwitchMember, &CClientQor::onRecordP2pSwitchMemberProc},
    {kEvtRecordP2pGetFileList, &CClientQor::onRecordP2pGetFileListProc},
    {kEvtRecordP2pDelete, &CClientQor::onRecordP2pDeleteProc},
    {kEvtInviteJoinGroup, &onInviteJoinGroupProc},
    {kEvtQueryGroupMemberCard, &onQueryGroupMemberCardProc},
    // chatroom adapters
    {kEvtChatroomSendMessage, &on_wob_sendChatRoomMessageProc},
    {kEvtChatroomEnter, &on_wob_enterChatroomProc},
    {kEvtChatroomExit, &on_wob_exitChatroomProc},
    {kEvtChatroomKickMember, &on_wob_kickMemberProc},
    {kEvtChatroomUpdateInfo, &on_wob_updateChatroomInfoProc},
    {kEvtChatroomUpdateMemberRole, &on_wob_updateChatRoomMemberRoleProc},
    {kEvtChatroomUpdateMemberOption, &on_wob_updateMemberOptionProc},
    {kEvtChatroomUpdateMyMemberInfo, &on_wob_updateMyChatroomMemberInfoProc},
    {kEvtChatroomFetchInfo, &on_wob_fetchChatroomInfoProc},
    {kEvtChatroomFetchMembers, &on_wob_fetchChatroomMembersProc},
    {kEvtChatroomMessage, &on_wob_Chatroom_ReceiveNoVersionMessageProc},
    {kEvtChatroomNotice, &on_wob_Chatroom_ReceiveNoticeMessageProc},
};

constexpr CodeProc kReceiveMsgProcs[] = {
    {kEvtReceiveMessage, &onReceiveMessageProc},
    {kEvtReceiveOfflineMessage, &onReceiveOfflineMessageProc},
    {kEvtReceiveFile, &onReceiveFileMessageProc},
    {kEvtReceiveMcmMessage, &onReceiveMcmMessageProc},
    {kEvtOfflineMessageComplete, &onOfflineMessageCompleteProc},
    // message adapters
    {kEvtSendTextMessage, &onSendTextMessageProc},
    {kEvtSendGroupMessage, &onSendGroupMessageProc},
    {kEvtReceiveNoVersionMessage, &onReceiveNoVersionMessageProc},
};

std::atomic<bool> g_hasOverrides{false};
std::mutex& OverrideLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::map<uint32_t, EventProc>& Overrides() {
  static auto* overrides = new std::map<uint32_t, EventProc>;
  return *overrides;
}

EventProc Override(uint32_t code) {
  if (!g_hasOverrides.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> guard(OverrideLock());
  auto found = Overrides().find(code);
  return found == Overrides().end() ? nullptr : found->second;
}

template <size_t N>
EventProc Find(const CodeProc (&table)[N], uint32_t code) {
  if (EventProc proc = Override(code)) return proc;
  for (const CodeProc& row : table) {
    if (row.code == code && row.proc != nullptr) return row.proc;
  }
  return nullptr;
}

}  // namespace

EventProc FindCallBackProc(uint32_t code) {
  if (EventProc proc = Find(kCallBackProcs, code)) return proc;
  // conference and meeting adapters
  return FindConferenceProc(code);
}
EventProc FindReceiveMsgProc(uint32_t code) { return Find(kReceiveMsgProcs, code); }

void SetDispatchOverrideForTest(uint32_t code, EventProc proc) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  if (proc == nullptr) {
    Overrides().erase(code);
  } else {
    Overrides()[code] = proc;
  }
  g_hasOverrides.store(!Overrides().empty(), std::memory_order_release);
}

}  // namespace quvsdk
