// The media proxy against the project's scriptable SOCKS5 server (bytes as
// the server recorded them) and against Debian's dante as the relay.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qortest_dante_relay.h"
#include "Socks5Server.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvcallProxy.h"
#include "qortest_free_port.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::Socks5Script;
using qorpeer::Socks5Server;
using vantor::QuvcallProxy;

constexpr auto kWait = 30s;  // only a failing test waits this long

// Takes ints so that values above 0x7F, such as 0x8C, need no cast in the lists, and appends byte
// by byte so that embedded zeros are kept.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  // Two hex digits, a space and the terminator fill the four bytes exactly.
  char b[4];
  // The unsigned loop variable matters: a negative char would be widened and 0x8C would print as
  // FFFFFF8C.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}

void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

// Each Run opens a new connection to the same server, and the server numbers connections from 0
// for the whole test. Got(n) therefore belongs to the n-th connection made, so adding a Run in the
// middle of a test shifts the indexes after it.
class ProxyScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops lines left by an earlier test, so that the password check in TearDown sees this test's
    // lines alone.
    qortest::TraceLines::Take();
    SetTraceLogLevel(vantor::kTraceDebug);
    SetTraceLogCallback(&CaptureLine);
    OpenTraceLog();
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    server_.Stop();
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
    // The marker password never reaches a trace line.
    for (const std::string& line : qortest::TraceLines::Take()) {
      EXPECT_EQ(std::string::npos, line.find("PwMarker7731")) << line;
    }
  }
  // One association for local port 5004 under `script`.
  int Run(const Socks5Script& script, uint32_t auth, const std::string& user = "uu",
          const std::string& pass = "ppp", QuvcallProxy::MediaSocket* socket = nullptr) {
    // The script has to be in place before connect, which runs the whole exchange before it
    // returns.
    server_.SetScript(script);
    proxy_.setProxy("127.0.0.1", server_.port(), auth, user.c_str(), pass.c_str());
    // Without an explicit socket every Run reuses the audio RTP slot, which the tests read back as
    // m_sockets[0]; a later Run replaces the earlier result.
    return proxy_.connect(5004, socket != nullptr ? socket : &proxy_.m_sockets[QuvcallProxy::kAudioRtp]);
  }
  std::string Got(int connection) {
    // The server records each byte before it answers; the client has read
    // the answer, so what it sent is all there.
    return server_.Received(connection);
  }

  Socks5Server server_;
  QuvcallProxy proxy_;
};

const std::string kAssociate5004 = Bytes({0x05, 0x03, 0x00, 0x01, 0, 0, 0, 0, 0x13, 0x8C});

