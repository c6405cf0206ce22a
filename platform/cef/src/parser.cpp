#include "cef/cef_parser.h"

#include <cstring>

CefString CefURIEncode(const CefString& text, bool use_plus) {
  static const char kHex[] = "0123456789ABCDEF";
  static const char kSafe[] = "!'()*-._~";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || (c != '\0' && std::strchr(kSafe, c))) {
      out += static_cast<char>(c);
    } else if (c == ' ' && use_plus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}
