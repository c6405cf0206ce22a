// The page's media object in WebKit's web processes, over a video object
// that records its calls (qormedia in media_hooks.cpp): argument checks,
// the adapter calls with their telemetry, the encoder table and the CDN
// steps, the frame records drawn into the page's canvases, events to the
// page and its frame, and the channel key kept out of every log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qortest_temp_dir.h"
#include "room_page_fixture.h"

namespace {

// Calls the page's media object from script and compares three things with exact texts: the
// answers, the calls that a recording video object received, and the log lines. SetUp installs the
// recorder and a known class state once both the page and its frame have the object. The recorder,
// the clock, the configuration and the SDK type are changed through qormedia, qortest and
// SetSdkType and last beyond a single call, so tests clear the recorded calls between steps and
// TearDown puts shared state back. Events and pictures arrive asynchronously and are awaited with
// PumpUntil. A check that something did not happen therefore first waits for a later, visible
// delivery.
class MediaModulePageTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script =
        "<canvas id='c1' width='8' height='8'></canvas><canvas id='v7' width='8' height='8'></canvas>"
        "<script>var got = [];"
        " function threw(f) { try { var r = f(); return r === undefined ? 'undefined' : r; }"
        " catch (e) { return 'E:' + e.message; } }"
        " function pixel(id) { return Array.prototype.slice.call("
        "   document.getElementById(id).getContext('2d').getImageData(4, 4, 1, 1).data).join(','); }"
        "</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    // The frame gets its object on its own load, so it is awaited before a test evaluates in frame
    // 1.
    ASSERT_TRUE(PumpUntil([&] { return Eval(1, "typeof qorMediaModule") == "\"object\""; }));
    // busi takes the user's id, the class state, the role and the publish address. The tests that
    // need a class in progress call it again with state 2.
    Run("qormedia.record(); qormedia.busi('123', 0, 2, '')");
  }
  void TearDown() override {
    // The reset is itself page script, so it needs the browser and has to run before the base
    // class takes the page down.
    if (browser_) {
      Run("qortest.stepClock(0); qormedia.none(); qorMediaModule.SetSdkType(1); qormedia.busi('', 0, 0, '')");
    }
    RoomPageTest::TearDown();
  }
  int Lines(const std::string& part) { return std::stoi(Eval("qortest.lines(" + Quote(part) + ").length")); }
  std::string LastLine(const std::string& part) { return Eval("qortest.lines(" + Quote(part) + ").slice(-1)[0]"); }
  // Where the line holding `part` stands among all lines (-1: none).
  int Position(const std::string& part) {
    // Searching for the empty text gives the whole log, and findIndex takes the first match. Two
    // positions compare which line was written first, as long as neither text occurs earlier in
    // the log.
    return std::stoi(Eval("qortest.lines('').findIndex(function(l) { return l.indexOf(" + Quote(part) +
                          ") >= 0; })"));
  }
  // Makes a script string literal. Only the apostrophe is escaped, so callers pass text without
  // backslashes or line breaks.
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return out + "'";
  }
  // The recorded calls since the last clear, in order, as one JSON string. When nothing was called
  // the result is a pair of quotes.
  std::string Calls() { return Eval("qormedia.calls().join(' ')"); }
  // A configuration with these CdnPush settings takes the process's place.
  void Config(const std::string& cdn) {
    // Each call writes to a folder of its own, config1, then config2, so no configuration
    // overwrites an earlier one. The slash at the end is needed because the file name is appended
    // directly.
    const std::string folder = dir_ / ("config" + std::to_string(++configs_)) + "/";
    qortest::WriteFile(folder + "config.xml", "<CdnPush>" + cdn + "</CdnPush>");
    Run("qormedia.config(" + Quote(folder) + ")");
  }
  int configs_ = 0;
};

