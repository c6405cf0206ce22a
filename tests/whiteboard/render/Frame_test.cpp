#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "../LogCapture.h"
#include "../TempDir.h"
#include "DrawContext.h"
#include "DrawResult.h"
#include "FileService.h"
#include "FrameFixture.h"
#include "ImageTexture.h"
#include "image/PngImage.h"
#include "render/OffScreen.h"
#include "render/Selection.h"
#include "render/UserData.h"

#ifndef QOR_FRAME_PNG_DIR
#define QOR_FRAME_PNG_DIR "."
#endif

namespace {

using tavlatest::g_hostFrame;
using tavlatest::kBlack;
using tavlatest::kRed;
using tavlatest::LogCapture;
using tavlatest::TempDir;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Generous: a loaded machine may take long to start Mesa; the wait only ends early on success.
constexpr std::chrono::milliseconds kWait{60000};

// A w x h PNG of one RGB colour.
int WriteRgbPng(const std::string& path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  ImageData png;
  png.width = w;
  png.height = h;
  png.format = 2;
  png.pixels = rgb.data();
  png.ownsPixels = 0;
  return write_png(path.c_str(), &png);
}

// Runs `f` on the render thread after everything queued before it.
int OnRenderThread(tavla::DrawManager* mgr, std::function<void()> f) {
  return mgr->callRenderSync(tavla::TAVLA_RENDER_RESIZE, std::move(f), false, kWait);
}

class OffScreenBindTest : public tavlatest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    mgr->NewRoom(kRoom);
    ctx()->roomId = ctx()->lastRoomId = kRoom;
    g_hostFrame = tavlatest::HostFrame();
    g_tavlacbInterface.onFrameUpdate = &tavlatest::OnFrameUpdate;
    mgr->isOffScreen = 1;
    ctx()->fixedScale = 0;
  }
  void TearDown() override {
    if (mgr->glInitState == 1) {
      EXPECT_EQ(mgr->tavlaGLUnInit(), 0);
      OnRenderThread(mgr, [this] { ReleaseEGL(mgr->esContext); });
    }
    mgr->isOffScreen = 0;
    EngineTest::TearDown();
  }
  int Bind(int w, int h) {
    // A timed-out call still runs later: it must not write into this frame.
    auto ret = std::make_shared<int>(-1);
    EXPECT_EQ(mgr->callRenderSync(tavla::TAVLA_RENDER_BIND, [m = mgr, ret, w, h] { *ret = m->OffScreenBindWindows(w, h); },
                                  false, kWait),
              0);
    return *ret;
  }
  void Repaint() {
    mgr->NotifyPaintMessage();
    OnRenderThread(mgr, [] {});
  }
  tavla::GLDrawData* AddAt(int shape, uint32_t color, int lineSize, std::vector<float> px, int fill = 0) {
    es = mgr->esContext;
    auto* s = Add(shape, color, lineSize, std::move(px), fill);
    es = nullptr;  // the render thread owns the context; TearDown releases it there
    return s;
  }
};

TEST_F(OffScreenBindTest, EachRepaintDeliversOneFrameTopRowFirst) {
  ASSERT_EQ(Bind(1280, 720), 0);
  OnRenderThread(mgr, [] {});
  EXPECT_EQ(g_hostFrame.calls, 1);
  EXPECT_EQ(g_hostFrame.width, 1280);
  EXPECT_EQ(g_hostFrame.height, 720);
  EXPECT_EQ(g_hostFrame.rect.left, 0);
  EXPECT_EQ(g_hostFrame.rect.top, 0);
  EXPECT_EQ(g_hostFrame.rect.right, 1280);
  EXPECT_EQ(g_hostFrame.rect.bottom, 720);
  ASSERT_EQ(g_hostFrame.rgba.size(), size_t(1280) * 720 * 4);
  // Board 0 with default settings: opaque white everywhere.
  for (auto [x, y] : {std::pair{0, 0}, {1279, 0}, {640, 360}, {0, 719}, {1279, 719}}) {
    const auto p = At(x, y);
    EXPECT_TRUE(p.white() && p.a == 255) << x << "," << y;
  }

  // A red mark over the top 20 rows: the first row delivered is the top.
  AddAt(tavla::kShapeRect, kRed, 1, {100, 0, 300, 20}, 1);
  Repaint();
  EXPECT_EQ(g_hostFrame.calls, 2);
  EXPECT_TRUE(At(200, 0).red());
  EXPECT_TRUE(At(101, 19).red());
  EXPECT_TRUE(At(200, 21).white());
  EXPECT_TRUE(At(99, 10).white());
  EXPECT_TRUE(At(200, 719).white());

  // A second bind only repaints.
  EXPECT_EQ(Bind(1280, 720), 1);
  EXPECT_EQ(mgr->bindError, 0);
  OnRenderThread(mgr, [] {});
  EXPECT_EQ(g_hostFrame.calls, 3);
}

