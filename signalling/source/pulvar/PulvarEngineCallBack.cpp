/*
 * Turns the telemetry of the media kit and the media engine into the library's media and key
 * events, and serves the library's own calls to send bytes and fetch statistics. The constructor
 * registers the kit's two frame functions, two relay functions and one engine function; the
 * destructor withdraws them. Kit callbacks go through the object, while engine callbacks reach the
 * free function rtcAVCallBack, which needs no instance. The last statistics report is the one
 * piece of state guarded by a lock.
 */
#include "pulvar/PulvarEngineCallBack.h"

#include <string>

#include "QorClient/QorClient.h"
#include "QuvMedia.h"
#include "pulvar/KitRecordRelay.h"
#include "pulvar/PulvarHelper.h"

namespace pulvarsdk {
namespace {

// Kit events below this code are dropped by eventTrackingCallBack; the next constant splits the
// rest into two module names.
constexpr int kFirstForwardedKitCode = 2001000;
constexpr int kFirstRtmpKitCode = 2002000;

// Reads w[0] and w[2] to w[7], so the record behind w must hold at least eight 32-bit words; w[1]
// is passed over, and text2 and text3 are left as constructed.
AudioFrame EngineAudioFrame(const int32_t* w) {
  AudioFrame frame;
  frame.text1 = std::to_string(w[0]);
  for (int i = 0; i < 6; ++i) frame.values[i] = w[2 + i];
  return frame;
}

// Needs seven words: w[0], then w[2] and w[3] joined into one 64-bit value, then w[4] to w[6].
VideoFrame EngineVideoFrame(const int32_t* w) {
  VideoFrame frame;
  frame.text1 = std::to_string(w[0]);
  // Going through uint32_t stops the low word's sign from spreading into the high half: w[2] = -1
  // with w[3] = 0 gives 4294967295, not -1.
  frame.value64 = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(w[2])) |
                                       (static_cast<uint64_t>(static_cast<uint32_t>(w[3])) << 32));
  for (int i = 0; i < 3; ++i) frame.values[i] = w[4 + i];
  return frame;
}

// The line argument is a literal reported with the event; it does not follow edits to this source.
void EngineKeyEvent(int line, int code, const std::string& extra) {
  PulvarHelper::SendPulvarEvent("QorUikit", "interactive", "pulvarsdk::rtcAVCallBack", line, "", code, 0, "", extra);
}

std::string DeviceExtra(int32_t device) { return "{\"deviceid\":" + std::to_string(device) + "}"; }

std::string DeviceResultExtra(int32_t device, int32_t result) {
  return "{\"deviceid\":" + std::to_string(device) + ",\"result\":" + std::to_string(result) + "}";
}

}  // namespace

PulvarEngineCallBack::PulvarEngineCallBack() {
  // The lambdas hold a bare this, so the registrations made here must not outlive the object.
  audio_frame_ = [this](const morva_pulvar::AudioFrameMatedata& m) { rtmpAudioCallBack(m); };
  video_frame_ = [this](const morva_pulvar::VideoFrameMatedata& m) { rtmpVideoCallBack(m); };
  morva_media_kit::MorvaMediaKit::SetPulvarCallback(morva_pulvar::MorvaPulvarCallback{audio_frame_, video_frame_});
  relay_token_ = KitRecordRelay::Add(
      [this](morva_media_kit::MorvaPlayerStatistics& statistics) { playerStatisticsCallBack(statistics); },
      [this](morva_media_kit::MorvaEventTracking event) { eventTrackingCallBack(event); });
  QuvMedia_set_meida_pulvar_callback(&rtcAVCallBack);
}

PulvarEngineCallBack::~PulvarEngineCallBack() {
  // The kit's frame pair and the relay would otherwise call a gone object;
  // the media engine keeps rtcAVCallBack, which needs none.
  KitRecordRelay::Remove(relay_token_);
  morva_media_kit::MorvaMediaKit::SetPulvarCallback(morva_pulvar::MorvaPulvarCallback{});
  audio_frame_ = nullptr;
  video_frame_ = nullptr;
  QuvMedia_set_meida_pulvar_callback(nullptr);
}

// Null data is refused like a short length. The client number stays in a local, so the caller gets
// just the send call's result.
int PulvarEngineCallBack::sendData(const char* data, int length, int) {
  if (length < 1 || data == nullptr) return 0;
  uint32_t clientno = 0;
  return qorSendRouteMessage(&clientno, kProtoType, kMsgType, data, static_cast<uint32_t>(length), nullptr, false,
                             -1, false);
}

std::vector<char> PulvarEngineCallBack::getMediaStatistics() {
  char caller[128] = {};
  void* report = nullptr;
  int length = 0;
  const int result = QuvMedia_getStatsReports(0, caller, &report, &length);
  // The engine is asked before the lock is taken; the lock then spans both the store and the copy
  // returned, so concurrent callers each get the report they fetched.
  std::lock_guard<std::mutex> guard(statistics_lock_);
  if (result >= 0 && report != nullptr && length > 0) {
    const char* bytes = static_cast<const char*>(report);
    statistics_.assign(bytes, bytes + length);
  } else {
    // A failed or empty query drops the previous report, so an old one is not handed out as new.
    statistics_.clear();
  }
  // Every report handed out goes back, even one without bytes.
  if (report != nullptr) QuvMedia_deletePbData(report);
  return statistics_;
}

