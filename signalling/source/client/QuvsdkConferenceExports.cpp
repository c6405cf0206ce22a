// Conference, server-recording and conference-media exports: the serial
// first, then the member list or device account the request needs, then the
// flat request with the caller's own pointer, then the line. Passwords never
// reach a line.
#include "client/QuvsdkConferenceExports.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Utility/SdkBase64.h"
#include "Utility/SdkStrings.h"
#include "client/QuvsdkExportShape.h"

namespace {

// Turns exported conference, recording and media calls into calls to the SDK's flat functions,
// whose names mostly differ from the export's only in the case of the first letter. The helpers in
// the unnamed namespace turn fixed-size member records into JSON text, or join a member id and a
// device number into one account, because the flat functions take plain text and numbers. Exports
// with a serial take it before anything else, and their line prints it as matchKey; the view and
// setter exports at the end have none. The flat function's result is logged and returned
// unchanged, and only the command export can refuse input by itself. No state is kept between
// calls here.
constexpr int kLogPointBase = 62000;

using quvsdk::exports::AsClientNo;
using quvsdk::exports::Empty;
using quvsdk::exports::Flag;
using quvsdk::exports::Shown;
using quvsdk::exports::TakeSerial;
using quvsdk::exports::Text;

// Returned by ConferenceSendCmd before any request goes out. It is the only result in these
// exports that does not come from a flat function.
constexpr int kErrTextTooLong = 170001;
// The command buffer holds 500 Base64 characters: 375 bytes.
constexpr size_t kMaxCommandBytes = 375;

// A record's text field up to its terminator, never past the field.
template <size_t N>
std::string Field(const char (&field)[N]) {
  // The bound matters because a record field may be filled to its last byte with no terminator. A
  // char[4] holding a, b, c, d gives four characters, while one holding "ab" and a terminator
  // gives two.
  return std::string(field, strnlen(field, N));
}

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// The formatted text of a list object.
std::string Print(const Json& root) {
  // cJSON allocates the text with its own allocator, so it has to go back through cJSON_free and
  // not through delete. cJSON_Print writes the formatted layout, so a list carries line breaks and
  // tabs both in the request and in the log line.
  std::unique_ptr<char, void (*)(void*)> text(cJSON_Print(root.get()), cJSON_free);
  // cJSON_Print gives null when it cannot build the text, and a std::string must not be
  // constructed from null. A failed print therefore comes out as an empty string.
  return text ? std::string(text.get()) : std::string();
}

// {"<key>": [...]} with one object per record, filled by `fill`.
template <typename Record, typename Fill>
std::string MemberList(const char* key, const Record* records, int count, Fill fill) {
  // The root owns the whole tree. Deleting it when this function returns frees the array and the
  // entries, so nothing below may delete them separately.
  Json root(cJSON_CreateObject(), cJSON_Delete);
  // The returned pointer is only borrowed from the root, which already holds the array under the
  // key.
  cJSON* list = cJSON_AddArrayToObject(root.get(), key);
  // Null records or a count of zero or less skip the loop and leave the array empty, so the result
  // is still an object, such as one with "members" and []. Callers that want no object at all must
  // test with HasMembers first.
  for (int i = 0; records != nullptr && i < count; ++i) {
    cJSON* entry = cJSON_CreateObject();
    fill(entry, records[i]);
    // Ownership of the entry moves to the array here. The order of the records is kept, and
    // duplicates are neither detected nor merged.
    cJSON_AddItemToArray(list, entry);
  }
  // The text is made while the root is still alive and is returned as an independent string.
  return Print(root);
}

// Both halves are needed: a count of 3 with a null pointer and a valid pointer with a count of 0
// both mean that there are no members. A negative count is treated in the same way.
bool HasMembers(const void* records, int count) { return records != nullptr && count > 0; }

// Both the list builders and, through Account, the single-member exports come here, so one member
// and device give the same account text whichever export is used. The device number is handed on
// without a range check.
std::string DeviceAccount(const std::string& member, int device) {
  return quvsdk::MakeMemberDeviceAccount(member, device);
}

// Builds the member list for a new conference. All five fields are written for each record, even
// an empty phone number or a roleId of -1, whereas UpdateMembers leaves those two out.
std::string CreateMembers(const _QuvConfMemberInfo* members, int count) {
  // Returns early with a fixed text, so no JSON object is built when there are no members.
  if (!HasMembers(members, count)) return "";
  return MemberList("members", members, count, [](cJSON* e, const _QuvConfMemberInfo& m) {
    // cJSON copies the string into the node. That makes it valid to pass the c_str() of a
    // temporary, which is gone at the end of this statement.
    cJSON_AddStringToObject(e, "memberId", Field(m.memberId).c_str());
    cJSON_AddNumberToObject(e, "idType", m.idType);
    cJSON_AddStringToObject(e, "userName", Field(m.userName).c_str());
    cJSON_AddNumberToObject(e, "roleId", m.roleId);
    cJSON_AddStringToObject(e, "phoneNumber", Field(m.phoneNumber).c_str());
  });
}

// Builds the member list for a changed conference. It has no test for missing members, since
// UpdateConference calls it only after HasMembers succeeded; with null records it would give an
// object with an empty array.
std::string UpdateMembers(const _QuvConfMemberInfo* members, int count) {
  return MemberList("members", members, count, [](cJSON* e, const _QuvConfMemberInfo& m) {
    cJSON_AddStringToObject(e, "memberId", Field(m.memberId).c_str());
    cJSON_AddNumberToObject(e, "idType", m.idType);
    cJSON_AddStringToObject(e, "userName", Field(m.userName).c_str());
    // A roleId of -1 means that the role is not given, so the key is left out instead of sending
    // -1. A record with idType 1, roleId -1 and an empty phone number gives only memberId, idType
    // and userName. A roleId of 0 is a real value and is written.
    if (m.roleId != -1) cJSON_AddNumberToObject(e, "roleId", m.roleId);
    // Kept in a named string because the text is both tested and written. An empty number leaves
    // the key out, but userName above is written even when empty.
    const std::string phone = Field(m.phoneNumber);
    if (!phone.empty()) cJSON_AddStringToObject(e, "phoneNumber", phone.c_str());
  });
}

// Builds the invitation list under its own key, "inviteMembers". Only memberId is present in every
// entry, and it is the device account, not the bare id; the other four fields are dropped when
// they are -1 or empty.
std::string InviteMembers(const _QuvConfInviteMember* members, int count) {
  if (!HasMembers(members, count)) return "";
  return MemberList("inviteMembers", members, count, [](cJSON* e, const _QuvConfInviteMember& m) {
    // The temporaries made by Field and DeviceAccount live until the end of the statement, which
    // is long enough because cJSON takes its own copy.
    cJSON_AddStringToObject(e, "memberId", DeviceAccount(Field(m.memberId), m.memberDevice).c_str());
    if (m.idType != -1) cJSON_AddNumberToObject(e, "idType", m.idType);
    if (m.roleId != -1) cJSON_AddNumberToObject(e, "roleId", m.roleId);
    const std::string name = Field(m.userName);
    if (!name.empty()) cJSON_AddStringToObject(e, "userName", name.c_str());
    const std::string phone = Field(m.phoneNumber);
    if (!phone.empty()) cJSON_AddStringToObject(e, "phoneNumber", phone.c_str());
  });
}

// Kick-out and media-control members: the device account and the id type.
std::string RefMembers(const char* key, const _QuvConfMemberRef* members, int count, bool withDevice) {
  // No members means no JSON object here either, unlike RecordMembers, which still sends an object
  // with an empty array.
  if (!HasMembers(members, count)) return "";
  // The lambda captures withDevice by value, and one flag holds for the whole list: either each
  // entry carries a device account or each carries the bare id.
  return MemberList(key, members, count, [withDevice](cJSON* e, const _QuvConfMemberRef& m) {
    const std::string id = Field(m.memberId);
    // Both branches of the conditional are std::string values, so the parenthesised result lives
    // until cJSON has copied it. With withDevice false, memberDevice is not used at all.
    cJSON_AddStringToObject(e, "memberId", (withDevice ? DeviceAccount(id, m.memberDevice) : id).c_str());
    cJSON_AddNumberToObject(e, "idType", m.idType);
  });
}

// Builds the list for server recording, with bare ids and no device account. It does not return
// early when there are no members, so the request then carries an object whose "members" array is
// empty.
std::string RecordMembers(const _QuvConfRecordMember* members, int count) {
  // Replacing the pointer by null is what stops the loop in MemberList; the count goes along
  // unchanged. Null records with a count of 3 therefore still give an empty array.
  return MemberList("members", HasMembers(members, count) ? members : nullptr, count,
                    [](cJSON* e, const _QuvConfRecordMember& m) {
                      cJSON_AddStringToObject(e, "memberId", Field(m.memberId).c_str());
                      // An idType of -1 stands for not given and leaves the key out. RefMembers,
                      // in contrast, writes idType whatever its value.
                      if (m.idType != -1) cJSON_AddNumberToObject(e, "idType", m.idType);
                    });
}

// Serves the exports that name a single member by pointer, not by record. The pointer goes through
// Empty first, and that step must stay, because constructing a std::string directly from a null
// pointer is undefined.
std::string Account(const char* member, int device) { return DeviceAccount(Empty(member), device); }

}  // namespace

