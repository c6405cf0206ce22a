// The records the conference service keeps: requests in flight, joined
// conferences and their members, and one member as a notification or a
// member-info answer describes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace vantor {

constexpr int kConfMapInsertFailed = 171551;
constexpr int kConfMapNotFound = 171552;
constexpr int kConfMapEmpty = 171553;

// Copies `text` into a fixed field, cut to its width minus one.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  const size_t length = text == nullptr ? 0 : strnlen(text, N - 1);
  if (length > 0) std::memcpy(field, text, length);
  std::memset(field + length, 0, N - length);
}

// Which request an answer belongs to; several requests share one wire type.
enum class ConfRequest : int {
  kNone = 0,
  kCreate,
  kDelete,
  kUpdate,
  kInfo,
  kInfoList,
  kHistoryInfoList,
  kLock,
  kRoomInfoList,
  kCreateRoom,
  kUpdateRoom,
  kAbstractList,
  kUpdateAbstract,
  kDeleteAbstract,
  kUpdateHistory,
  kRecordList,
  kSummaryList,
  kStartRecordP2P,
  kStopRecordP2P,
  kRecordP2pSwitchMember,
  kRecordP2pGetFileList,
  kRecordP2pDelete,
  kMemberJoin,
  kMemberQuit,
  kUpdateMember,
  kMemberInfo,
  kMemberInfoList,
  kUpdateMemberMediaState,
  kInviteMember,
  kAcceptInvitation,
  kRejectInvitation,
  kKickoutMember,
  kSetMemberRole,
  kHistoryMemberInfoList,
  kSendCmd,
  kGetAppSetting,
  kMediaControl,
  kRecord,
  kAudioPlay,
  kStartPublishVoice,
  kStopPublishVoice,
  kStartPublishVideo,
  kStopPublishVideo,
  kMuteLocalVideo,
  kMuteLocalAudio,
  kStartLive,
  kStopLive,
  kGetPlayUrl,
  kSwitchMembers,
  kStartScreenSharing,
  kStopScreenSharing,
};

struct SerialNumberInfo {
  int requestType = 0;
  int requestParam = 0;
  char confId[128] = {};
  ConfRequest request = ConfRequest::kNone;
};

struct ConfIdInfo {
  uint32_t requestSerial = 0;
  int callStat = 0;
  int mediaPermission = -1;
  int joinState = 0;
  char confId[128] = {};
  char roomId[128] = {};
  char callId[128] = {};
  char crgwId[128] = {};
  std::string joinAnswer;
  int multiTerminal = 0;
  int quitReason = 0;
  bool isUserCall = false;
  int OperateType = 0;
  int mediaType = 1;
};

struct ConfMemberInfo {
  uint32_t videoSSRC = 0;
  uint32_t shareSSRC = 0;
  char videoAddress[128] = {};
  int videoPort = 0;
  char voipPrefix[64] = {};
  char videoCodec[64] = {};
  char shareAddress[128] = {};
  int sharePort = 0;
  char shareCodec[64] = {};
  char confId[128] = {};
  char roomId[128] = {};
  char memberId[128] = {};
  int memberIdType = 0;
  int version = 0;
};

struct ConfNotifyInfo {
  int type = 0;
  int unchangable = 0;
  int action = 0;
  std::string confId;
  std::string ssSource;
  std::string ssCodec;
  std::string memberId;
  std::string voipPrefix;
  std::string videoSource;
  std::string videoCodec;
  std::string invitationId;
  std::string videoSsrc;
  std::string ssSsrc;
  int memberIdType = 0;
  int version = 0;
};

// The media layer's key of a member: the id alone when it is a 14- or
// 16-character id that already starts with its prefix.
std::string MakeRtpDumpMemberKey(const std::string& memberId, const std::string& prefix);

}  // namespace vantor
