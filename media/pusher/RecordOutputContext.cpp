#include "RecordOutputContext.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "PusherClock.h"
#include "PusherError.h"

namespace nimboLivePusher {
namespace {

std::string Cut(const std::string& s) { return s.size() < kOutputTextBytes ? s : s.substr(0, kOutputTextBytes - 1); }

void SendOutputError(LivePusher::RecordConfigOption& c, int code, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

void SendOutputError(LivePusher::RecordConfigOption& c, int code, const char* fmt, ...) {
  char text[kDescriptionBytes];
  va_list vl;
  va_start(vl, fmt);
  vsnprintf(text, sizeof(text), fmt, vl);
  va_end(vl);
  SendEvent(c, LIVE_PUSHER_MODULE_OUTPUT, LIVE_PUSHER_EVENT_ERROR, code, 0, "%s", text);
}

void SetVideoEncoder(AVCodecContext* enc, const AVCodec* codec, const RecordOutputContext* out) {
  enc->codec_id = AV_CODEC_ID_H264;
  enc->profile = FF_PROFILE_H264_HIGH;
  enc->width = out->width;
  enc->height = out->height;
  enc->pix_fmt = (codec->pix_fmts && codec->pix_fmts[0] != AV_PIX_FMT_NONE) ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  enc->bit_rate = out->vbps;
  enc->rc_min_rate = out->min_vbps;
  enc->rc_max_rate = out->max_vbps;
  enc->rc_buffer_size = 2 * out->max_vbps;
  enc->refs = 1;
  enc->me_subpel_quality = 2;
  enc->me_cmp = FF_CMP_CHROMA;
  enc->me_range = 16;
  enc->max_b_frames = 5;
  enc->gop_size = 60;
  enc->qmin = 0;
  enc->qmax = 69;
  enc->max_qdiff = 4;
  enc->qcompress = 0.6f;
  enc->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  enc->time_base = AVRational{1, 1000000};
  enc->framerate = AVRational{out->fps.load(), 1};
  // Settings that FFmpeg 5 keeps as the x264 wrapper's own options: CABAC,
  // B-frame decision strategy and scene-cut threshold.
  if (enc->priv_data) {
    av_opt_set_int(enc->priv_data, "coder", 1, 0);
    av_opt_set_int(enc->priv_data, "b_strategy", 1, 0);
    av_opt_set_int(enc->priv_data, "sc_threshold", 40, 0);
  }
}

void SetAudioEncoder(AVCodecContext* enc) {
  enc->codec_id = AV_CODEC_ID_AAC;
  enc->bit_rate = 48000;
  enc->sample_rate = 44100;
  av_channel_layout_uninit(&enc->ch_layout);
  av_channel_layout_from_mask(&enc->ch_layout, AV_CH_LAYOUT_STEREO);
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->time_base = AVRational{1, 44100};
}

}  // namespace

OutputTimings& OutputTiming() {
  static OutputTimings timings;
  return timings;
}

int64_t RelativeTimeMs() { return RelativeTimeUs() / 1000; }

int BackupInterruptTest(void* p) {
  auto* out = static_cast<RecordOutputContext*>(p);
  return RelativeTimeMs() - out->backupActivityMs.load() > OutputTiming().interruptMs ? 1 : 0;
}

int PushInterruptTest(void* p) {
  auto* out = static_cast<RecordOutputContext*>(p);
  return RelativeTimeMs() - out->pushActivityMs.load() > OutputTiming().interruptMs ? 1 : 0;
}

RecordOutputContext* BuildOutputContext(int width, int height, int fps, int vbps, int minVbps, int maxVbps, int mode,
                                        const std::string& container, const std::string& pushUrl,
                                        const std::string& backupPath) {
  auto* out = new RecordOutputContext();
  out->pushUrl = Cut(pushUrl);
  out->container = Cut(container);
  out->backupPath = Cut(backupPath);
  out->backup = out->backupPath.empty() ? 0 : 1;
  out->mode = mode;
  out->width = width;
  out->height = height;
  out->fps = fps;
  out->vbps = vbps;
  out->min_vbps = minVbps;
  out->max_vbps = maxVbps;
  if (mode == 0 || mode == 1) out->audioFrames = std::make_shared<FrameQueue>(kAudioEncodeQueueCapacity);
  if (mode == 0 || mode == 2) out->videoFrames = std::make_shared<FrameQueue>(kVideoEncodeQueueCapacity);
  out->backupPackets = std::make_shared<MuxerPacketQueue>();
  out->pushPackets = std::make_shared<MuxerPacketQueue>();
  const int64_t now = RelativeTimeMs();
  out->backupActivityMs = now;
  out->pushActivityMs = now;
  return out;
}

int OpenOutput(LivePusher::RecordConfigOption& c, RecordOutputContext* out) {
  const std::string shownUrl = UrlWithoutQuery(out->pushUrl);
  int ret = avformat_alloc_output_context2(&out->output, nullptr, out->container.c_str(), out->pushUrl.c_str());
  if (ret < 0 || !out->output) {
    if (ret >= 0) ret = AVERROR_UNKNOWN;
    av_log(nullptr, AV_LOG_ERROR, "Could not create output context\n");
    SendOutputError(c, MapError(ret), "Could not create output context ret = %d, %s\n", ret, shownUrl.c_str());
    return ret;
  }
  out->pushActivityMs = RelativeTimeMs();
  out->output->interrupt_callback = AVIOInterruptCB{PushInterruptTest, out};

  if (out->backup) {
    ret = avformat_alloc_output_context2(&out->backupOutput, nullptr, nullptr, out->backupPath.c_str());
    if (ret < 0 || !out->backupOutput) {
      if (ret >= 0) ret = AVERROR_UNKNOWN;
      av_log(nullptr, AV_LOG_ERROR, "Could not create backup_record output context\n");
      SendOutputError(c, MapError(ret), "Could not create backup_record output context ret = %d, local_url%s\n", ret,
                      out->backupPath.c_str());
      return ret;
    }
    out->backupActivityMs = RelativeTimeMs();
    out->backupOutput->interrupt_callback = AVIOInterruptCB{BackupInterruptTest, out};
  }

  switch (out->mode) {
    case 0:
      out->videoStream = 0;
      out->audioStream = 1;
      break;
    case 1:
      out->audioStream = 0;
      break;
    case 2:
      out->videoStream = 0;
      break;
    default:
      SendOutputError(c, -22, "Invalid record output params\n");
      return -22;
  }
  const int streams = out->mode == 0 ? 2 : 1;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "deblock", "1:1:1", 0);
  av_dict_set(&opts, "analyse", "0x3:0x113", 0);
  av_dict_set(&opts, "psy", "1", 0);
  av_dict_set(&opts, "psy-rd", "0.40:0.00", 0);
  av_dict_set(&opts, "direct-pred", "1", 0);
  av_dict_set(&opts, "rc-lookahead", "10", 0);
  av_dict_set(&opts, "aq-strength", "0.60", 0);
  av_dict_set(&opts, "weightp", "1", 0);
  av_dict_set_int(&opts, "keyint_min", 6, 0);

