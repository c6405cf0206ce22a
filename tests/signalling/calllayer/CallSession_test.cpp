// The call session on the machine's worker against a scripted far end: the
// machine's call events cross a real service manager and TCP connection to
// the signalling test server, whose protoType 34 handler plays the far end,
// and the far end's events come back through the call layer to the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CallFarEnd.h"
#include "qortest_dante_relay.h"
#include "QuvMedia.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "devices/VirtualDevices.h"
#include "call/Quvcallsession.h"
#include "call/QuvcallProtobufLayer.h"
#include "qortest_free_port.h"
#include "qortest_trace_lines.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"
#include "tcp/TcpClient.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::CallFarEnd;
using qorpeer::CallScript;
using qorpeer::SignalServer;
using vantor::CallMsg;
using vantor::QuvCallStateMachine;
using vantor::Quvcallsession;

constexpr auto kWait = 30s;  // only a failing test waits this long

bool WaitFor(const std::function<bool()>& done) { return SignalServer::WaitFor(done, kWait); }

void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

// The engine's own trace lines.
class EngineLines {
 public:
  static int Hook(int, const char* text) {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().emplace_back(text != nullptr ? text : "");
    return 0;
  }
  static std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<std::string> out;
    out.swap(Lines());
    return out;
  }
  // "function(args)" for every entry line, in order.
  static std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (const std::string& l : Take()) {
      const size_t begins = l.find(" begins...");
      const size_t name = l.rfind("QuvMedia", begins);
      if (begins == std::string::npos || name == std::string::npos) continue;
      const std::string fn = l.substr(name, l.find(':', name) - name);
      std::string args = l.substr(begins + 10);
      while (!args.empty() && (args.back() == '\n' || args.back() == '\r' || args.back() == ' ')) args.pop_back();
      while (!args.empty() && args.front() == ' ') args.erase(args.begin());
      out.push_back(fn + "(" + args + ")");
    }
    return out;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

bool Has(const std::vector<std::string>& lines, const std::string& part);

// The call layer's own connection: call frames from the server go to the
// machine, as the service core hands them over.
class CallPeers : public vantor::ServiceManagerPeers {
 public:
  class Connection : public TcpClient {
   public:
    explicit Connection(CallPeers* peers) : peers_(peers) {}
    ~Connection() override { Shutdown(); }
    void onConnected() override {
      std::lock_guard<std::mutex> guard(peers_->lock_);
      peers_->connected_ = true;
      peers_->cond_.notify_all();
    }
    void onClosed() override {}
    void onError(int) override {}
    void onMessage(const std::string& frame) override {
      if (auto* manager = peers_->manager.load()) manager->putResData(frame.data(), static_cast<int>(frame.size()));
    }

   private:
    CallPeers* peers_;
  };

  CallPeers() : connection(this) {}
  int Send(const char* data, size_t length) override { return connection.Send(data, length, ""); }
  void TcpProtolBufEventReport(const char* frame, int length) override {
    if (auto* m = machine.load()) m->TcpProtolBufEventReport(frame, length);
  }
  bool WaitConnected() {
    std::unique_lock<std::mutex> lock(lock_);
    return cond_.wait_for(lock, kWait, [&] { return connected_; });
  }

  std::atomic<vantor::QuvserviceManage*> manager{nullptr};
  std::atomic<QuvCallStateMachine*> machine{nullptr};
  Connection connection;
  std::mutex lock_;
  std::condition_variable cond_;
  bool connected_ = false;
};

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

// A UDP socket on a fresh port of 127.0.0.1 whose reads give up after 30 s,
// standing in for the far end's media port; -1 on failure.
int UdpListener(sockaddr_in* address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof *address;
  if (bind(fd, reinterpret_cast<sockaddr*>(address), sizeof *address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(address), &length) != 0) {
    close(fd);
    return -1;
  }
  timeval wait{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return fd;
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

// An answer with PCMU audio and VP8 video on the given ports.
SessionDesProtocolInner VideoAnswer(int audio_port, int video_port) {
  SessionDesProtocolInner sdp = CallFarEnd::AudioAnswer(audio_port);
  MediaDesNameAddrInner* video = sdp.mutable_videomedia();
  video->set_media("video");
  video->set_port(std::to_string(video_port));
  video->set_transport("RTP/AVP");
  video->add_formats()->set_format("120");
  MediaAttrInner* vp8 = sdp.add_videoattributes();
  vp8->set_name("rtpmap");
  vp8->set_payloadtype(120);
  vp8->set_encodingname("VP8");
  vp8->set_clockrate(90000);
  sdp.add_videoattributes()->set_name("sendrecv");
  return sdp;
}

class CallSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qortest::TraceLines::Take();
    SetTraceLogLevel(vantor::kTraceDebug);
    SetTraceLogCallback(&CaptureLine);
    OpenTraceLog();
    ASSERT_TRUE(server_.Start());
    far_ = std::make_unique<CallFarEnd>(&server_);
    vantor::ServiceManagerTimings timings;
    timings.queue_wait = 10ms;
    manager_ = std::make_unique<vantor::QuvserviceManage>(&peers_, timings);
    peers_.manager = manager_.get();
    peers_.connection.Connect("127.0.0.1", server_.port());
    ASSERT_TRUE(peers_.WaitConnected());
    machine_ = std::make_unique<QuvCallStateMachine>(nullptr);
    PreferPortsOfOurOwn();
    machine_->Init();
    machine_->setCallRequestQueue(manager_.get());
    peers_.machine = machine_.get();
  }
  // This test's calls prefer ports of their own, apart from the defaults
  // (7078 and 9078) that its far ends and probes may use.
  void PreferPortsOfOurOwn() {
    machine_->setPreferredAudioPortForTest(qortest::FreeUdpPort());
    machine_->setPreferredVideoPortForTest(qortest::FreeUdpPort());
  }
  void TearDown() override {
    QuvMediaHost_SetCameras(nullptr, 0);
    devices::SetMicrophones({});
    peers_.machine = nullptr;
    if (machine_) machine_->Stop();
    machine_.reset();
    core_.reset();
    manager_->stopThreads();
    peers_.manager = nullptr;
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }

  std::string Call(int type, const char* called = "bob") {
    const std::string id = "cs-" + std::to_string(++calls_) + "-" + std::to_string(getpid());
    machine_->MakeCall(id.c_str(), type, called, 0, "", "", false, 0);
    return id;
  }
  bool InState(const std::string& id, int state) {
    return WaitFor([&] { return machine_->callState(id.c_str()) == state; });
  }
  bool Gone(const std::string& id) { return InState(id, -1); }
  // Runs `fn` with the session on the machine's worker, where it lives.
  void OnWorker(const std::string& id, const std::function<void(Quvcallsession*)>& fn) {
    std::promise<void> done;
    CallMsg msg(vantor::CallMsg_Common);
    msg.event = vantor::kCommonTask;
    msg.fun = [&] {
      if (Quvcallsession* s = machine_->FindSession(id)) fn(s);
      done.set_value();
    };
    machine_->PushCallMsg(msg);
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(kWait));
  }
  // A trace line written by now or later, containing `part`.
  bool LineSeen(const std::string& part) {
    return WaitFor([&] {
      for (const std::string& l : qortest::TraceLines::Take()) {
        seen_.push_back(l);
      }
      return AnyLineHas(seen_, part);
    });
  }
  // The machine's end-of-call line: "reason=R,state=S[,event=E]" as the call ended.
  bool HangupSeen(const std::string& id, const std::string& what) {
    std::string line = "callid=" + id + "," + what;
    const size_t event = line.find(",event=");
    if (event != std::string::npos) line = line.substr(0, event) + ",CallEvent=[" + line.substr(event + 7) + " ";
    return LineSeen(line);
  }
  std::vector<std::string> Lines() {
    for (const std::string& l : qortest::TraceLines::Take()) seen_.push_back(l);
    return seen_;
  }
  void ForgetLines() {
    qortest::TraceLines::Take();
    seen_.clear();
  }
  // A machine of a service core, whose settings it reads, in place of the
  // fixture's own.
  void UseServiceCore() {
    peers_.machine = nullptr;
    machine_->Stop();
    machine_.reset();
    core_ = std::make_unique<vantor::ServiceCore>();
    machine_ = std::make_unique<QuvCallStateMachine>(core_.get());
    PreferPortsOfOurOwn();
    machine_->Init();
    machine_->setCallRequestQueue(manager_.get());
    peers_.machine = machine_.get();
  }
  // The engine's entry lines from now on.
  void TraceEngine(const char* name) {
    trace_file_ = ::testing::TempDir() + name + std::to_string(getpid()) + ".log";
    ASSERT_EQ(0, machine_->mediaLayer()->QuvML_set_trace(trace_file_.c_str(), &EngineLines::Hook, 19, 0));
    EngineLines::Take();
  }
  void UntraceEngine() {
    machine_->mediaLayer()->QuvML_un_trace();
    std::remove(trace_file_.c_str());
  }
  // Test-pattern cameras, the first one chosen for the next call.
  void UseCamera() {
    static const QuvMediaCaptureCapability caps[] = {{1280, 720, 30}, {640, 480, 30}};
    static const QuvMediaHostCamera cameras[] = {{"front", "cam-front", caps, 2}};
    QuvMediaHost_SetCameras(cameras, 1);
    ASSERT_EQ(0, machine_->selectCamera(0, 0, 30, 0, false, 1.0f));
  }
  // A session of an incoming call, in the map as the machine keeps it, fed
  // the far end's invite on the worker.
  void Incoming(const std::string& id, CallMsg invite) {
    invite.m_callid = id;
    OnWorkerRaw([&] {
      auto* s = new Quvcallsession(900 + ++calls_, machine_.get(),
                                   machine_->GetStateTable(vantor::kCommonStateTable), id);
      s->m_Caller = "bob";
      s->m_Called = "alice";
      machine_->AddSessionObj2Map(id, s);
      s->HandleMessage(invite);
    });
  }
  void OnWorkerRaw(const std::function<void()>& fn) {
    std::promise<void> done;
    CallMsg msg(vantor::CallMsg_Common);
    msg.event = vantor::kCommonTask;
    msg.fun = [&] {
      fn();
      done.set_value();
    };
    machine_->PushCallMsg(msg);
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(kWait));
  }
  static CallScript Silent() {
    CallScript script;
    script.invite_replies = {};
    return script;
  }
  static CallScript Answering() {
    CallScript script;
    script.invite_replies = {4};
    script.answer_sdp = CallFarEnd::AudioAnswer(40000);
    return script;
  }
  // The answer of a video call carries video.
  static CallScript AnsweringVideo() {
    CallScript script = Answering();
    script.answer_sdp = VideoAnswer(40000, 40002);
    return script;
  }
  bool FarGot(uint32_t callevent, size_t count = 1) { return far_->WaitForEvent(callevent, count, kWait); }
  // The far end knows the call once its invite arrived.
  bool FarKnows(const std::string& id) {
    return WaitFor([&] {
      for (const auto& e : far_->ReceivedOf(1)) {
        if (e.event.callid() == id) return true;
      }
      return false;
    });
  }

  SignalServer server_;
  std::unique_ptr<CallFarEnd> far_;
  CallPeers peers_;
  std::unique_ptr<vantor::QuvserviceManage> manager_;
  std::unique_ptr<vantor::ServiceCore> core_;
  std::unique_ptr<QuvCallStateMachine> machine_;
  std::vector<std::string> seen_;
  std::string trace_file_;
  int calls_ = 0;
};

