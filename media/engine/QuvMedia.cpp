#include "QuvMedia.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct Camera {
  std::string name;
  std::string uniqueId;
  std::vector<QuvMediaCaptureCapability> capabilities;
};
struct AudioDevice {
  std::string name;
  std::string guid;
};

struct CaptureDevice {
  std::string uniqueId;
  bool capturing = false;
  int filter = 0;
  bool hasWatermark = false;
  QuvMediaWatermark watermark{};
  QuvMediaCaptureCapability capability{};
};

struct Channel {
  bool video = false;
  bool receiving = false, playing = false, sending = false, recording = false;
  bool playoutRecording = false;
  void* window = nullptr;
};

struct LiveStream {
  std::string url;
  bool playing = false, pushing = false;
  QuvMediaLiveStatusHandler handler = nullptr;
  void* view = nullptr;
};

struct Engine {
  std::mutex lock;
  bool voice = false;
  bool video = false;
  std::vector<Camera> cameras;
  std::vector<AudioDevice> playout, record;
  std::vector<int32_t> screens;
  int screenWidth = 0, screenHeight = 0;
  std::vector<std::pair<int32_t, std::string>> windows;
  int selectedPlayout = -1, selectedRecord = -1;
  uint32_t speakerVolume = 128, micVolume = 128;
  bool mute = false, loudspeaker = false;
  std::map<int, CaptureDevice> captures;
  std::map<int, Channel> channels;
  std::set<int> shares;
  std::map<int, int> shareSelection;  // share id -> 1 window, 0 screen
  std::map<void*, std::unique_ptr<LiveStream>> streams;
  int nextId = 1;
  std::vector<int32_t> screenList;
  std::vector<QuvMediaWindowEntry> windowList;
  std::vector<unsigned char> snapshot;
  bool recordingMicrophone = false, recordingSendVoice = false, recordingScreen = false;
  std::map<int, bool> recordingVideo;
};

Engine& E() {
  static Engine* engine = new Engine();  // lives for the process: callbacks may outlast any owner
  return *engine;
}

