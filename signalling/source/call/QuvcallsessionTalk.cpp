// A call session in talk: entering it sets up the audio and video channels
// (codecs, SRTP, the media proxy, the camera or its stand-in, shares and the
// second stream) and starts the P2P search; leaving it stops all of them.
// Re-negotiation while talking lives in QuvCallStatesTalkRenegotiation.
#include "call/Quvcallsession.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineSdpRead.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

// --- talking ---

namespace {
// Payload type for sent telephone events when this end made the offer; an answering end sends with
// m_TelephoneEventPT instead. SetUpTalkAudio makes the choice.
constexpr int kOfferTelephoneEventPT = 106;
// Identifier given to the engine along with the audio level switches. Sending and receiving use
// the same one.
constexpr int kSlotAudioLevelId = 1;
// Length of the timer started together with candidate gathering: 60000 ms, one minute.
constexpr int kP2PWaitMs = 60000;
// The camera is captured at this size (the machine's capture size).
constexpr int kCameraCaptureWidth = 640;
constexpr int kCameraCaptureHeight = 480;

// Compares the whole profile name without regard to case: "rtp/savp" matches, while "RTP/AVP",
// "RTP/SAVPF" and an empty string do not. The empty case matters at the exit, where a transport
// that was never recorded must not lead to an SRTP shutdown.
bool IsSavp(const std::string& transport) { return strcasecmp(transport.c_str(), "RTP/SAVP") == 0; }

// Messages that keep the call in talk: the exit is no exit for them.
bool StaysInTalk(int id) {
  // The list is matched by number against the message's id. An id missing here makes
  // HandleExitVoipTalking tear the media down, so a new message that is to be handled during talk
  // has to be added.
  static constexpr int kSelf[] = {114, 0, 115, 4, 117, 118, 119, 15, 120, 16, 17, 121, 18};
  for (int self : kSelf) {
    if (self == id) return true;
  }
  return false;
}
}  // namespace

// Brings the media up in a fixed order: audio, video, playout and recording, then the answered
// event, then the P2P search. Returns -1 when a set-up step fails; that step has already sent the
// internal error, so nothing is reported here. A re-entry and a refused answer both return 0
// without building any channel.
int Quvcallsession::HandleEnterVoipTalking(CallMsg& message) {
  const int last = GetPrevState();
  const int cur = GetCurState();
  // The state table may be absent; the log then shows an empty name instead of dereferencing null.
  auto name = [this](int st) { return table_ != nullptr ? table_->GetStateName(static_cast<uint32_t>(st)) : ""; };
  QUV_LOG_INFO("<%-64s>eventid=[%d,%s],laststat=[%d,%s],stat=[%d,%s],m_CallType=%d,TalkSubStat=%d", m_callid.c_str(),
               message.GetId(), m_pCallMod->GetMsgName(message.GetId()).c_str(), last, name(last).c_str(), cur,
               name(cur).c_str(), m_CallType, TalkSubStat);
  // Coming from talk itself means that the channels already run. Only the re-entry handler acts
  // then, so the set-up below does not run a second time and the application gets no second
  // answered event from here.
  if (last == stVoipTalking) {
    HandleReEnterVoipTalking(message);
    QUV_LOG_INFO("HandleEnterVoipTalking");
    return 0;
  }
  if (answerRefused) {
    // Passed through on the way to the end: the application never hears
    // that the call talked.
    QUV_LOG_INFO("<%-64s>the answer was refused: no media, not answered", m_callid.c_str());
    return 0;
  }
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  // Type 3 carries no audio, so this step and the block that starts receiving and recording both
  // skip it. Audio goes before video because SetUpTalkAudio creates m_pCallProxy, which
  // ConnectVideoProxy later relies on.
  if (m_CallType != 3 && !SetUpTalkAudio()) return -1;
  if (HaveVideo() && !SetUpTalkVideo()) return -1;
  if (m_CallType != 3) {
    media->QuvML_audio_start_receive(m_channelid);
    // Talk starts with sending stopped until the application asks for it.
    media->QuvML_audio_stop_send(m_channelid);
    // Playout depends on the machine's default; with it off, audio is received but not played from
    // here.
    if (m_pCallMod->play_default_) media->QuvML_audio_start_playout(m_channelid);
    // A microphone that fails to start does not end the call: the application gets the engine's
    // code and set-up goes on, so the far end can still be heard.
    const int record = media->QuvML_audio_start_record();
    if (record != 0) m_pCallMod->CallEvt_NoMicRecording(m_channelid, m_callid.c_str(), 2, record);
    media->QuvML_set_voe_cb(m_channelid, &QuvCallStateMachine::AdapterMicError);
  }
  // The media is up: an application that looks at the call when it hears
  // the answer finds it talking.
  state = stVoipTalking;
  m_pCallMod->CallEvt_Answered(m_callid.c_str(), m_isInternalCall);
  bool lan = false;
  {
    // The flag is copied under the lock and the lock released at once, so it is not held through
    // the P2P set-up below.
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    lan = m_pCallMod->network_wifi_;
  }
  // The direct path is tried only for types 0 and 1, outside a conference, with NAT traversal on
  // and the network flag set. A type 7 call, for instance, keeps the destination from its
  // description or the proxy.
  if (m_pCallMod->natTraversal() && (m_CallType == 0 || m_CallType == 1) && m_confId.empty() && lan &&
      m_pP2P != nullptr) {
    // Snapshot of what the search needs to know about the call: identities, channels, local ports,
    // feedback flags and the STUN server.
    P2PCallView view;
    view.hasVideo = HaveVideo();
    view.audioRtcpFb = m_bAudioRtcpFb;
    view.videoRtcpFb = m_bVideoRtcpFb;
    view.isOffer = m_isoffer;
    view.confId = m_confId;
    view.caller = m_Caller;
    view.called = m_Called;
    view.sdpCallid = m_SdpCallid;
    view.sdpCaller = m_SdpCaller;
    view.audioChannel = m_channelid;
    view.videoChannel = m_channelidVideo;
    view.audioPort = m_nAudioPort;
    view.videoPort = m_nVideoPort;
    view.localIp = m_pCallMod->localIP();
    {
      // The STUN host is a string that another thread could replace, so it is copied under the
      // lock; the port is an atomic and is read without it.
      std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
      view.stunHost = m_pCallMod->stun_server_;
    }
    view.stunPort = static_cast<uint32_t>(m_pCallMod->stun_port_.load());
    m_pP2P->init(&view);
    // The hooks go in before gathering starts, because candidates leave through hooks.sendMessage.
    // Gathering first could produce one with no way out.
    m_pP2P->setHooks(MakeP2PHooks());
    m_pP2P->start_gather_candidate();
    // The timer's id is kept in the P2P object, next to the search that it limits.
    m_pP2P->m_timerId = static_cast<uint32_t>(StartCallTimer(kP2PWaitMs));
  }
  // A type 6 call is first set up as it stands and then invites again as type 1 with BFCP on. The
  // event is sent last, once the call counts as talking.
  if (m_CallType == 6) {
    QUV_LOG_INFO("<%-64s>POLYCOM_DOUBLE_CURRENT_CALL, reinvite", m_callid.c_str());
    CallMsg invite = MakeEvent(CallMsg_User_Invite);
    invite.m_CallType = 1;
    invite.m_isBfcp = 1;
    // The invite owns the description. The builder fills it through the raw pointer, so this has
    // to be done before SendEvent gets the message.
    invite.m_pData = std::make_unique<SdpSession>();
    m_pCallMod->BuilderTalkingDoubleCurrenSdpRequest(invite.m_pData.get(), this);
    SendEvent(invite, false);
  }
  QUV_LOG_INFO("<%-64s>TalkSubStat=%d", m_callid.c_str(), TalkSubStat);
  QUV_LOG_INFO("HandleEnterVoipTalking");
  return 0;
}

