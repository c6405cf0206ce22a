// The engine's H.264 encoder and decoder: settings it refuses, round trips
// with their picture quality, key frames, size changes, start codes by
// codec mode and rate updates.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "H264Forge.h"
#include "webrtc/h264_coder.h"
#include "webrtc/trace.h"

namespace {

using namespace vantor_rtc;

// Valid H.264 settings which the tests then spoil or adjust one field at a time. The bitrates
// satisfy min 300 <= start 1500 <= max 2000. Sizes are narrowed to 16 bits and the frame rate to
// 8, so a rate above 255 would wrap; 0 passes through unchanged, which the refusal test uses.
VideoCodec Settings(int width, int height, int fps = 30, VideoCodecMode mode = kRealtimeVideo) {
  VideoCodec c;
  c.codecType = kVideoCodecH264;
  c.width = static_cast<uint16_t>(width);
  c.height = static_cast<uint16_t>(height);
  c.startBitrate = 1500;
  c.maxBitrate = 2000;
  c.minBitrate = 300;
  c.maxFramerate = static_cast<uint8_t>(fps);
  c.mode = mode;
  return c;
}

// Moving colour bars: every frame differs a little from the last.
I420VideoFrame Pattern(int width, int height, int n) {
  I420VideoFrame f;
  // Chroma planes round up, so an odd size keeps a sample for its last column and row: width 5
  // gives a chroma stride of 3.
  f.CreateEmptyFrame(width, height, width, (width + 1) / 2, (width + 1) / 2);
  for (int y = 0; y < height; ++y) {
    // Bars are 40 pixels wide and move 2 pixels per picture: at x = 39 the bar value is 0 for n =
    // 0 and 30 for n = 1. On wide pictures the sum passes 255 and wraps in the cast, which only
    // adds another sharp edge.
    for (int x = 0; x < width; ++x) f.buffer(kYPlane)[y * width + x] = static_cast<uint8_t>(((x + 2 * n) / 40) * 30 + y / 8);
  }
  for (int y = 0; y < (height + 1) / 2; ++y) {
    for (int x = 0; x < (width + 1) / 2; ++x) {
      // Half the luma's bar width and half its step, so the U bars stay aligned with the luma bars
      // as both move. V depends on the row alone and doesn't change between pictures.
      f.buffer(kUPlane)[y * f.stride(kUPlane) + x] = static_cast<uint8_t>(64 + ((x + n) / 20) * 16);
      f.buffer(kVPlane)[y * f.stride(kVPlane) + x] = static_cast<uint8_t>(192 - (y / 20) * 16);
    }
  }
  // 3000 ticks per picture is 30 pictures a second on the 90 kHz RTP video clock.
  f.set_timestamp(static_cast<uint32_t>(n * 3000));
  return f;
}

// Collects what the encoder delivers. The bytes are copied during the callback, so a test can look
// at earlier frames after further Encode calls. Both the codec info and the fragmentation header
// must be non-null, as they are read unconditionally.
struct Output : EncodedImageCallback {
  int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo* info,
                  const RTPFragmentationHeader* fragmentation) override {
    Frame f;
    f.bytes.assign(image._buffer, image._buffer + image._length);
    f.key = image._frameType == kKeyFrame;
    f.width = image._encodedWidth;
    f.height = image._encodedHeight;
    f.pictureId = info->pictureId;
    // The three lists run in parallel, one entry per NAL unit; offsets count from the start of
    // `bytes`, so they stay valid for the copy.
    f.offsets = fragmentation->fragmentationOffset;
    f.lengths = fragmentation->fragmentationLength;
    f.types = fragmentation->fragmentationPlType;
    frames.push_back(f);
    return 0;
  }
  struct Frame {
    std::vector<uint8_t> bytes;
    bool key = false;
    uint32_t width = 0, height = 0;
    uint16_t pictureId = 0;
    std::vector<size_t> offsets, lengths;
    std::vector<uint8_t> types;
    // The NAL units again with start codes, as a receiver assembles them.
    std::vector<uint8_t> AnnexB() const {
      // Expects units without start codes of their own, as the modes other than recording deliver
      // them. Two units of 10 and 5 bytes become 4 + 10 + 4 + 5 = 23 bytes.
      std::vector<uint8_t> out;
      for (size_t i = 0; i < offsets.size(); ++i) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), bytes.begin() + static_cast<long>(offsets[i]),
                   bytes.begin() + static_cast<long>(offsets[i] + lengths[i]));
      }
      return out;
    }
  };
  std::vector<Frame> frames;
};