struct LocalImageAsk {
  int status;
  std::string docPath;
  int pageIndex;
};
std::vector<LocalImageAsk> g_localAsks;  // render thread, read after a sync call
void OnLoadLocalImage(int status, const char* docPath, int pageIndex) {
  g_localAsks.push_back({status, docPath != nullptr ? docPath : "", pageIndex});
}

// A local document's page without its image: the engine asks the host
// once, draws nothing of that page while it waits, and shows the image the
// host then prepared as soon as the host reports it ready.
TEST_F(OffScreenBindTest, ALocalPageIsAskedOfTheHostAndShownOnceItIsReady) {
  TempDir dir;
  g_localAsks.clear();
  g_tavlacbInterface.onLoadLocalImageStatus = &OnLoadLocalImage;
  mgr->setLocalDocImagePath(dir.File("local").c_str());
  int created = 0;
  const int docId = mgr->bindLocalDoc("lesson", 2, 1, &created);
  ASSERT_GT(docId, 0);
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    ctx()->docId = docId;
    ctx()->pageId = 1;
  }
  ASSERT_EQ(Bind(320, 200), 0);
  OnRenderThread(mgr, [] {});
  ASSERT_EQ(g_localAsks.size(), 1u);
  EXPECT_EQ(g_localAsks[0].status, 0);
  EXPECT_EQ(g_localAsks[0].docPath, "lesson");
  EXPECT_EQ(g_localAsks[0].pageIndex, 1);
  tavla::PageInfo* page = mgr->getPageInfo(kRoom, docId, 1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->waitLocalImage, 2);
  EXPECT_EQ(g_hostFrame.calls, 0);
  // Waiting: a repaint neither asks again nor draws the page.
  Repaint();
  EXPECT_EQ(g_localAsks.size(), 1u);
  EXPECT_EQ(g_hostFrame.calls, 0);

  // The host writes the page image where the engine reads it and says so.
  std::filesystem::create_directories(dir.File("local/lesson"));
  ASSERT_EQ(WriteRgbPng(dir.File("local/lesson/1.png"), 160, 100, 255, 0, 0), 0);
  EXPECT_EQ(mgr->notifyLocalDocImageStatus("lesson", 1, 1), 0);
  OnRenderThread(mgr, [] {});
  EXPECT_EQ(page->waitLocalImage, 0);
  EXPECT_EQ(g_hostFrame.calls, 1);
  EXPECT_TRUE(At(160, 100).red());
  EXPECT_EQ(g_localAsks.size(), 1u);
}

int g_viewPortCalls = 0;
int g_viewPort[4] = {};
void OnViewPort(int x, int y, int w, int h) {
  ++g_viewPortCalls;
  g_viewPort[0] = x;
  g_viewPort[1] = y;
  g_viewPort[2] = w;
  g_viewPort[3] = h;
}

TEST_F(OffScreenBindTest, ResizeChangesTheFrameAndTheViewIsReportedOncePerChange) {
  g_viewPortCalls = 0;
  g_tavlacbInterface.onViewPort = &OnViewPort;
  ASSERT_EQ(Bind(320, 200), 0);
  Repaint();
  Repaint();
  EXPECT_EQ(g_viewPortCalls, 1);
  EXPECT_EQ(g_viewPort[2], 320);
  mgr->tavlaGLOnResize(640, 360);
  OnRenderThread(mgr, [] {});
  EXPECT_EQ(g_hostFrame.width, 640);
  EXPECT_EQ(g_hostFrame.height, 360);
  EXPECT_EQ(g_viewPortCalls, 2);
  EXPECT_EQ(g_viewPort[3], 360);
}

