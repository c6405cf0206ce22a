#pragma once
// Small text helpers of the kit's script objects; one process-wide object.

#include <string>

#include "QorSingletonT.h"

class QorV8Helper : public QorSingletonT<QorV8Helper> {
 public:
  // True when the whole text is one or more ASCII digits.
  bool IsNumber(const std::string& text) const;

 private:
  friend class QorSingletonT<QorV8Helper>;
  QorV8Helper() = default;
  ~QorV8Helper() override = default;
};
