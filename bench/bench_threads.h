// Threads of the frame benchmarks: the cores a pinned run uses and the
// producer thread that hands frames in, as the whiteboard's frame thread,
// the players' decoders and the adapter's frame threads do.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace benchthreads {

// Two different cores this process may run on, for the pinned runs: the
// first and the last of its set.
inline bool TwoCores(int* first, int* last) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  *first = *last = -1;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &set)) continue;
    if (*first < 0) *first = c;
    *last = c;
  }
  return *first >= 0 && *last > *first;
}

inline void PinThisThread(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Runs one job at a time on a thread of its own, pinned to `core` unless
// it is negative; `Run` returns once the job has.
class Producer {
 public:
  explicit Producer(int core = -1) : thread_([this, core] {
    if (core >= 0) PinThisThread(core);
    Loop();
  }) {}
  ~Producer() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Run(std::function<void()> job) {
    std::unique_lock<std::mutex> guard(lock_);
    job_ = std::move(job);
    wake_.notify_all();
    wake_.wait(guard, [this] { return !job_; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> guard(lock_);
    while (true) {
      wake_.wait(guard, [this] { return stop_ || job_; });
      if (stop_) return;
      job_();
      job_ = nullptr;
      wake_.notify_all();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace benchthreads
