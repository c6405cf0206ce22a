// The call, media, device, audio, member-video and live-stream functions of
// the flat layer with a core: each forwards its arguments to the call state
// machine and the media engine and returns their result.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProtobufCoder.h"
#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/CallEventData.pb.h"
#include "call/CallMsg.h"
#include "call/QuvcallProtobufLayer.h"
#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "servicecore/ServiceCore.h"
#include "qortest_x_desktop.h"

namespace {

using namespace std::chrono_literals;

std::mutex g_lock;
struct Released {
  std::string callid;
  int reason;
};
std::vector<Released> g_released;  // guarded by g_lock

void Capture(const char* line) { qortest::TraceLines::Capture(line); }

void OnReleased(const char* callid, int reason, int, int) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_released.push_back({callid != nullptr ? callid : "", reason});
}

std::vector<std::string> TakeLines() { return qortest::TraceLines::TakeOwn(); }

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 30s;  // only a failing test waits this long
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

int ReleasedReason(const std::string& callid) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (const auto& r : g_released) {
    if (r.callid == callid) return r.reason;
  }
  return -1000;
}

// The line of the function that ran last: the one holding `key`.
std::string LineWith(const std::vector<std::string>& lines, const std::string& key) {
  for (const auto& l : lines) {
    if (l.find(key) != std::string::npos) return l;
  }
  return "";
}

const QuvMediaCaptureCapability kCaps[] = {{640, 480, 30}, {1280, 720, 15}};
const QuvMediaHostCamera kCameras[] = {{"Front", "cam-front", kCaps, 2}, {"Back", "cam-back", kCaps, 1}};
const QuvMediaHostAudioDevice kSpeakers[] = {{"Speakers", "spk-0"}, {"Headset", "spk-1"}};
const QuvMediaHostAudioDevice kMics[] = {{"Microphone", "mic-0"}};

struct Row {
  const char* name;
  std::function<int()> call;
  int result;
  std::function<void()> check;  // what the forwarded call changed
};

class FlatMediaFamilies : public ::testing::Test {
 protected:
  // The screens and windows to share: two 1920x1080 monitors.
  static void SetUpTestSuite() { desk_ = new qortest::XDesktop("3840x1080x24", {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(desk_->ok()) << "no Xvfb with two monitors";
    long_ = desk_->Make(10, 10, 200, 100, 0x303030, "A window whose title is longer than thirty-two bytes");
    notes_ = desk_->Make(20, 20, 200, 100, 0x404040, "Notes");
    vantor::SetUnInitializeWaitForTest(0);
    QuvMediaHost_SetCameras(kCameras, 2);
    QuvMediaHost_SetPlayoutDevices(kSpeakers, 2);
    QuvMediaHost_SetRecordDevices(kMics, 1);
    // The microphone test's loop on ports of this test's own.
    uint16_t rtcp = 0;
    const uint16_t rtp = qortest::FreeUdpPort(&rtcp);
    vantor::QuvCallStateMachine::SetMicTestPortsForTest(rtp, rtcp);
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_released.clear();
    }
    SetTraceLogLevel(vantor::kTraceDebug);
    table_ = vantor::QorGeneralCallbacks{};
    table_.logLine = &Capture;
    table_.onCallReleased = &OnReleased;
    ASSERT_EQ(0, servicecoreInitialize(&table_));
    OpenTraceLog();
    machine_ = vantor::FlatLayerCore()->callStateMachine();
    // No far end answers a release or cancel here: the closing states end
    // at once instead of waiting 20 s.
    machine_->setClosingStatesWait(false);
    TakeLines();
  }
  void TearDown() override {
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
    QuvMediaHost_SetCameras(nullptr, 0);
    QuvMediaHost_SetPlayoutDevices(nullptr, 0);
    QuvMediaHost_SetRecordDevices(nullptr, 0);
    for (Window* w : {&long_, &notes_}) {
      if (*w != 0) desk_->Destroy(*w);
      *w = 0;
    }
    vantor::QuvCallStateMachine::SetMicTestPortsForTest(0, 0);
  }

  // Places a call and waits until the machine holds its session.
  std::string Call(int type = 1) {
    const char* id = nullptr;
    EXPECT_EQ(0, makeCall(&id, type, "bob", "", false));
    const std::string text = id != nullptr ? id : "";
    EXPECT_TRUE(WaitFor([&] { return machine_->callState(text.c_str()) == vantor::stOutSendInviteWaitCTAlerting; }));
    return text;
  }

  static void Run(const Row& row) {
    TakeLines();
    EXPECT_EQ(row.result, row.call()) << row.name;
    if (row.check) row.check();
  }

  static qortest::XDesktop* desk_;
  Window long_ = 0, notes_ = 0;
  vantor::QorGeneralCallbacks table_{};
  vantor::QuvCallStateMachine* machine_ = nullptr;
};
qortest::XDesktop* FlatMediaFamilies::desk_ = nullptr;

TEST_F(FlatMediaFamilies, CallFunctionsReachTheMachine) {
  // One call at a time: the voice call ends before the video call is placed.
  const std::string voice = Call(0);
  EXPECT_EQ(0, getCallType(voice.c_str()));
  EXPECT_TRUE(getCurrentCall() != nullptr && voice == getCurrentCall());
  ASSERT_EQ(0, releaseCall(voice.c_str(), 0));
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(voice.c_str()) == -1; }));
  const std::string a = Call(1);
  EXPECT_NE(a, voice);
  char buffer[10];
  const char* out = nullptr;
  bool flag = false;
  const Row rows[] = {
      {"getCurrentCall", [&] { return getCurrentCall() != nullptr && a == getCurrentCall() ? 0 : -1; }, 0, {}},
      {"getCallType video", [&] { return getCallType(a.c_str()); }, 1, {}},
      {"getCallType unknown", [] { return getCallType("nobody"); }, 171500,
       [] { EXPECT_NE(std::string::npos, LineWith(TakeLines(), "ret=171500").find(",ERR>")); }},
      {"pauseCall empty", [] { return pauseCall(""); }, 171500, {}},
      {"pauseCall unknown", [] { return pauseCall("nobody"); }, 171005, {}},
      {"pauseCall", [&] { return pauseCall(a.c_str()); }, 0, {}},
      {"resumeCall", [&] { return resumeCall(a.c_str()); }, 0, {}},
      {"acceptCall", [&] { return acceptCall(a.c_str(), 1); }, 0, {}},
      {"alertingCall", [&] { return alertingCall(a.c_str()); }, 0, {}},
      {"sendDTMF", [&] { return sendDTMF(a.c_str(), '5'); }, 0,
       [] { EXPECT_NE("", LineWith(TakeLines(), ",dtmf=5")); }},
      {"sendDTMF empty", [] { return sendDTMF("", '5'); }, 171500, {}},
      {"setMute", [] { return setMute(true); }, 0, [] { EXPECT_TRUE(getMuteStatus()); }},
      {"setSoftMute", [&] { return setSoftMute(a.c_str(), false); }, 0, [] { EXPECT_FALSE(getMuteStatus()); }},
      {"getSoftMuteStatus", [&] { return getSoftMuteStatus(a.c_str(), &flag); }, 0, [&] { EXPECT_FALSE(flag); }},
      {"enableLoudsSpeaker", [] { return enableLoudsSpeaker(true); }, 0,
       [] { EXPECT_TRUE(getLoudsSpeakerStatus()); }},
      {"setSoftSpeak unknown", [] { return setSoftSpeak("nobody", true); }, 171500, {}},
      {"setSoftSpeak current", [] { return setSoftSpeak("", true); }, 0, {}},
      {"resetMicCapture not talking", [&] { return resetMicCapture(a.c_str(), true); }, 171500, {}},
      {"getLocalCamera null", [] { return getLocalCamera(nullptr); }, 171500,
       [] { EXPECT_NE("", LineWith(TakeLines(), "ret=171500,enable=-1 \n")); }},
      {"setLocalCamera", [&] { return setLocalCamera(a.c_str(), true); }, 0,
       [&] {
         bool capturing = false;
         EXPECT_TRUE(QuvMediaHost_CaptureState(machine_->captureDeviceId(), &capturing, nullptr, nullptr));
         EXPECT_TRUE(capturing);
       }},
      {"getLocalCamera", [&] { return getLocalCamera(&flag); }, 0, [&] { EXPECT_TRUE(flag); }},
      {"setUserData type 1", [] { return setUserData(1, "a=1"); }, 0, {}},
      {"setUserData type 4", [] { return setUserData(4, "a=1"); }, 171503, {}},
      {"setUserData null", [] { return setUserData(2, nullptr); }, 171500, {}},
      {"getUserData no call", [&] { return getUserData(2, buffer, 10, "nobody", &out); }, 171500, {}},
  };
  for (const Row& row : rows) Run(row);
}

