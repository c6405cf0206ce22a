#include "render/OpenGLRender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../EngineFixture.h"
#include "../LogCapture.h"
#include "../TempDir.h"
#include "DocInfo.h"
#include "GLFixture.h"
#include "PageInfo.h"
#include "font/FontFreeType.h"
#include "image/Base64.h"
#include "image/PngImage.h"
#include "render/RenderTargets.h"
#include "render/Textures.h"
#include "render/UserData.h"

namespace {

using tavlatest::LogCapture;
using tavlatest::TempDir;

constexpr int64_t kRoom = 7;
constexpr int32_t kDoc = 2000;  // above the whiteboard ids

class OpenGLRenderTest : public tavlatest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(qortest::Xvfb::Ensure()) << "Xvfb could not be started";
    es = mgr->esContext;
    ASSERT_EQ(InitGL(es), 0);
    es->userData = new UserData();
    mgr->NewRoom(kRoom);
    mgr->NewDoc(kRoom, kDoc, 3, "doc.pdf", "http://127.0.0.1/doc", "owner", 1);
  }
  void TearDown() override {
    tavla::OpenGLRender::UnInit(es);
    delete static_cast<UserData*>(es->userData);
    es->userData = nullptr;
    ReleaseEGL(es);
    EngineTest::TearDown();
  }
  UserData* user() const { return static_cast<UserData*>(es->userData); }
  tavla::PageInfo* page(int id) { return mgr->getPageInfo(kRoom, kDoc, id); }
  std::string Png(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3, 90);
    ImageData image;
    image.width = w;
    image.height = h;
    image.format = 2;
    image.pixels = rgb.data();
    image.ownsPixels = 0;
    const std::string path = dir_.File("page.png");
    EXPECT_EQ(write_png(path.c_str(), &image), 0);
    return path;
  }
  GLuint NewTexture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
  }

  ESContext* es = nullptr;
  TempDir dir_;
};

TEST_F(OpenGLRenderTest, InitChoosesItsPathByVersionAndFillsTheRecord) {
  const char* override = std::getenv("MESA_GL_VERSION_OVERRIDE");
  if (override == nullptr) {
    EXPECT_EQ(tavlatest::RunSelf("OpenGLRenderTest.InitChoosesItsPathByVersionAndFillsTheRecord",
                                 "MESA_GL_VERSION_OVERRIDE=2.1"),
              0);
  }
  const bool multisample = override == nullptr;
  ASSERT_EQ(tavla::OpenGLRender::Init(es), 1);
  EXPECT_EQ(mgr->glInitState.load(), 1);
  EXPECT_EQ(es->msaaEnabled, multisample ? 1 : 0);
  EXPECT_EQ(es->pboReadBack, 1);
  UserData* u = user();
  EXPECT_NE(u->programObject, 0u);
  EXPECT_NE(u->programObject1, 0u);
  EXPECT_GE(u->samplerLoc, 0);
  EXPECT_GE(u->flagLoc, 0);
  EXPECT_GE(u->a_position_location, 0);
  EXPECT_GE(u->a_texture_location, 0);
  EXPECT_GE(u->a_position_location1, 0);
  EXPECT_EQ(tavla::g_uColorLocation, u->u_color_location);
  EXPECT_GE(u->u_color_location, 0);
  EXPECT_EQ(tavla::g_aPositionLocation1, u->a_position_location1);
  EXPECT_EQ(u->multisample_fbo[0] != 0, multisample);
  EXPECT_NE(u->fbo, 0u);
  EXPECT_NE(u->fbo1, 0u);
  EXPECT_EQ(mgr->m_Context->curFboWidth, 2048);
  EXPECT_EQ(mgr->m_Context->curFboHeight, 2048);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
}

