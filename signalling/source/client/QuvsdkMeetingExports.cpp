// Multimedia meeting exports: the one-shot options, the meeting requests
// with their serial contexts, and joining, leaving and accepting a meeting.
#include "client/QuvsdkMeetingExports.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <string>

#include "Utility/SdkStrings.h"
#include "client/ClientQor.h"
#include "client/MessageHandlers.h"
#include "client/QuvsdkExportShape.h"
#include "client/SnMgr.h"

namespace {

constexpr int kLogPointBase = 63000;

using quvsdk::CClientQor;
using quvsdk::CSnMgr;
using quvsdk::exports::Empty;
using quvsdk::exports::Flag;
using quvsdk::exports::Shown;
using quvsdk::exports::Text;

constexpr int kErrCallInProgress = 170486;
constexpr int kErrTextTooLong = 170001;
constexpr int kErrNullMeetingId = 170002;
constexpr int kErrEmptyMeetingId = 170097;
// The encoded password fits a 256-character buffer: 184 bytes at most.
constexpr size_t kMaxPasswordLength = 184;
constexpr int kHandleMeetingCall = 201;
constexpr int kHandleMeetingLeft = 202;
constexpr int kInterphoneMeeting = 3;

// Where the one-shot texts live in the client object.
enum PreCreateText { kCreateUserData = 0, kCreateDomain = 1, kInviteUserData = 2, kInviteJson = 3 };

std::string& Option(PreCreateText which) { return CClientQor::instance().m_sMeetingPreCreate[which]; }

// Stores the serial a cache builder took; the flat requests number with it.
uint32_t Stored(int* serialOut, int32_t serial) {
  if (serialOut != nullptr) *serialOut = serial;
  return static_cast<uint32_t>(serial);
}

std::string Cut(const char* meetingId) { return quvsdk::TruncateMeetingNo(Empty(meetingId)); }

// {"members":[{"useracc":"a","isvoip":1},...]} without spaces; member texts
// are escaped, so a quotation mark cannot end one early.
std::string InviteList(const char** members, int count, bool phoneMembers) {
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
  cJSON* list = cJSON_AddArrayToObject(root.get(), "members");
  for (int i = 0; members != nullptr && i < count; ++i) {
    cJSON* entry = cJSON_CreateObject();
    cJSON_AddStringToObject(entry, "useracc", Empty(members[i]));
    cJSON_AddNumberToObject(entry, "isvoip", phoneMembers ? 0 : 1);
    cJSON_AddItemToArray(list, entry);
  }
  std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(root.get()), cJSON_free);
  return text ? std::string(text.get()) : std::string("{\"members\":[]}");
}

// {"rtpprofiletype": "<n>"} in the library's formatted form.
std::string ProfileJson(int profile) {
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
  cJSON_AddStringToObject(root.get(), "rtpprofiletype", std::to_string(profile).c_str());
  std::unique_ptr<char, void (*)(void*)> text(cJSON_Print(root.get()), cJSON_free);
  return text ? std::string(text.get()) : std::string();
}

void ResetCreateOptions() {
  CClientQor& client = CClientQor::instance();
  client.m_nMeetingCreateMode = 0;
  Option(kCreateUserData).clear();
  Option(kCreateDomain).clear();
  client.m_nMeetingPrivate = 0;
}

}  // namespace

QUVSDK_API int SetMultiMediaMeetingBeforeCreate(int callbackMode, const char* serverUserData, const char* domain) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  CClientQor::instance().m_nMeetingCreateMode = callbackMode;
  Option(kCreateUserData) = Empty(serverUserData);
  Option(kCreateDomain) = Empty(domain);
  return 0;
}

QUVSDK_API int SetMultiMediaMeetingPrivateBeforeCreate(bool isPrivate) {
  QUVSDK_LOG("      %s isPrivate:%d", __FUNCTION__, Flag(isPrivate));
  CClientQor::instance().m_nMeetingPrivate = Flag(isPrivate);
  return 0;
}

QUVSDK_API int setMultimediaMeetingBeforeInviteJoin(const char* serverUserData) {
  Option(kInviteUserData) = Empty(serverUserData);
  return 0;
}

QUVSDK_API int setMultimediaMeetingRtpprofiletypeBeforeInviteJoin(int rtpProfileType) {
  Option(kInviteJson) = ProfileJson(rtpProfileType);
  return 0;
}

