// Group adapters of the client object: answers to group requests, matched
// with the request record kept under their serial, delivered on a thread
// of their own.
#include <cstdio>
#include <cstring>

#include "Utility/SdkLog.h"
#include "Utility/SdkLogMask.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/SdkAdapters.h"
#include "client/SnMgr.h"

namespace quvsdk {
namespace {

constexpr int kLogPointBase = 49500;
constexpr int kErrNoRequestContext = 170098;
#define GROUP_NAME(name) "quvsdk::CClientQor::" name

const MessageCallBackInterface* Message() { return g_MessageCallBackInterface.load(std::memory_order_acquire); }

void Queue(CCallBackEvent& event) {
  CClientQor& client = CClientQor::instance();
  client.InsertCallBackQueue(event);
  client.StartCallBackDelivery();
}

// The answers whose request entry the delivery thread resolves itself.
void QueueGroupOp(const char* name, const char* format, uint32_t code, bool memberSet, uint32_t clientNo, int reason) {
  WriteSdkLog(kLogPointBase + __LINE__, format, name, static_cast<int>(clientNo), reason);
  if (!memberSet) return;
  CCallBackEvent event;
  event.code = code;
  event.clientNo = clientNo;
  event.reason = reason;
  Queue(event);
}

}  // namespace

void CClientQorGroup::onCreateGroup(uint32_t clientNo, int reason, const char* groupId) {
  static constexpr const char* kName = GROUP_NAME("onCreateGroup");
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, groupid:%s", kName, static_cast<int>(clientNo),
              reason, groupId != nullptr ? groupId : "null");
  if (table->pfonCreateGroup == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d,pfonCreateGroup =null ", kName, static_cast<int>(clientNo));
    return;
  }
  CCallBackEvent event;
  event.code = kEvtCreateGroup;
  event.clientNo = clientNo;
  event.reason = reason;
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr || entry->record == nullptr) {
    event.reason = kErrNoRequestContext;
  } else {
    auto* record = static_cast<GroupDetailInfo*>(entry->record);
    if (groupId != nullptr && std::strlen(groupId) < sizeof record->groupId) {
      std::snprintf(record->groupId, sizeof record->groupId, "%s", groupId);
    }
    event.SetData(record, static_cast<int32_t>(sizeof *record));
  }
  CSnMgr::DestroyCache(entry);
  Queue(event);
}

void CClientQorGroup::onDismissGroup(uint32_t clientNo, int reason) {
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueGroupOp(GROUP_NAME("onDismissGroup"), "      %s clientno:%d,reason:%d", kEvtDismissGroup,
               table->pfonDismissGroup != nullptr, clientNo, reason);
}

void CClientQorGroup::onQuitGroup(uint32_t clientNo, int reason) {
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueGroupOp(GROUP_NAME("onQuitGroup"), "      %s clientno:%d,reason:%d ", kEvtQuitGroup,
               table->pfonQuitGroup != nullptr, clientNo, reason);
}

void CClientQorGroup::onJoinGroup(uint32_t clientNo, int reason) {
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueGroupOp(GROUP_NAME("onJoinGroup"), "      %s clientno:%d,reason:%d ", kEvtJoinGroup,
               table->pfonJoinGroup != nullptr, clientNo, reason);
}

void CClientQorGroup::onSetGroupMemberRole(uint32_t clientNo, int reason) {
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueGroupOp(GROUP_NAME("onSetGroupMemberRole"), "      %s clientno:%d,reason:%d", kEvtSetGroupMemberRole,
               table->pfonSetGroupMemberRole != nullptr, clientNo, reason);
}

void onCreateGroupProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  const GroupDetailInfo* record = event.dataLen == static_cast<int32_t>(sizeof(GroupDetailInfo))
                                      ? reinterpret_cast<const GroupDetailInfo*>(event.data)
                                      : nullptr;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, groupID:%s", GROUP_NAME("onCreateGroupProc"),
              static_cast<int>(event.clientNo), event.reason, record != nullptr ? record->groupId : "null");
  if (table->pfonCreateGroup != nullptr) table->pfonCreateGroup(event.clientNo, event.reason, record);
}

