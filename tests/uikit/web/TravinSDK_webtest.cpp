// The page's application object "qorTravin" in a real kit page: local
// storage (plain, encrypted, per class) as files of the web process's data
// folder, request signatures, the machine token, opening web addresses,
// configuration values, class ids and page telemetry, and what never
// reaches a log line.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cef/cefclient/browser/client_handler.h"
#include "room_page_fixture.h"

namespace {

constexpr const char* kPassphrase = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
constexpr const char* kSigningKey = "sig-key-1";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

class TravinTest : public qortest::RoomPageTest {
 protected:
  // Settings the web process reads; `passphrase` null leaves it unset.
  void Open(const char* passphrase = kPassphrase) {
    if (passphrase) {
      setenv("QOR_LOCALSTORAGE_PASSPHRASE", passphrase, 1);
    } else {
      unsetenv("QOR_LOCALSTORAGE_PASSPHRASE");
    }
    setenv("QOR_SIGNING_KEY", kSigningKey, 1);
    setenv("QOR_MACHINE_INFO_TOOL", (dir_ / "machine-info").c_str(), 1);
    setenv("QOR_MOBI_APPKEY", "MARKER-mobikey", 1);
    setenv("QOR_BUSINESS_APPTOKEN", "MARKER-apptoken", 1);
    setenv("QOR_BUSINESS_APPID", "MARKER-appid", 1);
    // The desktop's opener is a recording program on the path.
    qortest::WriteFile(dir_ / "bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" +
                                                  dir_ / "opened.txt" + "'\n");
    chmod((dir_ / "bin/xdg-open").c_str(), 0755);
    path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_ / "bin:" + path_).c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage("<script>function thrown(f) { try { f(); return 'none'; } "
                                         "catch (e) { return String(e.message || e); } }</script>"));
    ASSERT_TRUE(PumpUntil([&] { return Eval("typeof qorTravin") == "\"object\""; }));
  }
  void TearDown() override {
    RoomPageTest::TearDown();
    for (const char* name : {"QOR_LOCALSTORAGE_PASSPHRASE", "QOR_SIGNING_KEY", "QOR_MACHINE_INFO_TOOL",
                             "QOR_MOBI_APPKEY", "QOR_BUSINESS_APPTOKEN", "QOR_BUSINESS_APPID"})
      unsetenv(name);
    if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
  }
  std::string File(const std::string& name) { return Eval("qortest.storageFile(" + Quoted(name) + ")"); }
  std::string Thrown(const std::string& call) { return Eval("thrown(function() { " + call + "; })"); }
  std::string Opened() {
    std::ifstream in(dir_ / "opened.txt");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string path_;
};

