/*
 * Checks MD5 on fixed texts, on input fed in pieces and on a file stream, then the stopwatch's
 * zero point. One object is read, fed and reset in turn, so its running state must survive each
 * digest. Where no fixed digest is listed, the result of a single update serves as the reference.
 */
#include "util/MD5.h"

#include <gtest/gtest.h>

#include "qortest_temp_dir.h"
#include "util/SteadyStopwatch.h"

namespace {

TEST(MD5, Rfc1321TestSuite) {
  const std::pair<std::string, std::string> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, hex] : suite) EXPECT_EQ(MD5(text).HexDigest(), hex) << text;
}

TEST(MD5, DigestDoesNotDisturbTheStream) {
  MD5 md5("abc");
  const std::string first = md5.HexDigest();
  // Asking twice gives the same digest, so finishing must leave the running state alone; "abc" can
  // then grow into the whole alphabet below.
  EXPECT_EQ(md5.HexDigest(), first);
  md5.Update("defghijklmnopqrstuvwxyz");
  EXPECT_EQ(md5.HexDigest(), "c3fcd3d76192e4007dfb496cca67e13b");
  md5.Reset();
  EXPECT_EQ(md5.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
  // Pieces across block boundaries give the same digest as one update.
  std::string big(1000, 'x');
  MD5 pieces;
  // Steps of 37 bytes fall out of line with MD5's 64-byte blocks, and the 28th piece is the single
  // byte left after 999.
  for (std::size_t i = 0; i < big.size(); i += 37) pieces.Update(big.substr(i, 37));
  EXPECT_EQ(pieces.HexDigest(), MD5(big).HexDigest());
}

TEST(MD5, ReadsAStreamToItsEnd) {
  qortest::TempDir dir;
  qortest::WriteFile(dir / "f", std::string(3000, 'q'));
  std::ifstream in(dir / "f", std::ios::binary);
  MD5 md5(in);
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(md5.HexDigest(), MD5(std::string(3000, 'q')).HexDigest());
}

TEST(SteadyStopwatch, StartsAtZero) {
  SteadyStopwatch watch;
  EXPECT_TRUE(watch.HasElapsed(0));
  watch.Restart();
  EXPECT_EQ(watch.ElapsedMs(), 0);
  EXPECT_FALSE(watch.HasElapsed(60000));
  EXPECT_GE(watch.ElapsedUs(), 0);
}

}  // namespace
