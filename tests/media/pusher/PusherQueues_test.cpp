#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "MediaTypes.h"
#include "PusherSupport.h"
#include "SyncQueue.h"

using nimboLivePusher::SyncQueue;

namespace {

// Items whose release is counted, so a queue that frees an item twice or
// never shows in the count (and in the sanitizer build).
struct Counted {
  std::shared_ptr<int> Make(int v) {
    return std::shared_ptr<int>(new int(v), [this](int* p) {
      released++;
      delete p;
    });
  }
  std::atomic<int> released{0};
};

using IntQueue = SyncQueue<std::shared_ptr<int>>;

TEST(PusherQueues, AbortedQueueDropsPushesAndPopsNothing) {
  Counted counted;
  auto q = std::make_shared<IntQueue>(16);
  q->push(counted.Make(1));
  q->push(counted.Make(2));
  q->abort();
  q->push(counted.Make(3));
  EXPECT_EQ(counted.released.load(), 1);  // the dropped push
  EXPECT_EQ(q->size(), 2);
  EXPECT_FALSE(q->pop());
  EXPECT_EQ(q->size(), 2);
  q.reset();
  EXPECT_EQ(counted.released.load(), 3);
}

TEST(PusherQueues, PopsInArrivalOrder) {
  auto q = std::make_shared<IntQueue>(3);
  for (int i = 0; i < 3; ++i) q->push(std::make_shared<int>(i));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*q->pop(), i);
}

TEST(PusherQueues, FullQueueBlocksProducerUntilPopOrAbort) {
  Counted counted;
  auto q = std::make_shared<IntQueue>(nimboLivePusher::kVideoEncodeQueueCapacity);
  for (int i = 0; i < 3; ++i) q->push(counted.Make(i));

  auto producer = std::async(std::launch::async, [&] { q->push(counted.Make(3)); });
  EXPECT_EQ(producer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(*q->pop(), 0);
  producer.get();
  EXPECT_EQ(q->size(), 3);

  // Full again: an abort releases the producer, whose item is dropped.
  auto second = std::async(std::launch::async, [&] { q->push(counted.Make(4)); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  const int before = counted.released.load();
  q->abort();
  second.get();
  EXPECT_EQ(counted.released.load(), before + 1);
  EXPECT_EQ(q->size(), 3);
}

TEST(PusherQueues, AbortWakesBlockedPop) {
  auto q = std::make_shared<IntQueue>(16);
  auto consumer = std::async(std::launch::async, [&] { return q->pop(); });
  EXPECT_EQ(consumer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  q->abort();
  EXPECT_FALSE(consumer.get());
}

TEST(PusherQueues, MessageQueueCopiesShareOneQueue) {
  nimboLivePusher::MediaMessageQueue<std::shared_ptr<int>> a;
  auto b = a;
  EXPECT_EQ(a.queue()->capacity(), 16);
  a.push(std::make_shared<int>(7));
  EXPECT_EQ(*b.pop(), 7);
  b.abort();
  EXPECT_TRUE(a.queue()->aborted());
}

TEST(PusherQueues, FramesAndPacketsLeftAtDestructionAreFreed) {
  // Run under the sanitizer build: a leak or a double free fails there.
  auto frames = std::make_shared<nimboLivePusher::FrameQueue>(nimboLivePusher::kCaptureFrameQueueCapacity);
  for (int i = 0; i < 4; ++i) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = 64;
    av_channel_layout_default(&f->ch_layout, 2);
    ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
    frames->push(nimboLivePusher::WrapFrame(f));
  }
  EXPECT_EQ(frames->size(), 4);
  frames.reset();

  auto packets = std::make_shared<MuxerPacketQueue>();
  for (int i = 0; i < 3; ++i) {
    AVPacket* p = av_packet_alloc();
    ASSERT_EQ(av_new_packet(p, 100), 0);
    packets->push(nimboLivePusher::WrapPacket(p));
  }
  EXPECT_EQ(packets->size(), 3);
  EXPECT_TRUE(packets->pop_front());
  EXPECT_EQ(packets->size(), 2);
}

}  // namespace

static ::testing::Environment* const kLogDirEnvironment =
    ::testing::AddGlobalTestEnvironment(new pushertest::LogDirEnvironment);
