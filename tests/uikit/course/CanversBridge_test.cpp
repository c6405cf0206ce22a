#include "native/course/CanversBridge.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "IVantorSignalSdk.h"
#include "cef/cef_renderer.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "course_fixture.h"

namespace client {
// The bridge's copy of a whiteboard frame, which marks the runs it shows in,
// and its compose into a block of the slide's size.
void CopyBoardBytes(_tagCourseDataInfo& board, const uint8_t* from, size_t bytes);
void ComposeInto(const _tagCourseDataInfo& course, const _tagCourseDataInfo& tavla, uint8_t* k);
}  // namespace client

namespace {

using client::_tagCourseDataInfo;

// The page: the script engine has no canvas, so the canvas element and the
// two image functions record what they are given.
constexpr char kPage[] = R"(
window.images = []; window.drawn = []; window.failNext = false;
window.ImageData = function(data, w, h) {
  if (window.failNext) { window.failNext = false; throw new Error('no image today'); }
  this.data = data; this.width = w; this.height = h; images.push(this);
};
window.createImageBitmap = function(img) { return Promise.resolve({ bitmapOf: img }); };
window.lessonContent = { width: 640, height: 360, getContext: function(kind) {
  return { drawImage: function(image, x, y, w, h) {
    drawn.push({ kind: kind, w: image.bitmapOf.width, h: image.bitmapOf.height,
                 bytes: Array.from(image.bitmapOf.data).join(','), x: x, y: y, dw: w, dh: h });
  } };
} };
window.aNumber = 5;
0;)";

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
  return px;
}

void Frame(int64_t course, int w, int h, std::vector<uint8_t> px) {
  client::OnUpdateCanvers(course, w, h, px.data(), false);
}

// The canvas's rule for one channel: where the board starts to show and
// where it covers the slide.
int ByTheRule(int slide, int board, int alpha) {
  return alpha > 150 ? board : alpha >= 8 ? (board * alpha + slide * (256 - alpha)) >> 8 : slide;
}

// Whether the n pixels at `k` are the board composed over the slide by the
// rule for each pixel's alpha, and opaque.
::testing::AssertionResult ComposedByTheRule(const std::vector<uint8_t>& slide, const std::vector<uint8_t>& board,
                                             const uint8_t* k, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int a = board[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      const int want = ByTheRule(slide[i * 4 + c], board[i * 4 + c], a);
      if (k[i * 4 + c] != want) {
        return ::testing::AssertionFailure() << "pixel " << i << " alpha " << a << " channel " << c << ": "
                                             << int(k[i * 4 + c]) << ", not " << want;
      }
    }
    if (k[i * 4 + 3] != 255) return ::testing::AssertionFailure() << "pixel " << i << " not opaque";
  }
  return ::testing::AssertionSuccess();
}

// A slide and a board of n pixels in one row, every alpha in every place.
void WholeFrame(size_t n, _tagCourseDataInfo& slide, _tagCourseDataInfo& tavla) {
  slide.width = tavla.width = static_cast<int>(n);
  slide.height = tavla.height = 1;
  slide.pixels.resize(n * 4);
  tavla.pixels.resize(n * 4);
  for (size_t i = 0; i < n * 4; ++i) {
    slide.pixels[i] = static_cast<uint8_t>(i * 13 + i / 4093);
    tavla.pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? (i / 4 * 37 + i / 1024) : i * 7);
  }
}

class CanversBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Back to the state of a fresh process.
    client::CanversState& state = client::GetCanversState();
    {
      std::lock_guard<std::mutex> guard(state.lock);
      state.courseId = 0;
      state.contextId = -1;
      state.type = kCourseTavla;
      state.elementId.clear();
      state.frames.clear();
    }
    app_ = new client::ClientAppRenderer;
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage>) {});
    browser_ = qor::cef::RendererCreateBrowser(1, false);
    CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser_, "", "qorfile:///kit/index.html");
    context_ = qor::cef::RendererFrameContext(frame);
    id_ = client::ClientAppRenderer::FindInstanceId(context_);
    ASSERT_GT(id_, 0);
    ASSERT_EQ(Eval(kPage), "0");
  }
  void TearDown() override {
    Drain();
    context_ = nullptr;
    browser_ = nullptr;
    qor::cef::StopRenderer();
    app_ = nullptr;
    // The application started the signalling SDK: a later sign-in starts it
    // afresh, without the route modules registered meanwhile.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
  }
  static void Drain() {
    while (qor::cef::RunRendererTasks(0) > 0) {
    }
  }
  std::string Eval(const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context_->Eval(code, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    if (result->IsString()) return result->GetStringValue();
    return result->IsInt() ? std::to_string(result->GetIntValue()) : "";
  }
  Json::Value Drawn() {
    Json::Value value;
    Json::Reader().parse(Eval("JSON.stringify(drawn)"), value);
    return value;
  }
  void Show() { client::SetCanversInfo("lessonContent", id_); }

  CefRefPtr<client::ClientAppRenderer> app_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefV8Context> context_;
  int64_t id_ = 0;
};

TEST(CanversCompose, BlendsTheWhiteboardOverTheSlideByAlpha) {
  struct Row {
    uint8_t alpha;
    std::vector<uint8_t> want;
  };
  const uint8_t S[3] = {10, 100, 200};
  const uint8_t W[3] = {250, 50, 0};
  auto blend = [&](int a, int c) { return static_cast<uint8_t>((W[c] * a + S[c] * (256 - a)) >> 8); };
  const Row rows[] = {
      {0, {10, 100, 200, 255}},
      {7, {10, 100, 200, 255}},
      {8, {blend(8, 0), blend(8, 1), blend(8, 2), 255}},
      {150, {blend(150, 0), blend(150, 1), blend(150, 2), 255}},
      {151, {250, 50, 0, 255}},
      {255, {250, 50, 0, 255}},
  };
  EXPECT_EQ(blend(8, 0), (250 * 8 + 10 * 248) >> 8);
  for (const Row& row : rows) {
    _tagCourseDataInfo slide, tavla, composite;
    slide.width = slide.height = 1;
    slide.courseId = 9;
    slide.pixels = {S[0], S[1], S[2], 17};
    tavla.width = tavla.height = 1;
    tavla.pixels = {W[0], W[1], W[2], row.alpha};
    client::ComposeCanversFrame(slide, tavla, composite);
    EXPECT_EQ(composite.pixels, row.want) << "alpha " << int(row.alpha);
    EXPECT_EQ(composite.width, 1);
    EXPECT_EQ(composite.courseId, 9);
  }
  // A smaller whiteboard blends only the pixels it has; all are opaque.
  _tagCourseDataInfo slide, tavla, composite;
  slide.width = 2;
  slide.height = 2;
  slide.pixels = Solid(2, 2, 1, 2, 3, 0);
  tavla.width = tavla.height = 1;
  tavla.pixels = {9, 9, 9, 255};
  client::ComposeCanversFrame(slide, tavla, composite);
  EXPECT_EQ(composite.pixels, (std::vector<uint8_t>{9, 9, 9, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255}));
}

