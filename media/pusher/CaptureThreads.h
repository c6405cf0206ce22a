#pragma once
// The capture threads: each reads its capture input, decodes and queues the
// frames for the filter stage, holding everything back until every thread
// of the recording runs (the start gate).

#include "LivePusher.h"

namespace nimboLivePusher {

struct RecordContext;
struct CaptureFormatContext;

void AudioCaptureThread(LivePusher::RecordConfigOption* config, RecordContext* context, CaptureFormatContext* input,
                        bool microphone);
void VideoCaptureThread(LivePusher::RecordConfigOption* config, RecordContext* context, CaptureFormatContext* input);

}  // namespace nimboLivePusher
