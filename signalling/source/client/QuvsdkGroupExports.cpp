// Instant-message groups.
#include "client/QuvsdkGroupExports.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "client/QuvsdkExportShape.h"
#include "client/SnMgr.h"

namespace {

constexpr int kLogPointBase = 48400;

using quvsdk::exports::AsClientNo;
using quvsdk::exports::Shown;
using quvsdk::exports::TakeSerial;
using quvsdk::exports::Text;

constexpr int kErrTextTooLong = 170001;
constexpr int kErrTextMissing = 170002;
constexpr int kNoRecord = -1;
constexpr size_t kMaxMessageLength = 8192;
constexpr int kSearchFirstPage = 1;
constexpr int kSearchPageSize = 10;
constexpr int kNoticeOn = 1;
constexpr int kNoticeOff = 2;
constexpr int kPushOn = 1;

constexpr int kPlainTextType = 1;
constexpr int kKeptTextType = 12;
constexpr int kFirstRawTextType = 101;

// The serial a request builder stored its record under, written through
// serialNum: the answer's adapter finds the record by it.
uint32_t* Stored(int* serialNum, int32_t serial) {
  if (serialNum != nullptr) *serialNum = serial;
  return AsClientNo(serialNum);
}

quvsdk::CSnMgr& Cache() { return quvsdk::CSnMgr::instance(); }

// A character field's text up to its terminator, never past the field.
template <size_t N>
bool FieldText(const char (&field)[N], std::string* out) {
  const size_t length = strnlen(field, N);
  if (length == N) return false;
  out->assign(field, length);
  return true;
}

}  // namespace

QUVSDK_API int CreateGroup(int* serialNum, const char* groupName, int type, const char* province, const char* city,
                           int scope, const char* declared, int permission, int isDismiss, const char* groupDomain,
                           bool isDiscuss) {
  uint32_t* serial = Stored(serialNum, Cache().SetCreateGroup(groupName, type, province, city, scope, declared,
                                                             permission, isDismiss, groupDomain, isDiscuss));
  const int ret = createGroup(serial, groupName, type, province, city, scope, declared, permission, isDismiss,
                              groupDomain, isDiscuss);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,type:%d,isDiscuss:%d,isDismiss:%d,groupName:%s,declared:%s,groupDomain:%s",
             __FUNCTION__, ret, Shown(serialNum), type, isDiscuss ? 1 : 0, isDismiss, Text(groupName), Text(declared),
             Text(groupDomain));
  return ret;
}

QUVSDK_API int DismissGroup(int* serialNum, const char* groupId) {
  const int ret = dismissGroup(Stored(serialNum, Cache().SetRequestChar(groupId)), groupId);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupid:%s", __FUNCTION__, ret, Shown(serialNum), Text(groupId));
  return ret;
}

QUVSDK_API int QuitGroup(int* serialNum, const char* groupId) {
  const int ret = quitGroup(Stored(serialNum, Cache().SetRequestChar(groupId)), groupId);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupid:%s", __FUNCTION__, ret, Shown(serialNum), Text(groupId));
  return ret;
}

QUVSDK_API int JoinGroup(int* serialNum, const char* groupId, const char* declared) {
  const int ret = joinGroup(Stored(serialNum, Cache().SetRequestChar(groupId)), groupId, declared);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupid:%s,declared:%s", __FUNCTION__, ret, Shown(serialNum),
             Text(groupId), Text(declared));
  return ret;
}

QUVSDK_API int InviteJoinGroup(int* serialNum, const char* groupId, const char* declared, const char** members,
                               int count, int confirm) {
  const char* first = members != nullptr && count > 0 ? members[0] : nullptr;
  uint32_t* serial = Stored(serialNum, Cache().SetInviteJoinGroup(groupId, members, count, confirm));
  const int ret = inviteJoinGroup(serial, groupId, declared, members, count, confirm);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupid:%s,declared:%s,members:%s,count:%d", __FUNCTION__, ret,
             Shown(serialNum), Text(groupId), Text(declared), Text(first), count);
  return ret;
}

QUVSDK_API int ReplyInviteJoinGroup(int* serialNum, const char* groupId, const char* invitor, int confirm) {
  const int32_t stored = Cache().SetReplyInviteJoinGroup(groupId, invitor);
  if (quvsdk::CacheEntry* entry = Cache().GetCache(static_cast<uint32_t>(stored), false)) {
    // The builder keeps no answer; the adapter hands it back.
    if (entry->record != nullptr && entry->varname == quvsdk::kTagGroupDetail) {
      static_cast<GroupOpParam*>(entry->record)->confirm = confirm;
    }
  }
  const int ret = replyInviteJoinGroup(Stored(serialNum, stored), groupId, invitor, confirm);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupid:%s,invitor:%s", __FUNCTION__, ret, Shown(serialNum),
             Text(groupId), Text(invitor));
  return ret;
}

