// The kit's class callbacks: every class answer and notice of the SDK, on
// its response thread, updates the class record and the user centre, sends
// telemetry and goes to the registered receivers as a page event.
#include <json/json.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "AppDoc.h"
#include "KitFolders.h"
#include "QuvsdkLifecycleExports.h"
#include "business/Business.h"
#include "business/BusinessCourse.h"
#include "business/CBusiDataMgr.h"
#include "helper/KitTimerServer.h"
#include "native/logging/ModuleLoggers.h"
#include "native/http/HttpDownLoadManager.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/record/QorRecord.h"
#include "native/tavla/TavlaMgr.h"
#include "native/usercenter/UserCenter.h"
#include "native/usercenter/UserCenterJson.h"
#include "native/userstatus/UserClassStatusMgr.h"

namespace client {
namespace business {
namespace {

// A set of receivers with the lock that guards it. The pointers are not owned: releasing one
// erases it without deleting the object. Adding the same receiver twice keeps one entry, so a
// single release is enough.
template <class T>
struct Registry {
  std::mutex lock;
  std::set<T*> set;
};
Registry<IBusiness>& Responses() {
  // Allocated once and never freed, so an SDK thread that still delivers during process exit does
  // not meet a destroyed lock or set.
  static auto* registry = new Registry<IBusiness>;
  return *registry;
}
Registry<IInterActiveBusiness>& Interactions() {
  static auto* registry = new Registry<IInterActiveBusiness>;
  return *registry;
}

struct Folders {
  std::mutex lock;
  std::string data, course;
  // Tells "overridden with an empty path" apart from "not overridden", which the strings alone
  // could not do.
  bool overridden = false;
};
Folders& TestFolders() {
  static auto* folders = new Folders;
  return *folders;
}

}  // namespace

std::string DataFolder() {
  Folders& f = TestFolders();
  std::lock_guard<std::mutex> guard(f.lock);
  return f.overridden ? f.data : GetDataFolder();
}

std::string CourseFolder() {
  Folders& f = TestFolders();
  std::lock_guard<std::mutex> guard(f.lock);
  return f.overridden ? f.course : GetCourseFolder();
}

void SetFoldersForTesting(const std::string& data_folder, const std::string& course_folder) {
  Folders& f = TestFolders();
  std::lock_guard<std::mutex> guard(f.lock);
  // One non-empty path is enough to override both. With a data folder and an empty course folder,
  // CourseFolder returns "" and not the kit's folder, and CleanCourseFolder then does nothing.
  f.overridden = !data_folder.empty() || !course_folder.empty();
  f.data = data_folder;
  f.course = course_folder;
}

}  // namespace business

namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance(logger_names::kBusiness); }

// A macro rather than a function, so that __LINE__ is the line of the calling handler.
#define TELEMETRY(tag, level, func, code, msg) \
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(tag, level, func, __LINE__, code, msg)
#define TELEMETRY_EVENT(tag, event, func, code, msg) \
  pulvar::CPulvarMgr::GetInstance()->PulvarLogEx(tag, event, func, __LINE__, code, msg)

// Handlers pass their text through here first, because a null pointer can be neither streamed into
// the log nor used to build a std::string.
const char* Text(const char* json) { return json ? json : ""; }

bool IsInteger(const Json::Value& value) { return value.isInt64() || value.isUInt64(); }
int64_t Int64(const Json::Value& value) {
  // A value above the signed range keeps its bits and turns negative. Id casts it back, so
  // 18446744073709551615 passes through -1 and comes out unchanged.
  return value.isInt64() ? value.asInt64() : static_cast<int64_t>(value.asUInt64());
}
// Returns a reference into the object or to a shared null value, without a copy. Lookups can
// therefore be nested even when an outer member is absent, but the parsed document must outlive
// the result.
const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value null;
  return object.isObject() && object.isMember(key) ? object[key] : null;
}
// An integer member as 64 bits; 0 when absent or of another kind.
uint64_t Id(const Json::Value& object, const char* key) {
  const Json::Value& value = Member(object, key);
  return IsInteger(value) ? static_cast<uint64_t>(Int64(value)) : 0;
}
// Keeps the low 32 bits, so 4294967301 becomes 5. Callers check IsInteger first, because
// converting a string or an object would throw.
int LowBits(const Json::Value& value) { return static_cast<int>(static_cast<uint32_t>(Int64(value))); }

// Passes -1 as the serial; a handler whose receivers need the real request serial calls
// NotifyResponse itself.
void PageEvent(const char* name, const char* json, int code) { business::NotifyResponse(name, json, code, -1); }

