// The callback exports: observers of this library (the no-camera observer
// registry, the voice engine observer) and the setters that hand the
// application's functions to the engine's channels.
#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"
#include "QuvViECaptureObserver.h"
#include "VoeObserver.h"

using namespace quvmedia;
using vantor_rtc::VoEBase;
using vantor_rtc::ViEBase;
using vantor_rtc::ViECodec;
using vantor_rtc::ViENetwork;

namespace {

// A voice channel setter of the marked group: 0 after a logged failure.
template <class Op>
int VoiceSetter(const char* fn, int line, const char* action, Op&& op) {
  if (!VoiceReady(fn, line)) return kQuvMediaNotInitialised;
  return Call<VoEBase>(fn, line, Voe(), action, std::forward<Op>(op), Result::kZeroAnyway);
}

// A video setter whose result is neither logged nor returned.
template <class I, class Op>
int QuietVideoSetter(const char* fn, int line, Op&& op) {
  if (!VideoReady(fn, line)) return kQuvMediaNotInitialised;
  Part<I> part(Vie());
  if (!part) {
    MissingPartLine(fn, line, PartTraits<I>::kName, PartTraits<I>::kGetFailedWording);
    return End(fn, line, PartTraits<I>::kMissing);
  }
  op(part.get());
  return End(fn, line, 0);
}

template <class Op>
int RemoteFrameSetter(const char* fn, int line, int channel, Op&& op) {
  if (!VideoReady(fn, line)) return kQuvMediaNotInitialised;
  int ret;
  {
    Part<ViEBase> base(Vie());
    if (!base) {
      MissingPartLine(fn, line, "ViEBase", false);
      return End(fn, line, kQuvMediaNoPart);
    }
    ret = op(base.get());
  }
  ApiLine("%s:%d ends with video channelid %d just created...", fn, line, channel);
  return ret;
}

}  // namespace

extern "C" {

int QuvMedia_set_no_camera_capture_cb(int capture_id, QuvMediaNoCameraCallback callback) {
  CaptureObserverRegistry::Instance().Add(capture_id, callback);
  return 0;
}

int QuvMedia_set_voe_cb(int id, QuvMediaVoeCallback callback) {
  QM_BEGIN("id:%d", id);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEBase> base(Voe());
  if (!base) {
    MissingPartLine(QM_AT, "VoEBase", false);
    return End(QM_AT, kQuvMediaNoPart);
  }
  VoeObserver* observer = VoeObserver::Get(true);
  observer->Set(id, callback);
  if (base->RegisterVoiceEngineObserver(*observer) != 0) {
    ErrorLine("%s:%d failed to register voice engine observer", QM_AT);
  }
  return 0;
}

int QuvMedia_Register_voice_engine_observer() { return 0; }

int QuvMedia_DeRegister_voice_engine_observer() {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEBase> base(Voe());
  if (!base) {
    MissingPartLine(QM_AT, "VoEBase", false);
    return End(QM_AT, kQuvMediaNoPart);
  }
  if (base->DeRegisterVoiceEngineObserver() != 0) {
    ErrorLine("%s:%d failed to deregister voice engine observer", QM_AT);
  }
  return End(QM_AT, 0);
}

int QuvMedia_set_dtmf_cb(int channel, QuvMediaDtmfCallback callback) {
  QM_BEGIN("channel:%d", channel);
  return VoiceSetter(QM_AT, "set dtmf callback", [&](VoEBase* b) { return b->SetDtmfCb(channel, callback); });
}

int QuvMedia_set_media_packet_timeout_cb(int channel, QuvMediaTimeoutCallback callback) {
  QM_BEGIN("channel:%d", channel);
  return VoiceSetter(QM_AT, "set media packet timeout callback",
                     [&](VoEBase* b) { return b->SetMediaTimeoutCb(channel, callback); });
}

int QuvMedia_set_stun_cb(int channel, QuvMediaStunCallback callback) {
  QM_BEGIN("channel:%d", channel);
  return VoiceSetter(QM_AT, "set stun callback", [&](VoEBase* b) { return b->SetStunCb(channel, callback); });
}

int QuvMedia_set_audio_data_cb(int channel, QuvMediaDataCallback callback) {
  QM_BEGIN("channel:%d", channel);
  return VoiceSetter(QM_AT, "set audio data callback",
                     [&](VoEBase* b) { return b->SetAudioDataCb(channel, callback); });
}

int QuvMedia_set_pcm_audio_data_cb(int channel, QuvMediaPcmCallback callback) {
  QM_BEGIN("channel:%d", channel);
  return VoiceSetter(QM_AT, "set pcm audio data callback",
                     [&](VoEBase* b) { return b->SetPCMAudioDataCallBack(channel, callback); });
}

int QuvMedia_setQuvMedia_ConferenceParticipantCallback(int channel, QuvMediaParticipantCallback callback) {
  QM_BEGIN("channel:%d", channel);
  return VoiceSetter(QM_AT, "set conference participant callback",
                     [&](VoEBase* b) { return b->SetConferenceParticipantCb(channel, callback); });
}

int QuvMedia_setQuvMedia_ConferenceParticipantCallbackTimeInterVal(int channel, int interval) {
  QM_BEGIN("channel:%d, interval:%d", channel, interval);
  return VoiceSetter(QM_AT, "set conference participant callback interval",
                     [&](VoEBase* b) { return b->SetConferenceParticipantCbInterval(channel, interval); });
}

int QuvMedia_set_soundcard_on_cb(QuvMediaSoundCardCallback callback) {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEBase>(QM_AT, Voe(), "register sound card callback",
                       [&](VoEBase* b) { return b->RegisterSoundCardOnCb(callback); });
}

int QuvMedia_set_stun_cb_video(int channel, QuvMediaStunCallback callback) {
  QM_BEGIN("channel:%d", channel);
  return QuietVideoSetter<ViENetwork>(QM_AT, [&](ViENetwork* n) { return n->setStunCb(channel, callback); });
}

int QuvMedia_set_video_conf_cb(int channel, QuvMediaVideoConfCallback callback) {
  QM_BEGIN("channel:%d", channel);
  return QuietVideoSetter<ViENetwork>(QM_AT, [&](ViENetwork* n) { return n->setVideoConfCb(channel, callback); });
}

int QuvMedia_set_video_data_cb(int channel, QuvMediaDataCallback callback) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(QM_AT, Vie(), "set video data callback",
                          [&](ViENetwork* n) { return n->setVideoDataCb(channel, callback); }, Result::kZeroAnyway);
}

