#include "win32/shell.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

bool CopyOut(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

namespace {

std::mutex g_program_lock;
std::string& ProgramPath() {
  static auto* path = new std::string;  // read until the process ends
  return *path;
}

// The module's file, absolute; empty when the address is in none.
std::string ModuleFile(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  if (info.dli_fname[0] == '/') return info.dli_fname;
  char* real = realpath(info.dli_fname, nullptr);
  if (!real) return {};
  std::string file = real;
  std::free(real);
  return file;
}

}  // namespace

namespace qor::win32 {
void SetProgramPath(const char* path) {
  std::lock_guard<std::mutex> guard(g_program_lock);
  ProgramPath() = path ? path : "";
}
}  // namespace qor::win32

DWORD GetModuleFileNameA(HINSTANCE module, char* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string chosen;
  if (module) {
    chosen = ModuleFile(module);
  } else {
    std::lock_guard<std::mutex> guard(g_program_lock);
    chosen = ProgramPath();
  }
  char path[4096];
  ssize_t n = 0;
  if (!chosen.empty() && chosen.size() < sizeof(path)) {
    std::memcpy(path, chosen.data(), chosen.size());
    n = static_cast<ssize_t>(chosen.size());
  } else if (module) {
    n = -1;
  } else {
    n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  }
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