// Keeps each picture the decoder hands over, so an empty list proves that nothing was shown.
struct Pictures : DecodedImageCallback {
  int32_t Decoded(I420VideoFrame& frame) override {
    frames.push_back(frame);
    return 0;
  }
  std::vector<I420VideoFrame> frames;
};

// Luma only, so colour errors don't show here. `b` must be at least as large as `a`, whose size
// bounds the loops; each plane is walked by its own stride because a decoder may pad its rows.
double Psnr(const I420VideoFrame& a, const I420VideoFrame& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const double d = a.buffer(kYPlane)[y * a.stride(kYPlane) + x] - b.buffer(kYPlane)[y * b.stride(kYPlane) + x];
      sum += d * d;
    }
  }
  const double mse = sum / (a.width() * a.height());
  // Identical pictures would divide by zero, so they count as 99 dB. A mean squared error of about
  // 65 gives 65025 / 65 = 1000, or 30 dB, the floor used in the round trip.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(H264Encoder, BadSettingsAreRefused) {
  H264Encoder encoder;
  struct Case {
    const char* name;
    VideoCodec settings;
    int cores;
  };
  // Each case departs from accepted settings in one point, so a -4 can be put down to that point.
  VideoCodec noFps = Settings(640, 480, 0);
  VideoCodec noWidth = Settings(0, 480);
  VideoCodec lowMax = Settings(640, 480);
  lowMax.maxBitrate = 1000;
  const Case cases[] = {{"frame rate 0", noFps, 1}, {"width 0", noWidth, 1}, {"max below start", lowMax, 1},
                        {"no cores", Settings(640, 480), 0}};
  for (const Case& c : cases) EXPECT_EQ(-4, encoder.InitEncode(&c.settings, c.cores, 1200)) << c.name;
  // None of the refused calls may leave the encoder half open: encoding still reports that it
  // isn't initialised.
  I420VideoFrame frame = Pattern(64, 48, 0);
  EXPECT_EQ(-7, encoder.Encode(frame, nullptr, nullptr));
}

TEST(H264Coder, ThirtyFramesRoundTripAboveAQualityFloor) {
  const VideoCodec settings = Settings(640, 480);
  H264Encoder encoder;
  Output out;
  ASSERT_EQ(0, encoder.InitEncode(&settings, 1, 1200));
  ASSERT_EQ(0, encoder.RegisterEncodeCompleteCallback(&out));
  H264Decoder decoder;
  Pictures pictures;
  ASSERT_EQ(0, decoder.InitDecode(&settings, 1));
  ASSERT_EQ(0, decoder.RegisterDecodeCompleteCallback(&pictures));
  // The sources are kept because the comparison comes after the whole stream is decoded and pairs
  // pictures by index. This relies on one output per input, in order, which the counts of 30 check
  // first.
  std::vector<I420VideoFrame> sent;
  for (int i = 0; i < 30; ++i) {
    sent.push_back(Pattern(640, 480, i));
    ASSERT_EQ(0, encoder.Encode(sent.back(), nullptr, nullptr));
  }
  ASSERT_EQ(30u, out.frames.size());
  EXPECT_TRUE(out.frames[0].key);
  for (size_t i = 0; i < out.frames.size(); ++i) {
    EXPECT_EQ(i, out.frames[i].pictureId);
    // The image only points at these bytes, so the vector has to live until Decode returns.
    std::vector<uint8_t> annexB = out.frames[i].AnnexB();
    EncodedImage image;
    image._buffer = annexB.data();
    image._length = annexB.size();
    image._timeStamp = static_cast<uint32_t>(i);
    ASSERT_EQ(0, decoder.Decode(image, false, nullptr, nullptr, 0)) << i;
  }
  ASSERT_EQ(30u, pictures.frames.size());
  for (size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(640, pictures.frames[i].width());
    EXPECT_EQ(480, pictures.frames[i].height());
    EXPECT_GT(Psnr(sent[i], pictures.frames[i]), 30.0) << i;
  }
  // Length 0 is refused before the callback.
  EncodedImage empty;
  uint8_t byte = 0;
  // A real address, so that the length of 0 is the only thing left to refuse.
  empty._buffer = &byte;
  EXPECT_EQ(-4, decoder.Decode(empty, false, nullptr, nullptr, 0));
  EXPECT_EQ(30u, pictures.frames.size());
}

