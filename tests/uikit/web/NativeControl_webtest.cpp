// The page's native-control object "qorNativeModule" in real kit pages, and
// the screenshot helper behind it: window messages handled by the browser
// process of the test, the window state in local storage, the class left
// before a classroom window closes, pages open in the renderer, feedback
// telemetry, settings in the kit's SQLite file, JPEG screenshots of a test
// window on the X display, the log upload against a test server and the
// connectivity listener driven offline.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "ShowBrowser.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "browser_host_fixture.h"
#include "native/storage/LocalStorage.h"
#include "native/devices/NetStateListener.h"
#include "native/devices/ScreenCapture.h"
#include "qortest_shell.h"
#include "x11_pattern.h"

namespace {

namespace fs = std::filesystem;
using qortest::Answer;
using qortest::HttpTestServer;

constexpr auto kLimit = std::chrono::seconds(90);

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The desktop of the tests: XDG_DESKTOP_DIR of a user-dirs file of their own.
void UseDesktop(const std::string& config, const std::string& desktop) {
  qortest::WriteFile(config + "/user-dirs.dirs", "# test\nXDG_DESKTOP_DIR=\"" + desktop + "\"\n");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

// The JPEG's size as ffprobe reads it, "WxH".
std::string ProbeSize(const std::string& file) {
  std::string out = qortest::Shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                                   "-of csv=s=x:p=0 '" + file + "'");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The JPEG's pixels as 0xRRGGBB, decoded by ffmpeg.
std::vector<unsigned> Decode(const std::string& file, const std::string& raw) {
  qortest::Shell("ffmpeg -v error -y -i '" + file + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'");
  const std::string bytes = qortest::ReadFile(raw);
  std::remove(raw.c_str());
  std::vector<unsigned> pixels(bytes.size() / 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<unsigned char>(bytes[3 * i]) << 16 | static_cast<unsigned char>(bytes[3 * i + 1]) << 8 |
                static_cast<unsigned char>(bytes[3 * i + 2]);
  }
  return pixels;
}

bool Near(unsigned a, unsigned b, int tolerance) {
  for (int shift : {16, 8, 0}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- the helper itself, in the test process ----

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    UseDesktop(dir_ / "config", dir_ / "desk");
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  std::string Shots() { return dir_ / "desk/Screenshots"; }
  qortest::TempDir dir_;
};

TEST_F(ScreenCaptureTest, TheWindowUnderThePointerFromItsSecondPixel) {
  qortest::PatternWindow window(100, 50, 805, 605);
  ASSERT_TRUE(window.shown());
  ASSERT_TRUE(qortest::MovePointer(400, 300));
  EXPECT_EQ(screen_capture::ScreenShot("a"), screen_capture::kSuccess);
  const std::string first = Shots() + "/shot_a.jpg";
  ASSERT_TRUE(fs::exists(first));
  EXPECT_EQ(ProbeSize(first), "800x600");
  const std::vector<unsigned> pixels = Decode(first, dir_ / "a.rgb");
  ASSERT_EQ(pixels.size(), 800u * 600u);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 800 + x]; };
  // The picture's (x, y) is the window's (x + 1, y + 1): block centres ...
  const int block = qortest::PatternWindow::kBlock;
  for (int by = 0; by * block + block / 2 < 600; ++by) {
    for (int bx = 0; bx * block + block / 2 < 800; ++bx) {
      const int x = bx * block + block / 2, y = by * block + block / 2;
      EXPECT_TRUE(Near(at(x - 1, y - 1), qortest::PatternWindow::ColourAt(x, y, 805, 605), 24))
          << bx << "," << by << " " << std::hex << at(x - 1, y - 1);
    }
  }
  // ... and not one white edge: neither the window's first row and column
  // nor its last four (the edges' colours bleed in the JPEG's subsampled
  // colour, their brightness does not).
  auto white = [](unsigned p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200; };
  for (int i = 0; i < 600; i += 7) {
    EXPECT_FALSE(white(at(0, i))) << i << " " << std::hex << at(0, i);
    EXPECT_FALSE(white(at(799, i))) << i << " " << std::hex << at(799, i);
  }
  for (int i = 0; i < 800; i += 7) {
    EXPECT_FALSE(white(at(i, 0))) << i << " " << std::hex << at(i, 0);
    EXPECT_FALSE(white(at(i, 599))) << i << " " << std::hex << at(i, 599);
  }

  // Never overwritten: (1), then (2).
  const std::string before = qortest::ReadFile(first);
  EXPECT_EQ(screen_capture::ScreenShot("a"), screen_capture::kSuccess);
  EXPECT_EQ(screen_capture::ScreenShot("a"), screen_capture::kSuccess);
  EXPECT_EQ(Files(Shots()), (std::vector<std::string>{Shots() + "/shot_a(1).jpg", Shots() + "/shot_a(2).jpg", first}));
  EXPECT_EQ(qortest::ReadFile(first), before);
}

// The window the system reports at the pointer is the deepest one there: a
// child window (a browser view, a plug-in's window) is captured alone, its
// top-level window only where no child lies.
TEST_F(ScreenCaptureTest, TheDeepestWindowUnderThePointer) {
  qortest::PatternWindow top(100, 50, 805, 605);
  ASSERT_TRUE(top.shown());
  qortest::PatternWindow child(62, 38, 305, 205, &top);
  ASSERT_TRUE(child.shown());
  ASSERT_TRUE(qortest::MovePointer(100 + 62 + 150, 50 + 38 + 100));
  EXPECT_EQ(screen_capture::ScreenShot("c"), screen_capture::kSuccess);
  const std::string file = Shots() + "/shot_c.jpg";
  EXPECT_EQ(ProbeSize(file), "300x200");
  const std::vector<unsigned> pixels = Decode(file, dir_ / "c.rgb");
  ASSERT_EQ(pixels.size(), 300u * 200u);
  const int block = qortest::PatternWindow::kBlock;
  for (int by = 0; by * block + block / 2 < 200; ++by) {
    for (int bx = 0; bx * block + block / 2 < 300; ++bx) {
      const int x = bx * block + block / 2, y = by * block + block / 2;
      const unsigned seen = pixels[static_cast<size_t>(y - 1) * 300 + (x - 1)];
      EXPECT_TRUE(Near(seen, qortest::PatternWindow::ColourAt(x, y, 305, 205), 24)) << bx << "," << by << " " << std::hex << seen;
    }
  }
  // Beside the child: the top-level window.
  ASSERT_TRUE(qortest::MovePointer(100 + 600, 50 + 500));
  EXPECT_EQ(screen_capture::ScreenShot("t"), screen_capture::kSuccess);
  EXPECT_EQ(ProbeSize(Shots() + "/shot_t.jpg"), "800x600");
}

TEST_F(ScreenCaptureTest, NoWindowABadNameAndNoFolderCaptureNothing) {
  // No window under the pointer: the folder is made, no file.
  ASSERT_TRUE(qortest::MovePointer(1910, 1070));
  ASSERT_FALSE(qortest::WindowUnderPointer());
  EXPECT_EQ(screen_capture::ScreenShot("a"), screen_capture::kNoWindow);
  EXPECT_TRUE(fs::is_directory(Shots()));
  EXPECT_TRUE(Files(Shots()).empty());

  // A name with a separator is refused before anything is made, even over a
  // window.
  qortest::PatternWindow window(100, 50, 200, 100);
  ASSERT_TRUE(window.shown());
  ASSERT_TRUE(qortest::MovePointer(150, 80));
  for (const char* name : {"../x", "..\\x", "sub/x"}) EXPECT_EQ(screen_capture::ScreenShot(name), screen_capture::kNotSaved) << name;
  EXPECT_TRUE(Files(dir_ / "desk").size() == 1u);  // the folder alone
  EXPECT_FALSE(fs::exists(dir_ / "desk/shot_x.jpg"));

  // A desktop where no folder can be made (a file stands there): 1004, and
  // with the pointer off every window nothing was tried, or it would be 1002.
  qortest::WriteFile(dir_ / "file-desk", "not a folder");
  UseDesktop(dir_ / "config", dir_ / "file-desk");
  EXPECT_EQ(screen_capture::ScreenShot("a"), screen_capture::kNoFolder);
  ASSERT_TRUE(qortest::MovePointer(1910, 1070));
  EXPECT_EQ(screen_capture::ScreenShot("a"), screen_capture::kNoFolder);
  EXPECT_EQ(qortest::ReadFile(dir_ / "file-desk"), "not a folder");
}

TEST_F(ScreenCaptureTest, EncodersAndTheDesktopFolder) {
  screen_capture::EncoderClsid clsid{};
  EXPECT_GE(screen_capture::GetEncoderClsid(L"image/jpeg", &clsid), 0);
  EXPECT_EQ(clsid, qor::gdi::ImageFormat::kJpeg);
  EXPECT_EQ(screen_capture::GetEncoderClsid(L"image/JPEG", &clsid), -1);
  EXPECT_EQ(screen_capture::GetEncoderClsid(L"image/webp", &clsid), -1);

  std::string desktop;
  ASSERT_TRUE(screen_capture::GetDesktopDirectory(&desktop));
  EXPECT_EQ(desktop, dir_ / "desk");
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", (dir_ / "home").c_str(), 1);
  qortest::WriteFile(dir_ / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  ASSERT_TRUE(screen_capture::GetDesktopDirectory(&desktop));
  EXPECT_EQ(desktop, dir_ / "home/Schreibtisch");
  // No entry (or a relative one): "Desktop" in the home folder.
  qortest::WriteFile(dir_ / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"Desk\"\n");
  ASSERT_TRUE(screen_capture::GetDesktopDirectory(&desktop));
  EXPECT_EQ(desktop, dir_ / "home/Desktop");
  setenv("HOME", saved.c_str(), 1);
}

// ---- the page's object ----

class NativeControlTest : public qortest::BrowserHostTest {
 protected:
  void SetUp() override {
    BrowserHostTest::SetUp();
    UseDesktop(dir_ / "config", dir_ / "desk");
    const std::string script =
        "<script>var got = [];"
        " function keep(name) { qorNativeModule[name] = function() {"
        "   got.push([name].concat([].slice.call(arguments))); }; }"
        " function thrown(f) { try { f(); return 'none'; } catch (e) { return String(e.message || e); } }"
        " function shown(v) { return v === undefined ? 'undefined' : v; }</script>";
    for (const char* page : {"login", "room", "student", "check", "other"}) {
      qortest::WriteFile(dir_ / "pages/res/" + page + "/frame.html", script);
      qortest::WriteFile(dir_ / "pages/res/" + page + "/index.html",
                         script + "<iframe name='frame' src='frame.html'></iframe>");
    }
  }
  void StartHost() {
    Start("", QOR_TEST_RENDERER);
    client::LocalFileRegistry::Get().Clear();
    client::RegisterSchemeHandlers();
    client::LocalFileRegistry::Get().AddRoot(dir_ / "pages");
  }
  void TearDown() override {
    BrowserHostTest::TearDown();
    CefClearSchemeHandlerFactories();
    client::LocalFileRegistry::Get().Clear();
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string Url(const std::string& page) { return "qorfile://" + dir_ / "pages/res/" + page + "/index.html"; }
  // A window of its own with the page and its frame loaded.
  CefRefPtr<qortest::RootWindow> OpenPage(const std::string& page) {
    CefRefPtr<qortest::RootWindow> window = OpenLoaded(Url(page));
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    EXPECT_TRUE(PumpUntil([&] { return Eval(browser, 1, "typeof qorNativeModule") == "\"object\""; }));
    return window;
  }
  void Navigate(CefRefPtr<CefBrowser> browser, const std::string& page) {
    const size_t before = SentNamed("SetDeviceScaleFactor").size();
    browser->GetMainFrame()->LoadURL(Url(page));
    EXPECT_TRUE(PumpUntil([&] { return SentNamed("SetDeviceScaleFactor").size() > before && !browser->IsLoading(); }));
    EXPECT_TRUE(PumpUntil([&] { return Eval(browser, 1, "typeof qorNativeModule") == "\"object\""; }));
  }
  std::string Eval(CefRefPtr<CefBrowser> browser, int frame, const std::string& expression) {
    return qor::cef::EvaluateInFrame(browser, frame, expression, kLimit);
  }
  std::string Eval(CefRefPtr<CefBrowser> browser, const std::string& expression) { return Eval(browser, 0, expression); }
  std::string Run(CefRefPtr<CefBrowser> browser, const std::string& statements) {
    return Eval(browser, "(function() { " + statements + "; return 0; })()");
  }
  int Lines(CefRefPtr<CefBrowser> browser, const std::string& part) {
    return std::stoi(Eval(browser, "qortest.lines(" + Quoted(part) + ").length"));
  }
  std::string LastLine(CefRefPtr<CefBrowser> browser, const std::string& part) {
    return Eval(browser, "qortest.lines(" + Quoted(part) + ").slice(-1)[0]");
  }
  // Everything the page sent before reached the browser process: a marker
  // sent after it has arrived.
  void Flush(CefRefPtr<CefBrowser> browser) {
    const std::string marker = "marker " + std::to_string(++markers_);
    Run(browser, "qortest.send(" + Quoted(marker) + ")");
    ASSERT_TRUE(PumpUntil([&] { return !SentNamed(marker).empty(); }));
  }
  // The names of the page messages and steps the browser process received,
  // in order.
  std::vector<std::string> Received(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const qortest::Sent& s : sent_) {
      for (const std::string& n : names)
        if (s.name == n) out.push_back(n);
    }
    return out;
  }
  int markers_ = 0;
};

TEST_F(NativeControlTest, WindowMessagesAndTheRememberedState) {
  StartHost();
  // A window of no classroom type: the system's own maximise (classrooms
  // keep their aspect ratio instead).
  CefRefPtr<qortest::RootWindow> window = OpenPage("other");
  CefRefPtr<CefBrowser> b = window->GetBrowser();
  EXPECT_EQ(Eval(b, "qorNativeModule.GetWindowState()"), "2");  // nothing stored yet
  EXPECT_EQ(Eval(b, "shown(qorNativeModule.MinmizeWindow())"), "\"undefined\"");
  EXPECT_EQ(Eval(b, "qortest.storageFile('windowSize')"), "\"30\"");
  EXPECT_EQ(Eval(b, 1, "qorNativeModule.GetWindowState()"), "1");
  EXPECT_TRUE(PumpUntil([&] { return IsIconic(window->GetWindowHandle()); }));
  Run(b, "qorNativeModule.RestoreWindow()");
  EXPECT_EQ(Eval(b, "qorNativeModule.GetWindowState()"), "1");
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(window->GetWindowHandle()); }));
  Run(b, "qorNativeModule.MaxmizeWindow()");
  EXPECT_EQ(Eval(b, "qortest.storageFile('windowSize')"), "\"31\"");
  EXPECT_EQ(Eval(b, "qorNativeModule.GetWindowState()"), "2");
  EXPECT_TRUE(PumpUntil([&] { return IsZoomed(window->GetWindowHandle()); }));
  Flush(b);
  EXPECT_EQ(Received({"MinmizeWindow", "RestoreWindow", "MaxmizeWindow"}),
            (std::vector<std::string>{"MinmizeWindow", "RestoreWindow", "MaxmizeWindow"}));
  EXPECT_EQ(Lines(b, "SHOW MAXWINDOW "), 2);
  EXPECT_EQ(Lines(b, "SHOW MINIWINDOW "), 2);
  // Any other stored text: no result.
  Run(b, "qorTravin.LocalStorageSet('windowSize', 'x')");
  EXPECT_EQ(Eval(b, "shown(qorNativeModule.GetWindowState())"), "\"undefined\"");

