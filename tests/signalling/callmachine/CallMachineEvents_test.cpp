// Call events reaching the application through the service core: the
// asynchronous records on counted threads, the synchronous hang-up and the
// engine events the machine turns into reports.
#include <gtest/gtest.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CallFarEnd.h"
#include "CallMachineTestSupport.h"
#include "QorClient/QorClient.h"
#include "MediaStatisticsData.pb.h"
#include "QuvMedia.h"
#include "../CategoryLines.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/CallEventData.pb.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "devices/VirtualDevices.h"
#include "login/SendMsg.pb.h"
#include "meeting/SipMessageCmdData.pb.h"
#include "Quvprotobuf/MessageFraming.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "qortest_engine_reports.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "qortest_udp_sink.h"
#include "servicecore/ServiceCore.h"
#include "win32/window.h"

namespace {

using namespace std::chrono_literals;
using vantor::QuvCallStateMachine;

// Checks the condition before the deadline, so a condition that already holds returns without
// sleeping. It runs on the calling thread about every 2 ms and stops at the first true, which lets
// callers pass conditions that drain records as they look. False means 120 s went by, and the
// caller's ASSERT_TRUE turns that into a failure.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// What the application saw: one text per callback.
std::mutex g_lock;
// Guarded by g_lock, since callbacks append from delivery threads while the test thread reads. It
// is process-wide and outlives a test, which is why SetUp empties it.
std::vector<std::string> g_seen;
// When set, callbacks wait until it is cleared.
std::atomic<bool> g_hold{false};
// How many callbacks are inside Seen at this moment. It goes up before the hold loop, so a test
// can tell that a callback is blocked although its text is not in g_seen yet.
std::atomic<int> g_inside{0};

// The hold is waited out without g_lock, so Take, Count and Saw still work while callbacks are
// held. The text is stored before g_inside goes down again, so a callback that has left Seen has
// its text recorded.
void Seen(const std::string& text) {
  ++g_inside;
  while (g_hold.load()) std::this_thread::sleep_for(1ms);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_seen.push_back(text);
  }
  --g_inside;
}

// Empties the list and returns what was there, so a text is handed out once. Callers that poll
// with Take must collect the results themselves, or an event taken in one round is gone in the
// next.
std::vector<std::string> Take() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<std::string> out;
  out.swap(g_seen);
  return out;
}

// Looks without draining, for waits that are followed by Take. A wait for an exact count does not
// succeed if more events than expected are already in the list, because the number only falls when
// Take runs.
size_t Count() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_seen.size();
}

// Building a std::string from a null pointer is undefined, so null becomes a visible word. That
// also keeps a null argument apart from an empty one in the recorded texts.
std::string S(const char* text) { return text != nullptr ? text : "(null)"; }

// Copies by length and not up to a zero byte, so binary data is kept whole. A null pointer or a
// length of zero or less gives "(none)".
std::string Bytes(const void* data, int length) {
  return data != nullptr && length > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(length))
                                       : "(none)";
}

// What an application handler does before it records its event, when set
// (before the calls begin, cleared after them).
class Hook {
 public:
  // The function is copied under the lock and called outside it. A handler can therefore block for
  // long, or the test can call Set meanwhile, without a deadlock.
  void Run(const std::string& id) {
    std::function<void(const std::string&)> fn;
    {
      std::lock_guard<std::mutex> guard(lock_);
      fn = fn_;
    }
    if (fn) fn(id);
  }
  // Passing nullptr clears the hook. Set does not wait for a Run that has already copied the old
  // function, so whatever that function captured by reference must outlive the run; the
  // held-handler test below makes sure of this with a guard object.
  void Set(std::function<void(const std::string&)> fn) {
    std::lock_guard<std::mutex> guard(lock_);
    fn_ = std::move(fn);
  }

 private:
  std::mutex lock_;
  std::function<void(const std::string&)> fn_;
};
// The callback table takes plain function pointers, so its lambdas can capture nothing. State they
// need, such as these hooks, has to be reachable at namespace scope.
Hook g_alerting_hook;
Hook g_answered_hook;

// The scale the application's share-size callback writes.
std::atomic<float> g_share_scale{1.0f};

// A free function because it is registered by pointer through setRemoteDataCallbackEnabled and not
// through the callback table. A call with "gh", 160x120, stride 160 and flag 4 is recorded as
// "remote-data <id> gh 160x120 160 4".
void OnRemoteData(const char* id, const void* data, int length, int width, int height, int stride, int flag) {
  Seen("remote-data " + S(id) + " " + Bytes(data, length) + " " + std::to_string(width) + "x" +
       std::to_string(height) + " " + std::to_string(stride) + " " + std::to_string(flag));
}

// Registered through the conference callbacks, apart from the main table. The first field is the
// member's name, which is "0" for the local preview and for the current call's own video.
void OnMemberFrame(const char* member, const uint8_t* data, int length, int width, int height, int stride) {
  Seen("frame " + S(member) + " " + Bytes(data, length) + " " + std::to_string(width) + "x" +
       std::to_string(height) + " " + std::to_string(stride));
}

// Trace lines holding every one of the texts.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, std::vector<std::string> texts) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    // Starts true, so an empty list of texts would match all lines. Matches keep the order in
    // which the lines were written.
    bool all = true;
    for (const auto& text : texts) all = all && line.find(text) != std::string::npos;
    if (all) out.push_back(line);
  }
  return out;
}

// A classic STUN message of `type` with a zero transaction id and a
// PRIORITY attribute: zero bytes inside, whole only with its last byte.
std::vector<uint8_t> StunMessage(uint16_t type) {
  // The type goes out high byte first, followed by the message length 8, which counts only what
  // follows the 20-byte header. Type 0x0101 gives 01 01 00 08.
  std::vector<uint8_t> m = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type & 0xFF), 0, 8};
  // Growing to 20 bytes fills bytes 4 to 19 with zeros, the whole transaction id. With the 8
  // attribute bytes the message is 28 bytes long, the "Len=28" that the STUN test looks for.
  m.resize(20, 0);
  const uint8_t priority[] = {0x00, 0x24, 0x00, 0x04, 0x6E, 0x00, 0x01, 0xFF};
  m.insert(m.end(), priority, priority + sizeof priority);
  return m;
}

// Uses a new socket for each datagram, so the source port is whatever the system picks. Closing
// straight after sendto does not call the datagram back.
void SendDatagram(uint16_t port, const std::vector<uint8_t>& bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
}

