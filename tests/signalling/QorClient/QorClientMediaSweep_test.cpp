// The call, media, device, audio, member-video and live-stream functions of
// the flat layer before a core exists: 171003 (or the documented answer)
// and one line, or nothing at all.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "qortest_trace_lines.h"

namespace {


void Capture(const char* line) { qortest::TraceLines::Capture(line); }

std::vector<std::string> Take() { return qortest::TraceLines::Take(); }

using qortest::EndsWith;

void NoStatus(int) {}
void NoFrames(const char*, const void*, int, int, int, int, int) {}

enum class Line { kErr171003, kErrMinus171003, kInfoZero, kNone, kAnyInfo };

struct Row {
  const char* name;
  std::function<int()> call;
  int result;
  Line line;
};

class FlatMediaSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(nullptr, vantor::FlatLayerCore());
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&Capture);
    Take();
  }
  void TearDown() override {
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
  }

  static void Check(const Row& row) {
    Take();
    EXPECT_EQ(row.result, row.call()) << row.name;
    const auto lines = Take();
    switch (row.line) {
      case Line::kErr171003:
      case Line::kErrMinus171003: {
        ASSERT_EQ(1u, lines.size()) << row.name;
        EXPECT_NE(std::string::npos, lines[0].find(",ERR>")) << row.name << ": " << lines[0];
        const char* tail = row.line == Line::kErr171003 ? "ret=171003" : "ret=-171003";
        EXPECT_TRUE(EndsWith(lines[0], tail)) << row.name << ": " << lines[0];
        break;
      }
      case Line::kInfoZero:
        ASSERT_EQ(1u, lines.size()) << row.name;
        EXPECT_NE(std::string::npos, lines[0].find(",INFO>")) << row.name << ": " << lines[0];
        EXPECT_TRUE(EndsWith(lines[0], "ret=0")) << row.name << ": " << lines[0];
        break;
      case Line::kNone:
        EXPECT_TRUE(lines.empty()) << row.name << ": " << (lines.empty() ? "" : lines[0]);
        break;
      case Line::kAnyInfo:
        ASSERT_EQ(1u, lines.size()) << row.name;
        EXPECT_NE(std::string::npos, lines[0].find(",INFO>")) << row.name << ": " << lines[0];
        break;
    }
  }
};

TEST_F(FlatMediaSweep, CallFunctionsWithoutCore) {
  const char* id = "unchanged";
  char buffer[8] = "keep";
  bool flag = false;
  const Row rows[] = {
      {"makeCall", [&] { return makeCall(&id, 1, "bob", "", false); }, 171003, Line::kErr171003},
      {"acceptCall", [] { return acceptCall("c", 1); }, 171003, Line::kErr171003},
      {"alertingCall", [] { return alertingCall("c"); }, 171003, Line::kErr171003},
      {"releaseCall", [] { return releaseCall("c", 0); }, 171003, Line::kErr171003},
      {"pauseCall", [] { return pauseCall("c"); }, 171003, Line::kErr171003},
      {"resumeCall", [] { return resumeCall("c"); }, 171003, Line::kErr171003},
      {"sendDTMF", [] { return sendDTMF("c", '1'); }, 171003, Line::kErr171003},
      {"setUserData", [] { return setUserData(2, "a=1"); }, 171003, Line::kErr171003},
      {"appendUserData", [] { return appendUserData(2, "a=1"); }, 171003, Line::kErr171003},
      {"getUserData", [&] { return getUserData(2, buffer, 8, "c", &id); }, 171003, Line::kErr171003},
      {"enableLoudsSpeaker", [] { return enableLoudsSpeaker(true); }, 171003, Line::kErr171003},
      {"setMute", [] { return setMute(true); }, 171003, Line::kErr171003},
      {"setSoftMute", [] { return setSoftMute("c", true); }, 171003, Line::kErr171003},
      {"getSoftMuteStatus", [&] { return getSoftMuteStatus("c", &flag); }, 171003, Line::kErr171003},
      {"resetMicCapture", [] { return resetMicCapture("c", true); }, 171003, Line::kErr171003},
      {"setSoftSpeak", [] { return setSoftSpeak("c", true); }, 171003, Line::kErr171003},
      {"setLocalCamera", [] { return setLocalCamera("c", true); }, 171003, Line::kErr171003},
      {"getLocalCamera", [&] { return getLocalCamera(&flag); }, 171003, Line::kErr171003},
      // Exceptions.
      {"getCurrentCall", [] { return getCurrentCall() == nullptr ? 0 : -1; }, 0, Line::kInfoZero},
      {"getLoudsSpeakerStatus", [] { return getLoudsSpeakerStatus() ? 1 : 0; }, 0, Line::kInfoZero},
      {"getMuteStatus", [] { return getMuteStatus() ? 1 : 0; }, 0, Line::kInfoZero},
      {"setSipCallTimeout", [] { setSipCallTimeout(30); return 0; }, 0, Line::kNone},
      {"setAndroidObjects", [] { return setAndroidObjects(nullptr, nullptr, nullptr); }, 0, Line::kAnyInfo},
  };
  for (const Row& row : rows) Check(row);
  EXPECT_STREQ("unchanged", id);
  EXPECT_STREQ("keep", buffer);
}