  // Unknown names stay the page's own; a number on an event name throws.
  EXPECT_EQ(Eval(b, "thrown(function() { qorNativeModule.onSaveScreenShot = 5; })"),
            Quoted("Invalid attribute, must a function"));
  EXPECT_EQ(Eval(b, "qorNativeModule.other = 5, qorNativeModule.other"), "5");
  EXPECT_EQ(Eval(b, "typeof qorNativeModule.NoSuchMethod"), "\"undefined\"");
}

TEST_F(NativeControlTest, HitCaptureIsHeldBackForAMaximisedStudentOnly) {
  StartHost();
  CefRefPtr<CefBrowser> b = OpenPage("room")->GetBrowser();
  auto hits = [&] { return SentNamed("HitCapture").size(); };
  // No entry: every role sends.
  Run(b, "qortest.busi(1, 0, 0, false)");
  Run(b, "qorNativeModule.HitCapture()");
  ASSERT_TRUE(PumpUntil([&] { return hits() == 1; }));
  // Maximised: a student's is held back, untimed; a teacher's is sent.
  Run(b, "qorTravin.LocalStorageSet('windowSize', '1'); qortest.stepClock(12)");
  EXPECT_EQ(Eval(b, "shown(qorNativeModule.HitCapture())"), "\"undefined\"");
  Run(b, "qortest.stepClock(0)");
  Flush(b);
  EXPECT_EQ(hits(), 1u);
  EXPECT_EQ(Lines(b, "HitCapture H5CallCpp Elapsed"), 0);
  Run(b, "qortest.busi(2, 0, 0, false); qorNativeModule.HitCapture()");
  ASSERT_TRUE(PumpUntil([&] { return hits() == 2; }));
  Run(b, "qortest.busi(0, 0, 0, false)");
}

