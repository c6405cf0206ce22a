// The streamer's encoders: FAAC over FFmpeg read back by ffprobe, the AAC
// encoder's conversion, mute and stop, the one-frame AAC decode, the
// H.264 encoder's key frames, sizes and newest-frame release, and the bit
// rate steps.
#include <gtest/gtest.h>
#include <neaacdec.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "StreamSupport.h"
#include "faac.h"
#include "devices/CameraFrames.h"
#include "h264_encoder.h"
#include "webrtc/openh264_encoder.h"
#include "qortest_temp_dir.h"

using namespace streamtest;
using vantor_live_kit::A_AACEncoder;
using vantor_live_kit::AudioSinkFrame;
using vantor_live_kit::V_H264Encoder;

namespace {

AudioSinkFrame Frame(const std::vector<int16_t>& samples, int rate, int channels) {
  AudioSinkFrame f;
  f.data = samples.data();
  f.samplesPerChannel = static_cast<int32_t>(samples.size()) / channels;
  f.sampleRate = rate;
  f.channels = channels;
  return f;
}

// ADTS frames of a 44.1 kHz mono tone through the encoder, 10 ms a call.
std::vector<std::string> EncodeTone(A_AACEncoder& encoder, EncodedRecorder& out, int rate, int channels, int chunks) {
  for (int i = 0; i < chunks; ++i) {
    const std::vector<int16_t> tone = Tone(rate, channels, 440, static_cast<int64_t>(i) * rate / 100);
    encoder.OnAudioData(Frame(tone, rate, channels));
  }
  std::lock_guard<std::mutex> g(out.lock);
  std::vector<std::string> frames;
  for (const auto& f : out.frames) frames.push_back(f.data);
  return frames;
}

}  // namespace

TEST(StreamerEncodersTest, FaacGivesAacLcThatFfprobeReads) {
  unsigned long inputSamples = 0, maxBytes = 0;
  faacEncHandle h = faacEncOpen(44100, 1, &inputSamples, &maxBytes);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(1024u, inputSamples);
  faacEncConfigurationPtr c = faacEncGetCurrentConfiguration(h);
  c->mpegVersion = MPEG4;
  c->aacObjectType = LOW;
  c->useTns = 0;
  c->bitRate = vantor_live_kit::kAacBitratePerChannel;
  c->outputFormat = ADTS_STREAM;
  c->inputFormat = FAAC_INPUT_16BIT;
  ASSERT_EQ(1, faacEncSetConfiguration(h, c));
  qortest::TempDir dir;
  std::ofstream file(dir / "tone.aac", std::ios::binary);
  std::vector<unsigned char> out(maxBytes);
  int empty = 0, frames = 0;
  for (int i = 0; i < 430; ++i) {  // ten seconds
    std::vector<int16_t> pcm(1024);
    for (int k = 0; k < 1024; ++k)
      pcm[k] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (i * 1024 + k) / 44100.0));
    const int n = faacEncEncode(h, reinterpret_cast<int32_t*>(pcm.data()), 1024, out.data(), maxBytes);
    ASSERT_GE(n, 0);
    if (n == 0) {
      EXPECT_EQ(0, frames) << "an empty call after output began";
      ++empty;
      continue;
    }
    ++frames;
    EXPECT_EQ(0xFF, out[0]);
    file.write(reinterpret_cast<const char*>(out.data()), n);
  }
  faacEncClose(h);
  file.close();
  EXPECT_GT(frames, 400);
  const std::string probe = Command(
      "ffprobe -v error -show_entries "
      "stream=codec_name,profile,sample_rate,"
      "channels,bit_rate -of default=nw=1 " +
      (dir / "tone.aac") + " 2>&1");
  EXPECT_NE(std::string::npos, probe.find("codec_name=aac")) << probe;
  EXPECT_NE(std::string::npos, probe.find("profile=LC")) << probe;
  EXPECT_NE(std::string::npos, probe.find("sample_rate=44100")) << probe;
  EXPECT_NE(std::string::npos, probe.find("channels=1")) << probe;
  // About 64 kbit/s: the size of ten seconds.
  const auto bytes = std::ifstream(dir / "tone.aac", std::ios::binary | std::ios::ate).tellg();
  EXPECT_GT(bytes * 8 / 10, 40000) << bytes;
  EXPECT_LT(bytes * 8 / 10, 90000) << bytes;
}

