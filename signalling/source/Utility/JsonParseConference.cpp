// Converters of conferences, chatrooms and meetings.
#include <cjson/cJSON.h>

#include <cstring>
#include <new>
#include <string>

#include "Utility/JsonParse.h"
#include "Utility/JsonParseFields.h"
#include "Utility/JsonParseLists.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkStrings.h"
#include "client/SnMgr.h"

namespace quvsdk {

using namespace json_fields;

namespace {

// Bounds both live URL groups of a member and the rtmp texts of a live error. The loops test
// against this number and not against the record's arrays, so urls1, urls2 and rtmp must each have
// at least this many entries.
constexpr int kSlotCount = 5;
// Applied before the length test for shortening: a meeting id of 200 bytes is first cut to 127,
// which is not 32, so it is not reduced to 30.
constexpr size_t kMeetingIdLimit = 127;
// An id of exactly this length is shortened to its first 30 characters. Ids of 31 or 33 characters
// are left as they are.
constexpr size_t kFullMeetingIdLength = 32;
constexpr size_t kShortMeetingIdLength = 30;

// A new zeroed array of n entries, null for none or when it cannot be
// allocated.
template <typename T>
T* NewArray(int n) {
  // The trailing parentheses zero the entries, which FillArray relies on: an entry it skips for a
  // null element must read as empty. With nothrow, a failed allocation gives null instead of an
  // exception.
  return n > 0 ? new (std::nothrow) T[n]() : nullptr;
}

// cJSON_GetArraySize counts the children of an object as well, so the type test keeps an object
// from being taken for a list. A missing key arrives as null and gives 0.
int ArraySize(const cJSON* array) { return cJSON_IsArray(array) ? cJSON_GetArraySize(array) : 0; }

// Fills an allocated array of records from a JSON array, one element per
// entry of the same position; a null element leaves its entry empty.
template <typename T, typename Fill>
void FillArray(const cJSON* array, int32_t* count, T** entries, Fill fill) {
  *count = 0;
  *entries = nullptr;
  int size = ArraySize(array);
  // The cap depends on the record size: 32 MiB divided by a 4-byte int32_t allows 8,388,608
  // entries, while large records get far fewer. The max with 0 keeps a negative size from turning
  // into a huge unsigned one.
  if (static_cast<size_t>(std::max(size, 0)) > MaxListEntries(sizeof(T))) {
    WriteSdkLog(__LINE__, "      a list of %d: the elements beyond the first %zu are refused", size,
                MaxListEntries(sizeof(T)));
    size = static_cast<int>(MaxListEntries(sizeof(T)));
  }
  T* out = NewArray<T>(size);
  // Must come before array->child is read. A null or non-array item has size 0 and so gets no
  // allocation, which means the loop below runs on a real array. A failed allocation looks the
  // same to the caller as an empty list.
  if (out == nullptr) return;
  int i = 0;
  // The index advances for null elements too, so positions match the JSON: [5, null, 7] gives a
  // count of 3 with a zero entry in the middle. The bound on i stops the walk when the size was
  // capped.
  for (const cJSON* element = array->child; element != nullptr && i < size; element = element->next, ++i) {
    if (!cJSON_IsNull(element)) fill(element, &out[i]);
  }
  *entries = out;
  *count = size;
}

// Sorts the elements of playUrls.liveUrls into two groups by urlType. The counters are used as the
// next free index, so the record must have been zeroed before the call, as JsonToConfMemberInfo
// does.
void ReadLiveUrls(const cJSON* member, ConfMemberInfo* m) {
  const cJSON* playUrls = CJsonParse::FindDirectItem(member, "playUrls");
  const cJSON* liveUrls = CJsonParse::FindDirectItem(playUrls, "liveUrls");
  if (!cJSON_IsArray(liveUrls)) return;
  for (const cJSON* element = liveUrls->child; element != nullptr; element = element->next) {
    const cJSON* type = CJsonParse::FindDirectItem(element, "urlType");
    if (type == nullptr) continue;
    const int32_t urlType = Int(element, "urlType", kDirect);
    // Type 1 goes to urls1 and type 2 to urls2. Any other value leaves both pointers null, and the
    // element is skipped before a counter is touched.
    ConfLiveUrl* slots = urlType == 1 ? m->urls1 : urlType == 2 ? m->urls2 : nullptr;
    int32_t* used = urlType == 1 ? &m->urls1Count : urlType == 2 ? &m->urls2Count : nullptr;
    // A full group skips the element instead of ending the loop, because later elements may belong
    // to the other group. With six entries of type 1 followed by one of type 2, the sixth is
    // dropped and the last is still stored.
    if (slots == nullptr || *used >= kSlotCount) continue;
    ConfLiveUrl* slot = &slots[(*used)++];
    QUV_TEXT(slot, element, url, kDirect);
    QUV_TEXT(slot, element, vendor, kDirect);
    slot->urlType = urlType;
    QUV_INT(slot, element, weight, kDirect);
  }
}

// The keys of a conference shared by the plain and the member-join reads.
void ReadConference(const cJSON* object, ConfInfo* c, bool allDirect) {
  // With allDirect every key is looked up directly in the given object. Otherwise most keys use
  // the nested lookup, and the few marked kDirect below stay direct in both modes.
  const Lookup look = allDirect ? kDirect : kNested;
  // The macro turns the field name into the JSON key and takes the buffer size with sizeof.
  // Renaming a field therefore changes the key that is read, and a text field must stay a char
  // array, not a pointer.
  QUV_TEXT(c, object, confId, look);
  QUV_TEXT(c, object, confName, look);
  QUV_TEXT(c, object, confTopic, look);
  QUV_TEXT(c, object, updateTime, look);
  if (!allDirect) QUV_TEXT(c, object, endTime, look);
  QUV_INT(c, object, confType, look);
  // The last argument drops a prefix ending in "$": "abc$1001@2" gives creator "1001" and
  // creatorDeviceNo 2.
  CopyAccount(c->creator, sizeof c->creator, &c->creatorDeviceNo, object, "creator", look, true);
  QUV_INT(c, object, maxMember, look);
  QUV_INT(c, object, memberCount, look);
  // Direct even in nested mode, since the objects in "members" carry a "state" of their own that
  // must not stand in for the conference's. The same holds for "joinState" below.
  QUV_INT(c, object, state, kDirect);
  QUV_TEXT(c, object, password, look);
  QUV_TEXT(c, object, ownerPassword, look);
  QUV_INT(c, object, mediaType, look);
  QUV_TEXT(c, object, appData, look);
  QUV_TEXT(c, object, createTime, look);
  QUV_TEXT(c, object, startTime, look);
  QUV_TEXT(c, object, reserveStartTime, look);
  QUV_INT(c, object, duration, look);
  QUV_INT(c, object, voiceMode, look);
  QUV_INT(c, object, autoClose, look);
  QUV_INT(c, object, reserveEnable, look);
  QUV_INT(c, object, sendInvitation, look);
  QUV_INT(c, object, sendReserveNote, look);
  QUV_INT(c, object, remindBeforeStart, look);
  QUV_INT(c, object, remindBeforeEnd, look);
  const std::string joinState = Text(object, "joinState", kDirect);
  c->joinState = static_cast<int32_t>(StringToLong(joinState));
  WriteSdkLog(__LINE__, "      %s joinState:%s, %d", "quvsdk::CJsonParse::JsonToConfInfo", joinState.c_str(),
              c->joinState);
  QUV_TEXT(c, object, moderator, look);
  QUV_TEXT(c, object, wbInfo, look);
  QUV_INT(c, object, maxPublishVoiceMember, kDirect);
  // In the member-join read these two fields, like endTime above, are not filled and keep the
  // zeros of the caller's memset.
  if (!allDirect) {
    QUV_TEXT(c, object, confRoomId, look);
    QUV_INT(c, object, confRoomType, kDirect);
  }
  QUV_TEXT(c, object, chatGroupId, look);
  // Allocates the members array that the record then owns; FreeConfInfo releases it. Each element
  // goes through the same converter as a standalone member list.
  FillArray(Item(object, "members", look), &c->memberListCount, &c->members,
            [](const cJSON* element, ConfMemberInfo* m) { CJsonParse::JsonToConfMemberInfo(element, m); });
}

}  // namespace

bool CJsonParse::JsonToClassLiveError(const cJSON* object, ClassLiveErrorInfo* e) {
  if (object == nullptr || e == nullptr) return false;
  std::memset(e, 0, sizeof *e);
  QUV_TEXT(e, object, seq);
  QUV_INT(e, object, statusCode);
  const cJSON* rtmp = FindItem(object, "rtmp");
  if (cJSON_IsArray(rtmp)) {
    int slot = 0;
    // Texts beyond the fifth are ignored without an error. Unused slots stay empty from the memset
    // above.
    for (const cJSON* element = rtmp->child; element != nullptr && slot < kSlotCount; element = element->next) {
      CopyStringToBuffer(e->rtmp[slot++], GetJSONItemValue(element, true).c_str(), sizeof e->rtmp[0]);
    }
  }
  return true;
}

// Unlike JsonToChatroomInfo, this also reads the fields about the entering user's own state, such
// as muteDuration and enterTime.
bool CJsonParse::JsonToChatroomEnterInfo(const cJSON* object, ChatroomEnterInfo* c) {
  if (object == nullptr || c == nullptr) return false;
  std::memset(c, 0, sizeof *c);
  QUV_TEXT(c, object, creator);
  QUV_TEXT(c, object, roomNickname);
  QUV_TEXT(c, object, announcement);
  QUV_INT(c, object, onlineCount);
  QUV_INT(c, object, AllMuteMode);
  QUV_TEXT(c, object, broadCastUrl);
  QUV_INT(c, object, type);
  QUV_INT(c, object, state);
  QUV_INT(c, object, muteDuration);
  QUV_TEXT(c, object, enterTime);
  QUV_TEXT(c, object, roomExt);
  return true;
}

bool CJsonParse::JsonToChatroomInfo(const cJSON* object, ChatroomInfo* c) {
  if (object == nullptr || c == nullptr) return false;
  std::memset(c, 0, sizeof *c);
  QUV_TEXT(c, object, creator);
  QUV_TEXT(c, object, roomNickname);
  QUV_TEXT(c, object, announcement);
  QUV_INT(c, object, onlineCount);
  QUV_INT(c, object, AllMuteMode);
  QUV_TEXT(c, object, roomExt);
  return true;
}

bool CJsonParse::JsonToChatroomMember(const cJSON* object, ChatroomMember* m) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  QUV_TEXT(m, object, userId);
  QUV_TEXT(m, object, nickname);
  QUV_INT(m, object, type);
  QUV_INT(m, object, state);
  QUV_INT(m, object, muteDuration);
  QUV_TEXT(m, object, enterTime);
  QUV_TEXT(m, object, infoExt);
  return true;
}

