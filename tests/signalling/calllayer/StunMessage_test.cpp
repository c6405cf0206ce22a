// The STUN codec: golden vectors (RFC 5769's IPv4 samples), the parser's
// attribute rules, the writer's order and FINGERPRINT, host:port texts.
#include "call/stun/StunMessage.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantor;

// Checks the STUN codec in both directions without a socket: byte strings built here go through
// the parser into a StunRecord, and records filled by stunMakeBindingRequest go through the writer
// into a buffer whose bytes are compared. Message puts a header before attribute bytes, and Parse
// returns the record and the verdict separately, so a test must look at ok before it relies on the
// fields. The last test covers the host:port reader, which uses neither records nor messages.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Reads four bytes in network order. The cast to uint8_t matters: a plain char of 0x80 or more may
// be negative, and its sign would spread over the higher bits. The caller must leave four bytes
// from `at` on.
uint32_t Be32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

std::unique_ptr<StunRecord> Parse(const std::string& bytes, bool* ok) {
  auto record = std::make_unique<StunRecord>();
  *ok = stunParseMessage_P2P(bytes.data(), static_cast<unsigned int>(bytes.size()), record.get());
  return record;
}

const std::string kSampleRequest = Bytes({
    0x00, 0x01, 0x00, 0x58, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86,
    0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x10, 0x53, 0x54, 0x55, 0x4e, 0x20, 0x74, 0x65, 0x73,
    0x74, 0x20, 0x63, 0x6c, 0x69, 0x65, 0x6e, 0x74, 0x00, 0x24, 0x00, 0x04, 0x6e, 0x00, 0x01, 0xff,
    0x80, 0x29, 0x00, 0x08, 0x93, 0x2f, 0xf9, 0xb1, 0x51, 0x26, 0x3b, 0x36, 0x00, 0x06, 0x00, 0x09,
    0x65, 0x76, 0x74, 0x6a, 0x3a, 0x68, 0x36, 0x76, 0x59, 0x20, 0x20, 0x20, 0x00, 0x08, 0x00, 0x14,
    0x9a, 0xea, 0xa7, 0x0c, 0xbf, 0xd8, 0xcb, 0x56, 0x78, 0x1e, 0xf2, 0xb5, 0xb2, 0xd3, 0xf2, 0x49,
    0xc1, 0xb5, 0x71, 0xa2, 0x80, 0x28, 0x00, 0x04, 0xe5, 0x7a, 0x3b, 0xcf});

const std::string kSampleResponse = Bytes({
    0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86,
    0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x65, 0x63,
    0x74, 0x6f, 0x72, 0x20, 0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43,
    0x00, 0x08, 0x00, 0x14, 0x2b, 0x91, 0xf5, 0x99, 0xfd, 0x9e, 0x90, 0xc3, 0x8c, 0x74, 0x89, 0xf9,
    0x2a, 0xf9, 0xba, 0x53, 0xf0, 0x6b, 0xe7, 0xd7, 0x80, 0x28, 0x00, 0x04, 0xc0, 0x7d, 0x4c, 0x96});

