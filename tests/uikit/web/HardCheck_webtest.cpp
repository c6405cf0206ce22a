// The media object's device-check object in WebKit's web processes: the
// result one page leaves for another, its argument checks, the verdicts
// over injected measurements and the audio device changes that reach the
// pages while a device-check object lives.

#include <gtest/gtest.h>

#include <string>

#include "room_page_fixture.h"

namespace {

class HardCheckPageTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script =
        "<script>var got = []; function threw(f) { try { var r = f(); return r === undefined ? 'undefined' : r; }"
        " catch (e) { return 'E:' + e.message; } }</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    ASSERT_TRUE(PumpUntil([&] { return Eval(1, "typeof qorMediaModule.hardCheck") == "\"object\""; }));
  }
  void TearDown() override {
    if (browser_) Run("qormedia.machine(0)");
    RoomPageTest::TearDown();
  }
  int Lines(const std::string& part) { return std::stoi(Eval("qortest.lines(" + Quote(part) + ").length")); }
  std::string LastLine(const std::string& part) { return Eval("qortest.lines(" + Quote(part) + ").slice(-1)[0]"); }
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return out + "'";
  }
};

TEST_F(HardCheckPageTest, OnePageLeavesTheResultForAnother) {
  EXPECT_EQ(Eval("qorMediaModule.hardCheck.GetResult()"), "\"{\\n\\t\\\"infor\\\" : \\\"\\\",\\n\\t\\\"result\\\" : 0\\n}\\n\"");
  struct Case {
    const char* call;
    const char* text;
  };
  for (const Case& c : {Case{"SetResult(3)", "Invalid arguments; first param is integer "},
                        Case{"SetResult('3', 'x')", "Invalid arguments; first param is integer "},
                        Case{"SetResult(1.5, 'x')", "Invalid arguments; first param is integer "},
                        Case{"SetResult(3, 4)", "Invalid arguments; second expecting a string"}}) {
    EXPECT_EQ(Eval("threw(function() { return qorMediaModule.hardCheck." + std::string(c.call) + "; })"),
              "\"E:" + std::string(c.text) + "\"")
        << c.call;
    EXPECT_EQ(LastLine(c.text), "\"ERROR " + std::string(c.text) + "\"") << c.call;
  }
  EXPECT_EQ(Eval(1, "qorMediaModule.hardCheck.GetResult()"),
            "\"{\\n\\t\\\"infor\\\" : \\\"\\\",\\n\\t\\\"result\\\" : 0\\n}\\n\"");
  EXPECT_EQ(Eval("threw(function() { return qorMediaModule.hardCheck.SetResult(3, 'x'); })"), "\"undefined\"");
  EXPECT_EQ(Eval(1, "qorMediaModule.hardCheck.GetResult()"),
            "\"{\\n\\t\\\"infor\\\" : \\\"x\\\",\\n\\t\\\"result\\\" : 3\\n}\\n\"");
  EXPECT_EQ(LastLine("Execute SetResult"), "\"DEBUG Execute SetResult([3,\\\"x\\\"])\"");

  // An ordinary property, and the methods still answer.
  EXPECT_EQ(Eval("(function() { qorMediaModule.hardCheck.note = 'n'; return qorMediaModule.hardCheck.note +"
                 " typeof qorMediaModule.hardCheck.GetOS(); })()"),
            "\"nstring\"");
  const std::string os = Eval("qorMediaModule.hardCheck.GetOS()");
  EXPECT_NE(os.find(" (64 bit)\""), std::string::npos) << os;
  EXPECT_EQ(LastLine("返回值 "), "\"DEBUG 返回值 " + os.substr(1, os.size() - 2) + "\"");
}

TEST_F(HardCheckPageTest, VerdictsFollowTheMeasurements) {
  struct Case {
    int mhz;
    double memory, disk;
    const char* role;
    int verdict;
  };
  for (const Case& c : {Case{1200, 4, 4, "", 0}, Case{1200, 4, 4, "-1", 0}, Case{1200, 4, 4, "1", 0},
                        Case{1200, 4, 4, "2", 1}, Case{450, 4, 4, "2", 0}, Case{2000, 1.5, 4, "2", 0},
                        Case{2000, 4, 1.5, "1", 0}, Case{2000, 4, 4, "1", 1}}) {
    Run("qormedia.machine(" + std::to_string(c.mhz) + ", " + std::to_string(c.memory) + ", " +
        std::to_string(c.disk) + ")");
    EXPECT_EQ(Eval("qorMediaModule.hardCheck.GetOSCheckStatus(" + std::string(c.role) + ")"),
              std::to_string(c.verdict))
        << c.mhz << " MHz " << c.memory << " " << c.disk << " role " << c.role;
    EXPECT_EQ(LastLine("返回值"), "\"DEBUG 返回值" + std::to_string(c.verdict) + "\"");
  }
}

TEST_F(HardCheckPageTest, DeviceChangesReachEveryPageWhileAnObjectLives) {
  const std::string store =
      "qorMediaModule.onMediaDeviceChangedNtf = function() { got.push([].slice.call(arguments)); }";
  Run(store);
  Run(1, store);
  Run("qormedia.endpoint('{0.0.1.00000000}.{x}', 1)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1" && Eval(1, "got.length") == "1"; }));
  EXPECT_EQ(Eval("got[0]"), "[\"{0.0.1.00000000}.{x}\",1,2]");
  EXPECT_EQ(Eval(1, "got[0]"), "[\"{0.0.1.00000000}.{x}\",1,2]");
  // Two objects, one registration.
  EXPECT_EQ(Lines("DEBUG RegisterMediaDeviceChangedCallBack: "),
            Lines("DEBUG UnRegisterMediaDeviceChangedCallBack: ") + 1);

  // The frame's object goes; the page still hears changes.
  Run("document.getElementsByTagName('iframe')[0].remove()");
  ASSERT_TRUE(PumpUntil([&] { return Eval("document.getElementsByTagName('iframe').length") == "0"; }));
  Run("qormedia.endpoint('{0.0.1.00000000}.{x}', 4)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "2"; }));
  EXPECT_EQ(Eval("got[1]"), "[\"{0.0.1.00000000}.{x}\",0,2]");
}

}  // namespace
