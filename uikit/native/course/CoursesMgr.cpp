/*
 * Runs the courseware side of a class: loads the course list on a worker thread, queues downloads,
 * sends begin, update and end requests through the courseware SDK and applies the notifications
 * that come back. Page actions look a course up in CourseListMgr, change the local display and,
 * where they are to be shared, send a request. Results go the other way, through ForEachBusiness
 * to the registered page objects. Two shared states tie the parts together, each under its own
 * lock: the uuid kept for each open course, which update and end requests need, and the download
 * target, the one file whose progress is reported and shown.
 */
#include "native/course/CoursesMgr.h"

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "AppDoc.h"
#include "KitFolders.h"
#include "QuvsdkClassExports.h"
#include "Utility/common/NestingDepth.h"
#include "business/CBusiDataMgr.h"
#include "native/course/CanversBridge.h"
#include "native/course/CourseListMgr.h"
#include "native/course/LocalDbMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/course/RecoveryMgr.h"
#include "native/player/MediaManager.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/tavla/TavlaMgr.h"
#include "util/qorsharmem.h"

namespace client {
namespace course {
namespace {

constexpr char kH5CoursePath[] = "qor_h5_course";
// The H5 course has this fixed id: RecoveryCourseware looks for its record under it, and
// onEndCoursewareNtf recognises the H5 course by it rather than by the type in the message.
constexpr int64_t kH5CourseId = 1;
constexpr int kClassEnded = 3;
// Atomic because a test may change it while another thread reads it in PauseBeforeRequest.
std::atomic<int> g_request_pause_ms{CoursesMgr::kRequestPauseMs};

// Every manager renames it when it is made; the callback table's lines
// go here too.
SharedModuleLogger g_logger("CoursesMgr");
log4cplus::Logger Log() { return g_logger.Get(); }

// The page's course objects. They are called outside the lock, so that
// one may register, unregister or notify from inside its call; an
// unregister waits for calls to that object on other threads to end.
struct BusinessSet {
  std::mutex lock;
  std::condition_variable idle;
  std::set<ICourseBusiness*> set;
  // A multimap, because one object can be in several calls at once, on different threads or nested
  // on the same one; each call owns one entry.
  std::multimap<ICourseBusiness*, std::thread::id> calling;
};

BusinessSet& Businesses() {
  static auto* businesses = new BusinessSet;  // used by SDK threads until the process ends
  return *businesses;
}

// Works on a copy of the set, then takes the lock again for each object to check that it is still
// registered and to enter the call in one step. An unregister therefore either comes first, and
// the object is skipped, or finds the entry and waits for it. An object added during the loop is
// first called by the next notification.
template <class Call>
void ForEachBusiness(Call call) {
  BusinessSet& b = Businesses();
  std::vector<ICourseBusiness*> snapshot;
  {
    std::lock_guard<std::mutex> guard(b.lock);
    snapshot.assign(b.set.begin(), b.set.end());
  }
  const std::thread::id self = std::this_thread::get_id();
  for (ICourseBusiness* business : snapshot) {
    std::multimap<ICourseBusiness*, std::thread::id>::iterator call_entry;
    {
      std::lock_guard<std::mutex> guard(b.lock);
      if (!b.set.count(business)) continue;
      call_entry = b.calling.emplace(business, self);
    }
    call(business);
    {
      std::lock_guard<std::mutex> guard(b.lock);
      // Erases by iterator, so only this call's entry goes and other running calls to the same
      // object stay counted. Multimap iterators stay valid while other threads insert and erase.
      b.calling.erase(call_entry);
    }
    // All waiters share one condition, so all are woken and each checks again for its own object.
    b.idle.notify_all();
  }
}

std::string Styled(const Json::Value& value) { return Json::StyledWriter().write(value); }
// With empty indentation jsoncpp writes one line and no final newline, unlike Styled. Callers that
// send line-terminated messages append the newline themselves.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// JsonDepthAllowed is asked first, and a false answer keeps the reader from running at all.
// Success does not mean that the text held an object, so callers test isObject before they index
// by key.
bool Parse(const char* json, Json::Value& out) {
  if (!json) return false;
  Json::Reader reader;
  return vantor::JsonDepthAllowed(json) &&
         vantor::JsonReadOrRefuse([&] { return reader.parse(std::string(json), out, true); });
}

// A name or folder from the cloud drive stays inside the course folder:
// no ".." step and no absolute path.
bool SafeCourseName(const std::string& name) {
  if (name.empty()) return true;
  std::string text = name;
  // With one kind of separator left, "a\..\b" is split below just like "a/../b".
  std::replace(text.begin(), text.end(), '\\', '/');
  // A colon in second place is a drive letter, as in "C:/x".
  if (text.size() > 1 && text[1] == ':') return false;
  // Compares whole steps between slashes: "a/../b" gives "a", "..", "b" and is refused at the
  // second, while "a..b" is a single step and passes. After a final slash start equals the size,
  // which compare still accepts, and the last step is empty.
  size_t start = 0;
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    if (text.compare(start, slash - start, "..") == 0) return false;
    start = slash + 1;
  }
  return true;
}

// A server's number past the type reads as 0: asInt would throw.
int64_t AsInt64(const Json::Value& value) { return value.isInt64() ? value.asInt64() : 0; }
// A missing key is a null value and gives 0 as well. So do text such as "5" and a number like
// 4000000000, which fits 64 bits but not an int.
int AsInt(const Json::Value& value) { return value.isInt() ? value.asInt() : 0; }
std::string AsString(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

// The three SDK_ methods ask this first and return 0 when it holds, before they pause or touch a
// uuid. A 0 from them therefore does not prove that a request was sent, and a caller's uuid buffer
// stays as it was.
bool NoRequests() {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  return busi->IsPrepareLesson() || busi->GetClassStatus() == kClassEnded;
}

// The first media-stream source with an address of a file.
std::string FirstStream(const _qor_course_file& file) {
  for (const _qor_download_url& source : file.urls) {
    if (source.mediaStream && !source.url.empty()) return source.url;
  }
  // An empty result means there is nothing to stream; callers test for it before they call Play.
  return {};
}

void ResponseLine(const char* name, int code) {
  LOG4CPLUS_INFO(Log(), name << code);
}

}  // namespace

// Returns the table by non-const reference, so its entries can be replaced. Requests and the
// callback registration fetch it anew for each call and so see a replacement from then on.
CoursewareSdk& GetCoursewareSdk() {
  static CoursewareSdk sdk{&::BeginCourseware, &::UpdateCourseware, &::EndCourseware,
                           &::SetCoursewareCallbackFunction};
  return sdk;
}

// Adds the object, then sets up the download folder and speed limit if that has not been done yet.
// The set's lock is released before the other managers are called.
void RegisterCourseBusiness(ICourseBusiness* business) {
  {
    std::lock_guard<std::mutex> guard(Businesses().lock);
    Businesses().set.insert(business);
  }
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  // The stored course folder doubles as the "already set up" mark, which is why SetCourseFolder
  // comes last, after the download manager has its settings.
  if (!busi->GetCourseFolder().empty()) return;
  std::string folder = GetCourseFolder();
  // Changed before it is handed out, so the download manager and CBusiDataMgr hold the same text
  // with forward slashes.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  vantor::HttpDownLoadManager* downloads = vantor::HttpDownLoadManager::GetInstance();
  downloads->setDownloadPath(folder);
  // The configuration turns the setting's kilobytes into bytes already.
  downloads->setSpeedLimit(AppDoc::GetInstance()->GetDownloadSpeedLimit());
  busi->SetCourseFolder(folder);
}

// When this returns, no other thread is inside a call to the object and none can start one,
// because it left the set under the same lock. The caller must not hold a lock that one of the
// object's own callbacks needs, or the wait would not end.
void UnregisterCourseBusiness(ICourseBusiness* business) {
  BusinessSet& b = Businesses();
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(b.lock);
  b.set.erase(business);
  // A call on this very thread is the caller's own: it cannot be waited for.
  b.idle.wait(guard, [&] {
    const auto range = b.calling.equal_range(business);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second != self) return false;
    }
    return true;
  });
}

// The calls run on the caller's thread and are over when this returns, which is why callers may
// pass the c_str() of a temporary string.
void NotifyBusinessResponse(const char* name, const char* json, int code) {
  ForEachBusiness([&](ICourseBusiness* business) { business->BusinessResponse(name, json, code); });
}

void NotifyStatusChanged(int64_t courseId, int status) {
  ForEachBusiness([&](ICourseBusiness* business) { business->OnStatuChanged(courseId, status); });
}

