/*
 * Checks how window settings are chosen for a page address, how the browser log file is named, and
 * on which thread a root window is destroyed. The window cases load a document from a temporary
 * folder, then let ApplyWindowConfig overwrite a config whose url is already set. The last case
 * starts CEF and runs a real main loop, so its order of release, quit, join and run matters.
 */
#include "ShowBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "AppDoc.h"
#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "native/devices/NetStateListener.h"
#include "qortest_temp_dir.h"

namespace {

class WindowConfigTest : public ::testing::Test {
 protected:
  // With empty xml no config.xml is written, so the document falls back to its defaults.
  // ApplyWindowConfig is not handed the document, so each test keeps the returned pointer in a
  // local until it ends.
  std::unique_ptr<client::AppDocIml> Load(const std::string& xml) {
    if (!xml.empty()) qortest::WriteFile(dir_ / "config.xml", xml);
    return std::make_unique<client::AppDocIml>(dir_.path() + "/");
  }
  qortest::TempDir dir_;
};

TEST_F(WindowConfigTest, BoundsFromTheWindowTableScaled) {
  auto doc = Load("");
  struct Case {
    const char* url;
    double scale;
    CefRect bounds;
  } cases[] = {
      {"res/login/index.html", 1.0, {0, 0, 700, 420}},
      {"res/login/index.html", 1.5, {0, 0, 1050, 630}},
      {"student/index.html#/transition?appId=1", 1.25, {0, 0, 1600, 900}},
      {"check/index.html", 1.33, {0, 0, 1064, 665}},
      {"elsewhere.html", 2.0, {client::kDefaultWindowPosition, client::kDefaultWindowPosition, 1112, 720}},
  };
  // Listed sizes are multiplied by the scale: 700x420 at 1.5 gives 1050x630. The unlisted page
  // keeps 1112x720 even at 2.0. The two flags start as true to show that they get cleared.
  for (const Case& c : cases) {
    client::RootWindowConfig config;
    config.url = c.url;
    config.always_on_top = true;
    config.with_osr = true;
    client::ApplyWindowConfig(config, false, c.scale);
    EXPECT_EQ(config.bounds, c.bounds) << c.url << " x" << c.scale;
    EXPECT_FALSE(config.always_on_top);
    EXPECT_FALSE(config.with_osr);
    EXPECT_FALSE(config.with_controls);  // WithControls defaults to "0"
  }
}

TEST_F(WindowConfigTest, ControlsAndSwitchedOffTable) {
  auto doc = Load("<WithControls>1</WithControls><SettingWindow>0</SettingWindow>");
  client::RootWindowConfig config;
  config.url = "login/index.html";
  client::ApplyWindowConfig(config, false, 1.5);
  EXPECT_TRUE(config.with_controls);
  EXPECT_EQ(config.bounds, CefRect(client::kDefaultWindowPosition, client::kDefaultWindowPosition, 1112, 720));
  // Reuses the config whose with_controls is now true, so this proves that a true second argument
  // overrides WithControls=1.
  client::ApplyWindowConfig(config, true, 1.5);
  EXPECT_FALSE(config.with_controls);
}

TEST(BrowserLogFile, NameFromLocalTime) {
  std::tm moment{};
  moment.tm_year = 2024 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 5;
  moment.tm_hour = 7;
  moment.tm_min = 8;
  moment.tm_sec = 9;
  moment.tm_isdst = -1;
  // Month 3 and day 5 are not padded, giving 202435, while the time is padded to 070809.
  EXPECT_EQ(client::BrowserLogFileName("/d/", std::mktime(&moment)), "/d/console_202435-070809.log");
}

class TracedWindow : public client::RootWindow {
 public:
  // The promise must outlive the window and serve only one, since a second set_value throws.
  TracedWindow(std::promise<std::thread::id>* deleted) : deleted_(deleted) {}
  ~TracedWindow() override { deleted_->set_value(std::this_thread::get_id()); }

 private:
  std::promise<std::thread::id>* deleted_;
};

TEST(DeleteOnMainThread, LastReleaseElsewhereDeletesOnTheMainThread) {
  qortest::TempDir dir;
  CefSettings settings;
  settings.user_data_path = dir / "data";
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  client::MainMessageLoopStd loop;
  std::promise<std::thread::id> deleted;
  CefRefPtr<client::RootWindow> window(new TracedWindow(&deleted));
  std::thread other([&] {
    CefRefPtr<client::RootWindow> last = std::move(window);
    last = nullptr;  // posted, not deleted here
    // Queued after the deletion, so the loop destroys the window before it quits.
    loop.PostClosure([&] { loop.Quit(); });
  });
  other.join();
  loop.Run();
  auto result = deleted.get_future();
  // The zero wait turns a missed deletion into a failure instead of a hang.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(result.get(), std::this_thread::get_id());
  CefShutdown();

  // With no loop the window goes at once.
  std::promise<std::thread::id> direct;
  { CefRefPtr<client::RootWindow> w(new TracedWindow(&direct)); }
  EXPECT_EQ(direct.get_future().get(), std::this_thread::get_id());
}

}  // namespace
