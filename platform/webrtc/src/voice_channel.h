// One voice channel: its UDP transport, send codec and RTP stream, the
// receive side's reorder buffer and decoders, RTCP, NACK, RED, telephone
// events, the audio-level extension, keep-alive and packet time-out, RTP
// dumps, a locally played file and the playout recording.
//
// Threads: the device module's thread sends (SendAudio) and pulls playout
// (GetPlayout); the transport's receive thread delivers packets; the
// engine's process thread runs Process every 10 ms; the media thread sets
// everything else. `lock_` guards the state; `sendLock_` is held while a
// packet goes out, after `lock_` or without it: a NACK's resends go out
// with `sendLock_` alone, so that they never hold up playout or capture.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_codecs.h"
#include "channel_hooks.h"
#include "channel_srtp.h"
#include "devices/WavFile.h"
#include "nack_history.h"
#include "rtp_rtcp.h"
#include "seq_log_line.h"
#include "stream_source.h"
#include "webrtc/system_wrappers.h"
#include "webrtc/udp_transport.h"
#include "webrtc/voice_engine.h"

namespace vantor_rtc {

constexpr int kRtcpIntervalMs = 1000;
constexpr int kTelephoneEventPacketMs = 50;
// Packets held for a missing one before it is concealed.
constexpr size_t kReorderPackets = 4;
// Received audio kept for playout at most; older audio is dropped.
constexpr size_t kMaxPlayoutSamples = 48000 * 3 / 10;
// Audio that stayed queued after every period for a span (at 48 kHz) is
// more than the stream needs: a spell of late packets or a burst left it,
// or the far end's clock runs fast. It is given back, in whole periods. A
// late packet within the span keeps the period it costs. The span starts
// at kSurplusSpanSamples; where a packet comes late again within
// kSurplusRegretSamples of a give-back, the network's late packets recur
// and the span doubles, up to kMaxSurplusSpanSamples, so that their periods
// are kept; each give-back that none follows within that time halves it.
constexpr size_t kSurplusSpanSamples = 48000;
constexpr size_t kMaxSurplusSpanSamples = 48000 * 4;
constexpr size_t kSurplusRegretSamples = 48000 * 8;
// Where surplus is cut out, the playout fades across the cut.
constexpr size_t kSurplusFadeSamples = 96;
// A packet further behind the newest than this is no late packet but a
// sender that restarted its sequence.
constexpr int kMaxMisorder = 100;
// A packet of the stream's SSRC may be ahead of the stream's last one by
// the packets that the time since then holds (one each kMinPacketMs), plus
// kSeqAheadSlack for reordering, at most kMaxSeqAhead; further off it is no
// packet of the stream unless the next ones follow it (see
// FitStreamLocked). The window ahead stays narrow: a packet let in ahead of
// the stream is one that playout may skip to.
constexpr int kSeqAheadSlack = 3;
constexpr int kMinPacketMs = 10;
constexpr int kMaxSeqAhead = 1000;
// Within that window a packet's time stamp fits the stream's newest audio
// packet too. Behind it, by as many of the stream's steps as numbers, give
// or take a quarter step (before a step is known, by up to
// kMaxTicksPerPacket a number). Ahead of it, by no more than twice a step
// a number, plus the time since that packet (silence that was not sent, a
// pause) at the highest clock (48 kHz) and kMaxTimestampLeadMs of jitter.
// A random time stamp fits once in some hundred thousand even then, a
// random number and time stamp together once in billions.
constexpr uint32_t kMaxTicksPerMs = 48;
constexpr int64_t kMaxTimestampLeadMs = 500;
// A telephone event keeps the time stamp of its start while it lasts, as
// the audio goes on: an event whose first packet was lost is still told
// from packets up to a second (at 48 kHz) behind the audio.
constexpr uint32_t kMaxEventLagTicks = 48000;
// A step from one packet to the next is between these many RTP clock
// ticks (5 ms at 8 kHz to 120 ms at 48 kHz).
constexpr uint32_t kMinTicksPerPacket = 40;
constexpr uint32_t kMaxTicksPerPacket = 5760;
// Packets outside the stream remembered as possible starts of a new one,
// by the number that would follow each. A stream starts anew with two that
// follow each other at the stream's own step, or three at one step of
// their own (a far end that began its sequence anew, with another codec).
// Under a flood the slots are overwritten: the more there are, the sooner
// a start is found.
constexpr size_t kStartSlots = 4096;
// Incoming packets that follow each other are logged once per this many.
constexpr int kSeqLogRun = 10;
// Contributing sources kept for one participant report at most.
constexpr size_t kMaxParticipants = 64;
// Once the call layer has told of a new source (NewSourceMayStart), another
// SSRC is the stream's at this many packets that follow each other while
// none of the stream's own comes, the last of them at least this many of
// the stream's packet times after the stream's last packet: a sender that
// fills the gaps of a live stream never gets that far. The stream's next
// packet after such a run, or the stream going on this long after the
// call layer told, ends the expectation.
constexpr int kNewSourcePackets = 3;
constexpr int64_t kNewSourceStoppedPeriods = 2;
constexpr int64_t kNewSourceWindowMs = 500;

class VoiceChannel : public UdpTransportReceiver {
 public:
  // `clock`: the receive side's time (the tests' own, or the real one).
  VoiceChannel(int id, int32_t engineId, Clock* clock = Clock::GetRealTimeClock());
  ~VoiceChannel() override;

