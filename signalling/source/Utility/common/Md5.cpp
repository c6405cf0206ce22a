/*
 * Computes a 16-byte MD5 digest from input that may arrive in pieces. Update gathers bytes in a
 * 64-byte buffer and hands each full block to Transform, which folds it into the four state words.
 * Finalize sends the padding and the message length through the same Update path, then copies the
 * state out as bytes. HexDigest only formats that result, so the order is Update as often as
 * needed, Finalize once, then HexDigest; Md5HexDigest runs the whole sequence for one string.
 */
#include "Utility/common/Md5.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace vantor {
namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                             14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The count must stay between 1 and 31, since shifting a 32-bit value by 32 is undefined; kShifts
// holds 4 to 23.
uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Transform(const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Words are assembled low byte first whatever the host's byte order: bytes 01 02 03 04 give
    // 0x04030201.
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
           uint32_t(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d), g = i;
    } else if (i < 32) {
      // From here on the block's words are taken in another order per round; step 16 reads word 1
      // and step 17 word 6.
      f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d, g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d), g = (7 * i) % 16;
    }
    const uint32_t next = b + Rotl(a + f + kSines[i] + m[g], kShifts[i]);
    // The order matters: each variable is read before it is overwritten.
    a = d, d = c, c = b, b = next;
  }
  state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
}

void Md5::Update(const void* data, size_t length) {
  if (finalized_) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The fill level of buffer_ is not stored but derived from the bit count, so it must be read
  // before the count grows.
  size_t used = (bit_count_ / 8) % 64;
  bit_count_ += static_cast<uint64_t>(length) * 8;
  while (length > 0) {
    const size_t take = std::min(length, 64 - used);
    std::memcpy(buffer_ + used, bytes, take);
    used += take, bytes += take, length -= take;
    if (used == 64) {
      Transform(buffer_);
      used = 0;
    }
  }
}

void Md5::Finalize() {
  if (finalized_) return;
  uint8_t length_bytes[8];
  // The length has to be captured before padding, because the Update calls below also advance
  // bit_count_.
  for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<uint8_t>(bit_count_ >> (8 * i));
  const size_t used = (bit_count_ / 8) % 64;
  static const uint8_t kPadding[64] = {0x80};
  // Pads to 56 bytes modulo 64 so that the 8 length bytes complete a block. With 3 bytes used it
  // adds 53; with 56 used it adds 64, the whole of kPadding, and spills into a second block.
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(length_bytes, 8);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) digest_[i * 4 + k] = static_cast<uint8_t>(state_[i] >> (8 * k));
  }
  // Set last, because Update ignores its input once this is true and the padding would be lost.
  finalized_ = true;
}

std::string Md5::HexDigest(bool upper_case) const {
  if (!finalized_) return std::string();
  char text[33];
  // Each call writes two digits and a NUL that the next call overwrites; the last NUL lands in
  // text[32], hence 33 bytes.
  for (int i = 0; i < 16; ++i) std::snprintf(text + i * 2, 3, upper_case ? "%02X" : "%02x", digest_[i]);
  return std::string(text, 32);
}

}  // namespace vantor

std::string Md5HexDigest(const std::string& text, bool upper_case) {
  vantor::Md5 md5;
  md5.Update(text.data(), text.size());
  md5.Finalize();
  return md5.HexDigest(upper_case);
}
