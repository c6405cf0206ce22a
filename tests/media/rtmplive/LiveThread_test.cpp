// The kit's message thread: delayed messages in due order on the thread,
// clearing by handler and id, destroyed handlers and stopping early.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "webrtc/live_thread.h"

namespace {

struct Log {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::pair<int, uint32_t>> seen;  // (handler tag, id)
  void Add(int tag, uint32_t id) {
    std::lock_guard<std::mutex> g(lock);
    seen.emplace_back(tag, id);
    cv.notify_all();
  }
  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> g(lock);
    cv.wait(g, [&] { return seen.size() >= n; });
  }
};

class Handler : public vantor_live_rtc::MessageHandler {
 public:
  Handler(int tag, Log* log, vantor_live_rtc::Thread* thread = nullptr) : tag_(tag), log_(log), thread_(thread) {}
  void OnMessage(vantor_live_rtc::Message* msg) override {
    if (thread_ != nullptr) onThread = thread_->IsCurrent();
    log_->Add(tag_, msg->message_id);
  }
  bool onThread = false;

 private:
  int tag_;
  Log* log_;
  vantor_live_rtc::Thread* thread_;
};

TEST(LiveThreadTest, DelayedMessagesRunInDueOrderOnTheThread) {
  Log log;
  vantor_live_rtc::Thread thread;
  Handler h(1, &log, &thread);
  ASSERT_TRUE(thread.Start());
  thread.PostDelayed(60, &h, 3);
  thread.PostDelayed(20, &h, 1);
  thread.PostDelayed(40, &h, 2);
  thread.Post(&h, 0);
  log.WaitFor(4);
  thread.Stop();
  std::vector<std::pair<int, uint32_t>> expected{{1, 0}, {1, 1}, {1, 2}, {1, 3}};
  EXPECT_EQ(expected, log.seen);
  EXPECT_TRUE(h.onThread);
}

TEST(LiveThreadTest, ClearRemovesOnlyThatHandlersMessagesOfThatId) {
  Log log;
  vantor_live_rtc::Thread thread;
  Handler a(1, &log), b(2, &log);
  thread.Post(&a, 5);
  thread.Post(&a, 6);
  thread.Post(&b, 5);
  thread.Clear(&a, 5);
  EXPECT_EQ(2u, thread.Pending());
  ASSERT_TRUE(thread.Start());
  log.WaitFor(2);
  thread.Stop();
  std::vector<std::pair<int, uint32_t>> expected{{1, 6}, {2, 5}};
  EXPECT_EQ(expected, log.seen);
}

TEST(LiveThreadTest, DestroyedHandlersMessagesNeverRun) {
  Log log;
  vantor_live_rtc::Thread thread;
  Handler sentinel(9, &log);
  auto doomed = std::make_unique<Handler>(1, &log);
  thread.Post(doomed.get(), 1);
  thread.PostDelayed(5, doomed.get(), 2);
  doomed.reset();
  EXPECT_EQ(0u, thread.Pending());
  ASSERT_TRUE(thread.Start());
  thread.Post(&sentinel, 1);
  log.WaitFor(1);
  thread.Stop();
  std::vector<std::pair<int, uint32_t>> expected{{9, 1}};
  EXPECT_EQ(expected, log.seen);
}

TEST(LiveThreadTest, StopNeitherRunsNorWaitsForALaterMessage) {
  Log log;
  vantor_live_rtc::Thread thread;
  Handler h(1, &log);
  ASSERT_TRUE(thread.Start());
  thread.PostDelayed(10000, &h, 1);
  thread.Post(&h, 2);
  log.WaitFor(1);
  thread.Stop();  // had it waited, the 10 s message would have become due and run
  EXPECT_EQ(1u, log.seen.size());
  EXPECT_EQ(0u, thread.Pending());
}

// A subclass replaces the run loop and still processes messages.
class CountingThread : public vantor_live_rtc::Thread {
 public:
  ~CountingThread() override { Stop(); }
  void Run() override {
    while (ProcessMessages(5)) ++turns;
  }
  std::atomic<int> turns{0};
};

TEST(LiveThreadTest, SubclassRunLoopProcessesMessagesForAGivenTime) {
  Log log;
  CountingThread thread;
  Handler h(1, &log);
  ASSERT_TRUE(thread.Start());
  thread.Post(&h, 1);
  log.WaitFor(1);
  while (thread.turns.load() < 2) std::this_thread::yield();
  thread.Stop();
  EXPECT_EQ(1u, log.seen.size());
}

}  // namespace

namespace {
std::atomic<int64_t> gFakeMs{0};
std::chrono::steady_clock::time_point FakeNow() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(gFakeMs.load()));
}
}  // namespace

TEST(LiveThreadTest, DelayedMessagesFollowAnInjectedClock) {
  Log log;
  vantor_live_rtc::Thread thread;
  Handler h(1, &log, &thread);
  gFakeMs = 5000;
  thread.SetClock(&FakeNow);
  ASSERT_TRUE(thread.Start());
  thread.PostDelayed(300, &h, 3);
  thread.PostDelayed(100, &h, 1);
  thread.PostDelayed(200, &h, 2);
  thread.Post(&h, 0);
  log.WaitFor(1);
  gFakeMs += 150;
  log.WaitFor(2);
  {
    // The clock stands: the message due at 200 waits however long it takes.
    std::lock_guard<std::mutex> g(log.lock);
    EXPECT_EQ(2u, log.seen.size());
  }
  EXPECT_EQ(2u, thread.Pending());
  gFakeMs += 200;
  log.WaitFor(4);
  // Due in ten seconds of the clock: Stop neither runs it nor waits.
  thread.PostDelayed(10000, &h, 9);
  thread.Stop();
  std::vector<std::pair<int, uint32_t>> expected{{1, 0}, {1, 1}, {1, 2}, {1, 3}};
  EXPECT_EQ(expected, log.seen);
}
