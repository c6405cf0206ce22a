// "qorCoursesMgr" and its "coursePlayerManager" in the renderer core, a kit
// page and an iframe, over the real course manager: the owner gate, the
// page-turn throttle, argument rules, notifications to every page, the
// browser messages it consumes, and deliveries after the page or the
// object went.
#include "native/V8CoursesMgr.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/course/CoursePlayer.h"
#include "native/course/CoursesMgr.h"
#include "native/player/MediaManager.h"
#include "qortest_temp_dir.h"
#include "runner_drain.h"

namespace {

using client::CoursePlayer;
using client::V8CoursesMgr;

// Keeps the text of each log line in memory, so that tests can see whether a call got as far as
// the code that logs it. Lines may be written on one thread while a test counts on another, hence
// the lock.
class Lines : public log4cplus::Appender {
 public:
  // log4cplus wants this call in the derived destructor, because it closes the appender through a
  // virtual function that the base destructor could no longer reach.
  ~Lines() override { destructorImpl(); }
  void close() override {}
  // Counts lines and not occurrences: a line that contains the text twice adds 1.
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& line : lines_) n += line.find(part) != std::string::npos;
    return n;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(event.getMessage());
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// The clock of the page-turn throttle, moved by hand. It is never set back between tests; SetUp
// clears the last turn instead.
std::atomic<int64_t> g_ms{100000};
int64_t FakeMs() { return g_ms.load(); }

// "notify(id, status)": the course manager reports a status, as it does
// from inside a course call, under its listener lock.
class Notify : public CefV8Handler {
 public:
  // Runs on the page's own call stack, so a notification can be raised from within a page
  // function. No return value is set, so the page sees undefined.
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args, CefRefPtr<CefV8Value>&,
               CefString&) override {
    client::course::NotifyStatusChanged(args.at(0)->GetIntValue(), args.at(1)->GetIntValue());
    return true;
  }
  IMPLEMENT_REFCOUNTING(Notify);
};

// One browser with a main page and an iframe, each with its own context and its own course object,
// over a single course manager. Page functions append to got, and a test reads it back after
// draining.
class V8CoursesMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = log4cplus::Logger::getRoot();
    // The root logger is shared by the whole process, so its level is kept here and put back in
    // TearDown.
    level_ = root_.getLogLevel();
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    lines_ = new Lines;
    // From here the logger owns the appender; lines_ is a plain pointer that is good until
    // TearDown removes it.
    root_.addAppender(log4cplus::SharedAppenderPtr(lines_));
    CoursePlayer::SetClockForTesting(FakeMs);
    CoursePlayer::ResetPageTurnForTesting();
    // The teacher's role opens the owner gate for the tests; the one about listeners changes it.
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
    app_ = new client::ClientAppRenderer;
    // Messages the renderer sends to the browser process are not answered, only noted by name.
    qor::cef::StartRenderer(app_.get(), [this](int, CefRefPtr<CefProcessMessage> m) { sent_.push_back(m->GetName()); });
    browser_ = qor::cef::RendererCreateBrowser(1, false);
    page_ = qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser_, "", "qorfile:///kit/index.html"));
    inner_ = qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser_, "inner", ""));
    for (auto context : {page_, inner_}) {
      // V8 functions and values can be made only inside an entered context, and each Enter needs
      // its Exit.
      context->Enter();
      context->GetGlobal()->SetValue("notify", CefV8Value::CreateFunction("notify", new Notify),
                                     V8_PROPERTY_ATTRIBUTE_NONE);
      context->Exit();
      Run(context, "window.got = []; window.p = qorCoursesMgr.coursePlayerManager;");
    }
  }
  void TearDown() override {
    // Pending deliveries run out first. Then the contexts and the browser are released, since
    // these references must not outlive the renderer.
    qortest::DrainRendererAndWorker();
    page_ = nullptr;
    inner_ = nullptr;
    browser_ = nullptr;
    qor::cef::StopRenderer();
    app_ = nullptr;
    CoursePlayer::SetClockForTesting(nullptr);
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleNone);
    // The reference count lives in the appender itself, so wrapping the plain pointer again names
    // the same appender. Removing it may delete it, so lines_ is not used after this.
    root_.removeAppender(log4cplus::SharedAppenderPtr(lines_));
    root_.setLogLevel(level_);
  }
  // Takes an expression and turns any outcome into text: a call without a result gives
  // "undefined", an exception gives "throw:" and its message, and code that cannot be evaluated
  // gives "eval:" and the reason.
  static std::string Eval(CefRefPtr<CefV8Context> context, const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context->Eval("try { String(" + code + ") } catch (e) { 'throw:' + e.message }", "", 1, result, exception))
      return "eval:" + exception->GetMessage();
    return result && result->IsString() ? std::string(result->GetStringValue()) : "";
  }
  std::string Eval(const std::string& code) { return Eval(page_, code); }
  // Statements, run as they stand.
  static void Run(CefRefPtr<CefV8Context> context, const std::string& code) {
    // Not wrapped in String() as in Eval, so assignments and several statements work; an exception
    // fails the test.
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    ASSERT_TRUE(context->Eval(code, "", 1, result, exception)) << exception->GetMessage();
  }
  // Notifications are posted and not delivered at once, so a test calls this before it looks at
  // what the page received.
  static void Run() { qortest::DrainRendererAndWorker(); }
  // The native object hangs on the script object as user data; the cast yields null if something
  // else is attached. The returned reference keeps the object alive, which matters where a test
  // expects it to go.
  static CefRefPtr<V8CoursesMgr> ObjectOf(CefRefPtr<CefV8Context> context) {
    context->Enter();
    CefRefPtr<CefBaseRefCounted> data = context->GetGlobal()->GetValue("qorCoursesMgr")->GetUserData();
    context->Exit();
    return CefRefPtr<V8CoursesMgr>(dynamic_cast<V8CoursesMgr*>(data.get()));
  }

  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Lines* lines_ = nullptr;
  std::vector<std::string> sent_;
  CefRefPtr<client::ClientAppRenderer> app_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefV8Context> page_;
  CefRefPtr<CefV8Context> inner_;
};

