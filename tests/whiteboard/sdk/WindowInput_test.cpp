// The host's whiteboard window: binding through the exports and its
// messages pumped through handleWindowsProc on the window's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "../LogCapture.h"
#include "../support/WindowDriver.h"
#include "DrawContext.h"
#include "PageInfo.h"
#include "SdkFixture.h"
#include "WindowInput.h"
#include "qortest_xvfb.h"

namespace {

using tavla::DrawManager;
using tavlatest::WindowDriver;

constexpr int64_t kRoom = 7;
constexpr LPARAM kTouchSignature = static_cast<LPARAM>(0xFF515780u);

std::atomic<int> g_frameWidth{0}, g_frameHeight{0}, g_frames{0};
void Wake();
void OnFrame(int w, int h, const void*, _tavlaRect*) {
  g_frameWidth = w;
  g_frameHeight = h;
  ++g_frames;
  Wake();
}

class WindowInputTest : public tavlatest::SdkTest {
 public:
  static void Woken() { Notify(); }

 protected:
  void SetUp() override {
    SdkTest::SetUp();
    ASSERT_TRUE(qortest::Xvfb::Ensure()) << "Xvfb could not be started";
    qor::win32::ResetInput();
    tavla::ResetWindowInputForTesting();
    // Making a GL context can take long on a loaded machine.
    tavla::CurrentWindowInputTimings().offScreenBindWait = std::chrono::seconds(60);
    g_frames = 0;
    table.onFrameUpdate = &OnFrame;
    ASSERT_EQ(0, Initialize());
    mgr = DrawManager::getInstance();
  }
  void TearDown() override {
    driver.reset();
    SdkTest::TearDown();
    tavla::ResetWindowInputForTesting();
    qor::win32::ResetInput();
  }

  // Runs `work` on the render thread and waits for it.
  void OnRenderThread(std::function<void()> work) {
    ASSERT_EQ(0, mgr->callRenderSync(tavla::TAVLA_RENDER_DRAW, std::move(work), false, tavlatest::kSdkWait));
  }
  // Board 0 of room 7 shown, in the room, and the host's window at the
  // screen's origin; the engine draws off screen or into that window.
  void BoardUp(bool offScreen = true) {
    driver = std::make_unique<WindowDriver>(0, 0, 400, 300);
    ASSERT_NE(nullptr, driver->window());
    if (offScreen) {
      ASSERT_EQ(0, OffScreenBindWindows(400, 300));
    } else {
      ASSERT_EQ(0, BindWindows(driver->window(), 0, 0, 400, 300));
    }
    OnRenderThread([this] {
      mgr->NewRoom(kRoom);
      tavla::DrawContext* ctx = mgr->m_Context;
      ctx->roomId = ctx->lastRoomId = kRoom;
      ctx->docId = 0;
      ctx->pageId = 1;
      mgr->SetFixedScale(0);
      mgr->runDrawFrame();
    });
    ASSERT_EQ(0, mgr->bindError.load());
    tavla::ServiceManage::getInstance()->roomState = tavla::kInRoom;
  }
  tavla::DrawContext* ctx() { return mgr->m_Context; }
  size_t Marks() {
    size_t n = 0;
    OnRenderThread([&] {
      std::lock_guard<std::recursive_mutex> hold(mgr->lock);
      if (tavla::PageInfo* page = mgr->getPageInfo(kRoom, 0, 1))
        for (auto* d : page->drawDatas) n += d != nullptr ? 1 : 0;
    });
    return n;
  }
  static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

