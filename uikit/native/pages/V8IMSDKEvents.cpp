/*
 * Turns the SDK's callbacks into process messages and broadcasts them to the pages. Each handler
 * copies its record into the message's argument list and, in step with it, into a trace text for
 * the log. Plain request results go out at once, while notices, sends and speaking bans first pass
 * the joined-group test. A reply whose serial belongs to a request batch is stored under
 * g_batchMutex until the batch has no reply pending, then the batch leaves as one list. Received
 * messages go out singly for a student; for other roles they wait in g_batchMessages for the
 * timer-driven flush.
 */
#include "native/pages/V8IMSDKEvents.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "cef/cef_process_message.h"
#include "helper/KitTimerServer.h"
#include "native/pages/V8IMSDK.h"
#include "native/usercenter/UserCenter.h"

namespace client {

// Bound to a heap object that is never deleted, so a callback still running while the process
// exits cannot meet a destroyed mutex. The list below is held the same way.
std::mutex& g_batchMessagesMutex = *new std::mutex;
// Guarded by g_batchMessagesMutex: sonReceiveMessage appends on callback threads and
// FlushBatchMessages takes the contents out.
std::vector<CefRefPtr<CefDictionaryValue>>& g_batchMessages = *new std::vector<CefRefPtr<CefDictionaryValue>>;

namespace {

// Upper bound on the number of dictionaries in one flushed event.
constexpr size_t kBatchMessageLimit = 10;
constexpr char kNotJoined[] = "不是登录的群组，放弃此消息<<<<<";

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("V8IMSDK"); }

// A text of a record's fixed array, never read past the array.
template <size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}
// A null pointer reads as an empty string, so handlers can pass on optional texts without a test
// of their own.
std::string Text(const char* text) { return text ? text : ""; }

// Builds a dictionary and the trace text of its pairs together.
class Builder {
 public:
  // The trace is borrowed and must outlive the builder; null builds the dictionary alone. Pass
  // first as true when the text begins here or follows an opening brace, and false when it
  // continues a trace such as "matchKey:7,reason:200", which then needs a comma before the first
  // pair.
  explicit Builder(std::string* trace, bool first = false) : trace_(trace), first_(first) {}
  // Reference counted, so callers may hand it on and let the builder go.
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();

  void Str(const char* key, const std::string& value) {
    dictionary->SetString(key, value);
    Append(key, value);
  }
  void Int(const char* key, int value) {
    dictionary->SetInt(key, value);
    Append(key, std::to_string(value));
  }
  // Sizes beyond the integer range are set as numbers, exact to 2^53.
  void Size(const char* key, std::uint64_t value) {
    // Dictionaries have no 64-bit integer type. 2147483647 is still set as an int, 2147483648
    // becomes a double; the trace prints the whole integer either way.
    if (value <= INT32_MAX) {
      dictionary->SetInt(key, static_cast<int>(value));
    } else {
      dictionary->SetDouble(key, static_cast<double>(value));
    }
    Append(key, std::to_string(value));
  }

 private:
  // With first true, the pairs a=x and b=2 give "a:x,b:2"; with first false they give ",a:x,b:2".
  // The flag drops after the first pair, so later ones are separated in both cases.
  void Append(const char* key, const std::string& value) {
    if (!trace_) return;
    if (!first_) *trace_ += ",";
    first_ = false;
    *trace_ += key;
    *trace_ += ":";
    *trace_ += value;
  }
  std::string* trace_;
  bool first_;
};

