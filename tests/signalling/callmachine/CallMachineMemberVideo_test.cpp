// Conference member video of the call state machine on the real media
// engine: UDP sockets on 127.0.0.1 stand for the media server, receive the
// join and cancel datagrams and answer with the result texts the engine
// turns into member-video answers. The SSRC forms run over a conference
// call session whose addresses the test sets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../uikit/pulvar/pulvar_sink.h"
#include "../CategoryLines.h"
#include "CallMachineTestSupport.h"
#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "win32/window.h"

namespace {

using callmachinetest::EngineLines;
using callmachinetest::HasLine;
using callmachinetest::WaitFor;
using vantor::QuvCallStateMachine;
using vantor::Quvcallsession;
using Desc = QuvCallStateMachine::VideoConferenceDesc;
using SsrcDesc = QuvCallStateMachine::VideoConferenceDesc_ssrc;

constexpr const char* kKey = "KEY123456789";
constexpr const char* kSrtpKey = "S2V5LWtleS1rZXkta2V5";

// One UDP socket on 127.0.0.1.
class Udp {
 public:
  explicit Udp(int port = 0) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~Udp() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  // The next text datagram (the test's time-out bounds the wait); "" when
  // none. The channel's own RTP and RTCP (version 2 in the first byte) are
  // passed over.
  std::string Receive(int wait_ms = 120000) {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, wait_ms) <= 0) return "";
      char buffer[2048];
      socklen_t n = sizeof from_;
      const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from_), &n);
      if (got <= 0) return "";
      if ((static_cast<unsigned char>(buffer[0]) & 0xC0) == 0x80) continue;
      return std::string(buffer, static_cast<size_t>(got));
    }
  }
  void SendTo(int port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // What is waiting now, without waiting for more.
  std::vector<std::string> Drain() {
    std::vector<std::string> out;
    for (std::string d = Receive(0); !d.empty(); d = Receive(0)) out.push_back(d);
    return out;
  }
 private:
  int fd_ = -1;
  int port_ = 0;
  sockaddr_in from_{};
};

// Member channels take their ports from the machine's counter, which runs
// alike in every test process, and the engine binds them shareably: a
// channel that must receive starts from a port the kernel just gave out.
void FreshMemberPorts(QuvCallStateMachine& machine) { machine.setNextMemberVideoPortForTest(qortest::FreeUdpPort()); }

// The media server's answer: a result text behind a 12-byte header, sent
// to the member channel's RTP port.
void Answer(Udp& server, int channel_port, int status, int payload) {
  const std::string header = {'\x80', '\x7f', '\0', '\1', '\0', '\0', '\0', '\0', '\x12', '\x34', '\x56', '\x78'};
  server.SendTo(channel_port,
                header + "[result:" + std::to_string(status) + ",payload:" + std::to_string(payload) + "]");
}

// A media server: RTP on a port, RTCP on the next.
struct MediaServer {
  MediaServer() {
    for (int tries = 0; tries < 50 && !(rtcp && rtcp->ok()); ++tries) {
      rtp = std::make_unique<Udp>();
      rtcp = std::make_unique<Udp>(rtp->port() + 1);
    }
  }
  int port() const { return rtp->port(); }
  std::unique_ptr<Udp> rtp, rtcp;
};

std::string Join(const std::string& ids, const char* password, int type) {
  return std::string(kKey) + "[" + ids + ",conf_pass:" + password + ",req_type:" + std::to_string(type) + "]";
}

class CallMachineMemberVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTraceLogFileName((dir_ / "trace.log").c_str());
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&qortest::TraceLines::Capture);
    machine_.Init();
    ASSERT_EQ(0, machine_.SetMediaTrace(true, (dir_ / "media.log").c_str(), &EngineLines::Hook, 0, 10));
    machine_.SetSelfUserId("1001");
    ASSERT_EQ(0, machine_.setVideoConferenceLocalNamePrefix("pre"));
    ASSERT_EQ(0, machine_.setMemberVideoKey(kKey));
    window_ = MakeWindow();
    ASSERT_NE(nullptr, window_);
    qortest::TraceLines::Take();
    EngineLines::Take();
  }
  void TearDown() override {
    machine_.SetMediaTrace(false, nullptr, nullptr, 0, 0);
    machine_.Stop();
    if (window_ != nullptr) DestroyWindow(window_);
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
    EngineLines::Take();
  }
  static HWND MakeWindow() {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = L"membervideo";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, L"membervideo", L"member", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  }
  int Request(const char* conf, const char* member, int port, const char* suite = nullptr,
              const char* key = nullptr, const char* password = "pw") {
    return machine_.requestMemberVideo(conf, password, member, window_, "127.0.0.1", port, suite, key, 1, 1, conf,
                                       member);
  }
  Desc Record(const char* conf, const char* member, int port) {
    Desc d{};
    d.requestState = -100;
    machine_.memberVideoRecord(conf, member, "127.0.0.1", port, &d);
    return d;
  }
  // A conference call session of "nconf<conf>" whose media the member
  // channels share.
  Quvcallsession* ConferenceCall(const char* callid, const char* conf, uint16_t local_video, uint16_t remote) {
    auto* s = new Quvcallsession(7, &machine_, machine_.GetStateTable(vantor::kCommonStateTable), callid);
    s->m_confId = std::string("nconf") + conf;
    s->m_LocalVideoPort = local_video;
    s->m_LocalSharePort = static_cast<uint16_t>(local_video + 2);
    s->m_RemoteVideoIP = s->m_RemoteShareIP = "127.0.0.1";
    s->m_RemoteVideoPort = remote;
    s->m_RemoteVideoRtcpPort = static_cast<uint16_t>(remote + 1);
    s->m_RemoteSharePort = static_cast<uint16_t>(remote + 2);
    s->m_RemoteShareRtcpPort = static_cast<uint16_t>(remote + 3);
    s->m_LocalVideoSSRC = 0x5000;
    machine_.AddSessionObj2Map(callid, s);
    return s;
  }
  int StartSsrc(const char* conf, const char* member, uint32_t ssrc, const char* codec = "",
                const char* suite = nullptr, bool with_window = true) {
    return machine_.startMemberVideo_ssrc(conf, member, 1, with_window ? window_ : nullptr, ssrc, 640, 360, suite,
                                          suite != nullptr ? kSrtpKey : nullptr, codec);
  }

  qortest::TempDir dir_;
  QuvCallStateMachine machine_{nullptr};
  HWND window_ = nullptr;
};

TEST_F(CallMachineMemberVideo, JoinAndCancelDatagramsReachTheMediaServer) {
  MediaServer server;
  ASSERT_TRUE(server.rtcp->ok());
  const std::string ids = "client_id:pre1001,conf_id:c1,member_id:m1";
  ASSERT_EQ(0, Request("c1", "m1", server.port()));
  EXPECT_EQ(Join(ids, "pw", 1), server.rtp->Receive());
  EXPECT_EQ(Join(ids, "pw", 3), server.rtcp->Receive());
  Desc d = Record("c1", "m1", server.port());
  EXPECT_EQ(1, d.requestState);
  EXPECT_EQ(-1, d.result);
  EXPECT_EQ(1, d.waiting);
  EXPECT_GE(d.channel, 0);
  // The record is found whatever the letter case.
  EXPECT_EQ(-10, Request("C1", "M1", server.port()));

  // A stop without erasing: ten cancels; the record stays, cancelling.
  ASSERT_EQ(0, machine_.stopMemberVideo("c1", "pw", "m1", "127.0.0.1", server.port(), false));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Join(ids, "pw", 0), server.rtp->Receive()) << i;
  EXPECT_EQ(4, Record("c1", "m1", server.port()).requestState);
  EXPECT_EQ(-8, Request("c1", "m1", server.port()));
  // With erasing the record and its channel go, and the member can be asked
  // for again.
  ASSERT_EQ(0, machine_.stopMemberVideo("c1", "pw", "m1", "127.0.0.1", server.port(), true));
  EXPECT_EQ(0, machine_.memberVideoCount("c1"));
  EXPECT_EQ(-7, machine_.stopMemberVideo("c1", "pw", "m1", "127.0.0.1", server.port(), true));
  server.rtp->Drain();
  ASSERT_EQ(0, Request("c1", "m1", server.port()));
  EXPECT_EQ(Join(ids, "pw", 1), server.rtp->Receive());

  // With SRTP the three ids are Base64 text; the password stays plain.
  MediaServer other;
  ASSERT_EQ(0, Request("c1", "m1", other.port(), "AES_CM_128_HMAC_SHA1_80", kSrtpKey));
  EXPECT_EQ(Join("client_id:cHJlMTAwMQ==,conf_id:YzE=,member_id:bTE=", "pw", 1), other.rtp->Receive());

  // With the current call's video on rtcp-mux, only the first datagram, and
  // RTCP to the server's own port.
  machine_.MakeCall("mux-1", 2, "bob", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("mux-1") == vantor::stOutSendInviteWaitCTAlerting; }));
  machine_.FindSession("mux-1")->m_VideoRtcpMux = true;
  MediaServer muxed;
  qortest::TraceLines::Take();
  EngineLines::Take();
  ASSERT_EQ(0, Request("c1", "m2", muxed.port()));
  EXPECT_EQ(Join("client_id:pre1001,conf_id:c1,member_id:m2", "pw", 1), muxed.rtp->Receive());
  // The RTP datagram was sent after any RTCP one would have been.
  EXPECT_EQ("", muxed.rtcp->Receive(0));
  const std::string port = std::to_string(muxed.port());
  const auto engine = EngineLines::Take();
  EXPECT_TRUE(std::any_of(engine.begin(), engine.end(), [&](const std::string& l) {
    const size_t rtcp = l.find(", rtcp:");
    return l.find("rtp:127.0.0.1:" + port + ", rtcp:") != std::string::npos &&
           l.find(":" + port, rtcp) != std::string::npos;
  }));
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "data=***[client_id:pre1001,conf_id:c1,member_id:m2,conf_pass:***,req_type:1]"));
}

