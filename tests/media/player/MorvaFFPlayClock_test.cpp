// The FFmpeg-based player's external clock: its speed steps by the packets
// its open queues hold, between 0.900 and 1.010.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "morva_ffplay.h"

namespace {

namespace ff = morva_media_kit::ffplay;

class ExternalClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (ff::packet_fifo* q : {&is_.video_packets, &is_.audio_packets}) {
      q->mutex = &lock_;
      q->cond = &cond_;
    }
    ff::clock_init(&is_.extclk, &is_.extclk.serial);
  }
  // `steps` adjustments with the queues holding these packets.
  double After(int steps, int video, int audio) {
    is_.video_packets.packets = video;
    is_.audio_packets.packets = audio;
    for (int i = 0; i < steps; ++i) ff::external_speed_adjust(&is_);
    return is_.extclk.speed;
  }

  std::mutex lock_;
  std::condition_variable cond_;
  ff::_VideoState is_;
};

TEST_F(ExternalClockTest, SpeedStepsByTheQueuedPacketsWithinItsBounds) {
  is_.video_index = 0;
  is_.audio_index = 1;
  // Two or fewer packets in either queue slow the clock a step at a time,
  // down to 0.900.
  EXPECT_NEAR(After(1, 2, 50), 0.999, 1e-9);
  EXPECT_NEAR(After(9, 50, 0), 0.990, 1e-9);
  EXPECT_NEAR(After(500, 1, 1), 0.900, 1e-9);
  // Between the bounds it walks back to 1.0 and stays there.
  EXPECT_NEAR(After(50, 5, 11), 0.950, 1e-9);
  EXPECT_NEAR(After(100, 5, 11), 1.000, 1e-9);
  EXPECT_NEAR(After(3, 10, 10), 1.000, 1e-9);
  // More than ten in every open queue speeds it up, to 1.010 at most.
  EXPECT_NEAR(After(4, 11, 11), 1.004, 1e-9);
  EXPECT_NEAR(After(100, 11, 11), 1.010, 1e-9);
  EXPECT_NEAR(After(3, 5, 11), 1.007, 1e-9);
}

TEST_F(ExternalClockTest, OnlyTheOpenQueuesCount) {
  // A video-only input: its empty audio queue neither slows nor holds it.
  is_.video_index = 0;
  EXPECT_NEAR(After(5, 11, 0), 1.005, 1e-9);
  EXPECT_NEAR(After(5, 2, 0), 1.000, 1e-9);
}

}  // namespace
