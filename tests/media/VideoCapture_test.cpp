// Cameras through the function interface and the capture module: listing,
// capabilities, starting with rotation, the capture observer's no-picture
// alarm, image-effect answers and JPEG snapshots read back by ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaExport.h"
#include "VideoSupport.h"
#include "devices/CameraFrames.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"
#include "webrtc/video_engine.h"
#include "webrtc/vie_desktop_share.h"

namespace {

using mediatest::HookLines;
using namespace videotest;

devices::Camera Cam(const std::string& name, const std::string& id, std::vector<devices::CameraMode> modes) {
  devices::Camera c;
  c.name = name;
  c.uniqueId = id;
  c.modes = std::move(modes);
  return c;
}

class VideoCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    devices::SetCameras({Cam("Front camera", "cam-front", {{640, 480, 30}, {320, 240, 15}}),
                         Cam("Back camera", "cam-back", {{1280, 720, 30}})});
  }
  void TearDown() override {
    mediatest::ResetEngine();
    devices::SetCameras({});
  }
  int Allocate(const char* id) {
    int capture = -1;
    EXPECT_EQ(0, QuvMedia_allocate_capture_device(id, static_cast<int>(std::strlen(id)), &capture));
    return capture;
  }
  qortest::TempDir dir_;
};

TEST_F(VideoCapture, CamerasAndCapabilitiesComeBackInOrder) {
  char name[64], id[64];
  // A null buffer is refused before the engine is looked at.
  EXPECT_EQ(-99, QuvMedia_get_capture_device(0, nullptr, 64, id, 64));
  EXPECT_EQ(-99, QuvMedia_get_capture_device(0, name, 64, nullptr, 64));
  ASSERT_EQ(0, QuvMedia_init_video());
  EXPECT_EQ(2, QuvMdeia_num_of_capture_devices());
  const char* names[] = {"Front camera", "Back camera"};
  const char* ids[] = {"cam-front", "cam-back"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, QuvMedia_get_capture_device(i, name, sizeof(name), id, sizeof(id)));
    EXPECT_STREQ(names[i], name);
    EXPECT_STREQ(ids[i], id);
  }
  EXPECT_NE(0, QuvMedia_get_capture_device(2, name, sizeof(name), id, sizeof(id)));

  EXPECT_EQ(2, QuvMedia_num_of_capabilities("cam-front", 9));
  const QuvMediaCaptureCapability modes[] = {{640, 480, 30}, {320, 240, 15}};
  for (int i = 0; i < 2; ++i) {
    QuvMediaCaptureCapability c{-1, -1, -1};
    ASSERT_EQ(0, QuvMedia_get_capture_capability("cam-front", 9, i, &c));
    EXPECT_EQ(modes[i].width, c.width);
    EXPECT_EQ(modes[i].height, c.height);
    EXPECT_EQ(modes[i].maxfps, c.maxfps);
  }
  // Copied whatever the result: a failed look-up leaves the engine's zeros.
  QuvMediaCaptureCapability c{-1, -1, -1};
  EXPECT_NE(0, QuvMedia_get_capture_capability("cam-front", 9, 5, &c));
  EXPECT_EQ(0, c.width);
  EXPECT_EQ(0, c.height);
  EXPECT_EQ(0, c.maxfps);

  int orientation = -1;
  EXPECT_EQ(0, QuvMedia_getOrientation("cam-back", &orientation));
  EXPECT_EQ(0, orientation);
}

