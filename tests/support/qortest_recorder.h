#pragma once
// Deliveries recorded from any thread, each stamped with the thread that
// made it, for a test to wait for and take in order.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qortest {

// T has a member `std::thread::id thread`.
template <typename T>
struct Recorder {
  std::mutex lock;
  std::condition_variable cond;
  std::vector<T> got;

  void Add(T item) {
    item.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(lock);
    got.push_back(std::move(item));
    cond.notify_all();
  }
  // Only a failing test waits the whole limit.
  bool WaitFor(size_t count, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> guard(lock);
    return cond.wait_for(guard, limit, [&] { return got.size() >= count; });
  }
  std::vector<T> Take() {
    std::lock_guard<std::mutex> guard(lock);
    return std::move(got);
  }
};

}  // namespace qortest
