// One-shot timers fired from a heap on a thread of their own, in due order.
//
// Threads: AddTimer and KillTimer may be called from any thread, also from a
// callback. Callbacks run one at a time on the worker thread, never under the
// server's lock. KillTimer is lazy: the timer stays in the heap and is skipped
// when it comes due. Time is the monotonic clock's.
//
// Stop called from one of this server's own callbacks only clears the running
// flag and returns (joining there would join the worker to itself); the
// worker ends when that callback returns.
//
// Timer ids come from one counter per copy of this header's code in a
// deliverable, starting at 1.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace helper {

class TimerServer {
 public:
  class Timer {
   public:
    Timer(int64_t id, int64_t delay_ms, std::function<void()> callback)
        : id(id), delay(delay_ms), start(std::chrono::steady_clock::now()), callback(std::move(callback)) {}
    virtual ~Timer() = default;

    // The delay less the whole milliseconds since start; 0 once due.
    int64_t GetRemainingMs() const {
      const int64_t elapsed =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
          1000000;
      const int64_t remaining = delay - elapsed;
      return remaining > 0 ? remaining : 0;
    }

    int64_t id;
    int64_t delay;
    std::chrono::steady_clock::time_point start;
    std::function<void()> callback;
  };

  TimerServer() = default;
  virtual ~TimerServer() {
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    heap_.clear();
    cancelled_.clear();
  }
  TimerServer(const TimerServer&) = delete;
  TimerServer& operator=(const TimerServer&) = delete;

  void Start() {
    std::lock_guard<std::mutex> guard(thread_lock_);
    if (worker_.joinable()) {
      if (running_ || worker_.get_id() == std::this_thread::get_id()) return;
      worker_.join();  // stopped from its own callback and leaving
    }
    running_ = true;
    worker_ = std::thread(&TimerServer::Run, this);
  }

  // Returns once a running callback has returned, unless called from one.
  void Stop() {
    if (worker_id_.load() == std::this_thread::get_id()) {
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = false;
      return;
    }
    std::lock_guard<std::mutex> guard(thread_lock_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = false;
      cond_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
  }

  static int64_t NextTimerId() { return Counter().fetch_add(1); }

  int64_t AddTimer(int64_t id, int64_t delay_ms, std::function<void()> callback) {
    auto timer = std::make_unique<Timer>(id, delay_ms, std::move(callback));
    std::lock_guard<std::mutex> lock(mutex_);
    heap_.push_back(std::move(timer));
    std::push_heap(heap_.begin(), heap_.end(), Later);
    cond_.notify_one();
    return id;
  }

  int64_t AddTimer(int64_t delay_ms, std::function<void()> callback) {
    return AddTimer(NextTimerId(), delay_ms, std::move(callback));
  }

  void KillTimer(int64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_.insert(static_cast<uint32_t>(id));
  }

  // For tests: whether an id (its low 32 bits) waits in the cancelled set.
  bool IsCancelled(int64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_.count(static_cast<uint32_t>(id)) != 0;
  }
  size_t Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heap_.size();
  }

  void Run() {
    worker_id_ = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_) {
      const int64_t wait_ms = heap_.empty() ? kIdleWaitMs : heap_.front()->GetRemainingMs();
      if (wait_ms > 0 &&
          cond_.wait_for(lock, std::chrono::milliseconds(wait_ms)) == std::cv_status::no_timeout) {
        continue;  // woken: a new timer, Stop, or nothing at all
      }
      while (running_ && !heap_.empty() && heap_.front()->GetRemainingMs() == 0) {
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        std::unique_ptr<Timer> timer = std::move(heap_.back());
        heap_.pop_back();
        if (cancelled_.erase(static_cast<uint32_t>(timer->id)) != 0) continue;
        if (timer->callback) {
          lock.unlock();
          timer->callback();
          timer.reset();
          lock.lock();
        }
      }
    }
    worker_id_ = std::thread::id();
  }

 private:
  static constexpr int64_t kIdleWaitMs = 4294967295;  // 2^32 - 1

  // Heap order: the timer due first on top.
  static bool Later(const std::unique_ptr<Timer>& a, const std::unique_ptr<Timer>& b) {
    return a->GetRemainingMs() > b->GetRemainingMs();
  }

  static std::atomic<int64_t>& Counter() {
    static std::atomic<int64_t> counter{1};
    return counter;
  }

  std::vector<std::unique_ptr<Timer>> heap_;
  std::set<uint32_t> cancelled_;
  std::mutex mutex_;
  std::atomic<bool> running_{false};
  std::condition_variable cond_;
  std::thread worker_;
  std::atomic<std::thread::id> worker_id_{};
  std::mutex thread_lock_;  // Start and Stop against each other
};

}  // namespace helper
