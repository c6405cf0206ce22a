// Meeting adapters of the client object: answers to meeting requests are
// matched with the request record kept under their serial; meeting pushes,
// member-video results and three-party conference events are converted and
// delivered to the meeting or VoIP structure on a thread of their own.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkLogMask.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/ConferenceAdapters.h"
#include "client/MessageHandlers.h"
#include "client/QuvsdkDeviceExports.h"
#include "client/QuvsdkShareExports.h"
#include "client/SnMgr.h"

namespace quvsdk {
namespace {

// Log points are this base plus __LINE__, so adding or removing lines above a WriteSdkLog call
// changes the number that call reports.
constexpr int kLogPointBase = 49900;
// Replaces the reported reason, even a 200, when RequestResult or onCreateMultimediaMeeting finds
// no usable request record. onQueryMeetingMembers does not use it: there the reported reason goes
// out unchanged.
constexpr int kErrNoRequestContext = 170098;
// Works by joining adjacent string literals, so the argument has to be a literal. MEET_PROC relies
// on this too, passing the stringized name followed by "Proc".
#define MEET_NAME(name) "quvsdk::CClientQor::" name

// These codes tie the adapters that queue an event to the procedure that delivers it through
// kMeetingProcs. The value 0 must stay unused, because onReceiveMultimediaMeetingMessage takes a
// code of 0 to mean that there is nothing to deliver.
enum MeetingEvent : uint32_t {
  kEvtInterphoneMessage = 348,
  kEvtVoiceMeetingMessage = 349,
  kEvtVideoMeetingMessage = 350,
  kEvtCreateMultimediaMeeting = 351,
  kEvtQueryMeetingMembers = 352,
  kEvtDismissMultiMediaMeeting = 353,
  kEvtQueryMultiMediaMeetings = 354,
  kEvtDeleteMemberMultiMediaMeeting = 355,
  kEvtInviteJoinMultiMediaMeeting = 356,
  kEvtCreateInterphoneMeeting = 357,
  kEvtControlInterphoneMic = 358,
  kEvtPublishVideo = 359,
  kEvtUnpublishVideo = 360,
  kEvtRequestConferenceMemberVideo = 361,
  kEvtCancelConferenceMemberVideo = 362,
  kEvtSetSpeakListen = 363,
  kEvtSetConfMemberState = 364,
  kEvtShareData = 365,
  kEvtCancelShareData = 366,
  kEvtInviteJoinThreePartConf = 376,
  kEvtThreePartConfNotification = 377,
  kEvtRequestThreeConfMemberVideo = 378,
  kEvtQueryMultiMediaMeetingsPaging = 436,
  kEvtCancelThreeConfMemberVideo = 736,
};

// Written by the member queries and video-meeting messages on the response
// thread, read by the exports on the application's.
std::mutex g_voipPrefixLock;
std::string g_voipPrefix;  // guarded by g_voipPrefixLock

// An empty prefix leaves the last known one in place, so an answer or message that carries none
// does not wipe what an earlier one supplied.
void SetVoipPrefix(const std::string& prefix) {
  if (prefix.empty()) return;
  std::lock_guard<std::mutex> guard(g_voipPrefixLock);
  g_voipPrefix = prefix;
}

// The table is loaded afresh on each call. An adapter and the procedure that later delivers its
// event therefore each do their own load and their own null check, since the application's table
// may have changed in between.
const MeetingCallBackInterface* Meeting() { return g_MeetingCallBackInterface.load(std::memory_order_acquire); }
const VoIPCallBackInterface* Voip() { return g_VoipCallBackInterface.load(std::memory_order_acquire); }
// Passing a null pointer to %s is undefined, so text that may be null goes through here before it
// is logged.
const char* Txt(const char* text) { return text != nullptr ? text : "null"; }
int No(uint32_t clientNo) { return static_cast<int>(clientNo); }

// Moves the event out although it takes a plain reference, so callers must not use the event
// afterwards. The event is inserted before delivery is started, so that it is already in the queue
// by then.
void Queue(CCallBackEvent& event) {
  CClientQor& client = CClientQor::instance();
  client.InsertCallBackQueue(std::move(event));
  client.StartCallBackDelivery();
}

// Fills the three fields that nearly all the adapters need; everything else keeps the defaults of
// CCallBackEvent until the caller sets it.
CCallBackEvent Event(uint32_t code, uint32_t clientNo, int reason) {
  CCallBackEvent event;
  event.code = code;
  event.clientNo = clientNo;
  event.reason = reason;
  return event;
}

// The cache stores records untyped, and varname tells what record points to, so the cast is valid
// only after the tag test. The result points into the entry: copy what is needed before the entry
// is destroyed or erased.
const MeetingOpParam* OpRecord(const CacheEntry* entry) {
  if (entry == nullptr || entry->record == nullptr || entry->varname != kTagOpMeeting) return nullptr;
  return static_cast<const MeetingOpParam*>(entry->record);
}
// The same tag test for entries that hold plain text. The returned text has the lifetime of the
// entry.
const char* CharRecord(const CacheEntry* entry) {
  if (entry == nullptr || entry->record == nullptr || entry->varname != kTagChar) return nullptr;
  return static_cast<const char*>(entry->record);
}

// Puts a copy of the stored request into the event as its result record.
void SetResultRecord(CCallBackEvent& event, const MeetingOpParam* request) {
  // The copy is freed as soon as SetData returns, so this depends on SetData taking its own copy
  // of the bytes. On the delivery side, Record<MeetingInfo> and Record<MeetingMemberResult> accept
  // the data only if their size equals that of MeetingOpParam.
  MeetingOpParam* copy = CopyMeetingRecord(request);
  event.SetData(copy, static_cast<int32_t>(sizeof *copy));
  std::free(copy);
}

// The exact length is the only check on what the bytes are, so the procedure must ask for the same
// type that the adapter stored under this event code. A missing or differently sized record gives
// null. The result points into the event.
template <class R>
R* Record(CCallBackEvent& event) {
  return event.data != nullptr && event.dataLen == static_cast<int32_t>(sizeof(R)) ? reinterpret_cast<R*>(event.data)
                                                                                   : nullptr;
}
// Count and byte length must agree: with a count of 3 and elements of 100 bytes, arrayLen has to
// be 300. A count of 0 gives null even if a buffer is present.
template <class R>
R* Array(CCallBackEvent& event) {
  return event.count > 0 && event.arrayData != nullptr &&
                 event.arrayLen == static_cast<int32_t>(event.count * sizeof(R))
             ? reinterpret_cast<R*>(event.arrayData)
             : nullptr;
}

// Returns the table only if it passes the group check and the given member is set, so a caller may
// call that member through the result straight away. Adapters that queue use it just as a test. An
// unset member is logged here.
template <class M>
const MeetingCallBackInterface* Ready(const char* name, uint32_t clientNo, M MeetingCallBackInterface::*member,
                                      const char* memberName) {
  const MeetingCallBackInterface* table = Meeting();
  if (!CheckCallBackInterface(table, kGroupMeeting)) return nullptr;
  if (table->*member == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d,%s=null", name, No(clientNo), memberName);
    return nullptr;
  }
  return table;
}

// States which kind of cache record the request is expected to have left. An entry of the other
// kind counts as unknown, just like a missing one.
enum class Carried { kRecord, kText };

// The texts of a request result's entry and missing-member lines; the
// adapters do not all write the same ones.
enum class Lines {
  kClientNo,  // "%s clientNo:%d, reason:%d" and "%s clientNo:%d,<member>=null"
  kColon,     // "%s : reason: %d" and "%s : <member> = null"
  kColonEntry,  // the colon entry line, the clientNo member line
  kCommaEntry,  // "%s, reason: %d", the clientNo member line
  kBareMember,  // the clientNo entry line, "%s <member>=null"
};

// Does the same test as Ready and differs only in the text logged for an unset member. The styles
// that share Ready's text are passed on to it; kColon and kBareMember write their own.
template <class M>
const MeetingCallBackInterface* ReadyFor(const char* name, uint32_t clientNo, M MeetingCallBackInterface::*member,
                                         const char* memberName, Lines lines) {
  if (lines != Lines::kColon && lines != Lines::kBareMember) return Ready(name, clientNo, member, memberName);
  const MeetingCallBackInterface* table = Meeting();
  if (!CheckCallBackInterface(table, kGroupMeeting)) return nullptr;
  if (table->*member != nullptr) return table;
  if (lines == Lines::kColon) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s : %s = null", name, memberName);
  } else {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s %s=null", name, memberName);
  }
  return nullptr;
}

// The request-result family: the stored request (or its text) travels with
// the answer; without it the answer carries 170098.
template <class M>
void RequestResult(const char* name, uint32_t code, M MeetingCallBackInterface::*member, const char* memberName,
                   uint32_t clientNo, int reason, Carried carried, bool dropWhenUnknown,
                   Lines lines = Lines::kClientNo) {
  // Declared before anything else so that its scope covers every return below, including the early
  // one when no callback is set. It is const here; the two creation adapters hold a non-const one
  // because they may call Keep on it.
  const FinalAnswerRecord stored(clientNo);
  if (lines == Lines::kColon || lines == Lines::kColonEntry) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s : reason: %d", name, reason);
  } else if (lines == Lines::kCommaEntry) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, reason: %d", name, reason);
  } else {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", name, No(clientNo), reason);
  }
  // Tested before the cache is touched: without a callback the entry is not taken out here.
  if (ReadyFor(name, clientNo, member, memberName, lines) == nullptr) return;
  // With true the entry is taken out of the cache and belongs to this function, so each path from
  // here on ends in DestroyCache.
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  CCallBackEvent event = Event(code, clientNo, reason);
  const MeetingOpParam* request = OpRecord(entry);
  const char* text = CharRecord(entry);
  if (carried == Carried::kRecord && request != nullptr) {
    // The record reaches the procedure as raw bytes and is read back through Record, whereas text
    // travels in text3.
    SetResultRecord(event, request);
  } else if (carried == Carried::kText && text != nullptr) {
    event.text3 = text;
    // The flag separates a stored but empty text from no text at all: StoredText returns null when
    // it is 0, whatever text3 holds.
    event.flag = 1;
  } else if (dropWhenUnknown) {
    CSnMgr::DestroyCache(entry);
    return;
  } else {
    // For example, an answer with reason 200 whose serial has no record of the expected kind is
    // delivered as 170098 with a null last argument.
    event.reason = kErrNoRequestContext;
  }
  // Comes after the branches above because request and text both point into this entry.
  CSnMgr::DestroyCache(entry);
  Queue(event);
}

}  // namespace

