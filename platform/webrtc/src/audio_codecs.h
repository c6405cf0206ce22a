// The voice engine's codecs: the list it offers, and encoders and decoders
// for Opus (libopus), PCMU and PCMA, G.729 (libbcg729) and L16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "webrtc/voice_engine.h"

namespace vantor_rtc {

// The codec list: index order is what NumOfCodecs/GetCodec give out.
const std::vector<CodecInst>& AudioCodecList();
// The list's entry named `name` (any case) at `plfreq`, or null.
const CodecInst* FindAudioCodec(const char* name, int plfreq);
bool SameName(const char* a, const char* b);
// Names that are not codecs of their own but RTP features.
bool IsFeatureCodec(const CodecInst& codec);

// The RTP clock of a codec's timestamps (Opus always counts at 48 kHz).
int RtpClockRate(const CodecInst& codec);

class AudioEncoder {
 public:
  static std::unique_ptr<AudioEncoder> Create(const CodecInst& codec);
  virtual ~AudioEncoder() = default;
  // Encodes one packet of `codec.pacsize` samples at `codec.plfreq`.
  virtual int Encode(const int16_t* pcm, uint8_t* out, size_t capacity) = 0;
};

class AudioDecoder {
 public:
  static std::unique_ptr<AudioDecoder> Create(const CodecInst& codec);
  virtual ~AudioDecoder() = default;
  // Appends the decoded samples (at the codec's rate); false for a payload
  // it cannot read.
  virtual bool Decode(const uint8_t* payload, size_t length, std::vector<int16_t>* out) = 0;
  // Appends `samples` of stand-in audio for a lost packet.
  virtual void Conceal(size_t samples, std::vector<int16_t>* out);

 protected:
  std::vector<int16_t> last_;
};

// Linear resampling of mono 16-bit audio, with a box filter on the way down.
std::vector<int16_t> Resample(const int16_t* in, size_t count, int fromRate, int toRate);

}  // namespace vantor_rtc
