// Multimedia and interphone meetings: the requests and the answers they get.
#include <cstring>

#include "QuvserviceManage/FamilyCommon.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "meeting/ControlInterphoneMic.pb.h"
#include "meeting/ControlInterphoneMicResp.pb.h"
#include "meeting/CreateInterphone.pb.h"
#include "meeting/CreateInterphoneResp.pb.h"
#include "meeting/CreateMultimediaMeeting.pb.h"
#include "meeting/CreateMultimediaMeetingResp.pb.h"
#include "meeting/DeleteMultimediaMeetingMember.pb.h"
#include "meeting/DismissMultimediaMeeting.pb.h"
#include "meeting/GetInterphoneMembers.pb.h"
#include "meeting/GetInterphoneMembersResp.pb.h"
#include "meeting/GetMeetingList.pb.h"
#include "meeting/GetMeetingListResp.pb.h"
#include "meeting/GetMeetingMembers.pb.h"
#include "meeting/GetMeetingMembersResp.pb.h"
#include "meeting/InviteJoinChatRoom.pb.h"
#include "meeting/PublishVideo.pb.h"
#include "meeting/SetConfUserState.pb.h"
#include "meeting/SetSpeakListen.pb.h"
#include "meeting/SharedData.pb.h"

namespace vantor {

using namespace family;

namespace {

enum MeetingProtoType : int {
  kCreateMeeting = 47,
  kDeleteMember = 48,
  kDismissMeeting = 49,
  kQueryMeetings = 50,
  kQueryMeetingMembers = 51,
  kInviteMembers = 52,
  kCreateInterphone = 53,
  kControlMic = 54,
  kQueryInterphoneMembers = 55,
  kPublishVideo = 57,
  kUnpublishVideo = 58,
  kSetConfUserState = 130,
  kSetSpeakListen = 131,
  kShareData = 132,
  kCancelShareData = 133,
};

constexpr int kErrBadProtoType = 171030;

// The server's two-value codings: which value stands for "true" differs
// from flag to flag.
uint32_t OneWhenTrue(bool on) { return on ? 1u : 2u; }
uint32_t TwoWhenTrue(bool on) { return on ? 2u : 1u; }

unsigned LogSerial(const int32_t* clientNo) { return clientNo ? static_cast<unsigned>(*clientNo) : ~0u; }

std::string Base64Of(const char* text) { return proto::Base64Encode(std::string(text)); }

// The member whose "isvoip" holds the number 0 or the text "0" is no VoIP
// account; every other entry is.
uint32_t InvitedVoipFlag(const cJSON* entry) {
  const cJSON* voip = cJSON_GetObjectItem(entry, "isvoip");
  if (voip == nullptr) return 2;
  if (cJSON_IsNumber(voip) && voip->valuedouble == 0) return 1;
  if (cJSON_IsString(voip) && voip->valuestring != nullptr && std::strcmp(voip->valuestring, "0") == 0) return 1;
  return 2;
}

using IdSlotFn = JsonSlotFn;

// Id answers: the first text of a 200 answer, none otherwise.
template <class Answer, class Getter>
int IdAnswer(ServiceManagerPeers* core, const MsgLiteInner& envelope, int slot, bool logId, Getter first_text) {
  int reason = static_cast<int>(envelope.protoerrorcode());
  bool has_text = false;
  std::string text;
  if (reason == kReasonOk && !envelope.protodata().empty()) {
    Answer answer;
    if (!DecodePayload(envelope.protodata(), &answer)) {
      reason = kErrCoding;
    } else if (first_text(answer, &text)) {
      has_text = true;
      if (logId) QUV_LOG_INFO("meetingid=%s", text.c_str());
    }
  }
  CallSlot<IdSlotFn>(core, slot, envelope.protoclientno(), reason, has_text ? text.c_str() : nullptr);
  return reason;
}

int SimpleAnswer(ServiceManagerPeers* core, const MsgLiteInner& envelope, int slot) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  CallSlot<SimpleSlotFn>(core, slot, envelope.protoclientno(), reason);
  return reason;
}

// Member and meeting lists: JSON only for a 200 answer with entries.
template <class Answer, class Render>
int ListAnswer(ServiceManagerPeers* core, const MsgLiteInner& envelope, int slot, Render render) {
  int reason = static_cast<int>(envelope.protoerrorcode());
  const uint32_t clientNo = envelope.protoclientno();
  std::string json;
  if (reason == kReasonOk && !envelope.protodata().empty()) {
    Answer answer;
    if (!DecodePayload(envelope.protodata(), &answer)) {
      reason = kErrCoding;
    } else {
      json = render(answer);
    }
  }
  // Member lists carry the members' stream keys: the text's length only.
  QUV_LOG_INFO("clientno=%u,reason=%d,jsonstr=%zu bytes \n", clientNo, reason, json.size());
  QUV_LOG_INFO("jsonString=%s", TraceJson(json.c_str()).c_str());
  CallSlot<JsonSlotFn>(core, slot, clientNo, reason, json.empty() ? nullptr : json.c_str());
  return reason;
}

}  // namespace