TEST(CanversCompose, EveryAlphaBlendsAlikeWhereverThePixelFallsInARow) {
  // Every alpha at every place in groups of four and of eight pixels, next
  // to pixels of other alphas and in runs of one alpha, and a tail shorter
  // than a group: each pixel as the rule for its own alpha says. Once in a
  // short row, once in a frame large enough to be composed in stripes.
  for (const int repeats : {1, 13}) {
    std::vector<uint8_t> alphas;
    for (int r = 0; r < repeats; ++r)
      for (int a = 0; a < 256; ++a)
        for (int lead = 0; lead < 8; ++lead) {
          for (int i = 0; i < lead; ++i) alphas.push_back(static_cast<uint8_t>((a * 7 + i * 61) & 255));
          for (int i = 0; i < 8; ++i) alphas.push_back(static_cast<uint8_t>(a));
        }
    alphas.push_back(8);
    alphas.push_back(151);
    alphas.push_back(7);
    const size_t n = alphas.size();
    _tagCourseDataInfo slide, tavla, composite;
    slide.width = tavla.width = static_cast<int>(n);
    slide.height = tavla.height = 1;
    for (size_t i = 0; i < n; ++i) {
      slide.pixels.insert(slide.pixels.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i % 256),
                                               static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 5)});
      tavla.pixels.insert(tavla.pixels.end(), {static_cast<uint8_t>(i * 11), static_cast<uint8_t>(i * 13),
                                               static_cast<uint8_t>(255 - i * 17 % 256), alphas[i]});
    }
    client::ComposeCanversFrame(slide, tavla, composite);
    ASSERT_EQ(composite.pixels.size(), slide.pixels.size());
    EXPECT_TRUE(ComposedByTheRule(slide.pixels, tavla.pixels, composite.pixels.data(), n)) << repeats;
  }
}

// A whole frame is written past the caches, from wherever its buffer
// starts (a large vector's first byte is 16 bytes into a page): every alpha
// in every place, as the rule for it says.
TEST(CanversCompose, AWholeFrameComposesAsEveryPixelWould) {
  const size_t n = 1024 * 640 + 3;
  _tagCourseDataInfo slide, tavla, composite;
  WholeFrame(n, slide, tavla);
  client::ComposeCanversFrame(slide, tavla, composite);
  ASSERT_EQ(composite.pixels.size(), slide.pixels.size());
  EXPECT_TRUE(ComposedByTheRule(slide.pixels, tavla.pixels, composite.pixels.data(), n));
}

// The same into a block that starts on a 32-byte boundary, 16 bytes or one
// pixel past one (the streamed stores begin with single pixels then), with
// the board as given and as the bridge stores it, where it shows in spans:
// ink in two of every three stretches of 256 pixels, and sparse strokes
// (spans 60 pixels apart, which join, and 90 apart, which do not, and the
// frame's last, partial group), whose pixels the bridge keeps packed.
TEST(CanversCompose, AWholeFrameComposesFromAnyBlockStartWithTheBoardAsGivenOrStored) {
  const size_t n = 1024 * 640 + 3;
  _tagCourseDataInfo slide, tavla;
  WholeFrame(n, slide, tavla);
  const auto stored = [&](const std::function<bool(size_t)>& clear) {
    auto board = std::make_unique<_tagCourseDataInfo>();
    board->width = static_cast<int>(n);
    board->height = 1;
    std::vector<uint8_t> px = tavla.pixels;
    for (size_t p = 0; p < n; ++p) {
      if (clear(p)) px[p * 4 + 3] = static_cast<uint8_t>(p % 8);
    }
    board->pixels.resize(px.size());
    client::CopyBoardBytes(*board, px.data(), px.size());
    return board;
  };
  const auto dense = stored([](size_t p) { return p / 256 % 3 == 1; });
  const auto sparse = stored([n](size_t p) {
    const size_t q = p % 4096;
    return !(q < 40 || (q >= 100 && q < 110) || (q >= 200 && q < 210) || p + 3 >= n);
  });
  EXPECT_TRUE(dense->inkPixels.empty());
  EXPECT_FALSE(sparse->inkPixels.empty());
  std::vector<uint8_t> block(n * 4 + 64);
  uint8_t* boundary = block.data() + (32 - reinterpret_cast<uintptr_t>(block.data()) % 32) % 32;
  const std::pair<_tagCourseDataInfo*, const char*> boards[] = {
      {&tavla, "as given"}, {dense.get(), "dense, stored"}, {sparse.get(), "sparse, stored"}};
  for (const auto& [board, name] : boards) {
    for (const size_t offset : {size_t{0}, size_t{16}, size_t{4}}) {
      SCOPED_TRACE(std::string(name) + ", offset " + std::to_string(offset));
      uint8_t* k = boundary + offset;
      client::ComposeInto(slide, *board, k);
      EXPECT_TRUE(ComposedByTheRule(slide.pixels, board->pixels, k, n));
    }
  }
}

