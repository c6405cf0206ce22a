// Person, presence and group requests as the server receives them, and the
// reports their answers make through the core callback slots.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ProtobufCoder.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "group/CreateGroup.pb.h"
#include "group/CreateGroupResp.pb.h"
#include "group/DeleteGroupMember.pb.h"
#include "group/ForbidMemberResp.pb.h"
#include "group/ForbidMemberSpeak.pb.h"
#include "group/GetGroupDetailResp.pb.h"
#include "group/GetGroupMemberDetailResp.pb.h"
#include "group/GetGroupMembersResp.pb.h"
#include "group/GetOwnerGroups.pb.h"
#include "group/GetOwnerGroupsResp.pb.h"
#include "group/ModifyGroup.pb.h"
#include "group/QueryGroupMemberCardResp.pb.h"
#include "group/SearchGroupsResp.pb.h"
#include "group/SendGroupMsg.pb.h"
#include "group/SetGroupMemberRole.pb.h"
#include "group/ConfirmJoinGroup.pb.h"
#include "login/GetUserState.pb.h"
#include "login/GetUserStateResp.pb.h"
#include "login/PublishPresence.pb.h"
#include "login/SetUserState.pb.h"
#include "login/PersonInfo.pb.h"
#include "login/PersonInfoResp.pb.h"
#include "login/MCMEventData.pb.h"
#include "login/SendMsg.pb.h"
#include "login/SendMsgBlackWordResp.pb.h"
#include "login/SetDisturb.pb.h"
#include "login/SetPushDetail.pb.h"
#include "login/SyncMsg.pb.h"
#include "login/SyncMsgResp.pb.h"
#include "notice/PushGroupMsg.pb.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Utility/common/Scrambler.h"
#include "tcp/TcpClient.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::SignalServer;
using vantor::QuvserviceManage;

constexpr auto kWait = 30s;  // only a failing test waits this long

struct SlotCall {
  int slot;
  uint32_t clientNo;
  int reason;
  bool hasText;
  std::string text;
  uint64_t number;
};

class SlotRecorder {
 public:
  void Add(SlotCall call) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(std::move(call));
    }
    cond_.notify_all();
  }
  bool WaitForSlot(int slot, size_t n = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, kWait, [&] { return CountLocked(slot) >= n; });
  }
  std::vector<SlotCall> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  size_t CountLocked(int slot) const {
    size_t n = 0;
    for (const auto& c : calls_) n += c.slot == slot;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<SlotCall> calls_;
};

SlotRecorder g_slots;

template <int N>
void SimpleSlot(vantor::ServiceCore*, uint32_t c, int r) {
  g_slots.Add({N, c, r, false, "", 0});
}
template <int N>
void JsonSlot(vantor::ServiceCore*, uint32_t c, int r, const char* json) {
  g_slots.Add({N, c, r, json != nullptr, json ? json : "", 0});
}
void SyncSlot(vantor::ServiceCore*, uint32_t c, int r, const char* json, int count) {
  g_slots.Add({17, c, r, json != nullptr, json ? json : "", static_cast<uint64_t>(count)});
}
void PushSlot(vantor::ServiceCore*, uint64_t version, const char* json) {
  g_slots.Add({66, 0, 0, json != nullptr, json ? json : "", version});
}
void CandidateSlot(vantor::ServiceCore*, const char* candidate) {
  g_slots.Add({101, 0, 0, candidate != nullptr, candidate ? candidate : "", 0});
}
template <int N>
void NumberSlot(vantor::ServiceCore*, uint32_t c, int r, uint64_t v) {
  g_slots.Add({N, c, r, false, "", v});
}

// Formatted JSON without its layout whitespace (no text value here holds
// an escaped quote).
std::string Compact(const std::string& json) {
  std::string out;
  bool in_text = false;
  for (char ch : json) {
    if (ch == '"') in_text = !in_text;
    if (in_text || (ch != '\n' && ch != '\t' && ch != ' ')) out += ch;
  }
  return out;
}

class SlotCore : public vantor::ServiceManagerPeers {
 public:
  class Connection : public TcpClient {
   public:
    explicit Connection(SlotCore* core) : core_(core) {}
    ~Connection() override { Shutdown(); }
    void onConnected() override { core_->connected = true; }
    void onClosed() override {}
    void onError(int) override {}
    void onMessage(const std::string& frame) override {
      if (auto* manager = core_->manager.load()) manager->putResData(frame.data(), static_cast<int>(frame.size()));
    }

   private:
    SlotCore* core_;
  };

  SlotCore() : connection(this) {
    slots_.fill(nullptr);
    using vantor::ToCoreSlot;
    slots_[4] = ToCoreSlot(&NumberSlot<4>);
    slots_[17] = ToCoreSlot(&SyncSlot);
    slots_[66] = ToCoreSlot(&PushSlot);
    slots_[101] = ToCoreSlot(&CandidateSlot);
    for (int i : {5, 6, 18, 19, 20, 24, 29, 31, 32, 33, 36, 37, 39, 41}) slots_[i] = JsonFor(i);
    for (int i : {7, 9, 13, 15, 16, 25, 26, 27, 28, 30, 34, 38, 40, 42, 43}) slots_[i] = SimpleFor(i);
  }

  int Send(const char* data, size_t length) override {
    std::unique_lock<std::mutex> lock(gate_lock_);
    if (gate_closed_) {
      held_ = true;
      gate_cond_.notify_all();
      gate_cond_.wait(lock, [&] { return !gate_closed_; });
    }
    lock.unlock();
    return connection.Send(data, length, "");
  }
  vantor::CoreCallbackSlot callbackSlot(int index) override { return slots_.at(static_cast<size_t>(index)); }
  bool messageEncryptEnabled() override { return encrypt; }

  void CloseGate() {
    std::lock_guard<std::mutex> lock(gate_lock_);
    gate_closed_ = true;
    held_ = false;
  }
  // True once a send waits at the closed gate: requests queued from then on
  // cannot join its write.
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(gate_lock_);
    return gate_cond_.wait_for(lock, std::chrono::seconds(30), [&] { return held_; });
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(gate_lock_);
      gate_closed_ = false;
    }
    gate_cond_.notify_all();
  }
  void Unset(int index) { slots_.at(static_cast<size_t>(index)) = nullptr; }

  std::atomic<QuvserviceManage*> manager{nullptr};
  std::atomic<bool> connected{false};
  std::atomic<bool> encrypt{false};
  Connection connection;

 private:
  template <int... I>
  static vantor::CoreCallbackSlot Pick(int i, std::integer_sequence<int, I...>, bool json) {
    vantor::CoreCallbackSlot out = nullptr;
    ((i == I ? (out = json ? vantor::ToCoreSlot(&JsonSlot<I>) : vantor::ToCoreSlot(&SimpleSlot<I>)) : out), ...);
    return out;
  }
  static vantor::CoreCallbackSlot JsonFor(int i) { return Pick(i, std::make_integer_sequence<int, 64>(), true); }
  static vantor::CoreCallbackSlot SimpleFor(int i) { return Pick(i, std::make_integer_sequence<int, 64>(), false); }

  std::array<vantor::CoreCallbackSlot, vantor::kCoreCallbackSlots> slots_;
  std::mutex gate_lock_;
  std::condition_variable gate_cond_;
  bool gate_closed_ = false;
  bool held_ = false;
};

template <class M>
M DecodeData(const std::string& bytes) {
  M m;
  EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(bytes, &m));
  return m;
}

template <class M>
MsgLiteInner AnswerOf(uint32_t type, uint32_t serial, uint32_t code, const M& payload) {
  MsgLiteInner m;
  m.set_prototype(type);
  m.set_protoclientno(serial);
  m.set_protoerrorcode(code);
  m.set_protodata(vantor::proto::EncodeDelimited(payload));
  return m;
}

