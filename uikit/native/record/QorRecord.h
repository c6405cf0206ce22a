#pragma once
// The teacher's class recording over the live pusher: process-wide state and
// free operations, no thread of its own.
//
// Threads: initRecord, startRecord, stopRecord, unitRecord and muteMicrophone
// only post to the script bridge's held runner ("render_task_runner"), so
// every pusher call runs there, in posting order, and g_pusher is written
// only there. A post while that runner is not running is logged and dropped.
// onRecordEventCallback runs on the pusher's threads under its callback lock
// and only posts; retry_record runs on the kit's timer thread and only posts.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "NimbLivePusher.h"
#include "helper/CEventBuffer.h"

namespace record {

// Stated delays of the recorder.
inline constexpr int64_t kRestartAfterStoppedMs = 5000;
inline constexpr int64_t kRetryAfterFailedStopMs = 10000;
inline constexpr int64_t kStoppedEventWaitMs = 100;
inline constexpr std::chrono::seconds kNetworkErrorWindow{120};

struct NetworkError {
  std::chrono::system_clock::time_point at;
  int code;
};

extern void* g_pusher;
extern std::atomic<bool> g_shutdown;
extern std::atomic<bool> g_recording;
extern std::vector<NetworkError> g_networkErrors;
extern helper::CEventBuffer<uint32_t> g_stopEvents;

void initRecord();
void startRecord(int64_t classId);
void stopRecord(bool shutdown);
void unitRecord();
// Forwards the flag to the pusher and keeps it for a pusher created later.
void muteMicrophone(bool mute);
void retry_record();
void onRecordEventCallback(void* userData, ELivePusherModuleType module, ELivePusherEventType type, int code,
                           int extra, const char* desc);

// The pusher functions the recorder calls; the live pusher's by default.
struct PusherApi {
  void* (*Create)();
  int (*Destroy)(void*);
  const char* (*Version)(void*);
  void (*SetLogLevel)(void*, int);
  void (*SetLogFileDir)(void*, const char*);
  int (*InitParam)(void*, const NimboPusherParam*);
  int (*SetRecordCallback)(void*, void*, NimboPusherRecordCallback);
  int (*StartRecord)(void*);
  int (*StopRecord)(void*);
  int (*muteMicrophone)(void*, int);
};

// Tests. A null table restores the live pusher; an empty timer restores the
// kit's timer server; an empty clock restores the system clock.
void SetPusherApiForTest(const PusherApi* api);
using TimerHook = std::function<void(int64_t delay_ms, std::function<void()> callback)>;
void SetTimerForTest(TimerHook timer);
using WallClock = std::function<std::chrono::system_clock::time_point()>;
void SetWallClockForTest(WallClock clock);
// Back to the state at load, forgetting the pusher; no task may be running.
void ResetForTest();

}  // namespace record