void CopyText(char* out, int size, const std::string& text) {
  if (out == nullptr || size <= 0) return;
  const size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

bool FileWritable(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  FILE* f = std::fopen(name, "ab");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

bool FileReadable(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

Channel* FindChannel(Engine& e, int id, bool video) {
  auto it = e.channels.find(id);
  return it != e.channels.end() && it->second.video == video ? &it->second : nullptr;
}

}  // namespace

#define QM_LOCK_VOICE()                          \
  Engine& e = E();                               \
  std::lock_guard<std::mutex> guard(e.lock);     \
  if (!e.voice) return kQuvMediaNotInitialised
#define QM_LOCK_VIDEO()                          \
  Engine& e = E();                               \
  std::lock_guard<std::mutex> guard(e.lock);     \
  if (!e.video) return kQuvMediaNotInitialised

extern "C" {

int QuvMedia_init() {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  e.voice = e.video = true;
  return 0;
}

int QuvMedia_uninit() {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  e.voice = e.video = false;
  e.captures.clear();
  e.channels.clear();
  e.shares.clear();
  e.shareSelection.clear();
  e.streams.clear();
  e.selectedPlayout = e.selectedRecord = -1;
  e.mute = e.loudspeaker = false;
  e.recordingMicrophone = e.recordingSendVoice = e.recordingScreen = false;
  e.recordingVideo.clear();
  return 0;
}

int QuvMedia_set_android_objects(void*, void*, void*) { return 0; }

int QuvMdeia_num_of_capture_devices() {
  QM_LOCK_VIDEO();
  return static_cast<int>(e.cameras.size());
}

int QuvMedia_get_capture_device(int index, char* name, int name_size, char* unique_id, int id_size) {
  QM_LOCK_VIDEO();
  if (index < 0 || index >= static_cast<int>(e.cameras.size())) return -1;
  CopyText(name, name_size, e.cameras[index].name);
  CopyText(unique_id, id_size, e.cameras[index].uniqueId);
  return 0;
}

static const Camera* CameraById(Engine& e, const char* id) {
  if (id == nullptr) return nullptr;
  for (const auto& c : e.cameras) {
    if (c.uniqueId == id) return &c;
  }
  return nullptr;
}

int QuvMedia_num_of_capabilities(const char* unique_id) {
  QM_LOCK_VIDEO();
  const Camera* c = CameraById(e, unique_id);
  return c == nullptr ? -1 : static_cast<int>(c->capabilities.size());
}

int QuvMedia_get_capture_capability(const char* unique_id, int index, QuvMediaCaptureCapability* out) {
  QM_LOCK_VIDEO();
  const Camera* c = CameraById(e, unique_id);
  if (c == nullptr || out == nullptr || index < 0 || index >= static_cast<int>(c->capabilities.size())) return -1;
  *out = c->capabilities[index];
  return 0;
}

int QuvMedia_allocate_capture_device(const char* unique_id, int* capture_id) {
  QM_LOCK_VIDEO();
  if (CameraById(e, unique_id) == nullptr || capture_id == nullptr) return -1;
  const int id = e.nextId++;
  e.captures[id].uniqueId = unique_id;
  *capture_id = id;
  return 0;
}

int QuvMedia_release_capture_device(int capture_id) {
  QM_LOCK_VIDEO();
  return e.captures.erase(capture_id) == 1 ? 0 : -1;
}

int QuvMedia_start_capture(int capture_id, const QuvMediaCaptureCapability* capability, int) {
  QM_LOCK_VIDEO();
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end() || capability == nullptr) return -1;
  it->second.capturing = true;
  it->second.capability = *capability;
  return 0;
}

int QuvMedia_stop_capture(int capture_id) {
  QM_LOCK_VIDEO();
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end()) return -1;
  it->second.capturing = false;
  return 0;
}

int QuvMedia_is_capturing(int capture_id) {
  QM_LOCK_VIDEO();
  auto it = e.captures.find(capture_id);
  return it != e.captures.end() && it->second.capturing ? 1 : 0;
}

int QuvMedia_set_local_video_window(int capture_id, void*) {
  QM_LOCK_VIDEO();
  return e.captures.count(capture_id) == 1 ? 0 : -1;
}

int QuvMedia_set_watermark(int capture_id, QuvMediaWatermark watermark, int, int) {
  QM_LOCK_VIDEO();
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end()) return -1;
  watermark.text[sizeof(watermark.text) - 1] = '\0';
  if (watermark.flag != 0 && watermark.flag != 1) return 0;  // sets nothing
  it->second.watermark = watermark;
  it->second.hasWatermark = true;
  return 0;
}

int QuvMedia_get_watermark(int capture_id, QuvMediaWatermark* out) {
  QM_LOCK_VIDEO();
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end() || !it->second.hasWatermark || out == nullptr) return -1;
  *out = it->second.watermark;
  return 0;
}

int QuvMedia_set_video_filter(int capture_id, int value) {
  QM_LOCK_VIDEO();
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end()) return -1;
  it->second.filter = value;
  return 0;
}

int QuvMedia_get_video_filter(int capture_id, int* value) {
  QM_LOCK_VIDEO();
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end() || value == nullptr) return -1;
  *value = it->second.filter;
  return 0;
}

static int TakeSnapshot(Engine& e, bool ok, unsigned char** buffer, int* length, int* width, int* height) {
  if (!ok || buffer == nullptr || length == nullptr || width == nullptr || height == nullptr) return -1;
  // No frame source on this machine: a black picture of the capture size.
  const int w = 320, h = 240;
  e.snapshot.assign(static_cast<size_t>(w) * h * 3 / 2, 0);
  *buffer = e.snapshot.data();
  *length = static_cast<int>(e.snapshot.size());
  *width = w;
  *height = h;
  return 0;
}

int QuvMedia_get_local_video_snapshot(int capture_id, unsigned char** buffer, int* length, int* width, int* height) {
  QM_LOCK_VIDEO();
  auto it = e.captures.find(capture_id);
  return TakeSnapshot(e, it != e.captures.end() && it->second.capturing, buffer, length, width, height);
}

