/*
 * Exercises the courseware manager from both sides: the requests it sends to the signalling SDK,
 * and the notices, recovery records, download states and page operations it reacts to. Four fake
 * functions replace the SDK and record calls in g_sdk, a listener plays the page and keeps its
 * events, and the media manager's call list shows what the players were asked to do. Courses come
 * from fixed listings handed to the list manager or from local HTTP servers. The list, the class
 * data, the players and the downloader are process-wide, so the fixture puts them into a known
 * state before each of its tests.
 */
#include "native/course/CoursesMgr.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AppDoc.h"
#include "KitFolders.h"
#include "business/CBusiDataMgr.h"
#include "course_fixture.h"
#include "native/logging/ModuleLoggers.h"
#include "native/course/CanversBridge.h"
#include "native/course/CourseListMgr.h"
#include "native/course/RecoveryMgr.h"
#include "native/http/HttpDownLoadManager.h"
#include "native/player/MediaManager.h"
#include "TavlaSdk.h"
#include "native/tavla/TavlaCallBack.h"
#include "native/tavla/TavlaMgr.h"
#include "qortest_temp_dir.h"
#include "../../peers/http/HttpTestServer.h"
#include "../../peers/http/NginxServer.h"

namespace {

using client::CBusiDataMgr;
using client::course::CoursesMgr;

// The signalling SDK's courseware requests as the manager makes them.
struct SdkRecord {
  // Guards the calls and the callback table, which the fakes write on whatever thread the manager
  // calls them from.
  std::mutex lock;
  // The time beside each call lets a test measure the pause between two requests.
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> calls;
  CoursewareCallBackInterface table{};
  int tables = 0;
  int beginResult = 0;
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.emplace_back(call, std::chrono::steady_clock::now());
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.first);
    return out;
  }
};
// Global because the SDK is reached through plain function pointers, which carry no object for the
// fakes to record into.
SdkRecord g_sdk;

// Derives the uuid from the course id, so course 107 gets uuid-107 and tests can predict it. The
// remaining arguments are written into one line that is compared as text.
int FakeBegin(int* serial, int64_t id, int two, const char* name, const char**, int count, int64_t classId,
              const char* code, const char* school, const char* path, int type, int64_t folder, char* uuid) {
  *serial = 1;
  std::snprintf(uuid, 64, "uuid-%lld", static_cast<long long>(id));
  char line[512];
  std::snprintf(line, sizeof(line), "Begin %lld %d %s %d %lld %s %s [%s] %d %lld", static_cast<long long>(id), two,
                name, count, static_cast<long long>(classId), code, school, path, type,
                static_cast<long long>(folder));
  g_sdk.Add(line);
  return g_sdk.beginResult;
}
// Records uuid, action, time, number, sub number, path, type and folder. A seek to 12 in the video
// reads "Update uuid-107 4 12 12 0 [/v.mp4] 4 500", with 12 as both time and number.
int FakeUpdate(int* serial, const char* uuid, int64_t, const char*, const char*, int action, int64_t time, int number,
               int sub, const char* path, int type, int64_t folder) {
  *serial = 2;
  char line[512];
  std::snprintf(line, sizeof(line), "Update %s %d %lld %d %d [%s] %d %lld", uuid, action,
                static_cast<long long>(time), number, sub, path, type, static_cast<long long>(folder));
  g_sdk.Add(line);
  return 0;
}
int FakeEnd(int* serial, const char* uuid, int64_t, const char*, const char*, const char* path, int type) {
  *serial = 3;
  g_sdk.Add(std::string("End ") + uuid + " [" + path + "] " + std::to_string(type));
  return 0;
}
// Keeps a copy of the table, through which a test can later call the manager as the SDK would.
void FakeSetCallbacks(const CoursewareCallBackInterface* table) {
  std::lock_guard<std::mutex> guard(g_sdk.lock);
  g_sdk.table = *table;
  ++g_sdk.tables;
}

// The page's course object.
class Page : public client::course::ICourseBusiness {
 public:
  void BusinessResponse(const char* name, const char* json, int code) override {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back({name, json, code});
  }
  void UpdateCoursePage(int64_t, int) override {}
  // Stores the reporting thread beside a text such as "107:3", so that OwnStatuses can leave out
  // what the players report by themselves.
  void OnStatuChanged(int64_t id, int status) override {
    std::lock_guard<std::mutex> guard(lock_);
    statuses_.push_back({std::this_thread::get_id(), std::to_string(id) + ":" + std::to_string(status)});
  }
  struct Event {
    std::string name, json;
    int code;
  };
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
    statuses_.clear();
  }
  std::vector<std::string> Statuses() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> all;
    for (const auto& [thread, status] : statuses_) all.push_back(status);
    return all;
  }
  // What the course manager told on the page's own thread, where the test
  // calls it: the players it started report their states from their own
  // threads at any moment after.
  std::vector<std::string> OwnStatuses() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> own;
    for (const auto& [thread, status] : statuses_) {
      if (thread == owner_) own.push_back(status);
    }
    return own;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Event& e : Events()) names.push_back(e.name);
    return names;
  }
  // Returns the body of the first event with this name, or a null value if there is none. To read
  // a later event of the same name a test has to call Clear before it happens.
  Json::Value Body(const std::string& name) {
    for (const Event& e : Events()) {
      if (e.name == name) {
        Json::Value value;
        Json::Reader().parse(e.json, value);
        return value;
      }
    }
    return Json::Value();
  }

 private:
  // Set when the page is constructed, which the fixture does on the thread that runs the test.
  const std::thread::id owner_ = std::this_thread::get_id();
  std::mutex lock_;
  std::vector<Event> events_;
  std::vector<std::pair<std::thread::id, std::string>> statuses_;
};

// A class folder: a video, a background music file and converted slides.
const char kTree[] = R"({"statusCode":0,"data":[
 {"type":1,"id":107,"pid":500,"name":"v.mp4","fullPath":"/v.mp4","fileSize":70,"unavailable":0,
  "downloadInfoList":[{"mediaStream":0,"url":"http://d/v"},{"mediaStream":1,"m3u8":"http://m/v"}]},
 {"type":1,"id":108,"pid":500,"name":"s.mp3","fullPath":"/m/s.mp3","fileSize":30,"unavailable":0,
  "downloadInfoList":[{"mediaStream":1,"m3u8":"http://m/s"}]},
 {"type":1,"id":103,"pid":500,"name":"C.ppt","fullPath":"/C.ppt","fileSize":7,"unavailable":0,"ext":{"pageCount":2}},
 {"type":0,"id":203,"pid":500,"name":"C_ppt","fullPath":"/C_ppt","unavailable":0,"ext":{"sourceId":103}},
 {"type":1,"id":311,"pid":203,"name":"2-1.png","fullPath":"/C_ppt/2-1.png","fileSize":1},
 {"type":1,"id":313,"pid":203,"name":"1-1.png","fullPath":"/C_ppt/1-1.png","fileSize":1}
]})";

