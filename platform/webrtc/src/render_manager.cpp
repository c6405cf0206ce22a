/*
 * Draws numbered video streams into windows, where streams on the same window share one render
 * module. Add makes the module with a window's first stream, and removing the last stream destroys
 * it. Frames enter through Deliver, which drops them until Start has been called, mirrors them and
 * passes them to the stream's render channel. One mutex guards both maps and is held while a frame
 * is drawn, so a stream cannot vanish under it.
 */
#include "render_manager.h"

#include "video_frames.h"
#include "webrtc/engine_errors.h"

namespace vantor_rtc {

int RenderManager::Add(int renderId, void* window, uint32_t zOrder, float left, float top, float right,
                       float bottom, int mode) {
  // The rectangle is given in fractions of the window, from 0 to 1, and must not be empty.
  if (window == nullptr || left < 0 || top < 0 || right > 1 || bottom > 1 || left >= right || top >= bottom) {
    return kViERenderInvalidArgument;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (streams_.count(renderId) != 0) return kViERenderAlreadyExists;
  // Indexing creates an empty entry for a new window, so the failure paths below must take it out
  // again.
  Module& m = modules_[window];
  if (!m.module) {
    auto module = std::make_unique<VideoRenderWindowsImpl>(engineId_, window, false);
    if (module->Init() != 0) {
      modules_.erase(window);
      return kViERenderUnknownError;
    }
    m.module = std::move(module);
  }
  VideoRenderCallback* callback =
      m.module->renderer()->CreateChannel(static_cast<uint32_t>(renderId), zOrder, left, top, right, bottom);
  if (callback == nullptr) {
    // The module goes only if no other stream uses it.
    if (m.streams == 0) modules_.erase(window);
    return kViERenderUnknownError;
  }
  ++m.streams;
  Stream& s = streams_[renderId];
  s.window = window;
  s.callback = callback;
  s.mode = mode;
  return 0;
}

// The caller must hold lock_. The channel is deleted while its module still exists, and the stream
// entry with its callback pointer goes under the same lock. The iterator is invalid afterwards.
void RenderManager::RemoveLocked(std::map<int, Stream>::iterator it) {
  auto m = modules_.find(it->second.window);
  if (m != modules_.end()) {
    m->second.module->renderer()->DeleteChannel(static_cast<uint32_t>(it->first));
    if (--m->second.streams <= 0) modules_.erase(m);
  }
  streams_.erase(it);
}

int RenderManager::Remove(int renderId) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = streams_.find(renderId);
  if (it == streams_.end()) return kViERenderInvalidRenderId;
  RemoveLocked(it);
  return 0;
}

int RenderManager::Start(int renderId) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = streams_.find(renderId);
  if (it == streams_.end()) return kViERenderInvalidRenderId;
  it->second.started = true;
  // Indexing finds an existing entry here, because a module lives as long as any stream counted on
  // it.
  modules_[it->second.window].module->renderer()->StartRender();
  return 0;
}

int RenderManager::Stop(int renderId) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = streams_.find(renderId);
  if (it == streams_.end()) return kViERenderInvalidRenderId;
  it->second.started = false;
  modules_[it->second.window].module->renderer()->StopRender();
  return 0;
}

int RenderManager::ChangeWindow(int renderId, void* window) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = streams_.find(renderId);
  if (it == streams_.end()) return kViERenderInvalidRenderId;
  // The map key and the stream's window keep the pointer given to Add, so later lookups still find
  // the module.
  return modules_[it->second.window].module->renderer()->ChangeWindow(window) == 0 ? 0 : kViERenderUnknownError;
}

int RenderManager::Mirror(int renderId, bool enable, bool xAxis, bool yAxis) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = streams_.find(renderId);
  if (it == streams_.end()) return kViERenderInvalidRenderId;
  // Takes effect with the next delivered frame.
  it->second.mirror = enable;
  it->second.mirrorX = xAxis;
  it->second.mirrorY = yAxis;
  return 0;
}

int RenderManager::SetSizeCallback(int renderId, SizeCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = streams_.find(renderId);
  if (it == streams_.end()) return kViERenderInvalidRenderId;
  it->second.sizeCallback = callback;
  // The next frame is told, whatever its size.
  it->second.width = it->second.height = 0;
  return 0;
}

bool RenderManager::Has(int renderId) {
  std::lock_guard<std::mutex> guard(lock_);
  return streams_.count(renderId) != 0;
}

void RenderManager::Deliver(int renderId, const I420VideoFrame& frame) {
  SizeCallback told = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = streams_.find(renderId);
    if (it == streams_.end() || !it->second.started || frame.IsZeroSize()) return;
    Stream& s = it->second;
    // The Y flag is passed before the X flag, and both are false while mirroring is off.
    MirrorFrame(frame, s.mirror && s.mirrorY, s.mirror && s.mirrorX, &s.scratch);
    s.callback->RenderFrame(static_cast<uint32_t>(renderId), s.scratch);
    // After a reset to 0x0, a 640x480 frame is reported once, and further frames of that size are
    // not.
    if (frame.width() != s.width || frame.height() != s.height) {
      s.width = frame.width();
      s.height = frame.height();
      told = s.sizeCallback;
    }
  }
  // Outside the lock: the callback may reach back into the engine.
  if (told != nullptr) told(frame.width(), frame.height(), renderId);
}

// Each removal erases the first entry, so the loop ends when no stream is left.
void RenderManager::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  while (!streams_.empty()) RemoveLocked(streams_.begin());
  modules_.clear();
}

}  // namespace vantor_rtc
