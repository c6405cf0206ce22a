#include "webrtc/morva_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace morva_rtc {

bool FileStream::Open(const std::string& path, const char* mode, int* error) {
  Close();
  file_ = std::fopen(path.c_str(), mode);
  if (file_ == nullptr && error != nullptr) *error = errno;
  return file_ != nullptr;
}

bool FileStream::GetSize(size_t* size) const {
  if (file_ == nullptr || size == nullptr) return false;
  struct stat st;
  if (fstat(fileno(file_), &st) != 0) return false;
  *size = static_cast<size_t>(st.st_size);
  return true;
}

bool FileStream::Write(const void* data, size_t length, size_t* written, int* error) {
  if (file_ == nullptr) return false;
  const size_t n = std::fwrite(data, 1, length, file_);
  if (written != nullptr) *written = n;
  if (n != length && error != nullptr) *error = errno;
  return n == length;
}

bool FileStream::Flush() { return file_ != nullptr && std::fflush(file_) == 0; }

void FileStream::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool Filesystem::MoveFile(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails on an
  // existing target the same way.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  return unlink(from.c_str()) == 0;
}

}  // namespace morva_rtc
