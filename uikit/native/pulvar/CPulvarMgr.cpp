#include "native/pulvar/CPulvarMgr.h"

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <memory>
#include <sstream>
#include <vector>

#include "AppDoc.h"
#include "Utility/common/NestingDepth.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "pulvar/PulvarHelper.h"
#include "VantorPulvarEngine.h"
#include "win32/shell.h"
#include "win32/version.h"

namespace pulvar {
namespace {

using pulvarsdk::PulvarHelper;

// Longest executable path read, in characters, as the system reads it.
constexpr DWORD kMaxExecutablePath = 260;
constexpr char kIMCategory[] = "zud_instantmessage";
constexpr int kIMStatus = 200;
constexpr int kInteractiveLevel = 3;

// Compact, one line, ended by a line feed.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

// Indented, ended by a line feed.
std::string Styled(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

std::string ProductName() { return client::AppDoc::GetInstance()->GetProductName(); }

int Role() { return client::CBusiDataMgr::GetInstance()->GetRole(); }

bool IsTeacherOrAssistant(int role) { return role == client::kRoleTeacher || role == client::kRoleAssistant; }

std::string OrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

CPulvarMgr* CPulvarMgr::GetInstance() {
  static CPulvarMgr instance;
  return &instance;
}

CPulvarMgr::CPulvarMgr() : logger_(log4cplus::Logger::getInstance(client::logger_names::kPulvarMgr)) {}

std::string CPulvarMgr::ExecutableVersion() {
  char path[kMaxExecutablePath + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, kMaxExecutablePath);
  if (length == 0 || length >= kMaxExecutablePath) return kNoVersion;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return kNoVersion;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path, handle, size, block.data())) return kNoVersion;
  void* fixed = nullptr;
  UINT fixed_length = 0;
  if (!VerQueryValueA(block.data(), "\\", &fixed, &fixed_length) || !fixed ||
      fixed_length < sizeof(VS_FIXEDFILEINFO)) {
    return kNoVersion;
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  std::ostringstream text;
  text << (info->dwFileVersionMS >> 16) << '.' << (info->dwFileVersionMS & 0xffff) << '.'
       << (info->dwFileVersionLS >> 16) << '.' << (info->dwFileVersionLS & 0xffff);
  return text.str();
}

void CPulvarMgr::PulvarStart() {
  PulvarHelper::InitPulvarLogger(0);
  PulvarInit();
  PulvarHelper::SetProductID(kProductId);
  client::CBusiDataMgr* record = client::CBusiDataMgr::GetInstance();
  PulvarHelper::SetUserID(record->GetUserId());
  PulvarHelper::SetClassID(std::to_string(record->GetClassId()));
  PulvarHelper::Start();
}

void CPulvarMgr::PulvarStop() { PulvarHelper::Stop(); }

void CPulvarMgr::PulvarSetRole() {
  vantor_pulvar_reportor::VantorPulvarEngine::GetInstance()->SetRole(Role());
}

void CPulvarMgr::PulvarInit() {
  const std::string version = ExecutableVersion();
  PulvarHelper::SetSDKInfo(kModule, version, client::AppDoc::GetInstance()->GetProductAppName());
  PulvarHelper::SetAppType(kAppType);
  PulvarHelper::SetAppName(kAppName);
  PulvarHelper::SetAppVersion(version);
  PulvarHelper::SetAppBuildVersion(version);
}

namespace {

Json::Value CoursewareExtra(const std::string& uuid, const std::string& userId, const std::string& path, int action,
                            int64_t targetTime, int targetNumber, int targetSubNumber, int64_t folder_id,
                            int coursewareType) {
  Json::Value extra(Json::objectValue);
  extra["uuid"] = uuid;
  extra["userId"] = userId;
  extra["action"] = action;
  extra["targetTime"] = static_cast<Json::Int64>(targetTime);
  extra["targetNumber"] = targetNumber;
  extra["targetSubNumber"] = targetSubNumber;
  extra["folder_id"] = static_cast<Json::Int64>(folder_id);
  extra["path"] = path;
  extra["coursewareType"] = coursewareType;
  return extra;
}

}  // namespace

void CPulvarMgr::PulvarCouserWare(const std::string& uuid, const std::string& userId, const std::string& path,
                                  int action, int64_t targetTime, int targetNumber, int targetSubNumber,
                                  int64_t folder_id, int coursewareType) {
  static constexpr char kFunction[] = "pulvar::CPulvarMgr::PulvarCouserWare";
  const std::string extra = Compact(CoursewareExtra(uuid, userId, path, action, targetTime, targetNumber,
                                                    targetSubNumber, folder_id, coursewareType));
  LOG4CPLUS_DEBUG(logger_, kFunction << "uuid = " << uuid);
  PulvarHelper::SendPulvarEvent(kModule, "coursewaredownload", kFunction, 85, "courseware", 4010001, 0, "", extra);
}

void CPulvarMgr::PulvarCouserWareError(const std::string& uuid, const std::string& userId, const std::string& path,
                                       int action, int64_t targetTime, int targetNumber, int targetSubNumber,
                                       int64_t folder_id, int coursewareType, int, const std::string&) {
  static constexpr char kFunction[] = "pulvar::CPulvarMgr::PulvarCouserWareError";
  const std::string extra = Compact(CoursewareExtra(uuid, userId, path, action, targetTime, targetNumber,
                                                    targetSubNumber, folder_id, coursewareType));
  LOG4CPLUS_DEBUG(logger_, kFunction << "uuid = " << uuid);
  PulvarHelper::SendPulvarEvent(kModule, "coursewaredownload", kFunction, 51, "courseware", 4010001, 0, "", extra);
}

void CPulvarMgr::PulvarInteractive(const std::string& uuid, const std::string& userId, int category,
                                   const std::string& targetId) {
  static constexpr char kFunction[] = "pulvar::CPulvarMgr::PulvarInteractive";
  Json::Value extra(Json::objectValue);
  extra["uuid"] = uuid;
  extra["userId"] = userId;
  extra["category"] = category;
  extra["target_id"] = targetId;
  LOG4CPLUS_DEBUG(logger_, kFunction << "uuid = " << uuid);
  PulvarHelper::SendPulvarEvent(kModule, "interactive", kFunction, 116, "interactive", 3020010, 0, "",
                                Compact(extra));
}

void CPulvarMgr::PulvarInstantMessage(int category, const std::string& targetId) {
  static constexpr char kFunction[] = "pulvar::CPulvarMgr::PulvarInstantMessage";
  Json::Value extra(Json::objectValue);
  extra["category"] = category;
  extra["target_id"] = targetId;
  LOG4CPLUS_DEBUG(logger_, kFunction << "category = " << category << ", targetId = " << targetId);
  PulvarHelper::SendPulvarEvent(kModule, "InstantMessage", kFunction, 141, "instantmessage", 3020100, 0, "",
                                Compact(extra));
}

void CPulvarMgr::PulvarTimer(const std::string& uuid, const std::string& userId, int64_t duration, int action,
                             int code) {
  static constexpr char kFunction[] = "pulvar::CPulvarMgr::PulvarTimer";
  Json::Value extra(Json::objectValue);
  extra["uuid"] = uuid;
  extra["userId"] = userId;
  extra["duration"] = static_cast<Json::Int64>(duration);
  extra["action"] = action;
  LOG4CPLUS_DEBUG(logger_, kFunction << "uuid = " << uuid);
  PulvarHelper::SendPulvarEvent(kModule, "timer", kFunction, 165, "timer", code, 0, "", Compact(extra));
}

void CPulvarMgr::PulvarAnswerCard(int code, const char* uuid, const char* otherMsg) {
  Json::Value extra(Json::objectValue);
  extra["uuid"] = OrEmpty(uuid);
  extra["operateRole"] = Role();
  extra["otherMsg"] = OrEmpty(otherMsg);
  PulvarHelper::SendPulvarEvent(ProductName(), "answercard", "pulvar::CPulvarMgr::PulvarAnswerCard", 320, "", code,
                                0, "", Compact(extra));
}

void CPulvarMgr::PulvarJsCallTimeout(const std::string& func, int line, const std::string& params,
                                     uint64_t threadId, int durationMs) {
  Json::Value extra(Json::objectValue);
  extra["func"] = func;
  extra["params"] = params;
  extra["threadid"] = std::to_string(threadId);
  extra["duration"] = durationMs;
  extra["msg"] = "";
  const std::string text = Compact(extra);
  PulvarHelper::SendPulvarEvent(ProductName(), "jscallTimeout", func, line, "jscallTimeout", 6020002, 0, "", text);
  LOG4CPLUS_DEBUG(logger_, "tag : " << "jscallTimeout" << ", level : " << 3 << ", func : " << func << ", line : "
                                    << line << ", code : " << 6020002 << ", msg : " << text);
}

void CPulvarMgr::PulvarLog(const std::string& tag, int level, const std::string& func, int line, int code,
                           const std::string& msg) {
  PulvarHelper::SendPulvarEvent(kModule, tag, func, line, std::to_string(level), code, 0, "", msg);
  LOG4CPLUS_DEBUG(logger_, "tag : " << tag << ", level : " << level << ", func : " << func << ", line : " << line
                                    << ", code : " << code << ", msg : " << msg);
}

void CPulvarMgr::PulvarLogEx(const std::string& tag, const std::string& event, const std::string& func, int line,
                             int code, const std::string& msg) {
  PulvarHelper::SendPulvarEvent(kModule, tag, func, line, event, code, 0, "", msg);
  LOG4CPLUS_DEBUG(logger_, "tag : " << tag << ", event : " << event << ", func : " << func << ", line : " << line
                                    << ", code : " << code << ", msg : " << msg);
}

void CPulvarMgr::PulvarInteractiveEvent(const std::string& tag, int level, const std::string& func, int line,
                                        int eventId, int errCode, const std::string& msg) {
  PulvarHelper::SendPulvarEvent(kModule, tag, func, line, std::to_string(level), eventId, errCode, "", msg);
  LOG4CPLUS_DEBUG(logger_, "tag : " << tag << ", level : " << level << ", func : " << func << ", line : " << line
                                    << ", errCode : " << errCode << ", eventId : " << eventId << ", msg : " << msg);
}

void CPulvarMgr::PulvarEvent(const std::string& tag, int level, const std::string& func, int line, int event,
                             int errCode, const std::string& errMsg, const std::string& msg) {
  PulvarHelper::SendPulvarEvent("QorUiKit", tag, func, line, std::to_string(level), event, errCode, errMsg, msg);
  LOG4CPLUS_DEBUG(logger_, "tag : " << tag << ", level : " << level << ", func : " << func << ", line : " << line
                                    << ", event : " << event << ", errCode : " << errCode << ", errMsg : " << errMsg
                                    << ", msg : " << msg);
}

void CPulvarMgr::PulvarKeyEvent(const std::string& module, const std::string& category, const std::string& event,
                                int code) {
  PulvarHelper::SendPulvarEvent(module, category, "pulvar::CPulvarMgr::PulvarKeyEvent", 387, event, code, 0, "", "");
}

void CPulvarMgr::PulvarReport(const std::string& type, const std::string& tag, const std::string& func, int line,
                              const std::string& event, int code, int status, const std::string& message,
                              const std::string& extra) {
  if (type == "event") {
    PulvarHelper::SendPulvarEvent(kModule, tag, func, line, event, code, status, message, extra);
  } else if (type == "logger") {
    PulvarHelper::SendPulvarLogger(kModule, tag, func, line, extra);
  }
}

void CPulvarMgr::PulvarEventEx(const std::string& tag, const std::string& func, int line, const std::string& msg) {
  PulvarHelper::SendPulvarLogger(kModule, tag, func, line, msg);
  LOG4CPLUS_DEBUG(logger_, "tag : " << tag << ", func : " << func << ", line : " << line << ", msg : " << msg);
}

void CPulvarMgr::PulvarH5Courseware(const std::string& report) {
  PulvarHelper::SendPulvarLogger(kModule, "H5DataReport", "pulvar::CPulvarMgr::PulvarH5Courseware", 288, report);
}

void CPulvarMgr::SendIM(const std::string& func, int line, const std::string& event, int code, int status,
                        const std::string& category, const std::string& extra, const std::string& details) {
  LOG4CPLUS_DEBUG(logger_, "func : " << func << ", line: " << line << ", eventid:" << code << details);
  PulvarHelper::SendPulvarEvent(kModule, category, func, line, event, code, status, "", extra);
}

void CPulvarMgr::PulvarIMOnlyLookTeacher(int, const std::string& func, int line, const std::string& keys,
                                         const std::string& values) {
  if (keys.find("teacherlocalStorage") == std::string::npos) return;
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!vantor::JsonDepthAllowed(values) || !vantor::JsonReadOrRefuse([&] {
        return reader->parse(values.data(), values.data() + values.size(), &parsed, &errors);
      })) {
    return;
  }
  if (!parsed.isObject() || !parsed.isMember("switchValue") || !parsed["switchValue"].isBool()) return;
  const int code = parsed["switchValue"].asBool() ? 3020110 : 3020111;
  SendIM(func, line, "OnlyLookTeacher", code, kIMStatus, kIMCategory, "", ", keys:" + keys + ", values:" + values);
}

void CPulvarMgr::PulvarIMStudentSpeak(int, const std::string& func, int line, int isBan) {
  SendIM(func, line, "StudentSpeak", isBan == 1 ? 3020109 : 3020108, kIMStatus, kIMCategory, "",
         ", isBan:" + std::to_string(isBan));
}

void CPulvarMgr::PulvarIMStudentForum(int, const std::string& func, int line, int isBan) {
  SendIM(func, line, "StudentForum", isBan == 1 ? 3020105 : 3020104, kIMStatus, kIMCategory, "",
         ", isBan:" + std::to_string(isBan));
}

void CPulvarMgr::PulvarIMTeacherSpeak(int, const std::string& func, int line, int isBan, int scopeType,
                                      unsigned forbidType, uint64_t forbidDuration, const std::string& userid,
                                      int isAuto) {
  std::ostringstream settings;
  settings << ", isBan:" << isBan << ", scopeType:" << scopeType << ", forbidType:" << forbidType
           << ", forbidDuration: " << forbidDuration << ", isAuto: " << isAuto;
  if (scopeType != 0) {
    LOG4CPLUS_DEBUG(logger_, "func : " << func << ", line: " << line << settings.str());
    return;
  }
  const int code = isBan == 1 ? 3020107 : 3020106;
  Json::Value extra;  // null unless the ban kind names its details
  if (isBan == 1) {
    extra["userid"] = userid;
    extra["type"] = isAuto;
  } else if (isBan == 2) {
    extra["userid"] = userid;
    extra["duration"] = static_cast<Json::UInt64>(forbidDuration);
  }
  SendIM(func, line, "TeacherSpeak", code, kIMStatus, kIMCategory, Styled(extra), settings.str());
}

void CPulvarMgr::PulvarIMTeacherForum(int, const std::string& func, int line, int isBan,
                                      const std::string& targetId) {
  SendIM(func, line, "TeacherForum", isBan == 1 ? 3020103 : 3020102, kIMStatus, kIMCategory, "",
         ", isBan:" + std::to_string(isBan) + ", targetId:" + targetId);
}

void CPulvarMgr::PulvarIMSendMessage(int, const std::string& func, int line, const std::string& msgData) {
  SendIM(func, line, "SendMessage", 3020100, kIMStatus, kIMCategory, msgData, ", msgData: " + msgData);
}

void CPulvarMgr::PulvarIMSendMessageRsp(int, const std::string& func, int line, int errCode) {
  SendIM(func, line, "SendMessageRsp", 3020101, errCode, kIMCategory, "", ", errCode: " + std::to_string(errCode));
}

void CPulvarMgr::PulvarRedEnvelope(int, const std::string& func, int line, int eventid, int errCode,
                                   const std::string& msgData) {
  SendIM(func, line, "RedEnvelope", eventid, errCode, "", msgData,
         ", errCode: " + std::to_string(errCode) + ", msgData: " + msgData);
}

void CPulvarMgr::PulvarClassMark(int, const std::string& func, int line, int eventid, int errCode,
                                 const std::string& msgData) {
  SendIM(func, line, "ClassMark", eventid, errCode, "", msgData,
         ", errCode: " + std::to_string(errCode) + ", msgData: " + msgData);
}

void CPulvarMgr::PulvarSignin(int, const std::string& func, int line, int eventid, int errCode,
                              const std::string& msgData) {
  SendIM(func, line, "Signin", eventid, errCode, "", msgData,
         ", errCode: " + std::to_string(errCode) + ", msgData: " + msgData);
}

namespace {

std::string AnswerCardErrorText(const std::string& uuid, int errCode) {
  Json::Value msg(Json::objectValue);
  msg["uuid"] = uuid;
  msg["errorCode"] = errCode;
  msg["userRole"] = Role();
  return Styled(msg);
}

}  // namespace

void CPulvarMgr::PulvarAnswerCardErrorData(int level, const std::string& func, int line, int event, int errCode,
                                           const char* data) {
  const std::string text = OrEmpty(data);
  std::string uuid = "0";
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const bool read = vantor::JsonDepthAllowed(text) && vantor::JsonReadOrRefuse([&] {
    return reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
  });
  if (read && parsed.isObject()) {
    const Json::Value& info = parsed["info"];
    if (info.isObject() && info["uuid"].isString()) uuid = info["uuid"].asString();
  }
  PulvarEvent("zud_answercard", level, func, line, event, errCode, "", AnswerCardErrorText(uuid, errCode));
}

void CPulvarMgr::PulvarAnswerCardError(const char* uuid, int level, const std::string& func, int line, int event,
                                       int errCode) {
  PulvarEvent("zud_answercard", level, func, line, event, errCode, "", AnswerCardErrorText(OrEmpty(uuid), errCode));
}

void CPulvarMgr::PulvarInteractiveReq(int, const std::string& func, int, int type, const std::string& msg) {
  if (IsTeacherOrAssistant(Role()) && type == 10) {
    PulvarInteractiveEvent(kIMCategory, kInteractiveLevel, func, 617, 3020018, 0, msg);
  }
}

void CPulvarMgr::PulvarInteractiveRsp(int, const std::string& func, int, int type, int code,
                                      const std::string& msg) {
  const int role = Role();
  auto send = [&](int line, int event, int err) {
    PulvarInteractiveEvent(kIMCategory, kInteractiveLevel, func, line, event, err, msg);
  };
  if (IsTeacherOrAssistant(role)) {
    if (type == 1) send(644, 3020015, code == 200 ? 0 : code);
    else if (type == 3) send(649, 3020027, code);
    else if (type == 11) send(654, 3020024, code);
  } else if (role == client::kRoleStudent) {
    if (type == 2) send(662, 3020017, code);
    else if (type == 10) send(670, 3020019, code);
    else if (type == 20) send(675, 3020023, code);
  }
}

void CPulvarMgr::PulvarInteractiveNtf(int, const std::string& func, int, int type, int code,
                                      const std::string& msg) {
  static constexpr char kNotice[] = "onInteractiveNtf";
  const int role = Role();
  if (IsTeacherOrAssistant(role)) {
    if (type == 2) PulvarInteractiveEvent(kIMCategory, kInteractiveLevel, func, 687, 3020033, code, msg);
  } else if (role == client::kRoleStudent) {
    if (type == 1) PulvarInteractiveEvent(kIMCategory, kInteractiveLevel, kNotice, 694, 3020016, code, msg);
    else if (type == 11) PulvarInteractiveEvent(kIMCategory, kInteractiveLevel, kNotice, 698, 3020025, code, msg);
    else if (type == 3) PulvarInteractiveEvent(kIMCategory, kInteractiveLevel, kNotice, 702, 3020028, code, msg);
  }
}

}  // namespace pulvar
