// Received call signalling, pushed share commands, P2P candidates and the
// media statistics of the call state machine. Frames are built on the test
// side with the generated messages.
#include <gtest/gtest.h>


#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "CallMachineTestSupport.h"
#include "MediaStatisticsData.pb.h"
#include "QuvMedia.h"
#include "../CategoryLines.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/CallEventData.pb.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "qortest_engine_reports.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "CallFarEnd.h"
#include "win32/window.h"

namespace {

using callmachinetest::HasLine;
using callmachinetest::WaitFor;
using vantor::CallMsg;
using vantor::QuvCallStateMachine;

std::string Prefixed(const google::protobuf::MessageLite& message) {
  const std::string body = message.SerializePartialAsString();
  std::string out;
  uint64_t v = body.size();
  do {
    unsigned char b = v & 0x7f;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (v);
  return out + body;
}

std::string Frame(const CallEventDataInner& ev, const std::string& router) {
  comm::MsgDataInner inner;
  inner.set_msgtype(0);
  inner.set_data(Prefixed(ev));
  MsgLiteInner lite;
  lite.set_prototype(34);
  lite.set_protodata(Prefixed(inner));
  if (!router.empty()) lite.set_protorouter(router);
  return Prefixed(lite);
}

CallEventDataInner Answer(const std::string& callid, const std::string& called, const std::string& userdata) {
  CallEventDataInner ev;
  ev.set_callevent(4);
  ev.set_callid(callid);
  ev.set_caller("alice");
  ev.set_called(called);
  if (!userdata.empty()) ev.set_userdata(userdata);
  return ev;
}

// The machine with the messages its call-event thread took.
class TakingMachine : public QuvCallStateMachine {
 public:
  struct Taken {
    int id;
    std::string callid;
    std::string router;
  };
  TakingMachine() : QuvCallStateMachine(nullptr) {}
  ~TakingMachine() override { Stop(); }
  vantor::Quvcallsession* PrehandleMessage(CallMsg& msg) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      taken_.push_back({msg.GetId(), msg.m_callid, msg.m_protoRouter});
    }
    return QuvCallStateMachine::PrehandleMessage(msg);
  }
  std::vector<Taken> taken() {
    std::lock_guard<std::mutex> guard(lock_);
    return taken_;
  }
  // Waits for a message of that id and call id.
  bool WaitTaken(int id, const std::string& callid, Taken* out = nullptr) {
    return WaitFor([&] {
      for (const auto& t : taken()) {
        if (t.id == id && t.callid == callid) {
          if (out != nullptr) *out = t;
          return true;
        }
      }
      return false;
    });
  }
  // Every message queued so far has been taken.
  void Drain() {
    const std::string marker = "drain-" + std::to_string(++drains_);
    PostCallMsg(marker.c_str(), vantor::CallMsg_ProtoBuf_Message);
    WaitTaken(vantor::CallMsg_ProtoBuf_Message, marker);
  }

 private:
  std::mutex lock_;
  std::vector<Taken> taken_;
  int drains_ = 0;
};

// A UDP listener on 127.0.0.1 that records each datagram with the kernel's
// arrival time.
class DatagramListener {
 public:
  DatagramListener() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
      port_ = ntohs(a.sin_port);
    }
    // The kernel turns arrival stamps on a while after they are asked for;
    // until then a datagram is stamped when it is read. Probes to ourselves
    // show when they have come on, so the senders' gaps can be measured
    // even if everything is read at the end.
    if (port_ == 0) return;
    for (;;) {
      if (sendto(fd_, "probe", 5, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) != 5) break;
      Datagram probe;
      if (!Next(&probe, 60000)) break;
      if (probe.at_ns != 0 && probe.at_ns < read_at_ns_) return;
    }
    port_ = 0;
  }
  ~DatagramListener() { close(fd_); }
  struct Datagram {
    std::string bytes;
    int64_t at_ns = 0;
  };
  int port() const { return port_; }
  // The next datagram that is no RTP or RTCP (the channel's reports reach
  // the same port), up to `ms` in all.
  bool NextText(Datagram* out, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Next(out, static_cast<int>(left.count()))) return false;
      const unsigned char first = out->bytes.empty() ? 0 : static_cast<unsigned char>(out->bytes[0]);
      if (first < 0x80 || first > 0xBF) return true;
    }
  }
  // Waits for the next datagram, up to `ms`; false when none came.
  bool Next(Datagram* out, int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    char buffer[2048];
    char control[256];
    iovec io{buffer, sizeof buffer};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    read_at_ns_ = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    const ssize_t n = recvmsg(fd_, &m, 0);
    if (n < 0) return false;
    out->bytes.assign(buffer, static_cast<size_t>(n));
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec t{};
        std::memcpy(&t, CMSG_DATA(c), sizeof t);
        out->at_ns = static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
      }
    }
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int64_t read_at_ns_ = 0;  // the clock just before the last read
};

