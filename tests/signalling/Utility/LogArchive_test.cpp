// The hourly archive of the SDK log and the trace, in a temporary folder
// with an injected clock: what ends up where, compressed, and what stays.
#include "Utility/LogArchivePass.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Utility/SdkLog.h"
#include "Utility/common/TraceLog.h"
#include "qortest_temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The time FakeNow hands out. It stands still until a test calls SetNow, so the stamps in file and
// directory names can be spelled out exactly.
quvsdk::SdkLogTime g_now;
bool FakeNow(quvsdk::SdkLogTime* out) {
  *out = g_now;
  return true;
}
void SetNow(int year, int month, int day, int hour, int minute, int second) {
  g_now = quvsdk::SdkLogTime{year, month, day, hour, minute, second, 0};
}

// Opened in binary, so that the bytes compare one for one with what Gunzip returns. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Gunzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  // A missing archive yields this marker instead of an empty text, so it shows up as a mismatch in
  // the caller's comparison.
  if (file == nullptr) return "(not gzip)";
  std::string out;
  char buffer[4096];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  gzclose(file);
  return out;
}

// Every file below root, relative to it.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The trailing slash marks directories, so comparing two trees also notices a file that has
    // become a directory of the same name.
    names.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  }
  return names;
}

class LogArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    // Ends in a slash, so that the tests can append names directly.
    d_ = dir_.path() + "/";
    // The clock is replaced before any call of Start, so the first start stamp already comes from
    // the time set below.
    quvsdk::SetSdkLogClockForTest(&FakeNow);
    SetNow(2020, 9, 8, 9, 55, 12);
  }
  void TearDown() override {
    // All of these settings are process-wide and would carry over into the next test. They are
    // undone here, while dir_ still exists, because members are destroyed only after TearDown.
    setTraceFlag(false, nullptr, 0, nullptr, nullptr, 0, 0, 0, 50);
    quvsdk::StopLogArchiving();
    quvsdk::SetSdkLogEnabled(false);
    quvsdk::SetSdkLogHourlyMode(false, "");
    quvsdk::SetSdkLogFolder("");
    quvsdk::SetSdkLogClockForTest(nullptr);
  }
  // Only the log type and the number of days to keep vary between the tests. The log path lies in
  // the temporary folder, which is why the day directories appear directly under d_.
  void Start(int logType, int logDays = 7) {
    quvsdk::ApplyLogArchiveSettings(12, (d_ + "app.log").c_str(), logType, 50, logDays);
  }
  qortest::TempDir dir_;
  std::string d_;
};

TEST_F(LogArchiveTest, FinishedHourIsArchivedUnderItsDayAndHourAndLoggingRestarts) {
  Start(1);
  EXPECT_EQ("20200908095512", quvsdk::GetLogArchiveStartStamp());
  EXPECT_TRUE(fs::is_directory(d_ + "20200908/2020090809"));
  quvsdk::WriteSdkLog(__LINE__, "sdk line %d", 1);
  QUV_LOG_INFO("trace line %d", 1);
  // Names and contents are taken while the clock still reads hour 09, because the pass removes the
  // originals. The search matches anywhere in the name and so finds both QuvLog_ and SDKQuvLog_
  // files.
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(d_)) {
    const std::string name = entry.path().filename().string();
    if (name.find("QuvLog_2020090809") != std::string::npos) before[name] = ReadFile(entry.path().string());
  }
  ASSERT_EQ(2u, before.size());  // the trace and the SDK log
  EXPECT_EQ(1u, before.count("SDKQuvLog_20200908095512.log"));

  SetNow(2020, 9, 8, 10, 0, 1);
  quvsdk::RunLogArchivePass();
  for (const auto& [name, bytes] : before) {
    // The directory follows the hour in the file's name, the suffix the time of the pass:
    // SDKQuvLog_20200908095512.log ends up as
    // 20200908/2020090809/SDKQuvLog_20200908095512.log_20200908100001.bak.gz.
    const std::string archive = d_ + "20200908/2020090809/" + name + "_20200908100001.bak.gz";
    ASSERT_TRUE(fs::exists(archive)) << archive;
    EXPECT_EQ(bytes, Gunzip(archive));
    EXPECT_FALSE(fs::exists(d_ + name));
  }
  // The uncompressed .bak step must leave nothing behind. This iterator does not descend, so the
  // .bak.gz files in the day directories are not met here.
  for (const auto& entry : fs::directory_iterator(d_)) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".bak")) << entry.path();
  }
  // The pass also restarts logging: its own time becomes the new start stamp, and the next SDK log
  // carries it in its name.
  EXPECT_EQ("20200908100001", quvsdk::GetLogArchiveStartStamp());
  quvsdk::WriteSdkLog(__LINE__, "next sdk line");
  QUV_LOG_INFO("next trace line");
  EXPECT_TRUE(fs::exists(d_ + "SDKQuvLog_20200908100001.log"));
  bool newTrace = false;
  for (const auto& entry : fs::directory_iterator(d_)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 is a starts-with test. It keeps out the SDK log, whose name contains
    // the same text after its SDK prefix.
    if (name.rfind("QuvLog_20200908100001", 0) == 0) newTrace = ReadFile(entry.path().string()).find("next trace line") != std::string::npos;
  }
  EXPECT_TRUE(newTrace);
}

