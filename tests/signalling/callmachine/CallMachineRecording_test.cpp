// Recordings, snapshots, live streams and the in-call requests of the call
// state machine, against the real media engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CallMachineTestSupport.h"
#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "NginxRtmpServer.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_shell.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "qortest_x_desktop.h"

namespace {

using callmachinetest::EngineLines;
using callmachinetest::HasLine;
using callmachinetest::ShareMachine;
using callmachinetest::WaitFor;

class CallMachineRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desk_.ok()) << "no Xvfb";
    machine_.Init();
    ASSERT_EQ(0, machine_.SetMediaTrace(true, (dir_ / "media.log").c_str(), &EngineLines::Hook, 0, 10));
  }
  void TearDown() override {
    machine_.SetMediaTrace(false, nullptr, nullptr, 0, 0);
    machine_.Stop();
    EngineLines::Take();
  }
  bool Call(const char* callid, int type) {
    machine_.MakeCall(callid, type, "bob", 0, "", "", false, 3);
    return WaitFor([&] { return machine_.callState(callid) == vantor::stOutSendInviteWaitCTAlerting; });
  }

  // The screen the recordings grab, one monitor.
  qortest::XDesktop desk_{"800x600x24", {}};
  qortest::TempDir dir_;
  ShareMachine machine_;
};

TEST_F(CallMachineRecording, RecordingsTakeTheCallsChannels) {
  ASSERT_TRUE(Call("rec-a", 0));  // audio only: no video channel
  int audio = -1, video = -1;
  ASSERT_TRUE(machine_.sessionChannels("rec-a", &audio, &video));
  ASSERT_GE(audio, 0);
  ASSERT_EQ(-1, video);
  const std::string file = dir_ / "out.mp4";

  EXPECT_EQ(171500, machine_.startRecordPlayout("rec-a", ""));
  EXPECT_EQ(171500, machine_.startRecordPlayout("nobody", file.c_str()));
  EXPECT_EQ(171500, machine_.startRecordRemoteVideo("rec-a", nullptr));
  EXPECT_EQ(171500, machine_.stopRecordLocalVideo(""));
  EXPECT_EQ(171500, machine_.startRecordMicrophone(""));

  EngineLines::Take();
  // Both channels reach the engine, the missing one as -1; its answer comes back.
  const int remote = machine_.startRecordRemoteVideo("rec-a", file.c_str());
  EXPECT_EQ(QuvMedia_start_record_remote_video(audio, -1, file.c_str()), remote);
  auto lines = EngineLines::Take();
  EXPECT_TRUE(HasLine(lines, "audio channel:" + std::to_string(audio) + ", video channel:-1, file:"));

  // An empty call id stops the screen recording with channel -1: the call
  // recorder exists (it records the remote video), so the stop answers 0.
  EXPECT_EQ(0, machine_.stopRecordScreen(""));
  EXPECT_EQ(0, machine_.startRecordScreen("rec-a", file.c_str(), 500, 10, 0));
  EngineLines::Take();
  EXPECT_EQ(0, machine_.stopRecordScreen(nullptr));
  lines = EngineLines::Take();
  EXPECT_TRUE(HasLine(lines, "QuvMedia_stop_record_screen"));
  EXPECT_TRUE(HasLine(lines, "begins... audio channel:-1"));
  EXPECT_EQ(171500, machine_.stopRecordScreen("nobody"));

  // Snapshot outs are the engine's.
  unsigned char* buffer = reinterpret_cast<unsigned char*>(this);
  int size = -7, width = -7, height = -7;
  const int snap = machine_.getRemoteVideoSnapshot("rec-a", &buffer, &size, &width, &height);
  unsigned char* direct = reinterpret_cast<unsigned char*>(this);
  int dsize = -7, dwidth = -7, dheight = -7;
  EXPECT_EQ(QuvMedia_get_remote_video_snapshot(-1, &direct, &dsize, &dwidth, &dheight), snap);
  EXPECT_EQ(direct, buffer);
  EXPECT_EQ(dsize, size);
}