int QuvMedia_set_key_frame_request_cb(int channel, bool flag, QuvMediaKeyFrameRequestCallback callback) {
  QM_BEGIN("channel:%d, flag:%d", channel, flag);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECodec>(QM_AT, Vie(), "set key frame request callback",
                        [&](ViECodec* c) { return c->SetKeyFrameRequestCb(channel, flag, callback); },
                        Result::kZeroAnyway);
}

int QuvMedia_set_i420_framecallback(int channel, QuvMediaI420Callback callback) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECodec>(QM_AT, Vie(), "set i420 frame callback",
                        [&](ViECodec* c) { return c->AddI420FrameCallback(channel, callback); });
}

int QuvMedia_set_local_rgba_frame_callback(int channel, QuvMediaRgbaCallback callback) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECodec>(QM_AT, Vie(), "set local rgba frame callback",
                        [&](ViECodec* c) { return c->AddRGBAFrameCallback(channel, callback); });
}


int QuvMedia_set_remote_i420_framecallback(int channel, QuvMediaI420Callback callback) {
  QM_BEGIN("channel:%d", channel);
  return RemoteFrameSetter(QM_AT, channel,
                           [&](ViEBase* b) { return b->SetRemoteI420FrameCallback(channel, callback); });
}

int QuvMedia_set_remote_rgba_frame_callback(int channel, QuvMediaRgbaCallback callback) {
  QM_BEGIN("channel:%d", channel);
  return RemoteFrameSetter(QM_AT, channel,
                           [&](ViEBase* b) { return b->SetRemoteRGBAFrameCallback(channel, callback); });
}

// The video channel is the user value both callbacks get.
int QuvMedia_set_desktop_share_err_code_cb(int capture_id, int video_channel, QuvMediaShareErrorCallback callback) {
  QM_BEGIN("capture id:%d, channel:%d", capture_id, video_channel);
  return QuietVideoSetter<vantor_rtc::ViEDesktopShare>(
      QM_AT, [&](vantor_rtc::ViEDesktopShare* s) { return s->setCaptureErrCb(capture_id, video_channel, callback); });
}

int QuvMedia_set_desktop_share_window_change_cb(int capture_id, int video_channel,
                                                QuvMediaShareWindowCallback callback) {
  QM_BEGIN("capture id:%d, channel:%d", capture_id, video_channel);
  return QuietVideoSetter<vantor_rtc::ViEDesktopShare>(QM_AT, [&](vantor_rtc::ViEDesktopShare* s) {
    return s->setShareWindowChangeCb(capture_id, video_channel, callback);
  });
}

}  // extern "C"
