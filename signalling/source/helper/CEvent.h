// A counting completion event: each Set is remembered until one Wait takes
// it, so a Set that comes before the Wait lets that Wait through at once.
// Any thread may Set or Wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace helper {

class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent() = default;
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  bool Set() {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_count;
    m_cond.notify_one();
    return true;
  }

  // True when a signal was taken within `milliseconds`.
  bool Wait(int64_t milliseconds) {
    std::unique_lock<std::mutex> guard(m_mutex);
    if (!m_cond.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_count > 0; })) {
      return false;
    }
    --m_count;
    return true;
  }

 private:
  int32_t m_count = 0;  // guarded by m_mutex
  std::mutex m_mutex;
  std::condition_variable m_cond;
};

}  // namespace helper