// Returns a copy made under the lock, so the caller holds no reference to a string that the
// response thread may be replacing.
std::string GetVoipPrefix() {
  std::lock_guard<std::mutex> guard(g_voipPrefixLock);
  return g_voipPrefix;
}

// This and the next three adapters expect a MeetingOpParam record under the serial and hand a copy
// of it to the application. They differ in event code, table member and log style.
void CClientQorMeeting::onDeleteMemberMultiMediaMeeting(uint32_t clientNo, int reason) {
  RequestResult(MEET_NAME("onDeleteMemberMultiMediaMeeting"), kEvtDeleteMemberMultiMediaMeeting,
                &MeetingCallBackInterface::pfonDeleteMemberMultiMediaMeeting, "pfonDeleteMemberMultiMediaMeeting",
                clientNo, reason, Carried::kRecord, false, Lines::kColon);
}

void CClientQorMeeting::onInviteJoinMultiMediaMeeting(uint32_t clientNo, int reason) {
  RequestResult(MEET_NAME("onInviteJoinMultiMediaMeeting"), kEvtInviteJoinMultiMediaMeeting,
                &MeetingCallBackInterface::pfonInviteJoinMultiMediaMeeting, "pfonInviteJoinMultiMediaMeeting",
                clientNo, reason, Carried::kRecord, false, Lines::kColonEntry);
}

// The handler and the table member have different names here and in onSetConfMemberState, so a log
// line about an unset member shows the pfonSetMeeting name beside the handler's own.
void CClientQorMeeting::onSetSpeakListen(uint32_t clientNo, int reason) {
  RequestResult(MEET_NAME("onSetSpeakListen"), kEvtSetSpeakListen, &MeetingCallBackInterface::pfonSetMeetingSpeakListen,
                "pfonSetMeetingSpeakListen", clientNo, reason, Carried::kRecord, false);
}

void CClientQorMeeting::onSetConfMemberState(uint32_t clientNo, int reason) {
  RequestResult(MEET_NAME("onSetConfMemberState"), kEvtSetConfMemberState,
                &MeetingCallBackInterface::pfonSetMeetingMemberState, "pfonSetMeetingMemberState", clientNo, reason,
                Carried::kRecord, false);
}

// From here to onCancelShareData the request is kept as plain text, which is handed back to the
// application as the last callback argument.
void CClientQorMeeting::onDismissMultiMediaMeeting(uint32_t clientNo, int reason) {
  RequestResult(MEET_NAME("onDismissMultiMediaMeeting"), kEvtDismissMultiMediaMeeting,
                &MeetingCallBackInterface::pfonDismissMultiMediaMeeting, "pfonDismissMultiMediaMeeting", clientNo,
                reason, Carried::kText, false, Lines::kCommaEntry);
}

void CClientQorMeeting::onPublishVideo(uint32_t clientNo, int reason) {
  // The camera goes off whoever listens: the publication failed.
  if (reason != 200) SetLocalCamera(nullptr, false);
  // The only use of dropWhenUnknown: a publish answer without its text record is discarded, where
  // the other members of this family report 170098.
  RequestResult(MEET_NAME("onPublishVideo"), kEvtPublishVideo, &MeetingCallBackInterface::pfonPublishVideo,
                "pfonPublishVideo", clientNo, reason, Carried::kText, true, Lines::kBareMember);
}

