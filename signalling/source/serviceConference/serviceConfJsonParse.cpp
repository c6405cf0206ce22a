/*
 * Builds the JSON bodies of the conference requests and reads status codes, notifications and join
 * answers back out of JSON. A builder collects its values in a Body, which leaves unset ones out,
 * and prints the result into the caller's string. Its return value tells whether the body is
 * usable: where a caller's own JSON text was unusable, most builders still print what they have
 * and return false, while the P2P recording builders return early and leave the string alone. The
 * parsers fill only the fields they find with the expected type, so the caller's earlier values
 * remain for the rest. No state is kept between calls.
 */
#include "serviceConference/serviceConfJsonParse.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"

namespace vantor::serviceConfJsonParse {
namespace {

using JsonPtr = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// Null and empty both count as "not given", so an empty text cannot be used to clear a value
// through keys written with Str.
bool Given(Text text) { return text != nullptr && text[0] != '\0'; }

// A missing key and a value of another type both give null, so a non-null result can be read
// through valuestring at once. The item belongs to the parsed tree and is valid as long as that
// tree.
const cJSON* StringItem(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItem(object, key);
  return cJSON_IsString(item) ? item : nullptr;
}
// A number written as a string, such as "2", is not accepted and gives null like a missing key.
const cJSON* NumberItem(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItem(object, key);
  return cJSON_IsNumber(item) ? item : nullptr;
}

// Selects how Members treats optional entry fields. kCreate drops empty texts and a roleId of -1,
// while the other two copy them as given; kUpdate leaves out version; kInvite also carries
// extParam. The kick-out, command and media-control bodies use kUpdate as well.
enum class Rule { kCreate, kUpdate, kInvite };

// One request body under construction.
class Body {
 public:
  // The tree belongs to this object and is freed with it. The adders return the object itself, so
  // a whole body can be chained on a temporary as long as Print ends the same expression.
  Body() : root_(cJSON_CreateObject(), cJSON_Delete) {}
  Body& Str(const char* key, Text value) {
    if (Given(value)) cJSON_AddStringToObject(root_.get(), key, value);
    return *this;
  }
  // For keys the receiver must find in the body: null is written as an empty text instead of being
  // skipped.
  Body& StrAlways(const char* key, Text value) {
    cJSON_AddStringToObject(root_.get(), key, value != nullptr ? value : "");
    return *this;
  }
  // -1 marks an unset number. Zero is a real value and is written, so a caller switching something
  // off passes 0 and not -1.
  Body& Int(const char* key, int value) {
    if (value != -1) cJSON_AddNumberToObject(root_.get(), key, value);
    return *this;
  }
  // For numbers where -1 must travel too, or where the caller has already decided that the key
  // belongs in the body.
  Body& IntAlways(const char* key, int value) {
    cJSON_AddNumberToObject(root_.get(), key, value);
    return *this;
  }
  // Names and topics travel as UTF-8; one that does not convert stays out.
  Body& Utf8(const char* key, Text value) {
    if (!Given(value)) return *this;
    // Allows for the text doubling in bytes plus its terminator: 10 input bytes get a buffer of
    // 21.
    std::vector<char> buffer(std::strlen(value) * 2 + 1);
    // A negative result means that the conversion failed. The key is then missing from the body,
    // and the builder's return value does not show it.
    if (AnsiToUtf8(value, buffer.data(), static_cast<int>(buffer.size())) >= 0) {
      cJSON_AddStringToObject(root_.get(), key, buffer.data());
    }
    return *this;
  }
  // Rebuilds the array under `key` of the caller's `text`; false when the
  // text is given but unusable or an entry lacks memberId or idType.
  bool Members(const char* key, Text text, Rule rule) {
    // No text means no member list, which is allowed: the key stays out and the body remains
    // usable.
    if (!Given(text)) return true;
    JsonPtr parsed(cJSON_Parse(text), cJSON_Delete);
    const cJSON* array = parsed ? cJSON_GetObjectItem(parsed.get(), key) : nullptr;
    // Covers text that is not JSON, a missing key and a value that is not an array. The body has
    // not been touched at this point.
    if (!cJSON_IsArray(array)) return false;
    // An incomplete entry does not end the loop. It is added with the fields it has, the later
    // entries follow, and the result turns false at the end.
    bool complete = true;
    cJSON* out = cJSON_AddArrayToObject(root_.get(), key);
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, array) {
      // Each entry is rebuilt from known fields, so unknown keys in the caller's JSON do not reach
      // the request.
      cJSON* member = cJSON_CreateObject();
      const cJSON* memberId = StringItem(entry, "memberId");
      const cJSON* idType = NumberItem(entry, "idType");
      if (memberId == nullptr || idType == nullptr) complete = false;
      if (memberId != nullptr) cJSON_AddStringToObject(member, "memberId", memberId->valuestring);
      if (idType != nullptr) cJSON_AddNumberToObject(member, "idType", idType->valueint);
      const cJSON* userName = StringItem(entry, "userName");
      const cJSON* roleId = NumberItem(entry, "roleId");
      const cJSON* phone = StringItem(entry, "phoneNumber");
      // For {"memberId":"1","idType":1,"userName":"","roleId":-1} this branch sends just memberId
      // and idType. The other branch would also send the empty name and the -1.
      if (rule == Rule::kCreate) {
        if (userName != nullptr && userName->valuestring[0] != '\0') {
          cJSON_AddStringToObject(member, "userName", userName->valuestring);
        }
        if (roleId != nullptr && roleId->valueint != -1) cJSON_AddNumberToObject(member, "roleId", roleId->valueint);
        if (phone != nullptr && phone->valuestring[0] != '\0') {
          cJSON_AddStringToObject(member, "phoneNumber", phone->valuestring);
        }
      } else {
        if (userName != nullptr) cJSON_AddStringToObject(member, "userName", userName->valuestring);
        if (roleId != nullptr) cJSON_AddNumberToObject(member, "roleId", roleId->valueint);
        if (phone != nullptr) cJSON_AddStringToObject(member, "phoneNumber", phone->valuestring);
      }
      if (rule != Rule::kUpdate) {
        if (const cJSON* version = NumberItem(entry, "version")) {
          cJSON_AddNumberToObject(member, "version", version->valueint);
        }
      }
      if (rule == Rule::kInvite) {
        if (const cJSON* ext = cJSON_GetObjectItem(entry, "extParam")) {
          // A deep copy is needed because the caller's parsed tree is freed when this function
          // returns. extParam may have any JSON type and is not checked.
          cJSON_AddItemToObject(member, "extParam", cJSON_Duplicate(ext, true));
        }
      }
      // From here on the array owns the entry and frees it together with the root.
      cJSON_AddItemToArray(out, member);
    }
    return complete;
  }
  // Copies the value under `key` of the caller's text whole.
  bool CopyValue(const char* key, Text text, bool arrayWithEntries) {
    if (!Given(text)) return true;
    JsonPtr parsed(cJSON_Parse(text), cJSON_Delete);
    const cJSON* value = parsed ? cJSON_GetObjectItem(parsed.get(), key) : nullptr;
    if (value == nullptr) return false;
    // With arrayWithEntries set, a non-array or an empty array is refused. Without it, any JSON
    // value under the key is accepted, an empty array included.
    if (arrayWithEntries && (!cJSON_IsArray(value) || cJSON_GetArraySize(value) == 0)) return false;
    // Duplicated because the parsed tree, which owns the value, ends with this function.
    cJSON_AddItemToObject(root_.get(), key, cJSON_Duplicate(value, true));
    return true;
  }
  // Gives builders access for arrays they assemble themselves. Ownership stays with the Body, so
  // the pointer must not be deleted or kept.
  cJSON* root() { return root_.get(); }
  // Writes the string whether or not the body is usable and just passes the flag through, which
  // lets a builder end with its verdict. Callers must therefore look at the result and not at
  // whether the string is empty. If printing fails, the string is "{}".
  bool Print(std::string* out, bool usable = true) {
    std::unique_ptr<char, void (*)(void*)> text(cJSON_Print(root_.get()), cJSON_free);
    out->assign(text ? text.get() : "{}");
    return usable;
  }

