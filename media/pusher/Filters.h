#pragma once
// The recording's filter graphs and their threads: the audio mix of the
// microphone and the speaker loopback into the AAC encoder's format, and
// the scaling of captured pictures to the output size in the H.264
// encoder's pixel format.

extern "C" {
#include <libavfilter/avfilter.h>
}

#include "LivePusher.h"

namespace nimboLivePusher {

struct RecordContext;

// An empty graph for the pictures' scaling. Its scaler runs on the
// calling thread: the scaler's slice threads cost more processor time per
// picture than one thread, which keeps up with the frame rate.
AVFilterGraph* AllocVideoGraph();

int BuildAudioGraph(LivePusher::RecordConfigOption& config, RecordContext* context);
int BuildVideoGraph(LivePusher::RecordConfigOption& config, RecordContext* context, const char* filterText);
void AudioMixThread(LivePusher::RecordConfigOption* config, RecordContext* context);
void VideoScaleThread(LivePusher::RecordConfigOption* config, RecordContext* context);

}  // namespace nimboLivePusher