TEST_F(MediaModulePageTest, ArgumentErrorsThrowTheirTextAndCallNothing) {
  struct Case {
    const char* call;
    const char* text;
  };
  // Arguments are checked from the left and the first bad one picks the text: without a uid
  // SetupRemoteVideo complains about the uid, and with uid 7 it goes on to the missing view. Its
  // view text ends in a blank that SetupLocalVideo's does not have, and the comparison includes
  // it.
  for (const Case& c : {
           Case{"SetSdkType('1')", "Invalid arguments; expecting a single integer"},
           Case{"SetAppId('a', 'b')", "Invalid arguments; expecting a string"},
           Case{"SetVideoEncoderConfiguration(1)", "Invalid arguments; expecting a object"},
           Case{"JoinChannel()", "Invalid arguments; first param is string"},
           Case{"JoinChannel('c', -1)", "Invalid arguments; second param is uint"},
           Case{"JoinChannel('c', 1, 2)", "Invalid arguments; third param is string"},
           Case{"SetupLocalVideo(5)", "Invalid arguments; first param is canvas object"},
           Case{"SetupLocalVideo({})", "Invalid arguments; must has view property, need canvas object"},
           Case{"SetupRemoteVideo({view: {}})", "Invalid arguments; uid property must uint value"},
           Case{"SetupRemoteVideo({uid: 7})", "Invalid arguments; must has view property, need canvas object "},
           Case{"MuteLocalAudio('x')", "Invalid arguments; expecting a bool"},
           Case{"MuteRemoteAudio(5, 'x')", "Invalid arguments; second param is bool"},
           Case{"SetLogFilter(-1)", "Invalid arguments; first param is uint"},
       }) {
    // Some texts are contained in others, such as the two about the view property, so only the
    // increase over this count shows the one new line.
    const int before = Lines(c.text);
    EXPECT_EQ(Eval("threw(function() { return qorMediaModule." + std::string(c.call) + "; })"),
              "\"E:" + std::string(c.text) + "\"")
        << c.call;
    EXPECT_EQ(LastLine(c.text), "\"ERROR " + std::string(c.text) + "\"") << c.call;
    EXPECT_EQ(Lines(c.text), before + 1) << c.call;
  }
  // None of the rejected calls above reached the video object.
  EXPECT_EQ(Calls(), "\"\"");

  // The role's telemetry goes out before the second argument is checked.
  EXPECT_EQ(Eval("threw(function() { return qorMediaModule.SetClientRole(1, 2); })"),
            "\"E:Invalid arguments; second param is string\"");
  EXPECT_EQ(Lines("tag : zud_interactive, level : 3, func : SetClientRole"), 1);
  // The message holds quotes of its own, which Eval returns escaped; hence the backslashes in the
  // searched text.
  EXPECT_NE(LastLine("func : SetClientRole").find("code : 3020004, msg : {\\\"role\\\":1}"), std::string::npos)
      << LastLine("func : SetClientRole");
  EXPECT_EQ(Calls(), "\"\"");
}