// One received call-signalling frame as the server sends it (protocol
// type 34 around the call event).
std::string Prefixed(const google::protobuf::MessageLite& message) {
  const std::string body = message.SerializeAsString();
  std::string out;
  // The length goes in front as a base-128 varint, low seven bits first, with the top bit set
  // while more bytes follow. A body of 300 bytes gets AC 02: 300 & 0x7f is 0x2C, marked 0xAC, and
  // 300 >> 7 is 2. The do-while makes an empty body still send one zero byte.
  uint64_t v = body.size();
  do {
    unsigned char b = v & 0x7f;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (v);
  return out + body;
}

// Nests three messages, with a length prefix on each: the call event in a MsgDataInner of type 0,
// and that in a MsgLiteInner of type 34. Call event 4 is the answer. The outer prefix is added
// here too because the result is fed to TcpProtolBufEventReport as raw bytes, without a server in
// between.
std::string AnswerFrame(const std::string& callid, const SessionDesProtocolInner& sdp) {
  CallEventDataInner ev;
  ev.set_callevent(4);
  ev.set_callid(callid);
  ev.set_caller("alice");
  ev.set_called("bob");
  *ev.mutable_sdp() = sdp;
  comm::MsgDataInner inner;
  inner.set_msgtype(0);
  inner.set_data(Prefixed(ev));
  MsgLiteInner lite;
  lite.set_prototype(34);
  lite.set_protodata(Prefixed(inner));
  return Prefixed(lite);
}

// Runs each test against a freshly started service core whose callbacks write one text per event
// through Seen. Tests drive the machine directly, through the flat API, or through the static
// Adapter functions that the engine calls, and then compare the recorded texts or trace lines.
// Session fields belong to the call-event thread, so tests reach them through OnCallThread.
class CallMachineEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shortens the wait inside unInitialize, so that ending a test costs no time. TearDown puts
    // the normal value back, because the setting is not tied to one core.
    vantor::SetUnInitializeWaitForTest(0);
    // Drops texts that an earlier test may have left in the process-wide list; otherwise an exact
    // comparison could fail on another test's event.
    Take();
    g_hold = false;
    table_ = vantor::QorGeneralCallbacks{};
    table_.onIncomingCallReceived = [](int type, int conf, const char* id, const char* caller) {
      Seen("incoming " + std::to_string(type) + " " + std::to_string(conf) + " " + S(id) + " " + S(caller));
    };
    table_.onCallProceeding = [](const char* id) { Seen("proceeding " + S(id)); };
    // The hook runs before the text is recorded. While a hook blocks, "alerting <id>" is missing
    // from the list, and once the text shows, the hook has returned. The held-handler test relies
    // on both.
    table_.onCallAlerting = [](const char* id) {
      g_alerting_hook.Run(S(id));
      Seen("alerting " + S(id));
    };
    // Same order as for alerting: a value stored by the hook is already there when a test sees the
    // "answered" text.
    table_.onCallAnswered = [](const char* id) {
      g_answered_hook.Run(S(id));
      Seen("answered " + S(id));
    };
    // The fields are id, reason, state and event. "released <id> 0 12 108" is a call cancelled
    // before its answer: reason 0, state 12, event 108.
    table_.onCallReleased = [](const char* id, int reason, int state, int event) {
      Seen("released " + S(id) + " " + std::to_string(reason) + " " + std::to_string(state) + " " +
           std::to_string(event));
    };
    table_.onDtmfReceived = [](const char* id, int dtmf) { Seen("dtmf " + S(id) + " " + std::to_string(dtmf)); };
    table_.onCallPaused = [](const char* id, int type, int reason) {
      Seen("paused " + S(id) + " " + std::to_string(type) + " " + std::to_string(reason));
    };
    table_.onCallResumed = [](const char* id, int type, int reason) {
      Seen("resumed " + S(id) + " " + std::to_string(type) + " " + std::to_string(reason));
    };
    table_.onSwitchCallMediaTypeRequest = [](const char* id, int video, int reason) {
      Seen("switch-request " + S(id) + " " + std::to_string(video) + " " + std::to_string(reason));
    };
    table_.onSwitchCallMediaTypeResponse = [](const char* id, int video, int reason) {
      Seen("switch-response " + S(id) + " " + std::to_string(video) + " " + std::to_string(reason));
    };
    table_.onMediaDestinationChanged = [](const char* id, int media, const char* ip, int port, int type) {
      Seen("destination " + S(id) + " " + std::to_string(media) + " " + S(ip) + " " + std::to_string(port) + " " +
           std::to_string(type));
    };
    table_.onFloorStatusNotify = [](const char* id, int reason) {
      Seen("floor-status " + S(id) + " " + std::to_string(reason));
    };
    table_.onFloorEventNotify = [](const char* id, int type, int event) {
      Seen("floor-event " + S(id) + " " + std::to_string(type) + " " + std::to_string(event));
    };
    table_.onNoCamera = [](const char* id) { Seen("no-camera " + S(id)); };
    table_.onNoMicRecording = [](const char* id, int reason) {
      Seen("no-mic " + S(id) + " " + std::to_string(reason));
    };
    table_.onShareDesktopCaptureErrCode = [](const char* id, const char* conf, int error) {
      Seen("capture-error " + S(id) + " " + S(conf) + " " + std::to_string(error));
    };
    table_.onAudioEnergyFeedback = [](int energy) { Seen("energy " + std::to_string(energy)); };
    // Member and address are put in brackets so that empty ones stay visible. For a member's video
    // the member's name comes in the first argument, so the text reads "ratio m1 640x360 1 [] []
    // 0".
    table_.onRemoteVideoRatio = [](const char* id, int width, int height, int conference, const char* member,
                                   const char* ip, int port) {
      Seen("ratio " + S(id) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
           std::to_string(conference) + " [" + S(member) + "] [" + S(ip) + "] " + std::to_string(port));
    };
    table_.onRequestConferenceMemberVideo = [](int reason, const char* conf, const char* member, const char* ip,
                                               int port) {
      Seen("member-video " + std::to_string(reason) + " " + S(conf) + " " + S(member) + " " + S(ip) + " " +
           std::to_string(port));
    };
    table_.onCancelConferenceMemberVideo = [](int reason, const char* conf, const char* member, int window,
                                              const char* ip, int port) {
      Seen("member-cancel " + std::to_string(reason) + " " + S(conf) + " " + S(member) + " " +
           std::to_string(window) + " " + S(ip) + " " + std::to_string(port));
    };
    // The scale is an output: the application writes it before it returns. The call is recorded
    // with the window's real size, before any scaling.
    table_.onShareWindowSizeChange = [](const char* id, const char* conf, int width, int height, float* scale) {
      Seen("share-size " + S(id) + " " + S(conf) + " " + std::to_string(width) + "x" + std::to_string(height));
      *scale = g_share_scale.load();
    };
    table_.onAudioData = [](const char* id, const void* data, int length, int rate, int channels, int flag) {
      Seen("audio-data " + S(id) + " " + Bytes(data, length) + " " + std::to_string(rate) + " " +
           std::to_string(channels) + " " + std::to_string(flag));
    };
    table_.onVideoData = [](const char* id, const void* data, int length, int width, int height, int flag) {
      Seen("video-data " + S(id) + " " + Bytes(data, length) + " " + std::to_string(width) + "x" +
           std::to_string(height) + " " + std::to_string(flag));
    };
    // Only the first sample is recorded, as a number, which is enough to show that the buffer
    // arrived; -1 stands for a null buffer.
    table_.onAudioCaptureData = [](const char* id, const int16_t* samples, int length, int rate, int channels,
                                   int flag) {
      Seen("audio-capture " + S(id) + " " + std::to_string(samples != nullptr ? samples[0] : -1) + " " +
           std::to_string(length) + " " + std::to_string(rate) + " " + std::to_string(channels) + " " +
           std::to_string(flag));
    };
    table_.onVideoCaptureData = [](const char* id, const void* data, int length, int width, int height, int stride,
                                   int flag) {
      Seen("video-capture " + S(id) + " " + Bytes(data, length) + " " + std::to_string(width) + "x" +
           std::to_string(height) + " " + std::to_string(stride) + " " + std::to_string(flag));
    };
    // The core must be up before FlatLayerCore and its machine can be asked for. ASSERT stops the
    // set-up here, since the lines below would use a null core.
    ASSERT_EQ(0, servicecoreInitialize(&table_));
    SetTraceLogLevel(vantor::kTraceDebug);
    // Several results show only in the trace, so the lines are captured in memory as well as
    // written to the file. Tests read them with TraceLines::Take, which drains like Take does.
    SetTraceLogCallback(&qortest::TraceLines::Capture);
    SetTraceLogFileName((dir_ / "trace.log").c_str());
    OpenTraceLog();
    // Borrowed from the service core and not to be deleted here. The pointer is of no use after
    // unInitialize; a test that starts the core again has to fetch it again.
    machine_ = vantor::FlatLayerCore()->callStateMachine();
    // No far end answers a release or cancel here: the closing states end
    // at once instead of waiting 20 s.
    machine_->setClosingStatesWait(false);
    // Discards the lines written during start-up, so that searches in a test see only what the
    // test itself caused.
    qortest::TraceLines::Take();
  }
  void TearDown() override {
    // The hold has to go first: unInitialize stops the machine, which waits for its delivery
    // threads, and a callback still held in Seen would keep it waiting.
    g_hold = false;
    g_alerting_hook.Set(nullptr);
    g_answered_hook.Set(nullptr);
    // A test may have stopped the core already, as the alerting handler below does, and then there
    // is nothing left to stop.
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }

  // Places a call and waits for its session.
  std::string Call(int type = 0) {
    // makeCall returns the id through this pointer, and it is copied into a string at once, so
    // tests do not depend on how long the pointer stays good. The checks are EXPECT because ASSERT
    // can be used only in functions that return void.
    const char* id = nullptr;
    EXPECT_EQ(0, makeCall(&id, type, "bob", "", false));
    const std::string text = id != nullptr ? id : "";
    // The call is made on the machine's own thread, so makeCall can return before the session
    // exists. Waiting for this state means a test can look the session up straight away.
    EXPECT_TRUE(WaitFor([&] { return machine_->callState(text.c_str()) == vantor::stOutSendInviteWaitCTAlerting; }));
    return text;
  }
  // A conference call "call-<conference>" whose media path an SSRC member
  // shares: its video on `local`, the far end at `local` + 4.
  void AddConferenceCall(int object, const std::string& conference, uint16_t local) {
    // With conference "c1" and local port 5000 this gives id "call-c1", conference id "nconfc1",
    // share port 5002 and a far end at 5004 with RTCP on 5005. The session is built and added on
    // the call-event thread, where the map is used. local must be at most 65530, so that the
    // highest port, local + 5, still fits in 16 bits.
    OnCallThread([&] {
      const std::string id = "call-" + conference;
      auto* s = new vantor::Quvcallsession(object, machine_, machine_->GetStateTable(vantor::kCommonStateTable), id);
      s->m_confId = "nconf" + conference;
      s->m_LocalVideoPort = local;
      s->m_LocalSharePort = static_cast<uint16_t>(local + 2);
      s->m_RemoteVideoIP = s->m_RemoteShareIP = "127.0.0.1";
      s->m_RemoteVideoPort = static_cast<uint16_t>(local + 4);
      s->m_RemoteVideoRtcpPort = static_cast<uint16_t>(local + 5);
      machine_->AddSessionObj2Map(id, s);
    });
  }
  // Runs `task` on the call-event thread and waits for it.
  void OnCallThread(std::function<void()> task) {
    // The task goes through the same queue as the call messages, so it runs after those posted
    // before it. An empty task therefore serves as a barrier. The message refers to locals of this
    // function, hence the wait. Calling this from the call-event thread itself would wait for work
    // that the same thread has to do.
    std::atomic<bool> done{false};
    vantor::CallMsg msg(vantor::CallMsg_Common);
    msg.event = vantor::kCommonTask;
    msg.fun = [&] {
      task();
      done = true;
    };
    machine_->PushCallMsg(msg);
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  }

  // Holds the trace file and the engine's media log of one test.
  qortest::TempDir dir_;
  // Kept as a member so that a test can start the core a second time with the same callbacks.
  vantor::QorGeneralCallbacks table_{};
  QuvCallStateMachine* machine_ = nullptr;
};

TEST_F(CallMachineEvents, HangUpReasons) {
  struct Row {
    int reason, reported;
  };
  // Small reasons are moved into the SDK's range by adding 175000: 486 becomes 175486 and 999
  // becomes 175999. Zero stays zero, and 171510, already a long code, passes unchanged.
  const Row rows[] = {{486, 175486}, {999, 175999}, {0, 0}, {171510, 171510}};
  for (const Row& row : rows) {
    qortest::TraceLines::Take();
    // The hang-up is delivered on the calling thread, so the text is taken right after it without
    // a wait. State 3 is passed through as it is, and CallMsg_ProtoBuf_BYE shows as 7.
    machine_->CallEvt_Hangup("call-h", row.reason, 3, vantor::CallMsg_ProtoBuf_BYE, 0);
    const auto seen = Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("released call-h " + std::to_string(row.reported) + " 3 7", seen[0]);
    bool logged = false;
    for (const auto& line : qortest::TraceLines::Take()) {
      // The trace must carry the translated reason as well, so that log and application agree. The
      // event's number is matched with the opening bracket and the space after it, which keeps 7
      // from matching 70.
      if (line.find("callid=call-h,reason=" + std::to_string(row.reported) + ",state=3,CallEvent=[7 ") !=
          std::string::npos) {
        logged = true;
      }
    }
    EXPECT_TRUE(logged) << row.reason;
  }
  // Answered is synchronous too, unlike the events that go out on delivery threads.
  machine_->CallEvt_Answered("call-a", 0);
  EXPECT_EQ(std::vector<std::string>{"answered call-a"}, Take());
}

TEST_F(CallMachineEvents, ReleasesReachTheApplication) {
  // A call the machine does not hold: state -1, event -1.
  ASSERT_EQ(0, releaseCall("no-such-call", 0));
  // This release comes from another thread, so it is waited for. Both -1 values say that no
  // session was found to take a state or an event from.
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"released no-such-call 0 -1 -1"}, Take());
  // Before the answer the release becomes a cancel, reported with reason 0
  // whatever reason the release carried.
  const std::string id = Call(0);
  ASSERT_EQ(0, releaseCall(id.c_str(), 486));
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == -1; }));
  std::vector<std::string> released;
  // Other events of the call, such as its progress, may come first and are dropped; only releases
  // are collected. The state can already read -1 before the text is recorded, which is why there
  // is a second wait.
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& seen : Take()) {
      if (seen.rfind("released ", 0) == 0) released.push_back(seen);
    }
    return !released.empty();
  }));
  EXPECT_EQ(std::vector<std::string>{"released " + id + " 0 12 108"}, released);
}

namespace {

// The server's 180 (call event 2) of a call, as it pushes it, with the far
// end's description when it brings early media.
MsgLiteInner Ringing(const std::string& callid, const SessionDesProtocolInner* sdp = nullptr) {
  // Returned without the outer length prefix, because SignalServer::Push takes the message itself.
  // AlertingFrame adds the prefix for tests that hand over raw bytes.
  CallEventDataInner ev;
  ev.set_callevent(2);
  ev.set_callid(callid);
  ev.set_caller("alice");
  ev.set_called("bob");
  // mutable_sdp creates the field when it is called, so it is touched only when there is a
  // description. Without one the alerting carries no SDP at all.
  if (sdp != nullptr) *ev.mutable_sdp() = *sdp;
  comm::MsgDataInner inner;
  inner.set_msgtype(0);
  inner.set_data(Prefixed(ev));
  MsgLiteInner lite;
  lite.set_prototype(34);
  lite.set_protodata(Prefixed(inner));
  return lite;
}

// Leaves the list as it is, so several events can be waited for in any order, and an event can be
// shown to be absent without losing the others. The whole text must match.
bool Saw(const std::string& text) {
  std::lock_guard<std::mutex> guard(g_lock);
  return std::find(g_seen.begin(), g_seen.end(), text) != g_seen.end();
}

}  // namespace

