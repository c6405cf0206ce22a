// The live-stream exports over the process-wide live engine; the handle is
// the engine's address. No engine check: the live engine brings its own
// voice and video engine.
#include <string>

#include "QuvLiveEngine.h"
#include "QuvMediaCallLeast.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;
using vantor_rtc::QuvLiveEngine;

namespace {

// The engine a handle names: null for a null handle and for one that is no
// longer (or never was) the live engine.
QuvLiveEngine* Live(void* handle) {
  QuvLiveEngine* engine = QuvLiveEngine::existingInstance();
  // The handle is only compared by address, not dereferenced; callers go on with the engine's own
  // pointer.
  return handle != nullptr && handle == engine ? engine : nullptr;
}

// A stream URL for the trace: its query (a stream token, often) as "***".
std::string Shown(const char* url) {
  // Null is handled first because std::string cannot be built from it.
  if (url == nullptr) return "(null)";
  std::string text(url);
  const size_t query = text.find('?');
  // The question mark itself stays: in "live/s1?token=abc" it is at index 7, so the text from
  // index 8 on is replaced and "live/s1?***" remains.
  if (query != std::string::npos) text.replace(query + 1, std::string::npos, "***");
  return text;
}

}  // namespace

extern "C" {

void* QuvMedia_createLiveStream() {
  QM_BEGIN();
  void* handle = QuvLiveEngine::getInstance();
  End(QM_AT, 0);
  return handle;
}

void QuvMedia_releaseLiveStream(void* handle) {
  QM_BEGIN("handle:%p", handle);
  // A handle that does not name the live engine releases nothing, and the trace still ends with 0.
  if (Live(handle) != nullptr) QuvLiveEngine::releaseInstance();
  End(QM_AT, 0);
}

int QuvMedia_ConfigLiveVideoStream(void* handle, int frame_rate, int camera_index, bool adapt_bitrate,
                                   int frame_rotation, int profile) {
  QM_BEGIN("handle:%p, fps:%d, camera:%d, adapt:%d, rotation:%d, profile:%d", handle, frame_rate, camera_index,
           adapt_bitrate, frame_rotation, profile);
  QuvLiveEngine* live = Live(handle);
  if (live == nullptr) QM_RETURN(-1);
  // The settings go to the engine as given, and its result is both logged on failure and returned.
  const int ret = live->setVideoProfile(frame_rate, camera_index, adapt_bitrate, frame_rotation, profile);
  if (ret != 0) ErrorLine("%s:%d failed to set video profile", QM_AT);
  QM_RETURN(ret);
}

int QuvMedia_SwitchLiveCamera(void* handle, int camera_index) {
  QM_BEGIN("handle:%p, camera:%d", handle, camera_index);
  QuvLiveEngine* live = Live(handle);
  if (live == nullptr) QM_RETURN(-1);
  const int ret = live->switchCamera(camera_index);
  if (ret != 0) ErrorLine("%s:%d failed to switch live video stream.", QM_AT);
  QM_RETURN(ret);
}

// The trace gets the shortened URL while the engine gets the full one, since it needs the query to
// open the stream.
int QuvMedia_playLiveStream(void* handle, const char* url, LiveStatusCallback callback) {
  QM_BEGIN("handle:%p, url:%s", handle, Shown(url).c_str());
  QuvLiveEngine* live = Live(handle);
  // Either a dead handle or a null URL gives -1 before the engine is called.
  if (live == nullptr || url == nullptr) QM_RETURN(-1);
  const int ret = live->startPlay(url, callback);
  if (ret != 0) ErrorLine("%s:%d failed to play stream", QM_AT);
  QM_RETURN(ret);
}

// Publishing follows the same path as playing, with the same -1 cases, but ends in startPublish.
int QuvMedia_pushLiveStream(void* handle, const char* url, LiveStatusCallback callback) {
  QM_BEGIN("handle:%p, url:%s", handle, Shown(url).c_str());
  QuvLiveEngine* live = Live(handle);
  if (live == nullptr || url == nullptr) QM_RETURN(-1);
  const int ret = live->startPublish(url, callback);
  if (ret != 0) ErrorLine("%s:%d failed to push stream", QM_AT);
  QM_RETURN(ret);
}

void QuvMedia_stopLiveStream(void* handle) {
  QM_BEGIN("handle:%p", handle);
  // The handle does not tell whether the stream is played or pushed, so both are stopped. The
  // engine itself stays until QuvMedia_releaseLiveStream.
  if (QuvLiveEngine* live = Live(handle)) {
    live->stopPlay();
    live->stopPublish();
  }
  End(QM_AT, 0);
}

int QuvMedia_setLiveVideoFrameDegree(void* handle, int degrees) {
  QM_BEGIN("handle:%p, degrees:%d", handle, degrees);
  QuvLiveEngine* live = Live(handle);
  if (live == nullptr) return -1;
  const int ret = live->setFrameDegree(degrees);
  if (ret != 0) ErrorLine("%s:%d failed to set live video frame degree.", QM_AT);
  QM_RETURN(ret);
}

int QuvMedia_setVideoPreviewViewer(void* handle, void* window) {
  QM_BEGIN("handle:%p, window:%p", handle, window);
  QuvLiveEngine* live = Live(handle);
  if (live == nullptr) return -1;
  // No separate error line here: a failure shows only in the result passed to the closing trace.
  QM_RETURN(live->setPreviewViewer(window));
}

// The camera is the only source a live stream publishes.
int QuvMedia_SetLiveVideoSource(void* handle, int source) {
  // Both arguments are traced and otherwise unused, so even a null handle gets 0.
  QM_BEGIN("handle:%p, source:%d", handle, source);
  QM_RETURN(0);
}

int QuvMedia_enableLiveStreamBeauty(void* handle) {
  QM_BEGIN("handle:%p", handle);
  // The result is 0 even when the handle names no engine, so it does not tell the caller that the
  // effect is on.
  if (QuvLiveEngine* live = Live(handle)) live->enableBeauty(true);
  QM_RETURN(0);
}

int QuvMedia_disableLiveStreamBeauty(void* handle) {
  QM_BEGIN("handle:%p", handle);
  // As with enabling, a dead handle is passed over and still gives 0.
  if (QuvLiveEngine* live = Live(handle)) live->enableBeauty(false);
  QM_RETURN(0);
}

}  // extern "C"
