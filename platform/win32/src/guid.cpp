#include "win32/guid.h"

#include <uuid/uuid.h>

#include <cstdio>
#include <cstring>

#include "win32/shell.h"

long CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  uuid_t raw;
  uuid_generate_random(raw);
  // uuid_t is big-endian; GUID's first three fields are numbers.
  guid->Data1 = (std::uint32_t{raw[0]} << 24) | (std::uint32_t{raw[1]} << 16) |
                (std::uint32_t{raw[2]} << 8) | raw[3];
  guid->Data2 = static_cast<std::uint16_t>((raw[4] << 8) | raw[5]);
  guid->Data3 = static_cast<std::uint16_t>((raw[6] << 8) | raw[7]);
  std::memcpy(guid->Data4, raw + 8, 8);
  return S_OK;
}

namespace qor::win32 {

std::string GuidToHex(const GUID& guid) {
  char text[33];
  std::snprintf(text, sizeof(text), "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

}  // namespace qor::win32
