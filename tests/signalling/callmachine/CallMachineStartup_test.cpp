// The call state machine's start-up, dispatch, session map, timers and call
// control, on a machine with a real media engine and virtual devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"

namespace {

using namespace std::chrono_literals;
using vantor::CallMsg;
using vantor::QuvCallStateMachine;
using vantor::Quvcallsession;

// Waits for the condition; no upper bound that a loaded machine could miss
// short of the test's own time-out.
bool WaitFor(const std::function<bool()>& condition) {
  // The deadline turns a condition that never comes true into a false return, so the caller's
  // assertion fails at its own line instead of hanging. The steady clock keeps wall-clock changes
  // out of it.
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (!condition()) {
    // Checked only after the condition has failed, so a condition that comes true during the last
    // sleep still counts as met.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A message the machine found no session for, as it saw it.
struct Seen {
  int id;
  int subId;
  std::string callId;
  uint32_t timerId;
  int internal;
};

// The machine with its messages for unknown calls recorded.
class RecordingMachine : public QuvCallStateMachine {
 public:
  RecordingMachine() : QuvCallStateMachine(nullptr) {}
  // The call-event thread ends before the recorder goes.
  ~RecordingMachine() override { Stop(); }
  bool OnUnexpectedEvent(CallMsg& msg) override {
    {
      // The lock covers the copy alone and is dropped before the base handler runs, so a polling
      // test thread isn't held up by that handler. An entry in seen_ therefore shows that the
      // message arrived, not that its handling has ended.
      std::lock_guard<std::mutex> guard(lock_);
      seen_.push_back({msg.GetId(), msg.GetSubId(), msg.m_callid, msg.m_timerId, msg.m_isInternalCall});
    }
    return QuvCallStateMachine::OnUnexpectedEvent(msg);
  }
  // Returns a snapshot by value, so the caller can walk it while the call-event thread goes on
  // appending. Two calls give two separate vectors, and their iterators must not be mixed.
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
  }
  // Runs `task` on the call-event thread and waits until it has run.
  void RunOnCallThread(std::function<void()> task) {
    // These locals are used by the queued lambda through references, which works because this
    // function doesn't return before `done` is set. Calling it from the call-event thread, or
    // while a Gate holds that thread, would wait forever.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Queue([&] {
      task();
      // Taken after the task, so the task runs unlocked. Notifying under the lock keeps the waiter
      // from returning, and destroying cv, before notify_all has finished.
      std::lock_guard<std::mutex> guard(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock<std::mutex> guard(m);
    // The predicate covers both a spurious wake-up and a task that finished before this wait
    // began.
    cv.wait(guard, [&] { return done; });
  }
  // Posts the task and returns at once, so whatever the task captures by reference must stay alive
  // until it has run.
  void Queue(std::function<void()> task) {
    CallMsg msg(vantor::CallMsg_Common);
    msg.event = vantor::kCommonTask;
    msg.fun = std::move(task);
    PushCallMsg(msg);
  }
  // Waits until every message queued so far has been handled.
  void Drain() {
    // An empty task at the back of the queue runs after the messages ahead of it. A timer that has
    // not fired yet has queued nothing, so its expiry is not waited for.
    RunOnCallThread([] {});
  }
  // Builds a session without going through MakeCall. It is not entered in the session map here;
  // the tests pass the raw pointer on to AddSessionObj2Map for that.
  Quvcallsession* NewSession(const std::string& callid) {
    return new Quvcallsession(900, this, GetStateTable(vantor::kCommonStateTable), callid);
  }

 private:
  std::mutex lock_;
  std::vector<Seen> seen_;
};

// Holds the call-event thread until released.
class Gate {
 public:
  // Returns only once the call-event thread is inside the task, so whatever the test pushes next
  // waits in the queue behind it. The task captures this, so the Gate must outlive it.
  void Hold(RecordingMachine& machine) {
    machine.Queue([this] {
      std::unique_lock<std::mutex> guard(m_);
      entered_ = true;
      cv_.notify_all();
      // Waiting releases m_, which is what lets Hold wake up and see entered_, and later lets Open
      // set open_.
      cv_.wait(guard, [this] { return open_; });
    });
    std::unique_lock<std::mutex> guard(m_);
    cv_.wait(guard, [this] { return entered_; });
  }
  // Neither flag is ever reset, so a Gate works once: a second Hold after Open would not stop the
  // thread.
  void Open() {
    std::lock_guard<std::mutex> guard(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool open_ = false;
};

// Sets up the process-wide parts before each test's machine exists: the camera list that Init
// reads, and a trace log whose lines go to TraceLines. TearDown runs before members are destroyed,
// so the log is closed while dir_ still exists.
class CallMachineStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static storage keeps both arrays valid after SetUp returns. Camera 0 has no capabilities and
    // camera 1 has two, which is what the default-camera checks rely on.
    static const QuvMediaCaptureCapability kCaps[] = {{1280, 720, 30}, {960, 540, 25}};
    static const QuvMediaHostCamera kCameras[] = {{"bare", "cam-bare", nullptr, 0}, {"hd", "cam-hd", kCaps, 2}};
    QuvMediaHost_SetCameras(kCameras, 2);
    SetTraceLogFileName((dir_ / "trace.log").c_str());
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&qortest::TraceLines::Capture);
    // Throws away lines captured so far, so a test starts with an empty capture.
    qortest::TraceLines::Take();
  }
  void TearDown() override {
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
    QuvMediaHost_SetCameras(nullptr, 0);
  }
  // Take empties the capture, so each count covers only the lines since the last Take or
  // CountLines. To look for several texts, take the lines once and use HasLine on the copy.
  static int CountLines(const std::string& text) {
    int n = 0;
    for (const auto& line : qortest::TraceLines::Take()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  static bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  qortest::TempDir dir_;
};

TEST(CallMachinePayloadTypes, MixedCaseEngineListGetsTheCallPayloadTypes) {
  struct AudioRow {
    const char* name;
    int freq;
    int channels;
    int engine;
    int expected;
  };
  // Names match in any letter case, but rate and channels count too. Mono "pcmu" goes from 77 to
  // 0, while stereo "PCMU" keeps its 78; Opus gets 121 at 8000 and 122 at 16000, while the 48000
  // stereo row keeps 84. The engine numbers differ per row so that an untouched entry can be told
  // apart.
  const AudioRow audio[] = {
      {"pcmu", 8000, 1, 77, 0},    {"PCMU", 8000, 2, 78, 78},        {"Pcma", 8000, 1, 79, 8},
      {"PCMA", 8000, 2, 80, 80},   {"g729", 8000, 1, 81, 18},        {"OPUS", 8000, 1, 82, 121},
      {"Opus", 16000, 1, 83, 122}, {"opus", 48000, 2, 84, 84},       {"RED", 8000, 1, 85, 116},
      {"Telephone-Event", 8000, 1, 86, 106}, {"iSAC", 16000, 1, 103, 103},
  };
  std::vector<QuvMediaAudioCodec> codecs;
  for (const auto& row : audio) {
    // Zeroing the struct first guarantees a terminated name, since strncpy copies at most one byte
    // less than the buffer.
    QuvMediaAudioCodec c{};
    std::strncpy(c.plname, row.name, sizeof(c.plname) - 1);
    c.plfreq = row.freq;
    c.channels = row.channels;
    c.pltype = row.engine;
    codecs.push_back(c);
  }
  QuvCallStateMachine::AssignAudioPayloadTypes(codecs.data(), static_cast<int>(codecs.size()));
  for (size_t i = 0; i < codecs.size(); ++i) {
    EXPECT_EQ(audio[i].expected, codecs[i].pltype) << audio[i].name << " " << audio[i].freq << " " << audio[i].channels;
  }

  QuvMediaVideoCodec video[3] = {};
  std::strcpy(video[0].plName, "vp8");
  std::strcpy(video[1].plName, "h264");
  std::strcpy(video[2].plName, "VP9");
  // Given a type of its own so that the check below can show that VP9 is left as the engine set
  // it.
  video[2].plType = 101;
  QuvCallStateMachine::AssignVideoPayloadTypes(video, 3);
  EXPECT_EQ(120, video[0].plType);
  EXPECT_EQ(96, video[1].plType);
  EXPECT_EQ(101, video[2].plType);
}

TEST(CallMachinePayloadTypes, DefaultCapabilityPrefersTheLastCommonSize) {
  const vantor::CameraCapability vga_first[] = {{640, 480, 30}, {1280, 720, 30}, {320, 240, 15}};
  const vantor::CameraCapability hd_only[] = {{1280, 720, 30}, {960, 540, 30}};
  const vantor::CameraCapability two_vga[] = {{640, 480, 15}, {352, 288, 15}, {640, 480, 30}};
  const vantor::CameraCapability small[] = {{176, 144, 15}, {320, 240, 15}, {480, 360, 15}};
  // 640x480 at index 0 wins although 320x240 comes last.
  EXPECT_EQ(0, QuvCallStateMachine::DefaultCapabilityIndex(vga_first, 3));
  // Without a preferred size the last entry is taken, here index 1.
  EXPECT_EQ(1, QuvCallStateMachine::DefaultCapabilityIndex(hd_only, 2));
  // Indexes 0 and 2 are both 640x480, and the later one wins.
  EXPECT_EQ(2, QuvCallStateMachine::DefaultCapabilityIndex(two_vga, 3));
  EXPECT_EQ(2, QuvCallStateMachine::DefaultCapabilityIndex(small, 3));
  // An empty list gives -1, which can't be mistaken for an index.
  EXPECT_EQ(-1, QuvCallStateMachine::DefaultCapabilityIndex(nullptr, 0));
}

TEST_F(CallMachineStartup, InitReadsCodecsAndTheDefaultCameraOnce) {
  QuvCallStateMachine machine(nullptr);
  // Before Init this is a fixed text; the check near the end expects Init to have replaced it.
  EXPECT_EQ("QuvMedia", machine.mediaVersion());
  machine.Init();
  EXPECT_TRUE(machine.running());
  // The camera without capabilities is skipped; the other's last size is
  // the default, its first frame rate the rate.
  int index = -9, capability = -9, fps = -9;
  machine.defaultCamera(&index, &capability, &fps);
  EXPECT_EQ(1, index);
  EXPECT_EQ(1, capability);
  // Capability 1 is 960x540 with a rate of 25, so the 30 can only come from capability 0.
  EXPECT_EQ(30, fps);
  const auto audio = machine.audioCodecs();
  const auto video = machine.videoCodecs();
  ASSERT_FALSE(audio.empty());
  ASSERT_FALSE(video.empty());
  for (const auto& c : audio) {
    // The mono condition matters because a stereo PCMU entry keeps the engine's own number.
    if (strcasecmp(c.plname, "PCMU") == 0 && c.channels == 1) {
      EXPECT_EQ(0, c.pltype);
    }
    if (strcasecmp(c.plname, "telephone-event") == 0) {
      EXPECT_EQ(106, c.pltype);
    }
  }
  for (const auto& c : video) {
    if (strcasecmp(c.plName, "VP8") == 0) {
      EXPECT_EQ(120, c.plType);
      ASSERT_NE(nullptr, machine.GetCodecInstVideo(120));
      EXPECT_STRCASEEQ("VP8", machine.GetCodecInstVideo(120)->plName);
    }
  }
  // Drops the start-up lines so that `lookups` holds only what the three calls below write.
  qortest::TraceLines::Take();
  ASSERT_NE(nullptr, machine.GetCodecInst(audio[0].pltype));
  EXPECT_EQ(nullptr, machine.GetCodecInst(-5));
  EXPECT_EQ(nullptr, machine.GetCodecInstVideo(255));
  // Each lookup says what it walked and what it found.
  const auto lookups = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lookups, "pltype=-5"));
  // The type looked up is that of entry 0, so the walk ends at i=0 and that entry's details are
  // what the line shows.
  EXPECT_TRUE(HasLine(lookups, "m_audioCodecsNum=" + std::to_string(audio.size()) + ",i=0,pltype=" +
                                   std::to_string(audio[0].pltype) + ",name=" + audio[0].plname));
  EXPECT_TRUE(HasLine(lookups, "return i=0"));
  EXPECT_TRUE(HasLine(lookups, " return NULL"));
  EXPECT_NE("QuvMedia", machine.mediaVersion());
  // A second InitMedia does nothing: the engine is not started again.
  qortest::TraceLines::Take();
  machine.InitMedia();
  EXPECT_EQ(0, CountLines("QuvML_init_audio ret="));
  machine.Stop();
}

TEST_F(CallMachineStartup, AFailingEngineCallInInitMediaIsOnlyLogged) {
  // Must be set before Init, which makes the failing call, and cleared after it because the
  // setting is global to the host and would reach later tests.
  QuvMediaHost_FailExport("QuvMedia_num_of_supported_codecs_video");
  QuvCallStateMachine machine(nullptr);
  machine.Init();
  QuvMediaHost_FailExport(nullptr);
  EXPECT_TRUE(machine.running());
  EXPECT_TRUE(machine.videoCodecs().empty());
  EXPECT_EQ(nullptr, machine.GetCodecInstVideo(96));
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "QuvML_num_of_supported_codecs_video ret=-"));
  EXPECT_TRUE(HasLine(lines, "m_videoCodecs == NULL"));
  // The steps behind it ran.
  EXPECT_FALSE(machine.audioCodecs().empty());
  int index = -9;
  // Null is accepted for the outputs the caller doesn't want.
  machine.defaultCamera(&index, nullptr, nullptr);
  EXPECT_EQ(1, index);
  EXPECT_TRUE(HasLine(lines, "QuvML_allocate_desktopShare_capture ret="));
  EXPECT_NE("QuvMedia", machine.mediaVersion());
  machine.Stop();
}