// Appends to the list without clearing it. Text that does not parse returns false, while parsed
// text without a "members" array returns true and adds nothing.
bool CJsonParse::JsonToChatroomMemberList(const char* text, std::vector<ChatroomMember>* list) {
  return ConvertList(text, list, "members", kDirect, &JsonToChatroomMember);
}

bool CJsonParse::JsonToChatroomMessage(const cJSON* object, ChatroomMessage* m) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  // Tested before any field is read, so a refused message leaves a zeroed record and not a
  // half-filled one. The size passed must be that of the field QUV_BASE64 writes next.
  if (!ChatTextFits(sizeof m->msgContent, object, "quvsdk::CJsonParse::JsonToChatroomMessage")) return false;
  QUV_BASE64(m, object, msgContent);
  QUV_TEXT(m, object, msgDateCreated);
  QUV_BASE64(m, object, msgDomain);
  QUV_TEXT(m, object, msgFileName);
  QUV_TEXT(m, object, msgFileUrl);
  QUV_TEXT(m, object, msgId);
  QUV_TEXT(m, object, msgReceiver);
  QUV_TEXT(m, object, msgSender);
  QUV_TEXT(m, object, msgSenderNick);
  QUV_INT(m, object, msgType);
  QUV_TEXT(m, object, msgFileSize);
  QUV_BASE64(m, object, extOpts);
  return true;
}

