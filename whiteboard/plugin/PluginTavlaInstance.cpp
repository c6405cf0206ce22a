#include "PluginTavlaInstance.h"

#include <log4cplus/loggingmacros.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "rgba_blend.h"

namespace client {
namespace {

constexpr int kLaser = 5;
constexpr int kNextActionGapMs = 300;

std::atomic<int64_t (*)()> g_clock{nullptr};

// Processor time of the painted ticks so far, in nanoseconds of the main
// thread: the whole tick, its composite and its flush (the host takes the
// image whole there, into its window's pixels).
std::atomic<int64_t> g_ticks{0}, g_tick_ns{0}, g_composite_ns{0}, g_flush_ns{0};

int64_t ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t NowMs() {
  if (auto clock = g_clock.load()) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Tool {
  const char* word;
  int tool;
  int hot_x;
  int hot_y;
};
constexpr Tool kTools[] = {{"delete", 1, 2, 3}, {"eraser", 2, 3, 25},     {"zoon", 3, 0, 0},
                           {"fluorescent", 4, 4, 3}, {"laser", 5, 4, 3}, {"line", 6, 4, 3},
                           {"move", 7, 4, 3},   {"shape", 8, 14, 14},    {"text", 9, 14, 14}};

// The current frame's pixels in place, for one pass straight from the
// mapping; the length is the stored one bounded by the mapping, never the
// header's claim alone.
const uint8_t* FramePixels(const qor::_qor_course_mem& mem, qor::FrameHeader* header, size_t* length) {
  *length = 0;
  const auto* frame = static_cast<const qor::FrameHeader*>(mem.m_pBuf);
  if (!frame) return nullptr;
  qor::FrameHeader copy{};
  copy.counter = __atomic_load_n(&frame->counter, __ATOMIC_ACQUIRE);
  copy.width = frame->width;
  copy.height = frame->height;
  copy.length = frame->length;
  if (header) *header = copy;
  *length = static_cast<size_t>(std::clamp<int32_t>(copy.length, 0, qor::kFrameMaxLength));
  return reinterpret_cast<const uint8_t*>(frame + 1);
}

bool IsKeyDown(PP_InputEvent_Type type) {
  return type == PP_INPUTEVENT_TYPE_KEYDOWN || type == PP_INPUTEVENT_TYPE_RAWKEYDOWN;
}

}  // namespace

PluginTavlaModule::~PluginTavlaModule() = default;

pp::Instance* PluginTavlaModule::CreateInstance(PP_Instance instance) { return new PluginTavlaInstance(instance); }

PluginTavlaInstance::PluginTavlaInstance(PP_Instance instance)
    : pp::Instance(instance), callbackFactory_(this), logger_(log4cplus::Logger::getInstance("PPAPI_TAVLA_HANDLE")) {}

PluginTavlaInstance::~PluginTavlaInstance() { LOG4CPLUS_INFO(logger_, "Destory PluginTavlaInstance"); }

void PluginTavlaInstance::SetClockForTesting(int64_t (*now_ms)()) { g_clock = now_ms; }

bool PluginTavlaInstance::Init(uint32_t, const char*[], const char*[]) {
  RequestInputEvents(PP_INPUTEVENT_CLASS_MOUSE | PP_INPUTEVENT_CLASS_WHEEL | PP_INPUTEVENT_CLASS_KEYBOARD);
  return true;
}

bool PluginTavlaInstance::CreateContext(const pp::Size& size) {
  context_ = pp::Graphics2D(this, size, true);
  if (context_.is_null()) return false;
  context_.SetScale(1.0f / scale_);
  if (!BindGraphics(context_)) {
    context_ = pp::Graphics2D();
    return false;
  }
  viewSize_ = size;
  image_ = pp::ImageData(this, PP_IMAGEDATAFORMAT_RGBA_PREMUL, size, false);
  return true;
}

void PluginTavlaInstance::DidChangeView(const pp::View& view) {
  scale_ = view.GetDeviceScale();
  const int width = static_cast<int>(view.GetRect().width() * scale_);
  const int height = static_cast<int>(view.GetRect().height() * scale_);
  if (width == 0 || height == 0) return;
  const pp::Size size(width + (width & 1), height + (height & 1));
  if (size == viewSize_) return;
  if (!CreateContext(size)) return;
  if (flushContext_.is_null()) MainLoop(0);
  Post("TAVLA_PLUGIN_DIDCHANGEVIEW", {{"x", width}, {"y", height}});
  currentFrameCount_ = -1;
  lastPaintedCount_ = -1;
}

void PluginTavlaInstance::Post(const char* command, const std::map<std::string, int64_t>& values) {
  Json::Value message(Json::objectValue);
  message["command"] = command;
  for (const auto& [key, value] : values) message[key] = static_cast<Json::Int64>(value);
  PostMessage(pp::Var(Json::writeString(Json::StreamWriterBuilder(), message)));
}

void PluginTavlaInstance::SendHandlerAction(int action, int x, int y) {
  if (courseType_ != 1 && courseType_ != 2 && courseType_ != 5) return;
  Post("TAVLA_PLUGIN_HANDLER_ACTION",
       {{"action", action}, {"x", static_cast<int>(x * scale_)}, {"y", static_cast<int>(y * scale_)}});
}

void PluginTavlaInstance::SendNextAction() {
  if (courseType_ != 2) return;
  const int64_t now = NowMs();
  if (now - lastNextAction_ <= kNextActionGapMs) return;
  lastNextAction_ = now;
  if (shownCourseId_ <= 0) return;
  Post("TAVLA_PLUGIN_NEXTACTION", {{"id", shownCourseId_}});
}

bool PluginTavlaInstance::HandleInputEvent(const pp::InputEvent& event) {
  if (!inputEnabled_) return false;
  const PP_InputEvent_Type type = event.GetType();
  if (type == PP_INPUTEVENT_TYPE_WHEEL) {
    if (courseType_ != 5) return false;
    const int delta = static_cast<int>(-pp::WheelInputEvent(event).GetDelta().y());
    Post("TAVLA_PLUGIN_HANDLER_SCROLL", {{"y", static_cast<int>(delta * scale_)}});
    return true;
  }
  if (IsKeyDown(type)) {
    if (pp::KeyboardInputEvent(event).GetKeyCode() != 32) return false;
    SendNextAction();
    return true;
  }
  const pp::MouseInputEvent mouse(event);
  const pp::Point at = mouse.GetPosition();
  const bool button = mouse.GetButton() != PP_INPUTEVENT_MOUSEBUTTON_NONE;
  switch (type) {
    case PP_INPUTEVENT_TYPE_MOUSEDOWN:
      if (!button) return false;
      SendHandlerAction(0, at.x(), at.y());
      pressed_ = true;
      clicked_ = true;
      return false;
    case PP_INPUTEVENT_TYPE_MOUSEMOVE: {
      if (pressed_ || tool_ == kLaser) {
        if (!button && tool_ != kLaser) return false;
        SendHandlerAction(2, at.x(), at.y());
        // The logical position against the device-pixel size, as the page's
        // board expects.
        if (at.x() < 0 || at.y() < 0 || at.x() > viewSize_.width() || at.y() > viewSize_.height()) {
          SendHandlerAction(1, at.x(), at.y());
          pressed_ = false;
        }
      }
      clicked_ = false;
      return true;
    }
    case PP_INPUTEVENT_TYPE_MOUSEUP:
      if (!button) return false;
      if (pressed_) SendHandlerAction(1, at.x(), at.y());
      pressed_ = false;
      if (clicked_ && tool_ != 9 && tool_ != 1) {
        if (tool_ == kLaser) SendHandlerAction(1, 0, 0);
        clicked_ = false;
      }
      return false;
    case PP_INPUTEVENT_TYPE_MOUSELEAVE:
      if (tool_ == kLaser) {
        SendHandlerAction(1, 0, 0);
      } else if (pressed_) {
        SendHandlerAction(1, at.x(), at.y());
        pressed_ = false;
      }
      return false;
    default:
      return false;
  }
}

int64_t PluginTavlaInstance::ParseCourseId(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

void PluginTavlaInstance::HandleMessage(const pp::Var& message) {
  if (!message.is_string()) return;
  const std::string text = message.AsString();
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) return;
  } catch (const std::exception&) {
    return;  // nested past the reader's limit: no message of the page
  }
  LOG4CPLUS_DEBUG(logger_, "HandleJsMessage : " << text);
  const std::string type = root["MSG_TYPE"].isString() ? root["MSG_TYPE"].asString() : std::string();
  const Json::Value& course = root["COURSE"];
  const int64_t id = course.isString() ? ParseCourseId(course.asString())
                     : course.isIntegral() ? course.asInt64()
                                           : 0;
  if (type == "PLUGIN_TAVLA_SETUUID") {
    const std::string uuid = root["uuid"].isString() ? root["uuid"].asString() : std::string();
    const bool rc = qor::qorsharmem::GetInstance()->initialize(uuid.c_str());
    LOG4CPLUS_DEBUG(logger_, "PLUGIN_TAVLA_SETUUID : " << uuid << ", rc = " << rc);
  } else if (type == "PLUGIN_TAVLA_ONJOINROOM") {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (courseType_ == 0) {
        shownCourseId_ = 0;
        courseType_ = 1;
      }
    }
    inputEnabled_ = true;
  } else if (type == "PLUGIN_TAVLA_SHOWCOURSE") {
    const int courseType = root["COURSE_TYPE"].isIntegral() ? root["COURSE_TYPE"].asInt() : 0;
    if (courseType == 3 || courseType == 6) return;
    std::lock_guard<std::mutex> guard(mutex_);
    shownCourseId_ = id;
    shownView_ = nullptr;
    currentFrameCount_ = -1;
    lastPaintedCount_ = -1;
    courseType_ = courseType;
  } else if (type == "PLUGIN_TAVLA_CLOSECOURSE") {
    if (id <= 0) return;
    std::lock_guard<std::mutex> guard(mutex_);
    qor::qorsharmem::GetInstance()->Remove(qor::CourseKeyLow(id), qor::CourseKeyHigh(id));
    auto it = courseList_.find(id);
    if (it != courseList_.end()) {
      if (shownView_ == it->second.get()) shownView_ = nullptr;
      courseList_.erase(it);
    }
  } else if (type == "PLUGIN_TAVLA_CHANGECOURSE") {
    ChangeTool(course.isString() ? course.asString() : std::string());
  }
}

