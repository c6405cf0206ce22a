// Reads the picture size from an H.264 sequence parameter set
// (seq_parameter_set_data, ITU-T H.264 7.3.2.1.1, emulation prevention
// bytes removed), most significant bit first, never past the end of its
// input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SpsReader {
 public:
  // `data` begins with the NAL unit header (type 7) and holds `length`
  // bytes; the reader keeps its own copy.
  SpsReader(const uint8_t* data, size_t length);

  // The coded picture size of the set in whole macroblocks (frame cropping
  // is not applied), for every profile; false when the set ends before the
  // size fields, holds a scaling delta beyond a byte or a size no int can
  // carry.
  bool read_sps(int* width, int* height);

  // Bits past the end read as zero and mark the reader exhausted.
  uint32_t read_bits(int count);
  // Unsigned Exp-Golomb (9.1); at most 32 leading zeros.
  uint32_t read_ue();
  int32_t read_se();
  bool exhausted() const { return exhausted_; }

 private:
  // False for a delta no scaling list has.
  bool skip_scaling_list(int size);
  std::vector<uint8_t> rbsp_;
  const uint8_t* data_ = nullptr;
  size_t length_ = 0;
  size_t bit_ = 0;
  bool exhausted_ = false;
};
