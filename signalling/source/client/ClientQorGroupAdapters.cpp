// Group adapters of the client object: answers to group requests, matched
// with the request record kept under their serial, delivered on a thread
// of their own.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Utility/JsonParse.h"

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
  client.InsertCallBackQueue(std::move(event));
  client.StartCallBackDelivery();
}

// The answers whose request entry the delivery thread resolves itself;
// true when one was queued.
bool QueueGroupOp(const char* name, const char* format, uint32_t code, bool memberSet, uint32_t clientNo, int reason) {
  WriteSdkLog(kLogPointBase + __LINE__, format, name, static_cast<int>(clientNo), reason);
  if (!memberSet) return false;
  CCallBackEvent event;
  event.code = code;
  event.clientNo = clientNo;
  event.reason = reason;
  Queue(event);
  return true;
}

}  // namespace

void CClientQorGroup::onCreateGroup(uint32_t clientNo, int reason, const char* groupId) {
  FinalAnswerRecord stored(clientNo);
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
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  // The delivery thread takes the record.
  if (QueueGroupOp(GROUP_NAME("onDismissGroup"), "      %s clientno:%d,reason:%d", kEvtDismissGroup, table->pfonDismissGroup != nullptr,
                   clientNo, reason)) {
    stored.Keep();
  }
}

void CClientQorGroup::onQuitGroup(uint32_t clientNo, int reason) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  // The delivery thread takes the record.
  if (QueueGroupOp(GROUP_NAME("onQuitGroup"), "      %s clientno:%d,reason:%d ", kEvtQuitGroup, table->pfonQuitGroup != nullptr,
                   clientNo, reason)) {
    stored.Keep();
  }
}

void CClientQorGroup::onJoinGroup(uint32_t clientNo, int reason) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  // The delivery thread takes the record.
  if (QueueGroupOp(GROUP_NAME("onJoinGroup"), "      %s clientno:%d,reason:%d ", kEvtJoinGroup, table->pfonJoinGroup != nullptr,
                   clientNo, reason)) {
    stored.Keep();
  }
}

void CClientQorGroup::onSetGroupMemberRole(uint32_t clientNo, int reason) {
  FinalAnswerRecord stored(clientNo);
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
  if (table != nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", name, static_cast<int>(event.clientNo),
                event.reason);
  }
  // The request entry is resolved here, on the delivery thread: gone by
  // now means nothing is called. It goes whoever still listens.
  client->GroupOpResult(table != nullptr ? table->*member : nullptr, event.clientNo, event.reason);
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
// Its entry line is kEntryLine unless the adapter's own differs.
constexpr const char* kEntryLine = "      %s clientno:%d,reason:%d";

void QueueFromRecord(const char* name, uint32_t code, bool memberSet, uint32_t clientNo, int reason,
                     const char* json, int32_t (*value)(const GroupOpParam&), bool invitorAsMember,
                     const char* entryLine = kEntryLine) {
  WriteSdkLog(kLogPointBase + __LINE__, entryLine, name, static_cast<int>(clientNo), reason);
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  const bool opRecord = entry->layout != RecordLayout::kGroupDetail &&
                        (entry->varname == kTagOpGroup || entry->varname == kTagGroupDetail);
  const auto* record = opRecord ? static_cast<const GroupOpParam*>(entry->record) : nullptr;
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
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueFromRecord(GROUP_NAME("onReplyRequestJoinGroup"), kEvtReplyRequestJoinGroup,
                  table->pfonReplyRequestJoinGroup != nullptr, clientNo, reason, nullptr, &Confirm, false);
}

void CClientQorGroup::onReplyInviteJoinGroup(uint32_t clientNo, int reason) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueFromRecord(GROUP_NAME("onReplyInviteJoinGroup"), kEvtReplyInviteJoinGroup,
                  table->pfonReplyInviteJoinGroup != nullptr, clientNo, reason, nullptr, &Confirm, true,
                  "      %s clientno:%d,reason:%d ");
}

