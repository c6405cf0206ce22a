#include "Utility/MeetingScrambler.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace quvsdk {
namespace {

constexpr int kBlock = kMeetingScrambleBlock;
// A 4-bit substitution and a byte order of this scrambler's own.
constexpr uint8_t kSubstitution[16] = {0x7, 0xC, 0x1, 0xA, 0xE, 0x3, 0x9, 0x0,
                                       0x5, 0xF, 0x2, 0x8, 0xD, 0x6, 0xB, 0x4};
constexpr uint8_t kPositions[kBlock] = {3, 6, 0, 5, 7, 1, 4, 2};
constexpr uint8_t kRoundConstant = 0xA7;
constexpr uint8_t kRoundStep = 0x4D;

struct Tables {
  uint8_t second[kBlock];
  uint8_t inverse[16];
};

uint8_t Substitute(const uint8_t table[16], uint8_t x) {
  return static_cast<uint8_t>(table[x >> 4] << 4 | table[x & 0xF]);
}

Tables Derive(const ScrambleKeySchedule& schedule) {
  Tables t;
  for (int i = 0; i < kBlock; ++i) {
    const uint8_t x = schedule.bytes[(i + 5) % kBlock] ^ static_cast<uint8_t>(schedule.bytes[i] << 1);
    t.second[i] = Substitute(kSubstitution, x) ^ static_cast<uint8_t>(kRoundConstant + i * kRoundStep);
  }
  for (int i = 0; i < 16; ++i) t.inverse[kSubstitution[i]] = static_cast<uint8_t>(i);
  return t;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::mutex& KeyLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::string& StoredKey() {
  static auto* key = new std::string;
  return *key;
}

int Run(const uint8_t* input, int length, uint8_t* output, const char* key, int keyLength, bool unscramble) {
  ScrambleKeySchedule schedule;
  if (!PrepareScrambleKey(key, keyLength, &schedule)) return -1;
  return ScrambleBlocks(input, length, output, schedule, unscramble);
}

}  // namespace

bool PrepareScrambleKey(const char* key, int keyLength, ScrambleKeySchedule* schedule) {
  if (key == nullptr || schedule == nullptr || keyLength != kMeetingScrambleKeyLength ||
      static_cast<int>(strnlen(key, kMeetingScrambleKeyLength + 1)) != kMeetingScrambleKeyLength) {
    return false;
  }
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) {
    const int high = HexValue(key[2 * i]);
    const int low = HexValue(key[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  // An addition before the substitution: a fold of XORs alone would give a
  // key and its complement the same schedule.
  for (int i = 0; i < kBlock; ++i) {
    const uint8_t mixed = static_cast<uint8_t>(bytes[i] + bytes[i + 8] * 3 + i * 0x3B);
    const uint8_t rotated = static_cast<uint8_t>((bytes[i + 8] << 3) | (bytes[i + 8] >> 5));
    schedule->bytes[i] = Substitute(kSubstitution, mixed) ^ rotated;
  }
  return true;
}

int ScrambleBlocks(const uint8_t* in, int length, uint8_t* out, const ScrambleKeySchedule& schedule,
                   bool unscramble) {
  if (length < 0 || length % kBlock != 0 || (length > 0 && (in == nullptr || out == nullptr))) return -1;
  const Tables t = Derive(schedule);
  uint8_t chain[kBlock] = {};
  for (int base = 0; base < length; base += kBlock) {
    uint8_t block[kBlock];
    std::memcpy(block, in + base, kBlock);  // in and out may be the same buffer
    for (int i = 0; i < kBlock; ++i) {
      if (unscramble) {
        const uint8_t x = Substitute(t.inverse, block[i] ^ t.second[kPositions[i]]);
        out[base + i] = x ^ chain[i] ^ schedule.bytes[i];
      } else {
        const uint8_t x = Substitute(kSubstitution, block[i] ^ chain[i] ^ schedule.bytes[i]);
        out[base + i] = x ^ t.second[kPositions[i]];
      }
    }
    std::memcpy(chain, unscramble ? block : out + base, kBlock);
  }
  return length;
}

int ScrambleMeetingPassword(const uint8_t* input, int length, uint8_t* output, const char* key, int keyLength) {
  return Run(input, length, output, key, keyLength, false);
}

int UnscrambleMeetingPassword(const uint8_t* input, int length, uint8_t* output, const char* key,
                              int keyLength) {
  return Run(input, length, output, key, keyLength, true);
}

std::string GetMeetingScrambleKey() {
  {
    std::lock_guard<std::mutex> guard(KeyLock());
    if (!StoredKey().empty()) return StoredKey();
  }
  const char* fromEnvironment = std::getenv("QUVSDK_MEETING_PASSWORD_KEY");
  return fromEnvironment != nullptr ? std::string(fromEnvironment) : std::string();
}

void SetMeetingScrambleKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(KeyLock());
  StoredKey() = key;
}

}  // namespace quvsdk