void NotifyCoursePage(int64_t courseId, int page) {
  ForEachBusiness([&](ICourseBusiness* business) { business->UpdateCoursePage(courseId, page); });
}

// Fills the SDK's function table. The lambdas capture nothing, as plain function pointers require,
// and ask GetInstance only when a notification arrives. That matters because the manager's
// constructor runs this while GetInstance may still be creating the manager.
void InitCoursewareCallback() {
  CoursewareCallBackInterface table;
  // Entries that are not assigned below stay null.
  std::memset(&table, 0, sizeof(table));
  table.onBeginCoursewareRsp = [](int, const char*, int code) { ResponseLine("onBeginCoursewareRsp. code = ", code); };
  table.onEndCoursewareRsp = [](int, const char*, int code) { ResponseLine("onEndCoursewareRsp. code = ", code); };
  table.onUpdateCoursewareRsp = [](int, const char*, int code) {
    ResponseLine("onUpdateCoursewareRsp. code = ", code);
  };
  table.onBeginCoursewareNtf = [](const char* json, int code) {
    CoursesMgr::GetInstance()->onBeginCoursewareNtf(json, code);
  };
  table.onEndCoursewareNtf = [](const char* json, int code) {
    CoursesMgr::GetInstance()->onEndCoursewareNtf(json, code);
  };
  table.onUpdateCoursewareNtf = [](const char* json, int code) {
    CoursesMgr::GetInstance()->onUpdateCoursewareNtf(json, code);
  };
  GetCoursewareSdk().setCallbacks(&table);
}

// Percent-escapes byte by byte: "a b" becomes "a%20b" and the byte 0xE4 becomes "%E4" (0xE4 >> 4
// is 14, 'E'; 0xE4 & 15 is 4). Colon and slash are kept for the scheme and the path. The percent
// sign is escaped too, so the text must come in unescaped: "%20" would turn into "%2520".
std::string UrlEscape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Read as unsigned char so that a byte above 127 shifts to an index from 8 to 15 and not to a
  // negative one.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == ':' || c == '/') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += "%20";
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The static's initialiser runs once even when several threads arrive together; the others wait
// for it. Each call adds a reference, including the calls made by the SDK callbacks and the exit
// handler.
CoursesMgr* CoursesMgr::GetInstance() {
  static CoursesMgr* instance = [] {
    auto* made = new CoursesMgr;
    // The process's manager is never destroyed, but its worker must not
    // outlive the libraries it logs through at exit.
    std::atexit([] { GetInstance()->StopWorker(); });
    return made;
  }();
  instance->AddRef();
  return instance;
}

// Clears the flag and waits for the worker. The worker tests the flag between jobs, so the join
// can last for one wait on the queue plus the job that wait returns; jobs queued behind it are not
// run. A second call, from the destructor after the exit handler say, finds nothing to join.
void CoursesMgr::StopWorker() {
  running_ = false;
  // A thread that joins itself gets an exception, hence the check for a call made from a job.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

CoursesMgr::CoursesMgr()
    : queue_(kWorkerQueueLimit), alive_(std::make_shared<std::atomic<CoursesMgr*>>(this)) {
  g_logger.Rename(logger_names::kCoursesMgr, this);
  LOG4CPLUS_INFO(Log(), "create coursesmgr instance");
  InitCoursewareCallback();
  // The download callback holds this shared cell and not the manager. The destructor stores null
  // in it, so a callback that comes later reads null from memory that still exists and does
  // nothing.
  std::shared_ptr<std::atomic<CoursesMgr*>> alive = alive_;
  vantor::HttpDownLoadManager::GetInstance()->setTaskCallback(
      [alive](std::shared_ptr<vantor::HttpDownLoadManager::_task_info> task) {
        if (CoursesMgr* self = alive->load()) self->onDownloadCourseStateCallback(task.get(), nullptr);
      });
  // Set before the thread starts, because GetFolderThread tests it first and would end at once.
  // The thread is started last, when the members its jobs use are ready.
  running_ = true;
  worker_ = std::thread([this] { GetFolderThread(); });
}

CoursesMgr::~CoursesMgr() {
  alive_->store(nullptr);
  StopWorker();
  LOG4CPLUS_INFO(Log(), "dtor CoursesMgr");
}

void CoursesMgr::SetRequestPauseForTesting(int ms) { g_request_pause_ms = ms; }

// Registers the process manager's callbacks again, since constructing another CoursesMgr sets the
// download callback to that one, and forgets the saved uuids. The queue, the worker and the
// download target keep their state.
void CoursesMgr::ResetProcessManagerForTesting() {
  CoursesMgr* mgr = GetInstance();
  InitCoursewareCallback();
  std::shared_ptr<std::atomic<CoursesMgr*>> alive = mgr->alive_;
  vantor::HttpDownLoadManager::GetInstance()->setTaskCallback(
      [alive](std::shared_ptr<vantor::HttpDownLoadManager::_task_info> task) {
        if (CoursesMgr* self = alive->load()) self->onDownloadCourseStateCallback(task.get(), nullptr);
      });
  std::lock_guard<std::mutex> guard(mgr->uuidLock_);
  mgr->uuids_.clear();
}

// Blocks the calling thread. A begin for a course other than 0 waits twice, once in its own body
// and once in the end request it makes first.
void CoursesMgr::PauseBeforeRequest() {
  std::this_thread::sleep_for(std::chrono::milliseconds(g_request_pause_ms.load()));
}

void CoursesMgr::GetFolderThread() {
  LOG4CPLUS_INFO(Log(), "GetFolderThread Start.");
  while (running_) {
    std::function<void()> job;
    // The wait is bounded so that an idle worker comes back to test running_; without that
    // StopWorker could hang in its join.
    if (!queue_.Pop(job, kWorkerWaitMs)) continue;
    // An empty function is the signal to finish; calling it would throw.
    if (!job) break;
    // A failing job must not take the worker (or the process) with it.
    try {
      job();
    } catch (const std::exception& e) {
      LOG4CPLUS_ERROR(Log(), "GetFolderThread job failed: " << e.what());
    } catch (...) {
      LOG4CPLUS_ERROR(Log(), "GetFolderThread job failed.");
    }
  }
  LOG4CPLUS_INFO(Log(), "GetFolderThread Stoped.");
}

// A new begin for the same course replaces the older uuid.
void CoursesMgr::SaveUuid(int64_t courseId, const std::string& uuid) {
  std::lock_guard<std::mutex> guard(uuidLock_);
  uuids_[courseId] = uuid;
}
// Tells whether a uuid was there, which lets the end notification log a course it did not know to
// be open.
bool CoursesMgr::EraseUuid(int64_t courseId) {
  std::lock_guard<std::mutex> guard(uuidLock_);
  return uuids_.erase(courseId) > 0;
}
// Copies the uuid out under the lock, so the caller may use it while another thread changes the
// map. On a miss the argument is left alone.
bool CoursesMgr::FindUuid(int64_t courseId, std::string& uuid) {
  std::lock_guard<std::mutex> guard(uuidLock_);
  auto it = uuids_.find(courseId);
  if (it == uuids_.end()) return false;
  uuid = it->second;
  return true;
}
// Returns an empty string when the course has no uuid; the download callback uses this to tell
// whether the course is open.
std::string CoursesMgr::GetUuid(int64_t courseId) {
  std::string uuid;
  FindUuid(courseId, uuid);
  return uuid;
}
int64_t CoursesMgr::GetDownloadTarget() {
  std::lock_guard<std::mutex> guard(downloadTargetLock_);
  return downloadTarget_;
}

void CoursesMgr::PushJob(std::function<void()> job) { queue_.Push(std::move(job)); }

void CoursesMgr::GetTopFolder(int64_t folderId, _qor_course_addr address, bool recovery) {
  // Folder id 0 is reported but does not stop the request; the load is queued all the same.
  if (folderId == 0) {
    Json::Value msg;
    msg["errCode"] = 1;
    msg["errMsg"]["reason"] = "folderID = 0";
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_coursewaredownload", 2, "GetTopFolder", __LINE__, 4000200,
                                                 Styled(msg));
  }
  // The values are copied into the job because it runs on the worker after this call has returned.
  PushJob([this, folderId, address, recovery] { OnGetTopFolder(folderId, address, recovery); });
}

