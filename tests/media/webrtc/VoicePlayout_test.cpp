// The receive side of a voice channel in lock step: packets of a tone,
// encoded by each codec the engine offers, are handed to the channel as
// they would arrive, and 10 ms of playout is taken after each 10 ms of
// audio time, so every figure is counted in samples, never on a clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../UdpPeer.h"
#include "VoeEncrySrtp.h"
#include "audio_codecs.h"
#include "rtp_rtcp.h"
#include "voice_channel.h"

namespace {

using namespace vantor_rtc;

constexpr int kOut = 48000;
constexpr size_t kTick = kOut / 100;

// RMS of each millisecond of `x`.
std::vector<double> MsLevels(const std::vector<int16_t>& x) {
  std::vector<double> out;
  for (size_t at = 0; at + kOut / 1000 <= x.size(); at += kOut / 1000) {
    double sum = 0;
    for (size_t i = at; i < at + kOut / 1000; ++i) sum += static_cast<double>(x[i]) * x[i];
    out.push_back(std::sqrt(sum / (kOut / 1000)));
  }
  return out;
}

// Share of the `hz` component in the mean square of `x`.
double ToneShare(const std::vector<int16_t>& x, double hz) {
  double re = 0, im = 0, total = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / kOut;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
    total += static_cast<double>(x[i]) * x[i];
  }
  const double n = static_cast<double>(x.size());
  return total > 0 ? 2 * (re * re + im * im) / (n * n) / (total / n) : 0;
}

// A sender of one codec: a tone cut into packets with their RTP headers.
class ToneSender {
 public:
  ToneSender(const CodecInst& codec, double hz) : codec_(codec), hz_(hz), encoder_(AudioEncoder::Create(codec)) {}
  int packetMs() const { return codec_.pacsize * 1000 / codec_.plfreq; }
  uint32_t step() const {
    return static_cast<uint32_t>(static_cast<int64_t>(codec_.pacsize) * RtpClockRate(codec_) / codec_.plfreq);
  }
  // The next packet of the tone; its sequence number and timestamp follow
  // the last unless a test moved them.
  std::vector<uint8_t> Next() {
    std::vector<int16_t> pcm(static_cast<size_t>(codec_.pacsize));
    for (int16_t& s : pcm) {
      const double x = 16000 * std::sin(2 * M_PI * hz_ * static_cast<double>(n_++) / codec_.plfreq);
      s = quiet ? 0 : static_cast<int16_t>(x);
    }
    std::vector<uint8_t> packet(1500);
    const size_t h = WriteRtpHeader(packet.data(), false, static_cast<uint8_t>(codec_.pltype), seq, timestamp, ssrc);
    const int length = encoder_->Encode(pcm.data(), packet.data() + h, packet.size() - h);
    packet.resize(h + static_cast<size_t>(length > 0 ? length : 0));
    ++seq;
    timestamp += step();
    return packet;
  }
  uint16_t seq = 4000;
  uint32_t timestamp = 90000;
  uint32_t ssrc = 0x5EED;
  bool quiet = false;  // silence in place of the tone

 private:
  CodecInst codec_;
  double hz_;
  uint64_t n_ = 0;
  std::unique_ptr<AudioEncoder> encoder_;
};

// The receive side's clock: 10 ms a playout tick.
class TickClock : public Clock {
 public:
  int64_t TimeInMilliseconds() override { return us_ / 1000; }
  int64_t TimeInMicroseconds() override { return us_; }
  void Advance(int64_t ms) { us_ += ms * 1000; }

 private:
  std::atomic<int64_t> us_{1000000};
};

// A receiving channel on a port nobody sends to: the test hands it packets.
class Receiver {
 public:
  Receiver() : channel_(7, 4200, &clock_) {
    EXPECT_EQ(0, channel_.SetLocalReceiver(udptest::FreePort(), udptest::FreePort(), false, "127.0.0.1"));
    EXPECT_EQ(0, channel_.StartReceive());
    EXPECT_EQ(0, channel_.SetPlaying(true));
  }
  void Deliver(const std::vector<uint8_t>& packet) { channel_.IncomingRTPPacket(packet.data(), packet.size(), "", 0); }
  ChannelStatistics Statistics() { return channel_.Statistics(); }
  void SetDtmfCallback(DtmfCallback callback) { channel_.SetDtmfCallback(callback); }
  void NewSourceMayStart(uint32_t ssrc) { channel_.NewSourceMayStart(ssrc); }
  // 10 ms of playout, appended to what was played; the clock moves on.
  void Pull() {
    int16_t out[kTick];
    ASSERT_TRUE(channel_.GetPlayout(out, kTick, kOut));
    played.insert(played.end(), out, out + kTick);
    clock_.Advance(10);
  }
  std::vector<int16_t> played;

 private:
  TickClock clock_;
  VoiceChannel channel_;
};

// What happens to the sender's stream at the outage.
enum class Break { kDropped, kPaused, kRestarted };

struct Outage {
  size_t resumeSamples = 0;   // from the first packet after the outage to the tone
  size_t silenceSamples = 0;  // the silent stretch of the playout
  double toneAfter = 0, toneBefore = 0;
  double silenceLevel = 1e9;
};