TEST(CanversScript, IsTheDrawingScriptToTheByte) {
  EXPECT_EQ(client::CanversDrawScript("lessonContent", 1280, 720),
            "{var imagedata = new ImageData(new Uint8ClampedArray( new Uint8Array(lessonContent._arrayBuffer)), "
            "1280,720);createImageBitmap(imagedata).then(function(image){lessonContent.getContext(\"2d\")"
            ".drawImage(image,0,0,lessonContent.width,lessonContent.height)\t\t})};");
}

TEST_F(CanversBridgeTest, AudioChangesNothingAndWhiteboardOrPdfDrawBlankThenTheWhiteboard) {
  Show();
  client::SetCanversCourse(33, kCourseMp4);
  Drain();
  const Json::Value before = Drawn();
  ASSERT_EQ(before.size(), 1u);  // the blank frame

  client::SetCanversCourse(44, kCourseMp3);
  Drain();
  EXPECT_EQ(Drawn().size(), 1u);
  {
    client::CanversState& state = client::GetCanversState();
    std::lock_guard<std::mutex> guard(state.lock);
    EXPECT_EQ(state.type, kCourseMp4);
    EXPECT_EQ(state.courseId, 33);
  }

  Frame(0, 2, 1, Solid(2, 1, 5, 6, 7, 200));
  Drain();  // not the current course of a video: nothing
  EXPECT_EQ(Drawn().size(), 1u);

  for (int type : {kCoursePdf, kCourseTavla}) {
    SCOPED_TRACE(type);
    Eval("drawn = []");
    client::SetCanversCourse(77, type);
    Drain();
    const Json::Value drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]["bytes"].asString(), "1,1,1,255");
    EXPECT_EQ(drawn[0]["w"].asInt(), 1);
    EXPECT_EQ(drawn[1]["bytes"].asString(), "5,6,7,200,5,6,7,200");
    EXPECT_EQ(drawn[1]["w"].asInt(), 2);
    EXPECT_EQ(drawn[1]["h"].asInt(), 1);
  }
}

TEST_F(CanversBridgeTest, SlidesComposeWithTheWhiteboardAndIgnoreOtherCourses) {
  Show();
  client::SetCanversCourse(50, kCoursePpt);
  Drain();
  ASSERT_EQ(Drawn().size(), 1u);  // blank; nothing stored yet

  Frame(51, 1, 1, {1, 2, 3, 4});
  Drain();
  EXPECT_EQ(Drawn().size(), 1u);
  {
    client::CanversState& state = client::GetCanversState();
    std::lock_guard<std::mutex> guard(state.lock);
    EXPECT_EQ(state.frames.count(51), 1u);
  }

  // Only the slide: it goes as it is.
  Frame(50, 1, 1, {100, 100, 100, 10});
  Drain();
  ASSERT_EQ(Drawn().size(), 2u);
  EXPECT_EQ(Drawn()[1]["bytes"].asString(), "100,100,100,10");

  // The whiteboard redraws the composite.
  Frame(0, 1, 1, {200, 0, 0, 255});
  Drain();
  ASSERT_EQ(Drawn().size(), 3u);
  EXPECT_EQ(Drawn()[2]["bytes"].asString(), "200,0,0,255");
  Frame(0, 1, 1, {200, 0, 0, 7});
  Drain();
  ASSERT_EQ(Drawn().size(), 4u);
  EXPECT_EQ(Drawn()[3]["bytes"].asString(), "100,100,100,255");

  // Only the whiteboard: it goes as it is.
  client::RemoveCanversCourse(50);
  Frame(0, 1, 1, {9, 8, 7, 6});
  Drain();
  ASSERT_EQ(Drawn().size(), 5u);
  EXPECT_EQ(Drawn()[4]["bytes"].asString(), "9,8,7,6");
}

