/*
 * Keeps each mark's mesh in its own GL buffer and rebuilds it when a hash of its inputs changes.
 * EnsureStrokeGeometry does the checking and building; DrawStrokeGeometry draws the result, and
 * the bounds functions report on the last build without starting a new one. Each geometry carries
 * the RendererGeneration it was made in, and a buffer name from another generation is dropped,
 * never passed to GL. Callers set g_lineWidth and g_isFill first, since both are inputs of the
 * mesh.
 */
#include "render/StrokeGeometry.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "DrawContext.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "RenderMsg.h"
#include "opengles/ESContext.h"
#include "render/GLErrors.h"
#include "render/OpenGLRender.h"

namespace tavla {
namespace {

// Scratch mesh shared by all marks; EnsureStrokeGeometry copies the result out before another
// build can replace it.
StrokeMesh g_build;  // render thread

// The result depends on the order of the values, so the same numbers in another sequence normally
// give another key.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// Takes the bit pattern, not the value: 0.0 and -0.0 differ here, which costs at most a needless
// rebuild.
uint64_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// What the geometry of `s` is built from.
uint64_t GeometryKey(const GLDrawData& s) {
  // EnsureStrokeGeometry has checked both contexts before this is called. Colour is left out of
  // the key, so recolouring a mark keeps its mesh.
  const DrawManager* mgr = DrawManager::getInstance();
  const DrawContext* ctx = mgr->m_Context;
  uint64_t h = Mix(0, static_cast<uint64_t>(s.shapeType));
  h = Mix(h, static_cast<uint64_t>(g_isFill));
  h = Mix(h, Bits(g_lineWidth));
  h = Mix(h, static_cast<uint64_t>(mgr->esContext->width));
  h = Mix(h, static_cast<uint64_t>(mgr->esContext->height));
  for (int32_t v : {ctx->pageViewX, ctx->pageViewY, ctx->pageViewWidth, ctx->pageViewHeight})
    h = Mix(h, static_cast<uint32_t>(v));
  h = Mix(h, s.points.size());
  for (float p : s.points) h = Mix(h, Bits(p));
  return h;
}

// Deletes at once when the caller owns the context and otherwise hands the work to the render
// thread. A buffer of an earlier generation is left alone, because its name may have been given
// out again.
void DeleteBuffer(uint32_t buffer, uint64_t context) {
  if (buffer == 0 || context != RendererGeneration() || IsGLNotInit()) return;
  if (RendererOwnsContext()) {
    GLuint name = buffer;
    TAVLA_GL(glDeleteBuffers(1, &name));
    return;
  }
  // A buffer belongs to the render thread's context.
  RenderMsg msg;
  msg.msgType = TAVLA_RENDER_RELEASE;
  // Captures plain copies, since the geometry is deleted right after posting. The checks are
  // repeated because the renderer may have changed before the message runs.
  msg.func = [buffer, context] {
    if (context != RendererGeneration() || IsGLNotInit() || !RendererOwnsContext()) return;
    GLuint name = buffer;
    TAVLA_GL(glDeleteBuffers(1, &name));
  };
  DrawManager::getInstance()->postRenderMsg(msg);
}

// At most this many parts per mark, each of whole primitives.
constexpr size_t kMeshParts = 16;

void AddPart(const std::vector<float>& v, size_t first, size_t count, StrokeGeometry* g) {
  // `first` and `count` are in vertices, two floats each; a range that runs past the array adds no
  // part.
  if (count == 0 || (first + count) * 2 > v.size()) return;
  std::array<float, 4> box = {v[first * 2], v[first * 2 + 1], v[first * 2], v[first * 2 + 1]};
  for (size_t i = first; i < first + count; ++i) {
    box[0] = std::min(box[0], v[i * 2]);
    box[2] = std::max(box[2], v[i * 2]);
    box[1] = std::min(box[1], v[i * 2 + 1]);
    box[3] = std::max(box[3], v[i * 2 + 1]);
  }
  g->parts.push_back(box);
}

void MeshBounds(const StrokeMesh& mesh, StrokeGeometry* g) {
  const std::vector<float>& v = mesh.vertices;
  float box[4] = {0, 0, 0, 0};
  // An empty mesh keeps the all-zero box.
  if (v.size() >= 2) {
    box[0] = box[2] = v[0];
    box[1] = box[3] = v[1];
  }
  for (size_t i = 0; i + 1 < v.size(); i += 2) {
    box[0] = std::min(box[0], v[i]);
    box[2] = std::max(box[2], v[i]);
    box[1] = std::min(box[1], v[i + 1]);
    box[3] = std::max(box[3], v[i + 1]);
  }
  std::copy(box, box + 4, g->bounds);
  g->lineWidth = 0;
  // Triangles already contain their width; line runs have it added by GL when drawn, so it is
  // reported beside the bounds.
  for (const MeshRun& run : mesh.runs)
    if (run.mode != GL_TRIANGLES) g->lineWidth = std::max(g->lineWidth, run.lineWidth);
  // Triangles and separate lines split at whole primitives; a loop or strip
  // joins its ends, so it stays one part.
  g->parts.clear();
  const size_t total = v.size() / 2;
  // The vertices per part, rounded up: 960 vertices give 60, so one triangle run is cut into 16
  // parts. The minimum of 6 keeps small meshes from being cut finer than two triangles.
  const size_t share = std::max<size_t>(6, (total + kMeshParts - 1) / kMeshParts);
  for (const MeshRun& run : mesh.runs) {
    if (run.first < 0 || run.count <= 0) continue;
    const size_t first = static_cast<size_t>(run.first), count = static_cast<size_t>(run.count);
    // Skipping empty runs above keeps this from being 0, which the next line divides by. For loops
    // and strips it is the whole run, so the step is never shorter than the run.
    const size_t unit = run.mode == GL_TRIANGLES ? 3 : run.mode == GL_LINES ? 2 : count;
    const size_t step = std::max(unit, share / unit * unit);
    for (size_t at = 0; at < count; at += step) AddPart(v, first + at, std::min(step, count - at), g);
  }
}

}  // namespace

// The key is not compared, so after a change to the points this still describes the mesh as last
// built.
bool StrokeGeometryBounds(const GLDrawData* s, float* bounds, float* lineWidth) {
  const StrokeGeometry* g = s->geometry;
  if (g == nullptr || !g->built || g->context != RendererGeneration()) return false;
  std::copy(g->bounds, g->bounds + 4, bounds);
  *lineWidth = g->lineWidth;
  return true;
}

// The pointer leads into the geometry itself: a rebuild refills the vector, and
// DeleteStrokeGeometry ends it.
const std::vector<std::array<float, 4>>* StrokeGeometryParts(const GLDrawData* s, float* lineWidth) {
  const StrokeGeometry* g = s->geometry;
  if (g == nullptr || !g->built || g->context != RendererGeneration()) return nullptr;
  *lineWidth = g->lineWidth;
  return &g->parts;
}

void DeleteStrokeGeometry(StrokeGeometry* geometry) {
  if (geometry == nullptr) return;
  DeleteBuffer(geometry->buffer, geometry->context);
  delete geometry;
}

const StrokeGeometry* EnsureStrokeGeometry(GLDrawData* s) {
  switch (s->shapeType) {
    case kShapeText: case kShapeImage: return nullptr;
    default:
      if (s->shapeType < kShapePen || s->shapeType > kShapeImage) return nullptr;
  }
  DrawManager* mgr = DrawManager::getInstance();
  if (mgr->esContext == nullptr || mgr->m_Context == nullptr) return nullptr;
  // Made on first use and kept with the mark until DeleteStrokeGeometry frees it.
  if (s->geometry == nullptr) s->geometry = new StrokeGeometry();
  StrokeGeometry* g = s->geometry;
  const uint64_t generation = RendererGeneration();
  if (g->context != generation) {
    // Made in a context that is gone, and its buffer with it.
    g->buffer = 0;
    g->built = false;
    g->context = generation;
  }
  const uint64_t key = GeometryKey(*s);
  // Nothing the mesh depends on has changed, so the buffer is used as it is.
  if (g->buffer != 0 && g->built && g->key == key) return g;
  // The name survives a change of key; glBufferData below replaces the contents.
  if (g->buffer == 0) TAVLA_GL(glGenBuffers(1, &g->buffer));
  TAVLA_GL(glBindBuffer(GL_ARRAY_BUFFER, g->buffer));
  BuildStrokeMesh(*s, &g_build);
  TAVLA_GL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g_build.vertices.size() * sizeof(float)),
                        g_build.vertices.data(), GL_STATIC_DRAW));
  TAVLA_GL(glBindBuffer(GL_ARRAY_BUFFER, 0));
  g->runs = g_build.runs;
  g->vertices = g_build.vertices;
  MeshBounds(g_build, g);
  g->key = key;
  g->built = true;
  return g;
}