  int id() const { return id_; }

  // Transport; all return 0 or an engine error code (voice range).
  int SetLocalReceiver(int rtpPort, int rtcpPort, bool ipv6, const char* ip);
  int SetSendDestination(int rtpPort, const char* ip, int sourcePort, int rtcpPort, const char* rtcpIp);
  int StartReceive();
  int StopReceive();
  int SetSending(bool on);
  bool Sending();
  int SetPlaying(bool on);
  bool Playing();
  int EnableIPv6();
  bool IPv6Enabled();
  void SetNetworkType(bool wifi);
  ChannelTraffic Traffic();
  // A transport of the caller's instead of the UDP sockets; null removes it.
  void SetExternalTransport(Transport* transport);
  bool HasExternalTransport();
  // SRTP of the channel's RTP packets.
  SrtpResult InitSrtp();
  SrtpResult ShutdownSrtp();
  SrtpResult EnableSrtpSend(int cryptType, const char* key);
  SrtpResult EnableSrtpReceive(int cryptType, const char* key);
  SrtpResult DisableSrtpSend();
  SrtpResult DisableSrtpReceive();
  // Prefix of a SOCKS5 relay for every RTP (or RTCP) packet; 0 or a voice
  // error code.
  int SetSocks5SendData(const void* data, int length, bool rtcp);
  int SendRaw(const void* data, int length, bool rtcp, unsigned short port, const char* ip);
  void Close();

  int SetSendCodec(const CodecInst& codec);
  int GetSendCodec(CodecInst* codec);
  // The send codec's clock rate, 0 without one.
  int SendCodecRate();
  int GetRecCodec(CodecInst* codec);
  int SetRecPayloadType(const CodecInst& codec);
  int GetRecPayloadType(CodecInst* codec);
  void SetVad(bool enable, VadModes mode, bool disableDtx);
  void GetVad(bool* enable, VadModes* mode, bool* disableDtx);

  void SetLocalSSRC(uint32_t ssrc);
  uint32_t LocalSSRC();
  void SetRemoteSSRC(uint32_t ssrc);
  uint32_t RemoteSSRC();
  // After an accepted re-INVITE or UPDATE: a new source may take the place
  // of the stream's, `ssrc` (at once, and kept to from then on) or, with 0,
  // any whose packets follow each other while the stream's have stopped.
  // Holds until a new source is taken.
  void NewSourceMayStart(uint32_t ssrc);
  int SetRed(bool enable, int payloadType);
  void GetRed(bool* enable, int* payloadType);
  void SetNack(bool enable, int maxPackets);
  void SetRtcp(bool enable);
  bool Rtcp();
  void SetSendAudioLevel(bool enable, int id);
  void SetReceiveAudioLevel(bool enable, int id);
  void SetKeepAlive(bool enable, uint8_t payloadType, int seconds);
  void GetKeepAlive(bool* enable, uint8_t* payloadType, int* seconds);
  void SetPacketTimeout(bool enable, int seconds);
  void GetPacketTimeout(bool* enable, int* seconds);
  int StartDump(const char* file, RTPDirections direction);
  int StopDump(RTPDirections direction);
  bool DumpActive(RTPDirections direction);
  ChannelStatistics Statistics();

  int SendTelephoneEvent(int event, int lengthMs, int attenuationDb);
  void SetSendTelephoneEventPayloadType(uint8_t type);
  uint8_t SendTelephoneEventPayloadType();
  void SetRecvTelephoneEventPayloadType(uint8_t type);

  int StartPlayingFile(const char* file, bool loop, float volume);
  int StopPlayingFile();
  bool PlayingFile();
  int StartRecordingPlayout(const char* file);
  int StopRecordingPlayout();

