// What the NACK tests of a sending channel share: a clock the test moves,
// the far end's generic NACKs (RFC 4585) as bytes, the numbers that reached
// the far end, and a data hook that holds a resend while the test acts.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../ToneSupport.h"
#include "../UdpPeer.h"
#include "rtp_rtcp.h"
#include "webrtc/system_wrappers.h"

namespace nacktest {

using namespace std::chrono_literals;

// The channel's clock: it moves only when the test says.
class TestClock : public vantor_rtc::Clock {
 public:
  int64_t TimeInMilliseconds() override { return us_ / 1000; }
  int64_t TimeInMicroseconds() override { return us_; }
  void Advance(int64_t ms) { us_ += ms * 1000; }

 private:
  std::atomic<int64_t> us_{5000000};
};

inline void Put32(std::vector<uint8_t>* v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v->push_back(static_cast<uint8_t>(x >> s));
}

// A generic NACK with the FCIs as given: (first number, mask of the 16
// after it).
// The far end's SSRC, which its NACKs carry unless a test names another.
constexpr uint32_t kFarSsrc = 0xFA12E5D0u;

inline std::vector<uint8_t> Nack(uint32_t mediaSsrc, const std::vector<std::pair<uint16_t, uint16_t>>& fci,
                                 uint32_t senderSsrc = kFarSsrc) {
  std::vector<uint8_t> v = {0x81, 205, static_cast<uint8_t>((2 + fci.size()) >> 8),
                            static_cast<uint8_t>(2 + fci.size())};
  Put32(&v, senderSsrc);
  Put32(&v, mediaSsrc);
  for (const auto& f : fci) Put32(&v, (uint32_t{f.first} << 16) | f.second);
  return v;
}

inline std::vector<uint8_t> NackOf(uint32_t mediaSsrc, const std::vector<uint16_t>& numbers,
                                   uint32_t senderSsrc = kFarSsrc) {
  std::vector<std::pair<uint16_t, uint16_t>> fci;
  for (uint16_t n : numbers) fci.emplace_back(n, 0);
  return Nack(mediaSsrc, fci, senderSsrc);
}

// Who may have a channel that receives the far end's stream (SSRC
// kFarSsrc) resend: `resent(port, senderSsrc, seq)` hands it a NACK of `seq`
// from 127.0.0.1:port and gives what was resent, `advance(ms)` moves its
// clock, `move(rtcpPort)` is a re-INVITE that gives the far end that RTCP
// port. A stranger (another port, another SSRC) is refused before the far
// end's first report, while the far end talks and after 5 s of its silence;
// a NAT port whose NACK carries the far end's SSRC is taken, as is the far
// end at the address a re-INVITE gives it, at once, and behind NAT there.
template <class Resent, class Advance, class Move>
void RtcpOnlyFromTheFarEnd(Resent resent, Advance advance, Move move, uint16_t farRtcpPort,
                           const std::vector<uint16_t>& sent) {
  ASSERT_GE(sent.size(), 12u);
  const uint16_t stranger = 40001, nat = 40002, moved = 40003, movedNat = 40004;
  const uint32_t strangerSsrc = 0x0BADF00Du;
  EXPECT_EQ(0u, resent(stranger, strangerSsrc, sent[0])) << "before the far end's first report";
  EXPECT_EQ(0u, resent(stranger, strangerSsrc, sent[0])) << "the stranger again";
  EXPECT_EQ(1u, resent(farRtcpPort, kFarSsrc, sent[1])) << "the far end";
  EXPECT_EQ(0u, resent(stranger, strangerSsrc, sent[2])) << "while the far end talks";
  advance(vantor_rtc::kRtcpSourceSilenceMs);
  EXPECT_EQ(0u, resent(stranger, strangerSsrc, sent[3])) << "after 5 s of the far end's silence";
  EXPECT_EQ(1u, resent(nat, kFarSsrc, sent[4])) << "a NAT port carrying the far end's SSRC";
  EXPECT_EQ(0u, resent(stranger, strangerSsrc, sent[5])) << "while the NAT port talks";
  EXPECT_EQ(0u, resent(stranger, kFarSsrc + 1, sent[6])) << "another SSRC";
  EXPECT_EQ(1u, resent(farRtcpPort, kFarSsrc, sent[7])) << "the far end's own address beside the NAT port";
  move(moved);
  EXPECT_EQ(1u, resent(moved, kFarSsrc, sent[8])) << "the far end at its new address";
  EXPECT_EQ(1u, resent(movedNat, kFarSsrc, sent[9])) << "behind NAT at its new address";
  advance(vantor_rtc::kRtcpSourceSilenceMs);
  EXPECT_EQ(0u, resent(stranger, strangerSsrc, sent[10])) << "after 5 s more of silence";
  EXPECT_EQ(1u, resent(moved, strangerSsrc, sent[11])) << "its address, whatever SSRC it names";
}

// The far end's 64 KB datagram: its 17 newest numbers named 16,373 times.
inline std::vector<uint8_t> Flood(uint32_t mediaSsrc, uint16_t newest) {
  return Nack(mediaSsrc, std::vector<std::pair<uint16_t, uint16_t>>(
                             16373, {static_cast<uint16_t>(newest - 16), 0xFFFF}));
}

// The numbers that reached `far`, each once, in their order.
inline std::vector<uint16_t> Arrived(udptest::Peer& far) {
  std::vector<uint16_t> numbers;
  std::set<uint16_t> seen;
  for (const udptest::Packet& p : far.Packets()) {
    if (seen.insert(p.seq()).second) numbers.push_back(p.seq());
  }
  return numbers;
}

// Twenty numbers named twice go again once each; the far end's 64 KB
// datagram has its 17 newest go again; the same datagram from another
// address, nothing. `send(count)` sends that many packets and gives their
// numbers, `resent(from, datagram)` what the channel resent for a datagram
// from `from`. Returns what the far end's datagram had resent.
template <class Send, class Resent>
uint64_t ResendsOnceAndOnlyForTheFarEnd(Send send, Resent resent, udptest::Peer& farRtp, udptest::Peer& farRtcp,
                                        udptest::Peer& stranger, uint32_t ssrc) {
  const std::vector<uint16_t> twenty = send(20);
  EXPECT_EQ(20u, twenty.size());
  std::vector<uint16_t> twice = twenty;
  twice.insert(twice.end(), twenty.begin(), twenty.end());
  EXPECT_EQ(twenty.size(), resent(farRtcp, NackOf(ssrc, twice)));
  EXPECT_TRUE(tonetest::WaitFor([&] { return farRtp.Packets().size() >= 2 * twenty.size(); }));
  for (uint16_t seq : twenty) {
    EXPECT_EQ(2u, farRtp.Count([&](const udptest::Packet& p) { return p.seq() == seq; })) << seq;
  }
  const std::vector<uint8_t> flood = Flood(ssrc, send(480).back());
  EXPECT_EQ(0u, resent(stranger, flood));
  return resent(farRtcp, flood);
}

// What Hook and the test say to each other.
struct Hold {
  std::mutex lock;
  std::condition_variable changed;
  bool armed = false, holding = false, released = false, timedOut = false;
  // Before each test, while no channel has Hook.
  void Reset() { armed = holding = released = timedOut = false; }
  // The test's side: Hook holds the next packet sent, until Release.
  void Arm() {
    std::lock_guard<std::mutex> guard(lock);
    armed = true;
  }
  // False only when no packet came to be held.
  bool AwaitHolding() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, 60s, [&] { return holding; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock);
    released = true;
    changed.notify_all();
  }
};
inline Hold& TheHold() {
  static Hold hold;
  return hold;
}

// The data hook of the channel under test: passes each packet as it is,
// and, once armed, holds the first packet sent until the test has done
// what it does meanwhile.
inline void Hook(int, const uint8_t* payload, int length, uint8_t* out, int* outLength, int direction) {
  std::copy(payload, payload + length, out);
  *outLength = length;
  Hold& h = TheHold();
  std::unique_lock<std::mutex> guard(h.lock);
  if (direction != 1 || !h.armed) return;
  h.armed = false;
  h.holding = true;
  h.changed.notify_all();
  // The limit only ends a test whose other side never comes.
  if (!h.changed.wait_for(guard, 60s, [&] { return h.released; })) h.timedOut = true;
  h.holding = false;
}

}  // namespace nacktest
