/*
 * Draws shapes on a 200 x 120 surface and checks the finished pixels by colour. A case goes
 * through Add, which takes surface pixels, then Frame, then At, CountRow or CountColumn; Clear
 * starts the next picture. Pixel (x, y) covers x to x + 1 and y to y + 1, which is why one-pixel
 * lines are placed at half coordinates. The last test draws nothing and checks width scaling
 * alone.
 */
#include "render/Rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FrameFixture.h"
#include "render/FrameDraw.h"

namespace {

using tavlatest::kBlack;
using tavlatest::kRed;
using tavlatest::Rgba;

auto Dark = [](Rgba p) { return p.dark(); };
auto Red = [](Rgba p) { return p.red(); };
auto NotWhite = [](Rgba p) { return !p.white(); };

class RasterizerTest : public tavlatest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetUpSurface(200, 120);
  }
};

TEST_F(RasterizerTest, LineWidthsAndCaps) {
  // Width 1: a one-pixel GL line along the centre of row 60.
  Add(tavla::kShapeLine, kBlack, 1, {20, 60.5f, 180, 60.5f});
  Frame();
  EXPECT_EQ(CountColumn(100, Dark), 1);
  EXPECT_TRUE(At(100, 60).dark());

  // Width 2: a quad over rows 59 and 60, ending at the end point.
  Clear();
  // Two pixels centred on y = 60 cover 59 to 61, so exactly rows 59 and 60.
  Add(tavla::kShapeLine, kBlack, 2, {20, 60, 180, 60});
  Frame();
  EXPECT_EQ(CountColumn(100, Dark), 2);
  EXPECT_TRUE(At(181, 59).white());
  EXPECT_TRUE(At(182, 60).white());

  // Width 6: round caps reach past both ends.
  Clear();
  Add(tavla::kShapeLine, kBlack, 6, {20, 60, 180, 60});
  Frame();
  EXPECT_EQ(CountColumn(100, Dark), 6);
  // The cap radius is half the width, 3: the right end reaches x = 183, so pixel 182 is dark and
  // 184 white, and the left end reaches 17.
  EXPECT_TRUE(At(182, 60).dark());
  EXPECT_TRUE(At(17, 59).dark());
  EXPECT_TRUE(At(184, 60).white());
}

TEST_F(RasterizerTest, RectangleOutlineHasClosedCornersAndFillCoversItsBox) {
  Add(tavla::kShapeRect, kBlack, 6, {40, 30, 160, 90});
  Frame();
  // The 6-pixel outline reaches 3 pixels outside the box, to 37 and 163 across and 27 and 93 down.
  // These points lie diagonally outside the box corners, so they are dark only if the joins are
  // filled in.
  for (auto [x, y] : {std::pair{38, 28}, {161, 28}, {38, 91}, {161, 91}}) EXPECT_TRUE(At(x, y).dark()) << x << "," << y;
  EXPECT_TRUE(At(100, 60).white());
  EXPECT_TRUE(At(34, 60).white());

  Clear();
  Add(tavla::kShapeRect, kRed, 1, {40, 30, 160, 90}, 1);
  Frame();
  EXPECT_TRUE(At(100, 60).red());
  EXPECT_TRUE(At(41, 31).red());
  EXPECT_TRUE(At(158, 88).red());
  EXPECT_TRUE(At(38, 60).white());
  EXPECT_TRUE(At(100, 92).white());
  EXPECT_EQ(CountRow(60, Red), 120);
}

TEST_F(RasterizerTest, DashedLineOf100PixelsHasThreeDashes) {
  Add(tavla::kShapeDashLine, kBlack, 1, {20, 60.5f, 120, 60.5f});
  Frame();
  // The samples fit dashes of 20 pixels with gaps of 20, starting at offsets 0, 40 and 80, and
  // keep clear of the dash ends; offset 105 is past the end of the line.
  for (int offset : {2, 10, 18, 42, 50, 58, 82, 90, 98}) EXPECT_TRUE(At(20 + offset, 60).dark()) << offset;
  for (int offset : {25, 30, 35, 65, 70, 75, 105}) EXPECT_TRUE(At(20 + offset, 60).white()) << offset;
}

TEST_F(RasterizerTest, LaserIsARedDotOfAtLeastSixteenPixelsWhateverItsColour) {
  Add(tavla::kShapeLaser, kBlack, 1, {100, 60});
  Frame();
  EXPECT_TRUE(At(100, 60).red());
  EXPECT_GE(CountRow(60, Red), 16);
  EXPECT_GE(CountColumn(100, Red), 16);
  EXPECT_LE(CountRow(60, NotWhite), 18);
}

