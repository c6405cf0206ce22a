// The frame sink on the in-process renderer: frames from producer threads
// drawn into page canvases by the generated script, the two throttles on an
// injected clock, the first-frame notice and the failures of a draw. The
// page's canvas is a script stand-in whose drawImage records what it got.
#include <gtest/gtest.h>

#include <thread>

#include "native/pages/V8VideoEventObserver.h"
#include "native/pages/V8VideoFrameObserver.h"
#include "../v8imsdk_fixture.h"

namespace {

using client::V8VideoFrameObserver;
using qortest::im::V8IMSDKTest;

std::atomic<std::int64_t> g_wall{1000000};
std::atomic<std::int64_t> g_steady{0};
std::int64_t Wall() { return g_wall.load(); }
std::int64_t Steady() { return g_steady.load(); }

constexpr char kCanvasPage[] =
    "var drawn = [];"
    "function ImageData(pixels, w, h) {"
    "  if (pixels.length != w * h * 4) throw new Error('size ' + pixels.length + ' is not ' + w + 'x' + h);"
    "  this.data = pixels; this.width = w; this.height = h; }"
    "function createImageBitmap(image) { return { then: function(f) { f(image); } }; }"
    "function Canvas(id) { this.id = id; this.width = 320; this.height = 180; var self = this;"
    "  this.getContext = function(kind) { return { drawImage: function(image, x, y, w, h) {"
    "    drawn.push([self.id, image.width, image.height, image.data[0], image.data[1], image.data[2], w, h]); } }; }; }"
    "var c1 = new Canvas('c1'); var c2 = new Canvas('c2'); var num = 5; 0";

class FrameSinkTest : public V8IMSDKTest {
 protected:
  void SetUp() override {
    V8IMSDKTest::SetUp();
    g_wall = 1000000;
    g_steady = 0;
    V8VideoFrameObserver::SetClocksForTesting(Wall, Steady);
    page_ = LoadPage()[0];
    Eval(page_, kCanvasPage);
    sink_ = std::make_shared<V8VideoFrameObserver>();
  }
  void TearDown() override {
    qor::cef::RunRendererTasks(0);
    sink_.reset();
    V8VideoFrameObserver::SetClocksForTesting(nullptr, nullptr);
    V8IMSDKTest::TearDown();
  }
  void Register(std::uint32_t uid, const std::string& canvas) {
    auto info = std::make_shared<V8VideoFrameObserver::V8VideoFrameInfo>();
    info->uid = uid;
    info->contextId = static_cast<std::uint64_t>(client::ClientAppRenderer::FindInstanceId(page_));
    info->canvasName = canvas;
    sink_->AddVideoFrameInfo(info);
  }
  // A frame of one colour, handed in on a producer thread of its own.
  void Feed(std::uint32_t uid, int width, int height, std::uint8_t r, std::uint8_t g = 0, std::uint8_t b = 0,
            bool capture = false) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = r;
      pixels[i + 1] = g;
      pixels[i + 2] = b;
      pixels[i + 3] = 255;
    }
    vantor::IVideoFrameObserver::VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels = pixels.data();
    frame.pixelBytes = static_cast<std::int32_t>(pixels.size());
    std::shared_ptr<V8VideoFrameObserver> sink = sink_;
    std::thread([&] {
      EXPECT_TRUE(capture ? sink->onCaptureVideoFrame(frame) : sink->onRenderVideoFrame(uid, frame));
    }).join();
  }
  void Drain() {
    ASSERT_TRUE(RunUntil([&] { return sink_->PendingFrames() == 0; }));
  }
  int Lines(log4cplus::LogLevel level, const std::string& text) { return capture_->Count(level, text); }

  CefRefPtr<CefV8Context> page_;
  std::shared_ptr<V8VideoFrameObserver> sink_;
};

TEST_F(FrameSinkTest, FramesOfAUserAreTakenAtMostEvery50Ms) {
  Register(7, "c1");
  Register(8, "c2");
  // Every 30 ms: every other frame, the first always.
  for (int i = 0; i < 6; ++i) {
    Feed(7, 4, 2, static_cast<std::uint8_t>(10 + i));
    g_wall += 30;
  }
  EXPECT_EQ(3, sink_->PendingFrames());
  Drain();
  // The tasks run late: each draws the newest frame.
  EXPECT_EQ("[[\"c1\",4,2,14,0,0,320,180],[\"c1\",4,2,14,0,0,320,180],[\"c1\",4,2,14,0,0,320,180]]",
            Json(page_, "drawn"));
  // Every 50 ms: all.
  for (int i = 0; i < 4; ++i) {
    Feed(8, 4, 2, static_cast<std::uint8_t>(100 + i));
    g_wall += 50;
  }
  EXPECT_EQ(4, sink_->PendingFrames());
  Drain();
  // A late task draws its user's newest frame.
  EXPECT_EQ("[\"c2\",4,2,103,0,0,320,180]", Json(page_, "drawn[drawn.length - 1]"));
  EXPECT_EQ("7", Json(page_, "drawn.length"));
}

