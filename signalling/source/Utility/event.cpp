/*
 * Wraps an event handle, which holds the signalled state, and logs each operation on it. Wait
 * leaves its caller's name in the object, where Set picks it up for its own line.
 */
#include "Utility/event.h"

#include "Utility/common/TraceLog.h"
#include "win32/event.h"
#include "win32/synch.h"

namespace vantor {

Event::Event(bool manual_reset, bool initial_state)
    : m_handle(CreateEventW(nullptr, manual_reset ? TRUE : FALSE, initial_state ? TRUE : FALSE, nullptr)) {}

Event::~Event() {
  if (m_handle != nullptr) CloseHandle(m_handle);
}

// Shortened to an int for the log lines only; the calls use the full handle.
int Event::HandleNumber() const { return static_cast<int>(reinterpret_cast<intptr_t>(m_handle)); }

void Event::Set() {
  std::string name;
  {
    std::lock_guard<std::mutex> guard(m_nameLock);
    name = m_name;
  }
  QUV_LOG_DEBUG("Event::Set a Signal %s  handle(%d)\n", name.c_str(), HandleNumber());
  if (m_handle != nullptr) SetEvent(m_handle);
}

void Event::Reset() {
  QUV_LOG_DEBUG("Event::Reset a signal handle(%d)\n", HandleNumber());
  if (m_handle != nullptr) ResetEvent(m_handle);
}

bool Event::Wait(int32_t milliseconds, const char* name) {
  const char* shown = name != nullptr ? name : "";
  QUV_LOG_DEBUG("Event::Wait(%d, %s) handle(%d)\n", milliseconds, shown, HandleNumber());
  {
    // The lock ends with this block, before the wait. Held longer, it would stop Set at the same
    // lock, and an unlimited wait would not be woken.
    std::lock_guard<std::mutex> guard(m_nameLock);
    m_name = name != nullptr ? name : "no name";
  }
  bool signalled = false;
  if (m_handle != nullptr) {
    const DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    // A timeout and a failed wait both give false.
    signalled = WaitForSingleObject(m_handle, limit) == WAIT_OBJECT_0;
  }
  QUV_LOG_DEBUG("Event::Wait a signal(%d, %s) handle(%d)\n", milliseconds, shown, HandleNumber());
  return signalled;
}

}  // namespace vantor
