#pragma once
// The process's explicit application user-model identifier. No shell here
// groups windows by it; it is kept for the process to read back.

#include <string>

// S_OK (0), or E_INVALIDARG for a null or empty identifier.
long SetCurrentProcessExplicitAppUserModelID(const wchar_t* app_id);

namespace qor::win32 {
// The identifier last set, empty when none was.
std::wstring CurrentProcessExplicitAppUserModelID();
}  // namespace qor::win32