 private:
  JsonPtr root_;
};

// P2P bodies name every value they need, in order; the first missing one
// fails the builder and nothing is produced.
bool AllGiven(std::initializer_list<Text> values) {
  for (Text value : values) {
    if (!Given(value)) return false;
  }
  return true;
}

}  // namespace

// The verdict on the member list is kept in ok while the remaining keys are added, so even an
// unusable body is printed in full. The texts go out as given, apart from confName and confTopic,
// which are converted to UTF-8.
bool AsynCreateConference(std::string* out, Text ownerPassword, Text password, Text confName, Text appData,
                          Text moderator, Text startTime, Text members, int confType, int mediaType, int maxMember,
                          int voiceMode, int reserveEnable, int autoClose, int duration, int sendInvitation,
                          int sendReserveNote, int remindBeforeStart, int remindBeforeEnd, int autoRecord,
                          Text confTopic, int joinState, Text confRoomId, int allowCallOut, int chatInConf,
                          Text version, int contentType) {
  Body b;
  b.Str("ownerPassword", ownerPassword).Str("password", password).Utf8("confName", confName);
  b.Str("appData", appData).Str("moderator", moderator).Str("startTime", startTime);
  const bool ok = b.Members("members", members, Rule::kCreate);
  b.Int("confType", confType).Int("mediaType", mediaType).Int("maxMember", maxMember).Int("voiceMode", voiceMode);
  b.Int("reserveEnable", reserveEnable).Int("autoClose", autoClose).Int("duration", duration);
  b.Int("sendInvitation", sendInvitation).Int("sendReserveNote", sendReserveNote);
  b.Int("remindBeforeStart", remindBeforeStart).Int("remindBeforeEnd", remindBeforeEnd);
  b.Int("autoRecord", autoRecord).Utf8("confTopic", confTopic).Int("joinState", joinState);
  b.Str("confRoomId", confRoomId).Int("allowCallOut", allowCallOut).Int("chatInConf", chatInConf);
  b.Str("version", version).Int("contentType", contentType);
  return b.Print(out, ok);
}

