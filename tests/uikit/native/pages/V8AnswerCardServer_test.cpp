// The answer card in a class, against the signalling test server: the
// page's requests through the bridge, the SDK's exports and its managers as
// the server reads them, and the server's answers and notices up to the
// page's functions in every frame.
#include <gtest/gtest.h>

#include "base/MsgData.pb.h"
#include "business/CBusiDataMgr.h"
#include "interactive/interactivemsg.pb.h"
#include "kit_signal_server.h"
#include "../../v8imsdk_fixture.h"

namespace {

using qortest::KitSignalServer;
using qortest::ParseJson;
using qortest::ServerFrame;
using qortest::im::V8IMSDKTest;

constexpr uint32_t kClassBusiness = 28;        // questions and timers
constexpr uint32_t kClassBusinessNotice = 29;  // their notices

class V8AnswerCardServerTest : public V8IMSDKTest {
 protected:
  void SetUp() override {
    V8IMSDKTest::SetUp();
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(server_.SignIn());
    client::CBusiDataMgr* record = client::CBusiDataMgr::GetInstance();
    record->SetClassId(9001);
    record->SetClassCode("cc-1");
    record->SetSchoolId("s-1");
    record->SetUserId(KitSignalServer::kUserId);
  }
  void TearDown() override {
    server_.Stop();
    client::CBusiDataMgr* record = client::CBusiDataMgr::GetInstance();
    record->SetClassId(0);
    record->SetClassCode("");
    record->SetSchoolId("");
    record->SetUserId("");
    V8IMSDKTest::TearDown();
  }

  // The next class-business request of the message type from index `from`
  // on, decoded.
  template <class Message>
  Message Request(uint32_t type, size_t* from) {
    ServerFrame frame;
    size_t at = 0;
    EXPECT_TRUE(server_.WaitFor(
        kClassBusiness, &frame,
        [type](const ServerFrame& f) {
          comm::MsgDataInner wrapper;
          return KitSignalServer::Body(f, &wrapper) && wrapper.msgtype() == type;
        },
        *from, &at));
    *from = at + 1;
    comm::MsgDataInner wrapper;
    KitSignalServer::Body(frame, &wrapper);
    Message message;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &message));
    return message;
  }
  // A class-business notice of the message type.
  void Notify(uint32_t type, const google::protobuf::MessageLite& body) {
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(type);
    wrapper.set_data(vantor::proto::EncodeDelimited(body));
    ASSERT_EQ(1, server_.PushOf(kClassBusinessNotice, vantor::proto::EncodeDelimited(wrapper)));
  }

  KitSignalServer server_;
  qortest::PulvarSink sink_;
};

