// The AMR-NB exports over opencore-amr: one encoder and one decoder state
// for the process, used from one thread (the call layer's).
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cstring>

#include "QuvMedia.h"

namespace {

constexpr int kSamplesPerFrame = 160;
constexpr unsigned char kQualityBit = 0x04;
constexpr const char* kAmrNBVersion = "1.0.0\n";
// Speech bytes per frame type 0 to 8 (8 is SID).
constexpr int kSpeechBytes[9] = {12, 13, 15, 17, 19, 20, 26, 31, 5};

// The encoder record: opencore-amr's state holds the speech encoder and
// the SID synchronisation; it is made by QuvMedia_AmrNBEncoderInit.
struct AmrEncoderState {
  void* speech = nullptr;
};

AmrEncoderState* g_encoder = nullptr;
void* g_decoder = nullptr;

}  // namespace

int QuvMedia_AmrNBCreateDec() {
  if (g_decoder != nullptr) return 0;
  g_decoder = Decoder_Interface_init();
  return g_decoder != nullptr ? 0 : -1;
}

int QuvMedia_AmrNBCreateEnc() {
  if (g_encoder == nullptr) g_encoder = new AmrEncoderState;
  return 0;
}

int QuvMedia_AmrNBEncoderInit(int dtx) {
  if (g_encoder == nullptr) return -1;
  if (g_encoder->speech != nullptr) Encoder_Interface_exit(g_encoder->speech);
  g_encoder->speech = Encoder_Interface_init(dtx);
  return g_encoder->speech != nullptr ? 0 : -1;
}

int QuvMedia_AmrNBEncode(const short* samples, unsigned short /*unused*/, unsigned char* out, int mode) {
  if (g_encoder == nullptr || g_encoder->speech == nullptr || samples == nullptr || out == nullptr) return -1;
  if (mode < MR475 || mode > MR122) return 0;
  const int bytes = Encoder_Interface_Encode(g_encoder->speech, static_cast<Mode>(mode), samples, out, 0);
  if (bytes <= 0) return 0;
  out[0] |= kQualityBit;
  return bytes;
}

int QuvMedia_AmrNBDecode(const unsigned char* payload, int length, short* out) {
  if (g_decoder == nullptr || payload == nullptr || out == nullptr || length < 2) return -1;
  // Byte 0 is the codec mode request; the table of contents follows.
  int entries = 1;
  while (payload[entries] & 0x80) {
    if (++entries >= length) return -1;
  }
  int speech = 1 + entries;
  unsigned char frame[1 + 31];
  for (int i = 0; i < entries; ++i) {
    const unsigned char entry = payload[1 + i];
    const int type = (entry >> 3) & 0x0F;
    if (type > 8) return -1;
    const int bytes = kSpeechBytes[type];
    if (bytes > length - speech) return -1;
    frame[0] = entry & 0x7F;  // a storage-form header: no follow bit
    std::memcpy(frame + 1, payload + speech, static_cast<size_t>(bytes));
    Decoder_Interface_Decode(g_decoder, frame, out + i * kSamplesPerFrame, 0);
    speech += bytes;
  }
  return entries * kSamplesPerFrame;
}

int QuvMedia_AmrNBFreeDec() {
  if (g_decoder != nullptr) Decoder_Interface_exit(g_decoder);
  g_decoder = nullptr;
  return 0;
}

int QuvMedia_AmrNBFreeEnc() {
  if (g_encoder != nullptr) {
    if (g_encoder->speech != nullptr) Encoder_Interface_exit(g_encoder->speech);
    delete g_encoder;
  }
  g_encoder = nullptr;
  return 0;
}

int QuvMedia_AmrNBVersion(char* buffer, short size) {
  const size_t length = std::strlen(kAmrNBVersion);
  if (buffer == nullptr || size < 0 || length >= static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, kAmrNBVersion, length + 1);
  return 0;
}
