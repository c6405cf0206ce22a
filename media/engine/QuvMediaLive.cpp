// The live stream, in its least form: one live engine for the process that
// keeps its play and push state.
#include <cstring>

#include "QuvMediaLeast.h"

using namespace quvmedia;

namespace {

bool IsRtmpUrl(const char* url) { return url != nullptr && std::strncmp(url, "rtmp://", 7) == 0 && url[7]; }

}  // namespace

#define QM_LIVE(...)                                  \
  QM_BEGIN(__VA_ARGS__);                              \
  Least& e = L();                                     \
  std::lock_guard<std::mutex> guard(e.lock);          \
  if (handle == nullptr || handle != e.live) QM_RETURN(-1)

extern "C" {

void* QuvMedia_createLiveStream() {
  QM_BEGIN();
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  if (Vie() == nullptr || Voe() == nullptr) {  // the live engine needs both engines
    ErrorLine("%s:%d failed to create live stream", QM_AT);
    return nullptr;
  }
  if (e.live == nullptr) e.live = new LeastLive();
  return e.live;
}

void QuvMedia_releaseLiveStream(void* handle) {
  QM_BEGIN("handle:%p", handle);
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  if (handle == nullptr || handle != e.live) return;
  delete e.live;
  e.live = nullptr;
}

int QuvMedia_ConfigLiveVideoStream(void* handle, int frame_rate, int camera_index, bool adapt_bitrate,
                                   int frame_rotation, int profile) {
  QM_LIVE("handle:%p, fps:%d, camera:%d, adapt:%d, rotation:%d, profile:%d", handle, frame_rate, camera_index,
          adapt_bitrate, frame_rotation, profile);
  QM_RETURN(frame_rate > 0 ? 0 : -1);
}

int QuvMedia_SwitchLiveCamera(void* handle, int camera_index) {
  QM_LIVE("handle:%p, camera:%d", handle, camera_index);
  QM_RETURN(camera_index >= 0 && camera_index < static_cast<int>(devices::Cameras().size()) ? 0 : -1);
}

int QuvMedia_playLiveStream(void* handle, const char* url, LiveStatusCallback callback) {
  QM_LIVE("handle:%p, url:%s", handle, Txt(url));
  if (!IsRtmpUrl(url) || e.live->pushing) QM_RETURN(-1);
  e.live->playing = true;
  e.live->callback = callback;
  QM_RETURN(0);
}

int QuvMedia_pushLiveStream(void* handle, const char* url, LiveStatusCallback callback) {
  QM_LIVE("handle:%p, url:%s", handle, Txt(url));
  if (!IsRtmpUrl(url) || e.live->playing) QM_RETURN(-1);
  e.live->pushing = true;
  e.live->callback = callback;
  QM_RETURN(0);
}

void QuvMedia_stopLiveStream(void* handle) {
  QM_BEGIN("handle:%p", handle);
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  if (handle == nullptr || handle != e.live) return;
  e.live->playing = e.live->pushing = false;
}

int QuvMedia_setLiveVideoFrameDegree(void* handle, int degrees) {
  QM_LIVE("handle:%p, degrees:%d", handle, degrees);
  QM_RETURN(degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270 ? 0 : -1);
}

int QuvMedia_setVideoPreviewViewer(void* handle, void* window) {
  QM_LIVE("handle:%p, window:%p", handle, window);
  QM_RETURN(window != nullptr ? 0 : -1);
}

}  // extern "C"