// The keys are what the pages read and do not always match the record's field names, so renaming
// either side needs a look at this mapping. The caller chooses first: true for a fresh trace,
// false when serial and reason already stand in it.
CefRefPtr<CefDictionaryValue> MessageToDictionary(const _QuvMessage& m, std::string* trace, bool first) {
  Builder b(trace, first);
  b.Str("apsAlert", Text(m.apsalert));
  b.Str("dateCreated", Text(m.dateCreated));
  b.Str("desc", Text(m.desc));
  b.Str("fileName", Text(m.fileName));
  // A size may reach the page as an int or a double depending on its value, so a reader of the
  // dictionary has to accept both types.
  b.Size("fileSize", m.fileSize);
  b.Str("fileUrl", Text(m.fileUrl));
  b.Str("groupId", Text(m.groupId));
  b.Str("imagePath", Text(m.imagePath));
  b.Int("isAt", m.isat);
  b.Int("isHint", m.isHint);
  b.Int("isOfflinePush", m.isOfflinePush);
  b.Int("isReceiveOfflineMsg", m.isReceiveOfflineMsg);
  b.Int("isSave", m.isSave);
  b.Int("isSyncMsg", m.isSyncMsg);
  b.Int("loginState", m.loginState);
  b.Str("msgContent", Text(m.msgContent));
  b.Str("msgId", Text(m.msgId));
  b.Size("offset", m.offset);
  b.Str("offsetJson", Text(m.offsetJson));
  b.Size("originFileSize", m.originFileLen);
  b.Str("receiver", Text(m.receiver));
  b.Int("relateCount", m.relateCount);
  b.Str("sender", Text(m.sender));
  // The nickname travels in the record's extText; sonReceiveMessage takes it from the same field.
  b.Str("senderNickName", Text(m.extText));
  b.Str("sessionId", Text(m.sessionId));
  b.Int("sessionType", m.sessionType);
  b.Int("state", m.state);
  b.Str("title", Text(m.title));
  // "type" and "userDataMsgId" are the record's slots of those names,
  // which the SDK's record fills with the operation type and version id.
  b.Int("type", m.operateType);
  b.Str("url", Text(m.url));
  b.Str("userData", Text(m.userData));
  b.Str("userDataMsgId", Text(m.msgVersionId));
  return b.dictionary;
}

// Expects a trace that already holds serial and reason, since its first pair gets a leading comma.
// Some keys differ from their fields: groupDomain is filled from remark and memberCount from
// numbers.
CefRefPtr<CefDictionaryValue> GroupDetailToDictionary(const _QuvGroupDetailInfo& g, std::string* trace) {
  Builder b(trace);
  b.Str("city", Text(g.city));
  b.Str("dateCreated", Text(g.createdate));
  b.Str("declared", Text(g.declared));
  // The flag is flattened to 1 or 0, so pages see an int like the other switches here.
  b.Int("discuss", g.isDiscuss ? 1 : 0);
  b.Str("groupDomain", Text(g.remark));
  b.Str("groupId", Text(g.groupId));
  b.Int("isNotice", g.isNotice);
  b.Int("memberCount", g.numbers);
  b.Str("name", Text(g.name));
  b.Str("owner", Text(g.owner));
  b.Int("permission", g.permission);
  b.Str("province", Text(g.province));
  b.Int("scope", g.scope);
  b.Int("type", g.type);
  b.Int("isforbid", g.isforbid);
  return b.dictionary;
}

// The user centre posts to the renderer thread and refuses while that
// runner is down; the event goes out regardless.
template <class Update>
void TellUserCenter(const char* what, Update&& update) {
  // The update runs at once on the calling thread, so lambdas may capture the handler's locals by
  // reference. Exceptions derived from std::exception, from GetInstance or from the update, end
  // here as a warning; others would pass through to the SDK's thread.
  try {
    update(UserCenter::GetInstance());
  } catch (const std::exception& error) {
    LOG4CPLUS_WARN(Logger(), what << " not recorded: " << error.what());
  }
}

// Ends every path that delivers: only joined groups pass.
void FilterAndBroadcast(const std::string& group_id, CefRefPtr<CefProcessMessage> message, const std::string& name,
                        const std::string& trace, const std::string& prefix = "") {
  // A message for any other group is dropped with a warning. Nothing is returned, so the caller
  // cannot tell whether the message went out.
  if (!V8IMSDK::IsJoinedGroup(group_id)) {
    LOG4CPLUS_WARN(Logger(), kNotJoined << name << "(" << trace << ")");
    return;
  }
  LOG4CPLUS_DEBUG(Logger(), prefix << name << "(" << trace << ")");
  V8IMSDK::BroadcastMessage(message);
}

// Serial and reason at 0 and 1, and the start of the trace.
CefRefPtr<CefProcessMessage> Result(const char* name, unsigned int serial, int reason, std::string* trace) {
  // Argument lists hold no unsigned numbers, so the serial is cast: 4294967295 reaches the page as
  // -1, while the trace shows it unsigned.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetInt(0, static_cast<int>(serial));
  // Handlers add their own arguments from index 2 on. The trace is assigned, not appended to, so
  // this has to run before anything else writes to it.
  message->GetArgumentList()->SetInt(1, reason);
  *trace = "matchKey:" + std::to_string(serial) + ",reason:" + std::to_string(reason);
  return message;
}