// The body of the load, run on the worker. The order counts: the list must be loaded before
// downloads can be picked from it, OnGetCourseResult then puts the recorded pages and uuids in
// place, and RecoveryCourseware comes last because it reopens courses from that list.
void CoursesMgr::OnGetTopFolder(int64_t folderId, _qor_course_addr address, bool recovery) {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  if (recovery) {
    // The result is only logged; a failure here does not stop the load.
    const bool ok = qor::qorsharmem::GetInstance()->initialize(busi->GetClientGuid().c_str());
    LOG4CPLUS_INFO(Log(), "qor::qorsharmem::GetInstance()->initialize. result = " << ok);
  }
  // Address 0 loads for the main class and 2 for the current class. Another value, the filter
  // value 100 included, ends the job with no onGetCourses response.
  int64_t classId;
  if (address == 0) {
    classId = static_cast<int64_t>(busi->GetMainClassId());
  } else if (address == 2) {
    classId = static_cast<int64_t>(busi->GetClassId());
  } else {
    LOG4CPLUS_ERROR(Log(), "OnGetTopFolder. type error = " << address);
    return;
  }
  CourseListMgr* list = CourseListMgr::GetInstance();
  const int result = list->LoadCourseList(folderId, classId, address);
  LOG4CPLUS_INFO(Log(), "OnGetTopFolder. result = " << result);
  if (result == 0) {
    list->VisitCourses([this](CourseListMgr::CourseMap& courses) {
      if (!courses.empty()) DownloadCourseWare(courses);
    });
    list->VisitExamFiles([this](CourseListMgr::ExamMap& files) {
      if (!files.empty()) DownloadEduCourse(files);
    });
  }
  OnGetCourseResult(result, folderId, address, recovery);
  if (recovery) RecoveryCourseware(result);
}

// Reports the load to the page. A failure sends back the request's type and folder with the result
// as the code. A success first applies the recovery records, then sends the list with code 200
// and, when recovering, the tables to reopen.
void CoursesMgr::OnGetCourseResult(int result, int64_t folderId, _qor_course_addr address, bool recovery) {
  RecoveryMgr* recoveryMgr = RecoveryMgr::GetInstance();
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  if (result != 0) {
    Json::Value value;
    value["type"] = address;
    value["folderId"] = static_cast<Json::Int64>(folderId);
    // This tells whether records exist and is independent of the recovery argument.
    value["recovery"] = recoveryMgr->GetRecordCount() > 0;
    NotifyBusinessResponse("onGetCourses", Styled(value).c_str(), result);
    return;
  }
  RecoveryMgr::Records records = recoveryMgr->GetRecords();
  if (records.empty()) {
    if (recovery && busi->IsClassOwner()) {
      char uuid[64] = {};
      // With nothing to restore, the class owner starts the board as course 0. Its uuid is saved
      // under 0, where the board updates sent by play_course, table_switch and course_goto_page
      // look for it.
      SDK_BeginCourseware(0, 0, kCourseTavla, "tavla", "", uuid);
    } else {
      LOG4CPLUS_INFO(Log(), "Not found uuid for recovery.");
    }
  } else {
    CourseListMgr* list = CourseListMgr::GetInstance();
    // Pages are set before GetCoursesJson is called below, so the list sent to the page is built
    // after the recorded positions are in place.
    for (const auto& entry : records) {
      list->SetCoursePage(entry.second.id, entry.second.targetNumber, entry.second.targetSubNumber);
    }
    for (const auto& entry : records) {
      SaveUuid(entry.second.id, entry.second.uuid);
      LOG4CPLUS_INFO(Log(), "Save uuid. id = " << entry.second.id << ", uuid" << entry.second.uuid);
    }
  }
  // Only a class owner whose current class differs from the main class gets the main-class
  // courses. An owner with class 7 and main class 5 gets filter 0; with both 5 the filter is 2,
  // and anyone else gets 2 whatever the classes are. The address argument plays no part.
  const _qor_course_addr filter =
      busi->IsClassOwner() && busi->GetClassId() != busi->GetMainClassId() ? 0 : 2;
  Json::Value courses;
  CourseListMgr::GetInstance()->GetCoursesJson(courses, filter);
  NotifyBusinessResponse("onGetCourses", Compact(courses).c_str(), 200);

  Json::Value tables;
  const int64_t active = recoveryMgr->BuildRecoveryTables(tables);
  if (tables.size() > 0 && recovery) {
    Json::Value value;
    value["active"] = static_cast<Json::Int64>(active);
    value["tables"] = tables;
    NotifyBusinessResponse("onCreateTable", Compact(value).c_str(), 200);
  }
}

// Puts the classroom back as the records describe it. Three parts are handled in turn and do not
// exclude each other: the H5 course, the background music and the active course. After a failed
// load only the board is shown, as course 0.
void CoursesMgr::RecoveryCourseware(int result) {
  if (result != 0) {
    RenderCourseWare(0, kCourseTavla, "");
    return;
  }
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  if (busi->IsStudentBeforeClass()) {
    LOG4CPLUS_ERROR(Log(), "学生课前不接受任何课件操作RecoveryCourseware");
    return;
  }
  RecoveryMgr* recoveryMgr = RecoveryMgr::GetInstance();
  _qor_recovery_info record;
  if (recoveryMgr->GetRecord(kH5CourseId, record)) {
    // Downloads stop while the H5 course is open; closing it through control_media resumes them.
    vantor::HttpDownLoadManager::GetInstance()->pause();
    Json::Value value;
    value["type"] = kCourseH5;
    value["path"] = kH5CoursePath;
    value["id"] = static_cast<Json::Int64>(kH5CourseId);
    value["uuid"] = record.uuid;
    NotifyBusinessResponse("onOpenCourseware", Styled(value).c_str(), 200);
  }

  const int64_t music = recoveryMgr->GetBgMusicCourseId();
  // A negative id means that there is no background music to restore.
  if (music >= 0 && recoveryMgr->GetRecord(music, record)) {
    int position = record.targetNumber;
    bool paused = false;
    // Media that was left running has moved on since the record was made, so the elapsed server
    // time is added: position 40 recorded at 1000 and restored at 1025 resumes at 65. Position and
    // server time must share one unit for this. A paused record keeps its 40.
    if (record.action == 1 || record.action == kActionPlay || record.action == kActionSeek) {
      position += static_cast<int32_t>(busi->GetServerTime() - record.actionTime);
    } else if (record.action == kActionPause) {
      paused = true;
    }
    LOG4CPLUS_INFO(Log(), "recovery bgmusic pageNum = " << position);
    _qor_course_info course;
    if (CourseListMgr::GetInstance()->GetCourse(music, course)) {
      // The media file is looked up under the course's own id; if the course has no file with that
      // key, the music is not restored.
      auto file = course.files.find(music);
      if (file != course.files.end()) {
        const std::string url = FirstStream(file->second);
        if (!url.empty()) {
          MediaManager::GetInstance()->Play(music, url.c_str(), position, kCourseMp3, paused);
          OnStatuChanged(music, paused ? 3 : 1);
        }
      }
    }
  }

  const int64_t active = recoveryMgr->GetActiveCourseId();
  _qor_course_type type = kCourseTavla;
  _qor_course_info course;
  // Both the record and the list entry are needed. If either is missing, no content is restored
  // and type stays the board's for the final render.
  if (active >= 0 && recoveryMgr->GetRecord(active, record) && CourseListMgr::GetInstance()->GetCourse(active, course)) {
    type = course.type;
    if (type == kCourseMp4) {
      tavla::SetBoardBackground(-1, "", 0, 0.0f);
      int position = record.targetNumber;
      bool paused = false;
      if (record.action == 1 || record.action == kActionPlay || record.action == kActionSeek) {
        position += static_cast<int32_t>(busi->GetServerTime() - record.actionTime);
      } else if (record.action == kActionPause) {
        paused = true;
      }
      auto file = course.files.find(active);
      // Same lookup as for the music: the file keyed by the course id, with an empty address if
      // there is none.
      const std::string url = file == course.files.end() ? std::string() : FirstStream(file->second);
      if (!url.empty()) {
        MediaManager::GetInstance()->Play(active, url.c_str(), position, kCourseMp4, paused);
        OnStatuChanged(active, paused ? 3 : 1);
      }
    } else if (type == kCoursePpt && !course.files.empty()) {
      // The recorded number and sub-number name one step of the slides. PrepareCourseFile plays
      // that step's file from disk or fetches it; if no file matches, nothing is prepared.
      for (const auto& entry : course.files) {
        if (entry.second.page == record.targetNumber && entry.second.subPage == record.targetSubNumber) {
          const std::string local = busi->GetCourseFolder() + course.path + entry.second.name;
          PrepareCourseFile(active, type, local.c_str(), entry.second);
          break;
        }
      }
    } else if (type == kCourseTavla || type == kCoursePdf) {
      std::string name;
      int page = 0;
      int64_t found = 0;
      _qor_course_file file;
      // ShowLocalDocPage leaves a document here when its page was not in the list yet. The list is
      // loaded now, so the search is repeated, and the entry is cleared only once the page is
      // found.
      if (recoveryMgr->GetPendingDocument(name, page) &&
          CourseListMgr::GetInstance()->FindCoursePage(name, page, found, file)) {
        PrepareCourseFile(found, kCoursePdf, file.path.c_str(), file);
        recoveryMgr->SetPendingDocument(nullptr, 0);
      }
    }
  }
  // A negative id means no active course and is shown as course 0.
  RenderCourseWare(active < 0 ? 0 : active, type, "");
}

