// Nanoseconds per audio frame through the core's frame trampoline to the
// application's handler, next to calling the same handler directly.
#include <benchmark/benchmark.h>

#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/QorCallbackTables.h"
#include "servicecore/CoreCallbackTable.h"

namespace {

int g_sink = 0;

void OnAudio(const char* callid, const void* data, int length, int sampleRate, int channels, int flag) {
  benchmark::DoNotOptimize(callid);
  benchmark::DoNotOptimize(data);
  g_sink += length + sampleRate + channels + flag;
}

using AudioSlot = void (*)(vantor::ServiceCore*, const char*, const void*, int, int, int, int);

void BM_FrameTrampoline(benchmark::State& state) {
  vantor::CoreCallbackTable table;
  vantor::BuildCoreCallbackTable(&table);
  vantor::g_cbInterface.onAudioData = &OnAudio;
  auto slot = vantor::CoreSlotAs<AudioSlot>(table.slot[95]);
  benchmark::DoNotOptimize(slot);
  char frame[320] = {};
  for (auto _ : state) slot(nullptr, "call-1", frame, 320, 16000, 1, 1);
  vantor::g_cbInterface.onAudioData = nullptr;
  benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_FrameTrampoline);

// Baseline: the handler through a pointer, as the trampoline finally calls it.
void BM_DirectHandler(benchmark::State& state) {
  auto fn = &OnAudio;
  benchmark::DoNotOptimize(fn);
  char frame[320] = {};
  for (auto _ : state) fn("call-1", frame, 320, 16000, 1, 1);
  benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_DirectHandler);

}  // namespace

BENCHMARK_MAIN();
