// The kit's browsers with their pages on the real engine: the browser
// process is this test's (main context, root windows, client handler, the
// local-file scheme), WebKit's web processes run the kit's renderer
// application with its script objects, and every check reads the pages'
// script there.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "HttpTestServer.h"
#include "browser_host_fixture.h"
#include "cef/cef_renderer.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/client_handler.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "cef/shared/renderer/client_app_renderer.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(90);

// Everything a context of a trusted page gets.
constexpr char kProbe[] =
    "[typeof AcJs_get_encode, typeof h5DataReport, typeof AcJs_get_func, typeof qorSignalModule, "
    "typeof qorMediaModule, typeof qorIMModule, typeof qorNativeModule, typeof qorInteractionModule, "
    "typeof qorCoursesMgr, typeof qorAnswerCard, typeof qorTravin, typeof qorTavlaMgr, typeof qorAISound, "
    "typeof qorUserModule, typeof qorMorvaPlayer].join()";
constexpr char kAll[] =
    "\"function,function,function,object,object,object,object,object,object,object,object,object,object,object,"
    "object\"";
constexpr char kNone[] =
    "\"undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,"
    "undefined,undefined,undefined,undefined,undefined\"";

class KitRendererTest : public qortest::BrowserHostTest {
 protected:
  void SetUp() override {
    BrowserHostTest::SetUp();
    server_.SetAnswer("/b.html", {200, "<script>var frame = 'b';</script>", "text/html"});
    server_.SetAnswer("/outside.html", {200, "<script>var frame = 'outside';</script>", "text/html"});
    qortest::WriteFile(dir_ / "pages/a.html", "<script>var frame = 'a';</script>");
    qortest::WriteFile(dir_ / "pages/index.html",
                       "<script>var frame = 'main';</script><iframe name='a' src='a.html'></iframe>"
                       "<iframe name='b' src='" + server_.BaseUrl() + "/b.html'></iframe>");
    qortest::WriteFile(dir_ / "pages/student/index.html", "<script>var frame = 'room';</script>");
    qortest::WriteFile(dir_ / "elsewhere/secret.html", "<script>var frame = 'secret';</script>");
    Start("", QOR_TEST_RENDERER);
    client::LocalFileRegistry::Get().Clear();
    client::RegisterSchemeHandlers();
    client::LocalFileRegistry::Get().AddRoot(dir_ / "pages");
  }
  void TearDown() override {
    BrowserHostTest::TearDown();
    CefClearSchemeHandlerFactories();
    client::LocalFileRegistry::Get().Clear();
  }

  // A root window of the kit with the page; its browser once it loads.
  CefRefPtr<CefBrowser> OpenPage(const std::string& url) {
    CefRefPtr<qortest::RootWindow> window = OpenLoaded(url);
    return window->GetBrowser();
  }
  // Navigates the main frame and waits for the load's end.
  void Navigate(CefRefPtr<CefBrowser> browser, const std::string& url) {
    auto ends = [&] { return SentNamed("SetDeviceScaleFactor").size(); };
    const size_t before = ends();
    browser->GetMainFrame()->LoadURL(url);
    EXPECT_TRUE(PumpUntil([&] { return ends() > before && !browser->IsLoading(); }));
  }

  // The JSON of the expression in the browser's n-th frame, after all the
  // browser process has sent so far and what that posted.
  std::string Eval(CefRefPtr<CefBrowser> browser, int frame, const std::string& expression) {
    CefDoMessageLoopWork();
    return qor::cef::EvaluateInFrame(browser, frame, expression, kLimit);
  }
  // Waits for the page's frames after a navigation.
  bool WaitForFrames(CefRefPtr<CefBrowser> browser, int count) {
    return PumpUntil([&] { return Eval(browser, count - 1, "document.readyState") == "\"complete\""; });
  }
  std::string PageUrl() { return "qorfile://" + dir_ / "pages/index.html"; }

  qortest::HttpTestServer server_;
};

