// The courseware manager: stamped requests, answers, and notifications
// played in stamp order on its play thread (injected clocks).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "../businesspb/business_records.h"
#include "business/BusinessEntries.h"
#include "business/classManager.h"
#include "business/coursewareManager.h"
#include "business_fixture.h"
#include "class/class.pb.h"
#include "courseware/courseware.pb.h"

namespace {

using namespace qortest::biz;
using vantor::CoursewareManager;

// Time stands still until a test moves it. The clock values are atomic because the play thread
// reads them while the test changes them, and the lock guards the report list for the same reason.
struct FakeClocks {
  std::atomic<int64_t> wall{1700000000000};
  std::atomic<int64_t> mono{1000};
  std::mutex lock;
  std::vector<std::string> reports;

  // The functions capture this object's address, so the FakeClocks must outlive every manager
  // built from them. The fixtures declare it first for that reason or reset the manager in
  // TearDown.
  vantor::CoursewareClocks Make() {
    vantor::CoursewareClocks c;
    c.wallMs = [this] { return wall.load(); };
    c.monotonicMs = [this] { return mono.load(); };
    c.report = [this](const char* tag, int level, int code, const char* msg, const char* extra) {
      std::lock_guard<std::mutex> guard(lock);
      reports.push_back(std::string(tag) + "|" + std::to_string(level) + "|" + std::to_string(code) + "|" + msg + "|" +
                        extra);
    };
    // Tests move mono without telling the play thread, and WaitPlayed does not wake it either. The
    // short limit lets the thread notice the new time by itself.
    c.wakeLimit = std::chrono::milliseconds(10);
    return c;
  }
  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> guard(lock);
    return reports;
  }
};

// Returns once the play thread has made two more passes over its queue.
void Settle(CoursewareManager& m) {
  // One pass is not enough, because it may have begun before the caller's change. With the counter
  // at 5 the target is 7: pass 6 may have seen the old state, but pass 7 started later.
  const uint64_t target = m.PassesForTest() + 2;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        // Wakes the thread on every poll, so the passes do not depend on new items arriving.
        m.WakeForTest();
        return m.PassesForTest() >= target;
      },
      kWait));
}

// Without a sequence the message counts as unstamped, even though its time is set.
// UnstampedAndFailedNotificationsAreNotHeld relies on this.
businesspb::ClientCoursewareInfo Stamp(int64_t time, std::optional<uint32_t> sequence, const std::string& uuid = "u") {
  businesspb::ClientCoursewareInfo c;
  c.set_uuid(uuid);
  *c.mutable_useridext() = Uid();
  c.set_action(3);
  c.set_sequencetime(time);
  // The field is signed, so the cast stores 4294967295 as -1 with the same bits. The wrap row of
  // the ordering table depends on the manager reading it back as unsigned.
  if (sequence) c.set_sequence(static_cast<int32_t>(*sequence));
  return c;
}

// Puts the sequence into the uuid, for example "s57", so that Played can tell from the slot's JSON
// which notification was played.
std::string Update(int64_t time, std::optional<uint32_t> sequence) {
  businesspb::UpdateCoursewareNotification n;
  *n.mutable_info() = Stamp(time, sequence, "s" + std::to_string(sequence.value_or(0)));
  return Wrapped(101, n);
}

std::string Begin(int64_t time, std::optional<uint32_t> sequence) {
  businesspb::BeginCoursewareNotification n;
  *n.mutable_info()->mutable_serverinfo() = Drive();
  *n.mutable_info()->mutable_clientinfo() = Stamp(time, sequence, "s" + std::to_string(sequence.value_or(0)));
  return Wrapped(1, n);
}

// For a stamped notification a result of 0 means that it was accepted, not that it has been
// played. Playing happens later on the play thread.
int32_t Notify(CoursewareManager& m, const std::string& payload, int32_t code = 200) {
  return m.ReceiveMessageNtf(payload.data(), static_cast<int32_t>(payload.size()), code);
}

