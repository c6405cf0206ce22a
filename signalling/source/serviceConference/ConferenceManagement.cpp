// Conference management, invitation, member-role and P2P recording
// requests, and their answer handlers: trace line, required arguments
// (171550), body (171559 when it fails to build), then the numbered REST
// request; each answer ends at its own core callback.
#include <cstring>
#include <string>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "call/QuvCallStateMachine.h"
#include "serviceConference/ConferenceLines.h"
#include "serviceConference/serviceConfJsonParse.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

namespace {

using conf_text::IsEmpty;
using conf_text::OrEmpty;
using conf_text::OrNull;
using conf_text::Serial;

namespace body = serviceConfJsonParse;

// The level is pasted into the spdlog name, so CONF_LOG(info, ...) logs at spdlog::level::info.
// Formats given here use {} placeholders and accept a std::string as it is, while QUV_LOG_INFO
// takes printf formats and needs c_str(). Most requests below write both lines, so a new argument
// has to be added to two formats and two argument lists.
#define CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

// The room requests print a missing serial cell as 0.
uint32_t RoomSerial(const uint32_t* clientno) { return clientno != nullptr ? *clientno : 0; }

// Counted in bytes as strlen sees them, without the terminator. A text of exactly 1024 bytes is
// accepted and one of 1025 is refused; characters that take several bytes in UTF-8 use up the
// limit faster.
constexpr size_t kHistoryAppDataMax = 1024;

}  // namespace

// The last step of each request in this group. The caller passes the outcome of its body builder
// in built; callers that pass a plain true do not look at the builder's result and so can never
// get kConferenceBadBody. The router is the conference id or call id the request belongs to, or
// nullptr when its answer handler takes no such id.
int QorserviceConference::SendBuilt(uint32_t* clientno, bool built, const std::string& json, const char* path,
                                    int type, const char* router, ConfRequest request) {
  // A failed build ends here, before SendConferenceRequest is called, so no request goes out and
  // the caller should not wait for an answer. The path in the error line is what tells the
  // requests apart.
  if (!built) {
    QUV_LOG_ERR("build json failed, path=%s", path);
    return kConferenceBadBody;
  }
  // json belongs to the calling method, so the pointer from c_str() holds for the duration of this
  // call and no longer. The 1 and true are the same for every request sent through here. A result
  // of 0 means the request was taken, as AsynDeleteConference relies on; the server's verdict
  // comes later in the matching onAsyn handler.
  return SendConferenceRequest(clientno, path, json.c_str(), type, router, 1, true, request);
}

// Nothing is required at this level: arguments go to the body builder unchecked, and only a
// refusal by the builder stops the request. There is no conference id yet, so the request goes out
// with a nullptr router and onAsynCreateConference has none to pass on either.
int QorserviceConference::AsynCreateConference(uint32_t* clientno, const char* ownerPassword, const char* password,
                                               const char* confName, int confType, int maxMember, int voiceMode,
                                               const char* appData, int autoClose, const char* moderator,
                                               const char* startTime, const char* members, int duration,
                                               int sendInvitation, int sendReserveNote, int remindBeforeStart,
                                               int remindBeforeEnd, int mediaType, int autoRecord, int reserveEnable,
                                               const char* confTopic, int joinState, const char* confRoomId,
                                               int allowCallOut, int chatInConf, const char* version,
                                               int contentType) {
  // ownerPassword and password are left out of both trace lines on purpose of content: they appear
  // in the body and nowhere in the log. Keep it so when the formats are extended. The serial is
  // read before sending, so it shows what the caller's cell held on entry.
  QUV_LOG_INFO(
      "tcpMsgIdOut=%u,confName=%s,confType=%d,maxMember=%d,voiceMode=%d,appData=%s,autoClose=%d,moderator=%s,"
      "startTime=%s,members=%s,duration=%d,sendInvitation=%d,sendReserveNote=%d,remindBeforeStart=%d,"
      "remindBeforeEnd=%d,mediaType=%d,autoRecord=%d,reserveEnable=%d,confTopic=%s,joinState=%d,confRoomId=%s,"
      "allowCallOut=%d,chatInConf=%d,version=%s,contentType=%d",
      Serial(clientno), OrNull(confName), confType, maxMember, voiceMode, OrNull(appData), autoClose,
      OrNull(moderator), OrNull(startTime), OrNull(members), duration, sendInvitation, sendReserveNote,
      remindBeforeStart, remindBeforeEnd, mediaType, autoRecord, reserveEnable, OrNull(confTopic), joinState,
      OrNull(confRoomId), allowCallOut, chatInConf, OrNull(version), contentType);
  CONF_LOG(info, "AsynCreateConference, clientno=({}), confName=({}), confType=({}), maxMember=({}), "
           "voiceMode=({}), appData=({}), autoClose=({}), moderator=({}), startTime=({}), members=({}), "
           "duration=({}), sendInvitation=({}), sendReserveNote=({}), remindBeforeStart=({}), "
           "remindBeforeEnd=({}), mediaType=({}), autoRecord=({}), reserveEnable=({}), confTopic=({}), "
           "joinState=({}), confRoomId=({}), allowCallOut=({}), chatInConf=({}), version=({}), "
           "contentType=({})",
           Serial(clientno), OrNull(confName), confType, maxMember, voiceMode, OrNull(appData), autoClose,
           OrNull(moderator), OrNull(startTime), OrNull(members), duration, sendInvitation, sendReserveNote,
           remindBeforeStart, remindBeforeEnd, mediaType, autoRecord, reserveEnable, OrNull(confTopic), joinState,
           OrNull(confRoomId), allowCallOut, chatInConf, OrNull(version), contentType);
  std::string json;
  // The builder takes its arguments in another order than this method: the texts up to members
  // come first, and mediaType, reserveEnable and autoRecord sit in other places. Neighbouring int
  // or const char* arguments can be swapped without a compile error, so compare each position with
  // the builder's declaration when changing this call.
  const bool built = body::AsynCreateConference(
      &json, ownerPassword, password, confName, appData, moderator, startTime, members, confType, mediaType,
      maxMember, voiceMode, reserveEnable, autoClose, duration, sendInvitation, sendReserveNote, remindBeforeStart,
      remindBeforeEnd, autoRecord, confTopic, joinState, confRoomId, allowCallOut, chatInConf, version, contentType);
  return SendBuilt(clientno, built, json, "/REST/Conference/Create?source=SDK", 1, nullptr, ConfRequest::kCreate);
}

