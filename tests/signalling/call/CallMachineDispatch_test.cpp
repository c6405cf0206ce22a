// The call state machine as a state-machine service: sessions made by an
// invite walk the "Common" table on the machine's worker, end in stEnd and
// leave the map; messages without a session stay with the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "SignalServer.h"
#include "call/QuvCallStateMachine.h"

namespace {

using namespace std::chrono_literals;
using vantor::QuvCallStateMachine;

bool WaitFor(const std::function<bool()>& condition) { return qorpeer::SignalServer::WaitFor(condition, 60s); }

TEST(CallMachineDispatch, SessionsWalkTheCommonTable) {
  QuvCallStateMachine machine(nullptr);
  ASSERT_EQ(0, machine.init());
  EXPECT_EQ("CallMsg_ProtoBuf_BYE", machine.GetMsgName(7));
  EXPECT_EQ("Msg_Undefined id(0xe)", machine.GetMsgName(14));
  EXPECT_EQ("Msg_Undefined id(0x3e8)", machine.GetMsgName(1000));

  machine.MakeCall("call-a", 0, "bob", 0, "", "", false, 0);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-a") == vantor::stOutSendInviteWaitCTAlerting; }));
  // The peer rings: the table moves the session on.
  machine.PostCallIdMessage("call-a", vantor::CallMsg_ProtoBuf_180Ring);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-a") == vantor::stOutRecv180WaitCTAnswer; }));

  // A peer's invite makes no session; messages are handled in order, so once
  // the next call exists the invite has been seen.
  machine.PostCallIdMessage("call-x", vantor::CallMsg_ProtoBuf_Invite);
  machine.MakeCall("call-b", 1, "carol", 0, "", "", false, 0);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-b") == vantor::stOutSendInviteWaitCTAlerting; }));
  EXPECT_EQ(-1, machine.callState("call-x"));
  // A second invite for a taken id leaves the session as it is.
  machine.MakeCall("call-a", 0, "bob", 0, "", "", false, 0);
  machine.PostCallIdMessage("call-b", vantor::CallMsg_ProtoBuf_180Ring);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-b") == vantor::stOutRecv180WaitCTAnswer; }));
  EXPECT_EQ(vantor::stOutRecv180WaitCTAnswer, machine.callState("call-a"));

  // A hang-up waits for no peer here: the session ends and leaves the map.
  machine.ReleaseCall("call-a", 480, 0);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-a") == -1; }));
  machine.PostCallIdMessage("call-b", vantor::CallMsg_ProtoBuf_BYE);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-b") == -1; }));
  EXPECT_EQ(nullptr, machine.getCurrentCall());
  // Messages for ended calls go to the machine and change nothing.
  machine.PostCallIdMessage("call-b", vantor::CallMsg_ProtoBuf_BYE);
  machine.MakeCall("call-c", 0, "dave", 0, "", "", false, 0);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-c") == vantor::stOutSendInviteWaitCTAlerting; }));
  EXPECT_EQ(-1, machine.callState("call-b"));
  EXPECT_EQ(0, machine.stop());
}

}  // namespace
