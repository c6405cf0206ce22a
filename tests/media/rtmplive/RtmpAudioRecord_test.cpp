// The audio device's record path: blocks in the sink's format pass
// unchanged, others are converted (channels apart) to 10 ms of it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "StreamSupport.h"
#include "rtmp_audio_device.h"

namespace {

struct Sink : vantor_live_kit::AVAudioRecordCallback {
  struct Block {
    const void* pointer;
    std::vector<int16_t> samples;
    int perChannel, bytes, channels, rate;
  };
  std::vector<Block> blocks;
  void OnRecordedData(const void* samples, int perChannel, int bytes, int channels, int rate, int) override {
    const auto* s = static_cast<const int16_t*>(samples);
    blocks.push_back({samples, std::vector<int16_t>(s, s + perChannel * channels), perChannel, bytes, channels, rate});
  }
};

}  // namespace

TEST(RtmpAudioRecordTest, PassesTheSinkFormatAndConvertsOthers) {
  vantor_live_kit::VantorRtmpAudioDevice device;
  Sink sink;
  // No sink yet: nothing delivered.
  const std::vector<int16_t> stereo = streamtest::Tone(44100, 2, 440, 0);
  device.RecordedDataIsAvailable(stereo.data(), 441, 2, 44100);
  EXPECT_TRUE(sink.blocks.empty());

  device.StartRecord(&sink, 44100, 2);
  device.RecordedDataIsAvailable(stereo.data(), 441, 2, 44100);
  ASSERT_EQ(1u, sink.blocks.size());
  EXPECT_EQ(stereo.data(), sink.blocks[0].pointer) << "passed through unchanged";
  EXPECT_EQ(441, sink.blocks[0].perChannel);

  // 48 kHz mono (the virtual microphone's own) becomes 441 stereo frames
  // with the tone on both channels.
  for (int i = 0; i < 20; ++i) {
    const std::vector<int16_t> mono = streamtest::Tone(48000, 1, 440, i * 480);
    device.RecordedDataIsAvailable(mono.data(), 480, 1, 48000);
  }
  ASSERT_EQ(21u, sink.blocks.size());
  const auto& last = sink.blocks.back();
  EXPECT_EQ(441, last.perChannel);
  EXPECT_EQ(2, last.channels);
  EXPECT_EQ(44100, last.rate);
  EXPECT_EQ(2, last.bytes);
  int peak = 0;
  for (int i = 0; i < 441; ++i) {
    EXPECT_EQ(last.samples[2 * i], last.samples[2 * i + 1]);
    peak = std::max(peak, std::abs(static_cast<int>(last.samples[2 * i])));
  }
  EXPECT_GT(peak, 6000);

  device.StopRecord();
  device.RecordedDataIsAvailable(stereo.data(), 441, 2, 44100);
  EXPECT_EQ(21u, sink.blocks.size());
}
