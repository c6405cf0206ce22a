#include "webrtc/vie_watermark.h"

#include <cstring>

#include "webrtc/trace.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/avstring.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace vantor_rtc {
namespace {

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Backslash-escapes `special` (and always quote and backslash).
std::string Escape(const std::string& text, const char* special) {
  char* out = nullptr;
  if (av_escape(&out, text.c_str(), special, AV_ESCAPE_MODE_BACKSLASH, 0) < 0 || out == nullptr) {
    av_free(out);
    return {};
  }
  std::string escaped(out);
  av_free(out);
  return escaped;
}

// A value as one filter option inside a graph description: escaped for
// the option list (":"), then for the graph ("[],;").
std::string OptionValue(const std::string& value) { return Escape(Escape(value, ":"), "[],;"); }

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

}  // namespace

bool WaterMarkDescription(const WaterMarkInfo& info, std::string* out) {
  char numbers[128];
  std::string d;
  if (info.flag == 0) {
    const std::string corner = Field(info.startposition, sizeof(info.startposition));
    const char* place = nullptr;
    if (corner == "topleft") {
      place = "overlay=%d:%d";
    } else if (corner == "bottomleft") {
      place = "overlay=%d:main_h-overlay_h-%d";
    } else if (corner == "topright") {
      place = "overlay=main_w-overlay_w-%d:%d";
    } else if (corner == "bottomright") {
      place = "overlay=main_w-overlay_w-%d:main_h-overlay_h-%d";
    } else {
      VANTOR_TRACE(kTraceError, kTraceVideo, -1, "vie_watermark unknown startposition:%s", corner.c_str());
      return false;
    }
    std::snprintf(numbers, sizeof(numbers), place, info.x, info.y);
    // The "file" protocol keeps the path a file name: no URL, no other
    // protocol.
    d = "movie=filename=" + OptionValue("file:" + Field(info.imagepath, sizeof(info.imagepath))) + "[wm];[in][wm]" +
        numbers + "[out]";
  } else if (info.flag == 1) {
    // drawtext expands '%' and '\' in its text: those are escaped first.
    // Without a font file, colour or size drawtext takes its defaults (the
    // font through fontconfig).
    const std::string text = Escape(Field(info.text, sizeof(info.text)), "%");
    const std::string font = Field(info.fontfile, sizeof(info.fontfile));
    const std::string colour = Field(info.fontcolor, sizeof(info.fontcolor));
    d = "drawtext=";
    if (!font.empty()) d += "fontfile=" + OptionValue(font) + ":";
    if (!colour.empty()) d += "fontcolor_expr=" + OptionValue(colour) + ":";
    if (info.fontsize > 0) {
      std::snprintf(numbers, sizeof(numbers), "fontsize=%d:", info.fontsize);
      d += numbers;
    }
    std::snprintf(numbers, sizeof(numbers), ":x=%d:y=%d", info.x, info.y);
    d += "text=" + OptionValue(text) + numbers;
  } else {
    VANTOR_TRACE(kTraceError, kTraceVideo, -1, "vie_watermark unknown flag:%d", info.flag);
    return false;
  }
  if (d.size() > kWaterMarkMaxDescription) {
    VANTOR_TRACE(kTraceError, kTraceVideo, -1, "vie_watermark description of %zu characters is too long",
                 d.size());
    return false;
  }
  *out = std::move(d);
  return true;
}

struct vie_watermark::Graph {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  AVFrame* input = nullptr;
  AVFrame* output = nullptr;
  uint8_t* inputBuffer = nullptr;
  int64_t pts = 0;

  ~Graph() {
    av_frame_free(&input);
    av_frame_free(&output);
    av_free(inputBuffer);
    avfilter_graph_free(&graph);
  }
};

vie_watermark::vie_watermark(const WaterMarkInfo& info, int width, int height)
    : info_(info), width_(width), height_(height) {}

vie_watermark::~vie_watermark() { Destroy(); }

void vie_watermark::Destroy() { graph_.reset(); }