void PluginTavlaInstance::ChangeTool(const std::string& word) {
  for (const Tool& t : kTools) {
    if (word == t.word) {
      tool_ = t.tool;
      cursorHotSpot_ = pp::Point(t.hot_x, t.hot_y);
      break;
    }
  }
  SetToolCursor(tool_);
}

void PluginTavlaInstance::SetToolCursor(int tool) {
  if (tool == 0) {
    pp::MouseCursor::SetCursor(this, PP_MOUSECURSOR_TYPE_POINTER);
    return;
  }
  if (tool == kLaser) {
    pp::MouseCursor::SetCursor(this, PP_MOUSECURSOR_TYPE_NONE);
    return;
  }
  auto cursor = cursors_.GetCursor(tool);
  if (!cursor) return;
  pp::ImageData image(this, PP_IMAGEDATAFORMAT_BGRA_PREMUL, pp::Size(cursor->width, cursor->height), false);
  if (image.is_null()) return;
  std::memcpy(image.data(), cursor->pixels.data(), cursor->pixels.size());
  pp::MouseCursor::SetCursor(this, PP_MOUSECURSOR_TYPE_CUSTOM, image, cursorHotSpot_);
}

void PluginTavlaInstance::OpenCourseMem(int64_t courseId) {
  char name[64] = {};
  if (!qor::qorsharmem::GetInstance()->Find(qor::CourseKeyLow(courseId), qor::CourseKeyHigh(courseId), name)) return;
  if (courseList_.count(courseId)) return;
  auto mem = std::make_shared<qor::_qor_course_mem>();
  qor::FrameBufferFailure failed = qor::FrameBufferFailure::kNone;
  if (!qor::OpenFrameBuffer(mem.get(), name, false, &failed)) {
    // A mapping that is not there (yet) is no error of its own.
    if (failed == qor::FrameBufferFailure::kView) LOG4CPLUS_ERROR(logger_, "MapViewOfFile faild = " << errno);
    return;
  }
  courseList_[courseId] = mem;
  LOG4CPLUS_INFO(logger_, "course_list_.insert : " << name);
}

