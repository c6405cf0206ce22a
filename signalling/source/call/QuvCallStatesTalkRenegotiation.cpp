// Re-negotiation while a call talks: the peer's re-INVITEs and the answers
// to ours, hold and resume, audio/video switches, floor control of the
// dual-stream calls, reconnects and the move of the media to the P2P path.
// The session stays in talk; only its talk sub-state and flags change.
#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineSdpRead.h"
#include "call/Quvcallsession.h"

namespace vantor {

namespace {

// Values of TalkSubStat. A local pause or a peer's hold gives kTalkHeld. A local resume passes
// through kTalkResuming until the peer's answer brings kTalkPlain, while a peer's resume goes to
// kTalkPlain directly.
enum TalkSub {
  kTalkPlain = 0,
  kTalkAudioOnly = 1,
  kTalkVideoPending = 2,
  kTalkHeld = 3,
  kTalkResuming = 4,
  kTalkP2PPending = 5,
  kTalkPolycomShare = 6,
  kTalkCiscoShare = 7,
};

constexpr int kP2PRestartWaitMs = 60000;
// Last argument of the media switch callbacks when a switch comes up during a hold; the other
// calls pass 0 there.
constexpr int kHeldRefusal = 171508;
// Handed to SendInternalError when GetCodecInstVideo has no entry for the negotiated codec.
constexpr int kNoCodecEntry = 171513;
// Camera widths and heights are rounded down to a multiple of this before they go into the codec.
constexpr int kVideoSizeAlignment = 8;
constexpr int kScreenShareMode = 1;
constexpr int kFloorKeyFrameRounds = 3;
constexpr int kCameraWidth = 640;
constexpr int kCameraHeight = 480;
constexpr auto kReconnectPause = std::chrono::milliseconds(500);
constexpr int kAudioMedia = 1;

// Compares the whole text without regard to case: "hold" matches "Hold", "UnHold" does not. An
// empty text matches none of the kinds tested here, which leaves it to the kind.empty() branches.
bool Is(const std::string& text, const char* what) { return strcasecmp(text.c_str(), what) == 0; }

// A resume that the peer has not answered yet still counts as held, so media switches stay refused
// until the answer arrives.
bool Held(int sub) { return sub == kTalkHeld || sub == kTalkResuming; }

void LogCodec(const char* prefix, const QuvMediaVideoCodec& c) {
  QUV_LOG_INFO("%splType=%d,codecType=%d,width=%d ,height=%d,maxfps=%d,startBitrate=%u,minBitrate=%u,maxBitrate=%u\n",
               prefix, c.plType, c.codecType, c.width, c.height, c.maxFramerate, c.startBitrate, c.minBitrate,
               c.maxBitrate);
}

}  // namespace

// The handler's steps, with the session's and the machine's private parts.
struct Quvcallsession::Renegotiation {
  // Selects which SDP builder Answer uses; the rest of the 200 OK is the same for both.
  enum class Kind { kHold, kP2P };

  // Sends a 200 OK with a fresh SDP body. The message owns the body through m_pData, so it must be
  // allocated before the builder fills it through the raw pointer.
  static void Answer(Quvcallsession* s, Kind kind) {
    CallMsg ok = s->MakeEvent(CallMsg_User_200OK);
    ok.m_pData = std::make_unique<SdpSession>();
    if (kind == Kind::kHold) {
      s->m_pCallMod->BuilderTalkingHoldSdpResponse(ok.m_pData.get(), s);
    } else {
      s->m_pCallMod->BuilderTalkingP2PSdpResponse(ok.m_pData.get(), s);
    }
    s->SendEvent(ok, false);
  }

  // Callers pass 0 in with_video to agree to audio alone, which is also how a switch to video is
  // turned down during a hold.
  static void AnswerSwitch(Quvcallsession* s, int with_video) {
    CallMsg ok = s->MakeEvent(CallMsg_User_200OK);
    ok.m_pData = std::make_unique<SdpSession>();
    s->m_pCallMod->BuilderTalkingSwitchCallMediaSdpResponse(ok.m_pData.get(), with_video, s);
    s->SendEvent(ok, false);
  }

  // Returns an invite whose SDP body is allocated but not filled; the caller runs the matching
  // builder on it before sending. Call types above 2 go out as 1, so a type 6 call re-invites as
  // 1, while types 0 to 2 keep their value.
  static CallMsg Reinvite(Quvcallsession* s) {
    CallMsg invite = s->MakeEvent(CallMsg_User_Invite);
    invite.m_CallType = s->m_CallType > 2 ? 1 : s->m_CallType;
    invite.m_disnumber = s->m_disnumber;
    invite.m_pData = std::make_unique<SdpSession>();
    return invite;
  }

  // For messages that need no SDP, such as the ACK and the floor messages; no body is attached
  // here.
  static void Send(Quvcallsession* s, int id) { s->SendEvent(s->MakeEvent(id), false); }

  // An accepted re-INVITE may bring another voice (a gateway's new source
  // after a transfer): the voice channel takes it at once, under the SSRC
  // the SDP names where it names one.
  static void NewVoiceMayStart(Quvcallsession* s, const SdpSession& sdp) {
    // A negative id means there is no voice channel to redirect.
    if (s->m_channelid < 0) return;
    std::string values;
    uint32_t named = 0;
    // Without an ssrc attribute, named stays 0 and the channel is still told of a new source, with
    // whatever RemoteAudioSsrcOf makes of 0.
    if (QuvCallStateMachine::FindSdpAttrName(sdp, kAudioMedia, "ssrc", &values)) {
      sdpread::ParseSsrc(values, "self=1;", "partner=1;", &named);
    }
    s->m_pCallMod->mediaLayer()->QuvML_audio_new_source(s->m_channelid, sdpread::RemoteAudioSsrcOf(named));
  }