int QuvserviceManage::AsynCreateMultimediaMeeting(int32_t* clientNo, int voiceOrVideo, const char* meetingName,
                                                  const char* password, const char* keywords, int voiceMode,
                                                  int square, bool autoClose, bool autoDelete, const char* domain,
                                                  int callbackmode, const char* asUserdata, bool isPrivate) {
  // The password stays out of the log.
  QUV_LOG_INFO(
      "clientno=%u,voiceOrVideo=%d,meetingName=%s,keywords=%s,voiceMode=%d,square=%d,autoClose=%d,autoDelete=%d,"
      "domain=%s,callbackmode=%d,asUserdata=%s,isPrivate=%d",
      LogSerial(clientNo), voiceOrVideo, OrNull(meetingName), OrNull(keywords), voiceMode, square, autoClose ? 1 : 0,
      autoDelete ? 1 : 0, OrNull(domain), callbackmode, OrNull(asUserdata), isPrivate ? 1 : 0);
  if (!NonEmpty(meetingName)) return kErrMissing;
  CreateMultimediaMeetingInner message;
  message.set_voiceorvideo(static_cast<uint32_t>(voiceOrVideo));
  message.set_meetingname(meetingName);
  if (NonEmpty(password)) message.set_password(password);
  if (NonEmpty(keywords)) message.set_keywords(keywords);
  message.set_voicemode(static_cast<uint32_t>(voiceMode));
  message.set_square(static_cast<uint32_t>(square));
  message.set_autoclose(OneWhenTrue(autoClose));
  message.set_autodelete(TwoWhenTrue(autoDelete));
  message.set_isprivate(OneWhenTrue(isPrivate));
  if (NonEmpty(domain)) message.set_domain(Base64Of(domain));
  message.set_callbackmode(static_cast<uint32_t>(callbackmode));
  if (NonEmpty(asUserdata)) message.set_asuserdata(asUserdata);
  return QueueOwnProtoType(clientNo, kCreateMeeting, message);
}

int QuvserviceManage::AsynSetConfUserState(int32_t* clientNo, int meetingType, const char* meetingId, int authority,
                                           const char* useracc, bool isVoIP, const char* state,
                                           const char* asUserdata) {
  QUV_LOG_INFO("clientno=%u,meetingType=%d,meetingId=%s,authority=%d,useracc=%s,isVoIP=%d,state=%s,asUserdata=%s",
               LogSerial(clientNo), meetingType, OrNull(meetingId), authority, OrNull(useracc), isVoIP ? 1 : 0,
               OrNull(state), asUserdata ? TracePairs(asUserdata).c_str() : "NULL");
  if (!NonEmpty(meetingId) || !NonEmpty(useracc)) return kErrMissing;
  if (authority != 1 && authority != 2) return kErrBadAuthority;
  SetConfUserStateInner message;
  message.set_meetingtype(static_cast<uint32_t>(meetingType));
  message.set_meetingid(meetingId);
  message.set_authority(static_cast<uint32_t>(authority));
  message.set_useracc(useracc);
  message.set_isvoip(TwoWhenTrue(isVoIP));
  if (NonEmpty(state)) message.set_state(state);
  if (NonEmpty(asUserdata)) message.set_asuserdata(asUserdata);
  return QueueOwnProtoType(clientNo, kSetConfUserState, message);
}

int QuvserviceManage::AsynSetSpeakListen(int32_t* clientNo, int meetingType, const char* meetingId,
                                         const char* useracc, bool isVoIP, int option) {
  QUV_LOG_INFO("clientno=%u,meetingType=%d,meetingId=%s,useracc=%s,isVoIP=%d,option=%d", LogSerial(clientNo),
               meetingType, OrNull(meetingId), OrNull(useracc), isVoIP ? 1 : 0, option);
  if (!NonEmpty(meetingId) || !NonEmpty(useracc)) return kErrMissing;
  SetSpeakListenInner message;
  message.set_meetingtype(static_cast<uint32_t>(meetingType));
  message.set_meetingid(meetingId);
  message.set_useracc(useracc);
  message.set_option(static_cast<uint32_t>(option));
  message.set_isvoip(TwoWhenTrue(isVoIP));
  return QueueOwnProtoType(clientNo, kSetSpeakListen, message);
}

