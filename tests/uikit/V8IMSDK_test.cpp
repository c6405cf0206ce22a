// The page's messaging object on the real script engine: a renderer main
// thread in this process with pages of the kit's local-file scheme, so
// every check reads the pages' own script.
#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "QuvsdkLifecycleExports.h"
#include "cef/cef_renderer.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/V8IMSDK.h"
#include "native/course/WorkerMutex.h"
#include "pulvar/pulvar_sink.h"
#include "qortest_temp_dir.h"

namespace {

using client::ClientAppRenderer;
using client::V8IMSDK;

struct Line {
  log4cplus::LogLevel level;
  std::string text;
};

// Collects the log lines that the tests check. Lines are appended from whichever thread logs while
// the test thread reads, so both sides take the lock.
class Capture : public log4cplus::Appender {
 public:
  // log4cplus requires this call in the destructor of the derived class: it calls the virtual
  // close(), which the base destructor could no longer reach.
  ~Capture() override { destructorImpl(); }
  void close() override {}
  // Returns a copy, so that the counts below walk the lines without holding up threads that log.
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  // Matches the level and the whole text; Containing takes any level and a part of the text. Each
  // comparison adds 0 or 1.
  int Count(log4cplus::LogLevel level, const std::string& text) {
    int n = 0;
    for (const Line& line : Lines()) n += line.level == level && line.text == text;
    return n;
  }
  int Containing(const std::string& part) {
    int n = 0;
    for (const Line& line : Lines()) n += line.text.find(part) != std::string::npos;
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

// A clock that moves by the step at every reading, so that a page call
// takes exactly the step between the stopwatch's start and its reading.
std::atomic<std::int64_t> g_now_ns{0};
// Both values are global and no test sets the time back. That does no harm, since only differences
// between readings are used.
std::atomic<std::int64_t> g_step_ns{0};
// fetch_add returns the value before the addition, so the step is added again to give the new
// time. From 0 with a step of 10 ms the readings are 10, 20, 30 ms: any two neighbours differ by
// exactly one step.
std::int64_t SteppingNow() { return g_now_ns.fetch_add(g_step_ns.load()) + g_step_ns.load(); }

// "advance(ms)" moves the clock, so that a page function takes that long.
class Advance : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args, CefRefPtr<CefV8Value>&,
               CefString&) override {
    // Milliseconds to nanoseconds: advance(12) adds 12000000. The at() throws if a page calls
    // advance without an argument.
    g_now_ns += static_cast<std::int64_t>(args.at(0)->GetIntValue()) * 1000000;
    return true;
  }
  IMPLEMENT_REFCOUNTING(Advance);
};

// Builds an event as the SDK side hands it over: the message's name selects the page function, and
// the three list entries become its arguments in this order.
CefRefPtr<CefProcessMessage> Event(const std::string& name, int serial, int reason, const std::string& text) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetInt(0, serial);
  message->GetArgumentList()->SetInt(1, reason);
  message->GetArgumentList()->SetString(2, text);
  return message;
}

// From a thread that is not the renderer's, as the SDK's callbacks come.
void BroadcastFromAnotherThread(CefRefPtr<CefProcessMessage> message) {
  // The join returns once the broadcast call is done, not once a page has seen the event, so
  // callers still wait with RunUntil. It also means that consecutive calls broadcast in the order
  // written.
  std::thread([message] { V8IMSDK::BroadcastMessage(message); }).join();
}

