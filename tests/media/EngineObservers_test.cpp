// The observers of the media engine library: the no-camera observer and its
// registry across camera starts and stops, and the voice engine observer.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "MediaTrace.h"
#include "VideoSupport.h"
#include "QuvMedia.h"
#include "QuvViECaptureObserver.h"
#include "VoeObserver.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"

namespace {

using mediatest::HookLines;

// Callbacks are plain function pointers with no room for a context, so what they record goes into
// these globals. The engine may call them on a thread of its own while a test polls, so each
// access to either list holds the lock.
std::mutex g_lock;
// One row per call, as {callback number, id, alarm}: First(3, 1) records {1, 3, 1}, which lets a
// test tell First from Second.
std::vector<std::vector<int>> g_calls;
std::vector<std::pair<int, int>> g_errors;

void First(int id, int alarm) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back({1, id, alarm});
}
void Second(int id, int alarm) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back({2, id, alarm});
}
// Drains the list: the swap returns the rows recorded since the last call and leaves g_calls
// empty. A caller that polls must gather the batches itself, or rows seen in an earlier round are
// lost.
std::vector<std::vector<int>> Calls() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<std::vector<int>> out;
  out.swap(g_calls);
  return out;
}

class EngineObservers : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    // The registry is a singleton, so an entry a test leaves attached would otherwise reach the
    // next test.
    CaptureObserverRegistry::Instance().Clear();
    // The result is dropped on purpose; the call only empties what an earlier test recorded.
    Calls();
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_errors.clear();
    }
    devices::Camera camera;
    camera.name = "Pattern";
    camera.uniqueId = "cam-pattern";
    camera.modes = {{160, 120, 15}};
    devices::SetCameras({camera});
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
  }
  void TearDown() override {
    QuvMedia_un_trace();
    mediatest::ResetEngine();
    CaptureObserverRegistry::Instance().Clear();
    devices::SetCameras({});
  }
  qortest::TempDir dir_;
};

TEST_F(EngineObservers, NoCameraEntriesFollowTheCameraStartsAndStops) {
  CaptureObserverRegistry& registry = CaptureObserverRegistry::Instance();
  // Id 0 and a null callback store nothing.
  EXPECT_EQ(0, QuvMedia_set_no_camera_capture_cb(0, &First));
  EXPECT_EQ(nullptr, registry.Attach(0));
  ASSERT_EQ(0, QuvMedia_init_video());
  int capture = -1;
  ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture));
  EXPECT_EQ(0, QuvMedia_set_no_camera_capture_cb(capture, nullptr));
  EXPECT_EQ(nullptr, registry.Attach(capture));
  // The first callback stays.
  EXPECT_EQ(0, QuvMedia_set_no_camera_capture_cb(capture, &First));
  EXPECT_EQ(0, QuvMedia_set_no_camera_capture_cb(capture, &Second));
  // Set, start, stop: the entry stays; a further stop removes it. The
  // start's own alarm (0) is dropped, its first picture's clearing is not.
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 160, 120, 15));
  // Collects over the polls, because Calls() hands out each row once.
  std::vector<std::vector<int>> started;
  ASSERT_TRUE(videotest::WaitFor([&] {
    for (auto& c : Calls()) started.push_back(c);
    return !started.empty();
  }));
  // A start alarm let through would stand here first as {1, capture, 0}. The leading 1 also shows
  // that Second did not replace First.
  EXPECT_EQ((std::vector<std::vector<int>>{{1, capture, 1}}), started);
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
  // The expected results fit a count per entry: set 1, start 2, stop 1, this Attach 2, Release 1
  // (false, entry stays), and the next stop 0, which removes it.
  QuvViECaptureObserver* observer = registry.Attach(capture);
  ASSERT_NE(nullptr, observer);
  EXPECT_FALSE(registry.Release(capture));
  // After the first alarm 0, every alarm 0 arrives; any other as 1.
  observer->NoPictureAlarm(capture, vantor_rtc::AlarmRaised);
  observer->NoPictureAlarm(capture, vantor_rtc::AlarmCleared);
  // 7 is neither raised nor cleared and still reaches the callback as 1, the third row below.
  observer->OnCameraAlarm(capture, 7);
  EXPECT_EQ((std::vector<std::vector<int>>{{1, capture, 0}, {1, capture, 1}, {1, capture, 1}}), Calls());
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
  EXPECT_EQ(nullptr, registry.Attach(capture));
  // A stale id changes nothing.
  EXPECT_FALSE(registry.Release(capture));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
  // A new entry may be made now, with a fresh first-alarm rule.
  EXPECT_EQ(0, QuvMedia_set_no_camera_capture_cb(capture, &Second));
  // Fetched again, since the earlier pointer belongs to the entry that was removed.
  observer = registry.Attach(capture);
  ASSERT_NE(nullptr, observer);
  observer->OnCameraAlarm(capture, 0);
  observer->OnCameraAlarm(capture, 0);
  // Two alarms 0 went in and one came out: the new entry dropped its own first one.
  EXPECT_EQ((std::vector<std::vector<int>>{{2, capture, 0}}), Calls());
  EXPECT_EQ(0, QuvMedia_release_capture_device(capture));
}

