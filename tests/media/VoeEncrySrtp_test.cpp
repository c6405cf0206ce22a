// VoeEncrySrtp over libsrtp: suites and keys, protection between a sender's
// and a receiver's object, replays and a peer that begins its numbering
// anew, and that no key text reaches the trace.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "VoeEncrySrtp.h"
#include "qortest_temp_dir.h"

namespace {

using mediatest::HookLines;
using quvmedia::VoeEncrySrtp;

// 30 bytes of key and salt as 40 Base64 characters, with a marker inside.
const char* kKey = "S2V5TWFya2VyWFlaMTIzNDU2Nzg5MGFiY2RlZmdo";
const char* kOtherKey = "T3RoZXJLZXlPdGhlcktleU90aGVyS2V5T3RoZXJL";
const char* kMarker = "S2V5TWFya2Vy";  // part of kKey only

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ssrc, size_t payload) {
  std::vector<uint8_t> b = {0x80, 0, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0, 9};
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(ssrc >> s));
  for (size_t i = 0; i < payload; ++i) b.push_back(static_cast<uint8_t>('A' + i % 26));
  return b;
}

std::vector<uint8_t> Protect(VoeEncrySrtp& srtp, const std::vector<uint8_t>& packet) {
  std::vector<uint8_t> out(packet.size() + vantor_rtc::kEncryptionOverhead);
  int length = 0;
  srtp.encrypt(0, packet.data(), out.data(), static_cast<int>(packet.size()), &length);
  out.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return out;
}

// The plain packet, or empty when it was dropped.
std::vector<uint8_t> Unprotect(VoeEncrySrtp& srtp, const std::vector<uint8_t>& packet) {
  std::vector<uint8_t> out(packet.size() + vantor_rtc::kEncryptionOverhead);
  int length = 0;
  srtp.decrypt(0, packet.data(), out.data(), static_cast<int>(packet.size()), &length);
  out.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return out;
}

// The objects' clock: each packet a far end makes is 20 ms on.
std::atomic<int64_t> g_nowMs{1000000};
int64_t TestNow() { return g_nowMs; }

class Srtp : public ::testing::Test {
 protected:
  void SetUp() override {
    g_nowMs = 1000000;
    quvmedia::SetSrtpClockForTest(&TestNow);
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_init_video());
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    HookLines::Take();
    ASSERT_EQ(0, send_.InitSrtp(0));
    ASSERT_EQ(0, recv_.InitSrtp(0));
  }
  void TearDown() override {
    send_.ShutdownSrtp(0);
    recv_.ShutdownSrtp(0);
    QuvMedia_un_trace();
    mediatest::ResetEngine();
    quvmedia::SetSrtpClockForTest(nullptr);
  }
  size_t Seen(const std::string& part) {
    const auto lines = HookLines::Take();
    kept_.insert(kept_.end(), lines.begin(), lines.end());
    return HookLines::Count(kept_, part);
  }
  qortest::TempDir dir_;
  VoeEncrySrtp send_{1}, recv_{2};
  std::vector<std::string> kept_;
};

TEST_F(Srtp, SuitesAndKeys) {
  EXPECT_EQ(-1, send_.EnableSRTPSend(0, 0, kKey, 1));
  EXPECT_EQ(-1, send_.EnableSRTPSend(0, 7, kKey, 1));
  EXPECT_EQ(2u, Seen("ERROR: NOT SUPPORT!\n"));
  // 44 characters decode to 32 bytes: refused, and no session is left.
  EXPECT_EQ(-1, send_.EnableSRTPSend(0, 1, "MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTIzNDU2Nzg5MDE=", 1));
  EXPECT_EQ(1u, Seen("Key size (33) doesn't match the selected srtp profile (required 30)\n"));
  EXPECT_FALSE(send_.HasSession());
  EXPECT_EQ(-1, send_.EnableSRTPSend(0, 1, std::string(256, 'A').c_str(), 1));
  // Suite 6 authenticates only and takes the empty key.
  EXPECT_EQ(0, send_.EnableSRTPSend(0, 6, "", 1));
  EXPECT_EQ(0, send_.DisableSRTPSend(0));
  EXPECT_FALSE(send_.HasSession());
  for (int suite = 1; suite <= 5; ++suite) {
    const char* key = suite == 3 || suite == 4 ? "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLQ==" : kKey;
    EXPECT_EQ(0, send_.EnableSRTPSend(0, suite, key, 1)) << suite;
    EXPECT_EQ(0, send_.DisableSRTPSend(0));
  }
}

