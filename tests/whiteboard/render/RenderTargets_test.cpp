/*
 * Checks how render target sizes are chosen, that the targets can be built and rebuilt in a live
 * GL context, and how GL errors are logged. The size tests make no GL calls; the others work on
 * es_ and the user_ record, where the names of the created GL objects are found. The multisample
 * targets are built first: their call takes the size by address, and the single-sample targets are
 * then given the same variables.
 */
#include "render/RenderTargets.h"

#include <gtest/gtest.h>

#include <string>

#include "../LogCapture.h"
#include "GLFixture.h"
#include "render/GLErrors.h"

namespace {

using tavlatest::LogCapture;

TEST(RenderTargetSizes, GLVersionNumber) {
  // The first number in the text counts and later ones, such as 470.1, are ignored; with no
  // number, or null, the answer is 2.0.
  EXPECT_FLOAT_EQ(tavla::ParseGLESVersion("4.6.0 NVIDIA 470.1"), 4.6f);
  EXPECT_FLOAT_EQ(tavla::ParseGLESVersion("3.0 Mesa 22.3.6"), 3.0f);
  EXPECT_FLOAT_EQ(tavla::ParseGLESVersion("2.1 Mesa 22.3.6"), 2.1f);
  EXPECT_FLOAT_EQ(tavla::ParseGLESVersion("OpenGL ES 3.2 Mesa"), 3.2f);
  EXPECT_FLOAT_EQ(tavla::ParseGLESVersion("no digits"), 2.0f);
  EXPECT_FLOAT_EQ(tavla::ParseGLESVersion(nullptr), 2.0f);
}

TEST(RenderTargetSizes, PowersOfTwoOfAtLeast512) {
  const struct {
    int w, h, fw, fh, ret;
  } cases[] = {
      {0, 0, 2048, 2048, 0},   {0, 700, 2048, 2048, 0}, {300, 700, 512, 1024, 1},
      {513, 512, 1024, 512, 1}, {1920, 1080, 2048, 2048, 1}, {2100, 600, 4096, 1024, 1},
  };
  for (const auto& c : cases) {
    int fw = -1, fh = -1;
    // Each side is rounded up by itself: 300 x 700 gives 512 x 1024. A zero side returns 0, yet
    // the outputs are still written, as 2048 x 2048.
    EXPECT_EQ(tavla::GetFBOInfo(c.w, c.h, &fw, &fh), c.ret) << c.w << "x" << c.h;
    EXPECT_EQ(fw, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(fh, c.fh) << c.w << "x" << c.h;
  }
  int fw = 0, fh = 0;
  // With two sizes the larger of each side counts: 1500 and 2000 both become 2048. A size with a
  // zero side is left out, so the next call has none left and returns 0, while the third uses 600
  // x 100 alone.
  EXPECT_EQ(tavla::GetFBOInfo(300, 2000, 1500, 100, &fw, &fh), 1);
  EXPECT_EQ(fw, 2048);
  EXPECT_EQ(fh, 2048);
  EXPECT_EQ(tavla::GetFBOInfo(0, 2000, 1500, 0, &fw, &fh), 0);
  EXPECT_EQ(fw, 2048);
  EXPECT_EQ(tavla::GetFBOInfo(0, 0, 600, 100, &fw, &fh), 1);
  EXPECT_EQ(fw, 1024);
  EXPECT_EQ(fh, 512);

  EXPECT_EQ(NextPowerOfTwo(-5), 1);
  EXPECT_EQ(NextPowerOfTwo(1), 1);
  EXPECT_EQ(NextPowerOfTwo(1025), 2048);
}

class RenderTargetsTest : public tavlatest::GLFixture {};

// Leaves framebuffer 0 bound, not the one bound before, so a caller must bind its own target again
// afterwards.
GLint Attached(GLuint fbo, GLenum attachment) {
  GLint name = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return name;
}

TEST_F(RenderTargetsTest, MesaTakesTheMultisamplePathAndBuildsEveryTarget) {
  EXPECT_GE(tavla::GetGLESVersion(), tavla::kMultisampleGLVersion);
  ASSERT_TRUE(tavla::LoadMultisampleEntryPoints());

  int w = 2048, h = 2048;
  ASSERT_EQ(tavla::InitFBOArray_Multisample(&es_, &w, &h), 1);
  ASSERT_EQ(tavla::InitFBO(&es_, w, h), 1);
  ASSERT_EQ(tavla::InitFBO1(&es_, w, h), 1);

  // Grown as a surface of 2100 x 600 asks: one side shrinks, one grows.
  w = 4096, h = 1024;
  ASSERT_EQ(tavla::InitFBOArray_Multisample(&es_, &w, &h), 1);
  ASSERT_EQ(tavla::InitFBO(&es_, w, h), 1);
  ASSERT_EQ(tavla::InitFBO1(&es_, w, h), 1);
  // One colour and one depth buffer, from different array entries; their size shows that the
  // second round replaced the 2048 x 2048 storage.
  for (GLuint rbo : {user_.multisample_rbo_color[0], user_.multisample_rbo_depth[1]}) {
    GLint samples = 0, width = 0, height = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, rbo);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    EXPECT_EQ(samples, tavla::kMultisampleCount);
    EXPECT_EQ(width, 4096);
    EXPECT_EQ(height, 1024);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);

  // Each single-sample target keeps its own texture and depth buffer.
  EXPECT_NE(user_.fbo, user_.fbo1);
  EXPECT_EQ(Attached(user_.fbo, GL_COLOR_ATTACHMENT0), static_cast<GLint>(user_.frame_buffer_texture));
  EXPECT_EQ(Attached(user_.fbo, GL_DEPTH_ATTACHMENT), static_cast<GLint>(user_.depthRenderBuffer));
  EXPECT_EQ(Attached(user_.fbo1, GL_COLOR_ATTACHMENT0), static_cast<GLint>(user_.frame_buffer_texture1));
  EXPECT_EQ(Attached(user_.fbo1, GL_DEPTH_ATTACHMENT), static_cast<GLint>(user_.depthRenderBuffer1));

  // A multisampled frame resolves into the single-sample target.
  glBindFramebuffer(GL_FRAMEBUFFER, user_.multisample_fbo[0]);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, user_.multisample_fbo[0]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, user_.fbo);
  tavla::_glBlitFramebuffer(0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // glReadPixels can't read a multisampled framebuffer, hence the blit first. Binding
  // GL_FRAMEBUFFER points both reading and drawing at the resolved target.
  glBindFramebuffer(GL_FRAMEBUFFER, user_.fbo);
  unsigned char pixel[4] = {};
  glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[2], 255);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTargetsTest, InvalidSizesAndMissingRecordChangeNothing) {
  {
    LogCapture log;
    EXPECT_EQ(tavla::InitFBO(&es_, 0, 512), 0);
    int w = 512, h = -1;
    EXPECT_EQ(tavla::InitFBOArray_Multisample(&es_, &w, &h), 0);
    EXPECT_NE(log.Take().find("ERROR: InitFBO Params Invalid"), std::string::npos);
  }
  EXPECT_EQ(user_.fbo, 0u);
  EXPECT_EQ(user_.multisample_fbo[0], 0u);
  // The size is valid here, so only the missing record can make the call fail.
  es_.userData = nullptr;
  EXPECT_EQ(tavla::InitFBO1(&es_, 512, 512), 0);
}