// The integers stand in another order than in AsynCreateConference: here maxMember and voiceMode
// come before mediaType, there mediaType comes first. All are int, so arguments copied from one
// call to the other would compile and land under the wrong keys.
bool AsynUpdateConference(std::string* out, Text confId, Text ownerPassword, Text password, Text confName,
                          Text appData, Text moderator, Text startTime, Text members, int confType, int maxMember,
                          int voiceMode, int mediaType, int autoClose, int duration, int sendInvitation,
                          int remindBeforeStart, int remindBeforeEnd, int autoRecord, int reserveEnable,
                          Text confTopic, int joinState, int allowCallOut) {
  Body b;
  b.Str("confId", confId).Str("ownerPassword", ownerPassword).Str("password", password).Utf8("confName", confName);
  b.Str("appData", appData).Str("moderator", moderator).Str("startTime", startTime);
  const bool ok = b.Members("members", members, Rule::kUpdate);
  b.Int("confType", confType).Int("maxMember", maxMember).Int("voiceMode", voiceMode).Int("mediaType", mediaType);
  b.Int("autoClose", autoClose).Int("duration", duration).Int("sendInvitation", sendInvitation);
  b.Int("remindBeforeStart", remindBeforeStart).Int("remindBeforeEnd", remindBeforeEnd);
  b.Int("autoRecord", autoRecord).Int("reserveEnable", reserveEnable).Utf8("confTopic", confTopic);
  b.Int("joinState", joinState).Int("allowCallOut", allowCallOut);
  return b.Print(out, ok);
}

bool AsynDeleteConference(std::string* out, Text confId, Text appData) {
  return Body().Str("confId", confId).Str("appData", appData).Print(out);
}

bool AsynGetConferenceInfo(std::string* out, Text confId, Text appData) {
  return Body().Str("confId", confId).Str("appData", appData).Print(out);
}

// Every filter is optional and independent of the others. With all texts empty and all numbers at
// -1 the body is an empty object; a flag passed as 0 is sent as 0, which is not the same as
// leaving it out.
bool AsynGetConferenceInfoList(std::string* out, Text createTimeBegin, Text createTimeEnd, Text memberId,
                               int memberIdType, int confType, int pageNo, int pageSize, int searchByMember,
                               int reserveEnable, int stateInProcess, int mediaType, Text keyword, Text confRoomId) {
  Body b;
  b.Str("createTimeBegin", createTimeBegin).Str("createTimeEnd", createTimeEnd).Str("memberId", memberId);
  b.Int("memberIdType", memberIdType).Int("confType", confType).Int("pageNo", pageNo).Int("pageSize", pageSize);
  b.Int("searchByMember", searchByMember).Int("reserveEnable", reserveEnable).Int("stateInProcess", stateInProcess);
  b.Int("mediaType", mediaType).Str("keyword", keyword).Str("confRoomId", confRoomId);
  return b.Print(out);
}

