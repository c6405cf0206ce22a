#include "util/JsonHelper.h"

#include <gtest/gtest.h>

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value root;
  std::istringstream(text) >> root;
  return root;
}

TEST(JsonReaders, TypesThatFit) {
  const Json::Value o = Parse(R"({"s":"x","i":7,"big":2147483648,"neg":-2147483648,"whole":3.0,"half":3.5,
    "u63":9223372036854775807,"u64":9223372036854775808,"r63":9.2233720368547758e18,"b":true,"n":null})");
  struct Case {
    const char* name;
    bool str, i32, i64;
  } cases[] = {
      {"s", true, false, false},     {"i", false, true, true},      {"big", false, false, true},
      {"neg", false, true, true},    {"whole", false, true, true},  {"half", false, false, false},
      {"u63", false, false, true},   {"u64", false, false, false},  {"r63", false, false, false},
      {"b", false, false, false},    {"n", false, false, false},    {"missing", false, false, false},
  };
  for (const Case& c : cases) {
    std::string s = "keep";
    int i = -1;
    std::int64_t l = -1;
    EXPECT_EQ(client::JsonGetString(o, c.name, s), c.str) << c.name;
    EXPECT_EQ(client::JsonGetInt(o, c.name, i), c.i32) << c.name;
    EXPECT_EQ(client::JsonGetInt64(o, c.name, l), c.i64) << c.name;
    if (!c.str) {
      EXPECT_EQ(s, "keep") << c.name;
    }
    if (!c.i32) {
      EXPECT_EQ(i, -1) << c.name;
    }
  }
  std::int64_t value = 0;
  ASSERT_TRUE(client::JsonGetInt64(o, "whole", value));
  EXPECT_EQ(value, 3);
  ASSERT_TRUE(client::JsonGetInt64(o, "u63", value));
  EXPECT_EQ(value, INT64_MAX);
  std::string s;
  EXPECT_FALSE(client::JsonGetString(o, nullptr, s));
  EXPECT_FALSE(client::JsonGetString(Parse("[1]"), "s", s));
}

TEST(TextConversion, WideAndNarrow) {
  EXPECT_EQ(client::ToWide(client::CP_ACP, ""), L"");
  EXPECT_EQ(client::ToWide(client::CP_ACP, "a\xC3\xA9\xE4\xB8\xAD"), L"a\u00E9\u4E2D");
  EXPECT_EQ(client::ToWide(client::CP_UTF8, "\xC3\xA9"), L"\u00E9");
  EXPECT_EQ(client::ToWide(936, "\xD6\xD0"), L"\u4E2D");
  EXPECT_EQ(client::ToWide(1252, "\xE9"), L"\u00E9");
  EXPECT_EQ(client::ToWide(99999, "abc"), L"");
  EXPECT_EQ(client::ToWide(client::CP_ACP, "a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(client::ToAnsi(L"a\u00E9\u4E2D"), "a\xC3\xA9\xE4\xB8\xAD");
  const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  EXPECT_EQ(client::ToAnsi(bad), "a?b");
  // The text ends at its first NUL, as a wide C string does.
  EXPECT_EQ(client::ToAnsi(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(client::ToAnsi(std::wstring(L"\0cd", 3)), "");
}

}  // namespace
