// Watermark Apply per 640x480 I420 frame through vie_watermark (an image
// at a corner, and a line of text), next to the plain copy of the frame
// into the filter's input buffer and back out of an output frame (the
// baseline): the ratio is what the filter graph itself costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "webrtc/vie_watermark.h"

namespace {

using vantor_rtc::WaterMarkInfo;
using vantor_rtc::vie_watermark;

constexpr int kWidth = 640, kHeight = 480;
constexpr size_t kFrameBytes = kWidth * kHeight * 3 / 2;

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> f(kFrameBytes);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 7);
  return f;
}

// A 40x20 red image in a temporary folder, kept for the run.
const std::string& RedImage() {
  static const std::string path = [] {
    char dir[] = "/tmp/watermark-bench-XXXXXX";
    std::string p = std::string(mkdtemp(dir)) + "/red.ppm";
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fprintf(f, "P6\n40 20\n255\n");
    for (int i = 0; i < 40 * 20; ++i) std::fputc(255, f), std::fputc(0, f), std::fputc(0, f);
    std::fclose(f);
    return p;
  }();
  return path;
}

WaterMarkInfo Image() {
  WaterMarkInfo w{};
  std::strcpy(w.imagepath, RedImage().c_str());
  std::strcpy(w.startposition, "bottomright");
  w.x = 10;
  w.y = 20;
  w.flag = 0;
  return w;
}

WaterMarkInfo Text() {
  WaterMarkInfo w{};
  std::strcpy(w.fontfile, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  std::strcpy(w.fontcolor, "white");
  std::strcpy(w.text, "Classroom 7: it's live");
  w.fontsize = 24;
  w.x = 10;
  w.y = 10;
  w.flag = 1;
  return w;
}

void Apply(benchmark::State& state, const WaterMarkInfo& info) {
  auto filter = vie_watermark::Create(info, kWidth, kHeight);
  if (!filter) {
    state.SkipWithError("no filter");
    return;
  }
  std::vector<uint8_t> frame = Frame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter->Apply(frame.data(), kWidth, kHeight));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void WatermarkApplyImage(benchmark::State& state) { Apply(state, Image()); }
void WatermarkApplyText(benchmark::State& state) { Apply(state, Text()); }

// The copies Apply makes around the graph: the frame into the input
// buffer, the three planes of the output back into the frame.
void PlainI420CopyInAndOut(benchmark::State& state) {
  std::vector<uint8_t> frame = Frame(), input(kFrameBytes), output(kFrameBytes);
  const size_t luma = kWidth * kHeight, chroma = luma / 4;
  for (auto _ : state) {
    std::memcpy(input.data(), frame.data(), kFrameBytes);
    benchmark::ClobberMemory();
    std::memcpy(frame.data(), output.data(), luma);
    std::memcpy(frame.data() + luma, output.data() + luma, chroma);
    std::memcpy(frame.data() + luma + chroma, output.data() + luma + chroma, chroma);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(PlainI420CopyInAndOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(WatermarkApplyImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(WatermarkApplyText)->Unit(benchmark::kMicrosecond);

// Prints each Apply form as a ratio to the plain copy of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const double perFrame = r.GetAdjustedRealTime();
      if (r.benchmark_name() == "PlainI420CopyInAndOut") baseline_ = perFrame;
      else if (baseline_ > 0) ratios_.push_back(r.benchmark_name() + ": " + std::to_string(perFrame / baseline_));
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("Apply per 640x480 frame as a multiple of the plain I420 copy in and out:\n");
    for (const std::string& line : ratios_) std::printf("  %s\n", line.c_str());
  }

 private:
  double baseline_ = 0;
  std::vector<std::string> ratios_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