class CallMachineSignalling : public ::testing::Test {
 protected:
  void SetUp() override {
    category_ = std::make_unique<qortest::CategoryLines>("Conference");
    SetTraceLogFileName((dir_ / "trace.log").c_str());
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&qortest::TraceLines::Capture);
    qortest::TraceLines::Take();
    machine_.Init();
  }
  void TearDown() override {
    machine_.Stop();
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
    category_.reset();
  }
  std::string Category() { return category_->Text(); }
  void Receive(const std::string& frame) {
    machine_.TcpProtolBufEventReport(frame.data(), static_cast<int>(frame.size()));
  }

  qortest::TempDir dir_;
  std::unique_ptr<qortest::CategoryLines> category_;
  TakingMachine machine_;
};

TEST_F(CallMachineSignalling, ReceivedFramesAreQueuedWithTheCurrentCallsRouter) {
  // An undecodable body is dropped.
  const std::string garbage = std::string("\x06", 1) + "\xff\xff\xff\xff\xff\xff";
  Receive(garbage);
  EXPECT_NE(std::string::npos, Category().find("Decode voip message error"));

  machine_.MakeCall("p2p-1", 1, "bob", 0, "", "gw-own", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("p2p-1") >= 0; }));

  // A direct call's 200 OK: the recording identifiers and the gateway; the
  // queued message carries the current call's router, not the frame's.
  Receive(Frame(Answer("p2p-1", "bob", "conf=abc;selfuuid=u1;partneruuid=u2"), "gw1"));
  TakingMachine::Taken taken;
  ASSERT_TRUE(machine_.WaitTaken(vantor::CallMsg_ProtoBuf_200OK, "p2p-1", &taken));
  EXPECT_EQ("gw-own", taken.router);
  std::string conf, self, partner, gateway;
  machine_.GetRecordIds(&conf, &self, &partner, &gateway);
  EXPECT_EQ(std::make_tuple(std::string("abc"), std::string("u1"), std::string("u2"), std::string("gw1")),
            std::make_tuple(conf, self, partner, gateway));
  EXPECT_NE(std::string::npos, Category().find("Receive voip message, data len=("));

  // A conference call's answer leaves them.
  Receive(Frame(Answer("conf-1", "nconf7", "conf=zzz;selfuuid=z1;partneruuid=z2"), "gw9"));
  ASSERT_TRUE(machine_.WaitTaken(vantor::CallMsg_ProtoBuf_200OK, "conf-1"));
  machine_.GetRecordIds(&conf, &self, &partner, &gateway);
  EXPECT_EQ(std::make_tuple(std::string("abc"), std::string("u1"), std::string("u2"), std::string("gw1")),
            std::make_tuple(conf, self, partner, gateway));

  // A frame the layer decodes but hands nothing on for (call event 5) is
  // not queued as an invite.
  CallEventDataInner accepted;
  accepted.set_callevent(5);
  accepted.set_callid("p2p-5");
  Receive(Frame(accepted, ""));
  machine_.Drain();
  for (const auto& t : machine_.taken()) EXPECT_NE("p2p-5", t.callid);
}

