// The whiteboard plug-in in a real page: the browser registers it for
// "application/x-ppapi-tavla" as the kit does, the page's <embed> of that
// type talks to it with postMessage and "message" events, and what it
// paints from the whiteboard manager's frames (written by another process)
// shows on the X display where the element is.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cef_command_line.h"
#include "cef/cef_page_plugins.h"
#include "cef/cef_request_context.h"
#include "cef/cef_scheme.h"
#include "plugin_process.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"

// Last: Xlib's macros (None, Status, ...) would clash with the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = std::chrono::seconds(90);
constexpr char kTavla[] = "application/x-ppapi-tavla";

// The element is as wide as the whiteboard manager's frames, so their rows
// land on the view's rows.
constexpr char kPage[] = R"(<html><head><style>
  body { margin: 0; background: rgb(0, 0, 255); }
  #wb { position: absolute; left: 30px; top: 20px; width: 960px; height: 720px; }
  #other { position: absolute; left: 0; top: 0; width: 10px; height: 10px; }
</style></head><body>
<embed id="wb" type="application/x-ppapi-tavla">
<object id="other" type="application/x-not-registered"></object>
<script>
  var got = [];
  var wb = document.getElementById('wb');
  wb.addEventListener('message', function(e) { got.push(e.data); });
  // What the whiteboard object's "onSetUuid" would do in the kit's page.
  function onSetUuid(guid) {
    wb.postMessage(JSON.stringify({MSG_TYPE: 'PLUGIN_TAVLA_SETUUID', uuid: guid}));
    wb.postMessage(JSON.stringify({MSG_TYPE: 'PLUGIN_TAVLA_ONJOINROOM'}));
  }
  function commands(name) {
    return got.map(function(t) { return JSON.parse(t); }).filter(function(m) { return m.command === name; });
  }
</script></body></html>)";

// The same page inside a frame of the same origin.
constexpr char kFramed[] = R"html(<html><body style="margin: 0; background: rgb(255, 255, 255)">
<iframe src="index.html" style="position: absolute; left: 100px; top: 50px; width: 1000px; height: 760px;
  border: 0"></iframe></body></html>)html";

// An element of the probe plug-in that the page can focus.
constexpr char kProbePage[] = R"(<html><body style="margin: 0">
<embed id="probe" type="application/x-qortest-probe" tabindex="0"
  style="position: absolute; left: 10px; top: 10px; width: 200px; height: 100px">
<button id="other">x</button>
<script>
  var got = [];
  var probe = document.getElementById('probe');
  probe.addEventListener('message', function(e) { got.push(e.data); });
</script></body></html>)";

class Page : public CefSchemeHandlerFactory {
 public:
  class Body : public CefResourceHandler {
   public:
    explicit Body(const char* text) : text_(text) {}
    CefString GetMimeType() override { return "text/html"; }
    int GetStatus() override { return 200; }
    std::string ReadAll() override { return text_; }
    const char* text_;
    IMPLEMENT_REFCOUNTING(Body);
  };
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest> request) override {
    const std::string url = request->GetURL();
    return new Body(url == "qortest://pages/framed.html" ? kFramed : url == "qortest://pages/probe.html" ? kProbePage : kPage);
  }
  IMPLEMENT_REFCOUNTING(Page);
};

class Client : public CefClient, public CefLifeSpanHandler, public CefLoadHandler, public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnPluginCrashed(CefRefPtr<CefBrowser>, const CefString& plugin_path) override { crashed.push_back(plugin_path); }
  std::vector<std::string> crashed;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browser_ = browser; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { browser_ = nullptr; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override { loaded |= frame->IsMain(); }
  CefRefPtr<CefBrowser> browser_;
  bool loaded = false;
  IMPLEMENT_REFCOUNTING(Client);
};

// Refuses every plug-in, as a request context's handler may.
class Refusing : public CefRequestContextHandler {
 public:
  bool OnBeforePluginLoad(const CefString& mime_type, const CefString&, bool, const CefString&,
                          CefRefPtr<CefWebPluginInfo> info, cef_plugin_policy_t* policy) override {
    asked.push_back(mime_type + " " + info->name);
    *policy = PLUGIN_POLICY_BLOCK;
    return true;
  }
  std::vector<std::string> asked;
  IMPLEMENT_REFCOUNTING(Refusing);
};

