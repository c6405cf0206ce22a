// Conference adapters of the client object: each answer or push is
// converted into the record the application expects, queued, and delivered
// to its member of the conference structure on a thread of its own.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkLogMask.h"
#include "Utility/SdkStrings.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/ConferenceAdapters.h"
#include "client/MessageHandlers.h"

namespace quvsdk {
namespace {

// Conference answers and pushes enter through the adapters that ConferenceAdapterTable hands out,
// which log them, test the application's table and pack them into a CCallBackEvent. Queue gives
// the event to the client, and FindConferenceProc later maps its code to the procedure that
// unpacks it and calls the application. The table pointer is loaded again there, so both halves
// test it. Lists owned by a converted record stay with the event until its procedure frees them.
// Role changes, video frames and the three-part notification skip the queue. Some adapters also
// update the joined conference id kept by CClientQor.
constexpr int kLogPointBase = 49700;
// The argument has to be a string literal, because the two pieces are joined at compile time:
// CONF_NAME("onLockConference") gives "quvsdk::CClientQor::onLockConference". The prefix is
// CClientQor although the adapters belong to CClientQorConference, so search the log for the
// shorter class name.
#define CONF_NAME(name) "quvsdk::CClientQor::" name

// These codes tie the two halves together: an adapter stamps one on its event and kConfProcs looks
// the procedure up by it. The numbers have gaps, for example at 522 and 530. A new code needs its
// own row in kConfProcs, otherwise FindConferenceProc hands it to FindMeetingProc.
enum ConfEvent : uint32_t {
  kEvtCreateConference = 501,
  kEvtDeleteConference = 502,
  kEvtUpdateConference = 503,
  kEvtGetConferenceInfo = 504,
  kEvtGetConferenceInfoList = 505,
  kEvtMemberJoinConference = 506,
  kEvtMemberQuitConference = 507,
  kEvtUpdateConferenceMember = 508,
  kEvtGetConferenceMemberInfo = 509,
  kEvtGetConferenceMemberInfoList = 510,
  kEvtConferenceInviteMember = 511,
  kEvtConferenceKickoutMember = 512,
  kEvtConferenceMediaControl = 513,
  kEvtConferenceRecord = 514,
  kEvtConferenceAudioPlay = 515,
  kEvtConferenceStartPublishVideo = 516,
  kEvtConferenceStopPublishVideo = 517,
  kEvtConferenceStartScreenSharing = 518,
  kEvtConferenceStopScreenSharing = 519,
  kEvtConferenceRequestMemberVideo = 520,
  kEvtConferenceCancelMemberVideo = 521,
  kEvtConferenceMemberRejectInvitation = 523,
  kEvtConferenceOpenWhiteboard = 524,
  kEvtConferenceCloseWhiteboard = 525,
  kEvtClearWhiteboardCurrentPage = 526,
  kEvtGotoWhiteboardPage = 527,
  kEvtDrawUndoWhiteboard = 528,
  kEvtDrawRedoWhiteboard = 529,
  kEvtConferenceStartPublishVoice = 531,
  kEvtConferenceStopPublishVoice = 532,
  kEvtAutoShareDoc = 533,
  kEvtSwitchWhiteboardOrDoc = 534,
  kEvtGetHistoryConferenceInfoList = 535,
  kEvtLockConference = 536,
  kEvtSetConferenceMemberRole = 537,
  kEvtConferenceSendCmd = 538,
  kEvtGetHistoryConferenceMemberInfoList = 543,
  kEvtConferenceGetAppSetting = 544,
  kEvtConferenceParticipant = 545,
  kEvtConferenceMemberAcceptInvitation = 547,
  kEvtGetConferenceRoomList = 548,
  kEvtGetConferenceRecordList = 549,
  kEvtConferenceStartWhiteboardSharing = 550,
  kEvtConferenceStopWhiteboardSharing = 551,
  kEvtUpdateHistoryConference = 552,
  kEvtGetConferenceSummaryList = 553,
  kEvtClassLiveErrorOther = 554,
  kEvtAgoraCallBack = 555,
};

// The acquire load pairs with a release store of the pointer, so a thread that sees a new table
// also sees the fields written before it was published. Callers keep the result in a local and use
// that for both test and call, since a second load could return a different table.
const ConfCallBackInterface* Conf() { return g_ConfCallBackInterface.load(std::memory_order_acquire); }
// Passing a null pointer to a %s format is undefined behaviour, so optional texts go through here
// before they are logged.
const char* Txt(const char* text) { return text != nullptr ? text : "null"; }
// The log formats print the serial with %d, which needs an int. A serial above 2147483647
// therefore shows as negative in the log: 4294967295 prints as -1. The event itself keeps the
// unsigned value.
int No(uint32_t clientNo) { return static_cast<int>(clientNo); }

// The event is moved from, so a caller must not read it afterwards; every adapter makes this its
// last step. Insertion comes before StartCallBackDelivery so that the event is already in the
// queue when delivery is started.
void Queue(CCallBackEvent& event) {
  CClientQor& client = CClientQor::instance();
  client.InsertCallBackQueue(std::move(event));
  client.StartCallBackDelivery();
}

// The table check, then the member check; the table when the event may be
// queued.
template <class M>
const ConfCallBackInterface* Ready(const char* name, uint32_t clientNo, M ConfCallBackInterface::*member,
                                   const char* memberName) {
  // One load serves both checks and the return value, so they all speak of the same table. The
  // group check has to come first, because the member test right after it dereferences the
  // pointer.
  const ConfCallBackInterface* table = Conf();
  if (!CheckCallBackInterface(table, kGroupConference)) return nullptr;
  if (table->*member == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, %s == NULL", name, No(clientNo), memberName);
    return nullptr;
  }
  return table;
}

// Used for answers that come with a conference id. The string LogJson yields lives until the end
// of the full expression, so the pointer from c_str() holds for the whole WriteSdkLog call;
// storing that pointer in a variable first could leave it dangling.
void EntryLine(const char* name, uint32_t clientNo, int reason, const char* confId, const char* json) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, reason:%d, confId:%s, jsonString:%s", name,
              No(clientNo), reason, Txt(confId), json != nullptr ? LogJson(json).c_str() : "null");
}
// The form for answers without a conference id. The two overloads differ by just one const char*
// argument, so a call that drops an argument by mistake still compiles, and logs the id in the
// place of the JSON text.
void EntryLine(const char* name, uint32_t clientNo, int reason, const char* json) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, reason:%d, jsonString:%s", name, No(clientNo), reason,
              json != nullptr ? LogJson(json).c_str() : "null");
}

// Fills the fields common to the queued events. A null confId leaves text8 at its default, and the
// procedure reads it back through c_str(), so the application sees a text and not a null pointer
// there. Pushes without a serial pass 0 as clientNo.
CCallBackEvent Event(uint32_t code, uint32_t clientNo, int reason, const char* confId) {
  CCallBackEvent event;
  event.code = code;
  event.clientNo = clientNo;
  event.reason = reason;
  if (confId != nullptr) event.text8 = confId;
  return event;
}

// The count is set even for an empty list, while the array is left unset. Array then returns null
// and Count returns 0, so the application learns of an empty answer as 0 records and a null
// pointer.
template <class R>
void SetList(CCallBackEvent& event, const std::vector<R>& list) {
  event.count = static_cast<uint32_t>(list.size());
  if (!list.empty()) event.SetArray(list.data(), static_cast<int32_t>(list.size() * sizeof(R)));
}

// One record from a JSON text; the zero record when it does not parse.
template <class R, class F>
R Convert(const char* json, F convert) {
  // Value initialisation zeroes the plain fields, so a text that fails to parse, or one that lacks
  // some items, still leaves defined values. The event is queued in that case too, and the
  // application has the reason code to judge it by.
  R record{};
  cJSON* root = CJsonParse::Parse(json);
  if (root != nullptr) convert(root, &record);
  // cJSON_Delete accepts null, so the failed parse needs no branch of its own. The tree is gone
  // after this line, which means the record must not keep pointers into it.
  cJSON_Delete(root);
  return record;
}