void PluginTavlaInstance::OnShowCourse(int64_t courseId) {
  const int64_t key = courseType_ == 5 ? 0 : courseId;
  char name[64] = {};
  if (!qor::qorsharmem::GetInstance()->Find(qor::CourseKeyLow(key), qor::CourseKeyHigh(key), name)) {
    std::lock_guard<std::mutex> guard(mutex_);
    shownView_ = nullptr;
    return;
  }
  if (shownName_ == name && courseId == shownCourseId_ && shownView_) {
    LOG4CPLUS_INFO(logger_, "mem list is palying" << courseId);
    return;
  }
  bool shown = false;
  auto it = courseList_.find(courseId);
  if (it != courseList_.end()) {
    if (it->second->m_strName != name) {
      {
        std::lock_guard<std::mutex> guard(mutex_);
        if (shownView_ == it->second.get()) shownView_ = nullptr;
      }
      courseList_.erase(it);
      LOG4CPLUS_INFO(logger_, "mem list exist, but uuid diff. : " << courseId);
    } else {
      std::lock_guard<std::mutex> guard(mutex_);
      shownView_ = it->second.get();
      LOG4CPLUS_INFO(logger_, "mem list exist : " << courseId);
      shown = true;
    }
  }
  if (!shown) {
    auto mem = std::make_shared<qor::_qor_course_mem>();
    std::lock_guard<std::mutex> guard(mutex_);
    qor::FrameBufferFailure failed = qor::FrameBufferFailure::kNone;
    if (!qor::OpenFrameBuffer(mem.get(), name, false, &failed)) {
      shownView_ = nullptr;
      if (failed == qor::FrameBufferFailure::kView) {
        LOG4CPLUS_ERROR(logger_, "MapViewOfFile faild = " << errno);
      } else {
        LOG4CPLUS_DEBUG(logger_, "mem list. OpenFileMappingA faild. error = " << name << ", error : " << errno);
      }
      return;
    }
    shownView_ = mem.get();
    courseList_[courseId] = mem;
    LOG4CPLUS_INFO(logger_, "course_list_insert : " << name << ", courseid = " << courseId);
  }
  shownName_ = name;
}