bool CJsonParse::JsonToChatroomNotify(const cJSON* object, ChatroomNotify* n) {
  if (object == nullptr || n == nullptr) return false;
  std::memset(n, 0, sizeof *n);
  QUV_BASE64(n, object, roomId);
  QUV_TEXT(n, object, msgDateCreated);
  QUV_TEXT(n, object, roomName);
  QUV_TEXT(n, object, member);
  QUV_TEXT(n, object, nickName);
  QUV_TEXT(n, object, notifyExt);
  QUV_INT(n, object, type);
  QUV_INT(n, object, role);
  return true;
}

// Fills a record that owns two arrays, and telNums holds a separately allocated string per entry.
// FreeConfAppSetting must be called before the record is converted into again, because the memset
// would wipe the pointers without releasing them.
bool CJsonParse::JsonToConfAppSetting(const cJSON* object, ConfAppSetting* s) {
  if (object == nullptr || s == nullptr) return false;
  std::memset(s, 0, sizeof *s);
  QUV_TEXT(s, object, notifyUrl);
  FillArray(FindItem(object, "subNotifications"), &s->subNotificationCount, &s->subNotifications,
            [](const cJSON* element, int32_t* value) {
              *value = static_cast<int32_t>(StringToLong(GetJSONItemValue(element, true)));
            });
  QUV_TEXT(s, object, verifyUrl);
  QUV_TEXT(s, object, confBaseUrl);
  FillArray(FindItem(object, "telNum"), &s->telNumCount, &s->telNums, [](const cJSON* element, char** text) {
    // The numbers have no fixed width, so each text gets its own block of size() + 1 bytes,
    // terminator included. A null element or a failed allocation leaves a null pointer in the
    // list, which readers of telNums must expect.
    const std::string value = GetJSONItemValue(element, true);
    *text = new (std::nothrow) char[value.size() + 1];
    if (*text != nullptr) std::memcpy(*text, value.c_str(), value.size() + 1);
  });
  QUV_INT(s, object, maxMember);
  QUV_INT(s, object, mediaVendor);
  QUV_TEXT(s, object, appData);
  QUV_TEXT(s, object, createTime);
  QUV_TEXT(s, object, updateTime);
  QUV_INT(s, object, multiTerminal);
  return true;
}

