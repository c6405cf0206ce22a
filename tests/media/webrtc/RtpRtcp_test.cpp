// RTP and RTCP parsers against hostile bytes, and the wire forms they read.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rtp_rtcp.h"

namespace {

using namespace vantor_rtc;

TEST(RtpRtcp, RtpHeaderWithLevelRoundTripsAndEveryCutIsRefused) {
  uint8_t packet[64] = {};
  const size_t h = WriteRtpHeader(packet, true, 111, 0xBEEF, 1234, 0x1234, 3, 42, true);
  ASSERT_EQ(20u, h);
  packet[h] = 0xAA;
  RtpHeader out;
  ASSERT_TRUE(ParseRtpHeader(packet, h + 1, 3, &out));
  EXPECT_TRUE(out.marker);
  EXPECT_EQ(111, out.payloadType);
  EXPECT_EQ(0xBEEF, out.sequenceNumber);
  EXPECT_EQ(0x1234u, out.ssrc);
  EXPECT_EQ(42, out.audioLevel);
  EXPECT_TRUE(out.voiceActivity);
  EXPECT_EQ(1u, out.payloadLength);
  for (size_t n = 0; n < h; ++n) EXPECT_FALSE(ParseRtpHeader(packet, n, 3, &out)) << n;
  // Padding longer than the packet.
  packet[0] |= 0x20;
  packet[h] = 0xFF;
  EXPECT_FALSE(ParseRtpHeader(packet, h + 1, 3, &out));
}

TEST(RtpRtcp, NackNamesEveryLostPacket) {
  const std::vector<uint16_t> lost = {10, 12, 26, 27, 100, 65535, 0};
  const auto nack = BuildNack(1, 2, lost);
  std::vector<RtcpPacket> packets;
  ASSERT_TRUE(ParseRtcp(nack.data(), nack.size(), &packets));
  ASSERT_EQ(1u, packets.size());
  EXPECT_EQ(205, packets[0].type);
  EXPECT_EQ(2u, packets[0].mediaSsrc);
  EXPECT_EQ(lost, packets[0].nacked);
}

TEST(RtpRtcp, CompoundReportParsesAndCutsAreRefused) {
  ReportBlock block;
  block.sourceSsrc = 7;
  auto report = BuildReport(true, 5, NtpNow(), 100, 10, 1000, &block, "cname");
  std::vector<RtcpPacket> packets;
  ASSERT_TRUE(ParseRtcp(report.data(), report.size(), &packets));
  ASSERT_EQ(2u, packets.size());
  EXPECT_EQ(200, packets[0].type);
  EXPECT_EQ(202, packets[1].type);
  for (size_t n = 1; n < report.size(); ++n) {
    if (n == 52) continue;  // the SR alone is whole
    EXPECT_FALSE(ParseRtcp(report.data(), n, &packets)) << n;
  }
  // Random bytes never read past their end (the sanitizer build watches).
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> bytes(random() % 64);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    if (!bytes.empty()) bytes[0] = static_cast<uint8_t>(0x80 | (bytes[0] & 0x3F));
    ParseRtcp(bytes.data(), bytes.size(), &packets);
    RtpHeader h;
    ParseRtpHeader(bytes.data(), bytes.size(), 1, &h);
  }
}

}  // namespace
