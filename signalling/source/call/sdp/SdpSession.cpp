/*
 * Holds a whole session description, writes it as text and reads it back. decode splits text into
 * lines for parseLines, which stores session lines directly and passes t= and m= blocks to SdpTime
 * and SdpMedia; encode streams the members into `text`. The `valid` flag links the two directions:
 * a successful parse and some setters raise it, and encode yields an empty string while it is
 * down.
 */
#include "call/sdp/SdpSession.h"

#include <limits>
#include <ostream>
#include <streambuf>

#include "call/sdp/SdpStrings.h"

namespace vantor {
namespace {

// Writes into a fixed buffer and drops what does not fit.
class FixedBuffer : public std::streambuf {
 public:
  FixedBuffer(char* begin, size_t capacity) { setp(begin, begin + capacity); }
  size_t size() const { return static_cast<size_t>(pptr() - pbase()); }

 protected:
  // Returning eof makes the stream go bad, so later insertions do nothing and the buffer holds an
  // unbroken beginning of the text.
  int_type overflow(int_type) override { return traits_type::eof(); }
};

// A deep copy that mirrors presence as well: an empty source empties the target, and an existing
// target object is overwritten in place.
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

// Cuts at the first '=' only, so "a=fmtp:96 mode=20" gives "fmtp:96 mode=20"; a line without '='
// comes back whole.
std::string ValueOf(const std::string& line) {
  std::string value = line;
  cutToken(value, "=");
  return value;
}

char KindOf(const std::string& line) { return line.empty() ? '\0' : line[0]; }

// An o= id as an unsigned 32-bit number, so that what encode wrote reads back
// equal: white space, one sign, digits; saturated at 4294967295.
uint32_t ReadId(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && isSdpSpace(static_cast<unsigned char>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  uint64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(field[i] - '0');
    // Capping at every digit keeps the next multiplication far inside 64 bits, however long the
    // field is.
    if (value > std::numeric_limits<uint32_t>::max()) value = std::numeric_limits<uint32_t>::max();
  }
  // Negation wraps modulo 2^32, so "-1" reads as 4294967295.
  return negative ? static_cast<uint32_t>(0 - value) : static_cast<uint32_t>(value);
}

}  // namespace

// Both ids come from the clock, and one SdpTime that starts now is present from the beginning.
// `valid` stays false until a setter or a parse raises it.
SdpSession::SdpSession()
    : sessionId(sdpNtpSeconds(sdpCalendarSeconds())), sessionVersion(sdpNtpSeconds(sdpCalendarSeconds())) {
  text[0] = '\0';
  times.emplace_back();
}

SdpSession::SdpSession(const SdpSession& other) : SdpSession() { *this = other; }

SdpSession& SdpSession::operator=(const SdpSession& other) {
  // Self-assignment must stop here, as media.clear() below would destroy the source.
  if (this == &other) return *this;
  version = other.version;
  originUser = other.originUser;
  sessionId = other.sessionId;
  sessionVersion = other.sessionVersion;
  netType = other.netType;
  addrType = other.addrType;
  originAddress = other.originAddress;
  sessionName = other.sessionName;
  information = other.information;
  uri = other.uri;
  emails = other.emails;
  phones = other.phones;
  times = other.times;
  timeZones = other.timeZones;
  CopyOwned(connection, other.connection);
  CopyOwned(bandwidth, other.bandwidth);
  CopyOwned(key, other.key);
  CopyOwned(attributes, other.attributes);
  media.clear();
  for (const auto& description : other.media) addMedia(*description);
  text[0] = '\0';
  valid = other.valid;
  return *this;
}

void SdpSession::setOriginUser(const std::string& user) {
  originUser = user;
  valid = true;
}

void SdpSession::setSessionId(uint32_t id) {
  sessionId = id;
  valid = true;
}

void SdpSession::setSessionVersion(uint32_t value) {
  sessionVersion = value;
  valid = true;
}

// Overwrites an existing record in place, so a pointer from getConnection stays usable. `valid` is
// left alone.
void SdpSession::setConnection(const SdpConnection& value) {
  if (!connection) connection = std::make_unique<SdpConnection>();
  *connection = value;
}

void SdpSession::setBandwidth(const SdpBandwidth& value) {
  if (!bandwidth) bandwidth = std::make_unique<SdpBandwidth>();
  *bandwidth = value;
}

void SdpSession::clearTimes() {
  times.clear();
  valid = false;
}

void SdpSession::addTime(const SdpTime& time) {
  times.push_back(time);
  valid = true;
}

void SdpSession::addMedia(const SdpMedia& description) {
  auto copy = std::make_unique<SdpMedia>();
  *copy = description;
  media.push_back(std::move(copy));
}

std::string SdpSession::encode() {
  text[0] = '\0';
  // One byte is held back for the terminator: at most 6143 characters are written, so the last
  // index used below is text[6143].
  FixedBuffer buffer(text, kTextBytes - 1);
  std::ostream out(&buffer);
  if (valid) {
    out << "v=" << version << "\r\n";
    out << "o=" << originUser << ' ' << sessionId << ' ' << sessionVersion << ' ' << (netType == 1 ? "IN" : "")
        << ' ' << (addrType == 1 ? "IP4" : addrType == 2 ? "IP6" : "") << ' ' << originAddress << "\r\n";
    out << "s=" << sessionName << "\r\n";
    if (!information.empty()) out << "i=" << information << "\r\n";
    if (!uri.empty()) out << "u=" << uri << "\r\n";
    for (const std::string& email : emails) out << "e=" << email << "\r\n";
    for (const std::string& phone : phones) out << "p=" << phone << "\r\n";
    if (connection) connection->write(out);
    if (bandwidth) bandwidth->write(out);
    for (const SdpTime& time : times) time.write(out);
    if (!timeZones.empty()) {
      out << "z=";
      for (size_t i = 0; i < timeZones.size(); ++i) {
        if (i > 0) out << ' ';
        out << timeZones[i].adjustmentTime << ' ' << timeZones[i].offset;
      }
      out << "\r\n";
    }
    if (key) key->write(out);
    if (attributes) attributes->write(out);
    for (const auto& description : media) description->write(out);
  }
  const size_t length = buffer.size();
  text[length] = '\0';
  return std::string(text, length);
}

// Reducing CRLF to LF leaves one line end to search for. A last line without a line end is kept,
// and a final line end adds no empty line after it.
bool SdpSession::decode(std::string sdp) {
  sdp = replaceAll(sdp, "\r\n", "\n");
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < sdp.size()) {
    const size_t end = sdp.find('\n', from);
    if (end == std::string::npos) {
      lines.push_back(sdp.substr(from));
      break;
    }
    lines.push_back(sdp.substr(from, end - from));
    from = end + 1;
  }
  return parseLines(lines);
}