TEST_F(RenderTargetsTest, GLErrorsAreDrainedAndLoggedUnderTheCallsText) {
  LogCapture log;
  TAVLA_GL(glEnable(0x1234));
  TAVLA_GL(glBindTexture(GL_TEXTURE_2D, 0));
  const std::string text = log.Take();
  EXPECT_NE(text.find("[50]GL error: 'glEnable(0x1234)' -> GL_INVALID_ENUM"), std::string::npos) << text;
  // The second call is valid; had the first error stayed queued, it would have been logged under
  // glBindTexture's text.
  EXPECT_EQ(text.find("glBindTexture"), std::string::npos) << text;
}

TEST_F(RenderTargetsTest, WithoutDebugLoggingErrorsWaitForTheStagesCheck) {
  tavla::SetTraceFlag(1, nullptr, tavla::kLogInfo);
  TAVLA_GL(glEnable(0x1234));
  TAVLA_GL(glBindTexture(GL_TEXTURE_2D, 0));
  // At this log level the macro leaves errors queued in GL, so the stage check has to clear them.
  // The last glGetError, still finding GL_INVALID_ENUM, shows that the macro didn't take it.
  tavla::check_GL_errors("stage");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  TAVLA_GL(glEnable(0x1234));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  tavla::SetTraceFlag(0, nullptr, tavla::kLogError);
}

}  // namespace
