// Voice channels and the channel exports shared with video: transport,
// codecs, RTP features, telephone events, ring tones, RTP dumps and voice
// recordings over the voice engine's sub-interfaces; the video branches
// over the video engine's.
#include <unistd.h>

#include <cstring>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;
using vantor_rtc::CodecInst;
using vantor_rtc::VoEBase;
using vantor_rtc::VoECodec;
using vantor_rtc::VoEDtmf;
using vantor_rtc::VoEFile;
using vantor_rtc::VoENetwork;
using vantor_rtc::VoERTP_RTCP;

static_assert(sizeof(QuvMediaAudioCodec) == sizeof(CodecInst), "one codec record layout");
static_assert(offsetof(QuvMediaAudioCodec, rate) == offsetof(CodecInst, rate), "one codec record layout");

namespace {

CodecInst* Inst(QuvMediaAudioCodec* c) { return reinterpret_cast<CodecInst*>(c); }
const CodecInst* Inst(const QuvMediaAudioCodec* c) { return reinterpret_cast<const CodecInst*>(c); }

StatsCollector* Stats() { return State().stats.load(); }

// The marked group over VoEBase: 0 whatever the engine answered.
template <class Op>
int BaseZeroAnyway(const char* fn, int line, const char* action, Op&& op) {
  if (!VoiceReady(fn, line)) return kQuvMediaNotInitialised;
  return Call<VoEBase>(fn, line, Voe(), action, std::forward<Op>(op), Result::kZeroAnyway);
}

}  // namespace