TEST_F(NativeControlTest, CloseWindowLeavesAClassroomFirst) {
  StartHost();
  // From a student classroom: reason 1, the tear-down's steps, then the
  // message.
  CefRefPtr<CefBrowser> student = OpenPage("student")->GetBrowser();
  Run(student, "qornative.setReason(5); qornative.leaveSteps(true)");
  Run(student, "qorNativeModule.CloseWindow()");
  ASSERT_TRUE(PumpUntil([&] { return !SentNamed("CloseWindow").empty(); }));
  EXPECT_EQ(Received({"qornative.step leave_channel 1", "qornative.step logout 1", "CloseWindow"}),
            (std::vector<std::string>{"qornative.step leave_channel 1", "qornative.step logout 1", "CloseWindow"}));
  EXPECT_EQ(ReadLocalStorageFile("windowSize"), "1");
  sent_.clear();

  // From the login page (with the device check open, so that nothing
  // closes): only the message.
  CefRefPtr<CefBrowser> login = OpenPage("login")->GetBrowser();
  OpenPage("check");
  Run(login, "qornative.leaveSteps(true); qorNativeModule.MinmizeWindow()");
  EXPECT_EQ(Eval(login, "qorNativeModule.GetWindowState()"), "1");
  Run(login, "qorNativeModule.CloseWindow()");
  ASSERT_TRUE(PumpUntil([&] { return !SentNamed("CloseWindow").empty(); }));
  EXPECT_EQ(Received({"qornative.step leave_channel 1", "qornative.step logout 1", "CloseWindow"}),
            (std::vector<std::string>{"CloseWindow"}));
  EXPECT_EQ(Eval(login, "qorNativeModule.GetWindowState()"), "2");
  EXPECT_EQ(Lines(login, "LeaveBusiness clean data"), 0);
  sent_.clear();

  // The same window after it went on to a classroom leaves the class.
  Navigate(login, "room");
  Run(login, "qornative.leaveSteps(true)");
  Run(login, "qorNativeModule.CloseWindow()");
  ASSERT_TRUE(PumpUntil([&] { return !SentNamed("CloseWindow").empty(); }));
  EXPECT_EQ(Received({"qornative.step leave_channel 1", "qornative.step logout 1", "CloseWindow"}),
            (std::vector<std::string>{"qornative.step leave_channel 1", "qornative.step logout 1", "CloseWindow"}));
}