// The uuids ("s<sequence>") of the played notifications, in order.
std::vector<std::string> Played() {
  std::vector<std::string> out;
  // Calls leaves the recorded calls in place, unlike Take, so the list can be polled again and
  // again while it grows.
  for (const auto& c : Recorder::Get().Calls()) {
    if (!c.json) continue;
    const auto at = c.json->find("\"uuid\":\t\"");
    // 9 is the length of the text searched for, from the opening quote of the key to the opening
    // quote of the value. For a uuid of "s57" the substring runs from there to the next quote and
    // gives s57.
    if (at != std::string::npos) out.push_back(c.json->substr(at + 9, c.json->find('"', at + 9) - at - 9));
  }
  return out;
}

// Returns as soon as at least n items have played. To prove that nothing more follows, call Settle
// before comparing the list.
bool WaitPlayed(size_t n) {
  return qorpeer::SignalServer::WaitFor([&] { return Played().size() >= n; }, kWait);
}

class CoursewarePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Get().Clear();
    InstallRecordingTables();
    manager_ = std::make_unique<CoursewareManager>(clocks_.Make());
  }
  // Destroys the manager while its clocks still exist and before the next test clears the
  // recorder, so no late play ends up in another test.
  void TearDown() override { manager_.reset(); }
  FakeClocks clocks_;
  std::unique_ptr<CoursewareManager> manager_;
};

TEST_F(CoursewarePlay, InOrderPlaysAtOnceOnThePlayThread) {
  // A new manager stands at 0, so sequence 1 is the next one and plays although the clock never
  // moves.
  ASSERT_EQ(0, Notify(*manager_, Begin(100, 1)));
  ASSERT_TRUE(WaitPlayed(1));
  const auto calls = Recorder::Get().Calls();
  EXPECT_EQ("onBeginCoursewareNtf", calls[0].slot);
  EXPECT_NE(std::this_thread::get_id(), calls[0].thread);
  EXPECT_EQ(1u, manager_->GetSequence());
}

TEST_F(CoursewarePlay, AFirstItemAfterAGapWaitsOutTheGiveUpOnce) {
  ASSERT_EQ(0, Notify(*manager_, Update(100, 57)));
  // Lets the play thread see the waiting item at the current clock value first. The gap is then
  // timed from 1000, not from a later reading.
  Settle(*manager_);
  // One millisecond short of the limit the item must still wait. The single millisecond added
  // below reaches the limit exactly, which is enough to play it.
  clocks_.mono += vantor::kCoursewareGapGiveUp.count() - 1;
  Settle(*manager_);
  EXPECT_TRUE(Played().empty());
  clocks_.mono += 1;
  ASSERT_TRUE(WaitPlayed(1));
  EXPECT_EQ((std::vector<std::string>{"s57"}), Played());
  // The report names sequence 1, the one that was awaited, not the 57 that arrived. All of 1 to 56
  // are missing, yet the wait and the report happen once.
  EXPECT_EQ((std::vector<std::string>{
                R"(vantor-common-sdk|1|6060300|{ "reason": "courseware signal timeout", "sequence": 1}|)"}),
            clocks_.Reports());
}

