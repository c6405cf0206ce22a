// An unnamed Win32-style event: manual reset (stays signalled until Reset)
// or auto reset (one waiter takes the signal). Any thread may Set; any
// thread may Wait. The name only labels the log lines.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace vantor {

class Event {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;

  Event(bool manual_reset, bool initially_signalled, const char* name = nullptr);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool Set();
  bool Reset();
  // True when signalled within `milliseconds` (kInfinite: no limit).
  bool Wait(uint32_t milliseconds, const char* name = nullptr);
  int handle() const { return handle_; }

 private:
  const bool manual_reset_;
  const int handle_;
  std::string name_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool signalled_;  // guarded by lock_
};

}  // namespace vantor