class V8IMSDKTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = log4cplus::Logger::getRoot();
    level_ = root_.getLogLevel();
    // The checks read DEBUG lines, which a higher root level would swallow before they reach the
    // appender.
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    capture_ = new Capture;
    // The appender carries its own reference count and the logger's reference keeps it alive.
    // capture_ is a plain pointer that may dangle once TearDown has removed the appender.
    root_.addAppender(log4cplus::SharedAppenderPtr(capture_));
    client::LocalFileRegistry::Get().AddRoot(dir_.path());
    CefRegisterSchemeHandlerFactory("qorfile", "", new QorSchemeHandlerFactory);
    std::ofstream(dir_.path() + "/index.html") << "<html><body></body></html>";
    std::ofstream(dir_.path() + "/a.html") << "<html><body></body></html>";
    app_ = new ClientAppRenderer;
    // Messages that the renderer sends to its browser side are discarded; these tests look only at
    // pages, logs and SDK state.
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  }
  void TearDown() override {
    // The renderer stops first, while the log capture and the file scheme are still in place for
    // whatever it does on its way down.
    qor::cef::StopRenderer();
    // The clock, the pop timeout and the buffer limit are static settings that would carry over
    // into the next test.
    client::V8ScriptObject::SetClockForTesting(nullptr);
    V8IMSDK::SetPopTimeoutForTesting(0);
    V8IMSDK::SetEventBufferLimitForTesting(0);
    app_ = nullptr;
    CefClearSchemeHandlerFactories();
    client::LocalFileRegistry::Get().Clear();
    root_.removeAppender(log4cplus::SharedAppenderPtr(capture_));
    root_.setLogLevel(level_);
  }

  // A trusted page with an iframe: the two contexts, main frame first.
  std::vector<CefRefPtr<CefV8Context>> LoadPage() {
    browser_ = qor::cef::RendererCreateBrowser(1, false);
    std::vector<CefRefPtr<CefV8Context>> contexts;
    for (const auto& [name, file] : {std::pair<const char*, const char*>{"", "index.html"}, {"a", "a.html"}}) {
      CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser_, name, "qorfile://" + dir_.path() + "/" + file);
      contexts.push_back(qor::cef::RendererFrameContext(frame));
      // A V8 function can be created only inside an entered context, and each Enter needs its
      // Exit.
      contexts.back()->Enter();
      contexts.back()->GetGlobal()->SetValue("advance", CefV8Value::CreateFunction("advance", new Advance),
                                             V8_PROPERTY_ATTRIBUTE_NONE);
      contexts.back()->Exit();
      // Each context gets its own `got`, so a test can tell which frame an event reached. `keep`
      // records the arguments of one call as one array.
      Eval(contexts.back(), "var got = []; var keep = function() { got.push([].slice.call(arguments)); }; 0");
    }
    return contexts;
  }
  // Runs statements, or gives an expression's JSON ("throw:" and the
  // message on a throw).
  static std::string Eval(CefRefPtr<CefV8Context> context, const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    // A semicolon marks statements, except in code that starts with "(function": that is a single
    // expression whose body has semicolons. So "got.length" is wrapped in JSON.stringify, while "x
    // = keep; 0" runs as it stands.
    const bool statements = code.find(';') != std::string::npos && code.rfind("(function", 0) != 0;
    const std::string source = statements ? code : "JSON.stringify((" + code + "))";
    if (!context->Eval(source, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    // Statements that end in 0 give a number, not a string, and so come back as "undefined". An
    // expression whose value is undefined does too.
    return result && result->IsString() ? result->GetStringValue() : "undefined";
  }
  // Runs renderer tasks until the condition holds (or a failing test's
  // limit passes).
  static bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the limit, so one that already holds runs no task at all.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      qor::cef::RunRendererTasks(5);
    }
    return true;
  }
  // Finds the object by its context id among the renderer's delegates, which may be of other types
  // too, hence the cast. Null if the context has none, so callers check it.
  CefRefPtr<V8IMSDK> ObjectOf(CefRefPtr<CefV8Context> context) {
    const std::int64_t id = ClientAppRenderer::FindInstanceId(context);
    for (auto* delegate : *app_->delegates()) {
      auto* object = dynamic_cast<V8IMSDK*>(delegate);
      if (object && static_cast<std::int64_t>(object->context_id()) == id) return object;
    }
    return nullptr;
  }

  qortest::TempDir dir_;
  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Capture* capture_ = nullptr;
  CefRefPtr<ClientAppRenderer> app_;
  CefRefPtr<CefBrowser> browser_;
};

