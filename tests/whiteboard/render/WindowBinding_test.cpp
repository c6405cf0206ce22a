/*
 * Binds the renderer to real X windows on a virtual display: one owned by the host, an off-screen
 * surface in turn with it, and one the engine creates itself. Binding, drawing and releasing go
 * through mgr->callRenderSync, whose own result says whether the call went through, while the
 * lambda stores the bind's result in ret. With a host window, teardown runs tavlaGLUnInit, then
 * ReleaseEGL, and destroys the window last, after the surface on it is gone.
 */
#include <gtest/gtest.h>
// After gtest: X defines None.
#include <X11/Xlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "../TempDir.h"
#include "DrawResult.h"
#include "FrameFixture.h"
#include "gl/GlxPlatform.h"
#include "image/PngImage.h"
#include "render/OpenGLRender.h"

namespace {

using tavlatest::g_hostFrame;
// Generous: a loaded machine may take long to start Mesa; the wait only ends early on success.
constexpr std::chrono::milliseconds kWait{60000};

class WindowBindingTest : public tavlatest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    // Only after Ensure, as the connection needs the server running.
    display_ = qorgl::SharedDisplay();
    ASSERT_NE(display_, nullptr);
    mgr->NewRoom(7);
    mgr->m_Context->roomId = mgr->m_Context->lastRoomId = 7;
  }
  // Returns 0 when no config matches, so callers check the result before binding.
  Window HostWindow(int w, int h) {
    static const int kAttribs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                   GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_DEPTH_SIZE, 24, None};
    GLXFBConfig config = qorgl::ChooseConfig(display_, kAttribs);
    return config != nullptr ? qorgl::CreateHiddenWindow(display_, config, "host", w, h) : 0;
  }
  Display* display_ = nullptr;
};

TEST_F(WindowBindingTest, HostWindowBindPlacesTheViewFromTheTopAndSendsNoFrames) {
  const Window host = HostWindow(1000, 800);
  ASSERT_NE(host, 0u);
  g_hostFrame = tavlatest::HostFrame();
  // Installed although no frame is expected: without it the count would stay 0 whatever the
  // renderer did.
  g_tavlacbInterface.onFrameUpdate = &tavlatest::OnFrameUpdate;
  mgr->isFirstBind = true;  // recorded once per process
  // Starts as a failure, so a lambda that never ran cannot pass for a good bind.
  int ret = -1;
  ASSERT_EQ(mgr->callRenderSync(tavla::TAVLA_RENDER_BIND, [&] { ret = mgr->BindWindows(host, 100, 50, 800, 600); },
                                false, kWait),
            0);
  EXPECT_EQ(ret, 0);
  auto* c = mgr->m_Context;
  // GL measures from the bottom: 800 - 50 - 600 = 150.
  EXPECT_EQ(c->viewY, 150);
  EXPECT_EQ(c->viewX, 100);
  EXPECT_EQ(c->isFullWindow, 0);
  EXPECT_EQ(c->windowWidth, 1000);
  EXPECT_EQ(c->firstViewWidth, 800);
  EXPECT_EQ(mgr->glInitState, 1);
  // Window mode: frames are presented, never handed to the host.
  mgr->NotifyPaintMessage();
  // An empty call that waits its turn, giving the paint message time to be handled before the
  // count is read.
  mgr->callRenderSync(tavla::TAVLA_RENDER_RESIZE, [] {}, false, kWait);
  EXPECT_EQ(g_hostFrame.calls, 0);

  EXPECT_EQ(mgr->tavlaGLUnInit(), 0);
  mgr->callRenderSync(tavla::TAVLA_RENDER_RESIZE, [this] { ReleaseEGL(mgr->esContext); }, false, kWait);
  EXPECT_EQ(mgr->glInitState, 0);
  qorgl::DestroyHiddenWindow(display_, host);
}

