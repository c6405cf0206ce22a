#include "Recording.h"

#include <cerrno>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
}

#include "AgcStage.h"
#include "CaptureFormatContext.h"
#include "CaptureThreads.h"
#include "EncoderThreads.h"
#include "Filters.h"
#include "PusherClock.h"
#include "PusherError.h"
#include "RecordOutputContext.h"

namespace nimboLivePusher {
namespace {

// Frees everything a recording holds; its threads have ended.
void Release(RecordContext* ctx, CaptureFormatContext* mic, CaptureFormatContext* speaker,
             CaptureFormatContext* video, RecordOutputContext* out) {
  ReleaseCaptureInput(mic);
  ReleaseCaptureInput(speaker);
  ReleaseCaptureInput(video);
  if (ctx) {
    avfilter_graph_free(&ctx->videoGraph);
    avfilter_graph_free(&ctx->audioGraph);
    avfilter_graph_free(&ctx->agcGraph);
    delete ctx->agcStage;
  }
  FreeOutputContext(out);
  delete ctx;
}

template <typename F>
void StopThread(LivePusher::RecordConfigOption& c, RecordContext* ctx, const char* text, std::thread& t, F request) {
  SendEvent(c, LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, 0, 0, "%s", text);
  request();
  if (c.FirstError() != 0) RecordAbortAll(ctx);
  if (t.joinable()) t.join();
}

}  // namespace

double WallSeconds() { return av_gettime() / 1000000.0; }

int RecordOpen(LivePusher::RecordConfigOption& c, RecordContext** result) {
  *result = nullptr;
  CaptureFormatContext* mic =
      BuildCaptureInput(c.micFormat, Utf16ToUtf8(c.micName), 0, 0, 0, 0);
  CaptureFormatContext* speaker = BuildCaptureInput(c.speakerFormat, Utf16ToUtf8(c.speakerName), 0, 0, 0, 0);
  CaptureFormatContext* video =
      BuildCaptureInput(c.videoFormat, Utf16ToUtf8(c.captureTarget), c.width, c.height, c.fps, c.enableScale);
  RecordOutputContext* out = BuildOutputContext(c.width, c.height, c.fps, c.vbps, c.min_vbps, c.max_vbps, c.mode,
                                                c.outputFormat, c.pushUrl, c.backupFileName);
  avdevice_register_all();
  avformat_network_init();
  av_log_set_level(AV_LOG_INFO);
  RecordContext* ctx = nullptr;
  int ret = 0;
  auto fail = [&](int code) {
    Release(ctx, mic, speaker, video, out);
    avformat_network_deinit();
    return code;
  };
  if (!mic || !speaker || !video || !out) {
    av_log(nullptr, AV_LOG_ERROR, "open record devices error params!\n");
    SendEvent(c, LIVE_PUSHER_MODULE_CONTEXT, LIVE_PUSHER_EVENT_ERROR, -22, 0, "Record contex error\n");
    return fail(-22);
  }
  if (video->status.load() < 1 || (c.mode != 0 && c.mode != 2)) return fail(-22);
  ret = OpenVideoInput(c, video);
  if (ret < 0) {
    av_log(nullptr, AV_LOG_ERROR, "open_video_device error!\n");
    SendEvent(c, LIVE_PUSHER_MODULE_VIDEO, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "Open video device error\n");
    return fail(ret);
  }
  if (mic->status.load() < 1 || (c.mode != 0 && c.mode != 1) || mic->formatName.empty() || mic->deviceName.empty()) {
    av_log(nullptr, AV_LOG_ERROR, "microphone device error, name == NULL!\n");
    return fail(-22);
  }
  // Only the attempt that decides reports: a retry that succeeds leaves no
  // first error behind.
  ret = OpenAudioInput(c, mic, true, false);
  if (ret < 0) {
    av_log(nullptr, AV_LOG_WARNING, "try open_audio_device mic again(warning-%d)\n", ret);
    avcodec_free_context(&mic->decoder);
    avformat_close_input(&mic->demuxer);
    ret = OpenAudioInput(c, mic, true, true);
    if (ret < 0) {
      av_log(nullptr, AV_LOG_ERROR, "open_audio_device mic error!\n");
      SendEvent(c, LIVE_PUSHER_MODULE_MICROPHONE, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0,
                "Open audio microphone device error\n");
      return fail(ret);
    }
  }
  if (speaker->status.load() < 1 || speaker->formatName.empty() || speaker->deviceName.empty()) return fail(-22);
  ret = OpenAudioInput(c, speaker, false, false);
  if (ret < 0) {
    av_log(nullptr, AV_LOG_WARNING, "try open_audio_device spa again(warning-%d)\n", ret);
    avcodec_free_context(&speaker->decoder);
    avformat_close_input(&speaker->demuxer);
    ret = OpenAudioInput(c, speaker, false, true);
    if (ret < 0) {
      av_log(nullptr, AV_LOG_ERROR, "open_audio_device spa error %d.\n", ret);
      SendEvent(c, LIVE_PUSHER_MODULE_SPEAKER, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0,
                "Open audio speaker device error\n");
      return fail(ret);
    }
  }
  ctx = new RecordContext();
  ctx->mic = mic;
  ctx->speaker = speaker;
  ctx->video = video;
  ctx->output = out;
  ctx->videoCaptureTimeBase = video->decoder->time_base.num ? video->decoder->time_base : AVRational{1, 1000000};
  ret = OpenOutput(c, out);
  if (ret < 0) {
    SendEvent(c, LIVE_PUSHER_MODULE_OUTPUT, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "Open output file error!\n");
    return fail(ret);
  }
  ret = BuildAudioGraph(c, ctx);
  if (ret < 0) {
    SendEvent(c, LIVE_PUSHER_MODULE_AUDIO_FILTER_SETUP, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0,
              "Init Audio filter error\n");
    return fail(ret);
  }
  char text[64];
  snprintf(text, sizeof(text), "scale=%d:%d", c.width, c.height);
  ret = BuildVideoGraph(c, ctx, text);
  if (ret < 0) {
    SendEvent(c, LIVE_PUSHER_MODULE_VIDEO_FILTER_SETUP, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0,
              "Init Video filter error\n");
    return fail(ret);
  }
  *result = ctx;
  return ret;
}

int RecordStart(LivePusher::RecordConfigOption& c, RecordContext* ctx) {
  if (!ctx) return -1;
  bool micT = false, spkT = false, vidT = false;
  if (ctx->mic) {
    ctx->micCaptureThread = std::thread(AudioCaptureThread, &c, ctx, ctx->mic, true);
    micT = true;
  }
  if (ctx->speaker) {
    ctx->speakerCaptureThread = std::thread(AudioCaptureThread, &c, ctx, ctx->speaker, false);
    spkT = true;
  }
  if (ctx->video) {
    ctx->videoCaptureThread = std::thread(VideoCaptureThread, &c, ctx, ctx->video);
    vidT = true;
  }
  bool mixT = false, audioEncT = false, scaleT = false, videoEncT = false;
  if (micT || spkT) {
    ctx->audioMixThread = std::thread(AudioMixThread, &c, ctx);
    mixT = true;
  }
  if (mixT) {
    ctx->audioEncodeThread = std::thread(AudioEncodeThread, &c, ctx);
    audioEncT = true;
  }
  if (vidT) {
    ctx->videoScaleThread = std::thread(VideoScaleThread, &c, ctx);
    scaleT = true;
    ctx->videoEncodeThread = std::thread(VideoEncodeThread, &c, ctx);
    videoEncT = true;
  }
  if (audioEncT || videoEncT) {
    ctx->pushMuxerThread = std::thread(MuxerThread, &c, ctx, false);
    if (ctx->output->backup) ctx->backupMuxerThread = std::thread(MuxerThread, &c, ctx, true);
  }
  (void)scaleT;
  ctx->allStarted.exchange(1);
  av_log(nullptr, AV_LOG_WARNING, "start_recorder == %lld!\n", static_cast<long long>(RelativeTimeUs()));
  return 0;
}

int RecordStopAndRelease(LivePusher::RecordConfigOption& c, RecordContext* ctx) {
  if (!ctx) return -1;
  if (ctx->video) {
    ctx->video->stopRequested = 1;
    SignalVideoPacing(ctx);
  }
  for (CaptureFormatContext* in : {ctx->mic, ctx->speaker}) {
    if (!in) continue;
    in->stopRequested = 1;
    if (c.FirstError() != 0) RecordAbortAll(ctx);
  }
  auto none = [] {};
  StopThread(c, ctx, "Before Close mic audio decode thread\n", ctx->micCaptureThread, none);
  StopThread(c, ctx, "Before Close spa audio decode thread\n", ctx->speakerCaptureThread, none);
  StopThread(c, ctx, "Before Close video decode thread\n", ctx->videoCaptureThread, none);
  StopThread(c, ctx, "Before Close audio filter thread\n", ctx->audioMixThread, [&] { ctx->audioMixStop = 1; });
  StopThread(c, ctx, "Before Close video filter thread\n", ctx->videoScaleThread, [&] { ctx->videoScaleStop = 1; });
  StopThread(c, ctx, "Before Close video encode thread\n", ctx->videoEncodeThread, [&] { ctx->videoEncodeStop = 1; });
  StopThread(c, ctx, "Before Close audio encode thread\n", ctx->audioEncodeThread, [&] { ctx->audioEncodeStop = 1; });
  StopThread(c, ctx, "Before Close muxer thread\n", ctx->backupMuxerThread, [&] { ctx->output->muxerStop = 1; });
  if (c.FirstError() != 0) RecordAbortAll(ctx);
  if (ctx->pushMuxerThread.joinable()) ctx->pushMuxerThread.join();
  Release(ctx, ctx->mic, ctx->speaker, ctx->video, ctx->output);
  avformat_network_deinit();
  return 0;
}

void RecordAbortAll(RecordContext* ctx) {
  if (!ctx) return;
  for (CaptureFormatContext* in : {ctx->mic, ctx->speaker, ctx->video}) {
    if (in && in->frames) in->frames->abort();
  }
  RecordOutputContext* out = ctx->output;
  if (!out) return;
  if (out->audioFrames) out->audioFrames->abort();
  if (out->videoFrames) out->videoFrames->abort();
  if (out->backupPackets) out->backupPackets->aborted = true;
  if (out->pushPackets) out->pushPackets->aborted = true;
}

}  // namespace nimboLivePusher
