// The kit's log: line format, levels, the file sink's targets and rolling,
// standard-error output and concurrent re-targeting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "qortest_temp_dir.h"
#include "rtmp_kit_log.h"
#include "rtmp_live_kit.h"

using namespace vantor_live_kit;

namespace {

// Drives the log through its setters and the LIVE_LOG macros, then reads the target files or
// captured standard error back and checks whole lines. The sink, the debug level, the time source
// and the roll size are process-wide, so the fixture resets them around each test. The pattern
// pads each severity to seven characters, allows no path separator in the file name and, since a
// dot does not match a newline, accepts exactly one complete line.
const std::regex kLineRe(
    R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[rtmp_live_kit\] \[LS_(VERBOSE|INFO   |WARNING|ERROR  )\] \[\d+\] \([^/\\:]+:\d+\): .*\n$)");

// Each line keeps its newline so that kLineRe can demand it: "a\nb" gives "a\n" and "b", and the
// second fails the match. A file that cannot be opened gives an empty list.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(all.substr(start));  // a cut line would show here
      break;
    }
    lines.push_back(all.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

// A missing file also gives false, so a negative check alone does not prove that the file exists.
bool Contains(const std::string& path, const std::string& text) {
  for (const auto& line : Lines(path)) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Gives -1 for a missing file, which keeps it apart from an empty one at 0.
off_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// One line per severity, each with its own ending, so a test can tell which of them got through.
void LogEach(const std::string& tag) {
  LIVE_LOG(LS_VERBOSE) << tag << "-verbose";
  LIVE_LOG(LS_INFO) << tag << "-info";
  LIVE_LOG(LS_WARNING) << tag << "-warning";
  LIVE_LOG(LS_ERROR) << tag << "-error";
}

// The log is closed in TearDown, before dir_ is destroyed with the fixture, so no sink is left
// open on a file in that directory.
class RtmpKitLogTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    RtmpLiveKitLog::Close();
    RtmpLiveKitLog::SetLogToDebug(kRtmpLogNone);
    SetLocalTimeSourceForTest(nullptr);
    SetLogRollSizeForTest(0);
  }
  qortest::TempDir dir_;
};