// The host moves the board between its window and off screen, as the kit
// does when a classroom switches its layout.
TEST_F(WindowBindingTest, RebindingBetweenAWindowAndOffScreenKeepsOneWorkingSurface) {
  const Window host = HostWindow(640, 480);
  ASSERT_NE(host, 0u);
  g_hostFrame = tavlatest::HostFrame();
  g_tavlacbInterface.onFrameUpdate = &tavlatest::OnFrameUpdate;
  auto bindWindow = [&] {
    int ret = -1;
    EXPECT_EQ(mgr->callRenderSync(tavla::TAVLA_RENDER_BIND, [&] { ret = mgr->BindWindows(host, 0, 0, 640, 480); },
                                  false, kWait),
              0);
    return ret;
  };
  auto bindOffScreen = [&] {
    // Stays 1 through the remaining rounds; the test itself sets it back only at the end.
    mgr->isOffScreen = 1;
    int ret = -1;
    EXPECT_EQ(mgr->callRenderSync(tavla::TAVLA_RENDER_BIND, [&] { ret = mgr->OffScreenBindWindows(320, 240); },
                                  true, kWait),
              0);
    return ret;
  };
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(bindWindow(), 0) << round;
    ASSERT_EQ(mgr->glInitState, 1) << round;
    // Taken after the window bind, so any increase comes from the off-screen part of this round.
    const int calls = g_hostFrame.calls;
    // Any result from 0 up is accepted here, while a window bind must return exactly 0.
    ASSERT_LE(0, bindOffScreen()) << round;
    // A frame of the surface now bound reaches the host.
    ASSERT_EQ(mgr->callRenderSync(tavla::TAVLA_RENDER_RESIZE, [this] { tavla::OpenGLRender::Draw(mgr->esContext); },
                                  false, kWait),
              0);
    EXPECT_GT(g_hostFrame.calls, calls) << round;
  }
  // Ends on the window, so the teardown below runs with the host's window bound.
  ASSERT_EQ(bindWindow(), 0);
  EXPECT_EQ(mgr->tavlaGLUnInit(), 0);
  mgr->callRenderSync(tavla::TAVLA_RENDER_RESIZE, [this] { ReleaseEGL(mgr->esContext); }, false, kWait);
  EXPECT_EQ(mgr->glInitState, 0);
  mgr->isOffScreen = 0;
  qorgl::DestroyHiddenWindow(display_, host);
}

TEST_F(WindowBindingTest, OwnWindowHasTheRequestedClientSizeAndLoadsTheStatusImages) {
  tavlatest::TempDir dir;
  std::filesystem::create_directories(dir.File("image"));
  std::vector<uint8_t> rgb(16 * 16 * 3, 200);
  ImageData png;
  png.width = png.height = 16;
  png.format = 2;
  png.pixels = rgb.data();
  png.ownsPixels = 0;
  ASSERT_EQ(write_png(dir.File("image/loading.png").c_str(), &png), 0);
  // The working folder belongs to the whole process. It is restored right after the wait, before
  // any assertion that could leave the test early.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());

  const unsigned long window = mgr->CreateWindows(320, 240);
  // The status images load on the window's thread once its renderer is up,
  // from paths relative to the working folder.
  for (int i = 0; i < 6000 && mgr->loadingTextureId == 0; ++i) usleep(10000);
  std::filesystem::current_path(cwd);
  ASSERT_NE(window, 0u);
  XWindowAttributes attrs{};
  // Window ids hold across the whole X server, so the fixture's connection can query a window the
  // engine made.
  ASSERT_TRUE(XGetWindowAttributes(display_, window, &attrs));
  EXPECT_EQ(attrs.width, 320);
  EXPECT_EQ(attrs.height, 240);
  EXPECT_EQ(attrs.map_state, IsViewable);
  EXPECT_GT(mgr->loadingTextureId, 0u);
  EXPECT_EQ(mgr->errorTextureId, 0u);  // no error image in this folder
  // Enough by itself here: no separate tavlaGLUnInit or ReleaseEGL is needed to bring glInitState
  // to 0.
  mgr->DestroyWindows();
  EXPECT_EQ(mgr->glInitState, 0);
}

// Two hides are undone by a single show, so the state is a flag and not a count. The test ends
// with the cursor visible, as it began.
TEST(CursorTest, ShowAndHideOnlyOnAChange) {
  EXPECT_TRUE(tavla::isCursorVisible());
  tavla::setCursorVisible(false);
  EXPECT_FALSE(tavla::isCursorVisible());
  tavla::setCursorVisible(false);
  EXPECT_FALSE(tavla::isCursorVisible());
  tavla::setCursorVisible(true);
  EXPECT_TRUE(tavla::isCursorVisible());
}

}  // namespace
