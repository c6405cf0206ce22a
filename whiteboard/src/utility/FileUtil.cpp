/*
 * Answers questions about paths and does simple file work on top of stat and stdio. The name
 * helpers return pointers into the caller's string, so they live no longer than it does, and
 * FileExtension builds on BaseName so that a dot in a folder name does not count.
 */
#include "utility/FileUtil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "utility/PrintLog.h"

namespace tavla {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// EEXIST counts as success, since someone else may create the folder between the Exists check and
// this call.
bool MakeOne(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace

int MakeDirs(const char* path) {
  if (path == nullptr) return 0;
  std::string copy(path);
  if (copy.empty()) return 1;
  if (copy.size() >= kMakeDirsPathLimit) return 0;
  if (IsSeparator(copy.back())) copy.pop_back();
  for (char& c : copy)
    if (c == '\\') c = '/';
  // Starts at 1 so that a leading "/" gives no empty prefix. For "/a/b" the loop makes "/a", and
  // the step after it makes "/a/b".
  for (size_t i = 1; i < copy.size(); ++i) {
    if (copy[i] != '/') continue;
    const std::string prefix = copy.substr(0, i);
    if (!Exists(prefix) && !MakeOne(prefix)) return 0;
  }
  // The path "/" is empty by now, its only character having been dropped as a trailing separator,
  // and counts as success.
  if (!copy.empty() && !Exists(copy) && !MakeOne(copy)) return 0;
  return 1;
}

const char* BaseName(const char* path) {
  if (path == nullptr) return nullptr;
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (IsSeparator(*p)) base = p + 1;
  return base;
}

const char* FileExtension(const char* path) {
  const char* base = BaseName(path);
  if (base == nullptr) return nullptr;
  const char* dot = std::strrchr(base, '.');
  // "a.tar.gz" gives "gz"; a name ending in a dot gives an empty string, not null.
  return dot == nullptr ? nullptr : dot + 1;
}

int IsAbsolutePath(const char* path) {
  if (path == nullptr) return 0;
  return (path[0] == '/' || std::strchr(path, ':') != nullptr) ? 1 : 0;
}

int IsFileExist(const char* path) {
  if (path == nullptr) return 0;
  struct stat st {};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int32_t GetFileSize(const char* path) {
  if (path == nullptr) return 0;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  int32_t size = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) size = static_cast<int32_t>(std::ftell(file));
  std::fclose(file);
  // ftell reports failure as -1, which becomes 0 here.
  return size < 0 ? 0 : size;
}

int RemoveFile(const char* path) {
  if (path != nullptr && std::remove(path) == 0) return 1;
  const int error = errno;
  TAVLA_LOG(kLogError, "Error: %s", std::strerror(error));
  return 0;
}

std::string Utf8ToAnsiString(const std::string& text) { return text; }

}  // namespace tavla
