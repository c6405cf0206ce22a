// The live engine's RTMP pull (the puller and its AV cache, whose units are
// decoded here by the engine's H.264 decoder as the media machine's video
// channel does, with the audio taken every 10 ms as the audio device does)
// against scripted peers whose clock lies, that fall silent once the
// stream plays, or whose stream has no picture to show: it plays through
// one discontinuity at a time (never a cache restart per tag), takes a
// stalled or closed connection again at once, told by 0, 1 and 6 anew, and
// tells a stream without pictures in the log while its sound plays on.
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

// A connection that played and was then lost is taken again and told by
// 0, 1 and 6 anew, never by 2: 2 tells a stream whose thread has ended.
TEST_F(EngineLyingPeers, SilenceAfterPlayIsTakenAgainAtTheFirstReadTimeOut) {
  std::atomic<int64_t> silentAt{0};
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (s.index() != 0) return s.AwaitClose();
    qortest::PlayThenFallSilent(s, [&] { silentAt = Clock::now().time_since_epoch().count(); });
  });
  EngineUnderTest engine;
  engine.Start(server.Url());
  auto again = [](const std::vector<EngineUnderTest::Told>& told) {
    for (size_t i = 0; i < told.size(); ++i) {
      if (told[i].status == vantor_rtc::kLiveStatusConnecting && told[i].reconnects > 0) return static_cast<int>(i);
    }
    return -1;
  };
  ASSERT_TRUE(engine.WaitFor([&](const std::vector<EngineUnderTest::Told>& t) { return again(t) >= 0; }));
  engine.Stop();
  const std::vector<EngineUnderTest::Told> told = engine.Statuses();
  std::vector<int> statuses;
  for (const EngineUnderTest::Told& t : told) statuses.push_back(t.status);
  EXPECT_EQ((std::vector<int>{0, 1, 6, 0}), std::vector<int>(statuses.begin(), statuses.begin() + 4));
  for (int s : statuses) EXPECT_NE(vantor_rtc::kLiveStatusConnectFailed, s);
  // The first read time-out of the connection that played took it again.
  const EngineUnderTest::Told& first = told[again(told)];
  EXPECT_EQ(ERROR_SOCKET_TIMEOUT, first.lastError);
  EXPECT_EQ(1, first.reconnects);
  EXPECT_EQ(0, first.refused);
  std::printf("[stall] the engine connected again (error %d) %lld ms after the silence began (read time-out %d ms, "
              "then %d ms)\n",
              first.lastError,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         first.at - Clock::time_point(Clock::duration(silentAt.load())))
                                         .count()),
              Quv_RtmpPuller::kTimeoutMs, Quv_RtmpPuller::kReconnectDelayMs);
}

TEST_F(EngineLyingPeers, AServerThatClosesAfterPlayIsTakenAgainWithItsPictures) {
  std::atomic<int64_t> secondAt{0};
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (s.index() == 0) return qortest::PlayThenFallSilent(s, [&] { s.Close(); });
    if (s.index() == 1) secondAt = Clock::now().time_since_epoch().count();
    qortest::PlayThenFallSilent(s, [] {});
  });
  EngineUnderTest engine;
  engine.Start(server.Url());
  auto secondPictures = [&] {
    size_t n = 0;
    const int64_t since = secondAt.load();
    for (const qortest::DecodedPicture& p : engine.Pictures()) {
      n += since != 0 && p.width == qortest::kLyingWidth && p.at.time_since_epoch().count() >= since;
    }
    return n;
  };
  const auto limit = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < limit && (engine.Statuses().size() < 6 || secondPictures() < 10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  engine.Stop();
  std::vector<int> statuses;
  for (const EngineUnderTest::Told& t : engine.Statuses()) statuses.push_back(t.status);
  EXPECT_EQ((std::vector<int>{0, 1, 6, 0, 1, 6}), statuses);
  EXPECT_EQ(ERROR_SOCKET_CLOSED, engine.Statuses().back().lastError);
  EXPECT_GE(secondPictures(), 10u);
}

// Status 2 tells an ended stream only: a stream whose pictures cannot be
// shown is told in the log while its sound plays on, and one without video
// (a class whose teacher has no camera) is never told.
TEST_F(EngineLyingPeers, StreamsWithoutPicturesAreToldInTheLogOnly) {
  struct Case {
    const char* name;
    void (*script)(qortest::RtmpScriptSession&);
    bool pictures;
    int refused;  // pictures told as not playable
    int sizes;    // of those, for their size
  } cases[] = {
      {"video only", &qortest::PlayVideoOnly, true, 0, 0},
      {"audio only", &qortest::PlayAudioOnly, false, 0, 0},
      {"no key pictures", &qortest::PlayWithoutKeyPictures, false, 1, 0},
      {"pictures of 16000x16000", &qortest::PlayOversizedPictures, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) { c.script(s); });
    EngineUnderTest engine;
    const auto start = Clock::now();
    engine.Start(server.Url());
    EXPECT_TRUE(engine.WaitFor([&](const std::vector<EngineUnderTest::Told>& told) {
      for (const EngineUnderTest::Told& t : told) {
        if (t.status == vantor_rtc::kLiveStatusFirstMessage) return true;
      }
      return false;
    }));
    // Beyond the no-picture rule's time, or until the refusal is told.
    const auto limit = Clock::now() + std::chrono::seconds(120);
    int64_t toldMs = -1;
    while (Clock::now() < limit) {
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (engine.puller().picturesRefused() >= c.refused && toldMs < 0 && c.refused > 0) toldMs = since;
      if (since > Quv_RtmpPuller::kNoPictureMs + 2000 && (c.refused == 0 || toldMs >= 0) &&
          (!c.pictures || engine.Pictures().size() >= 25)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int refused = engine.puller().picturesRefused();
    const int sizes = engine.puller().sizesRefused();
    const size_t pictures = engine.Pictures().size();
    engine.Stop();
    std::printf("[no picture] %s: %zu pictures, told as not playable %d times (%d for the size)%s%lld ms after "
                "start\n",
                c.name, pictures, refused, sizes, toldMs >= 0 ? ", first " : ", ",
                static_cast<long long>(toldMs >= 0 ? toldMs
                                                   : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         Clock::now() - start)
                                                         .count()));
    EXPECT_EQ(c.pictures, pictures > 0);
    EXPECT_EQ(c.refused, refused);
    EXPECT_EQ(c.sizes, sizes);
    if (c.refused > 0 && c.sizes == 0) {
      EXPECT_GE(toldMs, static_cast<int64_t>(Quv_RtmpPuller::kNoPictureMs));
    }
    for (const EngineUnderTest::Told& t : engine.Statuses()) {
      EXPECT_NE(vantor_rtc::kLiveStatusConnectFailed, t.status) << "status 2 while the stream played";
    }
  }
}

}  // namespace