TEST_F(CallMachineSignalling, ShareCommandsAreQueuedWithTheirSecretsMasked) {
  machine_.SipMessageCmdData(1, nullptr);
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "SipMessageCmdData,NULL==data"));
  const char* command =
      R"({"roomid":"r1","datasource":"127.0.0.1:5000","cryptokey":"KEY-SECRET-1","datacryptokey":"KEY-SECRET-2",)"
      R"("conf_pass":"PASS-SECRET-3","who":"w"})";
  machine_.SipMessageCmdData(7, command);
  ASSERT_TRUE(machine_.WaitTaken(vantor::CallMsg_User_SipMessageCmdData, ""));
  bool logged = false;
  for (const auto& line : qortest::TraceLines::Take()) {
    for (const char* secret : {"KEY-SECRET-1", "KEY-SECRET-2", "PASS-SECRET-3"}) {
      EXPECT_EQ(std::string::npos, line.find(secret)) << line;
    }
    if (line.find("SipMessageCmdData,data=") != std::string::npos) {
      logged = true;
      EXPECT_NE(std::string::npos, line.find(R"("conf_pass":"***")")) << line;
      EXPECT_NE(std::string::npos, line.find(R"("roomid":"r1")")) << line;
    }
  }
  EXPECT_TRUE(logged);
}

TEST_F(CallMachineSignalling, CandidatesOfEventThreeQueueTheReconnect) {
  machine_.MakeCall("cand-1", 1, "bob", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("cand-1") >= 0; }));
  EXPECT_EQ(0, machine_.PushRemoteCandidate(R"({"callEvent":3,"callid":"cand-1","caller":"a","called":"b"})"));
  EXPECT_TRUE(machine_.WaitTaken(vantor::CallMsg_ProtoBuf_reconnectOK, "cand-1"));
  // Another event, another call id or a text that is no JSON queue nothing.
  EXPECT_EQ(0, machine_.PushRemoteCandidate(R"({"callEvent":1,"callid":"cand-1"})"));
  EXPECT_EQ(0, machine_.PushRemoteCandidate(R"({"callEvent":3,"callid":"cand-2"})"));
  EXPECT_EQ(0, machine_.PushRemoteCandidate("not json"));
  EXPECT_EQ(0, machine_.PushRemoteCandidate(nullptr));
  machine_.Drain();
  int reconnects = 0;
  for (const auto& t : machine_.taken()) reconnects += t.id == vantor::CallMsg_ProtoBuf_reconnectOK ? 1 : 0;
  EXPECT_EQ(1, reconnects);
  // Without the service core nothing is sent and no result is claimed.
  uint32_t serial = 77;
  EXPECT_EQ(-1, machine_.SendLocalCandidate(&serial, "{}", "bob"));
  EXPECT_EQ(77u, serial);
  EXPECT_EQ(-1, machine_.OnSendLocalCandidateResult(5, 0));
  EXPECT_EQ(0u, machine_.GetTCPmsgId());

  // With a P2P object the candidates go to it whole, and its two serials
  // are answered.
  std::atomic<bool> ready{false};
  vantor::CallMsg task(vantor::CallMsg_Common);
  task.event = vantor::kCommonTask;
  task.fun = [&] {
    auto p2p = std::make_unique<vantor::QuvcallP2P>();
    p2p->m_candidateMsgId = 41;
    p2p->m_reconnectMsgId = 42;
    p2p->set_stat(vantor::QuvcallP2P::kCandidatesSent);
    machine_.FindSession("cand-1")->m_pP2P = std::move(p2p);
    ready = true;
  };
  machine_.PushCallMsg(task);
  ASSERT_TRUE(WaitFor([&] { return ready.load(); }));
  vantor::QuvcallP2P* p2p = machine_.FindSession("cand-1")->m_pP2P.get();
  EXPECT_EQ(0, machine_.PushRemoteCandidate(
                   R"({"callEvent":1,"callid":"cand-1","candidates":[{"network":1,"type":1,"port":4000,)"
                   R"("ip":"10.1.2.3"},{"network":2,"type":3,"port":4002,"ip":"10.1.2.4"}]})"));
  EXPECT_STREQ("10.1.2.3", p2p->m_remoteCandidates[0][0].ip);
  EXPECT_EQ(4000, p2p->m_remoteCandidates[0][0].port);
  EXPECT_STREQ("10.1.2.4", p2p->m_remoteCandidates[1][0].ip);
  EXPECT_EQ(3, p2p->m_remoteCandidates[1][0].type);
  EXPECT_EQ(0, machine_.OnSendLocalCandidateResult(42, 503));
  EXPECT_EQ(vantor::QuvcallP2P::kCandidatesSent, p2p->stat());
  EXPECT_EQ(-1, machine_.OnSendLocalCandidateResult(43, 503));
  // The candidate message's failure stops the object.
  EXPECT_EQ(0, machine_.OnSendLocalCandidateResult(41, 503));
  EXPECT_EQ(vantor::QuvcallP2P::kStopped, p2p->stat());
}

