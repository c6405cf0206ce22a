// The GDI renderer over window surfaces: the module's choice, frames
// stretched over the whole window, the pixel buffer's reuse, and the
// operations it answers without doing.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "../VideoSupport.h"
#include "webrtc/trace.h"
#include "webrtc/video_render.h"

namespace {

using namespace vantor_rtc;
using namespace videotest;

// Paints pictures of four coloured quarters into a test window and reads pixels back from its
// surface to see where each quarter landed. Quarters builds the pictures through ToYuv, and the
// fixture supplies the window and a trace. Some outcomes show only in the trace, so this sink
// keeps its lines for counting, under a lock because Print may come from another thread.
class Sink : public TraceCallback {
 public:
  void Print(TraceLevel, const char* message, int) override {
    std::lock_guard<std::mutex> guard(lock);
    lines.emplace_back(message);
  }
  size_t Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

// BT.601 studio range, as the engine's pictures are.
void ToYuv(uint32_t rgb, uint8_t* y, uint8_t* u, uint8_t* v) {
  // Full red (255, 0, 0) gives Y = (16958 >> 8) + 16 = 82, U = (-9562 >> 8) + 128 = 90 and V =
  // (28688 >> 8) + 128 = 240. The shift of a negative sum rounds down, here to -38.
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  *y = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
  *u = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
  *v = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// Four quarters: red top left, green top right, blue bottom left, yellow
// bottom right.
I420VideoFrame Quarters(int width, int height) {
  const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  I420VideoFrame f;
  f.CreateEmptyFrame(width, height, width, (width + 1) / 2, (width + 1) / 2);
  // The lower half adds 2 to the index and the right half adds 1: in 640 x 480, (320, 0) is colour
  // 1, green, and (0, 240) is colour 2, blue.
  auto colourAt = [&](int x, int y) { return colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)]; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t yy, u, v;
      ToYuv(colourAt(x, y), &yy, &u, &v);
      f.buffer(kYPlane)[y * f.stride(kYPlane) + x] = yy;
      // Each 2 x 2 block has one U and one V sample, taken from its top left pixel. The sizes used
      // here put the borders between quarters on even coordinates, so no block mixes two colours.
      if (x % 2 == 0 && y % 2 == 0) {
        f.buffer(kUPlane)[(y / 2) * f.stride(kUPlane) + x / 2] = u;
        f.buffer(kVPlane)[(y / 2) * f.stride(kVPlane) + x / 2] = v;
      }
    }
  }
  return f;
}

class GdiRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace::CreateTrace();
    // The sink is in place before a test builds its renderer, so messages from the constructor are
    // caught too.
    Trace::SetTraceCallback(&sink_);
    Trace::SetLevelFilter(kTraceAll);
    window_ = MakeWindow(1280, 720);
    ASSERT_NE(nullptr, window_);
  }
  void TearDown() override {
    DestroyWindow(window_);
    // The trace drops the sink before the fixture that owns it is destroyed.
    Trace::SetTraceCallback(nullptr);
    Trace::ReturnTrace();
  }
  Sink sink_;
  HWND window_ = nullptr;
};

TEST_F(GdiRenderer, ModuleChoosesGdiAndAFrameFillsTheWholeWindow) {
  VideoRenderWindowsImpl module(7, window_, false);
  EXPECT_EQ(1u, sink_.Count("vantor_rtc::VideoRenderWindowsImpl::VideoRenderWindowsImpl Not support 3D9"));
  EXPECT_EQ(kRenderGDI, module.type());
  ASSERT_EQ(0, module.Init());
  IVideoRenderWin* renderer = module.renderer();
  auto* gdi = dynamic_cast<VideoRenderGDI*>(renderer);
  ASSERT_NE(nullptr, gdi);
  EXPECT_FALSE(gdi->IsFullScreen());

  // Channel 3 at z-order 2, with a rectangle covering only the top left quarter of the window.
  VideoRenderCallback* callback = renderer->CreateChannel(3, 2, 0.0f, 0.0f, 0.5f, 0.5f);
  ASSERT_NE(nullptr, callback);
  I420VideoFrame frame = Quarters(640, 480);
  ASSERT_EQ(0, callback->RenderFrame(3, frame));
  qor::gdi::Surface s = WaitSurface(window_);
  ASSERT_EQ(1280, s.width);
  ASSERT_EQ(720, s.height);
  // The stream's rectangle is kept but every channel paints the whole window.
  EXPECT_TRUE(Near(At(s, 0, 0), 0xFF0000)) << std::hex << At(s, 0, 0);
  EXPECT_TRUE(Near(At(s, 1279, 0), 0x00FF00)) << std::hex << At(s, 1279, 0);
  EXPECT_TRUE(Near(At(s, 0, 719), 0x0000FF)) << std::hex << At(s, 0, 719);
  EXPECT_TRUE(Near(At(s, 1279, 719), 0xFFFF00)) << std::hex << At(s, 1279, 719);

  // A smaller frame: the buffer is made again once, the window still full.
  auto* channel = static_cast<GDIChannel*>(callback);
  EXPECT_EQ(1, channel->bufferAllocations());
  I420VideoFrame small = Quarters(320, 240);
  ASSERT_EQ(0, callback->RenderFrame(3, small));
  ASSERT_EQ(0, callback->RenderFrame(3, small));
  // The first small frame makes the second buffer and the next one, of the same size, reuses it.
  EXPECT_EQ(2, channel->bufferAllocations());
  s = WaitSurface(window_, 3);
  EXPECT_TRUE(Near(At(s, 1279, 719), 0xFFFF00));
  // The centre of the window is (640, 360), so these two points lie just either side of it, in the
  // red and the yellow quarter.
  EXPECT_TRUE(Near(At(s, 639, 359), 0xFF0000));
  EXPECT_TRUE(Near(At(s, 641, 361), 0xFFFF00));

  // No planes were created for this frame, so there is nothing to draw and it is refused.
  I420VideoFrame empty;
  EXPECT_EQ(-1, callback->RenderFrame(3, empty));

  uint32_t z = 0;
  // Values no setting here uses, so that an output left unwritten shows in the checks below.
  float l = -1, t = -1, r = -1, b = -1;
  ASSERT_EQ(0, renderer->GetStreamSettings(0, 3, z, l, t, r, b));
  EXPECT_EQ(2u, z);
  EXPECT_FLOAT_EQ(0.5f, r);
  EXPECT_EQ(0, renderer->ConfigureRenderer(0, 3, 5, 0.1f, 0.2f, 0.3f, 0.4f));
  ASSERT_EQ(0, renderer->GetStreamSettings(0, 3, z, l, t, r, b));
  EXPECT_EQ(5u, z);
  EXPECT_FLOAT_EQ(0.2f, t);
  // Channel 9 was never created; this call and the next fail, and each leaves one of the two
  // messages counted below.
  EXPECT_EQ(-1, renderer->GetStreamSettings(0, 9, z, l, t, r, b));
  EXPECT_EQ(-1, renderer->ConfigureRenderer(0, 9, 5, 0, 0, 1, 1));
  EXPECT_EQ(2u, sink_.Count("Direct3D render failed to find channel"));

  EXPECT_EQ(0, renderer->DeleteChannel(3));
  EXPECT_EQ(-1, renderer->DeleteChannel(3));
}

