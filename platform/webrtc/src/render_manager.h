// The engine's render streams: one render module (and GDI renderer) per
// window, one stream per render id (a channel or a capture id). Frames
// arrive on capture and receive threads; streams are added and removed on
// the media thread. One lock guards everything, so a stream is never
// removed while it paints.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "webrtc/video_codec.h"
#include "webrtc/video_render.h"

namespace vantor_rtc {

class RenderManager {
 public:
  explicit RenderManager(int32_t engineId) : engineId_(engineId) {}
  ~RenderManager() { Clear(); }

  // 0 or an engine error code (render range).
  int Add(int renderId, void* window, uint32_t zOrder, float left, float top, float right, float bottom, int mode);
  int Remove(int renderId);
  int Start(int renderId);
  int Stop(int renderId);
  int ChangeWindow(int renderId, void* window);
  int Mirror(int renderId, bool enable, bool xAxis, bool yAxis);
  using SizeCallback = void (*)(int width, int height, int renderId);
  int SetSizeCallback(int renderId, SizeCallback callback);
  bool Has(int renderId);
  // Paints the frame on the stream of `renderId` when it is started.
  void Deliver(int renderId, const I420VideoFrame& frame);
  void Clear();

 private:
  struct Stream {
    void* window = nullptr;
    VideoRenderCallback* callback = nullptr;
    bool started = false;
    bool mirror = false, mirrorX = false, mirrorY = false;
    int mode = 0;
    SizeCallback sizeCallback = nullptr;
    int width = 0, height = 0;  // of the last frame shown
    I420VideoFrame scratch;
  };
  struct Module {
    std::unique_ptr<VideoRenderWindowsImpl> module;
    int streams = 0;
  };
  void RemoveLocked(std::map<int, Stream>::iterator it);

  const int32_t engineId_;
  std::mutex lock_;
  std::map<void*, Module> modules_;
  std::map<int, Stream> streams_;
};

}  // namespace vantor_rtc
