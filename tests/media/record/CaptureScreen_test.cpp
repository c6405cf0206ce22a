// The recorder's screen grabber under an X server of the test's own: the
// monitor table from RandR, the 24-bit bottom-up DIB of a grab with windows
// of known colour, and the cursor drawn at the pointer less its hot spot.
#include "CaptureScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RecordSupport.h"

// After the project's headers: Xlib's macros.
#include <X11/extensions/Xfixes.h>

namespace {

using recordtest::MonitorServer;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;

// A grab's header and pixels, copied out of the grabber.
struct Grab {
  qor::gdi::BITMAPINFOHEADER header{};
  int width = 0, height = 0, size = 0;
  long pixelOffset = 0;
  std::vector<uint8_t> pixels;
  // 0xRRGGBB of the picture's pixel (x, y), y counted from the top.
  uint32_t At(int x, int y) const {
    const size_t stride = ((24u * static_cast<size_t>(width) + 31) / 32) * 4;
    const uint8_t* p = &pixels[(static_cast<size_t>(height - 1 - y)) * stride + static_cast<size_t>(x) * 3];
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
};

Grab Take(CaptureScreen& grabber, int left, int top, int width, int height) {
  Grab g;
  uint8_t* pixels = nullptr;
  EXPECT_EQ(0, grabber.Capture(&pixels, &g.size, &g.width, &g.height, left, top, width, height));
  if (pixels == nullptr) return g;
  const uint8_t* image = pixels - sizeof(qor::gdi::BITMAPINFOHEADER);
  std::memcpy(&g.header, image, sizeof(g.header));
  g.pixelOffset = pixels - image;
  g.pixels.assign(pixels, pixels + g.size);
  return g;
}

TEST(CaptureScreen, TwoMonitorsMakeATableOfTwo) {
  MonitorServer server("2732x768x24");
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(server.SetMonitors({{0, 0, 1366, 768}, {1366, 0, 1366, 768}}));
  CaptureScreen grabber;
  MonitorRect* table = nullptr;
  ASSERT_EQ(2, grabber.GetMonitors(&table));
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(0, table[0].left);
  EXPECT_EQ(1366, table[0].right);
  EXPECT_EQ(0, table[0].top);
  EXPECT_EQ(768, table[0].bottom);
  EXPECT_EQ(1366, table[0].width);
  EXPECT_EQ(768, table[0].height);
  EXPECT_EQ(1366, table[1].left);
  EXPECT_EQ(2732, table[1].right);
  EXPECT_EQ(1366, table[1].width);
  EXPECT_NE(table[0].monitor, table[1].monitor);
}

TEST(CaptureScreen, EveryOneOfFourMonitorsHasAnEntry) {
  MonitorServer server("2048x1536x24");
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(server.SetMonitors({{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}));
  CaptureScreen grabber;
  MonitorRect* table = nullptr;
  ASSERT_EQ(4, grabber.GetMonitors(&table));
  const int expected[4][2] = {{0, 0}, {1024, 0}, {0, 768}, {1024, 768}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i][0], table[i].left);
    EXPECT_EQ(expected[i][1], table[i].top);
    EXPECT_EQ(1024, table[i].width);
    EXPECT_EQ(768, table[i].height);
  }
}

TEST(CaptureScreen, AGrabIsA24BitBottomUpDibInBlueGreenRed) {
  MonitorServer server("2732x768x24");
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(server.SetMonitors({{0, 0, 1366, 768}, {1366, 0, 1366, 768}}));
  server.Fill(100, 200, 300, 100, kRed);
  server.Fill(0, 767, 1366, 1, kGreen);  // the screen's bottom line
  server.MovePointer(2000, 100);         // on the other monitor
  CaptureScreen grabber;
  const Grab g = Take(grabber, 0, 0, 1364, 768);
  EXPECT_EQ(40u, g.header.biSize);
  EXPECT_EQ(1364, g.header.biWidth);
  EXPECT_EQ(768, g.header.biHeight);
  EXPECT_EQ(1, g.header.biPlanes);
  EXPECT_EQ(24, g.header.biBitCount);
  EXPECT_EQ(0u, g.header.biCompression);
  EXPECT_EQ(0u, g.header.biClrUsed);
  EXPECT_EQ(40, g.pixelOffset);
  EXPECT_EQ(1364, g.width);
  EXPECT_EQ(768, g.height);
  EXPECT_EQ(1364 * 3 * 768, g.size);
  EXPECT_EQ(static_cast<uint32_t>(g.size), g.header.biSizeImage);
  // The first row in memory is the screen's bottom line, blue first.
  EXPECT_EQ(0x00, g.pixels[0]);
  EXPECT_EQ(0xFF, g.pixels[1]);
  EXPECT_EQ(0x00, g.pixels[2]);
  EXPECT_EQ(kGreen, g.At(700, 767));
  EXPECT_EQ(kRed, g.At(100, 200));
  EXPECT_EQ(kRed, g.At(399, 299));
  EXPECT_NE(kRed, g.At(400, 300));
  // The bytes of a red pixel: blue, green, red.
  const size_t row = static_cast<size_t>(767 - 250) * 1364 * 3;
  EXPECT_EQ(0x00, g.pixels[row + 150 * 3]);
  EXPECT_EQ(0x00, g.pixels[row + 150 * 3 + 1]);
  EXPECT_EQ(0xFF, g.pixels[row + 150 * 3 + 2]);

  // A rectangle on the second monitor, and one reaching past the root.
  server.Fill(1500, 50, 20, 20, kRed);
  const Grab second = Take(grabber, 1366, 0, 200, 100);
  EXPECT_EQ(kRed, second.At(1500 - 1366, 50));
  const Grab past = Take(grabber, 2700, 700, 64, 100);
  EXPECT_EQ(0u, past.At(40, 90));
}

TEST(CaptureScreen, NarrowRowsArePaddedToFourBytes) {
  MonitorServer server("1366x768x24");
  ASSERT_TRUE(server.ok());
  server.Fill(0, 0, 100, 100, kWhite);
  server.MovePointer(1000, 700);
  CaptureScreen grabber;
  const Grab g = Take(grabber, 0, 0, 10, 4);
  EXPECT_EQ(10, g.width);
  EXPECT_EQ(32 * 4, g.size);
  // Each row: 30 bytes of white, 2 of padding.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 30; ++x) EXPECT_EQ(0xFF, g.pixels[y * 32 + x]) << y << "," << x;
  }
}