TEST_F(TravinTest, PlainEncryptedAndClassEntries) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Run("qorTravin.LocalStorageSet('a', 'a\\r\\nb')");
  EXPECT_EQ(Quoted("a\\r\\nb"), Eval("qorTravin.LocalStorageGet('a')"));
  // A value that is not a text removes the entry.
  Run("qorTravin.LocalStorageSet('a', 5)");
  EXPECT_EQ("null", File("a"));
  EXPECT_EQ("\"\"", Eval("qorTravin.LocalStorageGet('a')"));

  // "hello" is the file format of earlier installations: Base64 and a NUL.
  Run("qorTravin.LocalStorageSetEnc('k', 'hello')");
  EXPECT_EQ(Quoted("5a6a5362316e6739556b733d00"), File("k"));
  EXPECT_EQ("\"hello\"", Eval("qorTravin.LocalStorageGetDec('k')"));
  // The plain read gives the stored text, not the value: the Base64 text
  // and its NUL.
  EXPECT_EQ("\"ZjSb1ng9Uks=\\u0000\"", Eval("qorTravin.LocalStorageGet('k')"));
  // A NUL inside a value cuts it where it stands.
  Run("qorTravin.LocalStorageSetEnc('n', 'ab\\u0000cd')");
  EXPECT_EQ("\"ab\"", Eval("qorTravin.LocalStorageGetDec('n')"));
  Run("qorTravin.LocalStorageSet('n', 'ab\\u0000cd')");
  EXPECT_EQ(Quoted("6162006364"), File("n"));
  EXPECT_EQ("5", Eval("qorTravin.LocalStorageGet('n').length"));
  // A number stores the encrypted empty text; null removes the entry.
  Run("qorTravin.LocalStorageSetEnc('a', 5)");
  EXPECT_EQ("\"00\"", File("a"));
  EXPECT_EQ("\"\"", Eval("qorTravin.LocalStorageGetDec('a')"));
  Run("qorTravin.LocalStorageSetEnc('a', null)");
  EXPECT_EQ("null", File("a"));

  // Entries per class and user.
  Run("qorTravin.SetClassAssociatedData('note', 'v0')");
  EXPECT_EQ(Quoted("7630"), File("note_0_"));
  Run("qortest.busi(1, 1001, 1000, false, 'u7')");
  Run("qorTravin.SetClassAssociatedData('note', 'v')");
  EXPECT_EQ(Quoted("76"), File("note_1001_u7"));
  EXPECT_EQ("\"v\"", Eval("qorTravin.GetClassAssociatedData('note')"));
  // Each call's line carries its arguments as JSON.
  EXPECT_EQ("1", Eval("qortest.lines('DEBUG Execute GetClassAssociatedData([\"note\"])').length"));
  Run("qortest.busi(0, 0, 0, false, '')");

  for (const auto& [call, text] : std::vector<std::pair<std::string, std::string>>{
           {"qorTravin.LocalStorageSet('a')", "Invalid arguments; expecting two string parameters(key value)"},
           {"qorTravin.LocalStorageSetEnc(1, 'x')", "Invalid arguments; expecting two string parameters(key value)"},
           {"qorTravin.LocalStorageGet()", "Invalid arguments; expecting a string parameters(key)"},
           {"qorTravin.GetClassAssociatedData(3)", "Invalid arguments; expecting a string parameters(key)"},
       })
    EXPECT_EQ(Quoted(text), Thrown(call)) << call;
}

TEST_F(TravinTest, WithoutAPassPhraseNothingIsEncrypted) {
  ASSERT_NO_FATAL_FAILURE(Open(nullptr));
  EXPECT_EQ("\"LocalStorageSetEnc: no pass phrase is set\"", Thrown("qorTravin.LocalStorageSetEnc('k', 'hello')"));
  EXPECT_EQ("null", File("k"));
  Run("qorTravin.LocalStorageSet('k', 'plain')");
  EXPECT_EQ("\"\"", Eval("qorTravin.LocalStorageGetDec('k')"));
}

// The signature is the HMAC-SHA256 of the pairs sorted by name and the
// text, in Base64.
TEST_F(TravinTest, SignaturesAndTheirArgumentErrors) {
  ASSERT_NO_FATAL_FAILURE(Open());
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::string plain = "a=1&b=2t";
  HMAC(EVP_sha256(), kSigningKey, static_cast<int>(std::strlen(kSigningKey)),
       reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), mac, &length);
  std::string base64(4 * ((length + 2) / 3) + 1, '\0');
  base64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]), mac, length)));
  EXPECT_EQ(Quoted(base64), Eval("qorTravin.Sign({b: '2', a: '1'}, 't')"));
  for (const auto& [call, text] : std::vector<std::pair<std::string, std::string>>{
           {"qorTravin.Sign({a: '1', b: 2}, 't')", "Invalid arguments; first arguments property expeccting a string"},
           {"qorTravin.Sign({}, 't', 3)", "Invalid arguments; expecting two arguments"},
           {"qorTravin.Sign('x', 't')", "Invalid arguments; first expecting a object"},
           {"qorTravin.Sign({}, 4)", "Invalid arguments; second expecting a string"},
       })
    EXPECT_EQ(Quoted(text), Thrown(call)) << call;
}

