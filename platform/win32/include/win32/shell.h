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

// Full path of the running executable (module null) into buffer; returns the
// length written, or `size` with ERROR_INSUFFICIENT_BUFFER when it is cut.
DWORD GetModuleFileNameA(HINSTANCE module, char* buffer, DWORD size);

// Writes the folder (no trailing separator) into path, which holds at least
// MAX_PATH bytes. S_OK or E_FAIL/E_INVALIDARG.
long SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, char* path);

// Creates the folder with all missing parents. ERROR_SUCCESS,
// ERROR_ALREADY_EXISTS, or the failure's error.
int SHCreateDirectoryExA(HWND owner, const char* path, const void* attributes);

// The folder for temporary files, with a trailing "/". Length or 0.
DWORD GetTempPathA(DWORD size, char* buffer);
