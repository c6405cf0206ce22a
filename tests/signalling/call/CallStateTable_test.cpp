// The state-machine framework and the "Common" call table, driven by a small
// service whose one object records what it sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include "call/FsmObject.h"
#include "call/FsmService.h"
#include "call/QuvCallStates.h"

namespace {

using namespace vantor;

// Adds a routing flag to the framework message. Machine::PrehandleMessage reads it to choose
// between the session and the service's own handler, so one message type covers both dispatch
// paths.
struct Msg : fsm::CMessage {
  Msg(int32_t id, int32_t sub = 0) : fsm::CMessage(id, sub) {}
  bool routed = true;  // false: no object takes it
};

// Writes one log line per hook in the order the framework runs them. The exit and enter hooks
// print cur_state_ as it stands at that moment, so the log also shows that the state changes
// between the two.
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
  // Writes the state directly, so no hook runs, nothing is logged and the previous state stays as
  // it was. A test can start from a state without walking there.
  void Force(int32_t state) { cur_state_ = state; }
  std::vector<std::string> log;
};

// Holds a single session and counts two things: after-steps and messages that had no session.
// InitStateTables must run before GetStateTable can find "Common".
class Machine : public fsm::CFsmService<Msg, Session> {
 public:
  void InitStateTables() override { AddCommonStateTable(*this); }
  // A null return makes DispatchMessage use the service's OnUnexpectedEvent, not the session's.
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
    // A fatal failure here leaves SetUp before the session exists, and gtest then skips the test
    // body, so no test touches a null session.
    ASSERT_NE(nullptr, table_);
    machine_.session = std::make_unique<Session>(table_);
  }
  Machine machine_;
  const fsm::CFsmTable* table_ = nullptr;
};

// The "Common" table written out here on its own, state by state in the
// order the states are added: {message, next state} for any sub value.
struct ExpectedState {
  int32_t id;
  const char* name;
  // A pair {110, 7} under state 3 means that message 110 takes stSend180WaitUserAnswer to
  // stSendRefuseWaitACK. A message that is absent must be refused in that state.
  std::vector<std::pair<int32_t, int32_t>> moves;
};
const std::vector<ExpectedState>& ExpectedCommonTable() {
  static const std::vector<ExpectedState> table = {
      {0, "stIdle", {{100, 8}, {0, 1}}},
      {1, "stSend100TryWaitUserAlerting", {{102, 3}, {110, 7}, {107, 7}, {8, 7}, {7, 16}, {302, 16}}},
      {3, "stSend180WaitUserAnswer", {{104, 5}, {110, 7}, {107, 7}, {8, 7}, {7, 16}, {301, 16}}},
      {5, "stSend200WaitACK", {{6, 10}, {301, 16}, {201, 16}, {302, 16}, {107, 16}, {8, 7}, {7, 16}}},
      {7, "stSendRefuseWaitACK", {{6, 16}, {301, 16}, {201, 16}}},
      {8,
       "stOutSendInviteWaitCTAlerting",
       {{2, 9}, {3, 9}, {108, 12}, {10, 16}, {7, 16}, {301, 16}, {107, 12}, {201, 16}, {302, 16}, {4, 10}}},
      {9, "stOutRecv180WaitCTAnswer", {{4, 10}, {108, 12}, {10, 16}, {7, 16}, {301, 16}, {107, 12}}},
      {10,
       "stVoipTalking",
       {{7, 16}, {107, 13}, {302, 16}, {114, 10}, {0, 10}, {115, 10}, {4, 10}, {117, 10}, {118, 10}, {119, 10},
        {15, 10}, {16, 10}, {17, 10}, {120, 10}, {121, 10}, {18, 10}, {8, 16}}},
      {13, "stContinueWaitBye200", {{4, 16}, {301, 16}, {201, 16}, {7, 16}}},
      {12, "stSendCancelWait200", {{4, 16}, {301, 16}, {201, 16}}},
      {17, "stUndefine", {{301, 16}}},
      {16, "stEnd", {{302, 16}}},
  };
  return table;
}

