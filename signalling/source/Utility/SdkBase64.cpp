#include "Utility/SdkBase64.h"

#include <cstring>

#include "Utility/common/Base64.h"

namespace quvsdk {
namespace {

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int Base64Encode(char* out, const unsigned char* data, int length) { return ::Base64Encode(out, data, length); }

bool Base64Decode(const std::string& text, std::string* out) {
  out->clear();
  size_t i = 0;
  bool ended = false;  // a group with "=" was the last one
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    if (ended || i + 4 > text.size()) {
      out->clear();
      return false;
    }
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && k >= 2) {
        ++padding;
        v[k] = 0;
        continue;
      }
      v[k] = Value(c);
      if (v[k] < 0 || padding > 0) {
        out->clear();
        return false;
      }
    }
    const unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out->push_back(static_cast<char>(bits >> 16));
    if (padding < 2) out->push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (padding < 1) out->push_back(static_cast<char>(bits & 0xFF));
    ended = padding > 0;
    i += 4;
  }
  return true;
}

std::string Base64DecodeText(const std::string& text) {
  std::string bytes;
  if (text.empty() || !Base64Decode(text, &bytes)) return std::string();
  return std::string(bytes.c_str());
}

}  // namespace quvsdk
