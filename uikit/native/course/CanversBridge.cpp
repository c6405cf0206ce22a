#include "native/course/CanversBridge.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include "cef/cef_task.h"
#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "rgba_blend.h"

namespace client {

// The composite of course and tavla into `k`, course.pixels.size() bytes.
void ComposeInto(const _tagCourseDataInfo& course, const _tagCourseDataInfo& tavla, uint8_t* k);
// memcpy, shared out for whole frames.
void CopyFrameBytes(uint8_t* to, const uint8_t* from, size_t bytes);
// The copy of a whiteboard frame, marking its ink runs on the way.
void CopyBoardBytes(_tagCourseDataInfo& board, const uint8_t* from, size_t bytes);

namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("CanversBridge"); }

// Longer hand-overs are logged.
constexpr int64_t kSlowHandOverMs = 9;
// The frame-size line comes at most once per this many seconds.
constexpr int64_t kFrameSizeLogPeriodS = 10;

std::atomic<size_t> g_outstanding{0};

// Blocks handed to pages carry their size in a header before the bytes, in
// memory the script engine takes as a buffer's own without a copy. Blocks
// the page has let go are kept for the next frames of their size: a fresh
// block of a whole frame costs the kernel a page fault and a cleared page
// per 4 KiB, more than the compose into it. The engine lets its buffers go
// in batches, at its collections, and holds up to eight between them: as
// many spares are kept, or a batch would free blocks that the next frames
// make afresh. Spares come only from the engine's releases: no more are
// kept than it once held.
constexpr size_t kBlockHeader = 64;
constexpr size_t kSpareBlocks = 8;
std::mutex g_spare_lock;
// Block starts, header first. Never destroyed: blocks the engine lets go at
// exit still come back here after the statics are gone.
std::vector<uint8_t*>& g_spare = *new std::vector<uint8_t*>;

size_t BlockSize(const uint8_t* block) {
  size_t bytes;
  std::memcpy(&bytes, block, sizeof bytes);
  return bytes;
}

// The bytes of a block of `bytes` for a page's buffer, as a spare left
// them or uninitialised; null when out of memory.
uint8_t* TakeBlock(size_t bytes) {
  {
    std::lock_guard<std::mutex> guard(g_spare_lock);
    for (size_t i = g_spare.size(); i-- > 0;) {
      if (BlockSize(g_spare[i]) != bytes) continue;
      uint8_t* block = g_spare[i];
      g_spare.erase(g_spare.begin() + static_cast<std::ptrdiff_t>(i));
      return block + kBlockHeader;
    }
  }
  auto* block = static_cast<uint8_t*>(qor::cef::AllocateArrayBufferBytes(bytes + kBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  return block + kBlockHeader;
}

// A block no page has seen.
void FreeBlock(uint8_t* bytes) {
  if (bytes) qor::cef::FreeArrayBufferBytes(bytes - kBlockHeader);
}

// A block a page's buffer has let go.
void GiveBackBlock(void* buffer) {
  uint8_t* block = static_cast<uint8_t*>(buffer) - kBlockHeader;
  uint8_t* oldest = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_spare_lock);
    // Frames keep their latest size: the oldest spare makes room.
    if (g_spare.size() >= kSpareBlocks) {
      oldest = g_spare.front();
      g_spare.erase(g_spare.begin());
    }
    g_spare.push_back(block);
  }
  if (oldest) qor::cef::FreeArrayBufferBytes(oldest);
}
std::atomic<int64_t> g_last_size_log_s{0};
std::atomic<int64_t> g_blocks{0}, g_fill_ns{0}, g_buffers{0}, g_buffer_ns{0}, g_script_ns{0};
std::atomic<CanversComposeFn> g_compose_for_testing{nullptr};

int64_t ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
int64_t NowS() { return NowMs() / 1000; }
// 100-ns ticks, as the frame records keep their times.
int64_t NowTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() /
         100;
}

// Made at load, before any page can ask for it.
const CefRefPtr<ArrayBufferReleaseCallback> g_release_callback = new ArrayBufferReleaseCallback;

void HandOver(const std::shared_ptr<_tagCourseDataInfo>& frame) {
  CanversState& state = GetCanversState();
  int64_t contextId;
  std::string elementId;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    contextId = state.contextId;
    elementId = state.elementId;
  }
  Native2JsForCanvers(static_cast<uint64_t>(contextId), elementId, frame);
}

