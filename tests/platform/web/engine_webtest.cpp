// Browsers on the real engine: creation, loads of real pages (DOM, CSS,
// timers, XHR to a scheme of the browser process, frames), the close
// handshake, process messages of any depth both ways, scripts and HTML
// given to frames, and a web process that dies.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cef_renderer.h"
#include "cef/cef_request_context.h"
#include "cef/cef_scheme.h"
#include "cef/cef_task.h"
#include "qortest_server_start.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"

namespace {

// Bound for a single wait, not for a whole test. Waits end as soon as their condition holds, so
// the full time passes only on failure.
constexpr auto kLimit = std::chrono::seconds(90);

// Declared ahead because lists and dictionaries describe each other when nested.
std::string Describe(CefRefPtr<CefListValue> list);

// Writes the keys first, each ended by ";", then the values as a list: a dictionary holding only
// flag = false becomes "{flag;[false,]}".
std::string DescribeDictionary(CefRefPtr<CefDictionaryValue> dictionary) {
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  std::string text = "{";
  for (const auto& key : keys) text += key + ";";
  return text + Describe(dictionary->GetValues()) + "}";
}

// A text that tells every type and value apart, nested ones included.
std::string Describe(CefRefPtr<CefListValue> list) {
  // A list of -7 and "a" becomes "[i-7,'a',]". A null list reads like an empty one, "[]".
  std::string text = "[";
  for (size_t i = 0; list && i < list->GetSize(); ++i) {
    // The prefixes keep equal values of different types apart: the integer 1 is "i1", the double 1
    // is "d1.000000". Doubles show six decimals, so smaller differences do not appear.
    switch (list->GetType(i)) {
      case VTYPE_NULL: text += "null"; break;
      case VTYPE_BOOL: text += list->GetBool(i) ? "true" : "false"; break;
      case VTYPE_INT: text += "i" + std::to_string(list->GetInt(i)); break;
      case VTYPE_DOUBLE: text += "d" + std::to_string(list->GetDouble(i)); break;
      case VTYPE_STRING: text += "'" + list->GetString(i) + "'"; break;
      case VTYPE_BINARY: {
        text += "b";
        // Bytes are taken as unsigned, so 255 does not turn into -1, and the dot keeps {1, 2}
        // ("b1.2.") apart from {12} ("b12.").
        for (unsigned char c : list->GetBinary(i)) text += std::to_string(c) + ".";
        break;
      }
      case VTYPE_DICTIONARY: text += DescribeDictionary(list->GetDictionary(i)); break;
      case VTYPE_LIST: text += Describe(list->GetList(i)); break;
      default: text += "?"; break;
    }
    text += ",";
  }
  return text + "]";
}

// Serves "qortest://pages/..." from a table; anything else gets no handler.
class TableFactory : public CefSchemeHandlerFactory {
 public:
  // Holds its own copies of text and type, so an answer does not depend on the table once it is
  // made.
  class Body : public CefResourceHandler {
   public:
    Body(std::string text, std::string mime) : text_(std::move(text)), mime_(std::move(mime)) {}
    CefString GetMimeType() override { return mime_; }
    int GetStatus() override { return 200; }
    std::string ReadAll() override { return text_; }

   private:
    std::string text_, mime_;
    IMPLEMENT_REFCOUNTING(Body);
  };
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest> request) override {
    EXPECT_TRUE(CefCurrentlyOn(TID_IO));
    // Requests arrive on the IO thread while the test runs on the UI thread, so `asked` and
    // `pages` are used under the lock here.
    std::lock_guard<std::mutex> guard(lock);
    // Noted before the lookup, so that requests for pages not in the table are recorded as well.
    asked.push_back(request->GetURL());
    auto it = pages.find(request->GetURL());
    if (it == pages.end()) return nullptr;
    const bool json = request->GetURL().find(".json") != std::string::npos;
    return new Body(it->second, json ? "application/json" : "text/html");
  }
  // SetUp fills `pages` without it, before the framework starts. Once browsers run, a test has to
  // hold it to read `asked`.
  std::mutex lock;
  std::map<std::string, std::string> pages;
  std::vector<std::string> asked;

 private:
  IMPLEMENT_REFCOUNTING(TableFactory);
};

