// Converters of messages, people, devices and groups.
#include <cjson/cJSON.h>

#include <cstring>
#include <new>

#include "Utility/JsonParse.h"
#include "Utility/JsonParseFields.h"
#include "Utility/JsonParseLists.h"
#include "Utility/SdkBase64.h"
#include "Utility/SdkStrings.h"
#include "client/ClientQor.h"

namespace quvsdk {

using namespace json_fields;

namespace {

// The message id for de-duplication of an operation notice (types 21, 24
// and 25) from the notice's own decoded domain object.
void ReadOperationNotice(const cJSON* inner, int32_t msgType, char* versionId, size_t versionIdSize,
                         char* receiver, size_t receiverSize) {
  const std::string dateCreated = Text(inner, "dateCreated");
  const std::string deviceNo = Text(inner, "deviceno");
  const std::string msgId = Text(inner, "msgId");
  const std::string version = Text(inner, "version");
  std::string id;
  // For these two types the id is msgId when the notice names this very device, and
  // "dateCreated|version" otherwise. With date "1000", version "7" and another or no device
  // number, the id is "1000|7".
  if (msgType == 24 || msgType == 25) {
    const std::string localDevice = CClientQor::instance().GetLocalDeviceNo();
    id = deviceNo.empty() || deviceNo != localDevice ? dateCreated + "|" + version : msgId;
  } else if (!msgId.empty()) {
    id = msgId;
  } else if (!dateCreated.empty() && !version.empty()) {
    id = dateCreated + "|" + version;
  }
  // Written just when there is something to write, so the version id otherwise keeps the zeros of
  // the caller's memset.
  if (!id.empty()) CopyStringToBuffer(versionId, id.c_str(), versionIdSize);
  const std::string groupId = Text(inner, "groupid");
  // The group replaces the receiver the caller read from "msgReceiver". That is why callers read
  // the receiver before ReadDomain and work out the session after it.
  if (!groupId.empty()) CopyStringToBuffer(receiver, groupId.c_str(), receiverSize);
}

// "msgDomain", decoded: an operation notice's object makes the version id,
// any other text goes into the domain field.
template <size_t V, size_t R, size_t D>
void ReadDomain(const cJSON* object, int32_t msgType, char (&versionId)[V], char (&receiver)[R], char (&domainField)[D]) {
  // The sizes V, R and D are deduced from the array arguments, so the target fields must be real
  // char arrays; a pointer would not compile.
  const std::string domain = Base64DecodeText(Text(object, "msgDomain"));
  if (msgType == 21 || msgType == 24 || msgType == 25) {
    // An operation notice whose domain is not valid JSON falls through and is stored as plain
    // domain text, so nothing is lost. When it does parse, the domain field stays empty.
    if (cJSON* inner = CJsonParse::Parse(domain.c_str())) {
      ReadOperationNotice(inner, msgType, versionId, V, receiver, R);
      cJSON_Delete(inner);
      return;
    }
  }
  CopyStringToBuffer(domainField, domain.c_str(), D);
}

// The options of "extOpts", Base64 JSON of their own.
template <typename Record>
void ReadExtOpts(const cJSON* object, Record* m) {
  // Without usable options the fields keep the zeros the caller's memset gave them. Both message
  // records go through this template, so each needs fields with exactly the names used below.
  cJSON* ext = CJsonParse::Parse(Base64DecodeText(Text(object, "extOpts")).c_str());
  if (ext == nullptr) return;
  QUV_INT(m, ext, isat);
  QUV_INT(m, ext, isSave);
  QUV_INT(m, ext, isOfflinePush);
  QUV_INT(m, ext, isHint);
  QUV_INT(m, ext, isSyncMsg);
  QUV_TEXT(m, ext, url);
  QUV_TEXT(m, ext, title);
  QUV_TEXT(m, ext, imagePath);
  QUV_TEXT(m, ext, desc);
  QUV_INT64(m, ext, originFileLen);
  QUV_TEXT(m, ext, apsalert);
  cJSON_Delete(ext);
}

// A receiver starting with "g" is a group; a private session is named after
// the other party.
template <size_t S, size_t R>
void ReadSession(const char* sender, const char (&receiver)[R], int32_t* isGroup, char (&sessionId)[S]) {
  // "g1234" sets the group flag and becomes the session id itself. An empty receiver starts with
  // the terminating zero and is treated as a private session.
  if (receiver[0] == 'g' || receiver[0] == 'G') {
    *isGroup = 1;
    CopyStringToBuffer(sessionId, receiver, S);
    return;
  }
  *isGroup = 0;
  // Both directions of a private chat land in one session. For the local account "1001", a message
  // it sends to "1002" and a reply from "1002" both give the session id "1002".
  const bool sentByMe = CClientQor::instance().GetAccount() == sender;
  CopyStringToBuffer(sessionId, sentByMe ? receiver : sender, S);
}

// Copies a text field between the two message records, with the target's
// width.
template <size_t N, size_t M>
void CopyField(char (&to)[N], const char (&from)[M]) {
  // Bounding by N matters where the two records give the same text different widths; the width of
  // the source plays no part in the limit.
  CopyStringToBuffer(to, from, N);
}

}  // namespace

// The order of steps matters: the type and the receiver must be known before ReadDomain, which may
// replace the receiver with a group id, and ReadSession needs the final receiver. Missing keys
// rely on the memset at the start.
bool CJsonParse::JsonToMessage(const cJSON* object, MessageInfo* m, int32_t* mcmEvent) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  // A refused message leaves the record zeroed, and *mcmEvent is not written.
  if (!ChatTextFits(sizeof m->msgContent, object, "quvsdk::CJsonParse::JsonToMessage")) return false;
  QUV_TEXT(m, object, groupId);
  QUV_INT(m, object, msgType);
  QUV_BASE64(m, object, msgContent);
  CopyText(m->sender, sizeof m->sender, object, "msgSender");
  CopyText(m->receiver, sizeof m->receiver, object, "msgReceiver");
  ReadDomain(object, m->msgType, m->msgVersionId, m->receiver, m->userData);
  CopyText(m->fileName, sizeof m->fileName, object, "msgFileName");
  CopyText(m->fileUrl, sizeof m->fileUrl, object, "msgFileUrl");
  m->fileSize = static_cast<uint64_t>(Int64(object, "msgFileSize"));
  CopyText(m->dateCreated, sizeof m->dateCreated, object, "msgDateCreated");
  QUV_TEXT(m, object, msgId);
  // The sender's nickname is kept in extText; the two record converters below map it to
  // msgSenderNick and back.
  CopyText(m->extText, sizeof m->extText, object, "msgSenderNick");
  QUV_INT(m, object, msgType);
  ReadExtOpts(object, m);
  // Passed out separately, and a caller that does not need it may give null.
  if (mcmEvent != nullptr) *mcmEvent = Int(object, "mcmEvent");
  ReadSession(m->sender, m->receiver, &m->sessionType, m->sessionId);
  return true;
}

