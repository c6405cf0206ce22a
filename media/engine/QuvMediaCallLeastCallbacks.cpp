#include "QuvMediaCallLeastCallbacks.h"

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

int QuvMedia_set_desktop_share_err_code_cb(int capture_id, int video_channel, QuvMediaShareErrorCallback callback) {
  QM_BEGIN("capture id:%d, channel:%d, callback:%p", capture_id, video_channel, Fn(callback));
  return VideoRegistration(QM_AT);
}

int QuvMedia_set_desktop_share_window_change_cb(int capture_id, int video_channel,
                                                QuvMediaShareWindowCallback callback) {
  QM_BEGIN("capture id:%d, channel:%d, callback:%p", capture_id, video_channel, Fn(callback));
  return VideoRegistration(QM_AT);
}

}  // extern "C"
