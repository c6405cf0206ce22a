// "qorCoursesMgr" and its "coursePlayerManager" in WebKit's web processes,
// a classroom page and its frame over the real course manager (courseware
// requests recorded instead of sent): the class-owner gate, the page-turn
// throttle shared by every page, the argument rules, notifications to
// every page, the browser messages the object consumes, a page function
// that drives the course again from an event, and deliveries after the
// frame or its object went.

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qortest_temp_dir.h"
#include "room_page_fixture.h"
#include "win32/window.h"

namespace {

class CoursesPageTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script =
        "<script>var got = []; var p = null;"
        " function threw(f) { try { var r = f(); return r === undefined ? 'undefined' : r; }"
        " catch (e) { return 'E:' + e.message; } }</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    ASSERT_TRUE(PumpUntil([&] { return Eval(1, "typeof qorCoursesMgr") == "\"object\""; }));
    for (int frame : {0, 1}) Run(frame, "p = qorCoursesMgr.coursePlayerManager");
    // The class owner, in a begun class; the throttle on the test's clock.
    Run("qortest.busi(2, 7, 7, false); qorcourse.clock(100000, true)");
  }
  void TearDown() override {
    qor::win32::SetOpenFileDialogProvider(nullptr);
    if (browser_) Run("qorcourse.clock(); qortest.busi(0, 0, 0, false)");
    RoomPageTest::TearDown();
  }

  int Lines(const std::string& part) { return std::stoi(Eval("qortest.lines(" + Quote(part) + ").length")); }
  // Calls recorded in the web process whose text starts with the prefix.
  int Recorded(const std::string& list, const std::string& prefix) {
    return std::stoi(Eval("qorcourse." + list + "().filter(function(c) { return c.indexOf(" + Quote(prefix) +
                          ") == 0; }).length"));
  }
  void Clock(long long ms) { Run("qorcourse.clock(" + std::to_string(ms) + ")"); }
  // A call as the page makes it: its result, "undefined", or "E:" + the
  // exception's text.
  std::string Call(int frame, const std::string& call) {
    return Eval(frame, "threw(function() { return " + call + "; })");
  }
  std::string Call(const std::string& call) { return Call(0, call); }
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return out + "'";
  }
  // A class folder whose audio course 1024 streams a 9.5 s tone.
  void ClassWithAudioCourse() {
    tone_ = dir_ / "tone.m4a";
    ASSERT_EQ(0, std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                              "sine=frequency=440:sample_rate=8000 -t 9.5 -c:a aac '" + tone_ + "'").c_str()));
    const std::string listing =
        R"({"statusCode":0,"data":[{"type":1,"id":1024,"pid":500,"name":"t.mp3","fullPath":"/t.mp3",)"
        R"("fileSize":30,"unavailable":0,"downloadInfoList":[{"mediaStream":1,"m3u8":")" + tone_ + R"("}]}]})";
    Run("qorcourse.classroom(" + Quote(listing) + ")");
  }

  std::string tone_;
};

TEST_F(CoursesPageTest, AStudentsCallsAreIgnored) {
  Run("qortest.busi(1, 7, 7, false)");
  Run("qorcourse.classroom('{\"statusCode\":0,\"data\":[]}')");
  const std::string calls[] = {"p.play_course(3, 'p', 1024)",
                               "p.close_ppt_course(5)",
                               "p.ppt_next_action(5)",
                               "p.course_goto_page(2, '5', 3)",
                               "p.course_table_switch(2, 'p', 5)",
                               "p.control_media('5', 4, 1)",
                               "p.get_media_progress('7')",
                               "p.play_ppt_file()",
                               "qorcourse.alias(p.play_course, 'no_such_method')(1, 'p', 5)"};
  for (const std::string& call : calls) EXPECT_EQ(Call(call), "\"undefined\"") << call;
  EXPECT_EQ(Lines("DEBUG now listen so donot execute."), static_cast<int>(std::size(calls)));
  EXPECT_EQ(Lines("DEBUG Execute no_such_method("), 1);
  for (const char* reached : {"play_course. type", "course_goto_page. type", "table_switch. type", "control_media "}) {
    EXPECT_EQ(Lines(reached), 0) << reached;
  }
  EXPECT_EQ(Eval("qorcourse.sdkCalls().length + qorcourse.mediaCalls().length"), "0");
}