TEST_F(OffScreenBindTest, MarkTexturesAreDeletedOnTheRenderThread) {
  ASSERT_EQ(Bind(320, 200), 0);
  auto* text = AddAt(tavla::kShapeText, kBlack, 24, {20, 20});
  text->drawAreaWidth = 320;
  text->drawAreaHeight = 200;
  text->fontInfo = new tavla::GLFontInfo();
  text->fontInfo->fontText = "Hello";
  text->fontInfo->fontPath = kFont;
  Repaint();
  int32_t textureId = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    textureId = text->fontInfo->textureId;
  }
  ASSERT_GT(textureId, 0);
  // Dropped here, on a thread without the context: the deletion is queued.
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    board()->clearDrawDatas();
  }
  bool stillThere = true;
  OnRenderThread(mgr, [&] { stillThere = glIsTexture(static_cast<GLuint>(textureId)) == GL_TRUE; });
  EXPECT_FALSE(stillThere);
}

class FrameDrawTest : public tavlatest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetUpSurface(320, 200);
  }
  tavla::GLDrawData* AddText(const std::string& text, const std::string& font = kFont) {
    auto* s = Add(tavla::kShapeText, kBlack, 24, {20, 20});
    s->drawAreaWidth = 320;
    s->drawAreaHeight = 200;
    s->fontInfo = new tavla::GLFontInfo();
    s->fontInfo->fontText = text;
    s->fontInfo->fontPath = font;
    return s;
  }
  TempDir dir_;
};

TEST_F(FrameDrawTest, TextRendersOnceIntoATextureAndAgainOnlyAfterItChanges) {
  auto* text = AddText("Hello");
  Frame();
  const int first = text->fontInfo->textureId;
  ASSERT_GT(first, 0);
  ASSERT_EQ(text->points.size(), 4u);
  const float right = text->points[2];
  EXPECT_GT(right, X(20));
  EXPECT_LT(text->points[3], Y(20));
  EXPECT_GT(CountRow(static_cast<int>((1 - (text->points[1] + text->points[3]) / 2) * 100), [](auto p) { return p.dark(); }), 0);

  Frame();
  EXPECT_EQ(text->fontInfo->textureId, first);

  text->fontInfo->fontText = "Hello, wider world";
  text->fontInfo->isChanged = 1;
  Frame();
  // GL hands out a name again only once it was deleted.
  EXPECT_TRUE(text->fontInfo->textureId == first || glIsTexture(static_cast<GLuint>(first)) == GL_FALSE);
  EXPECT_GT(text->fontInfo->textureId, 0);
  EXPECT_GT(text->points[2], right);
  EXPECT_EQ(text->fontInfo->isChanged, 0);

  // An empty text draws nothing and keeps waiting for one.
  text->fontInfo->fontText.clear();
  text->fontInfo->isChanged = 1;
  Frame();
  EXPECT_EQ(text->fontInfo->textureId, -1);
  EXPECT_EQ(text->fontInfo->isChanged, 1);
}

TEST_F(FrameDrawTest, MissingFontHidesTheTextAndTheFrameGoesOn) {
  auto* text = AddText("Hello", dir_.File("font/none.ttf"));
  Add(tavla::kShapeRect, kRed, 1, {200, 100, 300, 180}, 1);
  LogCapture log;
  Frame();
  EXPECT_EQ(text->isShow, 0);
  EXPECT_EQ(g_hostFrame.calls, 1);
  EXPECT_TRUE(At(250, 140).red());
}

TEST_F(FrameDrawTest, TextAndImageTexturesAreRebuiltInANewContext) {
  auto* text = AddText("Hello");
  auto* image = Add(tavla::kShapeImage, kBlack, 0, {200, 100, 232, 132});
  image->texture = new tavla::ImageTexture();
  image->texture->imageType = 0;
  image->texture->path = dir_.File("blue.png");
  ASSERT_EQ(WriteRgbPng(image->texture->path, 32, 32, 0, 0, 255), 0);
  Frame();
  ASSERT_GT(text->fontInfo->textureId, 0);
  ASSERT_GT(image->texture->m_textureId, 0);
  EXPECT_GT(At(216, 116).b, 200);
  EXPECT_LT(At(216, 116).r, 60);

  tavla::OpenGLRender::UnInit(es);
  EXPECT_EQ(text->fontInfo->textureId, -1);
  EXPECT_EQ(image->texture->m_textureId, -1);
  ReleaseEGL(es);
  ASSERT_EQ(InitGL(es), 0);
  ASSERT_EQ(tavla::OpenGLRender::Init(es), 1);
  Frame();
  EXPECT_GT(text->fontInfo->textureId, 0);
  EXPECT_GT(image->texture->m_textureId, 0);
  EXPECT_GT(At(216, 116).b, 200);
}

