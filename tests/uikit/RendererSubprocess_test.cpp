// The kit's browsers with their pages in a real renderer sub-process: the
// browser process is this test's (main context, root windows, client
// handler, the local-file scheme), the renderer runs the renderer
// application with its script objects, and every check reads the pages'
// script through the renderer's channel.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "HttpTestServer.h"
#include "browser_host_fixture.h"
#include "cef/cef_renderer.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/client_handler.h"
#include "cef/cefclient/browser/scheme_handler.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(20);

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

  template <class Condition>
  static bool PumpUntil(Condition done) {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      CefDoMessageLoopWork();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // A root window of the kit with the page; its browser once it loads.
  CefRefPtr<CefBrowser> OpenPage(const std::string& url) {
    CefRefPtr<qortest::RootWindow> window = Open(url);
    CefRefPtr<CefBrowser> browser;
    EXPECT_TRUE(PumpUntil([&] { return (browser = window->GetBrowser()) && browser->GetMainFrame()->GetURL() == url; }));
    return browser;
  }

  // The JSON of the expression in the browser's n-th frame, after all the
  // browser process has sent so far and what that posted.
  std::string Eval(CefRefPtr<CefBrowser> browser, int frame, const std::string& expression) {
    CefDoMessageLoopWork();
    auto renderer = qor::cef::BrowserRenderer();
    if (!renderer) return "no renderer";
    // A first round lets the tasks that earlier commands posted run.
    renderer->Evaluate(browser->GetIdentifier(), 0, "0", kLimit);
    return renderer->Evaluate(browser->GetIdentifier(), frame, expression, kLimit);
  }
  std::string PageUrl() { return "qorfile://" + dir_ / "pages/index.html"; }

  qortest::HttpTestServer server_;
};

TEST_F(KitRendererTest, FramesGetContextsOneTwoThreeAndOnlyTrustedPagesGetTheObjects) {
  CefRefPtr<CefBrowser> browser = OpenPage(PageUrl());
  ASSERT_TRUE(browser);
  ASSERT_TRUE(qor::cef::BrowserRenderer());
  EXPECT_NE(qor::cef::BrowserRenderer()->ProcessId(), 0);
  const char* names[] = {"main", "a", "b"};
  for (int i = 0; i < 3; ++i) {
    // The frame of another origin inside the trusted page included.
    EXPECT_EQ(Eval(browser, i, "[frame, qortest.contextId()]"),
              "[\"" + std::string(names[i]) + "\"," + std::to_string(i + 1) + "]");
    EXPECT_EQ(Eval(browser, i, kProbe), kAll);
  }

  // A popup of an unrelated origin: a context of its own, none of them.
  CefRefPtr<CefBrowser> popup = qor::cef::SimulatePopup(browser, server_.BaseUrl() + "/outside.html", {});
  ASSERT_TRUE(popup);
  ASSERT_TRUE(PumpUntil([&] { return popup->GetMainFrame()->GetURL() == server_.BaseUrl() + "/outside.html"; }));
  EXPECT_EQ(Eval(popup, 0, "[frame, qortest.contextId()]"), "[\"outside\",4]");
  EXPECT_EQ(Eval(popup, 0, kProbe), kNone);

  // A main frame navigated to another site loses them; back home, the new
  // contexts get new ids.
  browser->GetMainFrame()->LoadURL(server_.BaseUrl() + "/outside.html");
  EXPECT_EQ(Eval(browser, 0, "[frame, qortest.contextId()]"), "[\"outside\",5]");
  EXPECT_EQ(Eval(browser, 0, kProbe), kNone);
  browser->GetMainFrame()->LoadURL(PageUrl());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Eval(browser, i, "qortest.contextId()"), std::to_string(6 + i));
  // Only the popup's context was left when the outside page's went.
  EXPECT_EQ(Eval(browser, 0, "qortest.lines('V8Context size=').pop()"), "\"DEBUG V8Context size=1\"");

  // A qorfile page outside what the scheme serves is not shown at all.
  browser->GetMainFrame()->LoadURL("qorfile://" + dir_ / "elsewhere/secret.html");
  EXPECT_EQ(Eval(browser, 0, "frame"), "no frame");
}

