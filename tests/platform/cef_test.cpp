/*
 * Exercises the CEF-style interface of the platform layer: command lines, the framework log, URI
 * encoding, file deletion, sub-process start, crash keys, process messages and browser start-up.
 * Small helpers turn word lists into the argv arrays that the calls take, and two
 * reference-counted app classes record which callbacks reach them. The global command line and the
 * initialized state belong to the whole process, so the log test puts the command line back and
 * the start-up test ends with a shutdown. The start-up test depends on its order: two refused
 * attempts, one that succeeds, the message loop, then shutdown.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "cef/cef_app.h"
#include "cef/cef_capi.h"
#include "cef/cef_command_line.h"
#include "cef/cef_process_message.h"
#include "cef/cef_task.h"
#include "qortest_temp_dir.h"

namespace {

CefRefPtr<CefCommandLine> Parse(std::vector<const char*> argv) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  return line;
}

TEST(CefCommandLine, ParsesSwitchesValuesAndArguments) {
  // The first word is the program. A switch splits at its first equals sign, so the url value
  // keeps its second one, and a bare -- ends the switches, which leaves --late among the
  // arguments.
  auto line = Parse({"/bin/app", "--type=renderer", "-single", "--url=http://h/a=b", "file.txt", "--", "--late"});
  EXPECT_EQ(line->GetProgram(), "/bin/app");
  EXPECT_EQ(line->GetSwitchValue("type"), "renderer");
  EXPECT_TRUE(line->HasSwitch("single"));
  EXPECT_EQ(line->GetSwitchValue("single"), "");
  EXPECT_EQ(line->GetSwitchValue("url"), "http://h/a=b");
  EXPECT_FALSE(line->HasSwitch("late"));
  CefCommandLine::ArgumentList args;
  line->GetArguments(args);
  EXPECT_EQ(args, (CefCommandLine::ArgumentList{"file.txt", "--late"}));
  // Switch names are case-sensitive.
  EXPECT_FALSE(line->HasSwitch("Type"));
}

TEST(CefCommandLine, AppendedSwitchesKeepOrderWithOrWithoutPrefix) {
  auto line = Parse({"app"});
  line->AppendSwitch("disable-gpu");
  line->AppendSwitch("--disable-pinch");
  line->AppendSwitchWithValue("autoplay-policy", "no-user-gesture-required");
  line->AppendSwitchWithValue("--register-pepper-plugins", "plugin/a;x,plugin/b;y");
  EXPECT_TRUE(line->HasSwitch("disable-pinch"));
  EXPECT_EQ(line->GetSwitchValue("register-pepper-plugins"), "plugin/a;x,plugin/b;y");
  std::vector<CefString> argv;
  line->GetArgv(argv);
  // The program comes first, then the switches in the order they were appended. A missing -- is
  // added, one already there is not doubled, and a value is joined with an equals sign.
  EXPECT_EQ(argv, (std::vector<CefString>{"app", "--disable-gpu", "--disable-pinch",
                                          "--autoplay-policy=no-user-gesture-required",
                                          "--register-pepper-plugins=plugin/a;x,plugin/b;y"}));
  auto from_text = CefCommandLine::CreateCommandLine();
  // The quotes group two words into one value and are not part of it.
  from_text->InitFromString(R"(app --name="two words" arg)");
  EXPECT_EQ(from_text->GetSwitchValue("name"), "two words");
}

TEST(CefCommandLine, GlobalLineIsThisProcesssOwn) {
  auto global = CefCommandLine::GetGlobalCommandLine();
  // Matched as a substring because the program may be given with a path; renaming the test binary
  // breaks this check.
  EXPECT_NE(global->GetProgram().find("platform_tests"), std::string::npos);
  EXPECT_FALSE(global->HasSwitch("type"));
}

// A sub-process has no framework settings: it writes to the log that its
// "log-file" and "log-severity" switches name, as the browser process
// hands them to its web processes.
TEST(CefLog, ASubProcessWritesWhereItsSwitchesSay) {
  ASSERT_FALSE(qor::cef::IsInitialized());
  qortest::TempDir dir;
  auto global = CefCommandLine::GetGlobalCommandLine();
  std::vector<CefString> saved;
  global->GetArgv(saved);
  // The strings in texts must stay alive until InitFromArgv returns, because argv holds bare
  // pointers into them.
  auto restore = [&] {
    std::vector<std::string> texts(saved.begin(), saved.end());
    std::vector<const char*> argv;
    for (const auto& t : texts) argv.push_back(t.c_str());
    global->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  };
  const std::string log = dir / "framework.log";
  // Opens the file afresh for each call, so it returns what has been logged up to then; a file
  // that does not exist reads as an empty string.
  auto read = [&] {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string file = "--log-file=" + log;
  const char* with_warning[] = {"renderer", "--type=renderer", file.c_str(), "--log-severity=warning"};
  global->InitFromArgv(4, with_warning);
  // The threshold follows the global line as it stands: the same call gives INFO once the line is
  // replaced below.
  EXPECT_EQ(cef_get_min_log_level(), LOGSEVERITY_WARNING);
  cef_log("a/b/x.cpp", 7, LOGSEVERITY_INFO, "quiet");
  cef_log("a/b/x.cpp", 8, LOGSEVERITY_WARNING, "heard");
  const std::string written = read();
  EXPECT_EQ(written.find("quiet"), std::string::npos) << written;
  EXPECT_NE(written.find(":WARNING:x.cpp(8)] heard\n"), std::string::npos) << written;

  // Without a severity: info and above.
  const char* plain[] = {"renderer", "--type=renderer", file.c_str()};
  global->InitFromArgv(3, plain);
  EXPECT_EQ(cef_get_min_log_level(), LOGSEVERITY_INFO);
  cef_log("x.cpp", 9, LOGSEVERITY_INFO, "now heard");
  EXPECT_NE(read().find(":INFO:x.cpp(9)] now heard\n"), std::string::npos);
  // The line has to be restored before the last check, which relies on there being no log-file
  // switch.
  restore();
  // Without a log file: nothing.
  cef_log("x.cpp", 10, LOGSEVERITY_ERROR, "nowhere");
  EXPECT_EQ(read().find("nowhere"), std::string::npos);
}

TEST(CefUriEncode, EscapesAllButTheSafeSet) {
  struct Case {
    const char* text;
    bool plus;
    const char* expected;
  } cases[] = {
      {"abcXYZ019", true, "abcXYZ019"},
      {"a b", true, "a+b"},
      {"a b", false, "a%20b"},
      {"a b\xC3\xA9", true, "a+b%C3%A9"},
      {"t&k#x=1?%/", true, "t%26k%23x%3D1%3F%25%2F"},
      {"-._~!*'()", true, "-._~!*'()"},
      {"+", true, "%2B"},
      {"", true, ""},
  };
  // Encoding goes byte by byte, so the UTF-8 pair C3 A9 becomes %C3%A9. The flag decides whether a
  // space turns into + or %20; a real plus sign becomes %2B, which keeps it apart from an encoded
  // space.
  for (const Case& c : cases) EXPECT_EQ(cef_uriencode(c.text, c.plus), c.expected) << c.text;
}

TEST(CefFiles, DeleteFileAndFolders) {
  qortest::TempDir dir;
  qortest::WriteFile(dir / "tree/a/b.txt", "x");
  qortest::WriteFile(dir / "one.log", "x");
  EXPECT_TRUE(cef_delete_file(dir / "one.log", false));
  EXPECT_FALSE(std::filesystem::exists(dir / "one.log"));
  // Without the recursive flag a folder is refused and stays, which the next call needs.
  EXPECT_FALSE(cef_delete_file(dir / "tree", false));
  EXPECT_TRUE(cef_delete_file(dir / "tree", true));
  EXPECT_FALSE(std::filesystem::exists(dir / "tree"));
  // A path that is already gone counts as deleted.
  EXPECT_TRUE(cef_delete_file(dir / "missing", true));
}

// Acts as its own render process handler, so one object records both the process type it was told
// and whether renderer start-up was signalled.
class CountingRenderer : public CefApp, public CefRenderProcessHandler {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine>) override { seen_type = type; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnWebKitInitialized() override { ++webkit_initialized; }
  std::string seen_type;
  std::atomic<int> webkit_initialized{0};
  IMPLEMENT_REFCOUNTING(CountingRenderer);
};

// Takes the words by value because CefMainArgs wants writable char pointers; they point into this
// copy, which lives until the call returns.
int Execute(std::vector<std::string> words, CefRefPtr<CefApp> app) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  CefMainArgs args(static_cast<int>(argv.size()), argv.data());
  return cef_execute_process(args, app, nullptr);
}

TEST(CefExecuteProcess, BrowserProcessGetsMinusOne) {
  CefRefPtr<CountingRenderer> app = new CountingRenderer;
  // Minus one tells the caller to carry on as the browser process; zero or more would be an exit
  // code.
  EXPECT_EQ(Execute({"app"}, app), -1);
  EXPECT_EQ(Execute({"app", "--type=browser"}, app), -1);
  EXPECT_EQ(app->webkit_initialized, 0);
  // Holds both when the callback was not made and when it was made with an empty type.
  EXPECT_EQ(app->seen_type, "");
}

// Pages run in WebKit's web processes: a program started as a renderer
// outside one has nothing to serve and ends at once, with no renderer
// events raised.
TEST(CefExecuteProcess, SubProcessesHaveNothingToServe) {
  CefRefPtr<CountingRenderer> app = new CountingRenderer;
  EXPECT_EQ(Execute({"app", "--type=renderer"}, app), 0);
  EXPECT_EQ(app->seen_type, "renderer");
  EXPECT_EQ(Execute({"app", "--type=gpu-process"}, app), 0);
  EXPECT_EQ(Execute({"app", "--type=utility"}, app), 0);
  EXPECT_EQ(app->webkit_initialized, 0);
}

TEST(CefCrashKeys, RecordedOnlyWhileReportingIsOn) {
  // No crash_reporter.cfg lies beside the test program.
  EXPECT_FALSE(cef_crash_reporting_enabled());
  // While reporting is off the value is dropped without an error, and reading the key gives an
  // empty string.
  cef_set_crash_key_value("classId", "42");
  EXPECT_EQ(qor::cef::GetCrashKeyValue("classId"), "");
}

TEST(CefProcessMessage, CarriesTypedArguments) {
  auto message = cef_process_message_create("onNetStateChangeNtf");
  auto args = message->GetArgumentList();
  args->SetString(0, R"({"state":"online"})");
  args->SetInt(2, 7);
  EXPECT_EQ(message->GetName(), "onNetStateChangeNtf");
  // The list grows to the highest index set: writing 0 and 2 makes three entries, and the skipped
  // entry 1 is null.
  EXPECT_EQ(args->GetSize(), 3u);
  EXPECT_EQ(args->GetType(1), VTYPE_NULL);
  EXPECT_EQ(args->GetInt(2), 7);
  auto copy = message->Copy();
  // Changing the original after copying shows that the copy has its own argument list.
  args->SetString(0, "changed");
  EXPECT_EQ(copy->GetArgumentList()->GetString(0), R"({"state":"online"})");
}

class BrowserApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine>) override {
    browser_type_seen = type.empty();
  }
  // Quitting from here is what lets CefRunMessageLoop return in the test; without it the loop
  // would have nothing to end it.
  void OnContextInitialized() override {
    on_ui = CefCurrentlyOn(TID_UI);
    CefQuitMessageLoop();
  }
  bool browser_type_seen = false;
  bool on_ui = false;
  IMPLEMENT_REFCOUNTING(BrowserApp);
};

TEST(CefInitialize, OneBrowserProcessPerUserDataFolder) {
  qortest::TempDir dir;
  CefSettings settings;
  settings.user_data_path = dir / "data";
  settings.log_file = dir / "data/console.log";
  CefRefPtr<BrowserApp> app = new BrowserApp;

  // Another browser process holds the folder.
  std::filesystem::create_directories(settings.user_data_path);
  // A flock lock belongs to the open file description, so this one blocks a second open of the
  // same file even within one process. It lasts until held is closed.
  int held = open((dir / "data/SingletonLock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, app, nullptr));
  close(held);

  // A regular file stands where a parent folder would be needed, so the data folder cannot be
  // created.
  qortest::WriteFile(dir / "file", "x");
  CefSettings unusable = settings;
  unusable.user_data_path = dir / "file/data";
  EXPECT_FALSE(CefInitialize(CefMainArgs(), unusable, app, nullptr));
  // A refused start leaves the framework uninitialized, so the same process may try again with
  // good settings.
  EXPECT_FALSE(qor::cef::IsInitialized());

  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, app, nullptr));
  EXPECT_TRUE(app->browser_type_seen);
  EXPECT_TRUE(std::filesystem::exists(settings.log_file));
  // Posts from a thread other than the UI thread; the join makes sure the task was handed over
  // before the loop starts.
  std::thread poster([] { CefPostTask(TID_UI, qor::cef::MakeTask([] {})); });
  poster.join();
  CefRunMessageLoop();  // OnContextInitialized quits it
  EXPECT_TRUE(app->on_ui);
  CefShutdown();
  EXPECT_FALSE(qor::cef::IsInitialized());
  // After shutdown there is no UI thread to run a task, so posting reports failure.
  EXPECT_FALSE(CefPostTask(TID_UI, qor::cef::MakeTask([] {})));
}

}  // namespace