// The user centre queues on the renderer thread; with no renderer running
// the notice is dropped there, never thrown into the SDK.
template <class Call>
void ToUserCenter(Call call) {
  try {
    call(UserCenter::GetInstance());
  } catch (const std::exception& e) {
    LOG4CPLUS_WARN(Logger(), "user centre not reached: " << e.what());
  }
}

void CommonLine(const char* name, int reason, const char* json) {
  LOG4CPLUS_INFO(Logger(), name << " : " << reason << "," << json);
}

// Deletes every entry of the course folder but the two class folders. Never
// works on an unset folder or the file-system root; links are removed, not
// followed.
void CleanCourseFolder(const std::string& folder, uint64_t class_folder, uint64_t main_folder) {
  namespace fs = std::filesystem;
  if (folder.empty()) return;
  std::error_code error;
  // Resolving links and dots first means that a path such as "/x/.." is seen as the root and
  // refused by the next line.
  const fs::path root = fs::weakly_canonical(fs::path(folder), error);
  if (error || root.empty() || root == root.root_path()) return;
  // Folders are kept by their decimal name: id 42 keeps "42". An id that was absent from the
  // answer is 0 and keeps only an entry called "0".
  const std::string keep1 = std::to_string(class_folder), keep2 = std::to_string(main_folder);
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Looks at the entry itself and not at a link's target, so a link or plain file that bears a
    // kept name is still deleted.
    const bool folder_entry = it->symlink_status(error).type() == fs::file_type::directory;
    if (folder_entry && (name == keep1 || name == keep2)) continue;
    // A separate error code lets the walk go on after an entry that cannot be removed.
    std::error_code removal;
    fs::remove_all(it->path(), removal);
    if (removal) LOG4CPLUS_WARN(Logger(), "course folder clean-up: " << it->path().string() << ": " << removal.message());
  }
}

int RoleOf(const std::string& text, int current) {
  if (text == "teacher") return kRoleTeacher;
  if (text == "student") return kRoleStudent;
  if (text == "assistant") return kRoleAssistant;
  // An unknown role text leaves the role as it was instead of resetting it.
  return current;
}

// The record's steps shared by the enter and prepare answers.
void TakeClassAnswer(const Json::Value& answer, bool report_missing_user_folder) {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  // The record takes in the whole answer first; the setters below then write single fields on top
  // of it. The callers have already checked that the answer is a JSON object.
  busi->OnEnterClass(answer, business::DataFolder());
  const Json::Value& classInfo = Member(answer, "classInfo");
  busi->SetMainClassFolderId(Id(classInfo, "mainClassFolderId"));
  busi->SetClassFolderId(Id(classInfo, "classFolderId"));
  const Json::Value& user = Member(answer, "userInfoExt");
  const Json::Value& userInfo = Member(user, "userInfo");
  // Unlike the two class folder ids, which become 0 when absent, the user folder id is written
  // only when the answer carries an integer.
  if (userInfo.isObject() && IsInteger(Member(userInfo, "userFolderId"))) {
    busi->SetUserFolderId(Id(userInfo, "userFolderId"));
  }
  // Tested after the assignment above, so an id the record already held also counts. A missing one
  // is reported, but the entry goes on.
  if (report_missing_user_folder && busi->GetUserFolderId() == 0) {
    TELEMETRY("zud_enterclass", 1, "theBusiness->GetUserFolderId", 0, "onEnterClassRsp : userFolderId is null");
    LOG4CPLUS_ERROR(Logger(), "onEnterClassRsp : userFolderId is null ");
  }
  const Json::Value& status = Member(classInfo, "status");
  busi->SetClassStatus(status.isInt() ? status.asInt() : 0);
  // Comes last, so that whatever reacts to it finds the record filled in.
  business::NotifyEnterClassRsp(answer);
}

