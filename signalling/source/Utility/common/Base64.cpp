#include "Utility/common/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int AlphabetPrefix(const char* text) {
  int n = 0;
  while (text[n] != '\0' && Value(text[n]) >= 0) ++n;
  return n;
}

// Two letters for every 12 bits, so that three bytes take two lookups.
struct PairTable {
  PairTable() {
    for (int v = 0; v < 4096; ++v) {
      pairs[v * 2] = kAlphabet[v >> 6];
      pairs[v * 2 + 1] = kAlphabet[v & 63];
    }
  }
  char pairs[4096 * 2];
};
const PairTable kPairs;

}  // namespace

std::string Base64Text(const std::string& plain) {
  std::string encoded((plain.size() + 2) / 3 * 4 + 1, '\0');
  const int length = Base64Encode(&encoded[0], reinterpret_cast<const unsigned char*>(plain.data()),
                                  static_cast<int>(plain.size()));
  encoded.resize(length > 1 ? static_cast<size_t>(length - 1) : 0);
  return encoded;
}

int Base64Encode(char* out, const unsigned char* data, int length) {
  char* p = out;
  int i = 0;
  for (; i + 2 < length; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    const char* hi = &kPairs.pairs[(v >> 12) * 2];
    const char* lo = &kPairs.pairs[(v & 4095) * 2];
    p[0] = hi[0];
    p[1] = hi[1];
    p[2] = lo[0];
    p[3] = lo[1];
    p += 4;
  }
  if (i < length) {
    const bool two = i + 1 < length;
    const unsigned v = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
    *p++ = kAlphabet[(v >> 18) & 63];
    *p++ = kAlphabet[(v >> 12) & 63];
    *p++ = two ? kAlphabet[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
  *p = '\0';
  return static_cast<int>(p - out) + 1;
}

int Base64DecodedSize(const char* text) { return ((AlphabetPrefix(text) + 3) / 4) * 3 + 1; }

int Base64Decode(unsigned char* out, const char* text) {
  const int n = AlphabetPrefix(text);
  int written = 0;
  unsigned acc = 0;
  int bits = 0;
  for (int i = 0; i < n; ++i) {
    acc = (acc << 6) | static_cast<unsigned>(Value(text[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = static_cast<unsigned char>((acc >> bits) & 0xFF);
    }
  }
  out[written] = '\0';
  return written;
}
