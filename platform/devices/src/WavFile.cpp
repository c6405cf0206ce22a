/*
 * Reads and writes RIFF/WAVE sound as 16-bit samples. ReadWav loads a whole file and hands the
 * bytes to ParseWav, which walks the chunks until it meets the sound data, and ToMono then
 * averages the channels and resamples the result. Writing goes the other way: Open puts down a
 * 44-byte header with empty sizes, and Write appends samples and has PatchSizes bring the header
 * up to date, so what is on disk can be parsed between writes.
 */
#include "devices/WavFile.h"

#include <cstring>

namespace devices {
namespace {

// The top byte is widened to unsigned first, since 0x80 or more shifted left by 24 does not fit an
// int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// The result is reset before the bytes are looked at and filled only once a data chunk is
// accepted, so a failed parse leaves a default WavData and not half a result.
bool ParseWav(const uint8_t* data, size_t size, WavData* out) {
  if (out == nullptr) return false;
  *out = WavData();
  if (data == nullptr || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return false;
  }
  int format = 0, channels = 0, rate = 0, bits = 0;
  bool haveFormat = false;
  size_t pos = 12;
  // The loop needs eight bytes for a chunk header, which also keeps size - body from wrapping
  // below zero.
  while (pos + 8 <= size) {
    const uint8_t* chunk = data + pos;
    const uint32_t length = Le32(chunk + 4);
    const size_t body = pos + 8;
    if (length > size - body) {
      // A data chunk whose length runs past the end (a writer that died) is
      // read as far as it goes; any other short chunk is a broken file.
      if (std::memcmp(chunk, "data", 4) != 0) return false;
    }
    const size_t avail = length > size - body ? size - body : length;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (avail < 16) return false;
      format = Le16(data + body);
      channels = Le16(data + body + 2);
      rate = static_cast<int>(Le32(data + body + 4));
      bits = Le16(data + body + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The format chunk must come before the data chunk, because nothing in the data can be
      // measured without it.
      if (!haveFormat || (format != 1 && format != 0xFFFE) || channels < 1 || channels > 8 || rate < 1000 ||
          rate > 384000 || (bits != 8 && bits != 16)) {
        return false;
      }
      const size_t step = bits / 8;
      // Rounds down to whole frames: 11 bytes of 16-bit stereo are 5 samples, so 2 frames, so 4
      // samples are kept.
      const size_t count = avail / step / static_cast<size_t>(channels) * static_cast<size_t>(channels);
      out->samples.resize(count);
      const uint8_t* p = data + body;
      for (size_t i = 0; i < count; ++i) {
        // 8-bit WAVE samples are unsigned around 128: 128 becomes 0 and 255 becomes 32512.
        out->samples[i] = bits == 16 ? static_cast<int16_t>(Le16(p + 2 * i))
                                     : static_cast<int16_t>((static_cast<int>(p[i]) - 128) << 8);
      }
      out->sampleRate = rate;
      out->channels = channels;
      return true;
    }
    if (length > size - body) return false;
    // Chunks start on even offsets, so a 5-byte body is followed by one pad byte that its length
    // does not count.
    pos = body + length + (length & 1);
  }
  return false;
}

bool ReadWav(const std::string& path, WavData* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n = 0;
  bool tooBig = false;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
    // Tested before the append, so the vector does not grow past the limit.
    if (bytes.size() + n > kMaxWavBytes) {
      tooBig = true;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  std::fclose(f);
  if (tooBig) return false;
  return ParseWav(bytes.data(), bytes.size(), out);
}

std::vector<int16_t> ToMono(const WavData& wav, int rate) {
  std::vector<int16_t> mono;
  if (wav.channels <= 0 || wav.sampleRate <= 0 || rate <= 0) return mono;
  const size_t frames = wav.samples.size() / static_cast<size_t>(wav.channels);
  std::vector<int16_t> mixed(frames);
  for (size_t i = 0; i < frames; ++i) {
    int sum = 0;
    for (int c = 0; c < wav.channels; ++c) sum += wav.samples[i * wav.channels + c];
    // The mean of 16-bit values fits 16 bits again, so no clamping is needed.
    mixed[i] = static_cast<int16_t>(sum / wav.channels);
  }
  if (wav.sampleRate == rate || frames == 0) return mixed;
  // Going from 48000 to 16000, 480 frames become 160 and each output frame moves 3.0 input frames
  // on.
  const size_t outFrames = static_cast<size_t>(static_cast<double>(frames) * rate / wav.sampleRate);
  mono.resize(outFrames);
  const double step = static_cast<double>(wav.sampleRate) / rate;
  for (size_t i = 0; i < outFrames; ++i) {
    const double at = i * step;
    const size_t k = static_cast<size_t>(at);
    const double f = at - k;
    // Both neighbours are held at the last frame, so interpolating near the end does not read past
    // the mix.
    const int a = mixed[k < frames ? k : frames - 1];
    const int b = mixed[k + 1 < frames ? k + 1 : frames - 1];
    mono[i] = static_cast<int16_t>(a + (b - a) * f);
  }
  return mono;
}

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path, int sampleRate, int channels) {
  Close();
  if (sampleRate <= 0 || channels <= 0) return false;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  uint8_t h[44] = {};
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, static_cast<uint16_t>(channels));
  Put32(h + 24, static_cast<uint32_t>(sampleRate));
  Put32(h + 28, static_cast<uint32_t>(sampleRate * channels * 2));
  Put16(h + 32, static_cast<uint16_t>(channels * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  dataBytes_ = 0;
  if (std::fwrite(h, 1, sizeof(h), file_) != sizeof(h)) {
    Close();
    return false;
  }
  // With no data yet this writes 36 and 0, which makes a valid empty file.
  PatchSizes();
  return true;
}

bool WavWriter::Write(const int16_t* samples, size_t count) {
  if (file_ == nullptr) return false;
  uint8_t buffer[4096];
  size_t done = 0;
  while (done < count) {
    const size_t n = count - done < sizeof(buffer) / 2 ? count - done : sizeof(buffer) / 2;
    for (size_t i = 0; i < n; ++i) Put16(buffer + 2 * i, static_cast<uint16_t>(samples[done + i]));
    if (std::fwrite(buffer, 2, n, file_) != n) return false;
    done += n;
  }
  dataBytes_ += count * 2;
  PatchSizes();
  return true;
}

// The field at offset 4 counts everything after itself, so it is the data plus 36 header bytes:
// 32000 bytes of sound give 32036 there and 32000 at offset 40. The position is put back to the
// end afterwards, or the next Write would overwrite sound.
void WavWriter::PatchSizes() {
  // Sizes above 4 GiB cannot be told in a RIFF header; they stay at the cap.
  const uint64_t capped = dataBytes_ > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFull - 36 : dataBytes_;
  uint8_t v[4];
  const long end = std::ftell(file_);
  Put32(v, static_cast<uint32_t>(capped + 36));
  std::fseek(file_, 4, SEEK_SET);
  std::fwrite(v, 1, 4, file_);
  Put32(v, static_cast<uint32_t>(capped));
  std::fseek(file_, 40, SEEK_SET);
  std::fwrite(v, 1, 4, file_);
  std::fseek(file_, end, SEEK_SET);
  std::fflush(file_);
}

void WavWriter::Close() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace devices
