// The pusher's audio path and scaling, each beside its baseline in one run:
// - real-time factor (seconds of audio per second of CPU) of two 48 kHz
//   stereo inputs mixed to the encoder's format (planar float, stereo,
//   44.1 kHz) as the mix graph does, with and without the microphone going
//   through its conversion to mono 16 kHz and the "awebrtcagc" stage;
// - the scale graph's cost per 1920 x 1080 to 1280 x 720 frame (buffer,
//   "scale=1280:720", sink in YUV 4:2:0) beside a bare sws_scale.

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "AgcStage.h"
#include "Filters.h"

namespace {

// CPU time of the whole process, so work that a filter graph gives to worker threads is counted
// and time spent waiting is not.
double Cpu() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Must describe the frames Tone makes, since abuffer is set up from this string. With a time base
// of 1/48000 a pts is simply a sample count.
constexpr char kStereo48[] = "time_base=1/48000:sample_rate=48000:sample_fmt=s16:channels=2:channel_layout=0x3";
constexpr char kMono16[] = "time_base=1/16000:sample_rate=16000:sample_fmt=s16:channels=1:channel_layout=0x4";

// hz is a phase step in radians per sample, not a frequency: 0.13 at 48 kHz sounds at about 993
// Hz, 0.057 at about 435 Hz. The phase comes from pts + i, so consecutive blocks join without a
// jump. The caller frees the frame.
AVFrame* Tone(int samples, int64_t pts, double hz) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_SAMPLE_FMT_S16;
  f->sample_rate = 48000;
  f->nb_samples = samples;
  f->pts = pts;
  av_channel_layout_default(&f->ch_layout, 2);
  av_frame_get_buffer(f, 0);
  auto* p = reinterpret_cast<int16_t*>(f->data[0]);
  for (int i = 0; i < samples; ++i) p[2 * i] = p[2 * i + 1] = static_cast<int16_t>(3000 * std::sin(hz * (pts + i)));
  return f;
}

// Freeing the graph also frees the filter contexts in it, so src and sink are plain pointers into
// it. Pass it by pointer: a copy would free the same graph again.
struct Graph {
  AVFilterGraph* g = avfilter_graph_alloc();
  AVFilterContext* sink = nullptr;
  AVFilterContext* src[2] = {};
  ~Graph() { avfilter_graph_free(&g); }
};

// Two sources labelled "in", the mix and the encoder's format at the sink.
bool BuildMix(Graph* m, const char* secondArgs) {
  const char* args[2] = {kStereo48, secondArgs};
  AVFilterInOut* outputs = nullptr;
  // Points at the link to fill next, so the list keeps the order of the sources. Both entries
  // carry the label "in", and that order ties src[0] to the first [in] and src[1] to the second.
  AVFilterInOut** tail = &outputs;
  for (int i = 0; i < 2; ++i) {
    if (avfilter_graph_create_filter(&m->src[i], avfilter_get_by_name("abuffer"), "in", args[i], nullptr, m->g) < 0)
      return false;
    AVFilterInOut* io = avfilter_inout_alloc();
    // The name must be heap memory from FFmpeg's allocator, because avfilter_inout_free releases
    // it.
    io->name = av_strdup("in");
    io->filter_ctx = m->src[i];
    *tail = io;
    tail = &io->next;
  }
  avfilter_graph_create_filter(&m->sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, m->g);
  // The sink's accepted formats have to be set before avfilter_graph_config, which negotiates
  // formats and inserts the conversions needed to reach them. Each list ends with the terminator
  // given to av_opt_set_int_list.
  const enum AVSampleFormat fmts[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_NONE};
  const int rates[] = {44100, -1};
  av_opt_set_int_list(m->sink, "sample_fmts", fmts, -1, AV_OPT_SEARCH_CHILDREN);
  av_opt_set(m->sink, "ch_layouts", "stereo", AV_OPT_SEARCH_CHILDREN);
  av_opt_set_int_list(m->sink, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN);
  AVFilterInOut* inputs = avfilter_inout_alloc();
  inputs->name = av_strdup("out");
  inputs->filter_ctx = m->sink;
  // The names are seen from the parsed text: its open output [out] goes to the sink in "inputs",
  // and its open inputs are fed by the sources in "outputs". The call updates both lists, so
  // whatever remains is freed on success and on failure.
  const int ret = avfilter_graph_parse_ptr(m->g, "[in][in]amix=inputs=2[tmp];[tmp]aformat[out]", &inputs, &outputs,
                                           nullptr);
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  return ret >= 0 && avfilter_graph_config(m->g, nullptr) >= 0;
}

