// A fresh folder for one test, with helpers for the file names the image and
// font tests use.
#pragma once

#include <string>

#include "qortest_temp_dir.h"

namespace tavlatest {

class TempDir {
 public:
  std::string File(const std::string& name) const { return dir_ / name; }
  // Writes bytes to the named file and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    qortest::WriteFile(File(name), bytes);
    return File(name);
  }
  const std::string& path() const { return dir_.path(); }

 private:
  qortest::TempDir dir_;
};

}  // namespace tavlatest
