// Request operations of the conference service: one trace line of the
// arguments, then the REST request through the service manager's conference
// carrier where its request type is settled.
#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <string>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/MessageFraming.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "serviceConference/Quvprotobuf/AgoraLiveMessage.pb.h"
#include "Utility/common/TraceMask.h"
#include "serviceConference/ConferenceLines.h"
#include "serviceConference/serviceConfJsonParse.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

// The arguments of one request, for its trace line and its JSON body. A
// null text and an integer of -1 stay out of the body; the line shows every
// argument, secrets as "***".
class ConferenceArgs {
 public:
  ConferenceArgs() : body_(cJSON_CreateObject(), cJSON_Delete) {}
  // An empty text counts as given: it goes into the body as "" and shows in the line as name= with
  // nothing after it. A literal nullptr matches both this overload and the window one and does not
  // compile, so callers need a typed null pointer.
  void Add(const char* name, const char* value) {
    Separate();
    line_ += name;
    line_ += '=';
    if (value == nullptr) {
      line_ += "null";
      return;
    }
    // The masking affects the trace line alone; the body below receives the real value, because
    // the request needs it.
    line_ += IsSecretKey(name) ? kTraceSecret : value;
    cJSON_AddStringToObject(body_.get(), name, value);
  }
  // -1 means "not set": duration=-1 appears in the line while the body has no such key. Zero is an
  // ordinary value and goes into both.
  void Add(const char* name, int value) {
    Separate();
    line_ += name;
    line_ += '=';
    line_ += std::to_string(value);
    if (value != -1) cJSON_AddNumberToObject(body_.get(), name, value);
  }
  // The value ends up in the int overload, so that overload's rule for -1 applies here too. A
  // handle of 0x100000005, for example, is shown and sent as 5.
  void Add(const char* name, void* window) {
    // Window handles travel as their low 32 bits.
    Add(name, static_cast<int>(reinterpret_cast<uintptr_t>(window)));
  }
  // Without this overload a char would be promoted to int, and '5' would travel as the number 53.
  // Here it becomes the one-character text "5". The local array may go out of scope afterwards
  // because cJSON copies the string.
  void Add(const char* name, char digit) {
    const char text[2] = {digit, '\0'};
    Add(name, static_cast<const char*>(text));
  }
  // The serial is read through the pointer at the moment of logging. With serial 7 and the
  // arguments confId=a and mode=1, the text after the operation name is
  // "clientno=7,confId=a,mode=1"; a null pointer drops the clientno part.
  void Log(const char* operation, const uint32_t* clientno) const {
    if (clientno != nullptr) {
      QUV_LOG_INFO("Conference %s clientno=%u,%s", operation, *clientno, line_.c_str());
    } else {
      QUV_LOG_INFO("Conference %s %s", operation, line_.c_str());
    }
  }
  // cJSON allocates the printed text, so it is held with cJSON_free and copied into the returned
  // string. If printing fails, an empty JSON object stands in, so callers get valid JSON in either
  // case.
  std::string Body() const {
    std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(body_.get()), cJSON_free);
    return text ? std::string(text.get()) : std::string("{}");
  }

 private:
  // Called at the start of the Add overloads that write the line, so the comma goes between
  // arguments and not before the first or after the last.
  void Separate() {
    if (!line_.empty()) line_ += ',';
  }
  std::unique_ptr<cJSON, void (*)(cJSON*)> body_;
  std::string line_;
};

namespace {

using conf_text::IsEmpty;
using conf_text::OrNull;
using conf_text::Serial;

#define CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

// Logs the code and hands it back, so that a guard can log and leave in a single return statement.
int Refuse(const char* operation, int code) {
  QUV_LOG_ERR("Conference %s ret=%d", operation, code);
  return code;
}

}  // namespace

