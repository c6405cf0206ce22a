#include "Utility/amr/AmrFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quvsdk {
namespace {

constexpr int kPayloadBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 6, 5, 5, 0, 0, 0, 0};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int AmrFramePayloadBytes(int frame_type) { return kPayloadBytes[frame_type & 15]; }

int ReadAmrFile(const std::string& path, const std::function<bool(const uint8_t* frame, size_t size)>& frame) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return kAmrFileCannotOpen;
  char magic[kAmrMagicBytes];
  if (std::fread(magic, 1, kAmrMagicBytes, file.get()) != kAmrMagicBytes ||
      std::memcmp(magic, kAmrMagic, kAmrMagicBytes) != 0) {
    return kAmrFileNotAmr;
  }
  uint8_t bytes[1 + 31];
  for (;;) {
    if (std::fread(bytes, 1, 1, file.get()) != 1) break;
    const size_t size = static_cast<size_t>(AmrFramePayloadBytes(bytes[0] >> 3));
    if (size > 0 && std::fread(bytes + 1, 1, size, file.get()) != size) break;
    if (!frame(bytes, 1 + size)) break;
  }
  return kAmrFileOk;
}

int AmrPlayingTimeMs(uint64_t frames) {
  const double bytes = static_cast<double>(frames * kAmrFramePcmBytes);
  return static_cast<int>(bytes / 16000.0 * 1000.0);
}

}  // namespace quvsdk
