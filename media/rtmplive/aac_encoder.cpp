#include "aac_encoder.h"

#include <neaacdec.h>

#include <algorithm>
#include <cstring>

#include "faac.h"
#include "live_tick.h"

namespace vantor_live_kit {

A_AACEncoder::A_AACEncoder(AVCodecCallback* callback) : callback_(callback) {}

A_AACEncoder::~A_AACEncoder() {
  std::lock_guard<std::mutex> guard(lock_);
  if (faac_ != nullptr) faacEncClose(faac_);
  faac_ = nullptr;
}

bool A_AACEncoder::Open(int sampleRate, int channels) {
  std::lock_guard<std::mutex> guard(lock_);
  if (faac_ != nullptr) return true;
  faac_ = faacEncOpen(static_cast<unsigned long>(sampleRate), static_cast<unsigned int>(channels), &inputSamples_,
                      &maxOutputBytes_);
  if (faac_ == nullptr) return false;
  targetRate_ = sampleRate;
  targetChannels_ = channels;
  input_.assign(inputSamples_, 0);
  inputFill_ = 0;
  output_.assign(maxOutputBytes_, 0);
  faacEncConfigurationPtr config = faacEncGetCurrentConfiguration(faac_);
  config->mpegVersion = MPEG4;
  config->aacObjectType = LOW;
  config->useTns = 0;
  config->bitRate = kAacBitratePerChannel;
  config->outputFormat = ADTS_STREAM;
  config->inputFormat = FAAC_INPUT_16BIT;
  faacEncSetConfiguration(faac_, config);
  return true;
}

void A_AACEncoder::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  running_ = true;
}

void A_AACEncoder::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  running_ = false;
}

int64_t A_AACEncoder::samplesEncoded() {
  std::lock_guard<std::mutex> guard(lock_);
  return samplesEncoded_;
}

void A_AACEncoder::OnAudioData(const AudioSinkFrame& frame) {
  // Delivered after the lock is left: the streamer's own lock is taken in
  // the callback, and the push thread takes this one under it.
  std::vector<uint8_t> encoded;
  uint32_t timestamp = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    timestamp = EncodeLocked(frame, &encoded);
  }
  if (!encoded.empty() && callback_ != nullptr) {
    callback_->OnEncodedFrame(true, encoded.data(), static_cast<int>(encoded.size()), timestamp);
  }
}

uint32_t A_AACEncoder::EncodeLocked(const AudioSinkFrame& frame, std::vector<uint8_t>* encoded) {
  if (!running_ || faac_ == nullptr || frame.data == nullptr || frame.samplesPerChannel <= 0 || frame.channels <= 0 ||
      frame.sampleRate <= 0) {
    return 0;
  }
  const int16_t* samples = frame.data;
  size_t count = static_cast<size_t>(frame.samplesPerChannel) * static_cast<size_t>(targetChannels_);
  std::vector<int16_t> converted;
  if (frame.sampleRate != targetRate_ || frame.channels != targetChannels_) {
    // Channels apart: mixed to the target's count, then resampled.
    std::vector<int16_t> mixed(static_cast<size_t>(frame.samplesPerChannel) * targetChannels_);
    morva_media_kit::ConvertChannels(frame.data, static_cast<size_t>(frame.samplesPerChannel),
                                     static_cast<size_t>(frame.channels), mixed.data(),
                                     static_cast<size_t>(targetChannels_));
    if (frame.sampleRate == targetRate_) {
      converted = std::move(mixed);
    } else {
      if (frame.samplesPerChannel != frame.sampleRate / 100) return 0;  // only 10-ms chunks resample
      converted.assign(kMaxAacChunkSamples, 0);
      const int frames =
          resampler_.Resample10Msec(mixed.data(), frame.sampleRate, targetRate_, static_cast<size_t>(targetChannels_),
                                    converted.size(), converted.data());
      if (frames < 0) return 0;
      converted.resize(static_cast<size_t>(frames) * targetChannels_);
    }
    samples = converted.data();
    count = converted.size();
  }
  const uint32_t timestamp = LiveTickMs();
  size_t pos = 0;
  while (pos < count) {
    const size_t take = std::min(count - pos, input_.size() - inputFill_);
    if (muted_) {
      std::fill_n(input_.begin() + inputFill_, take, 0);
    } else {
      std::copy_n(samples + pos, take, input_.begin() + inputFill_);
    }
    inputFill_ += take;
    pos += take;
    samplesEncoded_ += static_cast<int64_t>(take);
    if (inputFill_ < input_.size()) break;
    const int bytes =
        faacEncEncode(faac_, reinterpret_cast<int32_t*>(input_.data()), static_cast<unsigned int>(input_.size()),
                      output_.data(), static_cast<unsigned int>(output_.size()));
    inputFill_ = 0;
    if (bytes > 0) encoded->insert(encoded->end(), output_.data(), output_.data() + bytes);
  }
  return timestamp;
}

int DecodeAacFrame(void* decoder, const uint8_t* frame, int length, uint8_t* out, int outCapacity, int* outBytes) {
  const int held = outBytes != nullptr ? *outBytes : 0;
  if (decoder == nullptr || frame == nullptr || length <= 0) return held;
  NeAACDecFrameInfo info{};
  void* samples = NeAACDecDecode(static_cast<NeAACDecHandle>(decoder), &info, const_cast<uint8_t*>(frame),
                                 static_cast<unsigned long>(length));
  if (info.error != 0) return 0;
  if (samples == nullptr || info.samples == 0) return held;
  const uint64_t bytes = static_cast<uint64_t>(info.samples) * 2;
  if (out == nullptr || bytes > static_cast<uint64_t>(std::max(outCapacity, 0))) return 0;
  std::memcpy(out, samples, bytes);
  if (outBytes != nullptr) *outBytes = static_cast<int>(bytes);
  return static_cast<int>(bytes);
}

}  // namespace vantor_live_kit
