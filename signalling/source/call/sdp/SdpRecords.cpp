/*
 * Turns the text of single SDP lines into records and back. Parsing splits at fixed delimiters
 * with splitTokens, reads numbers with sdpNumber and stores small integer codes, which the write
 * methods map back to keywords. Owned sub-records sit behind unique_ptr, so copying clones them
 * one by one. MediaAttributes handles rtpmap text itself and hands other attribute text to its
 * SdpAttributes base.
 */
#include "call/sdp/SdpRecords.h"

#include <cstring>
#include <sstream>

#include "call/sdp/SdpStrings.h"

namespace vantor {
namespace {

constexpr char kZeroAddress[] = "0.0.0.0";

// Copies at most 255 characters and terminates.
void CopyField(char (&field)[256], const char* text) {
  // A null text gives an empty string. The parameter is a reference to the array, so sizeof is 256
  // and not a pointer's size: 300 characters are cut to 255, and the terminator lands in
  // field[255].
  const size_t length = text != nullptr ? strnlen(text, sizeof field - 1) : 0;
  // Skipped for zero length because memcpy must not be given a null pointer, even when it copies
  // nothing.
  if (length > 0) std::memcpy(field, text, length);
  field[length] = '\0';
}

}  // namespace

// --- connection ---

void SdpMulticastAddress::setTtl(int32_t value) {
  // An out-of-range value is ignored, not clamped: 300 leaves the earlier ttl in place, which is 0
  // on a new object.
  if (value >= 0 && value <= 255) ttl = value;
}

void SdpMulticastAddress::write(std::ostream& out) const {
  out << address << '/' << ttl;
  if (numberOfAddresses > 0) out << '/' << numberOfAddresses;
}

// Splits at the slashes first so that the address field comes out without its suffixes: "IN IP4
// host/127/3" gives ttl 127, count 3 and address "host". The multicast object is created only when
// there is a slash, and it then holds the address in place of `address`.
SdpConnection::SdpConnection(const std::string& text) : netType(0), addrType(0), address() {
  const std::vector<std::string> parts = splitTokens(text, "/");
  if (parts.size() >= 2) {
    multicast = std::make_unique<SdpMulticastAddress>();
    multicast->setTtl(sdpNumber(parts[1]));
    if (parts.size() >= 3) multicast->setNumberOfAddresses(sdpNumber(parts[2]));
  }
  // splitTokens returns at least one element, even for empty text, so parts[0] exists.
  const std::vector<std::string> fields = splitTokens(parts[0], " ");
  if (fields.size() < 3) return;
  if (fields[0] != "IN") throw SdpExceptions{0};
  netType = 1;
  if (fields[1] == "IP4") {
    addrType = 1;
  } else if (fields[1] == "IP6") {
    addrType = 2;
  } else {
    throw SdpExceptions{1};
  }
  (multicast ? multicast->address : address) = fields[2];
}

SdpConnection::SdpConnection(const SdpConnection& other)
    : netType(other.netType), addrType(other.addrType), address(other.address) {
  if (other.multicast) multicast = std::make_unique<SdpMulticastAddress>(*other.multicast);
}

SdpConnection& SdpConnection::operator=(const SdpConnection& other) {
  if (this == &other) return *this;
  netType = other.netType;
  addrType = other.addrType;
  // The presence of `multicast` decides which address is in force, so assignment must create,
  // overwrite or drop that object to match the source.
  if (other.multicast) {
    if (!multicast) multicast = std::make_unique<SdpMulticastAddress>();
    *multicast = *other.multicast;
  } else {
    multicast.reset();
    address = other.address;
  }
  return *this;
}

void SdpConnection::write(std::ostream& out) const {
  out << "c=" << getNetTypeName() << ' ' << getAddrTypeName() << ' ';
  if (multicast) {
    multicast->write(out);
  } else {
    out << address;
  }
  out << "\r\n";
}

std::string SdpConnection::toString() const {
  std::ostringstream out;
  write(out);
  return out.str();
}

// Changes only the address in force; a multicast ttl and count stay and are still written after
// it.
void SdpConnection::setZeroAddress() { (multicast ? multicast->address : address) = kZeroAddress; }

bool SdpConnection::isZeroAddress() const { return (multicast ? multicast->address : address) == kZeroAddress; }

std::string SdpConnection::getNetTypeName() const { return netType == 1 ? "IN" : ""; }

std::string SdpConnection::getAddrTypeName() const {
  return addrType == 1 ? "IP4" : addrType == 2 ? "IP6" : "";
}

// --- attributes ---

void SdpAttribute::setName(const char* text) { CopyField(name, text); }

void SdpAttribute::setValue(const char* text) { CopyField(value, text); }

void SdpAttribute::write(std::ostream& out) const { out << "a=" << name << ':' << value << "\r\n"; }

SdpAttributes::SdpAttributes(const SdpAttributes& other) { *this = other; }

SdpAttributes& SdpAttributes::operator=(const SdpAttributes& other) {
  // Without this check, clearing `entries` would destroy the source of a self-assignment before it
  // is cloned.
  if (this == &other) return *this;
  recvOnly = other.recvOnly;
  sendOnly = other.sendOnly;
  sendRecv = other.sendRecv;
  inactive = other.inactive;
  rtcpMux = other.rtcpMux;
  endOfCandidates = other.endOfCandidates;
  entries.clear();
  for (const auto& entry : other.entries) entries.push_back(std::make_unique<SdpAttribute>(*entry));
  return *this;
}

// Flags are only switched on here, so several direction words can be set at once and write then
// picks one. After "sendrecv" and "sendonly" both flags are true, and a=sendonly is written.
void SdpAttributes::parseAttribute(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    if (text == "recvonly") {
      recvOnly = true;
    } else if (text == "sendrecv") {
      sendRecv = true;
    } else if (text == "sendonly") {
      sendOnly = true;
    } else if (text == "inactive") {
      inactive = true;
    } else if (text == "rtcp-mux") {
      rtcpMux = true;
    } else if (text == "end-of-candidates") {
      endOfCandidates = true;
    }
    return;
  }
  // The first colon divides: "fmtp:96 x:y" becomes name "fmtp" and value "96 x:y". With the colon
  // last, the value pointer meets the terminator and the value is empty.
  auto entry = std::make_unique<SdpAttribute>();
  entry->setName(text.substr(0, colon).c_str());
  entry->setValue(text.c_str() + colon + 1);
  entries.push_back(std::move(entry));
}