// Creates a conference, with the member records sent as JSON text. Both passwords go into the
// request but are absent from the log line, and a change to the line has to keep it so.
QUVSDK_API int CreateConference(int* serialOut, const char* ownerPassword, const char* password, const char* confName,
                                int confType, int maxMember, int voiceMode, const char* appData, int autoClose,
                                const char* moderator, const char* startTime, const _QuvConfMemberInfo* members,
                                int membersCount, int duration, int sendInvitation, int sendReserveNote,
                                int remindBeforeStart, int remindBeforeEnd, int mediaType, int reserveEnable,
                                const char* confTopic, int joinState, const char* confRoomId, int allowCallOut,
                                int chatInConf) {
  TakeSerial(serialOut);
  // The string is a named local because the request and the log line both use its c_str(). It has
  // to outlive the two of them.
  const std::string list = CreateMembers(members, membersCount);
  // Version and content type are not given (-1); the version travels as a
  // text, so "not given" is no text.
  const int ret = createConference(AsClientNo(serialOut), ownerPassword, password, confName, confType, maxMember,
                                   voiceMode, appData, autoClose, moderator, startTime, list.c_str(), duration,
                                   sendInvitation, sendReserveNote, remindBeforeStart, remindBeforeEnd, mediaType,
                                   reserveEnable, confTopic, joinState, confRoomId, allowCallOut, chatInConf, nullptr,
                                   -1);
  // The format and its arguments are matched by position only, so a new field has to be added at
  // the same place in both. The list needs c_str(), since a std::string cannot go through a
  // printf-style argument list. __FUNCTION__ prints the name of the function it stands in, so
  // moving the line into a shared helper would change the name shown.
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confName:%s,confType:%d,maxMember:%d,voiceMode:%d,appData:%s,autoClose:%d,"
             "moderator:%s,startTime:%s,members:%s,duration:%d,sendInvitation:%d,sendReserveNote:%d,"
             "remindBeforeStart:%d,remindBeforeEnd:%d,mediaType:%d,reserveEnable:%d,confTopic:%s,joinState:%d,"
             "confRoomId:%s,allowCallOut:%d,chatInConf:%d",
             __FUNCTION__, ret, Shown(serialOut), Text(confName), confType, maxMember, voiceMode, Text(appData),
             autoClose, Text(moderator), Text(startTime), list.c_str(), duration, sendInvitation, sendReserveNote,
             remindBeforeStart, remindBeforeEnd, mediaType, reserveEnable, Text(confTopic), joinState,
             Text(confRoomId), allowCallOut, chatInConf);
  return ret;
}

