// "qorMorvaPlayer" in the renderer core: the page's calls and their errors,
// state events and frames from the kit's threads, the drawing and the
// timestamp events on an injected wall clock, and contexts or objects that
// go while tasks wait.
#include "native/pages/V8MorvaPlayer.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IVantorSignalSdk.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "runner_drain.h"

namespace {

using client::V8MorvaPlayer;

// The kit logs from its own threads while a test reads, so both sides take lock_. lines_ and
// levels_ grow together: index i in one describes the same event as index i in the other.
class Lines : public log4cplus::Appender {
 public:
  // log4cplus wants destructorImpl called from the most derived destructor, because it closes the
  // appender through a virtual call that must still reach this class.
  ~Lines() override { destructorImpl(); }
  void close() override {}
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    // A line counts once however often it holds the part, so the result is a number of log events
    // and not of matches.
    for (const auto& line : lines_) n += line.find(part) != std::string::npos;
    return n;
  }
  // The levels of the lines that end with `tail`, in order.
  std::vector<log4cplus::LogLevel> LevelsOfLinesEndingWith(const std::string& tail) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<log4cplus::LogLevel> out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      // The length test must come first: with a tail longer than the line the unsigned subtraction
      // would wrap, and compare throws for a start beyond the end.
      if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
        out.push_back(levels_[i]);
      }
    }
    return out;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(event.getMessage());
    levels_.push_back(event.getLogLevel());
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
  std::vector<log4cplus::LogLevel> levels_;
};

// Atomic because the test thread sets it while a frame's own thread may be reading it through
// FakeWall.
std::atomic<int64_t> g_wall_ms{0};
int64_t FakeWall() { return g_wall_ms.load(); }

class V8MorvaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = log4cplus::Logger::getRoot();
    level_ = root_.getLogLevel();
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    // The logger shares ownership through a count kept inside the appender, which is why TearDown
    // can wrap the same raw pointer again to name it for removal.
    lines_ = new Lines;
    root_.addAppender(log4cplus::SharedAppenderPtr(lines_));
    g_wall_ms = 1'700'000'000'000;
    V8MorvaPlayer::SetWallClockForTesting(FakeWall);
    app_ = new client::ClientAppRenderer;
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage>) {});
    browser_ = qor::cef::RendererCreateBrowser(1, false);
    page_ = qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser_, "", "qorfile:///kit/index.html"));
  }
  void TearDown() override {
    // Queued tasks run while the renderer and the page still stand; after that the references go,
    // and the renderer stops before the application object is dropped.
    qortest::DrainRendererAndWorker();
    browser_ = nullptr;
    page_ = nullptr;
    qor::cef::StopRenderer();
    app_ = nullptr;
    // The application started the signalling SDK: a later sign-in starts it
    // afresh, without the route modules registered meanwhile.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    V8MorvaPlayer::SetWallClockForTesting(nullptr);
    root_.removeAppender(log4cplus::SharedAppenderPtr(lines_));
    root_.setLogLevel(level_);
  }
  // Strings, ints, booleans and undefined come back as text, and other results as an empty string:
  // 1.5 or an object gives "". Hence scripts run for their effect end in 0, and other values are
  // joined or stringified in the page.
  static std::string Eval(CefRefPtr<CefV8Context> context, const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context->Eval(code, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    if (!result) return "";
    if (result->IsString()) return result->GetStringValue();
    if (result->IsInt()) return std::to_string(result->GetIntValue());
    if (result->IsBool()) return result->GetBoolValue() ? "true" : "false";
    return result->IsUndefined() ? "undefined" : "";
  }
  std::string Eval(const std::string& code) { return Eval(page_, code); }
  std::string Call(const std::string& call) {
    // The page catches the error itself, so the text is the bare message of the Error behind
    // "throw:". String() turns a missing result into "undefined", which keeps it apart from a
    // returned 0.
    return Eval("try { String(qorMorvaPlayer." + call + ") } catch (e) { 'throw:' + e.message }");
  }
  // The global object can only be reached with the context entered. The returned reference keeps
  // the player alive even after its page is gone, and is null when the user data is of another
  // type, so callers assert it.
  static CefRefPtr<V8MorvaPlayer> PlayerOf(CefRefPtr<CefV8Context> context) {
    context->Enter();
    CefRefPtr<CefBaseRefCounted> data = context->GetGlobal()->GetValue("qorMorvaPlayer")->GetUserData();
    context->Exit();
    return CefRefPtr<V8MorvaPlayer>(dynamic_cast<V8MorvaPlayer*>(data.get()));
  }
  // One RGBA frame from the kit's side, as its thread would hand it over.
  static void Frame(V8MorvaPlayer* player, int width, int height, uint8_t fill) {
    // Four bytes a pixel: a 4 by 2 frame makes 32 bytes. The cast widens the product before it is
    // multiplied out.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, fill);
    morva_media_kit::MorvaVideoFrame frame;
    frame.type = 1;
    frame.width = width;
    frame.height = height;
    frame.data = pixels.data();
    frame.size = static_cast<int32_t>(pixels.size());
    // The join keeps the local pixels valid for the length of the callback, but no longer. Drawing
    // happens later in RunTasks, when this buffer has already been freed.
    std::thread([&] { V8MorvaPlayer::OnMorvaPlayerFrame(frame, player); }).join();
  }
  static void RunTasks() {
    // A task may post another, so passes go on until one runs nothing.
    while (qor::cef::RunRendererTasks(0) > 0) {
    }
  }
  // A page canvas whose drawing the page records.
  void AddCanvas() {
    Eval(R"(window.draws = []; window.stamps = [];
      window.cv = { getContext: function(kind) { return { drawImage: function(image, x, y, w, h) {
        draws.push([kind, image.source.length, image.w, image.h, image.first, x, y, w, h].join()); } }; } };
      window.ImageData = function(data, w, h) { this.length = data.length; this.w = w; this.h = h; this.first = data[0]; };
      window.createImageBitmap = function(data) {
        return { then: function(f) { f({ source: data, w: data.w, h: data.h, first: data.first }); } }; };
      0)");
  }

  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Lines* lines_ = nullptr;
  CefRefPtr<client::ClientAppRenderer> app_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefV8Context> page_;
};

