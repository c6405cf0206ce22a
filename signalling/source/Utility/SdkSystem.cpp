#include "Utility/SdkSystem.h"

#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <net/if.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Utility/SdkStrings.h"
#include "win32/guid.h"
#include "win32/sysinfo.h"
#include "win32/window.h"

namespace quvsdk {
namespace {

std::mutex& AdapterLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::function<std::vector<NetworkAdapter>()>& AdapterOverride() {
  static auto* list = new std::function<std::vector<NetworkAdapter>()>;
  return *list;
}

bool IsWireless(const char* name) {
  struct stat st;
  return stat((std::string("/sys/class/net/") + name + "/wireless").c_str(), &st) == 0;
}

// The system's adapters in interface order: Ethernet hardware that is not
// a loopback or a wireless device is type 6.
std::vector<NetworkAdapter> SystemAdapters() {
  std::vector<NetworkAdapter> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    NetworkAdapter adapter;
    adapter.name = a->ifa_name;
    const bool ethernet =
        link->sll_hatype == ARPHRD_ETHER && !(a->ifa_flags & IFF_LOOPBACK) && !IsWireless(a->ifa_name);
    adapter.type = ethernet ? kAdapterTypeEthernet : kAdapterTypeOther;
    std::memcpy(adapter.address.data(), link->sll_addr, std::min<size_t>(link->sll_halen, 6));
    adapters.push_back(adapter);
  }
  freeifaddrs(list);
  return adapters;
}

struct VersionRow {
  DWORD platform;
  DWORD major;
  DWORD minor;
  const char* workstation;
  const char* server;
  int code;
};

// Rows whose name depends only on the product type; 5.1 and 5.2 have their
// own rules.
constexpr VersionRow kVersions[] = {
    {VER_PLATFORM_WIN32_WINDOWS, 4, 0, "Windows 95", "Windows 95", 1},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "Windows 98", "Windows 98", 2},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 90, "Windows Me", "Windows Me", 3},
    {VER_PLATFORM_WIN32_NT, 3, 51, "Windows NT 3.51", "Windows NT 3.51", 4},
    {VER_PLATFORM_WIN32_NT, 4, 0, "Windows NT 4.0", "Windows NT 4.0", 5},
    {VER_PLATFORM_WIN32_NT, 5, 0, "Windows 2000", "Windows 2000", 6},
    {VER_PLATFORM_WIN32_NT, 6, 0, "Windows Vista", "Windows Server 2008", 9},
    {VER_PLATFORM_WIN32_NT, 6, 1, "Windows 7", "Windows Server 2008 R2", 10},
    {VER_PLATFORM_WIN32_NT, 6, 2, "Windows 8", "Windows Server 2012 ", 11},
    {VER_PLATFORM_WIN32_NT, 6, 3, "Windows 8.1", "Windows Server 2012 r2", 12},
    {VER_PLATFORM_WIN32_NT, 10, 0, "Windows 10", nullptr, 13},
};

}  // namespace

std::wstring CreateGuidWString() {
  GUID guid;
  if (CoCreateGuid(&guid) != 0) return std::wstring();
  uint8_t bytes[16];
  std::memcpy(bytes, &guid, sizeof bytes);
  std::wstring text;
  BytesToHex(text, bytes);
  return text;
}

std::string CreateGuidString() { return WideToUtf8(CreateGuidWString()); }

int GetMacAddress(char* buffer, size_t size) {
  if (buffer == nullptr) return -1;
  std::function<std::vector<NetworkAdapter>()> source;
  {
    std::lock_guard<std::mutex> guard(AdapterLock());
    source = AdapterOverride();
  }
  const std::vector<NetworkAdapter> adapters = source ? source() : SystemAdapters();
  for (const NetworkAdapter& adapter : adapters) {
    if (adapter.type != kAdapterTypeEthernet) continue;
    const auto& a = adapter.address;
    const std::string text = FormatString("%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    if (size > 0) {
      const size_t length = std::min(text.size(), size - 1);
      std::memcpy(buffer, text.data(), length);
      buffer[length] = '\0';
    }
    break;
  }
  return 0;
}

void SetAdapterListForTest(std::function<std::vector<NetworkAdapter>()> list) {
  std::lock_guard<std::mutex> guard(AdapterLock());
  AdapterOverride() = std::move(list);
}

int GetNativeBits() {
  SYSTEM_INFO info;
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                 info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64
             ? 64
             : 32;
}

int GetOsVersionName(char* buffer, size_t size, int* versionCode) {
  if (versionCode != nullptr) *versionCode = 0;
  if (buffer == nullptr) return -1;
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (RtlGetVersion(&info) != STATUS_SUCCESS) return -2;
  const bool workstation = info.wProductType == VER_NT_WORKSTATION;
  const char* name = "UNKNOWN";
  int code = 0;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 && info.dwMinorVersion == 1) {
    name = (info.wSuiteMask & VER_SUITE_EMBEDDEDNT) ? "Windows XP Embedded" : "Windows XP";
    code = 7;
  } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 && info.dwMinorVersion == 2) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    if (workstation && system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
      name = "Windows XP Pro x64 Edition";
    } else if (GetSystemMetrics(SM_SERVERR2) == 0) {
      name = "Windows Server 2003";
    } else {
      name = "Windows Server 2003 R2";
    }
    code = 8;
  } else {
    for (const VersionRow& row : kVersions) {
      // 9x rows go by the minor version alone, NT 3 by the major alone.
      const bool nineX = row.platform == VER_PLATFORM_WIN32_WINDOWS;
      const bool nt3 = !nineX && row.major == 3;
      if (row.platform != info.dwPlatformId || (!nineX && row.major != info.dwMajorVersion) ||
          (!nt3 && row.minor != info.dwMinorVersion)) {
        continue;
      }
      const char* rowName = workstation ? row.workstation : row.server;
      if (rowName != nullptr) {
        name = rowName;
        code = row.code;
      }
      break;
    }
  }
  if (versionCode != nullptr) *versionCode = code;
  const std::string text = FormatString("%s %s", name, GetNativeBits() == 64 ? "64bit" : "32bit");
  if (size > 0) {
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
  }
  return 0;
}

}  // namespace quvsdk
