// The adapter's own daily log, AdapterInterface.log, set up by the video
// interface's SetLogFilter.
#include <gtest/gtest.h>
#include <log4cplus/fileappender.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "IVideoSdk.h"
#include "qortest_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vantor::IVideoSdk;

void Line(const std::string& text) { LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance("Vantor"), text); }

bool Holds(const std::string& file, const std::string& piece) {
  return qortest::ReadFile(file).find(piece) != std::string::npos;
}

class AdapterLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IVideoSdk::SetSdkType(1);
    sdk_ = IVideoSdk::GetIVideoSdk();
    ASSERT_NE(sdk_, nullptr);
  }
  void TearDown() override { sdk_->SetLogFilter(0, ""); }
  IVideoSdk* sdk_ = nullptr;
  qortest::TempDir dir_;
};

TEST_F(AdapterLogTest, TheFirstDirectoryHoldsTheLogUntilLevelZeroClosesIt) {
  const std::string first = dir_ / "one";
  const std::string second = dir_ / "two";
  fs::create_directories(first);
  fs::create_directories(second);
  // Level 0 before anything else: no file.
  EXPECT_TRUE(sdk_->SetLogFilter(0, (first + "/a.log").c_str()));
  Line("before any log");
  EXPECT_FALSE(fs::exists(first + "/AdapterInterface.log"));

  EXPECT_TRUE(sdk_->SetLogFilter(0x80F, (first + "/a.log").c_str()));
  Line("marker one");
  const std::string file = first + "/AdapterInterface.log";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(first + "/a.log"));
  // The layout: date, time with milliseconds (log4cplus adds microseconds), thread, level, logger, an
  // empty context, two spaces, the message.
  const std::regex layout(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}(\.\d{3})? \[\d+\] DEBUG Vantor  -  marker one $)");
  std::string text = qortest::ReadFile(file);
  bool matched = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    matched = matched || std::regex_match(text.substr(at, end - at), layout);
    at = end + 1;
  }
  EXPECT_TRUE(matched) << text;
  EXPECT_TRUE(Holds(file, "SetLogFilter(2063, " + first + "/a.log)"));

  // A second directory changes nothing while the log lives.
  EXPECT_TRUE(sdk_->SetLogFilter(15, (second + "/b.log").c_str()));
  Line("marker two");
  EXPECT_TRUE(Holds(file, "marker two"));
  EXPECT_FALSE(fs::exists(second + "/AdapterInterface.log"));

  // The close takes the adapter's appender alone: the kit's log, which
  // shares the log library in the renderer process, writes on.
  log4cplus::SharedAppenderPtr kit(new log4cplus::FileAppender(dir_ / "kit.log"));
  log4cplus::Logger::getRoot().addAppender(kit);
  EXPECT_TRUE(sdk_->SetLogFilter(0, (first + "/a.log").c_str()));
  Line("marker after close");
  EXPECT_FALSE(Holds(file, "marker after close"));
  EXPECT_TRUE(Holds(dir_ / "kit.log", "marker after close"));
  log4cplus::Logger::getRoot().removeAppender(kit);
  // The next non-zero level opens it again, in the directory it names.
  EXPECT_TRUE(sdk_->SetLogFilter(1, (second + "/b.log").c_str()));
  Line("marker three");
  EXPECT_TRUE(Holds(second + "/AdapterInterface.log", "marker three"));
  EXPECT_FALSE(Holds(file, "marker three"));
}

TEST_F(AdapterLogTest, BackslashesAndBarePathsPlaceTheFileByTheRule) {
  // Only backslashes: the file lands in the directory they name.
  std::string backslashed = dir_.path() + "\\x.log";
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  ASSERT_EQ(backslashed.find('/'), std::string::npos);
  EXPECT_TRUE(sdk_->SetLogFilter(3, backslashed.c_str()));
  Line("backslash marker");
  EXPECT_TRUE(Holds(dir_ / "AdapterInterface.log", "backslash marker"));
  sdk_->SetLogFilter(0, "");

  // No separator: the working directory.
  qortest::TempDir cwd;
  const fs::path before = fs::current_path();
  fs::current_path(cwd.path());
  EXPECT_TRUE(sdk_->SetLogFilter(3, "bare.log"));
  Line("bare marker");
  sdk_->SetLogFilter(0, "");
  fs::current_path(before);
  EXPECT_TRUE(Holds(cwd / "AdapterInterface.log", "bare marker"));

  // An empty path with a level sets nothing up.
  EXPECT_TRUE(sdk_->SetLogFilter(3, ""));
  Line("empty marker");
  EXPECT_FALSE(fs::exists(dir_ / "AdapterInterface.log") && Holds(dir_ / "AdapterInterface.log", "empty marker"));
}

}  // namespace