TEST_F(CoursesPageTest, PageTurnsAreThrottledAcrossThePageAndItsFrame) {
  EXPECT_EQ(Call("p.course_goto_page(2, '5', 3)"), "true");
  Clock(100300);
  EXPECT_EQ(Call("p.course_goto_page(2, '5', 3)"), "false");
  EXPECT_EQ(Lines("DEBUG Execute course_goto_page too quick. id = 5, num = 3"), 1);
  EXPECT_EQ(Lines("course_goto_page. type = 2, id = 5, num = 3"), 1) << "the refused turn reached the manager";
  Clock(100301);
  EXPECT_EQ(Call(1, "p.course_goto_page(2, '5', 4)"), "true");
  Clock(100500);
  EXPECT_EQ(Call("p.course_goto_page(2, '5', 5)"), "false") << "the frame's turn counts for the page";
  // Forced turns go through however often, and leave the stamp alone.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Call("p.course_goto_page(2, '5', 7, true, true)"), "\"undefined\"");
  EXPECT_EQ(Lines("course_goto_page. type = 2, id = 5, num = 7"), 3);
  Clock(100601);
  EXPECT_EQ(Call(1, "p.course_goto_page(2, '5', 8)"), "false");
  Clock(100602);
  EXPECT_EQ(Call(1, "p.course_goto_page(2, '5', 8)"), "true");
}

// Milliseconds since the process `pid` started, from the kernel's record.
long long ProcessAgeMs(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000 - std::stoll(field) * 1000 / sysconf(_SC_CLK_TCK);
}

// On the process's own clock, the first page turn of a web process that has
// run for more than 300 ms goes through.
TEST_F(CoursesPageTest, TheFirstTurnOnTheProcessClockGoesThrough) {
  Run("qorcourse.clock()");
  const int pid = std::stoi(Eval("qorcourse.pid()"));
  ASSERT_TRUE(PumpUntil([&] { return ProcessAgeMs(pid) > 400; }));
  EXPECT_EQ(Call("p.course_goto_page(2, '5', 3)"), "true");
  EXPECT_EQ(Lines("too quick"), 0);
}