// One picture, red on its left half and blue on its right, encoded by
// ffmpeg's libx264 in the given picture format; its Annex B bytes.
std::vector<uint8_t> RedBlue(const std::string& format) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const std::string file = ::testing::TempDir() + "redblue-" + format + "-" + std::to_string(getpid()) + ".h264";
  const std::string command =
      "ffmpeg -v error -nostdin -y -f lavfi -i 'color=c=red:s=32x64[a];color=c=blue:s=32x64[b];[a][b]hstack' "
      "-frames:v 1 -c:v libx264 -tune zerolatency -pix_fmt " + format + " -f h264 '" + file + "'";
  // A missing ffmpeg, or one that can't encode this format, gives an empty vector, which the
  // caller's assertion turns into a failure.
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  return bytes;
}

// Appends by the given length, without relying on a terminator. The lock lets trace lines arrive
// from another thread while the test reads `text`.
struct TraceLines : TraceCallback {
  void Print(TraceLevel, const char* message, int length) override {
    std::lock_guard<std::mutex> guard(lock);
    text.append(message, static_cast<size_t>(length)).append("\n");
  }
  std::mutex lock;
  std::string text;
};

// High 4:4:4 and 4:2:2 pictures keep their colours in the 4:2:0 frame;
// a 10-bit picture is refused with a trace line, never shown.
TEST(H264Decoder, PicturesOtherThan420KeepTheirColoursOrAreRefused) {
  TraceLines trace;
  Trace::CreateTrace();
  Trace::SetTraceCallback(&trace);
  Trace::SetLevelFilter(kTraceAll);
  for (const std::string format : {"yuv420p", "yuv422p", "yuv444p", "yuv420p10le"}) {
    SCOPED_TRACE(format);
    const std::vector<uint8_t> bytes = RedBlue(format);
    ASSERT_FALSE(bytes.empty());
    H264Decoder decoder;
    Pictures pictures;
    const VideoCodec settings = Settings(64, 64);
    ASSERT_EQ(0, decoder.InitDecode(&settings, 1));
    ASSERT_EQ(0, decoder.RegisterDecodeCompleteCallback(&pictures));
    // The image takes a pointer to mutable bytes, so the decoder gets a copy of its own.
    std::vector<uint8_t> copy = bytes;
    EncodedImage image;
    image._buffer = copy.data();
    image._length = copy.size();
    const int32_t ret = decoder.Decode(image, false, nullptr, nullptr, 0);
    if (format == "yuv420p10le") {
      EXPECT_EQ(-1, ret);
      EXPECT_TRUE(pictures.frames.empty());
      std::lock_guard<std::mutex> guard(trace.lock);
      EXPECT_NE(std::string::npos, trace.text.find("unsupported picture format yuv420p10le")) << trace.text;
      continue;
    }
    ASSERT_EQ(0, ret);
    ASSERT_EQ(1u, pictures.frames.size());
    const I420VideoFrame& f = pictures.frames[0];
    ASSERT_EQ(64, f.width());
    ASSERT_EQ(64, f.height());
    // Chroma of the middle row, a quarter in from each side: red has a high
    // V and a low U, blue a high U and a low V.
    auto at = [&](PlaneType plane, int x) { return static_cast<int>(f.buffer(plane)[16 * f.stride(plane) + x]); };
    // The chroma planes are 32x32, so row 16 is the middle and columns 8 and 24 are the centres of
    // the two halves. A 4:4:4 plane copied without scaling would fail here: it is 64 wide, and its
    // column 24 is still red.
    EXPECT_GT(at(kVPlane, 8), 200);
    EXPECT_LT(at(kUPlane, 8), 128);
    EXPECT_GT(at(kUPlane, 24), 200);
    EXPECT_LT(at(kVPlane, 24), 128);
  }
  // Unregistered before `trace` goes out of scope, as the tracer holds a pointer to it.
  Trace::SetTraceCallback(nullptr);
  Trace::ReturnTrace();
}