TEST_F(CallMachineStartup, OneCallAtATime) {
  RecordingMachine machine;
  machine.Init();
  machine.SetSelfUserId(std::string("4242"));
  machine.SetSelfUserName("alice");
  // The option has to be on before MakeCall, since it decides whether the session gets the router
  // text: "router-1" is kept here, "router-2" is dropped further down once it is off.
  ASSERT_EQ(0, machine.setProtoRouter(true));
  machine.MakeCall("call-a", 1, "bob", 0, "", "router-1", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-a") == vantor::stOutSendInviteWaitCTAlerting; }));
  qortest::TraceLines::Take();
  machine.MakeCall("call-b", 0, "carol", 0, nullptr, nullptr, false, 3);
  // The refusal is made while the queue is worked off, so the checks must wait for it.
  machine.Drain();
  // A state of -1 means that the machine has no session under that id.
  EXPECT_EQ(-1, machine.callState("call-b"));
  EXPECT_EQ(1u, machine.sessionCount());
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(),
                      "[VideoLive] <call-b> Video Live Call Is exist, Not Create New Sesssion, 直播信令呼叫存在, 过滤"));
  // The session's fields are read on the call-event thread so that the reads can't race with its
  // message handling. An ASSERT in here leaves only the lambda, not the test.
  machine.RunOnCallThread([&] {
    Quvcallsession* a = machine.FindSession("call-a");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, machine.GetCurrentSession());
    EXPECT_EQ("4242", a->caller);
    EXPECT_EQ("alice", a->displayNumber);
    EXPECT_EQ("bob", a->called);
    EXPECT_TRUE(a->hasVideo);
    EXPECT_TRUE(a->isOffer);
    EXPECT_EQ("router-1", a->protoRouter);
  });
  EXPECT_STREQ("call-a", machine.getCurrentCallId());

  // A's end takes it out of the map and clears the current session.
  machine.releaseCall("call-a", 480, 0);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("call-a") == -1; }));
  EXPECT_EQ(nullptr, machine.GetCurrentSession());
  EXPECT_EQ(nullptr, machine.getCurrentCallId());
  // Call types decide the video flag; no router text without the option.
  ASSERT_EQ(0, machine.setProtoRouter(false));
  struct Row {
    int type;
    bool video;
  };
  // With type 1 above, types 1, 3 and 8 give video while 0, 2 and 9 don't.
  for (const Row row : {Row{0, false}, Row{2, false}, Row{3, true}, Row{8, true}, Row{9, false}}) {
    const std::string id = "call-t" + std::to_string(row.type);
    machine.MakeCall(id.c_str(), row.type, "dave", 0, "", "router-2", false, 3);
    machine.RunOnCallThread([&] {
      Quvcallsession* s = machine.GetCurrentSession();
      ASSERT_NE(nullptr, s) << row.type;
      EXPECT_EQ(id, s->callId);
      EXPECT_EQ(row.video, s->hasVideo) << row.type;
      EXPECT_EQ("", s->protoRouter);
    });
    machine.releaseCall(id.c_str(), 0, 0);
    // The next MakeCall would be filtered out while this session still exists, so its removal has
    // to be seen first.
    ASSERT_TRUE(WaitFor([&] { return machine.callState(id.c_str()) == -1; }));
  }
  // The destructor calls Stop again, so Stop has to accept being called twice.
  machine.Stop();
}