TEST_F(CoursesPageTest, PlayerArgumentsFollowTheirRules) {
  ASSERT_NO_FATAL_FAILURE(ClassWithAudioCourse());
  // The id as text or as a number names one course; the fourth argument
  // is the announce flag only when there are exactly four.
  for (const char* call : {"p.play_course(3, 'p', '1024')", "p.play_course(3, 'p', 1024)",
                           "p.play_course(3, 'p', 1024, false)", "p.play_course(3, 'p', 1024, false, 9)"}) {
    EXPECT_EQ(Call(call), "\"undefined\"") << call;
  }
  EXPECT_EQ(Recorded("mediaCalls", "Play 1024 " + tone_ + " 0 3"), 4);
  EXPECT_EQ(Recorded("sdkCalls", "Begin 1024 t.mp3 [/500/t.mp3] 3 500"), 3);
  // The playing course in whole seconds (the shared player of type 3): its
  // 9.5 s give 9.
  std::string progress;
  ASSERT_TRUE(PumpUntil([&] {
    progress = Eval("(function() { var r = JSON.parse(p.get_media_progress('1024', 3)); return [r.total, r.cur]; })()");
    return progress.rfind("[9,", 0) == 0;
  }));
  const int cur = std::stoi(progress.substr(3));
  EXPECT_TRUE(cur >= 0 && cur <= 9 && progress == "[9," + std::to_string(cur) + "]") << progress;

  // Three arguments announce the turn; with four the fourth decides.
  Clock(101000);
  EXPECT_EQ(Call("p.course_goto_page(3, '1024', 2)"), "true");
  Clock(102000);
  EXPECT_EQ(Call("p.course_goto_page(3, '1024', 3, false)"), "true");
  Clock(103000);
  EXPECT_EQ(Call("p.course_goto_page(3, '1024', 4, true)"), "true");
  EXPECT_EQ(Recorded("sdkCalls", "Update uuid-1024 4 2 2 0 [/500/t.mp3] 3"), 1);
  EXPECT_EQ(Recorded("sdkCalls", "Update uuid-1024 4 3"), 0);
  EXPECT_EQ(Recorded("sdkCalls", "Update uuid-1024 4 4 4 0 [/500/t.mp3] 3"), 1);

  const std::string sdk = Eval("qorcourse.sdkCalls().length + ',' + qorcourse.mediaCalls().length");
  const std::pair<const char*, const char*> table[] = {
      {"p.play_course(1, 'p')", "E:Invalid arguments; play_course"},
      {"p.play_course(-1, 'p', 5)", "E:Invalid arguments; play_course"},
      {"p.play_course(1, 2, 5)", "E:Invalid arguments; play_course"},
      {"p.play_course(1, 'p', true)", "E:Invalid arguments; play_course"},
      {"p.close_ppt_course(-1)", "E:Invalid arguments; expecting a uint"},
      {"p.close_ppt_course(5)", "undefined"},
      {"p.close_ppt_course(1024)", "undefined"},
      {"p.ppt_next_action('5')", "E:Invalid arguments; expecting a uint"},
      {"p.course_goto_page(2, '5')", "E:Invalid arguments; course_goto_page -- size"},
      {"p.course_goto_page(-2, '5', 3)", "E:Invalid arguments; course_goto_page -- param 1"},
      {"p.course_goto_page(2, 5, 3)", "E:Invalid arguments; course_goto_page -- param 2"},
      {"p.course_goto_page(2, '5', 'x')", "E:Invalid arguments; course_goto_page -- param 3"},
      {"p.course_table_switch(3, 'p', 1024, 1)", "E:Invalid arguments; course_table_switch"},
      {"p.course_table_switch(3, 'p', '1024')", "E:Invalid arguments; course_table_switch"},
      {"p.control_media(1024, 3, 2)", "E:Invalid arguments; control_media"},
      {"p.control_media('1024', 3)", "E:Invalid arguments; control_media"},
      {"p.get_media_progress()", "E:Invalid arguments; get_media_progress"},
      {"p.get_media_progress(7)", "E:Invalid arguments; get_media_progress"},
      {"p.play_ppt_file(1, 2, 3)", "undefined"},
  };
  for (const auto& [call, result] : table) EXPECT_EQ(Call(call), "\"" + std::string(result) + "\"") << call;
  EXPECT_EQ(Eval("qorcourse.sdkCalls().length + ',' + qorcourse.mediaCalls().length"), sdk)
      << "a refused call or a closed slide show reached the course";

  // A second argument of another kind asks with type 4, which has no
  // player here (the audio course plays on the shared one, type 3).
  for (const char* id : {"7", "1024"}) {
    EXPECT_EQ(Eval("JSON.stringify(JSON.parse(p.get_media_progress('" + std::string(id) + "', 'x')))"),
              "\"{\\\"cur\\\":0,\\\"total\\\":0}\"")
        << id;
  }
}