TEST_F(FrameSinkTest, ElevenWaitingTasksDropFramesUntilTheyRun) {
  Register(7, "c1");
  for (int i = 0; i < 11; ++i) {
    Feed(7, 4, 2, 1);
    g_wall += 50;
  }
  EXPECT_EQ(11, sink_->PendingFrames());
  Feed(7, 4, 2, 2);
  EXPECT_EQ(1, Lines(log4cplus::WARN_LOG_LEVEL, "render frame full!!!, onRenderVideoFrame. num :11"));
  Register(0, "c2");
  Feed(0, 4, 2, 2, 0, 0, true);
  EXPECT_EQ(1, Lines(log4cplus::WARN_LOG_LEVEL, "render frame full!!!, onCaptureVideoFrame. num :11"));
  Drain();
  g_wall += 50;
  Feed(7, 4, 2, 3);
  EXPECT_EQ(1, sink_->PendingFrames());
  Drain();
  EXPECT_EQ("3", Json(page_, "drawn[drawn.length - 1][3]"));
}

TEST_F(FrameSinkTest, UnregisteredAndEmptyFramesAreIgnoredSilently) {
  const size_t before = capture_->Lines().size();
  Register(0, "c1");
  Feed(7, 4, 2, 1);
  vantor::IVideoFrameObserver::VideoFrame empty;
  EXPECT_TRUE(sink_->onRenderVideoFrame(0, empty));
  sink_->RemoveVideoFrameInfo(0);
  Feed(0, 4, 2, 1, 0, 0, true);
  EXPECT_EQ(0, sink_->PendingFrames());
  EXPECT_EQ(before, capture_->Lines().size());
  // The capture path draws user 0.
  Register(0, "c1");
  Feed(0, 4, 2, 9, 0, 0, true);
  Drain();
  EXPECT_EQ("[[\"c1\",4,2,9,0,0,320,180]]", Json(page_, "drawn"));
}

TEST_F(FrameSinkTest, TheFirstMemberFrameOfAnEntryRaisesOnUserResolution) {
  ASSERT_TRUE(client::V8VideoEventObserver::Instance());
  Eval(page_, "qorMediaModule.onUserResolution = keep; 0");
  Register(7, "c1");
  Feed(7, 4, 2, 1);
  g_wall += 50;
  Feed(7, 4, 2, 2);
  Drain();
  ASSERT_TRUE(RunUntil([&] { return Json(page_, "drawn.length") == "2"; }));
  EXPECT_EQ("[[7]]", Json(page_, "got"));
  EXPECT_EQ(1, Lines(log4cplus::INFO_LOG_LEVEL, "from onRenderVideoFrame set the firstframe to 0"));
  // A fresh entry raises it again; the capture path never does.
  Register(7, "c1");
  Register(0, "c2");
  g_wall += 50;
  Feed(7, 4, 2, 3);
  Feed(0, 4, 2, 3, 0, 0, true);
  Drain();
  ASSERT_TRUE(RunUntil([&] { return Json(page_, "got.length") == "2"; }));
  qor::cef::RunRendererTasks(0);
  EXPECT_EQ("[[7],[7]]", Json(page_, "got"));
}

TEST_F(FrameSinkTest, DrawsThatFindNoCanvasOrAWrongSizeEndWithTheirLogs) {
  // Removed while its task waits: nothing drawn.
  Register(7, "c1");
  Feed(7, 4, 2, 1);
  sink_->RemoveVideoFrameInfo(7);
  Drain();
  // A name naming a number warns; one naming nothing ends silently.
  Register(8, "num");
  Register(9, "nothing");
  Feed(8, 4, 2, 1);
  Feed(9, 4, 2, 1);
  Drain();
  EXPECT_EQ("[]", Json(page_, "drawn"));
  EXPECT_EQ(1, Lines(log4cplus::WARN_LOG_LEVEL, "num error type: isn't object"));
  EXPECT_EQ(0, capture_->Containing("nothing error type"));
  // The size changes between post and draw: the script throws, the next
  // frame draws.
  Register(7, "c1");
  Feed(7, 4, 2, 1);
  g_wall += 50;
  Feed(7, 8, 2, 2);
  Drain();
  EXPECT_EQ(1, Lines(log4cplus::ERROR_LOG_LEVEL, "size 64 is not 4x2"));
  EXPECT_EQ("[[\"c1\",8,2,2,0,0,320,180]]", Json(page_, "drawn"));
}