TEST_F(KitRendererTest, FramesGetContextsOneTwoThreeAndOnlyTrustedPagesGetTheObjects) {
  CefRefPtr<CefBrowser> browser = OpenPage(PageUrl());
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitForFrames(browser, 3));
  EXPECT_TRUE(PumpUntil([&] { return qor::cef::RendererProcessId(browser) > 0; }));
  // The two sub-frames are listed in whichever order their loads end.
  std::set<std::string> names, ids;
  EXPECT_EQ(Eval(browser, 0, "frame"), "\"main\"");
  for (int i = 0; i < 3; ++i) {
    // The frame of another origin inside the trusted page included.
    names.insert(Eval(browser, i, "frame"));
    ids.insert(Eval(browser, i, "qortest.contextId()"));
    EXPECT_EQ(Eval(browser, i, kProbe), kAll);
  }
  EXPECT_EQ((std::set<std::string>{"\"main\"", "\"a\"", "\"b\""}), names);
  // The main frame's context comes first; the two sub-frames commit in
  // whichever order their loads end (one is served by the kit, one over HTTP).
  EXPECT_EQ(Eval(browser, 0, "qortest.contextId()"), "1");
  EXPECT_EQ((std::set<std::string>{"1", "2", "3"}), ids);

  // A popup of an unrelated origin: a context of its own, none of them.
  CefRefPtr<CefBrowser> popup = qor::cef::SimulatePopup(browser, server_.BaseUrl() + "/outside.html", {});
  ASSERT_TRUE(popup);
  ASSERT_TRUE(PumpUntil([&] { return Eval(popup, 0, "typeof frame") == "\"string\""; }));
  EXPECT_EQ(Eval(popup, 0, "[frame, qortest.contextId() > 3]"), "[\"outside\",true]");
  EXPECT_EQ(Eval(popup, 0, kProbe), kNone);

  // A main frame navigated to another site loses them; back home, the new
  // contexts get new ids.
  Navigate(browser, server_.BaseUrl() + "/outside.html");
  ASSERT_EQ(Eval(browser, 0, "frame"), "\"outside\"");
  const std::string outside = Eval(browser, 0, "qortest.contextId()");
  EXPECT_EQ(Eval(browser, 0, kProbe), kNone);
  Navigate(browser, PageUrl());
  ASSERT_TRUE(WaitForFrames(browser, 3));
  ASSERT_EQ(Eval(browser, 0, "frame"), "\"main\"");
  // New contexts, new ids, in frame order; never one used before.
  const int first_new = std::stoi(Eval(browser, 0, "qortest.contextId()"));
  EXPECT_GT(first_new, std::stoi(outside));
  for (int i = 1; i < 3; ++i) EXPECT_GT(std::stoi(Eval(browser, i, "qortest.contextId()")), first_new);
  // The old contexts of this page were released, each once.
  EXPECT_EQ(Eval(browser, 0, "qortest.lines('Remove Context error')"), "[]");

  // A qorfile page outside what the scheme serves is not shown at all.
  Navigate(browser, "qorfile://" + dir_ / "elsewhere/secret.html");
  EXPECT_EQ(Eval(browser, 0, "[typeof frame, document.body.innerHTML.indexOf('Page failed to load') >= 0]"),
            "[\"undefined\",true]");
}

TEST_F(KitRendererTest, BrowserMessagesAndSignallingResultsReachEveryContext) {
  CefRefPtr<CefBrowser> browser = OpenPage(PageUrl());
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitForFrames(browser, 3));
  for (int i = 0; i < 3; ++i) {
    Eval(browser, i,
         "(function() { window.got = []; var keep = function() { got.push([].slice.call(arguments)); };"
         " qorSignalModule.onWindowClose = keep; qorSignalModule.onEnterClassRsp = keep;"
         " window.net = []; qorNativeModule.onNetStateChangeNtf = function() {"
         " net.push([].slice.call(arguments)); }; return 0; })()");
  }
  // No delegate consumes it: every context's function runs.
  CefRefPtr<CefProcessMessage> close = CefProcessMessage::Create("onWindowClose");
  close->GetArgumentList()->SetInt(0, 1);
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, close));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(PumpUntil([&] { return Eval(browser, i, "got.length") == "1"; }));
    EXPECT_EQ(Eval(browser, i, "got"), "[[1]]");
  }

  // Raw bytes keep their place as an empty argument; nested values arrive.
  CefRefPtr<CefProcessMessage> raw = CefProcessMessage::Create("onEnterClassRsp");
  raw->GetArgumentList()->SetString(0, "a");
  raw->GetArgumentList()->SetBinary(1, {1, 2, 0});
  raw->GetArgumentList()->SetInt(2, 5);
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  inner->SetString("k", "v");
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetBool(0, true);
  list->SetDictionary(1, inner);
  CefRefPtr<CefDictionaryValue> outer = CefDictionaryValue::Create();
  outer->SetList("l", list);
  outer->SetNull("n");
  raw->GetArgumentList()->SetDictionary(3, outer);
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, raw));
  ASSERT_TRUE(PumpUntil([&] { return Eval(browser, 1, "got.length") == "2"; }));
  EXPECT_EQ(Eval(browser, 1, "[got[1].length, 1 in got[1], got[1][1] === undefined, got[1][2], got[1][3]]"),
            "[4,true,true,5,{\"l\":[true,{\"k\":\"v\"}],\"n\":null}]");

  // Signalling results from an SDK thread: serial -1 gives two arguments,
  // 7 three; no JSON is the empty string.
  Eval(browser, 0,
       "qortest.notify('onEnterClassRsp', '{\"r\":1}', 0, -1), qortest.notify('onEnterClassRsp', '{}', 5, 7),"
       " qortest.notify('onEnterClassRsp', null, 2, -1)");
  EXPECT_EQ(Eval(browser, 0, "got.slice(2)"), "[[\"{\\\"r\\\":1}\",0],[\"{}\",5,7],[\"\",2]]");
  EXPECT_EQ(Eval(browser, 2, "got.length"), "2");  // only its own object's results

  // A QorMessage value of no known kind at index 1: index 2 moves up.
  Eval(browser, 2, "qortest.native()");
  EXPECT_EQ(Eval(browser, 2, "net"), "[[\"t\",9]]");
  EXPECT_EQ(Eval(browser, 0, "net"), "[]");
}