// The time range travels as startTimeBegin and startTimeEnd here, whereas the list above uses
// createTimeBegin and createTimeEnd, so the two builders cannot stand in for each other.
bool AsynGetHistoryConferenceInfoList(std::string* out, Text confId, Text startTimeBegin, Text startTimeEnd,
                                      Text memberId, Text appData, int memberIdType, int confType, int pageNo,
                                      int pageSize, int searchByMember, int reserveEnable, int stateInProcess,
                                      int mediaType, Text keyword, Text confRoomId) {
  Body b;
  b.Str("confId", confId).Str("startTimeBegin", startTimeBegin).Str("startTimeEnd", startTimeEnd);
  b.Str("memberId", memberId).Str("appData", appData).Int("memberIdType", memberIdType).Int("confType", confType);
  b.Int("pageNo", pageNo).Int("pageSize", pageSize).Int("searchByMember", searchByMember);
  b.Int("reserveEnable", reserveEnable).Int("stateInProcess", stateInProcess).Int("mediaType", mediaType);
  b.Str("keyword", keyword).Str("confRoomId", confRoomId);
  return b.Print(out);
}

bool AsynUpdateHistoryConference(std::string* out, Text confId, Text confTopic, Text appData) {
  return Body().Str("confId", confId).Str("confTopic", confTopic).Str("appData", appData).Print(out);
}

bool AsynLockConference(std::string* out, Text confId, int action, Text appData) {
  // The action is written whatever its value, so the receiver finds the key even for -1.
  return Body().Str("confId", confId).IntAlways("action", action).Str("appData", appData).Print(out);
}

bool AsynGetConferenceRoomInfoList(std::string* out, int memberIdType, Text memberId, Text confRoomId) {
  return Body().Int("memberIdType", memberIdType).Str("memberId", memberId).Str("confRoomId", confRoomId).Print(out);
}

namespace {
// The keys that creating and updating a room have in common. A key added here appears in both
// bodies; the update puts confRoomId in front of them.
void RoomKeys(Body& b, int joinState, Text confRoomName, Text confRoomDesc, int maxMember, int maxDuration,
              int allowCallOut, int confRoomType, Text telNumList, Text appData) {
  b.Int("joinState", joinState).Str("confRoomName", confRoomName).Str("confRoomDesc", confRoomDesc);
  b.Int("maxMember", maxMember).Int("maxDuration", maxDuration).Int("allowCallOut", allowCallOut);
  b.Int("confRoomType", confRoomType).Str("telNumList", telNumList).Str("appData", appData);
}
}  // namespace

bool AsynCreateConferenceRoom(std::string* out, int joinState, Text confRoomName, Text confRoomDesc, int maxMember,
                              int maxDuration, int allowCallOut, int confRoomType, Text telNumList, Text appData) {
  Body b;
  RoomKeys(b, joinState, confRoomName, confRoomDesc, maxMember, maxDuration, allowCallOut, confRoomType, telNumList,
           appData);
  return b.Print(out);
}

bool AsynUpdateConferenceRoom(std::string* out, Text confRoomId, int joinState, Text confRoomName,
                              Text confRoomDesc, int maxMember, int maxDuration, int allowCallOut, int confRoomType,
                              Text telNumList, Text appData) {
  Body b;
  b.Str("confRoomId", confRoomId);
  RoomKeys(b, joinState, confRoomName, confRoomDesc, maxMember, maxDuration, allowCallOut, confRoomType, telNumList,
           appData);
  return b.Print(out);
}

bool AsynGetConferenceAbstractList(std::string* out, Text confId, int historyConf, int pageNo, int pageSize) {
  return Body()
      .Str("confId", confId)
      .Int("historyConf", historyConf)
      .Int("pageNo", pageNo)
      .Int("pageSize", pageSize)
      .Print(out);
}

bool AsynGetConferenceRecordList(std::string* out, Text confId, int historyConf, int pageNo, int pageSize) {
  // Both lists take the same body, so a key added to the abstract list also changes the record
  // request.
  return AsynGetConferenceAbstractList(out, confId, historyConf, pageNo, pageSize);
}