// A board stored through the bridge that is clear but for single pixels in
// a few places (the last and the first pixel of runs of 1024, the tail of a
// shorter run, alphas at the blend's limits; whole runs without ink or with
// alpha 7 only) over a slide that is not opaque: the page gets exactly the
// compose of the two frames, on the renderer thread and from a producer's.
TEST_F(CanversBridgeTest, ABoardClearButForAFewPixelsComposesAsEveryPixelWould) {
  Show();
  client::SetCanversCourse(60, kCoursePpt);
  Drain();
  const int w = 67, h = 80;  // 5360 pixels: five runs of 1024 and a shorter one
  std::vector<uint8_t> slide(static_cast<size_t>(w) * h * 4), board(slide.size(), 0);
  for (size_t i = 0; i < slide.size(); ++i) slide[i] = static_cast<uint8_t>(i * 13 + i / 7);
  const std::pair<size_t, uint8_t> inked[] = {{1023, 8}, {1024, 7}, {3072, 151}, {4100, 255}, {5359, 90}};
  for (const auto& [at, alpha] : inked) {
    board[at * 4] = 250;
    board[at * 4 + 1] = 10;
    board[at * 4 + 2] = 128;
    board[at * 4 + 3] = alpha;
  }
  _tagCourseDataInfo c, t, want;
  c.width = t.width = w;
  c.height = t.height = h;
  c.pixels = slide;
  t.pixels = board;
  client::ComposeCanversFrame(c, t, want);
  const std::string wantText = [&] {
    std::string text;
    for (uint8_t b : want.pixels) text += (text.empty() ? "" : ",") + std::to_string(b);
    return text;
  }();
  for (const bool producerThread : {false, true}) {
    Eval("drawn = []; images = []");
    Frame(0, w, h, board);
    if (producerThread) {
      std::thread producer([&] { Frame(60, w, h, slide); });
      producer.join();
    } else {
      qor::cef::PostRendererTask(qor::cef::MakeTask([&] { Frame(60, w, h, slide); }));
    }
    Drain();
    const Json::Value drawn = Drawn();
    ASSERT_GE(drawn.size(), 1u) << producerThread;
    EXPECT_EQ(drawn[drawn.size() - 1]["bytes"].asString(), wantText) << producerThread;
  }
}