TEST_F(V8IMSDKTest, EachFrameHasItsObjectAndOneBroadcastReachesBoth) {
  auto contexts = LoadPage();
  ASSERT_EQ(contexts.size(), 2u);
  CefRefPtr<V8IMSDK> main = ObjectOf(contexts[0]), frame = ObjectOf(contexts[1]);
  ASSERT_TRUE(main && frame);
  EXPECT_NE(main.get(), frame.get());
  EXPECT_EQ(V8IMSDK::LiveCountForTesting(), 2u);
  // The SDK's table once, one batch timer, whatever the number of pages.
  EXPECT_EQ(V8IMSDK::TableRegistrationsForTesting(), 1);
  EXPECT_EQ(V8IMSDK::BatchTimerArmsForTesting(), 1);
  // The two typeof strings are joined by +, so this single check fails if either method is absent.
  EXPECT_EQ(Eval(contexts[0], "typeof qorIMModule.QueryOwnGroup + typeof qorIMModule.SendGroupMessage2"),
            "\"functionfunction\"");

  // Only onJoinGroup gets a function, in both frames; that leaves onReceiveMessage below as the
  // event nobody listens to.
  for (auto& context : contexts) Eval(context, "qorIMModule.onJoinGroup = keep; 0");
  // A JSON text stays a string.
  BroadcastFromAnotherThread(Event("onJoinGroup", 7, 200, "{\"g\":1}"));
  // No function for it: no call and no line.
  BroadcastFromAnotherThread(Event("onReceiveMessage", 8, 200, "x"));
  BroadcastFromAnotherThread(Event("onJoinGroup", 9, 404, "2"));
  for (auto& context : contexts) {
    ASSERT_TRUE(RunUntil([&] { return Eval(context, "got.length") == "2"; }));
    EXPECT_EQ(Eval(context, "got"), "[[7,200,\"{\\\"g\\\":1}\"],[9,404,\"2\"]]");
  }
  // Two onJoinGroup events in two frames make four calls.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage callJs---onJoinGroup"), 4);
  EXPECT_EQ(capture_->Containing("onReceiveMessage"), 0);
}

TEST_F(V8IMSDKTest, EventAttributesTakeFunctionsOnly) {
  auto contexts = LoadPage();
  CefRefPtr<CefV8Context> page = contexts[0];
  // "undefined" here means that the assignment did not throw; a throw would come back as "throw:"
  // and the message.
  EXPECT_EQ(Eval(page, "qorIMModule.onReceiveMessage = keep; 0"), "undefined");
  EXPECT_EQ(Eval(page, "(function() { try { qorIMModule.onReceiveMessage = 5; return 'no'; }"
                       " catch (e) { return e.message; } })()"),
            "\"Invalid attribute, must a function\"");
  // A second function replaces the first; the stored ones are not shown.
  Eval(page, "qorIMModule.onJoinGroup = function() { got.push('first'); }; qorIMModule.onJoinGroup = keep; 0");
  // Reading gives undefined even though both functions are set, so a page cannot find out this way
  // whether it has a handler.
  EXPECT_EQ(Eval(page, "[typeof qorIMModule.onJoinGroup, typeof qorIMModule.onReceiveMessage]"),
            "[\"undefined\",\"undefined\"]");
  // Any other name is a plain property that no event reaches.
  Eval(page, "qorIMModule.onFoo = keep; 0");
  EXPECT_EQ(Eval(page, "typeof qorIMModule.onFoo"), "\"function\"");

  // onFoo goes out first: if it did reach the page, its entry would come before the two expected
  // ones.
  BroadcastFromAnotherThread(Event("onFoo", 1, 1, ""));
  BroadcastFromAnotherThread(Event("onReceiveMessage", 2, 200, "m"));
  BroadcastFromAnotherThread(Event("onJoinGroup", 3, 200, "g"));
  ASSERT_TRUE(RunUntil([&] { return Eval(page, "got.length") == "2"; }));
  // The events of one object arrive in the order they were broadcast.
  EXPECT_EQ(Eval(page, "got"), "[[2,200,\"m\"],[3,200,\"g\"]]");
}

