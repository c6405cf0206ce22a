// A voice channel flooded while it plays its far end's tone: datagrams
// from other addresses, other SSRCs from the far end's own socket, and (with
// SRTP) packets of the far end's SSRC that fail to authenticate. The good
// stream keeps its packets and its tone; what others sent is counted.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "ToneSupport.h"
#include "UdpPeer.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "qortest_temp_dir.h"
#include "webrtc/voice_engine.h"

namespace {

using namespace std::chrono_literals;
using namespace udptest;

constexpr int kRate = 48000;
constexpr int kToneHz = 1000;
// 30 bytes of key and salt, Base64.
const char* kKey = "UVpNYXJrZXIxMjM0YWJjZGVmZ2hpamtsbW5vcHFy";

using tonetest::ToneShare;
using tonetest::WaitFor;

std::vector<int16_t> WavTail(const std::string& path, size_t count) {
  devices::WavData wav;
  if (!devices::ReadWav(path, &wav) || wav.samples.size() < count) return {};
  return std::vector<int16_t>(wav.samples.end() - static_cast<long>(count), wav.samples.end());
}

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ssrc, uint8_t pt, size_t payload, std::mt19937& random) {
  std::vector<uint8_t> p(12 + payload);
  p[0] = 0x80;
  p[1] = pt;
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  const uint32_t ts = random();
  for (int i = 0; i < 4; ++i) {
    p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  for (size_t i = 12; i < p.size(); ++i) p[i] = static_cast<uint8_t>(random());
  return p;
}

class ReceiveFlood : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    devices::AudioDevice mic;
    mic.name = "Tone";
    mic.guid = "mic-tone";
    mic.toneHz = kToneHz;
    devices::AudioDevice spk;
    spk.name = "File";
    spk.guid = "spk-file";
    spk.file = dir_ / "speaker.wav";
    devices::SetMicrophones({mic});
    devices::SetSpeakers({spk});
    // The engine writes its trace, as in a call.
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), nullptr, 19, 0));
    ASSERT_EQ(0, QuvMedia_init_audio());
  }
  void TearDown() override {
    QuvMedia_un_trace();
    mediatest::ResetEngine();
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  vantor_rtc::ChannelStatistics Stats(int ch) {
    vantor_rtc::ChannelStatistics s;
    quvmedia::Part<vantor_rtc::VoERTP_RTCP> rtp(quvmedia::Voe());
    rtp->GetChannelStatistics(ch, s);
    return s;
  }

  // a sends its tone to b, each the other's far end on 127.0.0.1, SRTP on
  // when asked. For `seconds` one thread sends the floods' datagrams in
  // turn, as fast as it can; then what b took of a's stream is checked.
  // `admitted`: the share of the flood's datagrams that may pass for the
  // stream's (forged packets of its SSRC whose numbers fall near the
  // stream's, which plain RTP cannot tell apart).
  void Run(bool srtp, const std::vector<std::function<void(std::mt19937&)>>& floods, int seconds,
           double admitted = 0) {
    int a = -1, b = -1;
    ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, false));
    ASSERT_EQ(0, QuvMedia_audio_create_channel(&b, false));
    aRtp_ = FreePort();
    bRtp_ = FreePort();
    ASSERT_EQ(0, QuvMedia_set_local_receiver(a, aRtp_, FreePort(), false));
    ASSERT_EQ(0, QuvMedia_set_local_receiver(b, bRtp_, FreePort(), false));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, bRtp_, "127.0.0.1", 0, FreePort(), "127.0.0.1"));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(b, aRtp_, "127.0.0.1", 0, FreePort(), "127.0.0.1"));
    if (srtp) {
      ASSERT_EQ(0, QuvMedia_init_srtp_audio(a));
      ASSERT_EQ(0, QuvMedia_init_srtp_audio(b));
      ASSERT_EQ(0, QuvMedia_enable_srtp_send_audio(a, 1, kKey));
      ASSERT_EQ(0, QuvMedia_enable_srtp_recv_audio(b, 1, kKey));
    }
    a_ = a;
    const std::string heard = dir_ / "heard.wav";
    ASSERT_EQ(0, QuvMedia_audio_start_receive(b));
    ASSERT_EQ(0, QuvMedia_audio_start_playout(b));
    ASSERT_EQ(0, QuvMedia_start_record_playout(b, heard.c_str()));
    ASSERT_EQ(0, QuvMedia_audio_start_send(a));
    ASSERT_TRUE(WaitFor([&] { return Stats(b).rtpPacketsReceived >= 25; }));
    ssrc_ = Stats(a).localSSRC;

    const auto sent0 = Stats(a).rtpPacketsSent;
    const auto received0 = Stats(b).rtpPacketsReceived;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> datagrams{0};
    std::thread flood([&] {
      std::mt19937 random(7);
      // 20,000 datagrams a second, 400 times the far end's stream: unpaced,
      // the flood would fill the socket's buffer faster than any receiver
      // on a loaded machine drains it, and the far end's packets would be
      // lost in the kernel.
      auto due = std::chrono::steady_clock::now();
      for (size_t i = 0; !stop; i = (i + 1) % floods.size()) {
        if (datagrams % 20 == 19) {
          due = std::max(due + std::chrono::milliseconds(1), std::chrono::steady_clock::now());
          std::this_thread::sleep_until(due);
        }
        floods[i](random);
        datagrams.fetch_add(1, std::memory_order_relaxed);
      }
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // The tone of the flood's last half second, still under it.
    const std::vector<int16_t> tail = WavTail(heard, kRate / 2);
    const auto sent = Stats(a).rtpPacketsSent - sent0;
    const auto received = Stats(b).rtpPacketsReceived - received0;
    stop = true;
    flood.join();
    const auto others = Stats(b).rtpPacketsFromOthers;
    std::printf("[flood] %llu datagrams in %d s; %llu of the far end's %llu packets taken, %llu of others dropped\n",
                static_cast<unsigned long long>(datagrams.load()), seconds, static_cast<unsigned long long>(received),
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(others));
    EXPECT_GT(sent, 0u);
    // Nearly all of the far end's packets, and nothing of the others'.
    EXPECT_GE(received * 10, sent * 9);
    EXPECT_LE(received, sent + 5 + static_cast<uint64_t>(admitted * static_cast<double>(datagrams.load())));
    EXPECT_GT(ToneShare(tail, kRate, kToneHz), 0.5);
    // Nine of ten 10 ms blocks carry the far end's tone.
    size_t blocks = 0, tone = 0;
    for (size_t at = 0; at + kRate / 100 <= tail.size(); at += kRate / 100, ++blocks) {
      const std::vector<int16_t> block(tail.begin() + static_cast<long>(at),
                                       tail.begin() + static_cast<long>(at + kRate / 100));
      double power = 0;
      for (int16_t x : block) power += static_cast<double>(x) * x;
      tone += power / static_cast<double>(block.size()) > 1e5 && ToneShare(block, kRate, kToneHz) > 0.5 ? 1 : 0;
    }
    std::printf("[flood] %zu of %zu blocks of 10 ms carry the far end's tone\n", tone, blocks);
    EXPECT_GE(tone * 10, blocks * 9);
    // SRTP's failures are its own; other sources are counted as such.
    if (!srtp) {
      EXPECT_GT(others, 0u);
    }
    EXPECT_EQ(0, QuvMedia_stop_record_playout(b));
  }

  // Through a's own RTP socket: the far end's address.
  void FromFarEnd(const std::vector<uint8_t>& bytes) {
    quvmedia::Part<vantor_rtc::VoEBase> base(quvmedia::Voe());
    base->SendRaw(a_, bytes.data(), static_cast<int>(bytes.size()), false, bRtp_, "127.0.0.1");
  }

  qortest::TempDir dir_;
  uint16_t aRtp_ = 0, bRtp_ = 0;
  int a_ = -1;
  std::atomic<uint32_t> ssrc_{0};
};