TEST_F(ProxyScripted, MethodSelectionAuthenticationAndAssociation) {
  Socks5Script ok;
  ok.relay_ip = "10.1.2.3";
  ok.relay_port = 6000;
  // No authentication for any type but 2.
  EXPECT_EQ(0, Run(ok, 1));
  // One method is offered, 00, and the association request follows directly.
  EXPECT_EQ(Hex(Bytes({0x05, 0x01, 0x00}) + kAssociate5004), Hex(Got(0)));
  EXPECT_EQ("10.1.2.3", proxy_.m_sockets[0].m_relayIp);
  EXPECT_EQ(6000, proxy_.m_sockets[0].m_relayPort);

  // A reply other than 05 00 to the one-method selection.
  Socks5Script two = ok;
  two.method = 0x02;
  // The server picks method 2, which a type 0 client never offered.
  EXPECT_EQ(-1, Run(two, 0));

  // Type 2, the server chooses user name and password and refuses them.
  Socks5Script refuse = two;
  refuse.auth_status = 1;
  EXPECT_EQ(-4, Run(refuse, 2, "uu", "PwMarker7731"));
  // The greeting now offers 00 and 02. The login that follows is version 1, then each string
  // behind its length byte; 12 is the length of the marker password. No association request comes
  // after the refusal.
  EXPECT_EQ(Hex(Bytes({0x05, 0x02, 0x00, 0x02, 0x01, 0x02, 'u', 'u', 12}) + "PwMarker7731"), Hex(Got(2)));
  EXPECT_EQ(-4, Run(refuse, 2, "uu", "ppp"));
  EXPECT_EQ(Hex(Bytes({0x05, 0x02, 0x00, 0x02, 0x01, 0x02, 0x75, 0x75, 0x03, 0x70, 0x70, 0x70})), Hex(Got(3)));

  // Accepted credentials go on to the association.
  EXPECT_EQ(0, Run(two, 2));
  EXPECT_EQ(Hex(Bytes({0x05, 0x02, 0x00, 0x02, 0x01, 0x02, 'u', 'u', 0x03, 'p', 'p', 'p'}) + kAssociate5004),
            Hex(Got(4)));

  // Type 2, the server chooses no authentication: nothing of the user sent.
  EXPECT_EQ(0, Run(ok, 2));
  EXPECT_EQ(Hex(Bytes({0x05, 0x02, 0x00, 0x02}) + kAssociate5004), Hex(Got(5)));

  Socks5Script none = ok;
  none.method = 0xFF;
  // 0xFF is the SOCKS5 answer for no acceptable method; it has a result of its own, apart from
  // refused credentials (-4).
  EXPECT_EQ(-3, Run(none, 2));
  Socks5Script v4 = ok;
  v4.method_version = 0x04;
  v4.method = 0x02;
  // A wrong version byte fails the call even though the method beside it is one the client
  // offered.
  EXPECT_EQ(-2, Run(v4, 2));

  // A user name that does not fit one length byte is not sent at all.
  EXPECT_EQ(-4, Run(two, 2, std::string(256, 'n'), "PwMarker7731"));
  EXPECT_EQ(Hex(Bytes({0x05, 0x02, 0x00, 0x02})), Hex(Got(8)));
  // The password has the same limit of 255 bytes, and the result is the same -4 as for a refusal
  // by the server.
  EXPECT_EQ(-4, Run(two, 2, "uu", std::string(256, 'p')));
  EXPECT_EQ(Hex(Bytes({0x05, 0x02, 0x00, 0x02})), Hex(Got(9)));
}

TEST_F(ProxyScripted, AssociateRepliesAndBrokenConnections) {
  // Types 3 (domain name) and 4 (IPv6) fail although the reply code reports success, as the relay
  // address must be IPv4; the last pair has a good type but a failing code.
  for (auto [type, code] : std::vector<std::pair<int, int>>{{3, 0}, {4, 0}, {1, 1}}) {
    Socks5Script script;
    script.address_type = static_cast<uint8_t>(type);
    script.reply_code = static_cast<uint8_t>(code);
    EXPECT_EQ(-5, Run(script, 0)) << type << "/" << code;
  }
  // Relay 0.0.0.0 is the proxy's own address.
  Socks5Script any;
  any.relay_ip = "0.0.0.0";
  any.relay_port = 7000;
  EXPECT_EQ(0, Run(any, 0));
  EXPECT_EQ("127.0.0.1", proxy_.m_sockets[0].m_relayIp);
  EXPECT_EQ(7000, proxy_.m_sockets[0].m_relayPort);

  // The server closes after the method selection.
  Socks5Script closes;
  closes.close_after = 3;
  EXPECT_EQ(171273, Run(closes, 0));
  // Silence past the (shortened) time-out.
  Socks5Script silent;
  silent.silent = true;
  // Stays in force for later connects of this proxy_, so the silent case comes after those that
  // need no short time-out.
  proxy_.m_controlTimeoutSec = 1;
  EXPECT_EQ(171273, Run(silent, 0));
  // A failed connect leaves its control connection for closeAll.
  EXPECT_NE(nullptr, proxy_.m_sockets[0].m_control);

  // Nothing listening.
  QuvcallProxy nobody;
  nobody.setProxy("127.0.0.1", qortest::FreeTcpPort(), 0, nullptr, nullptr);
  // A TCP connect that fails is told apart from a control connection that breaks or times out
  // later (171273).
  EXPECT_EQ(171251, nobody.connect(5004, &nobody.m_sockets[0]));
  EXPECT_NE(nullptr, nobody.m_sockets[0].m_control);
  EXPECT_EQ(0, nobody.closeAll());
  EXPECT_EQ(nullptr, nobody.m_sockets[0].m_control);
}

