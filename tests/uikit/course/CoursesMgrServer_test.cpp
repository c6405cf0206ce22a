// The courseware manager on the kit's shared signalling SDK, signed in to the
// signalling test server: a teacher's request reaches the server, and the
// server's courseware notices reach the page through the SDK's own
// courseware thread, in their stamped order.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuvsdkCallbacks.h"
#include "QuvsdkClassExports.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "business/CBusiDataMgr.h"
#include "course_fixture.h"
#include "courseware/courseware.pb.h"
#include "kit_signal_server.h"
#include "native/course/CourseListMgr.h"
#include "native/course/CoursesMgr.h"
#include "native/player/MediaManager.h"
#include "native/tavla/TavlaMgr.h"

namespace {

using client::CBusiDataMgr;
using client::course::CoursesMgr;
using qortest::KitSignalServer;
using qortest::ServerFrame;

constexpr uint32_t kCoursewareRequestProto = 26;  // requests and their answers
constexpr uint32_t kCoursewareProto = 27;         // notices

// The page's course object; notes the thread each event arrived on.
class Page : public client::course::ICourseBusiness {
 public:
  // Called on the SDK's thread while the test waits on its own, so the event is stored under the
  // lock before the waiter is woken. A null json is kept as an empty string.
  void BusinessResponse(const char* name, const char* json, int) override {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back({name, json != nullptr ? json : "", std::this_thread::get_id()});
    changed_.notify_all();
  }
  void UpdateCoursePage(int64_t, int) override {}
  void OnStatuChanged(int64_t, int) override {}
  struct Event {
    std::string name, json;
    std::thread::id thread;
  };
  // Gives false if the events have not come within kWait. The condition is tested before waiting,
  // so events that came earlier count too.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, KitSignalServer::kWait, [&] { return events_.size() >= count; });
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

std::string Framed(const google::protobuf::MessageLite& m) { return vantor::proto::EncodeDelimited(m); }
// Frames twice: the message goes framed into the wrapper's data, and the wrapper with its type is
// framed again. A reader has to undo both layers, as the teacher's test does.
std::string Wrapped(uint32_t type, const google::protobuf::MessageLite& m) {
  comm::MsgDataInner w;
  w.set_msgtype(type);
  w.set_data(Framed(m));
  return Framed(w);
}

// Stamp and time rise together, so sequence 2 gets time 1002 and ordering by either gives the same
// result. Class 7 and school s1 are the ones SetUp puts the user in.
businesspb::ClientCoursewareInfo Client(const std::string& uuid, int type, int32_t sequence) {
  businesspb::ClientCoursewareInfo c;
  c.set_uuid(uuid);
  c.mutable_useridext()->set_userid(9);
  c.mutable_useridext()->set_classid(7);
  c.mutable_useridext()->set_schoolid("s1");
  c.set_action(1);
  c.set_path("/p");
  c.set_coursewaretype(type);
  c.set_sequencetime(1000 + sequence);
  c.set_sequence(sequence);
  return c;
}
businesspb::CloudDriverItem Server(uint64_t id) {
  businesspb::CloudDriverItem s;
  s.set_id(id);
  s.set_type(1);
  s.set_name("N");
  return s;
}

class CoursesMgrServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The SDK's own courseware functions, whatever an earlier test put in.
    client::course::GetCoursewareSdk() = {&::BeginCourseware, &::UpdateCourseware, &::EndCourseware,
                                          &::SetCoursewareCallbackFunction};
    CoursesMgr::SetRequestPauseForTesting(0);
    CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
    busi->SetPrepareLesson(false);
    // The manager sends requests, and a student takes notices, in a class that has begun and is
    // not being prepared, so both settings are needed by the tests below.
    busi->SetClassStatus(client::kClassBegun);
    busi->SetClassId(7);
    busi->SetMainClassId(7);
    busi->SetClassCode("c1");
    busi->SetSchoolId("s1");
    busi->SetUserId("u1");
    // A student opens courses on the server's notices; the teacher's test switches the role for
    // itself.
    busi->SetRole(client::kRoleStudent);
    busi->SetCourseFolder((std::filesystem::temp_directory_path() / "course-test/").string());
    client::CourseListMgr::GetInstance()->OnEnterClassRsp(Json::Value());
    client::MediaManager::GetInstance()->OnReset();
    client::MediaManager::GetInstance()->ClearCalls();
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(server_.SignIn(42, "alice"));
    // Notices travel from the SDK through this callback table to the registered page, so both have
    // to be in place before anything is pushed.
    client::course::InitCoursewareCallback();
    client::course::RegisterCourseBusiness(&page_);
  }
  // page_ is a member and notices arrive on another thread, so it has to leave the set before the
  // fixture destroys it.
  void TearDown() override { client::course::UnregisterCourseBusiness(&page_); }

