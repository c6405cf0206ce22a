// RTP and RTCP on the wire (RFC 3550, RFC 4585 generic NACK, RFC 5104
// PLI/FIR, RFC 6464 audio level, RFC 2198 RED) and rtpdump files. Parsers
// take any bytes and refuse what does not fit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace vantor_rtc {

// A receiving channel keeps to the SSRC of its stream: a packet of another
// SSRC is some other sender's, unless the stream has been silent this long
// (a far end that made its stream anew).
constexpr int64_t kSourceSilenceMs = 500;
// RTCP is taken from the far end's RTCP address, or from where RTCP was
// last taken until that address has been silent this long: five report
// intervals of this engine, RFC 3550's time-out of a member.
constexpr int64_t kRtcpSourceSilenceMs = 5000;
// A channel resends at most its history of packets within this long,
// however many NACKs name them.
constexpr int64_t kNackResendWindowMs = 1000;

// The SSRC of an RTP packet of at least 12 bytes, read before anything
// else of it (SRTP leaves the header in the clear).
inline uint32_t RawSsrc(const uint8_t* p) {
  return (uint32_t{p[8]} << 24) | (uint32_t{p[9]} << 16) | (uint32_t{p[10]} << 8) | p[11];
}

struct RtpHeader {
  bool marker = false;
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  size_t headerLength = 0;  // up to the payload
  size_t payloadLength = 0;
  int audioLevel = -1;      // from the RFC 6464 extension with `audioLevelId`
  bool voiceActivity = false;
};

// False for anything that is not a version 2 RTP packet that fits.
bool ParseRtpHeader(const uint8_t* data, size_t length, int audioLevelId, RtpHeader* out);
// Writes a 12-byte header, plus the RFC 6464 extension when `audioLevelId`
// is 1-14 (level 0-127 dBov); returns the header length.
size_t WriteRtpHeader(uint8_t* out, bool marker, uint8_t payloadType, uint16_t seq, uint32_t timestamp,
                      uint32_t ssrc, int audioLevelId = 0, int audioLevel = 127, bool voiceActivity = false);

struct ReportBlock {
  uint32_t sourceSsrc = 0;
  uint8_t fractionLost = 0;
  int32_t cumulativeLost = 0;
  uint32_t extendedHighestSeq = 0;
  uint32_t jitter = 0;
  uint32_t lastSr = 0;
  uint32_t delaySinceLastSr = 0;
};

// One RTCP packet of a compound packet.
struct RtcpPacket {
  uint8_t type = 0;     // 200 SR, 201 RR, 202 SDES, 203 BYE, 205 RTPFB, 206 PSFB
  uint8_t count = 0;    // report count or feedback format
  uint32_t senderSsrc = 0;
  uint32_t mediaSsrc = 0;           // feedback packets
  std::vector<uint16_t> nacked;     // generic NACK: every lost sequence number, each once
  uint32_t namings = 0;             // generic NACK: the numbers it names, repeats counted
  std::vector<uint32_t> firSsrcs;   // FIR: the media sources asked for a key frame
  uint32_t ntpMid = 0;              // SR: middle 32 bits of its NTP time
  std::vector<ReportBlock> blocks;  // SR and RR report blocks
};

// The numbers NACKs name, counted both ways: each time a number is named,
// and each number once, a number no newer than the newest named before
// being one asked for again.
struct NackRequestCounter {
  uint32_t requests = 0, unique = 0;
  // `times`: how often the NACK names `distinct`, its numbers each once.
  void Count(const std::vector<uint16_t>& distinct, uint32_t times) {
    requests += times;
    for (uint16_t seq : distinct) {
      if (!any_ || static_cast<int16_t>(seq - newest_) > 0) {
        any_ = true;
        newest_ = seq;
        ++unique;
      }
    }
  }

 private:
  bool any_ = false;
  uint16_t newest_ = 0;
};

// False when the compound packet is malformed; `out` then holds nothing.
bool ParseRtcp(const uint8_t* data, size_t length, std::vector<RtcpPacket>* out);
bool LooksLikeRtcpPacket(const uint8_t* data, size_t length);


// RFC 3550 receive figures of one source: loss against the expected
// sequence range, and the interarrival jitter in timestamp units.
class ReceiveStatistician {
 public:
  void Reset() { *this = ReceiveStatistician(); }
  void OnPacket(int64_t unwrapped, uint32_t timestamp, int64_t arrivalMs, int clockRate);
  // The loss and jitter figures of a report; the report interval ends.
  void FillBlock(ReportBlock* block);
  bool started() const { return started_; }
  uint8_t fractionLost() const { return lastFraction_; }
  int32_t cumulativeLost() const;
  uint32_t jitter() const { return static_cast<uint32_t>(jitter_); }
  int64_t extendedHighest() const { return highest_; }

 private:
  bool started_ = false;
  int64_t base_ = 0, highest_ = -1;
  uint64_t received_ = 0;
  int64_t expectedPrior_ = 0;
  uint64_t receivedPrior_ = 0;
  uint8_t lastFraction_ = 0;
  double jitter_ = 0;
  bool haveTransit_ = false;
  int64_t lastTransit_ = 0;
};

// Round-trip time in ms from a report block about our stream (its LSR and
// DLSR) received at `ntpNow`; -1 when the block refers to no report.
int64_t RoundTripMs(const ReportBlock& block, uint64_t ntpNow);

// SR (when `sender`) or RR with at most one report block, then SDES CNAME.
std::vector<uint8_t> BuildReport(bool sender, uint32_t ssrc, uint64_t ntp, uint32_t rtpTimestamp,
                                 uint32_t packetsSent, uint32_t octetsSent, const ReportBlock* block,
                                 const std::string& cname);
std::vector<uint8_t> BuildNack(uint32_t senderSsrc, uint32_t mediaSsrc, const std::vector<uint16_t>& lost);
std::vector<uint8_t> BuildPli(uint32_t senderSsrc, uint32_t mediaSsrc);
std::vector<uint8_t> BuildFir(uint32_t senderSsrc, uint32_t mediaSsrc, uint8_t sequence);
uint64_t NtpNow();

// An rtpdump file: "#!rtpplay1.0 address/port\n", a 16-byte file header,
// then per packet its 8-byte header (length, RTP length or 0 for RTCP,
// milliseconds since the start) and the bytes. Thread-safe.
class RtpDump {
 public:
  ~RtpDump();
  bool Start(const std::string& path);
  void Stop();
  bool IsActive();
  void Dump(const uint8_t* data, size_t length, bool rtcp);

 private:
  std::mutex lock_;
  FILE* file_ = nullptr;
  int64_t startMs_ = 0;
};

}  // namespace vantor_rtc
