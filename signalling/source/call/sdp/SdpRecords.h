// The small records of an SDP description (RFC 4566): connection data (c=),
// attributes and rtpmap entries (a=), bandwidth (b=), key (k=) and time
// descriptions (t=, r=). Each reads itself from the text after "x=", writes
// itself as CRLF-terminated lines, and copies deeply. Malformed text is
// reported only by throwing SdpExceptions; a constructor that throws leaves
// nothing behind. Plain values: no locks, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vantor {

// The one exception of the SDP readers. Codes:
//   0 network type not "IN"; 1 address type neither "IP4" nor "IP6";
//   2 too few fields; 3 bandwidth type not "AS", "CT" or "TIAS";
//   4 a line a media description does not take; 5 key text of no known form;
//   6 an a=, b= or c= line of a media description failed.
struct SdpExceptions {
  int32_t code;
};

class SdpMulticastAddress {
 public:
  SdpMulticastAddress() = default;

  void setAddress(const std::string& address) { this->address = address; }
  // Kept only in 0..255.
  void setTtl(int32_t ttl);
  void setNumberOfAddresses(int32_t count) { numberOfAddresses = count; }
  // "address/ttl" and "/count" when the count is above 0.
  void write(std::ostream& out) const;

  std::string address;
  int32_t ttl = 0;
  int32_t numberOfAddresses = 0;
};

class SdpConnection {
 public:
  SdpConnection() = default;
  // The text after "c="; throws 0 or 1. A text whose first part has fewer
  // than three blank-separated fields leaves netType and addrType 0.
  explicit SdpConnection(const std::string& text);
  SdpConnection(const SdpConnection& other);
  SdpConnection& operator=(const SdpConnection& other);

  void write(std::ostream& out) const;
  std::string toString() const;
  void setZeroAddress();
  bool isZeroAddress() const;
  std::string getNetTypeName() const;
  std::string getAddrTypeName() const;

  int32_t netType = 1;   // 1 "IN"
  int32_t addrType = 1;  // 1 "IP4", 2 "IP6"
  std::string address = "0.0.0.0";
  std::unique_ptr<SdpMulticastAddress> multicast;
};

// One generic a= entry. Name and value are cut to 255 characters.
class SdpAttribute {
 public:
  SdpAttribute() = default;
  SdpAttribute(const char* name, const char* value) {
    setName(name);
    setValue(value);
  }

  const char* getName() const { return name; }
  const char* getValue() const { return value; }
  void setName(const char* text);
  void setValue(const char* text);
  // "a=name:value", the colon also when the value is empty.
  void write(std::ostream& out) const;

  char name[256] = {};
  char value[256] = {};
};

class SdpAttributes {
 public:
  SdpAttributes() = default;
  SdpAttributes(const SdpAttributes& other);
  SdpAttributes& operator=(const SdpAttributes& other);
  virtual ~SdpAttributes() = default;

  // The text after "a=": a flag word (others are dropped) or name:value.
  void parseAttribute(const std::string& text);

  void setRecvOnly() { recvOnly = true; }
  void setSendOnly() { sendOnly = true; }
  void setSendRecv() { sendRecv = true; }
  void setInactive() { inactive = true; }
  void setRtcpMux() { rtcpMux = true; }
  void setEndOfCandidates() { endOfCandidates = true; }
  bool isRecvOnly() const { return recvOnly; }
  bool isSendOnly() const { return sendOnly; }
  bool isSendRecv() const { return sendRecv; }
  bool isInactive() const { return inactive; }
  bool isRtcpMux() const { return rtcpMux; }
  bool isEndOfCandidates() const { return endOfCandidates; }

  void addAttribute(std::unique_ptr<SdpAttribute> entry);
  void clearAttributes() { entries.clear(); }
  // One direction line at most (recvonly, sendonly, sendrecv, inactive in
  // that order of precedence), rtcp-mux, the entries, end-of-candidates.
  void write(std::ostream& out) const;
  // The fmtp entries whose value begins with the payload type's digits.
  void writeFormatParameters(std::ostream& out, int32_t payloadType) const;
  static bool isExtensionName(const char* name);

