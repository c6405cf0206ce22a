/*
 * Chooses framebuffer sizes and creates the offscreen targets kept in the UserData record of an
 * ESContext: two single-sample targets with a colour texture, and a pair of multisampled ones made
 * of render buffers. LoadMultisampleEntryPoints has to run before InitFBOArray_Multisample, which
 * returns 0 while the storage entry point is null. Each builder can be called again for a new
 * size: it deletes the objects named in the record, then overwrites the names. Builders need a
 * current GL context and return 1 on success, 0 otherwise.
 */
#include "render/RenderTargets.h"

#include <GL/glx.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "opengles/ESContext.h"
#include "render/GLErrors.h"
#include "render/UserData.h"
#include "utility/PrintLog.h"

namespace tavla {

// Null until LoadMultisampleEntryPoints fills them.
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC _glRenderbufferStorageMultisample = nullptr;
PFNGLBLITFRAMEBUFFERPROC _glBlitFramebuffer = nullptr;
void (*_glReadBuffer)(GLenum) = nullptr;

namespace {

constexpr size_t kVersionDigitsMax = 63;

// Raised before old objects are deleted, so it also changes when the rebuild then fails. A
// different value means that GL names read earlier from the record may be stale.
uint64_t g_targetsGeneration = 0;  // render thread

// Status of the bound framebuffer; logs an incomplete one.
bool FramebufferComplete() {
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // A failed query returns status 0, which is not GL_FRAMEBUFFER_COMPLETE and so is also reported
  // as incomplete.
  check_GL_errors("glCheckFramebufferStatus(GL_FRAMEBUFFER)");
  if (status == GL_FRAMEBUFFER_COMPLETE) return true;
  TAVLA_LOG(kLogError, "Error: glCheckFramebufferStatus get error!, errorno=0x%0X\n", status);
  return false;
}

// One single-sample target: colour texture and depth render buffer.
int BuildFBO(int w, int h, GLuint* fbo, GLuint* texture, GLuint* depth, bool finish) {
  ++g_targetsGeneration;
  // The caller's binding is put back at the end on both outcomes, so a target can be rebuilt
  // without disturbing the one in use.
  GLint previous = 0;
  TAVLA_GL(glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous));
  // A nonzero framebuffer name stands for the whole set, since the three names are generated
  // together. They must be deleted here because the glGen calls below overwrite them.
  if (*fbo != 0) {
    TAVLA_GL(glDeleteTextures(1, texture));
    TAVLA_GL(glDeleteRenderbuffers(1, depth));
    TAVLA_GL(glDeleteFramebuffers(1, fbo));
    // glFinish waits until the deletions and all earlier commands are done; glFlush only submits
    // them.
    if (finish)
      TAVLA_GL(glFinish());
    else
      TAVLA_GL(glFlush());
  }
  TAVLA_GL(glGenFramebuffers(1, fbo));
  TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, *fbo));
  TAVLA_GL(glGenRenderbuffers(1, depth));
  TAVLA_GL(glBindRenderbuffer(GL_RENDERBUFFER, *depth));
  TAVLA_GL(glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h));
  TAVLA_GL(glGenTextures(1, texture));
  TAVLA_GL(glBindTexture(GL_TEXTURE_2D, *texture));
  TAVLA_GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr));
  // The default minifying filter needs mipmaps, and only level 0 exists, so without this the
  // texture could not be sampled.
  TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
  TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
  TAVLA_GL(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0));
  TAVLA_GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth));
  const bool complete = FramebufferComplete();
  if (complete) {
    TAVLA_GL(glBindTexture(GL_TEXTURE_2D, 0));
    TAVLA_GL(glBindRenderbuffer(GL_RENDERBUFFER, 0));
  }
  TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous)));
  return complete ? 1 : 0;
}

// The target record of a valid size, or null (logged for a bad size).
UserData* TargetsFor(ESContext* esContext, int w, int h) {
  if (w <= 0 || h <= 0) {
    TAVLA_LOG(kLogError, "ERROR: InitFBO Params Invalid\n");
    return nullptr;
  }
  return esContext != nullptr ? static_cast<UserData*>(esContext->userData) : nullptr;
}

}  // namespace

uint64_t RenderTargetsGeneration() { return g_targetsGeneration; }

bool LoadMultisampleEntryPoints() {
  // GLEW exposes these two as function pointers that glewInit fills, so GLEW must be initialised
  // first. glReadBuffer is an ordinary linked function, hence the address operator.
  _glRenderbufferStorageMultisample = glRenderbufferStorageMultisample;
  _glBlitFramebuffer = glBlitFramebuffer;
  _glReadBuffer = &glReadBuffer;
  // No early return, so every absent entry point gets its own log line.
  bool ok = true;
  if (_glRenderbufferStorageMultisample == nullptr) {
    TAVLA_LOG(kLogError, "_glRenderbufferStorageMultisample == NULL");
    ok = false;
  }
  if (_glBlitFramebuffer == nullptr) {
    TAVLA_LOG(kLogError, "_glBlitFramebuffer == NULL");
    ok = false;
  }
  if (_glReadBuffer == nullptr) {
    TAVLA_LOG(kLogError, "_glReadBuffer == NULL");
    ok = false;
  }
  return ok;
}

// Skips to the first digit and copies digits and dots: "OpenGL ES 3.2 Mesa" gives 3.2. For "4.6.0"
// strtof stops at the second dot and gives 4.6. Null or a string without digits gives 2.0.
float ParseGLESVersion(const char* version) {
  char digits[kVersionDigitsMax + 1] = {};
  if (version != nullptr) {
    const char* p = version;
    while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    // The limit leaves the last element of the zeroed buffer untouched, so the text stays
    // terminated.
    for (size_t n = 0; n < kVersionDigitsMax && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.');
         ++n, ++p)
      digits[n] = *p;
  }
  return digits[0] == '\0' ? 2.0f : std::strtof(digits, nullptr);
}