void CClientQorMeeting::onUnpublishVideo(uint32_t clientNo, int reason) {
  RequestResult(MEET_NAME("onUnpublishVideo"), kEvtUnpublishVideo, &MeetingCallBackInterface::pfonUnpublishVideo,
                "pfonUnpublishVideo", clientNo, reason, Carried::kText, false);
}

void CClientQorMeeting::onShareData(uint32_t clientNo, int reason) {
  // Runs before RequestResult, which can return early, so a failed share resets the local share
  // device even when no callback is set or no record is found.
  if (reason != 200) SetLocalShareDevice(nullptr, false);
  RequestResult(MEET_NAME("onShareData"), kEvtShareData, &MeetingCallBackInterface::pfonPublishShareData,
                "pfonPublishShareData", clientNo, reason, Carried::kText, false);
}

void CClientQorMeeting::onCancelShareData(uint32_t clientNo, int reason) {
  RequestResult(MEET_NAME("onCancelShareData"), kEvtCancelShareData, &MeetingCallBackInterface::pfonUnpublishShareData,
                "pfonUnpublishShareData", clientNo, reason, Carried::kText, false);
}

// Does not go through RequestResult because it needs the controller as well as fields of the
// request. Without a record the answer is dropped, as the meeting id and the control flag are
// known only from there.
void CClientQorMeeting::onControlInterphoneMic(uint32_t clientNo, int reason, const char* controller) {
  static constexpr const char* kName = MEET_NAME("onControlInterphoneMic");
  const FinalAnswerRecord stored(clientNo);
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, controller:%s", kName, No(clientNo), reason,
              Txt(controller));
  if (Ready(kName, clientNo, &MeetingCallBackInterface::pfonControlInterphoneMic, "pfonControlInterphoneMic") ==
      nullptr) {
    return;
  }
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (const MeetingOpParam* request = OpRecord(entry)) {
    CCallBackEvent event = Event(kEvtControlInterphoneMic, clientNo, reason);
    event.text7 = controller != nullptr ? controller : "";
    // Copied into the event now, because the request belongs to the entry that is destroyed below.
    event.text6 = request->meetingId;
    // Reduces any non-zero isControl to 1, so the application sees just 0 or 1.
    event.value7 = request->isControl != 0 ? 1 : 0;
    Queue(event);
  }
  // Reached with or without a usable record, because the entry was taken out of the cache in
  // either case.
  CSnMgr::DestroyCache(entry);
}

// Has three outcomes. A failure is queued like other answers. A success without autoJoin calls the
// application directly on the current thread. A success with autoJoin reports nothing here and
// goes on to join the new meeting.
void CClientQorMeeting::onCreateMultimediaMeeting(uint32_t clientNo, int reason, const char* meetingId) {
  static constexpr const char* kName = MEET_NAME("onCreateMultimediaMeeting");
  FinalAnswerRecord stored(clientNo);
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, meetingid:%s", kName, No(clientNo), reason,
              Txt(meetingId));
  const MeetingCallBackInterface* table =
      Ready(kName, clientNo, &MeetingCallBackInterface::pfonCreateMultimediaMeeting, "pfonCreateMultimediaMeeting");
  if (table == nullptr) return;
  CSnMgr& cache = CSnMgr::instance();
  if (reason != 200) {
    // A failure ends the request, so the entry is taken out of the cache, its record copied into
    // the event, and the entry destroyed.
    CacheEntry* entry = cache.GetCache(clientNo, true);
    CCallBackEvent event = Event(kEvtCreateMultimediaMeeting, clientNo, reason);
    if (const MeetingOpParam* request = OpRecord(entry)) {
      SetResultRecord(event, request);
    } else {
      event.reason = kErrNoRequestContext;
    }
    CSnMgr::DestroyCache(entry);
    Queue(event);
    return;
  }
  // The record is left in the cache because its meetingId is updated in place below, and with
  // autoJoin it must outlast this call. The pointer must not be used once the entry is erased.
  CacheEntry* entry = cache.GetCache(clientNo, false);  // stays owned by the cache
  auto* request = entry != nullptr && entry->varname == kTagOpMeeting ? static_cast<MeetingOpParam*>(entry->record)
                                                                      : nullptr;
  // Without a record the callback is called directly, with -1 in place of the serial.
  if (request == nullptr) {
    table->pfonCreateMultimediaMeeting(-1, kErrNoRequestContext, nullptr);
    return;
  }
  // The conference number is the meeting id without the two-character tail
  // that 32-character ids carry.
  char conferenceId[128] = "";
  std::snprintf(conferenceId, sizeof conferenceId, "%s", meetingId != nullptr ? meetingId : "");
  // A 32-character id is cut to its first 30 characters. Ids of any other length, such as 30 or
  // 33, are used whole.
  if (std::strlen(conferenceId) == 32) conferenceId[30] = '\0';
  // An id that does not fit together with its terminator is not copied at all, so the record keeps
  // its previous meetingId rather than a shortened one that would name another conference.
  if (std::strlen(conferenceId) < sizeof request->meetingId) {
    std::snprintf(request->meetingId, sizeof request->meetingId, "%s", conferenceId);
  }
  // Both structures start zeroed, so memberVideoId stays blank when there is no earlier entry for
  // this conference.
  MeetingIdInfo info{};
  MeetingIdInfo earlier{};
  std::snprintf(info.conferenceId, sizeof info.conferenceId, "%s", conferenceId);
  std::snprintf(info.meetingId, sizeof info.meetingId, "%s", meetingId != nullptr ? meetingId : "");
  // Zero means an entry was found. Its memberVideoId is carried over, otherwise inserting the new
  // entry under the same conference id would lose it.
  if (cache.GetMeetingIdMap(conferenceId, &earlier) == 0) {
    std::memcpy(info.memberVideoId, earlier.memberVideoId, sizeof info.memberVideoId);
  }
  // Stored for both kinds of success and before the join starts. QueueMemberVideo later uses these
  // entries to translate reported ids.
  cache.InsertMeetingIdMap(conferenceId, &info);
  // On this path the record stays in the cache: it was fetched without being taken out, and the
  // EraseCache at the end is not reached.
  if (request->autoJoin != 0) {
    // The meeting call's answer delivers the creation result.
    stored.Keep();
    // reservedText is preferred whenever it is not null, even if it is empty; the fixed password
    // field is the fallback. The text is copied into a local string, so the join does not depend
    // on the record for it.
    const std::string password = request->reservedText != nullptr ? request->reservedText : request->password;
    CClientQor::instance().HandleJoinMeeting(request->meetingType, conferenceId, password.c_str(), 200);
    return;
  }
  // The application receives a separate copy that is valid only during the callback, because it is
  // freed right afterwards.
  MeetingOpParam* result = CopyMeetingRecord(request);
  table->pfonCreateMultimediaMeeting(static_cast<int>(clientNo), 200, result);
  std::free(result);
  // Erased last, since request points into this entry.
  cache.EraseCache(clientNo);
}

