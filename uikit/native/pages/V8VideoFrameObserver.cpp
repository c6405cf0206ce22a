/*
 * Takes decoded frames from the SDK and draws them on page canvases. Accept copies the pixels into
 * the entry registered for the user id, and CaptureVideoFrame then draws that entry on the
 * renderer thread by running a script in its page's context. The entry map is guarded by lock_,
 * each entry's pixels by the entry's own lock, and pendingFrames counts draws that are queued but
 * not started. Frames for an id without an entry are ignored, so AddVideoFrameInfo must come
 * first.
 */
#include "native/pages/V8VideoFrameObserver.h"

#include <log4cplus/loggingmacros.h>

#include <time.h>

#include <chrono>
#include <cstring>

#include "cef/cef_task.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/logging/ModuleLoggers.h"
#include "native/pages/V8VideoEventObserver.h"

namespace client {
namespace {

std::int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
// Measures draw time; unlike the wall clock, it does not jump when the system time is changed.
std::int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
std::atomic<V8VideoFrameObserver::Clock> g_wall{SystemNowMs};
std::atomic<V8VideoFrameObserver::Clock> g_steady{SteadyNowMs};
// One value for all streams, so the size log is limited per process, not per user.
std::atomic<std::int64_t> g_last_size_log{0};

// CPU time of the calling thread alone, so both readings of a difference must come from the same
// thread.
std::int64_t ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::mutex& InstanceLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Kept for the life of the process: the adapter may call it until exit.
std::shared_ptr<V8VideoFrameObserver>* g_instance = nullptr;

}  // namespace

V8VideoFrameObserver::V8VideoFrameInfo::~V8VideoFrameInfo() {
  // The engine's handles go on the renderer thread; a producer may drop
  // the last reference to an entry that was removed meanwhile.
  if (!page->value() || CefCurrentlyOn(TID_RENDERER)) return;
  // Ownership moves into a shared_ptr because that makes the lambda copyable, which a unique_ptr
  // capture would not.
  std::shared_ptr<PagePixelBuffer> last(page.release());
  CefPostTask(TID_RENDERER, qor::cef::MakeTask([last]() mutable { last.reset(); }));
}

V8VideoFrameObserver::V8VideoFrameObserver() : logger_(log4cplus::Logger::getInstance(logger_names::kV8MediaSDKFrameObserver)) {
  LOG4CPLUS_DEBUG(logger_, "new V8VideoFrameObserver");
}

V8VideoFrameObserver::~V8VideoFrameObserver() { LOG4CPLUS_DEBUG(logger_, "delete V8VideoFrameObserver"); }

// A null clock restores the real one. Clearing the last log time keeps an earlier test's clock
// from suppressing the size log.
void V8VideoFrameObserver::SetClocksForTesting(Clock wall, Clock steady) {
  g_wall = wall ? wall : SystemNowMs;
  g_steady = steady ? steady : SteadyNowMs;
  g_last_size_log = 0;
}

std::shared_ptr<V8VideoFrameObserver> V8VideoFrameObserver::Instance() {
  std::lock_guard<std::mutex> guard(InstanceLock());
  return g_instance ? *g_instance : nullptr;
}

// The object must be owned by a shared_ptr, because Accept calls shared_from_this.
std::shared_ptr<V8VideoFrameObserver> V8VideoFrameObserver::CreateInstance() {
  std::lock_guard<std::mutex> guard(InstanceLock());
  if (!g_instance) g_instance = new std::shared_ptr<V8VideoFrameObserver>(std::make_shared<V8VideoFrameObserver>());
  return *g_instance;
}

bool V8VideoFrameObserver::AddVideoFrameInfo(std::shared_ptr<V8VideoFrameInfo> info) {
  if (!info) return true;
  std::lock_guard<std::mutex> guard(lock_);
  // Read before the move, which leaves info null. An existing entry with this id is replaced.
  const std::uint32_t uid = info->uid;
  frameInfos[uid] = std::move(info);
  return true;
}

// Draws already queued for this id find no entry and return without drawing; an unknown id is no
// error.
bool V8VideoFrameObserver::RemoveVideoFrameInfo(std::uint32_t uid) {
  std::lock_guard<std::mutex> guard(lock_);
  frameInfos.erase(uid);
  return true;
}

// Local capture has no user id, so its entry must be registered under 0.
bool V8VideoFrameObserver::onCaptureVideoFrame(VideoFrame& frame) { return Accept(0, frame, false); }

bool V8VideoFrameObserver::onRenderVideoFrame(unsigned int uid, VideoFrame& frame) { return Accept(uid, frame, true); }

// Returns true on every path, so the result does not tell whether the frame was kept or dropped.
bool V8VideoFrameObserver::Accept(std::uint32_t uid, VideoFrame& frame, bool render) {
  if (frame.pixelBytes <= 0 || !frame.pixels) return true;
  const int pending = pendingFrames.load();
  // Keeps a slow renderer from building up an ever longer queue of draws.
  if (pending >= kMaxPendingFrames) {
    dropped_pending_.fetch_add(1);
    LOG4CPLUS_WARN(logger_, "render frame full!!!, " << (render ? "onRenderVideoFrame" : "onCaptureVideoFrame")
                                                     << ". num :" << pending);
    return true;
  }
  std::shared_ptr<V8VideoFrameInfo> info;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = frameInfos.find(uid);
    if (it == frameInfos.end() || !it->second) return true;
    // This reference keeps the entry alive after lock_ is released, even if it is removed
    // meanwhile.
    info = it->second;
    if (render && info->firstFrame) {
      // Changed under lock_, so the first frame is reported at most once per entry.
      info->firstFrame = false;
      if (std::shared_ptr<V8VideoEventObserver> events = V8VideoEventObserver::Instance()) {
        LOG4CPLUS_INFO(logger_, "from onRenderVideoFrame set the firstframe to 0");
        events->onUserResolution(uid);
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(info->lock);
    const std::int64_t now = g_wall.load()();
    const std::int64_t since = now - info->lastFrameTime;
    // A negative gap means the wall clock was set back. Such a frame is accepted (last 1000, now
    // 400 gives -600); otherwise the stream would freeze until the clock caught up.
    if (since >= 0 && since < kFrameIntervalMs) {
      dropped_interval_.fetch_add(1);
      return true;
    }
    info->lastFrameTime = now;
    const auto* bytes = static_cast<const std::uint8_t*>(frame.pixels);
    const auto length = static_cast<size_t>(frame.pixelBytes);
    // A page buffer of the right size is filled in place. Otherwise the pixels wait in rgba,
    // because creating a page buffer needs the V8 context; pageCurrent says which of the two holds
    // the newest frame.
    if (info->page->Holds(length)) {
      std::memcpy(info->page->bytes(), bytes, length);
      info->pageCurrent = true;
      info->rgba.clear();
    } else {
      info->rgba.assign(bytes, bytes + length);
      info->pageCurrent = false;
    }
  }
  // Counted before the draw is posted, so the matching decrement cannot come first.
  pendingFrames.fetch_add(1);
  CaptureVideoFrame(shared_from_this(), VideoFrameInfo{uid, frame.width, frame.height});
  return true;
}

// The canvas name is pasted in as a JavaScript expression. For "c1", 640 and 480 the script wraps
// c1._arrayBuffer as a 640 by 480 image, which needs exactly 640*480*4 = 1228800 bytes, and scales
// it to the canvas.
std::string V8VideoFrameObserver::DrawScript(const std::string& canvas, int width, int height) {
  std::string script;
  script += "{";
  script += "var imagedata = new ImageData(new Uint8ClampedArray( new Uint8Array(";
  script += canvas;
  script += "._arrayBuffer)), ";
  script += std::to_string(width);
  script += ",";
  script += std::to_string(height);
  script += ");";
  script += "createImageBitmap(imagedata).then(function(image){";
  script += canvas;
  script += ".getContext(\"2d\").drawImage(image,0,0,";
  script += canvas;
  script += ".width,";
  script += canvas;
  script += ".height)";
  script += "\t\t";
  script += "})";
  script += "};";
  return script;
}

void V8VideoFrameObserver::CaptureVideoFrame(std::shared_ptr<V8VideoFrameObserver> sink, VideoFrameInfo info) {
  if (!sink) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([sink, info] { CaptureVideoFrame(sink, info); }));
    return;
  }
  const std::int64_t start = g_steady.load()();
  // Comes before every early return, so a draw that finds no entry, context or canvas still gives
  // its place back.
  sink->pendingFrames.fetch_sub(1);
  std::shared_ptr<V8VideoFrameInfo> entry;
  {
    std::lock_guard<std::mutex> guard(sink->lock_);
    auto it = sink->frameInfos.find(info.uid);
    if (it == sink->frameInfos.end() || !it->second) return;
    entry = it->second;
  }
  CefRefPtr<CefV8Context> context = ClientAppRenderer::FindInstance(static_cast<std::int64_t>(entry->contextId));
  if (!context) return;
  context->Enter();
  // Leaves the context on every return path below.
  struct Exit {
    CefRefPtr<CefV8Context> context;
    ~Exit() { context->Exit(); }
  } exit{context};

