// Root windows and their manager on the in-process window system: the
// window set and the active browser, closing and quitting, the classroom
// layouts, drag-move, session, device and DPI notices.

#include <gtest/gtest.h>

#include <cwctype>
#include <memory>
#include <thread>

#include "AppDoc.h"
#include "KitFolders.h"
#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cefclient/browser/client_handler.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "cef/cefclient/browser/root_window_win.h"
#include "native/devices/HardDeviceInfo.h"
#include "native/storage/LocalStorage.h"
#include "native/userstatus/UserClassStatusMgr.h"
#include "browser_host_fixture.h"
#include "qortest_temp_dir.h"
#include "win32/setupapi.h"
#include "win32/window.h"

namespace {

using client::RootWindow;

class RootWindowTest : public qortest::BrowserHostTest {};

using qortest::Sent;

std::string File(const std::string& path) { return "file://" + path; }

#define EXPECT_RECT(r, l, t, w, h)          \
  do {                                      \
    const RECT rr = (r);                    \
    EXPECT_EQ(rr.left, (l));                \
    EXPECT_EQ(rr.top, (t));                 \
    EXPECT_EQ(rr.right - rr.left, (w));     \
    EXPECT_EQ(rr.bottom - rr.top, (h));     \
  } while (0)

TEST_F(RootWindowTest, FirstWindowBecomesActiveWithItsBrowser) {
  Start();
  CefRefPtr<RootWindow> window = Open("/m/res/login/index.html");
  EXPECT_EQ(manager()->GetActiveRootWindow(), window);
  EXPECT_EQ(client::GetMainWindowHandle(), window->GetWindowHandle());
  EXPECT_EQ(qor::win32::GetClassNameUtf8(window->GetWindowHandle()), "cef_qor");
  EXPECT_EQ(window->GetWinType(), "QOR_LOGIN");
  EXPECT_FALSE(manager()->GetActiveBrowser());  // created asynchronously
  CefDoMessageLoopWork();
  ASSERT_TRUE(window->GetBrowser());
  EXPECT_EQ(manager()->GetActiveBrowser(), window->GetBrowser());
  EXPECT_EQ(manager()->GetWindowForBrowser(window->GetBrowser()->GetIdentifier()), window);
  EXPECT_EQ(manager()->GetWindowForBrowser(9999), nullptr);
  EXPECT_TRUE(manager()->HasWinType("QOR_LOGIN"));
  EXPECT_FALSE(manager()->HasWinType("qor_login"));

  // A frameless window: rounded corners and the browser over its client area.
  HRGN region = qor::win32::GetWindowRegion(window->GetWindowHandle());
  EXPECT_FALSE(PtInRegion(region, 0, 0));
  EXPECT_TRUE(PtInRegion(region, 10, 10));
  RECT client;
  GetClientRect(window->GetWindowHandle(), &client);
  EXPECT_EQ(Rect(window->GetBrowser()->GetHost()->GetWindowHandle()).right - Rect(window->GetWindowHandle()).left,
            client.right);
}

TEST_F(RootWindowTest, ClosingTheOnlyWindowQuitsTheLoopClosingOneOfTwoDoesNot) {
  Start();
  CefRefPtr<RootWindow> first = OpenLoaded("/m/res/login/index.html");
  CefRefPtr<RootWindow> second = OpenLoaded("/m/res/check/index.html");
  HWND first_hwnd = first->GetWindowHandle();
  first->Close(false);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(first_hwnd); }));
  EXPECT_FALSE(first->GetBrowser());
  EXPECT_EQ(manager()->GetRootWindows().size(), 1u);
  EXPECT_FALSE(LoopQuits());

  // The active window (the second, activated when shown) goes: nothing active.
  EXPECT_EQ(manager()->GetActiveRootWindow(), second);
  second->Close(false);
  EXPECT_TRUE(PumpUntil([&] { return manager()->GetRootWindows().empty(); }));
  EXPECT_EQ(manager()->GetActiveRootWindow(), nullptr);
  EXPECT_EQ(manager()->GetActiveBrowser(), nullptr);
  EXPECT_EQ(client::GetMainWindowHandle(), nullptr);
  EXPECT_TRUE(LoopQuits());
}

