// A running engine drawing off screen on the test thread: board 0 of room 7
// is current, each Frame() draws one frame and returns what the host got.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../EngineFixture.h"
#include "DocInfo.h"
#include "GLDrawData.h"
#include "PageInfo.h"
#include "opengles/ESContext.h"
#include "qortest_xvfb.h"
#include "render/OpenGLRender.h"
#include "TavlaCallbackInterface.h"

namespace tavlatest {

struct HostFrame {
  int width = 0, height = 0, calls = 0;
  _tavlaRect rect{};
  std::vector<uint8_t> rgba;
};
inline HostFrame g_hostFrame;

inline void OnFrameUpdate(int w, int h, const void* rgba, _tavlaRect* rect) {
  g_hostFrame.width = w;
  g_hostFrame.height = h;
  g_hostFrame.rect = *rect;
  g_hostFrame.rgba.assign(static_cast<const uint8_t*>(rgba), static_cast<const uint8_t*>(rgba) + size_t(w) * h * 4);
  ++g_hostFrame.calls;
}

struct Rgba {
  int r, g, b, a;
  bool dark() const { return r < 128 && g < 128 && b < 128; }
  bool red() const { return r > 200 && g < 100 && b < 100; }
  bool white() const { return r > 240 && g > 240 && b > 240; }
};

class FrameTest : public EngineTest {
 protected:
  static constexpr int64_t kRoom = 7;

  void SetUpSurface(int w, int h) {
    ASSERT_TRUE(qortest::Xvfb::Ensure()) << "Xvfb could not be started";
    es = mgr->esContext;
    es->width = w;
    es->height = h;
    ASSERT_EQ(InitGL(es), 0);
    ASSERT_EQ(tavla::OpenGLRender::Init(es), 1);
    mgr->isOffScreen = 1;
    mgr->NewRoom(kRoom);
    ctx()->roomId = kRoom;
    ctx()->lastRoomId = kRoom;
    ctx()->docId = 0;
    ctx()->pageId = 1;
    ctx()->viewWidth = w;
    ctx()->viewHeight = h;
    // Marks here are placed over the whole surface: no fixed-scale board area.
    ctx()->fixedScale = 0;
    g_hostFrame = HostFrame();
    g_tavlacbInterface.onFrameUpdate = &OnFrameUpdate;
  }
  void TearDown() override {
    if (es != nullptr) {
      tavla::OpenGLRender::UnInit(es);
      ReleaseEGL(es);
    }
    mgr->isOffScreen = 0;
    EngineTest::TearDown();
  }

  tavla::DrawContext* ctx() { return mgr->m_Context; }
  tavla::PageInfo* board(int page = 1) { return mgr->getPageInfo(kRoom, 0, page); }

  // Page coordinates of a window pixel position (origin top-left).
  float X(float px) const { return 2.0f * px / es->width - 1.0f; }
  float Y(float py) const { return 1.0f - 2.0f * py / es->height; }

  // Appends a mark given in window pixels to the board's first page.
  tavla::GLDrawData* Add(int shape, uint32_t color, int lineSize, std::vector<float> px, int fill = 0,
                         tavla::PageInfo* page = nullptr) {
    auto* s = new tavla::GLDrawData();
    s->drawId = "7-0-1-" + std::to_string(++marks_) + "-t-user-1-0";
    s->shapeType = shape;
    s->color = static_cast<int32_t>(color);
    s->lineSize = lineSize;
    s->isFill = static_cast<uint8_t>(fill);
    for (size_t i = 0; i + 1 < px.size(); i += 2) {
      s->points.push_back(X(px[i]));
      s->points.push_back(Y(px[i + 1]));
    }
    (page != nullptr ? page : board())->append(s, true);
    return s;
  }
  void Clear() { board()->clearDrawDatas(); }

  const HostFrame& Frame() {
    tavla::OpenGLRender::Draw(es);
    return g_hostFrame;
  }
  Rgba At(int x, int y) const {
    const uint8_t* p = &g_hostFrame.rgba[(size_t(y) * g_hostFrame.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Pixels along a column or row that satisfy `pred`.
  template <typename P>
  int CountColumn(int x, P pred) const {
    int n = 0;
    for (int y = 0; y < g_hostFrame.height; ++y) n += pred(At(x, y)) ? 1 : 0;
    return n;
  }
  template <typename P>
  int CountRow(int y, P pred) const {
    int n = 0;
    for (int x = 0; x < g_hostFrame.width; ++x) n += pred(At(x, y)) ? 1 : 0;
    return n;
  }

  ESContext* es = nullptr;
  int marks_ = 0;
};

constexpr uint32_t kBlack = 0x000000FFu;
constexpr uint32_t kRed = 0xFF0000FFu;

}  // namespace tavlatest
