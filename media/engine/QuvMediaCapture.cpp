// Cameras, snapshots and rendering, in their least form over the virtual
// cameras' list.
#include <cstdlib>
#include <cstring>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;

namespace {

// Replaces the engine's one snapshot buffer; the previous picture's pointer
// is invalid afterwards. A failed snapshot leaves buffer and outputs alone.
int TakeSnapshot(bool ok, unsigned char** data, int* length, int* width, int* height) {
  if (!ok || data == nullptr || length == nullptr || width == nullptr || height == nullptr) return -1;
  // No frame source yet: a zeroed 320x240 I420 picture.
  const int w = 320, h = 240;
  const size_t size = static_cast<size_t>(w) * h * 3 / 2;
  auto* picture = static_cast<unsigned char*>(std::calloc(size, 1));
  if (picture == nullptr) return -1;
  EngineState& s = State();
  std::free(s.snapshot);
  s.snapshot = picture;
  s.snapshotSize = size;
  *data = picture;
  *length = static_cast<int>(size);
  *width = w;
  *height = h;
  return 0;
}

}  // namespace

extern "C" {

int QuvMdeia_num_of_capture_devices() {
  QM_VIDEO_EXPORT();
  QM_RETURN(static_cast<int>(devices::Cameras().size()));
}

int QuvMedia_get_capture_device(int index, char* name, int name_length, char* unique_id, int id_length) {
  QM_BEGIN("index:%d", index);
  if (name == nullptr || unique_id == nullptr) QM_RETURN(kQuvMediaNoPart);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  const std::vector<devices::Camera> cameras = devices::Cameras();
  if (index < 0 || index >= static_cast<int>(cameras.size())) QM_RETURN(-1);
  CopyText(name, name_length, cameras[index].name);
  CopyText(unique_id, id_length, cameras[index].uniqueId);
  QM_RETURN(0);
}

int QuvMedia_allocate_capture_device(const char* unique_id, int id_length, int* capture_id) {
  QM_VIDEO_EXPORT("unique id:%.*s", id_length > 0 && unique_id != nullptr ? id_length : 0, Txt(unique_id));
  devices::Camera camera;
  if (!CameraById(unique_id, id_length, &camera) || capture_id == nullptr) QM_RETURN(-1);
  const int id = e.nextId++;
  e.captures[id].uniqueId = camera.uniqueId;
  *capture_id = id;
  QM_RETURN(0);
}

int QuvMedia_num_of_capabilities(const char* unique_id, int id_length) {
  QM_VIDEO_EXPORT();
  devices::Camera camera;
  QM_RETURN(CameraById(unique_id, id_length, &camera) ? static_cast<int>(camera.modes.size()) : -1);
}

int QuvMedia_get_capture_capability(const char* unique_id, int id_length, int index,
                                    QuvMediaCaptureCapability* capability) {
  QM_VIDEO_EXPORT("index:%d", index);
  devices::Camera camera;
  if (!CameraById(unique_id, id_length, &camera) || capability == nullptr || index < 0 ||
      index >= static_cast<int>(camera.modes.size())) {
    QM_RETURN(-1);
  }
  capability->width = camera.modes[index].width;
  capability->height = camera.modes[index].height;
  capability->maxfps = camera.modes[index].maxFps;
  QM_RETURN(0);
}

int QuvMedia_start_capture(int capture_id, int width, int height, int max_frame_rate) {
  QM_VIDEO_EXPORT("capture id:%d, %dx%d, max fps:%d", capture_id, width, height, max_frame_rate);
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end() || width <= 0 || height <= 0 || max_frame_rate <= 0) QM_RETURN(-1);
  it->second.capturing = true;
  QM_RETURN(0);
}

int QuvMedia_stop_capture(int capture_id) {
  QM_VIDEO_EXPORT("capture id:%d", capture_id);
  auto it = e.captures.find(capture_id);
  if (it != e.captures.end()) it->second.capturing = false;
  QM_RETURN(0);
}

int QuvMedia_release_capture_device(int capture_id) {
  QM_VIDEO_EXPORT("capture id:%d", capture_id);
  QM_RETURN(e.captures.erase(capture_id) == 1 ? 0 : -1);
}

int QuvMedia_connect_capture_device(int capture_id, int video_channel) {
  QM_VIDEO_EXPORT("capture id:%d, channel:%d", capture_id, video_channel);
  QM_RETURN(e.captures.count(capture_id) == 1 && FindChannel(e, video_channel, true) != nullptr ? 0 : -1);
}

int QuvMedia_iOS_SetVideoFilter(int capture_id, int filter_type) {
  QM_BEGIN("capture id:%d, filter:%d", capture_id, filter_type);
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end()) QM_RETURN(-1);
  it->second.filter = filter_type;
  QM_RETURN(0);
}

int QuvMedia_set_watermark(int capture_id, WaterMarkInfo watermark, int width, int height) {
  QM_BEGIN("capture id:%d, %dx%d", capture_id, width, height);
  if (Vie() == nullptr) {
    MissingPartLine(QM_AT, "ViECapture", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end()) QM_RETURN(-1);
  if (watermark.flag != 0 && watermark.flag != 1) QM_RETURN(0);  // sets nothing
  watermark.text[sizeof(watermark.text) - 1] = '\0';
  it->second.watermark = watermark;
  it->second.hasWatermark = true;
  QM_RETURN(0);
}

int QuvMedia_get_local_video_snapshot(int capture_id, unsigned char** data, int* length, int* width, int* height) {
  QM_VIDEO_EXPORT("capture id:%d", capture_id);
  auto it = e.captures.find(capture_id);
  QM_RETURN(TakeSnapshot(it != e.captures.end() && it->second.capturing, data, length, width, height));
}

int QuvMedia_get_remote_video_snapshot(int video_channel, unsigned char** data, int* length, int* width,
                                       int* height) {
  QM_VIDEO_EXPORT("channel:%d", video_channel);
  QM_RETURN(TakeSnapshot(FindChannel(e, video_channel, true) != nullptr, data, length, width, height));
}

int QuvMedia_save_local_video_snapshot(int capture_id, const char* file_path) {
  QM_VIDEO_EXPORT("capture id:%d, file:%s", capture_id, Txt(file_path));
  auto it = e.captures.find(capture_id);
  QM_RETURN(it != e.captures.end() && it->second.capturing && Writable(file_path) ? 0 : -1);
}

int QuvMedia_save_remote_video_snapshot(int video_channel, const char* file_path) {
  QM_VIDEO_EXPORT("channel:%d, file:%s", video_channel, Txt(file_path));
  QM_RETURN(FindChannel(e, video_channel, true) != nullptr && Writable(file_path) ? 0 : -1);
}

int QuvMedia_add_render(int channel, void* window, int mode) {
  QM_VIDEO_EXPORT("channel:%d, window:%p, mode:%d", channel, window, mode);
  QM_RETURN(FindChannel(e, channel, true) != nullptr && window != nullptr ? 0 : -1);
}

int QuvMedia_stop_render(int channel, int capture_id) {
  QM_BEGIN("channel:%d, capture id:%d", channel, capture_id);
  QM_RETURN(0);
}

int QuvMedia_set_local_video_window(int capture_id, void* window) {
  QM_VIDEO_EXPORT("capture id:%d, window:%p", capture_id, window);
  QM_RETURN(e.captures.count(capture_id) == 1 ? 0 : -1);
}

}  // extern "C"
