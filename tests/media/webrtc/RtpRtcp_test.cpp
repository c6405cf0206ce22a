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
  block.fractionLost = 64;
  block.cumulativeLost = -3;  // duplicates make it negative
  block.extendedHighestSeq = 0x10005;
  block.jitter = 321;
  block.lastSr = 0x12345678;
  block.delaySinceLastSr = 0x10000;
  auto report = BuildReport(true, 5, NtpNow(), 100, 10, 1000, &block, "cname");
  std::vector<RtcpPacket> packets;
  ASSERT_TRUE(ParseRtcp(report.data(), report.size(), &packets));
  ASSERT_EQ(2u, packets.size());
  EXPECT_EQ(200, packets[0].type);
  EXPECT_EQ(202, packets[1].type);
  ASSERT_EQ(1u, packets[0].blocks.size());
  const ReportBlock& read = packets[0].blocks[0];
  EXPECT_EQ(7u, read.sourceSsrc);
  EXPECT_EQ(64, read.fractionLost);
  EXPECT_EQ(-3, read.cumulativeLost);
  EXPECT_EQ(0x10005u, read.extendedHighestSeq);
  EXPECT_EQ(321u, read.jitter);
  EXPECT_EQ(0x12345678u, read.lastSr);
  EXPECT_EQ(0x10000u, read.delaySinceLastSr);
  // The same block in an RR.
  const auto rr = BuildReport(false, 5, NtpNow(), 100, 10, 1000, &block, "cname");
  ASSERT_TRUE(ParseRtcp(rr.data(), rr.size(), &packets));
  ASSERT_EQ(1u, packets[0].blocks.size());
  EXPECT_EQ(0x12345678u, packets[0].blocks[0].lastSr);
  // RTT: now less the report's LSR and DLSR (one second held, 250 ms on the way).
  const uint64_t now = (uint64_t{0x1234} << 32) | 0x40000000u;  // x.25 s
  ReportBlock rtt;
  rtt.lastSr = static_cast<uint32_t>((now >> 16) - 0x10000 - 0x4000);
  rtt.delaySinceLastSr = 0x10000;
  EXPECT_EQ(250, RoundTripMs(rtt, now));
  rtt.lastSr = 0;
  EXPECT_EQ(-1, RoundTripMs(rtt, now));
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

// Loss and jitter as RFC 3550 counts them.
TEST(RtpRtcp, ReceiveStatisticsCountLossPerIntervalAndJitter) {
  ReceiveStatistician s;
  ReportBlock block;
  s.FillBlock(&block);  // nothing received: nothing filled
  EXPECT_EQ(0, block.fractionLost);
  // 8 kHz, 20 ms a packet, arriving evenly: no jitter.
  for (int i = 0; i < 10; ++i) s.OnPacket(100 + i, 160u * i, 20 * i, 8000);
  EXPECT_EQ(0u, s.jitter());
  s.FillBlock(&block);
  EXPECT_EQ(0, block.fractionLost);
  EXPECT_EQ(0, block.cumulativeLost);
  EXPECT_EQ(109u, block.extendedHighestSeq);
  // Next interval: 110 to 116, every second one lost.
  for (int i = 10; i < 18; i += 2) s.OnPacket(100 + i, 160u * i, 20 * i, 8000);
  s.FillBlock(&block);
  EXPECT_EQ(3 * 256 / 7, block.fractionLost);  // 3 of 7
  EXPECT_EQ(3, block.cumulativeLost);
  // A packet 40 ms late moves the jitter by 320 / 16 samples.
  s.OnPacket(118, 160u * 18, 20 * 18 + 40, 8000);
  EXPECT_EQ(20u, s.jitter());
  // Duplicates count as received: loss can go below zero.
  for (int i = 0; i < 6; ++i) s.OnPacket(118, 160u * 18, 20 * 18 + 40, 8000);
  EXPECT_LT(s.cumulativeLost(), 0);
}

}  // namespace
