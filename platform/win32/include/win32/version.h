#pragma once
// File version blocks.
//
// A library or program carries its version block in an ELF section named
// ".qor_version" (QOR_VERSION_RESOURCE below); GetFileVersionInfo reads that
// section from the file, and VerQueryValue with "\\" gives the fixed part.

#include "win32/base.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "fixed version layout");

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;

DWORD GetFileVersionInfoSizeA(const char* file, DWORD* handle);
BOOL GetFileVersionInfoA(const char* file, DWORD handle, DWORD size, void* data);
// Only the root block "\\" is known: it yields the VS_FIXEDFILEINFO.
BOOL VerQueryValueA(const void* block, const char* sub_block, void** buffer, UINT* length);

#define QOR_VERSION_PART_MS(a, b) ((static_cast<DWORD>(a) << 16) | static_cast<DWORD>(b))

// Places a version block into the binary that this line is compiled into.
#define QOR_VERSION_RESOURCE(a, b, c, d)                                         \
  extern "C" __attribute__((section(".qor_version"), used))                      \
  const VS_FIXEDFILEINFO qor_version_resource = {                                \
      VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, QOR_VERSION_PART_MS(a, b),          \
      QOR_VERSION_PART_MS(c, d), QOR_VERSION_PART_MS(a, b),                      \
      QOR_VERSION_PART_MS(c, d), 0x3F, 0, 0x40004, 2, 0, 0, 0}