TEST_F(CoursewarePlay, OrderingTable) {
  struct Row {
    const char* name;
    uint32_t position;
    std::vector<std::pair<int64_t, uint32_t>> items;  // (time, sequence), in arrival order
    std::vector<std::string> played;
  };
  // The clock stands still here, so a row passes by order alone, never by giving up. From position
  // 56, 57 plays and 40 is dropped as already past. From position 1, 3 waits until 2 has arrived.
  // In the 16-bit row both times are 6, so the sequence decides, and comparing just the low 16
  // bits would put 131072 first. In the wrap row, 0 follows 4294967295.
  const Row rows[] = {
      {"after SetSequence(56)", 56, {{10, 57}, {11, 40}}, {"s57"}},
      {"3 then 2", 1, {{30, 3}, {20, 2}}, {"s2", "s3"}},
      {"missing one queued behind the head", 10, {{100, 12}, {200, 11}}, {"s11", "s12"}},
      {"same stamp twice", 4, {{50, 5}, {50, 5}}, {"s5"}},
      {"sequences past 16 bits", 131070, {{6, 131072}, {6, 131071}}, {"s131071", "s131072"}},
      {"wrap", 0xFFFFFFFEu, {{1, 0xFFFFFFFFu}, {2, 0}}, {"s4294967295", "s0"}},
      {"time 0 is a stamp", 7, {{0, 8}}, {"s8"}},
  };
  for (const Row& row : rows) {
    Recorder::Get().Clear();
    // The rows share one manager. The position may also move backwards, as from 12 after the third
    // row to 4 for the fourth.
    manager_->SetSequence(row.position);
    for (const auto& [time, sequence] : row.items) ASSERT_EQ(0, Notify(*manager_, Update(time, sequence)));
    ASSERT_TRUE(WaitPlayed(row.played.size())) << row.name;
    // Gives a dropped or repeated item the chance to play wrongly before the list is compared.
    Settle(*manager_);
    EXPECT_EQ(row.played, Played()) << row.name;
    // Items that are dropped, such as 40 or the second copy of 5, must leave the queue as well.
    EXPECT_EQ(0u, manager_->QueuedForTest()) << row.name;
  }
  EXPECT_TRUE(clocks_.Reports().empty());
}

TEST_F(CoursewarePlay, UnstampedAndFailedNotificationsAreNotHeld) {
  manager_->SetSequence(0);
  ASSERT_EQ(0, Notify(*manager_, Update(100, 5)));  // waits for 1 to 4
  // Has no sequence, so it is played at once on the calling thread, past the queued 5. That is why
  // Take can follow without any waiting.
  ASSERT_EQ(0, Notify(*manager_, Begin(100, std::nullopt)));
  auto calls = Recorder::Get().Take();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("onBeginCoursewareNtf", calls[0].slot);
  EXPECT_EQ(std::this_thread::get_id(), calls[0].thread);

  // A body that does not decode has no stamp to order by. The failure goes straight to the slot,
  // again without touching the queue.
  EXPECT_EQ(171132, Notify(*manager_, WrappedRaw(2, "\x02\x08")));
  calls = Recorder::Get().Take();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("onEndCoursewareNtf", calls[0].slot);
  EXPECT_FALSE(calls[0].json.has_value());
  EXPECT_EQ(171132, calls[0].code);

  businesspb::AddCoursewareTransformFinishNotification finish;
  *finish.mutable_useridext() = Uid();
  *finish.mutable_sourcefile() = Drive(1);
  *finish.mutable_finishfolder() = Drive(2);
  EXPECT_EQ(0, Notify(*manager_, Wrapped(203, finish)));
  businesspb::AddCoursewareNotification add;
  *add.mutable_useridext() = Uid();
  *add.mutable_info() = Drive();
  EXPECT_EQ(0, Notify(*manager_, Wrapped(201, add)));
  businesspb::AddCoursewareTransformOneNotification one;
  *one.mutable_useridext() = Uid();
  *one.mutable_info() = Drive();
  one.set_subindex(1);
  one.set_subcount(2);
  EXPECT_EQ(0, Notify(*manager_, Wrapped(202, one)));
  // The three arrive in the order they were sent, 203, 201, 202, and not in the order of their
  // types.
  calls = Recorder::Get().Take();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ("onAddCoursewareTransFinishNtf", calls[0].slot);
  EXPECT_NE(std::string::npos, calls[0].json->find("\"files\":\t[]"));
  EXPECT_EQ(std::string::npos, calls[0].json->find("subCount"));
  EXPECT_EQ("onAddCoursewareNtf", calls[1].slot);
  EXPECT_EQ("onAddCoursewareTransOneNtf", calls[2].slot);
  // Sequence 5 is still waiting after everything above: none of these notifications moved the
  // position or emptied the queue.
  EXPECT_EQ(1u, manager_->QueuedForTest());
  EXPECT_EQ(171568, Notify(*manager_, WrappedRaw(7, "")));
  EXPECT_EQ(171132, Notify(*manager_, "\x05\x01"));
}

