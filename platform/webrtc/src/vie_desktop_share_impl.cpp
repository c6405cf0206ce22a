/*
 * Captures a screen or a window on a timed thread, converts the picture to I420 and hands it to
 * the connected video channels and to the renderer. The thread runs Cycle, which waits on the
 * timer and asks the composer of the current mode for a picture; OnCaptureCompleted receives it
 * within that same call and leaves it in current_ for Cycle to deliver. The manager owns the
 * capturers by id, and the sub-interface turns API calls into lookups there under a shared lock.
 * Stopping marks the thread as finished without joining it; the join is left to the next start or
 * to the destructor.
 */
#include "vie_desktop_share_impl.h"

#include <libyuv.h>

#include "render_manager.h"
#include "video_channel.h"
#include "video_engine_impl.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

int64_t NowMs() { return Clock::GetRealTimeClock()->TimeInMilliseconds(); }

}  // namespace

// ------------------------------------------------------------------ capturer

VieDesktopCapturer::VieDesktopCapturer(int captureId, int engineId, RenderManager* renders)
    : captureId_(captureId), engineId_(engineId), renders_(renders), timer_(EventWrapper::Create()) {}

// The thread is moved out under the locks but joined after they are released, because Cycle takes
// stateLock_ and a join under it could wait forever.
VieDesktopCapturer::~VieDesktopCapturer() {
  std::unique_ptr<ThreadWrapper> thread;
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    std::lock_guard<std::mutex> threadGuard(threadLock_);
    if (thread_) thread_->SetNotAlive();
    timer_->StopTimer();
    started_ = false;
    thread = std::move(thread_);
  }
  if (thread) {
    // Wakes a Cycle that is waiting on the timer, so the join need not sit out the rest of the
    // interval.
    timer_->Set();
    if (!thread->Stop()) {
      VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "%s: Not able to stop capture thread for device %d, leaking",
                   "vantor_rtc::VieDesktopCapturer::~VieDesktopCapturer", captureId_);
      // Gives up the wrapper without running its destructor, since its thread did not confirm that
      // it ended.
      thread.release();
    }
  }
}

// Called by Create with stateLock_ held. The cursor monitor and the screen capturer are raw
// pointers until the composer is built from them, so a failure in between has to delete the cursor
// by hand.
bool VieDesktopCapturer::CreateScreenCapturer() {
  MouseCursorMonitorWin* cursor = MouseCursorMonitorWin::Create(ScreenCapturer::kFullDesktopScreenId);
  if (cursor == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "CreateWindowCapture  get screen_mouse_cursor_  ERR ");
    return false;
  }
  ScreenCapturerWinGdi* screen = ScreenCapturerWinGdi::Create(DesktopCaptureOptions::CreateDefault());
  if (screen == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "ScreenCapturer::Create() ERR ");
    delete cursor;
    return false;
  }
  // A plain pointer beside the composer, kept for the calls that go to the screen capturer itself:
  // listing, selecting, measuring and releasing buffers.
  screen_ = screen;
  screenComposer_ = std::make_unique<DesktopAndCursorComposer>(screen, cursor);
  // Registers this object as the receiver, so that Capture on the composer ends in
  // OnCaptureCompleted.
  screenComposer_->Start(this);
  return true;
}

// Same steps as for the screen, again under the stateLock_ taken by Create. The cursor monitor is
// made for the full desktop here too, not for a particular window.
bool VieDesktopCapturer::CreateWindowCapturer() {
  VANTOR_TRACE(kTraceInfo, kTraceVideo, engineId_, "CreateWindowCapture win32");
  MouseCursorMonitorWin* cursor = MouseCursorMonitorWin::Create(ScreenCapturer::kFullDesktopScreenId);
  if (cursor == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "CreateWindowCapture  get screen_mouse_cursor_  ERR ");
    return false;
  }
  CroppingWindowCapturer* window = CroppingWindowCapturer::Create(DesktopCaptureOptions::CreateDefault());
  if (window == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "CroppingWindowCapturer::Create ERR ");
    delete cursor;
    return false;
  }
  window_ = window;
  windowComposer_ = std::make_unique<DesktopAndCursorComposer>(window, cursor);
  windowComposer_->Start(this);
  return true;
}