namespace {

// The whiteboard shows over a course from alpha 1 up and covers it above
// 180.
constexpr unsigned kBoardShowsFrom = 1;
constexpr unsigned kBoardCoversAbove = 180;
using BoardRule = qor_media::BlendRule<kBoardShowsFrom, kBoardCoversAbove>;

#if defined(__x86_64__)
// Whether no pixel of the first of `count` shows, up to the first that
// does; *done is how many it looked at.
__attribute__((target("avx2"))) bool ClearEights(const uint8_t* w, size_t count, size_t* done) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(BoardRule::kShowBits));
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const auto* p = reinterpret_cast<const __m256i*>(w + i * 4);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1)),
                                        _mm256_or_si256(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)));
    if (!_mm256_testz_si256(any, alpha)) {
      *done = i;
      return false;
    }
  }
  *done = i;
  return true;
}
#endif

// Returns whether the board was clear over the pixels.
bool BlendPixels(const uint8_t* c, const uint8_t* w, uint8_t* o, size_t count) {
  return !qor_media::BlendRun<kBoardShowsFrom, kBoardCoversAbove>(c, w, o, count);
}

bool BoardClear(const uint8_t* w, size_t count) {
  size_t i = 0;
#if defined(__x86_64__)
  if (qor_media::HasAvx2() && !ClearEights(w, count, &i)) return false;
#endif
  for (; i < count; ++i) {
    if (w[i * 4 + 3] >= kBoardShowsFrom) return false;
  }
  return true;
}

}  // namespace

