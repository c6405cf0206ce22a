/*
 * Runs ClientAppRenderer inside the test process, with simulated browsers and frames whose pages
 * are driven by script. The fixture starts the renderer, LoadTrustedPage gives three frames with
 * their V8 contexts, and Eval both installs page callbacks and reads back what they received.
 * Events enter either as process messages delivered at once or from a second thread, in which case
 * they wait in a queue until RunRendererTasks is called. Results are checked through page
 * variables, through sent_ for messages to the browser process, and through the log lines that
 * Capture collects.
 */
#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "HttpTestServer.h"
#include "IVantorSignalSdk.h"
#include "VantorSignalSdkImpl.h"
#include "cef/cef_renderer.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/pages/V8MediaSDK.h"
#include "native/pages/V8NativeControl.h"
#include "native/logging/ElapsedTimer.h"
#include "native/pages/V8AISound.h"
#include "native/pages/V8SignalSDK.h"
#include "qortest_temp_dir.h"

namespace {

using client::ClientAppRenderer;

struct Line {
  log4cplus::LogLevel level;
  std::string text;
};

// Appender that keeps the log lines in memory. Other threads may log too, so the list is used only
// under lock_.
class Capture : public log4cplus::Appender {
 public:
  // log4cplus needs this call in the destructor of the derived class: close is virtual and can no
  // longer reach Capture once the base destructor runs.
  ~Capture() override { destructorImpl(); }
  void close() override {}
  // Returns a copy, so counting goes on without the lock.
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  int Count(log4cplus::LogLevel level, const std::string& text) {
    int n = 0;
    for (const Line& line : Lines()) n += line.level == level && line.text == text;
    return n;
  }
  int CountContaining(log4cplus::LogLevel level, const std::string& part) {
    int n = 0;
    for (const Line& line : Lines()) n += line.level == level && line.text.find(part) != std::string::npos;
    return n;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back({event.getLogLevel(), event.getMessage()});
  }

 private:
  std::mutex lock_;
  std::vector<Line> lines_;
};

// Nanoseconds. The clock stands still until advance moves it, which makes elapsed times exact.
std::atomic<std::int64_t> g_fake_ns{0};
std::int64_t FakeNow() { return g_fake_ns.load(); }

// "advance(ms)" moves the fake clock, so a page function takes exactly
// that long.
class Advance : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args, CefRefPtr<CefV8Value>&,
               CefString&) override {
    // Milliseconds to nanoseconds, 12 becoming 12000000. The cast comes first because 3000 *
    // 1000000 would already overflow a 32-bit int.
    g_fake_ns += static_cast<std::int64_t>(args.at(0)->GetIntValue()) * 1000000;
    return true;
  }
  IMPLEMENT_REFCOUNTING(Advance);
};

class ClientAppRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = log4cplus::Logger::getRoot();
    // Kept for TearDown, since the root logger is shared by the whole process.
    level_ = root_.getLogLevel();
    // Several expected lines are debug lines, which a higher level would filter out before they
    // reach the capture.
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    // The logger's shared pointer owns the appender; capture_ is a plain pointer, to be used only
    // until TearDown removes the appender from the root.
    capture_ = new Capture;
    root_.addAppender(log4cplus::SharedAppenderPtr(capture_));
    // The pages are read through the kit's local-file scheme, as the
    // browser process serves it.
    client::LocalFileRegistry::Get().AddRoot(dir_.path());
    CefRegisterSchemeHandlerFactory("qorfile", "", new QorSchemeHandlerFactory);
    app_ = new ClientAppRenderer;
    // Takes the place of the browser process: what the renderer sends is stored with the browser's
    // id.
    qor::cef::StartRenderer(app_.get(), [this](int id, CefRefPtr<CefProcessMessage> message) {
      sent_.push_back({id, message});
    });
    WritePage("a.html", "<script>var frame = 'a';</script>");
    WritePage("index.html",
              "<html><body><script>var order = ['inline'];</script><script src='lib.js'></script>"
              "<iframe name='a' src='a.html'></iframe><iframe name='b' src='" + server_.BaseUrl() +
                  "/b.html'></iframe><script>order.push('last');</script></body></html>");
    WritePage("lib.js", "order.push('src');");
    server_.SetAnswer("/b.html", {200, "<script>var frame = 'b';</script>", "text/html"});
  }
  void TearDown() override {
    // The renderer stops first, while app_ and the log capture still exist.
    qor::cef::StopRenderer();
    // A null clock ends the use of FakeNow, which would otherwise stay in force for later tests.
    client::V8ScriptObject::SetClockForTesting(nullptr);
    ElapsedTimer::SetClockForTesting(nullptr);
    app_ = nullptr;
    CefClearSchemeHandlerFactories();
    client::LocalFileRegistry::Get().Clear();
    root_.removeAppender(log4cplus::SharedAppenderPtr(capture_));
    root_.setLogLevel(level_);
  }
  void WritePage(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the page is complete when it is
    // requested.
    std::ofstream(dir_.path() + "/" + name) << text;
  }
  std::string PageUrl() const { return "qorfile://" + dir_.path() + "/index.html"; }

  // A browser with a trusted main frame and two sub-frames, one of them
  // of another origin; their three contexts.
  std::vector<CefRefPtr<CefV8Context>> LoadTrustedPage(int browser_id) {
    browser_ = qor::cef::RendererCreateBrowser(browser_id, false);
    std::vector<CefRefPtr<CefV8Context>> contexts;
    const std::pair<const char*, std::string> frames[] = {
        {"", PageUrl()}, {"a", "qorfile://" + dir_.path() + "/a.html"}, {"b", server_.BaseUrl() + "/b.html"}};
    for (const auto& [name, url] : frames) {
      CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser_, name, url);
      contexts.push_back(qor::cef::RendererFrameContext(frame));
      // Marks each context with its frame's name, main for the unnamed one, so that a mix-up of
      // contexts shows.
      Eval(contexts.back(), std::string("var frame = '") + (*name ? name : "main") + "'; 0");
    }
    EXPECT_EQ(qor::cef::RendererFrames(browser_).size(), 3u);
    return contexts;
  }
  // Runs statements, or gives an expression's JSON ("throw:" and the
  // message on a throw).
  static std::string Eval(CefRefPtr<CefV8Context> context, const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    // A semicolon anywhere, even inside a string, makes the code count as statements, unless it
    // starts with (function. Only expressions are wrapped in JSON.stringify, so a probe whose
    // value is wanted must not contain one.
    const bool statements = code.find(';') != std::string::npos && code.rfind("(function", 0) != 0;
    const std::string source = statements ? code : "JSON.stringify((" + code + "))";
    if (!context->Eval(source, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    return result && result->IsString() ? result->GetStringValue() : "undefined";
  }
  // Finds the T that belongs to a context by trying the cast on the delegates in the set; null
  // when no T has that id.
  template <class T>
  CefRefPtr<T> ObjectOf(std::int64_t context_id) {
    for (auto* delegate : *app_->delegates()) {
      auto* object = dynamic_cast<T*>(delegate);
      if (object && object->context_id() == context_id) return object;
    }
    return nullptr;
  }

  qortest::TempDir dir_;
  qortest::HttpTestServer server_;
  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Capture* capture_ = nullptr;
  CefRefPtr<ClientAppRenderer> app_;
  CefRefPtr<CefBrowser> browser_;
  std::vector<std::pair<int, CefRefPtr<CefProcessMessage>>> sent_;
};

TEST_F(ClientAppRendererTest, FramesGetContextsWithFreshIdsAndTheObjects) {
  // A bare context, registered only to learn the next id; it leaves the
  // process's registry with the test.
  CefRefPtr<CefV8Context> bare = qor::cef::CreateV8Context(nullptr, nullptr);
  const std::int64_t first = ClientAppRenderer::RegisterInstance(bare) + 1;
  // Unregisters even if an ASSERT leaves the test early.
  struct Unregister {
    CefRefPtr<CefV8Context> context;
    ~Unregister() { ClientAppRenderer::UnregisterInstance(context); }
  } unregister{bare};
  auto contexts = LoadTrustedPage(1);
  ASSERT_EQ(contexts.size(), 3u);
  // Ids are handed out in sequence, in the order the frames were added.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ClientAppRenderer::FindInstanceId(contexts[i]), first + i);
  EXPECT_EQ(Eval(contexts[1], "frame"), "\"a\"");
  EXPECT_EQ(Eval(contexts[2], "frame"), "\"b\"");

  // Every frame of the trusted page, the other-origin frame included.
  const std::string probe =
      "[typeof AcJs_get_encode, typeof h5DataReport, typeof AcJs_get_func, typeof qorSignalModule, "
      "typeof qorMediaModule, typeof qorIMModule, typeof qorNativeModule, typeof qorInteractionModule, "
      "typeof qorCoursesMgr, typeof qorAnswerCard, typeof qorTravin, typeof qorTavlaMgr, typeof qorAISound, "
      "typeof qorUserModule, typeof qorMorvaPlayer].join()";
  const std::string all = "\"function,function,function,object,object,object,object,object,object,object,object,"
                          "object,object,object,object\"";
  for (auto& context : contexts) EXPECT_EQ(Eval(context, probe), all);

  // A popup of an unrelated origin: a context, but none of them.
  CefRefPtr<CefBrowser> popup = qor::cef::RendererCreateBrowser(2, true);
  auto popup_context = qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(popup, "", server_.BaseUrl() + "/b.html"));
  // The popup gets an id like the other frames; what it lacks is the page objects and functions.
  EXPECT_EQ(ClientAppRenderer::FindInstanceId(popup_context), first + 3);
  EXPECT_EQ(Eval(popup_context, probe),
            "\"undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,"
            "undefined,undefined,undefined,undefined,undefined,undefined\"");

  // Releasing a frame frees its id for nobody; a new frame gets a new one.
  EXPECT_TRUE(qor::cef::RendererRemoveFrame(browser_, "a"));
  EXPECT_FALSE(ClientAppRenderer::FindInstance(first + 1));
  // Five were registered (the bare one, three frames, the popup), and taking frame a away leaves
  // 4.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "V8Context size=4"), 1);
  CefRefPtr<CefFrame> again = qor::cef::RendererAddFrame(browser_, "a", "qorfile://" + dir_.path() + "/a.html");
  // first + 1 is not used again: the new frame a gets first + 4.
  EXPECT_EQ(ClientAppRenderer::FindInstanceId(qor::cef::RendererFrameContext(again)), first + 4);
  EXPECT_EQ(ClientAppRenderer::InstanceCount(), 5u);  // the page's three, the popup's and the bare one

  // A context never registered.
  ClientAppRenderer::Delegate* seen = nullptr;
  struct Watch : ClientAppRenderer::Delegate {
    using Delegate::Delegate;
    void OnContextReleased(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                           CefRefPtr<CefV8Context>) override {
      *out = this;
    }
    ClientAppRenderer::Delegate** out = nullptr;
  } watch(app_->delegates());
  watch.out = &seen;
  // An unknown context is logged as an error, yet the delegates are still told.
  app_->OnContextReleased(browser_, browser_->GetMainFrame(), qor::cef::CreateV8Context(nullptr, nullptr));
  EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, "Remove Context error."), 1);
  EXPECT_EQ(seen, &watch);
}