TEST_F(V8AnswerCardServerTest, QuestionsAndTimersCarryTheUuidTheSdkMadeBothWays) {
  auto frames = LoadPage();
  for (auto& frame : frames) {
    Eval(frame, "var card = {}; ['onBeginQuestionRsp', 'onBeginTimerNtf', 'onSubmitAnswerNtf'].forEach(function(n) {"
                " qorAnswerCard[n] = function() { (card[n] = card[n] || []).push([].slice.call(arguments)); }; }); 0");
  }
  auto page = frames[0];
  size_t from = 0;
  // The begin request's answer is the server's echo of it.
  const std::string uuid = ParseJson(Json(page, "qorAnswerCard.BeginLocalQuestion(1, 20, 'c', 'A', 1)")).asString();
  ASSERT_EQ(36u, uuid.size());
  const auto begin = Request<businesspb::BeginQuestionReq>(1, &from);
  EXPECT_EQ(uuid, begin.info().uuid());
  EXPECT_EQ(20, begin.info().category());
  EXPECT_EQ("c", begin.info().contents());
  EXPECT_EQ("A", begin.info().correctanswer());
  EXPECT_EQ(1, begin.info().questioncategory());
  const auto& who = begin.info().useridext();
  EXPECT_EQ(std::stoull(KitSignalServer::kUserId), who.userid());
  EXPECT_EQ(9001u, who.classid());
  EXPECT_EQ("cc-1", who.classcode());
  EXPECT_EQ("s-1", who.schoolid());
  for (auto& frame : frames) {
    ASSERT_TRUE(RunUntil([&] { return Json(frame, "(card.onBeginQuestionRsp || []).length") == "1"; }));
    EXPECT_EQ("200", Json(frame, "card.onBeginQuestionRsp[0][1]"));
    EXPECT_NE(std::string::npos, Json(frame, "card.onBeginQuestionRsp[0][0]").find(uuid));
  }

  // The later requests send that uuid.
  Eval(page, "qorAnswerCard.SubmitAnswer('" + uuid + "', 'B'); qorAnswerCard.CollectQuestion('" + uuid +
                 "'); qorAnswerCard.EndQuestion('" + uuid + "'); qorAnswerCard.QuestionStatus('" + uuid + "'); 0");
  const auto answer = Request<businesspb::SubmitAnswerReq>(101, &from);
  EXPECT_EQ(uuid, answer.answer().questionuuid());
  EXPECT_EQ("B", answer.answer().answer());
  EXPECT_EQ(uuid, Request<businesspb::CollectQuestionReq>(2, &from).uuid());
  EXPECT_EQ(uuid, Request<businesspb::EndQuestionReq>(3, &from).uuid());
  EXPECT_EQ(uuid, Request<businesspb::QuestionStatusReq>(201, &from).uuid());

  const std::string timer = ParseJson(Json(page, "qorAnswerCard.BeginTimer(1, -5, 60)")).asString();
  ASSERT_EQ(36u, timer.size());
  const auto started = Request<businesspb::BeginTimerReq>(301, &from);
  EXPECT_EQ(timer, started.timer().uuid());
  EXPECT_EQ(-5, started.timer().delay());
  EXPECT_EQ(60, started.timer().duration());
  Eval(page, "qorAnswerCard.EndTimer('" + timer + "'); 0");
  EXPECT_EQ(timer, Request<businesspb::StopTimerReq>(302, &from).uuid());

  // Another member's timer and the answer to this client's question,
  // pushed by the server.
  businesspb::TimerNotification other;
  other.mutable_timer()->set_uuid("t-other");
  auto* owner = other.mutable_timer()->mutable_useridext();
  owner->set_userid(3000000077);
  owner->set_classid(9001);
  owner->set_schoolid("s-1");
  other.mutable_timer()->set_style(1);
  other.mutable_timer()->set_delay(0);
  other.mutable_timer()->set_duration(90);
  Notify(301, other);
  businesspb::SubmitAnswerNotification submitted;
  submitted.mutable_answer()->set_questionuuid(uuid);
  *submitted.mutable_answer()->mutable_useridext() = *owner;
  submitted.mutable_answer()->set_answer("B");
  Notify(101, submitted);
  for (auto& frame : frames) {
    ASSERT_TRUE(RunUntil([&] {
      return Json(frame, "(card.onBeginTimerNtf || []).length") == "1" &&
             Json(frame, "(card.onSubmitAnswerNtf || []).length") == "1";
    }));
    EXPECT_EQ("200", Json(frame, "card.onBeginTimerNtf[0][1]"));
    EXPECT_NE(std::string::npos, Json(frame, "card.onBeginTimerNtf[0][0]").find("t-other"));
    EXPECT_EQ("[\"" + uuid + "\",200]", Json(frame, "card.onSubmitAnswerNtf[0]"));
  }
  // The foreign timer is recorded with its duration; the answer once. The
  // records follow the page's calls, which the SDK's thread makes first.
  bool foreign_timer = false;
  int passed_on = 0;
  EXPECT_TRUE(RunUntil([&] {
    foreign_timer = false;
    passed_on = 0;
    for (const Json::Value& a : sink_.Events()) {
      if (a[1].asString() == "timer" && ParseJson(a[8].asString())["uuid"].asString() == "t-other") {
        foreign_timer = ParseJson(a[8].asString())["duration"].asInt64() == 90;
      }
      if (a[1].asString() == "answercard" && a[5].asInt() == 3000005) ++passed_on;
    }
    return foreign_timer && passed_on > 0;
  }));
  EXPECT_TRUE(foreign_timer);
  EXPECT_EQ(1, passed_on);
}

}  // namespace
