// The SDK interface's small helpers, case by case.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Utility/SdkBase64.h"
#include "Utility/SdkFiles.h"
#include "Utility/SdkStrings.h"
#include "Utility/SdkSystem.h"
#include "qortest_temp_dir.h"

namespace {

using namespace quvsdk;

TEST(SdkHelpersTest, ShortenConfIdKeepsShortIdsAndCutsLongOnes) {
  // All characters differ, so each result shows which positions were taken.
  const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(digits.substr(0, 21), ShortenConfId(digits.substr(0, 21)));
  // From 22 characters on, eight are taken from offset 14, not from the end: 22 and 29 characters
  // give the same result. From 30 on, sixteen are taken from the same offset.
  EXPECT_EQ("efghijkl", ShortenConfId(digits.substr(0, 22)));
  EXPECT_EQ("efghijkl", ShortenConfId(digits.substr(0, 29)));
  EXPECT_EQ("efghijklmnopqrst", ShortenConfId(digits.substr(0, 30)));
  EXPECT_EQ(digits.substr(0, 30), TruncateMeetingNo(digits.substr(0, 31)));
  EXPECT_EQ("m", TruncateMeetingNo("m"));
}

TEST(SdkHelpersTest, MemberDeviceAccountsSplitAtTheFirstAt) {
  int device = -5;
  EXPECT_EQ("a", SplitMemberDeviceAccount("a@7", &device));
  EXPECT_EQ(7, device);
  EXPECT_EQ("a", SplitMemberDeviceAccount("a@b@7", &device));
  EXPECT_EQ(0, device);  // atol("b@7")
  device = 9;
  EXPECT_EQ("a", SplitMemberDeviceAccount("a", &device));
  // Without an @ the device is not written, so the caller's earlier value stays. Device 0 adds no
  // suffix, which means that splitting such an account again does not give back the 0.
  EXPECT_EQ(9, device);
  EXPECT_EQ("a@3", MakeMemberDeviceAccount("a", 3));
  EXPECT_EQ("a", MakeMemberDeviceAccount("a", 0));
}

TEST(SdkHelpersTest, CopyStringToBufferFillsCutsAndNeverSplitsACharacter) {
  const struct {
    const char* text;
    size_t size;
    // True means that at least one character was copied, even if the text was cut. It does not
    // mean that the text is whole.
    bool result;
    std::string copied;
  } kCases[] = {
      {"abcd", 5, true, "abcd"},         // size - 1 characters: whole
      {"abcde", 5, true, "abcd"},        // one more: cut
      {"abcd", 1, false, ""},            // room for the NUL only
      {"", 5, false, ""},                // nothing to copy
      {nullptr, 5, false, ""},           //
      {"ab\xE2\x82\xAC", 5, true, "ab"}, // the euro sign would be cut: left out
      {"ab\xE2\x82\xAC", 6, true, "ab\xE2\x82\xAC"},
      {"\xE2\x82\xAC", 3, false, ""},
  };
  for (const auto& c : kCases) {
    char buffer[8];
    // The fill shows that the rest is zeroed up to the given size, not just terminated: "ab" with
    // size 5 must leave zeros at 2, 3 and 4.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.result, CopyStringToBuffer(buffer, c.text, c.size)) << (c.text ? c.text : "null") << c.size;
    EXPECT_EQ(c.copied, std::string(buffer)) << c.size;
    for (size_t i = c.copied.size(); i < c.size; ++i) EXPECT_EQ('\0', buffer[i]);
  }
  EXPECT_FALSE(CopyStringToBuffer(nullptr, "a", 4));
}

TEST(SdkHelpersTest, NumbersAndTexts) {
  EXPECT_EQ(12, StringToLong("12ab"));
  EXPECT_EQ(0, StringToLong(""));
  // This is 2 to the power of 53 plus 1, which a double cannot hold, so a detour through floating
  // point would show. The two values below are the largest of 32 and 64 bits.
  EXPECT_EQ(9007199254740993LL, StringToInt64("9007199254740993"));
  EXPECT_EQ(4294967295UL, StringToULong("4294967295"));
  EXPECT_EQ("18446744073709551615", UInt64ToString(18446744073709551615ULL));
  EXPECT_EQ("-3", IntToString(-3));
  std::string text = "a-b-c";
  // The replacement contains the searched text, so the search has to go on behind what was
  // inserted, or it would never end.
  EXPECT_EQ("a--b--c", ReplaceAll(text, "-", "--"));
  EXPECT_EQ(std::string(3000, 'z'), FormatString("%s", std::string(3000, 'z').c_str()));
  std::vector<std::string> pieces;
  // The result is not the number of stored pieces: the text has three commas and gives 3, while
  // the empty pieces are left out and only two are stored.
  EXPECT_EQ(3, SplitString(",a,,b", ",", pieces));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), pieces);
  EXPECT_EQ("id", StripMessageIdPrefix("123|id"));
  EXPECT_EQ("id", StripMessageIdPrefix("id"));
  EXPECT_EQ(5, MeetingTypeToCallType(6));
  EXPECT_EQ(0, MeetingTypeToCallType(3));
  EXPECT_EQ("\xE2\x82\xAC", WideToUtf8(Utf8ToWide("\xE2\x82\xAC")));
  EXPECT_EQ("", Utf8ToAnsi("\xE2\x82"));  // invalid input
}