TEST_F(FlatMediaFamilies, UserDataTravelsWithTheNextInvite) {
  ASSERT_EQ(0, setUserData(2, "conftype=0;x=conftype=3;name=first"));
  ASSERT_EQ(0, appendUserData(2, "name=second;extra=1"));
  // Appending adds the text after a ';'; a piece without a key changes
  // nothing.
  EXPECT_EQ(171500, appendUserData(2, "ok=1;=oops"));
  const std::string id = Call();
  const char* out = nullptr;
  char buffer[10];
  std::memset(buffer, 'z', sizeof(buffer));
  ASSERT_EQ(0, getUserData(2, buffer, 10, id.c_str(), &out));
  ASSERT_NE(nullptr, out);
  // Only the first conftype is mapped.
  EXPECT_STREQ("conftype=1;x=conftype=3;name=first;name=second;extra=1", out);
  EXPECT_EQ(std::string("conftype="), std::string(buffer));
  // Type 0 writes nothing.
  const char* untouched = "same";
  EXPECT_EQ(0, getUserData(0, nullptr, 0, id.c_str(), &untouched));
  EXPECT_STREQ("same", untouched);
}

TEST_F(FlatMediaFamilies, ReleasesBeforeTheAnswerAreCancelledWithReasonZero) {
  // One call at a time: each ends before the next is placed.
  // A call released before its answer is cancelled, reported with 0
  // whatever the release's reason (the machine's tests bring reasons into
  // range).
  for (int given : {-5, 2480, 171503}) {
    const std::string id = Call();
    EXPECT_EQ(0, releaseCall(id.c_str(), given));
    ASSERT_TRUE(WaitFor([&] { return ReleasedReason(id) != -1000; }));
    EXPECT_EQ(0, ReleasedReason(id)) << given;
  }
  // The release is reported on entering the end state, just before the
  // session leaves the map.
  EXPECT_TRUE(WaitFor([] { return getCurrentCall() == nullptr; }));

  // An empty id ends every call and the member videos on their media; a
  // datagram member video, with a media server of its own, stays.
  const std::string d = Call();
  int window = 0;
  machine_->SetSelfUserId("1001");
  ASSERT_EQ(0, machine_->setMemberVideoKey("KEY123456789"));
  ASSERT_EQ(0, requestMemberVideo("conf-r", "", "m", &window, "127.0.0.1", 5000, nullptr, nullptr));
  EXPECT_EQ(0, releaseCall("", 480));
  EXPECT_TRUE(WaitFor([&] { return ReleasedReason(d) != -1000; }));
  EXPECT_EQ(-1, machine_->callState(d.c_str()));
  EXPECT_EQ(1, machine_->memberVideoCount("conf-r"));
}

TEST_F(FlatMediaFamilies, CallIdBufferBelongsToTheCallingThread) {
  const char* first = nullptr;
  const char* second = nullptr;
  ASSERT_EQ(0, makeCall(&first, 0, "bob", "", false));
  const std::string first_text = first;
  ASSERT_EQ(0, makeCall(&second, 0, "bob", "", false));
  // Same thread: both pointers show the second id.
  EXPECT_EQ(first, second);
  EXPECT_NE(first_text, std::string(second));
  EXPECT_LE(std::strlen(second), 64u);
  // Another thread's call leaves this thread's text alone.
  const std::string mine = second;
  const char* theirs = nullptr;
  std::thread([&] { makeCall(&theirs, 0, "carol", "", false); }).join();
  EXPECT_NE(static_cast<const void*>(theirs), static_cast<const void*>(second));
  EXPECT_EQ(mine, std::string(second));
}

