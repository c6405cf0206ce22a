// Text marks: rendered into a texture once and drawn from it until the text
// changes.
#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "DrawContext.h"
#include "DrawManager.h"
#include "FileService.h"
#include "GLDrawData.h"
#include "ServiceManage.h"
#include "font/FontFallback.h"
#include "font/FontFreeType.h"
#include "font/FontPath.h"
#include "font/UTF8StrToUnicode.h"
#include "opengles/ESContext.h"
#include "render/FrameDraw.h"
#include "render/GLErrors.h"
#include "render/Rasterizer.h"
#include "render/Textures.h"
#include "render/UserData.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

// An explicit fontPath wins. Otherwise the font name is resolved against the data folder, which
// comes from FileService when ServiceManage has none. A name holding a separator or a colon is
// taken as a path and is not looked up among the installed fonts. If that lookup finds nothing,
// the missing file's path still goes back, and the failure shows when the font is loaded.
std::string FontFileOf(const GLFontInfo& font) {
  if (!font.fontPath.empty()) return font.fontPath;
  std::string data = ServiceManage::getInstance()->getDataPath();
  if (data.empty()) data = FileService::getInstance()->GetDataPath();
  std::string path = ResolveFontPath(data, font.fontType);
  // A font named by a peer need not be in our data folder (Windows peers
  // name "msyh.ttc"): an installed font shows the text instead.
  if (!path.empty() && !std::filesystem::exists(path) && font.fontType.find_first_of("/\\:") == std::string::npos) {
    const std::string installed = FindInstalledFont(font.fontType);
    if (!installed.empty()) return installed;
  }
  return path;
}

// Back to the flat-colour program after a failure.
int Fail(UserData* u, GLDrawData* s) {
  TAVLA_GL(glUseProgram(u->programObject1));
  TAVLA_GL(glEnableVertexAttribArray(u->a_position_location1));
  s->isShow = 0;
  return -1;
}

}  // namespace