// Acts as its own handler for each kind of event and writes down what arrives, in order. The
// vectors have no lock, so the callbacks have to come on the thread that pumps in PumpUntil, where
// the tests read them too.
class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefDisplayHandler,
                        public CefLoadHandler,
                        public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    // Kept from creation until OnBeforeClose, so wait conditions that can run earlier must check
    // it for null. A test that needs the browser object after the close keeps a reference of its
    // own.
    browser_ = browser;
    events.push_back("created");
  }
  bool DoClose(CefRefPtr<CefBrowser>) override {
    events.push_back("doclose");
    // False lets the close go on to the top-level window; true would leave closing that window to
    // the client.
    return false;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    events.push_back("beforeclose");
    browser_ = nullptr;
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
    // Frames inside the page finish loads of their own. Counting them would let the iframe's "end
    // 200" pass for the page's.
    if (frame->IsMain()) events.push_back("end " + std::to_string(status));
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int code, const CefString&, const CefString&) override {
    events.push_back("error " + std::to_string(code));
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    EXPECT_EQ(source, PID_RENDERER);
    received.push_back(std::to_string(browser->GetIdentifier()) + ":" + message->GetName() + ":" +
                       Describe(message->GetArgumentList()));
    return true;
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t status) override {
    terminated.push_back(status);
  }
  // Looks through the whole history, so an event of an earlier load satisfies it as well. Tests
  // therefore clear `events` before they wait for the same event again.
  bool Saw(const std::string& event) const {
    for (const auto& e : events) {
      if (e == event) return true;
    }
    return false;
  }

  CefRefPtr<CefBrowser> browser_;
  std::vector<std::string> events;
  std::vector<std::string> received;
  std::vector<cef_termination_status_t> terminated;

 private:
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// Global because a window procedure is a plain function with no access to the fixture; SetUp sets
// it back to 0 for each test.
int g_closes = 0;
LRESULT TopProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) ++g_closes;
  // The default handling of WM_CLOSE destroys the window, which is why top_ is gone at the end of
  // the close test.
  return DefWindowProcW(hwnd, message, w, l);
}

// Runs the UI thread until the condition holds or the limit passes.
template <class Condition>
bool PumpUntil(Condition done) {
  // The condition is tried before the first pump, so one that already holds costs no wait. The
  // limit is looked at between rounds only, so a slow round can run past it.
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    CefDoMessageLoopWork();
    // Without the pause the loop would take a whole processor from the web processes it is waiting
    // for.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Starts and shuts down the framework around each test, with a top-level window, scheme table and
// data folder of its own. dir_ is declared first and so destroyed last, after the client and the
// factory have been released.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    qor::win32::ResetWindowSystem();
    factory_ = new TableFactory;
    // Each part of this page leaves a value that the first test reads back: the box's left edge of
    // 40, the background colour, the 7 fetched by a synchronous XHR, and the entries of `order`.
    // Changing one means changing the expected text there.
    factory_->pages["qortest://pages/index.html"] =
        "<html><head><style>body { margin: 0; background: rgb(10, 20, 30); }"
        " #box { position: absolute; left: 40px; top: 30px; width: 50px; height: 20px; }</style></head>"
        "<body><div id='box'></div><iframe name='inner' src='frame.html'></iframe><script>"
        "var order = ['inline']; document.getElementById('box').textContent = 'dom';"
        "addEventListener('load', function() { order.push('load'); });"
        "setTimeout(function() { order.push('timer'); }, 1);"
        "var xhr = new XMLHttpRequest(); xhr.open('GET', 'data.json', false); xhr.send();"
        "var data = JSON.parse(xhr.responseText).v;</script></body></html>";
    factory_->pages["qortest://pages/frame.html"] = "<script>var frame = 'inner';</script>";
    factory_->pages["qortest://pages/data.json"] = "{\"v\": 7}";
    // Registered before any browser exists, so the first load already finds it. The empty domain
    // makes it answer for any host, here "pages".
    CefRegisterSchemeHandlerFactory("qortest", "", factory_.get());
    CefSettings settings;
    settings.user_data_path = dir_ / "data";
    // Child processes run this separate program instead of the test binary.
    settings.browser_subprocess_path = QOR_TEST_RENDERER;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    WNDCLASSEXW wc;
    wc.lpfnWndProc = &TopProc;
    wc.lpszClassName = L"top";
    RegisterClassExW(&wc);
    top_ = CreateWindowExW(0, L"top", L"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                           nullptr);
    g_closes = 0;
  }
  void TearDown() override {
    // The factories go only after the shutdown, so a request still under way before it can find
    // its handler.
    CefShutdown();
    CefClearSchemeHandlerFactories();
  }

  // Opens a page as a child of top_ and pumps until its main frame has loaded. The result is null
  // if no browser was created, so callers assert it before use.
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    CefWindowInfo info;
    info.SetAsChild(top_, RECT{0, 0, 800, 600});
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), nullptr));
    // The engine is ready once the first page loaded; a web process that
    // ended before fails at once (its last words are in the output above).
    bool ended = false;
    // Tested inside the condition below, so the wait ends at this time or at kLimit, whichever
    // comes first.
    const auto until = std::chrono::steady_clock::now() + qortest::StartLimit(std::chrono::seconds(30));
    EXPECT_TRUE(PumpUntil([&] {
      if (client_->browser_ && client_->Saw("end 200")) return true;
      const long long web = client_->browser_ ? qor::cef::RendererProcessId(client_->browser_) : 0;
      // Signal 0 sends nothing and only asks whether the process exists. The check for web > 0 has
      // to come first, since pid 0 would mean the test's own process group.
      ended = web > 0 && kill(static_cast<pid_t>(web), 0) != 0;
      // The wait also ends with true when the process is gone or the time is up, so the expression
      // after it checks the load once more.
      return ended || std::chrono::steady_clock::now() > until;
    }) && !ended && client_->Saw("end 200"))
        << (ended ? "the page's web process ended before the page loaded" : "the engine did not load the page");
    return client_->browser_;
  }
  // Results come back as JSON text, so strings carry their quotes. Frame 0 is the main frame, and
  // the frames inside it follow.
  std::string Eval(CefRefPtr<CefBrowser> browser, int frame, const std::string& expression) {
    return qor::cef::EvaluateInFrame(browser, frame, expression, kLimit);
  }

  qortest::TempDir dir_;
  CefRefPtr<TableFactory> factory_;
  CefRefPtr<RecordingClient> client_ = new RecordingClient;
  HWND top_ = nullptr;
};

