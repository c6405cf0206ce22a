// The connectivity listener over the network-list manager, fed by the
// layer's test source, and the network-quality averager.

#include "native/devices/NetStateListener.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "win32/window.h"
#include "fresh_process.h"

namespace {

class NetStateListenerTest : public ::testing::Test {
 protected:
  void SetUp() override { qor::win32::SetSystemConnectivityWatch(false); }
  void TearDown() override {
    qor::win32::SetConnectivityForTesting(nullptr);
    qor::win32::SetSystemConnectivityWatch(true);
  }
  static void Connectivity(DWORD flags) { qor::win32::SetConnectivityForTesting(&flags); }
  std::vector<std::pair<std::string, int>> seen_;
};

TEST_F(NetStateListenerTest, ReportsEachChangeOnce) {
  Connectivity(NLM_CONNECTIVITY_IPV4_LOCALNETWORK);  // a network, no internet
  // Listeners of pages that earlier tests left may still be advised.
  const size_t others = qor::win32::AdvisedSinkCount();
  {
    NetStateListener listener;
    EXPECT_EQ(NetStateListener::GetInstance(), &listener);
    EXPECT_EQ(listener.GetState(), 1);
    EXPECT_EQ(qor::win32::AdvisedSinkCount(), others + 1);
    listener.SetCallback([&](const std::string& json, int code) { seen_.emplace_back(json, code); });

    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_IPV4_LOCALNETWORK | NLM_CONNECTIVITY_IPV4_SUBNET);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0], std::make_pair(std::string(R"({"state":"offline"})"), 200));
    EXPECT_EQ(listener.GetState(), 0);

    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_IPV4_INTERNET);
    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1], std::make_pair(std::string(R"({"state":"online"})"), 200));

    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_DISCONNECTED);
    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_IPV6_INTERNET);  // IPv6 alone is online
    ASSERT_EQ(seen_.size(), 4u);
    EXPECT_EQ(seen_[3].first, R"({"state":"online"})");
  }
  // Gone: unadvised, and nothing reaches the callback.
  EXPECT_EQ(qor::win32::AdvisedSinkCount(), others);
  qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_DISCONNECTED);
  EXPECT_EQ(seen_.size(), 4u);
}

TEST_F(NetStateListenerTest, StartsOfflineWithoutAnyNetwork) {
  Connectivity(NLM_CONNECTIVITY_IPV4_NOTRAFFIC);
  NetStateListener listener;
  EXPECT_EQ(listener.GetState(), 0);
  listener.SetCallback([&](const std::string& json, int code) { seen_.emplace_back(json, code); });
  qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_DISCONNECTED);
  EXPECT_TRUE(seen_.empty());
}

// A real change in a network namespace of the listener's thread's own: a
// default route over loopback comes and goes. The watcher sees it on its
// thread; the callback runs on the listener's, while that thread pumps its
// messages and meanwhile replaces what the callback reads (as a browser
// window that closes resets what the page's handler walks).
// The watcher starts with the process's first listener, in its thread's
// network: a fresh process.
TEST(NetStateListenerChange, ARealChangeReachesTheCallbackOnTheListenersThread) {
  if (!qortest::InFreshProcess()) return;
  // Listeners of pages that earlier tests left may still be advised.
  const size_t others = qor::win32::AdvisedSinkCount();
  struct Seen {
    std::string json;
    std::thread::id thread;
    std::string read;
  };
  std::vector<Seen> seen;
  std::string skipped;
  std::thread::id owner_id;
  std::thread owner([&] {
    owner_id = std::this_thread::get_id();
    // The namespace is this thread's (and what it starts): the process's
    // network stays as it is.
    if (unshare(CLONE_NEWNET) != 0) {
      skipped = "no network namespace of its own";
      return;
    }
    if (std::system("ip link set lo up") != 0) {
      skipped = "no ip tool";
      return;
    }
    auto page = std::make_unique<std::string>("page 0");
    {
      NetStateListener listener;
      EXPECT_EQ(listener.GetState(), 0);  // loopback only
      listener.SetCallback([&](const std::string& json, int) {
        seen.push_back({json, std::this_thread::get_id(), *page});
      });
      // The watcher thread started with the listener.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      for (const char* change : {"ip route add default dev lo", "ip route del default dev lo"}) {
        const size_t before = seen.size();
        ASSERT_EQ(std::system(change), 0) << change;
        for (int n = 1; seen.size() == before && std::chrono::steady_clock::now() < until; ++n) {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          page = std::make_unique<std::string>("page " + std::to_string(n));
          std::this_thread::yield();
        }
      }
    }
    EXPECT_EQ(qor::win32::AdvisedSinkCount(), others);
  });
  owner.join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].json, R"({"state":"online"})");
  EXPECT_EQ(seen[1].json, R"({"state":"offline"})");
  for (const Seen& s : seen) {
    EXPECT_EQ(s.thread, owner_id);
    EXPECT_EQ(s.read.rfind("page ", 0), 0u);
  }
}

TEST(NetworkTest, LevelsFollowTheMeanOfTheLastTenSamples) {
  Network* network = Network::GetInstance();
  struct Case {
    std::vector<int> samples;
    int level;
  };
  for (const Case& c : {
           Case{{30, 30, 30}, 1},  // mean 9: unwritten samples count as 0
           Case{std::vector<int>(10, 30), 3},
           Case{std::vector<int>(10, 20), 2},
           Case{std::vector<int>(10, 14), 1},
           Case{std::vector<int>(10, 15), 2},
       }) {
    network->ResetForTesting();
    for (int sample : c.samples) network->AddSample(sample);
    EXPECT_EQ(network->CalcLevel(), c.level) << c.samples.size() << " x " << c.samples[0];
  }
  // The eleventh sample replaces the first.
  network->ResetForTesting();
  network->AddSample(300);
  for (int i = 0; i < 9; ++i) network->AddSample(0);
  EXPECT_EQ(network->CalcLevel(), 3);
  network->AddSample(0);
  EXPECT_EQ(network->CalcLevel(), 1);
  network->SetLevel(2);
  EXPECT_EQ(network->GetLevel(), 2);
  network->ResetForTesting();
}

}  // namespace
