// Stroke rasterisers: one mark (a GLDrawData) turned into GL geometry with the
// flat-colour program in use. Render thread only, with the context current;
// the scratch arrays and per-stroke variables below are process-wide and
// unguarded, so nothing else may touch them while a frame is drawn.
#pragma once

#include <cstdint>
#include <vector>

struct ESContext;

namespace tavla {

class DrawContext;
class GLDrawData;
class PageInfo;

// Scratch sizes: quads of drawPolyline and pen points in window pixels.
constexpr int kQuadVertexFloats = 32768;
constexpr int kPenPointFloats = 8192;
constexpr int kMaxPenPointsPerDraw = kPenPointFloats / 2;
constexpr float kTwoPi = 6.2831852f;
constexpr int kDashLineLength = 20;
constexpr int kLaserMinDiameter = 16;
constexpr int kCircleRimPoints = 81;

extern float g_quadVertices[kQuadVertexFloats];
extern float g_penPoints[kPenPointFloats];

// Set by the frame code before each stroke.
extern float g_lineWidth;  // view pixels, never below 1
extern int g_isFill;
extern PageInfo* pPI;      // the page being drawn
extern int32_t g_curDocId; // its document
extern int g_drawCount;    // shown in the frame's log lines

// Passes `count` vertices of 2 floats each (surface coordinates) to the
// flat-colour program and draws them.
void DrawVertices2D(unsigned int mode, const float* vertices, int count);
// u_color from byte channels.
void SetDrawColor(int r, int g, int b, int a);

// One segment in page coordinates; type 2 adds round caps from a width of
// 3 pixels, type 3 stretches edges that are not vertical by half the width at
// both ends so that rectangle corners close.
void drawThickLine(float x0, float y0, float x1, float y1, int type);
// A thick polyline through `count` floats of window-pixel points, as one strip.
void drawPolyline(const float* values, int count);

// A circle in window pixels, built by the constructor and drawn by draw().
class GLCircle {
 public:
  GLCircle(float cx, float cy, float radius, bool fill);
  void draw();

 private:
  float cx_, cy_, radius_;
  bool fill_;
  std::vector<float> vertices_;  // centre, 81 rim points, one closing slot
};

void drawPenPolyline(const std::vector<float>& points);
void drawRectangle(const std::vector<float>& points);
void drawTriangle(const std::vector<float>& points);
void drawCircle(const std::vector<float>& points);
void drawEllipse(const std::vector<float>& points);
// Window pixels; dashes and gaps of `dash` pixels from the start.
void drawDashLine(float x0, float y0, float x1, float y1, int dash);
void drawArrow(const std::vector<float>& points);
void drawArrowMark1(const std::vector<float>& points);
void drawLineArrow(const std::vector<float>& points);
void drawLaserPoint(const std::vector<float>& points);

// The renderer's dispatch for shapes 1..10 and 12 (text and images are drawn
// by the frame code). False when the shape is not one of them.
bool RasterizeStroke(const GLDrawData& stroke);

// Presents the back buffer of a window surface; nothing off screen.
void doSwapBuffers(ESContext* esContext);

}  // namespace tavla