namespace {

void GroupOpProc(const char* name, CClientQor* client, CCallBackEvent& event,
                 CClientQor::GroupResultMember MessageCallBackInterface::*member) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", name, static_cast<int>(event.clientNo),
              event.reason);
  // The request entry is resolved here, on the delivery thread: gone by
  // now means nothing is called.
  if (table->*member != nullptr) client->GroupOpResult(table->*member, event.clientNo, event.reason);
}

}  // namespace

void onDismissGroupProc(CClientQor* client, CCallBackEvent& event) {
  GroupOpProc(GROUP_NAME("onDismissGroupProc"), client, event, &MessageCallBackInterface::pfonDismissGroup);
}

void onQuitGroupProc(CClientQor* client, CCallBackEvent& event) {
  GroupOpProc(GROUP_NAME("onQuitGroupProc"), client, event, &MessageCallBackInterface::pfonQuitGroup);
}

void onJoinGroupProc(CClientQor* client, CCallBackEvent& event) {
  GroupOpProc(GROUP_NAME("onJoinGroupProc"), client, event, &MessageCallBackInterface::pfonJoinGroup);
}

void onSetGroupMemberRoleProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", GROUP_NAME("onSetGroupMemberRoleProc"),
              static_cast<int>(event.clientNo), event.reason);
  if (table->pfonSetGroupMemberRole != nullptr) table->pfonSetGroupMemberRole(event.clientNo, event.reason);
}

namespace {

// The answers that take their request record: the fields the member needs
// travel in the event; the entry is destroyed whatever was delivered.
void QueueFromRecord(const char* name, uint32_t code, bool memberSet, uint32_t clientNo, int reason,
                     const char* json, int32_t (*value)(const GroupOpParam&), bool invitorAsMember) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientno:%d,reason:%d", name, static_cast<int>(clientNo), reason);
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  const auto* record = static_cast<const GroupOpParam*>(entry->record);
  if (record != nullptr && memberSet) {
    CCallBackEvent event;
    event.code = code;
    event.clientNo = clientNo;
    event.reason = reason;
    event.text1 = record->groupId;
    event.text2 = invitorAsMember ? record->invitor : record->member;
    event.value1 = static_cast<uint32_t>(value(*record));
    if (json != nullptr) event.SetData(json, static_cast<int32_t>(std::strlen(json)));
    Queue(event);
  }
  CSnMgr::DestroyCache(entry);
}

int32_t Confirm(const GroupOpParam& r) { return r.confirm; }
int32_t IsBan(const GroupOpParam& r) { return r.isBan; }
int32_t Notice(const GroupOpParam& r) { return r.notice; }
int32_t Nothing(const GroupOpParam&) { return 0; }

}  // namespace

void CClientQorGroup::onReplyRequestJoinGroup(uint32_t clientNo, int reason) {
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueFromRecord(GROUP_NAME("onReplyRequestJoinGroup"), kEvtReplyRequestJoinGroup,
                  table->pfonReplyRequestJoinGroup != nullptr, clientNo, reason, nullptr, &Confirm, false);
}

void CClientQorGroup::onReplyInviteJoinGroup(uint32_t clientNo, int reason) {
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueFromRecord(GROUP_NAME("onReplyInviteJoinGroup"), kEvtReplyInviteJoinGroup,
                  table->pfonReplyInviteJoinGroup != nullptr, clientNo, reason, nullptr, &Confirm, true);
}

void CClientQorGroup::onDeleteGroupMember(uint32_t clientNo, int reason) {
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueFromRecord(GROUP_NAME("onDeleteGroupMember"), kEvtDeleteGroupMember, table->pfonDeleteGroupMember != nullptr,
                  clientNo, reason, nullptr, &Nothing, false);
}

void CClientQorGroup::onForbidMemberSpeakGroup(uint32_t clientNo, int reason, const char* json) {
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueFromRecord(GROUP_NAME("onForbidMemberSpeakGroup"), kEvtForbidMemberSpeakGroup,
                  table->pfonForbidMemberSpeakGroup != nullptr, clientNo, reason, json, &IsBan, false);
}

