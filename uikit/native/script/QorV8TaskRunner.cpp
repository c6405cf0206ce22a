/*
 * Routes closures either to the renderer thread or to a worker made with the singleton. Immediate
 * posts go straight through Post, while delayed ones wait in delayed_ under a test clock until
 * ClockAdvancedForTesting releases them. lock_ guards the worker, the clock and the held closures,
 * and is let go before Post, which takes it again in WorkerRunner.
 */
#include "native/script/QorV8TaskRunner.h"

#include <stdexcept>

namespace {

CefRefPtr<CefThread> CreateWorker() {
  // The true makes the thread stoppable, which Stop needs in Shutdown.
  return CefThread::CreateThread(QorV8TaskRunner::kRunnerName, TP_NORMAL, ML_TYPE_DEFAULT, true,
                                 COM_INIT_MODE_NONE);
}

}  // namespace

QorV8TaskRunner::QorV8TaskRunner() : thread_(CreateWorker()) {}

void QorV8TaskRunner::PostTask(int mode, std::function<void()> task) { Post(mode, std::move(task), 0); }

void QorV8TaskRunner::PostDelayedTask(int mode, std::function<void()> task, int64_t delay_ms) {
  if (mode != kCefPost && mode != kHeldRunner) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (test_clock_) {
      // Throws at posting time, as Post does, so the caller learns of a missing worker before the
      // closure is stored.
      if (mode == kHeldRunner && !thread_) throw std::runtime_error("runner not runing");
      // A negative delay counts as 0: at clock 1000, -5 is due at 1000 and 250 at 1250.
      delayed_.emplace(test_clock_() + (delay_ms > 0 ? delay_ms : 0), Delayed{mode, std::move(task)});
      return;
    }
  }
  Post(mode, std::move(task), delay_ms);
}

void QorV8TaskRunner::Post(int mode, std::function<void()> task, int64_t delay_ms) {
  if (mode == kCefPost) {
    CefRefPtr<CefTask> wrapped = qor::cef::MakeTask(std::move(task));
    if (delay_ms > 0) {
      CefPostDelayedTask(TID_RENDERER, wrapped, delay_ms);
    } else {
      CefPostTask(TID_RENDERER, wrapped);
    }
    return;
  }
  if (mode != kHeldRunner) return;
  // Asked for on every post: a stopped worker gives none.
  CefRefPtr<CefTaskRunner> runner = WorkerRunner();
  if (!runner) throw std::runtime_error("runner not runing");
  // Counted once a runner is in hand, so a post that throws leaves the count unchanged.
  ++worker_posts_;
  CefRefPtr<CefTask> wrapped = qor::cef::MakeTask(std::move(task));
  if (delay_ms > 0) {
    runner->PostDelayedTask(wrapped, delay_ms);
  } else {
    runner->PostTask(wrapped);
  }
}

CefRefPtr<CefTaskRunner> QorV8TaskRunner::WorkerRunner() {
  std::lock_guard<std::mutex> guard(lock_);
  return thread_ ? thread_->GetTaskRunner() : nullptr;
}

void QorV8TaskRunner::Shutdown() {
  CefRefPtr<CefThread> thread;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!thread_ || !thread_->IsRunning()) return;
    // Taken out under the lock, so of two concurrent calls one stops the worker and the other
    // returns.
    thread = thread_;
    thread_ = nullptr;
  }
  // Joined outside the lock: the worker's last closures may post again.
  thread->Stop();
}

void QorV8TaskRunner::StartRunner() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!thread_) thread_ = CreateWorker();
}

void QorV8TaskRunner::StopRunner() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    delayed_.clear();
  }
  Shutdown();
}

bool QorV8TaskRunner::IsRunning() {
  std::lock_guard<std::mutex> guard(lock_);
  return thread_ && thread_->IsRunning();
}

void QorV8TaskRunner::SetClockForTesting(Clock clock) {
  std::lock_guard<std::mutex> guard(lock_);
  test_clock_ = std::move(clock);
}

void QorV8TaskRunner::ClockAdvancedForTesting() {
  // Keeps the order of due times, and the posting order among equal ones.
  std::multimap<int64_t, Delayed> due;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!test_clock_) return;
    const int64_t now = test_clock_();
    while (!delayed_.empty() && delayed_.begin()->first <= now) due.insert(delayed_.extract(delayed_.begin()));
  }
  for (auto& [when, item] : due) {
    try {
      Post(item.mode, std::move(item.task), 0);
    } catch (const std::exception&) {
      // The worker went away while the closure waited: it is dropped.
    }
  }
}