// Reads a record back from the event's raw bytes. R must be the type the adapter passed to
// SetData. The length test catches a type of another size, but two types of equal size would pass
// it, so keep adapter and procedure in step by hand.
template <class R>
R* Record(CCallBackEvent& event) {
  return event.data != nullptr && event.dataLen == static_cast<int32_t>(sizeof(R)) ? reinterpret_cast<R*>(event.data)
                                                                                   : nullptr;
}
// The counterpart of SetList. The block is accepted when its length is exactly count times the
// record size: 3 records of 40 bytes need 120, and 119 or 160 would give null. As with Record, R
// must be the type the adapter stored.
template <class R>
R* Array(CCallBackEvent& event) {
  return event.count > 0 && event.arrayData != nullptr &&
                 event.arrayLen == static_cast<int32_t>(event.count * sizeof(R))
             ? reinterpret_cast<R*>(event.arrayData)
             : nullptr;
}
// Takes the number from the outcome of Array and not from the event alone. If the block was
// refused, event.count may still say 3, yet the application gets 0 together with the null pointer
// and has nothing to index.
int Count(CCallBackEvent& event, const void* array) { return array != nullptr ? static_cast<int>(event.count) : 0; }

// The answers that carry nothing but their serial, reason and maybe the
// conference id.
template <class M>
void Plain(const char* name, uint32_t code, M ConfCallBackInterface::*member, const char* memberName,
           uint32_t clientNo, const char* confId, int reason, const char* json) {
  // Logged before the checks, so an answer leaves a trace even when no application callback is
  // set. The JSON text ends here: it is not put into the event.
  EntryLine(name, clientNo, reason, confId, json);
  if (Ready(name, clientNo, member, memberName) == nullptr) return;
  CCallBackEvent event = Event(code, clientNo, reason, confId);
  Queue(event);
}

// The count line some list answers write once their list is converted.
enum class CountLine { kNone, kSize, kAnswer };

// Shared path of the answers whose JSON holds an array: log, check, convert, optional count line,
// queue. R has to match both the converter and the type the procedure names in Array<R>, because
// the records cross the queue as raw bytes.
template <class R, class M>
void ListAnswer(const char* name, uint32_t code, M ConfCallBackInterface::*member, const char* memberName,
                uint32_t clientNo, const char* confId, int reason, const char* json,
                bool (*convert)(const char*, std::vector<R>*), CountLine countLine = CountLine::kNone) {
  // Picks the log form. Adapters for answers without an id pass nullptr on purpose, and an answer
  // whose id arrives as null also takes the shorter form, without a confId field.
  if (confId != nullptr) {
    EntryLine(name, clientNo, reason, confId, json);
  } else {
    EntryLine(name, clientNo, reason, json);
  }
  // The check comes before the conversion. Some converted records own memory that is released in
  // the procedure, so converting without queueing an event would leave nobody to free it.
  if (Ready(name, clientNo, member, memberName) == nullptr) return;
  std::vector<R> list;
  // The converter's bool is not consulted: whatever it has put into the list is delivered. Null or
  // unusable JSON therefore ends as an event with count 0 and the server's reason, and the
  // application still gets its answer.
  if (json != nullptr) convert(json, &list);
  const int count = static_cast<int>(list.size());
  if (countLine == CountLine::kSize) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s,tmpInfoList.size:%d", name, count);
  } else if (countLine == CountLine::kAnswer) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, reason:%d, count:%d", name, No(clientNo), reason,
                count);
  }
  // The id is stored even where the application's member takes none, because ProcLine prints text8
  // when the event is delivered.
  CCallBackEvent event = Event(code, clientNo, reason, confId);
  SetList(event, list);
  Queue(event);
}

// Common tail of the two member video pushes. They have no serial, so clientNo is 0. The caller
// has already checked the table, so nothing is checked here again before the event is queued.
void MemberVideo(const char* name, uint32_t code, int reason, const char* conferenceId, const char* member,
                 int mediaSourceType) {
  CCallBackEvent event = Event(code, 0, reason, conferenceId);
  std::string text = member != nullptr ? member : "";
  // Everything up to and including the first dollar sign is cut off: "room$bob" becomes "bob", and
  // "a$b$c" becomes "b$c". A text without the sign is kept whole, and a null member becomes an
  // empty text.
  const size_t dollar = text.find('$');
  if (dollar != std::string::npos) text = text.substr(dollar + 1);
  int device = 0;
  // The account part goes to text2, which the procedure hands to the application as the member.
  // The device number is an output the split function asks for; it does not travel with the event.
  event.text2 = SplitMemberDeviceAccount(text, &device);
  // The field is unsigned, and the procedure casts it back to int, so a negative source type such
  // as -1 comes out again as -1.
  event.type = static_cast<uint32_t>(mediaSourceType);
  (void)name;
  Queue(event);
}

// The whole notification on one line, without its password.
void LogNotification(const ConfNotification& n) {
  std::string members;
  char buffer[2048];
  // A null member array gives an empty bracket in the log whatever memberCount says, and a zero or
  // negative count ends the loop at once.
  for (int i = 0; n.members != nullptr && i < n.memberCount; ++i) {
    const ConfNotifyMember& m = n.members[i];
    // snprintf bounds each entry to the buffer and terminates it, so an entry longer than 2047
    // characters is cut and loses its closing semicolon. The buffer is refilled for each member,
    // while the full list grows in the string.
    std::snprintf(buffer, sizeof buffer, "memberId:%s,memberIdType:%d,state:%d,userName:%s,appData:%s,roleId:%d,phoneNum:%s;",
                  m.memberId, m.memberIdType, m.state, m.userName, m.appData, m.roleId, m.phoneNumber);
    members += buffer;
  }
  WriteSdkLog(kLogPointBase + __LINE__,
              "QuvConfNtyMsg: type:%d, confId:%s, confName:%s, action:%d, memberId:%s, memberIdType:%d, creator:%s, "
              "creatorName:%s, inviter:%s, inviterName:%s, invitee:%s, invitationId:%s, members:[%s], cause:%s, "
              "appData:%s, state:%d, joinState:%d, cmdData:%s, confTopic:%s",
              n.type, n.confId, n.confName, n.action, n.memberId, n.memberIdType, n.creator, n.creatorName, n.inviter,
              n.inviterName, n.invitee, n.invitationId, members.c_str(), n.cause, n.appData, n.state, n.joinState,
              n.cmdData, n.confTopic);
}

}  // namespace

// --- answers with a converted record ---

void CClientQorConference::onCreateConference(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onCreateConference");
  EntryLine(kName, clientNo, reason, json);
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonCreateConference, "pfonCreateConference") == nullptr) return;
  // Convert is not used here because two things are needed from the same tree: the conference
  // record and the top-level "callid" item, which ConfInfo does not deliver to the event. The tree
  // must therefore stay alive until both have been read.
  ConfInfo info{};
  std::string callId;
  cJSON* root = CJsonParse::Parse(json);
  if (root != nullptr) {
    CJsonParse::JsonToConfInfo(root, &info);
    const cJSON* item = FindJsonItem(root, "callid");
    // The text is copied into callId before the tree is deleted, since valuestring belongs to the
    // tree. An absent item, or one that is a number, leaves callId empty, and the application then
    // receives an empty text.
    if (cJSON_IsString(item) && item->valuestring != nullptr) callId = item->valuestring;
    cJSON_Delete(root);
  }
  // The id has to be taken out of the record before FreeConfInfo runs below. When the JSON did not
  // parse, the zeroed record gives an empty id.
  CCallBackEvent event = Event(kEvtCreateConference, clientNo, reason, info.confId);
  event.text9 = callId;
  CJsonParse::FreeConfInfo(&info);  // only the id travels
  Queue(event);
}

void CClientQorConference::onGetConferenceInfo(uint32_t clientNo, const char* confId, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onGetConferenceInfo");
  EntryLine(kName, clientNo, reason, confId, json);
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonGetConferenceInfo, "pfonGetConferenceInfo") == nullptr) return;
  // Converted after the check on purpose: the record may own a member list, and the procedure that
  // frees it runs only if the event is queued. An early return placed between this line and Queue
  // would have to call FreeConfInfo itself.
  const ConfInfo info = Convert<ConfInfo>(json, &CJsonParse::JsonToConfInfo);
  // The id in the event is the one the answer came with, not the one inside the converted record.
  // It serves the procedure's log line; the application finds its data in the record.
  CCallBackEvent event = Event(kEvtGetConferenceInfo, clientNo, reason, confId);
  event.SetData(&info, static_cast<int32_t>(sizeof info));  // the procedure frees its member list
  Queue(event);
}

