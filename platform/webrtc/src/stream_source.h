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
