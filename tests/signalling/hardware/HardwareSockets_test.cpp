#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "HardwareTestSupport.h"
#include "hardware/HardwareJson.h"
#include "hardware/MulticastSocket.h"
#include "hardware/SignalSocket.h"
#include "qortest_netns.h"

namespace {

using hwtest::Recorder;
using hwtest::UdpPeer;
using vantor::MulticastSocket;
using vantor::SignalSocket;
using vantor::hwutil::GetJsonInt;
using vantor::hwutil::GetJsonText;

class SignalSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QORTEST_IN_OWN_NETWORK();
    SignalSocket::SetBindAddress("127.0.0.1");
  }
  void TearDown() override { SignalSocket::SetBindAddress(""); }
};

TEST_F(SignalSocketTest, BindsTheDefaultPortOrTheNextFreeOne) {
  auto first = SignalSocket::Create(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->port(), 5085);
  auto second = SignalSocket::Create(0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->port(), 5086);
  UdpPeer taken(7000);
  ASSERT_TRUE(taken.bound());
  auto third = SignalSocket::Create(7000);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->port(), 7001);
  UdpPeer last(65534);
  ASSERT_TRUE(last.bound());
  EXPECT_EQ(SignalSocket::Create(65534), nullptr);
}

TEST_F(SignalSocketTest, FillsTheSenderAndPassesEverythingElseUnchanged) {
  auto socket = SignalSocket::Create(0);
  ASSERT_NE(socket, nullptr);
  Recorder recorder;
  socket->SetCallback(&recorder);
  socket->StartReceiving();
  UdpPeer box;
  ASSERT_TRUE(box.SendTo(R"({"cmd":83886081,"hardwareId":"B1"})", socket->port()));
  ASSERT_TRUE(box.SendTo(R"({"cmd":83886081,"signalIp":"10.1.2.3","signalPort":6000})", socket->port()));
  ASSERT_TRUE(box.SendTo("not json at all", socket->port()));
  ASSERT_TRUE(box.SendTo(std::string(5000, 'x'), socket->port()));
  ASSERT_TRUE(box.SendTo(R"({"cmd":5})", socket->port()));
  ASSERT_TRUE(recorder.WaitFor(4));
  const auto texts = recorder.texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(GetJsonText(texts[0], "signalIp"), "127.0.0.1");
  EXPECT_EQ(GetJsonText(texts[0], "signalPort"), std::to_string(box.port()));
  EXPECT_NE(texts[0].find("\"signalPort\":\t\"" + std::to_string(box.port()) + "\""), std::string::npos) << texts[0];
  EXPECT_EQ(GetJsonInt(texts[0], "signalport"), box.port());
  EXPECT_EQ(GetJsonText(texts[0], "hardwareId"), "B1");
  EXPECT_EQ(GetJsonText(texts[1], "signalIp"), "10.1.2.3");
  EXPECT_EQ(GetJsonInt(texts[1], "signalPort"), 6000);
  EXPECT_EQ(texts[2], "not json at all");
  // The oversized datagram was dropped and reception went on.
  EXPECT_EQ(GetJsonInt(texts[3], "cmd"), 5);
}

TEST_F(SignalSocketTest, SendsOneDatagramAndRefusesWhatItCannotSend) {
  auto socket = SignalSocket::Create(0);
  ASSERT_NE(socket, nullptr);
  UdpPeer box;
  EXPECT_EQ(socket->SendTo("{\"cmd\":1}", "127.0.0.1", box.port()), 9);
  EXPECT_EQ(box.Receive(), "{\"cmd\":1}");
  EXPECT_EQ(socket->SendTo("{}", "", box.port()), -1);
  EXPECT_EQ(socket->SendTo("{}", "127.0.0.1", 0), -1);
  EXPECT_EQ(socket->SendTo("{}", "not an address", box.port()), -1);
  EXPECT_TRUE(socket->Close());
  EXPECT_EQ(socket->SendTo("{}", "127.0.0.1", box.port()), -1);
  EXPECT_TRUE(socket->Close());
}

TEST_F(SignalSocketTest, ClosingWakesAReceiveInProgress) {
  auto socket = SignalSocket::Create(0);
  ASSERT_NE(socket, nullptr);
  Recorder recorder;
  socket->SetCallback(&recorder);
  socket->StartReceiving();
  UdpPeer box;
  ASSERT_TRUE(box.SendTo("{}", socket->port()));
  ASSERT_TRUE(recorder.WaitFor(1));  // the thread is back in its receive
  EXPECT_TRUE(socket->Close());      // returns once the thread is joined
  ASSERT_TRUE(box.SendTo("{}", socket->port()));
  EXPECT_EQ(recorder.texts().size(), 1u);
}

// Whether the loopback has joined the group (from /proc/net/igmp).
bool LoopbackJoined(const char* group_hex) {
  std::ifstream igmp("/proc/net/igmp");
  std::string line;
  bool in_lo = false;
  while (std::getline(igmp, line)) {
    if (!line.empty() && line[0] != '\t' && line[0] != ' ') in_lo = line.find("lo") != std::string::npos;
    if (in_lo && line.find(group_hex) != std::string::npos) return true;
  }
  return false;
}

TEST(MulticastSocketTest, HearsTheGroupAndLeavesItOnClose) {
  QORTEST_IN_OWN_NETWORK();
  MulticastSocket socket;
  EXPECT_EQ(socket.group(), "224.0.0.33");
  EXPECT_EQ(socket.port(), 4085);
  Recorder recorder;
  socket.SetCallback(&recorder);
  ASSERT_EQ(socket.Initialise(), 0);
  ASSERT_EQ(socket.Open(), 0);
  EXPECT_EQ(socket.Open(), 0);  // stays open as it was
  socket.StartReceiving();
  EXPECT_TRUE(LoopbackJoined("210000E0"));

  UdpPeer box;
  ASSERT_TRUE(box.SendTo(R"({"cmd":83886081,"hardwareId":"B7"})", 4085, "224.0.0.33"));
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(GetJsonText(recorder.texts()[0], "hardwareId"), "B7");
  EXPECT_EQ(GetJsonInt(recorder.texts()[0], "signalPort"), box.port());
  // The socket's own sends reach the group, and so itself.
  EXPECT_GT(socket.Send(R"({"cmd":2})"), 0);
  ASSERT_TRUE(recorder.WaitFor(2));

  socket.Close();
  EXPECT_FALSE(LoopbackJoined("210000E0"));
  EXPECT_EQ(socket.Send("{}"), 0);
}

TEST(MulticastSocketTest, AnEmptyGroupOrNoPortFailsToOpen) {
  QORTEST_IN_OWN_NETWORK();
  for (const auto& [group, port] : {std::pair<std::string, int>{"", 4085}, {"224.0.0.33", 0}, {"224.0.0.33", -4},
                                    {"not a group", 4085}}) {
    MulticastSocket socket;
    socket.SetGroupForTesting(group, port);
    EXPECT_EQ(socket.Open(), -1) << group << ":" << port;
    EXPECT_FALSE(socket.is_open());
    socket.StartReceiving();  // no socket: its thread ends at once
    socket.Close();
  }
}

}  // namespace
