// Video channels, their RTP transport and features, codecs with the
// send-codec policy, and rendering into windows, over ViEBase, ViENetwork,
// ViERTP_RTCP, ViECodec and ViERender.
#include <cstddef>
#include <cstring>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"
#include "webrtc/video_codec.h"

using namespace quvmedia;
using vantor_rtc::ViEBase;
using vantor_rtc::ViECapture;
using vantor_rtc::ViECodec;
using vantor_rtc::ViENetwork;
using vantor_rtc::ViERender;
using vantor_rtc::ViERTP_RTCP;
using vantor_rtc::VideoCodec;

// The caller's record is the engine's record.
static_assert(sizeof(QuvMediaVideoCodec) == sizeof(VideoCodec), "one video codec record layout");
static_assert(offsetof(QuvMediaVideoCodec, plType) == offsetof(VideoCodec, plType), "one video codec record layout");
static_assert(offsetof(QuvMediaVideoCodec, width) == offsetof(VideoCodec, width), "one video codec record layout");
static_assert(offsetof(QuvMediaVideoCodec, maxFramerate) == offsetof(VideoCodec, maxFramerate),
              "one video codec record layout");
static_assert(offsetof(QuvMediaVideoCodec, codecSpecific) == offsetof(VideoCodec, codecSpecific),
              "one video codec record layout");
static_assert(offsetof(QuvMediaVideoCodec, simulcastStream) == offsetof(VideoCodec, simulcastStream),
              "one video codec record layout");
static_assert(offsetof(QuvMediaVideoCodec, mode) == offsetof(VideoCodec, mode), "one video codec record layout");
static_assert(offsetof(QuvMediaVideoCodec, fixedConfiguration) == offsetof(VideoCodec, fixedConfiguration),
              "one video codec record layout");

namespace {

VideoCodec* Kit(QuvMediaVideoCodec* c) { return reinterpret_cast<VideoCodec*>(c); }
const VideoCodec* Kit(const QuvMediaVideoCodec* c) { return reinterpret_cast<const VideoCodec*>(c); }

StatsCollector* Stats() { return State().stats.load(); }

// The send codec's bitrates (kbit/s) by k = max(width, height) / 160.
struct Bitrates {
  unsigned start, minimum, maximum;
};
constexpr Bitrates kBitratesByK[] = {
    {200, 80, 300},     {200, 80, 300},     {300, 200, 400},    {350, 300, 500},    {500, 350, 650},
    {650, 500, 800},    {800, 650, 950},    {950, 800, 1100},   {1100, 950, 1250},  {1250, 1100, 1400},
    {1400, 1250, 1550}, {1550, 1400, 1700}, {1700, 1550, 1800}, {1800, 1700, 2000},
};
constexpr unsigned kSendFrameRate = 15;

unsigned RoundUpTo8(unsigned value) { return (value + 7) / 8 * 8; }

void SendCodecLine(const char* fn, int line, int channel, const QuvMediaVideoCodec& c) {
  ApiLine("%s:%d begins..., channelid:%d videoCodec(width:%d height:%d pltype:%d plname:%.32s, startBitrate:%d, "
          "maxBitrate:%d, minBitrate:%d)",
          fn, line, channel, c.width, c.height, c.plType, c.plName, static_cast<int>(c.startBitrate),
          static_cast<int>(c.maxBitrate), static_cast<int>(c.minBitrate));
}

}  // namespace

