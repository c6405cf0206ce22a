// How deep a peer's or a server's nested text goes, counted without
// recursion, so that a recursive reader never sees a text that would spend
// its stack: JSON arrays and objects as jsoncpp reads them, and XML elements
// as TinyXML reads them. Header-only, so that every library of the tree that
// reads such text can use it without linking another.
//
// jsoncpp throws at its own limit of kMaxNestingDepth levels and cJSON
// refuses past the same limit by itself; TinyXML has none. A reader checks
// the text first and refuses it as it refuses a text that does not parse.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor {

inline constexpr int kMaxNestingDepth = 1000;

// The deepest nesting of arrays and objects in a JSON text; counting stops
// once it passes `limit`. Strings of either quote and comments of both
// kinds are skipped as jsoncpp skips them, so nothing in them counts.
inline int JsonNestingDepth(std::string_view text, int limit = kMaxNestingDepth) {
  int depth = 0;
  int deepest = 0;
  const size_t size = text.size();
  for (size_t at = 0; at < size; ++at) {
    const char c = text[at];
    if (c == '"' || c == '\'') {
      for (++at; at < size && text[at] != c; ++at) {
        if (text[at] == '\\') ++at;
      }
    } else if (c == '/' && at + 1 < size && text[at + 1] == '*') {
      const size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? size : end + 1;
    } else if (c == '/' && at + 1 < size && text[at + 1] == '/') {
      while (at < size && text[at] != '\n' && text[at] != '\r') ++at;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// jsoncpp throws as soon as it reads a value inside kMaxNestingDepth
// containers ("[[...[1]...]]", also "[[...[" cut off there), and reads the
// same containers empty; both are refused here.
inline bool JsonDepthAllowed(std::string_view text) {
  return JsonNestingDepth(text, kMaxNestingDepth) < kMaxNestingDepth;
}

// Runs `read`, a jsoncpp reading of outside text, and tells whether it read
// the text: an exception of the reader (a limit the count did not foresee, a
// member of another kind than asked) refuses the text, as a text that does
// not parse is refused, and never leaves the reader.
template <typename Read>
bool JsonReadOrRefuse(Read&& read) noexcept {
  try {
    return read();
  } catch (const std::exception&) {
    return false;
  }
}

// The deepest element nesting that TinyXML can reach in a text, counting
// stops once it passes `limit`. The count follows the byte-wise reading
// (TIXML_ENCODING_LEGACY). The UTF-8 reading takes a lead byte's sequence
// whole, a quote or a '<' after it included, so a text is parsed as UTF-8
// only when IsValidUtf8: there no sequence holds a byte of markup and both
// readings see one structure (the UTF-8 one also takes U+FEFF, U+FFFE and
// U+FFFF for blanks, which adds no element). Either way after
// WithoutUtf8Bom, as the legacy reading keeps a BOM as text. The count
// follows the reader where it skips: comments, CDATA, declarations
// (whose version, encoding and standalone values are quoted), other "<!"
// and "<?" and '<' before a non-name byte up to the first '>', start tags
// up to the first '>' outside their quoted values, and numeric references
// in text and values, which run to the next ';' and so may hold markup.
// Where the reader would stop on an error the count may go on higher; it is
// never lower, and the reader's recursion goes one level past it only for
// an empty element ("<a/>") at the deepest level.
namespace detail {

// The walk of XmlElementDepth; with `references`, also where each reference
// that the reader expands (in text and in quoted values) begins and ends.
inline int XmlWalk(std::string_view text, int limit, std::vector<std::pair<size_t, size_t>>* references) {
  constexpr size_t npos = std::string_view::npos;
  // The reader's text ends at its first NUL.
  text = text.substr(0, text.find('\0'));
  const size_t size = text.size();
  auto byte = [&](size_t i) -> unsigned char { return i < size ? static_cast<unsigned char>(text[i]) : 0; };
  auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto alpha = [](unsigned char c) { return c >= 127 || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); };
  auto alnum = [&](unsigned char c) { return alpha(c) || (c >= '0' && c <= '9'); };
  auto starts = [&](size_t i, std::string_view with, bool fold) {
    if (size - std::min(i, size) < with.size()) return false;
    for (size_t k = 0; k < with.size(); ++k) {
      unsigned char c = byte(i + k);
      if (fold && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c | 0x20);
      if (c != static_cast<unsigned char>(with[k])) return false;
    }
    return true;
  };
  auto past = [&](size_t from, std::string_view end) {
    const size_t found = text.find(end, std::min(from, size));
    return found == npos ? size : found + end.size();
  };
  auto skip_space = [&](size_t p) {
    while (p < size && space(byte(p))) ++p;
    return p;
  };
  // Past a reference at '&' as the reader takes it in text and in quoted
  // values. A numeric one runs to the next ';' and is checked only back to
  // the last 'x' (or '#') before it, so it can hold a quote or a '<'; npos
  // where the reader gives up.
  auto reference = [&](size_t p) -> size_t {
    if (byte(p + 1) != '#' || byte(p + 2) == 0) return p + 1;
    const bool hex = byte(p + 2) == 'x';
    if (hex && byte(p + 3) == 0) return npos;
    const size_t semicolon = text.find(';', p + (hex ? 3 : 2));
    if (semicolon == npos) return npos;
    for (size_t q = semicolon - 1; byte(q) != (hex ? 'x' : '#'); --q) {
      const unsigned char c = byte(q);
      const bool digit = c >= '0' && c <= '9';
      if (!digit && !(hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')) return npos;
    }
    return semicolon + 1;
  };
  // Past the closing quote of a value whose opening quote is at `p`; npos
  // when it has none.
  auto quoted = [&](size_t p) -> size_t {
    const char quote = text[p];
    for (++p; p < size && text[p] != quote;) {
      const size_t next = text[p] == '&' ? reference(p) : p + 1;
      if (references != nullptr && next != npos && next > p + 1) references->emplace_back(p, next);
      p = next == npos ? p + 1 : next;
    }
    return p < size ? p + 1 : npos;
  };
  // One attribute of a declaration, from its name; npos where the reader
  // gives up.
  auto attribute = [&](size_t p) -> size_t {
    p = skip_space(p);
    if (!(alpha(byte(p)) || byte(p) == '_')) return npos;
    while (p < size && (alnum(byte(p)) || text[p] == '_' || text[p] == '-' || text[p] == '.' || text[p] == ':')) ++p;
    p = skip_space(p);
    if (byte(p) != '=') return npos;
    p = skip_space(p + 1);
    if (p >= size) return npos;
    if (text[p] == '"' || text[p] == '\'') return quoted(p);
    for (; p < size && !space(byte(p)) && text[p] != '/' && text[p] != '>'; ++p) {
      if (text[p] == '"' || text[p] == '\'') return npos;
    }
    return p;
  };
  // Past the "<?xml" at `start`.
  auto declaration = [&](size_t start) -> size_t {
    size_t p = start + 5;
    while (p < size) {
      if (text[p] == '>') return p + 1;
      p = skip_space(p);
      if (starts(p, "version", true) || starts(p, "encoding", true) || starts(p, "standalone", true)) {
        p = attribute(p);
        // Read on as an unknown markup would be: never less than the reader.
        if (p == npos) return past(start, ">");
      } else {
        while (p < size && text[p] != '>' && !space(byte(p))) ++p;
      }
    }
    return size;
  };

  int depth = 0;
  int deepest = 0;
  size_t at = 0;
  while (at < size) {
    if (text[at] == '&') {
      const size_t next = reference(at);
      if (references != nullptr && next != npos && next > at + 1) references->emplace_back(at, next);
      at = next == npos ? at + 1 : next;
      continue;
    }
    if (text[at] != '<') {
      ++at;
      continue;
    }
    const unsigned char next = byte(at + 1);
    if (starts(at, "<?xml", true)) {
      at = declaration(at);
    } else if (starts(at, "<!--", false)) {
      at = past(at + 4, "-->");
    } else if (starts(at, "<![CDATA[", false)) {
      at = past(at + 9, "]]>");
    } else if (next == '/') {
      if (depth > 0) --depth;
      at = past(at + 2, ">");
    } else if (alpha(next) || next == '_') {
      size_t end = at + 1;
      while (end < size && text[end] != '>') {
        if (text[end] == '"' || text[end] == '\'') {
          end = quoted(end);
          if (end == npos) end = size;
        } else {
          ++end;
        }
      }
      if (end >= size || text[end - 1] != '/') {
        deepest = std::max(deepest, ++depth);
        if (deepest > limit) return deepest;
      }
      at = end < size ? end + 1 : size;
    } else {
      at = past(at + 1, ">");
    }
  }
  return deepest;
}

}  // namespace detail

inline int XmlElementDepth(std::string_view text, int limit = kMaxNestingDepth) {
  return detail::XmlWalk(text, limit, nullptr);
}

// The text for the byte-wise reading (TIXML_ENCODING_LEGACY), which stores
// a numeric reference as its value's low byte: each reference from U+0080
// that the reader expands is written out as the UTF-8 bytes the UTF-8
// reading makes of it, so that a file with one stray byte keeps its
// references. Nothing else changes, and no byte of markup is added, so the
// text nests as before. References the reader would take otherwise (more
// digits than its count holds, values past its four-byte form) stay.
inline std::string XmlReferencesAsUtf8(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::pair<size_t, size_t>> references;
  detail::XmlWalk(text, 1 << 30, &references);
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (const auto& [begin, end] : references) {
    // "&#x4E2D;" or "&#20013;"; the reader's digits run back from the ';'
    // to the last 'x' or '#'.
    const bool hex = text[begin + 2] == 'x';
    const size_t first = text.substr(0, end - 1).find_last_of(hex ? 'x' : '#') + 1;
    const size_t digits = end - 1 - first;
    if (digits == 0 || digits > (hex ? 8u : 9u)) continue;
    unsigned long value = 0;
    for (size_t at = first; at + 1 < end; ++at) {
      const char c = text[at];
      const unsigned digit = c >= '0' && c <= '9' ? c - '0' : ((c | 0x20) - 'a' + 10);
      value = value * (hex ? 16 : 10) + digit;
    }
    if (value < 0x80 || value >= 0x200000) continue;
    char bytes[4];
    size_t length = 0;
    if (value < 0x800) {
      bytes[length++] = static_cast<char>(0xC0 | (value >> 6));
    } else if (value < 0x10000) {
      bytes[length++] = static_cast<char>(0xE0 | (value >> 12));
      bytes[length++] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    } else {
      bytes[length++] = static_cast<char>(0xF0 | (value >> 18));
      bytes[length++] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      bytes[length++] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    }
    bytes[length++] = static_cast<char>(0x80 | (value & 0x3F));
    out.append(text.substr(done, begin - done));
    out.append(bytes, length);
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

inline bool XmlDepthAllowed(std::string_view text) {
  return XmlElementDepth(text, kMaxNestingDepth) <= kMaxNestingDepth;
}

// The text without a leading UTF-8 byte order mark, which the legacy
// reading would take for text before the first element.
inline std::string_view WithoutUtf8Bom(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

// Whether the text up to its first NUL, where the XML reader stops, is
// UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
inline bool IsValidUtf8(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  const size_t size = text.size();
  for (size_t at = 0; at < size;) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80) {
      ++at;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (size - at < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[at + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace vantor