TEST_F(V8CoursesMgrTest, OnlyTheClassOwnerDrivesTheCourse) {
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleStudent);
  // The last entry has no arguments and would throw for a teacher. It returns undefined here,
  // which shows that the role is checked before the arguments.
  const std::vector<std::string> calls = {
      "p.play_course(1, 'p', 1024)",   "p.close_ppt_course(5)",        "p.ppt_next_action(5)",
      "p.course_goto_page(2, '5', 3)", "p.course_table_switch(2, 'p', 5)", "p.control_media('5', 4, 1)",
      "p.get_media_progress('7')",     "p.play_ppt_file()",            "p.course_goto_page()"};
  for (const std::string& call : calls) EXPECT_EQ("undefined", Eval(call)) << call;
  // One refusal line for each call, so no call passes the gate unnoticed.
  EXPECT_EQ(static_cast<int>(calls.size()), lines_->Count("now listen so donot execute."));
  for (const char* reached : {"play_course. type", "course_goto_page. type", "table_switch. type"}) {
    EXPECT_EQ(0, lines_->Count(reached)) << reached;
  }
}

TEST_F(V8CoursesMgrTest, PageTurnsAreThrottledAcrossThePagesOfTheProcess) {
  EXPECT_EQ("true", Eval("p.course_goto_page(2, '5', 3)"));
  // Exactly 300 ms after the accepted turn is still too early; the next step makes it 301, which
  // is enough.
  g_ms += 300;
  EXPECT_EQ("false", Eval("p.course_goto_page(2, '5', 3)"));
  EXPECT_EQ(1, lines_->Count("Execute course_goto_page too quick. id = 5, num = 3"));
  EXPECT_EQ(1, lines_->Count("course_goto_page. type = 2, id = 5, num = 3")) << "the rejected turn reaches nothing";
  g_ms += 1;
  // Accepted 1 ms after a refused turn, so a refusal does not restart the waiting time.
  EXPECT_EQ("true", Eval("p.course_goto_page(2, '5', 4, false)"));
  g_ms += 301;
  // The iframe has a different course object, but the time of the last turn is shared by the
  // process.
  EXPECT_EQ("true", Eval(inner_, "p.course_goto_page(2, '5', 5)"));
  g_ms += 100;
  EXPECT_EQ("false", Eval("p.course_goto_page(2, '5', 6)")) << "the iframe's turn counts for the page";
  // Forced turns always go through and leave the stamp alone.
  for (int i = 0; i < 3; ++i) EXPECT_EQ("undefined", Eval("p.course_goto_page(2, '5', 7, true, true)"));
  EXPECT_EQ(3, lines_->Count("course_goto_page. type = 2, id = 5, num = 7"));
  // 100 and 201 make 301 ms since the iframe's turn. Had a forced turn renewed the stamp, only 201
  // would have passed and this turn would be refused.
  g_ms += 201;
  EXPECT_EQ("true", Eval("p.course_goto_page(2, '5', 8)"));
}