// Makes no joined-group test, so the result of a failed join or of a query about some other group
// still reaches the pages.
void Send(CefRefPtr<CefProcessMessage> message, const std::string& trace) {
  LOG4CPLUS_DEBUG(Logger(), message->GetName() << "(" << trace << ")");
  V8IMSDK::BroadcastMessage(message);
}

// Shared by the results that carry only a group id, placed at index 2. A null id is sent as an
// empty string, so the argument count stays three.
void GroupIdResult(const char* name, unsigned int serial, int reason, const char* group_id) {
  std::string trace;
  CefRefPtr<CefProcessMessage> message = Result(name, serial, reason, &trace);
  message->GetArgumentList()->SetString(2, Text(group_id));
  trace += ",groupid:" + Text(group_id);
  Send(message, trace);
}

void DetailResult(const char* name, unsigned int serial, int reason, const _QuvGroupDetailInfo* detail) {
  std::string trace;
  CefRefPtr<CefProcessMessage> message = Result(name, serial, reason, &trace);
  // Without a detail record the argument list ends after the reason, so index 2 is absent rather
  // than an empty dictionary.
  if (detail) message->GetArgumentList()->SetDictionary(2, GroupDetailToDictionary(*detail, &trace));
  Send(message, trace);
}

}  // namespace

void sonCreateGroup(unsigned int clientNo, int reason, const _QuvGroupDetailInfo* group) {
  DetailResult("onCreateGroup", clientNo, reason, group);
}

void sonQueryGroupDetail(unsigned int clientNo, int reason, const _QuvGroupDetailInfo* detail) {
  DetailResult("onQueryGroupDetail", clientNo, reason, detail);
}

void sonDismissGroup(unsigned int clientNo, int reason, const char* groupId) {
  GroupIdResult("onDismissGroup", clientNo, reason, groupId);
}

void sonQuitGroup(unsigned int clientNo, int reason, const char* groupId) {
  GroupIdResult("onQuitGroup", clientNo, reason, groupId);
}

void sonJoinGroup(unsigned int clientNo, int reason, const char* groupId) {
  // Only reason 200 enters the group in the joined set. This comes before the result goes out, so
  // that messages for the group which follow the page's reaction already pass the joined test.
  // Other reasons are merely reported.
  if (reason == 200) V8IMSDK::AddJoinedGroup(Text(groupId));
  GroupIdResult("onJoinGroup", clientNo, reason, groupId);
}

// Sends group id, count and member list at 2, 3 and 4, and also records each member's forbid type
// in the user centre. The trace shows the list as ",[{member:a,...},{member:b,...},]".
void sonQueryGroupMember(unsigned int clientNo, int reason, const char* groupId, int count,
                         const _GroupMember* members) {
  std::string trace;
  CefRefPtr<CefProcessMessage> message = Result("onQueryGroupMember", clientNo, reason, &trace);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(2, Text(groupId));
  args->SetInt(3, count);
  trace += ",groupid:" + Text(groupId) + ",count:" + std::to_string(count);
  // The count is sent even when there is no array, so a page must look at index 4 itself and not
  // infer the list from the count. A count of zero with an array gives an empty list.
  if (members) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    trace += ",[";
    for (int i = 0; i < count; ++i) {
      const _GroupMember& m = members[i];
      trace += "{";
      // Starts as first because the opening brace has just been written; a comma after it would
      // misplace the separator.
      Builder b(&trace, true);
      b.Str("member", Text(m.member));
      b.Str("nickName", Text(m.nickName));
      b.Int("role", m.role);
      b.Int("sex", m.sex);
      b.Int("speakState", m.speakState);
      b.Int("forbidType", m.forbidType);
      b.Str("realName", Text(m.realName));
      trace += "},";
      list->SetDictionary(static_cast<size_t>(i), b.dictionary);
      // Recorded for each member whatever the reason is. A failure is caught inside the loop, so
      // the remaining members are still recorded and listed.
      TellUserCenter("forbid type", [&](UserCenter* centre) { centre->SetMemberForbidType(Text(m.member), m.forbidType); });
    }
    trace += "]";
    // SetList hands the list's content over to the message and the old reference becomes invalid,
    // so the list must be complete by now.
    args->SetList(4, list);
  }
  Send(message, trace);
}