TEST_F(FlatMediaSweep, MediaSettingFunctionsWithoutCore) {
  bool flag = false;
  int32_t a = 0, b = 0;
  const char* text = nullptr;
  vantor::CallStatistics statistics{};
  unsigned char* picture = nullptr;
  int32_t size = 0;
  const Row rows[] = {
      {"setAudioConfigEnabled", [] { return setAudioConfigEnabled(0, true, 1); }, 171003, Line::kErr171003},
      {"getAudioConfigEnabled", [&] { return getAudioConfigEnabled(0, &flag, &a); }, 171003, Line::kErr171003},
      {"setCodecEnabled", [] { return setCodecEnabled(4, true); }, 171003, Line::kErr171003},
      {"setCodecEnabledPolicy", [] { return setCodecEnabledPolicy(1); }, 171003, Line::kErr171003},
      {"setCodecNack", [] { return setCodecNack(1, 1); }, 171003, Line::kErr171003},
      {"getCodecNack", [&] { return getCodecNack(&a, &b); }, 171003, Line::kErr171003},
      {"setCodecRed", [] { return setCodecRed(1); }, 171003, Line::kErr171003},
      {"getCodecRed", [&] { return getCodecRed(&a); }, 171003, Line::kErr171003},
      {"setRequestKeyFrameMode", [] { return setRequestKeyFrameMode(1); }, 171003, Line::kErr171003},
      {"setLevelIdc", [] { return setLevelIdc(640, 480, 15.0f, 0); }, 171003, Line::kErr171003},
      {"setSDPProfile", [] { return setSDPProfile(66, 0); }, 171003, Line::kErr171003},
      {"setProtoRouter", [] { return setProtoRouter(true); }, 171003, Line::kErr171003},
      {"getCallStatistics", [&] { return getCallStatistics("c", false, &statistics); }, 171003, Line::kErr171003},
      {"getStatsReports", [&] { return getStatsReports(&text); }, 171003, Line::kErr171003},
      {"setVideoView", [] { return setVideoView(1, 2, 3, 4); }, 171003, Line::kErr171003},
      {"setVideoViewAttribute", [] { return setVideoViewAttribute(1, 2); }, 171003, Line::kErr171003},
      {"setVideoAutoMode", [] { return setVideoAutoMode(1, 2, 3); }, 171003, Line::kErr171003},
      {"resetVideoView", [] { return resetVideoView("c", 1, 2); }, 171003, Line::kErr171003},
      {"setNatTraversal", [] { return setNatTraversal(true); }, 171003, Line::kErr171003},
      {"getNatTraversal", [&] { return getNatTraversal(&flag); }, 171003, Line::kErr171003},
      {"setStunServer", [] { return setStunServer("stun", 3478); }, 171003, Line::kErr171003},
      {"requestSwitchCallMediaType", [] { return requestSwitchCallMediaType("c", 1); }, 171003, Line::kErr171003},
      {"responseSwitchCallMediaType", [] { return responseSwitchCallMediaType("c", 1); }, 171003,
       Line::kErr171003},
      {"getCallType", [] { return getCallType("c"); }, 171003, Line::kErr171003},
      {"getLocalVideoSnapshot", [] { return getLocalVideoSnapshot("c", "f"); }, 171003, Line::kErr171003},
      {"getLocalVideoSnapshotEx", [&] { return getLocalVideoSnapshotEx("c", &picture, &size, &a, &b); }, 171003,
       Line::kErr171003},
      {"getRemoteVideoSnapshot", [] { return getRemoteVideoSnapshot("c", "f"); }, 171003, Line::kErr171003},
      {"getRemoteVideoSnapshotEx", [&] { return getRemoteVideoSnapshotEx("c", &picture, &size, &a, &b); }, 171003,
       Line::kErr171003},
      {"startRecordRemoteVideo", [] { return startRecordRemoteVideo("c", "f"); }, 171003, Line::kErr171003},
      {"stopRecordRemoteVideo", [] { return stopRecordRemoteVideo("c"); }, 171003, Line::kErr171003},
      {"startRecordLocalVideo", [] { return startRecordLocalVideo("c", "f"); }, 171003, Line::kErr171003},
      {"stopRecordLocalVideo", [] { return stopRecordLocalVideo("c"); }, 171003, Line::kErr171003},
      {"startRecordScreen", [] { return startRecordScreen("c", "f", 1, 2, 0); }, 171003, Line::kErr171003},
      {"startRecordScreenEx", [] { return startRecordScreenEx("c", "f", 1, 2, 0, 0, 0, 9, 9); }, 171003,
       Line::kErr171003},
      {"stopRecordScreen", [] { return stopRecordScreen("c"); }, 171003, Line::kErr171003},
      // Exceptions.
      {"getCodecEnabled", [] { return getCodecEnabled(4) ? 1 : 0; }, 0, Line::kInfoZero},
      {"setSrcExtIp", [] { setSrcExtIp("192.168.100.100"); return 0; }, 0, Line::kNone},
      {"setVideoBitRates", [] { setVideoBitRates(500); return 0; }, 0, Line::kNone},
      {"setAudioCodecPacsizeScale", [] { setAudioCodecPacsizeScale(1.5f); return 0; }, 0, Line::kNone},
  };
  for (const Row& row : rows) Check(row);
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(nullptr, picture);
}