// Alerting reaches the application on a thread of its own: while one
// call's handler is held, that call's release and a second call's messages
// and timers go on; and a handler that stops the SDK returns.
TEST_F(CallMachineEvents, AHeldAlertingHandlerHoldsNoOtherCall) {
  qorpeer::SignalServer server;
  ASSERT_TRUE(server.Start());
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  // Both sides must see the connection. The server may have accepted before the client counts
  // itself connected, and a push made too early would reach nobody; the later checks that Push
  // returns 1 cover the same point.
  ASSERT_TRUE(WaitFor([&] { return server.open_connections() == 1 && core->tcpClient().IsConnected(); }));
  std::atomic<bool> release{false}, held{false};
  std::string slow_id;
  // A failed assertion below must not leave the handler held (the
  // fixture's end waits for its thread), nor this frame gone under it.
  struct Release {
    // Declared after the flags and slow_id, so it is destroyed before them and its action can
    // still use them.
    std::function<void()> at_end;
    ~Release() { at_end(); }
  } release_at_end{[&] {
    release = true;
    // The text is recorded after the hook has returned, so once it is seen the handler no longer
    // touches this frame. If the handler was never entered there is nothing to wait for.
    if (held) WaitFor([&] { return Saw("alerting " + slow_id); });
  }};
  // Blocks for the first call only; a second call's alerting must pass through the same hook
  // unhindered. slow_id is set before the server sends the ringing, so the handler reads a
  // finished value.
  g_alerting_hook.Set([&](const std::string& id) {
    if (id != slow_id) return;
    held = true;
    while (!release.load()) std::this_thread::sleep_for(1ms);
  });
  slow_id = Call(0);
  ASSERT_EQ(1, server.Push(Ringing(slow_id)));
  ASSERT_TRUE(WaitFor([&] { return held.load(); }));
  // Meanwhile the call is released, and a second one rings and its set-up
  // timer ends it (the machine holds one call at a time).
  ASSERT_EQ(0, releaseCall(slow_id.c_str(), 0));
  // The session has to be gone before the next call can be placed. That it goes while its alerting
  // handler is still held shows that the handler does not block the call-event thread.
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(slow_id.c_str()) == -1; }));
  EXPECT_TRUE(WaitFor([&] { return Saw("released " + slow_id + " 0 12 108"); }));
  const std::string other = Call(0);
  ASSERT_EQ(1, server.Push(Ringing(other)));
  ASSERT_TRUE(WaitFor([&] { return Saw("alerting " + other); }));
  // The handler's thread starts while the machine enters the state, so
  // the state may be recorded a moment after the handler ran.
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(other.c_str()) == vantor::stOutRecv180WaitCTAnswer; }))
      << machine_->callState(other.c_str());
  // Starts the call's timer with a short time instead of waiting for the normal one. The release
  // it causes carries reason 171504, state 9 and event 301.
  machine_->StartTimer(other, 1);
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(other.c_str()) == -1; }));
  EXPECT_TRUE(WaitFor([&] { return Saw("released " + other + " 171504 9 301"); }));
  // The first call has ended and been reported released, yet its alerting text is still missing,
  // which proves that the handler was held all this time.
  EXPECT_FALSE(Saw("alerting " + slow_id));
  release = true;
  EXPECT_TRUE(WaitFor([&] { return Saw("alerting " + slow_id); }));

  // A handler that stops the SDK: the stop returns on the handler's
  // thread, and the handler after it.
  std::atomic<int> stopped{-1};
  // Written on the handler's thread and read here, hence the atomics. stopped starts at -1 so that
  // the expected 0 can come only from unInitialize.
  std::atomic<bool> returned{false};
  const std::string last = Call(0);
  g_alerting_hook.Set([&](const std::string& id) {
    if (id != last) return;
    // The stop waits for delivery threads and is here called from one of them. Waiting for its own
    // thread would never end, so returned turning true is the point of this part.
    stopped = unInitialize();
    returned = true;
  });
  ASSERT_EQ(1, server.Push(Ringing(last)));
  ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
  EXPECT_EQ(0, stopped.load());
  // The core is gone from here on and machine_ must not be used again; TearDown checks for this
  // before it stops anything.
  EXPECT_EQ(nullptr, vantor::FlatLayerCore());
  EXPECT_TRUE(WaitFor([&] { return Saw("alerting " + last); }));
  server.Stop();
}

TEST_F(CallMachineEvents, ReceivedCallSignallingComesThroughTheServer) {
  qorpeer::SignalServer server;
  ASSERT_TRUE(server.Start());
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  ASSERT_TRUE(WaitFor([&] { return server.open_connections() == 1 && core->tcpClient().IsConnected(); }));
  const std::string id = Call(1);
  // The 200 OK of a direct call, as the server pushes it: the recording
  // identifiers and the gateway reach the machine.
  CallEventDataInner ev;
  ev.set_callevent(4);
  ev.set_callid(id);
  ev.set_caller("alice");
  ev.set_called("bob");
  // The machine splits this list at the semicolons: conf, selfuuid and partneruuid become the
  // first three record ids. The gateway comes from the outer message's protorouter and not from
  // this text.
  ev.set_userdata("conf=abc;selfuuid=u1;partneruuid=u2");
  comm::MsgDataInner inner;
  inner.set_msgtype(0);
  inner.set_data(Prefixed(ev));
  MsgLiteInner lite;
  lite.set_prototype(34);
  lite.set_protodata(Prefixed(inner));
  lite.set_protorouter("gw1");
  ASSERT_EQ(1, server.Push(lite));
  std::string conf, self, partner, gateway;
  // The gateway is the sign that the answer was handled. All four values are fetched in one call,
  // so the other three come from the same look at the machine.
  ASSERT_TRUE(WaitFor([&] {
    machine_->GetRecordIds(&conf, &self, &partner, &gateway);
    return gateway == "gw1";
  }));
  EXPECT_EQ("abc", conf);
  EXPECT_EQ("u1", self);
  EXPECT_EQ("u2", partner);
  server.Stop();
}

TEST_F(CallMachineEvents, AShareCommandPushedByTheServerJoinsOnceSharingStarts) {
  qorpeer::SignalServer server;
  ASSERT_TRUE(server.Start());
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  ASSERT_TRUE(WaitFor([&] { return server.open_connections() == 1 && core->tcpClient().IsConnected(); }));
  // The command below names "w" in its who field, so the login name must be the same for the
  // command to count as meant for this client.
  core->serviceManager()->setLoginUserName("w");
  ASSERT_TRUE(vantor::callsm::SetMemberVideoKey("KEYMARK-0013"));
  // The password given here as confpwd comes out as conf_pass:pw in the join text at the end of
  // the test.
  machine_->appendUserData("confpwd=pw;");
  // The media server's join port: the data source's port + 1.
  const int join = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  // Port 0 lets the system choose a free port, and getsockname reads it back. The socket is bound
  // before the command is sent, so a join that comes early waits in its queue.
  ASSERT_EQ(0, bind(join, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, getsockname(join, reinterpret_cast<sockaddr*>(&a), &n));
  // The command names the port below the socket's own. With the socket on 40001 the data source
  // says 40000, and the machine adds 1 to get the join port.
  const int p = ntohs(a.sin_port) - 1;

  const char* id = nullptr;
  ASSERT_EQ(0, makeCall(&id, 5, "nconf12345", "", false));
  const std::string callid = id != nullptr ? id : "";
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(callid.c_str()) == vantor::stOutSendInviteWaitCTAlerting; }));
  // Command 601 naming the own account in "who".
  SipMessageCmdDataInner command;
  command.set_var(601);
  command.set_who("w");
  command.set_roomid("12345");
  command.set_datasource("127.0.0.1:" + std::to_string(p));
  ASSERT_EQ(1, server.PushOf(qorpeer::PushType::kSipCommand, vantor::proto::EncodeDelimited(command)));
  std::string pending;
  // The command travels through the server and is handled later, so the session is looked up
  // afresh in each round, on the call-event thread that owns it. A filled pendingCmdData means
  // that the command is kept until sharing starts.
  ASSERT_TRUE(WaitFor([&] {
    OnCallThread([&] {
      if (vantor::Quvcallsession* s = machine_->FindSession(callid)) pending = s->pendingCmdData;
    });
    return !pending.empty();
  }));
  EXPECT_NE(std::string::npos, pending.find(R"("roomid")")) << pending;
  EXPECT_NE(std::string::npos, pending.find(R"("12345")")) << pending;

  // Local sharing takes it: the join reaches the media server. The share
  // channel's RTCP goes to the same port, so its reports are passed over.
  ASSERT_EQ(0, machine_->setLocalShareDevice(callid.c_str(), true));
  std::string joined;
  // Reads until something other than RTCP arrives. Each round waits up to 120 s for one datagram,
  // so a missing join ends in a failed assertion and not in a hang.
  for (;;) {
    pollfd wait{join, POLLIN, 0};
    ASSERT_EQ(1, poll(&wait, 1, 120000));
    char buffer[512];
    const ssize_t got = recv(join, buffer, sizeof buffer, 0);
    ASSERT_GT(got, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    // RTCP has version 2 in the top two bits and a packet type from 200 to 204. The join text
    // begins with 'K', 0x4B, whose top two bits are 01, so it cannot be mistaken for a report.
    const bool rtcp = got >= 2 && (bytes[0] >> 6) == 2 && bytes[1] >= 200 && bytes[1] <= 204;
    if (rtcp) continue;
    joined.assign(buffer, static_cast<size_t>(got));
    break;
  }
  // Brings together what was set up above: the login name as client and member, the room id from
  // the command and the password from the user data.
  EXPECT_EQ("KEYMARK-0013[client_id:w,conf_id:12345,member_id:w,conf_pass:pw,req_type:3]", joined);
  close(join);
  machine_->setLocalShareDevice(callid.c_str(), false);
  vantor::callsm::SetMemberVideoKey("");
  server.Stop();
}

