/*
 * Small text and bit helpers that write into buffers owned by the caller.
 */
#include "utility/RoomText.h"

#include <bitset>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace tavla {

int AuthBitsToString(uint32_t bits, char* out, int size) {
  // 32 digits and three blanks at most, and the end.
  constexpr int kLongest = 36;
  // The buffer needs at least 37 bytes, however short the result.
  if (out == nullptr || size <= kLongest) return 0;
  std::string text;
  int highest = -1;
  for (int i = 31; i >= 0; --i)
    if (bits & (1u << i)) {
      highest = i;
      break;
    }
  // Leading zeros are dropped and blanks split the digits into bytes from the right: 0x1A5 gives
  // "1 10100101". For 0 the text is empty and the result still 1.
  for (int i = highest; i >= 0; --i) {
    text += (bits & (1u << i)) ? '1' : '0';
    if (i > 0 && i % 8 == 0) text += ' ';
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}

// Negative values count by their two's complement bits, so -1 gives 32.
int CountSetBits(int32_t value) { return static_cast<int>(std::bitset<32>(static_cast<uint32_t>(value)).count()); }

void ToLowerAscii(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

// Uses the local time zone; out must hold kTimestampTextSize bytes.
void FormatTimestampMs(uint64_t milliseconds, char* out) {
  if (out == nullptr) return;
  const auto seconds = static_cast<time_t>(milliseconds / 1000);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    std::snprintf(out, kTimestampTextSize, "00-00-00 00:00:00");
    return;
  }
  // A year past 9999 would not fit: the text is cut at the buffer's end.
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d:%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(milliseconds % 1000));
  // A four-digit year makes exactly 23 characters, as in "2024-01-02 03:04:05:678".
  std::snprintf(out, kTimestampTextSize, "%.23s", text);
}

}  // namespace tavla
