#pragma once
// The output side of a recording: the main output (normally RTMP in "flv")
// and the optional backup file, their H.264 and AAC streams and encoders,
// the frame queues to the encoders and the muxers' packet queues. Built and
// opened on the control thread during a recording's open; the encoders and
// muxer threads use it until the recording's release frees it. Each output's
// interrupt test gives up a blocking operation once its activity stamp is
// older than kOutputInterruptMs of the relative clock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "LivePusher.h"
#include "MediaTypes.h"

namespace nimboLivePusher {

constexpr size_t kOutputTextBytes = 4096;

struct RecordOutputContext {
  std::string pushUrl;
  std::string container;
  uint8_t backup = 0;
  std::string backupPath;
  AVFormatContext* output = nullptr;
  AVFormatContext* backupOutput = nullptr;
  AVCodecContext* encoders[2] = {nullptr, nullptr};
  std::shared_ptr<FrameQueue> audioFrames;
  std::shared_ptr<FrameQueue> videoFrames;
  std::shared_ptr<MuxerPacketQueue> backupPackets;
  std::shared_ptr<MuxerPacketQueue> pushPackets;
  int32_t mode = 0;
  int32_t videoStream = -1;
  int32_t audioStream = -1;
  int32_t width = 0, height = 0;
  std::atomic<int32_t> fps{0};
  int32_t vbps = 0, min_vbps = 0, max_vbps = 0;
  std::atomic<uint8_t> muxerStop{0};
  // Milliseconds of the relative clock.
  std::atomic<int64_t> backupActivityMs{0};
  std::atomic<int64_t> pushActivityMs{0};
};

// Durations of the outputs; tests may shorten them.
struct OutputTimings {
  int64_t interruptMs = 10000;
};
OutputTimings& OutputTiming();

// Texts longer than 4095 bytes are cut.
RecordOutputContext* BuildOutputContext(int width, int height, int fps, int vbps, int minVbps, int maxVbps, int mode,
                                        const std::string& container, const std::string& pushUrl,
                                        const std::string& backupPath);
// 0 or a negative error, with its module-5 event.
int OpenOutput(LivePusher::RecordConfigOption& config, RecordOutputContext* out);
// Frees encoders, closes the outputs' I/O and frees their contexts and the
// context itself. Null is allowed.
void FreeOutputContext(RecordOutputContext* out);

// 1 when the output's activity stamp is older than the interrupt duration.
int BackupInterruptTest(void* out);
int PushInterruptTest(void* out);
int64_t RelativeTimeMs();

}  // namespace nimboLivePusher
