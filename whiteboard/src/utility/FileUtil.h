// Small path and file helpers of the whiteboard library. Paths take "/" and
// "\" as separators.
#pragma once

#include <cstdint>
#include <string>

namespace tavla {

// Paths of this many characters or more are refused by MakeDirs.
constexpr size_t kMakeDirsPathLimit = 256;

// Creates every missing folder of `path`; 1 on success, 0 on failure (a null
// path, a path of kMakeDirsPathLimit characters or more, a failed mkdir).
int MakeDirs(const char* path);
// Points behind the last separator of `path`; `path` itself without one.
const char* BaseName(const char* path);
// Points behind the last "." of the base name; null when it has none.
const char* FileExtension(const char* path);
// 1 when `path` starts with "/" or holds ":" (a drive), else 0.
int IsAbsolutePath(const char* path);
// 1 when `path` names an existing regular file.
int IsFileExist(const char* path);
// Size of the file in bytes; 0 when it cannot be opened.
int32_t GetFileSize(const char* path);
// Deletes the file; 1, or 0 with the error logged.
int RemoveFile(const char* path);
// The process's "ANSI" code page is UTF-8 here, so the text stays as it is.
std::string Utf8ToAnsiString(const std::string& text);

}  // namespace tavla