TEST_F(V8IMSDKTest, MethodsCheckTheirArgumentsBeforeAnythingIsSent) {
  qortest::PulvarSink sink;
  auto contexts = LoadPage();
  CefRefPtr<CefV8Context> page = contexts[0];
  // Long checks are not slow calls.
  client::V8ScriptObject::SetClockForTesting(SteppingNow);
  // Each call would seem to take at least 20 ms, well over the 10 ms that the next test shows to
  // be reported. The absence of H5CallCpp lines below therefore means that refused calls are not
  // timed as slow.
  g_step_ns = 20 * 1000000;
  // Each row is a call and the exact text it must throw and log, spelling included, since both are
  // compared letter for letter. The rows cover wrong counts, wrong types, null, negative numbers
  // and a fraction.
  const std::pair<const char*, const char*> table[] = {
      {"QueryOwnGroup('a', 1)", "Invalid arguments; expecting three arguments"},
      {"QueryOwnGroup(1, 1, 0)", "Invalid arguments; first expeccting a string"},
      {"QueryOwnGroup('a', -1, 0)", "Invalid arguments; twe expeccting a uint"},
      {"QueryOwnGroup('a', 1, 0.5)", "Invalid arguments; third expeccting a uint"},
      {"QueryGroupMember('1', 2, 20, 1)", "Invalid arguments; second expeccting a string"},
      {"QueryGroupMember('1', '', 20, -1)", "Invalid arguments; fourth expeccting a uint"},
      {"QueryGroupMemberDetail()", "Invalid arguments; expecting 1 arguments"},
      {"DeleteGroupMember('1')", "Invalid arguments; expecting two arguments"},
      {"DeleteGroupMember('1', null)", "Invalid arguments; second expeccting a string"},
      {"ForbidMemberSpeak('1', '2', 1, 'x')", "Invalid arguments; fourth expeccting a uint"},
      {"ForbidMemberSpeak('1', '2', -2, 0)", "Invalid arguments; third expeccting a uint"},
      {"ForbidGroupMemberSpeak('1', '2', 1, 0)", "Invalid arguments; first expeccting a array"},
      {"ForbidGroupMemberSpeak(['1'], 2, 1, 0)", "Invalid arguments; second expeccting a string"},
      {"ForbidGroupMemberSpeak(['1'], '2', 1)", "Invalid arguments; expecting four arguments"},
      {"SetGroupMemberRole('1', '2', 3, 4)", "Invalid arguments; expecting three arguments"},
      {"SetGroupMemberRole('1', '2', '3')", "Invalid arguments; third expeccting a uint"},
  };
  for (const auto& [call, text] : table) {
    SCOPED_TRACE(call);
    // Some texts occur in several rows, such as the one for a second argument that is no string.
    // So the check is for one more line than before, not for a total of one.
    const int before = capture_->Count(log4cplus::ERROR_LOG_LEVEL, text);
    EXPECT_EQ(Eval(page, std::string("(function() { try { qorIMModule.") + call +
                             "; return 'no'; } catch (e) { return e.message; } })()"),
              std::string("\"") + text + "\"");
    EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, text), before + 1);
  }
  // The line with a result is written for calls that return one; a call that throws must leave
  // none.
  EXPECT_EQ(capture_->Containing("返回值"), 0);
  EXPECT_EQ(capture_->Containing("H5CallCpp"), 0);
  EXPECT_TRUE(sink.Events().empty());
  // The log shows a call without arguments as bare parentheses and otherwise the arguments as a
  // JSON array, before any check has refused them.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute QueryGroupMemberDetail()"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute QueryOwnGroup([\"a\",-1,0])"), 1);
}

TEST_F(V8IMSDKTest, WithoutACoreTheSdkCodeComesBackAndSlowCallsAreReported) {
  qortest::PulvarSink sink;
  auto contexts = LoadPage();
  CefRefPtr<CefV8Context> page = contexts[0];
  client::V8ScriptObject::SetClockForTesting(SteppingNow);
  // The two steps sit on either side of the limit: 9 ms is not reported, 10 ms is, so the limit
  // itself counts as slow.
  g_step_ns = 9 * 1000000;
  EXPECT_EQ(Eval(page, "qorIMModule.QueryOwnGroup('', 10, 0)"), "171003");
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "返回值:171003"), 1);
  EXPECT_EQ(capture_->Containing("H5CallCpp"), 0);
  g_step_ns = 10 * 1000000;
  EXPECT_EQ(Eval(page, "qorIMModule.QueryOwnGroup('', 10, 0)"), "171003");
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "V8IMSDK::Execute  QueryOwnGroup H5CallCpp Elapsed 10"), 1);
  const auto events = sink.Events();
  // Two calls were made, but only the one of 10 ms sends an event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0][4].asString(), "jscallTimeout");
  EXPECT_EQ(events[0][5].asInt(), 6020002);
  // Entry 8 is JSON text, and its params is once more a string holding JSON, so the arguments are
  // compared as text.
  EXPECT_EQ(qortest::ParseJson(events[0][8].asString())["params"].asString(), "[\"\",10,0]");
  EXPECT_EQ(qortest::ParseJson(events[0][8].asString())["duration"].asInt(), 10);

  // Every member method reaches the SDK with checked arguments; a name
  // that is not a method is not handled.
  g_step_ns = 0;
  EXPECT_EQ(Eval(page, "[qorIMModule.QueryGroupMember('123', '', 20, 1), qorIMModule.QueryGroupMemberDetail('1'),"
                       " qorIMModule.DeleteGroupMember('1', '2'), qorIMModule.SetGroupMemberRole('1', '2', 3)]"),
            "[171003,171003,171003,171003]");
  // A refused request is not filed; the last refusal is thrown.
  EXPECT_EQ(Eval(page, "(function() { try { qorIMModule.ForbidGroupMemberSpeak(['1', '2'], '77', 1, 0);"
                       " return 'no'; } catch (e) { return e.message; } })()"),
            "\"171003\"");
  // The batch maps are globals guarded by this mutex, so the test takes it too. Both must be
  // empty, because a refused request will never get an answer that could clear its entry.
  std::lock_guard<std::mutex> guard(client::g_batchMutex);
  EXPECT_TRUE(client::g_batchKeys.empty());
  EXPECT_TRUE(client::g_batches.empty());
}