// Text that does not parse leaves the message as it was, while a refusal inside JsonToMessage
// leaves it cleared. The tree can be deleted at once because the record holds its own copies in
// fixed buffers.
bool CJsonParse::JsonTextToMessage(const char* text, MessageInfo* message, int32_t* mcmEvent) {
  if (text == nullptr || message == nullptr) return false;
  cJSON* root = Parse(text);
  if (root == nullptr) return false;
  const bool ok = JsonToMessage(root, message, mcmEvent);
  cJSON_Delete(root);
  return ok;
}

// Follows the same order as JsonToMessage: type and receiver, then the domain, then the session.
// The difference lies in the version and in the message id, which is built here and not read.
bool CJsonParse::JsonToSyncMessage(const cJSON* object, SyncMessageInfo* m) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  if (!ChatTextFits(sizeof m->msgContent, object, "quvsdk::CJsonParse::JsonToSyncMessage")) return false;
  QUV_INT(m, object, msgType);
  QUV_BASE64(m, object, msgContent);
  QUV_TEXT(m, object, msgSender);
  QUV_TEXT(m, object, msgReceiver);
  ReadDomain(object, m->msgType, m->msgVersionId, m->msgReceiver, m->msgDomain);
  QUV_TEXT(m, object, msgFileName);
  QUV_TEXT(m, object, msgFileUrl);
  QUV_INT64(m, object, msgFileSize);
  QUV_TEXT(m, object, msgDateCreated);
  // Kept as text because it is used twice, as a number for the version field and unchanged inside
  // the id.
  const std::string version = Text(object, "version");
  m->version = StringToInt64(version);
  // Joins the creation date and the version: "1000" and "42" give "1000|42". msgDateCreated must
  // therefore be filled before this line. The id has the same shape as the one ReadOperationNotice
  // builds, so the two can be compared.
  CopyStringToBuffer(m->msgId, (std::string(m->msgDateCreated) + "|" + version).c_str(), sizeof m->msgId);
  QUV_TEXT(m, object, msgSenderNick);
  QUV_TEXT(m, object, msgData);
  QUV_INT(m, object, mcmEvent);
  QUV_INT(m, object, msgCompressLen);
  ReadExtOpts(object, m);
  ReadSession(m->msgSender, m->msgReceiver, &m->isGroup, m->sessionId);
  QUV_INT(m, object, mcmEvent);
  return true;
}

