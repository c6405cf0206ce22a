// VoeEncrySrtp over libsrtp: suites and keys, protection between a sender's
// and a receiver's object, the replay window and re-keying after a restart
// of the peer, and that no key text reaches the trace.
#include <gtest/gtest.h>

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

class Srtp : public ::testing::Test {
 protected:
  void SetUp() override {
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

TEST_F(Srtp, ARestartedPeerIsFollowedButAForgedOldPacketResetsNothing) {
  ASSERT_EQ(0, recv_.EnableSRTPReceive(4, 1, kKey));
  ASSERT_EQ(0, recv_.EnableSRTPSend(4, 1, kKey, 0x5555));
  ASSERT_EQ(0, send_.EnableSRTPSend(0, 1, kKey, 0x1234));
  uint16_t seq = 1;
  for (; seq <= 1100; ++seq) ASSERT_FALSE(Unprotect(recv_, Protect(send_, Rtp(seq, 0x1234, 20))).empty()) << seq;
  Seen("");
  const size_t rekeys = Seen("EnableSRTPReceive channel = 4;crypt_type = 1;");
  const size_t sendRekeys = Seen("EnableSRTPSend channel = 4;crypt_type = 1;");

  // A forged packet with an old index and a wrong tag: dropped, and no
  // re-key.
  std::vector<uint8_t> forged = Protect(send_, Rtp(seq++, 0x1234, 20));
  forged[2] = 0;
  forged[3] = 5;
  EXPECT_TRUE(Unprotect(recv_, forged).empty());
  EXPECT_EQ(1u, Seen("srtp_unprotect() failed (10)"));
  EXPECT_EQ(rekeys, Seen("EnableSRTPReceive channel = 4;crypt_type = 1;"));
  EXPECT_FALSE(Unprotect(recv_, Protect(send_, Rtp(seq++, 0x1234, 20))).empty());

  // The peer restarts with the same key and SSRC: one too-old failure, a
  // re-key of both directions, then its packets decrypt.
  VoeEncrySrtp restarted(7);
  ASSERT_EQ(0, restarted.InitSrtp(0));
  ASSERT_EQ(0, restarted.EnableSRTPSend(0, 1, kKey, 0x1234));
  EXPECT_TRUE(Unprotect(recv_, Protect(restarted, Rtp(1, 0x1234, 20))).empty());
  EXPECT_EQ(2u, Seen("srtp_unprotect() failed (10)"));
  EXPECT_EQ(rekeys + 1, Seen("EnableSRTPReceive channel = 4;crypt_type = 1;"));
  EXPECT_EQ(sendRekeys + 1, Seen("EnableSRTPSend channel = 4;crypt_type = 1;"));
  for (uint16_t s = 2; s < 20; ++s) EXPECT_FALSE(Unprotect(recv_, Protect(restarted, Rtp(s, 0x1234, 20))).empty()) << s;
  EXPECT_EQ(2u, Seen("srtp_unprotect() failed (10)"));
  restarted.ShutdownSrtp(0);
  EXPECT_EQ(0u, Seen(kMarker));
}

}  // namespace
