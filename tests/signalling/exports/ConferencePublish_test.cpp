// Publishing the camera and microphone, sharing the screen and showing
// members' video in a class-live conference, at the signalling test server,
// with the media engine's calls read from its trace hook.
#include <cjson/cJSON.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../CategoryLines.h"
#include "QorClient/QorCallbackTables.h"
#include "QuvMedia.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "call/QuvCallStateMachine.h"
#include "exports_fixture.h"
#include "qortest_free_port.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"
#include "serviceConference/serviceConference.h"
#include "win32/window.h"

namespace qortest::exports {
namespace {

// One callback call as recorded. The callbacks differ in shape, so fields are reused: clientno is
// 0 where a callback carries no serial, and reason may hold a packed pair, such as 703 for call
// type 7 with event 3. thread tells whether the callback ran inside the test's own call or
// elsewhere.
struct Report {
  std::string callback;
  uint32_t clientno = 0;
  std::string conf;
  int reason = 0;
  std::string json;
  std::thread::id thread;
};

// These are globals because the callbacks are lambdas without captures, which have no fixture
// pointer to write through. The reports therefore outlive a single test, and SetUp has to clear
// them.
std::mutex g_lock;
std::condition_variable g_changed;
std::vector<Report> g_reports;  // guarded by g_lock

// Runs on whichever thread the callback came on, so the thread id stored is that of the callback.
// The strings are copied, so the caller's pointers need not stay valid. A null pointer becomes
// "(null)", which keeps it apart from an empty string in the checks.
void Note(std::string callback, uint32_t clientno, const char* conf, int reason, const char* json) {
  Report report{std::move(callback), clientno, conf != nullptr ? conf : "(null)", reason,
                json != nullptr ? json : "(null)", std::this_thread::get_id()};
  std::lock_guard<std::mutex> guard(g_lock);
  g_reports.push_back(std::move(report));
  g_changed.notify_all();
}

// Takes the oldest report with this callback name out of the list and leaves the others in place,
// so reports of different kinds may be waited for in an order other than that of arrival. Returns
// false once kWait has passed, and *out is then unchanged.
bool WaitReport(const std::string& callback, Report* out) {
  std::unique_lock<std::mutex> guard(g_lock);
  // The predicate is tried before the first sleep, so a report noted before this call is found
  // too. It also copies and erases, which is sound because it runs with g_lock held.
  return g_changed.wait_for(guard, kWait, [&] {
    for (auto it = g_reports.begin(); it != g_reports.end(); ++it) {
      if (it->callback == callback) {
        *out = *it;
        // Erasing ends the validity of the iterator, so the loop must be left at once.
        g_reports.erase(it);
        return true;
      }
    }
    return false;
  });
}

// Empties the list without waiting. Tests use it to drop reports they don't care about, or at the
// end to show that no report beyond the expected ones has come in.
std::vector<Report> TakeReports() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<Report> out;
  out.swap(g_reports);
  return out;
}

// The engine's trace lines since the last take.
std::mutex g_engineLock;
// Has its own lock, so the engine's trace output and the callback reports don't hold each other
// up.
std::vector<std::string> g_engineLines;  // guarded by g_engineLock

int EngineHook(int, const char* text) {
  std::lock_guard<std::mutex> guard(g_engineLock);
  g_engineLines.emplace_back(text != nullptr ? text : "");
  return 0;
}

// The engine calls among `names`, in order, each with its arguments.
std::vector<std::string> EngineCalls(const std::vector<std::string>& names) {
  // The lines are swapped out under the lock and searched after it, so the hook is blocked just
  // briefly. Lines that match no name are dropped as well: a second call sees only what the engine
  // traced since the first.
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> guard(g_engineLock);
    lines.swap(g_engineLines);
  }
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // The line traced on entry to an engine call has this marker between name and arguments; lines
    // without it are skipped, so a call is counted once. For "QuvMedia_start_capture: begins...
    // capture id:3" the marker is at 23, and the result is "QuvMedia_start_capture capture id:3".
    const size_t begins = line.find(" begins...");
    if (begins == std::string::npos) continue;
    for (const std::string& name : names) {
      // The colon keeps a name from matching a longer one that starts the same way, and the
      // position check keeps a name inside the arguments from counting.
      const size_t at = line.find(name + ":");
      if (at != std::string::npos && at < begins) {
        // 10 is the length of " begins...", so what is appended starts with the blank before the
        // arguments.
        out.push_back(name + line.substr(begins + 10));
        break;
      }
    }
  }
  return out;
}

// A filter for EngineCalls. Its own order has no meaning: the result follows the trace, not this
// list.
const std::vector<std::string> kCaptureCalls = {
    "QuvMedia_connect_capture_device", "QuvMedia_disconnect_capture_device", "QuvMedia_allocate_capture_file",
    "QuvMedia_start_capture",          "QuvMedia_stop_capture",              "QuvMedia_release_capture_device"};
const std::vector<std::string> kSendCalls = {"QuvMedia_video_start_send", "QuvMedia_video_stop_send",
                                             "QuvMedia_audio_start_send", "QuvMedia_audio_stop_send"};

// The tests act directly on the conference service and the call machine, and often play the
// server's answer by calling ManageConferenceResp with the serial of a request. The callback table
// is global, so the fixture saves it before a test changes it and puts it back afterwards.
class ConferenceMediaOpsTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    saved_ = vantor::g_conference_cbInterface;
    // Drops what an earlier test left in the global list.
    TakeReports();
  }
  void TearDown() override {
    // The hook is taken off first, while the rest of the fixture is still up.
    QuvMedia_un_trace();
    vantor::g_conference_cbInterface = saved_;
    ExportsTest::TearDown();
  }
  // Connected; the server answers no conference request.
  void Connect() {
    // 30 is the message kind ConferenceFrames counts as conference requests. With the server
    // silent, a test chooses the status, body and order of each answer itself. The rule is set
    // before connecting, so that no request can be answered ahead of it.
    qorpeer::AnswerRule rule;
    rule.kind = qorpeer::AnswerRule::Kind::kSilence;
    server_.SetRule(30, rule);
    InitializeConnected();
    // A reference to the global table, so the assignments take effect at once. Tests that need
    // further callbacks add them after Connect.
    auto& app = vantor::g_conference_cbInterface;
    app.onClassLiveErrorOther = [](const char* id, int r, const char* j) { Note("error", 0, id, r, j); };
    app.onConferenceStopPublishVoice = [](uint32_t c, const char* id, int r, const char* j) {
      Note("stopVoice", c, id, r, j);
    };
    app.onGetConferenceRecordList = [](uint32_t c, const char* id, int r, const char* j) {
      Note("recordList", c, id, r, j);
    };
    app.onConferenceStartScreenSharing = [](uint32_t c, const char* id, int r, const char* j) {
      Note("startShare", c, id, r, j);
    };
    app.onConferenceStopScreenSharing = [](uint32_t c, const char* id, int r, const char* j) {
      Note("stopShare", c, id, r, j);
    };
    app.onMemberQuitConference = [](uint32_t c, const char* id, int r, const char* j) { Note("quit", c, id, r, j); };
    app.onConferenceParticipant = [](const char* id, const char* j) { Note("participant", 0, id, 0, j); };
    // This callback names no conference. The notification type goes into reason, and conf stays
    // empty.
    app.onReceivedConferenceNotification = [](int var, const char* j) { Note("notification", 0, "", var, j); };
    // Packs two numbers into reason: call type 7 and event 3 give 7 * 100 + 3 = 703.
    app.onReceivedThreePartNotification = [](const char* id, int callType, int event) {
      Note("floor", 0, id, callType * 100 + event, "");
    };
    // Message type and result share reason: type 2 with result 404 gives 2404. The two can be told
    // apart as long as the result is from 0 to 999.
    app.onAgoraLiveCallBack = [](uint32_t c, int msgType, int r, const char* j) { Note("agora", c, "", msgType * 1000 + r, j); };
    ASSERT_EQ(0, QuvMedia_set_trace((exeDir_.path() + "/media.log").c_str(), &EngineHook, 19, 0));
    // With no names to look for, this returns nothing and just throws away the lines traced so
    // far, so a test's first EngineCalls starts from an empty list.
    EngineCalls({});
  }
  vantor::QorserviceConference* conf() { return core()->conference(); }
  vantor::QuvCallStateMachine* machine() { return core()->callStateMachine(); }

  // Puts a record straight into the conference map, as if a join had been completed, without
  // sending a request. The tests use callStat 11 for a conference in media and 10 for one joined
  // but off stage. A second call with the same id replaces the record, which is how a test changes
  // its state, call or permission.
  void Joined(const char* confId, int callStat, const std::string& callId = "", int permission = -1) {
    vantor::ConfIdInfo info;
    vantor::CopyField(info.confId, confId);
    vantor::CopyField(info.callId, callId.c_str());
    info.callStat = callStat;
    // A set of bits: 1 audio, 2 camera, 4 screen share, as the notification test shows. The
    // default of -1 has every bit set, so a test that names no permission is not refused for lack
    // of one.
    info.mediaPermission = permission;
    conf()->ConfIdInfoMapInsert(confId, info);
  }
  // Places an outgoing call to "nconf" plus the conference id and returns the call's id. It does
  // not wait for an answer, so the call counts as placed but not answered.
  std::string PlaceCall(const char* confId) {
    const char* id = nullptr;
    core()->parlix_makeCall(&id, 1, (std::string("nconf") + confId).c_str(), 1, nullptr, confId, false, 2);
    // Copied into a string at once, so that the result does not depend on how long the pointer
    // stays valid.
    const std::string callId = id;
    // The machine learns of the call on its own thread, and callState gives -1 until then. The
    // check is an EXPECT because an ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(callId.c_str()) != -1; }, kWait));
    return callId;
  }
  // Gives -1 while the current session has no video channel, so callers can poll it until the
  // channel is there.
  int VideoChannel() {
    int channel = -1;
    machine()->CurrentSessionVideo(&channel, nullptr);
    return channel;
  }
  // The conference request the server got under `serial`: path, type, body.
  struct Sent {
    std::string path;
    uint32_t type = 0;
    std::string body;
    std::string router;
  };
  // Unwraps a request layer by layer: the frame with the router, a length-prefixed wrapper with
  // the message type, then the request with its path and its Base64 JSON body. If the server did
  // not get the serial, the result is empty with type 0, and the caller's comparisons fail on
  // that.
  Sent Request(uint32_t serial) {
    Sent sent;
    MsgLiteInner frame;
    if (!ServerGot(serial, &frame)) return sent;
    sent.router = frame.protorouter();
    comm::MsgDataInner wrapper;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &wrapper));
    sent.type = wrapper.msgtype();
    ConferenceMessageInner request;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &request));
    sent.path = request.path();
    std::string text;
    EXPECT_TRUE(vantor::proto::Base64Decode(request.content(), &text));
    // Key order kept, white space dropped.
    std::unique_ptr<cJSON, void (*)(cJSON*)> parsed(cJSON_Parse(text.c_str()), cJSON_Delete);
    // The printed text comes from cJSON's allocator, so cJSON_free has to release it. The null
    // check covers a body that did not parse.
    std::unique_ptr<char, void (*)(void*)> compact(parsed ? cJSON_PrintUnformatted(parsed.get()) : nullptr,
                                                   cJSON_free);
    // A body that is not JSON is handed back as it came, so a failing comparison shows the real
    // text.
    sent.body = compact ? compact.get() : text;
    return sent;
  }
  // Counts the conference requests the server has received so far. Tests take the number before a
  // step and compare it afterwards to show that the step sent nothing, or exactly one request.
  size_t ConferenceFrames() const {
    size_t n = 0;
    for (const auto& m : server_.Received()) n += m.prototype() == 30 ? 1 : 0;
    return n;
  }
  bool CameraEnabled() {
    bool on = false;
    machine()->getLocalCamera(&on);
    return on;
  }
  bool ShareOn() {
    bool on = false;
    machine()->getLocalShareDevice(&on);
    return on;
  }
  // A one-frame 16x16 picture for the still-picture device.
  std::string Picture() {
    const std::string path = exeDir_.path() + "/still.y4m";
    // Binary mode matters on Windows: text mode would write each newline as two bytes and change
    // the header lines.
    std::ofstream out(path, std::ios::binary);
    // In 4:2:0 a 16x16 frame has 256 luma bytes and two chroma planes of 64 each, 384 in all,
    // which is 16 * 16 * 3 / 2. The value 0x80 throughout makes the picture a plain grey.
    out << "YUV4MPEG2 W16 H16 F15:1 C420\nFRAME\n" << std::string(16 * 16 * 3 / 2, '\x80');
    return path;
  }

  // Puts a member into the map under "confId_memberId", for example "v1_m1", with fixed local
  // addresses and ports. An SSRC of 0 means the member has none, which leads a video request to
  // the address form. The version matters too: with version 0 the request for video does not ask
  // the server.
  void Member(const char* confId, const char* memberId, const char* prefix, uint32_t videoSsrc, uint32_t shareSsrc,
              int version = 0) {
    vantor::ConfMemberInfo member;
    vantor::CopyField(member.confId, confId);
    vantor::CopyField(member.memberId, memberId);
    vantor::CopyField(member.voipPrefix, prefix);
    vantor::CopyField(member.videoAddress, "127.0.0.1");
    vantor::CopyField(member.shareAddress, "127.0.0.1");
    vantor::CopyField(member.videoCodec, "H264");
    member.videoPort = 5004;
    member.sharePort = 5006;
    member.videoSSRC = videoSsrc;
    member.shareSSRC = shareSsrc;
    member.memberIdType = 2;
    member.version = version;
    conf()->ConfMemberInfoMapInsert(std::string(confId) + "_" + memberId, member);
  }
  static HWND MakeWindow() {
    // A static local runs the registration once per process. Registering the same class name a
    // second time would fail, and the windows made later need the class to exist.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = L"conftest";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // Created without WS_VISIBLE, so nothing appears on the screen. The caller owns the window and
    // destroys it.
    return CreateWindowExW(0, L"conftest", L"member", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  }

  vantor::QorConferenceCallbacks saved_{};
};