// Students get the course set directly on the canvas; for others the page is told through
// onShowDocNative. The path reaches only the page and the log, and null counts as empty.
void CoursesMgr::RenderCourseWare(int64_t courseId, _qor_course_type type, const char* path) {
  LOG4CPLUS_INFO(Log(), "Render course, id = " << courseId << ", type = " << type << ", path = " << (path ? path : ""));
  if (CBusiDataMgr::GetInstance()->IsStudent()) {
    SetCanversCourse(static_cast<uint64_t>(courseId), type);
  } else {
    Json::Value value;
    value["id"] = static_cast<Json::Int64>(courseId);
    value["type"] = type;
    value["path"] = path ? path : "";
    NotifyBusinessResponse("onShowDocNative", Styled(value).c_str(), 200);
  }
}

// Starts a course and saves the uuid the SDK wrote into the caller's buffer, so that later updates
// and the end can name this run. Callers here pass 64 zeroed bytes, which read as an empty string
// if nothing is written. An SDK error is returned and no uuid is saved.
int CoursesMgr::SDK_BeginCourseware(uint64_t folderId, uint64_t courseId, _qor_course_type type, const char* name,
                                    const char* path, char* uuid) {
  if (NoRequests()) return 0;
  const auto id = static_cast<int64_t>(courseId);
  // An earlier run of the same course is ended first, and the begin goes out whatever that
  // returns. Course 0 gets no end request; its new uuid simply replaces the old one.
  if (id != 0) SDK_EndCourseware(id);
  PauseBeforeRequest();
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  int serial = 0;
  const char* urls[] = {""};
  // Kept in locals so that the pointers given to the SDK stay valid for the whole call.
  const std::string classCode = busi->GetClassCode();
  const std::string schoolId = busi->GetSchoolId();
  const int result = GetCoursewareSdk().begin(&serial, id, 2, name ? name : "", urls, 0,
                                              static_cast<int64_t>(busi->GetClassId()), classCode.c_str(),
                                              schoolId.c_str(), path ? path : "", type,
                                              static_cast<int64_t>(folderId), uuid);
  if (result != 0) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_course", 1, "SDK_BeginCourseware", __LINE__, result, "");
    LOG4CPLUS_ERROR(Log(), "SDK_BeginCourseware error. res = " << result);
    return result;
  }
  const std::string made(uuid ? uuid : "");
  LOG4CPLUS_INFO(Log(), "SDK_BeginCourseware. Save uuid. id = " << id << ", uuid" << made);
  SaveUuid(id, made);
  pulvar::CPulvarMgr::GetInstance()->PulvarCouserWare(made, busi->GetUserId(), path ? path : "", 1, 0, 0, 0, id,
                                                      type);
  LOG4CPLUS_DEBUG(Log(), "SDK_BeginCourseware. id =" << id << ", path = " << (path ? path : "")
                                                       << ", type = " << type << " uuid = " << made);
  return 0;
}

// Sends a page turn or a media action. For media courses the page argument carries the playback
// position. The return value is 0 in every case; an SDK error shows only in the log and the
// report.
int CoursesMgr::SDK_UpdateCourseware(uint64_t folderId, uint64_t courseId, _qor_course_type type, int page,
                                     int subPage, _qor_course_action action, const char* path) {
  if (NoRequests()) return 0;
  PauseBeforeRequest();
  const auto id = static_cast<int64_t>(courseId);
  std::string uuid;
  // Without a uuid there is no run to update, so nothing is sent.
  if (!FindUuid(id, uuid)) {
    LOG4CPLUS_ERROR(Log(), "UpdateCourseware error. not found uuid. courseid = " << id);
    return 0;
  }
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  int serial = 0;
  const std::string classCode = busi->GetClassCode();
  const std::string schoolId = busi->GetSchoolId();
  const int result = GetCoursewareSdk().update(&serial, uuid.c_str(), static_cast<int64_t>(busi->GetClassId()),
                                               classCode.c_str(), schoolId.c_str(), action, page, page, subPage,
                                               path ? path : "", type, static_cast<int64_t>(folderId));
  if (result != 0) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_course", 1, "SDK_UpdateCourseware", __LINE__, result, "");
    LOG4CPLUS_ERROR(Log(), "UpdateCourseware error. res = " << result << "  uuid = " << uuid);
  } else {
    pulvar::CPulvarMgr::GetInstance()->PulvarCouserWare(uuid, busi->GetUserId(), path ? path : "", action, page, page,
                                                        subPage, id, type);
    LOG4CPLUS_DEBUG(Log(), "SDK_UpdateCourseware. id = " << id << ", path = " << (path ? path : "")
                                                           << ", action = " << action << ", page = " << page
                                                           << ", subpage = " << subPage << ", type = " << type
                                                           << ", uuid = " << uuid);
  }
  return 0;
}

// Ends the run named by the saved uuid. It returns 0 without a request if the course has no uuid
// or is not in the list. The report takes the current page from the list, so callers must reset
// the page only after this call.
int CoursesMgr::SDK_EndCourseware(int64_t courseId) {
  if (NoRequests()) return 0;
  PauseBeforeRequest();
  std::string uuid;
  if (!FindUuid(courseId, uuid)) return 0;
  _qor_course_info course;
  if (!CourseListMgr::GetInstance()->GetCourse(courseId, course)) {
    LOG4CPLUS_ERROR(Log(), "SDK_EndCourseware. Not find in course list...");
    return 0;
  }
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  int serial = 0;
  const std::string classCode = busi->GetClassCode();
  const std::string schoolId = busi->GetSchoolId();
  const int result = GetCoursewareSdk().end(&serial, uuid.c_str(), static_cast<int64_t>(busi->GetClassId()),
                                            classCode.c_str(), schoolId.c_str(), course.path.c_str(), course.type);
  pulvar::CPulvarMgr::GetInstance()->PulvarCouserWare(uuid, busi->GetUserId(), course.path, kActionStop,
                                                      course.curPage, course.curPage, course.curSubPage, courseId,
                                                      course.type);
  LOG4CPLUS_DEBUG(Log(), "SDK_EndCourseware. id = " << courseId << ", path = " << course.path
                                                      << ", type = " << course.type << ", uuid = " << uuid);
  // The uuid goes even when the SDK returned an error; from here on the course counts as closed
  // and updates for it are dropped.
  EraseUuid(courseId);
  return result;
}

