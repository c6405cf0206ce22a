#pragma once
// The application of every sub-process that is neither the browser nor a
// renderer, and the base of those two: the framework's defaults throughout.
// Also the crash information that the browser and renderer processes record.

#include <string>
#include <utility>
#include <vector>

#include "cef/cef_app.h"

namespace client {

class ClientAppOther : public CefApp {
 public:
  ClientAppOther() = default;

 private:
  IMPLEMENT_REFCOUNTING(ClientAppOther);
  DISALLOW_COPY_AND_ASSIGN(ClientAppOther);
};

// Sets the crash keys of this process for the process type ("browser" or
// "renderer"): the identity from the crash cache, "sentry" and "testMode".
// Nothing when crash reporting is off.
void BuildCrashInfoJson(const std::string& process_type);

struct CrashInfoInput {
  std::string process_type;
  std::string crash_cache;  // text of the local-storage entry, may be empty
  bool config_loaded = false;
  std::string mac;
  std::string ip;
  std::string version;
};

// The keys BuildCrashInfoJson sets, in the order it sets them.
std::vector<std::pair<std::string, std::string>> MakeCrashKeys(const CrashInfoInput& input);

// What the crash keys are made of, gathered now: the machine's MAC and IP
// texts as the hardware information gives them (HardDeviceInfo).
CrashInfoInput CollectCrashInfo(const std::string& process_type);

}  // namespace client
