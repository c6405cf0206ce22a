// Settled marks drawn many to a call: a page layer of a thousand strokes is
// one draw, not a thousand. Only marks that write each of their samples once
// and as they are (no blending: alpha 255 or 0; triangles only) go into a
// batch, with their colour on every vertex; anything else is drawn on its own
// between batches, so the page's order holds. Render thread only, with the
// context current.
#pragma once

#include <cstdint>
#include <vector>

struct UserData;

namespace tavla {

class GLDrawData;

class StrokeBatch {
 public:
  // Adds a visible mark when it can be batched; false when it must be drawn
  // on its own (after Flush). `viewWidth` scales its line width.
  bool Add(GLDrawData* stroke, int viewWidth);
  // Draws what was added, then leaves the flat-colour program in use with
  // its position attribute enabled, as the marks drawn on their own expect.
  void Flush(UserData* u);

 private:
  struct Vertex {
    float x, y;
    uint8_t rgba[4];
  };
  std::vector<Vertex> vertices_;
};

// Deletes the batch program and buffer of the renderer going away.
void ReleaseStrokeBatch();

}  // namespace tavla