// Deleting works on both sides: the local video and call are released first, then the server is
// asked to delete, and last the conference's entry is marked. The order matters because
// ReleaseMedia reads the call state that the last step changes.
int QorserviceConference::AsynDeleteConference(uint32_t* clientno, const char* confId, const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,appData=%s", Serial(clientno), OrNull(confId), OrNull(appData));
  CONF_LOG(info, "AsynDeleteConference, clientno=({}), confId=({}), appData=({})",
           Serial(clientno), OrNull(confId), OrNull(appData));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  // This has to come before the state is set to 2. ReleaseMedia ends the call only from callStat
  // 10 upwards, so with the state already at 2 it would release the video and leave the call up.
  // Its result can be ignored, as its one error is for an empty id, which the check above has
  // ruled out. The release is not undone if the send fails.
  ReleaseMedia(confId);
  std::string json;
  body::AsynDeleteConference(&json, confId, appData);
  // confId is passed twice, inside the body and as the router; onAsynDeleteConference gets a
  // conference id in the same role.
  const int ret = SendBuilt(clientno, true, json, "/REST/Conference/Delete?source=SDK", 2, confId,
                            ConfRequest::kDelete);
  // Marked only when the request was taken, not when the server has confirmed it. After a failed
  // send the entry keeps its former call state, so a second attempt sees the same state as the
  // first.
  if (ret == 0) ConfIdInfoMapSetCallStat(confId, 2);
  return ret;
}

// Takes nearly the same fields as AsynCreateConference, but needs the id of an existing conference
// and has no sendReserveNote, confRoomId, chatInConf, version or contentType. Here too the two
// passwords go into the body and stay out of the trace.
int QorserviceConference::AsynUpdateConference(uint32_t* clientno, const char* confId, const char* ownerPassword,
                                               const char* password, const char* confName, int confType,
                                               int maxMember, int voiceMode, const char* appData, int autoClose,
                                               const char* moderator, const char* startTime, const char* members,
                                               int duration, int sendInvitation, int remindBeforeStart,
                                               int remindBeforeEnd, int mediaType, int autoRecord, int reserveEnable,
                                               const char* confTopic, int joinState, int allowCallOut) {
  QUV_LOG_INFO(
      "tcpMsgIdOut=%u,confId=%s,confName=%s,confType=%d,maxMember=%d,voiceMode=%d,appData=%s,autoClose=%d,"
      "moderator=%s,startTime=%s,members=%s,duration=%d,sendInvitation=%d,remindBeforeStart=%d,remindBeforeEnd=%d,"
      "mediaType=%d,autoRecord=%d,reserveEnable=%d,confTopic=%s,joinState=%d,allowCallOut=%d",
      Serial(clientno), OrNull(confId), OrNull(confName), confType, maxMember, voiceMode, OrNull(appData), autoClose,
      OrNull(moderator), OrNull(startTime), OrNull(members), duration, sendInvitation, remindBeforeStart,
      remindBeforeEnd, mediaType, autoRecord, reserveEnable, OrNull(confTopic), joinState, allowCallOut);
  CONF_LOG(info, "AsynUpdateConference, clientno=({}), confId=({}), confName=({}), confType=({}), "
           "maxMember=({}), voiceMode=({}), appData=({}), autoClose=({}), moderator=({}), startTime=({}), "
           "members=({}), duration=({}), sendInvitation=({}), remindBeforeStart=({}), "
           "remindBeforeEnd=({}), mediaType=({}), autoRecord=({}), reserveEnable=({}), confTopic=({}), "
           "joinState=({}), allowCallOut=({})",
           Serial(clientno), OrNull(confId), OrNull(confName), confType, maxMember, voiceMode, OrNull(appData),
           autoClose,
           OrNull(moderator), OrNull(startTime), OrNull(members), duration, sendInvitation, remindBeforeStart,
           remindBeforeEnd, mediaType, autoRecord, reserveEnable, OrNull(confTopic), joinState, allowCallOut);
  // Tested after the trace lines, so a refused call still shows up in the log with its arguments.
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  // The order differs from the create builder as well: here mediaType follows voiceMode, and
  // reserveEnable follows autoRecord, whereas create puts mediaType after confType and
  // reserveEnable before autoClose. Copying an argument list from one call to the other would
  // compile and send values under the wrong fields.
  const bool built = body::AsynUpdateConference(&json, confId, ownerPassword, password, confName, appData, moderator,
                                                startTime, members, confType, maxMember, voiceMode, mediaType,
                                                autoClose, duration, sendInvitation, remindBeforeStart,
                                                remindBeforeEnd, autoRecord, reserveEnable, confTopic, joinState,
                                                allowCallOut);
  return SendBuilt(clientno, built, json, "/REST/Conference/Update?source=SDK", 3, confId, ConfRequest::kUpdate);
}

// The conference id is the one required argument; appData may be null as far as this method is
// concerned. The builder's result is not consulted, so the possible errors are the empty id and
// whatever the send returns.
int QorserviceConference::AsynGetConferenceInfo(uint32_t* clientno, const char* confId, const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,appData=%s", Serial(clientno), OrNull(confId), OrNull(appData));
  CONF_LOG(info, "AsynGetConferenceInfo, clientno=({}), confId=({}), appData=({})",
           Serial(clientno), OrNull(confId), OrNull(appData));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  body::AsynGetConferenceInfo(&json, confId, appData);
  return SendBuilt(clientno, true, json, "/REST/Conference/Info?source=SDK", 4, confId, ConfRequest::kInfo);
}

// A filtered, paged search with no required argument: null texts and out-of-range numbers are
// handed to the builder as they come. No single conference is concerned, hence the nullptr router.
int QorserviceConference::AsynGetConferenceInfoList(uint32_t* clientno, const char* createTimeBegin,
                                                    const char* createTimeEnd, const char* memberId,
                                                    int memberIdType, int confType, int searchByMember, int pageNo,
                                                    int pageSize, int reserveEnable, int stateInProcess,
                                                    int mediaType, const char* keyword, const char* confRoomId) {
  QUV_LOG_INFO(
      "tcpMsgIdOut=%u,createTimeBegin=%s,createTimeEnd=%s,memberId=%s,memberIdType=%d,confType=%d,"
      "searchByMember=%d,pageNo=%d,pageSize=%d,reserveEnable=%d,stateInProcess=%d,mediaType=%d,keyword=%s,"
      "confRoomId=%s",
      Serial(clientno), OrNull(createTimeBegin), OrNull(createTimeEnd), OrNull(memberId), memberIdType, confType,
      searchByMember, pageNo, pageSize, reserveEnable, stateInProcess, mediaType, OrNull(keyword),
      OrNull(confRoomId));
  CONF_LOG(info, "AsynGetConferenceInfoList, clientno=({}), createTimeBegin=({}), createTimeEnd=({}), "
           "memberId=({}), memberIdType=({}), confType=({}), searchByMember=({}), pageNo=({}), "
           "pageSize=({}), reserveEnable=({}), stateInProcess=({}), mediaType=({}), keyword=({}), "
           "confRoomId=({})",
           Serial(clientno), OrNull(createTimeBegin), OrNull(createTimeEnd), OrNull(memberId), memberIdType, confType,
           searchByMember, pageNo, pageSize, reserveEnable, stateInProcess, mediaType, OrNull(keyword),
           OrNull(confRoomId));
  std::string json;
  // searchByMember moves behind the paging values here. A call with searchByMember=1, pageNo=2,
  // pageSize=20 must reach the builder as 2, 20, 1; in the order of this method's own parameters
  // it would ask for page 1 with 2 entries.
  body::AsynGetConferenceInfoList(&json, createTimeBegin, createTimeEnd, memberId, memberIdType, confType, pageNo,
                                  pageSize, searchByMember, reserveEnable, stateInProcess, mediaType, keyword,
                                  confRoomId);
  return SendBuilt(clientno, true, json, "/REST/Conference/List?source=SDK", 5, nullptr, ConfRequest::kInfoList);
}

