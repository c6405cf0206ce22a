// Re-negotiation while a call talks, against the scripted far end of the
// signalling test server: hold and resume, media switches, floor control and
// the peer's re-INVITEs, with the application's reports read from the
// service core's callback table and the engine's steps from its trace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CallFarEnd.h"
#include "QuvMedia.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvcallProtobufLayer.h"
#include "call/Quvcallsession.h"
#include "qortest_trace_lines.h"
#include "qortest_xvfb.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"
#include "tcp/TcpClient.h"
#include "win32/window.h"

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

// What the application hears: slot, call id and two values.
struct Report {
  int slot;
  std::string callid;
  int a;
  int b;
};

class Reports {
 public:
  static void Add(Report r) {
    std::lock_guard<std::mutex> guard(lock_);
    list_.push_back(std::move(r));
    changed_.notify_all();
  }
  static void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    list_.clear();
  }
  // The first report of `slot` with these values, waited for.
  static bool Seen(int slot, int a, int b) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] {
      for (const Report& r : list_) {
        if (r.slot == slot && r.a == a && r.b == b) return true;
      }
      return false;
    });
  }
  static std::vector<Report> Of(int slot) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Report> out;
    for (const Report& r : list_) {
      if (r.slot == slot) out.push_back(r);
    }
    return out;
  }

  static void SwitchRequest(vantor::ServiceCore*, const char* id, int video, int reason) {
    Add({kSwitchRequest, id, video, reason});
  }
  static void SwitchResponse(vantor::ServiceCore*, const char* id, int video, int reason) {
    Add({kSwitchResponse, id, video, reason});
  }
  static void Paused(vantor::ServiceCore*, const char* id, int type, int reason) { Add({kPaused, id, type, reason}); }
  static void Resumed(vantor::ServiceCore*, const char* id, int type, int reason) {
    Add({kResumed, id, type, reason});
  }
  static void FloorStatus(vantor::ServiceCore*, const char* id, int status) { Add({kFloorStatus, id, status, 0}); }
  static void FloorEvent(vantor::ServiceCore*, const char* id, int kind, int flag, int) {
    Add({kFloorEvent, id, kind, flag});
  }
  // Media type and P2P flag.
  static void Destination(vantor::ServiceCore*, const char* id, int type, const char*, int, int p2p) {
    Add({kDestination, id, type, p2p});
  }

  static constexpr int kSwitchRequest = 91, kSwitchResponse = 92, kPaused = 93, kResumed = 94, kFloorStatus = 103,
                       kFloorEvent = 104, kDestination = 102;

 private:
  static std::mutex lock_;
  static std::condition_variable changed_;
  static std::vector<Report> list_;
};
std::mutex Reports::lock_;
std::condition_variable Reports::changed_;
std::vector<Report> Reports::list_;

