// Chatroom adapters of the client object: answers and pushed room messages,
// each delivered on a thread of its own.
#include <cjson/cJSON.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkLogMask.h"
#include "Utility/SdkStrings.h"
#include "client/CallBackTables.h"
#include "client/ChatroomAdapters.h"
#include "client/ClientQor.h"

namespace quvsdk {
namespace {

constexpr int kLogPointBase = 60100;
constexpr int kNoticeType = 14;
#define CHATROOM_NAME(name) "quvsdk::CClientQor::" name

const ChatRoomCallBackInterface* Chatroom() { return g_ChatRoomCallBackInterface.load(std::memory_order_acquire); }

// The bytes of pushed room records queued and not yet delivered, and the
// pushes refused for want of room.
std::atomic<size_t> g_queuedPushBytes{0};
std::atomic<uint64_t> g_droppedPushes{0};
constexpr size_t kPushBytes = sizeof(ChatroomMessage) > sizeof(ChatroomNotify) ? sizeof(ChatroomMessage)
                                                                                : sizeof(ChatroomNotify);

// Takes room for one push; false (counted, its line now and then) when the
// queue holds its limit.
bool ReservePush(const char* name) {
  size_t queued = g_queuedPushBytes.load(std::memory_order_relaxed);
  do {
    if (queued + kPushBytes > kMaxQueuedChatroomBytes) {
      const uint64_t dropped = g_droppedPushes.fetch_add(1, std::memory_order_relaxed) + 1;
      if (dropped == 1 || dropped % 1000 == 0) {
        WriteSdkLog(kLogPointBase + __LINE__, "      %s, delivery queue full (%zu bytes): %llu pushes dropped", name,
                    queued, static_cast<unsigned long long>(dropped));
      }
      return false;
    }
  } while (!g_queuedPushBytes.compare_exchange_weak(queued, queued + kPushBytes, std::memory_order_relaxed));
  return true;
}

// A queued push leaves the queue (delivered or not).
void ReleasePush() { g_queuedPushBytes.fetch_sub(kPushBytes, std::memory_order_relaxed); }

std::string JsonForLog(const char* json) { return json != nullptr ? LogJson(json) : std::string("null"); }

void Queue(CCallBackEvent& event) {
  CClientQor& client = CClientQor::instance();
  client.InsertCallBackQueue(std::move(event));
  client.StartCallBackDelivery();
}

using ResultMember = void (*ChatRoomCallBackInterface::*)(unsigned int, int);

// The six answers without data: no entry line, only the table and member
// checks.
void QueuePlain(const char* name, const char* memberName, ResultMember member, uint32_t code, uint32_t clientNo,
                int reason) {
  const ChatRoomCallBackInterface* table = Chatroom();
  if (!CheckCallBackInterface(table, kGroupChatroom)) return;
  if (table->*member == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, %s == NULL", name, memberName);
    return;
  }
  CCallBackEvent event;
  event.code = code;
  event.clientNo = clientNo;
  event.reason = reason;
  Queue(event);
}

// The record of an answer: zero when the text does not parse.
template <typename Record>
Record Convert(const char* json, bool (*converter)(const cJSON*, Record*)) {
  Record record;
  std::memset(&record, 0, sizeof record);
  cJSON* root = CJsonParse::Parse(json);
  if (root != nullptr) converter(root, &record);
  cJSON_Delete(root);
  return record;
}

template <typename Record>
void QueueRecord(uint32_t code, uint32_t clientNo, int reason, const Record& record) {
  CCallBackEvent event;
  event.code = code;
  event.clientNo = clientNo;
  event.reason = reason;
  event.SetData(&record, static_cast<int32_t>(sizeof record));
  Queue(event);
}

template <typename Record>
const Record* RecordOf(const CCallBackEvent& event) {
  return event.data != nullptr && event.dataLen == static_cast<int32_t>(sizeof(Record))
             ? reinterpret_cast<const Record*>(event.data)
             : nullptr;
}

void PlainProc(const char* name, ResultMember member, const CCallBackEvent& event) {
  const ChatRoomCallBackInterface* table = Chatroom();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s", name);
  if (table->*member != nullptr) (table->*member)(event.clientNo, event.reason);
}

}  // namespace

// --- answers ---

void CClientQorChatroom::on_wob_sendChatRoomMessage(uint32_t clientNo, int reason) {
  static constexpr const char* kName = CHATROOM_NAME("on_wob_sendChatRoomMessage");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, reason:%d", kName, reason);
  QueuePlain(kName, "pfon_wob_sendChatRoomMessage", &ChatRoomCallBackInterface::pfon_wob_sendChatRoomMessage,
             kEvtChatroomSendMessage, clientNo, reason);
}

void CClientQorChatroom::on_wob_exitChatroom(uint32_t clientNo, int reason) {
  QueuePlain(CHATROOM_NAME("on_wob_exitChatroom"), "pfon_wob_exitChatroom",
             &ChatRoomCallBackInterface::pfon_wob_exitChatroom, kEvtChatroomExit, clientNo, reason);
}

void CClientQorChatroom::on_wob_kickMember(uint32_t clientNo, int reason) {
  QueuePlain(CHATROOM_NAME("on_wob_kickMember"), "pfon_wob_kickMember", &ChatRoomCallBackInterface::pfon_wob_kickMember,
             kEvtChatroomKickMember, clientNo, reason);
}

void CClientQorChatroom::on_wob_updateChatroomInfo(uint32_t clientNo, int reason) {
  QueuePlain(CHATROOM_NAME("on_wob_updateChatroomInfo"), "pfon_wob_updateChatroomInfo",
             &ChatRoomCallBackInterface::pfon_wob_updateChatroomInfo, kEvtChatroomUpdateInfo, clientNo, reason);
}

void CClientQorChatroom::on_wob_updateChatRoomMemberRole(uint32_t clientNo, int reason) {
  QueuePlain(CHATROOM_NAME("on_wob_updateChatRoomMemberRole"), "pfon_wob_updateChatRoomMemberRole",
             &ChatRoomCallBackInterface::pfon_wob_updateChatRoomMemberRole, kEvtChatroomUpdateMemberRole, clientNo,
             reason);
}

void CClientQorChatroom::on_wob_updateMemberOption(uint32_t clientNo, int reason) {
  QueuePlain(CHATROOM_NAME("on_wob_updateMemberOption"), "pfon_wob_updateMemberOption",
             &ChatRoomCallBackInterface::pfon_wob_updateMemberOption, kEvtChatroomUpdateMemberOption, clientNo,
             reason);
}

void CClientQorChatroom::on_wob_updateMyChatroomMemberInfo(uint32_t clientNo, int reason) {
  QueuePlain(CHATROOM_NAME("on_wob_updateMyChatroomMemberInfo"), "pfon_wob_updateMyChatroomMemberInfo",
             &ChatRoomCallBackInterface::pfon_wob_updateMyChatroomMemberInfo, kEvtChatroomUpdateMyMemberInfo,
             clientNo, reason);
}

void CClientQorChatroom::on_wob_enterChatroom(uint32_t clientNo, int reason, const char* jsonString) {
  static constexpr const char* kName = CHATROOM_NAME("on_wob_enterChatroom");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, reason:%d, jsonString:%s", kName, reason,
              JsonForLog(jsonString).c_str());
  const ChatRoomCallBackInterface* table = Chatroom();
  if (!CheckCallBackInterface(table, kGroupChatroom)) return;
  if (table->pfon_wob_enterChatroom == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfon_wob_enterChatroom == NULL", kName);
    return;
  }
  QueueRecord(kEvtChatroomEnter, clientNo, reason, Convert(jsonString, &CJsonParse::JsonToChatroomEnterInfo));
}

