#include "call/stun/StunMessage.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cstdlib>
#include <cstring>

namespace vantor {

namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Read32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint64_t Read64(const uint8_t* p) { return (static_cast<uint64_t>(Read32(p)) << 32) | Read32(p + 4); }

bool ReadAddress(const uint8_t* p, uint16_t len, StunAddressV4* out) {
  if (len != 8 || p[1] != 1) return false;
  out->pad = p[0];
  out->family = p[1];
  out->port = Read16(p + 2);
  out->addr = Read32(p + 4);
  return true;
}

bool ReadText(const uint8_t* p, uint16_t len, StunText* out) {
  if (len > 513) return false;
  std::memcpy(out->value, p, len);
  out->value[len] = 0;
  out->sizeValue = len;
  return true;
}

bool ReadAttribute(uint16_t type, const uint8_t* p, uint16_t len, StunRecord* m) {
  switch (type) {
    case 0x0001: return (m->hasMappedAddress = ReadAddress(p, len, &m->mappedAddress));
    case 0x0002: return (m->hasResponseAddress = ReadAddress(p, len, &m->responseAddress));
    case 0x0003:
      if (len != 4) return false;
      m->hasChangeRequest = true;
      m->changeRequest = Read32(p);
      return true;
    case 0x0004: return (m->hasSourceAddress = ReadAddress(p, len, &m->sourceAddress));
    case 0x0005: return (m->hasChangedAddress = ReadAddress(p, len, &m->changedAddress));
    case 0x0006: return (m->hasUsername = ReadText(p, len, &m->username));
    case 0x0007: return (m->hasPassword = ReadText(p, len, &m->password));
    case 0x0008:
      if (len != 20) return false;
      m->hasMessageIntegrity = true;
      std::memcpy(m->messageIntegrity, p, 20);
      return true;
    case 0x0009: {
      if (len < 4 || len > 131) return false;
      m->hasErrorCode = true;
      m->errorCode.reserved = Read16(p);
      m->errorCode.errorClass = p[2];
      m->errorCode.number = p[3];
      const uint16_t reason = static_cast<uint16_t>(len - 4);
      std::memcpy(m->errorCode.reason, p + 4, reason);
      m->errorCode.reason[reason] = 0;
      m->errorCode.sizeReason = reason;
      return true;
    }
    case 0x000A:
      if (len % 4 != 0 || len > 16) return false;
      m->hasUnknownAttributes = true;
      m->unknownAttributes.numAttributes = static_cast<uint16_t>(len / 2);
      for (uint16_t i = 0; i < len / 2; ++i) m->unknownAttributes.attrType[i] = Read16(p + 2 * i);
      return true;
    case 0x000B: return (m->hasReflectedFrom = ReadAddress(p, len, &m->reflectedFrom));
    case 0x000C:
      if (len != 4) return false;
      m->hasChannelNumber = true;
      m->channelNumber = Read16(p);
      m->channelReserved = Read16(p + 2);
      return true;
    case 0x000D:
      if (len != 4) return false;
      m->hasLifetime = true;
      m->lifetime = Read32(p);
      return true;
    case 0x0012: return (m->hasXorPeerAddress = ReadAddress(p, len, &m->xorPeerAddress));
    case 0x0013:
      if (len > 1499) return false;
      m->hasData = true;
      std::memcpy(m->data.value, p, len);
      m->data.value[len] = 0;
      m->data.sizeValue = len;
      return true;
    case 0x0014: return (m->hasRealm = ReadText(p, len, &m->realm));
    case 0x0015: return (m->hasNonce = ReadText(p, len, &m->nonce));
    case 0x0016: return (m->hasXorRelayedAddress = ReadAddress(p, len, &m->xorRelayedAddress));
    case 0x0019:
      if (len != 4) return false;
      m->hasRequestedTransport = true;
      std::memcpy(m->requestedTransport, p, 4);
      return true;
    case 0x001A: m->hasDontFragment = true; return true;
    case 0x0020:
    case 0x8020:
      if (!ReadAddress(p, len, &m->xorMappedAddress)) return false;
      m->hasXorMappedAddress = true;
      m->xorMappedAddress.port ^= static_cast<uint16_t>(kStunMagicCookie >> 16);
      m->xorMappedAddress.addr ^= kStunMagicCookie;
      return true;
    case 0x0022:
      if (len != 8) return false;
      m->hasReservationToken = true;
      m->reservationToken = Read64(p);
      return true;
    case 0x0024:
      if (len != 4) return false;
      m->hasPriority = true;
      m->priority = Read32(p);
      return true;
    case 0x0025: m->hasUseCandidate = true; return true;
    case 0x8022: return (m->hasSoftware = ReadText(p, len, &m->software));
    case 0x8028:
      if (len != 4) return false;
      m->hasFingerprint = true;
      m->fingerprint = Read32(p);
      return true;
    case 0x8029:
      if (len != 8) return false;
      m->hasIceControlled = true;
      m->iceControlled = Read64(p);
      return true;
    case 0x802A:
      if (len != 8) return false;
      m->hasIceControlling = true;
      m->iceControlling = Read64(p);
      return true;
    case 0x0010:
    case 0x0018:
    case 0x0021:
    case 0x0050: return true;
    default: return type >= 0x8000;
  }
}

// Writes into a bounded buffer; once something does not fit, every later
// write is dropped and `ok` stays false.
class Writer {
 public:
  Writer(char* buf, unsigned int cap) : buf_(reinterpret_cast<uint8_t*>(buf)), cap_(buf != nullptr ? cap : 0) {}
  void Bytes(const void* data, size_t n) {
    if (!ok || n > cap_ - pos_) {
      ok = false;
      return;
    }
    if (n > 0) std::memcpy(buf_ + pos_, data, n);
    pos_ += n;
  }
  void U8(uint8_t v) { Bytes(&v, 1); }
  void U16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v >> 16));
    U16(static_cast<uint16_t>(v));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v >> 32));
    U32(static_cast<uint32_t>(v));
  }
  void Pad(size_t n) {
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    Bytes(zeros, (4 - n % 4) % 4);
  }
  void Header(uint16_t type, uint16_t len) {
    U16(type);
    U16(len);
  }
  void Address(uint16_t type, const StunAddressV4& a) {
    Header(type, 8);
    U8(a.pad);
    U8(1);
    U16(a.port);
    U32(a.addr);
  }
  void Text(uint16_t type, const char* text, uint16_t len) {
    Header(type, len);
    Bytes(text, len);
    Pad(len);
  }
  void SetLength(uint16_t len) {
    if (ok && cap_ >= 4) {
      buf_[2] = static_cast<uint8_t>(len >> 8);
      buf_[3] = static_cast<uint8_t>(len);
    }
  }
  size_t pos() const { return pos_; }
  const uint8_t* data() const { return buf_; }
  bool ok = true;

 private:
  uint8_t* buf_;
  size_t cap_;
  size_t pos_ = 0;
};

}  // namespace