bool HasNal(const Output::Frame& f, int type) {
  for (uint8_t t : f.types) {
    if (t == type) return true;
  }
  return false;
}

TEST(H264Encoder, KeyFrameRequestGivesAnIdrAfterSpsAndPps) {
  const VideoCodec settings = Settings(320, 240);
  H264Encoder encoder;
  Output out;
  ASSERT_EQ(0, encoder.InitEncode(&settings, 1, 1200));
  encoder.RegisterEncodeCompleteCallback(&out);
  for (int i = 0; i < 3; ++i) encoder.Encode(Pattern(320, 240, i), nullptr, nullptr);
  EXPECT_FALSE(out.frames.back().key);
  // The key request is second in the list, so the encoder has to search all entries and not just
  // the first.
  const std::vector<VideoFrameType> key = {kDeltaFrame, kKeyFrame};
  encoder.Encode(Pattern(320, 240, 3), nullptr, &key);
  const Output::Frame& f = out.frames.back();
  EXPECT_TRUE(f.key);
  // Guards the indexing below. The IDR is searched for rather than expected at a fixed place,
  // since other units may stand between it and the PPS.
  ASSERT_GE(f.types.size(), 3u);
  EXPECT_EQ(7, f.types[0]);  // SPS
  EXPECT_EQ(8, f.types[1]);  // PPS
  EXPECT_TRUE(HasNal(f, 5));
}

TEST(H264Encoder, NewFrameSizeReopensUnlessTheConfigurationIsFixed) {
  for (bool fixed : {false, true}) {
    VideoCodec settings = Settings(640, 480);
    settings.fixedConfiguration = fixed;
    H264Encoder encoder;
    Output out;
    ASSERT_EQ(0, encoder.InitEncode(&settings, 1, 1200));
    encoder.RegisterEncodeCompleteCallback(&out);
    // Two pictures at the configured size come first, so the third would be a delta frame if the
    // size change didn't force a key frame.
    encoder.Encode(Pattern(640, 480, 0), nullptr, nullptr);
    encoder.Encode(Pattern(640, 480, 1), nullptr, nullptr);
    encoder.Encode(Pattern(320, 240, 2), nullptr, nullptr);
    H264EncoderParameters p;
    ASSERT_TRUE(encoder.Parameters(&p));
    if (!fixed) {
      EXPECT_EQ(320, p.width);
      ASSERT_EQ(3u, out.frames.size());
      EXPECT_TRUE(out.frames[2].key);
      EXPECT_TRUE(HasNal(out.frames[2], 5));
      EXPECT_EQ(320u, out.frames[2].width);
    } else {
      // With a fixed configuration the smaller picture produces no output and the encoder keeps
      // its 640 width.
      EXPECT_EQ(640, p.width);
      EXPECT_EQ(2u, out.frames.size());
    }
  }
}