// Makes both platform capturers whichever type is asked for, so SelectScreen and SelectWindow can
// switch the source later. The result reflects just the requested one: with type 0, a failed
// window capturer still gives true, and window calls then fail on the null window_. A type other
// than 0 or 1 makes nothing and returns false.
bool VieDesktopCapturer::Create(int type) {
  std::lock_guard<std::mutex> guard(stateLock_);
  type_ = type;
  bool ok = false;
  if (type == 0) {
    CreateWindowCapturer();
    ok = CreateScreenCapturer();
  } else if (type == 1) {
    CreateScreenCapturer();
    ok = CreateWindowCapturer();
  }
  if (!ok) VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "CreateCaSelectCapturepture err ");
  return ok;
}

// Adds the channel once; a second registration of the same object returns false and leaves the
// list as it was. The stored shared_ptr keeps the channel alive until it is deregistered.
bool VieDesktopCapturer::RegisterFrameCallback(const std::shared_ptr<VideoChannel>& channel) {
  std::lock_guard<std::mutex> guard(providerLock_);
  for (const auto& c : callbacks_) {
    if (c.get() == channel.get()) return false;
  }
  callbacks_.push_back(channel);
  return true;
}

bool VieDesktopCapturer::DeregisterFrameCallback(const VideoChannel* channel) {
  // Locals are destroyed in reverse order, so this must stay declared before the guard. If it held
  // the last reference, the channel's destructor would otherwise run with providerLock_ held.
  std::shared_ptr<VideoChannel> gone;  // released outside the lock
  std::lock_guard<std::mutex> guard(providerLock_);
  for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
    if (it->get() == channel) {
      gone = *it;
      callbacks_.erase(it);
      return true;
    }
  }
  return false;
}

bool VieDesktopCapturer::IsFrameCallbackRegistered(const VideoChannel* channel) {
  std::lock_guard<std::mutex> guard(providerLock_);
  for (const auto& c : callbacks_) {
    if (c.get() == channel) return true;
  }
  return false;
}

// Requires fps > 0, because it is used as a divisor; StartDesktopShareCapture refuses other
// values. Returns -1 when capture is already on.
int VieDesktopCapturer::Start(int fps) {
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (started_) {
      VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "share capture already enable ");
      return -1;
    }
    // Set before the thread exists, so a second Start arriving meanwhile is refused, and so the
    // new thread's first Cycle does not see a stopped state and end at once.
    started_ = true;
  }
  // A thread left by an earlier stop ends at its next cycle; it is joined
  // before the capture lock is taken, which that cycle needs.
  std::unique_ptr<ThreadWrapper> previous;
  {
    std::lock_guard<std::mutex> guard(threadLock_);
    previous = std::move(thread_);
  }
  if (previous) {
    // Cuts short a timer wait the old thread may be in, so that the join returns sooner.
    timer_->Set();
    previous->Stop();
  }
  // Held until Start returns. A new thread that is already running blocks on this lock in Cycle,
  // so it cannot wait on the timer before the interval and the timer are set up.
  std::lock_guard<std::mutex> guard(captureLock_);
  // Integer division rounds the interval down: 15 fps gives 66 ms and 30 fps gives 33 ms.
  intervalMs_ = 1000 / fps;
  timer_->StopTimer();
  timer_->StartTimer(true, static_cast<unsigned long>(intervalMs_));
  unsigned int threadId = 0;
  {
    std::lock_guard<std::mutex> threadGuard(threadLock_);
    thread_.reset(ThreadWrapper::CreateThread(&VieDesktopCapturer::Run, this, kRealtimePriority,
                                              "ViEDesktopCaptureThread"));
    thread_->Start(threadId);
  }
  VANTOR_TRACE(kTraceInfo, kTraceVideo, engineId_, "%s: thread started: %u",
               "vantor_rtc::VieDesktopCapturer::StartDesktopShareCapture", threadId);
  return 0;
}

// Waits on stateLock_ for a capture or delivery in progress; once it returns, no more frames go
// out until the next Start, because Cycle tests started_ again under the same lock. The thread is
// not joined here: Cycle needs the lock this method holds.
int VieDesktopCapturer::Stop() {
  std::lock_guard<std::mutex> guard(stateLock_);
  if (!started_) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "share capture already stop ");
    return -1;
  }
  {
    std::lock_guard<std::mutex> threadGuard(threadLock_);
    if (thread_) thread_->SetNotAlive();
  }
  started_ = false;
  // No Capture can be running at this point, since Cycle calls it with stateLock_ held, so the
  // screen capturer's buffers are not in use by the capture thread.
  if (type_ == 0 && screen_ != nullptr) screen_->ReleaseBuffers();
  return 0;
}

