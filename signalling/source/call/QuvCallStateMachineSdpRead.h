// Reading rules the decoders of the peer's SDP share: single values, SSRC,
// RTCP and crypto values, H.264 profiles. Plain functions, no state.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"

namespace vantor {
namespace sdpread {

// The far end's audio SSRC: the one its SDP names for this side, with the
// bit the far end sets on it; none when none is named.
inline uint32_t RemoteAudioSsrcOf(uint32_t named) { return named != 0 ? (named | 0x40u) : 0u; }

// The RTCP port that follows an SDP port, in 16 bits. The model may hold any
// number a text reader made of the m= line: the sum is taken unsigned, so
// it cannot overflow.
inline uint16_t RtcpPortAfter(int32_t port) { return static_cast<uint16_t>(static_cast<uint32_t>(port) + 1u); }

// Drops the ";" that ends a value list of one value.
inline std::string SingleValue(const std::string& values) {
  return values.empty() ? values : values.substr(0, values.size() - 1);
}

inline bool ParseSsrc(const std::string& values, const char* mine, const char* other, uint32_t* ssrc) {
  const size_t at = values.find(mine);
  if (at == std::string::npos || at == 0) return false;
  std::string text = values.substr(0, at - 1);
  const size_t other_at = text.find(other);
  if (other_at != std::string::npos) text = text.substr(other_at + std::strlen(other));
  if (text.empty()) return false;
  *ssrc = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
  return true;
}

// The local and the remote SSRC of one media description's "ssrc" values.
inline void ReadSsrcs(const std::string& values, uint32_t* local, uint32_t* remote, const char* what) {
  if (ParseSsrc(values, "self=1;", "partner=1;", local)) {
    QUV_LOG_INFO("SetLocal%sSSRC strSSrc=%s,ssrc=%u", what, values.c_str(), *local);
  }
  if (ParseSsrc(values, "partner=1;", "self=1;", remote)) {
    QUV_LOG_INFO("SetRemote%sSSRC strSSrc=%s,ssrc=%u", what, values.c_str(), *remote);
  }
}

// An "rtcp" value list: a port, and an address after "IN IP4"/"IN IP6".
inline void ReadRtcp(const std::string& values, std::string* address, uint16_t* port, const char* ip_line,
              const char* port_line) {
  int rtcp_port = 0;
  if (values.find("IN IP") != std::string::npos) {
    char text[64] = {};
    std::sscanf(values.c_str(), "%d IN IP4 %63[^;]", &rtcp_port, text);
    if (text[0] == '\0') std::sscanf(values.c_str(), "%d IN IP6 %63[^;]", &rtcp_port, text);
    if (text[0] != '\0') {
      *address = text;
      QUV_LOG_INFO(ip_line, text);
    }
  } else {
    std::sscanf(values.c_str(), "%d;", &rtcp_port);
  }
  if (rtcp_port >= 1 && rtcp_port <= 65535) {
    *port = static_cast<uint16_t>(rtcp_port);
    QUV_LOG_INFO(port_line, rtcp_port);
  }
}

// The suite and the key of the first crypto value. A value whose "inline:"
// starts before position 3 has no room for a tag and a suite name.
inline bool ParseCrypto(const std::string& values, int* suite, std::string* key) {
  const size_t at = values.find("inline:");
  if (at == std::string::npos || at < 3) return false;
  const std::string name = values.substr(2, at - 3);
  int type = 0;
  if (QuvCallStateMachine::CryptoTypeString2Int(name.c_str(), &type) != 0 || type < 1 || type > 4) return false;
  std::string text = values.substr(at + 7);
  // A lifetime or key index ("|2^20|1:4") and further values are no part of
  // the key.
  const size_t end = text.find_first_of(";|");
  if (end != std::string::npos) text.resize(end);
  *suite = type;
  *key = text;
  return true;
}

// The text after "<pt> profile-level-id=" in fmtp values, up to ";".
inline bool ProfileOf(const std::string& fmtp_values, int payload_type, std::string* profile) {
  const std::string marker = std::to_string(payload_type) + " profile-level-id=";
  size_t at = 0;
  while ((at = fmtp_values.find(marker, at)) != std::string::npos) {
    if (at == 0 || fmtp_values[at - 1] == ';') break;
    at += marker.size();
  }
  if (at == std::string::npos) return false;
  const size_t end = fmtp_values.find(';', at);
  *profile = fmtp_values.substr(at, end == std::string::npos ? std::string::npos : end - at);
  return true;
}

}  // namespace sdpread
}  // namespace vantor