TEST(H264Encoder, StartCodesStayOnlyInTheRecordingMode) {
  for (VideoCodecMode mode : {kRealtimeVideo, kScreensharing, kRecordingStream}) {
    const VideoCodec settings = Settings(320, 240, 15, mode);
    H264Encoder encoder;
    Output out;
    ASSERT_EQ(0, encoder.InitEncode(&settings, 1, 1200));
    encoder.RegisterEncodeCompleteCallback(&out);
    // Screen sharing's tuning looks ahead: its first picture comes later.
    for (int i = 0; i < 60 && out.frames.empty(); ++i) encoder.Encode(Pattern(320, 240, i), nullptr, nullptr);
    ASSERT_FALSE(out.frames.empty());
    const Output::Frame& f = out.frames[0];
    size_t total = 0;
    for (size_t i = 0; i < f.offsets.size(); ++i) {
      const uint8_t* nal = f.bytes.data() + f.offsets[i];
      // Matches both the 00 00 01 and 00 00 00 01 forms. A bare unit can't match, because its
      // first byte is a NAL header with a non-zero type.
      const bool startCode = f.lengths[i] >= 4 && nal[0] == 0 && nal[1] == 0 && (nal[2] == 1 || nal[3] == 1);
      EXPECT_EQ(mode == kRecordingStream, startCode) << mode << " nal " << i;
      // Units must lie back to back: each starts where the previous ended, and together they fill
      // the buffer without gaps.
      EXPECT_EQ(total, f.offsets[i]);
      total += f.lengths[i];
    }
    EXPECT_EQ(total, f.bytes.size());
  }
}

TEST(H264Encoder, RateUpdatesFollowTheirLimits) {
  VideoCodec settings = Settings(320, 240, 30);
  settings.startBitrate = 800;
  H264Encoder encoder;
  Output out;
  EXPECT_EQ(-7, encoder.SetRates(2000, 60, 300, 1500));
  ASSERT_EQ(0, encoder.InitEncode(&settings, 1, 1200));
  encoder.RegisterEncodeCompleteCallback(&out);
  ASSERT_EQ(0, encoder.SetRates(2000, 60, 300, 1500));
  // x264 takes a new configuration with the next picture.
  encoder.Encode(Pattern(320, 240, 0), nullptr, nullptr);
  H264EncoderParameters p;
  ASSERT_TRUE(encoder.Parameters(&p));
  // The 2000 asked for is cut to the maximum of 1500. The buffer follows the bitrate and the VBV
  // peak is one and a half times it: 1500 * 3 / 2 = 2250.
  EXPECT_EQ(1500, p.bitrateKbit);
  EXPECT_EQ(1500, p.vbvBufferKbit);
  EXPECT_EQ(2250, p.vbvMaxKbit);
  // The 60 fps asked for stays at the configured 30, and the key frame interval runs from one to
  // two seconds of that rate, 30 to 60 pictures.
  EXPECT_EQ(30, p.fpsNum);
  EXPECT_EQ(30, p.frameRate);
  EXPECT_EQ(30, p.keyintMin);
  EXPECT_EQ(60, p.keyintMax);
  ASSERT_EQ(0, encoder.SetRates(100, 5, 300, 1500));
  encoder.Encode(Pattern(320, 240, 1), nullptr, nullptr);
  ASSERT_TRUE(encoder.Parameters(&p));
  // Limits apply downwards too: 5 fps is raised to 9 and 100 kbit to the minimum of 300. A rate of
  // 0 is refused outright rather than raised.
  EXPECT_EQ(9, p.frameRate);
  EXPECT_EQ(300, p.bitrateKbit);
  EXPECT_EQ(-4, encoder.SetRates(1000, 0, 300, 1500));
}

