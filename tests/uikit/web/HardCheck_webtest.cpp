// The media object's device-check object in WebKit's web processes: the
// result one page leaves for another, its argument checks, the verdicts
// over injected measurements, the system texts and their fall-backs, and
// the audio device changes that reach the pages while a device-check
// object lives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room_page_fixture.h"

namespace {

// Runs script in a room page and in its frame and compares return values, log lines and delivered
// events with exact texts. SetUp gives the page two helpers: got, which the event functions fill,
// and threw, which turns an exception into an "E:" string so that a failed call can be compared
// like a result. The tests inject measurements, adapters and device events through qormedia and
// read the log through qortest.lines. The log keeps growing during a test, so checks take its last
// matching line or compare counts. TearDown resets the injected values as long as the fixture
// still has a browser.
class HardCheckPageTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script =
        "<script>var got = []; function threw(f) { try { var r = f(); return r === undefined ? 'undefined' : r; }"
        " catch (e) { return 'E:' + e.message; } }</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    // The frame loads apart from the page, so its object is awaited too before a test evaluates in
    // frame 1.
    ASSERT_TRUE(PumpUntil([&] { return Eval(1, "typeof qorMediaModule.hardCheck") == "\"object\""; }));
  }
  void TearDown() override {
    // The last test closes the window and clears browser_, which leaves no page to run the reset
    // in.
    if (browser_) Run("qormedia.machine(0); qormedia.system()");
    RoomPageTest::TearDown();
  }
  int Lines(const std::string& part) { return std::stoi(Eval("qortest.lines(" + Quote(part) + ").length")); }
  // Eval answers in JSON, so the line comes back with quotes around it and its inner quotes
  // escaped; the expected texts are written that way.
  std::string LastLine(const std::string& part) { return Eval("qortest.lines(" + Quote(part) + ").slice(-1)[0]"); }
  // Makes a script string literal: it's becomes 'it\'s'. Only the apostrophe is escaped, so
  // callers pass text without backslashes or line breaks.
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return out + "'";
  }
};

TEST_F(HardCheckPageTest, TheMethodsComeInTheirBindingOrder) {
  // Object.keys lists such names in the order they were created, so a method that is added,
  // dropped or moved changes this text.
  EXPECT_EQ(Eval("Object.keys(qorMediaModule.hardCheck).join()"),
            "\"SetResult,GetResult,GetOSCheckStatus,GetOS,GetMAC,GetCPU,GetIP\"");
}

TEST_F(HardCheckPageTest, OnePageLeavesTheResultForAnother) {
  EXPECT_EQ(Eval("qorMediaModule.hardCheck.GetResult()"), "\"{\\n\\t\\\"infor\\\" : \\\"\\\",\\n\\t\\\"result\\\" : 0\\n}\\n\"");
  struct Case {
    const char* call;
    const char* text;
  };
  // Neither '3' nor 1.5 is converted to an integer. SetResult(3) lacks its second argument, yet it
  // gets the text about the first one. The blank that ends that text is part of the comparison.
  for (const Case& c : {Case{"SetResult(3)", "Invalid arguments; first param is integer "},
                        Case{"SetResult('3', 'x')", "Invalid arguments; first param is integer "},
                        Case{"SetResult(1.5, 'x')", "Invalid arguments; first param is integer "},
                        Case{"SetResult(3, 4)", "Invalid arguments; second expecting a string"}}) {
    EXPECT_EQ(Eval("threw(function() { return qorMediaModule.hardCheck." + std::string(c.call) + "; })"),
              "\"E:" + std::string(c.text) + "\"")
        << c.call;
    EXPECT_EQ(LastLine(c.text), "\"ERROR " + std::string(c.text) + "\"") << c.call;
  }
  // Still the empty result after four rejected calls: none of them stored anything.
  EXPECT_EQ(Eval(1, "qorMediaModule.hardCheck.GetResult()"),
            "\"{\\n\\t\\\"infor\\\" : \\\"\\\",\\n\\t\\\"result\\\" : 0\\n}\\n\"");
  EXPECT_EQ(Eval("threw(function() { return qorMediaModule.hardCheck.SetResult(3, 'x'); })"), "\"undefined\"");
  // The frame reads what the page has just stored, so the result does not belong to one page's
  // object.
  EXPECT_EQ(Eval(1, "qorMediaModule.hardCheck.GetResult()"),
            "\"{\\n\\t\\\"infor\\\" : \\\"x\\\",\\n\\t\\\"result\\\" : 3\\n}\\n\"");
  EXPECT_EQ(LastLine("Execute SetResult"), "\"DEBUG Execute SetResult([3,\\\"x\\\"])\"");

  // An ordinary property, and the methods still answer.
  EXPECT_EQ(Eval("(function() { qorMediaModule.hardCheck.note = 'n'; return qorMediaModule.hardCheck.note +"
                 " typeof qorMediaModule.hardCheck.GetOS(); })()"),
            "\"nstring\"");
  const std::string os = Eval("qorMediaModule.hardCheck.GetOS()");
  // The closing JSON quote in the searched text ties the suffix to the end of the answer.
  EXPECT_NE(os.find(" (64 bit)\""), std::string::npos) << os;
  // The substr drops the two JSON quotes around the answer, since the log line holds the bare
  // text.
  EXPECT_EQ(LastLine("返回值 "), "\"DEBUG 返回值 " + os.substr(1, os.size() - 2) + "\"");
}

