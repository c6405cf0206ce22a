// The adapter's exported entry points: back-end selection, the records'
// layout and what the library exports.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <set>
#include <string>

#include "IDeviceManagers.h"
#include "IVideoSdk.h"
#include "adapter_log_capture.h"

namespace {

using vantor::IVideoSdk;

// Checks the adapter's static entry points, the memory layout of its records and the symbols its
// library exports. The fixture's tests switch the process-wide SDK type and look at which back-end
// and device managers it selects, so TearDown has to leave the type and the type 0 back-end as the
// next test expects them. The plain tests need no such state: they compare offsets, sizes and
// defaults, call the default event handlers, and run nm over the built library.
class EntryPointsTest : public ::testing::Test {
 protected:
  // The outside back-end made here has no engine; a later test that brings
  // one must find none left over.
  void TearDown() override {
    // The close acts on the selected type, so 0 has to be selected first. Type 1 comes back last
    // because the first test reads it before setting anything and the log test asks for a back-end
    // without choosing a type.
    IVideoSdk::SetSdkType(0);
    IVideoSdk::CloseIVideoSdk();
    IVideoSdk::SetSdkType(1);
  }
};

TEST_F(EntryPointsTest, TheTypeChoosesTheBackEndAndItsManagers) {
  EXPECT_EQ(IVideoSdk::m_nSdkType.load(), 1);
  ASSERT_TRUE(IVideoSdk::SetSdkType(1));
  IVideoSdk* own = IVideoSdk::GetIVideoSdk();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(IVideoSdk::GetIVideoSdk(), own);
  vantor::IAudioPlayoutManager* own_speaker = vantor::IAudioPlayoutManager::GetInstance();
  EXPECT_NE(own_speaker, nullptr);
  vantor::IAudioInputManager* own_mic = vantor::IAudioInputManager::GetInstance();
  vantor::IVideoCameraManager* own_camera = vantor::IVideoCameraManager::GetInstance();
  ASSERT_NE(own_mic, nullptr);
  ASSERT_NE(own_camera, nullptr);
  // The public static member has to hold the very pointer that GetInstance handed out.
  EXPECT_EQ(vantor::IAudioInputManager::m_pIAudioInputManager.load(), own_mic);
  EXPECT_EQ(vantor::IVideoCameraManager::m_pIVideoCameraManager.load(), own_camera);

  // Any other type selects nothing; the stored managers stay.
  ASSERT_TRUE(IVideoSdk::SetSdkType(7));
  EXPECT_EQ(IVideoSdk::GetIVideoSdk(), nullptr);
  // The playout getter answers null for an unknown type, while the input and camera getters below
  // still return the manager stored under type 1.
  EXPECT_EQ(vantor::IAudioPlayoutManager::GetInstance(), nullptr);
  EXPECT_EQ(vantor::IAudioInputManager::GetInstance(), own_mic);
  EXPECT_EQ(vantor::IVideoCameraManager::GetInstance(), own_camera);
  vantor::IAudioInputManager::CloseInstance();  // nothing for type 7
  EXPECT_EQ(vantor::IAudioInputManager::GetInstance(), own_mic);
  // Called through the pointer obtained under type 1 while type 7 is selected: a change of type
  // must not destroy the back-end.
  EXPECT_STREQ(own->GetSDKVersion(), "1.0.0.21");

  // The outside engine's back-end exists without an engine; its managers
  // do not.
  ASSERT_TRUE(IVideoSdk::SetSdkType(0));
  IVideoSdk* outside = IVideoSdk::GetIVideoSdk();
  ASSERT_NE(outside, nullptr);
  EXPECT_NE(outside, own);
  EXPECT_EQ(IVideoSdk::GetIVideoSdk(), outside);
  EXPECT_EQ(vantor::IAudioPlayoutManager::GetInstance(), nullptr);
  EXPECT_EQ(vantor::IAudioInputManager::GetInstance(), nullptr);
  EXPECT_EQ(vantor::IVideoCameraManager::GetInstance(), nullptr);
  // Without an engine the join has to fail with false instead of reaching for one.
  EXPECT_FALSE(outside->JoinChannel("c", 1, nullptr));
  EXPECT_STREQ(outside->GetSDKVersion(), "1.0.0.21");

  ASSERT_TRUE(IVideoSdk::SetSdkType(1));
  // After the detour through 7 and 0 the same pointers are expected again, so switching hides the
  // type 1 objects without replacing them.
  EXPECT_EQ(IVideoSdk::GetIVideoSdk(), own);
  EXPECT_EQ(vantor::IAudioPlayoutManager::GetInstance(), own_speaker);
  EXPECT_EQ(vantor::IAudioInputManager::GetInstance(), own_mic);
}

TEST_F(EntryPointsTest, ClosingMakesAFreshBackEndAndTheAppIdReachesOnlyTheOutsideOne) {
  adaptertest::LogCapture log;
  ASSERT_TRUE(IVideoSdk::SetSdkType(1));
  ASSERT_NE(IVideoSdk::GetIVideoSdk(), nullptr);
  IVideoSdk::SetAppId("in-house-ignores");
  IVideoSdk::CloseIVideoSdk();
  EXPECT_TRUE(log.Has("Vantor CloseIVideoSdk"));
  // Checks for non-null only. A new object may get the address of the closed one, so comparing the
  // two pointers would prove nothing.
  EXPECT_NE(IVideoSdk::GetIVideoSdk(), nullptr);
  // Asked after the fresh back-end exists, so an id kept and passed on at creation would be caught
  // too.
  EXPECT_FALSE(log.Has("Agora SetAppId: in-house-ignores"));

  ASSERT_TRUE(IVideoSdk::SetSdkType(0));
  IVideoSdk::SetAppId(nullptr);
  EXPECT_TRUE(log.Has("Agora SetAppId: null"));
  // Has to happen before type 7 is selected, since a close under 7 would leave this back-end
  // alive.
  IVideoSdk::CloseIVideoSdk();
  IVideoSdk::SetSdkType(7);
  IVideoSdk::CloseIVideoSdk();  // nothing selected: nothing closed
  IVideoSdk::SetAppId("x");
  EXPECT_FALSE(log.Has("Agora SetAppId: x"));
}

// A channel key shows in the log only as given or not, a CDN address
// without its query.
TEST_F(EntryPointsTest, KeysAndSignaturesStayOutOfTheLog) {
  adaptertest::LogCapture log;
  IVideoSdk* own = IVideoSdk::GetIVideoSdk();
  ASSERT_NE(own, nullptr);
  own->JoinChannel("room", 7, "secret-key");
  own->SetClientRole(vantor::CLIENT_ROLE_AUDIENCE, "secret-key");
  EXPECT_EQ(own->addPublishStreamUrl("rtmp://h/app/s?sig=abc", true), -1);
  EXPECT_EQ(own->setLiveTranscoding(7, true, "http://h/bg.png?sig=abc"), -1);
  // This loop would also pass on an empty log; the two Has checks after it show that the calls
  // were really logged.
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("secret-key"), std::string::npos) << line;
    EXPECT_EQ(line.find("sig=abc"), std::string::npos) << line;
  }
  EXPECT_TRUE(log.Has("[VideoLive]: JoinChannel(room, 7, key given)"));
  EXPECT_TRUE(log.Has("[VideoLive]: addPublishStreamUrl(rtmp://h/app/s, 1)"));
  own->LeaveChannel();
}

