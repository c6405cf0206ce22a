/*
 * Turns a CodecInst into an encoder or decoder and supplies the codec list and the rate conversion
 * around them. The Create functions choose by name and return null for what they cannot build. An
 * encoder takes one fixed-size mono packet per call; a decoder appends mono samples to the
 * caller's vector. The G.711 and L16 decoders leave each packet in last_, from which the base
 * Conceal makes replacement audio, while G.729 and Opus ask their libraries for it. Those two
 * carry state between packets, so each stream needs its own object.
 */
#include "audio_codecs.h"

// libbcg729's headers declare C functions without a C++ guard.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <opus/opus.h>
#include <strings.h>

#include <cstring>

namespace vantor_rtc {
namespace {

CodecInst Make(int pltype, const char* name, int plfreq, int pacsize, int channels, int rate) {
  CodecInst c{};
  c.pltype = pltype;
  // At most size - 1 characters are copied into the zeroed struct, so the name always ends in a
  // NUL.
  std::strncpy(c.plname, name, sizeof(c.plname) - 1);
  c.plfreq = plfreq;
  c.pacsize = pacsize;
  c.channels = channels;
  c.rate = rate;
  return c;
}

// ITU-T G.711 companding.
uint8_t LinearToUlaw(int16_t pcm) {
  const int kBias = 0x84, kClip = 32635;
  int sign = (pcm >> 8) & 0x80;
  int v = sign ? -static_cast<int>(pcm) : pcm;
  // The clip level plus the bias is 32767, so the biased value stays within 15 bits. Negating as
  // an int lets -32768 become 32768 and be clipped here.
  if (v > kClip) v = kClip;
  v += kBias;
  int exponent = 7;
  // Finds the segment from the highest set bit: bit 14 gives 7, bit 7 gives 0. For 1000 the biased
  // value is 1132, whose top bit is 10, so the exponent is 3, the mantissa 1 and the byte ~0x31 =
  // 0xCE.
  for (int mask = 0x4000; (v & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (v >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

int16_t UlawToLinear(uint8_t u) {
  u = static_cast<uint8_t>(~u);
  const int sign = u & 0x80, exponent = (u >> 4) & 0x07, mantissa = u & 0x0F;
  // Undoes the shift, then the bias: 0xCE inverts to 0x31, (8 + 132) << 3 is 1120, and less 132
  // that gives 988 for the original 1000.
  int v = ((mantissa << 3) + 0x84) << exponent;
  v -= 0x84;
  return static_cast<int16_t>(sign ? -v : v);
}

uint8_t LinearToAlaw(int16_t pcm) {
  int sign = 0;
  int v = pcm;
  if (v >= 0) {
    sign = 0x80;
  } else {
    // Maps -1 to 0 and -32768 to 32767, so the negative range fits the same 15 bits as the
    // positive one.
    v = -v - 1;
  }
  if (v > 32767) v = 32767;
  int exponent = 7;
  for (int mask = 0x4000; (v & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  // The two lowest segments share a step of 16, hence the shift of 4 for exponent 0 as well as 1.
  // For 1000 the exponent is 2 and the mantissa 15, so 0xAF ^ 0x55 = 0xFA is sent.
  const int mantissa = (v >> (exponent == 0 ? 4 : exponent + 3)) & 0x0F;
  return static_cast<uint8_t>((sign | (exponent << 4) | mantissa) ^ 0x55);
}

int16_t AlawToLinear(uint8_t a) {
  a ^= 0x55;
  const int exponent = (a >> 4) & 0x07, mantissa = a & 0x0F;
  // Decodes to the middle of the step: 0xFA gives (240 + 264) << 1 = 1008. Segment 0 has no
  // implied leading bit, so a coded 0 comes back as 8, not 0.
  int v = exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
  return static_cast<int16_t>((a & 0x80) ? v : -v);
}

class G711Encoder : public AudioEncoder {
 public:
  G711Encoder(bool ulaw, int samples) : ulaw_(ulaw), samples_(samples) {}
  int Encode(const int16_t* pcm, uint8_t* out, size_t capacity) override {
    // One byte per sample, so the whole packet either fits or is refused before anything is
    // written.
    if (capacity < static_cast<size_t>(samples_)) return -1;
    for (int i = 0; i < samples_; ++i) out[i] = ulaw_ ? LinearToUlaw(pcm[i]) : LinearToAlaw(pcm[i]);
    return samples_;
  }

 private:
  bool ulaw_;
  int samples_;
};

class G711Decoder : public AudioDecoder {
 public:
  explicit G711Decoder(bool ulaw) : ulaw_(ulaw) {}
  bool Decode(const uint8_t* payload, size_t length, std::vector<int16_t>* out) override {
    // last_ holds just this packet; Conceal repeats it if the next one is lost.
    last_.clear();
    for (size_t i = 0; i < length; ++i) last_.push_back(ulaw_ ? UlawToLinear(payload[i]) : AlawToLinear(payload[i]));
    out->insert(out->end(), last_.begin(), last_.end());
    return true;
  }

 private:
  bool ulaw_;
};

// Network byte order; the mono capture on each of `channels` channels,
// interleaved.
class L16Encoder : public AudioEncoder {
 public:
  L16Encoder(int samples, int channels) : samples_(samples), channels_(channels) {}
  int Encode(const int16_t* pcm, uint8_t* out, size_t capacity) override {
    if (capacity < static_cast<size_t>(samples_) * channels_ * 2) return -1;
    uint8_t* at = out;
    for (int i = 0; i < samples_; ++i) {
      for (int c = 0; c < channels_; ++c) {
        *at++ = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
        *at++ = static_cast<uint8_t>(pcm[i]);
      }
    }
    return samples_ * channels_ * 2;
  }

 private:
  int samples_;
  int channels_;
};

// Two channels are mixed down to the mono the engine plays.
class L16Decoder : public AudioDecoder {
 public:
  explicit L16Decoder(int channels) : channels_(channels) {}
  bool Decode(const uint8_t* payload, size_t length, std::vector<int16_t>* out) override {
    last_.clear();
    const size_t frame = static_cast<size_t>(channels_) * 2;
    // Only whole frames are read; odd bytes at the end are ignored and the payload still counts as
    // good.
    for (size_t i = 0; i + frame <= length; i += frame) {
      int sum = 0;
      for (int c = 0; c < channels_; ++c) sum += static_cast<int16_t>((payload[i + 2 * c] << 8) | payload[i + 2 * c + 1]);
      // Summed as int, so two samples of -32768 average to -32768 without overflow.
      last_.push_back(static_cast<int16_t>(sum / channels_));
    }
    out->insert(out->end(), last_.begin(), last_.end());
    return true;
  }

 private:
  int channels_;
};

// G.729 works on 10 ms frames of 80 samples and 10 bytes.
class G729Encoder : public AudioEncoder {
 public:
  // The 0 turns off the library's voice activity detection, so silence is coded as ordinary speech
  // frames.
  explicit G729Encoder(int samples) : samples_(samples), ctx_(initBcg729EncoderChannel(0)) {}
  ~G729Encoder() override { closeBcg729EncoderChannel(ctx_); }
  int Encode(const int16_t* pcm, uint8_t* out, size_t capacity) override {
    int written = 0;
    for (int i = 0; i + 80 <= samples_; i += 80) {
      if (capacity < static_cast<size_t>(written) + 10) return -1;
      uint8_t length = 0;
      bcg729Encoder(ctx_, pcm + i, out + written, &length);
      // The library reports each frame's size; a 160-sample packet makes two frames, 20 bytes.
      written += length;
    }
    return written;
  }

 private:
  int samples_;
  bcg729EncoderChannelContextStruct* ctx_;
};

class G729Decoder : public AudioDecoder {
 public:
  G729Decoder() : ctx_(initBcg729DecoderChannel()) {}
  ~G729Decoder() override { closeBcg729DecoderChannel(ctx_); }
  bool Decode(const uint8_t* payload, size_t length, std::vector<int16_t>* out) override {
    last_.clear();
    int16_t frame[80];
    size_t pos = 0;
    // pos never passes length, so the unsigned difference cannot wrap. A payload of 22 bytes gives
    // two speech frames and one comfort-noise frame, 240 samples.
    while (length - pos >= 10) {
      bcg729Decoder(ctx_, payload + pos, 10, 0, 0, 0, frame);
      last_.insert(last_.end(), frame, frame + 80);
      pos += 10;
    }
    if (length - pos == 2) {  // a comfort-noise frame
      bcg729Decoder(ctx_, payload + pos, 2, 0, 1, 0, frame);
      last_.insert(last_.end(), frame, frame + 80);
      pos += 2;
    }
    // Leftover bytes fail the payload, and out is left as it was because samples are appended only
    // below.
    if (pos != length) return false;
    out->insert(out->end(), last_.begin(), last_.end());
    return true;
  }
  void Conceal(size_t samples, std::vector<int16_t>* out) override {
    int16_t frame[80];
    for (size_t done = 0; done < samples; done += 80) {
      // The erasure flag makes the decoder extrapolate from its own state, always 80 samples at a
      // time. For 200 samples it runs three times and the last call gives only 40.
      bcg729Decoder(ctx_, nullptr, 0, 1, 0, 0, frame);
      out->insert(out->end(), frame, frame + (samples - done < 80 ? samples - done : 80));
    }
  }

 private:
  bcg729DecoderChannelContextStruct* ctx_;
};

class OpusEncoderImpl : public AudioEncoder {
 public:
  OpusEncoderImpl(int rate, int samples, int bitrate) : samples_(samples) {
    int error = 0;
    enc_ = opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &error);
    // A rate of zero or less leaves the library's default bitrate in place.
    if (enc_ != nullptr && bitrate > 0) opus_encoder_ctl(enc_, OPUS_SET_BITRATE(bitrate));
  }
  ~OpusEncoderImpl() override {
    if (enc_ != nullptr) opus_encoder_destroy(enc_);
  }
  // Create checks this before handing the object out, which is why Encode uses enc_ unchecked.
  bool ok() const { return enc_ != nullptr; }
  int Encode(const int16_t* pcm, uint8_t* out, size_t capacity) override {
    const opus_int32 n = opus_encode(enc_, pcm, samples_, out, static_cast<opus_int32>(capacity));
    return n < 0 ? -1 : static_cast<int>(n);
  }

 private:
  int samples_;
  OpusEncoder* enc_ = nullptr;
};

class OpusDecoderImpl : public AudioDecoder {
 public:
  explicit OpusDecoderImpl(int rate) : rate_(rate) {
    int error = 0;
    dec_ = opus_decoder_create(rate, 1, &error);
  }
  ~OpusDecoderImpl() override {
    if (dec_ != nullptr) opus_decoder_destroy(dec_);
  }
  bool ok() const { return dec_ != nullptr; }
  bool Decode(const uint8_t* payload, size_t length, std::vector<int16_t>* out) override {
    // 120 ms is the longest Opus packet, 5760 samples at 48 kHz; only the n samples really decoded
    // are appended.
    std::vector<int16_t> frame(static_cast<size_t>(rate_) * 120 / 1000);
    const int n = opus_decode(dec_, payload, static_cast<opus_int32>(length), frame.data(),
                              static_cast<int>(frame.size()), 0);
    if (n < 0) return false;
    out->insert(out->end(), frame.begin(), frame.begin() + n);
    return true;
  }
  void Conceal(size_t samples, std::vector<int16_t>* out) override {
    std::vector<int16_t> frame(samples);
    // A null payload asks Opus for loss concealment. It refuses lengths that are not a multiple of
    // 2.5 ms, and silence of the same length stands in then.
    const int n = opus_decode(dec_, nullptr, 0, frame.data(), static_cast<int>(samples), 0);
    if (n < 0) frame.assign(samples, 0);
    out->insert(out->end(), frame.begin(), frame.end());
  }

 private:
  int rate_;
  OpusDecoder* dec_ = nullptr;
};

}  // namespace

const std::vector<CodecInst>& AudioCodecList() {
  // Built once and never changed, so pointers from FindAudioCodec stay valid. Opus and L16 appear
  // at several rates, so a lookup needs the rate as well as the name. The entries with a pacsize
  // of 0 have no encoder.
  static const std::vector<CodecInst> list = {
      Make(124, "opus", 48000, 960, 1, 32000),
      Make(122, "opus", 16000, 320, 1, 20000),
      Make(121, "opus", 8000, 160, 1, 12000),
      Make(0, "PCMU", 8000, 160, 1, 64000),
      Make(8, "PCMA", 8000, 160, 1, 64000),
      Make(18, "G729", 8000, 160, 1, 8000),
      Make(105, "L16", 8000, 80, 1, 128000),
      Make(107, "L16", 16000, 160, 1, 256000),
      Make(108, "L16", 32000, 320, 1, 512000),
      Make(106, "telephone-event", 8000, 0, 1, 0),
      Make(116, "red", 8000, 0, 1, 0),
  };
  return list;
}

bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }

const CodecInst* FindAudioCodec(const char* name, int plfreq) {
  for (const CodecInst& c : AudioCodecList()) {
    if (SameName(c.plname, name) && c.plfreq == plfreq) return &c;
  }
  return nullptr;
}

bool IsFeatureCodec(const CodecInst& codec) {
  return SameName(codec.plname, "telephone-event") || SameName(codec.plname, "red");
}

// A 20 ms Opus packet at 16000 Hz holds 320 samples but moves the timestamp on by 960.
int RtpClockRate(const CodecInst& codec) { return SameName(codec.plname, "opus") ? 48000 : codec.plfreq; }

void AudioDecoder::Conceal(size_t samples, std::vector<int16_t>* out) {
  // The last frame again, fading, then silence.
  for (size_t i = 0; i < samples; ++i) {
    // With nothing decoded yet there is nothing to repeat, so silence comes out; a request longer
    // than the last packet loops it.
    const int16_t s = last_.empty() ? 0 : last_[i % last_.size()];
    out->push_back(static_cast<int16_t>(s / 2));
  }
  // Each further loss starts from a quieter copy: a sample of 1000 is played as 500, then 250, and
  // integer division brings it to 0 in the end.
  for (int16_t& s : last_) s = static_cast<int16_t>(s / 2);
}

std::unique_ptr<AudioEncoder> AudioEncoder::Create(const CodecInst& c) {
  // Feature entries such as telephone-event have a pacsize of 0 and stop here.
  if (c.pacsize <= 0) return nullptr;
  if (SameName(c.plname, "PCMU")) return std::make_unique<G711Encoder>(true, c.pacsize);
  if (SameName(c.plname, "PCMA")) return std::make_unique<G711Encoder>(false, c.pacsize);
  if (SameName(c.plname, "L16")) return std::make_unique<L16Encoder>(c.pacsize, c.channels == 2 ? 2 : 1);
  // The encoder works in whole 80-sample frames and would drop a remainder.
  if (SameName(c.plname, "G729")) return c.pacsize % 80 == 0 ? std::make_unique<G729Encoder>(c.pacsize) : nullptr;
  if (SameName(c.plname, "opus")) {
    auto enc = std::make_unique<OpusEncoderImpl>(c.plfreq, c.pacsize, c.rate);
    if (enc->ok()) return enc;
  }
  return nullptr;
}

std::unique_ptr<AudioDecoder> AudioDecoder::Create(const CodecInst& c) {
  // pacsize is not checked as it is for encoders, since a decoder takes its length from the
  // payload.
  if (SameName(c.plname, "PCMU")) return std::make_unique<G711Decoder>(true);
  if (SameName(c.plname, "PCMA")) return std::make_unique<G711Decoder>(false);
  if (SameName(c.plname, "L16")) return std::make_unique<L16Decoder>(c.channels == 2 ? 2 : 1);
  if (SameName(c.plname, "G729")) return std::make_unique<G729Decoder>();
  if (SameName(c.plname, "opus")) {
    auto dec = std::make_unique<OpusDecoderImpl>(c.plfreq);
    if (dec->ok()) return dec;
  }
  return nullptr;
}

std::vector<int16_t> Resample(const int16_t* in, size_t count, int fromRate, int toRate) {
  // The empty case must leave here, because count - 1 below would wrap.
  if (fromRate == toRate || count == 0) return std::vector<int16_t>(in, in + count);
  std::vector<int16_t> src(in, in + count);
  if (toRate < fromRate) {
    // Average over the decimation step so that what cannot be carried is
    // damped rather than folded back.
    const int width = fromRate / toRate;
    // From 48000 to 16000 each sample becomes the mean of itself and the next two. A ratio below
    // 2, such as 48000 to 44100, gets no averaging.
    if (width > 1) {
      for (size_t i = 0; i < count; ++i) {
        int sum = 0, n = 0;
        for (int k = 0; k < width && i + k < count; ++k, ++n) sum += in[i + k];
        // n shrinks near the end of the input, so the last samples average only what is there.
        // Results go to src because in is still being read.
        src[i] = static_cast<int16_t>(sum / n);
      }
    }
  }
  // Multiplied in 64 bits before dividing: 480 samples from 48000 to 16000 give 160. A fraction is
  // dropped.
  const size_t outCount = static_cast<size_t>(static_cast<uint64_t>(count) * toRate / fromRate);
  std::vector<int16_t> out(outCount);
  const double step = static_cast<double>(fromRate) / toRate;
  for (size_t i = 0; i < outCount; ++i) {
    const double at = i * step;
    const size_t k = static_cast<size_t>(at);
    const double f = at - k;
    // Both neighbours are clamped to the last sample. From 8000 to 16000 the step is 0.5, so
    // output 1 lies halfway between inputs 0 and 1, and the final output repeats the last input.
    const int a = src[k < count ? k : count - 1];
    const int b = src[k + 1 < count ? k + 1 : count - 1];
    out[i] = static_cast<int16_t>(a + (b - a) * f);
  }
  return out;
}

}  // namespace vantor_rtc
