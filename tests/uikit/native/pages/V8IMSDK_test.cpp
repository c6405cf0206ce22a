// The page's messaging object: binding, call frame, event delivery and the
// group member methods.
#include <regex>

#include "../../v8imsdk_fixture.h"
#include "fresh_process.h"

namespace {

using namespace qortest::im;
using client::ClientAppRenderer;
using client::V8IMSDK;

// The table and the timer are set up once per process, by its first pages.
TEST_F(V8IMSDKTest, EachFrameHasItsObjectAndOneBroadcastReachesBoth) {
  // The body runs only where InFreshProcess() returns true. The two counts of 1 below are totals
  // for the process, so they are compared directly and not against an earlier reading.
  if (!qortest::InFreshProcess()) return;
  // Taken before LoadPage, because the live count is checked as a difference: one object for the
  // page and one for its frame.
  const size_t before = V8IMSDK::LiveCountForTesting();
  auto contexts = LoadPage();
  ASSERT_EQ(contexts.size(), 2u);
  CefRefPtr<V8IMSDK> main = ObjectOf(contexts[0]), frame = ObjectOf(contexts[1]);
  ASSERT_TRUE(main && frame);
  EXPECT_NE(main.get(), frame.get());
  EXPECT_EQ(V8IMSDK::LiveCountForTesting(), before + 2);
  // The SDK's table once, one batch timer, whatever the number of pages.
  EXPECT_EQ(V8IMSDK::TableRegistrationsForTesting(), 1);
  EXPECT_EQ(V8IMSDK::BatchTimerArmsForTesting(), 1);
  // Eval hands back JSON text, so a string result carries its own quotes. The two typeof results
  // are joined into one word.
  EXPECT_EQ(Eval(contexts[0], "typeof qorIMModule.QueryOwnGroup + typeof qorIMModule.SendGroupMessage2"),
            "\"functionfunction\"");

  for (auto& context : contexts) Eval(context, "qorIMModule.onJoinGroup = keep; 0");
  // A JSON text stays a string.
  BroadcastFromAnotherThread(Event("onJoinGroup", 7, 200, "{\"g\":1}"));
  // No function for it: no call and no line.
  BroadcastFromAnotherThread(Event("onReceiveMessage", 8, 200, "x"));
  // A code other than 200 is delivered in the same way. This event also comes after the unhandled
  // onReceiveMessage, so once it has arrived the earlier one has been dealt with and the zero
  // count below means something.
  BroadcastFromAnotherThread(Event("onJoinGroup", 9, 404, "2"));
  for (auto& context : contexts) {
    ASSERT_TRUE(RunUntil([&] { return Eval(context, "got.length") == "2"; }));
    // Each entry is serial, code and text, in that order. The text "2" arrives as a string and not
    // as a number, just as the object text does.
    EXPECT_EQ(Eval(context, "got"), "[[7,200,\"{\\\"g\\\":1}\"],[9,404,\"2\"]]");
  }
  // Two onJoinGroup events in two contexts make four calls.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage callJs---onJoinGroup"), 4);
  EXPECT_EQ(capture_->Containing("onReceiveMessage"), 0);
}

TEST_F(V8IMSDKTest, EventAttributesTakeFunctionsOnly) {
  auto contexts = LoadPage();
  CefRefPtr<CefV8Context> page = contexts[0];
  // A fresh object shows its fifteen methods only; indexes are the page's.
  EXPECT_EQ(Eval(page, "[Object.keys(qorIMModule).length, 'onReceiveMessage' in qorIMModule,"
                       " (qorIMModule[0] = 'x', qorIMModule[0])]"),
            "[15,false,\"x\"]");
  EXPECT_EQ(Eval(page, "qorIMModule.onReceiveMessage = keep; 0"), "undefined");
  EXPECT_EQ(Eval(page, "(function() { try { qorIMModule.onReceiveMessage = 5; return 'no'; }"
                       " catch (e) { return e.message; } })()"),
            "\"Invalid attribute, must a function\"");
  // A second function replaces the first; the stored ones are not shown.
  Eval(page, "qorIMModule.onJoinGroup = function() { got.push('first'); }; qorIMModule.onJoinGroup = keep; 0");
  // Reading a stored event function back gives undefined even though it is set and will be called;
  // the events below prove that it is in place.
  EXPECT_EQ(Eval(page, "[typeof qorIMModule.onJoinGroup, typeof qorIMModule.onReceiveMessage]"),
            "[\"undefined\",\"undefined\"]");
  // Any other name is a plain property that no event reaches.
  Eval(page, "qorIMModule.onFoo = keep; 0");
  EXPECT_EQ(Eval(page, "typeof qorIMModule.onFoo"), "\"function\"");

  // onFoo goes first and shares the function keep. If it were delivered, it would be in got ahead
  // of the other two, and the exact comparison below would fail.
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
  // Each clock step is 20 ms, twice the 10 ms at which the next test gets its H5CallCpp warning. A
  // refused call that was timed would therefore show up in the log.
  g_step_ns = 20 * 1000000;
  // The texts are compared character for character, spelling included, both in the exception and
  // in the log. Rows with a wrong count, such as QueryOwnGroup('a', 1), get the count message, the
  // others name the position of the bad argument.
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
    // Several rows share a text, for example "second expeccting a string", so the log is checked
    // for one more line than before and not for a total.
    const int before = capture_->Count(log4cplus::ERROR_LOG_LEVEL, text);
    EXPECT_EQ(Eval(page, std::string("(function() { try { qorIMModule.") + call +
                             "; return 'no'; } catch (e) { return e.message; } })()"),
              std::string("\"") + text + "\"");
    EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, text), before + 1);
  }
  // This is the text that the next test finds in front of a returned code. Its absence shows that
  // none of the refused calls got as far as logging a result.
  EXPECT_EQ(capture_->Containing("返回值"), 0);
  EXPECT_EQ(capture_->Containing("H5CallCpp"), 0);
  EXPECT_TRUE(sink.Events().empty());
  // The call is logged even though its arguments are then refused. Without arguments the
  // parentheses stay empty; otherwise they hold the arguments as a JSON array.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute QueryGroupMemberDetail()"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Execute QueryOwnGroup([\"a\",-1,0])"), 1);
}