// Samples per channel at 44.1 kHz, added up by Drain and reset by AudioPath.
int64_t g_mixed = 0;

// Takes everything the sink has ready and stops at the first negative result, which includes
// "needs more input". out is left empty for reuse.
void Drain(AVFilterContext* sink, AVFrame* out) {
  while (av_buffersink_get_frame(sink, out) >= 0) {
    g_mixed += out->nb_samples;
    av_frame_unref(out);
  }
}

// Seconds of audio per CPU second for `seconds` of both inputs.
double AudioPath(bool agc, int seconds) {
  Graph mix;
  // With the gain stage the second source receives that stage's mono 16 kHz output instead of the
  // microphone's own format, and the mix graph resamples it.
  if (!BuildMix(&mix, agc ? kMono16 : kStereo48)) return 0;
  Graph conv;
  nimboLivePusher::WebRtcAgcStage stage;
  if (agc) {
    AVFilterContext* src = nullptr;
    avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "in", kStereo48, nullptr, conv.g);
    avfilter_graph_create_filter(&conv.sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, conv.g);
    const enum AVSampleFormat fmts[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
    const int rates[] = {16000, -1};
    av_opt_set_int_list(conv.sink, "sample_fmts", fmts, -1, AV_OPT_SEARCH_CHILDREN);
    av_opt_set(conv.sink, "ch_layouts", "mono", AV_OPT_SEARCH_CHILDREN);
    av_opt_set_int_list(conv.sink, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN);
    // Source and sink are linked with no filter named between them; configuring the graph inserts
    // the conversion to mono 16 kHz.
    avfilter_link(src, 0, conv.sink, 0);
    if (avfilter_graph_config(conv.g, nullptr) < 0) return 0;
    conv.src[0] = src;
    stage.Configure(AV_SAMPLE_FMT_S16, 1, 16000);
  }
  AVFrame* out = av_frame_alloc();
  const int block = 4800;  // the capture device's 100 ms
  // Started once the graphs are built, so their setup is not counted.
  const double start = Cpu();
  for (int64_t pts = 0; pts < 48000LL * seconds; pts += block) {
    AVFrame* speaker = Tone(block, pts, 0.13);
    AVFrame* mic = Tone(block, pts, 0.057);
    (void)av_buffersrc_add_frame_flags(mix.src[0], speaker, AV_BUFFERSRC_FLAG_PUSH);
    if (agc) {
      (void)av_buffersrc_add_frame_flags(conv.src[0], mic, AV_BUFFERSRC_FLAG_PUSH);
      // One block in need not mean one frame out, as the resampler holds samples back; hence loops
      // here and at the stage rather than single reads.
      while (av_buffersink_get_frame(conv.sink, out) >= 0) {
        stage.SendFrame(out);
        av_frame_unref(out);
      }
      while (stage.ReceiveFrame(out) == 0) {
        (void)av_buffersrc_add_frame_flags(mix.src[1], out, AV_BUFFERSRC_FLAG_PUSH);
        av_frame_unref(out);
      }
    } else {
      (void)av_buffersrc_add_frame_flags(mix.src[1], mic, AV_BUFFERSRC_FLAG_PUSH);
    }
    // Without the KEEP_REF flag the source took over the frame's data, so this mostly releases an
    // empty shell.
    av_frame_free(&speaker);
    av_frame_free(&mic);
    Drain(mix.sink, out);
  }
  const double cpu = Cpu() - start;
  av_frame_free(&out);
  // Only what left the mix counts as processed.
  const double mixedSeconds = g_mixed / 44100.0;
  // Reset for the next call, which would otherwise count this run's samples as its own.
  g_mixed = 0;
  // 5,292,000 mixed samples are 120 s of audio; at 0.5 s of CPU that gives 240. Zero stands for no
  // usable figure.
  return cpu > 0 ? mixedSeconds / cpu : 0;
}