  // Guards SwitchToP2P and CompleteP2P, which use m_pP2P without a null test. Both set m_P2PState
  // back to 0, so a later plain re-INVITE or answer is not taken for another P2P move. The
  // reconnect cases test for >= 0 instead and so still include a finished move.
  static bool P2PUsable(const Quvcallsession* s) { return s->m_P2PState > 0 && s->m_pP2P != nullptr; }

  // Capture is stopped under the same two conditions, a current camera and a capability for it,
  // that ResumeVideo needs to start it.
  static void StopCamera(Quvcallsession* s) {
    QuvcallMediaLayer* media = s->m_pCallMod->mediaLayer();
    media->QuvML_stop_render(s->m_channelidVideo, s->m_deviceidVideo);
    if (s->m_pCallMod->GetCurrentCameraInfo() != nullptr && s->m_pCallMod->GetCurrentCameraCapability() != nullptr) {
      media->QuvML_stop_capture(s->m_deviceidVideo);
    }
  }

  // After answering the peer's P2P re-INVITE.
  static void SwitchToP2P(Quvcallsession* s) {
    // With no selected port yet the media stays where it is and a timer is started, its id kept in
    // the P2P object. With a port the sending side moves at once.
    if (s->m_pP2P->addresses().selected[1].port < 1) {
      s->m_pP2P->m_timerId = static_cast<uint32_t>(s->StartCallTimer(kP2PRestartWaitMs));
    } else {
      s->alterUdpSendP2P(true);
    }
    if (s->TalkSubStat == kTalkP2PPending) s->TalkSubStat = kTalkPlain;
    s->m_P2PState = 0;
  }

  // On the answer to this side's P2P re-INVITE.
  static void CompleteP2P(Quvcallsession* s) {
    // The peer has already accepted here, so the sending side moves without the port test that
    // SwitchToP2P makes.
    if (s->TalkSubStat == kTalkP2PPending) s->TalkSubStat = kTalkPlain;
    s->m_P2PState = 0;
    s->alterUdpSendP2P(true);
  }

  static void RestartP2P(Quvcallsession* s) {
    QuvCallStateMachine* m = s->m_pCallMod;
    bool lan = false;
    P2PCallView view;
    {
      // The lock covers just the copying of these two settings and is released before the calls
      // into the P2P object and the timer.
      std::lock_guard<std::recursive_mutex> guard(m->lock_);
      lan = m->network_wifi_;
      view.stunHost = m->stun_server_;
    }
    // P2P is tried just for call types 0 and 1, outside a conference, with NAT traversal on and
    // network_wifi_ set. Otherwise this returns before touching an existing P2P object.
    if (!m->natTraversal() || (s->m_CallType != 0 && s->m_CallType != 1) || !s->m_confId.empty() || !lan) return;
    if (s->m_pP2P == nullptr) s->m_pP2P = std::make_unique<QuvcallP2P>();
    view.hasVideo = s->HaveVideo();
    view.audioRtcpFb = s->m_bAudioRtcpFb;
    view.videoRtcpFb = s->m_bVideoRtcpFb;
    view.isOffer = s->m_isoffer;
    view.confId = s->m_confId;
    view.caller = s->m_Caller;
    view.called = s->m_Called;
    view.sdpCallid = s->m_SdpCallid;
    view.sdpCaller = s->m_SdpCaller;
    view.audioChannel = s->m_channelid;
    view.videoChannel = s->m_channelidVideo;
    view.audioPort = s->m_nAudioPort;
    view.videoPort = s->m_nVideoPort;
    view.localIp = m->localIP();
    view.stunPort = static_cast<uint32_t>(m->stun_port_.load());
    // The object may be left from an earlier attempt, so it is torn down before init. The hooks go
    // in before gathering starts, so that they are in place for whatever gathering reports.
    s->m_pP2P->uninit();
    s->m_pP2P->init(&view);
    s->m_pP2P->setHooks(s->MakeP2PHooks());
    s->m_pP2P->start_gather_candidate();
    s->m_pP2P->m_timerId = static_cast<uint32_t>(s->StartCallTimer(kP2PRestartWaitMs));
  }

  static void KeyFrameByInfo(Quvcallsession* s, int channel) {
    // A failed registration is logged and goes no further; the callers carry on with the video
    // setup.
    const int ret =
        s->m_pCallMod->mediaLayer()->QuvML_set_key_frame_request_cb(channel, &QuvCallStateMachine::AdapterKeyFrame, false);
    QUV_LOG_INFO("<%-64s>QuvML_set_key_frame_request_cb,channel=%d,ret=%d", s->m_callid.c_str(), channel, ret);
  }