// Clears the record without releasing an earlier members array, so a record that was filled before
// needs FreeConfInfo first.
bool CJsonParse::JsonToConfInfo(const cJSON* object, ConfInfo* c) {
  if (object == nullptr || c == nullptr) return false;
  std::memset(c, 0, sizeof *c);
  ReadConference(object, c, false);
  return true;
}

// Each appended record carries its own members array, so FreeConfInfo is due once for every entry
// of the list.
bool CJsonParse::JsonToConfInfoList(const char* text, std::vector<ConfInfo>* list) {
  return ConvertList(text, list, "confs", kDirect, &JsonToConfInfo);
}

// Keeps two join states apart. With an outer "joinState" of 1 and a conf.joinState of 3, joinState
// ends as 1 and joinConfDefaultState as 3. Without "conf" the record holds the outer value and
// zeros.
bool CJsonParse::JsonToMemberJoinConfInfo(const cJSON* object, ConfInfo* c) {
  if (object == nullptr || c == nullptr) return false;
  std::memset(c, 0, sizeof *c);
  const int32_t joinState = Int(object, "joinState", kDirect);
  const cJSON* conf = FindDirectItem(object, "conf");
  if (conf != nullptr) {
    ReadConference(conf, c, true);
    // Has to run between the read and the final assignment: ReadConference has just put the
    // conference's own value into joinState, and the outer one is about to replace it.
    c->joinConfDefaultState = c->joinState;
  }
  c->joinState = joinState;
  return true;
}

bool CJsonParse::JsonToConfNotification(const cJSON* object, ConfNotification* n) {
  if (object == nullptr || n == nullptr) return false;
  // The type is an input the caller sets before the call; it is saved here because the memset
  // would erase it. The other fields are outputs, and arrays from an earlier conversion must be
  // released beforehand.
  const int32_t type = n->type;
  std::memset(n, 0, sizeof *n);
  n->type = type;
  QUV_TEXT(n, object, confId);
  const cJSON* rtmp = FindDirectItem(FindItem(object, "playUrls"), "rtmp");
  // Takes the first address of the list. An empty array has no child, and playUrl then stays
  // empty.
  if (cJSON_IsArray(rtmp) && rtmp->child != nullptr) {
    CopyStringToBuffer(n->playUrl, GetJSONItemValue(rtmp->child, true).c_str(), sizeof n->playUrl);
  }
  QUV_TEXT(n, object, confName);
  QUV_TEXT(n, object, confTopic);
  QUV_TEXT(n, object, startTime);
  QUV_TEXT(n, object, sendTime);
  QUV_TEXT(n, object, password);
  QUV_INT(n, object, state);
  QUV_INT(n, object, joinState);
  QUV_INT(n, object, reserveEnable);
  QUV_INT(n, object, callImmediately);
  QUV_INT(n, object, action);
  // "1001@2" gives memberId "1001" and memberDeviceNo 2; "1001" alone gives device 0.
  CopyAccount(n->memberId, sizeof n->memberId, &n->memberDeviceNo, object, "memberId");
  QUV_INT(n, object, memberIdType);
  QUV_TEXT(n, object, creator);
  QUV_TEXT(n, object, creatorName);
  QUV_INT(n, object, creatorIdType);
  QUV_TEXT(n, object, inviter);
  QUV_TEXT(n, object, inviterName);
  QUV_INT(n, object, inviterIdType);
  QUV_TEXT(n, object, invitationId);
  QUV_TEXT(n, object, invitee);
  QUV_INT(n, object, inviteeIdType);
  FillArray(FindItem(object, "kickedMembers"), &n->kickedMemberCount, &n->kickedMembers,
            [](const cJSON* element, ConfNotifyKickedMember* k) {
              // Looked up directly so that an element without a "memberId" is not filled from
              // something nested inside it.
              CopyAccount(k->memberId, sizeof k->memberId, &k->memberDeviceNo, element, "memberId", kDirect);
              QUV_INT(k, element, memberIdType);
            });
  FillArray(FindItem(object, "members"), &n->memberCount, &n->members, [](const cJSON* element, ConfNotifyMember* m) {
    CopyAccount(m->memberId, sizeof m->memberId, &m->memberDeviceNo, element, "memberId", kDirect);
    QUV_INT(m, element, memberIdType);
    QUV_INT(m, element, state);
    QUV_TEXT(m, element, userName);
    QUV_TEXT(m, element, appData);
    QUV_INT(m, element, roleId);
    QUV_TEXT(m, element, phoneNumber);
    QUV_INT(m, element, version);
    QUV_TEXT(m, element, playUrl);
    QUV_TEXT(m, element, videoSsrc);
  });
  QUV_INT(n, object, duration);
  QUV_TEXT(n, object, cause);
  QUV_TEXT(n, object, appData);
  QUV_BASE64(n, object, cmdData);
  QUV_INT(n, object, unchangable);
  QUV_INT(n, object, remindBeforeStart);
  QUV_INT(n, object, remindBeforeEnd);
  QUV_TEXT(n, object, wbInfo);
  QUV_INT(n, object, roleId);
  return true;
}