TEST(StreamerEncodersTest, AacEncoderConvertsMutesAndStops) {
  EncodedRecorder out;
  A_AACEncoder encoder(&out);
  ASSERT_TRUE(encoder.Open(44100, 1));
  // Stopped: ignored.
  EncodeTone(encoder, out, 44100, 2, 20);
  EXPECT_EQ(0, encoder.samplesEncoded());
  encoder.Start();
  // A 44.1 kHz stereo chunk of 441 samples a channel reaches FAAC as 441
  // samples of one channel.
  const std::vector<int16_t> tone = Tone(44100, 2, 440, 0);
  encoder.OnAudioData(Frame(tone, 44100, 2));
  EXPECT_EQ(441, encoder.samplesEncoded());
  // 48 kHz is resampled to 441 as well.
  const std::vector<int16_t> tone48 = Tone(48000, 2, 440, 0);
  encoder.OnAudioData(Frame(tone48, 48000, 2));
  EXPECT_EQ(882, encoder.samplesEncoded());

  // Muted: frames keep flowing and decode to silence.
  encoder.SetMuted(true);
  const std::vector<std::string> frames = EncodeTone(encoder, out, 44100, 2, 300);
  ASSERT_GT(frames.size(), 20u);
  NeAACDecHandle dec = NeAACDecOpen();
  unsigned long rate = 0;
  unsigned char ch = 0;
  ASSERT_GE(NeAACDecInit(dec, reinterpret_cast<unsigned char*>(const_cast<char*>(frames[0].data())), frames[0].size(),
                         &rate, &ch),
            0);
  std::vector<uint8_t> pcm(16384);
  int peakLate = 0, decoded = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    int outBytes = 0;
    const int n = vantor_live_kit::DecodeAacFrame(dec, reinterpret_cast<const uint8_t*>(frames[i].data()),
                                                  static_cast<int>(frames[i].size()), pcm.data(),
                                                  static_cast<int>(pcm.size()), &outBytes);
    if (n <= 0) continue;
    ++decoded;
    // The frames of the last second are made of muted input only.
    if (i + 40 < frames.size()) continue;
    const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
    for (int k = 0; k < n / 2; ++k) peakLate = std::max(peakLate, std::abs(static_cast<int>(s[k])));
  }
  NeAACDecClose(dec);
  EXPECT_GT(decoded, 20);
  EXPECT_LT(peakLate, 50);

  encoder.Stop();
  const size_t before = frames.size();
  EXPECT_EQ(before, EncodeTone(encoder, out, 44100, 2, 300).size());
}

TEST(StreamerEncodersTest, DecodeAacFrameBytesRejectionAndNullHandle) {
  EncodedRecorder out;
  A_AACEncoder encoder(&out);
  ASSERT_TRUE(encoder.Open(44100, 1));
  encoder.Start();
  const std::vector<std::string> frames = EncodeTone(encoder, out, 44100, 1, 100);
  ASSERT_GT(frames.size(), 5u);
  NeAACDecHandle dec = NeAACDecOpen();
  unsigned long rate = 0;
  unsigned char ch = 0;
  ASSERT_GE(NeAACDecInit(dec, reinterpret_cast<unsigned char*>(const_cast<char*>(frames[0].data())), frames[0].size(),
                         &rate, &ch),
            0);
  std::vector<uint8_t> pcm(16384);
  int held = 0, last = 0;
  for (int i = 0; i < 4; ++i) {
    last = vantor_live_kit::DecodeAacFrame(dec, reinterpret_cast<const uint8_t*>(frames[i].data()),
                                           static_cast<int>(frames[i].size()), pcm.data(), 16384, &held);
  }
  // 1,024 samples of each channel FAAD2 reports (mono comes as two).
  EXPECT_EQ(1024 * 2 * ch, last);
  EXPECT_EQ(last, held);
  // Too little room: rejected, nothing written past it.
  EXPECT_EQ(0, vantor_live_kit::DecodeAacFrame(dec, reinterpret_cast<const uint8_t*>(frames[4].data()),
                                               static_cast<int>(frames[4].size()), pcm.data(), 100, &held));
  // Garbage: rejected.
  std::string junk(200, '\x5A');
  EXPECT_EQ(0, vantor_live_kit::DecodeAacFrame(dec, reinterpret_cast<const uint8_t*>(junk.data()), 200, pcm.data(),
                                               16384, &held));
  // A null handle: the count already held.
  int keep = 777;
  EXPECT_EQ(777, vantor_live_kit::DecodeAacFrame(nullptr, reinterpret_cast<const uint8_t*>(frames[5].data()),
                                                 static_cast<int>(frames[5].size()), pcm.data(), 16384, &keep));
  NeAACDecClose(dec);
}

