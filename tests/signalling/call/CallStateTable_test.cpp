// The state-machine framework and the "Common" call table, driven by a small
// service whose one object records what it sees.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "call/FsmObject.h"
#include "call/FsmService.h"
#include "call/QuvCallStates.h"

namespace {

using namespace vantor;

struct Msg : fsm::CMessage {
  Msg(int32_t id, int32_t sub = 0) : fsm::CMessage(id, sub) {}
  bool routed = true;  // false: no object takes it
};

class Session : public fsm::CFsmObject<Msg> {
 public:
  explicit Session(const fsm::CFsmTable* table) : fsm::CFsmObject<Msg>(1, table) {}
  bool OnUnexpectedEvent(Msg& m) override {
    log.push_back("unexpected " + std::to_string(m.GetId()));
    return false;
  }
  bool OnStateExit(Msg&) override {
    log.push_back("exit " + std::to_string(cur_state_));
    return true;
  }
  bool OnStateEnter(Msg&) override {
    log.push_back("enter " + std::to_string(cur_state_));
    return true;
  }
  void OnTransition(int32_t id, int32_t, const std::string& from, const std::string& to) override {
    log.push_back(std::to_string(id) + " " + from + "->" + to);
  }
  void Force(int32_t state) { cur_state_ = state; }
  std::vector<std::string> log;
};

class Machine : public fsm::CFsmService<Msg, Session> {
 public:
  void InitStateTables() override { AddCommonStateTable(*this); }
  Session* PrehandleMessage(Msg& m) override { return m.routed ? session.get() : nullptr; }
  void HandleAfterEnterStateProcessed(Session*) override { ++after; }
  bool OnUnexpectedEvent(Msg&) override {
    ++orphans;
    return false;
  }
  std::unique_ptr<Session> session;
  int after = 0;
  int orphans = 0;
};

class CallStateTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.InitStateTables();
    table_ = machine_.GetStateTable("Common");
    ASSERT_NE(nullptr, table_);
    machine_.session = std::make_unique<Session>(table_);
  }
  Machine machine_;
  const fsm::CFsmTable* table_ = nullptr;
};

TEST_F(CallStateTableTest, EveryRowMovesItsStateWithExitAndEnter) {
  EXPECT_EQ(stIdle, machine_.session->GetCurState());
  EXPECT_EQ(1024u, table_->last_state_id);
  size_t rows = 0;
  for (const CallTransitionRow& row : kCommonTransitions) {
    ++rows;
    Session& s = *machine_.session;
    s.Force(row.state);
    s.log.clear();
    Msg m(row.message, 12345);
    EXPECT_TRUE(machine_.DispatchMessage(m));
    // The first row for a (state, message) pair is the one that fires; the
    // table has no duplicates, so every row is reached.
    EXPECT_EQ(row.next, s.GetCurState()) << row.state << " " << row.message;
    EXPECT_EQ(row.state, s.GetPrevState());
    ASSERT_EQ(3u, s.log.size());
    EXPECT_EQ("exit " + std::to_string(row.state), s.log[0]);
    EXPECT_EQ(std::to_string(row.message) + " " + table_->GetStateName(row.state) + "->" +
                  table_->GetStateName(row.next),
              s.log[1]);
    EXPECT_EQ("enter " + std::to_string(row.next), s.log[2]);
  }
  EXPECT_EQ(66u, rows);
  EXPECT_EQ(66, machine_.after);
  for (const CallStateRow& state : kCallStates) EXPECT_EQ(state.name, table_->GetStateName(state.id));
}