// Has its own loop instead of ConvertList so that it can report the versions of messages left out
// for the length of their content. Those go into refused when the caller passes it; the others are
// appended in order.
bool CJsonParse::JsonToSyncMessageList(const char* text, std::vector<SyncMessageInfo>* list,
                                       std::vector<uint64_t>* refused) {
  if (text == nullptr || list == nullptr) return false;
  cJSON* root = Parse(text);
  if (root == nullptr) return false;
  const cJSON* array = FindDirectItem(root, "messages");
  const size_t most = MaxListEntries(sizeof(SyncMessageInfo));
  for (const cJSON* element = cJSON_IsArray(array) ? array->child : nullptr; element != nullptr;
       element = element->next) {
    // Entries already in the list when the call starts count towards the limit. Messages after the
    // break are not added to refused.
    if (list->size() >= most) {
      WriteSdkLog(__LINE__, "      list \"messages\": the elements beyond the first %zu are refused", most);
      break;
    }
    SyncMessageInfo record;
    if (JsonToSyncMessage(element, &record)) {
      // Repeats the length test to tell a content that is too long from other failures. The size
      // must be that of the same msgContent field JsonToSyncMessage checked. The version is read
      // from the element again, since the refused record was cleared.
      list->push_back(record);
    } else if (refused != nullptr && !Base64TextFits(sizeof record.msgContent, element, "msgContent")) {
      // Left out for its content's length.
      refused->push_back(static_cast<uint64_t>(StringToInt64(Text(element, "version"))));
    }
  }
  cJSON_Delete(root);
  return true;
}

// The version comes from the caller because MessageInfo has none. msgData, mcmEvent and
// msgCompressLen have no source here and stay zero, and the message's groupId is not carried over.
bool CJsonParse::MessageToSyncMessage(SyncMessageInfo* out, const MessageInfo* m, uint64_t version) {
  if (out == nullptr || m == nullptr) return false;
  std::memset(out, 0, sizeof *out);
  out->version = static_cast<int64_t>(version);
  CopyField(out->msgId, m->msgId);
  CopyField(out->msgContent, m->msgContent);
  CopyField(out->msgSender, m->sender);
  CopyField(out->msgReceiver, m->receiver);
  CopyField(out->msgDomain, m->userData);
  CopyField(out->msgFileName, m->fileName);
  CopyField(out->msgFileUrl, m->fileUrl);
  CopyField(out->msgDateCreated, m->dateCreated);
  CopyField(out->msgSenderNick, m->extText);
  CopyField(out->sessionId, m->sessionId);
  CopyField(out->msgVersionId, m->msgVersionId);
  out->msgType = m->msgType;
  // Both fields hold the flag ReadSession sets, 1 for a group and 0 for a private session, under
  // different names.
  out->isGroup = m->sessionType;
  out->msgFileSize = static_cast<int64_t>(m->fileSize);
  out->originFileLen = static_cast<int64_t>(m->originFileLen);
  out->isat = m->isat;
  out->isSave = m->isSave;
  out->isOfflinePush = m->isOfflinePush;
  out->isHint = m->isHint;
  out->isSyncMsg = m->isSyncMsg;
  CopyField(out->url, m->url);
  CopyField(out->title, m->title);
  CopyField(out->imagePath, m->imagePath);
  CopyField(out->desc, m->desc);
  CopyField(out->apsalert, m->apsalert);
  return true;
}