TEST_F(FrameDrawTest, SwitchingPagesFreesTheLastPageTextureAndLoadsTheNext) {
  constexpr int32_t kDoc = 2000;
  tavla::FileService::getInstance()->SetDataPath(dir_.path().c_str());
  mgr->NewDoc(kRoom, kDoc, 3, "doc.pdf", "http://127.0.0.1/doc", "owner", 1);
  std::filesystem::create_directories(dir_.File("roomdata/7/2000"));
  for (int page : {2, 3}) {
    const uint8_t grey = static_cast<uint8_t>(page * 40);
    const std::string path = dir_.File("roomdata/7/2000/7-2000_" + std::to_string(page) + ".png");
    ASSERT_EQ(WriteRgbPng(path, 160, 100, grey, grey, grey), 0);
  }
  ctx()->docId = kDoc;
  ctx()->pageId = 2;
  Frame();
  auto* p2 = mgr->getPageInfo(kRoom, kDoc, 2);
  auto* p3 = mgr->getPageInfo(kRoom, kDoc, 3);
  const int t2 = p2->textureId;
  ASSERT_GT(t2, 0);
  EXPECT_EQ(At(160, 100).r, 80);

  ctx()->pageId = 3;
  Frame();
  EXPECT_EQ(p2->textureId, 0);
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(t2)), GL_FALSE);
  EXPECT_GT(p3->textureId, 0);
  EXPECT_EQ(At(160, 100).r, 120);
}

TEST_F(FrameDrawTest, CorruptPageImageIsDeletedAndFetchedAgainAtMostThreeTimes) {
  constexpr int32_t kDoc = 2001;
  tavla::FileService* files = tavla::FileService::getInstance();
  files->SetDataPath(dir_.path().c_str());
  mgr->NewDoc(kRoom, kDoc, 2, "doc.pdf", "http://127.0.0.1/doc", "owner", 1);
  const size_t before = files->startedDownloads().size();
  // Each refetch runs on its own thread and reports through onDocPngOne; it
  // must end before the next bad file is written, or it finds that file and
  // takes it for its download.
  static std::mutex reportLock;
  static std::condition_variable reported;
  static int reports = 0;
  reports = 0;
  const auto saved = g_tavlacbInterface.onDocPngOne;
  g_tavlacbInterface.onDocPngOne = [](int, int64_t, int, int, int) {
    std::lock_guard<std::mutex> hold(reportLock);
    ++reports;
    reported.notify_all();
  };
  const std::string name = "roomdata/7/2001/7-2001_1.png";
  for (int attempt = 1; attempt <= 4; ++attempt) {
    dir_.Write(name, "not an image at all");
    EXPECT_EQ(mgr->loadPageImageToWindow(kRoom, kDoc, 1), tavla::kErrGLNotReady);
    EXPECT_FALSE(std::filesystem::exists(dir_.File(name)));
    std::unique_lock<std::mutex> hold(reportLock);
    const int expected = std::min(attempt, 3);
    EXPECT_TRUE(reported.wait_for(hold, kWait, [&] { return reports >= expected; })) << attempt;
  }
  g_tavlacbInterface.onDocPngOne = saved;
  const auto downloads = files->startedDownloads();
  ASSERT_EQ(downloads.size() - before, 3u);
  EXPECT_EQ(downloads.back().fileName, "7-2001_1.png");
  EXPECT_EQ(mgr->getPageInfo(kRoom, kDoc, 1)->getFileStatus(), tavla::kPageFileNoItem);
}

