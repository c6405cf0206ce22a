#include "native/h5course/H5TavlaMgr.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <json/json.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "business/CBusiDataMgr.h"
#include "h5interactive/TavlaH5Sdk.h"
#include "native/logging/ModuleLoggers.h"
#include "native/h5course/CTransferMgr.h"
#include "native/pulvar/CPulvarMgr.h"

namespace H5Course {
namespace {

std::atomic<bool> g_joined{false};
std::once_flag g_setup;

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance(client::logger_names::kH5TavlaSdk); }

bool Preparing() { return client::CBusiDataMgr::GetInstance()->IsPrepareLesson(); }

std::string Text(const char* text) { return text != nullptr ? text : ""; }

void Queue(bool whiteboard, const char* json) {
  CTransferMgr::GetInstance()->TransferMsg(0, whiteboard, Text(json).c_str(), true);
}

// ---- the library's H5 answers and notifications, on its threads ----

void OnJoinRoomResp(int id, const char*, int result) {
  // The record goes first: once the line is written, the answer is handled.
  if (result != 200) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_tavla", 1, "OnJoinRoom", 38, 6060100,
                                                 "onjoinroom. code = " + std::to_string(result));
  }
  LOG4CPLUS_DEBUG(Logger(), "on join h5tavla room. serialNum = " << id << ", result = " << result);
}

void OnLeaveRoomResp(int id, int result) {
  LOG4CPLUS_DEBUG(Logger(), "on leave h5tavla send data response. serialNum = " << id << ", result = " << result);
}

void OnStatusChangedRsp(int id, bool, int result) {
  LOG4CPLUS_DEBUG(Logger(), "onH5TavlaStatuChangedRsp. serialNum = " << id << ", result = " << result);
}

void OnStatusChangedNtf(int userId, bool show, int errorCode) {
  Json::Value event(Json::objectValue);
  event["show"] = show;
  CallPageFunction("qorTavlaMgr", "onH5TavlaStatuChangedNtf",
                   std::make_shared<const std::string>(event.toStyledString()));
  LOG4CPLUS_DEBUG(Logger(), "onH5TavlaStatuChangedRsp. userId = " << userId << ", result = " << errorCode);
}

void OnTavlaDataNtf(const char* json, int code) {
  LOG4CPLUS_DEBUG(Logger(), "on h5tavla data ntf. code = " << code);
  Queue(true, json);
}

void OnCoursewareDataNtf(const char* json, int code) {
  LOG4CPLUS_DEBUG(Logger(), "on h5courseware data ntf. code = " << code);
  Queue(false, json);
}

void OnCoursewareResp(int id, const char*, int result) {
  LOG4CPLUS_DEBUG(Logger(), "onH5CoursewareDataResp. serialNum = " << id << ", result = " << result);
}

void OnGroupPKResp(int, const char* json, int code) {
  LOG4CPLUS_DEBUG(Logger(), "onH5GroupPKResp. code = " << code << ", data = " << Text(json));
  Queue(false, json);
}

void OnGroupPKNtf(const char* json, int code) {
  LOG4CPLUS_DEBUG(Logger(), "onH5GroupPKNtf code = " << code << ", data = " << Text(json));
  Queue(false, json);
}

// The common steps of every request: the lesson-preparation gate (1), the
// set-up, the joined gate (0), then the library call and its log line.
template <typename Call>
int Request(bool needs_join, const char* log_text, Call call) {
  if (Preparing()) return 1;
  InitH5TavlaSdk();
  if (needs_join && !g_joined.load()) return 0;
  const int rc = call();
  LOG4CPLUS_DEBUG(Logger(), log_text << rc);
  return rc;
}

}  // namespace

void InitH5TavlaCallback() {
  TavlaH5CallbackTable table{};
  table.onH5JoinRoomResp = &OnJoinRoomResp;
  table.onH5LeaveRoomResp = &OnLeaveRoomResp;
  table.onH5TavlaStatuChangedRsp = &OnStatusChangedRsp;
  table.onH5TavlaStatuChangedNtf = &OnStatusChangedNtf;
  table.onH5TavlaDataNtf = &OnTavlaDataNtf;
  table.onH5CoursewareDataNtf = &OnCoursewareDataNtf;
  // The courseware answer: the library reports it in slot 14.
  table.onH5CoursewareResp = &OnCoursewareResp;
  table.onH5GroupPKResp = &OnGroupPKResp;
  table.onH5GroupPKNtf = &OnGroupPKNtf;
  const int rc = SetH5Callback(&table);
  LOG4CPLUS_DEBUG(Logger(), "h5tavla set callback. rc = " << rc);
}

void InitH5TavlaSdk() {
  std::call_once(g_setup, [] {
    Logger();
    InitH5TavlaCallback();
  });
}

bool IsH5TavlaJoined() { return g_joined.load(); }

int JoinH5Tavla(int userId, const char* roomId) {
  if (Preparing()) return 1;
  InitH5TavlaSdk();
  int id = 0;
  const int rc = JoinH5InteractiveReq(&id, userId, roomId);
  g_joined = true;
  LOG4CPLUS_DEBUG(Logger(), "join h5tavla room. rc = " << rc);
  return rc;
}

int LeaveH5Tavla(int userId, const char* roomId) {
  if (Preparing()) return 1;
  InitH5TavlaSdk();
  if (!g_joined.load()) return 0;
  int id = 0;
  const int rc = ExitH5InteractiveReq(&id, userId, roomId);
  g_joined = false;
  LOG4CPLUS_DEBUG(Logger(), "Leave h5tavla room. rc = " << rc);
  return rc;
}

int SendTavlaData(const char* json) {
  return Request(true, "H5tavla send data result. code = ", [&] {
    int id = 0;
    return SendH5WhiteBoardReq(&id, json);
  });
}

int SendH5Course(int userId, const char* classId, const char* json) {
  return Request(true, "SendH5Course. code = ", [&] {
    int id = 0;
    // Decimal text; anything else is class 0.
    const int classNumber = static_cast<int>(std::strtoll(Text(classId).c_str(), nullptr, 10));
    return SendH5CourseWareReq(&id, userId, classNumber, json);
  });
}

int SetTavlaStatus(int userId, const char* roomId, bool show) {
  if (Preparing()) return 1;
  InitH5TavlaSdk();
  if (!g_joined.load()) return 0;
  int id = 0;
  const int rc = ShowH5Tavla(&id, userId, roomId, show);
  LOG4CPLUS_DEBUG(Logger(), "ShowH5Tavla. code = " << rc << ", result = " << (show ? 1 : 0));
  return rc;
}

int H5CourseRequestSync(int userId, int classId) {
  return Request(false, "H5CourseRequestSync. result = ", [&] {
    int id = 0;
    return SendH5CourseWareSyncReq(&id, userId, classId);
  });
}

int SendSyncH5PKGroup(int userId, int classId, int groupId) {
  return Request(true, "H5tavla SendSyncH5PKGroupReq result. code = ", [&] {
    int id = 0;
    // The library takes the round (the group) first and the user last.
    return SendSyncH5PKGroupReq(&id, groupId, classId, userId);
  });
}

int ShareH5TavlaDoc(const char* doc, int pageTotal, int page) {
  if (Preparing()) return 1;
  InitH5TavlaSdk();
  ShareH5Tavla(doc, pageTotal, page);
  return 0;
}

}  // namespace H5Course
