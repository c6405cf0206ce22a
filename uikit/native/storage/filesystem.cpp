/*
 * Deletes a path by what the path itself is: symlink_status does not follow links, so a link to a
 * folder goes alone.
 */
#include "native/storage/filesystem.h"

#include <filesystem>
#include <system_error>

namespace vantor::filesystem {

bool remove_path(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return false;
  if (fs::is_directory(status)) {
    fs::remove_all(path, ec);
    return !ec;
  }
  return fs::remove(path, ec) && !ec;
}

}  // namespace vantor::filesystem
