#include "Utility/common/Utility.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Utility/common/Base64.h"
#include "Utility/common/Md5.h"
#include "Utility/common/Scrambler.h"
#include "Utility/common/ZipHelper.h"

namespace {

std::string Encode64(const std::string& data) {
  std::vector<char> out(((data.size() + 2) / 3) * 4 + 1);
  const int n = Base64Encode(out.data(), reinterpret_cast<const unsigned char*>(data.data()),
                             static_cast<int>(data.size()));
  EXPECT_EQ(static_cast<int>(std::strlen(out.data())) + 1, n);
  return out.data();
}

std::string Decode64(const char* text) {
  std::vector<unsigned char> out(Base64DecodedSize(text));
  const int n = Base64Decode(out.data(), text);
  return std::string(reinterpret_cast<char*>(out.data()), n);
}

TEST(Base64, Rfc4648Vectors) {
  const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},    {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(v[1], Encode64(v[0]));
    EXPECT_EQ(v[0], Decode64(v[1]));
  }
  EXPECT_EQ(5, Base64Encode(std::vector<char>(5).data(), reinterpret_cast<const unsigned char*>("abc"), 3));
  EXPECT_EQ("a", Decode64("YQ"));       // no padding
  EXPECT_EQ("a", Decode64("YW Jj"));    // stops at the blank
  const std::string binary("\x00\xFF\xFE\x80\x7F", 5);
  EXPECT_EQ(binary, Decode64(Encode64(binary).c_str()));
}

TEST(Md5, Rfc1321Vectors) {
  const char* vectors[][2] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(v[1], Md5HexDigest(v[0], false)) << v[0];
  }
  EXPECT_EQ("900150983CD24FB0D6963F7D28E17F72", Md5HexDigest("abc", true));

  vantor::Md5 pieces;
  EXPECT_EQ("", pieces.HexDigest(false));
  const std::string text = "message digest";
  for (char c : text) pieces.Update(&c, 1);
  pieces.Finalize();
  pieces.Update("ignored", 7);
  EXPECT_EQ("f96b697d7cb7938d525a2f31aaf161d0", pieces.HexDigest(false));
}

TEST(Scrambler, RoundTripsEveryLengthWithSeveralKeys) {
  const char* keys[] = {"0123456789abcdef0123456789abcdef", "k", "another key of some length"};
  for (const char* key : keys) {
    for (int length = 0; length <= 17; ++length) {
      std::string plain;
      for (int i = 0; i < length; ++i) plain.push_back(static_cast<char>(i * 37 + 1));
      const int padded = ScramblePaddedLength(length);
      std::vector<unsigned char> cipher(padded + 1), back(padded + 1);
      ASSERT_EQ(padded, ScrambleEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), length,
                                        cipher.data(), key));
      if (length >= 8) {
        EXPECT_NE(0, std::memcmp(plain.data(), cipher.data(), 8));
      }
      ASSERT_EQ(padded, ScrambleDecrypt(cipher.data(), padded, back.data(), key));
      EXPECT_EQ(plain, std::string(reinterpret_cast<char*>(back.data()), length)) << key << " " << length;
      for (int i = length; i < padded; ++i) EXPECT_EQ(0, back[i]);
    }
  }
  EXPECT_EQ(16, ScramblePaddedLength(13));
  EXPECT_EQ(16, ScramblePaddedLength(16));
  // Another key does not decipher it.
  unsigned char cipher[8], back[8];
  ScrambleEncrypt(reinterpret_cast<const unsigned char*>("secret!!"), 8, cipher, "key one");
  ScrambleDecrypt(cipher, 8, back, "key two");
  EXPECT_NE(0, std::memcmp("secret!!", back, 8));
}

TEST(Scrambler, NoKeyFailsAndWritesNothing) {
  unsigned char out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(-1, ScrambleEncrypt(reinterpret_cast<const unsigned char*>("plain"), 5, out, nullptr));
  EXPECT_EQ(-1, ScrambleEncrypt(reinterpret_cast<const unsigned char*>("plain"), 5, out, ""));
  EXPECT_EQ(-1, ScrambleDecrypt(out, 8, out, ""));
  EXPECT_EQ(-1, ScrambleDecrypt(out, 7, out, "k"));
  for (unsigned char b : out) EXPECT_EQ(0xAA, b);
}

TEST(TextHelpers, SplitTrimAndKeyValues) {
  std::vector<std::string> pieces;
  SplitString("a;;b;", ";", pieces);
  EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), pieces);

  char text[] = " \t padded \r\n";
  TrimInPlace(text);
  EXPECT_STREQ("padded", text);
  TrimInPlace(nullptr);

  std::map<std::string, std::string> values;
  EXPECT_EQ(0, ParseKeyValueList(" a = 1 ; b=2;a=3;;c", values, false));
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}, {"c", ""}}), values);
  EXPECT_EQ(-1, ParseKeyValueList("a=1;=2", values, false));
  EXPECT_EQ(1u, values.size());
  EXPECT_EQ(-1, ParseKeyValueList("", values, false));
  EXPECT_EQ(0, ParseKeyValueList("x=1", values, true));
  EXPECT_TRUE(values.empty());

  EXPECT_STREQ("", vantor::SafeCString(nullptr));
  EXPECT_EQ(-1, vantor::SafeIntValue(nullptr));
  EXPECT_EQ("18446744073709551615", UInt64ToString(UINT64_MAX));
  EXPECT_EQ("4294967295", UInt32ToString(UINT32_MAX));
}