// Every message id the machine knows, and a few it does not.
std::vector<int32_t> AllMessageIds() {
  // The ranges run past the highest listed ids, 18, 121, 201 and 302, so close neighbours are
  // tried as refused messages too. A new id outside these ranges would not be sent until it is
  // added here.
  std::vector<int32_t> ids;
  for (int32_t id = 0; id <= 19; ++id) ids.push_back(id);
  for (int32_t id = 100; id <= 122; ++id) ids.push_back(id);
  for (int32_t id = 200; id <= 203; ++id) ids.push_back(id);
  for (int32_t id = 300; id <= 304; ++id) ids.push_back(id);
  ids.push_back(1000);
  return ids;
}

// Sends 53 ids to each of the 12 states, forcing the state before each send because an accepted
// message may have moved the session. A listed message must move it; an unlisted one must only
// reach its unexpected hook.
TEST_F(CallStateTableTest, EveryStateMovesOnItsListedMessagesOnlyWithExitAndEnter) {
  EXPECT_EQ(stIdle, machine_.session->GetCurState());
  EXPECT_EQ(1024u, table_->last_state_id);
  ASSERT_EQ(ExpectedCommonTable().size(), table_->states.size());
  int moved = 0;
  for (const ExpectedState& state : ExpectedCommonTable()) {
    SCOPED_TRACE(state.name);
    EXPECT_EQ(state.name, table_->GetStateName(state.id));
    for (int32_t message : AllMessageIds()) {
      const auto listed = std::find_if(state.moves.begin(), state.moves.end(),
                                       [&](const std::pair<int32_t, int32_t>& m) { return m.first == message; });
      Session& s = *machine_.session;
      s.Force(state.id);
      s.log.clear();
      // The odd sub value shows that the listed moves hold for a sub id that no entry names.
      Msg m(message, 12345);
      const bool taken = machine_.DispatchMessage(m);
      if (listed == state.moves.end()) {
        EXPECT_FALSE(taken) << message;
        EXPECT_EQ(state.id, s.GetCurState()) << message;
        // The single log line also proves that a refused message runs neither the exit nor the
        // enter hook.
        EXPECT_EQ((std::vector<std::string>{"unexpected " + std::to_string(message)}), s.log) << message;
        continue;
      }
      ++moved;
      const int32_t next = listed->second;
      EXPECT_TRUE(taken) << message;
      EXPECT_EQ(next, s.GetCurState()) << message;
      EXPECT_EQ(state.id, s.GetPrevState()) << message;
      // Order is exit, transition, enter. State 0 with message 100 gives "exit 0", "100
      // stIdle->stOutSendInviteWaitCTAlerting", "enter 8". A move to the same state, such as 114
      // in state 10, still runs all three.
      EXPECT_EQ((std::vector<std::string>{"exit " + std::to_string(state.id),
                                          std::to_string(message) + " " + state.name + "->" +
                                              table_->GetStateName(next),
                                          "enter " + std::to_string(next)}),
                s.log)
          << message;
    }
  }
  // The sum of the listed moves, for example 2 for stIdle and 17 for stVoipTalking. It falls short
  // if a listed id is missing from AllMessageIds, which the loop alone would not notice.
  EXPECT_EQ(66, moved);
  // States that the table leaves out have no name.
  for (int32_t missing : {2, 4, 6, 11, 14, 15}) EXPECT_EQ("", table_->GetStateName(missing)) << missing;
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
  // These cases use the named constants, so they tie the names to the numeric table:
  // CallMsg_User_BYE has to act as 107, the only message that takes state 10 to 13.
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
  // The loop above has already raised the counter, so the checks below compare against this value
  // and not against zero.
  const int before = machine_.after;
  Msg timer(CallSessionTimer_Expired);
  EXPECT_FALSE(machine_.DispatchMessage(timer));
  EXPECT_EQ((std::vector<std::string>{"unexpected 301"}), s.log);
  EXPECT_EQ(before + 1, machine_.after);  // still called for a refused message
  // No object: the service's own handler, and no after-step.
  Msg orphan(CallMsg_User_Invite);
  // PrehandleMessage now returns null. The orphan count rises, while the after-step is skipped
  // because there is no session to hand to it.
  orphan.routed = false;
  EXPECT_FALSE(machine_.DispatchMessage(orphan));
  EXPECT_EQ(1, machine_.orphans);
  EXPECT_EQ(before + 1, machine_.after);
}

