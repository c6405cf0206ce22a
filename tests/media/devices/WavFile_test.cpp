// WAV files of the virtual devices: every way a file can be broken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/WavFile.h"
#include "qortest_temp_dir.h"

namespace {

// Builds a file in memory with a plain 44-byte header and checks nothing, so a test can ask for an
// impossible one, such as 0 channels. The fixed layout lets tests patch single bytes: the magic is
// at 0, the fmt length at 16 to 19, the data from 44.
std::vector<uint8_t> Wav(int channels, int rate, int bits, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> w;
  // WAV numbers are little-endian, so the low byte goes first whatever the host's byte order.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    w.push_back(static_cast<uint8_t>(v));
    w.push_back(static_cast<uint8_t>(v >> 8));
  };
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The RIFF length leaves out its own tag and length field: 44 - 8 = 36, plus the data.
  put32(static_cast<uint32_t>(36 + data.size()));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);
  put16(static_cast<uint16_t>(channels));
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * channels * bits / 8));
  put16(static_cast<uint16_t>(channels * bits / 8));
  put16(static_cast<uint16_t>(bits));
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(static_cast<uint32_t>(data.size()));
  w.insert(w.end(), data.begin(), data.end());
  return w;
}

TEST(WavFile, ReadsWhatItWrites) {
  qortest::TempDir dir;
  devices::WavWriter writer;
  ASSERT_TRUE(writer.Open(dir / "a.wav", 16000, 1));
  // Both ends of the 16-bit range are here, so a lost sign or a wrong clamp shows.
  const int16_t samples[] = {0, 1000, -1000, 32767, -32768};
  ASSERT_TRUE(writer.Write(samples, 5));
  // The header is complete before the writer closes.
  devices::WavData wav;
  ASSERT_TRUE(devices::ReadWav(dir / "a.wav", &wav));
  EXPECT_EQ(16000, wav.sampleRate);
  EXPECT_EQ(1, wav.channels);
  EXPECT_EQ(std::vector<int16_t>(samples, samples + 5), wav.samples);
}

TEST(WavFile, BrokenFilesAreRefused) {
  const std::vector<uint8_t> pcm = {1, 0, 2, 0, 3, 0, 4, 0};
  std::vector<uint8_t> good = Wav(2, 8000, 16, pcm);
  devices::WavData wav;
  ASSERT_TRUE(devices::ParseWav(good.data(), good.size(), &wav));
  EXPECT_EQ(4u, wav.samples.size());

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    size_t samples;
  };
  std::vector<uint8_t> cut = good;
  // 49 of 52 bytes stay while the data length still says 8: the 5 data bytes left hold 2 whole
  // samples.
  cut.resize(cut.size() - 3);  // a writer that died: the data read as far as it goes
  std::vector<uint8_t> badMagic = good;
  badMagic[0] = 'X';
  std::vector<uint8_t> hugeFmt = good;
  // Little-endian 0x7FFFFFFF: a fmt chunk that would run far past the end of the file.
  hugeFmt[16] = 0xFF;
  hugeFmt[17] = 0xFF;
  hugeFmt[18] = 0xFF;
  hugeFmt[19] = 0x7F;
  // The format tag is still 1 (PCM), so the depth of 32 bits is what must be refused.
  std::vector<uint8_t> float32 = Wav(1, 8000, 32, pcm);
  std::vector<uint8_t> noChannels = Wav(0, 8000, 16, pcm);
  // 20 bytes end right after the fmt length, before the chunk's body.
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 20);
  const Case cases[] = {
      {"cut data", cut, true, 2},  {"magic", badMagic, false, 0},   {"fmt length", hugeFmt, false, 0},
      {"32-bit", float32, false, 0}, {"no channels", noChannels, false, 0}, {"header only", headerOnly, false, 0},
      {"empty", {}, false, 0},
  };
  for (const Case& c : cases) {
    devices::WavData out;
    EXPECT_EQ(c.ok, devices::ParseWav(c.bytes.data(), c.bytes.size(), &out)) << c.name;
    EXPECT_EQ(c.samples, out.samples.size()) << c.name;
  }
}

TEST(WavFile, ToMonoMixesAndResamples) {
  devices::WavData wav;
  wav.sampleRate = 8000;
  wav.channels = 2;
  // Four stereo frames, each averaging (100 + 300) / 2 = 200. Doubling the rate makes 8 mono
  // samples, and interpolation between equal values still gives 200.
  wav.samples = {100, 300, 100, 300, 100, 300, 100, 300};
  const auto mono = devices::ToMono(wav, 16000);
  ASSERT_EQ(8u, mono.size());
  for (int16_t s : mono) EXPECT_EQ(200, s);
}

}  // namespace