  const std::string name = entry->canvasName;
  CefRefPtr<CefV8Value> canvas = context->GetGlobal()->GetValue(entry->canvasName);
  if (!canvas || !canvas->IsValid() || canvas->IsUndefined()) return;
  if (!canvas->IsObject()) {
    LOG4CPLUS_WARN(sink->logger_, name << " error type: isn't object");
    return;
  }
  // Held until the script has run, so a producer cannot overwrite the pixels while they are being
  // copied.
  std::lock_guard<std::mutex> guard(entry->lock);
  const std::int64_t wall = g_wall.load()();
  std::int64_t last = g_last_size_log.load();
  // The exchange lets one caller per period write the line, even if several read the same old
  // time.
  if (wall - last > kSizeLogPeriodMs && g_last_size_log.compare_exchange_strong(last, wall)) {
    const size_t length = entry->pageCurrent ? entry->page->length() : entry->rgba.size();
    LOG4CPLUS_DEBUG(sink->logger_, "CaptureVideoFrame uid:" << info.uid << ",rgbalength:" << length);
  }
  if (!entry->pageCurrent) {
    if (entry->rgba.empty()) return;
    // A first frame, or one of another size or page: a page buffer of its
    // size takes it, and the frames after it go there directly.
    std::uint8_t* to = entry->page->Ensure(context, entry->rgba.size());
    // Without a buffer nothing is drawn, and the pixels stay in rgba.
    if (!to) return;
    std::memcpy(to, entry->rgba.data(), entry->rgba.size());
    entry->pageCurrent = true;
    entry->rgba.clear();
  }
  canvas->SetValue("_arrayBuffer", entry->page->value(), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  const std::string script = DrawScript(name, info.width, info.height);
  const std::int64_t scriptStart = ThreadCpuNs();
  const bool ran = context->Eval(script, "", 0, result, exception);
  sink->script_cpu_ns_.fetch_add(ThreadCpuNs() - scriptStart);
  // A failed script is just logged; the property is still removed below.
  if (!ran) {
    LOG4CPLUS_ERROR(sink->logger_, (exception ? std::string(exception->GetMessage()) : std::string()));
  }
  // The script has copied the pixels; the buffer goes on taking the next
  // frames in place, so the page keeps no hold of it.
  canvas->DeleteValue("_arrayBuffer");
  // Includes waiting for the entry's lock and copying pixels, but not the time spent queued.
  const std::int64_t elapsed = g_steady.load()() - start;
  if (elapsed >= kSlowDrawMs) {
    LOG4CPLUS_WARN(sink->logger_, "V8VideoFrameObserver::CaptureVideoFrame elapsed:" << elapsed << "ms");
  }
}

}  // namespace client