// Connects the P2P object to the signalling and the media engine. The hooks built here capture the
// machine's pointer and the call's id but never this session, so a late callback looks the call up
// again instead of touching a session that is gone. The machine itself must outlive the hooks.
P2PHooks Quvcallsession::MakeP2PHooks() {
  P2PHooks hooks;
  QuvCallStateMachine* machine = m_pCallMod;
  SetMediaLayerStunSender(&hooks, machine->mediaLayer(), m_channelid, m_channelidVideo);
  // The call's channels hand their STUN datagrams to the machine, which
  // passes them on to the current call's P2P object.
  machine->mediaLayer()->QuvML_set_stun_cb(m_channelid, &QuvCallStateMachine::AdapterStun);
  // A call without video, or one whose video channel is negative, gets no video STUN callback.
  if (HaveVideo() && m_channelidVideo >= 0) {
    machine->mediaLayer()->QuvML_set_stun_cb_video(m_channelidVideo, &QuvCallStateMachine::AdapterStun);
  }
  hooks.nextClientNo = [machine] { return machine->GetTCPmsgId(); };
  hooks.sendMessage = [machine](uint32_t clientno, const std::string& json, const std::string& receiver) {
    // SendLocalCandidate takes the number by pointer, so it gets a local copy; a change made there
    // does not reach the caller of the hook.
    uint32_t serial = clientno;
    return machine->SendLocalCandidate(&serial, json.c_str(), receiver.c_str());
  };
  // The P2P object calls these from the engine's threads: the session acts
  // on the call-event thread, if the call still exists.
  const std::string id = m_callid;
  // Wraps a function into a task message and queues it. The closure holds fn by value because it
  // runs after this call has returned, and FindSession is asked when the task runs, not when it is
  // queued: a call that ended in between makes the task do nothing.
  auto on_worker = [machine, id](std::function<void(Quvcallsession*)> fn) {
    CallMsg task(CallMsg_Common);
    task.event = kCommonTask;
    task.m_callid = id;
    task.fun = [machine, id, fn] {
      if (Quvcallsession* s = machine->FindSession(id)) fn(s);
    };
    machine->PushCallMsg(task);
  };
  hooks.sendP2PReinvite = [on_worker] { on_worker([](Quvcallsession* s) { s->SendP2PReinvite(); }); };
  // The direction is captured by value, since the engine's call has returned by the time the task
  // reads it.
  hooks.alterUdpSendP2P = [on_worker](bool to_p2p) {
    on_worker([to_p2p](Quvcallsession* s) { s->alterUdpSendP2P(to_p2p); });
  };
  // The answering end moves its media only while its description brought
  // no P2P path of its own. Read on the call-event thread, which writes
  // it and where advance_stat is driven.
  hooks.p2pState = [machine, id] {
    const Quvcallsession* s = machine->FindSession(id);
    return s != nullptr ? static_cast<int>(s->m_P2PState) : -1;
  };
  return hooks;
}

