#pragma once
// Lists one folder's entries by extension ("*.ext"), extension by
// extension in the order added; no recursion, so an entry matching two
// extensions is listed twice.

#include <string>
#include <vector>

class FileFinder {
 public:
  // folder without a trailing separator.
  explicit FileFinder(std::string folder) : folder_(std::move(folder)) {}

  void AddExtension(const std::string& extension) { extensions_.push_back(extension); }
  void Find();
  int PrintFiles() const;
  std::vector<std::string> GetFiles() const { return files_; }

 private:
  std::string folder_;
  std::vector<std::string> extensions_;
  std::vector<std::string> files_;
};
