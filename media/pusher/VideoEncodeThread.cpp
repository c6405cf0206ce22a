#include <algorithm>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include "CaptureThreads.h"
#include "EncoderThreads.h"
#include "PusherClock.h"
#include "PusherError.h"

namespace nimboLivePusher {

// Pictures that go backwards in capture time are dropped up to this many in
// a row; the next one is encoded.
constexpr int kMaxBackwardDrops = 5;

void VideoEncodeThread(LivePusher::RecordConfigOption* config, RecordContext* context) {
  LivePusher::RecordConfigOption& c = *config;
  RecordOutputContext* out = context->output;
  AVCodecContext* enc = out->encoders[out->videoStream];
  const std::shared_ptr<FrameQueue> queue = out->videoFrames;
  const int gop = enc->gop_size > 0 ? enc->gop_size : 60;
  const double timeBase = av_q2d(context->videoCaptureTimeBase);
  const int64_t intervalUs = 1000000 / std::max(1, out->fps.load());
  int64_t lastEncodeUs = 0;
  double startTime = 0, startWall = 0;
  int64_t startPts = 0;
  int64_t lastPts = 0;
  int backwardDrops = 0;
  int64_t count = 0;
  bool firstPicture = true;
  double rateSum = 0;
  int ratePackets = 0;

  for (;;) {
    if (context->videoEncodeStop.load() && queue->size() == 0) {
      av_log(nullptr, AV_LOG_WARNING, "@1encode_video_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    if (queue->aborted()) {
      av_log(nullptr, AV_LOG_WARNING, "@2encode_video_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    if (out->backupPackets->aborted.load()) {
      av_log(nullptr, AV_LOG_WARNING, "@3encode_video_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    if (queue->size() == 0) {
      std::this_thread::sleep_for(EncoderTiming().videoIdleSleep);
      if (context->firstVideoPacket.load()) {
        SignalVideoPacing(context);
        av_log(nullptr, AV_LOG_DEBUG, "encode video thread, empty queue send signal = %f(s)\n",
               RelativeTimeUs() / 1000000.0);
      }
      continue;
    }
    FramePtr frame = queue->pop();
    if (!frame) continue;
    if (firstPicture) {
      if (frame->pts == AV_NOPTS_VALUE) {
        av_log(nullptr, AV_LOG_WARNING, "pre-encode video frame pts NAN\n");
        continue;
      }
      startTime = frame->pts * timeBase;
      startPts = frame->pts;
      startWall = WallSeconds();
    }
    const int64_t now = RelativeTimeUs();
    if (lastEncodeUs != 0 && now - lastEncodeUs < intervalUs) {
      std::this_thread::sleep_for(std::chrono::microseconds(std::min(intervalUs, intervalUs - (now - lastEncodeUs))));
    }
    lastEncodeUs = RelativeTimeUs();

    const bool valid = frame->pts != AV_NOPTS_VALUE;
    // Exact in ticks: capture times 66,666 µs apart stay 66,666 apart.
    const int64_t pts =
        valid ? av_rescale_q_rnd(frame->pts - startPts, context->videoCaptureTimeBase, AVRational{1, 1000000},
                                 static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX))
              : AV_NOPTS_VALUE;
    // Only a picture from before the last goes backwards; one less than a
    // millisecond after it shares its FLV time stamp, which the outputs take.
    if (valid && (count == 0 || pts >= lastPts)) {
      backwardDrops = 0;
    } else {
      av_log(nullptr, AV_LOG_WARNING, "pre-encode video pts warning, frame->pts = %lld, last_video_pts %lld\n",
             static_cast<long long>(pts), static_cast<long long>(lastPts));
      if (backwardDrops < kMaxBackwardDrops) {
        backwardDrops++;
        continue;
      }
    }
    lastPts = pts;
    const int n = static_cast<int>(count % gop);
    av_log(nullptr, count % 300 == 0 ? AV_LOG_INFO : AV_LOG_DEBUG,
           count % 300 == 0
               ? "pre-encode video frame@1 pts = %lld, type = %d, audio ref timestamp = %f, ref pts = %f, video_pts = %f, "
                 "diff_relative = %f,start_video_pts = %f, start rtime = %f, pts_time_uint = %f, "
                 "total_encode_video_frame_count = %lld\n"
               : "pre-encode video frame@2 pts = %lld, type = %d, audio ref timestamp = %f, ref pts = %f, video_pts = %f, "
                 "diff_relative = %f,start_video_pts = %f, start rtime = %f, pts_time_uint = %f, "
                 "total_encode_video_frame_count = %lld\n",
           static_cast<long long>(pts), n, context->audioClock.load(), frame->pts * timeBase, pts / 1000000.0,
           WallSeconds() - startWall, startTime, startWall, timeBase, static_cast<long long>(count));
    int ret = av_frame_make_writable(frame.get());
    if (ret < 0) break;
    frame->pts = pts;
    if (n == 0) {
      frame->key_frame = 1;
      frame->pict_type = AV_PICTURE_TYPE_I;
    } else {
      frame->key_frame = 0;
      frame->pict_type = n % 5 == 1 ? AV_PICTURE_TYPE_P : AV_PICTURE_TYPE_B;
    }
    count++;
    bool produced = false;
    ret = EncodeAndRoute(context, c, out, frame.get(), false, &produced);
    if (produced) {
      rateSum += (RelativeTimeUs() - lastEncodeUs) / 1000000.0;
      if (++ratePackets == 15) {
        av_log(nullptr, AV_LOG_DEBUG, "@2encode video thread fps = %f(s)\n", rateSum > 0 ? 15 / rateSum : 0.0);
        ratePackets = 0;
        rateSum = 0;
      }
    }
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
      av_log(nullptr, AV_LOG_DEBUG, "encode video frame error eagain or eof1, ret = %d!\n", ret);
      ret = 0;
    }
    if (ret < 0) {
      char err[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(ret, err, sizeof(err));
      av_log(nullptr, AV_LOG_ERROR, "Error while encode video frame,  %s\n", err);
      RecordAbortAll(context);
      SendEvent(c, LIVE_PUSHER_MODULE_VIDEO_ENCODER, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", err);
      break;
    }
    firstPicture = false;
  }
  if (c.FirstError() == 0) {
    av_log(nullptr, AV_LOG_WARNING, "Flush video encoder thread!\n");
    EncodeAndRoute(context, c, out, nullptr, false, nullptr);
  }
  av_log(nullptr, AV_LOG_WARNING, "Quit from video encoder thread!\n");
}

}  // namespace nimboLivePusher