TEST_F(V8CoursesMgrTest, PlayerArgumentsFollowTheirRules) {
  // Each pair is a call and the text Eval must give for it. Surplus arguments are accepted by
  // play_course and play_ppt_file, while course_table_switch insists on exactly three. The course
  // number of play_course may be a number or a text, but not a bool.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"p.play_course(1, 'p')", "throw:Invalid arguments; play_course"},
      {"p.play_course(-1, 'p', 5)", "throw:Invalid arguments; play_course"},
      {"p.play_course(1, 2, 5)", "throw:Invalid arguments; play_course"},
      {"p.play_course(1, 'p', true)", "throw:Invalid arguments; play_course"},
      {"p.play_course(1, 'p', '1024')", "undefined"},
      {"p.play_course(1, 'p', 1024)", "undefined"},
      {"p.play_course(1, 'p', 1024, false, 9)", "undefined"},
      {"p.close_ppt_course(-1)", "throw:Invalid arguments; expecting a uint"},
      {"p.close_ppt_course(5)", "undefined"},
      {"p.ppt_next_action('5')", "throw:Invalid arguments; expecting a uint"},
      {"p.course_goto_page(2, '5')", "throw:Invalid arguments; course_goto_page -- size"},
      {"p.course_goto_page(-2, '5', 3)", "throw:Invalid arguments; course_goto_page -- param 1"},
      {"p.course_goto_page(2, 5, 3)", "throw:Invalid arguments; course_goto_page -- param 2"},
      {"p.course_goto_page(2, '5', 'x')", "throw:Invalid arguments; course_goto_page -- param 3"},
      {"p.course_table_switch(2, 'p', 5, 1)", "throw:Invalid arguments; course_table_switch"},
      {"p.course_table_switch(2, 'p', '5')", "throw:Invalid arguments; course_table_switch"},
      {"p.control_media(5, 4, 1)", "throw:Invalid arguments; control_media"},
      {"p.control_media('5', 4)", "throw:Invalid arguments; control_media"},
      {"p.get_media_progress()", "throw:Invalid arguments; get_media_progress"},
      {"p.get_media_progress(7)", "throw:Invalid arguments; get_media_progress"},
      {"JSON.parse(p.get_media_progress('7', 'x')).cur + ',' + JSON.parse(p.get_media_progress('7', 'x')).total",
       "0,0"},
      {"p.play_ppt_file(1, 2, 3)", "undefined"},
  };
  for (const auto& [call, result] : table) EXPECT_EQ(result, Eval(call)) << call;
  // The text and the number name one course.
  EXPECT_EQ(3, lines_->Count("play_course. type = 1, path :p"));
}

TEST_F(V8CoursesMgrTest, MediaProgressIsInWholeSeconds) {
  qortest::TempDir dir;
  const std::string tone = dir / "tone.m4a";
  // The tone lasts 3.5 seconds, so an answer of 3 shows that the fraction is cut off and not
  // rounded up to 4.
  ASSERT_EQ(0, std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                            "sine=frequency=440:sample_rate=8000 -t 3.5 -c:a aac " + tone).c_str()));
  client::MediaManager* media = client::MediaManager::GetInstance();
  ASSERT_EQ(0, media->Play(7, tone.c_str(), 0, kCourseMp4, true));
  std::string total;
  // The length need not be known right after Play, so the test polls: 24000 tries of 5 ms allow
  // about two minutes on a slow machine.
  for (int i = 0; i < 24000 && total != "3"; ++i) {
    total = Eval("JSON.parse(p.get_media_progress('7')).total");
    if (total != "3") std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ("3", total);
  // The same id under type 3 finds no length, although the file is still open under its own type.
  EXPECT_EQ("0", Eval("JSON.parse(p.get_media_progress('7', 3)).total")) << "type 3 asks the shared player";
  media->Stop(7, kCourseMp4);
}

