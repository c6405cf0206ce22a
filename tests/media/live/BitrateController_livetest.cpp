// The bitrate controller on injected samples (tick() without its thread),
// and its thread reporting congestion to a callback.
#include "Quv_RTMP_BitrateController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "LiveSupport.h"

namespace {

using vantor_rtc::Quv_RTMP_BitrateController;

// Keeps what the controller reports. In the thread test the reports come from the controller's own
// thread, hence the lock and the atomic count. The fixture's tests call tick() themselves and can
// read updates without the lock.
struct Recorder : vantor_rtc::Quv_RTMP_BitrateControllerCallback {
  void onBitrateUpdate(int bytesPerSecond) override {
    std::lock_guard<std::mutex> guard(lock);
    updates.push_back(bytesPerSecond);
  }
  void onSendCongestion() override { ++congestions; }
  std::mutex lock;
  std::vector<int> updates;
  std::atomic<int> congestions{0};
};

class BitrateController : public ::testing::Test {
 protected:
  // The tick counter is static and outlives each controller, so without this a test would start at
  // the count the last one left.
  void SetUp() override { Quv_RTMP_BitrateController::resetTickCounter(); }
  // One period as the controller sees it: the bytes must be added before tick() takes them.
  void Tick(uint32_t queued, uint32_t sent) {
    controller_.addQueuedBytes(queued);
    controller_.addSentBytes(sent);
    controller_.tick();
  }
  Quv_RTMP_BitrateController controller_;
  Recorder recorder_;
};

TEST_F(BitrateController, BacklogCountsOnlyTheExcessOfQueuedBytes) {
  Tick(1000, 5000);
  EXPECT_EQ(0u, controller_.backlog());
  // The 4,000 bytes sent beyond the queue in the first tick earn no credit: 7,000 - 2,000 adds the
  // full 5,000. Nor does the later surplus of 9,000 pay any of it off.
  Tick(7000, 2000);
  EXPECT_EQ(5000u, controller_.backlog());
  Tick(0, 9000);
  EXPECT_EQ(5000u, controller_.backlog());
}

TEST_F(BitrateController, EvaluatesEverySixtyOneTicksAgainstTheDeviation) {
  controller_.setCallback(&recorder_);
  // Queued 100,000 a second; sent 40,000 and 140,000 in turn and 90,000
  // once: mean 90,000, deviation about 50,000.
  for (int i = 0; i < 60; ++i) Tick(100000, i % 2 == 0 ? 40000 : 140000);
  EXPECT_TRUE(recorder_.updates.empty());
  EXPECT_EQ(60, Quv_RTMP_BitrateController::tickCounter());
  Tick(100000, 90000);
  EXPECT_EQ(std::vector<int>{90000}, recorder_.updates);
  EXPECT_EQ(0, Quv_RTMP_BitrateController::tickCounter());

  // Sending keeps up: no report.
  for (int i = 0; i < 61; ++i) Tick(100000, 100000);
  EXPECT_EQ(std::vector<int>{90000}, recorder_.updates);
}

TEST_F(BitrateController, CongestionReportsAndEvaluatesAtOnce) {
  controller_.setCallback(&recorder_);
  // Each tick adds 1,500,000: the second reaches 3,000,000 exactly, the third 4,500,000. The
  // report clears backlog and counter, and the mean covers just these three ticks.
  Tick(2000000, 500000);
  EXPECT_EQ(0, recorder_.congestions.load());
  Tick(2000000, 500000);  // backlog 3,000,000: not above
  EXPECT_EQ(0, recorder_.congestions.load());
  Tick(2000000, 500000);
  EXPECT_EQ(1, recorder_.congestions.load());
  EXPECT_EQ(0u, controller_.backlog());
  EXPECT_EQ(0, Quv_RTMP_BitrateController::tickCounter());
  EXPECT_EQ(std::vector<int>{500000}, recorder_.updates);
}

TEST_F(BitrateController, WithoutCallbackNothingIsResetOrReported) {
  // The backlog passes 3,000,000 at the second tick but is kept, so a callback set later hears of
  // it at the next tick, even one without traffic.
  for (int i = 0; i < 4; ++i) Tick(2000000, 0);
  EXPECT_EQ(8000000u, controller_.backlog());
  EXPECT_EQ(4, Quv_RTMP_BitrateController::tickCounter());
  controller_.setCallback(&recorder_);
  Tick(0, 0);
  EXPECT_EQ(1, recorder_.congestions.load());
}

TEST(BitrateControllerThread, TicksOnItsOwnThreadUntilStopped) {
  Quv_RTMP_BitrateController::resetTickCounter();
  // Declared before the controller, so it is destroyed after it.
  Recorder recorder;
  Quv_RTMP_BitrateController controller(std::chrono::milliseconds(5));
  controller.setCallback(&recorder);
  controller.start();
  // With nothing sent, 4,000,000 is above the limit in a single tick. The report clears the
  // backlog, so the count stays at 1.
  controller.addQueuedBytes(4000000);
  ASSERT_TRUE(livetest::WaitFor([&] { return recorder.congestions.load() == 1; }));
  controller.stop();
  EXPECT_FALSE(controller.running());
  // A second stop must be harmless.
  controller.stop();
}

}  // namespace