TEST_F(HardCheckPageTest, VerdictsFollowTheMeasurements) {
  // Roles as the page passes them: none and -1 judge as the student.
  const std::vector<std::string> roles = {"", "-1", "1", "2", "3"};
  struct Case {
    int mhz;
    double memory, disk;
    std::vector<int> verdicts;  // by role, as above
    const char* line;           // the check's verdict line for role 2
  };
  // The failing rows lower one measurement at a time, so that the expected line names its cause.
  // At 1200 MHz the verdict depends on the role: 0 for the student's three spellings, 1 for roles
  // 2 and 3. At 2000 MHz every role passes.
  for (const Case& c :
       {Case{1200, 4, 4, {0, 0, 0, 1, 1}, nullptr},
        Case{450, 4, 4, {0, 0, 0, 0, 0}, "GetOSCheckStatus: CPU Not OK, role: 2CPUFreq: 450"},
        Case{2000, 1.5, 4, {0, 0, 0, 0, 0}, "GetOSCheckStatus: Memeary Not OK, FreeSize: 1.5"},
        Case{2000, 4, 1.5, {0, 0, 0, 0, 0}, "GetOSCheckStatus: Memeary Not OK, C Disk FreeSize: 1.5"},
        Case{2000, 4, 4, {1, 1, 1, 1, 1}, nullptr}}) {
    Run("qormedia.machine(" + std::to_string(c.mhz) + ", " + std::to_string(c.memory) + ", " +
        std::to_string(c.disk) + ")");
    for (size_t r = 0; r < roles.size(); ++r) {
      // Earlier roles and rows have left their own lines in the log, so only the increase counts.
      const int lines = Lines("Not OK");
      EXPECT_EQ(Eval("qorMediaModule.hardCheck.GetOSCheckStatus(" + roles[r] + ")"), std::to_string(c.verdicts[r]))
          << c.mhz << " MHz " << c.memory << " " << c.disk << " role " << roles[r];
      EXPECT_EQ(LastLine("返回值"), "\"DEBUG 返回值" + std::to_string(c.verdicts[r]) + "\"");
      // Indexes 0 and 1 are the missing role and -1, both logged as role 1.
      const std::string judged = r < 2 ? "1" : roles[r];
      EXPECT_EQ(LastLine("GetOSCheckStatus: role: "), "\"DEBUG GetOSCheckStatus: role: " + judged + "\"");
      // One verdict line for a failure, none for a pass.
      EXPECT_EQ(Lines("Not OK"), lines + (c.verdicts[r] == 0 ? 1 : 0)) << roles[r];
      // The CPU line contains the role, so the row's text fits role 2 alone. Rows without a line
      // skip this check.
      if (c.line && roles[r] == "2") EXPECT_EQ(LastLine("Not OK"), "\"DEBUG " + std::string(c.line) + "\"");
    }
  }
}

TEST_F(HardCheckPageTest, SystemTextsAndTheirFallBacks) {
  // The leading blanks are expected back untrimmed.
  const std::string cpu = "   Qor(R) Core(TM) CPU @ 2.00GHz";
  const std::string wireless = "[false, [2, 0, 0, 0, 0, 1]]";
  const std::string loopback = "[false, [0, 0, 0, 0, 0, 0]]";
  const std::string long_address = "[true, [1, 2, 3, 4, 5, 6, 7, 8]]";
  // Each adapter is a pair of an Ethernet flag and its address bytes. The first two have the flag
  // false and the third has eight bytes, so none qualifies.
  Run("qormedia.system(" + Quote(cpu) + ", [" + wireless + ", " + loopback + ", " + long_address + "], '10.1.2.3')");
  EXPECT_EQ(Eval("qorMediaModule.hardCheck.GetCPU()"), "\"" + cpu + "\"");
  EXPECT_EQ(LastLine("返回值 "), "\"DEBUG 返回值 " + cpu + "\"");
  // No Ethernet adapter with a 6-byte address.
  EXPECT_EQ(Eval("qorMediaModule.hardCheck.GetMAC()"), "\"\"");
  // Searched without the trailing blank because the two methods differ: GetMAC logs a blank before
  // its text and GetIP does not.
  EXPECT_EQ(LastLine("返回值"), "\"DEBUG 返回值 \"");
  EXPECT_EQ(Eval("qorMediaModule.hardCheck.GetIP()"), "\"10.1.2.3\"");
  EXPECT_EQ(LastLine("返回值"), "\"DEBUG 返回值10.1.2.3\"");

  // The first Ethernet adapter after the others; a failed lookup keeps the
  // last address.
  Run("qormedia.system(" + Quote(cpu) + ", [" + wireless + ", [true, [0, 26, 43, 195, 212, 255]], " +
      "[true, [1, 1, 1, 1, 1, 1]]], '')");
  // Each byte becomes two upper-case hex digits: 0, 26, 43, 195, 212, 255 gives 00:1A:2B:C3:D4:FF.
  // The second Ethernet adapter is passed over.
  EXPECT_EQ(Eval("qorMediaModule.hardCheck.GetMAC()"), "\"00:1A:2B:C3:D4:FF\"");
  EXPECT_EQ(LastLine("返回值"), "\"DEBUG 返回值 00:1A:2B:C3:D4:FF\"");
  EXPECT_EQ(Eval("qorMediaModule.hardCheck.GetIP()"), "\"10.1.2.3\"");
  // One line from the first lookup and one from the failed one, which logs the kept address again.
  EXPECT_EQ(Lines("DEBUG 返回值10.1.2.3"), 2);

  // The machine's own texts again.
  Run("qormedia.system()");
  const std::string mac = Eval("qorMediaModule.hardCheck.GetMAC()");
  // Six hex pairs and five colons make 17 characters, and the JSON quotes make 19. A machine
  // without a fitting adapter answers with the empty text.
  EXPECT_TRUE(mac == "\"\"" || mac.size() == 19) << mac;
  EXPECT_NE(Eval("qorMediaModule.hardCheck.GetCPU()"), "\"" + cpu + "\"");
}

