// One SDP session description (RFC 4566) of a call: the session-level lines
// and the ordered media descriptions. `encode` writes it as CRLF text in RFC
// order into the description's own 6144-byte buffer; `decode` reads such
// text back. The description is large (hold it on the heap), takes no lock
// and belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "call/sdp/SdpMedia.h"
#include "call/sdp/SdpRecords.h"

namespace vantor {

struct SdpTimeZone {
  std::string adjustmentTime;
  std::string offset;
};

class SdpSession {
 public:
  static constexpr size_t kTextBytes = 6144;

  SdpSession();
  SdpSession(const SdpSession& other);
  SdpSession& operator=(const SdpSession& other);

  // These three and addTime make the description valid.
  void setOriginUser(const std::string& user);
  void setSessionId(uint32_t id);
  void setSessionVersion(uint32_t value);
  void setOriginAddress(const std::string& address) { originAddress = address; }
  void setSessionName(const std::string& name) { sessionName = name; }
  void setSessionName(const char* name) { sessionName = name != nullptr ? name : ""; }
  void setConnection(const SdpConnection& value);
  SdpConnection* getConnection() const { return connection.get(); }
  void setBandwidth(const SdpBandwidth& value);
  void clearTimes();
  void addTime(const SdpTime& time);
  // Keeps a copy; the caller's description stays its own.
  void addMedia(const SdpMedia& description);
  void clearMedia() { media.clear(); }

  // The text (empty while not valid), also left in `text`; cut to 6143
  // characters.
  std::string encode();
  // Reads SDP text with CRLF or bare LF line ends. Fields the text does not
  // set keep their values; e=, p=, z= and m= entries are appended.
  bool decode(std::string sdp);
  bool parseLines(const std::vector<std::string>& lines);

  void setMode(int32_t value);
  int32_t getMode() const { return mode; }
  void buildDefault();
  bool isValid(int level) const;
  bool isComplete() const;
  bool isDefault() const;
  void reset();
  void setZeroConnectionAddress();
  bool isZeroConnectionAddress() const;

  char text[kTextBytes];
  bool valid = false;
  int32_t mode = 0;
  int32_t version = 0;
  std::string originUser = "-";
  uint32_t sessionId;
  uint32_t sessionVersion;
  int32_t netType = 1;   // 1 "IN"
  int32_t addrType = 1;  // 1 "IP4", 2 "IP6"
  std::string originAddress = "0.0.0.0";
  std::string sessionName = "-";
  std::string information;
  std::string uri;
  std::vector<std::string> emails;
  std::vector<std::string> phones;
  std::unique_ptr<SdpConnection> connection;
  std::unique_ptr<SdpBandwidth> bandwidth;
  std::vector<SdpTime> times;
  std::vector<SdpTimeZone> timeZones;
  std::unique_ptr<SdpEncryptionKey> key;
  std::unique_ptr<SdpAttributes> attributes;
  std::vector<std::unique_ptr<SdpMedia>> media;
};

}  // namespace vantor
