/*
 * Cuts microphone audio of any frame size into fixed blocks and runs each through gain control and
 * noise suppression. SendFrame fills the FIFO and ProcessBlock moves full blocks from it into a
 * ring of 64 finished frames, which ReceiveFrame empties. Configure must succeed first. The gain,
 * filter and suppressor states run on from block to block, so blocks must be processed in order.
 */
#include "AgcStage.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include "webrtc/legacy_agc.h"

namespace nimboLivePusher {

namespace lg = vantor_rtc::legacy;

WebRtcAgcStage::~WebRtcAgcStage() {
  if (nsx_) lg::NsxFree(nsx_);
  if (agc_) lg::AgcFree(agc_);
  if (fifo_) av_audio_fifo_free(fifo_);
  for (int i = 0; i < outCount_; ++i) av_frame_free(&out_[(outHead_ + i) % 64]);
}

// A further call with the same valid format changes nothing. After a failure configured_ stays
// false, so SendFrame refuses input, and the destructor frees what was made.
int WebRtcAgcStage::Configure(AVSampleFormat format, int channels, int sampleRate) {
  if (format != AV_SAMPLE_FMT_S16 || channels != 1 || sampleRate != kSampleRate) return AVERROR(EINVAL);
  if (configured_) return 0;
  fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, 1, kFifoSamples);
  if (fifo_ == nullptr) return AVERROR(ENOMEM);
  if (lg::AgcCreate(&agc_) != 0 || lg::AgcInit(agc_, 0, 255, lg::kAgcModeFixedDigital, kSampleRate) != 0) {
    return AVERROR(ENOMEM);
  }
  lg::AgcConfig config;
  config.targetLevelDbfs = 20;
  config.compressionGaindB = 40;
  config.limiterEnable = true;
  lg::AgcSetConfig(agc_, config);
  std::memset(analysisState1_, 0, sizeof(analysisState1_));
  std::memset(analysisState2_, 0, sizeof(analysisState2_));
  std::memset(synthesisState1_, 0, sizeof(synthesisState1_));
  std::memset(synthesisState2_, 0, sizeof(synthesisState2_));
  if (lg::NsxCreate(&nsx_) != 0 || lg::NsxInit(nsx_, kSampleRate) != 0) return AVERROR(ENOMEM);
  lg::NsxSetPolicy(nsx_, 1);
  configured_ = true;
  return 0;
}

int WebRtcAgcStage::SendFrame(const AVFrame* frame) {
  if (!configured_) return AVERROR(EINVAL);
  if (ended_) return AVERROR_EOF;
  if (frame == nullptr) {
    ended_ = true;
    return 0;
  }
  if (frame->format != AV_SAMPLE_FMT_S16 || frame->ch_layout.nb_channels != 1 || frame->sample_rate != kSampleRate) {
    return AVERROR(EINVAL);
  }
  // Grows the FIFO just enough: with 15900 samples held and 320 coming, 16000 becomes 16220.
  if (av_audio_fifo_space(fifo_) < frame->nb_samples &&
      av_audio_fifo_realloc(fifo_, av_audio_fifo_size(fifo_) + frame->nb_samples) < 0) {
    return AVERROR(ENOMEM);
  }
  if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(frame->extended_data), frame->nb_samples) <
      frame->nb_samples) {
    return AVERROR(ENOMEM);
  }
  if (firstInputPts_ == AV_NOPTS_VALUE) firstInputPts_ = frame->pts;
  // A frame of 1024 samples gives three blocks and leaves 64 samples for the next call. With 64
  // blocks waiting, the rest stays in the FIFO until ReceiveFrame has emptied the ring.
  while (av_audio_fifo_size(fifo_) >= kBlockSamples && outCount_ < 64) {
    const int ret = ProcessBlock();
    if (ret < 0) return ret;
  }
  return 0;
}

int WebRtcAgcStage::ProcessBlock() {
  if (outCount_ == 64) return AVERROR(EAGAIN);  // the reader is behind
  int16_t in[kBlockSamples], gained[kBlockSamples];
  void* planes[1] = {in};
  if (av_audio_fifo_read(fifo_, planes, kBlockSamples) < kBlockSamples) return AVERROR(ENOMEM);
  if (nextOutputPts_ == AV_NOPTS_VALUE) nextOutputPts_ = 0;
  int32_t level = 0;
  uint8_t saturation = 0;
  lg::AgcProcess(agc_, in, kBlockSamples, gained, 0, &level, &saturation);
  int16_t low[kBlockSamples / 2], high[kBlockSamples / 2];
  lg::AnalysisQmf(gained, kBlockSamples, low, high, analysisState1_, analysisState2_);
  const int16_t* bands[2] = {low, high};
  // The suppressor writes over its input bands, so SynthesisQmf below joins the cleaned halves of
  // 160 samples each.
  int16_t* suppressed[2] = {low, high};
  lg::NsxProcess(nsx_, bands, 2, kBlockSamples / 2, suppressed);
  AVFrame* out = av_frame_alloc();
  if (out == nullptr) return AVERROR(ENOMEM);
  out->format = AV_SAMPLE_FMT_S16;
  out->sample_rate = kSampleRate;
  out->nb_samples = kBlockSamples;
  av_channel_layout_default(&out->ch_layout, 1);
  if (av_frame_get_buffer(out, 0) < 0) {
    av_frame_free(&out);
    return AVERROR(ENOMEM);
  }
  lg::SynthesisQmf(low, high, kBlockSamples / 2, reinterpret_cast<int16_t*>(out->data[0]), synthesisState1_,
                   synthesisState2_);
  out->pts = nextOutputPts_;
  nextOutputPts_ += kBlockSamples;
  // The ring wraps: with the head at 60 and 10 blocks waiting, the new one goes to slot 6.
  out_[(outHead_ + outCount_) % 64] = out;
  ++outCount_;
  return 0;
}

int WebRtcAgcStage::ReceiveFrame(AVFrame* out) {
  if (outCount_ == 0) {
    // Blocks held back by a full output queue go on now.
    while (configured_ && av_audio_fifo_size(fifo_) >= kBlockSamples && outCount_ < 64) {
      const int ret = ProcessBlock();
      if (ret < 0) return ret;
    }
    if (outCount_ == 0) return ended_ ? AVERROR_EOF : AVERROR(EAGAIN);
  }
  AVFrame* block = out_[outHead_];
  out_[outHead_] = nullptr;
  outHead_ = (outHead_ + 1) % 64;
  --outCount_;
  // Moving the reference overwrites out without releasing it, so the caller must pass an empty
  // frame. The emptied block is then freed.
  av_frame_move_ref(out, block);
  av_frame_free(&block);
  return 0;
}

}  // namespace nimboLivePusher