void CClientQorConference::onMemberJoinConference(uint32_t clientNo, const char* confId, int reason,
                                                  const char* json) {
  static constexpr const char* kName = CONF_NAME("onMemberJoinConference");
  EntryLine(kName, clientNo, reason, confId, json);
  // Incoming calls stay silent while a conference is joined, whoever listens.
  if (reason == 200) CClientQor::instance().SetJoinedConfId(confId);
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonMemberJoinConference, "pfonMemberJoinConference") == nullptr) {
    return;
  }
  // This answer has its own converter but fills the same ConfInfo type, so
  // onMemberJoinConferenceProc can read it with Record<ConfInfo> and release it with FreeConfInfo.
  const ConfInfo info = Convert<ConfInfo>(json, &CJsonParse::JsonToMemberJoinConfInfo);
  CCallBackEvent event = Event(kEvtMemberJoinConference, clientNo, reason, confId);
  event.SetData(&info, static_cast<int32_t>(sizeof info));
  Queue(event);
}

void CClientQorConference::onGetConferenceMemberInfo(uint32_t clientNo, const char* confId, int reason,
                                                     const char* json) {
  static constexpr const char* kName = CONF_NAME("onGetConferenceMemberInfo");
  EntryLine(kName, clientNo, reason, confId, json);
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonGetConferenceMemberInfo, "pfonGetConferenceMemberInfo") ==
      nullptr) {
    return;
  }
  // ConfMemberInfo is delivered by a procedure made with CONF_PROC, which has no step after the
  // call. The converted bytes go to the application as they were stored here.
  const ConfMemberInfo member = Convert<ConfMemberInfo>(json, &CJsonParse::JsonToConfMemberInfo);
  CCallBackEvent event = Event(kEvtGetConferenceMemberInfo, clientNo, reason, confId);
  event.SetData(&member, static_cast<int32_t>(sizeof member));
  Queue(event);
}

void CClientQorConference::onConferenceGetAppSetting(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onConferenceGetAppSetting");
  EntryLine(kName, clientNo, reason, json);
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonConferenceGetAppSetting, "pfonConferenceGetAppSetting") ==
      nullptr) {
    return;
  }
  // The setting may own allocated memory, so it follows the same rule as ConfInfo: once converted
  // it must reach the queue, where onConferenceGetAppSettingProc calls FreeConfAppSetting after
  // the application returns.
  const ConfAppSetting setting = Convert<ConfAppSetting>(json, &CJsonParse::JsonToConfAppSetting);
  CCallBackEvent event = Event(kEvtConferenceGetAppSetting, clientNo, reason, nullptr);
  event.SetData(&setting, static_cast<int32_t>(sizeof setting));
  Queue(event);
}

void CClientQorConference::onAgoraCallBack(uint32_t clientNo, int msgType, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onAgoraCallBack");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, msgType:%d, reason:%d, jsonString:%s", kName,
              No(clientNo), msgType, reason, json != nullptr ? LogJson(json).c_str() : "null");
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonAgoraCallBack, "pfonAgoraCallBack") == nullptr) return;
  // The JSON text is turned into a ClassLiveErrorInfo here and its raw form is kept in text9 as
  // well. The procedure passes the converted record, which is zeroed when the text does not parse.
  const ClassLiveErrorInfo live = Convert<ClassLiveErrorInfo>(json, &CJsonParse::JsonToClassLiveError);
  CCallBackEvent event = Event(kEvtAgoraCallBack, clientNo, reason, nullptr);
  event.text9 = json != nullptr ? json : "";
  event.SetData(&live, static_cast<int32_t>(sizeof live));
  Queue(event);
}

void CClientQorConference::onReceivedConferenceNotification(int var, const char* json) {
  static constexpr const char* kName = CONF_NAME("onReceivedConferenceNotification");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, var:%d, jsonString:%s", kName, var,
              json != nullptr ? LogJson(json).c_str() : "null");
  // The shared Ready helper is not used because its log line prints a serial, and a push has none.
  // The two tests keep the same order: first the table, then the member.
  const ConfCallBackInterface* table = Conf();
  if (!CheckCallBackInterface(table, kGroupConference)) return;
  if (table->pfonReceivedConferenceNotification == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfonReceivedConferenceNotification == NULL", kName);
    return;
  }
  ConfNotification notice{};
  // Set before the conversion, so that a notice whose JSON does not parse still carries its type
  // and zeroed fields, and is still delivered.
  notice.type = var;
  cJSON* root = CJsonParse::Parse(json);
  if (root != nullptr) CJsonParse::JsonToConfNotification(root, &notice);
  cJSON_Delete(root);
  // The remote-control member of a shared screen: who may steer the mouse.
  if (notice.type == 5) {
    // Both tests need the converted fields, so they come after the parse. With var 5, a notice
    // with action 23 stores its memberId in the client and one with action 22 stores an empty
    // text; other types and actions leave the stored value as it is.
    if (notice.action == 23) CClientQor::instance().SetLastConfNotification(notice.memberId);
    if (notice.action == 22) CClientQor::instance().SetLastConfNotification("");
  }
  // Logged here, while the record and its lists are surely intact. After Queue the lists belong to
  // the event, and the delivery may free them at any moment.
  LogNotification(notice);
  // This code has no row in kConfProcs, so FindConferenceProc passes the lookup on to
  // FindMeetingProc.
  CCallBackEvent event = Event(kEvtConferenceNotification, 0, 0, nullptr);
  event.SetData(&notice, static_cast<int32_t>(sizeof notice));  // the procedure frees its lists
  Queue(event);
}

// --- answers with a list ---

void CClientQorConference::onGetConferenceInfoList(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onGetConferenceInfoList");
  ListAnswer<ConfInfo>(kName, kEvtGetConferenceInfoList, &ConfCallBackInterface::pfonGetConferenceInfoList,
                       "pfonGetConferenceInfoList", clientNo, nullptr, reason, json, &CJsonParse::JsonToConfInfoList,
                       CountLine::kAnswer);
}

// Uses the same record type and converter as the current conference list; what differs is the code
// and the application member, so both can share ConfInfoListProc on delivery.
void CClientQorConference::onGetHistoryConferenceInfoList(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onGetHistoryConferenceInfoList");
  ListAnswer<ConfInfo>(kName, kEvtGetHistoryConferenceInfoList,
                       &ConfCallBackInterface::pfonGetHistoryConferenceInfoList, "pfonGetHistoryConferenceInfoList",
                       clientNo, nullptr, reason, json, &CJsonParse::JsonToConfInfoList, CountLine::kAnswer);
}

// No count line is asked for here, because the procedure for this event writes the count itself
// when it delivers the list.
void CClientQorConference::onGetConferenceMemberInfoList(uint32_t clientNo, const char* confId, int reason,
                                                         const char* json) {
  ListAnswer<ConfMemberInfo>(CONF_NAME("onGetConferenceMemberInfoList"), kEvtGetConferenceMemberInfoList,
                             &ConfCallBackInterface::pfonGetConferenceMemberInfoList, "pfonGetConferenceMemberInfoList",
                             clientNo, confId, reason, json, &CJsonParse::JsonToConfMemberInfoList);
}

// Same record and converter as the current member list. Delivery differs in the order of
// arguments: this member takes the id before the reason, the other takes the reason first.
void CClientQorConference::onGetHistoryConferenceMemberInfoList(uint32_t clientNo, const char* confId, int reason,
                                                                const char* json) {
  ListAnswer<ConfMemberInfo>(CONF_NAME("onGetHistoryConferenceMemberInfoList"), kEvtGetHistoryConferenceMemberInfoList,
                             &ConfCallBackInterface::pfonGetHistoryConferenceMemberInfoList,
                             "pfonGetHistoryConferenceMemberInfoList", clientNo, confId, reason, json,
                             &CJsonParse::JsonToConfMemberInfoList);
}

// The list holds ConfFailedMember records. When the converter finds none, the application gets a
// count of 0 and a null pointer along with the reason.
void CClientQorConference::onConferenceInviteMember(uint32_t clientNo, const char* confId, int reason,
                                                    const char* json) {
  ListAnswer<ConfFailedMember>(CONF_NAME("onConferenceInviteMember"), kEvtConferenceInviteMember,
                               &ConfCallBackInterface::pfonConferenceInviteMember, "pfonConferenceInviteMember",
                               clientNo, confId, reason, json, &CJsonParse::JsonToFailedMemberList);
}