TEST_F(KitRendererTest, EventsForAReleasedContextAreDroppedAndSlowCallsWarnOnce) {
  CefRefPtr<CefBrowser> browser = OpenPage(PageUrl());
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitForFrames(browser, 3));
  for (int i = 0; i < 3; ++i) {
    Eval(browser, i, "(function() { window.got = 0; qorSignalModule.onEnterClassRsp = function() { got++; };"
                     " return 0; })()");
  }
  // The deliveries are posted for all three; frame "b" goes before they run.
  CefRefPtr<CefProcessMessage> drop = CefProcessMessage::Create("qortest.dropFrame");
  drop->GetArgumentList()->SetString(0, "b");
  drop->GetArgumentList()->SetString(1, "onEnterClassRsp");
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, drop));
  ASSERT_TRUE(PumpUntil([&] { return Eval(browser, 0, "got") == "1"; }));
  EXPECT_EQ(Eval(browser, 0, "[got, qortest.lines('maybe has released')]"),
            "[1,[\"WARN OnProcessSDKMessage context is nullptr. maybe has released onEnterClassRsp\"]]");
  EXPECT_EQ(Eval(browser, 1, "got"), "1");
  EXPECT_EQ(Eval(browser, 2, "got"), "no frame");
  EXPECT_EQ(Eval(browser, 0, "document.getElementsByTagName('iframe').length"), "1");

  // 12 ms and exactly 10 ms warn, 9 ms does not. The real-clock deliveries
  // above may have been slow on a loaded machine: their warnings are skipped.
  Eval(browser, 0, "window.slowBefore = qortest.lines('CefThread Elapsed').length, qortest.useFakeClock(),"
                   " qorSignalModule.onEnterClassRsp = function(json, code) { qortest.advance(code); }");
  Eval(browser, 0, "[12, 10, 9].forEach(function(ms) { qortest.notify('onEnterClassRsp', '{}', ms, -1); })");
  EXPECT_EQ(Eval(browser, 0, "qortest.lines('CefThread Elapsed').slice(slowBefore)"),
            "[\"WARN V8SignalSDK::OnProcessSDKMessage onEnterClassRsp CefThread Elapsed 12\","
            "\"WARN V8SignalSDK::OnProcessSDKMessage onEnterClassRsp CefThread Elapsed 10\"]");
}

TEST_F(KitRendererTest, EditableFocusChangesReachTheClientHandlerAndRoomPagesAreKnown) {
  CefRefPtr<CefBrowser> browser = OpenPage(PageUrl());
  ASSERT_TRUE(browser);
  const int id = browser->GetIdentifier();
  auto* handler = dynamic_cast<client::ClientHandler*>(browser->GetHost()->GetClient().get());
  ASSERT_TRUE(handler);
  // Focus as the page moves it, in a window that has the keyboard: two
  // fields, then a plain element, then none.
  browser->GetHost()->SetFocus(true);
  Eval(browser, 0,
       "(function() { ['input', 'textarea', 'div'].forEach(function(tag) { var e = document.createElement(tag);"
       " e.id = tag; if (tag == 'div') e.tabIndex = 0; document.body.appendChild(e); }); return 0; })()");
  Eval(browser, 0, "document.getElementById('input').focus(), document.getElementById('textarea').focus()");
  ASSERT_TRUE(PumpUntil([&] { return handler->focus_on_editable_field(); }));
  Eval(browser, 0, "document.getElementById('div').focus(), document.activeElement.blur()");
  ASSERT_TRUE(PumpUntil([&] { return !handler->focus_on_editable_field(); }));
  Eval(browser, 0, "0");
  std::vector<bool> states;
  for (const auto& sent : SentNamed("ClientRenderer.FocusedNodeChanged")) {
    EXPECT_EQ(sent.browser, id);
    states.push_back(sent.args->GetBool(0));
  }
  EXPECT_EQ(states, (std::vector<bool>{true, false}));

  const std::string room = "qorfile://" + dir_ / "pages/student/index.html#/x";
  CefRefPtr<CefBrowser> room_browser = OpenPage(room);
  ASSERT_TRUE(room_browser);
  EXPECT_EQ(Eval(room_browser, 0, "[frame, qortest.isRoomBrowser(" + std::to_string(room_browser->GetIdentifier()) +
                                      "), qortest.isRoomBrowser(" + std::to_string(id) + "), qortest.isRoomBrowser(999),"
                                      " qortest.hasInstanceWithUrl('student/index.html')]"),
            "[\"room\",true,false,false,true]");
}

