#pragma once
// Events. Unnamed ones live in this process and may be manual or auto
// reset. Named ones are auto reset and shared between the processes of one
// user.
//
// A named event is a semaphore in a file "<name>.sem" of the user's runtime
// folder (win32/runtime_folder.h), kept at 0 or 1, with a lock file
// "<name>.lock" beside it. Every open handle holds a shared lock on the lock
// file, so "already exists" means what it means on Windows: another handle
// is open now. Once the last holder has gone (even by a crash) the next
// creator starts afresh, not signalled. Both files are opened close-on-exec:
// child processes do not hold the event.
//
// Handles work with SetEvent, WaitForSingleObject and CloseHandle.

#include "win32/base.h"

struct SECURITY_ATTRIBUTES;

// Creates or opens an event. A named event is auto reset only: manual_reset
// with a name fails with ERROR_INVALID_PARAMETER. For a named event that another handle
// holds, GetLastError() reports ERROR_ALREADY_EXISTS and initial_state is
// ignored. Null on failure.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state, const char* name);
// CreateEventA with an ASCII name (other characters fail).
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state, const wchar_t* name);
// Signals the event: an auto-reset one until one wait, now or later,
// consumes the signal; a manual-reset one until ResetEvent.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
