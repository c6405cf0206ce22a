// The live engine's RTMP pull (the puller and its AV cache, whose units are
// decoded here by the engine's H.264 decoder as the media machine's video
// channel does, with the audio taken every 10 ms as the audio device does)
// against scripted peers whose clock lies, that fall silent once the
// stream plays, or whose stream has no picture to show: it plays through
// one discontinuity at a time (never a cache restart per tag), tells the
// stall as status 2 at the first read time-out, and a stream without
// pictures as status 2 while its sound plays on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "LiveEngineUnderTest.h"
#include "LyingStreams.h"
#include "srs_librtmp_error.h"

namespace {

using livetest::Clock;
using livetest::EngineUnderTest;
using vantor_rtc::Quv_RtmpPuller;

class EngineLyingPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(qortest::LyingStreamsReady(&error)) << error;
  }
};

class EngineLyingClock : public EngineLyingPeers, public ::testing::WithParamInterface<qortest::ClockLie> {};

TEST_P(EngineLyingClock, PlaysThroughOneDiscontinuityAtATime) {
  EngineUnderTest engine;
  qortest::RunClockLie(GetParam(), engine);
  const uint64_t jumps = engine.puller().discontinuities();
  const uint64_t restarts = engine.puller().getCacher()->restarts();
  std::printf("[lying clock] %s: %llu discontinuities, %llu cache restarts\n", GetParam().name.c_str(),
              static_cast<unsigned long long>(jumps), static_cast<unsigned long long>(restarts));
  EXPECT_GE(jumps, GetParam().minJumps);
  EXPECT_EQ(0u, restarts);
  for (const EngineUnderTest::Told& t : engine.Statuses()) EXPECT_NE(vantor_rtc::kLiveStatusConnectFailed, t.status);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, EngineLyingClock, ::testing::ValuesIn(qortest::ClockLies()), qortest::ClockLieNamer());

TEST_F(EngineLyingPeers, SilenceAfterPlayIsToldAtTheFirstReadTimeOut) {
  std::atomic<int64_t> silentAt{0};
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (s.index() != 0) return s.AwaitClose();
    qortest::PlayThenFallSilent(s, [&] { silentAt = Clock::now().time_since_epoch().count(); });
  });
  EngineUnderTest engine;
  engine.Start(server.Url());
  auto failed = [](const std::vector<EngineUnderTest::Told>& told) {
    for (size_t i = 0; i < told.size(); ++i) {
      if (told[i].status == vantor_rtc::kLiveStatusConnectFailed) return static_cast<int>(i);
    }
    return -1;
  };
  ASSERT_TRUE(engine.WaitFor([&](const std::vector<EngineUnderTest::Told>& t) { return failed(t) >= 0; }));
  engine.Stop();
  const std::vector<EngineUnderTest::Told> told = engine.Statuses();
  const EngineUnderTest::Told& first = told[failed(told)];
  // The first read time-out of the connection that played tells it: no
  // connection was made again before, and no picture was refused.
  EXPECT_EQ(ERROR_SOCKET_TIMEOUT, first.lastError);
  EXPECT_EQ(0, first.reconnects);
  EXPECT_EQ(0, first.refused);
  std::printf("[stall] the engine told status 2 (error %d) after %lld ms of silence (read time-out %d ms)\n",
              first.lastError,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         first.at - Clock::time_point(Clock::duration(silentAt.load())))
                                         .count()),
              Quv_RtmpPuller::kTimeoutMs);
}

TEST_F(EngineLyingPeers, StreamsWithoutPicturesAreTold) {
  struct Case {
    const char* name;
    void (*script)(qortest::RtmpScriptSession&);
    bool pictures;  // pictures decoded, and no status 2
  } cases[] = {
      {"video only", &qortest::PlayVideoOnly, true},
      {"audio only", &qortest::PlayAudioOnly, false},
      {"pictures of 16000x16000", &qortest::PlayOversizedPictures, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) { c.script(s); });
    EngineUnderTest engine;
    const auto start = Clock::now();
    engine.Start(server.Url());
    auto has = [](const std::vector<EngineUnderTest::Told>& told, int status) {
      for (const EngineUnderTest::Told& t : told) {
        if (t.status == status) return true;
      }
      return false;
    };
    if (c.pictures) {
      EXPECT_TRUE(engine.WaitFor(
          [&](const std::vector<EngineUnderTest::Told>& t) { return has(t, vantor_rtc::kLiveStatusFirstMessage); }));
      // Pictures tell no status: looked at until a second of them came.
      const auto limit = Clock::now() + std::chrono::seconds(120);
      while (engine.Pictures().size() < 25 && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_GE(engine.Pictures().size(), 25u);
      engine.Stop();
      EXPECT_FALSE(has(engine.Statuses(), vantor_rtc::kLiveStatusConnectFailed));
    } else {
      EXPECT_TRUE(engine.WaitFor([&](const std::vector<EngineUnderTest::Told>& t) {
        return has(t, vantor_rtc::kLiveStatusConnectFailed);
      }));
      engine.Stop();
      for (const EngineUnderTest::Told& t : engine.Statuses()) {
        if (t.status != vantor_rtc::kLiveStatusConnectFailed) continue;
        // The pictures, not the connection: nothing failed and nothing
        // was connected again.
        EXPECT_EQ(1, t.refused);
        EXPECT_EQ(0, t.lastError);
        EXPECT_EQ(0, t.reconnects);
        std::printf("[no picture] %s: the engine told status 2 %lld ms after start\n", c.name,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(t.at - start).count()));
        break;
      }
      EXPECT_TRUE(engine.Pictures().empty());
    }
  }
}

}  // namespace
