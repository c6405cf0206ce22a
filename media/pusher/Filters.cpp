/*
 * Builds the libavfilter graphs that bring captured frames into the encoders' formats, and runs
 * the two loops that move frames through them. A graph must be built before its thread starts,
 * because the threads use the sources and sinks the builders leave in the RecordContext. Each loop
 * polls the capture queues, feeds a source, empties the sink and pushes the results to the output
 * context's frame queues. With enableAgc and both audio inputs present, the microphone takes a
 * longer way: its own graph, the gain stage, then the mix.
 */
#include "Filters.h"

#include <thread>
#include <vector>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "AgcStage.h"
#include "CaptureFormatContext.h"
#include "PusherClock.h"
#include "PusherError.h"
#include "RecordOutputContext.h"
#include "Recording.h"

namespace nimboLivePusher {
namespace {

std::string ErrorText(int ret) {
  char err[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(ret, err, sizeof(err));
  return err;
}

// A null input counts as not running, so the loops may ask about an input the recording does not
// have. They take frames from a queue only after this test.
bool Running(CaptureFormatContext* in) { return in && in->status.load() == 3 && in->demuxer && in->decoder; }

// The loops poll their queues instead of waiting on a signal; these sleeps bound how late a frame
// is noticed when nothing was queued.
constexpr std::chrono::milliseconds kFilterIdleSleep{5};
constexpr std::chrono::milliseconds kScaleIdleSleep{10};

// The microphone's first graph with enableAgc: its frames converted to
// what the gain stage takes (s16, mono, 16,000 Hz).
int BuildAgcInputGraph(RecordContext* ctx, const char* micArgs) {
  ctx->agcGraph = avfilter_graph_alloc();
  if (!ctx->agcGraph) return AVERROR(ENOMEM);
  AVFilterContext* src = nullptr;
  int ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "in", micArgs, nullptr, ctx->agcGraph);
  if (ret < 0) return ret;
  ret = avfilter_graph_create_filter(&ctx->agcSink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                     ctx->agcGraph);
  if (ret < 0) return ret;
  // AV_SAMPLE_FMT_NONE is -1, so the same -1 terminator ends both this list and the rates.
  const enum AVSampleFormat fmts[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
  const int rates[] = {WebRtcAgcStage::kSampleRate, -1};
  if ((ret = av_opt_set_int_list(ctx->agcSink, "sample_fmts", fmts, -1, AV_OPT_SEARCH_CHILDREN)) < 0 ||
      (ret = av_opt_set(ctx->agcSink, "ch_layouts", "mono", AV_OPT_SEARCH_CHILDREN)) < 0 ||
      (ret = av_opt_set_int_list(ctx->agcSink, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN)) < 0) {
    return ret;
  }
  // Source and sink are linked directly, with no filter named between them. Configuring the graph
  // inserts the resampler wherever the microphone's format differs from what the sink accepts.
  if ((ret = avfilter_link(src, 0, ctx->agcSink, 0)) < 0) return ret;
  if ((ret = avfilter_graph_config(ctx->agcGraph, nullptr)) < 0) return ret;
  // Set here and not by BuildAudioGraph, so that AudioMixThread feeds microphone frames into this
  // graph; the mix input for the stage's output is agcMixSource.
  ctx->micSource = src;
  ctx->agcStage = new WebRtcAgcStage();
  return ctx->agcStage->Configure(AV_SAMPLE_FMT_S16, 1, WebRtcAgcStage::kSampleRate);
}

// Moves what the microphone's graph has converted through the gain stage
// into the mix; at the end the stage's end goes on too.
int ThroughAgc(RecordContext* ctx, bool end) {
  // First empties the converting graph into the stage, then the stage into the mix. Running out of
  // input in either loop is the normal end and not an error, so a call may well add nothing to the
  // mix.
  for (;;) {
    AVFrame* converted = av_frame_alloc();
    if (!converted) return AVERROR(ENOMEM);
    int ret = av_buffersink_get_frame(ctx->agcSink, converted);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
      av_frame_free(&converted);
      break;
    }
    if (ret >= 0) ret = ctx->agcStage->SendFrame(converted);
    av_frame_free(&converted);
    if (ret < 0) return ret;
  }
  if (end) ctx->agcStage->SendFrame(nullptr);
  for (;;) {
    AVFrame* block = av_frame_alloc();
    if (!block) return AVERROR(ENOMEM);
    int ret = ctx->agcStage->ReceiveFrame(block);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
      av_frame_free(&block);
      return 0;
    }
    // Without the KEEP_REF flag the source takes over the block's references, and the free below
    // releases just the empty frame. PUSH runs the block through the mix graph at once.
    if (ret >= 0) ret = av_buffersrc_add_frame_flags(ctx->agcMixSource, block, AV_BUFFERSRC_FLAG_PUSH);
    av_frame_free(&block);
    if (ret < 0) return ret;
  }
}

}  // namespace

