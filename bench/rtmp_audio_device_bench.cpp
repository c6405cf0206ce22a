// The live kit's audio output: one 10-ms NeedMorePlayData at 44.1 kHz
// stereo, at tempo 1.2 (through the time-stretcher) next to tempo 1.0 (the
// baseline, measured in the same run). Prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "rtmp_audio_device.h"

namespace {

// Times the device's playback callback on a synthetic track that fills the buffer on demand and
// reports its own speed. Benchmark argument 0 selects speed 1.0 and argument 1 selects 1.2; the
// reporter stores each case's time in gNsAt, and main divides the two.
struct Track : vantor_live_kit::AVAudioTrackCallback {
  float speed = 1.0f;
  int phase = 0;
  int PullAudioData(char* buffer, int* rate, int* channels, float* s) override {
    *rate = 44100;
    *channels = 2;
    *s = speed;
    auto* out = reinterpret_cast<int16_t*>(buffer);
    for (int i = 0; i < 882; ++i, ++phase) out[i] = static_cast<int16_t>((phase * 37) % 20000 - 10000);
    // The return value counts bytes: 882 samples of 2 bytes are 441 stereo frames, 10 ms at 44100
    // Hz.
    return 1764;
  }
};

double gNsAt[2] = {0, 0};

void BM_NeedMorePlayData(benchmark::State& state) {
  vantor_live_kit::VantorRtmpAudioDevice device;
  Track track;
  track.speed = state.range(0) == 0 ? 1.0f : 1.2f;
  device.ConnectTrack(&track);
  std::vector<int16_t> out(480);
  uint32_t n = 0;
  for (auto _ : state) {
    device.NeedMorePlayData(480, 1, 48000, out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  device.StopPlayback();
}
BENCHMARK(BM_NeedMorePlayData)->Arg(0)->Arg(1)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // The argument follows a slash in the name, so "/1" picks the 1.2 case.
      const bool fast = r.benchmark_name().find("/1") != std::string::npos;
      gNsAt[fast ? 1 : 0] = r.GetAdjustedRealTime();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Slot 0 stays zero if a filter leaves out the baseline, and then no ratio is printed.
  if (gNsAt[0] > 0) std::printf("tempo 1.2 / tempo 1.0 per 10-ms call: %.2f\n", gNsAt[1] / gNsAt[0]);
  benchmark::Shutdown();
  return 0;
}