// Follows one camera through the cases that decide what a start or stop does: not joined, joined
// with a call, stopped with a still picture on the channel, and started again. Each part relies on
// the state the part before it left behind.
TEST_F(ConferenceMediaOpsTest, CameraPublishingInEachSituation) {
  Connect();
  auto* c = conf();
  const size_t before = ConferenceFrames();
  // Not joined: only the wish.
  uint32_t serial = 0;
  // The stop comes before the start because enableLocalVideo is true to begin with; the other way
  // round, the first call would change nothing that could be seen.
  EXPECT_EQ(0, c->AsynConferenceStopPublishVideo(&serial, "c1", 0));
  EXPECT_FALSE(c->publishFlagsForTest().enableLocalVideo);
  EXPECT_FALSE(CameraEnabled());
  EXPECT_EQ(0, c->AsynConferenceStartPublishVideo(&serial, "c1", 0));
  EXPECT_TRUE(c->publishFlagsForTest().enableLocalVideo);
  EXPECT_TRUE(CameraEnabled());
  // An empty id is looked up like any other: not joined.
  EXPECT_EQ(0, c->AsynConferenceStopPublishVideo(&serial, "", 0));
  EXPECT_FALSE(c->publishFlagsForTest().enableLocalVideo);
  EXPECT_EQ(0, c->AsynConferenceStartPublishVideo(&serial, "", 0));
  EXPECT_EQ(before, ConferenceFrames());
  // No request was made, so the serial was never filled in.
  EXPECT_EQ(0u, serial);
  // The camera flag changed above, yet no capture device was touched.
  EXPECT_TRUE(EngineCalls(kCaptureCalls).empty());

  // Joined, the media call placed but not answered: the media path all the
  // same, on the record's call.
  ASSERT_EQ(0, machine()->setCaptureSource(0, Picture().c_str()));
  const std::string call = PlaceCall("c1");
  Joined("c1", 10, call);
  // The session opens its channels in its first state's entry, on the
  // machine's thread.
  int channel = -1;
  // The predicate stores each polled value in channel, so the number used in the checks below is
  // the one that ended the wait.
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return (channel = VideoChannel()) >= 0; }, kWait));
  // Cleared by hand, so that finding it true after the start shows that the start set it.
  machine()->m_bConnectCameraToChannel = false;
  uint32_t start = 0;
  ASSERT_EQ(0, c->AsynConferenceStartPublishVideo(&start, "c1", 0));
  EXPECT_TRUE(machine()->m_bConnectCameraToChannel.load());
  EXPECT_TRUE(CameraEnabled());
  const Sent started = Request(start);
  EXPECT_EQ("/REST/Conference/MediaControl/StartPublishVideo?source=SDK", started.path);
  EXPECT_EQ(9u, started.type);
  EXPECT_EQ(R"({"confId":"c1"})", started.body);
  EXPECT_EQ("c1", started.router);
  std::vector<std::string> calls = EngineCalls(kCaptureCalls);
  ASSERT_FALSE(calls.empty());
  // The connect has to be the last capture call, since it is what puts the camera on the channel.
  EXPECT_NE(std::string::npos, calls.back().find("QuvMedia_connect_capture_device"));
  EXPECT_NE(std::string::npos, calls.back().find("channel:" + std::to_string(channel)));

  // Stopping it: capture off the channel, the still picture in its place.
  uint32_t stop = 0;
  ASSERT_EQ(0, c->AsynConferenceStopPublishVideo(&stop, "c1", 0));
  const Sent stopped = Request(stop);
  EXPECT_EQ("/REST/Conference/MediaControl/StopPublishVideo?source=SDK", stopped.path);
  EXPECT_EQ(10u, stopped.type);
  EXPECT_EQ(R"({"confId":"c1"})", stopped.body);
  EXPECT_FALSE(machine()->m_bConnectCameraToChannel.load());
  EXPECT_FALSE(CameraEnabled());
  EXPECT_FALSE(c->publishFlagsForTest().localCameraOpened);
  EXPECT_TRUE(c->publishFlagsForTest().enableLocalVideo);  // only the not-joined case writes it
  // The id of the capture device made for the still picture. It is part of the engine calls
  // expected below, and is -1 when there is no picture.
  const int image = machine()->imageDeviceId();
  ASSERT_GE(image, 0);
  calls = EngineCalls(kCaptureCalls);
  const std::string ch = "channel:" + std::to_string(channel);
  std::vector<std::string> wanted = {
      "QuvMedia_disconnect_capture_device " + ch, "QuvMedia_allocate_capture_file",
      "QuvMedia_connect_capture_device capture id:" + std::to_string(image) + ", " + ch,
      "QuvMedia_start_capture"};
  // Checks an order, not an exact list: at moves on when a line begins with the next wanted entry,
  // and other calls may stand in between. If at reaches the size of wanted, all entries occurred
  // in that order.
  size_t at = 0;
  for (const std::string& call_line : calls) {
    if (at < wanted.size() && call_line.find(wanted[at]) == 0) ++at;
  }
  EXPECT_EQ(wanted.size(), at) << ::testing::PrintToString(calls);

  // Starting again takes the picture down before the camera goes back.
  ASSERT_EQ(0, c->AsynConferenceStartPublishVideo(&start, "c1", 0));
  EXPECT_EQ(-1, machine()->imageDeviceId());
  calls = EngineCalls(kCaptureCalls);
  // The picture's device is stopped, taken off the channel and released, and then the camera is
  // connected. A camera connected any earlier would leave this match incomplete.
  wanted = {"QuvMedia_stop_capture capture id:" + std::to_string(image), "QuvMedia_disconnect_capture_device " + ch,
            "QuvMedia_release_capture_device", "QuvMedia_connect_capture_device"};
  at = 0;
  for (const std::string& call_line : calls) {
    if (at < wanted.size() && call_line.find(wanted[at]) == 0) ++at;
  }
  EXPECT_EQ(wanted.size(), at) << ::testing::PrintToString(calls);
}