// Differs from AsynGetConferenceInfoList in that the caller cannot name a member: there is no such
// parameter, and the id is taken from SignedInUserId(). That id is not part of the trace lines,
// which show just the caller's arguments.
int QorserviceConference::AsynGetHistoryConferenceInfoList(uint32_t* clientno, const char* confId,
                                                           const char* startTimeBegin, const char* startTimeEnd,
                                                           int confType, int searchByMember, int pageNo,
                                                           int pageSize, int reserveEnable, int stateInProcess,
                                                           int mediaType, const char* keyword, const char* appData,
                                                           const char* confRoomId) {
  QUV_LOG_INFO(
      "tcpMsgIdOut=%u,confId=%s,startTimeBegin=%s,startTimeEnd=%s,confType=%d,searchByMember=%d,pageNo=%d,"
      "pageSize=%d,reserveEnable=%d,stateInProcess=%d,mediaType=%d,keyword=%s,appData=%s,confRoomId=%s",
      Serial(clientno), OrNull(confId), OrNull(startTimeBegin), OrNull(startTimeEnd), confType, searchByMember,
      pageNo, pageSize, reserveEnable, stateInProcess, mediaType, OrNull(keyword), OrNull(appData),
      OrNull(confRoomId));
  CONF_LOG(info, "AsynGetHistoryConferenceInfoList, clientno=({}), confId=({}), startTimeBegin=({}), "
           "startTimeEnd=({}), confType=({}), searchByMember=({}), pageNo=({}), pageSize=({}), "
           "reserveEnable=({}), stateInProcess=({}), mediaType=({}), keyword=({}), appData=({}), "
           "confRoomId=({})",
           Serial(clientno), OrNull(confId), OrNull(startTimeBegin), OrNull(startTimeEnd), confType, searchByMember,
           pageNo, pageSize, reserveEnable, stateInProcess, mediaType, OrNull(keyword), OrNull(appData),
           OrNull(confRoomId));
  // The server searches the signed-in user's history, whoever is named.
  const std::string self = SignedInUserId();
  std::string json;
  // The literal 2 accompanies the user id in every search and cannot be chosen by the caller. As
  // in the other list request, searchByMember comes after the paging values.
  body::AsynGetHistoryConferenceInfoList(&json, confId, startTimeBegin, startTimeEnd, self.c_str(), appData, 2,
                                         confType, pageNo, pageSize, searchByMember, reserveEnable, stateInProcess,
                                         mediaType, keyword, confRoomId);
  // confId is merely one of the search terms here and may be empty, so it is not used as the
  // router, and onAsynGetHistoryConferenceInfoList accordingly receives no id.
  return SendBuilt(clientno, true, json, "/REST/Conference/History/Search?source=SDK", 6, nullptr,
                   ConfRequest::kHistoryInfoList);
}

// Locking and unlocking share one path and one request number; only action tells them apart. Its
// value is neither checked nor translated here, so it reaches the body exactly as the caller gave
// it.
int QorserviceConference::AsynLockConference(uint32_t* clientno, const char* confId, int action,
                                             const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,action=%d,appData=%s", Serial(clientno), OrNull(confId), action,
               OrNull(appData));
  CONF_LOG(info, "AsynLockConference, clientno=({}), confId=({}), action=({}), appData=({})",
           Serial(clientno), OrNull(confId), action,
           OrNull(appData));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  body::AsynLockConference(&json, confId, action, appData);
  return SendBuilt(clientno, true, json, "/REST/Conference/LockUnlock?source=SDK", 7, confId, ConfRequest::kLock);
}

// The room requests trace through RoomSerial, so a null clientno is harmless to the log line: null
// prints 0, a cell holding 7 prints 7. This covers the trace alone; the pointer itself is still
// passed on to the send unchanged.
int QorserviceConference::AsynGetConferenceRoomInfoList(uint32_t* clientno, int memberIdType, const char* memberId,
                                                        const char* confRoomId) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,memberIdType=%d,memberId=%s,confRoomId=%s", RoomSerial(clientno), memberIdType,
               OrNull(memberId), OrNull(confRoomId));
  CONF_LOG(info, "AsynGetConferenceRoomInfoList, clientno=({}), memberIdType=({}), memberId=({}), confRoomId=({})",
           RoomSerial(clientno), memberIdType,
           OrNull(memberId), OrNull(confRoomId));
  std::string json;
  body::AsynGetConferenceRoomInfoList(&json, memberIdType, memberId, confRoomId);
  return SendBuilt(clientno, true, json, "/REST/Conference/Room/List?source=SDK", 8, nullptr,
                   ConfRequest::kRoomInfoList);
}

// The OrEmpty wrappers serve the trace only. The builder below receives the original pointers, so
// it can still tell a null text from an empty one even where the log does not need to.
int QorserviceConference::AsynCreateConferenceRoom(uint32_t* clientno, int joinState, const char* confRoomName,
                                                   const char* confRoomDesc, int maxMember, int maxDuration,
                                                   int allowCallOut, int confRoomType, const char* telNumList,
                                                   const char* appData) {
  QUV_LOG_INFO(
      "tcpMsgIdOut=%u,joinState=%d,confRoomName=%s,confRoomDesc=%s,maxMember=%d,maxDuration=%d,allowCallOut=%d,"
      "confRoomType=%d,telNumList=%s,appData=%s",
      RoomSerial(clientno), joinState, OrEmpty(confRoomName), OrEmpty(confRoomDesc), maxMember, maxDuration,
      allowCallOut, confRoomType, OrEmpty(telNumList), OrEmpty(appData));
  CONF_LOG(info, "AsynCreateConferenceRoom, clientno=({}), joinState=({}), confRoomName=({}), confRoomDesc=({}), "
           "maxMember=({}), maxDuration=({}), allowCallOut=({}), confRoomType=({}), telNumList=({}), "
           "appData=({})",
           RoomSerial(clientno), joinState, OrEmpty(confRoomName), OrEmpty(confRoomDesc), maxMember, maxDuration,
           allowCallOut, confRoomType, OrEmpty(telNumList), OrEmpty(appData));
  std::string json;
  // Here the builder follows this method's own parameter order, unlike the conference builders
  // above.
  body::AsynCreateConferenceRoom(&json, joinState, confRoomName, confRoomDesc, maxMember, maxDuration, allowCallOut,
                                 confRoomType, telNumList, appData);
  return SendBuilt(clientno, true, json, "/REST/Conference/Room/Create?source=SDK", 9, nullptr,
                   ConfRequest::kCreateRoom);
}