TEST_F(VideoCapture, StartedCameraSnapshotsHaveTheAskedSizeAndThePattern) {
  ASSERT_EQ(0, QuvMedia_init_video());
  const int capture = Allocate("cam-front");
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 320, 240, 15));
  unsigned char* data = nullptr;
  int length = 0, width = 0, height = 0;
  ASSERT_EQ(0, QuvMedia_get_local_video_snapshot(capture, &data, &length, &width, &height));
  EXPECT_EQ(320, width);
  EXPECT_EQ(240, height);
  ASSERT_GT(length, 2);
  EXPECT_EQ(0xFF, data[0]);
  EXPECT_EQ(0xD8, data[1]);
  const RgbPicture picture = DecodeJpeg(dir_.path(), data, length, 320, 240);
  ASSERT_EQ(320, picture.width) << "ffmpeg did not decode the snapshot";
  EXPECT_EQ(PatternBars(), BarsOf([&](int x, int y) { return picture.At(x, y); }, 320, 240));

  // Turned by 90 degrees the frames come upright on their side: 240 x 320,
  // the red bar now across the top.
  ASSERT_EQ(0, QuvMedia_set_rotate_captured_frames(capture, 90));
  ASSERT_TRUE(WaitFor([&] {
    return QuvMedia_get_local_video_snapshot(capture, &data, &length, &width, &height) == 0 && width == 240;
  }));
  EXPECT_EQ(320, height);
  const RgbPicture turned = DecodeJpeg(dir_.path(), data, length, 240, 320);
  ASSERT_EQ(240, turned.width);
  EXPECT_EQ(0, Bar(turned.At(120, 20)));
  EXPECT_EQ(3, Bar(turned.At(120, 300)));

  // The file form writes what another reader decodes.
  const std::string file = dir_ / "local.jpg";
  ASSERT_EQ(0, QuvMedia_set_rotate_captured_frames(capture, 0));
  ASSERT_TRUE(WaitFor([&] {
    return QuvMedia_save_local_video_snapshot(capture, file.c_str()) == 0 &&
           DecodeJpegFile(file, 320, 240).width == 320;
  }));
  const RgbPicture saved = DecodeJpegFile(file, 320, 240);
  EXPECT_EQ(PatternBars(), BarsOf([&](int x, int y) { return saved.At(x, y); }, 320, 240));

  EXPECT_EQ(-1, QuvMedia_save_local_video_snapshot(capture, (dir_ / "missing/dir/x.jpg").c_str()));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
  EXPECT_EQ(0, QuvMedia_release_capture_device(capture));
}

// A camera with a source of its own shows what the source draws, asked at
// the captured size on each frame: here the pattern mirrored.
TEST_F(VideoCapture, ACameraWithASourceShowsWhatItDrawsAtTheCapturedSize) {
  std::atomic<int> asked_width{0}, asked_height{0};
  devices::Camera drawn = Cam("Drawn camera", "cam-drawn", {{640, 480, 30}});
  drawn.source = [&](int width, int height, devices::I420Picture* out) {
    asked_width = width;
    asked_height = height;
    devices::I420Picture pattern;
    devices::DrawTestPattern(width, height, &pattern);
    auto mirror = [](const std::vector<uint8_t>& from, std::vector<uint8_t>* to, int w, int h) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          (*to)[static_cast<size_t>(y * w + x)] = from[static_cast<size_t>(y * w + w - 1 - x)];
        }
      }
    };
    mirror(pattern.y, &out->y, width, height);
    mirror(pattern.u, &out->u, (width + 1) / 2, (height + 1) / 2);
    mirror(pattern.v, &out->v, (width + 1) / 2, (height + 1) / 2);
  };
  devices::SetCameras({drawn});
  ASSERT_EQ(0, QuvMedia_init_video());
  const int capture = Allocate("cam-drawn");
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 320, 240, 15));
  unsigned char* data = nullptr;
  int length = 0, width = 0, height = 0;
  ASSERT_EQ(0, QuvMedia_get_local_video_snapshot(capture, &data, &length, &width, &height));
  EXPECT_EQ(320, asked_width.load());
  EXPECT_EQ(240, asked_height.load());
  const RgbPicture picture = DecodeJpeg(dir_.path(), data, length, 320, 240);
  ASSERT_EQ(320, picture.width) << "ffmpeg did not decode the snapshot";
  EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), BarsOf([&](int x, int y) { return picture.At(x, y); }, 320, 240));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
  EXPECT_EQ(0, QuvMedia_release_capture_device(capture));
}

TEST_F(VideoCapture, SecondSnapshotReplacesTheBufferAndAFailureLeavesIt) {
  ASSERT_EQ(0, QuvMedia_init_video());
  const int capture = Allocate("cam-front");
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 320, 240, 15));
  unsigned char* first = nullptr;
  int length = 0, width = 0, height = 0;
  ASSERT_EQ(0, QuvMedia_get_local_video_snapshot(capture, &first, &length, &width, &height));
  unsigned char* second = nullptr;
  ASSERT_EQ(0, QuvMedia_get_local_video_snapshot(capture, &second, &length, &width, &height));
#if defined(__SANITIZE_ADDRESS__)
  // The first picture's bytes went back to the allocator.
  EXPECT_TRUE(__asan_address_is_poisoned(first));
