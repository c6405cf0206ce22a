// Helpers shared by the call state machine's source files.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "servicecore/ServiceCore.h"

namespace vantor {
namespace callsm {

constexpr int kQueueWaitMs = 100;
// The media layer's answer to a request it has no handling for.
constexpr int kMediaLayerNotHandled = -171005;
constexpr int kReleaseAllGapMs = 100;
constexpr int kReleaseAllSettleMs = 1000;
constexpr int kDeviceIdLimit = 127;
constexpr int kCodecCount = 13;
constexpr const char* kCallIdPrefix = "qorcall";
constexpr const char* kCallIdDomain = "vantor";
constexpr int kMicTestRtpPort = 10000;
constexpr int kMicTestRtcpPort = 10001;
inline std::atomic<int> g_micTestRtpPort{kMicTestRtpPort};
inline std::atomic<int> g_micTestRtcpPort{kMicTestRtcpPort};
constexpr const char* kLoopback = "127.0.0.1";

using CallReleasedFn = void (*)(ServiceCore*, const char*, int, int, int, int);
using LiveStatusFn = void (*)(ServiceCore*, int, int);
constexpr int kSlotCallReleased = 89;
constexpr int kSlotPlayStatus = 107;
constexpr int kSlotPushStatus = 108;

inline bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

inline void CopyField(char* out, size_t size, const char* text) {
  if (size == 0) return;
  const size_t n = text == nullptr ? 0 : strnlen(text, size - 1);
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

// As CopyField, reading at most `in_size` bytes of `text` and never ending
// inside a UTF-8 character.
inline void CopyUtf8Field(char* out, size_t size, const char* text, size_t in_size) {
  if (size == 0) return;
  size_t n = text == nullptr ? 0 : strnlen(text, in_size);
  if (n > size - 1) {
    n = size - 1;
    // Back off over continuation bytes to the lead byte of the cut character.
    size_t lead = n;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    n = lead;
  }
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

inline std::string MemberKey(const std::string& conference, const std::string& member) {
  return conference + '\n' + member;
}

// The member-video key that begins every join datagram to the media server:
// a setting of exactly 12 characters with no built-in value. Other lengths
// are refused (false) and leave the setting as it was; empty clears it.
inline std::mutex& MemberVideoKeyLock() {
  static std::mutex lock;
  return lock;
}
inline std::string& MemberVideoKeyText() {
  static std::string key;
  return key;
}
constexpr size_t kMemberVideoKeyLength = 12;
inline bool SetMemberVideoKey(const std::string& key) {
  if (!key.empty() && key.size() != kMemberVideoKeyLength) return false;
  std::lock_guard<std::mutex> guard(MemberVideoKeyLock());
  MemberVideoKeyText() = key;
  return true;
}
inline std::string MemberVideoKey() {
  std::lock_guard<std::mutex> guard(MemberVideoKeyLock());
  return MemberVideoKeyText();
}

// A share command's data source: a numeric IPv4 or IPv6 address (brackets
// allowed), ":" and a port from 1 to 65534; false leaves the outputs alone.
inline bool ParseShareDataSource(const std::string& text, std::string* ip, int* port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  std::string address = text.substr(0, colon);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  const std::string digits = text.substr(colon + 1);
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const int value = std::atoi(digits.c_str());
  if (value < 1 || value > 65534) return false;
  unsigned char buffer[sizeof(in6_addr)];
  if (inet_pton(AF_INET, address.c_str(), buffer) != 1 && inet_pton(AF_INET6, address.c_str(), buffer) != 1) {
    return false;
  }
  *ip = address;
  *port = value;
  return true;
}

// The conference number a share join names: what follows "nconf" (any
// case), else 16 characters from position 14 of an id longer than 29, 8 of
// one longer than 21, else nothing.
inline std::string JoinConferenceNumber(const std::string& conf_id) {
  if (conf_id.size() >= 5 && strncasecmp(conf_id.c_str(), "nconf", 5) == 0) return conf_id.substr(5);
  if (conf_id.size() > 29) return conf_id.substr(14, 16);
  if (conf_id.size() > 21) return conf_id.substr(14, 8);
  return std::string();
}

}  // namespace callsm
}  // namespace vantor