namespace {

vantor_live_rtc::VideoFrame Sink(const vantor_rtc::I420VideoFrame& f) {
  vantor_live_rtc::VideoFrame v;
  v.buffer = &f;
  return v;
}

int NalType(const std::string& image) { return image.size() > 4 ? image[4] & 0x1F : -1; }

}  // namespace

TEST(StreamerEncodersTest, H264KeyFramesAndNewEncoderOnSizeChange) {
  EncodedRecorder out;
  V_H264Encoder encoder(&out);
  const vantor_rtc::I420VideoFrame small = Pattern(640, 480);
  // Not accepting yet: dropped.
  encoder.OnFrame(Sink(small));
  encoder.SetAcceptFrames(true);
  for (int i = 0; i < 3; ++i) {
    encoder.OnFrame(Sink(small));
    ASSERT_TRUE(out.WaitFor([&] { return out.frames.size() >= static_cast<size_t>(i + 1); }));
  }
  const vantor_rtc::I420VideoFrame large = Pattern(1280, 720);
  encoder.OnFrame(Sink(large));
  ASSERT_TRUE(out.WaitFor([&] { return out.frames.size() >= 4; }));
  std::lock_guard<std::mutex> g(out.lock);
  ASSERT_EQ(4u, out.frames.size());
  // The first picture: SPS, PPS and IDR with four-byte start codes.
  const std::string& first = out.frames[0].data;
  EXPECT_EQ(std::string("\0\0\0\1", 4), first.substr(0, 4));
  EXPECT_EQ(7, NalType(first));
  EXPECT_NE(std::string::npos, first.find(std::string("\0\0\0\1\x68", 5)));
  EXPECT_NE(std::string::npos, first.find(std::string("\0\0\0\1\x65", 5)));
  EXPECT_NE(7, NalType(out.frames[1].data));
  EXPECT_EQ(7, NalType(out.frames[3].data));
  EXPECT_EQ(2, encoder.encodersCreated());
  // The larger picture decodes at its size.
  qortest::TempDir dir;
  std::ofstream(dir / "v.h264", std::ios::binary) << out.frames[3].data;
  const std::string probe = Command(
      "ffprobe -v error -show_entries stream=codec_name,width,height "
      "-of default=nw=1 " +
      (dir / "v.h264"));
  EXPECT_NE(std::string::npos, probe.find("codec_name=h264")) << probe;
  EXPECT_NE(std::string::npos, probe.find("width=1280")) << probe;
  EXPECT_NE(std::string::npos, probe.find("height=720")) << probe;
}

TEST(StreamerEncodersTest, H264EncodesOnlyTheNewestReleasedFrame) {
  FakeClock clock;
  EncodedRecorder out;
  V_H264Encoder encoder(&out);
  encoder.Configure(320, 240, 30, 768);  // 25 frames a second pass whole
  encoder.SetAcceptFrames(true);
  // Three frames within 140 ms, none released until the clock moves.
  for (uint32_t ts : {11u, 22u, 33u}) {
    const vantor_rtc::I420VideoFrame f = Pattern(320, 240, ts);
    encoder.OnFrame(Sink(f));
    clock.Advance(40);
  }
  clock.Advance(200);
  ASSERT_TRUE(out.WaitFor([&] { return !out.frames.empty(); }));
  // The thread turns at least every 100 ms; two more turns find nothing.
  const int turns = 3;
  for (int i = 0; i < turns; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1, encoder.framesEncoded());
  EXPECT_EQ(33u, encoder.lastEncodedTimestamp());
}