TEST_F(V8IMSDKTest, WithoutACoreTheSdkCodeComesBackAndSlowCallsAreReported) {
  qortest::PulvarSink sink;
  auto contexts = LoadPage();
  CefRefPtr<CefV8Context> page = contexts[0];
  client::V8ScriptObject::SetClockForTesting(SteppingNow);
  g_step_ns = 9 * 1000000;
  // The SDK code comes back as a plain number here and is not thrown, unlike the batch method
  // further down.
  EXPECT_EQ(Eval(page, "qorIMModule.QueryOwnGroup('', 10, 0)"), "171003");
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "返回值:171003"), 1);
  EXPECT_EQ(capture_->Containing("H5CallCpp"), 0);
  // The limit is inclusive: 9 ms above left no H5CallCpp line, while exactly 10 ms gives one.
  g_step_ns = 10 * 1000000;
  EXPECT_EQ(Eval(page, "qorIMModule.QueryOwnGroup('', 10, 0)"), "171003");
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "V8IMSDK::Execute  QueryOwnGroup H5CallCpp Elapsed 10"), 1);
  const auto events = sink.Events();
  // A single event for two calls shows that the 9 ms call was not reported. The assertion also
  // guards the indexing below.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0][4].asString(), "jscallTimeout");
  EXPECT_EQ(events[0][5].asInt(), 6020002);
  // Field 8 is itself a JSON text, and its params member is a string that holds the argument
  // array, so it is compared as text. The duration is a number of milliseconds.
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
  // The test reads the batch tables directly, so it takes their mutex. The lock lasts to the end
  // of the test, and no script may be run after it that needs the same mutex.
  std::lock_guard<std::mutex> guard(client::g_batchMutex);
  EXPECT_TRUE(client::g_batchKeys.empty());
  EXPECT_TRUE(client::g_batches.empty());
}

