// The route path end to end: requests leave through the signalling SDK to
// the room test server behind the signalling test server, answers, route
// failures and the room's relays come back through the route callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RouteFixture.h"
#include "TavlaCallbackInterface.h"

namespace {

using qorpeer::RoomRule;
using tavlatest::Journal;

std::atomic<int64_t> g_mono{5000000};
int64_t Mono() { return g_mono.load(); }

// The check-time-out flag of each route send, by the wrapper's type code,
// on its way to the SDK's own route function.
std::mutex g_flagsLock;
std::vector<std::pair<int32_t, bool>> g_flags;
int RecordingRoute(uint32_t* no, int32_t module, int32_t type, const char* body, uint32_t length,
                   const char* router, bool checkTimeOut, int32_t unused, bool front) {
  {
    std::lock_guard<std::mutex> hold(g_flagsLock);
    g_flags.emplace_back(type, checkTimeOut);
  }
  return RouteModuleMessageEx(no, module, type, body, length, router, checkTimeOut, unused, front);
}
std::vector<std::pair<int32_t, bool>> Flags() {
  std::lock_guard<std::mutex> hold(g_flagsLock);
  return g_flags;
}

class RouteEndToEndTest : public tavlatest::RouteRoomTest {
 protected:
  void SetUp() override {
    RouteRoomTest::SetUp();
    g_tavlacbInterface.onGotoPage = [](unsigned id, int code, int page, int count) {
      Journal::Get().Add("onGotoPage(" + std::to_string(id) + "," + std::to_string(code) + "," +
                         std::to_string(page) + "," + std::to_string(count) + ")");
    };
    g_tavlacbInterface.onShareDoc = [](unsigned id, int code, int doc, int page) {
      Journal::Get().Add("onShareDoc(" + std::to_string(id) + "," + std::to_string(code) + "," +
                         std::to_string(doc) + "," + std::to_string(page) + ")");
    };
    g_tavlacbInterface.onPulvarReport = [](const char* tag, int level, int code, const char* msg, const char* ext) {
      Journal::Get().Add(std::string("onPulvarReport(") + tag + "," + std::to_string(level) + "," +
                         std::to_string(code) + "," + msg + "," + ext + ")");
    };
  }
  void TearDown() override {
    RouteRoomTest::TearDown();
    tavla::SetRoomMonotonicClockForTesting(nullptr);
  }