void CClientQorConference::onConferenceKickoutMember(uint32_t clientNo, const char* confId, int reason,
                                                     const char* json) {
  // Only a kick that happened ends the joined state: a failed kick of
  // another member leaves this client in the conference.
  if (reason == 200) CClientQor::instance().SetJoinedConfId(nullptr);
  ListAnswer<ConfFailedMember>(CONF_NAME("onConferenceKickoutMember"), kEvtConferenceKickoutMember,
                               &ConfCallBackInterface::pfonConferenceKickoutMember, "pfonConferenceKickoutMember",
                               clientNo, confId, reason, json, &CJsonParse::JsonToFailedMemberList);
}

// kSize writes the short count line with just the number of rooms. The rooms may own memory, which
// onGetConferenceRoomListProc releases with FreeConfRoomInfo after the call.
void CClientQorConference::onGetConferenceRoomList(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onGetConferenceRoomList");
  ListAnswer<ConfRoomInfo>(kName, kEvtGetConferenceRoomList, &ConfCallBackInterface::pfonGetConferenceRoomList,
                           "pfonGetConferenceRoomList", clientNo, nullptr, reason, json,
                           &CJsonParse::JsonToConfRoomList, CountLine::kSize);
}

void CClientQorConference::onGetConferenceRecordList(uint32_t clientNo, const char* confId, int reason,
                                                     const char* json) {
  ListAnswer<ConfRecordFile>(CONF_NAME("onGetConferenceRecordList"), kEvtGetConferenceRecordList,
                             &ConfCallBackInterface::pfonGetConferenceRecordList, "pfonGetConferenceRecordList",
                             clientNo, confId, reason, json, &CJsonParse::JsonToConfRecordFileList);
}

void CClientQorConference::onGetConferenceSummaryList(uint32_t clientNo, int reason, const char* json) {
  ListAnswer<ConfSummaryInfo>(CONF_NAME("onGetConferenceSummaryList"), kEvtGetConferenceSummaryList,
                              &ConfCallBackInterface::pfonGetConferenceSummaryList, "pfonGetConferenceSummaryList",
                              clientNo, nullptr, reason, json, &CJsonParse::JsonToConfSummaryList, CountLine::kSize);
}

// A push with neither serial nor reason, so both are 0 in the event. Null JSON is allowed: the
// list stays empty, text9 becomes an empty text and the event is still queued.
void CClientQorConference::onConferenceParticipant(const char* confId, const char* json) {
  static constexpr const char* kName = CONF_NAME("onConferenceParticipant");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, confId:%s, jsonString:%s", kName, Txt(confId),
              json != nullptr ? LogJson(json).c_str() : "null");
  const ConfCallBackInterface* table = Conf();
  if (!CheckCallBackInterface(table, kGroupConference)) return;
  if (table->pfonConferenceParticipantNotification == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfonConferenceParticipantNotification == NULL", kName);
    return;
  }
  std::vector<ConfParticipant> list;
  if (json != nullptr) CJsonParse::JsonToConfParticipantList(json, &list);
  CCallBackEvent event = Event(kEvtConferenceParticipant, 0, 0, confId);
  event.text9 = json != nullptr ? json : "";
  SetList(event, list);
  Queue(event);
}

// The JSON text is passed on unparsed: it travels in text9 and reaches the application as text,
// empty when json was null. Interpreting it is left to the application.
void CClientQorConference::onClassLiveErrorOther(const char* confId, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onClassLiveErrorOther");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, reason:%d, confId:%s, jsonString:%s", kName, reason, Txt(confId),
              json != nullptr ? LogJson(json).c_str() : "null");
  const ConfCallBackInterface* table = Conf();
  if (!CheckCallBackInterface(table, kGroupConference)) return;
  if (table->pfonClassLiveErrorOther == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfonClassLiveErrorOther == NULL", kName);
    return;
  }
  CCallBackEvent event = Event(kEvtClassLiveErrorOther, 0, reason, confId);
  event.text9 = json != nullptr ? json : "";
  Queue(event);
}

// --- answers that carry nothing or the conference id ---

#define CONF_PLAIN(adapter, code, member, carryConf)                                                            \
  void CClientQorConference::adapter(uint32_t clientNo, const char* confId, int reason, const char* json) {     \
    Plain(CONF_NAME(#adapter), code, &ConfCallBackInterface::member, #member, clientNo, carryConf ? confId : nullptr, \
          reason, json);                                                                                          \
  }

// The last argument says whether the conference id travels. With false, Plain receives nullptr, so
// the entry line shows confId as "null" and text8 stays empty; the procedures of those codes do
// not hand an id to the application. A row changed to deliver the id needs both this flag set to
// true and e.text8.c_str() in its CONF_PROC row.
CONF_PLAIN(onUpdateConference, kEvtUpdateConference, pfonUpdateConference, false)
CONF_PLAIN(onUpdateConferenceMember, kEvtUpdateConferenceMember, pfonUpdateConferenceMember, false)
CONF_PLAIN(onConferenceMediaControl, kEvtConferenceMediaControl, pfonConferenceMediaControl, false)
CONF_PLAIN(onConferenceRecord, kEvtConferenceRecord, pfonConferenceRecord, false)
CONF_PLAIN(onConferenceAudioPlay, kEvtConferenceAudioPlay, pfonConferenceAudioPlay, false)
CONF_PLAIN(onConferenceStartPublishVideo, kEvtConferenceStartPublishVideo, pfonConferenceStartPublishVideo, false)
CONF_PLAIN(onConferenceStopPublishVideo, kEvtConferenceStopPublishVideo, pfonConferenceStopPublishVideo, false)
CONF_PLAIN(onConferenceStartScreenSharing, kEvtConferenceStartScreenSharing, pfonConferenceStartScreenSharing, false)
CONF_PLAIN(onConferenceStopScreenSharing, kEvtConferenceStopScreenSharing, pfonConferenceStopScreenSharing, false)
CONF_PLAIN(onConferenceStartPublishVoice, kEvtConferenceStartPublishVoice, pfonConferenceStartPublishVoice, false)
CONF_PLAIN(onConferenceStopPublishVoice, kEvtConferenceStopPublishVoice, pfonConferenceStopPublishVoice, false)
CONF_PLAIN(onConferenceStartWhiteboardSharing, kEvtConferenceStartWhiteboardSharing,
           pfonConferenceStartWhiteboardSharing, false)
CONF_PLAIN(onConferenceStopWhiteboardSharing, kEvtConferenceStopWhiteboardSharing, pfonConferenceStopWhiteboardSharing,
           false)
CONF_PLAIN(onUpdateHistoryConference, kEvtUpdateHistoryConference, pfonUpdateHistoryConference, false)
CONF_PLAIN(onConferenceMemberRejectInvitation, kEvtConferenceMemberRejectInvitation,
           pfonConferenceMemberRejectInvitation, true)
CONF_PLAIN(onConferenceOpenWhiteboard, kEvtConferenceOpenWhiteboard, pfonConferenceOpenWhiteboard, true)
CONF_PLAIN(onLockConference, kEvtLockConference, pfonLockConference, true)
CONF_PLAIN(onSetConferenceMemberRole, kEvtSetConferenceMemberRole, pfonSetConferenceMemberRole, true)
CONF_PLAIN(onConferenceSendCmd, kEvtConferenceSendCmd, pfonConferenceSendCmd, true)
CONF_PLAIN(onConferenceMemberAcceptInvitation, kEvtConferenceMemberAcceptInvitation,
           pfonConferenceMemberAcceptInvitation, true)
#undef CONF_PLAIN

void CClientQorConference::onDeleteConference(uint32_t clientNo, const char* confId, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onDeleteConference");
  EntryLine(kName, clientNo, reason, confId, json);
  const ConfCallBackInterface* table = Conf();
  // Checked here as well as inside Ready because the joined id is cleared between the two. The id
  // is thus dropped on reason 200 when a table exists, even if its pfonDeleteConference member is
  // not set.
  if (!CheckCallBackInterface(table, kGroupConference)) return;
  if (reason == 200) CClientQor::instance().SetJoinedConfId(nullptr);
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonDeleteConference, "pfonDeleteConference") == nullptr) return;
  // The id is left out of the event, since the application's member gets a fixed null in its
  // place. The procedure's log line shows an empty confId for the same reason.
  CCallBackEvent event = Event(kEvtDeleteConference, clientNo, reason, nullptr);
  Queue(event);
}

void CClientQorConference::onMemberQuitConference(uint32_t clientNo, const char* confId, int reason,
                                                  const char* json) {
  // Done ahead of Plain, which returns early when nobody listens, so the joined state ends on
  // reason 200 with or without an application callback. Any other reason leaves the stored id
  // alone.
  if (reason == 200) CClientQor::instance().SetJoinedConfId(nullptr);
  // The id goes along for the procedure's log line; the application receives an empty text in its
  // place.
  Plain(CONF_NAME("onMemberQuitConference"), kEvtMemberQuitConference, &ConfCallBackInterface::pfonMemberQuitConference,
        "pfonMemberQuitConference", clientNo, confId, reason, json);
}