TEST_F(OpenGLRenderTest, InitForgetsTexturesOfTheOldContextWithoutDeletingNewOnes) {
  // A name of the new context that an old page still remembers.
  const GLuint live = NewTexture();
  page(2)->setTextureId(static_cast<int32_t>(live));
  mgr->loadingTextureId = 5;
  ASSERT_EQ(tavla::OpenGLRender::Init(es), 1);
  EXPECT_EQ(page(2)->getTextureId(), 0);
  EXPECT_EQ(mgr->loadingTextureId, 0u);
  EXPECT_EQ(glIsTexture(live), GL_TRUE);
}

TEST_F(OpenGLRenderTest, UnInitReleasesOnceThenReportsNothingToDo) {
  ASSERT_EQ(tavla::OpenGLRender::Init(es), 1);
  const int texture = tavla::load_png_into_texture(Png(100, 50).c_str(), kRoom, kDoc, tavla::kFileTypePng);
  ASSERT_GT(texture, 0);
  page(1)->setTextureId(texture);
  const GLuint fbo = user()->fbo;

  EXPECT_EQ(tavla::OpenGLRender::UnInit(es), 1);
  EXPECT_EQ(es->userData, nullptr);
  EXPECT_EQ(mgr->glInitState.load(), 0);
  EXPECT_EQ(page(1)->getTextureId(), 0);
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(texture)), GL_FALSE);
  EXPECT_EQ(glIsFramebuffer(fbo), GL_FALSE);

  LogCapture log;
  EXPECT_EQ(tavla::OpenGLRender::UnInit(es), 0);
  EXPECT_NE(log.Take().find("OpenGL Not Init, Return"), std::string::npos);
}

TEST_F(OpenGLRenderTest, TargetsGrowOnlyPastTheirSize) {
  ASSERT_EQ(tavla::OpenGLRender::Init(es), 1);
  const GLuint fbo = user()->fbo;
  tavla::CheckReInitFBO(1920, 1080);
  EXPECT_EQ(user()->fbo, fbo);
  EXPECT_EQ(mgr->m_Context->curFboWidth, 2048);

  tavla::CheckReInitFBO(2100, 600);
  EXPECT_EQ(mgr->m_Context->curFboWidth, 4096);
  EXPECT_EQ(mgr->m_Context->curFboHeight, 1024);
  GLint width = 0, height = 0;
  glBindTexture(GL_TEXTURE_2D, user()->frame_buffer_texture1);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  EXPECT_EQ(width, 4096);
  EXPECT_EQ(height, 1024);
  glBindRenderbuffer(GL_RENDERBUFFER, user()->multisample_rbo_color[0]);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  EXPECT_EQ(width, 4096);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

TEST_F(OpenGLRenderTest, PageLoaderReportsSizeToTheDocumentOrTheLoadingRecord) {
  const std::string png = Png(1000, 600);
  const int texture = tavla::load_png_into_texture(png.c_str(), kRoom, kDoc, tavla::kFileTypePng);
  ASSERT_GT(texture, 0);
  tavla::DocInfo* doc = mgr->getDocInfo(kRoom, kDoc);
  EXPECT_EQ(doc->imageWidth, 1000);
  EXPECT_EQ(doc->imageHeight, 600);
  EXPECT_FLOAT_EQ(doc->scaleX, 0.9765625f);
  EXPECT_FLOAT_EQ(doc->scaleY, 0.5859375f);

  {
    LogCapture log;
    EXPECT_GT(tavla::load_png_into_texture(png.c_str(), -1, -1, tavla::kFileTypePng), 0);
    EXPECT_NE(log.Take().find("Error: setDocInfoScale failed"), std::string::npos);
  }
  const int loading = tavla::load_png_into_texture(png.c_str(), tavla::kLoadingImageId, tavla::kLoadingImageId,
                                                   tavla::kFileTypePng);
  EXPECT_EQ(mgr->loadingImage.m_textureId, loading);
  EXPECT_EQ(mgr->loadingImage.width, 1000);
  EXPECT_FLOAT_EQ(mgr->loadingImage.texScaleY, 0.5859375f);
}

TEST_F(OpenGLRenderTest, FreeLastPageKeepsOnlyTheShownPagesTexture) {
  tavla::DrawContext* ctx = mgr->m_Context;
  const GLuint texture = NewTexture();
  page(2)->setTextureId(static_cast<int32_t>(texture));

  ctx->lastRoomId = -1;  // right after start-up
  tavla::FreeLastPage(ctx);
  ctx->lastRoomId = kRoom;
  ctx->lastDocId = 0;  // a whiteboard
  tavla::FreeLastPage(ctx);
  EXPECT_EQ(page(2)->getTextureId(), static_cast<int32_t>(texture));
  {
    LogCapture log;
    ctx->lastDocId = kDoc;
    ctx->lastPageId = 99;
    tavla::FreeLastPage(ctx);
    EXPECT_NE(log.Take().find("Waring: pPI=NULL,FreeLastPage(7,2000,99) failed"), std::string::npos);
  }
  ctx->lastPageId = 2;
  tavla::FreeLastPage(ctx);
  EXPECT_EQ(page(2)->getTextureId(), 0);
  EXPECT_EQ(glIsTexture(texture), GL_FALSE);
}

TEST_F(OpenGLRenderTest, FontObjectIsKeptWhilePathAndSizeStay) {
  std::filesystem::create_directory(dir_.File("font"));
  const std::string font = dir_.File("font/DejaVuSans.ttf");
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font);
  tavla::DrawContext* ctx = mgr->m_Context;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ctx->loadFontObject(dir_.File("font/msyh.ttc"), 20), nullptr);
  EXPECT_EQ(ctx->m_pFont, nullptr);
  FontFreeType* first = ctx->loadFontObject(font, 20);
  FontFreeType* again = ctx->loadFontObject(font, 20);
  FontFreeType* bigger = ctx->loadFontObject(font, 30);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(again, first);
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger->fontSize, 30);
  EXPECT_EQ(ctx->m_pFont, bigger);
}

}  // namespace

