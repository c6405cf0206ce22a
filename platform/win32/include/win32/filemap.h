#pragma once
// Named file mappings backed by memory (the "paging file"), shared between
// processes.
//
// A mapping is a file in /dev/shm named after the Win32 name in the same
// namespace as the named mutexes (QOR_OBJECT_NAMESPACE applies). As on
// Windows, a named mapping lives while some handle or view of it is open in
// any process: each holder keeps a shared lock on the file, the last one to
// let go removes the name, and a name whose holders all died is taken for a
// fresh mapping by the next creator.

#include <cstddef>

#include "win32/base.h"

struct SECURITY_ATTRIBUTES;

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))
#endif

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD SEC_COMMIT = 0x08000000;

constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// Only memory-backed mappings exist here: file must be INVALID_HANDLE_VALUE.
// A new mapping is zero-filled to the given size; an existing one of that
// name is opened as it is, with GetLastError() == ERROR_ALREADY_EXISTS.
// Null on failure. A null name makes a mapping of this process alone.
HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* attributes, DWORD protect,
                          DWORD size_high, DWORD size_low, const char* name);
// Opens an existing named mapping; null with ERROR_FILE_NOT_FOUND when none.
// Without FILE_MAP_WRITE in access the mapping is opened read-only.
HANDLE OpenFileMappingA(DWORD access, BOOL inherit, const char* name);
// Maps bytes (0: to the end) from the offset, which must be a multiple of
// the page size. The view keeps the mapping alive after its handle is
// closed. Null on failure.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                    std::size_t bytes);
BOOL UnmapViewOfFile(const void* address);

namespace qor::win32 {
// Size in bytes of the mapping behind a handle, 0 for a bad handle.
std::size_t FileMappingSize(HANDLE mapping);
}  // namespace qor::win32
