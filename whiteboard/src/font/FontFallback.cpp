/*
 * Finds fonts through Fontconfig for text that the chosen font cannot draw, and font files by
 * name. FallbackFaceFor looks in a per-character cache, then asks BestMatch for a file and opens
 * it once per file and index, so characters can share a face. The caches own the faces and have no
 * lock, so calls must not overlap. ReleaseFallbackFaces must run before the FreeType library is
 * closed, and returned faces are invalid after it.
 */
#include "font/FontFallback.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <utility>

namespace tavla {
namespace {

struct OpenFace {
  FT_Library library;
  FT_Face face;
};

// By file and face index; and each character's answer (null: none has it).
std::map<std::pair<std::string, int>, OpenFace> g_faces;
std::map<uint32_t, FT_Face> g_byChar;

bool FontconfigReady() {
  // Initialised once; a failure is remembered too and not tried again.
  static const bool ready = FcInit() == FcTrue;
  return ready;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fontconfig's best scalable font for `pattern` (consumed), as file and index.
bool BestMatch(FcPattern* pattern, uint32_t mustHave, std::string* file, int* index) {
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to be done before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  bool ok = true;
  // The best match need not have the character at all.
  if (mustHave != 0) {
    FcCharSet* chars = nullptr;
    ok = FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, mustHave);
  }
  FcChar8* path = nullptr;
  if (ok) ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
  if (ok) {
    *file = reinterpret_cast<const char*>(path);
    *index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, index);
  }
  // The path belongs to match, so it was copied above before this frees it.
  FcPatternDestroy(match);
  return ok;
}

}  // namespace

FT_Face FallbackFaceFor(FT_Library library, uint32_t ch) {
  if (library == nullptr || !FontconfigReady()) return nullptr;
  const auto known = g_byChar.find(ch);
  if (known != g_byChar.end()) return known->second;
  FT_Face face = nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* chars = FcCharSetCreate();
  if (pattern != nullptr && chars != nullptr) {
    FcCharSetAddChar(chars, ch);
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    std::string file;
    int index = 0;
    if (BestMatch(pattern, ch, &file, &index)) {
      auto& open = g_faces[{file, index}];
      // A file that fails to open keeps a null face and is tried again for the next character that
      // leads to it.
      if (open.face == nullptr && FT_New_Face(library, file.c_str(), index, &open.face) != 0) open.face = nullptr;
      open.library = library;
      face = open.face;
    }
  } else if (pattern != nullptr) {
    FcPatternDestroy(pattern);
  }
  if (chars != nullptr) FcCharSetDestroy(chars);
  // Null is stored as well, so a character no font has costs one search.
  g_byChar[ch] = face;
  return face;
}

void ReleaseFallbackFaces() {
  for (auto& entry : g_faces)
    if (entry.second.face != nullptr) FT_Done_Face(entry.second.face);
  g_faces.clear();
  // Its pointers refer to the faces just closed.
  g_byChar.clear();
}

// Looks for an installed file of the same name first, case-sensitively, then takes the name up to
// its first dot as a family: "dir/Sans.ttf" asks for "Sans". That second answer is the closest
// match and may be another family.
std::string FindInstalledFont(const std::string& fontName) {
  if (fontName.empty() || !FontconfigReady()) return {};
  const std::string base = BaseName(fontName);
  std::string found;
  if (FcPattern* all = FcPatternCreate()) {
    if (FcObjectSet* fields = FcObjectSetBuild(FC_FILE, nullptr)) {
      if (FcFontSet* fonts = FcFontList(nullptr, all, fields)) {
        for (int i = 0; i < fonts->nfont && found.empty(); ++i) {
          FcChar8* path = nullptr;
          if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch && path != nullptr &&
              BaseName(reinterpret_cast<const char*>(path)) == base)
            found = reinterpret_cast<const char*>(path);
        }
        FcFontSetDestroy(fonts);
      }
      FcObjectSetDestroy(fields);
    }
    FcPatternDestroy(all);
  }
  if (!found.empty()) return found;
  const std::string stem = base.substr(0, base.find('.'));
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(stem.c_str()));
  int index = 0;
  BestMatch(pattern, 0, &found, &index);
  return found;
}

}  // namespace tavla
