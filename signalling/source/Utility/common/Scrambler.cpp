/*
 * Encrypts and decrypts buffers in 8-byte blocks under a key schedule rebuilt from the key text on
 * each call. Every byte is mixed with the previous cipher block and a first key byte, substituted,
 * then mixed with a second key byte; decryption undoes these steps in reverse order. Zero fill is
 * not removed, so a caller must carry the original length separately.
 */
#include "Utility/common/Scrambler.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kBlock = 8;
constexpr uint8_t kSubstitution[16] = {0xE, 0x4, 0xD, 0x1, 0x2, 0xF, 0xB, 0x8,
                                       0x3, 0xA, 0x6, 0xC, 0x5, 0x9, 0x0, 0x7};
constexpr uint8_t kPositions[8] = {5, 2, 7, 0, 3, 6, 1, 4};

struct Keys {
  uint8_t first[kBlock] = {};
  uint8_t second[kBlock] = {};
  uint8_t inverse[16] = {};
};

bool MakeKeys(const char* key, Keys* keys) {
  if (key == nullptr || key[0] == '\0') return false;
  const size_t n = std::strlen(key);
  for (size_t i = 0; i < n; ++i) {
    // Characters past the eighth wrap round and mix into earlier slots. For "ab", slot 0 becomes
    // 0x61 and slot 1 becomes 0x62 ^ 0x1D = 0x7F.
    uint8_t& slot = keys->first[i % kBlock];
    slot = static_cast<uint8_t>(((slot << 3) | (slot >> 5)) ^ static_cast<uint8_t>(key[i]) ^ (i * 0x1D));
  }
  for (int i = 0; i < kBlock; ++i) {
    const uint8_t x = keys->first[(i + 3) % kBlock] ^ keys->first[i];
    keys->second[i] = static_cast<uint8_t>(kSubstitution[x >> 4] << 4 | kSubstitution[x & 0xF]) ^ (0x5B + i * 0x31);
  }
  // Needs kSubstitution to hold each value from 0 to 15 exactly once; entry 0 is 0xE, so
  // inverse[0xE] becomes 0.
  for (int i = 0; i < 16; ++i) keys->inverse[kSubstitution[i]] = static_cast<uint8_t>(i);
  return true;
}

uint8_t Substitute(const uint8_t table[16], uint8_t x) {
  return static_cast<uint8_t>(table[x >> 4] << 4 | table[x & 0xF]);
}

}  // namespace

// Lengths 1 to 8 give 8, and 9 gives 16.
int ScramblePaddedLength(int length) { return length <= 0 ? 0 : (length + kBlock - 1) / kBlock * kBlock; }

int ScrambleEncrypt(const unsigned char* in, int length, unsigned char* out, const char* key) {
  Keys keys;
  if (length < 0 || (length > 0 && (in == nullptr || out == nullptr)) || !MakeKeys(key, &keys)) return -1;
  const int padded = ScramblePaddedLength(length);
  uint8_t chain[kBlock] = {};
  for (int base = 0; base < padded; base += kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      const int at = base + i;
      uint8_t x = at < length ? in[at] : 0;
      x ^= chain[i] ^ keys.first[i];
      x = Substitute(kSubstitution, x);
      x ^= keys.second[kPositions[i]];
      out[at] = x;
    }
    // The next block chains on the cipher text just written, so equal plain blocks in one message
    // are mixed with different chain values as a rule.
    std::memcpy(chain, out + base, kBlock);
  }
  return padded;
}

int ScrambleDecrypt(const unsigned char* in, int length, unsigned char* out, const char* key) {
  Keys keys;
  if (length < 0 || length % kBlock != 0 || (length > 0 && (in == nullptr || out == nullptr)) ||
      !MakeKeys(key, &keys)) {
    return -1;
  }
  uint8_t chain[kBlock] = {};
  for (int base = 0; base < length; base += kBlock) {
    uint8_t next[kBlock];
    // Keeps the cipher block before out is written, so that decrypting in place still has it for
    // chaining.
    std::memcpy(next, in + base, kBlock);
    for (int i = 0; i < kBlock; ++i) {
      uint8_t x = in[base + i] ^ keys.second[kPositions[i]];
      x = Substitute(keys.inverse, x);
      out[base + i] = x ^ chain[i] ^ keys.first[i];
    }
    std::memcpy(chain, next, kBlock);
  }
  return length;
}