// Candidates and media statistics leave through the service manager to the
// server.
TEST_F(CallMachineEvents, CandidatesAndStatisticsReachTheServer) {
  qorpeer::SignalServer server;
  ASSERT_TRUE(server.Start());
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  ASSERT_TRUE(WaitFor([&] { return server.open_connections() == 1 && core->tcpClient().IsConnected(); }));
  // Filters a copy of all that the server has received so far. Nothing is removed, so a later call
  // sees the earlier frames again and can check that their number did not grow.
  auto frames_of = [&server](uint32_t type) {
    std::vector<MsgLiteInner> out;
    for (const auto& m : server.Received()) {
      if (m.prototype() == type) out.push_back(m);
    }
    return out;
  };

  // A candidate: an instant message of type 13 tagged "P2P", the JSON as
  // its domain.
  const std::string candidate = R"({"callEvent":1,"callid":"c-p2p","candidates":[]})";
  uint32_t serial = 0;
  ASSERT_EQ(0, machine_->SendLocalCandidate(&serial, candidate.c_str(), "bob"));
  EXPECT_NE(0u, serial);
  ASSERT_TRUE(WaitFor([&] { return !frames_of(1129).empty(); }));
  const MsgLiteInner sent = frames_of(1129).front();
  // The serial handed back to the caller is the client number of the outer message, so the caller
  // can match what it sent with what the server got.
  EXPECT_EQ(serial, sent.protoclientno());
  SendMsgInner message;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(sent.protodata(), &message));
  EXPECT_EQ(13u, message.msgtype());
  EXPECT_EQ("bob", message.msgreceiver());
  EXPECT_EQ(candidate, message.msgdomain());
  EXPECT_EQ("UDJQ", message.extopts());  // "P2P" in base 64
  uint32_t refused = 5;
  EXPECT_EQ(171130, machine_->SendLocalCandidate(&refused, candidate.c_str(), ""));

  // A call that talks 12 s on the statistics clock with a 10 s summary
  // period sends one report when it ends, with the engine's bytes.
  qortest::EngineReportChannels channels;
  // A separate engine channel with a known number. Finding that number in the report at the end
  // shows that the content comes from the engine and was not filled in by the machine.
  const int sender = channels.AudioSender(0x5151);
  ASSERT_GE(sender, 0);
  // The statistics clock is replaced by this value, so 12 s of talk pass without waiting. It
  // starts at 7000 and is set to 7012 before the release, which is more than the 10 s summary
  // period.
  std::atomic<int64_t> now{7000};
  machine_->setStatisticsClock([&now] { return now.load(); });
  machine_->setReportMediaStatisticsPolicy(1, 10, 2, -1);
  const std::string id = Call(0);
  CallEventDataInner ev;
  ev.set_callevent(4);
  ev.set_callid(id);
  ev.set_caller("alice");
  ev.set_called("bob");
  *ev.mutable_sdp() = qorpeer::CallFarEnd::AudioAnswer(40000);
  comm::MsgDataInner inner;
  inner.set_msgtype(0);
  inner.set_data(Prefixed(ev));
  MsgLiteInner lite;
  lite.set_prototype(34);
  lite.set_protodata(Prefixed(inner));
  ASSERT_EQ(1, server.Push(lite));
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == vantor::stVoipTalking; }));
  // Reaching the talking state sends nothing yet; the report asserted below is the one that goes
  // out when the call ends.
  EXPECT_TRUE(frames_of(128).empty());
  now = 7012;
  ASSERT_EQ(0, releaseCall(id.c_str(), 0));
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == -1; }));
  ASSERT_TRUE(WaitFor([&] { return !frames_of(128).empty(); }));
  // Nothing more is due once the call has ended.
  machine_->processMediaStatistics(false);
  const auto reports = frames_of(128);
  ASSERT_EQ(1u, reports.size());
  MediaStatisticsDataInner report;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(reports[0].protodata(), &report));
  bool ours = false;
  for (const auto& stats : report.media_statistics()) {
    for (const auto& audio : stats.audio_sender()) ours = ours || audio.channel_id() == sender;
  }
  EXPECT_TRUE(ours) << report.DebugString();
  // The engine counts the reports it has given out and not got back. Zero means that the machine
  // returned them after copying their bytes.
  EXPECT_EQ(0, QuvMediaHost_ReportsOutstanding());
  // The clock refers to the local now, while the machine lives on until TearDown. It must be taken
  // away before this function returns.
  machine_->setStatisticsClock(nullptr);
  server.Stop();
}

TEST_F(CallMachineEvents, AsynchronousCodesReachTheirEntries) {
  // An event record's text fields keep 127 characters and a terminator, so an id of 200 characters
  // arrives cut to 127.
  const std::string long_id(200, 'i');
  const std::string cut(127, 'i');
  struct Row {
    std::function<void()> produce;
    std::string expected;
  };
  // One row per event and the text it must give. Some ids are temporaries that end with the
  // statement, while delivery runs later on another thread, so the machine has to copy them.
  // Values that the application's callback has no place for are dropped: NoCamera takes -5 and 1
  // as well, but only the id comes out.
  const Row rows[] = {
      {[&] { machine_->CallEvt_Incoming(1, 2, long_id.c_str(), std::string(200, 'c').c_str()); },
       "incoming 1 2 " + cut + " " + std::string(127, 'c')},
      {[&] { machine_->CallEvt_Proceeding("c32"); }, "proceeding c32"},
      {[&] { machine_->CallEvt_Alerting(long_id.c_str()); }, "alerting " + cut},
      {[&] { machine_->CallEvt_SwitchMediaTypeRequest("c36", 1, 5); }, "switch-request c36 1 5"},
      {[&] { machine_->CallEvt_SwitchMediaTypeResponse("c37", 0, 6); }, "switch-response c37 0 6"},
      {[&] { machine_->CallEvt_Paused("c38", 1, 7); }, "paused c38 1 7"},
      {[&] { machine_->CallEvt_Resumed("c39", 2, 8); }, "resumed c39 2 8"},
      {[&] { machine_->CallEvt_MediaDestinationChanged("c40", 1, "10.0.0.5", 7000, 1); },
       "destination c40 1 10.0.0.5 7000 1"},
      {[&] { machine_->CallEvt_FloorStatusNotify("c41", 9); }, "floor-status c41 9"},
      {[&] { machine_->CallEvt_NoCamera(-5, "c42", 1); }, "no-camera c42"},
      {[&] { machine_->CallEvt_NoMicRecording(-5, "c43", 1, 11); }, "no-mic c43 11"},
      {[&] { machine_->CallEvt_FloorEventNotify("c45", 5, 3, 0); }, "floor-event c45 5 3"},
  };
  // One event at a time, as separate threads could deliver a batch in any order.
  for (const Row& row : rows) {
    row.produce();
    ASSERT_TRUE(WaitFor([] { return Count() == 1; })) << row.expected;
    EXPECT_EQ(std::vector<std::string>{row.expected}, Take());
  }
  // The member-video results, as the member-video code fills them.
  auto member = std::make_unique<QuvCallStateMachine::CallEventRecord>();
  member->code = 80;
  std::snprintf(member->textE, sizeof member->textE, "%s", "conf9");
  std::snprintf(member->textB, sizeof member->textB, "%s", "m1");
  std::snprintf(member->textA, sizeof member->textA, "%s", "10.0.0.7");
  member->value1 = 0;
  member->value2 = 6000;
  // Copied before the original is moved away below. For code 81 value1 goes out unchanged, here 3,
  // and value5 is the window number.
  auto cancel = std::make_unique<QuvCallStateMachine::CallEventRecord>(*member);
  cancel->code = 81;
  cancel->value1 = 3;
  cancel->value5 = 77;
  machine_->DeliverCallEvent(std::move(member));
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"member-video 200 conf9 m1 10.0.0.7 6000"}, Take());
  machine_->DeliverCallEvent(std::move(cancel));
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"member-cancel 3 conf9 m1 77 10.0.0.7 6000"}, Take());

  // A code outside the table reaches nothing.
  QuvCallStateMachine::CallEventRecord unknown;
  unknown.code = 99;
  // Runs the lookup on this thread instead of starting a delivery, so the empty list can be
  // checked at once.
  machine_->ProcessCallEvent(unknown);
  EXPECT_TRUE(Take().empty());
}

TEST_F(CallMachineEvents, ABurstArrivesWholeAndStopWaitsForItsThreads) {
  for (int i = 0; i < 200; ++i) machine_->CallEvt_Proceeding(("burst-" + std::to_string(i)).c_str());
  ASSERT_TRUE(WaitFor([] { return Count() == 200; }));
  // The text is recorded before the thread that brought it is counted as finished, so 200 texts do
  // not yet mean that no thread is left.
  ASSERT_TRUE(WaitFor([this] { return machine_->runningEventThreads() == 0; }));
  Take();

  // Stop while deliveries are inside the application: it returns only once
  // they have ended.
  g_hold = true;
  // These deliveries block in Seen. Stop has to wait for them, which is why it is run on a thread
  // of its own while this one checks and then lifts the hold.
  for (int i = 0; i < 20; ++i) machine_->CallEvt_Alerting("held");
  ASSERT_TRUE(WaitFor([] { return g_inside.load() > 0; }));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    machine_->Stop();
    stopped = true;
  });
  // The stopper cannot finish while a delivery is held.
  ASSERT_TRUE(WaitFor([] { return g_inside.load() > 0; }));
  EXPECT_FALSE(stopped.load());
  g_hold = false;
  // Joining after the hold is lifted also proves that Stop can finish. All 20 texts must be there
  // afterwards, because deliveries that had begun are waited for and not dropped.
  stopper.join();
  EXPECT_EQ(0, machine_->runningEventThreads());
  EXPECT_EQ(20u, Take().size());
  // The process-wide pointer is gone: an engine callback reaches nothing.
  EXPECT_EQ(nullptr, QuvCallStateMachine::g_machine);
  QuvCallStateMachine::AdapterNoCamera(3, 0);
  QuvCallStateMachine::AdapterPlayStatus(1);
  EXPECT_EQ(0, machine_->runningEventThreads());
  EXPECT_TRUE(Take().empty());
}

TEST_F(CallMachineEvents, MicrophoneEnergyEveryTenBlocks) {
  std::vector<int16_t> loud(160);
  // Alternating signs give an average of zero, so a result above zero shows that the size of the
  // samples is measured and not their sum.
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 == 0 ? 1000 : -1000;
  for (int block = 0; block < 25; ++block) {
    QuvCallStateMachine::AdapterPcm(0, loud.data(), 320, 160, 16000, 1);
  }
  // 25 blocks give a report after the 10th and the 20th, and five remain counted. The reports come
  // on the calling thread, so no wait is needed.
  EXPECT_EQ((std::vector<std::string>{"energy 60", "energy 60"}), Take());
  // The five left over count toward the next ten.
  const std::vector<int16_t> silent(160, 0);
  // Five silent blocks complete the ten begun above. Half of them were loud at 60, so the mean is
  // (5 * 60 + 5 * 0) / 10 = 30.
  for (int block = 0; block < 5; ++block) QuvCallStateMachine::AdapterPcm(0, silent.data(), 320, 160, 16000, 1);
  EXPECT_EQ(std::vector<std::string>{"energy 30"}, Take());
  for (int block = 0; block < 10; ++block) QuvCallStateMachine::AdapterPcm(0, silent.data(), 320, 160, 16000, 1);
  EXPECT_EQ(std::vector<std::string>{"energy 0"}, Take());
}

TEST_F(CallMachineEvents, CameraAndMicrophoneFailuresFindTheirCall) {
  const std::string id = Call(1);
  int audio = -1;
  OnCallThread([&] {
    vantor::Quvcallsession* s = machine_->FindSession(id);
    // The device number is written by hand, so the lookup from engine device to call can be tested
    // without a camera.
    s->m_deviceidVideo = 42;
    audio = s->audioChannel;
  });
  QuvCallStateMachine::AdapterNoCamera(42, 0);
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"no-camera " + id}, Take());
  // A device that no call uses is still reported, with an empty id, which leaves the trailing
  // space in the expected text.
  QuvCallStateMachine::AdapterNoCamera(43, 0);
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"no-camera "}, Take());
  QuvCallStateMachine::AdapterNoCamera(42, 1);  // the camera is there
  // Microphone errors are matched by the call's audio channel, not by a device number, and the
  // code 17 is passed on unchanged. The exact list that follows would also show a report from the
  // line above.
  QuvCallStateMachine::AdapterMicError(audio, 17);
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"no-mic " + id + " 17"}, Take());
}