namespace {

// Both programs draw: a texture through the quad program, a colour through
// the flat one, into the single-sample target.
TEST_F(OpenGLRenderTest, ProgramsDrawTexturesAndFlatColour) {
  ASSERT_EQ(tavla::OpenGLRender::Init(es), 1);
  UserData* u = user();
  glBindFramebuffer(GL_FRAMEBUFFER, u->fbo);
  glViewport(0, 0, 64, 64);
  glClear(GL_COLOR_BUFFER_BIT);

  const unsigned char green[4] = {0, 200, 0, 255};
  tavla::ImageTexture image;
  image.imgWidth = 1;
  image.imgHeight = 1;
  char text[16];
  base64_encode(text, green, 4);
  ASSERT_FALSE(tavla::load_image_into_texture(text, &image, tavla::kImageBase64Rgba));

  const float quad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glUseProgram(u->programObject);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(image.m_textureId));
  glUniform1i(u->samplerLoc, 0);
  glUniform1i(u->flagLoc, 1);
  glVertexAttribPointer(u->a_position_location, 3, GL_FLOAT, GL_FALSE, 0, quad);
  glVertexAttribPointer(u->a_texture_location, 2, GL_FLOAT, GL_FALSE, 0, uv);
  glEnableVertexAttribArray(u->a_position_location);
  glEnableVertexAttribArray(u->a_texture_location);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(u->a_position_location);
  glDisableVertexAttribArray(u->a_texture_location);
  unsigned char pixel[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[1], 200);

  // The left half in the stroke colour.
  const float left[] = {-1, -1, 0, -1, -1, 1, 0, 1};
  glUseProgram(u->programObject1);
  glUniform4f(tavla::g_uColorLocation, 1.0f, 0.0f, 0.0f, 1.0f);
  glVertexAttribPointer(tavla::g_aPositionLocation1, 2, GL_FLOAT, GL_FALSE, 0, left);
  glEnableVertexAttribArray(tavla::g_aPositionLocation1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(tavla::g_aPositionLocation1);
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  glReadPixels(50, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[1], 200);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