TEST(StunCodec, Rfc5769SamplesParseAndTheirFingerprintsMatch) {
  for (const std::string* sample : {&kSampleRequest, &kSampleResponse}) {
    bool ok = false;
    auto record = Parse(*sample, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(record->hasFingerprint);
    EXPECT_TRUE(record->hasMessageIntegrity);
    // FINGERPRINT is the last attribute and takes 8 bytes, 4 of header and 4 of value. The request
    // has 108 bytes, so the CRC covers the first 100 and the stored value sits at 104.
    const size_t before = sample->size() - 8;
    EXPECT_EQ(Be32(*sample, before + 4),
              stunCrc32(reinterpret_cast<const uint8_t*>(sample->data()), before) ^ kStunFingerprintXor);
    EXPECT_EQ(record->fingerprint, Be32(*sample, before + 4));
  }
  bool ok = false;
  auto request = Parse(kSampleRequest, &ok);
  EXPECT_EQ(kStunBindingRequest, request->type);
  EXPECT_EQ(0x6e0001ffu, request->priority);
  EXPECT_EQ(0x932ff9b151263b36ull, request->iceControlled);
  // The sample pads the name with three spaces to 12 bytes; neither the size nor the text may
  // include them.
  EXPECT_EQ(9, request->username.sizeValue);
  EXPECT_STREQ("evtj:h6vY", request->username.value);
  EXPECT_STREQ("STUN test client", request->software.value);
  auto response = Parse(kSampleResponse, &ok);
  EXPECT_EQ(kStunBindingSuccess, response->type);
  ASSERT_TRUE(response->hasXorMappedAddress);
  // The port is XORed with the upper half of the magic cookie: 0xA147 ^ 0x2112 = 0x8055 = 32853.
  // The address uses the whole cookie: 0xE112A643 ^ 0x2112A442 = 0xC0000201.
  EXPECT_EQ(32853, response->xorMappedAddress.port);
  EXPECT_EQ(0xC0000201u, response->xorMappedAddress.addr);  // 192.0.2.1
  EXPECT_EQ(11, response->software.sizeValue);
}

TEST(StunCodec, BindingRequestWithAndWithoutAttributes) {
  auto record = std::make_unique<StunRecord>();
  stunMakeBindingRequest(record.get(), nullptr, false, false, 0);
  char buffer[2048];
  // With no username and no flags the message is the bare 20-byte header, so its length field is
  // 0.
  ASSERT_EQ(20u, stunWriteMessage(record.get(), buffer, sizeof buffer, nullptr));
  std::string out(buffer, 20);
  EXPECT_EQ(Bytes({0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42}), out.substr(0, 8));
  EXPECT_EQ(0, std::memcmp(record->transactionId, buffer + 8, 12));

  auto other = std::make_unique<StunRecord>();
  stunMakeBindingRequest(other.get(), nullptr, false, false, 0);
  // Two requests made with the same arguments must still differ in their ids, by which a client
  // matches answers to requests.
  EXPECT_NE(0, std::memcmp(record->transactionId, other->transactionId, 12));
  stunMakeBindingRequest(other.get(), nullptr, true, true, 7);
  // The last argument shows up as the first byte of the id, and the two flags together set bits 4
  // and 2 of the change request.
  EXPECT_EQ(7, other->transactionId[0]);
  EXPECT_EQ(0x06u, other->changeRequest);

  record->hasPriority = true;
  record->priority = 0x6e0001ff;
  record->hasIceControlling = true;
  record->iceControlling = 0x0102030405060708ull;
  record->hasFingerprint = true;
  record->fingerprint = 0xDEADBEEF;  // ignored
  // 20 of header, 8 for PRIORITY, 12 for ICE-CONTROLLING and 8 for FINGERPRINT make 48.
  ASSERT_EQ(48u, stunWriteMessage(record.get(), buffer, sizeof buffer, nullptr));
  out.assign(buffer, 48);
  // 0x1C is 28, the 48 bytes less the header: the length already counts FINGERPRINT, and the CRC
  // below covers this field, so the writer has to set it before it computes the CRC.
  EXPECT_EQ(Bytes({0x00, 0x1C}), out.substr(2, 2));
  EXPECT_EQ(Bytes({0x00, 0x24, 0x00, 0x04, 0x6e, 0x00, 0x01, 0xff, 0x80, 0x2A, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8,
                   0x80, 0x28, 0x00, 0x04}),
            out.substr(20, 24));
  // The CRC runs over the 40 bytes before the attribute and replaces the value set in the record.
  EXPECT_EQ(stunCrc32(reinterpret_cast<const uint8_t*>(buffer), 40) ^ kStunFingerprintXor, Be32(out, 44));

  // A record that does not fit writes nothing past the buffer.
  char small[47];
  // One byte short of the 48 needed: the result is 0, not a shortened message.
  EXPECT_EQ(0u, stunWriteMessage(record.get(), small, sizeof small, nullptr));
}

// The length field is the size of `attributes` as given, so a row has to supply its own padding; a
// value of 1 byte needs 3 more.
std::string Message(uint16_t type, const std::string& attributes) {
  std::string m = Bytes({type >> 8, type & 0xFF, static_cast<int>(attributes.size() >> 8),
                         static_cast<int>(attributes.size() & 0xFF), 0x21, 0x12, 0xA4, 0x42});
  m += std::string(12, '\x05');
  return m + attributes;
}

TEST(StunCodec, ParserAttributeRules) {
  // XORed with the cookie this is port 0xA1E5 ^ 0x2112 = 0x80F7 and address 0xE1BAA443 ^
  // 0x2112A442 = 0xC0A80001, the values expected below.
  const std::string xor_value = Bytes({0x00, 0x01, 0xA1, 0xE5, 0xE1, 0xBA, 0xA4, 0x43});
  struct Row {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  // An unknown type below 0x8000 rejects the message and one from 0x8000 up is skipped, with
  // 0x0010 skipped as an exception. Lengths are strict, and a value or its padding may not run
  // past the end. A wrong FINGERPRINT is accepted, so whoever needs the check must compare the
  // CRC.
  const std::vector<Row> rows = {
      {"XOR-MAPPED-ADDRESS", Message(0x0101, Bytes({0x00, 0x20, 0x00, 0x08}) + xor_value), true},
      {"XOR-MAPPED-ADDRESS 0x8020", Message(0x0101, Bytes({0x80, 0x20, 0x00, 0x08}) + xor_value), true},
      {"19 bytes", Message(0x0001, "").substr(0, 19), false},
      {"length 4, 20 bytes", Message(0x0001, "").replace(3, 1, 1, '\x04'), false},
      {"family 2", Message(0x0101, Bytes({0x00, 0x01, 0x00, 0x08, 0x00, 0x02, 0, 1, 1, 2, 3, 4})), false},
      {"unknown 0x0055", Message(0x0001, Bytes({0x00, 0x55, 0x00, 0x00})), false},
      {"unknown 0x8055", Message(0x0001, Bytes({0x80, 0x55, 0x00, 0x01, 9, 0, 0, 0})), true},
      {"0x0010 skipped", Message(0x0001, Bytes({0x00, 0x10, 0x00, 0x02, 9, 9, 0, 0})), true},
      {"wrong FINGERPRINT", Message(0x0001, Bytes({0x80, 0x28, 0x00, 0x04, 1, 2, 3, 4})), true},
      {"PRIORITY of 5", Message(0x0001, Bytes({0x00, 0x24, 0x00, 0x05, 1, 2, 3, 4, 5, 0, 0, 0})), false},
      {"attribute past the end", Message(0x0001, Bytes({0x00, 0x24, 0x00, 0x08, 1, 2, 3, 4})), false},
      {"padding past the end", Message(0x0001, Bytes({0x80, 0x55, 0x00, 0x01, 9})), false},
      {"ERROR-CODE of 3", Message(0x0111, Bytes({0x00, 0x09, 0x00, 0x03, 0, 0, 4, 0})), false},
      {"UNKNOWN-ATTRIBUTES of 6", Message(0x0111, Bytes({0x00, 0x0A, 0x00, 0x06, 0, 1, 0, 2, 0, 3, 0, 0})), false},
  };
  for (const Row& row : rows) {
    bool ok = false;
    auto record = Parse(row.bytes, &ok);
    EXPECT_EQ(row.accepted, ok) << row.name;
    // Byte 21 is the low byte of the first attribute's type, so this picks both 0x0020 and 0x8020;
    // the size test keeps the index inside the string.
    if (ok && row.bytes.size() > 22 && row.bytes[21] == 0x20) {
      EXPECT_EQ(0x80F7, record->xorMappedAddress.port) << row.name;
      EXPECT_EQ(0xC0A80001u, record->xorMappedAddress.addr) << row.name;
    }
  }
  EXPECT_FALSE(stunParseMessage_P2P(nullptr, 20, nullptr));
}

TEST(StunCodec, UsernameRoundTripAndIntegrityPlaceholder) {
  auto record = std::make_unique<StunRecord>();
  StunText user{};
  std::memcpy(user.value, "ab\0cd", 5);
  // The name holds a zero byte, so the size alone says where it ends; a codec that used string
  // functions would stop after "ab".
  user.sizeValue = 5;
  stunMakeBindingRequest(record.get(), &user, false, false, 0);
  char buffer[2048];
  const unsigned int n = stunWriteMessage(record.get(), buffer, sizeof buffer, nullptr);
  ASSERT_EQ(32u, n);
  // The length field says 5, while three zero bytes fill the value up to 8: 20 + 4 + 8 = 32.
  EXPECT_EQ(Bytes({0x00, 0x06, 0x00, 0x05, 'a', 'b', 0, 'c', 'd', 0, 0, 0}), std::string(buffer + 20, 12));
  bool ok = false;
  auto back = Parse(std::string(buffer, n), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(5, back->username.sizeValue);
  EXPECT_EQ(0, std::memcmp("ab\0cd", back->username.value, 5));

  record->hasMessageIntegrity = true;
  // Without a password the flag adds nothing and the size stays 32.
  EXPECT_EQ(32u, stunWriteMessage(record.get(), buffer, sizeof buffer, nullptr));
  StunText password{};
  std::memcpy(password.value, "pw", 2);
  password.sizeValue = 2;
  // With one, a 4-byte header and a 20-byte value follow the username: 32 + 24 = 56, and the
  // length field becomes 36, or 0x24.
  ASSERT_EQ(56u, stunWriteMessage(record.get(), buffer, sizeof buffer, &password));
  EXPECT_EQ("hmac-not-implemented", std::string(buffer + 36, 20));
  EXPECT_EQ(Bytes({0x00, 0x24}), std::string(buffer + 2, 2));
}

TEST(StunCodec, HostPortTexts) {
  struct Row {
    const char* text;
    uint16_t default_port;
    bool ok;
    uint32_t addr;
    uint16_t port;
  };
  // A default port of 80 is refused, as are a port above 65535 and an empty host. Text after the
  // digits makes the port fall back to the default, and a host name gives address 0xFFFFFFFF with
  // its port kept.
  for (const Row& row : {Row{"10.0.0.5", 5004, true, 0x0A000005, 5004}, Row{"10.0.0.5", 80, false, 0, 0},
                         Row{"10.0.0.5:70000", 5004, false, 0, 0}, Row{"10.0.0.5:6000x", 5004, true, 0x0A000005, 5004},
                         Row{"10.0.0.5:6000", 5004, true, 0x0A000005, 6000}, Row{":65535", 5004, false, 0, 0},
                         Row{"stun.example:3478", 5004, true, 0xFFFFFFFF, 3478}}) {
    // Both start at 1, a value no row expects, to show that a failed parse leaves the outputs
    // untouched.
    uint32_t addr = 1;
    uint16_t port = 1;
    EXPECT_EQ(row.ok, stunParseHostPort(row.text, &addr, &port, row.default_port)) << row.text;
    EXPECT_EQ(row.ok ? row.addr : 1u, addr) << row.text;
    EXPECT_EQ(row.ok ? row.port : 1, port) << row.text;
  }
}

}  // namespace
