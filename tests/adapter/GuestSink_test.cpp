// The live guests' event sink and the VoIP table's energy and ratio handlers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "AgoraObject.h"
#include "IDeviceManagers.h"
#include "RTMPGuesterEventImpl.h"
#include "SdkCalls.h"
#include "VantorDeviceManagers.h"
#include "VideoSdkVantorImpl.h"
#include "adapter_log_capture.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_calls;  // guarded by g_lock

void Note(const std::string& call) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back(call);
}
std::vector<std::string> Take() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<std::string> out;
  out.swap(g_calls);
  return out;
}

class GuestSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls_ = vantor::RealSdkCalls();
    calls_.SetEnableSyncTimestamp = [](bool on) {
      Note(std::string("Sync ") + (on ? "on" : "off"));
      return 0;
    };
    calls_.SetSyncTimestamp = [](uint64_t time) {
      Note("Time " + std::to_string(time));
      return 0;
    };
    calls_.SetConfCallBackFuction = [](const ConfCallBackInterface*) {};
    vantor::SetSdkCallsForTesting(&calls_);
    Take();
  }
  void TearDown() override {
    // An in-house back-end made here registered its conference callbacks
    // with this test's calls, not the SDK's: a later one must make its own.
    vantor::CVideoSdkVantorImpl::DestroySdkInstance();
    vantor::CVideoSdkVantorImpl::ResetEventHandlerForTesting();
    vantor::SetSdkCallsForTesting(nullptr);
  }
  vantor::VantorSdkCalls calls_{};
};

TEST_F(GuestSinkTest, ConnectionCloseAndSyncTimesDriveSynchronisedSignalling) {
  vantor::RTMPGuesterEventImpl first(1), second(0);
  first.OnRtmplayerConnected();
  first.OnRtmplayerSyncTimestamp(5000000000LL);
  second.OnRtmplayerSyncTimestamp(42);
  first.OnRtmplayerStats(100, 2000);
  first.OnDecoderEvent(720, 1280);
  first.OnRtmplayerClosed(-3);
  EXPECT_EQ(Take(), std::vector<std::string>({"Sync on", "Time 5000000000", "Time 42", "Sync off"}));
}

TEST_F(GuestSinkTest, TheSixthStallWithinAMinuteIsReportedOnce) {
  adaptertest::LogCapture log;
  int64_t now = 1700000000000;
  vantor::RTMPGuesterEventImpl sink(1, [&now] { return now; });
  auto reports = [&log] {
    int count = 0;
    for (const std::string& line : log.Lines()) count += line.find("OnRepeatedStall(0)") != std::string::npos;
    return count;
  };
  // Ticks other than the first of a stall only log.
  sink.OnRtmplayerCache(0, 2);
  sink.OnRtmplayerCache(0, 3);
  EXPECT_EQ(sink.StallCount(), 0u);
  EXPECT_TRUE(log.Has("OnRtmplayerCache(time:0, waitTime 2)"));
  for (int i = 0; i < 5; ++i, now += 10000) sink.OnRtmplayerCache(100, 1);
  EXPECT_EQ(sink.StallCount(), 5u);
  EXPECT_EQ(reports(), 0);
  sink.OnRtmplayerCache(100, 1);  // 50 s after the first
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(sink.StallCount(), 0u);
  sink.OnRtmplayerCache(100, 1);  // the first of a new history
  EXPECT_EQ(sink.StallCount(), 1u);

  // The sixth 61 s after the first: no report, five times remain.
  vantor::RTMPGuesterEventImpl slow(0, [&now] { return now; });
  const int64_t start = now;
  for (int i = 0; i < 5; ++i) {
    now = start + i * 1000;
    slow.OnRtmplayerCache(0, 1);
  }
  now = start + 61000;
  slow.OnRtmplayerCache(0, 1);
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(slow.StallCount(), 5u);
  // A clock set back gives a huge difference: no report either.
  now = start - 1;
  slow.OnRtmplayerCache(0, 1);
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(slow.StallCount(), 5u);
}