TEST_F(GdiRenderer, UnsupportedOperationsAnswerWithoutDoing) {
  VideoRenderGDI renderer(window_, true);
  ASSERT_EQ(0, renderer.Init());
  EXPECT_TRUE(renderer.IsFullScreen());
  // Lines already traced are taken as the base, so only those of the calls below count.
  const size_t before = sink_.Count("Not supported.");
  EXPECT_EQ(0, renderer.StartRender());
  EXPECT_EQ(0, renderer.StopRender());
  EXPECT_EQ(0, renderer.SetCropping(0, 1, 0, 0, 1, 1));
  EXPECT_EQ(0, renderer.SetTransparentBackground(true));
  const uint8_t text[] = "hi";
  EXPECT_EQ(0, renderer.SetText(1, text, 2, 0, 0, 0, 0, 1, 1));
  EXPECT_EQ(0, renderer.SetBitmap(nullptr, 1, nullptr, 0, 0, 1, 1));
  EXPECT_EQ(-1, renderer.ChangeWindow(window_));
  // One message for each of the seven calls from StartRender to ChangeWindow, whether it answered
  // 0 or -1.
  EXPECT_EQ(before + 7, sink_.Count("Not supported."));
  uint64_t total = 1, available = 1;
  EXPECT_EQ(0, renderer.GetGraphicsMemory(total, available));

  VideoRenderGDI windowless(nullptr, false);
  // Construction accepts a null window; it is Init that fails.
  EXPECT_EQ(-1, windowless.Init());
}

TEST_F(GdiRenderer, TwoStreamsInOneWindowOverwriteEachOther) {
  VideoRenderGDI renderer(window_, false);
  ASSERT_EQ(0, renderer.Init());
  // The two rectangles are the left and right halves and do not overlap, so any overwriting comes
  // from painting the whole window.
  VideoRenderCallback* a = renderer.CreateChannel(1, 1, 0, 0, 0.5f, 1);
  VideoRenderCallback* b = renderer.CreateChannel(2, 2, 0.5f, 0, 1, 1);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  I420VideoFrame frame = Quarters(64, 48);
  ASSERT_EQ(0, a->RenderFrame(1, frame));
  // The same picture upside down: its top left is now blue.
  I420VideoFrame flipped;
  flipped.CreateEmptyFrame(64, 48, 64, 32, 32);
  for (int p = 0; p < 3; ++p) {
    const int rows = p == 0 ? 48 : 24, cols = p == 0 ? 64 : 32;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) {
        // Rows are reversed and columns kept, in the chroma planes as well, so blue moves from
        // bottom left to top left and green from top right to bottom right.
        flipped.buffer(p)[y * flipped.stride(p) + x] = frame.buffer(p)[(rows - 1 - y) * frame.stride(p) + x];
      }
    }
  }
  ASSERT_EQ(0, b->RenderFrame(2, flipped));
  const qor::gdi::Surface s = WaitSurface(window_, 2);
  // Within its own half the first stream would show red here; blue means the second, rendered
  // later, covered it.
  EXPECT_TRUE(Near(At(s, 0, 0), 0x0000FF));
  EXPECT_TRUE(Near(At(s, 1279, 719), 0x00FF00));
}

}  // namespace