// A mute or unmute in media reaches the engine and the server when it changes the send state, and
// otherwise does nothing but return 0. Off stage the wish is stored and applied when the call is
// answered.
TEST_F(ConferenceMediaOpsTest, MutingSendsOnlyOnAChange) {
  Connect();
  auto* c = conf();
  const std::string call = PlaceCall("c2");
  Joined("c2", 11, call);
  // Marks both streams as being sent, so that the first mute in the table is a real change.
  c->SetSendStoppedForTest(false, false);
  struct Row {
    const char* name;
    bool video;
    bool mute;
    uint32_t type;  // 0: nothing sent
    const char* engine;
  };
  // The rows run in order, each from the state the one before left. "mute video again" finds the
  // video already stopped, so it expects type 0: no serial, no frame and no engine call. Moving a
  // row changes what the next ones must expect.
  const Row rows[] = {
      {"mute video", true, true, 14, "QuvMedia_video_stop_send"},
      {"mute video again", true, true, 0, nullptr},
      {"unmute video", true, false, 13, "QuvMedia_video_start_send"},
      {"unmute video again", true, false, 0, nullptr},
      {"mute audio", false, true, 16, "QuvMedia_audio_stop_send"},
      {"unmute audio", false, false, 15, "QuvMedia_audio_start_send"},
      {"unmute audio again", false, false, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = ConferenceFrames();
    uint32_t serial = 0;
    const int ret = row.video ? c->AysnConferenceMuteLocalVideo(&serial, "c2", row.mute)
                              : c->AsynConferenceMuteLocalAudio(&serial, "c2", row.mute);
    EXPECT_EQ(0, ret);
    const auto flags = c->publishFlagsForTest();
    EXPECT_EQ(row.mute, row.video ? flags.localVideoSendStopped : flags.localAudioSendStopped);
    EXPECT_FALSE(flags.muteLocalVideo);  // in media only the send-stopped flags change
    EXPECT_FALSE(flags.muteLocalAudio);
    const std::vector<std::string> calls = EngineCalls(kSendCalls);
    if (row.type == 0) {
      EXPECT_EQ(0u, serial);
      EXPECT_EQ(before, ConferenceFrames());
      EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
      continue;
    }
    const Sent sent = Request(serial);
    EXPECT_EQ(row.type, sent.type);
    // Mute and unmute share path and body, so the message type is what tells them apart: 14 and 13
    // for video, 16 and 15 for audio.
    EXPECT_EQ(row.video ? "/REST/Conference/MediaControl/MuteVideo?source=SDK"
                        : "/REST/Conference/MediaControl/MuteAudio?source=SDK",
              sent.path);
    EXPECT_EQ(R"({"confId":"c2"})", sent.body);
    ASSERT_EQ(1u, calls.size()) << ::testing::PrintToString(calls);
    // A position of 0 means the line begins with the expected engine function; its arguments are
    // not compared.
    EXPECT_EQ(0u, calls[0].find(row.engine));
  }

  // Off stage the wish waits for the answered call: audio stays stopped.
  c->ConfIdInfoMapSetCallStat("c2", 10);
  const size_t before = ConferenceFrames();
  uint32_t serial = 0;
  EXPECT_EQ(0, c->AsynConferenceMuteLocalAudio(&serial, "c2", 1));
  EXPECT_EQ(0, c->AysnConferenceMuteLocalVideo(&serial, "nowhere", 0));
  EXPECT_EQ(before, ConferenceFrames());
  EXPECT_TRUE(c->publishFlagsForTest().muteLocalAudio);
  // Answering the call applies the stored wishes: the audio mute stops the sending, while the
  // video, which nobody asked to mute, goes on.
  c->ProcessCallAnswered(call.c_str());
  EXPECT_TRUE(c->localAudioSendStopped());
  EXPECT_FALSE(c->localVideoSendStopped());
  const std::vector<std::string> calls = EngineCalls(kSendCalls);
  for (const std::string& line : calls) EXPECT_EQ(std::string::npos, line.find("audio_start_send")) << line;
}

// An unmute in media names the publish signal in the category log too,
// after the step that begins publishing.
TEST_F(ConferenceMediaOpsTest, UnmutingInMediaNamesThePublishSignalInTheCategoryLog) {
  Connect();
  auto* c = conf();
  const std::string call = PlaceCall("c6");
  Joined("c6", 11, call);
  // Both streams start as stopped, so each unmute below is a change and gets logged.
  c->SetSendStoppedForTest(true, true);
  qortest::CategoryLines category("Conference");
  uint32_t serial = 0;
  ASSERT_EQ(0, c->AysnConferenceMuteLocalVideo(&serial, "c6", 0));
  // The assignment yields the variable itself, so its address can be passed. This resets the
  // serial within the call, and a value found later must come from this request.
  ASSERT_EQ(0, c->AsynConferenceMuteLocalAudio(&(serial = 0), "c6", 0));
  const std::string text = category.Text();
  size_t at = 0;
  for (const char* line : {"State: Not publishing video (c6), begin publish video", "Send publish video signal (c6)",
                           "State: Not publishing audio (c6), begin publish audio", "Send publish audio signal (c6)"}) {
    // The search starts at the previous hit, so the lines must appear in the listed order, with
    // others allowed between them.
    const size_t found = text.find(line, at);
    ASSERT_NE(std::string::npos, found) << line << "\n" << text;
    at = found;
  }
}

// The microphone depends on the stage, unlike the camera: with callStat 10 a start or stop just
// records the wish, and with 11 it switches the microphone and sends a request.
TEST_F(ConferenceMediaOpsTest, MicrophoneOnAndOffStage) {
  Connect();
  auto* c = conf();
  const size_t before = ConferenceFrames();
  uint32_t serial = 0;
  // Not joined, then joined off stage: only the wish.
  EXPECT_EQ(0, c->AsynConferenceStopPublishVoice(&serial, "c3", 1));
  EXPECT_FALSE(c->publishFlagsForTest().enableLocalAudio);
  EXPECT_EQ(0, c->AsynConferenceStartPublishVoice(&serial, "c3", 1));
  EXPECT_TRUE(c->publishFlagsForTest().enableLocalAudio);
  Joined("c3", 10);
  EXPECT_EQ(0, c->AsynConferenceStopPublishVoice(&serial, "c3", 1));
  EXPECT_FALSE(c->publishFlagsForTest().enableLocalAudio);
  EXPECT_EQ(before, ConferenceFrames());

  // In media: the microphone follows and the server is told.
  const std::string call = PlaceCall("c3");
  Joined("c3", 11, call);
  // Muted by hand first, so that getMuteStatus turning false shows that the start opened the
  // microphone.
  machine()->setMute(true);
  uint32_t start = 0;
  ASSERT_EQ(0, c->AsynConferenceStartPublishVoice(&start, "c3", 1));
  EXPECT_FALSE(machine()->getMuteStatus());
  EXPECT_TRUE(c->publishFlagsForTest().localMicOpened);
  Sent sent = Request(start);
  EXPECT_EQ("/REST/Conference/MediaControl/StartPublishVoice?source=SDK", sent.path);
  EXPECT_EQ(7u, sent.type);
  EXPECT_EQ(R"({"confId":"c3","exclusively":1,"voiceChannel":0})", sent.body);
  // A failed start is reported; the microphone stays open.
  c->ManageConferenceResp(start, 200, R"({"statusCode":"404"})");
  Report report;
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("c3", report.conf);
  // The answer came with status 200, but its body says "404", and the body's statusCode is what
  // gets reported.
  EXPECT_EQ(404, report.reason);
  EXPECT_FALSE(machine()->getMuteStatus());
  uint32_t stop = 0;
  ASSERT_EQ(0, c->AsynConferenceStopPublishVoice(&stop, "c3", 1));
  EXPECT_TRUE(machine()->getMuteStatus());
  EXPECT_FALSE(c->publishFlagsForTest().localMicOpened);
  sent = Request(stop);
  EXPECT_EQ("/REST/Conference/MediaControl/StopPublishVoice?source=SDK", sent.path);
  EXPECT_EQ(8u, sent.type);
  EXPECT_EQ(R"({"confId":"c3","exclusively":1})", sent.body);
  // The stop's answer reaches the application whatever it says.
  c->ManageConferenceResp(stop, 500, R"({"e":1})");
  ASSERT_TRUE(WaitReport("stopVoice", &report));
  EXPECT_EQ(stop, report.clientno);
  EXPECT_EQ("c3", report.conf);
  EXPECT_EQ(500, report.reason);
  EXPECT_EQ(R"({"e":1})", report.json);
  // An "exclusively" value of -1 leaves the key out of the body, where 1 sends it.
  ASSERT_EQ(0, c->AsynConferenceStopPublishVoice(&(stop = 0), "c3", -1));
  EXPECT_EQ(R"({"confId":"c3"})", Request(stop).body);
  c->ManageConferenceResp(stop, 200, R"({"statusCode":"000000"})");
  ASSERT_TRUE(WaitReport("stopVoice", &report));
  // A statusCode of "000000" means success, so the 200 of the answer itself stays the reported
  // result.
  EXPECT_EQ(200, report.reason);
}

// Separates two kinds of missing id. Null is refused with 171550 before any flag changes. An empty
// string goes on to the lookup, finds no joined conference, and so returns 0 and records the wish.
TEST_F(ConferenceMediaOpsTest, NullIdsAreRefusedAndEmptyOnesAreNotJoined) {
  Connect();
  auto* c = conf();
  uint32_t serial = 0;
  EXPECT_EQ(171550, c->AsynConferenceStartPublishVideo(&serial, nullptr, 0));
  EXPECT_EQ(171550, c->AsynConferenceStopPublishVideo(&serial, nullptr, 0));
  EXPECT_EQ(171550, c->AysnConferenceMuteLocalVideo(&serial, nullptr, 1));
  EXPECT_EQ(171550, c->AsynConferenceMuteLocalAudio(&serial, nullptr, 1));
  EXPECT_EQ(171550, c->AsynConferenceStartPublishVoice(&serial, nullptr, 1));
  EXPECT_EQ(171550, c->AsynConferenceStopPublishVoice(&serial, nullptr, 1));
  const auto untouched = c->publishFlagsForTest();
  // Shows the starting values as well: both publish flags begin as true and both mute flags as
  // false.
  EXPECT_TRUE(untouched.enableLocalVideo && untouched.enableLocalAudio);
  EXPECT_FALSE(untouched.muteLocalVideo || untouched.muteLocalAudio);
  EXPECT_EQ(0, c->AysnConferenceMuteLocalVideo(&serial, "", 1));
  EXPECT_EQ(0, c->AsynConferenceMuteLocalAudio(&serial, "", 1));
  EXPECT_EQ(0, c->AsynConferenceStopPublishVoice(&serial, "", 1));
  const auto flags = c->publishFlagsForTest();
  EXPECT_TRUE(flags.muteLocalVideo && flags.muteLocalAudio);
  EXPECT_FALSE(flags.enableLocalAudio);
  // Neither the refusals nor the calls with an empty id made a request, so the one serial shared
  // by all of them was never set.
  EXPECT_EQ(0u, serial);
}

TEST_F(ConferenceMediaOpsTest, CameraAnswers) {
  Connect();
  auto* c = conf();
  const std::string call = PlaceCall("c4");
  Joined("c4", 11, call);
  // Created ahead of the start, so that the lines of its first steps are captured as well.
  qortest::CategoryLines category("Conference");
  uint32_t start = 0;
  ASSERT_EQ(0, c->AsynConferenceStartPublishVideo(&start, "c4", 0));
  ASSERT_TRUE(CameraEnabled());
  // Each step of the start in media has its line in the category log too,
  // in the steps' order.
  {
    const std::string text = category.Text();
    size_t at = 0;
    for (const char* line : {"State: In conference (c4)", "State: In media (c4), broadcaster",
                             "Start open local camera", "Send open camera signal (c4)"}) {
      const size_t found = text.find(line, at);
      ASSERT_NE(std::string::npos, found) << line << "\n" << text;
      at = found;
    }
  }
  // A failed start closes the camera of the call and is reported.
  c->ManageConferenceResp(start, 200, R"({"statusCode":"403"})");
  Report report;
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("c4", report.conf);
  EXPECT_EQ(403, report.reason);
  EXPECT_EQ(R"({"statusCode":"403"})", report.json);
  EXPECT_FALSE(CameraEnabled());
  // For a conference left meanwhile: no conference id, no camera touched.
  ASSERT_EQ(0, c->AsynConferenceStartPublishVideo(&(start = 0), "c4", 0));
  ASSERT_TRUE(CameraEnabled());
  // Erased between request and answer, as when the conference is left while the start is still
  // open. The answer then finds no record: the error goes out with an empty id, and the camera
  // keeps its state.
  c->ConfIdInfoMapErase("c4");
  c->ManageConferenceResp(start, 500, "");
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("", report.conf);
  EXPECT_EQ(500, report.reason);
  EXPECT_TRUE(CameraEnabled());
  // The stop answer names the conference kind in the category log.
  c->onAsynConferenceStopPublishVideo(9, "c4", 200, "{}");
  EXPECT_TRUE(category.Has("onAsynConferenceStopPublishVideo, confType is CONF_TYPE_CLASS_LIVE"));
}

// A quit waits for the answer to the open stop of the camera. The test shows that a failed answer
// ends this wait just as a good one would, and that the failure is still reported to the
// application.
TEST_F(ConferenceMediaOpsTest, AFailedStopOfTheCameraStillEndsAQuitsWait) {
  Connect();
  auto* c = conf();
  const std::string call = PlaceCall("c5");
  Joined("c5", 11, call);
  {
    uint32_t join = 0;  // makes c5 the current conference
    // Registers a join under a new serial without sending it, so that the answer on the next line
    // has a request to belong to.
    c->RegisterRequestSerial(&join, 3, "c5", nullptr, true, 1, vantor::ConfRequest::kMemberJoin);
    c->ManageConferenceResp(join, 200, R"({"a":1})");
    // Inserted again, so that after the join answer the record has call state 11 and the placed
    // call, whatever the answer did to it.
    Joined("c5", 11, call);
  }
  uint32_t stop = 0;
  ASSERT_EQ(0, c->AsynConferenceStopPublishVideo(&stop, "c5", 0));
  vantor::ConferenceTimings timings;
  // Ten minutes: if the answer did not end the wait, the join of the thread below would hang
  // instead of passing by chance.
  timings.stopLiveWaitMs = 600000;  // only an answer ends this wait
  timings.quitReleaseWaitMs = 100;
  c->SetTimingsForTest(timings);
  // Clears older trace lines, so the line waited for below can only come from the quit.
  qortest::TraceLines::Take();
  // Not a result the quit is expected to give, so a 0 later proves that it returned.
  int quit = -99;
  // The quit blocks until the stop is answered, so it needs a thread of its own while this one
  // delivers the answer. Joining the thread before reading quit is what makes the plain int fit
  // for use here.
  std::thread quitting([&] {
    uint32_t serial = 0;
    quit = c->AsynMemberQuitConference(&serial, "c5", nullptr);
  });
  // The quit has asked for the end of the live stream and waits.
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] { return AnyLineHas(qortest::TraceLines::Take(), "Relase Media Signal And Release Remote Video"); }, kWait));
  // Sent after the quit is known to be waiting; an earlier answer would not test the wait at all.
  c->ManageConferenceResp(stop, 500, "{}");
  quitting.join();
  EXPECT_EQ(0, quit);
  Report report;
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("c5", report.conf);
  EXPECT_EQ(500, report.reason);
  // The application gets this set text, not the "{}" the server answered with.
  EXPECT_EQ("Internal Error, Stop PublishVideo", report.json);
}

