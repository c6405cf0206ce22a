// Registration of the application's callback tables.
#include "client/CallBackTables.h"

#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include "Utility/SdkLog.h"
#include "client/ClientQor.h"
#include "client/QuvsdkExport.h"

namespace quvsdk {

std::atomic<const GeneralCallBackInterface*> g_GeneralCallBackInterface{nullptr};
std::atomic<const MessageCallBackInterface*> g_MessageCallBackInterface{nullptr};
std::atomic<const VoIPCallBackInterface*> g_VoipCallBackInterface{nullptr};
std::atomic<const MeetingCallBackInterface*> g_MeetingCallBackInterface{nullptr};
std::atomic<const ConfCallBackInterface*> g_ConfCallBackInterface{nullptr};
std::atomic<const ChatRoomCallBackInterface*> g_ChatRoomCallBackInterface{nullptr};
std::atomic<const CommonCallBackInterface*> g_CommonCallBackInterface{nullptr};
std::atomic<const ClassCallBackInterface*> g_ClassCallBackInterface{nullptr};
std::atomic<const CoursewareCallBackInterface*> g_CoursewareCallBackInterface{nullptr};
std::atomic<const QuestionCallBackInterface*> g_QuestionCallBackInterface{nullptr};
std::atomic<const TimerCallBackInterface*> g_TimerCallBackInterface{nullptr};

vantor::QorGeneralCallbacks g_ServiceCoreCallBack{};

namespace {

// The application's share-window and desktop-capture members go straight
// into the service core's record, so their types must be the slots' own.
static_assert(std::is_same<decltype(VoIPCallBackInterface::pfonShareWindowSizeChange),
                           decltype(vantor::QorGeneralCallbacks::onShareWindowSizeChange)>::value,
              "VoIP member 20 is the service core's slot 83");
static_assert(std::is_same<decltype(VoIPCallBackInterface::pfonShareDesktopCaptureErrCode),
                           decltype(vantor::QorGeneralCallbacks::onShareDesktopCaptureErrCode)>::value,
              "VoIP member 21 is the service core's slot 84");

constexpr const char* kGeneralNames[] = {
    "pfonLogInfo", "pfonLogOut", "pfonConnectState", "pfonSetPersonInfo", "pfonGetPersonInfo",
    "pfonGetUserState", "pfonPublishPresence", "pfonReceiveFriendsPublishPresence", "pfonSoftVersion",
    "pfonGetOnlineMultiDevice", "pfonReceiveMultiDeviceState", "pfonSendCmdToRest", "pfonPublishPresence_RX",
    "pfonReceiveFriendsPublishPresence_RX", "pfonSetOnlineSubState", "pfonSetMuteNotification",
};
constexpr const char* kMessageNames[] = {
    "pfonSendTextMessage", "pfonSendGroupMessage", "pfonReceiveMessage", "pfonReceiveOfflineMessage",
    "pfonSendMediaFile", "pfonDownloadFileComplete", "pfonRateOfProgressAttach", "pfonReceiveFile",
    "pfonOfflineMessageCount", "pfonGetOfflineMessage", "pfonOfflineMessageComplete", "pfonRecordingTimeOut",
    "pfonFinishedPlaying", "pfonRecordingAmplitude", "pfonDeleteMessage", "pfononReceiveNoVersionMessage",
    "pfonOnReceiveOperateNoticeMessage", "pfonSetTopContact", "pfonGetTopContact", "pfonWithDrawMessage",
    "pfonFriendsNoticeMessage", "pfonReadMessage", "pfonUploadVTMFileOrBuf",
    "pfonReceiveServerUndefineMessage", "pfonSendMcmMessage", "pfonReceiveMcmMessage",
    "pfonReceiveMcmCmdMessage", "pfonCreateGroup", "pfonDismissGroup", "pfonQuitGroup", "pfonJoinGroup",
    "pfonReplyRequestJoinGroup", "pfonInviteJoinGroup", "pfonReplyInviteJoinGroup", "pfonQueryOwnGroup",
    "pfonQueryGroupDetail", "pfonQueryGroupMemberDetail", "pfonModifyGroup", "pfonSearchPublicGroup",
    "pfonQueryGroupMember", "pfonDeleteGroupMember", "pfonQueryGroupMemberCard", "pfonModifyGroupMemberCard",
    "pfonForbidMemberSpeakGroup", "pfonSetGroupMessageRule", "pfonReceiveGroupNoticeMessage",
    "pfonSetGroupMemberRole", "pfonSearchPublicGroupPaging",
};
constexpr const char* kVoIPNames[] = {
    "pfnonCallEvents", "pfonMakeCallBack", "pfonCallIncoming", "pfonDtmfReceived",
    "pfonSwitchCallMediaTypeRequest", "pfonSwitchCallMediaTypeResponse", "pfonRemoteVideoRatio",
    "pfonNoCamera", "pfonNoMicRecording", "pfonFloorStatusNotify", "pfonInviteJoinThreePartConf",
    "pfonReceiveThreePartConfNotification", "pfonRequestThreeConfMemberVideo",
    "pfonCancelThreeConfMemberVideo", "pfonCallPaused", "pfonCallResumed", "pfonAudioData", "pfonVideoData",
    "pfonAudioCaptureData", "pfonVideoCaptureData", "pfonShareWindowSizeChange",
    "pfonShareDesktopCaptureErrCode", "pfonAudioEnergyFeedback", "pfonMultiTerminalRemoteVideoRatio",
    "pfonStartRecordP2P", "pfonStopRecordP2P", "pfonRecordP2pSwitchMember", "pfonRecordP2pGetFileList",
    "pfonRecordP2pDelete",
};
constexpr const char* kMeetingNames[] = {
    "pfonCreateInterphoneMeeting", "pfonControlInterphoneMic", "pfonReceiveInterphoneMeetingMessage",
    "pfonMeetingIncoming", "pfonReceiveVoiceMeetingMessage", "pfonReceiveVideoMeetingMessage",
    "pfonCreateMultimediaMeeting", "pfonJoinMeeting", "pfonQueryMeetingMembers",
    "pfonDismissMultiMediaMeeting", "pfonQueryMultiMediaMeetings", "pfonDeleteMemberMultiMediaMeeting",
    "pfonInviteJoinMultiMediaMeeting", "pfonPublishVideo", "pfonUnpublishVideo",
    "pfonRequestConferenceMemberVideo", "pfonCancelConferenceMemberVideo", "pfonExitMeeting",
    "pfonExitInterphoneMeeting", "pfonSetMeetingSpeakListen", "pfonQueryMultiMediaMeetingsPaging",
    "pfonSetMeetingMemberState", "pfonPublishShareData", "pfonUnpublishShareData",
};
constexpr const char* kConfNames[] = {
    "pfonReceivedConferenceNotification", "pfonReceivedConferenceThreePartNotification",
    "pfonCreateConference", "pfonDeleteConference", "pfonUpdateConference", "pfonUpdateHistoryConference",
    "pfonGetConferenceInfo", "pfonGetConferenceInfoList", "pfonGetHistoryConferenceInfoList",
    "pfonLockConference", "pfonMemberJoinConference", "pfonMemberQuitConference",
    "pfonUpdateConferenceMember", "pfonGetConferenceMemberInfo", "pfonGetConferenceMemberInfoList",
    "pfonConferenceInviteMember", "pfonConferenceMemberAcceptInvitation",
    "pfonConferenceMemberRejectInvitation", "pfonConferenceKickoutMember", "pfonSetConferenceMemberRole",
    "pfonGetHistoryConferenceMemberInfoList", "pfonConferenceSendCmd", "pfonConferenceMediaControl",
    "pfonConferenceRecord", "pfonGetConferenceRecordList", "pfonConferenceAudioPlay",
    "pfonConferenceStartPublishVideo", "pfonConferenceStopPublishVideo", "pfonConferenceStartScreenSharing",
    "pfonConferenceStopScreenSharing", "pfonConferenceStartPublishVoice", "pfonConferenceStopPublishVoice",
    "pfonConferenceRequestMemberVideo", "pfonConferenceCancelMemberVideo",
    "pfonConferenceStartWhiteboardSharing", "pfonConferenceStopWhiteboardSharing",
    "pfonReceivedConferenceInviteNotification", "pfonReceivedConferenceAppointmentNotification",
    "pfonReceivedConferenceBeforeStartNotification", "pfonReceivedConferenceBeforeEndNotification",
    "pfonReceivedConferenceEndNotification", "pfonConferenceGetAppSetting",
    "pfonConferenceParticipantNotification", "pfonGetConferenceRoomList", "pfonGetConferenceSummaryList",
    "pfonClassLiveErrorOther", "pfonAgoraCallBack", "pfonMediaVideoStream", "pfonClientRoleChangedCallBack",
    "pfonConferenceOpenWhiteboard", "pfonConferenceCloseWhiteboard", "pfonAutoShareDoc",
    "pfonSwitchWhiteboardOrDoc", "pfonClearWhiteboardCurrentPage", "pfonGotoWhiteboardPage",
    "pfonDrawUndoWhiteboard", "pfonDrawRedoWhiteboard", "reserved57", "reserved58", "reserved59",
};
constexpr const char* kChatRoomNames[] = {
    "pfon_wob_sendChatRoomMessage", "pfon_wob_enterChatroom", "pfon_wob_exitChatroom",
    "pfon_wob_fetchChatroomInfo", "pfon_wob_fetchChatroomMembers", "pfon_wob_kickMember",
    "pfon_wob_updateChatroomInfo", "pfon_wob_updateChatRoomMemberRole", "pfon_wob_updateMemberOption",
    "pfon_wob_updateMyChatroomMemberInfo", "pfon_wob_Chatroom_ReceiveNoVersionMessage",
    "pfon_wob_Chatroom_ReceiveNoticeMessage",
};

constexpr const char* kGroupWarnings[] = {
    "连接及初始化回调函数没有赋值",    "IM相关功能回调函数没有赋值",     "实时音视频相关功能回调函数没有赋值",
    "会议相关功能回调函数没有赋值",    "新版会议相关功能回调函数没有赋值", "直播聊天室相关功能回调函数没有赋值",
};

// Copies superseded by a later registration: kept, never freed.
std::mutex& RetiredLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::vector<const void*>& Retired() {
  static auto* retired = new std::vector<const void*>;
  return *retired;
}

template <typename Table>
Table* NewCopy(const std::atomic<const Table*>& published) {
  const Table* previous = published.load(std::memory_order_acquire);
  return previous != nullptr ? new Table(*previous) : new Table{};
}

template <typename Table>
void Publish(std::atomic<const Table*>& published, const Table* fresh) {
  const Table* previous = published.exchange(fresh, std::memory_order_acq_rel);
  if (previous == nullptr) return;
  std::lock_guard<std::mutex> guard(RetiredLock());
  Retired().push_back(previous);
}

// How a setter logs the members it copies; a member whose bit is set in
// `quiet` is copied without a line.
struct MemberLog {
  const char* setter;
  const char* parameter;
  const char* const* names;
  uint64_t quiet = 0;
};

// Copies the listed members one by one, each followed by its line.
template <typename Table, size_t N>
void CopyMembers(Table* copy, const Table* source, const int (&order)[N], const MemberLog& log,
                 const char* separator = "  ") {
  auto* dst = reinterpret_cast<void**>(copy);
  auto* src = reinterpret_cast<void* const*>(source);
  for (int slot : order) {
    dst[slot] = src[slot];
    if ((log.quiet >> slot) & 1u) continue;
    WriteSdkLog(__LINE__, "      %s%s%s->%s === %p", log.setter, separator, log.parameter, log.names[slot],
                src[slot]);
  }
}

template <typename Table>
void CopyWhole(std::atomic<const Table*>& published, const Table* source) {
  if (source == nullptr) return;
  Publish(published, static_cast<const Table*>(new Table(*source)));
}

std::mutex& AgoraLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
AdaptAgoraCallback& AgoraCallback() {
  static auto* callback = new AdaptAgoraCallback;
  return *callback;
}

}  // namespace

bool CheckCallBackInterface(const void* copy, int group) {
  if (copy != nullptr) return true;
  if (group >= 0 && group < static_cast<int>(sizeof kGroupWarnings / sizeof kGroupWarnings[0])) {
    WriteSdkLog(__LINE__, "%s", kGroupWarnings[group]);
  }
  return false;
}

AdaptAgoraCallback GetAdaptAgoraCallback() {
  std::lock_guard<std::mutex> guard(AgoraLock());
  return AgoraCallback();
}

}  // namespace quvsdk

