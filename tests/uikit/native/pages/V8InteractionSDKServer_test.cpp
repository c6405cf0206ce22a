// The interaction object against the signalling test server: the page's
// JSON requests and queries as the server reads them, its answers with the
// request's category, and a pushed interaction through the kit's shared SDK and the
// business bridge to the page, one by one and in the next batch.
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "QuvsdkCallbacks.h"
#include "base/MsgData.pb.h"
#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "class/classextra.pb.h"
#include "interactive/interactivemsg.pb.h"
#include "kit_signal_server.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/pages/V8InteractionSDK.h"
#include "../../v8imsdk_fixture.h"

namespace {

using namespace qortest::im;
using client::V8InteractionSDK;
using qortest::KitSignalServer;
using qortest::ServerFrame;

constexpr uint32_t kInteractivePushType = 29;    // interactions pushed to the class
constexpr uint32_t kClassType = 24;              // class requests, the JSON interaction among them
constexpr uint32_t kInteractiveType = 28;        // interactions among members
constexpr uint32_t kInteractiveOp = 401;
constexpr uint32_t kJsonInteractiveOp = 1030;
constexpr uint32_t kQueryInteractiveOp = 1031;

// Kept at namespace scope so that the captureless lambda in SetUp can read it. The value outlives
// a test, which is why SetUp has to take the earlier tests' steps into account.
std::atomic<std::int64_t> g_runner_ms{0};

// Builds the inner envelope the kit exchanges with the server: the op goes in as msgtype and the
// payload as data. With an empty payload the data field stays unset, which gives an answer that
// holds nothing but its op.
std::string Wrapped(uint32_t op, const std::string& data) {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(op);
  if (!data.empty()) wrapper.set_data(data);
  return vantor::proto::EncodeDelimited(wrapper);
}

class V8InteractionSDKServerTest : public V8IMSDKTest {
 protected:
  void SetUp() override {
    V8IMSDKTest::SetUp();
    // Tests push this clock ahead by whole batch periods, so it may stand past the real one when
    // the next test starts. Taking the larger value keeps it from running backwards: left at 10000
    // with the steady clock at 9500, it stays at 10000.
    g_runner_ms = std::max(g_runner_ms.load(), static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now().time_since_epoch())
                                                   .count()));
    QorV8TaskRunner::GetInstance()->SetClockForTesting([] { return g_runner_ms.load(); });
    // The pushed interaction further down names this same id as its target.
    client::CBusiDataMgr::GetInstance()->SetUserId("42");
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(server_.SignIn());
    // The kit's class callbacks, as the bridge registers them.
    SetClassCallBackFunction(&client::business::GetClassCallBacks());
    // Requests wait for the test's own answer.
    ASSERT_TRUE(server_.SetRule(kClassType, KitSignalServer::Silence()));
    page_ = LoadPage()[0];
    // The handlers look up ev when they are called, so a test can replace it with an empty object
    // and count afresh without installing them again. The slice call turns arguments into a true
    // array, which prints as [200,11].
    Eval(page_, "var ev = {}; ['onInteractiveRsp', 'onInteractiveNtf', 'onBaTchInteractiveNtf'].forEach(function(n) {"
                " qorInteractionModule[n] = function() { (ev[n] = ev[n] || []).push([].slice.call(arguments)); }; });"
                " 0");
  }
  // Puts back what SetUp changed in objects shared by the whole process, the user id and the
  // runner's clock, before the base fixture goes down.
  void TearDown() override {
    server_.Stop();
    client::CBusiDataMgr::GetInstance()->SetUserId("");
    QorV8TaskRunner::GetInstance()->SetClockForTesting(nullptr);
    V8IMSDKTest::TearDown();
  }

  // Waits until exactly count calls have arrived, then returns them as text. The outcome of the
  // wait is not checked here: when too few or too many calls came, the returned text shows them
  // and the caller's comparison fails on it.
  std::string Got(const std::string& name, size_t count) {
    RunUntil([&] { return Eval(page_, "(ev['" + name + "'] || []).length") == std::to_string(count); });
    return Eval(page_, "ev['" + name + "'] || []");
  }
  // The type alone does not tell requests apart, as kClassType carries both op 1030 and op 1031,
  // so the envelope inside each frame is opened for its op. The search starts at index from, which
  // the caller reads before making the call; otherwise an earlier frame with the same op could
  // match.
  ServerFrame Request(uint32_t type, uint32_t op, size_t from) {
    ServerFrame frame;
    EXPECT_TRUE(server_.WaitFor(
        type, &frame,
        [op](const ServerFrame& f) {
          comm::MsgDataInner wrapper;
          return KitSignalServer::Body(f, &wrapper) && wrapper.msgtype() == op;
        },
        from));
    return frame;
  }
  // Undoes two layers: the frame's body gives the envelope, whose data field gives the message in
  // delimited form. EXPECT is used because gtest's ASSERT macros cannot stand in a function that
  // returns a value, so a failed decode is recorded and the test goes on.
  template <class Message>
  static Message Inner(const ServerFrame& request) {
    comm::MsgDataInner wrapper;
    Message message;
    EXPECT_TRUE(KitSignalServer::Body(request, &wrapper));
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &message));
    return message;
  }
  // The targets of the "interactive" events: one per accepted request.
  std::vector<std::string> InteractionTargets() {
    std::vector<std::string> out;
    for (const Json::Value& e : sink_.Events()) {
      if (e[1].asString() == "interactive") out.push_back(qortest::ParseJson(e[8].asString())["target_id"].asString());
    }
    return out;
  }

  qortest::PulvarSink sink_;
  KitSignalServer server_;
  CefRefPtr<CefV8Context> page_;
};

