#include "CaptureThreads.h"

#include <algorithm>
#include <cstdlib>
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

// Lag of the audio behind the clock that the stop still reads, at most.
constexpr int64_t kMaxCatchUpUs = 1500000;
constexpr int64_t kDriftLimitUs = 1500000;
constexpr int64_t kDriftCheckPackets = 600;

void AudioCaptureThread(LivePusher::RecordConfigOption* config, RecordContext* ctx, CaptureFormatContext* in,
                        bool microphone) {
  LivePusher::RecordConfigOption& c = *config;
  av_log(nullptr, AV_LOG_WARNING, "decode_audio_thread time = %f(s)\n", RelativeTimeUs() / 1000000.0);
  if (!in || (in != ctx->mic && in != ctx->speaker)) {
    av_log(nullptr, AV_LOG_ERROR, "decode_audio_thread error ctx parameters\n");
    SendEvent(c, LIVE_PUSHER_MODULE_SPEAKER_DECODER, LIVE_PUSHER_EVENT_ERROR, -1, 0,
              "decode_audio_thread error ctx parameters@1\n");
    return;
  }
  const int m = microphone ? LIVE_PUSHER_MODULE_MIC_DECODER : LIVE_PUSHER_MODULE_SPEAKER_DECODER;
  (microphone ? ctx->micReady : ctx->speakerReady).exchange(1);
  if (in->status.load() != 2 || !in->demuxer || !in->decoder) {
    const char* text = in->status.load() != 2 ? "decode_audio_thread error ctx parameters\n"
                                               : "decode_audio_thread error ctx internal parameters\n";
    av_log(nullptr, AV_LOG_ERROR, "%s", text);
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -22, 0, "%s", text);
    in->finished.exchange(1);
    return;
  }
  in->status = 3;
  AVStream* st = in->demuxer->streams[0];
  const double timeBase = av_q2d(st->time_base);
  const int bytesPerSample = std::max(1, av_get_bits_per_sample(st->codecpar->codec_id) / 8);
  const int channels = std::max(1, st->codecpar->ch_layout.nb_channels);
  const int rate = std::max(1, st->codecpar->sample_rate);
  in->demuxer->opaque = ctx;
  AVPacket* pkt = av_packet_alloc();
  bool firstPacket = true;
  int64_t baseTime = 0, firstPts = 0, elapsed = 0, difference = 0;
  double bytes = 0, sampleTime = 0;

  while (!in->stopRequested.load()) {
    if (c.FirstError() != 0) {
      av_log(nullptr, AV_LOG_WARNING, "quit because of error, decode_audio_thread abort time = %f(s)\n",
             RelativeTimeUs() / 1000000.0);
      break;
    }
    if (in->frames->aborted()) {
      av_log(nullptr, AV_LOG_WARNING, "@2decode_audio_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    int ret = av_read_frame(in->demuxer, pkt);
    if (ret == AVERROR_EXIT || ret == AVERROR_EOF) {
      av_log(nullptr, AV_LOG_WARNING, "read packet audio exit,  %s\n", ErrorText(ret).c_str());
      SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "read_packet audio error eof or exit,  %s\n",
                ErrorText(ret).c_str());
      break;
    }
    if (ret < 0 && ret != AVERROR(EAGAIN)) {
      av_log(nullptr, AV_LOG_ERROR, "read packet audio error,  %s\n", ErrorText(ret).c_str());
      RecordAbortAll(ctx);
      SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "read_packet audio error,  %s\n",
                ErrorText(ret).c_str());
      break;
    }
    const int64_t now = RelativeTimeUs();
    if (!GateOpen(ctx)) {
      av_log(nullptr, AV_LOG_DEBUG, "decode packet drop packet size = %d, pts= %lld, relate time = %f\n", pkt->size,
             static_cast<long long>(pkt->pts), now / 1000000.0);
      av_packet_unref(pkt);
      in->demuxer->opaque = ctx;
      continue;
    }
    in->demuxer->opaque = nullptr;
    const long long counter = ctx->audioPacketsRead.load();
    if (firstPacket) {
      baseTime = now;
      firstPts = static_cast<int64_t>(pkt->pts * timeBase * 1000000);
      firstPacket = false;
    } else if (pkt->pts > 0) {
      elapsed = now - baseTime;
      difference = static_cast<int64_t>(pkt->pts * timeBase * 1000000) - firstPts;
      bytes += pkt->size;
      sampleTime = bytes / bytesPerSample / channels / rate;
      if (counter % kDriftCheckPackets == 0) {
        av_log(nullptr, AV_LOG_INFO,
               "decode_audio_packet sync %2d,diff pts = %lld, sample_time = %f, relate elapse time = %lld, packet size "
               "= %d, pts= %lld, relate time = %f, time = %f\n",
               m, static_cast<long long>(difference), sampleTime, static_cast<long long>(elapsed), pkt->size,
               static_cast<long long>(pkt->pts), now / 1000000.0, WallSeconds());
        if (std::llabs(elapsed - static_cast<int64_t>(sampleTime * 1000000)) > kDriftLimitUs) {
          av_log(nullptr, AV_LOG_WARNING,
                 "decode_audio_packet not sync %2d,diff pts = %lld, sample_time = %f, relate elapse time = %lld, "
                 "packet size = %d, pts= %lld, relate time = %f, time = %f\n",
                 m, static_cast<long long>(difference), sampleTime, static_cast<long long>(elapsed), pkt->size,
                 static_cast<long long>(pkt->pts), now / 1000000.0, WallSeconds());
          SendEvent(c, m, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_AUDIO_NOT_SYNC, 0,
                    "decode_audio_packet not sync,diff pts = %lld, relate elapse time = %lld\n",
                    static_cast<long long>(difference), static_cast<long long>(elapsed));
        }
      }
    }
    av_log(nullptr, counter % kDriftCheckPackets == 0 ? AV_LOG_INFO : AV_LOG_DEBUG,
           "decode_audio_packet size = %d, pts= %lld, relate time = %f, time = %lf, total_nb_samples = %lf\n",
           pkt->size, static_cast<long long>(pkt->pts), now / 1000000.0, WallSeconds(),
           bytes / bytesPerSample / channels);
    ctx->audioPacketsRead++;
    if (pkt->size > 0) {
      ret = DecodeAndQueue(c, in, pkt, microphone);
      if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        av_log(nullptr, AV_LOG_ERROR, "decode audio packet error,  %s\n", ErrorText(ret).c_str());
        RecordAbortAll(ctx);
        SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "decode audio frame error,  %s\n",
                  ErrorText(ret).c_str());
        av_packet_unref(pkt);
        break;
      }
    }
    av_packet_unref(pkt);
  }
  if (in->stopRequested.load())
    av_log(nullptr, AV_LOG_WARNING, "@1decode_audio_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);

  if (c.FirstError() != 0) {
    av_log(nullptr, AV_LOG_WARNING, "Quit from audio decoder thread because error!\n");
    av_packet_free(&pkt);
    in->finished.exchange(1);
    return;
  }
  // Catch up: read on for the time the audio lags behind the clock.
  int64_t lag = std::max(elapsed - difference, elapsed - static_cast<int64_t>(sampleTime * 1000000));
  av_log(nullptr, AV_LOG_WARNING,
         "decode_audio_packet before flush,diff pts = %lld, relate elapse time = %lld, diff_sample_time = %f, new "
         "start_time = %lld\n",
         static_cast<long long>(difference), static_cast<long long>(elapsed), sampleTime,
         static_cast<long long>(lag));
  if (lag > kMaxCatchUpUs) {
    av_log(nullptr, AV_LOG_ERROR,
           "decode_audio_packet before flush error,diff pts = %lld, relate elapse time = %lld, diff_sample_time = "
           "%f, new start_time = %lld, flush_time = %lld\n",
           static_cast<long long>(difference), static_cast<long long>(elapsed), sampleTime,
           static_cast<long long>(lag), static_cast<long long>(kMaxCatchUpUs));
    lag = kMaxCatchUpUs;
  }
  if (lag > 0 && !in->frames->aborted()) {
    const int64_t from = RelativeTimeUs();
    while (RelativeTimeUs() - from <= lag) {
      int ret = av_read_frame(in->demuxer, pkt);
      if (ret == AVERROR_EXIT || ret == AVERROR_EOF) {
        av_log(nullptr, AV_LOG_WARNING, "read packet audio exit@2,  %s\n", ErrorText(ret).c_str());
        SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "read_packet audio error eof or exit@2,  %s\n",
                  ErrorText(ret).c_str());
        break;
      }
      if (ret == AVERROR(EAGAIN)) continue;
      if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "flush read packet audio error,  %s\n", ErrorText(ret).c_str());
        RecordAbortAll(ctx);
        SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "flush read_packet audio error,  %s\n",
                  ErrorText(ret).c_str());
        break;
      }
      in->demuxer->opaque = nullptr;
      av_log(nullptr, AV_LOG_DEBUG, "flush decode_packet packet size = %d, pts= %lld, relate time = %f\n", pkt->size,
             static_cast<long long>(pkt->pts), RelativeTimeUs() / 1000000.0);
      ret = pkt->size > 0 ? DecodeAndQueue(c, in, pkt, microphone) : 0;
      av_packet_unref(pkt);
      if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        av_log(nullptr, AV_LOG_ERROR, "flush decode audio packet error,  %s\n", ErrorText(ret).c_str());
        RecordAbortAll(ctx);
        SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "flush decode audio frame error,  %s\n",
                  ErrorText(ret).c_str());
        break;
      }
    }
    av_log(nullptr, AV_LOG_DEBUG,
           "decode_audio_packet end flush,diff pts = %lld, relate elapse time = %lld, new start_time = %lld\n",
           static_cast<long long>(difference), static_cast<long long>(elapsed), static_cast<long long>(lag));
  }
  av_log(nullptr, AV_LOG_WARNING, "Before audio decoder flush!\n");
  AVPacket* flush = av_packet_alloc();
  DecodeAndQueue(c, in, flush, microphone);
  av_packet_free(&flush);
  av_packet_free(&pkt);
  in->finished.exchange(1);
  av_log(nullptr, AV_LOG_WARNING, "Quit from audio decoder thread!\n");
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