TEST_F(MediaModulePageTest, CallsReachTheVideoObjectWithTheirTelemetry) {
  EXPECT_EQ(Eval("qorMediaModule.SetSdkType()"), "true");
  // A missing argument counts as 0 and is accepted, while the string '1' is rejected with an
  // exception. The next line goes back to type 1.
  EXPECT_EQ(LastLine("SetSdkType("), "\"DEBUG SetSdkType(0)\"");
  Run("qorMediaModule.SetSdkType(1)");

  EXPECT_EQ(Eval("qorMediaModule.JoinChannel('c')"), "true");
  EXPECT_NE(LastLine("func : JoinChannel").find("tag : zud_interactive, level : 3"), std::string::npos);
  EXPECT_NE(LastLine("func : JoinChannel").find("code : 3020000, msg : call sdk"), std::string::npos);
  // From here on the recorder refuses both calls. JoinChannel then answers false, and its
  // telemetry changes from level 3 with code 3020000 to level 1 with code 3020001.
  Run("qormedia.refuse('JoinChannel'); qormedia.refuse('LeaveChannel')");
  EXPECT_EQ(Eval("qorMediaModule.JoinChannel('c', 4)"), "false");
  EXPECT_NE(LastLine("func : JoinChannel").find("level : 1"), std::string::npos);
  EXPECT_NE(LastLine("func : JoinChannel").find("code : 3020001"), std::string::npos);
  EXPECT_EQ(Eval("qorMediaModule.LeaveChannel()"), "false");
  EXPECT_NE(LastLine("func : LeaveChannel").find("level : 1"), std::string::npos);
  EXPECT_NE(LastLine("func : LeaveChannel").find("code : 3020003, msg : call sdk"), std::string::npos);
  // Refused calls are recorded as well. Arguments left out reach the video object as 0 and an
  // empty text, as in JoinChannel(c,0,).
  EXPECT_EQ(Calls(), "\"JoinChannel(c,0,) JoinChannel(c,4,) LeaveChannel()\"");

  Run("qormedia.clear()");
  // For the remote mutes, a number other than 0 and a missing argument both arrive as true.
  // GetSDKVersion answers without leaving an entry in the recorded calls.
  EXPECT_EQ(Eval("[qorMediaModule.MuteRemoteVideo(5, 2), qorMediaModule.MuteRemoteAudio(5),"
                 " qorMediaModule.MuteRemoteAudio(6, false), qorMediaModule.GetClientRole(),"
                 " qorMediaModule.StartPreview(), qorMediaModule.GetSDKVersion()]"),
            "[true,true,true,2,0,\"1.0.0.21\"]");
  EXPECT_EQ(Calls(),
            "\"MuteRemoteVideo(5,true) MuteRemoteAudio(5,true) MuteRemoteAudio(6,false) GetClientRole() "
            "StartPreview()\"");
  EXPECT_EQ(Eval("qorMediaModule.SetLogFilter(3)"), "true");
  // The array's indexOf compares whole lines, so this exact line has to be in the log, wherever it
  // stands.
  EXPECT_EQ(Eval("qortest.lines('SetLogFilter(').indexOf('DEBUG SetLogFilter(3, )') >= 0"), "true");

  // Without an argument: no telemetry and no transcoding.
  Run("qormedia.clear()");
  // Counted first, because the call without an argument must add no event, whatever the log
  // already holds.
  const int events = Lines("tag : PULVARSDK_MODULE_CLASSROOM");
  EXPECT_EQ(Eval("qorMediaModule.EnableLocalVideo()"), "true");
  EXPECT_EQ(Calls(), "\"EnableLocalVideo(true)\"");
  EXPECT_EQ(Lines("tag : PULVARSDK_MODULE_CLASSROOM"), events);
  // With one: the event, then the transcoding (CdnPush Use is on by default).
  EXPECT_EQ(Eval("qorMediaModule.EnableLocalVideo(0)"), "true");
  EXPECT_NE(LastLine("tag : PULVARSDK_MODULE_CLASSROOM")
                .find("event : EVENT_CLASS_CLOSE_LOCAL_VIDEO, func : V8MediaSDK::Execute"),
            std::string::npos);
  EXPECT_NE(LastLine("tag : PULVARSDK_MODULE_CLASSROOM").find("code : 6060521"), std::string::npos);
  // The list was not cleared in between, so it still begins with the call made without an
  // argument. The 123 is the id that SetUp passed to busi.
  EXPECT_EQ(Calls(),
            "\"EnableLocalVideo(true) EnableLocalVideo(false) "
            "setLiveTranscoding(123,false,http://127.0.0.1/pics/cdn/bk_ground.png)\"");

  // The mute telemetry of the local video comes before the call.
  EXPECT_EQ(Eval("qorMediaModule.MuteLocalVideo(true)"), "true");
  const int telemetry = Position("func : MuteLocalVideo");
  ASSERT_GE(telemetry, 0);
  EXPECT_NE(LastLine("func : MuteLocalVideo").find("code : 3020006, msg : on"), std::string::npos);
  // A smaller index means an earlier line: the telemetry was written before the video object
  // logged its call.
  EXPECT_LT(telemetry, Position("video MuteLocalVideo"));
  EXPECT_NE(LastLine("EVENT_CLASS_CLOSE_LOCAL_VIDEO").find("code : 6060521"), std::string::npos);
  EXPECT_EQ(Eval("qorMediaModule.MuteLocalAudio(false)"), "true");
  EXPECT_NE(LastLine("func : MuteLocalAudio").find("code : 3020006, msg : off"), std::string::npos);
  // Unmuting, with false, is reported as opening the local audio, just as muting the video above
  // is reported as closing it.
  EXPECT_NE(LastLine("tag : PULVARSDK_MODULE_CLASSROOM").find("EVENT_CLASS_OPEN_LOCAL_AUDIO"), std::string::npos);
}

