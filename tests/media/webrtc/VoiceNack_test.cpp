// The feedback a sending voice channel takes, over real sockets on
// 127.0.0.1: its far end's UDP sockets receive what it sends and send it
// RTCP; another socket sends what a stranger would. The channel's clock is
// the test's, so the resend budget's second is counted on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../ToneSupport.h"
#include "../UdpPeer.h"
#include "NackSupport.h"
#include "audio_codecs.h"
#include "rtp_rtcp.h"
#include "voice_channel.h"

namespace {

using namespace vantor_rtc;
using namespace udptest;
using namespace nacktest;
using tonetest::WaitFor;

constexpr int kHistory = 450;  // what the function interface asks for

// An empty receiver report: the far end's RTCP, and a marker that what was
// sent before it has been handled.
std::vector<uint8_t> Report() {
  std::vector<uint8_t> v = {0x80, 201, 0, 1};
  Put32(&v, 0xFA12E5D0u);
  return v;
}

class VoiceNack : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHold().Reset();
    ownRtcp_ = FreePort();
    ASSERT_EQ(0, channel_.SetLocalReceiver(FreePort(), ownRtcp_, false, "127.0.0.1"));
    ASSERT_EQ(0, channel_.SetSendDestination(farRtp_.port(), "127.0.0.1", 0, farRtcp_.port(), "127.0.0.1"));
    const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
    ASSERT_NE(nullptr, pcmu);
    ASSERT_EQ(0, channel_.SetSendCodec(*pcmu));
    channel_.SetNack(true, kHistory);
    ASSERT_EQ(0, channel_.StartReceive());
    ASSERT_EQ(0, channel_.SetSending(true));
    ASSERT_EQ(0, channel_.SetPlaying(true));
    ssrc_ = channel_.LocalSSRC();
  }
  // 10 ms of the microphone: every other one completes a 20 ms packet.
  void Capture() {
    std::vector<int16_t> pcm(480, 1000);
    channel_.SendAudio(pcm.data(), pcm.size(), 48000, pcm.data(), pcm.size(), 48000);
  }
  // `count` packets more, fifty at a time so that the far end's socket
  // keeps them all; their numbers.
  std::vector<uint16_t> SendPackets(size_t count) {
    const size_t first = sent_;
    std::vector<uint16_t> numbers;
    while (sent_ < first + count) {
      const size_t now = std::min<size_t>(50, first + count - sent_);
      const uint64_t before = channel_.Statistics().rtpPacketsSent;
      while (channel_.Statistics().rtpPacketsSent < before + now) Capture();
      sent_ += now;
      EXPECT_TRUE(WaitFor([&] { return (numbers = Arrived(farRtp_)).size() >= sent_; }));
    }
    numbers.erase(numbers.begin(), numbers.begin() + static_cast<long>(std::min(first, numbers.size())));
    return numbers;
  }
  // Sends the NACK `datagram` from `from`, then the far end's report;
  // returns what the channel resent for it, once the report is counted
  // (the channel takes both in turn: the NACK's resends are done then).
  uint64_t Resent(Peer& from, const std::vector<uint8_t>& datagram) {
    const ChannelStatistics before = channel_.Statistics();
    from.Send(ownRtcp_, datagram);
    farRtcp_.Send(ownRtcp_, Report());
    EXPECT_TRUE(WaitFor([&] {
      const ChannelStatistics now = channel_.Statistics();
      return now.rtcpPacketsReceived - before.rtcpPacketsReceived == 1 + now.nacksReceived - before.nacksReceived;
    }));
    return channel_.Statistics().retransmitted - before.retransmitted;
  }
  TestClock clock_;
  VoiceChannel channel_{3, 5100, &clock_};
  Peer farRtp_, farRtcp_, stranger_;
  uint16_t ownRtcp_ = 0;
  uint32_t ssrc_ = 0;
  size_t sent_ = 0;
};

// A NACK that names each of twenty packets twice has them sent again once
// each; the far end's 64 KB datagram naming its 17 newest 16,373 times has
// those 17 sent again, once each; from another address, nothing.
TEST_F(VoiceNack, ANackResendsWhatItNamesOnceAndOnlyForTheFarEnd) {
  const uint64_t resent = ResendsOnceAndOnlyForTheFarEnd(
      [&](size_t count) { return SendPackets(count); },
      [&](Peer& from, const std::vector<uint8_t>& datagram) { return Resent(from, datagram); }, farRtp_, farRtcp_,
      stranger_, ssrc_);
  std::printf("[nack] 64 KB datagram from the far end: %llu resent (goal: at most %d); from another address: 0\n",
              static_cast<unsigned long long>(resent), kHistory);
  EXPECT_EQ(17u, resent);
}