void PluginTavlaInstance::Composite(uint8_t* __restrict out, size_t n, const uint8_t* __restrict course,
                                   size_t courseLength, const uint8_t* __restrict board, size_t boardLength) {
  BlendPixels(course, board, out, std::min({n, courseLength, boardLength}) / 4);
}

void PluginTavlaInstance::CompositeChanged(uint8_t* out, size_t n, const uint8_t* course, size_t courseLength,
                                           uint64_t courseCounter, const uint8_t* board, size_t boardLength,
                                           uint64_t boardCounter) {
  const size_t pixels = std::min({n, courseLength, boardLength}) / 4;
  const size_t rowPixels = static_cast<size_t>(std::max(1, viewSize_.width()));
  const size_t rows = (pixels + rowPixels - 1) / rowPixels;
  LastComposite& last = lastComposite_;
  const bool same = last.valid && last.out == out && last.pixels == pixels && last.rowPixels == rowPixels &&
                    last.course == course && last.board == board;
  const bool courseSame = same && last.courseCounter == courseCounter;
  const bool boardSame = same && last.boardCounter == boardCounter;
  if (!same) last.clearRows.assign(rows, 0);
  for (size_t r = 0; r < rows; ++r) {
    const size_t first = r * rowPixels;
    const size_t count = std::min(rowPixels, pixels - first);
    // A row whose board was clear and still is shows the course: unchanged
    // while the course is. Only such a row's board is looked at first; the
    // others are read by the blend.
    if (courseSame && last.clearRows[r] && (boardSame || BoardClear(board + first * 4, count))) continue;
    last.clearRows[r] = BlendPixels(course + first * 4, board + first * 4, out + first * 4, count) ? 1 : 0;
  }
  last.valid = true;
  last.out = out;
  last.pixels = pixels;
  last.rowPixels = rowPixels;
  last.course = course;
  last.board = board;
  last.courseCounter = courseCounter;
  last.boardCounter = boardCounter;
}