TEST_F(CallStateTableTest, UnlistedMessagesLeaveTheStateAndReachTheSession) {
  const std::vector<std::tuple<int32_t, int32_t, int32_t>> cases = {
      // state, message, state afterwards
      {stVoipTalking, CallSessionTimer_Expired, stVoipTalking},
      {stIdle, CallMsg_ProtoBuf_200OK, stIdle},
      {stEnd, CallSessionEvt_InterError, stEnd},
      {stOutSendInviteWaitCTAlerting, CallMsg_User_BYE, stSendCancelWait200},
      {stVoipTalking, CallMsg_User_BYE, stContinueWaitBye200},
      {stOutSendInviteWaitCTAlerting, CallMsg_ProtoBuf_200OK, stVoipTalking},
  };
  for (const auto& [state, message, after] : cases) {
    Session& s = *machine_.session;
    s.Force(state);
    s.log.clear();
    Msg m(message);
    machine_.DispatchMessage(m);
    EXPECT_EQ(after, s.GetCurState()) << state << " " << message;
  }
  Session& s = *machine_.session;
  s.Force(stVoipTalking);
  s.log.clear();
  const int before = machine_.after;
  Msg timer(CallSessionTimer_Expired);
  EXPECT_FALSE(machine_.DispatchMessage(timer));
  EXPECT_EQ((std::vector<std::string>{"unexpected 301"}), s.log);
  EXPECT_EQ(before + 1, machine_.after);  // still called for a refused message
  // No object: the service's own handler, and no after-step.
  Msg orphan(CallMsg_User_Invite);
  orphan.routed = false;
  EXPECT_FALSE(machine_.DispatchMessage(orphan));
  EXPECT_EQ(1, machine_.orphans);
  EXPECT_EQ(before + 1, machine_.after);
}

TEST(FsmFramework, MatchingLookupsAndBuilder) {
  const fsm::CFsmTransition any(5, -1, 1);
  EXPECT_TRUE(any.Matches(5, 0));
  EXPECT_TRUE(any.Matches(5, -1));  // 4294967295
  EXPECT_FALSE(any.Matches(6, 0));
  fsm::CFsmTransition range(5, 10, 1);
  range.sub_id_low = 10;
  range.sub_id_high = 20;
  EXPECT_TRUE(range.Matches(5, 10));
  EXPECT_TRUE(range.Matches(5, 20));
  EXPECT_FALSE(range.Matches(5, 21));
  EXPECT_FALSE(range.Matches(5, 9));

  Machine m;
  m.AddTable(new fsm::CFsmTable("T", 0, 1024));
  m.AddState(new fsm::CFsmState(0, "zero")).AddTransition(new fsm::CFsmTransition(7, 3, 1));
  m.AddState(new fsm::CFsmState(1, "one"))
      .AddTransition(new fsm::CFsmTransition(7, -1, 0))
      .AddTransition(new fsm::CFsmTransition(7, -1, 1));
  m.AddState(new fsm::CFsmState(1025, "too high"));  // refused
  const fsm::CFsmTable* t = m.GetStateTable("T");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(nullptr, m.GetStateTable("t"));
  EXPECT_EQ(nullptr, t->GetState(1025));
  EXPECT_EQ("", t->GetStateName(2));
  EXPECT_EQ(2u, t->states.size());
  EXPECT_EQ(1u, t->GetState(0)->transitions.size());
  EXPECT_EQ(nullptr, t->GetState(0)->FindTransition(7, 4));
  // The first match in list order wins.
  EXPECT_EQ(0, t->GetState(1)->FindTransition(7, 99)->next_state_id);
}

TEST(CallMsgNames, NamedAndUndefinedIds) {
  EXPECT_EQ("CallMsg_ProtoBuf_BYE", GetCallMsgName(7));
  EXPECT_EQ("Msg_Undefined id(0xe)", GetCallMsgName(14));
  EXPECT_EQ("Msg_Undefined id(0x74)", GetCallMsgName(116));
  EXPECT_EQ("Msg_Undefined id(0x3e8)", GetCallMsgName(1000));
  int named = 0;
  for (int32_t id = 0; id <= 1000; ++id) {
    if (GetCallMsgName(id).rfind("Msg_Undefined", 0) != 0) ++named;
  }
  EXPECT_EQ(46, named);
  EXPECT_EQ("CallSessionTimer_Expired", GetCallMsgName(CallSessionTimer_Expired));
  EXPECT_EQ("CallMsg_User_FloorRelease", GetCallMsgName(CallMsg_User_FloorRelease));
}

}  // namespace
