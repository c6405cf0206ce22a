#pragma once
// Sends the signalling SDK's interface log into a temporary folder for the
// life of the object and reads back what was written.

#include <filesystem>
#include <string>

#include "Utility/SdkLog.h"
#include "qortest_temp_dir.h"

namespace qortest {

class SdkLogCapture {
 public:
  SdkLogCapture() {
    quvsdk::SetSdkLogFolder(dir_.path() + "/");
    quvsdk::SetSdkLogEnabled(true);
  }
  ~SdkLogCapture() {
    quvsdk::SetSdkLogEnabled(false);
    quvsdk::SetSdkLogFolder("");
  }
  SdkLogCapture(const SdkLogCapture&) = delete;
  SdkLogCapture& operator=(const SdkLogCapture&) = delete;

  // Every file of the folder, one after the other.
  std::string Text() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.is_regular_file()) text += ReadFile(entry.path().string());
    }
    return text;
  }
  bool Contains(const std::string& piece) const { return Text().find(piece) != std::string::npos; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

}  // namespace qortest
