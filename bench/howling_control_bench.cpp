// Howling control per 10 ms frame at 16 kHz (analysis, with its spectral
// block every sixth frame, and processing through six active notches),
// next to a single biquad pass over the same frame (the baseline): the
// ratio is what the audio capture thread pays every 10 ms for it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HowlingControl.h"

namespace {

using namespace vantor_rtc;

constexpr int kFrame = 160;
constexpr int kFrames = 60;  // ten blocks of loud noise, replayed

std::vector<std::vector<float>> Noise() {
  std::vector<std::vector<float>> frames(kFrames, std::vector<float>(kFrame));
  uint32_t seed = 1;
  for (auto& f : frames) {
    for (float& v : f) {
      seed = seed * 1664525u + 1013904223u;
      v = 2000.0f * (static_cast<float>(seed >> 8) / (1u << 24) * 2 - 1);
    }
  }
  return frames;
}

void HowlingAnalyzeAndProcessSixNotches(benchmark::State& state) {
  HowlingHandle* h = nullptr;
  HowlingControl_Create(&h);
  HowlingControl_Init(h, 16000);
  // Six bins once confirmed as howling keep their notches through noise.
  for (int bin : {40, 64, 100, 150, 220, 300}) h->binHistory[bin] = 1;
  const auto frames = Noise();
  std::vector<float> out(kFrame);
  for (const auto& f : frames) {
    HowlingControl_Analyze(h, f.data());
    HowlingControl_Process(h, f.data(), out.data());
  }
  if (h->bank->active().count != 6) state.SkipWithError("not six notches");
  size_t i = 0;
  for (auto _ : state) {
    const auto& f = frames[i++ % frames.size()];
    HowlingControl_Analyze(h, f.data());
    HowlingControl_Process(h, f.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  HowlingControl_Free(h);
  state.SetItemsProcessed(state.iterations());
}

void SingleBiquadPass(benchmark::State& state) {
  HowlingNotch n;
  HowlingDesignNotch(64, 16000, &n);
  const auto frames = Noise();
  std::vector<float> out(kFrame);
  size_t i = 0;
  for (auto _ : state) {
    const auto& f = frames[i++ % frames.size()];
    float w1 = n.w1, w2 = n.w2;
    for (int k = 0; k < kFrame; ++k) {
      const float w = f[static_cast<size_t>(k)] - n.a1 * w1 - n.a2 * w2;
      out[static_cast<size_t>(k)] = n.b0 * w + n.b1 * w1 + n.b2 * w2;
      w2 = w1;
      w1 = w;
    }
    n.w1 = w1;
    n.w2 = w2;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(SingleBiquadPass);
BENCHMARK(HowlingAnalyzeAndProcessSixNotches);

// Prints the howling control's cost as a multiple of the biquad pass of
// the same run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const double perFrame = r.GetAdjustedRealTime();
      if (r.benchmark_name() == "SingleBiquadPass") baseline_ = perFrame;
      else if (baseline_ > 0) ratio_ = perFrame / baseline_, perFrame_ = perFrame;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("Howling control per 10 ms frame at 16 kHz with six notches: %.0f ns, %.1f times a single biquad pass\n",
                perFrame_, ratio_);
  }

 private:
  double baseline_ = 0, ratio_ = 0, perFrame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
