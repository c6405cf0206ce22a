// Signing in and out, and the user's own data, through the SDK's exports
// against the signalling test server.
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Utility/SdkSystem.h"
#include "Utility/common/Md5.h"
#include "exports_fixture.h"
#include "login/PersonInfo.pb.h"
#include "login/UserAuth.pb.h"

namespace {

using qortest::exports::ExportsTest;
using qortest::exports::kWait;

// Decodes the length-delimited login payload of a frame. A payload that does not decode is
// recorded as a failure without ending the test, and whatever was filled in is still returned, so
// the field checks that follow may fail as well.
auth::UserAuthInner Body(const MsgLiteInner& m) {
  auth::UserAuthInner body;
  EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(m.protodata(), &body));
  return body;
}

class LoginExportsTest : public ExportsTest {
 protected:
  // The fixed adapter list makes the device id predictable. The wireless adapter stands first on
  // purpose: a login that sends 0A:1B:2C:3D:4E:5F must have chosen by adapter type, not by
  // position in the list.
  void SetUp() override {
    ExportsTest::SetUp();
    quvsdk::SetAdapterListForTest([] {
      quvsdk::NetworkAdapter wifi{"wlan0", quvsdk::kAdapterTypeOther, {9, 9, 9, 9, 9, 9}};
      quvsdk::NetworkAdapter wired{"eth0", quvsdk::kAdapterTypeEthernet, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};
      return std::vector<quvsdk::NetworkAdapter>{wifi, wired};
    });
  }
  void TearDown() override {
    quvsdk::SetAdapterListForTest(nullptr);
    ExportsTest::TearDown();
  }

  // The record borrows its texts: userName keeps the caller's pointer, so that text must outlive
  // the record. The three tokens differ, which lets a test tell which of them was sent.
  static LoginInfo Info(const char* user) {
    LoginInfo info{};
    info.authType = 1;
    info.ssoid = 99;
    info.role = 3;
    info.userName = user;
    info.realName = "Alice";
    info.tokenTypes35 = "tok-35";
    info.appId = "app-9";
    info.token = "tok-1";
    info.timestamp = "";
    info.tokenType4 = "tok-4";
    return info;
  }

  // The login frame the server received, once there are `count`.
  MsgLiteInner WaitLogin(size_t count = 1) {
    // Logins add up over a test, so a caller that signs in repeatedly passes a count one higher
    // each time. A timeout is recorded as a failure, and the newest earlier frame, or an empty
    // one, is returned.
    EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return Logins().size() >= count; }, kWait));
    const auto all = Logins();
    return all.empty() ? MsgLiteInner() : all.back();
  }

  // Recomputes the signature from the fields the server received, so the check holds whatever
  // timestamp was sent. For type 1 the digested text is "app-9", "alice", that timestamp and
  // "tok-1", joined without separators.
  static std::string Sig(const auth::UserAuthInner& body, const std::string& token) {
    return Md5HexDigest(body.appid() + body.username() + body.timestamp() + token, true);
  }
};

