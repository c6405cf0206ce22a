#include "Utility/common/TraceMask.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceMask, JsonKeepsIdsAndMasksSecretsAndPersonalValuesAtAnyDepth) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"member":"m-1","videocryptokey":"k1","DataCryptoKey":"k2","keywords":"maths"})",
       R"({"member":"m-1","videocryptokey":"***","DataCryptoKey":"***","keywords":"maths"})"},
      {R"({"list":[{"confPwd":"p","token":12,"sig":"s","nickName":"Bob"}]})",
       R"({"list":[{"confPwd":"***","token":"***","sig":"***","nickName":"<3 bytes>"}]})"},
      {R"({"msgContent":"aGVsbG8=","userdata":"a=b","url":"http://h/p?sig=abc&x=1"})",
       R"({"msgContent":"<8 bytes>","userdata":"<3 bytes>","url":"http://h/p?sig=***&x=1"})"},
      {R"({"password":{"nested":"value"}})", R"({"password":{"nested":"value"}})"},
      {"not json at all", "<15 bytes>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, vantor::MaskedJson(c.in)) << c.in;
  EXPECT_EQ("", vantor::MaskedJson(nullptr));
}

TEST(TraceMask, PairsHideSecretValuesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"confpwd=123;servercallid=s-1", "confpwd=***;servercallid=s-1"},
      {"a=1&token=xyz&b=2", "a=1&token=***&b=2"},
      {"plain text", "plain text"},
      {"pwd=", "pwd="},
      {"x=y=z", "x=y=z"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, vantor::TracePairs(c.in)) << c.in;
  EXPECT_EQ("***", std::string(vantor::TraceHidden("Bob")));
  EXPECT_EQ("", std::string(vantor::TraceHidden("")));
  EXPECT_EQ("<5 bytes>", vantor::TraceLength("hello"));
  EXPECT_EQ("rtmp://h/live/s?***", vantor::TraceUrl("rtmp://h/live/s?txSecret=ab&txTime=1"));
  EXPECT_EQ("rtmp://h/live/s", vantor::TraceUrl("rtmp://h/live/s"));
  EXPECT_EQ("", vantor::TraceUrl(nullptr));
}

}  // namespace