  // The second stream on the share channel; with `receive` also its
  // receiving side. False (the internal error posted) without a codec.
  static bool SetUpShare(Quvcallsession* s, bool receive) {
    QuvCallStateMachine* m = s->m_pCallMod;
    QuvcallMediaLayer* media = m->mediaLayer();
    const char* id = s->m_callid.c_str();
    s->m_deviceidShare = m->shareDeviceId();
    const QuvMediaVideoCodec* entry = m->GetCodecInstVideo(s->m_RtpShareCodec);
    // Callers must stop when this returns false, because the channel has not been configured.
    // m_deviceidShare has already been overwritten by then.
    if (entry == nullptr) {
      QUV_LOG_ERR("<%-64s>POLYCOM_DOUBLE_CURRENT_CALL videoCodec0 == NULL,codectype=%d", id, s->m_RtpShareCodec);
      s->SendInternalError(kNoCodecEntry);
      return false;
    }
    // Works on a copy, since the entry belongs to the machine's codec list and size, rates and
    // payload type are changed below for this call alone.
    QuvMediaVideoCodec codec = *entry;
    LogCodec("POLYCOM_DOUBLE_CURRENT_CALL ", codec);
    int width = 0, height = 0;
    s->ShareSize(&width, &height, 320, 240);
    QUV_LOG_INFO("POLYCOM_DOUBLE_CURRENT_CALL QuvML_get_desktop_capture_size,m_deviceidShare=%d,width=%d,height=%d\n",
                 s->m_deviceidShare, width, height);
    const int fps = m->share_fps_;
    codec.width = static_cast<uint16_t>(width);
    codec.height = static_cast<uint16_t>(height);
    s->SetVideoRates(&codec, width, height, fps);
    codec.mode = kScreenShareMode;
    // The sent payload type is the one the far end named, except when this side answered inside a
    // conference: then the codec entry's own number stays.
    if (s->m_isoffer || s->m_confId.empty()) codec.plType = static_cast<unsigned char>(s->m_RemoteRtpSharePT);
    LogCodec("POLYCOM_DOUBLE_CURRENT_CALL set,", codec);
    // Capture depends on local_share_, which StopLocalShare clears.
    if (m->local_share_) media->QuvML_start_desktop_capture(s->m_deviceidShare, fps);
    intptr_t local_view = 0, remote_view = 0;
    {
      // Both window handles are copied under one lock so they belong together, and the media layer
      // is called after it is released. Slots 2 and 3 are the share windows; ResumeVideo reads 0
      // and 1 for the camera.
      std::lock_guard<std::recursive_mutex> guard(m->lock_);
      remote_view = m->views_[2];
      local_view = m->views_[3];
    }
    if (local_view != 0) media->QuvML_set_local_video_window(s->m_deviceidShare, reinterpret_cast<void*>(local_view));
    if (receive) {
      QUV_LOG_INFO("<%-64s>floor share remote view=%d", id, static_cast<int>(remote_view));
      if (remote_view != 0) media->QuvML_add_render(s->m_channelidShare, reinterpret_cast<void*>(remote_view),
                                                    &QuvCallStateMachine::AdapterRemoteVideoSize);
    }
    media->QuvML_set_desktop_share_window_change_cb(s->m_deviceidShare, s->m_channelidShare,
                                                    &QuvCallStateMachine::OnShareWindowChange);
    QUV_LOG_INFO("<%-64s>floor share local ssrc=%u", id, s->m_LocalShareSSRC);
    // Zero stands for no SSRC. The two helpers take its address and so can change it, which is why
    // the channel is given the value after them.
    if (s->m_LocalShareSSRC != 0) {
      QuvCallStateMachine::setSsrcMediaType(&s->m_LocalShareSSRC, 2);
      QuvCallStateMachine::setSsrcMediaAttribute(&s->m_LocalShareSSRC, codec.width, codec.height, codec.maxFramerate);
    }
    // When also receiving, the local SSRC is set even if it is 0; for sending alone a zero is
    // skipped.
    if (receive || s->m_LocalShareSSRC != 0) media->QuvML_video_set_local_ssrc(s->m_channelidShare, s->m_LocalShareSSRC);
    // The same codec struct serves both directions. The send codec and the keepalive must be set
    // before the receive branch below overwrites plType.
    const int ret = media->QuvML_set_send_codec_video(s->m_channelidShare, &codec);
    QUV_LOG_INFO("POLYCOM_DOUBLE_CURRENT_CALL QuvML_set_send_codec_video,m_channelidShare=%d,ret=%d",
                 s->m_channelidShare, ret);
    int keepalive_audio = 0, keepalive_video = 0;
    m->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
    media->QuvML_set_video_rtp_keepalive(s->m_channelidShare, codec.plType, keepalive_video);
    if (receive) {
      // If this side offered, or the call is a conference, the peer sends with our number,
      // m_RtpShareCodec. If this side answered a plain call, both directions use the peer's
      // number.
      codec.plType = static_cast<unsigned char>(s->m_isoffer || !s->m_confId.empty() ? s->m_RtpShareCodec
                                                                                     : s->m_RemoteRtpSharePT);
      QUV_LOG_INFO("<%-64s>floor share remote ssrc=%u", id, s->m_RemoteShareSSRC);
      if (s->m_RemoteShareSSRC != 0) {
        QuvCallStateMachine::setSsrcMediaType(&s->m_RemoteShareSSRC, 2);
        QuvCallStateMachine::setSsrcMediaAttribute(&s->m_RemoteShareSSRC,
                                                   static_cast<uint16_t>(m->view_width_.load()),
                                                   static_cast<uint16_t>(m->view_height_.load()),
                                                   static_cast<uint8_t>(fps));
        media->QuvML_video_request_remote_ssrc(s->m_channelidShare, s->m_RemoteShareSSRC);
      }
      media->QuvML_set_receive_codec_video(s->m_channelidShare, &codec);
    }
    // With RTCP multiplexing, control packets share the media port: a share on 5004 sends RTCP to
    // 5004 as well. Otherwise the separately signalled RTCP port is used.
    const int rtcp = s->m_ShareRtcpMux ? s->m_RemoteSharePort : s->m_RemoteShareRtcpPort;
    media->QuvML_video_set_send_destination(s->m_channelidShare, s->m_RemoteShareIP.c_str(), s->m_RemoteSharePort,
                                            static_cast<uint16_t>(rtcp), s->m_RemoteShareRtcpIP.c_str());
    return true;
  }