// The engine's entry lines, as "function(" prefixes.
class EngineLines {
 public:
  static int Hook(int, const char* text) {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().emplace_back(text != nullptr ? text : "");
    return 0;
  }
  static void Clear() {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().clear();
  }
  // The entry lines of `function` that hold `part`.
  static int Count(const std::string& function, const std::string& part) {
    std::lock_guard<std::mutex> guard(Lock());
    int n = 0;
    for (const std::string& l : Lines()) {
      if (l.find(function + ":") != std::string::npos && l.find(" begins...") != std::string::npos &&
          l.find(part) != std::string::npos) {
        ++n;
      }
    }
    return n;
  }
  static int Count(const std::string& function) {
    std::lock_guard<std::mutex> guard(Lock());
    int n = 0;
    for (const std::string& l : Lines()) {
      if (l.find(function + ":") != std::string::npos && l.find(" begins...") != std::string::npos) ++n;
    }
    return n;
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

// The call layer's connection: call frames from the server go to the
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

void AddAttribute(google::protobuf::RepeatedPtrField<MediaAttrInner>* list, const char* name, const char* value) {
  MediaAttrInner* a = list->Add();
  a->set_name(name);
  if (value != nullptr) a->set_value(value);
}

// An answer or offer of the far end: PCMU audio, VP8 video when asked, the
// talk kind when given, audio inactive when asked.
SessionDesProtocolInner FarSdp(const char* kind, bool video, bool audio_inactive = false) {
  SessionDesProtocolInner sdp = CallFarEnd::AudioAnswer(40000);
  if (audio_inactive) sdp.mutable_audioattributes()->RemoveLast();
  if (audio_inactive) AddAttribute(sdp.mutable_audioattributes(), "inactive", nullptr);
  if (kind != nullptr) AddAttribute(sdp.mutable_audioattributes(), "CallSecondTalk", kind);
  if (!video) return sdp;
  MediaDesNameAddrInner* m = sdp.mutable_videomedia();
  m->set_media("video");
  m->set_port("40002");
  m->set_transport("RTP/AVP");
  m->add_formats()->set_format("120");
  MediaAttrInner* vp8 = sdp.add_videoattributes();
  vp8->set_name("rtpmap");
  vp8->set_payloadtype(120);
  vp8->set_encodingname("VP8");
  vp8->set_clockrate(90000);
  AddAttribute(sdp.mutable_videoattributes(), "sendrecv", nullptr);
  return sdp;
}

std::string AttributeValue(const google::protobuf::RepeatedPtrField<MediaAttrInner>& list, const char* name) {
  for (const MediaAttrInner& a : list) {
    if (a.name() == name) return a.has_value() ? a.value() : std::string("(none)");
  }
  return "";
}

bool HasAttribute(const google::protobuf::RepeatedPtrField<MediaAttrInner>& list, const char* name) {
  for (const MediaAttrInner& a : list) {
    if (a.name() == name) return true;
  }
  return false;
}

class RenegotiationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qortest::TraceLines::Take();
    Reports::Clear();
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
    core_ = std::make_unique<vantor::ServiceCore>();
    vantor::CoreCallbackTable table{};
    table.slot[Reports::kSwitchRequest] = vantor::ToCoreSlot(&Reports::SwitchRequest);
    table.slot[Reports::kSwitchResponse] = vantor::ToCoreSlot(&Reports::SwitchResponse);
    table.slot[Reports::kPaused] = vantor::ToCoreSlot(&Reports::Paused);
    table.slot[Reports::kResumed] = vantor::ToCoreSlot(&Reports::Resumed);
    table.slot[Reports::kFloorStatus] = vantor::ToCoreSlot(&Reports::FloorStatus);
    table.slot[Reports::kFloorEvent] = vantor::ToCoreSlot(&Reports::FloorEvent);
    table.slot[Reports::kDestination] = vantor::ToCoreSlot(&Reports::Destination);
    core_->setCallbackTable(table);
    // A display gives the machine a desktop share device, so floor
    // releases have a capture to stop.
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    machine_ = std::make_unique<QuvCallStateMachine>(core_.get());
    machine_->Init();
    machine_->setCallRequestQueue(manager_.get());
    machine_->setClosingStatesWait(true);
    peers_.machine = machine_.get();
    trace_file_ = ::testing::TempDir() + "reneg-" + std::to_string(getpid()) + ".log";
    ASSERT_EQ(0, machine_->mediaLayer()->QuvML_set_trace(trace_file_.c_str(), &EngineLines::Hook, 19, 0));
    EngineLines::Clear();
  }
  void TearDown() override {
    machine_->mediaLayer()->QuvML_un_trace();
    std::remove(trace_file_.c_str());
    QuvMediaHost_SetCameras(nullptr, 0);
    peers_.machine = nullptr;
    machine_->Stop();
    machine_.reset();
    core_.reset();
    manager_->stopThreads();
    peers_.manager = nullptr;
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }

