// Bounded blocking queue shared between the library's threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace helper {

template <typename T>
class CEventBuffer {
 public:
  explicit CEventBuffer(size_t maxSize) : maxSize_(maxSize) {}

  // Appends and wakes every waiter; throws once more than maxSize items are held.
  void Put(const T& item) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (items_.size() > maxSize_) throw std::length_error("CEventBuffer size Exceed max buffer.");
      items_.push_back(item);
    }
    cond_.notify_all();
  }

  // Takes the oldest item; false when none arrived within `timeout`.
  bool Take(T* out, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!cond_.wait_for(hold, timeout, [this] { return !items_.empty(); })) return false;
    *out = items_.front();
    items_.pop_front();
    return true;
  }

  size_t Size() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return items_.size();
  }

 private:
  const size_t maxSize_;
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<T> items_;
};

}  // namespace helper