void CClientQorGroup::onSetGroupMessageRule(uint32_t clientNo, int reason) {
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueFromRecord(GROUP_NAME("onSetGroupMessageRule"), kEvtSetGroupMessageRule,
                  table->pfonSetGroupMessageRule != nullptr, clientNo, reason, nullptr, &Notice, false);
}

void onReplyRequestJoinGroupProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, groupId:%s, member:%s, confirm:%d",
              GROUP_NAME("onReplyRequestJoinGroupProc"), static_cast<int>(event.clientNo), event.reason,
              event.text1.c_str(), event.text2.c_str(), static_cast<int>(event.value1));
  if (table->pfonReplyRequestJoinGroup != nullptr) {
    table->pfonReplyRequestJoinGroup(event.clientNo, event.reason, event.text1.c_str(), event.text2.c_str(),
                                     static_cast<int>(event.value1));
  }
}

void onReplyInviteJoinGroupProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, groupId:%s, member:%s, confirm:%d",
              GROUP_NAME("onReplyInviteJoinGroupProc"), static_cast<int>(event.clientNo), event.reason,
              event.text1.c_str(), event.text2.c_str(), static_cast<int>(event.value1));
  if (table->pfonReplyInviteJoinGroup != nullptr) {
    table->pfonReplyInviteJoinGroup(event.clientNo, event.reason, event.text1.c_str(), event.text2.c_str(),
                                    static_cast<int>(event.value1));
  }
}

void onDeleteGroupMemberProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, groupID:%s, member:%s",
              GROUP_NAME("onDeleteGroupMemberProc"), static_cast<int>(event.clientNo), event.reason,
              event.text1.c_str(), event.text2.c_str());
  if (table->pfonDeleteGroupMember != nullptr) {
    table->pfonDeleteGroupMember(event.clientNo, event.reason, event.text1.c_str(), event.text2.c_str());
  }
}

void onForbidMemberSpeakGroupProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  const char* json = event.data != nullptr ? event.data : "";
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, groupID:%s, member:%s, isBan:%d, jsonString=%s",
              GROUP_NAME("onForbidMemberSpeakGroupProc"), static_cast<int>(event.clientNo), event.reason,
              event.text1.c_str(), event.text2.c_str(), static_cast<int>(event.value1), LogJson(json).c_str());
  if (table->pfonForbidMemberSpeakGroup != nullptr) {
    table->pfonForbidMemberSpeakGroup(event.clientNo, event.reason, event.text1.c_str(), event.text2.c_str(),
                                      static_cast<int>(event.value1), json);
  }
}

void onSetGroupMessageRuleProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, groupID:%s, isBan:%d",
              GROUP_NAME("onSetGroupMessageRuleProc"), static_cast<int>(event.clientNo), event.reason,
              event.text1.c_str(), static_cast<int>(event.value1));
  if (table->pfonSetGroupMessageRule != nullptr) {
    table->pfonSetGroupMessageRule(event.clientNo, event.reason, event.text1.c_str(), static_cast<int>(event.value1));
  }
}

void InstallGroupAdapters(vantor::QorGeneralCallbacks& handlers) {
  auto set = [](auto& member, auto fn) { __atomic_store_n(&member, fn, __ATOMIC_RELEASE); };
  set(handlers.onCreateGroup, &CClientQorGroup::onCreateGroup);
  set(handlers.onDismissGroup, &CClientQorGroup::onDismissGroup);
  set(handlers.onQuitGroup, &CClientQorGroup::onQuitGroup);
  set(handlers.onJoinGroup, &CClientQorGroup::onJoinGroup);
  set(handlers.onSetGroupMemberRole, &CClientQorGroup::onSetGroupMemberRole);
  set(handlers.onReplyRequestJoinGroup, &CClientQorGroup::onReplyRequestJoinGroup);
  set(handlers.onReplyInviteJoinGroup, &CClientQorGroup::onReplyInviteJoinGroup);
  set(handlers.onDeleteGroupMember, &CClientQorGroup::onDeleteGroupMember);
  set(handlers.onForbidMemberSpeakGroup, &CClientQorGroup::onForbidMemberSpeakGroup);
  set(handlers.onSetGroupMessageRule, &CClientQorGroup::onSetGroupMessageRule);
}

}  // namespace quvsdk
