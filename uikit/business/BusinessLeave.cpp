// The class tear-downs: leaving the class and the shorter one before the
// page reloads. Each step that was started is waited for a bounded time;
// a step that did not start, or a wait that runs out, lets the next go on.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "IVideoSdk.h"
#include "KitFolders.h"
#include "VantorSignalSdkImpl.h"
#include "business/BusinessClassRequests.h"
#include "business/BusinessCourse.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/http/HttpDownLoadManager.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/record/QorRecord.h"
#include "native/tavla/TavlaMgr.h"

namespace client {
namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance(logger_names::kBusiness); }

void ReportLogout(bool accepted) {
  pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_logout", 3, "GetIVantorSignalSdk()->Logout", __LINE__, 6000100,
                                               accepted ? "call sdk success." : "call sdk faild.");
}

}  // namespace

void CBusiDataMgr::SetLeaveSteps(LeaveSteps steps) {
  std::lock_guard<std::mutex> guard(text_lock_);
  leave_steps_ = std::move(steps);
}

bool CBusiDataMgr::LeaveChannel() {
  std::function<bool()> step;
  {
    std::lock_guard<std::mutex> guard(text_lock_);
    step = leave_steps_.leave_channel;
  }
  if (step) return step();
  vantor::IVideoSdk* video = vantor::IVideoSdk::GetIVideoSdk();
  return video && video->LeaveChannel();
}

bool CBusiDataMgr::Logout() {
  std::function<bool()> step;
  {
    std::lock_guard<std::mutex> guard(text_lock_);
    step = leave_steps_.logout;
  }
  if (step) return step();
  // Fetching the signalling adapter would start the SDK: with none made
  // there is nobody to sign out.
  return vantor::VantorSignalSdkImpl::Exists() && vantor::IVantorSignalSdk::GetIVantorSignalSdk()->Logout();
}

void CBusiDataMgr::LeaveBusiness(bool notifyLauncher) {
  // One tear-down at a time: a second one waits, then runs its own steps.
  std::lock_guard<std::mutex> one_at_a_time(teardown_lock_);
  LOG4CPLUS_INFO(Logger(), "LeaveBusiness clean data, and some... ");
  H5Course::CTransferMgr::GetInstance()->StopThread();
  if (IsClassOwner() && GetClassStatus() == kClassBegun) {
    record::stopRecord(true);
    record::unitRecord();
  }
  SetClassStatus(kClassNotBegun);
  vantor::HttpDownLoadManager::GetInstance()->stop();
  business::NotifyLeaveClass();

  LOG4CPLUS_INFO(Logger(), "LeaveBusiness : LeaveChannel start");
  // Each step's wait hears only the end of that step.
  ClearLeaveStep();
  if (LeaveChannel()) {
    WaitLeaveStep(10);
    LOG4CPLUS_INFO(Logger(), "LeaveBusiness : LeaveChannel end");
  }
  LOG4CPLUS_INFO(Logger(), "LeaveBusiness : LeaveRoom start");
  ClearLeaveStep();
  if (TavlaMgr::GetInstance()->LeaveRoom()) {
    WaitLeaveStep(10);
    LOG4CPLUS_INFO(Logger(), "LeaveBusiness : LeaveRoom end");
  }
  const uint64_t classId = GetClassId();
  if (classId != 0) {
    LOG4CPLUS_INFO(Logger(), "LeaveBusiness : LeaveClass start");
    const std::string school = GetSchoolId(), code = GetClassCode();
    ClearLeaveStep();
    const int started = business::Sdk_LeaveClassReq(classId, school.c_str(), code.c_str());
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_leaveclass", 3, "LeaveBusiness", __LINE__, 6010101, "");
    if (started == 0) {
      WaitLeaveStep(10);
      LOG4CPLUS_INFO(Logger(), "LeaveBusiness : LeaveClass end");
    }
  }
  LOG4CPLUS_INFO(Logger(), "LeaveBusiness : Logout start");
  ClearLeaveStep();
  const bool out = Logout();
  ReportLogout(out);
  if (out) {
    WaitLeaveStep(1000);
    LOG4CPLUS_INFO(Logger(), "LeaveBusiness : Logout end");
  }
  SetClassId(0);
  SetMainClassId(0);
  StopHeartBeat();
  H5Course::CTransferMgr::GetInstance()->WaitThreadExit();
  if (notifyLauncher) NotifyClassRoomWillClosed();
}

void CBusiDataMgr::BusinessBeforeRefresh() {
  std::lock_guard<std::mutex> one_at_a_time(teardown_lock_);
  LOG4CPLUS_INFO(Logger(), "BusinessBeforeRefresh ");
  if (IsClassOwner() && GetClassStatus() == kClassBegun) {
    record::stopRecord(true);
    record::unitRecord();
  }
  SetClassStatus(kClassNotBegun);
  vantor::HttpDownLoadManager::GetInstance()->stop();
  business::NotifyLeaveClass();
  ClearLeaveStep();
  if (TavlaMgr::GetInstance()->LeaveRoom()) {
    WaitLeaveStep(2000);
    LOG4CPLUS_INFO(Logger(), "LeaveWaitforWork : LeaveRoom ");
  }
  ClearLeaveStep();
  if (LeaveChannel() && IsInChannel()) {
    WaitLeaveStep(2000);
    LOG4CPLUS_INFO(Logger(), "LeaveWaitforWork : LeaveChannel");
  }
  ClearLeaveStep();
  const bool out = Logout();
  ReportLogout(out);
  if (out) {
    WaitLeaveStep(2000);
    LOG4CPLUS_INFO(Logger(), "LeaveWaitforWork : Logout ");
  }
  SetClassId(0);
  SetMainClassId(0);
  StopHeartBeat();
}

}  // namespace client
