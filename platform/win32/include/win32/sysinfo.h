#pragma once
// The Windows version and processor information the system's code asks
// for. They answer a version record taken from a setting: the environment's
// QOR_WINDOWS_VERSION ("major.minor", optionally followed by ",server") or
// what SetOsVersionRecord gave; by default Windows 10.0, a workstation, on
// x64.

#include <cstdint>

#include "win32/base.h"

using WORD = std::uint16_t;
using BYTE = std::uint8_t;

constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr WORD VER_SUITE_EMBEDDEDNT = 0x0040;
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr int SM_SERVERR2 = 89;
constexpr DWORD PRODUCT_PROFESSIONAL = 0x30;

using NTSTATUS = std::int32_t;
constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000DL);

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  wchar_t szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  std::uintptr_t dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};

// Fills the record (its size field must say OSVERSIONINFOEXW); fails with
// STATUS_INVALID_PARAMETER otherwise.
NTSTATUS RtlGetVersion(OSVERSIONINFOEXW* info);
// The processor architecture of the record; the emulated and the native
// view agree here.
void GetSystemInfo(SYSTEM_INFO* info);
void GetNativeSystemInfo(SYSTEM_INFO* info);
// PRODUCT_PROFESSIONAL for a workstation record.
BOOL GetProductInfo(DWORD osMajor, DWORD osMinor, DWORD spMajor, DWORD spMinor, DWORD* productType);

namespace qor::win32 {

struct OsVersionRecord {
  DWORD platformId = VER_PLATFORM_WIN32_NT;
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  BYTE productType = VER_NT_WORKSTATION;
  WORD suiteMask = 0;
  WORD processorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  bool serverR2 = false;
};

// Replaces the record that the calls above answer (tests walk the version
// tables with records of their own); ResetOsVersionRecord goes back to the
// setting.
void SetOsVersionRecord(const OsVersionRecord& record);
void ResetOsVersionRecord();
OsVersionRecord CurrentOsVersionRecord();

}  // namespace qor::win32
