// The connectivity listener over the network-list manager, fed by the
// layer's test source, and the network-quality averager.

#include "native/NetStateListener.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The connectivity source belongs to the whole process, so each test turns the system watch off
// first, and the end of each test clears the test flags and turns the watch on again.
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
  {
    // The starting state and later notifications are judged differently. At construction a local
    // network is enough for state 1, but a notification without an internet flag, as below, means
    // offline.
    NetStateListener listener;
    EXPECT_EQ(NetStateListener::GetInstance(), &listener);
    EXPECT_EQ(listener.GetState(), 1);
    EXPECT_EQ(qor::win32::AdvisedSinkCount(), 1u);
    // The callback writes into the fixture's seen_, which outlives the listener, so the records
    // can still be checked after the inner block.
    listener.SetCallback([&](const std::string& json, int code) { seen_.emplace_back(json, code); });

    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_IPV4_LOCALNETWORK | NLM_CONNECTIVITY_IPV4_SUBNET);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0], std::make_pair(std::string(R"({"state":"offline"})"), 200));
    EXPECT_EQ(listener.GetState(), 0);

    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_IPV4_INTERNET);
    // IPv6 joins, but the state was online already, so two notifications add one report.
    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1], std::make_pair(std::string(R"({"state":"online"})"), 200));

    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_DISCONNECTED);
    qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_IPV6_INTERNET);  // IPv6 alone is online
    // Going offline and coming back are two changes, which brings the count from 2 to 4.
    ASSERT_EQ(seen_.size(), 4u);
    EXPECT_EQ(seen_[3].first, R"({"state":"online"})");
  }
  // Gone: unadvised, and nothing reaches the callback.
  EXPECT_EQ(qor::win32::AdvisedSinkCount(), 0u);
  qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_DISCONNECTED);
  EXPECT_EQ(seen_.size(), 4u);
}

TEST_F(NetStateListenerTest, StartsOfflineWithoutAnyNetwork) {
  Connectivity(NLM_CONNECTIVITY_IPV4_NOTRAFFIC);
  NetStateListener listener;
  EXPECT_EQ(listener.GetState(), 0);
  listener.SetCallback([&](const std::string& json, int code) { seen_.emplace_back(json, code); });
  // The listener began at state 0, so this is no change and is not reported.
  qor::win32::NotifyConnectivityChanged(NLM_CONNECTIVITY_DISCONNECTED);
  EXPECT_TRUE(seen_.empty());
}

TEST(NetworkTest, LevelsFollowTheMeanOfTheLastTenSamples) {
  // One shared instance: samples stay from test to test unless reset, hence the reset before each
  // case and at the end.
  Network* network = Network::GetInstance();
  struct Case {
    // The sum is divided by ten however few samples came: 3 x 30 gives 9 and level 1. Level 2
    // starts at a mean of 15, since 14 still gives 1, and a mean of 30 gives level 3.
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
  // One sample of 300 among ten gives a mean of 30, level 3. The eleventh sample pushes it out,
  // and the mean drops to 0.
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