  DrawManager* mgr = nullptr;
  std::unique_ptr<WindowDriver> driver;
};

void Wake() { WindowInputTest::Woken(); }

TEST_F(WindowInputTest, BindWindowsChecksItsArgumentsAndBindsLaterOnTheRenderThread) {
  WindowDriver window(100, 100, 320, 240);
  struct Case {
    HWND window;
    int width, height;
  } refused[] = {{window.window(), 0, 240}, {window.window(), 320, -1}, {nullptr, 320, 240}};
  for (const Case& c : refused) {
    EXPECT_EQ(368113, BindWindows(c.window, 0, 0, c.width, c.height));
    EXPECT_FALSE(qor::win32::IsTouchWindow(window.window()));
    EXPECT_EQ(0, g_bSupportTouch);
  }

  // The render thread is held: the export answers before the binding ran.
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  tavla::RenderMsg hold;
  hold.func = [held] { held.wait(); };
  mgr->postRenderMsg(hold);
  const int before = mgr->getGLInitState();
  EXPECT_EQ(0, BindWindows(window.window(), 0, 0, 320, 240));
  EXPECT_EQ(before, mgr->getGLInitState());
  EXPECT_EQ(1, g_bSupportTouch);
  EXPECT_TRUE(qor::win32::IsTouchWindow(window.window()));
  release.set_value();
  OnRenderThread([] {});
  EXPECT_EQ(0, mgr->bindError.load());
  EXPECT_NE(0, mgr->getGLInitState());

  // Without the five touch functions there is no touch support.
  qor::win32::SetTouchFunctionsPresent(false);
  EXPECT_EQ(0, BindWindows(window.window(), 0, 0, 320, 240));
  EXPECT_EQ(0, g_bSupportTouch);
  OnRenderThread([] {});
}

TEST_F(WindowInputTest, OffScreenBindingWaitsForTheRenderThread) {
  EXPECT_EQ(368113, OffScreenBindWindows(-1, 5));
  EXPECT_EQ(0, OffScreenBindWindows(0, 0));
  BoardUp();
  ASSERT_EQ(0, OffScreenBindWindows(1280, 720));
  const int frames = g_frames.load();
  Draw();
  ASSERT_TRUE(WaitFor([&] { return g_frames.load() > frames; }));
  EXPECT_EQ(1280, g_frameWidth.load());
  EXPECT_EQ(720, g_frameHeight.load());
}

// A life that ends with its off-screen surface still bound leaves its
// context unreleased; the next life's frames still reach the host.
TEST_F(WindowInputTest, ASecondLifeDeliversOffScreenFramesAfterAnUnreleasedFirst) {
  for (int life = 0; life < 2; ++life) {
    if (life == 1) {
      driver.reset();
      ASSERT_EQ(0, tavlaUninitialize());
      ASSERT_EQ(0, Initialize());
      mgr = DrawManager::getInstance();
    }
    BoardUp();
    ASSERT_EQ(0, OffScreenBindWindows(640, 360));
    const int frames = g_frames.load();
    Draw();
    ASSERT_TRUE(WaitFor([&] { return g_frames.load() > frames; })) << "life " << life;
    EXPECT_EQ(640, g_frameWidth.load());
    EXPECT_EQ(360, g_frameHeight.load());
  }
}

TEST_F(WindowInputTest, MouseMessagesFromTouchAreIgnored) {
  BoardUp(false);
  ASSERT_EQ(1, g_bSupportTouch);

  qor::win32::SetMessageExtraInfo(kTouchSignature);
  EXPECT_EQ(0, driver->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 150)));
  EXPECT_EQ(0, ctx()->isActionDown);
  qor::win32::SetMessageExtraInfo(0xFF515600);
  EXPECT_EQ(0, driver->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 150)));
  EXPECT_EQ(1, ctx()->isActionDown);
  const size_t marks = Marks();
  EXPECT_EQ(0, driver->Send(WM_MOUSEMOVE, MK_LBUTTON, At(200, 150)));
  EXPECT_EQ(0, driver->Send(WM_LBUTTONUP, 0, At(300, 150)));
  EXPECT_EQ(0, ctx()->isActionDown);
  EXPECT_GT(Marks(), marks);

  // Without touch support the signature is not looked at.
  qor::win32::SetTouchFunctionsPresent(false);
  ASSERT_EQ(0, BindWindows(driver->window(), 0, 0, 400, 300));
  OnRenderThread([] {});
  ASSERT_EQ(0, g_bSupportTouch);
  qor::win32::SetMessageExtraInfo(kTouchSignature);
  EXPECT_EQ(0, driver->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 150)));
  EXPECT_EQ(1, ctx()->isActionDown);
}

