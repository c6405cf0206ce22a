#include "PipeFrames.h"

#include <cctype>

namespace liveqor {

bool FormFeedCutter::Append(const char* data, std::size_t size, std::string& complete) {
  complete.clear();
  pending_.append(data, size);
  const std::size_t last = pending_.rfind(kFormFeed);
  if (last != std::string::npos) {
    complete = pending_.substr(0, last + 1);
    pending_.erase(0, last + 1);
  }
  if (pending_.size() > max_pending_) {
    pending_.clear();
    pending_.shrink_to_fit();
    return false;
  }
  return true;
}

std::vector<std::string> SplitPieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t begin = 0;
  for (std::size_t end = text.find(kFormFeed); end != std::string::npos; end = text.find(kFormFeed, begin)) {
    if (end > begin) pieces.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return pieces;
}

std::string RedactClassToken(const std::string& text) {
  static const std::string kKey = "zudAppToken";
  std::string out = text;
  std::size_t at = out.find(kKey);
  while (at != std::string::npos) {
    std::size_t i = at + kKey.size();
    // The key's closing quote, escaped as often as the text is nested.
    while (i < out.size() && (out[i] == '\\' || out[i] == '"')) ++i;
    while (i < out.size() && std::isspace(static_cast<unsigned char>(out[i]))) ++i;
    if (i >= out.size() || out[i] != ':') {
      at = out.find(kKey, i);
      continue;
    }
    ++i;
    while (i < out.size() && std::isspace(static_cast<unsigned char>(out[i]))) ++i;
    std::size_t begin = i;
    while (begin < out.size() && out[begin] == '\\') ++begin;
    std::size_t end;
    if (begin < out.size() && out[begin] == '"') {
      ++begin;
      end = out.find('"', begin);
      if (end == std::string::npos) end = out.size();
      // Backslashes before the closing quote escape the quote itself.
      while (end > begin && out[end - 1] == '\\') --end;
    } else {
      begin = i;
      end = begin;
      while (end < out.size() && out[end] != ',' && out[end] != '}' && out[end] != '\\' &&
             !std::isspace(static_cast<unsigned char>(out[end]))) {
        ++end;
      }
    }
    out.replace(begin, end - begin, "***");
    at = out.find(kKey, begin + 3);
  }
  return out;
}

}  // namespace liveqor