// The RTCP copy goes to the server's next port; on the last port there is
// none: the join still goes, and nothing is aimed at port 0, neither the
// copy nor the channel's own RTCP.
// Whether the engine's lines aim a channel's RTCP or any datagram at port 0.
bool AimsAtPortZero(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    const size_t rtcp = l.find(", rtcp:");
    const bool destination =
        rtcp != std::string::npos && l.find("rtp:") != std::string::npos && l.compare(l.size() - 2, 2, ":0") == 0;
    return destination || l.find("to:127.0.0.1:0") != std::string::npos;
  });
}

TEST_F(CallMachineMemberVideo, TheLastPortGetsTheJoinWithoutAnRtcpCopy) {
  Udp last(65535), before(65534);
  if (!last.ok() || !before.ok()) GTEST_SKIP() << "ports 65534 and 65535 are not free here";
  // No RTCP of the channel may go to port 0, nor any datagram.
  const auto aims_at_port_zero = AimsAtPortZero;
  const std::string ids = "client_id:pre1001,conf_id:c9,member_id:m9";
  // The honest neighbour: a server on 65534 has its copy on 65535.
  qortest::TraceLines::Take();
  EngineLines::Take();
  ASSERT_EQ(0, Request("c9", "m8", 65534));
  EXPECT_EQ(Join("client_id:pre1001,conf_id:c9,member_id:m8", "pw", 1), before.Receive());
  EXPECT_EQ(Join("client_id:pre1001,conf_id:c9,member_id:m8", "pw", 3), last.Receive());
  EXPECT_FALSE(aims_at_port_zero(EngineLines::Take()));
  EXPECT_FALSE(HasLine(qortest::TraceLines::Take(), "has no RTCP port"));

  ASSERT_EQ(0, Request("c9", "m9", 65535));
  EXPECT_EQ(Join(ids, "pw", 1), last.Receive());
  EXPECT_FALSE(aims_at_port_zero(EngineLines::Take()));
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "video conference port 65535 has no RTCP port"));
  // A request on an existing channel alike.
  const Desc d = Record("c9", "m9", 65535);
  ASSERT_GE(d.channel, 0);
  ASSERT_EQ(0, machine_.requestMemberVideo2("c9", "pw", "m9", "127.0.0.1", 65535, d.channel, nullptr, nullptr));
  EXPECT_EQ(Join(ids, "pw", 1), last.Receive());
  EXPECT_FALSE(aims_at_port_zero(EngineLines::Take()));
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "video conference port 65535 has no RTCP port"));
}

// Member video by SSRC of a conference call whose video is on the last
// port (its RTCP port, one more, is none): the channel's RTCP goes to the
// port itself, never to port 0; the honest neighbour on 65534 has its RTCP
// on 65535.
TEST_F(CallMachineMemberVideo, AnSsrcMemberVideoOnTheLastPortAimsNoRtcpAtPortZero) {
  for (const int remote : {65534, 65535}) {
    SCOPED_TRACE(remote);
    const std::string call = "call-last" + std::to_string(remote);
    const std::string conf = "cl" + std::to_string(remote);
    ConferenceCall(call.c_str(), conf.c_str(), qortest::FreeUdpPort(nullptr), static_cast<uint16_t>(remote));
    qortest::TraceLines::Take();
    EngineLines::Take();
    ASSERT_EQ(0, StartSsrc(conf.c_str(), "m1", 0x1000));
    const std::vector<std::string> engine = EngineLines::Take();
    EXPECT_FALSE(AimsAtPortZero(engine));
    EXPECT_TRUE(HasLine(engine, "rtcp:127.0.0.1:65535"));
    EXPECT_EQ(remote == 65535, HasLine(qortest::TraceLines::Take(), "video conference port 65535 has no RTCP port"));
  }
}