bool stunParseMessage_P2P(const char* buf, unsigned int bufLen, StunRecord* msg) {
  if (buf == nullptr || msg == nullptr) return false;
  std::memset(msg, 0, sizeof *msg);
  if (bufLen < static_cast<unsigned int>(kStunHeaderBytes)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(buf);
  msg->type = Read16(p);
  msg->length = Read16(p + 2);
  msg->magicCookie = Read32(p + 4);
  std::memcpy(msg->transactionId, p + 8, 12);
  if (static_cast<unsigned int>(msg->length) + kStunHeaderBytes != bufLen) return false;
  const uint8_t* at = p + kStunHeaderBytes;
  size_t remaining = msg->length;
  while (remaining > 0) {
    if (remaining < 4) return false;
    const uint16_t type = Read16(at);
    const uint16_t len = Read16(at + 2);
    const size_t padded = (static_cast<size_t>(len) + 3) & ~static_cast<size_t>(3);
    if (padded + 4 > remaining) return false;
    if (!ReadAttribute(type, at + 4, len, msg)) return false;
    at += 4 + padded;
    remaining -= 4 + padded;
  }
  return true;
}

unsigned int stunWriteMessage(const StunRecord* msg, char* buf, unsigned int bufLen, const StunText* password) {
  if (msg == nullptr) return 0;
  Writer w(buf, bufLen);
  w.U16(msg->type);
  w.U16(0);
  w.U32(msg->magicCookie);
  w.Bytes(msg->transactionId, 12);
  if (msg->hasRequestedTransport) {
    w.Header(0x0019, 4);
    w.Bytes(msg->requestedTransport, 4);
  }
  if (msg->hasLifetime) {
    w.Header(0x000D, 4);
    w.U32(msg->lifetime);
  }
  if (msg->hasDontFragment) w.Header(0x001A, 0);
  if (msg->hasMappedAddress) w.Address(0x0001, msg->mappedAddress);
  if (msg->hasResponseAddress) w.Address(0x0002, msg->responseAddress);
  if (msg->hasChangeRequest) {
    w.Header(0x0003, 4);
    w.U32(msg->changeRequest);
  }
  if (msg->hasSourceAddress) w.Address(0x0004, msg->sourceAddress);
  if (msg->hasChangedAddress) w.Address(0x0005, msg->changedAddress);
  if (msg->hasUsername) w.Text(0x0006, msg->username.value, msg->username.sizeValue);
  if (msg->hasErrorCode) {
    const uint16_t reason = msg->errorCode.sizeReason;
    w.Header(0x0009, static_cast<uint16_t>(reason + 4));
    w.U16(msg->errorCode.reserved);
    w.U8(msg->errorCode.errorClass);
    w.U8(msg->errorCode.number);
    w.Bytes(msg->errorCode.reason, reason);
    w.Pad(reason);
  }
  if (msg->hasUnknownAttributes) {
    const uint16_t count = msg->unknownAttributes.numAttributes > 8 ? 8 : msg->unknownAttributes.numAttributes;
    w.Header(0x000A, static_cast<uint16_t>(2 * count));
    for (uint16_t i = 0; i < count; ++i) w.U16(msg->unknownAttributes.attrType[i]);
    w.Pad(2u * count);
  }
  if (msg->hasReflectedFrom) w.Address(0x000B, msg->reflectedFrom);
  if (msg->hasNonce) w.Text(0x0015, msg->nonce.value, msg->nonce.sizeValue);
  if (msg->hasRealm) w.Text(0x0014, msg->realm.value, msg->realm.sizeValue);
  if (msg->hasXorMappedAddress) w.Address(0x0020, msg->xorMappedAddress);
  if (msg->hasPriority) {
    w.Header(0x0024, 4);
    w.U32(msg->priority);
  }
  if (msg->hasUseCandidate) w.Header(0x0025, 0);
  if (msg->hasIceControlled) {
    w.Header(0x8029, 8);
    w.U64(msg->iceControlled);
  }
  if (msg->hasIceControlling) {
    w.Header(0x802A, 8);
    w.U64(msg->iceControlling);
  }
  if (msg->hasSoftware) w.Text(0x8022, msg->software.value, msg->software.sizeValue);
  if (msg->hasMessageIntegrity && password != nullptr && password->sizeValue > 0 && msg->hasUsername &&
      msg->username.sizeValue > 0) {
    w.SetLength(static_cast<uint16_t>(w.pos() + 4));
    w.Header(0x0008, 20);
    w.Bytes("hmac-not-implemented", 20);
  }
  if (msg->hasFingerprint) {
    w.SetLength(static_cast<uint16_t>(w.pos() - 12));
    const uint32_t crc = w.ok ? stunCrc32(w.data(), w.pos()) : 0;
    w.Header(0x8028, 4);
    w.U32(crc ^ kStunFingerprintXor);
  }
  if (!w.ok) return 0;
  w.SetLength(static_cast<uint16_t>(w.pos() - kStunHeaderBytes));
  return static_cast<unsigned int>(w.pos());
}

void stunMakeBindingRequest(StunRecord* msg, const StunText* username, bool changePort, bool changeIp, uint8_t id) {
  if (msg == nullptr) return;
  std::memset(msg, 0, sizeof *msg);
  msg->type = kStunBindingRequest;
  msg->magicCookie = kStunMagicCookie;
  for (int i = 0; i < 3; ++i) {
    const uint32_t r = stunRandom32();
    msg->transactionId[4 * i] = static_cast<uint8_t>(r);
    msg->transactionId[4 * i + 1] = static_cast<uint8_t>(r >> 8);
    msg->transactionId[4 * i + 2] = static_cast<uint8_t>(r >> 16);
    msg->transactionId[4 * i + 3] = static_cast<uint8_t>(r >> 24);
  }
  if (id != 0) msg->transactionId[0] = id;
  if (changePort || changeIp) {
    msg->hasChangeRequest = true;
    msg->changeRequest = (changeIp ? 0x04u : 0u) | (changePort ? 0x02u : 0u);
  }
  if (username != nullptr && username->sizeValue > 0) {
    msg->hasUsername = true;
    msg->username = *username;
  }
}

uint32_t stunRandom32() {
  // Transaction ids match responses to requests: they must not be
  // predictable, so they come from the system's source, not a seeded rand.
  uint32_t value = 0;
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  return value;
}

bool stunParseHostPort(const char* text, uint32_t* addr, uint16_t* port, uint16_t defaultPort) {
  if (text == nullptr || addr == nullptr || port == nullptr) return false;
  char host[512];
  std::strncpy(host, text, 511);
  host[511] = 0;
  long value = defaultPort;
  if (char* colon = std::strchr(host, ':')) {
    *colon = 0;
    char* end = nullptr;
    const long parsed = std::strtol(colon + 1, &end, 10);
    if (end != colon + 1 && *end == 0) value = parsed;
  }
  if (value < 1024 || value > 65534) return false;
  in_addr address{};
  *addr = inet_pton(AF_INET, host, &address) == 1 ? ntohl(address.s_addr) : 0xFFFFFFFFu;
  *port = static_cast<uint16_t>(value);
  return true;
}

uint32_t stunCrc32(const uint8_t* data, size_t count) {
  static const auto table = [] {
    struct Table {
      uint32_t v[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) crc = table.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace vantor
