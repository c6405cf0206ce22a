#include "CaptureThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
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

std::atomic<CaptureStartHook> g_startHook{nullptr};

void RunStartHook(RecordContext* ctx, CaptureFormatContext* in) {
  if (CaptureStartHook hook = g_startHook.load()) hook(ctx, in);
}

}  // namespace

void SetCaptureStartHookForTest(CaptureStartHook hook) { g_startHook = hook; }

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
  RunStartHook(ctx, in);
  in->status = 3;
  AVStream* st = in->demuxer->streams[0];
  const double timeBase = av_q2d(st->time_base);
  const int bytesPerSample = std::max(1, av_get_bits_per_sample(st->codecpar->codec_id) / 8);
  const int channels = std::max(1, st->codecpar->ch_layout.nb_channels);
  const int rate = std::max(1, st->codecpar->sample_rate);
  // The open left packets buffered in the demuxer (the stream probe's): a
  // read would hand them back without asking the device, which then never
  // drops what it queued since the open.
  avformat_flush(in->demuxer);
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
      avformat_flush(in->demuxer);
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

VideoCaptureTimings& VideoCaptureTiming() {
  static VideoCaptureTimings timings;
  return timings;
}

namespace {

// Frames between the rarer log lines of the video thread.
constexpr int64_t kVideoLogEvery = 300;
constexpr int kRatePackets = 15;

// Waits for the encoding side's next signal after `seen`: true when one
// came, false when the wait timed out. Counting the signals under the lock
// keeps one sent between the thread's tests and its wait from being lost.
bool WaitForEncoder(RecordContext* ctx, uint64_t seen, int64_t timeoutUs) {
  std::unique_lock<std::mutex> lock(ctx->pacingLock);
  return ctx->pacingCond.wait_for(lock, std::chrono::microseconds(timeoutUs),
                                  [&] { return ctx->pacingSignals.load() != seen; });
}

}  // namespace

void SignalVideoPacing(RecordContext* ctx) {
  std::lock_guard<std::mutex> lock(ctx->pacingLock);
  ctx->pacingSignals++;
  ctx->pacingCond.notify_all();
}