TEST_F(MediaModulePageTest, EncoderSettingsAndTheCdnSteps) {
  struct Case {
    const char* config;
    const char* passed;
  };
  // With Use at 0 the CDN steps stay out, so the encoder call is the only one recorded.
  Config("<Use>0</Use>");
  // The passed values are width, height, frame rate, minimum frame rate, bitrate, minimum bitrate,
  // orientation and one more that stays 0. A setting that is missing or of the wrong type keeps
  // its default, so dimensions: 3 gives 640,480. Inside a dimensions object a height of 1.5
  // becomes 0 instead, not 480.
  for (const Case& c : {
           Case{"{}", "640,480,15,-1,0,-1,0,0"},
           Case{"{dimensions: 3, frameRate: 30}", "640,480,30,-1,0,-1,0,0"},
           Case{"{bitrate: 'x', minBitrate: 200}", "640,480,15,-1,0,200,0,0"},
           Case{"{dimensions: {width: 320, height: 1.5}, minFrameRate: 5, orientationMode: 2}",
                "320,0,15,5,0,-1,2,0"},
       }) {
    Run("qormedia.clear()");
    EXPECT_EQ(Eval("qorMediaModule.SetVideoEncoderConfiguration(" + std::string(c.config) + ")"), "true");
    EXPECT_EQ(Calls(), "\"SetVideoEncoderConfiguration(" + std::string(c.passed) + ")\"") << c.config;
  }

  // Pushing, the class begun, a teacher: the transcoding and the address
  // stored at entry, whose signature stays out of the log.
  Config("<Use>1</Use><Background>http://pics.test/bk.png</Background>");
  const std::string url = "rtmp://push.test/live/9_123?txSecret=SIGNATUREVALUE&txTime=5f000000";
  Run("qormedia.clear(); qormedia.busi('123', 2, 2, " + Quote(url) + ")");
  EXPECT_EQ(Eval("qorMediaModule.SetVideoEncoderConfiguration({})"), "true");
  // The video object gets the address whole, signature included; only the log leaves the signature
  // out.
  EXPECT_EQ(Calls(), "\"SetVideoEncoderConfiguration(640,480,15,-1,0,-1,0,0) "
                     "setLiveTranscoding(123,true,http://pics.test/bk.png) addPublishStreamUrl(" +
                         url + ",true)\"");
  const std::string line = LastLine("addPublishStreamUrl ");
  EXPECT_NE(line.find("DEBUG addPublishStreamUrl rtmp://push.test/live/9_123?txSecret="), std::string::npos) << line;
  EXPECT_NE(line.find("txTime=5f000000"), std::string::npos) << line;
  // Searches the whole log, not just the line above, so a signature written by any other step
  // would fail here too.
  EXPECT_EQ(Lines("SIGNATUREVALUE"), 0);

  // A student: the transcoding only; an id without leading digits is 0.
  Run("qormedia.clear(); qormedia.busi('u9', 2, 1, " + Quote(url) + ")");
  Run("qorMediaModule.SetVideoEncoderConfiguration({})");
  // The address is the same as before, but role 1 publishes nothing. The id 'u9' arrives as 0.
  EXPECT_EQ(Calls(), "\"SetVideoEncoderConfiguration(640,480,15,-1,0,-1,0,0) "
                     "setLiveTranscoding(0,true,http://pics.test/bk.png)\"");
  // The class not begun: no publish.
  Run("qormedia.clear(); qormedia.busi('7', 1, 3, " + Quote(url) + ")");
  Run("qorMediaModule.SetVideoEncoderConfiguration({})");
  EXPECT_EQ(Calls(), "\"SetVideoEncoderConfiguration(640,480,15,-1,0,-1,0,0) "
                     "setLiveTranscoding(7,true,http://pics.test/bk.png)\"");
  Run("qormedia.config('')");
}