TEST_F(ClientAppRendererTest, BrowserMessagesAndSignallingResultsReachThePage) {
  auto contexts = LoadTrustedPage(1);
  ASSERT_EQ(contexts.size(), 3u);
  for (auto& context : contexts) {
    Eval(context,
         "var got = []; qorSignalModule.onWindowClose = function() { got.push([].slice.call(arguments)); };"
         "qorSignalModule.onEnterClassRsp = function() { got.push([].slice.call(arguments)); }; 0");
  }
  // A callback attribute takes only a function; assigning a number throws.
  EXPECT_EQ(Eval(contexts[0], "qorSignalModule.onLogout = 1"), "throw:Invalid attribute, must a function");

  CefRefPtr<CefProcessMessage> close = CefProcessMessage::Create("onWindowClose");
  close->GetArgumentList()->SetInt(0, 1);
  // False means that no delegate consumed the message, which is why the handler ran in all three
  // frames.
  EXPECT_FALSE(qor::cef::RendererDeliverMessage(browser_, close));
  for (auto& context : contexts) EXPECT_EQ(Eval(context, "got"), "[[1]]");

  // "onOSStatusChanged" is consumed; a state other than 1 does nothing.
  CefRefPtr<CefProcessMessage> status = CefProcessMessage::Create("onOSStatusChanged");
  status->GetArgumentList()->SetInt(0, 2);
  EXPECT_TRUE(qor::cef::RendererDeliverMessage(browser_, status));
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "onOSStatusChanged: Nothing to do"), 0);
  // The log line depends on this second argument: the message is consumed either way, but with one
  // argument nothing is logged.
  status->GetArgumentList()->SetInt(1, 0);
  EXPECT_TRUE(qor::cef::RendererDeliverMessage(browser_, status));
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "onOSStatusChanged: Nothing to do"), 1);  // the first object consumes it

  // Signalling results from an SDK thread, posted to the main thread.
  auto signal = ObjectOf<client::V8SignalSDK>(ClientAppRenderer::FindInstanceId(contexts[0]));
  ASSERT_TRUE(signal);
  // What the pages' loading left queued runs first: only the SDK's posts count.
  while (qor::cef::RunRendererTasks(0) > 0) {
  }
  // -1 as the last argument leaves the extra number out of the page call, a null text becomes an
  // empty string, and a null name posts nothing. Four calls therefore queue three tasks.
  std::thread sdk([&] {
    signal->OnResponse("onEnterClassRsp", "{\"r\":1}", 0, -1);
    signal->OnResponse("onEnterClassRsp", "{}", 5, 7);
    signal->OnResponse("onEnterClassRsp", nullptr, 2, -1);
    signal->OnResponse(nullptr, "{}", 0, -1);
  });
  sdk.join();
  EXPECT_EQ(qor::cef::RunRendererTasks(0), 3u);
  EXPECT_EQ(Eval(contexts[0], "got"), "[[1],[\"{\\\"r\\\":1}\",0],[\"{}\",5,7],[\"\",2]]");
  // A signalling result goes only to the context of the object that received it.
  EXPECT_EQ(Eval(contexts[1], "got.length"), "1");

  // Raw bytes keep their place as an empty argument.
  CefRefPtr<CefProcessMessage> raw = CefProcessMessage::Create("onEnterClassRsp");
  raw->GetArgumentList()->SetString(0, "a");
  raw->GetArgumentList()->SetBinary(1, {1, 2});
  raw->GetArgumentList()->SetInt(2, 5);
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetBool(0, true);
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetList("l", nested);
  dictionary->SetNull("n");
  raw->GetArgumentList()->SetDictionary(3, dictionary);
  qor::cef::RendererDeliverMessage(browser_, raw);
  // Four earlier calls fill got[0] to got[3], so this one is got[4]. The binary value keeps its
  // place as undefined, and the dictionary and its list become a JavaScript object and array.
  EXPECT_EQ(Eval(contexts[0], "[got[4].length, got[4][1] === undefined, got[4][2], got[4][3]]"),
            "[4,true,5,{\"l\":[true],\"n\":null}]");

  // A QorMessage value of another kind at index 1: index 2 moves up.
  Eval(contexts[2], "var net = []; qorNativeModule.onNetStateChangeNtf = function() {"
                    " net.push([].slice.call(arguments)); }; 0");
  auto native = ObjectOf<client::V8NativeControl>(ClientAppRenderer::FindInstanceId(contexts[2]));
  ASSERT_TRUE(native);
  client::QorMessage message("onNetStateChangeNtf");
  message.SetString(0, "t");
  // An empty value is left out, and so is the null string at index 3; of the five values set, the
  // page gets three.
  message.SetValue(1, client::QorValue());
  message.SetInt(2, 9);
  message.SetString(3, nullptr);
  message.SetList(4, {client::QorValue::Double(1.5), client::QorValue::Dictionary({{"k", client::QorValue::Text("v")}})});
  native->OnProcessSDKMessage(message);
  EXPECT_EQ(Eval(contexts[2], "net"), "[[\"t\",9,[1.5,{\"k\":\"v\"}]]]");
  // A name without a page callback is logged as a warning and nothing is called.
  native->OnProcessSDKMessage(client::QorMessage("onMissing"));
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "Not find the function = onMissing"), 1);
}

