// Encode and decode frames per second through H264Encoder / H264Decoder at
// 640x480 and 1280x720, next to libx264 and libavcodec called directly with
// the same settings (the baseline): the ratio is the wrappers' own cost.
// The coders work on threads of their own, so every figure is wall time;
// the ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <x264.h>
}

#include "webrtc/h264_coder.h"

namespace {

using namespace vantor_rtc;

// Only luma is written: each value is the low eight bits of (x + 3n) ^ y, so each step of n shifts
// the pattern before the XOR by three pixels and gives the encoder motion to code. With n = 1, x =
// 2, y = 4 the pixel is 5 ^ 4 = 1. Indexing by y * w + x relies on the luma stride being w, as
// passed to CreateEmptyFrame.
I420VideoFrame Picture(int w, int h, int n) {
  I420VideoFrame f;
  f.CreateEmptyFrame(w, h, w, (w + 1) / 2, (w + 1) / 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) f.buffer(kYPlane)[y * w + x] = static_cast<uint8_t>((x + 3 * n) ^ y);
  }
  return f;
}

// Shared by the wrapper and the direct runs, so a change here moves both sides of the encode
// ratio. A width of 1280 gives a start rate of 1100 and a maximum of 2200; 640 gives 500 and 1000.
VideoCodec Settings(int w, int h) {
  VideoCodec c;
  c.width = static_cast<uint16_t>(w);
  c.height = static_cast<uint16_t>(h);
  c.startBitrate = w >= 1280 ? 1100 : 500;
  c.maxBitrate = c.startBitrate * 2;
  c.maxFramerate = 15;
  return c;
}

struct Keep : EncodedImageCallback, DecodedImageCallback {
  // Rebuilds the picture as an Annex B stream: each fragment is copied behind a 00 00 00 01 start
  // code. The bytes are copied, so the entries in stream do not depend on the encoder's buffer
  // after the callback returns.
  int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo*, const RTPFragmentationHeader* f) override {
    last.clear();
    for (size_t i = 0; i < f->fragmentationVectorSize(); ++i) {
      last.insert(last.end(), {0, 0, 0, 1});
      last.insert(last.end(), image._buffer + f->fragmentationOffset[i],
                  image._buffer + f->fragmentationOffset[i] + f->fragmentationLength[i]);
    }
    stream.push_back(last);
    return 0;
  }
  // Decoded pictures are dropped; the decode runs need only the callback to be in place.
  int32_t Decoded(I420VideoFrame&) override { return 0; }
  std::vector<uint8_t> last;
  std::vector<std::vector<uint8_t>> stream;
};

void WrapperEncode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  H264Encoder encoder;
  Keep keep;
  const VideoCodec settings = Settings(w, h);
  encoder.InitEncode(&settings, 1, 1200);
  encoder.RegisterEncodeCompleteCallback(&keep);
  std::vector<I420VideoFrame> frames;
  // Eight pictures are made before the loop and then cycled, which keeps the cost of drawing them
  // out of the timing.
  for (int i = 0; i < 8; ++i) frames.push_back(Picture(w, h, i));
  int n = 0;
  for (auto _ : state) encoder.Encode(frames[n++ % 8], nullptr, nullptr);
  state.SetItemsProcessed(state.iterations());
}
// The two arguments arrive as range(0) and range(1) and also form the key by which PrintRatios
// pairs runs, so the Direct benchmark needs the same sizes.
BENCHMARK(WrapperEncode)->Args({640, 480})->Args({1280, 720})->UseRealTime()->Unit(benchmark::kMillisecond);

void DirectEncode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const VideoCodec s = Settings(w, h);
  x264_param_t param;
  // The preset call fills the whole structure, so it must come before the single fields below,
  // which would otherwise be overwritten.
  x264_param_default_preset(&param, "veryfast", "zerolatency");
  x264_param_apply_profile(&param, "baseline");
  param.i_width = w;
  param.i_height = h;
  param.i_fps_num = 15;
  param.i_fps_den = 1;
  param.i_slice_max_size = 1300;
  param.b_annexb = 1;
  param.i_level_idc = 40;
  param.i_log_level = X264_LOG_NONE;
  param.rc.i_rc_method = X264_RC_ABR;
  param.rc.i_bitrate = static_cast<int>(s.startBitrate);
  // The buffer holds one second at the target rate, and the peak is one and a half times it: 500
  // kbit and 750 kbit/s at 640x480.
  param.rc.i_vbv_buffer_size = param.rc.i_bitrate;
  param.rc.i_vbv_max_bitrate = param.rc.i_bitrate * 3 / 2;
  param.i_keyint_min = 15;
  // At 15 frames per second, key frames are at most two seconds apart.
  param.i_keyint_max = 30;
  x264_t* enc = x264_encoder_open(&param);
  std::vector<I420VideoFrame> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(Picture(w, h, i));
  int n = 0;
  // Sized as one raw I420 picture, 460,800 bytes at 640x480, and reused for each frame.
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
  for (auto _ : state) {
    x264_picture_t in, pic;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    I420VideoFrame& f = frames[n % 8];
    for (int p = 0; p < 3; ++p) {
      // The picture only borrows the frame's planes, so there is nothing for x264 to free.
      in.img.plane[p] = f.buffer(p);
      in.img.i_stride[p] = f.stride(p);
    }
    // The timestamp must keep rising, so n runs on and is wrapped only when it picks a frame.
    in.i_pts = n++;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_encode(enc, &nals, &count, &in, &pic) > 0) {
      size_t length = 0;
      for (int i = 0; i < count; ++i) {
        std::memcpy(out.data() + length, nals[i].p_payload, static_cast<size_t>(nals[i].i_payload));
        length += static_cast<size_t>(nals[i].i_payload);
      }
    }
  }
  x264_encoder_close(enc);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DirectEncode)->Args({640, 480})->Args({1280, 720})->UseRealTime()->Unit(benchmark::kMillisecond);