TEST_F(V8InteractionSDKServerTest, ARequestReachesTheServerAndItsAnswerCarriesTheCategory) {
  Eval(page_, "qorInteractionModule.onQueryInteractiveRsp = function() {"
              " (ev.q = ev.q || []).push([].slice.call(arguments)); }; 0");
  size_t from = server_.received_count();
  // The JSON form goes whole, the page's own keys as they were.
  ASSERT_EQ("0", Eval(page_, "qorInteractionModule.InteractiveReqV3({category: 11,"
                             " targetUserId: [1, 'x', 4294967297], extra: {deep: [true, 'v']}})"));
  const ServerFrame request = Request(kClassType, kJsonInteractiveOp, from);
  const Json::Value object = qortest::ParseJson(Inner<businesspb::ClassInteractiveReqV2>(request).json());
  EXPECT_EQ(11, object["category"].asInt());
  // 4294967297 is 2^32 + 1 and would arrive as 1 if it were cut to 32 bits on the way.
  EXPECT_EQ(4294967297, object["targetUserId"][2].asInt64());
  EXPECT_EQ("x", object["targetUserId"][1].asString());
  EXPECT_TRUE(object["extra"]["deep"][0].asBool());
  EXPECT_EQ("v", object["extra"]["deep"][1].asString());
  // The event lists the numeric ids and leaves 'x' out, although the request itself carried 'x' to
  // the server.
  EXPECT_EQ((std::vector<std::string>{"1,4294967297"}), InteractionTargets());

  businesspb::ClassInteractiveReqV2Answer answer;
  answer.set_json("{}");
  ASSERT_TRUE(server_.AnswerTo(request, 200, Wrapped(kJsonInteractiveOp, vantor::proto::EncodeDelimited(answer))));
  // The answer's JSON is empty, so the 11 comes from what was kept for this serial when the
  // request was made.
  EXPECT_EQ("[[200,11]]", Got("onInteractiveRsp", 1));
  // The entry went with the answer: the same serial again is unknown.
  const int serial = static_cast<int>(request.frame.protoclientno());
  std::thread([serial] { client::business::NotifyInteractiveRsp("onInteractiveRsp", serial, "", 200); }).join();
  // For an unknown serial the page is still called, with category 0.
  EXPECT_EQ("[[200,11],[200,0]]", Got("onInteractiveRsp", 2));
  EXPECT_EQ(1, capture_->Count(log4cplus::ERROR_LOG_LEVEL, "serialNum:" + std::to_string(serial) + " no exist"));

  // A query with three arguments: the flags false and the last number 1.
  from = server_.received_count();
  ASSERT_EQ("0", Eval(page_, "qorInteractionModule.QueryInteractiveReq('q', 4000000000, 7)"));
  const ServerFrame query = Request(kClassType, kQueryInteractiveOp, from);
  const auto asked = Inner<businesspb::ClassQueryInteractiveReq>(query);
  EXPECT_EQ("q", asked.text1());
  // 4000000000 is past the signed 32-bit limit of 2147483647 but fits an unsigned field, so a
  // signed conversion on the way would show here.
  EXPECT_EQ(4000000000u, asked.value1());
  EXPECT_EQ(7u, asked.value2());
  EXPECT_FALSE(asked.flag1() || asked.flag2() || asked.flag3());
  EXPECT_EQ(1u, asked.value3());
  businesspb::ClassQueryInteractiveReqAnswer listed;
  listed.set_json("{\"handsupMember\":[]}");
  ASSERT_TRUE(server_.AnswerTo(query, 200, Wrapped(kQueryInteractiveOp, vantor::proto::EncodeDelimited(listed))));
  // The page gets the answer's JSON as text, not as a parsed object.
  EXPECT_EQ("[[200,\"{\\\"handsupMember\\\":[]}\"]]", Got("q", 1));
  // Neither the query nor its answer touched the categories kept.
  EXPECT_EQ("[[200,11],[200,0]]", Got("onInteractiveRsp", 2));
}

