// A local FLV file read through FFmpeg's I/O with the sizes of lying tags
// set right: a tag whose size field does not lead to its own trailer (the
// previous-tag size behind it) is cut at the next tag whose trailer and
// header agree, by rewriting the three size bytes as they are read, so the
// demuxer resynchronises at the next valid tag instead of swallowing the
// rest of the file as one packet. Nothing else of the file changes, so
// offsets (and seeks) stay those of the file. A tag that lies with no valid
// tag behind it is left as it is.
//
// Tags are checked lazily, as far as reads and seeks reach. Used by the
// read thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace morva_media_kit {

class FlvTagRepair {
 public:
  // The largest tag an FLV size field can claim, and so the farthest the
  // next valid tag can be.
  static constexpr int64_t kMaxTagBytes = 11 + 0xFFFFFF + 4;

  // Null when `path` is not a readable FLV file.
  static std::unique_ptr<FlvTagRepair> Open(const std::string& path);
  ~FlvTagRepair();
  FlvTagRepair(const FlvTagRepair&) = delete;
  FlvTagRepair& operator=(const FlvTagRepair&) = delete;

  // FFmpeg's read and seek (AVSEEK_SIZE included) on the repaired bytes.
  int Read(uint8_t* out, int size);
  int64_t Seek(int64_t offset, int whence);
  // Tags whose size was set right so far.
  size_t repaired() const { return patches_.size(); }

 private:
  FlvTagRepair(int fd, const uint8_t* map, int64_t size, int64_t firstTag);
  uint32_t U24(int64_t at) const;
  uint32_t U32(int64_t at) const;
  // A tag begins at `at` whose header is plausible and whose trailer holds
  // its size.
  bool ValidAt(int64_t at) const;
  // Checks the tags that begin before `end`.
  void ScanTo(int64_t end);

  int fd_;
  const uint8_t* map_;
  int64_t size_;
  int64_t next_;  // the next tag not yet checked
  int64_t pos_ = 0;
  std::map<int64_t, uint32_t> patches_;  // where a size field is, what it says instead
};

}  // namespace morva_media_kit