  // The application's callbacks (channel_callbacks.h) and the engine's
  // observer, which hears of packet time-outs (error 8035).
  void SetStunCallback(StunCallback callback);
  void SetDataCallback(MediaDataCallback callback);
  void SetDtmfCallback(DtmfCallback callback);
  void SetPcmCallback(PcmAudioCallback callback);
  void SetTimeoutCallback(MediaTimeoutCallback callback);
  // The contributing sources (CSRCs) of the received packets go to the
  // participant callback once per interval (ms, 0 or less: never); an
  // interval without any after one with some is reported once, empty.
  void SetParticipantCallback(ConferenceParticipantCallback callback);
  void SetParticipantInterval(int intervalMs);
  void SetEngineObserver(VoiceEngineObserver* observer);
  // The statistics source registered for the channel, one per kind
  // (`send` or receive): false when one is there already, or, to remove,
  // when `source` is not the one there.
  bool SetStatisticsSource(bool send, const void* source);
  bool RemoveStatisticsSource(bool send, const void* source);
  // The external media processing of a type (kPlaybackPerChannel or
  // kRecordingPerChannel; null removes it). Once it returns, no call to the
  // previous object is in flight.
  void SetMediaProcess(ProcessingTypes type, VoEMediaProcess* process);
  // Encoded payloads to `callback` instead of RTP; null removes it.
  void SetExternalPacketization(AudioPacketizationCallback* callback);

  // Device thread: 10 ms of microphone audio at `rate` after the engine's
  // processing, which is encoded, and the same 10 ms as the device gave it
  // (`raw`, `rawCount` samples at `rawRate`), which the PCM callback gets.
  void SendAudio(const int16_t* pcm, size_t count, int rate, const int16_t* raw, size_t rawCount, int rawRate);
  // Device thread: 10 ms of this channel's playout at `rate`; false when
  // the channel plays nothing.
  bool GetPlayout(int16_t* out, size_t count, int rate);
  bool MixPlayout(int16_t* out, size_t count, int rate);
  // Process thread, every 10 ms.
  void Process(int64_t nowMs);