QUVSDK_API int SetInterphoneMeetingAutoDeleteBeforeCreate(bool autoDelete) {
  QUVSDK_LOG("      %s autoDelete:%d", __FUNCTION__, Flag(autoDelete));
  CClientQor::instance().m_bInterphoneAutoDelete = Flag(autoDelete);
  return 0;
}

QUVSDK_API int CreateMultimediaMeeting(int* serialOut, int meetingType, const char* meetingName, const char* password,
                                       const char* keywords, int voiceMode, int square, bool contextFlag,
                                       bool autoClose, bool autoDelete) {
  CClientQor& client = CClientQor::instance();
  // The options are spent by this request whatever becomes of it.
  const int mode = client.m_nMeetingCreateMode;
  const std::string userData = Option(kCreateUserData);
  const std::string domain = Option(kCreateDomain);
  const bool isPrivate = client.m_nMeetingPrivate != 0;
  ResetCreateOptions();
  if (client.GetInCall()) return kErrCallInProgress;

  const std::string plain = Empty(password);
  std::string encoded;
  if (!plain.empty()) {
    if (plain.size() > kMaxPasswordLength) return kErrTextTooLong;
    // Never sent in the clear: without a key the meeting is not created.
    if (!quvsdk::EncodeMeetingPassword(plain.c_str(), &encoded)) {
      QUVSDK_LOG("      %s nRet:-1, no meeting password key", __FUNCTION__);
      return -1;
    }
  }
  uint32_t serial = Stored(serialOut, CSnMgr::instance().SetCreateMultimediaMeeting(
                                          meetingType, meetingName, plain.c_str(), keywords, square, autoClose,
                                          contextFlag));
  const int ret = createMultimediaMeeting(&serial, meetingType, meetingName, encoded.c_str(), keywords, voiceMode,
                                          square, autoClose, autoDelete, domain.c_str(), mode, userData.c_str(),
                                          isPrivate);
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingType:%d,meetingName:%s,domain:%s,callbackmode:%d,ServerUserdata:%s",
             __FUNCTION__, ret, static_cast<int>(serial), meetingType, Text(meetingName), domain.c_str(), mode,
             userData.c_str());
  return ret;
}

QUVSDK_API int DismissMultiMediaMeeting(int* serialOut, int meetingType, const char* meetingId) {
  quvsdk::ReleaseVideoConference(meetingId);
  const std::string cut = Cut(meetingId);
  uint32_t serial = Stored(serialOut, CSnMgr::instance().SetRequestChar(cut.c_str()));
  const int ret = dismissMultiMediaMeeting(&serial, meetingType, cut.c_str());
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingId:%s", __FUNCTION__, ret, static_cast<int>(serial),
             Text(meetingId));
  ExitMeeting(meetingId);
  return ret;
}

QUVSDK_API int InviteJoinMultiMediaMeeting(int* serialOut, const char* meetingId, const char** members, int count,
                                           bool phoneMembers, bool isSpeak, bool isListen, const char* disNumber,
                                           const char* userData) {
  const std::string serverUserData = Option(kInviteUserData);
  const std::string serverJson = Option(kInviteJson);
  Option(kInviteUserData).clear();
  Option(kInviteJson).clear();
  const std::string list = InviteList(members, count, phoneMembers);
  uint32_t serial = Stored(serialOut, CSnMgr::instance().SetInviteJoinMultiMediaMeeting(
                                          meetingId, members, members != nullptr ? count : 0, isSpeak, isListen));
  const std::string cut = Cut(meetingId);
  const int ret = inviteJoinMultiMediaMeeting(&serial, cut.c_str(), list.c_str(), isSpeak, isListen, disNumber,
                                              userData, serverUserData.c_str(), serverJson.c_str());
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingId:%s,members:%s,ServerUserdata:%s,Serverjsondata:%s",
             __FUNCTION__, ret, static_cast<int>(serial), Text(meetingId), list.c_str(), serverUserData.c_str(),
             serverJson.c_str());
  return ret;
}

QUVSDK_API int DeleteMemberMultiMediaMeeting(int* serialOut, int meetingType, const char* meetingId,
                                             const char* member, bool isVoIP) {
  uint32_t serial = Stored(
      serialOut, CSnMgr::instance().SetDeleteMemberMultiMediaMeeting(meetingType, meetingId, member, isVoIP));
  const std::string cut = Cut(meetingId);
  const int ret = deleteMemberMultiMediaMeeting(&serial, meetingType, cut.c_str(), member, isVoIP);
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingType:%d,meetingId:%s,member:%s,isVoIP:%d", __FUNCTION__, ret,
             static_cast<int>(serial), meetingType, Text(meetingId), Text(member), Flag(isVoIP));
  return ret;
}