// A camera that stops during a call is told once while it is out, on a
// thread of the machine's own, for the call whose capture device it is;
// its return tells nothing. The real engine's camera, unplugged and back.
TEST_F(CallMachineEvents, ACameraOutageIsToldOnceWhileItLasts) {
  static const QuvMediaCaptureCapability caps[] = {{320, 240, 15}};
  static const QuvMediaHostCamera camera = {"front", "cam-front", caps, 1};
  struct Unplug {
    // Takes the test camera away again on any exit, including a failed assertion, so that later
    // tests do not find it.
    ~Unplug() { QuvMediaHost_SetCameras(nullptr, 0); }
  } unplug_at_end;
  QuvMediaHost_SetCameras(&camera, 1);
  // Loads the camera list; selectCamera below picks from it by index, so the order matters.
  machine_->getCameraInfo(nullptr);
  ASSERT_EQ(0, machine_->selectCamera(0, 0, 15, 0, false, 1.0f));
  const std::string id = Call(1);
  int device = -1;
  OnCallThread([&] { device = machine_->FindSession(id)->m_deviceidVideo; });
  ASSERT_GT(device, 0);
  // The engine's alarms as the machine took them: the camera's loss, an
  // error, and its picture back.
  std::vector<std::string> lines;
  // TraceLines::Take drains, but the checks below count over the whole test. The lines are
  // therefore gathered here and never cleared.
  const auto take = [&] {
    for (const auto& l : qortest::TraceLines::Take()) lines.push_back(l);
  };
  const auto lost = [&] {
    take();
    return LinesWith(lines, {"no camera capture,device=" + std::to_string(device)}).size();
  };
  const auto back = [&] {
    take();
    return LinesWith(lines, {"camera picture back,device=" + std::to_string(device) + ",alarm=1"}).size();
  };
  // Its start raised the alarm before the first picture, which cleared it:
  // nothing is told, and no error line is written.
  ASSERT_TRUE(WaitFor([&] { return back() == 1; }));
  // A wrong report could still be on its way, so the delivery threads must be finished before an
  // empty list means anything.
  ASSERT_TRUE(WaitFor([this] { return machine_->runningEventThreads() == 0; }));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(0u, lost());

  // Out: told while it is out, from a delivery thread of the machine.
  g_hold = true;
  QuvMediaHost_SetCameras(nullptr, 0);
  ASSERT_TRUE(WaitFor([] { return g_inside.load() > 0; }));
  // The callback is held inside Seen at this point, so its thread must still be counted as
  // running. That shows the engine's thread handed the event over and is not blocked by the
  // application.
  EXPECT_GE(machine_->runningEventThreads(), 1);
  g_hold = false;
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"no-camera " + id}, Take());

  // Back: the alarm is cleared and nothing is told.
  QuvMediaHost_SetCameras(&camera, 1);
  // The count covers the whole test: one picture at the start and one after the camera returned.
  ASSERT_TRUE(WaitFor([&] { return back() == 2; }));
  ASSERT_TRUE(WaitFor([this] { return machine_->runningEventThreads() == 0; }));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(1u, lost());
  EXPECT_EQ(1u, LinesWith(lines, {"no camera capture,device=" + std::to_string(device) + ",alarm=0"}).size());
}

TEST_F(CallMachineEvents, DesktopCaptureErrorsOfTheCurrentShare) {
  const std::string id = Call(5);
  // The conference id is reported as the part after "conf", so "abcconf1234" gives "1234". An id
  // without that word, such as "xyz", is passed on whole.
  for (const auto& row : {std::make_pair("abcconf1234", "1234"), std::make_pair("xyz", "xyz")}) {
    OnCallThread([&] {
      vantor::Quvcallsession* s = machine_->FindSession(id);
      s->confId = row.first;
      s->m_deviceidShare = 6;
    });
    QuvCallStateMachine::AdapterShareError(6, -3);
    ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
    EXPECT_EQ(std::vector<std::string>{"capture-error " + id + " " + row.second + " -3"}, Take());
  }
  ASSERT_TRUE(WaitFor([this] { return machine_->runningEventThreads() == 0; }));
  qortest::TraceLines::Take();
  // The session shares from device 6, so an error of device 7 belongs to no share. It leaves a
  // trace line and must not reach the application.
  QuvCallStateMachine::AdapterShareError(7, -3);
  ASSERT_TRUE(WaitFor([this] { return machine_->runningEventThreads() == 0; }));
  EXPECT_TRUE(Take().empty());
  bool logged = false;
  for (const auto& line : qortest::TraceLines::Take()) {
    if (line.find("CallEvt_MediaShareWindowSizeChange, Not Found deviceId at CurrentCallSession") !=
        std::string::npos) {
      logged = true;
    }
  }
  EXPECT_TRUE(logged);
}

TEST_F(CallMachineEvents, DtmfOfACallsAudioChannel) {
  const std::string id = Call(0);
  int audio = -1;
  OnCallThread([&] { audio = machine_->FindSession(id)->audioChannel; });
  QuvCallStateMachine::AdapterDtmf(audio, '#');
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  // The digit is passed as its character code; '#' is 35.
  EXPECT_EQ(std::vector<std::string>{"dtmf " + id + " 35"}, Take());
  // No delivery thread is started for an unknown channel, so the count can be checked straight
  // away.
  QuvCallStateMachine::AdapterDtmf(audio + 1000, '1');  // no call has it
  EXPECT_EQ(0, machine_->runningEventThreads());
}

TEST_F(CallMachineEvents, PacketTimeOutEndsOnlyTwoWayAudio) {
  const std::string id = Call(0);
  int audio = -1;
  // Any of these three values means that audio does not flow both ways, so silence from the peer
  // is expected and must not end the call. With 0, set below, the same time-out does end it.
  for (int inactive : {1, 2, 3}) {
    OnCallThread([&] {
      vantor::Quvcallsession* s = machine_->FindSession(id);
      s->m_AudioInactive = inactive;
      audio = s->audioChannel;
    });
    QuvCallStateMachine::AdapterPacketTimeout(audio);
    // An empty task as a barrier: whatever the time-out may have queued has been handled when this
    // returns, so the state read next is final.
    OnCallThread([] {});
    EXPECT_EQ(vantor::stOutSendInviteWaitCTAlerting, machine_->callState(id.c_str())) << inactive;
  }
  OnCallThread([&] { machine_->FindSession(id)->m_AudioInactive = 0; });
  QuvCallStateMachine::AdapterPacketTimeout(audio);
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == -1; }));
  ASSERT_TRUE(WaitFor([] { return Count() >= 1; }));
  const auto seen = Take();
  ASSERT_FALSE(seen.empty());
  // The call had no answer yet: the release cancels it, and a cancel is
  // reported with reason 0 from state 12.
  EXPECT_EQ("released " + id + " 0 12 108", seen.back());
}

TEST_F(CallMachineEvents, KeyFrameRequestsAtMostOncePerSecond) {
  const std::string id = Call(1);
  int video = -1, share = -1;
  OnCallThread([&] {
    vantor::Quvcallsession* s = machine_->FindSession(id);
    video = s->videoChannel;
    // The share channel is an invented number, well apart from the video channel, so that the
    // machine can tell the two requests apart. The labels 2 and 3 show in the trace which stream
    // was asked for.
    share = s->m_channelidShare = video + 1000;
    s->m_RemoteVideoLabel = 2;
    s->m_RemoteShareLabel = 3;
  });
  std::atomic<int64_t> now{100};
  // Counts in seconds and stands still until the test moves it, so the limit can be tested without
  // sleeping.
  machine_->setKeyFrameClock([&] { return now.load(); });
  // The stream label of each INFO the requests built, in order.
  auto infos = [] {
    std::vector<std::string> labels;
    for (const auto& line : LinesWith(qortest::TraceLines::Take(), {"customdata=<", "picture_fast_update"})) {
      const auto at = line.find("<media_stream> ");
      // The search text is 15 characters long with its trailing space, so at + 15 is the label
      // itself. One character is enough for the labels 2 and 3.
      labels.push_back(at == std::string::npos ? "?" : line.substr(at + 15, 1));
    }
    return labels;
  };
  qortest::TraceLines::Take();
  QuvCallStateMachine::AdapterKeyFrame(video);
  QuvCallStateMachine::AdapterKeyFrame(video);
  // Two requests in second 100 give one INFO.
  EXPECT_EQ(std::vector<std::string>{"2"}, infos());
  now = 101;
  QuvCallStateMachine::AdapterKeyFrame(share);  // the share variant
  QuvCallStateMachine::AdapterKeyFrame(video);
  // In second 101 the share request comes first and uses up the turn, so the video request is
  // dropped. The limit counts for both streams together.
  EXPECT_EQ(std::vector<std::string>{"3"}, infos());

  // A dual-stream call forwards none until its second stream is up.
  OnCallThread([&] { machine_->FindSession(id)->callType = 6; });
  now = 102;
  QuvCallStateMachine::AdapterKeyFrame(video);
  EXPECT_TRUE(infos().empty());
  // The clock still says 102. The request now goes out, which shows that the one refused before
  // did not use up that second.
  OnCallThread([&] { machine_->FindSession(id)->TalkSubStat = 6; });
  QuvCallStateMachine::AdapterKeyFrame(video);
  EXPECT_EQ(std::vector<std::string>{"2"}, infos());
  // Removes the clock that refers to the local now before it goes out of scope.
  machine_->setKeyFrameClock(nullptr);
}