int QuvserviceManage::AsynShareData(int32_t* clientNo, int meetingType, const char* meetingId, const char* useracc,
                                    int prototype) {
  QUV_LOG_INFO("clientno=%u,meetingType=%d,meetingId=%s,useracc=%s,prototype=%d", LogSerial(clientNo), meetingType,
               OrNull(meetingId), OrNull(useracc), prototype);
  if (!NonEmpty(meetingId) || !NonEmpty(useracc)) return kErrMissing;
  // Any other type would put the share message on an unrelated request.
  if (prototype != kShareData && prototype != kCancelShareData) return kErrBadProtoType;
  SharedDataInner message;
  message.set_meetingtype(static_cast<uint32_t>(meetingType));
  message.set_meetingid(meetingId);
  message.set_useracc(useracc);
  return QueueOwnProtoType(clientNo, prototype, message);
}

int QuvserviceManage::AsynQueryMultiMeetingMembers(int32_t* clientNo, int meetingType, const char* meetingId) {
  QUV_LOG_INFO("clientno=%u,meetingType=%d,meetingId=%s", LogSerial(clientNo), meetingType, OrNull(meetingId));
  if (!NonEmpty(meetingId)) return kErrMissing;
  GetMeetingMembersInner message;
  message.set_meetingtype(static_cast<uint32_t>(meetingType));
  message.set_meetingid(meetingId);
  return QueueOwnProtoType(clientNo, kQueryMeetingMembers, message);
}

int QuvserviceManage::AsynQueryInterphoneMembers(int32_t* clientNo, const char* meetingId) {
  QUV_LOG_INFO("clientno=%u,meetingId=%s", LogSerial(clientNo), OrNull(meetingId));
  if (!NonEmpty(meetingId)) return kErrMissing;
  GetInterphoneMembersInner message;
  message.set_meetingid(meetingId);
  return QueueOwnProtoType(clientNo, kQueryInterphoneMembers, message);
}

int QuvserviceManage::AsynDismissMultiMediaMeeting(int32_t* clientNo, int voiceOrVideo, const char* meetingId) {
  QUV_LOG_INFO("clientno=%u,voiceOrVideo=%d,meetingId=%s", LogSerial(clientNo), voiceOrVideo, OrNull(meetingId));
  if (!NonEmpty(meetingId)) return kErrMissing;
  DismissMultimediaMeetingInner message;
  message.set_voiceorvideo(static_cast<uint32_t>(voiceOrVideo));
  message.set_meetingid(meetingId);
  return QueueOwnProtoType(clientNo, kDismissMeeting, message);
}

int QuvserviceManage::AsynQueryMultiMediaMeetings(int32_t* clientNo, int voiceOrVideo, const char* keywords, int page,
                                                  int pageSize, bool isAsc) {
  QUV_LOG_INFO("clientno=%u,voiceOrVideo=%d,keywords=%s", LogSerial(clientNo), voiceOrVideo, OrNull(keywords));
  GetMeetingListInner message;
  message.set_voiceorvideo(static_cast<uint32_t>(voiceOrVideo));
  if (NonEmpty(keywords)) message.set_keywords(keywords);
  if (page > 0) {
    message.set_page(static_cast<uint32_t>(page));
    message.set_pagesize(static_cast<uint32_t>(pageSize));
    message.set_isasc(OneWhenTrue(isAsc));
  }
  return QueueOwnProtoType(clientNo, kQueryMeetings, message);
}