// A success delivers no creation event from here but goes straight on to join the new interphone
// meeting. A failure is queued with the id as reported and reads nothing from the cache.
void CClientQorMeeting::onCreateInterphoneMeeting(uint32_t clientNo, int reason, const char* interphoneId) {
  static constexpr const char* kName = MEET_NAME("onCreateInterphoneMeeting");
  FinalAnswerRecord stored(clientNo);
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, meetingid:%s ", kName, No(clientNo), reason,
              interphoneId != nullptr ? interphoneId : "");
  if (Ready(kName, clientNo, &MeetingCallBackInterface::pfonCreateInterphoneMeeting, "pfonCreateInterphoneMeeting") ==
      nullptr) {
    return;
  }
  if (reason == 200) {
    // Fetched without taking it out, so that the id written below is there for whoever reads the
    // record later.
    CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, false);
    auto* request = entry != nullptr && entry->varname == kTagOpMeeting ? static_cast<MeetingOpParam*>(entry->record)
                                                                        : nullptr;
    // A missing record or an id that is too long only skips the update of the record; the join
    // below goes ahead either way.
    if (request != nullptr && interphoneId != nullptr && std::strlen(interphoneId) < sizeof request->meetingId) {
      std::snprintf(request->meetingId, sizeof request->meetingId, "%s", interphoneId);
    }
    // The meeting call's answer delivers the creation result.
    stored.Keep();
    CClientQor::instance().HandleJoinMeeting(3, interphoneId, "", 203);
    return;
  }
  CCallBackEvent event = Event(kEvtCreateInterphoneMeeting, clientNo, reason);
  event.text5 = interphoneId != nullptr ? interphoneId : "";
  Queue(event);
}

// Queues an event in every case once the callback is known to be set. Without a request record
// that event has the reported reason, an empty meeting id and no members, and the JSON is not
// parsed.
void CClientQorMeeting::onQueryMeetingMembers(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = MEET_NAME("onQueryMeetingMembers");
  const FinalAnswerRecord stored(clientNo);
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s", kName, No(clientNo), reason,
              json != nullptr ? LogJson(json).c_str() : "null");
  if (Ready(kName, clientNo, &MeetingCallBackInterface::pfonQueryMeetingMembers, "pfonQueryMeetingMembers") == nullptr) {
    return;
  }
  CSnMgr& cache = CSnMgr::instance();
  CacheEntry* entry = cache.GetCache(clientNo, true);
  CCallBackEvent event = Event(kEvtQueryMeetingMembers, clientNo, reason);
  const MeetingOpParam* request = OpRecord(entry);
  if (request == nullptr) {
    CSnMgr::DestroyCache(entry);
    Queue(event);
    return;
  }
  const int32_t type = request->meetingType;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, meetId = %s, type = %d", kName, request->meetingId, type);
  MeetingMediaMap* media = nullptr;
  // Only these meeting types have their member map looked up; for any other type the parser is
  // given a null map.
  if (type == 2 || type == 4 || type == 5 || type == 6) media = cache.GetMeetingMemberMap(request->meetingId, true);
  std::vector<VideoMeetingMember> members;
  std::string prefix;
  // Null JSON leaves the list empty, and the event still goes out with a count of 0.
  if (json != nullptr) CJsonParse::JsonToVideoMeetingMemberList(json, &members, media, &prefix);
  // An empty prefix is ignored by the callee, so no test is needed here.
  SetVoipPrefix(prefix);
  // The type is taken from the request and overwrites whatever the parser left in the members.
  for (VideoMeetingMember& member : members) member.meetingType = type;
  event.text3 = request->meetingId;
  event.count = static_cast<uint32_t>(members.size());
  // For an empty list no array is set, and the procedure then passes a count of 0 with a null
  // pointer.
  if (!members.empty()) {
    const auto bytes = static_cast<int32_t>(members.size() * sizeof(VideoMeetingMember));
    event.SetArray(members.data(), bytes);
    // The logged DataArrSize is four times the byte count and is used nowhere else; the length
    // stored in the event is bytes, which Array checks against the count.
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pInfos size=%d ,  DataArrSize= %d", kName, bytes, 4 * bytes);
  }
  // The meeting id has been copied to text3 by now; request is not valid past this point.
  CSnMgr::DestroyCache(entry);
  Queue(event);
}

// Serves two callbacks: the page value in the JSON decides between the plain and the paged result.
// The readiness test looks only at the plain member, so that one must be set for paged answers
// too.
void CClientQorMeeting::onQueryMultiMediaMeetings(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = MEET_NAME("onQueryMultiMediaMeetings");
  const FinalAnswerRecord stored(clientNo);
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s", kName, No(clientNo), reason,
              json != nullptr ? LogJson(json).c_str() : "null");
  if (Ready(kName, clientNo, &MeetingCallBackInterface::pfonQueryMultiMediaMeetings, "pfonQueryMultiMediaMeetings") ==
      nullptr) {
    return;
  }
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  // Without a cache entry the answer is dropped. An entry with a different kind of record is
  // accepted, and its meetings get type -1.
  if (entry == nullptr) return;
  const MeetingOpParam* request = OpRecord(entry);
  const int32_t type = request != nullptr ? request->meetingType : -1;
  // Null JSON also ends without an event, but the entry has been taken out and must be destroyed
  // first.
  if (json == nullptr) {
    CSnMgr::DestroyCache(entry);
    return;
  }
  // The -1 defaults remain if the JSON cannot be parsed, which selects the plain event below.
  int32_t paging[5] = {-1, -1, -1, -1, -1};
  if (cJSON* root = CJsonParse::Parse(json)) {
    static constexpr const char* kKeys[5] = {"page", "pagesize", "totalpage", "totalrecords", "isAsc"};
    for (int i = 0; i < 5; ++i) {
      const std::string text = CJsonParse::GetJSONItemValue(FindJsonItem(root, kKeys[i]), true);
      // atol gives 0 for text that does not begin with a number, so a page value of that kind also
      // counts as not paged.
      paging[i] = static_cast<int32_t>(std::atol(text.c_str()));
    }
    cJSON_Delete(root);
  }
  std::vector<MultimediaMeeting> meetings;
  // Parses the text again on its own; the tree above served only to read the paging values.
  CJsonParse::JsonToMultimediaMeetingList(json, &meetings);
  for (MultimediaMeeting& meeting : meetings) meeting.meetingType = type;
  // For example, page 1 gives event 436 with all five paging values, while page 0 or -1 gives
  // event 354 without them.
  CCallBackEvent event = Event(paging[0] < 1 ? kEvtQueryMultiMediaMeetings : kEvtQueryMultiMediaMeetingsPaging,
                               clientNo, reason);
  if (paging[0] >= 1) {
    for (int i = 0; i < 5; ++i) event.pageValues[i] = paging[i];
  }
  event.count = static_cast<uint32_t>(meetings.size());
  if (!meetings.empty()) {
    event.SetArray(meetings.data(), static_cast<int32_t>(meetings.size() * sizeof(MultimediaMeeting)));
  }
  CSnMgr::DestroyCache(entry);
  Queue(event);
}

