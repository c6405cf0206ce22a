#pragma once
// The framework's C entry points under their own names.

#include "cef/cef_app.h"
#include "cef/cef_crash_util.h"
#include "cef/cef_file_util.h"
#include "cef/cef_parser.h"

inline int cef_execute_process(const CefMainArgs& args, CefRefPtr<CefApp> application,
                               void* windows_sandbox_info) {
  return CefExecuteProcess(args, std::move(application), windows_sandbox_info);
}
inline void cef_enable_highdpi_support() { CefEnableHighDPISupport(); }
inline CefString cef_uriencode(const CefString& text, bool use_plus) { return CefURIEncode(text, use_plus); }
inline bool cef_delete_file(const CefString& path, bool recursive) { return CefDeleteFile(path, recursive); }
inline CefRefPtr<CefCommandLine> cef_command_line_create() { return CefCommandLine::CreateCommandLine(); }
inline bool cef_crash_reporting_enabled() { return CefCrashReportingEnabled(); }
inline void cef_set_crash_key_value(const CefString& key, const CefString& value) {
  CefSetCrashKeyValue(key, value);
}
