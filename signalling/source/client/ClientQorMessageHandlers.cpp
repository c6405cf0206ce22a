// Handlers of the message types the SDK treats itself (files, group and
// friend notices, operation and server notices, login state, robot
// answers), and the procedures that deliver their events.
#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/JsonParseFields.h"
#include "Utility/SdkLog.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/MessageHandlers.h"
#include "client/SnMgr.h"
#include "client/SnMgrRecords.h"

namespace quvsdk {
namespace {

// The acquire load makes everything written to the table before a release store of its pointer
// visible to the caller. The pointer may be swapped between two loads, so a caller loads it once
// into a local and uses that local for both the check and the call.
const MessageCallBackInterface* MessageTable() { return g_MessageCallBackInterface.load(std::memory_order_acquire); }

// The message table when registered (else its warning) and the record.
const MessageCallBackInterface* Checked(const void* record) {
  // The table is checked before the null test of the record, so a missing table is noticed even
  // for a null record. A handler that gets a non-null result needs no test of its own for the
  // record.
  const MessageCallBackInterface* table = MessageTable();
  if (!CheckCallBackInterface(table, kGroupMessage) || record == nullptr) return nullptr;
  return table;
}

// Taking the field as a reference to an array makes the compiler deduce N. A field changed to a
// plain char pointer would no longer compile here.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  CopyIfShorter(field, text.c_str());
}

// A notice record of the audit type, filled from the carrying message and
// the notice; empty for a type without one.
std::vector<char> NoticeRecord(const MessageInfo& m, const GroupNoticeInfo& n, const std::string& userData) {
  // The record lives in this byte buffer, so its type can differ by notice while the return type
  // stays the same.
  std::vector<char> bytes;
  // The argument is a typed null pointer that is never read and just names the record type. The
  // buffer is set to sizeof(Record) zero bytes, so a field that a branch does not fill reads as an
  // empty string, zero or null. The returned pointer aims into the buffer and holds until the
  // buffer is resized.
  auto make = [&bytes](auto* typeTag) {
    using Record = std::remove_pointer_t<decltype(typeTag)>;
    bytes.assign(sizeof(Record), 0);
    return reinterpret_cast<Record*>(bytes.data());
  };
  // The branches cover types 2 to 17, the same range HandleGroupNtyMsg lets through, so a new type
  // needs both a wider range there and a branch here. Types that share a branch are told apart by
  // the audit type queued beside the record.
  switch (n.auditType) {
    // Where a branch fills a sender or a date, it takes them from the carrying message; the group
    // and member details come from the parsed notice.
    case 2: {
      auto* r = make(static_cast<GroupNoticeForbid*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->member, n.member);
      Put(r->nickName, n.nickName);
      Put(r->realName, n.realName);
      r->isBan = n.isBan;
      Put(r->role, n.roleText);
      Put(r->forbidType, n.forbidType);
      r->forbidDuration = n.forbidDuration;
      break;
    }
    // Compared with type 2, this record gets no member, no names and no duration.
    case 3: {
      auto* r = make(static_cast<GroupNoticeForbidAll*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      r->isBan = n.isBan;
      Put(r->role, n.roleText);
      Put(r->forbidType, n.forbidType);
      break;
    }
    case 4: {
      auto* r = make(static_cast<GroupNoticeJoinRequest*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->nickName, n.nickName);
      Put(r->realName, n.realName);
      Put(r->member, n.member);
      Put(r->declared, n.declared);
      // Fixed at 2 whatever n.confirm holds; the branch for types 10 and 11 passes the parsed
      // value on instead.
      r->confirm = 2;
      break;
    }
    case 5: {
      auto* r = make(static_cast<GroupNoticeInvite*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->member, n.member);
      Put(r->declared, n.declared);
      Put(r->nickName, n.nickName);
      Put(r->realName, n.realName);
      break;
    }
    case 6: {
      auto* r = make(static_cast<GroupNoticeJoined*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->member, n.member);
      Put(r->declared, n.declared);
      Put(r->nickName, n.nickName);
      Put(r->realName, n.realName);
      Put(r->role, n.roleText);
      Put(r->forbidType, n.forbidType);
      break;
    }
    case 7: {
      auto* r = make(static_cast<GroupNoticeDismissed*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->date, m.dateCreated);
      break;
    }
    case 8:
    case 9: {
      auto* r = make(static_cast<GroupNoticeMemberLeft*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->member, n.member);
      Put(r->nickName, n.nickName);
      Put(r->realName, n.realName);
      Put(r->role, n.roleText);
      Put(r->forbidType, n.forbidType);
      break;
    }
    case 10:
    case 11: {
      auto* r = make(static_cast<GroupNoticeReply*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->member, n.member);
      Put(r->admin, n.admin);
      Put(r->nickName, n.nickName);
      Put(r->realName, n.realName);
      r->confirm = n.confirm;
      break;
    }
    case 12: {
      auto* r = make(static_cast<GroupNoticeModified*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->member, n.member);
      Put(r->ext, n.ext);
      break;
    }
    case 13: {
      auto* r = make(static_cast<GroupNoticeCard*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->member, n.member);
      Put(r->nickName, n.nickName);
      Put(r->realName, n.realName);
      Put(r->ext, n.ext);
      break;
    }
    // Here the role is the number n.role, while the branches for 2, 3, 6, 8, 9 and 17 copy
    // n.roleText.
    case 14:
    case 15: {
      auto* r = make(static_cast<GroupNoticeRole*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->member, n.member);
      Put(r->nickName, n.nickName);
      Put(r->realName, n.realName);
      r->role = n.role;
      break;
    }
    case 16: {
      auto* r = make(static_cast<GroupNoticeMembersJoined*>(nullptr));
      CopyIfShorter(r->sender, m.sender);
      Put(r->groupId, n.groupId);
      Put(r->groupName, n.groupName);
      CopyIfShorter(r->dateCreated, m.dateCreated);
      Put(r->member, n.member);
      Put(r->declared, n.declared);
      // The member list is not part of n, so it is parsed from the user data again. The caller
      // hands over the text in the form that parsed, so a text whose quotes were replaced yields
      // its members too.
      std::vector<GroupMemberInfo> members;
      CJsonParse::JsonToGroupMemberList(userData.c_str(), &members);
      if (!members.empty()) {
        // Freed by the event's procedure after delivery.
        r->members = static_cast<GroupMemberInfo*>(std::calloc(members.size(), sizeof(GroupMemberInfo)));
        // The count is set only once the array exists, so the two agree: three members give an
        // array of three and a count of 3, while an empty list or a failed calloc leaves null and
        // 0 from the zeroed buffer. The copy is bytewise, so GroupMemberInfo has to stay trivially
        // copyable.
        if (r->members != nullptr) {
          std::memcpy(r->members, members.data(), members.size() * sizeof(GroupMemberInfo));
          r->memberCount = static_cast<int32_t>(members.size());
        }
      }
      break;
    }
    case 17: {
      auto* r = make(static_cast<GroupNoticeWithdraw*>(nullptr));
      Put(r->groupId, n.groupId);
      CopyIfShorter(r->msgId, m.msgId);
      Put(r->role, n.roleText);
      Put(r->forbidType, n.forbidType);
      break;
    }
    default:
      break;
  }
  // The vector owns the record bytes but not the member array of type 16. Its address travels on
  // as plain bytes, so destroying the vector does not free the array, and just one holder of those
  // bytes may do so.
  return bytes;
}

template <typename Record>
Record* EventRecord(char* blob, int32_t length) {
  // The cast keeps the comparison signed: a length of -1 counts as too short, whereas an unsigned
  // comparison would turn it into a huge value and let it pass. A longer blob is accepted. The
  // result is a view into the blob, so it is good only while the event keeps its bytes.
  if (blob == nullptr || length < static_cast<int32_t>(sizeof(Record))) return nullptr;
  return reinterpret_cast<Record*>(blob);
}

}  // namespace

void CClientQor::GroupOpResult(GroupResultMember member, uint32_t clientNo, int reason) {
  WriteSdkLog(__LINE__, "      %s  clientNo:%d, reason:%d", "quvsdk::CClientQor::GroupOpResult",
              static_cast<int>(clientNo), reason);
  // The entry cached under clientNo links this answer to its request. Without one, the result is
  // logged and dropped.
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  // The text belongs to the cache entry, so the application may use it only during this call.
  if (member != nullptr) member(clientNo, reason, static_cast<const char*>(entry->record));
  // Runs whether or not a callback is registered, and has to come after the callback, which reads
  // the entry's record.
  CSnMgr::DestroyCache(entry);
}

void CClientQor::HandleFileMessage(MessageInfo* message) {
  WriteSdkLog(__LINE__, "      %s  ", "quvsdk::CClientQor::HandleFileMessage");
  const MessageCallBackInterface* table = Checked(message);
  if (table == nullptr || table->pfonReceiveFile == nullptr) return;
  // Comes before the suffix is cut below, so the manager is given the message with its full file
  // name.
  CSnMgr::instance().SetHandleFileMessage(message);
  const size_t length = std::strlen(message->fileName);
  // The suffix "_thum" is five characters long, which is the number cut. "photo.jpg_thum" has
  // length 14, so the terminator goes to index 9 and "photo.jpg" is left.
  if (std::strstr(message->fileName, "_thum") != nullptr && length >= 5) message->fileName[length - 5] = '\0';
  CCallBackEvent event;
  event.code = kEvtReceiveFile;
  event.SetData(message, static_cast<int32_t>(sizeof *message));
  // File events take the receive-message queue, while the group and friend notices below use
  // InsertCallBackQueue and then StartCallBackDelivery.
  InsertReceiveMsgCallbackQueue(std::move(event));
}

void CClientQor::HandleGroupNtyMsg(const MessageInfo* message) {
  static constexpr const char* kName = "quvsdk::CClientQor::HandleGroupNtyMsg";
  const MessageCallBackInterface* table = Checked(message);
  if (table == nullptr) return;
  WriteSdkLog(__LINE__, "      %s msgType:%d, sessionType:%d, msgContent:%s, userData:%s, fileName:%s, fileUrl:%s",
              kName, message->msgType, message->sessionType, message->msgContent, message->userData,
              message->fileName, message->fileUrl);
  // The notice is read from userData alone, so an empty one leaves nothing to report.
  if (message->userData[0] == '\0') return;
  // Single quotes stand for double ones only in a text that is not JSON as
  // it is, so an apostrophe inside a proper text survives.
  std::string userData = message->userData;
  GroupNoticeInfo info;
  // The text is tried unchanged first. For example {'a':'b'} fails, becomes {"a":"b"} and is tried
  // again; a text that fails both times is dropped without an event.
  if (!CJsonParse::JsonTextToGroupNotice(userData.c_str(), &info)) {
    std::replace(userData.begin(), userData.end(), '\'', '"');
    if (!CJsonParse::JsonTextToGroupNotice(userData.c_str(), &info)) return;
  }
  WriteSdkLog(__LINE__, "      %s info.nAuditType:%d, info.nConfirm:%d", kName, info.auditType, info.confirm);
  // Types such as 1 or 18 are dropped here. Testing the callback before the record is built also
  // avoids allocating a member array for type 16 that nobody would receive.
  if (info.auditType < 2 || info.auditType > 17 || table->pfonReceiveGroupNoticeMessage == nullptr) return;
  if (info.auditType == 10 || info.auditType == 11) {
    WriteSdkLog(__LINE__, "      %s notice:%d, msg.confirm:%d", kName, info.auditType, info.confirm);
  }
  const std::vector<char> record = NoticeRecord(*message, info, userData);
  // The record pointer stays null in the queue, because the record's bytes travel as the event's
  // extra. The delivery builds a new pair that points at them.
  const GroupNoticeMessage pair{info.auditType, nullptr};
  CCallBackEvent event;
  event.code = kEvtGroupNotice;
  event.SetData(&pair, static_cast<int32_t>(sizeof pair));
  event.SetExtra(record.data(), static_cast<int32_t>(record.size()));
  InsertCallBackQueue(std::move(event));
  StartCallBackDelivery();
}

void CClientQor::HandleFriendsMsg(const MessageInfo* message) {
  static constexpr const char* kName = "quvsdk::CClientQor::HandleFriendsMsg";
  const MessageCallBackInterface* table = Checked(message);
  if (table == nullptr) return;
  WriteSdkLog(__LINE__, "      %s", kName);
  // Zeroed first, so user data that does not parse still gives a notice, with empty fields. The
  // whole message is queued as the extra, so the application gets both.
  FriendMsgInfo notice{};
  if (cJSON* root = CJsonParse::Parse(message->userData)) {
    CJsonParse::JsonToFriendMsg(root, &notice);
    cJSON_Delete(root);
  }
  if (table->pfonFriendsNoticeMessage == nullptr) {
    WriteSdkLog(__LINE__, "      %s, pfonFriendsNoticeMessage===null", kName);
    return;
  }
  CCallBackEvent event;
  event.code = kEvtFriendsNotice;
  event.SetData(&notice, static_cast<int32_t>(sizeof notice));
  event.SetExtra(message, static_cast<int32_t>(sizeof *message));
  InsertCallBackQueue(std::move(event));
  StartCallBackDelivery();
}

void CClientQor::HandleOperateMsg(const MessageInfo* message) {
  const MessageCallBackInterface* table = Checked(message);
  if (table == nullptr) return;
  WriteSdkLog(__LINE__,
              "      %s msgType:%d, sessionType:%d, msgContent:%s, userData:%s, fileName:%s, fileUrl:%s, "
              "userDataMsgId:%s, sender:%s, sessionId:%s, reciver:%s",
              "quvsdk::CClientQor::HandleOperateMsg", message->msgType, message->sessionType, message->msgContent,
              message->userData, message->fileName, message->fileUrl, message->msgVersionId, message->sender,
              message->sessionId, message->receiver);
  // Called directly on the current thread and not through a queue. The message has to last only
  // for this call, and a slow callback holds up the caller.
  if (table->pfonOnReceiveOperateNoticeMessage != nullptr) table->pfonOnReceiveOperateNoticeMessage(message);
}

void CClientQor::HandleServerUndefineNsg(const MessageInfo* message) {
  const MessageCallBackInterface* table = Checked(message);
  if (table == nullptr) return;
  WriteSdkLog(__LINE__, "      %s msgType:%d, sessionType:%d, msgContent:%s, userData:%s, fileName:%s, fileUrl:%s",
              "quvsdk::CClientQor::HandleServerUndefineNsg", message->msgType, message->sessionType,
              message->msgContent, message->userData, message->fileName, message->fileUrl);
  // Also a direct call, under the same terms as in HandleOperateMsg.
  if (table->pfonReceiveServerUndefineMessage != nullptr) table->pfonReceiveServerUndefineMessage(message);
}

void CClientQor::HandleUserLoginStateChange(MessageInfo* message) {
  WriteSdkLog(__LINE__, "      %s", "quvsdk::CClientQor::HandleUserLoginStateChange");
  // This handler calls no application callback. It writes its result into loginState and sender of
  // the message itself; on null or on content that does not parse, the message is left unchanged.
  if (message == nullptr) return;
  cJSON* root = CJsonParse::Parse(message->msgContent);
  if (root == nullptr) {
    WriteSdkLog(__LINE__, "      error, pJson==NULL\n");
    return;
  }
  message->loginState = json_fields::Int(root, "loginType");
  WriteSdkLog(__LINE__, "      loginState=%d\n", message->loginState);
  const std::string member = json_fields::Text(root, "member");
  // The sender is replaced by the member named in the content, so the original sender can no
  // longer be read from the message afterwards.
  CopyIfShorter(message->sender, member.c_str());
  WriteSdkLog(__LINE__, "      member=%s\n", member.c_str());
  cJSON_Delete(root);
}

void CClientQor::HandleRobotMsgNew(MessageInfo* message) {
  // The comparison covers the six characters of the prefix: "~wobro7" passes, "wobro7" does not. A
  // message that fails the test keeps its content and its list fields untouched.
  if (message == nullptr || message->msgType != 1 || std::strncmp(message->sender, "~wobro", 6) != 0) return;
  cJSON* root = CJsonParse::Parse(message->msgContent);
  if (root == nullptr) return;
  const std::string answer = json_fields::Text(root, "answer");
  // The buffer still holds the JSON text, and clearing all of it leaves no remnant behind the
  // answer. The answer is already a copy and the cJSON tree keeps its own strings, so "relate" can
  // still be read below.
  std::memset(message->msgContent, 0, sizeof message->msgContent);
  CopyIfShorter(message->msgContent, answer.c_str());
  const cJSON* relate = CJsonParse::FindItem(root, "relate");
  // A "relate" that is missing or not an array counts as 0. The list fields then keep the values
  // the caller gave them.
  const int count = cJSON_IsArray(relate) ? cJSON_GetArraySize(relate) : 0;
  if (count > 0) {
    message->relateArry = static_cast<char**>(std::calloc(static_cast<size_t>(count), sizeof(char*)));
    if (message->relateArry != nullptr) {
      // Set only after the array was allocated, so a failed calloc never leaves a new count
      // without an array.
      message->relateCount = count;
      for (int i = 0; i < count; ++i) {
        const cJSON* item = cJSON_GetArrayItem(relate, i);
        const std::string text = item == nullptr ? "" : CJsonParse::GetJSONItemValue(item, true);
        // Each text is an allocation of its own: ["a","b"] makes three, the array and two strings,
        // which HandleRobotMsgDel frees. A slot is null if strdup fails, so a reader has to test
        // each one.
        message->relateArry[i] = item == nullptr ? nullptr : strdup(text.c_str());
        WriteSdkLog(__LINE__, "      %s relateArry[%d]:%s,str=%s", "quvsdk::CClientQor::HandleRobotMsgNew", i,
                    message->relateArry[i] != nullptr ? message->relateArry[i] : "", text.c_str());
      }
    }
  }
  cJSON_Delete(root);
}

void CClientQor::HandleRobotMsgDel(MessageInfo* message) {
  // A null array means there is nothing to free. As the pointer is cleared at the end, a second
  // call does nothing.
  if (message == nullptr || message->relateArry == nullptr) return;
  for (int32_t i = 0; i < message->relateCount; ++i) std::free(message->relateArry[i]);
  std::free(message->relateArry);
  message->relateArry = nullptr;
}

// --- event procedures ---

void onReceiveMessageProc(CClientQor*, CCallBackEvent& event) {
  WriteSdkLog(__LINE__, "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
  const MessageCallBackInterface* table = MessageTable();
  // The message is a view into the event, not a copy, so the application may use it only during
  // the callback. An event too short for a whole MessageInfo is dropped.
  auto* message = EventRecord<MessageInfo>(event.data, event.dataLen);
  if (!CheckCallBackInterface(table, kGroupMessage) || message == nullptr) return;
  WriteSdkLog(__LINE__, "      %s", "quvsdk::CClientQor::onReceiveMessageProc");
  if (table->pfonReceiveMessage != nullptr) table->pfonReceiveMessage(message);
}

void onReceiveOfflineMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  auto* message = EventRecord<MessageInfo>(event.data, event.dataLen);
  if (!CheckCallBackInterface(table, kGroupMessage) || message == nullptr) return;
  WriteSdkLog(__LINE__, "      %s", "quvsdk::CClientQor::onReceiveOfflineMessageProc");
  message->relateArry = nullptr;  // never carried by the queue
  message->relateCount = 0;
  // The list is built just before delivery. The pointer had to be cleared first: when this call
  // finds nothing to expand, HandleRobotMsgDel must see null and not a stale address that it would
  // pass to free.
  CClientQor::HandleRobotMsgNew(message);
  if (table->pfonReceiveOfflineMessage != nullptr) table->pfonReceiveOfflineMessage(message);
  // Has to follow the callback, which may read the list, and runs even if no callback is
  // registered. The application copies what it wants to keep.
  CClientQor::HandleRobotMsgDel(message);
}

void onReceiveFileMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  auto* message = EventRecord<MessageInfo>(event.data, event.dataLen);
  if (!CheckCallBackInterface(table, kGroupMessage) || message == nullptr) return;
  WriteSdkLog(__LINE__, "      %s", "quvsdk::CClientQor::onReceiveFileMessageProc");
  if (table->pfonReceiveFile != nullptr) table->pfonReceiveFile(message);
}

void onReceiveGroupNoticeMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  auto* pair = EventRecord<GroupNoticeMessage>(event.data, event.dataLen);
  if (pair == nullptr) return;
  // Only type 16 carries an array of its own. It is looked up before the table check so that it is
  // freed below even if the table is gone by the time of delivery.
  GroupNoticeMembersJoined* joined =
      pair->auditType == 16 ? EventRecord<GroupNoticeMembersJoined>(event.extra, event.extraLen) : nullptr;
  if (CheckCallBackInterface(table, kGroupMessage)) {
    WriteSdkLog(__LINE__, "      %s notice:%d", "quvsdk::CClientQor::onReceiveGroupNoticeMessageProc", pair->auditType);
    const GroupNoticeMessage notice{pair->auditType, event.extra};
    if (table->pfonReceiveGroupNoticeMessage != nullptr) table->pfonReceiveGroupNoticeMessage(&notice);
  }
  if (joined != nullptr) {
    // Matches the calloc in NoticeRecord. Clearing the pointer and count keeps the event from
    // holding a dangling address.
    std::free(joined->members);
    joined->members = nullptr;
    joined->memberCount = 0;
  }
}

void onReceiveMcmMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  auto* message = EventRecord<MessageInfo>(event.data, event.dataLen);
  if (!CheckCallBackInterface(table, kGroupMessage) || message == nullptr) return;
  WriteSdkLog(__LINE__, "      %s", "quvsdk::CClientQor::onReceiveMcmMessageProc");
  if (table->pfonReceiveMcmMessage != nullptr) table->pfonReceiveMcmMessage(message);
}