// The nesting differs from the notices built below: here serverInfo and clientInfo both lie under
// info, while updates and ends have serverInfo beside info.
std::string Begin(int64_t id, int type, const std::string& uuid, const std::string& path = "/p") {
  Json::Value root;
  root["info"]["serverInfo"]["id"] = static_cast<Json::Int64>(id);
  root["info"]["serverInfo"]["name"] = "N";
  root["info"]["clientInfo"]["uuid"] = uuid;
  root["info"]["clientInfo"]["path"] = path;
  root["info"]["clientInfo"]["coursewareType"] = type;
  root["info"]["clientInfo"]["userIdExt"]["userId"] = static_cast<Json::Int64>(9);
  return Json::FastWriter().write(root);
}
std::string Update(int64_t id, int type, int action, int number) {
  Json::Value root;
  root["info"]["uuid"] = "u";
  root["info"]["coursewareType"] = type;
  root["info"]["action"] = action;
  root["info"]["targetNumber"] = number;
  root["info"]["targetSubNumber"] = 1;
  root["serverInfo"]["id"] = static_cast<Json::Int64>(id);
  return Json::FastWriter().write(root);
}
std::string End(int64_t id, int type) {
  Json::Value root;
  root["info"]["uuid"] = "u";
  root["info"]["coursewareType"] = type;
  root["serverInfo"]["id"] = static_cast<Json::Int64>(id);
  return Json::FastWriter().write(root);
}

class CoursesMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client::course::CoursewareSdk& sdk = client::course::GetCoursewareSdk();
    // The fakes go in before anything else, so that no later step of the setup can reach the real
    // SDK functions.
    sdk = {&FakeBegin, &FakeUpdate, &FakeEnd, &FakeSetCallbacks};
    {
      // Held for these two lines only. The fakes take the same mutex, which is not recursive, so a
      // manager call made while holding it would hang.
      std::lock_guard<std::mutex> guard(g_sdk.lock);
      g_sdk.calls.clear();
      g_sdk.beginResult = 0;
    }
    CoursesMgr::SetRequestPauseForTesting(0);
    CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
    busi->SetPrepareLesson(false);
    busi->SetClassStatus(client::kClassBegun);
    busi->SetClassId(7);
    busi->SetMainClassId(7);
    busi->SetClassCode("c1");
    busi->SetSchoolId("s1");
    busi->SetUserId("u1");
    busi->SetRole(client::kRoleStudent);
    client::CourseListMgr::GetInstance()->OnEnterClassRsp(Json::Value());
    client::RecoveryMgr::GetInstance()->OnEnterClassRsp(Json::Value());  // no records of earlier classes
    // Has to follow the class entry above, which empties the list; the other way round the tests
    // would start without courses.
    client::CourseListMgr::GetInstance()->OnAnalyResponse(kTree, 0, 500);
    // The calls are cleared after the reset, so Media() starts empty whatever the reset itself
    // recorded.
    client::MediaManager::GetInstance()->OnReset();
    client::MediaManager::GetInstance()->ClearCalls();
    // Downloads are set up by the one test that checks it.
    busi->SetCourseFolder((std::filesystem::temp_directory_path() / "course-test/").string());
    client::course::RegisterCourseBusiness(&page_);
    // Managers of other tests take the callbacks; uuids stay from theirs;
    // playing media pauses the downloads.
    CoursesMgr::ResetProcessManagerForTesting();
    // A class entry of an earlier test starts the downloader, whose worker
    // would take this test's tasks off the queue.
    vantor::HttpDownLoadManager::GetInstance()->stop();
    vantor::HttpDownLoadManager::GetInstance()->resume();
    mgr_ = CoursesMgr::GetInstance();
  }
  // The page leaves the set first, since it is destroyed with the fixture and must not be told of
  // anything after that.
  void TearDown() override {
    client::course::UnregisterCourseBusiness(&page_);
    client::CourseListMgr::GetInstance()->OnEnterClassRsp(Json::Value());
    CBusiDataMgr::GetInstance()->SetRole(client::kRoleNone);
  }
  static std::vector<std::string> Media() { return client::MediaManager::GetInstance()->Calls(); }

  Page page_;
  CoursesMgr* mgr_ = nullptr;
};

TEST(CoursewareUrlEscape, KeepsTheSafeCharactersAndEscapesTheRest) {
  // Escaping works byte by byte, so the lone byte E4 becomes %E4. The percent sign is escaped too,
  // hence text must go through once only: a second pass would turn %20 into %2520.
  const std::pair<std::string, std::string> rows[] = {
      {"http://a.b/c-d_e.f~g", "http://a.b/c-d_e.f~g"},
      {"a b", "a%20b"},
      {"?", "%3F"},
      {"=", "%3D"},
      {"\xE4", "%E4"},
      {"x&y#z%", "x%26y%23z%25"},
      {"Ab09", "Ab09"},
  };
  for (const auto& row : rows) EXPECT_EQ(client::course::UrlEscape(row.first), row.second) << row.first;
}

TEST_F(CoursesMgrTest, CallbackTableFillsSixSlotsAndResponsesOnlyLog) {
  coursetest::LogCapture log("CoursesMgr");
  client::course::InitCoursewareCallback();
  CoursewareCallBackInterface table;
  {
    // The table is copied under the lock and its functions are called after the lock is released,
    // as they may lead back into the fakes.
    std::lock_guard<std::mutex> guard(g_sdk.lock);
    table = g_sdk.table;
  }
  EXPECT_TRUE(table.onBeginCoursewareRsp && table.onEndCoursewareRsp && table.onUpdateCoursewareRsp);
  EXPECT_TRUE(table.onBeginCoursewareNtf && table.onEndCoursewareNtf && table.onUpdateCoursewareNtf);
  EXPECT_FALSE(table.onAddCoursewareRsp || table.onAddCoursewareNtf || table.onAddCoursewareTransOneNtf ||
               table.onAddCoursewareTransFinishNtf);
  // The responses come on a thread other than the page's, as from the SDK, and the second one has
  // a null body, which the handler must get by without reading.
  std::thread sdk([&] {
    table.onEndCoursewareRsp(1, "{}", 200);
    table.onEndCoursewareRsp(2, nullptr, 171565);
  });
  sdk.join();
  std::vector<std::string> lines;
  for (const std::string& line : log->Lines()) {
    if (line.rfind("onEndCoursewareRsp", 0) == 0) lines.push_back(line);
  }
  // Just the code is logged, in order of arrival; no event for the page and no further request
  // follow from a response.
  EXPECT_EQ(lines, (std::vector<std::string>{"onEndCoursewareRsp. code = 200", "onEndCoursewareRsp. code = 171565"}));
  EXPECT_TRUE(page_.Events().empty());
  EXPECT_TRUE(g_sdk.Calls().empty());
}

// The managers share one logger, named after the one made last; the
// callback table's response lines go there too.
TEST_F(CoursesMgrTest, EveryManagerAndTheResponsesLogUnderTheLastMadeName) {
  coursetest::LogCapture log("CoursesMgr");
  // A second manager beside the one the fixture made. Being the last made, it gives the shared
  // logger its name, and the process's own manager logs under that name as well.
  CefRefPtr<CoursesMgr> other = new CoursesMgr;
  const std::string name = client::InstanceLoggerName(client::logger_names::kCoursesMgr, other.get());
  EXPECT_EQ(log->LoggersOf("create coursesmgr instance"), std::vector<std::string>{name});
  CoursewareCallBackInterface table;
  {
    std::lock_guard<std::mutex> guard(g_sdk.lock);
    table = g_sdk.table;
  }
  ASSERT_TRUE(table.onBeginCoursewareRsp && table.onBeginCoursewareNtf);
  std::thread sdk([&] {
    table.onBeginCoursewareRsp(1, "{}", 200);
    table.onBeginCoursewareNtf("not json", 500);  // reaches the process's manager
  });
  sdk.join();
  EXPECT_EQ(log->LoggersOf("onBeginCoursewareRsp. code = 200"), std::vector<std::string>{name});
  EXPECT_EQ(log->LoggersOf("SDK_onBeginCoursewareNtf. code = 500"), std::vector<std::string>{name});
  // Drops the last reference, which destroys this manager; its closing line still goes out under
  // the same name.
  other = nullptr;
  EXPECT_EQ(log->LoggersOf("dtor CoursesMgr"), std::vector<std::string>{name});
}

