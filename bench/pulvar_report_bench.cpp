// Telemetry reports per second through the kit's manager into the library's
// sink, next to writing the same key event to the sink directly. Run with
// one thread and with four (reports come from the SDK's response thread and
// the renderer thread at once).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "native/pulvar/CPulvarMgr.h"
#include "pulvar/PulvarSDK.h"

namespace {

void BM_ManagerInteractive(benchmark::State& state) {
  for (auto _ : state) pulvar::CPulvarMgr::GetInstance()->PulvarInteractive("uuid-1", "88001", 7, "900001");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagerInteractive)->Threads(1)->Threads(4)->UseRealTime();

// Baseline: the same nine values, already built, straight into the sink.
void BM_SinkDirect(benchmark::State& state) {
  const std::string extra = "{\"category\":7,\"target_id\":\"900001\",\"userId\":\"88001\",\"uuid\":\"uuid-1\"}\n";
  for (auto _ : state) {
    pulvarsdk::KeyEvent::sendEvent("zud_QorUiKit", "interactive", "pulvar::CPulvarMgr::PulvarInteractive", 116,
                                   "interactive", 3020010, 0, "", extra);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SinkDirect)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/qor_pulvar_bench_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string sink = std::string(dir) + "/pulvar.jsonl";
  setenv("QOR_PULVAR_SINK", sink.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(sink.c_str());
  rmdir(dir);
  return 0;
}