int BuildAudioGraph(LivePusher::RecordConfigOption& c, RecordContext* ctx) {
  const int m = LIVE_PUSHER_MODULE_AUDIO_FILTER_SETUP;
  RecordOutputContext* out = ctx->output;
  // A recording in mode 2 may lack an audio stream: the call then succeeds without building a
  // graph, and audioSink and the sources stay as they were. In other modes a missing stream is an
  // error.
  if (out->audioStream < 0) {
    if (out->mode == 2) return 0;
    av_log(nullptr, AV_LOG_ERROR, "init audio filter audio index error\n");
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -22, 0, "int audio filter audio index error\n");
    return AVERROR_INVALIDDATA;
  }
  ctx->audioGraph = avfilter_graph_alloc();
  if (!ctx->audioGraph) {
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -12, 0, "avfilter_graph_alloc error\n");
    return -12;
  }
  AVCodecContext* enc = out->encoders[out->audioStream];
  AVFilterInOut* outputs = nullptr;
  AVFilterInOut** tail = &outputs;
  int ret = 0;
  // The gain stage needs both inputs. With the microphone alone, enableAgc has no effect and its
  // frames go straight into the one graph.
  const bool agc = c.enableAgc != 0 && ctx->mic && ctx->mic->decoder && ctx->speaker && ctx->speaker->decoder;
  // With the gain stage the speaker is the mix's first input and the
  // stage's output its second; the microphone feeds the stage's graph.
  std::vector<CaptureFormatContext*> order = {ctx->mic, ctx->speaker};
  if (agc) order = {ctx->speaker, ctx->mic};
  for (CaptureFormatContext* in : order) {
    if (!in || !in->decoder) continue;
    AVCodecContext* dec = in->decoder;
    AVChannelLayout layout{};
    // An unspecified layout carries a channel count but no mask, and the text below needs a mask.
    // The default for the count fills it in: 2 channels become stereo, mask 0x3.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&layout, dec->ch_layout.nb_channels);
    } else {
      av_channel_layout_copy(&layout, &dec->ch_layout);
    }
    char args[512];
    snprintf(args, sizeof(args), "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channels=%d:channel_layout=0x%llx",
             dec->time_base.num, dec->time_base.den, dec->sample_rate, av_get_sample_fmt_name(dec->sample_fmt),
             layout.nb_channels, static_cast<unsigned long long>(layout.u.mask));
    av_channel_layout_uninit(&layout);
    if (agc && in == ctx->mic) {
      ret = BuildAgcInputGraph(ctx, args);
      if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create audio buffer source\n");
        SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "Cannot create audio buffer source\n");
        avfilter_inout_free(&outputs);
        return ret;
      }
      // From here args describes the stage's output instead of the microphone's. With the time
      // base at one tick per sample, 160 samples at 16,000 Hz advance the pts by 160, which is 10
      // ms. The mono mask prints as 0x4.
      snprintf(args, sizeof(args), "time_base=1/%d:sample_rate=%d:sample_fmt=s16:channels=1:channel_layout=0x%llx",
               WebRtcAgcStage::kSampleRate, WebRtcAgcStage::kSampleRate,
               static_cast<unsigned long long>(AV_CH_LAYOUT_MONO));
    }
    AVFilterContext* src = nullptr;
    ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "in", args, nullptr, ctx->audioGraph);
    if (ret < 0) {
      av_log(nullptr, AV_LOG_ERROR, "Cannot create audio buffer source\n");
      SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "Cannot create audio buffer source\n");
      avfilter_inout_free(&outputs);
      return ret;
    }
    if (agc && in == ctx->mic) {
      ctx->agcMixSource = src;
    } else {
      (in == ctx->mic ? ctx->micSource : ctx->speakerSource) = src;
    }
    // Appended at the tail, so the list keeps the order of the loop. The parser gives each [in]
    // label the first entry of that name still left, which makes this order the order of the mix's
    // inputs.
    AVFilterInOut* io = avfilter_inout_alloc();
    io->name = av_strdup("in");
    io->filter_ctx = src;
    io->pad_idx = 0;
    *tail = io;
    tail = &io->next;
  }
  ret = avfilter_graph_create_filter(&ctx->audioSink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                     ctx->audioGraph);
  // Names the step that ran last. Once a call fails the later blocks are skipped, so the text
  // still belongs to the failed call when it is reported.
  const char* step = "Cannot create audio buffer sink\n";
  if (ret >= 0) {
    const enum AVSampleFormat fmts[] = {enc->sample_fmt, AV_SAMPLE_FMT_NONE};
    ret = av_opt_set_int_list(ctx->audioSink, "sample_fmts", fmts, -1, AV_OPT_SEARCH_CHILDREN);
    step = "Cannot set output sample format\n";
  }
  if (ret >= 0) {
    // The layout is fixed to stereo here, while sample format and rate come from the encoder; the
    // encoder must therefore have been opened for two channels.
    ret = av_opt_set(ctx->audioSink, "ch_layouts", "stereo", AV_OPT_SEARCH_CHILDREN);
    step = "Cannot set output channel layout\n";
  }
  if (ret >= 0) {
    const int rates[] = {enc->sample_rate, -1};
    ret = av_opt_set_int_list(ctx->audioSink, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN);
    step = "Cannot set output sample rate\n";
  }
  if (ret < 0) {
    av_log(nullptr, AV_LOG_ERROR, "%s", step);
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", step);
    avfilter_inout_free(&outputs);
    return ret;
  }
  // The names are as seen from the parsed text: its open input labels are fed by `outputs`, the
  // sources, and its open output label leads to `inputs`, the sink.
  AVFilterInOut* inputs = avfilter_inout_alloc();
  inputs->name = av_strdup("out");
  inputs->filter_ctx = ctx->audioSink;
  inputs->pad_idx = 0;
  // Holds with the gain stage too, as BuildAgcInputGraph has set micSource by now.
  const bool two = ctx->micSource && ctx->speakerSource;
  // With enableAgc the stage ("awebrtcagc") stands between the microphone's
  // graph and this one, so both labels here are plain sources: the
  // speaker's first, then the stage's.
  const std::string text = two ? "[in][in]amix=inputs=2[tmp];[tmp]aformat[out]" : "anull";
  ret = avfilter_graph_parse_ptr(ctx->audioGraph, text.c_str(), &inputs, &outputs, nullptr);
  if (ret < 0) {
    av_log(nullptr, AV_LOG_ERROR, "avfilter_graph_parse_ptr error,  %s\n", ErrorText(ret).c_str());
  } else {
    ret = avfilter_graph_config(ctx->audioGraph, nullptr);
    if (ret < 0) av_log(nullptr, AV_LOG_ERROR, "avfilter_graph_config error,  %s\n", ErrorText(ret).c_str());
  }
  // The parser takes out the entries it has linked and updates both pointers, so what is left is
  // freed here on success and on failure alike.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (ret < 0) {
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
    return ret;
  }
  char* dump = avfilter_graph_dump(ctx->audioGraph, nullptr);
  av_log(nullptr, AV_LOG_INFO, "avfilter_graph_config is:\n,  %s\n", dump ? dump : "");
  av_free(dump);
  return 0;
}

