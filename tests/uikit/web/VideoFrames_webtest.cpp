// Members' pictures in a real page: the video back-end in the web process
// gets player pictures of two members from threads of their own and the
// frame sink draws each into its member's canvas; the page reads the
// pixels back.

#include <gtest/gtest.h>

#include <cstdlib>

#include "room_page_fixture.h"

namespace {

constexpr unsigned kTeacher = 1001;
constexpr unsigned kStudent = 1002;

class VideoFramesTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    // The sink's array buffers wrap native bytes; WebKit's web process
    // aborts when such a buffer would switch its primitive cage off, unless
    // the cage is off from the process's start.
    setenv("GIGACAGE_ENABLED", "0", 1);
    RoomPageTest::SetUp();
    const std::string script =
        "<canvas id='c1' width='64' height='36'></canvas><canvas id='c2' width='64' height='36'></canvas>"
        "<script>var resolutions = [];"
        "function pixel(id, x, y) { return Array.prototype.slice.call("
        "  document.getElementById(id).getContext('2d').getImageData(x, y, 1, 1).data).join(','); }"
        "</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    ASSERT_TRUE(PumpUntil([&] { return Eval("typeof qorMediaModule") == "\"object\""; }));
    Run("qorMediaModule.onUserResolution = function(uid) { resolutions.push(uid); }");
    ASSERT_EQ("true", Eval("qortest.watchVideo(" + std::to_string(kTeacher) + ", 'c1')"));
    ASSERT_EQ("true", Eval("qortest.watchVideo(" + std::to_string(kStudent) + ", 'c2')"));
  }
  void TearDown() override {
    RoomPageTest::TearDown();
    unsetenv("GIGACAGE_ENABLED");
  }
};

TEST_F(VideoFramesTest, EachMembersPictureIsDrawnIntoItsCanvas) {
  // Red | green for the teacher, blue | white for the student, at 64 x 36.
  Run("qortest.playerFrame(" + std::to_string(kTeacher) + ", 64, 36, 0xff0000, 0x00ff00)");
  Run("qortest.playerFrame(" + std::to_string(kStudent) + ", 64, 36, 0x0000ff, 0xffffff)");
  ASSERT_TRUE(PumpUntil([&] {
    return Eval("pixel('c1', 10, 18)") == "\"255,0,0,255\"" && Eval("pixel('c2', 50, 18)") == "\"255,255,255,255\"";
  }));
  EXPECT_EQ("\"0,255,0,255\"", Eval("pixel('c1', 50, 18)"));
  EXPECT_EQ("\"0,0,255,255\"", Eval("pixel('c2', 10, 18)"));
  // The array buffer is the frame's bytes, and a copy that the next frame
  // leaves alone.
  Run("window.firstBuffer = c1._arrayBuffer");
  EXPECT_EQ("\"255,0,0,255\"", Eval("Array.prototype.slice.call(new Uint8Array(firstBuffer, 0, 4)).join(',')"));
  EXPECT_EQ("9216", Eval("firstBuffer.byteLength"));
  // One notice per member.
  ASSERT_TRUE(PumpUntil([&] { return Eval("resolutions.length") == "2"; }));
  EXPECT_EQ("[1001,1002]", Eval("resolutions"));
  // A fresh registration takes the next frame at once (no 50 ms wait) and
  // raises the notice again.
  ASSERT_EQ("true", Eval("qortest.watchVideo(" + std::to_string(kTeacher) + ", 'c1')"));
  Run("qortest.playerFrame(" + std::to_string(kTeacher) + ", 64, 36, 0x00ff00, 0xff0000)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("pixel('c1', 10, 18)") == "\"0,255,0,255\""; }));
  EXPECT_EQ("\"255,0,0,255\"", Eval("Array.prototype.slice.call(new Uint8Array(firstBuffer, 0, 4)).join(',')"));
  EXPECT_EQ("\"0,255,0,255\"", Eval("Array.prototype.slice.call(new Uint8Array(c1._arrayBuffer, 0, 4)).join(',')"));
  ASSERT_TRUE(PumpUntil([&] { return Eval("resolutions.length") == "3"; }));
  EXPECT_EQ("[1001,1002,1001]", Eval("resolutions"));
}

}  // namespace