std::shared_ptr<_tagCourseDataInfo> FindFrame(CanversState& state, int64_t courseId) {
  auto it = state.frames.find(courseId);
  return it == state.frames.end() ? nullptr : it->second;
}

}  // namespace

CanversState& GetCanversState() {
  static auto* state = new CanversState;
  return *state;
}

CefRefPtr<ArrayBufferReleaseCallback> ArrayBufferReleaseCallback::GetInstance() { return g_release_callback; }

void ArrayBufferReleaseCallback::ReleaseBuffer(void* buffer) {
  if (!buffer) return;
  GiveBackBlock(buffer);
  g_outstanding.fetch_sub(1);
}

size_t ArrayBufferReleaseCallback::Outstanding() { return g_outstanding.load(); }

v8ContextScope::v8ContextScope(CefRefPtr<CefV8Context> context) : context_(context) {
  if (context_) context_->Enter();
}

v8ContextScope::~v8ContextScope() {
  if (context_) context_->Exit();
  context_ = nullptr;
}

void SetCanversInfo(const std::string& elementId, int64_t contextId) {
  CanversState& state = GetCanversState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.elementId = elementId;
    state.contextId = contextId;
  }
  LOG4CPLUS_WARN(Logger(), "client::SetCanversInfo" << " contextid : " << contextId << ", docid : " << elementId);
}

int SetCanversCourse(uint64_t courseId, int type) {
  if (type == kCourseMp3) return 0;  // sound only: the canvas keeps what it shows
  CanversState& state = GetCanversState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.type = static_cast<_qor_course_type>(type);
    state.courseId = static_cast<int64_t>(courseId);
    if (!state.blank) {
      auto blank = std::make_shared<_tagCourseDataInfo>();
      blank->width = 1;
      blank->height = 1;
      blank->pixels = {1, 1, 1, 255};
      blank->time = NowTicks();
      state.blank = blank;
    }
  }
  // The whiteboard and PDFs are drawn by the whiteboard.
  if (type == kCourseTavla || type == kCoursePdf) courseId = 0;
  OnUpdateCanvers(static_cast<int64_t>(courseId), 0, 0, nullptr, true);
  return 0;
}

void OnUpdateCanvers(int64_t courseId, int width, int height, void* data, bool changeCourse) {
  CanversState& state = GetCanversState();
  if (changeCourse) {
    std::shared_ptr<_tagCourseDataInfo> blank;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      blank = state.blank;
    }
    if (blank) HandOver(blank);
  }

  _qor_course_type type;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    type = state.type;
  }
  LOG4CPLUS_WARN(Logger(), "Canvers_Draw type = " << type << ", courseid = " << courseId
                                                  << ", changecourse = " << changeCourse);

  if (width > 0 && height > 0 && data) {
    std::shared_ptr<_tagCourseDataInfo> frame;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      std::shared_ptr<_tagCourseDataInfo>& slot = state.frames[courseId];
      if (!slot) {
        slot = std::make_shared<_tagCourseDataInfo>();
        slot->courseId = static_cast<int32_t>(courseId);
      }
      frame = slot;
    }
    if (frame) {
      const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
      std::lock_guard<std::mutex> guard(frame->lock);
      frame->width = width;
      frame->height = height;
      frame->pixels.resize(bytes);
      if (courseId == 0) {
        CopyBoardBytes(*frame, static_cast<const uint8_t*>(data), bytes);
      } else {
        CopyFrameBytes(frame->pixels.data(), static_cast<const uint8_t*>(data), bytes);
      }
    } else {
      LOG4CPLUS_WARN(Logger(), "updat_ptr is nullptr");
    }
  } else {
    LOG4CPLUS_WARN(Logger(), "OnUpdateCanvers. param is nullptr");
  }

  std::unique_lock<std::mutex> guard(state.lock);
  type = state.type;
  const int64_t current = state.courseId;
  if (type == kCoursePpt) {
    if (courseId != current && courseId != 0) return;
    guard.unlock();
    LOG4CPLUS_WARN(Logger(), "Canvers_Draw tavla or ppt");
    guard.lock();
    std::shared_ptr<_tagCourseDataInfo> tavla = FindFrame(state, 0);
    std::shared_ptr<_tagCourseDataInfo> course = current != 0 ? FindFrame(state, current) : nullptr;
    if (tavla && course) {
      guard.unlock();
      // Composed straight into the block the page's buffer takes over.
      auto composite = std::make_shared<_tagCourseDataInfo>();
      {
        std::lock_guard<std::mutex> courseLock(course->lock);
        std::lock_guard<std::mutex> tavlaLock(tavla->lock);
        std::lock_guard<std::mutex> compositeLock(composite->lock);
        const size_t bytes = course->pixels.size();
        const int64_t cpu = ThreadCpuNs();
        uint8_t* block = bytes > 0 ? TakeBlock(bytes) : nullptr;
        if (block) {
          composite->pageBlock = block;
          composite->pageBlockBytes = bytes;
          composite->width = course->width;
          composite->height = course->height;
          composite->time = course->time;
          composite->courseId = course->courseId;
          const CanversComposeFn instead = g_compose_for_testing.load(std::memory_order_relaxed);
          if (instead && tavla->pixels.size() >= bytes) {
            instead(course->pixels.data(), tavla->pixels.data(), block, bytes, course->width, course->height);
          } else {
            ComposeInto(*course, *tavla, block);
          }
          g_fill_ns.fetch_add(ThreadCpuNs() - cpu);
          g_blocks.fetch_add(1);
        } else {
          ComposeCanversFrame(*course, *tavla, *composite);
        }
      }
      HandOver(composite);
      return;
    }
    guard.unlock();
    if (tavla || course) HandOver(tavla ? tavla : course);
    return;
  }
  if (type == kCourseTavla || type == kCoursePdf) {
    std::shared_ptr<_tagCourseDataInfo> tavla = FindFrame(state, 0);
    guard.unlock();
    if (!tavla) return;
    LOG4CPLUS_WARN(Logger(), "Canvers_Draw tavla or pdf. id = " << courseId);
    tavla->time = NowTicks();
    HandOver(tavla);
    return;
  }
  if (courseId != current) return;
  std::shared_ptr<_tagCourseDataInfo> frame = FindFrame(state, courseId);
  guard.unlock();
  if (!frame) return;
  LOG4CPLUS_WARN(Logger(), "Canvers_Draw same id = " << courseId);
  frame->time = NowTicks();
  HandOver(frame);
}