AVFilterGraph* AllocVideoGraph() {
  AVFilterGraph* graph = avfilter_graph_alloc();
  // Has to be set before the first filter is added to the graph; later it has no effect on the
  // threads. A failed allocation is passed on as null, which BuildVideoGraph checks.
  if (graph) graph->nb_threads = 1;
  return graph;
}

int BuildVideoGraph(LivePusher::RecordConfigOption& c, RecordContext* ctx, const char* filterText) {
  const int m = LIVE_PUSHER_MODULE_VIDEO_FILTER_SETUP;
  RecordOutputContext* out = ctx->output;
  if (out->videoStream < 0) {
    // Mode 1 may go without a video stream, as mode 2 may without audio.
    if (out->mode == 1) return 0;
    av_log(nullptr, AV_LOG_ERROR, "video filter index error\n");
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -22, 0, "init video filter audio index error\n");
    return AVERROR_INVALIDDATA;
  }
  ctx->videoGraph = AllocVideoGraph();
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  // One test serves all three allocations: avfilter_inout_free accepts a pointer to null, so it
  // does not matter which of them failed.
  if (!ctx->videoGraph || !outputs || !inputs) {
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -12, 0, "avfilter_graph_alloc error\n");
    return -12;
  }
  // With a video stream present, ctx->video and its decoder must exist by now; neither is tested
  // here.
  AVCodecContext* dec = ctx->video->decoder;
  AVCodecContext* enc = out->encoders[out->videoStream];
  // The buffer source refuses a zero time base, so a decoder that has none borrows the encoder's.
  // An aspect ratio of 0/1 means unknown.
  AVRational tb = dec->time_base.num ? dec->time_base : enc->time_base;
  AVRational sar = dec->sample_aspect_ratio.num ? dec->sample_aspect_ratio : AVRational{0, 1};
  char args[512];
  snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", dec->width, dec->height,
           dec->pix_fmt, tb.num, tb.den, sar.num, sar.den);
  int ret = avfilter_graph_create_filter(&ctx->videoSource, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                         ctx->videoGraph);
  const char* step = "Cannot create buffer source\n";
  if (ret >= 0) {
    ret = avfilter_graph_create_filter(&ctx->videoSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                       ctx->videoGraph);
    step = "Cannot create buffer sink\n";
  }
  if (ret >= 0) {
    // The sink accepts just the encoder's pixel format, so configuring adds a conversion if
    // filterText ends in another one.
    const enum AVPixelFormat fmts[] = {enc->pix_fmt, AV_PIX_FMT_NONE};
    ret = av_opt_set_int_list(ctx->videoSink, "pix_fmts", fmts, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    step = "Cannot set output pixel format\n";
  }
  if (ret >= 0) {
    outputs->name = av_strdup("in");
    outputs->filter_ctx = ctx->videoSource;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = ctx->videoSink;
    ret = avfilter_graph_parse_ptr(ctx->videoGraph, filterText, &inputs, &outputs, nullptr);
    // From here on the step text holds a %s for the error. The log call below passes that argument
    // every time, and the earlier texts without a %s ignore it.
    step = "avfilter_graph_parse_ptr error,  %s\n";
    if (ret >= 0) {
      ret = avfilter_graph_config(ctx->videoGraph, nullptr);
      step = "avfilter_graph_config error,  %s\n";
    }
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (ret < 0) {
    av_log(nullptr, AV_LOG_ERROR, step, ErrorText(ret).c_str());
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
    return ret;
  }
  return 0;
}

void AudioMixThread(LivePusher::RecordConfigOption* config, RecordContext* ctx) {
  LivePusher::RecordConfigOption& c = *config;
  RecordOutputContext* out = ctx->output;
  const int m = LIVE_PUSHER_MODULE_AUDIO_FILTER;
  int64_t count = 0;
  // The flush tells of the sink's end and of a first error in lines of its own.
  auto drainSink = [&](bool flushing) -> bool {
    // Empties the sink into the encoder's queue. True means there is nothing more for now; false
    // means the main loop must end, after a sink error or a first error reported anywhere in the
    // recording.
    for (;;) {
      FramePtr frame = WrapFrame(av_frame_alloc());
      int ret = av_buffersink_get_frame(ctx->audioSink, frame.get());
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
        if (flushing) av_log(nullptr, AV_LOG_WARNING, "Flush from audio break,ret = %d!\n", ret);
        return true;
      }
      if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error while av_buffersink_get_frame,  %s\n", ErrorText(ret).c_str());
        // Stops the encoder's input and both muxer queues before the event goes out.
        out->audioFrames->abort();
        out->backupPackets->aborted = true;
        out->pushPackets->aborted = true;
        SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
        return false;
      }
      if (c.FirstError() != 0) {
        if (flushing) {
          av_log(nullptr, AV_LOG_WARNING, "Break from audio filter flush, because of error!");
        } else {
          av_log(nullptr, AV_LOG_WARNING, "Break from audio filter, because of error!");
        }
        return false;
      }
      out->audioFrames->push(frame);
    }
  };
  for (;;) {
    CaptureFormatContext* inputs[] = {ctx->mic, ctx->speaker};
    AVFilterContext* sources[] = {ctx->micSource, ctx->speakerSource};
    bool anyWaiting = false;
    for (int i = 0; i < 2; ++i) {
      // An input without a source is left out, since its frames could never be fed and would keep
      // the loop from ending.
      if (inputs[i] && sources[i] && inputs[i]->frames->size() > 0) anyWaiting = true;
    }
    // A stop request waits for the queued frames: with three left, they are still mixed before the
    // loop ends. An abort or a first error, tested next, leaves them behind.
    if (ctx->audioMixStop.load() && !anyWaiting) break;
    if (out->audioFrames->aborted() || c.FirstError() != 0) break;
    if (!anyWaiting) {
      std::this_thread::sleep_for(kFilterIdleSleep);
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // At most one frame per input and round, so neither input can run far ahead of the other in
      // the mix.
      if (!Running(inputs[i]) || !sources[i] || inputs[i]->frames->size() == 0) continue;
      FramePtr frame = inputs[i]->frames->pop();
      if (!frame) continue;
      // Puts a few frames in the normal log and the rest at debug level: counts 0, 600, 601, 1200
      // and 1202 are logged as information.
      av_log(nullptr, count % 600 == 0 || count % 601 == 0 ? AV_LOG_INFO : AV_LOG_DEBUG,
             "audio filer stream %d,frame->pts = %lld, size = %d, current time = %lld, total_filter_in_frame_count = %lld\n",
             i, static_cast<long long>(frame->pts), frame->nb_samples, static_cast<long long>(RelativeTimeUs()),
             static_cast<long long>(count));
      // KEEP_REF makes the source take a reference of its own, so the frame still belongs to the
      // FramePtr, which releases it at the end of the round.
      int ret = av_buffersrc_add_frame_flags(sources[i], frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
      // Index 0 is the microphone. Its frame has only entered the converting graph so far; this
      // call carries the result on into the mix.
      if (ret >= 0 && i == 0 && ctx->agcStage) ret = ThroughAgc(ctx, false);
      if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error while feed the audio filtergraph,  %s\n", ErrorText(ret).c_str());
        RecordAbortAll(ctx);
        SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", ErrorText(ret).c_str());
        // Leaves the input loop only. The sink is drained once more, and the tests at the head of
        // the main loop follow.
        break;
      }
      count++;
    }
    if (!drainSink(false)) break;
  }
  av_log(nullptr, AV_LOG_WARNING, "filter_audio_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
  av_log(nullptr, AV_LOG_WARNING, "Flush from audio filter thread!\n");
  // Also after a first error: the drain then stops at its first frame.
  for (AVFilterContext* src : {ctx->micSource, ctx->speakerSource}) {
    if (!src) continue;
    int ret = av_buffersrc_add_frame_flags(src, nullptr, 0);
    // The microphone's end passes the stage, then ends its mix input.
    if (ret >= 0 && src == ctx->micSource && ctx->agcStage) {
      // The order matters: the stage's last blocks must be in the mix before its input is closed,
      // because a closed source refuses further frames.
      ret = ThroughAgc(ctx, true);
      if (ret >= 0) ret = av_buffersrc_add_frame_flags(ctx->agcMixSource, nullptr, 0);
    }
    if (ret < 0) {
      av_log(nullptr, AV_LOG_ERROR, "Error while flush feed the audio filtergraph,  %d\n", ret);
      break;
    }
  }
  // Runs after a failed flush as well, to pass on what the graph has ready.
  drainSink(true);
  av_log(nullptr, AV_LOG_WARNING, "Quit from audio filter thread!\n");
}

