#pragma once
// The telemetry library: one engine per process, its identity and base
// information, key events and remote log lines.
//
// Nothing is uploaded here. Every call is written, in call order, as one JSON
// line {"call": "<Class>::<operation>", "args": [...]} to the sink file
// (SinkPath), so that what a program reports can be read back. All
// operations are static and safe to call from any thread; lines of
// concurrent calls never interleave.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pulvarsdk {

// What the library needs of its host: a way to send its bytes and to fetch
// the media statistics. The engine keeps the object it was created with.
class PulvarCallback {
 public:
  virtual ~PulvarCallback() = default;
  virtual int sendData(const char* data, int length, int flag) = 0;
  virtual std::vector<char> getMediaStatistics() = 0;
};

class PulvarEngine {
 public:
  // Empty until createEngine has made the engine; the engine then lives for
  // the process.
  static std::shared_ptr<PulvarEngine> getInstance();
  // Makes the engine when there is none; returns the process's engine.
  static std::shared_ptr<PulvarEngine> createEngine(std::shared_ptr<PulvarCallback> callback);

  static void setSDKLog(int level);
  static int start();
  static int stop();
  static void setRole(int role);
  static void setDeviceId(const std::string& id);
  static void setProductId(const std::string& id);
  static void setServerClock(int64_t clock);
  static void setUserId(const std::string& id);
  static void setUserNick(const std::string& nick);
  static void setSessionId(const std::string& id);
  static void setClassId(const std::string& id);
  static void setMainClassId(const std::string& id);

  PulvarEngine(const PulvarEngine&) = delete;
  PulvarEngine& operator=(const PulvarEngine&) = delete;
  ~PulvarEngine();

  std::shared_ptr<PulvarCallback> callback() const { return callback_; }
  bool started() const;

 private:
  explicit PulvarEngine(std::shared_ptr<PulvarCallback> callback);
  std::shared_ptr<PulvarCallback> callback_;
};

class BaseInfo {
 public:
  static void setAppName(const std::string& name);
  static void setAppType(const std::string& type);
  static void setAppVersion(const std::string& version);
  static void setAppBuildVersion(const std::string& version);
  static void setModuleVersion(const std::string& module, const std::string& version, const std::string& product);
  static void setString(const std::string& key, const std::string& value);
  static void setNetIp(const std::string& ip);
  // The text last set under `key` by setString, or empty.
  static std::string getString(const std::string& key);
};

class KeyEvent {
 public:
  static void sendEvent(const std::string& module, const std::string& category, const std::string& function, int line,
                        const std::string& event, int code, int level, const std::string& message,
                        const std::string& extra);
};

class Logger {
 public:
  static void pulvar(const std::string& module, const std::string& tag, const std::string& function, int line,
                     const std::string& message);
  // Masks of the log levels written locally and sent remotely.
  static uint32_t getLog2LocalMask();
  static uint32_t getLog2PulvarMask();
  static void enableLog2Pulvar(uint32_t mask);
};

// The sink: $QOR_PULVAR_SINK when set, else "PulvarSDK/pulvar.jsonl" in the
// local application-data folder (created when missing). Read at each line,
// so a program may point it elsewhere at any time.
std::string SinkPath();
// Writes one line {"call": call, "args": args_json_array} for a caller of
// the host that reports on the library's behalf. `args` must be a JSON array.
void WriteSinkLine(const std::string& call, const std::string& args);

}  // namespace pulvarsdk