void RemoveCanversCourse(int64_t courseId) {
  CanversState& state = GetCanversState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.frames.erase(courseId);
}

namespace {

using qor_media::BlendStore;

// The whiteboard shows over a slide from this alpha up, and covers it above
// the other.
constexpr unsigned kBoardShowsFrom = 8;
constexpr unsigned kBoardCoversAbove = 150;
using BoardRule = qor_media::BlendRule<kBoardShowsFrom, kBoardCoversAbove>;

// A board whose spans hold at most this share of its pixels keeps their
// pixels packed: strokes over a clear board, whose lines would otherwise
// be read one here, one a row further on, each a miss of its own.
constexpr size_t kPackedInkShare = 4;

// `count` pixels of k from c and w, k's past the caches when streaming.
// In an ink span nearly every group shows: no test for those that do not.
void ComposePixels(const uint8_t* c, const uint8_t* w, uint8_t* k, size_t count, bool stream, bool inkSpan) {
  constexpr unsigned kFrom = kBoardShowsFrom, kAbove = kBoardCoversAbove;
  if (stream) {
    if (inkSpan) {
      qor_media::BlendRun<kFrom, kAbove, BlendStore::kStreamed, false>(c, w, k, count);
    } else {
      qor_media::BlendRun<kFrom, kAbove, BlendStore::kStreamed>(c, w, k, count);
    }
  } else if (inkSpan) {
    qor_media::BlendRun<kFrom, kAbove, BlendStore::kCached, false>(c, w, k, count);
  } else {
    qor_media::BlendRun<kFrom, kAbove>(c, w, k, count);
  }
}

#if defined(__x86_64__)
// Copies `count` pixels with every alpha made 255; returns how many it
// did (the rest, fewer than eight, are the caller's).
template <BlendStore kStore>
__attribute__((target("avx2"))) inline size_t OpaqueCopyEights(const uint8_t* c, uint8_t* k, size_t count) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = qor_media::LeadPixels<kStore>(k, count);
  for (size_t j = 0; j < i; ++j) {
    std::memcpy(k + j * 4, c + j * 4, 3);
    k[j * 4 + 3] = 255;
  }
  for (; i + 32 <= count; i += 32) {
    const auto* from = reinterpret_cast<const __m256i*>(c + i * 4);
    const __m256i a = _mm256_loadu_si256(from), b = _mm256_loadu_si256(from + 1);
    const __m256i d = _mm256_loadu_si256(from + 2), e = _mm256_loadu_si256(from + 3);
    qor_media::StoreEight<kStore>(k + i * 4, _mm256_or_si256(a, opaque));
    qor_media::StoreEight<kStore>(k + i * 4 + 32, _mm256_or_si256(b, opaque));
    qor_media::StoreEight<kStore>(k + i * 4 + 64, _mm256_or_si256(d, opaque));
    qor_media::StoreEight<kStore>(k + i * 4 + 96, _mm256_or_si256(e, opaque));
  }
  for (; i + 8 <= count; i += 8) {
    const __m256i c8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i * 4));
    qor_media::StoreEight<kStore>(k + i * 4, _mm256_or_si256(c8, opaque));
  }
  return i;
}

