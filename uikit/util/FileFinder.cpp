#include "util/FileFinder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// "*.ext" as the system matches it: the name ends with "." + ext, any case.
bool Matches(const std::string& name, const std::string& extension) {
  const std::string tail = "." + extension;
  if (name.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

void FileFinder::Find() {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());  // a stable order across file systems
  for (const std::string& extension : extensions_) {
    for (const std::string& name : names) {
      if (Matches(name, extension)) files_.push_back(folder_ + "/" + name);
    }
  }
}

int FileFinder::PrintFiles() const {
  for (const std::string& file : files_) std::printf("file name: %s\n", file.c_str());
  return static_cast<int>(files_.size());
}