TEST_F(CallMachineEvents, StunDatagramsReachTheCurrentCallsP2PObjectWhole) {
  const std::string id = Call(1);
  int audio = -1, video = -1;
  // Ports of their own, apart from the call's default ones.
  uint16_t video_rtcp = 0;
  const uint16_t audio_port = qortest::FreeUdpPort();
  // Video needs two ports, one for RTP and one for RTCP; audio below uses a single number for
  // both.
  const uint16_t video_port = qortest::FreeUdpPort(&video_rtcp);
  ASSERT_GT(audio_port, 0);
  ASSERT_GT(video_port, 0);
  vantor::QuvcallMediaLayer* media = machine_->mediaLayer();
  OnCallThread([&] {
    vantor::Quvcallsession* s = machine_->FindSession(id);
    audio = s->audioChannel;
    video = s->videoChannel;
    // The P2P object takes part only when the session has one, so it is created by hand for this
    // call.
    s->m_pP2P = std::make_unique<vantor::QuvcallP2P>();
  });
  ASSERT_EQ(0, media->QuvML_set_local_receiver(audio, audio_port, audio_port, false));
  ASSERT_EQ(0, media->QuvML_video_set_local_receiver(video, video_port, video_rtcp, false));
  // The receivers and the STUN callbacks are in place before receiving starts, so the first
  // datagram cannot slip past them.
  ASSERT_EQ(0, media->QuvML_set_stun_cb(audio, &QuvCallStateMachine::AdapterStun));
  ASSERT_EQ(0, media->QuvML_set_stun_cb_video(video, &QuvCallStateMachine::AdapterStun));
  ASSERT_EQ(0, media->QuvML_audio_start_receive(audio));
  ASSERT_EQ(0, media->QuvML_video_start_receive(video));
  qortest::TraceLines::Take();

  // A binding answer: the P2P object parses it and names its stream, 1 for
  // audio RTP and 3 for video RTP.
  const std::vector<uint8_t> answer = StunMessage(0x0101);
  std::vector<std::string> lines;
  // Keeps the lines it drains in lines, because the checks after it look for other lines of the
  // same datagram.
  auto answered = [&](const std::string& type) {
    return WaitFor([&] {
      for (const auto& line : qortest::TraceLines::Take()) lines.push_back(line);
      return !LinesWith(lines, {"ip=127.0.0.1", ",type=" + type}).empty();
    });
  };
  SendDatagram(audio_port, answer);
  ASSERT_TRUE(answered("1"));
  EXPECT_FALSE(LinesWith(lines, {"stunParseMessage_P2P, msgType=0x0101"}).empty());
  const auto received = LinesWith(lines, {"channelid=" + std::to_string(audio) + ",Len=28,fromIP=127.0.0.1"});
  ASSERT_EQ(1u, received.size());
  EXPECT_NE(std::string::npos, received[0].find("isRTCP=0,isVideo=0"));
  // Cleared so that the check for ",type=1" below speaks of the video datagram alone.
  lines.clear();
  SendDatagram(video_port, answer);
  ASSERT_TRUE(answered("3"));
  EXPECT_TRUE(LinesWith(lines, {",type=1"}).empty());

  // Another channel, the wrong flag for the channel (voice and video
  // channels are numbered apart, so the two may share a number), or no P2P
  // object: dropped.
  const char* bytes = reinterpret_cast<const char*>(answer.data());
  const int length = static_cast<int>(answer.size());
  qortest::TraceLines::Take();
  // Larger than both channel numbers, so it belongs to neither the audio nor the video of this
  // call.
  const int other = std::max(audio, video) + 100;
  machine_->CallEvt_QuvMediaStunPacket(other, bytes, length, "127.0.0.1", 5000, false, false);
  machine_->CallEvt_QuvMediaStunPacket(other, bytes, length, "127.0.0.1", 5000, false, true);
  // The last argument says whether the channel is a video one. If both channels had the same
  // number, changing the flag would name the other valid channel and the packet would rightly be
  // taken.
  if (audio != video) {
    machine_->CallEvt_QuvMediaStunPacket(audio, bytes, length, "127.0.0.1", 5000, false, true);
    machine_->CallEvt_QuvMediaStunPacket(video, bytes, length, "127.0.0.1", 5000, false, false);
  }
  EXPECT_TRUE(LinesWith(qortest::TraceLines::Take(), {"stunParseMessage_P2P"}).empty());
  OnCallThread([&] { machine_->FindSession(id)->m_pP2P.reset(); });
  machine_->CallEvt_QuvMediaStunPacket(audio, bytes, length, "127.0.0.1", 5000, false, false);
  EXPECT_TRUE(LinesWith(qortest::TraceLines::Take(), {"stunParseMessage_P2P"}).empty());
  media->QuvML_set_stun_cb(audio, nullptr);
  media->QuvML_set_stun_cb_video(video, nullptr);
}

TEST_F(CallMachineEvents, FramesGoOutWithTheirMember) {
  vantor::QorConferenceCallbacks conference{};
  conference.onMediaVideoStream = &OnMemberFrame;
  ASSERT_EQ(0, vantor::servicecoreConferenceInterface(&conference));
  const uint8_t picture[] = {'p', 'i', 'x'};
  // Three bytes for a picture of 2x1 with stride 2; the numbers only have to come out unchanged.
  // Frames are delivered on the calling thread, so Take can follow directly.
  auto frame = [&](int channel) { QuvCallStateMachine::AdapterFrame(channel, picture, 3, 2, 1, 2); };

  // No call: a frame of an unknown channel is dropped with its error line.
  qortest::TraceLines::Take();
  frame(55);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(
      LinesWith(qortest::TraceLines::Take(), {"m_pCurrentSession is Null, Not Render, InternalError"}).empty());

  // The preview in frame-callback mode: member "0".
  const QuvMediaCaptureCapability caps[] = {{640, 480, 30}};
  const QuvMediaHostCamera camera = {"front", "cam-front", caps, 1};
  QuvMediaHost_SetCameras(&camera, 1);
  machine_->getCameraInfo(nullptr);
  // Lets the preview run without a window and send its pictures to the callback; it is given
  // window 0 below.
  machine_->enableVideoFrameCallBack(true);
  ASSERT_EQ(0, machine_->startCameraPreview(0, 0, 0, 0, 0));
  const int preview = machine_->previewChannelId();
  ASSERT_GE(preview, 0);
  frame(preview);
  EXPECT_EQ(std::vector<std::string>{"frame 0 pix 2x1 2"}, Take());
  machine_->stopCameraPreview();

  // The current call's video: "0"; with the local camera off, nothing.
  const std::string id = Call(1);
  int video = -1;
  OnCallThread([&] { video = machine_->FindSession(id)->videoChannel; });
  frame(video);
  EXPECT_EQ(std::vector<std::string>{"frame 0 pix 2x1 2"}, Take());
  // With the local camera switched off the frame is dropped before the application. The flag is
  // put back before the next case, so that case tests only the unknown channel.
  machine_->m_bEnableLocalCamera = false;
  frame(video);
  machine_->m_bEnableLocalCamera = true;
  // A channel no member record knows.
  frame(video + 500);
  EXPECT_TRUE(Take().empty());

  vantor::QorConferenceCallbacks none{};
  vantor::servicecoreConferenceInterface(&none);
  machine_->enableVideoFrameCallBack(false);
  QuvMediaHost_SetCameras(nullptr, 0);
}

TEST_F(CallMachineEvents, RemoteVideoSizesGoOutWithTheirSsrcMember) {
  // A conference call whose media path an SSRC member shares.
  const uint16_t local = qortest::FreeUdpPort(nullptr);
  AddConferenceCall(7, "c1", local);
  machine_->enableVideoFrameCallBack(true);
  ASSERT_EQ(0, machine_->startMemberVideo_ssrc("c1", "m1", 1, nullptr, 0x1000, 640, 360, nullptr, nullptr, ""));
  QuvCallStateMachine::VideoConferenceDesc_ssrc member{};
  // The record tells which engine channel the member got; the engine's size reports name that
  // channel and not the member.
  ASSERT_TRUE(machine_->memberVideoSsrcRecord("c1", "m1", 1, &member));

  qortest::TraceLines::Take();
  QuvCallStateMachine::AdapterRemoteVideoSize(640, 360, member.channel);
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"ratio m1 640x360 1 [] [] 0"}, Take());
  const std::string channel = std::to_string(member.channel);
  EXPECT_FALSE(LinesWith(qortest::TraceLines::Take(),
                         {"[VideoLive]: mermberId=m1,channelid=" + channel + ",width=640,height=360"})
                   .empty());
  // A channel no member record knows: nothing.
  QuvCallStateMachine::AdapterRemoteVideoSize(320, 240, member.channel + 500);
  ASSERT_TRUE(WaitFor([this] { return machine_->runningEventThreads() == 0; }));
  EXPECT_TRUE(Take().empty());
  // 200 raised at once all arrive, each once.
  for (int i = 0; i < 200; ++i) QuvCallStateMachine::AdapterRemoteVideoSize(1000 + i, 2, member.channel);
  ASSERT_TRUE(WaitFor([] { return Count() == 200; }));
  ASSERT_TRUE(WaitFor([this] { return machine_->runningEventThreads() == 0; }));
  std::vector<std::string> seen = Take();
  // Deliveries run on separate threads and may arrive in any order. The widths 1000 to 1199 all
  // have four digits, so sorting the texts also sorts the numbers, and entry i must be width 1000
  // + i. A lost or repeated event would shift the rest.
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ("ratio m1 " + std::to_string(1000 + i) + "x2 1 [] [] 0", seen[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(0, machine_->releaseVideoConference("c1"));
  machine_->enableVideoFrameCallBack(false);
}

namespace {

HWND MakeWindow(int width, int height) {
  // A window class can be registered once per name, so the static initialiser does it on the first
  // call and later windows reuse it.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"callmachinetest";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, L"callmachinetest", L"remote", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                         nullptr, nullptr, nullptr);
}

// An engine channel sending a test-pattern camera as VP8 at 320x240 with
// the SSRC, to 127.0.0.1:port; its capture device in *capture.
int SendPattern(uint16_t port, uint32_t ssrc, int* capture) {
  int channel = -1;
  if (QuvMedia_audio_create_channel(&channel, true) != 0) return -1;
  QuvMedia_video_set_local_receiver(channel, qortest::FreeUdpPort(nullptr), qortest::FreeUdpPort(nullptr), false);
  QuvMedia_video_set_send_destination(channel, "127.0.0.1", port, "127.0.0.1", static_cast<uint16_t>(port + 1));
  QuvMedia_video_set_local_ssrc(channel, ssrc, false);
  QuvMediaVideoCodec list[8] = {};
  const int n = QuvMedia_num_of_supported_codecs_video();
  QuvMedia_get_supported_codecs_video(list);
  // Only the VP8 entry is taken, with payload type 120 and the picture size set; the others are
  // passed over.
  for (int i = 0; i < n; ++i) {
    if (strcasecmp(list[i].plName, "VP8") != 0) continue;
    list[i].plType = 120;
    list[i].width = 320;
    list[i].height = 240;
    QuvMedia_set_send_codec_video(channel, &list[i]);
  }
  *capture = -1;
  if (QuvMedia_allocate_capture_device("cam-sender", 10, capture) != 0) return -1;
  // The device is connected to the channel before capture starts, and sending is switched on last,
  // when pictures are already on their way.
  QuvMedia_connect_capture_device(*capture, channel);
  QuvMedia_start_capture(*capture, 320, 240, 15);
  QuvMedia_video_start_send(channel);
  return channel;
}

// Undoes SendPattern from the end: sending stops, then capture, then the device and the channel
// are given back. channel is a copy, so the caller's variable keeps its old number.
void StopPattern(int channel, int capture) {
  QuvMedia_video_stop_send(channel);
  QuvMedia_stop_capture(capture);
  QuvMedia_release_capture_device(capture);
  QuvMedia_delete_channel(&channel, true);
}

}  // namespace

// The renderers of a call's remote camera window and of a member's video
// window tell the machine each new picture size: the call's reaches the
// machine's line, the member's reaches the application with its member.
TEST_F(CallMachineEvents, RenderersOfTheCallAndOfAMemberTellTheirPictureSize) {
  static const QuvMediaCaptureCapability caps[] = {{320, 240, 15}};
  // The call opens the first; the test's sender the second.
  static const QuvMediaHostCamera cameras[] = {{"front", "cam-front", caps, 1}, {"sender", "cam-sender", caps, 1}};
  QuvMediaHost_SetCameras(cameras, 2);
  machine_->getCameraInfo(nullptr);  // the engine's camera list
  ASSERT_EQ(0, machine_->selectCamera(0, 0, 15, 0, false, 1.0f));
  HWND window = MakeWindow(320, 240);
  const std::string id = Call(1);
  int audio = -1, video = -1;
  ASSERT_TRUE(machine_->sessionChannels(id.c_str(), &audio, &video));
  uint16_t port = 0;
  OnCallThread([&] { port = machine_->FindSession(id)->m_LocalVideoPort; });
  // The receiving channel must know VP8 and its payload type before the sender starts, or it could
  // not decode the pictures.
  for (const auto& c : machine_->videoCodecs()) {
    if (strcasecmp(c.plName, "VP8") == 0) QuvMedia_set_receive_codec_video(video, &c);
  }
  QuvMedia_video_start_receive(video);
  qortest::TraceLines::Take();
  // The window is attached before any picture arrives, so its renderer meets the first size and
  // reports it.
  ASSERT_EQ(0, machine_->resetVideoViews(id.c_str(), reinterpret_cast<intptr_t>(window), 0));
  int capture = -1;
  int sender = SendPattern(port, 0x2000, &capture);
  ASSERT_GE(sender, 0);
  const std::string told = "[VideoLive]: channelid=" + std::to_string(video) + ",width=320,height=240";

  std::vector<std::string> lines;
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& l : qortest::TraceLines::Take()) lines.push_back(l);
    return !LinesWith(lines, {told}).empty();
  }));
  StopPattern(sender, capture);
  ASSERT_EQ(0, releaseCall(id.c_str(), 0));
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == -1; }));
  Take();

  // A member of a conference call, drawn into the window.
  const uint16_t local = qortest::FreeUdpPort(nullptr);
  AddConferenceCall(8, "c2", local);
  ASSERT_EQ(0, machine_->startMemberVideo_ssrc("c2", "m2", 1, window, 0x1000, 320, 240, nullptr, nullptr, ""));
  // The SSRC 0x1000 is the one the member was started with, and local is the conference call's
  // video port. That is how these packets find the member on a shared media path.
  sender = SendPattern(local, 0x1000, &capture);
  ASSERT_GE(sender, 0);
  EXPECT_TRUE(WaitFor([] { return Saw("ratio m2 320x240 1 [] [] 0"); }));
  StopPattern(sender, capture);
  EXPECT_EQ(0, machine_->releaseVideoConference("c2"));
  // The window goes only after the conference is released, since the member's renderer draws into
  // it until then.
  DestroyWindow(window);
  QuvMediaHost_SetCameras(nullptr, 0);
}

