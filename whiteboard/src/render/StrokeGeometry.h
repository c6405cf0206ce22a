// A mark's triangles kept with the mark in a GL vertex buffer: built once
// from what they depend on (points, shape, width, fill, the page view and
// the surface size) and drawn from the buffer until one of those changes.
// Render thread only, with the context current.
#pragma once

#include <cstdint>
#include <vector>

#include "render/Rasterizer.h"

namespace tavla {

class GLDrawData;

struct StrokeGeometry {
  uint64_t key = 0;      // of what the mesh was built from
  uint64_t context = 0;  // RendererGeneration the buffer belongs to
  uint32_t buffer = 0;   // GL array buffer of the vertices; 0: none
  bool built = false;
  std::vector<MeshRun> runs;
};

// Draws a stroke of shapes 1..10 or 12 from its kept geometry, (re)building
// it first when needed; g_lineWidth and g_isFill are the stroke's, the
// flat-colour program is in use with its colour set. False for other shapes.
bool DrawStrokeGeometry(GLDrawData* stroke);

// Deletes the buffers of every kept geometry of `marks` (the context is
// current and going away), or only forgets them (`deleteBuffers` false: the
// context they belonged to is gone).
void ReleaseStrokeGeometry(GLDrawData* mark, bool deleteBuffers);

}  // namespace tavla