// Two results are involved: the callback's status tells whether the request was answered, and the
// "status" inside the body tells what the server decided. The record is updated only for 200 with
// an inner 0, yet the page gets an event in every case.
void onPrepareClassRsp(int, const char* json, int status) {
  json = Text(json);
  LOG4CPLUS_INFO(Logger(), "onPrepareClassRsp : " << status);
  std::string page = json;
  if (status == 200) {
    vantor::HttpDownLoadManager::GetInstance()->start();
    Json::Value answer;
    if (ReadJson(json, answer) && answer.isObject()) {
      const Json::Value& code = answer["status"];
      // A missing or non-int inner status reads as 0 and so counts as success. A value of 1 only
      // logs the reason, and other values change nothing here.
      const int value = code.isInt() ? code.asInt() : 0;
      if (value == 1) {
        Json::StreamWriterBuilder compact;
        compact["indentation"] = "";
        LOG4CPLUS_INFO(Logger(), "onPrepareClassRsp : " << Json::writeString(compact, answer["failReason"]));
      } else if (value == 0) {
        TakeClassAnswer(answer, false);
      }
    }
  } else {
    char text[48];
    // The page gets a small JSON object in place of the body: status 404 becomes {"status" : 404}.
    // The longest int needs 24 characters, well within the buffer.
    std::snprintf(text, sizeof text, "{\"status\" : %d}", status);
    page = text;
  }
  PageEvent("onPrepareClassRsp", page.c_str(), status);
}

void onEnterClassRsp(int, const char* json, int status) {
  json = Text(json);
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  // Done before the status is looked at, so the heartbeat stops for a failed answer too.
  busi->StopHeartBeat();
  TELEMETRY("zud_enterclass", 1, "Sdk_EnterClassReq", status == 200 ? 6010000 : 6010001,
            "{\"code\":" + std::to_string(status) + "}");
  LOG4CPLUS_INFO(Logger(), "onEnterClassRsp : " << json);
  std::string page = json;
  Json::Value answer;
  // Turns true only at the end of the success path, so a failed request, unreadable JSON and a
  // refusal by the server all reach the launcher's failure notice below.
  bool entered = false;
  if (status != 200) {
    char text[48];
    std::snprintf(text, sizeof text, "{\"status\" : %d}", status);
    page = text;
  } else {
    vantor::HttpDownLoadManager::GetInstance()->start();
    if (ReadJson(json, answer) && answer.isObject()) {
      const Json::Value& code = answer["status"];
      // As in the prepare answer, an absent status reads as 0 and lets the entry proceed.
      const int served = code.isInt() ? code.asInt() : 0;
      TELEMETRY("zud_enterclass", 1, "onEnterClassRsp", 6010000, "{\"serve_code\": " + std::to_string(served) + " }");
      if (served != 0) {
        TELEMETRY("zud_enterclass", 3, "onEnterClassRsp", 6010001, "{ \"statu\" : " + std::to_string(served) + " }");
      } else {
        // Everything down to the recording start reads the record this call fills: role, folder
        // ids, class id and class status.
        TakeClassAnswer(answer, true);
        const Json::Value& role = Member(Member(answer, "userInfoExt"), "role");
        if (role.isString()) {
          // The role is stored before the telemetry role is refreshed and the marker file is
          // written. An answer without a role string skips all three steps.
          busi->SetRole(RoleOf(role.asString(), busi->GetRole()));
          pulvar::CPulvarMgr::GetInstance()->PulvarSetRole();
          business::WriteMarkFile();
        }
        const Json::Value& members = Member(Member(answer, "microphoneInfo"), "microphoneMember");
        if (members.isArray()) {
          // Zero means "not found in the list". If several members share a role, the last one
          // wins.
          int teacher = 0, assistant = 0;
          for (const Json::Value& member : members) {
            const Json::Value& memberRole = Member(member, "role");
            const Json::Value& userId = Member(member, "userId");
            // An entry without a role string or an integer id is passed over, which also keeps
            // LowBits from being called on another kind of value.
            if (!memberRole.isString() || !IsInteger(userId)) continue;
            if (memberRole.asString() == "teacher") teacher = LowBits(userId);
            if (memberRole.asString() == "assistant") assistant = LowBits(userId);
          }
          // An id that was not found leaves the recorded one in place instead of clearing it.
          if (teacher != 0) busi->SetTeacherUserId(teacher);
          if (assistant != 0) busi->SetAssistantUserId(assistant);
        }
        // Needs the two folder ids from this very answer; with older ones it would delete the
        // folder of the class being entered.
        CleanCourseFolder(business::CourseFolder(), busi->GetClassFolderId(), busi->GetMainClassFolderId());
        // When the owner enters a class that has already begun, recording starts here; for a class
        // begun later, onBeginClassRsp starts it.
        if (busi->IsClassOwner() && busi->GetClassStatus() == kClassBegun) {
          record::initRecord();
          record::startRecord(busi->GetClassId());
        }
        entered = true;
        // The launcher hears 200 for a completed entry and 0 for every other outcome, and it hears
        // it before the page gets its event.
        NotifyEnterClassRoom(200);
        // The user id is kept as text; an empty or non-numeric one converts to 0. The request
        // takes plain ints, so both ids are cut to their low 32 bits.
        const uint64_t userId = std::strtoull(busi->GetUserId().c_str(), nullptr, 10);
        H5Course::H5CourseRequestSync(static_cast<int>(static_cast<uint32_t>(userId)),
                                      static_cast<int>(static_cast<uint32_t>(busi->GetClassId())));
      }
    }
  }
  // The launcher waits for the entry's end, whichever way it went.
  if (!entered) NotifyEnterClassRoom(0);
  PageEvent("onEnterClassRsp", page.c_str(), status);
  TELEMETRY_EVENT("mediastatus", "EVENT_CLASS_INIT_MEDIA_END", __PRETTY_FUNCTION__, 6010012, "");
}