TEST_F(CallSessionTest, CancelBeforeTheAnswerWaitsForTheFarEnd) {
  far_->SetScript(Silent());
  const std::string id = Call(0);
  ASSERT_TRUE(FarGot(1));
  ASSERT_TRUE(InState(id, vantor::stOutSendInviteWaitCTAlerting));
  ForgetLines();
  machine_->releaseCall(id.c_str(), 480, 0);
  // The cancel reaches the far end, whose 200 OK ends the session.
  ASSERT_TRUE(FarGot(8));
  ASSERT_TRUE(Gone(id));
  // A cancel reaches the application with reason 0, not the release's.
  EXPECT_TRUE(HangupSeen(id, "reason=0,state=12,event=108"));
  EXPECT_TRUE(AnyLineHas(Lines(), "enter state: <12:stSendCancelWait200>"));
  EXPECT_EQ(nullptr, machine_->GetCurrentSession());

  // A far end that never answers the cancel: the closing timer (20 s by
  // default, shortened here) ends it.
  CallScript mute = Silent();
  mute.answer_cancel = false;
  far_->SetScript(mute);
  machine_->setClosingStatesWait(true, 300);
  const std::string quiet = Call(1);
  ASSERT_TRUE(FarGot(1, 2));
  ASSERT_TRUE(InState(quiet, vantor::stOutSendInviteWaitCTAlerting));
  machine_->releaseCall(quiet.c_str(), 0, 0);
  ASSERT_TRUE(InState(quiet, vantor::stSendCancelWait200));
  ASSERT_TRUE(Gone(quiet));
  EXPECT_TRUE(FarGot(8, 2));
}

TEST_F(CallSessionTest, HangUpInTalkSendsTheReleaseAndWaits) {
  far_->SetScript(Answering());
  const std::string id = Call(0);
  ASSERT_TRUE(FarGot(6));  // the answer is acknowledged
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(FarGot(7));
  ASSERT_TRUE(Gone(id));

  // The far end's BYE crosses ours: answered with 200 OK, and the end.
  CallScript crossing = Answering();
  crossing.answer_bye = false;
  far_->SetScript(crossing);
  const std::string other = Call(0);
  ASSERT_TRUE(FarGot(6, 2));
  ASSERT_TRUE(InState(other, vantor::stVoipTalking));
  machine_->releaseCall(other.c_str(), 0, 0);
  ASSERT_TRUE(FarGot(7, 2));
  ASSERT_TRUE(InState(other, vantor::stContinueWaitBye200));
  ASSERT_TRUE(FarKnows(other));
  ASSERT_TRUE(far_->Push(other, 7));
  ASSERT_TRUE(Gone(other));
  ASSERT_TRUE(FarGot(4));
  EXPECT_EQ(other, far_->ReceivedOf(4).back().event.callid());
}

TEST_F(CallSessionTest, OutgoingSetUpFollowsTheFarEnd) {
  struct Row {
    const char* name;
    std::vector<uint32_t> replies;
    int state;               // reached and held, or -1 when the call ends
    uint32_t answer;         // call event the far end receives, 0 none
    std::string reason;      // the end-of-call report, empty none
    std::function<void(const std::string&)> then;
  };
  const std::vector<Row> rows = {
      {"alerting", {2}, vantor::stOutRecv180WaitCTAnswer, 0, "", {}},
      {"183 then 200 OK", {3, 4}, vantor::stVoipTalking, 6, "", {}},
      {"200 OK at once", {4}, vantor::stVoipTalking, 6, "", {}},
      {"refusal in 8", {10}, -1, 6, "reason=175486,state=8,event=10", {}},
      {"refusal in 9", {2, 10}, -1, 6, "reason=175486,state=9,event=10", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CallScript script = Answering();
    script.invite_replies = row.replies;
    far_->SetScript(script);
    const size_t acks = far_->ReceivedOf(6).size();
    ForgetLines();
    const std::string id = Call(0);
    if (row.state >= 0) {
      ASSERT_TRUE(InState(id, row.state));
    } else {
      ASSERT_TRUE(Gone(id));
    }
    if (row.answer != 0) EXPECT_TRUE(FarGot(row.answer, acks + 1));
    if (!row.reason.empty()) EXPECT_TRUE(HangupSeen(id, row.reason));
    if (row.state >= 0) {
      machine_->releaseCall(id.c_str(), 0, 0);
      ASSERT_TRUE(Gone(id));
    }
  }

  // The far end's BYE before the answer is answered with 200 OK.
  far_->SetScript(Silent());
  std::string id = Call(0);
  ASSERT_TRUE(InState(id, vantor::stOutSendInviteWaitCTAlerting));
  const size_t oks = far_->ReceivedOf(4).size();
  ASSERT_TRUE(FarKnows(id));
  ASSERT_TRUE(far_->Push(id, 7));
  ASSERT_TRUE(Gone(id));
  EXPECT_TRUE(FarGot(4, oks + 1));
  EXPECT_TRUE(HangupSeen(id, "reason=0,state=8,event=7"));

  // Silence until the set-up timer fires: a cancel, and 171504.
  for (int state : {vantor::stOutSendInviteWaitCTAlerting, vantor::stOutRecv180WaitCTAnswer}) {
    CallScript script = Silent();
    if (state == vantor::stOutRecv180WaitCTAnswer) script.invite_replies = {2};
    far_->SetScript(script);
    const size_t cancels = far_->ReceivedOf(8).size();
    id = Call(0);
    ASSERT_TRUE(InState(id, state));
    machine_->PostCallMsg(id.c_str(), vantor::CallSessionTimer_Expired);
    ASSERT_TRUE(Gone(id));
    EXPECT_TRUE(FarGot(8, cancels + 1));
    EXPECT_TRUE(HangupSeen(id, "reason=171504,state=" + std::to_string(state)));
  }
}

TEST_F(CallSessionTest, TheInviteCarriesTheUserDataAndTheTimerByState) {
  far_->SetScript(Silent());
  struct Row {
    const char* profile;
    const char* user_data;
    const char* sent;
  };
  const Row rows[] = {
      {"RTP/SAVP", "", "rtpprofile=1;"},
      {"RTP/SAVP", "a=1", "a=1;rtpprofile=1;"},
      {"RTP/SAVP", "a=1;", "a=1;rtpprofile=1;"},
      {"RTP/AVP", "a=1", "a=1"},
  };
  size_t invites = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.profile) + " " + row.user_data);
    machine_->setSRTP(std::string(row.profile) == "RTP/SAVP" ? 1 : 0, 1);
    ASSERT_EQ(0, machine_->setUserData(2, row.user_data, false));
    ForgetLines();
    const std::string id = Call(6);
    ASSERT_TRUE(FarGot(1, ++invites));
    const auto invite = far_->ReceivedOf(1).back().event;
    EXPECT_EQ(row.sent, invite.userdata());
    EXPECT_EQ(1u, invite.isvoipcall());
    EXPECT_EQ(1u, invite.isbfcp());
    EXPECT_EQ(std::string(row.profile) == "RTP/SAVP", AnyLineHas(Lines(), ">m_UserDataForInvite="));
    machine_->releaseCall(id.c_str(), 0, 0);
    ASSERT_TRUE(Gone(id));
  }
  machine_->setSRTP(0, 0);
  ASSERT_EQ(0, machine_->setUserData(2, "", false));

  // Without a set-up time-out: 90000 ms in state 8, 70001 ms in state 9.
  CallScript ringing = Silent();
  ringing.invite_replies = {2};
  far_->SetScript(ringing);
  ForgetLines();
  const std::string id = Call(0);
  ASSERT_TRUE(InState(id, vantor::stOutRecv180WaitCTAnswer));
  EXPECT_TRUE(LineSeen("StartTimer:timerID="));
  EXPECT_TRUE(LineSeen(",time=90000,"));
  EXPECT_TRUE(LineSeen(",time=70001,"));
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
}

TEST_F(CallSessionTest, TheOfferCarriesTheBoundPortsAndTheAnswerIsRead) {
  // The preferred audio port held by this test's socket: the audio
  // receiver moves on to allocator ports and the offer says which it got.
  // The preferred port here is one the kernel gave this test.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const int held = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address));
  socklen_t length = sizeof address;
  ASSERT_EQ(0, getsockname(held, reinterpret_cast<sockaddr*>(&address), &length));
  const int preferred = ntohs(address.sin_port);
  machine_->setPreferredAudioPortForTest(preferred);
  const std::string dir = ::testing::TempDir() + "cs-offer-" + std::to_string(getpid());
  ASSERT_EQ(0, machine_->mediaLayer()->QuvML_set_trace((dir + ".log").c_str(), &EngineLines::Hook, 19, 0));
  EngineLines::Take();

  far_->SetScript(AnsweringVideo());
  const std::string id = Call(1);
  ASSERT_TRUE(FarGot(1));
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  const auto invite = far_->ReceivedOf(1).back().event;
  ASSERT_TRUE(invite.has_sdp());
  int audio = -1, video = -1;
  OnWorker(id, [&](Quvcallsession* s) {
    audio = s->m_LocalAudioPort;
    video = s->m_LocalVideoPort;
    EXPECT_EQ(s->m_nAudioPort, s->m_LocalAudioPort);
    // The answer's address, port and codec.
    EXPECT_EQ("127.0.0.1", s->m_RemoteAudioIP);
    EXPECT_EQ(40000, s->m_RemoteAudioPort);
    EXPECT_EQ(0, s->m_RemoteRtpAudioPT);
  });
  EXPECT_NE(preferred, audio);
  EXPECT_GT(audio, 0);
  EXPECT_GT(video, 0);
  EXPECT_EQ(std::to_string(audio), invite.sdp().audiomedia().port());
  EXPECT_EQ(std::to_string(video), invite.sdp().videomedia().port());
  const auto entries = EngineLines::Entries();
  const std::string a = std::to_string(audio), v = std::to_string(video), v1 = std::to_string(video + 1);
  const std::string p = std::to_string(preferred);
  EXPECT_TRUE(Has(entries, "rtp port:" + p + ", rtcp port:" + p));
  EXPECT_TRUE(Has(entries, "rtp port:" + a + ", rtcp port:" + a + ", ipv6:0)"));
  EXPECT_TRUE(Has(entries, "QuvMedia_video_set_local_receiver(") &&
              Has(entries, "rtp port:" + v + ", rtcp port:" + v1 + ", ipv6:0)"));
  close(held);
  machine_->setPreferredAudioPortForTest(7078);
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));

  // A video call without any video codec sends no invite and ends.
  for (int type : {4, 7, 12}) machine_->setCodecEnabled(type, false);
  ForgetLines();
  const size_t invites = far_->ReceivedOf(1).size();
  const std::string bare = Call(1);
  ASSERT_TRUE(Gone(bare));
  EXPECT_TRUE(HangupSeen(bare, "reason=171505,state=8"));
  EXPECT_EQ(invites, far_->ReceivedOf(1).size());
  machine_->mediaLayer()->QuvML_un_trace();
  std::remove((dir + ".log").c_str());
}