// Same fields as AsynCreateConferenceRoom, preceded by the room id. That id travels in the body
// only: the router stays nullptr, because onAsynUpdateConferenceRoom takes no id, and a caller
// with several updates under way has to tell the answers apart by serial number.
int QorserviceConference::AsynUpdateConferenceRoom(uint32_t* clientno, const char* confRoomId, int joinState,
                                                   const char* confRoomName, const char* confRoomDesc, int maxMember,
                                                   int maxDuration, int allowCallOut, int confRoomType,
                                                   const char* telNumList, const char* appData) {
  QUV_LOG_INFO(
      "tcpMsgIdOut=%u,confRoomId=%s,joinState=%d,confRoomName=%s,confRoomDesc=%s,maxMember=%d,maxDuration=%d,"
      "allowCallOut=%d,confRoomType=%d,telNumList=%s,appData=%s",
      RoomSerial(clientno), OrEmpty(confRoomId), joinState, OrEmpty(confRoomName), OrEmpty(confRoomDesc), maxMember,
      maxDuration, allowCallOut, confRoomType, OrEmpty(telNumList), OrEmpty(appData));
  CONF_LOG(info, "AsynUpdateConferenceRoom, clientno=({}), confRoomId=({}), joinState=({}), confRoomName=({}), "
           "confRoomDesc=({}), maxMember=({}), maxDuration=({}), allowCallOut=({}), confRoomType=({}), "
           "telNumList=({}), appData=({})",
           RoomSerial(clientno), OrEmpty(confRoomId), joinState, OrEmpty(confRoomName), OrEmpty(confRoomDesc),
           maxMember,
           maxDuration, allowCallOut, confRoomType, OrEmpty(telNumList), OrEmpty(appData));
  std::string json;
  body::AsynUpdateConferenceRoom(&json, confRoomId, joinState, confRoomName, confRoomDesc, maxMember, maxDuration,
                                 allowCallOut, confRoomType, telNumList, appData);
  return SendBuilt(clientno, true, json, "/REST/Conference/Room/Update?source=SDK", 10, nullptr,
                   ConfRequest::kUpdateRoom);
}

// Writes no trace line of its own for the request; the answer is traced in onManagementAnswer.
// confId goes into the body without a check and is not used as the router, so the answer can be
// tied to the request by its serial but not by a conference id.
int QorserviceConference::AsynGetConferenceAbstractList(uint32_t* clientno, const char* confId, int historyConf,
                                                        int pageNo, int pageSize) {
  std::string json;
  body::AsynGetConferenceAbstractList(&json, confId, historyConf, pageNo, pageSize);
  return SendBuilt(clientno, true, json, "/REST/Conference/Abstract/List?source=SDK", 11, nullptr,
                   ConfRequest::kAbstractList);
}

// Like the list request, this one is not traced here, so abstractData never reaches the log from
// this method. The builder's result is not consulted either.
int QorserviceConference::AsynUpdateConferenceAbstract(uint32_t* clientno, const char* confId, int historyConf,
                                                       const char* abstractId, const char* abstractData,
                                                       int abstractType) {
  std::string json;
  body::AsynUpdateConferenceAbstract(&json, confId, historyConf, abstractId, abstractData, abstractType);
  return SendBuilt(clientno, true, json, "/REST/Conference/Abstract/Update?source=SDK", 12, nullptr,
                   ConfRequest::kUpdateAbstract);
}

// Unlike its two neighbours, this request honours the builder's verdict: when no body can be made
// from the arguments, the caller gets kConferenceBadBody and nothing is sent.
int QorserviceConference::AsynDeleteConferenceAbstract(uint32_t* clientno, const char* confId, int historyConf,
                                                       const char* abstractIds) {
  std::string json;
  const bool built = body::AsynDeleteConferenceAbstract(&json, confId, historyConf, abstractIds);
  return SendBuilt(clientno, built, json, "/REST/Conference/Abstract/Delete?source=SDK", 13, nullptr,
                   ConfRequest::kDeleteAbstract);
}

// Changes the topic and application data of a conference found by its id. This is the one request
// in the group that limits the length of appData before sending.
int QorserviceConference::AsynUpdateHistoryConference(uint32_t* clientno, const char* confId, const char* confTopic,
                                                      const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,confTopic=%s,appData=%s", Serial(clientno), OrNull(confId),
               OrNull(confTopic), OrNull(appData));
  CONF_LOG(info, "AsynUpdateHistoryConference, clientno=({}), confId=({}), confTopic=({}), appData=({})",
           Serial(clientno), OrNull(confId),
           OrNull(confTopic), OrNull(appData));
  // The null test must stay in front of strlen, which may not be given a null pointer. A null
  // appData passes, an empty one has length 0 and passes too, and only a text longer than the
  // limit is refused, with the same code as a missing conference id. confTopic has no limit here.
  if (IsEmpty(confId) || (appData != nullptr && std::strlen(appData) > kHistoryAppDataMax)) {
    return kConferenceBadParameter;
  }
  std::string json;
  body::AsynUpdateHistoryConference(&json, confId, confTopic, appData);
  return SendBuilt(clientno, true, json, "/REST/Conference/History/Update?source=SDK", 14, confId,
                   ConfRequest::kUpdateHistory);
}

// Untraced like the abstract requests, and likewise sent without a router although a conference id
// is given; the id is part of the body alone.
int QorserviceConference::AsynGetConferenceSummaryList(uint32_t* clientno, const char* confId, int pageNo,
                                                       int pageSize) {
  std::string json;
  body::AsynGetConferenceSummaryList(&json, confId, pageNo, pageSize);
  return SendBuilt(clientno, true, json, "/REST/Conference/Summary/List?source=SDK", 16, nullptr,
                   ConfRequest::kSummaryList);
}