// Whole frames are written into the page's block past the caches: a
// composite of a board with every alpha (in runs with ink and without) and
// a video frame reach the page exactly, from the renderer thread and from a
// producer's.
TEST_F(CanversBridgeTest, WholeFramesReachThePageExactly) {
  Show();
  const int w = 1024, h = 640;  // 2.5 MiB
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  std::vector<uint8_t> slide(bytes), board(bytes, 0);
  for (size_t i = 0; i < bytes; ++i) slide[i] = static_cast<uint8_t>(i * 13 + i / 4093);
  // Ink in the second row of each band of eight; clear rows between.
  for (size_t p = 0; p < bytes / 4; ++p) {
    const size_t row = p / w;
    if (row % 8 != 1) continue;
    board[p * 4] = static_cast<uint8_t>(p * 7);
    board[p * 4 + 1] = static_cast<uint8_t>(p * 11);
    board[p * 4 + 2] = static_cast<uint8_t>(p * 3);
    board[p * 4 + 3] = static_cast<uint8_t>(p * 5 + row);
  }
  const auto fnv = [](const std::vector<uint8_t>& v) {
    uint32_t hash = 2166136261u;
    for (uint8_t b : v) hash = (hash ^ b) * 16777619u;
    return std::to_string(hash);
  };
  const char* pageHash =
      "(function() { var b = new Uint8Array(lessonContent._arrayBuffer), h = 2166136261;"
      " for (var i = 0; i < b.length; ++i) { h ^= b[i]; h = Math.imul(h, 16777619) >>> 0; } return String(h); })()";
  std::vector<uint8_t> want(bytes);
  for (size_t p = 0; p < bytes / 4; ++p) {
    const int a = board[p * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      const int s = slide[p * 4 + c], b = board[p * 4 + c];
      want[p * 4 + c] = static_cast<uint8_t>(ByTheRule(s, b, a));
    }
    want[p * 4 + 3] = 255;
  }
  for (const bool producerThread : {false, true}) {
    SCOPED_TRACE(producerThread);
    const auto frame = [&](int64_t course, const std::vector<uint8_t>& px) {
      if (producerThread) {
        std::thread producer([&] { Frame(course, w, h, px); });
        producer.join();
      } else {
        qor::cef::PostRendererTask(qor::cef::MakeTask([&] { Frame(course, w, h, px); }));
      }
      Drain();
    };
    client::SetCanversCourse(65, kCoursePpt);
    Drain();
    frame(0, board);
    frame(65, slide);
    EXPECT_EQ(Eval(pageHash), fnv(want));
    client::SetCanversCourse(66, kCourseMp4);
    Drain();
    frame(66, slide);
    EXPECT_EQ(Eval(pageHash), fnv(slide));
    client::RemoveCanversCourse(65);
    client::RemoveCanversCourse(66);
  }
}

TEST_F(CanversBridgeTest, SlidesFromAnotherThreadComposeAsOnTheRendererThread) {
  Show();
  client::SetCanversCourse(55, kCoursePpt);
  Frame(0, 2, 1, {200, 0, 0, 255, 0, 0, 200, 0});
  Drain();
  Eval("drawn = []; images = []");
  std::thread producer([] { Frame(55, 2, 1, {10, 20, 30, 40, 50, 60, 70, 80}); });
  producer.join();
  Frame(55, 2, 1, {10, 20, 30, 40, 50, 60, 70, 80});
  Drain();
  const Json::Value drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  for (const Json::Value& one : drawn) {
    EXPECT_EQ(one["bytes"].asString(), "200,0,0,255,50,60,70,255");
    EXPECT_EQ(one["w"].asInt(), 2);
    EXPECT_EQ(one["h"].asInt(), 1);
  }
}

TEST_F(CanversBridgeTest, OtherTypesDrawOnlyTheCurrentCourseAndRedrawOnAnEmptyFrame) {
  coursetest::LogCapture log("CanversBridge");
  Show();
  client::SetCanversCourse(60, kCourseMp4);
  Frame(0, 1, 1, {1, 1, 1, 1});
  Frame(61, 1, 1, {2, 2, 2, 2});
  Drain();
  EXPECT_EQ(Drawn().size(), 1u);
  Frame(60, 1, 1, {3, 3, 3, 3});
  Drain();
  ASSERT_EQ(Drawn().size(), 2u);
  EXPECT_EQ(Drawn()[1]["bytes"].asString(), "3,3,3,3");
  EXPECT_TRUE(log->Has("Canvers_Draw same id = 60"));

  client::OnUpdateCanvers(60, 0, 4, nullptr, false);
  Drain();
  EXPECT_TRUE(log->Has("OnUpdateCanvers. param is nullptr"));
  ASSERT_EQ(Drawn().size(), 3u);
  EXPECT_EQ(Drawn()[2]["bytes"].asString(), "3,3,3,3");
}