TEST_F(CallMachineStartup, MessagesWithoutASession) {
  RecordingMachine machine;
  machine.Init();
  qortest::TraceLines::Take();
  // An invite for an unknown call is logged and creates no session, as the count of 0 below
  // confirms.
  machine.PostCallMsg("peer-1", vantor::CallMsg_ProtoBuf_Invite);
  machine.PostCallMsg("gone-1", vantor::CallMsg_ProtoBuf_BYE);
  machine.Drain();
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "<peer-1> Receive Protobuf_Invete, not support"));
  EXPECT_TRUE(HasLine(lines, "<gone-1>[Warnning] <-- CallMsg_ProtoBuf_BYE"));
  EXPECT_TRUE(HasLine(lines, "Recv unexpected msg, psession not found!!!"));
  EXPECT_EQ(0u, machine.sessionCount());

  // The pushed command goes to the session whose room holds its room id.
  Quvcallsession* first = machine.NewSession("c-1");
  first->confId = "room-7";
  Quvcallsession* second = machine.NewSession("c-2");
  // The room id only has to occur within confId: "room-42" is found inside "conf-room-42-x", so
  // the command goes to c-2.
  second->confId = "conf-room-42-x";
  machine.AddSessionObj2Map("c-1", first);
  machine.AddSessionObj2Map("c-2", second);
  // The keys are in mixed case here and in lower case below, and both spellings are read.
  const std::string body = R"({"RoomID":"room-42","DataSource":"teacher","cmd":1})";
  machine.SipMessageCmdData(0, body.c_str());
  // This one matches no room. The next names a room that exists but has no data source, and the
  // last doesn't parse; each of the three leaves its own trace line.
  machine.SipMessageCmdData(0, R"({"roomid":"room-99","datasource":"x"})");
  machine.SipMessageCmdData(0, R"({"roomid":"room-7"})");
  machine.SipMessageCmdData(0, "{not json");
  machine.Drain();
  machine.RunOnCallThread([&] {
    EXPECT_EQ(body, second->pendingCmdData);
    // Still empty although the third command named room-7.
    EXPECT_EQ("", first->pendingCmdData);
  });
  const auto cmd_lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(cmd_lines, "CallMsg_User_SipMessageCmdData,tmpcall id NULL,datasoure=x,roomid=room-99"));
  EXPECT_TRUE(HasLine(cmd_lines, "CallMsg_User_SipMessageCmdData,datasoure=,roomid=room-7"));
  EXPECT_TRUE(HasLine(cmd_lines, "CallMsg_User_SipMessageCmdData,cJSON_Parse(data)"));
  // A session whose id is taken keeps the old one in the map.
  machine.AddSessionObj2Map("c-1", machine.NewSession("c-1"));
  EXPECT_EQ(first, machine.FindSession("c-1"));
  // Call ids are case-sensitive.
  EXPECT_EQ(nullptr, machine.FindSession("C-1"));
  machine.DelSessionObjFromMap("c-1");
  // Removing an unknown id changes nothing, so c-2 is the one session left.
  machine.DelSessionObjFromMap("nobody");
  EXPECT_EQ(1u, machine.sessionCount());
  machine.Stop();
}

