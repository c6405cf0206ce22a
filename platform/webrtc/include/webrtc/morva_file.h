// Files for the player kit's log (namespace morva_rtc): a stream over one
// open file, and moving a file aside without replacing another. A stream
// belongs to whoever holds it; it has no lock of its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace morva_rtc {

enum StreamState { SS_CLOSED, SS_OPENING, SS_OPEN };

class FileStream {
 public:
  FileStream() = default;
  ~FileStream() { Close(); }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // fopen's modes. On failure `error` gets the errno (when not null).
  bool Open(const std::string& path, const char* mode, int* error);
  StreamState GetState() const { return file_ != nullptr ? SS_OPEN : SS_CLOSED; }
  bool GetSize(size_t* size) const;
  // false on an error; `written` gets what went out.
  bool Write(const void* data, size_t length, size_t* written, int* error);
  bool Flush();
  void Close();

 private:
  FILE* file_ = nullptr;
};

class Filesystem {
 public:
  // Renames `from` to `to`; fails when `to` exists.
  static bool MoveFile(const std::string& from, const std::string& to);
};

}  // namespace morva_rtc