int QuvMedia_get_remote_video_snapshot(int video_channel, unsigned char** buffer, int* length, int* width,
                                       int* height) {
  QM_LOCK_VIDEO();
  Channel* c = FindChannel(e, video_channel, true);
  return TakeSnapshot(e, c != nullptr && c->receiving, buffer, length, width, height);
}

int QuvMedia_save_local_video_snapshot(int capture_id, const char* file_name) {
  QM_LOCK_VIDEO();
  auto it = e.captures.find(capture_id);
  return it != e.captures.end() && it->second.capturing && FileWritable(file_name) ? 0 : -1;
}

int QuvMedia_save_remote_video_snapshot(int video_channel, const char* file_name) {
  QM_LOCK_VIDEO();
  Channel* c = FindChannel(e, video_channel, true);
  return c != nullptr && c->receiving && FileWritable(file_name) ? 0 : -1;
}

static int DeviceInfo(const std::vector<AudioDevice>& list, int index, char* name, char* guid) {
  if (index < 0 || index >= static_cast<int>(list.size())) return -1;
  CopyText(name, 128, list[index].name);
  CopyText(guid, 128, list[index].guid);
  return 0;
}

int QuvMedia_get_playout_device_num() {
  QM_LOCK_VOICE();
  return static_cast<int>(e.playout.size());
}

int QuvMedia_get_specified_playout_device_info(int index, char* name, char* guid) {
  QM_LOCK_VOICE();
  return DeviceInfo(e.playout, index, name, guid);
}

int QuvMedia_select_playout_device(int index) {
  QM_LOCK_VOICE();
  if (index < 0 || index >= static_cast<int>(e.playout.size())) return -1;
  e.selectedPlayout = index;
  return 0;
}

int QuvMedia_get_record_device_num() {
  QM_LOCK_VOICE();
  return static_cast<int>(e.record.size());
}

int QuvMedia_get_specified_record_device_info(int index, char* name, char* guid) {
  QM_LOCK_VOICE();
  return DeviceInfo(e.record, index, name, guid);
}

int QuvMedia_select_record_device(int index) {
  QM_LOCK_VOICE();
  if (index < 0 || index >= static_cast<int>(e.record.size())) return -1;
  e.selectedRecord = index;
  return 0;
}

int QuvMedia_get_speaker_volume(uint32_t* volume) {
  QM_LOCK_VOICE();
  if (volume == nullptr) return -1;
  *volume = e.speakerVolume;
  return 0;
}

int QuvMedia_set_speaker_volume(uint32_t volume) {
  QM_LOCK_VOICE();
  if (volume > 255) return -1;
  e.speakerVolume = volume;
  return 0;
}

int QuvMedia_get_mic_volume(uint32_t* volume) {
  QM_LOCK_VOICE();
  if (volume == nullptr) return -1;
  *volume = e.micVolume;
  return 0;
}

int QuvMedia_set_mic_volume(uint32_t volume) {
  QM_LOCK_VOICE();
  if (volume > 255) return -1;
  e.micVolume = volume;
  return 0;
}

int QuvMedia_set_mute_status(bool mute) {
  QM_LOCK_VOICE();
  e.mute = mute;
  return 0;
}

int QuvMedia_get_mute_status(bool* mute) {
  QM_LOCK_VOICE();
  if (mute == nullptr) return -1;
  *mute = e.mute;
  return 0;
}

int QuvMedia_set_loudspeaker_status(bool on) {
  QM_LOCK_VOICE();
  e.loudspeaker = on;
  return 0;
}

int QuvMedia_get_loudpeaker_status(bool* on) {
  QM_LOCK_VOICE();
  if (on == nullptr) return -1;
  *on = e.loudspeaker;
  return 0;
}

int QuvMedia_set_AgcStatus(bool, int) {
  QM_LOCK_VOICE();
  return 0;
}
int QuvMedia_set_EcStatus(bool, int) {
  QM_LOCK_VOICE();
  return 0;
}
int QuvMedia_set_NsStatus(bool, int) {
  QM_LOCK_VOICE();
  return 0;
}