// Frames go into the page's buffer in place once it has their size; what
// each draw shows is the whole of its frame, through size changes.
TEST_F(FrameSinkTest, EachDrawShowsEveryByteOfItsFrame) {
  Register(7, "c1");
  Eval(page_, "var sums = []; c1.getContext = function() { return { drawImage: function(image) {"
              " var s = 0; for (var i = 0; i < image.data.length; ++i) s = (s * 31 + image.data[i]) % 1000000007;"
              " sums.push(s); } }; }; 0");
  const auto frame = [](int width, int height, int seed) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + seed * 13 + i / 5);
    return pixels;
  };
  const auto sum = [](const std::vector<std::uint8_t>& pixels) {
    std::int64_t s = 0;
    for (std::uint8_t b : pixels) s = (s * 31 + b) % 1000000007;
    return std::to_string(s);
  };
  std::string expected;
  const std::pair<int, int> sizes[] = {{6, 4}, {6, 4}, {6, 4}, {10, 2}, {10, 2}, {6, 4}};
  int seed = 0;
  for (const auto& [w, h] : sizes) {
    std::vector<std::uint8_t> pixels = frame(w, h, ++seed);
    vantor::IVideoFrameObserver::VideoFrame f;
    f.width = w;
    f.height = h;
    f.pixels = pixels.data();
    f.pixelBytes = static_cast<std::int32_t>(pixels.size());
    std::thread([&] { sink_->onRenderVideoFrame(7, f); }).join();
    pixels.assign(pixels.size(), 0);  // the frame is valid during the call only
    Drain();
    g_wall += 50;
    expected += (expected.empty() ? "" : ",") + sum(frame(w, h, seed));
  }
  EXPECT_EQ("[" + expected + "]", Json(page_, "sums"));
  // The page keeps no hold of the buffer the next frames are written into.
  EXPECT_EQ("true", Json(page_, "c1._arrayBuffer === undefined"));
}

// A page that takes the buffer while it is set and tries to detach it
// cannot: its bytes stay where the producers write them.
TEST_F(FrameSinkTest, APageCannotDetachTheBufferFramesAreWrittenInto) {
  Register(7, "c1");
  Eval(page_, "var kept = [];"
              "Object.defineProperty(Canvas.prototype, '_arrayBuffer', {"
              "  get: function() { return this.__b; },"
              "  set: function(b) { this.__b = b; kept.push(b); if (b.transfer) b.transfer(); } }); 0");
  for (int i = 1; i <= 3; ++i) {
    Feed(7, 4, 2, static_cast<std::uint8_t>(i * 10));
    Drain();
    g_wall += 50;
  }
  EXPECT_EQ("[[\"c1\",4,2,10,0,0,320,180],[\"c1\",4,2,20,0,0,320,180],[\"c1\",4,2,30,0,0,320,180]]",
            Json(page_, "drawn"));
  EXPECT_EQ("[32,32,32]", Json(page_, "kept.map(function(b) { return b.byteLength; })"));
}

TEST_F(FrameSinkTest, ASlowDrawIsLogged) {
  Register(7, "c1");
  Eval(page_, "c1.getContext = function() { return { drawImage: function() { advanceSteady(); } }; }; 0");
  Feed(7, 4, 2, 1);
  g_steady = 0;
  // The stand-in bitmap resolves at once, so the draw runs inside the task:
  // the steady clock is moved by the page call below.
  struct Move : CefV8Handler {
    bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
                 CefString&) override {
      g_steady += 12;
      return true;
    }
    IMPLEMENT_REFCOUNTING(Move);
  };
  page_->Enter();
  page_->GetGlobal()->SetValue("advanceSteady", CefV8Value::CreateFunction("advanceSteady", new Move),
                               V8_PROPERTY_ATTRIBUTE_NONE);
  page_->Exit();
  Drain();
  EXPECT_EQ(1, Lines(log4cplus::WARN_LOG_LEVEL, "V8VideoFrameObserver::CaptureVideoFrame elapsed:12ms"));
}

TEST(FrameSinkScript, IsTheDrawingScriptByteForByte) {
  EXPECT_EQ(
      "{var imagedata = new ImageData(new Uint8ClampedArray( new Uint8Array(c1._arrayBuffer)), 640,360);"
      "createImageBitmap(imagedata).then(function(image){c1.getContext(\"2d\").drawImage(image,0,0,c1.width,"
      "c1.height)\t\t})};",
      V8VideoFrameObserver::DrawScript("c1", 640, 360));
}

}  // namespace