template <class Condition>
bool PumpUntil(Condition done) {
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    CefDoMessageLoopWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class VispenPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    // The pointer waits away from the element: the plug-in sees only the
    // input the test makes.
    XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, 1900, 1060);
    XSync(display_, False);
    qor::win32::ResetWindowSystem();
    // As the kit's browser application registers it.
    CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue(
        "--register-pepper-plugins",
        std::string("plugin/libVispen.so;application/x-ppapi-tavla,") + QOR_PROBE_PLUGIN + ";application/x-qortest-probe");
    CefRegisterSchemeHandlerFactory("qortest", "", page_.get());
    CefSettings settings;
    settings.user_data_path = dir_ / "data";
    settings.log_file = log_file_;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    WNDCLASSEXW wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"top";
    RegisterClassExW(&wc);
    top_ = CreateWindowExW(0, L"top", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1040, 780, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (client_->browser_) {
      client_->browser_->GetHost()->CloseBrowser(true);
      PumpUntil([&] { return !client_->browser_; });
    }
    if (IsWindow(top_)) DestroyWindow(top_);
    CefShutdown();
    CefClearSchemeHandlerFactories();
    if (display_) XCloseDisplay(display_);
  }

  CefRefPtr<CefBrowser> Open(CefRefPtr<CefRequestContext> context = nullptr,
                             const std::string& url = "qortest://pages/index.html") {
    CefWindowInfo info;
    info.SetAsChild(top_, RECT{0, 0, 1040, 780});
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), context));
    EXPECT_TRUE(PumpUntil([&] { return client_->browser_ && client_->loaded; }));
    return client_->browser_;
  }
  std::string Eval(const std::string& expression) {
    return qor::cef::EvaluateInFrame(client_->browser_, 0, expression, kLimit);
  }
  qor::cef::PluginProcess* Process() { return qor::cef::PagePluginProcess(client_->browser_, kTavla); }

  // The screen's colour at a point of the browser's view, as the display
  // shows it (the plug-in's window over the page included).
  std::vector<int> ScreenAt(int x, int y) {
    const Window view = static_cast<Window>(qor::win32::GetX11Window(client_->browser_->GetHost()->GetWindowHandle()));
    int sx = 0, sy = 0;
    Window child = 0;
    XTranslateCoordinates(display_, view, DefaultRootWindow(display_), x, y, &sx, &sy, &child);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), sx, sy, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
  }
  // The cursor the display shows with the pointer inside `window`:
  // width, height, hot spot, and whether any of it is visible.
  std::vector<int> CursorOver(Window window) {
    XWarpPointer(display_, 0, window, 0, 0, 0, 0, 50, 50);
    XSync(display_, False);
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (!image) return {};
    bool visible = false;
    for (int i = 0; i < image->width * image->height; ++i) visible |= (image->pixels[i] >> 24) != 0;
    std::vector<int> out{image->width, image->height, image->xhot, image->yhot, visible};
    XFree(image);
    return out;
  }
  static bool Red(const std::vector<int>& p) { return p.size() == 3 && p[0] > 200 && p[1] < 60 && p[2] < 60; }
  // Red points along the stroke's row of the frame, with the element at
  // (left, top) of the view.
  int RedAlongTheStroke(int left, int top) {
    int red = 0;
    for (int x = 300; x < 700; x += 10) red += Red(ScreenAt(left + x, top + 200));
    return red;
  }

  qortest::TempDir dir_;
  std::string log_file_ = dir_ / "browser.log";
  Display* display_ = nullptr;
  CefRefPtr<Page> page_ = new Page;
  CefRefPtr<Client> client_ = new Client;
  HWND top_ = nullptr;
};