// Releasing a conference ends its SSRC member videos, not the datagram ones:
// with only a datagram member video there is nothing to release, no cancel
// goes to its media server and its record and channel stay.
TEST_F(CallMachineMemberVideo, ReleasingAConferenceLeavesItsDatagramMemberVideos) {
  MediaServer server;
  ASSERT_EQ(0, Request("c1", "m1", server.port()));
  EXPECT_EQ(Join("client_id:pre1001,conf_id:c1,member_id:m1", "pw", 1), server.rtp->Receive());
  const Desc before = Record("c1", "m1", server.port());
  EngineLines::Take();
  EXPECT_EQ(171558, machine_.releaseVideoConference("c1"));
  EXPECT_EQ(0, machine_.releaseVideoConferenceALL());
  EXPECT_FALSE(HasLine(EngineLines::Take(), "QuvMedia_delete_channel"));
  const Desc after = Record("c1", "m1", server.port());
  EXPECT_EQ(before.channel, after.channel);
  EXPECT_EQ(1, after.requestState);
  // The next datagram the server gets is the next member's join: the
  // releases sent nothing before it.
  ASSERT_EQ(0, Request("c1", "m2", server.port()));
  EXPECT_EQ(Join("client_id:pre1001,conf_id:c1,member_id:m2", "pw", 1), server.rtp->Receive());
}

// A call's end ends the datagram member videos its three-party request
// started under the conference's short number, with their cancels; another
// conference's stay.
TEST_F(CallMachineMemberVideo, TheCallsEndEndsTheMemberVideosOfItsShortNumber) {
  MediaServer server, other;
  const std::string room = "ROOM-0000000000123456789abcdef";  // short number: its 16 from 14
  const std::string number = "0123456789abcdef";
  ASSERT_EQ(0, Request(number.c_str(), "carol", server.port(), nullptr, nullptr, nullptr));
  ASSERT_EQ(0, Request("c2", "m1", other.port()));
  server.rtp->Receive();
  other.rtp->Receive();
  qortest::TraceLines::Take();
  EXPECT_EQ(0, machine_.releaseCallVideoConference(room.c_str(), number.c_str()));
  EXPECT_EQ(0, machine_.memberVideoCount(number.c_str()));
  EXPECT_EQ(1, machine_.memberVideoCount("c2"));
  const std::string ids = "client_id:pre1001,conf_id:" + number + ",member_id:carol";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Join(ids, "", 0), server.rtp->Receive()) << i;
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "[VideoLive] conferenceNo=" + room));
  EXPECT_FALSE(HasLine(lines, "Can not found"));
  EXPECT_EQ("", other.rtp->Receive(0));
  // Nothing left to end: the release says so.
  EXPECT_EQ(171558, machine_.releaseCallVideoConference(room.c_str(), number.c_str()));
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "Can not found " + room));
}