TEST_F(LogArchiveTest, LogTypeZeroMovesNothing) {
  Start(0);
  quvsdk::WriteSdkLog(__LINE__, "line");
  // The planted files and the old day directory join the SDK log, so that the folder holds
  // something for each kind of work seen in the other tests: archiving, compressing a backup and
  // removing old days. Tree compares names, not contents.
  std::ofstream(d_ + "QuvLog_2020090809x.log") << "trace";
  std::ofstream(d_ + "left.bak") << "b";
  fs::create_directories(d_ + "20200101");
  const auto before = Tree(d_);
  SetNow(2020, 9, 8, 11, 0, 0);
  quvsdk::RunLogArchivePass();
  EXPECT_EQ(before, Tree(d_));
}

TEST_F(LogArchiveTest, RetentionKeepsTheNewestDaysAndOnlyTouchesRealDayDirectories) {
  qortest::TempDir outside;
  std::ofstream(outside / "precious") << "keep me";
  struct Row {
    std::vector<std::string> days;
    int logDays;
    std::vector<std::string> kept;
  };
  // Ten days with a limit of 7 lose the oldest three. Seven days across a month's end are exactly
  // at the limit and all stay. A limit of 0 still leaves the newest day standing.
  const std::vector<Row> rows = {
      {{"20200901", "20200902", "20200903", "20200904", "20200905", "20200906", "20200907", "20200908", "20200909",
        "20200910"},
       7,
       {"20200904", "20200905", "20200906", "20200907", "20200908", "20200909", "20200910"}},
      {{"20200929", "20200930", "20201001", "20201002", "20201003", "20201004", "20201005"},
       7,
       {"20200929", "20200930", "20201001", "20201002", "20201003", "20201004", "20201005"}},
      {{"20200907", "20200908"}, 0, {"20200908"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.logDays);
    for (const auto& entry : fs::directory_iterator(d_)) fs::remove_all(entry.path());
    Start(1, row.logDays);
    // Start has just created the directory of the current day, 20200908, which would otherwise be
    // counted among the row's days.
    for (const auto& day : fs::directory_iterator(d_)) fs::remove_all(day.path());  // only the row's days
    for (const std::string& day : row.days) {
      fs::create_directories(d_ + day + "/" + day + "09");
      std::ofstream(d_ + day + "/" + day + "09/f.gz") << "x";
    }
    // Neither name is a day: one has no digits, the other only seven of the eight.
    fs::create_directories(d_ + "keep");
    fs::create_directories(d_ + "2020090");
    // The link has a day's name that is older than every day in the rows, so it would be the first
    // to go if it counted as one. Following it would delete the file in the outside folder.
    fs::create_symlink(outside.path(), d_ + "20200101");
    quvsdk::RunLogArchivePass();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(d_)) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 8 && !entry.is_symlink()) left.push_back(name);
    }
    // A directory iterator gives no particular order, while the expected lists are ascending.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(row.kept, left);
    EXPECT_TRUE(fs::is_directory(d_ + "keep"));
    EXPECT_TRUE(fs::is_directory(d_ + "2020090"));
    EXPECT_TRUE(fs::is_symlink(d_ + "20200101"));
    EXPECT_EQ("keep me", ReadFile(outside / "precious"));
    // Removes the link itself, not the folder it points to, which the next row needs again.
    fs::remove(d_ + "20200101");
  }
}