// A stream whose parameter set is beyond the decoder's limit is refused
// before libavcodec sizes anything for it (as one access unit or with its
// sets in units of their own), and the next stream within the limit plays.
TEST(H264Decoder, PicturesBeyondTheLimitAreRefusedUntilASmallerSetComes) {
  const VideoCodec settings = Settings(320, 240);
  H264Encoder encoder;
  Output out;
  ASSERT_EQ(0, encoder.InitEncode(&settings, 1, 1200));
  ASSERT_EQ(0, encoder.RegisterEncodeCompleteCallback(&out));
  I420VideoFrame frame = Pattern(320, 240, 0);
  ASSERT_EQ(0, encoder.Encode(frame, nullptr, nullptr));
  ASSERT_EQ(1u, out.frames.size());
  const Output::Frame& good = out.frames[0];
  // The encoder's real PPS goes with the forged SPS, so the size in the SPS is what the cases
  // vary.
  std::string pps;
  for (size_t i = 0; i < good.offsets.size(); ++i) {
    if (good.types[i] == 8) pps.assign(reinterpret_cast<const char*>(good.bytes.data()) + good.offsets[i], good.lengths[i]);
  }
  ASSERT_FALSE(pps.empty());
  // The explicit length is needed: the literal starts with a zero byte and would otherwise give an
  // empty string.
  const std::string sc("\x00\x00\x00\x01", 4);
  auto decode = [](H264Decoder& d, std::string unit) {
    // Eight zero bytes follow the data, counted in `_size` but not in `_length`. They are added
    // before the pointer is taken, since appending may move the string's storage.
    unit.append(8, '\0');
    EncodedImage image;
    image._buffer = reinterpret_cast<uint8_t*>(unit.data());
    image._length = unit.size() - 8;
    image._size = unit.size();
    return d.Decode(image, false, nullptr, nullptr, 0);
  };
  struct Case {
    int width, height;
    bool refused;
  };
  // The cases pin down two limits. 4112x1088 has a smaller area than the accepted 4096x2304, so it
  // fails on its side; 4096x4096 has accepted sides, so it fails on its area. Both orientations of
  // the largest size pass.
  const Case cases[] = {{16000, 16000, true}, {4112, 1088, true}, {4096, 4096, true}, {4096, 2304, false},
                        {2304, 4096, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    for (bool apart : {false, true}) {
      H264Decoder decoder;
      Pictures pictures;
      ASSERT_EQ(0, decoder.InitDecode(&settings, 1));
      ASSERT_EQ(0, decoder.RegisterDecodeCompleteCallback(&pictures));
      const std::string sets = sc + qortest::ForgedSps(c.width, c.height) + sc + pps;
      const std::string slice = sc + qortest::ForgedIdr();
      int32_t result;
      if (apart) {
        // Parameter sets on their own don't raise the size error; it's due when the slice that
        // uses them arrives.
        EXPECT_NE(kVideoCodecErrSize, decode(decoder, sets));
        result = decode(decoder, slice);
      } else {
        result = decode(decoder, sets + slice);
      }
      // Only the size error counts as a refusal. A forged slice within the limit may still fail to
      // decode for another reason.
      EXPECT_EQ(c.refused, result == kVideoCodecErrSize) << result;
      if (c.refused) {
        EXPECT_TRUE(pictures.frames.empty());
      }
      // An accepted forged slice may or may not have given a picture, so the next one is counted
      // from here. The same decoder is used on purpose: a refusal must not outlast the next valid
      // parameter set.
      const size_t before = pictures.frames.size();
      const std::vector<uint8_t> next = good.AnnexB();
      EXPECT_EQ(0, decode(decoder, std::string(next.begin(), next.end())));
      ASSERT_EQ(before + 1, pictures.frames.size());
      EXPECT_EQ(320, pictures.frames.back().width());
    }
  }
}

TEST(VideoCodecDatabase, GivesH264ForTypesTwoAndFour) {
  EXPECT_NE(nullptr, VideoCodecDatabase::CreateEncoder(kVideoCodecH264));
  EXPECT_NE(nullptr, VideoCodecDatabase::CreateDecoder(kVideoCodecH264High));
  // Types without a coder give null instead of falling back to H.264.
  EXPECT_EQ(nullptr, VideoCodecDatabase::CreateEncoder(kVideoCodecI420));
  EXPECT_EQ(nullptr, VideoCodecDatabase::CreateDecoder(kVideoCodecUnknown));
}

}  // namespace
