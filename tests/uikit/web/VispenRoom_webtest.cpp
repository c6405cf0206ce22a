// The whiteboard plug-in in the classroom page, the whole loop: the page's
// whiteboard object joins and hands the plug-in its GUID ("onSetUuid")
// and the join; the plug-in's view size becomes the whiteboard's; a stroke
// made with the pointer on the plug-in's window comes to the page as
// actions, which the page gives the whiteboard manager; the manager's
// frames (written in the web process) are painted by the plug-in (in its
// own process) and the red stroke shows on the X display at the element.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cef/cef_command_line.h"
#include "cef/cef_page_plugins.h"
#include "plugin_process.h"
#include "room_page_fixture.h"

// Last: Xlib's macros (None, Status, ...) would clash with the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr char kTavla[] = "application/x-ppapi-tavla";

// The page of the classroom, as far as the plug-in goes. The element is
// the page's own (not the frame's).
constexpr char kScript[] = R"(<style>body { margin: 0; background: rgb(0, 0, 255); }</style><script>
  var got = [];
  if (window === window.top) addEventListener('DOMContentLoaded', function() {
    var wb = document.createElement('embed');
    wb.id = 'wb';
    wb.type = 'application/x-ppapi-tavla';
    wb.style.cssText = 'position: absolute; left: 40px; top: 30px; width: 600px; height: 400px';
    document.body.appendChild(wb);
    function post(m) { wb.postMessage(JSON.stringify(m)); }
    wb.addEventListener('message', function(e) {
      var m = JSON.parse(e.data);
      got.push(m.command);
      if (m.command === 'TAVLA_PLUGIN_DIDCHANGEVIEW') qorTavlaMgr.DidChangeView(m.x, m.y);
      if (m.command === 'TAVLA_PLUGIN_HANDLER_ACTION') qorTavlaMgr.OnMouseActive(m.action, m.x, m.y);
    });
    qorTavlaMgr.onSetUuid = function(guid) { post({MSG_TYPE: 'PLUGIN_TAVLA_SETUUID', uuid: guid}); };
    qorTavlaMgr.onJoinRoom = function(text, code) {
      if (code === 200) post({MSG_TYPE: 'PLUGIN_TAVLA_ONJOINROOM'});
    };
  });
</script>)";

class VispenRoomTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    // The pointer waits away from the element.
    XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, 1900, 1060);
    XSync(display_, False);
    // As the kit's browser application registers the plug-in.
    CefCommandLine::GetGlobalCommandLine()->GetArgv(argv_);
    CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("--register-pepper-plugins",
                                                                  "plugin/libVispen.so;application/x-ppapi-tavla");
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(kScript));
    ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; }));
    Run("qortest.busi(2, 7, 7, false)");
  }
  void TearDown() override {
    if (browser_) Run("qorTavlaMgr.LeaveRoom()");
    RoomPageTest::TearDown();
    std::vector<const char*> argv;
    for (const CefString& arg : argv_) argv.push_back(arg.c_str());
    CefCommandLine::GetGlobalCommandLine()->InitFromArgv(static_cast<int>(argv.size()), argv.data());
    if (display_) XCloseDisplay(display_);
  }

  // The display's colour at a point of the page.
  std::vector<int> ScreenAt(int x, int y) {
    const Window view = static_cast<Window>(qor::win32::GetX11Window(browser_->GetHost()->GetWindowHandle()));
    int sx = 0, sy = 0;
    Window child = 0;
    XTranslateCoordinates(display_, view, DefaultRootWindow(display_), x, y, &sx, &sy, &child);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), sx, sy, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
  }
  static bool Red(const std::vector<int>& p) { return p.size() == 3 && p[0] > 200 && p[1] < 60 && p[2] < 60; }
  // Pointer input on the plug-in's window, as the display delivers it.
  void Pointer(Window window, int type, int x, int y, unsigned state = 0) {
    XEvent event{};
    event.type = type;
    event.xbutton.window = window;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.state = state;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    const long mask = type == ButtonPress ? ButtonPressMask : type == ButtonRelease ? ButtonReleaseMask : PointerMotionMask;
    XSendEvent(display_, window, False, mask, &event);
    XFlush(display_);
  }

  Display* display_ = nullptr;
  std::vector<CefString> argv_;
};

TEST_F(VispenRoomTest, AStrokeOnThePluginIsDrawnByTheWhiteboardAndShownByThePlugin) {
  // The join: the page hands the plug-in the registry's GUID and the join,
  // and the plug-in takes input from then on.
  Run("qortest.tavlaPrepare(); qorTavlaMgr.SetUserID('7'); qorTavlaMgr.JoinRoom(1000)");
  qor::cef::PluginProcess* process = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    process = qor::cef::PagePluginProcess(browser_, kTavla);
    return process && process->painted(1).window != 0;
  }));
  const Window window = static_cast<Window>(process->painted(1).window);
  // Until the join has reached the plug-in a press is not handled; the
  // page hears of the presses once it has.
  int turn = 0;
  ASSERT_TRUE(PumpUntil([&] {
    if (turn++ % 25 == 0) {
      Pointer(window, ButtonPress, 100, 200);
      Pointer(window, ButtonRelease, 100, 200);
    }
    return Eval("got.filter(function(c) { return c === 'TAVLA_PLUGIN_HANDLER_ACTION'; }).length >= 2") == "true";
  }));
  Pointer(window, ButtonPress, 100, 200);
  for (int x = 110; x <= 500; x += 10) Pointer(window, MotionNotify, x, 200, Button1Mask);
  Pointer(window, ButtonRelease, 500, 200);
  auto stroke = [&] {
    int red = 0;
    for (int x = 150; x < 450; x += 10) red += Red(ScreenAt(40 + x, 30 + 200));
    return red;
  };
  ASSERT_TRUE(PumpUntil([&] { return stroke() >= 27; })) << stroke() << " " << Eval("got.length");
  EXPECT_FALSE(Red(ScreenAt(40 + 300, 30 + 350)));  // none away from it
  EXPECT_EQ(ScreenAt(20, 15), (std::vector<int>{0, 0, 255}));  // the page beside the element
}

}  // namespace
