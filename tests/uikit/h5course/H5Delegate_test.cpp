// A page's three global courseware functions, called from page script in
// this renderer: the preparation gate, the argument check, courseware
// operations at the room test server, data reports as telemetry records,
// and the page actions (group PK sync, full screen, refresh).
#include "native/h5course/H5DelegateHandler.h"

#ifdef QOR_SIGNAL_SERVER

#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../pulvar/pulvar_sink.h"
#include "KitFolders.h"
#include "business/CBusiDataMgr.h"
#include "h5_page_fixture.h"
#include "h5courseware.pb.h"
#include "kit_h5_room.h"
#include "native/storage/LocalStorage.h"
#include "native/h5course/H5TavlaMgr.h"
#include "native/tavla/TavlaMgr.h"
#include "native/userstatus/UserClassStatusMgr.h"
#include "qortest_temp_dir.h"

namespace {

using client::CBusiDataMgr;
using qortest::KitH5Room;

class H5DelegateTest : public h5test::H5PageTest {
 protected:
  // The kit's local storage in a folder of this process's own: the suite's
  // other processes run these tests beside it in the same working folder,
  // and each one's TearDown clears "windowSize".
  static void SetUpTestSuite() {
    static qortest::TempDir* home = new qortest::TempDir;  // kept for the process: the folders are fixed once
    setenv("XDG_DATA_HOME", home->path().c_str(), 1);
    client::InitKitFolders();
  }
  void SetUp() override {
    ASSERT_FALSE(client::GetDataFolder().empty());
    busi()->SetPrepareLesson(false);
    busi()->SetUserId("7");
    busi()->SetClassId(123);
    busi()->SetGroupId(9);
    ASSERT_TRUE(room_.Start());
    H5PageTest::SetUp();
  }
  void TearDown() override {
    ::WriteLocalStorageFile("windowSize", "");
    busi()->SetPrepareLesson(false);
    room_.Stop();
    H5PageTest::TearDown();
  }
  static CBusiDataMgr* busi() { return CBusiDataMgr::GetInstance(); }
  // The script's outcome: "ok" or the exception's message.
  std::string Call(const std::string& call) {
    return Eval("(function() { try { " + call + "; return 'ok'; } catch (e) { return e.message; } })()");
  }
  long Room(const std::string& command) { return room_.server.RoomCommand(command); }
  void Join() {
    const int before = capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "on join h5tavla room. serialNum = ");
    ASSERT_EQ(0, H5Course::JoinH5Tavla(7, "123"));
    ASSERT_TRUE(capture_->WaitFor("on join h5tavla room. serialNum = ", before + 1));
  }

  qortest::PulvarSink sink_;
  KitH5Room room_;
};

TEST_F(H5DelegateTest, TheGateAndTheArgumentCheck) {
  busi()->SetPrepareLesson(true);
  EXPECT_EQ(Call("AcJs_get_encode()"), "ok");
  EXPECT_EQ(Call("h5DataReport('[{}]')"), "ok");
  EXPECT_TRUE(sink_.Loggers().empty());
  busi()->SetPrepareLesson(false);
  for (const char* call : {"AcJs_get_encode(5)", "h5DataReport()", "AcJs_get_func(null)"}) {
    EXPECT_EQ(Call(call), "Invalid arguments; first expeccting a string") << call;
  }
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute AcJs_get_encode([5])"));
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute h5DataReport()"));
  EXPECT_EQ(0u, room_.CourseWareCount());

  // Another name reaching the handler is not handled.
  CefRefPtr<client::H5DelegateHandler> handler = new client::H5DelegateHandler;
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  EXPECT_FALSE(handler->Execute("AcJs_other", nullptr, {}, retval, exception));
  EXPECT_TRUE(exception.empty());
}

TEST_F(H5DelegateTest, ACoursewareOperationReachesTheRoomForTheUserAndClass) {
  ASSERT_EQ(0, Room("core h5 member 123 43"));
  EXPECT_EQ(Call("AcJs_get_encode('[{\"type\":\"h5_global\",\"value\":{}}]')"), "ok");  // not joined: nothing
  Join();
  EXPECT_EQ(Call("AcJs_get_encode('[{\"type\":\"h5_global\",\"value\":{\"k\":1}}]')"), "ok");
  std::string body;
  ASSERT_TRUE(room_.WaitCourseWare(1, &body));
  businesspb::H5OperateReq req;
  ASSERT_TRUE(KitH5Room::Decode(body, &req));
  EXPECT_EQ(123u, req.classid());
  EXPECT_EQ(7u, req.userid());
  EXPECT_EQ(1u, room_.CourseWareCount());
}

