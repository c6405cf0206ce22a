// Audio devices, cameras, views and video settings through the SDK's
// exports, over the devices of the media engine's host table.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "QuvMedia.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_free_port.h"
#include "exports_fixture.h"

namespace {

using qortest::exports::ExportsTest;
using qortest::exports::kWait;

const QuvMediaCaptureCapability kModes[] = {{320, 240, 30}, {640, 480, 25}, {1280, 720, 15}};
const QuvMediaHostAudioDevice kMics[] = {{"Microphone", "mic-0"}};

std::string LineWith(const std::vector<std::string>& lines, const std::string& key) {
  for (const auto& l : lines) {
    if (l.find(key) != std::string::npos) return l;
  }
  return "";
}

class DeviceExportsTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    // The call layer keeps 127 characters of a name; the export copies what
    // it gets with its terminator.
    speakerName_ = std::string(127, 'S');
    speakers_[0] = {"Speakers", "spk-0"};
    speakers_[1] = {speakerName_.c_str(), "spk-1"};
    QuvMediaHost_SetPlayoutDevices(speakers_, 2);
    QuvMediaHost_SetRecordDevices(kMics, 1);
    cameras_[0] = {"Front", "cam-front", kModes, 3};
    cameras_[1] = {"Bare", "cam-bare", nullptr, 0};
    QuvMediaHost_SetCameras(cameras_, 2);
    // The microphone test's loop on ports of this test's own.
    uint16_t rtcp = 0;
    const uint16_t rtp = qortest::FreeUdpPort(&rtcp);
    vantor::QuvCallStateMachine::SetMicTestPortsForTest(rtp, rtcp);
    Initialize();
  }
  void TearDown() override {
    ExportsTest::TearDown();
    QuvMediaHost_SetCameras(nullptr, 0);
    QuvMediaHost_SetPlayoutDevices(nullptr, 0);
    QuvMediaHost_SetRecordDevices(nullptr, 0);
    vantor::QuvCallStateMachine::SetMicTestPortsForTest(0, 0);
  }
  std::string speakerName_;
  QuvMediaHostAudioDevice speakers_[2];
  QuvMediaHostCamera cameras_[2];
};

TEST_F(DeviceExportsTest, DeviceListsAreTheExportsOwnArrays) {
  _QuvSpeakerInfo* first = nullptr;
  ASSERT_EQ(2, GetSpeakerInfo(&first));
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0, first[0].index);
  EXPECT_STREQ("Speakers", first[0].name);
  EXPECT_STREQ("spk-0", first[0].guid);
  EXPECT_EQ(1, first[1].index);
  EXPECT_EQ(speakerName_, first[1].name);
  _QuvSpeakerInfo* second = nullptr;
  ASSERT_EQ(2, GetSpeakerInfo(&second));
  EXPECT_NE(first, second);
  EXPECT_STREQ("spk-1", second[1].guid);
  EXPECT_TRUE(sdkLog_.Contains("GetSpeakerInfo, count:2  "));

  _QuvMicroPhoneInfo* mics = nullptr;
  ASSERT_EQ(1, GetMicroPhoneInfo(&mics));
  ASSERT_NE(nullptr, mics);
  EXPECT_STREQ("mic-0", mics[0].guid);
  QuvMediaHost_SetRecordDevices(nullptr, 0);
  _QuvMicroPhoneInfo* none = nullptr;
  EXPECT_EQ(0, GetMicroPhoneInfo(&none));
  EXPECT_EQ(mics, none);
  EXPECT_STREQ("mic-0", none[0].guid);
}