TEST_F(TravinTest, TheMachineTokenIsMadeOnceAndCached) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // No program at the configured path: a GUID's 32 digits.
  const std::string token = Eval("qorTravin.GetSystemToken()");
  ASSERT_EQ(34u, token.size()) << token;
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef", 1), 33u) << token;
  EXPECT_EQ(token, Eval("qorTravin.LocalStorageGet('imei')"));
  // Written now, the program is not started again.
  qortest::WriteFile(dir_ / "machine-info", "#!/bin/sh\necho \"$1 $2\" > '" + dir_ / "ran.txt" +
                                                "'\nprintf 'first line\\n  UUID-42-B  \\n'\n");
  chmod((dir_ / "machine-info").c_str(), 0755);
  EXPECT_EQ(token, Eval("qorTravin.GetSystemToken()"));
  EXPECT_FALSE(std::ifstream(dir_ / "ran.txt").good());
  Run("qorTravin.LocalStorageSet('imei', 'z')");
  EXPECT_EQ("\"z\"", Eval("qorTravin.GetSystemToken()"));
  // With the entry gone the program's last line, trimmed, is the token.
  Run("qorTravin.LocalStorageSet('imei', '')");
  EXPECT_EQ("\"UUID-42-B\"", Eval("qorTravin.GetSystemToken()"));
  std::ifstream ran(dir_ / "ran.txt");
  std::string args;
  std::getline(ran, args);
  EXPECT_EQ("-s system-uuid", args);
}

TEST_F(TravinTest, OnlyWebAddressesAreOpened) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const char* refused : {"file:///etc/passwd", "/etc/passwd", "-h", "javascript:alert(1)"})
    Run(std::string("qorTravin.Open('") + refused + "')");
  Run("qorTravin.Open('https://example.org/a?b=1')");
  ASSERT_TRUE(PumpUntil([&] { return !Opened().empty(); }));
  EXPECT_EQ("1|https://example.org/a?b=1\n", Opened());
  EXPECT_EQ("\"Invalid arguments; first param is url string\"", Thrown("qorTravin.Open(5)"));
  EXPECT_EQ("4", Eval("qortest.lines('Open refused: not a web address').length"));
}

TEST_F(TravinTest, ConfigurationClassIdsAndTelemetry) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ("\"windows\"", Eval("qorTravin.GetPlatform()"));
  EXPECT_EQ("\"https://access.vezaduv.com\"", Eval("qorTravin.GetNetworkDetectURL()"));
  EXPECT_EQ("\"number\"", Eval("typeof qorTravin.GetIsDisplayBoard()"));
  EXPECT_EQ("\"number\"", Eval("typeof qorTravin.GetUseH5Tavla()"));
  EXPECT_EQ("\"string\"", Eval("typeof qorTravin.GetTestMode()"));
  EXPECT_EQ("\"MARKER-mobikey\"", Eval("qorTravin.GetAppKey()"));
  EXPECT_EQ("\"MARKER-apptoken\"", Eval("qorTravin.GetNetworkDetectAppToken()"));
  EXPECT_EQ("\"MARKER-appid\"", Eval("qorTravin.GetNetworkDetectAppID()"));
  // Six text members, nothing else.
  EXPECT_EQ("\"UiKit,adapter,midSig,morva,rtc,tavla|string\"",
            Eval("(function() { var v = JSON.parse(qorTravin.GetAllVersion()); var k = Object.keys(v).sort();"
                 " var t = k.map(function(n) { return typeof v[n]; }).filter(function(x, i, a) {"
                 " return a.indexOf(x) == i; }); return k.join(',') + '|' + t.join(','); })()"));
  EXPECT_EQ("\"1.0.0.21\"", Eval("JSON.parse(qorTravin.GetAllVersion()).adapter"));
  // The media engine that the page's process runs.
  EXPECT_EQ("0", Eval("JSON.parse(qorTravin.GetAllVersion()).rtc.indexOf('vantor_rtc_version: v')"));

  for (const auto& [call, text] : std::vector<std::pair<std::string, std::string>>{
           {"qorTravin.SetMsgDataClassId(123, '45')", "Invalid arguments; userClassId must > 0"},
           {"qorTravin.SetMsgDataClassId('12345678901234567890', '1')", "Invalid arguments; userClassId must > 0"},
           {"qorTravin.SetMsgDataClassId('1')", "Invalid arguments; expecting 2 arguments"},
           {"qorTravin.PulvarLog('e', 1.5, 'm')", "Invalid arguments; expecting arg 2 code as int"},
           {"qorTravin.PulvarLog('', 1, 'm')", "Invalid arguments; expecting arg 1 event is empty"},
           {"qorTravin.PulvarLog('e', 1)", "Invalid arguments; expecting at least 3 args(event, code, message)"},
           {"qorTravin.PulvarLog(1, 1, 'm')", "Invalid arguments; expecting arg 1 event as string"},
           {"qorTravin.PulvarLog('e', 1, 2)", "Invalid arguments; expecting arg 3 message as string"},
       })
    EXPECT_EQ(Quoted(text), Thrown(call)) << call;
  EXPECT_EQ("\"none\"", Thrown("qorTravin.SetMsgDataClassId('123', 'x')"));
  EXPECT_EQ("1", Eval("qortest.lines('SetMsgDataClassId userClassId : 123,mainClassId:0').length"));
  Run("qorTravin.PulvarLog('e', 7, 'm')");
  EXPECT_EQ("1", Eval("qortest.lines('js pulvarlog: zud_e code: 7msg: {\"code\":7,\"msg\":\"m\"}').length"));
}