TEST_F(KitRendererTest, BrowserMessagesAndSignallingResultsReachEveryContext) {
  CefRefPtr<CefBrowser> browser = OpenPage(PageUrl());
  ASSERT_TRUE(browser);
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
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Eval(browser, i, "got"), "[[1]]");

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
  for (int i = 0; i < 3; ++i) {
    Eval(browser, i, "(function() { window.got = 0; qorSignalModule.onEnterClassRsp = function() { got++; };"
                     " return 0; })()");
  }
  // The deliveries are posted for all three; frame "b" goes before they run.
  CefRefPtr<CefProcessMessage> drop = CefProcessMessage::Create("qortest.dropFrame");
  drop->GetArgumentList()->SetString(0, "b");
  drop->GetArgumentList()->SetString(1, "onEnterClassRsp");
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, drop));
  EXPECT_EQ(Eval(browser, 0, "[got, qortest.lines('maybe has released')]"),
            "[1,[\"WARN OnProcessSDKMessage context is nullptr. maybe has released onEnterClassRsp\"]]");
  EXPECT_EQ(Eval(browser, 1, "got"), "1");
  EXPECT_EQ(Eval(browser, 2, "got"), "no frame");

  // 12 ms and exactly 10 ms warn, 9 ms does not.
  Eval(browser, 0, "qortest.useFakeClock(), qorSignalModule.onEnterClassRsp = function(json, code) {"
                   " qortest.advance(code); }");
  Eval(browser, 0, "[12, 10, 9].forEach(function(ms) { qortest.notify('onEnterClassRsp', '{}', ms, -1); })");
  EXPECT_EQ(Eval(browser, 0, "qortest.lines('CefThread Elapsed')"),
            "[\"WARN V8SignalSDK::OnProcessSDKMessage onEnterClassRsp CefThread Elapsed 12\","
            "\"WARN V8SignalSDK::OnProcessSDKMessage onEnterClassRsp CefThread Elapsed 10\"]");
}

TEST_F(KitRendererTest, EditableFocusChangesReachTheClientHandlerAndRoomPagesAreKnown) {
  CefRefPtr<CefBrowser> browser = OpenPage(PageUrl());
  ASSERT_TRUE(browser);
  auto renderer = qor::cef::BrowserRenderer();
  ASSERT_TRUE(renderer);
  const int id = browser->GetIdentifier();
  auto* handler = dynamic_cast<client::ClientHandler*>(browser->GetHost()->GetClient().get());
  ASSERT_TRUE(handler);
  renderer->FocusNode(id, "INPUT", true);
  renderer->FocusNode(id, "TEXTAREA", true);
  ASSERT_TRUE(PumpUntil([&] { return handler->focus_on_editable_field(); }));
  renderer->FocusNode(id, "DIV", false);
  renderer->FocusNode(id, "", false);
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
TEST(KitRendererSetting, OriginsOfTheSwitchAreTrustedThere) {
  qortest::HttpTestServer server;
  server.SetAnswer("/room.html", {200, "<script>var frame = 'room';</script>", "text/html"});
  const std::string base = server.BaseUrl();
  const std::string port = base.substr(base.rfind(':'));
  auto host = qor::cef::RendererHost::Launch(
      QOR_TEST_RENDERER, {"--trusted-origins=https://other.example," + base + "/any/path"}, nullptr);
  ASSERT_TRUE(host);
  host->CreateBrowser(1, false);
  host->LoadURL(1, base + "/room.html");
  EXPECT_EQ(host->Evaluate(1, 0, std::string("[frame, ") + kProbe + "]", kLimit),
            std::string("[\"room\",") + kAll + "]");
  host->CreateBrowser(2, false);
  host->LoadURL(2, "http://localhost" + port + "/room.html");  // the same server, another origin
  EXPECT_EQ(host->Evaluate(2, 0, std::string("[frame, ") + kProbe + "]", kLimit),
            std::string("[\"room\",") + kNone + "]");
}

}  // namespace
