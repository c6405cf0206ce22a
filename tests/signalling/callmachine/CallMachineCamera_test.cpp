// Cameras of the call state machine: the list, selection with capture and
// encoder, preview, the camera switch and the still picture, on the real
// media engine with virtual test-pattern cameras.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <string>
#include <vector>

#include "CallMachineTestSupport.h"
#include "devices/VirtualDevices.h"
#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"

namespace {

using callmachinetest::EngineLines;
using callmachinetest::HasLine;
using callmachinetest::ShareMachine;
using callmachinetest::WaitFor;
using vantor::QuvCallStateMachine;

const QuvMediaCaptureCapability kHd[] = {{1280, 720, 30}, {640, 480, 30}};

// Pictures a call's video channel took from its camera.
std::atomic<int> g_localPictures{0};
void CountLocalPicture(int, const unsigned char*, int, int, int, int) { ++g_localPictures; }
const QuvMediaCaptureCapability kSlow[] = {{640, 480, 15}};

class CallMachineCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCameras({{"front", "cam-front", kHd, 2}, {"slow", "cam-slow", kSlow, 1}});
    SetTraceLogFileName((dir_ / "trace.log").c_str());
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&qortest::TraceLines::Capture);
    machine_.Init();
    ASSERT_EQ(0, machine_.SetMediaTrace(true, (dir_ / "media.log").c_str(), &EngineLines::Hook, 0, 10));
    qortest::TraceLines::Take();
  }
  void TearDown() override {
    machine_.stopCameraPreview();
    machine_.SetMediaTrace(false, nullptr, nullptr, 0, 0);
    machine_.Stop();
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
    QuvMediaHost_SetCameras(nullptr, 0);
    EngineLines::Take();
  }
  void SetCameras(std::vector<QuvMediaHostCamera> cameras) {
    cameras_ = std::move(cameras);
    QuvMediaHost_SetCameras(cameras_.data(), static_cast<int>(cameras_.size()));
  }
  // A video call whose channel sends VP8, as a negotiated call does.
  bool Call(const char* callid) {
    machine_.MakeCall(callid, 1, "bob", 0, "", "", false, 3);
    if (!WaitFor([&] { return machine_.callState(callid) == vantor::stOutSendInviteWaitCTAlerting; })) return false;
    int audio = -1, video = -1;
    machine_.sessionChannels(callid, &audio, &video);
    QuvMediaVideoCodec codec{};
    for (const auto& c : machine_.videoCodecs()) {
      if (strcasecmp(c.plName, "VP8") == 0) codec = c;
    }
    codec.width = 320;
    codec.height = 240;
    return QuvMedia_set_send_codec_video(video, &codec) == 0;
  }
  static bool Capturing(int device) {
    bool capturing = false;
    return QuvMediaHost_CaptureState(device, &capturing, nullptr, nullptr) && capturing;
  }
  static bool Allocated(int device) { return QuvMediaHost_CaptureState(device, nullptr, nullptr, nullptr); }
  // The machine's encoder line for the last selection among `lines`.
  static std::string EncoderLine(const std::vector<std::string>& lines) {
    std::string found;
    for (const auto& line : lines) {
      const auto at = line.find("> encoder ");
      if (at != std::string::npos) found = line.substr(at + 2);
    }
    while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
    return found;
  }

  qortest::TempDir dir_;
  std::vector<QuvMediaHostCamera> cameras_;
  ShareMachine machine_;
};

TEST_F(CallMachineCamera, ListIsKeptUntilTheDevicesChange) {
  vantor::CameraInfo* first = nullptr;
  vantor::CameraInfo* again = nullptr;
  ASSERT_EQ(2, machine_.getCameraInfo(&first));
  ASSERT_EQ(2, machine_.getCameraInfo(&again));
  EXPECT_EQ(first, again);

  // Removing the last camera: a new list, the selection on the last camera
  // with capabilities, capability 0 at its first maximum rate.
  machine_.selectCamera(1, 0, 10, 1, false, 1.0f);
  SetCameras({{"front", "cam-front", kHd, 2}});
  vantor::CameraInfo* fewer = nullptr;
  ASSERT_EQ(1, machine_.getCameraInfo(&fewer));
  EXPECT_STREQ("front", fewer[0].name);
  int index = -9, capability = -9, fps = -9;
  machine_.defaultCamera(&index, &capability, &fps);
  EXPECT_EQ(0, index);
  EXPECT_EQ(0, capability);
  EXPECT_EQ(30, fps);

  // A renamed camera at the same position is a change.
  SetCameras({{"front-2", "cam-front", kHd, 2}});
  vantor::CameraInfo* renamed = nullptr;
  ASSERT_EQ(1, machine_.getCameraInfo(&renamed));
  EXPECT_STREQ("front-2", renamed[0].name);

  SetCameras({});
  vantor::CameraInfo* none = first;
  EXPECT_EQ(0, machine_.getCameraInfo(&none));
  EXPECT_EQ(nullptr, none);
  machine_.defaultCamera(&index, nullptr, nullptr);
  EXPECT_EQ(-1, index);
  // No record at all: reported as no camera, reason 3.
  EXPECT_EQ(nullptr, machine_.GetCurrentCameraCapability());
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "no camera, device=-1, reason=3"));
}

