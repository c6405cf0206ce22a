// The SDK interface's log writer: the line, its file and the size rule.
#include "Utility/SdkLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Utility/SdkFiles.h"
#include "qortest_temp_dir.h"

namespace {

using qortest::ReadFile;

quvsdk::SdkLogTime g_now;
bool FixedNow(quvsdk::SdkLogTime* out) {
  *out = g_now;
  return true;
}

class SdkLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = quvsdk::SdkLogTime{2021, 1, 2, 3, 4, 5, 6};
    quvsdk::SetSdkLogClockForTest(&FixedNow);
    quvsdk::SetExeDirForTest(exe_.path() + "/");
    quvsdk::SetSdkLogHourlyMode(false, "");
    quvsdk::SetSdkLogServerTrace(false);
    quvsdk::SetSdkLogMaxSize(quvsdk::kSdkLogDefaultMaxSize);
    quvsdk::SetSdkLogFolder(dir_.path() + "/");
    quvsdk::SetSdkLogEnabled(true);
  }
  void TearDown() override {
    quvsdk::SetSdkLogEnabled(false);
    quvsdk::SetSdkLogFolder("");
    quvsdk::SetSdkLogHourlyMode(false, "");
    quvsdk::SetSdkLogMaxSize(quvsdk::kSdkLogDefaultMaxSize);
    quvsdk::SetSdkLogClockForTest(nullptr);
    quvsdk::SetExeDirForTest("");
  }
  std::string DailyFile() const { return dir_ / "QuvClient_2021-01-02.log"; }

  qortest::TempDir dir_;
  qortest::TempDir exe_;
};

TEST_F(SdkLogTest, LineIsPointTimeAndMessageWithOneCrLf) {
  quvsdk::WriteSdkLog(42, "      %s x", "f");
  quvsdk::WriteSdkLog(7, "two\nlines");
  EXPECT_EQ("42 <0102 03:04:05 006>       f x\r\n7 <0102 03:04:05 006> two\nlines\r\n", ReadFile(DailyFile()));
}

TEST_F(SdkLogTest, NothingIsWrittenWhenDisabledOrWithoutAFormat) {
  quvsdk::WriteSdkLog(1, nullptr);
  quvsdk::SetSdkLogEnabled(false);
  quvsdk::WriteSdkLog(2, "off");
  EXPECT_FALSE(std::filesystem::exists(DailyFile()));
  EXPECT_TRUE(quvsdk::GetSdkLogCurrentPath().empty());
}

TEST_F(SdkLogTest, HourlyFileOverTheLimitMovesToItsBackupName) {
  quvsdk::SetSdkLogHourlyMode(true, "20210102030000");
  quvsdk::SetSdkLogFolder(dir_.path() + "/");
  const std::string hourly = dir_ / "SDKQuvLog_20210102030000.log";
  const std::string line = "1 <0102 03:04:05 006> abc\r\n";
  quvsdk::SetSdkLogMaxSize(static_cast<int32_t>(line.size()));
  quvsdk::WriteSdkLog(1, "abc");
  quvsdk::WriteSdkLog(1, "abc");  // the file was exactly at the limit: kept
  EXPECT_EQ(line + line, ReadFile(hourly));
  g_now.second = 9;
  quvsdk::WriteSdkLog(2, "fresh");  // one byte over: moved aside first
  EXPECT_EQ(line + line, ReadFile(dir_ / "SDKQuvLog_20210102030000.log_20210102030409.bak"));
  EXPECT_EQ("2 <0102 03:04:09 006> fresh\r\n", ReadFile(hourly));
}