MsgLiteInner GroupAnswer(uint32_t op, uint32_t serial, uint32_t code, const std::string& data) {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(op);
  if (!data.empty()) wrapper.set_data(data);
  MsgLiteInner m;
  m.set_prototype(14);
  m.set_protoclientno(serial);
  m.set_protoerrorcode(code);
  m.set_protodata(vantor::proto::EncodeDelimited(wrapper));
  return m;
}

class PersonGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_slots.Clear();
    ASSERT_TRUE(server_.Start());
    clock_ms_ = 1700000000000ull;
    vantor::ServiceManagerTimings timings;
    timings.queue_wait = 10ms;
    timings.sync_wait = 10ms;
    timings.now_ms = [this] { return clock_ms_.load(); };
    manager_ = std::make_unique<QuvserviceManage>(&core_, timings);
    manager_->setAccountNumber(4242);
    manager_->setLoginUserName("alice");
    core_.manager = manager_.get();
    core_.connection.Connect("127.0.0.1", server_.port());
    ASSERT_TRUE(SignalServer::WaitFor([&] { return core_.connected.load(); }, kWait));
  }
  void TearDown() override {
    manager_->stopThreads();
    core_.manager = nullptr;
  }

  // The n-th frame the server received (0-based), waiting for it.
  MsgLiteInner Frame(size_t n) {
    EXPECT_TRUE(SignalServer::WaitFor([&] { return server_.Received().size() > n; }, kWait));
    const auto all = server_.Received();
    return n < all.size() ? all[n] : MsgLiteInner();
  }
  void Advance(std::chrono::seconds s) { clock_ms_ += static_cast<uint64_t>(s.count()) * 1000; }

  SignalServer server_;
  SlotCore core_;
  std::atomic<uint64_t> clock_ms_{0};
  std::unique_ptr<QuvserviceManage> manager_;
};