TEST(TextHelpers, CodePageConversions) {
  const char* text = "Grüße 你好";
  const int length = static_cast<int>(std::strlen(text));
  std::vector<char> out(length + 1, 'Z');
  EXPECT_EQ(length, AnsiToUtf8(text, out.data(), length + 1));
  EXPECT_STREQ(text, out.data());
  std::vector<char> small(length, 'Z');
  EXPECT_EQ(~(length + 1), AnsiToUtf8(text, small.data(), length));
  EXPECT_LT(AnsiToUtf8(text, small.data(), length), 0);
  EXPECT_EQ('Z', small[0]);
  EXPECT_EQ(-1, Utf8ToAnsi(text, small.data(), length));
  EXPECT_EQ(-1, AnsiToUtf8(std::string(kCodePageWideLimit, 'a').c_str(), nullptr, 0));

  EXPECT_EQ(L"Grüße 你好", vantor::Utf8ToWString(text));
  EXPECT_EQ(text, WideToAnsi(AnsiToWide(text)));
  EXPECT_EQ(L"", AnsiToWide(""));
}

TEST(PathHelpers, EitherSeparator) {
  char out[64];
  const struct {
    const char* path;
    const char* name;
    const char* dir;
  } cases[] = {
      {"C:\\logs\\sdk.log", "sdk.log", "C:\\logs\\"},
      {"/var/log/sdk.log", "sdk.log", "/var/log/"},
      {"mixed/dir\\file.txt", "file.txt", "mixed/dir\\"},
      {"bare.txt", "bare.txt", "./"},
  };
  for (const auto& c : cases) {
    FileNameOfPath(out, c.path, sizeof out);
    EXPECT_STREQ(c.name, out);
    DirectoryOfPath(out, c.path, sizeof out);
    EXPECT_STREQ(c.dir, out);
  }
  FileNameOfPath(out, "/a/longname", 5);
  EXPECT_STREQ("long", out);
}

TEST(TimeHelpers, MillisecondsAndTimeOfDay) {
  int32_t pair[2] = {0, 0};
  const uint64_t ms = vantor::GetTimeMilliseconds(pair);
  EXPECT_EQ(static_cast<uint64_t>(pair[0]) * 1000 + pair[1] / 1000, ms);
  EXPECT_EQ(0, pair[1] % 1000);
  char text[64];
  FormatTimeOfDayMs(ms - ms % 1000 + 7, text, sizeof text);
  EXPECT_EQ(12u, std::strlen(text));
  EXPECT_STREQ(":007", text + 8);
  char stamp[16];
  quvsdk::GetLocalTimeString(stamp);
  EXPECT_EQ(14u, std::strlen(stamp));
}

TEST(Threads, CreateKubThreadRunsTheProcedure) {
  int value = 0;
  std::thread t = vantor::CreateKubThread(
      &value, [](void* arg) -> unsigned {
        *static_cast<int*>(arg) = 42;
        return 0;
      },
      0);
  ASSERT_TRUE(t.joinable());
  t.join();
  EXPECT_EQ(42, value);
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/utilXXXXXX";
    dir_ = mkdtemp(pattern);
    mkdir((dir_ + "/logs").c_str(), 0755);
    mkdir((dir_ + "/logs/sub").c_str(), 0755);
    Write(dir_ + "/logs/a.log", "alpha");
    Write(dir_ + "/logs/b.txt", std::string(40000, 'b'));
    Write(dir_ + "/logs/sub/c.log", "gamma");
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  static void Write(const std::string& path, const std::string& content) { std::ofstream(path) << content; }
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  std::string dir_;
};

TEST_F(FolderTest, ZipsAFolderThatUnzipAccepts) {
  const std::string archive_path = dir_ + "/logs/out.zip";
  zipFile archive = zipOpen(archive_path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(nullptr, archive);
  EXPECT_TRUE(AddFolderToZip(archive, dir_ + "/logs", "logs", archive_path));
  EXPECT_TRUE(AddFileToZip(archive, "empty", nullptr));
  ASSERT_EQ(ZIP_OK, zipClose(archive, nullptr));

  const std::string list = dir_ + "/list.txt";
  ASSERT_EQ(0, std::system(("unzip -tq " + archive_path + " > /dev/null && unzip -Z1 " + archive_path + " | sort > " +
                            list).c_str()));
  std::ifstream in(list);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) names.push_back(line);
  EXPECT_EQ((std::vector<std::string>{"empty/", "logs/a.log", "logs/b.txt", "logs/sub/c.log"}), names);

  zipFile none = zipOpen((dir_ + "/none.zip").c_str(), APPEND_STATUS_CREATE);
  mkdir((dir_ + "/void").c_str(), 0755);
  EXPECT_FALSE(AddFolderToZip(none, dir_ + "/void", "", ""));
  zipClose(none, nullptr);
}

TEST_F(FolderTest, DeletesMatchingFilesButTheExcludedOne) {
  DeleteFilesInTree(dir_ + "/logs", ".log", dir_ + "/logs/a.log");
  EXPECT_TRUE(Exists(dir_ + "/logs/a.log"));
  EXPECT_TRUE(Exists(dir_ + "/logs/b.txt"));
  EXPECT_FALSE(Exists(dir_ + "/logs/sub/c.log"));
  DeleteFilesInTree(dir_ + "/logs", "", "");
  EXPECT_FALSE(Exists(dir_ + "/logs/a.log"));
  EXPECT_FALSE(Exists(dir_ + "/logs/b.txt"));
}

}  // namespace