// With the SDK up (not connected), requests are accepted or refused by its
// own checks.
TEST_F(V8IMSDKTest, AMuteBatchFilesTheAcceptedRequestsUnderOneId) {
  qortest::PulvarSink sink;
  // Without this the calls would end with 171003 as in the test before, and the SDK's own argument
  // checks would not be reached.
  ASSERT_EQ(0, QUVSDK_Initialize());
  auto contexts = LoadPage();
  CefRefPtr<CefV8Context> page = contexts[0];
  // The empty group in the middle is refused while '1' and '3' go through. Because the call then
  // throws, window.id is never assigned and the test has to read the id from the map.
  EXPECT_EQ(Eval(page, "(function() { try { window.id = qorIMModule.ForbidGroupMemberSpeak(['1', '', '3'], '77', 1,"
                       " 0); return 'no'; } catch (e) { return e.message; } })()"),
            "\"171130\"");
  {
    std::lock_guard<std::mutex> guard(client::g_batchMutex);
    ASSERT_EQ(client::g_batches.size(), 1u);
    const std::string id = client::g_batches.begin()->first;
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}")));
    const client::RequestBatch& batch = client::g_batches.begin()->second;
    // Three requests less the refused one: the batch waits for two answers, which matches its two
    // results and two keys.
    EXPECT_EQ(batch.pending, 2);
    ASSERT_EQ(batch.results.size(), 2u);
    EXPECT_NE(batch.results[0].first, batch.results[1].first);
    EXPECT_EQ(client::g_batchKeys.size(), 2u);
    // Each request key leads back to the same batch, which is how an answer finds the batch it
    // belongs to.
    for (const auto& [key, batch_id] : client::g_batchKeys) EXPECT_EQ(batch_id, id);
  }
  // An empty list: a fresh id, nothing filed.
  const std::string empty = Eval(page, "qorIMModule.ForbidGroupMemberSpeak([], '77', 1, 0)");
  // The returned id is JSON and so includes its quotes; substr(1, 32) below takes the 32 digits
  // between them.
  EXPECT_TRUE(std::regex_match(empty, std::regex("\"[0-9a-f]{32}\"")));
  {
    std::lock_guard<std::mutex> guard(client::g_batchMutex);
    // The one batch left is the earlier one. A batch filed with nothing pending would never be
    // completed by an answer.
    EXPECT_EQ(client::g_batches.size(), 1u);
    EXPECT_EQ(client::g_batches.count(empty.substr(1, 32)), 0u);
  }
  // Mute telemetry per request: (isBan, scope) decides category and target.
  EXPECT_EQ(Eval(page, "[qorIMModule.ForbidMemberSpeak('5', '77', 1, 0), qorIMModule.ForbidMemberSpeak('5', '77', 1, 1),"
                       " qorIMModule.ForbidMemberSpeak('5', '77', 2, 1), qorIMModule.ForbidMemberSpeak('5', '77', 2, 0)]"),
            "[0,0,0,0]");
  // Other telemetry may reach the sink as well, so only instantmessage events are kept, each as
  // category and target.
  std::vector<std::string> mutes;
  for (const Json::Value& event : sink.Events()) {
    if (event[4].asString() != "instantmessage") continue;
    const Json::Value extra = qortest::ParseJson(event[8].asString());
    mutes.push_back(std::to_string(extra["category"].asInt()) + ":" + extra["target_id"].asString());
  }
  // The first three come from the batch, the refused request included; the empty list adds none.
  // Then the four single mutes follow as (isBan, scope): (1,0) gives 2:77, (1,1) gives 2:5, (2,1)
  // gives 1:77 and (2,0) gives 1:5. The target is thus the member 77 or the group 5.
  EXPECT_EQ(mutes, (std::vector<std::string>{"2:77", "2:77", "2:77", "2:77", "2:5", "1:77", "1:5"}));
  EXPECT_EQ(0, QUVSDK_UnInitialize());
}

