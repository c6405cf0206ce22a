/*
 * Converts business protobuf messages into cJSON trees and prints a tree as text. Larger
 * converters call smaller ones and attach the result, which passes ownership of the child to the
 * parent, so one cJSON_Delete on the root frees the whole tree. A field guarded by a has_ test
 * loses its key when unset; a field without one is written with its default value, so a reader can
 * count on that key. The converters share no state and do not change the message they read.
 */
#include "business/common/BusinessJson.h"

#include "businesspb/common.pb.h"

namespace vantor {
namespace {

// Gives the first byte of a bytes field as 0 to 255, and 0 for an empty field. Without the
// unsigned cast, 0xFF would come out as -1 where char is signed. The result is the byte's value,
// not a parsed digit: the text "1" gives 49.
int FirstByte(const std::string& bytes) { return bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]); }

// An empty list gives an empty array, not null, so the key it is stored under holds []. Order and
// duplicates are kept. A text with a NUL inside ends there, because cJSON reads a C string.
cJSON* StringArray(const google::protobuf::RepeatedPtrField<std::string>& items) {
  cJSON* array = cJSON_CreateArray();
  for (const auto& s : items) cJSON_AddItemToArray(array, cJSON_CreateString(s.c_str()));
  return array;
}

}  // namespace

// The tree stays with the caller, who must still delete it. A null item gives a result without
// text, and so does a failed cJSON_Print, which returns null when it cannot allocate; test the
// result before reading it.
JsonText PrintJson(const cJSON* item) { return JsonText(item != nullptr ? cJSON_Print(item) : nullptr); }

// cJSON holds a number as a double, so integers are exact up to 9007199254740992, which is 2 to
// the power 53. Above that neighbours merge: 9007199254740993 is stored as 9007199254740992.
void AddUint64(cJSON* object, const char* key, uint64_t value) {
  cJSON_AddNumberToObject(object, key, static_cast<double>(value));
}
void AddInt64(cJSON* object, const char* key, int64_t value) {
  cJSON_AddNumberToObject(object, key, static_cast<double>(value));
}
// The 64-bit parameter takes 32-bit fields and the 0 to 255 of FirstByte without narrowing them.
void AddInt(cJSON* object, const char* key, int64_t value) {
  cJSON_AddNumberToObject(object, key, static_cast<double>(value));
}
// cJSON copies the text, so value need not outlive the call. Quotes and control characters are
// escaped when the tree is printed.
void AddString(cJSON* object, const char* key, const std::string& value) {
  cJSON_AddStringToObject(object, key, value.c_str());
}

cJSON* UserPermissionToJson(const businesspb::UserPermission& m) {
  cJSON* o = cJSON_CreateObject();
  // The getter is class_() because class is a C++ keyword and protobuf appends an underscore; the
  // JSON key stays "class". An empty permission field is written as 0, so the six keys are present
  // in every result.
  AddInt(o, "class", FirstByte(m.class_()));
  AddInt(o, "media", FirstByte(m.media()));
  AddInt(o, "im", FirstByte(m.im()));
  AddInt(o, "wb", FirstByte(m.wb()));
  AddInt(o, "courseware", FirstByte(m.courseware()));
  AddInt(o, "interactive", FirstByte(m.interactive()));
  return o;
}

// Used wherever a message names a user. A parent that passes an unset identity hands over
// protobuf's default instance, so the result is still an object with default values, not null.
cJSON* UserIdExtClassToJson(const businesspb::UserIdExtClass& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "userId", m.userid());
  AddUint64(o, "classId", m.classid());
  AddString(o, "schoolId", m.schoolid());
  if (m.has_classcode()) AddString(o, "classCode", m.classcode());
  return o;
}

cJSON* UserInfoToJson(const businesspb::UserInfo& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "userId", m.userid());
  AddString(o, "schoolId", m.schoolid());
  AddString(o, "nickName", m.nickname());
  AddUint64(o, "userFolderId", m.userfolderid());
  return o;
}