// Every number the channel sent named once, then again at once: the
// history is sent again the first time and nothing the second; a second
// later (the channel's clock), the history again. The far end's nearest
// honest case, a NACK of exactly the history, is served whole.
TEST_F(VoiceNack, ResendsStayWithinTheHistoryEachSecond) {
  std::vector<uint16_t> all = SendPackets(kHistory);
  EXPECT_EQ(static_cast<uint64_t>(kHistory), Resent(farRtcp_, NackOf(ssrc_, all)));
  clock_.Advance(kNackResendWindowMs);
  const std::vector<uint16_t> more = SendPackets(50);
  all.insert(all.end(), more.begin(), more.end());
  EXPECT_EQ(static_cast<uint64_t>(kHistory), Resent(farRtcp_, NackOf(ssrc_, all)));
  EXPECT_EQ(0u, Resent(farRtcp_, NackOf(ssrc_, all)));
  clock_.Advance(kNackResendWindowMs - 1);
  EXPECT_EQ(0u, Resent(farRtcp_, NackOf(ssrc_, all)));
  clock_.Advance(1);
  EXPECT_EQ(static_cast<uint64_t>(kHistory), Resent(farRtcp_, NackOf(ssrc_, all)));
}

// While the channel resends (its first resend held in the data hook),
// playout is pulled and 10 ms of the microphone taken: both return before
// the resend goes on. The wait of a playout pull every 10 ms while the 64 KB
// datagram is handled is printed.
TEST_F(VoiceNack, ResendingHoldsUpNeitherPlayoutNorCapture) {
  const std::vector<uint16_t> sent = SendPackets(500);
  channel_.SetDataCallback(&Hook);
  const ChannelStatistics base = channel_.Statistics();
  Hold& h = TheHold();
  h.Arm();
  farRtcp_.Send(ownRtcp_, Flood(ssrc_, sent.back()));
  ASSERT_TRUE(h.AwaitHolding());
  int16_t out[480];
  const bool pulled = channel_.GetPlayout(out, 480, 48000);
  Capture();  // the 10 ms that begins a packet
  h.Release();
  EXPECT_TRUE(pulled);
  farRtcp_.Send(ownRtcp_, Report());
  ASSERT_TRUE(WaitFor([&] { return channel_.Statistics().rtcpPacketsReceived == base.rtcpPacketsReceived + 2; }));
  EXPECT_EQ(base.retransmitted + 17, channel_.Statistics().retransmitted);
  EXPECT_FALSE(h.timedOut) << "playout or capture waited for the resend";
  channel_.SetDataCallback(nullptr);

  // The figure: each pull's wait while the far end's datagram is handled.
  std::atomic<bool> stop{false};
  std::atomic<int64_t> longestUs{0};
  std::atomic<int> pulls{0};
  std::thread puller([&] {
    int16_t buffer[480];
    while (!stop) {
      const auto began = std::chrono::steady_clock::now();
      channel_.GetPlayout(buffer, 480, 48000);
      const int64_t us =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
      if (us > longestUs) longestUs = us;
      ++pulls;
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 50; ++i) Resent(farRtcp_, Flood(ssrc_, sent.back()));
  stop = true;
  puller.join();
  std::printf("[nack] longest of %d playout pulls while fifty 64 KB datagrams were handled: %.2f ms "
              "(goal: at most 20 ms)\n",
              pulls.load(), static_cast<double>(longestUs) / 1000.0);
}

// The far end's RTP comes first (its SSRC); then the NACKs of the rows of
// RtcpOnlyFromTheFarEnd, handed to the channel as its socket would, from
// the ports named, on the channel's clock.
TEST_F(VoiceNack, RtcpIsTakenOnlyFromTheFarEnd) {
  const std::vector<uint16_t> sent = SendPackets(20);
  std::vector<uint8_t> rtp(172, 0xFF);
  WriteRtpHeader(rtp.data(), false, 0, 100, 16000, kFarSsrc);
  channel_.IncomingRTPPacket(rtp.data(), rtp.size(), "127.0.0.1", farRtp_.port());
  ASSERT_EQ(1u, channel_.Statistics().rtpPacketsReceived);
  RtcpOnlyFromTheFarEnd(
      [&](uint16_t fromPort, uint32_t sender, uint16_t seq) {
        const uint64_t before = channel_.Statistics().retransmitted;
        const std::vector<uint8_t> nack = NackOf(ssrc_, {seq}, sender);
        channel_.IncomingRTCPPacket(nack.data(), nack.size(), "127.0.0.1", fromPort);
        return channel_.Statistics().retransmitted - before;
      },
      [&](int64_t ms) { clock_.Advance(ms); },
      [&](uint16_t rtcpPort) {
        ASSERT_EQ(0, channel_.SetSendDestination(farRtp_.port(), "127.0.0.1", 0, rtcpPort, "127.0.0.1"));
      },
      farRtcp_.port(), sent);
}

}  // namespace
