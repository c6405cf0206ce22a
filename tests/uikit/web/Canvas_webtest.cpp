// A student's canvas in a real page: frames handed in from producer threads
// in WebKit's web process reach the page's "lessonContent" canvas through
// the canvas bridge, each drawing in a block that the page's buffer owns
// without a copy (the web process's engine aborts on a buffer over memory
// outside its cage, so this runs with the cage as WebKit sets it up); the
// page reads the pixels back.

#include <gtest/gtest.h>

#include <string>

#include "room_page_fixture.h"

namespace {

constexpr int kPpt = 2;
constexpr int kMp4 = 4;

class CanvasPageTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(
        "<canvas id='lessonContent' width='64' height='36'></canvas>"
        "<script>function pixel(x, y) { return Array.prototype.slice.call("
        "  lessonContent.getContext('2d').getImageData(x, y, 1, 1).data).join(','); }</script>"));
    ASSERT_TRUE(PumpUntil([&] { return Eval("typeof qorcanvas") == "\"object\""; }));
    Run("qorcanvas.show()");
  }
  bool Shows(const std::string& left, const std::string& right) {
    return PumpUntil([&] { return Eval("pixel(10, 18)") == "\"" + left + "\"" && Eval("pixel(50, 18)") == "\"" + right + "\""; });
  }
};

TEST_F(CanvasPageTest, SlidesUnderTheWhiteboardAndVideoFramesAreDrawnIntoTheCanvas) {
  // Slides: the whiteboard is red ink on the left, clear on the right; the
  // slide is blue, then green, under it.
  Run("qorcanvas.course(500, " + std::to_string(kPpt) + ")");
  Run("qorcanvas.frame(0, 64, 36, 0xff0000, 255, 0x000000, 0)");
  Run("qorcanvas.frame(500, 64, 36, 0x0000ff, 255, 0x0000ff, 255)");
  ASSERT_TRUE(Shows("255,0,0,255", "0,0,255,255"));
  Run("qorcanvas.frame(500, 64, 36, 0x00ff00, 255, 0x00ff00, 255)");
  ASSERT_TRUE(Shows("255,0,0,255", "0,255,0,255"));
  // A translucent board blends: (255 x 100 + 0 x 156) >> 8 = 99 of red.
  Run("qorcanvas.frame(0, 64, 36, 0xff0000, 100, 0xff0000, 100)");
  ASSERT_TRUE(Shows("99,155,0,255", "99,155,0,255"));

  // A video course: its frames as they come, of a new size.
  Run("qorcanvas.course(600, " + std::to_string(kMp4) + ")");
  Run("qorcanvas.frame(600, 32, 18, 0xffffff, 255, 0x000000, 255)");
  ASSERT_TRUE(Shows("255,255,255,255", "0,0,0,255"));
  EXPECT_GT(std::stoi(Eval("qorcanvas.outstanding()")), 0);
}

}  // namespace