TEST_F(CoursewarePlay, WallClockAndServerOffsetDoNotTimeTheGap) {
  ASSERT_EQ(0, Notify(*manager_, Update(100, 3)));
  Settle(*manager_);
  clocks_.wall -= 24LL * 3600 * 1000;
  // The wall clock has just gone back 24 hours, and the server time is now set 10 hours ahead of
  // it. Neither may shorten or lengthen the wait.
  manager_->SetServerTime(clocks_.wall + 10LL * 3600 * 1000);
  // 2000 ms on the monotonic clock are too few. The 1000 added below make 3000, and then the item
  // plays with one report.
  clocks_.mono += 2000;
  Settle(*manager_);
  EXPECT_TRUE(Played().empty());
  clocks_.mono += 1000;
  ASSERT_TRUE(WaitPlayed(1));
  EXPECT_EQ(1u, clocks_.Reports().size());
}

TEST_F(CoursewarePlay, DestructionPlaysNothingQueued) {
  ASSERT_EQ(0, Notify(*manager_, Update(100, 9)));
  ASSERT_EQ(0, Notify(*manager_, Update(101, 10)));
  Settle(*manager_);
  // Both items wait for sequence 1. Destroying the manager discards them: they are not played on
  // the way out, and no gap is reported.
  manager_.reset();
  EXPECT_TRUE(Played().empty());
  EXPECT_TRUE(clocks_.Reports().empty());
}

TEST(CoursewareRealTime, GivesUpAfterThreeSeconds) {
  Recorder::Get().Clear();
  InstallRecordingTables();
  std::atomic<int64_t> reported_at{0};
  auto clocks = vantor::CoursewareClocks::System();
  // Replaces the report function alone and keeps the real clocks. Both captured variables are
  // declared before the manager, so they outlive its play thread.
  clocks.report = [&](const char*, int, int, const char*, const char*) {
    reported_at = clocks.monotonicMs();
  };
  CoursewareManager manager(clocks);
  const int64_t start = clocks.monotonicMs();
  ASSERT_EQ(0, Notify(manager, Update(100, 2)));
  ASSERT_TRUE(WaitPlayed(1));
  // Measures up to the report, not up to the slot call. The report has to come before the play,
  // otherwise reported_at would still be 0 and the result negative.
  const int64_t waited = reported_at.load() - start;
  // Checks just the lower bound, so a slow machine cannot fail the test here. The upper bound is
  // the time WaitPlayed allows.
  EXPECT_GE(waited, vantor::kCoursewareGapGiveUp.count());
  std::printf("give-up after %lld ms\n", static_cast<long long>(waited));
}

// --- replies ---

