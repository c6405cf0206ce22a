// A mark's triangles kept with the mark in a GL vertex buffer: built once
// from what they depend on (points, shape, width, fill, the page view and
// the surface size) and drawn from the buffer until one of those changes.
// Render thread only, with the context current.
#pragma once

#include <cstdint>
#include <array>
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
  // Bounds of the vertices in surface coordinates (x0, y0, x1, y1) and the
  // widest GL line among the runs (0: triangles only).
  float bounds[4] = {0, 0, 0, 0};
  float lineWidth = 0;
  // Bounds of consecutive parts of the mesh, each holding whole primitives
  // (x0, y0, x1, y1 each): together they cover what the mark draws far more
  // tightly than `bounds` when it is long and thin.
  std::vector<std::array<float, 4>> parts;
  // The buffer's vertices, for drawing the mark among others in one call.
  std::vector<float> vertices;
};

// Draws a stroke of shapes 1..10 or 12 from its kept geometry, (re)building
// it first when needed; g_lineWidth and g_isFill are the stroke's, the
// flat-colour program is in use with its colour set. False for other shapes.
bool DrawStrokeGeometry(GLDrawData* stroke);

// The kept geometry of a stroke of shapes 1..10 or 12, (re)built when needed
// as DrawStrokeGeometry does; null for other shapes.
const StrokeGeometry* EnsureStrokeGeometry(GLDrawData* stroke);

// The surface-coordinate bounds and widest line of the geometry a stroke was
// last drawn from; false when it has none.
bool StrokeGeometryBounds(const GLDrawData* stroke, float* bounds, float* lineWidth);
// The same, with the bounds of the parts of the geometry; null when it has
// none.
const std::vector<std::array<float, 4>>* StrokeGeometryParts(const GLDrawData* stroke, float* lineWidth);

// Deletes the buffers of every kept geometry of `marks` (the context is
// current and going away), or only forgets them (`deleteBuffers` false: the
// context they belonged to is gone).
void ReleaseStrokeGeometry(GLDrawData* mark, bool deleteBuffers);

}  // namespace tavla