// The group id goes to index 2 and the member to index 3, each as an empty string when null.
void sonDeleteGroupMember(unsigned int clientNo, int reason, const char* groupId, const char* member) {
  std::string trace;
  CefRefPtr<CefProcessMessage> message = Result("onDeleteGroupMember", clientNo, reason, &trace);
  message->GetArgumentList()->SetString(2, Text(groupId));
  message->GetArgumentList()->SetString(3, Text(member));
  trace += ",groupid:" + Text(groupId) + ",member:" + Text(member);
  Send(message, trace);
}

void sonSetGroupMemberRole(unsigned int clientNo, int reason) {
  std::string trace;
  CefRefPtr<CefProcessMessage> message = Result("onSetGroupMemberRole", clientNo, reason, &trace);
  Send(message, trace);
}

// Follows the same pattern as sonQueryGroupMember, with the count at 2 and the list at 3. Nothing
// here adds the listed groups to the joined set.
void sonQueryOwnGroup(unsigned int clientNo, int reason, int count, const _QuvGroupSimpleInfo* groups) {
  std::string trace;
  CefRefPtr<CefProcessMessage> message = Result("onQueryOwnGroup", clientNo, reason, &trace);
  message->GetArgumentList()->SetInt(2, count);
  trace += ",count:" + std::to_string(count);
  // Without an array the list argument is left out while the count stays as reported.
  if (groups) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    trace += ",[";
    for (int i = 0; i < count; ++i) {
      const _QuvGroupSimpleInfo& g = groups[i];
      trace += "{";
      Builder b(&trace, true);
      b.Str("groupId", Text(g.groupId));
      b.Str("name", Text(g.name));
      b.Str("owner", Text(g.owner));
      b.Str("groupDomain", Text(g.groupDomain));
      b.Int("scope", g.scope);
      b.Int("permission", g.permission);
      b.Int("memberCount", g.numbers);
      b.Int("isNotice", g.isNotice);
      b.Int("discuss", g.isDiscuss ? 1 : 0);
      b.Int("type", g.type);
      trace += "},";
      list->SetDictionary(static_cast<size_t>(i), b.dictionary);
    }
    trace += "]";
    message->GetArgumentList()->SetList(3, list);
  }
  Send(message, trace);
}

void sonQueryGroupMemberDetail(unsigned int clientNo, int reason, const _QuvGroupMemberDetail* detail) {
  std::string trace;
  CefRefPtr<CefProcessMessage> message = Result("onQueryGroupMemberDetail", clientNo, reason, &trace);
  // A null detail leaves only serial and reason. The forbid type goes to the page alone here,
  // whereas sonQueryGroupMember also records it in the user centre.
  if (detail) {
    Builder b(&trace);
    b.Str("groupId", Text(detail->groupId));
    b.Str("member", Text(detail->member));
    b.Str("nickName", Text(detail->nickName));
    b.Str("realName", Text(detail->realName));
    b.Int("role", detail->role);
    b.Int("sex", detail->sex);
    b.Int("speakState", detail->speakState);
    b.Int("forbidType", detail->forbidType);
    message->GetArgumentList()->SetDictionary(2, b.dictionary);
  }
  Send(message, trace);
}