QUVSDK_API int ReplyRequestJoinGroup(int* serialNum, const char* groupId, const char* member, int confirm) {
  const int ret =
      replyRequestJoinGroup(Stored(serialNum, Cache().SetReplyRequestJoinGroup(groupId, member, confirm)), groupId,
                            member, confirm, "");
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupid:%s,member:%s", __FUNCTION__, ret, Shown(serialNum), Text(groupId),
             Text(member));
  return ret;
}

QUVSDK_API int DeleteGroupMember(int* serialNum, const char* groupId, const char* member) {
  const int ret = deleteGroupMember(Stored(serialNum, Cache().SetGroupMember(groupId, member)), groupId, member);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupid:%s,member:%s", __FUNCTION__, ret, Shown(serialNum), Text(groupId),
             Text(member));
  return ret;
}

QUVSDK_API int ModifyGroup(int* serialNum, const GroupInfo* info) {
  ModifyGroupInfo stored{};
  if (info != nullptr) {
    std::memcpy(stored.groupId, info->groupId, std::min(sizeof stored.groupId - 1, strnlen(info->groupId, sizeof info->groupId)));
    std::memcpy(stored.groupName, info->groupName,
                std::min(sizeof stored.groupName - 1, strnlen(info->groupName, sizeof info->groupName)));
    std::memcpy(stored.province, info->province, std::min(sizeof stored.province - 1, strnlen(info->province, sizeof info->province)));
    std::memcpy(stored.city, info->city, std::min(sizeof stored.city - 1, strnlen(info->city, sizeof info->city)));
    std::memcpy(stored.declared, info->declared, std::min(sizeof stored.declared - 1, strnlen(info->declared, sizeof info->declared)));
    if (info->groupDomain != nullptr) {
      std::memcpy(stored.groupDomain, info->groupDomain,
                  std::min(sizeof stored.groupDomain - 1, strnlen(info->groupDomain, sizeof stored.groupDomain)));
    }
    stored.type = info->type;
    stored.scope = info->scope;
    stored.permission = info->permission;
  }
  uint32_t* serial = Stored(serialNum, Cache().SetModifyGroup(info != nullptr ? &stored : nullptr));
  if (info == nullptr) {
    QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupId:%s", __FUNCTION__, kErrTextMissing, Shown(serialNum), "null");
    return kErrTextMissing;
  }
  std::string groupId, groupName, province, city, declared;
  if (!FieldText(info->groupId, &groupId) || !FieldText(info->groupName, &groupName) ||
      !FieldText(info->province, &province) || !FieldText(info->city, &city) ||
      !FieldText(info->declared, &declared)) {
    return kErrTextTooLong;
  }
  const int ret = modifyGroup(serial, groupId.c_str(), groupName.c_str(), info->type, province.c_str(), city.c_str(),
                              info->scope, declared.c_str(), info->permission, info->groupDomain);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupId:%s", __FUNCTION__, ret, Shown(serialNum), groupId.c_str());
  return ret;
}

QUVSDK_API int QueryOwnGroup(int* serialNum, const char* borderGroupId, int pageSize, int target) {
  TakeSerial(serialNum);
  const int ret = queryOwnGroup(AsClientNo(serialNum), borderGroupId, pageSize, target);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,borderGroupid:%s", __FUNCTION__, ret, Shown(serialNum),
             Text(borderGroupId));
  return ret;
}

QUVSDK_API int QueryGroupDetail(int* serialNum, const char* groupId) {
  const int ret = queryGroupDetail(Stored(serialNum, Cache().SetRequestChar(groupId)), groupId);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupId:%s", __FUNCTION__, ret, Shown(serialNum), Text(groupId));
  return ret;
}

QUVSDK_API int QueryGroupMember(int* serialNum, const char* groupId, const char* borderMember, int pageSize,
                                int pageNum) {
  const int ret =
      queryGroupMember(Stored(serialNum, Cache().SetRequestChar(groupId)), groupId, borderMember, pageSize, pageNum);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupId:%s,member:%s", __FUNCTION__, ret, Shown(serialNum), Text(groupId),
             Text(borderMember));
  return ret;
}

QUVSDK_API int QueryGroupMemberDetail(int* serialNum, const char* groupId) {
  const int ret = queryGroupMemberDetail(Stored(serialNum, Cache().SetRequestChar(groupId)), groupId);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupId:%s", __FUNCTION__, ret, Shown(serialNum), Text(groupId));
  return ret;
}

QUVSDK_API int QueryGroupMemberCard(int* serialNum, const char* belong, const char* member) {
  const int ret = queryGroupMemberCard(Stored(serialNum, Cache().SetGroupMember(belong, member)), belong, member);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,belong:%s,member:%s", __FUNCTION__, ret, Shown(serialNum), Text(belong),
             Text(member));
  return ret;
}