  // The camera's video again after an accepted switch to video. `from_answer`:
  // on the far end's 200 OK, else on the application's switch response.
  static void ResumeVideo(Quvcallsession* s, bool from_answer) {
    QuvCallStateMachine* m = s->m_pCallMod;
    QuvcallMediaLayer* media = m->mediaLayer();
    const char* id = s->m_callid.c_str();
    const char* where = from_answer ? "CallMsg_ProtoBuf_200OK" : "responseSwitchCallMedia";
    const QuvMediaVideoCodec* entry = m->GetCodecInstVideo(s->m_RtpVideoCodec);
    // Without a codec entry nothing is set up, neither camera nor receiving side; the error event
    // is posted and the sub-state stays as the caller set it.
    if (entry == nullptr) {
      if (from_answer) {
        QUV_LOG_ERR("<%-64s>CallMsg_ProtoBuf_200OK,videoCodec0 == NULL", id);
      } else {
        QUV_LOG_ERR("<%-64s>%s,responseSwitchCallMedia,videoCodec0 == NULL", id, __func__);
      }
      s->SendInternalError(kNoCodecEntry);
      return;
    }
    QuvMediaVideoCodec codec = *entry;
    // The application's variant of the "set," line has no handler name.
    auto log_codec = [&](bool set) {
      QUV_LOG_INFO("%s%s%s,%splType=%d,codecType=%d,width=%d ,height=%d,maxfps=%d,startBitrate=%u,minBitrate=%u,"
                   "maxBitrate=%u\n",
                   set && !from_answer ? "" : "Quvcallsession::HandleReEnterVoipTalking",
                   set && !from_answer ? "" : ",", where, set ? "set," : "", codec.plType,
                   codec.codecType, codec.width, codec.height, codec.maxFramerate, codec.startBitrate,
                   codec.minBitrate, codec.maxBitrate);
    };
    // The lambda reads codec by reference, so this line logs the list's values and the later call
    // the adjusted size and rates.
    log_codec(false);
    // Payload type for sending; it is replaced further down, once the send codec is set, by the
    // one for receiving.
    codec.plType = static_cast<unsigned char>(s->m_RemoteRtpVideoPT);
    int fps = 0, rotation = -1;
    float scale = 1.0f;
    bool beauty = false;
    intptr_t local_view = 0, remote_view = 0;
    {
      // Takes all camera settings and both window handles in one go, so a change made meanwhile
      // cannot mix old and new values.
      std::lock_guard<std::recursive_mutex> guard(m->lock_);
      fps = m->camera_fps_;
      rotation = m->camera_rotate_;
      scale = m->camera_scale_;
      beauty = m->video_filter_ == 1;
      remote_view = m->views_[0];
      local_view = m->views_[1];
    }
    if (const CameraInfo* info = m->GetCurrentCameraInfo()) {
      std::string camera;
      {
        // The id string is copied under the lock, so the device calls below can use it without
        // holding the lock.
        std::lock_guard<std::recursive_mutex> guard(m->lock_);
        camera = info->id;
      }
      // Writes the new device id into m_deviceidVideo. The calls that follow all address the
      // device by that id, so allocation has to come first.
      media->QuvML_allocate_capture_device(camera.c_str(), static_cast<int>(camera.size()), &s->m_deviceidVideo);
      media->QuvML_set_no_camera_capture_cb(s->m_deviceidVideo, &QuvCallStateMachine::AdapterNoCamera);
      media->QuvML_enable_EnableBeautyFilter(s->m_deviceidVideo, beauty ? 1 : 0);
      media->QuvML_connect_capture_device(s->m_deviceidVideo, s->m_channelidVideo);
      // A configured rotation of -1 means follow the camera. orientation starts at the configured
      // value and is replaced by what the camera reports; with a setting of 90, the 90 is used
      // whatever the camera says.
      int orientation = rotation;
      media->QuvML_getOrientation(camera.c_str(), &orientation);
      const int used = rotation == -1 ? orientation : rotation;
      media->QuvML_set_rotate_captured_frames(s->m_deviceidVideo, used);
      if (local_view != 0) {
        const int ret = media->QuvML_set_local_video_window(s->m_deviceidVideo, reinterpret_cast<void*>(local_view));
        QUV_LOG_INFO("%s%sQuvML_set_local_video_window,%s,ret=%d,deviceid=%d,m_localView=%d",
                     from_answer ? "Quvcallsession::HandleReEnterVoipTalking" : "", from_answer ? "," : "", where, ret,
                     s->m_deviceidVideo, static_cast<int>(local_view));
      }
      // With no capability the codec keeps the size and rates from the list and capture is not
      // started, but the channel setup after this block still runs.
      if (const CameraCapability* capability = m->GetCurrentCameraCapability()) {
        int cap_width = kCameraWidth, cap_height = kCameraHeight;
        {
          std::lock_guard<std::recursive_mutex> guard(m->lock_);
          cap_width = capability->width;
          cap_height = capability->height;
        }
        int width = cap_width, height = cap_height;
        // A quarter turn swaps the sides of the encoded picture. Capture below still uses
        // cap_width and cap_height, the camera's own unrotated size.
        if (used == 90 || used == 270) std::swap(width, height);
        width = static_cast<int>(static_cast<float>(width) * scale);
        height = static_cast<int>(static_cast<float>(height) * scale);
        // A 1280x720 camera turned by 90 with scale 0.75 gives 720x1280, then 540x960, and finally
        // 536x960, because 540 leaves 4 over when divided by 8.
        width -= width % kVideoSizeAlignment;
        height -= height % kVideoSizeAlignment;
        codec.width = static_cast<uint16_t>(width);
        codec.height = static_cast<uint16_t>(height);
        s->SetVideoRates(&codec, width, height, fps);
        log_codec(true);
        // With the local camera disabled the && skips the start, so no camera error is reported. A
        // failed start is reported to the application, and the setup goes on so that the far end's
        // video can still be shown.
        if (m->enable_local_camera_ &&
            media->QuvML_start_capture(s->m_deviceidVideo, cap_width, cap_height, fps) != 0) {
          m->CallEvt_NoCamera(s->m_deviceidVideo, id, 2);
        }
      }
    }
    // Outside the camera block, so a device without a camera still shows the remote picture.
    if (remote_view != 0) {
      media->QuvML_add_render(s->m_channelidVideo, reinterpret_cast<void*>(remote_view),
                              &QuvCallStateMachine::AdapterRemoteVideoSize);
    }
    const int ret = media->QuvML_set_send_codec_video(s->m_channelidVideo, &codec);
    if (from_answer) {
      QUV_LOG_INFO("QuvML_set_send_codec_video,CallMsg_ProtoBuf_200OK,m_channelidVideo=%d,ret=%d",
                   s->m_channelidVideo, ret);
    } else {
      QUV_LOG_INFO("QuvML_set_send_codec_video,m_channelidVideo=%d,ret=%d", s->m_channelidVideo, ret);
    }
    if (s->m_bRequestKeyFrameByInfo) KeyFrameByInfo(s, s->m_channelidVideo);
    // Same rule as for the share stream: our own number if we offered or are in a conference, else
    // the peer's. It must follow the send codec call, which needs the number set earlier.
    codec.plType = static_cast<unsigned char>(s->m_isoffer || !s->m_confId.empty() ? s->m_RtpVideoCodec
                                                                                   : s->m_RemoteRtpVideoPT);
    media->QuvML_set_receive_codec_video(s->m_channelidVideo, &codec);
  }

