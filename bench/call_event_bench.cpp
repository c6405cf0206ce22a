// Call events to the application: 200 asynchronous events (a thread each)
// until the last has arrived, beside 200 direct calls of the same core entry
// in the same run, with the peak number of event threads running at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "call/QuvCallStateMachine.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 200;
constexpr int kRounds = 20;
constexpr int kSlotProceeding = 86;

// Atomic because the asynchronous events raise it from threads of their own while main polls it.
std::atomic<int> g_arrived{0};

void OnProceeding(const char*) { ++g_arrived; }

}  // namespace

int main() {
  vantor::SetUnInitializeWaitForTest(0);
  vantor::QorGeneralCallbacks table{};
  table.onCallProceeding = &OnProceeding;
  if (servicecoreInitialize(&table) != 0) return 1;
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  vantor::QuvCallStateMachine* machine = core->callStateMachine();
  using ProceedingFn = void (*)(vantor::ServiceCore*, const char*);
  // The slot holds an untyped entry, so ProceedingFn has to match the real signature; calling it
  // here runs the entry on this thread, with no event thread started.
  auto direct_entry = vantor::CoreSlotAs<ProceedingFn>(core->callbackSlot(kSlotProceeding));

  // Both start far above any real time, so the first round replaces them and the fastest of the 20
  // rounds remains.
  double direct_us = 1e18, async_us = 1e18;
  int peak = 0;
  for (int round = 0; round < kRounds; ++round) {
    g_arrived = 0;
    auto start = Clock::now();
    for (int i = 0; i < kEvents; ++i) direct_entry(core, "bench-call");
    direct_us = std::min(direct_us, std::chrono::duration<double, std::micro>(Clock::now() - start).count());

    // Back to zero so that nothing counted during the direct calls can end the wait below early.
    g_arrived = 0;
    start = Clock::now();
    for (int i = 0; i < kEvents; ++i) {
      machine->CallEvt_Proceeding("bench-call");
      // Sampled after each start and again while waiting, so a short spike between two samples can
      // be missed: the printed peak is a lower bound.
      peak = std::max(peak, machine->runningEventThreads());
    }
    while (g_arrived.load() < kEvents) {
      peak = std::max(peak, machine->runningEventThreads());
      std::this_thread::yield();
    }
    // Taken before the event threads are drained, so their exit is not timed; the drain keeps them
    // out of the next round's direct timing.
    async_us = std::min(async_us, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    while (machine->runningEventThreads() > 0) std::this_thread::yield();
  }
  std::printf("baseline: %d direct calls of the core entry: %.0f us\n", kEvents, direct_us);
  std::printf("%d asynchronous call events, a thread each, until the last arrived: %.0f us\n", kEvents, async_us);
  std::printf("ratio asynchronous / direct: %.1f; peak event threads at once: %d\n", async_us / direct_us, peak);
  unInitialize();
  return 0;
}
