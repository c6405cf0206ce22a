#include "Utility/SdkFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace quvsdk {
namespace {

std::mutex& OverrideLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::string& ExeDirOverride() {
  static std::string* folder = new std::string;
  return *folder;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path) {
  if (IsFolder(path)) return true;
  return mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && IsFolder(path));
}

}  // namespace

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string folder = path;
  const size_t last = folder.find_last_of("/\\");
  const size_t nameStart = last == std::string::npos ? 0 : last + 1;
  if (folder.find('.', nameStart) != std::string::npos) folder.erase(nameStart);
  if (folder.empty()) return true;  // a bare file name lives in the current folder
  if (IsFolder(folder)) return true;
  for (size_t i = 1; i < folder.size(); ++i) {
    if (!IsSeparator(folder[i]) || IsSeparator(folder[i - 1])) continue;
    if (!MakeFolder(folder.substr(0, i))) return false;
  }
  if (!IsSeparator(folder.back()) && !MakeFolder(folder)) return false;
  return true;
}

std::string GetExePath(bool withExtension) {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  if (!withExtension) {
    const size_t dot = path.rfind('.');
    const size_t last = path.find_last_of("/\\");
    if (dot != std::string::npos && (last == std::string::npos || dot > last)) path.erase(dot);
  }
  return path;
}

std::string GetExeDir() {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    if (!ExeDirOverride().empty()) return ExeDirOverride();
  }
  const std::string path = GetExePath(true);
  const size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? std::string("./") : path.substr(0, last + 1);
}

std::string GetExeSubDir(const std::string& subFolder) {
  const std::string exe = GetExeDir();
  std::string folder = exe + subFolder;
  if (folder.empty() || !IsSeparator(folder.back())) folder += "/";
  return CreateDirectories(folder) ? folder : exe;
}

bool PathExists(const std::string& path, bool wantFolder) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return wantFolder ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode);
}

std::string GetFileName(const std::string& path) {
  size_t last = path.rfind('\\');
  if (last == std::string::npos) last = path.rfind('/');
  return last == std::string::npos ? path : path.substr(last + 1);
}

void SetExeDirForTest(const std::string& folder) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  ExeDirOverride() = folder;
}

}  // namespace quvsdk