TEST_F(RasterizerTest, PenStrokesOfAnyLengthAreDrawn) {
  constexpr int kPoints = 5000;
  std::vector<float> px;
  for (int i = 0; i < kPoints; ++i) {
    // Points lie 0.036 pixels apart. A stroke cut off after 4096 of them, say, would end near x =
    // 157 and leave the samples at 170 and 188 white.
    px.push_back(10 + 180.0f * i / (kPoints - 1));
    px.push_back(60);
  }
  Add(tavla::kShapePen, kBlack, 4, px);
  Frame();
  for (int x : {12, 100, 150, 170, 188}) EXPECT_TRUE(At(x, 60).dark()) << x;
  EXPECT_EQ(CountColumn(170, Dark), 4);
}

TEST_F(RasterizerTest, TranslucentSelfCrossingStrokeBlendsEachPixelOnce) {
  // An X drawn in one stroke: its two diagonals cross at (100, 60).
  Add(tavla::kShapePen, 0xFF000080u, 10, {20, 20, 180, 100, 180, 20, 20, 100});
  Frame();
  const Rgba single = At(60, 40), crossing = At(100, 60), corner = At(178, 60);
  EXPECT_GT(single.r, 240);
  // Alpha 128 over white leaves green at 127; a second blend at the crossing would bring it down
  // to about 63.
  EXPECT_NEAR(single.g, 127, 3);
  EXPECT_NEAR(crossing.g, single.g, 2);
  EXPECT_NEAR(corner.g, single.g, 2);

  // An opaque stroke over it hides it.
  Add(tavla::kShapeLine, kBlack, 10, {100, 40, 100, 80});
  Frame();
  EXPECT_TRUE(At(100, 60).dark());
}

TEST_F(RasterizerTest, OtherShapesFillTheirInteriors) {
  struct Case {
    int shape;
    int fill;
    std::vector<float> px;
    std::pair<int, int> inside, outside;
  };
  const Case cases[] = {
      {tavla::kShapeTriangle, 1, {100, 20, 160, 100}, {100, 60}, {60, 30}},
      {tavla::kShapeCircle, 1, {60, 60, 140, 60}, {100, 60}, {100, 15}},
      {tavla::kShapeEllipse, 1, {40, 40, 160, 80}, {100, 60}, {45, 42}},
      {tavla::kShapeArrow, 0, {20, 60, 180, 60}, {175, 60}, {175, 70}},
      {tavla::kShapeBlockArrow, 1, {20, 60, 180, 60}, {170, 60}, {30, 75}},
  };
  for (const Case& c : cases) {
    Clear();
    Add(c.shape, kBlack, 2, c.px, c.fill);
    Frame();
    EXPECT_TRUE(At(c.inside.first, c.inside.second).dark()) << "shape " << c.shape;
    EXPECT_TRUE(At(c.outside.first, c.outside.second).white()) << "shape " << c.shape;
  }
  // Outlines leave the inside empty.
  Clear();
  Add(tavla::kShapeCircle, kBlack, 2, {60, 60, 140, 60});
  Frame();
  EXPECT_TRUE(At(100, 60).white());
  // The two points are the ends of a diameter: centre (100, 60), radius 40, top at y = 20.
  EXPECT_TRUE(At(100, 20).dark() || At(100, 21).dark());
}

TEST_F(RasterizerTest, LineArrowWingsTrailTheTipAtThirtyDegrees) {
  Add(tavla::kShapeLineArrow, kBlack, 1, {20, 20.5f, 120, 20.5f});
  Frame();
  // Wings of 20 pixels at 30 degrees: halfway along, 8.7 pixels behind the
  // tip and 5 to each side.
  auto nearDark = [this](int x, int y) { return At(x, y).dark() || At(x, y - 1).dark() || At(x, y + 1).dark(); };
  EXPECT_TRUE(nearDark(111, 15));
  EXPECT_TRUE(nearDark(111, 25));
  EXPECT_TRUE(nearDark(104, 11));
  EXPECT_TRUE(nearDark(104, 29));
  EXPECT_TRUE(At(111, 35).white());
  EXPECT_TRUE(At(125, 20).white());
}

TEST(ScaleLineWidthTest, KeepsProportionAndNeverGoesBelowOnePixel) {
  // 4 * 500 / 1000 = 2, while 4 * 100 / 1000 = 0.4 is raised to 1. A zero in either of the last
  // two arguments leaves the width as it was.
  EXPECT_FLOAT_EQ(tavla::ScaleLineWidth(4, 1000, 500), 2.0f);
  EXPECT_FLOAT_EQ(tavla::ScaleLineWidth(4, 1000, 100), 1.0f);
  EXPECT_FLOAT_EQ(tavla::ScaleLineWidth(4, 0, 100), 4.0f);
  EXPECT_FLOAT_EQ(tavla::ScaleLineWidth(7, 500, 0), 7.0f);
}

}  // namespace
