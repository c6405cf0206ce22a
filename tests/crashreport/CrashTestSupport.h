#pragma once
// Shared pieces of the crash reporter's tests: a data folder of their own,
// dumps of a chosen size and age, and a clock the pass reads.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <random>
#include <string>

#include "CrashReportConfig.h"
#include "CrashUploader.h"
#include "MachineInfo.h"
#include "qortest_temp_dir.h"

namespace crashtest {

inline std::time_t g_now = 1700000000;
inline std::time_t FakeNow() { return g_now; }

// Sets the file's last write time.
inline void SetMtime(const std::string& path, std::time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A fresh data folder under XDG_DATA_HOME, a fresh record and the fake clock.
class CrashFixture {
 public:
  CrashFixture() {
    setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    crashreport::SetCrashClockForTesting(FakeNow);
    crashreport::CrashReportConfig::ResetForTesting();
    dump_dir_ = crashreport::CrashReportConfig::GetInstance().dumpDir;
    std::filesystem::create_directories(dump_dir_);
  }
  ~CrashFixture() {
    crashreport::SetCrashClockForTesting(nullptr);
    unsetenv("XDG_DATA_HOME");
  }

  // A dump of `size` bytes last written `age` seconds before the clock.
  std::string Dump(const std::string& name, std::uint64_t size, std::int64_t age, bool random = false) {
    const std::string path = dump_dir_ + "/" + name;
    if (random) {
      std::string bytes(size, '\0');
      std::mt19937 gen(static_cast<unsigned>(size));
      for (char& c : bytes) c = static_cast<char>(gen());
      qortest::WriteFile(path, bytes);
    } else {
      qortest::WriteFile(path, "");
      truncate(path.c_str(), static_cast<off_t>(size));
    }
    SetMtime(path, g_now - age);
    return path;
  }
  bool Exists(const std::string& name) const { return access((dump_dir_ + "/" + name).c_str(), F_OK) == 0; }
  void WriteMarker(const std::string& text) {
    qortest::WriteFile(home_.path() + "/VezaduvUiKit/markfile.json", text);
  }
  const std::string& dump_dir() const { return dump_dir_; }
  const qortest::TempDir& home() const { return home_; }

 private:
  qortest::TempDir home_;
  std::string dump_dir_;
};

}  // namespace crashtest