int QuvserviceManage::AsynInviteJoinMultiMediaMeeting(int32_t* clientNo, const char* meetingId, const char* members,
                                                      bool isSpeak, bool isListen, const char* disNumber,
                                                      const char* sdkuserdata, const char* serveruserdata,
                                                      const char* serverjsondata) {
  QUV_LOG_INFO(
      "clientno=%u,meetingId=%s,members=%s,isSpeak=%d,isListen=%d,disNumber=%s,sdkuserdata=%s,serveruserdata=%s,"
      "serverjsondata=%s",
      LogSerial(clientNo), OrNull(meetingId), OrNull(members), isSpeak ? 1 : 0, isListen ? 1 : 0, OrNull(disNumber),
      OrNull(sdkuserdata), OrNull(serveruserdata), OrNull(serverjsondata));
  if (!NonEmpty(meetingId) || members == nullptr) return kErrMissing;
  Json parsed(cJSON_Parse(members));
  if (parsed.get() == nullptr) return kErrMissing;
  InviteJoinChatRoomInner message;
  message.set_chatroomtype(1);
  message.set_meetingid(meetingId);
  message.set_isspeak(TwoWhenTrue(isSpeak));
  message.set_islisten(TwoWhenTrue(isListen));
  if (NonEmpty(disNumber)) message.set_disnumber(disNumber);
  if (NonEmpty(serveruserdata)) message.set_serveruserdata(serveruserdata);
  if (NonEmpty(serverjsondata)) message.set_serverjsondata(serverjsondata);
  if (NonEmpty(sdkuserdata)) message.set_sdkuserdata(Base64Of(sdkuserdata));
  const cJSON* list = cJSON_IsObject(parsed.get()) ? cJSON_GetObjectItem(parsed.get(), "members") : nullptr;
  if (cJSON_IsArray(list)) {
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, list) {
      const cJSON* account = cJSON_IsObject(entry) ? cJSON_GetObjectItem(entry, "useracc") : nullptr;
      // An account that is not a text cannot be named to the server.
      if (!cJSON_IsString(account) || account->valuestring == nullptr) continue;
      InviteMemberInner* member = message.add_members();
      member->set_useracc(account->valuestring);
      member->set_isvoip(InvitedVoipFlag(entry));
    }
  }
  return QueueOwnProtoType(clientNo, kInviteMembers, message);
}

int QuvserviceManage::AsynDeleteMemberMultiMediaMeeting(int32_t* clientNo, int voiceOrVideo, const char* meetingId,
                                                        const char* member, bool isVoIP) {
  QUV_LOG_INFO("clientno=%u,voiceOrVideo=%d,meetingId=%s,member=%s,isVoIP=%d", LogSerial(clientNo), voiceOrVideo,
               OrNull(meetingId), OrNull(member), isVoIP ? 1 : 0);
  if (!NonEmpty(meetingId) || !NonEmpty(member)) return kErrMissing;
  DeleteMultimediaMeetingMemberInner message;
  message.set_voiceorvideo(static_cast<uint32_t>(voiceOrVideo));
  message.set_meetingid(meetingId);
  message.set_member(member);
  message.set_isvoip(TwoWhenTrue(isVoIP));
  return QueueOwnProtoType(clientNo, kDeleteMember, message);
}

int QuvserviceManage::AsynCreateInterphoneMeeting(int32_t* clientNo, const char* const* members, int memberCount,
                                                  int voiceMode, bool autoDelete) {
  QUV_LOG_INFO("clientno=%u,membercount=%d", LogSerial(clientNo), memberCount);
  if (memberCount < 1 || members == nullptr) return kErrMissing;
  // A hole in the array is refused rather than read.
  for (int i = 0; i < memberCount; ++i) {
    if (members[i] == nullptr) return kErrMissing;
  }
  CreateInterphoneInner message;
  for (int i = 0; i < memberCount; ++i) {
    QUV_LOG_INFO("member[%d]=%s", i, members[i]);
    message.add_member(members[i]);
  }
  if (voiceMode > 0) message.set_voicemode(static_cast<uint32_t>(voiceMode));
  message.set_autodelete(TwoWhenTrue(autoDelete));
  return QueueOwnProtoType(clientNo, kCreateInterphone, message);
}

int QuvserviceManage::AsynControlInterphoneMic(int32_t* clientNo, bool isControl, const char* meetingId) {
  QUV_LOG_INFO("clientno=%u,isControl=%d,meetingId=%s", LogSerial(clientNo), isControl ? 1 : 0, OrNull(meetingId));
  if (clientNo == nullptr) return ERR_SRVMGR_BAD_ARGUMENT;
  if (!NonEmpty(meetingId)) return kErrMissing;
  ControlInterphoneMicInner message;
  message.set_meetingid(meetingId);
  message.set_iscontrol(OneWhenTrue(isControl));
  // The serial is drawn first and remembered before the request can be
  // answered: the answer comes under the sign-in manager's protoType.
  if (*clientNo == 0) *clientNo = getTCPmsgId();
  {
    std::lock_guard<std::mutex> guard(interphone_lock_);
    interphone_mic_serials_.insert(*clientNo);
  }
  const int result = QueueOwnProtoType(clientNo, kControlMic, message);
  if (result != 0) TakeInterphoneMicSerial(*clientNo);
  return result;
}