float GetGLESVersion() { return ParseGLESVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION))); }

// A zero side yields the default square and 0, so the outputs are set either way. Negative sides
// are not rejected but raised to kMinFboSide.
int GetFBOInfo(int w, int h, int* fboWidth, int* fboHeight) {
  if (w == 0 || h == 0) {
    *fboWidth = kDefaultFboSide;
    *fboHeight = kDefaultFboSide;
    return 0;
  }
  *fboWidth = NextPowerOfTwo(std::max(w, kMinFboSide));
  *fboHeight = NextPowerOfTwo(std::max(h, kMinFboSide));
  TAVLA_LOG(kLogDebug, "GetFBOInfo: fboWidth=%d, fboHeight=%d\n", *fboWidth, *fboHeight);
  return 1;
}

int GetFBOInfo(int w1, int h1, int w2, int h2, int* fboWidth, int* fboHeight) {
  // Defaults apply only when both sizes have a zero side. Otherwise each side is the larger of the
  // two, even from a size with a zero side: 0x900 and 800x600 give 800x900.
  if ((w1 == 0 || h1 == 0) && (w2 == 0 || h2 == 0)) return GetFBOInfo(0, 0, fboWidth, fboHeight);
  return GetFBOInfo(std::max(w1, w2), std::max(h1, h2), fboWidth, fboHeight);
}

// The size is only read through the pointers, never written back. Unlike BuildFBO, this leaves
// framebuffer 0 bound once it has begun building.
int InitFBOArray_Multisample(ESContext* esContext, int* fboWidth, int* fboHeight) {
  const int w = *fboWidth, h = *fboHeight;
  TAVLA_LOG(kLogInfo, "InitFBOArray_Multisample Start, fboWidth=%d, fboHeight=%d", w, h);
  if (w <= 0 || h <= 0) {
    TAVLA_LOG(kLogError, "ERROR: InitFBO Params Invalid\n");
    return 0;
  }
  if (esContext == nullptr || esContext->userData == nullptr || _glRenderbufferStorageMultisample == nullptr)
    return 0;
  UserData* u = static_cast<UserData*>(esContext->userData);
  ++g_targetsGeneration;
  if (u->multisample_fbo[0] != 0) {
    TAVLA_GL(glDeleteRenderbuffers(2, u->multisample_rbo_color));
    TAVLA_GL(glDeleteRenderbuffers(2, u->multisample_rbo_depth));
    TAVLA_GL(glDeleteFramebuffers(2, u->multisample_fbo));
    TAVLA_GL(glFlush());
  }
  TAVLA_GL(glGenFramebuffers(2, u->multisample_fbo));
  for (int i = 0; i < 2; ++i) {
    TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, u->multisample_fbo[i]));
    TAVLA_GL(glGenRenderbuffers(1, &u->multisample_rbo_color[i]));
    TAVLA_GL(glBindRenderbuffer(GL_RENDERBUFFER, u->multisample_rbo_color[i]));
    // Colour and depth use the same sample count, as a framebuffer with differing counts is
    // incomplete.
    TAVLA_GL(_glRenderbufferStorageMultisample(GL_RENDERBUFFER, kMultisampleCount, GL_RGBA8, w, h));
    TAVLA_GL(glGenRenderbuffers(1, &u->multisample_rbo_depth[i]));
    TAVLA_GL(glBindRenderbuffer(GL_RENDERBUFFER, u->multisample_rbo_depth[i]));
    TAVLA_GL(_glRenderbufferStorageMultisample(GL_RENDERBUFFER, kMultisampleCount, GL_DEPTH_COMPONENT16, w, h));
    TAVLA_GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       u->multisample_rbo_color[i]));
    TAVLA_GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       u->multisample_rbo_depth[i]));
    if (!FramebufferComplete()) {
      TAVLA_GL(glBindRenderbuffer(GL_RENDERBUFFER, 0));
      TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
      return 0;
    }
    TAVLA_LOG(kLogInfo, "fboId=%d", u->multisample_fbo[i]);
  }
  TAVLA_GL(glBindRenderbuffer(GL_RENDERBUFFER, 0));
  TAVLA_GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
  TAVLA_LOG(kLogInfo, "InitFBOArray_Multisample Success");
  return 1;
}

int InitFBO(ESContext* esContext, int fboWidth, int fboHeight) {
  UserData* u = TargetsFor(esContext, fboWidth, fboHeight);
  if (u == nullptr) return 0;
  const int ok = BuildFBO(fboWidth, fboHeight, &u->fbo, &u->frame_buffer_texture, &u->depthRenderBuffer, false);
  if (ok) TAVLA_LOG(kLogInfo, "InitFBO Success, fboInfo(%d, %d),fboId=%d\n", fboWidth, fboHeight, u->fbo);
  return ok;
}

int InitFBO1(ESContext* esContext, int fboWidth, int fboHeight) {
  UserData* u = TargetsFor(esContext, fboWidth, fboHeight);
  if (u == nullptr) return 0;
  // The final argument selects glFinish when replacing this target, where InitFBO uses glFlush.
  const int ok = BuildFBO(fboWidth, fboHeight, &u->fbo1, &u->frame_buffer_texture1, &u->depthRenderBuffer1, true);
  if (ok) TAVLA_LOG(kLogInfo, "InitFBO1 Success, fboInfo(%d, %d),fboId1=%d\n", fboWidth, fboHeight, u->fbo1);
  return ok;
}

}  // namespace tavla