TEST_F(PersonGroupTest, PersonInfoSendsOnlyTheGivenFields) {
  int32_t serial = 0;
  EXPECT_EQ(171130, manager_->AsynSetPersonInfo(&serial, nullptr, -1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, serial);
  ASSERT_EQ(0, manager_->AsynSetPersonInfo(&serial, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_NE(0, serial);
  const MsgLiteInner sent = Frame(0);
  EXPECT_EQ(9998u, sent.prototype());
  EXPECT_EQ(static_cast<uint32_t>(serial), sent.protoclientno());
  PersonInfoInner only_sex;
  only_sex.set_sex(0);
  EXPECT_EQ(vantor::proto::EncodeDelimited(only_sex), sent.protodata());

  serial = 0;
  ASSERT_EQ(0, manager_->AsynSetPersonInfo(&serial, "", -1, nullptr, nullptr, nullptr, nullptr));
  const auto nick = DecodeData<PersonInfoInner>(Frame(1).protodata());
  EXPECT_TRUE(nick.has_nickname());
  EXPECT_EQ("", nick.nickname());
  EXPECT_FALSE(nick.has_sex());

  serial = 0;
  EXPECT_EQ(171130, manager_->AsynGetPersonInfo(&serial, ""));
  EXPECT_EQ(171130, manager_->AsynGetPersonInfo(&serial, nullptr));
}

TEST_F(PersonGroupTest, UserStateAtMostOnceInThreeSeconds) {
  const char* members[] = {"u1", "u2"};
  int32_t serial = 0;
  EXPECT_EQ(171130, manager_->AsynGetUserState(&serial, members, 0));
  EXPECT_EQ(171130, manager_->AsynGetUserState(&serial, nullptr, 2));
  ASSERT_EQ(0, manager_->AsynGetUserState(&serial, members, 2));
  Advance(2s);
  int32_t second = 0;
  EXPECT_EQ(171146, manager_->AsynGetUserState(&second, members, 2));
  EXPECT_EQ(0, second);
  Advance(1s);
  int32_t third = 0;
  EXPECT_EQ(0, manager_->AsynGetUserState(&third, members, 1));
  // A clock set back blocks too.
  Advance(-10s);
  EXPECT_EQ(171146, manager_->AsynGetUserState(&second, members, 1));

  const MsgLiteInner first = Frame(0);
  EXPECT_EQ(71u, first.prototype());
  EXPECT_EQ(2, DecodeData<GetUserStateInner>(first.protodata()).members_size());
  EXPECT_EQ(71u, Frame(1).prototype());
  EXPECT_EQ(static_cast<uint32_t>(third), Frame(1).protoclientno());
}

TEST_F(PersonGroupTest, PersonAndStateAnswersReachTheirSlots) {
  GetUserStateRespInner single;
  single.set_useracc("bob");
  single.set_state(1);
  // Not a list, but a single user: reported as a list of one, with 200.
  EXPECT_EQ(200, manager_->onAsynGetUserState(AnswerOf(71, 5, 200, single)));
  GetMultiUserStateRespInner empty;
  EXPECT_EQ(200, manager_->onAsynGetUserState(AnswerOf(71, 6, 200, empty)));
  GetMultiUserStateRespInner two;
  *two.add_users() = single;
  two.add_users()->set_network(5);
  EXPECT_EQ(200, manager_->onAsynGetUserState(AnswerOf(71, 7, 200, two)));
  EXPECT_EQ(404, manager_->onAsynGetUserState(AnswerOf(71, 8, 404, two)));

  PersonInfoRespInner person;
  person.set_nickname("Bo");
  person.set_sex(1);
  person.set_phonenumber("555");
  EXPECT_EQ(200, manager_->onAsynGetPersonInfo(AnswerOf(9999, 9, 200, person)));
  EXPECT_EQ(200, manager_->onAsynSetPersonInfo(AnswerOf(9998, 10, 200, person)));
  person.set_version(77);
  EXPECT_EQ(200, manager_->onAsynSetPersonInfo(AnswerOf(9998, 11, 200, person)));
  MsgLiteInner garbage = AnswerOf(9999, 12, 200, person);
  garbage.set_protodata("\x05\xff\xff");
  EXPECT_EQ(171132, manager_->onAsynGetPersonInfo(garbage));

  const auto calls = g_slots.Calls();
  ASSERT_EQ(8u, calls.size());
  EXPECT_EQ(6, calls[0].slot);
  EXPECT_EQ(5u, calls[0].clientNo);
  EXPECT_EQ(200, calls[0].reason);
  EXPECT_EQ(R"({"users":[{"useracc":"bob","state":1}]})", Compact(calls[0].text));
  EXPECT_EQ(R"({"users":[]})", Compact(calls[1].text));
  EXPECT_EQ(R"({"users":[{"useracc":"bob","state":1},{"network":5}]})", Compact(calls[2].text));
  EXPECT_EQ(404, calls[3].reason);
  EXPECT_FALSE(calls[3].hasText);
  EXPECT_EQ(5, calls[4].slot);
  EXPECT_EQ(R"({"nickname":"Bo","sex":1,"phoneNumber":"555"})", Compact(calls[4].text));
  EXPECT_EQ(4, calls[5].slot);
  EXPECT_EQ(0u, calls[5].number);
  EXPECT_EQ(200, calls[5].reason);
  EXPECT_EQ(77u, calls[6].number);
  EXPECT_EQ(171132, calls[7].reason);
  EXPECT_FALSE(calls[7].hasText);
  EXPECT_EQ(12u, calls[7].clientNo);

  // Without a slot the handler still returns its reason.
  core_.Unset(6);
  EXPECT_EQ(200, manager_->onAsynGetUserState(AnswerOf(71, 13, 200, empty)));
  EXPECT_EQ(8u, g_slots.Calls().size());
}

TEST_F(PersonGroupTest, AnswersComeBackThroughTheResponseThread) {
  int32_t serial = 0;
  ASSERT_EQ(0, manager_->AsynSetUserState(&serial, 3));
  ASSERT_TRUE(g_slots.WaitForSlot(7));
  EXPECT_EQ(static_cast<uint32_t>(serial), g_slots.Calls()[0].clientNo);
  EXPECT_EQ(3u, DecodeData<SetUserStateInner>(Frame(0).protodata()).substate());
  int32_t p = 0, rx = 0;
  ASSERT_EQ(0, manager_->AsynPublishPresence(&p, 1, 2, 3, ""));
  ASSERT_EQ(0, manager_->AsynPublishPresence_RX(&rx, 1, 2, 3, "data"));
  ASSERT_TRUE(g_slots.WaitForSlot(13));
  ASSERT_TRUE(g_slots.WaitForSlot(9));
  EXPECT_FALSE(DecodeData<PublishPresenceInner>(Frame(1).protodata()).has_userdata());
  EXPECT_EQ(70u, Frame(2).prototype());
  EXPECT_EQ("data", DecodeData<PublishPresenceInner>(Frame(2).protodata()).userdata());
  // A change of member card is answered under its own protoType.
  int32_t card = 0;
  ASSERT_EQ(0, manager_->AsynModifyMemberCard(&card, "7", "d", nullptr, nullptr, nullptr, "9"));
  ASSERT_TRUE(g_slots.WaitForSlot(40));
}

struct GroupCase {
  const char* name;
  std::function<int(QuvserviceManage*, int32_t*)> call;
  uint32_t protoType;
  int msgType;          // wrapper msgType, -1 for an own protoType
  bool classStamped;    // group envelope: wrapper with the class stamp and a trace id
  const char* router;   // nullptr: none
};

TEST_F(PersonGroupTest, EveryGroupOperationGoesOutInItsMode) {
  const char* invitees[] = {"m1", "m2"};
  const std::vector<GroupCase> cases = {
      {"create", [](QuvserviceManage* m, int32_t* s) { return m->AsynCreateGroup(s, "g", -1, "", nullptr, 0, nullptr, 0, 0, nullptr, false); }, 14, 1, true, nullptr},
      {"dismiss", [](QuvserviceManage* m, int32_t* s) { return m->AsynDismissGroup(s, "100"); }, 14, 2, true, "100"},
      {"quit", [](QuvserviceManage* m, int32_t* s) { return m->AsynQuitGroup(s, "100"); }, 14, 4, true, "100"},
      {"join", [](QuvserviceManage* m, int32_t* s) { return m->AsynJoinGroup(s, "100", "hi"); }, 14, 5, true, "100"},
      {"reply join", [](QuvserviceManage* m, int32_t* s) { return m->AsynReplyRequestJoinGroup(s, "100", "m", 1, "a,b,c"); }, 1134, -1, false, nullptr},
      {"invite", [&](QuvserviceManage* m, int32_t* s) { return m->AsynInviteJoinGroup(s, "100", nullptr, invitees, 2, 1); }, 1135, -1, false, nullptr},
      {"reply invite", [](QuvserviceManage* m, int32_t* s) { return m->AsynReplyInviteJoinGroup(s, "100", "inv", 1); }, 40, -1, false, nullptr},
      {"own groups", [](QuvserviceManage* m, int32_t* s) { return m->AsynQueryOwnGroup(s, "", 20, 0); }, 14, 9, true, nullptr},
      {"detail", [](QuvserviceManage* m, int32_t* s) { return m->AsynQueryGroupDetail(s, "100"); }, 14, 20, true, "100"},
      {"member detail", [](QuvserviceManage* m, int32_t* s) { return m->AsynQueryGroupMemberDetail(s, "100"); }, 14, 21, true, "100"},
      {"modify", [](QuvserviceManage* m, int32_t* s) { return m->AsynModifyGroup(s, "100", "", 0, nullptr, nullptr, 0, nullptr, 0, nullptr); }, 39, -1, false, nullptr},
      {"search", [](QuvserviceManage* m, int32_t* s) { return m->AsynSearchPubliGroups(s, 1, "k", 1, 10); }, 14, 13, false, nullptr},
      {"members", [](QuvserviceManage* m, int32_t* s) { return m->AsynQueryGroupMember(s, "100", nullptr, 10, 0); }, 14, 14, false, nullptr},
      {"delete", [](QuvserviceManage* m, int32_t* s) { return m->AsynDeleteGroupMember(s, "100", "1001,1002"); }, 14, 15, true, "100"},
      {"card", [](QuvserviceManage* m, int32_t* s) { return m->AsynQueryGroupMemberCard(s, "100", "7"); }, 44, -1, false, nullptr},
      {"modify card", [](QuvserviceManage* m, int32_t* s) { return m->AsynModifyMemberCard(s, "7", nullptr, nullptr, nullptr, nullptr, "100"); }, 45, -1, false, nullptr},
      {"forbid", [](QuvserviceManage* m, int32_t* s) { return m->AsynForbidMemberSpeak(s, "100", nullptr, 1, 1, 0, 60); }, 14, 10, true, "100"},
      {"rule", [](QuvserviceManage* m, int32_t* s) { return m->AsynSetGroupMessageRule(s, "100", 1, 2); }, 46, -1, false, nullptr},
      {"role", [](QuvserviceManage* m, int32_t* s) { return m->AsynSetGroupMemberRole(s, "100", "7", 7); }, 14, 19, false, nullptr},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    int32_t serial = 0;
    ASSERT_EQ(0, cases[i].call(manager_.get(), &serial));
    const MsgLiteInner sent = Frame(i);
    EXPECT_EQ(cases[i].protoType, sent.prototype());
    EXPECT_EQ(static_cast<uint32_t>(serial), sent.protoclientno());
    EXPECT_EQ(cases[i].router != nullptr, sent.has_protorouter());
    if (cases[i].router) {
      EXPECT_EQ(cases[i].router, sent.protorouter());
    }
    EXPECT_EQ(cases[i].classStamped, sent.has_traceid());
    if (cases[i].msgType >= 0) {
      const auto wrapper = DecodeData<comm::MsgDataInner>(sent.protodata());
      EXPECT_EQ(static_cast<uint32_t>(cases[i].msgType), wrapper.msgtype());
      EXPECT_EQ(cases[i].classStamped, wrapper.has_userclassid());
    }
  }
  int32_t serial = 0;
  EXPECT_EQ(171005, manager_->AsynGetPublicGroups(&serial));

  // Fields left out or normalised.
  auto data = [&](size_t n) { return DecodeData<comm::MsgDataInner>(Frame(n).protodata()).data(); };
  const auto create = DecodeData<CreateGroupInner>(data(0));
  EXPECT_FALSE(create.has_type());
  EXPECT_FALSE(create.has_province());
  EXPECT_FALSE(create.has_isdismiss());
  EXPECT_TRUE(create.has_scope());
  EXPECT_TRUE(create.has_permission());
  EXPECT_EQ(4242u, create.userid());
  const auto reply = DecodeData<ConfirmJoinGroupInner>(Frame(4).protodata());
  ASSERT_EQ(3, reply.members_size());
  EXPECT_EQ("c", reply.members(2).member());
  EXPECT_EQ("alice", reply.username());
  GetOwnerGroupsInner own;
  ASSERT_TRUE(vantor::proto::DecodeBare(data(7).data() + 1, data(7).size() - 1, &own) || own.has_userid());
  EXPECT_FALSE(own.has_target());
  EXPECT_FALSE(own.has_bordergroupid());
  ModifyGroupInner modify;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(Frame(10).protodata(), &modify));
  EXPECT_FALSE(modify.has_type() || modify.has_scope() || modify.has_permission());
  EXPECT_TRUE(modify.has_groupname());
  const auto del = DecodeData<DeleteGroupMemberInner>(data(13));
  ASSERT_EQ(2, del.memberlist_size());
  EXPECT_EQ(1002u, del.memberlist(1));
  group::ForbidMemberSpeakInner forbid;
  vantor::proto::DecodeBare(data(16).data() + 1, data(16).size() - 1, &forbid);
  EXPECT_FALSE(forbid.has_member());
  EXPECT_EQ(1u, forbid.scopetype());
  EXPECT_EQ(3u, DecodeData<SetGroupMemberRoleInner>(data(18)).role());
}

TEST_F(PersonGroupTest, GroupArgumentsThatAreRefused) {
  int32_t s = 0;
  EXPECT_EQ(171130, manager_->AsynCreateGroup(&s, "", 1, nullptr, nullptr, 0, nullptr, 0, 0, nullptr, false));
  EXPECT_EQ(171130, manager_->AsynDismissGroup(&s, "12ab"));
  EXPECT_EQ(171130, manager_->AsynQuitGroup(&s, nullptr));
  EXPECT_EQ(171130, manager_->AsynJoinGroup(&s, "", "x"));
  EXPECT_EQ(171130, manager_->AsynDeleteGroupMember(&s, "100", "1001,x"));
  EXPECT_EQ(171130, manager_->AsynDeleteGroupMember(&s, "100", ""));
  EXPECT_EQ(171130, manager_->AsynForbidMemberSpeak(&s, "100", "", 1, 0, 0, 0));
  EXPECT_EQ(171130, manager_->AsynSetGroupMemberRole(&s, "100", "", 1));
  EXPECT_EQ(171130, manager_->AsynQueryOwnGroup(&s, "-5", 10, 0));
  EXPECT_EQ(171130, manager_->AsynInviteJoinGroup(&s, "100", nullptr, nullptr, 1, 0));
  EXPECT_EQ(0, s);
  for (int role : {0, 1, 2, 7}) {
    int32_t serial = 0;
    ASSERT_EQ(0, manager_->AsynSetGroupMemberRole(&serial, "100", "-7", role));
  }
  const uint32_t expected[] = {1, 1, 2, 3};
  for (size_t i = 0; i < 4; ++i) {
    const auto wrapper = DecodeData<comm::MsgDataInner>(Frame(i).protodata());
    const auto role = DecodeData<SetGroupMemberRoleInner>(wrapper.data());
    EXPECT_EQ(expected[i], role.role());
    EXPECT_EQ(-7, role.member());
  }
}

TEST_F(PersonGroupTest, JoinGoesToTheFrontOfTheQueue) {
  core_.CloseGate();
  int32_t a = 0, b = 0, j = 0;
  ASSERT_EQ(0, manager_->AsynDismissGroup(&a, "1"));
  // The request thread holds the first one at the gate.
  ASSERT_TRUE(core_.WaitHeld());
  ASSERT_EQ(0, manager_->AsynQuitGroup(&b, "2"));
  ASSERT_EQ(0, manager_->AsynJoinGroup(&j, "3", nullptr));
  core_.OpenGate();
  EXPECT_EQ(static_cast<uint32_t>(a), Frame(0).protoclientno());
  EXPECT_EQ(static_cast<uint32_t>(j), Frame(1).protoclientno());
  EXPECT_EQ(static_cast<uint32_t>(b), Frame(2).protoclientno());
}

std::string Data(const google::protobuf::MessageLite& m) { return vantor::proto::EncodeDelimited(m); }

TEST_F(PersonGroupTest, DispatcherReportsEachOperationThroughItsSlot) {
  CreateGroupRespInner created;
  created.set_groupid(900);
  GetOwnerGroupsRespInner own;
  auto* g = own.add_groups();
  g->set_groupid(5);
  g->set_name("n");
  g->set_owner(6);
  g->set_isdiscuss(1);
  GetOwnerGroupsRespInner own_plain;
  own_plain.add_groups()->set_groupid(8);
  group::ForbidMemberSpeakResp forbid;
  forbid.set_groupid(5);
  forbid.set_member(0);
  forbid.set_forbidtype(2);
  SearchGroupsRespInner search;
  auto* sg = search.add_groups();
  sg->set_groupid(3);
  sg->set_owner("o");
  sg->set_permission(1);
  group::GetGroupMembersRespInner members;
  members.set_groupid(5);
  auto* mm = members.add_members();
  mm->set_nickname("x");
  mm->set_member(11);
  mm->set_role(2);
  members.set_servertime(99);
  QueryGroupMemberCardRespInner card;
  card.set_display("d");
  card.set_member("7");
  card.set_sex(1);
  group::GetGroupDetailRespInner detail;
  detail.set_name("n");
  detail.set_owner(6);
  detail.set_remark("abc");
  group::GroupMemberDetail member_detail;
  member_detail.set_groupid(5);
  member_detail.set_member(7);
  member_detail.set_nickname("x");
  SendMsgBlackWordResp black;
  black.set_extopts("e");

  struct Row {
    uint32_t op;
    std::string data;
    int slot;
    const char* json;  // nullptr: no JSON argument
  };
  const std::vector<Row> rows = {
      {1, Data(created), 24, "900"},  // the new group's id as text
      {2, "", 25, nullptr},
      {3, Data(black), 19, R"({"extOpts":"e"})"},
      {3, Data(SendMsgBlackWordResp()), 19, "{}"},
      {4, "", 26, nullptr},
      {5, "", 27, nullptr},
      {9, Data(own), 31,
       R"({"groups":[{"groupId":"5","name":"n","owner":"6","isDiscuss":true}]})"},
      {9, Data(own_plain), 31, R"({"groups":[{"groupId":"8","isDiscuss":false}]})"},
      {9, Data(GetOwnerGroupsRespInner()), 31, ""},
      {10, Data(forbid), 41, R"({"groupid":5,"member":0,"forbidtype":2})"},
      {13, Data(search), 36, R"({"groups":[{"groupId":"3","owner":"o","permission":1}]})"},
      {13, Data(SearchGroupsRespInner()), 36, nullptr},
      {14, Data(members), 37,
       R"({"groupid":"5","members":[{"nickName":"x","member":"11","role":2}],"servertime":99})"},
      {15, "", 38, nullptr},
      {16, Data(card), 39, R"({"display":"d","member":"7","sex":1})"},
      {17, "", 40, nullptr},
      {18, "", 42, nullptr},
      {19, "", 43, nullptr},
      {20, Data(detail), 32, R"({"name":"n","owner":6,"remark":"YWJj","isDiscuss":false})"},
      {21, Data(member_detail), 33, R"({"groupId":5,"member":7,"nickName":"x"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    g_slots.Clear();
    EXPECT_EQ(200, manager_->onGroupMessageManage(GroupAnswer(row.op, 77, 200, row.data)));
    const auto calls = g_slots.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(row.slot, calls[0].slot);
    EXPECT_EQ(77u, calls[0].clientNo);
    EXPECT_EQ(200, calls[0].reason);
    EXPECT_EQ(row.json != nullptr, calls[0].hasText);
    if (row.json) {
      EXPECT_EQ(row.json, Compact(calls[0].text));
    }
  }
  g_slots.Clear();
  // Create without its id: an empty text with 200.
  EXPECT_EQ(200, manager_->onGroupMessageManage(GroupAnswer(1, 1, 200, Data(CreateGroupRespInner()))));
  EXPECT_EQ(200, manager_->onGroupMessageManage(GroupAnswer(1, 2, 200, Data(created))));
  // Accepted without a report, or not valid at all.
  for (uint32_t op : {6u, 7u, 11u, 12u}) EXPECT_EQ(200, manager_->onGroupMessageManage(GroupAnswer(op, 3, 200, "")));
  for (uint32_t op : {0u, 8u, 22u}) EXPECT_EQ(171132, manager_->onGroupMessageManage(GroupAnswer(op, 3, 200, "")));
  MsgLiteInner empty = GroupAnswer(2, 3, 200, "");
  empty.clear_protodata();
  EXPECT_EQ(171132, manager_->onGroupMessageManage(empty));
  // Mute error without data: reported without a state.
  EXPECT_EQ(404, manager_->onGroupMessageManage(GroupAnswer(10, 4, 404, "")));
  // A 200 without data stays unreported.
  EXPECT_EQ(200, manager_->onGroupMessageManage(GroupAnswer(10, 7, 200, "")));
  // An answer message that does not decode: 171132 reported, no JSON.
  EXPECT_EQ(171132, manager_->onGroupMessageManage(GroupAnswer(20, 5, 200, "\x09zz")));
  // A non-200 answer is reported as it came.
  EXPECT_EQ(500, manager_->onGroupMessageManage(GroupAnswer(16, 6, 500, Data(card))));
  const auto calls = g_slots.Calls();
  ASSERT_EQ(5u, calls.size());
  EXPECT_EQ(24, calls[0].slot);
  EXPECT_EQ(200, calls[0].reason);
  EXPECT_TRUE(calls[0].hasText);
  EXPECT_EQ("", calls[0].text);
  EXPECT_EQ("900", calls[1].text);
  EXPECT_EQ(41, calls[2].slot);
  EXPECT_EQ(4u, calls[2].clientNo);
  EXPECT_EQ(404, calls[2].reason);
  EXPECT_FALSE(calls[2].hasText);
  EXPECT_EQ(32, calls[3].slot);
  EXPECT_EQ(171132, calls[3].reason);
  EXPECT_FALSE(calls[3].hasText);
  EXPECT_EQ(39, calls[4].slot);
  EXPECT_EQ(500, calls[4].reason);
  EXPECT_FALSE(calls[4].hasText);
}

// An answer that lacks a field its schema requires does not decode: the
// JSON answers report 171132 without JSON, the mute answer nothing.
TEST_F(PersonGroupTest, AnswersWithoutTheirRequiredFieldsDoNotDecode) {
  group::GroupMemberDetail nick_only;
  nick_only.set_nickname("x");
  group::GetGroupMembersRespInner members_only;
  members_only.add_members()->set_member(11);
  group::GetGroupMembersRespInner no_members;
  no_members.set_groupid(5);
  group::ForbidMemberSpeakResp type_only;
  type_only.set_forbidtype(2);
  group::ForbidMemberSpeakResp group_only;
  group_only.set_groupid(5);
  group_only.set_forbidtype(2);
  struct Row {
    const char* what;
    uint32_t op;
    std::string data;
    int result;
    int slot;  // 0: none called
    int reason;
  };
  const Row rows[] = {
      {"member detail with only its nickname", 21, Data(nick_only), 171132, 33, 171132},
      {"members without the group", 14, Data(members_only), 171132, 37, 171132},
      {"the group without members", 14, Data(no_members), 200, 37, 200},
      {"mute answer with only its kind", 10, Data(type_only), 200, 0, 0},
      {"mute answer without the member", 10, Data(group_only), 200, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_slots.Clear();
    EXPECT_EQ(row.result, manager_->onGroupMessageManage(GroupAnswer(row.op, 78, 200, row.data)));
    const auto calls = g_slots.Calls();
    if (row.slot == 0) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(row.slot, calls[0].slot);
    EXPECT_EQ(row.reason, calls[0].reason);
    EXPECT_FALSE(calls[0].hasText);
  }
}

TEST_F(PersonGroupTest, InstantMessageTypesOptionsAndCompression) {
  const std::string c200(200, 'a'), c201(201, 'b');
  struct Case {
    int msgType;
    const char* content;
    const char* ext;
    bool hasType;
  };
  const Case cases[] = {
      {1, "hi", nullptr, false}, {11, "hi", "", false}, {11, "hi", "x", true},
      {13, "", "P2P", true},     {1, c200.c_str(), nullptr, false}, {1, c201.c_str(), nullptr, false},
  };
  int32_t s = 0;
  EXPECT_EQ(171130, manager_->AsyncSendMessage(&s, 1, "hi", "", nullptr, 0, nullptr));
  EXPECT_EQ(171130, manager_->AsynSendP2PCandidate(&s, "", "bob"));
  EXPECT_EQ(0, s);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    int32_t serial = 0;
    const Case& c = cases[i];
    // Each goes to the front of the queue: one at a time keeps the order.
    ASSERT_EQ(0, manager_->AsyncSendMessage(&serial, c.msgType, c.content, "bob", "dom", 1, c.ext));
    const MsgLiteInner sent = Frame(i);
    EXPECT_EQ(1129u, sent.prototype());
    EXPECT_FALSE(sent.has_protoplainlen());
    const auto m = DecodeData<SendMsgInner>(sent.protodata());
    EXPECT_EQ(cases[i].hasType, m.has_msgtype());
    if (m.has_msgtype()) {
      EXPECT_EQ(static_cast<uint32_t>(cases[i].msgType), m.msgtype());
    }
    EXPECT_EQ("bob", m.msgreceiver());
    EXPECT_EQ(1u, m.isanonymity());
    std::string plain;
    ASSERT_EQ(200, vantor::proto::InflateContent(m.msgcontent(), m.msgcontentlen(), &plain));
    EXPECT_EQ(cases[i].content, plain);
  }
  EXPECT_EQ("UDJQ", DecodeData<SendMsgInner>(Frame(3).protodata()).extopts());
  EXPECT_FALSE(DecodeData<SendMsgInner>(Frame(4).protodata()).has_msgcontentlen());
  const auto compressed = DecodeData<SendMsgInner>(Frame(5).protodata());
  EXPECT_EQ(201u, compressed.msgcontentlen());
  EXPECT_LT(compressed.msgcontent().size(), 201u);

  int32_t serial = 0;
  ASSERT_EQ(0, manager_->AsynSendP2PCandidate(&serial, "cand", "bob"));
  const auto p2p = DecodeData<SendMsgInner>(Frame(6).protodata());
  EXPECT_EQ(13u, p2p.msgtype());
  EXPECT_EQ("cand", p2p.msgdomain());
  EXPECT_EQ("UDJQ", p2p.extopts());
  EXPECT_FALSE(p2p.has_isanonymity());
}

// Long messages are compressed beside the caller; in a burst among short
// ones, clear and enciphered, each still goes out once, whole, under its own
// serial.
TEST_F(PersonGroupTest, BurstsOfLongAndShortMessagesArriveWholeUnderTheirSerials) {
  qorpeer::AnswerRule silent;
  silent.kind = qorpeer::AnswerRule::Kind::kSilence;
  server_.SetRule(1129, silent);
  const std::string key = "00112233445566778899aabbccddeeff";
  manager_->setMessageContentKey(key);
  std::map<uint32_t, std::pair<std::string, bool>> sent;  // serial -> text, enciphered
  for (const bool encrypt : {false, true}) {
    core_.encrypt = encrypt;
    for (int i = 0; i < 40; ++i) {
      std::string text(i % 2 ? 201 + static_cast<size_t>(i) * 211 : 10 + static_cast<size_t>(i), 'a');
      for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + (k * 31 + static_cast<size_t>(i)) % 26);
      int32_t serial = 0;
      ASSERT_EQ(0, manager_->AsyncSendMessage(&serial, 1, text.c_str(), "bob", nullptr, 0, nullptr));
      ASSERT_TRUE(sent.emplace(static_cast<uint32_t>(serial), std::make_pair(text, encrypt)).second);
    }
  }
  Frame(sent.size() - 1);
  std::set<uint32_t> seen;
  for (const MsgLiteInner& frame : server_.Received()) {
    ASSERT_EQ(1129u, frame.prototype());
    const auto it = sent.find(frame.protoclientno());
    ASSERT_NE(sent.end(), it) << frame.protoclientno();
    ASSERT_TRUE(seen.insert(it->first).second) << "sent twice: " << it->first;
    std::string payload = frame.protodata();
    EXPECT_EQ(it->second.second, frame.has_protoplainlen());
    if (frame.has_protoplainlen()) {
      std::string plain(payload.size(), '\0');
      ASSERT_EQ(static_cast<int>(payload.size()),
                ScrambleDecrypt(reinterpret_cast<const unsigned char*>(payload.data()), static_cast<int>(payload.size()),
                                reinterpret_cast<unsigned char*>(&plain[0]), key.c_str()));
      payload = plain.substr(0, frame.protoplainlen());
    }
    const auto m = DecodeData<SendMsgInner>(payload);
    EXPECT_EQ(it->second.first.size() > 200, m.has_msgcontentlen());
    std::string text;
    ASSERT_EQ(200, vantor::proto::InflateContent(m.msgcontent(), m.msgcontentlen(), &text));
    EXPECT_EQ(it->second.first, text) << it->first;
  }
  EXPECT_EQ(sent.size(), seen.size());
}

TEST_F(PersonGroupTest, EncipheredMessagesCarryTheirPlainLength) {
  core_.encrypt = true;
  qorpeer::AnswerRule silent;
  silent.kind = qorpeer::AnswerRule::Kind::kSilence;
  server_.SetRule(1129, silent);
  int32_t serial = 0;
  // No key: refused, never sent in clear.
  EXPECT_EQ(171130, manager_->AsyncSendMessage(&serial, 1, nullptr, "0123456789", nullptr, 0, nullptr));
  const std::string key = "00112233445566778899aabbccddeeff";
  manager_->setMessageContentKey(key);
  ASSERT_EQ(0, manager_->AsyncSendMessage(&serial, 1, nullptr, "0123456789", nullptr, 0, nullptr));
  SendMsgInner expected;
  expected.set_msgreceiver("0123456789");
  const std::string plain = vantor::proto::EncodeDelimited(expected);
  ASSERT_EQ(13u, plain.size());
  const MsgLiteInner sent = Frame(0);
  EXPECT_EQ(13u, sent.protoplainlen());
  ASSERT_EQ(16u, sent.protodata().size());
  std::string deciphered(16, '\0');
  ASSERT_EQ(16, ScrambleDecrypt(reinterpret_cast<const unsigned char*>(sent.protodata().data()), 16,
                                reinterpret_cast<unsigned char*>(&deciphered[0]), key.c_str()));
  EXPECT_EQ(plain + std::string(3, '\0'), deciphered);

  // A customer-service answer that came enciphered is read back.
  MCMDataInner answer;
  answer.set_mcmevent(98);
  answer.set_queuecount(4);
  const std::string bytes = vantor::proto::EncodeDelimited(answer);
  std::string cipher(static_cast<size_t>(ScramblePaddedLength(static_cast<int>(bytes.size()))), '\0');
  ScrambleEncrypt(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                  reinterpret_cast<unsigned char*>(&cipher[0]), key.c_str());
  MsgLiteInner envelope;
  envelope.set_prototype(126);
  envelope.set_protoclientno(3);
  envelope.set_protoerrorcode(200);
  envelope.set_protodata(cipher);
  envelope.set_protoplainlen(static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(200, manager_->onAsynSendMcmMessage(envelope));
  manager_->setMessageContentKey("ffeeddccbbaa99887766554433221100");
  EXPECT_EQ(171132, manager_->onAsynSendMcmMessage(envelope));
  const auto calls = g_slots.Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(R"({"queuecount":4})", Compact(calls[0].text));
  EXPECT_FALSE(calls[1].hasText);
}

TEST_F(PersonGroupTest, CustomerServiceEventRules) {
  struct Case {
    int event;
    const char* account;
    const char* content;
    const char* json;
    const char* params;
    int result;
  };
  const Case cases[] = {
      {30, "acc", nullptr, nullptr, nullptr, 171149},
      {0, "acc", nullptr, nullptr, nullptr, 171149},
      {134, "acc", nullptr, nullptr, nullptr, 171149},
      {21, nullptr, nullptr, nullptr, nullptr, 171130},
      {1, nullptr, nullptr, nullptr, nullptr, 171130},
      {3, "acc", nullptr, nullptr, nullptr, 171130},
      {133, nullptr, nullptr, nullptr, R"({"replyType":1})", 171130},
      {49, nullptr, nullptr, nullptr, nullptr, 171130},
      {70, "acc", nullptr, nullptr, R"({"queueType":2})", 171130},
      {1, "acc", nullptr, nullptr, R"({"nickName":"n"})", 171130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    int32_t serial = 0;
    EXPECT_EQ(c.result, manager_->AsynSendMcmMessage(&serial, c.event, c.account, c.content, nullptr, c.json,
                                                     c.params, nullptr));
    EXPECT_EQ(0, serial);
  }
  manager_->setMcmOsUintAccount("os1");
  int32_t serial = 0;
  // Event 1 without parameters asks for nothing more.
  ASSERT_EQ(0, manager_->AsynSendMcmMessage(&serial, 1, "acc", nullptr, nullptr, nullptr, nullptr, nullptr));
  serial = 0;
  ASSERT_EQ(0, manager_->AsynSendMcmMessage(&serial, 47, nullptr, nullptr, nullptr, nullptr,
                                            R"({"AGENTID":"ag7","imState":2,"queueType":"q"})", nullptr));
  serial = 0;
  ASSERT_EQ(0, manager_->AsynSendMcmMessage(&serial, 49, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  manager_->setMcmOsUintAccount("");
  serial = 0;
  ASSERT_EQ(0, manager_->AsynSendMcmMessage(&serial, 53, "acc", "text", "ud", nullptr, R"({"msgType":5})", nullptr));
  serial = 0;
  ASSERT_EQ(0, manager_->AsynSendMcmMessage(&serial, 133, nullptr, nullptr, nullptr, nullptr,
                                            R"({"replyType":1,"replyLanguage":"en"})", nullptr));

  const auto first = DecodeData<MCMDataInner>(Frame(0).protodata());
  EXPECT_EQ(126u, Frame(0).prototype());
  EXPECT_EQ(1u, first.mcmevent());
  EXPECT_EQ("acc", first.osunityaccount());
  EXPECT_FALSE(first.has_serviceupgradequeuetype());
  EXPECT_EQ(0u, first.ccstype());
  const auto agent = DecodeData<MCMDataInner>(Frame(1).protodata());
  EXPECT_EQ("os1", agent.osunityaccount());
  EXPECT_EQ("ag7", agent.agentinfo().agentid());
  EXPECT_EQ(2u, agent.agentinfo().imstate());
  EXPECT_EQ("q", agent.agentinfo().queuetype());
  EXPECT_EQ("ag7", agent.agentid());
  EXPECT_EQ("ag7", DecodeData<MCMDataInner>(Frame(2).protodata()).agentid());
  const auto text = DecodeData<MCMDataInner>(Frame(3).protodata());
  EXPECT_FALSE(text.has_osunityaccount());
  EXPECT_EQ("acc", text.useraccount());
  ASSERT_EQ(1, text.msgdata_size());
  EXPECT_EQ(5u, text.msgdata(0).msgtype());
  EXPECT_EQ("ud", text.userdata());
  EXPECT_EQ("en", DecodeData<MCMDataInner>(Frame(4).protodata()).replyinfo().replylanguage());

  // Answers of other events report no JSON.
  MCMDataInner other;
  other.set_mcmevent(3);
  g_slots.Clear();
  EXPECT_EQ(200, manager_->onAsynSendMcmMessage(AnswerOf(126, 900009, 200, other)));
  // The server's answers to the requests above may still come in: look at this serial only.
  std::vector<SlotCall> answers;
  for (const SlotCall& c : g_slots.Calls()) {
    if (c.clientNo == 900009) answers.push_back(c);
  }
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(20, answers[0].slot);
  EXPECT_FALSE(answers[0].hasText);
}

TEST_F(PersonGroupTest, MessageAnswersComeBackToTheirSlots) {
  int32_t m = 0, d = 0, msg = 0;
  EXPECT_EQ(171130, manager_->AsynSetMuteNotification(&m, "", 1));
  ASSERT_EQ(0, manager_->AsynSetMuteNotification(&m, "bob", 1));
  ASSERT_EQ(0, manager_->AsynSetPushDisplayDetail(&d, 2));
  ASSERT_TRUE(g_slots.WaitForSlot(15));
  ASSERT_TRUE(g_slots.WaitForSlot(16));
  EXPECT_EQ("bob", DecodeData<SetDisturbInner>(Frame(0).protodata()).user());
  EXPECT_EQ(2u, DecodeData<SetPushDetailInner>(Frame(1).protodata()).displaydetail());
  SendMsgBlackWordResp black;
  black.set_extopts("masked");
  qorpeer::AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(black);
  server_.SetRule(1129, rule);
  ASSERT_EQ(0, manager_->AsyncSendMessage(&msg, 1, "hi", "bob", nullptr, 0, nullptr));
  ASSERT_TRUE(g_slots.WaitForSlot(18));
  for (const auto& c : g_slots.Calls()) {
    if (c.slot != 18) continue;
    EXPECT_EQ(static_cast<uint32_t>(msg), c.clientNo);
    EXPECT_EQ(R"({"extOpts":"masked"})", Compact(c.text));
  }
  int32_t r = 0;
  EXPECT_EQ(171005, manager_->AsynGetRedpacketToken(&r));
}

TEST_F(PersonGroupTest, GroupMessageIdTypeAndRouter) {
  int32_t s = 0;
  EXPECT_EQ(171130, manager_->AsyncSendGroupMessage(&s, "", 1, "hi", nullptr, nullptr, nullptr, nullptr, false,
                                                    nullptr));
  EXPECT_EQ(171130, manager_->AsyncSendGroupMessage(&s, "12x", 1, "hi", nullptr, nullptr, nullptr, nullptr, false,
                                                    nullptr));
  char id[QuvserviceManage::kMessageIdBytes] = "";
  int32_t serial = 0;
  ASSERT_EQ(0, manager_->AsyncSendGroupMessage(&serial, "500", 11, "hi", id, "nick", "77", nullptr, true, nullptr));
  EXPECT_EQ("4242|1700000000000|" + std::to_string(static_cast<uint32_t>(serial)), std::string(id));
  const MsgLiteInner sent = Frame(0);
  EXPECT_EQ(14u, sent.prototype());
  EXPECT_EQ("500", sent.protorouter());
  EXPECT_FALSE(sent.has_protoplainlen());
  const auto wrapper = DecodeData<comm::MsgDataInner>(sent.protodata());
  EXPECT_EQ(3u, wrapper.msgtype());
  group::SendGroupMsgInner m;
  vantor::proto::DecodeBare(wrapper.data().data() + 1, wrapper.data().size() - 1, &m);
  EXPECT_FALSE(m.has_msgtype());
  EXPECT_EQ(id, m.msgid());
  EXPECT_EQ(500u, m.groupid());
  EXPECT_EQ(77u, m.msgreceiver());
  EXPECT_EQ(4242u, m.msgsender());
  EXPECT_EQ(1u, m.isanonymity());

  char given[QuvserviceManage::kMessageIdBytes] = "fixed";
  serial = 0;
  ASSERT_EQ(0, manager_->AsyncSendGroupMessage(&serial, "500", 1, "hi", given, nullptr, nullptr, nullptr, false,
                                               "P2P"));
  const auto w2 = DecodeData<comm::MsgDataInner>(Frame(1).protodata());
  const auto m2 = DecodeData<group::SendGroupMsgInner>(w2.data());
  EXPECT_EQ("fixed", m2.msgid());
  EXPECT_EQ("UDJQ", m2.extopts());
}

MsgLiteInner GroupPush(const notice::PushGroupMsgInner& message, uint32_t msg_type = 1, uint64_t version = 31) {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(msg_type);
  wrapper.set_version(version);
  wrapper.set_data(vantor::proto::EncodeDelimited(message));
  MsgLiteInner m;
  m.set_prototype(15);
  m.set_protodata(vantor::proto::EncodeDelimited(wrapper));
  return m;
}

TEST_F(PersonGroupTest, PushedGroupMessagesBecomeJson) {
  auto inject = [&](const MsgLiteInner& m) {
    vantor::TProtobufCoder coder;
    ASSERT_EQ(0, coder.EncodeMessage(&m));
    manager_->putResData(coder.data(), static_cast<int>(coder.size()));
  };
  notice::PushGroupMsgInner hi;
  hi.set_msgcontent("hi");
  hi.set_groupid(500);
  hi.set_msgsender(7);
  hi.set_msgdomain("d");
  inject(GroupPush(hi));
  ASSERT_TRUE(g_slots.WaitForSlot(66, 1));
  notice::PushGroupMsgInner p2p;
  p2p.set_msgtype(13);
  p2p.set_extopts("UDJQ");
  p2p.set_msgdomain("cand");
  inject(GroupPush(p2p));
  ASSERT_TRUE(g_slots.WaitForSlot(66, 2));
  notice::PushGroupMsgInner nine;
  nine.set_msgtype(9);
  nine.set_msgdomain("plain");
  const std::string big(300, 'z');
  const auto packed = vantor::proto::PackContent(big);
  nine.set_msgcontent(packed.bytes);
  nine.set_msgcontentlen(packed.plainLen);
  inject(GroupPush(hi, 2));  // a management notice: logged only
  inject(GroupPush(hi, 5));  // undefined: dropped
  inject(GroupPush(nine));
  ASSERT_TRUE(g_slots.WaitForSlot(66, 3));

  const auto calls = g_slots.Calls();
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(31u, calls[0].number);
  EXPECT_EQ(R"({"groupId":"500","msgReceiver":"500","version":31,"msgType":1,"msgContent":"aGk=","msgDomain":"ZA==","msgSender":"7"})",
            Compact(calls[0].text));
  EXPECT_EQ(101, calls[1].slot);
  EXPECT_EQ("cand", calls[1].text);
  EXPECT_EQ(66, calls[2].slot);
  EXPECT_EQ(R"({"version":31,"msgType":13,"msgContent":"","msgDomain":"Y2FuZA==","extOpts":"UDJQ"})",
            Compact(calls[2].text));
  EXPECT_EQ(R"({"version":31,"msgType":9,"msgContent":")" + vantor::proto::Base64Encode(big) +
                R"(","msgDomain":"plain"})",
            Compact(calls[3].text));
}

// A burst of compressed group messages, more than are inflated ahead of
// the response thread at once: each arrives once, in order, with its own text.
TEST_F(PersonGroupTest, BurstsOfCompressedGroupMessagesArriveInOrderWithTheirText) {
  constexpr int kMessages = 150;
  std::vector<std::string> texts;
  for (int i = 0; i < kMessages; ++i) {
    std::string text(300 + i * 37, 'a');
    for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + (k * 7 + i) % 26);
    texts.push_back(text);
    notice::PushGroupMsgInner push;
    push.set_groupid(500);
    const auto packed = vantor::proto::PackContent(text);
    push.set_msgcontent(packed.bytes);
    push.set_msgcontentlen(packed.plainLen);
    vantor::TProtobufCoder coder;
    const MsgLiteInner frame = GroupPush(push, 1, static_cast<uint64_t>(i));
    ASSERT_EQ(0, coder.EncodeMessage(&frame));
    manager_->putResData(coder.data(), static_cast<int>(coder.size()));
  }
  ASSERT_TRUE(g_slots.WaitForSlot(66, kMessages));
  const auto calls = g_slots.Calls();
  ASSERT_EQ(static_cast<size_t>(kMessages), calls.size());
  for (int i = 0; i < kMessages; ++i) {
    EXPECT_EQ(static_cast<uint64_t>(i), calls[i].number);
    EXPECT_NE(std::string::npos, calls[i].text.find("\"" + vantor::proto::Base64Encode(texts[i]) + "\"")) << i;
  }
}

TEST_F(PersonGroupTest, SyncAnswersListTheirMessages) {
  int32_t serial = 0;
  EXPECT_EQ(171130, manager_->AsynSyncMessage(&serial, ""));
  ASSERT_EQ(0, manager_->AsynSyncMessage(&serial, "5,6,7"));
  EXPECT_EQ("5,6,7", DecodeData<SyncMsgInner>(Frame(0).protodata()).version());
  ASSERT_TRUE(g_slots.WaitForSlot(17));  // the server's echo comes back through the response thread
  g_slots.Clear();

  SyncMsgRespInner three;
  for (int i = 0; i < 3; ++i) {
    InstantMessage* m = three.add_messages();
    m->set_msgcontent("hi");
    m->set_version(static_cast<uint64_t>(10 + i));
  }
  three.mutable_messages(1)->set_mcmevent(4);
  three.mutable_messages(2)->set_msgtype(2);
  EXPECT_EQ(200, manager_->onAsynSyncMessage(AnswerOf(1127, 8, 200, three)));
  EXPECT_EQ(200, manager_->onAsynSyncMessage(AnswerOf(1127, 9, 200, SyncMsgRespInner())));
  SyncMsgRespInner broken;
  broken.add_messages()->set_msgcontent("not zlib");
  broken.mutable_messages(0)->set_msgcontentlen(50);
  EXPECT_EQ(171142, manager_->onAsynSyncMessage(AnswerOf(1127, 10, 200, broken)));
  const auto calls = g_slots.Calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(3u, calls[0].number);
  EXPECT_EQ(
      R"({"messages":[{"msgContent":"aGk=","msgType":1,"mcmEvent":0,"version":10},)"
      R"({"msgContent":"aGk=","msgType":1,"mcmEvent":4,"version":11},)"
      R"({"msgContent":"aGk=","msgType":2,"mcmEvent":0,"version":12}]})",
      Compact(calls[0].text));
  EXPECT_EQ(0u, calls[1].number);
  EXPECT_FALSE(calls[1].hasText);
  EXPECT_EQ(1u, calls[2].number);
  EXPECT_EQ(171142, calls[2].reason);
  EXPECT_NE(std::string::npos, calls[2].text.find(vantor::proto::Base64Encode("not zlib")));
}

// The process's peak resident size, in bytes.
size_t PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

std::string Deflated(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                            reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9));
  out.resize(size);
  return out;
}