void CClientQorChatroom::on_wob_fetchChatroomInfo(uint32_t clientNo, int reason, const char* jsonString) {
  static constexpr const char* kName = CHATROOM_NAME("on_wob_fetchChatroomInfo");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, reason:%d, jsonString:%s", kName, reason,
              JsonForLog(jsonString).c_str());
  const ChatRoomCallBackInterface* table = Chatroom();
  if (!CheckCallBackInterface(table, kGroupChatroom)) return;
  if (table->pfon_wob_fetchChatroomInfo == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfon_wob_fetchChatroomInfo == NULL", kName);
    return;
  }
  QueueRecord(kEvtChatroomFetchInfo, clientNo, reason, Convert(jsonString, &CJsonParse::JsonToChatroomInfo));
}

void CClientQorChatroom::on_wob_fetchChatroomMembers(uint32_t clientNo, int reason, const char* jsonString) {
  static constexpr const char* kName = CHATROOM_NAME("on_wob_fetchChatroomMembers");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, reason:%d, jsonString:%s", kName, reason,
              JsonForLog(jsonString).c_str());
  const ChatRoomCallBackInterface* table = Chatroom();
  if (!CheckCallBackInterface(table, kGroupChatroom)) return;
  if (table->pfon_wob_fetchChatroomMembers == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfon_wob_fetchChatroomMembers == NULL", kName);
    return;
  }
  std::vector<ChatroomMember> members;
  CJsonParse::JsonToChatroomMemberList(jsonString, &members);
  CCallBackEvent event;
  event.code = kEvtChatroomFetchMembers;
  event.clientNo = clientNo;
  event.reason = reason;
  event.count = static_cast<uint32_t>(members.size());
  if (!members.empty()) {
    event.SetArray(members.data(), static_cast<int32_t>(members.size() * sizeof(ChatroomMember)));
  }
  Queue(event);
}