TEST_F(LogArchiveTest, HeldFileStopsTheSameHourPassUntilReleased) {
  Start(1);
  // The open trace is held by its writer, and free once it is closed.
  std::string trace;
  for (const auto& entry : fs::directory_iterator(d_)) {
    if (entry.path().filename().string().rfind("QuvLog_", 0) == 0) trace = entry.path().string();
  }
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(IsLogFileHeld(trace.c_str()));
  // Closing the trace gives up its hold. The loop below then clears the folder, so that the pass
  // meets only the two files planted next.
  setTraceFlag(false, nullptr, 0, nullptr, nullptr, 0, 0, 0, 50);  // only the test's files
  EXPECT_FALSE(IsLogFileHeld(trace.c_str()));
  for (const auto& entry : fs::directory_iterator(d_)) {
    if (entry.is_regular_file()) fs::remove(entry.path());
  }
  const std::string held = d_ + "aQuvLog_2020090809.log";
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the pass runs.
  std::ofstream(held) << "held";
  std::ofstream(d_ + "bQuvLog_2020090809.log") << "free";
  HoldLogFile(held.c_str());
  // Still the hour in the files' names, so this is a pass within the hour, unlike the one at
  // 10:00:03 below.
  SetNow(2020, 9, 8, 9, 58, 0);
  quvsdk::RunLogArchivePass();
  EXPECT_TRUE(fs::exists(held));
  // This file is free, yet it stays: a held file ends the pass rather than being skipped.
  EXPECT_TRUE(fs::exists(d_ + "bQuvLog_2020090809.log"));  // the pass stopped at the held one
  ReleaseLogFile(held.c_str());
  SetNow(2020, 9, 8, 10, 0, 3);
  quvsdk::RunLogArchivePass();
  // Both files go under hour 09 from their names although the pass runs in hour 10, which appears
  // only in the stamp.
  EXPECT_EQ("held", Gunzip(d_ + "20200908/2020090809/aQuvLog_2020090809.log_20200908100003.bak.gz"));
  EXPECT_EQ("free", Gunzip(d_ + "20200908/2020090809/bQuvLog_2020090809.log_20200908100003.bak.gz"));
}

TEST_F(LogArchiveTest, LeftoverBackupGoesCompressedIntoTheCurrentHour) {
  Start(1);
  std::ofstream(d_ + "x.bak") << "backup bytes";
  SetNow(2020, 9, 8, 9, 56, 0);
  quvsdk::RunLogArchivePass();
  EXPECT_FALSE(fs::exists(d_ + "x.bak"));
  // The name x.bak contains no hour, so the clock decides the directory. Only .gz is added,
  // without the time stamp that archived logs get.
  EXPECT_EQ("backup bytes", Gunzip(d_ + "20200908/2020090809/x.bak.gz"));
}

// A clock that reads 10:59:59 once, then 11:00:00: the pass sees the old
// hour, the restart after it the new one.
int g_reads = 0;
bool TurningClock(quvsdk::SdkLogTime* out) {
  *out = g_reads++ == 0 ? quvsdk::SdkLogTime{2020, 9, 8, 10, 59, 59, 0} : quvsdk::SdkLogTime{2020, 9, 8, 11, 0, 0, 0};
  return true;
}

TEST_F(LogArchiveTest, BackupOfAPassWhoseRestartFallsIntoTheNextHourLeavesNothingInTheFolder) {
  Start(1);
  std::ofstream(d_ + "x.bak") << "backup bytes";
  // Start above still read the fixture's clock. Resetting the count just before the pass makes the
  // pass's first read the one that gives 10:59:59.
  g_reads = 0;
  quvsdk::SetSdkLogClockForTest(&TurningClock);
  quvsdk::RunLogArchivePass();
  EXPECT_EQ("20200908110000", quvsdk::GetLogArchiveStartStamp());
  // The backup lands under hour 11, the hour of the restart, not under hour 10, which the pass
  // read first.
  EXPECT_EQ("backup bytes", Gunzip(d_ + "20200908/2020090811/x.bak.gz"));
  for (const auto& entry : fs::directory_iterator(d_)) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".bak")) << entry.path();
  }
}

TEST_F(LogArchiveTest, EveryArchiveOfThreeHoursPassesGzipTest) {
  Start(1);
  // Each hour gets two passes while it runs and one a second after it ends. The last round, hour
  // 12, therefore finishes at 13:00:01.
  for (int hour = 9; hour <= 12; ++hour) {
    for (int minute : {56, 58}) {
      SetNow(2020, 9, 8, hour, minute, 0);
      quvsdk::WriteSdkLog(__LINE__, "line at %d:%d", hour, minute);
      QUV_LOG_INFO("trace at %d:%d", hour, minute);
      quvsdk::RunLogArchivePass();
    }
    SetNow(2020, 9, 8, hour + 1, 0, 1);
    quvsdk::RunLogArchivePass();
  }
  int archives = 0;
  for (const auto& entry : fs::recursive_directory_iterator(d_)) {
    if (entry.path().extension() != ".gz") continue;
    ++archives;
    const std::string command = "gzip -t '" + entry.path().string() + "'";
    EXPECT_EQ(0, std::system(command.c_str())) << entry.path();
  }
  // Four hours with at least one SDK log and one trace each make eight. Passes within the hour may
  // add more, hence no exact number.
  EXPECT_GE(archives, 8);
  for (const char* hour : {"2020090809", "2020090810", "2020090811", "2020090812"}) {
    EXPECT_TRUE(fs::is_directory(d_ + "20200908/" + hour)) << hour;
  }
}

}  // namespace
