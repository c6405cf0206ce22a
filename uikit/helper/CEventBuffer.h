// Bounded blocking queue that hands work from producer threads to a consumer
// thread. Any number of producers and consumers; items move in and out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace helper {

// Every buffer of the signalling layer is built with this capacity.
constexpr uint32_t kEventBufferCapacity = 0x40000000u;

template <typename T>
class CEventBuffer {
 public:
  explicit CEventBuffer(uint32_t capacity) : capacity_(capacity) {}
  virtual ~CEventBuffer() = default;

  CEventBuffer(const CEventBuffer&) = delete;
  CEventBuffer& operator=(const CEventBuffer&) = delete;

  // Throws std::runtime_error "CEventBuffer size Exceed max buffer." once the
  // queue already holds more than the capacity; the item is then not queued.
  bool Push(T item) { return Insert(std::move(item), false); }
  bool PushFront(T item) { return Insert(std::move(item), true); }

  // Waits up to timeout_ms for an item; 0 checks once. On false `out` is
  // left untouched.
  bool Pop(T& out, int64_t timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeout_ms > 0) {
      cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !queue_.empty(); });
    }
    if (queue_.empty()) return false;
    out = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

  // Does not wake a waiting consumer.
  void Clear() {
    std::deque<T> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dropped.swap(queue_);
    }
  }

 private:
  bool Insert(T&& item, bool front) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.size() > capacity_) throw std::runtime_error("CEventBuffer size Exceed max buffer.");
      if (front) {
        queue_.push_front(std::move(item));
      } else {
        queue_.push_back(std::move(item));
      }
    }
    cond_.notify_one();
    return true;
  }

  std::deque<T> queue_;
  std::mutex mutex_;
  std::condition_variable cond_;
  const uint32_t capacity_;
};

}  // namespace helper