// The reverse of MessageToSyncMessage, field by field, so a field added to one belongs in the
// other as well. The version is dropped and groupId stays empty, so a round trip does not restore
// everything.
bool CJsonParse::SyncMessageToMessage(MessageInfo* out, const SyncMessageInfo* m) {
  if (out == nullptr || m == nullptr) return false;
  std::memset(out, 0, sizeof *out);
  CopyField(out->msgId, m->msgId);
  CopyField(out->msgContent, m->msgContent);
  CopyField(out->sender, m->msgSender);
  CopyField(out->receiver, m->msgReceiver);
  CopyField(out->userData, m->msgDomain);
  CopyField(out->fileName, m->msgFileName);
  CopyField(out->fileUrl, m->msgFileUrl);
  CopyField(out->dateCreated, m->msgDateCreated);
  CopyField(out->extText, m->msgSenderNick);
  CopyField(out->sessionId, m->sessionId);
  CopyField(out->msgVersionId, m->msgVersionId);
  out->msgType = m->msgType;
  out->sessionType = m->isGroup;
  out->fileSize = static_cast<uint64_t>(m->msgFileSize);
  out->originFileLen = static_cast<uint64_t>(m->originFileLen);
  out->isat = m->isat;
  out->isSave = m->isSave;
  out->isOfflinePush = m->isOfflinePush;
  out->isHint = m->isHint;
  out->isSyncMsg = m->isSyncMsg;
  CopyField(out->url, m->url);
  CopyField(out->title, m->title);
  CopyField(out->imagePath, m->imagePath);
  CopyField(out->desc, m->desc);
  CopyField(out->apsalert, m->apsalert);
  return true;
}

// The phone number is stored in the outer record, next to the PersonInfo and not inside it.
bool CJsonParse::JsonToPersonInfo(const cJSON* object, PersonInfoRecord* record) {
  if (object == nullptr || record == nullptr) return false;
  std::memset(record, 0, sizeof *record);
  PersonInfo* p = &record->info;
  QUV_TEXT(p, object, nickName);
  QUV_TEXT(p, object, birth);
  QUV_TEXT(p, object, sign);
  QUV_INT64(p, object, version);
  QUV_INT(p, object, sex);
  QUV_TEXT(p, object, region);
  QUV_TEXT(record, object, phoneNumber);
  // Comes after the clear and the reads, so what it sets in the record is not wiped by the memset.
  record->Repoint();
  return true;
}

bool CJsonParse::JsonToUserState(const cJSON* object, UserState* s) {
  if (object == nullptr || s == nullptr) return false;
  std::memset(s, 0, sizeof *s);
  QUV_TEXT(s, object, useracc);
  QUV_INT(s, object, network);
  QUV_INT(s, object, state);
  QUV_INT(s, object, device);
  // This source calls the key "substate", so it is read by hand. JsonToFriendPresence fills the
  // same field from "subType".
  s->subType = Int(object, "substate");
  return true;
}

bool CJsonParse::JsonToUserStateList(const char* text, std::vector<UserState>* list) {
  return ConvertList(text, list, "users", kDirect, &JsonToUserState);
}

// Shares the UserState record with JsonToUserState but also fills nickName, timestamp and
// userdata, which stay empty there.
bool CJsonParse::JsonToFriendPresence(const cJSON* object, UserState* s) {
  if (object == nullptr || s == nullptr) return false;
  std::memset(s, 0, sizeof *s);
  QUV_TEXT(s, object, useracc);
  QUV_TEXT(s, object, nickName);
  QUV_TEXT(s, object, timestamp);
  QUV_TEXT(s, object, userdata);
  QUV_INT(s, object, network);
  QUV_INT(s, object, subType);
  QUV_INT(s, object, state);
  QUV_INT(s, object, device);
  return true;
}

bool CJsonParse::JsonToFriendPresenceList(const char* text, std::vector<UserState>* list) {
  return ConvertList(text, list, "friends", kDirect, &JsonToFriendPresence);
}