TEST_F(CallMachineStartup, TimersQueueOneExpiryEach) {
  RecordingMachine machine;
  machine.Init();
  // Same delay as t-1, so if the kill had failed, its expiry would show up by the time t-last has
  // fired.
  const int killed = machine.StartTimer("t-killed", 100);
  machine.KillTimer(killed);
  const int id = machine.StartTimer("t-1", 100);
  EXPECT_NE(killed, id);
  // A later timer: once it has fired, the earlier ones have had their turn.
  machine.StartTimer("t-last", 400);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& s : machine.seen()) {
      if (s.callId == "t-last") return true;
    }
    return false;
  }));
  // Lets expiries that are already queued be handled before they are counted.
  machine.Drain();
  int fired = 0;
  for (const auto& s : machine.seen()) {
    EXPECT_NE("t-killed", s.callId);
    if (s.callId != "t-1") continue;
    ++fired;
    EXPECT_EQ(vantor::CallSessionTimer_Expired, s.id);
    EXPECT_EQ(static_cast<uint32_t>(id), s.timerId);
  }
  EXPECT_EQ(1, fired);

  // A session that ends before its timer fires: the expiry finds no session.
  // The call-event thread is held so that the end runs first, whenever the
  // timer fires.
  machine.AddSessionObj2Map("t-ended", machine.NewSession("t-ended"));
  Gate gate;
  gate.Hold(machine);
  const int ended = machine.StartTimer("t-ended", 100);
  CallMsg end(vantor::CallMsg_Common);
  end.event = vantor::kCommonTask;
  end.fun = [&machine] { machine.DelSessionObjFromMap("t-ended"); };
  // Goes to the front of the queue, ahead of the expiry even if the timer has already fired. With
  // the session gone, the expiry ends up in OnUnexpectedEvent, where it is recorded.
  machine.PushFrontCallMsg(end);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& s : machine.seen()) {
      if (s.callId == "t-ended") return true;
    }
    return false;
  }));
  // Nothing else is queued after this expiry, so it is the last entry.
  EXPECT_EQ(vantor::CallSessionTimer_Expired, machine.seen().back().id);
  EXPECT_EQ(static_cast<uint32_t>(ended), machine.seen().back().timerId);
  EXPECT_EQ(0u, machine.sessionCount());
  machine.Stop();
}