TEST_F(CallSessionTest, EnteringAStateStopsThePendingTimer) {
  far_->SetScript(Silent());
  const std::string id = Call(0);
  ASSERT_TRUE(InState(id, vantor::stOutSendInviteWaitCTAlerting));
  ASSERT_TRUE(FarKnows(id));
  // A short timer of state 8; the alerting enters state 9, where any timer
  // message would end the call.
  OnWorker(id, [](Quvcallsession* s) { s->StartCallTimer(300); });
  ASSERT_TRUE(far_->Push(id, 2));
  ASSERT_TRUE(InState(id, vantor::stOutRecv180WaitCTAnswer));
  // A later timer of no call: once it has fired, the first one would have.
  ForgetLines();
  machine_->StartTimer("marker", 600);
  EXPECT_TRUE(LineSeen("<marker>[Warnning]"));
  EXPECT_EQ(vantor::stOutRecv180WaitCTAnswer, machine_->callState(id.c_str()));
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
}

TEST_F(CallSessionTest, UnexpectedMessagesKeepTheState) {
  far_->SetScript(Silent());
  const std::string id = Call(1);
  ASSERT_TRUE(InState(id, vantor::stOutSendInviteWaitCTAlerting));
  ASSERT_TRUE(FarKnows(id));

  // A ping is answered with cause "0"; the state stays.
  ASSERT_TRUE(far_->Push(id, 15));
  ASSERT_TRUE(FarGot(16));
  EXPECT_EQ("0", far_->ReceivedOf(16).back().event.cause());
  EXPECT_EQ(vantor::stOutSendInviteWaitCTAlerting, machine_->callState(id.c_str()));

  // Connector 200 in state 8 reports proceeding for a call that is not
  // internal; a refusal by the user writes no warning.
  ForgetLines();
  machine_->PostCallMsg(id.c_str(), vantor::CallMsg_Connector_Resp200);
  EXPECT_TRUE(LineSeen("<" + id + ">CallEvt_Proceeding"));
  ForgetLines();
  machine_->PostCallMsg(id.c_str(), vantor::CallMsg_User_Refuse);
  EXPECT_TRUE(LineSeen("<" + id + ">OnUnexpectedEvent,msgid=[110,"));
  // Handled in order: once the next message is seen, 110 is done.
  machine_->PostCallMsg(id.c_str(), vantor::CallMsg_Connector_Resp200);
  EXPECT_TRUE(LineSeen("msgid=[200,"));
  EXPECT_FALSE(AnyLineHas(Lines(), "<" + id + ">[warnning] Recv Unexpected msg"));

  // An internal error in state 9 is unexpected there: a warning, the call
  // stays; elsewhere connector 200 reports nothing.
  ASSERT_TRUE(far_->Push(id, 2));
  ASSERT_TRUE(InState(id, vantor::stOutRecv180WaitCTAnswer));
  ForgetLines();
  machine_->PostCallMsg(id.c_str(), vantor::CallSessionEvt_InterError);
  EXPECT_TRUE(LineSeen("<" + id + ">[warnning] Recv Unexpected msg"));
  machine_->PostCallMsg(id.c_str(), vantor::CallMsg_Connector_Resp200);
  EXPECT_TRUE(LineSeen("msgid=[200,"));
  EXPECT_FALSE(AnyLineHas(Lines(), "CallEvt_Proceeding"));
  EXPECT_EQ(vantor::stOutRecv180WaitCTAnswer, machine_->callState(id.c_str()));

  // INFO in talk: a picture fast update asks the engine for key frames;
  // hold and unhold are reported with type 1.
  SessionDesProtocolInner sdp = VideoAnswer(40000, 40002);
  ASSERT_TRUE(far_->Push(id, 4, "", "", &sdp));
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  struct Info {
    const char* body;
    const char* line;
  };
  const Info infos[] = {
      {"<?xml version=\"1.0\" encoding=\"utf-8\" ?><media_control><vc_primitive><to_encoder>"
       "<picture_fast_update></picture_fast_update></to_encoder></vc_primitive></media_control>",
       ">QuvML_send_key_frame()"},
      {"<hold_info><status>Hold</status></hold_info>", ">CallEvt_Paused type=1"},
      {"<hold_info><status>Unhold</status></hold_info>", ">CallEvt_Resumed type=1"},
  };
  for (const Info& info : infos) {
    SCOPED_TRACE(info.line);
    ForgetLines();
    ASSERT_TRUE(far_->Push(id, 11, "0", info.body));
    EXPECT_TRUE(LineSeen("<" + id + info.line));
  }
  // A timer that is not the P2P object's is ignored.
  machine_->PostCallMsg(id.c_str(), vantor::CallSessionTimer_Expired);
  machine_->PostCallMsg(id.c_str(), vantor::CallMsg_Connector_Resp200);
  EXPECT_TRUE(LineSeen("msgid=[200,"));
  EXPECT_EQ(vantor::stVoipTalking, machine_->callState(id.c_str()));
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
}

TEST_F(CallSessionTest, BuildInfoLabelsAndInternalErrors) {
  far_->SetScript(AnsweringVideo());
  const std::string id = Call(1);
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  struct Row {
    int video, share;
    bool ask_share;
    const char* stream;
  };
  const Row rows[] = {
      {0, 0, false, " </picture_fast_update>"},
      {2, 0, false, " <media_stream> 2 < / media_stream></picture_fast_update>"},
      {0, 5, false, " <media_stream>  < / media_stream></picture_fast_update>"},
      {0, 5, true, " <media_stream> 5 < / media_stream></picture_fast_update>"},
  };
  size_t infos = 0;
  for (const Row& row : rows) {
    OnWorker(id, [&](Quvcallsession* s) {
      s->m_RemoteVideoLabel = row.video;
      s->m_RemoteShareLabel = row.share;
      s->BuildINFO(row.ask_share);
    });
    ASSERT_TRUE(FarGot(11, ++infos));
    const auto info = far_->ReceivedOf(11).back().event;
    EXPECT_EQ("1", info.cause());
    EXPECT_NE(std::string::npos, info.customdata().find(std::string("<picture_fast_update>") + row.stream))
        << info.customdata();
  }

  // An internal error reaches the session after the current message.
  ForgetLines();
  OnWorker(id, [](Quvcallsession* s) { s->SendInternalError(171513); });
  ASSERT_TRUE(Gone(id));
  EXPECT_TRUE(AnyLineHas(Lines(), "status<171513> Send to Myself"));
  EXPECT_TRUE(AnyLineHas(Lines(), "msgid:<302:CallSessionEvt_InterError>"));
}

TEST_F(CallSessionTest, SessionsCopyTheMachineAndFindCodecs) {
  machine_->setCodecEnabled(4, false);  // H264
  machine_->setCodecEnabled(7, true);   // VP8
  vantor::Quvcallsession session(99, machine_.get(), machine_->GetStateTable(vantor::kCommonStateTable), "alone");
  machine_->setCodecEnabled(4, true);
  machine_->setCodecEnabled(7, false);
  EXPECT_FALSE(session.m_HasX264);
  EXPECT_TRUE(session.m_HasVP8);
  EXPECT_EQ(-1, session.m_channelid);
  EXPECT_EQ(0, session.TalkSubStat);

  ForgetLines();
  EXPECT_EQ(-1, session.findMatchingCodecbyStr("h264").payloadType);
  EXPECT_EQ("", session.findMatchingCodecbyStr("h264").name);
  EXPECT_FALSE(AnyLineHas(Lines(), "codectype=h264"));
  EXPECT_FALSE(session.hasCodecPT(96));

  auto entry = [](const char* name, int rate, int pt, int mode, int indication, int index) {
    vantor::QuvRemoteCodec e;
    e.name = name;
    e.clockRate = rate;
    e.payloadType = pt;
    e.packetizationMode = mode;
    e.profileIndication = indication;
    e.profileCompatibility = 192;
    e.mediaIndex = index;
    return e;
  };
  session.m_RemoteCodecList = {entry("OPUS", 8000, 121, 0, 0, 0), entry("opus", 16000, 122, 0, 0, 0),
                               entry("H264", 90000, 96, 1, 66, 0), entry("H264", 90000, 97, 1, 100, 0),
                               entry("H264", 90000, 98, 0, 66, 1)};
  EXPECT_EQ(96, session.findMatchingCodecbyStr("h264").payloadType);
  EXPECT_TRUE(LineSeen("<alone>codectype=h264,return *Iter"));
  EXPECT_EQ(-1, session.findMatchingCodecbyStr("VP8").payloadType);
  EXPECT_TRUE(LineSeen("<alone>codectype=VP8,return emptyCodec"));
  EXPECT_EQ(122, session.findMatchingCodecbyStrAndRate("OPUS", 16000).payloadType);
  EXPECT_EQ(98, session.findMatchingCodecbyStrAndMode("H264", 0).payloadType);
  EXPECT_EQ(97, session.findMatchingCodecbyStrAndProfile("H264", 1, 100, 192).payloadType);
  EXPECT_EQ(98, session.findMatchingCodecbyStrAndIndex("H264", 1).payloadType);
  EXPECT_EQ(97, session.findMatchingCodecbyProfile("h264", 0, 100, 192).payloadType);
  EXPECT_EQ("opus", session.findMatchingCodecbyPT(122).name);
  EXPECT_EQ(-1, session.findMatchingCodecbyPT(0).payloadType);
  EXPECT_TRUE(session.hasCodecPT(98));
  EXPECT_EQ(&session.findMatchingCodecbyPT(0), &Quvcallsession::emptyCodec());
}