// Configures the audio channel from the negotiated values: callbacks, codecs, SRTP, destination,
// then the proxy in place of that destination. Returns false only after sending an internal error,
// 171513 for a codec without an entry and 171512 for a proxy that could not be connected. Sending
// and receiving are started or stopped by the caller.
bool Quvcallsession::SetUpTalkAudio() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  const QuvMediaAudioCodec* entry = m_pCallMod->GetCodecInst(m_RtpAudioCodec);
  if (entry == nullptr) {
    QUV_LOG_ERR("<%-64s>audioCodec0 === NULL,RtpAudio=%d", m_callid.c_str(), m_RtpAudioCodec);
    SendInternalError(171513);
    return false;
  }
  QuvMediaAudioCodec codec = *entry;  // the machine's entry stays as it is
  QUV_LOG_INFO("<%-64s>audioCodec,pltype=%d,plname=%s,plfreq=%d", m_callid.c_str(), codec.pltype, codec.plname,
               codec.plfreq);
  media->QuvML_set_dtmf_cb(m_channelid, &QuvCallStateMachine::AdapterDtmf);
  // As the offerer, this end sends telephone events with 106; as the answerer, with
  // m_TelephoneEventPT. Reception expects m_TelephoneEventPT in both roles.
  media->QuvML_set_send_telephone_event_payload_type(
      m_channelid, static_cast<unsigned char>(m_isoffer ? kOfferTelephoneEventPT : m_TelephoneEventPT));
  media->QuvML_set_recv_telephone_event_payload_type(m_channelid, static_cast<unsigned char>(m_TelephoneEventPT));
  media->QuvML_set_media_packet_timeout_cb(m_channelid, &QuvCallStateMachine::AdapterPacketTimeout);
  // Registered before the callbacks are installed, so that the first data to arrive can already be
  // matched to this call. The -1 stands in the video channel's place. HandleExitVoipTalking
  // removes the entry through ForgetDataChannels.
  if (m_pCallMod->processAudioData() || m_pCallMod->captureAudioData()) {
    m_pCallMod->RegisterDataChannels(m_callid, m_channelid, -1, codec.plfreq, codec.channels);
  }
  if (m_pCallMod->processAudioData()) {
    const int ret = media->QuvML_set_audio_data_cb(m_channelid, &QuvCallStateMachine::AdapterAudioData);
    QUV_LOG_INFO("<%-64s>QuvML_set_audio_data_cb,m_channelid=%d,ret=%d", m_callid.c_str(), m_channelid, ret);
  }
  if (m_pCallMod->captureAudioData()) {
    const int ret = media->QuvML_set_pcm_audio_data_cb(m_channelid, &QuvCallStateMachine::AdapterCapturePcm);
    QUV_LOG_INFO("<%-64s>QuvML_set_pcm_audio_data_cb,m_channelid=%d,ret=%d", m_callid.c_str(), m_channelid, ret);
  }
  bool wifi;
  {
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    wifi = m_pCallMod->network_wifi_;
  }
  media->QuvML_set_network_type(m_channelid, m_channelidVideo, wifi);
  // The far end's SSRC is not taken from a member; it is derived from the local one.
  media->QuvML_audio_set_ssrc(m_channelid, m_LocalAudioSSRC,
                              sdpread::RemoteAudioSsrcOf(m_LocalAudioSSRC));
  // Redundant audio needs the flag, a positive payload type and a non-empty payload from both
  // ends. If one is missing, the block is skipped and plain audio is used.
  if (m_bAudioRed && m_RemoteRedPT > 0 && m_LocalRedPT > 0 && !m_RemoteRedPayload.empty() &&
      !m_LocalRedPayload.empty()) {
    // A missing entry for the redundancy codec is only logged. The main codec, by contrast, ends
    // the set-up when its entry is missing.
    if (const QuvMediaAudioCodec* red_entry = m_pCallMod->GetCodecInst(m_LocalRedPT)) {
      media->QuvML_setAudioRed(m_channelid, true, m_RemoteRedPT);
      QuvMediaAudioCodec red = *red_entry;
      // Packets carry the number the far end announced, while reception expects the number this
      // end put into its own offer. With 110 offered here and 112 announced by the far end, the
      // offerer sends 112 and listens for 110; an answerer uses 112 both ways.
      red.pltype = m_RemoteRedPT;
      media->QuvML_set_send_codec_audio(m_channelid, &red);
      red.pltype = m_isoffer ? m_LocalRedPT : m_RemoteRedPT;
      media->QuvML_set_receive_playloadType_audio(m_channelid, &red);
    } else {
      QUV_LOG_ERR("<%-64s>audioCodecRed == NULL,paylaod=%d", m_callid.c_str(), 116);
    }
  }
  // Changes the packet size of the local copy: 960 with a scale of 0.5 becomes 480, and the
  // fraction is cut off. Zero or a negative scale leaves the size alone. The redundancy codec was
  // configured above and is not scaled.
  const float scale = m_pCallMod->audioCodecPacsizeScale();
  if (scale > 0.0f) {
    QUV_LOG_INFO("<%-64s> begin audioCodec->pacsize=%d", m_callid.c_str(), codec.pacsize);
    codec.pacsize = static_cast<int>(static_cast<float>(codec.pacsize) * scale);
    QUV_LOG_INFO("<%-64s> end audioCodec->pacsize=%d", m_callid.c_str(), codec.pacsize);
  }
  // From here the copy is the send codec, numbered as the far end expects.
  codec.pltype = m_RemoteRtpAudioPT;
  media->QuvML_set_send_codec_audio(m_channelid, &codec);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  // The keep-alive must use the number that is sent, so it is set while pltype still holds the far
  // end's value; the next step changes it for reception.
  media->QuvML_set_audio_rtp_keepalive(m_channelid, codec.pltype, true, keepalive_audio);
  // For an offerer, the codec's own id doubles as the payload type that it offered, so this is
  // what the far end sends to it.
  codec.pltype = m_isoffer ? m_RtpAudioCodec : m_RemoteRtpAudioPT;
  media->QuvML_set_receive_playloadType_audio(m_channelid, &codec);
  // Protected before the channel has a destination: its first keep-alive
  // leaves as soon as it has one.
  if (IsSavp(m_sAudioLocalTransport) && IsSavp(m_sAudioRemoteTransport)) {
    // Remembers that SRTP was started. The exit checks this member, not the negotiated transports,
    // when it decides whether to shut SRTP down.
    m_sAudioSrtpTransport = m_sAudioLocalTransport;
    media->QuvML_init_srtp_audio(m_channelid);
    // Sending is protected with the local key and receiving is opened with the far end's. Swapping
    // the two would leave both directions undecodable.
    media->QuvML_enable_srtp_send_audio(m_channelid, m_nAudioLocalCryptoType, m_sAudioLocalCryptokey.c_str());
    media->QuvML_enable_srtp_recv_audio(m_channelid, m_nAudioRemoteCryptoType, m_sAudioRemoteCryptokey.c_str());
    QUV_LOG_INFO("srtp ,m_channelid=%d,m_nAudioLocalCryptoType=%d,m_nAudioRemoteCryptoType=%d", m_channelid,
                 m_nAudioLocalCryptoType, m_nAudioRemoteCryptoType);
  }
  // With multiplexing, RTCP shares the RTP port: a remote port of 5000 serves both. Otherwise the
  // separate RTCP port from the description is used.
  const int rtcp = m_AudioRtcpMux ? m_RemoteAudioPort : m_RemoteAudioRtcpPort;
  media->QuvML_audio_set_send_destination(m_channelid, m_RemoteAudioPort, m_RemoteAudioIP.c_str(), -1, rtcp,
                                          m_RemoteAudioRtcpIP.c_str());
  if (ServiceCore* core = m_pCallMod->core_) {
    const ServiceCore::ProxySettings proxy = core->proxySettings();
    // Only proxy type 0 is used for media. The QuvcallProxy object made here is kept for the whole
    // talk: ConnectVideoProxy adds the video sockets to it, and the exit closes it.
    if (!proxy.host.empty() && proxy.proxyType == 0) {
      m_pCallProxy = std::make_unique<QuvcallProxy>();
      m_pCallProxy->setProxy(proxy.host.c_str(), static_cast<uint32_t>(proxy.port),
                             static_cast<uint32_t>(proxy.authType), proxy.user.c_str(), proxy.password.c_str());
      const QuvcallProxy::MediaSocket& rtp = m_pCallProxy->m_sockets[QuvcallProxy::kAudioRtp];
      const QuvcallProxy::MediaSocket& rtcp_relay = m_pCallProxy->m_sockets[QuvcallProxy::kAudioRtcp];
      // Holds the SOCKS5 header that precedes each datagram sent to the relay. It names the real
      // far end, which the destination no longer does once it points at the relay.
      uint8_t header[QuvcallProxy::kUdpHeaderBytes];
      const uint16_t port = m_RemoteAudioPort;
      if (m_AudioRtcpMux) {
        // The zero as second port means that no RTCP socket is asked for.
        if (m_pCallProxy->connectAudio(m_LocalAudioPort, 0) != 0) {
          SendInternalError(171512);
          return false;
        }
        // One relay socket: RTCP goes to the RTP relay address.
        media->QuvML_audio_set_send_destination(m_channelid, rtp.m_relayPort, rtp.m_relayIp.c_str(), -1,
                                                rtp.m_relayPort, rtp.m_relayIp.c_str());
        m_pCallProxy->setData(m_RemoteAudioIP.c_str(), port, header, sizeof header);
        // The last argument selects the stream: false sets the header for RTP, true for RTCP.
        // Under multiplexing both get the same header, because both go to the same remote port.
        media->QuvML_audio_set_socks5_send_data(m_channelid, header, static_cast<int>(sizeof header), false);
        media->QuvML_audio_set_socks5_send_data(m_channelid, header, static_cast<int>(sizeof header), true);
      } else {
        // The local RTCP port is taken to be the one right above RTP, for example 4000 and 4001.
        // Whoever assigns the local ports has to keep that pair together.
        if (m_pCallProxy->connectAudio(m_LocalAudioPort, static_cast<uint16_t>(m_LocalAudioPort + 1)) != 0) {
          SendInternalError(171512);
          return false;
        }
        media->QuvML_audio_set_send_destination(m_channelid, rtp.m_relayPort, rtp.m_relayIp.c_str(), -1,
                                                rtcp_relay.m_relayPort, rtcp_relay.m_relayIp.c_str());
        m_pCallProxy->setData(m_RemoteAudioIP.c_str(), port, header, sizeof header);
        media->QuvML_audio_set_socks5_send_data(m_channelid, header, static_cast<int>(sizeof header), false);
        // The same buffer is filled again, so the RTP header has to be handed over before this
        // point. The RTCP header names the RTP port plus one: 5001 for 5000.
        m_pCallProxy->setData(m_RemoteAudioIP.c_str(), static_cast<uint16_t>(port + 1), header, sizeof header);
        media->QuvML_audio_set_socks5_send_data(m_channelid, header, static_cast<int>(sizeof header), true);
      }
    }
  }
  media->QuvML_set_VAD_status(m_channelid, m_pCallMod->vadOn());
  // The two switches are separate atomics, so levels can be sent without being read, or the other
  // way round.
  media->QuvML_set_send_audiolevel_status(m_channelid, m_pCallMod->audio_level_send_.load(), kSlotAudioLevelId);
  media->QuvML_set_receive_audiolevel_status(m_channelid, m_pCallMod->audio_level_recv_.load(), kSlotAudioLevelId);
  // The call starts with the microphone muted.
  media->QuvML_set_mute_status(true);
  return true;
}

namespace {
// Computed camera sizes are cut down to a multiple of this in both dimensions.
constexpr int kVideoSizeAlignment = 8;
// Rounds of key-frame sending, and of INFO requests where these are on, when video starts.
constexpr int kKeyFrameRequests = 5;
// Codec type for which two simulcast streams are announced; other types get none.
constexpr int kVp8CodecType = 0;
// Codec mode that marks screen content. SetUpSecondStream and SetUpShareVideo set it; the camera
// path leaves the mode of the codec's entry.
constexpr int kScreenShareMode = 1;

void LogVideoCodec(const char* prefix, const QuvMediaVideoCodec& c) {
  QUV_LOG_INFO("%splType=%d,codecType=%d,width=%d ,height=%d,maxfps=%d,startBitrate=%u,minBitrate=%u,maxBitrate=%u\n",
               prefix, c.plType, c.codecType, c.width, c.height, c.maxFramerate, c.startBitrate, c.minBitrate,
               c.maxBitrate);
}

// Fills one simulcast layer, with two temporal layers. The three rates come as maximum, target,
// minimum and share one type, so the compiler would accept them in the wrong order.
void SetSimulcastStream(QuvMediaVideoCodec* c, int i, int width, int height, uint32_t max, uint32_t target,
                        uint32_t min) {
  c->simulcastStream[i].width = static_cast<uint16_t>(width);
  c->simulcastStream[i].height = static_cast<uint16_t>(height);
  c->simulcastStream[i].numberOfTemporalLayers = 2;
  c->simulcastStream[i].maxBitrate = max;
  c->simulcastStream[i].targetBitrate = target;
  c->simulcastStream[i].minBitrate = min;
}
}  // namespace