TEST_F(CallMachineStartup, CommonEventsRunOnTheCallEventThread) {
  RecordingMachine machine;
  machine.Init();
  std::thread::id ran_on;
  // The write to ran_on happens before the read below, because RunOnCallThread waits for the task
  // under a mutex.
  machine.RunOnCallThread([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_NE(std::this_thread::get_id(), ran_on);
  qortest::TraceLines::Take();
  CallMsg unknown(vantor::CallMsg_Common);
  unknown.event = 3;
  machine.PushCallMsg(unknown);
  machine.Drain();
  EXPECT_EQ(1, CountLines("Unknow Event type,, not Found Common Media Event"));

  // A conference's release names the event record it was handed, twice.
  CallMsg release(vantor::CallMsg_Common);
  release.event = vantor::kCommonReleaseConference;
  release.m_Called = "conf-r1";
  machine.PushCallMsg(release);
  machine.Drain();
  const auto released = qortest::TraceLines::Take();
  for (const char* line : {"releaseVideoConference Set msg.Event1=", "releaseVideoConference Set msg.Event2="}) {
    EXPECT_EQ(1, std::count_if(released.begin(), released.end(),
                               [&](const std::string& l) { return l.find(line) != std::string::npos; }))
        << line;
  }

  // A member-video start reads the poster's record through m_pEventParam;
  // the record outlives the poster's message while a queued copy holds it.
  {
    auto record = std::make_shared<vantor::MemberVideoStartRecord>();
    std::snprintf(record->conferenceId, sizeof record->conferenceId, "conf-k2");
    std::snprintf(record->member, sizeof record->member, "m1");
    record->mediaSourceType = 1;
    CallMsg start(vantor::CallMsg_Common);
    start.event = vantor::kCommonStartMemberVideo;
    start.m_pEventParam = record.get();
    // An empty task whose only purpose is its capture: m_pEventParam is a raw pointer and owns
    // nothing, so this shared_ptr is what keeps the record alive past the block.
    start.fun = [record] {};
    machine.PushCallMsg(start);
  }
  CallMsg bare(vantor::CallMsg_Common);
  // Without a record the start is logged and dropped.
  bare.event = vantor::kCommonStartMemberVideo;
  machine.PushCallMsg(bare);
  machine.Drain();
  // The record reached the SSRC start, which refuses a start without window.
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "[VideoLive] conferenceNo=conf-k2,member=m1,mediaSourceType=1"));
  EXPECT_TRUE(HasLine(lines, "[VideoLive] request video failed, video window is null, check it!"));
  EXPECT_EQ(0, machine.memberVideoCount("conf-k2"));
  EXPECT_TRUE(HasLine(lines, "StartMemberVideo without its record"));
  // Common messages carry no call id here, yet they don't count as messages for an unknown call.
  EXPECT_TRUE(machine.seen().empty());
  machine.Stop();
}