TEST_F(EngineTest, RealPagesLoadInTheirWindowAndCloseThroughIt) {
  CefRefPtr<RecordingClient> client = client_;
  CefWindowInfo info;
  info.SetAsChild(top_, RECT{0, 0, 800, 600});
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), "qortest://pages/index.html", CefBrowserSettings(),
                                            nullptr));
  EXPECT_TRUE(client->events.empty());  // nothing before the UI thread runs
  ASSERT_TRUE(PumpUntil([&] { return client->Saw("end 200"); }));
  EXPECT_EQ(client->events.front(), "created");
  CefRefPtr<CefBrowser> browser = client->browser_;
  HWND host = browser->GetHost()->GetWindowHandle();
  EXPECT_EQ(GetParent(host), top_);
  EXPECT_EQ(qor::win32::GetClassNameUtf8(host), qor::cef::kBrowserWindowClass);
  EXPECT_NE(qor::win32::GetX11Window(host), 0u);
  EXPECT_EQ(browser->GetMainFrame()->GetURL(), "qortest://pages/index.html");
  EXPECT_EQ(qor::cef::GetBrowserById(browser->GetIdentifier()), browser);

  // A real document: DOM, layout, events, timers and a synchronous XHR to
  // the browser process's scheme; and its frame, a context of its own.
  ASSERT_TRUE(PumpUntil([&] { return Eval(browser, 0, "order.length") == "3"; }));
  EXPECT_EQ(Eval(browser, 0,
                 "[order.sort().join(), data, document.getElementById('box').getBoundingClientRect().left,"
                 " getComputedStyle(document.body).backgroundColor]"),
            "[\"inline,load,timer\",7,40,\"rgb(10, 20, 30)\"]");
  EXPECT_EQ(Eval(browser, 1, "frame"), "\"inner\"");
  EXPECT_EQ(Eval(browser, 0, "native.add(2, 3)"), "5");
  // The page has one iframe, so 0 and 1 are the valid frame numbers and 2 is past the end.
  EXPECT_EQ(Eval(browser, 2, "1"), "no frame");

  // Only what the factory serves loads; the fragment is no part of a request.
  browser->GetMainFrame()->LoadURL("qortest://pages/missing.html#x");
  // The factory returned no handler for this address, and that reaches the client as a load error.
  ASSERT_TRUE(PumpUntil([&] { return client->Saw("error -6"); }));
  {
    // The IO thread may still be adding requests, so the list is read under the factory's lock.
    std::lock_guard<std::mutex> guard(factory_->lock);
    EXPECT_EQ(factory_->asked.back(), "qortest://pages/missing.html");
  }

  // Close: the client is asked, then the top-level window gets WM_CLOSE,
  // and the browser is reported closed once its window is gone.
  client->events.clear();
  browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return client->Saw("beforeclose"); }));
  EXPECT_EQ(client->events, (std::vector<std::string>{"doclose", "beforeclose"}));
  EXPECT_EQ(g_closes, 1);
  EXPECT_FALSE(IsWindow(top_));
  // The local reference keeps the object alive after the close, but it no longer reaches a
  // renderer and its identifier finds nothing.
  EXPECT_FALSE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("x")));
  EXPECT_EQ(qor::cef::GetBrowserById(browser->GetIdentifier()), nullptr);
}

