// A board used the way a teacher uses it: a surface bound at a view size,
// in a room, marks made through the engine's input, text and image
// functions, frames read back off screen on the test thread.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "DrawContext.h"
#include "FrameFixture.h"
#include "ServiceManage.h"

namespace tavlatest {

class BoardTest : public FrameTest {
 protected:
  void TearDown() override {
    svc()->roomState = tavla::kNotInRoom;
    while (svc()->takeQueuedRequest()) {
    }
    FrameTest::TearDown();
  }
  static tavla::ServiceManage* svc() { return tavla::ServiceManage::getInstance(); }

  // A surface bound at w x h for the first time, with the board's fixed
  // aspect ratio (4:3 unless given), in a room, pen tool.
  void Open(int w, int h, float fixedScale = 4.0f / 3.0f) {
    SetUpSurface(w, h);
    ctx()->fixedScale = fixedScale;
    ctx()->firstViewWidth = w;
    ctx()->firstViewHeight = h;
    mgr->SetFixedScale(fixedScale);
    svc()->roomState = tavla::kInRoom;
    mgr->setIntervalInfo(0, -1);  // every move lands on the page
    Frame();                      // places the page view
  }
  void Resize(int w, int h) {
    mgr->tavlaGLOnResize(w, h);
    Frame();
  }
  // A drag through the given window points with the current tool.
  void Drag(std::vector<float> px) {
    mgr->handleActionDown(px[0], px[1]);
    for (size_t i = 2; i + 1 < px.size(); i += 2) mgr->handleActionMove(px[i], px[i + 1]);
    mgr->handleActionUP(px[px.size() - 2], px.back());
  }
  void Tool(int shape, int width, int r = 0, int g = 0, int b = 0, int a = 255, int fill = 0) {
    mgr->setLineShape(0, shape);
    mgr->setLineWidth(0, width);
    mgr->setLineColor(0, r, g, b, a);
    mgr->setFillMode(0, fill);
  }
  // Ink across a column: the thickness of a dark mark on white, in pixels.
  double InkColumn(int x, int y0, int y1) const {
    double ink = 0;
    for (int y = y0; y <= y1; ++y) ink += (255 - At(x, y).g) / 255.0;
    return ink;
  }
  double InkRow(int y, int x0, int x1) const {
    double ink = 0;
    for (int x = x0; x <= x1; ++x) ink += (255 - At(x, y).g) / 255.0;
    return ink;
  }
  // Bounding box of the non-white pixels inside the board.
  struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
  };
  Box InkBox() const {
    Box b;
    for (int y = 0; y < g_hostFrame.height; ++y)
      for (int x = 0; x < g_hostFrame.width; ++x) {
        const Rgba p = At(x, y);
        if (p.r > 200 && p.g > 200 && p.b > 200) continue;  // board or surround
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
    return b;
  }
  int DarkIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += At(x, y).g < 160 ? 1 : 0;
    return n;
  }
  TempDir dir_;
};

}  // namespace tavlatest