// This answer comes without JSON, so the null passed on shows as "null" in the entry line.
// Otherwise it runs the same way as the adapters made with CONF_PLAIN.
void CClientQorConference::onConferenceCloseWhiteboard(uint32_t clientNo, const char* confId, int reason) {
  Plain(CONF_NAME("onConferenceCloseWhiteboard"), kEvtConferenceCloseWhiteboard,
        &ConfCallBackInterface::pfonConferenceCloseWhiteboard, "pfonConferenceCloseWhiteboard", clientNo, confId,
        reason, nullptr);
}

namespace {

// The counterpart of Plain for answers with just a serial and a reason. Its log line leaves out
// the id and the JSON instead of printing "null" for them, and text8 stays empty in the event.
template <class M>
void Bare(const char* name, uint32_t code, M ConfCallBackInterface::*member, const char* memberName,
          uint32_t clientNo, int reason) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, reason:%d", name, No(clientNo), reason);
  if (Ready(name, clientNo, member, memberName) == nullptr) return;
  CCallBackEvent event = Event(code, clientNo, reason, nullptr);
  Queue(event);
}

}  // namespace

void CClientQorConference::onClearWhiteboardCurrentPage(uint32_t clientNo, int reason) {
  Bare(CONF_NAME("onClearWhiteboardCurrentPage"), kEvtClearWhiteboardCurrentPage,
       &ConfCallBackInterface::pfonClearWhiteboardCurrentPage, "pfonClearWhiteboardCurrentPage", clientNo, reason);
}

// Cannot go through Bare because it has a JSON text to log. What is queued is the same as there:
// the code, the serial and the reason.
void CClientQorConference::onGotoWhiteboardPage(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = CONF_NAME("onGotoWhiteboardPage");
  EntryLine(kName, clientNo, reason, json);
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonGotoWhiteboardPage, "pfonGotoWhiteboardPage") == nullptr) {
    return;
  }
  CCallBackEvent event = Event(kEvtGotoWhiteboardPage, clientNo, reason, nullptr);
  Queue(event);
}

void CClientQorConference::onDrawUndoWhiteboard(uint32_t clientNo, int reason) {
  Bare(CONF_NAME("onDrawUndoWhiteboard"), kEvtDrawUndoWhiteboard, &ConfCallBackInterface::pfonDrawUndoWhiteboard,
       "pfonDrawUndoWhiteboard", clientNo, reason);
}

void CClientQorConference::onDrawRedoWhiteboard(uint32_t clientNo, int reason) {
  Bare(CONF_NAME("onDrawRedoWhiteboard"), kEvtDrawRedoWhiteboard, &ConfCallBackInterface::pfonDrawRedoWhiteboard,
       "pfonDrawRedoWhiteboard", clientNo, reason);
}

// The four numbers cross the queue in the values array, in the order state, document, current
// page, page count. The CONF_PROC row for this event reads the same indexes, so a change of order
// has to be made in both places.
void CClientQorConference::onAutoShareDoc(uint32_t clientNo, int reason, int state, int docId, int currentPageIndex,
                                          int pageNum) {
  static constexpr const char* kName = CONF_NAME("onAutoShareDoc");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, reason:%d, state:%d, docId:%d, currentPageIndex:%d, pageNum:%d",
              kName, No(clientNo), reason, state, docId, currentPageIndex, pageNum);
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonAutoShareDoc, "pfonAutoShareDoc") == nullptr) return;
  CCallBackEvent event = Event(kEvtAutoShareDoc, clientNo, reason, nullptr);
  // The slots are unsigned, and the procedure casts each back to int, so a value of -1 is held as
  // 4294967295 and reaches the application as -1 again.
  event.values[0] = static_cast<uint32_t>(state);
  event.values[1] = static_cast<uint32_t>(docId);
  event.values[2] = static_cast<uint32_t>(currentPageIndex);
  event.values[3] = static_cast<uint32_t>(pageNum);
  Queue(event);
}

// The page index and page count go to the log line. The event carries the serial and the reason,
// which is what the application's member is given.
void CClientQorConference::onSwitchWhiteboardOrDoc(uint32_t clientNo, int reason, int currentPageIndex, int pageNum) {
  static constexpr const char* kName = CONF_NAME("onSwitchWhiteboardOrDoc");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, reason:%d, currentPageIndex:%d, pageNum:%d", kName,
              No(clientNo), reason, currentPageIndex, pageNum);
  if (Ready(kName, clientNo, &ConfCallBackInterface::pfonSwitchWhiteboardOrDoc, "pfonSwitchWhiteboardOrDoc") ==
      nullptr) {
    return;
  }
  CCallBackEvent event = Event(kEvtSwitchWhiteboardOrDoc, clientNo, reason, nullptr);
  Queue(event);
}

// The push has no serial to print, so the checks are written out here instead of going through
// Ready. MemberVideo then does the work shared with the cancel push.
void CClientQorConference::onConferenceRequestMemberVideo(int reason, const char* conferenceId, const char* member,
                                                          int mediaSourceType) {
  static constexpr const char* kName = CONF_NAME("onConferenceRequestMemberVideo");
  const ConfCallBackInterface* table = Conf();
  if (!CheckCallBackInterface(table, kGroupConference)) return;
  if (table->pfonConferenceRequestMemberVideo == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfonConferenceRequestMemberVideo == NULL", kName);
    return;
  }
  MemberVideo(kName, kEvtConferenceRequestMemberVideo, reason, conferenceId, member, mediaSourceType);
}

void CClientQorConference::onConferenceCancelMemberVideo(int reason, const char* conferenceId, const char* member,
                                                         int mediaSourceType, int window) {
  static constexpr const char* kName = CONF_NAME("onConferenceCancelMemberVideo");
  // The window value is widened to intptr_t before it becomes a pointer, so that its size fits on
  // 64-bit builds and %p gets the void pointer it requires. The value is for the log; the
  // procedure passes 0 in its place.
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, reason:%d, confId:%s, member:%s, mediaSourceType:%d, view:%p", kName,
              reason, Txt(conferenceId), Txt(member), mediaSourceType,
              reinterpret_cast<void*>(static_cast<intptr_t>(window)));
  const ConfCallBackInterface* table = Conf();
  if (!CheckCallBackInterface(table, kGroupConference)) return;
  if (table->pfonConferenceCancelMemberVideo == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfonConferenceCancelMemberVideo == NULL", kName);
    return;
  }
  MemberVideo(kName, kEvtConferenceCancelMemberVideo, reason, conferenceId, member, mediaSourceType);
}

// --- direct members ---

void CClientQorConference::onReceivedConferenceThreePartNotification(const char* confId, int callType, int event) {
  static constexpr const char* kName = CONF_NAME("onReceivedConferenceThreePartNotification");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, confId:%s, callType:%d, event:%d", kName, Txt(confId), callType,
              event);
  const ConfCallBackInterface* table = Conf();
  if (!CheckCallBackInterface(table, kGroupConference)) return;
  if (table->pfonReceivedConferenceThreePartNotification == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfonReceivedConferenceThreePartNotification == NULL", kName);
    return;
  }
  // Calls the application directly, on the thread that brought the notification, so a slow
  // callback holds that thread up. A null id is replaced by an empty text because the pointer goes
  // straight to the application.
  table->pfonReceivedConferenceThreePartNotification(confId != nullptr ? confId : "", callType, event, nullptr);
}

// A direct call like the one above, but silent: with no table or no member set, the role change is
// dropped without a log line.
void CClientQorConference::onClientRoleChanged(int oldRole, int newRole) {
  const ConfCallBackInterface* table = Conf();
  if (table != nullptr && table->pfonClientRoleChangedCallBack != nullptr) {
    table->pfonClientRoleChangedCallBack(oldRole, newRole);
  }
}

// Frames are handed over directly and without a copy, so the data pointer is good for as long as
// the caller keeps it, and an application that needs the frame later must copy it inside the
// callback. Queueing would need such a copy here.
void CClientQorConference::onMediaVideoStream(const char* memberId, const uint8_t* data, int length, int width,
                                              int height, int stride) {
  const ConfCallBackInterface* table = Conf();
  if (table != nullptr && table->pfonMediaVideoStream != nullptr) {
    table->pfonMediaVideoStream(memberId, data, length, width, height, stride);
  }
}