TEST_F(VispenPageTest, TheTavlaElementShowsTheWhiteboardManagersStrokeAndTalksToThePage) {
  ASSERT_TRUE(Open());
  // The element of the registered type gets its instance, which answers
  // the element's size; another type is left to the page.
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; })) << Eval("got");
  EXPECT_EQ(Eval("got[0]"), "\"{\\n\\t\\\"command\\\" : \\\"TAVLA_PLUGIN_DIDCHANGEVIEW\\\",\\n\\t\\\"x\\\" : 960,\\n\\t"
                            "\\\"y\\\" : 720\\n}\"");
  EXPECT_EQ(Eval("typeof wb.postMessage + ' ' + typeof document.getElementById('other').postMessage"),
            "\"function undefined\"");
  ASSERT_NE(Process(), nullptr);
  // Black until the plug-in has a frame to show; the page around it is
  // untouched (and may be drawn after the element's window shows).
  ASSERT_TRUE(PumpUntil([&] {
    return ScreenAt(30 + 400, 20 + 400) == std::vector<int>({0, 0, 0}) &&
           ScreenAt(10, 10) == std::vector<int>({0, 0, 255});
  }));

  // The whiteboard manager in a process of its own draws its red stroke
  // into the whiteboard's frame buffer, in the course registry its GUID
  // names; the page hands the GUID to the plug-in, then the join.
  qortest::Subprocess manager(QOR_TAVLA_PROBE, {"draw", dir_ / "kit"}, {});
  ASSERT_TRUE(manager.WaitForOutput("drawing\n", std::chrono::seconds(120))) << manager.Output();
  const std::string out = manager.Output();
  const size_t at = out.find("guid ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string guid = out.substr(at + 5, out.find('\n', at) - at - 5);
  Eval("onSetUuid('" + guid + "')");
  ASSERT_TRUE(PumpUntil([&] { return RedAlongTheStroke(30, 20) >= 35; })) << RedAlongTheStroke(30, 20);
  EXPECT_FALSE(Red(ScreenAt(30 + 400, 20 + 400)));  // no stroke away from it
  EXPECT_EQ(ScreenAt(10, 10), (std::vector<int>{0, 0, 255}));
  // The host keeps what was painted last.
  const qor::cef::PluginProcess::Surface surface = Process()->surface(1);
  ASSERT_EQ(surface.width, 960);
  const size_t stroke = (200u * 960u + 500u) * 4u;
  ASSERT_GT(surface.rgba.size(), stroke + 3);
  EXPECT_GT(surface.rgba[stroke], 200);

  // A press on the element (its window on the display) comes back to the
  // page as the whiteboard action at that point.
  const Window window = static_cast<Window>(Process()->painted(1).window);
  ASSERT_NE(window, 0u);
  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.window = window;
  press.xbutton.button = Button1;
  press.xbutton.x = 120;
  press.xbutton.y = 80;
  press.xbutton.same_screen = True;
  ASSERT_NE(0, XSendEvent(display_, window, False, ButtonPressMask, &press));
  XFlush(display_);
  ASSERT_TRUE(PumpUntil([&] { return Eval("commands('TAVLA_PLUGIN_HANDLER_ACTION').length") == "1"; }));
  EXPECT_EQ(Eval("(function(a) { return [a.action, a.x, a.y].join(); })(commands('TAVLA_PLUGIN_HANDLER_ACTION')[0])"),
            "\"0,120,80\"");

  // The tool the page selects is the cursor over the element: the eraser's
  // image with its hot spot, none for the laser.
  Eval("wb.postMessage(JSON.stringify({MSG_TYPE: 'PLUGIN_TAVLA_CHANGECOURSE', COURSE: 'eraser'}))");
  ASSERT_TRUE(PumpUntil([&] { return Process()->cursor(1).sets >= 1; }));
  const qor::cef::PluginProcess::Cursor eraser = Process()->cursor(1);
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<int> c = CursorOver(window);
    return c.size() == 5 && c[2] == 3 && c[3] == 25;
  })) << CursorOver(window)[2] << "," << CursorOver(window)[3];
  EXPECT_EQ(CursorOver(window), (std::vector<int>{eraser.width, eraser.height, 3, 25, 1}));
  Eval("wb.postMessage(JSON.stringify({MSG_TYPE: 'PLUGIN_TAVLA_CHANGECOURSE', COURSE: 'laser'}))");
  ASSERT_TRUE(PumpUntil([&] { return CursorOver(window).size() == 5 && CursorOver(window)[4] == 0; }));

  // The window follows the element when the page moves it, and goes with
  // the element.
  Eval("wb.style.left = '60px'");
  ASSERT_TRUE(PumpUntil([&] { return RedAlongTheStroke(60, 20) >= 35; }));
  ASSERT_TRUE(PumpUntil([&] { return ScreenAt(40, 20 + 200) == std::vector<int>({0, 0, 255}); }));
  Eval("wb.remove()");
  ASSERT_TRUE(PumpUntil([&] { return ScreenAt(60 + 500, 20 + 200) == std::vector<int>({0, 0, 255}); }));
  EXPECT_TRUE(Process()->running());
}