bool AsynUpdateConferenceAbstract(std::string* out, Text confId, int historyConf, Text abstractId,
                                  Text abstractData, int abstractType) {
  return Body()
      .Str("confId", confId)
      .Int("historyConf", historyConf)
      .Str("abstractId", abstractId)
      .Str("abstractData", abstractData)
      .Int("abstractType", abstractType)
      .Print(out);
}

// Expects JSON such as {"abstractIds":["a","b"]}. Without a text the key stays out and the body is
// usable.
bool AsynDeleteConferenceAbstract(std::string* out, Text confId, int historyConf, Text abstractIds) {
  Body b;
  b.Str("confId", confId).Int("historyConf", historyConf);
  bool ok = true;
  if (Given(abstractIds)) {
    JsonPtr parsed(cJSON_Parse(abstractIds), cJSON_Delete);
    const cJSON* ids = parsed ? cJSON_GetObjectItem(parsed.get(), "abstractIds") : nullptr;
    if (ids == nullptr) {
      // The text did not parse or lacks the key. The body is still printed, without the ids, and
      // the false result tells the caller not to send it.
      ok = false;
    } else {
      cJSON* array = cJSON_AddArrayToObject(b.root(), "abstractIds");
      const cJSON* id = nullptr;
      cJSON_ArrayForEach(id, ids) {
        // Entries that are not strings are skipped without affecting the result: ["a",7,"b"] is
        // sent as ["a","b"].
        if (cJSON_IsString(id)) cJSON_AddItemToArray(array, cJSON_CreateString(id->valuestring));
      }
    }
  }
  return b.Print(out, ok);
}

bool AsynGetConferenceSummaryList(std::string* out, Text confId, int pageNo, int pageSize) {
  Body b;
  b.Str("confId", confId);
  // The page number decides for both keys. With pageNo -1 and pageSize 20 neither is sent; with
  // pageNo 1 and pageSize -1 both are, the -1 included.
  if (pageNo != -1) b.IntAlways("pageNo", pageNo).IntAlways("pageSize", pageSize);
  return b.Print(out);
}

// No value is required at this level: each empty text or -1 drops out, and the function returns
// true. Checking the conference id is left to the caller.
bool AsynMemberJoinConference(std::string* out, Text confId, Text inviter, Text password, Text userName,
                              Text appData, int inviterIdType, int roleId, Text phoneNumber, Text deviceUserId,
                              Text masterUserId, int joinState, Text terminalUA) {
  Body b;
  b.Str("confId", confId).Str("inviter", inviter).Str("password", password).Str("userName", userName);
  b.Str("appData", appData).Int("inviterIdType", inviterIdType).Int("roleId", roleId);
  b.Str("phoneNumber", phoneNumber).Str("deviceUserId", deviceUserId).Str("masterUserId", masterUserId);
  b.Int("joinState", joinState).Str("terminalUA", terminalUA);
  return b.Print(out);
}

bool AsynMemberQuitConference(std::string* out, Text confId, Text appData) {
  return Body().Str("confId", confId).Str("appData", appData).Print(out);
}

bool AsynUpdateConferenceMember(std::string* out, Text confId, Text memberId, Text userName, Text appData,
                                int idType) {
  return Body()
      .Str("confId", confId)
      .Str("memberId", memberId)
      .Str("userName", userName)
      .Str("appData", appData)
      .Int("idType", idType)
      .Print(out);
}

bool AsynUpdateMemberMediaState(std::string* out, Text confId, Text memberId, int state, int mask) {
  Body b;
  b.Str("confId", confId).Str("memberId", memberId);
  // State and mask travel as a pair. A state of -1 drops both, even when a mask is given; with any
  // other state the mask is sent whatever its value.
  if (state != -1) b.IntAlways("state", state).IntAlways("mask", mask);
  return b.Print(out);
}

bool AsynGetConferenceMemberInfo(std::string* out, Text confId, Text memberId, Text appData, int idType) {
  return Body().Str("confId", confId).Str("memberId", memberId).Str("appData", appData).Int("idType", idType).Print(
      out);
}

bool AsynGetConferenceMemberInfoList(std::string* out, Text confId, Text appData, int pageNo, int pageSize) {
  return Body().Str("confId", confId).Str("appData", appData).Int("pageNo", pageNo).Int("pageSize", pageSize).Print(
      out);
}

