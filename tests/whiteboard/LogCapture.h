// Captures the whiteboard log (which goes to standard output) for one check.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "utility/PrintLog.h"

namespace tavlatest {

class LogCapture {
 public:
  LogCapture() {
    tavla::SetTraceFlag(1, nullptr, tavla::kLogTrace);
    testing::internal::CaptureStdout();
  }
  ~LogCapture() {
    if (!taken_) testing::internal::GetCapturedStdout();
    tavla::SetTraceFlag(0, nullptr, tavla::kLogError);
  }
  // Everything written since construction; call once.
  std::string Take() {
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

}  // namespace tavlatest
