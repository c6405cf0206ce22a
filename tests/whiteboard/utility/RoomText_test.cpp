// Authority bits, bit counts, lower case and log time stamps.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "utility/RoomText.h"

namespace {

TEST(RoomText, AuthorityBitsInGroupsOfEight) {
  struct Case {
    uint32_t bits;
    const char* text;
  } cases[] = {
      {0x1FFu, "1 11111111"},
      {0u, ""},
      {1u, "1"},
      {0x100u, "1 00000000"},
      {0xFFFFFFFBu, "11111111 11111111 11111111 11111011"},
      {0x80000000u, "10000000 00000000 00000000 00000000"},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(1, tavla::AuthBitsToString(c.bits, out, sizeof out)) << c.text;
    EXPECT_STREQ(c.text, out);
  }
  // 36 bytes or less: nothing written.
  char small[36];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(0, tavla::AuthBitsToString(0x1FFu, small, sizeof small));
  EXPECT_EQ(std::string(36, 'x'), std::string(small, sizeof small));
  EXPECT_EQ(0, tavla::AuthBitsToString(0x1FFu, nullptr, 64));
}

TEST(RoomText, BitsCaseAndTimestamps) {
  EXPECT_EQ(0, tavla::CountSetBits(0));
  EXPECT_EQ(1, tavla::CountSetBits(8));
  EXPECT_EQ(1, tavla::CountSetBits(INT32_MIN));
  EXPECT_EQ(32, tavla::CountSetBits(-1));
  EXPECT_EQ(2, tavla::CountSetBits(3));

  char text[] = "AbC-zZ09";
  tavla::ToLowerAscii(text);
  EXPECT_STREQ("abc-zz09", text);
  tavla::ToLowerAscii(nullptr);

  char out[tavla::kTimestampTextSize];
  tavla::FormatTimestampMs(1000, out);
  const time_t second = 1;
  tm local{};
  ASSERT_NE(nullptr, localtime_r(&second, &local));
  char expected[80];
  std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d:000", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_STREQ(expected, out);
  tavla::FormatTimestampMs(1700000000123ull, out);
  EXPECT_EQ(23u, std::strlen(out));
  EXPECT_STREQ(":123", out + 19);
}

}  // namespace
