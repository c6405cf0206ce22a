#pragma once
// Process identities and termination.

#include "win32/base.h"

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

DWORD GetCurrentProcessId();
// A handle to the process, or null when there is no such process.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id);
// Ends the process. For the calling process itself this ends at once with
// the exit code, running no exit handlers; another process is killed (its
// exit code is then the signal's, as Linux cannot set another's code).
BOOL TerminateProcess(HANDLE process, UINT exit_code);
// For process handles: waits until the process is gone (WAIT_OBJECT_0) or
// the time is up (WAIT_TIMEOUT).
DWORD WaitForProcess(HANDLE process, DWORD milliseconds);
