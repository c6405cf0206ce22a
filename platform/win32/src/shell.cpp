#include "win32/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool CopyOut(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

DWORD GetModuleFileNameA(HINSTANCE, char* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (static_cast<DWORD>(n) >= size) {
    std::memcpy(buffer, path, size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path, n);
  buffer[n] = '\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(n);
}

long SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, char* path) {
  if (csidl != CSIDL_LOCAL_APPDATA || !path) return E_INVALIDARG;
  std::string folder;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return E_FAIL;
    folder = std::string(home) + "/.local/share";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return CopyOut(folder, path, MAX_PATH) ? S_OK : E_FAIL;
}

int SHCreateDirectoryExA(HWND, const char* path, const void*) {
  if (!path || !*path) return ERROR_INVALID_PARAMETER;
  struct stat st {};
  if (stat(path, &st) == 0) return ERROR_ALREADY_EXISTS;
  std::string text(path);
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if (i != text.size() && text[i] != '/') continue;
    std::string part = text.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    }
  }
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_SUCCESS;
}

DWORD GetTempPathA(DWORD size, char* buffer) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp && *tmp == '/') ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  if (!CopyOut(folder, buffer, size)) return static_cast<DWORD>(folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}