TEST(CallMachineRelease, ReasonsAreNormalised) {
  // Negative reasons become 0 and those below 1000 stay. From 1000 up only the last three digits
  // remain, so 2404 gives 404 and 172001 gives 1, except that 171000 and 171500 pass unchanged.
  const int cases[][2] = {{-5, 0}, {0, 0}, {999, 999}, {1000, 0}, {2404, 404}, {171500, 171500}, {171000, 171000},
                          {172001, 1}};
  for (const auto& c : cases) EXPECT_EQ(c[1], QuvCallStateMachine::NormaliseReleaseReason(c[0])) << c[0];
}

TEST_F(CallMachineStartup, AHangUpOvertakesQueuedMessages) {
  RecordingMachine machine;
  machine.Init();
  Gate gate;
  gate.Hold(machine);
  // Queued before the release, yet expected after it, and still in their own order.
  for (int i = 0; i < 5; ++i) machine.PostCallMsg(("queued-" + std::to_string(i)).c_str(), vantor::CallMsg_ProtoBuf_BYE);
  machine.releaseCall("hang-up", 2404, 1);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return machine.seen().size() == 6; }));
  const auto seen = machine.seen();
  EXPECT_EQ(vantor::CallMsg_User_BYE, seen[0].id);
  EXPECT_EQ("hang-up", seen[0].callId);
  // The reason is normalised on its way into the message, from 2404 to 404; the last argument
  // arrives as m_isInternalCall.
  EXPECT_EQ(404, seen[0].subId);
  EXPECT_EQ(1, seen[0].internal);
  EXPECT_EQ("queued-0", seen[1].callId);
  machine.Stop();
}

