// The telemetry library's base information that the SDK sets. Only the
// CDN name is kept here; the reporting engine arrives with telemetry.
#pragma once

#include <string>

namespace pulvarsdk {

class PulvarHelper {
 public:
  // Sets the base information "cdn"; creates no engine.
  static void SetCDN(std::string cdn);
  static std::string CDN();
};

}  // namespace pulvarsdk