int QuvMedia_create_audio_channel(int* channel) {
  QM_LOCK_VOICE();
  if (channel == nullptr) return -1;
  const int id = e.nextId++;
  e.channels[id].video = false;
  *channel = id;
  return 0;
}

int QuvMedia_delete_audio_channel(int channel) {
  QM_LOCK_VOICE();
  return FindChannel(e, channel, false) != nullptr && e.channels.erase(channel) == 1 ? 0 : -1;
}

#define QM_AUDIO_CHANNEL_OP(name, field, value)          \
  int name(int channel) {                                \
    QM_LOCK_VOICE();                                     \
    Channel* c = FindChannel(e, channel, false);         \
    if (c == nullptr) return -1;                         \
    c->field = value;                                    \
    return 0;                                            \
  }
QM_AUDIO_CHANNEL_OP(QuvMedia_start_receive, receiving, true)
QM_AUDIO_CHANNEL_OP(QuvMedia_stop_receive, receiving, false)
QM_AUDIO_CHANNEL_OP(QuvMedia_start_playout, playing, true)
QM_AUDIO_CHANNEL_OP(QuvMedia_stop_playout, playing, false)
QM_AUDIO_CHANNEL_OP(QuvMedia_start_send, sending, true)
QM_AUDIO_CHANNEL_OP(QuvMedia_stop_send, sending, false)
QM_AUDIO_CHANNEL_OP(QuvMedia_start_record, recording, true)
QM_AUDIO_CHANNEL_OP(QuvMedia_stop_record, recording, false)
QM_AUDIO_CHANNEL_OP(QuvMedia_stop_record_playout, playoutRecording, false)
#undef QM_AUDIO_CHANNEL_OP

int QuvMedia_set_send_destination(int channel, const char* ip, int port) {
  QM_LOCK_VOICE();
  return FindChannel(e, channel, false) != nullptr && ip != nullptr && port > 0 && port < 65536 ? 0 : -1;
}

int QuvMedia_set_local_receiver(int channel, int port) {
  QM_LOCK_VOICE();
  return FindChannel(e, channel, false) != nullptr && port > 0 && port < 65536 ? 0 : -1;
}

int QuvMedia_send_dtmf(int channel, char digit) {
  QM_LOCK_VOICE();
  if (FindChannel(e, channel, false) == nullptr) return -1;
  return std::strchr("0123456789*#ABCD", digit) != nullptr && digit != '\0' ? 0 : -1;
}

int QuvMedia_set_voice_changer(int channel, bool, int, int, int, int) {
  QM_LOCK_VOICE();
  return FindChannel(e, channel, false) != nullptr ? 0 : -1;
}

int QuvMedia_start_rtp_dump(int channel, const char* file_name, int) {
  QM_LOCK_VOICE();
  return e.channels.count(channel) == 1 && FileWritable(file_name) ? 0 : -1;
}

int QuvMedia_stop_rtp_dump(int channel, int) {
  QM_LOCK_VOICE();
  return e.channels.count(channel) == 1 ? 0 : -1;
}

int QuvMedia_start_record_playout(int channel, const char* file_name) {
  QM_LOCK_VOICE();
  Channel* c = FindChannel(e, channel, false);
  if (c == nullptr || !FileWritable(file_name)) return -1;
  c->playoutRecording = true;
  return 0;
}

int QuvMedia_get_media_statistics(int channel, bool video, void* statistics) {
  if (channel == -1) return -1;
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (video ? !e.video : !e.voice) return kQuvMediaNotInitialised;
  if (FindChannel(e, channel, video) == nullptr || statistics == nullptr) return -1;
  // No packets flow on this machine: every counter stays 0. The record
  // is 2 + 8 * 4 bytes with the 16-bit field padded.
  std::memset(statistics, 0, 36);
  return 0;
}