// Keys, tokens, ids, encrypted values and the arguments of Sign and
// LocalStorageSetEnc stay out of every line, also of slow calls.
TEST_F(TravinTest, SecretsReachNoLogLine) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Run("qortest.stepClock(12)");
  Run("qorTravin.GetAppKey(); qorTravin.GetNetworkDetectAppToken(); qorTravin.GetNetworkDetectAppID();"
      "qorTravin.LocalStorageSetEnc('k', 'MARKER-value'); qorTravin.LocalStorageGetDec('k');"
      "qorTravin.Sign({a: 'MARKER-pair'}, 'MARKER-text')");
  Run("qortest.stepClock(0)");
  EXPECT_EQ("1", Eval("qortest.lines('V8TravinSDK::Execute  Sign H5CallCpp Elapsed').length"));
  EXPECT_EQ("1", Eval("qortest.lines('V8TravinSDK::Execute  LocalStorageSetEnc H5CallCpp Elapsed').length"));
  EXPECT_EQ("1", Eval("qortest.lines('V8TravinSDK::Execute  GetAppKey H5CallCpp Elapsed').length"));
  EXPECT_EQ("0", Eval("qortest.lines('MARKER').length"));
  // The call lines carry the argument JSON, but none of the secret calls.
  EXPECT_EQ("1", Eval("qortest.lines('Execute Sign()').length"));
  EXPECT_EQ("1", Eval("qortest.lines('Execute LocalStorageSetEnc()').length"));
  EXPECT_EQ("1", Eval("qortest.lines('Execute LocalStorageGetDec([\"k\"])').length"));
  EXPECT_EQ("1", Eval("qortest.lines('Execute GetAppKey(null)').length"));
}

// The object's and its handler's lifetime lines name them by a decimal
// number.
TEST_F(TravinTest, LifetimeLinesCarryDecimalNumbers) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const char* line : {" new V8LoginSDK", " new V8TravinSDKHandler"}) {
    SCOPED_TRACE(line);
    const std::string probe = std::string("qortest.lines('") + line + "')";
    ASSERT_NE("0", Eval(probe + ".length"));
    EXPECT_EQ("true", Eval(probe + ".every(function(l) { return /\\d+" + line + "/.test(l) && !/0x/.test(l); })"));
  }
}

// The web process ends at once; the browser process hears of it and ends
// with its fault code.
TEST_F(TravinTest, CrashEndsTheWebProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EXIT(
      {
        Run("setTimeout(function() { qorTravin.crash(); }, 0)");
        PumpUntil([] { return false; });
        std::exit(3);
      },
      ::testing::ExitedWithCode(client::kCrashExitCode), "");
}

}  // namespace
