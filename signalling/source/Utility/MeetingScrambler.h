// The meeting-password scrambler: an 8-byte block transform of the SDK's
// own (the content scrambler's shape with tables of its own) under a key of
// 32 upper-case hexadecimal characters. The key is a setting with no
// built-in value: without one nothing is scrambled.
#pragma once

#include <cstdint>
#include <string>

namespace quvsdk {

constexpr int kMeetingScrambleBlock = 8;
constexpr int kMeetingScrambleKeyLength = 32;

struct ScrambleKeySchedule {
  uint8_t bytes[kMeetingScrambleBlock] = {};
};

// False unless key holds exactly keyLength (32) upper-case hexadecimal
// characters.
bool PrepareScrambleKey(const char* key, int keyLength, ScrambleKeySchedule* schedule);
// Transforms length bytes (a multiple of 8) block by block; unscramble runs
// the inverse. Returns the bytes written, or -1 for a bad length or buffer.
int ScrambleBlocks(const uint8_t* in, int length, uint8_t* out, const ScrambleKeySchedule& schedule,
                   bool unscramble);

// Scrambles (or restores) a buffer whose length is a multiple of 8. Returns
// the number of bytes written; -1 writes nothing (no key, a bad key, a
// length that is not a multiple of 8, null buffers).
int ScrambleMeetingPassword(const uint8_t* input, int length, uint8_t* output, const char* key, int keyLength);
int UnscrambleMeetingPassword(const uint8_t* input, int length, uint8_t* output, const char* key, int keyLength);

// The stored key: the last one set, else the environment's
// QUVSDK_MEETING_PASSWORD_KEY, else empty.
std::string GetMeetingScrambleKey();
void SetMeetingScrambleKey(const std::string& key);

}  // namespace quvsdk