TEST_F(FlatMediaFamilies, MediaSettingsReachTheMachine) {
  const std::string id = Call();
  bool enabled = true;
  int32_t mode = 77, a = 0, b = 0;
  vantor::CallStatistics statistics{};
  const char* report = "stale";
  qortest::TempDir dir;
  const std::string screen_file = dir / "screen.mp4";
  const Row rows[] = {
      {"setAudioConfigEnabled", [] { return setAudioConfigEnabled(1, true, 3); }, 0,
       [&] {
         EXPECT_EQ(0, getAudioConfigEnabled(1, &enabled, &mode));
         EXPECT_TRUE(enabled);
         EXPECT_EQ(3, mode);
       }},
      {"setAudioConfigEnabled mode 0 keeps mode", [] { return setAudioConfigEnabled(1, false, 0); }, 0,
       [&] {
         getAudioConfigEnabled(1, &enabled, &mode);
         EXPECT_FALSE(enabled);
         EXPECT_EQ(3, mode);
       }},
      {"getAudioConfigEnabled type 3", [&] { return getAudioConfigEnabled(3, &enabled, &mode); }, -1,
       [] { EXPECT_NE("", LineWith(TakeLines(), "ret=-1,type=3,enabled=0,mode=3\n")); }},
      {"setCodecEnabled iLBC ignored", [] { return setCodecEnabled(0, true); }, 0,
       [] { EXPECT_FALSE(getCodecEnabled(0)); }},
      {"setCodecEnabled H264", [] { return setCodecEnabled(4, false); }, 0, [] { EXPECT_FALSE(getCodecEnabled(4)); }},
      {"getCodecEnabled other", [] { return getCodecEnabled(13) ? 1 : 0; }, 0, {}},
      {"setCodecEnabledPolicy", [] { return setCodecEnabledPolicy(3); }, 171500, {}},
      {"setCodecNack", [] { return setCodecNack(1, 0); }, 0,
       [&] {
         EXPECT_EQ(0, getCodecNack(&a, &b));
         EXPECT_EQ(1, a);
         EXPECT_EQ(0, b);
       }},
      {"setCodecRed", [] { return setCodecRed(1); }, 0,
       [&] {
         EXPECT_EQ(0, getCodecRed(&a));
         EXPECT_EQ(1, a);
       }},
      {"setLevelIdc derived", [] { return setLevelIdc(1280, 720, 29.97f, 0); }, 0,
       [&] {
         EXPECT_EQ(31, machine_->levelIdc());
         EXPECT_NE("", LineWith(TakeLines(), "width=1280,height=720,fps=29.9699"));
       }},
      {"setLevelIdc given", [] { return setLevelIdc(0, 0, 0.0f, 40); }, 0, [&] { EXPECT_EQ(40, machine_->levelIdc()); }},
      {"setSDPProfile", [] { return setSDPProfile(100, 0xC0); }, 0,
       [] { EXPECT_NE("", LineWith(TakeLines(), "ret=0,profileIndication=64,profileCompatibility=C0\n")); }},
      {"setVideoViewAttribute", [] { return setVideoViewAttribute(0, 5); }, 171500, {}},
      {"setVideoAutoMode", [] { return setVideoAutoMode(640, 0, 100); }, 171500, {}},
      {"setStunServer", [] { return setStunServer("", 3478); }, 171500, {}},
      {"setNatTraversal", [] { return setNatTraversal(false); }, 0, [&] { EXPECT_FALSE(machine_->natTraversal()); }},
      {"getCallStatistics", [&] { return getCallStatistics(id.c_str(), false, &statistics); }, 0, {}},
      {"getCallStatistics unknown", [&] { return getCallStatistics("nobody", true, &statistics); }, 171500, {}},
      {"requestSwitchCallMediaType", [&] { return requestSwitchCallMediaType(id.c_str(), 0); }, 0, {}},
      {"responseSwitchCallMediaType", [] { return responseSwitchCallMediaType("nobody", 0); }, 171005, {}},
      {"resetVideoView", [&] { return resetVideoView(id.c_str(), 5, 0); }, 0, {}},
      {"startRecordScreen", [&] { return startRecordScreen(id.c_str(), screen_file.c_str(), 800, 15, 0); }, 0, {}},
      {"stopRecordScreen empty id", [] { return stopRecordScreen(""); }, 0, {}},
      {"stopRecordScreen none running", [] { return stopRecordScreen(""); }, -1, {}},
      {"stopRecordScreen unknown", [] { return stopRecordScreen("nobody"); }, 171500, {}},
      {"startRecordRemoteVideo no file", [&] { return startRecordRemoteVideo(id.c_str(), ""); }, 171500, {}},
      {"getLocalVideoSnapshot unknown", [] { return getLocalVideoSnapshot("nobody", "f.jpg"); }, 171500, {}},
      {"setVideoBitRates", [] { setVideoBitRates(512); return 0; }, 0,
       [&] {
         EXPECT_EQ(512, machine_->videoBitRate());
         EXPECT_EQ("", LineWith(TakeLines(), "setVideoBitRates"));
       }},
      {"setSrcExtIp", [] { setSrcExtIp("203.0.113.77"); return 0; }, 0,
       [] {
         EXPECT_EQ("203.0.113.77", vantor::FlatLayerCore()->srcExtIp());
         EXPECT_NE("", LineWith(TakeLines(), "ip=203.0.113.77 \n"));
       }},
  };
  for (const Row& row : rows) Run(row);
  // An engine without a statistics collector gives no report: a failure
  // with an empty text, never an empty success.
  report = nullptr;
  EXPECT_NE(0, getStatsReports(&report));
  ASSERT_NE(nullptr, report);
  EXPECT_STREQ("", report);
}

// The core's field keeps 19 characters; an invite carries the whole text.
TEST_F(FlatMediaFamilies, AnInviteCarriesTheWholeExternalAddress) {
  const std::string address = "2001:db8:85a3:0:0:8a2e:370:7334";
  setSrcExtIp(address.c_str());
  EXPECT_EQ(address.substr(0, 19), vantor::FlatLayerCore()->srcExtIp());
  vantor::QuvProtolBufCallLayer layer;
  ASSERT_EQ(0, layer.SendDataProcess(1, vantor::CallMsg(100, 0)));
  MsgLiteInner lite;
  ASSERT_EQ(0, vantor::TProtobufCoder::DecodeMessage(&lite, layer.m_req->frameData.data(),
                                                     static_cast<int>(layer.m_req->frameData.size())));
  comm::MsgDataInner inner;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(lite.protodata(), &inner));
  CallEventDataInner event;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(inner.data(), &event));
  EXPECT_EQ(address, event.srcextip());
}

