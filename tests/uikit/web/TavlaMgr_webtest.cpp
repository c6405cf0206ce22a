// The page's whiteboard object qorTavlaMgr in the kit's renderer application
// inside WebKit's web processes: argument checks with their exception texts,
// the role, preparation and native-whiteboard gates, slow calls on a
// stepping clock, events from the whiteboard library's threads, text and
// view-port events, the scale message, and saving the board through the
// browser's save dialog into a PDF file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "room_page_fixture.h"

namespace {

class TavlaPageTest : public qortest::RoomPageTest {
 protected:
  void SetUp() override {
    RoomPageTest::SetUp();
    const std::string script =
        "<script>var got = []; function threw(f) { try { var r = f(); return r === undefined ? 'undefined' : String(r); }"
        " catch (e) { return 'E:' + e.message; } }"
        " ['onJoinRoom', 'onOpenglSuport', 'onSetUuid', 'onViewPort', 'onCreateTextView', 'onSaveBlackBord',"
        " 'onChangePdf'].forEach(function(n) { qorTavlaMgr[n] = function() {"
        " got.push([n].concat([].slice.call(arguments))); }; });"
        " function named(n) { return got.filter(function(g) { return g[0] === n; }); }</script>";
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(script));
    ASSERT_TRUE(PumpUntil([&] { return Eval(1, "typeof got") == "\"object\""; }));
    Run("qortest.busi(2, 7, 7, false)");
  }
  void TearDown() override {
    if (browser_) Run("qortest.stepClock(0); qorTavlaMgr.LeaveRoom()");
    RoomPageTest::TearDown();
  }
  // Lines of the web process's log that hold the text.
  int Lines(const std::string& part) {
    return std::stoi(Eval("qortest.lines(" + Quote(part) + ").length"));
  }
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return out + "'";
  }
};

TEST_F(TavlaPageTest, ArgumentsAreCheckedWithTheirTexts) {
  struct Case {
    const char* call;
    const char* outcome;
  };
  for (const Case& c : {
           Case{"qorTavlaMgr.SetUserID()", "E:Invalid arguments; SetUserID"},
           Case{"qorTavlaMgr.JoinRoom('5')", "E:Invalid arguments; JoinRoom"},
           Case{"qorTavlaMgr.ScrollActive(0)", "E:Invalid arguments; ScrollActive Num"},
           Case{"qorTavlaMgr.ScrollActive(1.5, 2)", "E:Invalid arguments; ScrollActive first. must be int"},
           Case{"qorTavlaMgr.ScrollActive(0, 'x')", "E:Invalid arguments; ScrollActive. second param"},
           Case{"qorTavlaMgr.SelectPaintMode(1)", "E:Invalid arguments; SelectMode"},
           Case{"qorTavlaMgr.SetPaintColor(5)", "E:Invalid arguments; SetPaintColor"},
           Case{"qorTavlaMgr.AcJs_share_doc('d')", "E:Invalid arguments; AcJs_share_doc"},
           Case{"qorTavlaMgr.DidChangeView(1, 2, 3)", "E:Invalid arguments; DidChangeView"},
           Case{"qorTavlaMgr.AddText('{}', 1)", "undefined"},
           Case{"qorTavlaMgr.LeaveRoom(1, 2)", "0"},
           Case{"qorTavlaMgr.DidChangeView(800, 600)", "0"},
       }) {
    EXPECT_EQ(Eval(std::string("threw(function() { return ") + c.call + "; })"), std::string("\"") + c.outcome + "\"")
        << c.call;
  }
  // A double distance passes unchanged; the room id is sign-extended.
  Eval("qorTavlaMgr.ScrollActive(0, 2.5)");
  EXPECT_EQ(Lines("Execute ScrollActive: [0,2.5]"), 1);
  // Each call writes the object's two lines and no other; its life shows
  // its address in decimal.
  EXPECT_EQ(Lines("Execute ScrollActive([0,2.5])"), 1);
  EXPECT_EQ(Eval("qortest.lines('Execute ScrollActive').filter(function(l) { return !/[:(]/.test(l); }).length"),
            "0");
  EXPECT_EQ(Eval("qortest.lines(' New CTavlaMgr').concat(qortest.lines(' new CTavlaMgrHandler'))"
                 ".every(function(l) { return /^DEBUG [0-9]+ (New CTavlaMgr|new CTavlaMgrHandler)$/.test(l); })"),
            "true");
  EXPECT_GE(Lines(" New CTavlaMgr"), 1);
  Run("qortest.tavlaPrepare(); qorTavlaMgr.JoinRoom(-1)");
  EXPECT_GE(Lines("TavlaMgr::JoinRoom room = -1, rc = "), 1);
}

