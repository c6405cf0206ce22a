// A worker thread that calls its procedure again and again while it runs.
// Start waits until the thread has begun; Stop asks it to end and waits a
// bounded time. A procedure that blocks (on its queue's event, in a
// receive) must be woken by its owner before Stop.
//
// A thread that outlives Stop's wait is still joined, without a limit, by
// the next Start or by the destructor, so no thread outlives its object.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Utility/event.h"

namespace vantor {

class LoopThread {
 public:
  using Procedure = bool (*)(void* argument);

  static constexpr std::size_t kStackBytes = 1048576;
  static constexpr uint32_t kJoinWaitMs = 2000;

  LoopThread(Procedure procedure, void* argument);
  ~LoopThread();
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  bool Start();
  // True when the thread had ended, or ended within the join wait.
  bool Stop();
  bool running() const { return running_; }
  // Tests shorten the join wait.
  void set_join_wait_ms(uint32_t ms) { join_wait_ms_ = ms; }

 private:
  static void* Body(void* self);
  void JoinIfEnded();

  Procedure procedure_;
  void* argument_;
  std::atomic<bool> running_{false};
  Event started_{false, false};
  std::mutex lock_;
  std::condition_variable exited_changed_;
  bool exited_ = true;           // guarded by lock_
  bool stop_requested_ = false;  // guarded by lock_
  bool has_thread_ = false;      // guarded by lock_
  pthread_t thread_{};
  uint32_t join_wait_ms_ = kJoinWaitMs;
};

}  // namespace vantor
