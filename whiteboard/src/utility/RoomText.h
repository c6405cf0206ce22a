// Small text helpers of the room service: authority bits, bit counts,
// ASCII lower case and millisecond time stamps for the log.
#pragma once

#include <cstdint>

namespace tavla {

// `bits` as '0'/'1' text, most significant set bit first, a blank between
// groups of eight counted from the least significant bit; "" for 0. Writes
// nothing and returns 0 when `size` is 36 or less; else copies the text
// with its end and returns 1.
int AuthBitsToString(uint32_t bits, char* out, int size);
// The number of bits set in `value`.
int CountSetBits(int32_t value);
// 'A'..'Z' to 'a'..'z' in place; null is left alone.
void ToLowerAscii(char* text);
// Local time of `milliseconds` since 1970 as "YYYY-MM-DD hh:mm:ss:mmm";
// "00-00-00 00:00:00" when it cannot be converted. `out` holds 24 bytes.
constexpr int kTimestampTextSize = 24;
void FormatTimestampMs(uint64_t milliseconds, char* out);

}  // namespace tavla