TEST_F(V8IMSDKTest, EventsOfAReleasedFrameAreDroppedAndSlowPageFunctionsWarn) {
  auto contexts = LoadPage();
  for (auto& context : contexts) Eval(context, "qorIMModule.onJoinGroup = keep; 0");
  CefRefPtr<V8IMSDK> frame = ObjectOf(contexts[1]);  // kept alive past its frame
  ASSERT_TRUE(frame);
  // Removing the frame releases its context, but the reference above keeps the object, which still
  // takes the broadcast and then finds no context to call into.
  ASSERT_TRUE(qor::cef::RendererRemoveFrame(browser_, "a"));
  BroadcastFromAnotherThread(Event("onJoinGroup", 1, 200, "g"));
  ASSERT_TRUE(RunUntil([&] { return Eval(contexts[0], "got.length") == "1"; }));
  ASSERT_TRUE(RunUntil([&] {
    return capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage context is nullptr. maybe has released") >=
           1;
  }));
  // One call for the main page; the object without a context must stop before this line.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage callJs---onJoinGroup"), 1);

  // 12 ms in the page function warns; 9 ms does not.
  client::V8ScriptObject::SetClockForTesting([] { return g_now_ns.load(); });
  // The serial doubles as the duration in milliseconds. With the clock set above, time stands
  // still except for advance, so serial 12 takes exactly 12 ms.
  Eval(contexts[0], "qorIMModule.onJoinGroup = function(serial) { advance(serial); got.push(serial); }; 0");
  BroadcastFromAnotherThread(Event("onJoinGroup", 12, 200, ""));
  BroadcastFromAnotherThread(Event("onJoinGroup", 9, 200, ""));
  // Three entries: the one that `keep` recorded earlier and the two serials.
  ASSERT_TRUE(RunUntil([&] { return Eval(contexts[0], "got.length") == "3"; }));
  EXPECT_EQ(capture_->Containing("CefThread Elapsed"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "V8IMSDK::OnProcessSDKMessage  onJoinGroup CefThread Elapsed 12"),
            1);
}

TEST_F(V8IMSDKTest, TheWorkerOutlivesIdleWaitsAndAFullQueueDropsForItsObjectOnly) {
  V8IMSDK::SetPopTimeoutForTesting(1);
  auto contexts = LoadPage();
  // The frame's object gets a bound of two; the page's the default.
  V8IMSDK::SetEventBufferLimitForTesting(2);
  // The limit applies to objects created while it is set. The frame is therefore removed and added
  // again between setting and resetting it, and the main page's object keeps the default.
  qor::cef::RendererRemoveFrame(browser_, "a");
  CefRefPtr<CefV8Context> small =
      qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser_, "a", "qorfile://" + dir_.path() + "/a.html"));
  V8IMSDK::SetEventBufferLimitForTesting(0);
  // This context did not come from LoadPage, so it has neither `got` nor `keep` and declares what
  // it needs.
  Eval(small, "var got = []; qorIMModule.onJoinGroup = function(s) { got.push(s); }; 0");
  Eval(contexts[0], "qorIMModule.onJoinGroup = function(s) { got.push(s); }; 0");
  // Several idle waits have ended by the time this comes.
  qor::cef::RunRendererTasks(20);
  BroadcastFromAnotherThread(Event("onJoinGroup", 1, 200, ""));
  ASSERT_TRUE(RunUntil([&] { return Eval(small, "got.length") == "1" && Eval(contexts[0], "got.length") == "1"; }));

  CefRefPtr<V8IMSDK> bounded = ObjectOf(small);
  {
    // While the test holds this mutex a worker can take an event from its queue but not deliver
    // it, which makes the fill level of the queue predictable.
    std::unique_lock<std::mutex> hold(g_workerMutex);
    BroadcastFromAnotherThread(Event("onJoinGroup", 2, 200, ""));
    // Its worker took 2 and waits for the mutex; three more fill the queue.
    ASSERT_TRUE(RunUntil([&] { return bounded->QueuedForTesting() == 0; }));
    // With a limit of two, an event is still accepted while two are waiting, so 3, 4 and 5 go in
    // and the queue holds three. Event 6 finds three waiting and is dropped.
    for (int serial = 3; serial <= 6; ++serial) BroadcastFromAnotherThread(Event("onJoinGroup", serial, 200, ""));
    EXPECT_EQ(bounded->QueuedForTesting(), 3u);
  }
  ASSERT_TRUE(RunUntil([&] { return Eval(contexts[0], "got.length") == "6"; }));
  ASSERT_TRUE(RunUntil([&] { return Eval(small, "got.length") == "5"; }));
  // Only the bounded object misses event 6. The page's object, given the same broadcasts, has all
  // six.
  EXPECT_EQ(Eval(small, "got"), "[1,2,3,4,5]");
  EXPECT_EQ(Eval(contexts[0], "got"), "[1,2,3,4,5,6]");
  int drops = 0;
  for (const Line& line : capture_->Lines()) {
    // Level, beginning and reason must all match, so that another error naming the same event is
    // not counted as the drop.
    drops += line.level == log4cplus::ERROR_LOG_LEVEL && line.text.find("BroadcastMessage drops onJoinGroup") == 0 &&
             line.text.find("CEventBuffer size Exceed max buffer.") != std::string::npos;
  }
  EXPECT_EQ(drops, 1);
}

