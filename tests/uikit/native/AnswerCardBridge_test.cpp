// The answer-card bridge: observers, the local-question set, the SDK's
// question and timer entry points with their records, and the requests as the
// SDK answers them when no class is entered.
#include <gtest/gtest.h>
#include <json/json.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "native/answercard/AnswerCard.h"
#include "../pulvar/pulvar_sink.h"
#include "fresh_process.h"

namespace {

namespace ac = client::answercard;
using qortest::ParseJson;

struct Call {
  std::string observer, function, json;
  int serial, code;
};

class Journal {
 public:
  void Add(Call call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(call));
  }
  std::vector<Call> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Call> out;
    out.swap(calls_);
    return out;
  }

 private:
  std::mutex lock_;
  std::vector<Call> calls_;
};

class Observer : public client::IQorSdkCallBack {
 public:
  Observer(const char* name, Journal* journal) : name_(name), journal_(journal) {}
  void OnSdkResponse(const char* function, const char* json, int code) override {
    journal_->Add({name_, function, json, -1, code});
  }
  void OnSdkResponseV2(int serial, const char* json, int code) override {
    journal_->Add({name_, "", json, serial, code});
  }

 private:
  std::string name_;
  Journal* journal_;
};

struct Line {
  log4cplus::LogLevel level;
  std::string text;
};

class Capture : public log4cplus::Appender {
 public:
  ~Capture() override { destructorImpl(); }
  void close() override {}
  int Count(log4cplus::LogLevel level, const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const Line& line : lines_) n += line.level == level && line.text == text;
    return n;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back({event.getLogLevel(), event.getMessage()});
  }

 private:
  std::mutex lock_;
  std::vector<Line> lines_;
};

// A record of the sink reduced to what the bridge decides.
struct Record {
  std::string category, function, event;
  int code;
  Json::Value extra;
};

class AnswerCardBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger_.addAppender(capture_);
    logger_.setLogLevel(log4cplus::DEBUG_LOG_LEVEL);
    ac::RegisterCallBack(&observer_);
    record()->SetUserId("42");
  }
  void TearDown() override {
    ac::UnRegisterCallBack(&observer_);
    logger_.removeAppender(capture_);
    record()->SetUserId("");
  }
  static client::CBusiDataMgr* record() { return client::CBusiDataMgr::GetInstance(); }
  Capture* capture() { return static_cast<Capture*>(capture_.get()); }

  std::vector<Record> Records() {
    std::vector<Record> out;
    for (const Json::Value& a : sink_.Events()) {
      const std::string extra = a[8].asString();
      Json::Value parsed = ParseJson(extra);
      out.push_back({a[1].asString(), a[2].asString(), a[4].asString(), a[5].asInt(),
                     parsed.isObject() ? parsed : Json::Value(extra)});
    }
    return out;
  }
  std::vector<Record> Named(const std::string& category) {
    std::vector<Record> out;
    for (Record& r : Records()) {
      if (r.category == category) out.push_back(r);
    }
    return out;
  }

  qortest::PulvarSink sink_;
  Journal journal_;
  Observer observer_{"card", &journal_};
  log4cplus::Logger logger_ = log4cplus::Logger::getInstance("V8AnswerCard");
  log4cplus::SharedAppenderPtr capture_{new Capture};
};

TEST_F(AnswerCardBridgeTest, ObserversAreCalledInRegistrationOrderOncePerEntry) {
  Observer first("first", &journal_), second("second", &journal_), gone("gone", &journal_);
  ac::UnRegisterCallBack(&observer_);
  ac::RegisterCallBack(&first);
  ac::RegisterCallBack(&gone);
  ac::RegisterCallBack(&second);
  ac::RegisterCallBack(&first);
  ac::UnRegisterCallBack(&gone);
  ac::UnRegisterCallBack(&gone);  // absent: nothing

  ac::onBeginQuestionNtf(nullptr, 200);
  std::vector<Call> calls = journal_.Take();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ("first", calls[0].observer);
  EXPECT_EQ("second", calls[1].observer);
  EXPECT_EQ("first", calls[2].observer);
  EXPECT_EQ("onBeginQuestionNtf", calls[0].function);
  EXPECT_EQ("", calls[0].json);  // a missing text arrives empty
  EXPECT_EQ(200, calls[0].code);

  // Unregistering drops the first entry only.
  ac::UnRegisterCallBack(&first);
  ac::NotifySdkResponse("onEndTimerRsp", "{}", 200);
  calls = journal_.Take();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("second", calls[0].observer);
  EXPECT_EQ("first", calls[1].observer);
  ac::UnRegisterCallBack(&first);
  ac::UnRegisterCallBack(&second);
  ac::RegisterCallBack(&observer_);
}