TEST_F(NativeControlTest, OpenPagesAreFoundByTheirMainFrameAndSlowCallsAreReported) {
  StartHost();
  CefRefPtr<CefBrowser> b = OpenPage("other")->GetBrowser();
  const std::string both = "[qorNativeModule.HasLiveRoom(), qorNativeModule.HasDeviceCheck()]";
  EXPECT_EQ(Eval(b, both), "[false,false]");
  for (const auto& [page, expected] : std::vector<std::pair<std::string, std::string>>{
           {"room", "[true,false]"}, {"student", "[true,false]"}, {"check", "[false,true]"}, {"login", "[false,false]"}}) {
    Navigate(b, page);
    EXPECT_EQ(Eval(b, both), expected) << page;
    EXPECT_EQ(Eval(b, 1, both), expected) << page;  // the frame asks about the same pages
  }

  // Twelve milliseconds on the stopwatch: one report for a timed call, none
  // for the untimed ones.
  const int reports = Lines(b, "tag : jscallTimeout");
  const int elapsed = Lines(b, "H5CallCpp Elapsed");
  Run(b, "qortest.stepClock(12)");
  Eval(b, "qorNativeModule.HasLiveRoom()");
  Eval(b, "qorNativeModule.GetWindowState()");
  Eval(b, "qorNativeModule.SaveScreenShot('a/b')");
  Run(b, "qortest.stepClock(0)");
  EXPECT_EQ(Lines(b, "H5CallCpp Elapsed"), elapsed + 1);
  EXPECT_EQ(LastLine(b, "H5CallCpp Elapsed"), Quoted("WARN V8NativeControl::Execute  HasLiveRoom H5CallCpp Elapsed 12"));
  EXPECT_EQ(Lines(b, "tag : jscallTimeout"), reports + 1);
  EXPECT_NE(LastLine(b, "tag : jscallTimeout").find("func : HasLiveRoom"), std::string::npos);
}