// Arguments are checked before the player's state: play(5) complains of the string even without an
// init, while play('x') gets as far as "player is not inited".
TEST_F(V8MorvaPlayerTest, WrongArgumentsAndOrderThrowTheirTexts) {
  const std::string string = "throw:Invalid arguments; expecting a string";
  const std::string uint = "throw:Invalid arguments; expecting a uint";
  const std::string ints = "throw:Invalid arguments; expecting two integer params";
  const std::string function = "throw:Invalid arguments; expecting a function";
  const std::string not_inited = "throw:player is not inited";
  const std::vector<std::pair<std::string, std::string>> before = {
      {"init()", string},
      {"init(1)", string},
      {"init('a', 'b')", string},
      {"play()", string},
      {"play(5)", string},
      {"setProgress(-1)", uint},
      {"setProgress('1')", uint},
      {"setProgress()", uint},
      {"setVideoSize(1, '2')", ints},
      {"setVideoSize(1)", ints},
      {"onStateChange(1)", function},
      {"onTimestampChange()", function},
      {"setLoop()", not_inited},
      {"unsetLoop()", not_inited},
      {"play('x')", not_inited},
      {"pause()", not_inited},
      {"resume()", not_inited},
      {"stop()", not_inited},
      {"getCurrentPosition()", not_inited},
      {"getDuration()", not_inited},
      {"setProgress(5)", not_inited},
      {"setVideoSize(2, 2)", not_inited},
      {"onStateChange(function() {})", not_inited},
      {"onTimestampChange(function() {})", not_inited},
  };
  // The whole table has to run before the first successful init, which would change the outcome of
  // its "not inited" rows.
  for (const auto& [call, text] : before) EXPECT_EQ(text, Call(call)) << call;
  EXPECT_EQ("0", Call("init('cv')"));
  EXPECT_EQ("throw:player is already inited", Call("init('cv')"));
  // On an inited player the argument check still comes first, so a number is reported as such and
  // not as a second init.
  EXPECT_EQ("throw:Invalid arguments; expecting a string", Call("init(3)"));
  EXPECT_EQ("undefined", Call("onStateChange(function() {})"));
  // The accepted and the refused init('cv') are both logged on entry, which makes two; the refusal
  // adds one line of its own.
  EXPECT_EQ(2, lines_->Count("Execute init([\"cv\"])"));
  EXPECT_EQ(1, lines_->Count("player is already inited"));
}

