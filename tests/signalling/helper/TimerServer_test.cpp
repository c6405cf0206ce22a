// Timers fire once, in due order, on the server's thread; cancelled ones
// never; stopping is immediate and restarting picks the pending ones up.
#include "helper/TimerServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using helper::TimerServer;

// What the callbacks did, and a wait for it.
class Fired {
 public:
  void Add(const std::string& what) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      seen_.push_back(what);
    }
    cond_.notify_all();
  }
  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(lock_);
    cond_.wait(lock, [&] { return seen_.size() >= n; });
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(lock_);
    return seen_;
  }

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  std::vector<std::string> seen_;
};

TEST(TimerServerTest, FiresOnceInDueOrderAndSkipsCancelled) {
  TimerServer server;
  server.Start();
  Fired fired;
  // The last one queues a marker: once it fires, the others have had their turn.
  server.AddTimer(200, [&] {
    fired.Add("200");
    server.AddTimer(0, [&] { fired.Add("end"); });
  });
  server.AddTimer(100, [&] { fired.Add("100"); });
  const int64_t killed = server.AddTimer(50, [&] { fired.Add("killed"); });
  server.KillTimer(killed);
  EXPECT_TRUE(server.IsCancelled(killed));
  server.AddTimer(60, std::function<void()>());  // dropped silently when due
  fired.WaitFor(3);
  EXPECT_EQ((std::vector<std::string>{"100", "200", "end"}), fired.Seen());
  EXPECT_FALSE(server.IsCancelled(killed));
  EXPECT_EQ(0u, server.Pending());

  const int64_t id = TimerServer::NextTimerId();
  EXPECT_EQ(id, server.AddTimer(id, 0, [] {}));
  EXPECT_GT(TimerServer::NextTimerId(), id);
}

TEST(TimerServerTest, CallbacksMayUseTheirOwnServer) {
  TimerServer server;
  server.Start();
  Fired fired;
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  int64_t self = 0;
  self = server.AddTimer(0, [&] {
    // Killing the running timer changes nothing for this call.
    server.KillTimer(self);
    const int64_t doomed = server.AddTimer(30, [&] { fired.Add("doomed"); });
    server.KillTimer(doomed);
    server.AddTimer(10, [&] {
      fired.Add("child");
      server.AddTimer(100, [&] { fired.Add("end"); });
    });
    std::unique_lock<std::mutex> lock(gate);
    opened.wait(lock, [&] { return open; });
    fired.Add("parent");
  });
  {
    std::lock_guard<std::mutex> lock(gate);
    open = true;
  }
  opened.notify_all();
  fired.WaitFor(3);
  EXPECT_EQ((std::vector<std::string>{"parent", "child", "end"}), fired.Seen());
}

TEST(TimerServerTest, StopKeepsPendingTimersForTheNextStart) {
  TimerServer server;
  server.Stop();  // never started
  server.Start();
  server.Stop();  // empty heap: the worker's wait is about 49.7 days
  Fired fired;
  server.Start();
  server.AddTimer(20, [&] { fired.Add("a"); });
  server.AddTimer(3600 * 1000, [&] { fired.Add("late"); });
  server.Stop();
  EXPECT_TRUE(fired.Seen().empty());
  EXPECT_EQ(2u, server.Pending());
  server.Start();
  fired.WaitFor(1);
  EXPECT_EQ((std::vector<std::string>{"a"}), fired.Seen());
}

TEST(TimerServerTest, StopFromACallbackReturnsAndTheWorkerEnds) {
  TimerServer server;
  server.Start();
  Fired fired;
  server.AddTimer(0, [&] {
    server.Stop();
    fired.Add("stopped");
  });
  server.AddTimer(50, [&] { fired.Add("after stop"); });
  fired.WaitFor(1);
  // A later Start runs the timer that was left.
  server.Start();
  fired.WaitFor(2);
  EXPECT_EQ((std::vector<std::string>{"stopped", "after stop"}), fired.Seen());
}

TEST(TimerServerTest, ConcurrentAddKillStopStart) {
  TimerServer server;
  server.Start();
  std::atomic<bool> done{false};
  std::atomic<int> calls{0};
  std::vector<std::thread> users;
  for (int t = 0; t < 4; ++t) {
    users.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        // Timers to be killed are far from due, so the kill comes first.
        const bool kill = i % 2 == 0;
        const int64_t id = server.AddTimer(kill ? 1000 : i % 3, [&] { ++calls; });
        if (kill) server.KillTimer(id);
      }
    });
  }
  std::thread switcher([&] {
    while (!done) {
      server.Stop();
      server.Start();
    }
  });
  for (auto& u : users) u.join();
  done = true;
  switcher.join();
  server.Start();
  // Every uncancelled timer fires once the server runs on.
  const int64_t last = server.AddTimer(5, [&] { ++calls; });
  (void)last;
  while (server.Pending() != 0) std::this_thread::yield();
  EXPECT_EQ(4 * 250 + 1, calls.load());
}

}  // namespace