TEST_F(H5DelegateTest, DataReportsBecomeOneRecordPerObject) {
  EXPECT_EQ(Call("h5DataReport('[{\"a\":1},7,null]')"), "ok");
  EXPECT_EQ(Call("h5DataReport('{\"a\":1}')"), "ok");  // not an array
  EXPECT_EQ(Call("h5DataReport('[')"), "ok");
  std::vector<std::string> reports;
  for (const Json::Value& a : sink_.Loggers()) {
    if (a[1].asString() == "H5DataReport") reports.push_back(a[4].asString());
  }
  Json::Value first(Json::objectValue), second(Json::objectValue);
  first["a"] = 1;
  first["client_record"] = "living";
  second["client_record"] = "living";
  EXPECT_EQ(reports, (std::vector<std::string>{first.toStyledString(), second.toStyledString()}));
}

TEST_F(H5DelegateTest, PageActions) {
  // Group PK sync with the user id's low 32 bits, then the walk ends.
  Join();
  busi()->SetUserId("4294967297");
  EXPECT_EQ(Call("AcJs_get_func('[{\"type\":\"pksync\"},{\"type\":\"fullscreen\",\"status\":\"0\"}]')"), "ok");
  std::string body;
  ASSERT_TRUE(room_.WaitCourseWare(2001, &body));
  businesspb::H5PKSyncReq pk;
  ASSERT_TRUE(KitH5Room::Decode(body, &pk));
  EXPECT_EQ(1u, pk.userid());
  EXPECT_EQ(123u, pk.classid());
  EXPECT_EQ(9u, pk.roundid());
  EXPECT_TRUE(TakeSent().empty());
  busi()->SetUserId("7");

  // Full screen: status "1" restores, "2" does nothing and still ends the
  // walk; an object is not a list.
  ::WriteLocalStorageFile("windowSize", "");
  EXPECT_EQ(Call("AcJs_get_func('[{\"type\":\"fullscreen\",\"status\":\"1\"}]')"), "ok");
  EXPECT_EQ(::ReadLocalStorageFile("windowSize"), "0");
  EXPECT_EQ(TakeSent(), std::vector<std::string>{"RestoreWindow"});
  EXPECT_EQ(Call("AcJs_get_func('[{\"type\":\"fullscreen\",\"status\":\"2\"},{\"type\":\"refresh\"}]')"), "ok");
  EXPECT_EQ(Call("AcJs_get_func('{\"type\":\"refresh\"}')"), "ok");
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(::ReadLocalStorageFile("windowSize"), "0");

  // Refresh, then maximise; the group PK entry after them is not reached.
  client::TavlaMgr::GetInstance()->JoinRoom(1000);
  ASSERT_FALSE(room_.server.WaitRoomLine({"32 ", "JoinRoomReq", "roomID: 1000"}).empty());
  // In the room once the library has the answer (it refuses a member query
  // before): only then does a leave go out.
  unsigned query = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (getRoomMember(&query, 1000) == 368132 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const size_t pk_before = room_.CourseWareCount();
  EXPECT_EQ(Call("AcJs_get_func('[{\"type\":\"refresh\"},{\"type\":\"fullscreen\",\"status\":\"0\"},"
                 "{\"type\":\"pksync\"}]')"),
            "ok");
  EXPECT_EQ(TakeSent(), (std::vector<std::string>{"onRefreshClient", "MaxmizeWindow"}));
  EXPECT_EQ(::ReadLocalStorageFile("windowSize"), "1");
  EXPECT_EQ(client::UserClassStatusMgr::GetInstance()->GetClassReason(), client::QOR_CLASS_REASON_REFRESH);
  EXPECT_FALSE(room_.server.WaitRoomLine({"32 ", "LeaveRoomReq"}).empty());  // the whiteboard room left
  EXPECT_EQ(room_.CourseWareCount(), pk_before);
  int refreshes = 0;
  for (const Json::Value& a : sink_.Events()) {
    if (a[1].asString() != "zud_refresh") continue;
    ++refreshes;
    EXPECT_EQ(a[2].asString(), "RefreshClient");
    EXPECT_EQ(a[3].asInt(), 128);
    EXPECT_EQ(a[4].asString(), "3");
    EXPECT_EQ(a[5].asInt(), 6030000);
  }
  EXPECT_EQ(refreshes, 1);
}

// The page's list is read inside one more object: a list whose value lies
// 999 levels deep would lie 1,000 deep there, where the JSON reader throws,
// so it is refused and its actions are not run; one level less is read.
TEST_F(H5DelegateTest, ActionListsTooDeepForTheReaderAreRefused) {
  auto actions = [](int depth) {
    return "[{\"type\":\"fullscreen\",\"status\":\"1\"}," + std::string(depth - 1, '[') + "1" +
           std::string(depth - 1, ']') + "]";
  };
  ::WriteLocalStorageFile("windowSize", "");
  EXPECT_EQ(Call("AcJs_get_func('" + actions(999) + "')"), "ok");
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(::ReadLocalStorageFile("windowSize"), "");
  EXPECT_EQ(Call("AcJs_get_func('" + actions(998) + "')"), "ok");
  EXPECT_EQ(TakeSent(), std::vector<std::string>{"RestoreWindow"});
  EXPECT_EQ(::ReadLocalStorageFile("windowSize"), "0");
}

}  // namespace

#endif  // QOR_SIGNAL_SERVER