QUVSDK_API int QueryMeetingMembers(int* serialOut, int meetingType, const char* meetingId) {
  uint32_t serial = Stored(serialOut, CSnMgr::instance().SetQueryMeetingMembers(meetingType, meetingId));
  const std::string cut = Cut(meetingId);
  const int ret = queryMeetingMembers(&serial, meetingType, cut.c_str());
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingType:%d,meetingId:%s", __FUNCTION__, ret, static_cast<int>(serial),
             meetingType, Text(meetingId));
  return ret;
}

QUVSDK_API int QueryMultiMediaMeetingsPaging(int* serialOut, int meetingType, const char* keywords, int page,
                                             int pageSize, bool isAsc) {
  uint32_t serial = Stored(serialOut, CSnMgr::instance().SetQueryMultiMediaMeetings(meetingType, keywords));
  const int ret = queryMultiMediaMeetings(&serial, meetingType, keywords, page, pageSize, isAsc);
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingType:%d,keywords:%s,page:%d,pageSize:%d,isAsc:%d", __FUNCTION__,
             ret, static_cast<int>(serial), meetingType, Text(keywords), page, pageSize, Flag(isAsc));
  return ret;
}

QUVSDK_API int QueryMultiMediaMeetings(int* serialOut, int meetingType, const char* keywords) {
  return QueryMultiMediaMeetingsPaging(serialOut, meetingType, keywords, -1, -1, false);
}

QUVSDK_API int CreateInterphoneMeetingBackground(int* serialOut, const char** members, int count, int voiceMode) {
  CClientQor& client = CClientQor::instance();
  const bool autoDelete = client.m_bInterphoneAutoDelete != 0;
  client.m_bInterphoneAutoDelete = 1;
  uint32_t serial = Stored(
      serialOut, CSnMgr::instance().SetCreateMultimediaMeeting(kInterphoneMeeting, "", "", "", 0, false, true));
  const int ret = createInterphoneMeeting(&serial, members, count, voiceMode, autoDelete);
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d", __FUNCTION__, ret, static_cast<int>(serial));
  return ret;
}

QUVSDK_API int CreateInterphoneMeeting(int* serialOut, const char** members, int count) {
  return CreateInterphoneMeetingBackground(serialOut, members, count, 2);
}

QUVSDK_API int ControlInterphoneMic(int* serialOut, bool isControl, const char* meetingId) {
  uint32_t serial = Stored(serialOut, CSnMgr::instance().SetControlInterphoneMic(meetingId, Flag(isControl)));
  const std::string cut = Cut(meetingId);
  const int ret = controlInterphoneMic(&serial, isControl, cut.c_str());
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,isControl:%d,meetingId:%s", __FUNCTION__, ret, static_cast<int>(serial),
             Flag(isControl), Text(meetingId));
  return ret;
}

QUVSDK_API int SetMeetingMemberState(int* serialOut, int meetingType, const char* meetingId, int authority,
                                     const char* member, bool isVoIP, const char* state, const char* userData) {
  uint32_t serial = Stored(serialOut, CSnMgr::instance().SetMeetingMemberStateParam(meetingType, meetingId, authority,
                                                                                    member, isVoIP, state));
  const int ret = setConfMemberState(&serial, meetingType, meetingId, authority, member, isVoIP, state, userData);
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingType:%d,meetingId:%s,authority:%d,member:%s,isVoIP:%d,state:%s",
             __FUNCTION__, ret, static_cast<int>(serial), meetingType, Text(meetingId), authority, Text(member),
             Flag(isVoIP), Text(state));
  return ret;
}

QUVSDK_API int SetMeetingSpeakListen(int* serialOut, int meetingType, const char* meetingId, const char* member,
                                     bool isVoIP, int option) {
  uint32_t serial = Stored(
      serialOut, CSnMgr::instance().SetMeetingSpeakListenParam(meetingType, meetingId, member, isVoIP, option));
  const int ret = setSpeakListen(&serial, meetingType, meetingId, member, isVoIP, option);
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingType:%d,meetingId:%s,member:%s,isVoIP:%d,option:%d", __FUNCTION__,
             ret, static_cast<int>(serial), meetingType, Text(meetingId), Text(member), Flag(isVoIP), option);
  return ret;
}