TEST_F(CallSessionTest, DeleteChannelStopsEverythingOnceAndPointsAudioBack) {
  far_->SetScript(Silent());
  const std::string id = Call(1);
  ASSERT_TRUE(InState(id, vantor::stOutSendInviteWaitCTAlerting));
  const std::string dir = ::testing::TempDir() + "cs-media-" + std::to_string(getpid());
  ASSERT_EQ(0, machine_->mediaLayer()->QuvML_set_trace((dir + ".log").c_str(), &EngineLines::Hook, 19, 0));
  int audio = -1, video = -1;
  OnWorker(id, [&](Quvcallsession* s) {
    audio = s->m_channelid;
    video = s->m_channelidVideo;
    s->m_deviceidVideo = 0;  // kept: only ids above 0 are released
    s->m_deviceidShare = 0;  // released
    s->m_RemoteAudioIP = "127.0.0.1";
    s->m_RemoteAudioRtcpIP = "127.0.0.1";
    s->m_RemoteAudioPort = 41000;
    s->m_RemoteAudioRtcpPort = 41001;
    s->m_AudioRtcpMux = true;
  });
  ASSERT_GE(audio, 0);
  ASSERT_GE(video, 0);

  // Back to the SDP addresses without a selected P2P address; RTCP by
  // rtcp-mux goes to the RTP port.
  EngineLines::Take();
  ForgetLines();
  OnWorker(id, [](Quvcallsession* s) { s->alterUdpSendP2P(true); });
  auto entries = EngineLines::Entries();
  EXPECT_TRUE(Has(entries, "QuvMedia_audio_set_send_destination(channel:" + std::to_string(audio) +
                               ", rtp:127.0.0.1:41000, source port:-1, rtcp:127.0.0.1:41000)"));
  EXPECT_TRUE(Has(entries, "QuvMedia_audio_start_send(channel:" + std::to_string(audio) + ")"));
  EXPECT_TRUE(Has(entries, "QuvMedia_video_start_send(channel:" + std::to_string(video) + ")"));
  EXPECT_TRUE(AnyLineHas(Lines(), "CallEvt_MediaDestinationChanged type=0,ip=127.0.0.1,port=41000,p2p=0"));

  EngineLines::Take();
  OnWorker(id, [](Quvcallsession* s) { s->DeleteChannel(); });
  entries = EngineLines::Entries();
  const std::string a = std::to_string(audio), v = std::to_string(video);
  const std::vector<std::string> order = {
      "QuvMedia_audio_stop_send(channel:" + a,
      "QuvMedia_audio_stop_receive(channel:" + a,
      "QuvMedia_audio_stop_record(",
      "QuvMedia_audio_stop_playout(channel:" + a,
      "QuvMedia_video_stop_receive(channel:" + v,
      "QuvMedia_video_stop_send(channel:" + v,
      "QuvMedia_stop_desktop_capture(capture id:0)",
      "QuvMedia_delete_channel(channel:" + v + ", video:1)",
      "QuvMedia_delete_channel(channel:" + a + ", video:0)",
  };
  size_t at = 0;
  for (const std::string& want : order) {
    while (at < entries.size() && entries[at].find(want) == std::string::npos) ++at;
    EXPECT_LT(at, entries.size()) << want;
  }
  EXPECT_FALSE(Has(entries, "QuvMedia_release_capture_device("));
  OnWorker(id, [&](Quvcallsession* s) {
    EXPECT_EQ(-1, s->m_channelid);
    EXPECT_EQ(-1, s->m_channelidVideo);
    EXPECT_EQ(0, s->m_deviceidVideo);
    EXPECT_EQ(-1, s->m_deviceidShare);
    s->DeleteChannel();
  });
  EXPECT_FALSE(Has(EngineLines::Entries(), "QuvMedia_delete_channel("));
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
  machine_->mediaLayer()->QuvML_un_trace();
  std::remove((dir + ".log").c_str());
}

TEST_F(CallSessionTest, NackFollowsTheSettingAndTheConference) {
  far_->SetScript(Silent());
  const std::string id = Call(1);
  ASSERT_TRUE(InState(id, vantor::stOutSendInviteWaitCTAlerting));
  struct Row {
    bool rtcp_fb;
    int nack;
    const char* conf;
    bool on;
  };
  const Row rows[] = {
      {false, 0, "", true}, {true, 2, "", true}, {true, 1, "conf1", true}, {true, 0, "conf1", false},
      {true, 1, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.nack) + row.conf);
    int audio_nack = 0, video_nack = 0;
    machine_->getCodecNack(&audio_nack, &video_nack);
    machine_->setCodecNack(audio_nack, row.nack);
    ForgetLines();
    OnWorker(id, [&](Quvcallsession* s) {
      s->m_bVideoRtcpFb = row.rtcp_fb;
      s->m_confId = row.conf;
      s->SetNackStatus(77);
    });
    const auto lines = Lines();
    EXPECT_EQ(row.on, AnyLineHas(lines, "channelid 77 NACK start"));
    EXPECT_EQ(!row.on, AnyLineHas(lines, "m_bShieldMosaic 2 is ture"));
  }
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
}

TEST_F(CallSessionTest, EndingACallLeavesAnotherOwnersCallbackOnChannelZero) {
  TraceEngine("cs-zero-");
  // Another owner's video channel comes first and gets the lowest id.
  int other = -1;
  ASSERT_EQ(0, machine_->mediaLayer()->QuvML_audio_create_channel(&other, true));
  far_->SetScript(AnsweringVideo());
  const std::string id = Call(1);
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  int video = -1;
  OnWorker(id, [&](Quvcallsession* s) { video = s->m_channelidVideo; });
  EXPECT_NE(other, video);
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
  OnWorkerRaw([] {});  // the session is deleted on the worker
  const auto entries = EngineLines::Entries();
  EXPECT_FALSE(Has(entries, "rgba_frame_callback(channel:" + std::to_string(other) + ","));
  EXPECT_FALSE(Has(entries, "QuvMedia_delete_channel(channel:" + std::to_string(other) + ", video:1)"));
  machine_->mediaLayer()->QuvML_delete_channel(&other, true);
  UntraceEngine();
}

TEST_F(CallSessionTest, TheP2PReinviteCarriesTheTalkOffer) {
  far_->SetScript(Answering());
  const std::string id = Call(0);
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  ASSERT_TRUE(FarGot(1));
  int sub = -1;
  OnWorker(id, [&](Quvcallsession* s) {
    s->SendP2PReinvite();
    sub = s->TalkSubStat;
  });
  EXPECT_EQ(5, sub);
  ASSERT_TRUE(FarGot(1, 2));
  const auto reinvite = far_->ReceivedOf(1).back().event;
  EXPECT_EQ(id, reinvite.callid());
  ASSERT_TRUE(reinvite.has_sdp());
  EXPECT_FALSE(reinvite.sdp().audiomedia().port().empty());
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
}

TEST_F(CallSessionTest, TheCameraIsOpenWhenTheInviteLeaves) {
  UseCamera();
  far_->SetScript(Silent());
  TraceEngine("cs-camera-");
  size_t invites = 0;
  for (int type : {1, 5}) {
    SCOPED_TRACE(type);
    EngineLines::Take();
    const std::string id = Call(type);
    ASSERT_TRUE(FarGot(1, ++invites));
    // Everything before the invite is in the trace once the invite arrived.
    const auto entries = EngineLines::Entries();
    EXPECT_TRUE(Has(entries, "QuvMedia_allocate_capture_device(")) << ::testing::PrintToString(entries);
    EXPECT_TRUE(Has(entries, "QuvMedia_start_capture(") && Has(entries, "640") && Has(entries, "480"));
    int device = -1, share = -1;
    OnWorker(id, [&](Quvcallsession* s) {
      device = s->m_deviceidVideo;
      share = s->m_channelidShare;
    });
    EXPECT_GE(device, 0);
    EXPECT_EQ(type == 5, share >= 0);
    EXPECT_EQ(1u, far_->ReceivedOf(1).back().event.isvoipcall());
    machine_->releaseCall(id.c_str(), 0, 0);
    ASSERT_TRUE(Gone(id));
  }

  // A conference call: no microphone check, RED kept, the camera only with
  // the video-live flag. A direct call checks the microphone, with RED
  // setting 2 drops RED, and opens the camera either way.
  ASSERT_EQ(0, machine_->setCodecRed(2));
  struct Row {
    const char* called;
    bool video_live;
    bool checked;
    bool red;
    bool camera;
  };
  for (const Row& row : {Row{"nconf123", true, false, true, true}, Row{"nconf123", false, false, true, false},
                         Row{"bob", false, true, false, true}}) {
    SCOPED_TRACE(std::string(row.called) + (row.video_live ? " live" : ""));
    machine_->setVideoLive(row.video_live);
    EngineLines::Take();
    const std::string id = Call(1, row.called);
    ASSERT_TRUE(FarGot(1, ++invites));
    const auto entries = EngineLines::Entries();
    EXPECT_EQ(row.checked, Has(entries, "QuvMedia_Check_Record_Permission("));
    EXPECT_EQ(row.camera, Has(entries, "QuvMedia_allocate_capture_device("));
    EXPECT_EQ(row.camera, Has(entries, "QuvMedia_start_capture("));
    OnWorker(id, [&](Quvcallsession* s) {
      EXPECT_EQ(row.red, s->m_bAudioRed);
      EXPECT_EQ(row.checked ? "" : row.called, s->m_confId);
    });
    machine_->releaseCall(id.c_str(), 0, 0);
    ASSERT_TRUE(Gone(id));
  }
  UntraceEngine();
}

