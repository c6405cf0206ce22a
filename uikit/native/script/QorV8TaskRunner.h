#pragma once
// Hands work from any thread to the renderer thread (mode 0) or to the
// kit's worker thread "render_task_runner" (mode 1), where slow native work
// runs without holding up the page. A closure never runs inside the post;
// closures posted to one target without delay run in posting order. Any
// other mode drops the closure unrun.
//
// A mode-1 post with no worker (its creation failed, or after Shutdown)
// throws std::runtime_error("runner not runing") and the closure does not
// run. The clock of delayed posts is injectable: with a test clock nothing
// is due until the test reports that its clock moved
// (ClockAdvancedForTesting), which posts every due closure before it
// returns.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "QorSingletonT.h"
#include "cef/cef_thread.h"

class QorV8TaskRunner : public QorSingletonT<QorV8TaskRunner> {
 public:
  static constexpr char kRunnerName[] = "render_task_runner";
  enum Mode : int { kCefPost = 0, kHeldRunner = 1 };
  // Milliseconds of a monotonic clock.
  using Clock = std::function<int64_t()>;

  void PostTask(int mode, std::function<void()> task);
  void PostDelayedTask(int mode, std::function<void()> task, int64_t delay_ms);
  // Stops the worker (joining it) and drops it; mode 0 keeps working.
  void Shutdown();

  // A worker again after Shutdown; StopRunner is Shutdown that also drops
  // the delayed closures a test clock holds. For the renderer's start-up
  // and tests.
  void StartRunner();
  void StopRunner();
  bool IsRunning();

  // Mode-1 closures posted so far.
  uint64_t WorkerPostsForTesting() const { return worker_posts_.load(); }

  // A null clock restores the steady clock.
  void SetClockForTesting(Clock clock);
  void ClockAdvancedForTesting();

 private:
  friend class QorSingletonT<QorV8TaskRunner>;
  QorV8TaskRunner();
  ~QorV8TaskRunner() override = default;

  struct Delayed {
    int mode;
    std::function<void()> task;
  };
  // Throws when mode 1 has no worker.
  void Post(int mode, std::function<void()> task, int64_t delay_ms);
  CefRefPtr<CefTaskRunner> WorkerRunner();

  std::atomic<uint64_t> worker_posts_{0};
  std::mutex lock_;
  CefRefPtr<CefThread> thread_;  // guarded by lock_
  Clock test_clock_;             // guarded by lock_
  std::multimap<int64_t, Delayed> delayed_;  // under a test clock: due time -> closure
};