TEST_F(V8InteractionSDKServerTest, TheListFormReachesTheServerWithItsTargetsAndCategory) {
  // SetUp silences kClassType, but this form travels as kInteractiveType and needs its own rule
  // before the call.
  ASSERT_TRUE(server_.SetRule(kInteractiveType, KitSignalServer::Silence()));
  const size_t from = server_.received_count();
  ASSERT_EQ("0", Eval(page_, "qorInteractionModule.InteractiveReq(9, 's', 'c', [5, 4294967297], 6, 9, 'cls', 'Real')"));
  const ServerFrame request = Request(kInteractiveType, kInteractiveOp, from);
  const auto sent = Inner<businesspb::InteractiveMessageReq>(request);
  ASSERT_EQ(2, sent.msg().targetuserid_size());
  EXPECT_EQ(5, sent.msg().targetuserid(0));
  EXPECT_EQ(4294967297, sent.msg().targetuserid(1));
  // The page's fifth argument arrives as the message's category.
  EXPECT_EQ(6u, static_cast<uint32_t>(sent.msg().category()));

  // This answer has no payload at all, so the 6 passed to the page can come only from the entry
  // kept with the request.
  ASSERT_TRUE(server_.AnswerTo(request, 200, Wrapped(kInteractiveOp, "")));
  EXPECT_EQ("[[200,6]]", Got("onInteractiveRsp", 1));
}

TEST_F(V8InteractionSDKServerTest, APushedInteractionReachesThePageAndTheNextBatch) {
  // A method call makes this page's object the current one, to which pushed notices are delivered.
  Eval(page_, "qorInteractionModule.QueryInteractiveReq('t', 1, 1); 0");
  g_runner_ms += V8InteractionSDK::kBatchPeriodMs;  // earlier notices go now
  QorV8TaskRunner::GetInstance()->ClockAdvancedForTesting();
  while (qor::cef::RunRendererTasks(0) > 0) {
  }
  // Drops whatever the flush above delivered, so the counts below start from zero.
  Eval(page_, "ev = {}; 0");

  businesspb::InteractiveMessageNotification notice;
  businesspb::InteractiveMessage* msg = notice.mutable_msg();
  msg->set_uuid("u-1");
  msg->mutable_sourceuseridext()->set_userid(7);
  msg->mutable_sourceuseridext()->set_classid(9);
  msg->mutable_sourceuseridext()->set_schoolid("s");
  msg->add_targetuserid(42);
  msg->set_category(10);
  ASSERT_EQ(1, server_.PushOf(kInteractivePushType,
                              Wrapped(kInteractiveOp, vantor::proto::EncodeDelimited(notice))));
  // The single notice arrives without the clock moving; the batch needs the step further down.
  RunUntil([&] { return Eval(page_, "(ev.onInteractiveNtf || []).length") == "1"; });
  ASSERT_EQ("200", Eval(page_, "ev.onInteractiveNtf[0][0]"));
  // Parsing inside the page shows that the second argument is JSON text the page can read.
  const Json::Value got = qortest::ParseJson(Eval(page_, "JSON.parse(ev.onInteractiveNtf[0][1])"));
  EXPECT_EQ("u-1", got["msg"]["uuid"].asString());
  EXPECT_EQ(10, got["msg"]["category"].asInt());
  EXPECT_EQ(42, got["msg"]["targetUserId"][0].asInt64());

  // The clock is a plain number, so after moving it the runner has to be told to look at it again.
  g_runner_ms += V8InteractionSDK::kBatchPeriodMs;
  QorV8TaskRunner::GetInstance()->ClockAdvancedForTesting();
  RunUntil([&] { return Eval(page_, "(ev.onBaTchInteractiveNtf || []).length") == "1"; });
  // The batch call has one argument, an array of objects with code and msg. Comparing msg with ===
  // in the page shows that the batch repeats the very text delivered singly.
  EXPECT_EQ("[[200,true]]", Json(page_, "ev.onBaTchInteractiveNtf[0][0].map(function(e) {"
                                        " return [e.code, e.msg === ev.onInteractiveNtf[0][1]]; })"));
}

}  // namespace
