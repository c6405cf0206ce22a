// What opens an RTMP puller's first-key gate: a unit that can begin
// decoding, an IDR slice whose header reads under a sequence parameter set
// that reads (its own, or the stream's from the last sequence header), or
// a key-flagged recovery point under such a set (intra refresh, open GOPs
// joined mid-stream). A
// unit that only looks like a key picture (an IDR NAL type with nothing
// behind it, a set that gives no size) would queue everything after it
// behind pictures no decoder makes. Header-only: each kit's puller judges
// its units with it on its own pull thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor_media {

// Beyond this a picture size is no size: the largest level's frame is
// 8192x4320.
constexpr int kMaxReadablePictureSide = 16384;

// Bits of a NAL unit's payload without its emulation prevention bytes;
// reading past the end marks the reader exhausted.
class H264Bits {
 public:
  H264Bits(const uint8_t* nal, size_t size) {
    rbsp_.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
      if (zeros >= 2 && nal[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = nal[i] == 0 ? zeros + 1 : 0;
      rbsp_.push_back(nal[i]);
    }
  }
  uint32_t Bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      uint32_t b = 0;
      if (bit_ / 8 < rbsp_.size()) {
        b = (rbsp_[bit_ / 8] >> (7 - bit_ % 8)) & 1u;
      } else {
        exhausted_ = true;
      }
      ++bit_;
      value = (value << 1) | b;
    }
    return value;
  }
  uint32_t Ue() {
    int zeros = 0;
    while (Bits(1) == 0) {
      if (exhausted_ || ++zeros > 31) {
        exhausted_ = true;
        return 0;
      }
    }
    return zeros == 0 ? 0 : static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
  }
  int32_t Se() {
    const uint32_t k = Ue();
    return (k & 1u) != 0 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  bool exhausted() const { return exhausted_; }
  // Bits not read yet.
  size_t left() const { return bit_ >= rbsp_.size() * 8 ? 0 : rbsp_.size() * 8 - bit_; }

 private:
  std::vector<uint8_t> rbsp_;
  size_t bit_ = 0;
  bool exhausted_ = false;
};

// What a slice header needs of its sequence parameter set.
struct H264SpsInfo {
  int width = 0;
  int height = 0;
  int frameNumBits = 0;
  bool frameMbsOnly = true;
};

// A sequence parameter set (NAL header included) whose fields lie within
// their ranges and give a picture of a readable size.
inline bool ReadH264Sps(const uint8_t* nal, size_t size, H264SpsInfo* out) {
  if (nal == nullptr || size < 4 || (nal[0] & 0x1F) != 7) return false;
  H264Bits b(nal, size);
  b.Bits(8);
  const uint32_t profile = b.Bits(8);
  b.Bits(16);  // constraint flags, level
  if (b.Ue() > 31) return false;
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135: case 144: {
      const uint32_t chroma = b.Ue();
      if (chroma > 3) return false;
      if (chroma == 3) b.Bits(1);
      if (b.Ue() > 6 || b.Ue() > 6) return false;  // bit depths
      b.Bits(1);
      if (b.Bits(1) != 0) {
        for (int i = 0; i < (chroma != 3 ? 8 : 12) && !b.exhausted(); ++i) {
          if (b.Bits(1) == 0) continue;
          int last = 8, next = 8;
          for (int j = 0; j < (i < 6 ? 16 : 64) && !b.exhausted(); ++j) {
            if (next != 0) {
              // A delta beyond a byte is no scale, and would overflow the sum.
              const int32_t delta = b.Se();
              if (delta < -128 || delta > 127) return false;
              next = (last + delta + 256) % 256;
            }
            last = next == 0 ? last : next;
          }
        }
      }
      break;
    }
    default:
      break;
  }
  const uint32_t frameNum = b.Ue();
  if (frameNum > 12) return false;
  const uint32_t pocType = b.Ue();
  if (pocType > 2) return false;
  if (pocType == 0) {
    if (b.Ue() > 12) return false;
  } else if (pocType == 1) {
    b.Bits(1);
    b.Se();
    b.Se();
    const uint32_t cycle = b.Ue();
    if (cycle > 255) return false;
    for (uint32_t i = 0; i < cycle && !b.exhausted(); ++i) b.Se();
  }
  if (b.Ue() > 16) return false;  // max_num_ref_frames
  b.Bits(1);
  const uint64_t widthMbs = uint64_t{b.Ue()} + 1;
  const uint64_t heightUnits = uint64_t{b.Ue()} + 1;
  const bool frameMbsOnly = b.Bits(1) != 0;
  if (b.exhausted()) return false;
  const uint64_t width = widthMbs * 16, height = heightUnits * 16 * (frameMbsOnly ? 1 : 2);
  if (width > kMaxReadablePictureSide || height > kMaxReadablePictureSide) return false;
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->frameNumBits = static_cast<int>(frameNum) + 4;
  out->frameMbsOnly = frameMbsOnly;
  return true;
}