TEST_F(MediaModulePageTest, FrameRecordsDrawIntoThePagesCanvases) {
  // The local record: no adapter call; the local picture lands in c1.
  EXPECT_EQ(Eval("threw(function() { return qorMediaModule.SetupLocalVideo({view: {id: 'c1'}}); })"), "\"undefined\"");
  // The first argument is the user, 0 for the local picture, and the second is the colour as RGB.
  // pixel() reads the point 4,4 of the 8 x 8 canvas, so 0xff0000 reads back as 255,0,0,255.
  Run("qormedia.frame(0, 0xff0000)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("pixel('c1')") == "\"255,0,0,255\""; }));
  EXPECT_EQ(Calls(), "\"\"");

  // Removed: the next local picture is not drawn; user 7's record passes
  // its canvas to the adapter and draws into v7.
  Run("qorMediaModule.SetupLocalVideo(null)");
  EXPECT_EQ(Eval("threw(function() { return qorMediaModule.SetupRemoteVideo({uid: 7, view: {id: 'v7'}}); })"),
            "\"undefined\"");
  EXPECT_EQ(Calls(), "\"SetupRemoteVideo(null,1,7,null)\"");
  EXPECT_EQ(LastLine("SetupRemoteVideo 7"), "\"DEBUG SetupRemoteVideo 7(v7)\"");
  // The green local picture is sent before user 7's blue one. Once blue shows in v7, a local
  // picture still being drawn would have had its turn, so red in c1 means that it was dropped.
  Run("qormedia.frame(0, 0x00ff00); qormedia.frame(7, 0x0000ff)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("pixel('v7')") == "\"0,0,255,255\""; }));
  EXPECT_EQ(Eval("pixel('c1')"), "\"255,0,0,255\"");

  // User 7 with a null view: removed without an adapter call.
  Run("qormedia.clear(); qorMediaModule.SetupRemoteVideo({uid: 7, view: null})");
  EXPECT_EQ(Calls(), "\"\"");
  // The same order of proof: the white picture for the removed user goes first, and the wait is
  // for the green one sent after it. v7 must then still show the last blue.
  Run("qormedia.frame(7, 0xffffff); qorMediaModule.SetupLocalVideo({view: {id: 'c1'}}); qormedia.frame(0, 0x00ff00)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("pixel('c1')") == "\"0,255,0,255\""; }));
  EXPECT_EQ(Eval("pixel('v7')"), "\"0,0,255,255\"");
  // Removes the record, so that later local pictures no longer look for this page's canvas.
  Run("qorMediaModule.SetupLocalVideo(null)");
}

TEST_F(MediaModulePageTest, EachSetupAnnouncesItsFirstFrameOnce) {
  Run("qorMediaModule.onUserResolution = function(u) { got.push('res ' + u); };"
      " qorMediaModule.onUserOffline = function(u) { got.push('marker ' + u); }");
  // Every delivery posted before the marker has arrived once it has.
  auto settled = [&](int n) {
    // The number makes each marker distinct, so the wait for marker 2 cannot be satisfied by
    // marker 1, which is still in got.
    Run("qormedia.raise('onUserOffline', [" + std::to_string(n) + ", 0])");
    return PumpUntil([&] { return Eval("got.indexOf('marker " + std::to_string(n) + "') >= 0") == "true"; });
  };
  // The picture is sent again on every turn of the wait, so user 7 may get several frames per
  // colour. That makes the single announcement below a stronger check.
  auto drawn = [&](unsigned rgb, const char* pixel) {
    return PumpUntil([&] {
      Run("qormedia.frame(7, " + std::to_string(rgb) + ")");
      return Eval("pixel('v7')") == pixel;
    });
  };
  Run("qorMediaModule.SetupRemoteVideo({uid: 7, view: {id: 'v7'}})");
  ASSERT_TRUE(drawn(0xff0000, "\"255,0,0,255\""));
  ASSERT_TRUE(drawn(0x00ff00, "\"0,255,0,255\""));
  ASSERT_TRUE(settled(1));
  // The filter leaves out the markers. Two colours were drawn, yet there is one announcement.
  EXPECT_EQ(Eval("got.filter(function(g) { return g.indexOf('res') == 0; })"), "[\"res 7\"]");
  // A new setup arms it again.
  Run("qorMediaModule.SetupRemoteVideo({uid: 7, view: {id: 'v7'}})");
  // Blue differs from the green left on the canvas, so a match can only come from a frame drawn
  // after the second setup.
  ASSERT_TRUE(drawn(0x0000ff, "\"0,0,255,255\""));
  ASSERT_TRUE(settled(2));
  EXPECT_EQ(Eval("got.filter(function(g) { return g.indexOf('res') == 0; })"), "[\"res 7\",\"res 7\"]");
  Run("qorMediaModule.SetupRemoteVideo({uid: 7, view: null})");
}

