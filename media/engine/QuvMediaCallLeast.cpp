#include "QuvMediaCallLeast.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;

extern "C" {

int QuvMedia_start_desktop_capture(int capture_id, int max_frame_rate) {
  QM_VIDEO_EXPORT("capture id:%d, fps:%d", capture_id, max_frame_rate);
  QM_RETURN(e.shares.count(capture_id) != 0 ? 0 : kQuvMediaRefused);
}

int QuvMedia_connect_desktop_captureDevice(int capture_id, int video_channel) {
  QM_VIDEO_EXPORT("capture id:%d, channel:%d", capture_id, video_channel);
  QM_RETURN(e.shares.count(capture_id) != 0 && VideoChannelExists(video_channel) ? 0 : kQuvMediaRefused);
}

int QuvMedia_disconnect_desktop_captureDevice(int video_channel) {
  QM_VIDEO_EXPORT("channel:%d", video_channel);
  QM_RETURN(VideoChannelExists(video_channel) ? 0 : kQuvMediaRefused);
}

int QuvMedia_SelectShareWindow(void* handle, int type, int window_id) {
  QM_BEGIN("handle:%p, type:%d, window:%d", handle, type, window_id);
  QM_RETURN(0);
}

int QuvMedia_SetLiveVideoSource(void* handle, int source) {
  QM_BEGIN("handle:%p, source:%d", handle, source);
  QM_RETURN(0);
}

int QuvMedia_enableLiveStreamBeauty(void* handle) {
  QM_BEGIN("handle:%p", handle);
  QM_RETURN(0);
}

int QuvMedia_disableLiveStreamBeauty(void* handle) {
  QM_BEGIN("handle:%p", handle);
  QM_RETURN(0);
}

int QuvMedia_network_check(const char* ip, int port, int seconds, int kbps, unsigned ssrc, int value) {
  QM_BEGIN("ip:%s, port:%d, duration:%d, bitrate:%d, ssrc:%u, value:%d", Txt(ip), port, seconds, kbps, ssrc, value);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  // The probe's own length: the engine holds its caller for it.
  const int hold_seconds = std::min(std::max(seconds, 0) + 1, 11);
  std::this_thread::sleep_for(std::chrono::seconds(hold_seconds));
  QM_RETURN(0);
}

}  // extern "C"