// Writes w * 4 bytes a row into plane 0, so fmt must be a packed format of four bytes a pixel.
// Rows start at multiples of linesize, which alignment can make larger than w * 4.
AVFrame* Picture(int w, int h, AVPixelFormat fmt) {
  AVFrame* f = av_frame_alloc();
  f->format = fmt;
  f->width = w;
  f->height = h;
  av_frame_get_buffer(f, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w * 4; ++x) f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(x ^ y);
  }
  return f;
}

// Milliseconds of CPU per frame through the scale graph, and bare.
void Scaling(int frames, double* graphMs, double* bareMs) {
  AVFilterGraph* g = nimboLivePusher::AllocVideoGraph();
  AVFilterContext *src = nullptr, *sink = nullptr;
  avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in",
                               "video_size=1920x1080:pix_fmt=bgra:time_base=1/1000000:pixel_aspect=1/1", nullptr, g);
  avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, g);
  const enum AVPixelFormat fmts[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  av_opt_set_int_list(sink, "pix_fmts", fmts, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
  AVFilterInOut* outputs = avfilter_inout_alloc();
  outputs->name = av_strdup("in");
  outputs->filter_ctx = src;
  AVFilterInOut* inputs = avfilter_inout_alloc();
  inputs->name = av_strdup("out");
  inputs->filter_ctx = sink;
  avfilter_graph_parse_ptr(g, "scale=1280:720", &inputs, &outputs, nullptr);
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  avfilter_graph_config(g, nullptr);
  AVFrame* in = Picture(1920, 1080, AV_PIX_FMT_BGRA);
  AVFrame* out = av_frame_alloc();
  double start = Cpu();
  for (int i = 0; i < frames; ++i) {
    // About 15 frames a second in the source's microsecond time base. The pts only has to rise;
    // nothing waits for it. KEEP_REF leaves the input picture with the loop, which sends it again
    // each time.
    in->pts = i * 66666;
    (void)av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF);
    while (av_buffersink_get_frame(sink, out) >= 0) av_frame_unref(out);
  }
  *graphMs = (Cpu() - start) * 1000 / frames;
  avfilter_graph_free(&g);
  SwsContext* sws = sws_getContext(1920, 1080, AV_PIX_FMT_BGRA, 1280, 720, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                   nullptr, nullptr);
  AVFrame* dst = av_frame_alloc();
  dst->format = AV_PIX_FMT_YUV420P;
  dst->width = 1280;
  dst->height = 720;
  av_frame_get_buffer(dst, 0);
  start = Cpu();
  // Passes the whole picture as one slice from row 0 and overwrites the same destination, so no
  // allocation is timed.
  for (int i = 0; i < frames; ++i) sws_scale(sws, in->data, in->linesize, 0, 1080, dst->data, dst->linesize);
  *bareMs = (Cpu() - start) * 1000 / frames;
  sws_freeContext(sws);
  av_frame_free(&dst);
  av_frame_free(&out);
  av_frame_free(&in);
}

}  // namespace

int main() {
  av_log_set_level(AV_LOG_ERROR);
  const double plain = AudioPath(false, 120);
  const double gained = AudioPath(true, 120);
  printf("audio path, two 48 kHz stereo inputs (120 s each): %.0fx real time without the gain stage, %.0fx with it\n", plain,
         gained);
  // Real-time factors, so the larger is the faster: 600x without and 200x with the stage print
  // 3.00. The test avoids dividing by the 0 of a failed run.
  if (gained > 0) printf("ratio (without / with): %.2f\n", plain / gained);
  double graphMs = 0, bareMs = 0;
  Scaling(200, &graphMs, &bareMs);
  printf("scaling 1920x1080 -> 1280x720: scale graph %.2f ms CPU/frame, bare sws_scale %.2f ms (ratio %.2f)\n",
         graphMs, bareMs, bareMs > 0 ? graphMs / bareMs : 0);
  return 0;
}
