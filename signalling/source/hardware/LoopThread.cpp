#include "hardware/LoopThread.h"

#include <chrono>

namespace vantor {

LoopThread::LoopThread(Procedure procedure, void* argument) : procedure_(procedure), argument_(argument) {}

LoopThread::~LoopThread() {
  Stop();
  JoinIfEnded();
}

void LoopThread::JoinIfEnded() {
  pthread_t thread{};
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!has_thread_) return;
    has_thread_ = false;
    thread = thread_;
  }
  pthread_join(thread, nullptr);
}

bool LoopThread::Start() {
  // An earlier run that has not been joined yet ends first.
  JoinIfEnded();
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, kStackBytes);
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_requested_ = false;
    exited_ = false;
  }
  const bool created = pthread_create(&thread_, &attr, &LoopThread::Body, this) == 0;
  pthread_attr_destroy(&attr);
  if (!created) {
    std::lock_guard<std::mutex> guard(lock_);
    exited_ = true;
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    has_thread_ = true;
  }
  started_.Wait(Event::kInfinite);
  return true;
}

void* LoopThread::Body(void* self_pointer) {
  auto* self = static_cast<LoopThread*>(self_pointer);
  self->running_ = true;
  self->started_.Set();
  while (self->running_) {
    if (self->procedure_ == nullptr || !self->procedure_(self->argument_)) self->running_ = false;
  }
  {
    std::lock_guard<std::mutex> guard(self->lock_);
    self->exited_ = true;
  }
  self->exited_changed_.notify_all();
  return nullptr;
}

bool LoopThread::Stop() {
  bool ended = false;
  {
    std::unique_lock<std::mutex> guard(lock_);
    stop_requested_ = true;
    running_ = false;
    if (!has_thread_) return true;
    ended = exited_changed_.wait_for(guard, std::chrono::milliseconds(join_wait_ms_), [this] { return exited_; });
  }
  if (ended) JoinIfEnded();
  return ended;
}

}  // namespace vantor