// Changes an existing conference, named by confId. The export takes the members and their count
// before startTime, but the flat function wants startTime first and the list after it. Both are
// const char* there, so swapping them would still compile.
QUVSDK_API int UpdateConference(int* serialOut, const char* confId, const char* ownerPassword, const char* password,
                                const char* confName, int confType, int maxMember, int voiceMode, const char* appData,
                                int autoClose, const char* moderator, const _QuvConfMemberInfo* members, int count,
                                const char* startTime, int duration, int sendInvitation, int remindBeforeStart,
                                int remindBeforeEnd, int mediaType, int reserveEnable, const char* confTopic,
                                int joinState, int allowCallOut) {
  TakeSerial(serialOut);
  // The outcome is stored because three places depend on it: building the list, choosing the
  // request's pointer and choosing the logged text.
  const bool given = HasMembers(members, count);
  const std::string list = given ? UpdateMembers(members, count) : std::string();
  // Without members the list argument is a null pointer, whereas CreateConference always passes a
  // non-null text. A valid pointer with a count of 0 also ends up as null, so this export cannot
  // ask for an explicitly empty list.
  const int ret = updateConference(AsClientNo(serialOut), confId, ownerPassword, password, confName, confType,
                                   maxMember, voiceMode, appData, autoClose, moderator, startTime,
                                   given ? list.c_str() : nullptr, duration, sendInvitation, remindBeforeStart,
                                   remindBeforeEnd, mediaType, reserveEnable, confTopic, joinState, allowCallOut);
  // A null list is printed as the word "null", because handing a null pointer to %s is undefined.
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,confName:%s,confType:%d,maxMember:%d,voiceMode:%d,appData:%s,"
             "autoClose:%d,moderator:%s,members:%s,startTime:%s,duration:%d,sendInvitation:%d,remindBeforeStart:%d,"
             "remindBeforeEnd:%d,mediaType:%d,reserveEnable:%d,confTopic:%s,joinState:%d,allowCallOut:%d",
             __FUNCTION__, ret, Shown(serialOut), Text(confId), Text(confName), confType, maxMember, voiceMode,
             Text(appData), autoClose, Text(moderator), given ? list.c_str() : "null", Text(startTime), duration,
             sendInvitation, remindBeforeStart, remindBeforeEnd, mediaType, reserveEnable, Text(confTopic), joinState,
             allowCallOut);
  return ret;
}

// The export and the function it calls differ only in their first letter. Writing the call with a
// capital would still compile in this and similar wrappers if the arguments fit, and the function
// would then call itself without end.
QUVSDK_API int DeleteConference(int* serialOut, const char* confId, const char* appData) {
  TakeSerial(serialOut);
  const int ret = deleteConference(AsClientNo(serialOut), confId, appData);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,appData:%s", __FUNCTION__, ret, Shown(serialOut), Text(confId),
             Text(appData));
  return ret;
}

// Sends only a topic and appData for the given confId; no other property can be changed through
// this export.
QUVSDK_API int UpdateHistoryConference(int* serialOut, const char* confId, const char* confTopic,
                                       const char* appData) {
  TakeSerial(serialOut);
  const int ret = updateHistoryConference(AsClientNo(serialOut), confId, confTopic, appData);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,confTopic:%s,appData:%s", __FUNCTION__, ret, Shown(serialOut),
             Text(confId), Text(confTopic), Text(appData));
  return ret;
}

QUVSDK_API int GetConferenceInfo(int* serialOut, const char* confId) {
  TakeSerial(serialOut);
  const int ret = getConferenceInfo(AsClientNo(serialOut), confId);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s", __FUNCTION__, ret, Shown(serialOut), Text(confId));
  return ret;
}

