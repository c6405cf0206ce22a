#pragma once
// The canvas bridge: a student's page shows the current course and the
// whiteboard on a canvas element. The latest RGBA frame of every course is
// kept, the whiteboard is blended over slide pictures, and the chosen frame
// is handed to the page's script context as an ArrayBuffer on the renderer
// thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cef/cef_v8.h"
#include "native/course/CourseTypes.h"

namespace client {

// One frame of a course (shared by the state and the tasks that draw it).
struct _tagCourseDataInfo {
  int32_t courseId = 0;  // low half of the course id; informational
  int32_t width = 0;
  int32_t height = 0;
  std::mutex lock;  // guards width, height and pixels
  std::vector<uint8_t> pixels;  // width × height × 4, RGBA, top row first
  int64_t time = 0;  // last hand-over, system time in 100-ns ticks
  // A frame made for one hand-over (a composite) keeps its pixels in the
  // block the page's buffer takes over, instead of `pixels`: no copy at the
  // hand-over. A block never handed over is freed with the frame.
  uint8_t* pageBlock = nullptr;
  size_t pageBlockBytes = 0;
  // A whiteboard frame keeps where it shows over a slide (alpha 8 or more):
  // spans of whole groups of kInkGroupPixels pixels, in pixel order, those
  // fewer than kInkGapPixels apart joined. The compose copies the slide
  // between them without reading the board. Where the spans are few
  // (inkPixels not empty), their pixels are also kept one after another,
  // so that the compose reads the board's ink as one stream instead of
  // lines scattered over the frame. Valid while inkBytes equals the
  // pixels' size.
  struct InkSpan {
    size_t from;  // first pixel
    size_t to;    // past the last
  };
  static constexpr size_t kInkGroupPixels = 8;
  static constexpr size_t kInkGapPixels = 64;
  std::vector<InkSpan> inkSpans;
  std::vector<uint8_t> inkPixels;
  size_t inkBytes = 0;
  _tagCourseDataInfo() = default;
  ~_tagCourseDataInfo();
  _tagCourseDataInfo(const _tagCourseDataInfo&) = delete;
  _tagCourseDataInfo& operator=(const _tagCourseDataInfo&) = delete;
};

// The process-wide canvas state.
struct CanversState {
  int64_t courseId = 0;
  int64_t contextId = -1;
  _qor_course_type type = kCourseTavla;
  std::string elementId;
  std::mutex lock;  // guards every member; released before a frame lock is taken
  std::map<int64_t, std::shared_ptr<_tagCourseDataInfo>> frames;  // whiteboard under 0
  std::shared_ptr<_tagCourseDataInfo> blank;
};
CanversState& GetCanversState();

// Every ArrayBuffer given to a page owns the block its pixels were written
// into, which no later frame touches; this takes the block back once the
// script engine drops the buffer (kept for the next frames of its size, or
// freed). Blocks reach the spare pool from here only.
class ArrayBufferReleaseCallback : public CefV8ArrayBufferReleaseCallback {
 public:
  static CefRefPtr<ArrayBufferReleaseCallback> GetInstance();
  void ReleaseBuffer(void* buffer) override;
  // Blocks handed out and not yet released.
  static size_t Outstanding();

 private:
  IMPLEMENT_REFCOUNTING(ArrayBufferReleaseCallback);
};

// Enters a script context for its lifetime.
class v8ContextScope {
 public:
  explicit v8ContextScope(CefRefPtr<CefV8Context> context);
  virtual ~v8ContextScope();
  v8ContextScope(const v8ContextScope&) = delete;
  v8ContextScope& operator=(const v8ContextScope&) = delete;

 private:
  CefRefPtr<CefV8Context> context_;
};

void SetCanversInfo(const std::string& elementId, int64_t contextId);
int SetCanversCourse(uint64_t courseId, int type);
// data points to width × height × 4 bytes of RGBA; any thread.
void OnUpdateCanvers(int64_t courseId, int width, int height, void* data, bool changeCourse);
void RemoveCanversCourse(int64_t courseId);
void Native2JsForCanvers(uint64_t contextId, const std::string& elementId,
                         std::shared_ptr<_tagCourseDataInfo> frame);
void ComposeCanversFrame(_tagCourseDataInfo& course, _tagCourseDataInfo& tavla, _tagCourseDataInfo& composite);

// Processor time of the hand-overs so far, in nanoseconds of the threads
// that did each part: writing the blocks the page's buffers take over (the
// compose, or the copy of a frame; on the producer's thread for a
// composite), handing them to the page as buffers (renderer thread) and
// the page's drawing scripts (renderer thread).
struct CanversHandOverTimes {
  int64_t blocks = 0;
  int64_t fillNs = 0;
  int64_t buffers = 0;
  int64_t bufferNs = 0;
  int64_t scriptNs = 0;
};
CanversHandOverTimes CanversHandOverTimesSoFar();

// What writes a slide's composite into the block the page's buffer takes
// over, in place of the compose, for measurements of a floor in the
// compose's own place (null: the compose). It is handed the slide's and
// the whiteboard's pixels (RGBA, `bytes` each, the board's at least as
// many) and the block, and is timed as the compose is. Any thread; from
// the next composite on.
using CanversComposeFn = void (*)(const uint8_t* slide, const uint8_t* board, uint8_t* block, size_t bytes,
                                  int width, int height);
void SetCanversComposeForTesting(CanversComposeFn compose);

// The drawing script for a frame of the element.
std::string CanversDrawScript(const std::string& elementId, int width, int height);

}  // namespace client
