#pragma once
// Hand-over between the pusher's threads. A SyncQueue is bounded: producers
// block while it is full, which carries back-pressure from a slow consumer
// to the capture threads. abort() is set once and never cleared; it wakes
// every waiter, and from then on pushes drop their item and pops return
// nothing, so a stop can release a producer whose consumer has gone.
// Items are shared pointers whose deleter releases them (frames, packets,
// messages); whatever is left at destruction goes with the deque.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace nimboLivePusher {

template <typename T>
class SyncQueue : public std::enable_shared_from_this<SyncQueue<T>> {
 public:
  explicit SyncQueue(int32_t capacity) : capacity_(capacity) {}
  virtual ~SyncQueue() = default;
  SyncQueue(const SyncQueue&) = delete;
  SyncQueue& operator=(const SyncQueue&) = delete;

  void push(T item) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (aborted_) return;
      notFull_.wait(lock, [&] { return aborted_ || static_cast<int32_t>(items_.size()) < capacity_; });
      if (aborted_) return;
      items_.push_back(std::move(item));
    }
    notEmpty_.notify_one();
  }

  // An empty T when the queue is aborted, even if items remain.
  T pop() {
    T item{};
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (aborted_) return item;
      notEmpty_.wait(lock, [&] { return aborted_ || !items_.empty(); });
      if (aborted_) return item;
      item = std::move(items_.front());
      items_.pop_front();
    }
    notFull_.notify_one();
    return item;
  }

  int32_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(items_.size());
  }

  void abort() {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = true;
    notFull_.notify_all();
    notEmpty_.notify_all();
  }

  bool aborted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return aborted_;
  }

  int32_t capacity() const { return capacity_; }

 private:
  const int32_t capacity_;
  std::mutex mutex_;
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
  std::deque<T> items_;
  bool aborted_ = false;
};

constexpr int32_t kMessageQueueCapacity = 16;
constexpr int32_t kCaptureFrameQueueCapacity = 16;
constexpr int32_t kAudioEncodeQueueCapacity = 16;
constexpr int32_t kVideoEncodeQueueCapacity = 3;
// Producers of a muxer queue refuse to add beyond this many waiting packets.
constexpr int32_t kMuxerQueueLimit = 1023;

// Control messages; copies share one queue of capacity 16.
template <typename T>
class MediaMessageQueue {
 public:
  MediaMessageQueue() : queue_(std::make_shared<SyncQueue<T>>(kMessageQueueCapacity)) {}
  virtual ~MediaMessageQueue() = default;

  void push(T item) { queue_->push(std::move(item)); }
  T pop() { return queue_->pop(); }
  int32_t size() { return queue_->size(); }
  void abort() { queue_->abort(); }
  const std::shared_ptr<SyncQueue<T>>& queue() const { return queue_; }

 private:
  std::shared_ptr<SyncQueue<T>> queue_;
};

}  // namespace nimboLivePusher

// A muxer's packet queue: never blocks; its single consumer pops only after
// size() was positive. `aborted` is read without the lock by the threads that
// feed or drain the queue, hence atomic.
template <typename P>
class BasicMuxerPacketQueue {
 public:
  int32_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(items_.size());
  }
  void push(P packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(packet));
  }
  P pop_front() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return P{};
    P p = std::move(items_.front());
    items_.pop_front();
    return p;
  }
  std::atomic<bool> aborted{false};

 private:
  std::mutex mutex_;
  std::deque<P> items_;
};