int QuvMedia_get_network_statistic(int channel, int64_t* duration, int64_t* send_sim, int64_t* recv_sim,
                                   int64_t* send_wifi, int64_t* recv_wifi) {
  QM_LOCK_VOICE();
  if (e.channels.count(channel) == 0) return -1;
  for (int64_t* p : {duration, send_sim, recv_sim, send_wifi, recv_wifi}) {
    if (p != nullptr) *p = 0;
  }
  return 0;
}

int QuvMedia_ring_start(const char* file_name, bool, int* channel) {
  QM_LOCK_VOICE();
  if (channel == nullptr || !FileReadable(file_name)) return -1;
  const int id = e.nextId++;
  e.channels[id].playing = true;
  *channel = id;
  return 0;
}

int QuvMedia_ring_stop(int channel) {
  QM_LOCK_VOICE();
  return e.channels.erase(channel) == 1 ? 0 : -1;
}

int QuvMedia_start_record_microphone(const char* file_name) {
  QM_LOCK_VOICE();
  if (!FileWritable(file_name)) return -1;
  e.recordingMicrophone = true;
  return 0;
}

int QuvMedia_stop_record_microphone() {
  QM_LOCK_VOICE();
  if (!e.recordingMicrophone) return -1;
  e.recordingMicrophone = false;
  return 0;
}

int QuvMedia_start_record_send_voice(const char* file_name) {
  QM_LOCK_VOICE();
  if (!FileWritable(file_name)) return -1;
  e.recordingSendVoice = true;
  return 0;
}

int QuvMedia_stop_record_send_voice() {
  QM_LOCK_VOICE();
  if (!e.recordingSendVoice) return -1;
  e.recordingSendVoice = false;
  return 0;
}

int QuvMedia_create_video_channel(int* channel) {
  QM_LOCK_VIDEO();
  if (channel == nullptr) return -1;
  const int id = e.nextId++;
  e.channels[id].video = true;
  *channel = id;
  return 0;
}

int QuvMedia_delete_video_channel(int channel) {
  QM_LOCK_VIDEO();
  return FindChannel(e, channel, true) != nullptr && e.channels.erase(channel) == 1 ? 0 : -1;
}

int QuvMedia_add_render(int channel, void* window) {
  QM_LOCK_VIDEO();
  Channel* c = FindChannel(e, channel, true);
  if (c == nullptr || window == nullptr) return -1;
  c->window = window;
  return 0;
}

int QuvMedia_stop_render(int channel) {
  QM_LOCK_VIDEO();
  Channel* c = FindChannel(e, channel, true);
  if (c == nullptr) return -1;
  c->window = nullptr;
  return 0;
}

int QuvMedia_start_record_remote_video(int video_channel, int, const char* file_name) {
  QM_LOCK_VIDEO();
  if (FindChannel(e, video_channel, true) == nullptr || !FileWritable(file_name)) return -1;
  e.recordingVideo[video_channel] = true;
  return 0;
}

int QuvMedia_stop_record_remote_video(int video_channel) {
  QM_LOCK_VIDEO();
  return e.recordingVideo.erase(video_channel) == 1 ? 0 : -1;
}

int QuvMedia_start_record_local_video(int capture_id, int, const char* file_name) {
  QM_LOCK_VIDEO();
  if (e.captures.count(capture_id) == 0 || !FileWritable(file_name)) return -1;
  e.recordingVideo[-1 - capture_id] = true;
  return 0;
}

int QuvMedia_stop_record_local_video(int capture_id) {
  QM_LOCK_VIDEO();
  return e.recordingVideo.erase(-1 - capture_id) == 1 ? 0 : -1;
}

int QuvMedia_start_record_screen(int, const char* file_name, int, int, int screen, int, int, int, int) {
  QM_LOCK_VIDEO();
  if (screen < 0 || screen >= static_cast<int>(e.screens.size()) || !FileWritable(file_name)) return -1;
  e.recordingScreen = true;
  return 0;
}

int QuvMedia_stop_record_screen() {
  QM_LOCK_VIDEO();
  if (!e.recordingScreen) return -1;
  e.recordingScreen = false;
  return 0;
}