TEST_F(FlatMediaFamilies, SnapshotPictureIsTheCallersCopy) {
  const std::string id = Call();
  ASSERT_EQ(0, setLocalCamera(id.c_str(), true));
  unsigned char* picture = nullptr;
  int32_t size = 0, width = 0, height = 0;
  ASSERT_EQ(0, getLocalVideoSnapshotEx(id.c_str(), &picture, &size, &width, &height));
  ASSERT_NE(nullptr, picture);
  // The camera's picture as a JPEG.
  ASSERT_GT(size, 4);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_EQ(0xFF, picture[0]);
  EXPECT_EQ(0xD8, picture[1]);
  // Another thread's snapshot replaces the engine's buffer, not this copy.
  std::thread([&] {
    unsigned char* other = nullptr;
    int32_t s = 0, w = 0, h = 0;
    getLocalVideoSnapshotEx(id.c_str(), &other, &s, &w, &h);
  }).join();
  EXPECT_EQ(0xFF, picture[size - 2]);
  EXPECT_EQ(0xD9, picture[size - 1]);
}

TEST_F(FlatMediaFamilies, DeviceFunctionsReachTheMachine) {
  vantor::CameraInfo* cameras = nullptr;
  vantor::ScreenInfo* screens = nullptr;
  vantor::ShareDeviceInfo* devices = nullptr;
  vantor::SpeakerInfo* speakers = nullptr;
  vantor::MicroPhoneInfo* microphones = nullptr;
  int32_t w = 0, h = 0;
  bool flag = true;
  qortest::TempDir dir;
  const std::string ring = dir / "ring.wav";
  qortest::WriteFile(ring, "RIFF");
  const Row rows[] = {
      {"getCameraInfo", [&] { return getCameraInfo(&cameras); }, 2,
       [&] {
         ASSERT_NE(nullptr, cameras);
         EXPECT_STREQ("Front", cameras[0].name);
         EXPECT_STREQ("cam-back", cameras[1].id);
         ASSERT_EQ(2, cameras[0].capabilityCount);
         EXPECT_EQ(720, cameras[0].capability[1].height);
         vantor::CameraInfo* again = nullptr;
         EXPECT_EQ(2, getCameraInfo(&again));
         EXPECT_EQ(cameras, again);
       }},
      {"selectCamera fps 0", [] { return selectCamera(0, 0, 0, 0, false, 1.0f); }, 171507, {}},
      {"selectCamera", [] { return selectCamera(1, 0, 15, 2, false, 1.0f); }, 0, {}},
      {"startCameraPreview", [] { return startCameraPreview(0, 320, 240, -1, 0); }, 0, {}},
      {"startCameraPreview twice", [] { return startCameraPreview(0, 320, 240, -1, 0); }, -1002, {}},
      {"stopCameraPreview", [] { return stopCameraPreview(); }, 0, {}},
      {"startCameraPreview bad index", [] { return startCameraPreview(5, 320, 240, 0, 0); }, -1003,
       [] { stopCameraPreview(); }},
      {"getShareScreenInfo", [&] { return getShareScreenInfo(&screens); }, 2,
       [&] {
         ASSERT_NE(nullptr, screens);
         EXPECT_EQ(1, screens[1].id);
         EXPECT_NE("", LineWith(TakeLines(), "ret=2,screenId=0 \n"));
       }},
      {"getShareDeviceInfo", [&] { return getShareDeviceInfo(&devices); }, 4,
       [&] {
         ASSERT_NE(nullptr, devices);
         EXPECT_STREQ("desktop 0", devices[0].name);
         EXPECT_STREQ("desktop 1", devices[1].name);
         EXPECT_EQ(1, devices[2].type);
         EXPECT_EQ(std::string("A window whose title is longer "), devices[2].name);
       }},
      {"getShareDeviceSize", [&] { return getShareDeviceSize(0, 0, &w, &h); }, 0,
       [&] {
         EXPECT_EQ(1920, w);
         EXPECT_EQ(1080, h);
       }},
      {"setShareDeviceCodecDivision 0", [] { return setShareDeviceCodecDivision(0); }, 171500,
       [&] { EXPECT_EQ(8, machine_->shareDeviceCodecDivision()); }},
      {"setShareDeviceCodecDivision", [] { return setShareDeviceCodecDivision(16); }, 0,
       [&] { EXPECT_EQ(16, machine_->shareDeviceCodecDivision()); }},
      {"selectShareDevice fps 40", [&] { return selectShareDevice(1, notes_, 40, 1.5f); }, 0,
       [&] { EXPECT_EQ(5, machine_->shareFrameRate()); }},
      {"selectShareDevice unknown", [] { return selectShareDevice(1, 99, 20, 1.0f); }, -1,
       [&] { EXPECT_EQ(20, machine_->shareFrameRate()); }},
      {"setShareScaleMode", [] { return setShareScaleMode(1, 1280, 720); }, 0, {}},
      // Lines of the core's own threads may come in meanwhile: only this function's count.
      {"setCaptureSource", [] { return setCaptureSource(1, "clip.yuv"); }, 0,
       [] { EXPECT_EQ("", LineWith(TakeLines(), "setCaptureSource")); }},
      {"setLocalShareDevice unknown", [] { return setLocalShareDevice("nobody", true); }, 171500, {}},
      {"getLocalShareDevice", [&] { return getLocalShareDevice(&flag); }, 0, [&] { EXPECT_TRUE(flag); }},
      {"getLocalShareDevice null", [] { return getLocalShareDevice(nullptr); }, 171500, {}},
      {"testSpeakerStart before select", [&] { return testSpeakerStart(ring.c_str(), 1, 0, 0, false); }, -1, {}},
      {"getSpeakerInfo", [&] { return getSpeakerInfo(&speakers); }, 2,
       [&] {
         ASSERT_NE(nullptr, speakers);
         EXPECT_STREQ("spk-1", speakers[1].guid);
       }},
      {"selectSpeaker", [] { return selectSpeaker(1, "spk-1"); }, 0, {}},
      {"testSpeakerStart", [&] { return testSpeakerStart(ring.c_str(), 1, 0, 0, true); }, 0, {}},
      {"testSpeakerStop idle mode", [] { return testSpeakerStop(1); }, 0, {}},
      {"testSpeakerStop", [] { return testSpeakerStop(0); }, 0, {}},
      {"selectSpeakerDeviceID null", [] { return selectSpeakerDeviceID(nullptr); }, -1,
       [] { EXPECT_EQ("", LineWith(TakeLines(), "selectSpeakerDeviceID")); }},
      {"selectSpeakerDeviceID", [] { return selectSpeakerDeviceID("spk-0"); }, 0, {}},
      {"getMicroPhoneInfo", [&] { return getMicroPhoneInfo(&microphones); }, 1,
       [&] {
         ASSERT_NE(nullptr, microphones);
         EXPECT_STREQ("Microphone", microphones[0].name);
       }},
      {"selectMicroPhone", [] { return selectMicroPhone(0, "mic-0"); }, 0, {}},
      // An id picks its device whatever the index: one no device has is
      // refused; without an id the index is range-checked.
      {"selectMicroPhone unknown id", [] { return selectMicroPhone(3, "mic-3"); }, -1, {}},
      {"selectMicroPhone bad index", [] { return selectMicroPhone(3, nullptr); }, -100, {}},
  };
  for (const Row& row : rows) Run(row);
}