TEST_F(CallMachineCamera, RotationCodes) {
  const int codes[][2] = {{0, -1}, {1, 0}, {2, 90}, {3, 180}, {4, 270}, {9, 0}};
  for (const auto& c : codes) EXPECT_EQ(c[1], QuvCallStateMachine::RotationFromCode(c[0])) << c[0];
  EXPECT_EQ(-1, QuvCallStateMachine::PreviewRotationFromCode(-1));
  const int back[][2] = {{0, 1}, {90, 2}, {180, 3}, {270, 4}, {-1, 0}};
  for (const auto& c : back) EXPECT_EQ(c[1], QuvCallStateMachine::CodeFromRotation(c[0])) << c[0];
}

TEST_F(CallMachineCamera, SelectionOutsideACallOnlyStoresAndTheCapabilityClampsTheRate) {
  int index = -9, capability = -9, fps = -9;
  machine_.defaultCamera(&index, &capability, &fps);
  EXPECT_EQ(171507, machine_.selectCamera(1, 0, 0, 1, false, 1.0f));
  int after = -9;
  machine_.defaultCamera(&after, nullptr, nullptr);
  EXPECT_EQ(index, after);

  EXPECT_EQ(0, machine_.selectCamera(1, 0, 30, 1, false, 1.0f));
  EXPECT_EQ(-1, machine_.captureDeviceId());
  machine_.defaultCamera(&index, &capability, &fps);
  EXPECT_EQ(1, index);
  EXPECT_EQ(30, fps);
  const vantor::CameraCapability* cap = machine_.GetCurrentCameraCapability();
  ASSERT_NE(nullptr, cap);
  EXPECT_EQ(15, cap->maxfps);
  machine_.defaultCamera(nullptr, nullptr, &fps);
  EXPECT_EQ(15, fps);

  // A capability the camera lacks: reason 4.
  machine_.selectCamera(1, 5, 15, 1, false, 1.0f);
  qortest::TraceLines::Take();
  EXPECT_EQ(nullptr, machine_.GetCurrentCameraCapability());
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "no camera, device=-1, reason=4"));
}