TEST_F(CallMachineRecording, InCallRequestsAreQueuedOrRefused) {
  ASSERT_TRUE(Call("req-a", 0));
  EXPECT_EQ(171500, machine_.pauseCall(""));
  EXPECT_EQ(171500, machine_.requestSwitchCallMediaType(nullptr, 1));
  EXPECT_EQ(171005, machine_.pauseCall("nobody"));
  // Audio only: no media switch.
  EXPECT_EQ(171005, machine_.requestSwitchCallMediaType("req-a", 1));
  EXPECT_EQ(171005, machine_.responseSwitchCallMediaType("req-a", 1));
  // An ordinary call takes pause and resume even though its state ignores them.
  EXPECT_EQ(0, machine_.pauseCall("req-a"));
  EXPECT_EQ(0, machine_.resumeCall("req-a"));
  EXPECT_EQ((std::vector<int>{117, 118}), machine_.Taken("req-a", {114, 115, 117, 118}, 2));

  // A conference's call refuses them all and queues nothing.
  machine_.FindSession("req-a")->confId = "conf-1";
  machine_.FindSession("req-a")->hasVideo = true;
  EXPECT_EQ(171005, machine_.pauseCall("req-a"));
  EXPECT_EQ(171005, machine_.resumeCall("req-a"));
  EXPECT_EQ(171005, machine_.requestSwitchCallMediaType("req-a", 1));
  machine_.FindSession("req-a")->confId.clear();
  EXPECT_EQ(0, machine_.requestSwitchCallMediaType("req-a", 1));
  EXPECT_EQ(0, machine_.responseSwitchCallMediaType("req-a", 0));
  EXPECT_EQ((std::vector<int>{117, 118, 114, 115}), machine_.Taken("req-a", {114, 115, 117, 118}, 4));
}

TEST_F(CallMachineRecording, LiveStreamsGoThroughTheMediaLayer) {
  void* handle = nullptr;
  ASSERT_EQ(0, machine_.createLiveStream(&handle));
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(-1, machine_.stopLiveStream(nullptr));
  EXPECT_EQ(-1, machine_.releaseLiveStream(nullptr));
  EngineLines::Take();
  EXPECT_EQ(0, machine_.playLiveStream(handle, "rtmp://127.0.0.1/live/a"));
  EXPECT_EQ(0, machine_.stopLiveStream(handle));
  EXPECT_EQ(0, machine_.setLiveStreamVideoSource(handle, 1));
  EXPECT_EQ(0, machine_.setLiveStreamBeauty(handle, true));
  EXPECT_TRUE(machine_.liveStreamBeauty(handle));
  EXPECT_EQ(0, machine_.setLiveStreamBeauty(handle, false));
  EXPECT_EQ(0, machine_.releaseLiveStream(handle));
  EXPECT_TRUE(HasLine(EngineLines::Take(), "QuvMedia_playLiveStream"));
}

// With the live engine behind it, a push through the machine publishes the
// camera's and the microphone's stream to nginx's RTMP module, which
// ffprobe reads back.
TEST_F(CallMachineRecording, ALivePushPublishesTheCameraToNginx) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const QuvMediaCaptureCapability modes[] = {{640, 480, 30}};
  const QuvMediaHostCamera camera = {"Front camera", "cam-front", modes, 1};
  QuvMediaHost_SetCameras(&camera, 1);
  const QuvMediaHostAudioDevice mic = {"Tone microphone", "mic-tone"};
  QuvMediaHost_SetRecordDevices(&mic, 1);
  void* handle = nullptr;
  ASSERT_EQ(0, machine_.createLiveStream(&handle));
  EXPECT_EQ(0, machine_.setVideoProfileLiveStream(handle, 15, 0, true, 0, 2));
  ASSERT_EQ(0, machine_.pushLiveStream(handle, nginx.Url("machine").c_str()));
  // ffprobe waits at nginx until the stream is published.
  const std::string probe = qortest::Shell("ffprobe -v error -show_entries stream=codec_name,width,height "
                                           "-of compact=p=0 '" + nginx.Url("machine") + "' 2>&1");
  EXPECT_NE(std::string::npos, probe.find("codec_name=h264|width=")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=aac")) << probe;
  EXPECT_EQ(0, machine_.stopLiveStream(handle));
  EXPECT_EQ(0, machine_.releaseLiveStream(handle));
  QuvMediaHost_SetCameras(nullptr, 0);
  QuvMediaHost_SetRecordDevices(nullptr, 0);
}

}  // namespace