// A peer names the inflated size: a 30-byte content announcing 60 MiB costs
// what it really inflates to, not what it announces.
TEST_F(PersonGroupTest, AnnouncedContentSizeCostsNoMemory) {
  const std::string small = Deflated("tiny");
  for (uint32_t announced : {60u * 1024 * 1024, 2u}) {
    notice::PushGroupMsgInner push;
    push.set_groupid(7);
    push.set_msgcontent(small);
    push.set_msgcontentlen(announced);
    ASSERT_LT(push.ByteSizeLong(), 30u);
    g_slots.Clear();
    const size_t before = PeakBytes();
    manager_->onGroupNotify(3, 15, 1, vantor::proto::EncodeDelimited(push), 0);
    EXPECT_LT(PeakBytes() - before, 4u * 1024 * 1024) << announced;
    const auto calls = g_slots.Calls();
    ASSERT_EQ(1u, calls.size());
    // Inflated whole within the announced size; past it, as received.
    const std::string content = announced >= 3 ? "tiny" : small;
    EXPECT_NE(std::string::npos, calls[0].text.find(vantor::proto::Base64Encode(content))) << announced;
  }
}

// One answer, many contents that each inflate far: the first ones are
// delivered until the answer's budget is spent, the rest travel as received
// with 171142, and memory follows the budget, not the sum of the contents.
TEST_F(PersonGroupTest, SyncAnswerInflatesWithinItsBudget) {
  constexpr size_t kBudget = 16 * 1024 * 1024;
  constexpr size_t kEach = 6 * 1024 * 1024;
  constexpr int kMessages = 12;  // 72 MiB if every content inflated
  manager_->setInflateBudget(kBudget);
  const std::string plain(kEach, 'a');
  const std::string packed = Deflated(plain);
  SyncMsgRespInner answer;
  for (int i = 0; i < kMessages; ++i) {
    InstantMessage* m = answer.add_messages();
    m->set_msgcontent(packed);
    m->set_msgcontentlen(static_cast<uint32_t>(kEach));
    m->set_version(static_cast<uint64_t>(i));
  }
  g_slots.Clear();
  const size_t before = PeakBytes();
  EXPECT_EQ(171142, manager_->onAsynSyncMessage(AnswerOf(1127, 5, 200, answer)));
  const size_t grown = PeakBytes() - before;
  const auto calls = g_slots.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(static_cast<uint64_t>(kMessages), calls[0].number);
  EXPECT_EQ(171142, calls[0].reason);
  const std::string whole = vantor::proto::Base64Encode(plain);
  const std::string raw = vantor::proto::Base64Encode(packed);
  size_t delivered = 0, as_received = 0;
  cJSON* root = cJSON_Parse(calls[0].text.c_str());
  ASSERT_NE(nullptr, root);
  const cJSON* message = nullptr;
  cJSON_ArrayForEach(message, cJSON_GetObjectItem(root, "messages")) {
    const char* content = cJSON_GetStringValue(cJSON_GetObjectItem(message, "msgContent"));
    ASSERT_NE(nullptr, content);
    delivered += whole == content;
    as_received += raw == content;
  }
  cJSON_Delete(root);
  EXPECT_EQ(kBudget / kEach, delivered);
  EXPECT_EQ(kMessages - kBudget / kEach, as_received);
  // The plain bytes within the budget, and the answer's own copies of them
  // (Base64 in the JSON tree, its printed text, the recorder's copy): far
  // below the 72 MiB of plain text alone that an unbounded answer inflates.
#if !defined(__SANITIZE_ADDRESS__)
  // The address checker's shadow memory and quarantine are counted too.
  EXPECT_LT(grown, kBudget * 4 + 8u * 1024 * 1024);
#else
  (void)grown;
#endif
}

