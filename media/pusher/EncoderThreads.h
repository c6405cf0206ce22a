#pragma once
// The encoding threads, encode-and-route and the muxer threads of a
// recording. Each thread receives the pusher's config and the recording's
// context (whose output context it uses) and ends when its stop request is
// set and its input is empty, or at once when its queue is aborted.

#include <chrono>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

#include "LivePusher.h"
#include "RecordOutputContext.h"
#include "Recording.h"

namespace nimboLivePusher {

// Durations of the encoding and muxer threads; tests may shorten them.
struct EncoderTimings {
  std::chrono::milliseconds audioIdleSleep{5};
  std::chrono::milliseconds videoIdleSleep{10};
  std::chrono::milliseconds muxerIdleSleep{5};
  // A muxer's watchdogs: nothing to write, or no video or audio written.
  int64_t muxerWatchdogUs = 20000000;
};
EncoderTimings& EncoderTiming();

// Sends `frame` (null drains) to the stream's encoder and routes its packets
// to the backup queue, or to the push queue without a backup. Returns the
// last receive result (AVERROR(EAGAIN), AVERROR_EOF, 0), -1 when the encoder
// refused the frame, or -1802 when the muxer queue is beyond its limit.
int EncodeAndRoute(RecordContext* context, LivePusher::RecordConfigOption& config, RecordOutputContext* out,
                   AVFrame* frame, bool isAudio, bool* produced);

void AudioEncodeThread(LivePusher::RecordConfigOption* config, RecordContext* context);
void VideoEncodeThread(LivePusher::RecordConfigOption* config, RecordContext* context);
void MuxerThread(LivePusher::RecordConfigOption* config, RecordContext* context, bool backup);

}  // namespace nimboLivePusher
