// The class-lifecycle requests of the page against an SDK that is not
// signed in: they still keep the record, telemetry and the launcher in step.
#include "business/BusinessClassRequests.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <string>

#include "KitFolders.h"
#include "QorUiKit.h"
#include "business/CBusiDataMgr.h"
#include "business_test_support.h"
#include "TavlaSdk.h"
#include "native/tavla/TavlaMgr.h"
#include "../pulvar/pulvar_sink.h"
#include "fresh_process.h"

namespace {

using businesstest::LogCapture;
using client::CBusiDataMgr;
namespace biz = client::business;

std::atomic<int> g_launcher{-1};
void OnEnter(std::int32_t code) { g_launcher = code; }

class ClassRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor_callbacks callbacks{};
    callbacks.onEnterClassRoom = &OnEnter;
    client::SetLauncherCallbacks(&callbacks);
  }
  qortest::PulvarSink sink_;
  LogCapture business_{"business"};
};

// Joins the library answers on the joining thread itself: only a join in
// lesson preparation does.
std::atomic<int> g_joined_here{0};
thread_local bool t_joining = false;
void OnJoin(unsigned, int code, const char*) {
  if (t_joining && code == 200) ++g_joined_here;
}
bool JoinAnsweredAtOnce() {
  const int before = g_joined_here.load();
  unsigned request = 0;
  t_joining = true;
  joinRoom(&request, 5, "", 1);
  t_joining = false;
  return g_joined_here.load() > before;
}

TEST_F(ClassRequestsTest, PreparationRefusesBeginEndAndMessagesUntilTheEntry) {
  // The whiteboard library takes the preparation mode and leaves it.
  TavlaCallbackInterface table{};
  table.onJoinRoom = &OnJoin;
  tavlaUninitialize();  // left running by the pages of earlier tests
  ASSERT_EQ(0, tavlaInitialize(&table));
  biz::Sdk_PrepareLesson(7, "s", "c", "u", "x");
  EXPECT_TRUE(CBusiDataMgr::GetInstance()->IsPrepareLesson());
  EXPECT_TRUE(JoinAnsweredAtOnce());
  EXPECT_EQ(1, biz::Sdk_BeginClassReq(7, "s", "c"));
  EXPECT_EQ(1, biz::Sdk_EndClassReq(7, "s", "c", 0));
  EXPECT_EQ(1, biz::Sdk_SendMsgReq(7, "s", "c", "[]", "hi", 1));
  EXPECT_FALSE(business_.MineHas("Begin Class. result = "));
  EXPECT_FALSE(business_.MineHas("End Class. result = "));
  EXPECT_FALSE(business_.MineHas("SendMsgReq. result = "));
  EXPECT_TRUE(sink_.Events().empty());

  const int code = biz::Sdk_EnterClassReq(7, "s", "c", "alice", "x", client::QOR_CLASS_REASON_DEFAULT);
  EXPECT_FALSE(CBusiDataMgr::GetInstance()->IsPrepareLesson());
  EXPECT_FALSE(JoinAnsweredAtOnce());
  const int begun = biz::Sdk_BeginClassReq(7, "s", "c");
  EXPECT_NE(1, begun);
  EXPECT_TRUE(business_.MineHas("Begin Class. result = " + std::to_string(begun)));
  EXPECT_EQ(0, tavlaUninitialize());
  (void)code;
}

// Earlier tests sign in: nobody has in a fresh process.
TEST_F(ClassRequestsTest, AnEntryThatDoesNotStartIsReportedAndTheLauncherStillHears100) {
  if (!qortest::InFreshProcess()) return;
  const int code = biz::Sdk_EnterClassReq(5001, "s", "c", "alice", "x", client::QOR_CLASS_REASON_DEFAULT);
  ASSERT_NE(0, code);  // nobody signed in
  EXPECT_TRUE(business_.MineHas("Enter Class. result = " + std::to_string(code)));
  EXPECT_EQ(100, g_launcher.load());
  bool reported = false;
  for (const Json::Value& a : sink_.Events()) {
    if (a[1].asString() != "zud_enterclass" || a[5].asInt() != 6010001) continue;
    const Json::Value report = qortest::ParseJson(a[8].asString());
    reported = report["code"].asInt() == code && report["classid"].asUInt64() == 5001u &&
               report["userName"].asString() == "alice";
  }
  EXPECT_TRUE(reported);
}

TEST_F(ClassRequestsTest, LeaveRequestLogsTheReasonAndItsCode) {
  const int code = biz::Sdk_LeaveClassReq(5001, "s", "c");
  EXPECT_TRUE(business_.MineHas("Sdk_LeaveClassReq enter_exit_class_reason: "));
  EXPECT_TRUE(business_.MineHas("Leave Class. result = " + std::to_string(code)));
  bool reported = false;
  for (const Json::Value& a : sink_.Events()) {
    reported |= a[1].asString() == "zud_leaveclass" && a[2].asString() == "onleaveclassrsp" && a[8].asString() == "c";
  }
  EXPECT_TRUE(reported);
}

}  // namespace