// Fetching the record list and unmuting the audio both use message type 15, so the type cannot
// tell their answers apart. The answers are given in the reverse order of the requests, and each
// must still reach the handler of its own serial.
TEST_F(ConferenceMediaOpsTest, AnswersFollowTheirOwnRequestsOnASharedType) {
  Connect();
  auto* c = conf();
  const std::string call = PlaceCall("c6");
  Joined("c6", 11, call);
  // Without a stopped stream the unmute would be no change and would send no request.
  c->SetSendStoppedForTest(true, true);
  uint32_t list = 0, unmute = 0;
  ASSERT_EQ(0, c->AsynGetConferenceRecordList(&list, "c6", 0, 1, 10));
  ASSERT_EQ(0, c->AsynConferenceMuteLocalAudio(&unmute, "c6", 0));
  EXPECT_EQ(15u, Request(list).type);
  EXPECT_EQ(15u, Request(unmute).type);
  c->ManageConferenceResp(unmute, 500, R"({"u":1})");
  c->ManageConferenceResp(list, 200, R"({"l":1})");
  Report report;
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ(R"({"u":1})", report.json);
  ASSERT_TRUE(WaitReport("recordList", &report));
  EXPECT_EQ(list, report.clientno);
  EXPECT_EQ(R"({"l":1})", report.json);
  // Neither answer was also reported through the other request's callback.
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(ConferenceMediaOpsTest, ScreenSharing) {
  Connect();
  auto* c = conf();
  vantor::ConferenceTimings timings;
  // Shortens the delay before a local answer, which keeps the waits below short.
  timings.localAnswerDelayMs = 50;
  c->SetTimingsForTest(timings);
  const size_t before = ConferenceFrames();

  // An id beginning with '0': the current call's share, a local answer.
  uint32_t serial = 0;
  ASSERT_EQ(0, c->AsynConferenceStartScreenSharing(&serial, "0abc"));
  EXPECT_NE(0u, serial);
  EXPECT_TRUE(ShareOn());
  // No request was registered for the serial, though it is not 0: the answer is made locally, and
  // the server is not involved.
  EXPECT_EQ(vantor::kConfMapNotFound, c->SerialNumberInfoMapFind(serial, nullptr));
  Report report;
  ASSERT_TRUE(WaitReport("startShare", &report));
  EXPECT_EQ(serial, report.clientno);
  EXPECT_EQ("0abc", report.conf);
  EXPECT_EQ(200, report.reason);
  EXPECT_EQ("", report.json);
  // The report comes on another thread, not from within the start call, so an application must be
  // ready for it there.
  EXPECT_NE(std::this_thread::get_id(), report.thread);
  // Its stop mirrors it.
  uint32_t stop = 0;
  ASSERT_EQ(0, c->AsynConferenceStopScreenSharing(&stop, "0abc"));
  EXPECT_FALSE(ShareOn());
  ASSERT_TRUE(WaitReport("stopShare", &report));
  EXPECT_EQ(stop, report.clientno);
  EXPECT_EQ("0abc", report.conf);
  EXPECT_EQ(200, report.reason);

  struct Refusal {
    const char* id;
    int result;
  };
  // Permission 3 has the audio and camera bits but not the share bit 4, so c7 is joined and yet
  // may not share.
  Joined("c7", 11, "", 3);
  // Three kinds of refusal: 171550 for null, the empty id and "012", although "0abc" was accepted
  // above; 171552 for c9, which is not joined; 171554 for c7, which lacks the permission.
  const Refusal refusals[] = {{nullptr, 171550}, {"", 171550}, {"012", 171550}, {"c9", 171552}, {"c7", 171554}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.id != nullptr ? r.id : "null");
    EXPECT_EQ(r.result, c->AsynConferenceStartScreenSharing(&(serial = 0), r.id));
    EXPECT_FALSE(ShareOn());
  }
  EXPECT_EQ(171550, c->AsynConferenceStopScreenSharing(&serial, "012"));
  EXPECT_EQ(171552, c->AsynConferenceStopScreenSharing(&serial, "c9"));
  // Covers both halves so far: neither the local answers nor the refusals sent anything to the
  // server.
  EXPECT_EQ(before, ConferenceFrames());
  EXPECT_TRUE(TakeReports().empty());

  // A joined conference allowed to share: a 403 takes the share down again.
  const std::string call = PlaceCall("c8");
  Joined("c8", 11, call, 4);
  uint32_t start = 0;
  ASSERT_EQ(0, c->AsynConferenceStartScreenSharing(&start, "c8"));
  EXPECT_TRUE(ShareOn());
  Sent sent = Request(start);
  EXPECT_EQ("/REST/Conference/MediaControl/StartScreenSharing?source=SDK", sent.path);
  EXPECT_EQ(65u, sent.type);
  EXPECT_EQ(R"({"confId":"c8"})", sent.body);
  c->ManageConferenceResp(start, 403, "{}");
  // A failed start of sharing is reported through its own callback, not through the general error
  // callback that a failed camera start uses.
  ASSERT_TRUE(WaitReport("startShare", &report));
  EXPECT_EQ(start, report.clientno);
  EXPECT_EQ(403, report.reason);
  EXPECT_FALSE(ShareOn());
  // Stopping needs no permission.
  Joined("c8", 11, call, 0);
  // With permission 0, c8 itself can no longer start a share. This one is begun through a local
  // id, so that the stop below has something to switch off.
  ASSERT_EQ(0, c->AsynConferenceStartScreenSharing(&(start = 0), "0abcd"));
  ASSERT_TRUE(WaitReport("startShare", &report));
  ASSERT_EQ(0, c->AsynConferenceStopScreenSharing(&(stop = 0), "c8"));
  EXPECT_FALSE(ShareOn());
  sent = Request(stop);
  EXPECT_EQ("/REST/Conference/MediaControl/StopScreenSharing?source=SDK", sent.path);
  EXPECT_EQ(66u, sent.type);
  c->ManageConferenceResp(stop, 200, R"({"s":1})");
  ASSERT_TRUE(WaitReport("stopShare", &report));
  EXPECT_EQ(stop, report.clientno);
  EXPECT_EQ("c8", report.conf);
  EXPECT_EQ(R"({"s":1})", report.json);
}

