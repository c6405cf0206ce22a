#include "QuvMediaCallLeast.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

namespace quvmedia {

template <>
struct PartTraits<vantor_rtc::VoEEncryption> {
  static constexpr const char* kName = "VoEEncryption";
  static constexpr int kMissing = kQuvMediaRefused;
  static constexpr bool kGetFailedWording = false;
};
template <>
struct PartTraits<vantor_rtc::ViEEncryption> {
  static constexpr const char* kName = "ViEEncryption";
  static constexpr int kMissing = kQuvMediaRefused;
  static constexpr bool kGetFailedWording = false;
};

}  // namespace quvmedia

using namespace quvmedia;
using vantor_rtc::ViEEncryption;
using vantor_rtc::VoEEncryption;

namespace {

// A voice export that only registers a callback: 0 once the engine exists.
int VoiceRegistration(const char* fn, int line) {
  if (!VoiceReady(fn, line)) return kQuvMediaNotInitialised;
  return End(fn, line, 0);
}

int VideoRegistration(const char* fn, int line) {
  if (!VideoReady(fn, line)) return kQuvMediaNotInitialised;
  return End(fn, line, 0);
}

template <typename F>
const void* Fn(F f) {
  return reinterpret_cast<const void*>(f);
}

}  // namespace

extern "C" {

bool QuvMedia_get_recording_status() {
  QM_BEGIN();
  // Nothing records through this form.
  End(QM_AT, 0);
  return false;
}

int QuvMedia_reset_audio_device() {
  QM_BEGIN();
  return VoiceRegistration(QM_AT);
}

int QuvMedia_Check_Record_Permission(bool* permitted) {
  QM_BEGIN("permitted:%p", static_cast<void*>(permitted));
  if (permitted != nullptr) *permitted = true;
  QM_RETURN(0);
}

int QuvMedia_set_key_frame_request_cb(int channel, bool flag, QuvMediaKeyFrameRequestCallback callback) {
  QM_BEGIN("channel:%d, flag:%d, callback:%p", channel, flag, Fn(callback));
  return VideoRegistration(QM_AT);
}

int QuvMedia_set_dtmf_cb(int channel, QuvMediaDtmfCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VoiceRegistration(QM_AT);
}

int QuvMedia_set_media_packet_timeout_cb(int channel, QuvMediaPacketTimeoutCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VoiceRegistration(QM_AT);
}

int QuvMedia_set_audio_data_cb(int channel, QuvMediaDataCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VoiceRegistration(QM_AT);
}

int QuvMedia_set_pcm_audio_data_cb(int channel, QuvMediaDataCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VoiceRegistration(QM_AT);
}

int QuvMedia_set_stun_cb(int channel, QuvMediaStunCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VoiceRegistration(QM_AT);
}

int QuvMedia_set_voe_cb(int id, QuvMediaVoeErrorCallback callback) {
  QM_BEGIN("id:%d, callback:%p", id, Fn(callback));
  return VoiceRegistration(QM_AT);
}

int QuvMedia_set_soundcard_on_cb(QuvMediaSoundcardCallback callback) {
  QM_BEGIN("callback:%p", Fn(callback));
  return VoiceRegistration(QM_AT);
}

int QuvMedia_setQuvMedia_ConferenceParticipantCallback(int channel, QuvMediaParticipantCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VoiceRegistration(QM_AT);
}

int QuvMedia_setQuvMedia_ConferenceParticipantCallbackTimeInterVal(int channel, int interval) {
  QM_BEGIN("channel:%d, interval:%d", channel, interval);
  return VoiceRegistration(QM_AT);
}

int QuvMedia_init_srtp_audio(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEEncryption>(QM_AT, Voe(), "init srtp", [&](VoEEncryption* e) { return e->InitSrtp(channel); });
}

int QuvMedia_shutdown_srtp_audio(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEEncryption>(QM_AT, Voe(), "shutdown srtp",
                             [&](VoEEncryption* e) { return e->ShutdownSrtp(channel); });
}

// Key texts never reach the trace.
int QuvMedia_enable_srtp_send_audio(int channel, int suite, const char* key) {
  QM_BEGIN("channel:%d, suite:%d", channel, suite);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEEncryption>(QM_AT, Voe(), "enable srtp send",
                             [&](VoEEncryption* e) { return e->EnableSRTPSend(channel, suite, key); });
}

int QuvMedia_enable_srtp_recv_audio(int channel, int suite, const char* key) {
  QM_BEGIN("channel:%d, suite:%d", channel, suite);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEEncryption>(QM_AT, Voe(), "enable srtp receive",
                             [&](VoEEncryption* e) { return e->EnableSRTPReceive(channel, suite, key); });
}

int QuvMedia_init_srtp_video(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEEncryption>(QM_AT, Vie(), "init srtp", [&](ViEEncryption* e) { return e->InitSrtp(channel); });
}

int QuvMedia_shutdown_srtp_video(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEEncryption>(QM_AT, Vie(), "shutdown srtp",
                             [&](ViEEncryption* e) { return e->ShutdownSrtp(channel); });
}

int QuvMedia_enable_srtp_send_video(int channel, int suite, const char* key) {
  QM_BEGIN("channel:%d, suite:%d", channel, suite);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEEncryption>(QM_AT, Vie(), "enable srtp send",
                             [&](ViEEncryption* e) { return e->EnableSRTPSend(channel, suite, key); });
}

int QuvMedia_enable_srtp_recv_video(int channel, int suite, const char* key) {
  QM_BEGIN("channel:%d, suite:%d", channel, suite);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEEncryption>(QM_AT, Vie(), "enable srtp receive",
                             [&](ViEEncryption* e) { return e->EnableSRTPReceive(channel, suite, key); });
}

int QuvMedia_set_video_conf_cb(int channel, QuvMediaVideoConfCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VideoRegistration(QM_AT);
}

int QuvMedia_set_video_data_cb(int channel, QuvMediaDataCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VideoRegistration(QM_AT);
}

int QuvMedia_set_i420_framecallback(int channel, QuvMediaFrameCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  // The local-frame registrations check the voice engine.
  return VoiceRegistration(QM_AT);
}

int QuvMedia_set_remote_i420_framecallback(int channel, QuvMediaFrameCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VideoRegistration(QM_AT);
}

int QuvMedia_set_local_rgba_frame_callback(int channel, QuvMediaFrameCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VoiceRegistration(QM_AT);
}

int QuvMedia_set_remote_rgba_frame_callback(int channel, QuvMediaFrameCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VideoRegistration(QM_AT);
}

int QuvMedia_set_stun_cb_video(int channel, QuvMediaStunCallback callback) {
  QM_BEGIN("channel:%d, callback:%p", channel, Fn(callback));
  return VideoRegistration(QM_AT);
}

int QuvMedia_set_no_camera_capture_cb(int capture_id, QuvMediaNoCameraCallback callback) {
  QM_BEGIN("capture id:%d, callback:%p", capture_id, Fn(callback));
  QM_RETURN(0);
}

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

int QuvMedia_set_desktop_share_err_code_cb(int capture_id, int video_channel, QuvMediaShareErrorCallback callback) {
  QM_BEGIN("capture id:%d, channel:%d, callback:%p", capture_id, video_channel, Fn(callback));
  return VideoRegistration(QM_AT);
}

int QuvMedia_set_desktop_share_window_change_cb(int capture_id, int video_channel,
                                                QuvMediaShareWindowCallback callback) {
  QM_BEGIN("capture id:%d, channel:%d, callback:%p", capture_id, video_channel, Fn(callback));
  return VideoRegistration(QM_AT);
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