void onLeaveClassRsp(int, const char* json, int reason, unsigned int) {
  json = Text(json);
  LOG4CPLUS_INFO(Logger(), "onLeaveClassRsp : " << reason);
  TELEMETRY("zud_leaveclass", 3, "LeaveBusiness", 6010102, std::to_string(reason));
  // The leave answer is not broadcast to the page; it moves the leaving sequence on through the
  // record and is reported to telemetry.
  CBusiDataMgr::GetInstance()->NotifyLeaveStep();
  TELEMETRY_EVENT("mediastatus", "EVENT_CLASS_EXIT_MEDIA", __PRETTY_FUNCTION__, 6060530, "");
}

void onBeginClassRsp(int, const char* json, int reason) {
  json = Text(json);
  LOG4CPLUS_INFO(Logger(), "onBeginClassRsp : " << reason << " " << json);
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  // onEndClassRsp looks for this status when it decides whether there is a recording to stop.
  busi->SetClassStatus(kClassBegun);
  if (busi->IsClassOwner()) {
    record::initRecord();
    record::startRecord(busi->GetClassId());
  }
  PageEvent("onBeginClassRsp", json, reason);
  TELEMETRY("zud_beginclass", 1, "onBeginClassRsp", reason, "");
}

void onEndClassRsp(int, const char* json, int reason) {
  json = Text(json);
  LOG4CPLUS_INFO(Logger(), "onEndClassRsp : " << reason);
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  // Has to be tested before the status changes to ended below; after that the condition could not
  // hold and the recording would keep running.
  if (busi->IsClassOwner() && busi->GetClassStatus() == kClassBegun) {
    record::stopRecord(true);
    record::unitRecord();
  }
  busi->SetClassStatus(kClassEnded);
  PageEvent("onEndClassRsp", json, reason);
  TELEMETRY("zud_endclass", 1, "onEndClassRsp", reason, "");
}

void onSendMsgRsp(int, const char* json, int reason) {
  json = Text(json);
  LOG4CPLUS_INFO(Logger(), "onSendMsgRsp : " << reason);
  PageEvent("onSendMsgRsp", json, reason);
  TELEMETRY("zud_onSendMsgRsp", 1, "onSendMsgRsp", reason, "");
}

void onQuerySubClassMemberRsp(int, const char* json, int reason) {
  json = Text(json);
  // The user centre is told before the page event goes out, and a failure to reach it does not
  // hold the event back.
  ToUserCenter([&](UserCenter* uc) { uc->OnQuerySubClassMemberRsp(json); });
  LOG4CPLUS_INFO(Logger(), "onQuerySubClassMemberRsp : " << json);
  PageEvent("onQuerySubClassMemberRsp", json, reason);
}

// Written to the log only; neither the record nor the page learns of it.
void onBusinessHeartbeatRsp(int serial, const char* json, int reason) {
  (void)json;
  LOG4CPLUS_INFO(Logger(), "onBusinessHeartbeatRsp : " << serial << ", " << reason);
}

void onEnterClassNtf(const char* json, int reason) {
  json = Text(json);
  LOG4CPLUS_INFO(Logger(), "onEnterClassNtf : " << reason << " " << json);
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  // A notice the record chooses to ignore stops here: no user centre update, no change of teacher
  // or assistant, no page event.
  if (busi->IgnoreMemberNtf(json)) return;
  ToUserCenter([&](UserCenter* uc) { uc->OnEnterClassNtf(json); });
  Json::Value notice;
  if (ReadJson(json, notice)) {
    const Json::Value& detail = Member(notice, "memberDetail");
    const Json::Value& role = Member(detail, "role");
    const Json::Value& userId = Member(detail, "userId");
    // Both members must have the right kind before the record is touched; the page gets the notice
    // either way.
    if (role.isString() && IsInteger(userId)) {
      if (role.asString() == "teacher") busi->SetTeacherUserId(LowBits(userId));
      if (role.asString() == "assistant") busi->SetAssistantUserId(LowBits(userId));
    }
  }
  PageEvent("onEnterClassNtf", json, reason);
}