TEST_F(ClientAppRendererTest, EventForAReleasedContextIsDropped) {
  auto contexts = LoadTrustedPage(1);
  ASSERT_EQ(contexts.size(), 3u);
  for (auto& context : contexts) {
    Eval(context, "var got = 0; qorSignalModule.onEnterClassRsp = function() { got++; };"
                  "qorMediaModule.onJoinChannelSuccess = function() { got++; }; 0");
  }
  const std::int64_t b = ClientAppRenderer::FindInstanceId(contexts[2]);
  auto signal = ObjectOf<client::V8SignalSDK>(b);
  ASSERT_TRUE(signal);
  // Both events are queued while frame b exists and run only after it is removed. The signalling
  // result belongs to b's object alone, whereas the broadcast goes to every frame, so the
  // remaining two frames count one call each.
  std::thread sdk([&] {
    signal->OnResponse("onEnterClassRsp", "{}", 0, -1);
    CefRefPtr<CefProcessMessage> joined = CefProcessMessage::Create("onJoinChannelSuccess");
    joined->GetArgumentList()->SetString(0, "");
    client::V8MediaSDK::BroadcastSDKMessage(joined);
  });
  sdk.join();
  ASSERT_TRUE(qor::cef::RendererRemoveFrame(browser_, "b"));
  qor::cef::RunRendererTasks(0);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL,
                            "OnProcessSDKMessage context is nullptr. maybe has released onEnterClassRsp"),
            1);
  EXPECT_EQ(Eval(contexts[0], "got"), "1");  // the video event only
  EXPECT_EQ(Eval(contexts[1], "got"), "1");


  // An object gone before its posted delivery ran: the object's own line.
  CefRefPtr<client::V8SignalSDK> orphan = new client::V8SignalSDK(nullptr, browser_, ClientAppRenderer::FindInstanceId(contexts[0]));
  std::thread late([&] { orphan->OnResponse("onEnterClassRsp", "{}", 0, -1); });
  late.join();
  // Taken while the object is alive, because the log line names it by its address in decimal.
  const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(orphan.get()));
  orphan = nullptr;
  qor::cef::RunRendererTasks(0);
  EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL,
                            "V8SignalSDK " + address + ". maybe has released onEnterClassRsp"),
            1);
  // The context is alive here, but without its object the event does not reach the page.
  EXPECT_EQ(Eval(contexts[0], "got"), "1");
}