bool CJsonParse::JsonToFriendMsg(const cJSON* object, FriendMsgInfo* f) {
  if (object == nullptr || f == nullptr) return false;
  std::memset(f, 0, sizeof *f);
  QUV_TEXT(f, object, friendAcc);
  QUV_TEXT(f, object, msg);
  QUV_TEXT(f, object, nickName);
  QUV_TEXT(f, object, remarkName);
  QUV_TEXT(f, object, avatar);
  QUV_INT(f, object, source);
  QUV_INT(f, object, dealState);
  QUV_INT(f, object, subType);
  return true;
}

bool CJsonParse::JsonToFailInfo(const cJSON* object, GroupFailInfo* f) {
  if (object == nullptr || f == nullptr) return false;
  std::memset(f, 0, sizeof *f);
  QUV_TEXT(f, object, member);
  QUV_INT(f, object, reason);
  return true;
}

// A parsed text without "failInfos" returns true with nothing appended, so true does not mean that
// there were failures to report.
bool CJsonParse::JsonToFailInfoList(const char* text, std::vector<GroupFailInfo>* list) {
  return ConvertList(text, list, "failInfos", kDirect, &JsonToFailInfo);
}

bool CJsonParse::JsonToGroupDetail(const cJSON* object, GroupDetailInfo* g) {
  if (object == nullptr || g == nullptr) return false;
  std::memset(g, 0, sizeof *g);
  QUV_TEXT(g, object, groupId);
  QUV_TEXT(g, object, name);
  QUV_TEXT(g, object, owner);
  QUV_TEXT(g, object, province);
  QUV_TEXT(g, object, city);
  QUV_TEXT(g, object, declared);
  QUV_TEXT(g, object, createdate);
  QUV_TEXT(g, object, remark);
  QUV_INT(g, object, type);
  QUV_INT(g, object, isNotice);
  // Sent as a word and not as a number: "true" gives 1, while "false" or "1" gives 0. Reading it
  // with QUV_INT would not follow that rule.
  g->isDiscuss = TrueFlag(object, "isDiscuss");
  QUV_INT(g, object, scope);
  QUV_INT(g, object, numbers);
  QUV_INT(g, object, permission);
  QUV_INT(g, object, isforbid);
  return true;
}

bool CJsonParse::JsonToGroupMember(const cJSON* object, GroupMemberInfo* g) {
  if (object == nullptr || g == nullptr) return false;
  std::memset(g, 0, sizeof *g);
  QUV_TEXT(g, object, member);
  QUV_TEXT(g, object, nickName);
  QUV_INT(g, object, speakState);
  QUV_INT(g, object, role);
  QUV_INT(g, object, sex);
  QUV_INT(g, object, forbidType);
  // Read as unsigned, so durations above 2,147,483,647 still fit, up to 4,294,967,295.
  g->forbidduration = UInt(object, "forbidduration");
  QUV_INT64(g, object, forbidstarttime);
  QUV_TEXT(g, object, realName);
  return true;
}

// The server time stands once beside the "members" array and is copied into every member added by
// this call. That is why AppendArray is used directly: ConvertList would delete the tree without
// giving access to the root.
bool CJsonParse::JsonToGroupMemberList(const char* text, std::vector<GroupMemberInfo>* list) {
  if (text == nullptr || list == nullptr) return false;
  cJSON* root = Parse(text);
  if (root == nullptr) return false;
  const int64_t serverTime = Int64(root, "servertime", kDirect);
  // Marks where the new entries begin. If the list already holds three members and two are added,
  // indexes 3 and 4 get the time and the earlier ones keep theirs.
  const size_t first = list->size();
  AppendArray(root, list, "members", kDirect, &JsonToGroupMember);
  for (size_t i = first; i < list->size(); ++i) (*list)[i].servertime = serverTime;
  cJSON_Delete(root);
  return true;
}

bool CJsonParse::JsonToGroupMemberCard(const cJSON* object, GroupMemberCard* c) {
  if (object == nullptr || c == nullptr) return false;
  std::memset(c, 0, sizeof *c);
  QUV_TEXT(c, object, member);
  QUV_TEXT(c, object, groupId);
  QUV_TEXT(c, object, display);
  QUV_TEXT(c, object, phone);
  QUV_TEXT(c, object, mail);
  QUV_TEXT(c, object, remark);
  QUV_INT(c, object, speakState);
  QUV_INT(c, object, role);
  QUV_INT(c, object, sex);
  return true;
}

