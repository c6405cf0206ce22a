#include "render/OpenGLRender.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <atomic>

#include "DrawContext.h"
#include "DrawManager.h"
#include "PageInfo.h"
#include "opengles/ESContext.h"
#include "render/GLErrors.h"
#include "render/OffScreen.h"
#include "render/PageLayer.h"
#include "render/RenderTargets.h"
#include "render/Shaders.h"
#include "render/StrokeBatch.h"
#include "render/UserData.h"
#include "render/ViewPortReport.h"
#include "utility/PrintLog.h"

namespace tavla {

int g_aPositionLocation1 = -1;
int g_aColorLocation = -1;
int g_uColorLocation = -1;

namespace {

// Shown in the Init and UnInit logs; each advances when its closing line is logged.
int g_initCount = 1;
int g_uninitCount = 1;

std::atomic<uint64_t> g_generation{0};

bool OwnsContext() { return RendererOwnsContext(); }

// A texture belongs to the context that made it: deletions asked for on
// another thread are queued to the render thread, which owns the context.
// Should the context be gone by then, its textures went with it.
void ReleasePageTexture(uint32_t textureId) {
  if (OwnsContext()) {
    glDeleteTextures(1, &textureId);
    check_GL_errors("glDeleteTextures(1, &this->textureId)");
    return;
  }
  RenderMsg msg;
  msg.msgType = TAVLA_RENDER_RELEASE;
  msg.func = [textureId] {
    if (!OwnsContext() || IsGLNotInit()) return;
    GLuint id = textureId;
    glDeleteTextures(1, &id);
    check_GL_errors("glDeleteTextures(1, &this->textureId)");
  };
  DrawManager::getInstance()->postRenderMsg(msg);
}

bool SingleSampleTargetsSupported() {
  return glGenFramebuffers != nullptr && (GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object);
}

// Deletes a GL object through `del` when its name is set, then marks it gone.
template <typename Delete>
void Release(uint32_t* name, Delete del) {
  if (*name == 0) return;
  del(1, name);
  *name = static_cast<uint32_t>(-1);
}

}  // namespace

uint64_t RendererGeneration() { return g_generation.load(); }

bool RendererOwnsContext() {
  const ESContext* es = DrawManager::getInstance()->esContext;
  return es != nullptr && es->hGLRC != nullptr && glXGetCurrentContext() == es->hGLRC;
}

int OpenGLRender::Init(ESContext* esContext) {
  TAVLA_LOG(kLogInfo, "OpenGLRender::Init(%d)", g_initCount);
  printGLString("Version", GL_VERSION);
  printGLString("Vendor", GL_VENDOR);
  printGLString("Renderer", GL_RENDERER);
  printGLString("Extensions", GL_EXTENSIONS);
  const float version = GetGLESVersion();
  TAVLA_LOG(kLogInfo, "GetGLESVersion()=%f", version);
  if (version >= kMultisampleGLVersion) {
    TAVLA_LOG(kLogInfo, "GLES>=3.0 Start MSAA");
    esContext->msaaEnabled = 1;
    if (!LoadMultisampleEntryPoints()) return 0;
  } else {
    esContext->msaaEnabled = 0;
    if (!SingleSampleTargetsSupported()) {
      TAVLA_LOG(kLogError, "Check GL, Not Support Fbo");
      return 0;
    }
  }
  esContext->pboReadBack = 1;
  if (esContext->userData == nullptr) esContext->userData = new UserData();
  UserData* u = static_cast<UserData*>(esContext->userData);

  u->programObject = linkProgram(kTextureVertexShader, kTextureFragmentShader);
  if (u->programObject == 0) {
    TAVLA_LOG(kLogError, "create program object error");
    return 0;
  }
  u->programObject1 = linkProgram(kColorVertexShader, kColorFragmentShader);
  if (u->programObject1 == 0) {
    TAVLA_LOG(kLogError, "create program object 1 error");
    return 0;
  }
  TAVLA_LOG(kLogInfo, "programObject=%u, programObject1=%u\n", u->programObject, u->programObject1);

  u->samplerLoc = glGetUniformLocation(u->programObject, "s_texture_background");
  u->frameBufferLineLoc = glGetUniformLocation(u->programObject, "s_texture_frame_buffer_line");
  u->flagLoc = glGetUniformLocation(u->programObject, "flag");
  u->a_position_location = glGetAttribLocation(u->programObject, "a_position");
  u->a_texture_location = glGetAttribLocation(u->programObject, "a_texCoord");
  g_aColorLocation = u->a_color_location = glGetAttribLocation(u->programObject1, "a_color");
  g_uColorLocation = u->u_color_location = glGetUniformLocation(u->programObject1, "u_color");
  g_aPositionLocation1 = u->a_position_location1 = glGetAttribLocation(u->programObject1, "a_position");
  check_GL_errors("glGetAttribLocation");
  TAVLA_LOG(kLogInfo, "programObject: a_position_location=%d", u->a_position_location);
  TAVLA_LOG(kLogInfo, "programObject: a_texture_location=%d", u->a_texture_location);
  TAVLA_LOG(kLogInfo, "programObject1: a_position_location1=%d", u->a_position_location1);
  TAVLA_LOG(kLogInfo, "programObject1: a_color_location=%d", u->a_color_location);

  int fboWidth = 0, fboHeight = 0;
  GetFBOInfo(0, 0, &fboWidth, &fboHeight);
  if (esContext->msaaEnabled) InitFBOArray_Multisample(esContext, &fboWidth, &fboHeight);
  InitFBO(esContext, fboWidth, fboHeight);
  InitFBO1(esContext, fboWidth, fboHeight);
  DrawManager* mgr = DrawManager::getInstance();
  if (mgr->m_Context != nullptr) {
    mgr->m_Context->curFboWidth = fboWidth;
    mgr->m_Context->curFboHeight = fboHeight;
  }
  TAVLA_GL(glClearColor(0.0f, 0.0f, 0.0f, 0.0f));

  SetTextureReleaser(&ReleasePageTexture);
  mgr->NotifyReLoadAllPngImage();
  ++g_generation;
  InvalidatePageLayer();
  mgr->glInitState = 1;
  ResetViewPortReport();

  TAVLA_GL(glDisable(GL_BLEND));
  TAVLA_GL(glDisable(GL_DEPTH_TEST));
  TAVLA_GL(glFinish());
  TAVLA_LOG(kLogInfo, "OpenGLRender::Init(%d) END\n", g_initCount++);
  return 1;
}

int OpenGLRender::UnInit(ESContext* esContext) {
  TAVLA_LOG(kLogInfo, "OpenGLRender::UnInit(%d)", g_uninitCount);
  if (esContext == nullptr) return 0;
  DrawManager* mgr = DrawManager::getInstance();
  if (mgr->glInitState != 1) {
    TAVLA_LOG(kLogWarn, "OpenGL Not Init, Return");
    return 0;
  }
  mgr->glInitState = 0;
  UserData* u = static_cast<UserData*>(esContext->userData);
  if (u == nullptr) return 0;
  check_GL_errors("clear gles source");
  mgr->glDeleteTexture(mgr->m_Context != nullptr ? mgr->m_Context->roomId : -1);
  SetTextureReleaser(nullptr);
  ReleaseReadBackBuffers();

  if (u->wb_texture != 0) TAVLA_LOG(kLogDebug, "Clear wb_texture Res");
  Release(&u->wb_texture, glDeleteTextures);
  ReleaseStrokeBatch();
  if (u->programObject != 0) {
    TAVLA_LOG(kLogDebug, "Clear programObject Res");
    TAVLA_GL(glDeleteProgram(u->programObject));
    u->programObject = static_cast<uint32_t>(-1);
  }
  if (u->programObject1 != 0) {
    TAVLA_LOG(kLogDebug, "Clear programObject1 Res");
    TAVLA_GL(glDeleteProgram(u->programObject1));
    u->programObject1 = static_cast<uint32_t>(-1);
  }
  if (u->fbo != 0) TAVLA_LOG(kLogDebug, "Clear FBO Res");
  Release(&u->frame_buffer_texture, glDeleteTextures);
  Release(&u->depthRenderBuffer, glDeleteRenderbuffers);
  Release(&u->fbo, glDeleteFramebuffers);
  if (u->fbo1 != 0) TAVLA_LOG(kLogDebug, "Clear FBO1 Res");
  Release(&u->frame_buffer_texture1, glDeleteTextures);
  Release(&u->depthRenderBuffer1, glDeleteRenderbuffers);
  Release(&u->fbo1, glDeleteFramebuffers);
  if (u->multisample_fbo[0] != 0) {
    TAVLA_LOG(kLogDebug, "delete fboNum=%d", 2);
    for (int i = 0; i < 2; ++i) {
      Release(&u->multisample_rbo_color[i], glDeleteRenderbuffers);
      Release(&u->multisample_rbo_depth[i], glDeleteRenderbuffers);
    }
    TAVLA_GL(glDeleteFramebuffers(2, u->multisample_fbo));
  }
  check_GL_errors("glDelete");
  TAVLA_GL(glFinish());
  delete u;
  esContext->userData = nullptr;
  TAVLA_LOG(kLogInfo, "OpenGLRender::UnInit(%d) END", g_uninitCount++);
  return 1;
}

void CheckReInitFBO(int width, int height) {
  int fboWidth = 0, fboHeight = 0;
  GetFBOInfo(width, height, &fboWidth, &fboHeight);
  DrawManager* mgr = DrawManager::getInstance();
  DrawContext* ctx = mgr->m_Context;
  if (ctx == nullptr || (ctx->curFboWidth >= fboWidth && ctx->curFboHeight >= fboHeight)) return;
  TAVLA_LOG(kLogInfo, "CheckReInitFBO: ReCreate FBO(%d, %d)", fboWidth, fboHeight);
  ESContext* es = mgr->esContext;
  if (es == nullptr || es->userData == nullptr) return;
  if (es->msaaEnabled) InitFBOArray_Multisample(es, &fboWidth, &fboHeight);
  InitFBO(es, fboWidth, fboHeight);
  InitFBO1(es, fboWidth, fboHeight);
  ctx->curFboWidth = fboWidth;
  ctx->curFboHeight = fboHeight;
}

}  // namespace tavla