// Statistics reports by rule and period, on an injected clock; the engine's
// report carries a video sender's channel, so that the bytes handed over
// can be recognised.
TEST(CallMachineStatistics, ReportsFollowTheRuleAndThePeriod) {
  QuvCallStateMachine m(nullptr);
  m.Init();
  qortest::EngineReportChannels channels;
  const int sender = channels.VideoSender("VP8");
  ASSERT_GE(sender, 0);
  ASSERT_TRUE(qortest::EngineReportChannels::WaitForReport(1, [&](const MediaStatisticsDataInner& r) {
    return r.media_statistics_size() > 0 && r.media_statistics(0).video_sender_size() == 1 &&
           r.media_statistics(0).video_sender(0).channel_id() == sender;
  }));
  const auto initial = m.reportMediaStatisticsPolicy();
  EXPECT_EQ(1, initial.summaryRule);
  EXPECT_EQ(-1, initial.summaryTime);
  EXPECT_EQ(2, initial.detailRule);
  EXPECT_EQ(-1, initial.detailTime);

  int64_t now = 1000;
  m.setStatisticsClock([&now] { return now; });
  std::vector<std::pair<int, std::string>> sent;
  m.setStatisticsSink([&sent](int kind, const char* data, int length) { sent.emplace_back(kind, std::string(data, length)); });

  // Rule 1 with 10 s: 5 s after the start nothing, and the call's end stops
  // the clocks.
  m.setReportMediaStatisticsPolicy(1, 10, 2, -1);
  m.setMediaStatisticsStartTimestamp(true, "st-1");
  now = 1005;
  m.processMediaStatistics(true);
  now = 1030;
  m.processMediaStatistics(false);
  EXPECT_TRUE(sent.empty());
  // 12 s after the start: one report with the engine's bytes.
  now = 2000;
  m.setMediaStatisticsStartTimestamp(true, "st-1");
  now = 2012;
  m.processMediaStatistics(true);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(1, sent[0].first);
  MediaStatisticsDataInner got;
  // The engine's bytes: a varint length, then the message.
  const std::string& framed = sent[0].second;
  size_t at = 0;
  while (at < framed.size() && (static_cast<unsigned char>(framed[at]) & 0x80) != 0) ++at;
  ASSERT_TRUE(got.ParseFromString(framed.substr(at + 1)));
  ASSERT_EQ(1, got.media_statistics_size());
  EXPECT_EQ(sender, got.media_statistics(0).video_sender(0).channel_id());
  now = 2040;
  m.processMediaStatistics(true);
  EXPECT_EQ(1u, sent.size());

  // Rule 2: once at the end, never twice.
  sent.clear();
  m.setReportMediaStatisticsPolicy(2, 10, 2, -1);
  now = 3000;
  m.setMediaStatisticsStartTimestamp(true, "st-2");
  now = 3005;
  m.processMediaStatistics(false);
  EXPECT_TRUE(sent.empty());
  now = 3012;
  m.processMediaStatistics(true);
  EXPECT_EQ(1u, sent.size());
  m.processMediaStatistics(true);
  // Reported on its period before the end: the end adds nothing.
  now = 4000;
  m.setMediaStatisticsStartTimestamp(true, "st-3");
  now = 4012;
  m.processMediaStatistics(false);
  now = 4030;
  m.processMediaStatistics(false);
  m.processMediaStatistics(true);
  EXPECT_EQ(2u, sent.size());
  EXPECT_EQ(0, QuvMediaHost_ReportsOutstanding());
  m.Stop();
}

}  // namespace

