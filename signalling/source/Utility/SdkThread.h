// Threads and a Win32-style event for the SDK interface.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quvsdk {

using SdkThreadProc = unsigned (*)(void* param);

// Thread priorities the callers name; this platform runs every thread at
// the scheduler's normal priority.
constexpr int kThreadPriorityNormal = 0;

// Starts proc(param) on a new thread and hands the thread to the caller,
// who joins or detaches it. A thread that could not be started is not
// joinable.
std::thread StartThreadWithPriority(void* param, SdkThreadProc proc, int priority);

// An event as Win32 has it: Set wakes one waiter of an auto-reset event (or
// the next one to wait) and every waiter of a manual-reset one until Reset.
// Shared by any number of threads.
class CSyncEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  CSyncEvent() = default;
  CSyncEvent(const CSyncEvent&) = delete;
  CSyncEvent& operator=(const CSyncEvent&) = delete;

  bool Create(bool manualReset, bool initiallySignalled);
  void Close();
  void Set();
  void Reset();
  // True only when the wait ended signalled.
  bool Wait(uint32_t milliseconds);

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  bool created_ = false;
  bool manual_ = false;
  bool signalled_ = false;
};

}  // namespace quvsdk
