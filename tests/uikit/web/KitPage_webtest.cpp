// A classroom page of the kit's own on the real engine: a real document
// (DOM, CSS, a timer, events, an XHR to the local-file scheme, a same-origin
// frame) with the kit's script objects, a page message answered by the
// browser process into the page's callback, and what the page shows, read
// back from the engine's snapshot and from the root window's X11 window.

#include <gtest/gtest.h>

#include "browser_host_fixture.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "x11_capture.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(90);

class KitPageTest : public qortest::BrowserHostTest {
 protected:
  void SetUp() override {
    BrowserHostTest::SetUp();
    qortest::WriteFile(dir_ / "pages/res/room/data.json", R"({"course": "math"})");
    qortest::WriteFile(dir_ / "pages/res/room/frame.html", "<script>var frame = 'inner';</script>");
    qortest::WriteFile(
        dir_ / "pages/res/room/index.html",
        "<!DOCTYPE html><html><head><style>"
        "html, body { margin: 0; background: rgb(12, 34, 56); }"
        "#box { position: absolute; left: 40px; top: 30px; width: 60px; height: 40px; background: rgb(200, 10, 10); }"
        "iframe { position: absolute; left: 300px; top: 300px; width: 50px; height: 50px; border: 0; }"
        "</style></head><body><div id='box'></div><iframe src='frame.html'></iframe><script>"
        "var seen = [];"
        "addEventListener('load', function() { seen.push('load'); });"
        "setTimeout(function() { seen.push('timer'); }, 0);"
        "var xhr = new XMLHttpRequest();"
        "xhr.onload = function() { seen.push('xhr:' + JSON.parse(xhr.responseText).course); };"
        "xhr.open('GET', 'data.json'); xhr.send();"
        "</script></body></html>");
    // A classroom window: the page's close is answered into the page.
    Start(R"(<window_setting><w url="room/index.html" width="1112" height="720">QOR_ROOM_TEACHER</w>)"
          R"(</window_setting>)",
          QOR_TEST_RENDERER);
    client::LocalFileRegistry::Get().Clear();
    client::RegisterSchemeHandlers();
    client::LocalFileRegistry::Get().AddRoot(dir_ / "pages");
  }
  void TearDown() override {
    BrowserHostTest::TearDown();
    CefClearSchemeHandlerFactories();
    client::LocalFileRegistry::Get().Clear();
  }
  std::string Eval(CefRefPtr<CefBrowser> browser, int frame, const std::string& expression) {
    return qor::cef::EvaluateInFrame(browser, frame, expression, kLimit);
  }
};

TEST_F(KitPageTest, AClassroomPageRunsWithTheObjectsAndShowsInItsWindow) {
  CefRefPtr<qortest::RootWindow> window = OpenLoaded("qorfile://" + dir_ / "pages/res/room/index.html");
  CefRefPtr<CefBrowser> browser = window->GetBrowser();
  ASSERT_TRUE(browser);
  ASSERT_TRUE(PumpUntil([&] { return Eval(browser, 0, "seen.length") == "3"; }));
  EXPECT_EQ(Eval(browser, 0, "seen.sort().join()"), "\"load,timer,xhr:math\"");
  EXPECT_EQ(Eval(browser, 0, "JSON.stringify(document.getElementById('box').getBoundingClientRect())"),
            "\"{\\\"x\\\":40,\\\"y\\\":30,\\\"width\\\":60,\\\"height\\\":40,\\\"top\\\":30,\\\"right\\\":100,"
            "\\\"bottom\\\":70,\\\"left\\\":40}\"");

  // The objects in the page and in its same-origin frame; native calls
  // answer synchronously (the event slots keep only functions, and a stored
  // one is not a property the page reads back).
  EXPECT_EQ(Eval(browser, 1, "[frame, typeof qorSignalModule, typeof qorNativeModule]"),
            "[\"inner\",\"object\",\"object\"]");
  EXPECT_EQ(Eval(browser, 0,
                 "(function() { var f = function(code) { qortest.send('answered ' + code); };"
                 " qorSignalModule.onWindowClose = f; var same = qorSignalModule.onWindowClose === undefined;"
                 " try { qorSignalModule.onLogout = 1; } catch (e) { return [same, e.message]; } })()"),
            "[true,\"Invalid attribute, must a function\"]");

  // What the page shows: its background, and the box where layout put it.
  qor::cef::ViewSnapshot shot;
  ASSERT_TRUE(qor::cef::TakeSnapshot(browser, &shot, kLimit));
  ASSERT_GT(shot.width, 200);
  ASSERT_GT(shot.height, 200);
  EXPECT_EQ(shot.At(5, 5) & 0xFFFFFF, 0x0C2238u);
  EXPECT_EQ(shot.At(70, 50) & 0xFFFFFF, 0xC80A0Au);
  EXPECT_EQ(shot.At(39, 50) & 0xFFFFFF, 0x0C2238u);
  EXPECT_EQ(shot.At(100, 50) & 0xFFFFFF, 0x0C2238u);

  // And the same inside the root window's own X11 window on the display.
  const unsigned long root = qor::win32::GetX11Window(window->GetWindowHandle());
  ASSERT_NE(root, 0u);
  std::vector<unsigned> pixels;
  ASSERT_TRUE(PumpUntil([&] {
    return qortest::CaptureX11Window(root, 0, 0, 120, 80, pixels) && pixels[50 * 120 + 70] == 0xC80A0A;
  })) << std::hex << (pixels.empty() ? 0 : pixels[50 * 120 + 70]);
  const unsigned background = pixels[5 * 120 + 5];
  EXPECT_EQ(background, 0x0C2238u);

  // A page message from a classroom page: the browser process answers into
  // the page's callback (which reports back) as it closes the window.
  Eval(browser, 0, "qortest.send('CloseWindow')");
  ASSERT_TRUE(PumpUntil([&] { return !SentNamed("answered 1").empty(); })) << [&] {
    std::string names;
    for (const auto& sent : sent_) names += sent.name + ";";
    return names;
  }();
  EXPECT_EQ(SentNamed("onWindowClose").size(), 1u);
}

}  // namespace
