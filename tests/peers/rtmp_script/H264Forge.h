#pragma once
// H.264 units a hostile peer makes: a sequence parameter set for any
// picture size and an IDR slice of garbage behind a header that set can
// read, and the FLV video tags that carry units. Header-only, for the
// hostile-peer tests and the decoder's own.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qortest {

// Bits most significant first, Exp-Golomb codes, RBSP trailing bits.
class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  void Ue(uint32_t value) {
    const uint64_t v = uint64_t{value} + 1;
    int bits = 0;
    while ((v >> bits) > 1) ++bits;
    Bits(0, bits);
    Bits(static_cast<uint32_t>(v), bits + 1);
  }
  // The stop bit and zeros up to a byte, with emulation prevention.
  std::string Finish() {
    Bit(1);
    while (count_ != 0) Bit(0);
    std::string out;
    int zeros = 0;
    for (uint8_t b : bytes_) {
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(static_cast<char>(b));
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  void Bit(uint32_t b) {
    current_ = static_cast<uint8_t>((current_ << 1) | b);
    if (++count_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      count_ = 0;
    }
  }
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  int count_ = 0;
};

// A baseline sequence parameter set (id 0) for a picture of `width` x
// `height` (multiples of 16), NAL header included.
inline std::string ForgedSps(int width, int height) {
  BitWriter w;
  w.Bits(0x67, 8);
  w.Bits(66, 8);  // baseline
  w.Bits(0, 8);
  w.Bits(51, 8);  // level 5.1
  w.Ue(0);        // seq_parameter_set_id
  w.Ue(0);        // log2_max_frame_num_minus4
  w.Ue(2);        // pic_order_cnt_type
  w.Ue(1);        // max_num_ref_frames
  w.Bits(0, 1);   // gaps_in_frame_num_value_allowed_flag
  w.Ue(static_cast<uint32_t>(width / 16 - 1));
  w.Ue(static_cast<uint32_t>(height / 16 - 1));
  w.Bits(1, 1);  // frame_mbs_only_flag
  w.Bits(1, 1);  // direct_8x8_inference_flag
  w.Bits(0, 1);  // frame_cropping_flag
  w.Bits(0, 1);  // vui_parameters_present_flag
  return w.Finish();
}

// A high-profile sequence parameter set (id 0, 320x240) whose first
// scaling list's first delta is the Exp-Golomb code `deltaCode` (a delta v
// is 2v - 1 for v > 0, -2v otherwise), NAL header included.
inline std::string ForgedScalingSps(uint32_t deltaCode) {
  BitWriter w;
  w.Bits(0x67, 8);
  w.Bits(100, 8);  // high
  w.Bits(0, 8);
  w.Bits(30, 8);
  w.Ue(0);       // seq_parameter_set_id
  w.Ue(1);       // chroma_format_idc
  w.Ue(0);       // bit_depth_luma_minus8
  w.Ue(0);       // bit_depth_chroma_minus8
  w.Bits(0, 1);  // qpprime_y_zero_transform_bypass_flag
  w.Bits(1, 1);  // seq_scaling_matrix_present_flag
  w.Bits(1, 1);  // the first list is present
  w.Ue(deltaCode);
  // The second delta brings the scale to 0: the list ends there.
  const int64_t delta = (deltaCode & 1u) != 0 ? (int64_t{deltaCode} + 1) / 2 : -(int64_t{deltaCode} / 2);
  const int64_t scale = ((8 + delta) % 256 + 256) % 256;
  if (scale != 0) {
    const int64_t back = scale <= 128 ? -scale : 256 - scale;
    w.Ue(static_cast<uint32_t>(back > 0 ? 2 * back - 1 : -2 * back));
  }
  w.Bits(0, 7);  // the other lists absent
  w.Ue(0);       // log2_max_frame_num_minus4
  w.Ue(2);       // pic_order_cnt_type
  w.Ue(1);       // max_num_ref_frames
  w.Bits(0, 1);
  w.Ue(320 / 16 - 1);
  w.Ue(240 / 16 - 1);
  w.Bits(1, 1);  // frame_mbs_only_flag
  w.Bits(1, 1);
  w.Bits(0, 1);
  w.Bits(0, 1);
  return w.Finish();
}

// An IDR slice (NAL header included) of about 68 KB of garbage whose
// header reads with the set above and picture parameter set 0.
inline std::string ForgedIdr() {
  BitWriter w;
  w.Bits(0x65, 8);
  w.Ue(0);       // first_mb_in_slice
  w.Ue(7);       // slice_type: I
  w.Ue(0);       // pic_parameter_set_id
  w.Bits(0, 4);  // frame_num
  w.Ue(0);       // idr_pic_id
  std::mt19937 random(3);
  std::string garbage(68 * 1024, '\0');
  for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
  return w.Finish() + garbage;
}

// A 32-bit big-endian field.
inline std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}

// The body of an FLV video tag: an AVC sequence header of one SPS and one
// PPS (NAL headers included).
inline std::string AvcSequenceHeaderTag(const std::string& sps, const std::string& pps) {
  std::string t("\x17\x00\x00\x00\x00\x01", 6);
  t += sps.size() >= 4 ? sps.substr(1, 3) : std::string(3, '\0');
  t += "\xFF\xE1";
  t.push_back(static_cast<char>(sps.size() >> 8));
  t.push_back(static_cast<char>(sps.size() & 0xFF));
  t += sps;
  t.push_back(1);
  t.push_back(static_cast<char>(pps.size() >> 8));
  t.push_back(static_cast<char>(pps.size() & 0xFF));
  return t + pps;
}

// The body of an FLV video tag of one NAL unit, a key frame's or another.
inline std::string AvcNaluTag(bool key, const std::string& nal) {
  return std::string(key ? "\x17\x01" : "\x27\x01", 2) + std::string(3, '\0') +
         Be32(static_cast<uint32_t>(nal.size())) + nal;
}

}  // namespace qortest
