// Video payloads on RTP: H.264 single NAL units and FU-A within the payload
// size and back, VP8 descriptors, key-frame detection, and depacketizers
// fed every cut and random bytes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rtp_video.h"

namespace {

using namespace vantor_rtc;

// Builds NAL units and VP8 frames of known bytes, packetizes them at several payload sizes and
// joins the payloads again through the depacketizers, which append to one output vector. A round
// trip is then a comparison of whole buffers, with AnnexB giving the form expected for H.264. The
// last test feeds cut and random input and mostly ignores the answers: there it matters that each
// call returns.
std::vector<uint8_t> Nal(uint8_t header, size_t length) {
  std::vector<uint8_t> n(length);
  n[0] = header;
  for (size_t i = 1; i < length; ++i) n[i] = static_cast<uint8_t>(i * 7 + 3);
  return n;
}

std::vector<uint8_t> AnnexB(const std::vector<std::vector<uint8_t>>& nals) {
  std::vector<uint8_t> out;
  for (const auto& n : nals) {
    // The depacketized stream is compared byte for byte, so every unit needs this four-byte start
    // code; the three-byte form would not match.
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

TEST(RtpVideo, H264UnitsComeBackWholeWithinThePayloadSize) {
  // SPS, PPS, and an IDR slice larger than one payload.
  const std::vector<std::vector<uint8_t>> nals = {Nal(0x67, 12), Nal(0x68, 4), Nal(0x65, 3000)};
  for (size_t maxPayload : {size_t{100}, size_t{560}, size_t{1460}}) {
    SCOPED_TRACE(maxPayload);
    std::vector<NalUnit> units;
    for (const auto& n : nals) units.push_back({n.data(), n.size()});
    const auto payloads = PacketizeH264(units, maxPayload);
    // Three units at one payload each would make three, so more than three means that a unit was
    // split.
    ASSERT_GT(payloads.size(), 3u);
    std::vector<uint8_t> back;
    size_t fragments = 0;
    for (const auto& p : payloads) {
      EXPECT_LE(p.size(), maxPayload);
      // The low five bits of the first byte are the NAL type, and 28 is FU-A.
      fragments += (p[0] & 0x1F) == 28 ? 1 : 0;
      ASSERT_TRUE(DepacketizeH264(p.data(), p.size(), &back));
    }
    EXPECT_GT(fragments, 0u);
    EXPECT_EQ(AnnexB(nals), back);
    EXPECT_TRUE(H264StartsKeyFrame(payloads[0].data(), payloads[0].size()));
  }
  // 0x41 & 0x1F is 1, a slice of a non-IDR picture, so it starts no key frame.
  const auto delta = Nal(0x41, 50);
  EXPECT_FALSE(H264StartsKeyFrame(delta.data(), delta.size()));
}

TEST(RtpVideo, Vp8FrameSplitsWithAStartBitAndComesBack) {
  std::vector<uint8_t> frame(2500);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 13);
  frame[0] = 0x10;  // key frame: the lowest bit clear
  const auto payloads = PacketizeVp8(frame.data(), frame.size(), 700);
  // Three payloads of 700 hold at most 2100 of the 2500 bytes, so a fourth is needed.
  ASSERT_EQ(4u, payloads.size());
  std::vector<uint8_t> back;
  for (size_t i = 0; i < payloads.size(); ++i) {
    EXPECT_LE(payloads[i].size(), 700u);
    bool start = false;
    ASSERT_TRUE(DepacketizeVp8(payloads[i].data(), payloads[i].size(), &back, &start));
    EXPECT_EQ(i == 0, start);
  }
  EXPECT_EQ(frame, back);
  EXPECT_TRUE(Vp8StartsKeyFrame(payloads[0].data(), payloads[0].size()));
  EXPECT_FALSE(Vp8StartsKeyFrame(payloads[1].data(), payloads[1].size()));
}

TEST(RtpVideo, DepacketizersRefuseWhatDoesNotFit) {
  std::vector<std::vector<uint8_t>> samples;
  {
    const auto idr = Nal(0x65, 900);
    const std::vector<NalUnit> units = {{idr.data(), idr.size()}};
    for (const auto& p : PacketizeH264(units, 300)) samples.push_back(p);
  }
  // A STAP-A whose second unit claims more than there is.
  samples.push_back({24, 0, 2, 0x67, 0x42, 0, 200, 0x68});
  std::vector<uint8_t> frame(400, 0x5A);
  for (const auto& p : PacketizeVp8(frame.data(), frame.size(), 150)) samples.push_back(p);
  // Every cut of every sample.
  for (const auto& s : samples) {
    for (size_t n = 0; n <= s.size(); ++n) {
      // The copy holds exactly n bytes, from none to the whole sample, so a read past the cut also
      // leaves the vector.
      std::vector<uint8_t> cut(s.begin(), s.begin() + static_cast<long>(n));
      std::vector<uint8_t> out;
      bool start = false;
      DepacketizeH264(cut.data(), cut.size(), &out);
      DepacketizeVp8(cut.data(), cut.size(), &out, &start);
      H264StartsKeyFrame(cut.data(), cut.size());
      Vp8StartsKeyFrame(cut.data(), cut.size());
    }
  }
  std::vector<uint8_t> out;
  // After the type byte, the first unit's size is 2 and fits; the second claims 200 with one byte
  // left, so the whole payload is refused.
  const std::vector<uint8_t> stap = {24, 0, 2, 0x67, 0x42, 0, 200, 0x68};
  EXPECT_FALSE(DepacketizeH264(stap.data(), 0, &out));
  EXPECT_FALSE(DepacketizeH264(stap.data(), stap.size(), &out));
  // Random bytes.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> bytes(random() % 64);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> o;
    bool start = false;
    DepacketizeH264(bytes.data(), bytes.size(), &o);
    DepacketizeVp8(bytes.data(), bytes.size(), &o, &start);
    H264StartsKeyFrame(bytes.data(), bytes.size());
    Vp8StartsKeyFrame(bytes.data(), bytes.size());
  }
}

}  // namespace