// May block for about an interval or longer, because Cycle holds captureLock_ while it waits on
// the timer, captures and delivers. Before the first Start it gives the initial 100.
int VieDesktopCapturer::IntervalMs() {
  std::lock_guard<std::mutex> guard(captureLock_);
  return intervalMs_;
}

// Static entry point for ThreadWrapper, which passes back the object given to CreateThread. The
// result tells the wrapper whether to call again: true continues, false ends the thread.
bool VieDesktopCapturer::Run(void* self) { return static_cast<VieDesktopCapturer*>(self)->Cycle(); }

// One pass of the capture thread: wait, capture, deliver. The locks are taken in the order
// captureLock_, then stateLock_, and the early test of started_ releases its lock before
// captureLock_ is taken to keep that order.
bool VieDesktopCapturer::Cycle() {
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (!started_) return false;
  }
  std::lock_guard<std::mutex> capture(captureLock_);
  // Just an event error skips the capture; a wait that times out goes on like a timer tick.
  // stateLock_ is free during the wait, so Stop and the select calls are not held up by it.
  if (timer_->Wait(static_cast<unsigned long>(intervalMs_)) == kEventError) return true;
  std::lock_guard<std::mutex> state(stateLock_);
  // Stop may have come during the wait, so the earlier test is no longer enough.
  if (!started_) {
    VANTOR_TRACE(kTraceInfo, kTraceVideo, engineId_, "don't send desktop frame ");
    return true;
  }
  // The mode is read on each pass, so a source selected while running takes effect with the next
  // capture. With no composer for the mode, the pass ends without a frame.
  if (type_ == 0 && screenComposer_) {
    screenComposer_->Capture(DesktopRegion());
  } else if (type_ == 1 && windowComposer_) {
    windowComposer_->Capture(DesktopRegion());
  } else {
    return true;
  }
  // OnCaptureCompleted has already run inside Capture and cleared this flag for a failed capture
  // or a repeated time stamp.
  if (!hasFrame_) return true;
  I420VideoFrame frame = current_;
  std::vector<std::shared_ptr<VideoChannel>> channels;
  {
    std::lock_guard<std::mutex> guard(providerLock_);
    // Copying the list keeps the channels alive through their calls and leaves providerLock_ free
    // during delivery. A channel deregistered in the middle of a pass can therefore still get this
    // one frame.
    channels = callbacks_;
  }
  // The channels and then the renderer run on the capture thread with captureLock_ and stateLock_
  // held, so slow work there delays the next capture and also calls such as Stop. They must not
  // call back into methods of this capturer that take those locks.
  for (const auto& channel : channels) channel->OnCapturedFrame(frame);
  renders_->Deliver(captureId_, frame);
  return true;
}