  for (int index = 0; index < streams; ++index) {
    const bool video = index == out->videoStream;
    AVStream* st = avformat_new_stream(out->output, nullptr);
    if (!st) av_log(nullptr, AV_LOG_ERROR, "Failed allocating output stream\n");
    AVStream* backupSt = nullptr;
    if (st && out->backup) {
      backupSt = avformat_new_stream(out->backupOutput, nullptr);
      if (!backupSt) av_log(nullptr, AV_LOG_ERROR, "Failed allocating local out stream\n");
    }
    if (!st || (out->backup && !backupSt)) {
      SendOutputError(c, -1500, "Failed allocating output stream ret = %d\n", -1500);
      av_dict_free(&opts);
      return -1500;
    }
    st->id = index;
    if (backupSt) backupSt->id = index;

    const AVCodec* codec = avcodec_find_encoder(video ? AV_CODEC_ID_H264 : AV_CODEC_ID_AAC);
    if (!codec) {
      av_log(nullptr, AV_LOG_FATAL, "Necessary encoder not found\n");
      SendOutputError(c, -22, "Necessary encoder not found\n");
      av_dict_free(&opts);
      return -22;
    }
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    if (!enc) {
      SendOutputError(c, -12, "Output codec_context malloc error\n");
      av_dict_free(&opts);
      return -12;
    }
    out->encoders[index] = enc;
    if (video) {
      SetVideoEncoder(enc, codec, out);
    } else {
      SetAudioEncoder(enc);
    }
    if (out->output->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ret = avcodec_open2(enc, codec, &opts);
    if (ret < 0) {
      char err[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(ret, err, sizeof(err));
      av_log(nullptr, AV_LOG_ERROR, "Cannot open video encoder for stream %s\n", err);
      av_dict_free(&opts);
      return ret;
    }
    for (AVStream* s : {st, backupSt}) {
      if (!s) continue;
      ret = avcodec_parameters_from_context(s->codecpar, enc);
      if (ret < 0) {
        av_dict_free(&opts);
        return ret;
      }
      s->time_base = enc->time_base;
    }
  }
  av_dict_free(&opts);
  return 0;
}

void FreeOutputContext(RecordOutputContext* out) {
  if (!out) return;
  for (AVCodecContext*& enc : out->encoders) avcodec_free_context(&enc);
  for (AVFormatContext** ctx : {&out->output, &out->backupOutput}) {
    if (!*ctx) continue;
    if (!((*ctx)->oformat->flags & AVFMT_NOFILE)) avio_closep(&(*ctx)->pb);
    avformat_free_context(*ctx);
    *ctx = nullptr;
  }
  delete out;
}

}  // namespace nimboLivePusher