  // The far end accepted or refused our switch.
  static void SwitchAnswer(Quvcallsession* s, const CallMsg& message) {
    // m_ShareActive holds the outcome. A 1 returns the call to kTalkPlain and restarts video; any
    // other value leaves the sub-state alone. With video in the session, the application hears of
    // both outcomes.
    if (s->m_ShareActive == 1) {
      s->TalkSubStat = kTalkPlain;
      if (s->HaveVideo()) ResumeVideo(s, true);
    }
    if (s->HaveVideo()) s->m_pCallMod->CallEvt_SwitchMediaTypeResponse(message.m_callid.c_str(), s->m_ShareActive, 0);
  }

  static void StopLocalShare(Quvcallsession* s) {
    QuvCallStateMachine* m = s->m_pCallMod;
    QuvcallMediaLayer* media = m->mediaLayer();
    media->QuvML_video_stop_send(s->m_channelidShare);
    // A negative device id means there is no desktop capture to undo; local_share_ then keeps its
    // value.
    if (s->m_deviceidShare < 0) return;
    media->QuvML_stop_render(s->m_channelidShare, s->m_deviceidShare);
    media->QuvML_stop_desktop_capture(s->m_deviceidShare);
    media->QuvML_disconnect_desktop_captureDevice(s->m_channelidShare);
    QUV_LOG_INFO("QuvML_stop_desktop_share_capture before");
    m->local_share_ = false;
    QUV_LOG_INFO("QuvML_stop_desktop_share_capture end,m_bEnableLocalShare=false");
  }

