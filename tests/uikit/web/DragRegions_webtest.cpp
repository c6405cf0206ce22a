// A frameless window's draggable regions from its page's own markup, driven
// by real pointer input on the X display: a press and move on the draggable
// header moves the root window, on the non-draggable button inside it the
// page gets the press and the window stays.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "HttpTestServer.h"
#include "browser_host_fixture.h"
#include "cef/cef_renderer.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(90);

class DragRegionsTest : public qortest::BrowserHostTest {
 protected:
  void SetUp() override {
    BrowserHostTest::SetUp();
    qortest::WriteFile(
        dir_ / "module/res/login/index.html",
        "<!DOCTYPE html><html><head><style>"
        "html, body { margin: 0; }"
        "/* the header moves the window */"
        "#header { position: absolute; left: 0; top: 0; width: 700px; height: 60px; background: #345;"
        " -webkit-app-region: drag; }"
        "#close { position: absolute; left: 600px; top: 10px; width: 80px; height: 40px; }"
        "</style></head><body>"
        "<div id='header'><button id='close' style='-webkit-app-region: no-drag'>x</button></div>"
        "<script>var seen = [];"
        "document.getElementById('header').addEventListener('mousedown', function(e) {"
        " seen.push(e.target.id + ' down'); });"
        "document.addEventListener('mouseup', function() { seen.push('up'); });"
        "</script></body></html>");
    Start("", QOR_TEST_RENDERER);
  }
  std::string Eval(CefRefPtr<CefBrowser> browser, const std::string& expression) {
    return qor::cef::EvaluateInFrame(browser, 0, expression, kLimit);
  }
  // Presses the left button at the screen point, moves by (dx, dy) and
  // releases, as a user does.
  static int Drag(int x, int y, int dx, int dy) {
    const std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                " mousedown 1 mousemove " + std::to_string(x + dx / 2) + " " +
                                std::to_string(y + dy / 2) + " mousemove " + std::to_string(x + dx) + " " +
                                std::to_string(y + dy) + " mouseup 1";
    return std::system(command.c_str());
  }
};

TEST_F(DragRegionsTest, TheHeaderMovesTheWindowItsButtonDoesNot) {
  CefRefPtr<qortest::RootWindow> window =
      OpenLoaded("file://" + dir_ / "module/res/login/index.html", CefRect(0, 0, 700, 420));
  CefRefPtr<CefBrowser> browser = window->GetBrowser();
  ASSERT_TRUE(browser);
  HWND hwnd = window->GetWindowHandle();
  const RECT start = Rect(hwnd);
  // The page's regions reached the window: its header is a caption.
  ASSERT_TRUE(PumpUntil([&] {
    return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(start.left + 20, start.top + 20)) == HTCAPTION;
  }));
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(start.left + 640, start.top + 30)), HTCLIENT);
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(start.left + 20, start.top + 100)), HTCLIENT);

  // On the button: the page has the press, the window stays.
  ASSERT_EQ(Drag(start.left + 640, start.top + 30, 60, 40), 0);
  ASSERT_TRUE(PumpUntil([&] { return Eval(browser, "seen.indexOf('up') >= 0") == "true"; }));
  RECT now = Rect(hwnd);
  EXPECT_EQ(now.left, start.left);
  EXPECT_EQ(now.top, start.top);

  // On the header: the window follows the pointer; the page sees nothing.
  ASSERT_EQ(Drag(start.left + 20, start.top + 20, 60, 40), 0);
  ASSERT_TRUE(PumpUntil([&] {
    now = Rect(hwnd);
    return now.left == start.left + 60 && now.top == start.top + 40;
  }));
  EXPECT_EQ(Eval(browser, "seen.join()"), "\"close down,up\"");
}

// Regions that a linked style sheet marks, for a local page (the sheet a
// local file) and for a page of a web server (the sheet its request).
TEST_F(DragRegionsTest, ALinkedStyleSheetMarksTheRegions) {
  const std::string page =
      "<!DOCTYPE html><html><head><link rel='stylesheet' href='drag.css'></head><body>"
      "<div id='header'><button id='close'>x</button></div></body></html>";
  const std::string sheet =
      "html, body { margin: 0; }\n"
      "#header { position: absolute; left: 0; top: 0; width: 700px; height: 60px; -webkit-app-region: drag; }\n"
      "/* the button stays the page's */\n"
      "#close { position: absolute; left: 600px; top: 10px; width: 80px; height: 40px; app-region: no-drag; }\n";
  qortest::WriteFile(dir_ / "module/res/linked/index.html", page);
  qortest::WriteFile(dir_ / "module/res/linked/drag.css", sheet);
  qortest::HttpTestServer server;
  server.SetAnswer("/linked/index.html", qortest::Answer{200, page, "text/html"});
  server.SetAnswer("/linked/drag.css", qortest::Answer{200, sheet, "text/css"});
  for (const std::string& url :
       {"file://" + dir_ / "module/res/linked/index.html", server.BaseUrl() + "/linked/index.html"}) {
    SCOPED_TRACE(url);
    CefRefPtr<qortest::RootWindow> window = OpenLoaded(url, CefRect(0, 0, 700, 420));
    HWND hwnd = window->GetWindowHandle();
    const RECT start = Rect(hwnd);
    ASSERT_TRUE(PumpUntil([&] {
      return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(start.left + 20, start.top + 20)) == HTCAPTION;
    }));
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(start.left + 640, start.top + 30)), HTCLIENT);
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(start.left + 20, start.top + 100)), HTCLIENT);
    window->Close(true);
  }
}

}  // namespace