TEST(CoursesMgrWorker, AThrowingJobIsLoggedAndTheNextRunsAndDestructionJoins) {
  coursetest::LogCapture log("CoursesMgr");
  {
    // The inner scope ends the manager's life before the last two checks. The worker's stop line
    // is in the log by then only because destruction waits for the worker.
    CefRefPtr<CoursesMgr> mgr = new CoursesMgr;
    std::promise<void> ran;
    mgr->PushJob([] { throw std::runtime_error("broken job"); });
    // Jobs run in the order they were pushed, so once this one has fulfilled the promise, the
    // failure of the job before it has been dealt with and logged.
    mgr->PushJob([&] { ran.set_value(); });
    ran.get_future().wait();
    EXPECT_TRUE(log->Has("broken job"));
  }
  EXPECT_TRUE(log->Has("GetFolderThread Stoped."));
  EXPECT_TRUE(log->Has("dtor CoursesMgr"));
}

// A course object that acts on the set from inside its own call.
class ReentrantPage : public client::course::ICourseBusiness {
 public:
  // "leave" changes the set of listeners and sends a new notice from within a notice; if the
  // caller held the set's lock meanwhile, this would never return. "hold" stays inside the call
  // until the test lets it go.
  void BusinessResponse(const char* name, const char*, int) override {
    if (std::string(name) == "leave") {
      client::course::UnregisterCourseBusiness(this);
      client::course::RegisterCourseBusiness(&other);
      // This page has already left and other has just joined, so other gets the status and this
      // one does not.
      client::course::NotifyStatusChanged(7, 2);
    } else if (std::string(name) == "hold") {
      std::unique_lock<std::mutex> guard(lock);
      inside = true;
      changed.notify_all();
      // Waiting gives up the lock, which lets the test take it to set released; ended is then
      // written with the lock held again.
      changed.wait(guard, [&] { return released; });
      ended = true;
    }
  }
  void UpdateCoursePage(int64_t, int) override {}
  void OnStatuChanged(int64_t, int) override { ++statuses; }
  Page other;
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, released = false, ended = false;
  int statuses = 0;
};

// Runs the call on another thread; a call that never ends (a listener
// waiting for the lock its caller holds) fails the whole run.
void EndsInTime(std::function<void()> call) {
  // Shared with the detached thread, so the promise stays alive for as long as the thread needs
  // it, whether or not this function has returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([call, done] {
    call();
    done->set_value();
  }).detach();
  if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "a listener's call into the course set did not end";
    // Ends the process at once, without destructors or exit handlers, as those might wait for the
    // same lock that the stuck call is waiting for.
    std::_Exit(1);
  }
}

TEST_F(CoursesMgrTest, ListenersAreCalledOutsideTheLock) {
  ReentrantPage page;
  client::course::RegisterCourseBusiness(&page);
  // Run through EndsInTime because a mistake in the locking shows as a hang rather than as a wrong
  // value.
  EndsInTime([] { client::course::NotifyBusinessResponse("leave", "{}", 0); });
  // Registered from inside the call: it hears the next notice, the one that
  // left does not.
  EXPECT_EQ(1u, page.other.Statuses().size());
  EXPECT_EQ(0, page.statuses);
  client::course::UnregisterCourseBusiness(&page.other);

  // An unregister from another thread returns only once the object's call
  // under way has ended.
  client::course::RegisterCourseBusiness(&page);
  std::thread notifier([] { client::course::NotifyBusinessResponse("hold", "{}", 0); });
  {
    std::unique_lock<std::mutex> guard(page.lock);
    // Waits until the notice is really inside the page; an unregister made earlier would find no
    // call under way and prove nothing.
    ASSERT_TRUE(page.changed.wait_for(guard, std::chrono::seconds(60), [&] { return page.inside; }));
  }
  bool ended_at_return = false;
  std::thread leaver([&] {
    client::course::UnregisterCourseBusiness(&page);
    // Reads ended right after the unregister returned, so true means that the call had finished by
    // that moment.
    std::lock_guard<std::mutex> guard(page.lock);
    ended_at_return = page.ended;
  });
  {
    // The flag is set under the lock, so the page cannot miss the change between testing it and
    // going to sleep.
    std::lock_guard<std::mutex> guard(page.lock);
    page.released = true;
  }
  page.changed.notify_all();
  leaver.join();
  notifier.join();
  EXPECT_TRUE(ended_at_return);
}

TEST_F(CoursesMgrTest, FirstListenerSetsUpDownloadsOnce) {
  qortest::TempDir dir;
  // Points the data folder into this test's own directory, and has to come before InitKitFolders,
  // which sets up the folders.
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  std::ofstream(dir.path() + "/config.xml") << "<speedlimit type=\"download\" kbpersec=\"50\"/>";
  client::AppDocIml doc(dir.path() + "/");
  // The configuration gives kilobytes and the limit is held in bytes: 50 becomes 51,200 per
  // second.
  ASSERT_EQ(client::AppDoc::GetInstance()->GetDownloadSpeedLimit(), 50 * 1024);
  client::InitKitFolders();
  ASSERT_FALSE(client::GetCourseFolder().empty());
  // The fixture's page registered with a folder already set; emptying it makes the next
  // registration do the setup.
  CBusiDataMgr::GetInstance()->SetCourseFolder("");
  Page first, second;
  client::course::RegisterCourseBusiness(&first);
  std::string folder = client::GetCourseFolder();
  // The paths are expected with forward slashes, so the folder is converted before it is compared.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  vantor::HttpDownLoadManager* downloads = vantor::HttpDownLoadManager::GetInstance();
  EXPECT_EQ(downloads->GetDownloadPath(), folder);
  EXPECT_EQ(downloads->GetSpeedLimit(), 50 * 1024);
  EXPECT_EQ(CBusiDataMgr::GetInstance()->GetCourseFolder(), folder);
  // A marker value: a second setup would overwrite it with the course folder, so finding it
  // unchanged shows that the second listener set up nothing.
  downloads->setDownloadPath("elsewhere");
  client::course::RegisterCourseBusiness(&second);
  EXPECT_EQ(downloads->GetDownloadPath(), "elsewhere");
  client::course::UnregisterCourseBusiness(&first);
  client::course::UnregisterCourseBusiness(&second);
}

