/*
 * Checks the reading of a small JSON mark file, Base64 encoding, and the stamp, signature and URL
 * built for sending crash logs. Expected signatures and authorizations are worked out separately
 * through OpenSSL, so the code under test is not compared with itself. Times are given as UTC
 * calendar fields and turned into time_t, which keeps the expected stamps independent of the
 * machine's time zone.
 */
#include "util/MarkFile.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "qortest_temp_dir.h"
#include "util/Base64.h"
#include "util/CrashLogAddress.h"
#include "util/MD5.h"

namespace {

// A value of the wrong type reads as empty or 0 without spoiling its neighbours: the quoted class
// id gives 0 but the role stays. Without a role the class id is not reported either, and a syntax
// error drops even the role before it. The id 4.0e10 does not fit in 32 bits.
TEST(MarkFile, ReadsOnlyWhatItRecognises) {
  struct Case {
    const char* content;  // null: no file
    const char* role;
    std::int64_t class_id;
    const char* ssoid;
  } cases[] = {
      {"{\n  \"roler\" : \"teacher\",\n  \"classid\" : 123,\n  \"ssoid\" : \"u1\",\n  \"app_version\" : \"1.0.0.1\"\n}",
       "teacher", 123, "u1"},
      {R"({"classid":123})", "", 0, ""},
      {R"({"roler":"student","classid":"123","ssoid":7})", "student", 0, ""},
      {R"({"roler":"assistant","classid":4.0e10 /* comment */})", "assistant", 40000000000, ""},
      {R"({"roler":"x", broken)", "", 0, ""},
      {nullptr, "", 0, ""},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so the case without a file cannot find one written before it.
    qortest::TempDir dir;
    if (c.content) qortest::WriteFile(dir / "markfile.json", c.content);
    MarkFile mark(dir / "markfile.json");
    EXPECT_EQ(mark.GetRoler(), c.role) << (c.content ? c.content : "none");
    EXPECT_EQ(mark.GetClassId(), c.class_id) << (c.content ? c.content : "none");
    EXPECT_EQ(mark.GetSsoid(), c.ssoid) << (c.content ? c.content : "none");
  }
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [text, encoded] : vectors) EXPECT_EQ(client::Base64Encode(text), encoded) << text;
}

std::string OpensslMd5Upper(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string OpensslBase64(const std::string& text) {
  // Four characters for each started group of three bytes, plus the terminating NUL that
  // EVP_EncodeBlock writes. For 16 bytes that is 4 * 6 + 1 = 25; the returned count, 24, leaves
  // the NUL out, and the resize drops it.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Unlike mktime, timegm takes the fields as UTC.
  return timegm(&t);
}

TEST(CrashLogAddress, StampIsUtcPlusEightWithTheDateRolled) {
  // Eight hours are added before the date is split up: 20:30 on March 1 becomes 04:30 on March 2,
  // and 16:00 on February 28 becomes midnight of the leap day.
  struct Case {
    std::time_t now;
    const char* stamp;
  } cases[] = {
      {Utc(2024, 3, 1, 20, 30, 0), "20240302043000"},
      {Utc(2024, 3, 1, 15, 59, 59), "20240301235959"},
      {Utc(2024, 2, 28, 16, 0, 0), "20240229000000"},
      {Utc(2024, 12, 31, 16, 0, 0), "20250101000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(CrashLogAddress(c.now).GetTime(), c.stamp);
}

TEST(CrashLogAddress, SignatureAuthorizationAndUrl) {
  const CrashLogAddress defaults(Utc(2024, 3, 1, 20, 30, 0));
  const std::string key = "3e9d70b1c4f6a25e8b0cd71e5c8b6d27";
  EXPECT_EQ(defaults.GetSig(), OpensslMd5Upper(key + "7b41c03e95d2f8a6e17c4b09d3e5a286" + "20240302043000"));
  EXPECT_EQ(defaults.GetAuthorization(), OpensslBase64(key + ":20240302043000"));

  setenv("QOR_CLOUD_ENDPOINT", "https://cloud.test:443", 1);
  setenv("QOR_CLOUD_APPKEY", "k", 1);
  setenv("QOR_CLOUD_APPSECRET", "s", 1);
  const CrashLogAddress custom(Utc(2024, 3, 1, 20, 30, 0));
  // Unset before the checks, so the object must have kept what it took at construction, and later
  // tests see the defaults.
  unsetenv("QOR_CLOUD_ENDPOINT");
  unsetenv("QOR_CLOUD_APPKEY");
  unsetenv("QOR_CLOUD_APPSECRET");
  const std::string sig = OpensslMd5Upper("ks20240302043000");
  EXPECT_EQ(custom.GetSig(), sig);
  EXPECT_EQ(custom.GetAuthorization(), OpensslBase64("k:20240302043000"));
  EXPECT_EQ(custom.GetUrl(), "https://cloud.test:443/Lumaroom/AppKey/k/BusinessSystem/PulvarCrashLog?sig=" + sig +
                                 "&version=" + CrashLogAddress::GetFileVersion(kClientProgram) + "&platform=win_log");
}

TEST(CrashLogAddress, FileVersionText) {
  EXPECT_EQ(CrashLogAddress::ReadFileVersionText(QOR_TEST_LAUNCHER), "5_1_0_12");
  EXPECT_EQ(CrashLogAddress::ReadFileVersionText("/no/such/file"), "0_0_0_0");
  // Compared with the first answer and not with a literal, because an earlier call in this process
  // may already have fixed the value for another program.
  const std::string first = CrashLogAddress::GetFileVersion(QOR_TEST_LAUNCHER);
  EXPECT_EQ(CrashLogAddress::GetFileVersion("/no/such/file"), first);  // read once per process
}

}  // namespace
