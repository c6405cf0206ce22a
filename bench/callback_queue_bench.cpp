// The client object's two queues: 10,000 records through each to a member
// that notes the arrival time, next to 10,000 direct calls of that member on
// one thread. Reports events per second and the median latency from queuing
// to the member.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "client/CallBackEvent.h"
#include "client/ClientQor.h"

namespace {

using Clock = std::chrono::steady_clock;
using quvsdk::CCallBackEvent;
using quvsdk::CClientQor;

constexpr uint32_t kCode = 9901;
constexpr int kRecords = 10000;

std::mutex g_lock;
std::condition_variable g_cond;
std::vector<Clock::time_point> g_queued(kRecords);
std::vector<double> g_latencyUs;  // guarded by g_lock

// The member: notes when the record arrived.
void NoteArrival(uint32_t serial) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> guard(g_lock);
  g_latencyUs.push_back(std::chrono::duration<double, std::micro>(now - g_queued[serial]).count());
  if (g_latencyUs.size() == kRecords) g_cond.notify_all();
}

void Proc(CClientQor*, CCallBackEvent& event) { NoteArrival(event.clientNo); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

template <typename Queue>
void Run(benchmark::State& state, Queue queue) {
  CClientQor::SetEventProcForTest(kCode, &Proc);
  std::vector<double> medians;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_latencyUs.clear();
    }
    for (uint32_t i = 0; i < kRecords; ++i) {
      CCallBackEvent event;
      event.code = kCode;
      event.clientNo = i;
      g_queued[i] = Clock::now();
      queue(event);
    }
    std::unique_lock<std::mutex> guard(g_lock);
    g_cond.wait(guard, [] { return g_latencyUs.size() == kRecords; });
    medians.push_back(Median(g_latencyUs));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["median_latency_us"] = Median(medians);
}

void BM_DirectCalls(benchmark::State& state) {
  Run(state, [](CCallBackEvent& event) { Proc(nullptr, event); });
}

void BM_CallBackQueue(benchmark::State& state) {
  CClientQor& client = CClientQor::instance();
  Run(state, [&](CCallBackEvent& event) {
    client.InsertCallBackQueue(event);
    client.StartCallBackDelivery();
  });
}

void BM_ReceiveMsgQueue(benchmark::State& state) {
  CClientQor& client = CClientQor::instance();
  client.StartReceiveThread();
  Run(state, [&](CCallBackEvent& event) { client.InsertReceiveMsgCallbackQueue(event); });
  client.RequestReceiveThreadStop();
  client.WaitReceiveThreadStopped();
}

BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallBackQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveMsgQueue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