// The live requests of the outside service travel as their own message on
// request type 35, behind the queued requests.
int QorserviceConference::SendAgoraLive(uint32_t* clientno, int msgType, const char* agoraAppId,
                                        const char* channelName) {
  // Both links are checked before any encoding, since the last statement calls through them
  // without another test.
  if (core_ == nullptr || core_->serviceManager() == nullptr) return Refuse("AgoraLive", kConferenceNotSupported);
  AgoraLiveMessage::AgoraLiveMessageInner message;
  // Both texts must be non-null here, because the setters build strings from them. The start and
  // stop operations below check this before they call.
  message.set_agoraappid(agoraAppId);
  message.set_channelname(channelName);
  const std::string bytes = proto::EncodeDelimited(message);
  // Empty bytes count as a failed encoding, and nothing is handed to the service manager.
  if (bytes.empty()) return Refuse("AgoraLive", kConferenceNotEncoded);
  return core_->serviceManager()->PacketSerializeMsgDataToReq(reinterpret_cast<int32_t*>(clientno), 35, msgType,
                                                             bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                                             true, -1, false);
}

void QorserviceConference::setAutoMediaControl(bool on) {
  auto_media_control_ = on;
  QUV_LOG_INFO("Conference setAutoMediaControl bAutoMediaControl=%d", on);
}

// Accepts 6, 7 and 8. Any other value returns -1 and leaves the earlier setting in force. The
// setting is read when a stage call is placed, so a change affects the next call and not one
// already up.
int QorserviceConference::setConferenceCallType(int type) {
  if (type != 6 && type != 7 && type != 8) {
    QUV_LOG_ERR("confCallType is not correct");
    return -1;
  }
  conf_call_type_ = type;
  return 0;
}

// An empty conference id is refused before a body is built, so no request goes out. The paging
// values and historyConf may be -1 to stay out of the body: -1, 1, 20 sends pageNo 1 and pageSize
// 20 without historyConf.
int QorserviceConference::AsynGetConferenceRecordList(uint32_t* clientno, const char* confId, int historyConf,
                                                      int pageNo, int pageSize) {
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string body;
  // The result needs no check: this builder has no caller-supplied JSON to reject and returns
  // true. Builders that parse a member text, as for the send-command request, must be checked.
  serviceConfJsonParse::AsynGetConferenceRecordList(&body, confId, historyConf, pageNo, pageSize);
  return SendConferenceRequest(clientno, "/REST/Conference/Record/List?source=SDK", body.c_str(), 15, confId, 1,
                               true, ConfRequest::kRecordList);
}

int QorserviceConference::AsynUpdateConferenceMember(uint32_t* clientno, const char* confId, const char* memberId,
                                                     const char* userName, int idType, const char* appData) {
  // Logged ahead of the parameter check, so a refused call leaves its arguments in the trace as
  // well. The texts may be null at this point, and a null passed straight to %s is undefined
  // behaviour, hence OrNull.
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,memberId=%s,userName=%s,idType=%d,appData=%s", Serial(clientno),
               OrNull(confId), OrNull(memberId), OrNull(userName), idType, OrNull(appData));
  CONF_LOG(info,
           "AsynUpdateConferenceMember, clientno=({}), confId=({}), memberId=({}), userName=({}), idType=({}), "
           "appData=({})",
           Serial(clientno), OrNull(confId), OrNull(memberId), OrNull(userName), idType, OrNull(appData));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string body;
  // The builder takes appData before idType, unlike this method. The four texts share one type, so
  // swapping two of them would still compile and put values under the wrong keys.
  serviceConfJsonParse::AsynUpdateConferenceMember(&body, confId, memberId, userName, appData, idType);
  return SendConferenceRequest(clientno, "/REST/Conference/Member/Update?source=SDK", body.c_str(), 32, confId, 1,
                               true, ConfRequest::kUpdateMember);
}