TEST_F(MediaModulePageTest, EventsReachEveryPageThatStoredAFunction) {
  EXPECT_EQ(Eval("threw(function() { qorMediaModule.onUserJoined = 5; })"),
            "\"E:Invalid attribute, must a function object\"");
  // A name that is not an event slot behaves as an ordinary property and takes any value, unlike
  // onUserJoined above.
  EXPECT_EQ(Eval("(function() { qorMediaModule.foo = 5; return qorMediaModule.foo; })()"), "5");
  const std::string store =
      "qorMediaModule.onUserJoined = function() { got.push([qortest.contextId()].concat([].slice.call(arguments))); }";
  Run(store);
  Run(1, store);
  // Neither page has stored a function for onUserOffline yet, so the second event adds nothing and
  // got stays at one entry in each.
  Run("qormedia.raise('onUserJoined', [4, 1, 2]); qormedia.raise('onUserOffline', [4, 0])");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1" && Eval(1, "got.length") == "1"; }));
  EXPECT_EQ(Eval("got[0].slice(1)"), "[4,1,2]");
  EXPECT_EQ(Eval(1, "got[0].slice(1)"), "[4,1,2]");
  // Each in its own context.
  EXPECT_EQ(Eval("got[0][0] === qortest.contextId()"), "true");
  EXPECT_EQ(Eval(1, "got[0][0] === qortest.contextId()"), "true");
  // The context ids differ, so the two deliveries were not made twice into the same page.
  EXPECT_NE(Eval("got[0][0]"), Eval(1, "got[0][0]"));

  // A broadcast raised inside a page function returns, and is delivered.
  Run("qorMediaModule.onUserOffline = function(u) { got.push('off ' + u); };"
      " qorMediaModule.onUserMuteAudio = function(u) { qormedia.raiseHere('onUserOffline', [u, 1]);"
      " got.push('mute ' + u); }");
  Run("qormedia.raise('onUserMuteAudio', [8, true])");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "3"; }));
  // "off 8" stands before "mute 8", so the inner event was delivered while the outer function was
  // still running, before its own push.
  EXPECT_EQ(Eval("got.slice(1)"), "[\"off 8\",\"mute 8\"]");

  // A slow page function.
  Run("qortest.useFakeClock(); qorMediaModule.onNetworkQualityNtf = function(q) { qortest.advance(12); got.push(q); }");
  // The function moves the fake clock on by 12 itself, so the elapsed time in the log is exactly
  // 12 and does not depend on the machine's speed.
  Run("qormedia.raise('onNetworkQualityNtf', [3])");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "4"; }));
  EXPECT_EQ(Lines("WARN V8MediaSDK::OnProcessSDKMessage  onNetworkQualityNtf CefThread Elapsed 12"), 1);

  // The frame goes before the deliveries run: its object finds no context.
  const std::string gone = "OnProcessSDKMessage context is nullptr. maybe has released";
  const int before = Lines(gone);
  // Sent as a process message, not evaluated as page script. It names the frame to drop and the
  // event to deliver.
  CefRefPtr<CefProcessMessage> drop = CefProcessMessage::Create("qormedia.dropFrame");
  drop->GetArgumentList()->SetString(0, "frame");
  drop->GetArgumentList()->SetString(1, "onUserJoined");
  ASSERT_TRUE(browser_->SendProcessMessage(PID_RENDERER, drop));
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "5"; }));
  // The page itself still gets the late event as its fifth entry; the slice skips the context id
  // in front.
  EXPECT_EQ(Eval("got[4].slice(1)"), "[\"late\"]");
  // The frame's delivery may run after the page's, so its log line gets a wait of its own.
  ASSERT_TRUE(PumpUntil([&] { return Lines(gone) > before; }));
  EXPECT_EQ(LastLine(gone), "\"DEBUG " + gone + "\"");
}