bool CJsonParse::JsonToGroupMemberDetail(const cJSON* object, GroupMemberDetail* d) {
  if (object == nullptr || d == nullptr) return false;
  std::memset(d, 0, sizeof *d);
  QUV_TEXT(d, object, groupId);
  QUV_TEXT(d, object, member);
  QUV_TEXT(d, object, nickName);
  QUV_INT(d, object, speakState);
  QUV_INT(d, object, role);
  QUV_INT(d, object, sex);
  QUV_INT(d, object, forbidType);
  QUV_TEXT(d, object, realName);
  return true;
}

bool CJsonParse::JsonToPublicGroup(const cJSON* object, PublicGroupInfo* g) {
  if (object == nullptr || g == nullptr) return false;
  std::memset(g, 0, sizeof *g);
  QUV_TEXT(g, object, groupId);
  QUV_TEXT(g, object, name);
  QUV_TEXT(g, object, owner);
  QUV_TEXT(g, object, declared);
  QUV_INT(g, object, scope);
  QUV_INT(g, object, permission);
  QUV_INT(g, object, numbers);
  return true;
}

// Reads the same "groups" key as JsonToOwnGroupList; the caller decides by the request it made
// which record type applies.
bool CJsonParse::JsonToPublicGroupList(const char* text, std::vector<PublicGroupInfo>* list) {
  return ConvertList(text, list, "groups", kDirect, &JsonToPublicGroup);
}

bool CJsonParse::JsonToOwnGroup(const cJSON* object, OwnGroupInfo* g) {
  if (object == nullptr || g == nullptr) return false;
  std::memset(g, 0, sizeof *g);
  QUV_TEXT(g, object, groupId);
  QUV_TEXT(g, object, name);
  QUV_TEXT(g, object, owner);
  QUV_TEXT(g, object, groupDomain);
  QUV_INT(g, object, scope);
  QUV_INT(g, object, permission);
  QUV_INT(g, object, numbers);
  QUV_INT(g, object, isNotice);
  // Follows the same rule as in JsonToGroupDetail: exactly "true" gives 1.
  g->isDiscuss = TrueFlag(object, "isDiscuss");
  QUV_INT(g, object, type);
  return true;
}

bool CJsonParse::JsonToOwnGroupList(const char* text, std::vector<OwnGroupInfo>* list) {
  return ConvertList(text, list, "groups", kDirect, &JsonToOwnGroup);
}

// This record holds growing strings, so it is reset by assigning a fresh value. A memset, as used
// for the fixed-buffer records, would destroy the string objects.
bool CJsonParse::JsonToGroupNotice(const cJSON* object, GroupNoticeInfo* n) {
  if (object == nullptr || n == nullptr) return false;
  *n = GroupNoticeInfo();
  n->groupId = Text(object, "groupId");
  n->member = Text(object, "member");
  n->nickName = Text(object, "nickName");
  n->realName = Text(object, "realName");
  n->groupName = Text(object, "groupName");
  n->admin = Text(object, "admin");
  n->adminNickName = Text(object, "adminNickName");
  n->declared = Text(object, "declared");
  n->dateCreated = Text(object, "dateCreated");
  n->ext = Text(object, "ext");
  // "ext" is itself JSON carried as text. The numeric role comes from inside it, while roleText
  // below takes the outer "role"; the two may differ. If "ext" does not parse, role keeps its
  // default.
  if (cJSON* ext = Parse(n->ext.c_str())) {
    n->role = Int(ext, "role");
    cJSON_Delete(ext);
  }
  n->confirm = Int(object, "confirm");
  n->auditType = Int(object, "auditType");
  n->key = Int(object, "key");
  n->isBan = Int(object, "isBan");
  n->roleText = Text(object, "role");
  n->forbidType = Text(object, "forbidType");
  n->forbidDuration = Int64(object, "forbidDuration");
  return true;
}