// Values are stored line by line with no rollback: when false is returned midway, the lines
// already read stay in the members.
bool SdpSession::parseLines(const std::vector<std::string>& lines) {
  if (lines.size() < 3) {
    valid = false;
    return false;
  }
  times.clear();
  if (lines[0] != "v=0" && lines[0] != "v=0\r") return false;
  size_t i = 1;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    const char kind = KindOf(line);
    if (kind == 't') {
      std::vector<std::string> block{line};
      // The inner loop moves i past the r= lines, which is why this branch continues without
      // another increment.
      for (++i; i < lines.size() && KindOf(lines[i]) == 'r'; ++i) block.push_back(lines[i]);
      try {
        times.emplace_back(block);
      } catch (const SdpExceptions& e) {
        // SdpTime reports bad fields with code 2, so a malformed block is dropped and reading goes
        // on.
        if (e.code == 6) return false;
      }
      continue;
    }
    if (kind == 'm') {
      std::vector<std::string> block{line};
      // Everything up to the next m= line belongs to this description, so c=, b= and a= lines set
      // session values only ahead of the first m=.
      for (++i; i < lines.size() && KindOf(lines[i]) != 'm'; ++i) block.push_back(lines[i]);
      try {
        addMedia(SdpMedia(block));
      } catch (const SdpExceptions& e) {
        if (e.code == 6) return false;
      }
      continue;
    }
    ++i;
    const std::string value = ValueOf(line);
    switch (kind) {
      case 'o': {
        const std::vector<std::string> tokens = splitTokens(value, " ");
        // Fewer than six tokens leave the origin untouched. After that the values are stored in
        // turn, so an unknown network type still updates user and ids but keeps the old address.
        if (tokens.size() < 6) break;
        originUser = tokens[0];
        sessionId = ReadId(tokens[1]);
        sessionVersion = ReadId(tokens[2]);
        if (tokens[3] != "IN") break;
        netType = 1;
        if (tokens[4] == "IP4") {
          addrType = 1;
        } else if (tokens[4] == "IP6") {
          addrType = 2;
        } else {
          break;
        }
        originAddress = tokens[5];
        break;
      }
      case 's': sessionName = value; break;
      case 'i': information = value; break;
      case 'u': uri = value; break;
      case 'e': emails.push_back(value); break;
      case 'p': phones.push_back(value); break;
      case 'c':
        try {
          setConnection(SdpConnection(value));
        } catch (const SdpExceptions& e) {
          // The SdpConnection constructor throws 0 or 1, so an unknown network or address type
          // fails the whole parse, unlike a bad b= or k= line.
          if (e.code <= 2) return false;
        }
        break;
      case 'z': {
        const std::vector<std::string> tokens = splitTokens(value, " ");
        // Tokens pair up as time and offset, and a last time without a partner gets offset "0":
        // "100 -1h 200" gives {100, -1h} and {200, 0}.
        for (size_t t = 0; t < tokens.size(); t += 2) {
          timeZones.push_back(SdpTimeZone{tokens[t], t + 1 < tokens.size() ? tokens[t + 1] : "0"});
        }
        break;
      }
      case 'b':
        try {
          setBandwidth(SdpBandwidth(value));
        } catch (const SdpExceptions&) {
        }
        break;
      case 'k':
        try {
          // Built before `key` is touched: refused text leaves an earlier key in place and creates
          // none.
          SdpEncryptionKey read(value);
          if (!key) key = std::make_unique<SdpEncryptionKey>();
          *key = read;
        } catch (const SdpExceptions&) {
        }
        break;
      case 'a':
        if (!attributes) attributes = std::make_unique<SdpAttributes>();
        try {
          // Repeated a= lines gather in one set. This is the base parser, so session-level rtpmap
          // text becomes a generic entry.
          attributes->parseAttribute(value);
        } catch (const SdpExceptions&) {
        }
        break;
      default: break;
    }
  }
  valid = true;
  return true;
}