TEST_F(FlatMediaSweep, DeviceAudioAndLiveFunctionsWithoutCore) {
  bool flag = false;
  uint32_t volume = 0;
  int32_t w = 0, h = 0;
  int64_t counters[5] = {};
  vantor::CameraInfo* cameras = reinterpret_cast<vantor::CameraInfo*>(&flag);
  vantor::ScreenInfo* screens = nullptr;
  vantor::WindowInfo* windows = reinterpret_cast<vantor::WindowInfo*>(&flag);
  vantor::ShareDeviceInfo* devices = nullptr;
  vantor::SpeakerInfo* speakers = nullptr;
  vantor::MicroPhoneInfo* microphones = nullptr;
  vantor::VideoWatermarkInfo watermark{};
  void* handle = nullptr;
  uint32_t n = 0;
  int window = 0;
  const Row rows[] = {
      {"setLocalShareDevice", [] { return setLocalShareDevice("c", true); }, 171003, Line::kErr171003},
      {"getLocalShareDevice", [&] { return getLocalShareDevice(&flag); }, 171003, Line::kErr171003},
      {"getCameraInfo", [&] { return getCameraInfo(&cameras); }, -171003, Line::kErrMinus171003},
      {"selectCamera", [] { return selectCamera(0, 0, 15, 0, false, 1.0f); }, 171003, Line::kErr171003},
      {"startCameraPreview", [] { return startCameraPreview(0, 640, 480, 0, 0); }, 171003, Line::kErr171003},
      {"stopCameraPreview", [] { return stopCameraPreview(); }, 171003, Line::kErr171003},
      {"getShareScreenInfo", [&] { return getShareScreenInfo(&screens); }, -171003, Line::kErrMinus171003},
      {"getShareWindowInfo", [&] { return getShareWindowInfo(&windows); }, 171003, Line::kErr171003},
      {"getShareDeviceInfo", [&] { return getShareDeviceInfo(&devices); }, 171003, Line::kErr171003},
      {"getShareDeviceSize", [&] { return getShareDeviceSize(0, 1, &w, &h); }, 171003, Line::kErr171003},
      {"setShareDeviceCodecDivision", [] { return setShareDeviceCodecDivision(8); }, 171003, Line::kErr171003},
      {"setShareScaleMode", [] { return setShareScaleMode(1, 640, 480); }, 171003, Line::kErr171003},
      {"selectShareDevice", [] { return selectShareDevice(0, 1, 15, 1.0f); }, 171003, Line::kErr171003},
      {"setCaptureSource", [] { return setCaptureSource(1, "f"); }, 171003, Line::kErr171003},
      {"getSpeakerInfo", [&] { return getSpeakerInfo(&speakers); }, -171003, Line::kErrMinus171003},
      {"selectSpeaker", [] { return selectSpeaker(0, "g"); }, 171003, Line::kErr171003},
      {"selectSpeakerDeviceID", [] { return selectSpeakerDeviceID("g"); }, 171003, Line::kErr171003},
      {"testSpeakerStart", [] { return testSpeakerStart("f", 1, 0, 0, false); }, 171003, Line::kErr171003},
      {"testSpeakerStop", [] { return testSpeakerStop(0); }, 171003, Line::kErr171003},
      {"getMicroPhoneInfo", [&] { return getMicroPhoneInfo(&microphones); }, -171003, Line::kErrMinus171003},
      {"selectMicroPhone", [] { return selectMicroPhone(0, "g"); }, 171003, Line::kErr171003},
      {"testMicroPhone", [] { return testMicroPhone(); }, 171003, Line::kErr171003},
      {"testMicroPhoneStop", [] { return testMicroPhoneStop(); }, 171003, Line::kErr171003},
      {"startPlayWaveFile", [] { return startPlayWaveFile("f", true); }, 171003, Line::kErr171003},
      {"stopPlayWaveFile", [] { return stopPlayWaveFile(); }, 171003, Line::kErr171003},
      {"getNetworkStatistic",
       [&] {
         return getNetworkStatistic("c", &counters[0], &counters[1], &counters[2], &counters[3], &counters[4]);
       },
       171003, Line::kErr171003},
      {"getSpeakerVolume", [&] { return getSpeakerVolume(&volume); }, 171003, Line::kErr171003},
      {"setSpeakerVolume", [] { return setSpeakerVolume(10); }, 171003, Line::kErr171003},
      {"getMicVolume", [&] { return getMicVolume(&volume); }, 171003, Line::kErr171003},
      {"setMicVolume", [] { return setMicVolume(10); }, 171003, Line::kErr171003},
      {"setProcessDataEnabled", [] { return setProcessDataEnabled(true, true); }, 171003, Line::kErr171003},
      {"setCaptureDataCallbackEnabled", [] { return setCaptureDataCallbackEnabled(true, true); }, 171003,
       Line::kErr171003},
      {"setRemoteDataCallbackEnabled", [] { return setRemoteDataCallbackEnabled(&NoFrames); }, 171003,
       Line::kErr171003},
      {"setRtpKeepaliveInterval", [] { return setRtpKeepaliveInterval(1, 1); }, 171003, Line::kErr171003},
      {"setAudioSpeakerGain", [] { return setAudioSpeakerGain("c", 1.0f); }, 171003, Line::kErr171003},
      {"setAudioMicrophoneGain", [] { return setAudioMicrophoneGain("c", 1.0f); }, 171003, Line::kErr171003},
      {"setMTU", [] { return setMTU(1200); }, 171003, Line::kErr171003},
      {"setAudiolevelStatus", [] { return setAudiolevelStatus(true, false); }, 171003, Line::kErr171003},
      {"startRecordPlayout", [] { return startRecordPlayout("c", "f"); }, 171003, Line::kErr171003},
      {"stopRecordPlayout", [] { return stopRecordPlayout("c"); }, 171003, Line::kErr171003},
      {"startRecordMicrophone", [] { return startRecordMicrophone("f"); }, 171003, Line::kErr171003},
      {"stopRecordMicrophone", [] { return stopRecordMicrophone(); }, 171003, Line::kErr171003},
      {"startRecordSendVoice", [] { return startRecordSendVoice("f"); }, 171003, Line::kErr171003},
      {"stopRecordSendVoice", [] { return stopRecordSendVoice(); }, 171003, Line::kErr171003},
      {"startRtpDump", [] { return startRtpDump("c", 0, "f", 0); }, 171003, Line::kErr171003},
      {"stopRtpDump", [] { return stopRtpDump("c", 0, 0); }, 171003, Line::kErr171003},
      {"setMagicSound", [] { return setMagicSound("c", true, 1, 1); }, 171003, Line::kErr171003},
      {"setEasyMagicSound", [] { return setEasyMagicSound("c", true, 1); }, 171003, Line::kErr171003},
      {"setBeautyFilter", [] { return setBeautyFilter(true); }, 171003, Line::kErr171003},
      {"setFilter", [] { return setFilter(5); }, 171003, Line::kErr171003},
      {"setVideoWatermark", [&] { return setVideoWatermark(watermark, 640, 480); }, 171003, Line::kErr171003},
      {"setShieldMosaic", [] { return setShieldMosaic(true); }, 171003, Line::kErr171003},
      {"setVideoEncoderConfiguration", [] { return setVideoEncoderConfiguration(640, 480, 0); }, 171003,
       Line::kErr171003},
      {"setVideoConferenceLocalNamePrefix", [] { return setVideoConferenceLocalNamePrefix("p"); }, 171003,
       Line::kErr171003},
      {"requestMemberVideo",
       [&] { return requestMemberVideo("conf", "pw", "m", &window, "127.0.0.1", 5000, nullptr, nullptr); }, 171003,
       Line::kErr171003},
      {"stopMemberVideo", [] { return stopMemberVideo("conf", "pw", "m", "127.0.0.1", 5000); }, 171003,
       Line::kErr171003},
      {"resetVideoConfWindow", [&] { return resetVideoConfWindow("conf", "m", &window, "127.0.0.1", 5000); }, 171003,
       Line::kErr171003},
      {"releaseVideoConference", [] { return releaseVideoConference("conf"); }, 171003, Line::kErr171003},
      {"createLiveStream", [&] { return createLiveStream(&handle); }, 171003, Line::kErr171003},
      {"playLiveStream", [] { return playLiveStream(nullptr, "rtmp://h/a", &NoStatus); }, 171003, Line::kErr171003},
      {"pushLiveStream", [] { return pushLiveStream(nullptr, "rtmp://h/a", &NoStatus); }, 171003, Line::kErr171003},
      {"stopLiveStream", [] { return stopLiveStream(nullptr); }, 171003, Line::kErr171003},
      {"releaseLiveStream", [] { return releaseLiveStream(nullptr); }, 171003, Line::kErr171003},
      {"setLiveStreamViewer", [] { return setLiveStreamViewer(nullptr, nullptr); }, 171003, Line::kErr171003},
      {"setLiveStreamConfig", [] { return setLiveStreamConfig(nullptr, 15, 0, true, 1, 0); }, 171003,
       Line::kErr171003},
      {"switchLiveStreamCamera", [] { return switchLiveStreamCamera(nullptr, 0); }, 171003, Line::kErr171003},
      {"setLiveVideoFrameDegree", [] { return setLiveVideoFrameDegree(nullptr, 90); }, 171003, Line::kErr171003},
      {"inviteJoinThreePartConf", [&] { return inviteJoinThreePartConf(&n, "c", "m", "d"); }, 171003,
       Line::kErr171003},
      {"makeCallBack", [&] { return makeCallBack(&n, "a", "b", "A", "B", "u", 60); }, 171003, Line::kErr171003},
      {"createMultimediaMeeting",
       [&] { return createMultimediaMeeting(&n, 1, "r", "pw", "k", 1, 0, true, true, "d", 0, "u", false); }, 171003,
       Line::kErr171003},
      {"setConfMemberState", [&] { return setConfMemberState(&n, 2, "m", 1, "b", false, "s", "u"); }, 171003,
       Line::kErr171003},
      {"setSpeakListen", [&] { return setSpeakListen(&n, 2, "m", "b", true, 1); }, 171003, Line::kErr171003},
      {"shareData", [&] { return shareData(&n, 2, "m", "b"); }, 171003, Line::kErr171003},
      {"cancelShareData", [&] { return cancelShareData(&n, 2, "m", "b"); }, 171003, Line::kErr171003},
      {"queryMeetingMembers", [&] { return queryMeetingMembers(&n, 3, "m"); }, 171003, Line::kErr171003},
      {"dismissMultiMediaMeeting", [&] { return dismissMultiMediaMeeting(&n, 1, "m"); }, 171003, Line::kErr171003},
      {"queryMultiMediaMeetings", [&] { return queryMultiMediaMeetings(&n, 1, "k", 1, 10, true); }, 171003,
       Line::kErr171003},
      {"inviteJoinMultiMediaMeeting",
       [&] { return inviteJoinMultiMediaMeeting(&n, "m", "{}", true, true, "", "", "", ""); }, 171003,
       Line::kErr171003},
      {"deleteMemberMultiMediaMeeting", [&] { return deleteMemberMultiMediaMeeting(&n, 1, "m", "b", false); }, 171003,
       Line::kErr171003},
      {"createInterphoneMeeting", [&] { return createInterphoneMeeting(&n, nullptr, 0, 1, true); }, 171003,
       Line::kErr171003},
      {"controlInterphoneMic", [&] { return controlInterphoneMic(&n, true, "m"); }, 171003, Line::kErr171003},
      {"publishVideo", [&] { return publishVideo(&n, "m"); }, 171003, Line::kErr171003},
      {"unpublishVideo", [&] { return unpublishVideo(&n, "m"); }, 171003, Line::kErr171003},
      // Exceptions: no result, no line.
      {"setSrtpEnabled", [] { setSrtpEnabled(1, 2); return 0; }, 0, Line::kNone},
      {"setDtxEnabled", [] { setDtxEnabled(true); return 0; }, 0, Line::kNone},
      {"setMediaPacketTimeout", [] { setMediaPacketTimeout(10); return 0; }, 0, Line::kNone},
  };
  for (const Row& row : rows) Check(row);
  // The lists the caller held stay as they were.
  EXPECT_EQ(reinterpret_cast<vantor::CameraInfo*>(&flag), cameras);
  EXPECT_EQ(reinterpret_cast<vantor::WindowInfo*>(&flag), windows);
  EXPECT_EQ(nullptr, handle);
}

}  // namespace
