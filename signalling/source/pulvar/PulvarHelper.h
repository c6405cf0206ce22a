#pragma once
// The SDK's exported door to the telemetry library. Every static makes sure
// the library's engine exists (except SetCDN and InitPulvarLogger), then
// hands its arguments on unchanged, on the caller's thread. No state of its
// own: whether the engine exists is asked of the library each time.

#include <string>

#define QUV_PULVAR_API __attribute__((visibility("default")))

namespace pulvarsdk {

class QUV_PULVAR_API PulvarHelper {
 public:
  PulvarHelper() = default;
  PulvarHelper(const PulvarHelper&) = default;
  PulvarHelper& operator=(const PulvarHelper&) = default;
  virtual ~PulvarHelper() = default;

  // Creates the library's engine with the SDK's callback bridge when the
  // library has none, then sets the library's log level to 0.
  static void Create();
  static void Start();
  static void Stop();
  static void SetProductID(std::string id);
  static void SetUserID(std::string id);
  static void SetClassID(std::string id);
  static void SetAppName(std::string name);
  static void SetAppType(std::string type);
  static void SetAppVersion(std::string version);
  static void SetAppBuildVersion(std::string version);
  static void SetSDKInfo(std::string module, std::string version, std::string product);
  // Base information "cdn"; creates no engine.
  static void SetCDN(std::string cdn);
  static std::string CDN();
  // Prints the local and remote log masks and adds bits 0x30 to the remote
  // one; the argument is not used. Creates no engine.
  static void InitPulvarLogger(int unused);
  static void SendPulvarEvent(std::string module, std::string category, std::string function, int line,
                              std::string event, int code, int level, std::string message, std::string extra);
  static void SendPulvarLogger(std::string module, std::string tag, std::string function, int line,
                               std::string message);
};

}  // namespace pulvarsdk
