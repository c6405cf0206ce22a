// A bounded blocking priority queue: the consumer always takes the element
// no other outranks under Compare (a max-heap, as std::push_heap builds).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace helper {

template <typename T, typename Container = std::vector<T>, typename Compare = std::less<T>>
class CPriorityEventBuffer {
 public:
  explicit CPriorityEventBuffer(uint32_t capacity) : capacity_(capacity) {}
  virtual ~CPriorityEventBuffer() = default;
  CPriorityEventBuffer(const CPriorityEventBuffer&) = delete;
  CPriorityEventBuffer& operator=(const CPriorityEventBuffer&) = delete;

  // Throws std::runtime_error "CEventBuffer size Exceed max buffer." once the
  // queue already holds more than the capacity.
  bool Push(T item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (heap_.size() > capacity_) throw std::runtime_error("CEventBuffer size Exceed max buffer.");
      heap_.push_back(std::move(item));
      std::push_heap(heap_.begin(), heap_.end(), compare_);
    }
    cond_.notify_one();
    return true;
  }

  // Waits up to timeout_ms for an element; on false `out` is untouched.
  bool Pop(T& out, int64_t timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeout_ms > 0) {
      cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !heap_.empty(); });
    }
    if (heap_.empty()) return false;
    std::pop_heap(heap_.begin(), heap_.end(), compare_);
    out = std::move(heap_.back());
    heap_.pop_back();
    return true;
  }

  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heap_.size();
  }

 protected:
  // A copy of the elements, in heap order; the queue is unchanged.
  Container Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heap_;
  }
  void Clear() {
    Container dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(heap_);
  }
  template <typename Predicate>
  void EraseIf(Predicate predicate) {
    std::lock_guard<std::mutex> lock(mutex_);
    heap_.erase(std::remove_if(heap_.begin(), heap_.end(), predicate), heap_.end());
    std::make_heap(heap_.begin(), heap_.end(), compare_);
  }

 private:
  Container heap_;
  std::mutex mutex_;
  std::condition_variable cond_;
  Compare compare_;
  const uint32_t capacity_;
};

}  // namespace helper
