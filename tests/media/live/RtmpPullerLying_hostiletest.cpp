// The live engine's RTMP pull (the puller and its AV cache, whose units are
// decoded here by the engine's H.264 decoder as the media machine's video
// channel does, with the audio taken every 10 ms as the audio device does)
// against scripted peers whose clock lies, that fall silent once the
// stream plays, or whose stream has no picture to show: it plays through
// one discontinuity at a time (never a cache restart per tag), takes a
// stalled or closed connection again at once, told by 0, 1 and 6 anew once
// per outage, ends the pull with 2 where the server's answer refuses a
// retry, and tells a stream without pictures in the log while its sound
// plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../MediaTrace.h"
#include "LiveEngineUnderTest.h"
#include "LyingStreams.h"
#include "qortest_temp_dir.h"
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

// The engine's log lines, for the tests that count them.
class EngineOutages : public EngineLyingPeers {
 protected:
  void SetUp() override {
    EngineLyingPeers::SetUp();
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "t.log").c_str(), &mediatest::HookLines::Hook, 19, 0));
    mediatest::HookLines::Take();
  }
  void TearDown() override { mediatest::ResetEngine(); }
  static std::vector<int> StatusesOf(EngineUnderTest& engine) {
    std::vector<int> statuses;
    for (const EngineUnderTest::Told& t : engine.Statuses()) statuses.push_back(t.status);
    return statuses;
  }
  static size_t Lines(const std::vector<std::string>& lines, const std::string& part) {
    return mediatest::HookLines::Count(lines, part);
  }
  // What came up to the `n`th status `last` (or the first line holding
  // `last`): a stream that plays again falls silent later and is lost anew.
  static std::vector<int> Until(std::vector<int> statuses, int last, int n) {
    for (size_t i = 0; i < statuses.size(); ++i) {
      if (statuses[i] == last && --n == 0) statuses.resize(i + 1);
    }
    return statuses;
  }
  static std::vector<std::string> Until(std::vector<std::string> lines, const std::string& last) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(last) != std::string::npos) {
        lines.resize(i + 1);
        break;
      }
    }
    return lines;
  }
  qortest::TempDir dir_;
};

// Once a stream played, a retry that the server's own answer refuses ends
// the pull with 2, as a first connection refused does: 0 told once for the
// outage (not at each connection the server closed at once while it was
// down), one log line when it began and one at the refusal with the count.
TEST_F(EngineOutages, ARetryTheServerRefusesEndsThePullWithTwo) {
  const struct {
    const char* name;
    int down;  // connections closed at once, before the refusing one
    bool atPlay;
    int error;
  } rows[] = {
      {"connect refused", 0, false, ERROR_RTMP_CONNECT_REFUSED},
      {"play refused", 0, true, ERROR_RTMP_PLAY_REFUSED},
      {"down twice, then connect refused", 2, false, ERROR_RTMP_CONNECT_REFUSED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    mediatest::HookLines::Take();
    qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
      if (s.index() == 0) return qortest::PlayThenFallSilent(s, [&] { s.Close(); });
      if (s.index() <= row.down) return s.Close();
      if (!s.Handshake()) return;
      const bool refused =
          row.atPlay ? s.AnswerConnect() && s.AnswerCreateStream() && s.RefusePlay() : s.RefuseConnect();
      if (refused) s.AwaitClose();
    });
    EngineUnderTest engine;
    engine.Start(server.Url());
    ASSERT_TRUE(engine.WaitFor([](const std::vector<EngineUnderTest::Told>& told) {
      return !told.empty() && told.back().status == vantor_rtc::kLiveStatusConnectFailed;
    }));
    EXPECT_TRUE(engine.puller().ended());
    EXPECT_EQ(Quv_RtmpPuller::kStateFailed, engine.puller().state());
    EXPECT_EQ(row.error, engine.Statuses().back().lastError);
    EXPECT_EQ(row.down + 2, server.connections());
    engine.Stop();
    EXPECT_EQ((std::vector<int>{0, 1, 6, 0, 2}), StatusesOf(engine));
    const std::vector<std::string> lines = mediatest::HookLines::Take();
    EXPECT_EQ(1u, Lines(lines, "connecting again"));
    EXPECT_EQ(1u, Lines(lines, "refused, error " + std::to_string(row.error) + ", after " +
                                   std::to_string(row.down + 1) + " failed attempts"));
  }
}

// A viewer that joins before the publisher: each connection plays no media
// and times out, and is taken again without a status; 0 and 1 are told
// once, 6 when the media comes, and the log has one line for the wait and
// one with its count.
TEST_F(EngineOutages, AViewerBeforeThePublisherIsToldZeroAndOneOnce) {
  constexpr int kSilent = 2;
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (s.index() < kSilent) {
      if (s.Accept()) s.AwaitClose();
      return;
    }
    qortest::PlayThenFallSilent(s, [] {});
  });
  EngineUnderTest engine;
  engine.Start(server.Url());
  ASSERT_TRUE(engine.WaitFor([](const std::vector<EngineUnderTest::Told>& told) {
    return !told.empty() && told.back().status == vantor_rtc::kLiveStatusFirstMessage;
  }));
  engine.Stop();
  EXPECT_EQ((std::vector<int>{0, 1, 6}), Until(StatusesOf(engine), vantor_rtc::kLiveStatusFirstMessage, 1));
  const std::vector<std::string> lines = Until(mediatest::HookLines::Take(), "playing again");
  EXPECT_EQ(1u, Lines(lines, "connecting again"));
  EXPECT_EQ(1u, Lines(lines, "playing again after " + std::to_string(kSilent) + " failed attempts"));
}

// A server that is away for 10 s after its stream played and then plays it
// again: 0 once for the outage, 1 and 6 when it plays again, one log line
// as it began and one with the attempts when it ended.
TEST_F(EngineOutages, AStreamWhoseServerComesBackAfterTenSecondsIsToldOnce) {
  std::atomic<int64_t> closedAt{0};
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (s.index() == 0) {
      return qortest::PlayThenFallSilent(s, [&] {
        closedAt = Clock::now().time_since_epoch().count();
        s.Close();
      });
    }
    if (Clock::now() < Clock::time_point(Clock::duration(closedAt.load())) + std::chrono::seconds(10)) {
      return s.Close();
    }
    qortest::PlayThenFallSilent(s, [] {});
  });
  EngineUnderTest engine;
  engine.Start(server.Url());
  ASSERT_TRUE(engine.WaitFor([](const std::vector<EngineUnderTest::Told>& told) {
    return std::count_if(told.begin(), told.end(), [](const EngineUnderTest::Told& t) {
             return t.status == vantor_rtc::kLiveStatusFirstMessage;
           }) == 2;
  }));
  engine.Stop();
  EXPECT_EQ((std::vector<int>{0, 1, 6, 0, 1, 6}),
            Until(StatusesOf(engine), vantor_rtc::kLiveStatusFirstMessage, 2));
  const std::vector<std::string> lines = Until(mediatest::HookLines::Take(), "playing again");
  EXPECT_EQ(1u, Lines(lines, "connecting again"));
  ASSERT_EQ(1u, Lines(lines, "playing again after "));
  // The loss and each connection the server closed while it was away.
  const int attempts = std::atoi(lines.back().c_str() + lines.back().find("after ") + 6);
  EXPECT_GE(attempts, 2);
  std::printf("[outage] the server came back after %d failed attempts\n", attempts);
}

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