TEST_F(V8IMSDKTest, DestructionWaitsForTheWorkerAndDeliversNothingMore) {
  auto contexts = LoadPage();
  Eval(contexts[0], "qorIMModule.onJoinGroup = keep; 0");
  // Taken before the extra object exists, so that the count can be compared again after its end.
  const size_t live = V8IMSDK::LiveCountForTesting();
  // An object of this page's context that the test alone holds.
  CefRefPtr<V8IMSDK> object = new V8IMSDK(nullptr, static_cast<std::uint64_t>(ClientAppRenderer::FindInstanceId(contexts[0])));
  ASSERT_TRUE(V8IMSDK::AddInstance(object.get()));
  // The destroyer thread clears `object`, so the queue is watched through this pointer, and only
  // while the object is certain to be alive.
  V8IMSDK* raw = object.get();
  std::thread destroyer;
  {
    std::unique_lock<std::mutex> hold(g_workerMutex);
    BroadcastFromAnotherThread(Event("onJoinGroup", 1, 200, ""));
    ASSERT_TRUE(RunUntil([&] { return raw->QueuedForTesting() == 0; }));  // taken, waiting for the mutex
    BroadcastFromAnotherThread(Event("onJoinGroup", 2, 200, ""));
    BroadcastFromAnotherThread(Event("onJoinGroup", 3, 200, ""));
    // The last reference is dropped on another thread because the destructor waits for the worker,
    // and the worker waits for the mutex held here. Done on this thread, it would never return.
    destroyer = std::thread([&] { object = nullptr; });
    // The destructor has begun: it dropped the queue and waits for the worker.
    ASSERT_TRUE(RunUntil([&] { return capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "~V8IMSDK drops 2 queued messages") == 1; }));
  }
  // The mutex was released at the end of the block, so the worker can finish and the destructor
  // with it. The checks below need both to be over.
  destroyer.join();
  EXPECT_EQ(capture_->Containing(" delete V8IMSDK"), 1);
  // All three events are accounted for: 2 and 3 were dropped with the queue, and 1, already taken
  // by the worker, is dropped here.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage drops onJoinGroup, V8IMSDK is going"), 1);
  EXPECT_EQ(V8IMSDK::LiveCountForTesting(), live);
  // The page's own object delivered all three; nothing went to the other.
  ASSERT_TRUE(RunUntil([&] { return Eval(contexts[0], "got.length") == "3"; }));
  // Runs what is still waiting, so that a late delivery by the destroyed object would be counted
  // below.
  qor::cef::RunRendererTasks(0);
  // Exactly the three calls of the page's own object. The iframe set no function in this test and
  // so adds no line.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage callJs---onJoinGroup"), 3);
}

}  // namespace
