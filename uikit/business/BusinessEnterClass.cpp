// The class record filled from the enter-class answer.
#include <json/json.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <string>

#include "QuvsdkClassExports.h"
#include "business/BusinessMediaSetting.h"
#include "business/CBusiDataMgr.h"
#include "cef/cef_crash_util.h"
#include "native/player/MediaManager.h"
#include "native/tavla/TavlaMgr.h"

namespace client {
namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("CBusiDataMgr"); }

// An integral JSON number that fits in 64 bits.
bool IsInteger(const Json::Value& value) { return value.isInt64() || value.isUInt64(); }
int64_t Int(const Json::Value& value) { return value.isInt64() ? value.asInt64() : static_cast<int64_t>(value.asUInt64()); }
const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value null;
  return object.isObject() && object.isMember(key) ? object[key] : null;
}

}  // namespace

void CBusiDataMgr::OnEnterClass(const Json::Value& answer, const std::string& data_folder) {
  SetNativeTavlaStatus(true);
  SetPdfInCanvas(false);
  const Json::Value& user = Member(answer, "userInfoExt");
  const Json::Value& classInfo = Member(answer, "classInfo");
  const Json::Value& role = Member(user, "role");
  if (role.isString()) {
    const std::string text = role.asString();
    if (text == "teacher") {
      SetRole(kRoleTeacher);
    } else if (text == "student") {
      SetRole(kRoleStudent);
      SetPdfInCanvas(true);
    } else if (text == "assistant") {
      SetRole(kRoleAssistant);
    } else {
      SetRole(kRoleNone);
    }
  }
  if (IsInteger(Member(classInfo, "classId"))) SetClassId(static_cast<uint64_t>(Int(classInfo["classId"])));
  if (IsInteger(Member(user, "userClassId"))) SetUserClassId(static_cast<uint64_t>(Int(user["userClassId"])));
  if (IsInteger(Member(classInfo, "mainClassId"))) {
    SetMainClassId(static_cast<uint64_t>(Int(classInfo["mainClassId"])));
    CefSetCrashKeyValue("classId", std::to_string(GetMainClassId()));
  }
  const Json::Value& userInfo = Member(user, "userInfo");
  if (IsInteger(Member(userInfo, "userId"))) CefSetCrashKeyValue("userId", std::to_string(Int(userInfo["userId"])));
  if (Member(classInfo, "schoolId").isString()) SetSchoolId(classInfo["schoolId"].asString());
  SetMsgDataClassId(GetUserClassId(), GetMainClassId());

  const int64_t local =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  LOG4CPLUS_INFO(Logger(), "localtime on enterclass : " << local);
  const Json::Value& now = Member(answer, "currentTime");
  if (IsInteger(now) && local > 0) {
    SetServerTime(Int(now));
    SetServerOffset(Int(now) - local);
    LOG4CPLUS_INFO(Logger(), "Server && localtime offset : " << GetServerOffset());
  } else {
    SetServerTime(0);
    SetServerOffset(0);
  }
  const Json::Value& media = Member(classInfo, "mediaType");
  if (media.isInt()) {
    initV8VideoSDK(media.asInt() == 2 ? 0 : 1);
    LOG4CPLUS_INFO(Logger(), "OnEnterClass set videosdk type :" << (media.asInt() == 2 ? "AGORA" : "VANTOR"));
  }
  // Clears the whiteboard table, opens the local database and takes the
  // class's stored numbers; the next free one follows the largest.
  LoadClassTavlaNumbers(data_folder);
  business::applyCurMediaSetting();
  StopHeartBeat();
  StartHeartBeat();
  const Json::Value& h5 = Member(answer, "h5Courseware");
  if (h5.isArray() && !h5.empty()) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    SetH5Courseware(Json::writeString(builder, h5[0]));
  } else {
    SetH5Courseware("");
  }
  H5Course::CTransferMgr::GetInstance()->Initialize(300);
}

}  // namespace client
