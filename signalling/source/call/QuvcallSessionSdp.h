// What a call session negotiates through SDP: the local ports and codec
// switches the builders read, and what the decoders take from the peer's
// descriptions (addresses, ports, codecs, RED, SRTP, SSRCs, RTCP).
//
// Owned by its call session and touched only on the machine's call-event
// thread (builders and decoders run there); nothing here takes a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// One codec of the peer's description.
struct QuvRemoteCodec {
  std::string name;
  int32_t clockRate = 0;
  int32_t payloadType = -1;
  bool nack = false;
  // Video: 0 the main stream's media line, 1 the second stream's.
  int32_t mediaIndex = 0;
  int32_t profileIndication = 0;
  int32_t profileCompatibility = 0;
  int32_t packetizationMode = 0;
};

class QuvcallSessionSdp {
 public:
  virtual ~QuvcallSessionSdp() = default;

  bool HaveAudio() const { return m_bHaveAudio; }
  bool HaveVideo() const { return m_bHaveVideo; }

  // Lookups on m_RemoteCodecList (names without regard to case): the first
  // entry that fits, else a shared empty entry (empty name, payload type -1).
  const QuvRemoteCodec& findMatchingCodecbyStr(const std::string& name) const;
  const QuvRemoteCodec& findMatchingCodecbyStrAndRate(const std::string& name, int clock_rate) const;
  const QuvRemoteCodec& findMatchingCodecbyStrAndMode(const std::string& name, int mode) const;
  const QuvRemoteCodec& findMatchingCodecbyStrAndProfile(const std::string& name, int mode, int indication,
                                                         int compatibility) const;
  const QuvRemoteCodec& findMatchingCodecbyStrAndIndex(const std::string& name, int media_index) const;
  const QuvRemoteCodec& findMatchingCodecbyProfile(const std::string& name, int media_index, int indication,
                                                   int compatibility) const;
  const QuvRemoteCodec& findMatchingCodecbyPT(int payload_type) const;
  bool hasCodecPT(int payload_type) const;
  static const QuvRemoteCodec& emptyCodec();

  void SetLocalRed(int payload_type, const std::string& payload) {
    m_LocalRedPT = payload_type;
    m_LocalRedPayload = payload;
  }
  void SetAudioLocalSrtp(const std::string& transport, int suite, const std::string& key) {
    m_sAudioLocalTransport = transport;
    m_nAudioLocalCryptoType = suite;
    m_sAudioLocalCryptokey = key;
  }
  void SetVideoLocalSrtp(const std::string& transport, int suite, const std::string& key) {
    m_sVideoLocalTransport = transport;
    m_nVideoLocalCryptoType = suite;
    m_sVideoLocalCryptokey = key;
  }
  void SetAudioRemoteSrtp(const std::string& transport, int suite, const std::string& key) {
    m_sAudioRemoteTransport = transport;
    m_nAudioRemoteCryptoType = suite;
    m_sAudioRemoteCryptokey = key;
  }
  void SetVideoRemoteSrtp(const std::string& transport, int suite, const std::string& key) {
    m_sVideoRemoteTransport = transport;
    m_nVideoRemoteCryptoType = suite;
    m_sVideoRemoteCryptokey = key;
  }
  // Choosing a video or share codec makes the call a video call.
  void SetRemoteRtpVideoPT(int pt) { m_RemoteRtpVideoPT = pt, m_bHaveVideo = true; }
  void SetRtpVideoCodec(int codec) { m_RtpVideoCodec = codec, m_bHaveVideo = true; }
  void SetRemoteRtpSharePT(int pt) { m_RemoteRtpSharePT = pt, m_bHaveVideo = true; }
  void SetRtpShareCodec(int codec) { m_RtpShareCodec = codec, m_bHaveVideo = true; }

  // The call id the lookups' log lines begin with.
  std::string m_sdpLogId;

  std::vector<QuvRemoteCodec> m_RemoteCodecList;
  std::vector<int32_t> m_VideoFormatlist;  // the first video line's formats
  int32_t m_AudioCodecPreference = 0;      // 2: the peer lists its narrower codec first