// The unary plus turns the lambda into a plain function pointer. ConvertList deduces its record
// type from that parameter, and a bare lambda would not match it.
bool CJsonParse::JsonToConfRecordFileList(const char* text, std::vector<ConfRecordFile>* list) {
  return ConvertList(text, list, "confRecordFiles", kDirect,
                     +[](const cJSON* element, ConfRecordFile* f) {
                       if (element == nullptr || f == nullptr) return false;
                       std::memset(f, 0, sizeof *f);
                       QUV_TEXT(f, element, confId, kDirect);
                       QUV_TEXT(f, element, fileUrl, kDirect);
                       QUV_TEXT(f, element, startTime, kDirect);
                       QUV_TEXT(f, element, endTime, kDirect);
                       QUV_INT(f, element, recordType, kDirect);
                       return true;
                     });
}

bool CJsonParse::JsonToConfRoomList(const char* text, std::vector<ConfRoomInfo>* list) {
  if (text == nullptr || list == nullptr) return false;
  cJSON* root = Parse(text);
  // Text that does not parse counts as success here and leaves the list unchanged, whereas the
  // converters built on ConvertList return false for it.
  if (root == nullptr) return true;
  AppendArray<ConfRoomInfo>(root, list, "confRooms", kDirect, +[](const cJSON* element, ConfRoomInfo* r) {
    if (element == nullptr || r == nullptr) return false;
    std::memset(r, 0, sizeof *r);
    QUV_TEXT(r, element, confRoomId, kDirect);
    QUV_TEXT(r, element, confRoomName, kDirect);
    QUV_TEXT(r, element, memberId, kDirect);
    QUV_INT(r, element, idType, kDirect);
    QUV_INT(r, element, maxMember, kDirect);
    QUV_INT(r, element, maxDuration, kDirect);
    QUV_INT(r, element, allowCallOut, kDirect);
    // Each room owns its occupies array after this; release it with FreeConfRoomInfo for every
    // entry of the list.
    FillArray(FindDirectItem(element, "occupies"), &r->occupyCount, &r->occupies,
              [](const cJSON* entry, ConfRoomOccupy* o) {
                QUV_TEXT(o, entry, confRoomId, kDirect);
                QUV_TEXT(o, entry, vStartTime, kDirect);
                QUV_TEXT(o, entry, vEndTime, kDirect);
              });
    return true;
  });
  cJSON_Delete(root);
  return true;
}

bool CJsonParse::JsonToConfSummaryList(const char* text, std::vector<ConfSummaryInfo>* list) {
  return ConvertList(text, list, "confSummarys", kDirect, +[](const cJSON* element, ConfSummaryInfo* s) {
    if (element == nullptr || s == nullptr) return false;
    // AppendArray hands over an uninitialised local record, so the clear is needed for keys that
    // are missing as well as for the unused tail of the text buffers.
    std::memset(s, 0, sizeof *s);
    QUV_TEXT(s, element, confId, kDirect);
    QUV_TEXT(s, element, confSummaryId, kDirect);
    QUV_TEXT(s, element, memberId, kDirect);
    QUV_INT(s, element, idType, kDirect);
    QUV_TEXT(s, element, summaryText, kDirect);
    QUV_TEXT(s, element, startTimestamp, kDirect);
    QUV_TEXT(s, element, endTimestamp, kDirect);
    return true;
  });
}

