/*
 * Collects the triangles of many marks in one vertex array and draws them in a single call. Add
 * copies a mark's kept geometry with its colour, and Flush uploads and draws what has gathered.
 * The program and buffer in g_batch are shared by all batches; Ready makes them on first use and
 * again when RendererGeneration changes. Add calls Ready before it stores anything, so a batch
 * that holds vertices has had its GL objects made.
 */
#include "render/StrokeBatch.h"

#include <GL/glew.h>

#include <cstddef>

#include "GLDrawData.h"
#include "opengles/ESContext.h"
#include "render/FrameDraw.h"
#include "render/GLErrors.h"
#include "render/OpenGLRender.h"
#include "render/Rasterizer.h"
#include "render/StrokeGeometry.h"
#include "render/UserData.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

// Flat colour per vertex.
const char* const kBatchVertexShader =
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "varying vec4 v_color;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = a_position;\n"
    "  v_color = a_color;\n"
    "}\n";

const char* const kBatchFragmentShader =
    "varying vec4 v_color;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = v_color;\n"
    "}\n";

// Fixed numbers, bound before linking, so Flush need not ask the program for its attribute
// locations.
constexpr GLuint kPositionLocation = 0;
constexpr GLuint kColorLocation = 1;

// Of the renderer generation `context`; render thread.
struct BatchObjects {
  uint64_t context = ~0ull;
  GLuint program = 0;
  GLuint buffer = 0;
  // Stays set for the whole renderer generation, so a failed program is not compiled again for
  // each mark.
  bool failed = false;
} g_batch;

bool Ready() {
  if (g_batch.context != RendererGeneration()) {
    // Made in a context that is gone, and gone with it.
    g_batch = BatchObjects();
    g_batch.context = RendererGeneration();
  }
  if (g_batch.failed) return false;
  if (g_batch.program == 0) {
    const GLuint vs = compileShader(GL_VERTEX_SHADER, kBatchVertexShader);
    const GLuint fs = vs != 0 ? compileShader(GL_FRAGMENT_SHADER, kBatchFragmentShader) : 0;
    GLuint program = fs != 0 ? glCreateProgram() : 0;
    if (program != 0) {
      glAttachShader(program, vs);
      glAttachShader(program, fs);
      // Bindings take effect at the next link, so they have to come before glLinkProgram.
      glBindAttribLocation(program, kPositionLocation, "a_position");
      glBindAttribLocation(program, kColorLocation, "a_color");
      glLinkProgram(program);
      GLint linked = 0;
      glGetProgramiv(program, GL_LINK_STATUS, &linked);
      if (!linked) {
        glDeleteProgram(program);
        program = 0;
      }
    }
    // The program keeps its attached shaders alive; this only gives up the names, on success and
    // on failure alike.
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    check_GL_errors("stroke batch program");
    if (program == 0) {
      TAVLA_LOG(kLogError, "stroke batch program could not be made: marks are drawn one by one");
      g_batch.failed = true;
      return false;
    }
    g_batch.program = program;
    TAVLA_GL(glGenBuffers(1, &g_batch.buffer));
  }
  return true;
}

}  // namespace

// All tests come before the first vertex is stored, so a refused mark leaves the batch as it was.
bool StrokeBatch::Add(GLDrawData* s, int viewWidth) {
  if (s->shapeType == kShapeLaser || !Ready()) return false;
  const uint32_t color = static_cast<uint32_t>(s->color);
  const uint32_t alpha = color & 0xff;
  if (alpha != 0 && alpha != 255) return false;
  // Both globals go into the mesh and its key, so they have to be set before EnsureStrokeGeometry.
  g_lineWidth = ScaleLineWidth(s->lineSize, s->drawAreaWidth, viewWidth);
  g_isFill = s->isFill;
  const StrokeGeometry* g = EnsureStrokeGeometry(s);
  if (g == nullptr) return false;
  for (const MeshRun& run : g->runs)
    if (run.mode != GL_TRIANGLES) return false;
  // Red is in the top byte and alpha in the lowest: 0xFF8000FF becomes 255, 128, 0, 255.
  const uint8_t rgba[4] = {static_cast<uint8_t>(color >> 24), static_cast<uint8_t>(color >> 16),
                           static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(alpha)};
  const std::vector<float>& v = g->vertices;
  for (size_t i = 0; i + 1 < v.size(); i += 2) vertices_.push_back({v[i], v[i + 1], {rgba[0], rgba[1], rgba[2], rgba[3]}});
  return true;
}

void StrokeBatch::Flush(UserData* u) {
  // With nothing added, the GL state is left untouched.
  if (vertices_.empty()) return;
  TAVLA_GL(glBindBuffer(GL_ARRAY_BUFFER, g_batch.buffer));
  TAVLA_GL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                        GL_STREAM_DRAW));
  TAVLA_GL(glUseProgram(g_batch.program));
  // The flat-colour program's position attribute may sit at another location, so it is switched
  // off here and on again after the draw.
  TAVLA_GL(glDisableVertexAttribArray(u->a_position_location1));
  TAVLA_GL(glVertexAttribPointer(kPositionLocation, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr));
  // Normalised, so a byte of 255 reaches the shader as 1.0.
  TAVLA_GL(glVertexAttribPointer(kColorLocation, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                 reinterpret_cast<const void*>(offsetof(Vertex, rgba))));
  TAVLA_GL(glEnableVertexAttribArray(kPositionLocation));
  TAVLA_GL(glEnableVertexAttribArray(kColorLocation));
  TAVLA_GL(glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size())));
  TAVLA_GL(glDisableVertexAttribArray(kPositionLocation));
  TAVLA_GL(glDisableVertexAttribArray(kColorLocation));
  // While a buffer is bound, vertex pointers are read as offsets into it, so code drawing from
  // client memory needs it unbound.
  TAVLA_GL(glBindBuffer(GL_ARRAY_BUFFER, 0));
  TAVLA_GL(glUseProgram(u->programObject1));
  TAVLA_GL(glEnableVertexAttribArray(u->a_position_location1));
  // Keeps the capacity, so the next batch can fill the same memory.
  vertices_.clear();
}

// Needs to run while the generation still matches. After it has changed, the stored names could
// belong to objects of the new context, so they are only forgotten.
void ReleaseStrokeBatch() {
  if (g_batch.context == RendererGeneration()) {
    if (g_batch.buffer != 0) TAVLA_GL(glDeleteBuffers(1, &g_batch.buffer));
    if (g_batch.program != 0) TAVLA_GL(glDeleteProgram(g_batch.program));
  }
  g_batch = BatchObjects();
}

}  // namespace tavla
