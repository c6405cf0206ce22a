// The page's answer card on the in-process renderer (JavaScriptCore): its
// methods and checks, results from the bridge on another thread into two
// frames, answer points, exam papers and frame load reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <thread>

#include "business/CBusiDataMgr.h"
#include "native/pages/V8AnswerCard.h"
#include "native/answercard/AnswerCard.h"
#include "native/course/CourseListMgr.h"
#include "../../v8imsdk_fixture.h"
#include "fresh_process.h"

namespace {

using client::V8AnswerCard;
using qortest::ParseJson;
using qortest::im::V8IMSDKTest;
namespace ac = client::answercard;

class V8AnswerCardTest : public V8IMSDKTest {
 protected:
  CefRefPtr<V8AnswerCard> CardOf(CefRefPtr<CefV8Context> context) {
    const std::int64_t id = client::ClientAppRenderer::FindInstanceId(context);
    for (auto* delegate : *app_->delegates()) {
      auto* card = dynamic_cast<V8AnswerCard*>(delegate);
      if (card && static_cast<std::int64_t>(card->context_id()) == id) return card;
    }
    return nullptr;
  }
  // The records of one telemetry category: {code, extra}.
  std::vector<std::pair<int, std::string>> Records(const std::string& category) {
    std::vector<std::pair<int, std::string>> out;
    for (const Json::Value& a : sink_.Events()) {
      if (a[1].asString() == category) out.push_back({a[5].asInt(), a[8].asString()});
    }
    return out;
  }
  int Lines(log4cplus::LogLevel level, const std::string& text) { return capture_->Count(level, text); }

