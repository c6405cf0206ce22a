#include "font/FontPath.h"

#include <cstdlib>

namespace tavla {

std::string TextFontName() {
  const char* name = std::getenv(kTextFontSetting);
  return name != nullptr && *name != '\0' ? name : kDefaultTextFontName;
}

std::string ResolveFontPath(const std::string& dataPath, const std::string& fontType) {
  if (fontType.empty()) return {};
  if (fontType[0] == '/' || fontType.find(':') != std::string::npos) return fontType;
  // Both separators count, as in every path the host or a peer names.
  size_t start = 0;
  while (start <= fontType.size()) {
    size_t end = fontType.find_first_of("/\\", start);
    if (end == std::string::npos) end = fontType.size();
    if (fontType.compare(start, end - start, "..") == 0) return {};
    start = end + 1;
  }
  return dataPath + "/font/" + fontType;
}

}  // namespace tavla