// Answers either as a single event or as one part of a batch, depending on whether g_batchKeys
// knows the serial. In a batch of serials 5 and 6, a reply to 6 fills the second slot and leaves
// one pending; the reply to 5 then sends both, in slot order. The last parameter is not used.
void sonForbidMemberSpeakGroup(unsigned int clientNo, int reason, const char* groupId, const char* member,
                               int isBan, const char*) {
  const std::string group_id = Text(groupId), member_id = Text(member);
  // This form serves only the batch, whose entries name their serial and reason by key; the single
  // event below uses positions instead. No trace is passed because the line is put together
  // separately.
  Builder result(nullptr);
  result.Int("matchKey", static_cast<int>(clientNo));
  result.Int("reason", reason);
  result.Str("groupId", group_id);
  result.Str("member", member_id);
  result.Int("isBan", isBan);
  // The trace names the group and member as the other results do.
  std::string line = "matchKey:" + std::to_string(clientNo) + ",reason:" + std::to_string(reason) +
                     ",groupid:" + group_id + ",member:" + member_id + ",isBan:" + std::to_string(isBan);
  // Called on both paths before the joined-group test, so a ban is recorded for groups not joined
  // too. An empty member id is skipped, as there is nobody to record it for.
  auto ban = [&] {
    if (!member_id.empty()) {
      TellUserCenter("ban", [&](UserCenter* centre) { centre->SetMemberBan(member_id, isBan); });
    }
  };

  // Held until the function returns, user centre call and broadcast included. The mutex is not
  // recursive, so nothing called from here may lock it again.
  std::lock_guard<std::mutex> guard(g_batchMutex);
  auto key = g_batchKeys.find(clientNo);
  // A serial that is not registered when its reply comes is treated as a single request, so a
  // batch has to enter its serials before replies can arrive.
  if (key == g_batchKeys.end()) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onForbidMemberSpeakGroup");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, static_cast<int>(clientNo));
    args->SetInt(1, reason);
    args->SetString(2, group_id);
    args->SetString(3, member_id);
    args->SetInt(4, isBan);
    ban();
    FilterAndBroadcast(group_id, message, "onForbidMemberSpeakGroup", line);
    return;
  }
  // Copied because erasing the key destroys the string it holds, and the id is needed until the
  // end.
  const std::string batch_id = key->second;
  g_batchKeys.erase(key);
  // The two maps must agree: operator[] would quietly create a new batch for an id that g_batches
  // does not hold.
  RequestBatch& batch = g_batches[batch_id];
  // Counted down for every reply, including one that is then dropped for its group, so that a
  // batch cannot wait forever for it.
  --batch.pending;
  // The slot is found by serial, which keeps the results in the batch's own order whatever order
  // the replies come in.
  for (auto& pair : batch.results) {
    if (pair.first != clientNo) continue;
    ban();
    // For a group not joined the slot keeps what the batch was set up with; the other results are
    // unaffected.
    if (V8IMSDK::IsJoinedGroup(group_id)) {
      pair.second = result.dictionary;
      LOG4CPLUS_DEBUG(Logger(), "onForbidMemberSpeakGroup2 暂存此消息 (" << line << ")");
    } else {
      LOG4CPLUS_WARN(Logger(), kNotJoined << "onForbidMemberSpeakGroup2(" << line << ")");
    }
    break;
  }
  // Replies before the last one stop here, with their result stored.
  if (batch.pending > 0) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onForbidMemberSpeakGroup2");
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (size_t i = 0; i < batch.results.size(); ++i) list->SetDictionary(i, batch.results[i].second);
  message->GetArgumentList()->SetString(0, batch_id);
  message->GetArgumentList()->SetList(1, list);
  // Ends the life of the batch reference, so the results are copied into the list first. The id
  // used afterwards is the local copy.
  g_batches.erase(batch_id);
  LOG4CPLUS_DEBUG(Logger(), "onForbidMemberSpeakGroup (uuid:" << batch_id << ")");
  V8IMSDK::BroadcastMessage(message);
}

