#include "native/QorV8Helper.h"

bool QorV8Helper::IsNumber(const std::string& text) const {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