// Garbage and a spoofed SSRC from another socket, other SSRCs from the far
// end's socket: the channel keeps to the far end's address and stream.
TEST_F(ReceiveFlood, AVoiceChannelKeepsToItsFarEndsAddressAndStream) {
  Peer other;
  const std::vector<std::function<void(std::mt19937&)>> floods = {
      [&](std::mt19937& r) {
        std::vector<uint8_t> garbage(20 + r() % 180);
        for (uint8_t& c : garbage) c = static_cast<uint8_t>(r());
        other.Send(bRtp_, garbage);
      },
      [&](std::mt19937& r) { other.Send(bRtp_, Rtp(static_cast<uint16_t>(r()), ssrc_, 0, 160, r)); },
      [&](std::mt19937& r) { FromFarEnd(Rtp(static_cast<uint16_t>(r()), r(), 0, 160, r)); },
  };
  Run(false, floods, 3);
}

// Plain RTP: forged packets of the far end's SSRC, with numbers at random,
// from its own address and ports, among garbage and other SSRCs from there.
// Those far from the stream's numbers are dropped and counted; the few near
// them neither move the stream nor make playout skip.
TEST_F(ReceiveFlood, PlainRtpKeepsItsToneAgainstForgedPacketsOfItsSsrcFromTheFarEnd) {
  const std::vector<std::function<void(std::mt19937&)>> floods = {
      [&](std::mt19937& r) { FromFarEnd(Rtp(static_cast<uint16_t>(r()), ssrc_, 0, 160, r)); },
      [&](std::mt19937& r) { FromFarEnd(Rtp(static_cast<uint16_t>(r()), r(), 0, 160, r)); },
      [&](std::mt19937& r) {
        std::vector<uint8_t> garbage(20 + r() % 180);
        for (uint8_t& c : garbage) c = static_cast<uint8_t>(r());
        FromFarEnd(garbage);
      },
  };
  // A hundred or so numbers of 65,536 lie near the stream's.
  Run(false, floods, 3, 1.0 / 300);
}

// Packets of the far end's SSRC from its own socket that fail to
// authenticate, at the flood's rate: each is dropped at the cost of its
// check.
TEST_F(ReceiveFlood, SrtpDropsWhatFailsToAuthenticateCheaply) {
  const std::vector<std::function<void(std::mt19937&)>> floods = {
      [&](std::mt19937& r) { FromFarEnd(Rtp(static_cast<uint16_t>(r()), ssrc_, 0, 170, r)); },
  };
  Run(true, floods, 3);
}

}  // namespace
