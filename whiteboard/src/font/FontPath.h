// Where text fonts come from: the data folder's "/font/" unless a path is
// absolute.
#pragma once

#include <string>

namespace tavla {

// The font new text marks name, unless the setting below names another.
constexpr const char* kDefaultTextFontName = "msyh.ttc";
// Environment setting holding the text font name.
constexpr const char* kTextFontSetting = "TAVLA_TEXT_FONT";

// The configured text font name (kDefaultTextFontName when unset or empty).
std::string TextFontName();

// The file of the font a text mark names: an absolute name (starting with
// '/' or holding ':') as it is, anything else under dataPath + "/font/".
// Empty for a name that would leave that folder (a ".." part) or is empty.
std::string ResolveFontPath(const std::string& dataPath, const std::string& fontType);

}  // namespace tavla