// Runs inside Capture, on the capture thread with the state lock held.
void VieDesktopCapturer::OnCaptureCompleted(DesktopFrame* frame, int code, void*) {
  // Takes ownership at once, so the frame is freed on each return path below.
  std::unique_ptr<DesktopFrame> owned(frame);
  if (frame == nullptr || code != 0) {
    hasFrame_ = false;
    std::lock_guard<std::mutex> guard(callbackLock_);
    // The user's function runs with stateLock_ and callbackLock_ held. Neither mutex is recursive,
    // so it must not stop the capturer or replace a callback from inside. A null frame with code 0
    // also ends up here and is reported as 0.
    if (errorCallback_ != nullptr) errorCallback_(userValue_, code);
    return;
  }
  current_.set_render_time_ms(NowMs());
  // Drops a picture that falls in the same millisecond as the last good one. If lastFrameMs_ is
  // 5000, a capture at 5000 is skipped and one at 5001 goes on.
  if (current_.render_time_ms() == lastFrameMs_) {
    hasFrame_ = false;
    return;
  }
  const int w = frame->width(), h = frame->height();
  // A negative height means rows stored bottom-up, and libyuv flips the picture when given one.
  // The planes need the positive size while the conversion gets the signed h: 1280 x -720 fills a
  // 1280 x 720 frame.
  const int absH = h < 0 ? -h : h;
  // Chroma strides round up, so an odd width keeps its last column: width 1367 gives 684.
  if (current_.CreateEmptyFrame(w, absH, w, (w + 1) / 2, (w + 1) / 2) != 0) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_,
                 "Failed to create empty frame, this should only happen due to bad parameters.");
    return;
  }
  // Stamped again now that the frame has been set up; this later time is the one stored in
  // lastFrameMs_ below.
  current_.set_render_time_ms(NowMs());
  if (libyuv::ARGBToI420(frame->data(), frame->stride(), current_.buffer(kYPlane), current_.stride(kYPlane),
                         current_.buffer(kUPlane), current_.stride(kUPlane), current_.buffer(kVPlane),
                         current_.stride(kVPlane), w, h) != 0) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "Failed to convert capture frame from type kARGB to I420.");
    return;
  }
  hasFrame_ = true;
  // Also true for the first good picture, as the stored size starts at 0 x 0, so the callback
  // reports the initial size as well as later changes. It gets the signed height, and the same
  // limits on calling back apply as for the error callback.
  if (w != lastWidth_ || h != lastHeight_) {
    lastWidth_ = w;
    lastHeight_ = h;
    std::lock_guard<std::mutex> guard(callbackLock_);
    if (windowChangeCallback_ != nullptr) windowChangeCallback_(userValue_, w, h);
  }
  lastFrameMs_ = current_.render_time_ms();
}

bool VieDesktopCapturer::GetScreenList(std::vector<int>& screens) {
  std::lock_guard<std::mutex> guard(stateLock_);
  if (screen_ == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "%s: screen_capturer_ not exist ",
                 "vantor_rtc::VieDesktopCapturer::GetScreenList");
    return false;
  }
  return screen_->GetScreenList(&screens);
}

bool VieDesktopCapturer::SelectScreen(int screenId) {
  std::lock_guard<std::mutex> guard(stateLock_);
  type_ = 0;
  if (screen_ == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "SelectScreen failed, screen_capturer not exist ");
    return false;
  }
  return screen_->SelectScreen(screenId);
}

// Appends to the caller's vector without clearing it, so entries already there stay. On failure
// nothing is added.
bool VieDesktopCapturer::GetWindowList(std::vector<DesktopWindowEntry>& windows) {
  std::lock_guard<std::mutex> guard(stateLock_);
  if (window_ == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "%s: windows_capture_ not exist ",
                 "vantor_rtc::VieDesktopCapturer::GetWindowList");
    return false;
  }
  std::vector<WindowCapturer::Window> list;
  if (!window_->GetWindowList(&list)) return false;
  for (auto& w : list) windows.push_back({w.id, std::move(w.title)});
  return true;
}

bool VieDesktopCapturer::SelectWindow(int windowId) {
  std::lock_guard<std::mutex> guard(stateLock_);
  if (window_ == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "SelectWindow failed, screen_capturer not exist ");
    return false;
  }
  if (!window_->SelectWindow(windowId)) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "SelectWindow err ");
    return false;
  }
  if (!window_->BringSelectedWindowToFront()) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "BringSelectedWindowToFront err ");
    return false;
  }
  // Reached when the window was both selected and brought to the front. After a failure type_
  // keeps its value, and Cycle stays with the mode it had.
  type_ = 1;
  return true;
}

// Measures the source of the current mode. Before a type is set, or when that mode's capturer is
// missing, it returns false and leaves width and height alone.
bool VieDesktopCapturer::GetRect(int& width, int& height) {
  std::lock_guard<std::mutex> guard(stateLock_);
  if (type_ == 0 && screen_ != nullptr) return screen_->GetScreenRect(width, height);
  if (type_ == 1 && window_ != nullptr) return window_->GetWindowRect(width, height);
  return false;
}

// Writes a trace and changes no state, so the result is 0 for any activity. The pointer is cut to
// 32 bits to fit the %0x format.
int VieDesktopCapturer::SetActivity(int activity) {
  VANTOR_TRACE(kTraceInfo, kTraceVideo, engineId_, "%s: screen_capturer_:%0x activity:%0x",
               "vantor_rtc::VieDesktopCapturer::SetScreenShareActivity",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(screen_)), static_cast<unsigned>(activity));
  return 0;
}

