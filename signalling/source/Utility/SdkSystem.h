// Identity and system helpers of the SDK interface: GUID texts, the first
// Ethernet adapter's address, the native word size and the Windows version
// name, over platform/win32 and the system's interface list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quvsdk {

// A new GUID as 32 lower-case hexadecimal characters of its 16 bytes in
// memory order; empty when no GUID could be made.
std::wstring CreateGuidWString();
std::string CreateGuidString();

// One network adapter as the adapter list reports it.
struct NetworkAdapter {
  std::string name;
  int type = 0;  // 6 Ethernet
  std::array<uint8_t, 6> address{};
};
constexpr int kAdapterTypeEthernet = 6;
constexpr int kAdapterTypeOther = 1;

// The first Ethernet adapter's address as "%02X:%02X:%02X:%02X:%02X:%02X",
// at most size - 1 characters and a NUL. -1 for a null buffer; 0 otherwise,
// also with no Ethernet adapter (the buffer is then untouched).
int GetMacAddress(char* buffer, size_t size);
// Test seam: the adapter list GetMacAddress walks (empty: the system's).
void SetAdapterListForTest(std::function<std::vector<NetworkAdapter>()> list);

// 64 on x64 or Itanium processors, else 32.
int GetNativeBits();

// The Windows version as "<name> 64bit" or "<name> 32bit" into buffer, and
// its code (0 unknown, 1 Windows 95 ... 13 Windows 10). 0 on success, -1 for
// a null buffer, -2 when the version cannot be read.
int GetOsVersionName(char* buffer, size_t size, int* versionCode);

}  // namespace quvsdk