// The camera manager's default capture source answers -1.
TEST(AdapterRecords, TheCameraManagersCaptureSourceDefaultsToFailure) {
  // Overrides what it needs to be instantiated and leaves SetCaptureSource out, so the call below
  // runs the interface's own body.
  class Camera : public vantor::IVideoCameraManager {
   public:
    unsigned int GetDeviceCount() override { return 0; }
    const char* GetCurDeviceID() override { return ""; }
    bool SetCurDevice(const char*) override { return false; }
    bool GetDevice(unsigned int, char*, char*) override { return false; }
    int TestCameraDevice(void*, bool) override { return -1; }
    void SetTestNetworkCallBack(NetworkStateCallBack) override {}
    void TestNetworkState(const char*, const char*, const char*, double) override {}
    char* GetNetworkState() override { return nullptr; }
  } camera;
  EXPECT_EQ(camera.SetCaptureSource(1, "/tmp/x.y4m"), -1);
}

TEST(AdapterRecords, KeepTheirFieldOrderAndWidths) {
  using vantor::RtcStats_;
  // Code built against another layout would read the wrong fields. Three 4-byte fields end at 12,
  // six 2-byte rates fill 12 to 24, and the two usage values take 8 bytes each from 32, which
  // gives 48 without a gap.
  EXPECT_EQ(offsetof(RtcStats_, duration), 0u);
  EXPECT_EQ(offsetof(RtcStats_, txBytes), 4u);
  EXPECT_EQ(offsetof(RtcStats_, rxBytes), 8u);
  EXPECT_EQ(offsetof(RtcStats_, txKBitRate), 12u);
  EXPECT_EQ(offsetof(RtcStats_, rxKBitRate), 14u);
  EXPECT_EQ(offsetof(RtcStats_, rxAudioKBitRate), 16u);
  EXPECT_EQ(offsetof(RtcStats_, txAudioKBitRate), 18u);
  EXPECT_EQ(offsetof(RtcStats_, rxVideoKBitRate), 20u);
  EXPECT_EQ(offsetof(RtcStats_, txVideoKBitRate), 22u);
  EXPECT_EQ(offsetof(RtcStats_, lastmileDelay), 24u);
  EXPECT_EQ(offsetof(RtcStats_, userCount), 28u);
  EXPECT_EQ(offsetof(RtcStats_, cpuAppUsage), 32u);
  EXPECT_EQ(offsetof(RtcStats_, cpuTotalUsage), 40u);
  EXPECT_EQ(sizeof(RtcStats_), 48u);

  using Frame = vantor::IVideoFrameObserver::VideoFrame;
  // These numbers assume 8-byte pointers. The planes sit at 24, 32 and 40; pixels follows rotation
  // at 56, the next 8-byte boundary after 48.
  EXPECT_EQ(offsetof(Frame, frameType), 0u);
  EXPECT_EQ(offsetof(Frame, width), 4u);
  EXPECT_EQ(offsetof(Frame, height), 8u);
  EXPECT_EQ(offsetof(Frame, strideY), 12u);
  EXPECT_EQ(offsetof(Frame, strideU), 16u);
  EXPECT_EQ(offsetof(Frame, strideV), 20u);
  EXPECT_EQ(offsetof(Frame, planeY), 24u);
  EXPECT_EQ(offsetof(Frame, planeU), 32u);
  EXPECT_EQ(offsetof(Frame, planeV), 40u);
  EXPECT_EQ(offsetof(Frame, rotation), 48u);
  EXPECT_EQ(offsetof(Frame, pixels), 56u);
  EXPECT_EQ(offsetof(Frame, pixelBytes), 64u);
  EXPECT_EQ(offsetof(Frame, timestampMs), 72u);
  EXPECT_EQ(sizeof(Frame), 80u);

  EXPECT_EQ(sizeof(vantor::AudioVolumeInfo), 8u);
  EXPECT_EQ(sizeof(vantor::CLIENT_ROLE_TYPE), 4u);
  const vantor::VideoEncoderConfiguration config;
  // Comparing one vector prints all eight values on a failure. The expected numbers stand in the
  // order of the fields listed, so both minimums are -1 and the bitrate is 0.
  EXPECT_EQ(std::vector<int>({config.width, config.height, config.frameRate, config.minFrameRate, config.bitrate,
                              config.minBitrate, config.orientationMode, config.degradationPreference}),
            std::vector<int>({640, 480, 15, -1, 0, -1, 0, 0}));
  const vantor::VideoCanvas canvas;
  EXPECT_EQ(canvas.view, nullptr);
  EXPECT_EQ(canvas.mode, 1);
  EXPECT_EQ(canvas.uid, 0u);
}