TEST_F(CallMachineCamera, SelectionOnACallOpensTheCameraAndSetsTheEncoder) {
  ASSERT_TRUE(Call("cam-1"));
  machine_.getCameraInfo(nullptr);
  qortest::TraceLines::Take();
  EngineLines::Take();
  ASSERT_EQ(0, machine_.selectCamera(0, 1, 25, 1, true, 1.0f));
  const int device = machine_.captureDeviceId();
  ASSERT_GE(device, 0);
  EXPECT_TRUE(Capturing(device));
  // Capture always asks 640x480, whatever the capability.
  EXPECT_TRUE(HasLine(EngineLines::Take(), "capture id:" + std::to_string(device) + ", 640x480, max fps:25"));
  // Kept: the engine may clear the start's alarm (a line waited for below)
  // a few milliseconds after the start.
  std::vector<std::string> seen = qortest::TraceLines::Take();
  EXPECT_EQ("encoder 320x240,start=900,max=1150,min=650,stream0=320x240 300/250/200,stream1=480x640 850/650/450",
            EncoderLine(seen));

  // The same camera without force keeps the device and the old rate; the
  // running capture is restarted, not reported missing, and its pictures
  // go on.
  int audio = -1, video = -1;
  machine_.sessionChannels("cam-1", &audio, &video);
  ASSERT_EQ(0, QuvMedia_set_local_rgba_frame_callback(video, &CountLocalPicture));
  // Sending (to a port where nothing listens) makes the channel take them.
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(video, "127.0.0.1", 9, "127.0.0.1", 9));
  ASSERT_EQ(0, QuvMedia_video_start_send(video));
  ASSERT_TRUE(WaitFor([] { return g_localPictures.load() >= 3; }));
  // The engine clears the first start's alarm on its own tick after the
  // first pictures, later on a busy machine: that line is the start's, so
  // the restart's window opens after it.
  ASSERT_TRUE(WaitFor([&] {
    for (std::string& line : qortest::TraceLines::Take()) seen.push_back(std::move(line));
    return HasLine(seen, "device=" + std::to_string(device) + ",alarm=1");
  }));
  EngineLines::Take();
  ASSERT_EQ(0, machine_.selectCamera(0, 1, 10, 3, false, 1.0f));
  EXPECT_EQ(device, machine_.captureDeviceId());
  EXPECT_TRUE(HasLine(EngineLines::Take(), "capture id:" + std::to_string(device) + ", 640x480, max fps:25"));
  EXPECT_FALSE(HasLine(qortest::TraceLines::Take(), "no camera"));
  EXPECT_TRUE(Capturing(device));
  g_localPictures = 0;
  EXPECT_TRUE(WaitFor([] { return g_localPictures.load() >= 3; }));
  QuvMedia_set_local_rgba_frame_callback(video, nullptr);
  QuvMedia_video_stop_send(video);

  // Auto mode sizes the two streams from the formula.
  machine_.setVideoAutoMode(320, 240, 0);
  ASSERT_EQ(0, machine_.selectCamera(1, 0, 15, 1, false, 1.0f));
  EXPECT_EQ("encoder 320x240,start=724,max=1085,min=361,stream0=320x240 361/241/120,stream1=640x480 724/483/241",
            EncoderLine(qortest::TraceLines::Take()));
  // The new camera replaced the old device.
  EXPECT_FALSE(Allocated(device));
  EXPECT_TRUE(Capturing(machine_.captureDeviceId()));

  // A camera the engine cannot name changes nothing and says so.
  const int kept = machine_.captureDeviceId();
  SetCameras({{"front", "cam-front", kHd, 2}});
  EXPECT_GT(0, machine_.selectCamera(1, 0, 15, 1, true, 1.0f));
  EXPECT_EQ(kept, machine_.captureDeviceId());
  EXPECT_TRUE(Capturing(kept));
}

// The engine hands back no send codec of type 2 (its set rewrites H.264 to
// the high profile), so the encoder's rate table is checked on its own.
TEST(CallMachineEncoder, RatesByCodecTypeAndMode) {
  struct Row {
    int codec_type;
    bool auto_mode;
    int start, max, min;
    int s0_width, s0_height, s0_max, s0_target, s0_min;
    int s1_width, s1_height, s1_max, s1_target, s1_min;
  };
  const Row rows[] = {
      {0, false, 900, 1150, 650, 320, 240, 300, 250, 200, 480, 640, 850, 650, 450},
      {2, false, 300, 450, 210, 320, 240, 300, 250, 200, 480, 640, 850, 650, 450},
      {4, false, 900, 1150, 650, 320, 240, 300, 250, 200, 480, 640, 850, 650, 450},
      {0, true, 724, 1085, 361, 320, 240, 361, 241, 120, 640, 480, 724, 483, 241},
      {2, true, 300, 450, 210, 320, 240, 361, 241, 120, 640, 480, 724, 483, 241},
  };
  for (const Row& r : rows) {
    QuvMediaVideoCodec codec{};
    codec.codecType = r.codec_type;
    codec.maxFramerate = 15;
    QuvCallStateMachine::SetEncoderRates(&codec, r.auto_mode, 320, 240, 0);
    const auto* st = codec.simulcastStream;
    const std::vector<int> got = {static_cast<int>(codec.startBitrate), static_cast<int>(codec.maxBitrate),
                                  static_cast<int>(codec.minBitrate), st[0].width, st[0].height,
                                  static_cast<int>(st[0].maxBitrate), static_cast<int>(st[0].targetBitrate),
                                  static_cast<int>(st[0].minBitrate), st[1].width, st[1].height,
                                  static_cast<int>(st[1].maxBitrate), static_cast<int>(st[1].targetBitrate),
                                  static_cast<int>(st[1].minBitrate)};
    const std::vector<int> want = {r.start,    r.max,       r.min,       r.s0_width, r.s0_height,
                                   r.s0_max,   r.s0_target, r.s0_min,    r.s1_width, r.s1_height,
                                   r.s1_max,   r.s1_target, r.s1_min};
    EXPECT_EQ(want, got) << "type " << r.codec_type << " auto " << r.auto_mode;
    EXPECT_EQ(2, st[0].numberOfTemporalLayers);
    EXPECT_EQ(2, st[1].numberOfTemporalLayers);
  }
  // An auto target of 1 or more is stream 0's own.
  QuvMediaVideoCodec codec{};
  codec.maxFramerate = 15;
  QuvCallStateMachine::SetEncoderRates(&codec, true, 320, 240, 400);
  EXPECT_EQ(400u, codec.simulcastStream[0].targetBitrate);
  EXPECT_EQ(600u, codec.simulcastStream[0].maxBitrate);
  EXPECT_EQ(200u, codec.simulcastStream[0].minBitrate);
}