extern "C" {

// ------------------------------------------------------------ send and receive

int QuvMedia_video_start_send(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViEBase> base(Vie());
  if (!base) {
    MissingPartLine(QM_AT, "ViEBase", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  const int ret = base->StartSend(channel);
  if (ret != 0) {
    ErrorLine("%s:%d failed to start send, error:%d", QM_AT, base->LastError());
    return ret;
  }
  if (StatsCollector* stats = Stats()) stats->AddVideoSendChannel(channel);
  QM_RETURN(ret);
}

int QuvMedia_video_stop_send(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (StatsCollector* stats = Stats()) stats->RemoveVideoSendChannel(channel);
  return Call<ViEBase>(QM_AT, Vie(), "stop send", [&](ViEBase* b) { return b->StopSend(channel); });
}

int QuvMedia_video_start_receive(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEBase>(QM_AT, Vie(), "start receive", [&](ViEBase* b) { return b->StartReceive(channel); });
}

int QuvMedia_video_stop_receive(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (StatsCollector* stats = Stats()) stats->RemoveVideoReceiveChannel(channel);
  return Call<ViEBase>(QM_AT, Vie(), "stop receive", [&](ViEBase* b) { return b->StopReceive(channel); });
}

// ------------------------------------------------------------ transport

int QuvMedia_video_set_send_destination(int channel, const char* rtp_address, int rtp_port, const char* rtcp_address,
                                        int rtcp_port) {
  QM_BEGIN("channel:%d, rtp:%s:%d, rtcp:%s:%d", channel, Txt(rtp_address), rtp_port, Txt(rtcp_address), rtcp_port);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(QM_AT, Vie(), "set send destination", [&](ViENetwork* n) {
    return n->SetSendDestination(channel, rtp_address, static_cast<unsigned short>(rtp_port), rtcp_address,
                                 static_cast<unsigned short>(rtcp_port), 0, 0);
  });
}

int QuvMedia_video_set_local_receiver(int channel, int rtp_port, int rtcp_port, bool ipv6) {
  QM_BEGIN("channel:%d, rtp port:%d, rtcp port:%d, ipv6:%d", channel, rtp_port, rtcp_port, ipv6);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(QM_AT, Vie(), "set local receiver", [&](ViENetwork* n) {
    return n->SetLocalReceiver(channel, static_cast<unsigned short>(rtp_port), static_cast<unsigned short>(rtcp_port),
                               ipv6, nullptr);
  });
}

int QuvMedia_video_set_local_ssrc(int channel, unsigned ssrc, bool flag) {
  QM_BEGIN("channel:%d, ssrc:%u, flag:%d", channel, ssrc, flag);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViERTP_RTCP>(QM_AT, Vie(), "set local ssrc", [&](ViERTP_RTCP* r) {
    return r->SetLocalSSRC(channel, ssrc, vantor_rtc::kViEStreamTypeNormal, 0, flag);
  });
}

int QuvMedia_video_request_remote_ssrc(int channel, unsigned ssrc) {
  QM_BEGIN("channel:%d, ssrc:%u", channel, ssrc);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (StatsCollector* stats = Stats()) {
    if (VideoChannelExists(channel)) stats->AddVideoReceiveChannel(channel);
  }
  return Call<ViERTP_RTCP>(QM_AT, Vie(), "request remote ssrc",
                           [&](ViERTP_RTCP* r) { return r->RequestRemoteSSRC(channel, ssrc); });
}

int QuvMedia_video_cancel_remote_ssrc(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViERTP_RTCP>(QM_AT, Vie(), "cancel remote ssrc",
                           [&](ViERTP_RTCP* r) { return r->CancelRemoteSSRC(channel); });
}

int QuvMedia_video_set_socks5_send_data(int channel, const void* data, int length, bool rtcp) {
  QM_BEGIN("channel:%d, length:%d, rtcp:%d", channel, length, rtcp);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(QM_AT, Vie(), "set socks5 send data",
                          [&](ViENetwork* n) { return n->SetSocks5SendData(channel, data, length, rtcp); });
}

int QuvMedia_video_set_mix_mediastream(int channel, bool enable, int stream_id, bool audio_too) {
  QM_BEGIN("channel:%d, enable:%d, stream:%d, audio:%d", channel, enable, stream_id, audio_too);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViENetwork> network(Vie());
  if (!network) {
    WarningLine("%s:%d failed to get ViENetwork", QM_AT);
    return kQuvMediaNoPart;
  }
  const int ret = network->SetMixMediaStream(channel, enable, stream_id, audio_too);
  if (ret != 0) ErrorLine("%s:%d failed to set mix media stream", QM_AT);
  ApiLine("%s:%d end with code: %d ", QM_AT, ret);
  return ret;
}

int QuvMedia_video_EnableIPV6(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(QM_AT, Vie(), "enable IPv6", [&](ViENetwork* n) { return n->EnableIPv6(channel); });
}

int QuvMedia_video_IsIPv6Enabled(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(QM_AT, Vie(), "read IPv6",
                          [&](ViENetwork* n) { return n->IsIPv6Enabled(channel) ? 1 : 0; });
}

int QuvMedia_set_MTU(int channel, int mtu) {
  QM_BEGIN("channel:%d, mtu:%d", channel, mtu);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(QM_AT, Vie(), "set MTU", [&](ViENetwork* n) {
    return mtu > 0 ? n->SetMTU(channel, static_cast<unsigned>(mtu)) : -1;
  });
}

int QuvMedia_sendUDPPacket(int channel, const void* data, int length, int* bytes_sent, bool rtcp_socket,
                           unsigned short port, const char* ip) {
  QM_BEGIN("channel:%d, length:%d, rtcp socket:%d, to:%s:%u", channel, length, rtcp_socket, Txt(ip), port);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(QM_AT, Vie(), "send UDP packet", [&](ViENetwork* n) {
    int sent = 0;
    if (data == nullptr || length <= 0 || bytes_sent == nullptr) return -1;
    const int ret = n->SendUDPPacket(channel, data, static_cast<unsigned>(length), sent, rtcp_socket, port, ip);
    if (ret == 0) *bytes_sent = sent;
    return ret;
  });
}

int QuvMedia_setVideoConferenceFlag(int channel, const char* self_user_id, const char* member_account,
                                    const char* conference_no, const char* password, int server_port,
                                    const char* server_ip) {
  // The password never reaches a trace line.
  QM_BEGIN("channel:%d, self:%s, member:%s, conference:%s, password:***, port:%d, ip:%s", channel, Txt(self_user_id),
           Txt(member_account), Txt(conference_no), server_port, Txt(server_ip));
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(
      QM_AT, Vie(), "set video conference flag",
      [&](ViENetwork* n) {
        return n->SetVideoConferenceFlag(channel, self_user_id, member_account, conference_no, password, server_port,
                                         server_ip);
      },
      Result::kZeroAnyway);
}

// ------------------------------------------------------------ RTP features

int QuvMedia_set_NACK_status_video(int channel, bool on) {
  QM_BEGIN("channel:%d, on:%d", channel, on);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViERTP_RTCP>(QM_AT, Vie(), "set NACK status",
                           [&](ViERTP_RTCP* r) { return r->SetNACKStatus(channel, on); });
}

int QuvMedia_set_FEC_status_video(int channel, bool on, unsigned char red_payload_type,
                                  unsigned char fec_payload_type) {
  QM_BEGIN("channel:%d, on:%d, red:%u, fec:%u", channel, on, red_payload_type, fec_payload_type);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViERTP_RTCP>(QM_AT, Vie(), "set FEC status", [&](ViERTP_RTCP* r) {
    return r->SetFECStatus(channel, on, red_payload_type, fec_payload_type);
  });
}

int QuvMedia_set_HybridNACKFEC_status_video(int channel, bool on, unsigned char red_payload_type,
                                            unsigned char fec_payload_type) {
  QM_BEGIN("channel:%d, on:%d, red:%u, fec:%u", channel, on, red_payload_type, fec_payload_type);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViERTP_RTCP>(QM_AT, Vie(), "set hybrid NACK/FEC status", [&](ViERTP_RTCP* r) {
    return r->SetHybridNACKFECStatus(channel, on, red_payload_type, fec_payload_type);
  });
}

int QuvMedia_set_RTCP_status_video(int channel, int mode) {
  QM_BEGIN("channel:%d, mode:%d", channel, mode);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViERTP_RTCP>(QM_AT, Vie(), "set RTCP status", [&](ViERTP_RTCP* r) {
    return r->SetRTCPStatus(channel, static_cast<vantor_rtc::ViERTCPMode>(mode));
  });
}

int QuvMedia_set_video_rtp_keepalive(int channel, bool on, int interval, int payload_type) {
  QM_BEGIN("channel:%d, on:%d, interval:%d, payload type:%d", channel, on, interval, payload_type);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViERTP_RTCP> rtp(Vie());
  if (!rtp) {
    ErrorLine("%s:%d already set or failed to get ViERTP_RTCP", QM_AT);
    return kQuvMediaNoPart;
  }
  const int ret = rtp->SetRTPKeepAliveStatus(channel, on, static_cast<unsigned char>(payload_type & 0xFF),
                                             static_cast<unsigned>(interval > 0 ? interval : 0));
  if (ret != 0) ErrorLine("%s:%d failed to set RTP keep-alive", QM_AT);
  return ret;
}

// ------------------------------------------------------------ codecs

int QuvMedia_num_of_supported_codecs_video() {
  QM_BEGIN();
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViECodec> codec(Vie());
  if (!codec) {
    MissingPartLine(QM_AT, "ViECodec", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  QM_RETURN(codec->NumberOfCodecs());
}

int QuvMedia_get_supported_codecs_video(QuvMediaVideoCodec* codecs) {
  QM_BEGIN();
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (codecs == nullptr) QM_RETURN(kQuvMediaRefused);
  return Call<ViECodec>(QM_AT, Vie(), "get codecs", [&](ViECodec* c) {
    const int count = c->NumberOfCodecs();
    for (int i = 0; i < count; ++i) c->GetCodec(static_cast<unsigned char>(i), *Kit(&codecs[i]));
    return 0;
  });
}

int QuvMedia_get_send_codec_video(int channel, QuvMediaVideoCodec* codec) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (codec == nullptr) QM_RETURN(kQuvMediaRefused);
  return Call<ViECodec>(QM_AT, Vie(), "get send codec", [&](ViECodec* c) { return c->GetSendCodec(channel, *Kit(codec)); });
}

int QuvMedia_set_send_codec_video(int channel, QuvMediaVideoCodec* codec) {
  if (codec == nullptr) {
    QM_BEGIN("channel:%d, codec:(null)", channel);
    QM_RETURN(kQuvMediaRefused);
  }
  SendCodecLine(QM_AT, channel, *codec);
  // Forced into the caller's record before anything is checked.
  codec->fixedConfiguration = true;
  codec->maxBitrate = 400;
  codec->startBitrate = 300;
  codec->minBitrate = 300;
  codec->maxFramerate = kSendFrameRate;
  if (codec->width == 0 || codec->height == 0) {
    ErrorLine("%s:%d invalid param width or height", QM_AT);
    QM_RETURN(kQuvMediaZeroVideoSize);
  }
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  codec->width = static_cast<uint16_t>(RoundUpTo8(codec->width));
  codec->height = static_cast<uint16_t>(RoundUpTo8(codec->height));
  if (codec->codecType == vantor_rtc::kVideoCodecH264) codec->codecType = vantor_rtc::kVideoCodecH264High;
  const unsigned k = (codec->width > codec->height ? codec->width : codec->height) / 160;
  const Bitrates& rates = kBitratesByK[k < 13 ? k : 13];
  codec->startBitrate = rates.start;
  codec->minBitrate = rates.minimum;
  codec->maxBitrate = rates.maximum;
  SendCodecLine(QM_AT, channel, *codec);
  Part<ViECodec> part(Vie());
  if (!part) {
    MissingPartLine(QM_AT, "ViECodec", false);
    return kQuvMediaNoPart;
  }
  ApiLine("%s:%d plType:%d plname:%.32s", QM_AT, codec->plType, codec->plName);
  const int ret = part->SetSendCodec(channel, *Kit(codec));
  if (ret != 0) ErrorLine("%s:%d failed to set video send codec", QM_AT);
  QM_RETURN(ret);
}

int QuvMedia_get_receive_codec_video(int channel, QuvMediaVideoCodec* codec) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (codec == nullptr) QM_RETURN(kQuvMediaRefused);
  return Call<ViECodec>(QM_AT, Vie(), "get receive codec",
                        [&](ViECodec* c) { return c->GetReceiveCodec(channel, *Kit(codec)); });
}

int QuvMedia_set_receive_codec_video(int channel, const QuvMediaVideoCodec* codec) {
  if (codec == nullptr) {
    QM_BEGIN("channel:%d, codec:(null)", channel);
    QM_RETURN(kQuvMediaRefused);
  }
  QM_BEGIN("channel:%d, codecType:%d, plname:%.32s, width:%d, height:%d, startBitrate:%u, targetBitrate:%u, fps:%d",
           channel, codec->codecType, codec->plName, codec->width, codec->height, codec->startBitrate,
           codec->targetBitrate, codec->maxFramerate);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECodec>(QM_AT, Vie(), "set receive codec",
                        [&](ViECodec* c) { return c->SetReceiveCodec(channel, *Kit(codec)); });
}

int QuvMedia_send_key_frame(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECodec>(QM_AT, Vie(), "send key frame", [&](ViECodec* c) { return c->SendKeyFrame(channel); });
}

int QuvMedia_set_video_qm_mode(int channel, int mode) {
  QM_BEGIN("channel:%d, mode:%d", channel, mode);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViECodec> codec(Vie());
  if (!codec) {
    MissingPartLine(QM_AT, "ViECodec", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  QM_RETURN(codec->SetVideoSendQmMode(channel, mode));
}

int QuvMedia_set_frame_scale_type(int channel, int scale_type) {
  QM_BEGIN("channel:%d, scale type:%d", channel, scale_type);
  return Call<ViECodec>(QM_AT, Vie(), "set frame scale type",
                        [&](ViECodec* c) { return c->SetFrameScaleType(channel, scale_type); });
}

int QuvMedia_set_gcc_bitrate(int minimum, int start, int maximum) {
  QM_BEGIN("min:%d, start:%d, max:%d", minimum, start, maximum);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECodec>(QM_AT, Vie(), "set congestion bitrate",
                        [&](ViECodec* c) { return c->SetGccBitrate(minimum, start, maximum); });
}

// ------------------------------------------------------------ rendering

int QuvMedia_add_render(int channel, void* window, int mode) {
  QM_BEGIN("channel:%d, window:%p, mode:%d", channel, window, mode);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViERender>(QM_AT, Vie(), "start render", [&](ViERender* r) {
    if (r->AddRenderer(channel, window, 2, 0.0f, 0.0f, 1.0f, 1.0f, mode) != 0) {
      ErrorLine("%s:%d failed to add renderer", QM_AT);
    }
    return r->StartRender(channel);
  });
}

int QuvMedia_add_render_ex(int channel, void* window, int mode, QuvMediaRenderSizeCallback size_callback) {
  QM_BEGIN("channel:%d, window:%p, mode:%d, size callback:%p", channel, window, mode,
           reinterpret_cast<void*>(size_callback));
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViERender>(QM_AT, Vie(), "start render", [&](ViERender* r) {
    if (r->AddRenderer(channel, window, 2, 0.0f, 0.0f, 1.0f, 1.0f, mode) != 0) {
      ErrorLine("%s:%d failed to add renderer", QM_AT);
    } else if (size_callback != nullptr && r->SetRenderSizeCallback(channel, size_callback) != 0) {
      ErrorLine("%s:%d failed to set the size callback", QM_AT);
    }
    return r->StartRender(channel);
  });
}

int QuvMedia_set_local_video_window(int capture_id, void* window) {
  QM_BEGIN("capture id:%d, window:%p", capture_id, window);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (!Part<ViECapture>(Vie())) {
    MissingPartLine(QM_AT, "ViECapture", false);
    return kQuvMediaNoPart;
  }
  Part<ViERender> render(Vie());
  if (!render) return kQuvMediaRefused;
  int ret = render->AddRenderer(capture_id, window, 1, 0.0f, 0.0f, 1.0f, 1.0f, 0);
  if (ret != 0) {
    ErrorLine("%s:%d failed to add renderer", QM_AT);
    QM_RETURN(ret);
  }
  if (render->MirrorRenderStream(capture_id, true, false, true) != 0) {
    ErrorLine("%s:%d failed to mirror render stream", QM_AT);
  }
  ret = render->StartRender(capture_id);
  if (ret != 0) ErrorLine("%s:%d failed to start render", QM_AT);
  QM_RETURN(ret);
}

int QuvMedia_reset_remote_view(int channel, void* window) {
  QM_BEGIN("channel:%d, window:%p", channel, window);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViERender>(QM_AT, Vie(), "change window", [&](ViERender* r) { return r->ChangeWindow(channel, window); });
}

int QuvMedia_stop_render(int channel, int capture_id) {
  QM_BEGIN("channel:%d, capture id:%d", channel, capture_id);
  Part<ViERender> render(Vie());
  if (!render) {
    MissingPartLine(QM_AT, "ViERender", false);
    QM_RETURN(0);
  }
  if (render->StopRender(channel) != 0) ErrorLine("%s:%d failed to stop render for channelid %d", QM_AT, channel);
  if (render->RemoveRenderer(channel) != 0) {
    ErrorLine("%s:%d failed to remove renderer for channelid %d", QM_AT, channel);
  }
  if (render->StopRender(capture_id) != 0) ErrorLine("%s:%d failed to stop render for deviceid %d", QM_AT, capture_id);
  if (render->RemoveRenderer(capture_id) != 0) {
    ErrorLine("%s:%d failed to remove renderer for deviceid %d", QM_AT, capture_id);
  }
  QM_RETURN(0);
}

}  // extern "C"