TEST_F(ClientAppRendererTest, SlowPageCallsLogOneWarning) {
  client::V8ScriptObject::SetClockForTesting(FakeNow);
  ElapsedTimer::SetClockForTesting(FakeNow);
  auto contexts = LoadTrustedPage(1);
  ASSERT_EQ(contexts.size(), 3u);
  contexts[0]->GetGlobal()->SetValue("advance", CefV8Value::CreateFunction("advance", new Advance),
                                     V8_PROPERTY_ATTRIBUTE_NONE);
  // The handler takes exactly as many milliseconds as the code it is passed.
  Eval(contexts[0], "qorSignalModule.onEnterClassRsp = function(json, code) { advance(code); }; 0");
  auto signal = ObjectOf<client::V8SignalSDK>(ClientAppRenderer::FindInstanceId(contexts[0]));
  ASSERT_TRUE(signal);
  const std::string slow = "V8SignalSDK::OnProcessSDKMessage onEnterClassRsp CefThread Elapsed ";
  // Called on the renderer's own thread, OnResponse delivers at once, so no RunRendererTasks is
  // needed. The limit is 10 ms inclusive: 12 and 10 warn, 9 does not.
  for (int ms : {12, 10, 9}) signal->OnResponse("onEnterClassRsp", "{}", ms, -1);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, slow + "12"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, slow + "10"), 1);
  EXPECT_EQ(capture_->CountContaining(log4cplus::WARN_LOG_LEVEL, "CefThread Elapsed"), 2);
}