TEST_F(CallMachineStartup, ReleasingAllCallsEmptiesTheMap) {
  RecordingMachine machine;
  machine.Init();
  // With no calls it only releases member video.
  EXPECT_EQ(0, machine.releaseCall("", 0, 0));
  machine.AddSessionObj2Map("r-1", machine.NewSession("r-1"));
  machine.AddSessionObj2Map("r-2", machine.NewSession("r-2"));
  const auto start = std::chrono::steady_clock::now();
  // A null id means every call, as does an empty one. This form blocks until the sessions are
  // gone, so the count is checked without a Drain.
  EXPECT_EQ(0, machine.releaseCall(nullptr, 0, 0));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms);
  EXPECT_EQ(0u, machine.sessionCount());
  EXPECT_EQ(nullptr, machine.GetCurrentSession());
  machine.Drain();
  // Later messages for them find no session.
  machine.PostCallMsg("r-1", vantor::CallMsg_ProtoBuf_180Ring);
  machine.Drain();
  EXPECT_EQ("r-1", machine.seen().back().callId);
  machine.Stop();
}

TEST(CallMachineAddress, LocalAddressAndNetworkKind) {
  QuvCallStateMachine machine(nullptr);
  machine.SetLocalIP("");
  EXPECT_EQ("127.0.0.1", machine.localIP());
  EXPECT_EQ("", machine.localIPCall());
  machine.SetLocalIP(nullptr);
  EXPECT_EQ("127.0.0.1", machine.localIP());
  machine.SetLocalIP("fe80::1");
  EXPECT_EQ("fe80::1", machine.localIP());
  EXPECT_EQ("fe80::1", machine.localIPCall());
  machine.SetLocalIP("10.1.2.3");
  EXPECT_EQ("10.1.2.3", machine.localIP());
  machine.SetLocalIP("host");
  EXPECT_EQ("127.0.0.1", machine.localIP());
  EXPECT_EQ("host", machine.localIPCall());
  machine.SetNetworkType(1);
  EXPECT_EQ(1, machine.networkType());
}

