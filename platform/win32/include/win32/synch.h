#pragma once
// Named mutexes shared between processes.
//
// A named mutex is a robust, process-shared pthread mutex in POSIX shared
// memory, so a holder that dies leaves it "abandoned" for the next waiter,
// as on Windows. Names map to "/qor-<uid>-<name>"; the environment variable
// QOR_OBJECT_NAMESPACE replaces the "qor-<uid>" part (tests use it to keep
// their objects apart). The shared-memory object outlives its last handle,
// so "already exists" means "someone created it before", not "is open now";
// an initial owner therefore takes the mutex whenever it is free.

#include <string>

#include "win32/base.h"

struct SECURITY_ATTRIBUTES;

// Creates or opens the named mutex. With initial_owner the calling thread
// takes it when it is free (or abandoned); GetLastError() reports
// ERROR_ALREADY_EXISTS when the object was there before. Null on failure.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initial_owner, const char* name);
// Opens an existing named mutex; null with ERROR_FILE_NOT_FOUND when none.
HANDLE OpenMutexA(DWORD access, BOOL inherit, const char* name);
// Releases one level of ownership held by the calling thread.
BOOL ReleaseMutex(HANDLE mutex);
// WAIT_OBJECT_0, WAIT_ABANDONED (the previous owner died; now owned),
// WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

namespace qor::win32 {
// The shared-memory name a Win32 object name maps to (see above).
std::string SharedObjectPrefix();
// Removes the shared-memory object behind a name; for tests and tools.
bool UnlinkNamedObject(const char* name);
}  // namespace qor::win32
