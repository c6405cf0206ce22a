#include "business/BusinessClassRequests.h"

#include <json/json.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>

#include "KitFolders.h"
#include "QuvsdkClassExports.h"
#include "QuvsdkClassExtraExports.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/tavla/TavlaMgr.h"
#include "native/usercenter/UserCenter.h"

namespace client {
namespace business {
namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance(logger_names::kBusiness); }

int Logged(const char* text, int code) {
  LOG4CPLUS_INFO(Logger(), text << code);
  return code;
}

pulvar::CPulvarMgr* Pulvar() { return pulvar::CPulvarMgr::GetInstance(); }

// The common form: a serial of its own, the export's code logged and
// returned.
#define SDK_CALL(text, call) \
  int serial = 0;            \
  return Logged(text, call)

}  // namespace

int Sdk_EnterClassReq(u64 classId, const char* schoolId, const char* classCode, const char* userName,
                      const char* extraText, _QOR_USER_CLASS_REASON) {
  CBusiDataMgr::GetInstance()->SetPrepareLesson(false);
  TavlaMgr::GetInstance()->PrepareClass(false);
  Pulvar()->PulvarStart();
  try {
    UserCenter::GetInstance()->Clear(UserCenter::kClearAll);
  } catch (const std::exception& e) {
    // Without a running renderer there are no lists to clear.
    LOG4CPLUS_WARN(Logger(), "user centre not cleared: " << e.what());
  }
  int serial = 0;
  const int code = EnterClassReq(&serial, classId, schoolId, classCode, userName, extraText);
  if (code != 0) {
    Json::Value report;
    report["classid"] = Json::UInt64(classId);
    report["userName"] = userName ? userName : "";
    report["code"] = code;
    Pulvar()->PulvarLog("zud_enterclass", 1, "Sdk_EnterClassReq", __LINE__, 6010001, report.toStyledString());
  }
  Logged("Enter Class. result = ", code);
  NotifyEnterClassRoom(100);
  return code;
}

int Sdk_PrepareLesson(u64 classId, const char* schoolId, const char* classCode, const char* userName,
                      const char* extraText) {
  CBusiDataMgr::GetInstance()->SetPrepareLesson(true);
  TavlaMgr::GetInstance()->PrepareClass(true);
  SDK_CALL("Sdk_PrepareLesson. result = ", PrepareClassReq(&serial, classId, schoolId, classCode, userName, extraText));
}

int Sdk_BeginClassReq(u64 classId, const char* schoolId, const char* classCode) {
  if (CBusiDataMgr::GetInstance()->IsPrepareLesson()) return 1;
  int serial = 0;
  const int code = BeginClassReq(&serial, classId, schoolId, classCode);
  Logged("Begin Class. result = ", code);
  Pulvar()->PulvarLog("zud_beginclass", 1, "Sdk_BeginClassReq", __LINE__, code, classCode ? classCode : "");
  return code;
}

int Sdk_QueryClassAllMemberNum(u64 classId, const char* schoolId, const char* classCode) {
  const char* roles[] = {"student", "teacher", "assistant"};
  SDK_CALL("Query SubClassMember. result = ", QuerySubClassMemberReq(&serial, classId, schoolId, classCode, roles, 3));
}

int Sdk_EndClassReq(u64 classId, const char* schoolId, const char* classCode, int endType) {
  if (CBusiDataMgr::GetInstance()->IsPrepareLesson()) return 1;
  Pulvar()->PulvarStop();
  int serial = 0;
  const int code = EndClassReq(&serial, classId, schoolId, classCode, endType);
  Logged("End Class. result = ", code);
  Pulvar()->PulvarLog("zud_endclass", 1, "Sdk_EndClassReq", __LINE__, code, classCode ? classCode : "");
  return code;
}

int Sdk_SendMsgReq(u64 classId, const char* schoolId, const char* classCode, const char* targets, const char* info,
                   unsigned int type) {
  if (CBusiDataMgr::GetInstance()->IsPrepareLesson()) return 1;
  int serial = 0;
  const int code = SendMsgReq(&serial, classId, schoolId, classCode, targets, info, type);
  Logged("SendMsgReq. result = ", code);
  Pulvar()->PulvarLog("zud_SendMsgReq", 1, "Sdk_SendMsgReq", __LINE__, code, classCode ? classCode : "");
  return code;
}

int Sdk_LeaveClassReq(u64 classId, const char* schoolId, const char* classCode) {
  Pulvar()->PulvarLog("zud_leaveclass", 1, "onleaveclassrsp", __LINE__, 0, classCode ? classCode : "");
  // Read first: the reader logs, and log4cplus builds one message per thread.
  const int reason = static_cast<int>(UserClassStatusMgr::GetInstance()->GetClassReason());
  LOG4CPLUS_WARN(Logger(), "Sdk_LeaveClassReq" << " enter_exit_class_reason: " << reason);
  int serial = 0;
  const int code = Logged("Leave Class. result = ", LeaveClassReq(&serial, classId, schoolId, classCode));
  Pulvar()->PulvarStop();
  return code;
}


int Sdk_LivePlatformAuthReq(u64 value1, u64 value2, const char* text1, const char* platformName, const char* text3,
                            const char* clientVersion, const char* kitVersion, const char* macAddress,
                            const char* text7, const char* text8, const char* text9) {
  SDK_CALL("LivePlatformAuthReq. result = ",
           LivePlatformAuthReq(&serial, value1, value2, text1, platformName, text3, clientVersion, kitVersion,
                               macAddress, text7, text8, text9));
}
int Sdk_LivePlatformMuteReq(u64 value1, u64 value2, u64 value3) {
  SDK_CALL("LivePlatformMuteReq. result = ", LivePlatformMuteReq(&serial, value1, value2, value3));
}
int Sdk_SignInReq(u64 userId, u64 productId, u64 liveId, u64 groupId) {
  SDK_CALL("SignInReq. result = ", SignInReq(&serial, userId, productId, liveId, groupId));
}
int Sdk_SendPointReq(u64 userId, u64 classId, const char* schoolId, const char* classCode, const char* data,
                     const char* enter, u64 groupId) {
  SDK_CALL("SendPointReq. result = ", SendPointReq(&serial, userId, classId, schoolId, classCode, data, enter, groupId));
}
int Sdk_SetClassConfigReq(u64 userId, u64 classId, const char* classCode, const char* schoolId, const char* config) {
  SDK_CALL("SetClassConfigReq. result = ", SetClassConfigReq(&serial, userId, classId, classCode, schoolId, config));
}

}  // namespace business
}  // namespace client