TEST_F(CallSessionTest, AudioOfCallTypeTwoStartsWithTheInvite) {
  far_->SetScript(Silent());
  TraceEngine("cs-early-");
  const std::string id = Call(2);
  ASSERT_TRUE(FarGot(1));
  ASSERT_TRUE(InState(id, vantor::stOutSendInviteWaitCTAlerting));
  int audio = -1;
  OnWorker(id, [&](Quvcallsession* s) { audio = s->m_channelid; });
  const std::string a = "(channel:" + std::to_string(audio);
  auto entries = EngineLines::Entries();
  for (const char* fn : {"QuvMedia_set_send_codec_audio", "QuvMedia_audio_start_send", "QuvMedia_audio_start_receive",
                         "QuvMedia_audio_start_playout"}) {
    EXPECT_TRUE(Has(entries, fn + a)) << fn << ::testing::PrintToString(entries);
  }
  EXPECT_TRUE(Has(entries, "QuvMedia_audio_start_record("));
  // VAD is off unless the machine's flag is on: the engine's DTX flag is
  // its negation.
  EXPECT_TRUE(Has(entries, "QuvMedia_set_VAD_status" + a + ", mode:3, dtx:1)")) << ::testing::PrintToString(entries);
  EXPECT_EQ(2u, far_->ReceivedOf(1).back().event.isvoipcall());
  // Alerting leaves state 8: playout, receiving and sending stop, and start
  // again in state 9.
  ASSERT_TRUE(far_->Push(id, 2));
  ASSERT_TRUE(InState(id, vantor::stOutRecv180WaitCTAnswer));
  OnWorkerRaw([] {});
  entries = EngineLines::Entries();
  size_t at = 0;
  for (const char* fn : {"QuvMedia_audio_stop_playout", "QuvMedia_audio_stop_receive", "QuvMedia_audio_stop_send",
                         "QuvMedia_audio_start_send"}) {
    while (at < entries.size() && entries[at].find(fn + a) == std::string::npos) ++at;
    EXPECT_LT(at, entries.size()) << fn;
  }
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));

  machine_->setVadOn(true);
  const std::string vad = Call(2);
  ASSERT_TRUE(FarGot(1, 2));
  ASSERT_TRUE(InState(vad, vantor::stOutSendInviteWaitCTAlerting));
  OnWorker(vad, [&](Quvcallsession* s) { audio = s->m_channelid; });
  entries = EngineLines::Entries();
  EXPECT_TRUE(Has(entries, "QuvMedia_set_VAD_status(channel:" + std::to_string(audio) + ", mode:3, dtx:0)"))
      << ::testing::PrintToString(entries);
  machine_->releaseCall(vad.c_str(), 0, 0);
  ASSERT_TRUE(Gone(vad));
  UntraceEngine();
}

TEST_F(CallSessionTest, TheAnsweringSideFollowsItsStates) {
  // Incoming types and what is reported.
  struct Row {
    int type;
    int call_type;
    int reported;
  };
  const Row rows[] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 2}, {3, 1, 2}, {4, 3, 4}, {5, 4, 5}, {6, 5, 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    const std::string id = "in-" + std::to_string(row.type) + "-" + std::to_string(getpid());
    CallMsg invite(vantor::CallMsg_ProtoBuf_Invite);
    invite.m_CallType = row.type;
    invite.m_Called = "alice";
    invite.m_UserDataForInvite = "confid=abc;x=1";
    const size_t tries = far_->ReceivedOf(13).size();
    ForgetLines();
    Incoming(id, invite);
    ASSERT_EQ(vantor::stSend100TryWaitUserAlerting, machine_->callState(id.c_str()));
    EXPECT_TRUE(FarGot(13, tries + 1));
    EXPECT_TRUE(LineSeen("<" + id + ">CallEvt_Incoming calltype=" + std::to_string(row.call_type) +
                         ",type=" + std::to_string(row.reported) + ",called=alice"));
    OnWorker(id, [&](Quvcallsession* s) {
      EXPECT_EQ(row.call_type, s->m_CallType);
      EXPECT_EQ("abc", s->m_confId);
      EXPECT_FALSE(s->m_bHasSdp);
    });
    // The far end's cancel: 200 OK and the end.
    const size_t oks = far_->ReceivedOf(4).size();
    machine_->PostCallMsg(id.c_str(), vantor::CallMsg_ProtoBuf_BYE);
    ASSERT_TRUE(Gone(id));
    EXPECT_TRUE(FarGot(4, oks + 1));
    EXPECT_TRUE(HangupSeen(id, "reason=0,state=1,event=7"));
  }

  // 999999 with a video description: 1, then 8 with isBfcp, then 7 with a
  // share port. The offers are the machine's own, from a video session.
  struct Unknown {
    int bfcp;
    bool share;
    int call_type;
  };
  for (const Unknown& u : {Unknown{0, false, 1}, Unknown{1, false, 8}, Unknown{1, true, 7}}) {
    SCOPED_TRACE(u.call_type);
    const std::string id = "in-u" + std::to_string(u.call_type) + "-" + std::to_string(getpid());
    CallMsg invite(vantor::CallMsg_ProtoBuf_Invite);
    invite.m_CallType = 999999;
    invite.m_isBfcp = u.bfcp;
    invite.m_pData = std::make_unique<vantor::SdpSession>();
    OnWorkerRaw([&] {
      Quvcallsession offerer(899, machine_.get(), machine_->GetStateTable(vantor::kCommonStateTable), "offerer");
      offerer.m_bHaveVideo = true;
      offerer.m_CallType = u.share ? 7 : 1;
      offerer.m_LocalAudioPort = 42000;
      offerer.m_LocalVideoPort = 42002;
      offerer.m_LocalSharePort = 42004;
      vantor::SdpSession offer;
      machine_->BuilderSdpRequest(&offer, QuvCallStateMachine::kSdpMediaAudio | QuvCallStateMachine::kSdpMediaVideo,
                                  &offerer);
      // As it crosses the wire.
      SessionDesProtocolInner wire;
      vantor::QuvProtolBufCallLayer::SipSdp2ProtobufSdp(&offer, &wire);
      vantor::QuvProtolBufCallLayer::ProtobufSdp2SipSdp(wire, invite.m_pData.get());
    });
    Incoming(id, invite);
    OnWorker(id, [&](Quvcallsession* s) {
      EXPECT_TRUE(s->m_bHasSdp);
      EXPECT_EQ(u.call_type, s->m_CallType);
      EXPECT_EQ(u.bfcp, s->m_isBfcp);
    });
    machine_->PostCallMsg(id.c_str(), vantor::CallMsg_ProtoBuf_BYE);
    ASSERT_TRUE(Gone(id));
  }

  // State 3 times out with a refusal of status 408.
  const std::string ringing = "in-ring-" + std::to_string(getpid());
  Incoming(ringing, CallMsg(vantor::CallMsg_ProtoBuf_Invite));
  const size_t alerts = far_->ReceivedOf(2).size();
  machine_->PostCallMsg(ringing.c_str(), vantor::CallMsg_User_180Ring);
  ASSERT_TRUE(InState(ringing, vantor::stSend180WaitUserAnswer));
  EXPECT_TRUE(FarGot(2, alerts + 1));
  const size_t refusals = far_->ReceivedOf(10).size();
  ForgetLines();
  machine_->PostCallMsg(ringing.c_str(), vantor::CallSessionTimer_Expired);
  ASSERT_TRUE(Gone(ringing));
  ASSERT_TRUE(FarGot(10, refusals + 1));
  EXPECT_EQ("408", far_->ReceivedOf(10).back().event.cause());
  EXPECT_TRUE(HangupSeen(ringing, "reason=171504,state=3,event=301"));

  // State 7 refuses with 603 when the status is 0 and waits for the ACK.
  const std::string refused = "in-refuse-" + std::to_string(getpid());
  Incoming(refused, CallMsg(vantor::CallMsg_ProtoBuf_Invite));
  machine_->PostCallMsg(refused.c_str(), vantor::CallMsg_User_Refuse);
  ASSERT_TRUE(InState(refused, vantor::stSendRefuseWaitACK));
  ASSERT_TRUE(FarGot(10, refusals + 2));
  EXPECT_EQ("603", far_->ReceivedOf(10).back().event.cause());
  machine_->PostCallMsg(refused.c_str(), vantor::CallMsg_ProtoBuf_ACK);
  ASSERT_TRUE(Gone(refused));

  // Answered: state 5 opens the channels, with the answer's IPv6 choice,
  // answers with a description and becomes the current call; the ACK takes
  // it into talk's set-up.
  TraceEngine("cs-answer-");
  const std::string answered = "in-answer-" + std::to_string(getpid());
  CallMsg invite(vantor::CallMsg_ProtoBuf_Invite);
  invite.m_CallType = 0;
  Incoming(answered, invite);
  machine_->PostCallMsg(answered.c_str(), vantor::CallMsg_User_180Ring);
  ASSERT_TRUE(InState(answered, vantor::stSend180WaitUserAnswer));
  const size_t oks = far_->ReceivedOf(4).size();
  CallMsg accept(vantor::CallMsg_User_200OK);
  accept.m_callid = answered;
  accept.m_bIPv6 = true;
  machine_->PushCallMsg(accept);
  ASSERT_TRUE(InState(answered, vantor::stSend200WaitACK));
  ASSERT_TRUE(FarGot(4, oks + 1));
  EXPECT_TRUE(far_->ReceivedOf(4).back().event.has_sdp());
  OnWorker(answered, [&](Quvcallsession* s) {
    EXPECT_GE(s->m_channelid, 0);
    EXPECT_GT(s->m_LocalAudioPort, 0);
    EXPECT_NE(nullptr, s->m_pP2P);
    EXPECT_EQ(s, machine_->GetCurrentSession());
    const std::string port = std::to_string(s->m_LocalAudioPort);
    EXPECT_TRUE(Has(EngineLines::Entries(), "QuvMedia_set_local_receiver(channel:" + std::to_string(s->m_channelid) +
                                                ", rtp port:" + port + ", rtcp port:" + port + ", ipv6:1)"));
  });
  UntraceEngine();
  machine_->PostCallMsg(answered.c_str(), vantor::CallMsg_User_BYE);
  ASSERT_TRUE(Gone(answered));
}

// Datagrams at a call's video port without a camera: the imitation packet
// (an RTP header and eight bytes) and the channel's RTP keep-alive.
constexpr ssize_t kImitationBytes = 20;
constexpr ssize_t kRtpKeepAliveBytes = 12;

size_t Count(const std::vector<std::string>& lines, const std::string& part) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
  return n;
}