// The audit type decides which structure the untyped payload is read as, and the cast checks
// nothing, so each case must name the structure that belongs to its code. The page gets the code
// at 0 and the fields at 1.
void sonReceiveGroupNoticeMessage(const _GroupNoticeMessage* notice) {
  if (!notice) return;
  const int code = notice->auditType;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onReceiveGroupNoticeMessage");
  message->GetArgumentList()->SetInt(0, code);
  std::string trace = "notice:" + std::to_string(code);
  Builder b(&trace);
  std::string group_id;
  // Every case that breaks must set group_id, because the joined-group test after the switch works
  // on it.
  switch (code) {
    case 2: {
      if (!notice->notice) return;
      const auto& n = *static_cast<const GroupNoticeForbid*>(notice->notice);
      b.Str("sender", Text(n.sender));
      b.Str("groupId", Text(n.groupId));
      b.Str("dateCreated", Text(n.dateCreated));
      b.Str("member", Text(n.member));
      b.Str("nickName", Text(n.nickName));
      b.Str("realName", Text(n.realName));
      b.Int("isBan", n.isBan);
      b.Str("role", Text(n.role));
      b.Str("forbidType", Text(n.forbidType));
      group_id = Text(n.groupId);
      // Also for groups not joined: the member list keeps every ban.
      TellUserCenter("ban", [&](UserCenter* centre) { centre->SetMemberBan(Text(n.member), n.isBan); });
      break;
    }
    case 3: {
      if (!notice->notice) return;
      const auto& n = *static_cast<const GroupNoticeForbidAll*>(notice->notice);
      b.Str("sender", Text(n.sender));
      b.Str("groupId", Text(n.groupId));
      b.Str("dateCreated", Text(n.dateCreated));
      b.Int("isBan", n.isBan);
      b.Str("role", Text(n.role));
      b.Str("forbidType", Text(n.forbidType));
      group_id = Text(n.groupId);
      break;
    }
    case 6: {
      // Tested before the payload is touched. The role is read anew for each notice, so a changed
      // role counts from the next one.
      if (CBusiDataMgr::GetInstance()->GetRole() == kRoleTeacher) {
        LOG4CPLUS_WARN(Logger(), "老师忽略群组加入消息,h5暂时不需要该消息 type. code = " << code);
        return;
      }
      if (!notice->notice) return;
      const auto& n = *static_cast<const GroupNoticeJoined*>(notice->notice);
      b.Str("sender", Text(n.sender));
      b.Str("groupId", Text(n.groupId));
      b.Str("groupName", Text(n.groupName));
      b.Str("dateCreated", Text(n.dateCreated));
      b.Str("member", Text(n.member));
      b.Str("declared", Text(n.declared));
      b.Str("nickName", Text(n.nickName));
      b.Str("realName", Text(n.realName));
      b.Str("role", Text(n.role));
      b.Str("forbidType", Text(n.forbidType));
      group_id = Text(n.groupId);
      break;
    }
    // Both codes carry the same structure; the page tells them apart by the code at index 0.
    case 8:
    case 9: {
      if (!notice->notice) return;
      const auto& n = *static_cast<const GroupNoticeMemberLeft*>(notice->notice);
      b.Str("sender", Text(n.sender));
      b.Str("groupId", Text(n.groupId));
      b.Str("groupName", Text(n.groupName));
      b.Str("dateCreated", Text(n.dateCreated));
      b.Str("member", Text(n.member));
      b.Str("nickName", Text(n.nickName));
      b.Str("realName", Text(n.realName));
      b.Str("role", Text(n.role));
      b.Str("forbidType", Text(n.forbidType));
      group_id = Text(n.groupId);
      break;
    }
    // Names the message by msgId and has no sender or member, unlike the other notices.
    case 17: {
      if (!notice->notice) return;
      const auto& n = *static_cast<const GroupNoticeWithdraw*>(notice->notice);
      b.Str("groupId", Text(n.groupId));
      b.Str("msgId", Text(n.msgId));
      b.Str("role", Text(n.role));
      b.Str("forbidType", Text(n.forbidType));
      group_id = Text(n.groupId);
      break;
    }
    // Returning here keeps a code without a known structure from being cast or broadcast; it
    // leaves only a log line.
    default:
      LOG4CPLUS_WARN(Logger(), "Unknow QuvMessageNoticeCode type. code = " << code);
      return;
  }
  message->GetArgumentList()->SetDictionary(1, b.dictionary);
  FilterAndBroadcast(group_id, message, "onReceiveGroupNoticeMessage", trace);
}

// Has three ways out: a group not joined is dropped, a student's message is broadcast whole, and
// for other roles a shortened copy is queued for FlushBatchMessages.
void sonReceiveMessage(const _QuvMessage* record) {
  if (!record) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onReceiveMessage");
  std::string trace;
  // Built before the group is tested because the trace it fills is also logged when the message is
  // dropped.
  message->GetArgumentList()->SetDictionary(0, MessageToDictionary(*record, &trace, true));
  const std::string group_id = Text(record->groupId);
  if (!V8IMSDK::IsJoinedGroup(group_id)) {
    LOG4CPLUS_WARN(Logger(), kNotJoined << "onReceiveMessage(" << trace << ")");
    return;
  }
  if (CBusiDataMgr::GetInstance()->GetRole() == kRoleStudent) {
    LOG4CPLUS_DEBUG(Logger(), "sonReceiveMessage = onReceiveMessage(" << trace << ")");
    V8IMSDK::BroadcastMessage(message);
    return;
  }
  // Batched entries carry just these six fields, so a page fed by batches sees neither the message
  // id nor the session data of onReceiveMessage.
  Builder held(nullptr);
  held.Str("groupId", group_id);
  held.Str("sender", Text(record->sender));
  held.Str("userData", Text(record->userData));
  held.Str("senderNickName", Text(record->extText));
  held.Str("msgContent", Text(record->msgContent));
  held.Str("dateCreated", Text(record->dateCreated));
  // Taken only for the append; the dictionary is finished beforehand, so other callback threads
  // and the flush wait very briefly.
  std::lock_guard<std::mutex> guard(g_batchMessagesMutex);
  g_batchMessages.push_back(held.dictionary);
}

