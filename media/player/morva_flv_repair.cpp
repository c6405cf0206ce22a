/*
 * Maps a local FLV file and serves its bytes through Read and Seek, putting corrected tag sizes
 * into the copies it hands out. Read first has ScanTo walk the tags up to the end of the requested
 * range, which records corrections in patches_, then copies the bytes and overlays them. next_
 * only moves forward, so each stretch is checked once, and the corrections are kept for reads
 * after a seek back.
 */
#include "morva_flv_repair.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace morva_media_kit {

std::unique_ptr<FlvTagRepair> FlvTagRepair::Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // 13 bytes are the 9-byte header and the 4-byte previous-tag size, so the header can be read
  // below without further checks.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 13) {
    close(fd);
    return nullptr;
  }
  void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  const auto* p = static_cast<const uint8_t*>(map);
  if (std::memcmp(p, "FLV", 3) != 0) {
    munmap(map, static_cast<size_t>(st.st_size));
    close(fd);
    return nullptr;
  }
  // The header's own size, then the first previous-tag size (0).
  const int64_t first = ((int64_t{p[5]} << 24) | (p[6] << 16) | (p[7] << 8) | p[8]) + 4;
  return std::unique_ptr<FlvTagRepair>(new FlvTagRepair(fd, p, st.st_size, first));
}

FlvTagRepair::FlvTagRepair(int fd, const uint8_t* map, int64_t size, int64_t firstTag)
    : fd_(fd), map_(map), size_(size), next_(firstTag) {}

FlvTagRepair::~FlvTagRepair() {
  munmap(const_cast<uint8_t*>(map_), static_cast<size_t>(size_));
  close(fd_);
}

uint32_t FlvTagRepair::U24(int64_t at) const {
  return (uint32_t{map_[at]} << 16) | (uint32_t{map_[at + 1]} << 8) | map_[at + 2];
}

uint32_t FlvTagRepair::U32(int64_t at) const { return (uint32_t{map_[at]} << 24) | U24(at + 1); }

// A tag is 11 header bytes, its data and a 4-byte trailer holding header plus data. With 100 data
// bytes the trailer says 111 and the next tag begins 115 bytes on.
bool FlvTagRepair::ValidAt(int64_t at) const {
  if (at < 0 || at + 11 + 4 > size_) return false;
  const int type = map_[at] & 0x1F;
  if (type != 8 && type != 9 && type != 18) return false;
  // The stream id is always 0.
  if (map_[at + 8] != 0 || map_[at + 9] != 0 || map_[at + 10] != 0) return false;
  const int64_t data = U24(at + 1);
  return at + 11 + data + 4 <= size_ && U32(at + 11 + data) == data + 11;
}

void FlvTagRepair::ScanTo(int64_t end) {
  while (next_ < end && next_ + 11 + 4 <= size_) {
    const int64_t at = next_;
    if (ValidAt(at)) {
      next_ = at + 11 + U24(at + 1) + 4;
      continue;
    }
    // The next tag whose previous-tag size is this tag's true size, and
    // that is valid itself (or is where the file ends).
    int64_t found = -1;
    const int64_t last = std::min(size_, at + kMaxTagBytes);
    // Starts at the end of an empty tag, the nearest place another can begin.
    for (int64_t q = at + 11 + 4; q <= last; ++q) {
      if (U32(q - 4) == static_cast<uint32_t>(q - 4 - at) && (q == size_ || ValidAt(q))) {
        found = q;
        break;
      }
    }
    if (found < 0) {
      next_ = size_;  // nothing valid behind it: left to the demuxer
      return;
    }
    // For a tag at 13 and the next at 128 the size becomes 128 - 4 - 13 - 11 = 100.
    patches_[at + 1] = static_cast<uint32_t>(found - 4 - at - 11);
    next_ = found;
  }
}

int FlvTagRepair::Read(uint8_t* out, int size) {
  if (pos_ >= size_) return AVERROR_EOF;
  const int n = static_cast<int>(std::min<int64_t>(size, size_ - pos_));
  ScanTo(pos_ + n);
  std::memcpy(out, map_ + pos_, static_cast<size_t>(n));
  // Size fields (3 bytes) that overlap [pos_, pos_ + n).
  for (auto it = patches_.lower_bound(pos_ - 2); it != patches_.end() && it->first < pos_ + n; ++it) {
    for (int i = 0; i < 3; ++i) {
      const int64_t at = it->first + i;
      if (at >= pos_ && at < pos_ + n) out[at - pos_] = static_cast<uint8_t>((it->second >> (8 * (2 - i))) & 0xFF);
    }
  }
  pos_ += n;
  return n;
}

int64_t FlvTagRepair::Seek(int64_t offset, int whence) {
  if (whence == AVSEEK_SIZE) return size_;
  int64_t to = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      to = pos_ + offset;
      break;
    case SEEK_END:
      to = size_ + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (to < 0) return AVERROR(EINVAL);
  // A position past the end is accepted; the next Read reports the end of the file.
  pos_ = to;
  return pos_;
}

}  // namespace morva_media_kit
