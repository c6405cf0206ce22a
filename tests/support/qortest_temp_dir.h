/*
 * Gives each object its own folder from construction to destruction, plus helpers that read and
 * write whole files at any path.
 */
#pragma once
// A temporary folder removed with everything in it when the test ends.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qortest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qortest-XXXXXX").string();
    // mkdtemp fills in the X's within the pattern's own buffer; path_ is empty when it fails.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy's destructor would delete the folder still in use by the other.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing "/".
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as "", just like an empty one.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace qortest
