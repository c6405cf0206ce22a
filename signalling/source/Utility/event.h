// One unnamed Win32 event (platform/win32) with a debug line for every
// signal, reset and wait. Any thread may Set or Reset while others Wait.
// The name only labels the lines: each Wait stores the one its caller gives
// ("no name" when none) and Set shows the name stored last.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "win32/base.h"

namespace vantor {

class Event {
 public:
  static constexpr int32_t kInfinite = -1;

  // An event that cannot be made leaves the handle empty: Wait then fails
  // at once, Set and Reset do nothing.
  Event(bool manual_reset, bool initial_state);
  virtual ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True only when the event was signalled within `milliseconds` (-1: no
  // limit, 0: a poll).
  bool Wait(int32_t milliseconds, const char* name = nullptr);

 private:
  int HandleNumber() const;

  HANDLE m_handle;
  std::mutex m_nameLock;
  std::string m_name;  // guarded by m_nameLock
};

}  // namespace vantor
