// In a process of its own: the first timer id drawn is 1.
#include <gtest/gtest.h>

#include "helper/TimerServer.h"

TEST(TimerServerFreshProcess, FirstIdIsOne) {
  EXPECT_EQ(1, helper::TimerServer::NextTimerId());
  helper::TimerServer server;
  EXPECT_EQ(2, server.AddTimer(1000, [] {}));
}