// The move tool's selection: a grey (64, 64, 64) box dashed in 4-pixel
// steps around the picked mark's hit rectangle, with 6-pixel square
// handles on its corners.
TEST_F(FrameDrawTest, TheMoveToolsSelectionIsAGreyDashedBoxWithCornerHandles) {
  Add(tavla::kShapeRect, kRed, 1, {100, 60, 220, 140}, 1);
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    ASSERT_NE(tavla::OpenGLRender::CheckDrawDataSelect(tavla::kHitMove, X(160), Y(100)), nullptr);
    ctx()->drawStatus = tavla::DRAW_STATUS_MOVE;
  }
  ASSERT_EQ(ctx()->isImageSelected, 1);
  Frame();
  const float* r = ctx()->selectRect;
  const int left = static_cast<int>(std::lround((std::min(r[0], r[2]) + 1) / 2 * 320));
  const int right = static_cast<int>(std::lround((std::max(r[0], r[2]) + 1) / 2 * 320));
  const int top = static_cast<int>(std::lround((1 - std::max(r[1], r[3])) / 2 * 200));
  const int bottom = static_cast<int>(std::lround((1 - std::min(r[1], r[3])) / 2 * 200));
  ASSERT_LE(left, 100);
  ASSERT_GE(right, 220);
  auto grey = [](const tavlatest::Rgba& p) {
    return std::abs(p.r - 64) <= 3 && std::abs(p.g - 64) <= 3 && std::abs(p.b - 64) <= 3;
  };
  // The handles: a 6 x 6 grey square on each corner (5 x 5 pixels of it
  // whole, whatever the edges' coverage), no 7 x 7 one.
  auto block = [&](int x0, int y0, int n) {
    for (int y = y0; y < y0 + n; ++y)
      for (int x = x0; x < x0 + n; ++x)
        if (!grey(At(x, y))) return false;
    return true;
  };
  for (auto [cx, cy] : {std::pair{left, top}, {left, bottom}, {right, top}, {right, bottom}}) {
    SCOPED_TRACE(std::to_string(cx) + "," + std::to_string(cy));
    bool five = false, seven = false;
    for (int y = cy - 5; y <= cy + 1; ++y)
      for (int x = cx - 5; x <= cx + 1; ++x) {
        five = five || block(x, y, 5);
        seven = seven || block(x, y, 7);
      }
    EXPECT_TRUE(five);
    EXPECT_FALSE(seven);
  }
  // The top edge between the handles: grey runs and gaps of 4 pixels.
  int row = top;
  for (int y = top - 1; y <= top + 1; ++y) {
    if (CountRow(y, grey) > CountRow(row, grey)) row = y;
  }
  std::vector<int> runs;
  bool on = grey(At(left + 6, row));
  int length = 0;
  for (int x = left + 6; x <= right - 6; ++x) {
    if (grey(At(x, row)) == on) {
      ++length;
      continue;
    }
    runs.push_back(length);
    on = !on;
    length = 1;
  }
  // The rasteriser gives a 4-pixel dash 3 to 5 pixels; a dash and its gap
  // always make 8.
  ASSERT_GT(runs.size(), 8u);
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    EXPECT_NEAR(runs[i], 4, 1) << i;
    EXPECT_EQ(runs[i] + runs[i + 1], 8) << i;
  }
}

TEST_F(FrameDrawTest, MarksAreDrawnInListOrderSoALaterMarkCoversALaser) {
  auto green = [](const tavlatest::Rgba& p) { return p.r < 60 && p.g > 130 && p.b < 60; };
  auto blue = [](const tavlatest::Rgba& p) { return p.r < 60 && p.g < 60 && p.b > 200; };
  // A laser over an earlier mark shows; one under a later mark does not,
  // and neither does a laser seen through a later translucent mark.
  Add(tavla::kShapeRect, 0x0000FFFFu, 1, {170, 30, 230, 90}, 1);
  tavla::GLDrawData* covered = Add(tavla::kShapeLaser, kBlack, 1, {100, 60});
  Add(tavla::kShapeLaser, kBlack, 1, {200, 60});
  Add(tavla::kShapeLaser, kBlack, 1, {270, 150});
  Add(tavla::kShapeRect, 0x00A000FFu, 1, {70, 30, 130, 90}, 1);
  Add(tavla::kShapeRect, 0x0000FF80u, 1, {240, 120, 300, 180}, 1);
  for (const char* frame : {"first frame", "from the page layer"}) {
    SCOPED_TRACE(frame);
    Frame();
    EXPECT_TRUE(green(At(100, 60)));
    EXPECT_TRUE(green(At(95, 55)));
    EXPECT_TRUE(At(200, 60).red());
    EXPECT_TRUE(blue(At(180, 40)));
    // Red under half-transparent blue: neither pure red nor the blue over white.
    const tavlatest::Rgba through = At(270, 150);
    EXPECT_GT(through.b, 100);
    EXPECT_GT(through.r, 100);
    EXPECT_LT(through.g, 60);
  }
  // Moved off the mark that covered it, the laser shows again and the mark
  // is whole.
  covered->points = {X(40), Y(150)};
  Frame();
  EXPECT_TRUE(At(40, 150).red());
  EXPECT_TRUE(green(At(100, 60)));
}

