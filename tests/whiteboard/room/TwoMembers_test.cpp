// Two members in processes of their own, each with the signalling SDK and
// the whiteboard SDK loaded, drawing off screen in one room of the room test
// server behind the signalling test server's route hook.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MemberProcess.h"
#include "ProtobufCoder.h"
#include "Quvprotobuf/MessageFraming.h"
#include "RoomCore.h"
#include "RoomRoute.h"
#include "SignalServer.h"
#include "login/UserAuthResp.pb.h"
#include "qortest_xvfb.h"

namespace {

using qorpeer::MemberProcess;

constexpr int64_t kRoom = 1000;

class TwoMembersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure()) << "Xvfb could not be started";
    route = std::make_unique<qorpeer::RoomRoute>(signal, core);
    ASSERT_TRUE(signal.Start());
    auth::UserAuthRespInner answer;
    answer.set_authstate(0);
    answer.set_connectorid("c-1");
    qorpeer::AnswerRule login;
    login.payload = vantor::proto::EncodeDelimited(answer);
    signal.SetRule(20, login);
    core.EnsureRoom(kRoom);
    ASSERT_NO_FATAL_FAILURE(Enter(a, "A"));
    if (!lateB) ASSERT_NO_FATAL_FAILURE(Enter(b, "B"));
  }
  void Enter(MemberProcess& m, const std::string& user) {
    ASSERT_TRUE(m.Start(signal.port(), user)) << m.Dump();
    const size_t from = m.LineCount();
    ASSERT_EQ(0, m.Command("join 1000 pw 2")) << m.Dump();
    ASSERT_TRUE(m.WaitJoinedAndDrawn(from)) << m.Dump();
    ASSERT_EQ(0, m.Command("pen 0 0 0 6")) << m.Dump();
  }
  void TearDown() override {
    a.Stop();
    b.Stop();
    signal.Stop();
  }

  // Waits for a frame of `m` from line `from` on with `row` dark pixels on the
  // probe row: above 0 when `inked`, else none.
  static bool WaitInk(MemberProcess& m, size_t from, bool inked) {
    return m.WaitFrame([inked](long, long row) { return inked ? row > 0 : row == 0; }, from);
  }
  static bool WaitDark(MemberProcess& m, size_t from, const std::function<bool(long)>& match) {
    return m.WaitFrame([&](long dark, long) { return match(dark); }, from);
  }

  qorpeer::RoomCore core;
  qorpeer::SignalServer signal;
  std::unique_ptr<qorpeer::RoomRoute> route;
  MemberProcess a, b;
  bool lateB = false;  // B enters during the test
};

class LateMemberTest : public TwoMembersTest {
 protected:
  LateMemberTest() { lateB = true; }
};

TEST_F(TwoMembersTest, StrokesUndoRedoClearAndErasureReachTheOtherMember) {
  // A's pen stroke across the probe row lands in B's frame and B's host hears
  // of it (A's own echo never comes back on the route path).
  size_t fromA = a.LineCount(), fromB = b.LineCount();
  a.Command("stroke 40 150 360 150");
  EXPECT_TRUE(WaitInk(b, fromB, true)) << b.Dump();
  EXPECT_TRUE(b.WaitLine("cb onDrawNotify", fromB)) << b.Dump();
  ASSERT_TRUE(core.WaitFor([&] { return core.StrokeIds(kRoom, 0, 1).size() == 1; }));

  // B's own stroke above it, undone and redone: A follows each step.
  long withA = 0, row = 0;
  ASSERT_TRUE(WaitInk(a, fromA, true)) << a.Dump();
  ASSERT_TRUE(a.LastFrame(&withA, &row));
  fromA = a.LineCount();
  b.Command("stroke 40 60 360 60");
  ASSERT_TRUE(WaitDark(a, fromA, [&](long d) { return d > withA; })) << a.Dump();
  long withBoth = 0;
  ASSERT_TRUE(a.LastFrame(&withBoth, &row));

  fromA = a.LineCount();
  EXPECT_EQ(0, b.Command("undo 0"));
  EXPECT_TRUE(a.WaitLine("cb onDrawUndoNotify B 1000 0 1", fromA)) << a.Dump();
  EXPECT_TRUE(WaitDark(a, fromA, [&](long d) { return d < withBoth && d > 0; })) << a.Dump();

  fromA = a.LineCount();
  EXPECT_EQ(0, b.Command("redo"));
  EXPECT_TRUE(a.WaitLine("cb onDrawRedoNotify B 1000 0 1", fromA)) << a.Dump();
  EXPECT_TRUE(WaitDark(a, fromA, [&](long d) { return d >= withBoth; })) << a.Dump();

  // A clears the page: both boards empty.
  fromA = a.LineCount();
  fromB = b.LineCount();
  EXPECT_EQ(0, a.Command("clear"));
  EXPECT_TRUE(WaitDark(a, fromA, [](long d) { return d == 0; })) << a.Dump();
  EXPECT_TRUE(WaitDark(b, fromB, [](long d) { return d == 0; })) << b.Dump();

  // A draws again and rubs the stroke out with a delete-mode hit: gone on B.
  fromB = b.LineCount();
  a.Command("stroke 40 150 360 150");
  ASSERT_TRUE(WaitInk(b, fromB, true)) << b.Dump();
  fromB = b.LineCount();
  EXPECT_EQ(0, a.Command("erase 200 150"));
  EXPECT_TRUE(WaitInk(b, fromB, false)) << b.Dump();
}

