// Reads the picture size from an H.264 sequence parameter set
// (seq_parameter_set_data, ITU-T H.264 7.3.2.1.1), most significant bit
// first, never past the end of its input.
#pragma once

#include <cstddef>
#include <cstdint>

class SpsReader {
 public:
  // `data` begins with the NAL unit header (type 7) and holds `length`
  // bytes; it must outlive the reader.
  SpsReader(const uint8_t* data, size_t length);

  // False when the set ends before the size fields. Sizes are whole
  // macroblocks: frame cropping is not applied.
  bool read_sps(int* width, int* height);

  // Bits past the end read as zero and mark the reader exhausted.
  uint32_t read_bits(int count);
  // Unsigned Exp-Golomb (9.1); at most 32 leading zeros.
  uint32_t read_ue();
  int32_t read_se();
  bool exhausted() const { return exhausted_; }

 private:
  void skip_scaling_list(int size);
  const uint8_t* data_;
  size_t length_;
  size_t bit_ = 0;
  bool exhausted_ = false;
};