// Chooses the structure by the range of var, so that 205 is an interphone message, 305 a voice
// message, and 610 belongs to no range and is dropped. An unset callback is not logged here.
void CClientQorMeeting::onReceiveMultimediaMeetingMessage(int var, const char* json) {
  static constexpr const char* kName = MEET_NAME("onReceiveMultimediaMeetingMessage");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s var:%d jsonString:%s", kName, var,
              json != nullptr ? LogJson(json).c_str() : "null");
  const MeetingCallBackInterface* table = Meeting();
  if (!CheckCallBackInterface(table, kGroupMeeting)) return;
  cJSON* root = CJsonParse::Parse(json);
  if (root == nullptr) return;
  // Relies on the code of a new event being 0; it is set only when var is in a known range and the
  // matching callback exists.
  CCallBackEvent event;
  if (var >= 201 && var <= 206) {
    InterphoneMsg message{};
    CJsonParse::JsonToInterphoneMsg(root, &message);
    // Set after the conversion so that var wins over anything the converter wrote to type; the
    // other two branches do the same.
    message.type = var;
    if (table->pfonReceiveInterphoneMeetingMessage != nullptr) {
      event.code = kEvtInterphoneMessage;
      event.SetData(&message, static_cast<int32_t>(sizeof message));
    }
  } else if (var >= 301 && var <= 306) {
    ChatroomMeetingMsg message{};
    CJsonParse::JsonToChatroomMeetingMsg(root, &message);
    message.type = var;
    if (table->pfonReceiveVoiceMeetingMessage != nullptr) {
      event.code = kEvtVoiceMeetingMessage;
      event.SetData(&message, static_cast<int32_t>(sizeof message));
    }
  } else if ((var >= 601 && var <= 609) || (var >= 801 && var <= 829)) {
    VideoMeetingMsg message{};
    std::string prefix;
    CJsonParse::JsonToVideoMeetingMsg(var, root, &message, &prefix);
    // Placed outside the callback test so that the prefix is kept for GetVoipPrefix even if the
    // application does not take video messages.
    SetVoipPrefix(prefix);
    message.type = var;
    if (table->pfonReceiveVideoMeetingMessage != nullptr) {
      event.code = kEvtVideoMeetingMessage;
      event.SetData(&message, static_cast<int32_t>(sizeof message));
    }
  }
  // Every branch meets here, so the tree is freed whether or not an event came of it.
  cJSON_Delete(root);
  if (event.code != 0) Queue(event);
}

namespace {

// Whether a member-video result belongs to the three-party conference.
bool ThreePartyAddress(const char* ip, int port) {
  CClientQor& client = CClientQor::instance();
  std::string source;
  {
    // The lock covers just the copying of the string; splitting and comparing work on the copy.
    std::lock_guard<std::mutex> guard(client.m_threePartyLock);
    source = client.m_sThreePartVideoSource;
  }
  char address[129] = "";
  int32_t threePort = -1;
  CJsonParse::SplitIpPort(source.c_str(), address, sizeof address, &threePort);
  // Both port and address must equal those of the video source stored by the last 601
  // notification. A null ip never matches.
  return threePort == port && ip != nullptr && std::strcmp(address, ip) == 0;
}

// Cuts at the first dollar sign: "a$b$c" becomes "b$c", "abc" stays as it is, and null becomes an
// empty string.
std::string AfterDollar(const char* member) {
  std::string text = member != nullptr ? member : "";
  const size_t dollar = text.find('$');
  return dollar == std::string::npos ? text : text.substr(dollar + 1);
}

// Maps the reported id through the meeting-id entries and queues the
// result; for a request's result (not a cancel's) reason 0 becomes 200 for
// a mapped conference.
void QueueMemberVideo(const char* name, uint32_t code, int reason, const char* conferenceId, const std::string& member,
                      const char* ip, int port, bool threeParty, bool request) {
  MeetingIdInfo entry{};
  // A return of 0 means the reported id was found and entry holds the conference it belongs to.
  const int ret = CSnMgr::instance().GetMeetingIdMapByIdMemberVideoManaged(conferenceId, &entry);
  if (request) {
    WriteSdkLog(kLogPointBase + __LINE__,
                "      %s  ret=%d,GetMeetingIdMapByIdMemberVideoManaged,conferenceId:%s,member:%s,tmpThree=%d", name,
                ret, Txt(conferenceId), member.c_str(), threeParty ? 1 : 0);
  } else {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s  ret=%d,GetMeetingIdMapByIdMemberVideoManaged,conferenceId:%s,member:%s",
                name, ret, Txt(conferenceId), member.c_str());
  }
  CCallBackEvent event = Event(code, 0, reason);
  event.text2 = member;
  // Type 1 is the default and becomes 2 only if the result's address turns out below to be the
  // member's data address.
  event.type = 1;
  // An unknown id is handed on as reported, with type 1 and the reason untouched, so a request's
  // reason 0 stays 0 here.
  if (ret != 0) {
    event.text6 = conferenceId != nullptr ? conferenceId : "";
    Queue(event);
    return;
  }
  VideoMeetingMedia media{};
  // The address is looked up under the mapped conference id, not under the id that was reported.
  const bool found = CSnMgr::instance().GetMemberAddr(entry.conferenceId, member.c_str(), &media);
  // Compared with the data address and port of the member, whereas the log line that follows
  // prints the video address and port.
  if (found && media.dataPort == port && ip != nullptr && std::strcmp(media.dataIp, ip) == 0) event.type = 2;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s ,GetMemberAddr,conferenceId:%s,member:%s,ip=%s,port=%d", name,
              entry.conferenceId, member.c_str(), found ? media.videoIp : "null", found ? media.videoPort : -1);
  // For example, a mapped request result with reason 0 is delivered as 200, while a cancel with
  // reason 0 is delivered as 0.
  if (request && reason == 0) event.reason = 200;
  event.text6 = entry.conferenceId;
  Queue(event);
}

}  // namespace