TEST_F(CallMachineMemberVideo, RefusedRequestsCreateNothing) {
  MediaServer server;
  ASSERT_EQ(0, Request("c1", "m1", server.port()));
  struct Row {
    const char* name;
    int expected;
    std::function<int()> run;
    const char* line;
  };
  const std::string long_password(480, 'p');
  const Row rows[] = {
      {"member", -1, [&] { return Request("c1", "", server.port()); }, "sip no is null"},
      {"window", -2,
       [&] {
         return machine_.requestMemberVideo("c1", "pw", "m2", nullptr, "127.0.0.1", 1, nullptr, nullptr, 1, 1,
                                            nullptr, nullptr);
       },
       "video window is null"},
      {"conference", -3, [&] { return Request("", "m2", server.port()); }, "conferenceNo is null"},
      {"address", -6,
       [&] {
         return machine_.requestMemberVideo("c1", "pw", "m2", window_, "", 1, nullptr, nullptr, 1, 1, nullptr,
                                            nullptr);
       },
       "video conference ip is null"},
      {"port 0", -6, [&] { return Request("c1", "m2", 0); }, "port 0 is no port"},
      {"port 65536", -6, [&] { return Request("c1", "m2", 65536 + server.port()); }, "is no port"},
      {"suite", -11, [&] { return Request("c1", "m2", server.port(), "AES_X", "k"); }, "crypto not ok\n"},
      {"existing", -10, [&] { return Request("c1", "m1", server.port()); }, "is  not stop !"},
      {"own id", -5,
       [&] {
         machine_.SetSelfUserId("");
         const int ret = Request("c1", "m2", server.port());
         machine_.SetSelfUserId("1001");
         return ret;
       },
       "self sip is null"},
      {"binds", -12,
       [&] {
         machine_.failMemberVideoBindsForTest(51);
         return Request("c1", "m2", server.port());
       },
       "QuvML_video_set_local_receiver,ret=-1"},
      {"datagram too long", -14,
       [&] { return Request("c1", "m2", server.port(), nullptr, nullptr, long_password.c_str()); },
       "passes its buffer"},
  };
  for (const Row& row : rows) {
    qortest::TraceLines::Take();
    EXPECT_EQ(row.expected, row.run()) << row.name;
    EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), row.line)) << row.name;
    EXPECT_EQ(1, machine_.memberVideoCount("c1")) << row.name;
  }
  server.rtp->Drain();
  // 50 failed binds still leave the 51st attempt.
  machine_.failMemberVideoBindsForTest(50);
  EXPECT_EQ(0, Request("c1", "m3", server.port()));
  EXPECT_EQ(2, machine_.memberVideoCount("c1"));
  // No key configured (the key is the process's one setting): no datagram
  // is built and nothing is made.
  ASSERT_TRUE(vantor::callsm::SetMemberVideoKey(""));
  QuvCallStateMachine keyless(nullptr);
  keyless.SetSelfUserId("1001");
  EXPECT_EQ(-14, keyless.requestMemberVideo("c1", "pw", "m1", window_, "127.0.0.1", server.port(), nullptr, nullptr,
                                            1, 1, nullptr, nullptr));
  EXPECT_EQ(0, keyless.memberVideoCount("c1"));
  EXPECT_EQ(171500, keyless.setMemberVideoKey("short"));
  ASSERT_EQ(0, machine_.setMemberVideoKey(kKey));
  EXPECT_EQ(171500, keyless.setVideoConferenceLocalNamePrefix(""));
  // A channel the engine cannot make: -9 (the video engine is gone).
  QuvMedia_uninit_video();
  EXPECT_EQ(-9, Request("c1", "m4", server.port()));
  EXPECT_EQ(2, machine_.memberVideoCount("c1"));
}

TEST_F(CallMachineMemberVideo, TheServersAnswersSetUpOrEndTheMemberVideo) {
  MediaServer accepting, refusing;
  FreshMemberPorts(machine_);
  ASSERT_EQ(0, Request("c1", "m1", accepting.port(), "AES_CM_128_HMAC_SHA1_80", kSrtpKey));
  ASSERT_FALSE(accepting.rtp->Receive().empty());
  ASSERT_EQ(0, Request("c1", "m2", refusing.port()));
  ASSERT_FALSE(refusing.rtp->Receive().empty());
  const int accepting_port = Record("c1", "m1", accepting.port()).local_port;
  const int refusing_port = Record("c1", "m2", refusing.port()).local_port;

  // Payload 0 does nothing.
  Answer(*accepting.rtp, accepting_port, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return HasLine(qortest::TraceLines::Take(), "payload=0\n"); }));
  EXPECT_EQ(1, Record("c1", "m1", accepting.port()).requestState);

  // Accepted: SRTP both ways, the codec with the reported payload type, the
  // renderer, state 3.
  EngineLines::Take();
  Answer(*accepting.rtp, accepting_port, 0, 100);
  ASSERT_TRUE(WaitFor([&] { return Record("c1", "m1", accepting.port()).requestState == 3; }));
  Desc d = Record("c1", "m1", accepting.port());
  EXPECT_EQ(0, d.result);
  EXPECT_EQ(0, d.waiting);
  std::vector<std::string> engine;
  ASSERT_TRUE(WaitFor([&] {
    for (auto& l : EngineLines::Take()) engine.push_back(l);
    return HasLine(engine, "QuvMedia_add_render");
  }));
  EXPECT_TRUE(HasLine(engine, "QuvMedia_enable_srtp_recv_video"));
  EXPECT_TRUE(HasLine(engine, "QuvMedia_enable_srtp_send_video"));
  EXPECT_TRUE(HasLine(engine, "plType:100"));
  // A further answer only writes the error.
  qortest::TraceLines::Take();
  Answer(*accepting.rtp, accepting_port, 0, 100);
  ASSERT_TRUE(WaitFor([&] { return HasLine(qortest::TraceLines::Take(), "auto request ,more result: 0"); }));
  EXPECT_EQ(3, Record("c1", "m1", accepting.port()).requestState);

  // Refused: ten cancels, channel and record gone.
  Answer(*refusing.rtp, refusing_port, 1, 96);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Join("client_id:pre1001,conf_id:c1,member_id:m2", "pw", 0), refusing.rtp->Receive()) << i;
  }
  ASSERT_TRUE(WaitFor([&] { return machine_.memberVideoCount("c1") == 1; }));

  // After a reconnect only the received member is asked for again.
  MediaServer waiting;
  ASSERT_EQ(0, Request("c1", "m3", waiting.port()));
  waiting.rtp->Drain();
  waiting.rtcp->Drain();
  accepting.rtp->Drain();
  accepting.rtcp->Drain();
  machine_.conferenceReconnectOK();
  EXPECT_EQ(Join("client_id:cHJlMTAwMQ==,conf_id:YzE=,member_id:bTE=", "pw", 1), accepting.rtp->Receive());
  EXPECT_EQ(1, Record("c1", "m1", accepting.port()).requestState);
  EXPECT_EQ(-1, Record("c1", "m1", accepting.port()).result);
  EXPECT_TRUE(waiting.rtp->Drain().empty());
  EXPECT_EQ(1, Record("c1", "m3", waiting.port()).requestState);
}

