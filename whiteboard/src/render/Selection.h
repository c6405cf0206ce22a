// Hit tests of the delete, move and text tools, and the selection marks of
// the move tool. Rectangles are x0, y0, x1, y1 in page coordinates and may
// run either way round.
#pragma once

#include <string>
#include <vector>

namespace tavla {

class DrawContext;
class GLDrawData;

// Hit-test modes.
constexpr int kHitDelete = 1;
constexpr int kHitMove = 2;
constexpr int kHitText = 3;
// Margin of every non-text hit box, in page-area pixels.
constexpr int kHitMarginPixels = 2;
constexpr int kSelectionDashPixels = 4;
// Dashes drawn by one dashed line at most (the loop stops at this count).
constexpr int kMaxDashIterations = 2000;

namespace OpenGLRender {
// Delete tool: hides the topmost mark under the point and returns its drawId
// (or the selected image's id while one of its corners is held); "" when
// nothing is hit. Takes the manager lock.
std::string HandleDrawDatas(float x, float y, int mode);
// Move (2) and text (3) tools: the mark under the point, recorded as the
// selection in move mode; null when nothing is hit or a corner is held.
GLDrawData* CheckDrawDataSelect(int mode, float x, float y);
}  // namespace OpenGLRender

// The hit rectangle of a mark; false for marks that are never hit (laser,
// unknown shapes, no points).
bool GetDrawDataBounds(int shapeType, const std::vector<float>& points, int lineSize, float* rect);
void InflateRect(float* rect, int n);
bool PointInRect(const float* rect, float x, float y);
// n pixels of the page area in page units along x (axis 0) or y (axis 1).
float PixelsToViewUnits(float n, int axis);
// c0 (x0,y0), c1 (x0,y1), c2 (x1,y0), c3 (x1,y1) as 8 floats.
void RectCorners(const float* rect, float* corners);
void CornerHandleRect(float x, float y, int n, float* rect);

// Render thread, with programObject1 in use.
void drawSelectionBox(DrawContext* ctx);
void drawDashedDirectLine(float x0, float y0, float x1, float y1, int dashPixels);
void drawCornerHandle(float x, float y, int size);

}  // namespace tavla