TEST_F(VispenPageTest, AContextsHandlerMayRefuseThePlugin) {
  CefRefPtr<Refusing> handler = new Refusing;
  CefRefPtr<CefRequestContext> context = CefRequestContext::CreateContext(CefRequestContext::GetGlobalContext(), handler);
  ASSERT_TRUE(Open(context));
  ASSERT_TRUE(PumpUntil([&] { return !handler->asked.empty(); }));
  EXPECT_EQ(handler->asked, std::vector<std::string>{"application/x-ppapi-tavla libVispen.so"});
  // The page still has its element, and nothing answers it.
  EXPECT_EQ(Eval("wb.postMessage('{}'), got.length"), "0");
  EXPECT_EQ(Process(), nullptr);
}

}  // namespace

namespace {

TEST_F(VispenPageTest, APluginProcessThatDiesIsReportedAndItsWindowGoes) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; }));
  ASSERT_TRUE(PumpUntil([&] { return ScreenAt(30 + 400, 20 + 400) == std::vector<int>({0, 0, 0}); }));
  qor::cef::PluginProcess* process = Process();
  ASSERT_NE(process, nullptr);
  ASSERT_EQ(kill(process->pid(), SIGKILL), 0);
  ASSERT_TRUE(PumpUntil([&] { return !client_->crashed.empty(); }));
  const std::string path = client_->crashed.at(0);
  EXPECT_EQ(path.substr(path.rfind('/', path.rfind('/') - 1)), "/plugin/libVispen.so");
  EXPECT_EQ(client_->crashed.size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return ScreenAt(30 + 400, 20 + 400) == std::vector<int>({0, 0, 255}); }));
  // Messages to the element go nowhere now.
  EXPECT_EQ(Eval("wb.postMessage('{}'), got.length"), "1");
}

}  // namespace

namespace {

TEST_F(VispenPageTest, ANewDocumentEndsTheOldInstancesAndMakesItsOwn) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; }));
  ASSERT_TRUE(PumpUntil([&] { return Process() && Process()->painted(1).window != 0; }));
  client_->loaded = false;
  Eval("location.reload(), 0");
  ASSERT_TRUE(PumpUntil([&] { return client_->loaded; }));
  // The reloaded page's element is the page's second: a new instance
  // answers it, and the first one went with its document.
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; }));
  ASSERT_TRUE(PumpUntil([&] { return Process()->painted(2).window != 0; }));
  ASSERT_TRUE(PumpUntil([&] { return Process()->painted(1).window == 0; }));
  EXPECT_TRUE(Process()->running());
}

}  // namespace