TEST_F(TavlaPageTest, RolePreparationAndNativeBoardGates) {
  // A student draws nothing, and is told nothing.
  Run("qortest.busi(1, 7, 7, false)");
  EXPECT_EQ(Eval("[threw(function() { return qorTavlaMgr.ScrollActive(0, 1); }),"
                 " threw(function() { return qorTavlaMgr.OnMouseActive(0, 1, 1); }),"
                 " threw(function() { return qorTavlaMgr.CanvasOperation('TAVLA_CLEARUP'); }),"
                 " threw(function() { return qorTavlaMgr.SelectPaintMode(1, 2); }),"
                 " qorTavlaMgr.SetPaintColor('#00ff00'), qorTavlaMgr.DidChangeView(640, 480)].join()"),
            "\"undefined,undefined,undefined,undefined,0,0\"");
  EXPECT_EQ(Lines("ScrollActive rc = "), 0);
  EXPECT_EQ(Lines("OnSelectPaintMode : 1, param : 2"), 0);
  EXPECT_EQ(Lines("OnSelectPaintMode : "), 1);  // the colour applied to the tool
  EXPECT_EQ(Eval("qorTavlaMgr.ScrollActive === undefined"), "false");

  // An assistant may draw in a sub-class only.
  Run("qortest.busi(3, 7, 7, false)");
  EXPECT_EQ(Eval("String(qorTavlaMgr.ScrollActive(0, 1))"), "\"undefined\"");
  Run("qortest.busi(3, 8, 7, false)");
  EXPECT_NE(Eval("String(qorTavlaMgr.ScrollActive(0, 1))"), "\"undefined\"");
  EXPECT_EQ(Lines("ScrollActive rc = "), 1);

  // With the native board off, pointer input is dropped before any check.
  Run("qortest.busi(2, 7, 7, false)");
  EXPECT_EQ(Eval("threw(function() { qorTavlaMgr.SetNativeTavlaStatu(false); return qorTavlaMgr.OnMouseActive(); })"),
            "\"undefined\"");
  EXPECT_EQ(Eval("threw(function() { qorTavlaMgr.SetNativeTavlaStatu(true); return qorTavlaMgr.OnMouseActive(); })"),
            "\"E:Invalid arguments; OnMouseActive\"");

  // In lesson preparation the H5 methods do nothing.
  Run("qortest.busi(2, 7, 7, true)");
  EXPECT_EQ(Eval("[threw(function() { return qorTavlaMgr.AcJs_get_encode('[]'); }),"
                 " threw(function() { return qorTavlaMgr.AcJs_set_tavla(true); })].join()"),
            "\"undefined,undefined\"");
  EXPECT_EQ(Lines("SendTavlaData"), 0);
}

TEST_F(TavlaPageTest, CallsOfTenMillisecondsOrMoreAreReported) {
  Run("qortest.stepClock(10); qorTavlaMgr.SetPaintColor('#123456'); qortest.stepClock(9);"
      " qorTavlaMgr.SetPaintColor('#654321'); qortest.stepClock(15); qorTavlaMgr.DidChangeView(800, 600);"
      " qortest.stepClock(0)");
  EXPECT_EQ(Lines("client::CTavlaMgr::Execute  SetPaintColor H5CallCpp Elapsed 10"), 1);
  EXPECT_EQ(Lines("H5CallCpp Elapsed"), 1);
  EXPECT_EQ(Lines("tag : jscallTimeout"), 1);
  const std::string report = Eval("qortest.lines('tag : jscallTimeout')[0]");
  for (const char* member : {"\\\"func\\\":\\\"SetPaintColor\\\"", "\\\"params\\\":\\\"[\\\\\\\"#123456\\\\\\\"]\\\"",
                             "\\\"threadid\\\":", "\\\"duration\\\":10"}) {
    EXPECT_NE(report.find(member), std::string::npos) << member << " in " << report;
  }
}

