// Group management requests and the dispatcher of their answers.
#include <cinttypes>

#include "QuvserviceManage/FamilyCommon.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/RequestArgs.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "base/MsgData.pb.h"
#include "group/ConfirmInviteJoinGroup.pb.h"
#include "group/ConfirmJoinGroup.pb.h"
#include "group/CreateGroup.pb.h"
#include "group/CreateGroupResp.pb.h"
#include "group/DeleteGroupMember.pb.h"
#include "group/DismissGroup.pb.h"
#include "group/ForbidMemberResp.pb.h"
#include "group/ForbidMemberSpeak.pb.h"
#include "group/GetGroupDetail.pb.h"
#include "group/GetGroupDetailResp.pb.h"
#include "group/GetGroupMemberDetail.pb.h"
#include "group/GetGroupMemberDetailResp.pb.h"
#include "group/GetGroupMembers.pb.h"
#include "group/GetGroupMembersResp.pb.h"
#include "group/GetOwnerGroups.pb.h"
#include "group/GetOwnerGroupsResp.pb.h"
#include "group/InviteJoinGroup.pb.h"
#include "group/InviteJoinGroupResp.pb.h"
#include "group/JoinGroup.pb.h"
#include "group/ModifyGroup.pb.h"
#include "group/ModifyMemberCard.pb.h"
#include "group/QueryGroupMemberCard.pb.h"
#include "group/QueryGroupMemberCardResp.pb.h"
#include "group/QuitGroup.pb.h"
#include "group/SearchGroups.pb.h"
#include "group/SearchGroupsResp.pb.h"
#include "group/SetGroupMemberRole.pb.h"
#include "group/SetGroupMessagRule.pb.h"
#include "login/SendMsgBlackWordResp.pb.h"
#include "Quvprotobuf/ContentCodec.h"

