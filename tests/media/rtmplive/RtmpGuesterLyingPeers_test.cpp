// The live kit's guest against scripted RTMP peers whose clock lies, that
// fall silent once the stream plays, or whose stream has no picture to
// show: it plays through one discontinuity at a time (never a buffer
// restart per tag), tells the stall on its event at the first read
// time-out, and tells a stream without pictures on its kit-state channel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "LyingStreams.h"
#include "PullingOutput.h"
#include "rtmp_kit_utils.h"
#include "rtmp_live_kit.h"
#include "rtmp_player.h"
#include "srs_librtmp_error.h"
#include "webrtc/video_codec.h"

namespace {

using Clock = std::chrono::steady_clock;
using vantor_live_kit::VantorRtmplayerImpl;

using pulltest::MakePullingOutput;

// What the guest tells, in the order told: its events and its kit-state
// reports, each as a line (the guest's and its player's events are one).
class Told : public RTMPGuesterEvent, public VantorRtmplayerEvent, public vantor_live_kit::ILiveKitState {
 public:
  struct Line {
    std::string what;  // "connected", "stats", "cache", "closed", "size", "state <file>"
    int code = 0;
    std::string message;
  };
  void OnRtmplayerConnected() override { Add({"connected", 0, ""}); }
  void OnRtmplayerStats(int, int bytes) override { Add({"stats", bytes, ""}); }
  void OnRtmplayerCache(int, int ticks) override { Add({"cache", ticks, ""}); }
  void OnRtmplayerClosed(int error) override { Add({"closed", error, ""}); }
  void OnRtmplayerSyncTimestamp(long long) override {}
  void OnDecoderEvent(int height, int width) override { Add({"size", width * 10000 + height, ""}); }
  void OnLiveKitState(const vantor_live_kit::LiveKitStateInfo& info) override {
    Add({"state " + info.file, info.code, info.message});
  }
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  // Waits (generously) until `done` holds for the lines told so far.
  template <class F>
  bool WaitFor(F done) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(120), [&] { return done(lines_); });
  }

 private:
  void Add(Line line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Line> lines_;
};

struct Pictures : vantor_live_kit::IVideoFrameObserver {
  std::atomic<int> count{0};
  bool onCaptureVideoFrame(VideoFrame&) override { return false; }
  bool onRenderVideoFrame(VideoFrame& f, int) override {
    if (f.width == qortest::kLyingWidth) ++count;
    return true;
  }
};

class GuestLyingPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(qortest::LyingStreamsReady(&error)) << error;
    vantor_live_kit::SetPlayerAudioOutputFactory(&MakePullingOutput);
    vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(&told_);
  }
  void TearDown() override {
    vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(nullptr);
    vantor_live_kit::SetPlayerAudioOutputFactory(nullptr);
  }
  Told told_;
};

// The guest's player as a puller under test, with what it counted kept
// when it stops.
class PlayerUnderTest : public qortest::PullerUnderTest, public vantor_live_rtc::VideoSinkInterface {
 public:
  explicit PlayerUnderTest(VantorRtmplayerEvent& events) : player_(std::make_unique<VantorRtmplayerImpl>(events)) {
    player_->SetVideoRender(this);
  }
  void Start(const std::string& url) override { player_->StartPlay(url.c_str(), 31); }
  void Stop() override {
    if (!player_) return;
    // Counted before the buffer goes with the stop.
    jumps = player_->discontinuities();
    restarts = player_->bufferRestarts();
    player_.reset();
  }
  int64_t Dropped() override { return -1; }
  int timeoutMs() const override { return vantor_live_kit::kRtmpPullTimeoutMs; }
  void OnFrame(const vantor_live_rtc::VideoFrame& frame) override {
    AddPicture(frame.buffer->timestamp(), frame.buffer->width());
  }
  uint64_t jumps = 0, restarts = 0;

 private:
  std::unique_ptr<VantorRtmplayerImpl> player_;
};

class GuestLyingClock : public GuestLyingPeers, public ::testing::WithParamInterface<qortest::ClockLie> {};

TEST_P(GuestLyingClock, PlaysThroughOneDiscontinuityAtATime) {
  PlayerUnderTest player(told_);
  qortest::RunClockLie(GetParam(), player);
  int rebuffers = 0;
  for (const Told::Line& l : told_.Lines()) rebuffers += l.what == "cache" && l.code == 1;
  std::printf("[lying clock] %s: %llu discontinuities, %llu buffer restarts, %d re-bufferings\n",
              GetParam().name.c_str(), static_cast<unsigned long long>(player.jumps),
              static_cast<unsigned long long>(player.restarts), rebuffers);
  EXPECT_GE(player.jumps, GetParam().minJumps);
  EXPECT_EQ(0u, player.restarts);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, GuestLyingClock, ::testing::ValuesIn(qortest::ClockLies()), qortest::ClockLieNamer());