void VideoCaptureThread(LivePusher::RecordConfigOption* config, RecordContext* ctx, CaptureFormatContext* in) {
  LivePusher::RecordConfigOption& c = *config;
  const int m = LIVE_PUSHER_MODULE_VIDEO_DECODER;
  av_log(nullptr, AV_LOG_WARNING, "decode video thread time = %f(s)\n", RelativeTimeUs() / 1000000.0);
  if (!in || in != ctx->video || in->status.load() != 2) {
    av_log(nullptr, AV_LOG_ERROR, "decode video thread error ctx parameters\n");
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -22, 0, "decode video thread error ctx parameters\n");
    if (in) in->finished.exchange(1);
    return;
  }
  if (!in->demuxer || !in->decoder) {
    av_log(nullptr, AV_LOG_ERROR, "decode video thread error ctx internal parameters\n");
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -22, 0, "decode video thread error ctx internal parameters\n");
    in->finished.exchange(1);
    return;
  }
  RunStartHook(ctx, in);
  in->status = 3;
  ctx->videoReady.exchange(1);
  avformat_flush(in->demuxer);
  const VideoCaptureTimings timing = VideoCaptureTiming();
  auto sleepUs = [&](int64_t us) {
    if (timing.sleep) {
      timing.sleep(us);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
  };
  const int fps = in->fps > 0 ? in->fps : (c.fps > 0 ? c.fps : 15);
  const int64_t intervalUs = 1000000 / fps;
  AVPacket* pkt = av_packet_alloc();
  int64_t lastRead = -1;
  int timedOut = 0;
  int ratePackets = 0;
  int64_t rateSumUs = 0;
  const char* reason = "@1decode video thread abort time = %f(s)\n";
  if (!in->stopRequested.load()) {
    for (;;) {
      if (c.FirstError() != 0) {
        reason = "quit because of error, decode video thread abort time = %f(s)\n";
        break;
      }
      if (in->frames->aborted()) {
        reason = "@2decode video thread abort time = %f(s)\n";
        break;
      }
      const bool gate = GateOpen(ctx);
      if (gate) {
        // Back-pressure: once the encoder delivers, wait for it rather than
        // pile pictures up, but read after a few waits in vain.
        const uint64_t seen = ctx->pacingSignals.load();
        if (ctx->firstVideoPacket.load() &&
            (in->frames->size() >= 1 || ctx->output->videoFrames->size() >= 2)) {
          const int64_t captured = ctx->videoFramesCaptured.load();
          av_log(nullptr, captured % kVideoLogEvery == 0 ? AV_LOG_WARNING : AV_LOG_DEBUG,
                 "decode video thread capture wait     time = %f(s), total_capture_video_frame_count = %lld, "
                 "total_encode_video_frame_count = %lld\n",
                 RelativeTimeUs() / 1000000.0, static_cast<long long>(captured),
                 static_cast<long long>(ctx->videoFramesEncoded.load()));
          const bool signalled = timing.wait ? timing.wait(ctx, timing.backPressureWaitUs)
                                             : WaitForEncoder(ctx, seen, timing.backPressureWaitUs);
          if (!signalled) {
            if (++timedOut < timing.timedOutWaitsBeforeRead) {
              if (in->stopRequested.load()) break;
              continue;
            }
            av_log(nullptr, AV_LOG_WARNING,
                   "decode video thread capture wait end time = %f(s), total_capture_video_frame_count = %lld, "
                   "total_encode_video_frame_count = %lld\n",
                   RelativeTimeUs() / 1000000.0, static_cast<long long>(ctx->videoFramesCaptured.load()),
                   static_cast<long long>(ctx->videoFramesEncoded.load()));
          }
        }
        const int64_t now = RelativeTimeUs();
        if (lastRead >= 0 && lastRead + intervalUs > now) sleepUs(std::min(intervalUs, lastRead + intervalUs - now));
        lastRead = RelativeTimeUs();
      }
      const int64_t readStart = RelativeTimeUs();
      int ret = av_read_frame(in->demuxer, pkt);
      if (ret == AVERROR_EXIT || ret == AVERROR_EOF) {
        av_log(nullptr, AV_LOG_WARNING, "read packet video exit,  %s\n", ErrorText(ret).c_str());
        SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "read packet video exit or eof,  %s\n",
                  ErrorText(ret).c_str());
        reason = "read packet video exit or eof\n";
        break;
      }
      if (ret < 0 && ret != AVERROR(EAGAIN)) {
        ret = av_read_frame(in->demuxer, pkt);  // one retry at once
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
          av_log(nullptr, AV_LOG_ERROR, "read video packet error,  %s\n", ErrorText(ret).c_str());
          RecordAbortAll(ctx);
          SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
          reason = "read video packet error\n";
          break;
        }
      }
      if (ret < 0) av_packet_unref(pkt);  // nothing this time: an empty packet
      if (gate) {
        pkt->pts = pkt->dts = RelativeTimeUs();
        const int64_t captured = ctx->videoFramesCaptured.load();
        av_log(nullptr, captured % kVideoLogEvery == 0 ? AV_LOG_INFO : AV_LOG_DEBUG,
               "decode video thread video pkt pts = %lld, codec timebase = %f, stream timebase = %f, "
               "total_capture_video_frame_count = %lld\n",
               static_cast<long long>(pkt->pts), av_q2d(in->decoder->time_base),
               av_q2d(in->demuxer->streams[0]->time_base), static_cast<long long>(captured));
        ctx->videoFramesCaptured++;
        ret = pkt->size > 0 ? DecodeAndQueue(c, in, pkt, false) : 0;
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
          av_log(nullptr, AV_LOG_ERROR, "decode video packet error,  %s\n", ErrorText(ret).c_str());
          av_packet_unref(pkt);
          RecordAbortAll(ctx);
          SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
          reason = "decode video packet error\n";
          break;
        }
        rateSumUs += RelativeTimeUs() - readStart;
        if (++ratePackets == kRatePackets) {
          av_log(nullptr, AV_LOG_DEBUG, "decode video packet thread fps = %f(s)\n",
                 rateSumUs > 0 ? kRatePackets / (rateSumUs / 1000000.0) : 0.0);
          ratePackets = 0;
          rateSumUs = 0;
        }
        av_packet_unref(pkt);
      } else {
        av_log(nullptr, AV_LOG_DEBUG, "decode video thread video drop packet size = %d, pts= %lld, relate time = %f\n",
               pkt->size, static_cast<long long>(pkt->pts), RelativeTimeUs() / 1000000.0);
        av_packet_unref(pkt);
      }
      timedOut = 0;
      if (in->stopRequested.load()) break;
    }
  }
  av_log(nullptr, AV_LOG_WARNING, reason, RelativeTimeUs() / 1000000.0);
  av_packet_free(&pkt);
  if (c.FirstError() != 0) {
    av_log(nullptr, AV_LOG_WARNING, "Quit from video decoder thread!\n");
    in->finished.exchange(1);
    return;
  }
  av_log(nullptr, AV_LOG_WARNING, "Before video decoder flush!\n");
  AVPacket* flush = av_packet_alloc();
  DecodeAndQueue(c, in, flush, false);
  av_packet_free(&flush);
  in->finished.exchange(1);
  av_log(nullptr, AV_LOG_WARNING, "Quit from video decoder thread!\n");
}

}  // namespace nimboLivePusher