  void IncomingRTPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) override;
  void IncomingRTCPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) override;

 private:
  // The receive entry handed to an external transport: payloads enter
  // after the network's part of the receive path.
  class Entry : public RtpData {
   public:
    explicit Entry(VoiceChannel* channel) : channel_(channel) {}
    int32_t OnReceivedPayloadData(const uint8_t* payload, size_t size, const RtpEntryHeader& header,
                                  int isFirstPacket) override;

   private:
    VoiceChannel* channel_;
  };

  // The part of the receive path after the network's hooks and SRTP;
  // `newStart`: the stream starts again at this packet; `newSource`: it is
  // the first of the new source NewSourceMayStart told of.
  void ReceiveRtpLocked(const uint8_t* packet, size_t length, bool newStart = false, bool newSource = false);
  // Whether the packet is the first of a telephone event (reported to the
  // DTMF callback): it goes no further.
  bool TelephoneEventLocked(const uint8_t* packet, size_t length);
  // Whether an RTP packet (at least 12 bytes) is another sender's than the
  // stream's: of another SSRC than the negotiated one, or than the one
  // received until kSourceSilenceMs ago, unless it is the new source that
  // NewSourceMayStart told of (`*newSource`).
  bool ForeignSsrcLocked(const uint8_t* packet, int64_t nowMs, bool* newSource);
  // Where a packet of the stream's SSRC stands. Plain RTP has nothing else
  // to tell a far end's packet from a forged one with its address and SSRC,
  // and under SRTP each check costs: a packet whose sequence number lies
  // outside the stream's window (kMaxMisorder behind, the time's packets
  // ahead), or whose time stamp does not fit its number, goes no further,
  // unless it continues a run of such packets in number and time stamp (a
  // far end that began its sequence anew). A flood of made-up numbers and
  // time stamps then neither plays nor moves the stream, and costs little.
  enum class StreamFit { kInStream, kNewStart, kOutside };
  StreamFit FitStreamLocked(uint32_t ssrc, uint16_t seq, uint32_t timestamp, uint8_t payloadType, int64_t nowMs);
  bool TimestampFitsLocked(uint16_t seq, uint32_t timestamp, bool event, int64_t nowMs) const;
  struct Received {
    uint8_t payloadType;
    uint32_t timestamp;
    std::vector<uint8_t> payload;
  };

  void ProcessLocked(int64_t nowMs);
  void SendRtpLocked(const uint8_t* packet, size_t length, bool keepInHistory);
  // With sendLock_ held: the packet through SRTP, the send hook and the
  // transport; the bytes that went out, or -1.
  int SendWire(const uint8_t* packet, size_t length);
  void CountSentLocked(const uint8_t* packet, size_t length, int wireLength);
  void OnPacketTimeoutLocked();
  void SendRtcpLocked(const std::vector<uint8_t>& packet);
  void SendEncodedLocked(const uint8_t* payload, size_t length, uint32_t timestamp, int level);
  void SendTelephoneEventPacketLocked(bool end);
  void SendReportLocked(int64_t nowMs);
  void RequestNackLocked(int64_t nowMs);
  void HandleMediaLocked(uint8_t payloadType, uint32_t timestamp, const uint8_t* payload, size_t length,
                         int64_t unwrapped);
  void DecodeInto(const Received& packet);
  void ConcealOne();
  // After a period of `period` samples (48 kHz) was taken for playout.
  void GiveBackSurplusLocked(size_t period);
  // The next packet came after silence played for it.
  void LatePacketLocked();
  AudioDecoder* DecoderFor(uint8_t payloadType, CodecInst* codec);

  int64_t NowMs() const { return clock_->TimeInMilliseconds(); }

  const int id_;
  const int32_t engineId_;
  Clock* const clock_;
  // Held while an external media process runs, and to change it; taken
  // before lock_.
  std::mutex processLock_;
  VoEMediaProcess* playbackProcess_ = nullptr;
  VoEMediaProcess* recordingProcess_ = nullptr;
  std::mutex lock_;
  // Taken after lock_ when both are held. Written under both, read under
  // either: externalTransport_, dataCb_, srtp_'s state.
  std::mutex sendLock_;
  AudioPacketizationCallback* externalPacketization_ = nullptr;
  std::shared_ptr<UdpTransport> transport_;
  Transport* externalTransport_ = nullptr;
  Entry entry_{this};
  bool ipv6_ = false;
  bool wifi_ = false;
  ChannelTraffic traffic_;
  bool receiving_ = false, sending_ = false, playing_ = false;

  // Send side.
  bool haveSendCodec_ = false;
  CodecInst sendCodec_{};
  std::unique_ptr<AudioEncoder> encoder_;
  std::vector<int16_t> encodeBuffer_;
  uint32_t localSsrc_;
  uint16_t seq_;
  uint32_t timestamp_;
  bool markerNext_ = true;
  uint64_t packetsSent_ = 0, octetsSent_ = 0;
  bool vad_ = false, dtxDisabled_ = false;
  VadModes vadMode_ = kVadConventional;
  bool red_ = false;
  int redPayloadType_ = 116;
  std::vector<uint8_t> lastPayload_;
  uint32_t lastPayloadTimestamp_ = 0;
  bool nack_ = false;
  size_t nackHistory_ = 0;
  NackHistory history_;
  bool rtcp_ = true;
  int64_t nextRtcpMs_ = 0;
  int sendLevelId_ = 0, recvLevelId_ = 0;
  bool keepAlive_ = false;
  uint8_t keepAlivePayloadType_ = 0;
  int keepAliveSeconds_ = 0;
  int64_t lastRtpSentMs_ = 0;
  uint8_t sendEventPayloadType_ = 106, recvEventPayloadType_ = 106;
  int eventCode_ = -1, eventAttenuation_ = 0;
  uint32_t eventTimestamp_ = 0, eventDurationUnits_ = 0, eventSentUnits_ = 0;
  int64_t nextEventMs_ = 0;
  int eventEndsLeft_ = 0;
  std::unique_ptr<devices::WavWriter> sendRecording_;

  // Receive side.
  std::map<uint8_t, CodecInst> recPayloadTypes_;
  std::map<uint8_t, std::unique_ptr<AudioDecoder>> decoders_;
  uint32_t remoteSsrc_ = 0;
  bool remoteSsrcFixed_ = false;
  bool haveExpected_ = false;
  int64_t expected_ = 0;        // next unwrapped sequence number to play
  int64_t highest_ = -1;        // highest unwrapped sequence number seen
  uint16_t lastSeq_ = 0;
  // The stream's newest number, its told telephone events' too: the window
  // of FitStreamLocked is around it.
  uint16_t newestSeq_ = 0;
  // The stream's newest audio packet (its newest packet before one): number,
  // time stamp and arrival.
  bool audioReference_ = false;
  uint16_t referenceSeq_ = 0;
  uint32_t lastTimestamp_ = 0;
  int64_t referenceMs_ = 0;
  // The audio packet that was the reference before it, when the reference
  // moved on from one audio packet to a newer one: a packet between the
  // two (the end of a talk spurt late behind the next one's start) fits
  // between their time stamps.
  bool havePrevious_ = false;
  uint16_t previousSeq_ = 0;
  uint32_t previousTimestamp_ = 0;
  uint32_t ticksPerPacket_ = 0;  // the stream's last step from one audio packet to the next, 0 before one
  std::map<int64_t, Received> reorder_;
  std::map<int64_t, int64_t> nackPending_;  // unwrapped seq -> time of the last request
  std::deque<int16_t> playout_;  // decoded audio at 48 kHz
  // Silence played since the next packet was due, at 48 kHz.
  size_t starvedSamples48_ = 0;
  // Samples played (48 kHz), the count at which the last period left less
  // than a period queued, and, by the count at each period since, the
  // audio queued after it: the least of the last span at the front.
  uint64_t played48_ = 0;
  uint64_t surplusSince48_ = 0;
  std::deque<std::pair<uint64_t, size_t>> surplusLeast_;
  // The span, and the count at the last give-back while a late packet
  // after it would still lengthen the span.
  size_t surplusSpan48_ = kSurplusSpanSamples;
  bool cutOpen_ = false;
  uint64_t lastCut48_ = 0;
  // Packets kept out of the stream, by the number that would follow each
  // (allocated on the first one).
  struct StartCandidate {
    bool used = false;
    uint16_t next = 0;
    uint32_t timestamp = 0;
    uint32_t step = 0;  // from the packet it followed, 0 when none
  };
  std::vector<StartCandidate> starts_;
  StreamSource source_;
  StreamSource rtcpSource_{kRtcpSourceSilenceMs};
  // What NewSourceMayStart told of, and the packets of another SSRC that
  // follow each other since the stream's last one.
  struct NewSource {
    bool expected = false;
    uint32_t ssrc = 0;  // 0: any
    int64_t streamSinceMs = 0;  // the stream's first packet since, 0 before it
    int run = 0;
    uint32_t candidate = 0;
    uint16_t next = 0;
    uint32_t timestamp = 0;
  };
  NewSource newSource_;
  bool restartCandidate_ = false;
  uint16_t restartSeq_ = 0;
  size_t lastFrameSamples48_ = 960;
  CodecInst recCodec_{};
  bool haveRecCodec_ = false;
  uint32_t lastSrNtp_ = 0;
  int64_t lastSrArrivalMs_ = 0;
  ReceiveStatistician receiveStats_;
  int64_t lastRtpReceivedMs_ = 0;
  bool packetTimeout_ = false;
  int packetTimeoutSeconds_ = 0;
  RtpDump dumpIn_, dumpOut_;
  ChannelStatistics stats_;
  SeqLogLine seqLog_;
  ChannelSrtp srtp_;
  uint64_t seqCounter_ = 0;
  // A time-out is reported once until packets come again.
  bool timeoutReported_ = false;

  // The application's callbacks.
  StunCallback stunCb_ = nullptr;
  MediaDataCallback dataCb_ = nullptr;
  DtmfCallback dtmfCb_ = nullptr;
  PcmAudioCallback pcmCb_ = nullptr;
  MediaTimeoutCallback timeoutCb_ = nullptr;
  ConferenceParticipantCallback participantCb_ = nullptr;
  int participantIntervalMs_ = 0;
  // The contributing sources of the packets received since the last report,
  // in order of arrival, each once.
  std::vector<int> participants_;
  bool participantsReported_ = false;  // the last report named someone
  int64_t nextParticipantMs_ = 0;
  VoiceEngineObserver* observer_ = nullptr;
  const void* sendStatistics_ = nullptr;
  const void* recvStatistics_ = nullptr;
  // The payload hook's buffers: received packets' under lock_, sent
  // packets' under sendLock_.
  PacketHook recvHook_{kVoiceHookBufferBytes};
  PacketHook sendHook_{kVoiceHookBufferBytes};
  bool haveEventTimestamp_ = false;
  uint32_t lastEventTimestamp_ = 0;
  uint16_t seqPrevious_ = 0;

  // Playout extras.
  std::vector<int16_t> file_;  // at 48 kHz
  size_t filePos_ = 0;
  bool fileLoop_ = false;
  bool filePlaying_ = false;
  std::unique_ptr<devices::WavWriter> playoutRecording_;
};

}  // namespace vantor_rtc
