// Group functions of the flat layer: each forwards to the service core's
// group operation of the same stem.
#include <cinttypes>

#include "QorClient/FlatShape.h"
#include "QorClient/QorClient.h"
#include "Utility/common/LogManager.h"

using vantor::flatshape::ClientNo;
using vantor::flatshape::Empty;
using vantor::flatshape::Level;

namespace {

// Personal texts: the line tells only whether one was given.
const char* Hidden(const char* text) { return text != nullptr && *text != '\0' ? "***" : ""; }

}  // namespace

int createGroup(uint32_t* clientno, const char* groupName, int32_t type, const char* province, const char* city,
                int32_t scope, const char* declared, int32_t permission, int32_t isDismiss, const char* groupDomain,
                bool isDiscuss) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_createGroup(clientno, groupName, type, province, city, scope, declared, permission,
                                           isDismiss, groupDomain, isDiscuss);
  QUV_LOG(Level(ret),
          "ret=%d,clientno=%u,groupName=%s,type=%d,province=%s,city=%s,scope=%d,declared=%s,permission=%d,"
          "isDismiss=%d,groupDomain=%s,isDiscuss=%d\n",
          ret, ClientNo(clientno), Empty(groupName), type, Empty(province), Empty(city), scope, Empty(declared),
          permission, isDismiss, Empty(groupDomain), isDiscuss ? 1 : 0);
  return ret;
}

int dismissGroup(uint32_t* clientno, const char* groupid) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_dismissGroup(clientno, groupid);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s\n", ret, ClientNo(clientno), Empty(groupid));
  return ret;
}

int quitGroup(uint32_t* clientno, const char* groupid) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_quitGroup(clientno, groupid);
  QUV_CATEGORY_LOG("sdk", spdlog::level::debug, "Quit group, ret=({}), clientno=({}), groupid=({})", ret,
                   ClientNo(clientno), Empty(groupid));
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s\n", ret, ClientNo(clientno), Empty(groupid));
  return ret;
}

int joinGroup(uint32_t* clientno, const char* groupid, const char* declared) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_joinGroup(clientno, groupid, declared);
  QUV_CATEGORY_LOG("sdk", spdlog::level::debug, "Join group, ret=({}), clientno=({}), groupid=({}), declared=({})",
                   ret, ClientNo(clientno), Empty(groupid), Empty(declared));
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s,declared=%s\n", ret, ClientNo(clientno), Empty(groupid),
          Empty(declared));
  return ret;
}

int replyRequestJoinGroup(uint32_t* clientno, const char* groupid, const char* member, int32_t confirm,
                          const char* memberList) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_replyRequestJoinGroup(clientno, groupid, member, confirm, memberList);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s,member=%s,confirm=%d\n", ret, ClientNo(clientno),
          Empty(groupid), Empty(member), confirm);
  return ret;
}

int inviteJoinGroup(uint32_t* clientno, const char* groupid, const char* declared, const char* const* members,
                    int32_t membercount, int32_t confirm) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_inviteJoinGroup(clientno, groupid, declared, members, membercount, confirm);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s,declared=%s,,members=0x%p,membercount=%d,confirm=%d\n", ret,
          ClientNo(clientno), Empty(groupid), Empty(declared), static_cast<const void*>(members), membercount,
          confirm);
  return ret;
}

int replyInviteJoinGroup(uint32_t* clientno, const char* groupid, const char* invitor, int32_t confirm) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_replyInviteJoinGroup(clientno, groupid, invitor, confirm);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s,invitor=%s,confirm=%d\n", ret, ClientNo(clientno),
          Empty(groupid), Empty(invitor), confirm);
  return ret;
}

int queryOwnGroup(uint32_t* clientno, const char* borderGroupid, int32_t pageSize, int32_t target) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_queryOwnGroup(clientno, borderGroupid, pageSize, target);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,borderGroupid=%s,pageSize=%d,target=%d\n", ret, ClientNo(clientno),
          Empty(borderGroupid), pageSize, target);
  return ret;
}

int queryGroupDetail(uint32_t* clientno, const char* groupid) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_queryGroupDetail(clientno, groupid);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s\n", ret, ClientNo(clientno), Empty(groupid));
  return ret;
}