TEST_F(NativeControlTest, FeedBackCodesAndVersions) {
  StartHost();
  CefRefPtr<CefBrowser> b = OpenPage("room")->GetBrowser();
  // The feedback's own records: a slow call's report names the function too.
  const std::string kRecord = "FeedBack, level : ";
  for (const auto& [call, line] : std::vector<std::pair<std::string, std::string>>{
           {"'clsInFeedBack', 2", "tag : clsInFeedBack, level : 3, func : FeedBack"},
           {"'clsAfterFeedBack', 0", "tag : clsAfterFeedBack, level : 1, func : FeedBack"},
           {"'clsInFeedBack', 7", "tag : clsInFeedBack, level : 3, func : FeedBack"}}) {
    const int before = Lines(b, kRecord);
    EXPECT_EQ(Eval(b, "qorNativeModule.FeedBack(" + call + ")"), "true");
    ASSERT_EQ(Lines(b, kRecord), before + 1) << call;
    EXPECT_NE(LastLine(b, kRecord).find(line), std::string::npos) << LastLine(b, kRecord);
  }
  EXPECT_NE(Eval(b, "qortest.lines('FeedBack, level : ')[0]").find("code : 6040100, msg : \""), std::string::npos);
  EXPECT_NE(Eval(b, "qortest.lines('FeedBack, level : ')[1]").find("code : 6050000, msg : \""), std::string::npos);
  EXPECT_NE(Eval(b, "qortest.lines('FeedBack, level : ')[2]").find("code : 0, msg : \""), std::string::npos);
  EXPECT_EQ(Eval(b, "qorNativeModule.FeedBack('other', 1)"), "true");
  EXPECT_EQ(Lines(b, kRecord), 3);
  for (const auto& [call, text] : std::vector<std::pair<std::string, std::string>>{
           {"FeedBack('clsInFeedBack')", "Invalid arguments; expecting two arguments"},
           {"FeedBack(1, 2)", "Invalid arguments; first expeccting a string"},
           {"FeedBack('clsInFeedBack', 'x')", "Invalid arguments; second expeccting a integer"}})
    EXPECT_EQ(Eval(b, "thrown(function() { qorNativeModule." + call + "; })"), Quoted(text)) << call;
  EXPECT_EQ(Lines(b, kRecord), 3);

  // Seven texts in the styled form.
  EXPECT_EQ(Eval(b, "(function() { var v = JSON.parse(qorNativeModule.GetNativeVersion());"
                    " return Object.keys(v).sort().map(function(k) { return k + ':' + typeof v[k]; }).join(); })()"),
            "\"app_v:string,av_v:string,cpu_info:string,im_v:string,mem_info:string,os_v:string,tavla_v:string\"");
  EXPECT_EQ(Eval(b, "/^\\{\\n\\s+\"app_v\" : \"/.test(qorNativeModule.GetNativeVersion())"), "true");
}

