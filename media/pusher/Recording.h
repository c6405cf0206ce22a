#pragma once
// A recording: one run of the capture, mix, encode and mux pipeline from a
// start to a stop. Open, start and stop-and-release run on the control
// thread only; abort-all may be called from any thread, any number of times.
// Worker threads share the RecordContext: flags by atomic exchange, each
// counter and timing value written by one thread and read by others for logs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/rational.h>
}

#include "LivePusher.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace nimboLivePusher {

struct RecordOutputContext;
struct CaptureFormatContext;
class WebRtcAgcStage;

struct RecordContext {
  CaptureFormatContext* mic = nullptr;
  CaptureFormatContext* speaker = nullptr;
  CaptureFormatContext* video = nullptr;
  RecordOutputContext* output = nullptr;
  AVFilterGraph* audioGraph = nullptr;
  AVFilterContext* audioSink = nullptr;
  AVFilterContext* micSource = nullptr;
  AVFilterContext* speakerSource = nullptr;
  // With enableAgc: the microphone's conversion to mono 16 kHz s16, the
  // gain stage, and the stage's source in the mix graph.
  AVFilterGraph* agcGraph = nullptr;
  AVFilterContext* agcSink = nullptr;
  AVFilterContext* agcMixSource = nullptr;
  WebRtcAgcStage* agcStage = nullptr;
  AVFilterGraph* videoGraph = nullptr;
  AVFilterContext* videoSink = nullptr;
  AVFilterContext* videoSource = nullptr;
  // The capture stream's time base of the screen grabber.
  AVRational videoCaptureTimeBase{1, 1000000};

  std::thread micCaptureThread, speakerCaptureThread, audioMixThread, audioEncodeThread, videoCaptureThread,
      videoScaleThread, videoEncodeThread, backupMuxerThread, pushMuxerThread;

  std::atomic<uint8_t> audioMixStop{0}, videoScaleStop{0}, audioEncodeStop{0}, videoEncodeStop{0};
  std::atomic<uint8_t> micReady{0}, speakerReady{0}, videoReady{0}, allStarted{0};
  std::atomic<uint8_t> firstVideoPacket{0};

  std::atomic<int64_t> audioPacketsRead{0}, audioFramesEncoded{0}, videoFramesCaptured{0}, videoFramesEncoded{0};
  // Seconds; written by the audio encoding thread.
  std::atomic<double> firstAudioWallTime{0}, lastAudioWallTime{0}, audioClock{0};

  // The video capture thread waits here; the encoding side wakes it.
  std::mutex pacingLock;
  std::condition_variable pacingCond;
  // Signals sent so far; changed under pacingLock.
  std::atomic<uint64_t> pacingSignals{0};
};

// 0 or a negative error; on failure everything opened is released and *out
// stays null.
int RecordOpen(LivePusher::RecordConfigOption& config, RecordContext** out);
// 0, or -1 for a null context.
int RecordStart(LivePusher::RecordConfigOption& config, RecordContext* context);
// 0, or -1 for no context. Frees the context.
int RecordStopAndRelease(LivePusher::RecordConfigOption& config, RecordContext* context);
void RecordAbortAll(RecordContext* context);

// Wall clock in seconds.
double WallSeconds();

}  // namespace nimboLivePusher