namespace {

// A call that talks 12 s (injected clock) with a 10 s summary period hands
// one report over when it ends. The call's own channels leave the
// collector as the call ends; a channel of the test's keeps a report there.
TEST_F(CallMachineSignalling, ATalkingCallReportsItsStatisticsWhenItEnds) {
  qortest::EngineReportChannels channels;
  ASSERT_GE(channels.AudioSender(21), 0);
  std::atomic<int64_t> now{5000};
  machine_.setStatisticsClock([&now] { return now.load(); });
  std::mutex lock;
  int reports = 0;
  machine_.setStatisticsSink([&](int kind, const char*, int length) {
    std::lock_guard<std::mutex> guard(lock);
    reports += kind == 1 && length > 0 ? 1 : 0;
  });
  machine_.setReportMediaStatisticsPolicy(1, 10, 2, -1);

  machine_.MakeCall("talk-1", 0, "bob", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("talk-1") >= 0; }));
  // The answer carries a description, as a far end's 200 OK does.
  CallEventDataInner answer = Answer("talk-1", "bob", "");
  *answer.mutable_sdp() = qorpeer::CallFarEnd::AudioAnswer(40000);
  Receive(Frame(answer, ""));
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("talk-1") == vantor::stVoipTalking; }));
  now = 5012;
  machine_.releaseCall("talk-1", 0, 0);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("talk-1") == -1; }));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(1, reports);
  }
  EXPECT_EQ(0, QuvMediaHost_ReportsOutstanding());
  machine_.setStatisticsSink(nullptr);
}

TEST_F(CallMachineSignalling, ParticipantReportsNeedTheCurrentCall) {
  EXPECT_EQ(171500, machine_.setConferenceParticipantCallbackTimeInterVal(500));
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "Cannot find self callsession"));
  machine_.MakeCall("part-1", 1, "nconf77", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("part-1") >= 0; }));
  EXPECT_EQ(0, machine_.setConferenceParticipantCallbackTimeInterVal(500));
  // The engine's report as the engine raises it on the registered adapter.
  int csrcs[] = {11, 22};
  QuvCallStateMachine::AdapterParticipant(csrcs, 2);
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "count:2, arrOfCSRCs=[11,22,]"));
}

TEST(CallMachineShareJoin, ConferenceNumbersAndTheKeySetting) {
  using vantor::callsm::JoinConferenceNumber;
  EXPECT_EQ("12345", JoinConferenceNumber("nconf12345"));
  EXPECT_EQ("777", JoinConferenceNumber("NConf777"));
  const std::string thirty = "abcdefghijklmn0123456789ABCDEF";
  EXPECT_EQ(thirty.substr(14, 16), JoinConferenceNumber(thirty));
  const std::string twenty_five = "abcdefghijklmn0123456789Z";
  EXPECT_EQ(twenty_five.substr(14, 8), JoinConferenceNumber(twenty_five));
  EXPECT_EQ("", JoinConferenceNumber("conf-short"));
  EXPECT_FALSE(vantor::callsm::SetMemberVideoKey("eleven-char"));
  EXPECT_TRUE(vantor::callsm::SetMemberVideoKey("KEYMARK-0012"));
  EXPECT_EQ("KEYMARK-0012", vantor::callsm::MemberVideoKey());
  EXPECT_TRUE(vantor::callsm::SetMemberVideoKey(""));
  EXPECT_EQ("", vantor::callsm::MemberVideoKey());

  struct Row {
    const char* text;
    bool ok;
    const char* ip;
    int port;
  };
  const Row rows[] = {
      {"127.0.0.1:7000", true, "127.0.0.1", 7000}, {"[::1]:9", true, "::1", 9},
      {"fe80::1:65534", true, "fe80::1", 65534},   {"10.0.0.1:65535", false, "", 0},
      {"10.0.0.1:0", false, "", 0},                {"10.0.0.1:", false, "", 0},
      {":7000", false, "", 0},                     {"host:7000", false, "", 0},
      {"10.0.0.1", false, "", 0},                  {"10.0.0.1:7x", false, "", 0},
      {"10.0.0.1:007000", false, "", 0},           {"10.0.0.256:7000", false, "", 0},
  };
  for (const Row& r : rows) {
    std::string ip;
    int port = 0;
    EXPECT_EQ(r.ok, vantor::callsm::ParseShareDataSource(r.text, &ip, &port)) << r.text;
    EXPECT_EQ(r.ip, ip) << r.text;
    EXPECT_EQ(r.port, port) << r.text;
  }
}