// Uses the same batch bookkeeping as sonForbidMemberSpeakGroup and the same maps, so the mutex
// covers the lookup, the countdown and the final broadcast here too.
void sonSendGroupMessage(unsigned int clientNo, int reason, const _QuvMessage* record) {
  std::lock_guard<std::mutex> guard(g_batchMutex);
  std::string trace = "matchKey:" + std::to_string(clientNo) + ",reason:" + std::to_string(reason);
  auto key = g_batchKeys.find(clientNo);
  if (key == g_batchKeys.end()) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onSendGroupMessage");
    message->GetArgumentList()->SetInt(0, static_cast<int>(clientNo));
    message->GetArgumentList()->SetInt(1, reason);
    if (!record) {
      // No group to test: the page still learns how its send ended.
      Send(message, trace);
      return;
    }
    // The pairs continue the serial and reason already in the trace, hence false for first.
    message->GetArgumentList()->SetDictionary(2, MessageToDictionary(*record, &trace, false));
    FilterAndBroadcast(Text(record->groupId), message, "onSendGroupMessage", trace);
    return;
  }
  // The id outlives both the key erased next and the batch erased at the end.
  const std::string batch_id = key->second;
  g_batchKeys.erase(key);
  RequestBatch& batch = g_batches[batch_id];
  --batch.pending;
  for (auto& pair : batch.results) {
    if (pair.first != clientNo) continue;
    CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
    result->SetInt("matchKey", static_cast<int>(clientNo));
    result->SetInt("reason", reason);
    // A reply without a record has no group to test, so its serial and reason are stored as they
    // are and the page finds no "Msg" key.
    if (!record) {
      pair.second = result;
    } else {
      result->SetDictionary("Msg", MessageToDictionary(*record, &trace, false));
      // A result for a group not joined is logged and left out, but it was already counted, so the
      // batch can still finish.
      if (V8IMSDK::IsJoinedGroup(Text(record->groupId))) {
        pair.second = result;
        LOG4CPLUS_DEBUG(Logger(), "OnProcessSDKMessage 收到消息暂存 onSendGroupMessage2(" << trace << ")");
      } else {
        LOG4CPLUS_WARN(Logger(), kNotJoined << "onSendGroupMessage2(" << trace << ")");
      }
    }
    break;
  }
  // The list goes out only with the last reply, with one entry per slot.
  if (batch.pending > 0) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onSendGroupMessage2");
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (size_t i = 0; i < batch.results.size(); ++i) list->SetDictionary(i, batch.results[i].second);
  message->GetArgumentList()->SetString(0, batch_id);
  message->GetArgumentList()->SetList(1, list);
  g_batches.erase(batch_id);
  LOG4CPLUS_DEBUG(Logger(), "onSendGroupMessage2(uuid:" << batch_id << ")");
  V8IMSDK::BroadcastMessage(message);
}

// The name is captured as a bare pointer by each following timer, so it must stay valid for the
// rest of the process, as a string literal does.
void V8IMSDK::FlushBatchMessages(const char* event_name) {
  // A student's messages come one by one; the cycle goes on so that a
  // later role still gets its batches.
  if (CBusiDataMgr::GetInstance()->GetRole() != kRoleStudent) {
    // Stays null when nothing was queued, so an idle interval sends no empty event.
    CefRefPtr<CefProcessMessage> message;
    {
      // The inner block releases the lock before the broadcast, so callback threads can go on
      // queuing while the message is sent.
      std::lock_guard<std::mutex> guard(g_batchMessagesMutex);
      if (!g_batchMessages.empty()) {
        message = CefProcessMessage::Create(event_name);
        CefRefPtr<CefListValue> list = CefListValue::Create();
        for (size_t i = 0; i < g_batchMessages.size() && i < kBatchMessageLimit; ++i) {
          list->SetDictionary(i, g_batchMessages[i]);
        }
        message->GetArgumentList()->SetList(0, list);
        g_batchMessages.clear();
      }
    }
    if (message) V8IMSDK::BroadcastMessage(message);
  }
  // Placed outside the role and content tests so that each run arms the next. Calling this
  // function a second time from elsewhere would start another chain beside the first.
  KitTimerServer().AddTimer(BatchIntervalMs(), [event_name] { FlushBatchMessages(event_name); });
}

}  // namespace client