// Encodes 30 successive pictures outside the timed loops, one entry per encoder callback. The
// result can be empty, and both decode runs test for that before they take n modulo its size.
std::vector<std::vector<uint8_t>> Stream(int w, int h) {
  H264Encoder encoder;
  Keep keep;
  const VideoCodec settings = Settings(w, h);
  encoder.InitEncode(&settings, 1, 1200);
  encoder.RegisterEncodeCompleteCallback(&keep);
  for (int i = 0; i < 30; ++i) encoder.Encode(Picture(w, h, i), nullptr, nullptr);
  return keep.stream;
}

void WrapperDecode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto stream = Stream(w, h);
  if (stream.empty()) {
    state.SkipWithError("the encoder gave no stream");
    return;
  }
  const VideoCodec settings = Settings(w, h);
  Keep keep;
  std::unique_ptr<H264Decoder> decoder;
  size_t n = 0;
  for (auto _ : state) {
    // True on the first iteration too, which is what creates the decoder. Its set-up falls inside
    // the timed loop, as it does in DirectDecode.
    if (n % stream.size() == 0) {
      // Each pass starts from the stream's key frame.
      decoder = std::make_unique<H264Decoder>();
      decoder->InitDecode(&settings, 1);
      decoder->RegisterDecodeCompleteCallback(&keep);
    }
    const auto& bytes = stream[n++ % stream.size()];
    EncodedImage image;
    // The image points into stream, which keeps ownership of the bytes.
    image._buffer = const_cast<uint8_t*>(bytes.data());
    image._length = bytes.size();
    decoder->Decode(image, false, nullptr, nullptr, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WrapperDecode)->Args({640, 480})->Args({1280, 720})->UseRealTime()->Unit(benchmark::kMillisecond);

void DirectDecode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto stream = Stream(w, h);
  if (stream.empty()) {
    state.SkipWithError("the encoder gave no stream");
    return;
  }
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::vector<uint8_t> input;
  size_t n = 0;
  for (auto _ : state) {
    if (n % stream.size() == 0) {
      if (ctx != nullptr) avcodec_free_context(&ctx);
      const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
      ctx = avcodec_alloc_context3(codec);
      ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
      avcodec_open2(ctx, codec, nullptr);
    }
    const auto& bytes = stream[n++ % stream.size()];
    input.assign(bytes.begin(), bytes.end());
    // libavcodec may read past the end of the data, so zeroed padding follows it; packet->size
    // below still counts the real bytes only.
    input.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet->data = input.data();
    packet->size = static_cast<int>(bytes.size());
    // A packet that yields no picture is passed over without stopping the run.
    if (avcodec_send_packet(ctx, packet) >= 0 && avcodec_receive_frame(ctx, frame) >= 0) av_frame_unref(frame);
  }
  avcodec_free_context(&ctx);
  av_frame_free(&frame);
  av_packet_free(&packet);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DirectDecode)->Args({640, 480})->Args({1280, 720})->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each run's wall time per frame, by name and size, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    // Times are per iteration in milliseconds, the unit set on each benchmark. A later report for
    // the same name and size replaces the earlier one.
    for (const Run& run : reports) seconds_[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(reports);
  }
  // Call it after the benchmarks have run. The ratio is direct time over wrapper time, so 3 ms
  // against 4 ms prints 0.750x, and a value below 1 means the wrapper is slower.
  void PrintRatios() {
    for (const char* step : {"Encode", "Decode"}) {
      for (const auto& [size, wrapper] : seconds_[std::string("Wrapper") + step]) {
        const auto direct = seconds_[std::string("Direct") + step].find(size);
        // Skips a size with no direct counterpart, as when a filter left it out, and avoids
        // dividing by zero.
        if (direct == seconds_[std::string("Direct") + step].end() || wrapper <= 0) continue;
        std::printf("%s %s: wrapper %.2f ms/frame, direct (baseline) %.2f ms/frame, rate ratio %.3fx\n", step,
                    size.c_str(), wrapper, direct->second, direct->second / wrapper);
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
