// Byte-level helpers shared by the wire-format tests.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace qortest {

// "08 14 18 01" -> bytes; spaces are ignored.
inline std::string Unhex(const std::string& text) {
  std::string out;
  // Holds the high digit waiting for its partner, or -1 between bytes; whitespace leaves it alone,
  // so "0 8" still gives one byte.
  int hi = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (v < 0 || v > 15) throw std::invalid_argument("bad hex digit");
    if (hi < 0) {
      hi = v;
    } else {
      // For "14", hi is 1 and v is 4, giving 0x14.
      out.push_back(static_cast<char>(hi << 4 | v));
      hi = -1;
    }
  }
  if (hi >= 0) throw std::invalid_argument("odd hex length");
  return out;
}

// bytes -> "08 14 18 01" (upper case, single spaces).
inline std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  // Unsigned, so that 0x80 and above print as two digits without sign extension, and buf fits
  // space, digits and terminator.
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
    out += buf;
  }
  return out;
}

}  // namespace qortest