TEST_F(EngineObservers, TheCameraAttachesItsObserverWhenItStarts) {
  ASSERT_EQ(0, QuvMedia_init_video());
  int capture = -1;
  ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture));
  ASSERT_EQ(0, QuvMedia_set_no_camera_capture_cb(capture, &First));
  // Attaching before the start holds the entry past the stop, so the observer can still be asked
  // while the camera runs. It also means two Release calls at the end.
  QuvViECaptureObserver* observer = CaptureObserverRegistry::Instance().Attach(capture);
  ASSERT_NE(nullptr, observer);
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 160, 120, 15));
  std::vector<std::vector<int>> seen;
  // Waits for a total, not for new rows: seen keeps growing, so seen[0], seen[1] and seen[2] stay
  // the first, second and third alarm.
  const auto calls = [&](size_t count) {
    return videotest::WaitFor([&] {
      for (auto& c : Calls()) seen.push_back(c);
      return seen.size() >= count;
    });
  };
  // Starting, the camera raises its alarm (0) before its first picture: the
  // observer drops it. The picture clears it (1).
  ASSERT_TRUE(calls(1));
  EXPECT_FALSE(observer->FirstAlarmPending());
  EXPECT_EQ((std::vector<int>{1, capture, 1}), seen[0]);
  // Unplugged, it raises the alarm again, which reaches the application;
  // back, it clears it.
  const std::vector<devices::Camera> cameras = devices::Cameras();
  devices::SetCameras({});
  ASSERT_TRUE(calls(2));
  EXPECT_EQ((std::vector<int>{1, capture, 0}), seen[1]);
  devices::SetCameras(cameras);
  ASSERT_TRUE(calls(3));
  EXPECT_EQ((std::vector<int>{1, capture, 1}), seen[2]);
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
  // Set, Attach and start made three holds and the stop gave one back: this Release leaves one
  // (false), the next removes the entry (true).
  EXPECT_FALSE(CaptureObserverRegistry::Instance().Release(capture));
  EXPECT_TRUE(CaptureObserverRegistry::Instance().Release(capture));
}

void OnError(int id, int code) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_errors.emplace_back(id, code);
}

TEST_F(EngineObservers, VoiceObserverKeepsTheLatestIdAndCallback) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_errors.clear();
  }
  // Before the audio engine is started the call fails and leaves no observer behind, as Get(false)
  // shows.
  EXPECT_EQ(-998, QuvMedia_set_voe_cb(1, &OnError));
  EXPECT_EQ(nullptr, VoeObserver::Get(false));
  ASSERT_EQ(0, QuvMedia_init_audio());
  EXPECT_EQ(0, QuvMedia_Register_voice_engine_observer());
  EXPECT_EQ(0, QuvMedia_set_voe_cb(1, &OnError));
  HookLines::Take();
  // Setting again logs a failed registration but still returns 0, and the new id and callback take
  // effect.
  EXPECT_EQ(0, QuvMedia_set_voe_cb(2, &OnError));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "failed to register voice engine observer"));
  VoeObserver* observer = VoeObserver::Get(false);
  ASSERT_NE(nullptr, observer);
  // The application hears the id it set last, 2, with the code; the 5 passed here does not reach
  // it.
  observer->CallbackOnError(5, 8035);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 8035}}), g_errors);
  }
  EXPECT_EQ(0, QuvMedia_DeRegister_voice_engine_observer());
  // Deregistering twice is accepted and returns 0 again.
  EXPECT_EQ(0, QuvMedia_DeRegister_voice_engine_observer());
  EXPECT_EQ(0, QuvMedia_uninit_audio());
  EXPECT_EQ(nullptr, VoeObserver::Get(false));
}

TEST_F(EngineObservers, PulvarCallbackNeedsAFunction) {
  EXPECT_EQ(-1, QuvMedia_set_meida_pulvar_callback(nullptr));
}

}  // namespace