TEST(CoursewareReplies, ReplyTable) {
  Recorder::Get().Clear();
  InstallRecordingTables();
  auto& m = *CoursewareManager::GetInstance();
  businesspb::BeginCoursewareResp begin;
  *begin.mutable_info() = Courseware();
  // result is what the caller gets back and code is what the slot gets. They can differ: a begin
  // answer with status 500 returns 171567 while the slot sees 500. A null slot means that no call
  // is expected.
  struct Row {
    const char* name;
    int32_t clientno;
    std::string payload;
    int32_t status;
    int32_t result;
    const char* slot;
    int32_t code;
    bool json;
  };
  // A begin answer needs a body, while end, update and add answers are complete without one and
  // return 0 even for 404. With no data at all there is no type to select a slot, so the common
  // slot is called.
  const Row rows[] = {
      {"begin 200", 4, Wrapped(1, begin), 200, 0, "onBeginCoursewareRsp", 200, true},
      {"begin 500", 4, WrappedRaw(1, ""), 500, 171567, "onBeginCoursewareRsp", 500, false},
      {"begin undecodable", 4, WrappedRaw(1, "\x02\x08"), 200, 171132, "onBeginCoursewareRsp", 171132, false},
      {"end 200", 4, WrappedRaw(2, ""), 200, 0, "onEndCoursewareRsp", 200, false},
      {"end 404", 4, WrappedRaw(2, ""), 404, 0, "onEndCoursewareRsp", 404, false},
      {"update 404", 4, WrappedRaw(101, ""), 404, 0, "onUpdateCoursewareRsp", 404, false},
      {"add 200", 4, WrappedRaw(201, ""), 200, 0, "onAddCoursewareRsp", 200, false},
      {"bad serial", -1, WrappedRaw(1, ""), 200, 171566, nullptr, 0, false},
      {"msgType 7", 4, WrappedRaw(7, ""), 200, 171568, nullptr, 0, false},
      {"no data", 4, "", 200, 171567, "onCommonRsp", 171567, false},
  };
  for (const Row& row : rows) {
    Recorder::Get().Clear();
    EXPECT_EQ(row.result, m.ReceiveMessageResp(row.clientno, row.payload.empty() ? nullptr : row.payload.data(),
                                               static_cast<int32_t>(row.payload.size()), row.status))
        << row.name;
    const auto calls = Recorder::Get().Calls();
    if (row.slot == nullptr) {
      EXPECT_TRUE(calls.empty()) << row.name;
      continue;
    }
    ASSERT_EQ(1u, calls.size()) << row.name;
    EXPECT_EQ(row.slot, calls[0].slot) << row.name;
    EXPECT_EQ(row.code, calls[0].code) << row.name;
    EXPECT_EQ(row.json, calls[0].json.has_value()) << row.name;
    if (row.json) {
      EXPECT_EQ(0u, calls[0].json->find("{\n\t\"info\":\t{\n\t\t\"serverInfo\""));
    }
  }
}

// --- requests, as the signalling test server receives them ---

class CoursewareRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    qorpeer::AnswerRule silence;
    silence.kind = qorpeer::AnswerRule::Kind::kSilence;
    core_.server().SetRule(26, silence);
  }
  template <typename T>
  T Body(int32_t n) {
    T m;
    const auto sent = core_.Sent(static_cast<uint32_t>(n), 26);
    // EXPECT is used because ASSERT does not compile in a function that returns a value. If
    // nothing was sent, the caller gets an empty message and its own checks fail.
    EXPECT_TRUE(sent.has_value());
    if (sent) {
      EXPECT_TRUE(BodyOf(*sent, &m));
    }
    return m;
  }
  LoggedInCore core_{"42"};
  FakeClocks clocks_;
};

