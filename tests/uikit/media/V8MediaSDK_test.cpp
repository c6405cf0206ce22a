#include "native/pages/V8MediaSDK.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The transcoding's user id reads as atoi reads it, cut to its low 32 bits.
TEST(V8MediaSDKTest, TranscodingUidReadsLeadingDigits) {
  struct Case {
    const char* id;
    unsigned int uid;
  };
  for (const Case& c : {
           Case{"123", 123u},
           Case{"", 0u},
           Case{"u9", 0u},
           Case{"42abc", 42u},
           Case{"  +7", 7u},
           Case{"-1", 4294967295u},
           Case{"4294967297", 1u},
       }) {
    EXPECT_EQ(client::V8MediaSDK::TranscodingUid(c.id), c.uid) << c.id;
  }
  // Far past 64 bits, without overflow.
  const std::string nines(23, '9');
  std::uint64_t low = 0;
  for (char digit : nines) low = (low * 10 + static_cast<std::uint64_t>(digit - '0')) % 4294967296ull;
  EXPECT_EQ(client::V8MediaSDK::TranscodingUid(nines), low);
}

}  // namespace