void onLeaveClassNtf(const char* json, int reason) {
  json = Text(json);
  LOG4CPLUS_DEBUG(Logger(), "onLeaveClassNtf : " << json);
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  if (busi->IgnoreMemberNtf(json)) return;
  ToUserCenter([&](UserCenter* uc) { uc->OnLeaveClassNtf(json); });
  Json::Value notice;
  ReadJson(json, notice);
  // The user centre has already been told, but the page hears only of its own class: a notice for
  // class 7 while the record holds 9 ends in the log line. An absent id reads as 0.
  if (Id(Member(notice, "userIdExt"), "classId") == busi->GetClassId()) {
    PageEvent("onLeaveClassNtf", json, reason);
  } else {
    LOG4CPLUS_DEBUG(Logger(), "onLeaveClassNtf: 不在同一个班级，不上报H5");
  }
}

void onEnterSubClassNtf(const char* json, int reason) {
  json = Text(json);
  LOG4CPLUS_DEBUG(Logger(), "onEnterSubClassNtf: " << reason << ", " << json);
  if (CBusiDataMgr::GetInstance()->IgnoreMemberNtf(json)) return;
  // Sub-class entries use the same user centre call as class entries; only the page event has its
  // own name.
  ToUserCenter([&](UserCenter* uc) { uc->OnEnterClassNtf(json); });
  PageEvent("onEnterSubClassNtf", json, reason);
}

void onLeaveSubClassNtf(const char* json, int reason) {
  json = Text(json);
  LOG4CPLUS_DEBUG(Logger(), "onLeaveSubClassNtf : " << reason << ", " << json);
  if (CBusiDataMgr::GetInstance()->IgnoreMemberNtf(json)) return;
  // The counterpart of the sub-class entry: the user centre gets an ordinary leave notice, with no
  // comparison of class ids before the page event.
  ToUserCenter([&](UserCenter* uc) { uc->OnLeaveClassNtf(json); });
  PageEvent("onLeaveSubClassNtf", json, reason);
}

void onBeginClassNtf(const char* json, int reason) {
  json = Text(json);
  CommonLine("onBeginClassNtf", reason, json);
  PageEvent("onBeginClassNtf", json, reason);
  TELEMETRY("zud_beginclass", 1, "onBeginClassNtf", reason, "");
}

void onEndClassNtf(const char* json, int reason) {
  json = Text(json);
  CommonLine("onEndClassNtf", reason, json);
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  busi->StopHeartBeat();
  Json::Value notice;
  ReadJson(json, notice);
  // Only the page event depends on the class id; the heartbeat stop above and the telemetry below
  // happen for every end notice.
  if (Id(Member(notice, "userIdExt"), "classId") == busi->GetClassId()) PageEvent("onEndClassNtf", json, reason);
  TELEMETRY("zud_endclass", 3, "onEndClassNtf", reason, "");
}

void onSendMsgNtf(const char* json, int reason) {
  json = Text(json);
  CommonLine("onSendMsgNtf", reason, json);
  PageEvent("onSendMsgNtf", json, reason);
  TELEMETRY("zud_onSendMsgNtf", 3, "onSendMsgNtf", reason, "");
}

void onChangeClassNtf(const char* json, int reason) {
  json = Text(json);
  CommonLine("onChangeClassNtf", reason, json);
  // Stored before the broadcast, so a receiver that acts on the event at once already finds the
  // new reason.
  UserClassStatusMgr::GetInstance()->SetClassReason(QOR_CLASS_REASON_CHANGE_CLASS);
  PageEvent("onChangeClassNtf", json, reason);
  TELEMETRY("zud_leaveclass", 3, "onChangeClassNtf", 6010100, "");
}

void onDeleteClassNtf(const char* json, int reason) {
  json = Text(json);
  LOG4CPLUS_INFO(Logger(), "onDeleteClassNtf : " << reason << " " << json);
  Json::Value notice;
  ReadJson(json, notice);
  // This notice carries the class id under "classInfo", not under "userIdExt" as the leave and end
  // notices do.
  if (Id(Member(notice, "classInfo"), "classId") == CBusiDataMgr::GetInstance()->GetClassId()) {
    PageEvent("onDeleteClassNtf", json, reason);
  }
}

