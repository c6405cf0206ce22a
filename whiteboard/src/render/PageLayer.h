// The retained page layer: the background and the settled marks of the page
// on screen, drawn into an off-screen target of their own (the second
// multisample target, or the second single-sample one) and copied into each
// frame, over which the frame draws only what is still changing: strokes
// being drawn and the marks after them, then the laser pointer and the
// selection on top of the page.
//
// A mark that settles at the end of the page is drawn onto the layer once.
// Anything else that changes what the layer holds (undo, delete, move, a
// changed text, another page, a resize or scale change, another background,
// rebuilt targets, a new context) redraws it whole. Render thread only.
#pragma once

#include <cstdint>

struct ESContext;
struct UserData;

namespace tavla {

class DrawContext;
class GLDrawData;
class PageInfo;

// How the page's background is drawn.
struct PageBackground {
  bool whiteBoard = true;
  bool fixedView = false;   // board: grey surround around the board area
  bool opaque = true;       // board: board 0 is opaque white, others not
  float clear[4] = {0, 0, 0, 0};  // document: clear colour
  uint32_t texture = 0;           // document: page image
  float texScaleX = 0, texScaleY = 0;
};

// Brings the layer up to date with `page` (the manager lock held, the page
// view set in `ctx`) and leaves it bound as the framebuffer; the position of
// the first mark the frame must draw itself.
int UpdatePageLayer(ESContext* esContext, UserData* u, DrawContext* ctx, PageInfo* page, const PageBackground& bg);

// The framebuffer the layer is kept in.
uint32_t PageLayerTarget(ESContext* esContext, UserData* u);

// Marks the layer out of date: the next frame redraws it whole.
void InvalidatePageLayer();

// Whole redraws of the layer so far.
uint64_t PageLayerRedraws();

// Advances whenever the layer's pixels change: a redraw or marks drawn on.
uint64_t PageLayerVersion();

// A mark whose look no longer changes: drawn onto the layer once. Strokes
// still being drawn and images that could not be loaded yet are drawn by
// every frame, and so is everything after them. The laser pointer is never
// in the layer: every frame draws it over the page.
bool IsSettledMark(const GLDrawData* mark);

}  // namespace tavla