// Queries conferences by creation time, member, type and other filters. The filters and page
// numbers are passed on as given, with no range check here. memberId is sent as a bare id, not as
// a device account.
QUVSDK_API int GetConferenceInfoList(int* serialOut, const char* createTimeBegin, const char* createTimeEnd,
                                     const char* memberId, int memberIdType, int confType, int searchType, int pageNo,
                                     int pageSize, int reserveEnable, int stateInProcess, int mediaType,
                                     const char* keyword) {
  TakeSerial(serialOut);
  // The last argument is a fixed text that callers of this export cannot set, and it does not
  // appear in the line.
  const int ret = getConferenceInfoList(AsClientNo(serialOut), createTimeBegin, createTimeEnd, memberId, memberIdType,
                                        confType, searchType, pageNo, pageSize, reserveEnable, stateInProcess,
                                        mediaType, keyword, "");
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,createTimeBegin:%s,createTimeEnd:%s,memberId:%s,memberIdType:%d,"
             "confType:%d,searchType:%d,pageNo:%d,pageSize:%d,reserveEnable:%d,stateInProcess:%d,mediaType:%d,"
             "keyword:%s",
             __FUNCTION__, ret, Shown(serialOut), Text(createTimeBegin), Text(createTimeEnd), Text(memberId),
             memberIdType, confType, searchType, pageNo, pageSize, reserveEnable, stateInProcess, mediaType,
             Text(keyword));
  return ret;
}

// Queries past conferences. In the export confId stands after pageSize, but the flat function
// takes it directly after the serial.
QUVSDK_API int GetHistoryConferenceInfoList(int* serialOut, const char* createTimeBegin, const char* createTimeEnd,
                                            int confType, int searchByMember, int pageNo, int pageSize,
                                            const char* confId, int reserveEnable, int stateInProcess, int mediaType,
                                            const char* keyword) {
  TakeSerial(serialOut);
  // confId and the two creation times are adjacent const char* arguments, so the compiler would
  // not notice a wrong order. The final argument is fixed here and cannot be chosen by the caller.
  const int ret =
      getHistoryConferenceInfoList(AsClientNo(serialOut), confId, createTimeBegin, createTimeEnd, confType,
                                   searchByMember, pageNo, pageSize, reserveEnable, stateInProcess, mediaType, keyword,
                                   "");
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,createTimeBegin:%s,createTimeEnd:%s,confType:%d,searchByMember:%d,"
             "pageNo:%d,pageSize:%d,confId:%s,reserveEnable:%d,stateInProcess:%d,mediaType:%d,keyword:%s",
             __FUNCTION__, ret, Shown(serialOut), Text(createTimeBegin), Text(createTimeEnd), confType, searchByMember,
             pageNo, pageSize, Text(confId), reserveEnable, stateInProcess, mediaType, Text(keyword));
  return ret;
}

// memberId is sent exactly as the caller gives it. A caller who means one device of a member has
// to pass text that already names that device.
QUVSDK_API int GetConferenceMemberInfo(int* serialOut, const char* confId, const char* memberId, int idType) {
  TakeSerial(serialOut);
  const int ret = getConferenceMemberInfo(AsClientNo(serialOut), confId, memberId, idType);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,memberId:%s,idType:%d", __FUNCTION__, ret, Shown(serialOut),
             Text(confId), Text(memberId), idType);
  return ret;
}

QUVSDK_API int GetConferenceMemberInfoList(int* serialOut, const char* confId, int pageNo, int pageSize) {
  TakeSerial(serialOut);
  const int ret = getConferenceMemberInfoList(AsClientNo(serialOut), confId, pageNo, pageSize);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,pageNo:%d,pageSize:%d", __FUNCTION__, ret, Shown(serialOut),
             Text(confId), pageNo, pageSize);
  return ret;
}

// Differs from GetConferenceMemberInfoList in its member filter and in returnDuplicate, which is
// an int passed on unchanged and not normalised through Flag.
QUVSDK_API int GetHistoryConferenceMemberInfoList(int* serialOut, const char* confId, const char* memberId,
                                                  int memberIdType, int pageNo, int pageSize, int returnDuplicate) {
  TakeSerial(serialOut);
  const int ret = getHistoryConferenceMemberInfoList(AsClientNo(serialOut), confId, memberId, memberIdType, pageNo,
                                                     pageSize, returnDuplicate);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,memberId:%s,memberIdType:%d,pageNo:%d,pageSize:%d,"
             "returnDuplicate:%d",
             __FUNCTION__, ret, Shown(serialOut), Text(confId), Text(memberId), memberIdType, pageNo, pageSize,
             returnDuplicate);
  return ret;
}

// historyConf goes through as a plain int, so it is for the caller to choose the right value for
// the conference that confId names.
QUVSDK_API int GetConferenceRecordList(int* serialOut, const char* confId, int historyConf, int pageNo,
                                       int pageSize) {
  TakeSerial(serialOut);
  const int ret = getConferenceRecordList(AsClientNo(serialOut), confId, historyConf, pageNo, pageSize);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,historyConf:%d,pageNo:%d,pageSize:%d", __FUNCTION__, ret,
             Shown(serialOut), Text(confId), historyConf, pageNo, pageSize);
  return ret;
}

// The export has memberIdType before memberId, the reverse of the other member queries here. The
// flat function uses the same order.
QUVSDK_API int GetConferenceRoomList(int* serialOut, int memberIdType, const char* memberId, const char* confRoomId) {
  TakeSerial(serialOut);
  const int ret = getConferenceRoomList(AsClientNo(serialOut), memberIdType, memberId, confRoomId);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,memberIdType:%d,memberId:%s,confRoomId:%s", __FUNCTION__, ret,
             Shown(serialOut), memberIdType, Text(memberId), Text(confRoomId));
  return ret;
}