  uint32_t m_LocalVideoSSRC = 0, m_RemoteVideoSSRC = 0, m_LocalShareSSRC = 0, m_LocalAudioSSRC = 0,
           m_RemoteAudioSSRC = 0, m_RemoteShareSSRC = 0;
  uint16_t m_LocalAudioPort = 0, m_LocalVideoPort = 0, m_LocalSharePort = 0;
  std::string m_RemoteAudioIP, m_RemoteVideoIP, m_RemoteShareIP;
  uint16_t m_RemoteAudioPort = 0, m_RemoteVideoPort = 0, m_RemoteSharePort = 0;
  std::string m_RemoteAudioRtcpIP, m_RemoteVideoRtcpIP, m_RemoteShareRtcpIP;
  uint16_t m_RemoteAudioRtcpPort = 0, m_RemoteVideoRtcpPort = 0, m_RemoteShareRtcpPort = 0;
  bool m_AudioRtcpMux = false, m_VideoRtcpMux = false, m_ShareRtcpMux = false;
  int32_t m_RemoteVideoLabel = 0, m_RemoteShareLabel = 0;

  bool m_bHaveAudio = false;
  bool m_bHaveVideo = false;
  // Codec switches copied from the machine when the session is made.
  bool m_HasPCMU = false, m_HasPCMA = false, m_HasG729 = false, m_HasAudioPT111 = false, m_HasAudioPT113 = false,
       m_HasAudioPT97 = false, m_HasAudioPT105 = false, m_HasX264 = false, m_HasX264_HIGH = false,
       m_HasVP8 = false, m_HasOPUS8K = false, m_HasOPUS16K = false, m_HasOPUS48K = false;
  bool m_bAudioRed = true;
  bool m_bAudioNack = false, m_bVideoNack = false;
  // The machine's NACK switches as they stood when the session was made:
  // what each answer's feedback is measured against.
  bool m_bAUDIO_RTCP_NACK = false, m_bVIDEO_RTCP_NACK = false;
  // 1 when the session is made: an INVITE without a description clears it.
  bool m_bInviteHasSdp = true;

  int32_t m_RemoteRtpAudioPT = -1;
  int32_t m_RtpAudioCodec = -1;
  int32_t m_RemoteRedPT = -1, m_LocalRedPT = -1;
  std::string m_RemoteRedPayload, m_LocalRedPayload;
  int32_t m_RemoteRtpVideoPT = -1;
  int32_t m_RtpVideoCodec = -1;
  int32_t m_RemoteRtpSharePT = -1, m_RtpShareCodec = -1;
  int32_t m_TelephoneEventPT = -1;

  std::string m_SdpCallid, m_SdpCaller;
  // What the peer's last SDP while talking said: its audio direction (0
  // two-way, 1 inactive or held, 2 send-only, 3 receive-only), its
  // "CallSecondTalk" kind, candidates (1 audio, 2 video, 3 both), whether
  // it sends video (answer: m_ShareActive, offer: m_VideoActive), and the
  // ports and direction codes of its video and second video lines.
  int32_t m_AudioInactive = -1;
  std::string m_CallSecondTalkType;
  int32_t m_P2PState = -1;
  int32_t m_VideoActive = -1, m_ShareActive = -1;
  int32_t m_TalkSharePort = -1, m_TalkVideoPort = -1;
  int32_t m_TalkShareInactive = -1, m_TalkVideoInactive = -1;
  // Capture devices of the call (-1 none), which engine events name.
  int32_t m_deviceidVideo = -1, m_deviceidShare = -1;

  std::string m_sAudioLocalTransport, m_sVideoLocalTransport;
  std::string m_sAudioRemoteTransport, m_sVideoRemoteTransport;
  int32_t m_nAudioLocalCryptoType = 0, m_nAudioRemoteCryptoType = 0;
  int32_t m_nVideoLocalCryptoType = 0, m_nVideoRemoteCryptoType = 0;
  std::string m_sAudioLocalCryptokey, m_sVideoLocalCryptokey;
  std::string m_sAudioRemoteCryptokey, m_sVideoRemoteCryptokey;
};

}  // namespace vantor