// Sets the start rate, half of it as minimum and one and a half times as maximum. A start of 500
// gives 250 and 750; an odd 501 gives 250 and 751, as halves are dropped. A configured rate of 1
// or more takes the place of the one computed from size and frame rate. Only the codec passed in
// is changed.
void Quvcallsession::SetVideoRates(QuvMediaVideoCodec* codec, int width, int height, int fps) const {
  codec->maxFramerate = static_cast<unsigned char>(fps);
  const int configured = m_pCallMod->video_bitrate_;
  if (configured < 1) {
    const uint32_t start = QuvCallStateMachine::SetVideoCodeStartBitrate(
        static_cast<uint16_t>(width), static_cast<uint16_t>(height), static_cast<uint8_t>(fps));
    codec->startBitrate = start;
    codec->minBitrate = start >> 1;
    codec->maxBitrate = start * 3 >> 1;
  } else {
    codec->startBitrate = static_cast<uint32_t>(configured);
    codec->minBitrate = static_cast<uint32_t>(configured / 2);
    codec->maxBitrate = static_cast<uint32_t>(configured * 3 / 2);
  }
}

// Chooses the video path by call type and then starts reception on the channel in use. Types 1 and
// 5 to 8 use the camera channel, 3 and 4 the share channel; another type leaves working at -1 and
// starts nothing there. Returns false when a step has failed and sent its error.
bool Quvcallsession::SetUpTalkVideo() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  // Together with the loop further down this makes six INFO requests for a call that has them on:
  // one here, before the channel is configured, and five later.
  if (m_CallType != 6 && m_bRequestKeyFrameByInfo) BuildINFO(false);
  int working = -1;
  if (m_CallType == 1 || (m_CallType >= 5 && m_CallType <= 8)) {
    if (!SetUpCameraVideo()) return false;
    working = m_channelidVideo;
  } else if (m_CallType == 3 || m_CallType == 4) {
    if (!SetUpShareVideo()) return false;
    working = m_channelidShare;
  }
  // Reception starts only after the path has set the receive codec and its payload type.
  if (working >= 0) {
    media->QuvML_video_start_receive(working);
    SetNackStatus(working);
  }
  // Only a conference call of type 7 has a share beside the camera. It comes after the camera
  // because it uses its own channel and leaves working as it is.
  if (!m_confId.empty() && m_CallType == 7 && !SetUpSecondStream()) return false;
  // A decoder can show nothing until a key frame arrives, so both directions are served here:
  // BuildINFO asks the far end, QuvML_send_key_frame makes this end send one. Type 6 skips the
  // loop, since it is about to invite again.
  for (int i = 0; m_CallType != 6 && i < kKeyFrameRequests; ++i) {
    if (m_bRequestKeyFrameByInfo) BuildINFO(false);
    media->QuvML_send_key_frame(m_channelidVideo);
    media->QuvML_send_key_frame(m_channelidShare);
  }
  // With the local camera disabled, the channel keeps the codec and destination just configured,
  // while the camera is detached and pushed images take its place. The exit ends the pushing with
  // stopPushImageVideo.
  if (!m_pCallMod->enable_local_camera_) {
    media->QuvML_disconnect_capture_device(m_channelidVideo);
    media->QuvML_stop_capture(m_deviceidVideo);
    m_pCallMod->startPushImageVideo();
  }
  return true;
}

