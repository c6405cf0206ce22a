// What a virtual microphone hears and where a virtual speaker plays, as
// streams of 16-bit mono samples at the rate the reader asks for. Each
// stream belongs to the one thread that reads or writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"

namespace devices {

class MicrophoneStream {
 public:
  // A microphone whose file cannot be read hears silence.
  MicrophoneStream(const AudioDevice& device, int sampleRate);
  void Read(int16_t* out, size_t count);
  // `frames` interleaved frames of `channels` channels: what the mono
  // stream hears on every channel, or on the device's tone channel alone.
  void ReadFrames(int16_t* out, size_t frames, int channels);

 private:
  int rate_;
  int toneChannel_;
  std::vector<int16_t> mono_;
  int toneHz_;
  double level_;
  uint64_t phase_ = 0;
  std::vector<int16_t> loop_;
  size_t pos_ = 0;
  std::function<void(int16_t*, size_t, int)> source_;
};

class SpeakerStream {
 public:
  // A speaker whose file cannot be written plays into nothing.
  SpeakerStream(const AudioDevice& device, int sampleRate);
  // A speaker whose file keeps `channels` interleaved channels. What it
  // plays also reaches the speaker's loopback captures.
  SpeakerStream(const AudioDevice& device, int sampleRate, int channels);
  ~SpeakerStream();
  SpeakerStream(const SpeakerStream&) = delete;
  SpeakerStream& operator=(const SpeakerStream&) = delete;
  void Write(const int16_t* samples, size_t count);

 private:
  std::string guid_;
  int rate_;
  int channels_;
  WavWriter writer_;
  std::function<void(const int16_t*, size_t, int)> sink_;
  std::vector<int16_t> mono_;
};

// How many streams play into the speaker with this guid right now (any
// thread): shows which speaker each module has open.
int OpenSpeakerStreams(const std::string& guid);

}  // namespace devices