TEST_F(CallSessionTest, TalkSetsUpTheCameraVideoWithSendingStopped) {
  UseCamera();
  CallScript script = Answering();
  script.answer_sdp = VideoAnswer(40000, 40002);
  far_->SetScript(script);
  TraceEngine("cs-talkvideo-");
  const std::string id = Call(1);
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  OnWorkerRaw([] {});
  int video = -1;
  OnWorker(id, [&](Quvcallsession* s) { video = s->m_channelidVideo; });
  const std::string v = "(channel:" + std::to_string(video);
  const auto entries = EngineLines::Entries();
  EXPECT_EQ(5u, Count(entries, "QuvMedia_send_key_frame" + v + ")")) << ::testing::PrintToString(entries);
  EXPECT_TRUE(Has(entries, "QuvMedia_set_send_codec_video(, channelid:" + std::to_string(video) +
                               " videoCodec(width:320 height:240 pltype:120"));
  EXPECT_TRUE(Has(entries, "QuvMedia_video_start_receive" + v));
  EXPECT_TRUE(Has(entries, "QuvMedia_video_stop_send" + v));
  EXPECT_FALSE(Has(entries, "QuvMedia_video_start_send" + v));
  QuvMediaVideoCodec codec{};
  ASSERT_EQ(0, machine_->mediaLayer()->QuvML_get_send_codec_video(video, &codec));
  EXPECT_EQ(320, codec.width);
  EXPECT_EQ(240, codec.height);
  EXPECT_EQ(120, codec.plType);
  // The simulcast setting is off: the fixed pair, stream 1 480 wide and
  // 640 high.
  EXPECT_EQ(320, codec.simulcastStream[0].width);
  EXPECT_EQ(240, codec.simulcastStream[0].height);
  EXPECT_EQ(250u, codec.simulcastStream[0].targetBitrate);
  EXPECT_EQ(480, codec.simulcastStream[1].width);
  EXPECT_EQ(640, codec.simulcastStream[1].height);
  EXPECT_EQ(800u, codec.simulcastStream[1].targetBitrate);
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));

  // On: stream 0 takes the setting's size and rate, stream 1 twice the size
  // at its own start rate; maximum 1.5 and minimum 0.5 times the target.
  machine_->setSimulcast(true, 160, 120, 100);
  const std::string simulcast = Call(1);
  ASSERT_TRUE(InState(simulcast, vantor::stVoipTalking));
  OnWorker(simulcast, [&](Quvcallsession* s) { video = s->m_channelidVideo; });
  ASSERT_EQ(0, machine_->mediaLayer()->QuvML_get_send_codec_video(video, &codec));
  const auto& s0 = codec.simulcastStream[0];
  const auto& s1 = codec.simulcastStream[1];
  EXPECT_EQ(160, s0.width);
  EXPECT_EQ(120, s0.height);
  EXPECT_EQ(100u, s0.targetBitrate);
  EXPECT_EQ(150u, s0.maxBitrate);
  EXPECT_EQ(50u, s0.minBitrate);
  EXPECT_EQ(320, s1.width);
  EXPECT_EQ(240, s1.height);
  EXPECT_GT(s1.targetBitrate, 0u);
  EXPECT_EQ(s1.targetBitrate * 3 >> 1, s1.maxBitrate);
  EXPECT_EQ(s1.targetBitrate >> 1, s1.minBitrate);
  machine_->releaseCall(simulcast.c_str(), 0, 0);
  ASSERT_TRUE(Gone(simulcast));
  UntraceEngine();
}

TEST_F(CallSessionTest, WithoutACameraImitationPacketsReachTheVideoPort) {
  // The far end's video port is this test's listener.
  sockaddr_in address{};
  const int listener = UdpListener(&address);
  ASSERT_GE(listener, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  CallScript script = Answering();
  script.answer_sdp = VideoAnswer(40000, ntohs(address.sin_port));
  far_->SetScript(script);
  ForgetLines();
  const std::string id = Call(1);
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  EXPECT_TRUE(LineSeen("cameraInfo is NULL"));
  EXPECT_TRUE(LineSeen("callid=" + id + ",type=3"));  // the no-camera report
  // Datagrams repeat while the call lasts, one pause apart at least (by the
  // kernel's arrival stamps: the test's own reading may lag).
  EXPECT_EQ(200000u, QuvCallStateMachine::kImitatePacketIntervalUs);
  EXPECT_EQ(QuvCallStateMachine::kImitatePacketIntervalUs, machine_->imitatePacketIntervalUs());
  std::vector<std::chrono::nanoseconds> arrivals;
  while (arrivals.size() < 3) {
    unsigned char packet[64];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec io{packet, sizeof packet};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(listener, &header, 0);
    ASSERT_GE(got, 12);
    EXPECT_EQ(0x80, packet[0]);
    EXPECT_EQ(120, packet[1] & 0x7F);
    if (got == kRtpKeepAliveBytes) continue;  // the channel's own keep-alive
    ASSERT_EQ(kImitationBytes, got);
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      arrivals.push_back(std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec));
    }
  }
  ASSERT_EQ(3u, arrivals.size());
  const auto pause = std::chrono::microseconds(QuvCallStateMachine::kImitatePacketIntervalUs);
  for (size_t i = 1; i < arrivals.size(); ++i) EXPECT_GE(arrivals[i] - arrivals[i - 1], pause - 20ms);
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
  close(listener);
}

// An answer whose audio or camera codec names a payload the machine has no
// entry for: the talk's set-up ends the call at once.
TEST_F(CallSessionTest, AnAnswerCodecWithoutAMachineEntryEndsTheCall) {
  // The fixed payload types the answer reader maps names to; the first one
  // the engine did not list.
  struct Named {
    const char* name;
    int codec;
  };
  const char* audio_name = nullptr;
  for (const Named& n : {Named{"AMR", 105}, Named{"ilbc", 97}, Named{"SILK", 111}}) {
    if (audio_name == nullptr && machine_->GetCodecInst(n.codec) == nullptr) audio_name = n.name;
  }
  ASSERT_NE(nullptr, audio_name) << "the engine lists every audio codec the reader knows";
  SessionDesProtocolInner audio = CallFarEnd::AudioAnswer(40000);
  audio.mutable_audiomedia()->mutable_formats(0)->set_format("99");
  audio.mutable_audioattributes(0)->set_payloadtype(99);
  audio.mutable_audioattributes(0)->set_encodingname(audio_name);
  // VP8 on the camera: its entry is taken from the machine once the offer
  // that named it has left.
  SessionDesProtocolInner video = VideoAnswer(40000, 40002);
  struct Row {
    const char* name;
    int type;
    SessionDesProtocolInner answer;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"audio", 0, audio, "audioCodec0 === NULL,RtpAudio="},
      {"camera video", 1, video, "HandleEnterVoipTalking,videoCodec0 == NULL,codectype=120"},
  };
  UseCamera();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CallScript script = Answering();
    script.answer_sdp = row.answer;
    far_->SetScript(script);
    ForgetLines();
    if (row.type == 1) {
      // The answer waits until the offer left; then the list loses VP8.
      script.invite_replies = {};
      far_->SetScript(script);
    }
    const std::string id = Call(row.type);
    if (row.type == 1) {
      ASSERT_TRUE(FarKnows(id));
      std::vector<QuvMediaVideoCodec> codecs = machine_->videoCodecs();
      codecs.erase(std::remove_if(codecs.begin(), codecs.end(),
                                  [](const QuvMediaVideoCodec& c) { return c.plType == 120; }),
                   codecs.end());
      machine_->setVideoCodecsForTest(codecs);
      ASSERT_EQ(nullptr, machine_->GetCodecInstVideo(120));
      ASSERT_TRUE(far_->Push(id, 4, "", "", &row.answer));
    }
    ASSERT_TRUE(Gone(id));
    EXPECT_TRUE(LineSeen(row.line));
    EXPECT_TRUE(HangupSeen(id, "reason=171513,state=10,event=302"));
  }
}

// An answer whose port is no port (beyond 16 bits, no number, negative)
// ends the call with the SDP error.
TEST_F(CallSessionTest, AnAnswerPortOutsideItsRangeEndsTheCallWithTheSdpError) {
  struct Row {
    const char* port;
    bool video;
  };
  const std::vector<Row> rows = {{"65536", false}, {"abc", false}, {"", false},
                                 {"-1", false},    {"2147483647", false}, {"70000", true}};
  UseCamera();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.video ? "video " : "audio ") + "port \"" + row.port + "\"");
    CallScript script = row.video ? AnsweringVideo() : Answering();
    auto* media = row.video ? script.answer_sdp.mutable_videomedia() : script.answer_sdp.mutable_audiomedia();
    media->set_port(row.port);
    far_->SetScript(script);
    ForgetLines();
    const std::string id = Call(row.video ? 1 : 0);
    ASSERT_TRUE(Gone(id));
    EXPECT_TRUE(HangupSeen(id, "reason=171502,state=10,event=302"));
  }
}

// With key frames asked by INFO, a camera call of type 1 or 7 sends one INFO
// before its video set-up and five with the key-frame requests; type 6
// sends none.
TEST_F(CallSessionTest, KeyFramesByInfoSendSixInfosOnEnteringTalk) {
  UseCamera();
  machine_->setRequestKeyFrameMode(1);
  CallScript script = AnsweringVideo();
  script.reinvite_replies = {};
  far_->SetScript(script);
  struct Row {
    int type;
    size_t infos;
  };
  for (const Row& row : {Row{1, 6}, Row{7, 6}, Row{6, 0}}) {
    SCOPED_TRACE(row.type);
    const size_t infos = far_->ReceivedOf(11).size();
    const size_t byes = far_->ReceivedOf(7).size();
    const size_t invites = far_->ReceivedOf(1).size();
    const std::string id = Call(row.type);
    ASSERT_TRUE(InState(id, vantor::stVoipTalking));
    if (row.type == 6) {
      // The dual-stream re-INVITE leaves after the entry's key-frame step.
      ASSERT_TRUE(FarGot(1, invites + 2));
    } else {
      ASSERT_TRUE(FarGot(11, infos + row.infos));
    }
    machine_->releaseCall(id.c_str(), 0, 0);
    ASSERT_TRUE(FarGot(7, byes + 1));  // behind every INFO of the call
    ASSERT_TRUE(Gone(id));
    EXPECT_EQ(infos + row.infos, far_->ReceivedOf(11).size());
  }
}

