// The meeting-password scrambler: its inverse, its refusals and its own
// tables.
#include "Utility/MeetingScrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Utility/common/Scrambler.h"

namespace {

// Thirty-two upper-case hexadecimal digits. The refusal test shows that the same digits in lower
// case, or a length of 31, are not accepted.
constexpr char kKey[] = "00112233445566778899AABBCCDDEEFF";

std::vector<uint8_t> Pattern(int length) {
  std::vector<uint8_t> bytes(length);
  // Since 37 is odd, the values run through all 256 bytes before one repeats: 11, 48, 85 and so
  // on, wrapping from 233 to 14. No two eight-byte blocks within the tested lengths are alike.
  for (int i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  return bytes;
}

TEST(MeetingScramblerTest, EveryMultipleOfEightRoundTripsThroughTheInverse) {
  for (int length = 8; length <= 256; length += 8) {
    const std::vector<uint8_t> plain = Pattern(length);
    std::vector<uint8_t> scrambled(length);
    std::vector<uint8_t> restored(length);
    // Success returns the length and a refusal returns -1, in both directions.
    ASSERT_EQ(length, quvsdk::ScrambleMeetingPassword(plain.data(), length, scrambled.data(), kKey, 32));
    EXPECT_NE(plain, scrambled);
    ASSERT_EQ(length, quvsdk::UnscrambleMeetingPassword(scrambled.data(), length, restored.data(), kKey, 32));
    EXPECT_EQ(plain, restored) << length;
  }
}

TEST(MeetingScramblerTest, RefusesOtherLengthsAndMissingOrMalformedKeysWritingNothing) {
  const std::vector<uint8_t> plain = Pattern(16);
  // The fill value makes writes visible: one comparison at the end covers all five refusals, since
  // they share this buffer.
  std::vector<uint8_t> out(16, 0xEE);
  const std::vector<uint8_t> untouched = out;
  EXPECT_EQ(-1, quvsdk::ScrambleMeetingPassword(plain.data(), 12, out.data(), kKey, 32));
  EXPECT_EQ(-1, quvsdk::ScrambleMeetingPassword(plain.data(), 16, out.data(), nullptr, 0));
  EXPECT_EQ(-1, quvsdk::ScrambleMeetingPassword(plain.data(), 16, out.data(), "", 0));
  EXPECT_EQ(-1, quvsdk::ScrambleMeetingPassword(plain.data(), 16, out.data(), "00112233445566778899aabbccddeeff", 32));
  EXPECT_EQ(-1, quvsdk::ScrambleMeetingPassword(plain.data(), 16, out.data(), kKey, 31));
  EXPECT_EQ(untouched, out);
}

TEST(MeetingScramblerTest, DiffersFromTheContentScramblerUnderTheSameKey) {
  const std::vector<uint8_t> plain = Pattern(32);
  std::vector<uint8_t> meeting(32);
  std::vector<uint8_t> content(32);
  ASSERT_EQ(32, quvsdk::ScrambleMeetingPassword(plain.data(), 32, meeting.data(), kKey, 32));
  ASSERT_EQ(32, ScrambleEncrypt(plain.data(), 32, content.data(), kKey));
  EXPECT_NE(meeting, content);
  // Another key gives other bytes, also the key's complement.
  std::vector<uint8_t> other(32);
  // Every digit is 15 minus the digit of kKey at the same place, such as F for 0 and 5 for A.
  quvsdk::ScrambleMeetingPassword(plain.data(), 32, other.data(), "FFEEDDCCBBAA99887766554433221100", 32);
  EXPECT_NE(meeting, other);
}

TEST(MeetingScramblerTest, KeyIsASettingWithoutABuiltInValue) {
  // The environment belongs to the whole process, so a value inherited from the shell would show
  // up in the first check.
  unsetenv("QUVSDK_MEETING_PASSWORD_KEY");
  quvsdk::SetMeetingScrambleKey("");
  EXPECT_EQ("", quvsdk::GetMeetingScrambleKey());
  setenv("QUVSDK_MEETING_PASSWORD_KEY", kKey, 1);
  EXPECT_EQ(kKey, quvsdk::GetMeetingScrambleKey());
  // The variable still holds kKey here, so this shows that a key set in code wins over the
  // environment.
  quvsdk::SetMeetingScrambleKey("FFEEDDCCBBAA99887766554433221100");
  EXPECT_EQ("FFEEDDCCBBAA99887766554433221100", quvsdk::GetMeetingScrambleKey());
  quvsdk::SetMeetingScrambleKey("");
  unsetenv("QUVSDK_MEETING_PASSWORD_KEY");
}

}  // namespace