TEST_F(V8CoursesMgrTest, NotificationsReachEveryPageWithTheirArguments) {
  // The page's context was made before the iframe's and ids are handed out in sequence, so they
  // differ by one.
  const int64_t first = ObjectOf(page_)->id();
  EXPECT_EQ(first + 1, ObjectOf(inner_)->id());
  for (auto context : {page_, inner_}) {
    // The functions note typeof as well, because course ids must arrive as strings while page
    // numbers and statuses arrive as numbers.
    Run(context, R"(qorCoursesMgr.onGetCourses = function(m, c) { got.push(['courses', m, c].join()); };
      qorCoursesMgr.onUpdatePageNum = function(i, n) { got.push(['page', typeof i, i, typeof n, n].join()); };
      qorCoursesMgr.onStatusChanged = function(i, s) { got.push(['status', typeof i, i, typeof s, s].join()); })");
  }
  client::course::NotifyBusinessResponse("onGetCourses", "[]", 200);
  // This id is 2 to the power of 33 plus 5: cut to 32 bits it would arrive as 5.
  client::course::NotifyCoursePage(8589934597, 4);
  client::course::NotifyStatusChanged(12, 3);
  // A notification without a name must be dropped quietly; the expected text has no fourth entry
  // for it.
  client::course::NotifyBusinessResponse(nullptr, "[]", 200);
  Run();
  const std::string expected = "courses,[],200;page,string,8589934597,number,4;status,string,12,number,3";
  EXPECT_EQ(expected, Eval("got.join(';')"));
  EXPECT_EQ(expected, Eval(inner_, "got.join(';')"));

  // Only functions are taken, and only under the event names.
  EXPECT_EQ("throw:Invalid attribute, must a function", Eval("qorCoursesMgr.onGetCourses = 5"));
  // A name that is no event is an ordinary property: it takes any value, and a notification of
  // that name calls nothing.
  EXPECT_EQ("5", Eval("qorCoursesMgr.onSomethingElse = 5"));
  client::course::NotifyBusinessResponse("onGetCourses", "{}", 200);
  client::course::NotifyBusinessResponse("onSomethingElse", "{}", 200);
  Run();
  EXPECT_EQ(expected + ";courses,{},200", Eval("got.join(';')")) << "the earlier function stays";
}

TEST_F(V8CoursesMgrTest, FolderUploadAndCheckMethods) {
  // A folder id that is not a number is not refused but read as 0, as the log line shows.
  EXPECT_EQ("undefined", Eval("qorCoursesMgr.GetTopFolder('abc', 0, false)"));
  EXPECT_EQ(1, lines_->Count("GetTopFolder 0, folderType : 0, recover : 0"));
  // The count is checked first and then the types from left to right, each with its own message.
  EXPECT_EQ("throw:Invalid arguments; expecting three arguments", Eval("qorCoursesMgr.GetTopFolder('1', 0)"));
  EXPECT_EQ("throw:Invalid arguments; first expeccting a string", Eval("qorCoursesMgr.GetTopFolder(1, 0, false)"));
  EXPECT_EQ("throw:Invalid arguments; second expeccting a int", Eval("qorCoursesMgr.GetTopFolder('1', 'x', false)"));
  EXPECT_EQ("throw:Invalid arguments; third expeccting a bool", Eval("qorCoursesMgr.GetTopFolder('1', 0, 1)"));
  EXPECT_EQ(1, lines_->Count("GetTopFolder ")) << "the refused calls reach nothing";
  EXPECT_EQ("throw:Invalid arguments; expecting four arguments", Eval("qorCoursesMgr.deleteUpload(1, 2, 3)"));
  // Only the number of arguments matters here; a text and null pass where numbers might be
  // expected.
  EXPECT_EQ("undefined", Eval("qorCoursesMgr.deleteUpload('a', null, 2, 3)"));
  EXPECT_EQ("true", Eval("qorCoursesMgr.checkCoursewareFiles(1, 'x')"));

  // The dialog's answer and the ignored name stop at the first course
  // object; anything else goes on.
  EXPECT_EQ("undefined", Eval("qorCoursesMgr.uploadFile()"));
  // The upload opens no dialog itself but asks the browser process with this message, the only one
  // sent so far.
  EXPECT_EQ(std::vector<std::string>{"SelectFileMessage"}, sent_);
  CefRefPtr<CefProcessMessage> chosen = CefProcessMessage::Create("SelectFileMessage");
  chosen->GetArgumentList()->SetString(0, "/tmp/chosen.pptx");
  // True means that the message was consumed and is offered to nobody else.
  EXPECT_TRUE(qor::cef::RendererDeliverMessage(browser_, chosen));
  EXPECT_TRUE(qor::cef::RendererDeliverMessage(browser_, CefProcessMessage::Create("onLoadLocalImageStatus")));
  // Set before the drain, so a delivery still waiting in the queue would show up in got.
  Run(page_, "qorCoursesMgr.onSelectFile = function() { got.push('select'); };");
  Run();
  EXPECT_EQ("", Eval("got.join()"));
  Run(page_, "qorCoursesMgr.onDownloadState = function(m) { got.push(m); };");
  CefRefPtr<CefProcessMessage> other = CefProcessMessage::Create("onDownloadState");
  other->GetArgumentList()->SetString(0, "d");
  // False lets the message go on to other handlers, yet the page's function still gets it, as the
  // "d" below shows.
  EXPECT_FALSE(qor::cef::RendererDeliverMessage(browser_, other));
  Run();
  EXPECT_EQ("d", Eval("got.join()"));
}