TEST_F(NativeControlTest, SettingsPerMainClassAndPerUserInTheLocalDatabase) {
  StartHost();
  CefRefPtr<CefBrowser> b = OpenPage("room")->GetBrowser();
  // Before the store is open: nothing kept, empty reads, 0.
  Run(b, "qortest.busi(1, 1001, 1000, false, 'u1')");
  EXPECT_EQ(Eval(b, "qorNativeModule.SetConfigForJs('vol', 'early')"), "0");
  Run(b, "qorNativeModule.SaveCommonForJs('theme', 'early')");
  EXPECT_EQ(Eval(b, "[qorNativeModule.GetConfigForJs('vol'), qorNativeModule.GetCommonForJs('theme')]"),
            "[\"\",\"\"]");

  ASSERT_EQ(Eval(b, "qornative.openDb()"), "0");
  Run(b, "qorNativeModule.SaveCommonForJs('theme', \"it's\")");
  EXPECT_EQ(Eval(b, "qorNativeModule.SetConfigForJs('vol', \"o'k\")"), "0");
  // Another sub-class of the main class, another user.
  Run(b, "qortest.busi(1, 1002, 1000, false, 'u2')");
  EXPECT_EQ(Eval(b, "qorNativeModule.GetCommonForJs('theme')"), "\"it's\"");
  EXPECT_EQ(Eval(b, "qorNativeModule.GetCommonForJs('theme', 'vol')"), "\"it's\"");
  EXPECT_EQ(Eval(b, "qorNativeModule.GetConfigForJs('vol')"), "\"\"");
  Run(b, "qorNativeModule.SetConfigForJs('vol', '3')");
  Run(b, "qortest.busi(1, 1001, 1000, false, 'u1')");
  EXPECT_EQ(Eval(b, "qorNativeModule.GetConfigForJs('vol')"), "\"o'k\"");
  Run(b, "qortest.busi(1, 2001, 2000, false, 'u1')");
  EXPECT_EQ(Eval(b, "qorNativeModule.GetCommonForJs('theme')"), "\"\"");

  for (const auto& [call, text] : std::vector<std::pair<std::string, std::string>>{
           {"GetConfigForJs('a', 'b')", "Invalid arguments; expecting one arguments"},
           {"GetConfigForJs()", "Invalid arguments; expecting one arguments"},
           {"GetCommonForJs()", "Invalid arguments; expecting one arguments"},
           {"GetCommonForJs(1)", "Invalid arguments; first expeccting a string"},
           {"SaveCommonForJs('a')", "Invalid arguments; expecting two arguments"},
           {"SaveCommonForJs(1, 'a')", "Invalid arguments; first expeccting a string"},
           {"SetConfigForJs('a', 1)", "Invalid arguments; second expeccting a string"}})
    EXPECT_EQ(Eval(b, "thrown(function() { qorNativeModule." + call + "; })"), Quoted(text)) << call;
  Run(b, "qornative.closeDb(); qortest.busi(0, 0, 0, false, '')");

  const std::string db = dir_ / "xdg/VezaduvUiKit/db/dbqor.db";
  EXPECT_EQ(qortest::Shell("sqlite3 '" + db + "' 'SELECT classId, keys, value FROM tb_common ORDER BY classId;'"),
            "1000|theme|it's\n");
  EXPECT_EQ(qortest::Shell("sqlite3 '" + db + "' 'SELECT userId, key, value FROM tb_config ORDER BY userId;'"),
            "u1|vol|o'k\nu2|vol|3\n");
}