TEST_F(Srtp, ProtectsBetweenTwoObjectsAndDropsWhatDoesNotFit) {
  ASSERT_EQ(0, send_.EnableSRTPSend(0, 1, kKey, 0x1234));
  ASSERT_EQ(0, recv_.EnableSRTPReceive(0, 1, kKey));
  const std::vector<uint8_t> plain = Rtp(1, 0x1234, 160);
  const std::vector<uint8_t> sealed = Protect(send_, plain);
  ASSERT_EQ(plain.size() + 10, sealed.size());
  EXPECT_EQ(std::string::npos, std::string(sealed.begin(), sealed.end()).find("ABCDEFGHIJ"));
  EXPECT_EQ(plain, Unprotect(recv_, sealed));
  // A packet whose first byte is not RTP version 2 goes no further.
  std::vector<uint8_t> zero = sealed;
  zero[0] = 0x00;
  EXPECT_TRUE(Unprotect(recv_, zero).empty());
  EXPECT_EQ(1u, Seen("rtp->version!=2, rtp->version = 0\n"));
  // Another key: every packet dropped.
  VoeEncrySrtp other(3);
  ASSERT_EQ(0, other.EnableSRTPReceive(0, 1, kOtherKey));
  EXPECT_TRUE(Unprotect(other, Protect(send_, Rtp(2, 0x1234, 160))).empty());
  EXPECT_EQ(1u, Seen("VoeEncrySrtp->decrypt srtp_unprotect() failed (7)\n"));
  // RTCP both ways.
  const std::vector<uint8_t> rr = {0x80, 201, 0, 1, 0, 0, 0x12, 0x34};
  std::vector<uint8_t> out(64), back(64);
  int n = 0, m = 0;
  send_.encrypt_rtcp(0, rr.data(), out.data(), static_cast<int>(rr.size()), &n);
  ASSERT_GT(n, 8);
  recv_.decrypt_rtcp(0, out.data(), back.data(), n, &m);
  ASSERT_EQ(8, m);
  back.resize(8);
  EXPECT_EQ(rr, back);

  // One direction off keeps the session for the other; both off free it.
  ASSERT_EQ(0, send_.EnableSRTPReceive(5, 1, kKey));
  EXPECT_EQ(0, send_.DisableSRTPReceive(5));
  EXPECT_TRUE(send_.HasSession());
  EXPECT_EQ(plain.size() + 10, Protect(send_, Rtp(3, 0x1234, 160)).size());
  EXPECT_EQ(0, send_.DisableSRTPSend(0));
  EXPECT_FALSE(send_.HasSession());
  EXPECT_TRUE(Protect(send_, plain).empty());
  EXPECT_EQ(0u, Seen(kMarker));
}

