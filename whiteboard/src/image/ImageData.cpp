/*
 * Manages the memory behind decoded images and whole files. The two come from different
 * allocators: pixels from new[], freed by reset, and file bytes from malloc, returned through
 * release_file_data. get_file_data reports failure only in the error field and closes the file on
 * every path that opened it.
 */
#include "image/ImageData.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

void ImageData::reset() {
  // Borrowed pixels are only forgotten. Owned ones must come from new[], also when a decoder sets
  // the pointer itself.
  if (ownsPixels && pixels != nullptr) delete[] pixels;
  width = 0;
  height = 0;
  bitDepth = 8;
  format = -1;
  pixels = nullptr;
  ownsPixels = 1;
}

bool ImageData::allocate(uint64_t bytes) {
  reset();
  if (bytes == 0 || bytes > SIZE_MAX) return false;
  pixels = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
  ownsPixels = 1;
  return pixels != nullptr;
}

FileData get_file_data(const char* path) {
  std::printf("get_file_data(%s)\n", path != nullptr ? path : "");
  FileData file;
  if (path == nullptr) {
    file.error = kFileNoName;
    return file;
  }
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    file.error = kFileCannotOpen;
    return file;
  }
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // The record keeps its size in an int32_t, hence the INT_MAX limit.
  if (size < 0 || size > INT_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    file.error = kFileCannotOpen;
    return file;
  }
  // One byte at least, so that an empty file still has a buffer to free.
  uint8_t* data = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (data == nullptr) {
    std::fclose(f);
    file.error = kFileNoMemory;
    return file;
  }
  const size_t got = std::fread(data, 1, static_cast<size_t>(size), f);
  std::fclose(f);
  if (got != static_cast<size_t>(size)) {
    std::free(data);
    file.error = kFileCannotOpen;
    return file;
  }
  file.size = static_cast<int32_t>(size);
  file.data = data;
  return file;
}

void release_file_data(FileData* file) {
  std::printf("release_file_data\n");
  if (file == nullptr) return;
  // Clearing the pointer afterwards lets a second release find nothing to free.
  if (file->data != nullptr) std::free(file->data);
  file->data = nullptr;
  file->size = 0;
}
