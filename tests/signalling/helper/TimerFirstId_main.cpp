// In a process of its own: the first timer id drawn is 1.
#include <gtest/gtest.h>

#include <utility>

#include "helper/TimerServer.h"

TEST(TimerServerFreshProcess, FirstIdIsOne) {
  // Drawn at the process's first run of the test; a repeated run checks
  // what the fresh process saw.
  static const std::pair<int, int> fresh = [] {
    const int first = helper::TimerServer::NextTimerId();
    helper::TimerServer server;
    return std::make_pair(first, static_cast<int>(server.AddTimer(1000, [] {})));
  }();
  EXPECT_EQ(1, fresh.first);
  EXPECT_EQ(2, fresh.second);
}
