/*
 * Builds slow frames on a small pool of threads, while the thread that needs a frame builds it
 * itself if no builder has begun. A frame goes from waiting to building to done under its own
 * lock, so its build function runs once, and Take hands over the result. The pool starts with the
 * first Submit and drains its queue before exiting.
 */
#include "QuvserviceManage/FrameBuilders.h"

namespace vantor {

bool PendingFrame::Claim(std::unique_lock<std::mutex>&) {
  if (state_ != State::kWaiting) return false;
  state_ = State::kBuilding;
  return true;
}

void PendingFrame::Build(std::unique_lock<std::mutex>& guard) {
  // The lock is free while build_ runs, so Done does not block; kBuilding keeps other threads from
  // claiming the frame meanwhile.
  guard.unlock();
  std::string frame = build_ ? build_() : std::string();
  guard.lock();
  build_ = nullptr;  // what it captured goes now, not with the request
  frame_ = std::move(frame);
  state_ = State::kDone;
  done_.notify_all();
}

void PendingFrame::BuildIfWaiting() {
  std::unique_lock<std::mutex> guard(lock_);
  if (Claim(guard)) Build(guard);
}

std::string PendingFrame::Take() {
  std::unique_lock<std::mutex> guard(lock_);
  if (Claim(guard)) Build(guard);
  done_.wait(guard, [this] { return state_ == State::kDone; });
  return std::move(frame_);
}

bool PendingFrame::Done() {
  std::lock_guard<std::mutex> guard(lock_);
  return state_ == State::kDone;
}

FrameBuilders::~FrameBuilders() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void FrameBuilders::Submit(std::shared_ptr<PendingFrame> frame) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (threads_.empty()) {
      for (unsigned i = 0; i < count_; ++i) threads_.emplace_back(&FrameBuilders::Run, this);
    }
    waiting_.push_back(std::move(frame));
  }
  wake_.notify_one();
}

void FrameBuilders::Run() {
  for (;;) {
    std::shared_ptr<PendingFrame> frame;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
      // An empty queue here means stopping_ is set.
      if (waiting_.empty()) return;
      frame = std::move(waiting_.front());
      waiting_.pop_front();
    }
    frame->BuildIfWaiting();
  }
}

}  // namespace vantor
