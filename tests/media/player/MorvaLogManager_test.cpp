// The kit's log lines, their levels, the log file and its rotation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "MorvaMediaKit.h"
#include "PlayerSupport.h"
#include "morva_log_manager.h"
#include "qortest_temp_dir.h"
#include "webrtc/morva_logging.h"
#include "webrtc/morva_trace.h"

namespace morva_media_kit {
namespace {

using playertest::LogCapture;

// getline drops the newline and yields no extra entry for the one that ends the file, so the size
// of the result is the number of log lines.
std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(qortest::ReadFile(path));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Counts lines that contain the text, not occurrences: a line holding it twice adds one.
int CountIn(const std::string& path, const std::string& text) {
  int n = 0;
  for (const auto& l : FileLines(path)) n += l.find(text) != std::string::npos;
  return n;
}

// The names a rotation may give within the next two minutes.
std::vector<std::string> RotatedNames(const std::string& path) {
  std::vector<std::string> names;
  // The suffix goes down to the minute, and the minute may turn between the rotation and the
  // check, so this minute and the next two are listed.
  for (int m = 0; m < 3; ++m) {
    const time_t t = time(nullptr) + 60 * m;
    tm local;
    localtime_r(&t, &local);
    char suffix[32];
    // Local time is used, with tm_year counted from 1900 and tm_mon from 0. A rotation at 09:07
    // ends in "_0907".
    std::snprintf(suffix, sizeof(suffix), "_%4u%02u%02u_%02u%02u", local.tm_year + 1900u, local.tm_mon + 1u,
                  static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                  static_cast<unsigned>(local.tm_min));
    names.push_back(path + suffix);
  }
  return names;
}

// Returns the first candidate that is on disk, or an empty string when the file has not been
// rotated.
std::string ExistingRotated(const std::string& path) {
  for (const auto& n : RotatedNames(path)) {
    if (std::filesystem::exists(n)) return n;
  }
  return "";
}

class KitLogTest : public ::testing::Test {
 protected:
  // With the debug level at none, the trace level set by a test is what decides whether a
  // statement logs.
  void SetUp() override { MorvaMediaKit::SetDebugLog(kLogNone); }
  // Logging is process-wide, so it is pointed away from the test's file and turned off. dir_ still
  // exists at this point, because members are destroyed after TearDown.
  void TearDown() override { MorvaMediaKit::SetTraceLog((dir_ / "off.log").c_str(), kLogNone); }
  qortest::TempDir dir_;
};

TEST_F(KitLogTest, LineCarriesThePrefixSeverityTagsAndBaseName) {
  LogCapture capture;
  struct Case {
    morva_rtc::LoggingSeverity severity;
    const char* tag;
    const char* file;
    const char* base;
  };
  // Tags are padded to twelve characters including the brackets, so columns line up. The paths mix
  // both separators, because the base name starts after the last one of either kind.
  const Case cases[] = {
      {morva_rtc::LS_VERBOSE, "[LS_VERBOSE] ", "a/b/one.cpp", "one.cpp"},
      {morva_rtc::LS_INFO, "[  LS_INFO ] ", "C:\\src\\two.cc", "two.cc"},
      {morva_rtc::LS_WARNING, "[LS_WARNING] ", "x\\y/three.h", "three.h"},
      {morva_rtc::LS_ERROR, "[ LS_ERROR ] ", "four.cpp", "four.cpp"},
  };
  for (const Case& c : cases) {
    { morva_rtc::LogMessage(c.file, 42, c.severity, -1, 0).stream() << "text " << c.base; }
    // The LogMessage temporary is destroyed at the end of its statement, so the finished line can
    // be looked up here.
    const std::string line = capture.Find(std::string("text ") + c.base);
    // Brackets in the tag and the dot in the file name are escaped first, otherwise the regex
    // would read them as a character class and a wildcard. The -1 and 42 are the id and line
    // number passed to LogMessage.
    const std::string pattern = std::string(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[Morva\] )") +
                                std::regex_replace(c.tag, std::regex(R"([\[\]])"), R"(\$&)") + R"(\[\d+\] \[ID:-1\] \()" +
                                std::regex_replace(c.base, std::regex(R"(\.)"), R"(\.)") + R"(:42\): text .*\n$)";
    EXPECT_TRUE(std::regex_match(line, std::regex(pattern))) << line;
  }
  // The thread is the kernel's id of the logging thread.
  const std::string line = capture.Find("text four.cpp");
  EXPECT_NE(line.find("[" + std::to_string(gettid()) + "]"), std::string::npos) << line;
}

TEST_F(KitLogTest, TraceLevelLetsInfoAndUpIntoTheFile) {
  const std::string path = dir_ / "kit.log";
  ASSERT_EQ(MorvaMediaKit::SetTraceLog(path.c_str(), kLogInfo), 0);
  MORVA_LOG(LS_VERBOSE, 7) << "line verbose";
  MORVA_LOG(LS_INFO, 7) << "line info";
  MORVA_LOG(LS_WARNING, 7) << "line warning";
  MORVA_LOG(LS_ERROR, 7) << "line error";
  EXPECT_EQ(CountIn(path, "line verbose"), 0);
  // Info, warning and error make three. The pattern includes the id, so lines logged under another
  // id are not counted.
  EXPECT_EQ(CountIn(path, "] [ID:7] ("), 3);
  EXPECT_EQ(CountIn(path, "line error"), 1);
  // The static's own line goes in, and so does the legacy trace.
  Trace::Add(kTraceError, 9, "legacy %s", "trace line");
  EXPECT_EQ(CountIn(path, "ERROR; 9; legacy trace line"), 1);

  // An unknown level counts as none; the level of a second call replaces the first.
  ASSERT_EQ(MorvaMediaKit::SetTraceLog(path.c_str(), static_cast<LogSeverity>(9)), 0);
  MORVA_LOG(LS_ERROR, 7) << "after unknown level";
  EXPECT_EQ(CountIn(path, "after unknown level"), 0);
}

TEST_F(KitLogTest, StatementBelowTheThresholdEvaluatesNothing) {
  ASSERT_EQ(MorvaMediaKit::SetTraceLog((dir_ / "k.log").c_str(), kLogWarning), 0);
  int evaluated = 0;
  // The side effect shows whether the streamed expression ran at all, so callers may stream costly
  // values below the threshold at no cost.
  auto touch = [&] { return ++evaluated; };
  MORVA_LOG(LS_INFO, 0) << touch();
  EXPECT_EQ(evaluated, 0);
  MORVA_LOG(LS_WARNING, 0) << touch();
  EXPECT_EQ(evaluated, 1);
}

TEST_F(KitLogTest, DebugLevelDecidesWhatReachesStandardError) {
  const std::string path = dir_ / "stderr.txt";
  // Text still buffered belongs to the old target, so it is flushed before the descriptor is
  // switched.
  fflush(stderr);
  // The duplicate keeps the real standard error open while descriptor 2 points at the file, and it
  // is what dup2 restores from later.
  const int saved = dup(STDERR_FILENO);
  FILE* f = fopen(path.c_str(), "w");
  dup2(fileno(f), STDERR_FILENO);
  MorvaMediaKit::SetDebugLog(kLogWarning);
  MORVA_LOG(LS_INFO, 1) << "to stderr info";
  MORVA_LOG(LS_WARNING, 1) << "to stderr warning";
  MorvaMediaKit::SetDebugLog(kLogNone);
  MORVA_LOG(LS_ERROR, 1) << "to stderr silenced";
  // A second flush sends the captured lines to the file before descriptor 2 goes back. The checks
  // come after the restore, so their own messages reach the real standard error.
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  fclose(f);
  EXPECT_EQ(CountIn(path, "to stderr info"), 0);
  EXPECT_EQ(CountIn(path, "to stderr warning"), 1);
  EXPECT_EQ(CountIn(path, "to stderr silenced"), 0);
}

TEST_F(KitLogTest, NullAndUnopenablePaths) {
  MorvaMediaKit::SetDebugLog(kLogNone);
  LogCapture capture;
  EXPECT_EQ(MorvaMediaKit::SetTraceLog(nullptr, kLogInfo), -1);
  EXPECT_NE(capture.Find("setting trace log file is null"), "");

  const std::string good = dir_ / "good.log";
  ASSERT_EQ(MorvaMediaKit::SetTraceLog(good.c_str(), kLogInfo), 0);
  const std::string bad = dir_ / "missing/dir/kit.log";
  // The directory is not created on demand: the open fails and its errno value is returned.
  EXPECT_EQ(MorvaMediaKit::SetTraceLog(bad.c_str(), kLogInfo), ENOENT);
  MORVA_LOG(LS_ERROR, 3) << "dropped line";
  // A failed switch also lets go of the old file, so lines are dropped until a later call opens a
  // path that works.
  EXPECT_EQ(CountIn(good, "dropped line"), 0);
  EXPECT_FALSE(std::filesystem::exists(bad));
  ASSERT_EQ(MorvaMediaKit::SetTraceLog(good.c_str(), kLogInfo), 0);
  MORVA_LOG(LS_ERROR, 3) << "kept line";
  EXPECT_EQ(CountIn(good, "kept line"), 1);
}

TEST_F(KitLogTest, LongLineIsCutAndEmptyTraceWritesNothing) {
  const std::string path = dir_ / "long.log";
  ASSERT_EQ(MorvaMediaKit::SetTraceLog(path.c_str(), kLogInfo), 0);
  // SetTraceLog may already have written a line of its own, so the size is measured instead of
  // taken as zero.
  const auto before = std::filesystem::file_size(path);
  MORVA_LOG(LS_INFO, 1) << std::string(5000, 'x');
  const std::string content = qortest::ReadFile(path).substr(before);
  // The prefix and 5000 characters exceed the line buffer, so the line is cut to exactly the
  // buffer's size. The newline is kept as its last byte, which stops the next line from running
  // into it.
  ASSERT_EQ(content.size(), kLogLineBufferBytes);
  EXPECT_EQ(content.back(), '\n');
  EXPECT_EQ(content.find('\n'), kLogLineBufferBytes - 1);
  // A zero length writes nothing, not even a newline.
  MorvaLogManager::Instance()->WriteLine("", 0);
  EXPECT_EQ(std::filesystem::file_size(path), before + kLogLineBufferBytes);
}

TEST_F(KitLogTest, BigExistingFileIsMovedAsideOnce) {
  const std::string path = dir_ / "big.log";
  {
    std::ofstream(path) << "old content\n";
  }
  // truncate extends the file to 30,000,000 bytes without writing them, which puts it over the
  // limit at once.
  ASSERT_EQ(truncate(path.c_str(), 30 * 1000 * 1000), 0);
  ASSERT_EQ(MorvaMediaKit::SetTraceLog(path.c_str(), kLogInfo), 0);
  const std::string moved = ExistingRotated(path);
  ASSERT_NE(moved, "");
  // The old file keeps its full size under the new name, so it was moved as a whole.
  EXPECT_EQ(std::filesystem::file_size(moved), 30u * 1000 * 1000);
  MORVA_LOG(LS_INFO, 1) << "first new line";
  MORVA_LOG(LS_INFO, 1) << "second new line";
  EXPECT_EQ(FileLines(path).size(), 2u);
  EXPECT_EQ(CountIn(path, "second new line"), 1);
}

TEST_F(KitLogTest, FileCrossingTheLimitWhileWrittenIsMoved) {
  const std::string path = dir_ / "grow.log";
  ASSERT_EQ(MorvaMediaKit::SetTraceLog(path.c_str(), kLogInfo), 0);
  const std::string filler(1000, 'f');
  while (std::filesystem::file_size(path) <= kMaxLogFileBytes) MORVA_LOG(LS_INFO, 1) << filler;
  // Passing the limit does not move the file by itself. The size is looked at when the next line
  // comes, so a file can end up a little larger than the limit.
  EXPECT_EQ(ExistingRotated(path), "");
  MORVA_LOG(LS_INFO, 1) << "after the limit";
  const std::string moved = ExistingRotated(path);
  ASSERT_NE(moved, "");
  EXPECT_GT(std::filesystem::file_size(moved), kMaxLogFileBytes);
  EXPECT_EQ(FileLines(path).size(), 1u);
}

TEST_F(KitLogTest, TakenRotationNameLetsTheFileGrowOn) {
  const std::string path = dir_ / "taken.log";
  // All candidate names are taken in advance, so the rotation finds its name in use whichever
  // minute it falls in.
  for (const auto& n : RotatedNames(path)) std::ofstream(n) << "earlier rotation\n";
  {
    std::ofstream(path) << "old\n";
  }
  ASSERT_EQ(truncate(path.c_str(), 30 * 1000 * 1000), 0);
  ASSERT_EQ(MorvaMediaKit::SetTraceLog(path.c_str(), kLogInfo), 0);
  MORVA_LOG(LS_INFO, 1) << "grows on";
  EXPECT_GT(std::filesystem::file_size(path), 30u * 1000 * 1000);
  // The earlier files must be intact: losing the size limit is preferred over overwriting an old
  // log.
  for (const auto& n : RotatedNames(path)) EXPECT_EQ(qortest::ReadFile(n), "earlier rotation\n");
}

TEST_F(KitLogTest, ThreadsLoggingWhileTheFileSwitchesLeaveWholeLines) {
  const std::string a = dir_ / "a.log", b = dir_ / "b.log";
  ASSERT_EQ(MorvaMediaKit::SetTraceLog(a.c_str(), kLogInfo), 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // A thread goes on until told to stop but writes at least 200 lines, so the total below
      // holds even when the switches finish first.
      for (int i = 0; !stop || i < 200; ++i) MORVA_LOG(LS_INFO, t) << "thread " << t << " line " << i << " end";
    });
  }
  // The target alternates between the two files 40 times under load, starting with b and ending
  // with a.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(MorvaMediaKit::SetTraceLog((i % 2 ? a : b).c_str(), kLogInfo), 0);
  stop = true;
  for (auto& t : threads) t.join();
  // A line is either a complete thread line, from its prefix to "end", or the one SetTraceLog
  // writes about the switch. Two lines mixed together match neither form.
  const std::regex whole(R"(^\[\d{4}-.*\] \[Morva\] .* thread \d line \d+ end$|^\[.*setting trace log file.*$)");
  size_t lines = 0;
  for (const std::string& path : {a, b}) {
    const std::string content = qortest::ReadFile(path);
    ASSERT_TRUE(content.empty() || content.back() == '\n');
    for (const auto& l : FileLines(path)) {
      ++lines;
      EXPECT_TRUE(std::regex_match(l, whole)) << l;
    }
  }
  // Both files together must hold at least 8 * 200 = 1600 lines, so lines lost in a switch, or a
  // file emptied on reopening, could show up here.
  EXPECT_GE(lines, 8u * 200);
}

}  // namespace
}  // namespace morva_media_kit