TEST_F(LoginExportsTest, LoginSendsThisDeviceAndTheTokenOfItsAuthenticationType) {
  // Type 1 signs with its token, 3 and 5 send theirs as the password, 4
  // sends its signature as given (as type 1).
  struct Row {
    // Only the credentials differ by type; the fields common to all the types are checked in the
    // loop below.
    int authType;
    std::function<void(const auth::UserAuthInner&)> check;
  };
  const Row rows[] = {
      {1, [](const auth::UserAuthInner& b) { EXPECT_EQ(Sig(b, "tok-1"), b.sig()); }},
      {3, [](const auth::UserAuthInner& b) { EXPECT_EQ("tok-35", b.password()); }},
      {5, [](const auth::UserAuthInner& b) { EXPECT_EQ("tok-35", b.password()); }},
      {4, [](const auth::UserAuthInner& b) {
         EXPECT_EQ("tok-4", b.sig());
         EXPECT_FALSE(b.has_password());
       }},
  };
  // Lives outside the loop because the frames of earlier rows still count: the third row has to
  // wait for the third login, or it would read the second one's frame.
  size_t count = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.authType);
    InitializeForLogin();
    LoginInfo info = Info("alice");
    info.authType = row.authType;
    ASSERT_EQ(0, Login(&info, "1.0"));
    const auth::UserAuthInner body = Body(WaitLogin(++count));
    row.check(body);
    EXPECT_EQ(20u, body.device());
    EXPECT_EQ(5u, body.networktype());
    EXPECT_EQ(1u, body.mode());
    EXPECT_EQ(3u, body.role());
    // The bytes of the wired adapter as upper-case hex pairs joined by colons.
    EXPECT_EQ("0A:1B:2C:3D:4E:5F", body.imei());
    EXPECT_EQ("alice", quvsdk::CClientQor::instance().m_sUserId);
    EXPECT_EQ("app-9_alice", quvsdk::CClientQor::instance().GetVersionKey());
    EXPECT_EQ(0, quvsdk::CClientQor::instance().m_bLoggedOut);
    // The sign-in is complete before the SDK is shut down, so no row ends with a login half done.
    ASSERT_TRUE(WaitLoggedIn());
    QUVSDK_UnInitialize();
    // A global that is reset by hand here, so that the next row does not start with the state this
    // login left.
    vantor::g_bAuthState = false;
  }
}

TEST_F(LoginExportsTest, ExtendedLoginUsesModeTwoAndNoRoleAndAGuidWithoutAnAdapter) {
  // Replaces the list from SetUp: with no adapter to take an address from, the device id must be
  // 32 lower-case hex digits without separators.
  quvsdk::SetAdapterListForTest([] { return std::vector<quvsdk::NetworkAdapter>{}; });
  InitializeForLogin();
  LoginInfo info = Info("bob");
  ASSERT_EQ(0, LoginEx(&info, 7, "2.0"));
  const auth::UserAuthInner body = Body(WaitLogin());
  EXPECT_EQ(2u, body.mode());
  // The record still says role 3; the extended login does not pass it on.
  EXPECT_EQ(0u, body.role());
  EXPECT_TRUE(std::regex_match(body.imei(), std::regex("[0-9a-f]{32}"))) << body.imei();
}

TEST_F(LoginExportsTest, UserNameBoundsAndMissingNames) {
  InitializeForLogin();
  // One character over the longest accepted name of 65. Too long gives 170001, while a missing
  // name and a missing record both give 170002.
  const std::string tooLong(66, 'u');
  LoginInfo info = Info(tooLong.c_str());
  EXPECT_EQ(170001, Login(&info, "1.0"));
  info.userName = nullptr;
  EXPECT_EQ(170002, Login(&info, "1.0"));
  EXPECT_EQ(170002, Login(nullptr, "1.0"));
  // The refusals come before any connection is made, so the server has accepted none.
  EXPECT_EQ(0, server_.accepted());

  const std::string longest(65, 'u');
  info.userName = longest.c_str();
  ASSERT_EQ(0, Login(&info, "1.0"));
  EXPECT_EQ(longest, Body(WaitLogin()).username());
}

TEST_F(LoginExportsTest, LogoutBeforeAnyLoginConfirmsTheVersionAndReturnsTheCoresCode) {
  Initialize();
  // Empties the collected lines, so the version confirmation found below can only come from the
  // logout.
  qortest::TraceLines::Take();
  const int ret = Logout();
  EXPECT_TRUE(ret == 0 || (ret >= 170000 && ret < 172000)) << ret;
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(), "confirmMessageVersion"));
  EXPECT_EQ(1, quvsdk::CClientQor::instance().m_bLoggedOut);
  EXPECT_TRUE(sdkLog_.Contains("Logout"));
}