// Follows a course that the class owner opened. The owner is turned away because the action was
// the owner's own, and so is a student before class. The uuid is saved, the page is told, and the
// course is played locally.
void CoursesMgr::onBeginCoursewareNtf(const char* json, int code) {
  LOG4CPLUS_DEBUG(Log(), "SDK_onBeginCoursewareNtf. code = " << code << " " << (json ? json : ""));
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  if (code != 200 || busi->IsClassOwner()) return;
  if (busi->IsStudentBeforeClass()) {
    LOG4CPLUS_ERROR(Log(), "学生课前不接受任何课件操作onBeginCoursewareNtf");
    return;
  }
  Json::Value root;
  if (!Parse(json, root) || !root.isObject() || !root["info"].isObject()) {
    LOG4CPLUS_DEBUG(Log(), "SDK_onBeginCoursewareNtf. JSON error.");
    return;
  }
  const Json::Value& info = root["info"];
  const Json::Value& server = info["serverInfo"];
  const Json::Value& client = info["clientInfo"];
  // Missing fields do not fail: a missing id or type reads as 0 and a missing text as empty.
  const int64_t id = AsInt64(server["id"]);
  const std::string path = AsString(client["path"]);
  const int type = AsInt(client["coursewareType"]);
  const std::string uuid = AsString(client["uuid"]);
  SaveUuid(id, uuid);
  LOG4CPLUS_INFO(Log(), "onBeginCoursewareNtf. Save uuid. id = " << id << ", uuid" << uuid);

  Json::Value value;
  value["type"] = type;
  value["path"] = path;
  value["id"] = static_cast<Json::Int64>(id);
  value["uuid"] = uuid;
  if (type == kCourseH5) {
    NotifyBusinessResponse("onOpenCourseware", Styled(value).c_str(), code);
  } else {
    // The canvas is given its course before the page hears of it and before playback starts.
    if (busi->IsStudent()) SetCanversCourse(static_cast<uint64_t>(id), type);
    NotifyBusinessResponse("onBeginCoursewareNtf", Styled(value).c_str(), code);
    // With sync false the course is only played here. No request goes back to the SDK for an
    // action that came from it, and no recovery entry is written.
    play_course(type, path.c_str(), id, false);
  }

  _qor_course_info course;
  if (!CourseListMgr::GetInstance()->GetCourse(id, course)) {
    LOG4CPLUS_ERROR(Log(), "play_course. Not find in course list...");
    return;
  }
  // Runs after play_course on purpose: for an mp4 that call sets background 0, and the -1 set here
  // has to be the one that remains.
  switch (type) {
    case kCourseMp4: tavla::SetBoardBackground(-1, "", 0, 0.0f); break;
    case kCourseTavla: tavla::SetBoardBackground(0, "", 0, 0.0f); break;
    case kCoursePdf:
      tavla::SetBoardBackground(1001, AsString(server["name"]).c_str(), course.curPage, 0.0f);
      break;
    case kCoursePpt: tavla::SetBoardBackground(999, "", 0, 0.0f); break;
    default: break;
  }
  const Json::Value& user = client["userIdExt"];
  std::string userId;
  // The user id goes into the report only if it is a 64-bit number; otherwise the field stays
  // empty.
  if (user.isObject() && user["userId"].isInt64()) userId = std::to_string(user["userId"].asInt64());
  pulvar::CPulvarMgr::GetInstance()->PulvarCouserWare(uuid, userId, path, 1, 0, 1, 1, id, type);
}

void CoursesMgr::onEndCoursewareNtf(const char* json, int code) {
  LOG4CPLUS_DEBUG(Log(), "SDK_onEndCoursewareNtf. code = " << code << " " << (json ? json : ""));
  if (code != 200 || CBusiDataMgr::GetInstance()->IsClassOwner()) return;
  Json::Value root;
  if (!Parse(json, root) || !root.isObject()) {
    LOG4CPLUS_DEBUG(Log(), "SDK_onEndCoursewareNtf. JSON error.");
    return;
  }
  const Json::Value& info = root["info"];
  // serverInfo sits at the top level here, whereas in the begin notification it is inside info.
  const int64_t id = AsInt64(root["serverInfo"]["id"]);
  const int type = AsInt(info["coursewareType"]);
  // An unknown course is only logged; the close below goes ahead, so media is stopped even if the
  // begin was not seen here.
  if (!EraseUuid(id)) LOG4CPLUS_DEBUG(Log(), "SDK_onEndCoursewareNtf. no found courseId " << id);
  // For the H5 course the page is told to close it, and the media path below is skipped.
  if (id == kH5CourseId) {
    Json::Value value;
    value["type"] = type;
    value["path"] = "";
    value["id"] = static_cast<Json::Int64>(id);
    NotifyBusinessResponse("onEndCoursewareNtf", Styled(value).c_str(), code);
    return;
  }
  // Action 3 is close. With sync false no end request is sent, but the page is reset, the recovery
  // entry deleted and the media stopped.
  control_media(id, type, 3, false);
}

// Applies the owner's page turn or media action here. Media courses are handled first and return;
// board and document types go on to set the background, and slides also move the list to the new
// step and prepare its file.
void CoursesMgr::onUpdateCoursewareNtf(const char* json, int code) {
  LOG4CPLUS_DEBUG(Log(), "SDK_onUpdateCoursewareNtf. code = " << code << " " << (json ? json : ""));
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  if (code != 200 || busi->IsClassOwner()) return;
  if (busi->IsStudentBeforeClass()) {
    LOG4CPLUS_ERROR(Log(), "学生课前不接受任何课件操作onUpdateCoursewareNtf");
    return;
  }
  Json::Value root;
  if (!Parse(json, root) || !root.isObject()) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_course", 1, "onUpdateCoursewareNtf", __LINE__, code,
                                                 "Json error");
    LOG4CPLUS_ERROR(Log(), "SDK_onUpdateCoursewareNtf. JSON error.");
    return;
  }
  const Json::Value& info = root["info"];
  const int action = AsInt(info["action"]);
  const int type = AsInt(info["coursewareType"]);
  const std::string path = AsString(info["path"]);
  const int number = info.isMember("targetNumber") ? AsInt(info["targetNumber"]) : 0;
  const int subNumber = info.isMember("targetSubNumber") ? AsInt(info["targetSubNumber"]) : 0;
  if (!root["serverInfo"].isObject()) {
    LOG4CPLUS_ERROR(Log(), "SDK_onUpdateCoursewareNtf. JSON no serverinfo.");
    return;
  }
  const int64_t id = AsInt64(root["serverInfo"]["id"]);
  LOG4CPLUS_DEBUG(Log(), "SDK_onUpdateCoursewareNtf. found course = " << id);
  if (busi->IsStudent()) {
    SetCanversCourse(static_cast<uint64_t>(id), type);
  } else {
    Json::Value value;
    value["id"] = static_cast<Json::Int64>(id);
    value["type"] = type;
    value["path"] = path;
    NotifyBusinessResponse("onShowDocNative", Styled(value).c_str(), code);
  }
  // The empty path clears the download target, so a file still on its way for the previous page is
  // not shown when it arrives. Slides set a new target further down.
  PrepareCourseFile(id, type, "", _qor_course_file());

  MediaManager* media = MediaManager::GetInstance();
  if (id > 0 && (type == kCourseMp3 || type == kCourseMp4)) {
    if (type == kCourseMp4) tavla::SetBoardBackground(-1, "", 0, 0.0f);
    // An mp3 is always passed straight to the media manager. An mp4 that is not loaded here has
    // nothing to pause or seek, so it is started instead: a pause at 120 opens it paused at 120,
    // and a seek to 120 opens it playing from there.
    const bool live = type == kCourseMp3 || media->HasCourse(id);
    switch (action) {
      case kActionPlay: PlayMedia(id, type, number, false); break;
      case kActionPause:
        if (live) {
          media->Pause(id, type);
        } else {
          PlayMedia(id, type, number, true);
        }
        break;
      case kActionSeek:
        if (live) {
          media->Seek(id, number, type);
        } else {
          PlayMedia(id, type, number, false);
        }
        break;
      case kActionStop: media->Stop(id, type); break;
      default: break;
    }
    return;
  }
  switch (type) {
    case kCourseTavla: tavla::SetBoardBackground(0, "", 0, 0.0f); break;
    case kCoursePdf: tavla::SetBoardBackground(1001, path.c_str(), number, 0.0f); break;
    case kCoursePpt: {
      tavla::SetBoardBackground(999, "", 0, 0.0f);
      CourseListMgr* list = CourseListMgr::GetInstance();
      // Set before GetCourse, which returns a copy, so the copy is taken after the change.
      list->SetCoursePage(id, number, subNumber);
      _qor_course_info course;
      if (!list->GetCourse(id, course)) {
        LOG4CPLUS_ERROR(Log(), "Not found course in list. courseid = " << id);
        break;
      }
      for (const auto& entry : course.files) {
        if (entry.second.page == number && entry.second.subPage == subNumber) {
          // Uses the folder named in the notification and adds the slash itself, unlike LocalPath.
          const std::string local = busi->GetCourseFolder() + path + "/" + entry.second.name;
          PrepareCourseFile(id, type, local.c_str(), entry.second);
          break;
        }
      }
      break;
    }
    default: break;
  }
}

// Starts a media course from the list at the given position. Nothing happens if the course is not
// listed, has no file or has no stream address; the status is reported only after Play was called.
void CoursesMgr::PlayMedia(int64_t courseId, int type, int position, bool paused) {
  _qor_course_info course;
  if (!CourseListMgr::GetInstance()->GetCourse(courseId, course)) {
    LOG4CPLUS_ERROR(Log(), "Not found course in list. courseid = " << courseId);
    return;
  }
  if (course.files.empty()) return;
  // The files are a map ordered by key, so begin() is the file with the lowest key.
  const std::string url = FirstStream(course.files.begin()->second);
  if (url.empty()) return;
  MediaManager::GetInstance()->Play(courseId, url.c_str(), position, static_cast<_qor_course_type>(type), paused);
  OnStatuChanged(courseId, paused ? 3 : 1);
}

std::string CoursesMgr::GetBoardWritingName() { return "白板板书"; }