// Used for single members, for member lists and for the members inside a conference. It clears the
// record itself, so it works on the uninitialised local of AppendArray as well as on the zeroed
// entries of FillArray.
bool CJsonParse::JsonToConfMemberInfo(const cJSON* object, ConfMemberInfo* m) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  CopyAccount(m->memberId, sizeof m->memberId, &m->memberDeviceNo, object, "memberId");
  QUV_TEXT(m, object, userName);
  QUV_INT(m, object, idType);
  QUV_INT(m, object, roleId);
  QUV_INT(m, object, state, kDirect);
  QUV_TEXT(m, object, joinTime);
  QUV_TEXT(m, object, leaveTime);
  QUV_TEXT(m, object, updateTime);
  QUV_TEXT(m, object, phoneNumber);
  QUV_TEXT(m, object, inviteResult);
  QUV_INT(m, object, joinState, kDirect);
  QUV_TEXT(m, object, appData, kDirect);
  QUV_TEXT(m, object, terminalUA, kDirect);
  QUV_TEXT(m, object, videoSource, kDirect);
  QUV_INT(m, object, version, kDirect);
  ReadLiveUrls(object, m);
  return true;
}

bool CJsonParse::JsonToConfMemberInfoList(const char* text, std::vector<ConfMemberInfo>* list) {
  return ConvertList(text, list, "members", kDirect, &JsonToConfMemberInfo);
}

// Reads the same "members" array as JsonToConfMemberInfoList but keeps just the account, the
// device number and the id type.
bool CJsonParse::JsonToConfParticipantList(const char* text, std::vector<ConfParticipant>* list) {
  return ConvertList(text, list, "members", kDirect, +[](const cJSON* element, ConfParticipant* p) {
    if (element == nullptr || p == nullptr) return false;
    std::memset(p, 0, sizeof *p);
    CopyAccount(p->memberId, sizeof p->memberId, &p->memberDeviceNo, element, "memberId");
    QUV_INT(p, element, memberIdType);
    return true;
  });
}

bool CJsonParse::JsonToFailedMember(const cJSON* object, ConfFailedMember* f) {
  if (object == nullptr || f == nullptr) return false;
  std::memset(f, 0, sizeof *f);
  QUV_TEXT(f, object, memberId);
  QUV_INT(f, object, idType);
  // Kept as text in this record, while ConfMemberInfo and the notification members hold roleId as
  // a number.
  QUV_TEXT(f, object, roleId);
  return true;
}

bool CJsonParse::JsonToFailedMemberList(const char* text, std::vector<ConfFailedMember>* list) {
  return ConvertList(text, list, "failedMembers", kDirect, &JsonToFailedMember);
}

bool CJsonParse::JsonToInterphoneMsg(const cJSON* object, InterphoneMsg* m) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  QUV_INT(m, object, type);
  QUV_TEXT(m, object, interphoneid);
  QUV_TEXT(m, object, datecreated);
  QUV_TEXT(m, object, Receiver);
  QUV_TEXT(m, object, from);
  QUV_TEXT(m, object, who);
  QUV_TEXT(m, object, state);
  QUV_TEXT(m, object, userdata);
  return true;
}

// Stores a shortened id in the record and remembers the full one in the CSnMgr cache under the
// short one, so the full id can be found again from what the record shows.
bool CJsonParse::JsonToMultimediaMeeting(const cJSON* object, MultimediaMeeting* m) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  std::string fullId = Text(object, "meetingId");
  if (fullId.size() > kMeetingIdLimit) fullId.resize(kMeetingIdLimit);
  // A 32-character id loses its last two characters. Two full ids that differ just there share one
  // short id, and therefore one cache entry.
  const std::string shortId =
      fullId.size() == kFullMeetingIdLength ? fullId.substr(0, kShortMeetingIdLength) : fullId;
  CopyStringToBuffer(m->meetingId, shortId.c_str(), sizeof m->meetingId);
  CSnMgr& cache = CSnMgr::instance();
  MeetingIdInfo known{};
  // An entry is inserted when the lookup returns nonzero; on a zero result the cached full id
  // stays as it is. An empty id is neither looked up nor stored.
  if (!shortId.empty() && cache.GetMeetingIdMap(shortId.c_str(), &known) != 0) {
    MeetingIdInfo entry{};
    CopyStringToBuffer(entry.meetingId, fullId.c_str(), sizeof entry.meetingId);
    cache.InsertMeetingIdMap(shortId.c_str(), &entry);
  }
  QUV_TEXT(m, object, name);
  QUV_TEXT(m, object, creator);
  IsVoipAccount(m->creator);
  QUV_TEXT(m, object, creatornickname);
  QUV_TEXT(m, object, keywords);
  QUV_INT(m, object, square);
  QUV_INT(m, object, validate);
  QUV_INT(m, object, joined);
  return true;
}

