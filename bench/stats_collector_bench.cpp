// Building and serialising a statistics report under the collector's lock
// with 4 and with 40 registered voice channels (sampled once), next to
// serialising an already built message of the same size (the baseline):
// the ratio is how much longer other callers wait on the lock than the
// bytes alone take.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/io/coded_stream.h>

#include "MediaStatisticsData.pb.h"
#include "StatsCollector.h"
#include "devices/VirtualDevices.h"
#include "webrtc/voice_engine.h"

namespace {

// A voice engine with `n` channels registered both ways and sampled.
struct Setup {
  explicit Setup(int n) {
    devices::SetMicrophones({devices::AudioDevice{"mic", "mic-1", "", 440, 0.5}});
    voe = vantor_rtc::VoiceEngine::Create();
    base = vantor_rtc::VoEBase::GetInterface(voe);
    base->Init();
    stats = std::make_unique<StatsCollector>(int64_t{1} << 40);
    stats->SetVoiceEngine(voe);
    for (int i = 0; i < n / 2; ++i) {
      const int ch = base->CreateChannel();
      stats->AddAudioSendChannel(ch);
      stats->AddAudioReceiveChannel(ch);
    }
    stats->SampleNow(0);
  }
  ~Setup() {
    stats.reset();
    base->Terminate();
    base->Release();
    vantor_rtc::VoiceEngine::Delete(voe);
  }
  vantor_rtc::VoiceEngine* voe;
  vantor_rtc::VoEBase* base;
  std::unique_ptr<StatsCollector> stats;
};

void BuildUnderLock(benchmark::State& state) {
  Setup setup(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    uint8_t* buffer = nullptr;
    int size = 0;
    if (setup.stats->GetStatsReports(0, "bench", &buffer, &size) != 0) state.SkipWithError("no report");
    benchmark::DoNotOptimize(buffer);
    setup.stats->DeletePbData(buffer);
  }
}

// The same report, built once, serialised into a buffer of its size.
void SerialiseBuilt(benchmark::State& state) {
  Setup setup(static_cast<int>(state.range(0)));
  uint8_t* buffer = nullptr;
  int size = 0;
  setup.stats->GetStatsReports(0, "bench", &buffer, &size);
  MediaStatisticsDataInner built;
  google::protobuf::io::CodedInputStream in(buffer, size);
  uint32_t length = 0;
  in.ReadVarint32(&length);
  built.ParseFromArray(buffer + in.CurrentPosition(), static_cast<int>(length));
  setup.stats->DeletePbData(buffer);
  for (auto _ : state) {
    std::vector<uint8_t> out(built.ByteSizeLong() + 8);
    built.SerializeToArray(out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(SerialiseBuilt)->Arg(4)->Arg(40);
BENCHMARK(BuildUnderLock)->Arg(4)->Arg(40);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      const std::string n = name.substr(name.find('/') + 1);
      if (name.rfind("SerialiseBuilt", 0) == 0) {
        baseline_[n] = r.GetAdjustedRealTime();
      } else if (baseline_.count(n) != 0) {
        lines_.push_back(n + " channels: " + std::to_string(r.GetAdjustedRealTime() / baseline_[n]));
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("A report built and serialised under the lock as a multiple of serialising it alone:\n");
    for (const std::string& l : lines_) std::printf("  %s\n", l.c_str());
  }

 private:
  std::map<std::string, double> baseline_;
  std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