// A copy of whole pixels past the caches; returns how many bytes it did
// (the rest, fewer than 32, are the caller's).
__attribute__((target("avx2"))) size_t StreamCopyAvx2(uint8_t* to, const uint8_t* from, size_t bytes) {
  size_t i = qor_media::LeadPixels<BlendStore::kStreamed>(to, bytes / 4) * 4;
  std::memcpy(to, from, i);
  for (; i + 32 <= bytes; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    qor_media::StoreEight<BlendStore::kStreamed>(to + i, v);
  }
  return i;
}

// Copies the whole blocks of 64 pixels of `bytes`, handing `add` the first
// pixel of each group in which any pixel shows; returns how many bytes it
// did (the rest, less than a block, are the caller's).
template <class AddGroup>
__attribute__((target("avx2"))) size_t CopyFindInkAvx2(uint8_t* to, const uint8_t* from, size_t bytes,
                                                       AddGroup add) {
  constexpr size_t kGroupBytes = _tagCourseDataInfo::kInkGroupPixels * 4;
  static_assert(kGroupBytes == 32, "a group is one vector");
  constexpr size_t kBlockBytes = 8 * kGroupBytes;
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(BoardRule::kShowBits));
  size_t i = 0;
  for (; i + kBlockBytes <= bytes; i += kBlockBytes) {
    __m256i v[8];
    __m256i any = _mm256_setzero_si256();
    for (int g = 0; g < 8; ++g) {
      v[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + g * kGroupBytes));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + g * kGroupBytes), v[g]);
      any = _mm256_or_si256(any, v[g]);
    }
    if (_mm256_testz_si256(any, alpha)) continue;
    for (int g = 0; g < 8; ++g) {
      if (!_mm256_testz_si256(v[g], alpha)) add((i + g * kGroupBytes) / 4);
    }
  }
  return i;
}
#endif

void OpaqueCopy(const uint8_t* c, uint8_t* k, size_t count, bool stream) {
  size_t i = 0;
#if defined(__x86_64__)
  if (qor_media::HasAvx2()) {
    i = stream ? OpaqueCopyEights<BlendStore::kStreamed>(c, k, count)
               : OpaqueCopyEights<BlendStore::kCached>(c, k, count);
  }
#else
  (void)stream;
#endif
  for (; i < count; ++i) {
    std::memcpy(k + i * 4, c + i * 4, 3);
    k[i * 4 + 3] = 255;
  }
}

// A block written for a page is read next by the page's script, mostly
// frames later: one of a whole frame goes past the caches, sparing the
// reads that ordinary stores make of a block long since evicted. Smaller
// ones stay in the caches for the script.
constexpr size_t kStreamBytes = 2u << 20;
// A board that shows nearly everywhere has the compose read both frames
// whole: below this size the two and the block stay in the last-level
// cache, where stores through it cost less than stores past it.
constexpr size_t kStreamDenseBytes = 4u << 20;

bool StreamInto(size_t bytes) {
#if defined(__x86_64__)
  return qor_media::HasAvx2() && bytes >= kStreamBytes;
#else
  (void)bytes;
  return false;
#endif
}

// Streamed stores are seen by other threads only after a fence.
void EndStream(bool stream) {
#if defined(__SSE2__)
  if (stream) _mm_sfence();
#else
  (void)stream;
#endif
}

// The copy of a frame into the block a page's buffer takes over.
void CopyIntoBlock(uint8_t* to, const uint8_t* from, size_t bytes) {
  const bool stream = StreamInto(bytes);
  size_t done = 0;
#if defined(__x86_64__)
  if (stream) done = StreamCopyAvx2(to, from, bytes);
#endif
  std::memcpy(to + done, from + done, bytes - done);
  EndStream(stream);
}

}  // namespace