TEST_F(FrameDrawTest, AFrameWithEveryShapeIsWrittenToPng) {
  Add(tavla::kShapePen, 0x1060C0FFu, 3, {20, 30, 40, 20, 60, 40, 80, 25, 100, 35});
  Add(tavla::kShapeLine, 0x000000FFu, 4, {120, 20, 200, 40});
  Add(tavla::kShapeRect, 0x008000FFu, 3, {220, 15, 300, 45});
  Add(tavla::kShapeTriangle, 0x800080FFu, 2, {50, 60, 90, 110});
  Add(tavla::kShapeCircle, 0xC06000FFu, 3, {120, 85, 170, 85});
  Add(tavla::kShapeEllipse, 0x0080A0FFu, 2, {190, 65, 290, 105}, 1);
  Add(tavla::kShapeDashLine, 0x000000FFu, 2, {20, 130, 140, 130});
  Add(tavla::kShapeArrow, 0xA00000FFu, 1, {160, 130, 300, 130});
  Add(tavla::kShapeBlockArrow, 0x205020FFu, 1, {20, 170, 120, 170}, 1);
  Add(tavla::kShapeLineArrow, 0x202080FFu, 1, {140, 185, 220, 155});
  auto* text = Add(tavla::kShapeText, 0x000000FFu, 18, {230, 150});
  text->drawAreaWidth = 320;
  text->drawAreaHeight = 200;
  text->fontInfo = new tavla::GLFontInfo();
  text->fontInfo->fontText = "Tavla";
  text->fontInfo->fontPath = kFont;
  Add(tavla::kShapeLaser, 0x000000FFu, 1, {290, 185});
  Frame();
  ASSERT_EQ(g_hostFrame.calls, 1);

  ImageData out;
  out.width = g_hostFrame.width;
  out.height = g_hostFrame.height;
  out.format = 6;
  out.pixels = g_hostFrame.rgba.data();
  out.ownsPixels = 0;
  const std::string path = std::string(QOR_FRAME_PNG_DIR) + "/whiteboard-shapes.png";
  ASSERT_EQ(write_png(path.c_str(), &out), 0);
  ImageData back;
  ASSERT_EQ(load_png_image_2(path.c_str(), &back), 0);
  EXPECT_EQ(back.width, 320);
  EXPECT_EQ(back.height, 200);
  std::printf("frame written to %s\n", path.c_str());
}

TEST(FrameBufferHelpersTest, FlipKeepsAnOddMiddleRowAndRgbDropsAlpha) {
  uint8_t rows[3 * 2 * 4];
  for (int i = 0; i < 24; ++i) rows[i] = static_cast<uint8_t>(i);
  tavla::FlipRowsVertically(2, 3, 4, rows);
  EXPECT_EQ(rows[0], 16);
  EXPECT_EQ(rows[8], 8);
  EXPECT_EQ(rows[16], 0);
  uint8_t rgb[6];
  const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  tavla::RgbaToRgb(2, 1, rgba, rgb);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
}

class FixedScaleTest : public tavlatest::EngineTest {};

TEST_F(FixedScaleTest, BoardAreaKeepsItsAspectRatioInsideTheView) {
  struct Case {
    int w, h;
    float scale;
    int x, y, aw, ah;
  };
  const Case cases[] = {
      {1000, 600, 4.0f / 3.0f, 100, 0, 800, 600},
      {800, 900, 4.0f / 3.0f, 0, 150, 800, 600},
      {640, 480, 0.0f, 0, 0, 640, 480},
  };
  for (const Case& c : cases) {
    auto* ctx = mgr->m_Context;
    ctx->viewX = ctx->viewY = 0;
    ctx->viewWidth = c.w;
    ctx->viewHeight = c.h;
    mgr->esContext->width = c.w;
    mgr->esContext->height = c.h;
    EXPECT_EQ(mgr->SetFixedScale(c.scale), 0);
    EXPECT_EQ(ctx->wbViewX, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(ctx->wbViewY, c.y) << c.w << "x" << c.h;
    EXPECT_EQ(ctx->wbViewWidth, c.aw) << c.w << "x" << c.h;
    EXPECT_EQ(ctx->wbViewHeight, c.ah) << c.w << "x" << c.h;
  }
  // Before any bind there is nothing to release.
  EXPECT_EQ(mgr->tavlaGLUnInit(), -1);
}

}  // namespace
