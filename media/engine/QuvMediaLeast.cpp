#include "QuvMediaLeast.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "QuvMediaEngine.h"

namespace quvmedia {

Least& L() {
  static Least* least = new Least();  // reports may outlast any owner
  return *least;
}

void CopyText(char* out, int size, const std::string& text) {
  if (out == nullptr || size <= 0) return;
  const size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

bool Writable(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  FILE* f = std::fopen(name, "ab");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

bool Readable(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

LeastChannel* FindChannel(Least& e, int id, bool video) {
  auto it = e.channels.find(id);
  return it != e.channels.end() && it->second.video == video ? &it->second : nullptr;
}

bool VoiceChannelExists(int id) {
  Part<vantor_rtc::VoERTP_RTCP> rtp(Voe());
  unsigned int ssrc = 0;
  return rtp && rtp->GetLocalSSRC(id, ssrc) == 0;
}

bool CameraById(const char* id, int length, devices::Camera* out) {
  if (id == nullptr || length <= 0) return false;
  const std::string key(id, strnlen(id, static_cast<size_t>(length)));
  for (auto& c : devices::Cameras()) {
    if (c.uniqueId == key) {
      if (out != nullptr) *out = std::move(c);
      return true;
    }
  }
  return false;
}

void ForgetVoiceState() {
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  for (auto it = e.channels.begin(); it != e.channels.end();) {
    it = it->second.video ? std::next(it) : e.channels.erase(it);
  }
  e.mute = e.loudspeaker = false;
  e.recordingMicrophone = e.recordingSendVoice = false;
}

void ForgetVideoState() {
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  for (auto it = e.channels.begin(); it != e.channels.end();) {
    it = it->second.video ? e.channels.erase(it) : std::next(it);
  }
  e.captures.clear();
  e.shares.clear();
  e.recordingLocal.clear();
  e.recordingRemote.clear();
  e.recordingScreen = false;
}

}  // namespace quvmedia

using namespace quvmedia;

namespace {

std::vector<devices::AudioDevice> AudioList(const QuvMediaHostAudioDevice* list, int count) {
  std::vector<devices::AudioDevice> out;
  for (int i = 0; list != nullptr && i < count; ++i) {
    devices::AudioDevice d;
    d.name = list[i].name != nullptr ? list[i].name : "";
    d.guid = list[i].guid != nullptr ? list[i].guid : "";
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

extern "C" {

void QuvMediaHost_SetCameras(const QuvMediaHostCamera* cameras, int count) {
  std::vector<devices::Camera> list;
  for (int i = 0; cameras != nullptr && i < count; ++i) {
    devices::Camera c;
    c.name = cameras[i].name != nullptr ? cameras[i].name : "";
    c.uniqueId = cameras[i].uniqueId != nullptr ? cameras[i].uniqueId : "";
    for (int k = 0; cameras[i].capabilities != nullptr && k < cameras[i].capabilityCount; ++k) {
      const QuvMediaCaptureCapability& cap = cameras[i].capabilities[k];
      c.modes.push_back({cap.width, cap.height, cap.maxfps});
    }
    list.push_back(std::move(c));
  }
  devices::SetCameras(std::move(list));
}

void QuvMediaHost_SetPlayoutDevices(const QuvMediaHostAudioDevice* list, int count) {
  devices::SetSpeakers(AudioList(list, count));
}

void QuvMediaHost_SetRecordDevices(const QuvMediaHostAudioDevice* list, int count) {
  devices::SetMicrophones(AudioList(list, count));
}

void QuvMediaHost_SetScreens(const int32_t* ids, int count, int width, int height) {
  devices::Screens screens;
  if (ids != nullptr && count > 0) screens.ids.assign(ids, ids + count);
  screens.width = width;
  screens.height = height;
  devices::SetScreens(std::move(screens));
}

void QuvMediaHost_SetWindows(const QuvMediaHostWindow* windows, int count) {
  std::vector<devices::Window> list;
  for (int i = 0; windows != nullptr && i < count; ++i) {
    list.push_back({windows[i].id, windows[i].title != nullptr ? windows[i].title : ""});
  }
  devices::SetWindows(std::move(list));
}

void QuvMediaHost_ReportLiveStatus(int status) {
  LiveStatusCallback callback = nullptr;
  {
    Least& e = L();
    std::lock_guard<std::mutex> guard(e.lock);
    if (e.live == nullptr || (!e.live->playing && !e.live->pushing)) return;
    callback = e.live->callback;
  }
  if (callback != nullptr) callback(status);
}

bool QuvMediaHost_CaptureState(int capture_id, bool* capturing, int* filter, WaterMarkInfo* watermark) {
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end()) return false;
  if (capturing != nullptr) *capturing = it->second.capturing;
  if (filter != nullptr) *filter = it->second.filter;
  if (watermark != nullptr) {
    if (!it->second.hasWatermark) return false;
    *watermark = it->second.watermark;
  }
  return true;
}

}  // extern "C"