// Covers the two ways of addressing a member's video: by conference, member and SSRC, or by a key
// with address and port. Most steps build on records made earlier in the test, so the order of the
// blocks matters.
TEST_F(ConferenceMediaOpsTest, MemberVideoTakesTheSsrcOrTheAddressForm) {
  Connect();
  auto* c = conf();
  auto* m = machine();
  HWND window = MakeWindow();
  ASSERT_NE(nullptr, window);
  m->SetSelfUserId("1001");
  ASSERT_EQ(0, m->setMemberVideoKey("KEY123456789"));
  // The conference call whose media the SSRC forms share.
  auto* call_v1 = new vantor::Quvcallsession(5, m, m->GetStateTable(vantor::kCommonStateTable), "call-v1");
  // The same "nconf" plus conference id that PlaceCall dials, which ties the session to conference
  // v1.
  call_v1->m_confId = "nconfv1";
  call_v1->m_LocalVideoPort = qortest::FreeUdpPort(nullptr);
  call_v1->m_RemoteVideoIP = "127.0.0.1";
  call_v1->m_RemoteVideoPort = 9;
  m->AddSessionObj2Map("call-v1", call_v1);
  auto& app = vantor::g_conference_cbInterface;
  // Report has no fields for these values, so the source type goes into clientno and the member
  // into json.
  app.onConferenceRequestMemberVideo = [](int reason, const char* id, const char* member, int type) {
    Note("memberVideo", static_cast<uint32_t>(type), id, reason, member);
  };
  // Here reason holds the last argument, the window the video was shown in.
  app.onConferenceCancelMemberVideo = [](int, const char* id, const char* member, int type, int shown) {
    Note("memberVideoCancel", static_cast<uint32_t>(type), id, shown, member);
  };
  // A camera SSRC: the SSRC form, set up later on the machine's thread;
  // source type 3 is the camera, passed on as 1.
  Member("v1", "m1", "p", 0x1000, 0, 7);
  const size_t before = ConferenceFrames();
  EXPECT_EQ(0, c->conferenceRequestMemberVideo("v1", "secret-pw", "m1", 3, window, 64, 48));
  // Used as a probe: the call gives 0 once the machine holds the video for this member, and the
  // set-up happens later on another thread.
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return m->setVideoConfShow_ssrc("v1", "m1", 1, true) == 0; }, kWait));
  // The start is reported with the camera's type.
  Report started;
  ASSERT_TRUE(WaitReport("memberVideo", &started));
  EXPECT_EQ("v1", started.conf);
  EXPECT_EQ("m1", started.json);
  // The request asked for source type 3, and the report has the 1 it was turned into.
  EXPECT_EQ(1u, started.clientno);
  // Version 7: the member-control request, untracked.
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return ConferenceFrames() > before; }, kWait));
  // The call gives back no serial for this request, so it is read from the last conference frame
  // the server received.
  uint32_t control = 0;
  for (const auto& frame : server_.Received()) {
    if (frame.prototype() == 30) control = frame.protoclientno();
  }
  const Sent sent = Request(control);
  EXPECT_EQ("/REST/Conference/Ext/MemberControl?source=SDK", sent.path);
  EXPECT_EQ(60u, sent.type);
  std::unique_ptr<cJSON, void (*)(cJSON*)> body(cJSON_Parse(sent.body.c_str()), cJSON_Delete);
  ASSERT_TRUE(body);
  EXPECT_STREQ("v1", cJSON_GetObjectItem(body.get(), "confId")->valuestring);
  const cJSON* members = cJSON_GetObjectItem(body.get(), "members");
  ASSERT_EQ(1, cJSON_GetArraySize(members));
  EXPECT_STREQ("m1", cJSON_GetObjectItem(cJSON_GetArrayItem(members, 0), "memberId")->valuestring);
  EXPECT_EQ(2, cJSON_GetObjectItem(cJSON_GetArrayItem(members, 0), "idType")->valueint);
  EXPECT_EQ(85, cJSON_GetObjectItem(body.get(), "action")->valueint);
  EXPECT_EQ(nullptr, cJSON_GetObjectItem(body.get(), "appData"));
  // Not being in the serial map means that no answer to it is expected or matched.
  EXPECT_EQ(vantor::kConfMapNotFound, c->SerialNumberInfoMapFind(control, nullptr));
  // The password reaches no line.
  EXPECT_FALSE(AnyLineHas(qortest::TraceLines::Take(), "secret-pw"));

  // No SSRC: the address form under the media key, the caller's type on.
  Member("v1", "m2", "p", 0, 0, 9);
  EXPECT_EQ(0, c->conferenceRequestMemberVideo("v1", "pw", "m2", 3, window, 64, 48));
  // The key is the prefix, a "$" and the member id, so "p" and "m2" give "p$m2". The address and
  // port are those Member stored.
  EXPECT_EQ(0, m->setVideoConfShow("v1", "p$m2", "127.0.0.1", 5004, true));
  // The media server's answers, as the engine reports them on the channel:
  // accepted is reported with the caller's type; once cancelling, the
  // answer is the cancel's report, with the window.
  vantor::QuvCallStateMachine::VideoConferenceDesc m2{};
  ASSERT_TRUE(m->memberVideoRecord("v1", "p$m2", "127.0.0.1", 5004, &m2));
  // Plays the engine's report for the channel, which stands for the media server accepting the
  // request.
  vantor::QuvCallStateMachine::AdapterVideoConf(m2.channel, 0, 96);
  Report answered;
  ASSERT_TRUE(WaitReport("memberVideo", &answered));
  EXPECT_EQ("v1", answered.conf);
  EXPECT_EQ("p$m2", answered.json);
  // The address form hands the caller's 3 on as it is, where the SSRC form above reported 1.
  EXPECT_EQ(3u, answered.clientno);
  // With false as its last argument the stop leaves the record in a cancelling state until the
  // server answers; the call with true a few steps below ends it at once, after which m2 can be
  // requested again.
  ASSERT_EQ(0, m->stopMemberVideo("v1", "pw", "p$m2", "127.0.0.1", 5004, false));
  vantor::QuvCallStateMachine::AdapterVideoConf(m2.channel, 0, 96);
  Report cancelling;
  ASSERT_TRUE(WaitReport("memberVideoCancel", &cancelling));
  EXPECT_EQ("p$m2", cancelling.json);
  // The window handle was passed as an int, so the expected value is cut down in the same way.
  EXPECT_EQ(static_cast<int>(reinterpret_cast<intptr_t>(window)), cancelling.reason);
  ASSERT_EQ(0, m->stopMemberVideo("v1", "pw", "p$m2", "127.0.0.1", 5004, true));
  EXPECT_EQ(0, c->conferenceRequestMemberVideo("v1", "pw", "m2", 3, window, 64, 48));
  // A 16-character id beginning with its prefix is its own key.
  Member("v1", "p123456789012345", "p", 0, 0);
  EXPECT_EQ(0, c->conferenceRequestMemberVideo("v1", "pw", "p123456789012345", 1, window, 64, 48));
  // "p" and 15 digits make 16 characters, so the id is used as it stands. The next member has one
  // digit fewer, 15 characters, and gets "p$" in front although it begins with the prefix too.
  EXPECT_EQ(0, m->setVideoConfShow("v1", "p123456789012345", "127.0.0.1", 5004, true));
  Member("v1", "p12345678901234", "p", 0, 0);
  EXPECT_EQ(0, c->conferenceRequestMemberVideo("v1", "pw", "p12345678901234", 1, window, 64, 48));
  EXPECT_EQ(0, m->setVideoConfShow("v1", "p$p12345678901234", "127.0.0.1", 5004, true));
  EXPECT_EQ(before + 1, ConferenceFrames());  // neither an address form nor version 0 asks the server

  // An RTP dump for a camera SSRC with the top bit set takes the address
  // form, while the video request takes the SSRC form.
  Member("v1", "m3", "p", 0x80001000u, 0);
  EXPECT_EQ(0, c->conferenceRequestMemberVideo("v1", "pw", "m3", 1, window, 64, 48));
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return m->setVideoConfShow_ssrc("v1", "m3", 1, true) == 0; }, kWait));
  // The video of m3 is held in the SSRC form, so there is nothing under its address-form key, and
  // the dump gives 171558. The dump for m1, whose SSRC has the top bit clear, succeeds.
  EXPECT_EQ(171558, c->conferenceStartMemberRtpDump("v1", "m3", 1, (exeDir_.path() + "/m3.rtp").c_str()));
  EXPECT_EQ(0, c->conferenceStartMemberRtpDump("v1", "m1", 1, (exeDir_.path() + "/m1.rtp").c_str()));
  EXPECT_EQ(0, c->conferenceStopMemberRtpDump("v1", "m1", 1));

  // Results mapped; refusals.
  EXPECT_EQ(171550, c->conferenceRequestMemberVideo("v1", "pw", "m2", 1, nullptr, 64, 48));  // -2
  EXPECT_EQ(vantor::kConfMapNotFound, c->conferenceRequestMemberVideo("v1", "pw", "nobody", 1, window, 64, 48));
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(), "request nobody remote video failed, not in room"));
  EXPECT_EQ(171550, c->conferenceStartMemberRtpDump("v1", "m1", 1, ""));
  EXPECT_EQ(171550, c->conferenceRequestMemberVideo("", "pw", "m1", 1, window, 64, 48));
  EXPECT_EQ(0, c->conferenceResetMemberView("v1", "m2", 1, window, 64, 48));
  EXPECT_EQ(0, c->conferenceStopMemberVideo("v1", "pw", "m2", 1));
  // As teacher the member's audio SSRC is cancelled too, on the current
  // call's audio channel; without a current call that step is skipped.
  ASSERT_EQ(0, core()->setClassRole("teacher"));
  // Clears the trace, so the lines checked below come from this one stop.
  qortest::TraceLines::Take();
  EXPECT_EQ(0, c->conferenceStopMemberVideo("v1", "pw", "m1", 1));
  const auto stopLines = qortest::TraceLines::Take();
  EXPECT_TRUE(AnyLineHas(stopLines, "[VideoLive] local class role is teacher, cancel remote audio ssrc"));
  EXPECT_TRUE(AnyLineHas(stopLines, "[VideoLive] no current call, remote audio ssrc not cancelled"));
  // Back to student, so the stops that follow don't run the teacher's extra step.
  core()->setClassRole("student");
  Report cancelled;
  // The first cancel report here is that of m1. The stop of m2 above used the address form, whose
  // cancel is reported when the server's answer comes.
  ASSERT_TRUE(WaitReport("memberVideoCancel", &cancelled));
  EXPECT_EQ("m1", cancelled.json);
  // A member video the machine does not hold, in either form.
  EXPECT_EQ(171558, c->conferenceStopMemberVideo("v1", "pw", "m2", 1));
  EXPECT_EQ(171558, c->conferenceResetMemberView("v1", "m2", 1, window, 64, 48));
  EXPECT_EQ(171558, c->conferenceStopMemberVideo("v1", "pw", "m1", 1));
  EXPECT_EQ(171558, c->conferenceResetMemberView("v1", "m1", 1, window, 64, 48));
  // A record left cancelling by the machine: 171556.
  Member("v1", "m6", "p", 0, 0);
  EXPECT_EQ(0, c->conferenceRequestMemberVideo("v1", "pw", "m6", 1, window, 64, 48));
  // With false the machine keeps the record as cancelling, and no answer is played here, so the
  // next request runs into it.
  EXPECT_EQ(0, m->stopMemberVideo("v1", "pw", "p$m6", "127.0.0.1", 5004, false));
  EXPECT_EQ(171556, c->conferenceRequestMemberVideo("v1", "pw", "m6", 1, window, 64, 48));
  // A second request for a member already asked for: 171557.
  EXPECT_EQ(0, c->conferenceRequestMemberVideo("v1", "pw", "m2", 1, window, 64, 48));
  EXPECT_EQ(171557, c->conferenceRequestMemberVideo("v1", "pw", "m2", 1, window, 64, 48));

  // Show or hide: every member of the conference, none of another.
  EXPECT_EQ(0, c->conferenceSetVideoConfShow("v1", 1, false));
  // No member of "other" is in the map, which is not an error. An empty map is one, as the check
  // after the clearing shows.
  EXPECT_EQ(0, c->conferenceSetVideoConfShow("other", 1, false));
  c->ConfMemberInfoMapClear();
  EXPECT_EQ(vantor::kConfMapEmpty, c->conferenceSetVideoConfShow("v1", 1, false));
  EXPECT_EQ(171550, c->conferenceSetVideoConfShow("", 1, false));

  // The conference call's views and DTMF go to the record's call.
  EXPECT_EQ(vantor::kConfMapNotFound, c->conferenceSendDTMF("v1", '5'));
  const std::string call = PlaceCall("v1");
  Joined("v1", 11, call);
  // Compared with what the machine answers for the same call, so the check is that the service
  // passes on call and result, not that the tone could be sent.
  EXPECT_EQ(m->sendDTMF(call.c_str(), '5'), c->conferenceSendDTMF("v1", '5'));
  EXPECT_EQ(m->resetVideoViews(call.c_str(), 0, 0), c->conferenceResetVideoView("v1", nullptr, nullptr));
  // A channel the engine cannot make: 171555.
  Member("v1", "m7", "p", 0, 0);
  // Has to stay near the end: with the engine's video part shut down, no step needing a video
  // channel could follow.
  QuvMedia_uninit_video();
  EXPECT_EQ(171555, c->conferenceRequestMemberVideo("v1", "pw", "m7", 1, window, 64, 48));
  DestroyWindow(window);
}