TEST_F(CallMachineCamera, PreviewCodes) {
  machine_.getCameraInfo(nullptr);
  EXPECT_EQ(-1003, machine_.startCameraPreview(7, 0, 0, 0, 0));
  EXPECT_EQ(-1, machine_.previewDeviceId());
  ASSERT_EQ(0, machine_.startCameraPreview(0, 0, 0, 0, 0));
  const int device = machine_.previewDeviceId();
  EXPECT_TRUE(Capturing(device));
  EXPECT_EQ(-1002, machine_.startCameraPreview(0, 0, 0, 0, 0));
  EXPECT_EQ(0, machine_.stopCameraPreview());
  EXPECT_FALSE(Allocated(device));

  // The kept list names a camera the engine no longer has.
  SetCameras({{"front", "cam-front", kHd, 2}});
  EXPECT_EQ(-1004, machine_.startCameraPreview(1, 0, 0, 0, 0));
  EXPECT_EQ(-1, machine_.previewDeviceId());
}

TEST_F(CallMachineCamera, PreviewOfTheCallsCameraSharesItsDevice) {
  ASSERT_TRUE(Call("cam-2"));
  ASSERT_EQ(0, machine_.selectCamera(0, 0, 15, 1, true, 1.0f));
  const int device = machine_.captureDeviceId();
  ASSERT_EQ(0, machine_.startCameraPreview(0, 0, 0, 0, 0));
  EXPECT_EQ(device, machine_.previewDeviceId());
  machine_.stopCameraPreview();
  EXPECT_TRUE(Allocated(device));
  EXPECT_TRUE(Capturing(device));
}

TEST_F(CallMachineCamera, LocalCameraSwitch) {
  bool on = false;
  EXPECT_EQ(0, machine_.setLocalCamera("", false));
  EXPECT_EQ(0, machine_.getLocalCamera(&on));
  EXPECT_FALSE(on);
  EXPECT_EQ(171500, machine_.setLocalCamera("nobody", true));
  EXPECT_TRUE(on = true);

  // The call opens its camera; with the camera off it is not captured.
  EXPECT_EQ(0, machine_.setLocalCamera("", false));
  ASSERT_TRUE(Call("cam-3"));
  EXPECT_FALSE(Capturing(machine_.captureDeviceId()));
  EXPECT_EQ(0, machine_.setLocalCamera("cam-3", true));
  const int device = machine_.captureDeviceId();
  ASSERT_GE(device, 0);
  EXPECT_TRUE(Capturing(device));
  // Off stops capture and keeps the device.
  EXPECT_EQ(0, machine_.setLocalCamera("", false));
  EXPECT_TRUE(Allocated(device));
  EXPECT_FALSE(Capturing(device));
  EXPECT_EQ(0, machine_.setLocalCamera("cam-3", true));
  EXPECT_TRUE(Capturing(device));
}