TEST_F(FlatMediaFamilies, ListsOfOneThreadSurviveAnotherThreadsRefresh) {
  vantor::WindowInfo* windows = nullptr;
  ASSERT_EQ(2, getShareWindowInfo(&windows));
  ASSERT_NE(nullptr, windows);
  // Window titles keep the engine's 31 title bytes in a zeroed field.
  EXPECT_EQ(std::string("A window whose title is longer "), windows[0].title);
  EXPECT_EQ(static_cast<int64_t>(long_), windows[0].id);
  vantor::CameraInfo* cameras = nullptr;
  ASSERT_EQ(2, getCameraInfo(&cameras));
  const Window notes = notes_;
  // A camera change seen by another thread frees nothing this one reads.
  std::thread([&] {
    const QuvMediaHostCamera one[] = {{"USB", "cam-usb", kCaps, 1}};
    QuvMediaHost_SetCameras(one, 1);
    vantor::CameraInfo* theirs = nullptr;
    EXPECT_EQ(1, getCameraInfo(&theirs));
    vantor::WindowInfo* their_windows = nullptr;
    for (Window* w : {&long_, &notes_}) {
      desk_->Destroy(*w);
      *w = 0;
    }
    EXPECT_EQ(0, getShareWindowInfo(&their_windows));
  }).join();
  EXPECT_STREQ("Front", cameras[0].name);
  EXPECT_EQ(480, cameras[0].capability[0].height);
  EXPECT_EQ(static_cast<int64_t>(notes), windows[1].id);
  EXPECT_STREQ("Notes", windows[1].title);
}

void (*volatile g_frames)(const char*, const void*, int, int, int, int, int) = nullptr;
void FramesA(const char*, const void*, int, int, int, int, int) {}
void FramesB(const char*, const void*, int, int, int, int, int) {}

TEST_F(FlatMediaFamilies, AudioFunctionsReachTheMachine) {
  const std::string id = Call();
  uint32_t volume = 0;
  int64_t counters[5] = {-1, -1, -1, -1, -1};
  qortest::TempDir dir;
  const std::string wave = dir / "tone.wav";
  qortest::WriteFile(wave, "RIFF");
  const std::string mic = dir / "mic.pcm";
  const std::string dump = dir / "dump.rtp";
  const Row rows[] = {
      {"setSpeakerVolume", [] { return setSpeakerVolume(77); }, 0,
       [&] {
         EXPECT_EQ(0, getSpeakerVolume(&volume));
         EXPECT_EQ(77u, volume);
       }},
      {"getSpeakerVolume null", [] { return getSpeakerVolume(nullptr); }, -1,
       [] { EXPECT_NE("", LineWith(TakeLines(), "ret=-1,volume=-1\n")); }},
      {"setMicVolume out of range", [] { return setMicVolume(300); }, -1, {}},
      {"setMicVolume", [] { return setMicVolume(12); }, 0,
       [&] {
         EXPECT_EQ(0, getMicVolume(&volume));
         EXPECT_EQ(12u, volume);
       }},
      {"testMicroPhone", [] { return testMicroPhone(); }, 0, {}},
      {"testMicroPhone again", [] { return testMicroPhone(); }, -1,
       [] { EXPECT_NE(std::string::npos, LineWith(TakeLines(), "ret=-1 \n").find(",INFO>")); }},
      {"testMicroPhoneStop", [] { return testMicroPhoneStop(); }, 0, {}},
      {"startPlayWaveFile empty", [] { return startPlayWaveFile("", false); }, 171500, {}},
      {"startPlayWaveFile", [&] { return startPlayWaveFile(wave.c_str(), true); }, 0, {}},
      {"stopPlayWaveFile", [] { return stopPlayWaveFile(); }, 0, {}},
      {"getNetworkStatistic", [&] {
         return getNetworkStatistic(id.c_str(), &counters[0], &counters[1], &counters[2], &counters[3], nullptr);
       }, 0,
       [&] {
         EXPECT_EQ(0, counters[0]);
         EXPECT_NE("", LineWith(TakeLines(), "recvTotalWifi=-1\n"));
       }},
      {"getNetworkStatistic empty", [&] { return getNetworkStatistic("", nullptr, nullptr, nullptr, nullptr, nullptr); },
       171500, {}},
      {"setSrtpEnabled", [] { setSrtpEnabled(1, 9); return 0; }, 0,
       [&] {
         EXPECT_EQ("RTP/SAVP", machine_->srtpProfile());
         EXPECT_EQ(2, machine_->srtpCryptoSuite());
         EXPECT_EQ("", LineWith(TakeLines(), "setSrtpEnabled"));
       }},
      {"setDtxEnabled", [] { setDtxEnabled(true); return 0; }, 0, [&] { EXPECT_TRUE(machine_->dtxEnabled()); }},
      {"setMediaPacketTimeout", [] { setMediaPacketTimeout(9); return 0; }, 0,
       [&] { EXPECT_EQ(9, machine_->mediaPacketTimeout()); }},
      {"setRemoteDataCallbackEnabled", [] { return setRemoteDataCallbackEnabled(&FramesA); }, 0,
       [&] { EXPECT_TRUE(machine_->remoteDataCallbackEnabled()); }},
      {"setRemoteDataCallbackEnabled null", [] { return setRemoteDataCallbackEnabled(nullptr); }, 0,
       [&] {
         EXPECT_FALSE(machine_->remoteDataCallbackEnabled());
         EXPECT_EQ(&FramesA, vantor::g_onVideoRemoteData.load());
       }},
      {"setRemoteDataCallbackEnabled again", [] { return setRemoteDataCallbackEnabled(&FramesB); }, 0,
       [&] { EXPECT_EQ(&FramesB, vantor::g_onVideoRemoteData.load()); }},
      {"setAudioSpeakerGain", [&] { return setAudioSpeakerGain(id.c_str(), 1.5f); }, -171005, {}},
      {"setAudioMicrophoneGain unknown", [] { return setAudioMicrophoneGain("nobody", 1.5f); }, 171500, {}},
      {"setAudiolevelStatus", [] { return setAudiolevelStatus(true, false); }, 0,
       [] { EXPECT_NE("", LineWith(TakeLines(), "sendStatus=1,recvStatus=0, ret=0\n")); }},
      {"startRecordPlayout", [&] { return startRecordPlayout(id.c_str(), mic.c_str()); }, 0, {}},
      {"stopRecordPlayout", [&] { return stopRecordPlayout(id.c_str()); }, 0, {}},
      {"startRecordMicrophone empty", [] { return startRecordMicrophone(""); }, 171500, {}},
      {"startRecordMicrophone", [&] { return startRecordMicrophone(mic.c_str()); }, 0, {}},
      {"stopRecordMicrophone", [] { return stopRecordMicrophone(); }, 0, {}},
      {"startRecordSendVoice", [&] { return startRecordSendVoice(mic.c_str()); }, 0, {}},
      {"stopRecordSendVoice", [] { return stopRecordSendVoice(); }, 0, {}},
      {"startRtpDump", [&] { return startRtpDump(id.c_str(), 1, dump.c_str(), 0); }, 0, {}},
      {"stopRtpDump", [&] { return stopRtpDump(id.c_str(), 1, 0); }, 0, {}},
      {"startRtpDump no file", [&] { return startRtpDump(id.c_str(), 0, "", 0); }, 171500, {}},
      {"setMagicSound", [&] { return setMagicSound(id.c_str(), true, 3, 2); }, 0, {}},
      {"setEasyMagicSound unknown", [] { return setEasyMagicSound("nobody", true, 1); }, 171500, {}},
      {"setShieldMosaic", [] { return setShieldMosaic(true); }, 0,
       [&] {
         EXPECT_TRUE(machine_->shieldMosaic());
         EXPECT_NE(std::string::npos, LineWith(TakeLines(), "bShieldMosaic=1").find(",INFO>"));
       }},
      // The call's video channel has no send codec to resize yet.
      {"setVideoEncoderConfiguration", [] { return setVideoEncoderConfiguration(1280, 720, 0); }, -1,
       [] { EXPECT_NE("", LineWith(TakeLines(), "[VideoLive]: width:1280, height:720")); }},
      {"setMTU", [] { return setMTU(1200); }, 0, {}},
      {"setRtpKeepaliveInterval", [] { return setRtpKeepaliveInterval(1, 1); }, 0, {}},
      {"setProcessDataEnabled", [] { return setProcessDataEnabled(true, false); }, 0, {}},
      {"setCaptureDataCallbackEnabled", [] { return setCaptureDataCallbackEnabled(false, true); }, 0, {}},
  };
  for (const Row& row : rows) Run(row);
}