  qortest::PulvarSink sink_;
};

TEST_F(V8AnswerCardTest, ArgumentChecksThrowTheirTextsAndSendNothing) {
  auto contexts = LoadPage();
  auto page = contexts[0];
  const std::pair<const char*, const char*> cases[] = {
      {"qorAnswerCard.CollectQuestion()", "Invalid arguments; expecting one arguments"},
      {"qorAnswerCard.CollectQuestion(5)", "Invalid arguments; first expeccting a string"},
      {"qorAnswerCard.EndTimer('a', 'b')", "Invalid arguments; expecting one arguments"},
      {"qorAnswerCard.SubmitAnswer('u')", "Invalid arguments; expecting two arguments"},
      {"qorAnswerCard.SubmitAnswer('u', 3)", "Invalid arguments; second expeccting a string"},
      {"qorAnswerCard.BeginTimer(1, 2.5, 60)", "Invalid arguments; second expeccting a int"},
      {"qorAnswerCard.BeginTimer(1, 2)", "Invalid arguments; expecting three arguments"},
      {"qorAnswerCard.BeginLocalQuestion(1, 20, 'c', 'A')", "Invalid arguments; expecting five arguments"},
      {"qorAnswerCard.BeginLocalQuestion(1, 20, 'c', 5, 1)", "Invalid arguments; forth expeccting a string"},
      {"qorAnswerCard.LoadTestPaper('u', 5)", "Invalid arguments; first or second expeccting a string"},
      {"qorAnswerCard.LoadTestPaper('u')", "Invalid arguments; expecting two arguments"},
      {"qorAnswerCard.GetExamStatus(-1)", "Invalid arguments; first expeccting a uint"},
      {"qorAnswerCard.getExamInfo()", "Invalid arguments; expecting one arguments"},
      {"qorAnswerCard.ClickAnswer(1)", "Invalid arguments; first expeccting a string"},
  };
  for (const auto& [call, text] : cases) {
    EXPECT_EQ(std::string("throw:") + text, Json(page, call)) << call;
  }
  EXPECT_TRUE(Records("answercard").empty());
  EXPECT_TRUE(Records("timer").empty());
  // Bound without a request behind it.
  EXPECT_EQ("undefined", Json(page, "qorAnswerCard.BeginCloudQuestion(1, 2)"));
}

// No class entered, so no uuid: a fresh process.
TEST_F(V8AnswerCardTest, RequestsGoThroughTheBridgeAndClicksAreRecorded) {
  if (!qortest::InFreshProcess()) return;
  client::CBusiDataMgr::GetInstance()->SetUserId("42");
  auto page = LoadPage()[0];
  // No class in this process: the SDK makes no uuid and refuses.
  EXPECT_EQ("\"\"", Json(page, "qorAnswerCard.BeginLocalQuestion(1, 20, 'c', 'A', 1)"));
  EXPECT_NE("0", Json(page, "qorAnswerCard.CollectQuestion('u1')"));
  EXPECT_EQ("\"\"", Json(page, "qorAnswerCard.BeginTimer(1, -5, 60)"));
  EXPECT_EQ("undefined", Json(page, "qorAnswerCard.ClickInterActive(1, 2)"));
  EXPECT_EQ("undefined", Json(page, "qorAnswerCard.ClickAnswer('u7')"));

  const auto cards = Records("answercard");
  ASSERT_EQ(4u, cards.size());
  EXPECT_EQ(3000011, cards[0].first);
  EXPECT_EQ(3000013, cards[1].first);
  EXPECT_EQ(3000000, cards[2].first);
  EXPECT_EQ("0", ParseJson(cards[2].second)["uuid"].asString());
  EXPECT_EQ("0", ParseJson(cards[2].second)["otherMsg"].asString());
  EXPECT_EQ(3000003, cards[3].first);
  EXPECT_EQ("u7", ParseJson(cards[3].second)["uuid"].asString());
  const auto timers = Records("timer");
  ASSERT_EQ(1u, timers.size());
  EXPECT_EQ(60, ParseJson(timers[0].second)["duration"].asInt64());
  EXPECT_EQ(1, Lines(log4cplus::DEBUG_LOG_LEVEL, "Execute CollectQuestion([\"u1\"])"));
  client::CBusiDataMgr::GetInstance()->SetUserId("");
}

TEST_F(V8AnswerCardTest, ResultsReachEveryFrameOnTheRendererThread) {
  auto contexts = LoadPage();
  for (auto& context : contexts) {
    Eval(context, "qorAnswerCard.onBeginQuestionRsp = keep; qorAnswerCard.other = keep; 0");
    EXPECT_EQ("throw:Invalid attribute, must a function", Json(context, "qorAnswerCard.onBeginTimerNtf = 'x'"));
    EXPECT_EQ("true", Json(context, "qorAnswerCard.other === keep"));
  }
  std::thread([] {
    ac::onBeginQuestionRsp(1, nullptr, 200);
    ac::onBeginTimerNtf("{}", 500);
  }).join();
  ASSERT_TRUE(RunUntil([&] {
    return Json(contexts[0], "got.length") == "1" && Json(contexts[1], "got.length") == "1" &&
           Lines(log4cplus::WARN_LOG_LEVEL, "OnProcessSDKMessage V8AnswerCard: Can Not Find function:onBeginTimerNtf") ==
               2;
  }));
  EXPECT_EQ("[[\"\",200]]", Json(contexts[0], "got"));
  EXPECT_EQ("[[\"\",200]]", Json(contexts[1], "got"));

  // A process message named after an attribute holding a function is the
  // card's; any other is passed on.
  CefRefPtr<CefProcessMessage> named = CefProcessMessage::Create("onBeginQuestionRsp");
  named->GetArgumentList()->SetString(0, "m");
  EXPECT_TRUE(CardOf(contexts[0])->OnProcessMessageReceived(app_, browser_, PID_BROWSER, named));
  EXPECT_EQ("[[\"\",200],[\"m\"]]", Json(contexts[0], "got"));
  EXPECT_FALSE(CardOf(contexts[0])->OnProcessMessageReceived(app_, browser_, PID_BROWSER,
                                                             CefProcessMessage::Create("onEndTimerNtf")));
}

TEST_F(V8AnswerCardTest, AResultForAReleasedFrameIsDropped) {
  auto contexts = LoadPage();
  CefRefPtr<V8AnswerCard> card = CardOf(contexts[1]);
  ASSERT_TRUE(card);
  qor::cef::RendererRemoveFrame(browser_, "a");
  card->OnSdkResponse("onEndTimerNtf", "{}", 200);
  EXPECT_EQ(1, Lines(log4cplus::ERROR_LOG_LEVEL, "OnProcessSDKMessage context is nullptr. maybe has released"));
}

TEST_F(V8AnswerCardTest, AnswerPointsKeepTheFunctionUnderTheSerial) {
  auto page = LoadPage()[0];
  const std::string good =
      "{userIdExt: {classId: 1}, uuid: 'q', rightCount: 2, subjectType: 'math', extra: 'kept'}";
  EXPECT_EQ("\"Invalid arguments; expecting userIdExt a obj|string\"",
            Json(page, "(function() { var o = {uuid: 'q'}; try { qorAnswerCard.AnswerPointReq(o, keep); } "
                       "catch (e) { return e.message + '|' + typeof o.pointUserData; } })()"));
  EXPECT_EQ("throw:Invalid arguments; expecting rightCount a uint",
            Json(page, "qorAnswerCard.AnswerPointReq({userIdExt: {}, uuid: 'q', rightCount: -1}, keep)"));
  EXPECT_EQ("throw:Invalid arguments; second expecting a function",
            Json(page, "qorAnswerCard.AnswerPointReq(" + good + ", 'f')"));
  EXPECT_GE(Lines(log4cplus::ERROR_LOG_LEVEL, "Invalid arguments; second expecting a function"), 1);

  CefRefPtr<V8AnswerCard> card = CardOf(page);
  const std::string serial = Json(page, "qorAnswerCard.AnswerPointReq(" + good + ", keep)");
  ASSERT_NE("-1", serial);
  ASSERT_EQ(1u, card->ResultCallbackCountForTesting());
  const int number = std::stoi(serial);
  std::thread([number] {
    ac::NotifySdkResponseV2(number, "{\"a\":1}", 200);
    ac::NotifySdkResponseV2(number, nullptr, 500);
    ac::NotifySdkResponseV2(number + 1000, "{}", 200);
  }).join();
  ASSERT_TRUE(RunUntil([&] { return Json(page, "got.length") == "2"; }));
  qor::cef::RunRendererTasks(5);
  EXPECT_EQ("[[" + serial + ",200,\"{\\\"a\\\":1}\"],[" + serial + ",500,\"\"]]", Json(page, "got"));
  EXPECT_EQ(0, capture_->Containing("OnSdkResponseV2.code = 200data{}"));
}

TEST_F(V8AnswerCardTest, ExamPapersComeFromTheCourseList) {
  qortest::TempDir course;
  client::CBusiDataMgr::GetInstance()->SetCourseFolder(course.path() + "/");
  std::filesystem::create_directories(course.path() + "/500");
  const std::string text = "第一题\nA. 对\nB. 错\n";
  std::ofstream(course.path() + "/500/期末考试.edu", std::ios::binary) << text;
  auto* list = client::CourseListMgr::GetInstance();
  list->OnReset();
  ASSERT_EQ(0, list->OnAnalyResponse(
                   R"({"statusCode":0,"data":[
                     {"type":1,"id":1,"pid":500,"name":"期末考试.edu","fullPath":"/期末考试.edu"},
                     {"type":1,"id":2,"pid":500,"name":"期中考试.edu","fullPath":"/期中考试.edu"}]})",
                   0, 500));
  auto page = LoadPage()[0];
  EXPECT_EQ("true", Json(page, "qorAnswerCard.GetExamStatus(12)"));
  EXPECT_EQ("true", Json(page, "qorAnswerCard.GetExamStatus(13)"));
  EXPECT_EQ("false", Json(page, "qorAnswerCard.GetExamStatus(10)"));
  EXPECT_EQ("false", Json(page, "qorAnswerCard.GetExamStatus(9)"));
  EXPECT_EQ("false", Json(page, "qorAnswerCard.GetExamStatus(14)"));
  EXPECT_EQ("\"第一题\\nA. 对\\nB. 错\\n\"", Json(page, "qorAnswerCard.getExamInfo(13)"));
  EXPECT_EQ(Json(page, "qorAnswerCard.getExamInfo(13)"), Json(page, "qorAnswerCard.GetExamInfo(13)"));
  // Listed, but not on the disk.
  EXPECT_EQ("\"\"", Json(page, "qorAnswerCard.getExamInfo(12)"));
  EXPECT_EQ("\"\"", Json(page, "qorAnswerCard.getExamInfo(14)"));
  list->OnReset();
  client::CBusiDataMgr::GetInstance()->SetCourseFolder("");
}