_tagCourseDataInfo::~_tagCourseDataInfo() { FreeBlock(pageBlock); }

void ComposeCanversFrame(_tagCourseDataInfo& course, _tagCourseDataInfo& tavla, _tagCourseDataInfo& composite) {
  composite.width = course.width;
  composite.height = course.height;
  composite.time = course.time;
  composite.courseId = course.courseId;
  composite.pixels.resize(course.pixels.size());
  ComposeInto(course, tavla, composite.pixels.data());
}

// One thread a frame: helpers for a pass over memory cost more processor
// time than they save, the more so on a loaded machine.
void CopyFrameBytes(uint8_t* to, const uint8_t* from, size_t bytes) { std::memcpy(to, from, bytes); }

void CopyBoardBytes(_tagCourseDataInfo& board, const uint8_t* from, size_t bytes) {
  using Span = _tagCourseDataInfo::InkSpan;
  constexpr size_t kGroup = _tagCourseDataInfo::kInkGroupPixels;
  const size_t count = bytes / 4;
  std::vector<Span>& spans = board.inkSpans;
  spans.clear();
  const auto add = [&spans, count](size_t first) {
    const size_t end = std::min(first + kGroup, count);
    if (!spans.empty() && first - spans.back().to < _tagCourseDataInfo::kInkGapPixels) {
      spans.back().to = end;
    } else {
      spans.push_back({first, end});
    }
  };
  uint8_t* to = board.pixels.data();
  size_t done = 0;
#if defined(__x86_64__)
  if (qor_media::HasAvx2()) done = CopyFindInkAvx2(to, from, bytes, add);
#endif
  std::memcpy(to + done, from + done, bytes - done);
  for (size_t first = done / 4; first < count; first += kGroup) {
    for (size_t p = first; p < std::min(first + kGroup, count); ++p) {
      if (from[p * 4 + 3] >= kBoardShowsFrom) {
        add(first);
        break;
      }
    }
  }
  // Few spans: their pixels one after another as well.
  size_t inked = 0;
  for (const Span& span : spans) inked += span.to - span.from;
  board.inkPixels.clear();
  if (inked <= count / kPackedInkShare) {
    board.inkPixels.resize(inked * 4);
    uint8_t* packed = board.inkPixels.data();
    for (const Span& span : spans) {
      const size_t n = (span.to - span.from) * 4;
      std::memcpy(packed, to + span.from * 4, n);
      packed += n;
    }
  }
  board.inkBytes = bytes;
}

void ComposeInto(const _tagCourseDataInfo& course, const _tagCourseDataInfo& tavla, uint8_t* k) {
  // Written in one pass from both frames: no copy of the slide first.
  const size_t count = course.pixels.size() / 4;
  const size_t both = std::min(count, tavla.pixels.size() / 4);
  const uint8_t* c = course.pixels.data();
  const uint8_t* w = tavla.pixels.data();
  const bool stream = StreamInto(course.pixels.size()) &&
                      (!tavla.inkPixels.empty() || course.pixels.size() >= kStreamDenseBytes);
  if (tavla.inkBytes == tavla.pixels.size() && !tavla.pixels.empty()) {
    // Between the spans the slide shows, opaque: the board is not read.
    const bool packed = !tavla.inkPixels.empty();
    const uint8_t* ink = tavla.inkPixels.data();
    size_t at = 0;
    for (const _tagCourseDataInfo::InkSpan& span : tavla.inkSpans) {
      if (span.from >= both) break;
      const size_t end = std::min(span.to, both);
      OpaqueCopy(c + at * 4, k + at * 4, span.from - at, stream);
      ComposePixels(c + span.from * 4, packed ? ink : w + span.from * 4, k + span.from * 4, end - span.from, stream,
                    true);
      if (packed) ink += (span.to - span.from) * 4;
      at = end;
    }
    OpaqueCopy(c + at * 4, k + at * 4, both - at, stream);
  } else {
    ComposePixels(c, w, k, both, stream, false);
  }
  // Past the whiteboard's pixels the slide shows as it is, opaque.
  for (size_t i = both; i < count; ++i) {
    std::memcpy(k + i * 4, c + i * 4, 3);
    k[i * 4 + 3] = 255;
  }
  // A trailing part pixel of the slide is kept as it was.
  if (course.pixels.size() > count * 4)
    std::memcpy(k + count * 4, c + count * 4, course.pixels.size() - count * 4);
  EndStream(stream);
}

