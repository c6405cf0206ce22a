/*
 * Produces microphone samples and delivers speaker samples for one AudioDevice. A microphone draws
 * on the first of these that it has: the device's source function, its looped WAV file, or its
 * tone; failing all of them it gives silence. A speaker passes each block to its WAV file, its
 * sink and the loopback captures of the same guid. A process-wide map under one lock counts the
 * open speaker streams of each guid.
 */
#include "devices/AudioStreams.h"

#include <cmath>
#include <map>
#include <mutex>

#include "devices/SharedAudio.h"

namespace devices {

MicrophoneStream::MicrophoneStream(const AudioDevice& device, int sampleRate)
    : rate_(sampleRate > 0 ? sampleRate : 48000), toneChannel_(device.toneChannel), toneHz_(device.toneHz),
      level_(device.toneLevel),
      source_(device.source) {
  // A device with a file never falls back to its tone: an unreadable or empty file leaves loop_
  // empty and toneHz_ at 0, which reads as silence.
  if (!device.file.empty()) {
    WavData wav;
    if (ReadWav(device.file, &wav)) loop_ = ToMono(wav, rate_);
    toneHz_ = 0;
  }
}

void MicrophoneStream::Read(int16_t* out, size_t count) {
  if (source_) {
    source_(out, count, rate_);
    return;
  }
  if (!loop_.empty()) {
    for (size_t i = 0; i < count; ++i) {
      out[i] = loop_[pos_];
      pos_ = (pos_ + 1) % loop_.size();
    }
    return;
  }
  if (toneHz_ <= 0) {
    for (size_t i = 0; i < count; ++i) out[i] = 0;
    return;
  }
  // The clamp keeps the peak inside int16_t; a level of 0.5 gives about 16383, and a level of 3 is
  // taken as 1.
  const double amplitude = 32767.0 * (level_ < 0 ? 0 : level_ > 1 ? 1 : level_);
  for (size_t i = 0; i < count; ++i) {
    // The phase counts samples modulo the rate, so the tone never drifts.
    const double t = static_cast<double>(phase_) / rate_;
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * toneHz_ * t)));
    phase_ = (phase_ + 1) % static_cast<uint64_t>(rate_);
  }
}

void MicrophoneStream::ReadFrames(int16_t* out, size_t frames, int channels) {
  if (channels <= 1) {
    Read(out, frames);
    return;
  }
  mono_.resize(frames);
  Read(mono_.data(), frames);
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // A negative toneChannel_ copies the sample to each channel. With toneChannel_ 1 in stereo,
      // a sample of 500 becomes 0, 500, whether it came from the tone, the file or the source.
      out[i * channels + c] = toneChannel_ < 0 || toneChannel_ == c ? mono_[i] : 0;
    }
  }
}

SpeakerStream::SpeakerStream(const AudioDevice& device, int sampleRate) : SpeakerStream(device, sampleRate, 1) {}

namespace {

std::mutex& OpenLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

std::map<std::string, int>& OpenCounts() {
  static auto* counts = new std::map<std::string, int>();
  return *counts;
}

}  // namespace

SpeakerStream::SpeakerStream(const AudioDevice& device, int sampleRate, int channels)
    : guid_(device.guid), rate_(sampleRate), channels_(channels > 0 ? channels : 1), sink_(device.sink) {
  if (!device.file.empty()) writer_.Open(device.file, sampleRate, channels > 0 ? channels : 1);
  std::lock_guard<std::mutex> guard(OpenLock());
  ++OpenCounts()[guid_];
}

SpeakerStream::~SpeakerStream() {
  std::lock_guard<std::mutex> guard(OpenLock());
  auto it = OpenCounts().find(guid_);
  // Erasing at zero keeps only guids with open streams in the map.
  if (it != OpenCounts().end() && --it->second <= 0) OpenCounts().erase(it);
}

int OpenSpeakerStreams(const std::string& guid) {
  std::lock_guard<std::mutex> guard(OpenLock());
  auto it = OpenCounts().find(guid);
  return it == OpenCounts().end() ? 0 : it->second;
}

void SpeakerStream::Write(const int16_t* samples, size_t count) {
  if (writer_.IsOpen()) writer_.Write(samples, count);
  if (sink_ && channels_ == 1) {
    sink_(samples, count, rate_);
  } else if (sink_) {
    mono_.resize(count / static_cast<size_t>(channels_));
    // The sink gets the first channel alone, not an average: 960 stereo samples become 480.
    for (size_t i = 0; i < mono_.size(); ++i) mono_[i] = samples[i * static_cast<size_t>(channels_)];
    sink_(mono_.data(), mono_.size(), rate_);
  }
  shared::FeedLoopback(guid_, samples, count, rate_, channels_);
}

}  // namespace devices