// Fetches the page of a document the board asks for. If the list does not know the page, the
// request is kept as the pending document, and RecoveryCourseware tries it again after a load.
void CoursesMgr::ShowLocalDocPage(const char* fileName, int page) {
  int64_t courseId = 0;
  _qor_course_file file;
  if (CourseListMgr::GetInstance()->FindCoursePage(fileName ? fileName : "", page, courseId, file)) {
    PrepareCourseFile(courseId, kCoursePdf, file.path.c_str(), file);
  } else {
    RecoveryMgr::GetInstance()->SetPendingDocument(fileName, page);
  }
}

// Course playback.

void CoursesMgr::ShowDoc(const std::string& doc, int pageCount, int kind, int page) {
  TavlaMgr::GetInstance()->ShowDoc(doc.c_str(), pageCount, kind, page);
}

// The parts are appended as they are, so the folder and fullPath have to bring the slashes between
// them.
std::string CoursesMgr::LocalPath(const _qor_course_info& course, const _qor_course_file& file) {
  return CBusiDataMgr::GetInstance()->GetCourseFolder() + course.fullPath + file.name;
}

// Opens a course. With sync set it also writes a recovery entry, sends the request and shows the
// document to the class; without it only the local part runs, as for a received notification. The
// result is 0 even for an unknown course or type.
int CoursesMgr::play_course(int type, const char* path, int64_t courseId, bool sync) {
  const std::string where = path ? path : "";
  LOG4CPLUS_DEBUG(Log(), "play_course. type = " << type << ", path :" << where);
  if (sync) LocalDbMgr::GetInstance()->InsertRecovery(courseId);
  _qor_course_info course;
  if (!CourseListMgr::GetInstance()->GetCourse(courseId, course)) {
    LOG4CPLUS_ERROR(Log(), "play_course. Not find in course list...");
    return 0;
  }
  // Drops the previous course's download target. For mp3 and H5 the call returns at once and
  // leaves the target alone.
  PrepareCourseFile(courseId, type, "", _qor_course_file());
  vantor::HttpDownLoadManager* downloads = vantor::HttpDownLoadManager::GetInstance();
  char uuid[64] = {};
  const std::string idText = std::to_string(courseId);
  switch (type) {
    case kCourseTavla:
      downloads->resume();
      if (sync) {
        // The board is not begun again but updated, under id 0, where its uuid was saved.
        SDK_UpdateCourseware(0, 0, kCourseTavla, course.curPage, 0, kActionPause, "");
        H5Course::ShareH5TavlaDoc("0", course.pageCount, course.curPage);
        ShowDoc(where, kWhiteboardPages, 0, course.curPage);
      }
      break;
    case kCoursePpt: {
      if (course.files.empty()) break;
      downloads->resume();
      // Slides open at page 1, sub-page 1. If the course has no such file, nothing is sent or
      // shown.
      const _qor_course_file* first = nullptr;
      for (const auto& entry : course.files) {
        if (entry.second.page == 1 && entry.second.subPage == 1) {
          first = &entry.second;
          break;
        }
      }
      if (!first) break;
      if (sync) {
        SDK_BeginCourseware(course.folderId, courseId, kCoursePpt, first->name.c_str(), first->path.c_str(), uuid);
        ShowDoc(course.tavlaNo, course.pageCount, 0, first->page);
        H5Course::ShareH5TavlaDoc(idText.c_str(), course.pageCount, course.curPage);
      }
      // course is a copy, so the list has to be told that the course is back at its first step;
      // PptNextAction goes on from the list's position.
      CourseListMgr::GetInstance()->SetCoursePage(courseId, first->page, first->subPage);
      PrepareCourseFile(courseId, kCoursePpt, LocalPath(course, *first).c_str(), *first);
      break;
    }
    case kCourseMp3:
    case kCourseMp4: {
      downloads->resume();
      if (type == kCourseMp4) tavla::SetBoardBackground(0, "", 0, 0.0f);
      if (sync) {
        const std::string name = course.files.empty() ? std::string() : course.files.begin()->second.name;
        SDK_BeginCourseware(course.folderId, courseId, static_cast<_qor_course_type>(type), name.c_str(),
                            course.fullPath.c_str(), uuid);
      }
      const std::string url = course.files.empty() ? std::string() : FirstStream(course.files.begin()->second);
      if (!url.empty()) {
        MediaManager::GetInstance()->Play(courseId, url.c_str(), 0, static_cast<_qor_course_type>(type), false);
        OnStatuChanged(courseId, 1);
      }
      break;
    }
    case kCoursePdf:
      downloads->resume();
      if (sync) {
        SDK_BeginCourseware(course.folderId, courseId, kCoursePdf, course.name.c_str(), course.path.c_str(), uuid);
        ShowDoc(where, course.pageCount, 1, course.curPage);
        H5Course::ShareH5TavlaDoc(idText.c_str(), course.pageCount, course.curPage);
      }
      break;
    case kCourseH5:
      if (sync) {
        // Stays paused until control_media closes the H5 course or a course of another type is
        // opened.
        downloads->pause();
        SDK_BeginCourseware(0, courseId, kCourseH5, "", "", uuid);
        H5Course::ShareH5TavlaDoc("1", course.pageCount, 1);
      }
      break;
    default:
      LOG4CPLUS_ERROR(Log(), "play_course. error type " << type);
      break;
  }
  return 0;
}

// Switches to a course that is already open: it sends an update and no begin, so the course's uuid
// must have been saved before. There is no sync argument, and the update goes out for each known
// type. The one error result is -1, for a media course without files.
int CoursesMgr::table_switch(int type, const char* path, int64_t courseId) {
  const std::string where = path ? path : "";
  LOG4CPLUS_DEBUG(Log(), "table_switch. type = " << type << ", path" << where);
  PrepareCourseFile(courseId, type, "", _qor_course_file());
  _qor_course_info course;
  if (!CourseListMgr::GetInstance()->GetCourse(courseId, course)) {
    LOG4CPLUS_ERROR(Log(), "table_switch. Not find in course list...");
    return 0;
  }
  const std::string idText = std::to_string(courseId);
  MediaManager* media = MediaManager::GetInstance();
  switch (type) {
    case kCourseTavla:
      H5Course::ShareH5TavlaDoc("0", course.pageCount, course.curPage);
      ShowDoc(where, course.pageCount, 0, course.curPage);
      SDK_UpdateCourseware(0, 0, kCourseTavla, course.curPage, 0, kActionPause, "");
      break;
    case kCoursePpt: {
      std::string filePath;
      for (const auto& entry : course.files) {
        const _qor_course_file& file = entry.second;
        if (file.page == course.curPage && file.subPage == course.curSubPage) {
          // If the media manager already has this course, the path stays empty. PrepareCourseFile
          // then only clears the download target and does not start the step again; the update
          // below still names the file.
          const std::string local = media->HasCourse(courseId) ? std::string() : LocalPath(course, file);
          PrepareCourseFile(courseId, kCoursePpt, local.c_str(), file);
          filePath = file.path;
          break;
        }
      }
      H5Course::ShareH5TavlaDoc(idText.c_str(), course.pageCount, course.curPage);
      ShowDoc(course.tavlaNo, course.pageCount, 0, course.curPage);
      SDK_UpdateCourseware(course.folderId, courseId, kCoursePpt, course.curPage, course.curSubPage, kActionPlay,
                           filePath.c_str());
      break;
    }
    case kCoursePdf:
      ShowDoc(where, course.pageCount, 1, course.curPage);
      H5Course::ShareH5TavlaDoc(idText.c_str(), course.pageCount, course.curPage);
      SDK_UpdateCourseware(course.folderId, courseId, kCoursePdf, course.curPage, 0, kActionPause,
                           course.path.c_str());
      break;
    case kCourseMp3:
    case kCourseMp4: {
      if (course.files.empty()) {
        LOG4CPLUS_INFO(Log(), "table_switch. mp3/4. but no file");
        return -1;
      }
      // Prefers the live position and falls back to the one in the list. With progress 37 the
      // update carries 37; if the query fails or gives 0, it carries curPage.
      int position = course.curPage;
      int total = 0, now = 0;
      if (GetMediaProgress(courseId, &total, &now, type) == 0 && now > 0) position = now;
      SDK_UpdateCourseware(course.folderId, courseId, static_cast<_qor_course_type>(type), position, 0,
                           kActionPause, course.fullPath.c_str());
      // Media that is already loaded keeps its state; otherwise it is opened paused at the
      // position just sent, which matches the pause action in the update.
      if (media->HasCourse(courseId)) break;
      LOG4CPLUS_INFO(Log(), "table_switch. mp3/4 not playing the courseware = " << courseId);
      const std::string url = FirstStream(course.files.begin()->second);
      if (!url.empty()) {
        media->Play(courseId, url.c_str(), position, static_cast<_qor_course_type>(type), true);
        OnStatuChanged(courseId, 3);
      }
      break;
    }
    default:
      LOG4CPLUS_ERROR(Log(), "table_switch. error type " << type);
      break;
  }
  return 0;
}

