// The kit entered by a launcher-like program in real processes.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <json/json.h>

#include <fstream>
#include <sstream>

#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"
#include "win32/synch.h"

namespace {

namespace fs = std::filesystem;
using qortest::ProcessResult;

// Starts the launcher as a child process whose data folder, temporary folder and named-object
// namespace belong to one test. What the kit did is then read from the child's output, its exit
// code and the files it left behind.
class KitProcessTest : public ::testing::Test {
 protected:
  // Runs the launcher from its build folder, or from a copy in `module`.
  ProcessResult Run(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                    const std::string& module = "") {
    return Start(args, std::move(env), module)->Wait();
  }
  // A copy in its own folder lets a test choose what lies beside the program, such as config.xml
  // or crash_reporter.cfg. Use Start directly when the test must act while the child runs; Run
  // waits for its end.
  std::unique_ptr<qortest::Subprocess> Start(const std::vector<std::string>& args,
                                             std::map<std::string, std::string> env, const std::string& module = "") {
    std::string program = QOR_TEST_LAUNCHER;
    if (!module.empty()) {
      fs::create_directories(module);
      program = module + "/uikit_test_launcher";
      // Without overwrite_existing a second start from the same folder would throw.
      fs::copy_file(QOR_TEST_LAUNCHER, program, fs::copy_options::overwrite_existing);
    }
    // emplace leaves an existing key alone, so a test's own value wins. The test with the blocked
    // data folder relies on this for XDG_DATA_HOME.
    env.emplace("XDG_DATA_HOME", dir_ / "xdg");
    env.emplace("TMPDIR", dir_ / "tmp");
    env.emplace("QOR_OBJECT_NAMESPACE", namespace_);
    fs::create_directories(dir_ / "tmp");
    return std::make_unique<qortest::Subprocess>(program, args, env);
  }
  std::string DataFolder() const { return dir_ / "xdg/VezaduvUiKit/"; }
  std::string Log() const { return qortest::ReadFile(DataFolder() + "QorUiKit.log"); }

  void TearDown() override {
    // The children get the namespace through their environment, but this process does not have it
    // set. It is set just around the unlink, so that the name is looked up where the children made
    // it.
    setenv("QOR_OBJECT_NAMESPACE", namespace_.c_str(), 1);
    qor::win32::UnlinkNamedObject("8DEFC6BC-8CD2-442A-8CFF-475DDA347DCB");
    unsetenv("QOR_OBJECT_NAMESPACE");
  }