// A handler that overrides nothing takes every event without effect.
TEST(AdapterRecords, TheEventHandlerDefaultsDoNothing) {
  // Creating the interface itself compiles only while none of its functions is pure virtual, which
  // is what lets a handler override just the events it wants.
  vantor::IVideoSdkEventHandler handler;
  vantor::IVideoSdkEventHandler& events = handler;
  const vantor::AudioVolumeInfo speakers[1] = {{7, 100}};
  events.onWarning(1, "w");
  // The default must accept a null text as well.
  events.onError(2, nullptr);
  events.onJoinChannelSuccess("c", 1, 0);
  events.onRejoinChannelSuccess("c", 1, 0);
  events.onLeaveChannel(vantor::RtcStats_());
  events.onClientRoleChanged(vantor::CLIENT_ROLE_BROADCASTER, vantor::CLIENT_ROLE_AUDIENCE);
  events.onUserJoined(1, 0, 1);
  events.onUserOffline(1, vantor::USER_OFFLINE_BECOME_AUDIENCE);
  events.onUserEnableLocalVideo(1, true);
  events.onUserMuteVideo(1, true);
  events.onUserMuteAudio(1, true);
  events.onAudioInputVolumeIndication(speakers, 1, 100);
  events.onClientRoleChange(2, 1);
  events.onNetworkQuality(1);
  events.onLastmileProbeResult(0, 1, 2, 3);
  events.onUserResolution(1);
  // Getting here without a crash is the whole check.
  SUCCEED();
}

