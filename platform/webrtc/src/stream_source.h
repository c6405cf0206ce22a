// The address a receiving channel's stream comes from: its far end's RTP
// address (the send destination; a far end sends from where it receives,
// as this engine does), or the address its packets came from last (a relay
// in front of the far end). While the stream goes on, datagrams from any
// other address are another sender's. Used under the channel's lock, for
// its RTP (kSourceSilenceMs) and its RTCP (kRtcpSourceSilenceMs).
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <string>

#include "rtp_rtcp.h"

namespace vantor_rtc {

class StreamSource {
 public:
  explicit StreamSource(int64_t silenceMs = kSourceSilenceMs) : silenceMs_(silenceMs) {}
  // The far end's RTP address; an address that does not parse sets none.
  void SetDestination(const char* ip, uint16_t port) {
    destIp_ = Normal(ip);
    destPort_ = destIp_.empty() ? 0 : port;
  }
  // Whether one of the packets of an RTCP datagram is sent by `ssrc` (the
  // SSRC every packet type carries after its first word).
  static bool CarriesSsrc(const uint8_t* packet, size_t length, uint32_t ssrc) {
    for (size_t at = 0; at + 8 <= length;) {
      const uint32_t sender = (uint32_t{packet[at + 4]} << 24) | (uint32_t{packet[at + 5]} << 16) |
                              (uint32_t{packet[at + 6]} << 8) | packet[at + 7];
      if (sender == ssrc) return true;
      at += (static_cast<size_t>((packet[at + 2] << 8) | packet[at + 3]) + 1) * 4;
    }
    return false;
  }
  // Before the stream starts again (receiving started anew).
  void Reset() {
    ip_.clear();
    port_ = 0;
    lastMs_ = 0;
  }
  // False for a datagram of another sender: from neither the far end's
  // address nor the stream's, while the stream has had a packet within
  // the silence it was made with.
  bool Accepts(const char* ip, uint16_t port, int64_t nowMs) const {
    if (lastMs_ == 0 || nowMs - lastMs_ >= silenceMs_ || ip == nullptr) return true;
    return (port == port_ && ip_ == ip) || (port == destPort_ && destIp_ == ip);
  }
  // For RTCP, where a stranger must never be answered: true for the far
  // end's address; for a datagram that carries the far end's SSRC
  // (`farEndSsrc`), which is how a far end behind NAT or a relay shows
  // itself; and for the address such a datagram came from while it goes
  // on within the silence.
  bool AcceptsReport(const char* ip, uint16_t port, int64_t nowMs, bool farEndSsrc) const {
    if (ip == nullptr || farEndSsrc || (port == destPort_ && destIp_ == ip)) return true;
    return lastMs_ != 0 && nowMs - lastMs_ < silenceMs_ && port == port_ && ip_ == ip;
  }
  // A report AcceptsReport took: another address than the far end's is
  // kept only where the datagram carried the far end's SSRC.
  void TookReport(const char* ip, uint16_t port, int64_t nowMs, bool farEndSsrc) {
    if (ip == nullptr || (port == destPort_ && destIp_ == ip)) return;
    if (farEndSsrc || (port == port_ && ip_ == ip)) Took(ip, port, nowMs);
  }
  // The stream took a packet from there.
  void Took(const char* ip, uint16_t port, int64_t nowMs) {
    if (ip == nullptr) return;
    if (port != port_ || ip_ != ip) {
      ip_ = ip;
      port_ = port;
    }
    lastMs_ = nowMs;
  }

 private:
  // The text the receive thread writes for an address (inet_ntop's).
  static std::string Normal(const char* ip) {
    if (ip == nullptr) return std::string();
    unsigned char bytes[16];
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, ip, bytes) == 1) return inet_ntop(AF_INET, bytes, text, sizeof text);
    if (inet_pton(AF_INET6, ip, bytes) == 1) return inet_ntop(AF_INET6, bytes, text, sizeof text);
    return std::string();
  }

  const int64_t silenceMs_;
  std::string destIp_;
  uint16_t destPort_ = 0;
  std::string ip_;
  uint16_t port_ = 0;
  int64_t lastMs_ = 0;
};

}  // namespace vantor_rtc