// The engine reports who is speaking as a list of SSRCs. The service matches them with the
// members' camera SSRCs and passes the members on, provided there is a conference call.
TEST_F(ConferenceMediaOpsTest, TheEnginesSpeakersReachTheApplicationForTheConferenceCall) {
  Connect();
  Member("c1", "a", "p", 0x2000, 0);
  Member("c1", "b", "p", 0x1000, 0);
  // Neither value equals a member's SSRC exactly: 0x1040 belongs to b with 0x1000, and 0x2001 to a
  // with 0x2000, so the match allows for differing low bits.
  const uint32_t csrcs[] = {0x1040, 0x2001};
  // No conference call: logged only.
  machine()->CallEvt_QuvMediaConferenceParticipant(csrcs, 2);
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(), "count:2, arrOfCSRCs=[4160,8193,]"));
  EXPECT_TRUE(TakeReports().empty());
  // No record is inserted for c1; the conference id in the report comes from the call placed here.
  PlaceCall("c1");
  machine()->CallEvt_QuvMediaConferenceParticipant(csrcs, 2);
  Report report;
  ASSERT_TRUE(WaitReport("participant", &report));
  EXPECT_EQ("c1", report.conf);
  std::unique_ptr<cJSON, void (*)(cJSON*)> json(cJSON_Parse(report.json.c_str()), cJSON_Delete);
  const cJSON* members = cJSON_GetObjectItem(json.get(), "members");
  ASSERT_EQ(2, cJSON_GetArraySize(members));
  // b comes first because its source is first in the list, although a was stored first.
  EXPECT_STREQ("b", cJSON_GetObjectItem(cJSON_GetArrayItem(members, 0), "memberId")->valuestring);
  EXPECT_STREQ("a", cJSON_GetObjectItem(cJSON_GetArrayItem(members, 1), "memberId")->valuestring);
}