// Fetches the two identifiers the P2P recording bodies need from the call state machine. Without a
// core or a machine it returns false and leaves both strings untouched. The callers below ignore
// the result and start from empty strings, so in that case they hand empty texts to the builder,
// whose answer then decides whether anything is sent.
bool QorserviceConference::RecordingValues(std::string* recordConfId, std::string* gatewayId) {
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  if (machine == nullptr) return false;
  // The two nullptr arguments stand for values this method does not ask for. Returning true means
  // that the machine was asked, not that both strings now hold something.
  machine->GetRecordIds(recordConfId, nullptr, nullptr, gatewayId);
  return true;
}

// The call id is not given to the body builder; it serves as the router, which is how
// onAsynStartRecordP2P gets its callid. What identifies the recording to the server comes from
// RecordingValues.
int QorserviceConference::AsynStartRecordP2P(uint32_t* clientno, const char* callid, const char* recordType,
                                             const char* outputPath, const char* outputFilename,
                                             const char* layoutIdx, const char* resolutionIdx, const char* model,
                                             const char* members, const char* rtmpPushUrl) {
  std::string recordConfId, gatewayId;
  // Read before the trace lines, unlike in the other recording requests, because the start request
  // prints both values.
  RecordingValues(&recordConfId, &gatewayId);
  QUV_LOG_INFO(
      "tcpMsgIdOut=%u,callid=%s,recordType=%s,outputPath=%s,outputFilename=%s,layoutIdx=%s,resolutionIdx=%s,"
      "model=%s,members=%s,rtmpPushUrl=%s,recordConId=%s,crgwId=%s",
      Serial(clientno), OrNull(callid), OrNull(recordType), OrNull(outputPath), OrNull(outputFilename),
      OrNull(layoutIdx), OrNull(resolutionIdx), OrNull(model), OrNull(members), OrNull(rtmpPushUrl),
      recordConfId.c_str(), gatewayId.c_str());
  CONF_LOG(info, "AsynStartRecordP2P, clientno=({}), callid=({}), recordType=({}), outputPath=({}), "
           "outputFilename=({}), layoutIdx=({}), resolutionIdx=({}), model=({}), members=({}), rtmpPushUrl=({}), "
           "recordConId=({}), crgwId=({})",
           Serial(clientno), OrNull(callid), OrNull(recordType), OrNull(outputPath), OrNull(outputFilename),
           OrNull(layoutIdx), OrNull(resolutionIdx), OrNull(model), OrNull(members), OrNull(rtmpPushUrl),
           recordConfId, gatewayId);
  std::string json;
  // members and rtmpPushUrl change places: this method takes members first, the builder takes it
  // last. Both are const char*, so a mix-up would compile and send the address as the member list.
  const bool built = body::AsynStartRecordP2P(&json, recordConfId.c_str(), gatewayId.c_str(), recordType, outputPath,
                                              outputFilename, layoutIdx, resolutionIdx, model, rtmpPushUrl, members);
  return SendBuilt(clientno, built, json, "/REST/Conference/Ext/RecordP2pStart?source=SDK", 17, callid,
                   ConfRequest::kStartRecordP2P);
}

// Ends the recording that sessionId names. The arguments are traced before the identifiers are
// fetched, so the log shows the session but not the two values read from the machine.
int QorserviceConference::AsynStopRecordP2P(uint32_t* clientno, const char* callid, const char* sessionId) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,callid=%s,sessionId=%s", Serial(clientno), OrNull(callid), OrNull(sessionId));
  CONF_LOG(info, "AsynStopRecordP2P, clientno=({}), callid=({}), sessionId=({})",
           Serial(clientno), OrNull(callid), OrNull(sessionId));
  std::string recordConfId, gatewayId;
  // Each recording request reads the identifiers afresh instead of keeping those of the start
  // request. It therefore works with what the state machine holds at this moment, even if that has
  // changed since the recording began.
  RecordingValues(&recordConfId, &gatewayId);
  std::string json;
  const bool built = body::AsynStopRecordP2P(&json, recordConfId.c_str(), gatewayId.c_str(), sessionId);
  return SendBuilt(clientno, built, json, "/REST/Conference/Ext/RecordP2pStop?source=SDK", 18, callid,
                   ConfRequest::kStopRecordP2P);
}

// Changes layout, model and members of a running session. It follows the same course as stopping:
// trace, fetch the identifiers, build, then send with the call id as the router.
int QorserviceConference::AsynRecordP2pSwitchMember(uint32_t* clientno, const char* callid, const char* sessionId,
                                                    const char* layoutIdx, const char* model, const char* members) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,callid=%s,sessionId=%s,layoutIdx=%s,model=%s,members=%s", Serial(clientno),
               OrNull(callid), OrNull(sessionId), OrNull(layoutIdx), OrNull(model), OrNull(members));
  CONF_LOG(info, "AsynRecordP2pSwitchMember, clientno=({}), callid=({}), sessionId=({}), layoutIdx=({}), "
           "model=({}), members=({})",
           Serial(clientno),
           OrNull(callid), OrNull(sessionId), OrNull(layoutIdx), OrNull(model), OrNull(members));
  std::string recordConfId, gatewayId;
  RecordingValues(&recordConfId, &gatewayId);
  std::string json;
  // The two identifiers and sessionId always come first, followed by the fields particular to this
  // request. Every one of them is a const char*, so the compiler does not notice a wrong order.
  const bool built = body::AsynRecordP2pSwitchMember(&json, recordConfId.c_str(), gatewayId.c_str(), sessionId,
                                                     layoutIdx, model, members);
  return SendBuilt(clientno, built, json, "/REST/Conference/Ext/RecordP2pSwitchMember?source=SDK", 19, callid,
                   ConfRequest::kRecordP2pSwitchMember);
}

// fileName and prefix are passed on side by side without a check here; which combinations are
// acceptable is left to the builder, and a refusal comes back as kConferenceBadBody.
int QorserviceConference::AsynRecordP2pDelete(uint32_t* clientno, const char* callid, const char* sessionId,
                                              const char* fileName, const char* prefix) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,callid=%s,sessionId=%s,filename=%s,prefix=%s", Serial(clientno), OrNull(callid),
               OrNull(sessionId), OrNull(fileName), OrNull(prefix));
  CONF_LOG(info, "AsynRecordP2pDelete, clientno=({}), callid=({}), sessionId=({}), filename=({}), prefix=({})",
           Serial(clientno), OrNull(callid),
           OrNull(sessionId), OrNull(fileName), OrNull(prefix));
  std::string recordConfId, gatewayId;
  RecordingValues(&recordConfId, &gatewayId);
  std::string json;
  const bool built =
      body::AsynRecordP2pDelete(&json, recordConfId.c_str(), gatewayId.c_str(), sessionId, fileName, prefix);
  return SendBuilt(clientno, built, json, "/REST/Conference/Ext/RecordP2pDelete?source=SDK", 20, callid,
                   ConfRequest::kRecordP2pDelete);
}

