// The video event observer's slots, raised from threads of the test,
// reaching the page's media object with their business data, logs and
// telemetry.

#include <gtest/gtest.h>

#include <string>

#include "room_page_fixture.h"

namespace {

class VideoEventsPageTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script =
        "<script>var got = [];"
        " function listen(names) { names.forEach(function(n) { qorMediaModule[n] = function() {"
        "   got.push([n].concat([].slice.call(arguments))); }; }); }</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    ASSERT_TRUE(PumpUntil([&] { return Eval("typeof qorMediaModule") == "\"object\""; }));
    Run("listen(['onError', 'onJoinChannelSuccess', 'onRejoinChannelSuccess', 'onLeaveChannel',"
        " 'onClientRoleChanged', 'onUserJoined', 'onUserOffline', 'onUserEnableLocalVideo', 'onUserMuteVideo',"
        " 'onUserMuteAudio', 'onAudioInputVolumeIndication', 'onMediaDeviceChangedNtf', 'onTestNetworkStateRsp',"
        " 'onUserResolution', 'onNetworkQualityNtf', 'onWarning'])");
  }
  int Lines(const std::string& part) { return std::stoi(Eval("qortest.lines(" + Quote(part) + ").length")); }
  std::string LastLine(const std::string& part) { return Eval("qortest.lines(" + Quote(part) + ").slice(-1)[0]"); }
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return out + "'";
  }
  // Raises the slot and waits for the page to have `count` events.
  std::string Raise(const std::string& slot, const std::string& args, int count) {
    Run("qormedia.observe(" + Quote(slot) + ", " + args + ")");
    EXPECT_TRUE(PumpUntil([&] { return Eval("got.length") == std::to_string(count); })) << slot;
    return Eval("got[" + std::to_string(count - 1) + "]");
  }
  bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }
};

TEST_F(VideoEventsPageTest, ChannelEventsKeepTheJoinedFlagAndTelemetry) {
  // Ignored slots raise nothing: a later event arrives first.
  Run("qormedia.observe('onWarning', [1, 'x']); qormedia.observe('onClientRoleChange', [2, 1])");
  EXPECT_EQ(Lines("onWarning("), 0);
  EXPECT_EQ(Lines("onClientRoleChange("), 0);
  EXPECT_EQ(Raise("onError", "[5, null]", 1), "[\"onError\",5]");
  EXPECT_EQ(LastLine("onError(err:"), "\"DEBUG onError(err:5, msg:NULL)\"");
  const std::string error = LastLine("tag : zud_Video");
  EXPECT_TRUE(Has(error, "level : 1, func : V8VideoEventObserver::onError")) << error;
  EXPECT_TRUE(Has(error, "code : 5, msg : NULL")) << error;

  Run("qormedia.busi('', 0, 0, '')");
  EXPECT_EQ(Raise("onJoinChannelSuccess", "[null, 7, 30]", 2), "[\"onJoinChannelSuccess\",\"\",7,30]");
  EXPECT_EQ(Eval("qormedia.joined()"), "true");
  EXPECT_TRUE(Has(LastLine("func : JoinChannel"), "code : 3020000, msg : \"")) << LastLine("func : JoinChannel");
  // The flag is set before the telemetry goes out.
  EXPECT_EQ(Raise("onLeaveChannel", "[]", 3),
            "[\"onLeaveChannel\",{\"duration\":0,\"txBytes\":0,\"rxBytes\":0,\"txKBitRate\":0,\"rxKBitRate\":0,"
            "\"rxAudioKBitRate\":0,\"txAudioKBitRate\":0,\"rxVideoKBitRate\":0,\"txVideoKBitRate\":0,"
            "\"lastmileDelay\":0,\"userCount\":0,\"cpuAppUsage\":0,\"cpuTotalUsage\":0}]");
  EXPECT_EQ(Eval("qormedia.joined()"), "false");
  EXPECT_EQ(Lines("LeaveSigal: onLeaveChannel "), 1);
  EXPECT_TRUE(Has(LastLine("func : OnLeaveChannel"), "code : 3020002"));
  const int telemetry = Lines("tag : zud_interactive");
  EXPECT_EQ(Raise("onRejoinChannelSuccess", "['c', 8, 1]", 4), "[\"onRejoinChannelSuccess\",\"c\",8,1]");
  EXPECT_EQ(Eval("qormedia.joined()"), "true");
  EXPECT_EQ(Lines("tag : zud_interactive"), telemetry);

  EXPECT_EQ(Raise("onUserJoined", "[4294967295, 1, 2]", 5), "[\"onUserJoined\",-1,1,2]");
  EXPECT_TRUE(Has(LastLine("func : onUserJoined"), "code : 3020008, msg : 4294967295"));
  EXPECT_TRUE(Has(LastLine("onUserJoined(uid:"), "onUserJoined(uid:4294967295, elapsed:1,role:2); now teacher "));
  EXPECT_EQ(Raise("onClientRoleChanged", "[2, 1]", 6), "[\"onClientRoleChanged\",2,1]");
  EXPECT_TRUE(Has(LastLine("func : onClientRoleChanged"), "code : 3020002, msg : oldRole : 2, newRole : 1"));
  EXPECT_EQ(Raise("onUserOffline", "[9, 1]", 7), "[\"onUserOffline\",9,1]");
  EXPECT_TRUE(Has(LastLine("func : onUserOffline"), "code : 3020009, msg : 9"));
  Run("qormedia.observe('onLeaveChannel', [])");
}

