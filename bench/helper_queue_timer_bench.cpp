// The helper library's hand-offs and timers:
//   - items per second through helper::CEventBuffer with one and with four
//     producers, and the median hand-off latency of one item at a time,
//     beside a bare mutex, condition variable and deque doing the same;
//   - how late timers fire (median and 99th percentile) with 10,000 pending,
//     beside a single pending timer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "helper/CEventBuffer.h"
#include "helper/TimerServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The baseline queue: what CEventBuffer does, without the capacity check.
class BareQueue {
 public:
  void Push(Clock::time_point item) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      queue_.push_back(item);
    }
    cond_.notify_one();
  }
  bool Pop(Clock::time_point& out, int64_t timeout_ms) {
    std::unique_lock<std::mutex> lock(lock_);
    cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !queue_.empty(); });
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  std::deque<Clock::time_point> queue_;
};

// Items per second with `producers` pushing flat out to one consumer.
template <class Queue>
double Rate(int producers, int each) {
  Queue queue;
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&] {
      for (int i = 0; i < each; ++i) queue.Push(Clock::now());
    });
  }
  for (int got = 0; got < producers * each;) {
    Clock::time_point pushed;
    if (queue.Pop(pushed, 1000)) ++got;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& t : threads) t.join();
  return producers * each / seconds;
}

// Median microseconds from a push to the consumer holding the item, one item
// in flight; each producer waits for its item to be taken before the next.
template <class Queue>
double HandOffMedianUs(int producers, int each) {
  Queue queue;
  std::mutex lock;
  std::condition_variable taken_cond;
  long taken = 0;
  std::vector<double> us;
  std::vector<std::thread> threads;
  std::mutex turn;  // one item in flight across all producers
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&] {
      for (int i = 0; i < each; ++i) {
        std::lock_guard<std::mutex> mine(turn);
        std::unique_lock<std::mutex> guard(lock);
        const long before = taken;
        guard.unlock();
        queue.Push(Clock::now());
        guard.lock();
        taken_cond.wait(guard, [&] { return taken > before; });
      }
    });
  }
  for (int got = 0; got < producers * each;) {
    Clock::time_point pushed;
    if (!queue.Pop(pushed, 1000)) continue;
    const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - pushed).count();
    {
      std::lock_guard<std::mutex> guard(lock);
      us.push_back(elapsed);
      ++taken;
    }
    taken_cond.notify_all();
    ++got;
  }
  for (auto& t : threads) t.join();
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

struct EventBufferQueue {
  helper::CEventBuffer<Clock::time_point> buffer{helper::kEventBufferCapacity};
  void Push(Clock::time_point item) { buffer.Push(item); }
  bool Pop(Clock::time_point& out, int64_t timeout_ms) { return buffer.Pop(out, timeout_ms); }
};

// Lateness of `measured` timers due 20..220 ms from now, with `pending`
// further timers due an hour later sitting in the heap.
void Lateness(int pending, int measured, double* median_ms, double* p99_ms) {
  helper::TimerServer server;
  server.Start();
  for (int i = 0; i < pending; ++i) server.AddTimer(3600 * 1000 + i, [] {});
  std::mutex lock;
  std::condition_variable done;
  std::vector<double> late;
  for (int i = 0; i < measured; ++i) {
    const int64_t delay = 20 + (i % 200);
    const auto due = Clock::now() + std::chrono::milliseconds(delay);
    server.AddTimer(delay, [&, due] {
      std::lock_guard<std::mutex> guard(lock);
      late.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
      done.notify_all();
    });
  }
  std::unique_lock<std::mutex> guard(lock);
  done.wait(guard, [&] { return late.size() == static_cast<size_t>(measured); });
  std::sort(late.begin(), late.end());
  *median_ms = late[late.size() / 2];
  *p99_ms = late[std::min(late.size() - 1, late.size() * 99 / 100)];
  guard.unlock();
  server.Stop();
}

}  // namespace

int main() {
  constexpr int kItems = 400000;
  std::printf("hand-offs through helper::CEventBuffer; baseline: a bare mutex, condition variable and deque\n");
  for (int producers : {1, 4}) {
    const double rate = Rate<EventBufferQueue>(producers, kItems / producers);
    const double bare_rate = Rate<BareQueue>(producers, kItems / producers);
    const double latency = HandOffMedianUs<EventBufferQueue>(producers, 20000 / producers);
    const double bare_latency = HandOffMedianUs<BareQueue>(producers, 20000 / producers);
    std::printf("%d producer(s): %10.0f items/s (baseline %10.0f, ratio %.2fx); median hand-off %.1f us "
                "(baseline %.1f us, ratio %.2fx)\n",
                producers, rate, bare_rate, rate / bare_rate, latency, bare_latency, latency / bare_latency);
  }
  double median1 = 0, p991 = 0, median10k = 0, p9910k = 0;
  Lateness(0, 400, &median1, &p991);
  Lateness(10000, 400, &median10k, &p9910k);
  std::printf("timer lateness: 10,000 pending median %.2f ms p99 %.2f ms; one pending median %.2f ms p99 %.2f ms "
              "(median ratio %.2fx)\n",
              median10k, p9910k, median1, p991, median1 > 0 ? median10k / median1 : 0.0);
  return 0;
}