TEST_F(CoursesMgrTest, RequestsFollowTheClassRules) {
  coursetest::LogCapture log("CoursesMgr");
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  busi->SetRole(client::kRoleTeacher);
  char uuid[64] = {};
  // Each pass has one obstacle: first a lesson in preparation with the class begun, then an ended
  // class without preparation. Either one is enough to hold requests back. They still return 0, so
  // a caller cannot tell from the result that nothing was sent.
  for (int blocked = 0; blocked < 2; ++blocked) {
    busi->SetPrepareLesson(blocked == 0);
    busi->SetClassStatus(blocked == 0 ? client::kClassBegun : client::kClassEnded);
    EXPECT_EQ(mgr_->SDK_BeginCourseware(500, 107, kCourseMp4, "v.mp4", "/v.mp4", uuid), 0);
    EXPECT_EQ(mgr_->SDK_UpdateCourseware(500, 107, kCourseMp4, 1, 0, CoursesMgr::kActionPlay, ""), 0);
    EXPECT_EQ(mgr_->SDK_EndCourseware(107), 0);
  }
  EXPECT_TRUE(g_sdk.Calls().empty());
  busi->SetPrepareLesson(false);
  busi->SetClassStatus(client::kClassBegun);

  // No session: the update is refused with its log line.
  EXPECT_EQ(mgr_->SDK_UpdateCourseware(500, 4242, kCourseMp4, 1, 0, CoursesMgr::kActionPlay, ""), 0);
  EXPECT_TRUE(log->Has("UpdateCourseware error. not found uuid. courseid = 4242"));
  EXPECT_TRUE(g_sdk.Calls().empty());

  // A second begin ends the open session first, then waits before the begin.
  CoursesMgr::SetRequestPauseForTesting(CoursesMgr::kRequestPauseMs);
  char first[64] = {};
  ASSERT_EQ(mgr_->SDK_BeginCourseware(500, 107, kCourseMp4, "v.mp4", "/v.mp4", first), 0);
  EXPECT_STREQ(first, "uuid-107");
  EXPECT_EQ(mgr_->GetUuid(107), "uuid-107");
  char again[64] = {};
  ASSERT_EQ(mgr_->SDK_BeginCourseware(500, 107, kCourseMp4, "v.mp4", "/v.mp4", again), 0);
  {
    // Reads the record directly instead of through Calls(), which drops the times needed for the
    // pause.
    std::lock_guard<std::mutex> guard(g_sdk.lock);
    ASSERT_EQ(g_sdk.calls.size(), 3u);
    // Course 107, the fixed argument 2, the name, a count of 0, class 7, code c1, school s1, the
    // path, type 4 and folder 500.
    EXPECT_EQ(g_sdk.calls[0].first, "Begin 107 2 v.mp4 0 7 c1 s1 [/v.mp4] 4 500");
    // Compared up to the bracket only, so the check does not depend on which path the end carries.
    EXPECT_EQ(g_sdk.calls[1].first.rfind("End uuid-107 [", 0), 0u) << g_sdk.calls[1].first;
    EXPECT_EQ(g_sdk.calls[2].first, "Begin 107 2 v.mp4 0 7 c1 s1 [/v.mp4] 4 500");
    EXPECT_GE(g_sdk.calls[2].second - g_sdk.calls[1].second, std::chrono::milliseconds(CoursesMgr::kRequestPauseMs));
  }
  CoursesMgr::SetRequestPauseForTesting(0);
  EXPECT_EQ(mgr_->SDK_UpdateCourseware(500, 107, kCourseMp4, 12, 0, CoursesMgr::kActionSeek, "/v.mp4"), 0);
  ASSERT_FALSE(g_sdk.Calls().empty());
  EXPECT_EQ(g_sdk.Calls().back(), "Update uuid-107 4 12 12 0 [/v.mp4] 4 500");

  // A course the list lacks keeps its session and sends nothing.
  client::CourseListMgr::GetInstance()->OnEnterClassRsp(Json::Value());
  // The number sent so far is the yardstick, as the record still holds the requests made above.
  const size_t sent = g_sdk.Calls().size();
  EXPECT_EQ(mgr_->SDK_EndCourseware(107), 0);
  EXPECT_EQ(g_sdk.Calls().size(), sent);
  EXPECT_EQ(mgr_->GetUuid(107), "uuid-107");
  EXPECT_TRUE(log->Has("SDK_EndCourseware. Not find in course list..."));
}

// The page's whiteboard events, as a whiteboard object gets them; the first
// listener starts the whiteboard library, the last one's going stops it.
class BoardEvents : public client::ITavlaSdkCallBack {
 public:
  BoardEvents() { client::tavla::AddSdkCallBack(this); }
  ~BoardEvents() override {
    // Leaves the callbacks before the library is stopped, so events raised while it stops do not
    // reach an object that is being destroyed.
    client::tavla::RemoveSdkCallBack(this);
    tavlaUninitialize();
  }
  void OnSdkResponse(const char* event, const char* data, int code) override {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(std::string(event) + " " + data + " " + std::to_string(code));
  }
  void OnGetEncodeH5(const char*, const char*) override {}
  void OnFontTexturePosition(int, const char*, const char*, const char*, int, unsigned, const int32_t[4]) override {}
  void OnViewPort(int, int, int, int) override {}
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    // The returned vector takes over the contents and leaves events_ empty, so each call gives
    // just the events since the one before.
    return std::move(events_);
  }

 private:
  std::mutex lock_;
  std::vector<std::string> events_;
};

TEST_F(CoursesMgrTest, BeginNoticesByRoleAndType) {
  coursetest::LogCapture log("CoursesMgr");
  BoardEvents board;
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  busi->SetRole(client::kRoleTeacher);
  // Neither a teacher nor a student before class acts on a begin notice: no event reaches the page
  // and no uuid is kept.
  mgr_->onBeginCoursewareNtf(Begin(203, kCoursePpt, "t").c_str(), 200);
  busi->SetRole(client::kRoleStudent);
  busi->SetClassStatus(client::kClassNotBegun);
  mgr_->onBeginCoursewareNtf(Begin(203, kCoursePpt, "t").c_str(), 200);
  // The line says that a student accepts no courseware operation before class, followed by the
  // name of the notice.
  EXPECT_TRUE(log->Has("学生课前不接受任何课件操作onBeginCoursewareNtf"));
  EXPECT_TRUE(page_.Events().empty());
  EXPECT_EQ(mgr_->GetUuid(203), "");
  busi->SetClassStatus(client::kClassBegun);

  mgr_->onBeginCoursewareNtf(Begin(1, kCourseH5, "h5").c_str(), 200);
  // An H5 course is opened by the page itself, which gets path and uuid in this event; the
  // whiteboard is not involved, as its empty event list shows.
  EXPECT_EQ(page_.Names(), std::vector<std::string>{"onOpenCourseware"});
  EXPECT_EQ(page_.Body("onOpenCourseware")["path"].asString(), "/p");
  EXPECT_EQ(page_.Body("onOpenCourseware")["uuid"].asString(), "h5");
  EXPECT_TRUE(board.Take().empty());

  // A medium and slides clear the page's background.
  const std::pair<int64_t, int> rows[] = {{107, kCourseMp4}, {203, kCoursePpt}};
  for (size_t i = 0; i < 2; ++i) {
    mgr_->onBeginCoursewareNtf(Begin(rows[i].first, rows[i].second, "b" + std::to_string(i)).c_str(), 200);
    ASSERT_FALSE(page_.Names().empty());
    EXPECT_EQ(page_.Names().back(), "onBeginCoursewareNtf");
    EXPECT_EQ(page_.Body("onBeginCoursewareNtf").isMember("uuid"), true);
    EXPECT_EQ(mgr_->GetUuid(rows[i].first), "b" + std::to_string(i));
    const std::vector<std::string> events = board.Take();
    // Event name, body and code as OnSdkResponse joins them; the newline belongs to the JSON body.
    // An empty src takes the background away.
    const std::string cleared = "onChangePdf {\"src\":\"\",\"style\":0.0}\n 200";
    // At least one, because clearing the background more than once does no harm.
    EXPECT_GE(std::count(events.begin(), events.end(), cleared), 1) << events.size();
    client::CanversState& state = client::GetCanversState();
    // The canvas state is shared, so it is read under its own lock; after each notice it names the
    // course just opened.
    std::lock_guard<std::mutex> guard(state.lock);
    EXPECT_EQ(state.courseId, rows[i].first);
    EXPECT_EQ(state.type, rows[i].second);
  }
  EXPECT_TRUE(g_sdk.Calls().empty());  // opened without telling the class
}

