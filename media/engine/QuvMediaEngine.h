// The process-wide engine state: the two engines, the statistics collector
// and the buffers the engine hands out. Lifecycle calls run on the call
// layer's media thread and must not race with other exports; the engine
// pointers are atomic so that a stray export on another thread sees either
// engine or none.
#pragma once

#include <atomic>
#include <cstddef>

#include "QuvMedia.h"
#include "StatsCollector.h"
#include "webrtc/video_engine.h"
#include "webrtc/voice_engine.h"

namespace quvmedia {

struct EngineState {
  std::atomic<vantor_rtc::VoiceEngine*> voe{nullptr};
  std::atomic<vantor_rtc::VideoEngine*> vie{nullptr};
  std::atomic<StatsCollector*> stats{nullptr};
  // Handed out by the snapshot exports; replaced by the next snapshot.
  unsigned char* snapshot = nullptr;
  size_t snapshotSize = 0;
  // Handed out by the desktop-share list exports; replaced by the next
  // list call of the same kind.
  int* screenList = nullptr;
  QuvMediaWindowEntry* windowList = nullptr;
};

EngineState& State();

// The statistics sources' event callback: the stored telemetry callback's
// result, -1 while none is stored.
int PulvarForwarder(int type, void* data);

// Camera pictures the local media recorder was offered (0 without one).
uint64_t LocalMediaVideoFrames();

}  // namespace quvmedia