namespace vantor {

using namespace family;

namespace {

// Every group request built by QueueGroupEnvelope or QueuePlainGroupWrapper carries this one outer
// type, and the operation itself travels one level deeper as msgGroupType. The same number 14 in
// GroupOperation (kOpMembers) belongs to that inner level, so the two never compete.
constexpr int kGroupProtoType = 14;

// These numbers are used in both directions: requests put them into the inner message type, and
// onGroupMessageManage switches on the same values to pick the slot for the answer. Changing one
// therefore changes what is sent and what is recognised. The card and message rule entries (16,
// 17, 18) serve only the answer side here, since their requests go out under the outer types
// below.
enum GroupOperation {
  kOpCreate = 1,
  kOpDismiss = 2,
  kOpSendMessage = 3,
  kOpQuit = 4,
  kOpJoin = 5,
  kOpOwnGroups = 9,
  kOpForbidSpeak = 10,
  kOpSearch = 13,
  kOpMembers = 14,
  kOpDeleteMembers = 15,
  kOpMemberCard = 16,
  kOpModifyCard = 17,
  kOpMessageRule = 18,
  kOpMemberRole = 19,
  kOpDetail = 20,
  kOpMemberDetail = 21,
};

// The seven types from here on are outer types of their own. Requests using them go through
// QueueOwnProtoType without an inner operation number, and their answers reach
// onGroupOwnProtoTypeAnswer by route instead of onGroupMessageManage.
constexpr int kReplyJoinGroupType = 1134;
constexpr int kInviteJoinGroupType = 1135;
constexpr int kReplyInviteJoinGroupType = 40;
constexpr int kModifyGroupType = 39;
constexpr int kMemberCardType = 44;
constexpr int kModifyMemberCardType = 45;
constexpr int kMessageRuleType = 46;

// Lets the request methods log before any argument is checked: a null pointer is printed as
// 4294967295 (~0u) rather than being dereferenced.
unsigned LogSerial(const int32_t* clientNo) { return clientNo ? static_cast<unsigned>(*clientNo) : ~0u; }

// Splits off a leading minus, lets ParseDecimalId read the digits as an unsigned magnitude, then
// checks the range before the sign goes back on. On any failure *value keeps its old content, so
// callers must test the result first.
bool ParseSignedId(const char* text, int64_t* value) {
  if (text == nullptr) return false;
  const bool negative = text[0] == '-';
  uint64_t magnitude = 0;
  if (!ParseDecimalId(negative ? text + 1 : text, &magnitude)) return false;
  // The negative side reaches one further than the positive one. "-9223372036854775808" has
  // magnitude 2^63, which equals INT64_MAX + 1 and passes, while the same digits without the sign
  // are refused. The negation below is done in unsigned arithmetic because negating that value as
  // int64_t would overflow.
  if (magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1u : 0u)) return false;
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Only a 200 answer with data is decoded; a failed decode, one that lacks a
// required field too unless `complete` is false, reports 171132.
bool DecodeData(const std::string& data, google::protobuf::MessageLite* message, int* reason,
                bool complete = true) {
  // A false result is not always an error. A refusal keeps the server's reason, and a 200 answer
  // with empty data stays 200, so the caller reports success without any content. Only a failed
  // decode rewrites *reason.
  if (*reason != kReasonOk || data.empty()) return false;
  if (complete ? DecodeCompletePayload(data, message) : DecodePayload(data, message)) return true;
  *reason = kErrCoding;
  return false;
}

// An absent flag and any value other than 1 both read as false. This lets the JSON builders write
// isDiscuss unconditionally, while their other fields appear only when the answer has them.
bool IsDiscuss(bool has, uint32_t value) { return has && value == 1; }

// An answer without groups yields an empty string, not an object with an empty array. The caller
// passes that on as "", so the receiver must accept empty text as well as JSON.
std::string OwnGroupsJson(const GetOwnerGroupsRespInner& answer) {
  if (answer.groups_size() == 0) return std::string();
  Json root;
  cJSON* groups = cJSON_AddArrayToObject(root.get(), "groups");
  for (const auto& g : answer.groups()) {
    // The new object belongs to nobody until cJSON_AddItemToArray hands it to the array at the end
    // of the pass. An early exit added between the two would leak it.
    cJSON* o = cJSON_CreateObject();
    if (g.has_groupid()) AddU64Text(o, "groupId", g.groupid());
    if (g.has_name()) AddText(o, "name", g.name());
    if (g.has_owner()) AddU64Text(o, "owner", g.owner());
    if (g.has_permission()) AddNumber(o, "permission", g.permission());
    if (g.has_isnotice()) AddNumber(o, "isNotice", g.isnotice());
    if (g.has_scope()) AddNumber(o, "scope", g.scope());
    if (g.has_numbers()) AddNumber(o, "numbers", g.numbers());
    if (g.has_createdate()) AddText(o, "createdate", g.createdate());
    cJSON_AddBoolToObject(o, "isDiscuss", IsDiscuss(g.has_isdiscuss(), g.isdiscuss()));
    if (g.has_type()) AddNumber(o, "type", g.type());
    if (g.has_groupdomain()) AddText(o, "groupDomain", g.groupdomain());
    cJSON_AddItemToArray(groups, o);
  }
  return root.Print();
}

// No hits give an empty string, which ReportJson turns into a null pointer, so a successful search
// without results arrives as reason 200 with no text. The owner is a text field in this message,
// whereas OwnGroupsJson converts a numeric one.
std::string SearchJson(const SearchGroupsRespInner& answer) {
  if (answer.groups_size() == 0) return std::string();
  Json root;
  cJSON* groups = cJSON_AddArrayToObject(root.get(), "groups");
  for (const auto& g : answer.groups()) {
    cJSON* o = cJSON_CreateObject();
    if (g.has_groupid()) AddU64Text(o, "groupId", g.groupid());
    if (g.has_name()) AddText(o, "name", g.name());
    if (g.has_owner()) AddText(o, "owner", g.owner());
    if (g.has_permission()) AddNumber(o, "permission", g.permission());
    if (g.has_declared()) AddText(o, "declared", g.declared());
    if (g.has_scope()) AddNumber(o, "scope", g.scope());
    if (g.has_numbers()) AddNumber(o, "numbers", g.numbers());
    if (g.has_groupdomain()) AddText(o, "groupDomain", g.groupdomain());
    cJSON_AddItemToArray(groups, o);
  }
  return root.Print();
}

// The group id and the server time sit on the root beside the array, so the early return for an
// empty member list drops them too. A receiver cannot count on servertime when a page has no
// members.
std::string MembersJson(const group::GetGroupMembersRespInner& answer) {
  if (answer.members_size() == 0) return std::string();
  Json root;
  if (answer.has_groupid()) AddU64Text(root.get(), "groupid", answer.groupid());
  cJSON* members = cJSON_AddArrayToObject(root.get(), "members");
  for (const auto& m : answer.members()) {
    cJSON* o = cJSON_CreateObject();
    if (m.has_nickname()) AddText(o, "nickName", m.nickname());
    if (m.has_member()) AddU64Text(o, "member", m.member());
    if (m.has_speakstate()) AddNumber(o, "speakState", m.speakstate());
    if (m.has_role()) AddNumber(o, "role", m.role());
    if (m.has_sex()) AddNumber(o, "sex", m.sex());
    if (m.has_forbidtype()) AddNumber(o, "forbidType", m.forbidtype());
    // cJSON stores numbers as double, hence the casts of the duration and time fields. A double
    // holds whole numbers exactly up to 2^53, far beyond ordinary time values in seconds or
    // milliseconds.
    if (m.has_forbidduration()) AddNumber(o, "forbidduration", static_cast<double>(m.forbidduration()));
    if (m.has_forbidstarttime()) AddNumber(o, "forbidstarttime", static_cast<double>(m.forbidstarttime()));
    if (m.has_realname()) AddText(o, "realName", m.realname());
    cJSON_AddItemToArray(members, o);
  }
  if (answer.has_servertime()) AddNumber(root.get(), "servertime", static_cast<double>(answer.servertime()));
  return root.Print();
}

// Serves both ways a card answer can arrive: as an inner operation and as an answer with its own
// outer type. There is no early return, so a decoded answer always gives the printed root object,
// even when none of its fields is set.
std::string MemberCardJson(const QueryGroupMemberCardRespInner& a) {
  Json root;
  cJSON* o = root.get();
  if (a.has_display()) AddText(o, "display", a.display());
  if (a.has_groupid()) AddText(o, "groupid", a.groupid());
  if (a.has_mail()) AddText(o, "mail", a.mail());
  if (a.has_member()) AddText(o, "member", a.member());
  if (a.has_phone()) AddText(o, "phone", a.phone());
  if (a.has_remark()) AddText(o, "remark", a.remark());
  if (a.has_speakstate()) AddNumber(o, "speakState", a.speakstate());
  if (a.has_role()) AddNumber(o, "role", a.role());
  if (a.has_sex()) AddNumber(o, "sex", a.sex());
  return root.Print();
}

// The key names and value kinds are what the application parses, and they differ between builders:
// the owner is a number here but text in the two group lists. Making them uniform would change the
// interface.
std::string DetailJson(const group::GetGroupDetailRespInner& a) {
  Json root;
  cJSON* o = root.get();
  if (a.has_createdate()) AddText(o, "createdate", a.createdate());
  if (a.has_declared()) AddText(o, "declared", a.declared());
  if (a.has_name()) AddText(o, "name", a.name());
  if (a.has_owner()) AddNumber(o, "owner", static_cast<double>(a.owner()));
  if (a.has_type()) AddNumber(o, "type", a.type());
  if (a.has_province()) AddText(o, "province", a.province());
  if (a.has_isforbid()) AddNumber(o, "isforbid", a.isforbid());
  if (a.has_city()) AddText(o, "city", a.city());
  // The remark leaves as Base64 text, so the receiver has to decode it. The other texts of this
  // object, and the remark in MemberCardJson, are written as they came.
  if (a.has_remark()) AddText(o, "remark", proto::Base64Encode(a.remark()));
  if (a.has_scope()) AddNumber(o, "scope", a.scope());
  if (a.has_numbers()) AddNumber(o, "numbers", a.numbers());
  if (a.has_isnotice()) AddNumber(o, "isNotice", a.isnotice());
  if (a.has_apple()) AddNumber(o, "apple", a.apple());
  if (a.has_permission()) AddNumber(o, "permission", a.permission());
  cJSON_AddBoolToObject(o, "isDiscuss", IsDiscuss(a.has_isdiscuss(), a.isdiscuss()));
  if (a.has_anonymity()) AddNumber(o, "anonymity", a.anonymity());
  return root.Print();
}

std::string MemberDetailJson(const group::GroupMemberDetail& a) {
  Json root;
  cJSON* o = root.get();
  if (a.has_groupid()) AddNumber(o, "groupId", static_cast<double>(a.groupid()));
  if (a.has_member()) AddNumber(o, "member", static_cast<double>(a.member()));
  if (a.has_nickname()) AddText(o, "nickName", a.nickname());
  if (a.has_speakstate()) AddNumber(o, "speakState", a.speakstate());
  if (a.has_role()) AddNumber(o, "role", a.role());
  if (a.has_sex()) AddNumber(o, "sex", a.sex());
  if (a.has_forbidtype()) AddNumber(o, "forbidType", a.forbidtype());
  if (a.has_realname()) AddText(o, "realName", a.realname());
  return root.Print();
}

// The group id and member are written without a presence check, so both keys are always there, and
// an unset field shows its protobuf default. The remaining keys appear only when the answer has
// them.
std::string ForbidJson(const group::ForbidMemberSpeakResp& a) {
  Json root;
  cJSON* o = root.get();
  AddNumber(o, "groupid", static_cast<double>(a.groupid()));
  AddNumber(o, "member", static_cast<double>(a.member()));
  if (a.has_forbidtype()) AddNumber(o, "forbidtype", a.forbidtype());
  if (a.has_forbidstarttime()) AddNumber(o, "forbidstarttime", static_cast<double>(a.forbidstarttime()));
  if (a.has_forbidduration()) AddNumber(o, "forbidduration", static_cast<double>(a.forbidduration()));
  if (a.has_forbidstate()) AddNumber(o, "forbidstate", a.forbidstate());
  if (a.has_allforbid()) AddNumber(o, "allforbid", a.allforbid());
  return root.Print();
}

// Only the members that could not be invited are listed. With no such entry the text is empty and
// ReportJson passes null, so reason 200 with null text means the answer named no failures.
std::string InviteJson(const InviteJoinGroupRespInner& a) {
  if (a.failinfos_size() == 0) return std::string();
  Json root;
  cJSON* list = cJSON_AddArrayToObject(root.get(), "failInfos");
  for (const auto& f : a.failinfos()) {
    cJSON* o = cJSON_CreateObject();
    if (f.has_member()) AddText(o, "member", f.member());
    if (f.has_reason()) AddNumber(o, "reason", f.reason());
    cJSON_AddItemToArray(list, o);
  }
  return root.Print();
}

// The pointer borrows the string's buffer. The string must be a local that outlives the slot call,
// as in ReportJson; passing a temporary and keeping the pointer afterwards would leave it
// dangling.
const char* JsonOrNull(const std::string& json) { return json.empty() ? nullptr : json.c_str(); }

// One answer of a JSON-reporting operation: decode `data` into M, build its
// text, log and call `slot`.
template <class M, class Build>
int ReportJson(ServiceManagerPeers* core, int slot, const std::string& data, uint32_t clientNo, int reason,
               Build build) {
  // The reason parameter is a private copy that DecodeData may turn into kErrCoding, so the slot
  // and the caller both see the outcome after decoding. The builder runs only on a decoded answer,
  // but the slot is called in every case, with null text when there is nothing to show, so a
  // failed request is reported as well.
  M answer;
  std::string json;
  if (DecodeData(data, &answer, &reason)) json = build(answer);
  QUV_LOG_INFO("jsonString=%s", TraceJson(json.c_str()).c_str());
  CallSlot<JsonSlotFn>(core, slot, clientNo, reason, JsonOrNull(json));
  return reason;
}

}  // namespace

// Common exit for most operations of the shared outer type. The message is encoded here, and
// PacketSerializeMsgDataToReq receives the operation number separately. The router is the group id
// text where the caller has one and null otherwise; front is true only for join requests.
int QuvserviceManage::QueueGroupEnvelope(int32_t* clientNo, int msgGroupType,
                                         const google::protobuf::MessageLite& message, const char* router,
                                         bool front) {
  int result = 0;
  const std::string bytes = EncodePayload(message, &result);
  if (result != 0) return kErrCoding;
  // The length goes along with the pointer because encoded protobuf may contain zero bytes, so the
  // buffer cannot be treated as a C string.
  return PacketSerializeMsgDataToReq(clientNo, kGroupProtoType, msgGroupType, bytes.data(),
                                     static_cast<int>(bytes.size()), router, true, 0, front);
}

// Builds the inner wrapper itself: the message is encoded into the data field, then the wrapper
// around it is encoded again. This is the same two-level shape that onGroupMessageManage unpacks.
// Search, member list and member role use this path, which takes no router.
int QuvserviceManage::QueuePlainGroupWrapper(int32_t* clientNo, int msgGroupType,
                                             const google::protobuf::MessageLite& message) {
  int result = 0;
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(static_cast<uint32_t>(msgGroupType));
  wrapper.set_data(EncodePayload(message, &result));
  // Both encodes report through the same result variable, so the first outcome has to be tested
  // before the second encode can replace it. Otherwise a wrapper with broken content could be
  // queued.
  if (result != 0) return kErrCoding;
  const std::string bytes = EncodePayload(wrapper, &result);
  if (result != 0) return kErrCoding;
  return MsgLiteProtobufAndPutReqMessage(clientNo, kGroupProtoType, bytes.data(),
                                         static_cast<unsigned>(bytes.size()), msgGroupType, 0, 0);
}

// Only the group name is mandatory. Empty optional texts are left out of the message, while scope
// and permission are sent even when 0. The new group's id is not known here; it comes with the
// answer through slot 24.
int QuvserviceManage::AsynCreateGroup(int32_t* clientNo, const char* groupName, int type, const char* province,
                                      const char* city, int scope, const char* declared, int permission,
                                      int isDismiss, const char* groupDomain, bool isDiscuss) {
  QUV_LOG_INFO(
      "clientno=%u,groupName=%s,type=%d,province=%s,city=%s,scope=%d,declared=%s,permission=%d,isDismiss=%d,"
      "groupDomain=%s,isDiscuss=%d",
      LogSerial(clientNo), OrNull(groupName), type, OrNull(province), OrNull(city), scope, OrNull(declared),
      permission, isDismiss, OrNull(groupDomain), isDiscuss ? 1 : 0);
  if (!NonEmpty(groupName)) return kErrMissing;
  CreateGroupInner message;
  message.set_userid(accountNumber());
  message.set_groupname(groupName);
  // Here -1 means "not given", so type 0 is a real value and is sent. AsynModifyGroup differs: it
  // leaves out 0 as well.
  if (type != -1) message.set_type(static_cast<uint32_t>(type));
  if (NonEmpty(province)) message.set_province(province);
  if (NonEmpty(city)) message.set_city(city);
  message.set_scope(static_cast<uint32_t>(scope));
  if (NonEmpty(declared)) message.set_declared(declared);
  message.set_permission(static_cast<uint32_t>(permission));
  if (isDismiss > 0) message.set_isdismiss(static_cast<uint32_t>(isDismiss));
  if (NonEmpty(groupDomain)) message.set_groupdomain(groupDomain);
  // The field is set to 1 or not at all, which matches IsDiscuss on the answer side, where a
  // missing field reads as false.
  if (isDiscuss) message.set_isdiscuss(1);
  // There is no group id to route by yet, hence the null router.
  return QueueGroupEnvelope(clientNo, kOpCreate, message, nullptr, false);
}

int QuvserviceManage::AsynDismissGroup(int32_t* clientNo, const char* groupId) {
  QUV_LOG_INFO("clientno=%u,groupid=%s", LogSerial(clientNo), OrNull(groupId));
  uint64_t group = 0;
  // A malformed id gives the same kErrMissing as an absent one, and nothing is queued. The parsed
  // number goes into the message, while the caller's original text is reused as the router.
  if (!ParseDecimalId(groupId, &group)) return kErrMissing;
  DismissGroupInner message;
  message.set_userid(accountNumber());
  message.set_groupid(group);
  return QueueGroupEnvelope(clientNo, kOpDismiss, message, groupId, false);
}

int QuvserviceManage::AsynQuitGroup(int32_t* clientNo, const char* groupId) {
  QUV_LOG_INFO("clientno=%u,groupid=%s", LogSerial(clientNo), OrNull(groupId));
  QUV_CATEGORY_LOG("Group", spdlog::level::info, "Quit group, clientno=({}), groupid=({})", LogSerial(clientNo),
                   OrNull(groupId));
  uint64_t group = 0;
  if (!ParseDecimalId(groupId, &group)) return kErrMissing;
  QuitGroupInner message;
  message.set_groupid(group);
  message.set_userid(accountNumber());
  return QueueGroupEnvelope(clientNo, kOpQuit, message, groupId, false);
}

int QuvserviceManage::AsynJoinGroup(int32_t* clientNo, const char* groupId, const char* declared) {
  QUV_LOG_INFO("clientno=%u,groupid=%s,declared=%s", LogSerial(clientNo), OrNull(groupId), OrNull(declared));
  QUV_CATEGORY_LOG("Group", spdlog::level::info, "Join group, clientno=({}), groupuid=({}), declared=({})",
                   LogSerial(clientNo), OrNull(groupId), OrNull(declared));
  uint64_t group = 0;
  if (!ParseDecimalId(groupId, &group)) {
    QUV_CATEGORY_LOG("Group", spdlog::level::err, "Join group error, bad groupid");
    return kErrMissing;
  }
  JoinGroupInner message;
  message.set_userid(accountNumber());
  message.set_groupid(group);
  if (NonEmpty(declared)) message.set_declared(declared);
  // The only request that passes true for front; the other callers of QueueGroupEnvelope pass
  // false. The result is kept in a variable so that an encoding failure can be logged apart from
  // whatever the queueing step returns.
  const int result = QueueGroupEnvelope(clientNo, kOpJoin, message, groupId, true);
  if (result == kErrCoding) QUV_CATEGORY_LOG("Group", spdlog::level::err, "Join group, encode message error");
  return result;
}

// Identifies the replying user by login name and keeps the ids as text, so unlike the methods that
// parse ids it checks only that they are not empty. The optional comma list adds further members
// beside the mandatory one: "11,12" becomes two member entries, and a null list adds none.
int QuvserviceManage::AsynReplyRequestJoinGroup(int32_t* clientNo, const char* groupId, const char* member,
                                                int confirm, const char* memberList) {
  QUV_LOG_INFO("clientno=%u,groupid=%s,member=%s,confirm=%d", LogSerial(clientNo), OrNull(groupId), OrNull(member),
               confirm);
  if (!NonEmpty(groupId) || !NonEmpty(member)) return kErrMissing;
  ConfirmJoinGroupInner message;
  message.set_username(loginUserName());
  message.set_groupid(groupId);
  message.set_member(member);
  message.set_confirm(static_cast<uint32_t>(confirm));
  if (memberList != nullptr) {
    for (const std::string& item : proto::SplitCommaList(memberList)) message.add_members()->set_member(item);
  }
  return QueueOwnProtoType(clientNo, kReplyJoinGroupType, message);
}

int QuvserviceManage::AsynInviteJoinGroup(int32_t* clientNo, const char* groupId, const char* declared,
                                          const char* const* members, int memberCount, int confirm) {
  QUV_LOG_INFO("clientno=%u,groupid=%s,declard=%s,membercount=%d,confirm=%d", LogSerial(clientNo), OrNull(groupId),
               OrNull(declared), memberCount, confirm);
  if (!NonEmpty(groupId) || members == nullptr || memberCount < 1) return kErrMissing;
  // Every entry is checked before the message is built, because copying a null char pointer into a
  // string field is undefined behaviour. One null entry refuses the whole invitation rather than
  // skipping that member.
  for (int i = 0; i < memberCount; ++i) {
    if (members[i] == nullptr) return kErrMissing;
  }
  InviteJoinGroupInner message;
  message.set_username(loginUserName());
  message.set_groupid(groupId);
  for (int i = 0; i < memberCount; ++i) message.add_members(members[i]);
  message.set_confirm(static_cast<uint32_t>(confirm));
  if (declared != nullptr) message.set_declared(declared);
  return QueueOwnProtoType(clientNo, kInviteJoinGroupType, message);
}

// The message names the group, the inviter and the decision. Unlike the reply to a join request,
// it has no field set here for the user who answers.
int QuvserviceManage::AsynReplyInviteJoinGroup(int32_t* clientNo, const char* groupId, const char* invitor,
                                               int confirm) {
  QUV_LOG_INFO("clientno=%u,groupid=%s,invitor=%s,confirm=%d", LogSerial(clientNo), OrNull(groupId), OrNull(invitor),
               confirm);
  if (!NonEmpty(groupId) || !NonEmpty(invitor)) return kErrMissing;
  ConfirmInviteJoinGroupInner message;
  message.set_groupid(groupId);
  message.set_confirm(static_cast<uint32_t>(confirm));
  message.set_invitor(invitor);
  return QueueOwnProtoType(clientNo, kReplyInviteJoinGroupType, message);
}

int QuvserviceManage::AsynQueryOwnGroup(int32_t* clientNo, const char* borderGroupId, int pageSize, int target) {
  QUV_LOG_INFO("clientno=%u,borderGroupid=%s,pageSize=%d,target=%d", LogSerial(clientNo), OrNull(borderGroupId),
               pageSize, target);
  GetOwnerGroupsInner message;
  message.set_userid(accountNumber());
  message.set_pagesize(pageSize);
  if (target != 0) message.set_target(static_cast<uint32_t>(target));
  // A null or empty border id is valid and asks without a starting point, in which case the router
  // is null too. A border id that is given but not numeric is refused rather than ignored, since
  // dropping it would silently query from a different position.
  const bool border = NonEmpty(borderGroupId);
  if (border) {
    uint64_t id = 0;
    if (!ParseDecimalId(borderGroupId, &id)) return kErrMissing;
    message.set_bordergroupid(id);
  }
  return QueueGroupEnvelope(clientNo, kOpOwnGroups, message, border ? borderGroupId : nullptr, false);
}

int QuvserviceManage::AsynQueryGroupDetail(int32_t* clientNo, const char* groupId) {
  QUV_LOG_INFO("clientno=%u,groupid=%s", LogSerial(clientNo), OrNull(groupId));
  uint64_t group = 0;
  if (!ParseDecimalId(groupId, &group)) return kErrMissing;
  group::GetGroupDetailInner message;
  message.set_userid(accountNumber());
  message.set_groupid(group);
  return QueueGroupEnvelope(clientNo, kOpDetail, message, groupId, false);
}

// The member asked about is always the logged-in account. There is no parameter for another
// member, so this returns the user's own details within the group.
int QuvserviceManage::AsynQueryGroupMemberDetail(int32_t* clientNo, const char* groupId) {
  QUV_LOG_INFO("clientno=%u,groupid=%s", LogSerial(clientNo), OrNull(groupId));
  uint64_t group = 0;
  if (!ParseDecimalId(groupId, &group)) return kErrMissing;
  group::GetGroupMemberDetailInner message;
  message.set_groupid(group);
  message.set_member(accountNumber());
  return QueueGroupEnvelope(clientNo, kOpMemberDetail, message, groupId, false);
}

// Unset fields are left out of the message, so the caller passes only what is to change. The group
// id is sent as text and checked only for being non-empty.
int QuvserviceManage::AsynModifyGroup(int32_t* clientNo, const char* groupId, const char* groupName, int type,
                                      const char* province, const char* city, int scope, const char* declared,
                                      int permission, const char* groupDomain) {
  QUV_LOG_INFO(
      "clientno=%u,groupid=%s,groupName=%s,type=%d,province=%s,city=%s,scopy=%d,declared=%s,permission=%d,"
      "groupDomain=%s",
      LogSerial(clientNo), OrNull(groupId), OrNull(groupName), type, OrNull(province), OrNull(city), scope,
      OrNull(declared), permission, OrNull(groupDomain));
  if (!NonEmpty(groupId)) return kErrMissing;
  ModifyGroupInner message;
  message.set_groupid(groupId);
  // Zero and negative values count as "not given" for type, scope and permission. None of the
  // three can therefore be set to 0 through this call.
  if (type > 0) message.set_type(static_cast<uint32_t>(type));
  if (scope > 0) message.set_scope(static_cast<uint32_t>(scope));
  if (permission > 0) message.set_permission(static_cast<uint32_t>(permission));
  // Null and "" differ here: null leaves the field out, while "" sends it as present and empty.
  // AsynCreateGroup treats both as absent, so the checks of the two methods must not be unified.
  if (groupName) message.set_groupname(groupName);
  if (province) message.set_province(province);
  if (city) message.set_city(city);
  if (declared) message.set_declared(declared);
  if (groupDomain) message.set_groupdomain(groupDomain);
  return QueueOwnProtoType(clientNo, kModifyGroupType, message);
}

// Fails at once without touching the client number or queueing anything, so no answer will ever
// follow for this call.
int QuvserviceManage::AsynGetPublicGroups(int32_t*) { return kErrNotSupported; }

int QuvserviceManage::AsynSearchPubliGroups(int32_t* clientNo, int searchType, const char* keyword, int pageNo,
                                            int pageSize) {
  QUV_LOG_INFO("clientno=%u,searchType=%d,keyword=%s,pageNo=%d,pageSize=%d", LogSerial(clientNo), searchType,
               OrNull(keyword), pageNo, pageSize);
  SearchGroupsInner message;
  message.set_userid(accountNumber());
  message.set_searchtype(static_cast<uint32_t>(searchType));
  message.set_pageno(static_cast<uint32_t>(pageNo));
  message.set_pagesize(static_cast<uint32_t>(pageSize));
  // An empty keyword is still sent as a present field; only null leaves it out.
  if (keyword) message.set_keyword(keyword);
  return QueuePlainGroupWrapper(clientNo, kOpSearch, message);
}

int QuvserviceManage::AsynQueryGroupMember(int32_t* clientNo, const char* groupId, const char* borderMember,
                                           int pageSize, int pageNum) {
  QUV_LOG_INFO("clientno=%u,groupid=%s,borderMember=%s,pageSize=%d,pageNum=%d", LogSerial(clientNo),
               OrNull(groupId), OrNull(borderMember), pageSize, pageNum);
  uint64_t group = 0;
  if (!ParseDecimalId(groupId, &group)) return kErrMissing;
  GetGroupMembersInner message;
  message.set_groupid(group);
  message.set_userid(accountNumber());
  message.set_pagesize(static_cast<uint32_t>(pageSize));
  // Page 0 is a real page and is sent, and a negative number leaves the field out. A caller that
  // pages by borderMember alone can pass -1.
  if (pageNum >= 0) message.set_pagenum(static_cast<uint32_t>(pageNum));
  if (NonEmpty(borderMember)) message.set_bordermember(borderMember);
  return QueuePlainGroupWrapper(clientNo, kOpMembers, message);
}

int QuvserviceManage::AsynDeleteGroupMember(int32_t* clientNo, const char* groupId, const char* memberList) {
  QUV_LOG_INFO("clientno=%u,groupid=%s,member=%s", LogSerial(clientNo), OrNull(groupId), OrNull(memberList));
  uint64_t group = 0;
  if (!ParseDecimalId(groupId, &group) || !NonEmpty(memberList)) return kErrMissing;
  DeleteGroupMemberInner message;
  message.set_userid(accountNumber());
  message.set_groupid(group);
  std::string logged = "[";
  // All items must be numeric. With "11,x" the second one fails and the method returns before
  // anything is queued, so a list is never deleted in part because of a bad entry.
  for (const std::string& item : proto::SplitCommaList(memberList)) {
    uint64_t member = 0;
    if (!ParseDecimalId(item.c_str(), &member)) return kErrMissing;
    message.add_memberlist(member);
    logged += item + "|";
  }
  // The closing bracket comes from the format string and the opening one from the variable: the
  // list "11,12" is collected as "[11|12|" and logged as memberList=[11|12|].
  QUV_LOG_INFO("memberList=%s]", logged.c_str());
  return QueueGroupEnvelope(clientNo, kOpDeleteMembers, message, groupId, false);
}

int QuvserviceManage::AsynQueryGroupMemberCard(int32_t* clientNo, const char* belong, const char* member) {
  QUV_LOG_INFO("clientno=%u,belong=%s,member=%s", LogSerial(clientNo), OrNull(belong), OrNull(member));
  if (!NonEmpty(belong) || !NonEmpty(member)) return kErrMissing;
  QueryGroupMemberCardInner message;
  message.set_member(member);
  message.set_belong(belong);
  return QueueOwnProtoType(clientNo, kMemberCardType, message);
}

int QuvserviceManage::AsynModifyMemberCard(int32_t* clientNo, const char* member, const char* display,
                                           const char* phone, const char* mail, const char* remark,
                                           const char* belong) {
  // Phone numbers and mail addresses are personal: only their presence is logged.
  QUV_LOG_INFO("clientno=%u,member=%s,display=%s,phone=%s,mail=%s,remark=%s,belong=%s", LogSerial(clientNo),
               OrNull(member), Masked(display), Masked(phone), Masked(mail), Masked(remark), OrNull(belong));
  if (!NonEmpty(member) || !NonEmpty(belong)) return kErrMissing;
  ModifyMemberCardInner message;
  message.set_member(member);
  message.set_belong(belong);
  // For the four optional texts null means "not given", while an empty string is sent as a
  // present, empty field. The presence checks are needed because a null pointer must not reach the
  // string setters.
  if (display) message.set_display(display);
  if (phone) message.set_phone(phone);
  if (mail) message.set_mail(mail);
  if (remark) message.set_remark(remark);
  return QueueOwnProtoType(clientNo, kModifyMemberCardType, message);
}

int QuvserviceManage::AsynForbidMemberSpeak(int32_t* clientNo, const char* groupId, const char* member, int isBan,
                                            int allForbid, int forbidType, uint64_t forbidDuration) {
  QUV_LOG_INFO("clientno=%u,groupid=%s,member=%s,isBan=%d, forbidType=%u, forbidDuration=%" PRIu64,
               LogSerial(clientNo), OrNull(groupId), OrNull(member), isBan, static_cast<unsigned>(forbidType),
               forbidDuration);
  uint64_t group = 0;
  if (!ParseDecimalId(groupId, &group)) return kErrMissing;
  group::ForbidMemberSpeakInner message;
  message.set_userid(accountNumber());
  message.set_groupid(group);
  message.set_isban(static_cast<uint32_t>(isBan));
  message.set_scopetype(static_cast<uint32_t>(allForbid));
  message.set_forbidtype(static_cast<uint32_t>(forbidType));
  message.set_forbidduration(forbidDuration);
  // A member is required only when allForbid is 0. Otherwise the member argument is not even
  // parsed, so null or any text is accepted there. Returning this late costs nothing, as the
  // message has not been queued yet.
  if (allForbid == 0) {
    uint64_t id = 0;
    if (!ParseDecimalId(member, &id)) return kErrMissing;
    message.set_member(id);
  }
  return QueueGroupEnvelope(clientNo, kOpForbidSpeak, message, groupId, false);
}

// Both settings are always sent, 0 included, so a caller that wants to change one must also pass
// the current value of the other.
int QuvserviceManage::AsynSetGroupMessageRule(int32_t* clientNo, const char* groupId, int notice, int push) {
  QUV_LOG_INFO("clientno=%u,groupid=%s,notice=%d,push=%d", LogSerial(clientNo), OrNull(groupId), notice, push);
  if (!NonEmpty(groupId)) return kErrMissing;
  SetGroupMessageRuleInner message;
  message.set_groupid(groupId);
  message.set_notice(static_cast<uint32_t>(notice));
  message.set_push(static_cast<uint32_t>(push));
  return QueueOwnProtoType(clientNo, kMessageRuleType, message);
}

int QuvserviceManage::AsynSetGroupMemberRole(int32_t* clientNo, const char* groupId, const char* member, int role) {
  QUV_LOG_INFO("clientno=%u,groupid=%s,member=%s,role=%d", LogSerial(clientNo), OrNull(groupId), OrNull(member),
               role);
  uint64_t group = 0;
  int64_t id = 0;
  // The group id is parsed as unsigned but the member as signed, because the role message holds it
  // as int64_t: "-7" is accepted as a member and becomes -7. A member above INT64_MAX is refused
  // here, although AsynDeleteGroupMember can take it.
  if (!ParseDecimalId(groupId, &group) || !ParseSignedId(member, &id)) return kErrMissing;
  SetGroupMemberRoleInner message;
  message.set_groupid(group);
  message.set_member(id);
  message.set_role(proto::NormaliseRole(role));
  return QueuePlainGroupWrapper(clientNo, kOpMemberRole, message);
}

// Answers arrive in two layers: the outer envelope gives the client number and the reason, and the
// wrapper inside gives the operation and its data. The operation chooses the slot, so an answer
// whose wrapper is empty, unreadable or of an unknown type calls no slot and returns kErrCoding.
int QuvserviceManage::onGroupMessageManage(const MsgLiteInner& envelope) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  const uint32_t clientNo = envelope.protoclientno();
  QUV_LOG_INFO("Group: clientno=%d, reason=%d", static_cast<int>(clientNo), reason);
  if (envelope.protodata().empty()) {
    QUV_LOG_ERR("MsgData is Null, Server Internel Error");
    return kErrCoding;
  }
  comm::MsgDataInner wrapper;
  if (!DecodePayload(envelope.protodata(), &wrapper)) {
    QUV_LOG_INFO("MsgData Decode Error");
    return kErrCoding;
  }
  const int op = static_cast<int>(wrapper.msgtype());
  QUV_LOG_DEBUG("Group: msgGroupType=%d", op);
  // A reference into the wrapper, not a copy, so it stays valid only while the wrapper is in
  // scope. The slot calls below all happen before it goes.
  const std::string& data = wrapper.data();
  ServiceManagerPeers* core = core_;
  switch (op) {
    case kOpCreate: {
      // Works on a copy because DecodeData may replace the reason with kErrCoding. The slot and
      // the return value must both use r; using the original reason would report 200 for an answer
      // that could not be read.
      int r = reason;
      CreateGroupRespInner answer;
      // The id goes on as its decimal text; an answer without one reads as
      // one without data: "" with its reason.
      const std::string id = DecodeData(data, &answer, &r, false) && answer.has_groupid()
                                 ? std::to_string(answer.groupid())
                                 : std::string();
      QUV_LOG_INFO("groupid=%s", id.c_str());
      CallSlot<TextIdSlotFn>(core, 24, clientNo, r, id.c_str());
      return r;
    }
    // For the operations with a plain slot the reason is the whole result, and any data in the
    // wrapper is ignored.
    case kOpDismiss: CallSlot<SimpleSlotFn>(core, 25, clientNo, reason); return reason;
    case kOpSendMessage: {
      int r = reason;
      SendMsgBlackWordResp answer;
      std::string json;
      // A decoded answer without extOpts still gives the printed root object, while missing data
      // or a refusal leaves the text empty and the slot gets null.
      if (DecodeData(data, &answer, &r)) {
        Json root;
        if (answer.has_extopts()) AddText(root.get(), "extOpts", answer.extopts());
        json = root.Print();
      }
      QUV_LOG_INFO("onAsyncSendGroupMessage,errcode=%d,protoclientno=%u,jsonString=%s \n", r, clientNo,
                   TraceJson(json.c_str()).c_str());
      CallSlot<JsonSlotFn>(core, 19, clientNo, r, JsonOrNull(json));
      return r;
    }
    case kOpQuit: CallSlot<SimpleSlotFn>(core, 26, clientNo, reason); return reason;
    case kOpJoin: CallSlot<SimpleSlotFn>(core, 27, clientNo, reason); return reason;
    // These operation numbers have no entry in GroupOperation and no slot. They are accepted
    // quietly with the server's reason, whereas an unknown number falls to the default branch and
    // returns kErrCoding.
    case 6: case 7: case 11: case 12: return reason;
    case kOpOwnGroups: {
      int r = reason;
      GetOwnerGroupsRespInner answer;
      std::string json;
      if (DecodeData(data, &answer, &r)) json = OwnGroupsJson(answer);
      // Passes "" when there are no groups, where ReportJson would pass null. Moving this case to
      // ReportJson would change what the application receives.
      CallSlot<JsonSlotFn>(core, 31, clientNo, r, json.c_str());
      return r;
    }
    case kOpForbidSpeak: {
      group::ForbidMemberSpeakResp answer;
      // Unlike DecodeData, this decodes whatever the reason is. A refusal that still carries a
      // complete state is therefore reported with both its reason and the JSON.
      if (data.empty() || !DecodeCompletePayload(data, &answer)) {
        QUV_LOG_ERR("msgid=%u, rease=%d", clientNo, reason);
        // A refusal or the answer time-out still ends the request for the
        // application, without a state.
        if (reason != kReasonOk) CallSlot<JsonSlotFn>(core, 41, clientNo, reason, nullptr);
        return reason;
      }
      const std::string json = ForbidJson(answer);
      QUV_LOG_INFO("retMessage:%s\n", TraceJson(json.c_str()).c_str());
      CallSlot<JsonSlotFn>(core, 41, clientNo, reason, json.c_str());
      return reason;
    }
    case kOpSearch:
      return ReportJson<SearchGroupsRespInner>(core, 36, data, clientNo, reason, SearchJson);
    case kOpMembers:
      return ReportJson<group::GetGroupMembersRespInner>(core, 37, data, clientNo, reason, MembersJson);
    case kOpDeleteMembers: CallSlot<SimpleSlotFn>(core, 38, clientNo, reason); return reason;
    case kOpMemberCard:
      // Slot 39 is also served by the kQueryMemberCard route in onGroupOwnProtoTypeAnswer, with
      // the same message and builder. A change to one place must be made in the other to keep both
      // answers alike; slots 40 and 42 are shared in the same way.
      return ReportJson<QueryGroupMemberCardRespInner>(core, 39, data, clientNo, reason, MemberCardJson);
    case kOpModifyCard: CallSlot<SimpleSlotFn>(core, 40, clientNo, reason); return reason;
    case kOpMessageRule: CallSlot<SimpleSlotFn>(core, 42, clientNo, reason); return reason;
    case kOpMemberRole: CallSlot<SimpleSlotFn>(core, 43, clientNo, reason); return reason;
    case kOpDetail:
      return ReportJson<group::GetGroupDetailRespInner>(core, 32, data, clientNo, reason, DetailJson);
    case kOpMemberDetail:
      return ReportJson<group::GroupMemberDetail>(core, 33, data, clientNo, reason, MemberDetailJson);
    default:
      QUV_LOG_INFO("MsgData msgType is not valid, msgGroupType=%d", op);
      return kErrCoding;
  }
}