// Two ends of a call, each with its own object for both directions, as a
// channel has: packets of either end numbered from `seq`, each with a time
// stamp and payload of its own, so that a restarted numbering's packets
// differ from the first one's.
struct End {
  explicit End(int32_t id) : srtp(id) {}
  VoeEncrySrtp srtp;
  uint32_t ssrc = 0;
  uint16_t seq = 1;
  uint32_t timestamp = 1000;
  std::vector<uint8_t> Next() {
    std::vector<uint8_t> plain = Rtp(seq++, ssrc, 40);
    for (int i = 0; i < 4; ++i) plain[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
    for (size_t i = 12; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(timestamp * 7 + i);
    timestamp += 160;
    g_nowMs += 20;
    return Protect(srtp, plain);
  }
};

struct Suite {
  int type;
  const char* key;
};
const Suite kSuites[] = {{1, kKey},
                         {4, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLQ=="}};

// `count` of `from`'s packets to `to`; how many it decrypted.
int Deliver(End& from, End& to, int count, std::vector<std::vector<uint8_t>>* sent = nullptr) {
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> packet = from.Next();
    if (sent != nullptr) sent->push_back(packet);
    taken += Unprotect(to.srtp, packet).empty() ? 0 : 1;
  }
  return taken;
}

void Open(End& end, const Suite& suite, uint32_t ssrc) {
  end.ssrc = ssrc;
  ASSERT_EQ(0, end.srtp.InitSrtp(0));
  ASSERT_EQ(0, end.srtp.EnableSRTPReceive(0, suite.type, suite.key));
  ASSERT_EQ(0, end.srtp.EnableSRTPSend(0, suite.type, suite.key, ssrc));
}

// A long call, past the first roll-over of either end's numbering, three
// of the far end's early packets lost on the way: copies of two of its
// early packets amid its stream, or fifty of them while it pauses, are
// dropped and counted, and the call goes on both ways: neither end's
// roll-over counter is lost to a copy. The three lost ones, replayed
// together and then one beside each packet of the stream, are no restart:
// the next 3,000 are all taken. A forged packet with an old number and a
// wrong tag is dropped too.
TEST_F(Srtp, ReplaysAreDroppedAndTheCallGoesOnBothWays) {
  for (const Suite& suite : kSuites) {
    SCOPED_TRACE(suite.type);
    End near(10), far(11);
    Open(near, suite, 0x1111);
    Open(far, suite, 0x2222);
    std::vector<std::vector<uint8_t>> early;
    ASSERT_EQ(160, Deliver(far, near, 160, &early));
    std::vector<std::vector<uint8_t>> lost;
    for (int i = 0; i < 3; ++i) lost.push_back(far.Next());
    early.insert(early.end(), lost.begin(), lost.end());
    ASSERT_EQ(37, Deliver(far, near, 37, &early));
    ASSERT_EQ(69800, Deliver(far, near, 69800));
    ASSERT_EQ(70000, Deliver(near, far, 70000));

    const uint64_t tooOld = near.srtp.TooOldPackets();
    EXPECT_TRUE(Unprotect(near.srtp, early[99]).empty());
    EXPECT_TRUE(Unprotect(near.srtp, early[100]).empty());
    EXPECT_EQ(tooOld + 2, near.srtp.TooOldPackets());
    EXPECT_EQ(3000, Deliver(far, near, 3000));
    EXPECT_EQ(500, Deliver(near, far, 500));

    int lostTaken = 0;
    for (const auto& packet : lost) lostTaken += Unprotect(near.srtp, packet).empty() ? 0 : 1;
    for (const auto& packet : lost) {
      lostTaken += Unprotect(near.srtp, packet).empty() ? 0 : 1;
      EXPECT_EQ(1, Deliver(far, near, 1));
    }
    EXPECT_EQ(0, lostTaken);
    EXPECT_EQ(3000, Deliver(far, near, 3000));
    EXPECT_EQ(0u, near.srtp.Restarts());

    // The far end pauses; fifty of its early packets, in their order.
    int played = 0;
    for (size_t i = 100; i < 150; ++i) played += Unprotect(near.srtp, early[i]).empty() ? 0 : 1;
    EXPECT_EQ(0, played);
    EXPECT_EQ(100, Deliver(far, near, 100));

    if (suite.type != 5) {
      std::vector<uint8_t> forged = far.Next();
      forged[2] = 0;
      forged[3] = 5;
      EXPECT_TRUE(Unprotect(near.srtp, forged).empty());
      EXPECT_EQ(1, Deliver(far, near, 1));
    }
    EXPECT_EQ(0u, near.srtp.Restarts());
    near.srtp.ShutdownSrtp(0);
    far.srtp.ShutdownSrtp(0);
  }
  EXPECT_EQ(0u, Seen(kMarker));
}

// The far end begins its numbering anew under the same key and SSRC (a new
// object, as after its restart): the near end decrypts it again within five
// of its packets. Rows: a restart at its 1,000th packet back to number 1
// (behind, inside the replay window) or to one far ahead, and, past the
// first roll-over, back to 1 (too old) or ahead within the roll-over (the
// old counter makes it fail to authenticate). Copies of the old
// numbering's packets after the restart are none of them taken. Before the
// near end's first
// roll-over the restarted far end decrypts the near end's packets at once;
// past it, its fresh counter cannot, since the near end keeps its own.
TEST_F(Srtp, AFarEndThatBeginsItsNumberingAnewIsDecryptedAgainWithinFivePackets) {
  struct Row {
    const char* name;
    int before;
    uint16_t restartAt;
    bool bothWays;
  };
  const Row rows[] = {{"at 1,000, back to 1", 999, 1, true},
                      {"at 1,000, far ahead", 999, 40000, true},
                      {"past the roll-over, back to 1", 69999, 1, false},
                      {"past the roll-over, ahead", 69999, 20000, false}};
  for (const Suite& suite : kSuites) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(suite.type) + " " + row.name);
      End near(20), far(21);
      Open(near, suite, 0x3333);
      Open(far, suite, 0x4444);
      std::vector<std::vector<uint8_t>> old;
      ASSERT_EQ(row.before, Deliver(far, near, row.before, &old));
      ASSERT_EQ(row.before, Deliver(near, far, row.before));

      End again(22);
      Open(again, suite, 0x4444);
      again.seq = row.restartAt;
      again.timestamp = 777777;
      int first = 0;
      for (int n = 1; n <= 20; ++n) {
        const bool taken = !Unprotect(near.srtp, again.Next()).empty();
        if (taken && first == 0) first = n;
        if (first != 0) EXPECT_TRUE(taken) << n;
      }
      std::printf("[srtp] %s, suite %d: decrypted again from its packet %d (goal: within 5)\n", row.name, suite.type,
                  first);
      EXPECT_GE(first, 1);
      EXPECT_LE(first, 5);
      EXPECT_EQ(100, Deliver(again, near, 100));
      // Copies of the old numbering's packets, in a pause and beside the
      // new one's.
      int copies = 0;
      for (size_t i = 300; i < 500; ++i) copies += Unprotect(near.srtp, old[i]).empty() ? 0 : 1;
      for (size_t i = 500; i < 700; ++i) {
        copies += Unprotect(near.srtp, old[i]).empty() ? 0 : 1;
        EXPECT_EQ(1, Deliver(again, near, 1));
      }
      EXPECT_EQ(0, copies) << "of 400 copies of the old far end's";
      if (row.bothWays) {
        EXPECT_EQ(1, Deliver(near, again, 1));
        EXPECT_EQ(100, Deliver(near, again, 100));
      }
      near.srtp.ShutdownSrtp(0);
      far.srtp.ShutdownSrtp(0);
      again.srtp.ShutdownSrtp(0);
    }
  }
  EXPECT_EQ(0u, Seen(kMarker));
}

}  // namespace