TEST_F(CallMachineEvents, MediaDataGoesOutWithTheCallId) {
  ASSERT_EQ(0, setRemoteDataCallbackEnabled(&OnRemoteData));
  const std::string id = Call(1);
  int audio = -1, video = -1;
  OnCallThread([&] {
    vantor::Quvcallsession* s = machine_->FindSession(id);
    audio = s->audioChannel;
    video = s->videoChannel;
  });
  const int16_t samples[] = {123, 0};
  // Flag 0x101 arrives as 1. The flags of the capture and remote data below come through
  // unchanged.
  machine_->CallEvt_AudioData(audio, "ab", 2, 16000, 1, 0x101);
  machine_->CallEvt_VideoData(video, "cd", 2, 640, 480, 1);
  EXPECT_EQ(0, machine_->CallEvt_AudioCaptureData(audio, samples, 2, 48000, 2, 7));
  machine_->CallEvt_VideoCaptureData(video, "ef", 2, 320, 240, 320, 3);
  machine_->CallEvt_VideoRemoteData(video, "gh", 2, 160, 120, 160, 4);
  EXPECT_EQ((std::vector<std::string>{"audio-data " + id + " ab 16000 1 1", "video-data " + id + " cd 640x480 1",
                                      "audio-capture " + id + " 123 2 48000 2 7",
                                      "video-capture " + id + " ef 320x240 320 3",
                                      "remote-data " + id + " gh 160x120 160 4"}),
            Take());
  // Channels of no call: nothing.
  machine_->CallEvt_AudioData(video + 700, "ab", 2, 16000, 1, 0);
  machine_->CallEvt_VideoRemoteData(audio + 700, "gh", 2, 160, 120, 160, 4);
  EXPECT_TRUE(Take().empty());
  setRemoteDataCallbackEnabled(nullptr);
  // The callback sits in a process-wide variable, so it is cleared here and does not stay set for
  // the tests that follow.
  vantor::g_onVideoRemoteData = nullptr;
}

TEST_F(CallMachineEvents, ShareWindowChangesTakeTheApplicationsScale) {
  const std::string id = Call(5);
  int share = -1;
  vantor::QuvcallMediaLayer* media = machine_->mediaLayer();
  ASSERT_EQ(0, media->QuvML_audio_create_channel(&share, true));
  QuvMediaVideoCodec codec{};
  for (const auto& c : machine_->videoCodecs()) {
    if (strcasecmp(c.plName, "VP8") == 0) codec = c;
  }
  codec.width = 320;
  codec.height = 240;
  // The share channel gets a send codec before the window changes, so that the machine has one to
  // resize.
  ASSERT_EQ(0, QuvMedia_set_send_codec_video(share, &codec));
  OnCallThread([&] {
    vantor::Quvcallsession* s = machine_->FindSession(id);
    s->m_channelidShare = share;
    s->confId = "nconf77";
  });
  // The codec line the machine hands the engine (which then applies its own
  // bit-rate table), after the application's scale.
  auto resized = [&](float scale, int bitrate) {
    g_share_scale = scale;
    machine_->setVideoBitRates(bitrate);
    qortest::TraceLines::Take();
    QuvCallStateMachine::OnShareWindowChange(share, 1366, 768);
    std::vector<std::string> found;
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& line : LinesWith(qortest::TraceLines::Take(), {id + ",set_send_codec_video,"})) {
        // Cut so that the text begins at ",width=". The checks below then ask for position 0,
        // which means the line must start with the expected values and may go on with others.
        found.push_back(line.substr(line.find(",width=")));
      }
      return !found.empty();
    }));
    return found.empty() ? std::string() : found[0];
  };
  const std::string full = resized(1.0f, 0);
  // With a configured bit rate of 0 the start rate comes from the picture size and frame rate. The
  // minimum is half of it and the maximum one and a half times it.
  const uint32_t start = QuvCallStateMachine::SetVideoCodeStartBitrate(1360, 768, 5);
  EXPECT_EQ(0u, full.find(",width=1360,height=768,maxfps=5,startBitrate=" + std::to_string(start) +
                          ",minBitrate=" + std::to_string(start / 2) + ",maxBitrate=" +
                          std::to_string(start * 3 / 2)))
      << full;
  ASSERT_TRUE(WaitFor([] { return Count() >= 1; }));
  EXPECT_EQ(std::vector<std::string>{"share-size " + id + " nconf77 1366x768"}, Take());
  // Half of 1366x768 is 683x384, and the width comes out as 680; at full scale 1366 became 1360.
  // Both are multiples of 8. The configured rate of 600 is used as it is, with 300 and 900 around
  // it.
  EXPECT_EQ(0u, resized(0.5f, 600).find(",width=680,height=384,maxfps=5,startBitrate=600,minBitrate=300,"
                                         "maxBitrate=900"));
  Take();
  // In this mode the given 1280x720 is used and the application's factor of 0.5 has no effect.
  machine_->setShareScaleMode(1, 1280, 720);
  EXPECT_EQ(0u, resized(0.5f, 600).find(",width=1280,height=720,"));
  machine_->setShareScaleMode(0, 0, 0);
  g_share_scale = 1.0f;
  machine_->setVideoBitRates(0);
  media->QuvML_delete_channel(&share, true);
}

TEST_F(CallMachineEvents, ParticipantsOfAConferenceCallReachTheConferenceService) {
  qortest::CategoryLines lines("Conference");
  const char* id = nullptr;
  ASSERT_EQ(0, makeCall(&id, 1, "nconf77", "", false));
  const std::string callid = id != nullptr ? id : "";
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(callid.c_str()) >= 0; }));
  ASSERT_EQ(0, machine_->setConferenceParticipantCallbackTimeInterVal(500));
  qortest::TraceLines::Take();
  int csrcs[] = {11, 22};
  // The engine reports the talkers as a plain array with a count. The list must show in the trace
  // and be handed on to the conference service together with the call's conference.
  QuvCallStateMachine::AdapterParticipant(csrcs, 2);
  EXPECT_FALSE(LinesWith(qortest::TraceLines::Take(), {"count:2, arrOfCSRCs=[11,22,]"}).empty());
  const std::string text = lines.Text();
  EXPECT_NE(std::string::npos, text.find("GetConfMemberListFromCSRCS, confId=(")) << text;
  EXPECT_NE(std::string::npos, text.find("77), count=(2)")) << text;
}

TEST_F(CallMachineEvents, ASoundCardComingBackRestartsTalkingCalls) {
  const std::string id = Call(0);
  int audio = -1, state = -1;
  OnCallThread([&] {
    vantor::Quvcallsession* s = machine_->FindSession(id);
    audio = s->audioChannel;
    state = s->state;
  });
  // The hook receives the engine's own log of the calls made to it. That shows what the machine
  // asked for without opening a sound device to listen.
  ASSERT_EQ(0, machine_->SetMediaTrace(true, (dir_ / "media.log").c_str(), &callmachinetest::EngineLines::Hook, 0, 10));
  // The engine steps the machine asked for: playout starts (by channel) and
  // recording starts.
  auto steps = [] {
    std::vector<std::string> out;
    for (const auto& line : callmachinetest::EngineLines::Take()) {
      // The engine logs the beginning of a step on a line of its own; taking only those lines
      // counts a step once.
      if (line.find("begin") == std::string::npos) continue;
      const auto playout = line.find("QuvMedia_audio_start_playout");
      if (playout != std::string::npos) {
        const auto at = line.find("channel:", playout);
        // Reads the digits after "channel:", which is 8 characters long, so "channel:12," gives
        // "12". If the line ends with the number, the length wraps to a very large value and
        // substr takes the rest of the line.
        const auto end = at == std::string::npos ? at : line.find_first_not_of("0123456789", at + 8);
        out.push_back("playout " + (at == std::string::npos ? std::string("?") : line.substr(at + 8, end - at - 8)));
      } else if (line.find("QuvMedia_audio_start_record") != std::string::npos) {
        out.push_back("record");
      }
    }
    return out;
  };
  // A call that does not talk yet is left alone.
  callmachinetest::EngineLines::Take();
  QuvCallStateMachine::AdapterSoundCard(0);
  QuvCallStateMachine::AdapterSoundCard(1);
  EXPECT_TRUE(steps().empty());

  // The state is written by hand to spare a whole answer. It is put back at the end, because the
  // call was never really answered and has to be released from its true state.
  OnCallThread([&] { machine_->FindSession(id)->state = vantor::stVoipTalking; });
  struct Row {
    int type;
    std::vector<std::string> expected;
  };
  // Type 0 restarts playout on the call's own channel, type 1 restarts recording, and type 2
  // touches nothing.
  const Row rows[] = {{0, {"playout " + std::to_string(audio)}}, {1, {"record"}}, {2, {}}};
  for (const Row& row : rows) {
    callmachinetest::EngineLines::Take();
    QuvCallStateMachine::AdapterSoundCard(row.type);
    EXPECT_EQ(row.expected, steps()) << row.type;
  }
  OnCallThread([&] { machine_->FindSession(id)->state = state; });
  machine_->SetMediaTrace(false, nullptr, nullptr, 0, 0);
}

