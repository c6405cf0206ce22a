// Members' pictures in a real page: the page sets up two members' canvases
// through the media module, the video back-end in the web process (audience,
// frame-observer mode) gets a member list naming a teacher and a student and
// starts a player for each, and pictures that each player hands over from a
// thread of its own are drawn into the member's canvas; the page reads the
// pixels back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "room_page_fixture.h"

namespace {

constexpr unsigned kTeacher = 1001;
constexpr unsigned kStudent = 1002;

class VideoFramesTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script =
        "<canvas id='c1' width='64' height='36'></canvas><canvas id='c2' width='64' height='36'></canvas>"
        "<script>var resolutions = [];"
        "function pixel(id, x, y) { return Array.prototype.slice.call("
        "  document.getElementById(id).getContext('2d').getImageData(x, y, 1, 1).data).join(','); }"
        "function watch(uid, id) {"
        "  qorMediaModule.SetupRemoteVideo({uid: uid, view: document.getElementById(id)}); return true; }"
        "</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    ASSERT_TRUE(PumpUntil([&] { return Eval("typeof qorMediaModule") == "\"object\""; }));
    Run("qorMediaModule.onUserResolution = function(uid) { resolutions.push(uid); }");
    ASSERT_EQ("true", Eval("watch(" + std::to_string(kTeacher) + ", 'c1')"));
    ASSERT_EQ("true", Eval("watch(" + std::to_string(kStudent) + ", 'c2')"));
    Run("qortest.memberList(" + std::to_string(kTeacher) + ", " + std::to_string(kStudent) + ")");
  }
};

TEST_F(VideoFramesTest, EachMembersPictureIsDrawnIntoItsCanvas) {
  // Red | green on the teacher's player, blue | white on the student's, at
  // 64 x 36: each player names its member.
  Run("qortest.playerFrame(0, 64, 36, 0xff0000, 0x00ff00)");
  Run("qortest.playerFrame(1, 64, 36, 0x0000ff, 0xffffff)");
  ASSERT_TRUE(PumpUntil([&] {
    return Eval("pixel('c1', 10, 18)") == "\"255,0,0,255\"" && Eval("pixel('c2', 50, 18)") == "\"255,255,255,255\"";
  }));
  EXPECT_EQ("\"0,255,0,255\"", Eval("pixel('c1', 50, 18)"));
  EXPECT_EQ("\"0,0,255,255\"", Eval("pixel('c2', 10, 18)"));
  // The buffer the frames are written into is not left with the page.
  EXPECT_EQ("true", Eval("c1._arrayBuffer === undefined"));
  // One notice per member.
  ASSERT_TRUE(PumpUntil([&] { return Eval("resolutions.length") == "2"; }));
  EXPECT_EQ("[1001,1002]", Eval("resolutions"));
  // A fresh set-up takes the next frame at once (no 50 ms wait) and raises
  // the notice again.
  ASSERT_EQ("true", Eval("watch(" + std::to_string(kTeacher) + ", 'c1')"));
  Run("qortest.playerFrame(0, 64, 36, 0x00ff00, 0xff0000)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("pixel('c1', 10, 18)") == "\"0,255,0,255\""; }));
  EXPECT_EQ("\"255,0,0,255\"", Eval("pixel('c1', 50, 18)"));
  ASSERT_TRUE(PumpUntil([&] { return Eval("resolutions.length") == "3"; }));
  EXPECT_EQ("[1001,1002,1001]", Eval("resolutions"));
}

// The media module's canvas set-up refuses what is not a canvas record.
TEST_F(VideoFramesTest, SetUpArgumentsAreChecked) {
  Run("window.thrown = function(f) { try { f(); return 'none'; } catch (e) { return String(e.message || e); } }");
  for (const auto& [call, text] : std::vector<std::pair<std::string, std::string>>{
           {"qorMediaModule.SetupRemoteVideo(5)", "Invalid arguments; first param is canvas object"},
           {"qorMediaModule.SetupRemoteVideo({view: null})", "Invalid arguments; uid property must uint value"},
           {"qorMediaModule.SetupRemoteVideo({uid: 7})", "Invalid arguments; must has view property, need canvas object "},
           {"qorMediaModule.SetupLocalVideo({})", "Invalid arguments; must has view property, need canvas object"},
           {"qorMediaModule.SetupLocalVideo(5)", "Invalid arguments; first param is canvas object"},
           {"qorMediaModule.SetupLocalVideo(null)", "none"},
       })
    EXPECT_EQ("\"" + text + "\"", Eval("thrown(function() { " + call + "; })")) << call;
  // A null view withdraws the member's canvas: its pictures are no longer
  // drawn.
  Run("qorMediaModule.SetupRemoteVideo({uid: " + std::to_string(kStudent) + ", view: null})");
  Run("qortest.playerFrame(1, 64, 36, 0x0000ff, 0xffffff)");
  Run("qortest.playerFrame(0, 64, 36, 0xff0000, 0x00ff00)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("pixel('c1', 10, 18)") == "\"255,0,0,255\""; }));
  EXPECT_EQ("\"0,0,0,0\"", Eval("pixel('c2', 10, 18)"));
}

}  // namespace
