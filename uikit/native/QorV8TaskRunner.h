#pragma once
// Posting work to the renderer main thread.
//
// Mode 0 posts through the framework's renderer task queue; mode 1 through
// the held runner "render_task_runner", which the renderer application sets
// up when the renderer starts (StartRunner). A mode-1 post while no runner
// is held throws std::runtime_error("runner not runing") to the caller and
// the task does not run. Tasks run one at a time, in posting order.
//
// Delayed tasks wait on a timer thread of this object, then are posted as
// above. The clock is injectable: with a test clock nothing is due until
// the test reports that its clock moved (ClockAdvancedForTesting), which
// posts every due task before it returns.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "QorSingletonT.h"

class QorV8TaskRunner : public QorSingletonT<QorV8TaskRunner> {
 public:
  static constexpr char kRunnerName[] = "render_task_runner";
  enum Mode : int { kCefPost = 0, kHeldRunner = 1 };
  // Milliseconds of a monotonic clock.
  using Clock = std::function<int64_t()>;

  void PostTask(int mode, std::function<void()> task);
  void PostDelayedTask(int mode, std::function<void()> task, int64_t delay_ms);

  // Holds (or drops) the renderer runner; renderer thread.
  void StartRunner();
  void StopRunner();
  bool IsRunning() const;

  // A null clock restores the steady clock.
  void SetClockForTesting(Clock clock);
  void ClockAdvancedForTesting();

 private:
  friend class QorSingletonT<QorV8TaskRunner>;
  QorV8TaskRunner() = default;
  ~QorV8TaskRunner() override;

  struct Delayed {
    int mode;
    std::function<void()> task;
  };
  int64_t Now() const;  // lock_ held
  void Post(int mode, std::function<void()> task);
  // Takes the due tasks; lock_ held.
  std::multimap<int64_t, Delayed> TakeDue();
  void TimerLoop();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool running_ = false;            // the held runner exists
  bool stop_ = false;
  Clock test_clock_;                // guarded by lock_
  std::multimap<int64_t, Delayed> delayed_;  // due time -> task, posting order within a time
  std::thread timer_;
};