int QuvMedia_allocate_desktop_capture(int* share_id) {
  QM_LOCK_VIDEO();
  if (share_id == nullptr) return -1;
  const int id = e.nextId++;
  e.shares.insert(id);
  *share_id = id;
  return 0;
}

int QuvMedia_release_desktop_capture(int share_id) {
  QM_LOCK_VIDEO();
  e.shareSelection.erase(share_id);
  return e.shares.erase(share_id) == 1 ? 0 : -1;
}

int QuvMedia_get_screen_list(int share_id, int32_t** list) {
  QM_LOCK_VIDEO();
  if (list == nullptr || e.shares.count(share_id) == 0) return -1;
  e.screenList = e.screens;
  *list = e.screenList.empty() ? nullptr : e.screenList.data();
  return static_cast<int>(e.screenList.size());
}

int QuvMedia_get_window_list(int share_id, QuvMediaWindowEntry** list) {
  QM_LOCK_VIDEO();
  if (list == nullptr || e.shares.count(share_id) == 0) return -1;
  e.windowList.clear();
  for (const auto& w : e.windows) {
    QuvMediaWindowEntry entry{};
    entry.id = w.first;
    // The title field is a byte array, not a C text: no NUL is kept.
    std::memcpy(entry.title, w.second.data(), w.second.size() < 32 ? w.second.size() : 32);
    e.windowList.push_back(entry);
  }
  *list = e.windowList.empty() ? nullptr : e.windowList.data();
  return static_cast<int>(e.windowList.size());
}

int QuvMedia_select_screen(int share_id, int64_t id) {
  QM_LOCK_VIDEO();
  if (e.shares.count(share_id) == 0) return -1;
  for (int32_t s : e.screens) {
    if (s == id) {
      e.shareSelection[share_id] = 0;
      return 0;
    }
  }
  return -1;
}

int QuvMedia_select_window(int share_id, int64_t id) {
  QM_LOCK_VIDEO();
  if (e.shares.count(share_id) == 0) return -1;
  for (const auto& w : e.windows) {
    if (w.first == id) {
      e.shareSelection[share_id] = 1;
      return 0;
    }
  }
  return -1;
}

int QuvMedia_get_desktop_capture_size(int share_id, int* width, int* height) {
  QM_LOCK_VIDEO();
  if (e.shares.count(share_id) == 0 || width == nullptr || height == nullptr) return -1;
  if (e.shareSelection.count(share_id) == 0 || e.screenWidth <= 0 || e.screenHeight <= 0) return -1;
  *width = e.screenWidth;
  *height = e.screenHeight;
  return 0;
}

int QuvMedia_stop_desktop_capture(int share_id) {
  QM_LOCK_VIDEO();
  return e.shares.count(share_id) == 1 ? 0 : -1;
}

int QuvMedia_create_live_stream(void** handle) {
  QM_LOCK_VIDEO();
  if (handle == nullptr) return -1;
  auto stream = std::make_unique<LiveStream>();
  void* key = stream.get();
  e.streams[key] = std::move(stream);
  *handle = key;
  return 0;
}

static LiveStream* FindStream(Engine& e, void* handle) {
  auto it = e.streams.find(handle);
  return it == e.streams.end() ? nullptr : it->second.get();
}

int QuvMedia_release_live_stream(void* handle) {
  QM_LOCK_VIDEO();
  return e.streams.erase(handle) == 1 ? 0 : -1;
}

static bool IsRtmpUrl(const char* url) { return url != nullptr && std::strncmp(url, "rtmp://", 7) == 0 && url[7]; }

int QuvMedia_play_live_stream(void* handle, const char* url, QuvMediaLiveStatusHandler handler) {
  QM_LOCK_VIDEO();
  LiveStream* s = FindStream(e, handle);
  if (s == nullptr || !IsRtmpUrl(url)) return -1;
  s->url = url;
  s->playing = true;
  s->handler = handler;
  return 0;
}