TEST_F(V8MorvaPlayerTest, AFailingStartReturnsZeroAndReportsThroughTheStateFunction) {
  ASSERT_EQ("0", Call("init('cv')"));
  Eval("window.states = []; qorMorvaPlayer.onStateChange(function(s, c, t) { states.push([s, typeof c, typeof t].join()); }); 0");
  // The missing file is no error of the call: play answers 0 and the failure arrives later as a
  // state event, which the loop below waits for.
  EXPECT_EQ("0", Call("play('/nonexistent/nothing.mp4?sign=s3cret&t=1')"));
  // The logged address ends before its question mark, so the query with the signature is cut off
  // as a whole.
  EXPECT_EQ(1, lines_->Count("Execute play([\"/nonexistent/nothing.mp4\"])"));
  EXPECT_EQ(0, lines_->Count("s3cret")) << "the signature stays out of the log";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Eval("states.indexOf('0,number,string') >= 0") != "true" && std::chrono::steady_clock::now() < end) {
    qor::cef::RunRendererTasks(20);
  }
  EXPECT_EQ("true", Eval("states.indexOf('0,number,string') >= 0")) << Eval("states.join(';')");
}

// Drawing happens for each frame, but a timestamp event needs more than 1000 ms on the wall clock
// since the last one. The frame at the start time draws and stamps nothing.
TEST_F(V8MorvaPlayerTest, FramesAreDrawnAndStampedAboutOncePerSecond) {
  AddCanvas();
  ASSERT_EQ("0", Call("init('cv')"));
  Eval("qorMorvaPlayer.onTimestampChange(function(p, d, t) { stamps.push([typeof p, typeof d, t].join()); }); 0");
  CefRefPtr<V8MorvaPlayer> player = PlayerOf(page_);
  ASSERT_TRUE(player);

  Frame(player.get(), 4, 2, 9);
  RunTasks();
  EXPECT_EQ("4,2", Eval("[cv.width, cv.height].join()"));
  // 32 is 4 * 2 * 4 bytes and 9 the fill value; the image is drawn from 0,0 over the full canvas
  // size just set.
  EXPECT_EQ("2d,32,4,2,9,0,0,4,2", Eval("draws.join(';')"));
  EXPECT_EQ("32", Eval("new Uint8Array(cv._arrayBuffer).length + ''"));

  // One frame every 40 ms: an event for the first frame more than 1000 ms
  // after the last, so every 26th frame.
  const int64_t start = g_wall_ms.load();
  // Frame 25 comes at exactly 1000 ms and is not enough, frame 26 at 1040 ms is. 80 frames cover
  // 3200 ms, so there are events at 1040, 2080 and 3120.
  for (int i = 1; i <= 80; ++i) {
    g_wall_ms = start + 40 * i;
    Frame(player.get(), 4, 2, 1);
    RunTasks();
  }
  EXPECT_EQ("number,number," + std::to_string(start + 1040) + ";number,number," + std::to_string(start + 2080) +
                ";number,number," + std::to_string(start + 3120),
            Eval("stamps.join(';')"));

  // The clock set back an hour: nothing until it passes the last event by
  // more than a second again.
  const int64_t last = start + 3120;
  g_wall_ms = last - 3600 * 1000;
  // These 30 frames span 1200 ms, which would be enough for an event if the interval were counted
  // anew from the clock's jump.
  for (int i = 0; i < 30; ++i) {
    g_wall_ms += 40;
    Frame(player.get(), 4, 2, 1);
    RunTasks();
  }
  EXPECT_EQ("3", Eval("stamps.length + ''"));
  // 1001 ms is the smallest step that passes the strict limit.
  g_wall_ms = last + 1001;
  Frame(player.get(), 4, 2, 1);
  RunTasks();
  EXPECT_EQ("4", Eval("stamps.length + ''"));
}

