/*
 * Turns bytes into Base64 text and back, three bytes to four characters at a time. Callers size
 * the output with the matching length function first, since neither direction checks the room it
 * has. Both decoding functions measure their input with the same alphabet scan, so the reserved
 * size and the decoded text end at the same character.
 */
#include "image/Base64.h"

#include <cstdint>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of an alphabet character, or 64 for any other.
uint8_t Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 64;
}

int AlphabetRun(const char* text) {
  int k = 0;
  while (Value(static_cast<unsigned char>(text[k])) < 64) ++k;
  return k;
}

}  // namespace

// Rounds up to whole groups: n = 4 gives 6 / 3 * 4 + 1 = 9.
int base64_encode_len(int n) { return (n + 2) / 3 * 4 + 1; }

int base64_encode(char* out, const unsigned char* data, int n) {
  char* p = out;
  int i = 0;
  for (; i + 2 < n; i += 3) {
    *p++ = kAlphabet[data[i] >> 2];
    *p++ = kAlphabet[(data[i] & 0x03) << 4 | data[i + 1] >> 4];
    *p++ = kAlphabet[(data[i + 1] & 0x0F) << 2 | data[i + 2] >> 6];
    *p++ = kAlphabet[data[i + 2] & 0x3F];
  }
  // One leftover byte becomes two characters and "==", two become three characters and "=".
  if (i < n) {
    *p++ = kAlphabet[data[i] >> 2];
    if (i + 1 == n) {
      *p++ = kAlphabet[(data[i] & 0x03) << 4];
      *p++ = '=';
    } else {
      *p++ = kAlphabet[(data[i] & 0x03) << 4 | data[i + 1] >> 4];
      *p++ = kAlphabet[(data[i + 1] & 0x0F) << 2];
    }
    *p++ = '=';
  }
  *p++ = '\0';
  return static_cast<int>(p - out);
}

int base64_decode_len(const char* text) { return (AlphabetRun(text) + 3) / 4 * 3 + 1; }

int base64_decode(unsigned char* out, const char* text) {
  const int k = AlphabetRun(text);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  unsigned char* p = out;
  int i = 0;
  for (; i + 4 <= k; i += 4) {
    const uint32_t v = uint32_t{Value(s[i])} << 18 | uint32_t{Value(s[i + 1])} << 12 |
                       uint32_t{Value(s[i + 2])} << 6 | Value(s[i + 3]);
    *p++ = static_cast<unsigned char>(v >> 16);
    *p++ = static_cast<unsigned char>(v >> 8);
    *p++ = static_cast<unsigned char>(v);
  }
  // A single leftover character holds only six bits, so it yields no byte.
  const int rest = k - i;
  if (rest >= 2) *p++ = static_cast<unsigned char>(Value(s[i]) << 2 | Value(s[i + 1]) >> 4);
  if (rest >= 3) *p++ = static_cast<unsigned char>(Value(s[i + 1]) << 4 | Value(s[i + 2]) >> 2);
  *p = 0;
  // Takes the missing characters off the full groups: k = 6 gives 2 * 3 - 2 = 4 bytes.
  const int finalGroup = rest != 0 ? rest : (k != 0 ? 4 : 0);
  return (k + 3) / 4 * 3 - ((4 - finalGroup) & 3);
}
