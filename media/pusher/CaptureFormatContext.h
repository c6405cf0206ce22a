#pragma once
// One source of a recording (microphone, speaker loopback, screen) read
// through a capture device opened as an input, with its decoder and the
// queue of decoded frames for the filter stage. Opened on the control
// thread; read by its capture thread; released by the recording's release.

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

struct CaptureFormatContext {
  std::string formatName;
  std::string deviceName;
  AVFormatContext* demuxer = nullptr;
  AVCodecContext* decoder = nullptr;
  std::shared_ptr<FrameQueue> frames;
  int32_t enableScale = 0, width = 0, height = 0, fps = 0;
  std::atomic<int32_t> status{0};
  std::atomic<uint8_t> stopRequested{0};
  std::atomic<uint8_t> finished{0};
};

CaptureFormatContext* BuildCaptureInput(const std::string& format, const std::string& device, int width, int height,
                                        int fps, int enableScale);
int OpenAudioInput(LivePusher::RecordConfigOption& config, CaptureFormatContext* input, bool microphone,
                   bool sendEvents = true);
int OpenVideoInput(LivePusher::RecordConfigOption& config, CaptureFormatContext* input);
// Decodes one packet (no data: flush) and queues its frames; the
// microphone's frames are zeros while the pusher is muted.
int DecodeAndQueue(LivePusher::RecordConfigOption& config, CaptureFormatContext* input, AVPacket* packet,
                   bool microphone);
// Closes the decoder and demuxer and frees the input. Null is allowed.
void ReleaseCaptureInput(CaptureFormatContext* input);
int CaptureInterruptTest(void* input);

std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace nimboLivePusher