TEST_F(GuestLyingPeers, SilenceAfterPlayIsToldAtTheFirstReadTimeOut) {
  std::atomic<int64_t> silentAt{0};
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (s.index() != 0) return s.AwaitClose();
    qortest::PlayThenFallSilent(s, [&] { silentAt = Clock::now().time_since_epoch().count(); });
  });
  RTMPGuester* guest = RTMPGuester::Create(told_);
  guest->StartPlay(server.Url().c_str(), nullptr, 5);
  auto closedAt = [](const std::vector<Told::Line>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].what == "closed" && lines[i].code != 0) return static_cast<int>(i);
    }
    return -1;
  };
  ASSERT_TRUE(told_.WaitFor([&](const std::vector<Told::Line>& l) { return closedAt(l) >= 0; }));
  const int64_t toldAt = Clock::now().time_since_epoch().count();
  RTMPGuester::Destory(guest);
  const std::vector<Told::Line> lines = told_.Lines();
  const int closed = closedAt(lines);
  EXPECT_EQ(ERROR_SOCKET_TIMEOUT, lines[closed].code);
  // The kit-state channel said so just before, on the same failure: the
  // first attempt to connect again, so the first read time-out (the
  // player's one-second ticks since the stream played are printed).
  int lastTry = -1, ticks = 0;
  bool readError = false, played = false;
  for (int i = 0; i < closed; ++i) {
    if (lines[i].what == "state rtmp_player" && lines[i].message == "try reconnect rtmp server.") lastTry = lines[i].code;
    if (lines[i].what == "state rtmp_pull" && lines[i].code == 99) readError = true;
    played |= lines[i].what == "connected";
    if (played && (lines[i].what == "stats" || lines[i].what == "cache")) ++ticks;
  }
  EXPECT_TRUE(readError);
  EXPECT_EQ(1, lastTry);
  std::printf("[stall] the guest told %d after %lld ms of silence (read time-out %d ms), %d ticks since play\n",
              lines[closed].code,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         Clock::duration(toldAt - silentAt.load()))
                                         .count()),
              vantor_live_kit::kRtmpPullTimeoutMs, ticks);
}

// A stream the guest plays or must tell about, and the line that says so:
// a stream without video plays its sound and is never told.
struct StreamCase {
  const char* name;
  void (*script)(qortest::RtmpScriptSession&);
  bool pictures;  // pictures reach the observer
  const char* file;  // the kit-state report that tells it, or null
  int code;
};

TEST_F(GuestLyingPeers, StreamsWithoutPicturesAreTold) {
  const StreamCase cases[] = {
      {"video only", &qortest::PlayVideoOnly, true, nullptr, 0},
      {"audio only", &qortest::PlayAudioOnly, false, nullptr, 0},
      {"no key pictures", &qortest::PlayWithoutKeyPictures, false, "state ply_decoder", ERROR_H264_FRAME},
      {"pictures of 16000x16000", &qortest::PlayOversizedPictures, false, "state ply_decoder",
       vantor_rtc::kVideoCodecErrSize},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    Told told;
    vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(&told);
    Pictures pictures;
    qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) { c.script(s); });
    RTMPGuester* guest = RTMPGuester::Create(told);
    guest->SetVideoFrameObserver(&pictures, 1);
    const auto start = Clock::now();
    guest->StartPlay(server.Url().c_str(), nullptr, 6);
    auto has = [&](const std::vector<Told::Line>& lines, const std::string& what, int code) {
      for (const Told::Line& l : lines) {
        if (l.what == what && l.code == code) return true;
      }
      return false;
    };
    auto sinceMs = [&] {
      return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    if (c.file != nullptr) {
      EXPECT_TRUE(told.WaitFor([&](const std::vector<Told::Line>& l) { return has(l, c.file, c.code); }));
      const int64_t at = sinceMs();
      std::printf("[no picture] %s: told (%d) %lld ms after start\n", c.name, c.code, static_cast<long long>(at));
      if (c.code == ERROR_H264_FRAME) {
        EXPECT_GE(at, vantor_live_kit::kNoPictureMs);
      }
    } else {
      // Played and told as playing (statistics with bytes, the size of
      // its pictures), past the time of the no-picture rule.
      EXPECT_TRUE(told.WaitFor([&](const std::vector<Told::Line>& l) {
        int withBytes = 0;
        for (const Told::Line& line : l) withBytes += line.what == "stats" && line.code > 0;
        const bool sized = !c.pictures || has(l, "size", qortest::kLyingWidth * 10000 + 240);
        return sized && withBytes >= 2 && (!c.pictures || pictures.count >= 25) &&
               sinceMs() > vantor_live_kit::kNoPictureMs + 2000;
      }));
    }
    RTMPGuester::Destory(guest);
    vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(&told_);
    const std::vector<Told::Line> lines = told.Lines();
    EXPECT_EQ(c.pictures, pictures.count > 0) << pictures.count;
    if (c.file == nullptr) {
      EXPECT_FALSE(has(lines, "state ply_decoder", ERROR_H264_FRAME));
    }
    for (const Told::Line& l : lines) EXPECT_FALSE(l.what == "closed" && l.code != 0) << l.code;
  }
}

