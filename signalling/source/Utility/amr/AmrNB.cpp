#include "Utility/amr/AmrNB.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cstring>
#include <mutex>

namespace {

constexpr int kSamplesPerFrame = 160;
// 204 frames are 32640 samples, the most a 16-bit count holds.
constexpr int kMaxDecodedFrames = 204;
// Speech bytes of each frame type 0..8 (8 is the comfort-noise frame).
constexpr int kFrameBytes[9] = {12, 13, 15, 17, 19, 20, 26, 31, 5};

struct EncoderRecord {
  void* codec = nullptr;
};

std::mutex g_lock;
EncoderRecord* g_encoder = nullptr;  // guarded by g_lock
void* g_decoder = nullptr;           // guarded by g_lock

}  // namespace

int16_t AmrNBCreateEnc() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_encoder == nullptr) g_encoder = new EncoderRecord();
  return 0;
}

int16_t AmrNBEncoderInit(int16_t dtx) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_encoder == nullptr) return -1;
  if (g_encoder->codec != nullptr) Encoder_Interface_exit(g_encoder->codec);
  g_encoder->codec = Encoder_Interface_init(dtx != 0 ? 1 : 0);
  return g_encoder->codec != nullptr ? 0 : -1;
}

int16_t AmrNBEncode(const int16_t* speech, int16_t, uint8_t* out, int16_t mode) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_encoder == nullptr) return -1;
  if (g_encoder->codec == nullptr || speech == nullptr || out == nullptr || mode < 0 || mode > 7) return 0;
  const int n = Encoder_Interface_Encode(g_encoder->codec, static_cast<Mode>(mode), speech, out, 0);
  return static_cast<int16_t>(n > 0 ? n : 0);
}

int16_t AmrNBFreeEnc() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_encoder == nullptr) return 0;
  if (g_encoder->codec != nullptr) Encoder_Interface_exit(g_encoder->codec);
  delete g_encoder;
  g_encoder = nullptr;
  return 0;
}

int16_t AmrNBCreateDec() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_decoder != nullptr) return 0;
  g_decoder = Decoder_Interface_init();
  return g_decoder != nullptr ? 0 : -1;
}

int16_t AmrNBDecode(const uint8_t* data, int16_t length, int16_t* out) {
  if (data == nullptr || out == nullptr || length < 2) return -1;
  // Table of contents after the header byte.
  int pos = 1;
  int entries_end = pos;
  while (entries_end < length && (data[entries_end] & 0x80) != 0) ++entries_end;
  if (entries_end >= length) return -1;
  ++entries_end;  // the last entry, top bit clear
  // The sample count must fit the 16-bit result, and the caller's buffer
  // need stays bounded.
  if (entries_end - pos > kMaxDecodedFrames) return -1;
  int frame_pos = entries_end;
  // Check every frame before decoding any.
  for (int i = pos; i < entries_end; ++i) {
    const int type = (data[i] >> 3) & 15;
    if (type > 8) return -1;
    frame_pos += kFrameBytes[type];
    if (frame_pos > length) return -1;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_decoder == nullptr) return -1;
  frame_pos = entries_end;
  int samples = 0;
  unsigned char frame[1 + 31];
  for (int i = pos; i < entries_end; ++i) {
    const int type = (data[i] >> 3) & 15;
    frame[0] = static_cast<unsigned char>(data[i] & 0x7C);  // storage header: type and quality bit
    std::memcpy(frame + 1, data + frame_pos, static_cast<size_t>(kFrameBytes[type]));
    frame_pos += kFrameBytes[type];
    Decoder_Interface_Decode(g_decoder, frame, out + samples, 0);
    samples += kSamplesPerFrame;
  }
  return static_cast<int16_t>(samples);
}

int16_t AmrNBFreeDec() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_decoder != nullptr) Decoder_Interface_exit(g_decoder);
  g_decoder = nullptr;
  return 0;
}

int16_t AmrNBVersion(char* buffer, int16_t length) {
  if (buffer == nullptr || length <= 6) return -1;
  std::memcpy(buffer, "1.0.0\n", 7);
  return 0;
}