void VideoScaleThread(LivePusher::RecordConfigOption* config, RecordContext* ctx) {
  LivePusher::RecordConfigOption& c = *config;
  RecordOutputContext* out = ctx->output;
  // The thread's own shared pointer keeps the capture queue alive for as long as the loop uses it.
  const std::shared_ptr<FrameQueue> capture = ctx->video->frames;
  int64_t in = 0, outCount = 0;
  for (;;) {
    // As in the audio loop, a stop lets the queued pictures through first, while an abort of
    // either queue ends the loop with pictures still waiting.
    if (ctx->videoScaleStop.load() && capture->size() == 0) {
      av_log(nullptr, AV_LOG_WARNING, "@1filter_video_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    if (capture->aborted() || out->videoFrames->aborted()) {
      av_log(nullptr, AV_LOG_WARNING, "@2filter_video_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    // Pictures wait while the video input does not run (yet), as while
    // none came.
    if (!Running(ctx->video) || capture->size() == 0) {
      std::this_thread::sleep_for(kScaleIdleSleep);
      continue;
    }
    FramePtr frame = capture->pop();
    // The queue may hand out nothing even though its size was above zero a moment ago; the loop
    // then starts over with its tests.
    if (!frame) continue;
    av_log(nullptr, in % 300 == 0 ? AV_LOG_INFO : AV_LOG_DEBUG,
           "filter video frame->pts = %lld, current time = %lld, total_filter_in_frame_count = %lld\n",
           static_cast<long long>(frame->pts), static_cast<long long>(RelativeTimeUs()), static_cast<long long>(in));
    int ret = av_buffersrc_add_frame_flags(ctx->videoSource, frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
    if (ret < 0) {
      av_log(nullptr, AV_LOG_ERROR, "Error while feed the video filtergraph,  %s\n", ErrorText(ret).c_str());
      RecordAbortAll(ctx);
      SendEvent(c, LIVE_PUSHER_MODULE_AUDIO_ENCODER, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s",
                ErrorText(ret).c_str());
      break;
    }
    in++;
    av_log(nullptr, AV_LOG_DEBUG, "Video filter packet!\n");
    // A picture may yield no output or several, depending on the filter text, so the sink is read
    // until it asks for more input.
    for (;;) {
      FramePtr scaled = WrapFrame(av_frame_alloc());
      ret = av_buffersink_get_frame(ctx->videoSink, scaled.get());
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
      if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error while video av_buffersink_get_frame,  %s\n", ErrorText(ret).c_str());
        RecordAbortAll(ctx);
        SendEvent(c, LIVE_PUSHER_MODULE_AUDIO_ENCODER, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s",
                  ErrorText(ret).c_str());
        // Ends just the reading of the sink; the outer loop goes back to its own stop and abort
        // tests.
        break;
      }
      av_log(nullptr, AV_LOG_DEBUG, "filter video frame->pts = %lld, current time = %lld, total_filter_out_frame_count = %lld\n",
             static_cast<long long>(scaled->pts), static_cast<long long>(RelativeTimeUs()),
             static_cast<long long>(outCount++));
      // The encoder's queue can be aborted while the sink is being read. The picture is then
      // dropped, and the sink is still emptied.
      if (!out->videoFrames->aborted()) out->videoFrames->push(scaled);
    }
  }
  av_log(nullptr, AV_LOG_WARNING, "Quit from video filter thread!\n");
}

}  // namespace nimboLivePusher
