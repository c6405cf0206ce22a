#pragma once
// Small text helpers of the kit's script objects; one process-wide object.

#include <atomic>
#include <cstdint>
#include <string>

#include "QorSingletonT.h"

class QorV8Helper : public QorSingletonT<QorV8Helper> {
 public:
  // True when the whole text is one or more ASCII digits.
  bool IsNumber(const std::string& text) const;
  // The next id of a process-wide counter, any thread: back to 0 instead of
  // reaching 2147483647.
  int32_t NextId();
  void SetLastIdForTesting(int32_t id) { last_id_ = id; }

 private:
  friend class QorSingletonT<QorV8Helper>;
  QorV8Helper() = default;
  ~QorV8Helper() override = default;

  std::atomic<int32_t> last_id_{0};
};