extern "C" {

int QuvMedia_audio_create_channel(int* channel, bool video) {
  QM_BEGIN("video:%d", video);
  if (video) {
    if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
    Part<vantor_rtc::ViEBase> base(Vie());
    if (!base) {
      MissingPartLine(QM_AT, "ViEBase", false);
      if (channel != nullptr) *channel = -1;
      QM_RETURN(kQuvMediaNoPart);
    }
    if (channel == nullptr) QM_RETURN(-1);
    if (base->CreateChannel(*channel, 0) != 0) {
      *channel = -1;
      ErrorLine("%s:%d failed to create channel, error:%d", QM_AT, base->LastError());
    }
    QM_RETURN(0);
  }
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEBase> base(Voe());
  if (!base) {
    MissingPartLine(QM_AT, "VoEBase", false);
    if (channel != nullptr) *channel = -1;
    QM_RETURN(kQuvMediaNoPart);
  }
  if (channel == nullptr) QM_RETURN(-1);
  *channel = base->CreateChannel();
  if (*channel < 0) ErrorLine("%s:%d failed to create channel, error:%d", QM_AT, base->LastError());
  QM_RETURN(0);
}

int QuvMedia_delete_channel(int* channel, bool video) {
  QM_BEGIN("channel:%d, video:%d", channel != nullptr ? *channel : -1, video);
  if (video) {
    if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
    if (channel == nullptr) QM_RETURN(-1);
    return Call<vantor_rtc::ViEBase>(QM_AT, Vie(), "delete channel", [&](vantor_rtc::ViEBase* base) {
      const int ret = base->DeleteChannel(*channel);
      if (ret != 0) {
        ErrorLine("%s:%d failed to delete channel:%d, ret:%d", QM_AT, *channel, ret);
        return ret;
      }
      *channel = -1;
      return 0;
    });
  }
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (channel == nullptr) QM_RETURN(-1);
  return Call<VoEBase>(QM_AT, Voe(), "delete channel", [&](VoEBase* base) {
    const int ret = base->DeleteChannel(*channel);
    if (ret == 0) {
      *channel = -1;
    } else {
      ErrorLine("%s:%d failed to delete channel:%d, ret:%d", QM_AT, *channel, ret);
    }
    return ret;
  });
}

int QuvMedia_audio_start_send(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (Voe() != nullptr && Stats() != nullptr) Stats()->AddAudioSendChannel(channel);
  return BaseZeroAnyway(QM_AT, "start send", [&](VoEBase* b) { return b->StartSend(channel); });
}

int QuvMedia_audio_stop_send(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (Voe() != nullptr && Stats() != nullptr) Stats()->RemoveAudioSendChannel(channel);
  return BaseZeroAnyway(QM_AT, "stop send", [&](VoEBase* b) { return b->StopSend(channel); });
}

int QuvMedia_audio_start_receive(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (Voe() != nullptr && Stats() != nullptr) Stats()->AddAudioReceiveChannel(channel);
  return BaseZeroAnyway(QM_AT, "start receive", [&](VoEBase* b) { return b->StartReceive(channel); });
}

int QuvMedia_audio_stop_receive(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (Voe() != nullptr && Stats() != nullptr) Stats()->RemoveAudioReceiveChannel(channel);
  return BaseZeroAnyway(QM_AT, "stop listen", [&](VoEBase* b) { return b->StopReceive(channel); });
}

int QuvMedia_audio_start_playout(int channel) {
  QM_BEGIN("channel:%d", channel);
  return BaseZeroAnyway(QM_AT, "start playout", [&](VoEBase* b) { return b->StartPlayout(channel); });
}

int QuvMedia_audio_stop_playout(int channel) {
  QM_BEGIN("channel:%d", channel);
  return BaseZeroAnyway(QM_AT, "stop playout", [&](VoEBase* b) { return b->StopPlayout(channel); });
}

int QuvMedia_audio_set_send_destination(int channel, int rtp_port, const char* rtp_address, int source_port,
                                        int rtcp_port, const char* rtcp_address) {
  QM_BEGIN("channel:%d, rtp:%s:%d, source port:%d, rtcp:%s:%d", channel, Txt(rtp_address), rtp_port, source_port,
           Txt(rtcp_address), rtcp_port);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEBase>(QM_AT, Voe(), "set send destination", [&](VoEBase* b) {
    // A negative source port is the default: sending from any port.
    return b->SetSendDestination(channel, rtp_port, rtp_address, source_port < 0 ? 0 : source_port, rtcp_port,
                                 rtcp_address);
  });
}

int QuvMedia_set_local_receiver(int channel, int rtp_port, int rtcp_port, bool ipv6) {
  QM_BEGIN("channel:%d, rtp port:%d, rtcp port:%d, ipv6:%d", channel, rtp_port, rtcp_port, ipv6);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEBase> base(Voe());
  if (!base) {
    WarningLine("%s:%d %s failed to get VoEBase", QM_AT, __func__);
    ApiLine("%s:%d end with code: %d ", QM_AT, kQuvMediaNoPart);
    return kQuvMediaNoPart;
  }
  const int ret = base->SetLocalReceiver(channel, rtp_port, rtcp_port, ipv6, nullptr, nullptr);
  if (ret != 0) ErrorLine("%s:%d failed to set local receiver", QM_AT);
  ApiLine("%s:%d end with code: %d ", QM_AT, ret);
  return ret;
}

int QuvMedia_audio_set_socks5_send_data(int channel, const void* data, int length, bool rtcp) {
  QM_BEGIN("channel:%d, length:%d, rtcp:%d", channel, length, rtcp);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEBase>(QM_AT, Voe(), "set socks5 send data",
                       [&](VoEBase* b) { return b->SetSocks5SendData(channel, data, length, rtcp); });
}

int QuvMedia_audio_set_ssrc(int channel, unsigned local_ssrc, unsigned remote_ssrc) {
  QM_BEGIN("channel:%d, local ssrc:%u, remote ssrc:%u", channel, local_ssrc, remote_ssrc);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoERTP_RTCP> rtp(Voe());
  if (!rtp) {
    WarningLine("%s:%d failed to set audio ssrc", QM_AT);
    return End(QM_AT, kQuvMediaNoPart);
  }
  int ret = 0;
  if (local_ssrc != 0) ret += rtp->SetLocalSSRC(channel, local_ssrc);
  if (remote_ssrc != 0) ret += rtp->SetRemoteSSRC(channel, remote_ssrc);
  if (ret != 0) ErrorLine("%s:%d failed to set audio ssrc", QM_AT);
  QM_RETURN(ret);
}

int QuvMedia_audio_new_source(int channel, unsigned remote_ssrc) {
  QM_BEGIN("channel:%d, remote ssrc:%u", channel, remote_ssrc);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoERTP_RTCP>(QM_AT, Voe(), "expect a new source",
                           [&](VoERTP_RTCP* r) { return r->NewSourceMayStart(channel, remote_ssrc); });
}

int QuvMedia_audio_request_remote_ssrc(int, unsigned) { return 0; }
int QuvMedia_audio_cancel_remote_ssrc(int, unsigned) { return 0; }

int QuvMedia_EnableIPV6(int channel, bool flag) {
  QM_BEGIN("channel:%d, flag:%d", channel, flag);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoENetwork>(QM_AT, Voe(), "enable IPv6", [&](VoENetwork* n) { return n->EnableIPv6(channel); });
}

int QuvMedia_IsIPv6Enabled(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoENetwork>(QM_AT, Voe(), "read IPv6", [&](VoENetwork* n) { return n->IPv6IsEnabled(channel) ? 1 : 0; });
}

int QuvMedia_sendRaw(int channel, const void* data, int length, bool rtcp, unsigned short port, const char* ip) {
  QM_BEGIN("channel:%d, length:%d, rtcp:%d, to:%s:%u", channel, length, rtcp, Txt(ip), port);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEBase>(QM_AT, Voe(), "send raw data", [&](VoEBase* b) {
    return b->SendRaw(channel, data, length, rtcp, port, ip) < 0 ? -1 : 0;
  });
}

// ------------------------------------------------------------ codecs

int QuvMedia_num_of_supported_codecs_audio() {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoECodec> codec(Voe());
  if (!codec) {
    MissingPartLine(QM_AT, "VoECodec", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  QM_RETURN(codec->NumOfCodecs());
}

int QuvMedia_get_supported_codecs_audio(QuvMediaAudioCodec* codecs) {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (codecs == nullptr) QM_RETURN(-1);
  return Call<VoECodec>(QM_AT, Voe(), "get codecs", [&](VoECodec* c) {
    const int count = c->NumOfCodecs();
    for (int i = 0; i < count; ++i) c->GetCodec(i, *Inst(&codecs[i]));
    return 0;
  });
}

int QuvMedia_get_send_codec_audio(int channel, QuvMediaAudioCodec* codec) {
  QM_BEGIN("channel:%d", channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (codec == nullptr) QM_RETURN(-1);
  return Call<VoECodec>(QM_AT, Voe(), "get send codec",
                        [&](VoECodec* c) { return c->GetSendCodec(channel, *Inst(codec)); });
}

int QuvMedia_set_send_codec_audio(int channel, const QuvMediaAudioCodec* codec) {
  if (codec == nullptr) {
    QM_BEGIN("channel:%d, codec:(null)", channel);
    QM_RETURN(-1);
  }
  QM_BEGIN("channel:%d, pltype:%d, plname:%.32s, plfreq:%d, pacsize:%d, channels:%d, rate:%d", channel,
           codec->pltype, codec->plname, codec->plfreq, codec->pacsize, codec->channels, codec->rate);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoECodec> part(Voe());
  if (!part) {
    MissingPartLine(QM_AT, "VoECodec", false);
    return kQuvMediaNoPart;
  }
  const int ret = part->SetSendCodec(channel, *Inst(codec));
  if (ret != 0) ErrorLine("%s:%d failed to set send codec", QM_AT);
  QM_RETURN(ret);
}

int QuvMedia_get_receive_playloadType_audio(int channel, QuvMediaAudioCodec* codec) {
  QM_BEGIN("channel:%d", channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (codec == nullptr) QM_RETURN(-1);
  return Call<VoECodec>(QM_AT, Voe(), "get receive payload type",
                        [&](VoECodec* c) { return c->GetRecPayloadType(channel, *Inst(codec)); });
}

int QuvMedia_set_receive_playloadType_audio(int channel, const QuvMediaAudioCodec* codec) {
  QM_BEGIN("channel:%d", channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (codec == nullptr) QM_RETURN(-1);
  return Call<VoECodec>(QM_AT, Voe(), "set receive payload type", [&](VoECodec* c) {
    ApiLine("%s:%d plType:%d plname:%.32s", QM_AT, codec->pltype, codec->plname);
    return c->SetRecPayloadType(channel, *Inst(codec));
  });
}

int QuvMedia_set_VAD_status(int channel, int mode, bool dtx) {
  QM_BEGIN("channel:%d, mode:%d, dtx:%d", channel, mode, dtx);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoECodec>(QM_AT, Voe(), "set VAD status", [&](VoECodec* c) {
    return c->SetVADStatus(channel, false, static_cast<vantor_rtc::VadModes>(mode), !dtx);
  });
}

// ------------------------------------------------------------ RTP features

int QuvMedia_setAudioRed(int channel, bool on, int payload_type) {
  QM_BEGIN("channel:%d, on:%d, payload type:%d", channel, on, payload_type);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoERTP_RTCP>(QM_AT, Voe(), "set RED status",
                           [&](VoERTP_RTCP* r) { return r->SetREDStatus(channel, on, payload_type); });
}

int QuvMedia_set_NACK_status(int channel, bool on) {
  QM_BEGIN("channel:%d, on:%d", channel, on);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoERTP_RTCP>(QM_AT, Voe(), "set NACK status",
                           [&](VoERTP_RTCP* r) { return r->SetNACKStatus(channel, on, 450); });
}

int QuvMedia_set_RTCP_status(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoERTP_RTCP>(QM_AT, Voe(), "set RTCP status",
                           [&](VoERTP_RTCP* r) { return r->SetRTCPStatus(channel, true); });
}

static int AudioLevelStatus(const char* fn, int line, int channel, bool on, unsigned char id, bool send) {
  if (!VoiceReady(fn, line)) return kQuvMediaNotInitialised;
  Part<VoERTP_RTCP> rtp(Voe());
  if (!rtp) {
    WarningLine(send ? "%s:%d failed to set send audio level" : "%s:%d failed to set receive audio level", fn, line);
    return kQuvMediaNoPart;
  }
  const int ret = send ? rtp->SetSendAudioLevelIndicationStatus(channel, on, id)
                       : rtp->SetReceiveAudioLevelIndicationStatus(channel, on, id);
  if (ret != 0) ErrorLine("%s:%d failed to set audio level status", fn, line);
  ApiLine("%s:%d end with ret:%d", fn, line, ret);
  return ret;
}

int QuvMedia_set_send_audiolevel_status(int channel, bool on, unsigned char id) {
  QM_BEGIN("channel:%d, on:%d, id:%u", channel, on, id);
  return AudioLevelStatus(QM_AT, channel, on, id, true);
}

int QuvMedia_set_receive_audiolevel_status(int channel, bool on, unsigned char id) {
  QM_BEGIN("channel:%d, on:%d, id:%u", channel, on, id);
  return AudioLevelStatus(QM_AT, channel, on, id, false);
}

int QuvMedia_set_audio_rtp_keepalive(int channel, bool on, int interval, int payload_type) {
  QM_BEGIN("channel:%d, on:%d, interval:%d, payload type:%d", channel, on, interval, payload_type);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoERTP_RTCP>(QM_AT, Voe(), "set RTP keep-alive", [&](VoERTP_RTCP* r) {
    return r->SetRTPKeepAliveStatus(channel, on, static_cast<unsigned char>(payload_type & 0xFF), interval);
  });
}

int QuvMedia_set_packet_timeout_noti(int channel, int timeout_seconds) {
  QM_BEGIN("channel:%d, timeout:%d", channel, timeout_seconds);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoENetwork>(QM_AT, Voe(), "set packet timeout notification", [&](VoENetwork* n) {
    return n->SetPacketTimeoutNotification(channel, true, timeout_seconds);
  });
}

int QuvMedia_get_packet_timeout_noti(int channel, bool* on, int* timeout_seconds) {
  QM_BEGIN("channel:%d", channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  {
    Part<VoENetwork> network(Voe());
    if (!network) {
      MissingPartLine(QM_AT, "VoENetwork", false);
      QM_RETURN(kQuvMediaNoPart);
    }
  }
  ApiLine("%s:%d ends... enabled:%s, timeout:%d", QM_AT, on != nullptr && *on ? "true" : "false",
          timeout_seconds != nullptr ? *timeout_seconds : 0);
  return 0;
}

// ------------------------------------------------------------ telephone events

int QuvMedia_send_dtmf(int channel, char key) {
  QM_BEGIN("channel:%d, key:%c", channel, key != '\0' ? key : ' ');
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  const signed char k = static_cast<signed char>(key);
  int event = -1;
  if (k >= '0' && k <= '9') event = k - '0';
  if (k == '*') event = 10;
  if (k == '#') event = 11;
  if (event < 0) {
    ErrorLine("%s:%d invalid dtmf char %c", QM_AT, key);
    return kQuvMediaIndexRange;
  }
  Part<VoEDtmf> dtmf(Voe());
  if (!dtmf) {
    MissingPartLine(QM_AT, "VoEDtmf", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  if (dtmf->SendTelephoneEvent(channel, event, true, 160, 10) != 0) {
    ErrorLine("%s:%d failed to send telephone event", QM_AT);
  }
  if (dtmf->PlayDtmfTone(event, 200, 10) != 0) ErrorLine("%s:%d failed to play dtmf tone", QM_AT);
  QM_RETURN(0);
}

int QuvMedia_set_send_telephone_event_payload_type(int channel, unsigned char payload_type) {
  QM_BEGIN("channel:%d, payload type:%u", channel, payload_type);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEDtmf>(
      QM_AT, Voe(), "set send telephone event payload type",
      [&](VoEDtmf* d) { return d->SetSendTelephoneEventPayloadType(channel, payload_type); }, Result::kZeroAnyway);
}

int QuvMedia_set_recv_telephone_event_payload_type(int channel, unsigned char payload_type) {
  QM_BEGIN("channel:%d, payload type:%u", channel, payload_type);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEDtmf>(
      QM_AT, Voe(), "set receive telephone event payload type",
      [&](VoEDtmf* d) { return d->SetRecvTelephoneEventPayloadType(channel, payload_type); }, Result::kZeroAnyway);
}

// ------------------------------------------------------------ network type

int QuvMedia_set_network_type(int audio_channel, int video_channel, const char* type, bool estimate_only) {
  QM_BEGIN("audio channel:%d, video channel:%d, type:%s, estimate only:%d", audio_channel, video_channel, Txt(type),
           estimate_only);
  if (type == nullptr || std::strcmp(type, "noNetwork") == 0) {
    ErrorLine("%s:%d invalid network type", QM_AT);
    QM_RETURN(kQuvMediaNoPart);
  }
  const bool wifi = std::strcmp(type, "wifi") == 0;
  if (!estimate_only) {
    if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
    Part<VoEBase> base(Voe());
    if (base) base->SetNetworkType(audio_channel, wifi);
  }
  if (video_channel >= 0) {
    if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
    Part<vantor_rtc::ViENetwork> network(Vie());
    if (network) network->SetNetworkType(video_channel, wifi);
  }
  QM_RETURN(0);
}

// ------------------------------------------------------------ ring tone

int QuvMedia_ring_start(int* channel, const char* file_name, bool loop) {
  QM_BEGIN("channel:%d, file:%s, loop:%s", channel != nullptr ? *channel : -1, Txt(file_name),
           loop ? "true" : "false");
  FILE* test = file_name != nullptr ? std::fopen(file_name, "rb") : nullptr;
  if (test == nullptr) {
    char cwd[1024] = {};
    if (getcwd(cwd, sizeof(cwd)) == nullptr) cwd[0] = '\0';
    ErrorLine("%s:%d open file failed, current work path is: %s", QM_AT, cwd);
    return 0;
  }
  std::fclose(test);
  if (Voe() == nullptr || channel == nullptr) return 0;
  Part<VoEBase> base(Voe());
  Part<VoEFile> file(Voe());
  if (!base || !file) return End(QM_AT, 0);
  *channel = base->CreateChannel();
  if (*channel < 0) return End(QM_AT, 0);
  // File names arrive as UTF-8, which the engine takes as it is.
  const int ret = file->StartPlayingFileLocally(*channel, file_name, loop, vantor_rtc::kFileFormatWavFile, 1.0f, 0, 0);
  ApiLine("%s:%d playfile is processing,channelID=%d,name:%s,ret:%d\n", QM_AT, *channel, file_name, ret);
  if (ret >= 0) base->StartPlayout(*channel);
  return End(QM_AT, 0);
}

int QuvMedia_ring_stop(int* channel) {
  QM_BEGIN("channel:%d", channel != nullptr ? *channel : -1);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (channel != nullptr && *channel >= 0) {
    ApiLine("%s:%d Stop play ring, channelID=%d", QM_AT, *channel);
    Part<VoEBase> base(Voe());
    Part<VoEFile> file(Voe());
    if (base && file) {
      if (file->IsPlayingFileLocally(*channel) >= 0) {
        ApiLine("%s:%d Stop play ring file locally, channelID=%d", QM_AT, *channel);
        file->StopPlayingFileLocally(*channel);
      }
      base->StopPlayout(*channel);
      base->DeleteChannel(*channel);
    }
    *channel = -1;
  }
  ApiLine("%s:%d ends... ", QM_AT);
  return 0;
}

// ------------------------------------------------------------ RTP dumps

int QuvMedia_start_rtp_dump(int channel, bool video, const char* file, int direction) {
  QM_BEGIN("channel:%d, video:%d, file:%s, direction:%d", channel, video, Txt(file), direction);
  if (channel == -1) {
    ErrorLine("%s:%d wrong channelid id", QM_AT);
    return -1;
  }
  if (video) {
    if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
    return Call<vantor_rtc::ViERTP_RTCP>(QM_AT, Vie(), "start rtp dump", [&](vantor_rtc::ViERTP_RTCP* r) {
      return r->StartRTPDump(channel, file, static_cast<vantor_rtc::RTPDirections>(direction));
    });
  }
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoERTP_RTCP> rtp(Voe());
  if (!rtp) {
    MissingPartLine(QM_AT, "VoERTP_RTCP", false);
    QM_RETURN(-1);
  }
  const int ret = rtp->StartRTPDump(channel, file, static_cast<vantor_rtc::RTPDirections>(direction));
  if (ret != 0) ErrorLine("%s:%d failed to start rtp dump", QM_AT);
  QM_RETURN(ret);
}

int QuvMedia_stop_rtp_dump(int channel, bool video, int direction) {
  QM_BEGIN("channel:%d, video:%d, direction:%d", channel, video, direction);
  if (channel == -1) {
    ErrorLine("%s:%d wrong channelid id", QM_AT);
    return -1;
  }
  if (video) {
    if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
    return Call<vantor_rtc::ViERTP_RTCP>(QM_AT, Vie(), "stop rtp dump", [&](vantor_rtc::ViERTP_RTCP* r) {
      return r->StopRTPDump(channel, static_cast<vantor_rtc::RTPDirections>(direction));
    });
  }
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoERTP_RTCP> rtp(Voe());
  if (!rtp) {
    MissingPartLine(QM_AT, "VoERTP_RTCP", false);
    QM_RETURN(-1);
  }
  const int ret = rtp->StopRTPDump(channel, static_cast<vantor_rtc::RTPDirections>(direction));
  if (ret != 0) ErrorLine("%s:%d failed to stop rtp dump", QM_AT);
  QM_RETURN(ret);
}

// ------------------------------------------------------------ recordings

int QuvMedia_start_record_microphone(const char* file) {
  QM_BEGIN("file:%s", Txt(file));
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEFile>(QM_AT, Voe(), "start record microphone",
                       [&](VoEFile* f) { return f->StartRecordingMicrophone(file, nullptr, -1); });
}

int QuvMedia_stop_record_microphone() {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEFile>(QM_AT, Voe(), "stop record microphone", [&](VoEFile* f) { return f->StopRecordingMicrophone(); });
}

int QuvMedia_start_record_playout(int channel, const char* file) {
  QM_BEGIN("channel:%d, file:%s", channel, Txt(file));
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEFile>(QM_AT, Voe(), "start record playout",
                       [&](VoEFile* f) { return f->StartRecordingPlayout(channel, file, nullptr, -1); });
}

int QuvMedia_stop_record_playout(int channel) {
  QM_BEGIN("channel:%d", channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEFile> file(Voe());
  if (!file) {
    MissingPartLine(QM_AT, "VoEFile", true);
    return End(QM_AT, kQuvMediaRefused);
  }
  const int ret = file->StopRecordingPlayout(channel);
  if (ret != 0) {
    ErrorLine("%s:%d playout not recording or failed to stop record playout", QM_AT);
    return ret;
  }
  QM_RETURN(ret);
}

int QuvMedia_start_record_send_voice(const char* file) {
  QM_BEGIN("file:%s", Txt(file));
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEFile>(QM_AT, Voe(), "start record send voice",
                       [&](VoEFile* f) { return f->StartRecordingCall(file, nullptr, -1); });
}

int QuvMedia_stop_record_send_voice() {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEFile> file(Voe());
  if (!file) {
    MissingPartLine(QM_AT, "VoEFile", true);
    return End(QM_AT, kQuvMediaRefused);
  }
  const int ret = file->StopRecordingCall();
  if (ret != 0) {
    ErrorLine("%s:%d not recording or failed to stop record send voice", QM_AT);
    return ret;
  }
  QM_RETURN(ret);
}

}  // extern "C"