QUVSDK_API int GetConferenceSummaryList(int* serialOut, const char* confId, int pageNo, int pageSize) {
  TakeSerial(serialOut);
  const int ret = getConferenceSummaryList(AsClientNo(serialOut), confId, pageNo, pageSize);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,pageNo:%d,pageSize:%d", __FUNCTION__, ret, Shown(serialOut),
             Text(confId), pageNo, pageSize);
  return ret;
}

// The action number is neither interpreted nor checked here; one export covers whatever actions
// the flat function accepts.
QUVSDK_API int LockConference(int* serialOut, const char* confId, int action) {
  TakeSerial(serialOut);
  const int ret = lockConference(AsClientNo(serialOut), confId, action);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,action:%d", __FUNCTION__, ret, Shown(serialOut), Text(confId),
             action);
  return ret;
}

// Joins a conference. The conference password is sent but left out of the line, so the format goes
// from confId straight to userName.
QUVSDK_API int MemberJoinConference(int* serialOut, const char* confId, const char* password, const char* userName,
                                    const char* inviter, int inviterIdType, const char* appData, int mediaType,
                                    int roleId, const char* phoneNumber, int joinState, const char* terminalUA) {
  TakeSerial(serialOut);
  // The two arguments after terminalUA are fixed texts with no matching parameter in the export.
  const int ret = memberJoinConference(AsClientNo(serialOut), confId, password, userName, inviter, inviterIdType,
                                       appData, mediaType, roleId, phoneNumber, joinState, terminalUA, "", "");
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,userName:%s,inviter:%s,inviterIdType:%d,appData:%s,"
             "mediaType:%d,roleId:%d,phoneNumber:%s,joinState:%d,terminalUA:%s",
             __FUNCTION__, ret, Shown(serialOut), Text(confId), Text(userName), Text(inviter), inviterIdType,
             Text(appData), mediaType, roleId, Text(phoneNumber), joinState, Text(terminalUA));
  return ret;
}

QUVSDK_API int MemberQuitConference(int* serialOut, const char* confId, const char* appData) {
  TakeSerial(serialOut);
  const int ret = memberQuitConference(AsClientNo(serialOut), confId, appData);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,appData:%s", __FUNCTION__, ret, Shown(serialOut), Text(confId),
             Text(appData));
  return ret;
}

// The unnamed int before memberDevice is accepted and ignored. It has to stay in the signature,
// because callers pass arguments by position and removing it would shift memberDevice.
QUVSDK_API int UpdateConferenceMember(int* serialOut, const char* confId, const char* memberId, const char* userName,
                                      int idType, const char* appData, int /*reserved*/, int memberDevice) {
  TakeSerial(serialOut);
  // Member and device are joined before the request. The log line prints this joined account, so
  // it can differ from the memberId that the caller passed.
  const std::string account = Account(memberId, memberDevice);
  const int ret = updateConferenceMember(AsClientNo(serialOut), confId, account.c_str(), userName, idType, appData);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,memberId:%s,userName:%s,idType:%d,appData:%s", __FUNCTION__, ret,
             Shown(serialOut), Text(confId), account.c_str(), Text(userName), idType, Text(appData));
  return ret;
}

// Unlike UpdateConferenceMember, this takes no device and sends memberId without building an
// account.
QUVSDK_API int SetConferenceMemberRole(int* serialOut, const char* confId, const char* memberId, int memberIdType,
                                       int roleId) {
  TakeSerial(serialOut);
  const int ret = setConferenceMemberRole(AsClientNo(serialOut), confId, memberId, memberIdType, roleId);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,memberId:%s,memberIdType:%d,roleId:%d", __FUNCTION__, ret,
             Shown(serialOut), Text(confId), Text(memberId), memberIdType, roleId);
  return ret;
}

QUVSDK_API int ConferenceInviteMember(int* serialOut, const char* confId, const _QuvConfInviteMember* members,
                                      int count, int callImmediately, const char* appData) {
  TakeSerial(serialOut);
  // The records are turned into text before the request, so the flat function gets no pointer to
  // the caller's array from here.
  const std::string list = InviteMembers(members, count);
  // callImmediately comes before the list here, although the export takes it after the members and
  // their count.
  const int ret = conferenceInviteMember(AsClientNo(serialOut), confId, callImmediately, list.c_str(), appData);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,inviteMembers:%s,callImmediately:%d,appData:%s", __FUNCTION__,
             ret, Shown(serialOut), Text(confId), list.c_str(), callImmediately, Text(appData));
  return ret;
}

QUVSDK_API int ConferenceMemberAcceptInvitation(int* serialOut, const char* confId, const char* cause) {
  TakeSerial(serialOut);
  const int ret = conferenceMemberAcceptInvitation(AsClientNo(serialOut), confId, cause);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,cause:%s", __FUNCTION__, ret, Shown(serialOut), Text(confId),
             Text(cause));
  return ret;
}

