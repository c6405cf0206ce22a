#include "business/BusinessSignature.h"

#include <gtest/gtest.h>

#include "business/CBusiDataMgr.h"

namespace {

int64_t FixedSeconds() { return 1700000000; }

class BusinessSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QOR_BUSINESS_APPID");
    unsetenv("QOR_BUSINESS_APPTOKEN");
    client::business::SetSignClockForTesting(&FixedSeconds);
    client::CBusiDataMgr::GetInstance()->SetServerOffset(0);  // class entries of earlier tests set it
  }
  void TearDown() override {
    client::business::SetSignClockForTesting(nullptr);
    client::CBusiDataMgr::GetInstance()->SetServerOffset(0);
  }
};

TEST_F(BusinessSignatureTest, SameSecondSameSignatureAndTheOffsetMovesIt) {
  std::string sig, auth, sig2, auth2;
  client::business::make_sig_auth(sig, auth);
  client::business::make_sig_auth(sig2, auth2);
  // MD5 of the built-in key, secret and "1700000000", computed independently.
  EXPECT_EQ("0676DC13FCE9575D436E4262BDD7307B", sig);
  EXPECT_EQ(sig, sig2);
  EXPECT_EQ(auth, auth2);

  client::CBusiDataMgr::GetInstance()->SetServerOffset(1);
  client::business::make_sig_auth(sig2, auth2);
  EXPECT_NE(sig, sig2);
  // Base64 of "<key>:1700000001".
  EXPECT_EQ("M2U5ZDcwYjFjNGY2YTI1ZThiMGNkNzFlNWM4YjZkMjc6MTcwMDAwMDAwMQ==", auth2);
}

TEST_F(BusinessSignatureTest, UrlsCarryHostPortKeyAndSignature) {
  std::string sig, auth;
  const std::string url = client::business::MakeClientServerUrl(sig, auth);
  EXPECT_EQ("https://access.vezaduv.com:443/Lumaroom/AppKey/3e9d70b1c4f6a25e8b0cd71e5c8b6d27/BusinessSystem/"
            "ClientServer?sig=0676DC13FCE9575D436E4262BDD7307B",
            url);
  EXPECT_NE(std::string::npos, client::business::MakeCloudDriverUrl(sig, auth).find("/BusinessSystem/CloudDriver?sig="));
}

}  // namespace