// With the SDK up (not connected), requests are accepted or refused by its
// own checks.
TEST_F(V8IMSDKTest, AMuteBatchFilesTheAcceptedRequestsUnderOneId) {
  qortest::PulvarSink sink;
  // Paired with QUVSDK_UnInitialize at the end of the test, so that the SDK is up for this test's
  // calls.
  ASSERT_EQ(0, QUVSDK_Initialize());
  auto contexts = LoadPage();
  CefRefPtr<CefV8Context> page = contexts[0];
  // The empty member id is refused and its code is thrown, although '1' and '3' were accepted.
  // Because of the throw window.id is never assigned, and the batch id has to be read from the
  // table.
  EXPECT_EQ(Eval(page, "(function() { try { window.id = qorIMModule.ForbidGroupMemberSpeak(['1', '', '3'], '77', 1,"
                       " 0); return 'no'; } catch (e) { return e.message; } })()"),
            "\"171130\"");
  {
    // The lock ends with this block. The next script calls the batch method again, and a
    // std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> guard(client::g_batchMutex);
    ASSERT_EQ(client::g_batches.size(), 1u);
    const std::string id = client::g_batches.begin()->first;
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}")));
    const client::RequestBatch& batch = client::g_batches.begin()->second;
    // Of the three members only '1' and '3' count as pending. Each has its own key in the results,
    // and g_batchKeys leads from each key back to the one batch id.
    EXPECT_EQ(batch.pending, 2);
    ASSERT_EQ(batch.results.size(), 2u);
    EXPECT_NE(batch.results[0].first, batch.results[1].first);
    EXPECT_EQ(client::g_batchKeys.size(), 2u);
    for (const auto& [key, batch_id] : client::g_batchKeys) EXPECT_EQ(batch_id, id);
  }
  // An empty list: a fresh id, nothing filed.
  const std::string empty = Eval(page, "qorIMModule.ForbidGroupMemberSpeak([], '77', 1, 0)");
  EXPECT_TRUE(std::regex_match(empty, std::regex("\"[0-9a-f]{32}\"")));
  {
    std::lock_guard<std::mutex> guard(client::g_batchMutex);
    EXPECT_EQ(client::g_batches.size(), 1u);
    // The result is 34 characters long with its quotes; substr(1, 32) leaves the bare id for the
    // lookup.
    EXPECT_EQ(client::g_batches.count(empty.substr(1, 32)), 0u);
  }
  // Mute telemetry per request: (isBan, scope) decides category and target.
  EXPECT_EQ(Eval(page, "[qorIMModule.ForbidMemberSpeak('5', '77', 1, 0), qorIMModule.ForbidMemberSpeak('5', '77', 1, 1),"
                       " qorIMModule.ForbidMemberSpeak('5', '77', 2, 1), qorIMModule.ForbidMemberSpeak('5', '77', 2, 0)]"),
            "[0,0,0,0]");
  std::vector<std::string> mutes;
  for (const Json::Value& event : sink.Events()) {
    // The sink has been collecting since the start of the test and may hold other kinds of event,
    // which are skipped.
    if (event[4].asString() != "instantmessage") continue;
    const Json::Value extra = qortest::ParseJson(event[8].asString());
    mutes.push_back(std::to_string(extra["category"].asInt()) + ":" + extra["target_id"].asString());
  }
  // The first three entries come from the batch, so the refused member is reported too; the empty
  // list adds none. The four single calls follow: (1, 0) gives 2:77, (1, 1) gives 2:5, (2, 1)
  // gives 1:77 and (2, 0) gives 1:5.
  EXPECT_EQ(mutes, (std::vector<std::string>{"2:77", "2:77", "2:77", "2:77", "2:5", "1:77", "1:5"}));
  EXPECT_EQ(0, QUVSDK_UnInitialize());
}