TEST_F(AnswerCardBridgeTest, SubmitNoticesReachThePageOnlyForALocalQuestionOnce) {
  ac::RememberLocalQuestion("q-local");
  ac::RememberLocalQuestion("");  // an empty uuid is never kept
  EXPECT_FALSE(ac::IsLocalQuestion(""));
  struct Case {
    const char* uuid;
    int code;
    bool passed;
  } cases[] = {
      {"q-foreign", 200, false},
      {"q-local", 500, false},
      {"q-local", 200, true},
      {"q-local", 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uuid) + " " + std::to_string(c.code));
    const int errors = capture()->Count(log4cplus::ERROR_LOG_LEVEL, "onSubmitAnswerNtf : code = " + std::to_string(c.code));
    const size_t before = Records().size();
    ac::onSubmitAnswerNtf(c.uuid, "{\"answer\":\"B\"}", c.code);

    const std::vector<Call> calls = journal_.Take();
    const std::vector<Record> all = Records();
    const std::vector<Record> records(all.begin() + before, all.end());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ("zud_answerCard", records[0].category);
    EXPECT_EQ("onSubmitAnswerNtf", records[0].function);
    EXPECT_EQ(c.code == 200 ? "3" : "1", records[0].event);
    EXPECT_EQ(c.code, records[0].code);
    EXPECT_EQ(c.uuid, records[0].extra.asString());
    if (c.passed) {
      ASSERT_EQ(1u, calls.size());
      EXPECT_EQ("onSubmitAnswerNtf", calls[0].function);
      EXPECT_EQ(c.uuid, calls[0].json);
      ASSERT_EQ(2u, records.size());
      EXPECT_EQ(3000005, records[1].code);
      EXPECT_EQ("uuid = q-local, data = {\"answer\":\"B\"}", records[1].extra["otherMsg"].asString());
      EXPECT_EQ("q-local", records[1].extra["uuid"].asString());
    } else {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(1u, records.size());
    }
    EXPECT_EQ(errors + 1, capture()->Count(log4cplus::ERROR_LOG_LEVEL,
                                           "onSubmitAnswerNtf : code = " + std::to_string(c.code)));
  }
  EXPECT_FALSE(ac::IsLocalQuestion("q-local"));
}

