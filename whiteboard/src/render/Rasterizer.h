// Stroke rasterisers: one mark (a GLDrawData) turned into GL geometry with the
// flat-colour program in use. Render thread only, with the context current;
// the scratch arrays and per-stroke variables below are process-wide and
// unguarded, so nothing else may touch them while a frame is drawn.
//
// Every shape is first built into a StrokeMesh (surface coordinates, runs of
// one primitive each); the immediate rasterisers draw that mesh at once, the
// frame code keeps it with the stroke in a vertex buffer (StrokeGeometry.h).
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
constexpr float kPi = 3.1415926f;
constexpr int kDashLineLength = 20;
constexpr int kLaserMinDiameter = 16;
constexpr int kCircleRimPoints = 81;
// Caps and round joins start at this width, as the round caps of lines do.
constexpr float kRoundWidth = 3.0f;
// Arrow heads: the smallest head, which is the head of an 8-pixel arrow, and
// the smallest wing of a line arrow.
constexpr float kArrowHeadHalfWidth = 8.0f;
constexpr float kArrowHeadLength = 10.0f;
constexpr float kLineArrowWing = 20.0f;

extern float g_quadVertices[kQuadVertexFloats];
extern float g_penPoints[kPenPointFloats];

// Set by the frame code before each stroke.
extern float g_lineWidth;  // view pixels, never below 1
extern int g_isFill;
extern PageInfo* pPI;      // the page being drawn
extern int32_t g_curDocId; // its document
extern int g_drawCount;    // shown in the frame's log lines

// One primitive run of a mesh: `count` vertices from `first`, drawn with
// GL line width `lineWidth` where the mode is a line mode.
struct MeshRun {
  uint32_t mode;
  int32_t first;
  int32_t count;
  float lineWidth;
};

// Geometry of one stroke: vertices of 2 floats in surface coordinates.
// Triangles are kept as plain GL_TRIANGLES, so a stroke of any shape is
// usually one run and one draw call.
struct StrokeMesh {
  std::vector<float> vertices;
  std::vector<MeshRun> runs;

  void clear() {
    vertices.clear();
    runs.clear();
  }
  int vertexCount() const { return static_cast<int>(vertices.size() / 2); }
  // Appends `count` vertices as a run of `mode`, joining the previous run
  // when both are triangles.
  void add(uint32_t mode, const float* v, int count, float lineWidth = 1.0f);
  void triangle(float ax, float ay, float bx, float by, float cx, float cy);
};

// Builds what the shape's rasteriser draws, from g_lineWidth, g_isFill and
// the current page view; false for text and images (textured quads) and
// shapes outside 1..13. Laser marks are drawn red by whoever draws the mesh.
bool BuildStrokeMesh(const GLDrawData& stroke, StrokeMesh* mesh);
// Draws a mesh from client memory.
void DrawMesh(const StrokeMesh& mesh);
// Draws runs whose vertices are at `vertices`, or, when it is null, in the
// bound array buffer.
void DrawMeshRuns(const std::vector<MeshRun>& runs, const float* vertices);

// Passes `count` vertices of 2 floats each (surface coordinates) to the
// flat-colour program and draws them.
void DrawVertices2D(unsigned int mode, const float* vertices, int count);
// u_color from byte channels.
void SetDrawColor(int r, int g, int b, int a);

// One segment in page coordinates; type 2 adds round caps from a width of
// 3 pixels, type 3 stretches edges that are not vertical by half the width at
// both ends so that rectangle corners close.
void drawThickLine(float x0, float y0, float x1, float y1, int type);
// A thick polyline through `count` floats of window-pixel points.
void drawPolyline(const float* values, int count);

// A circle in window pixels, built by the constructor and drawn by draw().
class GLCircle {
 public:
  GLCircle(float cx, float cy, float radius, bool fill);
  void draw();
  // Adds the circle to a mesh in window pixels.
  void build(StrokeMesh* mesh);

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
