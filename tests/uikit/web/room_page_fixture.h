#pragma once
// A classroom page and its same-origin frame, both carrying the test's
// script, opened through the kit's file scheme in a browser whose pages run
// the kit's renderer application.

#include <chrono>
#include <string>

#include "browser_host_fixture.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/scheme_handler.h"

namespace qortest {

class RoomPageTest : public BrowserHostTest {
 protected:
  static constexpr std::chrono::seconds kLimit{90};

  // Frame 0 is the page, frame 1 the frame inside it (named "frame").
  void OpenRoomPage(const std::string& script) {
    WriteFile(dir_ / "pages/res/room/frame.html", script);
    WriteFile(dir_ / "pages/res/room/index.html", script + "<iframe name='frame' src='frame.html'></iframe>");
    Start(R"(<window_setting><w url="room/index.html" width="800" height="600">QOR_ROOM_TEACHER</w>)"
          R"(</window_setting>)",
          QOR_TEST_RENDERER);
    client::LocalFileRegistry::Get().Clear();
    client::RegisterSchemeHandlers();
    client::LocalFileRegistry::Get().AddRoot(dir_ / "pages");
    window_ = OpenLoaded("qorfile://" + dir_ / "pages/res/room/index.html");
    browser_ = window_->GetBrowser();
    ASSERT_TRUE(browser_);
  }
  void TearDown() override {
    window_ = nullptr;
    browser_ = nullptr;
    BrowserHostTest::TearDown();
    CefClearSchemeHandlerFactories();
    client::LocalFileRegistry::Get().Clear();
  }

  std::string Eval(int frame, const std::string& expression) {
    return qor::cef::EvaluateInFrame(browser_, frame, expression, kLimit);
  }
  std::string Eval(const std::string& expression) { return Eval(0, expression); }
  // Statements, run in one turn of the frame's script.
  std::string Run(int frame, const std::string& statements) {
    return Eval(frame, "(function() { " + statements + "; return 0; })()");
  }
  std::string Run(const std::string& statements) { return Run(0, statements); }

  CefRefPtr<RootWindow> window_;
  CefRefPtr<CefBrowser> browser_;
};

}  // namespace qortest
