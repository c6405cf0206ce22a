#pragma once
// "awebrtcagc": the gain and noise stage of the microphone branch. Debian's
// libavfilter takes no filters from outside, so it is the pusher's own
// stage between two graphs: mono 16 kHz signed 16-bit frames go in, 20-ms
// blocks of 320 samples come out through the legacy gain control (fixed
// digital, 20 dB below full scale, 40 dB compression, limiter on) and the
// two-band noise suppressor, time-stamped by their sample count from 0.

#include <cstdint>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
}

namespace vantor_rtc::legacy {
class Agc;
class Nsx;
}  // namespace vantor_rtc::legacy

namespace nimboLivePusher {

class WebRtcAgcStage {
 public:
  static constexpr const char* kName = "awebrtcagc";
  static constexpr const char* kDescription = "AGC NS USE WEBRTC.";
  static constexpr int kBlockSamples = 320;
  static constexpr int kSampleRate = 16000;
  static constexpr int kFifoSamples = 16000;

  WebRtcAgcStage() = default;
  ~WebRtcAgcStage();
  WebRtcAgcStage(const WebRtcAgcStage&) = delete;
  WebRtcAgcStage& operator=(const WebRtcAgcStage&) = delete;

  // The input's format: AVERROR(EINVAL) unless interleaved signed 16-bit,
  // one channel, 16000 Hz; AVERROR(ENOMEM) when the FIFO cannot be made.
  int Configure(AVSampleFormat format, int channels, int sampleRate);
  // One input frame (its samples join the FIFO and every full block is
  // processed), or null for the end of the stream: what is left below a
  // block is not output.
  int SendFrame(const AVFrame* frame);
  // The next processed block into `out`; AVERROR(EAGAIN) when none waits,
  // AVERROR_EOF once the end has been sent and every block taken.
  int ReceiveFrame(AVFrame* out);
  int buffered() const { return fifo_ ? av_audio_fifo_size(fifo_) : 0; }

 private:
  int ProcessBlock();

  bool configured_ = false;
  bool ended_ = false;
  int64_t firstInputPts_ = AV_NOPTS_VALUE;
  int64_t nextOutputPts_ = AV_NOPTS_VALUE;
  vantor_rtc::legacy::Agc* agc_ = nullptr;
  vantor_rtc::legacy::Nsx* nsx_ = nullptr;
  int32_t analysisState1_[6] = {}, analysisState2_[6] = {};
  int32_t synthesisState1_[6] = {}, synthesisState2_[6] = {};
  AVAudioFifo* fifo_ = nullptr;
  // Processed blocks waiting to be taken, oldest first.
  AVFrame* out_[64] = {};
  int outHead_ = 0, outCount_ = 0;
};

}  // namespace nimboLivePusher