// Configures the camera channel: data hooks, SRTP, the send side for the source at hand, display,
// and the receive codec last. One codec copy serves both directions in turn, so its payload type
// and sizes mean something different before and after the send side has taken it.
bool Quvcallsession::SetUpCameraVideo() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  const QuvMediaVideoCodec* entry = m_pCallMod->GetCodecInstVideo(m_RtpVideoCodec);
  if (entry == nullptr) {
    QUV_LOG_ERR("<%-64s>HandleEnterVoipTalking,videoCodec0 == NULL,codectype=%d", m_callid.c_str(), m_RtpVideoCodec);
    SendInternalError(171513);
    return false;
  }
  QuvMediaVideoCodec codec = *entry;
  LogVideoCodec("", codec);
  const bool process = m_pCallMod->processVideoData(), local = m_pCallMod->captureVideoData(),
             remote = m_pCallMod->remoteDataCallbackEnabled();
  // One registration covers the three hooks and has to precede them. The audio fields are not used
  // here, hence -1 for the channel and 0 for rate and channel count.
  if (process || local || remote) m_pCallMod->RegisterDataChannels(m_callid, -1, m_channelidVideo, 0, 0);
  if (process) {
    const int ret = media->QuvML_set_video_data_cb(m_channelidVideo, &QuvCallStateMachine::AdapterVideoData);
    QUV_LOG_INFO("<%-64s>QuvML_set_video_data_cb,m_channelidVideo=%d,ret=%d", m_callid.c_str(), m_channelidVideo, ret);
  }
  if (local) {
    const int ret = media->QuvML_set_i420_framecallback(m_channelidVideo, &QuvCallStateMachine::AdapterLocalI420);
    QUV_LOG_INFO("<%-64s>QuvML_set_i420_framecallback,m_channelidVideo=%d,ret=%d", m_callid.c_str(), m_channelidVideo,
                 ret);
  }
  if (remote) {
    const int ret =
        media->QuvML_set_remote_i420_framecallback(m_channelidVideo, &QuvCallStateMachine::AdapterRemoteI420);
    QUV_LOG_INFO("<%-64s>QuvML_set_remote_i420_framecallback,m_channelidVideo=%d,ret=%d", m_callid.c_str(),
                 m_channelidVideo, ret);
  }
  // Both ends must have agreed on SRTP. This stands before the send set-up below, which gives the
  // channel its destination, so the protection is in place when the first packet leaves.
  if (IsSavp(m_sVideoLocalTransport) && IsSavp(m_sVideoRemoteTransport)) {
    m_sVideoSrtpTransport = m_sVideoLocalTransport;
    media->QuvML_init_srtp_video(m_channelidVideo);
    media->QuvML_enable_srtp_send_video(m_channelidVideo, m_nVideoLocalCryptoType, m_sVideoLocalCryptokey.c_str());
    media->QuvML_enable_srtp_recv_video(m_channelidVideo, m_nVideoRemoteCryptoType, m_sVideoRemoteCryptokey.c_str());
    QUV_LOG_INFO("srtp ,m_channelidVideo=%d,m_nVideoLocalCryptoType=%d,m_nVideoRemoteCryptoType=%d", m_channelidVideo,
                 m_nVideoLocalCryptoType, m_nVideoRemoteCryptoType);
  }
  // The send side normally uses the far end's number. Only an answerer inside a conference keeps
  // the number from the machine's codec entry.
  if (m_isoffer || m_confId.empty()) codec.plType = static_cast<unsigned char>(m_RemoteRtpVideoPT);
  int fps = 0, rotation = -1;
  float scale = 1.0f;
  {
    // The three camera settings are copied under one lock, so they belong together. A rotation of
    // -1 means that none is fixed and that the camera's own orientation decides.
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    fps = m_pCallMod->camera_fps_;
    rotation = m_pCallMod->camera_rotate_;
    scale = m_pCallMod->camera_scale_;
  }
  int width = 0, height = 0;
  // Turns a capture size into the size announced for the stream: swap for a quarter turn, scale,
  // then cut to a multiple of eight. For example 640x480 at 90 degrees with a scale of 0.625
  // becomes 480x640, then 300x400, then 296x400. The swap comes first so that the cut applies to
  // the final width and height.
  auto size_and_rates = [&](int w, int h, int r) {
    if (r == 90 || r == 270) std::swap(w, h);
    width = static_cast<int>(static_cast<float>(w) * scale);
    height = static_cast<int>(static_cast<float>(h) * scale);
    width -= width % kVideoSizeAlignment;
    height -= height % kVideoSizeAlignment;
    // The copy carries the computed size until the send codec takes the
    // encoder's.
    codec.width = static_cast<uint16_t>(width);
    codec.height = static_cast<uint16_t>(height);
    SetVideoRates(&codec, width, height, fps);
    LogVideoCodec("set,", codec);
  };
  // In this mode the pictures come from a file, so the size is the file's capability and not the
  // fixed camera size.
  if (m_pCallMod->capture_source_mode_ == 1) {
    QuvMediaCaptureCapability capability{};
    media->QuvML_get_file_capture_capability(m_deviceidVideo, &capability);
    size_and_rates(capability.width, capability.height, rotation);
  } else {
    const CameraInfo* info = m_pCallMod->GetCurrentCameraInfo();
    std::string id;
    int index = 0;
    if (info != nullptr) {
      // The id and index are copied under the lock and only the copies are used afterwards,
      // because the camera entry belongs to the machine.
      std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
      id = info->id;
      index = info->index;
    }
    if (info == nullptr) {
      if (!SetUpNoCameraVideo(&codec)) return false;
    } else {
      QUV_LOG_INFO("cameraInfo,m_channelidVideo=%d,index=%d,id=%s", m_channelidVideo, index, id.c_str());
      if (m_pCallMod->GetCurrentCameraCapability() != nullptr) {
        // Starts out as the configured rotation, so a query that writes nothing leaves a usable
        // value. A configured rotation wins over the camera's: with 90 configured, an orientation
        // of 270 is ignored.
        int orientation = rotation;
        media->QuvML_getOrientation(id.c_str(), &orientation);
        const int used = rotation == -1 ? orientation : rotation;
        size_and_rates(kCameraCaptureWidth, kCameraCaptureHeight, used);
        rotation = used;
      }
      if (!SetUpCameraSend(&codec, width, height, fps, rotation)) return false;
    }
  }
  // The pictures go to the application's frame callback, or else the far
  // end's into the remote window.
  if (m_pCallMod->videoFrameCallBackEnabled()) {
    media->QuvML_set_local_rgba_frame_callback(m_channelidVideo, &QuvCallStateMachine::AdapterFrame);
    media->QuvML_set_remote_rgba_frame_callback(m_channelidVideo, &QuvCallStateMachine::AdapterFrame);
  } else {
    intptr_t window = 0;
    {
      std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
      window = m_pCallMod->views_[0];
    }
    // Without a window no renderer is added, so the far end's picture is not shown from here.
    if (window != 0) {
      media->QuvML_add_render(m_channelidVideo, reinterpret_cast<void*>(window),
                              &QuvCallStateMachine::AdapterRemoteVideoSize);
    }
  }
  // Zero means that there is no SSRC to request. Otherwise the helpers write the media type, here
  // 1, and the wanted size and frame rate into the member itself, so the request and the later
  // cancel use the same altered value.
  if (m_RemoteVideoSSRC != 0) {
    QuvCallStateMachine::setSsrcMediaType(&m_RemoteVideoSSRC, 1);
    QuvCallStateMachine::setSsrcMediaAttribute(&m_RemoteVideoSSRC, static_cast<uint16_t>(m_pCallMod->view_width_.load()),
                                               static_cast<uint16_t>(m_pCallMod->view_height_.load()),
                                               static_cast<uint8_t>(fps));
    media->QuvML_video_request_remote_ssrc(m_channelidVideo, m_RemoteVideoSSRC);
  }
  if (m_bRequestKeyFrameByInfo) {
    // The engine's own key-frame requests become INFO requests to the far end.
    const QuvMediaKeyFrameRequestCallback request = &QuvCallStateMachine::AdapterKeyFrame;
    media->QuvML_set_key_frame_request_cb(m_channelidVideo, request, false);
    QUV_LOG_DEBUG("<%-64s> QuvML_set_key_frame_request_cb\uFF0C%p,%p", m_callid.c_str(),
                  reinterpret_cast<void*>(request), reinterpret_cast<void*>(request));
  }
  // The copy now turns into the receive codec. An offerer and a conference member expect their own
  // number, m_RtpVideoCodec; an answerer outside a conference expects the far end's.
  codec.plType = static_cast<unsigned char>(m_isoffer || !m_confId.empty() ? m_RtpVideoCodec : m_RemoteRtpVideoPT);
  // The send side may have set two streams on the same copy; that count must not carry over into
  // the receive codec.
  codec.numberOfSimulcastStreams = 0;
  media->QuvML_set_receive_codec_video(m_channelidVideo, &codec);
  return true;
}

// Configures sending for a real camera. The width and height passed in only go into the SSRC
// attributes, since the encoder gets the machine's own size, and the rotation is only logged.
// Returns false only when the proxy fails.
bool Quvcallsession::SetUpCameraSend(QuvMediaVideoCodec* codec, int width, int height, int fps, int rotation) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  if (m_LocalVideoSSRC != 0) {
    QuvCallStateMachine::setSsrcMediaType(&m_LocalVideoSSRC, 1);
    QuvCallStateMachine::setSsrcMediaAttribute(&m_LocalVideoSSRC, static_cast<uint16_t>(width),
                                               static_cast<uint16_t>(height), static_cast<uint8_t>(fps));
    // The stream count is set only along with a local SSRC; without one, the count from the codec
    // entry stays.
    codec->numberOfSimulcastStreams = codec->codecType == kVp8CodecType ? 2 : 0;
  }
  codec->initFlag = 0;
  if (m_pCallMod->simulcastOn()) {
    // Stream 1 is twice stream 0 in both dimensions.
    const int w0 = m_pCallMod->simulcastWidth(), h0 = m_pCallMod->simulcastHeight();
    const int rate = m_pCallMod->simulcastRate();
    const uint8_t frame_rate = static_cast<uint8_t>(fps);
    // A configured rate applies to stream 0 only; stream 1 is computed from its own size. A rate
    // of 200 for stream 0 gives a maximum of 300, a target of 200 and a minimum of 100.
    const uint32_t t0 = rate > 0 ? static_cast<uint32_t>(rate)
                                 : QuvCallStateMachine::SetVideoCodeStartBitrate(
                                       static_cast<uint16_t>(w0), static_cast<uint16_t>(h0), frame_rate);
    SetSimulcastStream(codec, 0, w0, h0, t0 * 3 >> 1, t0, t0 >> 1);
    const uint32_t t1 = QuvCallStateMachine::SetVideoCodeStartBitrate(static_cast<uint16_t>(w0 * 2),
                                                                      static_cast<uint16_t>(h0 * 2), frame_rate);
    SetSimulcastStream(codec, 1, w0 * 2, h0 * 2, t1 * 3 >> 1, t1, t1 >> 1);
  } else {
    // Stream 1 is 480 wide and 640 high, as the fixed table has it.
    SetSimulcastStream(codec, 0, 320, 240, 300, 250, 200);
    SetSimulcastStream(codec, 1, 480, 640, 1000, 800, 600);
  }
  QUV_LOG_INFO("tr=%d, videoCodec->simulcastStream[0]=(%d, %d)\n", rotation, codec->simulcastStream[0].width,
               codec->simulcastStream[0].height);
  // Must come after the tagging above, because the helpers change the value of m_LocalVideoSSRC.
  media->QuvML_video_set_local_ssrc(m_channelidVideo, m_LocalVideoSSRC);
  const int enc_width = m_pCallMod->encoder_width_, enc_height = m_pCallMod->encoder_height_;
  QUV_LOG_INFO("[VideoLive]: set video codec, height=%d, width=%d, videoChannelid=%d\n", enc_width, enc_height,
               m_channelidVideo);
  // The encoder's size replaces the computed one only now. The bit rates stay as SetVideoRates
  // derived them from the computed size, unless a configured rate was used.
  codec->width = static_cast<uint16_t>(enc_width);
  codec->height = static_cast<uint16_t>(enc_height);
  QUV_LOG_INFO("set send codec video,m_channelidVideo=%d, plName=%s, plType=%d,codecType=%d,\n", m_channelidVideo,
               codec->plName, codec->plType, codec->codecType);
  // The result is logged and not acted on, so a refused codec does not stop the set-up.
  const int ret = media->QuvML_set_send_codec_video(m_channelidVideo, codec);
  QUV_LOG_INFO("QuvML_set_send_codec_video,m_channelidVideo=%d,ret=%d", m_channelidVideo, ret);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  media->QuvML_set_video_rtp_keepalive(m_channelidVideo, codec->plType, keepalive_video);
  const int rtcp = m_VideoRtcpMux ? m_RemoteVideoPort : m_RemoteVideoRtcpPort;
  media->QuvML_video_set_send_destination(m_channelidVideo, m_RemoteVideoIP.c_str(), m_RemoteVideoPort,
                                          static_cast<uint16_t>(rtcp), m_RemoteVideoRtcpIP.c_str());
  if (!ConnectVideoProxy(nullptr)) return false;
  // Video starts with sending stopped, as the audio does.
  media->QuvML_video_stop_send(m_channelidVideo);
  return true;
}

