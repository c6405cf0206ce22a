// Question and timer managers and their messages: the schema, the requests
// as the signalling test server receives them, and the receive tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "../businesspb/business_records.h"
#include "../businesspb/business_wire.h"
#include "business/BusinessEntries.h"
#include "business/BusinessRouting.h"
#include "business/questionManager.h"
#include "business/timerManager.h"
#include "business_fixture.h"
#include "interactive/interactivemsg.pb.h"

namespace {

using namespace qortest::biz;
using vantor::QuestionManager;
using vantor::TimerManager;

template <typename T>
bool Parses(const std::string& bytes) {
  T m;
  return vantor::proto::DecodeBare(bytes.data(), bytes.size(), &m);
}

TEST(InteractionSchema, QuestionAndTimerMessages) {
  businesspb::BeginQuestionNotification begin;
  *begin.mutable_info() = Question();
  const std::string only_info = Bare(begin);
  EXPECT_TRUE(Parses<businesspb::BeginQuestionNotification>(only_info));
  EXPECT_FALSE(Parses<businesspb::BeginQuestionNotification>(""));
  businesspb::BeginQuestionNotification extra;
  extra.set_extra(-1);
  EXPECT_EQ(std::string("\x10\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11), Bare(extra));

  businesspb::StopTimerReq stop;
  stop.set_uuid("t");
  const std::string stop_bytes = Bare(stop);
  EXPECT_EQ(std::string("\x0A\x01t", 3), stop_bytes);
  EXPECT_FALSE(Parses<businesspb::StopTimerReq>(stop_bytes));

  businesspb::StopTimerNotification stopped;
  stopped.set_uuid("t");
  *stopped.mutable_timer() = TimerRecord();
  const std::string stopped_bytes = Bare(stopped);
  auto parsed = Parsed<businesspb::StopTimerNotification>(stopped_bytes);
  EXPECT_TRUE(parsed.has_timer());
  EXPECT_EQ(stopped_bytes, Bare(parsed));

  // An unknown field 9 is kept and written after the known fields.
  const std::string with_unknown = std::string("\x48\x05", 2) + only_info;
  auto kept = Parsed<businesspb::BeginQuestionNotification>(with_unknown);
  EXPECT_EQ(only_info + std::string("\x48\x05", 2), Bare(kept));

  businesspb::CollectQuestionReq collect;
  businesspb::EndQuestionReq end;
  businesspb::QuestionStatusReq status;
  EXPECT_EQ("", Bare(collect) + Bare(end) + Bare(status));
  collect.set_uuid("");
  end.set_uuid("");
  status.set_uuid("");
  for (const std::string& bytes : {Bare(collect), Bare(end), Bare(status)}) {
    EXPECT_EQ(std::string("\x0A\x00", 2), bytes);
  }

  businesspb::TimerNotification empty_record;
  empty_record.mutable_timer();
  EXPECT_FALSE(Parses<businesspb::TimerNotification>(Bare(empty_record)));
}

// --- requests ---

class QuestionTimerRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    qorpeer::AnswerRule silence;
    silence.kind = qorpeer::AnswerRule::Kind::kSilence;
    core_.server().SetRule(28, silence);
  }
  template <typename T>
  T Body(int32_t n, uint32_t msg_type) {
    T m;
    comm::MsgDataInner wrapper;
    const auto sent = core_.Sent(static_cast<uint32_t>(n), 28);
    EXPECT_TRUE(sent.has_value());
    if (sent) {
      EXPECT_TRUE(BodyOf(*sent, &m, &wrapper));
      EXPECT_EQ(msg_type, wrapper.msgtype());
    }
    return m;
  }
  LoggedInCore core_{"42"};
};

TEST_F(QuestionTimerRequests, QuestionBodies) {
  ASSERT_TRUE(core_.loggedIn());
  int32_t n = 0;
  char uuid[vantor::kQuestionUuidBytes];
  const char* urls[] = {"u1", "u2"};
  ASSERT_EQ(0, vantor::beginCloudQuestionEntry(&n, 1, 9, "", "s", 2, 5, 6, "item", urls, 2, "", 3, uuid));
  auto cloud = Body<businesspb::BeginQuestionReq>(n, 1).info();
  EXPECT_EQ(std::string(uuid), cloud.uuid());
  EXPECT_TRUE(cloud.has_serverinfo());
  EXPECT_EQ(2, cloud.serverinfo().url_size());
  EXPECT_FALSE(cloud.has_contents());
  EXPECT_FALSE(cloud.useridext().has_classcode());
  EXPECT_TRUE(cloud.has_correctanswer());
  EXPECT_FALSE(cloud.has_expectedanswernumber());
  const std::string first(uuid);

  ASSERT_EQ(0, vantor::beginCloudQuestionEntry(&n, 1, 9, "c", "s", 2, 5, 6, "item", nullptr, 0, "A", 3, uuid));
  auto no_urls = Body<businesspb::BeginQuestionReq>(n, 1).info();
  EXPECT_TRUE(no_urls.has_serverinfo());
  EXPECT_EQ(0, no_urls.serverinfo().url_size());
  EXPECT_NE(first, std::string(uuid));

  ASSERT_EQ(0, vantor::beginLocalQuestionEntry(&n, 1, 9, "", "s", 2, "", "", 3, uuid));
  auto local = Body<businesspb::BeginQuestionReq>(n, 1).info();
  EXPECT_FALSE(local.has_serverinfo());
  EXPECT_FALSE(local.has_contents());
  EXPECT_EQ(171565, vantor::beginLocalQuestionEntry(&n, 1, 9, nullptr, "s", 2, "", "", 3, uuid));

  ASSERT_EQ(0, vantor::submitAnswerEntry(&n, "q", 9, "", "s", ""));
  auto answer = Body<businesspb::SubmitAnswerReq>(n, 101).answer();
  EXPECT_TRUE(answer.has_answer());
  EXPECT_FALSE(answer.useridext().has_classcode());
  EXPECT_FALSE(answer.has_submittime());

  vantor::SetBusinessUserId(-1);
  std::memset(uuid, 'x', sizeof uuid);
  EXPECT_EQ(171565, vantor::beginLocalQuestionEntry(&n, 1, 9, "", "s", 2, "t", "", 3, uuid));
  EXPECT_EQ('x', uuid[0]);
  struct Uuid {
    std::function<int32_t(int32_t*, const char*)> entry;
    uint32_t msgType;
  };
  for (const Uuid& u : {Uuid{vantor::collectQuestionEntry, 2}, Uuid{vantor::endQuestionEntry, 3},
                        Uuid{vantor::questionStatusEntry, 201}}) {
    ASSERT_EQ(0, u.entry(&n, "q1"));
    EXPECT_EQ("q1", Body<businesspb::CollectQuestionReq>(n, u.msgType).uuid());
    EXPECT_EQ(171565, u.entry(&n, ""));
  }
  vantor::SetBusinessUserId(42);
  EXPECT_EQ(171565, vantor::submitAnswerEntry(&n, "", 9, "", "s", "A"));
}

TEST_F(QuestionTimerRequests, BeginWithoutACoreStillMakesTheUuid) {
  unInitialize();
  char a[vantor::kQuestionUuidBytes];
  char b[vantor::kQuestionUuidBytes];
  int32_t n = 0;
  EXPECT_EQ(171003, vantor::beginLocalQuestionEntry(&n, 1, 9, "", "s", 2, "t", "", 3, a));
  EXPECT_EQ(171003, vantor::beginLocalQuestionEntry(&n, 1, 9, "", "s", 2, "t", "", 3, b));
  EXPECT_EQ(36u, strnlen(a, sizeof a));
  EXPECT_NE(std::string(a), std::string(b));
}

TEST_F(QuestionTimerRequests, TimerBodies) {
  ASSERT_TRUE(core_.loggedIn());
  int32_t n = 0;
  EXPECT_EQ(171565, vantor::beginTimerEntry(nullptr, 9, nullptr, nullptr, 1, 2, 3, nullptr));
  char uuid[vantor::kTimerUuidBytes];
  ASSERT_EQ(0, vantor::beginTimerEntry(&n, 9, "s", "", 1, 20, 60, uuid));
  const auto timer = Body<businesspb::BeginTimerReq>(n, 301).timer();
  EXPECT_EQ(std::string(uuid), timer.uuid());
  EXPECT_EQ(1, timer.style());
  EXPECT_EQ(20, timer.delay());
  EXPECT_EQ(60, timer.duration());
  EXPECT_FALSE(timer.has_begintime() || timer.has_endtime());

  ASSERT_EQ(0, vantor::endTimerEntry(&n, uuid, 9, "s", "c"));
  const auto stop = Body<businesspb::StopTimerReq>(n, 302);
  EXPECT_EQ(std::string(uuid), stop.uuid());
  EXPECT_EQ("c", stop.useridext().classcode());
  EXPECT_EQ(171565, vantor::endTimerEntry(&n, "", 9, "s", "c"));

  vantor::SetBusinessUserId(-1);
  std::memset(uuid, 'x', sizeof uuid);
  EXPECT_EQ(171565, vantor::beginTimerEntry(&n, 9, "s", "", 1, 2, 3, uuid));
  EXPECT_EQ('x', uuid[0]);
  vantor::SetBusinessUserId(42);
}

// --- receive tables ---

struct Case {
  const char* name;
  std::function<int32_t()> call;
  int32_t result;
  const char* slot;  // null: no slot
  int32_t code;
  bool json;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Recorder::Get().Clear();
    EXPECT_EQ(c.result, c.call()) << c.name;
    const auto calls = Recorder::Get().Calls();
    if (c.slot == nullptr) {
      EXPECT_TRUE(calls.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(1u, calls.size()) << c.name;
    EXPECT_EQ(c.slot, calls[0].slot) << c.name;
    EXPECT_EQ(c.code, calls[0].code) << c.name;
    EXPECT_EQ(c.json, calls[0].json.has_value()) << c.name;
  }
}

std::function<int32_t()> Resp(vantor::RequestProtoBase* m, int32_t n, const std::string& payload, int32_t status) {
  return [=] {
    return m->ReceiveMessageResp(n, payload.empty() ? nullptr : payload.data(), static_cast<int32_t>(payload.size()),
                                 status);
  };
}
std::function<int32_t()> Ntf(vantor::RequestProtoBase* m, const std::string& payload, int32_t code) {
  return [=] {
    return m->ReceiveMessageNtf(payload.empty() ? nullptr : payload.data(), static_cast<int32_t>(payload.size()), code);
  };
}

TEST(QuestionReceive, Table) {
  InstallRecordingTables();
  auto* q = QuestionManager::GetInstance();
  businesspb::BeginQuestionNotification begin;
  *begin.mutable_info() = Question();
  businesspb::SubmitAnswerNotification submit;
  *submit.mutable_answer() = Answer("B");
  businesspb::QuestionStatusResp status;
  *status.mutable_status() = QuestionState();
  RunCases({
      {"bad serial", Resp(q, -1, WrappedRaw(2, ""), 200), 171565, nullptr, 0, false},
      {"no data", Resp(q, 3, "", 200), 171567, "onCommonRsp", 171567, false},
      {"bad wrapper", Resp(q, 3, "\x05\x01", 200), 171132, "onCommonRsp", 171132, false},
      {"collect 500", Resp(q, 3, WrappedRaw(2, ""), 500), 0, "onCollectQuestionRsp", 500, false},
      {"end 200", Resp(q, 3, WrappedRaw(3, ""), 200), 0, "onEndQuestionRsp", 200, false},
      {"submit 200", Resp(q, 3, WrappedRaw(101, ""), 200), 0, "onSubmitAnswerRsp", 200, false},
      {"begin undecodable", Resp(q, 3, WrappedRaw(1, "\x02\x08"), 200), 171132, "onBeginQuestionRsp", 171132, false},
      {"status 404", Resp(q, 3, WrappedRaw(201, ""), 404), 171567, "onQuestionStatusRsp", 404, false},
      {"status 200", Resp(q, 3, Wrapped(201, status), 200), 0, "onQuestionStatusRsp", 200, true},
      {"reply 202", Resp(q, 3, WrappedRaw(202, ""), 200), 171568, nullptr, 0, false},
      {"ntf 201", Ntf(q, WrappedRaw(201, ""), 200), 171568, nullptr, 0, false},
      {"ntf no data", Ntf(q, "", 200), 171565, nullptr, 0, false},
      {"ntf without code", Ntf(q, Wrapped(1, begin), -1), 0, "onBeginQuestionNtf", -1, true},
      {"ntf undecodable", Ntf(q, WrappedRaw(3, "\x02\x08"), 200), 171132, "onEndQuestionNtf", 171132, false},
  });
  Recorder::Get().Clear();
  ASSERT_EQ(0, Ntf(q, Wrapped(101, submit), 201)());
  const auto call = Recorder::Get().Calls().at(0);
  EXPECT_EQ("onSubmitAnswerNtf", call.slot);
  EXPECT_EQ(Answer("B").questionuuid(), call.uuid.value_or(""));
  EXPECT_EQ(0u, call.json->find("{\n\t\"answer\":\t{\n\t\t\"questionUUID\""));
  EXPECT_EQ(201, call.code);
}

TEST(TimerReceive, Table) {
  InstallRecordingTables();
  auto* t = TimerManager::GetInstance();
  businesspb::TimerNotification begin;
  *begin.mutable_timer() = TimerRecord();
  businesspb::StopTimerNotification end;
  end.set_uuid("t-1");
  *end.mutable_timer() = TimerRecord();
  RunCases({
      {"begin ntf", Ntf(t, Wrapped(301, begin), 200), 0, "onBeginTimerNtf", 200, true},
      {"end undecodable", Ntf(t, WrappedRaw(302, "\x02\x08"), 200), 171132, "onEndTimerNtf", 171132, false},
      {"begin rsp 403", Resp(t, 5, WrappedRaw(301, ""), 403), 0, "onBeginTimerRsp", 403, false},
      {"end rsp", Resp(t, 5, WrappedRaw(302, ""), 200), 0, "onEndTimerRsp", 200, false},
      {"ntf 303", Ntf(t, WrappedRaw(303, ""), 200), 171568, nullptr, 0, false},
      {"rsp 5 to the question manager", Resp(t, 5, WrappedRaw(5, ""), 200), 171568, nullptr, 0, false},
      {"rsp 2 to the question manager", Resp(t, 5, WrappedRaw(2, ""), 200), 0, "onCollectQuestionRsp", 200, false},
  });
  Recorder::Get().Clear();
  Ntf(t, Wrapped(301, begin), 200)();
  EXPECT_EQ(0u, Recorder::Get().Calls().at(0).json->find("{\n\t\"timer\":\t{\n\t\t\"uuid\""));
  Recorder::Get().Clear();
  Ntf(t, Wrapped(302, end), 200)();
  EXPECT_EQ("{\n\t\"uuid\":\t\"t-1\"\n}", *Recorder::Get().Calls().at(0).json);
}

TEST(QuestionReceive, GoldenCollectNotification) {
  InstallRecordingTables();
  businesspb::CollectQuestionNotification collect;
  auto* status = collect.mutable_status();
  auto* info = status->mutable_info();
  info->set_uuid("q");
  info->set_status(2);
  *info->mutable_useridext() = Uid();
  info->set_category(1);
  info->set_correctanswer("A");
  for (int i = 0; i < 2; ++i) {
    auto* s = status->add_summary();
    s->set_questionuuid("q");
    s->set_classid(10 + i);
    s->set_expectedanswernumber(1);
    auto* o = s->add_answer();
    o->set_answer("A");
    o->set_number(i + 1);
  }
  for (int i = 0; i < 3; ++i) {
    auto* r = status->add_record();
    r->set_questionuuid("q");
    *r->mutable_useridext() = Uid(100 + i);
    r->set_answer(i == 2 ? "B" : "A");
  }
  Recorder::Get().Clear();
  ASSERT_EQ(0, Ntf(QuestionManager::GetInstance(), Wrapped(2, collect), 200)());
  // Objects inside an array sit one level deeper than their key.
  const std::string uid = "{\n\t\t\t\t\t\"userId\":\t%d,\n\t\t\t\t\t\"classId\":\t9,\n\t\t\t\t\t\"schoolId\":\t\"s\"\n\t\t\t\t}";
  auto record = [&](int user, const char* answer) {
    char text[256];
    std::snprintf(text, sizeof text, uid.c_str(), user);
    return "{\n\t\t\t\t\"questionUUID\":\t\"q\",\n\t\t\t\t\"userIdExt\":\t" + std::string(text) +
           ",\n\t\t\t\t\"answer\":\t\"" + answer + "\"\n\t\t\t}";
  };
  auto summary = [](int cls, int number) {
    return "{\n\t\t\t\t\"questionUUID\":\t\"q\",\n\t\t\t\t\"classId\":\t" + std::to_string(cls) +
           ",\n\t\t\t\t\"expectedAnswerNumber\":\t1,\n\t\t\t\t\"answer\":\t[{\n\t\t\t\t\t\t\"answer\":\t\"A\",\n"
           "\t\t\t\t\t\t\"number\":\t" + std::to_string(number) + "\n\t\t\t\t\t}]\n\t\t\t}";
  };
  const std::string expected =
      "{\n\t\"status\":\t{\n\t\t\"info\":\t{\n\t\t\t\"uuid\":\t\"q\",\n\t\t\t\"status\":\t2,\n"
      "\t\t\t\"userIdExt\":\t{\n\t\t\t\t\"userId\":\t7,\n\t\t\t\t\"classId\":\t9,\n\t\t\t\t\"schoolId\":\t\"s\"\n\t\t\t},\n"
      "\t\t\t\"category\":\t1,\n\t\t\t\"correctAnswer\":\t\"A\"\n\t\t},\n"
      "\t\t\"summary\":\t[" + summary(10, 1) + ", " + summary(11, 2) + "],\n"
      "\t\t\"record\":\t[" + record(100, "A") + ", " + record(101, "A") + ", " + record(102, "B") + "]\n\t}\n}";
  EXPECT_EQ(expected, *Recorder::Get().Calls().at(0).json);
}

}  // namespace