bool CJsonParse::JsonToMultimediaMeetingList(const char* text, std::vector<MultimediaMeeting>* list) {
  return ConvertList(text, list, "meetings", kDirect, &JsonToMultimediaMeeting);
}

// The media part is optional. When the caller passes one, it is cleared and filled from the same
// object; with null, just the member record is written.
bool CJsonParse::JsonToVideoMeetingMember(const cJSON* object, VideoMeetingMember* m, VideoMeetingMedia* media) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  QUV_TEXT(m, object, member);
  m->isVoipAccount = IsVoipAccount(m->member) ? 1 : 0;
  if (media != nullptr) {
    std::memset(media, 0, sizeof *media);
    SplitIpPort(Text(object, "videoSource").c_str(), media->videoIp, sizeof media->videoIp, &media->videoPort);
    SplitIpPort(Text(object, "dataSource").c_str(), media->dataIp, sizeof media->dataIp, &media->dataPort);
  }
  QUV_INT(m, object, type);
  // Narrowed to one byte, so values from 0 to 255 are kept and 256 would become 0.
  m->mic = static_cast<uint8_t>(Int(object, "mic"));
  m->online = static_cast<uint8_t>(Int(object, "online"));
  QUV_INT(m, object, videoState);
  QUV_INT(m, object, dataState);
  QUV_TEXT(m, object, state);
  QUV_TEXT(m, object, userdata);
  QUV_TEXT(m, object, forbid);
  QUV_TEXT(m, object, videocryptotype);
  QUV_TEXT(m, object, videocryptokey);
  if (media != nullptr) {
    // The length is that of the target, so the member's crypto fields must be at least as wide as
    // those of VideoMeetingMedia. The member's fields have to be read before this point.
    std::memcpy(media->videocryptotype, m->videocryptotype, sizeof media->videocryptotype);
    std::memcpy(media->videocryptokey, m->videocryptokey, sizeof media->videocryptokey);
    QUV_TEXT(media, object, datacryptotype);
    QUV_TEXT(media, object, datacryptokey);
  }
  return true;
}

bool CJsonParse::JsonToVideoMeetingMemberList(const char* text, std::vector<VideoMeetingMember>* list,
                                              MeetingMediaMap* mediaMap, std::string* prefix) {
  if (text == nullptr || list == nullptr) return false;
  cJSON* root = Parse(text);
  if (root == nullptr) return false;
  // Set as soon as the text parses, even when there is no "members" array. If parsing fails, the
  // caller's string is left alone.
  if (prefix != nullptr) *prefix = Text(root, "voipprefix");
  const cJSON* members = FindDirectItem(root, "members");
  if (cJSON_IsArray(members)) {
    for (const cJSON* element = members->child; element != nullptr; element = element->next) {
      VideoMeetingMember member;
      VideoMeetingMedia media;
      if (!JsonToVideoMeetingMember(element, &member, &media)) continue;
      list->push_back(member);
      // Every converted member joins the list, but media is kept just for VoIP accounts. If the
      // same account appears twice, the list holds both records and the map holds the media of the
      // later one.
      if (mediaMap != nullptr && member.isVoipAccount) (*mediaMap)[member.member] = media;
    }
  }
  cJSON_Delete(root);
  return true;
}

