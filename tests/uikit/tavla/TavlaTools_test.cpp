// The page's tools, colours and board commands as the whiteboard library
// draws them: every check reads the stroke in the shared frame the plug-in
// paints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tavla_fixture.h"

namespace {

using tavlatest::TavlaMgrTest;

struct Rgb {
  int r, g, b;
};

// Coverage of a pixel between the background (0) and the ink (1), by the
// channel that differs most.
double Coverage(const std::vector<uint8_t>& px, int width, int x, int y, Rgb bg, Rgb ink) {
  const size_t at = (static_cast<size_t>(y) * width + x) * 4;
  if (at + 3 >= px.size()) return 0;
  const int d[3] = {ink.r - bg.r, ink.g - bg.g, ink.b - bg.b};
  const int v[3] = {px[at] - bg.r, px[at + 1] - bg.g, px[at + 2] - bg.b};
  int c = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(d[i]) > std::abs(d[c])) c = i;
  if (d[c] == 0) return 0;
  return std::clamp(static_cast<double>(v[c]) / d[c], 0.0, 1.0);
}

// Width of ink crossing column x between rows y0 and y1: the sum of the
// coverages, which antialiased edges do not change.
double Thickness(const std::vector<uint8_t>& px, int width, int x, int y0, int y1, Rgb bg, Rgb ink) {
  double sum = 0;
  for (int y = y0; y < y1; ++y) sum += Coverage(px, width, x, y, bg, ink);
  return sum;
}

// The pixel of the column whose colour lies furthest from the background.
Rgb Core(const std::vector<uint8_t>& px, int width, int x, int y0, int y1, Rgb bg) {
  Rgb best = bg;
  int far = -1;
  for (int y = y0; y < y1; ++y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    const int d = std::abs(px[at] - bg.r) + std::abs(px[at + 1] - bg.g) + std::abs(px[at + 2] - bg.b);
    if (d > far) {
      far = d;
      best = Rgb{px[at], px[at + 1], px[at + 2]};
    }
  }
  return best;
}

// The ink of a colour laid over the background at alpha / 255.
Rgb Over(Rgb ink, int alpha, Rgb bg) {
  auto mix = [&](int i, int b) { return static_cast<int>(std::lround((i * alpha + b * (255 - alpha)) / 255.0)); };
  return Rgb{mix(ink.r, bg.r), mix(ink.g, bg.g), mix(ink.b, bg.b)};
}

bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Text(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};