bool CJsonParse::JsonTextToGroupNotice(const char* text, GroupNoticeInfo* info) {
  if (text == nullptr || info == nullptr) return false;
  cJSON* root = Parse(text);
  if (root == nullptr) return false;
  const bool ok = JsonToGroupNotice(root, info);
  cJSON_Delete(root);
  return ok;
}

// Hands the caller a new array to be released with FreeMeetingMemberArray. A missing or empty list
// and a failed allocation all return true with a null array and a count of 0, so callers should go
// by the count.
bool CJsonParse::JsonToMeetingMemberArray(const cJSON* object, MeetingMemberEntry** members, int32_t* count) {
  if (object == nullptr || members == nullptr || count == nullptr) return false;
  *members = nullptr;
  *count = 0;
  const cJSON* array = FindItem(object, "memberList");
  const int size = cJSON_IsArray(array) ? cJSON_GetArraySize(array) : 0;
  if (size <= 0) return true;
  auto* entries = new (std::nothrow) MeetingMemberEntry[size]();
  if (entries == nullptr) return true;
  for (int i = 0; i < size; ++i) {
    const cJSON* element = cJSON_GetArrayItem(array, i);
    // A null element leaves its zeroed entry in place and still counts, so indexes match the JSON.
    if (element == nullptr || cJSON_IsNull(element)) continue;
    QUV_TEXT(&entries[i], element, member, kDirect);
    QUV_TEXT(&entries[i], element, nickName);
  }
  *members = entries;
  *count = size;
  return true;
}

// Must be used for arrays from JsonToMeetingMemberArray because they come from new[]; null is
// accepted.
void CJsonParse::FreeMeetingMemberArray(MeetingMemberEntry* members) { delete[] members; }

// LoginResult holds strings and is reset by assignment, as in JsonToGroupNotice, so nothing of an
// earlier login stays behind in a reused record. The version counters and userId are read as
// 64-bit values.
bool CJsonParse::JsonToLoginResult(const cJSON* object, LoginResult* r) {
  if (object == nullptr || r == nullptr) return false;
  *r = LoginResult();
  r->kickoffText = Text(object, "kickoffText");
  r->connectorId = Text(object, "connectorId");
  r->linkid = Text(object, "linkid");
  r->softVersion = Text(object, "softVersion");
  r->authToken = Text(object, "authToken");
  r->authState = Int(object, "authState");
  r->collect = Int(object, "collect");
  r->version = Int64(object, "version");
  r->transferPolicy = Int(object, "transferPolicy");
  r->pversion = Int64(object, "pversion");
  r->updateMode = Int(object, "updateMode");
  r->updatedesc = Text(object, "updatedesc");
  r->historyver = Int64(object, "historyver");
  r->logUploadPolicy = Int(object, "logUploadPolicy");
  r->appleDeviceToken = Int(object, "appleDeviceToken");
  r->ipSpeedTestPolicy = Int(object, "ipSpeedTestPolicy");
  r->userId = Int64(object, "userId");
  return true;
}

bool CJsonParse::JsonToDeviceState(const cJSON* object, DeviceState* d) {
  if (object == nullptr || d == nullptr) return false;
  std::memset(d, 0, sizeof *d);
  QUV_INT(d, object, state);
  QUV_INT(d, object, deviceType);
  return true;
}

bool CJsonParse::JsonToDeviceStateList(const char* text, std::vector<DeviceState>* list) {
  return ConvertList(text, list, "devices", kDirect, &JsonToDeviceState);
}

bool CJsonParse::JsonToQueueInfo(const char* text, QueueInfo* q) {
  if (text == nullptr || q == nullptr) return false;
  cJSON* root = Parse(text);
  if (root == nullptr) return false;
  // The clear waits until the text has parsed, so bad text returns false and leaves the caller's
  // record untouched. The converters that take a parsed object clear theirs first.
  std::memset(q, 0, sizeof *q);
  QUV_TEXT(q, root, osUnityAccount);
  QUV_TEXT(q, root, userAccount);
  QUV_TEXT(q, root, nickName);
  QUV_INT(q, root, queueType);
  QUV_INT(q, root, serviceUpgradeQueueType);
  cJSON_Delete(root);
  return true;
}

}  // namespace quvsdk
