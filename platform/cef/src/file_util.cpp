/*
 * Deletes paths and finds the temp directory, reporting filesystem errors through the return
 * value.
 */
#include "cef/cef_file_util.h"

#include <filesystem>
#include <system_error>

#include "win32/shell.h"

bool CefDeleteFile(const CefString& path, bool recursive) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(path);
  // Does not follow links: a link to a directory is removed itself, and its target stays.
  const fs::file_status status = fs::symlink_status(target, ec);
  if (ec || !fs::exists(status)) return true;
  if (fs::is_directory(status)) {
    if (recursive) return fs::remove_all(target, ec) != static_cast<std::uintmax_t>(-1) && !ec;
    // Fails on a directory that still has entries.
    return fs::remove(target, ec) && !ec;
  }
  return fs::remove(target, ec) && !ec;
}

bool CefGetTempDirectory(CefString& temp_dir) {
  char buffer[MAX_PATH];
  DWORD length = GetTempPathA(sizeof(buffer), buffer);
  if (length == 0 || length >= sizeof(buffer)) return false;
  temp_dir.assign(buffer, length);
  while (temp_dir.size() > 1 && temp_dir.back() == '/') temp_dir.pop_back();
  return true;
}