TEST_F(CanversBridgeTest, ProducerFramesReachThePageOnTheRendererThreadAsOwnedCopies) {
  Show();
  client::SetCanversCourse(70, kCourseMp4);
  Drain();
  Eval("drawn = []; images = []");
  const std::vector<uint8_t> first = Solid(3, 2, 11, 22, 33, 44);
  std::thread producer([&] { Frame(70, 3, 2, first); });
  producer.join();
  EXPECT_EQ(Drawn().size(), 0u);  // posted, not yet run
  Drain();
  const Json::Value drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]["kind"].asString(), "2d");
  EXPECT_EQ(drawn[0]["w"].asInt(), 3);
  EXPECT_EQ(drawn[0]["h"].asInt(), 2);
  EXPECT_EQ(drawn[0]["x"].asInt(), 0);
  EXPECT_EQ(drawn[0]["dw"].asInt(), 640);
  EXPECT_EQ(drawn[0]["dh"].asInt(), 360);
  EXPECT_EQ(Eval("lessonContent._arrayBuffer.byteLength"), "24");
  EXPECT_EQ(Eval("Array.from(new Uint8Array(lessonContent._arrayBuffer)).join(',')"),
            "11,22,33,44,11,22,33,44,11,22,33,44,11,22,33,44,11,22,33,44,11,22,33,44");

  // Later frames and removal leave the page's buffer alone.
  Eval("window.kept = lessonContent._arrayBuffer");
  Frame(70, 1, 1, {1, 2, 3, 4});
  client::RemoveCanversCourse(70);
  Drain();
  EXPECT_EQ(Eval("kept.byteLength + ':' + new Uint8Array(kept)[5]"), "24:22");
  EXPECT_EQ(Eval("lessonContent._arrayBuffer.byteLength"), "4");
}

// The block a page's buffer was made over is the page's until the engine
// lets the buffer go: later frames of the same size (composites and plain
// frames, from the renderer thread and a producer's), a resize and a
// removed record never write it nor get it for their own buffers, whatever
// collections run meanwhile; once it is let go, frames of its size draw
// into the blocks that came back.
TEST_F(CanversBridgeTest, APagesBlockIsNeverWrittenOrReusedUntilTheEngineLetsItGo) {
  Show();
  const int w = 40, h = 30;
  std::vector<uint8_t> slide(static_cast<size_t>(w) * h * 4), board(slide.size(), 0);
  for (size_t i = 0; i < slide.size(); ++i) slide[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t i = 3; i < board.size(); i += 4 * 9) board[i] = 90;
  const auto bytesOf = [&](const std::string& name) {
    context_->Enter();
    void* bytes = qor::cef::ArrayBufferBytes(context_->GetGlobal()->GetValue(name));
    context_->Exit();
    return bytes;
  };
  std::set<void*> seen;  // every block of the frame's size a page got
  for (const int type : {kCoursePpt, kCourseMp4}) {
    SCOPED_TRACE(type);
    client::SetCanversCourse(95, type);
    Frame(0, w, h, board);
    Frame(95, w, h, slide);
    Drain();
    Eval("window.kept = lessonContent._arrayBuffer; window.keptText = new Uint8Array(kept).join(','); 0");
    void* const kept = bytesOf("kept");
    ASSERT_NE(kept, nullptr);
    seen.insert(kept);
    const size_t held = client::ArrayBufferReleaseCallback::Outstanding();
    for (int i = 0; i < 12; ++i) {
      std::vector<uint8_t> later = Solid(w, h, static_cast<uint8_t>(i), 0, 0, static_cast<uint8_t>(i * 20));
      if (i % 3 == 0) {
        Frame(0, w, h, later);
      } else {
        std::thread producer([&] { Frame(95, w, h, later); });
        producer.join();
      }
      Drain();
      void* now = bytesOf("lessonContent");
      EXPECT_NE(now, kept) << i;
      seen.insert(now);
      if (i % 4 == 3) qor::cef::CollectV8Garbage();
    }
    // Resized, then removed.
    Frame(95, w / 2, h, Solid(w / 2, h, 1, 2, 3, 4));
    Drain();
    client::RemoveCanversCourse(95);
    Frame(0, w / 2, h, Solid(w / 2, h, 5, 6, 7, 8));
    Drain();
    for (int i = 0; i < 3; ++i) qor::cef::CollectV8Garbage();
    EXPECT_EQ(Eval("String(new Uint8Array(kept).join(',') === keptText)"), "true");
    EXPECT_EQ(bytesOf("kept"), kept);

    // Let go, the blocks come back, and the next frame of their size takes
    // one of them.
    Eval("kept = null; lessonContent._arrayBuffer = null; images = []; drawn = []; 0");
    for (int i = 0; i < 100 && client::ArrayBufferReleaseCallback::Outstanding() >= held; ++i) {
      qor::cef::CollectV8Garbage();
    }
    EXPECT_LT(client::ArrayBufferReleaseCallback::Outstanding(), held);
    Frame(0, w, h, board);
    Frame(95, w, h, slide);
    Drain();
    EXPECT_EQ(seen.count(bytesOf("lessonContent")), 1u);
    client::RemoveCanversCourse(95);
  }
}

