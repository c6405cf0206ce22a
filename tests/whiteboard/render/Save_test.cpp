/*
 * Saves board pages as PNG and documents as PDF, takes screenshots, and checks the return codes,
 * what the host callbacks receive and the files read back from disk. Shapes go in through Add,
 * save or screenShot renders and delivers them, and the callbacks record the latest report in
 * g_save and g_shot, which SetUp clears for each test. Saving works only while the room state is
 * kInRoom, and default file names land under the data path, a temporary directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../TempDir.h"
#include "DrawResult.h"
#include "FileService.h"
#include "FrameFixture.h"
#include "ServiceManage.h"
#include "image/PngImage.h"
#include "render/Capture.h"
#include "render/FrameBuffers.h"

namespace {

using tavlatest::kRed;
using tavlatest::TempDir;

struct SaveReport {
  int calls = 0, code = 0, doc = 0, page = 0;
  int64_t room = 0;
} g_save;
// The braces are built from the old record before it is overwritten, so calls + 1 counts on. Their
// order is that of the members, not of the parameters.
void OnSave(int code, int64_t room, int doc, int page) { g_save = {g_save.calls + 1, code, doc, page, room}; }

struct ShotReport {
  int calls = 0, code = 0, width = 0, height = 0, bits = 0;
  unsigned id = 0;
  const void* pixels = nullptr;
} g_shot;
// Keeps the pointer, not the pixels, so a test must look at them before anything reuses the
// buffer.
void OnScreenShot(unsigned id, int code, int, const void* pixels, int w, int h, int bits) {
  g_shot = {g_shot.calls + 1, code, w, h, bits, id, pixels};
}

// Runs a shell command and returns what it prints, or an empty string if it can't be started.
// Error output comes along only if the command redirects it, and the exit status is dropped.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  return out;
}

class SaveTest : public tavlatest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetUpSurface(320, 200);
    tavla::FileService::getInstance()->SetDataPath(dir_.path().c_str());
    tavla::ServiceManage::getInstance()->roomState = tavla::kInRoom;
    g_save = SaveReport();
    g_shot = ShotReport();
    g_tavlacbInterface.onSave = &OnSave;
    g_tavlacbInterface.onScreenShot = &OnScreenShot;
  }
  void TearDown() override {
    // The service is a singleton, so the room state would otherwise carry over into the next test.
    tavla::ServiceManage::getInstance()->roomState = tavla::kNotInRoom;
    FrameTest::TearDown();
  }
  // Writes an evenly grey page image under the name a document page has: room 7, document 2000,
  // page 1 gives roomdata/7/2000/7-2000_1.png. Format 2 is PNG's RGB colour type, three bytes a
  // pixel, and ownsPixels is 0 because the vector keeps the memory.
  void PagePng(int64_t room, int doc, int page, int w, int h) {
    std::filesystem::create_directories(dir_.File("roomdata/" + std::to_string(room) + "/" + std::to_string(doc)));
    std::vector<uint8_t> rgb(size_t(w) * h * 3, 150);
    ImageData png;
    png.width = w;
    png.height = h;
    png.format = 2;
    png.pixels = rgb.data();
    png.ownsPixels = 0;
    const std::string path = dir_.File("roomdata/" + std::to_string(room) + "/" + std::to_string(doc) + "/" + std::to_string(room) +
                                       "-" + std::to_string(doc) + "_" + std::to_string(page) + ".png");
    ASSERT_EQ(write_png(path.c_str(), &png), 0);
  }
  TempDir dir_;
};

TEST_F(SaveTest, PngOfTheCurrentBoardPageGoesToTheDefaultName) {
  ctx()->pageId = 2;
  Add(tavla::kShapeRect, kRed, 1, {100, 50, 200, 150}, 1, board(2));
  // An empty path asks for the default name, room-document_page, and page 0 for the page on show,
  // here 2.
  EXPECT_EQ(mgr->save("", 0, 0), 0);
  EXPECT_EQ(g_save.calls, 1);
  EXPECT_EQ(g_save.code, 0);
  EXPECT_EQ(g_save.room, 7);
  EXPECT_EQ(g_save.doc, 0);
  EXPECT_EQ(g_save.page, 2);
  ImageData back;
  ASSERT_EQ(load_png_image_2(dir_.File("roomdata/save/7-0_2.png").c_str(), &back), 0);
  EXPECT_EQ(back.width, 320);
  EXPECT_EQ(back.height, 200);
  const size_t channels = back.format == kGLRgba ? 4 : 3;
  const uint8_t* mid = back.pixels + (size_t(100) * 320 + 150) * channels;
  EXPECT_EQ(mid[0], 255);
  EXPECT_EQ(mid[1], 0);
  EXPECT_FALSE(mgr->isSaving);

  // Another page saved while page 2 is shown carries its own number in
  // the file name; the host hears of the page on show.
  EXPECT_EQ(mgr->save("", 0, 5), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("roomdata/save/7-0_5.png")));
  EXPECT_EQ(g_save.page, 2);

  // Unknown kinds fail and say so.
  EXPECT_LT(mgr->save("", 2, 0), 0);
  EXPECT_LT(g_save.code, 0);
  // Kind 1 writes a PDF; a path ending in .doc is refused, and the host gets the same code as the
  // caller.
  EXPECT_EQ(mgr->save(dir_.File("x.doc").c_str(), 1, 0), -5);
  EXPECT_EQ(g_save.code, -5);
}

// Distance from (x, y) to the polyline through `pts` (x, y pairs).
float DistanceToPolyline(const std::vector<float>& pts, float x, float y) {
  float best = 1e9f;
  // Writing i + 3 < size() avoids the unsigned wrap of size() - 3, so fewer than two points skip
  // the loop and return 1e9.
  for (size_t i = 0; i + 3 < pts.size(); i += 2) {
    const float ax = pts[i], ay = pts[i + 1], dx = pts[i + 2] - ax, dy = pts[i + 3] - ay;
    const float len2 = dx * dx + dy * dy;
    // t is the nearest place on the segment's line, then clamped to its ends: from (0, 0) to (10,
    // 0), point (13, 4) gives t = 1.3, cut to 1, and distance hypot(3, 4) = 5. A repeated point
    // makes a segment of length 0, which takes t = 0 instead of dividing by it.
    float t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
    t = std::max(0.0f, std::min(1.0f, t));
    best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
  }
  return best;
}

TEST_F(SaveTest, TranslucentStrokeIsEvenAlongItsLengthOnScreenAndInTheSavedPicture) {
  // 200 points across the page, bending both ways, half transparent: gentle
  // bends (turns of a hundredth of a degree at the inflections) and tight
  // ones.
  struct Case {
    int width;
    float period;
  };
  // At a crest the bend radius is period * period / 55: about 8.8 pixels for 22, more than the
  // half width 7, but 0.9 for 7, far below the half width 10. There the stroke folds over itself,
  // where a second blend would show.
  for (const Case& c : {Case{14, 22}, Case{20, 7}}) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", period " + std::to_string(c.period));
    Clear();
    std::vector<float> pts;
    for (int i = 0; i < 200; ++i) {
      const float x = 12 + 296.0f * i / 199;
      pts.push_back(x);
      pts.push_back(100 + 55 * std::sin(x / c.period));
    }
    Add(tavla::kShapePen, 0x2060E080u, c.width, pts);
    Frame();
    ASSERT_EQ(tavlatest::g_hostFrame.width, 320);
    // Every pixel two pixels or more inside the stroke's edges has one
    // colour: the stroke's blended once over the white board.
    int inside = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        if (DistanceToPolyline(pts, x + 0.5f, y + 0.5f) > c.width / 2.0f - 2) continue;
        ++inside;
        const tavlatest::Rgba p = At(x, y);
        // In whole numbers, red is 32 * 128 / 255 = 16 plus 127, so 143; a second blend would give
        // about 87.
        ASSERT_NEAR(p.r, 0x20 * 128 / 255 + 255 * 127 / 255, 1) << x << "," << y;
        ASSERT_NEAR(p.g, 0x60 * 128 / 255 + 255 * 127 / 255, 1) << x << "," << y;
        ASSERT_NEAR(p.b, 0xE0 * 128 / 255 + 255 * 127 / 255, 1) << x << "," << y;
      }
    // Keeps the loop above from passing merely because no pixel qualified.
    EXPECT_GT(inside, 2000);

    // The saved picture is what the screen shows.
    ASSERT_EQ(mgr->save("", 0, 0), 0);
    ImageData back;
    ASSERT_EQ(load_png_image_2(dir_.File("roomdata/save/7-0_1.png").c_str(), &back), 0);
    ASSERT_EQ(back.width, 320);
    ASSERT_EQ(back.height, 200);
    const size_t channels = back.format == kGLRgba ? 4 : 3;
    int differ = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const uint8_t* saved = back.pixels + (size_t(y) * 320 + x) * channels;
        const tavlatest::Rgba shown = At(x, y);
        differ += std::abs(saved[0] - shown.r) > 1 || std::abs(saved[1] - shown.g) > 1 ||
                  std::abs(saved[2] - shown.b) > 1;
      }
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(SaveTest, BoardSavedAtAFixedScaleHasAGreySurround) {
  // A 4:3 board 267 pixels wide in the middle of the 320 x 200 surface.
  mgr->SetFixedScale(4.0f / 3.0f);
  Add(tavla::kShapeRect, kRed, 1, {100, 50, 220, 150}, 1);
  // A mark reaching past the board is cut at its edge.
  Add(tavla::kShapeRect, kRed, 1, {-100, 170, 420, 180}, 1);
  ASSERT_EQ(mgr->save("", 0, 0), 0);
  ImageData back;
  ASSERT_EQ(load_png_image_2(dir_.File("roomdata/save/7-0_1.png").c_str(), &back), 0);
  ASSERT_EQ(back.width, 320);
  ASSERT_EQ(back.height, 200);
  const size_t channels = back.format == kGLRgba ? 4 : 3;
  auto at = [&](int x, int y) { return back.pixels + (size_t(y) * back.width + x) * channels; };
  // The board is 200 * 4 / 3 = 266.7 pixels wide, leaving 26.7 at each side: x = 5, 20 and 314 are
  // surround, 40 is board. Row 175 crosses the long mark, which must not colour the margins.
  for (auto [x, y] : {std::pair{5, 100}, {314, 100}, {5, 175}, {314, 175}, {20, 5}}) {
    EXPECT_EQ(at(x, y)[0], 240) << x << "," << y;
    EXPECT_EQ(at(x, y)[2], 240) << x << "," << y;
  }
  EXPECT_EQ(at(40, 5)[1], 255);  // the board
  EXPECT_EQ(at(160, 100)[0], 255);
  EXPECT_EQ(at(160, 100)[1], 0);  // its marks
  EXPECT_EQ(at(40, 175)[1], 0);
}

TEST_F(SaveTest, PdfHasOnePageOfHalfTheImageSizePerCapturablePage) {
  constexpr int kDoc = 2000;
  mgr->NewDoc(kRoom, kDoc, 3, "doc.pdf", "http://127.0.0.1/doc", "owner", 1);
  // Page 2 gets neither an image nor the success status, so the PDF has two pages, not three.
  for (int page : {1, 3}) {
    PagePng(kRoom, kDoc, page, 1600, 1200);
    mgr->setPageInfoStatus(kRoom, kDoc, page, tavla::kPageFileSuccess);
  }
  ctx()->docId = kDoc;
  const std::string path = dir_.File("board.pdf");
  ASSERT_EQ(mgr->save(path.c_str(), 1, 0), 0);
  EXPECT_EQ(g_save.code, 0);
  const std::string info = Capture("pdfinfo '" + path + "' 2>&1");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       800 x 600 pts"), std::string::npos) << info;
  // Only the page on screen keeps its texture.
  EXPECT_GT(mgr->getPageInfo(kRoom, kDoc, 1)->textureId, 0);
  EXPECT_EQ(mgr->getPageInfo(kRoom, kDoc, 3)->textureId, -1);

  // A 24-bit capture of the page: 1600 x 1200 x 3 bytes, whatever the window.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(tavla::GetPagePixel(tavla::kCapturePdf, 24, es, kRoom, kDoc, 1, &pixels, &w, &h), 0);
  EXPECT_EQ(size_t(w) * h * 3, 5760000u);
  // The result is the shared frame buffer itself, not a copy, so a later capture can overwrite it.
  EXPECT_EQ(pixels, g_pFrameBufferRGB);
  EXPECT_EQ(pixels[0], 150);
  EXPECT_EQ(tavla::GetPagePixel(tavla::kCapturePdf, 16, es, kRoom, kDoc, 1, &pixels, &w, &h), tavla::kErrInvalidParam);
  // Page 2 has no image: not capturable.
  EXPECT_EQ(tavla::GetPagePixel(tavla::kCapturePdf, 24, es, kRoom, kDoc, 2, &pixels, &w, &h), -1);

  // A document none of whose pages can be captured is a failure.
  mgr->NewDoc(kRoom, kDoc + 1, 2, "empty.pdf", "http://127.0.0.1/doc", "owner", 1);
  ctx()->docId = kDoc + 1;
  EXPECT_LT(mgr->save(dir_.File("empty.pdf").c_str(), 1, 0), 0);
  EXPECT_LT(g_save.code, 0);
}

TEST_F(SaveTest, ScreenShotOfTheCurrentPageAndOutsideARoom) {
  Add(tavla::kShapeRect, kRed, 1, {0, 0, 40, 40}, 1);
  EXPECT_EQ(mgr->screenShot(9, -1, 32), 0);
  ASSERT_EQ(g_shot.calls, 1);
  EXPECT_EQ(g_shot.id, 9u);
  EXPECT_EQ(g_shot.width, 320);
  EXPECT_EQ(g_shot.height, 200);
  ASSERT_NE(g_shot.pixels, nullptr);
  // The rectangle sits in the top left corner, so red in the first pixel shows that rows run from
  // the top down, the reverse of glReadPixels.
  EXPECT_EQ(static_cast<const uint8_t*>(g_shot.pixels)[0], 255);
  EXPECT_EQ(static_cast<const uint8_t*>(g_shot.pixels)[1], 0);

  tavla::ServiceManage::getInstance()->roomState = tavla::kNotInRoom;
  EXPECT_EQ(mgr->screenShot(10, -1, 24), tavla::kErrNotInRoom);
  EXPECT_EQ(g_shot.code, tavla::kErrNotInRoom);
  // The host is told even when nothing was captured, with null for the pixels.
  EXPECT_EQ(g_shot.pixels, nullptr);
  EXPECT_EQ(mgr->save("", 0, 0), tavla::kErrNotInRoom);
  EXPECT_EQ(g_save.code, tavla::kErrNotInRoom);
}

}  // namespace
