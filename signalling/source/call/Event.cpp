/*
 * Builds a Win32-style event from a mutex, a condition variable and one flag: Set raises the flag
 * and wakes waiters, Wait sleeps until it is up.
 */
#include "call/Event.h"

#include <atomic>
#include <chrono>

#include "Utility/common/TraceLog.h"

namespace vantor {
namespace {
std::atomic<int> g_next_handle{1};
}  // namespace

Event::Event(bool manual_reset, bool initially_signalled, const char* name)
    : manual_reset_(manual_reset),
      handle_(g_next_handle.fetch_add(1)),
      name_(name != nullptr ? name : ""),
      signalled_(initially_signalled) {}

bool Event::Set() {
  // The trace log ends each line itself.
  QUV_LOG_DEBUG("Event::Set a Signal %s  handle(%d)", name_.c_str(), handle_);
  {
    std::lock_guard<std::mutex> guard(lock_);
    signalled_ = true;
  }
  // Manual reset wakes every waiter, as the flag stays up; auto reset wakes one, which lowers the
  // flag again.
  if (manual_reset_) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
  return true;
}

bool Event::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  signalled_ = false;
  return true;
}

bool Event::Wait(uint32_t milliseconds, const char* name) {
  (void)name;
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate absorbs spurious wakeups and lets a Set made before the Wait count.
  const auto ready = [this] { return signalled_; };
  if (milliseconds == kInfinite) {
    changed_.wait(guard, ready);
  } else if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), ready)) {
    return false;
  }
  if (!manual_reset_) signalled_ = false;
  return true;
}

}  // namespace vantor
