// The live-stream exports over the live engine: null handles, one handle
// per process, publishing to nginx through the function interface, and a
// stream token kept out of the trace.
#include <gtest/gtest.h>

#include <string>

#include "LiveSupport.h"
#include "MediaTrace.h"
#include "NginxRtmpServer.h"
#include "QuvLiveEngine.h"
#include "QuvMediaCallLeast.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"

namespace {

using livetest::Statuses;
using mediatest::HookLines;

// The fixture runs the exported C functions against virtual devices, so no real camera or
// microphone is needed. Statuses and hook lines are recorded process-wide, not per test, and the
// live engine is one per process too. SetUp therefore clears the recorded statuses and TearDown
// releases the engine, even when a test stopped early at an ASSERT.
class LiveStreamExports : public ::testing::Test {
 protected:
  void SetUp() override {
    Statuses::Clear();
    mediatest::ResetEngine();
    // The trace goes both to a file and to the hook, and the token test searches each of them. A
    // failure here ends SetUp, and gtest then skips the test body.
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    devices::Camera camera;
    camera.name = "Front camera";
    camera.uniqueId = "cam-front";
    camera.modes = {{640, 480, 30}, {960, 540, 30}};
    devices::SetCameras({camera});
    devices::AudioDevice mic;
    mic.name = "Tone microphone";
    mic.guid = "mic-tone";
    mic.toneHz = 1000;
    devices::SetMicrophones({mic});
  }
  void TearDown() override {
    // The engine goes first, while the devices it may still be capturing from are registered.
    vantor_rtc::QuvLiveEngine::releaseInstance();
    devices::SetCameras({});
    devices::SetMicrophones({});
    mediatest::ResetEngine();
  }
  // As a member it is destroyed only after TearDown, so it outlasts the engine that traces into
  // it.
  qortest::TempDir dir_;
};

TEST_F(LiveStreamExports, NullHandlesAndOneEngine) {
  // No engine check: the live engine has engines of its own.
  EXPECT_EQ(-1, QuvMedia_ConfigLiveVideoStream(nullptr, 15, 0, true, 0, 2));
  EXPECT_EQ(-1, QuvMedia_SwitchLiveCamera(nullptr, 0));
  EXPECT_EQ(-1, QuvMedia_playLiveStream(nullptr, "rtmp://127.0.0.1:1/live/t", &Statuses::Callback));
  EXPECT_EQ(-1, QuvMedia_pushLiveStream(nullptr, "rtmp://127.0.0.1:1/live/t", &Statuses::Callback));
  EXPECT_EQ(-1, QuvMedia_setLiveVideoFrameDegree(nullptr, 90));
  EXPECT_EQ(-1, QuvMedia_setVideoPreviewViewer(nullptr, reinterpret_cast<void*>(1)));
  QuvMedia_stopLiveStream(nullptr);
  QuvMedia_releaseLiveStream(nullptr);
  QuvMedia_enableLiveStreamBeauty(nullptr);
  QuvMedia_disableLiveStreamBeauty(nullptr);
  // None of the calls above may create the engine as a side effect.
  EXPECT_EQ(nullptr, vantor_rtc::QuvLiveEngine::existingInstance());
  // Degree and preview leave no exit line for a null handle.
  const std::vector<std::string> lines = HookLines::Take();
  for (const char* name : {"QuvMedia_setLiveVideoFrameDegree:", "QuvMedia_setVideoPreviewViewer:"}) {
    EXPECT_EQ(1u, HookLines::Count(lines, name)) << name;
  }
  EXPECT_EQ(2u, HookLines::Count(lines, "QuvMedia_SwitchLiveCamera:"));  // entry and exit

  void* handle = QuvMedia_createLiveStream();
  ASSERT_NE(nullptr, handle);
  // A second create returns the same handle and adds no reference: the single release below is
  // enough to leave no instance.
  EXPECT_EQ(handle, QuvMedia_createLiveStream());
  EXPECT_EQ(handle, vantor_rtc::QuvLiveEngine::existingInstance());
  EXPECT_EQ(0, QuvMedia_ConfigLiveVideoStream(handle, 15, 0, false, 0, 2));
  EXPECT_EQ(0, QuvMedia_SwitchLiveCamera(handle, 0));  // a machine, no stream
  EXPECT_EQ(-1, QuvMedia_setLiveVideoFrameDegree(handle, 90));
  EXPECT_NE(0u, HookLines::Count(HookLines::Take(), "failed to set live video frame degree."));
  EXPECT_EQ(-1, QuvMedia_playLiveStream(handle, "http://x", &Statuses::Callback));
  EXPECT_NE(0u, HookLines::Count(HookLines::Take(), "failed to play stream"));
  QuvMedia_stopLiveStream(handle);
  QuvMedia_releaseLiveStream(handle);
  EXPECT_EQ(nullptr, vantor_rtc::QuvLiveEngine::existingInstance());
  // A released handle names no engine any more.
  EXPECT_EQ(-1, QuvMedia_SwitchLiveCamera(handle, 0));
}

TEST_F(LiveStreamExports, PushesToNginxWithoutShowingTheToken) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string url = nginx.Url("exp") + "?token=s3cr3t";
  void* handle = QuvMedia_createLiveStream();
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(0, QuvMedia_ConfigLiveVideoStream(handle, 15, 0, true, 0, 2));
  EXPECT_EQ(0, QuvMedia_pushLiveStream(handle, url.c_str(), &Statuses::Callback));
  // The push returns before the stream is up; progress arrives through the callback.
  ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusFirstSendPass));
  // The wait only proves that one status came. Comparing the whole list also fails on a repeated,
  // extra or misordered one.
  EXPECT_EQ((std::vector<int>{0, 1, 4}), Statuses::Get());
  // Probed before the stop, while the stream is live, and by the URL without the query.
  const std::string probe = livetest::Probe(nginx.Url("exp"));
  EXPECT_NE(std::string::npos, probe.find("codec_name=h264")) << probe;
  EXPECT_NE(std::string::npos, probe.find("width=640|height=480")) << probe;
  // Playing while publishing changes nothing.
  EXPECT_EQ(0, QuvMedia_playLiveStream(handle, url.c_str(), &Statuses::Callback));
  QuvMedia_enableLiveStreamBeauty(handle);
  QuvMedia_stopLiveStream(handle);
  QuvMedia_releaseLiveStream(handle);
  // Taken after the release, so that lines traced while stopping are searched as well.
  const std::vector<std::string> lines = HookLines::Take();
  // The masked URL must appear; otherwise the zero count below would also pass if the URL were
  // never traced.
  EXPECT_NE(0u, HookLines::Count(lines, "/live/exp?***"));
  EXPECT_EQ(0u, HookLines::Count(lines, "s3cr3t"));
  EXPECT_EQ(std::string::npos, qortest::ReadFile(dir_ / "trace.log").find("s3cr3t"));
}

}  // namespace