// A type 22 notification asks for a media action. The action switches the device, while
// "unchangable" decides whether the permission bit is changed as well.
TEST_F(ConferenceMediaOpsTest, MediaControlNotificationsActAndLockPermissions) {
  Connect();
  auto* c = conf();
  const std::string call = PlaceCall("n1");
  Joined("n1", 11, call, 0);
  // The key "unchangable" is spelled as the service reads it, so it has to stay like this.
  auto notify = [&](int action, int unchangable) {
    const std::string json = R"({"type":22,"confId":"n1","action":)" + std::to_string(action) +
                             R"(,"unchangable":)" + std::to_string(unchangable) + "}";
    return c->ReceivedConferenceNotification(22, json.c_str());
  };
  auto permission = [&] {
    vantor::ConfIdInfo info;
    c->ConfIdInfoMapFind("n1", &info);
    return info.mediaPermission;
  };
  struct Row {
    const char* name;
    int action;
    int unchangable;
    int permissionAfter;
  };
  // The rows add up from permission 0. In them, actions 3, 13, 23 and 33 set the bits 1, 2, 4 and
  // 8, and 2 and 22 clear theirs. Unlocked, nothing changes. So the value goes 1, 1, 0, 2, 6, 14,
  // then 14 - 4 = 10, and stays 10 for action 5.
  const Row rows[] = {
      {"unmute, locked", 3, 1, 1},   {"mute, not locked", 2, 0, 1},   {"mute, locked", 2, 1, 0},
      {"camera on, locked", 13, 1, 2}, {"share on, locked", 23, 1, 6}, {"bit 3 only", 33, 1, 14},
      {"share off, locked", 22, 1, 10}, {"nothing", 5, 1, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(0, notify(row.action, row.unchangable));
    EXPECT_EQ(row.permissionAfter, permission());
    Report report;
    // Takes one report per row, so that none is left over to satisfy the next row's wait.
    ASSERT_TRUE(WaitReport("notification", &report));
    EXPECT_EQ(22, report.reason);
  }
  // The media followed.
  notify(3, 0);
  EXPECT_FALSE(machine()->getMuteStatus());
  notify(2, 0);
  EXPECT_TRUE(machine()->getMuteStatus());
  // Action 78 opens the microphone as 3 does; the step before muted it, so the change can be seen.
  notify(78, 0);
  EXPECT_FALSE(machine()->getMuteStatus());
  notify(23, 0);
  EXPECT_TRUE(ShareOn());
  notify(22, 0);
  EXPECT_FALSE(ShareOn());
  notify(12, 0);
  EXPECT_FALSE(CameraEnabled());
  // With automatic control off, a notification no longer works the devices. The camera was
  // switched off just above and has to stay off.
  c->setAutoMediaControl(false);
  notify(13, 1);  // the bit, not the camera
  EXPECT_FALSE(CameraEnabled());
  EXPECT_EQ(2, permission() & 2);
  c->setAutoMediaControl(true);
  notify(13, 0);
  EXPECT_TRUE(CameraEnabled());
  // Both start as true, so that a false read back must have been written by remoteShown.
  bool camera = true, share = true;
  notify(10, 0);
  ASSERT_TRUE(machine()->remoteShown(call.c_str(), &camera, &share));
  EXPECT_FALSE(camera);
  EXPECT_TRUE(share);
  // Action 10 hid the remote camera, and 20 hides the remote share without touching it. Action 11
  // below brings back the camera alone, so the two are kept separately.
  notify(20, 0);
  machine()->remoteShown(call.c_str(), &camera, &share);
  EXPECT_FALSE(camera);
  EXPECT_FALSE(share);
  notify(11, 0);
  machine()->remoteShown(call.c_str(), &camera, &share);
  EXPECT_TRUE(camera);
  EXPECT_FALSE(share);
  // A conference not joined: the action runs, the write-back fails.
  EXPECT_EQ(vantor::kConfMapNotFound,
            c->ReceivedConferenceNotification(22, R"({"confId":"gone","action":3,"unchangable":1})"));
  EXPECT_FALSE(machine()->getMuteStatus());
}

// Goes through the notifications that change the member map: stream updates of type 5, a kick-out
// of type 4, a departure of type 3 and the name prefix of type 21, and ends with a real push from
// the server.
TEST_F(ConferenceMediaOpsTest, MemberNotificationsReleaseAndRecordMembers) {
  Connect();
  auto* c = conf();
  core()->serviceManager()->setLoginUserName("Me");
  const std::string call = PlaceCall("n2");
  Joined("n2", 10, call);
  // Member info: camera of two members, the second without a codec.
  c->ReceivedConferenceNotification(
      5, R"({"action":13,"confId":"n2","voipPrefix":"p","members":[)"
         R"({"memberIdType":2,"memberId":"a","videoSource":"10.0.0.1:4000","videoCodec":"H264","videoSsrc":"0x10","version":7},)"
         R"({"memberIdType":2,"memberId":"b","videoSource":"10.0.0.3:4002","videoSsrc":"010"},)"
         R"({"memberIdType":3,"memberId":"c","videoSource":"10.0.0.4:1"},)"
         R"({"memberIdType":1,"memberId":"d","videoSource":"10.0.0.5","videoSsrc":"abc"}]})");
  // The SSRC text is read with C's number prefixes: "0x10" gives 16, "010" is octal and gives 8,
  // and "abc" gives 0. Here members of id type 1 and 2 are stored, while c with type 3 is skipped.
  vantor::ConfMemberInfo a, b, d;
  ASSERT_EQ(0, c->ConfMemberInfoMapFind("n2_a", &a));
  EXPECT_STREQ("10.0.0.1", a.videoAddress);
  EXPECT_EQ(4000, a.videoPort);
  EXPECT_EQ(16u, a.videoSSRC);
  EXPECT_STREQ("H264", a.videoCodec);
  EXPECT_STREQ("p", a.voipPrefix);
  EXPECT_EQ(7, a.version);
  ASSERT_EQ(0, c->ConfMemberInfoMapFind("n2_b", &b));
  EXPECT_EQ(8u, b.videoSSRC);
  EXPECT_STREQ("", b.videoCodec);  // not the previous entry's
  EXPECT_EQ(vantor::kConfMapNotFound, c->ConfMemberInfoMapFind("n2_c", nullptr));
  ASSERT_EQ(0, c->ConfMemberInfoMapFind("n2_d", &d));
  EXPECT_EQ(0u, d.videoSSRC);
  // A share stream keeps the camera fields.
  c->ReceivedConferenceNotification(
      5, R"({"action":23,"confId":"n2","members":[{"memberIdType":2,"memberId":"a","ssSource":"10.0.0.2:5004","ssSsrc":"77"}]})");
  // Stream updates merge into the record: action 23 writes the share fields, and those written by
  // action 13 stay as they were.
  ASSERT_EQ(0, c->ConfMemberInfoMapFind("n2_a", &a));
  EXPECT_STREQ("10.0.0.2", a.shareAddress);
  EXPECT_EQ(5004, a.sharePort);
  EXPECT_EQ(77u, a.shareSSRC);
  EXPECT_STREQ("10.0.0.1", a.videoAddress);
  EXPECT_EQ(16u, a.videoSSRC);
  // A conference not joined is skipped.
  c->ReceivedConferenceNotification(5, R"({"action":13,"confId":"zz","members":[{"memberIdType":2,"memberId":"a","videoSource":"1.1.1.1:1"}]})");
  EXPECT_EQ(vantor::kConfMapNotFound, c->ConfMemberInfoMapFind("zz_a", nullptr));
  // A new camera SSRC stops the old camera video first.
  HWND window = MakeWindow();
  ASSERT_EQ(0, c->conferenceRequestMemberVideo("n2", "", "a", 1, window, 64, 48));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->setVideoConfShow_ssrc("n2", "a", 1, true) == 0; }, kWait));
  c->ReceivedConferenceNotification(
      5, R"({"action":13,"confId":"n2","members":[{"memberIdType":2,"memberId":"a","videoSource":"10.0.0.1:4000","videoSsrc":"16"}]})");
  // The probe still finds the video, as "16" is the SSRC the member already had as "0x10". With 17
  // the old video is stopped, and the probe gives 171558.
  EXPECT_EQ(0, machine()->setVideoConfShow_ssrc("n2", "a", 1, true));  // the same SSRC: kept
  c->ReceivedConferenceNotification(
      5, R"({"action":13,"confId":"n2","members":[{"memberIdType":2,"memberId":"a","videoSource":"10.0.0.1:4000","videoSsrc":"17"}]})");
  EXPECT_EQ(171558, machine()->setVideoConfShow_ssrc("n2", "a", 1, true));
  DestroyWindow(window);
  // Drops the reports of the type 5 notifications, which would otherwise be found first by the
  // waits below.
  TakeReports();

  // Kick-out by user ids: another member, then the user, then a third. The
  // login name is no id of the user's.
  core()->serviceManager()->setAccountNumber(4000000001234u);
  c->ReceivedConferenceNotification(
      4, R"({"confId":"n2","kickedMembers":[{"memberIdType":2,"memberId":"b"},{"memberIdType":2,"memberId":"Me"},)"
         R"({"memberIdType":2,"memberId":"4000000001234"},{"memberIdType":2,"memberId":"d"}]})");
  EXPECT_EQ(vantor::kConfMapNotFound, c->ConfMemberInfoMapFind("n2_b", nullptr));
  // d stands after the user in the list and is kept: once the user is found among those kicked,
  // the rest of the list is not worked through.
  EXPECT_EQ(0, c->ConfMemberInfoMapFind("n2_d", nullptr));
  const auto kickLines = qortest::TraceLines::Take();
  EXPECT_TRUE(AnyLineHas(kickLines, "being kicked memberId=Me, self memberId=4000000001234"));
  EXPECT_TRUE(AnyLineHas(kickLines, "receive media server kick member notify, self will be kicked"));
  // Being kicked ends the user's own call, and callState goes back to -1 when the machine has
  // dropped it.
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(call.c_str()) == -1; }, kWait));
  Report report;
  ASSERT_TRUE(WaitReport("notification", &report));
  EXPECT_EQ(4, report.reason);

  // Type 3: a member leaves; the user in another letter case releases the
  // own media. Type 21 is never reported and sets the name prefix.
  c->ReceivedConferenceNotification(3, R"({"confId":"n2","memberIdType":2,"memberId":"d"})");
  EXPECT_EQ(vantor::kConfMapNotFound, c->ConfMemberInfoMapFind("n2_d", nullptr));
  ASSERT_TRUE(WaitReport("notification", &report));
  EXPECT_EQ(3, report.reason);
  c->ReceivedConferenceNotification(21, R"({"confId":"n2","ssSource":"1.2.3.4:5","voipPrefix":"p"})");
  // The "$" is added to the prefix from the notification, as in the member keys. The next
  // notification names a conference that is not joined, so its "q" is not taken over.
  EXPECT_EQ("p$", machine()->videoConferenceLocalNamePrefix());
  c->ReceivedConferenceNotification(21, R"({"confId":"unknown","ssSource":"1.2.3.4:5","voipPrefix":"q"})");
  EXPECT_EQ("p$", machine()->videoConferenceLocalNamePrefix());
  // A notification pushed by the server reaches the application as sent.
  ConferenceNotificationInner pushed;
  pushed.set_var(9);
  pushed.set_jsonstr(R"({"x":1})");
  comm::MsgDataInner wrapper;
  // Two layers, each with its length in front: the notification goes into the wrapper, and the
  // wrapper is encoded again for the push.
  wrapper.set_data(vantor::proto::EncodeDelimited(pushed));
  ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kConferenceNotification, vantor::proto::EncodeDelimited(wrapper)));
  ASSERT_TRUE(WaitReport("notification", &report));
  EXPECT_EQ(9, report.reason);
  EXPECT_EQ(R"({"x":1})", report.json);
  EXPECT_TRUE(TakeReports().empty());  // neither type 21
}