// Decides whether the result belongs to the three-party conference and therefore to the VoIP
// structure, or to the meeting structure. The meeting member has to be set in both cases.
void CClientQorMeeting::onRequestConferenceMemberVideo(int reason, const char* conferenceId, const char* member,
                                                       const char* ip, int port) {
  static constexpr const char* kName = MEET_NAME("onRequestConferenceMemberVideo");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  reason:%d, conferenceId:%s,member:%s,ip=%s,port=%d", kName, reason,
              Txt(conferenceId), Txt(member), Txt(ip), port);
  const MeetingCallBackInterface* table = Meeting();
  if (!CheckCallBackInterface(table, kGroupMeeting)) return;
  if (table->pfonRequestConferenceMemberVideo == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonRequestConferenceMemberVideo=null", kName);
    return;
  }
  CClientQor& client = CClientQor::instance();
  // The exchange reads and clears the flag in one step, so one pending three-party request claims
  // one result. The address is compared only when the flag was not set.
  bool threeParty = client.m_bThreePartRequestPending.exchange(0) != 0;
  if (!threeParty) threeParty = ThreePartyAddress(ip, port);
  const std::string account = AfterDollar(member);
  // A three-party result is delivered through the VoIP structure, so its member must be there
  // before an event is queued.
  if (threeParty) {
    const VoIPCallBackInterface* voip = Voip();
    if (voip == nullptr || voip->pfonRequestThreeConfMemberVideo == nullptr) {
      WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonRequestThreeConfMemberVideo=null", kName);
      return;
    }
  }
  // The code chosen here also picks the structure at delivery: 378 leads to a VoIP procedure and
  // 361 to a meeting one.
  QueueMemberVideo(kName, threeParty ? kEvtRequestThreeConfMemberVideo : kEvtRequestConferenceMemberVideo, reason,
                   conferenceId, account, ip, port, threeParty, true);
}

// Mirrors onRequestConferenceMemberVideo with its own pending flag, and leaves a reason of 0 as it
// is.
void CClientQorMeeting::onCancelConferenceMemberVideo(int reason, const char* conferenceId, const char* member,
                                                      int /*window*/, const char* ip, int port) {
  static constexpr const char* kName = MEET_NAME("onCancelConferenceMemberVideo");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  reason:%d, conferenceId:%s,member:%s", kName, reason,
              Txt(conferenceId), Txt(member));
  const MeetingCallBackInterface* table = Meeting();
  if (!CheckCallBackInterface(table, kGroupMeeting)) return;
  if (table->pfonCancelConferenceMemberVideo == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonCancelConferenceMemberVideo=null", kName);
    return;
  }
  CClientQor& client = CClientQor::instance();
  bool threeParty = client.m_bThreePartCancelPending.exchange(0) != 0;
  // The request flag is only read here, not cleared, so that the result of the pending request can
  // still claim it.
  if (client.m_bThreePartRequestPending.load() != 0) threeParty = true;
  if (!threeParty) threeParty = ThreePartyAddress(ip, port);
  const std::string account = AfterDollar(member);
  if (threeParty) {
    const VoIPCallBackInterface* voip = Voip();
    if (voip == nullptr || voip->pfonCancelThreeConfMemberVideo == nullptr) {
      WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonCancelThreeConfMemberVideo=null", kName);
      return;
    }
  }
  QueueMemberVideo(kName, threeParty ? kEvtCancelThreeConfMemberVideo : kEvtCancelConferenceMemberVideo, reason,
                   conferenceId, account, ip, port, threeParty, false);
}

// Uses no request record: serial and reason are all that is delivered. The meeting structure must
// be installed even though the VoIP structure receives the event.
void CClientQorMeeting::onInviteJoinThreePartConf(uint32_t clientNo, int reason) {
  static constexpr const char* kName = MEET_NAME("onInviteJoinThreePartConf");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, reason:%d", kName, No(clientNo), reason);
  if (!CheckCallBackInterface(Meeting(), kGroupMeeting)) return;
  const VoIPCallBackInterface* voip = Voip();
  if (voip == nullptr || voip->pfonInviteJoinThreePartConf == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, tcpMsgIdOut:%d, pfonInviteJoinThreePartConf == NULL", kName,
                No(clientNo));
    return;
  }
  CCallBackEvent event = Event(kEvtInviteJoinThreePartConf, clientNo, reason);
  Queue(event);
}

void CClientQorMeeting::onReceiveThreePartConfNotification(int var, const char* json) {
  static constexpr const char* kName = MEET_NAME("onReceiveThreePartConfNotification");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, var:%d, jsonString:%s", kName, var,
              json != nullptr ? LogJson(json).c_str() : "null");
  if (!CheckCallBackInterface(Meeting(), kGroupMeeting)) return;
  const VoIPCallBackInterface* voip = Voip();
  if (voip == nullptr || voip->pfonReceiveThreePartConfNotification == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, var:%d, pfonReceiveThreePartConfNotification == NULL", kName, var);
    return;
  }
  // Only 601 and 602 are handled; other values are logged above and then ignored before any
  // parsing.
  if (var < 601 || var > 602) return;
  cJSON* root = CJsonParse::Parse(json);
  if (root == nullptr) return;
  ThreePartConfNotify message{};
  CJsonParse::JsonToThreePartConfNotify(root, &message);
  cJSON_Delete(root);
  CClientQor& client = CClientQor::instance();
  {
    // The fields are replaced under one lock, so a reader holding it does not see values of two
    // notifications mixed.
    std::lock_guard<std::mutex> guard(client.m_threePartyLock);
    client.m_sThreePartRoomId = message.roomid;
    client.m_sThreePartWho = message.who;
    // A 602 leaves the crypto data, video source and prefix of the last 601 in place, so
    // ThreePartyAddress goes on comparing with that source.
    if (var == 601) {
      client.m_sThreePartCrypto = message.crypto;
      client.m_sThreePartCryptoKey = message.cryptokey;
      client.m_sThreePartVideoSource = message.videosource;
      client.m_sThreePartReceiverPrefix = message.receiverprefix;
    }
  }
  ThreePartConfNotification notice{};
  notice.type = var;
  const std::string who = AfterDollar(message.who);
  // A name that does not fit leaves member empty, as the structure starts zeroed, rather than
  // handing over a shortened name.
  if (who.size() < sizeof notice.member) std::snprintf(notice.member, sizeof notice.member, "%s", who.c_str());
  CCallBackEvent event = Event(kEvtThreePartConfNotification, 0, 0);
  event.SetData(&notice, static_cast<int32_t>(sizeof notice));
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, CreateKubThread", kName);
  Queue(event);
}

// --- procedures ---