// Callbacks are read and run under callbackLock_, so this waits for one in progress. After it
// returns, the previous function is not called any more; passing null turns reporting off.
void VieDesktopCapturer::SetErrorCallback(int userValue, DesktopShareErrorCallback callback) {
  std::lock_guard<std::mutex> guard(callbackLock_);
  errorCallback_ = callback;
  userValue_ = userValue;
}

void VieDesktopCapturer::SetWindowChangeCallback(int userValue, DesktopShareWindowChangeCallback callback) {
  std::lock_guard<std::mutex> guard(callbackLock_);
  windowChangeCallback_ = callback;
  userValue_ = userValue;
}

// ------------------------------------------------------------------ manager

ViEDesktopShareManager::ViEDesktopShareManager(int engineId, RenderManager* renders)
    : engineId_(engineId), renders_(renders) {
  // The array has no initializer, so the whole pool is marked free here. Slot i stands for id
  // kViEDesktopCaptureIdBase + i.
  for (bool& f : freeIds_) f = true;
}

// The map is emptied under its own lock first, so new lookups find nothing; the capturers are then
// deleted under the write lock, after operations holding a read scope have finished.
ViEDesktopShareManager::~ViEDesktopShareManager() {
  std::map<int, std::unique_ptr<VieDesktopCapturer>> capturers;
  {
    std::lock_guard<std::recursive_mutex> guard(mapLock_);
    capturers.swap(capturers_);
  }
  WriteLockScoped write(rwLock_);
  capturers.clear();
}

// Call with mapLock_ held, as it takes no lock itself. It hands out the lowest free slot, so an id
// is reused soon after its return: with slots 0 and 1 taken the next is 2, but once 0 is returned,
// 0 comes next.
bool ViEDesktopShareManager::GetFreeDesktopCaptureId(int& captureId) {
  for (int i = 0; i < kViEDesktopCaptureIdCount; ++i) {
    if (freeIds_[i]) {
      freeIds_[i] = false;
      captureId = kViEDesktopCaptureIdBase + i;
      VANTOR_TRACE(kTraceInfo, kTraceVideo, engineId_, "%s: new id: %d",
                   "vantor_rtc::ViEDesktopShareManager::GetFreeDesktopCaptureId", captureId);
      return true;
    }
  }
  return false;
}

// Locks mapLock_ again when called from the create and destroy paths, which already hold it; this
// is why that mutex is recursive. An id outside the pool is ignored.
void ViEDesktopShareManager::ReturnDesktopCaptureId(int captureId) {
  std::lock_guard<std::recursive_mutex> guard(mapLock_);
  const int i = captureId - kViEDesktopCaptureIdBase;
  if (i >= 0 && i < kViEDesktopCaptureIdCount) freeIds_[i] = true;
}

// The id is reserved first because the capturer is built with it, and both failure paths after
// that give it back. captureId is written on success alone.
int ViEDesktopShareManager::CreateDesktopCapturer(int& captureId, int type) {
  static const char* kName = "vantor_rtc::ViEDesktopShareManager::CreateDesktopCapturer";
  std::lock_guard<std::recursive_mutex> guard(mapLock_);
  int id = 0;
  if (!GetFreeDesktopCaptureId(id)) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "%s: Maximum supported number of capture devices already in use",
                 kName);
    return kViEDesktopManagerFull;
  }
  auto capturer = std::make_unique<VieDesktopCapturer>(id, engineId_, renders_);
  if (!capturer->Create(type)) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "%s: Could not create capture module for", kName);
    // Deletes the failed capturer before its id returns to the pool.
    capturer.reset();
    ReturnDesktopCaptureId(id);
    return kViEDesktopUnknownError;
  }
  if (!capturers_.emplace(id, std::move(capturer)).second) {
    VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "%s: Could not insert capture module ", kName);
    ReturnDesktopCaptureId(id);
    return kViEDesktopUnknownError;
  }
  captureId = id;
  VANTOR_TRACE(kTraceInfo, kTraceVideo, engineId_, "%s (capture_id: %d)", kName, id);
  return 0;
}

