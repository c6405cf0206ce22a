// What the exports whose families are not yet over the engine keep:
// recordings and the live engine, under one
// lock. Devices come from platform/devices. Each family moves its state to
// the engine when its own work lands.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "QuvMedia.h"
#include "QuvMediaExport.h"
#include "devices/VirtualDevices.h"
#include "webrtc/vie_watermark.h"

namespace quvmedia {

struct LeastLive {
  bool playing = false;
  bool pushing = false;
  LiveStatusCallback callback = nullptr;
};

struct Least {
  std::mutex lock;
  LeastLive* live = nullptr;
  bool recordingMicrophone = false, recordingSendVoice = false;
  std::set<int> recordingLocal, recordingRemote;  // video channel ids
};

Least& L();

void CopyText(char* out, int size, const std::string& text);
bool Writable(const char* name);
bool Readable(const char* name);
// Whether the voice engine holds channel `id`.
bool VoiceChannelExists(int id);
// Whether the video engine holds channel `id`.
bool VideoChannelExists(int id);
// The watermark description in the kit's record and back.
vantor_rtc::WaterMarkInfo ToKit(const WaterMarkInfo& from);
WaterMarkInfo FromKit(const vantor_rtc::WaterMarkInfo& from);
// A text argument for a trace line.
inline const char* Txt(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace quvmedia

#define QM_VOICE_EXPORT(...)                                                          \
  QM_BEGIN(__VA_ARGS__);                                                              \
  if (!::quvmedia::VoiceReady(QM_AT)) return kQuvMediaNotInitialised;                 \
  ::quvmedia::Least& e = ::quvmedia::L();                                             \
  std::lock_guard<std::mutex> guard(e.lock)
#define QM_VIDEO_EXPORT(...)                                                          \
  QM_BEGIN(__VA_ARGS__);                                                              \
  if (!::quvmedia::VideoReady(QM_AT)) return kQuvMediaNotInitialised;                 \
  ::quvmedia::Least& e = ::quvmedia::L();                                             \
  std::lock_guard<std::mutex> guard(e.lock)
#define QM_RETURN(value) return ::quvmedia::End(QM_AT, (value))