// --- procedures ---

namespace {

// Prints text8 whatever the event is. For events queued without a conference id the field shows as
// empty, not as "null" as in the entry lines.
void ProcLine(const char* name, CCallBackEvent& event) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, clientNo:%d, reason:%d, confId:%s", name, No(event.clientNo),
              event.reason, event.text8.c_str());
}

// The table when the member is set; logs the procedure's line.
template <class M>
const ConfCallBackInterface* Deliver(const char* name, CCallBackEvent& event, M ConfCallBackInterface::*member) {
  // The table is loaded anew because the event has waited in the queue, and the application may
  // have replaced or removed its table since Ready looked at it. Without a table nothing is
  // logged; with one, the line is written even if the member is unset.
  const ConfCallBackInterface* table = Conf();
  if (table == nullptr) return nullptr;
  ProcLine(name, event);
  return table->*member != nullptr ? table : nullptr;
}

// Builds the procedure that unpacks an event and calls one member. The arguments after the member
// are the call's argument list, written in terms of the event e, and are evaluated only when
// Deliver returns a table. There is no step after the call, so a record that owns memory needs a
// written-out procedure such as onGetConferenceInfoProc.
#define CONF_PROC(name, member, ...)                                                                     \
  void name##Proc(CClientQor*, CCallBackEvent& e) {                                                      \
    if (const ConfCallBackInterface* t = Deliver(CONF_NAME(#name "Proc"), e, &ConfCallBackInterface::member)) \
      t->member(__VA_ARGS__);                                                                             \
  }

// The rows follow each member's own signature, and the order differs: pfonConferenceInviteMember
// takes the reason before the id, pfonLockConference the id before the reason. The fixed null, 0
// or empty text at the end of many rows fills a parameter for which the event holds no value. For
// this first row, text8 is the new conference's id and text9 its call id.
CONF_PROC(onCreateConference, pfonCreateConference, e.clientNo, e.reason, e.text8.c_str(), e.text9.c_str())
CONF_PROC(onDeleteConference, pfonDeleteConference, e.clientNo, e.reason, nullptr)
CONF_PROC(onUpdateConference, pfonUpdateConference, e.clientNo, e.reason, nullptr)
CONF_PROC(onMemberQuitConference, pfonMemberQuitConference, e.clientNo, e.reason, "")
CONF_PROC(onUpdateConferenceMember, pfonUpdateConferenceMember, e.clientNo, e.reason, nullptr)
CONF_PROC(onGetConferenceMemberInfo, pfonGetConferenceMemberInfo, e.clientNo, e.reason, e.text8.c_str(),
          Record<ConfMemberInfo>(e), nullptr)
CONF_PROC(onConferenceMediaControl, pfonConferenceMediaControl, e.clientNo, e.reason, nullptr)
CONF_PROC(onConferenceRecord, pfonConferenceRecord, e.clientNo, e.reason, nullptr)
CONF_PROC(onConferenceAudioPlay, pfonConferenceAudioPlay, e.clientNo, e.reason, nullptr)
CONF_PROC(onConferenceStartPublishVideo, pfonConferenceStartPublishVideo, e.clientNo, e.reason, 0)
CONF_PROC(onConferenceStopPublishVideo, pfonConferenceStopPublishVideo, e.clientNo, e.reason, nullptr)
CONF_PROC(onConferenceStartScreenSharing, pfonConferenceStartScreenSharing, e.clientNo, e.reason, 0)
CONF_PROC(onConferenceStopScreenSharing, pfonConferenceStopScreenSharing, e.clientNo, e.reason, 0)
CONF_PROC(onConferenceRequestMemberVideo, pfonConferenceRequestMemberVideo, e.reason, e.text8.c_str(),
          e.text2.c_str(), static_cast<int>(e.type), 0)
CONF_PROC(onConferenceCancelMemberVideo, pfonConferenceCancelMemberVideo, e.reason, e.text8.c_str(), e.text2.c_str(),
          static_cast<int>(e.type), 0)
CONF_PROC(onConferenceMemberRejectInvitation, pfonConferenceMemberRejectInvitation, e.clientNo, e.text8.c_str(),
          e.reason, nullptr)
CONF_PROC(onConferenceOpenWhiteboard, pfonConferenceOpenWhiteboard, e.clientNo, e.text8.c_str(), e.reason, 0)
CONF_PROC(onConferenceCloseWhiteboard, pfonConferenceCloseWhiteboard, e.clientNo, e.text8.c_str(), e.reason, 0)
CONF_PROC(onClearWhiteboardCurrentPage, pfonClearWhiteboardCurrentPage, e.clientNo, e.reason, 0)
CONF_PROC(onGotoWhiteboardPage, pfonGotoWhiteboardPage, e.clientNo, e.reason, 0)
CONF_PROC(onDrawUndoWhiteboard, pfonDrawUndoWhiteboard, e.clientNo, e.reason, 0)
CONF_PROC(onDrawRedoWhiteboard, pfonDrawRedoWhiteboard, e.clientNo, e.reason, 0)
CONF_PROC(onConferenceStartPublishVoice, pfonConferenceStartPublishVoice, e.clientNo, e.reason, 0)
CONF_PROC(onConferenceStopPublishVoice, pfonConferenceStopPublishVoice, e.clientNo, e.reason, nullptr)
CONF_PROC(onAutoShareDoc, pfonAutoShareDoc, e.clientNo, e.reason, static_cast<int>(e.values[0]),
          static_cast<int>(e.values[1]), static_cast<int>(e.values[2]), static_cast<int>(e.values[3]), 0)
CONF_PROC(onSwitchWhiteboardOrDoc, pfonSwitchWhiteboardOrDoc, e.clientNo, e.reason, 0)
CONF_PROC(onLockConference, pfonLockConference, e.clientNo, e.text8.c_str(), e.reason, nullptr)
CONF_PROC(onSetConferenceMemberRole, pfonSetConferenceMemberRole, e.clientNo, e.text8.c_str(), e.reason, nullptr)
CONF_PROC(onConferenceSendCmd, pfonConferenceSendCmd, e.clientNo, e.text8.c_str(), e.reason, 0)
CONF_PROC(onConferenceMemberAcceptInvitation, pfonConferenceMemberAcceptInvitation, e.clientNo, e.text8.c_str(),
          e.reason, nullptr)
CONF_PROC(onConferenceStartWhiteboardSharing, pfonConferenceStartWhiteboardSharing, e.clientNo, e.reason)
CONF_PROC(onConferenceStopWhiteboardSharing, pfonConferenceStopWhiteboardSharing, e.clientNo, e.reason)
CONF_PROC(onUpdateHistoryConference, pfonUpdateHistoryConference, e.clientNo, e.reason, nullptr)
CONF_PROC(onClassLiveErrorOther, pfonClassLiveErrorOther, e.text8.c_str(), e.reason, e.text9.c_str())
CONF_PROC(onAgoraCallBack, pfonAgoraCallBack, e.clientNo, e.reason, Record<ClassLiveErrorInfo>(e))
CONF_PROC(onGetHistoryConferenceMemberInfoList, pfonGetHistoryConferenceMemberInfoList, e.clientNo, e.text8.c_str(),
          e.reason, Count(e, Array<ConfMemberInfo>(e)), Array<ConfMemberInfo>(e), nullptr)
CONF_PROC(onConferenceInviteMember, pfonConferenceInviteMember, e.clientNo, e.reason, e.text8.c_str(),
          Count(e, Array<ConfFailedMember>(e)), Array<ConfFailedMember>(e), nullptr)
CONF_PROC(onConferenceKickoutMember, pfonConferenceKickoutMember, e.clientNo, e.reason, e.text8.c_str(),
          Count(e, Array<ConfFailedMember>(e)), Array<ConfFailedMember>(e), nullptr)
CONF_PROC(onGetConferenceRecordList, pfonGetConferenceRecordList, e.clientNo, e.text8.c_str(), e.reason,
          Count(e, Array<ConfRecordFile>(e)), Array<ConfRecordFile>(e))
#undef CONF_PROC

// The table when it exists and the member is set; no line of its own.
template <class M>
const ConfCallBackInterface* Member(M ConfCallBackInterface::*member) {
  // For procedures that write a log line of their own. It loads the table again, so the caller
  // must use the returned pointer for the call and not one it fetched earlier.
  const ConfCallBackInterface* table = Conf();
  return table != nullptr && table->*member != nullptr ? table : nullptr;
}

// Written out instead of using CONF_PROC because its log line includes the count, which ProcLine
// does not print. The line is written before the member is tested, so it appears even when the
// application has not set the callback.
void onGetConferenceMemberInfoListProc(CClientQor*, CCallBackEvent& e) {
  if (Conf() == nullptr) return;
  ConfMemberInfo* members = Array<ConfMemberInfo>(e);
  // Derived from the checked pointer, so that the logged number and the number given to the
  // application agree with the array that is passed.
  const int count = Count(e, members);
  // The count shows twice, the second time as the role.
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, clientNo:%d, reason:%d, confId:%s, count:%d, role:%d",
              CONF_NAME("onGetConferenceMemberInfoListProc"), No(e.clientNo), e.reason, e.text8.c_str(), count, count);
  if (const ConfCallBackInterface* t = Member(&ConfCallBackInterface::pfonGetConferenceMemberInfoList))
    t->pfonGetConferenceMemberInfoList(e.clientNo, e.reason, e.text8.c_str(), count, members, nullptr);
}

// Has no clientNo or reason to show, as this is a push, so it logs the id and the count itself. A
// table that is gone by now ends the procedure without a log line.
void onConferenceParticipantProc(CClientQor*, CCallBackEvent& e) {
  if (Conf() == nullptr) return;
  ConfParticipant* participants = Array<ConfParticipant>(e);
  const int count = Count(e, participants);
  WriteSdkLog(kLogPointBase + __LINE__, "      onConferenceParticipant, confId:%s, count:%d", e.text8.c_str(), count);
  if (const ConfCallBackInterface* t = Member(&ConfCallBackInterface::pfonConferenceParticipantNotification))
    t->pfonConferenceParticipantNotification(e.text8.c_str(), count, participants);
}

// The array is fetched once and used for both the count and the pointer. The application may
// receive 0 and null here, for instance when the answer could not be converted.
void onGetConferenceSummaryListProc(CClientQor*, CCallBackEvent& e) {
  ConfSummaryInfo* summaries = Array<ConfSummaryInfo>(e);
  if (const ConfCallBackInterface* t = Deliver(CONF_NAME("onGetConferenceSummaryListProc"), e,
                                               &ConfCallBackInterface::pfonGetConferenceSummaryList)) {
    t->pfonGetConferenceSummaryList(e.clientNo, e.reason, Count(e, summaries), summaries);
  }
}

// The records below own lists the converter allocated; they are freed
// after the member returns, whether or not it was called.
void onGetConferenceInfoProc(CClientQor*, CCallBackEvent& e) {
  // Fetched before Deliver, because the record has to be freed at the end even when the table or
  // the member has gone. If the stored block does not have the size of ConfInfo, this is null and
  // the application's member is called with a null record.
  ConfInfo* info = Record<ConfInfo>(e);
  if (const ConfCallBackInterface* t =
          Deliver(CONF_NAME("onGetConferenceInfoProc"), e, &ConfCallBackInterface::pfonGetConferenceInfo)) {
    t->pfonGetConferenceInfo(e.clientNo, e.reason, info, nullptr);
  }
  // FreeConfInfo releases what the record holds and not the record itself; onCreateConference
  // calls it on a local variable. The bytes stay with the event. The application must copy
  // anything it wants to keep, since the lists are gone once this has run.
  if (info != nullptr) CJsonParse::FreeConfInfo(info);
}

void onMemberJoinConferenceProc(CClientQor*, CCallBackEvent& e) {
  ConfInfo* info = Record<ConfInfo>(e);
  if (const ConfCallBackInterface* t =
          Deliver(CONF_NAME("onMemberJoinConferenceProc"), e, &ConfCallBackInterface::pfonMemberJoinConference)) {
    t->pfonMemberJoinConference(e.clientNo, e.reason, info, nullptr);
  }
  // The record came from another converter than in onGetConferenceInfoProc but has the same type,
  // so the same release applies, again whether or not the member was called.
  if (info != nullptr) CJsonParse::FreeConfInfo(info);
}

void onConferenceGetAppSettingProc(CClientQor*, CCallBackEvent& e) {
  ConfAppSetting* setting = Record<ConfAppSetting>(e);
  if (const ConfCallBackInterface* t =
          Deliver(CONF_NAME("onConferenceGetAppSettingProc"), e, &ConfCallBackInterface::pfonConferenceGetAppSetting)) {
    t->pfonConferenceGetAppSetting(e.clientNo, e.reason, setting);
  }
  // The order matters as above: releasing before the member returns would hand the application a
  // setting with dangling pointers.
  if (setting != nullptr) CJsonParse::FreeConfAppSetting(setting);
}

// Serves both conference list events, whose members share one signature; that is why the member
// pointer has a spelled-out type and is not a template parameter. A list member with other
// parameters would not compile here.
void ConfInfoListProc(const char* name, CCallBackEvent& e,
                      void (*ConfCallBackInterface::*member)(unsigned int, int, int, const _QuvConfInfo*, const char*)) {
  ConfInfo* infos = Array<ConfInfo>(e);
  if (const ConfCallBackInterface* t = Deliver(name, e, member)) {
    (t->*member)(e.clientNo, e.reason, Count(e, infos), infos, nullptr);
  }
  // Releases what each element owns, not the array block, which belongs to the event. When the
  // array is null, Count gives 0 and the loop does not touch it. This runs after the call even if
  // Deliver returned null, so a list nobody took is released too.
  for (int i = 0; i < Count(e, infos); ++i) CJsonParse::FreeConfInfo(&infos[i]);
}

void onGetConferenceInfoListProc(CClientQor*, CCallBackEvent& e) {
  ConfInfoListProc(CONF_NAME("onGetConferenceInfoListProc"), e, &ConfCallBackInterface::pfonGetConferenceInfoList);
}

void onGetHistoryConferenceInfoListProc(CClientQor*, CCallBackEvent& e) {
  ConfInfoListProc(CONF_NAME("onGetHistoryConferenceInfoListProc"), e,
                   &ConfCallBackInterface::pfonGetHistoryConferenceInfoList);
}

void onGetConferenceRoomListProc(CClientQor*, CCallBackEvent& e) {
  ConfRoomInfo* rooms = Array<ConfRoomInfo>(e);
  if (const ConfCallBackInterface* t =
          Deliver(CONF_NAME("onGetConferenceRoomListProc"), e, &ConfCallBackInterface::pfonGetConferenceRoomList)) {
    t->pfonGetConferenceRoomList(e.clientNo, e.reason, Count(e, rooms), rooms);
  }
  // Same pattern as for the conference list, with the release function for rooms. Leaving the loop
  // inside the if would keep the rooms' memory whenever the callback was unset at delivery.
  for (int i = 0; i < Count(e, rooms); ++i) CJsonParse::FreeConfRoomInfo(&rooms[i]);
}

// Pairs an event code with the procedure that delivers it. The search takes the first match, so a
// code must appear in one row.
struct ConfProcRow {
  uint32_t code;
  EventProc proc;
};

// Each ConfEvent code has a row here. The order of rows has no effect on the result as long as the
// codes are unique. The types must match by hand: a row pointing at the wrong procedure still
// compiles, since all procedures have the same signature, and would read the event as something
// else.
constexpr ConfProcRow kConfProcs[] = {
    {kEvtCreateConference, &onCreateConferenceProc},
    {kEvtDeleteConference, &onDeleteConferenceProc},
    {kEvtUpdateConference, &onUpdateConferenceProc},
    {kEvtGetConferenceInfo, &onGetConferenceInfoProc},
    {kEvtGetConferenceInfoList, &onGetConferenceInfoListProc},
    {kEvtMemberJoinConference, &onMemberJoinConferenceProc},
    {kEvtMemberQuitConference, &onMemberQuitConferenceProc},
    {kEvtUpdateConferenceMember, &onUpdateConferenceMemberProc},
    {kEvtGetConferenceMemberInfo, &onGetConferenceMemberInfoProc},
    {kEvtGetConferenceMemberInfoList, &onGetConferenceMemberInfoListProc},
    {kEvtConferenceInviteMember, &onConferenceInviteMemberProc},
    {kEvtConferenceKickoutMember, &onConferenceKickoutMemberProc},
    {kEvtConferenceMediaControl, &onConferenceMediaControlProc},
    {kEvtConferenceRecord, &onConferenceRecordProc},
    {kEvtConferenceAudioPlay, &onConferenceAudioPlayProc},
    {kEvtConferenceStartPublishVideo, &onConferenceStartPublishVideoProc},
    {kEvtConferenceStopPublishVideo, &onConferenceStopPublishVideoProc},
    {kEvtConferenceStartScreenSharing, &onConferenceStartScreenSharingProc},
    {kEvtConferenceStopScreenSharing, &onConferenceStopScreenSharingProc},
    {kEvtConferenceRequestMemberVideo, &onConferenceRequestMemberVideoProc},
    {kEvtConferenceCancelMemberVideo, &onConferenceCancelMemberVideoProc},
    {kEvtConferenceMemberRejectInvitation, &onConferenceMemberRejectInvitationProc},
    {kEvtConferenceOpenWhiteboard, &onConferenceOpenWhiteboardProc},
    {kEvtConferenceCloseWhiteboard, &onConferenceCloseWhiteboardProc},
    {kEvtClearWhiteboardCurrentPage, &onClearWhiteboardCurrentPageProc},
    {kEvtGotoWhiteboardPage, &onGotoWhiteboardPageProc},
    {kEvtDrawUndoWhiteboard, &onDrawUndoWhiteboardProc},
    {kEvtDrawRedoWhiteboard, &onDrawRedoWhiteboardProc},
    {kEvtConferenceStartPublishVoice, &onConferenceStartPublishVoiceProc},
    {kEvtConferenceStopPublishVoice, &onConferenceStopPublishVoiceProc},
    {kEvtAutoShareDoc, &onAutoShareDocProc},
    {kEvtSwitchWhiteboardOrDoc, &onSwitchWhiteboardOrDocProc},
    {kEvtGetHistoryConferenceInfoList, &onGetHistoryConferenceInfoListProc},
    {kEvtLockConference, &onLockConferenceProc},
    {kEvtSetConferenceMemberRole, &onSetConferenceMemberRoleProc},
    {kEvtConferenceSendCmd, &onConferenceSendCmdProc},
    {kEvtGetHistoryConferenceMemberInfoList, &onGetHistoryConferenceMemberInfoListProc},
    {kEvtConferenceGetAppSetting, &onConferenceGetAppSettingProc},
    {kEvtConferenceParticipant, &onConferenceParticipantProc},
    {kEvtConferenceMemberAcceptInvitation, &onConferenceMemberAcceptInvitationProc},
    {kEvtGetConferenceRoomList, &onGetConferenceRoomListProc},
    {kEvtGetConferenceRecordList, &onGetConferenceRecordListProc},
    {kEvtConferenceStartWhiteboardSharing, &onConferenceStartWhiteboardSharingProc},
    {kEvtConferenceStopWhiteboardSharing, &onConferenceStopWhiteboardSharingProc},
    {kEvtUpdateHistoryConference, &onUpdateHistoryConferenceProc},
    {kEvtGetConferenceSummaryList, &onGetConferenceSummaryListProc},
    {kEvtClassLiveErrorOther, &onClassLiveErrorOtherProc},
    {kEvtAgoraCallBack, &onAgoraCallBackProc},
};

}  // namespace