namespace {

// The share-data pair: local sharing switched, then the request.
int ShareData(const char* name, int* serialOut, int meetingType, const char* meetingId, bool publish) {
  const std::string cut = Cut(meetingId);
  uint32_t serial = Stored(serialOut, CSnMgr::instance().SetRequestChar(Empty(meetingId)));
  setLocalShareDevice(nullptr, publish);
  const std::string self = CClientQor::instance().GetUserId();
  const int ret = publish ? shareData(&serial, meetingType, cut.c_str(), self.c_str())
                          : cancelShareData(&serial, meetingType, cut.c_str(), self.c_str());
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingType:%d,meetingId:%s", name, ret, static_cast<int>(serial),
             meetingType, Text(meetingId));
  return ret;
}

// The video pair: the local camera switched, then the request.
int PublishVideoStep(const char* name, int* serialOut, const char* meetingId, bool publish) {
  const std::string cut = Cut(meetingId);
  uint32_t serial = Stored(serialOut, CSnMgr::instance().SetRequestChar(Empty(meetingId)));
  setLocalCamera(nullptr, publish);
  const int ret = publish ? publishVideo(&serial, cut.c_str()) : unpublishVideo(&serial, cut.c_str());
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,meetingId:%s", name, ret, static_cast<int>(serial), Text(meetingId));
  return ret;
}

}  // namespace

QUVSDK_API int PublishShareData(int* serialOut, int meetingType, const char* meetingId) {
  return ShareData(__FUNCTION__, serialOut, meetingType, meetingId, true);
}

QUVSDK_API int UnpublishShareData(int* serialOut, int meetingType, const char* meetingId) {
  return ShareData(__FUNCTION__, serialOut, meetingType, meetingId, false);
}

QUVSDK_API int PublishVideo(int* serialOut, const char* meetingId) {
  return PublishVideoStep(__FUNCTION__, serialOut, meetingId, true);
}

QUVSDK_API int UnpublishVideo(int* serialOut, const char* meetingId) {
  return PublishVideoStep(__FUNCTION__, serialOut, meetingId, false);
}

QUVSDK_API int JoinMeeting(int meetingType, const char* meetingId, const char* password) {
  CClientQor& client = CClientQor::instance();
  int ret = 0;
  if (client.GetInCall()) {
    ret = kErrCallInProgress;
  } else if (meetingId == nullptr) {
    ret = kErrNullMeetingId;
  } else if (meetingId[0] == '\0') {
    ret = kErrEmptyMeetingId;
  } else if (password != nullptr && strnlen(password, kMaxPasswordLength + 1) > kMaxPasswordLength) {
    ret = kErrTextTooLong;
  } else {
    ret = client.HandleJoinMeeting(meetingType, meetingId, password, kHandleMeetingCall);
  }
  QUVSDK_LOG("      %s nRet:%d,meetingType:%d,meetingId:%s", __FUNCTION__, ret, meetingType, Text(meetingId));
  return ret;
}

QUVSDK_API int ExitMeeting(const char* meetingId) {
  quvsdk::ReleaseVideoConference(meetingId);
  const char* current = getCurrentCall();
  const std::string callId = current != nullptr ? current : "";
  QUVSDK_LOG("      %s callid:%s", __FUNCTION__, callId.c_str());
  if (callId.empty()) return -1;
  CSnMgr::instance().SetMediaCallInfo(callId.c_str(), kHandleMeetingLeft, Empty(meetingId),
                                      CClientQor::instance().GetUserId().c_str());
  return releaseCall(callId.c_str(), 0);
}

QUVSDK_API int AcceptMeeting(const MeetingIncomingInfo* meeting) {
  if (meeting == nullptr) {
    QUVSDK_LOG("      %s callid:null", __FUNCTION__);
    return -1;
  }
  const std::string callId(meeting->callid, strnlen(meeting->callid, sizeof meeting->callid));
  QUVSDK_LOG("      %s callid:%s", __FUNCTION__, callId.c_str());
  if (callId.empty()) return -1;
  const std::string meetingNo(meeting->caller, strnlen(meeting->caller, sizeof meeting->caller));
  CSnMgr::instance().SetMediaCallInfo(callId.c_str(), kHandleMeetingCall, meetingNo.c_str(),
                                      CClientQor::instance().GetUserId().c_str());
  return acceptCall(callId.c_str(), meeting->confType);
}