TEST_F(EngineTest, NestedValuesAndRawBytesCrossBothWays) {
  CefRefPtr<CefBrowser> browser = Open("qortest://pages/frame.html");
  ASSERT_TRUE(browser);
  std::vector<std::string> observed;
  // The observer writes to the local `observed`, so it has to be removed before that goes out of
  // scope.
  qor::cef::SetProcessMessageObserver([&](CefRefPtr<CefBrowser>, CefProcessId target, CefRefPtr<CefProcessMessage> m) {
    observed.push_back(std::string(target == PID_RENDERER ? "to " : "from ") + m->GetName());
  });

  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("deep");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  // Zero bytes in front and at the end would be lost if the data were handled as a C string, and
  // 255 shows a sign error.
  inner->SetBinary("bytes", {0, 1, 255, 0});
  inner->SetBool("flag", false);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, -7);
  list->SetDictionary(1, inner);
  list->SetString(2, "text ünï");
  CefRefPtr<CefDictionaryValue> outer = CefDictionaryValue::Create();
  outer->SetList("list", list);
  // `inner` goes in twice, here as a copy and in the list as the object itself. The changes at the
  // end of the test therefore reach `message` through the list.
  outer->SetDictionary("inner", inner->Copy());
  outer->SetNull("none");
  outer->SetDouble("half", 0.5);
  args->SetDictionary(0, outer);
  // Empty data has to stay binary ("b") and not arrive as null.
  args->SetBinary(1, {});
  CefRefPtr<CefListValue> deepest = CefListValue::Create();
  // An empty list inside two others, described as "[[[],],]": the innermost level must survive
  // although it holds nothing.
  deepest->SetList(0, CefListValue::Create());
  CefRefPtr<CefListValue> level = CefListValue::Create();
  level->SetList(0, deepest);
  args->SetList(2, level);
  // The smallest int, written as a subtraction because 2147483648 does not fit an int and so
  // cannot simply be negated.
  args->SetInt(3, -2147483647 - 1);
  // Taken before sending and before the later changes, so it serves as the reference for both the
  // echo and the copy.
  const std::string sent = Describe(args);
  // Makes sure the description really contains the bytes. If it dropped them, both sides of the
  // later comparisons would agree without proving anything.
  ASSERT_NE(sent.find("b0.1.255.0."), std::string::npos);

  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, message));
  ASSERT_TRUE(PumpUntil([&] { return !client_->received.empty(); }));
  // The renderer answers with a copy under the same name, so equal text means that nothing changed
  // on the way there or back.
  EXPECT_EQ(client_->received,
            (std::vector<std::string>{std::to_string(browser->GetIdentifier()) + ":deep:" + sent}));
  EXPECT_EQ(observed, (std::vector<std::string>{"to deep", "from deep"}));
  qor::cef::SetProcessMessageObserver(nullptr);

  // A copy is deep: changing the original's nested values leaves it alone.
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  // A shallow copy would show the new key and the 0 in place of -7 in its description.
  inner->SetInt("later", 1);
  list->SetInt(0, 0);
  EXPECT_EQ(Describe(copy->GetArgumentList()), sent);
}

TEST_F(EngineTest, ScriptsAndHtmlGivenToFramesRunThere) {
  CefRefPtr<CefBrowser> browser = Open("qortest://pages/index.html");
  ASSERT_TRUE(browser);
  browser->GetMainFrame()->ExecuteJavaScript("order.push('run');", "qortest://pages/index.html", 1);
  // ExecuteJavaScript gives no result, so its effect is read back from the page.
  EXPECT_EQ(Eval(browser, 0, "order.indexOf('run') >= 0"), "true");
  // Open has already left an "end 200", which would end the next wait at once.
  client_->events.clear();
  browser->GetMainFrame()->LoadString("<script>var shown = 1;</script>", "qortest://pages/error.html");
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("end 200"); }));
  // `order` being undefined shows that a new document replaced the page. The address is the one
  // handed to LoadString, although the table has no such page.
  EXPECT_EQ(Eval(browser, 0, "[typeof order, shown, location.href]"),
            "[\"undefined\",1,\"qortest://pages/error.html\"]");
}

TEST_F(EngineTest, AWebProcessThatDiesIsReported) {
  CefRefPtr<CefBrowser> browser = Open("qortest://pages/frame.html");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(PumpUntil([&] { return qor::cef::RendererProcessId(browser) > 0; }));
  // The renderer program aborts when it gets a message of this name.
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("crash")));
  ASSERT_TRUE(PumpUntil([&] { return !client_->terminated.empty(); }));
  // Exactly one report is expected, with the status for a crash.
  EXPECT_EQ(client_->terminated, (std::vector<cef_termination_status_t>{TS_PROCESS_CRASHED}));
  // The page comes back in a new web process on the next load.
  client_->events.clear();
  browser->Reload();
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("end 200"); }));
  // The script variable is set again only if the page really ran in the new process.
  EXPECT_EQ(Eval(browser, 0, "frame"), "\"inner\"");
}

}  // namespace