TEST_F(RootWindowTest, CloseAllWindowsFromAnotherThreadRunsOnTheMainThread) {
  Start();
  manager()->CloseAllWindows(false);  // none: nothing happens
  CefRefPtr<RootWindow> a = Open("/m/res/login/index.html");
  CefRefPtr<RootWindow> b = Open("/m/res/check/index.html");
  CefDoMessageLoopWork();
  std::thread other([this] { manager()->CloseAllWindows(false); });
  other.join();
  EXPECT_EQ(manager()->GetRootWindows().size(), 2u);  // posted, not done
  EXPECT_TRUE(PumpUntil([&] { return manager()->GetRootWindows().empty(); }));
  EXPECT_TRUE(LoopQuits());
}

TEST_F(RootWindowTest, BrowserIdForPage) {
  Start();
  CefRefPtr<RootWindow> login = Open("/m/res/login/index.html?x=1");
  CefRefPtr<RootWindow> blank = Open("");
  CefDoMessageLoopWork();
  const int id = login->GetBrowser()->GetIdentifier();
  ASSERT_TRUE(blank->GetBrowser());
  EXPECT_EQ(blank->GetBrowser()->GetMainFrame()->GetURL(), "");
  struct Case {
    std::string url;
    int expected;
  } cases[] = {
      {File("/m/res/login/index.html#/timetable"), id},
      {File("/m/res/login/other.html"), id},
      {File("/m/res/student/index.html#/transition?x"), -1},
      {"http://elsewhere/index.html", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(manager()->GetBrowserIdForPage(c.url), c.expected) << c.url;
}

TEST_F(RootWindowTest, TeacherAndStudentLayouts) {
  Start();
  struct Case {
    RECT work;
    RECT fit;  // left, top, width, height
  } cases[] = {
      {RECT{0, 0, 1920, 1040}, RECT{157, 0, 1606, 1040}},
      {RECT{0, 0, 1280, 1024}, RECT{0, 98, 1280, 828}},
  };
  for (const Case& c : cases) {
    client::RootWindowWin::ResetProcessStateForTesting();
    qor::win32::SetMonitors({{RECT{0, 0, c.work.right, c.work.bottom + 40}, c.work, 96}});
    CefRefPtr<RootWindow> teacher = Open("/m/res/room/index.html", CefRect(0, 0, 1112, 720));
    HWND hwnd = teacher->GetWindowHandle();
    const RECT before = Rect(hwnd);
    teacher->Show(RootWindow::ShowNormal);  // nothing saved: stays
    EXPECT_RECT(Rect(hwnd), before.left, before.top, 1112, 720);
    teacher->Show(RootWindow::ShowMaximized);
    EXPECT_RECT(Rect(hwnd), c.fit.left, c.fit.top, c.fit.right, c.fit.bottom);
    EXPECT_FALSE(IsZoomed(hwnd));
    teacher->Show(RootWindow::ShowNormal);  // the saved size, centred on the work area
    EXPECT_RECT(Rect(hwnd), (c.work.right - 1112) / 2, (c.work.bottom - 720) / 2, 1112, 720);
    teacher->Close(true);
    CefDoMessageLoopWork();
  }

  // The student layout covers the primary screen, from any monitor.
  qor::win32::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96},
                           {RECT{1920, 0, 3200, 1024}, RECT{1920, 0, 3200, 1000}, 96}});
  CefRefPtr<RootWindow> student = Open("/m/res/student/index.html", CefRect(0, 0, 1280, 720));
  SetWindowPos(student->GetWindowHandle(), nullptr, 2000, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  student->Show(RootWindow::ShowMaximized);
  EXPECT_RECT(Rect(student->GetWindowHandle()), 0, 0, 1920, 1080);
  student->Show(RootWindow::ShowMinimized);
  EXPECT_TRUE(IsIconic(student->GetWindowHandle()));
}

