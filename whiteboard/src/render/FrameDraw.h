// Pieces of one frame shared by the frame code and the page capture: line
// widths, per-stroke blending and the textured quads. Render thread only.
#pragma once

#include <cstdint>

struct ESContext;
struct UserData;

namespace tavla {

class GLDrawData;
struct ImageTexture;

// The quad's index list: two triangles.
extern const uint16_t kQuadIndices[6];

// A stroke keeps its proportion to the drawing area of the client that drew
// it; never thinner than one pixel.
float ScaleLineWidth(int lineSize, int drawAreaWidth, int viewWidth);

// Translucent strokes (0 < alpha < 1) blend each pixel once: the depth test
// rejects a second write within the stroke.
void BeginAlphaBlend(float alpha);
// Blending of translucent sources over the frame, alpha kept opaque.
void EnableSourceOverBlend();
void EndAlphaBlend(float alpha);
void EnableDepthWrite();
void DisableDepthWrite();

// Something other than the frame drew into the frame's multisample target:
// the next frame copies the whole layer into it again.
void InvalidateFrameOverLayer();

// Whether a frame whose only mark over the layer is the one the last frame
// drew, grown, draws just what it gained (the default). Off, it redraws the
// mark whole: the baseline the benchmark measures against.
void SetGrowthFrames(bool enabled);

// glClear of `bits` that also clears depth whatever the depth mask was.
void ClearBuffers(unsigned int bits);

// Grey of the surround of a fixed-scale board.
constexpr float kBoardSurround = 240 / 255.0f;
// Clears a whiteboard page's background: white (opaque for board 0) over the
// board rectangle {x, y, width, height}, and with the fixed-scale view the
// surround in kBoardSurround grey.
void ClearBoardBackground(const int* board, bool fixedView, bool opaque);

void SetFullScreenQuad(float* quad);
void SetQuadFromViewRect(ESContext* esContext, int x, int y, int width, int height, float* quad);
void SetQuadFromRect(const float* rect, float* quad);
void DrawTexturedQuad(UserData* u, const float* quad, const float* texCoords, const uint16_t* indices,
                      unsigned int texture);
// An image mark over its first two points; programObject1 is in use again after.
void DrawImageQuad(UserData* u, ImageTexture* image, const float* rect);

// Draws one visible stroke: width, colour, blending and the shape's
// rasteriser. `viewWidth` scales the line width.
void DrawStroke(ESContext* esContext, UserData* u, GLDrawData* stroke, int viewWidth, bool skipImageWithout);

struct PageBackground;
class DrawContext;
// Draws a page's background into the bound framebuffer over the page view.
void DrawPageBackground(ESContext* esContext, UserData* u, DrawContext* ctx, const PageBackground& bg);

// Renders a text mark into a texture once (again after its text changed)
// and draws it; 0 when drawn or empty, -1 on failure (the mark is hidden).
int drawTextFont(ESContext* esContext, GLDrawData* stroke);

}  // namespace tavla
