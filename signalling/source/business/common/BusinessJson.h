// Converters from the common business records to the JSON objects that the
// application parses by key. Each returns a new cJSON object owned by the
// caller. Value rules: 64-bit ids are numbers (exact up to 2^53, read
// unsigned where the record holds ids), bools are 1 or 0, a permission
// byte field is its first byte, repeated fields are arrays (empty when
// none). "Always" keys carry their default when the field is absent.
#pragma once

#include <cjson/cJSON.h>

#include <memory>
#include <string>

namespace businesspb {
class UserPermission;
class UserIdExtClass;
class UserInfo;
class UserInfoExtClass;
class ClassInfo;
class GroupInfo;
class CloudDriverItem;
class ClientCoursewareInfo;
class CoursewareInfo;
class AnswerItem;
class QuestionInfo;
class AnswerOptionSummary;
class SubclassAnswerSummary;
class QuestionStatus;
class Timer;
class InteractiveMessage;
class ClassMemberDetail;
class ClassMemberInfo;
class FileMsg;
class DownloadInfo;
class TransformedCourseware;
class MicrophoneMember;
class HandsupMember;
class LikedMember;
class MicrophoneInfo;
class H5Courseware;
}  // namespace businesspb

namespace vantor {

cJSON* UserPermissionToJson(const businesspb::UserPermission& m);
cJSON* UserIdExtClassToJson(const businesspb::UserIdExtClass& m);
cJSON* UserInfoToJson(const businesspb::UserInfo& m);
// Also copies the role (field 2) into *role when role is not null.
cJSON* UserInfoExtClassToJson(const businesspb::UserInfoExtClass& m, std::string* role);
cJSON* ClassInfoToJson(const businesspb::ClassInfo& m);
cJSON* GroupInfoToJson(const businesspb::GroupInfo& m);
cJSON* CloudDriverItemToJson(const businesspb::CloudDriverItem& m);
cJSON* ClientCoursewareInfoToJson(const businesspb::ClientCoursewareInfo& m);
cJSON* CoursewareInfoToJson(const businesspb::CoursewareInfo& m);
cJSON* AnswerItemToJson(const businesspb::AnswerItem& m);
cJSON* QuestionInfoToJson(const businesspb::QuestionInfo& m);
cJSON* AnswerOptionSummaryToJson(const businesspb::AnswerOptionSummary& m);
cJSON* SubclassAnswerSummaryToJson(const businesspb::SubclassAnswerSummary& m);
cJSON* QuestionStatusToJson(const businesspb::QuestionStatus& m);
cJSON* TimerToJson(const businesspb::Timer& m);
cJSON* InteractiveMessageToJson(const businesspb::InteractiveMessage& m);
cJSON* ClassMemberDetailToJson(const businesspb::ClassMemberDetail& m);
cJSON* ClassMemberInfoToJson(const businesspb::ClassMemberInfo& m);
cJSON* FileMsgToJson(const businesspb::FileMsg& m);
cJSON* DownloadInfoToJson(const businesspb::DownloadInfo& m);
cJSON* TransformedCoursewareToJson(const businesspb::TransformedCourseware& m);
cJSON* MicrophoneMemberToJson(const businesspb::MicrophoneMember& m);
cJSON* HandsupMemberToJson(const businesspb::HandsupMember& m);
cJSON* LikedMemberToJson(const businesspb::LikedMember& m);
cJSON* MicrophoneInfoToJson(const businesspb::MicrophoneInfo& m);
cJSON* H5CoursewareToJson(const businesspb::H5Courseware& m);

// Helpers for the managers' outer objects.
struct JsonDeleter {
  void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;
struct JsonTextDeleter {
  void operator()(char* text) const { cJSON_free(text); }
};
using JsonText = std::unique_ptr<char, JsonTextDeleter>;

// The formatted printer (one member a line, tab indents); null on failure.
JsonText PrintJson(const cJSON* item);

void AddUint64(cJSON* object, const char* key, uint64_t value);
void AddInt64(cJSON* object, const char* key, int64_t value);
void AddInt(cJSON* object, const char* key, int64_t value);
void AddString(cJSON* object, const char* key, const std::string& value);
// Appends each element converted by `convert` to a new array under key.
template <typename Repeated, typename Convert>
void AddArray(cJSON* object, const char* key, const Repeated& items, Convert convert) {
  cJSON* array = cJSON_AddArrayToObject(object, key);
  for (const auto& item : items) cJSON_AddItemToArray(array, convert(item));
}

}  // namespace vantor