TEST_F(CallMachineMemberVideo, SsrcStartsFollowTheConferenceCall) {
  qortest::PulvarSink sink;
  Udp remote;
  // No conference call: 171561, level 110, the channel deleted.
  EXPECT_EQ(171561, StartSsrc("c1", "m1", 0x1000));
  EXPECT_EQ(0, machine_.memberVideoCount("c1"));
  const uint16_t local = qortest::FreeUdpPort(nullptr);
  ConferenceCall("call-c1", "c1", local, static_cast<uint16_t>(remote.port()));

  struct CodecRow {
    const char* text;
    const char* line;
  };
  const CodecRow codecs[] = {
      {"", "Get Local codecType=120,nVideoCodec=120"},
      {"h264@100@100", "By Server to Get codecType=96,nVideoCodec=100"},
      {"H264@0x64", "By Server to Get codecType=96,nVideoCodec=100"},
      {"vp8@121", "By Server to Get codecType=120,nVideoCodec=121"},
  };
  uint32_t ssrc = 0x2000;
  for (const CodecRow& row : codecs) {
    qortest::TraceLines::Take();
    EXPECT_EQ(0, StartSsrc("c1", "m1", ssrc, row.text)) << row.text;
    EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), row.line)) << row.text;
    ssrc += 0x1000;
  }
  // Each new SSRC stopped the old video (level 109) first.
  EXPECT_EQ(1, machine_.memberVideoCount("c1"));
  SsrcDesc d{};
  ASSERT_TRUE(machine_.memberVideoSsrcRecord("c1", "m1", 1, &d));
  EXPECT_EQ(0x5000u, d.givenSsrc);
  // The same SSRC again: 171557 and level 111.
  EXPECT_EQ(171557, StartSsrc("c1", "m1", 0x5000, "vp8@121"));
  EXPECT_EQ(171560, StartSsrc("c1", "m2", 0x6000, "", "AES_X"));
  EXPECT_EQ(171550, StartSsrc("c1", "m2", 0));
  EXPECT_EQ(171550, StartSsrc("c1", "m2", 0x6000, "", nullptr, false));
  // Frame-callback mode takes window 0.
  machine_.enableVideoFrameCallBack(true);
  EXPECT_EQ(0, StartSsrc("c1", "m2", 0x6000, "", nullptr, false));
  machine_.enableVideoFrameCallBack(false);

  // The bit rate: 600 over a codec start of 300 gives 600/300/900.
  machine_.setVideoBitRates(600);
  EngineLines::Take();
  EXPECT_EQ(0, StartSsrc("c1", "m3", 0x7000, "vp8@120"));
  EXPECT_TRUE(HasLine(EngineLines::Take(), "startBitrate:600, maxBitrate:900, minBitrate:300"));
  machine_.setVideoBitRates(0);

  const auto events = sink.Events();
  std::vector<int> levels;
  for (const auto& e : events) {
    EXPECT_EQ("Native-Common-SDK", e[0].asString());
    EXPECT_EQ("Sdk_Media", e[1].asString());
    EXPECT_EQ(3020032, e[5].asInt());
    levels.push_back(e[6].asInt());
  }
  const std::vector<int> expected = {110, 9, 109, 9, 109, 9, 109, 9, 111, 9, 9};
  EXPECT_EQ(expected, levels);
  ASSERT_GE(events.size(), 9u);
  const auto success = qortest::ParseJson(events[1][8].asString());
  EXPECT_EQ("request m1 remote video success", success["status"].asString());
  EXPECT_EQ("c1", success["roomId"].asString());
  EXPECT_EQ(0x5000, success["local_ssrc"].asInt());
  EXPECT_EQ("127.0.0.1:" + std::to_string(remote.port()), success["remoteVideoIpPort"].asString());
  EXPECT_EQ(local, success["localRtpPort"].asInt());
  EXPECT_EQ("request m1 remote video failed, not found call session",
            qortest::ParseJson(events[0][8].asString())["status"].asString());
  EXPECT_EQ("request m1 remote video failed, the member video is not stop",
            qortest::ParseJson(events[8][8].asString())["status"].asString());

  // Views, dump and stops of the SSRC forms.
  const std::string dump = dir_ / "m1.rtp";
  EXPECT_EQ(0, machine_.setVideoConfShow_ssrc("c1", "m1", 1, false));
  EXPECT_EQ(171558, machine_.setVideoConfShow_ssrc("c1", "m1", 2, false));
  EXPECT_EQ(0, machine_.resetVideoConfWindow_ssrc("c1", "m1", 1, 320, 180, window_));
  EXPECT_EQ(171558, machine_.resetVideoConfWindow_ssrc("c1", "m9", 1, 320, 180, window_));
  EXPECT_EQ(0, machine_.setVideoConfRtpDump_ssrc("c1", "m1", 1, true, dump.c_str()));
  EXPECT_EQ(0, machine_.setVideoConfRtpDump_ssrc("c1", "m1", 1, false, nullptr));
  EXPECT_EQ(171558, machine_.setVideoConfRtpDump_ssrc("c1", "m9", 1, true, dump.c_str()));
  qortest::TraceLines::Take();
  EXPECT_EQ(0, machine_.stopMemberVideo_ssrc("c1", "m1", 1, false, true));
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "[VideoLive] self class role is \n"));
  EXPECT_FALSE(HasLine(lines, "cancel remote audio ssrc"));
  // Kept without its channel: the same SSRC is still refused.
  EXPECT_EQ(171557, StartSsrc("c1", "m1", 0x5000, "vp8@121"));
  EXPECT_EQ(171558, machine_.stopMemberVideo_ssrc("c1", "m9", 1, true, true));
  EXPECT_EQ(171550, machine_.stopMemberVideo_ssrc("c1", "", 1, true, true));

  // The release ends the conference's three member videos.
  EXPECT_EQ(3, machine_.memberVideoCount("c1"));
  EXPECT_EQ(0, machine_.releaseVideoConference("c1"));
  EXPECT_EQ(0, machine_.memberVideoCount("c1"));
  qortest::TraceLines::Take();
  EXPECT_EQ(171558, machine_.releaseVideoConference("zz"));
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "Can not found zz\n"));
}

