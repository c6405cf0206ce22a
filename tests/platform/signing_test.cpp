/*
 * Checks the signing functions against the openssl command: the signature is the base64
 * HMAC-SHA256 of the name-sorted pairs, joined as in a query string, followed directly by the
 * text. A helper fills a map, signs and frees it, while the key comes from an environment variable
 * that must be set before signing. Null maps must be refused.
 */
#include "signing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qortest_shell.h"

namespace {

std::string Sign(std::initializer_list<std::pair<const char*, const char*>> pairs, const std::string& text) {
  void* map = createMap();
  for (const auto& [name, value] : pairs) EXPECT_EQ(addMap(map, name, value), 0);
  char result[SIGNING_RESULT_SIZE];
  EXPECT_EQ(sign(map, text.data(), static_cast<int>(text.size()), result), 0);
  freeMap(map);
  return result;
}

TEST(Signing, HmacOfTheSortedPairsAndTheText) {
  setenv("QOR_SIGNING_KEY", "k3y", 1);
  const std::string signature = Sign({{"b", "2"}, {"a", "1"}}, "t");
  // A SHA-256 digest of 32 bytes gives 44 base64 characters, padding included.
  EXPECT_EQ(signature.size(), 44u);
  EXPECT_EQ(signature + "\n", qortest::Shell("printf 'a=1&b=2t' | openssl dgst -sha256 -hmac k3y -binary | base64"));
  // The order pairs are added in does not matter; a repeated name keeps its last value.
  EXPECT_EQ(Sign({{"a", "0"}, {"b", "2"}, {"a", "1"}}, "t"), signature);
  EXPECT_NE(Sign({{"a", "1"}, {"b", "2"}}, "u"), signature);
  EXPECT_EQ(Sign({}, "abc") + "\n", qortest::Shell("printf 'abc' | openssl dgst -sha256 -hmac k3y -binary | base64"));
  unsetenv("QOR_SIGNING_KEY");
  EXPECT_NE(Sign({{"b", "2"}, {"a", "1"}}, "t"), signature);

  // Prefilled, so the empty string shows that a failed call clears the buffer.
  char result[SIGNING_RESULT_SIZE] = "x";
  EXPECT_EQ(sign(nullptr, "t", 1, result), -1);
  EXPECT_STREQ(result, "");
  EXPECT_EQ(addMap(nullptr, "a", "1"), -1);
}

}  // namespace