// A camera at 30 pictures a second into an encoder set up for 20 (the
// streamer's settings): every picture goes to the encoder, none is dropped
// on the way in, and the encoder's rate control keeps the settings' 20.
TEST(StreamerEncodersTest, H264TakesEveryPictureOfAFasterCameraAtTheSettingsRate) {
  FakeClock clock;
  EncodedRecorder out;
  V_H264Encoder encoder(&out);
  encoder.Configure(320, 240, 20, 768);
  encoder.SetAcceptFrames(true);
  EXPECT_EQ(20u, encoder.rateControlFps());
  const auto encoded = [&](int n) {
    // The encoder thread turns at least every 100 ms.
    for (int i = 0; i < 60000 && encoder.framesEncoded() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return encoder.framesEncoded() >= n;
  };
  const int pictures = 30;
  // A picture every 33 ms; each is released 140 ms after it came, and is
  // encoded before the next one is released.
  int given = 0;
  for (; given < 5; ++given) {
    encoder.OnFrame(Sink(Pattern(320, 240, static_cast<uint32_t>(given + 1))));
    clock.Advance(33);
  }
  for (int done = 1; done <= pictures; ++done) {
    if (done > 1) clock.Advance(33);
    ASSERT_TRUE(encoded(done)) << done;
    if (given < pictures) {
      encoder.OnFrame(Sink(Pattern(320, 240, static_cast<uint32_t>(given + 1))));
      ++given;
    }
  }
  EXPECT_EQ(pictures, encoder.framesEncoded());
  EXPECT_EQ(static_cast<uint32_t>(pictures), encoder.lastEncodedTimestamp());
  EXPECT_EQ(20u, encoder.rateControlFps());
  encoder.SetBitrate(512);
  EXPECT_EQ(20u, encoder.rateControlFps());
}

namespace {

// The encoded pictures' camera times and sizes.
struct SizeRecorder : vantor_rtc::EncodedImageCallback {
  int32_t Encoded(const vantor_rtc::EncodedImage& image, const vantor_rtc::CodecSpecificInfo*,
                  const vantor_rtc::RTPFragmentationHeader*) override {
    pictures.emplace_back(image.capture_time_ms_, image._length);
    return 0;
  }
  std::vector<std::pair<int64_t, size_t>> pictures;
};

}  // namespace

// The profiles' rates with the settings' 20 frames a second, from a clean
// camera that takes 30 steadily: the rate is spent over the pictures' own
// times, so the stream keeps the profile's rate from its third second on,
// and the pictures are encoded as they come. The rate is over stream time.
TEST(StreamerEncodersTest, H264KeepsTheProfilesBitRateFromAFasterCamera) {
  qortest::TempDir dir;
  struct Row {
    int kbps, width, height, fps;
  };
  // The last row is a camera at the settings' own rate.
  for (const Row& row : {Row{1280, 1280, 720, 30}, Row{768, 640, 360, 30}, Row{384, 640, 360, 30},
                         Row{768, 640, 360, 20}}) {
    const std::string size = std::to_string(row.width) + "x" + std::to_string(row.height);
    const std::string fps = std::to_string(row.fps);
    const std::string y4m = dir / ("camera" + size + "at" + fps + ".y4m");
    ASSERT_EQ("", Command("ffmpeg -v error -nostdin -y -f lavfi -i 'testsrc2=size=" + size + ":rate=" + fps +
                          "' -frames:v " + fps + " -pix_fmt yuv420p '" + y4m + "' 2>&1"));
    devices::Y4mReader camera;
    ASSERT_TRUE(camera.Open(y4m));
    std::vector<vantor_rtc::I420VideoFrame> second;  // one second, played again and again
    devices::I420Picture picture;
    while (camera.Next(&picture) && second.size() < static_cast<size_t>(row.fps)) {
      vantor_rtc::I420VideoFrame f;
      f.CreateEmptyFrame(row.width, row.height, row.width, (row.width + 1) / 2, (row.width + 1) / 2);
      std::copy(picture.y.begin(), picture.y.end(), f.buffer(0));
      std::copy(picture.u.begin(), picture.u.end(), f.buffer(1));
      std::copy(picture.v.begin(), picture.v.end(), f.buffer(2));
      second.push_back(std::move(f));
    }
    ASSERT_EQ(static_cast<size_t>(row.fps), second.size());

    // As the streamer's encoder sets it up for the profile.
    vantor_rtc::VideoCodec settings{};
    settings.codecType = vantor_rtc::kVideoCodecH264;
    settings.width = static_cast<uint16_t>(row.width);
    settings.height = static_cast<uint16_t>(row.height);
    settings.startBitrate = settings.targetBitrate = settings.maxBitrate = static_cast<uint32_t>(row.kbps);
    settings.maxFramerate = 20;
    settings.codecSpecific.H264.frameDroppingOn = true;
    settings.codecSpecific.H264.keyFrameInterval = 60;
    settings.mode = vantor_rtc::kRealtimeVideo;
    vantor_live_rtc::OpenH264Encoder encoder;
    SizeRecorder out;
    ASSERT_EQ(vantor_rtc::kVideoCodecOk, encoder.InitEncode(&settings, 1, 0));
    encoder.RegisterEncodeCompleteCallback(&out);
    const int pictures = 10 * row.fps;
    constexpr int64_t kFirstMs = 5000;
    const std::vector<vantor_rtc::VideoFrameType> delta{vantor_rtc::kDeltaFrame};
    for (int i = 0; i < pictures; ++i) {
      vantor_rtc::I420VideoFrame& f = second[static_cast<size_t>(i % row.fps)];
      const int64_t takenMs = kFirstMs + i * 1000LL / row.fps;
      f.set_render_time_ms(takenMs);
      f.set_timestamp(static_cast<uint32_t>(takenMs * 90));
      ASSERT_EQ(vantor_rtc::kVideoCodecOk, encoder.Encode(f, nullptr, &delta));
    }
    // From the third second of stream time on: the rate, and the pictures
    // that were encoded.
    double bytes = 0;
    int encoded = 0;
    for (const auto& [takenMs, length] : out.pictures) {
      if (takenMs < kFirstMs + 2000) continue;
      bytes += static_cast<double>(length);
      ++encoded;
    }
    const double seconds = 8.0;
    const double kbps = bytes * 8 / 1000 / seconds;
    std::printf("%d kbit/s at %s from %d fps: %.0f kbit/s, %.1f pictures a second from the third second\n",
                row.kbps, size.c_str(), row.fps, kbps, encoded / seconds);
    EXPECT_GE(encoded / seconds, row.fps * 0.9) << size << " at " << row.fps;
    EXPECT_NEAR(row.kbps, kbps, row.kbps * 0.1) << size << " at " << row.fps;
  }
}

TEST(StreamerEncodersTest, AdaptBitrateStepsWithHysteresis) {
  struct Case {
    std::vector<int> cache;
    std::vector<int> rates;  // the rate after each step; 0: unchanged
  };
  const Case cases[] = {
      {{3500, 3500, 6000, 4500, 3900, 900}, {600, 0, 400, 0, 600, 800}},
      {{12000, 8000, 6500}, {266, 0, 400}},
      {{-1, 2000, 1000}, {0, 0, 0}},
      {{10000, 5000, 4000, 3000, 1000}, {266, 400, 600, 0, 800}},
  };
  for (const Case& c : cases) {
    V_H264Encoder encoder(nullptr);
    encoder.SetBitrate(800);
    encoder.SetBaseToCurrent();
    for (size_t i = 0; i < c.cache.size(); ++i) {
      encoder.SetBitrate(0);  // marks "unchanged"
      encoder.AdaptBitrate(c.cache[i]);
      const int now = encoder.currentKbps();
      EXPECT_EQ(c.rates[i], now) << "step " << i << " cache " << c.cache[i];
    }
  }
}