// Besides building the tree, copies the role into *role, so a caller that needs it does not have
// to search the JSON. Pass null when it is not wanted. The userInfo and permission objects are
// written even when the message lacks them.
cJSON* UserInfoExtClassToJson(const businesspb::UserInfoExtClass& m, std::string* role) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddItemToObject(o, "userInfo", UserInfoToJson(m.userinfo()));
  AddString(o, "role", m.role());
  if (role != nullptr) *role = m.role();
  cJSON_AddItemToObject(o, "permission", UserPermissionToJson(m.permission()));
  if (m.has_userclassid()) AddUint64(o, "userClassId", m.userclassid());
  if (m.has_userclassname()) AddString(o, "userClassName", m.userclassname());
  if (m.has_assistantid()) AddUint64(o, "assistantId", m.assistantid());
  if (m.has_continuewincount()) AddInt(o, "continueWinCount", m.continuewincount());
  if (m.has_wincount()) AddInt(o, "winCount", m.wincount());
  // Written as the number 1 or 0, not as JSON true or false. A missing key means the message did
  // not say, which differs from 0.
  if (m.has_ismvp()) AddInt(o, "isMVP", m.ismvp() ? 1 : 0);
  return o;
}

cJSON* GroupInfoToJson(const businesspb::GroupInfo& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "id", m.id());
  AddString(o, "name", m.name());
  return o;
}

cJSON* ClassInfoToJson(const businesspb::ClassInfo& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "classId", m.classid());
  AddInt(o, "category", m.category());
  AddString(o, "schoolId", m.schoolid());
  AddInt(o, "status", m.status());
  // GroupInfoToJson is passed as the converter for one element; the same pattern serves the other
  // lists of messages below.
  AddArray(o, "groupInfo", m.groupinfo(), GroupInfoToJson);
  AddUint64(o, "tavlaRoomId", m.tavlaroomid());
  AddUint64(o, "mediaRoomId", m.mediaroomid());
  AddInt64(o, "planBeginTime", m.planbegintime());
  AddInt64(o, "planEndTime", m.planendtime());
  // The planned times above are written without a test, but the actual ones only when set: a class
  // without an actual begin time has no actualBeginTime key, instead of a time of 0.
  if (m.has_actualbegintime()) AddInt64(o, "actualBeginTime", m.actualbegintime());
  if (m.has_actualendtime()) AddInt64(o, "actualEndTime", m.actualendtime());
  AddUint64(o, "classFolderId", m.classfolderid());
  if (m.has_mainclassfolderid()) AddUint64(o, "mainClassFolderId", m.mainclassfolderid());
  if (m.has_appid()) AddString(o, "appId", m.appid());
  if (m.has_mediatype()) AddInt(o, "mediaType", m.mediatype());
  if (m.has_classname()) AddString(o, "className", m.classname());
  if (m.has_classcode()) AddString(o, "classCode", m.classcode());
  if (m.has_mainclassid()) AddUint64(o, "mainClassId", m.mainclassid());
  if (m.has_mainclassname()) AddString(o, "mainClassName", m.mainclassname());
  if (m.has_h5tavlaroomid()) AddUint64(o, "h5TavlaRoomId", m.h5tavlaroomid());
  if (m.has_teacherid()) AddUint64(o, "teacherId", m.teacherid());
  if (m.has_coursewaresequence()) AddInt(o, "coursewareSequence", m.coursewaresequence());
  if (m.has_switchstatus()) AddInt(o, "switchStatus", m.switchstatus());
  // These two keys start with a capital letter, unlike the others here, and a reader that compares
  // case depends on it. The value is added as a string and not parsed, so a config holding {"a":1}
  // prints as "{\"a\":1}" and has to be parsed a second time by the reader.
  if (m.has_config()) AddString(o, "Config", m.config());
  if (m.has_confignew()) AddString(o, "ConfigNew", m.confignew());
  return o;
}

cJSON* CloudDriverItemToJson(const businesspb::CloudDriverItem& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "id", m.id());
  AddInt(o, "type", m.type());
  AddString(o, "name", m.name());
  cJSON_AddItemToObject(o, "url", StringArray(m.url()));
  return o;
}

// Reads back what MakeClientCoursewareInfo sets: a targetTime left at -1 there is unset and has no
// key here, while a coursewareType of 0 is set there and appears as 0.
cJSON* ClientCoursewareInfoToJson(const businesspb::ClientCoursewareInfo& m) {
  cJSON* o = cJSON_CreateObject();
  AddString(o, "uuid", m.uuid());
  cJSON_AddItemToObject(o, "userIdExt", UserIdExtClassToJson(m.useridext()));
  AddInt(o, "action", m.action());
  if (m.has_actiontime()) AddInt64(o, "actionTime", m.actiontime());
  if (m.has_targettime()) AddInt64(o, "targetTime", m.targettime());
  if (m.has_targetnumber()) AddInt(o, "targetNumber", m.targetnumber());
  if (m.has_targetsubnumber()) AddInt(o, "targetSubNumber", m.targetsubnumber());
  if (m.has_path()) AddString(o, "path", m.path());
  if (m.has_coursewaretype()) AddInt(o, "coursewareType", m.coursewaretype());
  if (m.has_rootid()) AddUint64(o, "rootId", m.rootid());
  if (m.has_sequencetime()) AddInt64(o, "sequenceTime", m.sequencetime());
  return o;
}