TEST_F(V8AnswerCardTest, FrameLoadsOfTestPapersAndCoursewareAreRecorded) {
  auto page = LoadPage()[0];
  Eval(page, "qorAnswerCard.LoadTestPaper('tp-1', 'http://127.0.0.1/t'); 0");
  EXPECT_EQ("http://127.0.0.1/t", client::CBusiDataMgr::GetInstance()->GetTestPaperUrl());
  CefRefPtr<V8AnswerCard> card = CardOf(page);
  struct Case {
    const char* frame;
    int status;
    int code;  // 0: no record
    const char* level;
  } cases[] = {
      {"testpaper", 404, 3010001, "1"},
      {"testpaper", 200, 3010000, "3"},
      {"interactive_courseware", 200, 4010200, "3"},
      {"interactive_courseware", 500, 4010000, "1"},
      {"other", 500, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.frame) + " " + std::to_string(c.status));
    const size_t before = sink_.Events().size();
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("iframeloadstatu");
    message->GetArgumentList()->SetString(0, c.frame);
    message->GetArgumentList()->SetString(1, "http://127.0.0.1/p");
    message->GetArgumentList()->SetInt(2, c.status);
    EXPECT_TRUE(card->OnProcessMessageReceived(app_, browser_, PID_BROWSER, message));
    const auto events = sink_.Events();
    if (c.code == 0) {
      EXPECT_EQ(before, events.size());
      continue;
    }
    ASSERT_EQ(before + 1, events.size());
    const Json::Value& e = events.back();
    EXPECT_EQ("zud_coursewareerror", e[1].asString());
    EXPECT_EQ("LoadUrl", e[2].asString());
    EXPECT_EQ(c.level, e[4].asString());
    EXPECT_EQ(c.code, e[5].asInt());
    const Json::Value record = ParseJson(e[8].asString());
    EXPECT_EQ(c.status, record["httpcode"].asInt());
    EXPECT_EQ("http://127.0.0.1/p", record["path"].asString());
    if (std::string(c.frame) == "testpaper") {
      EXPECT_EQ("tp-1", record["uuid"].asString());
    } else {
      EXPECT_FALSE(record.isMember("uuid"));
    }
  }
}

}  // namespace

namespace {

// Results keep coming from another thread while pages and their cards go.
TEST_F(V8AnswerCardTest, ResultsWhileCardsGoAreDroppedCleanly) {
  std::atomic<bool> stop{false};
  std::thread notifier([&] {
    while (!stop) {
      ac::NotifySdkResponse("onEndTimerNtf", "{}", 200);
      ac::NotifySdkResponseV2(1, "{}", 200);
    }
  });
  for (int round = 0; round < 5; ++round) {
    auto contexts = LoadPage();
    Eval(contexts[0], "qorAnswerCard.onEndTimerNtf = keep; 0");
    qor::cef::RunRendererTasks(1);
    contexts.clear();
    qor::cef::RendererDestroyBrowser(browser_);
    browser_ = nullptr;
    qor::cef::RunRendererTasks(1);
  }
  stop = true;
  notifier.join();
  while (qor::cef::RunRendererTasks(1) > 0) {
  }
}

}  // namespace