TEST_F(CoursesPageTest, NotificationsReachEveryPageWithTheirArguments) {
  EXPECT_EQ(std::stoi(Eval(1, "qorcourse.idOf(qorCoursesMgr)")), std::stoi(Eval("qorcourse.idOf(qorCoursesMgr)")) + 1);
  // Each object and handler writes one construction line (numbers in
  // decimal), in binding order.
  const std::string made = "\"DEBUG N new V8CoursesMgr id=N,DEBUG N new V8CoursesMgrHandler,DEBUG new CoursePlayer,"
                           "DEBUG N new CoursePlayerHandler\"";
  EXPECT_EQ(Eval("qortest.lines(' new ').filter(function(l) { return /Course/.test(l); })"
                 ".map(function(l) { return l.replace(/\\b[0-9]+\\b/g, 'N'); }).join()"),
            made.substr(0, made.size() - 1) + "," + made.substr(1));
  const std::string store = R"(
      qorCoursesMgr.onGetCourses = function(m, c) { got.push(['courses', m, c].join()); };
      qorCoursesMgr.onUpdatePageNum = function(i, n) { got.push(['page', typeof i, i, typeof n, n].join()); };
      qorCoursesMgr.onStatusChanged = function(i, s) { got.push(['status', typeof i, i, typeof s, s].join()); })";
  Run(store);
  Run(1, store);
  Run("qorcourse.respond('onGetCourses', '[]', 200); qorcourse.page('8589934597', 4); qorcourse.status('12', 3);"
      " qorcourse.respond(null, '[]', 200)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "3" && Eval(1, "got.length") == "3"; }));
  const std::string expected = "\"courses,[],200;page,string,8589934597,number,4;status,string,12,number,3\"";
  EXPECT_EQ(Eval("got.join(';')"), expected);
  EXPECT_EQ(Eval(1, "got.join(';')"), expected);

  // Only functions are taken, and only under the event names.
  EXPECT_EQ(Call("qorCoursesMgr.onGetCourses = 5"), "\"E:Invalid attribute, must a function\"");
  EXPECT_EQ(Call("qorCoursesMgr.onSomethingElse = function() { got.push('else'); }, 'stored'"), "\"stored\"");
  EXPECT_EQ(Eval("typeof qorCoursesMgr.onSomethingElse"), "\"function\"");
  Run("qorcourse.respond('onSomethingElse', '{}', 200); qorcourse.respond('onGetCourses', '{}', 200)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "4"; }));
  EXPECT_EQ(Eval("got[3]"), "\"courses,{},200\"") << "the earlier function stays; the other name is no event";
}

TEST_F(CoursesPageTest, FolderUploadAndCheckMethods) {
  Run("qorCoursesMgr.onGetCourses = function(m, c) { got.push(c); }");
  // Slow, as on a loaded machine: its warning names the method as well.
  Run("qortest.stepClock(20)");
  EXPECT_EQ(Call("qorCoursesMgr.GetTopFolder('abc', 0, false)"), "\"undefined\"");
  Run("qortest.stepClock(0)");
  EXPECT_EQ(Lines("Execute  GetTopFolder H5CallCpp Elapsed "), 1);
  EXPECT_EQ(Lines("DEBUG GetTopFolder 0, folderType : 0, recover : 0"), 1);
  // The listing runs on the manager's worker and answers later.
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.join()") == "\"200\""; }));
  const std::pair<const char*, const char*> table[] = {
      {"qorCoursesMgr.GetTopFolder('1', 0)", "E:Invalid arguments; expecting three arguments"},
      {"qorCoursesMgr.GetTopFolder(1, 0, false)", "E:Invalid arguments; first expeccting a string"},
      {"qorCoursesMgr.GetTopFolder('1', 'x', false)", "E:Invalid arguments; second expeccting a int"},
      {"qorCoursesMgr.GetTopFolder('1', 0, 1)", "E:Invalid arguments; third expeccting a bool"},
      {"qorCoursesMgr.deleteUpload(1, 2, 3)", "E:Invalid arguments; expecting four arguments"},
      {"qorCoursesMgr.deleteUpload('a', null, 2, {})", "undefined"},
  };
  for (const auto& [call, result] : table) EXPECT_EQ(Call(call), "\"" + std::string(result) + "\"") << call;
  EXPECT_EQ(Call("qorCoursesMgr.checkCoursewareFiles(1, 'x')"), "true");
  EXPECT_EQ(Lines("GetTopFolder "), 1) << "a refused listing reached the manager";

  // The dialog's answer and the ignored name stop at the first course
  // object; any other browser message goes on to the next delegate.
  std::atomic<int> dialogs{0};
  qor::win32::SetOpenFileDialogProvider([&](const OPENFILENAMEW&, std::string& path) {
    ++dialogs;
    path = "/tmp/chosen.pptx";
    return true;
  });
  ASSERT_EQ(Eval("qorcourse.watch()"), "true");
  Run("qorCoursesMgr.onSelectFile = function() { got.push('select'); };"
      " qorCoursesMgr.onDownloadState = function(m) { got.push(m); }");
  EXPECT_EQ(Call("qorCoursesMgr.uploadFile()"), "\"undefined\"");
  ASSERT_TRUE(PumpUntil([&] { return Lines("OnProcessMessageReceived SelectFileMessage") == 1; }));
  EXPECT_EQ(dialogs.load(), 1);
  ASSERT_TRUE(browser_->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("onLoadLocalImageStatus")));
  CefRefPtr<CefProcessMessage> other = CefProcessMessage::Create("onDownloadState");
  other->GetArgumentList()->SetString(0, "d");
  ASSERT_TRUE(browser_->SendProcessMessage(PID_RENDERER, other));
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.join()") == "\"200,d\""; }));
  EXPECT_EQ(Eval("qorcourse.watched().filter(function(n) { return n.indexOf('SetDeviceScale') != 0; })"),
            "[\"onDownloadState\"]");
}