// Needs nothing beyond the session and the identifiers from the machine. The file names arrive
// with the answer, through onAsynRecordP2pGetFileList, and not through the return value.
int QorserviceConference::AsynRecordP2pGetFileList(uint32_t* clientno, const char* callid, const char* sessionId) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,callid=%s,sessionId=%s", Serial(clientno), OrNull(callid), OrNull(sessionId));
  CONF_LOG(info, "AsynRecordP2pGetFileList, clientno=({}), callid=({}), sessionId=({})",
           Serial(clientno), OrNull(callid), OrNull(sessionId));
  std::string recordConfId, gatewayId;
  RecordingValues(&recordConfId, &gatewayId);
  std::string json;
  const bool built = body::AsynRecordP2pGetFileList(&json, recordConfId.c_str(), gatewayId.c_str(), sessionId);
  return SendBuilt(clientno, built, json, "/REST/Conference/Ext/RecordP2pGetFileList?source=SDK", 21, callid,
                   ConfRequest::kRecordP2pGetFileList);
}

// Two failures can be told apart by the return code: a missing conference id gives
// kConferenceBadParameter before any body is built, while a body that cannot be built, for example
// from inviteMembers, gives kConferenceBadBody.
int QorserviceConference::AsynConferenceInviteMember(uint32_t* clientno, const char* confId, int callImmediately,
                                                     const char* inviteMembers, const char* displayNumber,
                                                     const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,callImmediately=%d,inviteMembers=%s,displayNumber=%s,appData=%s",
               Serial(clientno), OrNull(confId), callImmediately, OrNull(inviteMembers), OrNull(displayNumber),
               OrNull(appData));
  CONF_LOG(info, "AsynConferenceInviteMember, clientno=({}), confId=({}), callImmediately=({}), "
           "inviteMembers=({}), displayNumber=({}), appData=({})",
           Serial(clientno), OrNull(confId), callImmediately, OrNull(inviteMembers), OrNull(displayNumber),
           OrNull(appData));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  const bool built =
      body::AsynConferenceInviteMember(&json, confId, callImmediately, inviteMembers, displayNumber, appData);
  return SendBuilt(clientno, built, json, "/REST/Conference/Member/Invite?source=SDK", 35, confId,
                   ConfRequest::kInviteMember);
}

// Works like the invitation, with the builder's verdict honoured as well. No local media or
// conference state is touched here; only the server is asked to remove the members.
int QorserviceConference::AsynConferenceKickoutMember(uint32_t* clientno, const char* confId,
                                                      const char* kickMembers, const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,kickMembers=%s,appData=%s", Serial(clientno), OrNull(confId),
               OrNull(kickMembers), OrNull(appData));
  CONF_LOG(info, "AsynConferenceKickoutMember, clientno=({}), confId=({}), kickMembers=({}), appData=({})",
           Serial(clientno), OrNull(confId), OrNull(kickMembers), OrNull(appData));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  const bool built = body::AsynConferenceKickoutMember(&json, confId, kickMembers, appData);
  return SendBuilt(clientno, built, json, "/REST/Conference/Member/Kickout?source=SDK", 36, confId,
                   ConfRequest::kKickoutMember);
}

// Tells the server that the invitation is accepted and does nothing else: no call is started and
// no conference entry is changed in this method. cause may be missing, since only confId is
// checked.
int QorserviceConference::AsynConferenceMemberAcceptInvitation(uint32_t* clientno, const char* confId,
                                                               const char* cause) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,cause=%s", Serial(clientno), OrNull(confId), OrNull(cause));
  CONF_LOG(info, "AsynConferenceMemberAcceptInvitation, clientno=({}), confId=({}), cause=({})",
           Serial(clientno), OrNull(confId), OrNull(cause));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  body::AsynConferenceMemberAcceptInvitation(&json, confId, cause);
  return SendBuilt(clientno, true, json, "/REST/Conference/Member/AcceptInvitation?source=SDK", 37, confId,
                   ConfRequest::kAcceptInvitation);
}

// Carries an invitationId, which accepting does not. It is not tested here, so a call without one
// still goes on to the builder; the conference id is the only argument that can stop it.
int QorserviceConference::AsynConferenceMemberRejectInvitation(uint32_t* clientno, const char* confId,
                                                               const char* invitationId, const char* cause) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,invitationId=%s,cause=%s", Serial(clientno), OrNull(confId),
               OrNull(invitationId), OrNull(cause));
  CONF_LOG(info, "AsynConferenceMemberRejectInvitation, clientno=({}), confId=({}), invitationId=({}), cause=({})",
           Serial(clientno), OrNull(confId),
           OrNull(invitationId), OrNull(cause));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  body::AsynConferenceMemberRejectInvitation(&json, confId, invitationId, cause);
  return SendBuilt(clientno, true, json, "/REST/Conference/Member/RejectInvitation?source=SDK", 38, confId,
                   ConfRequest::kRejectInvitation);
}

// The one request in this group with two required arguments: the conference and the member whose
// role changes. roleId and memberIdType are passed on without a range check.
int QorserviceConference::AsynSetConferenceMemberRole(uint32_t* clientno, const char* confId, const char* memberId,
                                                      int memberIdType, int roleId, const char* appData) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,memberId=%s,memberIdType=%d,roleId=%d,appData=%s", Serial(clientno),
               OrNull(confId), OrNull(memberId), memberIdType, roleId, OrEmpty(appData));
  CONF_LOG(info, "AsynSetConferenceMemberRole, clientno=({}), confId=({}), memberId=({}), memberIdType=({}), "
           "roleId=({}), appData=({})",
           Serial(clientno),
           OrNull(confId), OrNull(memberId), memberIdType, roleId, OrEmpty(appData));
  if (IsEmpty(confId) || IsEmpty(memberId)) return kConferenceBadParameter;
  std::string json;
  // An empty appData is turned into nullptr, so the builder sees "" and null as the same case. A
  // text such as "x" is passed unchanged. Other requests here hand over an empty appData as it is.
  body::AsynSetConferenceMemberRole(&json, confId, memberId, memberIdType, roleId, IsEmpty(appData) ? nullptr : appData);
  return SendBuilt(clientno, true, json, "/REST/Conference/Member/SetRole?source=SDK", 39, confId,
                   ConfRequest::kSetMemberRole);
}

