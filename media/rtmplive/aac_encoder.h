// The streamer's AAC encoder over the FAAC functions, the encoders' output
// interface and the kit's one-frame AAC decode over FAAD2.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "webrtc/morva_resampler.h"

namespace vantor_live_kit {

// Valid during the call only.
struct AudioSinkFrame {
  const int16_t* data = nullptr;  // interleaved
  int32_t samplesPerChannel = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t delayMs = 0;
};

class AudioSinkInterface {
 public:
  virtual ~AudioSinkInterface() = default;
  virtual void OnAudioData(const AudioSinkFrame& frame) = 0;
};

// Where both encoders deliver, stamped with the millisecond tick.
class AVCodecCallback {
 public:
  virtual ~AVCodecCallback() = default;
  virtual void OnEncodedFrame(bool isAudio, const uint8_t* data, int length, uint32_t timestamp) = 0;
};

// FAAC's bit-rate field counts bits per second and channel.
constexpr unsigned long kAacBitratePerChannel = 64000;
// The most a converted 10-ms chunk may hold (48 kHz stereo twice over).
constexpr int kMaxAacChunkSamples = 3840;

class A_AACEncoder : public AudioSinkInterface {
 public:
  explicit A_AACEncoder(AVCodecCallback* callback);
  ~A_AACEncoder() override;

  // Opens the FAAC handle at rate and channels; false when FAAC refuses.
  bool Open(int sampleRate, int channels);
  void Start();
  void Stop();
  void SetMuted(bool muted) { muted_ = muted; }
  void OnAudioData(const AudioSinkFrame& frame) override;

  // What FAAC takes per call (all channels), and the samples put into its
  // input so far; for tests.
  unsigned long inputSamples() const { return inputSamples_; }
  int64_t samplesEncoded();

 private:
  uint32_t EncodeLocked(const AudioSinkFrame& frame, std::vector<uint8_t>* encoded);

  AVCodecCallback* callback_;
  volatile bool muted_ = false;
  bool running_ = false;
  void* faac_ = nullptr;
  unsigned long inputSamples_ = 0;
  unsigned long maxOutputBytes_ = 0;
  std::vector<int16_t> input_;
  size_t inputFill_ = 0;  // samples
  std::vector<uint8_t> output_;
  int64_t samplesEncoded_ = 0;
  morva_media_kit::ACMResampler resampler_;
  int targetRate_ = 44100;
  int targetChannels_ = 2;
  std::mutex lock_;
};

// Decodes one AAC frame with FAAD2 (a NeAACDecHandle) into `out`, two
// bytes a sample: the byte count, also stored in *outBytes; 0 for a frame
// the decoder rejects or whose PCM exceeds `outCapacity`; with a null
// handle, or no samples, the value *outBytes already holds.
int DecodeAacFrame(void* decoder, const uint8_t* frame, int length, uint8_t* out, int outCapacity, int* outBytes);

}  // namespace vantor_live_kit