void PluginTavlaInstance::MainLoop(int32_t) {
  if (context_.is_null()) {
    flushContext_ = pp::Graphics2D();
    return;
  }
  const int64_t tickCpu = ThreadCpuNs();
  bool painted = false;
  if (courseType_ != 3) {
    if (!shownView_ && shownCourseId_ >= 0) OnShowCourse(shownCourseId_);
    const bool ready = shownView_ && (lastPaintedCount_ >= 0 || qor::ReadFrameCounter(*shownView_) != 0);
    if (!ready) {
      if (lastPaintedCount_ < 0) {
        pp::ImageData black(this, PP_IMAGEDATAFORMAT_RGBA_PREMUL, viewSize_, false);
        context_.PaintImageData(black, pp::Point(0, 0));
        LOG4CPLUS_INFO(logger_, "PlayCourse.  first draw black. courseid = " << shownCourseId_);
        currentFrameCount_ = 0;
        lastPaintedCount_ = 0;
      }
    } else {
      const qor::_qor_course_mem* board = nullptr;
      const bool layered = courseType_ == 2 && shownCourseId_ > 0;
      const int64_t courseCount = static_cast<int64_t>(qor::ReadFrameCounter(*shownView_));
      if (layered) {
        if (!courseList_.count(0)) OpenCourseMem(0);
        auto it = courseList_.find(0);
        if (it != courseList_.end()) {
          board = it->second.get();
          currentFrameCount_ = courseCount + static_cast<int64_t>(qor::ReadFrameCounter(*board));
          LOG4CPLUS_INFO(logger_, "PlayCourse. NeedUpdate. play ppt & tavla, course_id = "
                                      << shownCourseId_ << ", mediaframes = " << currentFrameCount_);
        } else {
          currentFrameCount_ = courseCount;
          LOG4CPLUS_INFO(logger_, "PlayCourse. NeedUpdate. Only play ppt, course_id = "
                                      << shownCourseId_ << ", mediaframes = " << currentFrameCount_);
        }
      } else {
        currentFrameCount_ = courseCount;
      }
      if (currentFrameCount_ != lastPaintedCount_) {
        const size_t n = static_cast<size_t>(viewSize_.width()) * viewSize_.height() * 4;
        auto* pixels = static_cast<uint8_t*>(image_.data());
        qor::FrameHeader frame{};
        qor::ReadFrame(*shownView_, &frame, nullptr, 0);
        if (pixels) {
          // Anything but the composite writes the image: the next composite
          // starts afresh.
          if (!(layered && board)) lastComposite_.valid = false;
          if (courseType_ == 1 || courseType_ == 5 || (courseType_ == 4 && shownCourseId_ > 0)) {
            qor::ReadFrame(*shownView_, &frame, pixels, n);
            lastPaintedCount_ = currentFrameCount_;
          } else if (layered) {
            if (board) {
              size_t courseLength = 0, boardLength = 0;
              qor::FrameHeader boardFrame{};
              const uint8_t* coursePixels = FramePixels(*shownView_, &frame, &courseLength);
              const uint8_t* boardPixels = FramePixels(*board, &boardFrame, &boardLength);
              const int64_t compositeCpu = ThreadCpuNs();
              CompositeChanged(pixels, n, coursePixels, courseLength, frame.counter, boardPixels, boardLength,
                               boardFrame.counter);
              g_composite_ns.fetch_add(ThreadCpuNs() - compositeCpu);
              lastPaintedCount_ = currentFrameCount_;
              LOG4CPLUS_INFO(logger_, "PlayCourse.  play ppt & tavla, course_id = "
                                          << shownCourseId_ << ", mediaframes = " << lastPaintedCount_);
            } else {
              qor::ReadFrame(*shownView_, &frame, pixels, n);
              lastPaintedCount_ = currentFrameCount_;
              LOG4CPLUS_INFO(logger_, "PlayCourse.  play ppt only media, course_id = "
                                          << shownCourseId_ << ", mediaframes = " << lastPaintedCount_);
            }
          }
        }
        const int32_t w = std::min(viewSize_.width(), std::max(0, frame.width));
        const int32_t h = std::min(viewSize_.height(), std::max(0, frame.height));
        context_.PaintImageData(image_, pp::Point(0, 0), pp::Rect(0, 0, w, h));
        painted = true;
      }
    }
  }
  flushContext_ = context_;
  const int64_t flushCpu = ThreadCpuNs();
  context_.Flush(callbackFactory_.NewCallback(&PluginTavlaInstance::MainLoop));
  if (painted) {
    const int64_t end = ThreadCpuNs();
    g_flush_ns.fetch_add(end - flushCpu);
    g_tick_ns.fetch_add(end - tickCpu);
    g_ticks.fetch_add(1);
  }
}

}  // namespace client

namespace pp {
Module* CreateModule() { return new client::PluginTavlaModule; }
}  // namespace pp

// Test hooks, reached by name in the loaded library.
extern "C" __attribute__((visibility("default"))) void VispenSetClockForTesting(int64_t (*now_ms)()) {
  client::PluginTavlaInstance::SetClockForTesting(now_ms);
}
extern "C" __attribute__((visibility("default"))) void VispenSetCursorFolderForTesting(const char* folder) {
  client::CursorCache::SetCursorFolderForTesting(folder ? folder : "");
}
extern "C" __attribute__((visibility("default"))) void VispenTickTimes(int64_t* ticks, int64_t* tickNs,
                                                                      int64_t* compositeNs, int64_t* flushNs) {
  *ticks = client::g_ticks.load();
  *tickNs = client::g_tick_ns.load();
  *compositeNs = client::g_composite_ns.load();
  *flushNs = client::g_flush_ns.load();
}
extern "C" __attribute__((visibility("default"))) void VispenComposite(uint8_t* out, size_t n, const uint8_t* course,
                                                                      size_t courseLength, const uint8_t* board,
                                                                      size_t boardLength) {
  client::PluginTavlaInstance::Composite(out, n, course, courseLength, board, boardLength);
}