void CClientQorGroup::onDeleteGroupMember(uint32_t clientNo, int reason) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueFromRecord(GROUP_NAME("onDeleteGroupMember"), kEvtDeleteGroupMember, table->pfonDeleteGroupMember != nullptr,
                  clientNo, reason, nullptr, &Nothing, false);
}

void CClientQorGroup::onForbidMemberSpeakGroup(uint32_t clientNo, int reason, const char* json) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  QueueFromRecord(GROUP_NAME("onForbidMemberSpeakGroup"), kEvtForbidMemberSpeakGroup,
                  table->pfonForbidMemberSpeakGroup != nullptr, clientNo, reason, json, &IsBan, false);
}

void CClientQorGroup::onSetGroupMessageRule(uint32_t clientNo, int reason) {
  FinalAnswerRecord stored(clientNo);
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

namespace {

// The group id text a single-argument request kept; "" when none.
std::string RequestedGroupId(const CacheEntry* entry) {
  if (entry == nullptr || entry->record == nullptr || entry->varname != kTagChar) return std::string();
  return static_cast<const char*>(entry->record);
}

template <typename Record>
void QueueRecordCopy(uint32_t code, uint32_t clientNo, int reason, const Record& record) {
  CCallBackEvent event;
  event.code = code;
  event.clientNo = clientNo;
  event.reason = reason;
  event.SetData(&record, static_cast<int32_t>(sizeof record));
  Queue(event);
}

template <typename Record>
const Record* EventRecord(const CCallBackEvent& event) {
  return event.data != nullptr && event.dataLen == static_cast<int32_t>(sizeof(Record))
             ? reinterpret_cast<const Record*>(event.data)
             : nullptr;
}

}  // namespace

void CClientQorGroup::onQueryGroupDetail(uint32_t clientNo, int reason, const char* json) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s", GROUP_NAME("onQueryGroupDetail"),
              static_cast<int>(clientNo), reason, json != nullptr ? LogJson(json).c_str() : "null");
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  if (table->pfonQueryGroupDetail != nullptr) {
    GroupDetailInfo detail{};
    if (cJSON* root = CJsonParse::Parse(json)) {
      CJsonParse::JsonToGroupDetail(root, &detail);
      cJSON_Delete(root);
    }
    std::memset(detail.groupId, 0, sizeof detail.groupId);
    const std::string requested = RequestedGroupId(entry);
    if (requested.size() < sizeof detail.groupId) std::memcpy(detail.groupId, requested.data(), requested.size());
    QueueRecordCopy(kEvtQueryGroupDetail, clientNo, reason, detail);
  }
  CSnMgr::DestroyCache(entry);
}

void CClientQorGroup::onQueryGroupMemberDetail(uint32_t clientNo, int reason, const char* json) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s",
              GROUP_NAME("onQueryGroupMemberDetail"), static_cast<int>(clientNo), reason,
              json != nullptr ? LogJson(json).c_str() : "null");
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  if (table->pfonQueryGroupMemberDetail != nullptr) {
    GroupMemberDetail detail{};
    if (cJSON* root = CJsonParse::Parse(json)) {
      CJsonParse::JsonToGroupMemberDetail(root, &detail);
      cJSON_Delete(root);
    }
    std::memset(detail.groupId, 0, sizeof detail.groupId);
    const std::string requested = RequestedGroupId(entry);
    if (requested.size() < sizeof detail.groupId) std::memcpy(detail.groupId, requested.data(), requested.size());
    QueueRecordCopy(kEvtQueryGroupMemberDetail, clientNo, reason, detail);
  }
  CSnMgr::DestroyCache(entry);
}

void CClientQorGroup::onModifyGroup(uint32_t clientNo, int reason) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientno:%d,reason:%d", GROUP_NAME("onModifyGroup"),
              static_cast<int>(clientNo), reason);
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  if (entry->record != nullptr && entry->varname == kTagModifyGroup && table->pfonModifyGroup != nullptr) {
    QueueRecordCopy(kEvtModifyGroup, clientNo, reason, *static_cast<const ModifyGroupInfo*>(entry->record));
  }
  CSnMgr::DestroyCache(entry);
}