TEST(FsmFramework, MatchingLookupsAndBuilder) {
  // A sub id of -1 in a transition accepts any sub value, but the message id must still be equal.
  const fsm::CFsmTransition any(5, -1, 1);
  EXPECT_TRUE(any.Matches(5, 0));
  EXPECT_TRUE(any.Matches(5, -1));  // 4294967295
  EXPECT_FALSE(any.Matches(6, 0));
  fsm::CFsmTransition range(5, 10, 1);
  // Both ends of the range belong to it: 10 and 20 match, 9 and 21 do not.
  range.sub_id_low = 10;
  range.sub_id_high = 20;
  EXPECT_TRUE(range.Matches(5, 10));
  EXPECT_TRUE(range.Matches(5, 20));
  EXPECT_FALSE(range.Matches(5, 21));
  EXPECT_FALSE(range.Matches(5, 9));

  Machine m;
  // This machine skips InitStateTables and builds its table by hand. AddState returns the state,
  // and AddTransition can be chained on it, so the order of the calls is the order of the
  // transition list.
  m.AddTable(new fsm::CFsmTable("T", 0, 1024));
  m.AddState(new fsm::CFsmState(0, "zero")).AddTransition(new fsm::CFsmTransition(7, 3, 1));
  m.AddState(new fsm::CFsmState(1, "one"))
      .AddTransition(new fsm::CFsmTransition(7, -1, 0))
      .AddTransition(new fsm::CFsmTransition(7, -1, 1));
  // The table's last state id is 1024, so 1025 is not added and the size below stays at 2.
  m.AddState(new fsm::CFsmState(1025, "too high"));  // refused
  const fsm::CFsmTable* t = m.GetStateTable("T");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(nullptr, m.GetStateTable("t"));
  EXPECT_EQ(nullptr, t->GetState(1025));
  EXPECT_EQ("", t->GetStateName(2));
  EXPECT_EQ(2u, t->states.size());
  EXPECT_EQ(1u, t->GetState(0)->transitions.size());
  // State 0 has one transition for message 7, limited to sub id 3. Sub id 4 finds nothing, and the
  // lookup answers null.
  EXPECT_EQ(nullptr, t->GetState(0)->FindTransition(7, 4));
  // The first match in list order wins.
  EXPECT_EQ(0, t->GetState(1)->FindTransition(7, 99)->next_state_id);
}

TEST(CallMsgNames, NamedAndUndefinedIds) {
  EXPECT_EQ("CallMsg_ProtoBuf_BYE", GetCallMsgName(7));
  // Ids without a name are printed in lower-case hex without padding: 14 becomes 0xe, 116 becomes
  // 0x74.
  EXPECT_EQ("Msg_Undefined id(0xe)", GetCallMsgName(14));
  EXPECT_EQ("Msg_Undefined id(0x74)", GetCallMsgName(116));
  EXPECT_EQ("Msg_Undefined id(0x3e8)", GetCallMsgName(1000));
  int named = 0;
  for (int32_t id = 0; id <= 1000; ++id) {
    // rfind with position 0 tests only the start of the string, so this counts the ids whose text
    // is a real name.
    if (GetCallMsgName(id).rfind("Msg_Undefined", 0) != 0) ++named;
  }
  EXPECT_EQ(46, named);
  EXPECT_EQ("CallSessionTimer_Expired", GetCallMsgName(CallSessionTimer_Expired));
  EXPECT_EQ("CallMsg_User_FloorRelease", GetCallMsgName(CallMsg_User_FloorRelease));
}

}  // namespace
