// Received call signalling, pushed share commands, P2P candidates and the
// media statistics of the call state machine. Frames are built on the test
// side with the generated messages.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "CallMachineTestSupport.h"
#include "MediaStatisticsData.pb.h"
#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/CallEventData.pb.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "CallFarEnd.h"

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

class CallMachineSignalling : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& manager = vantor::LogManager::instance();
    manager.init(0, false, "", true);
    conference_ = manager.getLogger("Conference");
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(category_);
    conference_->sinks().push_back(sink_);
    conference_->set_level(spdlog::level::trace);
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
    auto& sinks = conference_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::string Category() {
    sink_->flush();
    return category_.str();
  }
  void Receive(const std::string& frame) {
    machine_.TcpProtolBufEventReport(frame.data(), static_cast<int>(frame.size()));
  }

  qortest::TempDir dir_;
  std::ostringstream category_;
  std::shared_ptr<spdlog::logger> conference_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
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
}

// Statistics reports by rule and period, on an injected clock; the engine's
// report carries channel 7 so that the bytes handed over can be recognised.
TEST(CallMachineStatistics, ReportsFollowTheRuleAndThePeriod) {
  QuvCallStateMachine m(nullptr);
  m.Init();
  const auto initial = m.reportMediaStatisticsPolicy();
  EXPECT_EQ(1, initial.summaryRule);
  EXPECT_EQ(-1, initial.summaryTime);
  EXPECT_EQ(2, initial.detailRule);
  EXPECT_EQ(-1, initial.detailTime);

  MediaStatisticsDataInner report;
  report.add_media_statistics()->add_video_sender()->set_channel_id(7);
  const std::string bytes = report.SerializeAsString();
  QuvMediaHost_SetStatsReport(1, bytes.data(), static_cast<int>(bytes.size()), -1);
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
  EXPECT_EQ(7, got.media_statistics(0).video_sender(0).channel_id());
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
  QuvMediaHost_SetStatsReport(1, nullptr, -1, -1);
}

}  // namespace

namespace {

// A call that talks 12 s (injected clock) with a 10 s summary period hands
// one report over when it ends.
TEST_F(CallMachineSignalling, ATalkingCallReportsItsStatisticsWhenItEnds) {
  MediaStatisticsDataInner report;
  report.add_media_statistics()->add_video_sender()->set_channel_id(9);
  const std::string bytes = report.SerializeAsString();
  QuvMediaHost_SetStatsReport(1, bytes.data(), static_cast<int>(bytes.size()), -1);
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
  QuvMediaHost_SetStatsReport(1, nullptr, -1, -1);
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

}  // namespace