TEST_F(CoursewareRequests, StampsFollowTheCounterAndTheServerClock) {
  ASSERT_TRUE(core_.loggedIn());
  CoursewareManager fresh(clocks_.Make());
  fresh.SetUserId(42);
  const vantor::CloudDriverItemRecord item{3, 1, "doc", {"a", "b"}};
  char uuid[vantor::kCoursewareUuidBytes];
  int32_t n = 0;
  ASSERT_EQ(0, fresh.sendBeginCoursewareReq(&n, item, 9, "", "s", "/p", 2, 0, uuid));
  auto begin = Body<businesspb::BeginCoursewareReq>(n);
  // The first number drawn by a new manager is 1. Without a server time the stamp is the plain
  // wall clock.
  EXPECT_EQ(1, begin.info().clientinfo().sequence());
  EXPECT_EQ(std::string(uuid), begin.info().clientinfo().uuid());
  EXPECT_EQ(36u, std::strlen(uuid));
  EXPECT_EQ(clocks_.wall.load(), begin.info().clientinfo().sequencetime());
  EXPECT_EQ((std::vector<std::string>{"a", "b"}),
            std::vector<std::string>(begin.info().serverinfo().url().begin(), begin.info().serverinfo().url().end()));

  // The next draw must be 58. The add request in between carries no stamp and draws nothing, so
  // the update still gets 58.
  fresh.SetSequence(57);
  // The manager keeps the difference to the server, here 5000 ms, and adds it to the wall clock
  // for later stamps.
  fresh.SetServerTime(clocks_.wall + 5000);
  ASSERT_EQ(0, fresh.sendAddCoursewareReq(&n, 9, "", "s", item));
  auto add = Body<businesspb::AddCoursewareReq>(n);
  EXPECT_EQ(42u, add.useridext().userid());
  ASSERT_EQ(0, fresh.sendUpdateCoursewareReq(&n, "u", 9, "", "s", 3, -1, 0, -3, "", -1, 0));
  auto update = Body<businesspb::UpdateCoursewareReq>(n);
  EXPECT_EQ(58, update.info().sequence());
  EXPECT_EQ(clocks_.wall.load() + 5000, update.info().sequencetime());
}

TEST_F(CoursewareRequests, BeginRefusalsAndTheUuidWithoutACore) {
  CoursewareManager fresh(clocks_.Make());
  char uuid[vantor::kCoursewareUuidBytes];
  std::memset(uuid, 'x', sizeof uuid);
  int32_t n = 0;
  const vantor::CloudDriverItemRecord item{3, 1, "doc", {}};
  // Refused because the manager has no user id yet. The 'x' shows that the caller's buffer is not
  // touched by a refused call.
  EXPECT_EQ(171565, fresh.sendBeginCoursewareReq(&n, item, 9, "", "s", "", 0, 0, uuid));
  EXPECT_EQ('x', uuid[0]);
  fresh.SetUserId(42);
  EXPECT_EQ(171565, fresh.sendBeginCoursewareReq(&n, item, 9, "", "s", "", 0, 0, nullptr));
  // nextSequence itself draws a number. Getting 1 proves that the two refused calls took none.
  EXPECT_EQ(1u, fresh.nextSequence());  // nothing was drawn
  unInitialize();
  // The arguments are valid now, so the uuid is written and number 2 is drawn before the missing
  // core stops the request. That is why the next draw gives 3.
  EXPECT_EQ(171003, fresh.sendBeginCoursewareReq(&n, item, 9, "", "s", "", 0, 0, uuid));
  EXPECT_EQ(36u, strnlen(uuid, sizeof uuid));
  EXPECT_EQ(3u, fresh.nextSequence());
}

