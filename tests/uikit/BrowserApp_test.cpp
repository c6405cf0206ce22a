// The browser-process application's switches, the crash keys and the main
// context's settings.

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>

#include "AppDoc.h"
#include "cef/cef_app.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/shared/browser/client_app_browser.h"
#include "cef/shared/common/client_app_other.h"
#include "qortest_temp_dir.h"

namespace {

// The first argument is the program name, which the command line does not treat as a switch.
CefRefPtr<CefCommandLine> Line(std::vector<const char*> switches) {
  switches.insert(switches.begin(), "app");
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(static_cast<int>(switches.size()), switches.data());
  return line;
}

// Relies on new switches going after the given ones: with one given, argv holds the program, that
// switch, then the additions, so the result starts at index 2.
std::vector<CefString> Added(CefRefPtr<CefCommandLine> line, std::size_t given) {
  std::vector<CefString> argv;
  line->GetArgv(argv);
  return std::vector<CefString>(argv.begin() + 1 + static_cast<long>(given), argv.end());
}

class BrowserAppTest : public ::testing::Test {
 protected:
  // The process's command line is put back as the test found it.
  void SetUp() override { CefCommandLine::GetGlobalCommandLine()->GetArgv(argv_); }
  // The pointers in argv refer into texts, which must therefore stay unchanged until InitFromArgv
  // has run. Without this step a switch added by one test, such as crl-sets-path, would reach the
  // next.
  void TearDown() override {
    std::vector<std::string> texts(argv_.begin(), argv_.end());
    std::vector<const char*> argv;
    for (const std::string& t : texts) argv.push_back(t.c_str());
    CefCommandLine::GetGlobalCommandLine()->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  }
  // Keeps the document alive in doc_, because the code under test takes no document as an argument
  // and reads the process's current one.
  void Load(const std::string& xml) {
    if (!xml.empty()) qortest::WriteFile(dir_ / "config.xml", xml);
    doc_ = std::make_unique<client::AppDocIml>(dir_.path() + "/");
  }
  // Declared before doc_, so the folder is removed after the document is gone.
  qortest::TempDir dir_;
  std::unique_ptr<client::AppDocIml> doc_;
  std::vector<CefString> argv_;
};

TEST_F(BrowserAppTest, SwitchesAddedInOrder) {
  Load("");
  CefRefPtr<client::ClientAppBrowser> app(new client::ClientAppBrowser);
  // Order matters, since whole lists are compared, and two rows below cut the first or the last
  // entry off this one.
  const std::vector<CefString> defaults{
      "--disable-gpu-shader-disk-cache",
      "--disable-low-res-tiling",
      "--disable-gpu-watchdog",
      "--ignore-gpu-blacklist=1",
      "--disable-pinch",
      "--autoplay-policy=no-user-gesture-required",
      "--register-pepper-plugins=plugin/libVispen.so;application/x-ppapi-tavla",
  };
  // Off-screen rendering puts two GPU switches in front, unless enable-gpu or
  // shared-texture-enabled is given. A cache path drops the first default, the shader cache
  // switch, and course-in-canvas drops the last, the plugin registration.
  struct Case {
    std::vector<const char*> given;
    std::vector<CefString> added;
  } cases[] = {
      {{}, defaults},
      {{"--off-screen-rendering-enabled"},
       [&] {
         std::vector<CefString> v{"--disable-gpu", "--disable-gpu-compositing"};
         v.insert(v.end(), defaults.begin(), defaults.end());
         return v;
       }()},
      {{"--off-screen-rendering-enabled", "--enable-gpu"}, defaults},
      {{"--off-screen-rendering-enabled", "--shared-texture-enabled"}, defaults},
      {{"--use-views"},
       [&] {
         std::vector<CefString> v{"--top-chrome-md=non-material"};
         v.insert(v.end(), defaults.begin(), defaults.end());
         return v;
       }()},
      {{"--cache-path=/c"}, std::vector<CefString>(defaults.begin() + 1, defaults.end())},
      {{"--course-in-canvas"}, std::vector<CefString>(defaults.begin(), defaults.end() - 1)},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefCommandLine> line = Line(c.given);
    app->OnBeforeCommandLineProcessing("", line);
    EXPECT_EQ(Added(line, c.given.size()), c.added) << (c.given.empty() ? "none" : c.given.back());
  }
  // A process type that is not empty, here renderer, leaves the line untouched.
  CefRefPtr<CefCommandLine> renderer = Line({});
  app->OnBeforeCommandLineProcessing("renderer", renderer);
  EXPECT_TRUE(Added(renderer, 0).empty());
}

TEST_F(BrowserAppTest, PluginEntriesJoinWithCommas) {
  Load(R"(<plugins><p file="Extra.DLL;" type="application/x-extra"/><p file="" type=""/></plugins>)");
  // The built-in plugin comes first. The extension is matched in upper case too, so Extra.DLL;
  // becomes libExtra.so; and its closing semicolon separates the file from the type. An entry with
  // both parts empty still adds a bare plugin/.
  EXPECT_EQ(client::ClientAppBrowser::PluginSwitchValue(),
            "plugin/libVispen.so;application/x-ppapi-tavla,plugin/libExtra.so;application/x-extra,plugin/");
  // The lib prefix goes on the file name, after the folder; a name without .dll comes back
  // unchanged.
  EXPECT_EQ(client::PlatformPluginFile("sub/Vispen.dll;"), "sub/libVispen.so;");
  EXPECT_EQ(client::PlatformPluginFile("libx.so;"), "libx.so;");
}

TEST_F(BrowserAppTest, ContextReadyLoadsTheNamedRevocationList) {
  Load("");
  CefRefPtr<client::ClientAppBrowser> app(new client::ClientAppBrowser);
  // Without the switch nothing is loaded (an earlier test's list stays).
  const std::string before = qor::cef::LoadedCRLSetsPath();
  app->OnContextInitialized();
  EXPECT_EQ(qor::cef::LoadedCRLSetsPath(), before);
  // Goes on the process's own command line, which OnContextInitialized reads; TearDown takes it
  // off again.
  CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("crl-sets-path", dir_ / "crl-set");
  app->OnContextInitialized();
  EXPECT_EQ(qor::cef::LoadedCRLSetsPath(), dir_ / "crl-set");
}

// On malformed text the check fails but the function still returns, so the caller goes on.
// ASSERT_TRUE cannot be used here because it needs a function returning void.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

TEST(CrashKeys, FromTheCrashCache) {
  client::CrashInfoInput input;
  input.process_type = "renderer";
  input.mac = "AA:BB:CC:DD:EE:FF";
  input.ip = "10.0.0.7";
  input.version = "1.0.0.1";

  // No cache: only "sentry", whose user has the address alone.
  auto keys = client::MakeCrashKeys(input);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].first, "sentry");
  // The value has to be one line of JSON.
  EXPECT_EQ(keys[0].second.find('\n'), std::string::npos);
  Json::Value sentry = ParseJson(keys[0].second);
  EXPECT_EQ(sentry["contexts"]["device"]["model"].asString(), "AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(sentry["environment"].asString(), "production");
  EXPECT_EQ(sentry["tags"]["ptype"].asString(), "renderer");
  EXPECT_EQ(sentry["tags"]["version"].asString(), "1.0.0.1");
  EXPECT_EQ(sentry["tags"]["target"].asString(), "zud-student");
  // Comparing the member names also shows that no id or username was added.
  EXPECT_EQ(sentry["user"].getMemberNames(), std::vector<std::string>{"ip_address"});
  EXPECT_EQ(sentry["user"]["ip_address"].asString(), "10.0.0.7");

  // A cache that is no object sets nothing at all, nor does an object with
  // anything but blanks after it.
  input.config_loaded = true;
  for (const char* text : {"[1,2]", "{", "\"x\"", R"({"zudUserId":"u"} x)", R"({"zudUserId":"u"}{"x":1})"}) {
    input.crash_cache = text;
    EXPECT_TRUE(client::MakeCrashKeys(input).empty()) << text;
  }

  input.process_type = "browser";
  // Blanks and a line end after the object are no extra text.
  input.crash_cache = R"({"zudUserId":"7","zudClassId":"c","userName":"u","other":1})" " \r\n";
  keys = client::MakeCrashKeys(input);
  // The order is fixed, and a member outside the list, such as other, gives no key. The zud prefix
  // is dropped: zudClassId arrives as classId.
  const std::vector<std::string> names{"classId", "userId", "userName", "realName", "sentry", "testMode"};
  ASSERT_EQ(keys.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(keys[i].first, names[i]);
  EXPECT_EQ(keys[0].second, "c");
  EXPECT_EQ(keys[3].second, "");  // no "realName" member
  EXPECT_EQ(keys[5].second, "true");
  sentry = ParseJson(keys[4].second);
  EXPECT_EQ(sentry["user"]["id"].asString(), "7");
  EXPECT_EQ(sentry["user"]["username"].asString(), "u");
  EXPECT_EQ(sentry["tags"]["ptype"].asString(), "browser");
}

TEST(MainContext, SettingsFromSwitches) {
  struct Case {
    std::vector<const char*> switches;
    // Colours are read by name: Green gives 0xFF00FF00, while #00ff00 falls back to opaque white.
    // With views on, an unknown name gives 0.
    cef_color_t background;
    // Differs from background only in the row that combines off-screen rendering with transparent
    // painting; there the browser gets 0 and the window colour stays white.
    cef_color_t browser_background;
    // 30 unless rendering is off-screen: there a shared texture raises it to 60 and a given rate
    // such as 25 is used, while x falls back to 30.
    int frame_rate;
    // Off-screen rendering overrides the views switch.
    bool views;
  } cases[] = {
      {{}, 0xFFFFFFFF, 0xFFFFFFFF, 30, false},
      {{"--background-color=Green"}, 0xFF00FF00, 0xFF00FF00, 30, false},
      {{"--background-color=#00ff00"}, 0xFFFFFFFF, 0xFFFFFFFF, 30, false},
      {{"--background-color=nope", "--use-views"}, 0, 0, 30, true},
      {{"--off-screen-rendering-enabled", "--use-views"}, 0xFFFFFFFF, 0xFFFFFFFF, 30, false},
      {{"--off-screen-rendering-enabled", "--shared-texture-enabled"}, 0xFFFFFFFF, 0xFFFFFFFF, 60, false},
      {{"--off-screen-rendering-enabled", "--off-screen-frame-rate=x"}, 0xFFFFFFFF, 0xFFFFFFFF, 30, false},
      {{"--off-screen-rendering-enabled", "--off-screen-frame-rate=25"}, 0xFFFFFFFF, 0xFFFFFFFF, 25, false},
      {{"--off-screen-frame-rate=25"}, 0xFFFFFFFF, 0xFFFFFFFF, 30, false},
      {{"--off-screen-rendering-enabled", "--transparent-painting-enabled"}, 0xFFFFFFFF, 0, 30, false},
  };
  for (const Case& c : cases) {
    // Made and destroyed in every round, so GetInstance points at this round's context and is null
    // after the loop.
    client::MainContextImpl context(Line(c.switches), true);
    const std::string name = c.switches.empty() ? "none" : c.switches.back();
    EXPECT_EQ(context.GetBackgroundColor(), c.background) << name;
    EXPECT_EQ(context.browser_background_color(), c.browser_background) << name;
    EXPECT_EQ(context.UseViews(), c.views) << name;
    CefBrowserSettings browser;
    context.PopulateBrowserSettings(&browser);
    EXPECT_EQ(browser.windowless_frame_rate, c.frame_rate) << name;
    EXPECT_EQ(browser.background_color, c.browser_background) << name;
    CefSettings settings;
    context.PopulateSettings(&settings);
    EXPECT_EQ(settings.background_color, c.browser_background) << name;
    EXPECT_TRUE(settings.cache_path.empty());
    EXPECT_EQ(settings.windowless_rendering_enabled, context.UseWindowlessRendering()) << name;
    EXPECT_EQ(context.GetMainURL(), "");
    EXPECT_EQ(client::MainContext::GetInstance(), &context);
  }
  EXPECT_EQ(client::MainContext::GetInstance(), nullptr);

  client::MainContextImpl context(Line({"--url=http://x/", "--cache-path=/c", "--multi-threaded-message-loop",
                                        "--external-message-pump", "--touch-events=enabled"}),
                                  true);
  CefSettings settings;
  context.PopulateSettings(&settings);
  EXPECT_EQ(context.GetMainURL(), "http://x/");
  EXPECT_EQ(settings.cache_path, "/c");
  // Both loop switches are given; the multi-threaded loop wins and the external pump stays off.
  EXPECT_TRUE(settings.multi_threaded_message_loop);
  EXPECT_FALSE(settings.external_message_pump);
  EXPECT_TRUE(context.TouchEventsEnabled());
}

TEST(MainContext, PathsAndDownloads) {
  qortest::TempDir dir;
  setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
  client::MainContextImpl context(Line({}), true);
  // Asking for a path also creates the folder, which the next check sees.
  EXPECT_EQ(context.GetDownloadPath("a.png"), dir / "docs/a.png");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "docs"));
  EXPECT_EQ(context.GetAppWorkingDirectory(), std::filesystem::current_path().string() + "/");
  // The checks above do not end the test when they fail, so this line is reached and later tests
  // do not see the folder.
  unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(MainContext, ShutdownWaitsASecondThenEndsTheFramework) {
  qortest::TempDir dir;
  client::MainContextImpl context(Line({}), true);
  CefSettings settings;
  settings.user_data_path = dir / "data";
  // The manager exists only between Initialize and Shutdown.
  EXPECT_EQ(context.GetRootWindowManager(), nullptr);
  ASSERT_TRUE(context.Initialize(CefMainArgs(), settings, nullptr, nullptr));
  // A second Initialize is refused, and the first one's window manager stays.
  EXPECT_FALSE(context.Initialize(CefMainArgs(), settings, nullptr, nullptr));
  EXPECT_NE(context.GetRootWindowManager(), nullptr);
  // A steady clock, because a change of the wall clock would spoil the measurement.
  const auto start = std::chrono::steady_clock::now();
  context.Shutdown();
  EXPECT_GE(std::chrono::steady_clock::now() - start, client::kShutdownDelay);
  EXPECT_EQ(context.GetRootWindowManager(), nullptr);
  EXPECT_FALSE(qor::cef::IsInitialized());
}

}  // namespace