QUVSDK_API int ConferenceMemberRejectInvitation(int* serialOut, const char* confId, const char* invitationId,
                                                const char* cause) {
  TakeSerial(serialOut);
  const int ret = conferenceMemberRejectInvitation(AsClientNo(serialOut), confId, invitationId, cause);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,invitationId:%s,cause:%s", __FUNCTION__, ret, Shown(serialOut),
             Text(confId), Text(invitationId), Text(cause));
  return ret;
}

// Removes the listed members. The list has the key "kickMembers", and its ids are device accounts,
// so memberDevice has to be filled in for each record.
QUVSDK_API int ConferenceKickoutMember(int* serialOut, const char* confId, const _QuvConfMemberRef* members,
                                       int count, const char* appData) {
  TakeSerial(serialOut);
  const std::string list = RefMembers("kickMembers", members, count, true);
  const int ret = conferenceKickoutMember(AsClientNo(serialOut), confId, list.c_str(), appData);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,kickMembers:%s,appData:%s", __FUNCTION__, ret, Shown(serialOut),
             Text(confId), list.c_str(), Text(appData));
  return ret;
}

// Applies one action either to the whole conference or to the listed members. unchangeable is an
// int passed on as it is, while allMember is a bool that Flag turns into a number for the request
// and the line.
QUVSDK_API int ConferenceMediaControl(int* serialOut, const char* confId, int unchangeable, bool allMember,
                                      const _QuvConfMemberRef* members, int count, int action, const char* appData) {
  TakeSerial(serialOut);
  // With allMember set, the records are not read at all and the list is empty, even if the caller
  // passed some. Otherwise each entry names a device account.
  const std::string list = allMember ? std::string() : RefMembers("members", members, count, true);
  const int ret = conferenceMediaControl(AsClientNo(serialOut), confId, unchangeable, Flag(allMember), list.c_str(),
                                         action, appData);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,unchangeable:%d,allMember:%d,members:%s,action:%d,appData:%s",
             __FUNCTION__, ret, Shown(serialOut), Text(confId), unchangeable, Flag(allMember), list.c_str(), action,
             Text(appData));
  return ret;
}

// Sends a command text, as Base64, to members of a conference. A text over the limit is refused
// here, with a line and an error code but no request.
QUVSDK_API int ConferenceSendCmd(int* serialOut, const char* confId, bool allMember, const _QuvConfMemberRef* members,
                                 int count, const char* cmdData) {
  // The serial is taken before the length test, so serialOut has been handled even on the refusing
  // path and the line there can show it.
  TakeSerial(serialOut);
  const std::string command = Empty(cmdData);
  // The limit counts bytes, not characters, so UTF-8 text with multi-byte characters reaches it
  // sooner. 375 bytes give 125 groups of four, which is 500 characters; 376 bytes would need 126
  // groups, or 504.
  if (command.size() > kMaxCommandBytes) {
    // Only the length is printed on this path; the refused text itself is not.
    QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,cmdData length:%zu", __FUNCTION__, kErrTextTooLong,
               Shown(serialOut), Text(confId), command.size());
    return kErrTextTooLong;
  }
  // The ids go out without a device, since withDevice is false. The list is built from the records
  // even when allMember is set, which differs from ConferenceMediaControl.
  const std::string list = RefMembers("dstMembers", members, count, false);
  // Base64 makes four characters from each started group of three bytes, and one more byte holds
  // the terminator. Ten bytes give (10 + 2) / 3 = 4 groups, so 16 + 1 = 17; an empty command gives
  // 1. The vector starts out zero-filled.
  std::vector<char> encoded(4 * ((command.size() + 2) / 3) + 1);
  // The encoder is not told how large the target is, so the size computed above must cover the
  // whole output. The cast to int cannot overflow, because the size is at most 375 here.
  quvsdk::Base64Encode(encoded.data(), reinterpret_cast<const unsigned char*>(command.data()),
                       static_cast<int>(command.size()));
  const int ret =
      conferenceSendCmd(AsClientNo(serialOut), confId, Flag(allMember), list.c_str(), encoded.data());
  // The line shows the command as the caller passed it, while the request carried the Base64 form.
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,allMember:%d,members:%s,cmdData:%s", __FUNCTION__, ret,
             Shown(serialOut), Text(confId), Flag(allMember), list.c_str(), Text(cmdData));
  return ret;
}

// Starts or changes server recording according to action. The list always holds a JSON object,
// even without members, and action precedes it in the flat call although it comes last in the
// export.
QUVSDK_API int ConferenceRecord(int* serialOut, const char* confId, const _QuvConfRecordMember* members, int count,
                                int action) {
  TakeSerial(serialOut);
  const std::string list = RecordMembers(members, count);
  const int ret = conferenceRecord(AsClientNo(serialOut), confId, action, list.c_str());
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,members:%s,action:%d", __FUNCTION__, ret, Shown(serialOut),
             Text(confId), list.c_str(), action);
  return ret;
}

// fileUrl, action and loop are passed on unchecked; whether the file can be played is not tested
// here.
QUVSDK_API int ConferenceAudioPlay(int* serialOut, const char* confId, const char* fileUrl, int action, int loop) {
  TakeSerial(serialOut);
  const int ret = conferenceAudioPlay(AsClientNo(serialOut), confId, fileUrl, action, loop);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,fileUrl:%s,action:%d,loop:%d", __FUNCTION__, ret,
             Shown(serialOut), Text(confId), Text(fileUrl), action, loop);
  return ret;
}