QUVSDK_API int ModifyMemberCard(int* serialNum, const GroupMemberCard* card) {
  if (card == nullptr) return kNoRecord;
  std::string member, belong, display, phone, mail, remark;
  if (!FieldText(card->member, &member) || !FieldText(card->groupId, &belong) ||
      !FieldText(card->display, &display) || !FieldText(card->phone, &phone) || !FieldText(card->mail, &mail) ||
      !FieldText(card->remark, &remark)) {
    return kErrTextTooLong;
  }
  uint32_t* serial = Stored(serialNum, Cache().SetModifyMemberCard(card));
  const int ret = modifyMemberCard(serial, member.c_str(), display.c_str(), phone.c_str(), mail.c_str(),
                                   remark.c_str(), belong.c_str());
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,belong:%s,member:%s", __FUNCTION__, ret, Shown(serialNum), belong.c_str(),
             member.c_str());
  return ret;
}

QUVSDK_API int SearchPublicGroups(int* serialNum, int searchType, const char* keyword) {
  uint32_t* serial =
      Stored(serialNum, Cache().SetSearchPublicGroups(searchType, keyword, kSearchFirstPage, kSearchPageSize, 0));
  const int ret = searchPubliGroups(serial, searchType, keyword, kSearchFirstPage, kSearchPageSize);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,searchType:%d,keyword:%s", __FUNCTION__, ret, Shown(serialNum), searchType,
             Text(keyword));
  return ret;
}

QUVSDK_API int SearchPublicGroupsPaging(int* serialNum, int searchType, const char* keyword, int pageNo,
                                        int pageSize) {
  uint32_t* serial = Stored(serialNum, Cache().SetSearchPublicGroups(searchType, keyword, pageNo, pageSize, 1));
  const int ret = searchPubliGroups(serial, searchType, keyword, pageNo, pageSize);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,searchType:%d,keyword:%s,pageNo:%d,pageSize:%d", __FUNCTION__, ret,
             Shown(serialNum), searchType, Text(keyword), pageNo, pageSize);
  return ret;
}

QUVSDK_API int SetGroupMemberRole(int* serialNum, const char* groupId, const char* member, int role) {
  TakeSerial(serialNum);
  const int ret = setGroupMemberRole(AsClientNo(serialNum), groupId, member, role);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupId:%s, member:%s, role:%d", __FUNCTION__, ret, Shown(serialNum),
             Text(groupId), Text(member), role);
  return ret;
}

QUVSDK_API int SetGroupMessageRule(int* serialNum, const char* groupId, bool notice) {
  const int iNotice = notice ? kNoticeOn : kNoticeOff;
  const int ret =
      setGroupMessageRule(Stored(serialNum, Cache().SetGroupMessageRuleParam(groupId, notice)), groupId, iNotice, kPushOn);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,belong:%s,iNotice:%d", __FUNCTION__, ret, Shown(serialNum), Text(groupId),
             iNotice);
  return ret;
}

QUVSDK_API int ForbidMemberSpeak(int* serialNum, const char* groupId, const char* member, int isBan, int scopeType,
                                 int forbidType, uint64_t forbidDuration) {
  uint32_t* serial = Stored(serialNum, Cache().SetForbidMemberSpeak(groupId, member, isBan));
  const int ret = forbidMemberSpeak(serial, groupId, member, isBan, scopeType, static_cast<uint32_t>(forbidType),
                                    forbidDuration);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,groupid:%s,member:%s,isBan:%d, scopeType:%d", __FUNCTION__, ret,
             Shown(serialNum), Text(groupId), Text(member), isBan, scopeType);
  return ret;
}

QUVSDK_API int SendGroupMessage(int* serialNum, const char* groupId, const char* receiver, const char* message,
                                int msgtype, const char* userData, char* msgId, const char* nickName,
                                const char* /*text*/) {
  if (message != nullptr && std::strlen(message) > kMaxMessageLength) return kErrTextTooLong;
  if (groupId == nullptr || groupId[0] == '\0') return kErrTextMissing;
  const int32_t first = getSerialNunber();
  uint32_t serial = static_cast<uint32_t>(first);
  int sentType = msgtype;
  const char* sentNick = nickName;
  if (msgtype >= kFirstRawTextType) {
    // Sent at once under the core's number; the caller's is not written.
  } else if (msgtype == kKeptTextType) {
    if (serialNum != nullptr) *serialNum = first;
    sentNick = nullptr;
  } else {
    // The message record goes where the send answer's adapter reads it,
    // so that the answer reaches the application with it.
    const int32_t cached =
        quvsdk::CSnMgr::instance().SetSendTextMessage(groupId, message, msgtype, userData, nullptr, false, groupId);
    if (cached == -quvsdk::CSnMgr::kErrSendsWaiting) return quvsdk::CSnMgr::kErrSendsWaiting;
    if (serialNum != nullptr) *serialNum = cached;
    serial = static_cast<uint32_t>(cached);
    sentType = kPlainTextType;
  }
  const int ret =
      qorsendGroupMessage(&serial, groupId, sentType, message, msgId, sentNick, receiver, userData, false, nullptr);
  QUVSDK_LOG("      %s: clientno:%d,msgtype:%d, receiver:%s,message:%s,userdata:%s", __FUNCTION__, first, sentType,
             Text(receiver), Text(message), Text(userData));
  return ret;
}