std::unique_ptr<vie_watermark> vie_watermark::Create(const WaterMarkInfo& info, int width, int height) {
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
    VANTOR_TRACE(kTraceError, kTraceVideo, -1, "vie_watermark unsupported size %dx%d", width, height);
    return nullptr;
  }
  std::unique_ptr<vie_watermark> filter(new vie_watermark(info, width, height));
  if (!WaterMarkDescription(info, &filter->description_)) return nullptr;
  const AVFilter* buffer = avfilter_get_by_name("buffer");
  const AVFilter* buffersink = avfilter_get_by_name("buffersink");
  if (buffer == nullptr || buffersink == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, -1, "vie_watermark filters buffer or buffersink missing");
    return nullptr;
  }
  auto g = std::make_unique<Graph>();
  g->graph = avfilter_graph_alloc();
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  auto fail = [&](const char* what, int code) -> std::unique_ptr<vie_watermark> {
    VANTOR_TRACE(kTraceError, kTraceVideo, -1, "vie_watermark %s failed:%s ret:%d", what, ErrorText(code).c_str(), code);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    return nullptr;
  };
  if (g->graph == nullptr || outputs == nullptr || inputs == nullptr) return fail("allocation", AVERROR(ENOMEM));
  char args[256];
  std::snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", width, height,
                AV_PIX_FMT_YUV420P, 1, 25, 1, 1);
  int ret = avfilter_graph_create_filter(&g->source, buffer, "in", args, nullptr, g->graph);
  if (ret < 0) return fail("buffer source", ret);
  ret = avfilter_graph_create_filter(&g->sink, buffersink, "out", nullptr, nullptr, g->graph);
  if (ret < 0) return fail("buffer sink", ret);
  const enum AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_ARGB, AV_PIX_FMT_NONE};
  ret = av_opt_set_int_list(g->sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
  if (ret < 0) return fail("sink formats", ret);
  outputs->name = av_strdup("in");
  outputs->filter_ctx = g->source;
  outputs->pad_idx = 0;
  outputs->next = nullptr;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = g->sink;
  inputs->pad_idx = 0;
  inputs->next = nullptr;
  ret = avfilter_graph_parse_ptr(g->graph, filter->description_.c_str(), &inputs, &outputs, nullptr);
  if (ret < 0) {
    VANTOR_TRACE(kTraceError, kTraceVideo, -1, "avfilter_graph_parse_ptr err:%s descr:%s ret:%d",
                 ErrorText(ret).c_str(), filter->description_.c_str(), ret);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    return nullptr;
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  ret = avfilter_graph_config(g->graph, nullptr);
  if (ret < 0) return fail("avfilter_graph_config", ret);
  g->input = av_frame_alloc();
  g->output = av_frame_alloc();
  const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
  g->inputBuffer = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size)));
  if (g->input == nullptr || g->output == nullptr || g->inputBuffer == nullptr) return fail("pictures", AVERROR(ENOMEM));
  av_image_fill_arrays(g->input->data, g->input->linesize, g->inputBuffer, AV_PIX_FMT_YUV420P, width, height, 1);
  g->input->width = width;
  g->input->height = height;
  g->input->format = AV_PIX_FMT_YUV420P;
  filter->graph_ = std::move(g);
  return filter;
}

bool vie_watermark::Apply(uint8_t* buffer, int width, int height) {
  if (!graph_ || buffer == nullptr || width != width_ || height != height_) return false;
  Graph& g = *graph_;
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = luma / 4;
  std::memcpy(g.inputBuffer, buffer, luma + 2 * chroma);
  g.input->pts = g.pts++;
  if (av_buffersrc_add_frame_flags(g.source, g.input, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
  if (av_buffersink_get_frame(g.sink, g.output) < 0) return false;
  AVFrame* out = g.output;
  bool ok = out->format == AV_PIX_FMT_YUV420P && out->width == width && out->height == height;
  if (ok && out->linesize[0] == width && out->linesize[1] == width / 2 && out->linesize[2] == width / 2) {
    std::memcpy(buffer, out->data[0], luma);
    std::memcpy(buffer + luma, out->data[1], chroma);
    std::memcpy(buffer + luma + chroma, out->data[2], chroma);
  } else if (ok) {
    for (int r = 0; r < height; ++r) {
      std::memcpy(buffer + static_cast<size_t>(r) * width, out->data[0] + static_cast<ptrdiff_t>(r) * out->linesize[0],
                  static_cast<size_t>(width));
    }
    for (int p = 1; p < 3; ++p) {
      uint8_t* plane = buffer + luma + (p - 1) * chroma;
      for (int r = 0; r < height / 2; ++r) {
        std::memcpy(plane + static_cast<size_t>(r) * (width / 2),
                    out->data[p] + static_cast<ptrdiff_t>(r) * out->linesize[p], static_cast<size_t>(width / 2));
      }
    }
  }
  av_frame_unref(out);
  return ok;
}

std::vector<std::string> vie_watermark::FilterNames() const {
  std::vector<std::string> names;
  if (!graph_) return names;
  for (unsigned i = 0; i < graph_->graph->nb_filters; ++i) names.emplace_back(graph_->graph->filters[i]->filter->name);
  return names;
}

}  // namespace vantor_rtc