bool QuvserviceManage::TakeInterphoneMicSerial(int32_t serial) {
  std::lock_guard<std::mutex> guard(interphone_lock_);
  return interphone_mic_serials_.erase(serial) > 0;
}

int QuvserviceManage::AsynPublishVideo(int32_t* clientNo, const char* meetingId, int protoType) {
  QUV_LOG_INFO("clientno=%u,meetingId=%s,protoType=%d", LogSerial(clientNo), OrNull(meetingId), protoType);
  if (!NonEmpty(meetingId)) return kErrMissing;
  if (protoType != kPublishVideo && protoType != kUnpublishVideo) return kErrBadProtoType;
  PublishVideoInner message;
  message.set_meetingid(meetingId);
  return QueueOwnProtoType(clientNo, protoType, message);
}

// --- answers ---

int QuvserviceManage::onAsynCreateMultimediaMeeting(const MsgLiteInner& envelope) {
  return IdAnswer<CreateMultimediaMeetingRespInner>(
      core_, envelope, 46, true, [](const CreateMultimediaMeetingRespInner& a, std::string* text) {
        if (!a.has_meetingid()) return false;
        *text = a.meetingid();
        return true;
      });
}

int QuvserviceManage::onAsynCreateInterphoneMeeting(const MsgLiteInner& envelope) {
  return IdAnswer<CreateInterphoneRespInner>(core_, envelope, 57, true,
                                             [](const CreateInterphoneRespInner& a, std::string* text) {
                                               if (!a.has_meetingid()) return false;
                                               *text = a.meetingid();
                                               return true;
                                             });
}

int QuvserviceManage::onAsynControlInterphoneMic(const MsgLiteInner& envelope) {
  return IdAnswer<ControlInterphoneMicRespInner>(core_, envelope, 58, false,
                                                 [](const ControlInterphoneMicRespInner& a, std::string* text) {
                                                   if (!a.has_controller()) return false;
                                                   *text = a.controller();
                                                   return true;
                                                 });
}

int QuvserviceManage::onAsynSetConfUserState(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 47); }
int QuvserviceManage::onAsynSetSpeakListen(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 48); }
int QuvserviceManage::onAsynShareData(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 49); }
int QuvserviceManage::onAsynCancelShareData(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 50); }
int QuvserviceManage::onAsynDismissMultiMediaMeeting(const MsgLiteInner& envelope) {
  return SimpleAnswer(core_, envelope, 53);
}
int QuvserviceManage::onAsynInviteJoinMultiMediaMeeting(const MsgLiteInner& envelope) {
  return SimpleAnswer(core_, envelope, 55);
}
int QuvserviceManage::onAsynDeleteMemberMultiMediaMeeting(const MsgLiteInner& envelope) {
  return SimpleAnswer(core_, envelope, 56);
}
int QuvserviceManage::onAsynPublishVideo(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 59); }
int QuvserviceManage::onAsynUnpublishVideo(const MsgLiteInner& envelope) { return SimpleAnswer(core_, envelope, 60); }

int QuvserviceManage::onAsynQueryMultiMeetingMembers(const MsgLiteInner& envelope) {
  return ListAnswer<GetMeetingMembersRespInner>(core_, envelope, 51, [](const GetMeetingMembersRespInner& a) {
    if (a.members_size() == 0) return std::string();
    Json root;
    if (a.has_voipprefix()) AddText(root.get(), "voipprefix", a.voipprefix());
    cJSON* list = cJSON_AddArrayToObject(root.get(), "members");
    for (const MeetingMemberInner& m : a.members()) {
      cJSON* o = cJSON_CreateObject();
      if (m.has_member()) AddText(o, "member", m.member());
      if (m.has_type()) AddNumber(o, "type", m.type());
      if (m.has_videostate()) AddNumber(o, "videostate", m.videostate());
      if (m.has_videosource()) AddText(o, "videosource", m.videosource());
      if (m.has_videocryptotype()) AddText(o, "videocryptotype", m.videocryptotype());
      if (m.has_videocryptokey()) AddText(o, "videocryptokey", m.videocryptokey());
      if (m.has_datastate()) AddNumber(o, "datastate", m.datastate());
      if (m.has_datasource()) AddText(o, "datasource", m.datasource());
      if (m.has_datacryptotype()) AddText(o, "datacryptotype", m.datacryptotype());
      if (m.has_datacryptokey()) AddText(o, "datacryptokey", m.datacryptokey());
      if (m.has_state()) AddText(o, "state", m.state());
      if (m.has_forbid()) AddText(o, "forbid", m.forbid());
      cJSON_AddItemToArray(list, o);
    }
    return root.Print();
  });
}