void onInteractiveRsp(int serial, const char* json, int reason) {
  json = Text(json);
  CommonLine("onInteractiveRsp", reason, json);
  // Interaction answers go to the second registry, that of the interaction objects, and keep their
  // request serial.
  business::NotifyInteractiveRsp("onInteractiveRsp", serial, json, reason);
  TELEMETRY("zud_interactive", 3, "onInteractiveRsp", 3020012, json);
}

void onInteractiveNtf(const char* json, int reason) {
  json = Text(json);
  CommonLine("onInteractiveNtf", reason, json);
  ToUserCenter([&](UserCenter* uc) { uc->OnInteractiveNtf(json); });
  // Receivers get the raw text before it is parsed here, so a notice with broken JSON still
  // reaches them; parsing serves only the telemetry that follows.
  business::NotifyInteractiveNtf("onInteractiveNtf", json, reason);
  Json::Value notice;
  if (!ReadJson(json, notice)) {
    TELEMETRY("zud_Interactive", 1, "onInteractiveNtf", 0, "Json error");
    LOG4CPLUS_ERROR(Logger(), "onInteractiveNtf. JSON error.");
    return;
  }
  const Json::Value& msg = Member(notice, "msg");
  const Json::Value& uuid = Member(msg, "uuid");
  const Json::Value& category = Member(msg, "category");
  const Json::Value& userId = Member(msg, "userId");
  const Json::Value& targets = Member(notice, "targetUserId");
  // Absent or wrongly typed fields become 0 or an empty string, so an incomplete message is still
  // reported.
  const int kind = category.isInt() ? category.asInt() : 0;
  const std::string user = IsInteger(userId) ? std::to_string(Int64(userId)) : "";
  std::string target;
  // Only the first target is reported: [15, 16] gives "15". The emptiness test comes before the
  // index is used.
  if (targets.isArray() && !targets.empty() && IsInteger(targets[0])) target = std::to_string(Int64(targets[0]));
  pulvar::CPulvarMgr::GetInstance()->PulvarInteractive(uuid.isString() ? uuid.asString() : "", user, kind, target);
  // Categories 10 and 11 each send an event of their own in addition to the general line that
  // every parsed notice sends.
  if (kind == 10) TELEMETRY_EVENT("zud_interactive", "EVENT_CLASS_ON_WHEAT", "operator ()", 6060531, json);
  if (kind == 11) TELEMETRY_EVENT("zud_interactive", "EVENT_CLASS_DOWN_WHEAT", "operator ()", 6060532, json);
  TELEMETRY("zud_interactive", 3, "onInteractiveNtf", 3020011, json);
}

void onQueryInteractiveRsp(int serial, const char* json, int reason) {
  json = Text(json);
  CommonLine("onQueryInteractiveRsp", reason, json);
  ToUserCenter([&](UserCenter* uc) { uc->OnQueryInteractiveRsp(json); });
  business::NotifyInteractiveRsp("onQueryInteractiveRsp", serial, json, reason);
}

// A group id an answer carries under `holder`, kept when it is an int.
void KeepGroupId(const char* json, const char* holder) {
  Json::Value answer;
  if (!ReadJson(json, answer)) return;
  const Json::Value& id = Member(Member(answer, holder), "groupId");
  // An id outside the int range, such as 3000000000, is not an int and leaves the stored group id
  // unchanged, as does an absent one.
  if (id.isInt()) CBusiDataMgr::GetInstance()->SetGroupId(id.asInt());
}

void onGroupInitInfoRsp(int serial, const char* json, int reason) {
  json = Text(json);
  CommonLine("onGroupInitInfoRsp", reason, json);
  // Calls the broadcast directly because PageEvent would replace the serial with -1.
  business::NotifyResponse("onGroupInitInfoRsp", json, reason, serial);
  KeepGroupId(json, "groupInfo");
}

void onMatchUserGroupingRsp(int, const char* json, int reason) {
  json = Text(json);
  CommonLine("onMatchUserGroupingRsp", reason, json);
  PageEvent("onMatchUserGroupingRsp", json, reason);
  // The group id sits under "groupMeta" in this answer and under "groupInfo" in the one above.
  KeepGroupId(json, "groupMeta");
}

