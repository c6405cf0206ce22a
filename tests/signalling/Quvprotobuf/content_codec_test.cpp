#include "Quvprotobuf/ContentCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Quvprotobuf/MessageResults.h"
#include "Quvprotobuf/RequestArgs.h"
#include "hex.h"
#include "login/MCSendMsg.pb.h"

using namespace vantor::proto;
using qortest::Hex;
using qortest::Unhex;

namespace {

std::string Deflate(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
  out.resize(size);
  return out;
}

TEST(ContentCodec, CompressesOnlyAbove200Bytes) {
  const struct {
    const char* name;
    std::string text;
    int level;
    bool compressed;
  } cases[] = {
      {"empty", "", 6, false},
      {"200 bytes", std::string(200, 'a'), 6, false},
      {"201 bytes", std::string(201, 'a'), 6, true},
      {"201 bytes at level 1", std::string(201, 'b'), 1, true},
      {"201 bytes, bad level: compression fails", std::string(201, 'a'), 42, false},
  };
  for (const auto& c : cases) {
    MCSendMsgInner msg;
    SetMessageContent(&msg, c.text, c.level);
    EXPECT_EQ(msg.has_msgcontentlen(), c.compressed) << c.name;
    if (!c.compressed) {
      EXPECT_EQ(msg.msgcontent(), c.text) << c.name;
      continue;
    }
    EXPECT_EQ(msg.msgcontentlen(), c.text.size()) << c.name;
    EXPECT_EQ(static_cast<uint8_t>(msg.msgcontent()[0]), 0x78) << c.name << ": zlib stream header";
    std::string back;
    ASSERT_EQ(InflateContent(msg.msgcontent(), msg.msgcontentlen(), &back), kResultOk) << c.name;
    EXPECT_EQ(back, c.text) << c.name;
  }
}

TEST(ContentCodec, InflatesIntoABoundedBuffer) {
  const std::string text = std::string("ab\0cd", 5) + std::string(300, 'z');
  const std::string packed = Deflate(text);
  const struct {
    const char* name;
    std::string stored;
    uint32_t len;
    size_t limit;
    int result;
    std::string out;
  } cases[] = {
      {"length 0 is plain, even for a zlib stream", packed, 0, kMaxInflateBytes, kResultOk, packed},
      {"exact length, zero byte kept", packed, static_cast<uint32_t>(text.size()), kMaxInflateBytes, kResultOk, text},
      {"length larger than the text", packed, 1000, kMaxInflateBytes, kResultOk, text},
      {"length one short still fits len + 1", packed, static_cast<uint32_t>(text.size() - 1), kMaxInflateBytes,
       kResultOk, text},
      {"length two short overflows the buffer", packed, static_cast<uint32_t>(text.size() - 2), kMaxInflateBytes,
       kErrorInflate, packed},
      {"not a zlib stream", "hello", 5, kMaxInflateBytes, kErrorInflate, "hello"},
      {"truncated stream", packed.substr(0, 8), 305, kMaxInflateBytes, kErrorInflate, packed.substr(0, 8)},
      {"peer asks for 4 GiB", packed, 0xFFFFFFFFu, kMaxInflateBytes, kErrorInflate, packed},
      {"above an injected cap", packed, static_cast<uint32_t>(text.size()), 100, kErrorInflate, packed},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(InflateContent(c.stored, c.len, &out, c.limit), c.result) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(ContentCodec, Base64CoversEveryInflatedByte) {
  std::string b64;
  const std::string text("A\0B", 3);
  EXPECT_EQ(ContentToBase64(Deflate(text), 3, &b64), kResultOk);
  EXPECT_EQ(b64, "QQBC") << "not cut at the zero byte";
  EXPECT_EQ(ContentToBase64("xyz", 9, &b64), kErrorInflate);
  EXPECT_EQ(b64, "eHl6") << "raw bytes when inflation fails";
}

TEST(ContentCodec, Base64RoundTrips) {
  const struct {
    std::string plain, encoded;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
      {Unhex("FB FF 00"), "+/8A"}, {"P2P", "UDJQ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded);
    std::string back;
    ASSERT_TRUE(Base64Decode(c.encoded, &back)) << c.encoded;
    EXPECT_EQ(back, c.plain) << c.encoded;
  }
  std::string out;
  for (const char* bad : {"Zg=", "Z===", "Zg!=", "=Zg=", "Zm9v Zg=="}) EXPECT_FALSE(Base64Decode(bad, &out)) << bad;
  // Unused bits of the last group are ignored, as peers' readers do.
  for (const auto& [text, plain] : std::vector<std::pair<std::string, std::string>>{
           {"AB==", std::string(1, '\0')}, {"Zh==", "f"}, {"Zm9=", "fo"}}) {
    ASSERT_TRUE(Base64Decode(text, &out)) << text;
    EXPECT_EQ(out, plain) << text;
  }
}

TEST(ContentCodec, PeerToPeerSignal) {
  const struct {
    uint32_t type;
    std::string extOpts;
    bool p2p;
  } cases[] = {
      {13, Base64Encode("P2P"), true},  {13, Base64Encode("p2p"), true}, {13, Base64Encode("p2P"), true},
      {12, Base64Encode("P2P"), false}, {1, Base64Encode("p2p"), false}, {13, "P2P", false},
      {13, Base64Encode("P2PX"), false}, {13, Base64Encode("PP"), false}, {13, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsP2PSignal(c.type, c.extOpts), c.p2p) << c.type << " " << c.extOpts;
}

TEST(ContentCodec, DecryptedPayloadShorterThanPlainLengthFails) {
  std::string out;
  EXPECT_TRUE(TakePlainPayload("abcdef", 4, &out));
  EXPECT_EQ(out, "abcd");
  EXPECT_TRUE(TakePlainPayload("abcd", 4, &out));
  EXPECT_FALSE(TakePlainPayload("abc", 4, &out));
  EXPECT_FALSE(TakePlainPayload("", 0xFFFFFFFFu, &out));
}

TEST(RequestArgs, SyncVersionLists) {
  const uint64_t top = ~uint64_t{0};
  const struct {
    uint64_t first, last;
    std::string want;
  } cases[] = {
      {5, 30, "5,6,7,8,9,10,11,12,13,14"},
      {5, 14, "5,6,7,8,9,10,11,12,13,14"},
      {5, 7, "5,6,7"},
      {5, 0, "5"},
      {5, 5, "5"},
      {6, 5, ""},
      {top - 1, top, "18446744073709551614,18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(SyncVersionList(c.first, c.last), c.want) << c.first << ".." << c.last;
}

TEST(RequestArgs, IdTexts) {
  const struct {
    std::string text;
    uint64_t u;
    int64_t s;
  } cases[] = {
      {"300", 300, 300},
      {"abc", 0, 0},
      {"", 0, 0},
      {"12x", 12, 12},
      {"-5", 0, -5},
      {" 7", 0, 0},
      {"18446744073709551615", ~uint64_t{0}, INT64_MAX},
      {"99999999999999999999", ~uint64_t{0}, INT64_MAX},
      {"9223372036854775808", uint64_t{1} << 63, INT64_MAX},
      {"-9223372036854775808", 0, INT64_MIN},
      {"-99999999999999999999", 0, INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadUnsignedId(c.text), c.u) << c.text;
    EXPECT_EQ(ReadSignedId(c.text), c.s) << c.text;
  }
}

TEST(RequestArgs, CommaLists) {
  using Ids = std::vector<uint64_t>;
  using Texts = std::vector<std::string>;
  const struct {
    std::string text;
    Ids ids;
    Texts pieces;
  } cases[] = {
      {"5,,7", Ids{5, 0, 7}, Texts{"5", "", "7"}},
      {"5,7,", Ids{5, 7}, Texts{"5", "7"}},
      {"5,7,,", Ids{5, 7, 0}, Texts{"5", "7", ""}},
      {"", Ids{}, Texts{}},
      {"a", Ids{0}, Texts{"a"}},
      {"18446744073709551615,1", Ids{~uint64_t{0}, 1}, Texts{"18446744073709551615", "1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitMemberIds(c.text), c.ids) << c.text;
    EXPECT_EQ(SplitCommaList(c.text), c.pieces) << c.text;
  }
}

TEST(RequestArgs, RolesAreOneTwoOrThree) {
  const struct {
    int in;
    uint32_t out;
  } cases[] = {{INT32_MIN, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {INT32_MAX, 3}};
  for (const auto& c : cases) EXPECT_EQ(NormaliseRole(c.in), c.out) << c.in;
}

TEST(RequestArgs, CustomerServiceEventCodes) {
  std::vector<uint32_t> accepted;
  for (uint32_t e = 0; e <= 300; ++e)
    if (IsAcceptedMcmEvent(e)) accepted.push_back(e);
  EXPECT_EQ(accepted.size(), 106u);
  auto in = [](uint32_t e) { return (e >= 1 && e <= 23) || (e >= 47 && e <= 53) || (e >= 55 && e <= 61) || (e >= 65 && e <= 133); };
  for (uint32_t e : accepted) EXPECT_TRUE(in(e)) << e;
  for (uint32_t e : {0u, 24u, 35u, 46u, 54u, 62u, 63u, 64u, 134u, 0x80000001u, 0xFFFFFFFFu})
    EXPECT_FALSE(IsAcceptedMcmEvent(e)) << e;
  for (uint32_t e : {1u, 23u, 47u, 53u, 55u, 61u, 65u, 133u}) EXPECT_TRUE(IsAcceptedMcmEvent(e)) << e;
}

}  // namespace
