// The kit's network-state broadcast reaches every browser of the process.

#include <gtest/gtest.h>

#include <algorithm>

#include "ShowBrowser.h"
#include "cef/cef_browser.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "cef/cefclient/browser/root_window_win.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"

namespace {

// Starts a real main context on a virtual display, records what the browser side sends through a
// process-message observer, and compares the recorded browser identifiers with those of the two
// windows that have a browser.
TEST(OnNetStateChange, TellsEveryBrowserOfTheNewState) {
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  client::OnNetStateChange(R"({"state":"online"})", 200);  // no main context: nothing to do
  qor::win32::ResetWindowSystem();
  client::RootWindowWin::ResetProcessStateForTesting();
  // Declared before the context, so it is destroyed after it and the data path inside it outlasts
  // the context.
  qortest::TempDir dir;
  CefSettings settings;
  settings.user_data_path = dir / "data";
  client::MainContextImpl context(CefCommandLine::CreateCommandLine(), true);
  context.set_shutdown_delay(std::chrono::milliseconds(0));
  client::MainMessageLoopStd loop;
  ASSERT_TRUE(context.Initialize(CefMainArgs(), settings, nullptr, nullptr));
  std::vector<std::pair<int, CefRefPtr<CefProcessMessage>>> sent;
  qor::cef::SetProcessMessageObserver(
      [&](CefRefPtr<CefBrowser> browser, CefProcessId target, CefRefPtr<CefProcessMessage> message) {
        EXPECT_EQ(target, PID_RENDERER);
        // Scale messages are left out because they would add to the count of two checked below.
        if (message->GetName() != "SetDeviceScaleFactor") sent.emplace_back(browser->GetIdentifier(), message);
      });
  auto* manager = context.GetRootWindowManager();
  client::RootWindowConfig config;
  config.url = "/m/elsewhere.html";
  config.with_controls = false;
  config.bounds = CefRect(0, 0, 100, 100);
  CefRefPtr<client::RootWindow> first = manager->CreateRootWindow(config);
  CefRefPtr<client::RootWindow> second = manager->CreateRootWindow(config);
  // Pumps until both windows have a browser, giving up after 1000 rounds instead of hanging.
  for (int i = 0; i < 1000 && !(first->GetBrowser() && second->GetBrowser()); ++i) CefDoMessageLoopWork();
  manager->CreateRootWindow(config);  // no browser yet

  // No pumping happens since the third window was created, so three windows exist but two messages
  // are expected.
  client::OnNetStateChange(R"({"state":"offline"})", 200);
  ASSERT_EQ(sent.size(), 2u);
  std::vector<int> ids;
  for (const auto& [id, message] : sent) {
    ids.push_back(id);
    EXPECT_EQ(message->GetName(), "onNetStateChangeNtf");
    // Only the JSON travels; the 200 passed above is not among the arguments.
    EXPECT_EQ(message->GetArgumentList()->GetSize(), 1u);
    EXPECT_EQ(message->GetArgumentList()->GetString(0), R"({"state":"offline"})");
  }
  // Send order is left open, but the comparison needs the first window's identifier to be the
  // lower one.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{first->GetBrowser()->GetIdentifier(), second->GetBrowser()->GetIdentifier()}));
  // Detached before the windows close, since the lambda holds references to this test's locals.
  qor::cef::SetProcessMessageObserver(nullptr);
  manager->CloseAllWindows(true);
  CefDoMessageLoopWork();
  context.Shutdown();
}

}  // namespace
