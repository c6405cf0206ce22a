// The H5 transfer thread's deliveries into the pages of this renderer, and
// the page-call functions.
#include "native/h5course/CTransferMgr.h"

#include <json/json.h>

#include <string>
#include <thread>

#include "h5_page_fixture.h"

namespace {

using h5test::H5PageTest;

std::string Styled(const std::string& json) {
  Json::Value value;
  Json::Reader().parse(json, value);
  return value.toStyledString();
}

// A class entry of an earlier test starts the transfer thread: these tests
// start and end without one.
class H5TransferTest : public H5PageTest {
 protected:
  void SetUp() override {
    Stop();
    H5PageTest::SetUp();
  }
  void TearDown() override {
    Stop();
    H5PageTest::TearDown();
  }
  static void Stop() {
    H5Course::CTransferMgr::GetInstance()->StopThread();
    H5Course::CTransferMgr::GetInstance()->WaitThreadExit();
  }
};

TEST_F(H5TransferTest, QueuedMessagesReachThePagesOncePerIntervalAsOneArray) {
  H5Course::CTransferMgr* transfer = H5Course::CTransferMgr::GetInstance();
  CefRefPtr<CefV8Context> second = OpenPage(2);
  Eval("window.calls = []; window.H5WbSDK = { commTypeGetEncode: function(n, t) { calls.push(['wb', n, t]); } };"
       " window.comm_type_get_encode = function(n, t) { calls.push(['cw', n, t]); }; 0");
  Eval(second, "window.calls = []; window.comm_type_get_encode = function(n, t) { calls.push(['cw', n, t]); }; 0");

  transfer->TransferMsg(0, true, R"({"early":1})", true);  // not in a class: dropped
  transfer->TransferMsg(0, true, "[1,2]", true);
  transfer->TransferMsg(0, false, "abc", true);
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "TransferMsg json error"), 2);

  transfer->Initialize(300);
  transfer->Initialize(300);
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "TransferManager is workking"), 1);
  transfer->TransferMsg(0, true, R"({"m":"A"})", true);
  transfer->TransferMsg(0, false, R"({"m":"D"})", true);
  transfer->TransferMsg(0, true, R"({"m":"B"})", true);
  transfer->TransferMsg(0, true, R"({"m":"C"})", true);
  ASSERT_TRUE(RunUntil("String(calls.length === 2)")) << Eval("JSON.stringify(calls)");
  // The whiteboard's array first, then the courseware's, each indented JSON
  // in Base64.
  EXPECT_EQ(Eval("calls[0][0] + calls[1][0]"), "wbcw");
  EXPECT_EQ(Eval("calls[0][2]"), Base64Of(Styled(R"([{"m":"A"},{"m":"B"},{"m":"C"}])")));
  EXPECT_EQ(Eval("calls[1][2]"), Base64Of(Styled(R"([{"m":"D"}])")));
  // Both pages take the courseware call, with consecutive numbers.
  EXPECT_EQ(Eval(second, "String(calls.length)"), "1");
  const int first = std::atoi(Eval("String(calls[1][1])").c_str());
  EXPECT_EQ(Eval(second, "String(calls[0][1])"), std::to_string(first + 1));

  // Not queued: the object itself, at once.
  transfer->TransferMsg(0, false, R"({"now":1})", false);
  EXPECT_EQ(Eval("calls[2][0] + ':' + calls[2][2]"), "cw:" + Base64Of(Styled(R"({"now":1})")));

  // A stop discards what waits.
  transfer->TransferMsg(0, true, R"({"m":"lost"})", true);
  transfer->TransferMsg(0, false, R"({"m":"lost"})", true);
  transfer->StopThread();
  transfer->WaitThreadExit();
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Stop transferMsg"), 1);
  Drain();
  EXPECT_EQ(Eval("String(calls.length)"), "3");
}

TEST_F(H5TransferTest, EveryPageVisitedTakesACallNumberReceiverOrNot) {
  CefRefPtr<CefV8Context> bare = OpenPage(2);
  CefRefPtr<CefV8Context> third = OpenPage(3);
  const std::string receiver =
      "window.calls = []; window.H5WbSDK = { commTypeGetEncode: function(n, t) { calls.push([n, t]); } }; 0";
  Eval(receiver);
  Eval(bare, "window.calls = []; 0");  // no H5WbSDK
  Eval(third, receiver);
  // From another thread: the call hops to the renderer thread.
  std::thread([] { H5Course::CallH5WbSdkEncode(std::make_shared<const std::string>("hello")); }).join();
  ASSERT_TRUE(RunUntil(third, "String(calls.length === 1)"));
  EXPECT_EQ(Eval("calls[0][1]"), "hello");  // page calls pass the text as given
  // The page without the receiver still used up the number between.
  const int first = std::atoi(Eval("String(calls[0][0])").c_str());
  EXPECT_EQ(Eval(third, "String(calls[0][0])"), std::to_string(first + 2));
  EXPECT_EQ(Eval(bare, "String(calls.length)"), "0");
}

}  // namespace