TEST_F(ClientAppRendererTest, FocusChangesAndRoomBrowsers) {
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(7, false);
  qor::cef::RendererAddFrame(browser, "", "qorfile:///app/student/index.html#/x");
  // Only a change of the editable state is sent: INPUT sends true, TEXTAREA nothing, DIV false,
  // and the empty name nothing.
  qor::cef::RendererFocusNode(browser, "INPUT", true);
  qor::cef::RendererFocusNode(browser, "TEXTAREA", true);
  qor::cef::RendererFocusNode(browser, "DIV", false);
  qor::cef::RendererFocusNode(browser, "", false);
  std::vector<bool> states;
  for (auto& [id, message] : sent_) {
    EXPECT_EQ(id, 7);
    EXPECT_EQ(message->GetName(), "ClientRenderer.FocusedNodeChanged");
    states.push_back(message->GetArgumentList()->GetBool(0));
  }
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnFocusedNodeChanged:"), 1);

  // The student/index.html address makes browser 7 a room browser until it is destroyed; the
  // lookup by address needs only a part of it.
  EXPECT_TRUE(ClientAppRenderer::IsRoomBrowser(7));
  EXPECT_FALSE(ClientAppRenderer::IsRoomBrowser(8));
  EXPECT_TRUE(ClientAppRenderer::HasInstanceWithUrl("student/index.html"));
  qor::cef::RendererDestroyBrowser(browser);
  EXPECT_FALSE(ClientAppRenderer::IsRoomBrowser(7));
  EXPECT_FALSE(ClientAppRenderer::HasInstanceWithUrl("student/index.html"));
}

// A hook may let delegates go or make new ones while the set is walked: the
// walk goes over the set as it was, skipping the ones gone.
TEST(ClientAppRendererDelegates, MayLeaveOrJoinDuringADispatch) {
  struct Probe : ClientAppRenderer::Delegate {
    using Delegate::Delegate;
    bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                  CefRefPtr<CefProcessMessage>) override {
      ++calls;
      if (on_call) on_call();
      return false;
    }
    int calls = 0;
    std::function<void()> on_call;
  };
  CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), nullptr);
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  // Made with plain new because second is deleted from inside the dispatch.
  auto* first = new Probe(app->delegates());
  auto* second = new Probe(app->delegates());
  // The set orders its pointers by address, and first must be visited before second for the
  // deletion to happen ahead of second's turn.
  if (second < first) std::swap(first, second);  // the set's order
  std::unique_ptr<Probe> joined;
  // Also runs in the second dispatch, where deleting a null pointer does nothing and joined is
  // already made.
  first->on_call = [&] {
    delete second;
    second = nullptr;
    if (!joined) joined.reset(new Probe(app->delegates()));
  };
  EXPECT_FALSE(qor::cef::RendererDeliverMessage(browser, CefProcessMessage::Create("x")));
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(joined->calls, 0);
  EXPECT_FALSE(qor::cef::RendererDeliverMessage(browser, CefProcessMessage::Create("x")));
  EXPECT_EQ(joined->calls, 1);
  // The probes leave the set in their destructors, so both must go before it can be empty.
  delete first;
  joined.reset();
  EXPECT_TRUE(app->delegates()->empty());
  qor::cef::StopRenderer();
}

