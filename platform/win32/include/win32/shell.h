#pragma once
// Module paths, known folders and folder creation.
//
// Paths are UTF-8 with "/" separators. The local application-data folder
// is $XDG_DATA_HOME, or ~/.local/share when it is unset.

#include "win32/base.h"

constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr long S_OK = 0;
constexpr long E_FAIL = static_cast<long>(0x80004005L);
constexpr long E_INVALIDARG = static_cast<long>(0x80070057L);

// Full path of the running program (module null), or of the loaded module
// that holds the address `module`, into buffer; returns the length written,
// or `size` with ERROR_INSUFFICIENT_BUFFER when it is cut.
//
// The running program is the process's executable unless the process runs
// on behalf of another program: WebKit's web processes run WebKit's own
// executable and load the kit's renderer side as a module, so there the
// layer that loads it names the kit's program (qor::win32::SetProgramPath)
// and the kit finds its folder, its configuration and its resources as in
// any other of its processes.
DWORD GetModuleFileNameA(HINSTANCE module, char* buffer, DWORD size);

namespace qor::win32 {
// The program this process stands for; empty: its own executable again.
// Set before the kit's initialisation reads its folders.
void SetProgramPath(const char* path);
}  // namespace qor::win32

// Writes the folder (no trailing separator) into path, which holds at least
// MAX_PATH bytes. S_OK or E_FAIL/E_INVALIDARG.
long SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, char* path);

// Creates the folder with all missing parents. ERROR_SUCCESS,
// ERROR_ALREADY_EXISTS, or the failure's error.
int SHCreateDirectoryExA(HWND owner, const char* path, const void* attributes);

// The folder for temporary files, with a trailing "/". Length or 0.
DWORD GetTempPathA(DWORD size, char* buffer);