// The conference id is required, but memberId is not: it narrows the list and may be left out.
// Being tied to one conference, the request uses confId as its router, in contrast to the history
// search, which has none.
int QorserviceConference::AsynGetHistoryConferenceMemberInfoList(uint32_t* clientno, const char* confId,
                                                                 const char* memberId, int memberIdType, int pageNo,
                                                                 int pageSize, int returnDuplicate) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,confId=%s,memberId=%s,memberIdType=%d,pageNo=%d,pageSize=%d,returnDuplicate=%d",
               Serial(clientno), OrNull(confId), OrEmpty(memberId), memberIdType, pageNo, pageSize, returnDuplicate);
  CONF_LOG(info, "AsynGetHistoryConferenceMemberInfoList, clientno=({}), confId=({}), memberId=({}), "
           "memberIdType=({}), pageNo=({}), pageSize=({}), returnDuplicate=({})",
           Serial(clientno), OrNull(confId), OrEmpty(memberId), memberIdType, pageNo, pageSize, returnDuplicate);
  if (IsEmpty(confId)) return kConferenceBadParameter;
  std::string json;
  body::AsynGetHistoryConferenceMemberInfoList(&json, confId, memberId, memberIdType, pageNo, pageSize,
                                               returnDuplicate);
  return SendBuilt(clientno, true, json, "/REST/Conference/Member/History?source=SDK", 40, confId,
                   ConfRequest::kHistoryMemberInfoList);
}

// Lets go of what this client holds for a conference: the video always, the call only under
// conditions. With callStat 2 just the video is released; with callStat 10 and an empty callId
// likewise; with callStat 10 and a callId the call is ended too. AsynDeleteConference calls it
// before its request, but nothing here contacts the conference REST service directly.
int QorserviceConference::ReleaseMedia(const char* confId) {
  CONF_LOG(info, "ReleaseMedia ({})", OrEmpty(confId));
  if (IsEmpty(confId)) return kConferenceBadParameter;
  ConfIdInfo info;
  // A conference that is not in the map has nothing to release, which counts as success. Deleting
  // a conference this client never joined therefore still proceeds to the server.
  if (ConfIdInfoMapFind(confId, &info) != 0) return 0;
  CONF_LOG(info, "ReleaseMedia, confId=({}), callStat=({})", confId, info.callStat);
  if (core_ == nullptr) return 0;
  // The video goes first and does not depend on the call state, so it is released even when no
  // call is ended afterwards.
  core_->parlix_releaseVideoConference(confId);
  // An empty call id would make the machine end every call; a member
  // joined in the audience has none.
  if (info.callStat >= 10 && info.callId[0] != '\0') {
    CONF_LOG(info, "ReleaseMedia, ({}) release call, send CallMsg_User_Bye", info.callId);
    core_->parlix_releaseCall(info.callId, 0, 1);
  }
  // The outcome of the two release calls is not reported; the single error this method returns is
  // for an empty id.
  return 0;
}

// --- answers ---

namespace {

// Writes the answer to both logs for requests that have no conference or call id to show. The
// handler name goes into the category line only, so it must be spelled like the handler it stands
// for.
void PlainAnswerLine(const char* handler, uint32_t clientno, int reason, const char* json) {
  // Null is replaced here, so TraceJson is not called without a text. The result is kept in a
  // named string because both lines use it and the printf line needs a pointer that stays valid.
  const std::string shown = json != nullptr ? TraceJson(json) : std::string("NULL");
  QUV_LOG_INFO("tcpMsgIdOut=%u,reason=%d,jsonContent=%s", clientno, reason, shown.c_str());
  CONF_LOG(info, "{}, clientno=({}), reason=({}), jsonContent=({})", handler, clientno, reason, shown);
}

// The same as PlainAnswerLine with the call id added, for the five P2P recording answers. Their
// call id arrives in the router argument of onManagementAnswer.
void P2pAnswerLine(const char* handler, uint32_t clientno, const char* callid, int reason, const char* json) {
  const std::string shown = json != nullptr ? TraceJson(json) : std::string("NULL");
  QUV_LOG_INFO("tcpMsgIdOut=%u, callid=%s,reason=%d,jsonContent=%s", clientno, OrNull(callid), reason,
               shown.c_str());
  CONF_LOG(info, "{}, clientno=({}), callid=({}), reason=({}), jsonContent=({})", handler, clientno, OrNull(callid),
           reason, shown);
}

}  // namespace

// The common end of every answer handler below. The switch chooses nothing but the trace line;
// whatever the request or the reason, the answer then goes to PassAnswer unchanged. A failed
// request is therefore delivered just like a successful one, and the receiver has to look at
// reason.
int QorserviceConference::onManagementAnswer(ConfRequest request, uint32_t clientno, const char* router, int reason,
                                             const char* json) {
  switch (request) {
    // Writes the category line only, without the QUV_LOG_INFO line that the helpers add.
    case ConfRequest::kInfoList:
      CONF_LOG(info, "onAsynGetConferenceInfoList, clientno=({}), reason=({}), jsonContent=({})", clientno, reason,
               TraceJson(json));
      break;
    case ConfRequest::kRoomInfoList:
      PlainAnswerLine("onAsynGetConferenceRoomInfoList", clientno, reason, json);
      break;
    case ConfRequest::kCreateRoom:
      PlainAnswerLine("onAsynCreateConferenceRoom", clientno, reason, json);
      break;
    case ConfRequest::kUpdateRoom:
      PlainAnswerLine("onAsynUpdateConferenceRoom", clientno, reason, json);
      break;
    case ConfRequest::kAbstractList:
      PlainAnswerLine("onAsynGetConferenceAbstractList", clientno, reason, json);
      break;
    case ConfRequest::kUpdateAbstract:
      PlainAnswerLine("onAsynUpdateConferenceAbstract", clientno, reason, json);
      break;
    case ConfRequest::kDeleteAbstract:
      PlainAnswerLine("onAsynDeleteConferenceAbstract", clientno, reason, json);
      break;
    case ConfRequest::kSummaryList:
      PlainAnswerLine("onAsynGetConferenceSummaryList", clientno, reason, json);
      break;
    // From here to the delete case the router is a call id, not a conference id, so the P2P helper
    // prints it as callid.
    case ConfRequest::kStartRecordP2P:
      P2pAnswerLine("onAsynStartRecordP2P", clientno, router, reason, json);
      break;
    case ConfRequest::kStopRecordP2P:
      P2pAnswerLine("onAsynStopRecordP2P", clientno, router, reason, json);
      break;
    case ConfRequest::kRecordP2pSwitchMember:
      P2pAnswerLine("onAsynRecordP2pSwitchMember", clientno, router, reason, json);
      break;
    case ConfRequest::kRecordP2pGetFileList:
      P2pAnswerLine("onAsynRecordP2pGetFileList", clientno, router, reason, json);
      break;
    case ConfRequest::kRecordP2pDelete:
      P2pAnswerLine("onAsynRecordP2pDelete", clientno, router, reason, json);
      break;
    // The only case that prints a conference id, which is why it does not use the plain helper.
    case ConfRequest::kKickoutMember:
      CONF_LOG(info, "onAsynConferenceKickoutMember, clientno=({}), confId=({}), reason=({}), jsonContent=({})",
               clientno, OrEmpty(router), reason, TraceJson(json));
      break;
    // Answers without a case, such as create, delete, update, lock, invite and role changes, are
    // passed on without a trace line from this method. A new request type works without being
    // added above; it merely stays untraced here.
    default:
      break;
  }
  // Outside the switch, so each case must end in break rather than return; an early return would
  // log the answer and never deliver it. The 0 returned afterwards says nothing about reason.
  PassAnswer(request, clientno, router, reason, json);
  return 0;
}