  KitSignalServer server_;
  Page page_;
};

TEST_F(CoursesMgrServerTest, ServerNoticesReachThePageFromTheSdksCoursewareThread) {
  // Pushed out of order: the SDK plays them by their stamps, one at a time.
  // Its play position is the process's: a run goes on from where the last
  // one left it.
  static int32_t played = 0;
  // Each run uses two stamps: the first run in a process takes 1 and 2, a repeated one 3 and 4.
  const int32_t first = played + 1;
  played += 2;
  businesspb::EndCoursewareNotification end;
  *end.mutable_info() = Client("e1", kCourseH5, first + 1);
  *end.mutable_serverinfo() = Server(1);
  businesspb::BeginCoursewareNotification begin;
  *begin.mutable_info()->mutable_serverinfo() = Server(203);
  *begin.mutable_info()->mutable_clientinfo() = Client("b1", kCoursePpt, first);
  // The end goes out first although it carries the higher stamp; playing in order of arrival would
  // put onEndCoursewareNtf in events[0].
  ASSERT_EQ(1, server_.PushOf(kCoursewareProto, Wrapped(2, end)));
  ASSERT_EQ(1, server_.PushOf(kCoursewareProto, Wrapped(1, begin)));

  ASSERT_TRUE(page_.WaitFor(2));
  const std::vector<Page::Event> events = page_.Events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("onBeginCoursewareNtf", events[0].name);
  EXPECT_EQ("onEndCoursewareNtf", events[1].name);
  Json::Value ended;
  ASSERT_TRUE(Json::Reader().parse(events[1].json, ended));
  EXPECT_EQ(kCourseH5, ended["type"].asInt());
  EXPECT_EQ(1, ended["id"].asInt());
  // Both events came on one thread, and the next check shows that it is not the test's.
  EXPECT_EQ(events[0].thread, events[1].thread);
  EXPECT_NE(std::this_thread::get_id(), events[0].thread);
  // The uuid from the begin notice is kept for course 203; the end that followed was for course 1
  // and leaves it alone.
  EXPECT_EQ("b1", CoursesMgr::GetInstance()->GetUuid(203));
}

TEST_F(CoursesMgrServerTest, ATeachersBeginReachesTheServerWithTheUuidItReturns) {
  CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  // Taken before the request, so that WaitFor looks only at frames received from here on and skips
  // those of the sign-in.
  const size_t from = server_.received_count();
  char uuid[64] = {};
  ASSERT_EQ(0, CoursesMgr::GetInstance()->SDK_BeginCourseware(5, 0, kCoursePpt, "deck", "/p/deck.ppt", uuid));
  ASSERT_NE('\0', uuid[0]);
  ServerFrame request;
  ASSERT_TRUE(server_.WaitFor(kCoursewareRequestProto, &request, {}, from));
  comm::MsgDataInner wrapper;
  ASSERT_TRUE(KitSignalServer::Body(request, &wrapper));
  EXPECT_EQ(1u, wrapper.msgtype());
  businesspb::BeginCoursewareReq sent;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &sent));
  const businesspb::ClientCoursewareInfo& info = sent.info().clientinfo();
  // The uuid handed back to the caller has to be the one on the wire, since updates and ends name
  // the session by it.
  EXPECT_EQ(uuid, info.uuid());
  EXPECT_EQ("/p/deck.ppt", info.path());
  EXPECT_EQ(kCoursePpt, info.coursewaretype());
  EXPECT_EQ(7, info.useridext().classid());
  EXPECT_EQ("s1", info.useridext().schoolid());
  EXPECT_EQ("deck", sent.info().serverinfo().name());
}

}  // namespace