// Takes ownership. A null entry is dropped because write and the copy operations dereference the
// entries without a check.
void SdpAttributes::addAttribute(std::unique_ptr<SdpAttribute> entry) {
  if (entry) entries.push_back(std::move(entry));
}

void SdpAttributes::write(std::ostream& out) const {
  if (recvOnly) {
    out << "a=recvonly\r\n";
  } else if (sendOnly) {
    out << "a=sendonly\r\n";
  } else if (sendRecv) {
    out << "a=sendrecv\r\n";
  } else if (inactive) {
    out << "a=inactive\r\n";
  }
  if (rtcpMux) out << "a=rtcp-mux\r\n";
  for (const auto& entry : entries) entry->write(out);
  if (endOfCandidates) out << "a=end-of-candidates\r\n";
}

void SdpAttributes::writeFormatParameters(std::ostream& out, int32_t payloadType) const {
  const std::string prefix = std::to_string(payloadType);
  for (const auto& entry : entries) {
    if (std::strcmp(entry->name, "fmtp") == 0 && std::strncmp(entry->value, prefix.c_str(), prefix.size()) == 0) {
      entry->write(out);
    }
  }
}

bool SdpAttributes::isExtensionName(const char* name) {
  return name != nullptr && name[0] == 'X' && name[1] == '-';
}

void SdpRtpMap::setEncodingName(const char* text) { CopyField(encodingName, text); }

void SdpRtpMap::write(std::ostream& out) const {
  out << "a=rtpmap:" << payloadType << ' ' << encodingName << '/' << clockRate;
  if (channels > 0) out << '/' << channels;
  out << "\r\n";
}

MediaAttributes::MediaAttributes(const MediaAttributes& other) : SdpAttributes(other) {
  for (const auto& map : other.rtpMaps) rtpMaps.push_back(std::make_unique<SdpRtpMap>(*map));
}

MediaAttributes& MediaAttributes::operator=(const MediaAttributes& other) {
  if (this == &other) return *this;
  // Copies the flags and generic entries; without this call an assignment would carry over the
  // rtpmap list alone.
  SdpAttributes::operator=(other);
  rtpMaps.clear();
  for (const auto& map : other.rtpMaps) rtpMaps.push_back(std::make_unique<SdpRtpMap>(*map));
  return *this;
}

// Hides the base method instead of overriding it, since neither is virtual: through an
// SdpAttributes pointer, rtpmap text becomes a generic entry. Here "rtpmap:111 opus/48000/2" gives
// payload type 111, name opus, clock rate 48000 and 2 channels.
void MediaAttributes::parseAttribute(const std::string& text) {
  static const std::string kRtpMap = "rtpmap:";
  const size_t at = text.find(kRtpMap);
  if (at == std::string::npos) {
    SdpAttributes::parseAttribute(text);
    return;
  }
  const std::vector<std::string> fields = splitTokens(text.substr(at + kRtpMap.size()), " ");
  if (fields.size() < 2) throw SdpExceptions{2};
  // Filled completely before it joins rtpMaps. Parts absent from the text keep their defaults:
  // clock rate -1, channels 0.
  auto map = std::make_unique<SdpRtpMap>();
  map->setPayloadType(sdpNumber(fields[0]));
  const std::vector<std::string> parts = splitTokens(fields[1], "/");
  map->setEncodingName(parts[0].c_str());
  if (parts.size() >= 2) map->setClockRate(sdpNumber(parts[1]));
  if (parts.size() >= 3) map->setChannels(sdpNumber(parts[2]));
  rtpMaps.push_back(std::move(map));
}

