// Conference member video by datagram: a receive-only channel per member
// asks the conference's media server for the member's stream with a small
// text datagram, and the engine reports the server's answer. The key and the
// client-name prefix every join datagram carries are set here too.
//
// member_video_lock_ guards the two maps, the pool and every record. The
// session lock is never taken while it is held: what the code needs of a
// session, of the codec list or of the port counter is read first.
#include <arpa/inet.h>

#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/Base64.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "call/QuvCallStateMachineMemberVideoInternal.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;               // NOLINT
using namespace callsm::membervideo;  // NOLINT

namespace {

constexpr int kDatagramBuffer = 512;
constexpr int kBindAttempts = 51;
constexpr int kRequestTimerMs = 65000;
constexpr int kCancelRepeats = 10;

using RequestMemberVideoFn = void (*)(ServiceCore*, const char*, const char*, int, const char*, int, int, int,
                                      const char*, const char*);
using CancelMemberVideoFn = void (*)(ServiceCore*, const char*, const char*, int, int, const char*, int, int, int,
                                     const char*, const char*);

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::string Base64Of(const std::string& text) {
  std::string out(((text.size() + 2) / 3) * 4 + 1, '\0');
  Base64Encode(&out[0], reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

}  // namespace

// ------------------------------------------------------------ settings

int QuvCallStateMachine::setVideoConferenceLocalNamePrefix(const char* prefix) {
  QUV_LOG_INFO("Prefix=%s\n", OrNull(prefix));
  if (Empty(prefix)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  name_prefix_ = prefix;
  return 0;
}

std::string QuvCallStateMachine::videoConferenceLocalNamePrefix() const {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  return name_prefix_;
}

// One key for the join datagrams, whichever road sends them (the share
// command's join too).
int QuvCallStateMachine::setMemberVideoKey(const char* key) {
  if (key == nullptr || std::strlen(key) != kMemberVideoKeyLength) return ERR_CALL_BAD_ARGUMENT;
  SetMemberVideoKey(key);
  return 0;
}

// ------------------------------------------------------------ datagrams

bool QuvCallStateMachine::BuildJoinDatagram(std::string* out, const char* conference, const char* password,
                                            const char* member, bool base64, int request_type) const {
  const std::string key = MemberVideoKey();
  std::string client;
  {
    std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
    client = name_prefix_;
  }
  if (key.size() != kMemberVideoKeyLength) {
    QUV_LOG_ERR("member video key is not set, no datagram\n");
    return false;
  }
  client += loginUserId();
  std::string conf = SafeCString(conference), account = SafeCString(member);
  if (base64) {
    client = Base64Of(client);
    conf = Base64Of(conf);
    account = Base64Of(account);
  }
  std::string text = key + "[client_id:" + client + ",conf_id:" + conf + ",member_id:" + account +
                     ",conf_pass:" + SafeCString(password) + ",req_type:" + std::to_string(request_type) + "]";
  if (text.size() >= static_cast<size_t>(kDatagramBuffer)) {
    QUV_LOG_ERR("member video datagram of %d bytes passes its buffer\n", static_cast<int>(text.size()));
    return false;
  }
  *out = std::move(text);
  return true;
}

namespace {

// The datagram as the log shows it: key and password masked.
std::string Masked(const std::string& datagram, const char* password) {
  std::string shown = "***" + datagram.substr(kMemberVideoKeyLength);
  const std::string pass = std::string(",conf_pass:") + SafeCString(password) + ",";
  const size_t at = shown.rfind(pass);
  if (at != std::string::npos) shown.replace(at, pass.size(), ",conf_pass:***,");
  return shown;
}

// The server's RTCP port is the next one; the last port has none, and the
// RTCP copy would go to port 0.
bool HasRtcpPortAfter(int port) {
  if (port < 65535) return true;
  QUV_LOG_WARN("video conference port %d has no RTCP port, no RTCP copy is sent\n", port);
  return false;
}

}  // namespace

// ------------------------------------------------------------ by datagram

QuvCallStateMachine::VideoConferenceDesc* QuvCallStateMachine::FindVideoConferenceLocked(const char* conference,
                                                                                         const char* member,
                                                                                         const char* ip,
                                                                                         int port) const {
  if (Empty(conference) || Empty(member) || Empty(ip)) return nullptr;
  for (const auto& entry : videoConferenceM) {
    VideoConferenceDesc* d = entry.second.get();
    if (Same(d->conferenceNo, conference) && Same(d->sipNo, member) && Same(d->ip, ip) && d->port == port) return d;
  }
  return nullptr;
}

int QuvCallStateMachine::requestMemberVideo(const char* conference, const char* password, const char* member,
                                            void* window, const char* ip, int port, const char* crypto_suite,
                                            const char* crypto_key, int internal_use, int media_source_type,
                                            const char* original_conference, const char* original_member) {
  QUV_LOG_INFO(
      "conferenceNo=%s,confPasswd=%s,sipNo=%s,videoWindowC=%p,ip=%s,port=%d,hport=%d,crypto=%s,internalUsed=%d,"
      "mediaSourceType=%d,originalConferenceId=%s,originalMember=%s\n",
      OrNull(conference), password != nullptr ? "***" : "NULL", OrNull(member), window, OrNull(ip), port,
      static_cast<int>(htons(static_cast<uint16_t>(port))), OrNull(crypto_suite), internal_use, media_source_type,
      OrNull(original_conference), OrNull(original_member));
  MV_CONF_LOG(info, "Request member video, conference=({}), member=({}), server=({}:{})", OrNull(conference),
              OrNull(member), OrNull(ip), port);
  if (Empty(member)) {
    QUV_LOG_ERR("request video failed, sip no is null, check it!\n");
    return -1;
  }
  if (window == nullptr) {
    QUV_LOG_ERR("request video failed, video window is null, check it!\n");
    return -2;
  }
  if (Empty(conference)) {
    QUV_LOG_ERR("request video failed, conferenceNo is null, check it!\n");
    return -3;
  }
  if (loginUserId().empty()) {
    QUV_LOG_ERR("request video failed, self sip is null, check it!\n");
    return -5;
  }
  if (Empty(ip)) {
    QUV_LOG_ERR("request video failed, video conference ip is null, check it!\n");
    return -6;
  }
  // The server's port from a peer's text: one that is no port would reach
  // another port once cut to 16 bits.
  if (port < 1 || port > 65535) {
    QUV_LOG_ERR("request video failed, video conference port %d is no port, check it!\n", port);
    return -6;
  }
  if (!Empty(crypto_suite)) {
    int suite = 0;
    if (CryptoTypeString2Int(crypto_suite, &suite) == -1) {
      QUV_LOG_ERR("crypto not ok\n");
      return -11;
    }
  }
  // What the session and the codec list tell, read before the lock.
  bool rtcp_mux = false;
  {
    std::lock_guard<std::recursive_mutex> session_guard(lock_);
    rtcp_mux = m_pCurrentSession != nullptr && m_pCurrentSession->m_VideoRtcpMux;
  }
  const bool base64 = !Empty(crypto_suite) && !Empty(crypto_key);
  std::string datagram;
  if (!BuildJoinDatagram(&datagram, conference, password, member, base64, 1)) return -14;

  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  if (VideoConferenceDesc* old = FindVideoConferenceLocked(conference, member, ip, port)) {
    if (old->requestState == 4) {
      QUV_LOG_ERR("[ERROR] %s, %s is  canceling!", conference, member);
      return -8;
    }
    QUV_LOG_ERR("[ERROR] %s, %s is  not stop !", conference, member);
    return -10;
  }
  std::unique_ptr<VideoConferenceDesc> d(new (std::nothrow) VideoConferenceDesc());
  if (!d) return -13;
  d->local_port = NextMemberVideoPort();
  CopyField(d->sipNo, sizeof d->sipNo, member);
  CopyField(d->ip, sizeof d->ip, ip);
  d->port = port;
  CopyField(d->conferenceNo, sizeof d->conferenceNo, conference);
  CopyField(d->confPasswd, sizeof d->confPasswd, password);
  CopyField(d->crypto, sizeof d->crypto, crypto_suite);
  CopyField(d->cryptokey, sizeof d->cryptokey, crypto_key);
  d->internalUsed = internal_use;
  d->mediaSourceType = media_source_type;
  CopyField(d->originalConferenceId, sizeof d->originalConferenceId, original_conference);
  CopyField(d->originalMember, sizeof d->originalMember, original_member);

  int channel = -1;
  media_layer_->QuvML_audio_create_channel(&channel, true);
  QUV_LOG_INFO("%s, sipNo=%s,new video channel_id=%d\n", conference, member, channel);
  if (channel < 0) return -9;
  d->channel = channel;
  VideoConferenceDesc* temp = d.get();
  videoConferenceM[channel] = std::move(d);

  int ret = -1;
  for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
    if (attempt > 0) temp->local_port = NextMemberVideoPort();
    if (member_video_bind_failures_ > 0) {
      --member_video_bind_failures_;
      ret = -1;
      continue;
    }
    ret = media_layer_->QuvML_video_set_local_receiver(channel, temp->local_port, temp->local_port + 1, false);
    if (ret == 0) break;
  }
  QUV_LOG_INFO("QuvML_video_set_local_receiver,ret=%d,temp->local_port=%d,temp->local_rtcp=%d", ret,
               temp->local_port, temp->local_port + 1);
  if (ret != 0) {
    videoConferenceM.erase(channel);
    media_layer_->QuvML_delete_channel(&channel, true);
    return -12;
  }
  media_layer_->QuvML_video_set_local_ssrc(channel, 0u);
  // Past the last port there is none: the channel's RTCP then goes to the
  // server's own port, as with rtcp-mux, and no copy is sent.
  const int rtcp_port = !rtcp_mux && HasRtcpPortAfter(port) ? port + 1 : port;
  media_layer_->QuvML_video_set_send_destination(channel, ip, static_cast<uint16_t>(port),
                                                 static_cast<uint16_t>(rtcp_port), nullptr);
  media_layer_->QuvML_set_video_conf_cb(channel, &QuvCallStateMachine::AdapterVideoConf);
  media_layer_->QuvML_video_start_receive(channel);
  if (video_nack_ != 0) {
    media_layer_->QuvML_set_NACK_status_video(channel, true);
    media_layer_->QuvML_set_shield_mosaic(channel, shield_mosaic_.load());
  } else {
    media_layer_->QuvML_set_NACK_status_video(channel, false);
    media_layer_->QuvML_set_shield_mosaic(channel, true);
  }
  media_layer_->QuvML_set_RTCP_status_video(channel, 2);
  temp->videoWindowC = reinterpret_cast<intptr_t>(window);
  temp->waiting = 1;
  temp->requestTime = temp->lastRequestTime = NowSeconds();
  temp->result = -1;
  temp->requestState = 0;
  if (base64) media_layer_->QuvML_init_srtp_video(channel);

  int sent = 0;
  media_layer_->QuvML_sendUDPPacket(channel, datagram.data(), static_cast<int>(datagram.size()), &sent, false,
                                    static_cast<unsigned short>(port), ip);
  media_layer_->QuvML_setVideoConferenceFlag(channel, loginUserId().c_str(), member, conference, password,
                                             static_cast<int>(htons(static_cast<uint16_t>(port))), ip);
  QUV_LOG_INFO("data=%s\n", Masked(datagram, password).c_str());
  if (rtcp_port != port) {
    datagram[datagram.size() - 2] = '3';
    media_layer_->QuvML_sendUDPPacket(channel, datagram.data(), static_cast<int>(datagram.size()), &sent, true,
                                      static_cast<unsigned short>(port + 1), ip);
  }
  temp->requestState = 1;
  temp->timerId = StartTimer(conference, kRequestTimerMs);
  QUV_LOG_INFO("data=%s\n", Masked(datagram, password).c_str());
  return 0;
}

int QuvCallStateMachine::requestMemberVideo2(const char* conference, const char* password, const char* member,
                                             const char* ip, int port, int channel, const char* crypto_suite,
                                             const char* crypto_key) {
  QUV_LOG_INFO("conferenceNo=%s,confPasswd=%s,sipNo=%s,ip=%s,port=%d,hport=%d\n", OrNull(conference),
               password != nullptr ? "***" : "NULL", OrNull(member), OrNull(ip), port,
               static_cast<int>(htons(static_cast<uint16_t>(port))));
  if (member == nullptr) {
    QUV_LOG_ERR("request video failed, sip no is null, check it!\n");
    return -1;
  }
  if (conference == nullptr) {
    QUV_LOG_ERR("request video failed, conferenceNo is null, check it!\n");
    return -3;
  }
  if (loginUserId().empty()) {
    QUV_LOG_ERR("request video failed, self sip is null, check it!\n");
    return -5;
  }
  if (ip == nullptr) {
    QUV_LOG_ERR("request video failed, video conference ip is null, check it!\n");
    return -6;
  }
  bool rtcp_mux = false;
  {
    std::lock_guard<std::recursive_mutex> session_guard(lock_);
    rtcp_mux = m_pCurrentSession != nullptr && m_pCurrentSession->m_VideoRtcpMux;
  }
  std::string datagram;
  if (!BuildJoinDatagram(&datagram, conference, password, member, !Empty(crypto_suite) && !Empty(crypto_key), 1)) {
    return -14;
  }
  int sent = 0;
  media_layer_->QuvML_sendUDPPacket(channel, datagram.data(), static_cast<int>(datagram.size()), &sent, false,
                                    static_cast<unsigned short>(port), ip);
  media_layer_->QuvML_setVideoConferenceFlag(channel, loginUserId().c_str(), member, conference, password,
                                             static_cast<int>(htons(static_cast<uint16_t>(port))), ip);
  QUV_LOG_INFO("data=%s\n", Masked(datagram, password).c_str());
  if (!rtcp_mux && HasRtcpPortAfter(port)) {
    datagram[datagram.size() - 2] = '3';
    media_layer_->QuvML_sendUDPPacket(channel, datagram.data(), static_cast<int>(datagram.size()), &sent, true,
                                      static_cast<unsigned short>(port + 1), ip);
  }
  return 0;
}

int QuvCallStateMachine::stopMemberVideo(const char* conference, const char* password, const char* member,
                                         const char* ip, int port, bool erase) {
  QUV_LOG_INFO("conferenceNo=%s,confPasswd=%s,sipNo=%s,ip=%s,port=%d,bErase=%d\n", OrNull(conference),
               password != nullptr ? "***" : "NULL", OrNull(member), OrNull(ip), port, erase);
  MV_CONF_LOG(info, "Stop member video, conference=({}), member=({}), server=({}:{})", OrNull(conference),
              OrNull(member), OrNull(ip), port);
  if (Empty(member)) {
    QUV_LOG_ERR("stop video failed, sip no is null, check it!\n");
    return -1;
  }
  if (Empty(conference)) {
    QUV_LOG_ERR("stop video failed, conferenceNo is null, check it!\n");
    return -3;
  }
  if (Empty(ip)) {
    QUV_LOG_ERR("stop video failed, video conference ip is null, check it!\n");
    return -6;
  }
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  VideoConferenceDesc* d = FindVideoConferenceLocked(conference, member, ip, port);
  if (d == nullptr) {
    QUV_LOG_ERR("[ERROR] %s,Cannot find specified video conference description \n", conference);
    return -7;
  }
  const int channel = d->channel;
  const bool srtp = d->crypto[0] != '\0' && d->cryptokey[0] != '\0';
  d->requestState = 4;
  QUV_LOG_INFO("%s, send cancel oder on channel:%d\n", conference, channel);
  std::string datagram;
  if (BuildJoinDatagram(&datagram, conference, password, member, srtp, 0)) {
    int sent = 0;
    for (int i = 0; i < kCancelRepeats; ++i) {
      media_layer_->QuvML_sendUDPPacket(channel, datagram.data(), static_cast<int>(datagram.size()), &sent, false,
                                        static_cast<unsigned short>(d->port), ip);
    }
    QUV_LOG_INFO("data=%s\n", Masked(datagram, password).c_str());
  } else {
    QUV_LOG_ERR("%s, no cancel sent on channel:%d\n", conference, channel);
  }
  KillTimer(d->timerId);
  const int result = 0;
  if (erase) {
    if (d->result == 0) media_layer_->QuvML_stop_render(channel, -1);
    media_layer_->QuvML_video_stop_receive(channel);
    QUV_LOG_INFO("%s,QuvML_video_stop_receive,over\n", conference);
    if (srtp) media_layer_->QuvML_shutdown_srtp_video(channel);
    int doomed = channel;
    media_layer_->QuvML_delete_channel(&doomed, true);
    QUV_LOG_INFO("%s,QuvML_delete_channel,over\n", conference);
    auto it = videoConferenceM.find(channel);
    if (it != videoConferenceM.end() && it->second.get() == d) {
      videoConferenceM.erase(it);
      QUV_LOG_INFO("%s,videoConferenceM.erase by channel,over\n", conference);
    } else {
      for (auto e = videoConferenceM.begin(); e != videoConferenceM.end();) {
        const VideoConferenceDesc* m = e->second.get();
        if (Same(m->conferenceNo, conference) && Same(m->sipNo, member) && Same(m->ip, ip) && m->port == port) {
          e = videoConferenceM.erase(e);
        } else {
          ++e;
        }
      }
      QUV_LOG_INFO("%s,videoConferenceM.erase by ip port,over\n", conference);
    }
  }
  QUV_LOG_INFO("%s,over\n", conference);
  return result;
}

int QuvCallStateMachine::stopMemberVideo2(const char* conference, const char* password, const char* member,
                                          const char* ip, int port, int channel, const char* crypto_suite,
                                          const char* crypto_key) {
  QUV_LOG_INFO("conferenceNo=%s,confPasswd=%s,sipNo=%s,ip=%s,port=%d\n", OrNull(conference),
               password != nullptr ? "***" : "NULL", OrNull(member), OrNull(ip), port);
  if (member == nullptr) {
    QUV_LOG_ERR("stop video failed, sip no is null, check it!\n");
    return -1;
  }
  if (conference == nullptr) {
    QUV_LOG_ERR("stop video failed, conferenceNo is null, check it!\n");
    return -3;
  }
  if (ip == nullptr) {
    QUV_LOG_ERR("stop video failed, video conference ip is null, check it!\n");
    return -6;
  }
  QUV_LOG_INFO("%s, send cancel oder on channel:%d\n", conference, channel);
  std::string datagram;
  if (BuildJoinDatagram(&datagram, conference, password, member, !Empty(crypto_suite) && !Empty(crypto_key), 0)) {
    int sent = 0;
    for (int i = 0; i < kCancelRepeats; ++i) {
      media_layer_->QuvML_sendUDPPacket(channel, datagram.data(), static_cast<int>(datagram.size()), &sent, false,
                                        static_cast<unsigned short>(port), ip);
    }
    QUV_LOG_INFO("data=%s\n", Masked(datagram, password).c_str());
  } else {
    QUV_LOG_ERR("%s, no cancel sent on channel:%d\n", conference, channel);
  }
  QUV_LOG_INFO("%s,over\n", conference);
  return 0;
}

int QuvCallStateMachine::resetVideoConfWindow(const char* conference, const char* member, void* window,
                                              const char* ip, int port) {
  QUV_LOG_INFO("conferenceNo=%s,sipNo=%s,videoWindowC=%d,ip=%s,port=%d\n", OrNull(conference), OrNull(member),
               static_cast<int>(reinterpret_cast<intptr_t>(window)), OrNull(ip), port);
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  VideoConferenceDesc* d = FindVideoConferenceLocked(conference, member, ip, port);
  if (d == nullptr) {
    QUV_LOG_ERR("[ERROR] %s,Cannot find specified video conference description \n", OrNull(conference));
    return -4;
  }
  d->videoWindowC = reinterpret_cast<intptr_t>(window);
  media_layer_->QuvML_stop_render(d->channel, -1);
  if (window != nullptr) media_layer_->QuvML_add_render(d->channel, window, &AdapterRemoteVideoSize);
  return 0;
}

int QuvCallStateMachine::setVideoConfShow(const char* conference, const char* member, const char* ip, int port,
                                          bool show) {
  QUV_LOG_INFO("conferenceNo=%s,sipNo=%s,ip=%s,port=%d,bShow=%d", OrNull(conference), OrNull(member), OrNull(ip),
               port, show);
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  VideoConferenceDesc* d = FindVideoConferenceLocked(conference, member, ip, port);
  if (d == nullptr) {
    QUV_LOG_ERR("[ERROR] %s,Cannot find specified video conference description \n", OrNull(conference));
    return -4;
  }
  media_layer_->QuvML_stop_render(d->channel, -1);
  if (show && d->videoWindowC != 0) {
    media_layer_->QuvML_add_render(d->channel, reinterpret_cast<void*>(d->videoWindowC), &AdapterRemoteVideoSize);
  }
  return 0;
}

int QuvCallStateMachine::setVideoConfRtpDump(const char* conference, const char* member, const char* ip, int port,
                                             bool start, const char* file_name) {
  QUV_LOG_INFO("conferenceNo=%s,sipNo=%s,ip=%s,port=%d,bStart=%d,fileName=%s", OrNull(conference), OrNull(member),
               OrNull(ip), port, start, OrNull(file_name));
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  VideoConferenceDesc* d = FindVideoConferenceLocked(conference, member, ip, port);
  if (d == nullptr) {
    QUV_LOG_ERR("[ERROR] %s,Cannot find specified video conference description \n", OrNull(conference));
    return kMvNotHeld;
  }
  return start ? media_layer_->QuvML_start_rtp_dump(d->channel, true, SafeCString(file_name), 0)
               : media_layer_->QuvML_stop_rtp_dump(d->channel, true, 0);
}

void QuvCallStateMachine::conferenceReconnectOK() {
  // The requests go out after the lock is left: they read the current call,
  // whose lock is never taken under the member-video lock.
  std::vector<VideoConferenceDesc> again;
  {
    std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
    for (auto& entry : videoConferenceM) {
      VideoConferenceDesc* d = entry.second.get();
      if (d->result != 0) continue;
      media_layer_->QuvML_stop_render(d->channel, -1);
      d->requestState = 1;
      d->waiting = 1;
      d->requestTime = d->lastRequestTime = NowSeconds();
      d->result = -1;
      again.push_back(*d);
    }
  }
  for (const VideoConferenceDesc& d : again) {
    requestMemberVideo2(d.conferenceNo, d.confPasswd, d.sipNo, d.ip, d.port, d.channel, d.crypto, d.cryptokey);
  }
}

// ------------------------------------------------------------ the server's answer

void QuvCallStateMachine::AdapterVideoConf(int channel, int status, int payload_type) {
  QuvCallStateMachine* m = g_machine;
  if (m == nullptr) return;
  auto r = std::make_unique<CallEventRecord>();
  r->code = 1;
  r->value1 = channel;
  r->value2 = status;
  r->value3 = payload_type;
  m->DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_VideoConference(int channel, int status, int payload_type) {
  QUV_LOG_INFO("channelID=%d,status=%d,payload=%d\n", channel, status, payload_type);
  if (payload_type < 1) {
    QUV_LOG_ERR("payload=%d\n", payload_type);
    return;
  }
  // The codec entry, read before the member-video lock.
  QuvMediaVideoCodec codec{};
  bool have_codec = false;
  if (const QuvMediaVideoCodec* c = GetCodecInstVideo(payload_type)) {
    codec = *c;
    have_codec = true;
  } else if (const QuvMediaVideoCodec* h264 = GetCodecInstVideo(kH264CodecType)) {
    codec = *h264;
    codec.plType = static_cast<unsigned char>(payload_type);
    have_codec = true;
  }
  ApplyBitrate(&codec, video_bitrate_);
  const bool serving = core_ != nullptr;
  std::unique_ptr<CallEventRecord> report;

  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto it = videoConferenceM.find(channel);
  if (it == videoConferenceM.end()) {
    QUV_LOG_ERR("Cannot find specified video conference description according to channel id : %d\n", channel);
    return;
  }
  VideoConferenceDesc* d = it->second.get();
  QUV_LOG_INFO("conference_state:%d\n", d->requestState);
  if (d->requestState == 2 || d->requestState == 3) {
    QUV_LOG_ERR("[ERROR] channel:%d,auto request ,more result: %d\n", channel, status);
    return;
  }
  d->result = status;
  d->waiting = 0;
  KillTimer(d->timerId);
  auto make = [&](int code) {
    auto r = std::make_unique<CallEventRecord>();
    r->code = code;
    r->value1 = code == 80 ? d->result : 0;
    r->value2 = d->port;
    r->value3 = d->internalUsed;
    r->value4 = d->mediaSourceType;
    r->value5 = static_cast<int32_t>(d->videoWindowC);
    CopyField(r->textA, sizeof r->textA, d->ip);
    CopyField(r->textB, sizeof r->textB, d->sipNo);
    CopyField(r->textC, sizeof r->textC, d->originalConferenceId);
    CopyField(r->textD, sizeof r->textD, d->originalMember);
    CopyField(r->textE, sizeof r->textE, d->conferenceNo);
    return r;
  };
  const bool srtp = d->crypto[0] != '\0' && d->cryptokey[0] != '\0';
  if (d->requestState == 1 && status != 0) {
    QUV_LOG_INFO("VideoConference default\n");
    report = make(80);
    d->requestState = 4;
    stopMemberVideo2(d->conferenceNo, d->confPasswd, d->sipNo, d->ip, d->port, channel, d->crypto, d->cryptokey);
    media_layer_->QuvML_video_stop_receive(channel);
    if (srtp) media_layer_->QuvML_shutdown_srtp_video(channel);
    QUV_LOG_INFO("channelId=%d\n", channel);
    int doomed = channel;
    media_layer_->QuvML_delete_channel(&doomed, true);
    videoConferenceM.erase(it);
  } else if (d->requestState == 1) {
    if (srtp) {
      int suite = 0;
      CryptoTypeString2Int(d->crypto, &suite);
      media_layer_->QuvML_enable_srtp_recv_video(channel, suite, d->cryptokey);
      media_layer_->QuvML_enable_srtp_send_video(channel, suite, d->cryptokey);
      QUV_LOG_INFO("srtp the same up and down,channelidVideo=%d,CryptoType=%d,Cryptokey=%s", channel, suite, "***");
    }
    if (have_codec) {
      media_layer_->QuvML_set_receive_codec_video(channel, &codec);
      QUV_LOG_INFO("my-set_send_codec_video,channelID=%d, plName=%s, plType=%d,codecType=%d,\n", channel,
                   codec.plName, codec.plType, codec.codecType);
      media_layer_->QuvML_set_send_codec_video(channel, &codec);
      media_layer_->QuvML_set_video_rtp_keepalive(channel, payload_type, rtp_keepalive_video_.load());
    }
    if (d->videoWindowC != 0) {
      media_layer_->QuvML_add_render(channel, reinterpret_cast<void*>(d->videoWindowC), &AdapterRemoteVideoSize);
    }
    d->requestState = 3;
    report = make(80);
  } else if (d->requestState == 4) {
    QUV_LOG_INFO("cancel response\n");
    report = make(81);
  }
  if (report && serving) DeliverCallEvent(std::move(report));
}

void QuvCallStateMachine::ProcessMemberVideoCallEvent(const CallEventRecord& r) {
  if (r.code == 1) {
    CallEvt_VideoConference(r.value1, r.value2, r.value3);
    return;
  }
  if (core_ == nullptr) return;
  if (r.code == 80) {
    if (auto fn = CoreSlotAs<RequestMemberVideoFn>(core_->callbackSlot(kSlotRequestMemberVideo))) {
      fn(core_, r.textE, r.textB, r.value1, r.textA, r.value2, r.value3, r.value4, r.textC, r.textD);
    }
  } else if (r.code == 81) {
    if (auto fn = CoreSlotAs<CancelMemberVideoFn>(core_->callbackSlot(kSlotCancelMemberVideo))) {
      fn(core_, r.textE, r.textB, r.value1, r.value5, r.textA, r.value2, r.value3, r.value4, r.textC, r.textD);
    }
  }
}

}  // namespace vantor
