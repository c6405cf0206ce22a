#pragma once
// Crash keys: texts recorded with the process's crash dumps. Crash
// reporting is on when "crash_reporter.cfg" lies beside the executable;
// while it is off, keys are not recorded.

#include "cef/cef_base.h"

CEF_EXPORT bool CefCrashReportingEnabled();
CEF_EXPORT void CefSetCrashKeyValue(const CefString& key, const CefString& value);

namespace qor::cef {
// The recorded value of a key, empty when none (the dump writer's view).
CEF_EXPORT CefString GetCrashKeyValue(const CefString& key);
}  // namespace qor::cef