// Half a second of tone, 1.5 s without packets, then a second of tone.
// The packets of a 10 ms tick are handed over before that tick's playout.
Outage RunOutage(const CodecInst& codec, double hz, Break kind) {
  ToneSender sender(codec, hz);
  Receiver receiver;
  const int ticksPerPacket = sender.packetMs() / 10;
  const int outageTicks = 150;
  Outage result;
  size_t firstAfter = 0;
  for (int tick = 1; tick <= 300; ++tick) {
    const bool inOutage = tick > 50 && tick <= 50 + outageTicks;
    if (tick % ticksPerPacket == 0) {
      if (!inOutage) {
        if (tick > 50 && firstAfter == 0) {
          firstAfter = receiver.played.size();
          if (kind == Break::kPaused) {
            // Nothing was sent, but the audio clock went on.
            sender.timestamp += sender.step() * static_cast<uint32_t>(outageTicks / ticksPerPacket);
          } else if (kind == Break::kRestarted) {
            sender.seq = static_cast<uint16_t>(sender.seq - 20000);
            sender.timestamp += 123456789;
          }
        }
        receiver.Deliver(sender.Next());
      } else if (kind == Break::kDropped) {
        sender.Next();  // sent, and lost on the way
      }
    }
    receiver.Pull();
  }

  const std::vector<double> levels = MsLevels(receiver.played);
  const size_t msAfter = firstAfter / (kOut / 1000);
  size_t toneEnd = 0, toneBack = 0;
  for (size_t ms = msAfter; ms-- > 0;) {
    if (levels[ms] > 2000) {
      toneEnd = ms + 1;
      break;
    }
  }
  for (size_t ms = toneEnd; ms < levels.size(); ++ms) {
    if (levels[ms] > 2000) {
      toneBack = ms;
      break;
    }
  }
  if (toneBack == 0) return result;
  result.resumeSamples = toneBack >= msAfter ? (toneBack - msAfter) * (kOut / 1000) : 0;
  result.silenceSamples = (toneBack - toneEnd) * (kOut / 1000);
  const auto at = [&](size_t ms) { return receiver.played.begin() + static_cast<long>(ms * (kOut / 1000)); };
  result.toneBefore = ToneShare(std::vector<int16_t>(at(toneEnd - 200), at(toneEnd)), hz);
  result.toneAfter = ToneShare(std::vector<int16_t>(at(toneBack + 20), at(toneBack + 220)), hz);
  double silence = 0;
  for (size_t ms = toneEnd + 100; ms < toneEnd + 1000; ++ms) silence = std::max(silence, levels[ms]);
  result.silenceLevel = silence;
  return result;
}

// Every codec the engine offers carries its own tone through an outage of
// 1.5 s: the tone is back within a packet time or two of the first packet
// that follows, and the silence is no longer than the audio that was lost,
// so the channel plays at the delay it had before.
TEST(VoicePlayout, ToneIsBackRightAfterAnOutageForEveryCodec) {
  double hz = 500;
  for (const CodecInst& codec : AudioCodecList()) {
    if (IsFeatureCodec(codec)) continue;
    hz += 70;
    for (Break kind : {Break::kDropped, Break::kPaused, Break::kRestarted}) {
      const char* names[] = {"dropped", "paused", "restarted"};
      SCOPED_TRACE(std::string(codec.plname) + "/" + std::to_string(codec.plfreq) + " " +
                   names[static_cast<int>(kind)] + " tone " + std::to_string(static_cast<int>(hz)));
      const Outage o = RunOutage(codec, hz, kind);
      const size_t packet = static_cast<size_t>(codec.pacsize) * kOut / codec.plfreq;
      EXPECT_LE(o.resumeSamples, 2 * packet);
      EXPECT_LE(o.resumeSamples, static_cast<size_t>(kOut / 10));
      // The silence may end a packet early, never later than the outage.
      EXPECT_LE(o.silenceSamples, 150 * kTick + o.resumeSamples + kTick);
      EXPECT_GE(o.silenceSamples + 2 * packet, 150 * kTick);
      EXPECT_GT(o.toneBefore, 0.5);
      EXPECT_GT(o.toneAfter, 0.5);
      EXPECT_LT(o.silenceLevel, 50.0);
    }
  }
}

// A packet lost now and then costs its own time, never more: the playout
// keeps its place in the stream however many are lost.
TEST(VoicePlayout, SingleLossesDoNotPushThePlayoutBack) {
  const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
  ASSERT_NE(nullptr, pcmu);
  ToneSender sender(*pcmu, 800);
  Receiver receiver;
  size_t lastDelivered = 0;
  for (int tick = 1; tick <= 450; ++tick) {
    if (tick % 2 == 0 && tick <= 400) {
      const std::vector<uint8_t> packet = sender.Next();
      if (tick % 40 != 0) {
        receiver.Deliver(packet);
        lastDelivered = static_cast<size_t>(tick);
      }
    }
    receiver.Pull();
  }
  // Stop sending: what is still queued plays out within a packet or two.
  const std::vector<double> levels = MsLevels(receiver.played);
  size_t lastTone = 0;
  for (size_t ms = 0; ms < levels.size(); ++ms) {
    if (levels[ms] > 2000) lastTone = ms;
  }
  EXPECT_LE(lastTone, lastDelivered * 10 + 40) << lastDelivered;
  EXPECT_GE(lastTone, lastDelivered * 10) << lastDelivered;
}

