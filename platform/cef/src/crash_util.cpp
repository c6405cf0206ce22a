/*
 * Keeps crash keys in one mutex-guarded map for the process. Writes are dropped unless a regular
 * config file lies beside the executable; reads skip that check and find nothing.
 */
#include "cef/cef_crash_util.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

#include "win32/shell.h"

namespace {

constexpr char kConfigFile[] = "crash_reporter.cfg";

struct CrashKeys {
  std::mutex lock;
  std::map<std::string, std::string> values;
};

CrashKeys& Keys() {
  // Never freed, so late callers during exit still find it.
  static CrashKeys* keys = new CrashKeys;
  return *keys;
}

}  // namespace

bool CefCrashReportingEnabled() {
  // Evaluated once, on the first call; a config file added later goes unnoticed until restart.
  static const bool enabled = [] {
    char exe[4096];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof(exe));
    // A length equal to the buffer size means a truncated path.
    if (n == 0 || n >= sizeof(exe)) return false;
    std::string folder(exe, n);
    folder.erase(folder.find_last_of('/') + 1);
    struct stat st {};
    return stat((folder + kConfigFile).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }();
  return enabled;
}

void CefSetCrashKeyValue(const CefString& key, const CefString& value) {
  if (!CefCrashReportingEnabled() || key.empty()) return;
  CrashKeys& keys = Keys();
  std::lock_guard<std::mutex> guard(keys.lock);
  keys.values[key] = value;
}

namespace qor::cef {

CefString GetCrashKeyValue(const CefString& key) {
  CrashKeys& keys = Keys();
  std::lock_guard<std::mutex> guard(keys.lock);
  auto it = keys.values.find(key);
  return it == keys.values.end() ? CefString() : it->second;
}

}  // namespace qor::cef