class VolumeEvents : public vantor::IVideoSdkEventHandler {
 public:
  void onAudioInputVolumeIndication(const vantor::AudioVolumeInfo* speakers, unsigned int count, int total) override {
    std::lock_guard<std::mutex> hold(lock);
    for (unsigned int i = 0; i < count; ++i)
      seen.push_back(std::to_string(speakers[i].uid) + ":" + std::to_string(speakers[i].volume) + "/" +
                     std::to_string(count) + "/" + std::to_string(total));
  }
  std::mutex lock;
  std::vector<std::string> seen;
};

TEST_F(GuestSinkTest, EnergyReachesThePageAsTheVolumeIndication) {
  adaptertest::LogCapture log;
  if (!vantor::CVideoSdkVantorImpl::HasEventHandler()) {
    vantor::VantorAudioEnergyFeedback(12);
    EXPECT_TRUE(log.Has("onAudioEnergyFeedback(averageEnergy:12)"));
    EXPECT_FALSE(log.Has("onAudioEnergyFeedback first"));
  }
  static VolumeEvents* events = new VolumeEvents;  // the back-end keeps it for the process
  {
    std::lock_guard<std::mutex> hold(events->lock);
    events->seen.clear();
  }
  vantor::CVideoSdkVantorImpl::GetSdkInstance()->Initialize(events);
  vantor::VantorAudioEnergyFeedback(180);
  EXPECT_TRUE(log.Has("onAudioEnergyFeedback first"));
  {
    std::lock_guard<std::mutex> hold(events->lock);
    EXPECT_EQ(events->seen, std::vector<std::string>({"0:180/1/255"}));
  }
  vantor::CVideoSdkVantorImpl::onRemoteVideoRatio("77", 640, 360, 1, "m");
  EXPECT_TRUE(log.Has("onRemoteVideoRatio(uid: 77, widht: 640, height: 360)"));
}

}  // namespace

namespace {

// Without an engine the outside back-end exists, joins nothing, answers
// role 0 and still switches the SDK's frame delivery; its managers do not
// exist; its application id is the deployment's setting.
TEST_F(GuestSinkTest, TheOutsideBackEndWithoutAnEngine) {
  bool frames = false;
  static bool* seen = nullptr;
  seen = &frames;
  calls_.EnableVideoFrameCallBack = [](bool on) {
    *seen = on;
    return 0;
  };
  setenv("KELVANE_AGORA_APP_ID", "agora-app-from-settings", 1);
  ASSERT_TRUE(vantor::IVideoSdk::SetSdkType(0));
  vantor::IVideoSdk* outside = vantor::IVideoSdk::GetIVideoSdk();
  ASSERT_NE(outside, nullptr);
  EXPECT_FALSE(outside->JoinChannel("room", 7, nullptr));
  EXPECT_EQ(outside->GetClientRole(), 0);
  struct Observer : vantor::IVideoFrameObserver {
    bool onCaptureVideoFrame(VideoFrame&) override { return false; }
    bool onRenderVideoFrame(unsigned int, VideoFrame&) override { return false; }
  } observer;
  EXPECT_EQ(outside->registerVideoFrameObserver(&observer), 0);
  EXPECT_TRUE(frames);
  EXPECT_EQ(outside->registerVideoFrameObserver(nullptr), 0);
  EXPECT_FALSE(frames);
  EXPECT_EQ(vantor::IAudioInputManager::GetInstance(), nullptr);
  EXPECT_EQ(vantor::IAudioPlayoutManager::GetInstance(), nullptr);
  EXPECT_EQ(vantor::IVideoCameraManager::GetInstance(), nullptr);
  vantor::IVideoSdk::CloseIVideoSdk();
  EXPECT_EQ(static_cast<vantor::CAgoraObject*>(vantor::IVideoSdk::GetIVideoSdk())->AppId(), "agora-app-from-settings");
  vantor::IVideoSdk::CloseIVideoSdk();
  vantor::IVideoSdk::SetSdkType(1);
  unsetenv("KELVANE_AGORA_APP_ID");
}

}  // namespace
