#pragma once
// Packs files into one zip archive: entries named base name + "\" + file
// name, deflated at level 9, copied through one 4 MB buffer.

#include <string>
#include <vector>

class ZipPacker {
 public:
  static constexpr std::size_t kBufferSize = 4194304;

  void SetFiles(const std::vector<std::string>& files) { files_ = files; }
  // The base name is the archive's file name up to its last ".zip"; a name
  // without ".zip" leaves the base name as it was.
  void SetZipPath(const std::string& path);
  // 0 success (also with no files), -1 failure (no archive is left), -2
  // when the archive path or base name is empty.
  int Pack();

  const std::string& base_name() const { return base_name_; }

 private:
  std::vector<std::string> files_;
  std::string zip_path_;
  std::string base_name_;
};
