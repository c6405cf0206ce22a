#include "win32/sysinfo.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace qor::win32 {
namespace {

std::mutex& RecordLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::optional<OsVersionRecord>& Override() {
  static auto* record = new std::optional<OsVersionRecord>;
  return *record;
}

OsVersionRecord FromSetting() {
  OsVersionRecord record;
  const char* setting = std::getenv("QOR_WINDOWS_VERSION");
  if (setting == nullptr) return record;
  unsigned major = 0;
  unsigned minor = 0;
  if (std::sscanf(setting, "%u.%u", &major, &minor) == 2) {
    record.major = major;
    record.minor = minor;
  }
  if (std::strstr(setting, ",server") != nullptr) record.productType = VER_NT_SERVER;
  return record;
}

}  // namespace

void SetOsVersionRecord(const OsVersionRecord& record) {
  std::lock_guard<std::mutex> guard(RecordLock());
  Override() = record;
}

void ResetOsVersionRecord() {
  std::lock_guard<std::mutex> guard(RecordLock());
  Override().reset();
}

OsVersionRecord CurrentOsVersionRecord() {
  std::lock_guard<std::mutex> guard(RecordLock());
  return Override() ? *Override() : FromSetting();
}

}  // namespace qor::win32

NTSTATUS RtlGetVersion(OSVERSIONINFOEXW* info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) return STATUS_INVALID_PARAMETER;
  const qor::win32::OsVersionRecord record = qor::win32::CurrentOsVersionRecord();
  std::memset(info, 0, sizeof *info);
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  info->dwMajorVersion = record.major;
  info->dwMinorVersion = record.minor;
  info->dwBuildNumber = record.build;
  info->dwPlatformId = record.platformId;
  info->wSuiteMask = record.suiteMask;
  info->wProductType = record.productType;
  return STATUS_SUCCESS;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof *info);
  info->wProcessorArchitecture = qor::win32::CurrentOsVersionRecord().processorArchitecture;
  info->dwPageSize = 4096;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
  info->dwAllocationGranularity = 65536;
}

void GetNativeSystemInfo(SYSTEM_INFO* info) { GetSystemInfo(info); }

BOOL GetProductInfo(DWORD, DWORD, DWORD, DWORD, DWORD* productType) {
  if (productType == nullptr) return FALSE;
  *productType = qor::win32::CurrentOsVersionRecord().productType == VER_NT_WORKSTATION ? PRODUCT_PROFESSIONAL : 0;
  return TRUE;
}
