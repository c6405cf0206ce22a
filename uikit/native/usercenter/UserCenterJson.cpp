#include "native/usercenter/UserCenterJson.h"

#include <cmath>
#include <limits>
#include <memory>

#include "Utility/common/NestingDepth.h"

namespace client {

bool IsJsonInt64(const Json::Value& value) { return value.isIntegral() && value.isInt64(); }

int64_t JsonInt64Or0(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (value.isInt64()) return value.asInt64();
  if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64());
  if (value.isDouble()) {
    const double d = value.asDouble();
    // Out of range or not a number: nothing sensible to convert to.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return 0;
    return static_cast<int64_t>(d);
  }
  return 0;
}

int32_t JsonIntOr0(const Json::Value& value) { return static_cast<int32_t>(JsonInt64Or0(value)); }

bool JsonBoolOrFalse(const Json::Value& value) {
  if (value.isBool()) return value.asBool();
  if (value.isNumeric()) return value.asDouble() != 0.0;
  return false;
}

std::string JsonStringOrEmpty(const Json::Value& value) {
  if (value.isString() || value.isNumeric() || value.isBool()) return value.asString();
  return {};
}

void ParseMemberDetail(const Json::Value& detail, stMemberInfo& member) {
  if (!detail.isObject()) return;
  if (IsJsonInt64(detail["userId"])) member.userId = detail["userId"].asInt64();
  if (detail["role"].isString()) member.role = detail["role"].asString();
  if (detail["userName"].isString()) member.userName = detail["userName"].asString();
  if (detail["realName"].isString()) member.realName = detail["realName"].asString();
  if (IsJsonInt64(detail["userclassid"])) member.classId = detail["userclassid"].asInt64();
}

void ParseClassInfo(const Json::Value& object, stClassInfo& info) {
  if (!object.isObject()) return;
  if (IsJsonInt64(object["classId"])) info.classId = object["classId"].asInt64();
  if (IsJsonInt64(object["category"])) info.category = object["category"].asInt64();
  if (object["className"].isString()) info.className = object["className"].asString();
  if (IsJsonInt64(object["classStudentMemberNumber"])) {
    info.classStudentMemberNumber = object["classStudentMemberNumber"].asInt64();
  }
  if (IsJsonInt64(object["currentStudentMemberNumber"])) {
    info.currentStudentMemberNumber = object["currentStudentMemberNumber"].asInt64();
  }
}

void ParseMemberStats(const Json::Value& object, stMemberInfo& member, bool withNames) {
  if (!object.isObject()) return;
  member.priority = JsonIntOr0(object["priority"]);
  member.recommend = JsonBoolOrFalse(object["recommend"]);
  member.handsUpCount = JsonIntOr0(object["handsUpCount"]);
  member.connMicCount = JsonIntOr0(object["connMicCount"]);
  member.likedCount = JsonIntOr0(object["likedCount"]);
  member.starCount = JsonIntOr0(object["starCount"]);
  member.networkQuality = JsonIntOr0(object["networkQuality"]);
  if (withNames) {
    member.userName = JsonStringOrEmpty(object["userName"]);
    member.realName = JsonStringOrEmpty(object["realName"]);
  }
}

Json::Value MemberToJson(const stMemberInfo& m) {
  Json::Value o(Json::objectValue);
  o["recommend"] = m.recommend;
  o["networkQuality"] = m.networkQuality;
  o["priority"] = m.priority;
  o["status"] = m.status;
  o["forbidType"] = m.forbidType;
  o["likedCount"] = m.likedCount;
  o["starCount"] = m.starCount;
  o["connMicCount"] = m.connMicCount;
  o["handsUpCount"] = m.handsUpCount;
  o["userId"] = static_cast<Json::Int64>(m.userId);
  o["groupId"] = static_cast<Json::Int64>(m.groupId);
  o["iconId"] = static_cast<Json::Int64>(m.iconId);
  o["userName"] = m.userName;
  o["realName"] = m.realName;
  o["classId"] = static_cast<Json::Int64>(m.classId);
  o["className"] = m.className;
  o["role"] = m.role;
  o["groupName"] = m.groupName;
  o["iconValue"] = m.iconValue;
  return o;
}

Json::Value MemberToBriefJson(const stMemberInfo& m) {
  Json::Value o(Json::objectValue);
  o["status"] = m.status;
  o["userId"] = static_cast<Json::Int64>(m.userId);
  o["userName"] = m.userName;
  o["realName"] = m.realName;
  o["classId"] = static_cast<Json::Int64>(m.classId);
  o["className"] = m.className;
  o["role"] = m.role;
  return o;
}

Json::Value ClassInfoToJson(const stClassInfo& info) {
  Json::Value o(Json::objectValue);
  o["classId"] = static_cast<Json::Int64>(info.classId);
  o["category"] = static_cast<Json::Int64>(info.category);
  o["className"] = info.className;
  o["classStudentMemberNumber"] = static_cast<Json::Int64>(info.classStudentMemberNumber);
  o["currentStudentMemberNumber"] = static_cast<Json::Int64>(info.currentStudentMemberNumber);
  if (info.assistant) o["assistant"] = MemberToBriefJson(*info.assistant);
  return o;
}

std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

bool ReadJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return vantor::JsonDepthAllowed(text) && vantor::JsonReadOrRefuse([&] {
           return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
         });
}

}  // namespace client
