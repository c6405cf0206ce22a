// The in-process window system: message order, queues across threads,
// geometry, monitors and regions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "qortest_xvfb.h"
#include "win32/window.h"

namespace {

std::vector<std::pair<HWND, UINT>>* g_trace = nullptr;

LRESULT TraceProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (g_trace && message != WM_NCCALCSIZE && message != WM_SHOWWINDOW && message != WM_NCACTIVATE) {
    g_trace->emplace_back(hwnd, message);
  }
  if (message == WM_USER) return static_cast<LRESULT>(w + 1);
  return DefWindowProcW(hwnd, message, w, l);
}

class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::win32::ResetWindowSystem();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = &TraceProc;
    wc.lpszClassName = L"trace";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    g_trace = &trace_;
  }
  void TearDown() override {
    g_trace = nullptr;
    qor::win32::ResetWindowSystem();
  }
  HWND Make(DWORD style, HWND parent, int x, int y, int w, int h) {
    return CreateWindowExW(0, L"trace", L"t", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
  std::vector<std::pair<HWND, UINT>> trace_;
};

TEST_F(WindowSystemTest, CreationAndDestructionMessagesInOrder) {
  HWND top = Make(WS_CAPTION | WS_BORDER, nullptr, 10, 20, 300, 200);
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, 5, 5, 50, 40);
  ASSERT_TRUE(top && child);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetAncestor(child, GA_ROOT), top);

  RECT rect, client;
  GetWindowRect(child, &rect);
  // Child positions are relative to the parent's client area (frame 4, caption 23).
  EXPECT_EQ(rect.left, 10 + 4 + 5);
  EXPECT_EQ(rect.top, 20 + 4 + 23 + 5);
  GetClientRect(top, &client);
  EXPECT_EQ(client.right, 300 - 8);
  EXPECT_EQ(client.bottom, 200 - 8 - 23);

  trace_.clear();
  ASSERT_TRUE(DestroyWindow(top));
  const std::vector<std::pair<HWND, UINT>> expected{
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(trace_, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(SendMessageW(top, WM_USER, 1, 0), 0);  // a stale handle reaches nothing
}

TEST_F(WindowSystemTest, PostedMessagesInOrderAndSentOnesFromOtherThreads) {
  HWND window = Make(0, nullptr, 0, 0, 100, 100);
  trace_.clear();
  PostMessageW(window, WM_USER + 1, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 9, 0, 0);
  PostMessageW(window, WM_USER + 2, 0, 0);
  std::vector<UINT> thread_messages;
  qor::win32::SetThreadMessageHandler([&](const MSG& msg) { thread_messages.push_back(msg.message); });

  // A message sent from another thread waits for this thread to pump.
  std::promise<LRESULT> answer;
  const DWORD me = GetCurrentThreadId();
  std::thread other([&] {
    answer.set_value(SendMessageW(window, WM_USER, 41, 0));
    PostThreadMessageW(me, WM_QUIT, 3, 0);
  });
  MSG msg;
  std::vector<UINT> seen;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    seen.push_back(msg.message);
    DispatchMessageW(&msg);
  }
  other.join();
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(answer.get_future().get(), 42);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 9, WM_USER + 2}));
  EXPECT_EQ(thread_messages, (std::vector<UINT>{WM_USER + 9}));
  qor::win32::SetThreadMessageHandler(nullptr);
}