  // A call of `type` in talk; its first invite and ACK reached the far end.
  std::string Talking(int type, bool video, CallScript script) {
    if (video) {
      static const QuvMediaCaptureCapability caps[] = {{640, 480, 30}};
      static const QuvMediaHostCamera cameras[] = {{"front", "cam-front", caps, 1}};
      QuvMediaHost_SetCameras(cameras, 1);
      EXPECT_EQ(0, machine_->selectCamera(0, 0, 30, 0, false, 1.0f));
    }
    script.invite_replies = {4};
    script.answer_sdp = FarSdp(nullptr, video);
    far_->SetScript(script);
    const std::string id = "rn-" + std::to_string(++calls_) + "-" + std::to_string(getpid());
    machine_->MakeCall(id.c_str(), type, "bob", 0, "", "", false, 0);
    EXPECT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == vantor::stVoipTalking; }));
    EXPECT_TRUE(Far(6, 1));
    Sub(id);  // talk entry done
    return id;
  }
  void End(const std::string& id) {
    machine_->releaseCall(id.c_str(), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == -1; }));
  }
  bool Far(uint32_t callevent, size_t count) { return far_->WaitForEvent(callevent, count, kWait); }
  size_t FarCount(uint32_t callevent) { return far_->ReceivedOf(callevent).size(); }
  CallEventDataInner LastFar(uint32_t callevent) { return far_->ReceivedOf(callevent).back().event; }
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
  // The talk sub-state once every message queued before has been handled.
  int Sub(const std::string& id) {
    int sub = -1;
    OnWorker(id, [&](Quvcallsession* s) { sub = s->TalkSubStat; });
    return sub;
  }
  bool SubBecomes(const std::string& id, int want) { return WaitFor([&] { return Sub(id) == want; }); }
  // A message handed to the session in talk on the worker, as the machine
  // hands it over.
  void Hand(const std::string& id, CallMsg message) {
    message.m_callid = id;
    OnWorker(id, [&](Quvcallsession* s) { s->HandleMessage(message); });
  }
  static CallMsg PeerReinvite(const SessionDesProtocolInner* sdp) {
    CallMsg invite(vantor::CallMsg_ProtoBuf_Invite);
    if (sdp != nullptr) {
      invite.m_pData = std::make_unique<vantor::SdpSession>();
      vantor::QuvProtolBufCallLayer::ProtobufSdp2SipSdp(*sdp, invite.m_pData.get());
    }
    return invite;
  }
  bool LineSeen(const std::string& part) {
    return WaitFor([&] {
      for (const std::string& l : qortest::TraceLines::Take()) seen_.push_back(l);
      for (const std::string& l : seen_) {
        if (l.find(part) != std::string::npos) return true;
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

TEST_F(RenegotiationTest, HoldAndResumeFollowTheFarEndsAnswers) {
  CallScript script;
  script.reinvite_sdp = FarSdp("Hold", false);
  const std::string id = Talking(0, false, script);

  ASSERT_EQ(0, machine_->pauseCall(id.c_str()));
  ASSERT_TRUE(Far(1, 2));
  EXPECT_EQ("Hold", AttributeValue(LastFar(1).sdp().audioattributes(), "CallSecondTalk"));
  EXPECT_TRUE(HasAttribute(LastFar(1).sdp().audioattributes(), "sendonly"));  // hold mode 2
  EXPECT_TRUE(Reports::Seen(Reports::kPaused, 0, 0));
  ASSERT_TRUE(Far(6, 2));  // the "Hold" answer is acknowledged and changes nothing
  EXPECT_EQ(3, Sub(id));

  // A resume the far end does not answer yet stays at 4; its "UnHold"
  // answer, or one with no kind and active audio, brings 0.
  script.reinvite_replies = {};
  far_->SetScript(script);
  ASSERT_EQ(0, machine_->resumeCall(id.c_str()));
  ASSERT_TRUE(Far(1, 3));
  EXPECT_EQ("UnHold", AttributeValue(LastFar(1).sdp().audioattributes(), "CallSecondTalk"));
  EXPECT_TRUE(Reports::Seen(Reports::kResumed, 0, 0));
  EXPECT_EQ(4, Sub(id));
  const SessionDesProtocolInner unhold = FarSdp("UnHold", false);
  ASSERT_TRUE(far_->Push(id, 4, "", "", &unhold));
  ASSERT_TRUE(Far(6, 3));
  EXPECT_EQ(0, Sub(id));

  ASSERT_EQ(0, machine_->resumeCall(id.c_str()));
  ASSERT_TRUE(Far(1, 4));
  EXPECT_EQ(4, Sub(id));
  const SessionDesProtocolInner plain = FarSdp(nullptr, false);
  ASSERT_TRUE(far_->Push(id, 4, "", "", &plain));
  ASSERT_TRUE(Far(6, 4));
  EXPECT_EQ(0, Sub(id));

  // An answer without SDP is acknowledged and logged.
  ASSERT_TRUE(far_->Push(id, 4));
  ASSERT_TRUE(Far(6, 5));
  EXPECT_TRUE(LineSeen(",msg.m_pData == NULL"));
  EXPECT_EQ(0, Sub(id));
  End(id);
}

// Each answer with SDP to this side's re-INVITE tells the call's voice
// channel that a new source may start: any SSRC where the SDP names none,
// else the one it names for this side with the far end's bit, as at the
// call's set-up.
TEST_F(RenegotiationTest, AnAcceptedReinviteTellsTheVoiceChannelOfANewSource) {
  CallScript script;
  script.reinvite_sdp = FarSdp("Hold", false);
  const std::string id = Talking(0, false, script);
  int channel = -1;
  OnWorker(id, [&](Quvcallsession* s) { channel = s->m_channelid; });
  ASSERT_GE(channel, 0);
  const std::string any = "channel:" + std::to_string(channel) + ", remote ssrc:0";
  const std::string named = "channel:" + std::to_string(channel) + ", remote ssrc:" + std::to_string(1111 | 0x40);
  EXPECT_EQ(0, EngineLines::Count("QuvMedia_audio_new_source"));

  ASSERT_EQ(0, machine_->pauseCall(id.c_str()));
  ASSERT_TRUE(Far(6, 2));
  EXPECT_EQ(3, Sub(id));
  EXPECT_EQ(1, EngineLines::Count("QuvMedia_audio_new_source", any));

  SessionDesProtocolInner unhold = FarSdp("UnHold", false);
  AddAttribute(unhold.mutable_audioattributes(), "ssrc", "1111 self=1");
  AddAttribute(unhold.mutable_audioattributes(), "ssrc", "2222 partner=1");
  script.reinvite_sdp = unhold;
  far_->SetScript(script);
  ASSERT_EQ(0, machine_->resumeCall(id.c_str()));
  ASSERT_TRUE(Far(6, 3));
  EXPECT_EQ(0, Sub(id));
  EXPECT_EQ(1, EngineLines::Count("QuvMedia_audio_new_source", named));

  // An answer without SDP tells nothing.
  ASSERT_TRUE(far_->Push(id, 4));
  ASSERT_TRUE(Far(6, 4));
  EXPECT_EQ(0, Sub(id));
  EXPECT_EQ(2, EngineLines::Count("QuvMedia_audio_new_source"));
  End(id);
}

TEST_F(RenegotiationTest, SwitchesBetweenAudioAndVideoAndRefusesThemWhileHeld) {
  CallScript script;
  script.reinvite_sdp = FarSdp("Video2Audio", false);
  const std::string id = Talking(1, true, script);
  const int stops_before = EngineLines::Count("QuvMedia_stop_capture");

  // To audio only: the switch offer, 1, the camera stopped.
  ASSERT_EQ(0, machine_->requestSwitchCallMediaType(id.c_str(), 0));
  ASSERT_TRUE(Far(1, 2));
  EXPECT_EQ("Video2Audio", AttributeValue(LastFar(1).sdp().audioattributes(), "CallSecondTalk"));
  ASSERT_TRUE(Far(6, 2));
  EXPECT_EQ(1, Sub(id));
  EXPECT_GT(EngineLines::Count("QuvMedia_stop_capture"), stops_before);
  EXPECT_TRUE(Reports::Seen(Reports::kSwitchResponse, 0, 0));

  // Back to video: 2 until the far end accepts; its "Audio2Video" answer
  // with video brings 0, the camera and the send codec back, and the
  // switch response with 1.
  script.reinvite_replies = {};
  far_->SetScript(script);
  ASSERT_EQ(0, machine_->requestSwitchCallMediaType(id.c_str(), 1));
  ASSERT_TRUE(Far(1, 3));
  EXPECT_EQ("Audio2Video", AttributeValue(LastFar(1).sdp().audioattributes(), "CallSecondTalk"));
  EXPECT_EQ(2, Sub(id));
  const int starts = EngineLines::Count("QuvMedia_start_capture");
  const int codecs = EngineLines::Count("QuvMedia_set_send_codec_video");
  const SessionDesProtocolInner accept = FarSdp("Audio2Video", true);
  ASSERT_TRUE(far_->Push(id, 4, "", "", &accept));
  ASSERT_TRUE(Far(6, 3));
  EXPECT_EQ(0, Sub(id));
  EXPECT_GT(EngineLines::Count("QuvMedia_start_capture"), starts);
  EXPECT_GT(EngineLines::Count("QuvMedia_set_send_codec_video"), codecs);
  EXPECT_TRUE(Reports::Seen(Reports::kSwitchResponse, 1, 0));
  EXPECT_TRUE(LineSeen(",CallMsg_ProtoBuf_200OK,set,plType="));

  // Held: a switch request sends nothing and is refused with 171508; a
  // switch response still answers and is reported with 171508.
  ASSERT_EQ(0, machine_->pauseCall(id.c_str()));
  ASSERT_TRUE(Far(1, 4));
  EXPECT_EQ(3, Sub(id));
  ASSERT_EQ(0, machine_->requestSwitchCallMediaType(id.c_str(), 0));
  EXPECT_TRUE(Reports::Seen(Reports::kSwitchRequest, 1, 171508));
  EXPECT_EQ(3, Sub(id));
  EXPECT_EQ(4u, FarCount(1));
  const size_t answers = FarCount(4);
  ASSERT_EQ(0, machine_->responseSwitchCallMediaType(id.c_str(), 1));
  ASSERT_TRUE(Far(4, answers + 1));
  EXPECT_TRUE(Reports::Seen(Reports::kSwitchResponse, 1, 171508));
  EXPECT_EQ(3, Sub(id));
  End(id);
}

TEST_F(RenegotiationTest, LocalFloorRequestsAndReleaseByCallType) {
  // Type 1: a re-INVITE for the second stream.
  {
    CallScript script;
    script.reinvite_replies = {};
    const std::string id = Talking(1, true, script);
    Hand(id, CallMsg(vantor::CallMsg_User_FloorRequest));
    ASSERT_TRUE(Far(1, 2));
    EXPECT_EQ(1u, LastFar(1).isbfcp());
    EXPECT_TRUE(LastFar(1).has_sdp());
    EXPECT_EQ(0u, FarCount(17));
    End(id);
  }
  // Type 6 sends one floor request and sets 6, type 8 two; a release stops
  // the share's sending and capture and sends the release.
  struct Row {
    int type;
    size_t requests;
  };
  for (const Row& row : {Row{6, 1}, Row{8, 2}}) {
    SCOPED_TRACE(row.type);
    CallScript script;
    script.reinvite_replies = {};
    const size_t before = FarCount(17);
    const std::string id = Talking(row.type, true, script);
    OnWorker(id, [](Quvcallsession* s) {
      s->TalkSubStat = 0;
      s->m_RtpShareCodec = s->m_RtpVideoCodec;  // the answer had no second stream
    });
    const int stop_sends = EngineLines::Count("QuvMedia_video_stop_send");
    const int stop_desktop = EngineLines::Count("QuvMedia_stop_desktop_capture");
    // The desktop's size unread: the share keeps its 320 x 240.
    QuvMediaHost_FailExport("QuvMedia_get_desktop_capture_size");
    Hand(id, CallMsg(vantor::CallMsg_User_FloorRequest));
    ASSERT_TRUE(Far(17, before + row.requests));
    QuvMediaHost_FailExport(nullptr);
    EXPECT_TRUE(LineSeen("POLYCOM_DOUBLE_CURRENT_CALL QuvML_get_desktop_capture_size,m_deviceidShare=" +
                         std::to_string(machine_->shareDeviceId()) + ",width=320,height=240"));
    EXPECT_EQ(6, Sub(id));
    EXPECT_EQ(before + row.requests, FarCount(17));
    bool requested = false;
    OnWorker(id, [&](Quvcallsession* s) { requested = s->m_bFloorRequested; });
    EXPECT_TRUE(requested);
    const size_t releases = FarCount(18);
    Hand(id, CallMsg(vantor::CallMsg_User_FloorRelease));
    ASSERT_TRUE(Far(18, releases + 1));
    EXPECT_GT(EngineLines::Count("QuvMedia_video_stop_send"), stop_sends);
    EXPECT_GT(EngineLines::Count("QuvMedia_stop_desktop_capture"), stop_desktop);
    OnWorker(id, [&](Quvcallsession* s) { requested = s->m_bFloorRequested; });
    EXPECT_FALSE(requested);
    End(id);
  }
}

TEST_F(RenegotiationTest, FarEndFloorEvents) {
  CallScript script;
  script.reinvite_replies = {};
  const std::string id = Talking(6, true, script);
  OnWorker(id, [](Quvcallsession* s) {
    s->TalkSubStat = 0;
    s->m_isBfcp = 0;
    s->m_RtpShareCodec = s->m_RtpVideoCodec;
  });
  // Without a second stream only the start line.
  ASSERT_TRUE(far_->Push(id, 17));
  EXPECT_TRUE(LineSeen("floor request from the far end,isBfcp=0"));
  EXPECT_EQ(0, Sub(id));
  EXPECT_TRUE(Reports::Of(Reports::kFloorEvent).empty());

  // With it: the share with its receive part, (6, 1) and 6; key frames by
  // INFO add three INFO requests.
  OnWorker(id, [](Quvcallsession* s) {
    s->m_isBfcp = 1;
    s->m_bRequestKeyFrameByInfo = true;
  });
  const size_t infos = FarCount(11);
  const int renders = EngineLines::Count("QuvMedia_set_receive_codec_video");
  ASSERT_TRUE(far_->Push(id, 17));
  EXPECT_TRUE(Reports::Seen(Reports::kFloorEvent, 6, 1));
  EXPECT_EQ(6, Sub(id));
  ASSERT_TRUE(Far(11, infos + 3));
  EXPECT_GT(EngineLines::Count("QuvMedia_set_receive_codec_video"), renders);

  // The far end stops: receiving stops and (6, 0); the share channel's
  // remote SSRC is cancelled only with the main remote video SSRC known.
  for (uint32_t main_ssrc : {0u, 1234u}) {
    SCOPED_TRACE(main_ssrc);
    OnWorker(id, [&](Quvcallsession* s) { s->m_RemoteVideoSSRC = main_ssrc; });
    Reports::Clear();
    const int cancels = EngineLines::Count("QuvMedia_video_cancel_remote_ssrc");
    ASSERT_TRUE(far_->Push(id, 18));
    EXPECT_TRUE(Reports::Seen(Reports::kFloorEvent, 6, 0));
    Sub(id);
    EXPECT_EQ(cancels + (main_ssrc != 0 ? 1 : 0), EngineLines::Count("QuvMedia_video_cancel_remote_ssrc"));
  }
  // Holding the floor: the far end's release stops our sending, sends nothing.
  OnWorker(id, [](Quvcallsession* s) { s->m_bFloorRequested = true; });
  Reports::Clear();
  const size_t released = FarCount(18);
  const int stop_sends = EngineLines::Count("QuvMedia_video_stop_send");
  ASSERT_TRUE(far_->Push(id, 18));
  EXPECT_TRUE(LineSeen("floor release from the far end,floorRequested=1"));
  Sub(id);
  EXPECT_GT(EngineLines::Count("QuvMedia_video_stop_send"), stop_sends);
  EXPECT_EQ(released, FarCount(18));
  EXPECT_TRUE(Reports::Of(Reports::kFloorEvent).empty());

  // A floor status with cause "3".
  ASSERT_TRUE(far_->Push(id, 19, "3"));
  EXPECT_TRUE(Reports::Seen(Reports::kFloorStatus, 3, 0));

  // A 200 OK carrying the second-stream mark moves 0 to 6 and leaves 7.
  script.is_bfcp = 1;
  far_->SetScript(script);
  const SessionDesProtocolInner plain = FarSdp(nullptr, true);
  for (int from : {0, 7}) {
    SCOPED_TRACE(from);
    OnWorker(id, [&](Quvcallsession* s) { s->TalkSubStat = from; });
    const size_t acks = FarCount(6);
    ASSERT_TRUE(far_->Push(id, 4, "", "", &plain));
    ASSERT_TRUE(Far(6, acks + 1));
    EXPECT_EQ(from == 0 ? 6 : 7, Sub(id));
  }
  End(id);
}

TEST_F(RenegotiationTest, FarEndFloorRequestInACiscoCall) {
  CallScript script;
  script.reinvite_replies = {};
  const std::string id = Talking(7, true, script);
  OnWorker(id, [](Quvcallsession* s) {
    s->TalkSubStat = 0;
    s->m_isBfcp = 1;
    s->m_RtpShareCodec = s->m_RtpVideoCodec;
  });
  ASSERT_TRUE(far_->Push(id, 17));
  EXPECT_TRUE(Reports::Seen(Reports::kFloorEvent, 6, 1));
  EXPECT_EQ(7, Sub(id));
  End(id);
}

// The peer's re-INVITEs, handed to a session in talk (the machine refuses
// every received invite before a session sees it).
TEST_F(RenegotiationTest, PeerReinviteTable) {
  CallScript script;
  script.reinvite_replies = {};
  const std::string id = Talking(1, true, script);
  struct Row {
    const char* name;
    const char* kind;  // null: no CallSecondTalk
    bool audio_inactive;
    int sub_before;
    int p2p_state;
    bool has_sdp;
    bool answered;
    int sub_after;
    int report_slot;  // 0: none
    int report_a;
  };
  const Row rows[] = {
      {"Hold", "Hold", false, 0, -1, true, true, 3, Reports::kPaused, 1},
      {"UnHold", "UnHold", false, 3, -1, true, true, 0, Reports::kResumed, 1},
      {"Video2Audio in 0", "Video2Audio", false, 0, -1, true, true, 1, Reports::kSwitchRequest, 0},
      {"Audio2Video in 3", "Audio2Video", false, 3, -1, true, true, 3, 0, 0},
      {"Audio2Video in 0", "Audio2Video", false, 0, -1, true, false, 2, Reports::kSwitchRequest, -1},
      {"P2P without a path", "P2P", false, 0, -1, true, false, 0, 0, 0},
      {"P2P with a path", "P2P", false, 5, 1, true, true, 0, 0, 0},
      {"empty, audio inactive", nullptr, true, 0, -1, true, true, 3, Reports::kPaused, 1},
      {"empty in 3", nullptr, false, 3, -1, true, true, 0, Reports::kResumed, 1},
      {"empty in 0", nullptr, false, 0, -1, true, true, 0, 0, 0},
      {"another text", "Sideways", false, 0, -1, true, false, 0, 0, 0},
      {"no SDP", nullptr, false, 0, -1, false, false, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OnWorker(id, [&](Quvcallsession* s) {
      s->TalkSubStat = row.sub_before;
      s->m_P2PState = row.p2p_state;
    });
    Reports::Clear();
    const size_t answers = FarCount(4);
    const SessionDesProtocolInner sdp = FarSdp(row.kind, true, row.audio_inactive);
    CallMsg invite = PeerReinvite(row.has_sdp ? &sdp : nullptr);
    invite.m_isBfcp = 1;
    Hand(id, invite);
    EXPECT_EQ(row.sub_after, Sub(id));
    if (row.answered) {
      ASSERT_TRUE(Far(4, answers + 1));
      const CallEventDataInner answer = LastFar(4);
      EXPECT_TRUE(answer.has_sdp());
      // The second-stream answer carries the re-INVITE's mark.
      if (row.kind == nullptr && !row.audio_inactive && row.sub_before == 0) EXPECT_EQ(1u, answer.isbfcp());
    }
    if (row.report_slot != 0) {
      if (row.report_a >= 0) {
        EXPECT_TRUE(Reports::Seen(row.report_slot, row.report_a, 0));
      } else {
        EXPECT_TRUE(WaitFor([&] { return !Reports::Of(row.report_slot).empty(); }));
      }
    }
    // Nothing else went out: sync with one more round trip, then count.
    Sub(id);
    if (!row.answered) EXPECT_EQ(answers, FarCount(4));
    if (row.report_slot == 0) EXPECT_TRUE(Reports::Of(Reports::kPaused).empty() && Reports::Of(Reports::kResumed).empty());
  }

  // The application accepts the peer's pending switch to video: the answer
  // goes, 0, and the camera's video resumes in the local window.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"renegtest";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND local = CreateWindowExW(0, L"renegtest", L"local", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  machine_->setVideoView(0, reinterpret_cast<intptr_t>(local), 0, 0);
  OnWorker(id, [](Quvcallsession* s) { s->TalkSubStat = 0; });
  const SessionDesProtocolInner to_video = FarSdp("Audio2Video", true);
  Hand(id, PeerReinvite(&to_video));
  EXPECT_EQ(2, Sub(id));
  const size_t answers = FarCount(4);
  ASSERT_EQ(0, machine_->responseSwitchCallMediaType(id.c_str(), 1));
  ASSERT_TRUE(Far(4, answers + 1));
  EXPECT_EQ(0, Sub(id));
  EXPECT_TRUE(LineSeen("responseSwitchCallMedia,set,plType="));
  EXPECT_TRUE(LineSeen("QuvML_set_local_video_window,responseSwitchCallMedia,ret="));
  for (const std::string& l : seen_) EXPECT_EQ(std::string::npos, l.find(",QuvML_set_local_video_window,respo")) << l;
  machine_->setVideoView(0, 0, 0, 0);
  End(id);
  DestroyWindow(local);
}

// Our P2P re-INVITE answered with a P2P description: acknowledged, 5 to 0,
// the audio sent to the selected address and reported with P2P flag 1; a
// reconnect notice then sends it back to the description's address.
TEST_F(RenegotiationTest, TheP2PAnswerMovesTheMediaAndAReconnectMovesItBack) {
  for (bool video : {false, true}) {
    SCOPED_TRACE(video ? "video call" : "audio call");
    CallScript script;
    script.reinvite_sdp = FarSdp("P2P", video);
    AddAttribute(script.reinvite_sdp.mutable_audioattributes(), "remote-candidates", "1 127.0.0.1 50000");
    const std::string id = Talking(video ? 1 : 0, video, script);
    const int destinations = EngineLines::Count("QuvMedia_audio_set_send_destination");
    const size_t invites = FarCount(1), acks = FarCount(6);
    Reports::Clear();
    seen_.clear();
    qortest::TraceLines::Take();
    OnWorker(id, [](Quvcallsession* s) {
      ASSERT_NE(nullptr, s->m_pP2P);
      s->m_pP2P->m_selected[1] = {"127.0.0.1", 50000};
      s->m_pP2P->m_selected[2] = {"127.0.0.1", 50001};
      s->m_pP2P->m_selected[3] = {"127.0.0.1", 50002};
      s->m_pP2P->m_selected[4] = {"127.0.0.1", 50003};
      s->SendP2PReinvite();
      EXPECT_EQ(5, s->TalkSubStat);
    });
    ASSERT_TRUE(Far(1, invites + 1));
    EXPECT_EQ("P2P", AttributeValue(LastFar(1).sdp().audioattributes(), "CallSecondTalk"));
    ASSERT_TRUE(Far(6, acks + 1));
    EXPECT_TRUE(Reports::Seen(Reports::kDestination, 0, 1));
    if (video) EXPECT_TRUE(Reports::Seen(Reports::kDestination, 1, 1));
    int p2p_state = -2;
    OnWorker(id, [&](Quvcallsession* s) { p2p_state = s->m_P2PState; });
    EXPECT_EQ(0, p2p_state);
    EXPECT_EQ(0, Sub(id));
    EXPECT_TRUE(LineSeen("CallEvt_MediaDestinationChanged type=0,ip=127.0.0.1,port=50000,p2p=1"));
    if (video) EXPECT_TRUE(LineSeen("CallEvt_MediaDestinationChanged type=1,ip=127.0.0.1,port=50002,p2p=1"));
    EXPECT_GT(EngineLines::Count("QuvMedia_audio_set_send_destination"), destinations);

    Reports::Clear();
    const std::string notice = "{\"callEvent\":3,\"callid\":\"" + id + "\"}";
    machine_->PushRemoteCandidate(notice.c_str());
    EXPECT_TRUE(Reports::Seen(Reports::kDestination, 0, 0));
    EXPECT_TRUE(LineSeen("CallEvt_MediaDestinationChanged type=0,ip=127.0.0.1,port=40000,p2p=0"));
    if (video) EXPECT_TRUE(LineSeen("CallEvt_MediaDestinationChanged type=1,ip=127.0.0.1,port=40002,p2p=0"));
    End(id);
  }
}

// The far end's reconnect notice ("callEvent" 3) reaches the call as
// message 15: the media goes back to the SDP addresses and the path search
// starts again, with a new 60000 ms timer.
TEST_F(RenegotiationTest, AReconnectNoticeRestartsThePathSearch) {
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
  CallScript script;
  script.reinvite_replies = {};
  const std::string id = Talking(0, false, script);
  unsigned char request[128];
  ASSERT_GE(recv(stun, request, sizeof request, 0), 20);  // the first search
  // Its other requests left before talk entry ended (the media layer's
  // calls return once done): what is queued now is all of them.
  while (recv(stun, request, sizeof request, MSG_DONTWAIT) > 0) {
  }
  uint32_t first_timer = 0;
  OnWorker(id, [&](Quvcallsession* s) {
    s->m_P2PState = 0;
    first_timer = s->m_pP2P->m_timerId;
  });
  Reports::Clear();
  seen_.clear();
  qortest::TraceLines::Take();
  const std::string notice = "{\"callEvent\":3,\"caller\":\"bob\",\"called\":\"alice\",\"callid\":\"" + id + "\"}";
  machine_->PushRemoteCandidate(notice.c_str());
  EXPECT_TRUE(Reports::Seen(Reports::kDestination, 0, 0));  // audio, not P2P
  EXPECT_TRUE(LineSeen(",time=60000,"));
  ASSERT_GE(recv(stun, request, sizeof request, 0), 20);  // searching again
  EXPECT_EQ(0x01, request[1]);
  uint32_t timer = 0;
  OnWorker(id, [&](Quvcallsession* s) { timer = s->m_pP2P->m_timerId; });
  EXPECT_NE(0u, timer);
  EXPECT_NE(first_timer, timer);
  End(id);
  machine_->setNatTraversal(false);
  close(stun);
}

}  // namespace
