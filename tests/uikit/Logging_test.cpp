/*
 * Checks the clean-up of old logs and the set-up of the root logger. The clean-up tests pass in
 * the folders and the current time, so they run on a temporary tree with exact ages. The logger
 * test works on state shared by the whole process, the root logger and an environment variable,
 * and clears both when it is done.
 */
#include "Logging.h"

#include <gtest/gtest.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "KitFolders.h"
#include "MorvaMediaKit.h"

#include "qortest_temp_dir.h"

namespace {

using std::chrono::hours;
namespace fs = std::filesystem;

TEST(CleanOldLogs, LogNamesMatchTheWholeFileName) {
  // The match is case-sensitive and looks at how the name ends, apart from a rolled number:
  // "QorUiKit.log.3" is a log, "a.txt.gz" and "x.BAK" are not.
  struct Case {
    const char* name;
    bool log;
  } cases[] = {
      {"QorUiKit.log", true}, {"QorUiKit.log.3", true}, {"console_2024315-101010.log", true},
      {"notes.txt", true},    {"old.bak", true},        {"markfile.json", false},
      {"data.db", false},     {"a.txt.gz", false},      {"x.BAK", false},
  };
  for (const Case& c : cases) EXPECT_EQ(client::IsLogFileName(c.name), c.log) << c.name;
}

class CleanOldLogsTest : public ::testing::Test {
 protected:
  // Ages count back from now_, the same instant the tests hand to CleanOldLogsIn, so a slow run
  // cannot push a file over a limit.
  void Make(const std::string& path, hours age) {
    qortest::WriteFile(path, "x");
    fs::last_write_time(path, now_ - age);
  }
  fs::file_time_type now_ = fs::file_time_type::clock::now();
  qortest::TempDir dir_;
};

TEST_F(CleanOldLogsTest, RemovesWhatGrewOld) {
  // The cases close in on each limit: logs stay at 71 hours and go at 96, recordings stay at 13
  // days and go at 15. The course folder goes whatever its age, here 0 hours.
  const std::string data = dir_ / "data/", record = data + "record/", course = dir_ / "tmp/course";
  Make(data + "QorUiKit.log.3", hours(96));
  Make(data + "console_2024315-101010.log", hours(96));
  Make(data + "markfile.json", hours(2000));
  Make(data + "young.txt", hours(48));
  Make(data + "young.log", hours(71));
  Make(record + "13days.mp4", hours(13 * 24));
  Make(record + "15days.mp4", hours(15 * 24));
  Make(course + "/now/lesson.pdf", hours(0));

  client::CleanOldLogsIn(data, record, course, now_);
  EXPECT_FALSE(fs::exists(data + "QorUiKit.log.3"));
  EXPECT_FALSE(fs::exists(data + "console_2024315-101010.log"));
  EXPECT_TRUE(fs::exists(data + "markfile.json"));
  EXPECT_TRUE(fs::exists(data + "young.txt"));
  EXPECT_TRUE(fs::exists(data + "young.log"));
  EXPECT_TRUE(fs::exists(record + "13days.mp4"));
  EXPECT_FALSE(fs::exists(record + "15days.mp4"));
  EXPECT_TRUE(fs::exists(record));  // a folder in the data folder is not a log
  EXPECT_FALSE(fs::exists(course));
}

TEST_F(CleanOldLogsTest, DataFolderWhosePathHoldsDotLog) {
  // Matching against the full path would take each file here for a log and delete markfile.json
  // and local.db, both past the age limit.
  const std::string data = dir_ / "user.log/VezaduvUiKit/";
  Make(data + "markfile.json", hours(100));
  Make(data + "local.db", hours(100));
  Make(data + "young.json", hours(1));
  Make(data + "old.log", hours(100));
  client::CleanOldLogsIn(data, data + "record/", dir_ / "nocourse", now_);
  EXPECT_TRUE(fs::exists(data + "markfile.json"));
  EXPECT_TRUE(fs::exists(data + "local.db"));
  EXPECT_TRUE(fs::exists(data + "young.json"));
  EXPECT_FALSE(fs::exists(data + "old.log"));
}

TEST_F(CleanOldLogsTest, MissingFoldersAreNoErrorAndCreateNothing) {
  EXPECT_NO_THROW(client::CleanOldLogsIn(dir_ / "none/", dir_ / "none/record/", dir_ / "none/course", now_));
  EXPECT_NO_THROW(client::CleanOldLogsIn("", "", "", now_));
  EXPECT_FALSE(fs::exists(dir_ / "none"));
}

// A first initialisation finds no appender to replace and says nothing about
// it; a second one replaces the first, so the root logger keeps one file.
TEST(InitLogging, RepeatsQuietlyWithOneFileAppender) {
  qortest::TempDir dir;
  // Must come before InitKitFolders, and that before InitLogging, so that the log file is opened
  // under the temporary folder.
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  client::InitKitFolders();
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  // Appenders left by an earlier test would keep the first InitLogging below from being a first
  // initialisation.
  root.removeAllAppenders();
  testing::internal::CaptureStderr();
  client::InitLogging();
  client::InitLogging();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, said.find("NULL appender")) << said;
  EXPECT_EQ(1u, root.getAllAppenders().size());
  LOG4CPLUS_INFO(root, "written once");
  // The root logger outlives this test, so it must not keep an appender on a file in the temporary
  // folder.
  root.removeAllAppenders();
  EXPECT_TRUE(fs::exists(client::GetDataFolder() + "QorUiKit.log"));
  // The player kit's trace log runs in the data folder from warnings up.
  morva_media_kit::MorvaMediaKit::SetTraceLog(nullptr, morva_media_kit::kLogVerbose);
  // The null path is itself reported as a warning, and that warning is what proves where the trace
  // log goes.
  EXPECT_NE(std::string::npos,
            qortest::ReadFile(client::GetDataFolder() + "morva_media.log").find("setting trace log file is null"));
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
