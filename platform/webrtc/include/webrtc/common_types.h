// Types shared by every part of the engine: trace levels and modules, the
// trace sink, and the engine configuration.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor_rtc {

// Bit flags; a line passes the trace when its level is in the filter.
enum TraceLevel : uint32_t {
  kTraceNone = 0x0000,
  kTraceStateInfo = 0x0001,
  kTraceWarning = 0x0002,
  kTraceError = 0x0004,
  kTraceCritical = 0x0008,
  kTraceApiCall = 0x0010,
  kTraceDefault = 0x00FF,
  kTraceModuleCall = 0x0020,
  kTraceMemory = 0x0100,
  kTraceTimer = 0x0200,
  kTraceStream = 0x0400,
  kTraceDebug = 0x0800,
  kTraceInfo = 0x1000,
  kTraceTerseInfo = 0x2000,
  kTraceAll = 0xFFFF,
};

// The module column of a trace line.
enum TraceModule : int {
  kTraceUndefined = 0,
  kTraceVoice = 1,
  kTraceVideo = 2,
  kTraceUtility = 3,
  kTraceRtpRtcp = 4,
  kTraceTransport = 5,
  kTraceSrtp = 6,
  kTraceAudioCoding = 7,
  kTraceAudioMixerServer = 8,
  kTraceAudioMixerClient = 9,
  kTraceFile = 10,
  kTraceAudioProcessing = 11,
  kTraceVideoCoding = 12,
  kTraceVideoMixer = 13,
  kTraceAudioDevice = 14,
  kTraceVideoRenderer = 16,
  kTraceVideoCapture = 17,
  kTraceRemoteBitrateEstimator = 18,
  kTraceVideoPreocessing = 24,
  kTraceMediaApi = 25,
  kTraceLiveVideo = 26,
  kTraceLocalPlayer = 27,
  kTraceIperf = 28,
};

// The one sink of the trace: receives each formatted line. Called from any
// engine thread; the trace never calls two sinks' Print at once.
class TraceCallback {
 public:
  virtual void Print(TraceLevel level, const char* message, int length) = 0;

 protected:
  virtual ~TraceCallback() = default;
};

// The RTP header fields of a payload given to a receive entry.
struct RtpEntryHeader {
  bool markerBit = false;
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
};

// A channel's receive path behind its network: a payload given here goes
// on as if it had arrived in an RTP packet with `header` (after the
// network's hooks and decryption). The channel must be receiving. A video
// channel holds payloads without the marker bit until the one with it and
// then takes them as one picture with that payload's timestamp.
// `isFirstPacket` is the caller's note that the payload begins a unit.
class RtpData {
 public:
  virtual int32_t OnReceivedPayloadData(const uint8_t* payload, size_t size, const RtpEntryHeader& header,
                                        int isFirstPacket) = 0;

 protected:
  virtual ~RtpData() = default;
};

// A transport of the caller's that takes a channel's packets instead of its
// UDP sockets. Called on the engine's threads.
class Transport {
 public:
  virtual int SendPacket(int channel, const void* data, size_t length) = 0;
  virtual int SendRTCPPacket(int channel, const void* data, size_t length) = 0;
  // The channel's receive entry (kind 0 voice, 1 video), handed over when
  // the transport is registered and taken back (null) when it is
  // deregistered; it lives as long as the channel. Called on the
  // registering thread, outside the channel's locks.
  virtual void SetRtpData(int channel, RtpData* entry, int kind) {
    (void)channel;
    (void)entry;
    (void)kind;
  }

 protected:
  virtual ~Transport() = default;
};

// Which packets an RTP dump keeps.
enum RTPDirections { kRtpIncoming = 0, kRtpOutgoing = 1 };

// Engine configuration; empty on this platform.
class Config {};

// A channel's bytes on the wire (each packet with 42 bytes of IP and UDP
// headers) since its first packet, by direction and by the network type
// set on the channel.
struct ChannelTraffic {
  enum { kSentOther = 0, kReceivedOther = 1, kSentWifi = 2, kReceivedWifi = 3 };
  int64_t startTimeSec = 0;  // the first packet, seconds since the epoch; 0 before one
  uint64_t bytes[4] = {};

  void Count(bool sent, bool wifi, size_t length, int64_t nowSec) {
    if (startTimeSec == 0) startTimeSec = nowSec;
    bytes[(wifi ? 2 : 0) + (sent ? 0 : 1)] += length + kIpUdpHeaderBytes;
  }
  static constexpr size_t kIpUdpHeaderBytes = 42;
};

}  // namespace vantor_rtc
