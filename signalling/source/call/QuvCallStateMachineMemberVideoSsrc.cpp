// Conference member video by SSRC: a channel bound to the conference call's
// own media ports asks for one member's stream by its SSRC; the pooled form
// keeps released channels open for the next member.
//
// member_video_lock_ guards the two maps, the pool and every record. The
// session lock is never taken while it is held: what the code needs of a
// session, of the codec list or of the port counter is read first.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "call/QuvCallStateMachineMemberVideoInternal.h"
#include "pulvar/PulvarHelper.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;               // NOLINT
using namespace callsm::membervideo;  // NOLINT

namespace {

// Doubles as the fallback for both numbers of a member codec: the type looked up in the codec list
// and the RTP payload type put on the channel.
constexpr int kDefaultCodecType = 120;  // VP8

constexpr int kPulvarMemberVideo = 3020032;

void ReportMemberVideo(int level, const std::string& extra) {
  QUV_LOG_INFO("[PULVAR]: report pulvar str=%s", extra.c_str());
  pulvarsdk::PulvarHelper::SendPulvarEvent("Native-Common-SDK", "Sdk_Media", "", 0, "", kPulvarMemberVideo, level, "",
                                           extra);
}

// Builds one piece of text through a 1024-byte buffer; anything longer is cut but still
// terminated. The arguments go through C varargs, so a std::string has to be passed as c_str().
template <typename... A>
std::string Format(const char* format, A... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The conference call's media addresses, copied under the session lock.
struct ConferenceCall {
  // Stays false when no session matched. Callers test it before they trust the ports and
  // addresses, whose defaults are 0 and empty.
  bool found = false;
  int audioChannel = -1;
  int videoChannel = -1;
  uint32_t localVideoSsrc = 0;
  uint16_t localVideoPort = 0, localSharePort = 0;
  std::string remoteVideoIp, remoteVideoRtcpIp, remoteShareIp, remoteShareRtcpIp;
  uint16_t remoteVideoPort = 0, remoteVideoRtcpPort = 0, remoteSharePort = 0, remoteShareRtcpPort = 0;
  bool videoRtcpMux = false, shareRtcpMux = false;
};

// Copies values and strings, so the result outlives the session lock. The session must not change
// while this runs, hence FindConferenceCall is called with lock_ held.
ConferenceCall CopyCall(const Quvcallsession& s) {
  ConferenceCall c;
  c.found = true;
  c.audioChannel = s.m_channelid;
  c.videoChannel = s.m_channelidVideo;
  c.localVideoSsrc = s.m_LocalVideoSSRC;
  c.localVideoPort = s.m_LocalVideoPort;
  c.localSharePort = s.m_LocalSharePort;
  c.remoteVideoIp = s.m_RemoteVideoIP;
  c.remoteVideoRtcpIp = s.m_RemoteVideoRtcpIP;
  c.remoteShareIp = s.m_RemoteShareIP;
  c.remoteShareRtcpIp = s.m_RemoteShareRtcpIP;
  c.remoteVideoPort = s.m_RemoteVideoPort;
  c.remoteVideoRtcpPort = s.m_RemoteVideoRtcpPort;
  c.remoteSharePort = s.m_RemoteSharePort;
  c.remoteShareRtcpPort = s.m_RemoteShareRtcpPort;
  c.videoRtcpMux = s.m_VideoRtcpMux;
  c.shareRtcpMux = s.m_ShareRtcpMux;
  return c;
}

// The member codec text: name@number@number.
struct MemberCodec {
  // The two numbers play different parts: codecType picks the entry of the codec list, payloadType
  // then replaces that entry's plType on the channel.
  int codecType = kDefaultCodecType;
  int payloadType = kDefaultCodecType;
};

// Reads the name and the first number; the second number is not looked at. "H264@96@96" gives
// kH264CodecType with payload 96. A null text, or one without '@', gives 120 for both. An unknown
// name with a number, such as "XYZ@98", keeps codec type 120 but takes payload 98.
MemberCodec ParseMemberCodec(const char* text) {
  MemberCodec c;
  const char* at = text != nullptr ? std::strchr(text, '@') : nullptr;
  if (at == nullptr) {
    QUV_LOG_INFO("Get Local codecType=%d,nVideoCodec=%d\n", c.codecType, c.payloadType);
    return c;
  }
  // Compares the leading letters without regard to case, so "h264@96@96" from the pooled form
  // matches as well.
  if (strncasecmp(text, "VP8", 3) == 0) {
    c.codecType = kDefaultCodecType;
  } else if (strncasecmp(text, "H264", 4) == 0) {
    c.codecType = kH264CodecType;
  }
  char* end = nullptr;
  // Base 0 accepts prefixes: "0x60" is read as 96, and a leading zero means octal. Parsing stops
  // by itself at the second '@'.
  const long payload = std::strtol(at + 1, &end, 0);
  // When end has not moved past the '@' there was no number, as in "VP8@@", and the payload type
  // falls back to 120.
  c.payloadType = end != at + 1 ? static_cast<int>(payload) : kDefaultCodecType;
  QUV_LOG_INFO("By Server to Get codecType=%d,nVideoCodec=%d\n", c.codecType, c.payloadType);
  return c;
}

}  // namespace

// ------------------------------------------------------------ by SSRC

namespace {

// Finds the conference call session: the first whose m_confId holds the
// conference number.
template <typename Sessions>
ConferenceCall FindConferenceCall(const Sessions& sessions, const char* conference) {
  // A session matches when its m_confId contains the conference number anywhere, and the first
  // match in map order wins. An empty number would match the first session, so both starts reject
  // it beforehand. The caller holds lock_, and the map must hold no null sessions, as entries are
  // dereferenced unchecked.
  for (const auto& entry : sessions) {
    if (entry.second->m_confId.find(conference) != std::string::npos) return CopyCall(*entry.second);
  }
  return ConferenceCall{};
}

// Binds the member channel to the call's local port and aims it at the
// call's remote address of the stream.
int AimMemberChannel(QuvcallMediaLayer* layer, int channel, const ConferenceCall& c, int media_source_type) {
  // Type 2 takes the share ports and addresses; any other value takes those of the main video.
  // Callers that accept just 1 and 2 have to check that themselves.
  const bool share = media_source_type == 2;
  const int local = share ? c.localSharePort : c.localVideoPort;
  const std::string& ip = share ? c.remoteShareIp : c.remoteVideoIp;
  const std::string& rtcp_ip = share ? c.remoteShareRtcpIp : c.remoteVideoRtcpIp;
  const uint16_t port = share ? c.remoteSharePort : c.remoteVideoPort;
  const bool mux = share ? c.shareRtcpMux : c.videoRtcpMux;
  // With rtcp-mux, RTCP goes to the RTP port: port 5000 gives RTCP port 5000. Without it the
  // call's remote RTCP port is used, and a 0 there is passed on to the engine, except in the case
  // below.
  uint16_t rtcp_port = mux ? port : (share ? c.remoteShareRtcpPort : c.remoteVideoRtcpPort);
  if (rtcp_port == 0 && port == 65535) {
    // Past the last port there is none: the channel's RTCP goes to the
    // stream's own port, as with rtcp-mux and on the datagram path, where
    // the engine would aim it at port 0.
    QUV_LOG_WARN("video conference port %d has no RTCP port, no RTCP copy is sent\n", port);
    rtcp_port = port;
  }
  // The local RTCP port is the one after the RTP port, for example 9078 and 9079. The receiver is
  // bound before the destination is set, and a refusal of either ends in -1.
  if (layer->QuvML_video_set_local_receiver(channel, local, local + 1, false) != 0) return -1;
  // An empty RTCP address is handed over as null rather than as an empty string, which leaves the
  // RTCP address to the engine.
  if (layer->QuvML_video_set_send_destination(channel, ip.c_str(), port, rtcp_port,
                                              rtcp_ip.empty() ? nullptr : rtcp_ip.c_str()) != 0) {
    return -1;
  }
  return 0;
}

}  // namespace

// Scans by value, because the map is keyed by channel and not by member. The caller holds
// member_video_lock_; the record still belongs to the map, so the pointer may be used only until
// the lock is released or the entry is erased.
QuvCallStateMachine::VideoConferenceDesc_ssrc* QuvCallStateMachine::FindVideoConferenceSsrcLocked(
    const char* conference, const char* member, int media_source_type) const {
  // A blank name finds nothing, so a missing argument cannot pick out a record.
  if (Empty(conference) || Empty(member)) return nullptr;
  for (const auto& entry : videoConferenceSSRC) {
    VideoConferenceDesc_ssrc* d = entry.second.get();
    if (Same(d->conferenceNo, conference) && Same(d->member, member) && d->mediaSourceType == media_source_type) {
      return d;
    }
  }
  return nullptr;
}

// mediaText is passed as the member codec text that ParseMemberCodec reads. The start's return
// code is dropped here, so a failure is seen in the logs and reports, not by the caller.
void QuvCallStateMachine::StartMemberVideoFromRecord(const MemberVideoStartRecord& r) {
  // The record's two optional texts are the crypto suite and its key.
  startMemberVideo_ssrc(r.conferenceId, r.member, r.mediaSourceType, r.window, r.ssrc, r.width, r.height,
                        r.originalConferenceId, r.originalMember, r.mediaText);
}

// Works in an order that keeps the locks apart: check the arguments, clear an earlier record,
// create the channel, copy the call under lock_, set addresses and codec, and only then take
// member_video_lock_ to publish the record and request the stream. Until the record is in the map,
// each failure after the channel's creation has to delete the channel itself. A request the engine
// refuses is reported as "failed" but does not change the return value of 0.
int QuvCallStateMachine::startMemberVideo_ssrc(const char* conference, const char* member, int media_source_type,
                                               void* window, uint32_t ssrc, int width, int height,
                                               const char* crypto_suite, const char* crypto_key,
                                               const char* member_video_codec) {
  QUV_LOG_INFO(
      "[VideoLive] conferenceNo=%s,member=%s,mediaSourceType=%d,videoWindowC=%p,ssrc=%u,width=%d,height=%d,"
      "crypto=%s,memberVideoCodec=%s\n",
      OrNull(conference), OrNull(member), media_source_type, window, ssrc, width, height, OrNull(crypto_suite),
      OrNull(member_video_codec));
  MV_CONF_LOG(info, "Start member video by ssrc, conference=({}), member=({}), type=({}), ssrc=({})",
              OrNull(conference), OrNull(member), media_source_type, ssrc);
  // Read once, so the window check here and the choice between callback and render further down
  // agree even if the mode is switched meanwhile.
  const bool frame_callback = video_frame_callback_.load();
  if (Empty(member)) {
    QUV_LOG_ERR("[VideoLive] request video failed, member no is null, check it!\n");
    return kMvBadArgument;
  }
  // A window can be left out in frame-callback mode alone, where the pictures go to the
  // application instead of a render.
  if (window == nullptr && !frame_callback) {
    QUV_LOG_ERR("[VideoLive] request video failed, video window is null, check it!\n");
    return kMvBadArgument;
  }
  if (Empty(conference)) {
    QUV_LOG_ERR("[VideoLive] request video failed, conferenceNo is null, check it!\n");
    return kMvBadArgument;
  }
  // In a record, SSRC 0 means nothing was requested, and the stop skips the cancel for it; a start
  // must therefore not accept it.
  if (ssrc == 0) {
    QUV_LOG_ERR("[VideoLive] request video failed, 0==ssrc, check it!\n");
    return kMvBadArgument;
  }
  int suite = 0;
  // Checked before anything is created, so an unknown suite needs no clean-up. Without a suite the
  // number stays 0 and SRTP is not switched on.
  if (!Empty(crypto_suite) && CryptoTypeString2Int(crypto_suite, &suite) == -1) {
    QUV_LOG_ERR("crypto not ok\n");
    return kMvCryptoUnknown;
  }
  {
    // The facts about the old record are copied out and the lock is dropped before the stop below,
    // because stopMemberVideo_ssrc takes lock_ first and the session lock may not be taken under
    // member_video_lock_.
    uint32_t old_ssrc = 0;
    bool exists = false, same = false;
    {
      std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
      if (VideoConferenceDesc_ssrc* old = FindVideoConferenceSsrcLocked(conference, member, media_source_type)) {
        exists = true;
        old_ssrc = old->ssrc;
        // Compares with the SSRC as the caller gave it. The record's ssrc field is handed by
        // address to setSsrcMediaType and setSsrcMediaAttribute and may no longer equal that
        // number.
        same = old->givenSsrc == ssrc;
      }
    }
    // Asking again for the same SSRC is refused, asking for another one replaces the stream: after
    // a start with 1001, a second 1001 returns kMvNotStopped, while 1002 stops 1001 and carries
    // on.
    if (exists && same) {
      ReportMemberVideo(111, Format(R"({"status": "request %s remote video failed, the member video is not stop", "roomId": "%s" })",
                                    member, conference));
      QUV_LOG_ERR("[VideoLive] [ERROR] %s is  not stop memberVideo!", member);
      return kMvNotStopped;
    }
    if (exists) {
      ReportMemberVideo(109, Format(R"({"status": "request %s remote video exception, but the new ssrc is different from old ssrc, stop old ssrc member video and request new ssrc video", "roomId": "%s", "old_ssrc":%d, "new_ssrc":%d})",
                                    member, conference, static_cast<int>(old_ssrc), static_cast<int>(ssrc)));
      // Erases the old record, so that a single record answers to this conference, member and type
      // once the new one is added.
      stopMemberVideo_ssrc(conference, member, media_source_type, true, true);
    }
  }
  std::unique_ptr<VideoConferenceDesc_ssrc> d(new (std::nothrow) VideoConferenceDesc_ssrc());
  if (!d) return kMvBadArgument;
  CopyField(d->member, sizeof d->member, member);
  CopyField(d->conferenceNo, sizeof d->conferenceNo, conference);
  CopyField(d->crypto, sizeof d->crypto, crypto_suite);
  CopyField(d->cryptokey, sizeof d->cryptokey, crypto_key);
  // ssrc is the working value that the engine is asked for; givenSsrc keeps the caller's number
  // for the duplicate check of a later start.
  d->ssrc = d->givenSsrc = ssrc;
  d->mediaSourceType = media_source_type;
  int channel = -1;
  // Despite the call's name, the id it yields is used as a video channel in everything that
  // follows. The later delete passes the same true flag.
  media_layer_->QuvML_audio_create_channel(&channel, true);
  QUV_LOG_INFO("[VideoLive] member=%s,new video channel_id=%d\n", member, channel);
  // No channel exists yet, so returning is enough: the record is freed with its unique_ptr.
  if (channel < 0) return kMvChannelFailed;
  d->channel = channel;
  ConferenceCall call;
  {
    // lock_ is held just for the search and the copy. The engine calls below work on the copy and
    // do not hold up the sessions.
    std::lock_guard<std::recursive_mutex> session_guard(lock_);
    call = FindConferenceCall(sessions_, conference);
  }
  // One usable local port, video or share, is enough to go on. From here to the map insertion the
  // channel is known to this function alone, so the error paths delete it before they return.
  if (!call.found || (call.localVideoPort == 0 && call.localSharePort == 0)) {
    ReportMemberVideo(110, Format(R"({"status": "request %s remote video failed, not found call session", "roomId": "%s" })",
                                  member, conference));
    QUV_LOG_ERR("[VideoLive] conferenceNo=%s not find call\n", conference);
    media_layer_->QuvML_delete_channel(&channel, true);
    return kMvNoCall;
  }
  AimMemberChannel(media_layer_.get(), channel, call, media_source_type);
  const MemberCodec wanted = ParseMemberCodec(member_video_codec);
  QuvMediaVideoCodec codec{};
  // The list entry is copied because the bitrate and plType are changed next; the shared list must
  // keep its own values for other calls.
  if (const QuvMediaVideoCodec* c = GetCodecInstVideo(wanted.codecType)) {
    codec = *c;
  } else {
    QUV_LOG_ERR("videoCodec is null,rtpPayloadVP8=%d \n", kDefaultCodecType);
    media_layer_->QuvML_delete_channel(&channel, true);
    return kMvNoCodec;
  }
  ApplyBitrate(&codec, video_bitrate_);
  // The entry was found by codec type but is sent under the agreed number: for "H264@96@96" the
  // entry of kH264CodecType goes out with payload type 96.
  codec.plType = static_cast<unsigned char>(wanted.payloadType);
  QUV_LOG_INFO("nVideoCodec=%d \n", wanted.payloadType);
  media_layer_->QuvML_set_send_codec_video(channel, &codec);
  media_layer_->QuvML_set_receive_codec_video(channel, &codec);

  // Held to the end of the function, so a stop from another thread cannot delete the channel
  // between the steps below.
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  // Taken before the move, which leaves d null. Moving the unique_ptr does not move the record, so
  // temp stays valid while the entry is in the map.
  VideoConferenceDesc_ssrc* temp = d.get();
  // Keyed by channel, because DeliverMemberFrame gets nothing but the channel from the engine and
  // has to find the member from it.
  videoConferenceSSRC[channel] = std::move(d);
  // The two settings are kept opposite: NACK on goes with the mosaic shield off, NACK off with the
  // shield on. The pooled start uses the same pairing, so change both together.
  if (video_nack_ != 0) {
    media_layer_->QuvML_set_NACK_status_video(channel, true);
    media_layer_->QuvML_set_shield_mosaic(channel, false);
  } else {
    media_layer_->QuvML_set_NACK_status_video(channel, false);
    media_layer_->QuvML_set_shield_mosaic(channel, true);
  }
  media_layer_->QuvML_set_RTCP_status_video(channel, 2);
  // Kept as an integer so that setVideoConfShow_ssrc can attach the same window again and the stop
  // event can name it.
  temp->videoWindowC = reinterpret_cast<intptr_t>(window);
  // SRTP needs both a suite and a key; with one of them missing the channel runs without it. The
  // stop repeats this very test to decide on the shutdown, so the two conditions have to stay
  // alike. The init comes before both directions are enabled.
  if (temp->crypto[0] != '\0' && temp->cryptokey[0] != '\0') {
    media_layer_->QuvML_init_srtp_video(channel);
    media_layer_->QuvML_enable_srtp_recv_video(channel, suite, temp->cryptokey);
    media_layer_->QuvML_enable_srtp_send_video(channel, suite, temp->cryptokey);
    QUV_LOG_INFO("[VideoLive] srtp channel=%d,CryptoType=%d\n", channel, suite);
  }
  // The frame callback wins over a window: when both are there, no render is added and the
  // pictures go through AdapterMemberFrame.
  if (frame_callback) {
    media_layer_->QuvML_set_remote_rgba_frame_callback(channel, &QuvCallStateMachine::AdapterMemberFrame);
  } else if (window != nullptr) {
    media_layer_->QuvML_add_render(channel, window, &AdapterRemoteVideoSize);
  }
  // Both calls get the address of the record's ssrc and must come before the request, which uses
  // the value they leave there.
  setSsrcMediaType(&temp->ssrc, media_source_type);
  // The size is cut to 16 bits, so width and height have to lie in 0 to 65535 to arrive unchanged.
  setSsrcMediaAttribute(&temp->ssrc, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                        codec.maxFramerate);
  media_layer_->QuvML_set_video_rtp_keepalive(channel, wanted.payloadType, rtp_keepalive_video_.load());
  const int ret = media_layer_->QuvML_video_request_remote_ssrc(channel, temp->ssrc);
  QUV_LOG_INFO("video_request_remote_ssrc(local_ssrc=%d, remote_ssrc=%d), ret=%d",
               static_cast<int>(call.localVideoSsrc), static_cast<int>(temp->ssrc), ret);
  ReportMemberVideo(9, Format(R"({"status": "request %s remote video %s", "roomId": "%s", "local_ssrc": %d, "remote_ssrc": %d, "channel_id": %d, "remoteVideoIpPort": "%s:%d", "localRtpPort": %d })",
                              member, ret == 0 ? "success" : "failed", conference,
                              static_cast<int>(call.localVideoSsrc), static_cast<int>(temp->ssrc), channel,
                              call.remoteVideoIp.c_str(), static_cast<int>(call.remoteVideoPort),
                              static_cast<int>(call.localVideoPort)));
  // Audio is requested on the conference call's own audio channel. The member channel carries
  // video alone.
  const int audio_ret = media_layer_->QuvML_audio_request_remote_ssrc(call.audioChannel, temp->ssrc);
  QUV_LOG_INFO("[VideoLive]: audio_request_remote_ssrc(local_ssrc=%d, remote_ssrc=%d), ret=%d",
               static_cast<int>(call.localVideoSsrc), static_cast<int>(temp->ssrc), audio_ret);
  // Sending and receiving begin last, once codec, SRTP, output and SSRC are set on the channel.
  media_layer_->QuvML_video_start_send(channel);
  media_layer_->QuvML_video_start_receive(channel);
  // The event is built just for an application that has filled this callback slot. Conference and
  // member are each written to two text fields of the record.
  if (core_ != nullptr && core_->callbackSlot(kSlotRequestMemberVideo) != nullptr) {
    auto r = std::make_unique<CallEventRecord>();
    r->code = 80;
    r->value3 = 1;
    r->value4 = media_source_type;
    CopyField(r->textB, sizeof r->textB, member);
    CopyField(r->textE, sizeof r->textE, conference);
    CopyField(r->textC, sizeof r->textC, conference);
    CopyField(r->textD, sizeof r->textD, member);
    DeliverCallEvent(std::move(r));
  }
  QUV_LOG_INFO("[VideoLive] start member %s video End", member);
  return 0;
}

// Steps the shared counter by two, which leaves the port after each result for RTCP. From 7076 the
// next would be 7078, a reserved number, so 7080 is returned; from 65534 the sum 65536 is past the
// end and the count restarts at kFirstRtpPort + 2. After such a restart numbers come round again,
// and nothing here tests whether a port is free.
int QuvCallStateMachine::NextMemberVideoPort() {
  static constexpr int kLastPort = 65534;
  static constexpr int kAudioPort = 7078, kVideoPort = 9078;
  int current = rtp_port_counter_.load();
  int port = 0;
  do {
    port = current + 2;
    if (port > kLastPort) port = kFirstRtpPort + 2;
    // One step is enough to leave a reserved port, since 7080 and 9080 are not reserved
    // themselves.
    if (port == kAudioPort || port == kVideoPort) port += 2;
  } while (!rtp_port_counter_.compare_exchange_weak(current, port));
  // Reached once the exchange has stored port. If another thread moved the counter first, the
  // failed exchange reloaded current and the port was worked out anew, so two threads do not get
  // the same step.
  return port;
}

// Copies the member's name under the lock and calls the application after releasing it, so a slow
// callback, or one that starts or stops a member, does not run inside member_video_lock_. The name
// lives on this stack and the picture is passed through uncopied, so the application has to copy
// what it wants to keep.
void QuvCallStateMachine::DeliverMemberFrame(int channel, const unsigned char* picture, int bytes, int width,
                                             int height, int row_pixels) {
  constexpr int kSlotMediaVideoStream = 166;
  using MediaVideoStreamFn = void (*)(ServiceCore*, const char*, const uint8_t*, int, int, int, int);
  char member[128] = {};
  {
    std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
    auto it = videoConferenceSSRC.find(channel);
    // A frame can still arrive for a channel whose record is already gone; it is dropped.
    if (it == videoConferenceSSRC.end()) return;
    CopyField(member, sizeof member, it->second->member);
  }
  if (core_ == nullptr) return;
  if (auto fn = CoreSlotAs<MediaVideoStreamFn>(core_->callbackSlot(kSlotMediaVideoStream))) {
    fn(core_, member, picture, bytes, width, height, row_pixels);
  }
}

// Static because the engine takes a plain function pointer that carries no object. The machine is
// found through g_machine, and with none set the frame is dropped.
void QuvCallStateMachine::AdapterMemberFrame(int channel, const unsigned char* picture, int bytes, int width,
                                             int height, int row_pixels) {
  // Members' frames in frame-callback mode: the application's frame entry
  // receives them on the engine's thread.
  QuvCallStateMachine* m = g_machine;
  if (m == nullptr) return;
  m->DeliverMemberFrame(channel, picture, bytes, width, height, row_pixels);
}

// Undoes a start in this order: withdraw the SSRC, detach the outputs, stop the media, shut SRTP
// down, delete the channel, then drop the record and send the event. With erase false the record
// stays in the map with channel -1, for a caller that clears the map itself. With take_lock false
// the caller already holds member_video_lock_.
int QuvCallStateMachine::stopMemberVideo_ssrc(const char* conference, const char* member, int media_source_type,
                                              bool erase, bool take_lock) {
  QUV_LOG_INFO("[VideoLive] conferenceNo=%s,member=%s,mediaSourceType=%d,bErase=%d,bLock=%d\n", OrNull(conference),
               OrNull(member), media_source_type, erase, take_lock);
  if (Empty(member)) {
    QUV_LOG_ERR("[VideoLive] stop video failed, member no is null, check it!\n");
    return kMvBadArgument;
  }
  if (Empty(conference)) {
    QUV_LOG_ERR("[VideoLive] stop video failed, conferenceNo is null, check it!\n");
    return kMvBadArgument;
  }
  // The audio channel of the current call and the class role, read before
  // the member-video lock.
  int current_audio = -1;
  {
    std::lock_guard<std::recursive_mutex> session_guard(lock_);
    if (m_pCurrentSession != nullptr) current_audio = m_pCurrentSession->m_channelid;
  }
  const std::string role = core_ != nullptr ? core_->classRole() : std::string();
  std::unique_lock<std::recursive_mutex> guard(member_video_lock_, std::defer_lock);
  if (take_lock) guard.lock();
  VideoConferenceDesc_ssrc* d = FindVideoConferenceSsrcLocked(conference, member, media_source_type);
  if (d == nullptr) {
    QUV_LOG_ERR("[VideoLive] Cannot find specified video conference description \n");
    return kMvNotHeld;
  }
  // Copied because the record's own field becomes -1 before the erase below, which still needs the
  // number as the map key.
  const int channel = d->channel;
  if (d->ssrc == 0) {
    QUV_LOG_ERR("[VideoLive] %s ssrc is 0, not cannel, internal exception\n", member);
  } else {
    media_layer_->QuvML_video_cancel_remote_ssrc(channel);
    QUV_LOG_INFO("[VideoLive] self class role is %s\n", role.c_str());
    // For other roles just the video request is withdrawn; the audio request made by the start is
    // not cancelled here.
    if (role == "teacher" || role == "assistant") {
      QUV_LOG_INFO("[VideoLive] local class role is teacher, cancel remote audio ssrc\n");
      if (current_audio >= 0) {
        media_layer_->QuvML_audio_cancel_remote_ssrc(current_audio, d->ssrc);
      } else {
        // Channel 0 may belong to another call: nothing to cancel without one.
        QUV_LOG_WARN("[VideoLive] no current call, remote audio ssrc not cancelled\n");
      }
    }
  }
  // A record that was stopped before without being erased has channel -1, and the engine calls are
  // skipped for it. The callback and the render go first, so the outputs are detached by the time
  // the channel is deleted.
  if (channel >= 0) {
    media_layer_->QuvML_set_remote_rgba_frame_callback(channel, nullptr);
    media_layer_->QuvML_stop_render(channel, -1);
    media_layer_->QuvML_video_stop_send(channel);
    media_layer_->QuvML_video_stop_receive(channel);
    QUV_LOG_DEBUG("[VideoLive] QuvML_video_stop_receive,over\n");
    if (d->crypto[0] != '\0' && d->cryptokey[0] != '\0') media_layer_->QuvML_shutdown_srtp_video(channel);
    QUV_LOG_INFO("[VideoLive] QuvML_delete_channel channelId=%d\n", channel);
    // The delete takes a pointer, so it is given a copy and channel keeps its value for the erase
    // below.
    int doomed = channel;
    media_layer_->QuvML_delete_channel(&doomed, true);
    QUV_LOG_INFO("[VideoLive] QuvML_delete_channel,over\n");
  }
  // Filled while the record still exists, since the erase frees it, but delivered after the
  // unlock.
  std::unique_ptr<CallEventRecord> report;
  if (core_ != nullptr && core_->callbackSlot(kSlotCancelMemberVideo) != nullptr) {
    report = std::make_unique<CallEventRecord>();
    report->code = 81;
    report->value5 = static_cast<int32_t>(d->videoWindowC);
    report->value3 = 1;
    report->value4 = media_source_type;
    CopyField(report->textB, sizeof report->textB, d->member);
    CopyField(report->textE, sizeof report->textE, d->conferenceNo);
    CopyField(report->textC, sizeof report->textC, d->conferenceNo);
    CopyField(report->textD, sizeof report->textD, d->member);
  }
  d->channel = -1;
  // The direct lookup serves a record that still had its channel. If an earlier stop with erase
  // false left it at -1, say under key 5, then find(-1) misses and the scan by names removes the
  // entry at key 5.
  if (erase) {
    auto it = videoConferenceSSRC.find(channel);
    if (it != videoConferenceSSRC.end() && it->second.get() == d) {
      videoConferenceSSRC.erase(it);
      QUV_LOG_INFO("videoConferenceSSRC erase by channel,over\n");
    } else {
      for (auto e = videoConferenceSSRC.begin(); e != videoConferenceSSRC.end();) {
        const VideoConferenceDesc_ssrc* m = e->second.get();
        if (Same(m->conferenceNo, conference) && Same(m->member, member) && m->mediaSourceType == media_source_type) {
          // erase returns the next entry; stepping the erased iterator would be invalid.
          e = videoConferenceSSRC.erase(e);
        } else {
          ++e;
        }
      }
      QUV_LOG_INFO("videoConferenceSSRC.erase by ip port,over\n");
    }
  }
  if (take_lock) guard.unlock();
  // Reads the caller's text after the record may have been freed. With erase set, conference and
  // member must therefore not point into the record, and the release functions pass copies.
  QUV_LOG_INFO("%s,over\n", conference);
  if (report) DeliverCallEvent(std::move(report));
  QUV_LOG_INFO("[VideoLive] stop member %s video End", member);
  return 0;
}

// Moves a running stream to another window and, if asked, to another size. A negative width or
// height means the size stays: 640 by 360 sends a new request, -1 by -1 changes the window alone.
// A null window takes the render away while the stream goes on.
int QuvCallStateMachine::resetVideoConfWindow_ssrc(const char* conference, const char* member,
                                                   int media_source_type, int width, int height, void* window) {
  QUV_LOG_INFO("[VideoLive] conferenceNo=%s,member=%s,mediaSourceType=%d,width=%d,height=%d,videoWindowC=%p\n",
               OrNull(conference), OrNull(member), media_source_type, width, height, window);
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  VideoConferenceDesc_ssrc* d = FindVideoConferenceSsrcLocked(conference, member, media_source_type);
  if (d == nullptr) {
    QUV_LOG_ERR("Cannot find specified video conference description \n");
    return kMvNotHeld;
  }
  d->videoWindowC = reinterpret_cast<intptr_t>(window);
  // The old render is removed before the new one is added, so the channel does not draw into both
  // windows.
  media_layer_->QuvML_stop_render(d->channel, -1);
  if (window != nullptr) media_layer_->QuvML_add_render(d->channel, window, &AdapterRemoteVideoSize);
  if (width >= 0 && height >= 0) {
    // The record keeps no frame rate, so 30 is used here where the start takes the codec's
    // maxFramerate. The attributes change through the ssrc field, and the request after them
    // passes the new value to the engine.
    setSsrcMediaAttribute(&d->ssrc, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 30);
    media_layer_->QuvML_video_request_remote_ssrc(d->channel, d->ssrc);
  }
  return 0;
}

// Hides or shows the picture without touching the stream: the SSRC stays requested and the record
// keeps its window, so showing again needs no new start.
int QuvCallStateMachine::setVideoConfShow_ssrc(const char* conference, const char* member, int media_source_type,
                                               bool show) {
  QUV_LOG_INFO("[VideoLive] conferenceNo=%s,member=%s,mediaSourceType=%d,bShow=%d\n", OrNull(conference),
               OrNull(member), media_source_type, show);
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  VideoConferenceDesc_ssrc* d = FindVideoConferenceSsrcLocked(conference, member, media_source_type);
  if (d == nullptr) {
    QUV_LOG_ERR("Cannot find specified video conference description \n");
    return kMvNotHeld;
  }
  // Runs for show as well, so showing twice does not stack a second render on the channel. A
  // record without a window, as in frame-callback mode, gets none.
  media_layer_->QuvML_stop_render(d->channel, -1);
  if (show && d->videoWindowC != 0) {
    media_layer_->QuvML_add_render(d->channel, reinterpret_cast<void*>(d->videoWindowC), &AdapterRemoteVideoSize);
  }
  return 0;
}

// Picks the channel by who is meant: the own member id leads to the current call's video channel
// under lock_, any other to the member's record under member_video_lock_. The two locks are taken
// in separate branches and not nested.
int QuvCallStateMachine::setVideoConfRtpDump_ssrc(const char* conference, const char* member,
                                                  int media_source_type, bool start, const char* file_name) {
  QUV_LOG_INFO("[VideoLive] conferenceNo=%s,member=%s,mediaSourceType=%d,bStart=%d,fileName=%s\n",
               OrNull(conference), OrNull(member), media_source_type, start, OrNull(file_name));
  // Asked before either lock is taken. An empty id, from a missing core or conference, matches
  // nobody, so the search goes on to the member records.
  const std::string self =
      core_ != nullptr && core_->conference() != nullptr ? core_->conference()->GetSelfMemberId() : std::string();
  QUV_LOG_ERR("strSelfMemberId=%s\n", self.c_str());
  int channel = -1;
  if (!self.empty() && member != nullptr && self == member) {
    std::lock_guard<std::recursive_mutex> session_guard(lock_);
    if (m_pCurrentSession == nullptr) {
      QUV_LOG_ERR("Cannot find self callsession\n");
      return kMvNotHeld;
    }
    channel = m_pCurrentSession->m_channelidVideo;
  } else {
    std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
    VideoConferenceDesc_ssrc* d = FindVideoConferenceSsrcLocked(conference, member, media_source_type);
    if (d == nullptr) {
      QUV_LOG_ERR("Cannot find specified video conference description \n");
      return kMvNotHeld;
    }
    channel = d->channel;
  }
  return start ? media_layer_->QuvML_start_rtp_dump(channel, true, SafeCString(file_name), 0)
               : media_layer_->QuvML_stop_rtp_dump(channel, true, 0);
}

void QuvCallStateMachine::ReleaseConferenceVideo(const std::string& conference) {
  releaseVideoConference(conference.c_str());
}

int QuvCallStateMachine::releaseVideoConference(const char* conference) {
  return ReleaseVideoConferenceOf(conference, nullptr);
}

// An empty number becomes null, which selects no datagram videos; what is left is the same work as
// releaseVideoConference.
int QuvCallStateMachine::releaseCallVideoConference(const char* conference, const char* number) {
  return ReleaseVideoConferenceOf(conference, Empty(number) ? nullptr : number);
}

// Copies the keys under the lock and stops each video without it, since the stops take lock_
// themselves and erase from the map being walked. The whole pool is released as well, whatever
// conference its channels were used for.
int QuvCallStateMachine::ReleaseVideoConferenceOf(const char* conference, const char* number) {
  QUV_LOG_INFO("[VideoLive] conferenceNo=%s\n", OrNull(conference));
  // Holds copies and not record pointers: each stop frees its record, and the names have to
  // outlast it.
  struct Key {
    std::string conference, member;
    int type;
  };
  struct Datagram {
    std::string conference, password, member, ip;
    int port;
  };
  std::vector<Key> keys;
  std::vector<Datagram> datagrams;
  {
    std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
    for (const auto& entry : videoConferenceSSRC) {
      const VideoConferenceDesc_ssrc* d = entry.second.get();
      // A null conference matches no SSRC record, but the pool is emptied all the same.
      if (conference != nullptr && Same(d->conferenceNo, conference)) {
        keys.push_back({d->conferenceNo, d->member, d->mediaSourceType});
      }
    }
    for (const auto& entry : videoConferenceM) {
      const VideoConferenceDesc* d = entry.second.get();
      // Datagram records are matched by the short number, not by the conference. With a null
      // number none is collected.
      if (number != nullptr && Same(d->conferenceNo, number)) {
        datagrams.push_back({d->conferenceNo, d->confPasswd, d->sipNo, d->ip, d->port});
      }
    }
  }
  // A conference's release ends its SSRC member videos and the pool; the
  // datagram member videos have a media server of their own and end by
  // their stops, or with the call whose three-party request asked for them
  // under its short number.
  for (const Datagram& d : datagrams) {
    stopMemberVideo(d.conference.c_str(), d.password.empty() ? nullptr : d.password.c_str(), d.member.c_str(),
                    d.ip.c_str(), d.port, true);
  }
  for (const Key& k : keys) stopMemberVideo_ssrc(k.conference.c_str(), k.member.c_str(), k.type, true, true);
  int result = 0;
  // Speaks of the member videos alone: if none matched, the result is kMvNotHeld even though
  // pooled channels may be released below.
  if (keys.empty() && datagrams.empty()) {
    QUV_LOG_WARN("Can not found %s\n", OrNull(conference));
    result = kMvNotHeld;
  }
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  // Channels in use also have their request cancelled and their render stopped. Idle ones went
  // through that when they were handed back, so they are passed with false.
  for (auto& r : videoConfUsingRes) realseMemberVideoRes_ssrc_v2(r.get(), true);
  for (auto& r : videoConfIdleRes) realseMemberVideoRes_ssrc_v2(r.get(), false);
  // The records are freed after the engine is done with their channels; the release call works on
  // a record but does not take it out of its list.
  videoConfUsingRes.clear();
  videoConfIdleRes.clear();
  if (!keys.empty()) {
    // Reached with a non-null conference, as keys could not have been filled otherwise.
    for (auto e = videoConferenceSSRC.begin(); e != videoConferenceSSRC.end();) {
      e = Same(e->second->conferenceNo, conference) ? videoConferenceSSRC.erase(e) : std::next(e);
    }
    result = 0;
  } else if (datagrams.empty()) {
    QUV_LOG_ERR("Can not found %s\n", OrNull(conference));
  }
  return result;
}

// Stops the SSRC videos with erase false, so each record stays behind with channel -1 and the
// clear below removes them together. The keys are copied first for the same reason as in
// ReleaseVideoConferenceOf: the stops must not run under member_video_lock_.
int QuvCallStateMachine::releaseVideoConferenceALL() {
  struct Key {
    std::string conference, member;
    int type;
  };
  std::vector<Key> keys;
  {
    std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
    for (const auto& entry : videoConferenceSSRC) {
      keys.push_back({entry.second->conferenceNo, entry.second->member, entry.second->mediaSourceType});
    }
  }
  for (const Key& k : keys) stopMemberVideo_ssrc(k.conference.c_str(), k.member.c_str(), k.type, false, true);
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  videoConferenceSSRC.clear();
  // The pooled channels sit on the released calls' media ports and go with
  // them; the datagram member videos do not.
  for (auto& r : videoConfUsingRes) realseMemberVideoRes_ssrc_v2(r.get(), true);
  for (auto& r : videoConfIdleRes) realseMemberVideoRes_ssrc_v2(r.get(), false);
  videoConfUsingRes.clear();
  videoConfIdleRes.clear();
  return 0;
}

// ------------------------------------------------------------ the channel pool

QuvCallStateMachine::VideoConferenceDesc_ssrc* QuvCallStateMachine::FindPoolRecordLocked(const char* conference,
                                                                                         const char* member,
                                                                                         int media_source_type) const {
  // Searches the channels in use. Idle records have had their names blanked and are reached
  // through getVideoConfByChannelPool instead. The caller holds the lock, and the pointer stays
  // owned by the list.
  if (conference == nullptr || member == nullptr) return nullptr;
  for (const auto& r : videoConfUsingRes) {
    if (Same(r->conferenceNo, conference) && Same(r->member, member) && r->mediaSourceType == media_source_type) {
      return r.get();
    }
  }
  return nullptr;
}

// Logs both pool lists. It locks for itself, which works under a caller that already holds the
// lock because the mutex is recursive.
void QuvCallStateMachine::printVideoConfRes() {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  std::string using_line = "FourSplitScreen using res(", detail = "FourSplitScreen using res detail[",
              idle = "FourSplitScreen idle res(";
  for (size_t i = 0; i < videoConfUsingRes.size(); ++i) {
    const VideoConferenceDesc_ssrc* r = videoConfUsingRes[i].get();
    // Each entry is formatted on its own and appended, so the 1024-byte limit of Format applies to
    // an entry and not to the whole line.
    using_line += Format("%s%p->%d", i > 0 ? "," : "", static_cast<const void*>(r), r->channel);
    detail += Format("(%d,%s,%s,%d)", r->channel, r->conferenceNo, r->member, r->mediaSourceType);
  }
  for (size_t i = 0; i < videoConfIdleRes.size(); ++i) {
    const VideoConferenceDesc_ssrc* r = videoConfIdleRes[i].get();
    idle += Format("%s%p->%d", i > 0 ? "," : "", static_cast<const void*>(r), r->channel);
  }
  QUV_LOG_DEBUG("%s)", using_line.c_str());
  QUV_LOG_DEBUG("%s]", detail.c_str());
  QUV_LOG_DEBUG("%s)", idle.c_str());
}

// Tries in turn to refuse a duplicate (-1), reuse an idle channel, refuse at the limit (-2), and
// add a record (-3 if memory fails). The pointer remains owned by videoConfUsingRes, so the caller
// should hold the lock for as long as it uses it. Null names return null with *error untouched.
QuvCallStateMachine::VideoConferenceDesc_ssrc* QuvCallStateMachine::getVideoConfByChannelPool(
    const char* conference, const char* member, int media_source_type, bool* is_new, int* error) {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  if (conference == nullptr || member == nullptr) return nullptr;
  if (FindPoolRecordLocked(conference, member, media_source_type) != nullptr) {
    QUV_LOG_INFO("FourSplitScreen the (%s,%s,%d) channel is be using, return null\n", conference, member,
                 media_source_type);
    *error = -1;
    return nullptr;
  }
  if (!videoConfIdleRes.empty()) {
    // Takes the channel released last. Its engine channel is still open, so *is_new false tells
    // the caller to skip creating and addressing it.
    std::unique_ptr<VideoConferenceDesc_ssrc> r = std::move(videoConfIdleRes.back());
    videoConfIdleRes.pop_back();
    CopyField(r->conferenceNo, sizeof r->conferenceNo, conference);
    CopyField(r->member, sizeof r->member, member);
    r->mediaSourceType = media_source_type;
    *is_new = false;
    // Taken before the move. The list holds unique_ptrs, so growing it later does not move the
    // record itself.
    VideoConferenceDesc_ssrc* out = r.get();
    videoConfUsingRes.push_back(std::move(r));
    // The record has already left the idle list, so 1 is added to log the count before this call.
    QUV_LOG_INFO(
        "FourSplitScreen now has idel %d channels, so we get the channel(%d) for (%s,%s,%d) is %p, get channel "
        "success\n",
        static_cast<int>(videoConfIdleRes.size() + 1), out->channel, conference, member, media_source_type,
        static_cast<void*>(out));
    printVideoConfRes();
    return out;
  }
  // Idle channels count too, since they are still open in the engine. With a limit of 4, four
  // members in use make the fifth request fail with -2.
  if (static_cast<int>(videoConfUsingRes.size() + videoConfIdleRes.size()) >= maxChannelVideos) {
    QUV_LOG_ERR("FourSplitScreen now being used channels > maxChannelVideos(%d), so get channel failed, return null\n",
                maxChannelVideos);
    *error = -2;
    return nullptr;
  }
  std::unique_ptr<VideoConferenceDesc_ssrc> r(new (std::nothrow) VideoConferenceDesc_ssrc());
  if (!r) {
    QUV_LOG_ERR("FourSplitScreen system no memory, return null\n");
    *error = -3;
    return nullptr;
  }
  // There is no engine channel yet. *is_new true obliges the caller to create one and store it, or
  // to release the record with erase.
  r->channel = -1;
  CopyField(r->conferenceNo, sizeof r->conferenceNo, conference);
  CopyField(r->member, sizeof r->member, member);
  r->mediaSourceType = media_source_type;
  *is_new = true;
  VideoConferenceDesc_ssrc* out = r.get();
  videoConfUsingRes.push_back(std::move(r));
  QUV_LOG_INFO("FourSplitScreen new a channel(-1) desc %p, get channel success\n", static_cast<void*>(out));
  return out;
}

// Takes a record out of use: erase frees it, otherwise it turns idle with its channel still open.
// No engine call is made here, so with erase the caller must have deleted the channel first. The
// record has to be a live object even when it is not in the list, as the failure log reads its
// channel.
bool QuvCallStateMachine::releaseVideoConfByChannelPool(VideoConferenceDesc_ssrc* record, bool erase) {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  if (record == nullptr) {
    QUV_LOG_ERR("FourSplitScreen VideoConferenceDesc_ssrc is null, release failed, return\n");
    return false;
  }
  auto it = std::find_if(videoConfUsingRes.begin(), videoConfUsingRes.end(),
                         [record](const std::unique_ptr<VideoConferenceDesc_ssrc>& r) { return r.get() == record; });
  if (it == videoConfUsingRes.end()) {
    QUV_LOG_ERR("FourSplitScreen  not find channel(%d) %p release channel failed, \n", record->channel,
                static_cast<void*>(record));
    printVideoConfRes();
    return false;
  }
  // Moved out first, because erasing the slot would otherwise destroy the record that is still
  // needed below.
  std::unique_ptr<VideoConferenceDesc_ssrc> r = std::move(*it);
  videoConfUsingRes.erase(it);
  if (erase) {
    QUV_LOG_INFO("FourSplitScreen  delete channel(%d) %p success\n", r->channel, static_cast<void*>(r.get()));
  } else {
    // The member's identity is wiped so that no search can match it, while the channel number is
    // kept: it is what makes the record worth reusing.
    r->mediaSourceType = -1;
    r->ssrc = r->givenSsrc = 0;
    r->videoWindowC = 0;
    r->conferenceNo[0] = '\0';
    r->member[0] = '\0';
    QUV_LOG_INFO("FourSplitScreen  release channel(%d) %p and push idle vec success\n", r->channel,
                 static_cast<void*>(r.get()));
    videoConfIdleRes.push_back(std::move(r));
  }
  printVideoConfRes();
  return true;
}

// Finds and releases under one hold of the lock, so the record cannot change hands in between. The
// inner call locks again, which the recursive mutex allows.
bool QuvCallStateMachine::releaseVideoConfByChannelPool(const char* conference, const char* member,
                                                        int media_source_type, bool erase) {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  VideoConferenceDesc_ssrc* r = FindPoolRecordLocked(conference, member, media_source_type);
  return r != nullptr && releaseVideoConfByChannelPool(r, erase);
}

// Closes a pooled record's engine channel and leaves the record in its list; the callers clear the
// lists afterwards.
int QuvCallStateMachine::realseMemberVideoRes_ssrc_v2(VideoConferenceDesc_ssrc* record, bool in_use) {
  if (record == nullptr) return -1;
  const int channel = record->channel;
  if (in_use) {
    if (record->ssrc != 0) {
      // The engine call sits inside the log statement's arguments, here and further down. Removing
      // such a log line removes the call with it.
      QUV_LOG_INFO("FourSplitScreen QuvML_video_cancel_remote_ssrc(%d), nRet=%d\n", channel,
                   media_layer_->QuvML_video_cancel_remote_ssrc(channel));
    }
    QUV_LOG_INFO("FourSplitScreen QuvML_stop_render(%d), nRet=%d\n", channel,
                 media_layer_->QuvML_stop_render(channel, -1));
  }
  // A record without a channel has nothing to stop or delete and counts as released.
  if (channel < 0) return 0;
  QUV_LOG_INFO("FourSplitScreen QuvML_video_stop_send(%d), nRet=%d\n", channel,
               media_layer_->QuvML_video_stop_send(channel));
  QUV_LOG_INFO("FourSplitScreen QuvML_video_stop_receive(%d), nRet=%d\n", channel,
               media_layer_->QuvML_video_stop_receive(channel));
  if (record->crypto[0] != '\0' && record->cryptokey[0] != '\0') {
    QUV_LOG_INFO("FourSplitScreen QuvML_shutdown_srtp_video(%d), nRet=%d\n", channel,
                 media_layer_->QuvML_shutdown_srtp_video(channel));
  }
  int doomed = channel;
  QUV_LOG_INFO("FourSplitScreen QuvML_delete_channel(%d), nRet=%d\n", channel,
               media_layer_->QuvML_delete_channel(&doomed, true));
  record->channel = -1;
  return 0;
}

// Accepts the types 1 (video) and 2 (share), since AimMemberChannel would take any other value for
// video. The session is copied here, so it must not change during the call.
int QuvCallStateMachine::setConfMemberChannelRtpInfo(int channel, const Quvcallsession* session,
                                                     int media_source_type) {
  if ((media_source_type != 1 && media_source_type != 2) || session == nullptr || channel < 0) return -1;
  return AimMemberChannel(media_layer_.get(), channel, CopyCall(*session), media_source_type);
}

int QuvCallStateMachine::setConfMemberVideoChannelCodec(int channel, QuvMediaVideoCodec* codec, const char*) {
  // On failure *codec is left as it was. Callers read maxFramerate and plType from it, so they
  // have to check the result first.
  if (channel < 0 || codec == nullptr) return -1;
  // The pooled form fixes its codec: this text gives kH264CodecType with payload type 96, and the
  // unnamed last parameter is not read.
  const MemberCodec wanted = ParseMemberCodec("h264@96@96");
  // The codec list is written once by InitMedia, before any call: read here
  // without the session lock, as the pooled start holds the member-video lock.
  const auto found = std::find_if(m_videoCodecs.begin(), m_videoCodecs.end(),
                                  [&](const QuvMediaVideoCodec& c) { return c.plType == wanted.codecType; });
  if (found == m_videoCodecs.end()) {
    QUV_LOG_ERR("request member videoCodec is null,rtpPayloadVP8=%d, return \n", kDefaultCodecType);
    return -1;
  }
  *codec = *found;
  // Works on the caller's copy, so the list entry keeps its own bitrate and payload type.
  ApplyBitrate(codec, video_bitrate_);
  codec->plType = static_cast<unsigned char>(wanted.payloadType);
  media_layer_->QuvML_set_send_codec_video(channel, codec);
  media_layer_->QuvML_set_receive_codec_video(channel, codec);
  return 0;
}

// Takes a channel from the pool in place of a new one where it can. A new channel is created,
// addressed, given its codec and started; a reused one gets codec, SRTP, render and SSRC, as the
// rest has stayed in force since its creation.
int QuvCallStateMachine::startMemberVideo_ssrc_v2(const char* conference, const char* member, int media_source_type,
                                                  void* window, uint32_t ssrc, int width, int height,
                                                  const char* crypto_suite, const char* crypto_key,
                                                  const char*) {
  QUV_LOG_INFO("conferenceNo=%s,member=%s,mediaSourceType=%d,videoWindowC=%p,ssrc=%u,width=%d,height=%d,crypto=%s\n",
               OrNull(conference), OrNull(member), media_source_type, window, ssrc, width, height,
               OrNull(crypto_suite));
  if (Empty(member)) {
    QUV_LOG_ERR("request video failed, member no is null, check it!\n");
    return kMvBadArgument;
  }
  // A window is required here even in frame-callback mode, because the pooled form sends its
  // pictures to a render alone.
  if (window == nullptr) {
    QUV_LOG_ERR("request video failed, video window is null, check it!\n");
    return kMvBadArgument;
  }
  if (Empty(conference)) {
    QUV_LOG_ERR("request video failed, conferenceNo is null, check it!\n");
    return kMvBadArgument;
  }
  if (ssrc == 0) {
    QUV_LOG_ERR("request video failed, 0==ssrc, check it!\n");
    return kMvBadArgument;
  }
  int suite = 0;
  if (!Empty(crypto_suite) && CryptoTypeString2Int(crypto_suite, &suite) == -1) {
    QUV_LOG_ERR("crypto not ok\n");
    return kMvCryptoUnknown;
  }
  // The conference call and the codec, read before the member-video lock.
  ConferenceCall call;
  {
    std::lock_guard<std::recursive_mutex> session_guard(lock_);
    call = FindConferenceCall(sessions_, conference);
  }
  const bool have_h264 = GetCodecInstVideo(kH264CodecType) != nullptr;

  // Held from the pool lookup until the request is made, so nobody can release the record or hand
  // the channel on while it is being set up.
  std::unique_lock<std::recursive_mutex> guard(member_video_lock_);
  bool is_new = false;
  int error = 0;
  VideoConferenceDesc_ssrc* r = getVideoConfByChannelPool(conference, member, media_source_type, &is_new, &error);
  if (r == nullptr) {
    QUV_LOG_ERR("[ERROR]  %s is  not stop or channel > maxchannels:%d!", member, maxChannelVideos);
    // Turns the pool's reason into a return code: -1 means the same member and type is already in
    // use, -2 that the limit is reached.
    if (error == -1) return kMvNotStopped;
    if (error == -2) return kMvPoolFull;
    return kMvBadArgument;  // the record could not be allocated
  }
  r->ssrc = r->givenSsrc = ssrc;
  r->videoWindowC = reinterpret_cast<intptr_t>(window);
  CopyField(r->crypto, sizeof r->crypto, crypto_suite);
  CopyField(r->cryptokey, sizeof r->cryptokey, crypto_key);
  const bool srtp = r->crypto[0] != '\0' && r->cryptokey[0] != '\0';
  // Undoes a new record: deletes the channel if one was created, then frees the record. Because r
  // is dangling afterwards, each use returns at once with the code it gets back.
  auto fail_new = [&](int code) {
    int doomed = r->channel;
    if (doomed >= 0) media_layer_->QuvML_delete_channel(&doomed, true);
    r->channel = -1;
    releaseVideoConfByChannelPool(r, true);
    return code;
  };
  QuvMediaVideoCodec codec{};
  int channel = r->channel;
  if (!is_new) {
    if (channel < 0) {
      releaseVideoConfByChannelPool(r, false);
      return -1;
    }
    // Needed on a reused channel too: this call fills codec, whose maxFramerate and plType are
    // used below. On failure the record goes back to the idle list, as its channel is still open
    // and usable.
    if (!have_h264 || setConfMemberVideoChannelCodec(channel, &codec, nullptr) != 0) {
      QUV_LOG_ERR("request member videoCodec is null,rtpPayloadVP8=%d, return \n", kDefaultCodecType);
      releaseVideoConfByChannelPool(r, false);
      return kMvNoCodec;
    }
  } else {
    media_layer_->QuvML_audio_create_channel(&channel, true);
    QUV_LOG_INFO("member=%s,new video channel_id=%d\n", member, channel);
    if (channel < 0) return fail_new(kMvChannelFailed);
    r->channel = channel;
    printVideoConfRes();
    // Looked at for a new channel alone; a reused one already has its ports and addresses.
    if (!call.found) {
      QUV_LOG_ERR("conferenceNo=%s not find call\n", conference);
      return fail_new(kMvNoCall);
    }
    // The type is tested because AimMemberChannel treats anything but 2 as video. Either failure
    // gives kMvPoolAddress and deletes the channel.
    if (AimMemberChannel(media_layer_.get(), channel, call, media_source_type) != 0 ||
        (media_source_type != 1 && media_source_type != 2)) {
      QUV_LOG_ERR("setConfMemberChannelRtpInfo failed\n");
      return fail_new(kMvPoolAddress);
    }
    if (!have_h264 || setConfMemberVideoChannelCodec(channel, &codec, nullptr) != 0) {
      QUV_LOG_ERR("setConfMemberVideoChannelCodec failed\n");
      return fail_new(kMvNoCodec);
    }
    if (video_nack_ != 0) {
      media_layer_->QuvML_set_NACK_status_video(channel, true);
      media_layer_->QuvML_set_shield_mosaic(channel, false);
    } else {
      media_layer_->QuvML_set_NACK_status_video(channel, false);
      media_layer_->QuvML_set_shield_mosaic(channel, true);
    }
    media_layer_->QuvML_set_RTCP_status_video(channel, 2);
  }
  // Applied to new and reused channels alike, because the suite and key come with each request and
  // may differ from the previous member's.
  if (srtp) {
    media_layer_->QuvML_init_srtp_video(channel);
    media_layer_->QuvML_enable_srtp_recv_video(channel, suite, r->cryptokey);
    media_layer_->QuvML_enable_srtp_send_video(channel, suite, r->cryptokey);
  }
  const int render = media_layer_->QuvML_add_render(channel, window, &AdapterRemoteVideoSize);
  QUV_LOG_INFO("QuvML_add_render(%d, %p), ret=%d", channel, window, render);
  setSsrcMediaType(&r->ssrc, media_source_type);
  setSsrcMediaAttribute(&r->ssrc, static_cast<uint16_t>(width), static_cast<uint16_t>(height), codec.maxFramerate);
  media_layer_->QuvML_set_video_rtp_keepalive(channel, codec.plType, rtp_keepalive_video_.load());
  // On a reused channel this request is what switches the stream to the new member. It is made
  // inside the log statement, after the two calls that may change r->ssrc.
  QUV_LOG_INFO("QuvML_video_request_remote_ssrc(%d, %0x), ret=%d", channel, r->ssrc,
               media_layer_->QuvML_video_request_remote_ssrc(channel, r->ssrc));
  // A reused channel is still sending and receiving, because a stop without delete_channel does
  // not end either.
  if (is_new) {
    media_layer_->QuvML_video_start_send(channel);
    media_layer_->QuvML_video_start_receive(channel);
  }
  // Released before the event goes out. r must not be used from here on, as another thread may
  // release it.
  guard.unlock();
  if (core_ != nullptr && core_->callbackSlot(kSlotRequestMemberVideo) != nullptr) {
    auto e = std::make_unique<CallEventRecord>();
    e->code = 80;
    e->value3 = 1;
    e->value4 = media_source_type;
    CopyField(e->textB, sizeof e->textB, member);
    CopyField(e->textE, sizeof e->textE, conference);
    CopyField(e->textC, sizeof e->textC, conference);
    CopyField(e->textD, sizeof e->textD, member);
    DeliverCallEvent(std::move(e));
  }
  return 0;
}

// Lets go of a pooled member in one of two ways. With delete_channel false the request and the
// render end but the channel keeps running and becomes idle for the next member; with true it is
// closed and its record freed.
int QuvCallStateMachine::stopMemberVideo_ssrc_v2(const char* conference, const char* member, int media_source_type,
                                                 bool erase, bool take_lock, bool delete_channel) {
  QUV_LOG_INFO("conferenceNo=%s,member=%s,mediaSourceType=%d,bErase=%d,bLock=%d,bDelete=%d\n", OrNull(conference),
               OrNull(member), media_source_type, erase, take_lock, delete_channel);
  if (Empty(member)) {
    QUV_LOG_ERR("stop video failed, member no is null, check it!\n");
    return kMvBadArgument;
  }
  if (Empty(conference)) {
    QUV_LOG_ERR("stop video failed, conferenceNo is null, check it!\n");
    return kMvBadArgument;
  }
  std::unique_lock<std::recursive_mutex> guard(member_video_lock_, std::defer_lock);
  if (take_lock) guard.lock();
  VideoConferenceDesc_ssrc* r = FindPoolRecordLocked(conference, member, media_source_type);
  if (r == nullptr) {
    QUV_LOG_ERR("Cannot find specified video conference description \n");
    return kMvNotHeld;
  }
  // Channel and window are copied now, because the release below wipes or frees the record and the
  // event still needs the window.
  const int channel = r->channel;
  const intptr_t window = r->videoWindowC;
  if (r->ssrc != 0) {
    QUV_LOG_INFO("QuvML_video_cancel_remote_ssrc(%d), nRet=%d\n", channel,
                 media_layer_->QuvML_video_cancel_remote_ssrc(channel));
  }
  QUV_LOG_INFO("QuvML_stop_render(%d), nRet=%d\n", channel, media_layer_->QuvML_stop_render(channel, -1));
  // Closes the channel in the same order as the other stops: media, then SRTP, then the channel
  // itself.
  if (delete_channel) {
    media_layer_->QuvML_video_stop_send(channel);
    media_layer_->QuvML_video_stop_receive(channel);
    if (r->crypto[0] != '\0' && r->cryptokey[0] != '\0') media_layer_->QuvML_shutdown_srtp_video(channel);
    int doomed = channel;
    media_layer_->QuvML_delete_channel(&doomed, true);
    r->channel = -1;
  }
  // r is blanked or gone after this, depending on delete_channel, and must not be read again.
  releaseVideoConfByChannelPool(r, delete_channel);
  if (take_lock) guard.unlock();
  QUV_LOG_INFO("%s, stopMemberVideo_ssrc_v2 over\n", member);
  if (core_ != nullptr && core_->callbackSlot(kSlotCancelMemberVideo) != nullptr) {
    auto e = std::make_unique<CallEventRecord>();
    e->code = 81;
    e->value5 = static_cast<int32_t>(window);
    e->value3 = 1;
    e->value4 = media_source_type;
    // The names come from the arguments, since the record no longer holds them at this point.
    CopyField(e->textB, sizeof e->textB, member);
    CopyField(e->textE, sizeof e->textE, conference);
    CopyField(e->textC, sizeof e->textC, conference);
    CopyField(e->textD, sizeof e->textD, member);
    DeliverCallEvent(std::move(e));
  }
  return 0;
}

}  // namespace vantor