  bool recvOnly = false;
  bool sendOnly = false;
  bool sendRecv = false;
  bool inactive = false;
  bool rtcpMux = false;
  bool endOfCandidates = false;
  std::vector<std::unique_ptr<SdpAttribute>> entries;
};

class SdpRtpMap {
 public:
  void setPayloadType(int32_t value) { payloadType = value; }
  int32_t getPayloadType() const { return payloadType; }
  void setClockRate(int32_t value) { clockRate = value; }
  int32_t getClockRate() const { return clockRate; }
  void setChannels(int32_t value) { channels = value; }
  int32_t getChannels() const { return channels; }
  void setEncodingName(const char* text);
  const char* getEncodingName() const { return encodingName; }
  // "a=rtpmap:pt name/rate", "/channels" when above 0.
  void write(std::ostream& out) const;

  int32_t payloadType = -1;
  char encodingName[256] = {};
  int32_t clockRate = -1;
  int32_t channels = 0;
};

// The attribute set of one media description: rtpmap entries besides.
class MediaAttributes : public SdpAttributes {
 public:
  MediaAttributes() = default;
  MediaAttributes(const MediaAttributes& other);
  MediaAttributes& operator=(const MediaAttributes& other);

  // Throws 2 for an rtpmap with too few fields, leaving the set as it was.
  void parseAttribute(const std::string& text);
  void parseAttribute(const char* text) { parseAttribute(std::string(text != nullptr ? text : "")); }
  void addRtpMap(const SdpRtpMap& entry) { rtpMaps.push_back(std::make_unique<SdpRtpMap>(entry)); }
  void clearRtpMaps() { rtpMaps.clear(); }
  // The rtpmap lines, then the lines of the base set.
  void write(std::ostream& out) const;

  std::vector<std::unique_ptr<SdpRtpMap>> rtpMaps;
};

class SdpBandwidth {
 public:
  SdpBandwidth() = default;
  // The text after "b="; throws 2 or 3.
  explicit SdpBandwidth(const std::string& text);

  std::string getTypeName() const;
  void write(std::ostream& out) const;

  int32_t type = 0;  // 0 "AS", 1 "CT", 2 "TIAS"
  int32_t value = 64;
};

class SdpEncryptionKey {
 public:
  SdpEncryptionKey() = default;
  // The text after "k="; throws 5.
  explicit SdpEncryptionKey(const std::string& text);

  void write(std::ostream& out) const;
  bool isValid() const { return true; }

  std::string key;
  int32_t method = 0;  // 0 none, 1 "clear", 2 "base64", 3 "uri", 4 "prompt"
};

class SdpRepeatTime {
 public:
  void addOffset(const std::string& offset) { offsets.push_back(offset); }
  std::string getActiveDuration() const { return activeDuration; }
  std::vector<std::string> getOffsets() const { return offsets; }
  size_t getOffsetCount() const { return offsets.size(); }

  std::string repeatInterval;
  std::string activeDuration;
  std::vector<std::string> offsets;
};

class SdpTime {
 public:
  // Starts now (NTP seconds), unbounded.
  SdpTime();
  // Both calendar times as NTP seconds; a stop of 0 is not "0".
  SdpTime(int64_t startCalendar, int64_t stopCalendar);
  // A t= line and its r= lines, whole; other lines are skipped. Throws 2.
  explicit SdpTime(const std::vector<std::string>& lines);

  void setStartTime(const std::string& text) { startTime = text; }
  void setStopTime(const std::string& text) { stopTime = text; }
  std::string getStopTime() const { return stopTime; }
  void write(std::ostream& out) const;

  std::string startTime;
  std::string stopTime;
  std::vector<SdpRepeatTime> repeatTimes;
};

}  // namespace vantor