TEST_F(WindowSystemTest, ShowStatesSizeMessagesAndMonitors) {
  qor::win32::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96},
                           {RECT{1920, 0, 3200, 1024}, RECT{1920, 0, 3200, 1000}, 144}});
  HWND window = Make(WS_CAPTION, nullptr, 2000, 100, 400, 300);
  EXPECT_EQ(GetDpiForWindow(window), 144u);
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.rcWork.bottom, 1000);
  EXPECT_EQ(info.dwFlags, 0u);
  // Far off every monitor: the nearest one.
  POINT far{5000, 500};
  EXPECT_EQ(MonitorFromPoint(far, MONITOR_DEFAULTTONEAREST), MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
  EXPECT_EQ(MonitorFromPoint(far, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);

  trace_.clear();
  ShowWindow(window, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(window));
  EXPECT_EQ(GetForegroundWindow(), window);
  ShowWindow(window, SW_SHOWNORMAL);
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, 2000);
  EXPECT_EQ(rect.right - rect.left, 400);
  ShowWindow(window, SW_SHOWMINIMIZED);
  EXPECT_TRUE(IsIconic(window));
  std::vector<UINT> sizes;
  for (const auto& entry : trace_) {
    if (entry.second == WM_SIZE) sizes.push_back(entry.second);
  }
  EXPECT_EQ(sizes.size(), 3u);
  SetWindowPos(window, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_FALSE(IsIconic(window));
}

TEST_F(WindowSystemTest, RegionsCombineAndRoundTheirCorners) {
  HRGN round = CreateRoundRectRgn(0, 0, 100, 50, 6, 6);
  EXPECT_FALSE(PtInRegion(round, 0, 0));
  EXPECT_TRUE(PtInRegion(round, 3, 0));
  EXPECT_TRUE(PtInRegion(round, 50, 25));
  EXPECT_FALSE(PtInRegion(round, 99, 49));
  EXPECT_FALSE(PtInRegion(round, 100, 25));

  HRGN drag = CreateRectRgn(0, 0, 0, 0);
  HRGN bar = CreateRectRgn(0, 0, 200, 30);
  HRGN hole = CreateRectRgn(150, 0, 200, 30);
  EXPECT_EQ(CombineRgn(drag, drag, bar, RGN_OR), COMPLEXREGION);
  CombineRgn(drag, drag, hole, RGN_DIFF);
  EXPECT_TRUE(PtInRegion(drag, 10, 10));
  EXPECT_FALSE(PtInRegion(drag, 160, 10));
  EXPECT_FALSE(PtInRegion(drag, 10, 40));
  SetRectRgn(drag, 0, 0, 0, 0);
  EXPECT_FALSE(PtInRegion(drag, 10, 10));
  for (HRGN r : {round, drag, bar, hole}) EXPECT_TRUE(DeleteObject(r));
  EXPECT_FALSE(PtInRegion(round, 50, 25));  // gone
}

TEST_F(WindowSystemTest, SessionAndDeviceNoticesReachRegisteredWindows) {
  HWND a = Make(0, nullptr, 0, 0, 10, 10);
  HWND b = Make(0, nullptr, 0, 0, 10, 10);
  WTSRegisterSessionNotification(a, NOTIFY_FOR_THIS_SESSION);
  const GUID usb = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = usb;
  ASSERT_NE(RegisterDeviceNotificationA(b, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  qor::win32::SetDeviceNotificationFailure(true);
  EXPECT_EQ(RegisterDeviceNotificationA(a, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);

  trace_.clear();
  qor::win32::SimulateSessionChange(WTS_SESSION_LOCK);
  qor::win32::SimulateDeviceChange(DBT_DEVICEARRIVAL, usb);
  qor::win32::SimulatePowerEvent(PBT_APMRESUMEAUTOMATIC);
  const std::vector<std::pair<HWND, UINT>> expected{
      {a, WM_WTSSESSION_CHANGE}, {b, WM_DEVICECHANGE}, {a, WM_POWERBROADCAST}, {b, WM_POWERBROADCAST}};
  EXPECT_EQ(trace_, expected);
}

// A screen smaller than the assumed 1920 x 1080: windows are placed on the
// one there is.
TEST(WindowSystemScreen, TheDefaultMonitorIsTheDisplaysScreen) {
  qortest::XvfbServer small("1280x720x24");
  ASSERT_FALSE(small.display().empty());
  const char* before = std::getenv("DISPLAY");
  const std::string saved = before ? before : "";
  setenv("DISPLAY", small.display().c_str(), 1);
  qor::win32::ResetWindowSystem();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
  EXPECT_EQ(info.rcWork.right, 1280);  // no window manager: the whole screen
  EXPECT_EQ(info.rcWork.bottom, 720);

  unsetenv("DISPLAY");
  qor::win32::ResetWindowSystem();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  qor::win32::ResetWindowSystem();
}

}  // namespace

namespace {

// Texts from pages and callers: every byte that starts no valid sequence
// becomes one U+FFFD and the text after it survives.
TEST(Utf8ToWideTest, InvalidBytesBecomeReplacementCharacters) {
  const std::wstring r(1, wchar_t{0xFFFD});
  const std::vector<std::pair<std::string, std::wstring>> cases = {
      {"plain", L"plain"},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", std::wstring{wchar_t{0x4E2D}, wchar_t{0x1F600}}},
      {"a\x80" "b", L"a" + r + L"b"},                  // a stray continuation byte
      {"a\xE4\xB8" "b", L"a" + r + L"b"},              // a sequence cut short
      {"\xE4", r},                                     // cut at the end of the text
      {"\xC0\xAF", r + r},                             // an overlong '/'
      {"\xE0\x80\xAF" "x", r + L"x"},                  // an overlong three-byte form
      {"\xED\xA0\x80" "x", r + L"x"},                  // a surrogate
      {"\xF4\x90\x80\x80" "x", r + L"x"},              // above U+10FFFF
      {"\xFF\xFE" "ok", r + r + L"ok"},
  };
  for (const auto& [utf8, wide] : cases) EXPECT_EQ(qor::win32::Utf8ToWide(utf8), wide) << utf8;
  // Valid text survives the way back unchanged.
  EXPECT_EQ(qor::win32::WideToUtf8(qor::win32::Utf8ToWide("\xE4\xB8\xAD-\xF0\x9F\x98\x80")), "\xE4\xB8\xAD-\xF0\x9F\x98\x80");
}

}  // namespace
