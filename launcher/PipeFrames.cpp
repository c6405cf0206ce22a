/*
 * Cuts a byte stream into messages and masks tokens in text. FormFeedCutter keeps the unfinished
 * rest between reads and releases only finished messages; SplitPieces, which holds no state, cuts
 * such text into single messages without their form feeds. RedactClassToken scans characters
 * instead of parsing, so its input need not be valid JSON.
 */
#include "PipeFrames.h"

#include <cctype>

namespace liveqor {

bool FormFeedCutter::Append(const char* data, std::size_t size, std::string& complete) {
  complete.clear();
  pending_.append(data, size);
  // With "ab" pending, a read of "c\fd" completes "abc\f" and leaves "d".
  const std::size_t last = pending_.rfind(kFormFeed);
  if (last != std::string::npos) {
    complete = pending_.substr(0, last + 1);
    pending_.erase(0, last + 1);
  }
  // Checked after the cut, so finished messages don't count towards the limit; complete keeps them
  // even when false is returned.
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
  // One pass: the text is copied up to each value, the value skipped.
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t at = text.find(kKey);
  while (at != std::string::npos) {
    std::size_t i = at + kKey.size();
    // The key's closing quote, escaped as often as the text is nested.
    while (i < text.size() && (text[i] == '\\' || text[i] == '"')) ++i;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || text[i] != ':') {
      at = text.find(kKey, i);
      continue;
    }
    ++i;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t begin = i;
    while (begin < text.size() && text[begin] == '\\') ++begin;
    std::size_t end;
    if (begin < text.size() && text[begin] == '"') {
      ++begin;
      end = text.find('"', begin);
      if (end == std::string::npos) end = text.size();
      // Backslashes before the closing quote escape the quote itself.
      while (end > begin && text[end - 1] == '\\') --end;
    } else {
      // An unquoted value, such as a number or null, starts before any backslashes skipped above.
      begin = i;
      end = begin;
      while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != '\\' &&
             !std::isspace(static_cast<unsigned char>(text[end]))) {
        ++end;
      }
    }
    // The quotes stay outside the cut: "zudAppToken":"ab" becomes "zudAppToken":"***".
    out.append(text, copied, begin - copied);
    out += "***";
    copied = end;
    at = text.find(kKey, end);
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace liveqor