// The camera's rotation: -1 asks the engine for the camera's orientation
// (0 for the test pattern), 90 swaps the computed size; the send codec keeps
// the encoder's size either way.
TEST_F(CallSessionTest, TheCameraRotationTurnsTheComputedSize) {
  static const QuvMediaCaptureCapability caps[] = {{640, 480, 30}};
  static const QuvMediaHostCamera cameras[] = {{"front", "cam-front", caps, 1}};
  QuvMediaHost_SetCameras(cameras, 1);
  far_->SetScript(AnsweringVideo());
  struct Row {
    int code;  // of the interface: 0 the engine's orientation (-1), 2 is 90
    const char* computed;
    const char* used;
  };
  for (const Row& row : {Row{0, "width=640 ,height=480,", "tr=0,"}, Row{2, "width=480 ,height=640,", "tr=90,"}}) {
    SCOPED_TRACE(row.code);
    ASSERT_EQ(0, machine_->selectCamera(0, 0, 30, row.code, false, 1.0f));
    TraceEngine("cs-rotate-");
    ForgetLines();
    const std::string id = Call(1);
    ASSERT_TRUE(InState(id, vantor::stVoipTalking));
    OnWorkerRaw([] {});
    int video = -1;
    OnWorker(id, [&](Quvcallsession* s) { video = s->m_channelidVideo; });
    EXPECT_TRUE(Has(EngineLines::Entries(), "QuvMedia_getOrientation(unique id:cam-front)"));
    EXPECT_TRUE(LineSeen("set,plType=120,codecType="));
    EXPECT_TRUE(AnyLineHas(Lines(), row.computed));
    EXPECT_TRUE(AnyLineHas(Lines(), row.used));
    QuvMediaVideoCodec codec{};
    ASSERT_EQ(0, machine_->mediaLayer()->QuvML_get_send_codec_video(video, &codec));
    EXPECT_EQ(320, codec.width);
    EXPECT_EQ(240, codec.height);
    machine_->releaseCall(id.c_str(), 0, 0);
    ASSERT_TRUE(Gone(id));
    UntraceEngine();
  }
}

TEST_F(CallSessionTest, ADualStreamCallReinvitesOnEnteringTalk) {
  UseCamera();
  CallScript script = Answering();
  script.answer_sdp = VideoAnswer(40000, 40002);
  script.reinvite_replies = {};
  far_->SetScript(script);
  TraceEngine("cs-dual-");
  const std::string id = Call(6);
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  ASSERT_TRUE(FarGot(1, 2));
  const auto reinvite = far_->ReceivedOf(1).back().event;
  EXPECT_EQ(1u, reinvite.isbfcp());
  EXPECT_TRUE(reinvite.has_sdp());
  // No key-frame requests for type 6.
  EXPECT_EQ(0u, Count(EngineLines::Entries(), "QuvMedia_send_key_frame("));
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
  UntraceEngine();
}

TEST_F(CallSessionTest, TalkStartsThePathSearchOnlyForADirectCallOnALan) {
  // A stand-in STUN server receives the gathering's binding requests.
  const int stun = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(stun, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(stun, reinterpret_cast<sockaddr*>(&address), sizeof address));
  socklen_t length = sizeof address;
  ASSERT_EQ(0, getsockname(stun, reinterpret_cast<sockaddr*>(&address), &length));
  timeval wait{30, 0};
  setsockopt(stun, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  machine_->setStunServer("127.0.0.1", ntohs(address.sin_port));
  machine_->setNatTraversal(true);
  machine_->SetNetworkType(5);
  far_->SetScript(Answering());

  ForgetLines();
  const std::string id = Call(0);
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  EXPECT_TRUE(LineSeen(",time=60000,"));
  unsigned char request[128];
  const ssize_t got = recv(stun, request, sizeof request, 0);
  ASSERT_GE(got, 20);
  EXPECT_EQ(0x00, request[0]);  // binding request
  EXPECT_EQ(0x01, request[1]);
  EXPECT_EQ(0x21, request[4]);  // magic cookie
  EXPECT_EQ(0x12, request[5]);
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));

  // A conference call, or a network that is neither Wi-Fi nor LAN: none.
  struct Row {
    const char* called;
    int network;
  };
  for (const Row& row : {Row{"conf77", 5}, Row{"bob", 2}}) {
    SCOPED_TRACE(row.called);
    machine_->SetNetworkType(row.network);
    ForgetLines();
    const std::string other = Call(0, row.called);
    ASSERT_TRUE(InState(other, vantor::stVoipTalking));
    machine_->releaseCall(other.c_str(), 0, 0);
    ASSERT_TRUE(Gone(other));
    EXPECT_FALSE(AnyLineHas(Lines(), ",time=60000,"));
  }
  machine_->setNatTraversal(false);
  close(stun);
}

// The answering end's decision: its media moves to the chosen pair only
// while its own description brought no P2P path (the session's P2P state
// 0); otherwise the offerer's re-INVITE does it.
TEST_F(CallSessionTest, TheAnsweringEndMovesItsMediaOnlyWithoutAP2PDescription) {
  const int stun = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(stun, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(stun, reinterpret_cast<sockaddr*>(&address), sizeof address));
  socklen_t length = sizeof address;
  ASSERT_EQ(0, getsockname(stun, reinterpret_cast<sockaddr*>(&address), &length));
  machine_->setStunServer("127.0.0.1", ntohs(address.sin_port));
  machine_->setNatTraversal(true);
  machine_->SetNetworkType(5);
  struct Row {
    int p2p_state;
    bool moves;
  };
  for (const Row& row : {Row{-1, false}, Row{0, true}}) {
    SCOPED_TRACE(row.p2p_state);
    const std::string id = "in-p2p" + std::to_string(row.p2p_state + 1) + "-" + std::to_string(getpid());
    CallMsg invite(vantor::CallMsg_ProtoBuf_Invite);
    invite.m_CallType = 0;
    invite.m_pData = std::make_unique<vantor::SdpSession>();
    vantor::QuvProtolBufCallLayer::ProtobufSdp2SipSdp(CallFarEnd::AudioAnswer(40000), invite.m_pData.get());
    Incoming(id, invite);
    machine_->PostCallMsg(id.c_str(), vantor::CallMsg_User_180Ring);
    ASSERT_TRUE(InState(id, vantor::stSend180WaitUserAnswer));
    CallMsg accept(vantor::CallMsg_User_200OK);
    accept.m_callid = id;
    machine_->PushCallMsg(accept);
    ASSERT_TRUE(InState(id, vantor::stSend200WaitACK));
    machine_->PostCallMsg(id.c_str(), vantor::CallMsg_ProtoBuf_ACK);
    ASSERT_TRUE(InState(id, vantor::stVoipTalking));
    ForgetLines();
    OnWorker(id, [&](Quvcallsession* s) {
      ASSERT_NE(nullptr, s->m_pP2P);
      ASSERT_FALSE(s->m_pP2P->m_isCaller);
      s->m_P2PState = row.p2p_state;
      s->m_pP2P->received_remote_candidate(
          R"({"candidates":[{"network":1,"type":1,"port":50000,"ip":"127.0.0.1"},)"
          R"({"network":1,"type":2,"port":50001,"ip":"127.0.0.1"}]})");
      for (vantor::P2PCandidate& entry : s->m_pP2P->m_remoteCandidates[0]) {
        entry.responseConfirmed = entry.type != 0;
        entry.requestReceived = entry.type != 0;
      }
      s->m_pP2P->set_stat(vantor::QuvcallP2P::kChecking);
      s->m_pP2P->advance_stat();
      EXPECT_EQ(vantor::QuvcallP2P::kSwitched, s->m_pP2P->stat());
      EXPECT_EQ("127.0.0.1", s->m_pP2P->m_selected[1].ip);
    });
    OnWorker(id, [](Quvcallsession*) {});  // what the decision queued has run
    EXPECT_EQ(row.moves, AnyLineHas(Lines(), "<" + id + "> bP2P=1"));
    EXPECT_EQ(row.moves, AnyLineHas(Lines(), "CallEvt_MediaDestinationChanged type=0,ip=127.0.0.1,port=50000,p2p=1"));
    machine_->releaseCall(id.c_str(), 0, 0);
    ASSERT_TRUE(Gone(id));
  }
  machine_->setNatTraversal(false);
  close(stun);
}

TEST_F(CallSessionTest, AProxyThatRefusesTheAssociationEndsTheCall) {
  UseServiceCore();
  // Nothing listens at the proxy's port: no association can be made.
  uint16_t closed = 0;
  {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address));
    socklen_t length = sizeof address;
    ASSERT_EQ(0, getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length));
    closed = ntohs(address.sin_port);
    close(probe);
  }
  ASSERT_EQ(0, core_->parlix_set_network_proxy("127.0.0.1", closed, 0, "", "", 0));
  far_->SetScript(Answering());
  ForgetLines();
  const std::string id = Call(0);
  ASSERT_TRUE(Gone(id));
  EXPECT_TRUE(HangupSeen(id, "reason=171512,state=10,event=302"));
  // The far end, which answered, is released: one BYE.
  ASSERT_TRUE(FarGot(7));
  EXPECT_EQ(1u, far_->ReceivedOf(7).size());
  EXPECT_EQ(id, far_->ReceivedOf(7).front().event.callid());
}

TEST_F(CallSessionTest, ADualStreamConferenceWithoutASecondStreamCodecEnds) {
  UseCamera();
  far_->SetScript(AnsweringVideo());
  ForgetLines();
  const std::string id = Call(7, "conf7");
  ASSERT_TRUE(Gone(id));
  EXPECT_TRUE(LineSeen("CISCO_DOUBLE_CURRENT_CALL videoCodec0 == NULL"));
  EXPECT_TRUE(HangupSeen(id, "reason=171513,state=10,event=302"));
}


// Through the SOCKS5 relay (dante), the imitation packets go to the relay
// with the 10-byte header, and the relay hands them to the far end's port.
TEST_F(CallSessionTest, WithoutACameraImitationPacketsCrossTheRelay) {
  qortest::DanteRelay dante;
  ASSERT_TRUE(dante.running()) << dante.output();
  UseServiceCore();
  ASSERT_EQ(0, core_->parlix_set_network_proxy("127.0.0.1", dante.port(), 0, "", "", 0));
  sockaddr_in address{};
  const int listener = UdpListener(&address);
  ASSERT_GE(listener, 0);
  CallScript script = Answering();
  script.answer_sdp = VideoAnswer(40000, ntohs(address.sin_port));
  far_->SetScript(script);
  const std::string id = Call(1);
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  int relay_port = 0;
  OnWorker(id, [&](Quvcallsession* s) {
    ASSERT_NE(nullptr, s->m_pCallProxy);
    relay_port = s->m_pCallProxy->m_sockets[vantor::QuvcallProxy::kVideoRtp].m_relayPort;
  });
  EXPECT_GT(relay_port, 0);
  // The relay takes the header off: imitation packets arrive as they were
  // sent without it, beside the channel's own keep-alives.
  for (int imitations = 0; imitations < 2;) {
    unsigned char packet[64];
    const ssize_t got = recv(listener, packet, sizeof packet, 0);
    ASSERT_GE(got, 12) << dante.output();
    EXPECT_EQ(0x80, packet[0]);
    EXPECT_EQ(120, packet[1] & 0x7F);
    if (got == kRtpKeepAliveBytes) continue;
    ASSERT_EQ(kImitationBytes, got);
    ++imitations;
  }
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
  close(listener);
}