// Between each two packets of the far end, 200 forged ones with its SSRC,
// numbers, time stamps and payload types at random, come from its address:
// on plain RTP nothing but the number and the time stamp tells them apart.
// None is taken, and the tone plays on through what an honest far end
// does nearest the rules: a sequence wrap, a restart of its sequence (with
// its step or another), a second of lost packets, a pause of a second
// whose time stamps went on, and packets that arrive in reverse order.
TEST(VoicePlayout, AForgedFloodOfTheStreamsSsrcNeitherPlaysNorMovesTheStream) {
  const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
  ASSERT_NE(nullptr, pcmu);
  enum class Event { kWrap, kRestart, kRestartAtAnotherStep, kLoss, kPause, kReorder };
  struct Row {
    const char* name;
    Event event;
    uint64_t waiting;  // packets of a new sequence that wait for the next
  };
  const Row rows[] = {{"wrap", Event::kWrap, 0},   {"restart", Event::kRestart, 1},
                      {"restart at another step", Event::kRestartAtAnotherStep, 2},
                      {"loss", Event::kLoss, 0},   {"pause", Event::kPause, 0},
                      {"reorder", Event::kReorder, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ToneSender sender(*pcmu, 800);
    // The wrap comes after 60 packets.
    if (row.event == Event::kWrap) sender.seq = 65476;
    Receiver receiver;
    std::mt19937 random(11);
    constexpr int kTicks = 400, kEventTick = 150, kGapTicks = 100;
    const bool gap = row.event == Event::kLoss || row.event == Event::kPause;
    uint64_t real = 0, forged = 0;
    std::vector<bool> counted;  // per tick: its playout is expected to carry the tone
    std::vector<std::vector<uint8_t>> held;
    auto deliver = [&](const std::vector<uint8_t>& packet) {
      receiver.Deliver(packet);
      ++real;
    };
    for (int tick = 1; tick <= kTicks; ++tick) {
      const bool inGap = gap && tick > kEventTick && tick <= kEventTick + kGapTicks;
      if (tick % 2 == 0) {
        if (tick == kEventTick && (row.event == Event::kRestart || row.event == Event::kRestartAtAnotherStep)) {
          sender.seq = static_cast<uint16_t>(sender.seq - 20000);
          sender.timestamp += 123456789;
        }
        if (row.event == Event::kRestartAtAnotherStep && tick >= kEventTick) sender.timestamp += sender.step();
        if (row.event == Event::kPause && inGap) {
          sender.timestamp += sender.step();  // nothing sent, the clock goes on
        } else {
          const std::vector<uint8_t> packet = sender.Next();
          if (row.event == Event::kReorder && tick > 10) {
            // Four at a time, each group the wrong way round.
            held.push_back(packet);
            if (held.size() == 4) {
              for (auto p = held.rbegin(); p != held.rend(); ++p) deliver(*p);
              held.clear();
            }
          } else if (!inGap) {
            deliver(packet);
          }
        }
        for (int i = 0; i < 200; ++i) {
          std::vector<uint8_t> fake(12 + 160);
          WriteRtpHeader(fake.data(), false, static_cast<uint8_t>(random() & 0x7F), static_cast<uint16_t>(random()),
                         random(), 0x5EED);
          for (size_t b = 12; b < fake.size(); ++b) fake[b] = static_cast<uint8_t>(random());
          receiver.Deliver(fake);
          ++forged;
        }
      }
      receiver.Pull();
      // The first 100 ms fill the buffer; after a break the tone may take a
      // few packets to come back; groups in reverse come 60 ms late.
      const bool settling = tick <= 10 || (row.event == Event::kReorder && tick <= 20) ||
                            (row.event != Event::kWrap && row.event != Event::kReorder && tick >= kEventTick &&
                             tick < kEventTick + (gap ? kGapTicks : 0) + 8);
      counted.push_back(!settling);
    }
    size_t blocks = 0, tone = 0;
    for (size_t t = 0; t < counted.size(); ++t) {
      if (!counted[t]) continue;
      const std::vector<int16_t> block(receiver.played.begin() + static_cast<long>(t * kTick),
                                       receiver.played.begin() + static_cast<long>((t + 1) * kTick));
      double power = 0;
      for (int16_t x : block) power += static_cast<double>(x) * x;
      ++blocks;
      tone += power / kTick > 1e6 && ToneShare(block, 800) > 0.5 ? 1 : 0;
    }
    EXPECT_GE(tone * 100, blocks * 97) << tone << " of " << blocks;
    const ChannelStatistics stats = receiver.Statistics();
    // Every packet of the far end is taken and no forged one; at a restart
    // the first packets of the new sequence only wait for the next.
    EXPECT_EQ(real - row.waiting, stats.rtpPacketsReceived);
    EXPECT_EQ(forged + row.waiting, stats.rtpPacketsFromOthers);
  }
}

std::string& Keys() {
  static std::string keys;
  return keys;
}
void OnKey(int, char key) { Keys().push_back(key); }

// Telephone events as a far end sends them among its audio: an event keeps
// the time stamp of its start, every 50 ms and three times at its end,
// while the audio's goes on. Every digit is told once, also where the
// event's first packet was lost; 200 forged events a packet (random
// numbers and time stamps) tell nothing.
TEST(VoicePlayout, TelephoneEventsAmongTheAudioAreToldOnceEachThoughTheirFirstPacketIsLost) {
  const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
  ASSERT_NE(nullptr, pcmu);
  Keys().clear();
  ToneSender sender(*pcmu, 800);
  Receiver receiver;
  receiver.SetDtmfCallback(&OnKey);
  std::mt19937 random(5);
  const std::string digits = "159#*0";
  auto event = [&](int code, uint32_t start, bool end, bool lost) {
    std::vector<uint8_t> p(16);
    WriteRtpHeader(p.data(), false, 106, sender.seq++, start, 0x5EED);
    p[12] = static_cast<uint8_t>(code);
    p[13] = static_cast<uint8_t>((end ? 0x80 : 0) | 10);
    p[15] = 160;
    if (!lost) receiver.Deliver(p);
  };
  size_t next = 0;
  int code = -1, startTick = 0;
  uint32_t start = 0;
  for (int tick = 1; tick <= 400; ++tick) {
    if (code < 0 && next < digits.size() && tick % 40 == 0) {
      const char key = digits[next];
      code = key == '*' ? 10 : key == '#' ? 11 : key - '0';
      start = sender.timestamp;
      startTick = tick;
      // Every other digit's first packet is lost.
      event(code, start, false, next % 2 == 1);
      ++next;
    } else if (code >= 0 && (tick - startTick) % 5 == 0) {
      const bool end = tick - startTick >= 15;
      for (int i = 0; i < (end ? 3 : 1); ++i) event(code, start, end, false);
      if (end) code = -1;
    }
    if (tick % 2 == 0) {
      receiver.Deliver(sender.Next());
      for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> fake(16);
        WriteRtpHeader(fake.data(), false, 106, static_cast<uint16_t>(random()), random(), 0x5EED);
        fake[12] = static_cast<uint8_t>(random() % 16);
        receiver.Deliver(fake);
      }
    }
    receiver.Pull();
  }
  EXPECT_EQ(digits, Keys());
}