TEST_F(ProxyScripted, ConnectAudioAndVideoStopAtTheFirstFailure) {
  Socks5Script ok;
  server_.SetScript(ok);
  proxy_.setProxy("127.0.0.1", server_.port(), 0, nullptr, "PwMarker7731");
  // A second port of 0 means no RTCP association: one connection is made and the RTCP slot stays
  // empty.
  EXPECT_EQ(0, proxy_.connectAudio(5004, 0));
  EXPECT_EQ(1, server_.connections());
  EXPECT_EQ(nullptr, proxy_.m_sockets[QuvcallProxy::kAudioRtcp].m_control);
  EXPECT_EQ(0, proxy_.connectVideo(5006, 5007));
  EXPECT_EQ(3, server_.connections());
  // Connection 2 is the video RTCP one, after audio RTP (0) and video RTP (1); 0x138F is 5007.
  EXPECT_EQ(Hex(Bytes({0x05, 0x01, 0x00, 0x05, 0x03, 0x00, 0x01, 0, 0, 0, 0, 0x13, 0x8F})), Hex(Got(2)));

  Socks5Script fail;
  fail.reply_code = 1;
  server_.SetScript(fail);
  EXPECT_EQ(-5, proxy_.connectAudio(5008, 5009));
  // Four and not five: the RTP association failed, so RTCP was never tried.
  EXPECT_EQ(4, server_.connections());
  EXPECT_EQ(nullptr, proxy_.m_sockets[QuvcallProxy::kAudioRtcp].m_control);
  EXPECT_EQ("", proxy_.m_sockets[QuvcallProxy::kAudioRtcp].m_relayIp);
  EXPECT_EQ(0, proxy_.closeAll());
  // The server sees every control connection closed.
  EXPECT_TRUE(Socks5Server::WaitFor(
      [&] { return server_.ClosedByClient(0) && server_.ClosedByClient(1) && server_.ClosedByClient(3); }, kWait));
}

TEST(ProxyUdpHeader, SetData) {
  QuvcallProxy proxy;
  uint8_t buffer[12];
  std::memset(buffer, 0xAA, sizeof buffer);
  // The SOCKS5 UDP header takes 10 bytes: two reserved, fragment 0, address type 1, four of
  // address and two of port. The 0xAA fill shows that bytes 10 and 11, where the payload would
  // begin, are left alone.
  proxy.setData("10.1.2.3", 5004, buffer, 10);
  EXPECT_EQ(Hex(Bytes({0, 0, 0, 1, 0x0A, 1, 2, 3, 0x13, 0x8C, 0xAA, 0xAA})),
            Hex(std::string(reinterpret_cast<char*>(buffer), sizeof buffer)));
  std::memset(buffer, 0xAA, sizeof buffer);
  // One byte too few for the header, then a null address and a null buffer: each call must write
  // nothing.
  proxy.setData("10.1.2.3", 5004, buffer, 9);
  proxy.setData(nullptr, 5004, buffer, 10);
  proxy.setData("10.1.2.3", 5004, nullptr, 10);
  EXPECT_EQ(std::string(12, '\xAA'), std::string(reinterpret_cast<char*>(buffer), sizeof buffer));
  // Text that is no IPv4 address does not stop the write; the header then carries 255.255.255.255.
  proxy.setData("not-an-address", 1, buffer, 10);
  EXPECT_EQ(Hex(Bytes({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1})),
            Hex(std::string(reinterpret_cast<char*>(buffer), 10)));
  EXPECT_EQ(0, QuvcallProxy().closeAll());
}