TEST_F(CoursesMgrTest, EndNoticesCloseTheCourse) {
  mgr_->onEndCoursewareNtf(End(1, kCourseH5).c_str(), 200);
  Json::Value body = page_.Body("onEndCoursewareNtf");
  EXPECT_EQ(body["type"].asInt(), kCourseH5);
  // The end notice carries no path, and the page gets an empty one rather than a missing field.
  EXPECT_EQ(body["path"].asString(), "");
  EXPECT_EQ(body["id"].asInt(), 1);

  mgr_->onEndCoursewareNtf(End(107, kCourseMp4).c_str(), 200);
  EXPECT_EQ(Media(), std::vector<std::string>{"Stop 107 4"});
  // Still the one event of the H5 course: ending the video stops its player and does not tell the
  // page.
  EXPECT_EQ(page_.Names().size(), 1u);
}

TEST_F(CoursesMgrTest, UpdateNoticesDriveThePlayers) {
  coursetest::LogCapture pulvar(client::logger_names::kPulvarMgr);
  client::MediaManager* media = client::MediaManager::GetInstance();
  // Gives the music a player in advance. The pause for 108 then acts on that player, while 107
  // below has none and must first be opened.
  media->Play(108, "http://m/s", 0, kCourseMp3, false);
  media->ClearCalls();
  mgr_->onUpdateCoursewareNtf(Update(108, kCourseMp3, CoursesMgr::kActionPause, 5).c_str(), 200);
  EXPECT_EQ(Media(), std::vector<std::string>{"Pause 108 3"});

  media->ClearCalls();
  mgr_->onUpdateCoursewareNtf(Update(107, kCourseMp4, CoursesMgr::kActionPause, 42).c_str(), 200);
  // Opened at the notice's target number 42 and held there, so somebody without a player ends up
  // where the class is. The page hears status 3, which goes with a paused start.
  EXPECT_EQ(Media(), std::vector<std::string>{"Play 107 http://m/v 42 4 paused"});
  ASSERT_FALSE(page_.OwnStatuses().empty());
  EXPECT_EQ(page_.OwnStatuses().back(), "107:3");

  media->ClearCalls();
  const size_t events = page_.Events().size();
  // An action the manager does not know starts no player and leaves the download target at 0.
  mgr_->onUpdateCoursewareNtf(Update(107, kCourseMp4, 9, 1).c_str(), 200);
  EXPECT_TRUE(Media().empty());
  EXPECT_EQ(mgr_->GetDownloadTarget(), 0);

  // This notice has no serverInfo and so names no course; the next one is not JSON at all. Neither
  // reaches a player.
  mgr_->onUpdateCoursewareNtf(R"({"info":{"action":2,"coursewareType":4}})", 200);
  EXPECT_TRUE(Media().empty());
  mgr_->onUpdateCoursewareNtf("not json", 200);
  EXPECT_TRUE(pulvar->Has("Json error"));
  EXPECT_EQ(page_.Events().size(), events);  // a student sees courses on the canvas only

  // Everybody else's page is told.
  CBusiDataMgr::GetInstance()->SetRole(client::kRoleAssistant);
  CBusiDataMgr::GetInstance()->SetClassId(8);  // another class: not its owner
  CBusiDataMgr::GetInstance()->SetMainClassId(8);
  mgr_->onUpdateCoursewareNtf(Update(107, kCourseMp4, 9, 1).c_str(), 200);
  ASSERT_FALSE(page_.Names().empty());
  EXPECT_EQ(page_.Names().back(), "onShowDocNative");
  EXPECT_EQ(page_.Body("onShowDocNative")["id"].asInt(), 107);
}

TEST_F(CoursesMgrTest, AnOwnerWithoutRecordsOpensTheWhiteboardAndBadLocationsStop) {
  coursetest::LogCapture log("CoursesMgr");
  CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  // Result 0 for folder 500 with recovery wanted. As there are no records, the owner's manager
  // begins the whiteboard course itself.
  mgr_->OnGetCourseResult(0, 500, 2, true);
  ASSERT_FALSE(g_sdk.Calls().empty());
  // Course 0 is sent under the name tavla, with an empty path, type 1 and folder 0.
  EXPECT_EQ(g_sdk.Calls().front(), "Begin 0 2 tavla 0 7 c1 s1 [] 1 0");
  EXPECT_EQ(mgr_->GetUuid(0), "uuid-0");
  ASSERT_FALSE(page_.Events().empty());
  EXPECT_EQ(page_.Events()[0].name, "onGetCourses");
  // The page gets 200 for a result of 0, while an error such as 5002 is passed on unchanged.
  EXPECT_EQ(page_.Events()[0].code, 200);
  EXPECT_EQ(page_.Events()[0].json.find('\n'), std::string::npos);  // compact

  mgr_->OnGetCourseResult(5002, 500, 2, true);
  ASSERT_FALSE(page_.Events().empty());
  EXPECT_EQ(page_.Events().back().code, 5002);
  // Without this, Body would return the successful onGetCourses from above, as it takes the first
  // event of a name.
  page_.Clear();
  mgr_->OnGetCourseResult(5002, 500, 2, true);
  Json::Value failed = page_.Body("onGetCourses");
  EXPECT_EQ(failed["type"].asInt(), 2);
  EXPECT_EQ(failed["folderId"].asInt(), 500);
  EXPECT_TRUE(failed.isMember("recovery"));

  page_.Clear();
  mgr_->OnGetTopFolder(500, 1, false);
  EXPECT_TRUE(log->Has("OnGetTopFolder. type error = 1"));
  EXPECT_TRUE(page_.Events().empty());
}

TEST_F(CoursesMgrTest, RecoveryResumesMusicH5AndTheActiveCourse) {
  client::RecoveryMgr* recovery = client::RecoveryMgr::GetInstance();
  recovery->OnEnterClassRsp(Json::Value());
  Json::Value records;
  Json::Reader().parse(R"([
    {"serverInfo":{"id":108},"clientInfo":{"uuid":"m","coursewareType":3,"action":2,"targetNumber":30,
      "actionTime":1000,"sequenceTime":1}},
    {"serverInfo":{"id":1},"clientInfo":{"uuid":"h5uuid","coursewareType":6,"action":1,"sequenceTime":2}},
    {"serverInfo":{"id":107},"clientInfo":{"uuid":"v","coursewareType":4,"action":3,"targetNumber":12,
      "actionTime":900,"sequenceTime":3}}])", records);
  recovery->OnRecoveryTables(records);
  // The music was at 30 when the time was 1000, and it is now 1045, so it resumes at 30 + 45 = 75.
  // The video was paused at 12, and time does not move it.
  CBusiDataMgr::GetInstance()->SetServerTime(1045);
  CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  // Downloads are running before the recovery, so finding them paused afterwards shows that the
  // resumed media paused them.
  vantor::HttpDownLoadManager::GetInstance()->resume();

  mgr_->OnGetCourseResult(0, 500, 2, true);
  EXPECT_TRUE(g_sdk.Calls().empty());  // sessions come back, none is begun
  EXPECT_EQ(mgr_->GetUuid(108), "m");
  // So far only the sessions are back and the page knows the courses; nothing is opened until
  // RecoveryCourseware is called.
  EXPECT_EQ(page_.Names(), (std::vector<std::string>{"onGetCourses", "onCreateTable"}));
  mgr_->RecoveryCourseware(0);

  EXPECT_TRUE(vantor::HttpDownLoadManager::GetInstance()->IsPaused());
  EXPECT_EQ(page_.Body("onOpenCourseware")["uuid"].asString(), "h5uuid");
  // The record holds no path for the H5 course, so the page gets this fixed name in its place.
  EXPECT_EQ(page_.Body("onOpenCourseware")["path"].asString(), "qor_h5_course");
  EXPECT_EQ(Media(), (std::vector<std::string>{"Play 108 http://m/s 75 3", "Play 107 http://m/v 12 4 paused"}));
  // Status 1 belongs to the music that plays on, status 3 to the video that starts paused.
  EXPECT_EQ(page_.OwnStatuses(), (std::vector<std::string>{"108:1", "107:3"}));
  // Course 107, whose record has the highest sequenceTime of the three, is the one brought to the
  // front.
  EXPECT_EQ(page_.Body("onShowDocNative")["id"].asInt(), 107);

  // Nothing to restore: the whiteboard is shown; a student before class skips it all.
  recovery->OnEnterClassRsp(Json::Value());
  // Drops the onShowDocNative of the video, which Body would otherwise find before that of the
  // whiteboard.
  page_.Clear();
  mgr_->RecoveryCourseware(0);
  Json::Value shown = page_.Body("onShowDocNative");
  EXPECT_EQ(shown["id"].asInt(), 0);
  EXPECT_EQ(shown["type"].asInt(), kCourseTavla);

  coursetest::LogCapture log("CoursesMgr");
  CBusiDataMgr::GetInstance()->SetRole(client::kRoleStudent);
  CBusiDataMgr::GetInstance()->SetClassStatus(client::kClassNotBegun);
  page_.Clear();
  mgr_->RecoveryCourseware(0);
  EXPECT_TRUE(log->Has("学生课前不接受任何课件操作RecoveryCourseware"));
  EXPECT_TRUE(page_.Events().empty());
}

