#include "native/QorV8TaskRunner.h"

#include <chrono>
#include <stdexcept>
#include <vector>

#include "cef/cef_task.h"

void QorV8TaskRunner::PostTask(int mode, std::function<void()> task) {
  if (mode == kHeldRunner && !IsRunning()) throw std::runtime_error("runner not runing");
  Post(mode, std::move(task));
}

void QorV8TaskRunner::Post(int mode, std::function<void()> task) {
  const bool posted = CefPostTask(TID_RENDERER, qor::cef::MakeTask(std::move(task)));
  // The held runner is the renderer thread's queue: when that queue is gone
  // the runner no longer runs.
  if (!posted && mode == kHeldRunner) throw std::runtime_error("runner not runing");
}

void QorV8TaskRunner::PostDelayedTask(int mode, std::function<void()> task, int64_t delay_ms) {
  if (mode == kHeldRunner && !IsRunning()) throw std::runtime_error("runner not runing");
  std::lock_guard<std::mutex> guard(lock_);
  delayed_.emplace(Now() + (delay_ms > 0 ? delay_ms : 0), Delayed{mode, std::move(task)});
  if (!test_clock_ && !timer_.joinable()) timer_ = std::thread([this] { TimerLoop(); });
  wake_.notify_all();
}

void QorV8TaskRunner::StartRunner() {
  std::lock_guard<std::mutex> guard(lock_);
  running_ = true;
}

void QorV8TaskRunner::StopRunner() {
  std::lock_guard<std::mutex> guard(lock_);
  running_ = false;
  delayed_.clear();
}

bool QorV8TaskRunner::IsRunning() const {
  std::lock_guard<std::mutex> guard(lock_);
  return running_;
}

void QorV8TaskRunner::SetClockForTesting(Clock clock) {
  std::lock_guard<std::mutex> guard(lock_);
  test_clock_ = std::move(clock);
  wake_.notify_all();
}

void QorV8TaskRunner::ClockAdvancedForTesting() {
  std::multimap<int64_t, Delayed> due;
  {
    std::lock_guard<std::mutex> guard(lock_);
    due = TakeDue();
  }
  for (auto& [when, item] : due) {
    try {
      Post(item.mode, std::move(item.task));
    } catch (const std::exception&) {
      // The runner went away while the task waited: it is dropped.
    }
  }
}

QorV8TaskRunner::~QorV8TaskRunner() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

int64_t QorV8TaskRunner::Now() const {
  if (test_clock_) return test_clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::multimap<int64_t, QorV8TaskRunner::Delayed> QorV8TaskRunner::TakeDue() {
  std::multimap<int64_t, Delayed> due;
  const int64_t now = Now();
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    due.insert(delayed_.extract(delayed_.begin()));
  }
  return due;
}

void QorV8TaskRunner::TimerLoop() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stop_) {
    if (test_clock_) {
      // A test clock moves only when the test says so.
      wake_.wait(guard);
      continue;
    }
    std::multimap<int64_t, Delayed> due = TakeDue();
    if (!due.empty()) {
      guard.unlock();
      for (auto& [when, item] : due) {
        try {
          Post(item.mode, std::move(item.task));
        } catch (const std::exception&) {
        }
      }
      guard.lock();
      continue;
    }
    if (delayed_.empty()) {
      wake_.wait(guard);
    } else {
      wake_.wait_for(guard, std::chrono::milliseconds(delayed_.begin()->first - Now()));
    }
  }
}