// An answer that declines the call's audio (port 0), or whose port is no
// port, ends the call with the SDP error; the application hears of the
// release only, never that the call was answered. A good answer is
// reported answered, as before.
TEST_F(CallMachineEvents, ARefusedAnswerEndsTheCallWithTheSdpErrorAndIsNeverReportedAnswered) {
  struct Row {
    const char* port;
    bool answered;
  };
  // 0 declines the media, 65536 is one above the highest port, and "abc" is no number. The last
  // row is the counter-check that a good port is still accepted.
  const Row rows[] = {{"0", false}, {"65536", false}, {"abc", false}, {"40000", true}};
  // An application that asks about the call when it hears the answer
  // finds it talking.
  std::atomic<int> state_when_answered{-2};
  // Asks for the state from inside the handler, so it sees what an application would see. -2 is
  // neither a state used here nor the -1 of a missing call.
  g_answered_hook.Set([&](const std::string& id) { state_when_answered = machine_->callState(id.c_str()); });
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("audio port \"") + row.port + "\"");
    const std::string id = Call(0);
    Take();
    SessionDesProtocolInner sdp = qorpeer::CallFarEnd::AudioAnswer(40000);
    // Starts from a good answer and changes the port alone, so nothing else can be the cause of a
    // refusal.
    sdp.mutable_audiomedia()->set_port(row.port);
    const std::string frame = AnswerFrame(id, sdp);
    machine_->TcpProtolBufEventReport(frame.data(), static_cast<int>(frame.size()));
    std::vector<std::string> seen;
    // The trailing space ends the id, so an id that merely begins with this one does not match.
    const std::string released = "released " + id + " ";
    auto has = [&](const std::string& prefix) {
      return std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    };
    if (row.answered) {
      ASSERT_TRUE(WaitFor([&] {
        for (auto& s : Take()) seen.push_back(s);
        return has("answered " + id);
      }));
      EXPECT_EQ(vantor::stVoipTalking, state_when_answered.load());
      EXPECT_EQ(vantor::stVoipTalking, machine_->callState(id.c_str()));
      ASSERT_EQ(0, releaseCall(id.c_str(), 0));
    }
    ASSERT_TRUE(WaitFor([&] {
      for (auto& s : Take()) seen.push_back(s);
      return has(released);
    }));
    ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == -1; }));
    if (!row.answered) {
      // Answered would have been reported on the call's thread before
      // the release.
      EXPECT_FALSE(has("answered ")) << ::testing::PrintToString(seen);
      // Reason 171502 is the SDP error, reported from state 10 with event 302.
      EXPECT_TRUE(has(released + "171502 10 302")) << ::testing::PrintToString(seen);
    }
  }
}

// A far end's audio socket on 127.0.0.1: it counts the RTP that arrives.
class RtpSink : public qortest::UdpSink {
 public:
  // True once an RTP packet arrives (the test's time-out bounds the wait).
  bool Receives() {
    // Next returns an empty string when its time runs out, which ends the loop. An RTP packet has
    // at least 12 bytes of header and version 2, so its first byte masked with 0xC0 is 0x80; other
    // datagrams are skipped.
    for (std::string got = Next(std::chrono::minutes(2)); !got.empty(); got = Next(std::chrono::minutes(2))) {
      if (got.size() >= 12 && (static_cast<unsigned char>(got[0]) & 0xC0) == 0x80) return true;
    }
    return false;
  }
};

// Adds the outer length prefix that TcpProtolBufEventReport expects around the ringing message.
std::string AlertingFrame(const std::string& callid, const SessionDesProtocolInner& sdp) {
  return Prefixed(Ringing(callid, &sdp));
}

// Call type 2 starts its audio with the far end's alerting. An early answer
// that declines audio or whose port is no port names nowhere to send it:
// nothing is aimed or sent, the call waits for its final answer, and a good
// one talks. A good early answer's audio reaches the port it names.
TEST_F(CallMachineEvents, AnEarlyAnswerWithoutAnAudioPortStartsNoEarlyMedia) {
  // A microphone to send from; the engine takes its devices when it starts.
  struct Microphones {
    ~Microphones() { devices::SetMicrophones(before); }
    // Saved when the object is built, before the test changes the list, and put back by the
    // destructor on any exit.
    std::vector<devices::AudioDevice> before = devices::Microphones();
  } restore;
  devices::SetMicrophones({devices::AudioDevice{"Tone", "mic-tone", "", 440, 0.5}});
  unInitialize();
  ASSERT_EQ(0, servicecoreInitialize(&table_));
  // The old machine went with the old core. The pointer must be fetched again, and settings made
  // on the old machine, such as the closing states, must be made again on the new one.
  machine_ = vantor::FlatLayerCore()->callStateMachine();
  machine_->setClosingStatesWait(false);
  ASSERT_EQ(0, machine_->SetMediaTrace(true, (dir_ / "media.log").c_str(), &callmachinetest::EngineLines::Hook, 0, 10));
  for (const char* port : {"0", "65536", "abc", ""}) {
    SCOPED_TRACE(std::string("early audio port \"") + port + "\"");
    // Two sinks on different ports, so that early audio and the audio after the final answer
    // cannot be mixed up.
    RtpSink early, final_answer;
    const std::string id = Call(2);
    int audio = -1;
    OnCallThread([&] { audio = machine_->FindSession(id)->audioChannel; });
    callmachinetest::EngineLines::Take();
    SessionDesProtocolInner sdp = qorpeer::CallFarEnd::AudioAnswer(early.port());
    // The last row leaves the port of the early sink in place and is the good case.
    if (port[0] != '\0') sdp.mutable_audiomedia()->set_port(port);
    const std::string alerting = AlertingFrame(id, sdp);
    machine_->TcpProtolBufEventReport(alerting.data(), static_cast<int>(alerting.size()));
    ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == vantor::stOutRecv180WaitCTAnswer; }));
    OnCallThread([] {});  // the alerting's handlers have run
    const std::string channel = "channel:" + std::to_string(audio);
    bool aimed = false, started = false;
    for (const auto& line : callmachinetest::EngineLines::Take()) {
      if (line.find("begin") == std::string::npos || line.find(channel) == std::string::npos) continue;
      // Both engine steps are looked for, limited to this call's channel. A refused port must
      // cause neither, because aiming the channel without sending would already leave a wrong
      // destination behind.
      aimed = aimed || line.find("QuvMedia_audio_set_send_destination") != std::string::npos;
      started = started || line.find("QuvMedia_audio_start_send") != std::string::npos;
    }
    const bool good = port[0] == '\0';
    EXPECT_EQ(good, aimed);
    EXPECT_EQ(good, started);
    if (good) {
      EXPECT_TRUE(early.Receives());
    }
    // A bad early answer does not end the call as a bad final answer does: the final answer may
    // still be good.
    EXPECT_EQ(vantor::stOutRecv180WaitCTAnswer, machine_->callState(id.c_str()));

    const std::string answer = AnswerFrame(id, qorpeer::CallFarEnd::AudioAnswer(final_answer.port()));
    machine_->TcpProtolBufEventReport(answer.data(), static_cast<int>(answer.size()));
    ASSERT_TRUE(WaitFor([&] {
      for (const auto& seen : Take()) {
        if (seen == "answered " + id) return true;
      }
      return false;
    }));
    EXPECT_EQ(vantor::stVoipTalking, machine_->callState(id.c_str()));
    // Audio must reach the new port even when early media already ran to the other one.
    EXPECT_TRUE(final_answer.Receives());
    ASSERT_EQ(0, releaseCall(id.c_str(), 0));
    ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == -1; }));
  }
  machine_->SetMediaTrace(false, nullptr, nullptr, 0, 0);
}

TEST_F(CallMachineEvents, APeerEnginesDigitAndSilenceOnATalkingCall) {
  // Short, so that the silence at the end of the test is noticed soon.
  machine_->setMediaPacketTimeout(2);
  const std::string id = Call(0);
  // A port of its own, apart from the call's default one.
  const int port = qortest::FreeUdpPort();
  ASSERT_GT(port, 0);
  OnCallThread([&] {
    vantor::Quvcallsession* s = machine_->FindSession(id);
    EXPECT_EQ(0, machine_->mediaLayer()->QuvML_set_local_receiver(s->audioChannel, port, port, false));
    // The session's own port must agree with the receiver set above, since the call's later steps
    // read it from here.
    s->m_nAudioPort = static_cast<uint16_t>(port);
  });
  // The far end answers with PCMU and telephone events 106.
  SessionDesProtocolInner sdp = qorpeer::CallFarEnd::AudioAnswer(40000);
  // The payload type must stand both in the format list and in an rtpmap attribute; the attribute
  // says that 106 means telephone events at 8000 Hz.
  sdp.mutable_audiomedia()->add_formats()->set_format("106");
  MediaAttrInner* events = sdp.add_audioattributes();
  events->set_name("rtpmap");
  events->set_payloadtype(106);
  events->set_encodingname("telephone-event");
  events->set_clockrate(8000);
  const std::string frame = AnswerFrame(id, sdp);
  machine_->TcpProtolBufEventReport(frame.data(), static_cast<int>(frame.size()));
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == vantor::stVoipTalking; }));
  Take();

  // The peer engine's channel sends '#' to the call's port.
  int peer = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&peer, false));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(peer, port, "127.0.0.1", 0, port, "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_audio_start_send(peer));
  ASSERT_EQ(0, QuvMedia_send_dtmf(peer, '#'));
  auto dtmf = [] {
    std::vector<std::string> out;
    for (const auto& seen : Take()) {
      if (seen.rfind("dtmf ", 0) == 0) out.push_back(seen);
    }
    return out;
  };
  std::vector<std::string> digits;
  // The digit is collected over several rounds and compared as a whole list, so a repeat arriving
  // in the same round would fail the test.
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& d : dtmf()) digits.push_back(d);
    return !digits.empty();
  }));
  EXPECT_EQ(std::vector<std::string>{"dtmf " + id + " 35"}, digits);
  // Stops the peer's own sending, so that after the packets below nothing more arrives and the
  // time-out can run.
  QuvMedia_audio_stop_send(peer);

  // Voice from the peer (raw PCMU packets with the SSRC the call expects),
  // then nothing more: the engine's packet time-out ends the call.
  uint32_t ssrc = 0;
  OnCallThread([&] { ssrc = machine_->FindSession(id)->m_LocalAudioSSRC; });
  if (ssrc != 0) ssrc |= 0x40;
  for (int i = 0; i < 25; ++i) {
    // A 12-byte RTP header and 160 bytes of PCMU, which is 20 ms at 8000 Hz and matches the pause
    // after each packet. 25 packets make half a second of voice.
    std::vector<uint8_t> rtp(12 + 160, 0xFF);
    rtp[0] = 0x80;
    rtp[1] = 0;
    rtp[2] = static_cast<uint8_t>(i >> 8);
    rtp[3] = static_cast<uint8_t>(i);
    // The timestamp counts samples, 160 for each packet, so packet 3 carries 480. It and the SSRC
    // are written high byte first, as are the two bytes of the sequence number.
    const uint32_t ts = static_cast<uint32_t>(i) * 160;
    for (int b = 0; b < 4; ++b) {
      rtp[4 + b] = static_cast<uint8_t>(ts >> (24 - 8 * b));
      rtp[8 + b] = static_cast<uint8_t>(ssrc >> (24 - 8 * b));
    }
    SendDatagram(static_cast<uint16_t>(port), rtp);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Nothing is taken before the wait: on a busy machine the packet time-out
  // may already have released the call.
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == -1; }));
  std::vector<std::string> released;
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& seen : Take()) {
      if (seen.rfind("released ", 0) == 0) released.push_back(seen);
    }
    return !released.empty();
  }));
  // Only the reason is fixed. The call was talking, so the time-out's own code 171511 is reported
  // and not the 0 of a cancelled call; state and event are left open.
  EXPECT_EQ(0u, released[0].find("released " + id + " 171511 ")) << released[0];
  QuvMedia_delete_channel(&peer, false);
  machine_->setMediaPacketTimeout(20);
}

}  // namespace
