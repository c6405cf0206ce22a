/*
 * Answers small questions for the export code: it copies text into caller buffers, tests files by
 * opening them and tests channels by asking the engine for their SSRC. The extern "C" half turns
 * the host's plain arrays into vectors of strings and modes, then moves each finished list into
 * the devices module. Capture state goes the other way, read from the video engine into whichever
 * outputs the caller supplied.
 */
#include "QuvMediaLeast.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "QuvMediaEngine.h"

namespace quvmedia {

// The size counts the terminator: "abcdef" with size 4 copies 3 bytes and ends as "abc".
void CopyText(char* out, int size, const std::string& text) {
  // Without this test a size of 0 would become -1 and turn into a huge size_t below.
  if (out == nullptr || size <= 0) return;
  const size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

bool Writable(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  // Append mode keeps existing content, but creates the file when it is absent.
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

bool VoiceChannelExists(int id) {
  Part<vantor_rtc::VoERTP_RTCP> rtp(Voe());
  unsigned int ssrc = 0;
  return rtp && rtp->GetLocalSSRC(id, ssrc) == 0;
}

bool VideoChannelExists(int id) {
  Part<vantor_rtc::ViERTP_RTCP> rtp(Vie());
  unsigned int ssrc = 0;
  return rtp && rtp->GetLocalSSRC(id, ssrc) == 0;
}

}  // namespace quvmedia

using namespace quvmedia;

namespace {

std::vector<devices::AudioDevice> AudioList(const QuvMediaHostAudioDevice* list, int count) {
  std::vector<devices::AudioDevice> out;
  for (int i = 0; list != nullptr && i < count; ++i) {
    devices::AudioDevice d;
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    d.name = list[i].name != nullptr ? list[i].name : "";
    d.guid = list[i].guid != nullptr ? list[i].guid : "";
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

extern "C" {

// A null array or a count of 0 hands over an empty list.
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

bool QuvMediaHost_CaptureState(int capture_id, bool* capturing, int* filter, WaterMarkInfo* watermark) {
  Part<vantor_rtc::ViECapture> capture(Vie());
  vantor_rtc::CaptureCapability capability;
  if (!capture || capture->GetCaptureDeviceCapability(capture_id, capability) != 0) return false;
  if (capturing != nullptr) *capturing = capture->IsCapturing(capture_id);
  if (filter != nullptr) capture->GetVideoFilter(capture_id, *filter);
  if (watermark != nullptr) {
    vantor_rtc::WaterMarkInfo installed{};
    // A failed watermark read returns false after capturing and filter may already have been
    // written.
    if (capture->GetWaterMark(capture_id, installed) != 0) return false;
    *watermark = FromKit(installed);
  }
  return true;
}

}  // extern "C"