TEST_F(V8CoursesMgrTest, APageFunctionMayCallTheCourseManagerAgainFromAnEvent) {
  // Status 1 makes the page start a course and raise status 3 from inside its own event. Status 3
  // does neither, which ends the chain.
  Run(page_, R"(qorCoursesMgr.onStatusChanged = function(i, s) {
      got.push(s);
      if (s == 1) { p.play_course(4, 'p', 12); notify(12, 3); } })");
  client::course::NotifyStatusChanged(12, 1);
  Run();
  // Getting here at all is part of the check: a lock held while the page function runs could block
  // the nested calls.
  EXPECT_EQ("1,3", Eval("got.join()"));
}

TEST_F(V8CoursesMgrTest, DeliveriesAfterThePageOrTheObjectWentCallNothing) {
  // This reference keeps the native object alive when its frame goes, which gives the first case:
  // the object is there but its context is not.
  CefRefPtr<V8CoursesMgr> object = ObjectOf(inner_);
  const int64_t id = object->id();
  Run(inner_, "qorCoursesMgr.onGetCourses = function() { got.push(1); };");
  // Counted beforehand and compared with "more than", so the check does not depend on how many
  // such lines the removal itself causes.
  const int gone = lines_->Count("OnProcessSDKMessage context is nullptr. maybe has released");
  // The fixture's own reference has to go too, or it would hold on to the context of the removed
  // frame.
  inner_ = nullptr;
  ASSERT_TRUE(qor::cef::RendererRemoveFrame(browser_, "inner"));
  client::course::NotifyBusinessResponse("onGetCourses", "[]", 200);
  Run();
  EXPECT_LT(gone, lines_->Count("OnProcessSDKMessage context is nullptr. maybe has released"));

  // The second case: once this reference is dropped and the garbage collected, nothing holds the
  // object and its id leads nowhere.
  object = nullptr;
  qor::cef::CollectV8Garbage();
  Run();
  ASSERT_FALSE(V8CoursesMgr::FindInstance(id)) << "the object is gone";
  // Stands for a delivery that was queued with the id before the object went: it must look the id
  // up, log and return.
  V8CoursesMgr::OnProcessSDKMessage(id, CefProcessMessage::Create("onGetCourses"));
  Run();
  EXPECT_EQ(1, lines_->Count("OnProcessSDKMessage V8CoursesMgr is nullptr. maybe has released"));
  // No longer a listener: a notification reaches the page's object alone.
  const int before = lines_->Count("BusinessResponse : onGetCourses");
  client::course::NotifyBusinessResponse("onGetCourses", "[]", 200);
  // Each listening object logs the response once. One more line means that the page's object heard
  // it and the iframe's is no longer registered.
  EXPECT_EQ(before + 1, lines_->Count("BusinessResponse : onGetCourses"));
  Run();
}

}  // namespace
