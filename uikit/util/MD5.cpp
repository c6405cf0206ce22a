#include "util/MD5.h"

#include <cstring>

namespace {

constexpr std::uint32_t kInit[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr std::size_t kStreamBlock = 1024;

std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

MD5::MD5() { Reset(); }
MD5::MD5(const void* input, std::size_t length) : MD5() { Update(input, length); }
MD5::MD5(const std::string& text) : MD5() { Update(text); }
MD5::MD5(std::ifstream& in) : MD5() { Update(in); }

void MD5::Reset() {
  std::memcpy(state_, kInit, sizeof(state_));
  bits_ = 0;
  std::memset(buffer_, 0, sizeof(buffer_));
  std::memset(digest_, 0, sizeof(digest_));
  finished_ = false;
}

void MD5::Transform(const std::uint8_t block[64]) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = std::uint32_t{block[i * 4]} | (std::uint32_t{block[i * 4 + 1]} << 8) |
           (std::uint32_t{block[i * 4 + 2]} << 16) | (std::uint32_t{block[i * 4 + 3]} << 24);
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const std::uint32_t next = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void MD5::Update(const void* input, std::size_t length) {
  finished_ = false;
  const auto* bytes = static_cast<const std::uint8_t*>(input);
  std::size_t used = static_cast<std::size_t>((bits_ / 8) % 64);
  bits_ += static_cast<std::uint64_t>(length) * 8;
  std::size_t i = 0;
  if (used + length >= 64) {
    i = 64 - used;
    std::memcpy(buffer_ + used, bytes, i);
    Transform(buffer_);
    for (; i + 64 <= length; i += 64) Transform(bytes + i);
    used = 0;
  }
  if (length > i) std::memcpy(buffer_ + used, bytes + i, length - i);
}

void MD5::Update(const std::string& text) { Update(text.data(), text.size()); }

void MD5::Update(std::ifstream& in) {
  char block[kStreamBlock];
  while (in) {
    in.read(block, sizeof(block));
    if (in.gcount() > 0) Update(block, static_cast<std::size_t>(in.gcount()));
  }
  in.close();
}

void MD5::Final() {
  // Finalise a copy of the running state so the stream can go on.
  std::uint32_t saved_state[4];
  std::uint8_t saved_buffer[64];
  std::memcpy(saved_state, state_, sizeof(state_));
  std::memcpy(saved_buffer, buffer_, sizeof(buffer_));
  const std::uint64_t saved_bits = bits_;

  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(saved_bits >> (8 * i));
  const std::size_t used = static_cast<std::size_t>((saved_bits / 8) % 64);
  const std::size_t pad = used < 56 ? 56 - used : 120 - used;
  static const std::uint8_t kPadding[64] = {0x80};
  Update(kPadding, pad);
  Update(length, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest_[i * 4 + j] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
  }
  std::memcpy(state_, saved_state, sizeof(state_));
  std::memcpy(buffer_, saved_buffer, sizeof(buffer_));
  bits_ = saved_bits;
  finished_ = true;
}

const std::uint8_t* MD5::Digest() {
  if (!finished_) Final();
  return digest_;
}

std::string MD5::HexDigest() {
  static const char kHex[] = "0123456789abcdef";
  const std::uint8_t* digest = Digest();
  std::string text;
  for (int i = 0; i < 16; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}
