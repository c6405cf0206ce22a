#pragma once
// The telemetry library: one engine per process, its identity and base
// information, key events, remote log lines and media events.
//
// Every call is written, in call order, as one JSON line
// {"call": "<Class>::<operation>", "args": [...]} to the sink file
// (SinkPath). While the engine is started, a worker thread hands each line
// to the callback's sendData (one call per line) and, once per statistics
// interval, asks getMediaStatistics, writing what it got as the line
// "PulvarEngine::mediaStatistics" [byte count]. All operations are static
// and safe to call from any thread; lines of concurrent calls never
// interleave.
//
// Settings (environment, read when used):
//   QOR_PULVAR_SINK                the sink file
//   QOR_PULVAR_LOCAL_MASK          local log mask, default 0x1f
//   QOR_PULVAR_REMOTE_MASK         remote log mask until enableLog2Pulvar, default 0x0f
//   QOR_PULVAR_STATS_INTERVAL_MS   statistics interval, default 5000 (read at start)

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define PULVAR_SDK_API __attribute__((visibility("default")))

namespace pulvarsdk {

// What the library needs of its host: a way to send its bytes and to fetch
// the media statistics. The engine keeps the object it was created with.
class PULVAR_SDK_API PulvarCallback {
 public:
  virtual ~PulvarCallback() = default;
  virtual int sendData(const char* data, int length, int flag) = 0;
  virtual std::vector<char> getMediaStatistics() = 0;
};

class PULVAR_SDK_API PulvarEngine {
 public:
  PulvarEngine();
  PulvarEngine(const PulvarEngine&);
  PulvarEngine& operator=(const PulvarEngine&);
  virtual ~PulvarEngine();

  // Empty until createEngine has made the engine; the engine then lives for
  // the process.
  static std::shared_ptr<PulvarEngine> getInstance();
  // Makes the engine, keeping `callback`, when there is none; returns the
  // process's engine. Two first calls at once make one engine.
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
};

class PULVAR_SDK_API BaseInfo {
 public:
  BaseInfo();
  BaseInfo(const BaseInfo&);
  BaseInfo& operator=(const BaseInfo&);
  virtual ~BaseInfo();

  static void setAppName(const std::string& name);
  static void setAppType(const std::string& type);
  static void setAppVersion(const std::string& version);
  static void setAppBuildVersion(const std::string& version);
  static void setModuleVersion(const std::string& module, const std::string& version, const std::string& product);
  static void setString(const std::string& key, const std::string& value);
  static void setNetIp(const std::string& ip);
};

class PULVAR_SDK_API KeyEvent {
 public:
  KeyEvent();
  KeyEvent(const KeyEvent&);
  KeyEvent& operator=(const KeyEvent&);
  virtual ~KeyEvent();

  static void sendEvent(const std::string& module, const std::string& category, const std::string& function, int line,
                        const std::string& event, int code, int level, const std::string& message,
                        const std::string& extra);
  // The media key events: category, the caller's function and line, a
  // code, an extra text and the message.
  static void sendOpenLocalVideo(const std::string& category, const std::string& function, int line, int code,
                                 const std::string& extra, const std::string& message);
  static void sendCloseLocalVideo(const std::string& category, const std::string& function, int line, int code,
                                  const std::string& extra, const std::string& message);
  static void sendOpenLocalAudio(const std::string& category, const std::string& function, int line, int code,
                                 const std::string& extra, const std::string& message);
  static void sendCloseLocalAudio(const std::string& category, const std::string& function, int line, int code,
                                  const std::string& extra, const std::string& message);
  static void sendOpenRenderVideo(const std::string& category, const std::string& function, int line, int code,
                                  const std::string& extra, const std::string& message);
  static void sendCloseRenderVideo(const std::string& category, const std::string& function, int line, int code,
                                   const std::string& extra, const std::string& message);
  static void sendOpenRenderAudio(const std::string& category, const std::string& function, int line, int code,
                                  const std::string& extra, const std::string& message);
  static void sendCloseRenderAudio(const std::string& category, const std::string& function, int line, int code,
                                   const std::string& extra, const std::string& message);
  static void sendInitAVBegin(const std::string& category, const std::string& function, int line, int code,
                              const std::string& extra, const std::string& message);
  static void sendInitAVEnd(const std::string& category, const std::string& function, int line, int code,
                            const std::string& extra, const std::string& message);
};

class PULVAR_SDK_API Logger {
 public:
  Logger();
  Logger(const Logger&);
  Logger& operator=(const Logger&);
  virtual ~Logger();

  static void pulvar(const std::string& module, const std::string& tag, const std::string& function, int line,
                     const std::string& message);
  // Masks of the log levels written locally and sent remotely.
  static uint32_t getLog2LocalMask();
  static uint32_t getLog2PulvarMask();
  static void enableLog2Pulvar(uint32_t mask);
};

// Media records: three texts (a stream's identifiers) and the figures.
struct AudioFrame {
  std::string text1, text2, text3;
  int32_t values[6] = {};
};
struct VideoFrame {
  std::string text1, text2, text3;
  int64_t value64 = 0;
  int32_t values[3] = {};
};
struct PlayerStatistics {
  int32_t values[9] = {};
  int64_t value64 = 0;
};

class PULVAR_SDK_API MediaEvent {
 public:
  MediaEvent();
  MediaEvent(const MediaEvent&);
  MediaEvent& operator=(const MediaEvent&);
  virtual ~MediaEvent();

  static void onRemoteAudioFrameRecv(const AudioFrame& frame);
  static void onLocalAudioFrameSend(const AudioFrame& frame);
  static void onRemoteVideoFrameRecv(const VideoFrame& frame);
  static void onLocalVideoFrameSend(const VideoFrame& frame);
  static void OnPlayerStatistics(const std::string& id, const PlayerStatistics& statistics);
};

// The sink: $QOR_PULVAR_SINK when set, else "PulvarSDK/pulvar.jsonl" in the
// local application-data folder (created when missing). Read at each line,
// so a program may point it elsewhere at any time.
PULVAR_SDK_API std::string SinkPath();
// Writes one line {"call": call, "args": args_json_array} for a caller of
// the host that reports on the library's behalf. `args` must be a JSON array.
PULVAR_SDK_API void WriteSinkLine(const std::string& call, const std::string& args);
// Back to a fresh process's state: no engine (the worker joined), masks
// from the settings (tests).
PULVAR_SDK_API void ResetForTest();

}  // namespace pulvarsdk
