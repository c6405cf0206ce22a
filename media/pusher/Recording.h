#pragma once
// A recording: one run of the capture, mix, encode and mux pipeline from a
// start to a stop. Open, start and stop-and-release run on the control
// thread only; abort-all may be called from any thread, any number of times.

#include "LivePusher.h"

namespace nimboLivePusher {

struct RecordContext {
  // Filled in as the pipeline's stages land.
};

// 0 or a negative error; on failure everything opened is released and *out
// stays null.
int RecordOpen(LivePusher::RecordConfigOption& config, RecordContext** out);
// 0, or -1 for a null context.
int RecordStart(LivePusher::RecordConfigOption& config, RecordContext* context);
// 0, or -1 for no context. Frees the context.
int RecordStopAndRelease(LivePusher::RecordConfigOption& config, RecordContext* context);
void RecordAbortAll(RecordContext* context);

}  // namespace nimboLivePusher
