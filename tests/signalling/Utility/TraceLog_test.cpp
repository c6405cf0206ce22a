#include "Utility/common/TraceLog.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Utility/common/LogManager.h"

namespace {

std::vector<std::string> g_lines;
void Collect(const char* line) { g_lines.emplace_back(line); }

class TraceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tracelogXXXXXX";
    dir_ = mkdtemp(pattern);
    file_ = dir_ + "/quvsdk.log";
    g_lines.clear();
    SetTraceLogCallback(&Collect);
    SetTraceLogFileName(file_.c_str());
    SetTraceLogSizeLimitMb(-1);
    SetTraceLogLevel(vantor::kTraceInfo);
    // Earlier tests of the process wrote and rotated: the counts are theirs.
    ResetTraceLogRotationForTest();
    OpenTraceLog();
  }
  void TearDown() override {
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
    SetTraceLogLevel(vantor::kTraceErr);
    SetTraceLogSizeLimitMb(-1);
    std::system(("rm -rf " + dir_).c_str());
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  std::string file_;
};

TEST_F(TraceLogTest, LineHasThePrefixAndLevelFilters) {
  WriteTraceLog("C:\\src\\tcp\\TcpClient.cpp", 42, "vantor::QuvserviceManage::ReqMessageProcess", vantor::kTraceErr,
                "value=%d", 7);
  WriteTraceLog("src/tcp/TcpClient.cpp", 43, "Plain", vantor::kTraceDebug, "dropped");
  WriteTraceLog("bare.cpp", 1, "fn", vantor::kTraceWarning, "warn");
  ASSERT_EQ(2u, g_lines.size());
  EXPECT_TRUE(std::regex_match(
      g_lines[0], std::regex(R"(\d{5} \d{4} \d\d:\d\d:\d\d \d{3} <TcpClient\.cpp:42   ReqMessageProcess,ERR> value=7)")))
      << g_lines[0];
  EXPECT_NE(std::string::npos, g_lines[1].find("<bare.cpp:1    fn,WARNING> warn"));
  std::ifstream in(file_);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(g_lines[0] + "\n" + g_lines[1] + "\n", content.str());
}

TEST_F(TraceLogTest, RotatesPastTheLimitWithRunningNumbers) {
  SetTraceLogSizeLimitMb(1);
  const std::string chunk(64 * 1024, 'x');
  // 16 lines of 64 KiB plus prefixes pass 1 MiB on the 16th write.
  for (int i = 0; i < 15; ++i) WriteTraceLog("f.cpp", 1, "f", vantor::kTraceErr, "%s", chunk.c_str());
  EXPECT_EQ(1u, Files().size());
  WriteTraceLog("f.cpp", 1, "f", vantor::kTraceErr, "%s", chunk.c_str());
  auto files = Files();
  ASSERT_EQ(2u, files.size());
  EXPECT_TRUE(std::regex_match(files[1], std::regex(R"(quvsdk\.log_qorclient_1_\d{10}\.bak)"))) << files[1];
  WriteTraceLog("f.cpp", 1, "f", vantor::kTraceErr, "after");
  std::ifstream in(file_);
  std::string first;
  std::getline(in, first);
  EXPECT_NE(std::string::npos, first.find("after"));
  for (int i = 0; i < 16; ++i) WriteTraceLog("f.cpp", 1, "f", vantor::kTraceErr, "%s", chunk.c_str());
  files = Files();
  ASSERT_EQ(3u, files.size());
  EXPECT_TRUE(std::regex_match(files[2], std::regex(R"(quvsdk\.log_qorclient_2_\d{10}\.bak)"))) << files[2];
}

TEST_F(TraceLogTest, OverLongMessageIsCutAndTheLineEnds) {
  const std::string huge(0x90000, 'y');
  WriteTraceLog("f.cpp", 1, "f", vantor::kTraceErr, "%s", huge.c_str());
  WriteTraceLog("f.cpp", 2, "f", vantor::kTraceErr, "next");
  ASSERT_EQ(2u, g_lines.size());
  EXPECT_EQ(0x80000u - 1, g_lines[0].size());
  std::ifstream in(file_);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(g_lines[0], line);
  std::getline(in, line);
  EXPECT_NE(std::string::npos, line.find("next"));
}

TEST_F(TraceLogTest, CloseWhileOtherThreadsWrite) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([] {
      for (int i = 0; i < 2000; ++i) QUV_LOG_ERR("line %d", i);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  CloseTraceLog();
  for (auto& w : writers) w.join();
  const size_t seen = g_lines.size();
  QUV_LOG_ERR("after close");
  EXPECT_EQ(seen, g_lines.size());
}

TEST(LogManager, DisabledUntilInitThenCategoriesShareThePattern) {
  auto& manager = vantor::LogManager::instance();
  EXPECT_FALSE(manager.isEnabled());
  QUV_CATEGORY_LOG("Timer", spdlog::level::info, "skipped {}", 1);
  manager.init(2, false, "", true);
  EXPECT_TRUE(manager.isEnabled());
  EXPECT_EQ("%D %T:%e %5t %L: [%10n] %v ; (%s:%#)", manager.pattern());
  auto login = manager.getLogger("Login");
  EXPECT_EQ(login, manager.getLogger("Login"));
  EXPECT_EQ(spdlog::level::info, login->level());
  manager.shutdown();
  EXPECT_FALSE(manager.isEnabled());
}

}  // namespace