TEST(CaptureScreen, TheCursorIsDrawnAtThePointerLessItsHotSpot) {
  MonitorServer server("1366x768x24");
  ASSERT_TRUE(server.ok());
  server.Fill(0, 0, 1366, 768, kWhite);
  const int left = 100, top = 50;
  CaptureScreen grabber;

  server.MovePointer(1300, 700);  // outside the rectangle
  const Grab without = Take(grabber, left, top, 400, 300);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) ASSERT_EQ(kWhite, without.At(x, y)) << x << "," << y;
  }

  server.MovePointer(300, 200);
  const Grab with = Take(grabber, left, top, 400, 300);
  // What the server shows as the cursor, read independently.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, d);
  XFixesCursorImage* cursor = XFixesGetCursorImage(d);
  ASSERT_NE(nullptr, cursor);
  const int originX = 300 - cursor->xhot - left;
  const int originY = 200 - cursor->yhot - top;
  int opaque = 0;
  for (int cy = 0; cy < cursor->height; ++cy) {
    for (int cx = 0; cx < cursor->width; ++cx) {
      const auto argb = static_cast<uint32_t>(cursor->pixels[cy * cursor->width + cx]);
      if ((argb >> 24) != 0xFF) continue;
      ++opaque;
      EXPECT_EQ(argb & 0xFFFFFF, with.At(originX + cx, originY + cy)) << cx << "," << cy;
    }
  }
  EXPECT_GT(opaque, 0);
  // Nothing is drawn outside the cursor's own square.
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      const bool inside = x >= originX && x < originX + cursor->width && y >= originY && y < originY + cursor->height;
      if (!inside) {
        ASSERT_EQ(kWhite, with.At(x, y)) << x << "," << y;
      }
    }
  }
  XFree(cursor);
  XCloseDisplay(d);
}

}  // namespace