// Sets up the send side like a camera's but with a detached thread that sends imitation packets
// instead of pictures. The application hears about the missing camera through CallEvt_NoCamera,
// and the call goes on.
bool Quvcallsession::SetUpNoCameraVideo(QuvMediaVideoCodec* codec) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  QUV_LOG_WARN("cameraInfo is NULL,m_channelidVideo=%d", m_channelidVideo);
  if (m_LocalVideoSSRC != 0) {
    QuvCallStateMachine::setSsrcMediaType(&m_LocalVideoSSRC, 1);
    // The codec still holds the size from its entry here, since no capture size was computed. The
    // tags therefore have to be written before the encoder's size replaces it below.
    QuvCallStateMachine::setSsrcMediaAttribute(&m_LocalVideoSSRC, codec->width, codec->height, codec->maxFramerate);
    codec->numberOfSimulcastStreams = codec->codecType == kVp8CodecType ? 2 : 0;
  }
  media->QuvML_video_set_local_ssrc(m_channelidVideo, m_LocalVideoSSRC);
  const int enc_width = m_pCallMod->encoder_width_, enc_height = m_pCallMod->encoder_height_;
  QUV_LOG_INFO("[VideoLive]: not camera set video codec, height=%d, width=%d\n", enc_width, enc_height);
  codec->width = static_cast<uint16_t>(enc_width);
  codec->height = static_cast<uint16_t>(enc_height);
  QUV_LOG_INFO("my-set_send_codec_video,m_channelidVideo=%d,plName=%s, plType=%d,codecType=%d,\n", m_channelidVideo,
               codec->plName, codec->plType, codec->codecType);
  media->QuvML_set_send_codec_video(m_channelidVideo, codec);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  media->QuvML_set_video_rtp_keepalive(m_channelidVideo, codec->plType, keepalive_video);
  const int rtcp = m_VideoRtcpMux ? m_RemoteVideoPort : m_RemoteVideoRtcpPort;
  media->QuvML_video_set_send_destination(m_channelidVideo, m_RemoteVideoIP.c_str(), m_RemoteVideoPort,
                                          static_cast<uint16_t>(rtcp), m_RemoteVideoRtcpIP.c_str());
  // This method owns the task until the thread has started. Both failure paths delete it; after a
  // successful start it belongs to the thread and is not touched here again.
  auto* task = new ImitatePacketTask;
  if (!ConnectVideoProxy(task)) {
    delete task;
    return false;
  }
  // Imitation packets keep the far end's media path open without a camera.
  task->machine = m_pCallMod;
  task->channel = m_channelidVideo;
  task->payloadType = codec->plType;
  // A prefix length of zero shows that ConnectVideoProxy did not fill the task, so the packets go
  // straight to the far end. With a proxy, the address, port and header of the relay are already
  // in place.
  if (task->prefixLength == 0) {
    task->port = m_RemoteVideoPort;
    std::snprintf(task->address, sizeof task->address, "%s", m_RemoteVideoIP.c_str());
  }
  std::snprintf(task->callId, sizeof task->callId, "%s", m_callid.c_str());
  // Announced before the thread exists, so that a thread that finishes at once cannot report its
  // end before its beginning. If the start fails, EndImitation takes it back.
  m_pCallMod->BeginImitation();
  std::thread sender = CreateKubThread(task, &QuvCallStateMachine::ImitatePacketThread, 0);
  if (sender.joinable()) {
    sender.detach();
  } else {
    delete task;
    m_pCallMod->EndImitation();
  }
  m_pCallMod->CallEvt_NoCamera(m_deviceidVideo, m_callid.c_str(), 3);
  return true;
}

// Redirects the video channel to the relay. Returns true also when there is nothing to do: no
// core, no proxy object from the audio set-up, or settings that name no usable proxy. False means
// that the connection failed and 171512 was sent. The task is optional and gets the same route as
// the channel's RTP.
bool Quvcallsession::ConnectVideoProxy(ImitatePacketTask* keepalive) {
  ServiceCore* core = m_pCallMod->core_;
  if (core == nullptr || m_pCallProxy == nullptr) return true;
  const ServiceCore::ProxySettings proxy = core->proxySettings();
  if (proxy.host.empty() || proxy.proxyType != 0) return true;
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  // As for audio, a zero asks for a single socket; otherwise the local RTCP port is RTP plus one.
  const int connected = m_VideoRtcpMux
                            ? m_pCallProxy->connectVideo(m_LocalVideoPort, 0)
                            : m_pCallProxy->connectVideo(m_LocalVideoPort, static_cast<uint16_t>(m_LocalVideoPort + 1));
  if (connected != 0) {
    SendInternalError(171512);
    return false;
  }
  const QuvcallProxy::MediaSocket& rtp = m_pCallProxy->m_sockets[QuvcallProxy::kVideoRtp];
  const QuvcallProxy::MediaSocket& rtcp = m_pCallProxy->m_sockets[QuvcallProxy::kVideoRtcp];
  // The video call takes the address first and then the ports, unlike its audio counterpart. Under
  // multiplexing the RTP relay address stands in both places.
  if (m_VideoRtcpMux) {
    media->QuvML_video_set_send_destination(m_channelidVideo, rtp.m_relayIp.c_str(),
                                            static_cast<uint16_t>(rtp.m_relayPort),
                                            static_cast<uint16_t>(rtp.m_relayPort), rtp.m_relayIp.c_str());
  } else {
    media->QuvML_video_set_send_destination(m_channelidVideo, rtp.m_relayIp.c_str(),
                                            static_cast<uint16_t>(rtp.m_relayPort),
                                            static_cast<uint16_t>(rtcp.m_relayPort), rtcp.m_relayIp.c_str());
  }
  uint8_t header[QuvcallProxy::kUdpHeaderBytes];
  m_pCallProxy->setData(m_RemoteVideoIP.c_str(), m_RemoteVideoPort, header, sizeof header);
  media->QuvML_video_set_socks5_send_data(m_channelidVideo, header, static_cast<int>(sizeof header), false);
  // The imitation packets are sent outside the channel, so they need their own copy of the relay
  // address and of the header. The prefix must have room for kUdpHeaderBytes.
  if (keepalive != nullptr) {
    keepalive->port = rtp.m_relayPort;
    std::snprintf(keepalive->address, sizeof keepalive->address, "%s", rtp.m_relayIp.c_str());
    std::memcpy(keepalive->prefix, header, sizeof header);
    keepalive->prefixLength = static_cast<int>(sizeof header);
  }
  // For RTCP the header names the same remote port under multiplexing and the next one otherwise:
  // 6000 stays 6000, or becomes 6001.
  uint8_t rtcp_header[QuvcallProxy::kUdpHeaderBytes];
  m_pCallProxy->setData(m_RemoteVideoIP.c_str(),
                        static_cast<uint16_t>(m_VideoRtcpMux ? m_RemoteVideoPort : m_RemoteVideoPort + 1), rtcp_header,
                        sizeof rtcp_header);
  media->QuvML_video_set_socks5_send_data(m_channelidVideo, rtcp_header, static_cast<int>(sizeof rtcp_header), true);
  return true;
}