void SdpSession::setMode(int32_t value) {
  mode = value;
  if (mode == 1) buildDefault();
}

// setOriginUser also raises `valid`, so encode gives text straight away. The ids are not changed.
void SdpSession::buildDefault() {
  setOriginUser("-");
  setSessionName("-");
  setConnection(SdpConnection());
  setBandwidth(SdpBandwidth());
  times.clear();
  times.emplace_back();
  addMedia(SdpMedia());
}

// Judges the contents and does not consult the `valid` flag; levels other than 0 and 1 pass.
bool SdpSession::isValid(int level) const {
  if (level == 0) return isComplete();
  if (level == 1) return isDefault();
  return true;
}

bool SdpSession::isComplete() const { return !times.empty() && version == 0 && netType != 0 && addrType != 0; }

// The order of the terms matters: `connection` and `bandwidth` are tested before their fields are
// read, and media.empty() before media[0].
bool SdpSession::isDefault() const {
  return version == 0 && originUser == "-" && netType == 1 && addrType == 1 && sessionName == "-" && connection &&
         connection->netType == 1 && connection->addrType == 1 && !connection->multicast && bandwidth &&
         bandwidth->type == 0 && !times.empty() && !media.empty() && media[0]->mediaType == 1 &&
         media[0]->transport == 1;
}

void SdpSession::reset() {
  // A new session supplies the defaults, so the ids are drawn from the clock again and `times`
  // ends up with one entry starting now.
  SdpSession fresh;
  mode = 0;
  version = fresh.version;
  originUser = fresh.originUser;
  sessionId = fresh.sessionId;
  sessionVersion = fresh.sessionVersion;
  netType = fresh.netType;
  addrType = fresh.addrType;
  originAddress = fresh.originAddress;
  sessionName = fresh.sessionName;
  information.clear();
  uri.clear();
  emails.clear();
  phones.clear();
  connection.reset();
  bandwidth.reset();
  key.reset();
  attributes.reset();
  media.clear();
  timeZones.clear();
  times = fresh.times;
  valid = false;
}

void SdpSession::setZeroConnectionAddress() {
  if (connection) connection->setZeroAddress();
}

bool SdpSession::isZeroConnectionAddress() const { return connection && connection->isZeroAddress(); }

}  // namespace vantor