#endif
  const std::vector<unsigned char> kept(second, second + length);

  // Unknown capture id: -1, the error line, and nothing of the caller's or
  // of the buffer changes.
  ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "t.log").c_str(), &HookLines::Hook, 19, 0));
  HookLines::Take();
  unsigned char* data = reinterpret_cast<unsigned char*>(0x1);
  int l = -5, w = -6, h = -7;
  EXPECT_EQ(-1, QuvMedia_get_local_video_snapshot(capture + 77, &data, &l, &w, &h));
  EXPECT_EQ(reinterpret_cast<unsigned char*>(0x1), data);
  EXPECT_EQ(-5, l);
  EXPECT_EQ(-6, w);
  EXPECT_EQ(-7, h);
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "GetCaptureDeviceSnapshot failed"));
  EXPECT_EQ(kept, std::vector<unsigned char>(second, second + length));

  // No channel has rendered anything: the remote forms fail alike.
  EXPECT_EQ(-1, QuvMedia_get_remote_video_snapshot(0, &data, &l, &w, &h));
  EXPECT_EQ(-1, QuvMedia_save_remote_video_snapshot(0, (dir_ / "remote.jpg").c_str()));
  EXPECT_EQ(reinterpret_cast<unsigned char*>(0x1), data);
}

TEST_F(VideoCapture, ExportAnswersOfTheEffectsAndStops) {
  // Without engine check: the missing sub-interface answers first.
  EXPECT_EQ(-99, QuvMedia_setBeautyFace(0x1001, true));
  EXPECT_EQ(-99, QuvMedia_iOS_SetVideoFilter(0x1001, 2));
  EXPECT_EQ(-998, Quvmedia_enable_EnableDenoising(0x1001, true));
  ASSERT_EQ(0, QuvMedia_init_video());
  const int capture = Allocate("cam-back");
  EXPECT_EQ(-1, Quvmedia_enable_EnableDenoising(capture, true));
  EXPECT_EQ(0, Quvmedia_enable_deflickering(capture, true));
  EXPECT_EQ(0, Quvmedia_enable_EnableBrightnessAlarm(capture, true));
  EXPECT_EQ(0, QuvMedia_iOS_SetVideoFilter(capture, 3));
  EXPECT_EQ(-1, QuvMedia_iOS_SetVideoFilter(capture + 50, 3));
  // The beauty face needs the beauty filter; the shield mosaic answers 0
  // even for a channel that does not exist.
  EXPECT_EQ(-1, QuvMedia_setBeautyFace(capture, true));
  EXPECT_EQ(0, Quvmedia_enable_EnableBeautyFilter(capture, true));
  EXPECT_EQ(0, QuvMedia_setBeautyFace(capture, true));
  EXPECT_EQ(-1, Quvmedia_enable_EnableBeautyFilter(capture + 50, true));
  EXPECT_EQ(0, Quvmedia_set_shield_mosaic(0, true));
  EXPECT_EQ(-99, QuvMedia_SetLocalRenderWatermark());
  EXPECT_EQ(0, QuvMedia_set_CaptureDeviceID(capture));
  // Stop hides what the engine said; unknown ids and never-started ones.
  EXPECT_EQ(0, QuvMedia_stop_capture(capture + 50));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
  EXPECT_EQ(-1, QuvMedia_start_capture(capture + 50, 320, 240, 15));
  EXPECT_EQ(0, QuvMedia_release_capture_device(capture));
  EXPECT_EQ(-1, QuvMedia_release_capture_device(capture));
  int other = -1;
  EXPECT_NE(0, QuvMedia_allocate_capture_device("cam-none", 8, &other));
}

// A camera allocated and released again and again, its ids growing across
// the process: none of them is one the desktop capturers' ids or provider
// ids take (0x2010 to 0x20FF).
TEST_F(VideoCapture, CaptureIdsNeverMeetTheDesktopCapturersIds) {
  ASSERT_EQ(0, QuvMedia_init_video());
  int capture = Allocate("cam-front");
  int last = capture - 1;
  while (capture <= vantor_rtc::kViEDesktopCaptureIdMax) {
    ASSERT_GT(capture, last);
    ASSERT_TRUE(capture < vantor_rtc::kViEDesktopCaptureIdBase || capture > vantor_rtc::kViEDesktopCaptureIdMax)
        << capture;
    ASSERT_EQ(0, QuvMedia_release_capture_device(capture));
    last = capture;
    capture = Allocate("cam-front");
  }
  EXPECT_EQ(0, QuvMedia_release_capture_device(capture));
}

