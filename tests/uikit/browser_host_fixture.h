#pragma once
// A browser process inside the test: window system, framework, main
// context with its manager and main loop, and a record of the messages the
// browsers send to their renderers.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "AppDoc.h"
#include "KitFolders.h"
#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "cef/cefclient/browser/root_window_win.h"
#include "qortest_server_start.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"
#include "win32/window.h"

namespace qortest {

using client::RootWindow;

struct Sent {
  int browser;
  std::string name;
  CefRefPtr<CefListValue> args;
};

class BrowserHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Browsers are real: their engine draws on an X display.
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    qor::win32::ResetWindowSystem();
    // Layouts are checked to the pixel on a screen of the test's own.
    qor::win32::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96}});
    client::RootWindowWin::ResetProcessStateForTesting();
    setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
    qor::cef::SetProcessMessageObserver(
        [this](CefRefPtr<CefBrowser> browser, CefProcessId, CefRefPtr<CefProcessMessage> message) {
          sent_.push_back({browser->GetIdentifier(), message->GetName(), message->GetArgumentList()->Copy()});
        });
  }

  // Configuration, then the framework and the manager.
  // With a renderer module the pages have the kit's renderer application.
  void Start(const std::string& xml = "", const std::string& renderer = "") {
    if (!xml.empty()) qortest::WriteFile(dir_ / "module/config.xml", xml);
    doc_ = std::make_unique<client::AppDocIml>(dir_ / "module/");
    client::InitKitFolders();
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    context_ = std::make_unique<client::MainContextImpl>(line, true);
    context_->set_shutdown_delay(std::chrono::milliseconds(0));
    CefSettings settings;
    settings.user_data_path = dir_ / "data";
    settings.browser_subprocess_path = renderer;
    settings.log_file = FrameworkLogPath();
    settings.log_severity = log_severity_;
    loop_ = std::make_unique<client::MainMessageLoopStd>();
    ASSERT_TRUE(context_->Initialize(CefMainArgs(), settings, nullptr, nullptr));
  }

  void TearDown() override {
    if (context_ && manager()) {
      manager()->CloseAllWindows(true);
      CefDoMessageLoopWork();
      context_->Shutdown();
    }
    qor::cef::SetProcessMessageObserver(nullptr);
    client::RootWindowWin::SetClockForTesting(nullptr);
  }

  client::RootWindowManager* manager() { return context_->GetRootWindowManager(); }

  // The framework's log of this test's browser process.
  std::string FrameworkLogPath() const { return dir_ / "framework.log"; }
  std::string FrameworkLog() const {
    std::ifstream in(FrameworkLogPath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  CefRefPtr<RootWindow> Open(const std::string& url, CefRect bounds = CefRect(0, 0, 800, 600)) {
    client::RootWindowConfig config;
    config.url = url;
    config.with_controls = false;
    config.bounds = bounds;
    return manager()->CreateRootWindow(config);
  }

  // Runs the UI thread until the condition holds or the limit passes.
  template <class Condition>
  static bool PumpUntil(Condition done, std::chrono::seconds limit = std::chrono::seconds(90)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      CefDoMessageLoopWork();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Main-frame and frame loads the window's browser finished: each sends
  // the scale factor to its renderer.
  size_t LoadEnds(CefRefPtr<RootWindow> window) const {
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    size_t n = 0;
    for (const Sent& s : sent_) n += browser && s.name == "SetDeviceScaleFactor" && s.browser == browser->GetIdentifier();
    return n;
  }
  // A root window whose first page finished loading: the engine is ready.
  // A web process that ended before fails the test at once (its own last
  // words are in the output above), a start beyond the limit too.
  CefRefPtr<RootWindow> OpenLoaded(const std::string& url, CefRect bounds = CefRect(0, 0, 800, 600)) {
    CefRefPtr<RootWindow> window = Open(url, bounds);
    bool ended = false;
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(qortest::StartLimit(kEngineStart));
    const bool loaded = PumpUntil(
        [&] {
          if (LoadEnds(window) > 0 && !window->GetBrowser()->IsLoading()) return true;
          const long long web = window->GetBrowser() ? qor::cef::RendererProcessId(window->GetBrowser()) : 0;
          ended = web > 0 && kill(static_cast<pid_t>(web), 0) != 0;
          return ended;
        },
        limit);
    EXPECT_TRUE(loaded && !ended) << (ended ? "the page's web process ended before the page loaded"
                                            : "the engine did not load the page within " +
                                                  std::to_string(limit.count()) + " s");
    return window;
  }
  // The engine's first page: a web process to start, the page's renderer
  // application to load.
  static constexpr std::chrono::seconds kEngineStart{30};

  // True when the main loop was told to quit.
  bool LoopQuits() {
    bool fallback = false;
    loop_->PostClosure([&] {
      fallback = true;
      loop_->Quit();
    });
    loop_->Run();
    return !fallback;
  }

  static RECT Rect(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    return rect;
  }

  std::vector<Sent> SentNamed(const std::string& name) const {
    std::vector<Sent> out;
    for (const Sent& s : sent_) {
      if (s.name == name) out.push_back(s);
    }
    return out;
  }

  qortest::TempDir dir_;
  std::unique_ptr<client::AppDocIml> doc_;
  std::unique_ptr<client::MainContextImpl> context_;
  std::unique_ptr<client::MainMessageLoopStd> loop_;
  std::vector<Sent> sent_;
  // The framework log's lowest severity, as the kit sets it; before Start.
  cef_log_severity_t log_severity_ = LOGSEVERITY_INFO;
};

}  // namespace qortest