TEST_F(NativeControlTest, AScreenshotIsReportedToEveryPage) {
  StartHost();
  CefRefPtr<CefBrowser> b = OpenPage("room")->GetBrowser();
  qortest::PatternWindow window(100, 50, 405, 305);
  ASSERT_TRUE(window.shown());
  ASSERT_TRUE(qortest::MovePointer(200, 200));
  Run(b, "keep('onSaveScreenShot')");
  Eval(b, 1, "keep('onSaveScreenShot'), 0");
  EXPECT_EQ(Eval(b, "thrown(function() { qorNativeModule.SaveScreenShot('a', 'b'); })"),
            Quoted("Invalid arguments; expecting one arguments"));
  EXPECT_EQ(Eval(b, "thrown(function() { qorNativeModule.SaveScreenShot(1); })"),
            Quoted("Invalid arguments; first expeccting a string"));
  EXPECT_EQ(Eval(b, "qorNativeModule.SaveScreenShot('a')"), "false");
  for (int frame : {0, 1}) {
    ASSERT_TRUE(PumpUntil([&] { return Eval(b, frame, "got.length") == "1"; })) << frame;
    EXPECT_EQ(Eval(b, frame, "got"), "[[\"onSaveScreenShot\",1]]");
  }
  // Each delivery names its event once it has found its context; the call
  // line names the method alone.
  EXPECT_EQ(Lines(b, "DEBUG OnProcessSDKMessage onSaveScreenShot"), 2);
  EXPECT_EQ(LastLine(b, "Execute SaveScreenShot"), Quoted("DEBUG Execute SaveScreenShot"));
  const std::string shot = dir_ / "desk/Screenshots/shot_a.jpg";
  EXPECT_EQ(ProbeSize(shot), "400x300");
  EXPECT_TRUE(PumpUntil([&] { return LastLine(b, "tag : zud_screenshot").find("截图成功") != std::string::npos; }));
  EXPECT_NE(LastLine(b, "tag : zud_screenshot").find(
                "level : 1, func : onSaveScreenShot, line : "),
            std::string::npos);
  EXPECT_NE(LastLine(b, "tag : zud_screenshot").find(
                R"(code : 6020081, msg : {\"message\":\"截图成功\",\"type\":\"直播\"})"),
            std::string::npos)
      << LastLine(b, "tag : zud_screenshot");

  // A capture that fails: 0 and the failure telemetry, no file.
  EXPECT_EQ(Eval(b, "qorNativeModule.SaveScreenShot('../x')"), "false");
  for (int frame : {0, 1}) {
    ASSERT_TRUE(PumpUntil([&] { return Eval(b, frame, "got.length") == "2"; })) << frame;
    EXPECT_EQ(Eval(b, frame, "got[1]"), "[\"onSaveScreenShot\",0]");
  }
  // The telemetry line may come after the pages heard of the capture.
  EXPECT_TRUE(PumpUntil([&] {
    return LastLine(b, "tag : zud_screenshot").find(R"(\"message\":\"截图失败\")") != std::string::npos;
  })) << LastLine(b, "tag : zud_screenshot");
  EXPECT_EQ(Files(dir_ / "desk"), (std::vector<std::string>{dir_ / "desk/Screenshots", shot}));
}

class NativeUploadTest : public NativeControlTest {
 protected:
  static constexpr char kPath[] = "/Lumaroom/AppKey/key1/BusinessSystem/PulvarCrashLog";
  void SetUp() override {
    NativeControlTest::SetUp();
    setenv("QOR_CLOUD_ENDPOINT", server_.BaseUrl().c_str(), 1);
    setenv("QOR_CLOUD_APPKEY", "key1", 1);
    // Bytes that do not compress, so that the archive is as large.
    std::string noise(200000, '\0');
    unsigned state = 12345;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    qortest::WriteFile(dir_ / "xdg/VezaduvUiKit/kit.log", noise);
  }
  void TearDown() override {
    NativeControlTest::TearDown();
    unsetenv("QOR_CLOUD_ENDPOINT");
    unsetenv("QOR_CLOUD_APPKEY");
  }
  HttpTestServer server_;
};