bool DrawStrokeGeometry(GLDrawData* s) {
  const StrokeGeometry* g = EnsureStrokeGeometry(s);
  if (g == nullptr) return false;
  TAVLA_GL(glBindBuffer(GL_ARRAY_BUFFER, g->buffer));
  // Overrides the colour the caller has set.
  if (s->shapeType == kShapeLaser) SetDrawColor(255, 0, 0, 255);
  // No vertex array is passed, as the vertices come from the buffer bound above.
  DrawMeshRuns(g->runs, nullptr);
  TAVLA_GL(glBindBuffer(GL_ARRAY_BUFFER, 0));
  return true;
}

void ReleaseStrokeGeometry(GLDrawData* mark, bool deleteBuffers) {
  StrokeGeometry* g = mark->geometry;
  if (g == nullptr) return;
  if (deleteBuffers && g->buffer != 0 && g->context == RendererGeneration()) {
    GLuint name = g->buffer;
    TAVLA_GL(glDeleteBuffers(1, &name));
  }
  g->buffer = 0;
  // Hides the remaining bounds and parts from the query functions and makes the next
  // EnsureStrokeGeometry build again; the geometry object itself stays with the mark.
  g->built = false;
  g->vertices.clear();
  // Clearing alone would keep the memory allocated.
  g->vertices.shrink_to_fit();
}

}  // namespace tavla
