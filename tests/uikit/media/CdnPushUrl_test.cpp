// The CDN publish address, its digests taken independently with OpenSSL.
#include "native/media/CdnPushUrl.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "AppDoc.h"
#include "business/CBusiDataMgr.h"
#include "qortest_temp_dir.h"

namespace {

// Independent digest in lower-case hex: the 16 MD5 bytes become 32 characters, and a byte such as
// 0x0a keeps its leading zero through %02x. The expected addresses rest on this, not on the code
// under test.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

std::int64_t FixedNow() { return 1700000000; }  // + 86400 = 0x65554280

TEST(CdnPushUrlTest, StreamNameTimeAndSignature) {
  const std::string url = client::MakeCdnPushUrl(4095, "u1", "k3y", "push.test", "live", FixedNow());
  // The stream name is class, user, the digest of the two joined by an underscore, and a fixed
  // suffix. The signature digests key, stream name and expiry with nothing between them, so their
  // order matters.
  const std::string stream = "4095_u1_" + Md5Hex("4095_u1") + "_1000000";
  EXPECT_EQ(url, "rtmp://push.test/live/" + stream + "?txSecret=" + Md5Hex("k3y" + stream + "65554280") +
                     "&txTime=65554280");
  // Each input changes the signature; the same second gives the same text.
  EXPECT_NE(url, client::MakeCdnPushUrl(4095, "u1", "k3z", "push.test", "live", FixedNow()));
  // One second later the expiry is 65554281, which alters both txTime and the digest.
  EXPECT_NE(url, client::MakeCdnPushUrl(4095, "u1", "k3y", "push.test", "live", FixedNow() + 1));
  EXPECT_EQ(url, client::MakeCdnPushUrl(4095, "u1", "k3y", "push.test", "live", FixedNow()));
  // Nothing is validated: empty parts stay empty.
  EXPECT_EQ(client::MakeCdnPushUrl(0, "", "", "", "", 0).rfind("rtmp:///" "/0__" + Md5Hex("0_") + "_1000000?txSecret=", 0),
            0u);
  // The expiry is the given time plus 86400 seconds, in hex: time 0 gives 15180.
  EXPECT_NE(client::MakeCdnPushUrl(1, "u", "", "", "", 0).find("&txTime=15180"), std::string::npos);
}

TEST(CdnPushUrlTest, BuiltFromTheClassAndTheConfiguration) {
  qortest::TempDir dir;
  qortest::WriteFile(dir / "config.xml", "<CdnPush><Use>1</Use><Key>k3y</Key><Host>push.test</Host></CdnPush>");
  client::AppDocIml doc(dir.path() + "/");
  // Class and user are held by a process-wide object and stay set after this test.
  client::CBusiDataMgr::GetInstance()->SetClassId(4095);
  client::CBusiDataMgr::GetInstance()->SetUserId("u1");
  client::SetCdnPushClockForTesting(&FixedNow);
  // The application name keeps its default.
  EXPECT_EQ(client::GetCdnPushUrl(), client::MakeCdnPushUrl(4095, "u1", "k3y", "push.test", "live", FixedNow()));
  client::SetCdnPushClockForTesting(nullptr);
}

// The value is blanked up to the next & or the end, wherever the parameter stands. The name must
// match in full and inside the query: xtxSecret and a path part called txSecret keep their text.
TEST(CdnPushUrlTest, LogTextLeavesTheSignatureOut) {
  struct Row {
    const char* url;
    const char* shown;
  };
  const Row rows[] = {
      {"rtmp://h/a/s?txSecret=abc&txTime=1F", "rtmp://h/a/s?txSecret=&txTime=1F"},
      {"rtmp://h/a/s?txTime=1F&txSecret=abc", "rtmp://h/a/s?txTime=1F&txSecret="},
      {"rtmp://h/a/s?xtxSecret=abc", "rtmp://h/a/s?xtxSecret=abc"},
      {"rtmp://h/a/txSecret=abc", "rtmp://h/a/txSecret=abc"},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(client::HidePushSecret(row.url), row.shown) << row.url;
}

}  // namespace