TEST_F(RtmpKitLogTest, NothingIsFormattedBeforeAnyOutput) {
  // This style runs the test binary again for this test alone, where a plain fork would inherit
  // whatever log state earlier tests left. The child must exit with 0, meaning no severity was
  // loggable, and must write nothing to standard error.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: no output was ever enabled.
  EXPECT_EXIT(
      {
        bool any = false;
        for (LoggingSeverity s : {LS_VERBOSE, LS_INFO, LS_WARNING, LS_ERROR}) any |= LiveLogMessage::Loggable(s);
        LogEach("pristine");
        _exit(any ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(RtmpKitLogTest, EveryLineHasTheHeadAndSystemErrorsTheirText) {
  const std::string path = dir_ / "format.log";
  ASSERT_EQ(0, RtmpLiveKitLog::SetTraceLog(path.c_str(), kRtmpLogVerbose));
  LogEach("fmt");
  LIVE_LOG_ERR(LS_ERROR, ENOENT) << "open failed";
  // Longer than the line buffer, to force a cut.
  LIVE_LOG(LS_INFO) << std::string(3000, 'x');
  RtmpLiveKitLog::Flush();
  auto lines = Lines(path);
  // Four lines from LogEach and two from the statements after it; the log may add lines of its
  // own.
  ASSERT_GE(lines.size(), 6u);
  // Without these flags the checks inside the loop would pass unnoticed if the lines were never
  // written.
  bool sawErr = false, sawLong = false;
  for (const auto& line : lines) {
    EXPECT_TRUE(std::regex_match(line, kLineRe)) << line;
    if (line.find("fmt-") != std::string::npos) {
      EXPECT_NE(std::string::npos, line.find("(RtmpKitLog_test.cpp:")) << line;
    }
    if (line.find("open failed") != std::string::npos) {
      sawErr = true;
      const std::string tail = "open failed : No such file or directory\n";
      // The min keeps the start of substr from wrapping below zero, and so from throwing, when the
      // line is shorter than the tail.
      EXPECT_EQ(tail, line.substr(line.size() - std::min(line.size(), tail.size()))) << line;
    }
    if (line.find("xxxx") != std::string::npos) {
      sawLong = true;
      // The size includes the newline, so a cut line gives up message text and not its line end;
      // the pattern above is checked on it too.
      EXPECT_EQ(kLogLineBufferSize - 1, line.size());
    }
  }
  EXPECT_TRUE(sawErr);
  EXPECT_TRUE(sawLong);
}

TEST_F(RtmpKitLogTest, LevelsSelectWhatReachesTheFile) {
  // Each level from 1 to 4 lets one more severity through, starting with errors. Level 5 is out of
  // range and writes nothing, the same as 0.
  struct Case {
    int level;
    bool verbose, info, warning, error;
  } cases[] = {
      {0, false, false, false, false}, {1, false, false, false, true}, {2, false, false, true, true},
      {3, false, true, true, true},     {4, true, true, true, true},     {5, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const std::string path = dir_ / ("level" + std::to_string(c.level) + ".log");
    ASSERT_EQ(0, RtmpLiveKitLog::SetTraceLog(path.c_str(), static_cast<RtmpLiveKitLogLevel>(c.level)));
    LogEach("lv");
    RtmpLiveKitLog::Close();
    EXPECT_EQ(c.verbose, Contains(path, "lv-verbose"));
    EXPECT_EQ(c.info, Contains(path, "lv-info"));
    EXPECT_EQ(c.warning, Contains(path, "lv-warning"));
    EXPECT_EQ(c.error, Contains(path, "lv-error"));
    if (c.level == 0) {
      EXPECT_EQ(0, FileSize(path));  // created, empty
    }
  }
}

TEST_F(RtmpKitLogTest, TargetsNullMissingDirectoryTwoPathsAndClose) {
  const std::string first = dir_ / "first.log", second = dir_ / "second.log", third = dir_ / "third.log";
  ASSERT_EQ(0, RtmpLiveKitLog::SetTraceLog(first.c_str(), kRtmpLogInfo));
  // A null path is refused with -1 and leaves the current target in place; the refusal itself is
  // logged there.
  EXPECT_EQ(-1, RtmpLiveKitLog::SetTraceLog(nullptr, kRtmpLogInfo));
  LIVE_LOG(LS_INFO) << "after-null";
  EXPECT_TRUE(Contains(first, "setting trace log file is null"));
  EXPECT_TRUE(Contains(first, "after-null"));

  ASSERT_EQ(0, RtmpLiveKitLog::SetTraceLog(second.c_str(), kRtmpLogInfo));
  LIVE_LOG(LS_INFO) << "into-second";
  int inSecond = 0;
  // Counted rather than searched for, so a line written twice fails.
  for (const auto& l : Lines(second)) inSecond += l.find("into-second") != std::string::npos;
  EXPECT_EQ(1, inSecond);
  EXPECT_FALSE(Contains(first, "into-second"));

  const std::string missing = dir_ / "no-such-dir/x.log";
  // The result is the system error of the failed open. Unlike the null path, this also gives up
  // the old target, so the next line reaches no file.
  EXPECT_EQ(ENOENT, RtmpLiveKitLog::SetTraceLog(missing.c_str(), kRtmpLogInfo));
  LIVE_LOG(LS_ERROR) << "dropped-line";
  EXPECT_FALSE(Contains(second, "dropped-line"));
  ASSERT_EQ(0, RtmpLiveKitLog::SetTraceLog(third.c_str(), kRtmpLogInfo));
  LIVE_LOG(LS_ERROR) << "after-recovery";
  EXPECT_TRUE(Contains(third, "after-recovery"));

  RtmpLiveKitLog::Close();
  const off_t closedSize = FileSize(third);
  LIVE_LOG(LS_ERROR) << "after-close";
  EXPECT_EQ(closedSize, FileSize(third));
  // With no file and the debug output off, not even errors are loggable.
  EXPECT_FALSE(LiveLogMessage::Loggable(LS_ERROR));
  ASSERT_EQ(0, RtmpLiveKitLog::SetTraceLog(third.c_str(), kRtmpLogInfo));
  LIVE_LOG(LS_ERROR) << "new-sink";
  EXPECT_TRUE(Contains(third, "new-sink"));
  // The line logged while closed was dropped, not held back for the next sink.
  EXPECT_FALSE(Contains(third, "after-close"));
}

// Sets the minute FixedTime reports and with it the dated file name. It is global because the time
// source is a plain function pointer with no context.
std::atomic<int> gMinute{31};
// tm_year counts from 1900 and tm_mon from 0, so this is 2024-01-05 09:31:07.250 and gives the
// suffix 20240105_0931.
void FixedTime(struct tm* out, int* millis) {
  *out = {};
  out->tm_year = 2024 - 1900;
  out->tm_mon = 0;
  out->tm_mday = 5;
  out->tm_hour = 9;
  out->tm_min = gMinute.load();
  out->tm_sec = 7;
  *millis = 250;
}

TEST_F(RtmpKitLogTest, RollsAtOpenAndBeforeTheLineAfterTheLimit) {
  SetLocalTimeSourceForTest(&FixedTime);
  SetLogRollSizeForTest(1000);
  gMinute = 31;
  const std::string path = dir_ / "rtmp_log.log";
  // Already over the limit of 1000 before the log opens it, so SetTraceLog moves it away and
  // starts an empty file.
  qortest::WriteFile(path, std::string(1500, 'o'));
  ASSERT_EQ(0, RtmpLiveKitLog::SetTraceLog(path.c_str(), kRtmpLogInfo));
  EXPECT_EQ(1500, FileSize(dir_ / "rtmp_log.log_20240105_0931"));
  EXPECT_EQ(0, FileSize(path));
  // at() throws on an empty list, which fails the test instead of reading out of range.
  EXPECT_NE(std::string::npos, Lines(dir_ / "rtmp_log.log_20240105_0931").at(0).find("ooo"));

  // Writing past the limit: the roll happens before the next line.
  gMinute = 32;
  int n = 0;
  while (FileSize(path) <= 1000) LIVE_LOG(LS_INFO) << "fill " << n++;
  // The size just after the limit was passed. The dated file must have exactly this size, so the
  // line that crosses the limit still belongs to the old file.
  const off_t full = FileSize(path);
  LIVE_LOG(LS_INFO) << "first-after-roll";
  EXPECT_EQ(full, FileSize(dir_ / "rtmp_log.log_20240105_0932"));
  EXPECT_TRUE(Contains(path, "first-after-roll"));
  EXPECT_EQ(1u, Lines(path).size());

  // Again within the same minute: the dated file stays, appending goes on.
  while (FileSize(path) <= 1000) LIVE_LOG(LS_INFO) << "fill " << n++;
  // The minute is still 32, so the dated name is taken. Rolling again would replace that file; the
  // log lets the current one grow past the limit instead.
  const off_t before = FileSize(path);
  LIVE_LOG(LS_INFO) << "kept-appending";
  EXPECT_EQ(full, FileSize(dir_ / "rtmp_log.log_20240105_0932"));
  EXPECT_GT(FileSize(path), before);
  EXPECT_TRUE(Contains(path, "kept-appending"));
  for (const auto& line : Lines(path)) EXPECT_TRUE(std::regex_match(line, kLineRe)) << line;
}

TEST_F(RtmpKitLogTest, LogToDebugSendsWarningsAndErrorsToStandardError) {
  ::testing::internal::CaptureStderr();
  RtmpLiveKitLog::SetLogToDebug(kRtmpLogWarning);
  LogEach("dbg");
  // Turned off before the capture ends, so nothing more is written to the real standard error.
  RtmpLiveKitLog::SetLogToDebug(kRtmpLogNone);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, err.find("dbg-verbose"));
  EXPECT_EQ(std::string::npos, err.find("dbg-info"));
  EXPECT_NE(std::string::npos, err.find("dbg-warning"));
  EXPECT_NE(std::string::npos, err.find("dbg-error"));
  std::istringstream in(err);
  // getline strips the newline, which the pattern requires, so it is put back.
  for (std::string line; std::getline(in, line);) EXPECT_TRUE(std::regex_match(line + "\n", kLineRe)) << line;
}

TEST_F(RtmpKitLogTest, ConcurrentRetargetingKeepsWholeLines) {
  const std::string a = dir_ / "a.log", b = dir_ / "b.log";
  ASSERT_EQ(0, RtmpLiveKitLog::SetTraceLog(a.c_str(), kRtmpLogVerbose));
  // Counts finished loggers; the control thread keeps switching until all eight are done, so
  // targets change for as long as lines are written.
  std::atomic<int> done{0};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 8; ++t) {
    loggers.emplace_back([t, &done] {
      for (int i = 0; i < 400; ++i) LIVE_LOG(LS_INFO) << "thread " << t << " line " << i << " " << std::string(64, 'z');
      ++done;
    });
  }
  std::thread control([&] {
    for (int i = 0; done.load() < 8; ++i) {
      RtmpLiveKitLog::SetTraceLog((i % 2 ? a : b).c_str(), kRtmpLogVerbose);
      RtmpLiveKitLog::Flush();
      // Rounds 0, 5, 10 and so on leave the log closed until the next SetTraceLog, and lines
      // logged in between are lost.
      if (i % 5 == 0) RtmpLiveKitLog::Close();
    }
  });
  for (auto& t : loggers) t.join();
  control.join();
  RtmpLiveKitLog::Close();
  size_t total = 0;
  for (const auto& path : {a, b}) {
    for (const auto& line : Lines(path)) {
      ++total;
      EXPECT_TRUE(std::regex_match(line, kLineRe)) << line;
    }
  }
  // Of the 3200 lines an unknown share falls into the closed gaps, so only whole lines and a total
  // above zero can be required.
  EXPECT_GT(total, 0u);
}

}  // namespace