// Only the conference id is required. An empty memberId or an idType of -1 is left out of the
// body, and the request still goes out.
int QorserviceConference::AsynGetConferenceMemberInfo(uint32_t* clientno, const char* confId, const char* memberId,
                                                      int idType, const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,memberId=%s,idType=%d,appData=%s", Serial(clientno), OrNull(confId),
               OrNull(memberId), idType, OrNull(appData));
  CONF_LOG(info, "AsynGetConferenceMemberInfo, clientno=({}), confId=({}), memberId=({}), idType=({}), appData=({})",
           Serial(clientno), OrNull(confId), OrNull(memberId), idType, OrNull(appData));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string body;
  serviceConfJsonParse::AsynGetConferenceMemberInfo(&body, confId, memberId, appData, idType);
  return SendConferenceRequest(clientno, "/REST/Conference/Member/Info?source=SDK", body.c_str(), 5, confId, 1, true,
                               ConfRequest::kMemberInfo);
}

// No conference-id check: a list without one goes out without "confId".
int QorserviceConference::AsynGetConferenceMemberInfoList(uint32_t* clientno, const char* confId, int pageNo,
                                                          int pageSize, const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,pageNo=%d,pageSize=%d,appData=%s", Serial(clientno), OrNull(confId), pageNo,
               pageSize, OrNull(appData));
  CONF_LOG(info, "AsynGetConferenceMemberInfoList, clientno=({}), confId=({}), pageNo=({}), pageSize=({}), appData=({})",
           Serial(clientno), OrNull(confId), pageNo, pageSize, OrNull(appData));
  std::string body;
  // With no id, no appData and both paging values at -1, the body is an empty JSON object, and it
  // is sent all the same.
  serviceConfJsonParse::AsynGetConferenceMemberInfoList(&body, confId, appData, pageNo, pageSize);
  return SendConferenceRequest(clientno, "/REST/Conference/Member/List?source=SDK", body.c_str(), 6, confId, 1, true,
                               ConfRequest::kMemberInfoList);
}

// Here appData is the command itself, sent as "cmdData", which is why it is required while the
// other operations treat it as optional. The members text is JSON such as
// {"dstMembers":[{"memberId":"1001","idType":2}]}; it may be null, and then allMembers alone names
// the receivers.
int QorserviceConference::AsynConferenceSendCmd(uint32_t* clientno, const char* confId, int bAllMember,
                                                const char* members, const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,bAllMember=%d,members=%s,appData=%s", Serial(clientno), OrNull(confId),
               bAllMember, OrNull(members), OrNull(appData));
  CONF_LOG(trace, "AsynConferenceSendCmd, clientno=({}), confId=({}), bAllMember=({}), members=({}), appData=({})",
           Serial(clientno), OrNull(confId), bAllMember, OrNull(members), OrNull(appData));
  if (IsEmpty(confId) || IsEmpty(appData)) return kConferenceBadParameter;
  std::string body;
  // On false the body string has been filled, but with a missing or incomplete member list, so it
  // is dropped and not sent.
  if (!serviceConfJsonParse::AsynConferenceSendCmd(&body, confId, members, appData, bAllMember)) {
    return kConferenceBadBody;
  }
  return SendConferenceRequest(clientno, "/REST/Conference/SendCmd?source=SDK", body.c_str(), 59, confId, 1, true,
                               ConfRequest::kSendCmd);
}

int QorserviceConference::AsynConferenceGetAppSetting(uint32_t* clientno) {
  QUV_LOG_INFO("tcpMsgIdOut=%u", Serial(clientno));
  CONF_LOG(trace, "AsynConferenceGetAppSetting, clientno=({})", Serial(clientno));
  // This request concerns no conference, so both the body and the conference id are empty texts
  // rather than null.
  return SendConferenceRequest(clientno, "/REST/Conference/AppSetting/Get?source=SDK", "", 58, "", 1, true,
                               ConfRequest::kGetAppSetting);
}