bool AsynConferenceInviteMember(std::string* out, Text confId, int callImmediately, Text inviteMembers,
                                Text displayNumber, Text appData) {
  Body b;
  b.Str("confId", confId).Int("callImmediately", callImmediately);
  // The key inside the caller's text must be "inviteMembers" too. Entries may carry version and
  // extParam, which the kick-out list below leaves out.
  const bool ok = b.Members("inviteMembers", inviteMembers, Rule::kInvite);
  b.Str("displayNumber", displayNumber).Str("appData", appData);
  return b.Print(out, ok);
}

bool AsynConferenceMemberAcceptInvitation(std::string* out, Text confId, Text cause) {
  return Body().Str("confId", confId).Str("cause", cause).Print(out);
}

bool AsynConferenceMemberRejectInvitation(std::string* out, Text confId, Text invitationId, Text cause) {
  return Body().Str("confId", confId).Str("invitationId", invitationId).Str("cause", cause).Print(out);
}

bool AsynConferenceKickoutMember(std::string* out, Text confId, Text kickMembers, Text appData) {
  Body b;
  b.Str("confId", confId);
  // Each entry needs memberId and idType. An absent list is accepted, and the body then has no
  // kickMembers key.
  const bool ok = b.Members("kickMembers", kickMembers, Rule::kUpdate);
  b.Str("appData", appData);
  return b.Print(out, ok);
}

bool AsynSetConferenceMemberRole(std::string* out, Text confId, Text memberId, int idType, int roleId,
                                 Text appData) {
  return Body()
      .Str("confId", confId)
      .Str("memberId", memberId)
      .Int("idType", idType)
      .Int("roleId", roleId)
      .Str("appData", appData)
      .Print(out);
}

bool AsynGetHistoryConferenceMemberInfoList(std::string* out, Text confId, Text memberId, int memberIdType,
                                            int pageNo, int pageSize, int returnDuplicate) {
  return Body()
      .Str("confId", confId)
      .Str("memberId", memberId)
      .Int("memberIdType", memberIdType)
      .Int("pageNo", pageNo)
      .Int("pageSize", pageSize)
      .Int("returnDuplicate", returnDuplicate)
      .Print(out);
}

bool AsynConferenceStartLive(std::string* out, Text confId, Text appId, Text userId, int isRecord, int model,
                             Text memberId) {
  Body b;
  b.Str("confId", confId).Str("appId", appId).Str("userId", userId);
  // The integers become words, and any non-zero value counts as set. isRecord 0 gives "no" and 1
  // gives "yes"; -1 also gives "yes", since it does not mean "unset" for these two.
  b.StrAlways("record", isRecord != 0 ? "yes" : "no").StrAlways("model", model != 0 ? "auto" : "single");
  b.Str("memberId", memberId);
  const bool ok = b.Print(out);
  // Logged after Print because the line shows the finished string.
  QUV_CATEGORY_LOG("Conference", spdlog::level::trace, "AsynConferenceStartLive: jsonString=({})", *out);
  return ok;
}

bool AsynConferenceStopLive(std::string* out, Text confId, Text appId, Text userId, Text sessionId) {
  const bool ok =
      Body().Str("confId", confId).Str("appId", appId).Str("userId", userId).Str("sessionId", sessionId).Print(out);
  QUV_CATEGORY_LOG("Conference", spdlog::level::trace, "Get conference stop live, json string ({})", *out);
  return ok;
}

bool AsynConferenceGetPlayUrl(std::string* out, Text confId, Text appId, Text userId) {
  return Body().Str("confId", confId).Str("appId", appId).Str("userId", userId).Print(out);
}

// The members text is sent as a JSON string and not parsed into an array: [1] arrives as "[1]",
// and quotes inside it are escaped. Malformed text is therefore not noticed here.
bool AsynConferenceSwitchMembers(std::string* out, Text confId, Text appId, Text userId, Text members) {
  return Body().Str("confId", confId).Str("appId", appId).Str("userId", userId).Str("members", members).Print(out);
}

bool AsynConferenceSendCmd(std::string* out, Text confId, Text members, Text appData, int bAllMember) {
  Body b;
  b.Str("confId", confId);
  const bool ok = b.Members("dstMembers", members, Rule::kUpdate);
  // The caller's appData travels as "cmdData", and the flag is called "allMembers"; the
  // media-control body below calls its flag "allMember". The spellings must stay apart.
  b.Str("cmdData", appData).Int("allMembers", bAllMember);
  return b.Print(out, ok);
}

