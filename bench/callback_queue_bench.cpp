// The client object's two queues: 100,000 records through each to a member
// that notes the arrival time, next to 100,000 direct calls of that member on
// one thread, in the same run. Records per second are counted in wall time
// from the first record queued to the last one delivered (the work is done
// on other threads); the latency is the median from queuing to the member.
// Each figure is the median of five rounds.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "client/CallBackEvent.h"
#include "client/ClientQor.h"

namespace {

using Clock = std::chrono::steady_clock;
using quvsdk::CCallBackEvent;
using quvsdk::CClientQor;

constexpr uint32_t kCode = 9901;
constexpr int kRecords = 100000;
constexpr int kRounds = 5;

std::mutex g_lock;
std::condition_variable g_cond;
std::vector<Clock::time_point> g_queued(kRecords);
std::vector<double> g_latencyUs;  // guarded by g_lock
Clock::time_point g_last;         // guarded by g_lock

// The member: notes when the record arrived.
void NoteArrival(uint32_t serial) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> guard(g_lock);
  g_latencyUs.push_back(std::chrono::duration<double, std::micro>(now - g_queued[serial]).count());
  g_last = now;
  if (g_latencyUs.size() == kRecords) g_cond.notify_all();
}

void Proc(CClientQor*, CCallBackEvent& event) { NoteArrival(event.clientNo); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

struct Figure {
  double rate = 0;
  double latencyUs = 0;
};

template <typename Queue>
Figure Run(Queue queue) {
  std::vector<double> rates, latencies;
  for (int round = 0; round < kRounds; ++round) {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_latencyUs.clear();
      g_latencyUs.reserve(kRecords);
    }
    const auto start = Clock::now();
    for (uint32_t i = 0; i < kRecords; ++i) {
      CCallBackEvent event;
      event.code = kCode;
      event.clientNo = i;
      g_queued[i] = Clock::now();
      queue(event);
    }
    std::unique_lock<std::mutex> guard(g_lock);
    g_cond.wait(guard, [] { return g_latencyUs.size() == kRecords; });
    rates.push_back(kRecords / std::chrono::duration<double>(g_last - start).count());
    latencies.push_back(Median(g_latencyUs));
  }
  return {Median(rates), Median(latencies)};
}

}  // namespace

int main() {
  CClientQor::SetEventProcForTest(kCode, &Proc);
  CClientQor& client = CClientQor::instance();
  const Figure direct = Run([](CCallBackEvent& event) { Proc(nullptr, event); });
  const Figure callback = Run([&](CCallBackEvent& event) {
    client.InsertCallBackQueue(std::move(event));
    client.StartCallBackDelivery();
  });
  client.StartReceiveThread();
  const Figure receive = Run([&](CCallBackEvent& event) { client.InsertReceiveMsgCallbackQueue(std::move(event)); });
  client.RequestReceiveThreadStop();
  client.WaitReceiveThreadStopped();
  std::printf("direct calls on one thread (baseline): %10.0f records/s\n", direct.rate);
  std::printf("callback queue:      %10.0f records/s  ratio %.3fx (goal >= 0.2x)  median latency %.1f us\n",
              callback.rate, callback.rate / direct.rate, callback.latencyUs);
  std::printf("receive-message queue: %8.0f records/s  ratio %.3fx  median latency %.1f us\n", receive.rate,
              receive.rate / direct.rate, receive.latencyUs);
  return 0;
}