TEST_F(CanversBridgeTest, MissingContextElementOrScriptFailureIsLoggedAndTheNextFrameDraws) {
  coursetest::LogCapture log("CanversBridge");
  client::SetCanversCourse(80, kCourseMp4);
  Frame(80, 1, 1, {1, 1, 1, 1});
  Drain();
  EXPECT_TRUE(log->Has("Native2JsForCanvers. context is null. id = -1"));
  EXPECT_EQ(Drawn().size(), 0u);

  client::SetCanversInfo("nowhere", id_);
  Frame(80, 1, 1, {1, 1, 1, 1});
  Drain();
  EXPECT_TRUE(log->Has("Native2JsForCanvers. canvser is null. doc element = nowhere"));

  client::SetCanversInfo("aNumber", id_);
  Frame(80, 1, 1, {1, 1, 1, 1});
  Drain();
  EXPECT_TRUE(log->Has("aNumber error type: isn't object"));
  EXPECT_EQ(Drawn().size(), 0u);

  Show();
  Eval("failNext = true");
  Frame(80, 1, 1, {1, 1, 1, 1});
  Drain();
  EXPECT_TRUE(log->Has("no image today"));
  EXPECT_EQ(Drawn().size(), 0u);
  Frame(80, 1, 1, {2, 2, 2, 2});
  Drain();
  EXPECT_EQ(Drawn().size(), 1u);

  // The page goes away: its context is no longer found.
  qor::cef::RendererDestroyBrowser(browser_);
  context_ = nullptr;
  Frame(80, 1, 1, {3, 3, 3, 3});
  Drain();
  EXPECT_TRUE(log->Has("Native2JsForCanvers. context is null. id = " + std::to_string(id_)));
}

TEST_F(CanversBridgeTest, TheEngineReleasesEachCopyOnce) {
  // Pages of earlier tests in this process may still hold buffers.
  for (int i = 0; i < 5; ++i) qor::cef::CollectV8Garbage();
  const size_t before = client::ArrayBufferReleaseCallback::Outstanding();
  Show();
  client::SetCanversCourse(90, kCourseMp4);
  for (int i = 0; i < 5; ++i) Frame(90, 4, 4, Solid(4, 4, i, i, i, 255));
  Drain();
  ASSERT_EQ(Drawn().size(), 6u);
  EXPECT_GT(client::ArrayBufferReleaseCallback::Outstanding(), before);
  // The page lets go of the last buffer too.
  Eval("lessonContent._arrayBuffer = null; images = []; drawn = []; 0");
  // The engine scans native stacks conservatively: collect until it lets go.
  for (int i = 0; i < 100 && client::ArrayBufferReleaseCallback::Outstanding() > before; ++i) {
    qor::cef::CollectV8Garbage();
  }
  EXPECT_LE(client::ArrayBufferReleaseCallback::Outstanding(), before);
}

}  // namespace
