// The RTMP live kit's process-wide services: its version, one state
// observer, the per-stream statistics list and the kit's log.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#define OSTREL_API __attribute__((visibility("default")))

namespace vantor_live_kit {

enum RtmpLiveKitLogLevel {
  kRtmpLogNone = 0,
  kRtmpLogError = 1,
  kRtmpLogWarning = 2,
  kRtmpLogInfo = 3,
  kRtmpLogVerbose = 4,
};

struct OSTREL_API RtmpStatistics {
  uint32_t streamId = 0;
  int32_t audioBitrateBps = 0;
  int32_t videoBitrateBps = 0;
  int32_t videoWidth = 0;
  int32_t videoHeight = 0;
  int32_t decodeFrameRate = 0;
  int32_t renderFrameRate = 0;
  int64_t metadataTimestamp = 0;
  int64_t syncTimestamp = 0;
  int32_t audioSampleRate = 0;
  // Access units dropped at the player's queue bounds since the start.
  int64_t droppedVideoFrames = 0;
};

struct OSTREL_API LiveKitStateInfo {
  std::string module;
  std::string file;
  int32_t line = 0;
  int32_t code = 0;
  std::string message;
};

class OSTREL_API ILiveKitState {
 public:
  virtual ~ILiveKitState() = default;
  virtual void OnLiveKitState(const LiveKitStateInfo& info) = 0;
};

using RtmpStatisticsList = std::list<RtmpStatistics*>;

class OSTREL_API RtmpLiveKitCore {
 public:
  // Null removes the observer; the kit never deletes it.
  static void SetLiveKitStateCallback(ILiveKitState* observer);
  // The list itself, read in place; records come and go with the players.
  static const RtmpStatisticsList* GetLiveKitStatistics();
  static std::string GetVersion();
  RtmpLiveKitCore& operator=(const RtmpLiveKitCore&) { return *this; }

 private:
  RtmpLiveKitCore() = default;
};

class OSTREL_API RtmpLiveKitLog {
 public:
  // 0, -1 for a null path, or the failed open's error number.
  static int SetTraceLog(const char* path, RtmpLiveKitLogLevel level);
  static void SetLogToDebug(RtmpLiveKitLogLevel level);
  static void Flush();
  static void Close();
  RtmpLiveKitLog& operator=(const RtmpLiveKitLog&) { return *this; }

 private:
  RtmpLiveKitLog() = default;
};

}  // namespace vantor_live_kit
