// Two members in processes of their own without a signed-in signalling SDK:
// each logs in to the loopback REST login server and carries the room over
// its own TCP connection to the room test server's listener.
#include <gtest/gtest.h>

#include <string>

#include "MemberProcess.h"
#include "RestLoginPeer.h"
#include "RoomCore.h"
#include "RoomServer.h"
#include "qortest_xvfb.h"

namespace {

using qorpeer::MemberProcess;

constexpr int64_t kRoom = 3000;

class OwnPathMembersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure()) << "Xvfb could not be started";
    server.AttachCore(&core);
    ASSERT_TRUE(server.Start());
    core.EnsureRoom(kRoom);
    rest.Push(rest.Json(R"({"statusCode":"0","roomServers":["127.0.0.1:)" + std::to_string(server.port()) +
                        "\"]}"));
    ASSERT_TRUE(a.StartOwn(rest.HostPort(), "A")) << a.Dump();
    ASSERT_TRUE(b.StartOwn(rest.HostPort(), "B")) << b.Dump();
    for (MemberProcess* m : {&a, &b}) {
      const size_t from = m->LineCount();
      ASSERT_EQ(0, m->Command("join 3000 - 2")) << m->Dump();
      ASSERT_TRUE(m->WaitJoinedAndDrawn(from)) << m->Dump();
      ASSERT_EQ(0, m->Command("pen 0 0 0 6")) << m->Dump();
    }
  }
  void TearDown() override {
    a.Stop();
    b.Stop();
    server.Stop();
  }

  qorpeer::RoomCore core;
  qorpeer::RoomServer server;
  qortest::RestLoginPeer rest;
  MemberProcess a, b;
};

TEST_F(OwnPathMembersTest, AStrokeAndAPageTurnReachTheOtherMember) {
  EXPECT_TRUE(a.Has("cb onTcpConnected 0 127.0.0.1 " + std::to_string(server.port()))) << a.Dump();
  EXPECT_EQ(2u, rest.Connections());
  EXPECT_EQ(2u, server.AcceptedTotal());

  size_t fromB = b.LineCount();
  a.Command("stroke 40 150 360 150");
  EXPECT_TRUE(b.WaitFrame([](long, long row) { return row > 0; }, fromB)) << b.Dump();
  EXPECT_TRUE(b.WaitLine("cb onDrawNotify", fromB)) << b.Dump();
  ASSERT_TRUE(core.WaitFor([&] { return core.StrokeIds(kRoom, 0, 1).size() == 1; }));

  // With the canvas flag B's host hears of the other member's page turn.
  ASSERT_EQ(0, b.Command("canvas 1")) << b.Dump();
  fromB = b.LineCount();
  ASSERT_EQ(0, a.Command("goto 2")) << a.Dump();
  EXPECT_TRUE(b.WaitFor([](const std::string& l) { return l.rfind("cb onGotoPageNotify A 3000 0 2 ", 0) == 0; },
                        fromB))
      << b.Dump();
  EXPECT_EQ(2, core.Current(kRoom).second);
}

}  // namespace