cJSON* CoursewareInfoToJson(const businesspb::CoursewareInfo& m) {
  cJSON* o = cJSON_CreateObject();
  // Both parts are written without a test, so an unset one appears as an object of default values.
  // A reader cannot tell from the key alone that the part was absent.
  cJSON_AddItemToObject(o, "serverInfo", CloudDriverItemToJson(m.serverinfo()));
  cJSON_AddItemToObject(o, "clientInfo", ClientCoursewareInfoToJson(m.clientinfo()));
  return o;
}

cJSON* AnswerItemToJson(const businesspb::AnswerItem& m) {
  cJSON* o = cJSON_CreateObject();
  AddString(o, "questionUUID", m.questionuuid());
  cJSON_AddItemToObject(o, "userIdExt", UserIdExtClassToJson(m.useridext()));
  AddString(o, "answer", m.answer());
  // MakeAnswerItem does not set this field, so an answer converted straight from that builder has
  // no submitTime key.
  if (m.has_submittime()) AddInt64(o, "submitTime", m.submittime());
  return o;
}

cJSON* QuestionInfoToJson(const businesspb::QuestionInfo& m) {
  cJSON* o = cJSON_CreateObject();
  AddString(o, "uuid", m.uuid());
  AddInt(o, "status", m.status());
  cJSON_AddItemToObject(o, "userIdExt", UserIdExtClassToJson(m.useridext()));
  AddInt(o, "category", m.category());
  // The test separates the two kinds of question: one built from a cloud item has serverInfo, one
  // built from a text has contents. Without it a local question would show a serverInfo object of
  // default values.
  if (m.has_serverinfo()) cJSON_AddItemToObject(o, "serverInfo", CloudDriverItemToJson(m.serverinfo()));
  if (m.has_contents()) AddString(o, "contents", m.contents());
  AddString(o, "correctAnswer", m.correctanswer());
  if (m.has_expectedanswernumber()) AddInt(o, "expectedAnswerNumber", m.expectedanswernumber());
  if (m.has_questiontime()) AddInt64(o, "questionTime", m.questiontime());
  if (m.has_collecttime()) AddInt64(o, "collectTime", m.collecttime());
  if (m.has_questioncategory()) AddInt(o, "questionCategory", m.questioncategory());
  return o;
}

cJSON* AnswerOptionSummaryToJson(const businesspb::AnswerOptionSummary& m) {
  cJSON* o = cJSON_CreateObject();
  AddString(o, "answer", m.answer());
  AddInt(o, "number", m.number());
  return o;
}

cJSON* SubclassAnswerSummaryToJson(const businesspb::SubclassAnswerSummary& m) {
  cJSON* o = cJSON_CreateObject();
  AddString(o, "questionUUID", m.questionuuid());
  AddUint64(o, "classId", m.classid());
  AddInt(o, "expectedAnswerNumber", m.expectedanswernumber());
  AddArray(o, "answer", m.answer(), AnswerOptionSummaryToJson);
  if (m.has_classname()) AddString(o, "className", m.classname());
  // A count that was set to 0 is still written as 0; the key is missing only when the message
  // carries no count. Readers should not treat the two cases as the same.
  if (m.has_answermembercount()) AddInt(o, "answerMemberCount", m.answermembercount());
  if (m.has_correctmembercount()) AddInt(o, "correctMemberCount", m.correctmembercount());
  return o;
}

cJSON* QuestionStatusToJson(const businesspb::QuestionStatus& m) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddItemToObject(o, "info", QuestionInfoToJson(m.info()));
  AddArray(o, "summary", m.summary(), SubclassAnswerSummaryToJson);
  AddArray(o, "record", m.record(), AnswerItemToJson);
  // The key is all lower case, unlike userIdExt and its neighbours, so keep the spelling when
  // changing this. The object appears only when the message has such an answer, in the same form
  // as the entries of record.
  if (m.has_useranswer()) cJSON_AddItemToObject(o, "useranswer", AnswerItemToJson(m.useranswer()));
  return o;
}

