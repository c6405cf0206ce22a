// One media description of an SDP offer or answer: the m= line and the i=,
// c=, b=, k= and a= lines up to the next m= line. Owns its connection,
// bandwidth, key and attribute records; copies are deep. Plain value, no
// locks.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "call/sdp/SdpRecords.h"

namespace vantor {

class SdpMedia {
 public:
  // Transport profile codes of the m= line.
  enum Transport : int32_t {
    kRtpAvp = 1,
    kRtpSavp = 2,
    kRtpSavpf = 3,
    kUdp = 4,
    kUdpTlsRtpSavpf = 5,
    kUdpBfcp = 6,
  };

  SdpMedia() = default;
  // The lines of one description, m= first, line ends removed. Throws 2 for
  // a short m= line, 4 for a line of another kind, 6 when an a=, b= or c=
  // line fails. A transport word outside the table leaves transport 0.
  explicit SdpMedia(const std::vector<std::string>& lines);
  SdpMedia(const SdpMedia& other);
  SdpMedia& operator=(const SdpMedia& other);

  // Sets only the word written in the m= line: "audio", "video", "unknown".
  void setMediaType(int32_t type);
  void setMediaTypeByName(const std::string& name);
  void setPort(int32_t value) { port = value; }
  // Stored only when the current port meets the profile's rule (even and in
  // 1024..65535 for RTP/AVP; 1024..65535 for UDP and UDP/BFCP); the secure
  // profiles cannot be set this way.
  void setTransport(int32_t code);
  void setTransportByName(const std::string& name);
  std::string getTransportName() const;
  void addFormat(const std::string& format);
  void clearFormats();
  // Null when the list is empty.
  const std::vector<std::string>* getFormats() const { return formats.empty() ? nullptr : &formats; }
  const std::vector<int32_t>* getFormatNumbers() const {
    return formatNumbers.empty() ? nullptr : &formatNumbers;
  }
  void setAttributes(const MediaAttributes& set);

  void write(std::ostream& out) const;
  void writeMediaLine(std::ostream& out) const;

  int32_t mediaType = 1;  // 1 audio, 2 video, 0 other
  std::string mediaTypeName = "audio";
  int32_t port = -1;
  int32_t portCount = 0;
  int32_t transport = kRtpAvp;
  std::vector<std::string> formats;
  std::vector<int32_t> formatNumbers;
  std::unique_ptr<MediaAttributes> attributes;
  std::unique_ptr<SdpConnection> connection;
  std::unique_ptr<SdpBandwidth> bandwidth;
  std::unique_ptr<SdpEncryptionKey> key;
  std::string information;
};

}  // namespace vantor