// A delegate made without a set is never called and, when it goes, takes no
// other delegate with it; the read-aloud object leaves every message to the
// delegates after it.
TEST(ClientAppRendererDelegates, WithoutASetNothingIsCalledOrRemoved) {
  struct Probe : ClientAppRenderer::Delegate {
    using Delegate::Delegate;
    bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                  CefRefPtr<CefProcessMessage>) override {
      ++calls;
      return false;
    }
    int calls = 0;
  };
  CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), nullptr);
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  CefRefPtr<client::V8AISound> sound = new client::V8AISound(app->delegates(), 7);
  // Declared after app, so it leaves the set while app still holds it.
  Probe member(app->delegates());
  auto orphan = std::make_unique<Probe>(nullptr);
  EXPECT_FALSE(qor::cef::RendererDeliverMessage(browser, CefProcessMessage::Create("x")));
  EXPECT_EQ(member.calls, 1);
  EXPECT_EQ(orphan->calls, 0);
  orphan.reset();
  // These are sound and member; the orphan's end removed neither.
  EXPECT_EQ(app->delegates()->size(), 2u);
  EXPECT_FALSE(qor::cef::RendererDeliverMessage(browser, CefProcessMessage::Create("onAISoundResult")));
  EXPECT_EQ(member.calls, 2);
  sound = nullptr;
  EXPECT_EQ(app->delegates()->size(), 1u);
  qor::cef::StopRenderer();
}

// The renderer application starts the signalling SDK as it is made, before
// any page asks for it.
TEST(ClientAppRendererStart, TheSignallingSdkStartsWithTheApplication) {
  // The SDK is one per process, so any left by an earlier test is closed first; otherwise Exists
  // would prove nothing.
  vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
  ASSERT_FALSE(vantor::VantorSignalSdkImpl::Exists());
  CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer;
  EXPECT_TRUE(vantor::VantorSignalSdkImpl::Exists());
  app = nullptr;
  vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
}

TEST(ClientAppRendererTrust, TrustedPagesByOrigin) {
  CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer;
  // Pages of the qorfile scheme are trusted without being added.
  EXPECT_TRUE(app->IsTrustedPage("qorfile:///any/where.html"));
  EXPECT_FALSE(app->IsTrustedPage("http://127.0.0.1:1/x.html"));
  EXPECT_FALSE(app->IsTrustedPage("file:///etc/passwd"));
  EXPECT_FALSE(app->IsTrustedPage("about:blank"));
  // The origin is compared as scheme, host and port, and the closing slash given here does not
  // matter. Without a port https means 443, which is not 8443.
  ClientAppRenderer::AddTrustedOrigin("https://class.example:8443/");
  EXPECT_TRUE(app->IsTrustedPage("https://class.example:8443/room/index.html"));
  EXPECT_FALSE(app->IsTrustedPage("https://class.example/room/index.html"));
  // A plain prefix comparison would accept this address, as it starts with the added origin's
  // text.
  EXPECT_FALSE(app->IsTrustedPage("https://class.example:8443.evil/x"));
  // The added origins are static and shared by every ClientAppRenderer, so they are taken out for
  // later tests.
  ClientAppRenderer::ClearTrustedOrigins();
  EXPECT_FALSE(app->IsTrustedPage("https://class.example:8443/room/index.html"));
}

}  // namespace

// The script engine keeps some of its own allocations until the process
// ends; they are not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk-4.1.so\n"; }