// Share of the 10 ms blocks from `fromTick` on that carry the tone.
double ToneBlocks(const std::vector<int16_t>& played, size_t fromTick, double hz) {
  size_t blocks = 0, tone = 0;
  for (size_t t = fromTick; (t + 1) * kTick <= played.size(); ++t, ++blocks) {
    const std::vector<int16_t> block(played.begin() + static_cast<long>(t * kTick),
                                     played.begin() + static_cast<long>((t + 1) * kTick));
    double power = 0;
    for (int16_t x : block) power += static_cast<double>(x) * x;
    tone += power / kTick > 1e6 && ToneShare(block, hz) > 0.5 ? 1 : 0;
  }
  return blocks > 0 ? static_cast<double>(tone) / static_cast<double>(blocks) : 0;
}

// Half a second of tone, then a re-INVITE, after which the call layer tells
// the channel that a new source may start, and the same tone under another
// SSRC, numbering and time stamps, after a pause or none, of the same codec
// or of another with a shorter packet: at most 60 ms of its audio is
// refused, and the tone plays on. Where the SDP names the new SSRC, none
// is. A forged source that follows in order beside the live stream after
// the same re-INVITE is refused throughout, and the stream's tone plays.
TEST(VoicePlayout, ANewSourceAfterAReinviteIsHeardWithinThreePackets) {
  const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
  const CodecInst* l16 = FindAudioCodec("L16", 8000);
  ASSERT_NE(nullptr, pcmu);
  ASSERT_NE(nullptr, l16);
  struct Row {
    const char* name;
    int pauseTicks;
    bool named;
    bool forgedBesideLive;
    const CodecInst* codec;
  };
  const Row rows[] = {{"no pause", 0, false, false, pcmu},
                      {"a pause of 100 ms", 10, false, false, pcmu},
                      {"a pause of 300 ms", 30, false, false, pcmu},
                      {"a pause of 600 ms", 60, false, false, pcmu},
                      {"another codec of 10 ms packets, no pause", 0, false, false, l16},
                      {"the SDP names it", 0, true, false, pcmu},
                      {"forged beside the live stream", 0, false, true, pcmu}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ToneSender sender(*pcmu, 800);
    ToneSender other(*row.codec, 800);
    other.ssrc = 0xBEEF;
    other.seq = 31000;
    other.timestamp = 123456789;
    Receiver receiver;
    constexpr int kSwitchTick = 50, kTicks = 200;
    int otherSent = 0;
    for (int tick = 1; tick <= kTicks; ++tick) {
      if (tick == kSwitchTick) receiver.NewSourceMayStart(row.named ? other.ssrc : 0);
      const bool after = tick > kSwitchTick + row.pauseTicks;
      if (tick % 2 == 0 && (tick <= kSwitchTick || row.forgedBesideLive)) receiver.Deliver(sender.Next());
      if (after && tick % (other.packetMs() / 10) == 0) {
        receiver.Deliver(other.Next());
        ++otherSent;
      }
      receiver.Pull();
    }
    const ChannelStatistics stats = receiver.Statistics();
    const double tone = ToneBlocks(receiver.played, kSwitchTick + row.pauseTicks + 10, 800);
    std::printf("[voice] new source, %s: %llu of its packets refused, tone in %.0f %% after\n", row.name,
                static_cast<unsigned long long>(stats.rtpPacketsFromOthers), 100 * tone);
    if (row.forgedBesideLive) {
      EXPECT_EQ(static_cast<uint64_t>(otherSent), stats.rtpPacketsFromOthers);
      EXPECT_EQ(0x5EEDu, stats.remoteSSRC);
    } else {
      EXPECT_LE(stats.rtpPacketsFromOthers * static_cast<uint64_t>(other.packetMs()), row.named ? 0u : 60u);
      EXPECT_EQ(other.ssrc, stats.remoteSSRC);
    }
    EXPECT_GE(tone, 0.97);
  }
}