TEST_F(WindowInputTest, TouchMessages) {
  BoardUp(false);
  ASSERT_EQ(1, g_bSupportTouch);

  auto touch = [](DWORD id, DWORD flags) {
    TOUCHINPUT p;
    p.x = 12345;
    p.y = 6789;
    p.dwID = id;
    p.dwFlags = flags;
    return qor::win32::CreateTouchInput({p});
  };
  // Pointer input active: WM_TOUCH repeats it and is ignored.
  EXPECT_EQ(0, driver->Send(WM_POINTERACTIVATE));
  HTOUCHINPUT ignored = touch(1, TOUCHEVENTF_DOWN);
  EXPECT_EQ(0, driver->Send(WM_TOUCH, 1, reinterpret_cast<LPARAM>(ignored)));
  EXPECT_EQ(0, ctx()->isActionDown);
  EXPECT_TRUE(qor::win32::IsTouchInputOpen(ignored));

  EXPECT_EQ(0, driver->Send(WM_POINTERLEAVE));
  // A touch id of 0 is skipped, the handle closed all the same.
  HTOUCHINPUT skipped = touch(0, TOUCHEVENTF_DOWN);
  EXPECT_EQ(0, driver->Send(WM_TOUCH, 1, reinterpret_cast<LPARAM>(skipped)));
  EXPECT_EQ(0, ctx()->isActionDown);
  EXPECT_FALSE(qor::win32::IsTouchInputOpen(skipped));

  // (12345, 6789) hundredths: a pen-down at client (123, 67).
  tavlatest::LogCapture log;
  HTOUCHINPUT down = touch(5, TOUCHEVENTF_DOWN);
  EXPECT_EQ(0, driver->Send(WM_TOUCH, 1, reinterpret_cast<LPARAM>(down)));
  const std::string text = log.Take();
  EXPECT_EQ(1, ctx()->isActionDown);
  EXPECT_NE(std::string::npos, text.find("(123,67)")) << text;
  EXPECT_NE(std::string::npos, text.find("TOUCHEVENTF_DOWN")) << text;
  EXPECT_FALSE(qor::win32::IsTouchInputOpen(down));

  // A point that cannot be read goes to the default procedure.
  EXPECT_EQ(DefWindowProcW(driver->window(), WM_TOUCH, 1, 0x1234),
            driver->Send(WM_TOUCH, 1, static_cast<LPARAM>(0x1234)));
}

TEST_F(WindowInputTest, ArrowKeysScrollTheViewBySteps) {
  BoardUp();
  tavlatest::LogCapture log;
  for (int key : {VK_UP, VK_UP, VK_DOWN, 0x41}) EXPECT_EQ(0, driver->Send(WM_KEYDOWN, static_cast<WPARAM>(key), 0));
  const std::string text = log.Take();
  std::vector<std::string> calls;
  for (size_t at = text.find("moveViewVertical(type:"); at != std::string::npos;
       at = text.find("moveViewVertical(type:", at + 1))
    calls.push_back(text.substr(at, text.find(')', at) - at + 1));
  EXPECT_EQ((std::vector<std::string>{"moveViewVertical(type:0, ylen:10)", "moveViewVertical(type:0, ylen:20)",
                                      "moveViewVertical(type:0, ylen:10)"}),
            calls);
}

TEST_F(WindowInputTest, MouseMovesLaserAndLeaveNotice) {
  BoardUp();
  // No button, no laser: nothing is called.
  EXPECT_EQ(1, driver->Send(WM_MOUSEMOVE, 0, At(100, 100)));
  EXPECT_EQ(0, qor::win32::MouseLeaveRequests(driver->window()));

  ASSERT_EQ(0, getLaserPen());
  EXPECT_EQ(0, driver->Send(WM_MOUSEMOVE, 0, At(100, 100)));
  EXPECT_EQ(0, driver->Send(WM_MOUSEMOVE, 0, At(120, 100)));
  EXPECT_EQ(1, qor::win32::MouseLeaveRequests(driver->window()));
  EXPECT_EQ(1, tavla::CurrentWindowInputState().mouseTracking);

  ASSERT_TRUE(qor::win32::IsMouseLeaveRequested(driver->window()));
  EXPECT_EQ(0, driver->Send(WM_MOUSELEAVE));
  EXPECT_EQ(0, tavla::CurrentWindowInputState().mouseTracking);
  bool hidden = false;
  OnRenderThread([&] {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    tavla::PageInfo* page = mgr->getPageInfo(kRoom, 0, 1);
    ASSERT_NE(nullptr, page);
    for (auto* d : page->drawDatas)
      if (d != nullptr && d->drawId == ctx()->drawId) hidden = d->isShow == 0;
  });
  EXPECT_TRUE(hidden);

  // Outside laser mode the leave notice answers 1.
  ASSERT_EQ(0, getPen(kRoom, 0));
  EXPECT_EQ(1, driver->Send(WM_MOUSELEAVE));
}

