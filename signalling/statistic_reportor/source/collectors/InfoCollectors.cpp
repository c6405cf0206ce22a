// The device collector and the two SDK-information collectors.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "Collectors.h"
#include "vantor_pulvar_common.pb.h"
#include "vantor_pulvar_device.pb.h"
#include "win32/sysinfo.h"

namespace vantor_pulvar_reportor {
namespace {

constexpr uint16_t kSuitePersonal = 0x200;
constexpr uint16_t kSuiteHomeServer = 0x8000;

std::string CpuidBrand() {
  char brand[49] = {};
#if defined(__x86_64__) || defined(__i386__)
  if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u) return "";
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    unsigned regs[4] = {};
    __cpuid(0x80000002u + leaf, regs[0], regs[1], regs[2], regs[3]);
    std::memcpy(brand + leaf * 16, regs, sizeof regs);
  }
#endif
  return brand;
}

std::atomic<CpuBrandSource> g_brand_source{nullptr};
std::atomic<OsInfo*> g_os_info{nullptr};

const char* VersionName(uint32_t major, uint32_t minor) {
  if (major < 5) return "Windows Pre XP";
  if (major == 5) return minor == 1 ? "Windows XP" : "Windows Server 2003";
  if (major == 6) {
    switch (minor) {
      case 0: return "Windows Vista";
      case 1: return "Windows 7";
      case 2: return "Windows 8";
      default: return "Windows 8.1";
    }
  }
  if (major == 10) return "Windows 10";
  return "Windows LAST";
}

const char* ProductEdition(uint32_t product) {
  switch (product) {
    case 1: case 48:
      return "Pro";
    case 4: case 6: case 16: case 27: case 70: case 72: case 84:
      return "Enterprise";
    case 7: case 8: case 9: case 10: case 12: case 13: case 14: case 15: case 17: case 18: case 25:
      return "Server";
    default:
      return "Home";
  }
}

const char* EditionName(const OsVersionInputs& in) {
  if (in.major == 5) {
    if (in.minor == 1) return (in.suiteMask & kSuitePersonal) ? "Home" : "Pro";
    if (in.minor == 2) {
      if (in.productType == VER_NT_WORKSTATION && in.architecture == PROCESSOR_ARCHITECTURE_AMD64) return "Pro";
      return (in.suiteMask & kSuiteHomeServer) ? "Home" : "Server";
    }
    return "Home";
  }
  if (in.major == 6 || in.major == 10) return ProductEdition(in.productInfo);
  return "Home";
}

const char* ArchitectureName(uint16_t architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return "Inter X86";
    case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
    case PROCESSOR_ARCHITECTURE_IA64: return "IA64";
    default: return "";
  }
}

OsVersionInputs QueryVersion() {
  OsVersionInputs in;
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (RtlGetVersion(&info) == STATUS_SUCCESS) {
    in.major = info.dwMajorVersion;
    in.minor = info.dwMinorVersion;
    in.build = info.dwBuildNumber;
    in.suiteMask = info.wSuiteMask;
    in.productType = info.wProductType;
  }
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  in.architecture = system.wProcessorArchitecture;
  if (in.major == 6 || in.major == 10) {
    DWORD product = 0;
    GetProductInfo(in.major, in.minor, 0, 0, &product);
    in.productInfo = product;
  }
  return in;
}

void SdkInfoPayload(const char* name, const char* version, const char* description, char** buffer, int32_t* length) {
  SdkInfo info;
  info.set_name(name);
  info.set_version(version);
  info.set_description(description);
  SerializeToBuffer(&info, buffer, length);
}

}  // namespace

OsInfo BuildOsInfo(const OsVersionInputs& in) {
  OsInfo os;
  os.major = in.major;
  os.minor = in.minor;
  os.build = in.build;
  os.versionName = VersionName(in.major, in.minor);
  os.editionName = EditionName(in);
  os.architectureName = ArchitectureName(in.architecture);
  os.text = os.versionName + " " + os.editionName + " " + os.architectureName + " " + std::to_string(in.major) + "." +
            std::to_string(in.minor) + "." + std::to_string(in.build);
  return os;
}

OsInfo CurrentOsInfo() {
  OsInfo* info = g_os_info.load();
  if (info == nullptr) {
    auto* built = new OsInfo(BuildOsInfo(QueryVersion()));
    if (g_os_info.compare_exchange_strong(info, built)) {
      info = built;
    } else {
      delete built;  // another thread published first; `info` holds its record
    }
  }
  return *info;
}

void SetCpuBrandSource(CpuBrandSource source) { g_brand_source = source; }

CollectorDeviceWindows::CollectorDeviceWindows() {
  name = "windows_device_info_collector";
  type = Type_DeviceBase;
}

void CollectorDeviceWindows::Collect(char** buffer, int32_t* length) {
  DeviceBase device;
  device.set_type(DeviceBase_Type_Windows);
  device.set_osversion(CurrentOsInfo().text);
  const CpuBrandSource source = g_brand_source.load();
  std::string brand = source != nullptr ? source() : CpuidBrand();
  brand = brand.c_str();  // the brand is a NUL-terminated text
  std::transform(brand.begin(), brand.end(), brand.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (brand.find("intel") != std::string::npos) device.set_cpuvendor("Intel");
  device.set_cpubrand(brand);
  SerializeToBuffer(&device, buffer, length);
}

RtmpSDKInfoCollector::RtmpSDKInfoCollector() {
  name = "rtc_sdk_collector";
  type = Type_SdkInfo;
}

void RtmpSDKInfoCollector::Collect(char** buffer, int32_t* length) {
  SdkInfoPayload("MorvaMediaKit", morva_media_kit::MorvaMediaKit::Version(), "Audio & Video Develop Kit.", buffer,
                 length);
}

RtcSDKInfoCollector::RtcSDKInfoCollector() {
  name = "rtc_sdk_collector";
  type = Type_SdkInfo;
}

void RtcSDKInfoCollector::Collect(char** buffer, int32_t* length) {
  SdkInfoPayload("vantor_rtc_sdk", "2.3.2.10", "[feature]: support ...", buffer, length);
}

}  // namespace vantor_pulvar_reportor