TEST_F(CallMachineMemberVideo, WithoutH264FromTheEngineAnH264MemberIsRefused) {
  // A machine started while the engine lists no video codec.
  QuvMediaHost_FailExport("QuvMedia_num_of_supported_codecs_video");
  QuvCallStateMachine bare(nullptr);
  bare.Init();
  QuvMediaHost_FailExport(nullptr);
  ASSERT_EQ(nullptr, bare.GetCodecInstVideo(96));
  Udp remote;
  auto* s = new Quvcallsession(7, &bare, bare.GetStateTable(vantor::kCommonStateTable), "call-c1");
  s->m_confId = "nconfc1";
  s->m_LocalVideoPort = qortest::FreeUdpPort(nullptr);
  s->m_RemoteVideoIP = "127.0.0.1";
  s->m_RemoteVideoPort = static_cast<uint16_t>(remote.port());
  bare.AddSessionObj2Map("call-c1", s);
  EngineLines::Take();
  qortest::TraceLines::Take();
  EXPECT_EQ(171562, bare.startMemberVideo_ssrc("c1", "m1", 1, window_, 0x1000, 640, 360, nullptr, nullptr,
                                               "h264@96@96"));
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "videoCodec is null"));
  EXPECT_EQ(0, bare.memberVideoCount("c1"));
  // The channel made for it is gone again.
  EXPECT_TRUE(HasLine(EngineLines::Take(), "QuvMedia_delete_channel"));
  bare.Stop();
}