void CClientQorGroup::onModifyGroupMemberCard(uint32_t clientNo, int reason) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientno:%d,reason:%d ", GROUP_NAME("onModifyGroupMemberCard"),
              static_cast<int>(clientNo), reason);
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  if (entry->record != nullptr && entry->varname == kTagGroupMemberCard && table->pfonModifyGroupMemberCard != nullptr) {
    QueueRecordCopy(kEvtModifyGroupMemberCard, clientNo, reason, *static_cast<const GroupMemberCard*>(entry->record));
  }
  CSnMgr::DestroyCache(entry);
}

void CClientQorGroup::onQueryOwnGroup(uint32_t clientNo, int reason, const char* json) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientno:%d,reason:%d,jsonString:%s", GROUP_NAME("onQueryOwnGroup"),
              static_cast<int>(clientNo), reason, json != nullptr ? LogJson(json).c_str() : "null");
  if (table->pfonQueryOwnGroup == nullptr) return;
  std::vector<OwnGroupInfo> list;
  CJsonParse::JsonToOwnGroupList(json, &list);
  CCallBackEvent event;
  event.code = kEvtQueryOwnGroup;
  event.clientNo = clientNo;
  event.reason = reason;
  event.count = static_cast<uint32_t>(list.size());
  if (!list.empty()) event.SetArray(list.data(), static_cast<int32_t>(list.size() * sizeof(OwnGroupInfo)));
  Queue(event);
}

void CClientQorGroup::onQueryGroupMember(uint32_t clientNo, int reason, const char* json) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s", GROUP_NAME("onQueryGroupMember"),
              static_cast<int>(clientNo), reason, json != nullptr ? LogJson(json).c_str() : "null");
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  if (entry->record != nullptr && table->pfonQueryGroupMember != nullptr) {
    std::vector<GroupMemberInfo> list;
    CJsonParse::JsonToGroupMemberList(json, &list);
    const std::string groupId = RequestedGroupId(entry);
    table->pfonQueryGroupMember(clientNo, reason, groupId.c_str(), static_cast<int>(list.size()),
                                list.empty() ? nullptr : list.data());
  }
  CSnMgr::DestroyCache(entry);
}

void CClientQorGroup::onSearchPublicGroup(uint32_t clientNo, int reason, const char* json) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s", GROUP_NAME("onSearchPublicGroup"),
              static_cast<int>(clientNo), reason, json != nullptr ? LogJson(json).c_str() : "null");
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  // The search keeps a group operation record (the create record alone
  // has the detail layout).
  const auto* request =
      entry->layout != RecordLayout::kGroupDetail && (entry->varname == kTagOpGroup || entry->varname == kTagGroupDetail)
          ? static_cast<const GroupOpParam*>(entry->record)
          : nullptr;
  if (request != nullptr) {
    const bool paged = request->isPaging == 1;
    const bool wanted = paged ? table->pfonSearchPublicGroupPaging != nullptr : table->pfonSearchPublicGroup != nullptr;
    if (wanted) {
      std::vector<PublicGroupInfo> list;
      CJsonParse::JsonToPublicGroupList(json, &list);
      const PublicGroupInfo* groups = list.empty() ? nullptr : list.data();
      const char* keyword = request->keyword != nullptr ? request->keyword : "";
      if (paged) {
        table->pfonSearchPublicGroupPaging(clientNo, reason, request->searchType, keyword, static_cast<int>(list.size()),
                                           groups, request->pageNo);
      } else {
        table->pfonSearchPublicGroup(clientNo, reason, request->searchType, keyword, static_cast<int>(list.size()),
                                     groups);
      }
    }
  }
  CSnMgr::DestroyCache(entry);
}

void onQueryGroupDetailProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  const auto* detail = EventRecord<GroupDetailInfo>(event);
  if (table == nullptr || detail == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, groupID:%s", GROUP_NAME("onQueryGroupDetailProc"),
              static_cast<int>(event.clientNo), event.reason, detail->groupId);
  if (table->pfonQueryGroupDetail != nullptr) table->pfonQueryGroupDetail(event.clientNo, event.reason, detail);
}

void onQueryGroupMemberDetailProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  const auto* detail = EventRecord<GroupMemberDetail>(event);
  if (table == nullptr || detail == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, groupID:%s",
              GROUP_NAME("onQueryGroupMemberDetailProc"), static_cast<int>(event.clientNo), event.reason, detail->groupId);
  if (table->pfonQueryGroupMemberDetail != nullptr) table->pfonQueryGroupMemberDetail(event.clientNo, event.reason, detail);
}

void onModifyGroupProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  const auto* record = EventRecord<ModifyGroupInfo>(event);
  if (table == nullptr || record == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, groupID:%s", GROUP_NAME("onModifyGroupProc"),
              static_cast<int>(event.clientNo), event.reason, record->groupId);
  if (table->pfonModifyGroup != nullptr) table->pfonModifyGroup(event.clientNo, event.reason, record);
}

void onModifyGroupMemberCardProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  const auto* card = EventRecord<GroupMemberCard>(event);
  if (table == nullptr || card == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, member:%s",
              GROUP_NAME("onModifyGroupMemberCardProc"), static_cast<int>(event.clientNo), event.reason, card->member);
  if (table->pfonModifyGroupMemberCard != nullptr) table->pfonModifyGroupMemberCard(event.clientNo, event.reason, card);
}

void onQueryOwnGroupProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", GROUP_NAME("onQueryOwnGroupProc"),
              static_cast<int>(event.clientNo), event.reason);
  const bool whole = event.count != 0 && event.arrayData != nullptr &&
                     static_cast<size_t>(event.arrayLen) == event.count * sizeof(OwnGroupInfo);
  if (table->pfonQueryOwnGroup != nullptr) {
    table->pfonQueryOwnGroup(event.clientNo, event.reason, whole ? static_cast<int>(event.count) : 0,
                             whole ? reinterpret_cast<const OwnGroupInfo*>(event.arrayData) : nullptr);
  }
}

namespace {

const GroupOpParam* GroupOpRecord(const CacheEntry* entry) {
  if (entry == nullptr || entry->record == nullptr || entry->layout == RecordLayout::kGroupDetail) return nullptr;
  if (entry->varname != kTagOpGroup && entry->varname != kTagGroupDetail) return nullptr;
  return static_cast<const GroupOpParam*>(entry->record);
}

}  // namespace

void CClientQorGroup::onInviteJoinGroup(uint32_t clientNo, int reason, const char* json) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientno:%d,reason:%d,jsonString=%s", GROUP_NAME("onInviteJoinGroup"),
              static_cast<int>(clientNo), reason, json != nullptr ? LogJson(json).c_str() : "");
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  const GroupOpParam* record = GroupOpRecord(entry);
  if (record != nullptr && table->pfonInviteJoinGroup != nullptr) {
    CCallBackEvent event;
    event.code = kEvtInviteJoinGroup;
    event.clientNo = clientNo;
    event.reason = reason;
    event.text1 = record->groupId;
    event.value1 = static_cast<uint32_t>(record->confirm);
    // An empty member travels as a null slot.
    const uint32_t members = record->memberCount > 0 && record->members != nullptr
                                 ? static_cast<uint32_t>(record->memberCount)
                                 : 0;
    std::vector<const char*> texts(members, nullptr);
    for (uint32_t i = 0; i < members; ++i) {
      const char* text = record->members[i];
      if (text != nullptr && text[0] != '\0') texts[i] = text;
    }
    event.count = members;
    event.items = CCallBackEvent::MakeItems(texts.data(), members);
    std::vector<GroupFailInfo> failed;
    if (json != nullptr) CJsonParse::JsonToFailInfoList(json, &failed);
    event.value2 = static_cast<uint32_t>(failed.size());
    if (!failed.empty()) event.SetArray(failed.data(), static_cast<int32_t>(failed.size() * sizeof(GroupFailInfo)));
    Queue(event);
  }
  CSnMgr::DestroyCache(entry);
}