TEST_F(CoursesMgrTest, FolderZeroIsReportedAndStillLoaded) {
  coursetest::LogCapture pulvar(client::logger_names::kPulvarMgr);
  coursetest::LogCapture log("CoursesMgr");
  // The folder is loaded off this thread, so the test polls for the page's event before it reads
  // the logs.
  mgr_->GetTopFolder(0, 2, false);
  while (page_.Events().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(pulvar->Has("folderID = 0"));
  EXPECT_TRUE(log->Has("OnGetTopFolder. result = 0"));
  EXPECT_EQ(page_.Events()[0].name, "onGetCourses");
  EXPECT_EQ(page_.Events()[0].code, 200);
}

// A class folder whose listing nests a value 999 levels deep is read; one
// 1,000 deep, where the JSON reader would throw, is refused: nothing is
// thrown and the page still hears of the folder, with an error.
TEST_F(CoursesMgrTest, AListingTooDeepToReadStillAnswersThePage) {
  qortest::TempDir dir;
  ASSERT_TRUE(qortest::HttpTestServer::MakeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem"));
  qortest::HttpTestServer server(dir / "cert.pem", dir / "key.pem");
  std::ofstream(dir / "config.xml") << "<business_info><AppID>app1</AppID><AppToken>tok</AppToken>"
                                       "<ServerIP>127.0.0.1</ServerIP><ServerPort>"
                                    << server.port() << "</ServerPort></business_info>";
  client::AppDocIml doc(dir.path() + "/");
  client::CourseListMgr::GetInstance()->SetCaFile(dir / "cert.pem");
  // Its destructor runs on every way out of the test, a failed ASSERT included. Being declared
  // after dir, it takes the certificate path back before the folder is removed.
  struct ResetCa {
    ~ResetCa() { client::CourseListMgr::GetInstance()->SetCaFile(""); }
  } reset_ca;
  auto listing = [](int depth) {
    // The root object, "data" and the item take three levels, "ext" a fourth.
    return R"({"statusCode":0,"data":[{"type":1,"id":121,"pid":500,"name":"deep.mp4","fullPath":"/deep.mp4",)"
           R"("fileSize":5,"unavailable":0,"ext":{"deep":)" +
           std::string(depth - 4, '[') + "1" + std::string(depth - 4, ']') + "}}]}";
  };
  // Depth 1,000 puts 996 arrays inside the four outer levels, depth 999 puts 995; one level
  // decides between refusal and a listed course.
  for (const int depth : {1000, 999}) {
    SCOPED_TRACE(depth);
    qortest::Answer answer;
    answer.body = listing(depth);
    server.SetAnswer("/Lumaroom/AppKey/app1/BusinessSystem/CloudDriver", answer);
    // Empties the list before each depth, so deep.mp4 can only come from the listing just served.
    client::CourseListMgr::GetInstance()->OnEnterClassRsp(Json::Value());
    page_.Clear();
    // Called directly rather than through GetTopFolder, so the work is done on this thread and the
    // page's event is there when the call returns.
    EXPECT_NO_THROW(mgr_->OnGetTopFolder(500, 0, false));
    ASSERT_FALSE(page_.Events().empty());
    const Page::Event answered = page_.Events().front();
    EXPECT_EQ("onGetCourses", answered.name);
    if (depth == 1000) {
      EXPECT_EQ(-1, answered.code);
      // The error answer still names the folder, so the page can tell which request failed.
      EXPECT_EQ(500, page_.Body("onGetCourses")["folderId"].asInt());
    } else {
      EXPECT_EQ(200, answered.code);
      EXPECT_NE(std::string::npos, answered.json.find("deep.mp4")) << answered.json;
    }
  }
}

// Slides whose page images can be fetched, one with a name that leads out.
const char kFiles[] = R"({"statusCode":0,"data":[
 {"type":1,"id":107,"pid":500,"name":"v.mp4","fullPath":"/v.mp4","fileSize":70,"unavailable":0,
  "downloadInfoList":[{"mediaStream":0,"url":"http://d/v"}]},
 {"type":1,"id":103,"pid":500,"name":"C.ppt","fullPath":"/C.ppt","fileSize":7,"unavailable":0,"ext":{"pageCount":3}},
 {"type":0,"id":203,"pid":500,"name":"C_ppt","fullPath":"/C_ppt","unavailable":0,"ext":{"sourceId":103}},
 {"type":1,"id":311,"pid":203,"name":"2-1.png","fullPath":"/C_ppt/2-1.png","fileSize":1,
  "downloadInfoList":[{"mediaStream":0,"url":"http://d/2 1.png"}]},
 {"type":1,"id":312,"pid":203,"name":"1-2.png","fullPath":"/C_ppt/1-2.png","fileSize":1,
  "downloadInfoList":[{"mediaStream":0,"url":"http://d/1-2.png"}]},
 {"type":1,"id":313,"pid":203,"name":"1-1.png","fullPath":"/C_ppt/1-1.png","fileSize":1,
  "downloadInfoList":[{"mediaStream":0,"url":"http://d/1-1.png"}]},
 {"type":1,"id":314,"pid":203,"name":"..\\..\\3-1.png","fullPath":"/C_ppt/x","fileSize":1,
  "downloadInfoList":[{"mediaStream":0,"url":"http://d/x.png"}]},
 {"type":1,"id":315,"pid":203,"name":"3-1.png","fullPath":"/C_ppt/3-1.png","fileSize":1,
  "downloadInfoList":[{"mediaStream":0,"url":"http://d/3-1.png"}]}
]})";

// One line per task, made of file id, course id, priority and url, in the order of the queue, so
// comparisons cover the order too.
std::vector<std::string> Tasks() {
  std::vector<std::string> out;
  for (const auto& task : vantor::HttpDownLoadManager::GetInstance()->Tasks()) {
    out.push_back(std::to_string(task->fileId) + "/" + std::to_string(task->courseId) + "/" +
                  std::to_string(task->priority) + "/" + task->url);
  }
  return out;
}