TEST_F(MediaModulePageTest, TheChannelKeyIsInNoLogLine) {
  // The stepped clock makes this call count as taking 12, which brings out the elapsed line and
  // the timeout telemetry. It is set back within the same expression, so later calls are not
  // affected.
  EXPECT_EQ(Eval("(function() { qortest.stepClock(12); var r = qorMediaModule.JoinChannel('c', 1, 'KEYMARKER');"
                 " qortest.stepClock(0); return r; })()"),
            "true");
  EXPECT_EQ(Calls(), "\"JoinChannel(c,1,KEYMARKER)\"");
  // The key is left out of the logged arguments altogether, with no placeholder: three were passed
  // and two are shown.
  EXPECT_EQ(LastLine("Execute JoinChannel"), "\"DEBUG Execute JoinChannel([\\\"c\\\",1])\"");
  EXPECT_EQ(Lines("V8MediaSDK::Execute  JoinChannel H5CallCpp Elapsed 12"), 1);
  ASSERT_GE(Lines("tag : jscallTimeout"), 1);
  EXPECT_NE(LastLine("tag : jscallTimeout").find("func : JoinChannel"), std::string::npos);
  // Covers every line so far, including the elapsed and timeout lines, which are written only for
  // a slow call. The video object did receive the key, as its recorded call shows.
  EXPECT_EQ(Lines("KEYMARKER"), 0);
  // Other calls show their arguments.
  Run("qorMediaModule.MuteRemoteAudio(5, false)");
  EXPECT_EQ(LastLine("Execute MuteRemoteAudio"), "\"DEBUG Execute MuteRemoteAudio([5,false])\"");
}

TEST_F(MediaModulePageTest, WithoutAVideoObjectEveryMethodAnswers) {
  Run("qorMediaModule.SetSdkType(2); qormedia.none()");
  // Taken after the switch to type 2, so that the difference below counts only the calls of the
  // next expression.
  const int before = Lines("no video object for sdk type 2");
  // The methods that return a number answer -1, the version is an empty text and the others answer
  // false. SetupRemoteVideo is wrapped in String because JSON would turn undefined inside an array
  // into null.
  EXPECT_EQ(Eval("[qorMediaModule.SetVideoEncoderConfiguration({}), qorMediaModule.JoinChannel('c'),"
                 " qorMediaModule.LeaveChannel(), qorMediaModule.SetClientRole(1), qorMediaModule.GetClientRole(),"
                 " qorMediaModule.StartPreview(), qorMediaModule.StopPreview(), qorMediaModule.EnableLocalVideo(1),"
                 " qorMediaModule.MuteLocalAudio(), qorMediaModule.MuteLocalVideo(), qorMediaModule.MuteRemoteAudio(1),"
                 " qorMediaModule.MuteRemoteVideo(1), qorMediaModule.SetLogFilter(0), qorMediaModule.GetSDKVersion(),"
                 " String(qorMediaModule.SetupRemoteVideo({uid: 7, view: {id: 'v7'}}))]"),
            "[false,false,false,false,-1,-1,-1,false,false,false,false,false,false,\"\",\"undefined\"]");
  // Fifteen calls and fifteen lines: each method reports the missing object once.
  EXPECT_EQ(Lines("no video object for sdk type 2") - before, 15);
  EXPECT_EQ(LastLine("no video object"), "\"ERROR SetupRemoteVideo: no video object for sdk type 2\"");
  // A null view removes user 7's record without an adapter call, so this works with no video
  // object present.
  Run("qorMediaModule.SetupRemoteVideo({uid: 7, view: null})");
}

}  // namespace