// Here the envelope's data is the answer itself, with no wrapper to unpack, and the route takes
// the place of the operation number. Empty data is no error: ReportJson then calls its slot with
// the reason and null text.
int QuvserviceManage::onGroupOwnProtoTypeAnswer(ResponseRoute route, const MsgLiteInner& envelope) {
  const int reason = static_cast<int>(envelope.protoerrorcode());
  const uint32_t clientNo = envelope.protoclientno();
  const std::string& data = envelope.protodata();
  switch (route) {
    case ResponseRoute::kReplyJoinGroup: CallSlot<SimpleSlotFn>(core_, 28, clientNo, reason); return reason;
    case ResponseRoute::kInviteJoinGroup:
      return ReportJson<InviteJoinGroupRespInner>(core_, 29, data, clientNo, reason, InviteJson);
    case ResponseRoute::kReplyInviteJoinGroup: CallSlot<SimpleSlotFn>(core_, 30, clientNo, reason); return reason;
    case ResponseRoute::kModifyGroup: CallSlot<SimpleSlotFn>(core_, 34, clientNo, reason); return reason;
    case ResponseRoute::kQueryMemberCard:
      return ReportJson<QueryGroupMemberCardRespInner>(core_, 39, data, clientNo, reason, MemberCardJson);
    case ResponseRoute::kModifyMemberCard: CallSlot<SimpleSlotFn>(core_, 40, clientNo, reason); return reason;
    case ResponseRoute::kSetGroupMessageRule: CallSlot<SimpleSlotFn>(core_, 42, clientNo, reason); return reason;
    // A route not handled above calls no slot and just passes the server's reason back, unlike the
    // default branch of onGroupMessageManage, which returns kErrCoding.
    default: return reason;
  }
}

}  // namespace vantor