TEST_F(CallMachineSignalling, AShareCommandAimsTheShareStreamAndJoinsIt) {
  ASSERT_TRUE(vantor::callsm::SetMemberVideoKey("KEYMARK-0012"));
  ASSERT_EQ(0, machine_.SetMediaTrace(true, (dir_ / "media.log").c_str(), &callmachinetest::EngineLines::Hook, 0, 10));
  machine_.appendUserData("confpwd=PASSMARK;");
  DatagramListener listener;
  ASSERT_GT(listener.port(), 1);
  const int p = listener.port() - 1;  // the join goes to the data source's port + 1

  // A call of type 1 in the same room is left alone; a type-5 call keeps
  // the command until local sharing starts.
  machine_.MakeCall("share-1", 1, "nconf12345", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("share-1") >= 0; }));
  machine_.Drain();  // its set-up has run
  machine_.SipMessageCmdDataProcess(-1, (R"({"roomid":"12345","datasource":"127.0.0.1:)" + std::to_string(p) +
                                         R"(","who":"w"})").c_str());
  EXPECT_EQ("", machine_.FindSession("share-1")->m_RemoteShareIP);
  machine_.releaseCall("share-1", 0, 0);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("share-1") < 0; }));

  machine_.MakeCall("share-5", 5, "nconf12345", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("share-5") >= 0; }));
  machine_.Drain();  // its set-up has run
  vantor::Quvcallsession* s = machine_.FindSession("share-5");
  ASSERT_NE(nullptr, s);
  const int share = s->m_channelidShare;
  ASSERT_GE(share, 0);
  const std::string command = R"({"roomid":"12345","datasource":"127.0.0.1:)" + std::to_string(p) +
                              R"(","who":"w","cryptokey":"CRYPTOMARK"})";
  machine_.SipMessageCmdData(3, command.c_str());
  ASSERT_TRUE(machine_.WaitTaken(vantor::CallMsg_User_SipMessageCmdData, ""));
  machine_.Drain();
  // The share's local preview and the remote share's window.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"sharecommand";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  HWND preview = CreateWindowExW(0, L"sharecommand", L"preview", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                                 nullptr);
  HWND remote = CreateWindowExW(0, L"sharecommand", L"remote", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_NE(nullptr, preview);
  ASSERT_NE(nullptr, remote);
  machine_.setVideoView(0, 0, reinterpret_cast<intptr_t>(remote), reinterpret_cast<intptr_t>(preview));
  callmachinetest::EngineLines::Take();
  ASSERT_EQ(0, machine_.setLocalShareDevice("share-5", true));

  const std::string expected = "KEYMARK-0012[client_id:w,conf_id:12345,member_id:w,conf_pass:PASSMARK,req_type:3]";
  std::vector<DatagramListener::Datagram> got;
  DatagramListener::Datagram d;
  while (got.size() < 10 && listener.NextText(&d, 120000)) got.push_back(d);
  ASSERT_EQ(10u, got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(expected, got[i].bytes) << i;
    if (i > 0) {
      EXPECT_GE(got[i].at_ns - got[i - 1].at_ns, 100000000) << i;
    }
  }
  EXPECT_FALSE(listener.NextText(&d, 300));  // ten, no more
  EXPECT_EQ("127.0.0.1", s->m_RemoteShareIP);
  EXPECT_EQ(p, s->m_RemoteSharePort);
  const auto engine = callmachinetest::EngineLines::Take();
  EXPECT_TRUE(HasLine(engine, "channel:" + std::to_string(share) + ", rtp:127.0.0.1:" + std::to_string(p) +
                                  ", rtcp:127.0.0.1:" + std::to_string(p + 1)));
  char window_text[64];
  std::snprintf(window_text, sizeof window_text, "capture id:%d, window:%p", s->m_deviceidShare,
                static_cast<void*>(preview));
  EXPECT_TRUE(HasLine(engine, window_text));
  // The remote share's renderer tells its sizes to the machine's adapter.
  char render_text[160];
  std::snprintf(render_text, sizeof render_text, "channel:%d, window:%p, mode:0, size callback:%p", share,
                static_cast<void*>(remote), reinterpret_cast<void*>(&QuvCallStateMachine::AdapterRemoteVideoSize));
  EXPECT_TRUE(HasLine(engine, render_text));
  machine_.setVideoView(0, 0, 0, 0);
  // The pending command ran once and was cleared.
  EXPECT_EQ("", s->pendingCmdData);
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "data=***[client_id:w,conf_id:12345,member_id:w,conf_pass:***,req_type:3]"));
  for (const auto& line : lines) {
    for (const char* secret : {"KEYMARK", "PASSMARK", "CRYPTOMARK"}) {
      EXPECT_EQ(std::string::npos, line.find(secret)) << line;
    }
  }
  EXPECT_EQ(std::string::npos, Category().find("KEYMARK"));
  EXPECT_EQ(std::string::npos, Category().find("PASSMARK"));
  machine_.SetMediaTrace(false, nullptr, nullptr, 0, 0);
  vantor::callsm::SetMemberVideoKey("");
  machine_.releaseCall("share-5", 0, 0);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("share-5") < 0; }));
  DestroyWindow(preview);
  DestroyWindow(remote);
}