TEST_F(CallMachineCamera, StillPictureReplacesTheCamera) {
  EXPECT_EQ(-1, machine_.startPushImageVideo());
  const std::string file = dir_ / "still.y4m";
  ASSERT_EQ(0, std::system(("ffmpeg -v error -nostdin -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 2 "
                            "-pix_fmt yuv420p '" + file + "'").c_str()));
  machine_.setCaptureSource(1, file.c_str());
  ASSERT_TRUE(Call("cam-4"));
  // The call connected its capture file; the picture takes the channel as
  // talk does with the camera off.
  int audio = -1, video = -1;
  machine_.sessionChannels("cam-4", &audio, &video);
  ASSERT_EQ(0, QuvMedia_disconnect_capture_device(video));
  EngineLines::Take();
  EXPECT_EQ(0, machine_.startPushImageVideo());
  const int picture = machine_.imageDeviceId();
  ASSERT_GE(picture, 0);
  EXPECT_TRUE(Capturing(picture));
  // At the file's rate; the media layer asks every capture for 640x480.
  EXPECT_TRUE(HasLine(EngineLines::Take(), "capture id:" + std::to_string(picture) + ", 640x480, max fps:10"));

  // While the member withholds the camera, a camera change keeps the
  // picture on the channel.
  machine_.setCaptureSource(0, nullptr);
  machine_.m_bConnectCameraToChannel = false;
  EngineLines::Take();
  ASSERT_EQ(0, machine_.selectCamera(0, 0, 15, 1, true, 1.0f));
  EXPECT_FALSE(HasLine(EngineLines::Take(), "QuvMedia_connect_capture_device"));
  EXPECT_TRUE(Capturing(picture));

  EXPECT_EQ(0, machine_.stopPushImageVideo());
  EXPECT_EQ(-1, machine_.imageDeviceId());
  EXPECT_FALSE(Allocated(picture));
}

}  // namespace

namespace {

// The engine's renderer steps for a channel, in order: "add" or "stop".
std::vector<std::string> RenderSteps(int channel) {
  std::vector<std::string> steps;
  const std::string ch = "channel:" + std::to_string(channel) + ",";
  for (const auto& line : EngineLines::Take()) {
    if (line.find("begins") == std::string::npos || line.find(ch) == std::string::npos) continue;
    if (line.find("QuvMedia_add_render") != std::string::npos) steps.push_back("add");
    if (line.find("QuvMedia_stop_render") != std::string::npos) steps.push_back("stop");
  }
  return steps;
}

TEST_F(CallMachineCamera, RemoteWindowsAreShownHiddenAndRebound) {
  EXPECT_EQ(171500, machine_.setRemoteShow("", 1, 1));
  EXPECT_EQ(171500, machine_.setRemoteShow("nobody", 1, 1));
  EXPECT_EQ(171500, machine_.resetVideoViews("", 0, 0));
  EXPECT_EQ(171005, machine_.conferenceResetVideoViews("nobody", 0, 0));
  ASSERT_TRUE(Call("win-1"));
  int audio = -1, video = -1;
  machine_.sessionChannels("win-1", &audio, &video);

  // Nothing to do: 0 for the call's id, 171500 for the current call's empty id.
  EXPECT_EQ(0, machine_.setRemoteShow("win-1", 1, 7));
  EXPECT_EQ(171500, machine_.setRemoteShow("", 1, -1));
  EngineLines::Take();
  EXPECT_EQ(0, machine_.setRemoteShow("win-1", 0, -1));
  EXPECT_EQ(std::vector<std::string>{"stop"}, RenderSteps(video));
  bool camera = true, share = false;
  ASSERT_TRUE(machine_.remoteShown("win-1", &camera, &share));
  EXPECT_FALSE(camera);

  int window = 0;
  ASSERT_EQ(0, machine_.resetVideoViews("win-1", reinterpret_cast<intptr_t>(&window), 0));
  EXPECT_EQ((std::vector<std::string>{"stop", "add"}), RenderSteps(video));
  EXPECT_EQ(0, machine_.setRemoteShow("", 1, -1));
  EXPECT_EQ((std::vector<std::string>{"stop", "add"}), RenderSteps(video));
  ASSERT_TRUE(machine_.remoteShown("win-1", &camera, &share));
  EXPECT_TRUE(camera);
}

TEST_F(CallMachineCamera, ACaptureTheEngineRefusesIsNoCameraWithReason2) {
  ASSERT_TRUE(Call("cam-refused"));
  devices::Camera broken;
  broken.name = "broken";
  broken.uniqueId = "cam-broken";
  broken.modes = {{640, 480, 30}};
  broken.y4mFile = dir_ / "missing.y4m";
  devices::SetCameras({broken});
  machine_.getCameraInfo(nullptr);
  qortest::TraceLines::Take();
  machine_.selectCamera(0, 0, 15, 1, true, 1.0f);
  bool reported = false;
  for (const auto& line : qortest::TraceLines::Take()) {
    if (line.find("<cam-refused> no camera") != std::string::npos && line.find("reason=2") != std::string::npos) {
      reported = true;
    }
  }
  EXPECT_TRUE(reported);
}

}  // namespace
