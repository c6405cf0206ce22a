#include "render/GLErrors.h"

#include <GL/glew.h>

#include "utility/PrintLog.h"

namespace tavla {

void check_GL_errors(const char* label) {
  for (int n = kMaxGLErrorsPerCheck; n > 0; --n) {
    const GLenum err = glGetError();
    if (err == GL_NO_ERROR) return;
    switch (err) {
      case GL_INVALID_ENUM:
        TAVLA_LOG(kLogDebug, "[%2d]GL error: '%s' -> GL_INVALID_ENUM\n", n, label);
        break;
      case GL_INVALID_VALUE:
        TAVLA_LOG(kLogDebug, "[%2d]GL error: '%s' -> GL_INVALID_VALUE\n", n, label);
        break;
      case GL_INVALID_OPERATION:
        TAVLA_LOG(kLogDebug, "[%2d]GL error: '%s' -> GL_INVALID_OPERATION\n", n, label);
        break;
      case GL_OUT_OF_MEMORY:
        TAVLA_LOG(kLogDebug, "[%2d]GL error: '%s' -> GL_OUT_OF_MEMORY\n", n, label);
        break;
      case GL_INVALID_FRAMEBUFFER_OPERATION:
        TAVLA_LOG(kLogDebug, "[%2d]GL error: '%s' -> GL_INVALID_FRAMEBUFFER_OPERATION\n", n, label);
        break;
      default:
        TAVLA_LOG(kLogDebug, "[%2d]GL error: '%s' -> %x\n", n, label, err);
        break;
    }
  }
}

bool CheckEachGLCall() { return LogThreshold() <= kLogDebug; }

void printGLString(const char* name, unsigned int e) {
  const GLubyte* value = glGetString(e);
  TAVLA_LOG(kLogDebug, "GL %s = %s", name, value != nullptr ? reinterpret_cast<const char*>(value) : "");
}

}  // namespace tavla

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}
