// A number a peer sent in JSON, as an integer: only when its value lies
// within the integer type's range. Converting a double outside that range
// (7.8e51 as a uint32_t) is undefined behaviour, so every number read from
// outside is checked here before any cast.
#pragma once

#include <cjson/cJSON.h>

#include <limits>
#include <type_traits>

namespace vantor {

// False, and *out untouched, for a value outside T's range or NaN; a
// fraction is cut toward zero, as the cast does.
template <typename T>
bool JsonNumberAs(double value, T* out) {
  static_assert(std::is_integral_v<T>, "an integer type");
  // 2^digits: one past the largest value, exact as a double.
  constexpr double kEnd = static_cast<double>(T{1} << (std::numeric_limits<T>::digits - 1)) * 2.0;
  const bool fits = std::is_signed_v<T> ? value >= -kEnd && value < kEnd : value > -1.0 && value < kEnd;
  if (!fits) return false;
  *out = static_cast<T>(value);
  return true;
}

// The same for a cJSON item: false unless it is a number that fits.
template <typename T>
bool JsonNumberAs(const cJSON* item, T* out) {
  return cJSON_IsNumber(item) && JsonNumberAs(item->valuedouble, out);
}

}  // namespace vantor