TEST_F(HardCheckPageTest, DeviceChangesReachEveryPageWhileAnObjectLives) {
  const std::string store =
      "qorMediaModule.onMediaDeviceChangedNtf = function() { got.push([].slice.call(arguments)); }";
  Run(store);
  // Page and frame each store their own function and fill their own got, so each delivery can be
  // checked by itself.
  Run(1, store);
  Run("qormedia.endpoint('{0.0.1.00000000}.{x}', 1)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1" && Eval(1, "got.length") == "1"; }));
  EXPECT_EQ(Eval("got[0]"), "[\"{0.0.1.00000000}.{x}\",1,2]");
  EXPECT_EQ(Eval(1, "got[0]"), "[\"{0.0.1.00000000}.{x}\",1,2]");
  // Two objects, one registration.
  EXPECT_EQ(Lines("DEBUG RegisterMediaDeviceChangedCallBack: "), 1);
  EXPECT_EQ(Lines("DEBUG UnRegisterMediaDeviceChangedCallBack: "), 0);

  // The frame's object goes; the page still hears changes.
  Run("document.getElementsByTagName('iframe')[0].remove()");
  ASSERT_TRUE(PumpUntil([&] { return Eval("document.getElementsByTagName('iframe').length") == "0"; }));
  Run("qormedia.endpoint('{0.0.1.00000000}.{x}', 4)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "2"; }));
  // The state 4 arrives as 0 in the second argument, where the state 1 arrived as 1.
  EXPECT_EQ(Eval("got[1]"), "[\"{0.0.1.00000000}.{x}\",0,2]");

  // An outside popup shares the web process without a device-check object
  // of its own; once the page is closed a change reaches no function.
  CefRefPtr<CefBrowser> popup = qor::cef::SimulatePopup(browser_, "about:blank", {});
  ASSERT_TRUE(popup);
  // The fixture's Eval and Lines need browser_, which is cleared below. The popup reads the same
  // process's log after the page is gone.
  auto in_popup = [&](const std::string& expression) {
    return qor::cef::EvaluateInFrame(popup, 0, expression, kLimit);
  };
  ASSERT_TRUE(PumpUntil([&] { return in_popup("typeof qormedia") == "\"object\""; }));
  // The popup must not have the object itself, or it would keep the registration alive.
  ASSERT_EQ(in_popup("typeof qorMediaModule"), "\"undefined\"");
  auto lines = [&](const std::string& part) {
    return std::stoi(in_popup("qortest.lines(" + Quote(part) + ").length"));
  };
  window_->Close(true);
  window_ = nullptr;
  // Cleared with window_, so that TearDown runs no script in the closed page.
  browser_ = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return lines("DEBUG UnRegisterMediaDeviceChangedCallBack: ") == 1; }));
  // The log already holds the earlier deliveries, so the change raised next must leave this count
  // as it is.
  const int delivered = lines("onMediaDeviceChangedNtf(devId:");
  in_popup("qormedia.endpoint('{0.0.1.00000000}.{x}', 1)");
  EXPECT_EQ(lines("onMediaDeviceChangedNtf(devId:"), delivered);
  // One registration and one removal over the whole test: dropping the frame's object alone did
  // neither.
  EXPECT_EQ(lines("DEBUG RegisterMediaDeviceChangedCallBack: "), 1);
  EXPECT_EQ(lines("DEBUG UnRegisterMediaDeviceChangedCallBack: "), 1);
}

}  // namespace