  // A page turn of the shown board, sent as the room service sends one.
  uint32_t SendGotoPage(int32_t page) {
    GotoPageReq turn;
    const int32_t id = svc->fillReqHeader(*turn.mutable_head(), kRouteRoom);
    turn.set_docid(0);
    turn.set_pageindex(page);
    svc->sendRequest(turn, id, kRouteRoom);
    return static_cast<uint32_t>(id);
  }
  void PlayStroke(int32_t seq) {
    TavlaDrawReq draw;
    draw.mutable_head();
    draw.mutable_data()->set_drawid("u2-" + std::to_string(seq));
    draw.mutable_data()->set_docid(0);
    draw.mutable_data()->set_pageindex("1");
    core.PlayRequest(kRouteRoom, "u2", draw, seq);
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  // The relayed strokes of "u2" dispatched so far, in order.
  static std::vector<std::string> Played() {
    std::vector<std::string> out;
    for (const auto& l : Journal::Get().Lines())
      if (l.rfind("dispatch 21 u2#", 0) == 0) out.push_back(l.substr(15));
    return out;
  }
  static bool WaitPlayed(size_t n) {
    return Journal::Get().WaitFor([&](const std::vector<std::string>& lines) {
      size_t played = 0;
      for (const auto& l : lines) played += l.rfind("dispatch 21 u2#", 0) == 0 ? 1 : 0;
      return played >= n;
    });
  }
};

TEST_F(RouteEndToEndTest, PointerStrokesLeaveAsRoutedDrawRequests) {
  Frame();  // lays out the page the pointer lands on
  mgr->handleActionDown(40, 150);
  for (int x = 60; x <= 360; x += 20) mgr->handleActionMove(static_cast<float>(x), 150);
  mgr->handleActionUP(360, 150);
  ASSERT_TRUE(core.WaitReceived("TavlaDrawReq", 1));
  // The final piece closes the stroke; the room echoes each piece back,
  // and the own echoes are dropped.
  ASSERT_TRUE(core.WaitFor([&] {
    for (const auto& r : core.ReceivedOf("TavlaDrawReq"))
      if (static_cast<const TavlaDrawReq&>(*r.message).data().isfinal()) return true;
    return false;
  }));
  const auto routed = RoutedRequests();
  int draws = 0;
  for (const auto& r : routed) {
    if (r.name != "TavlaDrawReq") continue;
    ++draws;
    EXPECT_EQ("1000", r.router);
    EXPECT_EQ(11, r.msgType);
    EXPECT_EQ(kUser, static_cast<const TavlaDrawReq&>(*r.msg).head().userid());
  }
  EXPECT_GE(draws, 1);

  // Type -1 travels as 0.
  RoomSetStateReq other;
  const int32_t id = svc->fillReqHeader(*other.mutable_head(), kRouteRoom);
  other.set_key("k");
  other.set_value("v");
  svc->sendRequest(other, id, kRouteRoom);
  ASSERT_TRUE(core.WaitReceived("RoomSetStateReq", 1));
  EXPECT_EQ(0, core.ReceivedOf("RoomSetStateReq")[0].msgType);

  // Prepare mode and the private board send nothing: the next request the
  // room sees is the page turn that follows them.
  const size_t before = core.Received().size();
  svc->prepareMode = true;
  mgr->handleActionDown(40, 100);
  mgr->handleActionUP(300, 100);
  SendGotoPage(2);
  svc->prepareMode = false;
  ctx()->isLocalBoard = 1;
  SendGotoPage(3);
  ctx()->isLocalBoard = 0;
  const uint32_t sent = SendGotoPage(4);
  ASSERT_TRUE(core.WaitReceived("GotoPageReq", 1));
  const auto all = core.Received();
  ASSERT_EQ(before + 1, all.size());
  EXPECT_EQ(4, static_cast<const GotoPageReq&>(*all.back().message).pageindex());
  // Nothing of it reached the host as a failure either; the answer to the
  // turn that went may already be there.
  const std::string answered = "onGotoPage(" + std::to_string(sent) + ",200,";
  for (const auto& line : Journal::Get().Lines()) {
    if (line.rfind(answered, 0) == 0) continue;
    EXPECT_EQ(std::string::npos, line.find("on")) << line;
  }
  // The own page turn comes back as a relay and is dispatched at once.
  EXPECT_TRUE(Journal::Get().WaitLine("dispatch 20"));
  for (const auto& line : Journal::Get().Lines()) EXPECT_NE("dispatch 21", line.substr(0, 11)) << line;
}

TEST_F(RouteEndToEndTest, RouteFailuresReachTheHostWithTheSendersRequestId) {
  RoomRule fail;
  fail.kind = RoomRule::Kind::kRouteError;
  fail.code = 408;
  core.QueueRule("GotoPageReq", fail);
  const uint32_t id = SendGotoPage(2);
  const std::string line = "onGotoPage(" + std::to_string(id) + ",408,-1,-1)";
  ASSERT_TRUE(Journal::Get().WaitLine(line)) << Journal::Get().Dump();
  // Entered on the signalling SDK's thread: neither the test's nor the
  // room service's dispatch thread.
  const std::thread::id on = Journal::Get().ThreadOf(line);
  EXPECT_NE(std::this_thread::get_id(), on);

  // Reason 0 is a success: the answer is dispatched.
  RoomRule zero;
  zero.routeCode = 0;
  core.QueueRule("GotoPageReq", zero);
  SendGotoPage(3);
  ASSERT_TRUE(Journal::Get().WaitLine("dispatch 8"));
  EXPECT_NE(on, Journal::Get().ThreadOf("dispatch 8"));

  // A refused share reaches onShareDoc.
  fail.code = 403;
  core.QueueRule("ShareDocReq", fail);
  ShareDocReq share;
  const int32_t shareId = svc->fillReqHeader(*share.mutable_head(), kRouteRoom);
  share.set_docid(0);
  share.set_pageindex(1);
  svc->sendRequest(share, shareId, kRouteRoom);
  EXPECT_TRUE(Journal::Get().WaitLine("onShareDoc(" + std::to_string(shareId) + ",403,-1,-1)"));
}

TEST_F(RouteEndToEndTest, TextAndImageDataAskTheSdkToWatchForTheirAnswersStrokesDoNot) {
  {
    std::lock_guard<std::mutex> hold(g_flagsLock);
    g_flags.clear();
  }
  const tavla::RouteModuleMessageExFn before = pFnRouteModuleMessage.exchange(&RecordingRoute);
  struct Restore {
    tavla::RouteModuleMessageExFn fn;
    ~Restore() { pFnRouteModuleMessage = fn; }
  } restore{before};
  Frame();
  ASSERT_EQ(0, mgr->addText(100, 100, "Merhaba", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 20, 0, "", 0));
  ASSERT_EQ(0, mgr->addImageBase64URL(40, 60, 0, 0, "AAAA/w==", 1, 1));
  mgr->handleActionDown(40, 150);
  mgr->handleActionUP(300, 150);
  ASSERT_TRUE(core.WaitReceived("GeneralMessage", 1));
  ASSERT_TRUE(core.WaitReceived("TavlaDrawReq", 2));
  const auto flags = Flags();
  ASSERT_GE(flags.size(), 3u);
  // The text (a draw request), the image data (a general message), then
  // the stroke's draw requests.
  EXPECT_EQ(std::make_pair(11, true), flags[0]);
  EXPECT_EQ(std::make_pair(20, true), flags[1]);
  for (size_t i = 2; i < flags.size(); ++i) EXPECT_EQ(std::make_pair(11, false), flags[i]) << i;
}

TEST_F(RouteEndToEndTest, JitterBufferOrdersAPlayedMember) {
  tavla::SetRoomMonotonicClockForTesting(&Mono);
  core.PlayMember(kRouteRoom, "u2");
  for (int32_t seq : {5, 7, 6}) PlayStroke(seq);
  ASSERT_TRUE(WaitPlayed(3));
  EXPECT_EQ((std::vector<std::string>{"5", "6", "7"}), Played());

  // 8 never comes: 9 plays once the injected clock passes 3 s, the gap is
  // reported once, and a late 8 is dropped.
  PlayStroke(9);
  ASSERT_TRUE(core.WaitFor([&] { return svc->pendingCount() == 1; }));
  g_mono += 3001;
  ASSERT_TRUE(WaitPlayed(4));
  EXPECT_EQ("9", Played().back());
  PlayStroke(8);
  PlayStroke(10);
  ASSERT_TRUE(WaitPlayed(5));
  EXPECT_EQ((std::vector<std::string>{"5", "6", "7", "9", "10"}), Played());
  int reports = 0;
  for (const auto& l : Journal::Get().Lines()) {
    if (l.rfind("onPulvarReport", 0) != 0) continue;
    ++reports;
    EXPECT_EQ(
        "onPulvarReport(vantor-tavla-sdk,1,6060002,{\"reason\": \"[JitterBuffer] recv sequence 8 timeout\"},)", l);
  }
  EXPECT_EQ(1, reports);
}

TEST_F(RouteEndToEndTest, ARestartedNumberingPlaysThePendingOnesFirst) {
  tavla::SetRoomMonotonicClockForTesting(&Mono);
  core.PlayMember(kRouteRoom, "u2");
  // After 40, with 42 and 43 waiting for 41, a 3 restarts the numbering:
  // the waiting ones play at once, in order, then 3.
  PlayStroke(40);
  ASSERT_TRUE(WaitPlayed(1));
  PlayStroke(43);
  PlayStroke(42);
  ASSERT_TRUE(core.WaitFor([&] { return svc->pendingCount() == 2; }));
  PlayStroke(3);
  ASSERT_TRUE(WaitPlayed(4));
  PlayStroke(4);
  ASSERT_TRUE(WaitPlayed(5));
  EXPECT_EQ((std::vector<std::string>{"40", "42", "43", "3", "4"}), Played());
}

TEST_F(RouteEndToEndTest, AnEntryBelowTheExpectedSequencePlaysAtOnce) {
  core.PlayMember(kRouteRoom, "u2");
  // After 0 the buffer expects 1; a second 0 cannot restart the numbering
  // (it only restarts after a played sequence above 0), so it is below.
  PlayStroke(0);
  ASSERT_TRUE(WaitPlayed(1));
  PlayStroke(0);
  ASSERT_TRUE(WaitPlayed(2));
  EXPECT_EQ(0u, svc->pendingCount());
  PlayStroke(1);
  ASSERT_TRUE(WaitPlayed(3));
  EXPECT_EQ((std::vector<std::string>{"0", "0", "1"}), Played());
}

}  // namespace