// Adds the share of a type 7 conference beside the camera, with its own channel, codec, SSRC and
// destination. It starts reception and sets the NACK state itself, because SetUpTalkVideo does so
// only for the camera channel.
bool Quvcallsession::SetUpSecondStream() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  m_deviceidShare = m_pCallMod->shareDeviceId();
  const QuvMediaVideoCodec* entry = m_pCallMod->GetCodecInstVideo(m_RtpShareCodec);
  if (entry == nullptr) {
    QUV_LOG_ERR("<%-64s>CISCO_DOUBLE_CURRENT_CALL videoCodec0 == NULL,codectype=%d", m_callid.c_str(), m_RtpShareCodec);
    SendInternalError(171513);
    return false;
  }
  QuvMediaVideoCodec codec = *entry;
  LogVideoCodec("CISCO_DOUBLE_CURRENT_CALL ", codec);
  int width = 0, height = 0;
  ShareSize(&width, &height);
  QUV_LOG_INFO("CISCO_DOUBLE_CURRENT_CALL QuvML_get_desktop_capture_size,m_deviceidShare=%d,width=%d,height=%d\n",
               m_deviceidShare, width, height);
  const int fps = m_pCallMod->share_fps_;
  codec.width = static_cast<uint16_t>(width);
  codec.height = static_cast<uint16_t>(height);
  SetVideoRates(&codec, width, height, fps);
  codec.mode = kScreenShareMode;
  // Same choice as for the camera: the far end's number, except for an answerer in a conference.
  if (m_isoffer || m_confId.empty()) codec.plType = static_cast<unsigned char>(m_RemoteRtpSharePT);
  LogVideoCodec("CISCO_DOUBLE_CURRENT_CALL set,", codec);
  // Capturing begins only if a local share is already on. Otherwise the channel is prepared, and
  // the far end's share can still be received.
  if (m_pCallMod->local_share_) media->QuvML_start_desktop_capture(m_deviceidShare, fps);
  intptr_t share_view = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
    share_view = m_pCallMod->views_[3];
  }
  if (share_view != 0) media->QuvML_set_local_video_window(m_deviceidShare, reinterpret_cast<void*>(share_view));
  media->QuvML_set_desktop_share_window_change_cb(m_deviceidShare, m_channelidShare,
                                                  &QuvCallStateMachine::OnShareWindowChange);
  if (m_LocalShareSSRC != 0) {
    // Type 2 marks the SSRC as a share, where the camera uses 1, so the two streams of one call
    // can be told apart.
    QuvCallStateMachine::setSsrcMediaType(&m_LocalShareSSRC, 2);
    QuvCallStateMachine::setSsrcMediaAttribute(&m_LocalShareSSRC, codec.width, codec.height, codec.maxFramerate);
    codec.numberOfSimulcastStreams = codec.codecType == kVp8CodecType ? 2 : 0;
  }
  media->QuvML_video_set_local_ssrc(m_channelidShare, m_LocalShareSSRC);
  const int ret = media->QuvML_set_send_codec_video(m_channelidShare, &codec);
  QUV_LOG_INFO("CISCO_DOUBLE_CURRENT_CALL QuvML_set_send_codec_video,m_channelidShare=%d,ret=%d", m_channelidShare, ret);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  media->QuvML_set_video_rtp_keepalive(m_channelidShare, codec.plType, keepalive_video);
  // Changed only after the send codec and the keep-alive have used the old number; from here the
  // copy describes reception.
  codec.plType = static_cast<unsigned char>(m_isoffer || !m_confId.empty() ? m_RtpShareCodec : m_RemoteRtpSharePT);
  if (m_RemoteShareSSRC != 0) {
    QuvCallStateMachine::setSsrcMediaType(&m_RemoteShareSSRC, 2);
    QuvCallStateMachine::setSsrcMediaAttribute(&m_RemoteShareSSRC, static_cast<uint16_t>(m_pCallMod->view_width_.load()),
                                               static_cast<uint16_t>(m_pCallMod->view_height_.load()),
                                               static_cast<uint8_t>(fps));
    media->QuvML_video_request_remote_ssrc(m_channelidShare, m_RemoteShareSSRC);
  }
  media->QuvML_set_receive_codec_video(m_channelidShare, &codec);
  const int rtcp = m_ShareRtcpMux ? m_RemoteSharePort : m_RemoteShareRtcpPort;
  media->QuvML_video_set_send_destination(m_channelidShare, m_RemoteShareIP.c_str(), m_RemoteSharePort,
                                          static_cast<uint16_t>(rtcp), m_RemoteShareRtcpIP.c_str());
  media->QuvML_video_start_receive(m_channelidShare);
  SetNackStatus(m_channelidShare);
  media->QuvML_set_desktop_share_err_code_cb(m_deviceidShare, m_channelidShare, &QuvCallStateMachine::AdapterShareError);
  QUV_LOG_INFO("<%-64s>TalkSubStat=%d", m_callid.c_str(), TalkSubStat);
  // Only the initial value 0 moves to 7. Another sub-state, set by something else in progress, is
  // left as it is.
  if (TalkSubStat == 0 || TalkSubStat == 7) TalkSubStat = 7;
  return true;
}

// Gives the size at which the share is sent: either the fixed size or the desktop's size times the
// scale, then cut to a multiple of the division. A desktop of 1920x1080 with scale 0.5 and
// division 16 becomes 960x540 and then 960x528. The device is connected to the channel on the way.
void Quvcallsession::ShareSize(int* width, int* height, int startWidth, int startHeight) {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  media->QuvML_connect_desktop_captureDevice(m_deviceidShare, m_channelidShare);
  // Kept when the desktop's size cannot be read.
  *width = startWidth;
  *height = startHeight;
  media->QuvML_get_desktop_capture_size(m_deviceidShare, width, height);
  // A fixed size takes the place of the desktop's and is not scaled, but it still passes through
  // the cut below.
  if (m_pCallMod->share_fixed_size_) {
    *width = m_pCallMod->share_width_;
    *height = m_pCallMod->share_height_;
  } else {
    const float scale = m_pCallMod->share_scale_;
    *width = static_cast<int>(static_cast<float>(*width) * scale);
    *height = static_cast<int>(static_cast<float>(*height) * scale);
  }
  // A division of zero or less counts as 1, which leaves the size alone and keeps the remainder
  // from dividing by zero.
  const int division = m_pCallMod->share_division_ > 0 ? m_pCallMod->share_division_.load() : 1;
  *width -= *width % division;
  *height -= *height % division;
}