// An IDR slice (NAL header included) of an I or SI slice whose header reads
// under `sps` with slice data behind it.
inline bool ReadableIdrSlice(const uint8_t* nal, size_t size, const H264SpsInfo& sps) {
  if (nal == nullptr || size < 2 || (nal[0] & 0x1F) != 5 || sps.width <= 0) return false;
  H264Bits b(nal, size);
  b.Bits(8);
  b.Ue();  // first_mb_in_slice
  const uint32_t type = b.Ue();
  if (type != 2 && type != 4 && type != 7 && type != 9) return false;
  if (b.Ue() > 255) return false;  // pic_parameter_set_id
  b.Bits(sps.frameNumBits);
  if (!sps.frameMbsOnly && b.Bits(1) != 0) b.Bits(1);  // field_pic_flag, bottom_field_flag
  if (b.Ue() > 65535) return false;                     // idr_pic_id
  // At least a byte of what follows (order counts, reference marking, the
  // quantiser and the macroblocks).
  return !b.exhausted() && b.left() >= 8;
}

// A slice of another picture than an IDR (NAL header included, type 1)
// whose header reads under `sps`, with slice data behind it; `*intra` tells
// an I or SI slice.
inline bool ReadableSlice(const uint8_t* nal, size_t size, const H264SpsInfo& sps, bool* intra) {
  if (nal == nullptr || size < 2 || (nal[0] & 0x1F) != 1 || sps.width <= 0) return false;
  H264Bits b(nal, size);
  b.Bits(8);
  b.Ue();  // first_mb_in_slice
  const uint32_t type = b.Ue();
  if (type > 9) return false;
  *intra = type == 2 || type == 4 || type == 7 || type == 9;
  if (b.Ue() > 255) return false;  // pic_parameter_set_id
  b.Bits(sps.frameNumBits);
  return !b.exhausted() && b.left() >= 8;
}

// An SEI unit (NAL header included) holding a recovery point.
inline bool HoldsRecoveryPoint(const uint8_t* nal, size_t size) {
  if (nal == nullptr || size < 2 || (nal[0] & 0x1F) != 6) return false;
  H264Bits b(nal, size);
  b.Bits(8);
  // Each message: its type and size as runs of 0xFF and a last byte.
  while (b.left() >= 16) {
    uint32_t type = 0, length = 0, byte = 0;
    while ((byte = b.Bits(8)) == 0xFF && !b.exhausted()) type += 255;
    type += byte;
    while ((byte = b.Bits(8)) == 0xFF && !b.exhausted()) length += 255;
    length += byte;
    if (b.exhausted()) return false;
    if (type == 6) return true;
    if (uint64_t{length} * 8 > b.left()) return false;
    for (uint32_t i = 0; i < length; ++i) b.Bits(8);
  }
  return false;
}

// The NAL units of `unit` (the first may lack its start code; the others
// follow 3- or 4-byte start codes), each as (data, size).
inline std::vector<std::pair<const uint8_t*, size_t>> SplitH264Units(const uint8_t* unit, size_t size) {
  std::vector<std::pair<const uint8_t*, size_t>> out;
  if (unit == nullptr) return out;
  size_t begin = 0;
  auto startCodeAt = [&](size_t i) { return i + 2 < size && unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1; };
  if (startCodeAt(0)) begin = 3;
  if (size >= 4 && unit[0] == 0 && startCodeAt(1)) begin = 4;
  for (size_t i = begin; i < size;) {
    if (!startCodeAt(i)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end > begin && unit[end - 1] == 0) --end;
    if (end > begin) out.emplace_back(unit + begin, end - begin);
    begin = i = i + 3;
  }
  if (begin < size) out.emplace_back(unit + begin, size - begin);
  return out;
}

// Whether `unit` can begin decoding: an IDR slice that reads under the
// unit's own sequence parameter set, or else under `knownSps` (the
// stream's, NAL header included; empty when none came); or, where the unit
// is flagged as a key picture, a recovery point under such a set: slices
// that read behind a recovery-point SEI (intra refresh, open GOPs), or a
// picture of intra slices alone.
inline bool OpensH264KeyGate(const uint8_t* unit, size_t size, const std::string& knownSps,
                             bool keyFlagged = true) {
  H264SpsInfo sps;
  bool haveSps = ReadH264Sps(reinterpret_cast<const uint8_t*>(knownSps.data()), knownSps.size(), &sps);
  bool recovery = false, slices = false, allIntra = true;
  for (const auto& nal : SplitH264Units(unit, size)) {
    const int type = nal.first[0] & 0x1F;
    if (type == 7) {
      H264SpsInfo own;
      if (ReadH264Sps(nal.first, nal.second, &own)) {
        sps = own;
        haveSps = true;
      }
    } else if (type == 5) {
      return haveSps && ReadableIdrSlice(nal.first, nal.second, sps);
    } else if (type == 6) {
      recovery = recovery || HoldsRecoveryPoint(nal.first, nal.second);
    } else if (type == 1) {
      bool intra = false;
      if (!keyFlagged || !haveSps || !ReadableSlice(nal.first, nal.second, sps, &intra)) return false;
      slices = true;
      allIntra = allIntra && intra;
    }
  }
  return slices && (recovery || allIntra);
}

}  // namespace qor_media