TEST_F(TavlaPageTest, EventPropertiesAndTheJoinSequence) {
  EXPECT_EQ(Eval("threw(function() { qorTavlaMgr.onJoinRoom = 5; })"),
            "\"E:Invalid attribute, must a function\"");
  EXPECT_EQ(Eval("(function() { qorTavlaMgr.foo = 5; return qorTavlaMgr.foo; })()"), "5");
  EXPECT_EQ(Eval("String(qorTavlaMgr.onJoinRoom)"), "\"undefined\"");

  Run("qortest.tavlaPrepare(); qorTavlaMgr.SetUserID('7'); qorTavlaMgr.JoinRoom(1000)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length >= 3") == "true"; }));
  EXPECT_EQ(Eval("got.slice(0, 3).map(function(g) { return g[0] + ':' + typeof g[1] + ':' + g[2]; }).join()"),
            "\"onSetUuid:string:200,onJoinRoom:string:200,onOpenglSuport:string:0\"");
  // The earlier function still answers the join: 5 was refused.
  EXPECT_EQ(Eval("got[0][1].length"), "32");
}

TEST_F(TavlaPageTest, TextPositionsAndViewPortsFollowTheScale) {
  window_->SetDeviceScaleFactor(2.0f);
  ASSERT_TRUE(PumpUntil([&] { return Eval("qortest.tavlaScale()") == "2"; }));
  EXPECT_EQ(Eval("qortest.scaleSeen()"), "2");  // the message went on to the next delegate
  Run("qortest.tavlaText(10, 21, 30, 41, 25, 0xFF000080)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length") == "1"; }));
  EXPECT_EQ(Eval("(function() { var t = JSON.parse(got[0][1]); return [got[0][0], t.pos.left, t.pos.top,"
                 " t.pos.right, t.pos.bottom, t.size, t.color, got[0][2]].join(); })()"),
            "\"onCreateTextView,5,10,15,20,12,#ff0000,200\"");

  window_->SetDeviceScaleFactor(1.0f);
  ASSERT_TRUE(PumpUntil([&] { return Eval("qortest.tavlaScale()") == "1"; }));
  Run("got = []; qorTavlaMgr.DidChangeView(800, 600); qortest.tavlaViewPort(0, -100, 800, 1600);"
      " qorTavlaMgr.DidChangeView(800, 1600); qortest.tavlaViewPort(0, -100, 800, 1600)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("named('onViewPort').length") == "2"; }));
  // Compact, one member each, ended by a line feed.
  EXPECT_EQ(Eval("(function() { var v = named('onViewPort')[0][1], p = JSON.parse(v); return [v.indexOf(' '),"
                 " v.indexOf('\\n'), v.length, Object.keys(p).length, p.scroll_size, p.view_height,"
                 " p.scroll_start].join(); })()"),
            "\"-1,57,58,3,1600,600,900\"");
  EXPECT_EQ(Eval("JSON.parse(named('onViewPort')[1][1]).scroll_start"), "0");
}

TEST_F(TavlaPageTest, TheScaleMessageGoesOnToTheNextDelegate) {
  // Handed straight to the object: it takes the scale and does not consume
  // the message, so the application offers it to the delegates after it.
  EXPECT_EQ(Eval("qortest.tavlaScaleMessage(1.5)"), "false");
  EXPECT_EQ(Eval("qortest.tavlaScale()"), "1.5");
  EXPECT_EQ(Eval(1, "qortest.tavlaScale()"), "1");  // only that object
  // From the browser: every page's object and the test's own delegate.
  window_->SetDeviceScaleFactor(2.0f);
  ASSERT_TRUE(PumpUntil([&] { return Eval(1, "qortest.tavlaScale()") == "2"; }));
  EXPECT_EQ(Eval("qortest.tavlaScale()"), "2");
  ASSERT_TRUE(PumpUntil([&] { return Eval("qortest.scaleSeen()") == "2"; }));
}