void PulvarEngineCallBack::rtmpAudioCallBack(const morva_pulvar::AudioFrameMatedata& m) {
  AudioFrame frame;
  frame.text1 = m.label;
  frame.text2 = m.userId;
  frame.text3 = std::to_string(static_cast<int32_t>(m.role));
  // The order is that of the event's six values; the first-frame flag travels last, as 1 or 0.
  const int64_t tail[6] = {m.pts, m.value1, m.value2, m.value3, m.firstFrameDelay, m.firstFrame ? 1 : 0};
  for (int i = 0; i < 6; ++i) frame.values[i] = static_cast<int32_t>(tail[i]);
  MediaEvent::onRemoteAudioFrameRecv(frame);
}

void PulvarEngineCallBack::rtmpVideoCallBack(const morva_pulvar::VideoFrameMatedata& m) {
  // A first frame yields two events: this key event with its delay, then the ordinary frame event
  // below.
  if (m.firstFrame) {
    PulvarHelper::SendPulvarEvent("QorUikit", "interactive", "pulvarsdk::PulvarEngineCallBack::rtmpVideoCallBack", 125,
                                  "", 2002018, 0, "",
                                  "{\"firstframetm\":\"" + std::to_string(m.firstFrameDelay) + "\"}");
  }
  VideoFrame frame;
  frame.text1 = m.label;
  frame.text2 = m.userId;
  frame.text3 = std::to_string(static_cast<int32_t>(m.role));
  frame.value64 = m.pts;
  frame.values[0] = m.value1;
  frame.values[1] = m.value2;
  frame.values[2] = m.value3;
  MediaEvent::onRemoteVideoFrameRecv(frame);
}

void PulvarEngineCallBack::playerStatisticsCallBack(morva_media_kit::MorvaPlayerStatistics& s) {
  PlayerStatistics statistics;
  // Index 6 is a fixed 0 that keeps the later values in their places; the sync time travels apart
  // in value64.
  const int32_t values[9] = {s.videoWidth,   s.videoHeight, s.videoDecodeFramerate, s.videoRenderFramerate,
                             s.audioSamplerate, s.playCacheLen, 0, s.videoBps, s.reserved};
  for (int i = 0; i < 9; ++i) statistics.values[i] = values[i];
  statistics.value64 = s.syncTime;
  MediaEvent::OnPlayerStatistics(std::to_string(s.streamId), statistics);
}

void PulvarEngineCallBack::eventTrackingCallBack(morva_media_kit::MorvaEventTracking event) {
  // For example, 2000999 is dropped, 2001500 goes out as "morva_ffplay" and 2002000 as
  // "morva_rtmp".
  if (event.code < kFirstForwardedKitCode) return;
  KeyEvent::sendEvent("morva_media_kit", event.code < kFirstRtmpKitCode ? "morva_ffplay" : "morva_rtmp",
                      event.source != nullptr ? event.source : "", event.kind, "morva", event.code, 0, "",
                      event.message != nullptr ? event.message : "");
}

int rtcAVCallBack(int type, void* data) {
  // This check comes before the switch, so a null record also stops types 12 to 15, which read
  // nothing from it.
  if (data == nullptr) return 0;
  const auto* w = static_cast<const int32_t*>(data);
  switch (type) {
    case 0: MediaEvent::onRemoteAudioFrameRecv(EngineAudioFrame(w)); break;
    case 1: MediaEvent::onRemoteVideoFrameRecv(EngineVideoFrame(w)); break;
    case 2: MediaEvent::onLocalAudioFrameSend(EngineAudioFrame(w)); break;
    case 3: MediaEvent::onLocalVideoFrameSend(EngineVideoFrame(w)); break;
    case 12: EngineKeyEvent(67, 3020021, ""); break;
    case 13: EngineKeyEvent(71, 3020020, ""); break;
    case 14: EngineKeyEvent(75, 3020031, ""); break;
    case 15: EngineKeyEvent(79, 3020036, ""); break;
    // Types 16, 17 and 20 read one word of the record; 18 and 19 read two.
    case 16: EngineKeyEvent(86, 3020037, DeviceExtra(w[0])); break;
    case 17: EngineKeyEvent(93, 3020038, DeviceExtra(w[0])); break;
    case 18: EngineKeyEvent(100, 3020035, DeviceResultExtra(w[0], w[1])); break;
    case 19: EngineKeyEvent(107, 3020034, DeviceResultExtra(w[0], w[1])); break;
    case 20: EngineKeyEvent(115, 3020039, "{\"brightness\":" + std::to_string(w[0]) + "}"); break;
    default: break;
  }
  return 0;
}

}  // namespace pulvarsdk