// After a re-INVITE that names no SSRC, a second source sends bursts of one
// to five packets that follow each other in number and time stamp into
// each gap of the live stream, 10 ms after each of its packets: every one
// of them is refused and the far end's tone plays on. Where the far end
// holds and takes the call back keeping its SSRC, each re-INVITE telling of
// a new source, its tone is back after the hold, and the same bursts once
// it has gone on for half a second are refused.
TEST(VoicePlayout, ASecondSourceBesideTheLiveStreamIsRefusedInEveryBurstPattern) {
  const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
  ASSERT_NE(nullptr, pcmu);
  struct Row {
    int burst;
    bool hold;  // the far end holds at the re-INVITE and takes the call back 600 ms on
  };
  const Row rows[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {3, true}, {5, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "bursts of " << row.burst << (row.hold ? " after a hold" : ""));
    ToneSender sender(*pcmu, 800);
    ToneSender forger(*pcmu, 1200);
    forger.ssrc = 0xBAD;
    forger.seq = 17000;
    forger.timestamp = 555555;
    Receiver receiver;
    constexpr int kReinviteTick = 50, kUnholdTick = 110, kTicks = 300;
    const int forgedFrom = row.hold ? kUnholdTick + 50 : kReinviteTick;
    int forged = 0;
    for (int tick = 1; tick <= kTicks; ++tick) {
      if (tick == kReinviteTick || (row.hold && tick == kUnholdTick)) receiver.NewSourceMayStart(0);
      const bool held = row.hold && tick > kReinviteTick && tick < kUnholdTick;
      if (tick % 2 == 0) {
        if (!held) {
          receiver.Deliver(sender.Next());
        } else {
          sender.timestamp += sender.step();  // the far end's audio clock goes on
        }
      } else if (tick > forgedFrom) {
        for (int i = 0; i < row.burst; ++i, ++forged) receiver.Deliver(forger.Next());
      }
      receiver.Pull();
    }
    const ChannelStatistics stats = receiver.Statistics();
    const double tone = ToneBlocks(receiver.played, (row.hold ? kUnholdTick : kReinviteTick) + 10, 800);
    std::printf("[voice] bursts of %d beside the stream%s: %llu of %d refused, the far end's tone in %.1f %%\n",
                row.burst, row.hold ? " after a hold" : "", static_cast<unsigned long long>(stats.rtpPacketsFromOthers),
                forged, 100 * tone);
    EXPECT_EQ(static_cast<uint64_t>(forged), stats.rtpPacketsFromOthers);
    EXPECT_EQ(0x5EEDu, stats.remoteSSRC);
    EXPECT_GE(tone, 0.97);
  }
}

// Talk spurts of 13 packets parted by silences of 40 ms, 300 ms and a
// second (nothing sent, the time stamps go on): the last packet of each
// spurt arrives after the first of the next. All 52 are taken.
TEST(VoicePlayout, TheEndOfATalkSpurtArrivingAfterTheNextOneBeginsIsTaken) {
  const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
  ASSERT_NE(nullptr, pcmu);
  ToneSender sender(*pcmu, 800);
  Receiver receiver;
  const int silenceMs[] = {40, 300, 1000};
  // Each packet with the tick it arrives at, in the order of arrival.
  std::vector<std::pair<int, std::vector<uint8_t>>> arrivals;
  int tick = 2;
  for (int spurt = 0; spurt < 4; ++spurt) {
    for (int i = 0; i < 13; ++i, tick += 2) arrivals.emplace_back(tick, sender.Next());
    if (spurt == 3) break;
    tick += silenceMs[spurt] / 10;
    sender.timestamp += static_cast<uint32_t>(silenceMs[spurt] * 8);
  }
  for (int spurt = 0; spurt < 3; ++spurt) {
    auto& last = arrivals[static_cast<size_t>(13 * spurt + 12)];
    last.first = arrivals[static_cast<size_t>(13 * spurt + 13)].first;
    std::swap(last, arrivals[static_cast<size_t>(13 * spurt + 13)]);
  }
  size_t next = 0;
  for (int t = 1; t <= tick + 20; ++t) {
    for (; next < arrivals.size() && arrivals[next].first == t; ++next) receiver.Deliver(arrivals[next].second);
    receiver.Pull();
  }
  const uint64_t taken = receiver.Statistics().rtpPacketsReceived;
  std::printf("[voice] talk-spurt ends: %llu of 52 taken\n", static_cast<unsigned long long>(taken));
  EXPECT_EQ(52u, taken);
}

// A far end's talk in rounds of 200 ms of silence and 200 ms of tone
// (PCMU, 20 ms packets), packet k handed over at the tick `arrival(k)`
// gives it, never before the one ahead of it. Each round's delay is the
// time from the start of the tick that brought its first tone packet to the
// tone's onset in the playout: 0 where the channel plays a packet at the
// first period after it came. `gaps` counts the milliseconds of silence in
// the middle of a played tone.
struct TalkRounds {
  std::vector<int> startTicks;
  std::vector<int> delayMs;
  int gaps = 0;
};

constexpr int kRoundPackets = 20;

TalkRounds RunTalk(int packets, const std::function<int(int)>& arrival) {
  TalkRounds result;
  const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
  EXPECT_NE(nullptr, pcmu);
  if (pcmu == nullptr) return result;
  ToneSender sender(*pcmu, 800);
  Receiver receiver;
  std::vector<int> at(static_cast<size_t>(packets));
  for (int k = 0, last = 1; k < packets; ++k) last = at[static_cast<size_t>(k)] = std::max(last, arrival(k));
  int k = 0;
  for (int tick = 1; tick <= at.back() + 40; ++tick) {
    for (; k < packets && at[static_cast<size_t>(k)] == tick; ++k) {
      sender.quiet = k % kRoundPackets < kRoundPackets / 2;
      if (k % kRoundPackets == kRoundPackets / 2) result.startTicks.push_back(tick);
      receiver.Deliver(sender.Next());
    }
    receiver.Pull();
  }
  const std::vector<double> levels = MsLevels(receiver.played);
  for (int start : result.startTicks) {
    int delay = -1;
    for (size_t ms = static_cast<size_t>(start - 1) * 10; ms < levels.size(); ++ms) {
      if (levels[ms] > 2000 && (ms == 0 || levels[ms - 1] <= 2000)) {
        delay = static_cast<int>(ms) - (start - 1) * 10;
        break;
      }
    }
    result.delayMs.push_back(delay);
    if (delay < 0) continue;
    // The tone's middle: 20 ms in from either end.
    const size_t onset = static_cast<size_t>((start - 1) * 10 + delay);
    for (size_t ms = onset + 20; ms < onset + 180 && ms < levels.size(); ++ms) result.gaps += levels[ms] < 2000 ? 1 : 0;
  }
  return result;
}

