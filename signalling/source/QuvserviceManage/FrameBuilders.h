// Frames whose building is slow (a long instant message's compression) are
// built off the caller's thread: the request takes its place in the queue at
// once, a builder thread makes its frame, and the request thread takes the
// frame when it reaches the request, building it itself when no builder has
// begun. The queue's order is the order of sending, whoever builds.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantor {

class PendingFrame {
 public:
  // `build` returns the whole frame, or nothing when it cannot be made.
  explicit PendingFrame(std::function<std::string()> build) : build_(std::move(build)) {}

  // Builds unless another thread has begun.
  void BuildIfWaiting();
  // The frame, built here when nobody has begun, otherwise once its builder
  // is done.
  std::string Take();
  bool Done();

 private:
  enum class State { kWaiting, kBuilding, kDone };
  bool Claim(std::unique_lock<std::mutex>& guard);
  void Build(std::unique_lock<std::mutex>& guard);

  std::mutex lock_;
  std::condition_variable done_;
  State state_ = State::kWaiting;
  std::function<std::string()> build_;
  std::string frame_;
};

// Threads that build pending frames in the order given; started with the
// first frame, joined on destruction (after finishing what they were given).
class FrameBuilders {
 public:
  explicit FrameBuilders(unsigned threads) : count_(threads == 0 ? 1 : threads) {}
  ~FrameBuilders();
  FrameBuilders(const FrameBuilders&) = delete;
  FrameBuilders& operator=(const FrameBuilders&) = delete;

  void Submit(std::shared_ptr<PendingFrame> frame);

 private:
  void Run();

  const unsigned count_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<PendingFrame>> waiting_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace vantor