bool AsynConferenceMediaControl(std::string* out, Text confId, Text members, Text appData, int bAllMember,
                                int action, int unchangable) {
  Body b;
  b.Str("confId", confId);
  const bool ok = b.Members("members", members, Rule::kUpdate);
  b.Str("appData", appData).Int("allMember", bAllMember).Int("action", action).Int("unchangable", unchangable);
  return b.Print(out, ok);
}

bool AsynConferenceRecord(std::string* out, Text confId, Text members, int action) {
  Body b;
  b.Str("confId", confId);
  // The value under "members" is taken over unchanged, so entries without memberId or idType pass
  // and an empty array is accepted.
  const bool ok = b.CopyValue("members", members, false);
  b.Int("action", action);
  return b.Print(out, ok);
}

bool AsynConferenceAudioPlay(std::string* out, Text confId, Text fileUrl, int action, int loop) {
  // The loop count is written even when it is -1, while an action of -1 is left out.
  return Body().Str("confId", confId).Str("fileUrl", fileUrl).Int("action", action).IntAlways("loop", loop).Print(
      out);
}

bool ConferenceStartPublishVideoJson(std::string* out, Text confId) {
  const bool ok = Body().Str("confId", confId).Print(out);
  QUV_CATEGORY_LOG("Conference", spdlog::level::debug, "ConferenceStartPublishVideoJson, jsonContent=({})", *out);
  return ok;
}

bool AsynConferenceStartPublishVoice(std::string* out, Text confId, int exclusively, int voiceChannel) {
  return Body().Str("confId", confId).Int("exclusively", exclusively).Int("voiceChannel", voiceChannel).Print(out);
}

// Hands over to the vector overload below. Coming from a map, the entries are sorted by member id
// and each id appears once.
bool ConferenceMembersJson(std::string* out, const std::map<std::string, int>& members) {
  return ConferenceMembersJson(out, std::vector<std::pair<std::string, int>>(members.begin(), members.end()));
}

// Keeps the caller's order and any duplicates. An empty list still gives a "members" key with an
// empty array.
bool ConferenceMembersJson(std::string* out, const std::vector<std::pair<std::string, int>>& members) {
  Body b;
  cJSON* array = cJSON_AddArrayToObject(b.root(), "members");
  for (const auto& member : members) {
    cJSON* entry = cJSON_CreateObject();
    cJSON_AddNumberToObject(entry, "memberIdType", member.second);
    cJSON_AddStringToObject(entry, "memberId", member.first.c_str());
    cJSON_AddItemToArray(array, entry);
  }
  return b.Print(out);
}

// The first eight texts are required. rtmpPushUrl and members may be missing, but a members text
// that is given must hold an array with at least one entry. On false the output string has not
// been written. The conference id travels as "msConfId" here, not as "confId" as in the other P2P
// bodies.
bool AsynStartRecordP2P(std::string* out, Text msConfId, Text crgwId, Text recordType, Text outputPath,
                        Text outputFilename, Text layoutIdx, Text resolutionIdx, Text model, Text rtmpPushUrl,
                        Text members) {
  if (!AllGiven({msConfId, crgwId, recordType, outputPath, outputFilename, layoutIdx, resolutionIdx, model})) {
    return false;
  }
  Body b;
  b.Str("msConfId", msConfId).Str("crgwId", crgwId).Str("recordType", recordType).Str("outputPath", outputPath);
  b.Str("outputFilename", outputFilename).Str("layoutIdx", layoutIdx).Str("resolutionIdx", resolutionIdx);
  b.Str("model", model).Str("rtmpPushUrl", rtmpPushUrl);
  if (!b.CopyValue("members", members, true)) return false;
  return b.Print(out);
}

bool AsynStopRecordP2P(std::string* out, Text confId, Text crgwId, Text sessionId) {
  // After this check none of the values can be empty, so Str does not skip any of the three keys.
  if (!AllGiven({confId, crgwId, sessionId})) return false;
  return Body().Str("confId", confId).Str("crgwId", crgwId).Str("sessionId", sessionId).Print(out);
}

