// The token cutter and splitter every SDP reader is built on, the replace
// used by the text reader, and the clock.
#include "call/sdp/SdpStrings.h"

#include <gtest/gtest.h>

namespace {

using vantor::cutToken;
using vantor::splitTokens;

TEST(SdpStrings, CutTokenTakesTheTextBeforeTheEarliestDelimiter) {
  std::string text = "a=b=c";
  bool none = true;
  EXPECT_EQ("a", cutToken(text, "=", &none));
  EXPECT_EQ("b=c", text);
  EXPECT_FALSE(none);

  text = "abc";
  EXPECT_EQ("", cutToken(text, "=", &none));
  EXPECT_EQ("abc", text);
  EXPECT_TRUE(none);

  // Earliest position holding any delimiter, not the first delimiter's.
  text = "x:y=z";
  EXPECT_EQ("x", cutToken(text, "=:"));
  EXPECT_EQ("y=z", text);
}

TEST(SdpStrings, SplitKeepsEmptyTokens) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a  b", {"a", "", "b"}},
      {"a ", {"a", ""}},
      {"", {""}},
      {" ", {"", ""}},
      {"one", {"one"}},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(tokens, splitTokens(text, " ")) << '"' << text << '"';
}

TEST(SdpStrings, ReplaceAllNeverSearchesItsOwnReplacement) {
  EXPECT_EQ("bb", vantor::replaceAll("aaaa", "aa", "b"));
  // "aab" with "ab" -> "a" would make a new "ab" only through the replacement.
  EXPECT_EQ("aa", vantor::replaceAll("aab", "ab", "a"));
  EXPECT_EQ("x\ny\n", vantor::replaceAll("x\r\ny\r\n", "\r\n", "\n"));
  EXPECT_EQ("text", vantor::replaceAll("text", "", "z"));
  EXPECT_EQ("text", vantor::replaceAll("text", "q", "z"));
}

TEST(SdpStrings, SpacesCaseAndCounting) {
  EXPECT_EQ("", vantor::trimSpaces("\t  \t"));
  EXPECT_EQ("a b", vantor::trimSpaces(" \ta b\r\n"));
  EXPECT_EQ("one two", vantor::simplifySpaces("  one\n\t two  "));
  EXPECT_EQ("", vantor::simplifySpaces(" \n "));
  EXPECT_EQ(2, vantor::countChar("aAbA", 'A', true));
  EXPECT_EQ(3, vantor::countChar("aAbA", 'a', false));
  EXPECT_EQ(1, vantor::countChar(std::string("a\0a", 3), 'a', true));
  EXPECT_EQ(0, vantor::countChar(std::string("a\0a", 3), '\0', true));
  EXPECT_EQ("ab1", vantor::toLowerCopy("AB1"));
  EXPECT_EQ("AB1", vantor::toUpperCopy("ab1"));
  EXPECT_TRUE(vantor::isSdpSpace('\v'));
  EXPECT_FALSE(vantor::isSdpSpace('\0'));
}

TEST(SdpStrings, TimeOfDayHasMillisecondResolutionInMicroseconds) {
  vantor::SdpTimeVal tv;
  vantor::getTimeOfDay(&tv);
  EXPECT_GT(tv.tv_sec, 0);
  EXPECT_EQ(0, tv.tv_usec % 1000);
  EXPECT_GE(tv.tv_usec, 0);
  EXPECT_LT(tv.tv_usec, 1000000);
}

TEST(SdpStrings, NumbersAndNtpSeconds) {
  EXPECT_EQ(42, vantor::sdpNumber(" 42abc"));
  EXPECT_EQ(-7, vantor::sdpNumber("-7"));
  bool digits = true;
  EXPECT_EQ(0, vantor::sdpNumber("abc", &digits));
  EXPECT_FALSE(digits);
  EXPECT_EQ(2147483647, vantor::sdpNumber("99999999999999999999"));
  EXPECT_EQ(3208988800u, vantor::sdpNtpSeconds(1000000000));
  // Past 2036-02-07 06:28:15 UTC only the low 32 bits remain.
  EXPECT_EQ(0u, vantor::sdpNtpSeconds(2085978496));
}

}  // namespace