// A inserts a whiteboard page before page 3, turns to page 4 and draws: B
// follows the insertion and the turn, so the stroke is on B's page 4 and in
// its frame, and B's board has the new page count.
TEST_F(TwoMembersTest, AnInsertedPageAndATurnReachTheOtherMember) {
  size_t fromB = b.LineCount();
  const size_t fromA = a.LineCount();
  ASSERT_EQ(0, a.Command("insertpage 3"));
  ASSERT_EQ(0, a.Command("goto 4"));
  std::string turned;
  ASSERT_TRUE(a.WaitFor([](const std::string& l) { return l.rfind("cb onGotoPage ", 0) == 0; }, fromA, &turned))
      << a.Dump();
  EXPECT_EQ(" 200 4 51", turned.substr(turned.size() - 9)) << turned;
  a.Command("stroke 40 150 360 150");
  ASSERT_TRUE(core.WaitFor([&] { return core.StrokeIds(kRoom, 0, 4).size() == 1; }));
  EXPECT_TRUE(WaitInk(b, fromB, true)) << b.Dump();
  EXPECT_TRUE(core.StrokeIds(kRoom, 0, 1).empty());
  // B's board has the inserted page: its last page is 51.
  EXPECT_EQ(368121, b.Command("goto 52"));
  EXPECT_EQ(0, b.Command("goto 51"));
}

// B joins after A drew three strokes: its join finds the room's board newer
// than its own copy, asks for the strokes and draws them.
TEST_F(LateMemberTest, ALateMemberCatchesUpStrokesDrawnBeforeItJoined) {
  a.Command("stroke 40 60 360 60");
  a.Command("stroke 40 150 360 150");
  const size_t third = a.LineCount();
  a.Command("stroke 40 240 360 240");
  ASSERT_TRUE(core.WaitFor([&] { return core.StrokeIds(kRoom, 0, 1).size() == 3; }))
      << core.StrokeIds(kRoom, 0, 1).size() << " strokes\n" << a.Dump();
  // A's frame once the third stroke is in it: a lower bound for B's.
  ASSERT_TRUE(a.WaitFrame([](long, long row) { return row > 0; }, third)) << a.Dump();
  long darkA = 0, rowA = 0;
  ASSERT_TRUE(a.LastFrame(&darkA, &rowA));

  ASSERT_NO_FATAL_FAILURE(Enter(b, "B"));
  EXPECT_TRUE(WaitInk(b, 0, true)) << b.Dump();
  EXPECT_TRUE(WaitDark(b, 0, [&](long d) { return d >= darkA; })) << "A: " << darkA << "\n" << b.Dump();
  EXPECT_FALSE(core.ReceivedOf("SyncRoomDataReq").empty());
}

}  // namespace