// Jumps to a page or, for media, to a playback position given in the same argument. The course
// copy is taken before the list is changed, so the code below uses number and not course.curPage.
int CoursesMgr::course_goto_page(int type, int64_t courseId, int64_t page, bool sync) {
  LOG4CPLUS_DEBUG(Log(), "course_goto_page. type = " << type << ", id = " << courseId << ", num = " << page);
  _qor_course_info course;
  if (!CourseListMgr::GetInstance()->GetCourse(courseId, course)) {
    LOG4CPLUS_ERROR(Log(), "course_goto_page. Not find in course list...");
    return 0;
  }
  const int number = static_cast<int>(page);
  CourseListMgr* list = CourseListMgr::GetInstance();
  switch (type) {
    case kCourseTavla:
      list->SetCoursePage(courseId, number, 1);
      if (sync) {
        TavlaMgr::GetInstance()->GotoPage(number);
        SDK_UpdateCourseware(0, 0, kCourseTavla, number, 0, kActionSeek, "");
      }
      break;
    case kCoursePpt: {
      // A jump lands on the first step of the slide, so the sub-page is 1 here, in the file search
      // and in the update.
      list->SetCoursePage(courseId, number, 1);
      std::string filePath;
      for (const auto& entry : course.files) {
        if (entry.second.page == number && entry.second.subPage == 1) {
          PrepareCourseFile(courseId, kCoursePpt, LocalPath(course, entry.second).c_str(), entry.second);
          filePath = entry.second.path;
          break;
        }
      }
      if (sync) {
        SDK_UpdateCourseware(course.folderId, courseId, kCoursePpt, number, 1, kActionPlay, filePath.c_str());
        ShowDoc(course.tavlaNo, course.pageCount, 0, number);
      }
      break;
    }
    case kCoursePdf:
      list->SetCoursePage(courseId, number, 1);
      if (sync) {
        TavlaMgr::GetInstance()->GotoPage(number);
        SDK_UpdateCourseware(course.folderId, courseId, kCoursePdf, number, 0, kActionSeek, course.path.c_str());
      }
      break;
    case kCourseMp3:
    case kCourseMp4: {
      if (sync) {
        SDK_UpdateCourseware(course.folderId, courseId, static_cast<_qor_course_type>(type), number, 0,
                             kActionSeek, course.fullPath.c_str());
      }
      const std::string url = course.files.empty() ? std::string() : FirstStream(course.files.begin()->second);
      if (!url.empty()) {
        // A jump also starts playback: paused is false and status 1 is reported, whatever the
        // state was before.
        MediaManager::GetInstance()->Play(courseId, url.c_str(), number, static_cast<_qor_course_type>(type), false);
        OnStatuChanged(courseId, 1);
      }
      break;
    }
    default:
      LOG4CPLUS_ERROR(Log(), "course_goto_page. error type " << type);
      break;
  }
  return 0;
}

// Action 1 plays, 2 pauses and 3 closes; these numbers are this method's own and are turned into
// kAction values for the SDK. An unknown course or action gives -1, otherwise the media manager's
// result is returned.
int CoursesMgr::control_media(int64_t courseId, int type, int action, bool sync) {
  const char* word = action == 1 ? "play" : action == 2 ? "pause" : action == 3 ? "close" : "";
  LOG4CPLUS_INFO(Log(), "control_media " << word << ", type " << type);
  _qor_course_info course;
  if (!CourseListMgr::GetInstance()->GetCourse(courseId, course)) {
    LOG4CPLUS_ERROR(Log(), "control_meida. not find the media file, id = " << courseId);
    return -1;
  }
  MediaManager* media = MediaManager::GetInstance();
  int total = 0, position = 0;
  switch (action) {
    case 1:
      // Read before the request so that the update tells the class where playback stands; position
      // starts at 0 in case no progress is written.
      GetMediaProgress(courseId, &total, &position, type);
      if (sync) {
        SDK_UpdateCourseware(course.folderId, courseId, static_cast<_qor_course_type>(type), position, 0,
                             kActionPlay, course.fullPath.c_str());
      }
      return media->Resume(courseId, type);
    case 2:
      GetMediaProgress(courseId, &total, &position, type);
      if (sync) {
        SDK_UpdateCourseware(course.folderId, courseId, static_cast<_qor_course_type>(type), position, 0,
                             kActionPause, course.fullPath.c_str());
      }
      return media->Pause(courseId, type);
    case 3:
      // The end request reads the current page from the list for its report, so it must come
      // before the page is set back to 1.
      if (sync) SDK_EndCourseware(courseId);
      CourseListMgr::GetInstance()->SetCoursePage(courseId, 1, 1);
      LocalDbMgr::GetInstance()->DeleteRecovery(courseId);
      if (type == kCourseH5) vantor::HttpDownLoadManager::GetInstance()->resume();
      return media->Stop(courseId, type);
    default:
      return -1;
  }
}

// Moves the slides one step on. Each step updates the list, prepares the file and sends an update;
// the board and the page are told only when the page number changes. Going from page 3 step 2 to
// page 3 step 3 sends the update alone, while going on to page 4 also turns the board. After the
// last step GetNextStep returns false and nothing happens.
int CoursesMgr::PptNextAction(int64_t courseId) {
  _qor_course_info course;
  _qor_course_file file;
  int pageChanged = 0;
  CourseListMgr* list = CourseListMgr::GetInstance();
  if (!list->GetNextStep(courseId, pageChanged, file, course)) return 0;
  list->SetCoursePage(courseId, file.page, file.subPage);
  PrepareCourseFile(courseId, course.type, LocalPath(course, file).c_str(), file);
  SDK_UpdateCourseware(course.folderId, courseId, course.type, file.page, file.subPage, kActionPlay,
                       file.path.c_str());
  if (pageChanged) {
    NotifyCoursePage(courseId, file.page);
    TavlaMgr::GetInstance()->GotoPage(file.page);
    Json::Value state;
    state["CID"] = std::to_string(CBusiDataMgr::GetInstance()->GetTavlaRoomId());
    state["curPage"] = std::to_string(file.page);
    state["textBookID"] = std::to_string(courseId);
    state["textBookType"] = "1";
    state["reserved"] = "";
    Json::Value message;
    message["type"] = "h5_wb_page";
    // The state is written to text first and stored as a string, so the receiver parses JSON
    // twice. Its ids and page are strings as well.
    message["value"] = Styled(state);
    const std::string text = Compact(message) + "\n";
    H5Course::CTransferMgr::GetInstance()->TransferMsg(0, true, text.c_str(), true);
    H5Course::ShareH5TavlaDoc(std::to_string(courseId).c_str(), course.pageCount, file.page);
  }
  return 0;
}

int CoursesMgr::GetMediaProgress(int64_t courseId, int* total, int* position, int type) {
  return MediaManager::GetInstance()->GetCurrentPos(courseId, total, position, type);
}

int CoursesMgr::ShareDocToH5(const char* document, int page) {
  return H5Course::ShareH5TavlaDoc(document, CourseListMgr::GetInstance()->GetH5TotalPage(), page);
}

// Passes on only statuses 0 to 4. This class itself reports 1 for playing and 3 for paused.
void CoursesMgr::OnStatuChanged(int64_t courseId, int status) {
  if (status < 0 || status > 4) return;
  LOG4CPLUS_DEBUG(Log(), "OnStatuChanged : id = " << courseId << ", status = " << status);
  NotifyStatusChanged(courseId, status);
}