// Has no input besides the serial, so the line can show only the result and the serial.
QUVSDK_API int ConferenceGetAppSetting(int* serialOut) {
  TakeSerial(serialOut);
  const int ret = conferenceGetAppSetting(AsClientNo(serialOut));
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d", __FUNCTION__, ret, Shown(serialOut));
  return ret;
}

// Flag turns the bool into the number that the flat function and the %d in the line both take.
// ConferenceMuteLocalVideo works in the same way.
QUVSDK_API int ConferenceMuteLocalAudio(int* serialOut, const char* confId, bool mute) {
  TakeSerial(serialOut);
  const int ret = conferenceMuteLocalAudio(AsClientNo(serialOut), confId, Flag(mute));
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,mute:%d", __FUNCTION__, ret, Shown(serialOut), Text(confId),
             Flag(mute));
  return ret;
}

QUVSDK_API int ConferenceMuteLocalVideo(int* serialOut, const char* confId, bool mute) {
  TakeSerial(serialOut);
  const int ret = conferenceMuteLocalVideo(AsClientNo(serialOut), confId, Flag(mute));
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,mute:%d", __FUNCTION__, ret, Shown(serialOut), Text(confId),
             Flag(mute));
  return ret;
}

QUVSDK_API int ConferenceStartPublishVideo(int* serialOut, const char* confId) {
  TakeSerial(serialOut);
  const int ret = conferenceStartPublishVideo(AsClientNo(serialOut), confId);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s", __FUNCTION__, ret, Shown(serialOut), Text(confId));
  return ret;
}

QUVSDK_API int ConferenceStopPublishVideo(int* serialOut, const char* confId) {
  TakeSerial(serialOut);
  const int ret = conferenceStopPublishVideo(AsClientNo(serialOut), confId);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s", __FUNCTION__, ret, Shown(serialOut), Text(confId));
  return ret;
}

// exclusively is an int and goes through unchanged, including values other than 0 and 1. The video
// counterparts have no such parameter.
QUVSDK_API int ConferenceStartPublishVoice(int* serialOut, const char* confId, int exclusively) {
  TakeSerial(serialOut);
  const int ret = conferenceStartPublishVoice(AsClientNo(serialOut), confId, exclusively);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,exclusively:%d", __FUNCTION__, ret, Shown(serialOut),
             Text(confId), exclusively);
  return ret;
}

QUVSDK_API int ConferenceStopPublishVoice(int* serialOut, const char* confId, int exclusively) {
  TakeSerial(serialOut);
  const int ret = conferenceStopPublishVoice(AsClientNo(serialOut), confId, exclusively);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s,exclusively:%d", __FUNCTION__, ret, Shown(serialOut),
             Text(confId), exclusively);
  return ret;
}

QUVSDK_API int ConferenceStartScreenSharing(int* serialOut, const char* confId) {
  TakeSerial(serialOut);
  const int ret = conferenceStartScreenSharing(AsClientNo(serialOut), confId);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s", __FUNCTION__, ret, Shown(serialOut), Text(confId));
  return ret;
}

QUVSDK_API int ConferenceStopScreenSharing(int* serialOut, const char* confId) {
  TakeSerial(serialOut);
  const int ret = conferenceStopScreenSharing(AsClientNo(serialOut), confId);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,confId:%s", __FUNCTION__, ret, Shown(serialOut), Text(confId));
  return ret;
}

// Starts recording a call, named by callId and not by a conference id. members is text that the
// caller has already prepared, so none of the list builders is involved, and the layout and
// resolution indexes are texts as well.
QUVSDK_API int StartRecordP2P(int* serialOut, const char* callId, const char* recordType, const char* outputPath,
                              const char* outputFilename, const char* layoutIdx, const char* resolutionIdx,
                              const char* model, const char* members, const char* rtmpPushUrl) {
  TakeSerial(serialOut);
  const int ret = startRecordP2P(AsClientNo(serialOut), callId, recordType, outputPath, outputFilename, layoutIdx,
                                 resolutionIdx, model, members, rtmpPushUrl);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,callId:%s,recordType:%s,outputPath:%s,outputFilename:%s,layoutIdx:%s,"
             "resolutionIdx:%s,model:%s,members:%s,rtmpPushUrl:%s",
             __FUNCTION__, ret, Shown(serialOut), Text(callId), Text(recordType), Text(outputPath),
             Text(outputFilename), Text(layoutIdx), Text(resolutionIdx), Text(model), Text(members),
             Text(rtmpPushUrl));
  return ret;
}

QUVSDK_API int StopRecordP2P(int* serialOut, const char* callId, const char* sessionId) {
  TakeSerial(serialOut);
  const int ret = stopRecordP2P(AsClientNo(serialOut), callId, sessionId);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,callId:%s,sessionId:%s", __FUNCTION__, ret, Shown(serialOut), Text(callId),
             Text(sessionId));
  return ret;
}

// Takes the sessionId of a recording along with the callId. As in StartRecordP2P, members is
// ready-made text and is passed on without any check of its form.
QUVSDK_API int RecordP2pSwitchMember(int* serialOut, const char* callId, const char* sessionId, const char* layoutIdx,
                                     const char* model, const char* members) {
  TakeSerial(serialOut);
  const int ret = recordP2pSwitchMember(AsClientNo(serialOut), callId, sessionId, layoutIdx, model, members);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,callId:%s,sessionId:%s,layoutIdx:%s,model:%s,members:%s", __FUNCTION__, ret,
             Shown(serialOut), Text(callId), Text(sessionId), Text(layoutIdx), Text(model), Text(members));
  return ret;
}

