// The camera's watermark filter: an image or a line of text burnt into I420
// pictures of one size by an FFmpeg filter graph (libavfilter: "buffer",
// "movie", "overlay", "drawtext", "buffersink").
//
// The texts of the description (text, font file, colour expression, image
// path) are escaped by libavfilter's quoting rules before they enter the
// filter description, so quotes, colons, semicolons and brackets in them
// are drawn or opened as written; the image reaches "movie" only as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantor_rtc {

// The watermark description; fixed-size texts, NUL-terminated.
struct WaterMarkInfo {
  char fontfile[1024];
  char fontcolor[12];
  int32_t fontsize;
  char text[100];
  int32_t x;  // from the corner for an image, from the left for a text
  int32_t y;  // from the corner for an image, from the top for a text
  char imagepath[1024];
  char startposition[100];  // "topleft", "topright", "bottomleft", "bottomright"
  int32_t flag;             // 0 image, 1 text
};

// The longest filter description a graph is made from.
constexpr size_t kWaterMarkMaxDescription = 1023;

// The filter description of `info`; false (with its trace line) for an
// unknown flag or corner, or a description longer than the limit.
bool WaterMarkDescription(const WaterMarkInfo& info, std::string* out);

class vie_watermark {
 public:
  // Null, with the failure traced, when the graph cannot be made; the
  // partly made filter is freed.
  static std::unique_ptr<vie_watermark> Create(const WaterMarkInfo& info, int width, int height);
  ~vie_watermark();
  vie_watermark(const vie_watermark&) = delete;
  vie_watermark& operator=(const vie_watermark&) = delete;

  // Filters one I420 picture (planes contiguous) in place. False, leaving
  // the buffer as it was, for another size or a failing graph.
  bool Apply(uint8_t* buffer, int width, int height);
  // Frees buffers, pictures and graph; Apply fails from then on.
  void Destroy();

  int width() const { return width_; }
  int height() const { return height_; }
  const WaterMarkInfo& info() const { return info_; }
  const std::string& description() const { return description_; }
  // Names of the graph's filters, the buffer source and sink included.
  std::vector<std::string> FilterNames() const;

 private:
  struct Graph;
  vie_watermark(const WaterMarkInfo& info, int width, int height);

  WaterMarkInfo info_;
  int width_, height_;
  std::string description_;
  std::unique_ptr<Graph> graph_;
};

}  // namespace vantor_rtc
