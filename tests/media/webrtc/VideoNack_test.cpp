// The NACKs a sending video channel takes, over real sockets on 127.0.0.1:
// its far end's UDP sockets receive what it sends and send it RTCP; another
// socket sends what a stranger would. Pictures come encoded (VP8 bytes of
// the test's), one packet each; the channel's clock is the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../ToneSupport.h"
#include "../UdpPeer.h"
#include "NackSupport.h"
#include "rtp_rtcp.h"
#include "video_channel.h"

namespace {

using namespace vantor_rtc;
using namespace udptest;
using namespace nacktest;
using tonetest::WaitFor;

// A FIR for another source: the marker the channel counts, and nothing
// else comes of it.
std::vector<uint8_t> Marker() {
  std::vector<uint8_t> v = {0x84, 206, 0, 4};
  Put32(&v, 0xFA12E5D0u);
  Put32(&v, 0);
  Put32(&v, 0x0BADCAFEu);
  Put32(&v, 0);
  return v;
}

class VideoNack : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHold().Reset();
    ownRtcp_ = FreePort();
    ASSERT_EQ(0, channel_.SetLocalReceiver(FreePort(), ownRtcp_, false, "127.0.0.1"));
    ASSERT_EQ(0, channel_.SetSendDestination("127.0.0.1", farRtp_.port(), "127.0.0.1", farRtcp_.port(), 0));
    VideoCodec vp8{};
    for (const VideoCodec& c : VideoCodecList()) {
      if (c.codecType == kVideoCodecVP8) vp8 = c;
    }
    vp8.width = 320;
    vp8.height = 240;
    vp8.maxFramerate = 15;
    vp8_ = vp8;
    ASSERT_EQ(0, channel_.SetSendCodec(vp8));
    channel_.SetNack(true);
    ASSERT_EQ(0, channel_.StartSend());
    ssrc_ = channel_.GetCounters().localSsrc;
  }
  // `count` pictures of one packet each, fifty at a time; their numbers.
  std::vector<uint16_t> SendPackets(size_t count) {
    const size_t first = sent_;
    std::vector<uint16_t> numbers;
    std::vector<uint8_t> picture(400, 0x5A);
    picture[0] = 0x10;
    while (sent_ < first + count) {
      const size_t now = std::min<size_t>(50, first + count - sent_);
      for (size_t i = 0; i < now; ++i) {
        EncodedImage image;
        image._buffer = picture.data();
        image._length = image._size = picture.size();
        image._timeStamp = static_cast<uint32_t>(3000 * (sent_ + i));
        image._encodedWidth = 320;
        image._encodedHeight = 240;
        channel_.Encoded(image, nullptr, nullptr);
      }
      sent_ += now;
      EXPECT_TRUE(WaitFor([&] { return (numbers = Arrived(farRtp_)).size() >= sent_; }));
    }
    numbers.erase(numbers.begin(), numbers.begin() + static_cast<long>(std::min(first, numbers.size())));
    return numbers;
  }
  // Sends `datagram` from `from`, then the far end's marker; what the
  // channel resent for it once the marker is counted.
  uint64_t Resent(Peer& from, const std::vector<uint8_t>& datagram) {
    const VideoChannel::Counters before = channel_.GetCounters();
    from.Send(ownRtcp_, datagram);
    farRtcp_.Send(ownRtcp_, Marker());
    EXPECT_TRUE(WaitFor([&] { return channel_.GetCounters().firReceived == before.firReceived + 1; }));
    return channel_.GetCounters().retransmitted - before.retransmitted;
  }

  TestClock clock_;
  VideoChannel channel_{4, 6200, 0, nullptr, &clock_};
  VideoCodec vp8_{};
  Peer farRtp_, farRtcp_, stranger_;
  uint16_t ownRtcp_ = 0;
  uint32_t ssrc_ = 0;
  size_t sent_ = 0;
};

// Twenty packets named twice go again once each; the far end's 64 KB
// datagram naming its 17 newest 16,373 times has those 17 sent again; from
// another address, nothing.
TEST_F(VideoNack, ANackResendsWhatItNamesOnceAndOnlyForTheFarEnd) {
  const uint64_t resent = ResendsOnceAndOnlyForTheFarEnd(
      [&](size_t count) { return SendPackets(count); },
      [&](Peer& from, const std::vector<uint8_t>& datagram) { return Resent(from, datagram); }, farRtp_, farRtcp_,
      stranger_, ssrc_);
  std::printf("[nack] video, 64 KB datagram from the far end: %llu resent (goal: at most %zu); from another "
              "address: 0\n",
              static_cast<unsigned long long>(resent), kVideoNackHistory);
  EXPECT_EQ(17u, resent);
}