// Packets on time, packet k due at tick 2k + 2.
int OnTime(int k) { return 2 * k + 2; }
// Two seconds: a second of surplus, the give-back and a round.
constexpr int kSettlePackets = 100;

// After a spell of late packets, a burst at the start or a far end whose
// clock runs fast, the channel holds audio it no longer needs: a period or
// more played later than the packets allow. It gives that back within a
// few seconds (within two of a single spell), and from then on each round
// plays at the first period after its packet came, as before the spell. A far end whose clock runs slow
// starves the playout now and then, and nothing is given back that it
// needs.
TEST(VoicePlayout, AfterABusySpellThePlayoutReturnsToTheFirstPeriodAfterEachPacket) {
  struct Row {
    std::string name;
    std::function<int(int)> arrival;
    int settledFromPacket;  // rounds from this packet on play at their floor
  };
  std::vector<Row> rows = {
      {"on time", OnTime, 0},
      {"one packet 10 ms late", [](int k) { return OnTime(k) + (k == 150 ? 1 : 0); }, 150 + kSettlePackets},
      {"one packet 50 ms late", [](int k) { return OnTime(k) + (k == 150 ? 5 : 0); }, 150 + kSettlePackets},
      {"a burst at the start: the first half second at once", [](int k) { return k < 25 ? 50 : OnTime(k); },
       25 + kSettlePackets},
      // The span the recurring late packets lengthened is given back too.
      {"a packet 20 ms late every 1.2 s for 12 s", [](int k) { return OnTime(k) + (k < 600 && k % 60 == 15 ? 2 : 0); },
       600 + 2 * kSettlePackets},
      // 0.5 % fast: a period more every second; it never stays long.
      {"a fast far-end clock", [](int k) { return (2 * k + 2) * 995 / 1000 + 1; }, 0},
      {"a slow far-end clock", [](int k) { return (2 * k + 2) * 1005 / 1000; }, 0},
  };
  // A busy second: each packet 0 to 30 ms late, at random.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    auto late = std::make_shared<std::vector<int>>(50);
    std::mt19937 random(seed);
    for (int& l : *late) l = static_cast<int>(random() % 4);
    rows.push_back({"a busy second, seed " + std::to_string(seed),
                    [late](int k) { return OnTime(k) + (k >= 150 && k < 200 ? (*late)[static_cast<size_t>(k - 150)] : 0); },
                    200 + kSettlePackets});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TalkRounds talk = RunTalk(1000, row.arrival);
    std::string delays;
    for (int d : talk.delayMs) delays += " " + std::to_string(d);
    std::printf("[voice] %s: round delays (ms)%s\n", row.name.c_str(), delays.c_str());
    ASSERT_EQ(talk.startTicks.size(), talk.delayMs.size());
    const bool fast = row.name == "a fast far-end clock";
    for (size_t r = 0; r < talk.delayMs.size(); ++r) {
      const int packet = static_cast<int>(r) * kRoundPackets + kRoundPackets / 2;
      EXPECT_GE(talk.delayMs[r], 0) << "round " << r;
      if (fast) {
        EXPECT_LE(talk.delayMs[r], 20) << "round " << r;
      } else if (packet >= row.settledFromPacket) {
        EXPECT_EQ(0, talk.delayMs[r]) << "round " << r;
      }
    }
    // Cut out within the tone, the audio fades across the cut.
    if (fast) {
      EXPECT_EQ(0, talk.gaps);
    }
  }
}

// A packet 20 ms late again and again (mid-tone), every 1.2 s or every
// 3.2 s, for 40 s: once the periods given back after the first ones were
// wanted again, the channel keeps them, and from then on a late packet
// costs nothing, as without giving back (which costs only the first).
TEST(VoicePlayout, LatePacketsThatRecurKeepThePeriodsTheyCostAfterAFew) {
  for (int every : {60, 160}) {
    SCOPED_TRACE(every);
    const TalkRounds talk = RunTalk(2000, [every](int k) { return OnTime(k) + (k % every == 15 ? 2 : 0); });
    const int late = (2000 - 15 + every - 1) / every;
    std::printf("[voice] a packet 20 ms late every %d ms: %d ms of gaps for %d late packets\n", every * 20, talk.gaps,
                late);
    EXPECT_LE(talk.gaps, 3 * 20);
    ASSERT_GE(talk.delayMs.size(), 20u);
    for (size_t r = talk.delayMs.size() - 20; r < talk.delayMs.size(); ++r) {
      EXPECT_EQ(20, talk.delayMs[r]) << "round " << r;
    }
  }
}