TEST_F(CoursesPageTest, APageFunctionMayDriveTheCourseFromAnEvent) {
  ASSERT_NO_FATAL_FAILURE(ClassWithAudioCourse());
  // The course manager reports status 1 from inside play_course, while it
  // holds its listener lock (the player's own state reports come as well).
  Run("qorCoursesMgr.onStatusChanged = function(i, s) { got.push(i + ':' + s);"
      " if (got.length == 1) { p.play_course(3, 'p', 1024); got.push('returned'); } }");
  EXPECT_EQ(Call("p.play_course(3, 'p', 1024)"), "\"undefined\"");
  ASSERT_TRUE(PumpUntil([&] { return std::stoi(Eval("got.length")) >= 3; }));
  EXPECT_EQ(Eval("got[1]"), "\"returned\"");
  EXPECT_EQ(Eval("got.filter(function(e, n) { return n != 1 && !/^1024:[0-4]$/.test(e); }).length"), "0")
      << Eval("got");
  EXPECT_EQ(Eval("1 + 1"), "2");
  EXPECT_GE(Recorded("mediaCalls", "Play 1024 "), 2);
}

TEST_F(CoursesPageTest, DeliveriesAfterTheFrameOrItsObjectWentCallNothing) {
  const std::string id = Eval(1, "qorcourse.idOf(qorCoursesMgr)");
  Run("qorCoursesMgr.onGetCourses = function() { got.push('page'); }");
  Run(1, "qorCoursesMgr.onGetCourses = function() { parent.got.push('frame'); }");
  Run("qorcourse.respond('onGetCourses', '[]', 200)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "2"; }));

  Run("document.getElementsByTagName('iframe')[0].remove()");
  ASSERT_TRUE(PumpUntil([&] { return Eval("document.getElementsByTagName('iframe').length") == "0"; }));
  const std::string context_gone = "ERROR OnProcessSDKMessage context is nullptr. maybe has released";
  const int gone = Lines(context_gone);
  Run("qorcourse.respond('onGetCourses', '[]', 200)");
  ASSERT_TRUE(PumpUntil([&] { return Lines(context_gone) == gone + 1 && Eval("got.length") == "3"; }));

  // The frame's object goes with the engine's collection.
  ASSERT_TRUE(PumpUntil([&] {
    Run("qorcourse.collect()");
    return Eval("qorcourse.alive(" + id + ")") == "false";
  }));
  EXPECT_EQ(Eval("qortest.lines(' delete V8CoursesMgr id=').map(function(l) { return l.replace(/ [0-9]+ /, ' N '); })"),
            "[\"DEBUG N delete V8CoursesMgr id=" + id + "\"]");
  Run("qorcourse.deliver(" + id + ", 'onGetCourses')");
  ASSERT_TRUE(PumpUntil(
      [&] { return Lines("ERROR OnProcessSDKMessage V8CoursesMgr is nullptr. maybe has released") == 1; }));
  // No longer a listener: one notification, one object.
  const int before = Lines("BusinessResponse : onGetCourses");
  Run("qorcourse.respond('onGetCourses', '[]', 200)");
  EXPECT_EQ(Lines("BusinessResponse : onGetCourses"), before + 1);
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "4"; }));
  EXPECT_EQ(Eval("got.join()"), "\"page,frame,page,page\"");
}

}  // namespace