TEST_F(CallMachineMemberVideo, ThePoolHoldsFourChannelsAndReusesReleasedOnes) {
  Udp remote;
  ConferenceCall("call-c1", "c1", qortest::FreeUdpPort(nullptr), static_cast<uint16_t>(remote.port()));
  const char* members[] = {"a", "b", "c", "d"};
  for (const char* m : members) {
    EXPECT_EQ(0, machine_.startMemberVideo_ssrc_v2("c1", m, 1, window_, 0x1000, 320, 180, nullptr, nullptr, ""))
        << m;
  }
  EXPECT_EQ(171563, machine_.startMemberVideo_ssrc_v2("c1", "e", 1, window_, 0x1000, 320, 180, nullptr, nullptr, ""));
  EXPECT_EQ(171557, machine_.startMemberVideo_ssrc_v2("c1", "a", 1, window_, 0x1000, 320, 180, nullptr, nullptr, ""));
  SsrcDesc b{};
  ASSERT_TRUE(machine_.memberVideoSsrcRecord("c1", "b", 1, &b));
  ASSERT_GE(b.channel, 0);
  EXPECT_EQ(0, machine_.stopMemberVideo_ssrc_v2("c1", "b", 1, false, true, false));
  qortest::TraceLines::Take();
  machine_.printVideoConfRes();
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "FourSplitScreen idle res(0x"));
  EXPECT_TRUE(HasLine(lines, "->" + std::to_string(b.channel) + ")"));
  size_t in_use = 0, idle = 0;
  machine_.poolCounts(&in_use, &idle);
  EXPECT_EQ(3u, in_use);
  EXPECT_EQ(1u, idle);
  // The next start takes the released channel.
  EXPECT_EQ(0, machine_.startMemberVideo_ssrc_v2("c1", "e", 1, window_, 0x1000, 320, 180, nullptr, nullptr, ""));
  SsrcDesc e{};
  ASSERT_TRUE(machine_.memberVideoSsrcRecord("c1", "e", 1, &e));
  EXPECT_EQ(b.channel, e.channel);
  machine_.poolCounts(&in_use, &idle);
  EXPECT_EQ(4u, in_use);
  EXPECT_EQ(0u, idle);
  // Window 0 is refused even in frame-callback mode.
  machine_.enableVideoFrameCallBack(true);
  EXPECT_EQ(171550, machine_.startMemberVideo_ssrc_v2("c1", "f", 1, nullptr, 0x1000, 1, 1, nullptr, nullptr, ""));
  machine_.enableVideoFrameCallBack(false);
  EXPECT_EQ(171558, machine_.stopMemberVideo_ssrc_v2("c1", "zz", 1, false, true, true));
  // The release empties the pool.
  machine_.releaseVideoConference("c1");
  machine_.poolCounts(&in_use, &idle);
  EXPECT_EQ(0u, in_use + idle);
}

TEST_F(CallMachineMemberVideo, PasswordsAndKeysReachNoLine) {
  qortest::CategoryLines category("Conference");
  const std::string marker = "MARKER-mv-7d2";
  const std::string password = marker + "-pwd";
  const std::string key = marker + "-key";
  MediaServer server;
  Udp remote;
  ConferenceCall("call-c1", "c1", qortest::FreeUdpPort(nullptr), static_cast<uint16_t>(remote.port()));
  FreshMemberPorts(machine_);
  ASSERT_EQ(0, Request("c1", "m1", server.port(), "AES_CM_128_HMAC_SHA1_80", key.c_str(), password.c_str()));
  // The wire keeps the password.
  EXPECT_NE(std::string::npos, server.rtp->Receive().find(",conf_pass:" + password + ","));
  Answer(*server.rtp, Record("c1", "m1", server.port()).local_port, 0, 96);
  ASSERT_TRUE(WaitFor([&] { return Record("c1", "m1", server.port()).requestState == 3; }));
  machine_.conferenceReconnectOK();
  machine_.stopMemberVideo("c1", password.c_str(), "m1", "127.0.0.1", server.port(), true);
  EXPECT_EQ(0, machine_.startMemberVideo_ssrc("c1", "m2", 1, window_, 0x1000, 320, 180, "AES_CM_128_HMAC_SHA1_80",
                                              key.c_str(), ""));
  machine_.stopMemberVideo_ssrc("c1", "m2", 1, true, true);
  std::vector<std::string> lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "conferenceNo=c1,confPasswd=***,sipNo=m1"));
  EXPECT_TRUE(HasLine(lines, ",conf_pass:***,req_type:1]"));
  for (const auto& line : lines) EXPECT_EQ(std::string::npos, line.find(marker)) << line;
  for (const auto& line : EngineLines::Take()) EXPECT_EQ(std::string::npos, line.find(marker)) << line;
  EXPECT_EQ(std::string::npos, category.Text().find(marker));
  EXPECT_NE(std::string::npos, category.Text().find("Request member video, conference=(c1)"));
}

}  // namespace