// The origins of the switch are trusted in the renderer, and only they.
TEST_F(KitRendererTest, OriginsOfTheSwitchAreTrustedThere) {
  server_.SetAnswer("/room.html", {200, "<script>var frame = 'room';</script>", "text/html"});
  const std::string base = server_.BaseUrl();
  const std::string port = base.substr(base.rfind(':'));
  // The browser process hands its switches to every new web process.
  CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue(
      "trusted-origins", "https://other.example," + base + "/any/path");
  CefRefPtr<CefBrowser> trusted = OpenPage(base + "/room.html");
  CefRefPtr<CefBrowser> other = OpenPage("http://localhost" + port + "/room.html");  // the same server, another origin
  ASSERT_TRUE(trusted && other);
  EXPECT_EQ(Eval(trusted, 0, std::string("[frame, ") + kProbe + "]"), std::string("[\"room\",") + kAll + "]");
  EXPECT_EQ(Eval(other, 0, std::string("[frame, ") + kProbe + "]"), std::string("[\"room\",") + kNone + "]");
  CefCommandLine::GetGlobalCommandLine()->Reset();
}

// The device-check page that libCheckMachine opens has the native objects it
// exists for; the same server under another origin has none.
TEST_F(KitRendererTest, TheDeviceCheckPageIsTrusted) {
  qortest::HttpTestServer check("", "", 8081);
  ASSERT_EQ(8081, check.port()) << "the device-check address is taken";
  check.SetAnswer("/", {200, "<script>var frame = 'check';</script>", "text/html"});
  CefRefPtr<CefBrowser> page = OpenPage(client::kCheckMachineUrl);
  CefRefPtr<CefBrowser> other = OpenPage("http://localhost:8081/#/teacher");
  ASSERT_TRUE(page && other);
  EXPECT_TRUE(PumpUntil([&] { return Eval(page, 0, "typeof qorMediaModule.hardCheck") == "\"object\""; }));
  EXPECT_EQ(Eval(page, 0, std::string("[frame, ") + kProbe + "]"), std::string("[\"check\",") + kAll + "]");
  EXPECT_EQ(Eval(other, 0, std::string("[frame, ") + kProbe + "]"), std::string("[\"check\",") + kNone + "]");
}

// A test paper whose frame load fails is counted by the answer card of the
// page's web process, with the uuid the page gave. The engine reports load
// ends of the main frame only: the sub-frame's is handed to the kit's client
// handler as the engine would.
TEST_F(KitRendererTest, AFailedTestPaperLoadIsRecordedWithItsUuid) {
  server_.SetAnswer("/paper.html", {404, "gone", "text/html"});
  const std::string paper = server_.BaseUrl() + "/paper.html";
  qortest::WriteFile(dir_ / "pages/paper.html",
                     "<script>var frame = 'main'; qorAnswerCard.LoadTestPaper('tp-9', '" + paper + "');</script>");
  CefRefPtr<CefBrowser> browser = OpenPage("qorfile://" + dir_ / "pages/paper.html");
  ASSERT_TRUE(browser);
  ASSERT_EQ(Eval(browser, 0, "frame"), "\"main\"");
  qor::cef::SimulateFrameLoadEnd(browser, "testpaper", paper, 404);
  std::string lines;
  EXPECT_TRUE(PumpUntil([&] {
    lines = Eval(browser, 0, "qortest.lines('tag : zud_coursewareerror')");
    return lines.find("code : 3010001") != std::string::npos;
  }));
  EXPECT_NE(std::string::npos, lines.find("level : 1, func : LoadUrl"));
  EXPECT_NE(std::string::npos, lines.find("tp-9"));
  EXPECT_NE(std::string::npos, lines.find("404"));
}

}  // namespace
