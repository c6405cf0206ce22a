#include "SpsReader.h"

SpsReader::SpsReader(const uint8_t* data, size_t length) {
  // The set's payload without its emulation prevention bytes (7.4.1).
  if (data == nullptr) length = 0;
  rbsp_.reserve(length);
  int zeros = 0;
  for (size_t i = 0; i < length; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    rbsp_.push_back(data[i]);
  }
  data_ = rbsp_.data();
  length_ = rbsp_.size();
}

uint32_t SpsReader::read_bits(int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t b = 0;
    if (bit_ / 8 < length_) {
      b = (data_[bit_ / 8] >> (7 - bit_ % 8)) & 1u;
    } else {
      exhausted_ = true;
    }
    ++bit_;
    value = (value << 1) | b;
  }
  return value;
}

uint32_t SpsReader::read_ue() {
  int zeros = 0;
  while (zeros < 32 && read_bits(1) == 0) {
    if (exhausted_) return 0;
    ++zeros;
  }
  if (zeros == 0) return 0;
  const uint64_t value = (uint64_t{1} << zeros) - 1 + read_bits(zeros);
  return static_cast<uint32_t>(value);
}

int32_t SpsReader::read_se() {
  const uint32_t k = read_ue();
  return (k & 1u) != 0 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
}

bool SpsReader::skip_scaling_list(int size) {
  int last = 8;
  int next = 8;
  for (int j = 0; j < size && !exhausted_; ++j) {
    if (next != 0) {
      // A delta beyond a byte is no scale, and would overflow the sum.
      const int32_t delta = read_se();
      if (delta < -128 || delta > 127) return false;
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
  return true;
}

namespace {

// The profiles whose set carries chroma format, bit depths and scaling
// lists (7.3.2.1.1).
bool HasChromaFields(uint32_t profile) {
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135: case 144:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool SpsReader::read_sps(int* width, int* height) {
  read_bits(8);  // NAL unit header
  const uint32_t profile = read_bits(8);
  read_bits(8);  // constraint flags and reserved bits
  read_bits(8);  // level_idc
  read_ue();     // seq_parameter_set_id
  if (HasChromaFields(profile)) {
    const uint32_t chromaFormat = read_ue();
    if (chromaFormat == 3) read_bits(1);  // separate_colour_plane_flag
    read_ue();                            // bit_depth_luma_minus8
    read_ue();                            // bit_depth_chroma_minus8
    read_bits(1);                         // qpprime_y_zero_transform_bypass_flag
    if (read_bits(1) != 0) {              // seq_scaling_matrix_present_flag
      const int lists = chromaFormat != 3 ? 8 : 12;
      for (int i = 0; i < lists && !exhausted_; ++i) {
        if (read_bits(1) != 0 && !skip_scaling_list(i < 6 ? 16 : 64)) return false;
      }
    }
  }
  read_ue();  // log2_max_frame_num_minus4
  const uint32_t pocType = read_ue();
  if (pocType == 0) {
    read_ue();  // log2_max_pic_order_cnt_lsb_minus4
  } else if (pocType == 1) {
    read_bits(1);  // delta_pic_order_always_zero_flag
    read_se();     // offset_for_non_ref_pic
    read_se();     // offset_for_top_to_bottom_field
    const uint32_t cycle = read_ue();
    for (uint32_t i = 0; i < cycle && !exhausted_; ++i) read_se();
  }
  read_ue();     // max_num_ref_frames
  read_bits(1);  // gaps_in_frame_num_value_allowed_flag
  const uint64_t widthMbs = uint64_t{read_ue()} + 1;
  const uint64_t heightMapUnits = uint64_t{read_ue()} + 1;
  if (exhausted_) return false;
  // Field coding: a map unit is two macroblocks high. A set that ends here
  // is taken as frames.
  const uint64_t fields = read_bits(1) == 0 && !exhausted_ ? 2 : 1;
  const uint64_t w = widthMbs * 16, h = heightMapUnits * 16 * fields;
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}