// Used when the share is the call's only video, types 3 and 4. It therefore takes codec, payload
// type and destination from the video description but runs on the share channel and share device.
// Starting reception is left to SetUpTalkVideo.
bool Quvcallsession::SetUpShareVideo() {
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  m_deviceidShare = m_pCallMod->shareDeviceId();
  const QuvMediaVideoCodec* entry = m_pCallMod->GetCodecInstVideo(m_RtpVideoCodec);
  if (entry == nullptr) {
    QUV_LOG_ERR("<%-64s>videoCodec0 == NULL,codectype=%d", m_callid.c_str(), m_RtpVideoCodec);
    SendInternalError(171513);
    return false;
  }
  QuvMediaVideoCodec codec = *entry;
  LogVideoCodec("", codec);
  int width = 0, height = 0;
  ShareSize(&width, &height);
  QUV_LOG_INFO("QuvML_get_desktop_capture_size,m_deviceidShare=%d,width=%d,height=%d\n", m_deviceidShare, width,
               height);
  const int fps = m_pCallMod->share_fps_;
  codec.width = static_cast<uint16_t>(width);
  codec.height = static_cast<uint16_t>(height);
  SetVideoRates(&codec, width, height, fps);
  codec.mode = kScreenShareMode;
  if (m_isoffer || m_confId.empty()) codec.plType = static_cast<unsigned char>(m_RemoteRtpVideoPT);
  LogVideoCodec("set,", codec);
  if (m_pCallMod->local_share_) media->QuvML_start_desktop_capture(m_deviceidShare, fps);
  media->QuvML_set_desktop_share_window_change_cb(m_deviceidShare, m_channelidShare,
                                                  &QuvCallStateMachine::OnShareWindowChange);
  media->QuvML_video_set_local_ssrc(m_channelidShare, m_LocalShareSSRC);
  QUV_LOG_INFO("my-set_send_codec_video,m_channelidShare=%d, plName=%s, plType=%d,codecType=%d,\n", m_channelidShare,
               codec.plName, codec.plType, codec.codecType);
  const int ret = media->QuvML_set_send_codec_video(m_channelidShare, &codec);
  QUV_LOG_INFO("QuvML_set_send_codec_video,m_channelidShare=%d,ret=%d", m_channelidShare, ret);
  int keepalive_audio = 0, keepalive_video = 0;
  m_pCallMod->rtpKeepaliveInterval(&keepalive_audio, &keepalive_video);
  // Uses the send number, so it has to come before plType is switched for reception.
  media->QuvML_set_video_rtp_keepalive(m_channelidShare, codec.plType, keepalive_video);
  codec.plType = static_cast<unsigned char>(m_isoffer || !m_confId.empty() ? m_RtpVideoCodec : m_RemoteRtpVideoPT);
  media->QuvML_set_receive_codec_video(m_channelidShare, &codec);
  const int rtcp = m_VideoRtcpMux ? m_RemoteVideoPort : m_RemoteVideoRtcpPort;
  media->QuvML_video_set_send_destination(m_channelidShare, m_RemoteVideoIP.c_str(), m_RemoteVideoPort,
                                          static_cast<uint16_t>(rtcp), m_RemoteVideoRtcpIP.c_str());
  return true;
}

// HandleReEnterVoipTalking: QuvCallStatesTalkRenegotiation.cpp.

int Quvcallsession::HandleExitVoipTalking(CallMsg& message) {
  // The order of the exit matters: data hooks first, then P2P and proxy, then video and audio, and
  // only then signalling and the channel's deletion, so that no channel is deleted while its media
  // still runs. A message that keeps the call in talk returns before anything is stopped.
  const int id = message.GetId();
  QUV_LOG_INFO("<%-64s>eventid=%d,laststat=%d,stat=%d", m_callid.c_str(), id, GetPrevState(), GetCurState());
  if (StaysInTalk(id)) return 0;
  QuvcallMediaLayer* media = m_pCallMod->mediaLayer();
  // The channels' data hooks deliver nothing more for this call.
  m_pCallMod->ForgetDataChannels(m_callid);
  {
    // The P2P object is stopped, then moved to m_pP2PRetired instead of being destroyed, so it
    // stays alive while the session holds it. After the move m_pP2P is null, and a second exit
    // skips this block.
    std::lock_guard<std::recursive_mutex> guard(m_pCallMod->session_exit_lock_);
    if (m_pP2P != nullptr) {
      m_pP2P->set_stat(QuvcallP2P::kStopped);
      m_pP2P->uninit();
      m_pP2PRetired = std::move(m_pP2P);
    }
  }
  if (m_pCallProxy != nullptr) {
    m_pCallProxy->closeAll();
    m_pCallProxy.reset();
  }
  if (HaveVideo()) {
    if (m_RemoteVideoSSRC != 0) media->QuvML_video_cancel_remote_ssrc(m_channelidVideo);
    m_pCallMod->stopPushImageVideo();
    media->QuvML_stop_record_remote_video(m_channelid, m_channelidVideo);
    media->QuvML_stop_record_local_video(m_channelid, m_channelidVideo);
    media->QuvML_stop_record_screen(m_channelid);
    media->QuvML_video_stop_receive(m_channelidVideo);
    media->QuvML_video_stop_send(m_channelidVideo);
    media->QuvML_stop_render(m_channelidVideo, m_deviceidVideo);
    // Tests the transport recorded when SRTP was started, so the shutdown runs only for a channel
    // that was initialised.
    if (IsSavp(m_sVideoSrtpTransport)) {
      media->QuvML_shutdown_srtp_video(m_channelidVideo);
      if (m_bShareSrtp) media->QuvML_shutdown_srtp_video(m_channelidShare);
    }
    media->QuvML_enable_EnableBeautyFilter(m_deviceidVideo, 0);
    media->QuvML_stop_capture(m_deviceidVideo);
    media->QuvML_video_stop_receive(m_channelidShare);
    media->QuvML_video_stop_send(m_channelidShare);
    // A negative id means that this call never took a share device, so there is nothing to detach
    // or stop.
    if (m_deviceidShare >= 0) {
      media->QuvML_stop_render(m_channelidShare, m_deviceidShare);
      media->QuvML_disconnect_desktop_captureDevice(m_channelidShare);
      QUV_LOG_INFO("QuvML_stop_desktop_share_capture before");
      media->QuvML_stop_desktop_capture(m_deviceidShare);
      // The flag belongs to the machine and not to the call. Left on, it would make the next
      // call's set-up start capturing the desktop by itself.
      m_pCallMod->local_share_ = false;
      QUV_LOG_INFO("QuvML_stop_desktop_share_capture end,m_bEnableLocalShare=false");
    }
  }
  // These stops run for all call types, including type 3, for which the entry started no audio.
  media->QuvML_audio_stop_playout(m_channelid);
  media->QuvML_audio_stop_record();
  media->QuvML_audio_stop_send(m_channelid);
  media->QuvML_audio_stop_receive(m_channelid);
  if (IsSavp(m_sAudioSrtpTransport)) media->QuvML_shutdown_srtp_audio(m_channelid);
  const int status = static_cast<int>(message.GetStatus());
  // The reason decides who is told. A release from the far end is answered with 200 OK and
  // reported with status 0; one from the user is reported with its own status. Other messages
  // reach the default and leave the channel in place, with no hangup report.
  switch (id) {
    case CallMsg_ProtoBuf_BYE:
      SendEvent(MakeEvent(CallMsg_User_200OK), false);
      DeleteChannel();
      ReportHangup(0, GetCurState(), CallMsg_ProtoBuf_BYE);
      break;
    case CallMsg_User_BYE:
      DeleteChannel();
      ReportHangup(status, GetCurState(), CallMsg_User_BYE);
      break;
    case CallSessionEvt_InterError:
      // The far end still talks: it gets the release that ends the call
      // here (a refused proxy, a codec without an entry).
      SendEvent(MakeEvent(CallMsg_User_BYE), false);
      DeleteChannel();
      // A status in the message is passed on, such as 171513 for a missing codec; only 0 is
      // replaced by 171505, so an internal error is not reported as a normal end.
      ReportHangup(status != 0 ? status : 171505, GetCurState(), CallSessionEvt_InterError);
      break;
    case CallMsg_ProtoBuf_Cancel:
      DeleteChannel();
      ReportHangup(status, GetCurState(), CallMsg_ProtoBuf_Cancel);
      break;
    default:
      break;
  }
  // Taken only now, so that the stops, the events and the hangup report above run without this
  // method holding the lock.
  std::lock_guard<std::recursive_mutex> guard(m_pCallMod->lock_);
  if (m_channelidVideo >= 0) media->QuvML_set_remote_rgba_frame_callback(m_channelidVideo, nullptr);
  // Another call may have become the current one in the meantime; it must stay so, hence the
  // comparison before clearing.
  if (m_pCallMod->m_pCurrentSession == this) m_pCallMod->m_pCurrentSession = nullptr;
  return 0;
}

}  // namespace vantor