TEST_F(WindowInputTest, PointersAndTheRightButton) {
  BoardUp();
  auto ptr = [](int id) { return static_cast<WPARAM>(id); };
  // First pointer draws; a second outside zoom mode is ignored.
  EXPECT_EQ(0, driver->Send(WM_POINTERDOWN, ptr(11), At(100, 150)));
  EXPECT_EQ(11, g_pointerId);
  EXPECT_EQ(1, ctx()->isActionDown);
  EXPECT_EQ(0, driver->Send(WM_POINTERDOWN, ptr(12), At(150, 150)));
  EXPECT_EQ(-1, g_pointerId1);
  EXPECT_EQ(0, driver->Send(WM_POINTERUPDATE, ptr(11), At(200, 150)));
  EXPECT_EQ(0, driver->Send(WM_POINTERUP, ptr(11), At(250, 150)));
  EXPECT_EQ(-1, g_pointerId);
  EXPECT_EQ(0, ctx()->isActionDown);

  // The right button with the left one down changes nothing.
  EXPECT_EQ(0, driver->Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, At(40, 50)));
  EXPECT_EQ(tavla::DRAW_STATUS_PEN, ctx()->drawStatus);
  EXPECT_EQ(0, driver->Send(WM_RBUTTONDOWN, MK_RBUTTON, At(40, 50)));
  EXPECT_EQ(tavla::DRAW_STATUS_ZOOM, ctx()->drawStatus);
  EXPECT_EQ(40.0f, ctx()->lastX);
  EXPECT_EQ(50.0f, ctx()->lastY);

  // Zoom mode: a second pointer is tracked, a third ignored; a pinch scales.
  EXPECT_EQ(0, driver->Send(WM_POINTERDOWN, ptr(21), At(100, 100)));
  EXPECT_EQ(0, driver->Send(WM_POINTERDOWN, ptr(22), At(200, 200)));
  EXPECT_EQ(0, driver->Send(WM_POINTERDOWN, ptr(23), At(300, 300)));
  EXPECT_EQ(21, g_pointerId);
  EXPECT_EQ(22, g_pointerId1);
  {
    tavlatest::LogCapture log;
    EXPECT_EQ(0, driver->Send(WM_POINTERUPDATE, ptr(22), At(250, 200)));
    EXPECT_EQ(0, driver->Send(WM_POINTERUPDATE, ptr(21), At(250, 100)));
    // Both on one x now: the ratio is 0.
    EXPECT_EQ(0, driver->Send(WM_POINTERUPDATE, ptr(21), At(250, 120)));
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("scale(mode:1, ratio:0.5000, px:150, py:150)")) << text;
    EXPECT_NE(std::string::npos, text.find("scale(mode:1, ratio:-1.0000, px:175, py:150)")) << text;
    EXPECT_NE(std::string::npos, text.find("scale(mode:1, ratio:0.0000, px:250, py:150)")) << text;
  }
  // The first pointer's up frees its slot and ends no stroke.
  const size_t marks = Marks();
  EXPECT_EQ(0, driver->Send(WM_POINTERUP, ptr(21), At(250, 100)));
  EXPECT_EQ(-1, g_pointerId);
  EXPECT_EQ(22, g_pointerId1);
  EXPECT_EQ(marks, Marks());

  EXPECT_EQ(0, driver->Send(WM_RBUTTONUP, 0, At(40, 50)));
  EXPECT_EQ(tavla::DRAW_STATUS_PEN, ctx()->drawStatus);
}