// Binds to loopback; port 0 lets the kernel choose one. Returns -1 when the port is taken, and
// otherwise the caller closes the descriptor.
int UdpSocket(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  // A datagram lost on the way then fails the test after 20 s instead of blocking it for good.
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

TEST(ProxyDante, DatagramsCrossTheRelay) {
  qortest::DanteRelay dante;
  ASSERT_TRUE(dante.running()) << dante.output();
  // Two adjacent free ports for RTP and RTCP.
  int rtp_fd = -1, rtcp_fd = -1;
  uint16_t rtp = 0;
  for (int tries = 0; tries < 50 && rtcp_fd < 0; ++tries) {
    // The previous try got its even port but not the odd one above it.
    if (rtp_fd >= 0) close(rtp_fd);
    // Clearing the lowest bit gives the even port of a pair, for example 40001 becomes 40000 with
    // RTCP on 40001. The result may differ from the port found free, so the bind below decides.
    rtp = static_cast<uint16_t>(qortest::FreeUdpPort() & 0xFFFEu);
    rtp_fd = UdpSocket(rtp);
    if (rtp_fd >= 0) rtcp_fd = UdpSocket(static_cast<uint16_t>(rtp + 1));
  }
  ASSERT_GE(rtcp_fd, 0);
  const int listener = UdpSocket(0);
  sockaddr_in listener_addr{};
  socklen_t n = sizeof listener_addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&listener_addr), &n);
  const uint16_t listener_port = ntohs(listener_addr.sin_port);

  QuvcallProxy proxy;
  proxy.setProxy("127.0.0.1", dante.port(), 0, nullptr, nullptr);
  // The associations name the local ports the two sockets are already bound to, so each leg must
  // send from its own socket.
  ASSERT_EQ(0, proxy.connectAudio(rtp, static_cast<uint16_t>(rtp + 1))) << dante.output();
  ASSERT_NE(nullptr, proxy.m_sockets[QuvcallProxy::kAudioRtcp].m_control);

  struct Leg {
    int fd;
    const QuvcallProxy::MediaSocket& socket;
    std::string payload;
  };
  for (const Leg& leg : {Leg{rtp_fd, proxy.m_sockets[0], "rtp-payload-1"},
                         Leg{rtcp_fd, proxy.m_sockets[1], "rtcp-payload-2"}}) {
    uint8_t datagram[64];
    // The header names the final destination, the listener, while sendto below addresses the relay
    // of this leg's association.
    proxy.setData("127.0.0.1", listener_port, datagram, sizeof datagram);
    std::memcpy(datagram + 10, leg.payload.data(), leg.payload.size());
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_port = htons(static_cast<uint16_t>(leg.socket.m_relayPort));
    inet_pton(AF_INET, leg.socket.m_relayIp.c_str(), &relay.sin_addr);
    ASSERT_EQ(static_cast<ssize_t>(10 + leg.payload.size()),
              sendto(leg.fd, datagram, 10 + leg.payload.size(), 0, reinterpret_cast<sockaddr*>(&relay), sizeof relay));
    char got[128];
    const ssize_t size = recv(listener, got, sizeof got, 0);
    ASSERT_GT(size, 0) << dante.output();
    // The relay removes the header: of the 23 bytes sent for the first leg, the 13 of payload
    // arrive.
    EXPECT_EQ(leg.payload, std::string(got, static_cast<size_t>(size)));
  }
  // Comes after both legs, because a SOCKS5 UDP association ends with its control connection.
  EXPECT_EQ(0, proxy.closeAll());
  EXPECT_EQ(nullptr, proxy.m_sockets[0].m_control);
  EXPECT_EQ(nullptr, proxy.m_sockets[1].m_control);
  close(rtp_fd);
  close(rtcp_fd);
  close(listener);
}

}  // namespace