TEST_F(CoursewareRequests, ActionRecordTable) {
  ASSERT_TRUE(core_.loggedIn());
  int32_t n = 0;
  struct Row {
    const char* name;
    int64_t targetNumber;
    int64_t rootId;
    const char* path;
    int32_t type;
    bool hasTarget, hasRoot, hasPath, hasType;
  };
  // Each field has its own rule for being left out. A target number is sent when positive, so 0
  // and -3 are both omitted. For the root id and the type 0 is a real value and just -1 is
  // omitted, and an empty path is not sent.
  const Row rows[] = {
      {"target 0", 0, 0, "/p", 1, false, true, true, true},
      {"target -3", -3, -1, "", -1, false, false, false, false},
      {"target 4", 4, 7, "/p", 0, true, true, true, true},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(0, vantor::updateCoursewareEntry(&n, "u", 9, "", "s", 3, 0, static_cast<int32_t>(row.targetNumber), 0,
                                               row.path, row.type, row.rootId));
    const auto info = Body<businesspb::UpdateCoursewareReq>(n).info();
    EXPECT_EQ(row.hasTarget, info.has_targetnumber()) << row.name;
    EXPECT_EQ(row.hasRoot, info.has_rootid()) << row.name;
    EXPECT_EQ(row.hasPath, info.has_path()) << row.name;
    EXPECT_EQ(row.hasType, info.has_coursewaretype()) << row.name;
    EXPECT_FALSE(info.has_targettime()) << row.name;
    EXPECT_FALSE(info.has_actiontime()) << row.name;
  }
  ASSERT_EQ(0, vantor::endCoursewareEntry(&n, "u", 9, "", "s", "/p", 2));
  const auto end = Body<businesspb::EndCoursewareReq>(n).info();
  // End and begin set their own action, 4 and 1, whereas the update call above passes its action
  // in as 3.
  EXPECT_EQ(4, end.action());
  EXPECT_FALSE(end.has_targetnumber() || end.has_targetsubnumber() || end.has_targettime() || end.has_rootid());
  EXPECT_TRUE(end.has_sequencetime());
  char uuid[vantor::kCoursewareUuidBytes];
  ASSERT_EQ(0, vantor::beginCoursewareEntry(&n, 3, 1, "doc", nullptr, 0, 9, "", "s", "/p", 2, -1, uuid));
  const auto begin = Body<businesspb::BeginCoursewareReq>(n).info().clientinfo();
  EXPECT_EQ(1, begin.action());
  EXPECT_FALSE(begin.has_targetnumber() || begin.has_targetsubnumber() || begin.has_targettime());
  // A null url list is fine with a count of 0, as in the call above, but is refused with a count
  // of 2.
  EXPECT_EQ(171565, vantor::beginCoursewareEntry(&n, 3, 1, "doc", nullptr, 2, 9, "", "s", "/p", 2, -1, uuid));
  EXPECT_EQ(171565, vantor::endCoursewareEntry(&n, nullptr, 9, "", "s", "/p", 2));
  // The name is the null that causes the refusal here. The list after it is null with a count of
  // 0, which is allowed.
  EXPECT_EQ(171565, vantor::addCoursewareEntry(&n, 9, "", "s", 3, 1, nullptr, nullptr, 0));
}

TEST(CoursewareOverTheConnection, PushedStampsPlayInOrder) {
  Recorder::Get().Clear();
  InstallRecordingTables();
  LoggedInCore core("42");
  ASSERT_TRUE(core.loggedIn());
  businesspb::EnterClassResp enter;
  enter.set_status(0);
  enter.set_currenttime(1);
  *enter.mutable_userinfoext() = UserInfoExt();
  *enter.mutable_classinfo() = Class();
  // The manager behind the connection is shared, so its position depends on what ran before.
  // Entering a class with courseware sequence 0 sets it, which makes 1 the next number.
  enter.mutable_classinfo()->set_coursewaresequence(0);
  const std::string answer = Wrapped(1, enter);
  ASSERT_EQ(0, vantor::ClassManager::GetInstance()->ReceiveMessageResp(1, answer.data(),
                                                                       static_cast<int32_t>(answer.size()), 200));
  Recorder::Get().Clear();
  // 2 arrives first and has to wait for 1, and 3 then follows directly. Every number from 1 to 3
  // is present, so no give-up is involved.
  for (const std::string& payload : {Update(20, 2), Begin(10, 1), Update(30, 3)}) {
    MsgLiteInner push;
    push.set_prototype(27);
    push.set_protoerrorcode(200);
    push.set_protodata(payload);
    ASSERT_EQ(1, core.server().Push(push));
  }
  ASSERT_TRUE(WaitPlayed(3));
  EXPECT_EQ((std::vector<std::string>{"s1", "s2", "s3"}), Played());
  // Leaves the class again, because the shared managers outlive this test. The result is not
  // checked.
  const std::string leave = Wrapped(2, businesspb::LeaveClassResp());
  vantor::ClassManager::GetInstance()->ReceiveMessageResp(1, leave.data(), static_cast<int32_t>(leave.size()), 500);
}

}  // namespace