TEST_F(VideoEventsPageTest, MemberEventsVolumesAndNetworkTexts) {
  EXPECT_EQ(Raise("onUserEnableLocalVideo", "[9, true]", 1), "[\"onUserEnableLocalVideo\",9,true]");
  EXPECT_TRUE(Has(LastLine("tag : camerastatus"), "event : EVENT_CLASS_OPEN_RENDER_VIDEO"));
  EXPECT_TRUE(Has(LastLine("tag : camerastatus"), "code : 6060518"));
  EXPECT_EQ(Raise("onUserEnableLocalVideo", "[9, false]", 2), "[\"onUserEnableLocalVideo\",9,false]");
  EXPECT_TRUE(Has(LastLine("tag : camerastatus"), "event : EVENT_CLASS_CLOSE_RENDER_VIDEO"));
  EXPECT_TRUE(Has(LastLine("tag : camerastatus"), "code : 6060519"));
  EXPECT_EQ(Raise("onUserMuteVideo", "[3, true]", 3), "[\"onUserMuteVideo\",3,true]");
  EXPECT_TRUE(Has(LastLine("func : onUserMuteVideo"), "code : 3020005, msg : on"));
  EXPECT_EQ(Raise("onUserMuteAudio", "[3, false]", 4), "[\"onUserMuteAudio\",3,false]");
  EXPECT_TRUE(Has(LastLine("func : onUserMuteAudio"), "code : 3020006, msg : off"));

  // Volumes: the first entry, the count and the total; no log line. A null
  // entry pointer raises nothing (the next event comes first).
  const int lines = Lines("VolumeIndication");
  EXPECT_EQ(Raise("volume", "[11, 40, 12, 50, 13, 60]", 5),
            "[\"onAudioInputVolumeIndication\",{\"uid\":11,\"volume\":40},3,255]");
  EXPECT_EQ(Lines("VolumeIndication"), lines);
  Run("qormedia.observe('volume', [])");

  EXPECT_EQ(Raise("onLastmileProbeResult", "[0, 1000, 5, 20]", 6),
            "[\"onTestNetworkStateRsp\",\"{\\\"state\\\":1,\\\"bandWidth\\\":1024000.000000,"
            "\\\"lossPercent\\\":5.000000,\\\"rtt\\\":20.000000}\"]");
  EXPECT_EQ(Raise("testNetwork", "[null]", 7), "[\"onTestNetworkStateRsp\",\"\"]");
  EXPECT_EQ(Raise("device", "['{0.0.1.00000000}.{ab}', 1, 2]", 8),
            "[\"onMediaDeviceChangedNtf\",\"{0.0.1.00000000}.{ab}\",1,2]");
  EXPECT_EQ(LastLine("onMediaDeviceChangedNtf("),
            "\"DEBUG onMediaDeviceChangedNtf(devId:{0.0.1.00000000}.{ab},state:1,deviceType:2)\"");

  // Quality levels from a fresh averager.
  Run("qormedia.freshNetwork()");
  std::string levels;
  for (int i = 0; i < 10; ++i) {
    Raise("onNetworkQuality", "[40]", 9 + i);
    levels += Eval("got[" + std::to_string(8 + i) + "][1]");
  }
  EXPECT_EQ(levels, "1112222333");
  EXPECT_EQ(Raise("onNetworkQuality", "[0]", 19), "[\"onNetworkQualityNtf\",3]");
  Run("qormedia.freshNetwork()");
}

}  // namespace