int QuvserviceManage::onAsynQueryInterphoneMembers(const MsgLiteInner& envelope) {
  return ListAnswer<GetInterphoneMembersRespInner>(core_, envelope, 52, [](const GetInterphoneMembersRespInner& a) {
    if (a.members_size() == 0) return std::string();
    Json root;
    if (a.has_voipprefix()) AddText(root.get(), "voipprefix", a.voipprefix());
    cJSON* list = cJSON_AddArrayToObject(root.get(), "members");
    for (const InterphoneMemberInner& m : a.members()) {
      cJSON* o = cJSON_CreateObject();
      if (m.has_member()) AddText(o, "member", m.member());
      if (m.has_mic()) AddNumber(o, "mic", m.mic());
      if (m.has_online()) AddNumber(o, "online", m.online());
      if (m.has_type()) AddNumber(o, "type", m.type());
      cJSON_AddItemToArray(list, o);
    }
    return root.Print();
  });
}

int QuvserviceManage::onAsynQueryMultiMediaMeetings(const MsgLiteInner& envelope) {
  return ListAnswer<GetMeetingListRespInner>(core_, envelope, 54, [](const GetMeetingListRespInner& a) {
    if (a.meetings_size() == 0) return std::string();
    Json root;
    cJSON* list = cJSON_AddArrayToObject(root.get(), "meetings");
    for (const MeetingRoomInner& m : a.meetings()) {
      cJSON* o = cJSON_CreateObject();
      if (m.has_meetingid()) AddText(o, "meetingid", m.meetingid());
      if (m.has_name()) AddText(o, "name", m.name());
      if (m.has_creator()) AddText(o, "creator", m.creator());
      if (m.has_creatornickname()) AddText(o, "creatornickname", m.creatornickname());
      if (m.has_square()) AddNumber(o, "square", m.square());
      if (m.has_validate()) AddNumber(o, "validate", m.validate());
      if (m.has_keywords()) AddText(o, "keywords", m.keywords());
      if (m.has_joined()) AddNumber(o, "joined", m.joined());
      cJSON_AddItemToArray(list, o);
    }
    cJSON* o = root.get();
    if (a.has_page()) AddNumber(o, "page", a.page());
    if (a.has_pagesize()) AddNumber(o, "pagesize", a.pagesize());
    if (a.has_totalpage()) AddNumber(o, "totalpage", a.totalpage());
    if (a.has_totalrecords()) AddNumber(o, "totalrecords", a.totalrecords());
    if (a.has_isasc()) AddNumber(o, "isAsc", a.isasc() == 1 ? 1 : 0);
    return root.Print();
  });
}

int QuvserviceManage::onAsynManageMeeting(const MsgLiteInner& envelope) {
  switch (static_cast<int>(envelope.prototype())) {
    case kCreateMeeting: return onAsynCreateMultimediaMeeting(envelope);
    case kDeleteMember: return onAsynDeleteMemberMultiMediaMeeting(envelope);
    case kDismissMeeting: return onAsynDismissMultiMediaMeeting(envelope);
    case kQueryMeetings: return onAsynQueryMultiMediaMeetings(envelope);
    case kQueryMeetingMembers: return onAsynQueryMultiMeetingMembers(envelope);
    case kInviteMembers: return onAsynInviteJoinMultiMediaMeeting(envelope);
    case kCreateInterphone: return onAsynCreateInterphoneMeeting(envelope);
    case kControlMic: return onAsynControlInterphoneMic(envelope);
    case kQueryInterphoneMembers: return onAsynQueryInterphoneMembers(envelope);
    case kPublishVideo: return onAsynPublishVideo(envelope);
    case kUnpublishVideo: return onAsynUnpublishVideo(envelope);
    case kSetConfUserState: return onAsynSetConfUserState(envelope);
    case kSetSpeakListen: return onAsynSetSpeakListen(envelope);
    case kShareData: return onAsynShareData(envelope);
    case kCancelShareData: return onAsynCancelShareData(envelope);
    default: return static_cast<int>(envelope.protoerrorcode());
  }
}

}  // namespace vantor