// A call under SRTP: the far end's packets, protected by its own object,
// reach a receiving and sending channel in lock step; what the channel
// sends goes through a transport of the test's to the far end's object.
class SrtpFarEnd : public Transport {
 public:
  SrtpFarEnd(int suite, const char* key) : srtp_(31) {
    srtp_.InitSrtp(0);
    srtp_.EnableSRTPSend(0, suite, key, 0x5EED);
    srtp_.EnableSRTPReceive(0, suite, key);
  }
  ~SrtpFarEnd() override { srtp_.ShutdownSrtp(0); }
  std::vector<uint8_t> Protect(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> out(plain.size() + kEncryptionOverhead);
    int length = 0;
    srtp_.encrypt(0, plain.data(), out.data(), static_cast<int>(plain.size()), &length);
    out.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return out;
  }
  int SendPacket(int, const void* data, size_t length) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (length >= 12) lastSeq = (bytes[2] << 8) | bytes[3];
    std::vector<uint8_t> out(length + kEncryptionOverhead);
    int plain = 0;
    srtp_.decrypt(0, static_cast<const uint8_t*>(data), out.data(), static_cast<int>(length), &plain);
    decrypted += plain > 0 ? 1 : 0;
    return static_cast<int>(length);
  }
  int SendRTCPPacket(int, const void*, size_t length) override { return static_cast<int>(length); }
  uint64_t decrypted = 0;
  int lastSeq = -1;  // of the channel's last packet

 private:
  quvmedia::VoeEncrySrtp srtp_;
};

// 70,000 packets of the far end (past its first roll-over), three early
// ones lost on the way, while the channel sends as many: copies of two
// early packets amid the stream are dropped, the next 3,000 are all taken
// and the far end decrypts the channel's next 500; the three lost ones,
// replayed together amid the stream, are no restart: the next 3,000 are
// all taken; fifty copies during a pause are none of them taken.
TickClock* g_srtpClock = nullptr;
int64_t SrtpNow() { return g_srtpClock->TimeInMilliseconds(); }

// SRTP runs on `clock` until the guard goes, however the test leaves.
struct SrtpClockOf {
  explicit SrtpClockOf(TickClock* clock) {
    g_srtpClock = clock;
    quvmedia::SetSrtpClockForTest(&SrtpNow);
  }
  ~SrtpClockOf() {
    quvmedia::SetSrtpClockForTest(nullptr);
    g_srtpClock = nullptr;
  }
};

