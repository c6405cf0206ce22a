#include "native/script/QorV8Helper.h"

bool QorV8Helper::IsNumber(const std::string& text) const {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int32_t QorV8Helper::NextId() {
  int32_t last = last_id_.load();
  int32_t next = 0;
  do {
    // Raised as unsigned: the counter must not overflow into undefined land.
    next = static_cast<int32_t>(static_cast<uint32_t>(last) + 1u);
    if (next < 0 || next == INT32_MAX) next = 0;
  } while (!last_id_.compare_exchange_weak(last, next));
  return next;
}