TEST_F(V8IMSDKTest, EventsOfAReleasedFrameAreDroppedAndSlowPageFunctionsWarn) {
  auto contexts = LoadPage();
  for (auto& context : contexts) Eval(context, "qorIMModule.onJoinGroup = keep; 0");
  CefRefPtr<V8IMSDK> frame = ObjectOf(contexts[1]);  // kept alive past its frame
  ASSERT_TRUE(frame);
  ASSERT_TRUE(qor::cef::RendererRemoveFrame(browser_, "a"));
  BroadcastFromAnotherThread(Event("onJoinGroup", 1, 200, "g"));
  ASSERT_TRUE(RunUntil([&] { return Eval(contexts[0], "got.length") == "1"; }));
  // The dropped event leaves nothing to see in a page, so the log line is the sign that the
  // frame's object has handled it. Only then is the count of calls below final.
  ASSERT_TRUE(RunUntil([&] {
    return capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage context is nullptr. maybe has released") >=
           1;
  }));
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage callJs---onJoinGroup"), 1);

  // 12 ms in the page function warns; 9 ms does not.
  client::V8ScriptObject::SetClockForTesting([] { return g_now_ns.load(); });
  // The serial doubles as the time spent: the function moves the test clock by it, so serial 12
  // takes 12 ms and serial 9 takes 9 ms without real waiting.
  Eval(contexts[0], "qorIMModule.onJoinGroup = function(serial) { advance(serial); got.push(serial); }; 0");
  BroadcastFromAnotherThread(Event("onJoinGroup", 12, 200, ""));
  BroadcastFromAnotherThread(Event("onJoinGroup", 9, 200, ""));
  // The array still holds the entry from the first event, which makes three with the two timed
  // ones.
  ASSERT_TRUE(RunUntil([&] { return Eval(contexts[0], "got.length") == "3"; }));
  EXPECT_EQ(capture_->Containing("CefThread Elapsed"), 1);
  EXPECT_EQ(capture_->Count(log4cplus::WARN_LOG_LEVEL, "V8IMSDK::OnProcessSDKMessage  onJoinGroup CefThread Elapsed 12"),
            1);
}

TEST_F(V8IMSDKTest, TheWorkerOutlivesIdleWaitsAndAFullQueueDropsForItsObjectOnly) {
  // Set before the page is loaded, so that its workers have the short wait from the start.
  V8IMSDK::SetPopTimeoutForTesting(1);
  auto contexts = LoadPage();
  // The frame's object gets a bound of two; the page's the default.
  V8IMSDK::SetEventBufferLimitForTesting(2);
  // The frame is removed and added again so that a new object is built while the limit is two. The
  // page's object already exists and keeps its own limit, and setting the value back afterwards
  // does not change the new object's.
  qor::cef::RendererRemoveFrame(browser_, "a");
  CefRefPtr<CefV8Context> small =
      qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser_, "a", "qorfile://" + dir_.path() + "/a.html"));
  V8IMSDK::SetEventBufferLimitForTesting(0);
  Eval(small, "var got = []; qorIMModule.onJoinGroup = function(s) { got.push(s); }; 0");
  Eval(contexts[0], "qorIMModule.onJoinGroup = function(s) { got.push(s); }; 0");
  // Several idle waits have ended by the time this comes.
  qor::cef::RunRendererTasks(20);
  BroadcastFromAnotherThread(Event("onJoinGroup", 1, 200, ""));
  ASSERT_TRUE(RunUntil([&] { return Eval(small, "got.length") == "1" && Eval(contexts[0], "got.length") == "1"; }));

  CefRefPtr<V8IMSDK> bounded = ObjectOf(small);
  {
    // Holding this mutex stops the workers at the point of delivery, so the queue can be filled to
    // a known length.
    std::unique_lock<std::mutex> hold(g_workerMutex);
    BroadcastFromAnotherThread(Event("onJoinGroup", 2, 200, ""));
    // Its worker took 2 and waits for the mutex; three more fill the queue.
    ASSERT_TRUE(RunUntil([&] { return bounded->QueuedForTesting() == 0; }));
    // An event is refused once the queue is longer than the limit of two. Serials 3, 4 and 5 find
    // 0, 1 and 2 waiting and go in; 6 finds 3 and is dropped. Had 2 still been queued, 5 would
    // have been lost as well, hence the wait above.
    for (int serial = 3; serial <= 6; ++serial) BroadcastFromAnotherThread(Event("onJoinGroup", serial, 200, ""));
    EXPECT_EQ(bounded->QueuedForTesting(), 3u);
  }
  ASSERT_TRUE(RunUntil([&] { return Eval(contexts[0], "got.length") == "6"; }));
  ASSERT_TRUE(RunUntil([&] { return Eval(small, "got.length") == "5"; }));
  EXPECT_EQ(Eval(small, "got"), "[1,2,3,4,5]");
  EXPECT_EQ(Eval(contexts[0], "got"), "[1,2,3,4,5,6]");
  int drops = 0;
  for (const Line& line : capture_->Lines()) {
    // The comparison chain adds 0 or 1 per line. The drop text must stand at the very start of the
    // line, and the one match is serial 6 for the frame's object.
    drops += line.level == log4cplus::ERROR_LOG_LEVEL && line.text.find("BroadcastMessage drops onJoinGroup") == 0 &&
             line.text.find("CEventBuffer size Exceed max buffer.") != std::string::npos;
  }
  EXPECT_EQ(drops, 1);
}

