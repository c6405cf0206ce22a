// The renderer's off-screen targets: two 4-sample framebuffers when GL 3.0 is
// there, two single-sample ones always, sized in powers of two. Render thread
// only, with the context current.
#pragma once

#include <GL/glew.h>

#include <cstdint>

struct ESContext;

namespace tavla {

// Targets start at this size and never fall below kMinFboSide per side.
constexpr int kDefaultFboSide = 2048;
constexpr int kMinFboSide = 512;
constexpr int kMultisampleCount = 4;
// GL version from which the multisample path is taken.
constexpr float kMultisampleGLVersion = 3.0f;

// Entry points of the multisample path, captured by LoadMultisampleEntryPoints.
extern PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC _glRenderbufferStorageMultisample;
extern PFNGLBLITFRAMEBUFFERPROC _glBlitFramebuffer;
extern void (*_glReadBuffer)(GLenum);

// Captures the three entry points above; false, with each missing one
// logged, when the multisample path cannot run.
bool LoadMultisampleEntryPoints();

// The version number at the start of a GL_VERSION text ("4.6.0 ..." gives
// 4.6); 2.0 when the text holds no digit.
float ParseGLESVersion(const char* version);
// ParseGLESVersion of the current context's GL_VERSION.
float GetGLESVersion();

// Target size for a surface: each side the next power of two of at least
// kMinFboSide; kDefaultFboSide square with result 0 when a side is 0.
int GetFBOInfo(int w, int h, int* fboWidth, int* fboHeight);
// The same for the larger width and the larger height of two surfaces; the
// default only when neither has both sides.
int GetFBOInfo(int w1, int h1, int w2, int h2, int* fboWidth, int* fboHeight);

// (Re)build the targets of esContext->userData at the given size; 1 when
// complete. An incomplete target is logged with its status and left in place.
int InitFBOArray_Multisample(ESContext* esContext, int* fboWidth, int* fboHeight);
int InitFBO(ESContext* esContext, int fboWidth, int fboHeight);
int InitFBO1(ESContext* esContext, int fboWidth, int fboHeight);

// Advances whenever a target is (re)built: what was drawn into the targets
// before is gone.
uint64_t RenderTargetsGeneration();

}  // namespace tavla