// Removal from the map and deletion are separate steps. mapLock_ must be released before waiting
// for the write lock: a reader may be waiting for mapLock_ inside its read scope, and the two
// would block each other.
int ViEDesktopShareManager::DestroyDesktopCapture(int captureId) {
  std::unique_ptr<VieDesktopCapturer> capturer;
  {
    std::lock_guard<std::recursive_mutex> guard(mapLock_);
    auto it = capturers_.find(captureId);
    if (it == capturers_.end()) {
      VANTOR_TRACE(kTraceError, kTraceVideo, engineId_, "%s(capture_id: %d) - No such capture device id",
                   "vantor_rtc::ViEDesktopShareManager::DestroyDesktopCapture", captureId);
      return -1;
    }
    capturer = std::move(it->second);
    capturers_.erase(it);
    ReturnDesktopCaptureId(captureId);
  }
  // No operation is using it once the write side is ours.
  WriteLockScoped write(rwLock_);
  capturer.reset();
  return 0;
}

VieDesktopCapturer* ViEDesktopShareManager::FindDesktopCapturer(int captureId) {
  if (captureId < kViEDesktopCaptureIdBase || captureId > kViEDesktopCaptureIdBase + kViEDesktopCaptureIdCount) {
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(mapLock_);
  auto it = capturers_.find(captureId);
  return it == capturers_.end() ? nullptr : it->second.get();
}

// Finds the capturer that feeds the channel by asking them in id order, taking providerLock_
// inside mapLock_. Null means that the channel is not connected.
VieDesktopCapturer* ViEDesktopShareManager::DesktopFrameProvider(const VideoChannel* channel) {
  std::lock_guard<std::recursive_mutex> guard(mapLock_);
  for (auto& c : capturers_) {
    if (c.second->IsFrameCallbackRegistered(channel)) return c.second.get();
  }
  return nullptr;
}

void ViEDesktopShareManager::DisconnectChannel(const VideoChannel* channel) {
  ReadLockScoped read(rwLock_);
  std::lock_guard<std::recursive_mutex> guard(mapLock_);
  // The result is ignored, because false just means that this capturer did not have the channel.
  for (auto& c : capturers_) c.second->DeregisterFrameCallback(channel);
}

// ------------------------------------------------------------------ sub-interface

#define DS_NAME(op) "vantor_rtc::ViEDesktopShareImpl::" op

ViEDesktopShareImpl::ViEDesktopShareImpl(VideoEngineImpl* engine) : SubInterface(engine), e_(engine) {}

int ViEDesktopShareImpl::Release() {
  const int id = e_->id;
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, id, "ViECapture::Release()");
  // The engine (and this object) may end inside the base's release.
  const int left = SubInterface<ViEDesktopShare>::Release();
  if (left < 0) {
    VANTOR_TRACE(kTraceWarning, kTraceVideo, id, "ViECapture release too many times");
    e_->SetLastError(kViEReleaseTooManyTimes);
    return -1;
  }
  // Uses the copied id rather than e_, which may be gone when the count reaches zero.
  VANTOR_TRACE(kTraceInfo, kTraceVideo, id, "ViECapture reference count: %d", left);
  return left;
}

// Lookup shared by most operations, which also traces and sets the last error for an unknown id.
// The caller must already hold the read scope and keep it while using the pointer.
VieDesktopCapturer* ViEDesktopShareImpl::Find(int captureId, const char* name) {
  VieDesktopCapturer* capturer = e_->desktop->FindDesktopCapturer(captureId);
  if (capturer == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s: Capture device %d doesn't exist", name, captureId);
    e_->SetLastError(kViEDesktopShareCaptureDoesNotExist);
  }
  return capturer;
}

int ViEDesktopShareImpl::AllocateDesktopShareCapturer(int& captureId, int captureType) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s(capture_id: %d)", DS_NAME("AllocateDesktopShareCapturer"),
               captureId);
  ReadLockScoped read(e_->desktop->rwLock());
  int id = 0;
  // The manager's separate codes for a full pool and a failed creation both become
  // kViEDesktopShareCannotCreate in the last error.
  if (e_->desktop->CreateDesktopCapturer(id, captureType) != 0) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "Can't create desktop capturer.");
    e_->SetLastError(kViEDesktopShareCannotCreate);
    return -1;
  }
  captureId = id;
  return 0;
}

int ViEDesktopShareImpl::ReleaseDesktopShareCapturer(int captureId) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s(capture_id: %d)", DS_NAME("ReleaseDesktopShareCapturer"),
               captureId);
  // No read scope: the release waits for the write side.
  if (e_->desktop->FindDesktopCapturer(captureId) == nullptr || e_->desktop->DestroyDesktopCapture(captureId) != 0) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "Can't get desktop capturer.");
    e_->SetLastError(kViEDesktopShareCannotCreate);
    return -1;
  }
  return 0;
}