TEST_F(CallMachineStartup, NetworkChangesReachEachSessionOnce) {
  RecordingMachine machine;
  machine.Init();
  machine.MakeCall("net-1", 0, "bob", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine.callState("net-1") == vantor::stOutSendInviteWaitCTAlerting; }));
  qortest::TraceLines::Take();
  machine.SetNetworkType(1);
  // Neither the repeated 1 nor the 5 adds a line, so the three calls leave one.
  machine.SetNetworkType(1);
  machine.SetNetworkType(5);
  EXPECT_EQ(1, CountLines("<net-1> SetNetworkType,wifi="));
  machine.SetNetworkType(2);
  // Again 1 and not 2, because the count above emptied the capture.
  EXPECT_EQ(1, CountLines("<net-1> SetNetworkType,wifi="));
  machine.Stop();
}

TEST_F(CallMachineStartup, StopEndsAfterTheMessageBeingHandled) {
  {
    QuvCallStateMachine idle(nullptr);
    idle.Init();
    idle.Stop();
    EXPECT_FALSE(idle.running());
  }
  RecordingMachine machine;
  machine.Init();
  Gate gate;
  gate.Hold(machine);
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) machine.Queue([&] { ++ran; });
  // Stop waits for the message being handled, which the Gate is holding, so calling it on this
  // thread would block before Open is reached.
  std::thread stopper([&] { machine.Stop(); });
  // Opening the gate before running() turns false would let the call-event thread go on to the
  // queued tasks.
  ASSERT_TRUE(WaitFor([&] { return !machine.running(); }));
  gate.Open();
  stopper.join();
  // The five tasks still in the queue are dropped, not run.
  EXPECT_EQ(0, ran.load());
}

}  // namespace
