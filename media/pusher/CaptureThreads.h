#pragma once
// The capture threads: each reads its capture input, decodes and queues the
// frames for the filter stage, holding everything back until every thread
// of the recording runs (the start gate).

#include <cstdint>

#include "LivePusher.h"

namespace nimboLivePusher {

struct RecordContext;
struct CaptureFormatContext;

void AudioCaptureThread(LivePusher::RecordConfigOption* config, RecordContext* context, CaptureFormatContext* input,
                        bool microphone);
// Tests only: runs on each capture thread as it begins, before its first
// read (an audio thread has set its ready flag, the video thread not yet),
// so that a test can hold one back as a loaded machine would.
using CaptureStartHook = void (*)(RecordContext* context, CaptureFormatContext* input);
void SetCaptureStartHookForTest(CaptureStartHook hook);
// The video thread's waits for a busy encoder and its pacing sleep. `wait`
// and `sleep` replace the real ones in tests (with the relative clock, so
// that their time passes on the injected clock); `wait` returns true when
// the encoding side signalled.
struct VideoCaptureTimings {
  int64_t backPressureWaitUs = 200000;
  int timedOutWaitsBeforeRead = 3;
  bool (*wait)(RecordContext* context, int64_t timeoutUs) = nullptr;
  void (*sleep)(int64_t us) = nullptr;
};
VideoCaptureTimings& VideoCaptureTiming();

// Wakes the video thread's back-pressure wait: the encoder delivered a
// packet, found its queue empty, or the recording stops.
void SignalVideoPacing(RecordContext* context);

void VideoCaptureThread(LivePusher::RecordConfigOption* config, RecordContext* context, CaptureFormatContext* input);

}  // namespace nimboLivePusher