void onOfflineMessageCompleteProc(CClientQor*, CCallBackEvent&) {
  const MessageCallBackInterface* table = MessageTable();
  // The event is a bare signal; nothing in it is read.
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(__LINE__, "      %s", "quvsdk::CClientQor::onOfflineMessageCompleteProc");
  if (table->pfonOfflineMessageComplete != nullptr) table->pfonOfflineMessageComplete();
}

void onReceivedConferenceNotificationProc(CClientQor*, CCallBackEvent& event) {
  auto* notice = EventRecord<ConfNotification>(event.data, event.dataLen);
  if (notice == nullptr) return;
  const ConfCallBackInterface* table = g_ConfCallBackInterface.load(std::memory_order_acquire);
  if (CheckCallBackInterface(table, kGroupConference)) {
    WriteSdkLog(__LINE__, "      %s type:%d", "quvsdk::CClientQor::onReceivedConferenceNotificationProc", notice->type);
    if (table->pfonReceivedConferenceNotification != nullptr) table->pfonReceivedConferenceNotification(notice, "");
  }
  // Stands outside the table check, so the notice is released whether or not the application
  // received it. The callback therefore cannot keep the pointer.
  CJsonParse::FreeConfNotification(notice);
}

void onFriendsNoticeMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  auto* notice = EventRecord<FriendMsgInfo>(event.data, event.dataLen);
  auto* message = EventRecord<MessageInfo>(event.extra, event.extraLen);
  // A missing notice ends the delivery, but a missing message does not: the callback then gets
  // null as its second argument.
  if (!CheckCallBackInterface(table, kGroupMessage) || notice == nullptr) return;
  WriteSdkLog(__LINE__, "      %s", "quvsdk::CClientQor::onFriendsNoticeMessageProc");
  if (table->pfonFriendsNoticeMessage != nullptr) table->pfonFriendsNoticeMessage(notice, message);
}

}  // namespace quvsdk
