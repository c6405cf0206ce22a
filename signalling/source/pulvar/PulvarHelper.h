#pragma once
// The SDK's exported door to the telemetry library. Every static makes sure
// the library's engine exists (except SetCDN, SetConnector and
// InitPulvarLogger), then hands its arguments on unchanged, on the caller's
// thread. Whether the engine exists is asked of the library each time; the
// first creation is serialised, so concurrent first calls build one bridge.

#include <cstdint>
#include <string>

#define QUV_PULVAR_API __attribute__((visibility("default")))

namespace pulvarsdk {

class QUV_PULVAR_API PulvarHelper {
 public:
  PulvarHelper();
  PulvarHelper(const PulvarHelper&);
  PulvarHelper& operator=(const PulvarHelper&);
  virtual ~PulvarHelper();

  // Creates the library's engine with the SDK's callback bridge when the
  // library has none, then sets the library's log level to 0.
  static void Create();
  static void Start();
  static void Stop();
  static void SetRole(int role);
  static void SetDeviceID(std::string id);
  static void SetProductID(std::string id);
  static void SetServerClock(int64_t clock);
  static void SetUserID(std::string id);
  static void SetUserNick(std::string nick);
  static void SetSessionID(std::string id);
  static void SetClassID(std::string id);
  static void SetMainClassID(std::string id);
  static void SetAppName(std::string name);
  static void SetAppType(std::string type);
  static void SetAppVersion(std::string version);
  static void SetAppBuildVersion(std::string version);
  static void SetSDKInfo(std::string module, std::string version, std::string product);
  // Base information "cdn" and "connector"; neither creates the engine.
  static void SetCDN(std::string cdn);
  static void SetConnector(std::string connector);
  static void SetNetIp(std::string ip);
  static void SetPulvarLoggerLevel(int level);
  // Prints the local and remote log masks and adds bits 0x30 to the remote
  // one; the argument is not used. Creates no engine.
  static void InitPulvarLogger(int unused);
  // Media key events with the caller's function and line.
  static void SetLocalVideo(std::string function, int line, bool on);
  static void SetLocalAudio(std::string function, int line, bool on);
  static void SetRemoteVideo(std::string function, int line, bool on);
  static void SetRemoteAudio(std::string function, int line, bool on);
  static void InitMedia(std::string function, int line, bool begin);
  static void SetMikeStatus(std::string function, int line, bool on);
  static void SendPulvarEvent(std::string module, std::string category, std::string function, int line,
                              std::string event, int code, int level, std::string message, std::string extra);
  static void SendPulvarLogger(std::string module, std::string tag, std::string function, int line,
                               std::string message);
};

}  // namespace pulvarsdk
