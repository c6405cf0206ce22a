/*
 * Checks how a protobuf DrawData message is turned into a GLDrawData, how the owner's user id is
 * cut out of a drawId, and how four colour channels pack into one 32-bit value. The tests need no
 * engine, as they work on plain values.
 */
#include "GLDrawData.h"

#include <gtest/gtest.h>

#include "rpc_interface.pb.h"

using tavla::GLDrawData;

namespace {

TEST(GLDrawData, FromDrawDataTakesOnlyPresentFields) {
  DrawData bare;
  GLDrawData plain(bare);
  EXPECT_EQ(plain.shapeType, tavla::kShapePen);
  EXPECT_EQ(plain.color, 255);
  EXPECT_EQ(plain.lineStyle, 1);
  EXPECT_EQ(plain.lineSize, 1);
  EXPECT_EQ(plain.isShow, 1);
  EXPECT_EQ(plain.fontInfo, nullptr);

  DrawData text;
  text.set_drawid("7-0-1-3-u-9");
  text.set_shapetype(tavla::kShapeText);
  text.set_color(-16776961);
  text.set_linesize(24);
  text.set_isfinal(true);
  text.set_isfill(true);
  // The undo flag arrives inverted: isundo true must come out as isShow 0.
  text.set_isundo(true);
  text.set_drawareawidth(800);
  text.set_drawareaheight(600);
  text.set_fonttext("hi");
  text.set_fonttype("a.ttf");
  text.add_coordinates(0.5f);
  text.add_coordinates(-0.5f);
  text.set_timestamp(99);
  GLDrawData mark(text);
  EXPECT_EQ(mark.drawId, "7-0-1-3-u-9");
  EXPECT_EQ(mark.color, -16776961);
  EXPECT_EQ(mark.lineSize, 24);
  EXPECT_EQ(mark.isFinal, 1);
  EXPECT_EQ(mark.isFill, 1);
  EXPECT_EQ(mark.isShow, 0);
  EXPECT_EQ(mark.isSynced, 0);
  EXPECT_EQ(mark.drawAreaWidth, 800);
  ASSERT_NE(mark.fontInfo, nullptr);
  EXPECT_EQ(mark.fontInfo->fontText, "hi");
  EXPECT_EQ(mark.fontInfo->fontType, "a.ttf");
  EXPECT_EQ(mark.fontInfo->textureId, -1);
  EXPECT_EQ(mark.points, (std::vector<float>{0.5f, -0.5f}));

  // An undefined line style arrives as an unknown field: the default stays.
  DrawData styled;
  // 0x40 is the protobuf tag for field 8 with a varint value (8 << 3), and 3 is that value. The
  // explicit length keeps the string at exactly these two bytes.
  ASSERT_TRUE(styled.ParseFromString(std::string("\x40\x03", 2)));
  EXPECT_EQ(GLDrawData(styled).lineStyle, 1);
  // Font fields of a shape that is not text are not kept.
  DrawData pen;
  pen.set_fonttext("x");
  EXPECT_EQ(GLDrawData(pen).fontInfo, nullptr);
}

TEST(GLDrawData, OwnerOfDrawId) {
  const struct {
    const char* drawId;
    const char* owner;
  } cases[] = {
      {"12-0-1-1-u1-1700000000", "u1"},
      {"12-0-1-1-t-user-1-1700000000", "t-user-1"},
      {"12-0-1-1--1700000000", ""},
      {"12-0-1-1-1700000000", ""},
      {"12-0-1", ""},
      {"", ""},
      {"-----", ""},
      {"a-b-c-d-e-f-g", "e-f"},
  };
  // The owner lies between the fourth '-' and the last one, so "a-b-c-d-e-f-g" gives "e-f". Where
  // both are the same dash, as in "12-0-1-1-1700000000", the owner is empty.
  for (const auto& c : cases) EXPECT_EQ(tavla::getDrawIdOwner(c.drawId), c.owner) << c.drawId;
  const std::string longUser(200, 'x');
  // A long owner is cut: 200 characters come back as 125.
  EXPECT_EQ(tavla::getDrawIdOwner("1-2-3-4-" + longUser + "-5").size(), 125u);
}

TEST(GLDrawData, ColorPacking) {
  tavla::ColorRGBA fresh;
  EXPECT_EQ(fresh.rgba, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(fresh.r, 1.0f);
  tavla::ColorRGBA laser;
  laser.set(255, 0, 0, 255);
  // Red sits in the top byte and alpha in the lowest: 255, 0, 0, 255 packs to 0xFF0000FF, which is
  // -16776961 as a signed int.
  EXPECT_EQ(static_cast<int32_t>(laser.rgba), -16776961);
  EXPECT_FLOAT_EQ(laser.g, 0.0f);
  tavla::ColorRGBA black;
  black.set(0, 0, 0, 255);
  EXPECT_EQ(black.rgba, 255u);
}

}  // namespace
