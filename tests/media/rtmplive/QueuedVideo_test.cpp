// What the pullers' buffers drop of their queued video, over both queues
// they keep (the live kit's and the engine's list, the player kit's
// deque): stamps taken modulo 2^32, the kept packets in their order, the
// byte count, and every dropped packet deleted.
#include "queued_video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <list>
#include <vector>

namespace {

int g_live = 0;  // packets not deleted yet

struct Packet {
  Packet(int32_t t, int l) : timestamp(t), length(l) { ++g_live; }
  ~Packet() { --g_live; }
  int32_t timestamp;  // signed, as the player kit keeps it
  int length;
};

template <class Queue>
Queue Filled(const std::vector<uint32_t>& stamps, size_t* bytes) {
  Queue queue;
  *bytes = 0;
  for (uint32_t t : stamps) {
    queue.push_back(new Packet(static_cast<int32_t>(t), static_cast<int>(t % 1000) + 1));
    *bytes += t % 1000 + 1;
  }
  return queue;
}

template <class Queue>
void DropsWhatIsStampedAfter() {
  // Pictures out of order (B-frames) around the wrap of 2^32; the re-based
  // picture stamped 0xFFFFFFF0.
  const std::vector<uint32_t> stamps = {0xFFFFFF00u, 0xFFFFFFF0u, 0xFFFFFFE0u, 0x10u, 0xFFFFFFF8u, 0x7u, 0xFFFFFFF0u};
  size_t bytes = 0;
  Queue queue = Filled<Queue>(stamps, &bytes);
  EXPECT_EQ(3u, qor_media::DropQueuedAfter(&queue, 0xFFFFFFF0u, &Packet::length, &bytes));
  std::vector<uint32_t> kept;
  size_t keptBytes = 0;
  for (const Packet* p : queue) {
    kept.push_back(static_cast<uint32_t>(p->timestamp));
    keptBytes += static_cast<size_t>(p->length);
  }
  EXPECT_EQ((std::vector<uint32_t>{0xFFFFFF00u, 0xFFFFFFF0u, 0xFFFFFFE0u, 0xFFFFFFF0u}), kept);
  EXPECT_EQ(keptBytes, bytes);
  EXPECT_EQ(4, g_live);
  EXPECT_EQ(0u, qor_media::DropQueuedAfter(&queue, 0xFFFFFFF0u, &Packet::length, &bytes));
  EXPECT_EQ(4u, qor_media::DropAllQueued(&queue, &bytes));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(0u, bytes);
  EXPECT_EQ(0, g_live);
}

TEST(QueuedVideo, DropsWhatIsStampedAfterARebaseModulo2To32AndThenAll) {
  DropsWhatIsStampedAfter<std::list<Packet*>>();
  DropsWhatIsStampedAfter<std::deque<Packet*>>();
}

}  // namespace
