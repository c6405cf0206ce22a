// quvsdk::CJsonParse: the converters that turn the servers' JSON answers
// into the fixed records of the SDK's callbacks (client/QuvsdkRecords.h).
//
// Element converters take a parsed object and one record, fill it and return
// true (false only for a null object or record, which leaves the record as
// it was). Text converters parse a text, take one array out of it, convert
// each element and append the record to the caller's list; false for a null
// text or list or a text that does not parse.
//
// Keys are found without regard to ASCII case, by the nested lookup (depth
// first through objects and arrays, the first match wins) unless a
// converter reads a key "directly" among the object's own members. A field
// takes the key's text: a string's value, anything else printed as JSON
// (so null gives "null", which a number field reads as 0). Texts are cut to
// the field's size less one, never inside a UTF-8 character.
//
// Stateless apart from what they read of the client object (the logged-in
// account and the local device number) and the meeting-id and media maps
// of quvsdk::CSnMgr, which they update; callable from any thread. Arrays
// that a converter allocates inside a record are released with the Free*
// functions below, by whoever received the record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/QuvsdkRecords.h"

struct cJSON;

namespace quvsdk {

// Person information as an answer brings it: the application's record
// points at its phone number, which lives here beside it. Copied by value,
// the copy's pointer is set again with Repoint.
struct PersonInfoRecord {
  PersonInfo info;
  char phoneNumber[21];
  void Repoint() { info.phoneNumber = phoneNumber; }
};

// The answer to a login, kept inside the SDK.
struct LoginResult {
  std::string kickoffText;
  std::string connectorId;
  std::string linkid;
  std::string softVersion;
  std::string authToken;
  int32_t authState = 0;
  int32_t collect = 0;
  int64_t version = 0;
  int32_t transferPolicy = 0;
  int64_t pversion = 0;
  int32_t updateMode = 0;
  std::string updatedesc;
  int64_t historyver = 0;
  int32_t logUploadPolicy = 0;
  int32_t appleDeviceToken = 0;
  int32_t ipSpeedTestPolicy = 0;
  int64_t userId = 0;
};

// A group notice's information, kept inside the SDK.
struct GroupNoticeInfo {
  int32_t auditType = 0;
  int32_t confirm = 0;
  int32_t role = 0;  // "role" inside the JSON text of "ext"
  std::string groupId;
  std::string member;
  std::string declared;
  std::string dateCreated;
  std::string admin;
  std::string adminNickName;
  std::string groupName;
  std::string nickName;
  std::string realName;
  std::string ext;
  int32_t key = 0;
  int32_t isBan = 0;
  std::string roleText;  // the top-level "role"
  std::string forbidType;
  int64_t forbidDuration = 0;
};

// Media records of one room's members, by member name.
using MeetingMediaMap = std::map<std::string, VideoMeetingMedia>;

class CJsonParse {
 public:
  // Parses a JSON text. Integer literals too long for a double's 53 bits
  // are kept as their decimal text, so that 64-bit ids and versions survive
  // exactly. Null for a null text or one that does not parse; free with
  // cJSON_Delete.
  static cJSON* Parse(const char* text);

  // --- lookups and field readers ---
  static const cJSON* FindItem(const cJSON* object, const char* key);        // nested
  static const cJSON* FindDirectItem(const cJSON* object, const char* key);  // own members
  // The text of an item: empty for null; a string's value when asString is
  // set; otherwise the item printed as formatted JSON.
  static std::string GetJSONItemValue(const cJSON* item, bool asString);
  // False for null or empty; with a "$" the text becomes the part after the
  // first "$" (in place) and the result is true; otherwise true for 14
  // characters starting with "8" or 16 characters.
  static bool IsVoipAccount(char* text);
  // "address:port": the address (when not empty) into ip (ipSize bytes),
  // the port (when not empty) by atol. Nothing for null, empty or no ":".
  static void SplitIpPort(const char* text, char* ip, size_t ipSize, int32_t* port);
  // The 64-bit "originFileLen" of a JSON text; 0 when absent or unreadable.
  static int64_t GetOriginFileLen(const char* json);