QUVSDK_API int RecordP2pGetFileList(int* serialOut, const char* callId, const char* sessionId) {
  TakeSerial(serialOut);
  const int ret = recordP2pGetFileList(AsClientNo(serialOut), callId, sessionId);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,callId:%s,sessionId:%s", __FUNCTION__, ret, Shown(serialOut), Text(callId),
             Text(sessionId));
  return ret;
}

// Both fileName and prefix are always handed over; this export does not choose between them or
// require either one.
QUVSDK_API int RecordP2pDelete(int* serialOut, const char* callId, const char* sessionId, const char* fileName,
                               const char* prefix) {
  TakeSerial(serialOut);
  const int ret = recordP2pDelete(AsClientNo(serialOut), callId, sessionId, fileName, prefix);
  QUVSDK_LOG("      %s nRet:%d,matchKey:%d,callId:%s,sessionId:%s,fileName:%s,prefix:%s", __FUNCTION__, ret,
             Shown(serialOut), Text(callId), Text(sessionId), Text(fileName), Text(prefix));
  return ret;
}

// Requests a member's video for a view. There is no serial, so the line has no matchKey and the
// return value is all that this export itself reports. The password is sent but not logged.
QUVSDK_API int ConferenceRequestMemberVideo(const char* confId, const char* confPasswd, const char* member, void* view,
                                            int mediaSourceType, int width, int height, int /*reserved*/,
                                            int memberDevice) {
  const std::string account = Account(member, memberDevice);
  // mediaSourceType goes before view in this call, although the export takes view first. The view
  // pointer is only passed on and printed with %p; it is not dereferenced or released here.
  const int ret = conferenceRequestMemberVideo(confId, confPasswd, account.c_str(), mediaSourceType, view, width,
                                               height);
  QUVSDK_LOG("      %s nRet:%d,confId:%s,member:%s,view:%p,mediaSourceType:%d,width:%d,height:%d", __FUNCTION__, ret,
             Text(confId), account.c_str(), view, mediaSourceType, width, height);
  return ret;
}

// Counterpart of ConferenceRequestMemberVideo. The same member and memberDevice have to be given
// so that the account text matches the one used in the request.
QUVSDK_API int ConferenceCancelMemberVideo(const char* confId, const char* confPasswd, const char* member,
                                           int mediaSourceType, int /*reserved*/, int memberDevice) {
  const std::string account = Account(member, memberDevice);
  const int ret = conferenceCancelMemberVideo(confId, confPasswd, account.c_str(), mediaSourceType);
  QUVSDK_LOG("      %s nRet:%d,confId:%s,member:%s,mediaSourceType:%d", __FUNCTION__, ret, Text(confId),
             account.c_str(), mediaSourceType);
  return ret;
}

// Takes a new view and size for a member's video. It needs no password, and as in the request the
// flat function wants mediaSourceType before view.
QUVSDK_API int ConferenceResetMemberView(const char* confId, const char* member, void* view, int mediaSourceType,
                                         int width, int height, int /*reserved*/, int memberDevice) {
  const std::string account = Account(member, memberDevice);
  const int ret = conferenceResetMemberView(confId, account.c_str(), mediaSourceType, view, width, height);
  QUVSDK_LOG("      %s nRet:%d,confId:%s,member:%s,view:%p,mediaSourceType:%d,width:%d,height:%d", __FUNCTION__, ret,
             Text(confId), account.c_str(), view, mediaSourceType, width, height);
  return ret;
}

// The flat function takes the bool itself here, so Flag is used only for the number in the line.
QUVSDK_API int SetConferenceAutoMediaControl(bool autoMediaControl) {
  const int ret = setConferenceAutoMediaControl(autoMediaControl);
  QUVSDK_LOG("      %s nRet:%d,autoMediaControl:%d", __FUNCTION__, ret, Flag(autoMediaControl));
  return ret;
}

// This setter and the ones after it name no conference and take no serial. The value is handed
// over without a range check.
QUVSDK_API int SetConferenceCallType(int confCallType) {
  const int ret = setConferenceCallType(confCallType);
  QUVSDK_LOG("      %s nRet:%d,confCallType:%d", __FUNCTION__, ret, confCallType);
  return ret;
}

// Calls setClientRole, whose name does not follow from the export's, and passes null and 0 for its
// two further arguments. Callers of this export can therefore set only the role.
QUVSDK_API int SetConferenceLiveClientRole(int role) {
  const int ret = setClientRole(role, nullptr, 0);
  QUVSDK_LOG("      %s nRet:%d,role:%d", __FUNCTION__, ret, role);
  return ret;
}

// The interval is passed on as it is, including zero or a negative number. The capital V in the
// name is part of the exported symbol, so changing it would break programs that look the function
// up by name.
QUVSDK_API int SetConferenceParticipantCallbackTimeInterVal(int timeInterVal) {
  const int ret = setConferenceParticipantCallbackTimeInterVal(timeInterVal);
  QUVSDK_LOG("      %s nRet:%d,timeInterVal:%d", __FUNCTION__, ret, timeInterVal);
  return ret;
}