  qortest::TempDir dir_;
  // Process id and test name together keep tests that run at the same time from meeting each
  // other's client-alive mutex.
  std::string namespace_ = "qortest-" + std::to_string(getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(KitProcessTest, RendererWritesTheKitLogWithItsPattern) {
  ProcessResult result = Run({"--type=renderer"}, {});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("enter=0\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("hasType=1\n"), std::string::npos);
  EXPECT_NE(result.output.find("mainWindowNull=1\n"), std::string::npos);
  EXPECT_NE(result.output.find("version=1.0.0.1\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("sameVersionPointer=1\n"), std::string::npos);
  // A renderer enters with result 0 but reports no window, so the callback's line must be absent.
  EXPECT_EQ(result.output.find("onEnterClassRoom"), std::string::npos);

  const std::string log = Log();
  const std::size_t at = log.find("UiKit version:");
  ASSERT_NE(at, std::string::npos) << log;
  // Taken from the very start of the log, so the checks below also prove that the version is the
  // first line written. An earlier line would end up in this text and break the comparison.
  const std::string line = log.substr(0, log.find('\n', at));
  // "%D{%y/%m/%d %H:%M:%S.%Q} [%t] %-5p %c{3} %x -  %m;line:%L %n"; "9" stands for a digit.
  const std::string shape = "99/99/99 99:99:99.999.999 [";
  // Guards the loop, which indexes the line by the positions of the shape.
  ASSERT_GT(line.size(), shape.size());
  for (std::size_t i = 0; i < shape.size(); ++i) {
    EXPECT_TRUE(shape[i] == '9' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i])
        << line;
  }
  // The search begins right after the opening bracket, so the text up to "] " is the thread id,
  // and the next check wants nothing but digits there.
  const std::size_t thread_end = line.find("] ", shape.size());
  ASSERT_NE(thread_end, std::string::npos);
  EXPECT_EQ(line.find_first_not_of("0123456789", shape.size()), thread_end);
  // The source line number is copied from the log line itself, so edits that move the logging call
  // do not break the test. The space checked next is the one the pattern has before its line end.
  EXPECT_EQ(line.substr(thread_end), "] INFO  QorUiKit  -  UiKit version:1.0.0.1;line:" + line.substr(line.rfind(':') + 1));
  EXPECT_EQ(line.back(), ' ');
  for (const char* text : {"EnterClassRoomCommon start", "New App. type = renderer", "CefExecuteProcess end",
                           "ShowBrowser end", "EnterClassRoomCommon end"}) {
    EXPECT_NE(log.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(log.find("EnterClass URL"), std::string::npos);  // no record, no query
}

TEST_F(KitProcessTest, SecondInitialisationKeepsOneLogOutput) {
  ASSERT_EQ(Run({"--type=renderer"}, {{"QOR_TEST_INIT_TWICE", "1"}}).exit_code, 0);
  const std::string log = Log();
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // Each initialisation logs the version once. Had the second added an output beside the first,
  // its line would be written twice, giving 3 here and 2 for the entry's start.
  EXPECT_EQ(count("UiKit version:"), 2u);
  EXPECT_EQ(count("EnterClassRoomCommon start"), 1u);
}

TEST_F(KitProcessTest, OtherSubProcessesWriteNoKitLog) {
  // The type must be exactly "renderer": neither another case nor a longer word gets the kit log.
  // The record folder is still made, so the folders are set up for these processes too.
  for (const char* type : {"--type=gpu-process", "--type=Renderer", "--type=rendererx"}) {
    ProcessResult result = Run({type}, {});
    ASSERT_EQ(result.exit_code, 0) << type << result.output;
    EXPECT_NE(result.output.find("enter=0\n"), std::string::npos) << type;
    EXPECT_FALSE(fs::exists(DataFolder() + "QorUiKit.log")) << type;
    EXPECT_TRUE(fs::is_directory(DataFolder() + "record")) << type;
  }
}

// A second entry while the browser runs returns at once and brings its
// window up; the browser process then ends when its window closes.
TEST_F(KitProcessTest, SecondEntryWhileTheBrowserRunsReturnsAtOnce) {
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  const std::string fifo = dir_ / "second";
  // The pipe lets the test choose the moment of the second entry, after the first window is known
  // to exist.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto process = Start({}, {{"QOR_TEST_ENTRY", "none"}, {"QOR_TEST_SECOND_ENTRY_FIFO", fifo}});
  // The first entry's browser runs once its first window is made.
  ASSERT_TRUE(process->WaitForOutput("onEnterClassRoom=100\n", std::chrono::seconds(60)));
  // Opening a pipe for writing blocks until a reader has it open, so this line also waits for the
  // launcher to be ready. The temporary stream closes at the end of the statement.
  std::ofstream(fifo) << "go" << std::endl;
  EXPECT_TRUE(process->WaitForOutput("second=0\n", std::chrono::seconds(60)));
  // The second entry must leave the first one's browser running, neither ending nor replacing it.
  EXPECT_TRUE(process->StillRunningAfter(std::chrono::milliseconds(50)));
}

TEST_F(KitProcessTest, DeviceCheckInASubProcessRunsTheSubProcess) {
  // The device check entry with a process type on the command line takes the same path as a
  // sub-process and returns 0.
  ProcessResult result = Run({"--type=renderer"}, {{"QOR_TEST_ENTRY", "check"}});
  ASSERT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("enter=0\n"), std::string::npos);
  const std::string log = Log();
  EXPECT_NE(log.find("New App. type = renderer"), std::string::npos);
  EXPECT_EQ(log.find("EnterClassRoomCommon"), std::string::npos);  // no mutex, no road
}

TEST_F(KitProcessTest, RendererStartCleansOldLogsAndTheCourseFolder) {
  // The clean-up is part of the start, so all files must be in place and aged before the run. At
  // 100 hours both files in the data folder are old enough to go, and the name alone saves
  // markfile.json.
  const std::string old_log = DataFolder() + "QorUiKit.log.2";
  qortest::WriteFile(old_log, "old");
  fs::last_write_time(old_log, fs::file_time_type::clock::now() - std::chrono::hours(100));
  qortest::WriteFile(DataFolder() + "markfile.json", "{}");
  fs::last_write_time(DataFolder() + "markfile.json", fs::file_time_type::clock::now() - std::chrono::hours(100));
  qortest::WriteFile(dir_ / "tmp/course/1/a.pdf", "x");
  ASSERT_EQ(Run({"--type=renderer"}, {}).exit_code, 0);
  EXPECT_FALSE(fs::exists(old_log));
  EXPECT_TRUE(fs::exists(DataFolder() + "markfile.json"));
  EXPECT_FALSE(fs::exists(dir_ / "tmp/course"));
}

TEST_F(KitProcessTest, UiTestModeKeepsTheDataFolderBesideTheProgram) {
  const std::string module = dir_ / "module";
  // This setting moves the data folder from the XDG place to the program's own folder. The course
  // folder is then looked for there as well, not under TMPDIR.
  qortest::WriteFile(module + "/config.xml", "<UITestMode>1</UITestMode>");
  qortest::WriteFile(module + "/course/x.txt", "x");
  ProcessResult result = Run({"--type=renderer"}, {}, module);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(fs::exists(module + "/QorUiKit.log"));
  EXPECT_TRUE(fs::is_directory(module + "/record"));
  EXPECT_FALSE(fs::exists(module + "/course"));
  EXPECT_FALSE(fs::exists(dir_ / "xdg/VezaduvUiKit"));
  EXPECT_NE(result.output.find("version=0.0.0.0\n"), std::string::npos);  // no kit beside the copy
}

struct ExCase {
  const char* name;
  const char* json;  // null: a null text
  int result;
};

TEST_F(KitProcessTest, EnterExResults) {
  // The launcher itself exits with 0 in each case; the entry's result is what it prints after
  // "enter=". A null text gives 1, a text that is no JSON object gives 2.
  const ExCase cases[] = {
      {"null", nullptr, 1},
      {"array", R"([{"zudAppToken":"t"}])", 2},
      {"truncated", "{", 2},
  };
  for (const ExCase& c : cases) {
    // An environment variable cannot carry a null pointer, so the null case has an entry mode of
    // its own.
    std::map<std::string, std::string> env{{"QOR_TEST_ENTRY", c.json ? "ex" : "exnull"}};
    if (c.json) env["QOR_TEST_JSON"] = c.json;
    ProcessResult result = Run({"--type=renderer"}, env);
    ASSERT_EQ(result.exit_code, 0) << c.name;
    EXPECT_NE(result.output.find("enter=" + std::to_string(c.result) + "\n"), std::string::npos) << c.name;
    // A refused text must not leave a crash cache for a later start to pick up.
    EXPECT_FALSE(fs::exists(DataFolder() + "localStorage/crashCache")) << c.name;
  }
  const std::string log = Log();
  EXPECT_NE(log.find("libEnterClassRoomEx. JSON error."), std::string::npos);
  EXPECT_EQ(log.find("\"t\""), std::string::npos);  // the array's token is not logged
}

TEST_F(KitProcessTest, EnterExWithAFullEntry) {
  const std::string module = dir_ / "module";
  // CEF turns crash reporting on when this file lies beside the executable, even if it is empty.
  // The crash keys checked below depend on it.
  qortest::WriteFile(module + "/crash_reporter.cfg", "");
  // The text is put together from pieces because \xC3\xA9 would stay as written inside a raw
  // string; the two bytes need an ordinary literal between the raw ones.
  const std::string json = R"({"zudUserId":"77","zudAccId":"s1","zudClassId":"c1","userName":"a b)"
                           "\xC3\xA9"
                           R"(","realName":"R","zudAppId":"app","zudAppToken":"SECRET&x#y","zudMainClassId":"m1",
    "productId":"p","liveId":"l","sid":"","groupId":"g","integralInfo":"{\"pathId\":\"7\"}","extra":[1,{"k":true}]})";
  ProcessResult result = Run({"--type=renderer"}, {{"QOR_TEST_ENTRY", "ex"}, {"QOR_TEST_JSON", json}}, module);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("enter=0\n"), std::string::npos);
  EXPECT_NE(result.output.find("crash.classId=c1\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("crash.userId=77\n"), std::string::npos);
  EXPECT_NE(result.output.find("crash.userName=a b\xC3\xA9\n"), std::string::npos);
  EXPECT_NE(result.output.find("crash.testMode=\n"), std::string::npos);  // no config.xml read
  // The renderer's own crash information is its web process's: none here.
  EXPECT_NE(result.output.find("crash.sentry=\n"), std::string::npos) << result.output;

  // The module copy's data folder is the XDG one (no UI test mode).
  Json::Value cache;
  std::istringstream(qortest::ReadFile(DataFolder() + "localStorage/crashCache")) >> cache;
  ASSERT_TRUE(cache.isObject());
  EXPECT_FALSE(cache.isMember("zudAppToken"));
  // Fourteen keys go in and the token is taken out, which leaves thirteen. Keys the entry does not
  // use, such as the nested "extra", are kept as they came.
  EXPECT_EQ(cache.size(), 13u);
  EXPECT_EQ(cache["groupId"].asString(), "g");
  EXPECT_EQ(cache["extra"][1]["k"].asBool(), true);

  const std::string log = Log();
  // Letters are not changed by escaping, so this search finds the token in its raw form as well as
  // in its escaped one.
  EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
  // sid is empty here and still does not count as missing: an empty text is a value.
  EXPECT_EQ(log.find("libEnterClassRoomEx. Missing param."), std::string::npos);
  // pathId comes out of the JSON text inside integralInfo, and the token's place shows the mask in
  // an otherwise complete query.
  EXPECT_NE(log.find("EnterClass URL student/index.html#/transition?appId=app&token=***&schoolId=s1&classId=c1"
                     "&mainClassId=m1&userName=a+b%C3%A9&realName=R&userId=77&productId=p&liveId=l&pathId=7&sid="),
            std::string::npos)
      << log;
}

TEST_F(KitProcessTest, EnterExWithMissingKeysStillEnters) {
  const std::string module = dir_ / "module";
  qortest::WriteFile(module + "/crash_reporter.cfg", "");
  qortest::WriteFile(module + "/config.xml", "<TestMode>0</TestMode>");
  ProcessResult result = Run({"--type=renderer"},
                             {{"QOR_TEST_ENTRY", "ex"}, {"QOR_TEST_JSON", R"({"zudUserId":12,"zudClassId":"c9"})"}},
                             module);
  ASSERT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("enter=0\n"), std::string::npos);
  // The entry's own keys: an id that is no text counts as 0.
  EXPECT_NE(result.output.find("crash.userId=0\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("crash.testMode=true\n"), std::string::npos);
  const std::string log = Log();
  // Missing keys are an error in the log but do not stop the entry, which still returned 0 above.
  EXPECT_NE(log.find("ERROR QorUiKit  -  libEnterClassRoomEx. Missing param."), std::string::npos) << log;
  // No token was given, yet the mask appears, so the log does not tell an empty token from a real
  // one.
  EXPECT_NE(log.find("&token=***&"), std::string::npos);
  // This entry passes its K12 record on even when nothing was read into it, so the four keys
  // appear with empty values.
  EXPECT_NE(log.find("&userId=0&productId=&liveId=&pathId=&sid="), std::string::npos);
}

TEST_F(KitProcessTest, PlainEntryWithARecordLogsTheUrlWithoutTheToken) {
  ProcessResult result = Run({"--type=renderer"}, {{"QOR_TEST_ENTRY", "auth"},
                                                   {"QOR_TEST_AUTH_USERNAME", "x y"},
                                                   {"QOR_TEST_AUTH_USERID", "5"},
                                                   {"QOR_TEST_AUTH_TOKEN", "tok#1"}});
  ASSERT_EQ(result.exit_code, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("&token=***&"), std::string::npos) << log;
  // The pattern's ";line:" right after the user id shows that the query ends there: a plain entry
  // brings no K12 parameters.
  EXPECT_NE(log.find("&userName=x+y&realName=&userId=5;line:"), std::string::npos) << log;
  EXPECT_EQ(log.find("tok#1"), std::string::npos);
  // The token holds a #, so a log of the escaped query would show it as %23. Both spellings have
  // to be ruled out.
  EXPECT_EQ(log.find("tok%231"), std::string::npos);
}

TEST_F(KitProcessTest, BrowserProcessEndsWithAnErrorWhenTheFrameworkCannotStart) {
  // The local application-data folder lies under a plain file.
  qortest::WriteFile(dir_ / "blocked", "x");
  ProcessResult result = Run({}, {{"XDG_DATA_HOME", dir_ / "blocked/xdg"}, {"QOR_TEST_ENTRY", "none"}});
  // The process ends itself inside the entry, so the failure shows in the exit code and not in an
  // "enter=" line.
  EXPECT_EQ(result.exit_code, 3) << result.output;
  EXPECT_NE(result.output.find("hasType=0\n"), std::string::npos);
  EXPECT_EQ(result.output.find("enter="), std::string::npos);  // the entry never returned
  EXPECT_EQ(result.output.find("onEnterClassRoom=100"), std::string::npos);

  // It ended holding the client-alive mutex: the next waiter finds it abandoned.
  setenv("QOR_OBJECT_NAMESPACE", namespace_.c_str(), 1);
  // The mutex is opened from the test process, which needs the children's namespace for this one
  // lookup. OpenMutexA creates nothing, so a null handle would mean that the mutex no longer
  // exists.
  HANDLE alive = OpenMutexA(SYNCHRONIZE, FALSE, "8DEFC6BC-8CD2-442A-8CFF-475DDA347DCB");
  unsetenv("QOR_OBJECT_NAMESPACE");
  ASSERT_NE(alive, nullptr);
  // WAIT_ABANDONED also makes the waiter the owner, so the mutex has to be released before its
  // handle is closed.
  EXPECT_EQ(WaitForSingleObject(alive, 1000), WAIT_ABANDONED);
  ReleaseMutex(alive);
  CloseHandle(alive);
}

TEST_F(KitProcessTest, BrowserProcessRunsUntilItsLastWindowClosesThenEndsItself) {
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  const std::string module = dir_ / "module";
  qortest::WriteFile(module + "/res/login/index.html", "<html><body>login</body></html>");
  qortest::WriteFile(module + "/crash_reporter.cfg", "");
  // Run waits for the end of the process, so a window that stayed open would show up as timed_out,
  // which is checked before the exit code.
  ProcessResult result = Run({}, {{"QOR_TEST_ENTRY", "none"}, {"QOR_TEST_CLOSE", "1"}}, module);
  ASSERT_FALSE(result.timed_out) << result.output;
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("onEnterClassRoom=100\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("mainWindow=cef_qor\n"), std::string::npos);
  EXPECT_NE(result.output.find("\"ptype\":\"browser\""), std::string::npos);
  EXPECT_EQ(result.output.find("enter="), std::string::npos);  // the entry never returned
  // The rest of the name varies with the time of the run, so the folder is searched for the
  // prefix.
  bool browser_log = false;
  for (const auto& entry : fs::directory_iterator(DataFolder())) {
    browser_log |= entry.path().filename().string().rfind("console_", 0) == 0;
  }
  EXPECT_TRUE(browser_log);
}

}  // namespace