  static void PeerReinvite(Quvcallsession* s, CallMsg& message) {
    QuvCallStateMachine* m = s->m_pCallMod;
    const char* id = s->m_callid.c_str();
    const char* callid = message.m_callid.c_str();
    // The branches below act on what the session holds after this decode, so it has to come before
    // them. The caller has already checked that m_pData is not null.
    m->DecodeTalkingSdpToSession(message.m_pData.get(), s);
    NewVoiceMayStart(s, *message.m_pData);
    QUV_LOG_INFO("<%-64s>CallSecondTalkType=%s,TalkSubStat=%d", id, s->m_CallSecondTalkType.c_str(), s->TalkSubStat);
    const std::string& kind = s->m_CallSecondTalkType;
    if (Is(kind, "Hold")) {
      Answer(s, Kind::kHold);
      m->CallEvt_Paused(callid, 1, 0);
      s->TalkSubStat = kTalkHeld;
    } else if (Is(kind, "UnHold")) {
      Answer(s, Kind::kHold);
      m->CallEvt_Resumed(callid, 1, 0);
      s->TalkSubStat = kTalkPlain;
    } else if (Is(kind, "Video2Audio")) {
      AnswerSwitch(s, 0);
      // During a hold the switch is answered, but the camera and sub-state are left alone so that
      // the call stays held.
      if (!Held(s->TalkSubStat)) {
        StopCamera(s);
        if (s->HaveVideo()) m->CallEvt_SwitchMediaTypeRequest(callid, 0, 0);
        s->TalkSubStat = kTalkAudioOnly;
      }
    } else if (Is(kind, "Audio2Video")) {
      // A held call answers at once with audio alone. Otherwise no 200 OK is sent here:
      // kTalkVideoPending waits for the application, and RespondSwitch sends the answer.
      if (Held(s->TalkSubStat)) {
        AnswerSwitch(s, 0);
      } else {
        // The application answers with its switch response.
        if (s->HaveVideo()) m->CallEvt_SwitchMediaTypeRequest(callid, s->m_VideoActive, 0);
        s->TalkSubStat = kTalkVideoPending;
      }
    } else if (Is(kind, "P2P")) {
      if (P2PUsable(s)) {
        Answer(s, Kind::kP2P);
        SwitchToP2P(s);
      }
    } else if (kind.empty()) {
      QUV_LOG_INFO("<%-64s>AudioInactive=%d", id, s->m_AudioInactive);
      // The peer named no kind, so it is worked out from the SDP and the sub-state. Inactive audio
      // is a hold. Active audio in sub-state 3 is a resume and leads to 0. Active audio in
      // sub-state 1 with m_VideoActive 1 asks the application about video and leads to 2.
      const int sub = s->TalkSubStat;
      if (s->m_AudioInactive > 0) {
        Answer(s, Kind::kHold);
        m->CallEvt_Paused(callid, 1, 0);
        s->TalkSubStat = kTalkHeld;
      } else if (sub == kTalkHeld) {
        Answer(s, Kind::kHold);
        m->CallEvt_Resumed(callid, 1, 0);
        s->TalkSubStat = kTalkPlain;
      } else if (sub != kTalkAudioOnly && sub != kTalkVideoPending) {
        if (P2PUsable(s)) {
          Answer(s, Kind::kP2P);
          SwitchToP2P(s);
        } else {
          // Neither hold, switch nor P2P: the re-INVITE is answered with the dual-stream SDP,
          // handing the peer's m_isBfcp back in the reply.
          CallMsg ok = s->MakeEvent(CallMsg_User_200OK);
          ok.m_isBfcp = message.m_isBfcp;
          ok.m_pData = std::make_unique<SdpSession>();
          m->BuilderTalkingDoubleCurrenSdpResponse(ok.m_pData.get(), s);
          s->SendEvent(ok, false);
        }
      } else if (s->m_VideoActive != 0) {
        if (s->HaveVideo()) m->CallEvt_SwitchMediaTypeRequest(callid, s->m_VideoActive, 0);
        s->TalkSubStat = kTalkVideoPending;
      } else {
        AnswerSwitch(s, 0);
        StopCamera(s);
        if (s->HaveVideo()) m->CallEvt_SwitchMediaTypeRequest(callid, 0, 0);
        s->TalkSubStat = kTalkAudioOnly;
      }
    }
  }

  static void AnswerToOurs(Quvcallsession* s, CallMsg& message) {
    QuvCallStateMachine* m = s->m_pCallMod;
    const char* id = s->m_callid.c_str();
    // The ACK goes out before the body is looked at, so a 200 OK without SDP is acknowledged too.
    Send(s, CallMsg_User_ACK);
    if (message.m_pData == nullptr) {
      QUV_LOG_ERR("<%-64s>%s,msg.m_pData == NULL", id, "");
      return;
    }
    m->DecodeTalkingSdpToSession(message.m_pData.get(), s);
    NewVoiceMayStart(s, *message.m_pData);
    QUV_LOG_INFO("<%-64s>CallSecondTalkType=%s,TalkSubStat=%d", id, s->m_CallSecondTalkType.c_str(), s->TalkSubStat);
    const std::string& kind = s->m_CallSecondTalkType;
    if (kind.empty()) {
      QUV_LOG_INFO("<%-64s>AudioInactive=%d", id, s->m_AudioInactive);
      // Audio still inactive is the answer to our hold; Hold has already set the sub-state, so
      // nothing is left to do.
      if (s->m_AudioInactive >= 1) return;
      if (s->TalkSubStat == kTalkResuming) {
        s->TalkSubStat = kTalkPlain;
      } else if (s->TalkSubStat == kTalkAudioOnly || s->TalkSubStat == kTalkVideoPending) {
        SwitchAnswer(s, message);
      } else if (message.m_isBfcp != 0) {
        QUV_LOG_INFO("<%-64s>TalkSubStat=%d", id, s->TalkSubStat);
        // A peer that accepted the second stream moves a plain call to kTalkPolycomShare, after
        // which LocalFloorRequest can send a floor request instead of another re-INVITE. Other
        // sub-states, such as kTalkCiscoShare, are kept.
        if (s->TalkSubStat == kTalkPlain || s->TalkSubStat == kTalkPolycomShare) s->TalkSubStat = kTalkPolycomShare;
      } else if (P2PUsable(s)) {
        CompleteP2P(s);
      }
    } else if (Is(kind, "UnHold")) {
      s->TalkSubStat = kTalkPlain;
    } else if (Is(kind, "Video2Audio")) {
      // The camera was already stopped when the request went out in RequestSwitch, so what remains
      // is to tell the application.
      if (!Held(s->TalkSubStat) && s->HaveVideo()) {
        m->CallEvt_SwitchMediaTypeResponse(message.m_callid.c_str(), s->m_ShareActive, 0);
      }
    } else if (Is(kind, "Audio2Video")) {
      if (!Held(s->TalkSubStat)) SwitchAnswer(s, message);
    } else if (Is(kind, "P2P")) {
      if (P2PUsable(s)) CompleteP2P(s);
    }
  }