TEST_F(AnswerCardBridgeTest, QuestionResultsRecordTheUuidOfTheirPath) {
  using Handler = void (*)(int, const char*, int);
  struct Case {
    const char* name;
    Handler rsp;
    void (*ntf)(const char*, int);
    const char* json;
    int code;
    int record;
    const char* uuid;
    bool message;  // the record's text is "<event>. code = <code>, data = <json>"
  } cases[] = {
      {"onBeginQuestionRsp", ac::onBeginQuestionRsp, nullptr, "{\"x\":1}", 200, 3000001, "0", true},
      {"onBeginQuestionRsp", ac::onBeginQuestionRsp, nullptr, "{\"info\":{\"uuid\":\"q1\"}}", 200, 3000001, "q1", true},
      {"onBeginQuestionRsp", ac::onBeginQuestionRsp, nullptr, "{\"info\":{\"uuid\":\"q1\"}}", 500, 3000011, "q1", true},
      {"onBeginQuestionRsp", ac::onBeginQuestionRsp, nullptr, "not json", 200, 3000001, "0", true},
      {"onBeginQuestionRsp", ac::onBeginQuestionRsp, nullptr, "{\"info\":{\"uuid\":7}}", 200, 3000001, "0", true},
      {"onCollectQuestionRsp", ac::onCollectQuestionRsp, nullptr, "{\"info\":{\"uuid\":\"q2\"}}", 200, 3000007, "q2",
       false},
      {"onCollectQuestionRsp", ac::onCollectQuestionRsp, nullptr, "{}", 404, 3000013, "0", false},
      {"onEndQuestionRsp", ac::onEndQuestionRsp, nullptr, "{\"info\":{\"uuid\":\"q3\"}}", 200, 3000009, "0", false},
      {"onEndQuestionRsp", ac::onEndQuestionRsp, nullptr, "{\"info\":{\"uuid\":\"q3\"}}", 1, 3000014, "0", false},
      {"onQuestionStatusRsp", ac::onQuestionStatusRsp, nullptr, "{\"status\":{\"info\":{\"uuid\":\"q4\"}}}", 200,
       3000006, "q4", true},
      {"onQuestionStatusRsp", ac::onQuestionStatusRsp, nullptr, "{\"info\":{\"uuid\":\"q4\"}}", 200, 3000006, "0",
       true},
      {"onBeginQuestionNtf", nullptr, ac::onBeginQuestionNtf, "{\"info\":{\"uuid\":\"q5\"}}", 200, 3000002, "q5", true},
      {"onCollectQuestionNtf", nullptr, ac::onCollectQuestionNtf, "{\"status\":{\"info\":{\"uuid\":\"q6\"}}}", 200,
       3000008, "q6", true},
      {"onEndQuestionNtf", nullptr, ac::onEndQuestionNtf, "{\"status\":{\"info\":{\"uuid\":\"q7\"}}}", 500, 3000010,
       "q7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.json);
    const size_t before = Named("answercard").size();
    if (c.rsp != nullptr) {
      c.rsp(3, c.json, c.code);
    } else {
      c.ntf(c.json, c.code);
    }
    const std::vector<Call> calls = journal_.Take();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(c.name, calls[0].function);
    EXPECT_EQ(c.json, calls[0].json);
    EXPECT_EQ(c.code, calls[0].code);
    const std::vector<Record> records = Named("answercard");
    ASSERT_EQ(before + 1, records.size());
    const Record& r = records.back();
    EXPECT_EQ(c.record, r.code);
    EXPECT_EQ(c.uuid, r.extra["uuid"].asString());
    const std::string message =
        c.message ? std::string(c.name) + ". code = " + std::to_string(c.code) + ", data = " + c.json : "0";
    EXPECT_EQ(message, r.extra["otherMsg"].asString());
  }
  EXPECT_EQ(1, capture()->Count(log4cplus::ERROR_LOG_LEVEL,
                                "onBeginQuestionRsp. code = 500, data = {\"info\":{\"uuid\":\"q1\"}}"));
  EXPECT_EQ(1, capture()->Count(log4cplus::INFO_LOG_LEVEL, "onCollectQuestionRsp errorcode = 404"));
  EXPECT_EQ(1, capture()->Count(log4cplus::INFO_LOG_LEVEL, "answer_card : onEndQuestionRsp. code = 1"));
}

TEST_F(AnswerCardBridgeTest, SubmitAndPointAnswersRecordSuccessOrTheCode) {
  ac::onSubmitAnswerRsp(4, "{}", 200);
  ac::onSubmitAnswerRsp(4, "{}", 409);
  ac::onAnswerPointRsp(9, "{\"score\":3}", 200);
  ac::onAnswerPointRsp(9, nullptr, 500);

  const std::vector<Call> calls = journal_.Take();
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ("onSubmitAnswerRsp", calls[0].function);
  // The point answers go by serial, with no event name.
  EXPECT_EQ(9, calls[2].serial);
  EXPECT_EQ("", calls[2].function);
  EXPECT_EQ("{\"score\":3}", calls[2].json);
  EXPECT_EQ(9, calls[3].serial);
  EXPECT_EQ("", calls[3].json);
  EXPECT_EQ(500, calls[3].code);

  const std::vector<Record> records = Named("answercard");
  ASSERT_EQ(4u, records.size());
  const int codes[] = {3000004, 3000012, 3000004, 3000012};
  const char* texts[] = {"0", "409", "0", "500"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(codes[i], records[i].code);
    EXPECT_EQ("0", records[i].extra["uuid"].asString());
    EXPECT_EQ(texts[i], records[i].extra["otherMsg"].asString());
  }
}

TEST_F(AnswerCardBridgeTest, OnlyAnotherMembersTimerIsRecorded) {
  struct Case {
    void (*handler)(const char*, int);
    const char* json;
    int code;
    int action;  // -1: no record
  } cases[] = {
      {ac::onBeginTimerNtf, R"({"timer":{"uuid":"t1","duration":60,"userIdExt":{"userId":42}}})", 200, -1},
      {ac::onBeginTimerNtf, R"({"timer":{"uuid":"t1","duration":60,"userIdExt":{"userId":"42"}}})", 200, -1},
      {ac::onBeginTimerNtf, R"({"timer":{"uuid":"t2","duration":5000000000,"userIdExt":{"userId":77}}})", 200, 1},
      {ac::onEndTimerNtf, R"({"timer":{"uuid":"t2","duration":5000000000,"userIdExt":{"userId":"77"}}})", 200, 0},
      {ac::onBeginTimerNtf, R"({"timer":{"uuid":"t2","duration":60,"userIdExt":{"userId":77}}})", 500, -1},
      {ac::onEndTimerNtf, "not json", 200, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const size_t before = Named("timer").size();
    c.handler(c.json, c.code);
    EXPECT_EQ(1u, journal_.Take().size());
    const std::vector<Record> timers = Named("timer");
    if (c.action < 0) {
      EXPECT_EQ(before, timers.size());
      continue;
    }
    ASSERT_EQ(before + 1, timers.size());
    const Json::Value& x = timers.back().extra;
    EXPECT_EQ("t2", x["uuid"].asString());
    EXPECT_EQ("77", x["userId"].asString());
    EXPECT_EQ(5000000000, x["duration"].asInt64());
    EXPECT_EQ(c.action, x["action"].asInt());
    EXPECT_EQ(0, timers.back().code);
  }
  // A duration beyond 64 bits is recorded as 0; one that fits as itself,
  // cut toward zero.
  for (const auto& row : std::vector<std::pair<const char*, int64_t>>{
           {"1e30", 0}, {"-1e30", 0}, {"9.2e18", 9200000000000000000}, {"60.5", 60}}) {
    SCOPED_TRACE(row.first);
    ac::onBeginTimerNtf((std::string(R"({"timer":{"uuid":"t3","duration":)") + row.first +
                         R"(,"userIdExt":{"userId":77}}})").c_str(),
                        200);
    journal_.Take();
    EXPECT_EQ(row.second, Named("timer").back().extra["duration"].asInt64());
  }
  ac::onBeginTimerRsp(1, "{}", 200);
  ac::onEndTimerRsp(2, "{}", 200);
  EXPECT_EQ(2u, journal_.Take().size());
  EXPECT_TRUE(Named("timer").size() == 6u);
}

// No class is entered (a fresh process): the SDK refuses each request and
// makes no uuid; the records still follow the code.
TEST_F(AnswerCardBridgeTest, RefusedRequestsRecordTheirFailure) {
  if (!qortest::InFreshProcess()) return;
  char uuid[ac::kUuidBufferSize];
  std::memset(uuid, 'x', sizeof(uuid));
  const int code = ac::Sdk_BeginLocalQuestionReq(1, 20, "c", "A", 1, uuid);
  EXPECT_NE(0, code);
  EXPECT_EQ("", std::string(uuid));
  std::vector<Record> cards = Named("answercard");
  ASSERT_EQ(1u, cards.size());
  EXPECT_EQ(3000011, cards[0].code);
  EXPECT_EQ("uuid = , contents = c, correntAnswer = A, rc = " + std::to_string(code),
            cards[0].extra["otherMsg"].asString());

  EXPECT_NE(0, ac::Sdk_BeginLocalQuestionReq(1, 5, nullptr, nullptr, 1, uuid));  // no record for category 5
  EXPECT_NE(0, ac::Sdk_SubmitAnswerReq("q9", "B"));
  EXPECT_NE(0, ac::Sdk_CollectQuestionReq(""));
  EXPECT_NE(0, ac::Sdk_EndQuestionReq(""));
  EXPECT_NE(0, ac::Sdk_QuestionStatusReq(""));
  cards = Named("answercard");
  ASSERT_EQ(4u, cards.size());
  EXPECT_EQ(3000012, cards[1].code);
  EXPECT_EQ("q9", cards[1].extra["uuid"].asString());
  EXPECT_EQ("B", cards[1].extra["otherMsg"].asString());
  EXPECT_EQ(3000013, cards[2].code);
  EXPECT_EQ(3000014, cards[3].code);
  EXPECT_EQ("0", cards[3].extra["otherMsg"].asString());

  EXPECT_NE(0, ac::Sdk_BeginTimerReq(1, -5, 60, uuid));
  EXPECT_NE(0, ac::Sdk_EndTimerReq("t1"));
  const std::vector<Record> timers = Named("timer");
  ASSERT_EQ(2u, timers.size());
  EXPECT_EQ("", timers[0].extra["uuid"].asString());
  EXPECT_EQ("42", timers[0].extra["userId"].asString());
  EXPECT_EQ(60, timers[0].extra["duration"].asInt64());
  EXPECT_EQ(1, timers[0].extra["action"].asInt());
  EXPECT_EQ("t1", timers[1].extra["uuid"].asString());
  EXPECT_EQ(0, timers[1].extra["duration"].asInt64());
  EXPECT_EQ(2, timers[1].extra["action"].asInt());
}

TEST_F(AnswerCardBridgeTest, RegistrationLogsBothTables) {
  ac::InitCallback();
  EXPECT_EQ(1, capture()->Count(log4cplus::INFO_LOG_LEVEL, "SetQuestionCallBackFunction"));
  EXPECT_EQ(1, capture()->Count(log4cplus::INFO_LOG_LEVEL, "SetTimerCallbackFunction"));
}

}  // namespace
