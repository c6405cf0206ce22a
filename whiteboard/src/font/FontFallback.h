// Fonts found through fontconfig: faces that fill in the glyphs a text's own
// font lacks (Chinese set in a Latin font), and an installed font for a font
// name that is not in the data folder (a Windows font such as "msyh.ttc").
// Render thread only, like the rest of the glyph code.
#pragma once

#include <cstdint>
#include <string>

typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;

namespace tavla {

// A face of an installed font that has `ch`, opened in `library` and kept
// until ReleaseFallbackFaces; null when no installed font has it. Answers
// are remembered per character.
FT_Face FallbackFaceFor(FT_Library library, uint32_t ch);

// Closes the faces FallbackFaceFor opened (before their library goes).
void ReleaseFallbackFaces();

// The file of an installed font for a font file name: the font of that file
// name when one is installed, else fontconfig's choice for the name's stem
// as family. Empty when fontconfig knows no font at all.
std::string FindInstalledFont(const std::string& fontName);

}  // namespace tavla