  static void RequestSwitch(Quvcallsession* s, const CallMsg& message) {
    // No re-INVITE is sent during a hold; the application gets the refusal code through the
    // request callback.
    if (Held(s->TalkSubStat)) {
      if (s->HaveVideo()) {
        s->m_pCallMod->CallEvt_SwitchMediaTypeRequest(message.m_callid.c_str(), s->m_VideoActive, kHeldRefusal);
      }
      return;
    }
    // Must be set before the builder call below, which receives it; 0 asks for audio alone.
    s->m_VideoActive = message.m_CallType;
    CallMsg invite = Reinvite(s);
    s->m_pCallMod->BuilderTalkingSwitchCallMediaSdpRequest(invite.m_pData.get(), s->m_VideoActive, s);
    s->SendEvent(invite, false);
    // Video waits for the peer's answer before the camera starts, whereas dropping to audio takes
    // effect here without waiting.
    if (s->m_VideoActive != 0) {
      s->TalkSubStat = kTalkVideoPending;
    } else {
      s->TalkSubStat = kTalkAudioOnly;
      StopCamera(s);
    }
  }

  static void RespondSwitch(Quvcallsession* s, const CallMsg& message) {
    s->m_ShareActive = message.m_CallType;
    // In kTalkAudioOnly the peer's switch to audio has already had its 200 OK from PeerReinvite,
    // so a second one is avoided.
    if (s->TalkSubStat != kTalkAudioOnly) AnswerSwitch(s, s->m_ShareActive);
    if (Held(s->TalkSubStat)) {
      if (s->HaveVideo()) {
        s->m_pCallMod->CallEvt_SwitchMediaTypeResponse(message.m_callid.c_str(), s->m_ShareActive, kHeldRefusal);
      }
      return;
    }
    // Either value at 0 means no video, so the camera stops. The test after this one runs as well,
    // so m_ShareActive 1 ends in kTalkPlain.
    if (s->m_VideoActive == 0 || s->m_ShareActive == 0) {
      StopCamera(s);
      s->TalkSubStat = kTalkAudioOnly;
    }
    if (s->m_ShareActive == 1) {
      s->TalkSubStat = kTalkPlain;
      if (s->HaveVideo()) ResumeVideo(s, false);
    }
  }

  static void Hold(Quvcallsession* s, const CallMsg& message, bool pause) {
    // Set before the peer answers: a pause counts as held at once, while a resume stays in
    // kTalkResuming until AnswerToOurs sees the reply. The application is likewise told right
    // after sending.
    s->TalkSubStat = pause ? kTalkHeld : kTalkResuming;
    CallMsg invite = Reinvite(s);
    s->m_pCallMod->BuilderTalkingHoldSdpRequest(invite.m_pData.get(), pause ? 2 : 0, s);
    s->SendEvent(invite, false);
    if (pause) {
      s->m_pCallMod->CallEvt_Paused(message.m_callid.c_str(), 0, 0);
    } else {
      s->m_pCallMod->CallEvt_Resumed(message.m_callid.c_str(), 0, 0);
    }
  }

  static void LocalFloorRequest(Quvcallsession* s) {
    QuvcallMediaLayer* media = s->m_pCallMod->mediaLayer();
    // Call types 6 to 8 set up the share channel here. If that fails, no floor request goes out
    // and m_bFloorRequested stays unchanged.
    if (s->m_CallType >= 6 && s->m_CallType <= 8) {
      if (!SetUpShare(s, false)) return;
      media->QuvML_video_start_receive(s->m_channelidShare);
      s->SetNackStatus(s->m_channelidShare);
      if (s->m_bRequestKeyFrameByInfo) KeyFrameByInfo(s, s->m_channelidShare);
      if (s->m_CallType == 8) Send(s, CallMsg_User_FloorRequest);
      QUV_LOG_INFO("<%-64s>TalkSubStat=%d", s->m_callid.c_str(), s->TalkSubStat);
      if (s->TalkSubStat == kTalkPlain || s->TalkSubStat == kTalkPolycomShare) s->TalkSubStat = kTalkPolycomShare;
    }
    // Once the second stream has been negotiated, a floor message is enough. Otherwise it must
    // first be offered by a re-INVITE marked with m_isBfcp, whose answer then moves the sub-state.
    if (s->TalkSubStat == kTalkPolycomShare || s->TalkSubStat == kTalkCiscoShare) {
      Send(s, CallMsg_User_FloorRequest);
    } else {
      CallMsg invite = Reinvite(s);
      invite.m_isBfcp = 1;
      s->m_pCallMod->BuilderTalkingDoubleCurrenSdpRequest(invite.m_pData.get(), s);
      s->SendEvent(invite, false);
    }
    // PeerFloorRelease reads this to tell whether our share or the peer's is ending.
    s->m_bFloorRequested = true;
  }