bool AsynRecordP2pSwitchMember(std::string* out, Text confId, Text crgwId, Text sessionId, Text layoutIdx,
                               Text model, Text members) {
  if (!AllGiven({confId, crgwId, sessionId, layoutIdx, model})) return false;
  Body b;
  b.Str("confId", confId).Str("crgwId", crgwId).Str("sessionId", sessionId).Str("layoutIdx", layoutIdx);
  b.Str("model", model);
  // The switch accepts a missing members text. One that is given but does not parse, or holds no
  // entries, ends the builder before anything is printed.
  if (!b.CopyValue("members", members, true)) return false;
  return b.Print(out);
}

bool AsynRecordP2pGetFileList(std::string* out, Text confId, Text crgwId, Text sessionId) {
  // The file list request needs the same three ids as the stop request, so both share one body; a
  // key added for one reaches the other.
  return AsynStopRecordP2P(out, confId, crgwId, sessionId);
}

bool AsynRecordP2pDelete(std::string* out, Text confId, Text crgwId, Text sessionId, Text filename, Text prefix) {
  if (!AllGiven({confId, crgwId, sessionId, filename, prefix})) return false;
  return Body()
      .Str("confId", confId)
      .Str("crgwId", crgwId)
      .Str("sessionId", sessionId)
      .Str("filename", filename)
      .Str("prefix", prefix)
      .Print(out);
}

// Combines the transport's code with the one inside the answer. A code other than 200 is returned
// as it is and the body is not looked at.
int ParseStatusCode(int code, Text json) {
  if (code != 200 || json == nullptr) return code;
  JsonPtr parsed(cJSON_Parse(json), cJSON_Delete);
  // The status has to be a JSON string. If it is a number or missing, or the text does not parse,
  // the 200 from the transport stands.
  const cJSON* status = parsed ? StringItem(parsed.get(), "statusCode") : nullptr;
  if (status == nullptr) return code;
  const int value = std::atoi(status->valuestring);
  // atoi drops leading zeros, so "000000" becomes 0 and is reported as 200, while "000123" gives
  // 123. Text without leading digits also reads as 0 and so counts as 200.
  return value == 0 ? 200 : value;
}

// Fields whose key is missing or has another type keep what the caller had in them, so a freshly
// constructed record gives the defaults. Text that does not parse leaves the record unchanged.
void ParseConferenceNotification(Text json, ConfNotifyInfo* info) {
  if (json == nullptr || info == nullptr) return;
  JsonPtr parsed(cJSON_Parse(json), cJSON_Delete);
  if (!parsed) return;
  const cJSON* root = parsed.get();
  auto number = [&](const char* key, int* field) {
    if (const cJSON* item = NumberItem(root, key)) *field = item->valueint;
  };
  auto text = [&](const char* key, std::string* field) {
    if (const cJSON* item = StringItem(root, key)) *field = item->valuestring;
  };
  number("type", &info->type);
  number("unchangable", &info->unchangable);
  number("action", &info->action);
  text("confId", &info->confId);
  text("ssSource", &info->ssSource);
  text("voipPrefix", &info->voipPrefix);
  text("ssSsrc", &info->ssSsrc);
  text("invitationId", &info->invitationId);
  const cJSON* idType = NumberItem(root, "memberIdType");
  // The member id is taken over only when memberIdType is 2. With type 1, or with no type at all,
  // the field keeps its earlier value even though the JSON may contain an id.
  if (idType != nullptr && idType->valueint == 2) text("memberId", &info->memberId);
}

// Reads joinState from the top level and the rest from the nested "conf" object. The parts are
// independent, so an answer without "conf" still delivers its joinState.
void ParseJoinAnswer(Text json, ConfIdInfo* info) {
  if (json == nullptr || info == nullptr) return;
  JsonPtr parsed(cJSON_Parse(json), cJSON_Delete);
  if (!parsed) return;
  if (const cJSON* joinState = NumberItem(parsed.get(), "joinState")) info->joinState = joinState->valueint;
  const cJSON* conf = cJSON_GetObjectItem(parsed.get(), "conf");
  if (!cJSON_IsObject(conf)) return;
  // The field holds 128 bytes, so a longer id is cut to 127 characters plus the terminator.
  if (const cJSON* crgwId = StringItem(conf, "crgwId")) CopyField(info->crgwId, crgwId->valuestring);
  if (const cJSON* multi = NumberItem(conf, "multiTerminal")) info->multiTerminal = multi->valueint;
}

}  // namespace vantor::serviceConfJsonParse
