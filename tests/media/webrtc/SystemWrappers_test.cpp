// The kit's worker threads and events.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "webrtc/system_wrappers.h"
#include "webrtc/trace.h"

namespace {

using namespace vantor_rtc;

// Runs worker threads through their two endings, a pass function that returns false and one that
// blocks past the stop wait, then checks events, their timer and the pointer list. The thread
// tests meet their workers through a mutex, flags and a condition variable instead of sleeping.
// This sink gathers trace lines under its own lock, because Print may run on another thread than
// the one that searches them.
class Sink : public TraceCallback {
 public:
  void Print(TraceLevel, const char* message, int) override {
    std::lock_guard<std::mutex> guard(lock);
    lines.emplace_back(message);
  }
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

TEST(ThreadWrapper, PassFunctionReturningFalseEndsTheThread) {
  struct Counter {
    std::atomic<int> passes{0};
    std::mutex lock;
    std::condition_variable cv;
    bool last = false;
  } counter;
  auto pass = [](void* obj) {
    auto* c = static_cast<Counter*>(obj);
    // fetch_add returns the old count, so the fifth pass computes 4 + 1 = 5 and goes on to end the
    // thread.
    if (c->passes.fetch_add(1) + 1 < 5) return true;
    // The flag changes under the lock the waiter holds while it tests it; otherwise the
    // notification could fall between that test and the sleep.
    std::lock_guard<std::mutex> guard(c->lock);
    c->last = true;
    c->cv.notify_all();
    return false;
  };
  std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(pass, &counter, kNormalPriority, "ends"));
  unsigned int id = 0;
  ASSERT_TRUE(thread->Start(id));
  {
    std::unique_lock<std::mutex> guard(counter.lock);
    counter.cv.wait(guard, [&] { return counter.last; });
  }
  // The thread ended by itself: Stop finds it ended.
  EXPECT_TRUE(thread->Stop());
  // Still five after Stop: returning false allowed no further pass.
  EXPECT_EQ(5, counter.passes.load());
}

TEST(ThreadWrapper, APassThatBlocksPastTheStopWaitIsLeaked) {
  Sink sink;
  Trace::CreateTrace();
  Trace::SetTraceCallback(&sink);
  Trace::SetLevelFilter(kTraceAll);
  // Outlives the leaked thread: it ends only when released below.
  static struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool open = false, entered = false, left = false;
  } gate;
  {
    // Closed again for a repeated run (whose thread left it before).
    std::lock_guard<std::mutex> guard(gate.lock);
    gate.open = gate.entered = gate.left = false;
  }
  auto pass = [](void*) {
    std::unique_lock<std::mutex> guard(gate.lock);
    gate.entered = true;
    gate.cv.notify_all();
    gate.cv.wait(guard, [] { return gate.open; });
    gate.left = true;
    gate.cv.notify_all();
    return false;
  };
  std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(pass, nullptr, kHighPriority, "stuck"));
  thread->SetStopWait(std::chrono::milliseconds(50));
  unsigned int id = 0;
  ASSERT_TRUE(thread->Start(id));
  {
    std::unique_lock<std::mutex> guard(gate.lock);
    // Stop must meet a pass that is already blocked, not a thread that has yet to reach the gate.
    gate.cv.wait(guard, [] { return gate.entered; });
  }
  EXPECT_FALSE(thread->Stop());
  EXPECT_TRUE(sink.Has("Thread stuck did not end within 50 ms: leaking it"));
  thread.reset();  // the wrapper goes; the thread keeps its own state
  {
    std::unique_lock<std::mutex> guard(gate.lock);
    gate.open = true;
    gate.cv.notify_all();
    // Waiting for the pass to leave keeps a repeated run from closing the gate on this thread
    // while it still waits there.
    gate.cv.wait(guard, [] { return gate.left; });
  }
  // The sink is a local of this test, so the trace must let go of it before the test returns.
  Trace::SetTraceCallback(nullptr);
  Trace::ReturnTrace();
}

TEST(EventWrapper, PeriodicTimerSetsTheEventAgainAndAgain) {
  std::unique_ptr<EventWrapper> event(EventWrapper::Create());
  EXPECT_EQ(kEventTimeout, event->Wait(0));
  ASSERT_TRUE(event->StartTimer(true, 5));
  // Each successful wait uses up the signal, so five in a row need the timer to set the event five
  // times.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kEventSignaled, event->Wait(kEventInfinite));
  event->StopTimer();
  // A last tick may have left the event set. Resetting before the timer stops would let another
  // tick set it again.
  event->Reset();
  EXPECT_EQ(kEventTimeout, event->Wait(0));
  event->Set();
  EXPECT_EQ(kEventSignaled, event->Wait(0));
  EXPECT_EQ(kEventTimeout, event->Wait(0));  // auto-reset
}

TEST(ListWrapper, KeepsOrderThroughErase) {
  ListWrapper list;
  int a = 1, b = 2, c = 3;
  list.PushBack(&a);
  list.PushBack(&b);
  list.PushFront(&c);
  // The list holds 3, 1, 2 here; the item after the first is 1, which leaves 3, 2.
  list.Erase(list.Next(list.First()));
  std::vector<int> order;
  for (ListItem* i = list.First(); i != nullptr; i = list.Next(i)) order.push_back(*static_cast<int*>(i->GetItem()));
  EXPECT_EQ((std::vector<int>{3, 2}), order);
  EXPECT_EQ(2u, list.GetSize());
}

}  // namespace