// Works in two stages: build the texture if there is none, then draw it as a quad. Returns 0 when
// the text was drawn or is empty, -1 on failure.
int drawTextFont(ESContext* esContext, GLDrawData* s) {
  auto* u = static_cast<UserData*>(esContext->userData);
  if (u == nullptr) return -1;
  GLFontInfo* font = s->fontInfo;
  if (font == nullptr) {
    TAVLA_LOG(kLogError, "Error: Draw Type is FONT, But m_pFont is NULL");
    return -1;
  }
  if (font->isChanged == 1) {
    if (font->textureId > 0) {
      GLuint old = static_cast<GLuint>(font->textureId);
      TAVLA_GL(glDeleteTextures(1, &old));
      font->textureId = -1;
    }
    // Nothing in GL has been switched yet, so a plain return is enough. isChanged stays 1 until
    // there is text to render.
    if (font->fontText.empty()) return 0;
    // Cleared before rendering, yet a failed attempt is not final: textureId stays below 1, so the
    // next call tries again.
    font->isChanged = 0;
  } else if (font->fontText.empty()) {
    return 0;
  }
  // From here on each way out must enable this array again: Fail does it on errors, the end of the
  // drawing block on success.
  TAVLA_GL(glDisableVertexAttribArray(u->a_position_location1));

  if (font->textureId < 1) {
    TAVLA_LOG(kLogDebug, "Draw(%d) texture not load, need load font texture", g_drawCount);
    DrawContext* ctx = DrawManager::getInstance()->m_Context;
    FontFreeType* face = ctx != nullptr ? ctx->loadFontObject(FontFileOf(*font), s->lineSize) : nullptr;
    if (face == nullptr) {
      TAVLA_LOG(kLogError, "Draw(%d) Error: loadFontObject failid", g_drawCount);
      return Fail(u, s);
    }
    const int n = static_cast<int>(font->fontText.size());
    // The first pass, without an output buffer, gives the count that sizes the vector; the second
    // fills it. The extra zero element ends the text.
    const int units = UTF8StrToUnicode(font->fontText.c_str(), n, nullptr);
    std::vector<uint16_t> text(static_cast<size_t>(units) + 1, 0);
    UTF8StrToUnicode(font->fontText.c_str(), n, text.data());
    GlyphTextStyle style;
    style.color = static_cast<uint32_t>(s->color);
    style.areaWidth = s->drawAreaWidth;
    // Maps x from -1..1 to pixels: x = -0.5 in an area 800 wide gives 0.25 * 800 = 200.
    style.left = s->points.empty() ? 0 : static_cast<int32_t>((s->points[0] + 1) / 2 * s->drawAreaWidth);
    ImageData image;
    float tu = 0, tv = 0;
    const bool rendered = face->getGlyphTextImage(text.data(), &image, &style);
    const int texture = rendered ? load_font_into_texture(&image, &tu, &tv) : -1;
    if (texture < 1) {
      TAVLA_LOG(kLogError, "Draw(%d) Error: load_font_into_texture faild", g_drawCount);
      return Fail(u, s);
    }
    font->textureId = texture;
    font->textureWidth = tu;
    font->textureHeight = tv;
    s->points.resize(4);
    const float aw = s->drawAreaWidth, ah = s->drawAreaHeight;
    if (aw > 0 && ah > 0) {
      // Derives the lower right corner from the image's pixel size, with y turned to run
      // downwards. In an 800 x 600 area, a mark at (-0.5, 0.5) starts at pixel (200, 150); a 100 x
      // 60 image ends at (300, 210), which is stored as (-0.25, 0.3).
      const float X0 = (s->points[0] + 1) * aw / 2, Y0 = (1 - s->points[1]) * ah / 2;
      const float X1 = X0 + image.width, Y1 = Y0 + image.height;
      s->points[2] = 2 * X1 / aw - 1;
      s->points[3] = 1 - 2 * Y1 / ah;
    }
  }

  if (font->textureId > 0) {
    // When the texture is reused, the corner comes from the call that made it. The conversion runs
    // on a copy, so the stored points stay in page terms for the next draw.
    float p[4] = {s->points[0], s->points[1], s->points[2], s->points[3]};
    DrawManager::getInstance()->pageToGL(p, 4);
    const float quad[12] = {p[0], p[1], 0, p[0], p[3], 0, p[2], p[3], 0, p[2], p[1], 0};
    const float u1 = font->textureWidth, v1 = font->textureHeight;
    // Same corner order as quad: v runs from 0 at p[1] to v1 at p[3], so the image's first row
    // lies on the p[1] edge.
    const float tex[8] = {0, 0, 0, v1, u1, v1, u1, 0};
    TAVLA_GL(glUseProgram(u->programObject));
    // These pointers go to local arrays that GL reads during glDrawElements, so both must live
    // until then and no GL_ARRAY_BUFFER may be bound.
    TAVLA_GL(glVertexAttribPointer(u->a_position_location, 3, GL_FLOAT, GL_FALSE, 0, quad));
    TAVLA_GL(glVertexAttribPointer(u->a_texture_location, 2, GL_FLOAT, GL_FALSE, 0, tex));
    TAVLA_GL(glActiveTexture(GL_TEXTURE0));
    TAVLA_GL(glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(font->textureId)));
    TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
    TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
    TAVLA_GL(glUniform1i(u->samplerLoc, 0));
    TAVLA_GL(glEnableVertexAttribArray(u->a_position_location));
    TAVLA_GL(glEnableVertexAttribArray(u->a_texture_location));
    EnableSourceOverBlend();
    TAVLA_GL(glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kQuadIndices));
    // Undoes the textured setup and returns to the flat-colour program that the strokes draw with.
    TAVLA_GL(glDisable(GL_BLEND));
    TAVLA_GL(glDisableVertexAttribArray(u->a_position_location));
    TAVLA_GL(glDisableVertexAttribArray(u->a_texture_location));
    TAVLA_GL(glUseProgram(u->programObject1));
    TAVLA_GL(glEnableVertexAttribArray(u->a_position_location1));
  }
  TAVLA_LOG(kLogTrace, "drawTextFont fonttextid = %d end", font->textureId);
  return 0;
}

}  // namespace tavla