TEST_F(TavlaMgrTest, EachToolDrawsItsWidthAndAlphaInTheSharedFrame) {
  JoinPreparing();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(lines_->WaitFor("tavla filemapping success. name = "));
  qor::_qor_course_mem frames;
  ASSERT_TRUE(OpenFrames(&frames));
  std::vector<uint8_t> px;
  qor::FrameHeader header{};
  ASSERT_TRUE(WaitFrame(frames, 0, &px, &header, [](const std::vector<uint8_t>&, int, int) { return true; }));
  const int w = header.width;
  const Rgb bg{px[(20 * w + 20) * 4], px[(20 * w + 20) * 4 + 1], px[(20 * w + 20) * 4 + 2]};
  uint64_t last = header.counter;

  // Draws with the current tool and waits for the frame in which column 400
  // crosses ink of that colour and width between band0 and band1 (a frame
  // drawn while the pointer still moves may show less of it).
  auto stroke = [&](int x0, int y0, int x1, int y1, int band0, int band1, Rgb ink, double width,
                    double tolerance) {
    Stroke(x0, y0, x1, y1);
    double seen = 0;
    Rgb core = bg;
    const bool found = WaitFrame(frames, last, &px, &header, [&](const std::vector<uint8_t>& p, int fw, int) {
      seen = Thickness(p, fw, 400, band0, band1, bg, ink);
      core = Core(p, fw, 400, band0, band1, bg);
      return std::abs(seen - width) <= tolerance && Near(ink, core, 8);
    });
    last = header.counter;
    return found ? ::testing::AssertionSuccess()
                 : ::testing::AssertionFailure() << "width " << seen << ", colour " << Text(core) << " for a stroke at "
                                                 << y0 << ", expected " << width << " in " << Text(ink);
  };

  // The pen: 2 pixels, opaque.
  mgr()->SetPaintColor("#ff0000");
  EXPECT_TRUE(stroke(200, 60, 600, 60, 40, 80, kRed, 2.0, 0.5));

  // Shapes 2 (line), 3 (rectangle), 5 (circle) and 6 (ellipse): 2 pixels.
  struct Shape {
    int mode, x0, y0, x1, y1, band0, band1;
  };
  for (const Shape& s : {Shape{2, 200, 110, 600, 110, 95, 125}, Shape{3, 200, 150, 600, 200, 140, 160},
                         Shape{5, 400, 260, 400, 230, 220, 240}, Shape{6, 200, 280, 600, 330, 270, 290}}) {
    mgr()->OnSelectPaintMode(s.mode, 0, true);
    EXPECT_EQ(s.mode, mgr()->GetPaintMode());
    EXPECT_TRUE(stroke(s.x0, s.y0, s.x1, s.y1, s.band0, s.band1, kRed, 2.0, 0.5)) << "shape " << s.mode;
  }

  // The fluorescent pen: 15 pixels at alpha 144, in the current colour.
  mgr()->OnSelectPaintMode(100, 0, true);
  EXPECT_TRUE(stroke(200, 370, 600, 370, 350, 390, Over(kRed, 144, bg), 15.0, 1.0));
  // A new colour keeps the tool's width and alpha.
  mgr()->SetPaintColor("#00ff00");
  EXPECT_TRUE(stroke(200, 410, 600, 410, 390, 430, Over(kGreen, 144, bg), 15.0, 1.0));

  // Mode 11, colours without "#" or too short, and an unknown command leave
  // the tool as it is.
  mgr()->OnSelectPaintMode(11, 9, false);
  EXPECT_EQ(1, lines_->Count("OnSelectPaintMode : 11, param : 9"));
  mgr()->SetPaintColor("00ff00ab");
  mgr()->SetPaintColor("#0f0");
  mgr()->CanvasOperation("TAVLA_NOTHING");
  EXPECT_EQ(100, mgr()->GetPaintMode());
  EXPECT_TRUE(stroke(200, 450, 600, 450, 430, 470, Over(kGreen, 144, bg), 15.0, 1.0));

  // Revoke takes the last stroke away, and only it.
  const Rgb fluorescent = Over(kGreen, 144, bg);
  mgr()->CanvasOperation("TAVLA_REVOKE");
  ASSERT_TRUE(WaitFrame(frames, last, &px, &header, [&](const std::vector<uint8_t>& p, int width, int) {
    return Thickness(p, width, 400, 430, 470, bg, fluorescent) < 0.5;
  }));
  last = header.counter;
  EXPECT_NEAR(15.0, Thickness(px, w, 400, 390, 430, bg, fluorescent), 1.0);

  // The eraser clears what it passes over.
  mgr()->CanvasOperation("TAVLA_ERASER");
  EXPECT_EQ(0, mgr()->GetPaintMode());
  Stroke(400, 20, 400, 100);
  ASSERT_TRUE(WaitFrame(frames, last, &px, &header, [&](const std::vector<uint8_t>& p, int width, int) {
    return Thickness(p, width, 400, 40, 80, bg, kRed) < 0.5;
  }));
  last = header.counter;
  EXPECT_NEAR(2.0, Thickness(px, w, 300, 40, 80, bg, kRed), 0.5);

  // Clearing empties the page.
  mgr()->CanvasOperation("TAVLA_CLEARUP");
  ASSERT_TRUE(WaitFrame(frames, last, &px, &header, [&](const std::vector<uint8_t>& p, int width, int) {
    for (int x : {300, 400, 500})
      if (Thickness(p, width, x, 30, 480, bg, kRed) + Thickness(p, width, x, 30, 480, bg, fluorescent) >= 0.5)
        return false;
    return true;
  }));
}

}  // namespace