namespace {

TEST_F(VispenPageTest, AnElementInsideAFrameOfTheSameOriginIsPlacedInTheView) {
  ASSERT_TRUE(Open(nullptr, "qortest://pages/framed.html"));
  ASSERT_TRUE(PumpUntil([&] { return Process() && Process()->painted(1).window != 0; }));
  // Black (nothing to show yet) from the frame's place plus the element's;
  // the pages around it may be drawn after the element's window shows.
  const std::vector<int> black{0, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};
  ASSERT_TRUE(PumpUntil([&] {
    return ScreenAt(100 + 30 + 2, 50 + 20 + 2) == black && ScreenAt(100 + 28, 50 + 18) == blue &&
           ScreenAt(98, 48) == white;
  }));
  EXPECT_EQ(ScreenAt(100 + 30 + 957, 50 + 20 + 717), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(ScreenAt(100 + 28, 50 + 18), (std::vector<int>{0, 0, 255}));  // the framed page around it
  EXPECT_EQ(ScreenAt(98, 48), (std::vector<int>{255, 255, 255}));         // the outer page
}

// The element's view in the view's pixels: the page's zoom (its own and its
// ancestors') applies to the rectangle the instance gets and to where its
// window stands.
TEST_F(VispenPageTest, ThePagesZoomReachesTheElementsView) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; }));
  ASSERT_TRUE(PumpUntil([&] { return ScreenAt(30 + 10, 20 + 10) == std::vector<int>({0, 0, 0}); }));
  Eval("document.body.style.zoom = '0.5'");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "2"; })) << Eval("got");
  EXPECT_EQ(Eval("(function(m) { return [m.x, m.y].join(); })(JSON.parse(got[1]))"), "\"480,360\"");
  // The window at (15, 10), 480 by 360: black inside, the page's blue
  // where it no longer reaches.
  ASSERT_TRUE(PumpUntil([&] { return ScreenAt(600, 500) == std::vector<int>({0, 0, 255}); }));
  EXPECT_EQ(ScreenAt(15 + 5, 10 + 5), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(ScreenAt(15 + 470, 10 + 350), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(ScreenAt(15 + 500, 10 + 200), (std::vector<int>{0, 0, 255}));
}

// A page that makes its element larger than any surface: the view is
// refused with a logged error and the element keeps the last one; the
// plug-in process lives on and answers, and a size that fits is taken again.
TEST_F(VispenPageTest, AnElementLargerThanASurfaceIsRefusedAndThePluginLivesOn) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; }));
  ASSERT_NE(Process(), nullptr);
  const pid_t pid = Process()->pid();
  Eval("wb.style.width = '10000000px'");
  ASSERT_TRUE(PumpUntil([&] {
    return qortest::ReadFile(log_file_).find("plug-in element 1: 10000000x720 at device scale 1 is more than a surface "
                                             "holds") != std::string::npos;
  })) << qortest::ReadFile(log_file_);
  Eval("wb.style.height = '10000000px', wb.style.width = '960px'");
  ASSERT_TRUE(PumpUntil([&] {
    return qortest::ReadFile(log_file_).find("plug-in element 1: 960x10000000") != std::string::npos;
  })) << qortest::ReadFile(log_file_);
  EXPECT_TRUE(Process()->running());
  EXPECT_EQ(Process()->pid(), pid);
  EXPECT_EQ(Process()->surface(1).width, 960);  // it answers, with the view it kept
  EXPECT_EQ(Eval("got.length"), "1");
  Eval("wb.style.height = '360px', wb.style.width = '480px'");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "2"; })) << Eval("got");
  EXPECT_EQ(Eval("(function(m) { return [m.x, m.y].join(); })(JSON.parse(got[1]))"), "\"480,360\"");
  EXPECT_TRUE(Process()->running());
  EXPECT_TRUE(client_->crashed.empty());
}

// The page's keyboard focus on the element reaches its instance, and so
// does its leaving.
TEST_F(VispenPageTest, ThePagesFocusReachesTheInstance) {
  ASSERT_TRUE(Open(nullptr, "qortest://pages/probe.html"));
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; })) << Eval("got");
  EXPECT_EQ(Eval("got[0]"), "\"view 200 100 1.000000\"");
  Eval("probe.focus()");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "2"; })) << Eval("got");
  EXPECT_EQ(Eval("got[1]"), "\"focus 1\"");
  Eval("document.getElementById('other').focus()");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "3"; })) << Eval("got");
  EXPECT_EQ(Eval("got[2]"), "\"focus 0\"");
}

}  // namespace
