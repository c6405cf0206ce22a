/*
 * Checks the framing of signalling messages in both directions: a message becomes a varint length
 * prefix plus a protobuf body, is decoded back, and is cut out of a byte stream arriving in
 * arbitrary pieces. Expected bytes come from hand-written hex or from Frame, which runs the
 * encoder itself, so the cases built on Frame lean on the golden encode test. Cut plays the
 * receiving side: it holds the unread bytes between feeds and records what CutFrames hands to its
 * two callbacks.
 */
#include "ProtobufCoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/MsgLite.pb.h"
#include "hex.h"

using qortest::Hex;
using qortest::Unhex;
using vantor::CutFrames;
using vantor::CutStatus;
using vantor::TProtobufCoder;

namespace {

// The bytes are copied out because the coder that holds them ends with this function. The check is
// an EXPECT since an ASSERT cannot be used in a function that returns a value.
std::string Frame(const MsgLiteInner& msg) {
  TProtobufCoder coder;
  EXPECT_EQ(0, coder.EncodeMessage(&msg));
  return std::string(coder.data(), coder.size());
}

MsgLiteInner WithData(uint32_t type, const std::string& data) {
  MsgLiteInner m;
  m.set_prototype(type);
  m.set_protodata(data);
  return m;
}

// An empty string goes in as a null pointer with length 0, so the "empty" row meets the argument
// check and not the parser.
int Decode(const std::string& bytes, MsgLiteInner* out) {
  return TProtobufCoder::DecodeMessage(out, bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
}

TEST(ProtobufCoder, EncodesTheGoldenFrame) {
  MsgLiteInner m;
  m.set_prototype(20);
  m.set_protoclientno(1);
  m.set_protoerrorcode(100);
  // 06 is the body length; 08 14 is field 1 with 20, 18 01 is field 3 with 1, and 30 64 is field 6
  // with 100.
  EXPECT_EQ("06 08 14 18 01 30 64", Hex(Frame(m)));
  TProtobufCoder coder;
  EXPECT_EQ(vantor::ERR_CODER_BAD_ARGUMENT, coder.EncodeMessage(nullptr));
  // A second encode replaces the first buffer.
  ASSERT_EQ(0, coder.EncodeMessage(&m));
  MsgLiteInner small;
  small.set_prototype(1);
  ASSERT_EQ(0, coder.EncodeMessage(&small));
  EXPECT_EQ("02 08 01", Hex(std::string(coder.data(), coder.size())));
}

TEST(ProtobufCoder, PrefixGrowsWithTheBody) {
  // Body sizes on either side of the one- and two-byte varint limits.
  for (size_t body : {3u, 127u, 128u, 300u, 16383u, 16384u}) {
    // Starts short of the target and grows a byte at a time, because the data's own length prefix
    // widens at 128 bytes and the body can then step over a size.
    MsgLiteInner m = WithData(1, std::string(body > 6 ? body - 6 : 0, 'x'));
    while (m.ByteSizeLong() < body) m.set_protodata(std::string(m.protodata().size() + 1, 'x'));
    if (m.ByteSizeLong() != body) continue;  // not reachable with this shape
    const size_t prefix = body < 128 ? 1 : body < 16384 ? 2 : 3;
    EXPECT_EQ(body + prefix, Frame(m).size()) << body;
  }
}

TEST(ProtobufCoder, DecodeTable) {
  // Cut to five bytes, this frame holds its prefix and two whole fields: what is there parses, but
  // six bytes were announced. That has its own code, 171104, apart from the 171103 of a body that
  // does not parse.
  const std::string golden = Unhex("06 08 14 18 01 30 64");
  const std::string with_data = Frame(WithData(7, "hello world"));
  const struct {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"whole frame", golden, 0},
      {"trailing bytes ignored", golden + Unhex("08 09 0A"), 0},
      {"ends inside a field", with_data.substr(0, with_data.size() - 4), 171103},
      {"ends between fields", golden.substr(0, 5), 171104},
      {"zero-length body", Unhex("00"), 171103},
      {"keep-alive is no envelope", Unhex("02 00 00"), 171103},
      {"required protoType missing", Unhex("02 18 01"), 171103},
      {"empty", "", 171100},
      {"unterminated varint", Unhex("80"), 171102},
      {"varint too long", Unhex("FF FF FF FF FF FF FF FF FF FF 01"), 171102},
  };
  for (const auto& c : cases) {
    MsgLiteInner m;
    EXPECT_EQ(c.code, Decode(c.bytes, &m)) << c.name;
  }
  MsgLiteInner m;
  EXPECT_EQ(171100, TProtobufCoder::DecodeMessage(nullptr, golden.data(), 7));
  EXPECT_EQ(171100, TProtobufCoder::DecodeMessage(&m, golden.data(), -1));
  ASSERT_EQ(0, Decode(with_data, &m));
  EXPECT_EQ(7u, m.prototype());
  EXPECT_EQ("hello world", m.protodata());
}

TEST(ProtobufCoder, ParseVarintLength) {
  uint32_t body = 0;
  int prefix = 0;
  // AC carries 44 and a continuation bit, 02 adds 2 * 128, which makes 300. The first byte alone
  // is no complete length.
  const std::string two = Unhex("AC 02");
  ASSERT_TRUE(vantor::ParseVarintLength(reinterpret_cast<const uint8_t*>(two.data()), 2, &body, &prefix));
  EXPECT_EQ(300u, body);
  EXPECT_EQ(2, prefix);
  EXPECT_FALSE(vantor::ParseVarintLength(reinterpret_cast<const uint8_t*>(two.data()), 1, &body, &prefix));
  // 2^32 + 1 does not wrap to 1: it stays above every frame limit.
  const std::string wide = Unhex("81 80 80 80 10");
  ASSERT_TRUE(vantor::ParseVarintLength(reinterpret_cast<const uint8_t*>(wide.data()), 5, &body, &prefix));
  EXPECT_EQ(UINT32_MAX, body);
  EXPECT_EQ(5, prefix);
}

struct Cut {
  std::vector<std::string> frames;
  int keep_alives = 0;
  std::string buffer;