TEST_F(VideoCapture, FileSourceTakesItsSizeFromTheFile) {
  // Two 64 x 48 frames of a Y4M file made by ffmpeg's test source.
  const std::string file = dir_ / "clip.y4m";
  ASSERT_EQ(0, std::system(("ffmpeg -v error -nostdin -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 2 "
                            "-pix_fmt yuv420p '" + file + "'").c_str()));
  ASSERT_EQ(0, QuvMedia_init_video());
  int capture = -1;
  ASSERT_EQ(0, QuvMedia_allocate_capture_file(&capture, file.c_str(), "split"));
  QuvMediaCaptureCapability c{};
  ASSERT_EQ(0, QuvMedia_get_file_capture_capability(capture, &c));
  EXPECT_EQ(64, c.width);
  EXPECT_EQ(48, c.height);
  EXPECT_EQ(10, c.maxfps);
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 0, 0, 0));
  unsigned char* data = nullptr;
  int length = 0, width = 0, height = 0;
  ASSERT_EQ(0, QuvMedia_get_local_video_snapshot(capture, &data, &length, &width, &height));
  EXPECT_EQ(64, width);
  EXPECT_EQ(48, height);
  int missing = -1;
  EXPECT_EQ(-1, QuvMedia_allocate_capture_file(&missing, (dir_ / "none.y4m").c_str(), ""));
  EXPECT_EQ(-1, missing);
}

// The capture module's observer: frame size and rate while frames come,
// the no-picture alarm of the first start and of an unplugged camera, and
// the removal.
struct Observer : vantor_rtc::ViECaptureObserver {
  void BrightnessAlarm(int, vantor_rtc::Brightness) override {}
  void CapturedFrameRate(int, unsigned char rate) override {
    if (rate > 0) rated = true;
  }
  void NoPictureAlarm(int, vantor_rtc::CaptureAlarm alarm) override {
    if (alarm == vantor_rtc::AlarmRaised) {
      ++raised;
    } else {
      ++cleared;
    }
  }
  void CapturedFrameSize(int, int w, int h) override {
    width = w;
    height = h;
  }
  void CaptureDeviceRemoved(int) override { removed = true; }
  std::atomic<bool> rated{false}, removed{false};
  std::atomic<int> raised{0}, cleared{0}, width{0}, height{0};
};

TEST_F(VideoCapture, UnpluggedCameraRaisesTheNoPictureAlarm) {
  vantor_rtc::VideoEngine* engine = vantor_rtc::VideoEngine::Create();
  ASSERT_NE(nullptr, engine);
  {
    quvmedia::Part<vantor_rtc::ViEBase> base(engine);
    ASSERT_EQ(0, base->Init());
    quvmedia::Part<vantor_rtc::ViECapture> capture(engine);
    int id = -1;
    ASSERT_EQ(0, capture->AllocateCaptureDevice("cam-front", 9, id));
    Observer observer;
    ASSERT_EQ(0, capture->RegisterObserver(id, observer));
    vantor_rtc::CaptureCapability asked;
    asked.width = 160;
    asked.height = 120;
    asked.maxFPS = 30;
    ASSERT_EQ(0, capture->StartCapture(id, asked));
    // The first start raises the alarm, as no picture came yet; the first
    // picture clears it.
    ASSERT_TRUE(WaitFor([&] { return observer.rated.load() && observer.width == 160 && observer.cleared == 1; }));
    EXPECT_EQ(120, observer.height.load());
    EXPECT_EQ(1, observer.raised.load());
    // Started again, the camera raises none: a rate report shows it watched
    // the pictures of the new start.
    ASSERT_EQ(0, capture->StopCapture(id));
    observer.rated = false;
    ASSERT_EQ(0, capture->StartCapture(id, asked));
    ASSERT_TRUE(WaitFor([&] { return observer.rated.load(); }));
    EXPECT_EQ(1, observer.raised.load());
    EXPECT_EQ(1, observer.cleared.load());

    devices::SetCameras({Cam("Back camera", "cam-back", {{1280, 720, 30}})});
    ASSERT_TRUE(WaitFor([&] { return observer.raised > 1 && observer.removed; }));
    EXPECT_EQ(2, observer.raised.load());
    EXPECT_EQ(0, capture->DeregisterObserver(id));
    EXPECT_EQ(0, capture->StopCapture(id));
    EXPECT_NE(0, capture->StopCapture(id));
    EXPECT_EQ(0, capture->ReleaseCaptureDevice(id));
  }
  EXPECT_TRUE(vantor_rtc::VideoEngine::Delete(engine));
}

}  // namespace
