// The renderer's back-end choice and the registration of the kit's two
// process-wide observers with the back-end chosen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppDoc.h"
#include "IVideoSdk.h"
#include "native/pages/V8VideoEventObserver.h"
#include "native/pages/V8VideoFrameObserver.h"
#include "native/player/MediaManager.h"
#include "qortest_temp_dir.h"

namespace {

// Keeps what it was given; answers everything else with success.
class ObserverKeeper : public vantor::IVideoSdk {
 public:
  bool SetVideoEncoderConfiguration(const vantor::VideoEncoderConfiguration&) override { return true; }
  bool JoinChannel(const char*, unsigned int, const char*) override { return true; }
  bool LeaveChannel() override { return true; }
  bool SetClientRole(vantor::CLIENT_ROLE_TYPE, const char*) override { return true; }
  vantor::CLIENT_ROLE_TYPE GetClientRole() override { return vantor::CLIENT_ROLE_AUDIENCE; }
  int SetupLocalVideo(const vantor::VideoCanvas&) override { return 0; }
  int SetupRemoteVideo(const vantor::VideoCanvas&) override { return 0; }
  int registerVideoFrameObserver(vantor::IVideoFrameObserver* observer) override {
    frames.push_back(observer);
    return 0;
  }
  int StartPreview() override { return 0; }
  int StopPreview() override { return 0; }
  bool EnableLocalVideo(bool) override { return true; }
  bool MuteLocalAudio(bool) override { return true; }
  bool MuteLocalVideo(bool) override { return true; }
  bool MuteRemoteAudio(unsigned int, bool) override { return true; }
  bool MuteRemoteVideo(unsigned int, bool) override { return true; }
  int SetUrl(unsigned int, int, int) override { return 0; }
  int SetEnableSyncTimeStamp(bool) override { return 0; }
  void onMorvaRtmpVideoFrame(morva_media_kit::MorvaVideoFrame&, void*) override {}
  int addPublishStreamUrl(const char*, bool) override { return 0; }
  int setLiveTranscoding(unsigned int, bool, const char*) override { return 0; }
  void Initialize(vantor::IVideoSdkEventHandler* handler) override { events.push_back(handler); }

  std::vector<vantor::IVideoSdkEventHandler*> events;
  std::vector<vantor::IVideoFrameObserver*> frames;
};

class V8VideoSDKInitTest : public ::testing::Test {
 protected:
  void SetUp() override { vantor::IVideoSdk::SetIVideoSdkForTesting(&keeper_); }
  void TearDown() override {
    vantor::IVideoSdk::SetSdkType(type_);  // with the keeper in place: creates no back-end
    vantor::IVideoSdk::SetIVideoSdkForTesting(nullptr);
  }
  // The type initV8VideoSDK selects under that configuration.
  int Selected(const char* agora, int argument) {
    const std::string folder = dir_ / ("c" + std::to_string(++configs_)) + "/";
    qortest::WriteFile(folder + "config.xml", agora ? std::string("<AgoraSDK>") + agora + "</AgoraSDK>" : "<x/>");
    client::AppDocIml doc(folder);
    client::initV8VideoSDK(argument);
    return vantor::IVideoSdk::GetSdkType();
  }
  const int type_ = vantor::IVideoSdk::GetSdkType();
  ObserverKeeper keeper_;
  qortest::TempDir dir_;
  int configs_ = 0;
};

TEST_F(V8VideoSDKInitTest, TheSettingOverridesTheArgumentOnlyWithItsExactWords) {
  struct Case {
    const char* agora;  // null: no AgoraSDK element (the built-in "yes")
    int argument;
    int type;
  };
  for (const Case& c : {Case{"yes", 1, 0}, Case{"no", 0, 1}, Case{"Yes", 1, 1}, Case{"", 0, 0}, Case{"auto", 1, 1},
                        Case{nullptr, 1, 0}}) {
    EXPECT_EQ(Selected(c.agora, c.argument), c.type) << (c.agora ? c.agora : "none") << " " << c.argument;
    EXPECT_EQ(client::GetV8VideoSDKType(), c.type);
  }
}

TEST_F(V8VideoSDKInitTest, EveryCallRegistersTheSameTwoObservers) {
  Selected("auto", 1);
  Selected("auto", 0);
  ASSERT_EQ(keeper_.events.size(), 2u);
  ASSERT_EQ(keeper_.frames.size(), 2u);
  EXPECT_EQ(keeper_.events[0], client::V8VideoEventObserver::Instance().get());
  EXPECT_EQ(keeper_.events[1], keeper_.events[0]);
  EXPECT_EQ(keeper_.frames[0], client::V8VideoFrameObserver::Instance().get());
  EXPECT_EQ(keeper_.frames[1], keeper_.frames[0]);
}

}  // namespace