// Two service managers, each on its own connection to one server: what the
// first sends to a group, the server relays as a push, and the second one's
// callback hears it.
TEST(PersonGroupEndToEnd, GroupMessageReachesTheOtherClient) {
  g_slots.Clear();
  SignalServer server;
  ASSERT_TRUE(server.Start());
  qorpeer::AnswerRule silent;
  silent.kind = qorpeer::AnswerRule::Kind::kSilence;
  server.SetRule(14, silent);
  SlotCore sender_core, receiver_core;
  sender_core.Unset(66);  // only the receiver reports pushes
  vantor::ServiceManagerTimings timings;
  timings.queue_wait = 10ms;
  QuvserviceManage sender(&sender_core, timings), receiver(&receiver_core, timings);
  sender.setAccountNumber(1001);
  sender_core.manager = &sender;
  receiver_core.manager = &receiver;
  sender_core.connection.Connect("127.0.0.1", server.port());
  receiver_core.connection.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return server.open_connections() == 2; }, kWait));

  int32_t serial = 0;
  char id[QuvserviceManage::kMessageIdBytes] = "";
  ASSERT_EQ(0, sender.AsyncSendGroupMessage(&serial, "500", 1, "hello", id, nullptr, nullptr, nullptr, false,
                                            nullptr));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return !server.Received().empty(); }, kWait));
  const auto wrapper = DecodeData<comm::MsgDataInner>(server.Received()[0].protodata());
  const auto sent = DecodeData<group::SendGroupMsgInner>(wrapper.data());
  notice::PushGroupMsgInner relay;
  relay.set_msgid(sent.msgid());
  relay.set_msgcontent(sent.msgcontent());
  relay.set_msgsender(sent.msgsender());
  relay.set_groupid(sent.groupid());
  EXPECT_EQ(2, server.Push(GroupPush(relay, 1, 64)));
  ASSERT_TRUE(g_slots.WaitForSlot(66));
  const auto calls = g_slots.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(64u, calls[0].number);
  EXPECT_EQ(R"({"groupId":"500","msgReceiver":"500","version":64,"msgType":1,"msgContent":"aGVsbG8=","msgId":")" +
                std::string(id) + R"(","msgSender":"1001"})",
            Compact(calls[0].text));
  sender.stopThreads();
  receiver.stopThreads();
  sender_core.manager = nullptr;
  receiver_core.manager = nullptr;
}

}  // namespace