int queryGroupMemberDetail(uint32_t* clientno, const char* groupid) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_queryGroupMemberDetail(clientno, groupid);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s\n", ret, ClientNo(clientno), Empty(groupid));
  return ret;
}

int modifyGroup(uint32_t* clientno, const char* groupid, const char* groupName, int32_t type, const char* province,
                const char* city, int32_t scope, const char* declared, int32_t permission, const char* groupDomain) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_modifyGroup(clientno, groupid, groupName, type, province, city, scope, declared,
                                           permission, groupDomain);
  QUV_LOG(Level(ret),
          "ret=%d,clientno=%u,groupid=%s,groupName=%s,type=%d,province=%s,city=%s,scope=%d,declared=%s,"
          "permission=%d,groupDomain=%s\n",
          ret, ClientNo(clientno), Empty(groupid), Empty(groupName), type, Empty(province), Empty(city), scope,
          Empty(declared), permission, Empty(groupDomain));
  return ret;
}

int searchPubliGroups(uint32_t* clientno, int32_t searchType, const char* keyword, int32_t pageNo,
                      int32_t pageSize) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_searchPublicGroups(clientno, searchType, keyword, pageNo, pageSize);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,searchType=%d,keyword=%s,pageNo=%d,pageSize=%d\n", ret,
          ClientNo(clientno), searchType, Empty(keyword), pageNo, pageSize);
  return ret;
}

int queryGroupMember(uint32_t* clientno, const char* groupid, const char* borderMember, int32_t pageSize,
                     int32_t pageNum) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_queryGroupMember(clientno, groupid, borderMember, pageSize, pageNum);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s,borderMember=%s,pageSize=%d\n", ret, ClientNo(clientno),
          Empty(groupid), Empty(borderMember), pageSize);
  return ret;
}

int deleteGroupMember(uint32_t* clientno, const char* groupid, const char* member) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_deleteGroupMember(clientno, groupid, member);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s,member=%s\n", ret, ClientNo(clientno), Empty(groupid),
          Empty(member));
  return ret;
}

int queryGroupMemberCard(uint32_t* clientno, const char* belong, const char* member) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_queryGroupMemberCard(clientno, belong, member);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,belong=%s,member=%s\n", ret, ClientNo(clientno), Empty(belong),
          Empty(member));
  return ret;
}

int modifyMemberCard(uint32_t* clientno, const char* member, const char* display, const char* phone,
                     const char* mail, const char* remark, const char* belong) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_modifyMemberCard(clientno, member, display, phone, mail, remark, belong);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,member=%s,display=%s,phone=%s,mail=%s,remark=%s,belong=%s\n", ret,
          ClientNo(clientno), Empty(member), Empty(display), Hidden(phone), Hidden(mail), Empty(remark),
          Empty(belong));
  return ret;
}

int forbidMemberSpeak(uint32_t* clientno, const char* groupid, const char* member, int32_t isBan, int32_t scopeType,
                      uint32_t forbidType, uint64_t forbidDuration) {
  QORF_REQUIRE_CORE(core);
  const int ret =
      core->parlix_forbidMemberSpeak(clientno, groupid, member, isBan, scopeType, forbidType, forbidDuration);
  QUV_LOG(Level(ret),
          "ret=%d,clientno=%u,groupid=%s,member=%s,isBan=%d, scopeType=%d, forbidType=%u, forbidDuration=%llu\n",
          ret, ClientNo(clientno), Empty(groupid), Empty(member), isBan, scopeType, forbidType,
          static_cast<unsigned long long>(forbidDuration));
  return ret;
}

int setGroupMessageRule(uint32_t* clientno, const char* groupid, int32_t notice, int32_t push) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_setGroupMessageRule(clientno, groupid, notice, push);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s,notice=%d,push=%d\n", ret, ClientNo(clientno), Empty(groupid),
          notice, push);
  return ret;
}

int setGroupMemberRole(uint32_t* clientno, const char* groupid, const char* member, int32_t role) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_setGroupMemberRole(clientno, groupid, member, role);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,groupid=%s,member=%s,role=%d\n", ret, ClientNo(clientno), Empty(groupid),
          Empty(member), role);
  return ret;
}
