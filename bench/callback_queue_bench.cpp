// The client object's two queues: 100,000 records through each to a member
// that notes the arrival time, next to 100,000 direct calls of that member on
// one thread, in the same run. Records per second are counted in wall time
// from the first record queued to the last one delivered (the work is done
// on other threads); the latency is the median from queuing to the member,
// which behind a 100,000-record backlog is mostly the wait in it. Beside
// it, one record's latency on an idle queue (each queued once the one
// before arrived), next to a bare wake of an idle thread. Each figure is the
// median of five rounds.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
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
  g_cond.notify_all();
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

constexpr int kIdleRecords = 2000;

// One record at a time on an idle queue: each is queued once the one
// before it arrived; the median from queuing to the member.
template <typename Queue>
double IdleLatencyUs(Queue queue) {
  std::vector<double> us;
  for (int round = 0; round < kRounds; ++round) {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_latencyUs.clear();
    }
    for (uint32_t i = 0; i < kIdleRecords; ++i) {
      CCallBackEvent event;
      event.code = kCode;
      event.clientNo = i;
      g_queued[i] = Clock::now();
      queue(event);
      std::unique_lock<std::mutex> guard(g_lock);
      g_cond.wait(guard, [&] { return g_latencyUs.size() == i + 1; });
    }
    std::lock_guard<std::mutex> guard(g_lock);
    us.push_back(Median(g_latencyUs));
  }
  return Median(us);
}

// The floor of a hand-over to an idle thread: a bare condition variable
// waking a waiting thread, which notes the arrival as the member does.
double BareWakeUs() {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  int posted = 0, taken = 0;
  std::thread worker([&] {
    std::unique_lock<std::mutex> guard(lock);
    while (true) {
      wake.wait(guard, [&] { return stop || posted > taken; });
      if (stop) return;
      const uint32_t serial = static_cast<uint32_t>(taken++);
      guard.unlock();
      NoteArrival(serial);
      guard.lock();
    }
  });
  std::vector<double> us;
  for (int round = 0; round < kRounds; ++round) {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_latencyUs.clear();
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      posted = taken = 0;
    }
    for (uint32_t i = 0; i < kIdleRecords; ++i) {
      g_queued[i] = Clock::now();
      {
        std::lock_guard<std::mutex> guard(lock);
        ++posted;
      }
      wake.notify_one();
      std::unique_lock<std::mutex> guard(g_lock);
      g_cond.wait(guard, [&] { return g_latencyUs.size() == i + 1; });
    }
    std::lock_guard<std::mutex> guard(g_lock);
    us.push_back(Median(g_latencyUs));
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  wake.notify_one();
  worker.join();
  return Median(us);
}

}  // namespace

int main() {
  CClientQor::SetEventProcForTest(kCode, &Proc);
  CClientQor& client = CClientQor::instance();
  const Figure direct = Run([](CCallBackEvent& event) { Proc(nullptr, event); });
  const auto toCallback = [&](CCallBackEvent& event) {
    client.InsertCallBackQueue(std::move(event));
    client.StartCallBackDelivery();
  };
  const auto toReceive = [&](CCallBackEvent& event) { client.InsertReceiveMsgCallbackQueue(std::move(event)); };
  const Figure callback = Run(toCallback);
  const double callbackIdle = IdleLatencyUs(toCallback);
  client.StartReceiveThread();
  const Figure receive = Run(toReceive);
  const double receiveIdle = IdleLatencyUs(toReceive);
  const double bare = BareWakeUs();
  client.RequestReceiveThreadStop();
  client.WaitReceiveThreadStopped();
  std::printf("direct calls on one thread (baseline): %10.0f records/s\n", direct.rate);
  std::printf("callback queue:      %10.0f records/s  ratio %.3fx (goal >= 0.2x)  median latency behind the "
              "backlog %.1f us\n",
              callback.rate, callback.rate / direct.rate, callback.latencyUs);
  std::printf("receive-message queue: %8.0f records/s  ratio %.3fx  median latency behind the backlog %.1f us\n",
              receive.rate, receive.rate / direct.rate, receive.latencyUs);
  std::printf("one record on an idle queue, median latency: callback queue %.1f us (%.2fx), receive-message queue "
              "%.1f us (%.2fx), a bare wake of an idle thread (baseline) %.1f us\n",
              callbackIdle, callbackIdle / bare, receiveIdle, receiveIdle / bare, bare);
  return 0;
}
