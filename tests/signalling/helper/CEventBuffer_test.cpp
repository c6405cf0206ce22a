#include "helper/CEventBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using helper::CEventBuffer;

TEST(CEventBuffer, AcceptsOneMoreThanCapacityThenThrowsAndStaysUsable) {
  CEventBuffer<int> buffer(2);
  EXPECT_TRUE(buffer.Push(1));
  EXPECT_TRUE(buffer.Push(2));
  EXPECT_TRUE(buffer.Push(3));
  try {
    buffer.PushFront(4);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("CEventBuffer size Exceed max buffer.", e.what());
  }
  EXPECT_EQ(3u, buffer.Size());
  int out = 0;
  ASSERT_TRUE(buffer.Pop(out, 0));
  EXPECT_EQ(1, out);
  EXPECT_TRUE(buffer.Push(5));
}

TEST(CEventBuffer, PushFrontIsPoppedNextAndClearEmpties) {
  CEventBuffer<std::string> buffer(helper::kEventBufferCapacity);
  buffer.Push("a");
  buffer.Push("b");
  buffer.PushFront("first");
  std::string out;
  ASSERT_TRUE(buffer.Pop(out, 0));
  EXPECT_EQ("first", out);
  for (int i = 0; i < 5; ++i) buffer.Push("x");
  buffer.Clear();
  EXPECT_EQ(0u, buffer.Size());
  out = "kept";
  EXPECT_FALSE(buffer.Pop(out, 0));
  EXPECT_EQ("kept", out);
}

TEST(CEventBuffer, PopWaitsForTimeoutOrAPushFromAnotherThread) {
  CEventBuffer<int> buffer(helper::kEventBufferCapacity);
  int out = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(buffer.Pop(out, 100));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));

  // The push most likely lands while Pop waits; either way Pop returns it,
  // long before a limit that only a lost wake-up would reach.
  std::thread producer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    buffer.Push(7);
  });
  EXPECT_TRUE(buffer.Pop(out, 600000));
  EXPECT_EQ(7, out);
  producer.join();
}

TEST(CEventBuffer, EightProducersOneConsumerLoseNothing) {
  constexpr int kProducers = 8;
  constexpr int kEach = 100000;
  helper::CEventBuffer<int> buffer(helper::kEventBufferCapacity);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&buffer, p] {
      for (int i = 0; i < kEach; ++i) buffer.Push(p * kEach + i);
    });
  }
  std::vector<int> last(kProducers, -1);
  bool ordered = true;
  for (int got = 0; got < kProducers * kEach;) {
    int item = 0;
    if (!buffer.Pop(item, 1000)) continue;
    ++got;
    const int p = item / kEach;
    ordered = ordered && item % kEach == last[p] + 1;  // each producer's items in order
    last[p] = item % kEach;
  }
  for (auto& t : producers) t.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(std::vector<int>(kProducers, kEach - 1), last);
  EXPECT_EQ(0u, buffer.Size());
}

}  // namespace
