#pragma once
// GUIDs from libuuid.

#include <string>

#include "win32/base.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID layout");

// S_OK (0) or a failure code.
long CoCreateGuid(GUID* guid);

namespace qor::win32 {
// The 32 hexadecimal digits of the GUID, no separators, lower case.
std::string GuidToHex(const GUID& guid);
}  // namespace qor::win32