// The library exports the adapter's interfaces, their statics and the
// kit's test hooks, and nothing else of its own.
TEST(AdapterExports, AreTheInterfacesOnly) {
  // Option -D reads the dynamic symbols, -C demangles them, and --defined-only leaves out what the
  // library merely imports. The macro has to be a string literal, as it is joined to its
  // neighbours at compile time.
  FILE* pipe = popen("nm -DC --defined-only '" QOR_KELVANE_FILE "'", "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // A line reads address, type letter, name, so the name starts after the second space. Later
    // spaces belong to it, as in "char const*". In a line without spaces the first find gives
    // npos, the sum wraps to 0, the second find fails too, and the line is skipped.
    const size_t space = text.find(' ', text.find(' ') + 1);
    // Symbols that demangle to the same text, such as the variants of one constructor, collapse
    // into one entry.
    if (space != std::string::npos) names.insert(text.substr(space + 1));
  }
  // Without this check a failed nm would leave the set empty and the loop over the allowed names
  // would pass.
  ASSERT_EQ(pclose(pipe), 0);
  const char* const kAllowed[] = {
      "vantor::IVideoSdk::",           "vantor::IVideoSdkEventHandler::",
      "vantor::IVantorSignalSdk::",    "vantor::IAudioInputManager::",
      "vantor::IAudioPlayoutManager::", "vantor::IVideoCameraManager::",
      "vantor::VantorSignalSdkImpl::Exists()", "vantor::VantorSignalSdkImpl::SetDefaultAppInfo(",
      "vantor::CVideoSdkVantorImpl::onGetConferenceMemberInfoList(",
      "vtable for vantor::I",          "typeinfo for vantor::I",
      "typeinfo name for vantor::I",
  };
  for (const std::string& name : names) {
    bool allowed = false;
    // With start position 0, rfind matches only at the beginning of the name, which makes it a
    // prefix test.
    for (const char* prefix : kAllowed) allowed = allowed || name.rfind(prefix, 0) == 0;
    EXPECT_TRUE(allowed) << name;
  }
  const char* const kRequired[] = {
      "vantor::IVideoSdk::GetIVideoSdk()",
      "vantor::IVideoSdk::CloseIVideoSdk()",
      "vantor::IVideoSdk::SetSdkType(int)",
      "vantor::IVideoSdk::GetSdkType()",
      "vantor::IVideoSdk::SetAppId(char const*)",
      "vantor::IVideoSdk::SetLogFilter(unsigned int, char const*)",
      "vantor::IVideoSdk::GetSDKVersion()",
      "vantor::IVideoSdk::SetIVideoSdkForTesting(vantor::IVideoSdk*)",
      "vantor::IVideoSdk::m_nSdkType",
      "vantor::IVideoSdkEventHandler::onUserResolution(unsigned int)",
      "vantor::IVantorSignalSdk::GetIVantorSignalSdk()",
      "vantor::IVantorSignalSdk::CloseIVantorSignalSdk()",
      "vantor::IVantorSignalSdk::GetSDKVersion()",
      "vantor::IVantorSignalSdk::m_pIVantorSignalSdk",
      "vantor::IAudioInputManager::GetInstance()",
      "vantor::IAudioInputManager::CloseInstance()",
      "vantor::IAudioInputManager::m_pIAudioInputManager",
      "vantor::IAudioInputManager::SetInstanceForTesting(vantor::IAudioInputManager*)",
      "vantor::IAudioPlayoutManager::GetInstance()",
      "vantor::IAudioPlayoutManager::CloseInstance()",
      "vantor::IAudioPlayoutManager::SetInstanceForTesting(vantor::IAudioPlayoutManager*)",
      "vantor::IVideoCameraManager::GetInstance()",
      "vantor::IVideoCameraManager::CloseInstance()",
      "vantor::IVideoCameraManager::m_pIVideoCameraManager",
      "vantor::IVideoCameraManager::SetCaptureSource(int, char const*)",
      "vantor::IVideoCameraManager::SetInstanceForTesting(vantor::IVideoCameraManager*)",
      "vantor::VantorSignalSdkImpl::Exists()",
      "typeinfo for vantor::IVideoSdk",
  };
  // The opposite direction: each name has to be there exactly as demangled, parameter types
  // included, so a changed signature fails here.
  for (const char* name : kRequired) EXPECT_EQ(names.count(name), 1u) << name;
}

}  // namespace