int QorserviceConference::AsynConferenceMediaControl(uint32_t* clientno, const char* confId, int unchangable,
                                                     int bAllMember, const char* members, int action,
                                                     const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,unchangable=%d,bAllMember=%d,members=%s,action=%d,appData=%s",
               Serial(clientno), OrNull(confId), unchangable, bAllMember, OrNull(members), action, OrNull(appData));
  CONF_LOG(trace,
           "AsynConferenceMediaControl, clientno=({}), confId=({}), unchangable=({}), bAllMember=({}), "
           "members=({}), action=({}), appData=({})",
           Serial(clientno), OrNull(confId), unchangable, bAllMember, OrNull(members), action, OrNull(appData));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string body;
  // The three integers go in the order bAllMember, action, unchangable, which differs from this
  // method's own parameter order. All are int, so a mix-up would compile unnoticed.
  if (!serviceConfJsonParse::AsynConferenceMediaControl(&body, confId, members, appData, bAllMember, action,
                                                        unchangable)) {
    return kConferenceBadBody;
  }
  return SendConferenceRequest(clientno, "/REST/Conference/Member/MediaControl?source=SDK", body.c_str(), 60, confId,
                               1, true, ConfRequest::kMediaControl);
}

int QorserviceConference::AsynConferenceRecord(uint32_t* clientno, const char* confId, int action,
                                               const char* members) {
  CONF_LOG(trace, "AsynConferenceRecord, clientnp=({}), confId=({}), action=({}), members=({})", Serial(clientno),
           OrNull(confId), action, OrNull(members));
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,action=%d", Serial(clientno), OrNull(confId), action);
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string body;
  // The value under "members" is copied as it stands, without the memberId and idType checks that
  // media control applies. Failure here means that the text did not parse or has no "members" key.
  if (!serviceConfJsonParse::AsynConferenceRecord(&body, confId, members, action)) return kConferenceBadBody;
  return SendConferenceRequest(clientno, "/REST/Conference/MediaControl/Record?source=SDK", body.c_str(), 61, confId,
                               1, true, ConfRequest::kRecord);
}

// The file URL is optional: when null or empty its key is missing from the body and the request is
// still sent. A loop of -1 is sent as a number, unlike an action of -1, which is left out.
int QorserviceConference::AsynConferenceAudioPlay(uint32_t* clientno, const char* confId, const char* fileUrl,
                                                  int action, int loop) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,fileUrl=%s,action=%d, loop=%d", Serial(clientno), OrNull(confId),
               OrNull(fileUrl), action, loop);
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string body;
  serviceConfJsonParse::AsynConferenceAudioPlay(&body, confId, fileUrl, action, loop);
  return SendConferenceRequest(clientno, "/REST/Conference/MediaControl/AudioPlay?source=SDK", body.c_str(), 62,
                               confId, 1, true, ConfRequest::kAudioPlay);
}

int QorserviceConference::AsynAgoraStartLive(uint32_t* clientno, const char* agoraAppId, const char* channelName) {
  QUV_LOG_INFO("[VideoLive] clientno=%u,agoraAppId=%s,channelName=%s", Serial(clientno), OrNull(agoraAppId),
               OrNull(channelName));
  // Null is refused because the message setters in SendAgoraLive need real strings. An empty text
  // is let through.
  if (agoraAppId == nullptr || channelName == nullptr) return kConferenceBadParameter;
  return SendAgoraLive(clientno, 1, agoraAppId, channelName);
}

int QorserviceConference::AsynAgoraStopLive(uint32_t* clientno, const char* agoraAppId, const char* channelName) {
  QUV_LOG_INFO("[VideoLive] clientno=%u,agoraAppId=%s,channelName=%s", Serial(clientno), OrNull(agoraAppId),
               OrNull(channelName));
  if (agoraAppId == nullptr || channelName == nullptr) return kConferenceBadParameter;
  // Start and stop carry the same message; the message type, 1 for start and 2 for stop, is what
  // tells them apart.
  return SendAgoraLive(clientno, 2, agoraAppId, channelName);
}


}  // namespace vantor
