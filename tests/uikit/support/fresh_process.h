// For a test of what a process-wide object does when it is first made or
// first used: the test runs again, alone, in a fresh copy of this program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qortest_subprocess.h"

namespace qortest {

// True in the fresh copy, where the test's body runs. In the calling
// process it runs the copy, reports its failures and gives false.
inline bool InFreshProcess() {
  if (std::getenv("QORTEST_FRESH_PROCESS") != nullptr) return true;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::string(info->test_suite_name()) + "." + info->name();
  ProcessResult result =
      Subprocess("/proc/self/exe", {"--gtest_filter=" + self}, {{"QORTEST_FRESH_PROCESS", "1"}}).Wait();
  EXPECT_EQ(0, result.exit_code) << result.output;
  EXPECT_NE(std::string::npos, result.output.find("[       OK ] " + self)) << result.output;
  return false;
}

}  // namespace qortest