// Leaving talk by a local release waits for the far end's answer in state
// 13 and reports the release's own reason; an internal error reports its
// status, 171505 when it has none. The P2P object is retired and the call is
// no longer the current one.
TEST_F(CallSessionTest, LeavingTalkReportsTheEndByItsCause) {
  CallScript script = Answering();
  script.answer_bye = false;
  far_->SetScript(script);
  struct Row {
    const char* name;
    int message;
    uint32_t status;
    int state;  // held after the exit, or -1 when the call ends
    const char* reported;
  };
  const std::vector<Row> rows = {
      {"local release", vantor::CallMsg_User_BYE, 486, vantor::stContinueWaitBye200, "reason=175486,state=10,event=107"},
      {"internal error", vantor::CallSessionEvt_InterError, 0, -1, "reason=171505,state=10,event=302"},
      {"internal error with a status", vantor::CallSessionEvt_InterError, 171512, -1,
       "reason=171512,state=10,event=302"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string id = Call(0);
    ASSERT_TRUE(InState(id, vantor::stVoipTalking));
    OnWorker(id, [&](Quvcallsession* s) {
      EXPECT_NE(nullptr, s->m_pP2P);
      EXPECT_EQ(s, machine_->GetCurrentSession());
    });
    ForgetLines();
    if (row.message == vantor::CallMsg_User_BYE) {
      machine_->releaseCall(id.c_str(), static_cast<int>(row.status), 0);
    } else {
      CallMsg error(row.message, row.status);
      error.m_callid = id;
      machine_->PushCallMsg(error);
    }
    ASSERT_TRUE(InState(id, row.state));
    EXPECT_TRUE(HangupSeen(id, row.reported));
    EXPECT_EQ(nullptr, machine_->GetCurrentSession());
    if (row.state < 0) continue;
    OnWorker(id, [&](Quvcallsession* s) {
      EXPECT_EQ(nullptr, s->m_pP2P);
      EXPECT_NE(nullptr, s->m_pP2PRetired);
    });
    ASSERT_TRUE(far_->Push(id, 4));  // the far end's 200 OK to the release
    ASSERT_TRUE(Gone(id));
  }
}

// A pause re-enters talk: only the re-negotiation runs (the hold re-INVITE
// leaves), the engine is not touched, and the entry's last line follows.
TEST_F(CallSessionTest, APauseReentersTalkAndConfiguresNothing) {
  CallScript script = Answering();
  script.reinvite_replies = {};
  far_->SetScript(script);
  const std::string id = Call(0);
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  OnWorkerRaw([] {});
  TraceEngine("cs-pause-");
  ForgetLines();
  const size_t invites = far_->ReceivedOf(1).size();
  ASSERT_EQ(0, machine_->pauseCall(id.c_str()));
  ASSERT_TRUE(FarGot(1, invites + 1));
  OnWorkerRaw([] {});
  const auto entries = EngineLines::Entries();
  EXPECT_TRUE(entries.empty()) << ::testing::PrintToString(entries);
  UntraceEngine();
  const std::vector<std::string> lines = Lines();
  size_t entry = lines.size();
  for (size_t i = 0; i < lines.size() && entry == lines.size(); ++i) {
    if (lines[i].find("eventid=[117,CallMsg_User_pause],laststat=[10,") != std::string::npos) entry = i;
  }
  ASSERT_LT(entry, lines.size());
  bool last_line = false;
  for (size_t i = entry + 1; i < lines.size(); ++i) {
    EXPECT_EQ(std::string::npos, lines[i].find("audioCodec,pltype=")) << lines[i];
    std::string l = lines[i];
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    const std::string last = "> HandleEnterVoipTalking";
    if (l.size() >= last.size() && l.compare(l.size() - last.size(), last.size(), last) == 0) last_line = true;
  }
  EXPECT_TRUE(last_line);
  EXPECT_EQ(vantor::stVoipTalking, machine_->callState(id.c_str()));
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
}

// What the application's data callbacks got.
struct DataSeen {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> audio, video, pcm, local, remote;  // call id first, then the values
  static DataSeen& Get() {
    static DataSeen seen;
    return seen;
  }
  void Add(std::vector<std::string>* to, std::string what) {
    std::lock_guard<std::mutex> guard(lock);
    to->push_back(std::move(what));
    changed.notify_all();
  }
  // An entry that begins with `want` (keep-alives that leave pass the
  // hooks too).
  bool WaitFor(std::vector<std::string>* of, const std::string& want) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kWait, [&] {
      for (const std::string& e : *of) {
        if (e.rfind(want, 0) == 0) return true;
      }
      return false;
    });
  }
};

void SeenAudio(vantor::ServiceCore*, const char* callid, const void*, int length, int rate, int channels, int flag) {
  DataSeen::Get().Add(&DataSeen::Get().audio, std::string(callid) + " " + std::to_string(length) + " " +
                                                  std::to_string(rate) + " " + std::to_string(channels) + " " +
                                                  std::to_string(flag));
}
void SeenVideo(vantor::ServiceCore*, const char* callid, const void*, int length, int, int, int flag) {
  DataSeen::Get().Add(&DataSeen::Get().video,
                      std::string(callid) + " " + std::to_string(length) + " " + std::to_string(flag));
}
void SeenPcm(vantor::ServiceCore*, const char* callid, const int16_t*, int length, int rate, int channels, int) {
  DataSeen::Get().Add(&DataSeen::Get().pcm, std::string(callid) + " " + std::to_string(rate) + " " +
                                                std::to_string(channels) + " " + std::to_string(length));
}
std::string Frame(const char* callid, int length, int width, int height, int stride) {
  return std::string(callid) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
         std::to_string(stride) + " " + std::to_string(length);
}
void SeenLocal(vantor::ServiceCore*, const char* callid, const void*, int length, int width, int height, int stride,
               int) {
  DataSeen::Get().Add(&DataSeen::Get().local, Frame(callid, length, width, height, stride));
}
void SeenRemote(vantor::ServiceCore*, const char* callid, const void*, int length, int width, int height, int stride,
                int) {
  DataSeen::Get().Add(&DataSeen::Get().remote, Frame(callid, length, width, height, stride));
}

// One RTP packet to 127.0.0.1:port.
void SendRtp(int port, int payload_type, uint32_t ssrc, const std::string& payload) {
  std::string packet(12, '\0');
  packet[0] = static_cast<char>(0x80);
  packet[1] = static_cast<char>(payload_type);
  packet[3] = 1;
  packet[7] = 1;
  for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
  packet += payload;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
}

// With the data switches on, the talk registers the audio channel's data
// and PCM callbacks and the camera channel's data, local and remote frame
// callbacks; what the engine hands them reaches the application with the
// call id, and the media passes on unchanged.
TEST_F(CallSessionTest, TheDataCallbacksReachTheApplication) {
  devices::SetMicrophones({devices::AudioDevice{"Tone", "mic-tone", "", 440, 0.5}});
  UseServiceCore();
  vantor::CoreCallbackTable table{};
  table.slot[95] = vantor::ToCoreSlot(&SeenAudio);
  table.slot[96] = vantor::ToCoreSlot(&SeenVideo);
  table.slot[97] = vantor::ToCoreSlot(&SeenPcm);
  table.slot[98] = vantor::ToCoreSlot(&SeenLocal);
  table.slot[99] = vantor::ToCoreSlot(&SeenRemote);
  core_->setCallbackTable(table);
  machine_->setProcessDataEnabled(true, true);
  machine_->setCaptureDataCallbackEnabled(true, true);
  machine_->setRemoteDataCallbackEnabled(true);
  UseCamera();
  CallScript script = Silent();
  far_->SetScript(script);
  TraceEngine("cs-data-");
  const std::string id = Call(1);
  ASSERT_TRUE(FarKnows(id));
  // The answer's video port is the call's own: its video comes back to it.
  int own_video_port = 0;
  OnWorker(id, [&](Quvcallsession* s) { own_video_port = s->m_LocalVideoPort; });
  const SessionDesProtocolInner answer = VideoAnswer(40000, own_video_port);
  ASSERT_TRUE(far_->Push(id, 4, "", "", &answer));
  ASSERT_TRUE(InState(id, vantor::stVoipTalking));
  OnWorkerRaw([] {});
  int audio = -1, video = -1, audio_port = 0, video_port = 0;
  uint32_t ssrc = 0;
  OnWorker(id, [&](Quvcallsession* s) {
    audio = s->m_channelid;
    video = s->m_channelidVideo;
    audio_port = s->m_LocalAudioPort;
    video_port = s->m_LocalVideoPort;
    ssrc = s->m_LocalAudioSSRC != 0 ? s->m_LocalAudioSSRC | 0x40 : 0x1234;
  });
  const auto entries = EngineLines::Entries();
  UntraceEngine();
  const std::string a = "(channel:" + std::to_string(audio) + ")";
  const std::string v = "(channel:" + std::to_string(video) + ")";
  for (const std::string& want :
       {"QuvMedia_set_audio_data_cb" + a, "QuvMedia_set_pcm_audio_data_cb" + a, "QuvMedia_set_video_data_cb" + v,
        "QuvMedia_set_i420_framecallback" + v, "QuvMedia_set_remote_i420_framecallback" + v}) {
    EXPECT_TRUE(Has(entries, want)) << want << " " << ::testing::PrintToString(entries);
  }
  DataSeen& seen = DataSeen::Get();
  // Received packets, direction 0, with the call's codec format.
  SendRtp(audio_port, 0, ssrc, std::string(160, '\x7f'));
  EXPECT_TRUE(seen.WaitFor(&seen.audio, id + " 160 8000 1 0"));
  SendRtp(video_port, 120, 0x5678, "vp8-payload");
  EXPECT_TRUE(seen.WaitFor(&seen.video, id + " 11 0"));
  // The test pattern's frames as the encoder takes them, once video is
  // sent, and decoded as they come back: the packets crossed both data
  // hooks unchanged.
  ASSERT_EQ(0, machine_->StartSendChannelVideo(id.c_str()));
  EXPECT_TRUE(seen.WaitFor(&seen.local, id + " 640x480 640 "));
  EXPECT_TRUE(seen.WaitFor(&seen.remote, id + " 320x240 320 "));
  // The tone microphone's samples at the PCMU rate, once audio is sent.
  ASSERT_EQ(0, machine_->StartSendChannelAudio(id.c_str()));
  EXPECT_TRUE(seen.WaitFor(&seen.pcm, id + " 8000 1 "));
  machine_->releaseCall(id.c_str(), 0, 0);
  ASSERT_TRUE(Gone(id));
}

}  // namespace
