// The call state machine as a state-machine service: sessions made by an
// invite walk the "Common" table on the machine's worker, end in stEnd and
// leave the map; messages without a session stay with the machine. One
// call exists at a time, so the calls are placed in turn.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "call/QuvCallStateMachine.h"

namespace {

using namespace std::chrono_literals;
using vantor::QuvCallStateMachine;

bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(CallMachineDispatch, SessionsWalkTheCommonTable) {
  QuvCallStateMachine machine(nullptr);
  machine.Init();
  EXPECT_EQ("CallMsg_ProtoBuf_BYE", machine.GetMsgName(7));
  EXPECT_EQ("Msg_Undefined id(0xe)", machine.GetMsgName(14));
  EXPECT_EQ("Msg_Undefined id(0x3e8)", machine.GetMsgName(1000));

  machine.MakeCall("call-a", 0, "bob", 0, "", "", false, 0);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-a") == vantor::stOutSendInviteWaitCTAlerting; }));
  // The peer rings: the table moves the session on.
  machine.PostCallMsg("call-a", vantor::CallMsg_ProtoBuf_180Ring);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-a") == vantor::stOutRecv180WaitCTAnswer; }));

  // A hang-up waits for no peer here: the session ends and leaves the map.
  machine.releaseCall("call-a", 480, 0);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-a") == -1; }));
  EXPECT_EQ(nullptr, machine.getCurrentCallId());

  // A peer's invite makes no session; messages are handled in order, so once
  // the next call exists the invite has been seen.
  machine.PostCallMsg("call-x", vantor::CallMsg_ProtoBuf_Invite);
  machine.MakeCall("call-b", 1, "carol", 0, "", "", false, 0);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-b") == vantor::stOutSendInviteWaitCTAlerting; }));
  EXPECT_EQ(-1, machine.callState("call-x"));
  machine.PostCallMsg("call-b", vantor::CallMsg_ProtoBuf_180Ring);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-b") == vantor::stOutRecv180WaitCTAnswer; }));
  machine.PostCallMsg("call-b", vantor::CallMsg_ProtoBuf_BYE);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-b") == -1; }));
  EXPECT_EQ(nullptr, machine.getCurrentCallId());
  // Messages for ended calls go to the machine and change nothing.
  machine.PostCallMsg("call-b", vantor::CallMsg_ProtoBuf_BYE);
  machine.MakeCall("call-c", 0, "dave", 0, "", "", false, 0);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-c") == vantor::stOutSendInviteWaitCTAlerting; }));
  EXPECT_EQ(-1, machine.callState("call-b"));
  EXPECT_EQ(0, machine.Stop());
}

}  // namespace