TEST_F(CoursesMgrTest, AFileWantedNowComesFromTheServerIntoTheCourseFolder) {
  qortest::NginxServer nginx{qortest::NginxServer::Options{}};
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  nginx.Put("d/1-2.png", "page two");
  std::string files = kFiles;
  const std::string base = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/d/";
  for (size_t at = files.find("http://d/"); at != std::string::npos; at = files.find("http://d/", at)) {
    files.replace(at, 9, base);
  }
  client::CourseListMgr* list = client::CourseListMgr::GetInstance();
  list->OnEnterClassRsp(Json::Value());
  list->OnAnalyResponse(files.c_str(), 0, 500);
  qortest::TempDir dir;
  vantor::HttpDownLoadManager* downloads = vantor::HttpDownLoadManager::GetInstance();
  // The fixture has stopped the downloader, so the queue can be emptied, the target folder set and
  // the task added before start() lets a worker take anything.
  downloads->ClearTasks();
  downloads->setDownloadPath(dir.path() + "/");
  mgr_->DwonloadCourseFileNow(203, 312);
  downloads->start();
  // The course's files live under its folder's id and name.
  const std::string target = dir.path() + "/500/C_ppt/1-2.png";
  // Polls for the file for up to 60 seconds; if it never comes, the read below yields an empty
  // string and the comparison fails.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !std::filesystem::exists(target) && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  downloads->stop();
  // Asking for one page also queues others of the course, for which this server has no file; they
  // must not be left for later tests.
  downloads->ClearTasks();
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ("page two", std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(CoursesMgrTest, CourseFilesAreQueuedByKindAndStayInsideTheFolder) {
  client::CourseListMgr* list = client::CourseListMgr::GetInstance();
  list->OnEnterClassRsp(Json::Value());
  list->OnAnalyResponse(kFiles, 0, 500);
  vantor::HttpDownLoadManager* downloads = vantor::HttpDownLoadManager::GetInstance();
  downloads->ClearTasks();
  list->VisitCourses([&](client::CourseListMgr::CourseMap& courses) { mgr_->DownloadCourseWare(courses); });
  // Pages in display order, never the video, never a name that leads out.
  EXPECT_EQ(Tasks(), (std::vector<std::string>{"313/203/0/http://d/1-1.png", "312/203/0/http://d/1-2.png",
                                               "311/203/0/http://d/2%201.png", "315/203/0/http://d/3-1.png"}));

  downloads->ClearTasks();
  // Course 0 is the whiteboard, which does not hold file 312, so nothing is queued.
  mgr_->DwonloadCourseFileNow(0, 312);
  EXPECT_TRUE(Tasks().empty());
  mgr_->DwonloadCourseFileNow(203, 312);
  // The file asked for goes to the front with priority 3, and the two pages queued along with it
  // get 2.
  EXPECT_EQ(Tasks(), (std::vector<std::string>{"312/203/3/http://d/1-2.png", "313/203/2/http://d/1-1.png",
                                               "315/203/2/http://d/3-1.png"}));

  // A missing page image is awaited and fetched; a finished one is shown.
  qortest::TempDir dir;
  CBusiDataMgr::GetInstance()->SetCourseFolder(dir.path());
  client::course::_qor_course_info slides;
  ASSERT_TRUE(list->GetCourse(203, slides));
  const client::course::_qor_course_file page = slides.files.at(313);
  const std::string local = dir.path() + slides.fullPath + page.name;
  downloads->ClearTasks();
  mgr_->PrepareCourseFile(203, kCoursePpt, local.c_str(), page);
  // The manager remembers file 313 as the one awaited, which is how it later recognises the
  // download state that matters.
  EXPECT_EQ(mgr_->GetDownloadTarget(), 313);
  ASSERT_FALSE(Tasks().empty());
  EXPECT_EQ(Tasks()[0], "313/203/3/http://d/1-1.png");
  EXPECT_TRUE(Media().empty());

  // The finished download is staged by hand: the file is put where it is expected, then the state
  // callback is called directly with status 3 and all bytes received.
  std::filesystem::create_directories(std::filesystem::path(local).parent_path());
  std::ofstream(local) << "png";
  vantor::HttpDownLoadManager::_task_info done;
  done.fileId = 313;
  done.courseId = 203;
  done.status = 3;
  done.totalSize = done.downloadedSize = 3;
  mgr_->onDownloadCourseStateCallback(&done, nullptr);
  EXPECT_EQ(Media(), std::vector<std::string>{"Play 203 " + local + " 0 2"});
  ASSERT_FALSE(page_.Events().empty());
  EXPECT_EQ(page_.Events().back().name, "onDownloadState");
  Json::Value state = page_.Body("onDownloadState");
  EXPECT_EQ(state["state"].asInt(), 3);
  // Page and step come from the awaited file, 1-1.png.
  EXPECT_EQ(state["page"].asInt(), 1);
  EXPECT_EQ(state["subpage"].asInt(), 1);
  EXPECT_EQ(state["type"].asInt(), kCoursePpt);
  // This body ends in a newline, unlike that of onGetCourses, which is compact.
  EXPECT_EQ(page_.Events().back().json.back(), '\n');

  // Another file's failures reach telemetry once, at the fifth attempt.
  coursetest::LogCapture pulvar(client::logger_names::kPulvarMgr);
  page_.Clear();
  vantor::HttpDownLoadManager::_task_info other;
  // File 311 is not the awaited one, so its failures are no news for the page, whose event list
  // stays empty.
  other.fileId = 311;
  other.courseId = 203;
  other.status = 4;
  int reports = 0;
  // Runs from the first failure to two beyond the fifth; reporting every failure would give 7
  // lines, and reporting each from the fifth on would give 3.
  for (int attempt = 1; attempt <= 7; ++attempt) {
    other.attempts = attempt;
    mgr_->onDownloadCourseStateCallback(&other, nullptr);
  }
  for (const std::string& line : pulvar->Lines()) reports += line.find("Enterclass and download file falied.") != std::string::npos;
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(page_.Events().empty());
}

// The whiteboard library in lesson preparation, tracing to a file: what the
// course manager asks of the whiteboard shows in what the library did.
class PreparedBoard {
 public:
  PreparedBoard() {
    // Tracing is turned on before the library starts, so that what it does while starting and
    // joining is in the file as well.
    tavlaSetTraceFlag(1, path_.c_str(), 0);
    tavlaUninitialize();  // left running by the pages of earlier tests
    TavlaCallbackInterface none{};
    started_ = tavlaInitialize(&none) == 0;
    // Preparation mode is set before joining, so the room is joined as a lesson being prepared.
    prepareClass(true);
    unsigned request = 0;
    joinRoom(&request, 0, "", 1);
  }
  ~PreparedBoard() {
    // The library is stopped only if it was started here, and before its trace is turned off; dir_
    // still exists at this point, as members outlive the destructor's body.
    if (started_) tavlaUninitialize();
    tavlaSetTraceFlag(0, path_.c_str(), 0);
  }
  bool started() const { return started_; }
  // Reads the whole file afresh, so the numbers are totals since the library started, not since
  // the last call. A line counts once however often it contains the text.
  int Count(const std::string& part) {
    std::ifstream file(path_);
    int n = 0;
    for (std::string line; std::getline(file, line);) n += line.find(part) != std::string::npos;
    return n;
  }

 private:
  qortest::TempDir dir_;
  // Built from dir_, which must therefore stay declared above it.
  std::string path_ = dir_.path() + "/tavla.log";
  bool started_ = false;
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(CoursesMgrTest, PlaybackOperationsShowShareAndTellTheClass) {
  coursetest::DbFixture db;
  coursetest::LogCapture log("CoursesMgr");
  CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  client::CourseListMgr* list = client::CourseListMgr::GetInstance();
  list->OnEnterClassRsp(Json::Value());
  list->OnAnalyResponse(kFiles, 0, 500);

  // Unknown course with sync: the recovery row first, then the log line.
  EXPECT_EQ(mgr_->play_course(kCoursePpt, "", 9999, true), 0);
  EXPECT_TRUE(log->Has("play_course. Not find in course list..."));
  EXPECT_EQ(coursetest::Sql(db.file(), "SELECT COUNT(*) FROM recovery"), "1\n");

  // The whiteboard course: 50 pages when opened, its own count when switched to.
  client::course::_qor_course_info board;
  PreparedBoard library;
  ASSERT_TRUE(library.started());
  const std::string bound = "bindLocalDoc(docpath:wb,pageNum:";
  if (list->GetCourse(0, board)) {
    mgr_->play_course(kCourseTavla, "wb", 0, false);
    // Without sync no document is bound in the library; the same call with sync binds one of 50
    // pages.
    EXPECT_EQ(0, library.Count(bound));
    mgr_->play_course(kCourseTavla, "wb", 0, true);
    EXPECT_EQ(1, library.Count(bound + "50,docType:0)"));
    mgr_->table_switch(kCourseTavla, "wb", 0);
    EXPECT_EQ(2, library.Count(bound));
    // At least one rather than exactly one: if the course's own count is 50 too, this text matches
    // both lines.
    EXPECT_LE(1, library.Count(bound + std::to_string(board.pageCount) + ",docType:0)"));
  }

  // Slides: page 2 with sync shows it and tells the class (action 2).
  char uuid[64] = {};
  // A session has to be open first, since an update for a course without a uuid is not sent.
  ASSERT_EQ(mgr_->SDK_BeginCourseware(500, 203, kCoursePpt, "C", "/C_ppt", uuid), 0);
  mgr_->course_goto_page(kCoursePpt, 203, 2, true);
  client::course::_qor_course_info slides;
  ASSERT_TRUE(list->GetCourse(203, slides));
  EXPECT_EQ(slides.curPage, 2);
  EXPECT_EQ(slides.curSubPage, 1);
  // Action 2, then 2 as time and 2 as number, and step 1, which the manager fills in since only
  // the page was given. Path, type and folder are left out of the comparison.
  EXPECT_EQ(g_sdk.Calls().back().rfind("Update uuid-203 2 2 2 1 ", 0), 0u) << g_sdk.Calls().back();
  // The slides are bound under their own whiteboard number, with their own page count.
  EXPECT_EQ(1, library.Count("bindLocalDoc(docpath:" + std::string(slides.tavlaNo) +
                             ",pageNum:" + std::to_string(slides.pageCount) + ",docType:0)"));

  // Media: no action word for 0 or 4; a switch without a player starts paused.
  EXPECT_EQ(mgr_->control_media(107, kCourseMp4, 0, false), -1);
  EXPECT_EQ(mgr_->control_media(107, kCourseMp4, 4, false), -1);
  EXPECT_TRUE(log->Has("control_media , type 4"));
  list->OnEnterClassRsp(Json::Value());
  list->OnAnalyResponse(kTree, 0, 500);  // the video with its stream
  client::MediaManager::GetInstance()->OnReset();
  client::MediaManager::GetInstance()->ClearCalls();
  page_.Clear();
  EXPECT_EQ(mgr_->table_switch(kCourseMp4, "", 107), 0);
  // Opened at position 1 and paused; switching to a video does not set it playing.
  EXPECT_EQ(Media(), std::vector<std::string>{"Play 107 http://m/v 1 4 paused"});
  EXPECT_EQ(page_.OwnStatuses(), std::vector<std::string>{"107:3"});
  client::MediaManager::GetInstance()->ClearCalls();
  EXPECT_EQ(mgr_->table_switch(kCourseMp4, "", 107), 0);  // now it has a player
  EXPECT_TRUE(Media().empty());

  // Status values outside 0..4 reach nobody.
  page_.Clear();
  mgr_->OnStatuChanged(107, 5);
  mgr_->OnStatuChanged(107, -1);
  mgr_->OnStatuChanged(107, 1);
  EXPECT_EQ(page_.OwnStatuses(), std::vector<std::string>{"107:1"});
}

TEST_F(CoursesMgrTest, NextStepAcrossAPageSharesThePageWithTheH5Side) {
  // The whiteboard in a lesson being prepared, showing a document of three
  // pages.
  PreparedBoard library;
  ASSERT_TRUE(library.started());
  client::TavlaMgr::GetInstance()->ShowDoc("slides", 3, 0, 1);
  client::CourseListMgr* list = client::CourseListMgr::GetInstance();
  list->OnEnterClassRsp(Json::Value());
  list->OnAnalyResponse(kFiles, 0, 500);
  CBusiDataMgr::GetInstance()->SetTavlaRoomId(777);
  // Page 1, step 2 is the last step of its page, so the next one is 2-1.png and the move crosses
  // to page 2.
  list->SetCoursePage(203, 1, 2);
  // The page message goes out with the transfer thread's next delivery on
  // the whiteboard channel.
  H5Course::CTransferMgr* transfer = H5Course::CTransferMgr::GetInstance();
  // Capturing begins before the transfer thread is started, so its first delivery is not missed.
  coursetest::LogCapture delivered(client::logger_names::kTransferManager);
  transfer->Initialize(300);
  CBusiDataMgr::GetInstance()->SetPrepareLesson(true);
  mgr_->PptNextAction(203);
  CBusiDataMgr::GetInstance()->SetPrepareLesson(false);
  const std::string sent = "TransferMsg call js. function = commTypeGetEncode, param = ";
  std::string batch;
  // The delivery happens on another thread at its own time, so the log is polled, for 60 seconds
  // at most.
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       batch.empty() && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    for (const std::string& line : delivered->Lines()) {
      // Keeps what follows the fixed beginning of the line, which is a JSON array of messages.
      if (line.rfind(sent, 0) == 0) batch = line.substr(sent.size());
    }
  }
  transfer->StopThread();
  // Waits until the thread has really ended, so it cannot write to the log capture once that goes
  // out of scope.
  transfer->WaitThreadExit();
  Json::Value messages, value;
  ASSERT_TRUE(Json::Reader().parse(batch, messages)) << batch;
  ASSERT_EQ(messages.size(), 1u);
  const Json::Value message = messages[0];
  EXPECT_EQ(message["type"].asString(), "h5_wb_page");
  // The value is JSON inside a JSON string and needs a second parse; its numbers are text as well,
  // so 777 is compared as "777".
  ASSERT_TRUE(Json::Reader().parse(message["value"].asString(), value));
  EXPECT_EQ(value["CID"].asString(), "777");
  EXPECT_EQ(value["curPage"].asString(), "2");
  EXPECT_EQ(value["textBookID"].asString(), "203");
  EXPECT_EQ(value["textBookType"].asString(), "1");
  // The library stands on page 2: its next page is 3.
  unsigned request = 0;
  // Asks the library itself where it stands. In a document of three pages, a next page of 3 is
  // possible only from page 2.
  EXPECT_EQ(0, gotoNextPage(&request));
  EXPECT_EQ(1, library.Count(",nextPageId:3"));
}

}  // namespace