namespace {

// Tests the flag rather than the text, so an empty stored text is passed as "" and a missing one
// as null.
const char* StoredText(CCallBackEvent& e) { return e.flag != 0 ? e.text3.c_str() : nullptr; }
template <class R>
int Count(CCallBackEvent& e) {
  // Derived from the same checks as the pointer, so the application does not get a positive count
  // together with a null array.
  return Array<R>(e) != nullptr ? static_cast<int>(e.count) : 0;
}

// The first listed member's online flag and id, 0 and "" without one.
int FirstOnline(CCallBackEvent& e) {
  // Used for the log line of the member query, where the list may be empty.
  const VideoMeetingMember* members = Array<VideoMeetingMember>(e);
  return members != nullptr ? members[0].online : 0;
}
const char* FirstMember(CCallBackEvent& e) {
  const VideoMeetingMember* members = Array<VideoMeetingMember>(e);
  return members != nullptr ? members[0].member : "";
}

// Each procedure writes its own line (LINE: the arguments of WriteSdkLog
// after the log point, the procedure's name first) once the meeting table
// is there, then calls the member when it is set.
#define MEET_UNPAREN(...) __VA_ARGS__
// LINE arrives in parentheses because it contains commas, and MEET_UNPAREN strips them. The
// arguments may use kName, t and e, which exist only inside the generated body. The table is
// loaded and checked again because this runs later than the adapter that queued the event.
#define MEET_PROC(name, member, LINE, ...)                                   \
  void name##Proc(CClientQor*, CCallBackEvent& e) {                          \
    static constexpr const char* kName = MEET_NAME(#name "Proc");            \
    const MeetingCallBackInterface* t = Meeting();                           \
    if (t == nullptr) return;                                                \
    WriteSdkLog(kLogPointBase + __LINE__, MEET_UNPAREN LINE);                \
    if (t->member != nullptr) t->member(__VA_ARGS__);                        \
  }
// Names kName and e, so it can be used only within MEET_PROC; it is undefined again below together
// with the other helper macros.
#define RESULT_LINE "      %s clientNo:%d, reason:%d", kName, No(e.clientNo), e.reason
#define MESSAGE_LINE "      %s  ", kName

// From onCreateMultimediaMeeting this receives failures only, since that adapter does not queue
// its successes. With reason 170098 there is no record and the last argument is null.
MEET_PROC(onCreateMultimediaMeeting, pfonCreateMultimediaMeeting,
          ("      %s  clientNo:%d, reason:%d", kName, No(e.clientNo), e.reason), static_cast<int>(e.clientNo), e.reason,
          Record<MeetingInfo>(e))
MEET_PROC(onCreateInterphoneMeeting, pfonCreateInterphoneMeeting,
          ("      %s clientNo:%d, reason:%d, interphoneid:%s", kName, No(e.clientNo), e.reason, e.text5.c_str()),
          static_cast<int>(e.clientNo), e.reason, e.text5.c_str())
MEET_PROC(onControlInterphoneMic, pfonControlInterphoneMic, (RESULT_LINE), e.clientNo, e.reason, e.text7.c_str(),
          e.text6.c_str(), e.value7 != 0 ? 1 : 0)
MEET_PROC(onQueryMeetingMembers, pfonQueryMeetingMembers,
          ("      %s  clientNo:%d, reason:%d, meetId:%s, count:%d, isOnLine:%d, member:%s", kName, No(e.clientNo),
           e.reason, e.text3.c_str(), Count<VideoMeetingMember>(e), FirstOnline(e), FirstMember(e)),
          e.clientNo, e.reason, e.text3.c_str(), Count<VideoMeetingMember>(e), Array<VideoMeetingMember>(e))
MEET_PROC(onQueryMultiMediaMeetings, pfonQueryMultiMediaMeetings,
          ("      %s clientNo:%d, reason:%d, count:%d", kName, No(e.clientNo), e.reason, Count<MultimediaMeeting>(e)),
          e.clientNo, e.reason, Count<MultimediaMeeting>(e), Array<MultimediaMeeting>(e))
MEET_PROC(onQueryMultiMediaMeetingsPaging, pfonQueryMultiMediaMeetingsPaging,
          ("      %s clientNo:%d, reason:%d, page:%d, pagesize:%d, totalpage:%d, totalrecords:%d, isAsc:%d,count:%d,",
           kName, No(e.clientNo), e.reason, e.pageValues[0], e.pageValues[1], e.pageValues[2], e.pageValues[3],
           e.pageValues[4], Count<MultimediaMeeting>(e)),
          e.clientNo, e.reason, e.pageValues[0], e.pageValues[1], e.pageValues[2], e.pageValues[3],
          static_cast<unsigned char>(e.pageValues[4]), Count<MultimediaMeeting>(e), Array<MultimediaMeeting>(e))
MEET_PROC(onDismissMultiMediaMeeting, pfonDismissMultiMediaMeeting, (RESULT_LINE), e.clientNo, e.reason,
          StoredText(e))
MEET_PROC(onDeleteMemberMultiMediaMeeting, pfonDeleteMemberMultiMediaMeeting, (RESULT_LINE), e.clientNo, e.reason,
          Record<MeetingMemberResult>(e))
MEET_PROC(onInviteJoinMultiMediaMeeting, pfonInviteJoinMultiMediaMeeting, (RESULT_LINE), e.clientNo, e.reason,
          Record<MeetingMemberResult>(e))
MEET_PROC(onSetSpeakListen, pfonSetMeetingSpeakListen, (RESULT_LINE), e.clientNo, e.reason,
          Record<MeetingMemberResult>(e))
MEET_PROC(onSetConfMemberState, pfonSetMeetingMemberState, (RESULT_LINE), e.clientNo, e.reason,
          Record<MeetingMemberResult>(e))
MEET_PROC(onPublishVideo, pfonPublishVideo, (RESULT_LINE), e.clientNo, e.reason, StoredText(e))
MEET_PROC(onUnpublishVideo, pfonUnpublishVideo, (RESULT_LINE), e.clientNo, e.reason, StoredText(e))
MEET_PROC(onShareData, pfonPublishShareData, (RESULT_LINE), e.clientNo, e.reason, StoredText(e))
MEET_PROC(onCancelShareData, pfonUnpublishShareData, (RESULT_LINE), e.clientNo, e.reason, StoredText(e))
MEET_PROC(onReceiveInterphoneMeetingMessage, pfonReceiveInterphoneMeetingMessage, (MESSAGE_LINE),
          Record<InterphoneMsg>(e))
MEET_PROC(onReceiveVoiceMeetingMessage, pfonReceiveVoiceMeetingMessage, (MESSAGE_LINE), Record<ChatroomMeetingMsg>(e))
MEET_PROC(onReceiveVideoMeetingMessage, pfonReceiveVideoMeetingMessage, (MESSAGE_LINE), Record<VideoMeetingMsg>(e))
MEET_PROC(onRequestConferenceMemberVideo, pfonRequestConferenceMemberVideo, (RESULT_LINE), e.reason,
          e.text6.c_str(), e.text2.c_str(), static_cast<int>(e.type))
MEET_PROC(onCancelConferenceMemberVideo, pfonCancelConferenceMemberVideo, (RESULT_LINE), e.reason, e.text6.c_str(),
          e.text2.c_str(), static_cast<int>(e.type))
#undef MESSAGE_LINE
#undef RESULT_LINE
#undef MEET_PROC
#undef MEET_UNPAREN

void onRequestThreeConfMemberVideoProc(CClientQor*, CCallBackEvent& e) {
  // Works on the same event fields as its meeting counterpart, but writes no log line and passes 0
  // as a further last argument.
  const VoIPCallBackInterface* voip = Voip();
  if (voip != nullptr && voip->pfonRequestThreeConfMemberVideo != nullptr) {
    voip->pfonRequestThreeConfMemberVideo(e.reason, e.text6.c_str(), e.text2.c_str(), static_cast<int>(e.type), 0);
  }
}

// The cancel counterpart, with the same fields and the same constant last argument.
void onCancelThreeConfMemberVideoProc(CClientQor*, CCallBackEvent& e) {
  const VoIPCallBackInterface* voip = Voip();
  if (voip != nullptr && voip->pfonCancelThreeConfMemberVideo != nullptr) {
    voip->pfonCancelThreeConfMemberVideo(e.reason, e.text6.c_str(), e.text2.c_str(), static_cast<int>(e.type), 0);
  }
}

void onInviteJoinThreePartConfProc(CClientQor*, CCallBackEvent& e) {
  // Logged before the structure is checked, unlike the procedures made by MEET_PROC, so the line
  // appears even if the callback has been removed since.
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", MEET_NAME("onInviteJoinThreePartConfProc"),
              No(e.clientNo), e.reason);
  const VoIPCallBackInterface* voip = Voip();
  if (voip != nullptr && voip->pfonInviteJoinThreePartConf != nullptr) {
    // The adapter stores no request data for this event, so the third argument is null.
    voip->pfonInviteJoinThreePartConf(e.clientNo, e.reason, nullptr);
  }
}

