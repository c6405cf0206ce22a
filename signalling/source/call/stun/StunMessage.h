// The STUN messages of the P2P media path: RFC 5389 header and FINGERPRINT
// with the RFC 3489, TURN and ICE attributes, IPv4 only. The record is plain
// fixed-size data; parser and writer work in place, one pass each.
// MESSAGE-INTEGRITY is neither computed nor checked, FINGERPRINT not checked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

constexpr uint16_t kStunBindingRequest = 0x0001;
constexpr uint16_t kStunBindingIndication = 0x0011;
constexpr uint16_t kStunBindingSuccess = 0x0101;
constexpr uint16_t kStunBindingError = 0x0111;
constexpr uint32_t kStunMagicCookie = 0x2112A442;
constexpr uint32_t kStunFingerprintXor = 0x5354554e;
constexpr int kStunHeaderBytes = 20;

struct StunAddressV4 {
  uint8_t pad;
  uint8_t family;
  uint16_t port;
  uint32_t addr;  // host order
};

struct StunText {
  char value[514];
  uint16_t sizeValue;
};

struct StunErrorValue {
  uint16_t reserved;
  uint8_t errorClass;
  uint8_t number;
  char reason[514];
  uint16_t sizeReason;
};

struct StunUnknownList {
  uint16_t attrType[8];
  uint16_t numAttributes;
};

struct StunData {
  char value[1500];
  uint16_t sizeValue;
};

struct StunRecord {
  uint16_t type;
  uint16_t length;
  uint32_t magicCookie;
  uint8_t transactionId[12];

  bool hasMappedAddress;
  StunAddressV4 mappedAddress;
  bool hasResponseAddress;
  StunAddressV4 responseAddress;
  bool hasChangeRequest;
  uint32_t changeRequest;
  bool hasSourceAddress;
  StunAddressV4 sourceAddress;
  bool hasChangedAddress;
  StunAddressV4 changedAddress;
  bool hasUsername;
  StunText username;
  bool hasPassword;
  StunText password;
  bool hasMessageIntegrity;
  uint8_t messageIntegrity[20];
  bool hasErrorCode;
  StunErrorValue errorCode;
  bool hasUnknownAttributes;
  StunUnknownList unknownAttributes;
  bool hasReflectedFrom;
  StunAddressV4 reflectedFrom;
  bool hasChannelNumber;
  uint16_t channelNumber;
  uint16_t channelReserved;
  bool hasLifetime;
  uint32_t lifetime;
  bool hasXorPeerAddress;
  StunAddressV4 xorPeerAddress;
  bool hasData;
  StunData data;
  bool hasRealm;
  StunText realm;
  bool hasNonce;
  StunText nonce;
  bool hasXorRelayedAddress;
  StunAddressV4 xorRelayedAddress;
  bool hasRequestedTransport;
  uint8_t requestedTransport[4];
  bool hasDontFragment;
  bool hasXorMappedAddress;
  StunAddressV4 xorMappedAddress;  // un-XORed when parsed; written as stored
  bool hasReservationToken;
  uint64_t reservationToken;
  bool hasPriority;
  uint32_t priority;
  bool hasUseCandidate;
  bool hasSoftware;
  StunText software;
  bool hasFingerprint;
  uint32_t fingerprint;
  bool hasIceControlled;
  uint64_t iceControlled;
  bool hasIceControlling;
  uint64_t iceControlling;
};

// False for a missing or malformed datagram (the record is then unusable).
bool stunParseMessage_P2P(const char* buf, unsigned int bufLen, StunRecord* msg);
// The bytes written, or 0 when the record does not fit `bufLen`.
unsigned int stunWriteMessage(const StunRecord* msg, char* buf, unsigned int bufLen, const StunText* password);
void stunMakeBindingRequest(StunRecord* msg, const StunText* username, bool changePort, bool changeIp, uint8_t id);
// From the system's random source.
uint32_t stunRandom32();
// "host" or "host:port"; false (outputs untouched) for a port outside
// 1024..65534. A host that is not dotted IPv4 gives 255.255.255.255.
bool stunParseHostPort(const char* text, uint32_t* addr, uint16_t* port, uint16_t defaultPort);
uint32_t stunCrc32(const uint8_t* data, size_t count);

}  // namespace vantor