void MediaAttributes::write(std::ostream& out) const {
  for (const auto& map : rtpMaps) map->write(out);
  SdpAttributes::write(out);
}

// --- bandwidth, key, time ---

SdpBandwidth::SdpBandwidth(const std::string& text) {
  const std::vector<std::string> fields = splitTokens(text, ":");
  if (fields.size() < 2) throw SdpExceptions{2};
  if (fields[0] == "AS") {
    type = 0;
  } else if (fields[0] == "CT") {
    type = 1;
  } else if (fields[0] == "TIAS") {
    type = 2;
  } else {
    throw SdpExceptions{3};
  }
  value = sdpNumber(fields[1]);
}

std::string SdpBandwidth::getTypeName() const {
  switch (type) {
    case 0: return "AS";
    case 1: return "CT";
    case 2: return "TIAS";
    default: return "";
  }
}

void SdpBandwidth::write(std::ostream& out) const { out << "b=" << getTypeName() << ':' << value << "\r\n"; }

SdpEncryptionKey::SdpEncryptionKey(const std::string& text) {
  const size_t colon = text.find(':');
  // Tested before the split because a URI may itself contain colons: "uri:a:b" keeps "a:b" as the
  // key, while the split would count three fields and throw 5.
  if (colon != std::string::npos && text.compare(0, colon, "uri") == 0) {
    method = 3;
    key = text.substr(colon + 1);
    return;
  }
  const std::vector<std::string> fields = splitTokens(text, ":");
  if (fields.size() == 1) {
    if (fields[0] != "prompt") throw SdpExceptions{5};
    method = 4;
  } else if (fields.size() == 2) {
    if (fields[0] == "clear") {
      method = 1;
      key = fields[1];
    } else if (fields[0] == "base64") {
      method = 2;
      key = fields[1];
    } else if (fields[0] == "prompt") {
      method = 4;
    } else {
      throw SdpExceptions{5};
    }
  } else {
    throw SdpExceptions{5};
  }
}

void SdpEncryptionKey::write(std::ostream& out) const {
  switch (method) {
    case 1: out << "k=clear:" << key << "\r\n"; break;
    case 2: out << "k=base64:" << key << "\r\n"; break;
    case 3: out << "k=uri:" << key << "\r\n"; break;
    case 4: out << "k=prompt\r\n"; break;
    default: break;
  }
}

SdpTime::SdpTime() : startTime(std::to_string(sdpNtpSeconds(sdpCalendarSeconds()))), stopTime("0") {}

SdpTime::SdpTime(int64_t startCalendar, int64_t stopCalendar)
    : startTime(std::to_string(sdpNtpSeconds(startCalendar))), stopTime(std::to_string(sdpNtpSeconds(stopCalendar))) {}

// Times stay text, so forms with a unit such as "7d" are written back as they came. "r=7d 1h 0
// 30m" gives interval 7d, duration 1h and offsets 0 and 30m.
SdpTime::SdpTime(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.empty() || (line[0] != 't' && line[0] != 'r')) continue;
    std::string value = line;
    cutToken(value, "=");
    const std::vector<std::string> fields = splitTokens(value, " ");
    if (line[0] == 't') {
      // Exactly two: splitTokens keeps empty tokens, so even a trailing blank counts as a third
      // field and throws.
      if (fields.size() != 2) throw SdpExceptions{2};
      startTime = fields[0];
      stopTime = fields[1];
    } else {
      if (fields.size() < 2) throw SdpExceptions{2};
      SdpRepeatTime repeat;
      repeat.repeatInterval = fields[0];
      repeat.activeDuration = fields[1];
      // With exactly two fields, begin() + 2 equals end() and the offsets are empty.
      repeat.offsets.assign(fields.begin() + 2, fields.end());
      repeatTimes.push_back(std::move(repeat));
    }
  }
}

void SdpTime::write(std::ostream& out) const {
  out << "t=" << startTime << ' ' << stopTime << "\r\n";
  for (const SdpRepeatTime& repeat : repeatTimes) {
    out << "r=" << repeat.repeatInterval << ' ' << repeat.activeDuration;
    for (const std::string& offset : repeat.offsets) out << ' ' << offset;
    out << "\r\n";
  }
}

}  // namespace vantor
