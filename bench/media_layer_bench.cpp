// Round trips per second through the media layer with an operation that
// runs no engine work (id 157), from 1, 4 and 10 caller threads, beside a
// bare two-thread mutex and condition-variable ping-pong of the same run.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "call/QuvcallMediaLayer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 200000;

double PingPongPerSecond() {
  std::mutex lock;
  std::condition_variable cond;
  int turn = 0;  // even: the caller's, odd: the answerer's
  std::thread answerer([&] {
    for (int i = 0; i < kRoundTrips; ++i) {
      std::unique_lock<std::mutex> guard(lock);
      cond.wait(guard, [&] { return turn % 2 == 1; });
      ++turn;
      cond.notify_all();
    }
  });
  const auto start = Clock::now();
  for (int i = 0; i < kRoundTrips; ++i) {
    std::unique_lock<std::mutex> guard(lock);
    ++turn;
    cond.notify_all();
    cond.wait(guard, [&] { return turn % 2 == 0; });
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  answerer.join();
  return kRoundTrips / seconds;
}

double LayerPerSecond(vantor::QuvcallMediaLayer& layer, int threads) {
  const int each = kRoundTrips / threads;
  std::vector<std::thread> callers;
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < each; ++i) layer.QuvML_reserved_157(i);
    });
  }
  for (std::thread& c : callers) c.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return each * threads / seconds;
}

}  // namespace

int main() {
  const double baseline = PingPongPerSecond();
  std::printf("baseline: mutex and condition-variable ping-pong, 2 threads: %.0f round trips/s\n", baseline);
  vantor::QuvcallMediaLayer layer;
  for (int threads : {1, 4, 10}) {
    const double rate = LayerPerSecond(layer, threads);
    std::printf("media layer, id 157, %2d caller thread(s): %.0f round trips/s  ratio to baseline %.2f\n", threads,
                rate, rate / baseline);
  }
  return 0;
}