  // Whatever CutFrames leaves in the buffer is the start of the next feed, so a frame may span
  // several calls.
  CutStatus Feed(const std::string& bytes) {
    buffer += bytes;
    return CutFrames(
        &buffer, [this](std::string&& f) { frames.push_back(std::move(f)); }, [this] { ++keep_alives; });
  }
};

TEST(FrameCutter, DeliversWholeFramesAndKeepsTheRest) {
  const std::string a = Frame(WithData(1, "first"));
  const std::string b = Frame(WithData(2, std::string(200, 'b')));
  const std::string c = Frame(WithData(3, "third frame"));
  Cut cut;
  EXPECT_EQ(CutStatus::kNeedMore, cut.Feed(a + b + c.substr(0, c.size() / 2)));
  ASSERT_EQ(2u, cut.frames.size());
  EXPECT_EQ(a, cut.frames[0]);
  EXPECT_EQ(b, cut.frames[1]);
  EXPECT_EQ(CutStatus::kNeedMore, cut.Feed(c.substr(c.size() / 2)));
  ASSERT_EQ(3u, cut.frames.size());
  EXPECT_EQ(c, cut.frames[2]);
  EXPECT_TRUE(cut.buffer.empty());
}

TEST(FrameCutter, LengthPrefixSplitAcrossReads) {
  const std::string big = Frame(WithData(9, std::string(1000, 'z')));  // two-byte prefix
  Cut cut;
  cut.Feed(big.substr(0, 1));
  EXPECT_TRUE(cut.frames.empty());
  cut.Feed(big.substr(1, 1));
  EXPECT_TRUE(cut.frames.empty());
  cut.Feed(big.substr(2));
  ASSERT_EQ(1u, cut.frames.size());
  EXPECT_EQ(big, cut.frames[0]);
}

TEST(FrameCutter, KeepAliveIsCountedNeverDelivered) {
  const std::string a = Frame(WithData(1, "x"));
  Cut cut;
  cut.Feed(Unhex("02 00 00") + a + Unhex("02 00"));
  EXPECT_EQ(1, cut.keep_alives);
  ASSERT_EQ(1u, cut.frames.size());
  cut.Feed(Unhex("00"));
  EXPECT_EQ(2, cut.keep_alives);
  EXPECT_EQ(1u, cut.frames.size());
  // A zero-length body is a one-byte frame, handed on to fail its decode.
  cut.Feed(Unhex("00"));
  ASSERT_EQ(2u, cut.frames.size());
  EXPECT_EQ("00", Hex(cut.frames[1]));
}

TEST(FrameCutter, UnusablePrefixesNeverYieldAFrame) {
  Cut bad;
  EXPECT_EQ(CutStatus::kNeedMore, bad.Feed(std::string(9, '\xFF')));
  // Nine continuation bytes may still become a varint; a tenth cannot. The whole frame behind it
  // is not searched for.
  EXPECT_EQ(CutStatus::kBadPrefix, bad.Feed(std::string(1, '\xFF') + Frame(WithData(1, "x"))));
  EXPECT_TRUE(bad.frames.empty());

  // 64 MiB + 1 announced: refused before any body arrives.
  Cut large;
  // 0x20 shifted by 21 bits is 2^26, or 64 MiB, and the first byte adds 1. The exact limit below
  // is still accepted and waits for its body.
  EXPECT_EQ(CutStatus::kTooLarge, large.Feed(Unhex("81 80 80 20")));
  Cut limit;
  EXPECT_EQ(CutStatus::kNeedMore, limit.Feed(Unhex("80 80 80 20")));

  // Lengths at and above 2^32 whose low 32 bits are small (2^32 + 3,
  // 2^35 + 3, 2^63 + 3): refused, never read as a 3-byte frame.
  for (const char* prefix : {"83 80 80 80 10", "83 80 80 80 80 01", "83 80 80 80 80 80 80 80 80 01"}) {
    Cut huge;
    // The three bytes after the prefix would complete a frame at once if the length were cut to
    // its low 32 bits.
    EXPECT_EQ(CutStatus::kTooLarge, huge.Feed(Unhex(prefix) + "abc")) << prefix;
    EXPECT_TRUE(huge.frames.empty()) << prefix;
  }
}

}  // namespace