// A server that drips its handshake stalls the guest before play: told on
// its event at the first read time-out, as a stall after play is. A server
// that refuses is told every third time (the honest neighbour: a server
// that is down is tried on without an event a second).
TEST_F(GuestLyingPeers, AStallBeforePlayIsToldAtTheFirstReadTimeOut) {
  std::atomic<int64_t> dripFrom{0};
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    int64_t none = 0;
    dripFrom.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    // The server's handshake (version, then 1536 bytes) a byte a second.
    s.Drip(std::string("\x03", 1) + std::string(1536, '\x01'), std::chrono::milliseconds(1000));
  });
  RTMPGuester* guest = RTMPGuester::Create(told_);
  guest->StartPlay(server.Url().c_str(), nullptr, 8);
  int closed = -1;
  ASSERT_TRUE(told_.WaitFor([&](const std::vector<Told::Line>& l) {
    for (size_t i = 0; i < l.size(); ++i) {
      if (l[i].what == "closed" && l[i].code != 0) closed = static_cast<int>(i);
    }
    return closed >= 0;
  }));
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         Clock::now().time_since_epoch() - Clock::duration(dripFrom.load()))
                         .count();
  RTMPGuester::Destory(guest);
  const std::vector<Told::Line> lines = told_.Lines();
  int tries = 0;
  for (int i = 0; i <= closed; ++i) {
    tries += lines[i].what == "state rtmp_player" && lines[i].message == "try reconnect rtmp server.";
  }
  std::printf("[stall] a dripped handshake: the guest told %d after %lld ms (read time-out %d ms), at try %d\n",
              lines[closed].code, static_cast<long long>(ms), vantor_live_kit::kRtmpPullTimeoutMs, tries);
  EXPECT_EQ(ERROR_SOCKET_TIMEOUT, lines[closed].code);
  EXPECT_EQ(1, tries);
}

// The honest neighbour of the stall before play: a server slow to answer,
// within the read time-out, is played at the first try with nothing told.
TEST_F(GuestLyingPeers, ASlowServerWithinTheReadTimeOutPlaysAtTheFirstTry) {
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (s.index() != 0) return s.AwaitClose();
    // The server's own slowness before it answers, half the read time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(vantor_live_kit::kRtmpPullTimeoutMs / 2));
    qortest::PlayThenFallSilent(s, [] {});
  });
  RTMPGuester* guest = RTMPGuester::Create(told_);
  guest->StartPlay(server.Url().c_str(), nullptr, 10);
  auto connected = [](const std::vector<Told::Line>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].what == "connected") return static_cast<int>(i);
    }
    return -1;
  };
  ASSERT_TRUE(told_.WaitFor([&](const std::vector<Told::Line>& l) { return connected(l) >= 0; }));
  RTMPGuester::Destory(guest);
  const std::vector<Told::Line> lines = told_.Lines();
  for (int i = 0; i < connected(lines); ++i) {
    EXPECT_FALSE(lines[i].what == "closed" && lines[i].code != 0) << lines[i].code;
    EXPECT_NE("try reconnect rtmp server.", lines[i].message);
  }
}

// The no-picture report belongs to one play: a new play tells it anew.
TEST_F(GuestLyingPeers, ANewPlayTellsAStreamWithoutPicturesAnew) {
  Told told;
  vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(&told);
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) { qortest::PlayWithoutKeyPictures(s); });
  RTMPGuester* guest = RTMPGuester::Create(told);
  auto reports = [](const std::vector<Told::Line>& lines) {
    int n = 0;
    for (const Told::Line& l : lines) n += l.what == "state ply_decoder" && l.code == ERROR_H264_FRAME;
    return n;
  };
  guest->StartPlay(server.Url().c_str(), nullptr, 9);
  EXPECT_TRUE(told.WaitFor([&](const std::vector<Told::Line>& l) { return reports(l) == 1; }));
  guest->StopPlay();
  guest->StartPlay(server.Url().c_str(), nullptr, 9);
  EXPECT_TRUE(told.WaitFor([&](const std::vector<Told::Line>& l) { return reports(l) == 2; }));
  RTMPGuester::Destory(guest);
  vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(&told_);
  EXPECT_EQ(2, reports(told.Lines()));
}

}  // namespace