TEST_F(RootWindowTest, FramelessWindowAtScaleOneAndAHalf) {
  qor::win32::SetScreenDpi(144);
  Start(R"(<window_setting><w url="page/index.html" width="1112" height="720">QOR_PAGE</w></window_setting>)");
  CefRefPtr<RootWindow> window = Open("/m/res/page/index.html", CefRect(0, 0, 1668, 1080));
  HWND hwnd = window->GetWindowHandle();
  // Created at 1668 x 1080 centred on the work area, then scaled once more.
  EXPECT_RECT(Rect(hwnd), 960 - 834, 520 - 540, 2502, 1620);
  // The page's address sizes it from the table, centred on the screen.
  ASSERT_TRUE(PumpUntil([&] { return LoadEnds(window) > 0; }));
  EXPECT_RECT(Rect(hwnd), 126, 0, 1668, 1080);
  EXPECT_EQ(window->GetWinType(), "QOR_PAGE");
  // The stored scale reaches the renderer at the load's end.
  const auto scales = SentNamed("SetDeviceScaleFactor");
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_EQ(scales[0].args->GetDouble(0), 1.5);
}

TEST_F(RootWindowTest, ClassroomWindowPublishesItsHandleAtEachAddress) {
  Start();
  CefRefPtr<RootWindow> room = OpenLoaded("/m/res/room/index.html", CefRect(0, 0, 1112, 720));
  // The X11 window behind the handle: the recorder's process can grab it.
  const std::string handle = std::to_string(qor::win32::GetX11Window(room->GetWindowHandle()));
  EXPECT_NE(handle, "0");
  EXPECT_EQ(ReadLocalStorageFile("active_hwd"), handle);
  EXPECT_RECT(Rect(room->GetWindowHandle()), 157, 0, 1606, 1040);  // fitted at its first address
  WriteLocalStorageFile("active_hwd", "");
  room->GetBrowser()->GetMainFrame()->LoadURL("/m/res/room/index.html#/again");
  EXPECT_TRUE(PumpUntil([&] { return ReadLocalStorageFile("active_hwd") == handle; }));

  // A login window navigating to a classroom takes its size only.
  CefRefPtr<RootWindow> login = OpenLoaded("/m/res/login/index.html");
  WriteLocalStorageFile("active_hwd", "");
  const size_t ends = LoadEnds(login);
  login->GetBrowser()->GetMainFrame()->LoadURL("/m/res/student/index.html");
  ASSERT_TRUE(PumpUntil([&] { return LoadEnds(login) > ends; }));
  EXPECT_EQ(ReadLocalStorageFile("active_hwd"), "");
  EXPECT_EQ(login->GetWinType(), "QOR_LOGIN");
  // Sized on the screen, then centred on the work area after the load.
  EXPECT_RECT(Rect(login->GetWindowHandle()), 320, (1040 - 720) / 2, 1280, 720);
}

TEST_F(RootWindowTest, DragMoveFollowsTheCursor) {
  Start();
  // The load end hooks the browser's window and centres the root.
  CefRefPtr<RootWindow> window = OpenLoaded("/m/res/login/index.html", CefRect(0, 0, 700, 420));
  HWND hwnd = window->GetWindowHandle();
  HWND child = window->GetBrowser()->GetHost()->GetWindowHandle();
  ASSERT_NE(GetPropA(child, "CefParentWndProc"), nullptr);
  const RECT start = Rect(hwnd);
  EXPECT_RECT(start, (1920 - 700) / 2, (1040 - 420) / 2, 700, 420);

  auto move = [&](int x, int y, WPARAM keys) {
    SetCursorPos(x, y);
    SendMessageW(child, WM_MOUSEMOVE, keys, 0);
  };
  move(500, 300, MK_LBUTTON);  // not armed yet
  EXPECT_RECT(Rect(hwnd), start.left, start.top, 700, 420);
  PostMessageW(hwnd, client::kDragStartMessage, 0, 0);
  CefDoMessageLoopWork();
  move(500, 300, MK_LBUTTON);
  move(550, 320, MK_LBUTTON);
  EXPECT_RECT(Rect(hwnd), start.left + 50, start.top + 20, 700, 420);
  move(600, 340, MK_LBUTTON | MK_SHIFT);
  move(600, 340, MK_LBUTTON | MK_CONTROL);
  move(600, 340, MK_LBUTTON | MK_RBUTTON);
  EXPECT_RECT(Rect(hwnd), start.left + 50, start.top + 20, 700, 420);
  move(560, 1040 - 5, MK_LBUTTON);  // within 5 px of the work area's height
  EXPECT_RECT(Rect(hwnd), start.left + 50, start.top + 20, 700, 420);
  move(560, 1040 - 6, MK_LBUTTON);
  EXPECT_RECT(Rect(hwnd), start.left + 60, start.top + 734, 700, 420);
  SendMessageW(child, WM_LBUTTONUP, 0, 0);
  move(10, 10, MK_LBUTTON);
  EXPECT_RECT(Rect(hwnd), start.left + 60, start.top + 734, 700, 420);

  // A maximised window does not arm.
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  SendMessageW(hwnd, client::kDragStartMessage, 0, 0);
  const RECT maximised = Rect(hwnd);
  move(10, 10, MK_LBUTTON);
  move(30, 30, MK_LBUTTON);
  EXPECT_RECT(Rect(hwnd), maximised.left, maximised.top, maximised.right - maximised.left,
              maximised.bottom - maximised.top);
}