cJSON* TimerToJson(const businesspb::Timer& m) {
  cJSON* o = cJSON_CreateObject();
  AddString(o, "uuid", m.uuid());
  cJSON_AddItemToObject(o, "userIdExt", UserIdExtClassToJson(m.useridext()));
  AddInt(o, "style", m.style());
  AddInt64(o, "delay", m.delay());
  AddInt64(o, "duration", m.duration());
  // MakeTimer sets delay and duration but neither of these times, so a timer converted straight
  // from that builder shows no beginTime or endTime.
  if (m.has_begintime()) AddInt64(o, "beginTime", m.begintime());
  if (m.has_endtime()) AddInt64(o, "endTime", m.endtime());
  return o;
}

cJSON* InteractiveMessageToJson(const businesspb::InteractiveMessage& m) {
  cJSON* o = cJSON_CreateObject();
  AddString(o, "uuid", m.uuid());
  cJSON_AddItemToObject(o, "sourceUserIdExt", UserIdExtClassToJson(m.sourceuseridext()));
  // The elements are plain ids, not messages, so the lambda builds a number node for them. The
  // limit on exact integers described at AddUint64 holds here too.
  AddArray(o, "targetUserId", m.targetuserid(),
           [](uint64_t id) { return cJSON_CreateNumber(static_cast<double>(id)); });
  AddInt(o, "category", m.category());
  if (m.has_begintime()) AddInt64(o, "beginTime", m.begintime());
  if (m.has_endtime()) AddInt64(o, "endTime", m.endtime());
  if (m.has_sourceuserclassid()) AddUint64(o, "sourceUserClassId", m.sourceuserclassid());
  if (m.has_sourceuserclassname()) AddString(o, "sourceUserClassName", m.sourceuserclassname());
  if (m.has_sourceuserusername()) AddString(o, "sourceUserUserName", m.sourceuserusername());
  if (m.has_sourceuserrealname()) AddString(o, "sourceUserRealName", m.sourceuserrealname());
  if (m.has_microphonestatus()) AddInt(o, "microphoneStatus", m.microphonestatus());
  if (m.has_camerastatus()) AddInt(o, "cameraStatus", m.camerastatus());
  if (m.has_speakerstatus()) AddInt(o, "speakerStatus", m.speakerstatus());
  if (m.has_os()) AddString(o, "os", m.os());
  if (m.has_networkquality()) AddInt(o, "networkQuality", m.networkquality());
  if (m.has_handsupcount()) AddInt64(o, "handsupCount", m.handsupcount());
  if (m.has_connmiccount()) AddInt64(o, "connmicCount", m.connmiccount());
  // Goes to cJSON directly, because AddInt takes an int64_t and would cut a fraction: 2.5 would
  // become 2.
  if (m.has_linkmicscore()) cJSON_AddNumberToObject(o, "linkmicScore", m.linkmicscore());
  AddArray(o, "targetUserDetails", m.targetuserdetails(), ClassMemberDetailToJson);
  if (m.has_count()) AddInt(o, "count", m.count());
  return o;
}

// Shared by InteractiveMessageToJson and ClassMemberInfoToJson, so a changed key here shows up in
// targetUserDetails and in memberDetail alike.
cJSON* ClassMemberDetailToJson(const businesspb::ClassMemberDetail& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "userId", m.userid());
  AddString(o, "role", m.role());
  if (m.has_username()) AddString(o, "userName", m.username());
  if (m.has_realname()) AddString(o, "realName", m.realname());
  return o;
}

cJSON* ClassMemberInfoToJson(const businesspb::ClassMemberInfo& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "classId", m.classid());
  AddInt(o, "category", m.category());
  if (m.has_classname()) AddString(o, "className", m.classname());
  // The two student numbers are tested separately, so one can appear without the other.
  if (m.has_classstudentmembernumber()) AddInt64(o, "classStudentMemberNumber", m.classstudentmembernumber());
  if (m.has_currentstudentmembernumber()) AddInt64(o, "currentStudentMemberNumber", m.currentstudentmembernumber());
  AddArray(o, "memberDetail", m.memberdetail(), ClassMemberDetailToJson);
  return o;
}

cJSON* DownloadInfoToJson(const businesspb::DownloadInfo& m) {
  cJSON* o = cJSON_CreateObject();
  AddInt(o, "weight", m.weight());
  AddString(o, "url", m.url());
  return o;
}

cJSON* FileMsgToJson(const businesspb::FileMsg& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "id", m.id());
  AddInt(o, "unavailable", m.unavailable());
  AddUint64(o, "pid", m.pid());
  AddInt(o, "type", m.type());
  AddUint64(o, "fileSize", m.filesize());
  AddString(o, "name", m.name());
  AddString(o, "fullPath", m.fullpath());
  // A file without a page count has no pageCount key, so a reader must not assume one for every
  // entry of files.
  if (m.has_pagecount()) AddInt(o, "pageCount", m.pagecount());
  if (m.has_sourceid()) AddUint64(o, "sourceId", m.sourceid());
  AddArray(o, "downloadInfos", m.downloadinfos(), DownloadInfoToJson);
  return o;
}