TEST_F(DeviceExportsTest, SelectionAndTests) {
  qortest::TempDir dir;
  const std::string ring = dir.path() + "/ring.wav";
  qortest::WriteFile(ring, "RIFF");
  EXPECT_EQ(-1, TestSpeakerStart(ring.c_str(), 1, 0, 0, false));
  EXPECT_EQ(0, SelectSpeaker(1, nullptr));
  EXPECT_TRUE(sdkLog_.Contains("SelectSpeaker  speakerIndex=1"));
  EXPECT_EQ(0, TestSpeakerStart(ring.c_str(), 1, 0, 0, true));
  EXPECT_EQ(0, TestSpeakerStop(0));

  EXPECT_EQ(0, SelectMicroPhone(0, "mic-0"));
  EXPECT_TRUE(sdkLog_.Contains("SelectMicroPhone  deviceID=mic-0"));
  EXPECT_EQ(0, SelectMicroPhone(0, nullptr));
  EXPECT_TRUE(sdkLog_.Contains("SelectMicroPhone  microphoneIndex=0"));

  EXPECT_EQ(0, TestMicroPhone());
  const std::string log = sdkLog_.Text();
  const size_t start = log.find("TestMicroPhone  \r");
  const size_t end = log.find("TestMicroPhone  end");
  ASSERT_NE(std::string::npos, start);
  ASSERT_NE(std::string::npos, end);
  EXPECT_LT(start, end);
  EXPECT_EQ(0, TestMicroPhoneStop());
}

TEST_F(DeviceExportsTest, CodecsAndAudioProcessing) {
  EXPECT_EQ(0, SetCodecEnabled(5, true));
  EXPECT_TRUE(sdkLog_.Contains("SetCodecEnabled  type:5, codec:none, enabled:1"));
  // OPUS48K starts off.
  EXPECT_FALSE(GetCodecEnabled(9));
  EXPECT_EQ(0, SetCodecEnabled(9, true));
  EXPECT_TRUE(GetCodecEnabled(9));
  EXPECT_EQ(0, SetCodecEnabled(9, false));
  EXPECT_FALSE(GetCodecEnabled(9));

  bool enabled = false;
  int mode = -1;
  ASSERT_EQ(0, SetAudioConfigEnabled(1, false, 3));
  ASSERT_EQ(0, SetAudioConfigEnabled(1, true, 0));
  ASSERT_EQ(0, GetAudioConfigEnabled(1, &enabled, &mode));
  EXPECT_TRUE(enabled);
  EXPECT_EQ(3, mode);
  EXPECT_EQ(-1, SetAudioConfigEnabled(3, true, 0));
  EXPECT_EQ(-1, GetAudioConfigEnabled(3, &enabled, &mode));

  bool audio = false, video = true;
  ASSERT_EQ(0, SetCodecNack(true, false));
  ASSERT_EQ(0, GetCodecNack(&audio, &video));
  EXPECT_TRUE(audio);
  EXPECT_FALSE(video);
  EXPECT_EQ(0, SetDtxEnabled(true));
  EXPECT_TRUE(core()->callStateMachine()->dtxEnabled());

  EXPECT_EQ(-1, GetSpeakerVolume(nullptr));
  EXPECT_EQ(0, SetSpeakerVolume(40));
  int volume = 0;
  EXPECT_EQ(0, GetSpeakerVolume(&volume));
  EXPECT_EQ(40, volume);
}

TEST_F(DeviceExportsTest, CamerasWithTheirCapabilities) {
  _QuvCameraInfo* cameras = nullptr;
  ASSERT_EQ(2, GetCameraInfo(&cameras));
  ASSERT_NE(nullptr, cameras);
  EXPECT_STREQ("Front", cameras[0].name);
  EXPECT_STREQ("cam-front", cameras[0].id);
  ASSERT_EQ(3, cameras[0].capabilityCount);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kModes[i].width, cameras[0].capability[i].width);
    EXPECT_EQ(kModes[i].height, cameras[0].capability[i].height);
    EXPECT_EQ(kModes[i].maxfps, cameras[0].capability[i].maxfps);
  }
  EXPECT_EQ(0, cameras[1].capabilityCount);
  EXPECT_EQ(nullptr, cameras[1].capability);

  _QuvCameraInfo* owned = nullptr;
  ASSERT_EQ(2, GetCameraInfoEx(&owned));
  ASSERT_NE(nullptr, owned);
  EXPECT_NE(cameras, owned);
  EXPECT_EQ(0, FreeCameraInfoEx(&owned));
  EXPECT_EQ(nullptr, owned);
  EXPECT_EQ(0, FreeCameraInfoEx(&owned));
  EXPECT_EQ(0, FreeCameraInfoEx(nullptr));
  // These two name themselves before they act, with no result of theirs.
  EXPECT_TRUE(sdkLog_.Contains("      FreeCameraInfoEx  \r\n")) << sdkLog_.Text();
  EnableVideoFrameCallBack(true);
  EnableVideoFrameCallBack(false);
  EXPECT_TRUE(sdkLog_.Contains("      EnableVideoFrameCallBack  enable:1\r\n")) << sdkLog_.Text();
  EXPECT_TRUE(sdkLog_.Contains("      EnableVideoFrameCallBack  enable:0\r\n"));

  EXPECT_EQ(0, SelectCamera(0, "anything", 1, 15, 0, false));
  EXPECT_TRUE(sdkLog_.Contains("SelectCamera, cameraIndex:0, capabilityIndex:1, fps:15, rotate:0, force:0"));

  QuvMediaHost_SetCameras(nullptr, 0);
  owned = reinterpret_cast<_QuvCameraInfo*>(&owned);  // any value: it is overwritten
  EXPECT_EQ(0, GetCameraInfoEx(&owned));
  EXPECT_EQ(nullptr, owned);
}