int ViEDesktopShareImpl::ConnectDesktopCaptureDevice(int captureId, int videoChannel) {
  static const char* kName = DS_NAME("ConnectDesktopCaptureDevice");
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s(capture_id: %d, video_channel: %d)", kName, captureId,
               videoChannel);
  ReadLockScoped read(e_->desktop->rwLock());
  VieDesktopCapturer* capturer = e_->desktop->FindDesktopCapturer(captureId);
  if (capturer == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s: Capture device %d doesn't exist", kName, captureId);
    // Not the code that Find sets for an unknown capturer, so using Find here would change the
    // last error callers see.
    e_->SetLastError(kViEDesktopCaptureDoesNotExist);
    return -1;
  }
  auto channel = e_->Channel(videoChannel);
  if (!channel) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s: Channel %d doesn't exist", kName, videoChannel);
    e_->SetLastError(kViEDesktopInvalidChannel);
    return -1;
  }
  if (channel->ReceiveOnly()) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "Can't connect capture device to a receive only channel.");
    e_->SetLastError(kViEDesktopInvalidChannel);
    return -1;
  }
  // A channel takes frames from one capturer at a time, so it must be disconnected before it can
  // move to another, and connecting it again to the same one also fails here.
  if (e_->desktop->DesktopFrameProvider(channel.get()) != nullptr) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s: Channel %d already connected to a capture device.", kName,
                 videoChannel);
    e_->SetLastError(kViEDesktopAlreadyConnected);
    return -1;
  }
  if (!capturer->RegisterFrameCallback(channel)) {
    e_->SetLastError(kViEDesktopUnknownError);
    return -1;
  }
  return 0;
}

int ViEDesktopShareImpl::DisConnectDesktopCaptureDevice(int videoChannel) {
  static const char* kName = DS_NAME("DisConnectDesktopCaptureDevice");
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s(video_channel: %d)", kName, videoChannel);
  ReadLockScoped read(e_->desktop->rwLock());
  auto channel = e_->Channel(videoChannel);
  if (!channel) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s: Channel %d doesn't exist", kName, videoChannel);
    e_->SetLastError(kViEDesktopInvalidChannel);
    return -1;
  }
  // The caller names just the channel, so its capturer is found by searching.
  VieDesktopCapturer* provider = e_->desktop->DesktopFrameProvider(channel.get());
  if (provider == nullptr) {
    VANTOR_TRACE(kTraceWarning, kTraceVideo, e_->id, "%s: No capture device connected to channel %d", kName,
                 videoChannel);
    e_->SetLastError(kViEDesktopNotConnected);
    return -1;
  }
  if (!provider->DeregisterFrameCallback(channel.get())) {
    e_->SetLastError(kViEDesktopUnknownError);
    return -1;
  }
  return 0;
}

// Zero can mean no windows or a failure; on failure the last error is set as well.
int ViEDesktopShareImpl::NumberOfWindow(int captureId) {
  static const char* kName = DS_NAME("NumberOfWindow");
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s(capture_id: %d)", kName, captureId);
  ReadLockScoped read(e_->desktop->rwLock());
  VieDesktopCapturer* capturer = Find(captureId, kName);
  if (capturer == nullptr) return 0;
  std::vector<DesktopWindowEntry> windows;
  if (!capturer->GetWindowList(windows)) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s: get window size err %d doesn't exist", kName, captureId);
    e_->SetLastError(kViEDesktopShareCaptureDoesNotExist);
    return 0;
  }
  return static_cast<int>(windows.size());
}

// Counts by fetching the whole list, and returns 0 on failure like NumberOfWindow.
int ViEDesktopShareImpl::NumberOfScreen(int captureId) {
  static const char* kName = DS_NAME("NumberOfScreen");
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s(capture_id: %d)", kName, captureId);
  ReadLockScoped read(e_->desktop->rwLock());
  VieDesktopCapturer* capturer = Find(captureId, kName);
  if (capturer == nullptr) return 0;
  std::vector<int> screens;
  if (!capturer->GetScreenList(screens)) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s: get screens size err %d doesn't exist", kName, captureId);
    e_->SetLastError(kViEDesktopShareCaptureDoesNotExist);
    return 0;
  }
  return static_cast<int>(screens.size());
}