void onInviteJoinGroupProc(CClientQor*, CCallBackEvent& event) {
  static constexpr const char* kName = GROUP_NAME("onInviteJoinGroupProc");
  const MessageCallBackInterface* table = Message();
  const bool whole = event.value2 != 0 && event.arrayData != nullptr &&
                     static_cast<size_t>(event.arrayLen) == event.value2 * sizeof(GroupFailInfo);
  const auto* failed = whole ? reinterpret_cast<const GroupFailInfo*>(event.arrayData) : nullptr;
  if (table != nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, memberCount:%d,failedCount:%d,failedMembers=%p",
                kName, static_cast<int>(event.clientNo), event.reason, static_cast<int>(event.count),
                whole ? static_cast<int>(event.value2) : 0, static_cast<const void*>(failed));
    if (table->pfonInviteJoinGroup != nullptr) {
      table->pfonInviteJoinGroup(event.clientNo, event.reason, event.text1.c_str(), event.items,
                                 static_cast<int>(event.count), static_cast<int>(event.value1),
                                 whole ? static_cast<int>(event.value2) : 0, failed);
    }
    WriteSdkLog(kLogPointBase + __LINE__, "      %s  end", kName);
  }
  event.ReleaseItems();
}

void CClientQorGroup::onQueryGroupMemberCard(uint32_t clientNo, int reason, const char* json) {
  FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s",
              GROUP_NAME("onQueryGroupMemberCard"), static_cast<int>(clientNo), reason,
              json != nullptr ? LogJson(json).c_str() : "null");
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  const GroupOpParam* record = GroupOpRecord(entry);
  if (record != nullptr && table->pfonQueryGroupMemberCard != nullptr) {
    GroupMemberCard card{};
    cJSON* root = CJsonParse::Parse(json);
    if (root != nullptr) {
      CJsonParse::JsonToGroupMemberCard(root, &card);
      cJSON_Delete(root);
    } else {
      std::snprintf(card.groupId, sizeof card.groupId, "%s", record->groupId);
      std::snprintf(card.member, sizeof card.member, "%s", record->member);
    }
    QueueRecordCopy(kEvtQueryGroupMemberCard, clientNo, reason, card);
  }
  CSnMgr::DestroyCache(entry);
}

void onQueryGroupMemberCardProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  const auto* card = EventRecord<GroupMemberCard>(event);
  if (table == nullptr || card == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, member:%s",
              GROUP_NAME("onQueryGroupMemberCardProc"), static_cast<int>(event.clientNo), event.reason, card->member);
  if (table->pfonQueryGroupMemberCard != nullptr) table->pfonQueryGroupMemberCard(event.clientNo, event.reason, card);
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
  set(handlers.onQueryGroupDetail, &CClientQorGroup::onQueryGroupDetail);
  set(handlers.onQueryGroupMemberDetail, &CClientQorGroup::onQueryGroupMemberDetail);
  set(handlers.onModifyGroup, &CClientQorGroup::onModifyGroup);
  set(handlers.onModifyGroupMemberCard, &CClientQorGroup::onModifyGroupMemberCard);
  set(handlers.onQueryOwnGroup, &CClientQorGroup::onQueryOwnGroup);
  set(handlers.onQueryGroupMember, &CClientQorGroup::onQueryGroupMember);
  set(handlers.onSearchPublicGroup, &CClientQorGroup::onSearchPublicGroup);
  set(handlers.onInviteJoinGroup, &CClientQorGroup::onInviteJoinGroup);
  set(handlers.onQueryGroupMemberCard, &CClientQorGroup::onQueryGroupMemberCard);
}

}  // namespace quvsdk
