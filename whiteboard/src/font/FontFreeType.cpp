/*
 * Turns UTF-16 text into an RGBA image with FreeType and keeps the library alive as long as a font
 * object needs it. createFontObject reads the font file, opens a face on those bytes and sets its
 * size. getGlyphTextImage then draws glyph by glyph onto a canvas in the frame buffer and packs
 * the used part into the RGB frame buffer, which the result points at. g_liveFonts counts the
 * objects: with none left doneFreeType releases the library at once, otherwise the last destructor
 * does.
 */
#include "font/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "font/FontFallback.h"
#include "render/FrameBuffers.h"
#include "utility/PrintLog.h"

namespace {

FT_Library g_library = nullptr;
bool g_libraryReady = false;
// Faces die with their library, so the library outlives the last font.
int g_liveFonts = 0;
bool g_doneRequested = false;

void ReleaseLibrary() {
  // The fallback faces were opened in g_library, so they must close before FT_Done_FreeType
  // destroys it. Clearing the flags lets a later initFreeType start a new library.
  tavla::ReleaseFallbackFaces();
  FT_Done_FreeType(g_library);
  g_library = nullptr;
  g_libraryReady = false;
  g_doneRequested = false;
}

// 4096 * 2048 pixels of 4 bytes take 33,554,432 bytes in either buffer. The drawing code checks
// positions against the canvas size, not the buffer size, so a larger canvas has to be stopped
// here.
static_assert(int64_t{kGlyphCanvasWidth} * kGlyphCanvasHeight * 4 <= kFrameBufferBytes,
              "the glyph canvas lives in the frame buffer");
static_assert(int64_t{kGlyphCanvasWidth} * kGlyphCanvasHeight * 4 <= kFrameBufferRGBBytes,
              "the finished glyph image lives in the RGB frame buffer");

}  // namespace

bool FontFreeType::initFreeType() {
  if (g_libraryReady) return true;
  if (FT_Init_FreeType(&g_library) != 0) {
    TAVLA_LOG(tavla::kLogError, "FT_Init_FreeType failed\n");
    return false;
  }
  g_libraryReady = true;
  return true;
}

FT_Library FontFreeType::library() {
  initFreeType();
  return g_library;
}

void FontFreeType::doneFreeType() {
  if (!g_libraryReady) return;
  if (g_liveFonts > 0) {
    g_doneRequested = true;
    return;
  }
  ReleaseLibrary();
}

std::unique_ptr<FontFreeType> FontFreeType::createFontObject(const std::string& path, int size) {
  TAVLA_LOG(tavla::kLogTrace, "createFontObject(%s, %d)", path.c_str(), size);
  FileData file = get_file_data(path.c_str());
  if (file.error != 0) {
    TAVLA_LOG(tavla::kLogError, "fontName %s is not found, error=%d", path.c_str(), file.error);
    return nullptr;
  }
  int failure = 0;
  FT_Face face = nullptr;
  FontFreeType* font = nullptr;
  const FT_Error err = FT_New_Memory_Face(library(), file.data, file.size, 0, &face);
  if (err == FT_Err_Unknown_File_Format) {
    TAVLA_LOG(tavla::kLogError, "the font file %s could be opened and read, its font format is unsupported",
              path.c_str());
    failure = -1;
  } else if (err != 0) {
    TAVLA_LOG(tavla::kLogError,
              "the font file %s could not be opened or read, or that it is broken,error=%d", path.c_str(),
              err);
    failure = -2;
  } else {
    // FreeType reads a memory face from the caller's bytes without copying them, so the object
    // takes over the file data and holds it as long as the face.
    font = new (std::nothrow) FontFreeType(file);
    if (font == nullptr) failure = -4;
    else ++g_liveFonts;
  }
  if (failure != 0) {
    TAVLA_LOG(tavla::kLogError, "Error: Catch Excetion %d", failure);
    release_file_data(&file);
    if (failure == -4) FT_Done_Face(face);
    TAVLA_LOG(tavla::kLogError, "Error: Catch Excetion %d END", failure);
    return nullptr;
  }
  TAVLA_LOG(tavla::kLogDebug, "FontFreeType()");
  font->face = face;
  font->fontName = path;
  font->setFontSize(size <= kGlyphMinSize ? kGlyphDefaultSize : size);
  return std::unique_ptr<FontFreeType>(font);
}

FontFreeType::~FontFreeType() {
  TAVLA_LOG(tavla::kLogDebug, "~FontFreeType()");
  if (face != nullptr) {
    TAVLA_LOG(tavla::kLogDebug, "~FontFreeType() FT_Done_Face");
    // The face still refers to the bytes in fileData, so it closes before they are released.
    FT_Done_Face(face);
    TAVLA_LOG(tavla::kLogDebug, "~FontFreeType() FT_Done_Face end");
  }
  TAVLA_LOG(tavla::kLogDebug, "~FontFreeType() release_file_data");
  release_file_data(&fileData);
  TAVLA_LOG(tavla::kLogDebug, "~FontFreeType() release_file_data end");
  if (--g_liveFonts == 0 && g_doneRequested) ReleaseLibrary();
}