// Whole body of an operation that needs just a capturer. The parameter must be called captureId,
// op must be a string literal, and `call` may use the local capturer. The read scope lasts until
// `call` has been evaluated. `fail` is returned for an unknown id; a failure of the call itself is
// passed through without setting the last error.
#define DS_SIMPLE(op, fail, call)                                                                   \
  static const char* kName = DS_NAME(op);                                                           \
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s(capture_id: %d)", kName, captureId);         \
  ReadLockScoped read(e_->desktop->rwLock());                                                       \
  VieDesktopCapturer* capturer = Find(captureId, kName);                                            \
  if (capturer == nullptr) return fail;                                                             \
  return call

bool ViEDesktopShareImpl::GetDesktopShareCaptureRect(int captureId, int& width, int& height) {
  DS_SIMPLE("GetDesktopShareCaptureRect", false, capturer->GetRect(width, height));
}

bool ViEDesktopShareImpl::GetScreenList(int captureId, std::vector<int>& screens) {
  DS_SIMPLE("GetScreenList", false, capturer->GetScreenList(screens));
}

bool ViEDesktopShareImpl::SelectScreen(int captureId, int screenId) {
  DS_SIMPLE("SelectScreen", false, capturer->SelectScreen(screenId));
}

bool ViEDesktopShareImpl::GetWindowList(int captureId, std::vector<DesktopWindowEntry>& windows) {
  DS_SIMPLE("GetWindowList", false, capturer->GetWindowList(windows));
}

bool ViEDesktopShareImpl::SelectWindow(int captureId, int windowId) {
  DS_SIMPLE("SelectWindow", false, capturer->SelectWindow(windowId));
}

int ViEDesktopShareImpl::StartDesktopShareCapture(int captureId, int fps) {
  static const char* kName = DS_NAME("StartDesktopShareCapture");
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s(capture_id: %d )", kName, captureId);
  ReadLockScoped read(e_->desktop->rwLock());
  VieDesktopCapturer* capturer = Find(captureId, kName);
  if (capturer == nullptr) return -1;
  // Keeps zero and negative rates away from the division in Start. The last error is not set for
  // this refusal.
  if (fps <= 0) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s: frame rate %d refused", kName, fps);
    return -1;
  }
  return capturer->Start(fps);
}

int ViEDesktopShareImpl::StopDesktopShareCapture(int captureId) {
  static const char* kName = DS_NAME("StopDesktopShareCapture");
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s(capture_id: %d )", kName, captureId);
  ReadLockScoped read(e_->desktop->rwLock());
  VieDesktopCapturer* capturer = Find(captureId, kName);
  if (capturer == nullptr) return -1;
  return capturer->Stop();
}

int ViEDesktopShareImpl::setCaptureErrCb(int captureId, int userValue, DesktopShareErrorCallback callback) {
  // The setter returns void, so the comma expression supplies the 0. The outer parentheses keep
  // its comma from splitting the macro arguments.
  DS_SIMPLE("setCaptureErrCb", -1, (capturer->SetErrorCallback(userValue, callback), 0));
}

int ViEDesktopShareImpl::setShareWindowChangeCb(int captureId, int userValue,
                                                DesktopShareWindowChangeCallback callback) {
  DS_SIMPLE("setShareWindowChangeCb", -1, (capturer->SetWindowChangeCallback(userValue, callback), 0));
}

int ViEDesktopShareImpl::SetScreenShareActivity(int captureId, int activity) {
  DS_SIMPLE("SetScreenShareActivity", -1, capturer->SetActivity(activity));
}

// Gives -1 for an unknown id, without a trace or a last error, unlike the operations that go
// through Find.
int ViEDesktopShareImpl::IntervalMs(int captureId) {
  ReadLockScoped read(e_->desktop->rwLock());
  VieDesktopCapturer* capturer = e_->desktop->FindDesktopCapturer(captureId);
  return capturer == nullptr ? -1 : capturer->IntervalMs();
}

// The cast is unchecked, so share must point to a ViEDesktopShareImpl; null gives -1.
int DesktopCaptureIntervalMs(ViEDesktopShare* share, int captureId) {
  return share == nullptr ? -1 : static_cast<ViEDesktopShareImpl*>(share)->IntervalMs(captureId);
}

}  // namespace vantor_rtc
