#include "utility/PrintLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PrintLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tavla_log_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/tavla.log";
  }
  void TearDown() override {
    tavla::SetTraceFlag(0, nullptr, tavla::kLogError);
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, path_;
};

TEST_F(PrintLogTest, OffUntilEnabled) {
  testing::internal::CaptureStdout();
  TAVLA_LOG(tavla::kLogError, "never %d\n", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(PrintLogTest, LineFormatLevelsAndGate) {
  tavla::SetTraceFlag(1, path_.c_str(), tavla::kLogDebug);
  testing::internal::CaptureStdout();
  tavla::PrintLog("C:\\src\\protocodec/x\\ProtoCodec.cpp", 42, "f", tavla::kLogInfo, "typename=%s\n", "Foo");
  tavla::PrintLog("a/b.cpp", 12345, "f", 7, "odd level");
  TAVLA_LOG(tavla::kLogTrace, "below the threshold");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, ReadFile(path_));
  const std::regex line(
      R"(\d{4} \d\d:\d\d:\d\d \d{3} <ProtoCodec\.cpp:42  > <\d+> \[info\] typename=Foo\n\n)"
      R"(\d{4} \d\d:\d\d:\d\d \d{3} <b\.cpp:12345> <\d+> \[trace\] odd level\n)");
  EXPECT_TRUE(std::regex_match(out, line)) << out;

  tavla::SetTraceFlag(1, nullptr, tavla::kLogNone);
  testing::internal::CaptureStdout();
  TAVLA_LOG(tavla::kLogError, "suppressed");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(PrintLogTest, LongLinesAreCut) {
  tavla::SetTraceFlag(1, path_.c_str(), tavla::kLogTrace);
  testing::internal::CaptureStdout();
  const std::string text(20000, 'x');
  tavla::PrintLog("f.cpp", 1, "f", tavla::kLogWarn, "%s", text.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.size(), static_cast<size_t>(tavla::kLogLineMax) + 1);
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out[out.size() - 2], 'x');
}

TEST_F(PrintLogTest, OversizedFileStartsAnew) {
  for (const auto& [size, kept] : {std::pair<off_t, bool>{tavla::kLogFileResetBytes, false},
                                   std::pair<off_t, bool>{tavla::kLogFileResetBytes - 1, true}}) {
    SCOPED_TRACE(size);
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(truncate(path_.c_str(), size), 0);  // sparse: costs no disk
    tavla::SetTraceFlag(1, path_.c_str(), tavla::kLogError);
    testing::internal::CaptureStdout();
    tavla::PrintLog("f.cpp", 1, "f", tavla::kLogError, "x");
    testing::internal::GetCapturedStdout();
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    const auto now = static_cast<off_t>(in.tellg());
    if (kept)
      EXPECT_GT(now, size);
    else
      EXPECT_LT(now, 1000);
    tavla::SetTraceFlag(0, nullptr, tavla::kLogError);
  }
}

}  // namespace
