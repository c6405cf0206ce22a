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

}  // namespace