int QuvMedia_push_live_stream(void* handle, const char* url, QuvMediaLiveStatusHandler handler) {
  QM_LOCK_VIDEO();
  LiveStream* s = FindStream(e, handle);
  if (s == nullptr || !IsRtmpUrl(url)) return -1;
  s->url = url;
  s->pushing = true;
  s->handler = handler;
  return 0;
}

int QuvMedia_stop_live_stream(void* handle) {
  QM_LOCK_VIDEO();
  LiveStream* s = FindStream(e, handle);
  if (s == nullptr) return -1;
  s->playing = s->pushing = false;
  return 0;
}

int QuvMedia_set_live_stream_viewer(void* handle, void* view) {
  QM_LOCK_VIDEO();
  LiveStream* s = FindStream(e, handle);
  if (s == nullptr) return -1;
  s->view = view;
  return 0;
}

int QuvMedia_switch_live_stream_camera(void* handle, int camera_index) {
  QM_LOCK_VIDEO();
  if (FindStream(e, handle) == nullptr) return -1;
  return camera_index >= 0 && camera_index < static_cast<int>(e.cameras.size()) ? 0 : -1;
}

int QuvMedia_set_video_profile_live_stream(void* handle, int fps, int, bool, int, int) {
  QM_LOCK_VIDEO();
  return FindStream(e, handle) != nullptr && fps > 0 ? 0 : -1;
}

int QuvMedia_set_live_video_frame_degree(void* handle, int degree) {
  QM_LOCK_VIDEO();
  if (FindStream(e, handle) == nullptr) return -1;
  return degree == 0 || degree == 90 || degree == 180 || degree == 270 ? 0 : -1;
}

int QuvMedia_getStatsReports(int, const char*, uint8_t**, int*) { return kQuvMediaNoStatsCollector; }

void QuvMedia_deletePbData(uint8_t* data) { delete[] data; }

void QuvMediaHost_SetCameras(const QuvMediaHostCamera* cameras, int count) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  e.cameras.clear();
  for (int i = 0; cameras != nullptr && i < count; ++i) {
    Camera c;
    c.name = cameras[i].name ? cameras[i].name : "";
    c.uniqueId = cameras[i].uniqueId ? cameras[i].uniqueId : "";
    for (int k = 0; cameras[i].capabilities != nullptr && k < cameras[i].capabilityCount; ++k) {
      c.capabilities.push_back(cameras[i].capabilities[k]);
    }
    e.cameras.push_back(std::move(c));
  }
}

static void SetAudio(std::vector<AudioDevice>* list, const QuvMediaHostAudioDevice* devices, int count) {
  list->clear();
  for (int i = 0; devices != nullptr && i < count; ++i) {
    list->push_back({devices[i].name ? devices[i].name : "", devices[i].guid ? devices[i].guid : ""});
  }
}

void QuvMediaHost_SetPlayoutDevices(const QuvMediaHostAudioDevice* devices, int count) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  SetAudio(&e.playout, devices, count);
}

void QuvMediaHost_SetRecordDevices(const QuvMediaHostAudioDevice* devices, int count) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  SetAudio(&e.record, devices, count);
}

void QuvMediaHost_SetScreens(const int32_t* ids, int count, int width, int height) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  e.screens.assign(ids, ids + (ids != nullptr && count > 0 ? count : 0));
  e.screenWidth = width;
  e.screenHeight = height;
}

void QuvMediaHost_SetWindows(const QuvMediaHostWindow* windows, int count) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  e.windows.clear();
  for (int i = 0; windows != nullptr && i < count; ++i) {
    e.windows.emplace_back(windows[i].id, windows[i].title ? windows[i].title : "");
  }
}

void QuvMediaHost_ReportLiveStatus(void* handle, int status) {
  QuvMediaLiveStatusHandler handler = nullptr;
  {
    Engine& e = E();
    std::lock_guard<std::mutex> guard(e.lock);
    LiveStream* s = FindStream(e, handle);
    if (s == nullptr || (!s->playing && !s->pushing)) return;
    handler = s->handler;
  }
  if (handler != nullptr) handler(handle, status);
}

}  // extern "C"