void SetCanversComposeForTesting(CanversComposeFn compose) { g_compose_for_testing.store(compose); }

CanversHandOverTimes CanversHandOverTimesSoFar() {
  CanversHandOverTimes times;
  times.blocks = g_blocks.load();
  times.fillNs = g_fill_ns.load();
  times.buffers = g_buffers.load();
  times.bufferNs = g_buffer_ns.load();
  times.scriptNs = g_script_ns.load();
  return times;
}

std::string CanversDrawScript(const std::string& elementId, int width, int height) {
  const std::string& e = elementId;
  std::ostringstream script;
  script << "{" << "var imagedata = new ImageData(new Uint8ClampedArray( new Uint8Array(" << e
         << "._arrayBuffer)), " << width << "," << height << ");"
         << "createImageBitmap(imagedata).then(function(image){" << e << ".getContext(\"2d\").drawImage(image,0,0,"
         << e << ".width," << e << ".height)" << "\t\t" << "})" << "};";
  return script.str();
}

void Native2JsForCanvers(uint64_t contextId, const std::string& elementId,
                         std::shared_ptr<_tagCourseDataInfo> frame) {
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([contextId, elementId, frame] {
                  Native2JsForCanvers(contextId, elementId, frame);
                }));
    return;
  }
  const int64_t start = NowMs();
  const auto id = static_cast<int64_t>(contextId);
  CefRefPtr<CefV8Context> context = ClientAppRenderer::FindInstance(id);
  if (!context || !context->IsValid()) {
    LOG4CPLUS_ERROR(Logger(), "Native2JsForCanvers. context is null. id = " << id);
    return;
  }
  v8ContextScope scope(context);
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  CefRefPtr<CefV8Value> element = global ? global->GetValue(elementId) : nullptr;
  if (!element || !element->IsValid() || element->IsUndefined()) {
    LOG4CPLUS_ERROR(Logger(), "Native2JsForCanvers. canvser is null. doc element = " << elementId);
    return;
  }
  if (!element->IsObject()) {
    LOG4CPLUS_WARN(Logger(), elementId << " error type: isn't object");
    return;
  }

  std::string script;
  {
    std::lock_guard<std::mutex> guard(frame->lock);
    uint8_t* block = frame->pageBlock;
    const size_t bytes = block ? frame->pageBlockBytes : frame->pixels.size();
    const int64_t now = NowS();
    int64_t last = g_last_size_log_s.load();
    if (now - last > kFrameSizeLogPeriodS && g_last_size_log_s.compare_exchange_strong(last, now)) {
      LOG4CPLUS_DEBUG(Logger(), "CourseVideoFrame uid:" << id << ",rgbalength:" << bytes);
    }
    if (bytes == 0) return;
    if (block) {
      frame->pageBlock = nullptr;  // the page's from here on
    } else {
      // The one copy of this drawing, into the block the page will own.
      const int64_t cpu = ThreadCpuNs();
      block = TakeBlock(bytes);
      if (!block) return;
      CopyIntoBlock(block, frame->pixels.data(), bytes);
      g_fill_ns.fetch_add(ThreadCpuNs() - cpu);
      g_blocks.fetch_add(1);
    }
    const int64_t cpu = ThreadCpuNs();
    g_outstanding.fetch_add(1);
    CefRefPtr<CefV8Value> buffer = CefV8Value::CreateArrayBuffer(block, bytes, g_release_callback);
    if (!buffer) {
      g_outstanding.fetch_sub(1);
      FreeBlock(block);
      return;
    }
    element->SetValue("_arrayBuffer", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
    g_buffer_ns.fetch_add(ThreadCpuNs() - cpu);
    g_buffers.fetch_add(1);
    script = CanversDrawScript(elementId, frame->width, frame->height);
  }

  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  const int64_t scriptCpu = ThreadCpuNs();
  const bool ran = context->Eval(script, "", 0, result, exception);
  g_script_ns.fetch_add(ThreadCpuNs() - scriptCpu);
  if (!ran && exception) {
    LOG4CPLUS_ERROR(Logger(), std::string(exception->GetMessage()));
  }
  const int64_t elapsed = NowMs() - start;
  if (elapsed > kSlowHandOverMs) {
    LOG4CPLUS_WARN(Logger(), "client::Native2JsForCanvers" << " elapsed:" << elapsed << "ms");
  }
}

}  // namespace client