// --- pushed messages ---

void CClientQorChatroom::on_wob_Chatroom_ReceiveNoVersionMessage(const char* jsonString) {
  static constexpr const char* kName = CHATROOM_NAME("on_wob_Chatroom_ReceiveNoVersionMessage");
  // A push the queue has no room for costs nothing more, not even a line.
  if (!ReservePush(kName)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, jsonString:%s", kName, JsonForLog(jsonString).c_str());
  const ChatRoomCallBackInterface* table = Chatroom();
  if (!CheckCallBackInterface(table, kGroupChatroom)) {
    ReleasePush();
    return;
  }
  if (table->pfon_wob_Chatroom_ReceiveNoVersionMessage == nullptr &&
      table->pfon_wob_Chatroom_ReceiveNoticeMessage == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, pfon_wob_Chatroom_ReceiveNoVersionMessage == NULL", kName);
    ReleasePush();
    return;
  }
  ChatroomMessage message;
  std::memset(&message, 0, sizeof message);
  std::string domain;
  cJSON* root = CJsonParse::Parse(jsonString);
  if (root != nullptr && !CJsonParse::JsonToChatroomMessage(root, &message)) {
    // Refused for its length (the converter's line says so).
    cJSON_Delete(root);
    ReleasePush();
    return;
  }
  if (root != nullptr) {
    // A notice's domain arrives as plain JSON, not Base64.
    const char* plain = cJSON_GetStringValue(FindJsonItem(root, "msgDomain"));
    if (plain != nullptr) domain = plain;
  }
  cJSON_Delete(root);
  if (message.msgType != kNoticeType) {
    QueueRecord(kEvtChatroomMessage, 0, 0, message);
    return;
  }
  ChatroomNotify notice = Convert(domain.c_str(), &CJsonParse::JsonToChatroomNotify);
  CopyStringToBuffer(notice.sender, message.msgSender, sizeof notice.sender);
  if (notice.msgDateCreated[0] == '\0') {
    CopyStringToBuffer(notice.msgDateCreated, message.msgDateCreated, sizeof notice.msgDateCreated);
  }
  QueueRecord(kEvtChatroomNotice, 0, 0, notice);
}

// --- delivery ---

void on_wob_sendChatRoomMessageProc(CClientQor*, CCallBackEvent& event) {
  PlainProc(CHATROOM_NAME("on_wob_sendChatRoomMessageProc"), &ChatRoomCallBackInterface::pfon_wob_sendChatRoomMessage,
            event);
}

void on_wob_exitChatroomProc(CClientQor*, CCallBackEvent& event) {
  PlainProc(CHATROOM_NAME("on_wob_exitChatroomProc"), &ChatRoomCallBackInterface::pfon_wob_exitChatroom, event);
}

void on_wob_kickMemberProc(CClientQor*, CCallBackEvent& event) {
  PlainProc(CHATROOM_NAME("on_wob_kickMemberProc"), &ChatRoomCallBackInterface::pfon_wob_kickMember, event);
}

void on_wob_updateChatroomInfoProc(CClientQor*, CCallBackEvent& event) {
  PlainProc(CHATROOM_NAME("on_wob_updateChatroomInfoProc"), &ChatRoomCallBackInterface::pfon_wob_updateChatroomInfo,
            event);
}

void on_wob_updateChatRoomMemberRoleProc(CClientQor*, CCallBackEvent& event) {
  PlainProc(CHATROOM_NAME("on_wob_updateChatRoomMemberRoleProc"),
            &ChatRoomCallBackInterface::pfon_wob_updateChatRoomMemberRole, event);
}

void on_wob_updateMemberOptionProc(CClientQor*, CCallBackEvent& event) {
  PlainProc(CHATROOM_NAME("on_wob_updateMemberOptionProc"), &ChatRoomCallBackInterface::pfon_wob_updateMemberOption,
            event);
}

void on_wob_updateMyChatroomMemberInfoProc(CClientQor*, CCallBackEvent& event) {
  PlainProc(CHATROOM_NAME("on_wob_updateMyChatroomMemberInfoProc"),
            &ChatRoomCallBackInterface::pfon_wob_updateMyChatroomMemberInfo, event);
}

void on_wob_enterChatroomProc(CClientQor*, CCallBackEvent& event) {
  const ChatRoomCallBackInterface* table = Chatroom();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s", CHATROOM_NAME("on_wob_enterChatroomProc"));
  if (table->pfon_wob_enterChatroom != nullptr) {
    table->pfon_wob_enterChatroom(event.clientNo, event.reason, RecordOf<ChatroomEnterInfo>(event));
  }
}

void on_wob_fetchChatroomInfoProc(CClientQor*, CCallBackEvent& event) {
  const ChatRoomCallBackInterface* table = Chatroom();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s", CHATROOM_NAME("on_wob_fetchChatroomInfoProc"));
  if (table->pfon_wob_fetchChatroomInfo != nullptr) {
    table->pfon_wob_fetchChatroomInfo(event.clientNo, event.reason, RecordOf<ChatroomInfo>(event));
  }
}

void on_wob_fetchChatroomMembersProc(CClientQor*, CCallBackEvent& event) {
  const ChatRoomCallBackInterface* table = Chatroom();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s", CHATROOM_NAME("on_wob_fetchChatroomMembersProc"));
  if (table->pfon_wob_fetchChatroomMembers == nullptr) return;
  const bool whole = event.arrayData != nullptr &&
                     static_cast<size_t>(event.arrayLen) == event.count * sizeof(ChatroomMember);
  const int count = whole ? static_cast<int>(event.count) : 0;
  table->pfon_wob_fetchChatroomMembers(event.clientNo, event.reason, count,
                                       whole ? reinterpret_cast<const ChatroomMember*>(event.arrayData) : nullptr);
}

void on_wob_Chatroom_ReceiveNoVersionMessageProc(CClientQor*, CCallBackEvent& event) {
  ReleasePush();
  const ChatRoomCallBackInterface* table = Chatroom();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s", CHATROOM_NAME("on_wob_Chatroom_ReceiveNoVersionMessageProc"));
  const ChatroomMessage* message = RecordOf<ChatroomMessage>(event);
  if (table->pfon_wob_Chatroom_ReceiveNoVersionMessage != nullptr && message != nullptr) {
    table->pfon_wob_Chatroom_ReceiveNoVersionMessage(message);
  }
}

void on_wob_Chatroom_ReceiveNoticeMessageProc(CClientQor*, CCallBackEvent& event) {
  ReleasePush();
  const ChatRoomCallBackInterface* table = Chatroom();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s", CHATROOM_NAME("on_wob_Chatroom_ReceiveNoticeMessageProc"));
  const ChatroomNotify* notice = RecordOf<ChatroomNotify>(event);
  if (table->pfon_wob_Chatroom_ReceiveNoticeMessage != nullptr && notice != nullptr) {
    table->pfon_wob_Chatroom_ReceiveNoticeMessage(notice);
  }
}

uint64_t ChatroomPushesDropped() { return g_droppedPushes.load(std::memory_order_relaxed); }

void InstallChatroomAdapters(vantor::QorChatroomCallbacks& table) {
  auto set = [](auto& member, auto fn) { __atomic_store_n(&member, fn, __ATOMIC_RELEASE); };
  set(table.on_wob_sendChatRoomMessage, &CClientQorChatroom::on_wob_sendChatRoomMessage);
  set(table.on_wob_enterChatroom, &CClientQorChatroom::on_wob_enterChatroom);
  set(table.on_wob_exitChatroom, &CClientQorChatroom::on_wob_exitChatroom);
  set(table.on_wob_fetchChatroomInfo, &CClientQorChatroom::on_wob_fetchChatroomInfo);
  set(table.on_wob_fetchChatroomMembers, &CClientQorChatroom::on_wob_fetchChatroomMembers);
  set(table.on_wob_kickMember, &CClientQorChatroom::on_wob_kickMember);
  set(table.on_wob_updateChatroomInfo, &CClientQorChatroom::on_wob_updateChatroomInfo);
  set(table.on_wob_updateChatRoomMemberRole, &CClientQorChatroom::on_wob_updateChatRoomMemberRole);
  set(table.on_wob_updateMemberOption, &CClientQorChatroom::on_wob_updateMemberOption);
  set(table.on_wob_updateMyChatroomMemberInfo, &CClientQorChatroom::on_wob_updateMyChatroomMemberInfo);
  set(table.on_wob_Chatroom_ReceiveNoVersionMessage, &CClientQorChatroom::on_wob_Chatroom_ReceiveNoVersionMessage);
}

}  // namespace quvsdk