TEST_F(FlatMediaFamilies, FilterAndWatermarkReachTheCameraAndAnswerZero) {
  vantor::CameraInfo* cameras = nullptr;
  ASSERT_EQ(2, getCameraInfo(&cameras));  // selects a camera, none is open
  auto watermark = std::make_unique<vantor::VideoWatermarkInfo>();
  std::memset(watermark.get(), 0, sizeof(*watermark));
  watermark->flag = 1;
  std::memset(watermark->text, 'w', 300);
  std::strcpy(watermark->fontcolor, "0xFFFFFF");
  // Without an open camera the engine refuses; the answer is still 0.
  EXPECT_EQ(0, setBeautyFilter(true));
  EXPECT_EQ(0, setVideoWatermark(*watermark, 640, 480));

  const std::string id = Call();
  ASSERT_EQ(0, setLocalCamera(id.c_str(), true));
  const int capture = machine_->captureDeviceId();
  // The beauty filter's switch itself: the machine's settings tests.
  EXPECT_EQ(0, setBeautyFilter(true));
  EXPECT_EQ(0, setFilter(5));

  EXPECT_EQ(0, setVideoWatermark(*watermark, 640, 480));
  WaterMarkInfo applied{};
  ASSERT_TRUE(QuvMediaHost_CaptureState(capture, nullptr, nullptr, &applied));
  EXPECT_EQ(std::string(99, 'w'), applied.text);
  EXPECT_STREQ("0xFFFFFF", applied.fontcolor);
  // Another flag makes no filter: the engine refuses it (the answer is
  // still 0), and the installed one stays.
  watermark->flag = 2;
  std::strcpy(watermark->text, "other");
  EXPECT_EQ(0, setVideoWatermark(*watermark, 640, 480));
  ASSERT_TRUE(QuvMediaHost_CaptureState(capture, nullptr, nullptr, &applied));
  EXPECT_EQ(std::string(99, 'w'), applied.text);
}

std::mutex g_statusLock;
std::vector<std::pair<char, int>> g_statuses;  // guarded by g_statusLock
void StatusA(int status) {
  std::lock_guard<std::mutex> guard(g_statusLock);
  g_statuses.emplace_back('A', status);
}
void StatusB(int status) {
  std::lock_guard<std::mutex> guard(g_statusLock);
  g_statuses.emplace_back('B', status);
}

// A TCP port of 127.0.0.1 nothing listens on: a stream to it reports 0,
// then 2.
int ClosedTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