// Reads the common fields for any code. For codes 601 and 801 it also takes the media addresses
// and keys and, if the party in "who" is a VoIP account, stores them in the CSnMgr cache under the
// room and that account.
bool CJsonParse::JsonToVideoMeetingMsg(int code, const cJSON* object, VideoMeetingMsg* m, std::string* prefix) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  QUV_INT(m, object, type);
  QUV_TEXT(m, object, roomid);
  QUV_TEXT(m, object, sender);
  QUV_TEXT(m, object, Receiver);
  // The key is all lower case while the field is not, so the macros, which use the field name as
  // the key, cannot be used here.
  m->videoState = Int(object, "videostate");
  m->dataState = Int(object, "datastate");
  QUV_TEXT(m, object, state);
  QUV_TEXT(m, object, userdata);
  QUV_TEXT(m, object, who);
  QUV_TEXT(m, object, forbid);
  if (prefix != nullptr) *prefix = Text(object, "receiverprefix");
  // For other codes crypto, cryptokey and isVoipAccount stay zero and the cache is not touched.
  if (code != 601 && code != 801) return true;

  const std::string videoSource = Text(object, "videosource");
  const std::string dataSource = Text(object, "datasource");
  static constexpr const char* kName = "quvsdk::CJsonParse::JsonToVideoMeetingMsg";
  WriteSdkLog(__LINE__, "      %s videosource:%s, datasource:%s", kName, videoSource.c_str(), dataSource.c_str());
  QUV_TEXT(m, object, crypto);
  QUV_TEXT(m, object, cryptokey);
  // IsVoipAccount gets a copy, so m->who stays as it was received whatever the call does to its
  // argument. The copy is also the account name used for the cache below.
  char who[sizeof m->who];
  std::memcpy(who, m->who, sizeof who);
  m->isVoipAccount = IsVoipAccount(who) ? 1 : 0;
  if (!m->isVoipAccount) return true;
  VideoMeetingMedia media{};
  SplitIpPort(videoSource.c_str(), media.videoIp, sizeof media.videoIp, &media.videoPort);
  SplitIpPort(dataSource.c_str(), media.dataIp, sizeof media.dataIp, &media.dataPort);
  // The message's crypto pair becomes the video pair of the cached media; the data pair is read
  // from keys of its own. Both copies use the target's width, so the message fields must not be
  // narrower.
  std::memcpy(media.videocryptotype, m->crypto, sizeof media.videocryptotype);
  std::memcpy(media.videocryptokey, m->cryptokey, sizeof media.videocryptokey);
  QUV_TEXT(&media, object, datacryptotype);
  QUV_TEXT(&media, object, datacryptokey);
  CSnMgr::instance().SetMemberMedia(m->roomid, who, media);
  WriteSdkLog(__LINE__, "      %s who:%s, video %s:%d, data %s:%d", kName, who, media.videoIp, media.videoPort,
              media.dataIp, media.dataPort);
  return true;
}

bool CJsonParse::JsonToChatroomMeetingMsg(const cJSON* object, ChatroomMeetingMsg* m) {
  if (object == nullptr || m == nullptr) return false;
  std::memset(m, 0, sizeof *m);
  QUV_INT(m, object, type);
  QUV_TEXT(m, object, chatroomid);
  QUV_TEXT(m, object, forbid);
  QUV_TEXT(m, object, sender);
  QUV_TEXT(m, object, Receiver);
  QUV_TEXT(m, object, who);
  QUV_TEXT(m, object, state);
  QUV_TEXT(m, object, userdata);
  return true;
}

// Keeps "videosource" as unsplit text and stores nothing in the CSnMgr cache, unlike
// JsonToVideoMeetingMsg.
bool CJsonParse::JsonToThreePartConfNotify(const cJSON* object, ThreePartConfNotify* n) {
  if (object == nullptr || n == nullptr) return false;
  std::memset(n, 0, sizeof *n);
  QUV_INT(n, object, var);
  QUV_TEXT(n, object, sender);
  QUV_TEXT(n, object, who);
  QUV_TEXT(n, object, roomid);
  QUV_TEXT(n, object, crypto);
  QUV_TEXT(n, object, cryptokey);
  QUV_TEXT(n, object, videosource);
  QUV_TEXT(n, object, receiverprefix);
  return true;
}

// Releases the array but not the record itself. Clearing the pointer and the count makes a second
// call on the same record harmless; a copy of the record still holds the old pointer and must not
// be freed too.
void CJsonParse::FreeConfInfo(ConfInfo* info) {
  if (info == nullptr) return;
  delete[] info->members;
  info->members = nullptr;
  info->memberListCount = 0;
}

// Leaves type and the other fields as they are, so the record can go back into
// JsonToConfNotification with its type in place.
void CJsonParse::FreeConfNotification(ConfNotification* notice) {
  if (notice == nullptr) return;
  delete[] notice->kickedMembers;
  delete[] notice->members;
  notice->kickedMembers = nullptr;
  notice->members = nullptr;
  notice->kickedMemberCount = notice->memberCount = 0;
}

void CJsonParse::FreeConfAppSetting(ConfAppSetting* setting) {
  if (setting == nullptr) return;
  delete[] setting->subNotifications;
  if (setting->telNums != nullptr) {
    // The strings go first, since their pointers live in the array deleted next. telNumCount must
    // still be the value FillArray set; entries left null are fine for delete[].
    for (int32_t i = 0; i < setting->telNumCount; ++i) delete[] setting->telNums[i];
  }
  delete[] setting->telNums;
  setting->subNotifications = nullptr;
  setting->telNums = nullptr;
  setting->subNotificationCount = setting->telNumCount = 0;
}

// Needed for each room that JsonToConfRoomList appended, before the list is cleared or destroyed.
void CJsonParse::FreeConfRoomInfo(ConfRoomInfo* room) {
  if (room == nullptr) return;
  delete[] room->occupies;
  room->occupies = nullptr;
  room->occupyCount = 0;
}

}  // namespace quvsdk