using namespace quvsdk;

QUVSDK_API int SetGeneralCallBackFuction(const GeneralCallBackInterface* generalInterface) {
  static constexpr const char* kName = "SetGeneralCallBackFuction";
  if (generalInterface == nullptr) return 0;
  WriteSdkLog(__LINE__, "      %s  start!!", kName);
  GeneralCallBackInterface* copy = NewCopy(g_GeneralCallBackInterface);
  const MemberLog log{kName, "generalInterface", kGeneralNames};
  static constexpr int kSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  CopyMembers(copy, generalInterface, kSlots, log);
  static constexpr int kLastSlots[] = {14, 15};
  CopyMembers(copy, generalInterface, kLastSlots, log, ", ");
  Publish(g_GeneralCallBackInterface, static_cast<const GeneralCallBackInterface*>(copy));
  return 0;
}

QUVSDK_API int SetMessageCallBackFunction(const MessageCallBackInterface* messageInterface) {
  static constexpr const char* kName = "SetMessageCallBackFunction";
  if (messageInterface == nullptr) return 0;
  WriteSdkLog(__LINE__, "      %s  start!", kName);
  MessageCallBackInterface* copy = NewCopy(g_MessageCallBackInterface);
  static constexpr int kSlots[] = {0,  1,  24, 25, 26, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                   13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 22, 27, 28, 29, 30, 31,
                                   32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
  CopyMembers(copy, messageInterface, kSlots, MemberLog{kName, "messageInterface", kMessageNames});
  Publish(g_MessageCallBackInterface, static_cast<const MessageCallBackInterface*>(copy));
  return 0;
}

QUVSDK_API int SetVoIPCallBackFuction(const VoIPCallBackInterface* voipInterface) {
  static constexpr const char* kName = "SetVoIPCallBackFuction";
  if (voipInterface == nullptr) return 0;
  WriteSdkLog(__LINE__, "      %s  strat!!", kName);
  VoIPCallBackInterface* copy = NewCopy(g_VoipCallBackInterface);
  // Floor status (9) is taken too: its adapter exists and would otherwise
  // drop every report.
  static constexpr int kSlots[] = {0,  1,  2,  3,  4,  5,  6,  23, 7,  8,  24, 25, 26, 27, 28,
                                   9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
  CopyMembers(copy, voipInterface, kSlots, MemberLog{kName, "voipInterface", kVoIPNames});
  // The share-window and desktop-capture members are the service core's own
  // handlers; slot 84 is replaced by the SDK's adapter at initialisation.
  __atomic_store_n(&g_ServiceCoreCallBack.onShareWindowSizeChange, voipInterface->pfonShareWindowSizeChange,
                   __ATOMIC_RELEASE);
  __atomic_store_n(&g_ServiceCoreCallBack.onShareDesktopCaptureErrCode,
                   voipInterface->pfonShareDesktopCaptureErrCode, __ATOMIC_RELEASE);
  Publish(g_VoipCallBackInterface, static_cast<const VoIPCallBackInterface*>(copy));
  return 0;
}

QUVSDK_API int SetMeetingCallBackFuction(const MeetingCallBackInterface* meetingInterface) {
  static constexpr const char* kName = "SetMeetingCallBackFuction";
  if (meetingInterface == nullptr) return 0;
  WriteSdkLog(__LINE__, "      %s  start!", kName);
  MeetingCallBackInterface* copy = NewCopy(g_MeetingCallBackInterface);
  // The paged meeting list (20) is taken too, so paged answers arrive.
  static constexpr int kSlots[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  CopyMembers(copy, meetingInterface, kSlots, MemberLog{kName, "meetingInterface", kMeetingNames});
  Publish(g_MeetingCallBackInterface, static_cast<const MeetingCallBackInterface*>(copy));
  return 0;
}

QUVSDK_API void SetConfCallBackFuction(const ConfCallBackInterface* confInterface) {
  static constexpr const char* kName = "SetConfCallBackFuction";
  if (confInterface == nullptr) return;
  ConfCallBackInterface* copy = NewCopy(g_ConfCallBackInterface);
  // Whiteboard sharing (34, 35) and the outside service's live results (46)
  // are taken too; 57 and 58 are unused.
  static constexpr int kSlots[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                   41, 42, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 36, 37, 38, 39, 40,
                                   43, 44, 45, 34, 35, 46};
  // Only 0 to 14, 19 to 21, 37 to 40, 42 to 45, 47 and 48 are named in the log.
  constexpr auto kRange = [](int from, int to) {
    uint64_t bits = 0;
    for (int slot = from; slot <= to; ++slot) bits |= uint64_t{1} << slot;
    return bits;
  };
  constexpr uint64_t kNamed = kRange(0, 14) | kRange(19, 21) | kRange(37, 40) | kRange(42, 45) | kRange(47, 48);
  CopyMembers(copy, confInterface, kSlots, MemberLog{kName, "confInterface", kConfNames, ~kNamed});
  copy->reserved59 = confInterface->reserved59;
  Publish(g_ConfCallBackInterface, static_cast<const ConfCallBackInterface*>(copy));
}

QUVSDK_API int SetChatRoomCallBackFuction(const ChatRoomCallBackInterface* chatRoomInterface) {
  static constexpr const char* kName = "SetChatRoomCallBackFuction";
  if (chatRoomInterface == nullptr) return 0;
  ChatRoomCallBackInterface* copy = NewCopy(g_ChatRoomCallBackInterface);
  static constexpr int kSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  CopyMembers(copy, chatRoomInterface, kSlots, MemberLog{kName, "chatRoomInterface", kChatRoomNames});
  Publish(g_ChatRoomCallBackInterface, static_cast<const ChatRoomCallBackInterface*>(copy));
  return 0;
}

QUVSDK_API int SetCommonCallBackFunction(const CommonCallBackInterface* commonInterface) {
  static constexpr const char* kName = "SetCommonCallBackFunction";
  if (commonInterface == nullptr) return 0;
  WriteSdkLog(__LINE__, "      %s  start!!", kName);
  CommonCallBackInterface* copy = NewCopy(g_CommonCallBackInterface);
  copy->onCommonRsp = commonInterface->onCommonRsp;
  copy->onRecvRawMsgFromServer = commonInterface->onRecvRawMsgFromServer;
  copy->onRecvRawMsgFromUser = commonInterface->onRecvRawMsgFromUser;
  WriteSdkLog(__LINE__, "      %s  g_CommonCallBackInterface->onCommonRsp = %p", kName,
              reinterpret_cast<void*>(copy->onCommonRsp));
  Publish(g_CommonCallBackInterface, static_cast<const CommonCallBackInterface*>(copy));
  return 0;
}

QUVSDK_API void SetClassCallBackFunction(const ClassCallBackInterface* classInterface) {
  CopyWhole(g_ClassCallBackInterface, classInterface);
}

QUVSDK_API void SetCoursewareCallbackFunction(const CoursewareCallBackInterface* coursewareInterface) {
  CopyWhole(g_CoursewareCallBackInterface, coursewareInterface);
}

QUVSDK_API void SetQuestionCallBackFunction(const QuestionCallBackInterface* questionInterface) {
  CopyWhole(g_QuestionCallBackInterface, questionInterface);
}

QUVSDK_API void SetTimerCallbackFunction(const TimerCallBackInterface* timerInterface) {
  CopyWhole(g_TimerCallBackInterface, timerInterface);
}

__attribute__((visibility("default"))) void SetAdaptAgoraCallback(AdaptAgoraCallback callback) {
  std::lock_guard<std::mutex> guard(AgoraLock());
  AgoraCallback() = std::move(callback);
}