void onReceiveThreePartConfNotificationProc(CClientQor*, CCallBackEvent& e) {
  static constexpr const char* kName = MEET_NAME("onReceiveThreePartConfNotificationProc");
  const ThreePartConfNotification* notice = Record<ThreePartConfNotification>(e);
  // Record gives null when the event has no data of exactly this size; there is then nothing to
  // show the application.
  if (notice == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, the Msg is null", kName);
    return;
  }
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, var:%d, member:%s", kName, notice->type, notice->member);
  const VoIPCallBackInterface* voip = Voip();
  if (voip != nullptr && voip->pfonReceiveThreePartConfNotification != nullptr) {
    // The notification points into the event's data, so it lives no longer than that data.
    voip->pfonReceiveThreePartConfNotification(notice, 0);
  }
}

// Pairs an event code with the procedure that unpacks such an event and calls the application.
struct MeetingProcRow {
  uint32_t code;
  EventProc proc;
};

// Each MeetingEvent has one row. A new code needs a row as well, or FindMeetingProc returns null
// for it. The order of the rows does not matter, because they are searched one by one and the
// codes are distinct.
constexpr MeetingProcRow kMeetingProcs[] = {
    {kEvtInterphoneMessage, &onReceiveInterphoneMeetingMessageProc},
    {kEvtVoiceMeetingMessage, &onReceiveVoiceMeetingMessageProc},
    {kEvtVideoMeetingMessage, &onReceiveVideoMeetingMessageProc},
    {kEvtCreateMultimediaMeeting, &onCreateMultimediaMeetingProc},
    {kEvtQueryMeetingMembers, &onQueryMeetingMembersProc},
    {kEvtDismissMultiMediaMeeting, &onDismissMultiMediaMeetingProc},
    {kEvtQueryMultiMediaMeetings, &onQueryMultiMediaMeetingsProc},
    {kEvtDeleteMemberMultiMediaMeeting, &onDeleteMemberMultiMediaMeetingProc},
    {kEvtInviteJoinMultiMediaMeeting, &onInviteJoinMultiMediaMeetingProc},
    {kEvtCreateInterphoneMeeting, &onCreateInterphoneMeetingProc},
    {kEvtControlInterphoneMic, &onControlInterphoneMicProc},
    {kEvtPublishVideo, &onPublishVideoProc},
    {kEvtUnpublishVideo, &onUnpublishVideoProc},
    {kEvtRequestConferenceMemberVideo, &onRequestConferenceMemberVideoProc},
    {kEvtCancelConferenceMemberVideo, &onCancelConferenceMemberVideoProc},
    {kEvtSetSpeakListen, &onSetSpeakListenProc},
    {kEvtSetConfMemberState, &onSetConfMemberStateProc},
    {kEvtShareData, &onShareDataProc},
    {kEvtCancelShareData, &onCancelShareDataProc},
    {kEvtInviteJoinThreePartConf, &onInviteJoinThreePartConfProc},
    {kEvtThreePartConfNotification, &onReceiveThreePartConfNotificationProc},
    {kEvtRequestThreeConfMemberVideo, &onRequestThreeConfMemberVideoProc},
    {kEvtQueryMultiMediaMeetingsPaging, &onQueryMultiMediaMeetingsPagingProc},
    {kEvtCancelThreeConfMemberVideo, &onCancelThreeConfMemberVideoProc},
};

}  // namespace

// Null means that the code is not a meeting event, so the caller has to test the result before
// calling it.
EventProc FindMeetingProc(uint32_t code) {
  for (const MeetingProcRow& row : kMeetingProcs) {
    if (row.code == code) return row.proc;
  }
  return nullptr;
}

// Fills the handler slots one at a time. Each store is atomic but the set as a whole is not, so a
// thread reading meanwhile may find some slots set and others not yet.
void InstallMeetingAdapters(vantor::QorGeneralCallbacks& handlers) {
  using M = CClientQorMeeting;
  // A generic lambda, because the slots have different function pointer types. The builtin takes
  // only integer or pointer values, so the handlers must remain static members. The release order
  // makes what was written before the store visible to a thread that loads the slot with acquire.
  auto set = [](auto& slot, auto fn) { __atomic_store_n(&slot, fn, __ATOMIC_RELEASE); };
  set(handlers.onRequestConferenceMemberVideo, &M::onRequestConferenceMemberVideo);
  set(handlers.onCancelConferenceMemberVideo, &M::onCancelConferenceMemberVideo);
  set(handlers.onReceiveThreePartConfNotification, &M::onReceiveThreePartConfNotification);
  set(handlers.onInviteJoinThreePartConf, &M::onInviteJoinThreePartConf);
  set(handlers.onReceiveMultimediaMeetingMessage, &M::onReceiveMultimediaMeetingMessage);
  set(handlers.onCreateMultimediaMeeting, &M::onCreateMultimediaMeeting);
  set(handlers.onQueryMeetingMembers, &M::onQueryMeetingMembers);
  set(handlers.onDismissMultiMediaMeeting, &M::onDismissMultiMediaMeeting);
  set(handlers.onQueryMultiMediaMeetings, &M::onQueryMultiMediaMeetings);
  set(handlers.onDeleteMemberMultiMediaMeeting, &M::onDeleteMemberMultiMediaMeeting);
  set(handlers.onInviteJoinMultiMediaMeeting, &M::onInviteJoinMultiMediaMeeting);
  set(handlers.onCreateInterphoneMeeting, &M::onCreateInterphoneMeeting);
  set(handlers.onControlInterphoneMic, &M::onControlInterphoneMic);
  set(handlers.onPublishVideo, &M::onPublishVideo);
  set(handlers.onUnpublishVideo, &M::onUnpublishVideo);
  set(handlers.onSetConfMemberState, &M::onSetConfMemberState);
  set(handlers.onSetSpeakListen, &M::onSetSpeakListen);
  set(handlers.onShareData, &M::onShareData);
  set(handlers.onCancelShareData, &M::onCancelShareData);
}

}  // namespace quvsdk
