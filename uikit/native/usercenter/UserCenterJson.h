#pragma once
// The member and sub-class records of the user centre and their JSON texts:
// readers that take a key only when it has the expected type, and compact
// writers (keys in byte order, a final line feed).

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

namespace client {

struct stMemberInfo {
  bool recommend = false;
  int32_t status = 1;
  int32_t forbidType = 0;
  int32_t likedCount = 0;
  int32_t starCount = 0;
  int32_t connMicCount = 0;
  int32_t handsUpCount = 0;
  int32_t priority = 0;
  int32_t networkQuality = 9;
  int64_t userId = 0;
  int64_t classId = 0;
  int64_t groupId = 0;
  int64_t iconId = 0;
  std::string iconValue;
  std::string role;
  std::string userName;
  std::string realName;
  std::string className;
  std::string groupName;
};

struct stClassInfo {
  int64_t classId = 0;
  int64_t category = 0;
  std::string className;
  int64_t classStudentMemberNumber = 0;
  int64_t currentStudentMemberNumber = 0;
  std::shared_ptr<stMemberInfo> assistant;
};

// Type tests of the readers.
bool IsJsonInt64(const Json::Value& value);
// Reads with no type test: numbers and booleans converted, anything else 0.
int64_t JsonInt64Or0(const Json::Value& value);
int32_t JsonIntOr0(const Json::Value& value);
bool JsonBoolOrFalse(const Json::Value& value);
std::string JsonStringOrEmpty(const Json::Value& value);

// memberDetail: userId, role, userName, realName, userclassid.
void ParseMemberDetail(const Json::Value& detail, stMemberInfo& member);
// A sub-class object of the member list (not its memberDetail array).
void ParseClassInfo(const Json::Value& object, stClassInfo& info);
// The interaction counters; the names only for list entries.
void ParseMemberStats(const Json::Value& object, stMemberInfo& member, bool withNames);

Json::Value MemberToJson(const stMemberInfo& member);
Json::Value MemberToBriefJson(const stMemberInfo& member);
Json::Value ClassInfoToJson(const stClassInfo& info);
// Compact text with a final line feed.
std::string WriteJson(const Json::Value& value);
// False for a text that is not JSON.
bool ReadJson(const std::string& text, Json::Value& out);

}  // namespace client
