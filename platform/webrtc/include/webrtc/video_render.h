// The render module of a window and its GDI renderer.
//
// The module tries Direct3D 9 first; this platform has none, so it logs
// "Not support 3D9" and draws with GDI (platform/gdi): one
// VideoRenderGDI per window, one GDIChannel per stream, each painting
// every frame over the whole window. Streams are created and deleted under
// the renderer's lock; a channel renders on the thread that delivers the
// stream's frames, without a lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "webrtc/video_codec.h"

namespace vantor_rtc {

class VideoRenderCallback {
 public:
  virtual ~VideoRenderCallback() = default;
  virtual int32_t RenderFrame(uint32_t streamId, I420VideoFrame& videoFrame) = 0;
};

enum VideoRenderType { kRenderWindows = 0, kRenderDirect3D9 = 0, kRenderGDI = 1 };

// The kit's Windows render interface, in the order of its slots.
class IVideoRenderWin {
 public:
  virtual ~IVideoRenderWin() = default;
  virtual int32_t Init() = 0;
  virtual VideoRenderCallback* CreateChannel(uint32_t streamId, uint32_t zOrder, float left, float top,
                                             float right, float bottom) = 0;
  virtual int32_t DeleteChannel(uint32_t streamId) = 0;
  virtual int32_t GetStreamSettings(uint32_t channel, uint16_t streamId, uint32_t& zOrder, float& left,
                                    float& top, float& right, float& bottom) = 0;
  virtual int32_t StartRender() = 0;
  virtual int32_t StopRender() = 0;
  virtual bool IsFullScreen() = 0;
  virtual int32_t SetCropping(uint32_t channel, uint16_t streamId, float left, float top, float right,
                              float bottom) = 0;
  virtual int32_t ConfigureRenderer(uint32_t channel, uint16_t streamId, unsigned int zOrder, float left,
                                    float top, float right, float bottom) = 0;
  virtual int32_t SetTransparentBackground(bool enable) = 0;
  virtual int32_t SetText(uint8_t textId, const uint8_t* text, int32_t textLength, uint32_t textColorRef,
                          uint32_t backgroundColorRef, float left, float top, float right, float bottom) = 0;
  virtual int32_t SetBitmap(const void* bitMap, uint8_t pictureId, const void* colorKey, float left, float top,
                            float right, float bottom) = 0;
  virtual int32_t ChangeWindow(void* window) = 0;
  virtual int32_t GetGraphicsMemory(uint64_t& totalMemory, uint64_t& availableMemory) = 0;
};

// One stream's painter: converts each I420 frame to 32-bit pixels and
// stretches them over the window's whole client area.
class GDIChannel : public VideoRenderCallback {
 public:
  GDIChannel(void* window, uint32_t zOrder, float left, float top, float right, float bottom);
  int32_t RenderFrame(uint32_t streamId, I420VideoFrame& videoFrame) override;
  ~GDIChannel() override;

  void SetStreamSettings(uint32_t zOrder, float left, float top, float right, float bottom);
  void GetStreamSettings(uint32_t& zOrder, float& left, float& top, float& right, float& bottom) const;
  // Times the pixel buffer was made for a new frame size.
  int bufferAllocations() const { return allocations_; }

 private:
  uint32_t zOrder_;
  float left_, top_, right_, bottom_;
  void* window_;
  void* dc_;
  std::vector<uint8_t> buffer_;
  int64_t bufferSize_ = 0;
  int allocations_ = 0;
};

class VideoRenderGDI : public IVideoRenderWin {
 public:
  VideoRenderGDI(void* window, bool fullScreen);
  ~VideoRenderGDI() override;
  int32_t Init() override;
  VideoRenderCallback* CreateChannel(uint32_t streamId, uint32_t zOrder, float left, float top, float right,
                                     float bottom) override;
  int32_t DeleteChannel(uint32_t streamId) override;
  int32_t GetStreamSettings(uint32_t channel, uint16_t streamId, uint32_t& zOrder, float& left, float& top,
                            float& right, float& bottom) override;
  int32_t StartRender() override;
  int32_t StopRender() override;
  bool IsFullScreen() override;
  int32_t SetCropping(uint32_t channel, uint16_t streamId, float left, float top, float right,
                      float bottom) override;
  int32_t ConfigureRenderer(uint32_t channel, uint16_t streamId, unsigned int zOrder, float left, float top,
                            float right, float bottom) override;
  int32_t SetTransparentBackground(bool enable) override;
  int32_t SetText(uint8_t textId, const uint8_t* text, int32_t textLength, uint32_t textColorRef,
                  uint32_t backgroundColorRef, float left, float top, float right, float bottom) override;
  int32_t SetBitmap(const void* bitMap, uint8_t pictureId, const void* colorKey, float left, float top,
                    float right, float bottom) override;
  int32_t ChangeWindow(void* window) override;
  int32_t GetGraphicsMemory(uint64_t& totalMemory, uint64_t& availableMemory) override;

 private:
  void* window_;
  const bool fullScreen_;
  std::mutex lock_;
  std::map<uint16_t, std::unique_ptr<GDIChannel>> channels_;
  std::multimap<uint32_t, uint16_t> zOrders_;
};

// The render module of one window: picks the renderer when it is made and
// hands the renderer's interface through.
class VideoRenderWindowsImpl {
 public:
  VideoRenderWindowsImpl(int32_t id, void* window, bool fullScreen);
  ~VideoRenderWindowsImpl();
  // 0, or -1 when no renderer could be built.
  int32_t Init();
  VideoRenderType type() const { return type_; }
  IVideoRenderWin* renderer() { return renderer_.get(); }

 private:
  const int32_t id_;
  void* window_;
  bool fullScreen_;
  VideoRenderType type_;
  std::unique_ptr<IVideoRenderWin> renderer_;
};

}  // namespace vantor_rtc