TEST(VoicePlayout, SrtpCopiesAreDroppedAndTheCallGoesOnBothWays) {
  quvmedia::InstallVoeEncrySrtp();
  const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
  ASSERT_NE(nullptr, pcmu);
  struct Suite {
    int type;
    const char* key;
  };
  const Suite suites[] = {{1, "S2V5TWFya2VyWFlaMTIzNDU2Nzg5MGFiY2RlZmdo"},
                          {4, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLQ=="}};
  for (const Suite& suite : suites) {
    SCOPED_TRACE(suite.type);
    TickClock clock;
    const SrtpClockOf srtpClock(&clock);
    // The far end outlives the channel that sends through it.
    auto far = std::make_unique<SrtpFarEnd>(suite.type, suite.key);
    VoiceChannel channel(9, 4300, &clock);
    ASSERT_EQ(0, channel.SetLocalReceiver(udptest::FreePort(), udptest::FreePort(), false, "127.0.0.1"));
    ASSERT_EQ(0, channel.StartReceive());
    ASSERT_EQ(0, channel.SetPlaying(true));
    ASSERT_EQ(0, channel.InitSrtp().code);
    ASSERT_EQ(0, channel.EnableSrtpReceive(suite.type, suite.key).code);
    ASSERT_EQ(0, channel.EnableSrtpSend(suite.type, suite.key).code);
    channel.SetExternalTransport(far.get());
    ASSERT_EQ(0, channel.SetSendCodec(*pcmu));
    ASSERT_EQ(0, channel.SetSending(true));
    ToneSender sender(*pcmu, 800);
    std::vector<int16_t> mic(480, 1200), out(960);
    std::vector<std::vector<uint8_t>> early;
    auto step = [&](bool deliver) {
      const std::vector<uint8_t> packet = far->Protect(sender.Next());
      if (early.size() < 200) early.push_back(packet);
      if (deliver) channel.IncomingRTPPacket(packet.data(), packet.size(), "", 0);
      for (int i = 0; i < 2; ++i) channel.SendAudio(mic.data(), mic.size(), 48000, mic.data(), mic.size(), 48000);
      channel.GetPlayout(out.data(), out.size(), 48000);
      clock.Advance(20);
    };
    auto taken = [&] { return channel.Statistics().rtpPacketsReceived; };
    const size_t lost[] = {160, 161, 162};
    for (size_t i = 0; i < 70000; ++i) step(std::find(std::begin(lost), std::end(lost), i) == std::end(lost));
    ASSERT_EQ(69997u, taken());
    ASSERT_EQ(70000u, far->decrypted);

    for (size_t i : {size_t{99}, size_t{100}}) channel.IncomingRTPPacket(early[i].data(), early[i].size(), "", 0);
    EXPECT_EQ(69997u, taken());
    for (int i = 0; i < 3000; ++i) step(true);
    const uint64_t afterCopies = taken(), farAfterCopies = far->decrypted;
    EXPECT_EQ(72997u, afterCopies);
    EXPECT_EQ(73000u, farAfterCopies);

    for (size_t i : lost) channel.IncomingRTPPacket(early[i].data(), early[i].size(), "", 0);
    for (int i = 0; i < 3000; ++i) step(true);
    const uint64_t afterLost = taken();
    EXPECT_EQ(afterCopies + 3000, afterLost);

    // A pause: the far end sends nothing, fifty of its early packets come.
    for (size_t i = 100; i < 150; ++i) {
      channel.IncomingRTPPacket(early[i].data(), early[i].size(), "", 0);
      channel.GetPlayout(out.data(), out.size(), 48000);
      clock.Advance(20);
    }
    const uint64_t afterPause = taken();
    EXPECT_EQ(afterLost, afterPause);
    for (int i = 0; i < 100; ++i) step(true);
    EXPECT_EQ(afterLost + 100, taken());

    std::printf("[srtp] channel, suite %d: %llu of 3,000 taken after two copies, the far end decrypted %llu of "
                "the channel's next 3,000 (goal: all, and at least 500); %llu of 3,000 taken after three lost "
                "packets replayed; %llu of 50 copies taken in a pause\n",
                suite.type, static_cast<unsigned long long>(afterCopies - 69997),
                static_cast<unsigned long long>(farAfterCopies - 70000),
                static_cast<unsigned long long>(afterLost - afterCopies),
                static_cast<unsigned long long>(afterPause - afterLost));
    channel.SetExternalTransport(nullptr);
    channel.ShutdownSrtp();
  }
}

// A call under SRTP whose far end restarts at its 1,000th packet (a new
// object, the same key) with its numbering from 1 again: the channel takes
// it again within five of its packets, and the restarted far end decrypts
// the channel's packets at once. The channel's packets before the restart
// stay within its first roll-over (its number is random): a far end that
// restarts after it cannot decrypt the channel, whose key stream is spent.
// Then copies of the old far end's packets, ahead of the new numbering:
// 200 in a pause and 200 amid the stream, none of them taken.
TEST(VoicePlayout, ARestartedSrtpFarEndIsHeardAgainWithinFivePacketsBothWays) {
  quvmedia::InstallVoeEncrySrtp();
  const CodecInst* pcmu = FindAudioCodec("PCMU", 8000);
  ASSERT_NE(nullptr, pcmu);
  const char* key = "S2V5TWFya2VyWFlaMTIzNDU2Nzg5MGFiY2RlZmdo";
  TickClock clock;
  const SrtpClockOf srtpClock(&clock);
  // The far ends outlive the channel that sends through them.
  auto far = std::make_unique<SrtpFarEnd>(1, key);
  std::unique_ptr<SrtpFarEnd> restarted;
  VoiceChannel channel(10, 4300, &clock);
  ASSERT_EQ(0, channel.SetLocalReceiver(udptest::FreePort(), udptest::FreePort(), false, "127.0.0.1"));
  ASSERT_EQ(0, channel.StartReceive());
  ASSERT_EQ(0, channel.SetPlaying(true));
  ASSERT_EQ(0, channel.InitSrtp().code);
  ASSERT_EQ(0, channel.EnableSrtpReceive(1, key).code);
  ASSERT_EQ(0, channel.EnableSrtpSend(1, key).code);
  channel.SetExternalTransport(far.get());
  ASSERT_EQ(0, channel.SetSendCodec(*pcmu));
  ASSERT_EQ(0, channel.SetSending(true));
  ToneSender sender(*pcmu, 800);
  sender.seq = 1;
  std::vector<int16_t> mic(480, 1200), out(960);
  std::vector<std::vector<uint8_t>> old;
  auto pull = [&] {
    channel.GetPlayout(out.data(), out.size(), 48000);
    clock.Advance(20);
  };
  // `channelSends`: the channel sends a packet in this step.
  auto step = [&](bool channelSends) {
    const std::vector<uint8_t> packet = far->Protect(sender.Next());
    if (!restarted) old.push_back(packet);
    channel.IncomingRTPPacket(packet.data(), packet.size(), "", 0);
    for (int i = 0; channelSends && i < 2; ++i) {
      channel.SendAudio(mic.data(), mic.size(), 48000, mic.data(), mic.size(), 48000);
    }
    pull();
  };
  auto taken = [&] { return channel.Statistics().rtpPacketsReceived; };
  uint64_t channelSent = 0;
  for (int i = 0; i < 999; ++i) {
    // Its next packet is numbered before the wrap.
    const bool sends = far->lastSeq < 65534;
    step(sends);
    channelSent += sends ? 1 : 0;
  }
  ASSERT_EQ(999u, taken());
  ASSERT_EQ(channelSent, far->decrypted);
  ASSERT_GE(channelSent, 1u);

  restarted = std::make_unique<SrtpFarEnd>(1, key);
  channel.SetExternalTransport(restarted.get());
  far = std::move(restarted);
  sender.seq = 1;
  sender.timestamp = 7777777;
  int first = 0, firstDecrypted = 0;
  for (int n = 1; n <= 20; ++n) {
    step(true);
    if (first == 0 && taken() > 999u) first = n;
    if (firstDecrypted == 0 && far->decrypted > 0) firstDecrypted = n;
  }
  const uint64_t afterRestart = taken();
  for (size_t i = 100; i < 300; ++i) {
    channel.IncomingRTPPacket(old[i].data(), old[i].size(), "", 0);
    pull();
  }
  const uint64_t afterPause = taken();
  for (size_t i = 300; i < 500; ++i) {
    channel.IncomingRTPPacket(old[i].data(), old[i].size(), "", 0);
    step(true);
  }
  const uint64_t amid = taken() - afterPause;
  std::printf("[srtp] channel: a far end restarted at its 1,000th packet taken again from its packet %d, and it "
              "decrypts the channel's from the channel's packet %d (goal: within 5 both ways); of the old far "
              "end's copies %llu of 200 taken in a pause, %llu of 200 amid the stream\n",
              first, firstDecrypted, static_cast<unsigned long long>(afterPause - afterRestart),
              static_cast<unsigned long long>(amid - 200));
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 5);
  EXPECT_EQ(999u + 21 - static_cast<uint64_t>(first), afterRestart);
  EXPECT_EQ(firstDecrypted, 1);
  EXPECT_EQ(afterRestart, afterPause);
  EXPECT_EQ(200u, amid);
  EXPECT_EQ(220u, far->decrypted);
  channel.SetExternalTransport(nullptr);
  channel.ShutdownSrtp();
}

}  // namespace
