// VP8Encoder::Encode() as a call runs it, at 320 x 240 and 640 x 480 (and,
// to show what a thread more costs, 1280 x 720), opened with 2 and 8 cores
// and with 4 and 8 above 640 x 480, beside the same encoder opened with one
// core (the baseline, one thread): each round hands the same picture to
// every encoder in turn, at the call's 15 pictures a second, so that all of
// them see the same load. Printed: the threads each runs, the median
// Encode() and its ratio to the baseline's.
//
// Usage: bench_vp8_coder [pictures, default 150] [--burners[=SECONDS]]
// (--burners: one spinning process per core beside the run, for the run
// or its first SECONDS).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench_burners.h"
#include "webrtc/system_wrappers.h"
#include "webrtc/vp8_coder.h"

namespace {

using namespace vantor_rtc;
using Clock = std::chrono::steady_clock;
constexpr int kFps = 15;

// A picture size with the bitrates the call's send-codec setter gives it
// (kbit/s: start, minimum, maximum), at 15 pictures a second, fixed.
struct Size {
  int width, height, start, minimum, maximum;
};

VideoCodec CallSettings(const Size& s) {
  VideoCodec c;
  c.codecType = kVideoCodecVP8;
  c.width = static_cast<uint16_t>(s.width);
  c.height = static_cast<uint16_t>(s.height);
  c.startBitrate = static_cast<uint32_t>(s.start);
  c.minBitrate = static_cast<uint32_t>(s.minimum);
  c.maxBitrate = static_cast<uint32_t>(s.maximum);
  c.maxFramerate = kFps;
  c.fixedConfiguration = true;
  return c;
}

// A camera's moving picture: a sweep with a block grid that shifts.
void Draw(I420VideoFrame* f, int n) {
  const int w = f->width(), h = f->height();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = f->buffer(kYPlane) + static_cast<size_t>(y) * f->stride(kYPlane);
    for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(((x + 3 * n) ^ y) + (((x / 16 + y / 16 + n) & 1) ? 40 : 0));
  }
  for (int p = 1; p < 3; ++p) {
    for (int y = 0; y < (h + 1) / 2; ++y) {
      uint8_t* row = f->buffer(p) + static_cast<size_t>(y) * f->stride(p);
      for (int x = 0; x < (w + 1) / 2; ++x) row[x] = static_cast<uint8_t>(96 + p * 24 + ((x + n) & 31));
    }
  }
  f->set_timestamp(static_cast<uint32_t>(n * (90000 / kFps)));
}

struct Drop : EncodedImageCallback {
  int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo*, const RTPFragmentationHeader*) override {
    bytes += image._length;
    return 0;
  }
  size_t bytes = 0;
};

struct Opened {
  int cores;
  VP8Encoder encoder;
  Drop sink;
  std::vector<double> ms;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void RunSize(const Size& size, const std::vector<int>& cores, int pictures, bool goal) {
  const int width = size.width, height = size.height;
  std::vector<std::unique_ptr<Opened>> encoders;
  for (int c : cores) {
    auto o = std::make_unique<Opened>();
    o->cores = c;
    const VideoCodec settings = CallSettings(size);
    if (o->encoder.InitEncode(&settings, c, 1200) != kVideoCodecOk) {
      std::printf("%dx%d: the encoder does not open with %d cores\n", width, height, c);
      return;
    }
    o->encoder.RegisterEncodeCompleteCallback(&o->sink);
    encoders.push_back(std::move(o));
  }
  I420VideoFrame picture;
  picture.CreateEmptyFrame(width, height, width, (width + 1) / 2, (width + 1) / 2);
  const std::vector<VideoFrameType> delta(1, kDeltaFrame);
  auto next = Clock::now();
  for (int n = 0; n < pictures; ++n) {
    Draw(&picture, n);
    // Each round starts with another encoder, so none always runs first.
    for (size_t i = 0; i < encoders.size(); ++i) {
      Opened& o = *encoders[(i + static_cast<size_t>(n)) % encoders.size()];
      const auto start = Clock::now();
      o.encoder.Encode(picture, nullptr, &delta);
      o.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    next += std::chrono::microseconds(1000000 / kFps);
    std::this_thread::sleep_until(next);
  }
  const double baseline = Median(encoders[0]->ms);
  std::printf("%dx%d at %d pictures/s, %d pictures, %d kbit/s:\n", width, height, kFps, pictures,
              size.start);
  for (const auto& o : encoders) {
    const double median = Median(o->ms);
    std::printf("  opened with %d core%s (%d thread%s): median Encode() %.2f ms", o->cores, o->cores > 1 ? "s" : "",
                VP8EncoderThreads(width, height, o->cores), VP8EncoderThreads(width, height, o->cores) > 1 ? "s" : "",
                median);
    if (o.get() == encoders[0].get()) {
      std::printf(" (baseline)\n");
    } else if (goal) {
      std::printf(", ratio to one thread %.2f (goal <= 1.5)\n", baseline > 0 ? median / baseline : 0);
    } else {
      std::printf(", ratio to one thread %.2f\n", baseline > 0 ? median / baseline : 0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double burn = benchburn::TakeBurnersOption(&argc, argv);
  const int cores = CpuInfo::DetectNumberOfCores();
  std::unique_ptr<benchburn::Burners> burners;
  if (burn >= 0) burners = std::make_unique<benchburn::Burners>(cores, burn);
  const int pictures = argc > 1 ? std::max(15, std::atoi(argv[1])) : 150;
  std::printf("VP8Encoder on %d cores%s, load average %.1f at the start\n", cores,
              burn < 0 ? "" : burn == 0 ? ", beside a burner per core" : ", beside a burner per core at first",
              benchburn::LoadAverage());
  RunSize({320, 240, 300, 200, 400}, {1, 2, 8}, pictures, true);
  RunSize({640, 480, 500, 350, 650}, {1, 2, 8}, pictures, true);
  RunSize({1280, 720, 1100, 950, 1250}, {1, 4, 8}, pictures, false);
  std::printf("load average %.1f at the end\n", benchburn::LoadAverage());
  return 0;
}
