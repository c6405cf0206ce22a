// Group adapters of the client object: answers to group requests, matched
// with the request record kept under their serial, delivered on a thread
// of their own.
#include <cstdio>
#include <cstring>

#include "Utility/SdkLog.h"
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

void InstallGroupAdapters(vantor::QorGeneralCallbacks& handlers) {
  auto set = [](auto& member, auto fn) { __atomic_store_n(&member, fn, __ATOMIC_RELEASE); };
  set(handlers.onCreateGroup, &CClientQorGroup::onCreateGroup);
  set(handlers.onDismissGroup, &CClientQorGroup::onDismissGroup);
  set(handlers.onQuitGroup, &CClientQorGroup::onQuitGroup);
  set(handlers.onJoinGroup, &CClientQorGroup::onJoinGroup);
  set(handlers.onSetGroupMemberRole, &CClientQorGroup::onSetGroupMemberRole);
}

}  // namespace quvsdk