TEST_F(TavlaPageTest, AnEventForAReleasedContextCallsNothing) {
  Run(1, "var got = []; qorTavlaMgr.onJoinRoom = function(t, c) { got.push(t + ':' + c); }");
  const std::string line = "OnProcessSDKMessage context is nullptr. maybe has released";
  const int before = Lines(line);
  // Posted to both pages' objects from a library thread; the frame goes
  // before the deliveries run, its object held only by its pending one.
  CefRefPtr<CefProcessMessage> drop = CefProcessMessage::Create("qortest.dropFrame");
  drop->GetArgumentList()->SetString(0, "frame");
  drop->GetArgumentList()->SetString(1, "onJoinRoom");
  drop->GetArgumentList()->SetString(2, "tavla");
  ASSERT_TRUE(browser_->SendProcessMessage(PID_RENDERER, drop));
  ASSERT_TRUE(PumpUntil([&] { return Eval("named('onJoinRoom').length") == "1"; }));
  EXPECT_EQ(Eval("named('onJoinRoom')[0].join()"), "\"onJoinRoom,late,200\"");
  ASSERT_TRUE(PumpUntil([&] { return Lines(line) == before + 1; }));
  EXPECT_EQ(Eval("qortest.lines(" + Quote(line) + ").slice(-1)[0]"), "\"DEBUG " + line + "\"");
  EXPECT_EQ(Eval(1, "got"), "no frame");
  EXPECT_EQ(Eval("document.getElementsByTagName('iframe').length"), "0");
  // The page goes on receiving.
  Run("qortest.tavlaViewPort(0, 0, 800, 600)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("named('onViewPort').length") == "1"; }));
}

TEST_F(TavlaPageTest, DocumentPagesBecomeThePagesBackground) {
  const std::string folder = dir_ / "course";
  std::filesystem::create_directories(folder + "/abc");
  qortest::WriteFile(dir_ / "course/abc/slide3.png", "png");
  Run("qortest.tavlaBackground(" + Quote(folder) + ", 1001, '/abc/slide', 3, 12.5);"
      " qortest.tavlaBackground(" + Quote(folder) + ", 0, '', 0, 0)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("named('onChangePdf').length") == "2"; }));
  // Compact JSON ended by a line feed, the offset as a double, code 200.
  EXPECT_EQ(Eval("named('onChangePdf').map(function(g) { var p = JSON.parse(g[1]);"
                 " return [g[1].indexOf(' '), g[1].indexOf('\\n') == g[1].length - 1, p.src, p.style, g[2]].join();"
                 " }).join(' ')"),
            "\"-1,true,qorfile://" + folder + "/abc/slide3.png,12.5,200 -1,true,static/whiteplank/whiteplank.png,0,200\"");
  EXPECT_NE(Eval("named('onChangePdf')[1][1]").find("0.0"), std::string::npos);
  Run("qortest.tavlaBackground('', 0, '', 0, 0)");
}

TEST_F(TavlaPageTest, SavingTheBoardEndsInAPdfFile) {
  const std::string pdf = dir_ / "board.pdf";
  std::vector<qor::cef::FileDialogRequest> requests;
  std::vector<qor::cef::FileDialogAnswer> answers{{1, {pdf}}, {1, {}}};
  qor::cef::SetFileDialogProvider([&](const qor::cef::FileDialogRequest& request) {
    requests.push_back(request);
    return answers[requests.size() - 1];
  });
  Run("qortest.tavlaPrepare(); qorTavlaMgr.SetUserID('7'); qorTavlaMgr.JoinRoom(1000)");
  ASSERT_TRUE(PumpUntil([&] { return Eval("got.length >= 3") == "true"; }));
  Run("got = []; qorTavlaMgr.SaveBlackBoard('abc')");
  ASSERT_TRUE(PumpUntil([&] { return Eval("named('onSaveBlackBord').length") == "1"; }));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].default_file_path, "白板板书");
  EXPECT_EQ(Eval("named('onSaveBlackBord')[0].join()"), "\"onSaveBlackBord,,200\"");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  FILE* info = popen(("pdfinfo '" + pdf + "' 2>&1").c_str(), "r");
  std::string text;
  char buffer[256];
  while (info && std::fgets(buffer, sizeof buffer, info)) text += buffer;
  EXPECT_EQ(info ? pclose(info) : -1, 0) << text;
  EXPECT_NE(text.find("Pages:"), std::string::npos) << text;

  // A cancelled dialog: nothing written, nothing fired.
  const size_t saves = SentNamed("onSaveBlackBoardRender").size();
  Run("got = []; qorTavlaMgr.SaveBlackBoard('abc')");
  ASSERT_TRUE(PumpUntil([&] { return SentNamed("onSaveBlackBoardRender").size() == saves + 1; }));
  Run("qorTavlaMgr.DidChangeView(800, 600)");  // one more round trip through the page
  EXPECT_EQ(Eval("named('onSaveBlackBord').length"), "0");
  qor::cef::SetFileDialogProvider(nullptr);
}

}  // namespace