// The text is compared to the letter, down to the four blanks before the closing brackets. The
// width and height appear twice, once for the canvas and once for the ImageData, and both come
// from the arguments.
TEST_F(V8MorvaPlayerTest, TheDrawingScriptIsExactlyTheKitsText) {
  EXPECT_EQ(
      "{cv.width=1280;cv.height=720;var imagedata = new ImageData(new Uint8ClampedArray( new "
      "Uint8Array(cv._arrayBuffer)), 1280,720);createImageBitmap(imagedata).then(function(image){cv.getContext(\"2d\")"
      ".drawImage(image,0,0,cv.width,cv.height)    })};",
      V8MorvaPlayer::DrawScript("cv", 1280, 720));
}

TEST_F(V8MorvaPlayerTest, ACanvasNamingNothingDrawsNothingAndStampsNothing) {
  AddCanvas();
  ASSERT_EQ("0", Call("init('nothing')"));
  Eval("qorMorvaPlayer.onTimestampChange(function() { stamps.push(1); }); 0");
  CefRefPtr<V8MorvaPlayer> player = PlayerOf(page_);
  for (int i = 0; i < 3; ++i) {
    // Two seconds between frames would make a timestamp event due each time, so its absence shows
    // that it depends on the drawing and not on the clock alone.
    g_wall_ms += 2000;
    Frame(player.get(), 4, 2, 1);
    RunTasks();
  }
  EXPECT_EQ("0,0", Eval("[draws.length, stamps.length].join()"));
  EXPECT_EQ(0, lines_->Count("draw frame failed"));
}

// A queued task keeps its player alive but not the page's context, so it must find the context
// gone, log that and do nothing else.
TEST_F(V8MorvaPlayerTest, TasksOfAReleasedContextAreDroppedAndAGoneObjectIsNeverUsed) {
  // The page from SetUp has already logged its own player, so the new one is measured as a
  // difference.
  const size_t made = lines_->LevelsOfLinesEndingWith(" new V8MorvaPlayer").size();
  CefRefPtr<CefV8Context> inner = qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser_, "inner", ""));
  // Its life at INFO; each call one "Execute" line.
  EXPECT_EQ(lines_->LevelsOfLinesEndingWith(" new V8MorvaPlayer").size(), made + 1);
  EXPECT_EQ(lines_->LevelsOfLinesEndingWith(" new V8MorvaPlayer").back(), log4cplus::INFO_LOG_LEVEL);
  const int executes = lines_->Count("Execute init");
  ASSERT_EQ("0", Eval(inner, "qorMorvaPlayer.init('cv')"));
  EXPECT_EQ(executes + 1, lines_->Count("Execute init"));
  Eval(inner, "window.states = []; qorMorvaPlayer.onStateChange(function(s) { states.push(s); }); 0");
  CefRefPtr<V8MorvaPlayer> player = PlayerOf(inner);
  ASSERT_TRUE(player);
  // The id is read now because the test gives up its reference below and needs something to
  // recognise the object by afterwards.
  const int64_t inner_id = player->context_id();

  // Queued while the frame still stands, run after it went.
  std::thread([&] {
    V8MorvaPlayer::OnMorvaPlayerState(morva_media_kit::kMorvaPlayerPlaying, 0, "x", player.get());
  }).join();
  Frame(player.get(), 4, 2, 1);
  const int gone = lines_->Count("V8 Context is invalid");
  inner = nullptr;
  ASSERT_TRUE(qor::cef::RendererRemoveFrame(browser_, "inner"));
  // The page lets go of the object; only the queued tasks still hold it.
  player = nullptr;
  RunTasks();
  // One line for the state event and one for the frame: each task finds the released context for
  // itself.
  EXPECT_EQ(gone + 2, lines_->Count("V8 Context is invalid"));
  qor::cef::CollectV8Garbage();
  RunTasks();
  // The registry may still hold the player of the outer page, so the ids are compared instead of
  // expecting it empty.
  for (const auto& object : V8MorvaPlayer::Registry().Hold()) {
    EXPECT_NE(inner_id, object->context_id()) << "destroyed after its last task";
  }
  const auto deleted = lines_->LevelsOfLinesEndingWith(" delete V8MorvaPlayer");
  // back() on an empty vector is undefined, so an absent line has to end the test here.
  ASSERT_FALSE(deleted.empty());
  EXPECT_EQ(deleted.back(), log4cplus::INFO_LOG_LEVEL);
}

}  // namespace