// Which file the first line goes to, for every combination of a log folder,
// the server-trace flag and hourly mode. The hour stamp is 03 o'clock of the
// test day; "late" rows write at 04 o'clock.
TEST_F(SdkLogTest, FirstLineChoosesItsFileByFolderServerTraceAndHourlyMode) {
  const std::string exeLog = exe_.path() + "/log/";
  const std::string folder = dir_.path() + "/";
  const struct {
    bool folderSet;
    bool serverTrace;
    bool hourly;
    bool late;
    std::string expected;  // empty: the line is dropped
  } kCases[] = {
      {false, true, true, false, exeLog + "SDKQuvLog_2021-01-02.log"},
      {false, true, false, false, exeLog + "QuvClient.log"},
      {false, false, true, false, exeLog + "SDKQuvLog_2021-01-02.log"},
      {false, false, false, false, exeLog + "QuvClient_2021-01-02.log"},
      {true, true, true, false, exeLog + "QuvClient.log"},
      {true, true, false, false, exeLog + "QuvClient.log"},
      {true, false, true, false, folder + "SDKQuvLog_20210102030000.log"},
      {true, false, true, true, ""},
      {true, false, false, false, folder + "QuvClient_2021-01-02.log"},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove_all(exeLog);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry);
    g_now.hour = c.late ? 4 : 3;
    quvsdk::SetSdkLogServerTrace(c.serverTrace);
    quvsdk::SetSdkLogHourlyMode(c.hourly, "20210102030000");
    quvsdk::SetSdkLogFolder(c.folderSet ? folder : "");
    quvsdk::WriteSdkLog(3, "line");
    EXPECT_EQ(c.expected, quvsdk::GetSdkLogCurrentPath())
        << c.folderSet << c.serverTrace << c.hourly << c.late;
    if (!c.expected.empty()) {
      EXPECT_EQ("3 <0102 0" + std::to_string(g_now.hour) + ":04:05 006> line\r\n", ReadFile(c.expected));
    }
  }
}

// After a file passes the limit: daily mode keeps appending to the same
// name, no folder goes to the daily client file under the exe folder, and
// an hourly file whose hour is over drops the line.
TEST_F(SdkLogTest, FullFileIsFollowedByTheSizeRuleOfItsMode) {
  const std::string line = "1 <0102 03:04:05 006> abc\r\n";
  quvsdk::SetSdkLogMaxSize(1);
  quvsdk::WriteSdkLog(1, "abc");
  quvsdk::WriteSdkLog(1, "abc");
  quvsdk::WriteSdkLog(1, "abc");
  EXPECT_EQ(line + line + line, ReadFile(DailyFile()));

  // Without a folder the full file is left for the exe folder's daily file.
  const std::string exeDaily = exe_.path() + "/log/QuvClient_2021-01-02.log";
  quvsdk::SetSdkLogCurrentPath(DailyFile());
  quvsdk::SetSdkLogFolder("");
  quvsdk::SetSdkLogCurrentPath(DailyFile());
  quvsdk::WriteSdkLog(1, "abc");
  EXPECT_EQ(exeDaily, quvsdk::GetSdkLogCurrentPath());
  EXPECT_EQ(line, ReadFile(exeDaily));

  // Hourly file over the limit after its hour: the line is dropped and the
  // file stays as it was.
  quvsdk::SetSdkLogHourlyMode(true, "20210102030000");
  quvsdk::SetSdkLogFolder(dir_.path() + "/");
  quvsdk::SetSdkLogMaxSize(quvsdk::kSdkLogDefaultMaxSize);
  quvsdk::WriteSdkLog(1, "abc");
  const std::string hourly = dir_ / "SDKQuvLog_20210102030000.log";
  quvsdk::SetSdkLogMaxSize(1);
  g_now.hour = 4;
  quvsdk::WriteSdkLog(9, "late");
  EXPECT_EQ(line, ReadFile(hourly));
  EXPECT_TRUE(quvsdk::GetSdkLogCurrentPath().empty());
}

TEST_F(SdkLogTest, MakeLogFilePathNamesByTheLengthOfItsStampKind) {
  quvsdk::SetSdkLogHourlyMode(true, "20210102030000");
  const std::string folder = dir_.path() + "/a/b/";
  EXPECT_EQ(folder + "P_20210102030405.x", quvsdk::MakeLogFilePath("123456789", folder, "P", ".x"));
  EXPECT_EQ(folder + "P_2021-01-02.x", quvsdk::MakeLogFilePath("12345678", folder, "P", ".x"));
  EXPECT_EQ(folder + "P_20210102030000.x", quvsdk::MakeLogFilePath("1", folder, "P", ".x"));
  EXPECT_EQ(folder + "P_SDK.x", quvsdk::MakeLogFilePath("12", folder, "P", ".x"));
  EXPECT_EQ(exe_.path() + "/log/P_SDK.x", quvsdk::MakeLogFilePath("", "log", "P", ".x"));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