TEST(SdkHelpersTest, PathsTakeBothSeparators) {
  // A backslash takes precedence: the text is cut after it even though a slash follows. The slash
  // counts when there is no backslash.
  EXPECT_EQ("b/c", GetFileName("a\\b/c"));
  EXPECT_EQ("c", GetFileName("a/b/c"));
  EXPECT_EQ("c", GetFileName("c"));
  qortest::TempDir dir;
  EXPECT_TRUE(CreateDirectories(dir / "x\\y/z.log"));  // the dotted part is a file name
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x\\y"));
  EXPECT_FALSE(std::filesystem::exists(dir / "x\\y/z.log"));
  EXPECT_TRUE(CreateDirectories(dir / "p/q/"));
  // The second argument tells whether a directory or a file is wanted, so an existing directory
  // does not count as a file.
  EXPECT_TRUE(PathExists(dir / "p/q", true));
  EXPECT_FALSE(PathExists(dir / "p/q", false));
  EXPECT_FALSE(CreateDirectories(""));
  SetExeDirForTest(dir.path() + "/");
  EXPECT_EQ(dir.path() + "/sub/", GetExeSubDir("sub"));
  SetExeDirForTest("");
  // Only the prefix is checked, because the place and name of the test binary are not fixed.
  EXPECT_EQ(GetExeDir(), GetExePath(true).substr(0, GetExeDir().size()));
}

TEST(SdkHelpersTest, Base64DecodesStrictlyAndEncodesStandard) {
  char out[32];
  // The length is passed because the data contains a zero byte. Five bytes make eight characters,
  // and the result of 9 includes the terminator.
  EXPECT_EQ(9, Base64Encode(out, reinterpret_cast<const unsigned char*>("pass\0"), 5));
  EXPECT_STREQ("cGFzcwA=", out);
  std::string bytes;
  // The blank in the middle is skipped. The byte version returns all five bytes, while the text
  // version below ends before the zero byte.
  EXPECT_TRUE(Base64Decode("cGFz cwA=", &bytes));
  EXPECT_EQ(std::string("pass\0", 5), bytes);
  EXPECT_EQ("pass", Base64DecodeText("cGFzcwA="));
  // In order: a length that is not a multiple of four, a character after the padding, one outside
  // the alphabet, and padding in the middle.
  for (const char* bad : {"cGFzc", "cG=z", "cGFz!A==", "cGE=cGE="}) {
    EXPECT_FALSE(Base64Decode(bad, &bytes)) << bad;
    EXPECT_EQ("", Base64DecodeText(bad)) << bad;
  }
}

TEST(SdkHelpersTest, GuidTextsAreThirtyTwoLowerCaseHexDigits) {
  const std::string a = CreateGuidString();
  const std::string b = CreateGuidString();
  ASSERT_EQ(32u, a.size());
  EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789abcdef"));
  EXPECT_NE(a, b);
}

TEST(SdkHelpersTest, MacAddressIsTheFirstEthernetAdapters) {
  // The loopback entry comes first and must be passed over by its type. The second Ethernet entry
  // shows that the search ends at the first match.
  SetAdapterListForTest([] {
    return std::vector<NetworkAdapter>{
        {"lo", kAdapterTypeOther, {0, 0, 0, 0, 0, 0}},
        {"eth0", kAdapterTypeEthernet, {0x0A, 0x1b, 0x2C, 0x3d, 0x4E, 0x5f}},
        {"eth1", kAdapterTypeEthernet, {1, 2, 3, 4, 5, 6}},
    };
  });
  char buffer[32];
  EXPECT_EQ(0, GetMacAddress(buffer, sizeof buffer));
  EXPECT_STREQ("0A:1B:2C:3D:4E:5F", buffer);
  // A size of 6 leaves five characters and the terminator, and the cut address still returns 0.
  EXPECT_EQ(0, GetMacAddress(buffer, 6));
  EXPECT_STREQ("0A:1B", buffer);

  SetAdapterListForTest([] { return std::vector<NetworkAdapter>{{"wlan0", kAdapterTypeOther, {1, 2, 3, 4, 5, 6}}}; });
  std::strcpy(buffer, "untouched");
  // Finding no Ethernet adapter also returns 0 and leaves the buffer alone, so a caller can notice
  // it only by presetting the buffer.
  EXPECT_EQ(0, GetMacAddress(buffer, sizeof buffer));
  EXPECT_STREQ("untouched", buffer);
  EXPECT_EQ(-1, GetMacAddress(nullptr, 8));
  // The list is process-wide, so the test's adapters are taken out again.
  SetAdapterListForTest(nullptr);
}

}  // namespace
