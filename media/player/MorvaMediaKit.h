#pragma once
// The kit's public records and statics that the other libraries use: its
// version and the three process-wide callback slots (player statistics,
// event tracking, telemetry frames).

#include <cstdint>
#include <functional>
#include <string>

#define MORVA_KIT_API __attribute__((visibility("default")))

namespace morva_pulvar {

// The local user's role for telemetry; the kit copies it, never reads it.
enum MorvaRole : int32_t {};

// Frame metadata for telemetry. Video: the three values are width, height,
// rotation; audio: sample rate, channels, bytes per sample. Unused fields 0.
struct FrameMatedata {
  MorvaRole role = MorvaRole{};
  std::string label;  // always "1000"
  std::string userId;
  int64_t pts = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  int64_t firstFrameDelay = 0;  // ms from Start to the first video frame
  bool firstFrame = false;
};
struct AudioFrameMatedata : FrameMatedata {};
struct VideoFrameMatedata : FrameMatedata {};

struct MorvaPulvarCallback {
  std::function<void(const AudioFrameMatedata&)> audioCallback;
  std::function<void(const VideoFrameMatedata&)> videoCallback;
};

}  // namespace morva_pulvar

namespace morva_media_kit {

// Sixteen 32-bit words; filled once a second while an RTMP stream plays.
struct MorvaPlayerStatistics {
  int32_t streamId = 0;
  int32_t videoWidth = 0;
  int32_t videoHeight = 0;
  int32_t videoDecodeFramerate = 0;
  int32_t videoRenderFramerate = 0;
  int32_t audioSamplerate = 0;
  int32_t playCacheLen = 0;
  int32_t audioBps = 0;
  int32_t videoBps = 0;
  int32_t reserved = 0;
  int64_t syncTime = 0;
  int64_t firstFrameDelay = 0;
  int32_t reserved2 = 0;
  int32_t reserved3 = 0;
};
static_assert(sizeof(MorvaPlayerStatistics) == 64, "sixteen 32-bit words");

// Levels of SetTraceLog and SetDebugLog; any other value counts as none.
enum LogSeverity : int32_t { kLogNone = 0, kLogError = 1, kLogWarning = 2, kLogInfo = 3, kLogVerbose = 4 };

struct MorvaEventTracking {
  int kind = 0;
  const char* source = "";
  const char* message = "";  // valid during the call only
  int code = 0;
};

class MORVA_KIT_API MorvaMediaKit {
 public:
  static const char* Version();
  // The kit's lines from `level` up go to the file at `path` (appended; a
  // file past 25 MiB is moved aside first). 0, -1 for a null path, or the
  // error of the file's open. Any later call changes file and level.
  static int SetTraceLog(const char* path, LogSeverity level);
  // The kit's lines from `level` up go to standard error.
  static void SetDebugLog(LogSeverity level);
  // Each replaces the kit's one slot; an empty function clears it.
  static void SetExternalStatisticsCallback(std::function<void(MorvaPlayerStatistics&)> callback);
  static void SetEventTrackinglCallback(std::function<void(MorvaEventTracking)> callback);
  static int SetPulvarCallback(morva_pulvar::MorvaPulvarCallback callbacks);
};

// The kit-wide state behind those statics, shared by the kit's players.
class MORVA_KIT_API MorvaUtil {
 public:
  static MorvaUtil& Instance();

  void SetStatisticsCallback(std::function<void(MorvaPlayerStatistics&)> callback);
  void SetEventTrackingCallback(std::function<void(MorvaEventTracking)> callback);
  void SetPulvarCallback(morva_pulvar::MorvaPulvarCallback callbacks);
  // A copy taken under the lock; callers invoke it outside.
  morva_pulvar::MorvaPulvarCallback GetPulvarCallback();
  int32_t NextPlayerId();
  // The system clock in milliseconds: the kit's time stamps.
  static int64_t NowMs();

  // A player's statistics tick: the slot is called under the kit's lock.
  void ReportStatistics(MorvaPlayerStatistics& statistics);
  // A log record of the kit: codes from 2000000 reach the event-tracking
  // slot, under the kit's lock.
  void OnLogMessage(int code, const std::string& line);

 private:
  MorvaUtil() = default;
};

}  // namespace morva_media_kit
