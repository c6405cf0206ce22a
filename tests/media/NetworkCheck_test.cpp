// The send probe of the function interface: a temporary video channel on
// the fixed ports sends RTP with the caller's SSRC to a listener on
// 127.0.0.1 while the export waits (an injected sleep); the channel always
// goes. The test's own network keeps other tests off the fixed ports.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "QuvMediaLeast.h"
#include "UdpPeer.h"
#include "VideoSupport.h"
#include "qortest_temp_dir.h"

namespace {

using mediatest::HookLines;

constexpr uint32_t kSsrc = 0x5EED1234;

std::atomic<int> g_slept{-1};
udptest::Peer* g_listener = nullptr;

// Stands in for the wait: notes it and lets the probe send a few packets.
void FakeSleep(int seconds) {
  g_slept = seconds;
  if (g_listener == nullptr) return;
  videotest::WaitFor([] { return g_listener->Count([](const udptest::Packet& p) { return p.ssrc() == kSsrc; }) >= 3; });
}

class NetworkCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    QuvMediaHost_SetNetworkCheckSleep(&FakeSleep);
  }
  void TearDown() override {
    QuvMediaHost_SetNetworkCheckSleep(nullptr);
    g_listener = nullptr;
    QuvMedia_un_trace();
    mediatest::ResetEngine();
  }
  // Video channels the engine still holds.
  int Channels() {
    int n = 0;
    for (int id = 0; id < 64; ++id) n += quvmedia::VideoChannelExists(id) ? 1 : 0;
    return n;
  }
  qortest::TempDir dir_;
};

TEST_F(NetworkCheck, ProbesForTheDurationAndWaitsAtMostElevenSeconds) {
  EXPECT_EQ(kQuvMediaNotInitialised, QuvMedia_network_check("127.0.0.1", 9, 3, 300, kSsrc, 0));
  ASSERT_EQ(0, QuvMedia_init_video());
  udptest::Peer listener;
  struct Row {
    int duration, waited;
    bool sends;
  };
  for (const Row& row : {Row{3, 4, true}, Row{30, 11, true}, Row{-5, 1, false}}) {
    listener.Clear();
    g_slept = -1;
    g_listener = row.sends ? &listener : nullptr;
    EXPECT_EQ(0, QuvMedia_network_check("127.0.0.1", listener.port(), row.duration, 400, kSsrc, 0x0A0B0C0D))
        << row.duration;
    EXPECT_EQ(row.waited, g_slept.load()) << row.duration;
    if (row.sends) {
      const auto packets = listener.Packets();
      ASSERT_GE(packets.size(), 3u);
      for (const auto& p : packets) {
        if (p.type() >= 192 && p.type() <= 223) continue;  // RTCP
        EXPECT_EQ(kSsrc, p.ssrc());
        EXPECT_EQ(127, p.pt());
        ASSERT_GE(p.bytes.size(), 16u);
        EXPECT_LE(p.bytes.size(), 1400u - 28u);  // within the MTU
        EXPECT_EQ((std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}), std::vector<uint8_t>(p.bytes.begin() + 12, p.bytes.begin() + 16));
      }
    }
    EXPECT_EQ(0, Channels()) << row.duration;
  }
  const auto lines = HookLines::Take();
  EXPECT_EQ(3u, HookLines::Count(lines, "bitrate:400k, ssrc:1592594996"));
  EXPECT_EQ(3u, HookLines::Count(lines, "ends... ret:0"));
}

TEST_F(NetworkCheck, AFailingStepStillDeletesTheChannel) {
  ASSERT_EQ(0, QuvMedia_init_video());
  // The probe's own receiving port taken.
  const int taken = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(kNetworkCheckRtpPort);
  ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
  g_slept = -1;
  EXPECT_EQ(-1, QuvMedia_network_check("127.0.0.1", 9, 1, 300, kSsrc, 0));
  close(taken);
  EXPECT_EQ(-1, g_slept.load());
  EXPECT_EQ(0, Channels());
  const auto lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "failed to set local receiver"));
  EXPECT_EQ(1u, HookLines::Count(lines, "ends... ret:-1"));

  // A bitrate the engine refuses fails the start; nothing is waited for.
  EXPECT_EQ(-1, QuvMedia_network_check("127.0.0.1", 9, 1, 0, kSsrc, 0));
  EXPECT_EQ(-1, g_slept.load());
  EXPECT_EQ(0, Channels());
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "failed to start network estimate"));
}

}  // namespace