// Looks a queued event's code up by a linear search. Code 509 returns
// onGetConferenceMemberInfoProc, for example, while 522 matches no row and goes on to
// FindMeetingProc.
EventProc FindConferenceProc(uint32_t code) {
  for (const ConfProcRow& row : kConfProcs) {
    if (row.code == code) return row.proc;
  }
  // The result for a code unknown here is whatever FindMeetingProc returns, so the conference
  // lookup comes first and would win if both knew the same code.
  return FindMeetingProc(code);
}

vantor::QorConferenceCallbacks ConferenceAdapterTable() {
  using C = CClientQorConference;
  // Value initialisation leaves any slot that is not assigned below null. An adapter added to the
  // class has to be entered here as well, or the signalling side has no way to call it.
  vantor::QorConferenceCallbacks t{};
  t.onReceivedConferenceNotification = &C::onReceivedConferenceNotification;
  // The slot's name is shorter than the adapter's: the adapter has "Conference" in it and the slot
  // does not. Search for both when following this push.
  t.onReceivedThreePartNotification = &C::onReceivedConferenceThreePartNotification;
  t.onCreateConference = &C::onCreateConference;
  t.onDeleteConference = &C::onDeleteConference;
  t.onUpdateConference = &C::onUpdateConference;
  t.onUpdateHistoryConference = &C::onUpdateHistoryConference;
  t.onGetConferenceInfo = &C::onGetConferenceInfo;
  t.onGetConferenceInfoList = &C::onGetConferenceInfoList;
  t.onGetHistoryConferenceInfoList = &C::onGetHistoryConferenceInfoList;
  t.onLockConference = &C::onLockConference;
  t.onGetConferenceRoomList = &C::onGetConferenceRoomList;
  t.onGetConferenceSummaryList = &C::onGetConferenceSummaryList;
  t.onMemberJoinConference = &C::onMemberJoinConference;
  t.onMemberQuitConference = &C::onMemberQuitConference;
  t.onUpdateConferenceMember = &C::onUpdateConferenceMember;
  t.onGetConferenceMemberInfo = &C::onGetConferenceMemberInfo;
  t.onGetConferenceMemberInfoList = &C::onGetConferenceMemberInfoList;
  t.onConferenceInviteMember = &C::onConferenceInviteMember;
  t.onConferenceMemberAcceptInvitation = &C::onConferenceMemberAcceptInvitation;
  t.onConferenceMemberRejectInvitation = &C::onConferenceMemberRejectInvitation;
  t.onConferenceKickoutMember = &C::onConferenceKickoutMember;
  t.onSetConferenceMemberRole = &C::onSetConferenceMemberRole;
  t.onGetHistoryConferenceMemberInfoList = &C::onGetHistoryConferenceMemberInfoList;
  t.onConferenceSendCmd = &C::onConferenceSendCmd;
  t.onConferenceGetAppSetting = &C::onConferenceGetAppSetting;
  t.onConferenceMediaControl = &C::onConferenceMediaControl;
  t.onConferenceRecord = &C::onConferenceRecord;
  t.onGetConferenceRecordList = &C::onGetConferenceRecordList;
  t.onConferenceAudioPlay = &C::onConferenceAudioPlay;
  t.onConferenceStartPublishVideo = &C::onConferenceStartPublishVideo;
  t.onConferenceStopPublishVideo = &C::onConferenceStopPublishVideo;
  t.onConferenceStartScreenSharing = &C::onConferenceStartScreenSharing;
  t.onConferenceStopScreenSharing = &C::onConferenceStopScreenSharing;
  t.onConferenceStartPublishVoice = &C::onConferenceStartPublishVoice;
  t.onConferenceStopPublishVoice = &C::onConferenceStopPublishVoice;
  t.onConferenceRequestMemberVideo = &C::onConferenceRequestMemberVideo;
  t.onConferenceCancelMemberVideo = &C::onConferenceCancelMemberVideo;
  t.onConferenceStartWhiteboardSharing = &C::onConferenceStartWhiteboardSharing;
  t.onConferenceStopWhiteboardSharing = &C::onConferenceStopWhiteboardSharing;
  t.onConferenceOpenWhiteboard = &C::onConferenceOpenWhiteboard;
  t.onConferenceCloseWhiteboard = &C::onConferenceCloseWhiteboard;
  t.onAutoShareDoc = &C::onAutoShareDoc;
  t.onSwitchWhiteboardOrDoc = &C::onSwitchWhiteboardOrDoc;
  t.onClearWhiteboardCurrentPage = &C::onClearWhiteboardCurrentPage;
  t.onGotoWhiteboardPage = &C::onGotoWhiteboardPage;
  t.onDrawUndoWhiteboard = &C::onDrawUndoWhiteboard;
  t.onDrawRedoWhiteboard = &C::onDrawRedoWhiteboard;
  t.onConferenceParticipant = &C::onConferenceParticipant;
  t.onClassLiveErrorOther = &C::onClassLiveErrorOther;
  // Another pair whose names differ: the slot is onAgoraLiveCallBack, the adapter onAgoraCallBack.
  // The event code and the application's member follow the adapter's name.
  t.onAgoraLiveCallBack = &C::onAgoraCallBack;
  t.onMediaVideoStream = &C::onMediaVideoStream;
  t.onClientRoleChanged = &C::onClientRoleChanged;
  // The table is returned by value, so the caller has its own copy and nothing here has to outlive
  // the call.
  return t;
}

}  // namespace quvsdk