// This handler and those after it only name their request and put their id, if any, into the
// router position. The ConfRequest value must be the one the request was sent with, since it alone
// tells PassAnswer which callback is meant. The nullptr matches the nullptr router of the request.
int QorserviceConference::onAsynCreateConference(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kCreate, clientno, nullptr, reason, jsonContent);
}

// The conference entry is not touched here: AsynDeleteConference has already set its call state
// when the request was taken. If the server refuses, the reason is simply handed on.
int QorserviceConference::onAsynDeleteConference(uint32_t clientno, const char* confId, int reason,
                                                 const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kDelete, clientno, confId, reason, jsonContent);
}

int QorserviceConference::onAsynUpdateConference(uint32_t clientno, const char* confId, int reason,
                                                 const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kUpdate, clientno, confId, reason, jsonContent);
}

int QorserviceConference::onAsynGetConferenceInfo(uint32_t clientno, const char* confId, int reason,
                                                  const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kInfo, clientno, confId, reason, jsonContent);
}

// No conference id is available, so a caller running several searches at once has the serial
// number to tell their answers apart.
int QorserviceConference::onAsynGetConferenceInfoList(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kInfoList, clientno, nullptr, reason, jsonContent);
}

// Passes a different request value than the list above, although the parameters are the same.
// Mixing up the two would compile and deliver the history to the wrong callback. This answer has
// no trace case in the switch.
int QorserviceConference::onAsynGetHistoryConferenceInfoList(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kHistoryInfoList, clientno, nullptr, reason, jsonContent);
}

int QorserviceConference::onAsynLockConference(uint32_t clientno, const char* confId, int reason,
                                               const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kLock, clientno, confId, reason, jsonContent);
}

int QorserviceConference::onAsynGetConferenceRoomInfoList(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kRoomInfoList, clientno, nullptr, reason, jsonContent);
}

int QorserviceConference::onAsynCreateConferenceRoom(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kCreateRoom, clientno, nullptr, reason, jsonContent);
}

// The updated room is not named in the parameters, just as the request did not use confRoomId as
// its router.
int QorserviceConference::onAsynUpdateConferenceRoom(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kUpdateRoom, clientno, nullptr, reason, jsonContent);
}

int QorserviceConference::onAsynGetConferenceAbstractList(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kAbstractList, clientno, nullptr, reason, jsonContent);
}

int QorserviceConference::onAsynUpdateConferenceAbstract(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kUpdateAbstract, clientno, nullptr, reason, jsonContent);
}

int QorserviceConference::onAsynDeleteConferenceAbstract(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kDeleteAbstract, clientno, nullptr, reason, jsonContent);
}

// Has a conference id where the abstract and summary handlers around it have none, because
// AsynUpdateHistoryConference sends confId as its router.
int QorserviceConference::onAsynUpdateHistoryConference(uint32_t clientno, const char* confId, int reason,
                                                        const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kUpdateHistory, clientno, confId, reason, jsonContent);
}

int QorserviceConference::onAsynGetConferenceSummaryList(uint32_t clientno, int reason, const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kSummaryList, clientno, nullptr, reason, jsonContent);
}

// For the five recording handlers the second argument is a call id. It shares the router position
// with the conference ids of the other handlers, and the request value is what tells a reader of
// router which kind it holds.
int QorserviceConference::onAsynStartRecordP2P(uint32_t clientno, const char* callid, int reason,
                                               const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kStartRecordP2P, clientno, callid, reason, jsonContent);
}

int QorserviceConference::onAsynStopRecordP2P(uint32_t clientno, const char* callid, int reason,
                                              const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kStopRecordP2P, clientno, callid, reason, jsonContent);
}

int QorserviceConference::onAsynRecordP2pSwitchMember(uint32_t clientno, const char* callid, int reason,
                                                      const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kRecordP2pSwitchMember, clientno, callid, reason, jsonContent);
}

// The file list is in jsonContent and is not parsed here; it is passed on as text, like the
// content of the other answers.
int QorserviceConference::onAsynRecordP2pGetFileList(uint32_t clientno, const char* callid, int reason,
                                                     const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kRecordP2pGetFileList, clientno, callid, reason, jsonContent);
}

int QorserviceConference::onAsynRecordP2pDelete(uint32_t clientno, const char* callid, int reason,
                                                const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kRecordP2pDelete, clientno, callid, reason, jsonContent);
}

int QorserviceConference::onAsynConferenceInviteMember(uint32_t clientno, const char* confId, int reason,
                                                       const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kInviteMember, clientno, confId, reason, jsonContent);
}

// Here the conference id is used twice in onManagementAnswer, once in the trace line and once for
// delivery.
int QorserviceConference::onAsynConferenceKickoutMember(uint32_t clientno, const char* confId, int reason,
                                                        const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kKickoutMember, clientno, confId, reason, jsonContent);
}

// Reports how the server took the acceptance; like the request, it leaves the local call and
// conference state alone. The acceptance and rejection answers use separate request values and
// thus end at separate callbacks.
int QorserviceConference::onAsynConferenceMemberAcceptInvitation(uint32_t clientno, const char* confId, int reason,
                                                                 const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kAcceptInvitation, clientno, confId, reason, jsonContent);
}

int QorserviceConference::onAsynConferenceMemberRejectInvitation(uint32_t clientno, const char* confId, int reason,
                                                                 const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kRejectInvitation, clientno, confId, reason, jsonContent);
}

int QorserviceConference::onAsynSetConferenceMemberRole(uint32_t clientno, const char* confId, int reason,
                                                        const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kSetMemberRole, clientno, confId, reason, jsonContent);
}

// Tied to one conference, so confId is passed on, while the answer to the history search over
// conferences arrives in onAsynGetHistoryConferenceInfoList without an id.
int QorserviceConference::onAsynGetHistoryConferenceMemberInfoList(uint32_t clientno, const char* confId, int reason,
                                                                   const char* jsonContent) {
  return onManagementAnswer(ConfRequest::kHistoryMemberInfoList, clientno, confId, reason, jsonContent);
}

}  // namespace vantor