TEST_F(NativeUploadTest, ProgressReachesEveryPageUntilTheEnd) {
  server_.SetAnswer(kPath, Answer{200, R"({"code":0})"});
  StartHost();
  CefRefPtr<CefBrowser> b = OpenPage("room")->GetBrowser();
  Run(b, "keep('OnUploadUikitLogProgess')");
  Eval(b, 1, "keep('OnUploadUikitLogProgess'), 0");
  Run(b, "qorNativeModule.StartUploadUikitLog(); qornative.waitUpload()");
  ASSERT_EQ(server_.Requests().size(), 1u);
  for (int frame : {0, 1}) {
    EXPECT_EQ(Eval(b, frame,
                   "got.every(function(g) { return g.length == 3 && g[0] == 'OnUploadUikitLogProgess' && g[2] == 200"
                   " && /^\\{\"total_size\":\\d+,\"upload_size\":\\d+\\}\\n$/.test(g[1]); })"),
              "true")
        << Eval(b, frame, "got.slice(-2)");
    EXPECT_EQ(Eval(b, frame,
                   "(function() { var last = JSON.parse(got[got.length - 1][1]);"
                   " return [last.total_size > 200000, last.upload_size == last.total_size]; })()"),
              "[true,true]");
  }

  // The report sink itself: a null JSON is the empty text, a null name
  // nothing.
  Run(b, "got = []; qornative.respond('OnUploadUikitLogProgess', null, 7); qornative.respond(null, '{}', 1);"
         " qornative.respond('OnUploadUikitLogProgess', 'after', 2)");
  ASSERT_TRUE(PumpUntil([&] { return Eval(b, "got.length") == "2"; }));
  EXPECT_EQ(Eval(b, "got"), "[[\"OnUploadUikitLogProgess\",\"\",7],[\"OnUploadUikitLogProgess\",\"after\",2]]");
  EXPECT_EQ(Lines(b, "NativeResponse(OnUploadUikitLogProgess, )"), 2);  // page and frame
}

TEST_F(NativeUploadTest, CancelStopsTheReports) {
  Answer held{200, R"({"code":0})"};
  held.held = true;
  server_.SetAnswer(kPath, held);
  StartHost();
  CefRefPtr<CefBrowser> b = OpenPage("room")->GetBrowser();
  Run(b, "keep('OnUploadUikitLogProgess'); qorNativeModule.StartUploadUikitLog()");
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::milliseconds(90000)));
  ASSERT_TRUE(PumpUntil([&] { return Eval(b, "got.length") != "0"; }));
  Run(b, "qorNativeModule.CancelUploadUikitLog(); qornative.waitUpload()");
  const std::string seen = Eval(b, "got.length");
  server_.ReleaseHeld();
  Run(b, "qornative.waitUpload()");
  EXPECT_EQ(Eval(b, "got.length"), seen);
  Run(b, "qorNativeModule.CancelUploadUikitLog()");  // nothing runs: nothing happens
  EXPECT_EQ(Eval(b, "got.length"), seen);
}

TEST_F(NativeControlTest, ConnectivityChangesReachThePageThatListens) {
  StartHost();
  CefRefPtr<CefBrowser> b = OpenPage("room")->GetBrowser();
  Run(b, "keep('onNetStateChangeNtf')");
  qor::win32::SetSystemConnectivityWatch(false);
  const DWORD online = NLM_CONNECTIVITY_IPV4_INTERNET;
  qor::win32::SetConnectivityForTesting(&online);
  {
    NetStateListener listener;
    listener.SetCallback(&client::OnNetStateChange);
    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_DISCONNECTED);
    ASSERT_TRUE(PumpUntil([&] { return Eval(b, "got.length") == "1"; }));
    EXPECT_EQ(Eval(b, "got"), "[[\"onNetStateChangeNtf\",\"{\\\"state\\\":\\\"offline\\\"}\"]]");
  }
  qor::win32::SetConnectivityForTesting(nullptr);
  qor::win32::SetSystemConnectivityWatch(true);
  // The frame stored no function: the message stays for the delegates after
  // this object; the page's takes it.
  EXPECT_EQ(Eval(b, 1, "qornative.netMessage('{\"state\":\"online\"}')"), "false");
  EXPECT_EQ(Eval(b, 1, "got.length"), "0");
  EXPECT_EQ(Eval(b, "qornative.netMessage('{\"state\":\"online\"}')"), "true");
  EXPECT_EQ(Eval(b, "got[1]"), "[\"onNetStateChangeNtf\",\"{\\\"state\\\":\\\"online\\\"}\"]");
}

}  // namespace