// Answers and notices that only log and reach the page.
#define PLAIN_RSP(name)                                \
  void name(int, const char* json, int reason) {       \
    json = Text(json);                                 \
    CommonLine(#name, reason, json);                   \
    PageEvent(#name, json, reason);                    \
  }
// The handler's own name becomes both the log text and the event name the page receives, so
// renaming a handler also renames its event.
#define PLAIN_NTF(name)                                \
  void name(const char* json, int reason) {            \
    json = Text(json);                                 \
    CommonLine(#name, reason, json);                   \
    PageEvent(#name, json, reason);                    \
  }
PLAIN_NTF(onChangePlatformNtf)
PLAIN_RSP(onGroupIconMetaRsp)
PLAIN_RSP(onSetHeadIconRsp)
PLAIN_RSP(onGetUserHeadIconInfoRsp)
PLAIN_RSP(onGetCurrentUserGroupRsp)
PLAIN_RSP(onConfirmGroupRsp)
PLAIN_RSP(onGroupAggrInfoRsp)
PLAIN_RSP(onGroupListInfoRsp)
PLAIN_RSP(onGetClassmateRsp)
PLAIN_RSP(onGetSwitchRsp)
PLAIN_RSP(onGetThumbUpRsp)
PLAIN_RSP(onGetPokeRsp)
PLAIN_RSP(onGiveLoveRsp)
PLAIN_RSP(onGetVideoInfoRsp)
PLAIN_NTF(onUserDataNotification)
PLAIN_NTF(onGroupDataNotification)
PLAIN_NTF(onUserStatusNotification)
PLAIN_RSP(onSendRedEnvelopeResp)
PLAIN_NTF(onGrabRedEnvelopeNotify)
PLAIN_RSP(onGrabRedEnvelopeResp)
PLAIN_RSP(onRedEnvelopeInfoResp)
#undef PLAIN_RSP
#undef PLAIN_NTF

void onNamedEventNtf(const char* name, const char* json, int code) {
  json = Text(json);
  // Without a name there is no event to send, so the call is dropped.
  if (name == nullptr) return;
  LOG4CPLUS_INFO(Logger(), name << code << "," << json);
  PageEvent(name, json, code);
}

// Shares the notice path; the request serial is dropped and the page sees -1.
void onNamedEventRsp(int, const char* name, const char* json, int code) { onNamedEventNtf(name, json, code); }

void onConnectionError(int code, const char* json) {
  json = Text(json);
  LOG4CPLUS_INFO(Logger(), "onConnectionError " << code << "," << json);
  PageEvent("onConnectionError", json, code);
}

ClassCallBackInterface MakeCallBacks() {
  // Value initialisation leaves every slot not named below null. A new handler has no effect until
  // it is entered in this list.
  ClassCallBackInterface record{};
  record.onPrepareClassRsp = onPrepareClassRsp;
  record.onEnterClassRsp = onEnterClassRsp;
  record.onLeaveClassRsp = onLeaveClassRsp;
  record.onBeginClassRsp = onBeginClassRsp;
  record.onEndClassRsp = onEndClassRsp;
  record.onSendMsgRsp = onSendMsgRsp;
  record.onQuerySubClassMemberRsp = onQuerySubClassMemberRsp;
  record.onBusinessHeartbeatRsp = onBusinessHeartbeatRsp;
  record.onEnterClassNtf = onEnterClassNtf;
  record.onLeaveClassNtf = onLeaveClassNtf;
  record.onEnterSubClassNtf = onEnterSubClassNtf;
  record.onLeaveSubClassNtf = onLeaveSubClassNtf;
  record.onBeginClassNtf = onBeginClassNtf;
  record.onEndClassNtf = onEndClassNtf;
  record.onSendMsgNtf = onSendMsgNtf;
  record.onChangeClassNtf = onChangeClassNtf;
  record.onDeleteClassNtf = onDeleteClassNtf;
  record.onChangePlatformNtf = onChangePlatformNtf;
  record.onInteractiveRsp = onInteractiveRsp;
  record.onInteractiveNtf = onInteractiveNtf;
  record.onQueryInteractiveRsp = onQueryInteractiveRsp;
  record.onGroupInitInfoRsp = onGroupInitInfoRsp;
  record.onGroupIconMetaRsp = onGroupIconMetaRsp;
  record.onSetHeadIconRsp = onSetHeadIconRsp;
  record.onGetUserHeadIconInfoRsp = onGetUserHeadIconInfoRsp;
  record.onGetCurrentUserGroupRsp = onGetCurrentUserGroupRsp;
  record.onMatchUserGroupingRsp = onMatchUserGroupingRsp;
  record.onConfirmGroupRsp = onConfirmGroupRsp;
  record.onGroupAggrInfoRsp = onGroupAggrInfoRsp;
  record.onGroupListInfoRsp = onGroupListInfoRsp;
  record.onGetClassmateRsp = onGetClassmateRsp;
  record.onGetSwitchRsp = onGetSwitchRsp;
  record.onGetThumbUpRsp = onGetThumbUpRsp;
  record.onGetPokeRsp = onGetPokeRsp;
  record.onGiveLoveRsp = onGiveLoveRsp;
  record.onGetVideoInfoRsp = onGetVideoInfoRsp;
  record.onUserDataNotification = onUserDataNotification;
  record.onGroupDataNotification = onGroupDataNotification;
  record.onUserStatusNotification = onUserStatusNotification;
  record.onSendRedEnvelopeResp = onSendRedEnvelopeResp;
  record.onGrabRedEnvelopeNotify = onGrabRedEnvelopeNotify;
  record.onGrabRedEnvelopeResp = onGrabRedEnvelopeResp;
  record.onRedEnvelopeInfoResp = onRedEnvelopeInfoResp;
  record.onNamedEventRsp = onNamedEventRsp;
  record.onNamedEventNtf = onNamedEventNtf;
  record.onConnectionError = onConnectionError;
  return record;
}

// The SDK gets the address of a function-local static, so the pointer does not dangle when this
// call returns.
void InitQuvCallBack() { SetClassCallBackFunction(&business::GetClassCallBacks()); }

}  // namespace

namespace business {

const ClassCallBackInterface& GetClassCallBacks() {
  // Built on first use, under the language's one-time initialisation, and constant afterwards, so
  // threads can read it without a lock.
  static const ClassCallBackInterface record = MakeCallBacks();
  return record;
}

void SetResponseInstance(IBusiness* receiver) {
  {
    // The receiver is in the set before the callbacks are registered, so the first event already
    // finds it. The lock ends with this block, which lets an SDK thread broadcast while the calls
    // below are still running.
    Registry<IBusiness>& r = Responses();
    std::lock_guard<std::mutex> guard(r.lock);
    r.set.insert(receiver);
  }
  LOG4CPLUS_INFO(Logger(), "business Initialize, QorUiKit version : " << GetUiKitVersion());
  AppDoc* doc = AppDoc::GetInstance();
  SetAccessServer(doc->GetServerIp().c_str(), doc->GetServerPort(), true);
  InitQuvCallBack();
  KitTimerServer().Start();
}

void ReleaseResponseInstance(IBusiness* receiver) {
  {
    Registry<IBusiness>& r = Responses();
    // Waits for a broadcast in progress. Once this returns, no broadcast is calling the receiver
    // or will call it, so it may then be destroyed.
    std::lock_guard<std::mutex> guard(r.lock);
    r.set.erase(receiver);
  }
  LOG4CPLUS_DEBUG(Logger(), "business release");
}

void NotifyResponse(const char* name, const char* json, int code, int serial) {
  Registry<IBusiness>& r = Responses();
  // Held during the calls, and the mutex is not recursive: a receiver that adds or releases itself
  // from within OnResponse would lock up, and a slow one delays the rest.
  std::lock_guard<std::mutex> guard(r.lock);
  for (IBusiness* receiver : r.set) receiver->OnResponse(name, json, code, serial);
}

void SetInteractiveInstance(IInterActiveBusiness* receiver) {
  // This registry has its own lock, so interaction broadcasts and class broadcasts do not wait for
  // each other.
  Registry<IInterActiveBusiness>& r = Interactions();
  std::lock_guard<std::mutex> guard(r.lock);
  r.set.insert(receiver);
}

void ReleaseInteractiveInstance(IInterActiveBusiness* receiver) {
  Registry<IInterActiveBusiness>& r = Interactions();
  // As with the response objects, taking the lock makes the release wait until a running broadcast
  // has left the receiver.
  std::lock_guard<std::mutex> guard(r.lock);
  r.set.erase(receiver);
}

void NotifyInteractiveNtf(const char* name, const char* json, int code) {
  Registry<IInterActiveBusiness>& r = Interactions();
  std::lock_guard<std::mutex> guard(r.lock);
  // The same rule holds here: the lock is held throughout, so a receiver must not change this
  // registry from inside the call.
  for (IInterActiveBusiness* receiver : r.set) receiver->InterActiveNotify(name, json, code);
}

void NotifyInteractiveRsp(const char* name, int serial, const char* json, int code) {
  Registry<IInterActiveBusiness>& r = Interactions();
  std::lock_guard<std::mutex> guard(r.lock);
  // The receiver takes the serial before the text, unlike OnResponse, where it comes last.
  for (IInterActiveBusiness* receiver : r.set) receiver->InterActiveResponse(name, serial, json, code);
}

}  // namespace business
}  // namespace client