TEST_F(DeviceExportsTest, ViewsEncodingAndWatermark) {
  qortest::TraceLines::Take();
  ASSERT_EQ(0, SetVideoView(reinterpret_cast<void*>(11), reinterpret_cast<void*>(12)));
  const std::string plain = LineWith(qortest::TraceLines::Take(), "setVideoView");
  ASSERT_EQ(0, SetVideoViewEX(reinterpret_cast<void*>(11), reinterpret_cast<void*>(12), nullptr, nullptr));
  const std::string ex = LineWith(qortest::TraceLines::Take(), "setVideoView");
  ASSERT_NE("", plain);
  EXPECT_EQ(plain.substr(plain.find('>')), ex.substr(ex.find('>')));

  EXPECT_EQ(0, SetVideoEncoderConfiguration(640, 480, 0));
  EXPECT_FALSE(sdkLog_.Contains("SetVideoEncoderConfiguration"));

  const char* id = nullptr;
  ASSERT_EQ(0, makeCall(&id, 1, "bob", "", false));
  const std::string call = id != nullptr ? id : "";
  vantor::QuvCallStateMachine* machine = core()->callStateMachine();
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] { return machine->callState(call.c_str()) == vantor::stOutSendInviteWaitCTAlerting; }, kWait));
  ASSERT_EQ(0, SetLocalCamera(call.c_str(), true));
  auto watermark = std::make_unique<_QuvWatermark>();
  std::memset(watermark.get(), 0, sizeof(*watermark));
  watermark->flag = 1;
  const std::string text(40, 't');
  std::strcpy(watermark->text, text.c_str());
  std::strcpy(watermark->fontcolor, "0xFFFFFF");
  ASSERT_EQ(0, SetVideoWatermark(*watermark, 640, 480));
  WaterMarkInfo applied{};
  ASSERT_TRUE(QuvMediaHost_CaptureState(core()->callStateMachine()->captureDeviceId(), nullptr, nullptr, &applied));
  EXPECT_EQ(text, applied.text);
}

TEST_F(DeviceExportsTest, ListsFromTwoThreads) {
  std::atomic<bool> stop{false};
  std::thread other([&] {
    for (int i = 0; i < 200 && !stop; ++i) {
      _QuvCameraInfo* cameras = nullptr;
      GetCameraInfo(&cameras);
      _QuvSpeakerInfo* speakers = nullptr;
      GetSpeakerInfo(&speakers);
    }
  });
  for (int i = 0; i < 200; ++i) {
    _QuvSpeakerInfo* speakers = nullptr;
    EXPECT_EQ(2, GetSpeakerInfo(&speakers));
    _QuvCameraInfo* cameras = nullptr;
    EXPECT_EQ(2, GetCameraInfo(&cameras));
  }
  stop = true;
  other.join();
}

TEST(DeviceExportsWithoutCore, ForwardsRefuse) {
  EXPECT_EQ(171003, SetMute(true));
  EXPECT_EQ(171003, SetCodecEnabled(9, true));
  EXPECT_EQ(171003, SelectCamera(0, nullptr, 0, 15, 0, false));
  // Their flat setters have no result, yet the exports refuse too.
  EXPECT_EQ(171003, SetDtxEnabled(true));
  EXPECT_EQ(171003, SetSrtpEnabled(1, 2));
  EXPECT_EQ(171003, SetVideoBitRates(512));
  EXPECT_EQ(-1, GetSpeakerVolume(nullptr));
}

}  // namespace