TEST_F(LoginExportsTest, PersonInfoNeedsARecordWithinItsBounds) {
  InitializeConnected();
  int serial = 0;
  // A refused call hands out a serial too, which is why it is checked after each refusal.
  EXPECT_EQ(170002, SetPersonInfo(&serial, nullptr));
  EXPECT_GT(serial, 0);

  PersonInfo info{};
  std::memset(info.region, 'r', sizeof info.region);  // no terminator: over its bound
  // Reset, so that the check below proves this call set the serial and not the one before.
  serial = 0;
  EXPECT_EQ(170001, SetPersonInfo(&serial, &info));
  EXPECT_GT(serial, 0);

  std::memset(info.region, 0, sizeof info.region);
  // One character less than the field holds leaves the last byte as terminator: the longest region
  // allowed. Only the bounds refusal is ruled out here; the rows below check success.
  std::memset(info.region, 'r', sizeof info.region - 1);
  std::strcpy(info.nickName, "Al");
  EXPECT_NE(170001, SetPersonInfo(&serial, &info));

  // The phone number is the caller's text and goes out as it is; without
  // one the stored number is left alone.
  struct Row {
    const char* phone;
  } rows[] = {{"13800138000"}, {nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.phone != nullptr ? row.phone : "null");
    info.phoneNumber = row.phone;
    serial = 0;
    ASSERT_EQ(0, SetPersonInfo(&serial, &info));
    MsgLiteInner frame;
    // The serial ties the call to its frame, so each row reads its own request and not that of the
    // row before.
    ASSERT_TRUE(ServerGot(static_cast<uint32_t>(serial), &frame));
    PersonInfoInner sent;
    ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &sent));
    EXPECT_EQ("Al", sent.nickname());
    // Presence is compared, not just content: an empty number in the frame would fail the null
    // row.
    EXPECT_EQ(row.phone != nullptr, sent.has_phonenumber());
    if (row.phone != nullptr) {
      EXPECT_EQ(row.phone, sent.phonenumber());
    }
  }
}

// Runs without initialising the SDK: the setters only need the client object. The null calls come
// second, so a setter that cleared its text on null would be noticed.
TEST_F(LoginExportsTest, SelfNameAndNumberIgnoreMissingTexts) {
  SetSelfName("Ann");
  SetSelfName(nullptr);
  SetSelfPhoneNumber("555");
  SetSelfPhoneNumber(nullptr);
  EXPECT_EQ("Ann", quvsdk::CClientQor::instance().m_sSelfName);
  EXPECT_EQ("555", quvsdk::CClientQor::instance().m_sSelfPhoneNumber);
}

TEST_F(LoginExportsTest, NoTokenReachesALine) {
  // Four different texts, so a failure names the token that leaked.
  const std::string markers[] = {"TOKEN-A-71f2", "TOKEN-B-09ce", "TOKEN-C-5ab1", "TOKEN-D-3d88"};
  InitializeForLogin();
  LoginInfo info = Info("alice");
  info.token = markers[0].c_str();
  info.tokenTypes35 = markers[1].c_str();
  info.tokenType4 = markers[2].c_str();
  ASSERT_EQ(0, Login(&info, "1.0"));
  WaitLogin();
  uint32_t fileId = 0;
  RestCommonFunction(&fileId, 0, false, "127.0.0.1", 1, "id", markers[3].c_str(), "/x", "{}", nullptr);
  int serial = 0;
  SendCmdToRest(&serial, 1, "{}");
  // Shows that the log did record the request; without it the searches below would pass on an
  // empty log.
  EXPECT_TRUE(sdkLog_.Contains("RestCommonFunction"));
  const std::string sdk = sdkLog_.Text();
  const auto lines = qortest::TraceLines::Take();
  for (const std::string& marker : markers) {
    EXPECT_EQ(std::string::npos, sdk.find(marker)) << marker;
    for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find(marker)) << line;
  }
}

}  // namespace
