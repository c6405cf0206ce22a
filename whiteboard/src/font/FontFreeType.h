// One FreeType face rendering UTF-16 text into an RGBA image for the text
// textures. Render thread only: the FreeType library handle and the scratch
// buffers are process-wide and unguarded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/ImageData.h"

typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;

// Style of one rendering; only `color` (R<<24 | G<<16 | B<<8 | A, the alpha
// byte unused) changes the image.
struct GlyphTextStyle {
  int32_t areaWidth = 0;
  int32_t left = 0;
  int32_t reserved0 = 0;
  int32_t reserved1 = 5;
  uint32_t color = 255;
};

// Glyphs are laid out on a canvas of this size; text beyond it is cut.
constexpr int kGlyphCanvasWidth = 4096;
constexpr int kGlyphCanvasHeight = 2048;
// Sizes at or below this are raised to kGlyphDefaultSize.
constexpr int kGlyphMinSize = 8;
constexpr int kGlyphDefaultSize = 12;

class FontFreeType {
 public:
  // Loads the face from the font file, held in memory for the object's life,
  // at `size` pixels (kGlyphDefaultSize for sizes up to kGlyphMinSize). Null
  // when the file is missing or no font.
  static std::unique_ptr<FontFreeType> createFontObject(const std::string& path, int size);

  ~FontFreeType();
  FontFreeType(const FontFreeType&) = delete;
  FontFreeType& operator=(const FontFreeType&) = delete;

  // One point is one pixel.
  bool setFontSize(int size);

  // Renders text up to its 0 unit: lines break at LF only, each line as high
  // as the face's ascender minus descender, glyphs in the style's colour with
  // coverage as alpha. The image (ownsPixels 0) stays valid until the next
  // rendering or frame read-back.
  bool getGlyphTextImage(const uint16_t* text, ImageData* out, const GlyphTextStyle* style);

  // The process-wide library, made on first use. doneFreeType releases it,
  // or, while font objects live, lets the last of them release it.
  static bool initFreeType();
  static FT_Library library();
  static void doneFreeType();

  std::string fontName;
  FT_Face face = nullptr;
  int32_t fontSize = 0;
  FileData fileData;

 private:
  explicit FontFreeType(const FileData& file) : fileData(file) {}
};