// Decides what happens to the file a course needs now. A slide on disk is played at once; a
// missing slide or a pdf page becomes the download target and is fetched, and
// onDownloadCourseStateCallback takes over when it arrives. An empty path means that no file is
// wanted.
void CoursesMgr::PrepareCourseFile(int64_t courseId, int type, const char* localPath,
                                   const _qor_course_file& file) {
  // Leaves the target alone, so starting background music does not cancel the slide that is being
  // fetched.
  if (type == kCourseMp3 || type == kCourseH5) return;
  if (!localPath || !*localPath) {
    std::lock_guard<std::mutex> guard(downloadTargetLock_);
    downloadTarget_ = 0;
    return;
  }
  if (type == kCoursePpt) {
    // A listed name must not lead outside the course folder.
    if (!SafeCourseName(file.name) || !SafeCourseName(file.path)) return;
    // With an error code exists does not throw; a path that cannot be checked counts as missing
    // and is downloaded.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::u8path(localPath), error)) {
      MediaManager::GetInstance()->Play(courseId, localPath, 0, kCoursePpt, false);
      return;
    }
    {
      std::lock_guard<std::mutex> guard(downloadTargetLock_);
      // Set before the download is queued, so the callback recognises the file even if it
      // completes at once. The lock ends with this block because the callback takes it too.
      downloadTarget_ = file.id;
    }
    DwonloadCourseFileNow(courseId, file.id);
    return;
  }
  // For a pdf the disk is not checked and localPath only has to be non-empty; the file to fetch is
  // chosen by its id.
  if (type == kCoursePdf) {
    {
      std::lock_guard<std::mutex> guard(downloadTargetLock_);
      downloadTarget_ = file.id;
    }
    DwonloadCourseFileNow(courseId, file.id);
    return;
  }
  // The remaining types, such as the board and mp4, have no file to fetch, so the target is
  // cleared even when a path was given.
  std::lock_guard<std::mutex> guard(downloadTargetLock_);
  downloadTarget_ = 0;
}

bool CoursesMgr::AddDownload(int64_t courseId, const _qor_course_file& file, int kind) {
  // Only the first source is looked at. If it is a media stream, or there is no source, nothing is
  // stored on disk and the result is false.
  if (file.urls.empty() || file.urls[0].mediaStream) return false;
  if (!SafeCourseName(file.name) || !SafeCourseName(file.path)) {
    LOG4CPLUS_ERROR(Log(), "Course file outside the course folder refused: " << file.path << " " << file.name);
    return false;
  }
  auto task = std::make_shared<vantor::HttpDownLoadManager::_task_info>();
  task->fileId = file.id;
  task->courseId = courseId;
  // The list holds the address unescaped, and UrlEscape must run on it exactly once.
  task->url = UrlEscape(file.urls[0].url);
  task->fileName = file.name;
  task->folder = file.path;
  task->priority = kind;
  vantor::HttpDownLoadManager::GetInstance()->addTask(task);
  return true;
}

// Queues the course files in the background after a load. Mp3 and mp4 are left out because they
// are played from their stream address.
void CoursesMgr::DownloadCourseWare(const std::map<int64_t, _qor_course_info>& courses) {
  for (const auto& entry : courses) {
    const _qor_course_info& course = entry.second;
    if (course.saveType == 1 || course.type == kCourseMp3 || course.type == kCourseMp4) continue;
    auto queue = [&](const _qor_course_file& file) {
      if (file.urls.empty() || file.urls[0].mediaStream) return;
      LOG4CPLUS_DEBUG(Log(), "DwonloadCourseFile course_id " << course.id << ", file_name = " << file.name);
      AddDownload(course.id, file, kDownloadBackground);
    };
    // The page list gives the order of the pages, while the file map is ordered by key, so the
    // list is preferred when there is one.
    if (!course.pages.empty()) {
      for (const _qor_course_page& page : course.pages) {
        auto found = course.files.find(page.fileId);
        // A page whose file is unknown yields an empty file, which queue drops because it has no
        // source.
        queue(found == course.files.end() ? _qor_course_file() : found->second);
      }
    } else {
      for (const auto& file : course.files) queue(file.second);
    }
  }
}

void CoursesMgr::DownloadEduCourse(const std::map<std::string, _qor_course_file>& files) {
  for (const auto& entry : files) {
    const _qor_course_file& file = entry.second;
    if (file.urls.empty() || file.urls[0].mediaStream) continue;
    LOG4CPLUS_DEBUG(Log(), "DwonloadExamFile file_name = " << file.name);
    // The map names no course for these files, so their tasks carry course id -1.
    AddDownload(-1, file, kDownloadExam);
  }
}

// Fetches one file at once and up to four that follow it in the course's file map, so the next
// pages are likely to be ready. Course ids of 0 and below, the board's among them, are ignored.
void CoursesMgr::DwonloadCourseFileNow(int64_t courseId, int64_t fileId) {
  if (courseId <= 0) return;
  _qor_course_info course;
  if (!CourseListMgr::GetInstance()->GetCourse(courseId, course)) {
    LOG4CPLUS_ERROR(Log(), "DwonloadCourseFileNow. not find, courseid = " << courseId << ", path = ");
    return;
  }
  // n is 0 until the wanted file is found. It is then 2 at the next file and 6 after four more,
  // which ends the loop. With files 10 to 16 and file 11 wanted, 11 is queued as kDownloadNow, 12
  // to 15 as kDownloadFollowing, and 16 stops it.
  int n = 0;
  for (const auto& entry : course.files) {
    const _qor_course_file& file = entry.second;
    if (file.id == fileId) {
      AddDownload(courseId, file, kDownloadNow);
      n = 1;
    }
    if (n > 5) break;
    if (n > 0) {
      if (n > 1) QueueCourseFileDownload(courseId, file, kDownloadFollowing);
      ++n;
    }
  }
}

bool CoursesMgr::QueueCourseFileDownload(int64_t courseId, const _qor_course_file& file, int kind) {
  AddDownload(courseId, file, kind);
  return true;
}

// Receives each state change of a download. Only the current target is shown and reported to the
// page; the target is copied under the lock, which is released before other managers are called.
void CoursesMgr::onDownloadCourseStateCallback(vantor::HttpDownLoadManager::_task_info* task, void*) {
  if (!task) return;
  int64_t target;
  {
    std::lock_guard<std::mutex> guard(downloadTargetLock_);
    target = downloadTarget_;
  }
  if (task->fileId != target) {
    // For other files only a failure at the fifth attempt is reported; the rest passes silently.
    if (task->status == 4 && task->attempts == 5) {
      Json::Value msg;
      msg["errCode"] = 4;
      msg["errMsg"]["course"] = static_cast<Json::Int64>(task->courseId);
      msg["errMsg"]["task_file"] = static_cast<Json::Int64>(task->fileId);
      msg["errMsg"]["msg"] = "Enterclass and download file falied.";
      pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_coursewaredownload", 1, "onDownloadCourseState", __LINE__,
                                                   4000200, Styled(msg));
    }
    return;
  }
  _qor_course_info course;
  if (!CourseListMgr::GetInstance()->GetCourse(task->courseId, course)) return;
  _qor_course_file file;
  // If the file has left the list, the default entry remains and the page is reported as 0.
  if (auto found = course.files.find(task->fileId); found != course.files.end()) file = found->second;
  LOG4CPLUS_DEBUG(Log(), "Download status change. id = " << course.id << ", status = " << (task->status == 3 ? 1 : 0));
  if (task->status == 3) {
    if (course.type == kCoursePdf) {
      if (CBusiDataMgr::GetInstance()->IsPdfInCanvas()) {
        tavla::NotifyLocalDocImageStatusCanvas(course.path.c_str(), file.page);
      }
      // A pdf page is not opened from here; the board is told that the image of this page has
      // arrived.
      tavla::NotifyLocalDocImageStatus(course.path.c_str(), file.page, 0);
    } else {
      const std::string local = CBusiDataMgr::GetInstance()->GetCourseFolder() + course.fullPath + file.name;
      // The second pass through PrepareCourseFile: a slide is now found on disk and played instead
      // of fetched.
      PrepareCourseFile(course.id, course.type, local.c_str(), file);
    }
  } else if (task->status == 4 && !GetUuid(course.id).empty()) {
    // A failed target is reported only while its course has a uuid, that is, while it is open.
    Json::Value msg;
    msg["errCode"] = 3;
    msg["errMsg"]["course"] = static_cast<Json::Int64>(course.id);
    msg["errMsg"]["task_file"] = static_cast<Json::Int64>(task->fileId);
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_coursewaredownload", 1, "onDownloadCourseState", __LINE__,
                                                 4000200, Styled(msg));
  }
  // Sent for each state change of the target, progress included, as one line of JSON ended by a
  // newline.
  Json::Value state;
  state["id"] = static_cast<Json::Int64>(course.id);
  state["page"] = file.page;
  state["subpage"] = file.subPage;
  state["state"] = task->status;
  state["totalsize"] = static_cast<Json::Int64>(task->totalSize);
  state["transfersize"] = static_cast<Json::Int64>(task->downloadedSize);
  state["type"] = course.type;
  NotifyBusinessResponse("onDownloadState", (Compact(state) + "\n").c_str(), 200);
}

}  // namespace course
}  // namespace client
