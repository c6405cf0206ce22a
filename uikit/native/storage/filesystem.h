#pragma once
// File-system helpers that report failures only through their results.

#include <string>

namespace vantor::filesystem {
// A regular file (or link) is deleted: true when it was. A folder is deleted
// with everything below it: true when no error occurred. Anything else,
// a missing path included, gives false.
bool remove_path(const std::string& path);
}  // namespace vantor::filesystem