bool FontFreeType::setFontSize(int size) {
  TAVLA_LOG(tavla::kLogDebug, "setFontSize, &face=0x%p\n", static_cast<void*>(face));
  if (face == nullptr) {
    TAVLA_LOG(tavla::kLogDebug, "Error: setFontSize, FT_face == NULL, Is Not Init\n");
    return false;
  }
  // FreeType counts sizes in 1/64 units: 24 is passed as 1536. fontSize follows only on success,
  // so after a failure it keeps the earlier value.
  if (FT_Set_Char_Size(face, size * 64, size * 64, 72, 72) != 0) {
    TAVLA_LOG(tavla::kLogError, "an error occurs when trying to set the pixel size to a value");
    return false;
  }
  fontSize = size;
  return true;
}

bool FontFreeType::getGlyphTextImage(const uint16_t* text, ImageData* out, const GlyphTextStyle* style) {
  if (face == nullptr) {
    TAVLA_LOG(tavla::kLogDebug, "Error: FT_face == NULL, Is Not Init\n");
    return false;
  }
  // Without a style, 255 leaves the three upper bytes zero, which is black. 0xFF8000FF would give
  // r 255, g 128, b 0.
  const uint32_t color = style != nullptr ? style->color : 255;
  const uint8_t r = static_cast<uint8_t>(color >> 24);
  const uint8_t g = static_cast<uint8_t>(color >> 16);
  const uint8_t b = static_cast<uint8_t>(color >> 8);

  uint8_t* canvas = g_pFrameBuffer;
  constexpr size_t kCanvasStride = size_t{kGlyphCanvasWidth} * 4;
  std::memset(canvas, 0, kCanvasStride * kGlyphCanvasHeight);
  if (face->glyph == nullptr) return false;
  std::set<FT_Face> sized;  // fallback faces set to this size

  int x = 0, y = 0, maxX = 0;
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  // The descender is negative below the baseline, so subtracting it adds its depth: 1216 and -320
  // in 1/64 pixels give 1536 >> 6 = 24 pixels per line.
  const int lineHeight = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
  for (const uint16_t* unit = text; unit != nullptr && *unit != 0; ++unit) {
    if (*unit == 10) {
      x = 0;
      y += lineHeight;
      continue;
    }
    FT_Face glyphFace = face;
    FT_UInt index = FT_Get_Char_Index(face, *unit);
    // A glyph the font lacks comes from an installed font that has it, at
    // the same size, on the same baseline.
    if (index == 0 && *unit >= 0x20) {
      // With no fallback face the index stays 0, and the font's own missing-glyph shape is drawn.
      if (FT_Face fallback = tavla::FallbackFaceFor(library(), *unit)) {
        // Fallback faces are shared between font objects and may still carry another size, so the
        // first use in each call sets it again.
        if (sized.insert(fallback).second) FT_Set_Char_Size(fallback, fontSize * 64, fontSize * 64, 72, 72);
        glyphFace = fallback;
        index = FT_Get_Char_Index(fallback, *unit);
      }
    }
    FT_GlyphSlot slot = glyphFace->glyph;
    if (slot == nullptr || FT_Load_Glyph(glyphFace, index, FT_LOAD_RENDER) != 0) continue;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      // bitmap_top is the height of the bitmap's top row above the baseline. On a line starting at
      // y 24 with ascent 19, a glyph with bitmap_top 14 starts at row 24 + 19 - 14 = 29.
      const int cy = y + static_cast<int>(row) + ascent - slot->bitmap_top;
      if (cy < 0 || cy >= kGlyphCanvasHeight) continue;
      const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int cx = x + slot->bitmap_left + static_cast<int>(col);
        if (cx < 0 || cx >= kGlyphCanvasWidth) continue;
        uint8_t* px = canvas + static_cast<size_t>(cy) * kCanvasStride + static_cast<size_t>(cx) * 4;
        px[0] = r;
        px[1] = g;
        px[2] = b;
        px[3] = src[col];
      }
    }
    x += static_cast<int>(slot->advance.x >> 6);
    // x restarts at each line feed, so maxX keeps the widest line's pen position for the image
    // width.
    maxX = std::max(maxX, x);
  }

  // Text beyond the canvas is cut rather than read past it.
  const int width = std::min(maxX, kGlyphCanvasWidth);
  // y is the top of the last line, so its own height is added: two lines of 24 give 48. Empty or
  // null text gives width 0 and one line of height.
  const int height = std::min(y + lineHeight, kGlyphCanvasHeight);
  TAVLA_LOG(tavla::kLogDebug, "max_pen_x=%d, max_pen_y=%d\n", width, height);
  uint8_t* image = g_pFrameBufferRGB;
  for (int row = 0; row < height; ++row) {
    // Rows are packed at width * 4 bytes here, while the canvas keeps its full stride of 16384.
    uint8_t* dst = image + static_cast<size_t>(row) * width * 4;
    std::memcpy(dst, canvas + static_cast<size_t>(row) * kCanvasStride, static_cast<size_t>(width) * 4);
    // Uncovered pixels carry the text's colour too, so that filtering at a
    // glyph's edge fades its alpha without darkening its colour.
    for (int x = 0; x < width; ++x, dst += 4) {
      if (dst[3] != 0) continue;
      dst[0] = r;
      dst[1] = g;
      dst[2] = b;
    }
  }
  out->reset();
  out->width = width;
  out->height = height;
  out->bitDepth = 32;
  out->format = kGLRgba;
  out->pixels = image;
  out->ownsPixels = 0;
  return true;
}