  // --- messages, people, groups ---
  static bool JsonToMessage(const cJSON* object, MessageInfo* message, int32_t* mcmEvent = nullptr);
  static bool JsonTextToMessage(const char* text, MessageInfo* message, int32_t* mcmEvent = nullptr);
  static bool JsonToSyncMessage(const cJSON* object, SyncMessageInfo* message);
  // The messages whose content the record cannot hold are left out; with
  // `refused` their versions go there.
  static bool JsonToSyncMessageList(const char* text, std::vector<SyncMessageInfo>* list,
                                    std::vector<uint64_t>* refused = nullptr);
  static bool MessageToSyncMessage(SyncMessageInfo* out, const MessageInfo* message, uint64_t version);
  static bool SyncMessageToMessage(MessageInfo* out, const SyncMessageInfo* message);
  static bool JsonToPersonInfo(const cJSON* object, PersonInfoRecord* record);
  static bool JsonToUserState(const cJSON* object, UserState* state);
  static bool JsonToUserStateList(const char* text, std::vector<UserState>* list);
  static bool JsonToFriendPresence(const cJSON* object, UserState* presence);
  static bool JsonToFriendPresenceList(const char* text, std::vector<UserState>* list);
  static bool JsonToFriendMsg(const cJSON* object, FriendMsgInfo* notice);
  static bool JsonToFailInfo(const cJSON* object, GroupFailInfo* info);
  static bool JsonToFailInfoList(const char* text, std::vector<GroupFailInfo>* list);
  static bool JsonToGroupDetail(const cJSON* object, GroupDetailInfo* detail);
  static bool JsonToGroupMember(const cJSON* object, GroupMemberInfo* member);
  static bool JsonToGroupMemberList(const char* text, std::vector<GroupMemberInfo>* list);
  static bool JsonToGroupMemberCard(const cJSON* object, GroupMemberCard* card);
  static bool JsonToGroupMemberDetail(const cJSON* object, GroupMemberDetail* detail);
  static bool JsonToPublicGroup(const cJSON* object, PublicGroupInfo* group);
  static bool JsonToPublicGroupList(const char* text, std::vector<PublicGroupInfo>* list);
  static bool JsonToOwnGroup(const cJSON* object, OwnGroupInfo* group);
  static bool JsonToOwnGroupList(const char* text, std::vector<OwnGroupInfo>* list);
  static bool JsonToGroupNotice(const cJSON* object, GroupNoticeInfo* info);
  static bool JsonTextToGroupNotice(const char* text, GroupNoticeInfo* info);
  // "memberList": a new array (null for none) of count entries.
  static bool JsonToMeetingMemberArray(const cJSON* object, MeetingMemberEntry** members, int32_t* count);
  static bool JsonToLoginResult(const cJSON* object, LoginResult* result);
  static bool JsonToDeviceState(const cJSON* object, DeviceState* state);
  static bool JsonToDeviceStateList(const char* text, std::vector<DeviceState>* list);
  static bool JsonToQueueInfo(const char* text, QueueInfo* queue);

  // --- conferences, chatrooms, meetings ---
  static bool JsonToClassLiveError(const cJSON* object, ClassLiveErrorInfo* info);
  static bool JsonToChatroomEnterInfo(const cJSON* object, ChatroomEnterInfo* info);
  static bool JsonToChatroomInfo(const cJSON* object, ChatroomInfo* info);
  static bool JsonToChatroomMember(const cJSON* object, ChatroomMember* member);
  static bool JsonToChatroomMemberList(const char* text, std::vector<ChatroomMember>* list);
  static bool JsonToChatroomMessage(const cJSON* object, ChatroomMessage* message);
  static bool JsonToChatroomNotify(const cJSON* object, ChatroomNotify* notice);
  static bool JsonToConfAppSetting(const cJSON* object, ConfAppSetting* setting);
  static bool JsonToConfInfo(const cJSON* object, ConfInfo* info);
  static bool JsonToConfInfoList(const char* text, std::vector<ConfInfo>* list);
  static bool JsonToMemberJoinConfInfo(const cJSON* object, ConfInfo* info);
  // Keeps the record's type, which the caller set.
  static bool JsonToConfNotification(const cJSON* object, ConfNotification* notice);
  static bool JsonToConfRecordFileList(const char* text, std::vector<ConfRecordFile>* list);
  // A text that does not parse gives an empty list and true.
  static bool JsonToConfRoomList(const char* text, std::vector<ConfRoomInfo>* list);
  static bool JsonToConfSummaryList(const char* text, std::vector<ConfSummaryInfo>* list);
  static bool JsonToConfMemberInfo(const cJSON* object, ConfMemberInfo* member);
  static bool JsonToConfMemberInfoList(const char* text, std::vector<ConfMemberInfo>* list);
  static bool JsonToConfParticipantList(const char* text, std::vector<ConfParticipant>* list);
  static bool JsonToFailedMember(const cJSON* object, ConfFailedMember* member);
  static bool JsonToFailedMemberList(const char* text, std::vector<ConfFailedMember>* list);
  static bool JsonToInterphoneMsg(const cJSON* object, InterphoneMsg* message);
  // Registers (short id, full id) in CSnMgr's meeting-id map.
  static bool JsonToMultimediaMeeting(const cJSON* object, MultimediaMeeting* meeting);
  static bool JsonToMultimediaMeetingList(const char* text, std::vector<MultimediaMeeting>* list);
  static bool JsonToVideoMeetingMember(const cJSON* object, VideoMeetingMember* member, VideoMeetingMedia* media);
  // Reads "voipprefix" into prefix and, with a media map, stores the media
  // record of every VoIP member under its name, replacing an older one.
  static bool JsonToVideoMeetingMemberList(const char* text, std::vector<VideoMeetingMember>* list,
                                           MeetingMediaMap* media, std::string* prefix);
  // Codes 601 and 801 also read the streams and, for a VoIP "who", store its
  // media record in CSnMgr's map of the room.
  static bool JsonToVideoMeetingMsg(int code, const cJSON* object, VideoMeetingMsg* message, std::string* prefix);
  static bool JsonToChatroomMeetingMsg(const cJSON* object, ChatroomMeetingMsg* message);
  static bool JsonToThreePartConfNotify(const cJSON* object, ThreePartConfNotify* notice);

  // --- arrays allocated inside records ---
  static void FreeConfInfo(ConfInfo* info);
  static void FreeConfNotification(ConfNotification* notice);
  static void FreeConfAppSetting(ConfAppSetting* setting);
  static void FreeConfRoomInfo(ConfRoomInfo* room);
  static void FreeMeetingMemberArray(MeetingMemberEntry* members);
};

// The SDK's key lookup: the first member named key (ASCII case ignored),
// depth first; null when there is none.
const cJSON* FindJsonItem(const cJSON* object, const char* key);

}  // namespace quvsdk