// Each report reaches the application on a thread of its own, so the
// reports of one stream may arrive in any order.
bool StatusesBecome(std::vector<std::pair<char, int>> expected) {
  std::sort(expected.begin(), expected.end());
  auto same = [&] {
    std::lock_guard<std::mutex> guard(g_statusLock);
    auto seen = g_statuses;
    std::sort(seen.begin(), seen.end());
    return seen == expected;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (same()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return same();
}

TEST_F(FlatMediaFamilies, LiveStreamsReachTheEngineAndReportToTheLastCallback) {
  {
    std::lock_guard<std::mutex> guard(g_statusLock);
    g_statuses.clear();
  }
  const std::string closed = "rtmp://127.0.0.1:" + std::to_string(ClosedTcpPort()) + "/live/";
  void* handle = nullptr;
  void* again = nullptr;
  ASSERT_EQ(0, createLiveStream(&handle));
  ASSERT_NE(nullptr, handle);
  // One live engine for the process.
  ASSERT_EQ(0, createLiveStream(&again));
  EXPECT_EQ(handle, again);
  // The play connects and fails: its reports reach the callback given.
  EXPECT_EQ(0, playLiveStream(handle, (closed + "a").c_str(), &StatusA));
  ASSERT_TRUE(StatusesBecome({{'A', 0}, {'A', 2}}));
  // A stream is played until it is stopped: another play or a push
  // changes nothing.
  EXPECT_EQ(0, playLiveStream(handle, (closed + "b").c_str(), &StatusB));
  EXPECT_EQ(0, pushLiveStream(handle, (closed + "up").c_str(), &StatusB));
  EXPECT_EQ(0, stopLiveStream(handle));
  EXPECT_EQ(-1, playLiveStream(handle, "http://127.0.0.1/b", &StatusB));
  EXPECT_EQ(0, stopLiveStream(handle));
  // Publishing reports to the push callback given last.
  EXPECT_EQ(0, pushLiveStream(handle, (closed + "up").c_str(), &StatusB));
  ASSERT_TRUE(StatusesBecome({{'A', 0}, {'A', 2}, {'B', 0}, {'B', 2}}));
  EXPECT_EQ(0, stopLiveStream(handle));
  // A null callback silences the play reports (the stop ends the stream's
  // thread, and with it its reports).
  EXPECT_EQ(0, playLiveStream(handle, (closed + "c").c_str(), nullptr));
  EXPECT_EQ(0, stopLiveStream(handle));
  EXPECT_TRUE(StatusesBecome({{'A', 0}, {'A', 2}, {'B', 0}, {'B', 2}}));
  const Row rows[] = {
      {"setLiveStreamViewer", [&] { return setLiveStreamViewer(handle, &again); }, 0, {}},
      {"setLiveStreamViewer no view", [&] { return setLiveStreamViewer(handle, nullptr); }, -1, {}},
      {"setLiveStreamConfig", [&] { return setLiveStreamConfig(handle, 15, 0, true, 2, 90); }, 0, {}},
      {"switchLiveStreamCamera not publishing", [&] { return switchLiveStreamCamera(handle, 1); }, 0, {}},
      {"setLiveVideoFrameDegree not publishing", [&] { return setLiveVideoFrameDegree(handle, 270); }, -1,
       [] { EXPECT_NE(std::string::npos, LineWith(TakeLines(), "degree=270").find(",ERR>")); }},
      {"stopLiveStream null", [] { return stopLiveStream(nullptr); }, -1, {}},
      {"releaseLiveStream", [&] { return releaseLiveStream(handle); }, 0, {}},
      {"switchLiveStreamCamera released", [&] { return switchLiveStreamCamera(handle, 0); }, -1, {}},
  };
  for (const Row& row : rows) Run(row);
  // The live engine has engines of its own: a stream is made without the
  // call's video engine.
  QuvMedia_uninit_video();
  void* own = nullptr;
  EXPECT_EQ(0, createLiveStream(&own));
  EXPECT_NE(nullptr, own);
  EXPECT_EQ(0, releaseLiveStream(own));
}

TEST_F(FlatMediaFamilies, MemberVideoKeepsSecretsOutOfTheLog) {
  const std::string marker = "MARKER-mv-9c1";
  const std::string password = marker + "-pwd";
  const std::string key = marker + "-key";
  int window = 0;
  machine_->SetSelfUserId("1001");
  ASSERT_EQ(0, machine_->setMemberVideoKey("KEY123456789"));
  const Row rows[] = {
      {"setVideoConferenceLocalNamePrefix null", [] { return setVideoConferenceLocalNamePrefix(nullptr); }, 171500,
       {}},
      {"setVideoConferenceLocalNamePrefix empty", [] { return setVideoConferenceLocalNamePrefix(""); }, 171500, {}},
      {"setVideoConferenceLocalNamePrefix", [] { return setVideoConferenceLocalNamePrefix("pre"); }, 0,
       [&] { EXPECT_EQ("pre", machine_->videoConferenceLocalNamePrefix()); }},
      {"requestMemberVideo",
       [&] {
         return requestMemberVideo("conf-1", password.c_str(), "m1", &window, "127.0.0.1", 5000,
                                   "AES_CM_128_HMAC_SHA1_80", key.c_str());
       },
       0, [&] { EXPECT_EQ(1, machine_->memberVideoCount("conf-1")); }},
      {"requestMemberVideo unknown suite",
       [&] {
         return requestMemberVideo("conf-1", password.c_str(), "m2", &window, "127.0.0.1", 5000, "ROT13",
                                   key.c_str());
       },
       -11, {}},
      {"requestMemberVideo no window",
       [&] { return requestMemberVideo("conf-1", password.c_str(), "m2", nullptr, "127.0.0.1", 5000, nullptr, nullptr); },
       -2, {}},
      {"resetVideoConfWindow", [&] { return resetVideoConfWindow("conf-1", "m1", &window, "127.0.0.1", 5000); }, 0,
       {}},
      {"resetVideoConfWindow unknown", [&] { return resetVideoConfWindow("conf-9", "m1", &window, "h", 1); }, -4, {}},
      {"stopMemberVideo unknown", [&] { return stopMemberVideo("conf-9", password.c_str(), "m1", "h", 1); }, -7, {}},
      {"stopMemberVideo", [&] { return stopMemberVideo("conf-1", password.c_str(), "m1", "127.0.0.1", 5000); }, 0,
       [&] { EXPECT_EQ(0, machine_->memberVideoCount("conf-1")); }},
      {"requestMemberVideo again",
       [&] {
         return requestMemberVideo("conf-1", password.c_str(), "m3", &window, "127.0.0.1", 5000, nullptr, nullptr);
       },
       0, {}},
      // Run on the machine's thread; it ends SSRC member videos only, so the
      // datagram one stays.
      {"releaseVideoConference", [] { return releaseVideoConference("conf-1"); }, 0,
       [&] {
         std::vector<std::string> seen;
         EXPECT_TRUE(WaitFor([&] {
           for (auto& l : qortest::TraceLines::Take()) seen.push_back(std::move(l));
           return LineWith(seen, "Can not found conf-1") != "";
         }));
         EXPECT_EQ(1, machine_->memberVideoCount("conf-1"));
       }},
  };
  std::vector<std::string> all;
  for (const Row& row : rows) {
    Run(row);
    for (auto& l : TakeLines()) all.push_back(std::move(l));
  }
  bool saw_member_line = false;
  for (const auto& line : all) {
    EXPECT_EQ(std::string::npos, line.find(marker)) << line;
    saw_member_line |= line.find("conferenceNo=conf-1,member=m1") != std::string::npos;
  }
  EXPECT_TRUE(saw_member_line);
}

TEST_F(FlatMediaFamilies, MemberVideoStartRecordIsCutToItsFields) {
  const std::string conference(40, 'c');
  const std::string member(80, 'm');
  int window = 0;
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  EXPECT_EQ(0, core->parlix_startMemberVideo_ssrc(conference.c_str(), member.c_str(), 2, &window, 0x1234, 640, 360,
                                                  nullptr, "ignored without a conference", "camera-and-more-text"));
  // The start runs on the machine's thread with the texts cut to the
  // record's fields (no conference call: it ends there).
  const std::string stored = conference.substr(0, 31);
  const std::string line = "[VideoLive] conferenceNo=" + stored + ",member=" + member.substr(0, 63) +
                           ",mediaSourceType=2,";
  std::vector<std::string> seen;
  ASSERT_TRUE(WaitFor([&] {
    for (auto& l : qortest::TraceLines::Take()) seen.push_back(std::move(l));  // the machine's thread
    return LineWith(seen, "[VideoLive] conferenceNo=" + stored + " not find call") != "";
  }));
  EXPECT_NE("", LineWith(seen, line));
  EXPECT_NE("", LineWith(seen, "memberVideoCodec=camera-and-more"));
  EXPECT_EQ("", LineWith(seen, "memberVideoCodec=camera-and-more-"));
  EXPECT_EQ(0, machine_->memberVideoCount(stored.c_str()));
}

// Streams started by SSRC are found by member and media source type; an
// unknown one gives a negative code and changes nothing.
TEST_F(FlatMediaFamilies, SsrcConferenceVideoForwarders) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  int window = 0;
  // The conference call whose share port the member channel shares.
  auto* conference = new vantor::Quvcallsession(3, machine_, machine_->GetStateTable(vantor::kCommonStateTable),
                                                "call-s");
  conference->m_confId = "nconfconf-s";
  conference->m_LocalSharePort = qortest::FreeUdpPort(nullptr);
  conference->m_RemoteShareIP = "127.0.0.1";
  conference->m_RemoteSharePort = 9;
  machine_->AddSessionObj2Map("call-s", conference);
  ASSERT_EQ(0, core->parlix_startMemberVideo_ssrc("conf-s", "m1", 2, &window, 0x55, 640, 360, nullptr, "", ""));
  ASSERT_TRUE(WaitFor([&] { return machine_->memberVideoCount("conf-s") == 1; }));
  qortest::TempDir dir;
  const std::string dump = dir / "m1.rtp";
  const Row rows[] = {
      {"show off", [&] { return core->parlix_setVideoConfShow_ssrc("conf-s", "m1", 2, false); }, 0, {}},
      {"show on", [&] { return core->parlix_setVideoConfShow_ssrc("conf-s", "m1", 2, true); }, 0, {}},
      {"show of another source", [&] { return core->parlix_setVideoConfShow_ssrc("conf-s", "m1", 1, true); }, 171558,
       {}},
      {"dump start", [&] { return core->parlix_setVideoConfRtpDump_ssrc("conf-s", "m1", 2, true, dump.c_str()); }, 0,
       {}},
      {"dump stop", [&] { return core->parlix_setVideoConfRtpDump_ssrc("conf-s", "m1", 2, false, nullptr); }, 0, {}},
      {"window", [&] { return core->parlix_resetVideoConfWindow_ssrc("conf-s", "m1", 2, 320, 180, &window); }, 0, {}},
      {"window unknown", [&] { return core->parlix_resetVideoConfWindow_ssrc("conf-x", "m1", 2, 1, 1, &window); },
       171558, {}},
      {"show by address unknown", [&] { return core->parlix_setVideoConfShow("conf-s", "m9", "h", 1, true); }, -4, {}},
      {"remote show without a call", [&] { return core->parlix_setRemoteShow("no-such-call", true, false); }, 171500, {}},
      {"stop unknown", [&] { return core->parlix_stopMemberVideo_ssrc("conf-s", "m1", 7); }, 171558,
       [&] { EXPECT_EQ(1, machine_->memberVideoCount("conf-s")); }},
      {"stop", [&] { return core->parlix_stopMemberVideo_ssrc("conf-s", "m1", 2); }, 0,
       [&] { EXPECT_EQ(0, machine_->memberVideoCount("conf-s")); }},
  };
  for (const Row& row : rows) Run(row);
  const std::string call = Call();
  EXPECT_EQ(0, core->parlix_setRemoteShow(call.c_str(), false, true));
}

TEST_F(FlatMediaFamilies, ThreePartyInvitationTakesTheServerCallId) {
  std::string id;
  EXPECT_FALSE(vantor::ServiceCore::ServerCallIdOf("a=1;callid=2", &id));
  ASSERT_TRUE(vantor::ServiceCore::ServerCallIdOf("a=1;servercallid=X;y=z", &id));
  EXPECT_EQ("X", id);
  ASSERT_TRUE(vantor::ServiceCore::ServerCallIdOf("a=1;servercallid=srv-42", &id));
  EXPECT_EQ("srv-42", id);

  const std::string call = Call();
  ASSERT_EQ(0, machine_->setReceivedUserData(call.c_str(), 3, "conftype=3;peer=1"));
  uint32_t n = 0;
  TakeLines();
  EXPECT_EQ(171030, inviteJoinThreePartConf(&n, call.c_str(), "carol", "Carol"));
  const auto lines = TakeLines();
  EXPECT_NE("", LineWith(lines, "ret=171030,servercallid not find,userData=conftype=2;peer=1"));
  EXPECT_NE(std::string::npos, LineWith(lines, "ret=171030,clientno=0,callid=").find(",ERR>"));
  EXPECT_EQ(0u, n);  // nothing was queued
}

TEST_F(FlatMediaFamilies, SentMessagesTheMachineDidNotSendReachTheApplication) {
  EXPECT_EQ(0, vantor::FlatLayerCore()->parlix_onSendMessageResult(77, 200));
}

}  // namespace
