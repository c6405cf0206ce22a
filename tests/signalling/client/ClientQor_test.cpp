// The client object: one per process, its defaults, the version pair, the
// version key and the call flag.
#include "client/ClientQor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using quvsdk::CClientQor;

TEST(ClientQorTest, InstanceFromEightThreadsAtOnceIsOneObject) {
  std::atomic<int> ready{0};
  std::vector<CClientQor*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      // The spin holds the early threads back until the last has started, so the eight calls to
      // instance() overlap as closely as the scheduler lets them.
      while (ready.load() < 8) {
      }
      // Each thread writes its own slot of a vector sized beforehand, so the writes need no lock.
      seen[i] = &CClientQor::instance();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(1u, std::set<CClientQor*>(seen.begin(), seen.end()).size());
}

TEST(ClientQorTest, StartsWithTheDefaultRingFilesAndFlags) {
  CClientQor& client = CClientQor::instance();
  EXPECT_EQ(".\\ring.wav", client.m_sRingFileName);
  EXPECT_EQ(".\\ringback.wav", client.m_sRingbackFileName);
  EXPECT_EQ(1, client.m_bFetchMessageFromLast);
  EXPECT_EQ(1, client.m_bInterphoneAutoDelete);
  EXPECT_EQ(1, client.m_bBuiltInServerList);
}

TEST(ClientQorTest, VersionPairIsTheSameWhateverTheKey) {
  CClientQor& client = CClientQor::instance();
  client.SetNewestVersion("one", 35);
  client.SetLocalVersion("", 10);
  // "one" was given with the newest version, the empty key with the local one and "other_key" with
  // neither; all three read back 35 and 10.
  for (const char* key : {"", "one", "other_key"}) {
    EXPECT_EQ(35u, client.GetNewestVersion(key));
    EXPECT_EQ(10u, client.GetLocalVersion(key));
  }
}

TEST(ClientQorTest, VersionKeyTakesTheSandboxPrefixInEnvironmentOne) {
  CClientQor& client = CClientQor::instance();
  client.m_nServerEnvType = 0;
  client.SetVersionKey("app", "u1");
  EXPECT_EQ("app_u1", client.GetVersionKey());
  client.m_nServerEnvType = 1;
  client.SetVersionKey("app", "u1");
  EXPECT_EQ("sandbox_app_u1", client.GetVersionKey());
  // The client outlives this test, so environment 1 would put the prefix on keys set by later
  // tests.
  client.m_nServerEnvType = 0;
}

TEST(ClientQorTest, OfTwoThreadsRacingForTheCallFlagExactlyOneWins) {
  CClientQor& client = CClientQor::instance();
  for (int round = 0; round < 200; ++round) {
    client.SetInCall(false);
    std::atomic<int> ready{0};
    std::atomic<int> wins{0};
    auto race = [&] {
      ++ready;
      // Neither racer tries for the flag before both are running.
      while (ready.load() < 2) {
      }
      if (client.TryEnterCall()) ++wins;
    };
    std::thread a(race);
    std::thread b(race);
    a.join();
    b.join();
    ASSERT_EQ(1, wins.load()) << round;
    EXPECT_TRUE(client.GetInCall());
    // The winner has not left the call, so a further try fails until the next round clears the
    // flag.
    EXPECT_FALSE(client.TryEnterCall());
  }
  client.SetInCall(false);
}

}  // namespace
