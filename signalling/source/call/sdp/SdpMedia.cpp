#include "call/sdp/SdpMedia.h"

#include "call/sdp/SdpStrings.h"

namespace vantor {
namespace {

constexpr const char* kTransportWords[] = {"", "RTP/AVP", "RTP/SAVP", "RTP/SAVPF", "UDP", "UDP/TLS/RTP/SAVPF", "UDP/BFCP"};

int32_t TransportCode(const std::string& word) {
  for (int32_t code = 1; code <= 6; ++code) {
    if (word == kTransportWords[code]) return code;
  }
  return 0;
}

int32_t MediaTypeOf(const std::string& name) { return name == "audio" ? 1 : name == "video" ? 2 : 0; }

// The value of an SDP line: what follows its first "=", or the whole line.
std::string ValueOf(const std::string& line) {
  std::string value = line;
  cutToken(value, "=");
  return value;
}

template <class T>
void CopyOwned(std::unique_ptr<T>& target, const std::unique_ptr<T>& source) {
  if (!source) {
    target.reset();
  } else if (!target) {
    target = std::make_unique<T>(*source);
  } else {
    *target = *source;
  }
}

}  // namespace

SdpMedia::SdpMedia(const std::vector<std::string>& lines) : mediaType(0), mediaTypeName(), port(0), transport(0) {
  for (const std::string& line : lines) {
    const char kind = line.empty() ? '\0' : line[0];
    try {
      switch (kind) {
        case 'm': {
          const std::vector<std::string> fields = splitTokens(ValueOf(line), " ");
          if (fields.size() < 4) throw SdpExceptions{2};
          setMediaTypeByName(fields[0]);
          const std::vector<std::string> ports = splitTokens(fields[1], "/");
          port = sdpNumber(ports[0]);
          portCount = ports.size() == 2 ? sdpNumber(ports[1]) : 0;
          const int32_t code = TransportCode(fields[2]);
          if (code != 0) transport = code;
          clearFormats();
          for (size_t i = 3; i < fields.size(); ++i) addFormat(fields[i]);
          break;
        }
        case 'a':
          if (!attributes) attributes = std::make_unique<MediaAttributes>();
          attributes->parseAttribute(ValueOf(line));
          break;
        case 'b': bandwidth = std::make_unique<SdpBandwidth>(ValueOf(line)); break;
        case 'k': break;  // a media description never reads a key
        case 'c': connection = std::make_unique<SdpConnection>(ValueOf(line)); break;
        case 'i': information = ValueOf(line); break;
        case '\r':
        case '\n': break;
        default: throw SdpExceptions{4};
      }
    } catch (const SdpExceptions&) {
      if (kind == 'a' || kind == 'b' || kind == 'c') throw SdpExceptions{6};
      throw;
    }
  }
}

SdpMedia::SdpMedia(const SdpMedia& other) { *this = other; }

SdpMedia& SdpMedia::operator=(const SdpMedia& other) {
  if (this == &other) return *this;
  mediaType = other.mediaType;
  mediaTypeName = other.mediaTypeName;
  port = other.port;
  portCount = other.portCount;
  transport = other.transport;
  information = other.information;
  formats = other.formats;
  formatNumbers = other.formatNumbers;
  CopyOwned(attributes, other.attributes);
  CopyOwned(connection, other.connection);
  CopyOwned(bandwidth, other.bandwidth);
  CopyOwned(key, other.key);
  return *this;
}

void SdpMedia::setMediaType(int32_t type) { mediaTypeName = type == 1 ? "audio" : type == 2 ? "video" : "unknown"; }

void SdpMedia::setMediaTypeByName(const std::string& name) {
  mediaTypeName = name;
  mediaType = MediaTypeOf(name);
}

void SdpMedia::setTransport(int32_t code) {
  const bool inRange = port >= 1024 && port <= 65535;
  switch (code) {
    case kRtpAvp:
      if (inRange && port % 2 == 0) transport = code;
      break;
    case kUdp:
    case kUdpBfcp:
      if (inRange) transport = code;
      break;
    default: break;
  }
}

void SdpMedia::setTransportByName(const std::string& name) {
  if (name == "RTP/SAVP") {
    transport = kRtpSavp;
  } else if (name == "RTP/SAVPF") {
    transport = kRtpSavpf;
  } else if (name == "UDP") {
    transport = kUdp;
  } else if (name == "UDP/TLS/RTP/SAVPF") {
    transport = kUdpTlsRtpSavpf;
  } else {
    transport = kRtpAvp;
  }
}

std::string SdpMedia::getTransportName() const {
  return transport >= 1 && transport <= 6 ? kTransportWords[transport] : "";
}

void SdpMedia::addFormat(const std::string& format) {
  formats.push_back(format);
  bool digits = false;
  const int32_t number = sdpNumber(format.substr(0, 15), &digits);
  if (digits) formatNumbers.push_back(number);
}

void SdpMedia::clearFormats() {
  formats.clear();
  formatNumbers.clear();
}

void SdpMedia::setAttributes(const MediaAttributes& set) {
  if (!attributes) attributes = std::make_unique<MediaAttributes>();
  *attributes = set;
}

void SdpMedia::writeMediaLine(std::ostream& out) const {
  out << "m=" << mediaTypeName << ' ' << port;
  if (portCount > 0) out << '/' << portCount;
  out << ' ' << getTransportName();
  for (const std::string& format : formats) out << ' ' << format;
  out << "\r\n";
}

void SdpMedia::write(std::ostream& out) const {
  writeMediaLine(out);
  if (!information.empty()) out << "i=" << information << "\r\n";
  if (connection) connection->write(out);
  if (bandwidth) bandwidth->write(out);
  if (key) key->write(out);
  if (attributes) attributes->write(out);
}

}  // namespace vantor