TEST_F(CallMachineSignalling, ShareCommandEdges) {
  DatagramListener listener;
  const int p = listener.port() - 1;
  machine_.MakeCall("edge-5", 5, "nconf12345", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("edge-5") >= 0; }));
  machine_.Drain();  // its set-up has run
  vantor::Quvcallsession* s = machine_.FindSession("edge-5");
  ASSERT_NE(nullptr, s);
  const int share = s->m_channelidShare;
  ASSERT_GE(share, 0);
  auto run = [&](const std::string& source, const std::string& extra) {
    machine_.SipMessageCmdDataProcess(
        -1, (R"({"roomid":"12345","who":"w","datasource":")" + source + "\"" + extra + "}").c_str());
  };
  // Data sources that are no address and port change nothing.
  for (const char* source : {"host", "1.2.3.4", "1.2.3.4:0", "1.2.3.4:65535", "host:7000", "1.2.3.4:7x"}) {
    qortest::TraceLines::Take();
    run(source, "");
    EXPECT_EQ("", s->m_RemoteShareIP) << source;
    EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "SipMessageCmdDataProcess,datasoure=")) << source;
  }
  // Without the key setting the stream is aimed but no join is sent.
  ASSERT_TRUE(vantor::callsm::SetMemberVideoKey(""));
  qortest::TraceLines::Take();
  run("127.0.0.1:" + std::to_string(p), "");
  EXPECT_EQ(p, s->m_RemoteSharePort);
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "no member-video key set"));
  DatagramListener::Datagram d;
  EXPECT_FALSE(listener.NextText(&d, 1500));

  // With share rtcp-mux the stream's RTCP goes to the data source's own
  // port, and no join is sent.
  ASSERT_TRUE(vantor::callsm::SetMemberVideoKey("KEYMARK-0012"));
  std::atomic<bool> muxed{false};
  vantor::CallMsg mux(vantor::CallMsg_Common);
  mux.event = vantor::kCommonTask;
  mux.fun = [&] {
    s->m_ShareRtcpMux = true;
    muxed = true;
  };
  machine_.PushCallMsg(mux);
  ASSERT_TRUE(WaitFor([&] { return muxed.load(); }));
  ASSERT_EQ(0, machine_.SetMediaTrace(true, (dir_ / "media.log").c_str(), &callmachinetest::EngineLines::Hook, 0, 10));
  callmachinetest::EngineLines::Take();
  run("127.0.0.1:" + std::to_string(p), "");
  const std::string aimed = "channel:" + std::to_string(share) + ", rtp:127.0.0.1:" + std::to_string(p) +
                            ", rtcp:127.0.0.1:" + std::to_string(p);
  bool aimed_seen = false;
  for (const auto& line : callmachinetest::EngineLines::Take()) {
    const size_t at = line.find(aimed);
    if (at == std::string::npos) continue;
    const size_t end = at + aimed.size();
    aimed_seen = aimed_seen || end == line.size() || !std::isdigit(static_cast<unsigned char>(line[end]));
  }
  EXPECT_TRUE(aimed_seen);
  machine_.SetMediaTrace(false, nullptr, nullptr, 0, 0);
  EXPECT_FALSE(listener.NextText(&d, 1500));
  mux.fun = [&] {
    s->m_ShareRtcpMux = false;
    muxed = false;
  };
  machine_.PushCallMsg(mux);
  ASSERT_TRUE(WaitFor([&] { return !muxed.load(); }));

  // A share SSRC beyond 32 bits is none: the share goes on without one and
  // joins with its ten datagrams to the data source's port + 1.
  qortest::TraceLines::Take();
  run("127.0.0.1:" + std::to_string(p), R"(,"shareSSRC":7.8e51)");
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "shareSSRC 7.8e+51 is no SSRC"));
  EXPECT_EQ(0u, s->m_LocalShareSSRC);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(listener.NextText(&d, 120000)) << i;
    EXPECT_NE(std::string::npos, d.bytes.find("req_type:3]")) << d.bytes;
  }
  EXPECT_FALSE(listener.NextText(&d, 300));

  // A share SSRC gets its media bits and sends no join; with both video
  // transports "RTP/SAVP" the share channel's SRTP keys stay out of the log.
  ASSERT_TRUE(vantor::callsm::SetMemberVideoKey("KEYMARK-0012"));
  std::atomic<bool> ready{false};
  vantor::CallMsg task(vantor::CallMsg_Common);
  task.event = vantor::kCommonTask;
  task.fun = [&] {
    s->m_sVideoLocalTransport = "RTP/SAVP";
    s->m_sVideoRemoteTransport = "RTP/SAVP";
    s->m_nVideoLocalCryptoType = 1;
    s->m_nVideoRemoteCryptoType = 2;
    s->m_sVideoLocalCryptokey = "LOCALKEYMARKxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    s->m_sVideoRemoteCryptokey = "REMOTEKEYMARKxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    ready = true;
  };
  machine_.PushCallMsg(task);
  ASSERT_TRUE(WaitFor([&] { return ready.load(); }));
  ASSERT_EQ(0, machine_.SetMediaTrace(true, (dir_ / "media.log").c_str(), &callmachinetest::EngineLines::Hook, 0, 10));
  callmachinetest::EngineLines::Take();
  qortest::TraceLines::Take();
  run("127.0.0.1:" + std::to_string(p), R"(,"shareSSRC":"0x10")");
  EXPECT_EQ(0x23u, s->m_LocalShareSSRC);
  EXPECT_TRUE(s->m_bShareSrtp);
  // Sending takes the local suite, receiving the peer's.
  const std::string channel_text = "channel:" + std::to_string(share) + ", crypt type:";
  bool send_local = false, receive_remote = false;
  for (const auto& line : callmachinetest::EngineLines::Take()) {
    if (line.find("begins") == std::string::npos) continue;
    send_local = send_local || (line.find("QuvMedia_enable_srtp_send_video") != std::string::npos &&
                                line.find(channel_text + "1") != std::string::npos);
    receive_remote = receive_remote || (line.find("QuvMedia_enable_srtp_recv_video") != std::string::npos &&
                                        line.find(channel_text + "2") != std::string::npos);
    EXPECT_EQ(std::string::npos, line.find("KEYMARK")) << line;
  }
  EXPECT_TRUE(send_local);
  EXPECT_TRUE(receive_remote);
  machine_.SetMediaTrace(false, nullptr, nullptr, 0, 0);
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "m_sVideoLocalCryptokey=***,m_sVideoRemoteCryptokey=***"));
  for (const auto& line : lines) {
    EXPECT_EQ(std::string::npos, line.find("KEYMARK")) << line;
  }
  EXPECT_FALSE(listener.NextText(&d, 1500));

  // A negative 32-bit SSRC is its unsigned twin, as its text is; beyond 32
  // bits neither form is one and the SSRC in use stays.
  uint32_t twin = 4294967173u;  // -123
  QuvCallStateMachine::setSsrcMediaType(&twin, 2);
  QuvCallStateMachine::setSsrcMediaAttribute(&twin, 0, 0, 0);
  // (The number first: the text would leave the twin in place.)
  for (const char* ssrc : {"-123", R"("-123")", "-123.9", R"("0xFFFFFF85")"}) {
    run("127.0.0.1:" + std::to_string(p), std::string(R"(,"shareSSRC":)") + ssrc);
    EXPECT_EQ(twin, s->m_LocalShareSSRC) << ssrc;
  }
  for (const char* ssrc : {R"("-2147483649")", "-2147483649", R"("4294967296")", "4294967296"}) {
    qortest::TraceLines::Take();
    run("127.0.0.1:" + std::to_string(p), std::string(R"(,"shareSSRC":)") + ssrc);
    EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "is no SSRC")) << ssrc;
    EXPECT_EQ(twin, s->m_LocalShareSSRC) << ssrc;
  }
  EXPECT_FALSE(listener.NextText(&d, 300));
  vantor::callsm::SetMemberVideoKey("");
}

}  // namespace