TEST_F(RootWindowTest, DraggableRegionsMakeCaptionHitsAndReplaceTheDragHook) {
  Start();
  CefRefPtr<RootWindow> window = OpenLoaded("/m/res/login/index.html", CefRect(0, 0, 700, 420));
  auto* root = static_cast<client::RootWindowWin*>(window.get());
  HWND hwnd = window->GetWindowHandle();
  HWND child = window->GetBrowser()->GetHost()->GetWindowHandle();
  const RECT at = Rect(hwnd);
  auto hit = [&](HWND target, int x, int y) { return SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(at.left + x, at.top + y)); };

  // The drag hook holds the child: the region procedure leaves it alone.
  root->OnDragRegions({{CefRect(0, 0, 700, 40), true}, {CefRect(600, 0, 100, 40), false}});
  EXPECT_EQ(hit(hwnd, 10, 10), HTCAPTION);
  EXPECT_EQ(hit(hwnd, 650, 10), HTCLIENT);
  EXPECT_EQ(hit(hwnd, 10, 100), HTCLIENT);
  EXPECT_EQ(hit(child, 10, 10), HTCLIENT);

  // An empty list takes every hook off; the next list subclasses the child.
  root->OnDragRegions({});
  EXPECT_EQ(GetPropA(child, "CefParentWndProc"), nullptr);
  EXPECT_EQ(hit(hwnd, 10, 10), HTCLIENT);
  root->OnDragRegions({{CefRect(0, 0, 700, 40), true}});
  EXPECT_EQ(hit(child, 10, 10), HTTRANSPARENT);
  EXPECT_EQ(hit(child, 10, 100), HTCLIENT);
  // So the drag hook's walk ends at that child.
  EXPECT_FALSE(client::RootWindowWin::SubclassForDragMove(child, 0));
}

TEST_F(RootWindowTest, SessionNoticesReachClassroomPages) {
  std::int64_t now = 1000;
  client::RootWindowWin::SetClockForTesting([&] { return now; });
  Start();
  CefRefPtr<RootWindow> room = Open("/m/res/room/index.html", CefRect(0, 0, 1112, 720));
  CefRefPtr<RootWindow> login = Open("/m/res/login/index.html");
  CefDoMessageLoopWork();
  EXPECT_TRUE(qor::win32::IsSessionNotificationRegistered(room->GetWindowHandle()));
  const int room_id = room->GetBrowser()->GetIdentifier();
  login->Close(true);  // a second window would see the converted mark
  CefDoMessageLoopWork();

  struct Case {
    const char* name;
    int resume_at;  // -1: no resume
    int unlock_at;
    int grace;
  } cases[] = {{"2 s", 1000, 1002, 3}, {"6 s", 1000, 1006, 0}, {"no resume", -1, 1003, 0}};
  client::UserClassStatusMgr* reason = client::UserClassStatusMgr::GetInstance();
  for (const Case& c : cases) {
    sent_.clear();
    reason->SetClassReason(client::QOR_CLASS_REASON_DEFAULT);
    now = 990;
    qor::win32::SimulateSessionChange(WTS_SESSION_LOCK);
    EXPECT_EQ(reason->GetClassReason(), client::QOR_CLASS_REASON_DEFAULT) << c.name;
    if (c.resume_at >= 0) {
      now = c.resume_at;
      qor::win32::SimulatePowerEvent(PBT_APMRESUMESUSPEND);
    }
    now = c.unlock_at;
    qor::win32::SimulateSessionChange(WTS_SESSION_UNLOCK);
    // The unlock is this process's class reason 7.
    EXPECT_EQ(reason->GetClassReason(), client::QOR_CLASS_REASON_SESSION_UNLOCK) << c.name;
    const auto notices = SentNamed("onOSStatusChanged");
    ASSERT_EQ(notices.size(), 2u) << c.name;
    EXPECT_EQ(notices[0].browser, room_id);
    EXPECT_EQ(notices[0].args->GetInt(0), 0) << c.name;
    EXPECT_EQ(notices[0].args->GetInt(1), 5) << c.name;
    EXPECT_EQ(notices[1].args->GetInt(0), 1) << c.name;
    EXPECT_EQ(notices[1].args->GetInt(1), c.grace) << c.name;
  }

  // A resume alone, and any notice to a non-classroom window, send nothing.
  room->Close(true);
  CefRefPtr<RootWindow> timetable = Open("/m/res/login/index.html#/timetable");
  CefDoMessageLoopWork();
  sent_.clear();
  qor::win32::SimulatePowerEvent(PBT_APMRESUMEAUTOMATIC);
  qor::win32::SimulateSessionChange(WTS_SESSION_LOCK);
  qor::win32::SimulateSessionChange(WTS_SESSION_LOGON);
  EXPECT_TRUE(SentNamed("onOSStatusChanged").empty());
}