// Here the server does answer. Each part queues one answer, sends one request and checks the
// request's body, the report to the application and what the member map holds afterwards.
TEST_F(ConferenceMediaOpsTest, MemberRequestsAndTheirAnswersFillTheMemberMap) {
  Connect();
  auto* c = conf();
  core()->serviceManager()->setLoginUserName("Me");
  core()->serviceManager()->setAccountNumber(4000000001234u);
  auto& app = vantor::g_conference_cbInterface;
  app.onUpdateConferenceMember = [](uint32_t n, const char* id, int r, const char* j) { Note("update", n, id, r, j); };
  app.onGetConferenceMemberInfo = [](uint32_t n, const char* id, int r, const char* j) { Note("info", n, id, r, j); };
  app.onGetConferenceMemberInfoList = [](uint32_t n, const char* id, int r, const char* j) {
    Note("list", n, id, r, j);
  };
  Joined("m1", 10);
  // Queues one answer for the next conference request, so it must be called before the request is
  // made. The JSON is packed as the server sends it: Base64 in the response, the response in a
  // wrapper. Requests without a queued answer meet the silence set in Connect.
  auto answer = [&](const std::string& json) {
    ConferenceMessageRespInner resp;
    resp.set_res(vantor::proto::Base64Encode(json));
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(1);
    wrapper.set_data(vantor::proto::EncodeDelimited(resp));
    qorpeer::AnswerRule rule;
    rule.payload = vantor::proto::EncodeDelimited(wrapper);
    server_.QueueRule(30, rule);
  };

  // The own media state under the user id, not the login name: the mask
  // goes with a state, neither without one.
  uint32_t s = 0;
  // The login name and the account number are both set, so the body shows which one is sent as
  // memberId.
  ASSERT_EQ(0, c->AsynUpdateMemberMediaState(&s, "m1", 5));
  Sent sent = Request(s);
  EXPECT_EQ(17u, sent.type);
  EXPECT_EQ("/REST/Conference/Member/Update?source=SDK", sent.path);
  EXPECT_EQ(R"({"confId":"m1","memberId":"4000000001234","state":5,"mask":-3145797})", sent.body);
  s = 0;
  ASSERT_EQ(0, c->AsynUpdateMemberMediaState(&s, "m1", -1));
  // A state of -1 means that there is none, and the mask is then left out along with it.
  EXPECT_EQ(R"({"confId":"m1","memberId":"4000000001234"})", Request(s).body);
  EXPECT_EQ(171550, c->AsynUpdateMemberMediaState(&s, "", 5));

  // A member update answered 404 reaches the application unchanged.
  const std::string refused = R"({"statusCode":"404","x":1})";
  answer(refused);
  s = 0;
  ASSERT_EQ(0, c->AsynUpdateConferenceMember(&s, "m1", "u1", "Ann", 2, "ad"));
  sent = Request(s);
  EXPECT_EQ(32u, sent.type);
  EXPECT_EQ("m1", sent.router);
  EXPECT_EQ(R"({"confId":"m1","memberId":"u1","userName":"Ann","appData":"ad","idType":2})", sent.body);
  Report report;
  ASSERT_TRUE(WaitReport("update", &report));
  EXPECT_EQ(s, report.clientno);
  EXPECT_EQ("m1", report.conf);
  // Taken from the statusCode in the body, while the body itself is passed on with its unknown key
  // "x".
  EXPECT_EQ(404, report.reason);
  EXPECT_EQ(refused, report.json);

  // A list of three, one of id type 1: two merged with their version.
  const std::string list =
      R"({"members":[{"idType":2,"memberId":"a","videoSource":"10.0.0.1:4000","videoSsrc":"16","version":7},)"
      R"({"idType":1,"memberId":"b","videoSource":"10.0.0.2:4000"},)"
      R"({"idType":2,"memberId":"c","ssSource":"10.0.0.3:5004","ssSsrc":"9","voipPrefix":"p","version":9}]})";
  answer(list);
  s = 0;
  ASSERT_EQ(0, c->AsynGetConferenceMemberInfoList(&s, "m1", 1, 20, nullptr));
  sent = Request(s);
  EXPECT_EQ(6u, sent.type);
  EXPECT_EQ("/REST/Conference/Member/List?source=SDK", sent.path);
  // The null appData adds no key. A page number or size of -1 is left out in the same way, as the
  // last request of this test shows.
  EXPECT_EQ(R"({"confId":"m1","pageNo":1,"pageSize":20})", sent.body);
  ASSERT_TRUE(WaitReport("list", &report));
  EXPECT_EQ(200, report.reason);
  EXPECT_EQ(list, report.json);
  vantor::ConfMemberInfo a, cm;
  ASSERT_EQ(0, c->ConfMemberInfoMapFind("m1_a", &a));
  EXPECT_STREQ("10.0.0.1", a.videoAddress);
  EXPECT_EQ(4000, a.videoPort);
  EXPECT_EQ(16u, a.videoSSRC);
  EXPECT_EQ(2, a.memberIdType);
  EXPECT_EQ(7, a.version);
  // A member of id type 1 in a list answer is skipped, whereas a type 5 notification does store
  // one.
  EXPECT_EQ(vantor::kConfMapNotFound, c->ConfMemberInfoMapFind("m1_b", nullptr));
  ASSERT_EQ(0, c->ConfMemberInfoMapFind("m1_c", &cm));
  EXPECT_STREQ("10.0.0.3", cm.shareAddress);
  EXPECT_EQ(5004, cm.sharePort);
  EXPECT_EQ(9u, cm.shareSSRC);
  EXPECT_STREQ("p", cm.voipPrefix);
  EXPECT_EQ(9, cm.version);

  // An info answer merges its member with id type and version 0.
  const std::string info = R"({"idType":2,"memberId":"a","videoSource":"10.0.0.9:4100","videoSsrc":"16"})";
  answer(info);
  s = 0;
  ASSERT_EQ(0, c->AsynGetConferenceMemberInfo(&s, "m1", "a", 2, nullptr));
  sent = Request(s);
  EXPECT_EQ(5u, sent.type);
  EXPECT_EQ("/REST/Conference/Member/Info?source=SDK", sent.path);
  EXPECT_EQ(R"({"confId":"m1","memberId":"a","idType":2})", sent.body);
  ASSERT_TRUE(WaitReport("info", &report));
  EXPECT_EQ(info, report.json);
  ASSERT_EQ(0, c->ConfMemberInfoMapFind("m1_a", &a));
  EXPECT_STREQ("10.0.0.9", a.videoAddress);
  // The answer says idType 2, and the record had version 7 from the list, yet both are 0 after the
  // merge. The address and port are taken from the answer.
  EXPECT_EQ(0, a.memberIdType);
  EXPECT_EQ(0, a.version);

  // Answers without members, or not JSON, leave the map and still report.
  answer("not json");
  s = 0;
  // The text can't be parsed, so no member is merged, but the application still gets it as it
  // came.
  ASSERT_EQ(0, c->AsynGetConferenceMemberInfoList(&s, "m1", -1, -1, nullptr));
  ASSERT_TRUE(WaitReport("list", &report));
  EXPECT_EQ("not json", report.json);

  // Refusals send nothing; a list without a conference still goes out.
  const size_t before = ConferenceFrames();
  EXPECT_EQ(171550, c->AsynUpdateConferenceMember(&s, "", "u1", nullptr, -1, nullptr));
  EXPECT_EQ(171550, c->AsynGetConferenceMemberInfo(&s, nullptr, "u1", -1, nullptr));
  s = 0;
  ASSERT_EQ(0, c->AsynGetConferenceMemberInfoList(&s, "", 1, -1, "ad"));
  sent = Request(s);
  // With an empty conference id the confId key is missing altogether, and the request is still
  // sent.
  EXPECT_EQ(R"({"appData":"ad","pageNo":1})", sent.body);
  // Just the list request was sent; the two refused calls before it added no frame.
  EXPECT_EQ(before + 1, ConferenceFrames());
}

// A failed media-state answer names the conference, or none when not joined.
TEST_F(ConferenceMediaOpsTest, AFailedMediaStateAnswerIsAClassLiveError) {
  Connect();
  auto* c = conf();
  Joined("m2", 11, "call-m2");
  // The handler is called directly, without a request, so the serial is arbitrary.
  EXPECT_EQ(0, c->onAsynUpdateMemberMediaState(4, "m2", 480, R"({"e":1})"));
  Report report;
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("m2", report.conf);
  EXPECT_EQ(480, report.reason);
  EXPECT_EQ(R"({"e":1})", report.json);
  // The return value says that the conference is unknown, and the error is reported all the same,
  // with an empty id.
  EXPECT_EQ(vantor::kConfMapNotFound, c->onAsynUpdateMemberMediaState(5, "gone", 480, "{}"));
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("", report.conf);
  EXPECT_EQ(0, c->onAsynUpdateMemberMediaState(6, "m2", 200, "{}"));
  // A successful answer is not reported: the application hears of this request only when it fails.
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(ConferenceMediaOpsTest, FloorEventsAndOutsideLiveAnswers) {
  Connect();
  auto* c = conf();
  Joined("f1", 11, "call-f1");
  // A floor event names a call, not a conference. The record inserted above links "call-f1" to f1,
  // and f1 is what the application is told.
  EXPECT_EQ(0, c->ProcessFloorEventNotify("call-f1", 7, 3));
  Report report;
  ASSERT_TRUE(WaitReport("floor", &report));
  EXPECT_EQ("f1", report.conf);
  EXPECT_EQ(703, report.reason);
  EXPECT_EQ(vantor::kConfMapNotFound, c->ProcessFloorEventNotify("other", 7, 3));
  EXPECT_EQ(0, c->onAsynAgoraLiveResp(12, 2, 404, R"({"a":1})"));
  ASSERT_TRUE(WaitReport("agora", &report));
  EXPECT_EQ(12u, report.clientno);
  EXPECT_EQ(2404, report.reason);
  EXPECT_EQ(R"({"a":1})", report.json);
  // The event for the call "other" matched no record and was not reported either.
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace qortest::exports