  static void PeerFloorRequest(Quvcallsession* s) {
    QuvCallStateMachine* m = s->m_pCallMod;
    QuvcallMediaLayer* media = m->mediaLayer();
    const char* id = s->m_callid.c_str();
    QUV_LOG_INFO("<%-64s>floor request from the far end,isBfcp=%d", id, s->m_isBfcp);
    // Without BFCP in the session the request is ignored, before any flag or channel changes.
    if (s->m_isBfcp == 0) return;
    s->m_bIsPolyomShareing = true;
    if (s->m_CallType >= 6 && s->m_CallType <= 8) {
      if (!SetUpShare(s, true)) return;
      media->QuvML_video_start_receive(s->m_channelidShare);
      s->SetNackStatus(s->m_channelidShare);
    }
    if (s->m_bRequestKeyFrameByInfo) {
      KeyFrameByInfo(s, s->m_channelidShare);
      // Asks for and sends key frames on both streams several times, since a decoder joining a
      // stream needs one before it can show a picture.
      for (int i = 0; i < kFloorKeyFrameRounds; ++i) {
        s->BuildINFO(false);
        media->QuvML_send_key_frame(s->m_channelidVideo);
        media->QuvML_send_key_frame(s->m_channelidShare);
      }
    }
    m->CallEvt_FloorEventNotify(id, 6, 1, s->m_isInternalCall != 0 ? 1 : 0);
    if (s->m_CallType == 8) Send(s, CallMsg_User_FloorRequest);
    QUV_LOG_INFO("<%-64s>before TalkSubStat=%d", id, s->TalkSubStat);
    // Applies just to a plain call: type 6 goes to kTalkPolycomShare, type 7 to kTalkCiscoShare,
    // and any other type stays plain.
    if (s->TalkSubStat == kTalkPlain) {
      if (s->m_CallType == 6) s->TalkSubStat = kTalkPolycomShare;
      if (s->m_CallType == 7) s->TalkSubStat = kTalkCiscoShare;
    }
    QUV_LOG_INFO("<%-64s>after TalkSubStat=%d", id, s->TalkSubStat);
    QUV_LOG_INFO("<%-64s>floor request from the far end handled", id);
  }

  static void PeerFloorRelease(Quvcallsession* s) {
    QuvCallStateMachine* m = s->m_pCallMod;
    QuvcallMediaLayer* media = m->mediaLayer();
    const char* id = s->m_callid.c_str();
    QUV_LOG_INFO("<%-64s>floor release from the far end,floorRequested=%d", id, s->m_bFloorRequested ? 1 : 0);
    // If this side had not asked for the floor, the peer's share is ending: receiving stops and
    // the application is told. Otherwise our own share is taken down, without a callback.
    if (!s->m_bFloorRequested) {
      if (s->m_RemoteVideoSSRC != 0) media->QuvML_video_cancel_remote_ssrc(s->m_channelidShare);
      media->QuvML_video_stop_receive(s->m_channelidShare);
      m->CallEvt_FloorEventNotify(id, 6, 0, s->m_isInternalCall != 0 ? 1 : 0);
      s->m_bIsPolyomShareing = false;
    } else {
      StopLocalShare(s);
      s->m_bFloorRequested = false;
    }
    QUV_LOG_INFO("<%-64s>floor release from the far end handled", id);
  }
};

int Quvcallsession::HandleReEnterVoipTalking(CallMsg& message) {
  const int id = message.GetId();
  QUV_LOG_INFO("<%-64s>eventid=[%d, %s],laststat=%d,stat=%d,TalkSubStat=%d", m_callid.c_str(), id,
               m_pCallMod->GetMsgName(id).c_str(), GetPrevState(), GetCurState(), TalkSubStat);
  switch (id) {
    case CallMsg_ProtoBuf_Invite:
      // An INVITE without SDP is dropped here without an answer, since PeerReinvite uses the body
      // unchecked.
      if (message.m_pData != nullptr) Renegotiation::PeerReinvite(this, message);
      break;
    case CallMsg_ProtoBuf_200OK:
      Renegotiation::AnswerToOurs(this, message);
      break;
    case CallMsg_User_requestSwitchCallMedia:
      Renegotiation::RequestSwitch(this, message);
      break;
    case CallMsg_User_responseSwitchCallMedia:
      Renegotiation::RespondSwitch(this, message);
      break;
    case CallMsg_User_pause:
      Renegotiation::Hold(this, message, true);
      break;
    case CallMsg_User_resume:
      Renegotiation::Hold(this, message, false);
      break;
    case CallMsg_User_reconnectOK:
      if (m_P2PState >= 0) {
        // Sending leaves the P2P path first; after the pause the local candidates are sent again
        // through the existing P2P object, before RestartP2P tears that down. The sleep blocks the
        // calling thread for half a second.
        alterUdpSendP2P(false);
        std::this_thread::sleep_for(kReconnectPause);
        if (m_pP2P != nullptr) m_pP2P->send_local_candidate_reconnect();
      }
      Renegotiation::RestartP2P(this);
      break;
    case CallMsg_ProtoBuf_reconnectOK:
      // The peer's side of a reconnect leaves the P2P path and restarts gathering, without the
      // pause or the resending of candidates.
      if (m_P2PState >= 0) alterUdpSendP2P(false);
      Renegotiation::RestartP2P(this);
      break;
    case CallMsg_User_FloorRequest:
      Renegotiation::LocalFloorRequest(this);
      break;
    case CallMsg_User_FloorRelease:
      // Capture and sending stop before the release goes out, so no share picture follows after
      // the floor is given up.
      Renegotiation::StopLocalShare(this);
      Renegotiation::Send(this, CallMsg_User_FloorRelease);
      m_bFloorRequested = false;
      break;
    case CallMsg_ProtoBuf_FloorStatusNotify:
      // The status travels as text in m_Cause; atoi turns text without a leading number, or an
      // empty one, into 0.
      m_pCallMod->CallEvt_FloorStatusNotify(m_callid.c_str(), std::atoi(message.m_Cause.c_str()));
      break;
    case CallMsg_ProtoBuf_FloorRequest:
      Renegotiation::PeerFloorRequest(this);
      break;
    case CallMsg_ProtoBuf_FloorRelease:
      Renegotiation::PeerFloorRelease(this);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace vantor
