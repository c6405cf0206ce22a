/*
 * Takes captured audio frames from a queue, regroups their samples into frames of the encoder's
 * size and sends these on through EncodeAndRoute. AudioEncodeThread owns the FIFO between the two
 * sizes and the running sample count, and EncodeOneFromFifo advances both. A stop request lets the
 * queue run empty first, while an abort leaves the loop at once. The encoder is flushed at the end
 * unless an error was recorded.
 */
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/log.h>
}

#include "EncoderThreads.h"
#include "PusherClock.h"
#include "PusherError.h"

namespace nimboLivePusher {
namespace {

bool IsSoftEnd(int ret) { return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF; }

// One frame of frame-size samples from the FIFO, stamped with the running
// sample count. Returns false when the loop must end.
bool EncodeOneFromFifo(LivePusher::RecordConfigOption& c, RecordContext* context, RecordOutputContext* out,
                       AVCodecContext* enc, AVAudioFifo* fifo, int64_t* samples, bool atEnd) {
  // The caller must make sure that the FIFO holds a full frame. False means that the frame could
  // not be prepared; a failed encode is reported by event and still returns true.
  AVFrame* frame = av_frame_alloc();
  if (!frame) return false;
  frame->nb_samples = enc->frame_size;
  frame->format = enc->sample_fmt;
  frame->sample_rate = enc->sample_rate;
  av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
  int ret = av_frame_get_buffer(frame, 0);
  if (ret < 0) {
    av_log(nullptr, AV_LOG_ERROR, "av_frame_get_buffer alloc error, ret = %d!\n", ret);
    av_frame_free(&frame);
    return false;
  }
  ret = av_frame_make_writable(frame);
  if (ret < 0) {
    SendEvent(c, LIVE_PUSHER_MODULE_AUDIO_ENCODER, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0,
              atEnd ? "av_frame_make_writable error2" : "av_frame_make_writable error1");
    av_frame_free(&frame);
    return false;
  }
  av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), enc->frame_size);
  // The stamp is the count before this frame, the audio clock the time at its end: with 1024
  // samples at 48000 Hz the stamps run 0, 1024, 2048, and the clock is about 0.0213 s after the
  // first.
  frame->pts = *samples;
  *samples += enc->frame_size;
  context->audioClock = static_cast<double>(*samples) / enc->sample_rate;
  context->lastAudioWallTime = WallSeconds();
  const long long count = context->audioFramesEncoded.load();
  if (atEnd) {
    av_log(nullptr, AV_LOG_DEBUG, "encode input audio frame = %lld, nb_samples = %d, timestamp = %lld, audio ref time = %f\n",
           count, frame->nb_samples, static_cast<long long>(frame->pts), context->audioClock.load());
  } else {
    av_log(nullptr, count % 600 == 0 ? AV_LOG_INFO : AV_LOG_DEBUG,
           "encode input audio frame = %lld, nb_samples = %d, timestamp = %lld, audio ref time = %f, "
           "total_encode_audio_frame_count = %lld\n",
           count, frame->nb_samples, static_cast<long long>(frame->pts), context->audioClock.load(), count);
  }
  context->audioFramesEncoded++;
  ret = EncodeAndRoute(context, c, out, frame, true, nullptr);
  av_frame_free(&frame);
  // The encoder wanting more input or having ended is normal here, so neither raises an event.
  if (IsSoftEnd(ret)) {
    av_log(nullptr, AV_LOG_DEBUG, atEnd ? "encode audio frame error2, ret = %d!\n" : "encode audio frame eagin, ret = %d!\n",
           ret);
  } else if (ret < 0) {
    char err[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(ret, err, sizeof(err));
    av_log(nullptr, AV_LOG_ERROR, "Error sending the frame to the encoder,  %s\n", err);
    RecordAbortAll(context);
    SendEvent(c, LIVE_PUSHER_MODULE_AUDIO_ENCODER, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", err);
  }
  return true;
}

}  // namespace

void AudioEncodeThread(LivePusher::RecordConfigOption* config, RecordContext* context) {
  LivePusher::RecordConfigOption& c = *config;
  RecordOutputContext* out = context->output;
  AVCodecContext* enc = out->encoders[out->audioStream];
  const int frameSize = enc->frame_size;
  AVAudioFifo* fifo = av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels,
                                          frameSize * enc->ch_layout.nb_channels * 100);
  if (!fifo) {
    av_log(nullptr, AV_LOG_ERROR, "encode_audio_thread alloc error!\n");
    return;
  }
  // The thread holds its own share of the queue, so the queue lives at least as long as this loop.
  const std::shared_ptr<FrameQueue> queue = out->audioFrames;
  int64_t samples = 0;
  bool first = true;
  for (;;) {
    // The stop flag counts only once no frame is waiting, so frames already queued are still
    // encoded. The two abort checks below do not wait for that.
    const int waiting = queue->size();
    if (context->audioEncodeStop.load() && waiting == 0) {
      av_log(nullptr, AV_LOG_WARNING, "@1encode_audio_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    if (queue->aborted()) {
      av_log(nullptr, AV_LOG_WARNING, "@2encode_audio_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    if (out->backupPackets->aborted.load()) {
      av_log(nullptr, AV_LOG_WARNING, "@3encode_audio_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    if (waiting == 0 && av_audio_fifo_size(fifo) < frameSize) {
      av_log(nullptr, AV_LOG_DEBUG, "encode_audio_thread wait frame\n");
      std::this_thread::sleep_for(EncoderTiming().audioIdleSleep);
      continue;
    }
    bool failed = false;
    if (waiting > 0) {
      FramePtr frame = queue->pop();
      if (frame) {
        av_log(nullptr, AV_LOG_DEBUG, "pre encode input audio frame = %lld, nb_samples = %d\n",
               static_cast<long long>(frame->pts), frame->nb_samples);
        if (first) {
          context->firstAudioWallTime = WallSeconds();
          first = false;
        }
        // The FIFO grows to what it holds plus this frame. If that fails, the break leaves the
        // main loop and the frame is lost.
        if (av_audio_fifo_space(fifo) < frame->nb_samples) {
          av_log(nullptr, AV_LOG_WARNING, "audio encoding av_audio_fifo_space small %d !\n", av_audio_fifo_space(fifo));
          int ret = av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + frame->nb_samples);
          if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "udio encoding error, because memory av_audio_fifo_realloc\n");
            SendEvent(c, LIVE_PUSHER_MODULE_AUDIO_ENCODER, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0,
                      "encoding av_audio_fifo_realloc error");
            break;
          }
        }
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(frame->extended_data), frame->nb_samples);
      }
    }
    // Input and encoder sizes need not match: with frames of 960 samples and an encoder size of
    // 1024, the first gives nothing, and the second makes 1920, so one frame goes out and 896
    // samples stay.
    while (av_audio_fifo_size(fifo) >= frameSize) {
      if (!EncodeOneFromFifo(c, context, out, enc, fifo, &samples, false)) {
        failed = true;
        break;
      }
    }
    // The break above leaves only the inner loop, so the flag carries the failure out to this one.
    if (failed) break;
  }
  // After a stop or abort the FIFO already holds less than a frame, so this loop has work only
  // when preparing a frame failed above. Samples short of a full frame are not encoded.
  while (av_audio_fifo_size(fifo) >= frameSize) {
    if (!EncodeOneFromFifo(c, context, out, enc, fifo, &samples, true)) break;
  }
  if (c.FirstError() != 0) {
    av_audio_fifo_free(fifo);
    av_log(nullptr, AV_LOG_WARNING, "Quit from audio encoder thread because of error!\n");
    return;
  }
  // A null frame tells the encoder that the input has ended, so that it gives out the packets it
  // still holds. The error path above skips this but frees the FIFO too.
  EncodeAndRoute(context, c, out, nullptr, true, nullptr);
  av_audio_fifo_free(fifo);
  av_log(nullptr, AV_LOG_WARNING, "Quit from audio encoder thread!\n");
}

}  // namespace nimboLivePusher
