// PCM WAV files: what virtual microphones hear and speakers write, and the
// ring tones and recordings of the media engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace devices {

// Larger files are refused rather than read into memory.
constexpr size_t kMaxWavBytes = 256u * 1024 * 1024;

struct WavData {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved, 16-bit
};

// Reads 8- or 16-bit integer PCM of any rate and channel count. A file that
// is not such a WAV file, or is cut short, fails with no data.
bool ParseWav(const uint8_t* data, size_t size, WavData* out);
bool ReadWav(const std::string& path, WavData* out);

// The samples as mono at `rate` (channels averaged, linear interpolation).
std::vector<int16_t> ToMono(const WavData& wav, int rate);

// Writes 16-bit PCM; the header's sizes are kept current after every write,
// so a reader sees a complete file at any time. Not thread-safe.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, int sampleRate, int channels);
  bool IsOpen() const { return file_ != nullptr; }
  bool Write(const int16_t* samples, size_t count);
  void Close();
  uint64_t SamplesWritten() const { return dataBytes_ / 2; }

 private:
  void PatchSizes();
  FILE* file_ = nullptr;
  uint64_t dataBytes_ = 0;
};

}  // namespace devices
