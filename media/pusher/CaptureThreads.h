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
// The video thread's waits for a busy encoder: each at most
// `backPressureWaitMs`, and a read after `maxTimedOutWaits` in a row.
struct VideoCaptureTimings {
  int64_t backPressureWaitMs = 200;
  int maxTimedOutWaits = 3;
};
VideoCaptureTimings& VideoCaptureTiming();

void VideoCaptureThread(LivePusher::RecordConfigOption* config, RecordContext* context, CaptureFormatContext* input);

}  // namespace nimboLivePusher