cJSON* TransformedCoursewareToJson(const businesspb::TransformedCourseware& m) {
  cJSON* o = cJSON_CreateObject();
  // The user, the source file and the finish folder are written without a test, so an unset one
  // appears with default values. subCount and rootId are left out when unset.
  cJSON_AddItemToObject(o, "userIdExt", UserIdExtClassToJson(m.useridext()));
  cJSON_AddItemToObject(o, "sourceFile", CloudDriverItemToJson(m.sourcefile()));
  cJSON_AddItemToObject(o, "finishFolder", CloudDriverItemToJson(m.finishfolder()));
  if (m.has_subcount()) AddInt(o, "subCount", m.subcount());
  if (m.has_rootid()) AddUint64(o, "rootId", m.rootid());
  AddArray(o, "files", m.files(), FileMsgToJson);
  return o;
}

cJSON* MicrophoneMemberToJson(const businesspb::MicrophoneMember& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "userId", m.userid());
  AddUint64(o, "likedCount", m.likedcount());
  if (m.has_mediatype()) AddInt(o, "mediaType", m.mediatype());
  if (m.has_mediainfo()) AddString(o, "mediaInfo", m.mediainfo());
  if (m.has_role()) AddString(o, "role", m.role());
  if (m.has_username()) AddString(o, "userName", m.username());
  if (m.has_realname()) AddString(o, "realName", m.realname());
  return o;
}

cJSON* HandsupMemberToJson(const businesspb::HandsupMember& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "userId", m.userid());
  // Apart from userId, this converter tests every field, so an entry can consist of userId alone.
  if (m.has_handsupcount()) AddInt64(o, "handsupCount", m.handsupcount());
  if (m.has_connmiccount()) AddInt64(o, "connmicCount", m.connmiccount());
  if (m.has_networkquality()) AddInt(o, "networkQuality", m.networkquality());
  if (m.has_realname()) AddString(o, "realName", m.realname());
  if (m.has_username()) AddString(o, "userName", m.username());
  if (m.has_camerastatus()) AddInt(o, "cameraStatus", m.camerastatus());
  if (m.has_microphonestatus()) AddInt(o, "microphoneStatus", m.microphonestatus());
  if (m.has_speakerstatus()) AddInt(o, "speakerStatus", m.speakerstatus());
  return o;
}

cJSON* LikedMemberToJson(const businesspb::LikedMember& m) {
  cJSON* o = cJSON_CreateObject();
  AddUint64(o, "userId", m.userid());
  AddUint64(o, "likedCount", m.likedcount());
  return o;
}

cJSON* MicrophoneInfoToJson(const businesspb::MicrophoneInfo& m) {
  cJSON* o = cJSON_CreateObject();
  AddInt(o, "status", m.status());
  AddArray(o, "microphoneMember", m.microphonemember(), MicrophoneMemberToJson);
  AddArray(o, "handsupMember", m.handsupmember(), HandsupMemberToJson);
  // Without the test, a message with no current like would show a member with default values,
  // which a reader could take for a real user.
  if (m.has_currentliked()) cJSON_AddItemToObject(o, "currentLiked", LikedMemberToJson(m.currentliked()));
  return o;
}

cJSON* H5CoursewareToJson(const businesspb::H5Courseware& m) {
  cJSON* o = cJSON_CreateObject();
  AddString(o, "h5Id", m.h5id());
  AddString(o, "h5HostUrl", m.h5hosturl());
  AddString(o, "name", m.name());
  AddInt(o, "h5PageCount", m.h5pagecount());
  AddString(o, "h5Version", m.h5version());
  // The list of sites is written even when empty, as []. The controller names and versions that
  // follow are tested one by one, so a name can appear without its version.
  cJSON_AddItemToObject(o, "h5Sites", StringArray(m.h5sites()));
  if (m.has_controllerpcname()) AddString(o, "controllerPCName", m.controllerpcname());
  if (m.has_controllerpcversion()) AddString(o, "controllerPCVersion", m.controllerpcversion());
  if (m.has_controllermobilename()) AddString(o, "controllerMobileName", m.controllermobilename());
  if (m.has_controllermobileversion()) AddString(o, "controllerMobileVersion", m.controllermobileversion());
  if (m.has_generalconfig()) AddString(o, "generalConfig", m.generalconfig());
  return o;
}

}  // namespace vantor
