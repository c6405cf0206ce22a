#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "NimbLivePusher.h"
#include "PusherLog.h"
#include "PusherSupport.h"
#include "qortest_temp_dir.h"

namespace nlp = nimboLivePusher;

namespace {

std::vector<std::string> NonEmptyLines(const std::string& path) {
  std::istringstream in(qortest::ReadFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

const std::regex kHeader(
    R"(^\[ \d{4} (Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[ \d]{3} )"
    R"(\d{2}:\d{2}:\d{2}:\d{3}ms\]0x[0-9a-f]{8}:log:log:0001:(.*)$)");

class PusherLog : public ::testing::Test {
 protected:
  void SetUp() override {
    nlp::CloseLogFileForTest();
    nlp::SetLogDirectory(dir_.path());
    nlp::SetLogThreshold(nlp::kDefaultLogThreshold);
    nlp::InstallLogHook();
  }
  void TearDown() override {
    nlp::RemoveLogHook();
    nlp::CloseLogFileForTest();
    nlp::SetLogDirectory(pushertest::DefaultLogDir());
    nlp::SetLogRewindBytesForTest(nlp::kLogRewindBytes);
  }
  std::string LogFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("nimblivepusher_log_", 0) == 0) return entry.path().string();
    }
    return {};
  }
  qortest::TempDir dir_;
};

TEST(PusherLogHash, ThreadIdsHashWithFnv1a) {
  EXPECT_EQ(nlp::HashThreadId(1), 0xfb69b604u);
  EXPECT_EQ(nlp::HashThreadId(1234), 0xd1e84a5bu);
  EXPECT_EQ(nlp::HashThreadId(0x12345678), 0xa3649785u);
}

TEST_F(PusherLog, ThresholdFiltersAndTheOpeningMessageIsTheFirstLine) {
  av_log(nullptr, AV_LOG_INFO, "dropped at 32\n");
  EXPECT_TRUE(LogFile().empty());
  av_log(nullptr, AV_LOG_WARNING, "first %d\n", 24);
  av_log(nullptr, AV_LOG_ERROR, "second\n");
  const std::string path = LogFile();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path, nlp::LogFilePathForTest());
  const std::string name = std::filesystem::path(path).filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(nimblivepusher_log_\d{4}_\d{2}_\d{2}_\d{2}_[ \d]{2}_[ \d]{2}_\d+\.log)")))
      << name;

  const std::string text = qortest::ReadFile(path);
  std::vector<std::string> lines = NonEmptyLines(path);
  ASSERT_EQ(lines.size(), 2u) << text;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kHeader)) << lines[0];
  EXPECT_EQ(m[3].str(), "first 24");
  ASSERT_TRUE(std::regex_match(lines[1], m, kHeader)) << lines[1];
  EXPECT_EQ(m[3].str(), "second");
  // The message's own newline and the sink's one: an empty line after each.
  EXPECT_NE(text.find("first 24\n\n"), std::string::npos);

  char hash[16];
  snprintf(hash, sizeof(hash), "0x%08x", nlp::CurrentThreadHash());
  EXPECT_NE(lines[0].find(std::string("ms]") + hash + ":log:log:0001:"), std::string::npos);

  nlp::SetLogThreshold(48);
  av_log(nullptr, AV_LOG_DEBUG, "now at 48\n");
  EXPECT_EQ(NonEmptyLines(path).size(), 3u);
}

TEST_F(PusherLog, WorkingDirectoryWithoutAFolder) {
  nlp::SetLogDirectory("");
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof(old)));
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  av_log(nullptr, AV_LOG_WARNING, "in cwd\n");
  ASSERT_EQ(chdir(old), 0);
  const std::string path = LogFile();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::filesystem::path(nlp::LogFilePathForTest()).parent_path(), std::filesystem::path(dir_.path()));
}

TEST_F(PusherLog, RewindsAtTheLimitAndKeepsTheSize) {
  std::string filler(90, 'x');
  av_log(nullptr, AV_LOG_WARNING, "line0 %s", filler.c_str());
  const std::string path = LogFile();
  const auto lineBytes = static_cast<int64_t>(std::filesystem::file_size(path)) - 1;
  // Three lines reach the limit: the fourth goes to the file's start.
  nlp::SetLogRewindBytesForTest(lineBytes * 5 / 2);
  for (int i = 1; i < 4; ++i) av_log(nullptr, AV_LOG_WARNING, "line%d %s", i, filler.c_str());
  const auto size = std::filesystem::file_size(path);
  EXPECT_EQ(static_cast<int64_t>(size), 3 * (lineBytes + 1));
  std::vector<std::string> lines = NonEmptyLines(path);
  ASSERT_EQ(lines.size(), 3u);
  const char* expected[] = {"line3", "line1", "line2"};
  for (int i = 0; i < 3; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kHeader));
    EXPECT_EQ(m[3].str().substr(0, 5), expected[i]);
  }
}

TEST_F(PusherLog, NothingAfterDestroyUntilTheNextCreate) {
  void* a = NimboPusher_Create();
  void* b = NimboPusher_Create();
  NimboPusher_SetLogFileDir(a, dir_.path().c_str());
  av_log(nullptr, AV_LOG_WARNING, "before destroy\n");
  ASSERT_EQ(NimboPusher_Destroy(a), 0);
  EXPECT_FALSE(nlp::LogHookInstalled());
  av_log(nullptr, AV_LOG_WARNING, "after destroy\n");
  NimboPusher_muteMicrophone(b, 1);  // b logs too, and is silenced as well
  void* c = NimboPusher_Create();
  av_log(nullptr, AV_LOG_WARNING, "after create\n");
  NimboPusher_Destroy(b);
  NimboPusher_Destroy(c);
  const std::string text = qortest::ReadFile(LogFile());
  EXPECT_NE(text.find("before destroy"), std::string::npos);
  EXPECT_EQ(text.find("after destroy"), std::string::npos);
  EXPECT_EQ(text.find("muteMicrophone"), std::string::npos);
  EXPECT_NE(text.find("after create"), std::string::npos);
}

TEST_F(PusherLog, LinesFromEightThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) av_log(nullptr, AV_LOG_WARNING, "thread %d line %d end\n", t, i);
    });
  }
  for (auto& th : threads) th.join();
  std::vector<std::string> lines = NonEmptyLines(LogFile());
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  const std::regex body(R"(thread \d line \d+ end)");
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kHeader)) << line;
    ASSERT_TRUE(std::regex_match(m[3].str(), body)) << line;
  }
}

}  // namespace