// The far end's RTP comes first (its SSRC); then the NACKs of the rows of
// RtcpOnlyFromTheFarEnd, handed to the channel as its socket would, from
// the ports named, on the channel's clock.
TEST_F(VideoNack, RtcpIsTakenOnlyFromTheFarEnd) {
  const std::vector<uint16_t> sent = SendPackets(20);
  ASSERT_EQ(0, channel_.SetReceiveCodec(vp8_));
  ASSERT_EQ(0, channel_.StartReceive());
  std::vector<uint8_t> rtp(112, 0x5A);
  WriteRtpHeader(rtp.data(), true, vp8_.plType, 100, 9000, kFarSsrc);
  rtp[12] = 0x10;
  channel_.IncomingRTPPacket(rtp.data(), rtp.size(), "127.0.0.1", farRtp_.port());
  ASSERT_EQ(kFarSsrc, channel_.GetCounters().remoteSsrc);
  RtcpOnlyFromTheFarEnd(
      [&](uint16_t fromPort, uint32_t sender, uint16_t seq) {
        const uint64_t before = channel_.GetCounters().retransmitted;
        const std::vector<uint8_t> nack = NackOf(ssrc_, {seq}, sender);
        channel_.IncomingRTCPPacket(nack.data(), nack.size(), "127.0.0.1", fromPort);
        return channel_.GetCounters().retransmitted - before;
      },
      [&](int64_t ms) { clock_.Advance(ms); },
      [&](uint16_t rtcpPort) {
        ASSERT_EQ(0, channel_.SetSendDestination("127.0.0.1", farRtp_.port(), "127.0.0.1", rtcpPort, 0));
      },
      farRtcp_.port(), sent);
}

// The figures of the NACKs received: a NACK naming n0, n1 and n1 again is
// three requests of two numbers; the same NACK again is three requests
// more and no new number; one naming n2 through its mask, one of each.
TEST_F(VideoNack, NackRequestsCountEachNumberNamedAndUniqueOnesEachNumberOnce) {
  const std::vector<uint16_t> sent = SendPackets(3);
  const std::vector<uint8_t> twice = NackOf(ssrc_, {sent[0], sent[1], sent[1]});
  EXPECT_EQ(2u, Resent(farRtcp_, twice));
  VideoChannel::Counters c = channel_.GetCounters();
  EXPECT_EQ(3u, c.nackRequestsReceived.requests);
  EXPECT_EQ(2u, c.nackRequestsReceived.unique);
  clock_.Advance(kNackResendWindowMs);
  Resent(farRtcp_, twice);
  c = channel_.GetCounters();
  EXPECT_EQ(6u, c.nackRequestsReceived.requests);
  EXPECT_EQ(2u, c.nackRequestsReceived.unique);
  Resent(farRtcp_, Nack(ssrc_, {{sent[1], 0x0001}}));
  c = channel_.GetCounters();
  EXPECT_EQ(8u, c.nackRequestsReceived.requests);
  EXPECT_EQ(3u, c.nackRequestsReceived.unique);
}

// Every number sent named once and again at once: the history goes again
// the first time, nothing the second, the history again a second later
// (the channel's clock).
TEST_F(VideoNack, ResendsStayWithinTheHistoryEachSecond) {
  const std::vector<uint16_t> all = SendPackets(kVideoNackHistory + 100);
  const auto history = static_cast<uint64_t>(kVideoNackHistory);
  EXPECT_EQ(history, Resent(farRtcp_, NackOf(ssrc_, all)));
  EXPECT_EQ(0u, Resent(farRtcp_, NackOf(ssrc_, all)));
  clock_.Advance(kNackResendWindowMs - 1);
  EXPECT_EQ(0u, Resent(farRtcp_, NackOf(ssrc_, all)));
  clock_.Advance(1);
  EXPECT_EQ(history, Resent(farRtcp_, NackOf(ssrc_, all)));
}

// While the channel resends (its first resend held in the data hook), the
// locks that capture takes are free: the channel's counters are read and
// its encoder's observer set.
TEST_F(VideoNack, ResendingLeavesTheLocksOfCaptureFree) {
  const std::vector<uint16_t> sent = SendPackets(20);
  channel_.SetDataCallback(&Hook);
  Hold& h = TheHold();
  h.Arm();
  const VideoChannel::Counters before = channel_.GetCounters();
  farRtcp_.Send(ownRtcp_, NackOf(ssrc_, sent));
  ASSERT_TRUE(h.AwaitHolding());
  channel_.SetOveruseObserver(nullptr);
  const VideoChannel::Counters during = channel_.GetCounters();
  h.Release();
  EXPECT_EQ(before.nackReceived + 1, during.nackReceived);
  farRtcp_.Send(ownRtcp_, Marker());
  ASSERT_TRUE(WaitFor([&] { return channel_.GetCounters().firReceived == before.firReceived + 1; }));
  EXPECT_EQ(before.retransmitted + 20, channel_.GetCounters().retransmitted);
  EXPECT_FALSE(h.timedOut) << "the channel's locks were held through the resend";
  channel_.SetDataCallback(nullptr);
}

}  // namespace