TEST_F(V8IMSDKTest, DestructionWaitsForTheWorkerAndDeliversNothingMore) {
  auto contexts = LoadPage();
  Eval(contexts[0], "qorIMModule.onJoinGroup = keep; 0");
  // Read before the extra object is made, so that the count must be back at this value once it is
  // destroyed.
  const size_t live = V8IMSDK::LiveCountForTesting();
  // An object of this page's context that the test alone holds.
  CefRefPtr<V8IMSDK> object = new V8IMSDK(nullptr, static_cast<std::uint64_t>(ClientAppRenderer::FindInstanceId(contexts[0])));
  // Registers the object for broadcasts without keeping it alive: clearing the test's reference
  // below is enough to destroy it.
  ASSERT_TRUE(V8IMSDK::AddInstance(object.get()));
  // Used to read the queue while the object lives. After the destroyer has started it serves only
  // as a number for finding the log line and must not be dereferenced.
  V8IMSDK* raw = object.get();
  std::thread destroyer;
  {
    std::unique_lock<std::mutex> hold(g_workerMutex);
    BroadcastFromAnotherThread(Event("onJoinGroup", 1, 200, ""));
    ASSERT_TRUE(RunUntil([&] { return raw->QueuedForTesting() == 0; }));  // taken, waiting for the mutex
    BroadcastFromAnotherThread(Event("onJoinGroup", 2, 200, ""));
    BroadcastFromAnotherThread(Event("onJoinGroup", 3, 200, ""));
    // The destructor waits for a worker that is itself waiting for the mutex held here. Releasing
    // the object on this thread would block for good, so another thread does it.
    destroyer = std::thread([&] { object = nullptr; });
    // The destructor has begun: it dropped the queue and waits for the worker.
    ASSERT_TRUE(RunUntil([&] { return capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "~V8IMSDK drops 2 queued messages") == 1; }));
  }
  // Joined only after the block has released the mutex; inside it the worker could not go on and
  // the join would never return.
  destroyer.join();
  EXPECT_EQ(capture_->Containing(std::to_string(reinterpret_cast<std::uintptr_t>(raw)) + " delete V8IMSDK"), 1);
  // Event 1 was already out of the queue when destruction began, so it is not among the two
  // dropped there. The worker drops it itself on finding the object going.
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage drops onJoinGroup, V8IMSDK is going"), 1);
  EXPECT_EQ(V8IMSDK::LiveCountForTesting(), live);
  // The page's own object delivered all three; nothing went to the other.
  ASSERT_TRUE(RunUntil([&] { return Eval(contexts[0], "got.length") == "3"; }));
  // Runs tasks that are still waiting, so that a late delivery from the destroyed object would
  // raise the count below from three to four.
  qor::cef::RunRendererTasks(0);
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "OnProcessSDKMessage callJs---onJoinGroup"), 3);
}

}  // namespace
