/*
 * Walks the bytes once, taking each sequence's length from its lead byte and packing its last
 * bytes into one 16-bit unit.
 */
#include "font/UTF8StrToUnicode.h"

#include "utility/PrintLog.h"

int UTF8StrToUnicode(const char* utf8, int n, uint16_t* out) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
  int count = 0;
  int i = 0;
  while (i < n) {
    const unsigned b = s[i];
    int length;
    if (b <= 0x7F) length = 1;
    else if (b >= 0xC0 && b <= 0xDF) length = 2;
    else if (b >= 0xE0 && b <= 0xEF) length = 3;
    else if (b >= 0xF0 && b <= 0xF7) length = 4;
    else if (b >= 0xF8 && b <= 0xFB) length = 5;
    else if (b >= 0xFC && b <= 0xFD) length = 6;
    else {
      TAVLA_LOG(tavla::kLogInfo, "UTF8字符串包含无效字符");
      // Units written before the bad byte stay in out; only the returned 0 tells that they don't
      // count.
      return 0;
    }
    if (length > n - i) break;
    const unsigned char* c = s + i;
    unsigned unit;
    switch (length) {
      case 1:
        unit = b;
        break;
      case 2:
        unit = (b & 0x3F) << 6 | (c[1] & 0x3F);
        break;
      default:
        // Longer forms keep their third-from-last byte whole above bit 12;
        // the unit keeps the low 16 bits.
        unit = unsigned{c[length - 3]} << 12 | (c[length - 2] & 0x3F) << 6 | (c[length - 1] & 0x3F);
        break;
    }
    // The cast drops what the lead byte left above bit 15: E4 B8 AD gives 0xE4E2D, stored as
    // 0x4E2D.
    if (out != nullptr) out[count] = static_cast<uint16_t>(unit);
    ++count;
    i += length;
  }
  return count;
}