// Camera notices the hardware information of this process passes on.
std::vector<std::pair<std::wstring, int>> g_cameras;
void OnMediaDevice(const wchar_t* id, int state, int type) {
  if (type == client::kDeviceTypeCamera) g_cameras.emplace_back(id, state);
}

TEST_F(RootWindowTest, DpiChangeAndDeviceNotices) {
  log_severity_ = LOGSEVERITY_WARNING;
  Start();
  CefRefPtr<RootWindow> window = Open("/m/res/login/index.html");
  CefDoMessageLoopWork();
  HWND hwnd = window->GetWindowHandle();
  const auto classes = qor::win32::GetDeviceNotificationClasses(hwnd);
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0].Data1, 0x65E8773Du);
  EXPECT_EQ(classes[1].Data1, 0xA5DCBF10u);
  // A camera plugged in and out: the window hands each notice to the
  // process's hardware information, which resolves it through the device
  // set and tells its listeners.
  constexpr GUID kImageClass = {0x6bdd1fc6, 0x810f, 0x11d0, {0xbe, 0xc7, 0x08, 0x00, 0x2b, 0xe2, 0x09, 0x2f}};
  const std::string instance = "USB\\VID_1D6B&PID_0102&MI_00\\9&2C3D4E5F&0&0000";
  const std::wstring path =
      L"\\\\?\\USB#VID_1D6B&PID_0102&MI_00#9&2c3d4e5f&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\\GLOBAL";
  qor::win32::ClearDevices();
  qor::win32::AddDeviceClass(kImageClass, "图像设备");
  qor::win32::AddDevice(instance, kImageClass, true);
  g_cameras.clear();
  client::HardDeviceInfo::GetInstance()->RegisterMediaDeviceChangedCallBack(&OnMediaDevice);
  qor::win32::SimulateDeviceChange(DBT_DEVICEARRIVAL, classes[1], path);
  qor::win32::SimulateDeviceChange(0x0007, classes[1], path);  // other device events are ignored
  qor::win32::AddDevice(instance, kImageClass, false);
  qor::win32::SimulateDeviceChange(DBT_DEVICEREMOVECOMPLETE, classes[1], path);
  client::HardDeviceInfo::GetInstance()->UnRegisterMediaDeviceChangedCallBack(&OnMediaDevice);
  qor::win32::ClearDevices();
  std::wstring lowered = path;
  for (wchar_t& c : lowered) c = static_cast<wchar_t>(std::towlower(c));
  EXPECT_EQ(g_cameras, (std::vector<std::pair<std::wstring, int>>{{lowered, 1}, {lowered, 0}}));

  sent_.clear();
  RECT suggested{100, 50, 100 + 1050, 50 + 630};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  auto scales = SentNamed("SetDeviceScaleFactor");
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_EQ(scales[0].args->GetDouble(0), 1.5);
  EXPECT_RECT(Rect(hwnd), 100, 50, 1050, 630);
  RECT other{0, 0, 10, 10};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 120), reinterpret_cast<LPARAM>(&other));
  EXPECT_EQ(SentNamed("SetDeviceScaleFactor").size(), 1u);
  // Told in the framework's log, which takes only warnings and worse here.
  const std::string log = FrameworkLog();
  EXPECT_NE(log.find(":ERROR:root_window_win.cpp("), std::string::npos) << log;
  EXPECT_NE(log.find("] NOT IMPLEMENTED Received non-square scaling factors\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("OnBeforeBrowse"), std::string::npos) << log;
  EXPECT_RECT(Rect(hwnd), 100, 50, 1050, 630);

  // Without device notices the window still opens.
  qor::win32::SetDeviceNotificationFailure(true);
  CefRefPtr<RootWindow> second = Open("/m/res/check/index.html");
  EXPECT_TRUE(IsWindow(second->GetWindowHandle()));
  EXPECT_TRUE(qor::win32::GetDeviceNotificationClasses(second->GetWindowHandle()).empty());
}

TEST_F(RootWindowTest, ARendererCrashEndsTheProcessWithAFaultCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Start();
  CefRefPtr<RootWindow> window = Open("/m/res/login/index.html");
  CefDoMessageLoopWork();
  EXPECT_EXIT(qor::cef::SimulateRenderProcessTerminated(window->GetBrowser(), TS_PROCESS_CRASHED),
              ::testing::ExitedWithCode(client::kCrashExitCode), "");
}

TEST_F(RootWindowTest, SharedRequestContextPluginPolicyAndExtensions) {
  Start();
  CefRefPtr<RootWindow> window = Open("/m/res/login/index.html");
  CefDoMessageLoopWork();
  CefRefPtr<CefRequestContext> context = manager()->GetRequestContext(window.get());
  EXPECT_EQ(manager()->GetRequestContext(nullptr), context);  // one for all browsers
  EXPECT_FALSE(manager()->request_context_per_browser());
  CefRefPtr<CefRequestContextHandler> handler = context->GetHandler();
  ASSERT_TRUE(handler);
  EXPECT_FALSE(handler->GetCookieManager());
  cef_plugin_policy_t policy = PLUGIN_POLICY_BLOCK;
  EXPECT_TRUE(handler->OnBeforePluginLoad("application/pdf", "", true, "", nullptr, &policy));
  EXPECT_EQ(policy, PLUGIN_POLICY_ALLOW);
  policy = PLUGIN_POLICY_BLOCK;
  EXPECT_FALSE(handler->OnBeforePluginLoad("application/x-ppapi-tavla", "", true, "", nullptr, &policy));
  EXPECT_EQ(policy, PLUGIN_POLICY_BLOCK);

  // A loaded extension with a page gets a hidden window of its own, once.
  qortest::WriteFile(dir_ / "ext/manifest.json", R"({"browser_action":{"default_popup":"popup.html"}})");
  qortest::WriteFile(dir_ / "bare/manifest.json", R"({"name":"no page"})");
  auto* extensions = dynamic_cast<CefExtensionHandler*>(handler.get());
  ASSERT_NE(extensions, nullptr);
  context->LoadExtension(dir_ / "bare", extensions);
  context->LoadExtension(dir_ / "ext", extensions);
  CefDoMessageLoopWork();
  auto windows = manager()->GetRootWindows();
  ASSERT_EQ(windows.size(), 2u);
  CefRefPtr<RootWindow> extension_window = windows[0] == window ? windows[1] : windows[0];
  EXPECT_TRUE(extension_window->WithExtension());
  EXPECT_EQ(manager()->GetActiveRootWindow(), window);  // extension windows never become active
  ASSERT_TRUE(extension_window->GetBrowser());
  EXPECT_EQ(extension_window->GetBrowser()->GetMainFrame()->GetURL().rfind("chrome-extension://", 0), 0u);
  EXPECT_TRUE(manager()->HasRootWindowAsExtension(context->GetExtensions().back()));
  manager()->AddExtension(context->GetExtensions().back());  // already known: nothing new
  CefDoMessageLoopWork();
  EXPECT_EQ(manager()->GetRootWindows().size(), 2u);
}

}  // namespace
