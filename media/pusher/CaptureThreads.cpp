#include "CaptureThreads.h"

#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "CaptureFormatContext.h"
#include "PusherClock.h"
#include "PusherError.h"
#include "RecordOutputContext.h"
#include "Recording.h"

namespace nimboLivePusher {
namespace {

bool GateOpen(RecordContext* ctx) {
  return ctx->micReady.load() && ctx->speakerReady.load() && ctx->videoReady.load() && ctx->allStarted.load();
}

std::string ErrorText(int ret) {
  char err[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(ret, err, sizeof(err));
  return err;
}

}  // namespace

void AudioCaptureThread(LivePusher::RecordConfigOption* config, RecordContext* ctx, CaptureFormatContext* in,
                        bool microphone) {
  LivePusher::RecordConfigOption& c = *config;
  const int m = microphone ? LIVE_PUSHER_MODULE_MIC_DECODER : LIVE_PUSHER_MODULE_SPEAKER_DECODER;
  if (!in || !in->demuxer || !in->decoder) {
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -1, 0, "audio capture thread started on a wrong input\n");
    if (in) in->finished.exchange(1);
    return;
  }
  in->status = 3;
  // Before the gate the device drops what it queued at each read.
  in->demuxer->opaque = in;
  (microphone ? ctx->micReady : ctx->speakerReady).exchange(1);
  AVPacket* pkt = av_packet_alloc();
  bool gateOpen = false;
  while (!in->stopRequested.load() && c.FirstError() == 0) {
    int ret = av_read_frame(in->demuxer, pkt);
    if (ret == AVERROR_EXIT) break;
    if (ret < 0) {
      av_log(nullptr, AV_LOG_ERROR, "read audio packet error,  %s\n", ErrorText(ret).c_str());
      RecordAbortAll(ctx);
      SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
      break;
    }
    if (!gateOpen) {
      if (!GateOpen(ctx)) {
        av_packet_unref(pkt);
        continue;
      }
      gateOpen = true;
      in->demuxer->opaque = nullptr;
    }
    ctx->audioPacketsRead++;
    if (pkt->size > 0) {
      ret = DecodeAndQueue(c, in, pkt, microphone);
      if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        RecordAbortAll(ctx);
        SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
        av_packet_unref(pkt);
        break;
      }
    }
    av_packet_unref(pkt);
  }
  if (c.FirstError() == 0) {
    AVPacket* flush = av_packet_alloc();
    DecodeAndQueue(c, in, flush, microphone);
    av_packet_free(&flush);
  }
  av_packet_free(&pkt);
  in->finished.exchange(1);
}

void VideoCaptureThread(LivePusher::RecordConfigOption* config, RecordContext* ctx, CaptureFormatContext* in) {
  LivePusher::RecordConfigOption& c = *config;
  const int m = LIVE_PUSHER_MODULE_VIDEO_DECODER;
  if (!in || !in->demuxer || !in->decoder) {
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -1, 0, "video capture thread started on a wrong input\n");
    if (in) in->finished.exchange(1);
    return;
  }
  in->status = 3;
  ctx->videoReady.exchange(1);
  AVPacket* pkt = av_packet_alloc();
  int64_t count = 0;
  while (!in->stopRequested.load() && c.FirstError() == 0) {
    int ret = av_read_frame(in->demuxer, pkt);
    if (ret < 0) ret = av_read_frame(in->demuxer, pkt);  // one retry
    if (ret < 0) {
      av_log(nullptr, AV_LOG_ERROR, "read video packet error,  %s\n", ErrorText(ret).c_str());
      RecordAbortAll(ctx);
      SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
      break;
    }
    if (!GateOpen(ctx)) {
      av_packet_unref(pkt);
      continue;
    }
    pkt->pts = pkt->dts = RelativeTimeUs();
    ctx->videoFramesCaptured++;
    if (++count % 15 == 0) av_log(nullptr, AV_LOG_DEBUG, "video capture packets = %lld\n", static_cast<long long>(count));
    ret = DecodeAndQueue(c, in, pkt, false);
    av_packet_unref(pkt);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
      RecordAbortAll(ctx);
      SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
      break;
    }
    // Back-pressure: once packets flow, wait while the encoder is full.
    if (ctx->firstVideoPacket.load()) {
      std::unique_lock<std::mutex> lock(ctx->pacingLock);
      for (int i = 0; i < 3 && ctx->output->videoFrames->size() >= kVideoEncodeQueueCapacity &&
                      !in->stopRequested.load();
           ++i) {
        ctx->pacingCond.wait_for(lock, std::chrono::milliseconds(200));
      }
    }
  }
  av_packet_free(&pkt);
  in->finished.exchange(1);
}

}  // namespace nimboLivePusher