TEST_F(WindowInputTest, WheelRatiosAreWholeNotches) {
  BoardUp();
  tavlatest::LogCapture log;
  EXPECT_EQ(0, driver->Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 119), At(30, 40)));
  EXPECT_EQ(0, driver->Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -240), At(30, 40)));
  const std::string text = log.Take();
  EXPECT_NE(std::string::npos, text.find("scale(mode:0, ratio:0.0000, px:30, py:40)")) << text;
  EXPECT_NE(std::string::npos, text.find("scale(mode:0, ratio:-0.1000, px:30, py:40)")) << text;
}

TEST_F(WindowInputTest, SizePaintAndDestroy) {
  BoardUp();
  HWND window = driver->window();
  // The resize repaints synchronously: a frame of the new size has come
  // when the message returns.
  const int frames = g_frames.load();
  EXPECT_EQ(0, driver->Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 200)));
  EXPECT_GT(g_frames.load(), frames);
  EXPECT_EQ(320, g_frameWidth.load());
  EXPECT_EQ(200, g_frameHeight.load());
  EXPECT_FALSE(qor::win32::IsWindowInvalid(window));

  // A held render thread: the handler gives up after the (shortened) wait.
  tavla::CurrentWindowInputTimings().resizeRepaintWait = std::chrono::milliseconds(50);
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  tavla::RenderMsg hold;
  hold.func = [held] { held.wait(); };
  mgr->postRenderMsg(hold);
  EXPECT_EQ(0, driver->Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)));
  EXPECT_FALSE(qor::win32::IsWindowInvalid(window));
  release.set_value();
  OnRenderThread([] {});

  // Off screen was bound: WM_PAINT leaves the window invalid.
  InvalidateRect(window, nullptr, FALSE);
  const int validations = qor::win32::ValidationCount(window);
  EXPECT_EQ(0, driver->Send(WM_PAINT));
  EXPECT_TRUE(qor::win32::IsWindowInvalid(window));
  EXPECT_EQ(validations, qor::win32::ValidationCount(window));
  tavla::CurrentWindowInputState().offScreen = 0;
  EXPECT_EQ(0, driver->Send(WM_PAINT));
  EXPECT_FALSE(qor::win32::IsWindowInvalid(window));

  // WM_DESTROY releases GL and ends the window thread's loop.
  EXPECT_EQ(0, driver->Send(WM_DESTROY));
  driver->Join();
  EXPECT_TRUE(driver->LoopEnded());
  // The release runs on the render thread; wait for it to get there.
  OnRenderThread([] {});
  EXPECT_TRUE(tavla::IsGLNotInit());
}

TEST_F(WindowInputTest, ApplicationMessagesAndTheDefaultProcedure) {
  BoardUp();
  struct Record {
    int64_t roomId;
    int docId, pageIndex;
  } record{kRoom, 5, 1};
  tavlatest::LogCapture log;
  EXPECT_EQ(0, driver->Send(WM_APP + 1, reinterpret_cast<WPARAM>(&record), 0));
  EXPECT_EQ(0, driver->Send(WM_APP + 1, 0, 0));
  EXPECT_EQ(std::string::npos, log.Take().find("loadPageImageToWindow"));
  EXPECT_EQ(5, record.docId);  // untouched, not freed
  EXPECT_EQ(0, driver->Send(WM_APP + 2, 1, 2));
  // An unknown message: the default procedure's answer.
  EXPECT_EQ(DefWindowProcW(driver->window(), WM_SETFOCUS, 0, 0), driver->Send(WM_SETFOCUS, 0, 0));
}

TEST(WindowInputBeforeInit, EveryMessageIsRefused) {
  ASSERT_FALSE(tavla::SdkInitialized());
  for (UINT message : {WM_DESTROY, WM_SIZE, WM_PAINT, WM_KEYDOWN, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_TOUCH,
                       WM_POINTERDOWN, WM_APP + 1, WM_NCHITTEST})
    EXPECT_EQ(368102, handleWindowsProc(nullptr, message, 0, 0)) << message;
  EXPECT_EQ(368102, BindWindows(reinterpret_cast<HWND>(1), 0, 0, 10, 10));
  EXPECT_EQ(368102, OffScreenBindWindows(10, 10));
}

}  // namespace
