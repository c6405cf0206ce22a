#pragma once
// Auto-reset events, named ones shared between the processes of one user.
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

// Creates or opens an event. Only auto-reset events exist here: manual_reset
// fails with ERROR_INVALID_PARAMETER. For a named event that another handle
// holds, GetLastError() reports ERROR_ALREADY_EXISTS and initial_state is
// ignored. Null on failure.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state, const char* name);
// Signals the event; one wait, now or later, consumes the signal.
BOOL SetEvent(HANDLE event);
