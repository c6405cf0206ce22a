// The player kit's RTMP player against the scripted hostile RTMP peers:
// bounded memory, errors within the read time-out, the next stream playing
// and one bad piece costing only itself (the cases of HostileRtmp.h). The
// puller runs with a read time-out of 3 s instead of 10 s.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AacStreams.h"
#include "AvSync.h"
#include "HostileRtmp.h"
#include "NginxRuns.h"
#include "MorvaPlayer.h"
#include "PlayerSupport.h"
#include "morva_rtmp_player.h"

namespace {

using morva_media_kit::MorvaRtmplayer;

constexpr int kTimeoutMs = 3000;

class PlayerUnderTest : public qortest::PullerUnderTest {
 public:
  // Every failure the puller reports to its player.
  class Player : public MorvaRtmplayer {
   public:
    Player(int id, PlayerUnderTest* owner) : MorvaRtmplayer(id), owner_(owner) {}
    void OnPullFailed(int error, int eventCode, const char* text) override {
      owner_->AddFailure(error);
      MorvaRtmplayer::OnPullFailed(error, eventCode, text);
    }

   private:
    PlayerUnderTest* owner_;
  };

  PlayerUnderTest() {
    MorvaRtmplayer::SetTimingsForTesting(0, kTimeoutMs);
    player_ = std::make_unique<Player>(next_++, this);
    MorvaRtmplayer::SetTimingsForTesting(0, 0);
    morva_media_kit::MorvaPlayCallbacks callbacks;
    callbacks.onFrame = [this](morva_media_kit::VideoFrame& frame) {
      AddPicture(static_cast<uint32_t>(frame.timestamp()), frame.width());
      const auto& b = frame.video_frame_buffer();
      const int w = frame.width(), h = frame.height();
      if (!b || w < 16 || h < 16) return;
      int sum = 0;
      for (int y = h / 2 - 4; y < h / 2 + 4; ++y) {
        for (int x = w / 2 - 4; x < w / 2 + 4; ++x) sum += b->DataY()[y * b->StrideY() + x];
      }
      AddLuma(sum / 64);
    };
    callbacks.onState = [this](int state, int code, const char* text) {
      if (state == morva_media_kit::kMorvaPlayerError && code == 2002009) RefuseSize();
      if (state == morva_media_kit::kMorvaPlayerError) AddReport("error " + std::to_string(code) + ": " + text);
    };
    player_->SetCallbacks(callbacks);
  }
  ~PlayerUnderTest() override { Stop(); }
  void Start(const std::string& url) override {
    player_->Start(url.c_str(), 0, false);
    // The audio output: 10 ms pulls, as the media core makes them, at a
    // device's rate whatever the load (a late pull is followed at once by
    // those its delay held, up to a device's buffer).
    output_ = std::thread([this] {
      uint8_t pcm[3840];
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        if (player_->Get10msAudioData(pcm, 48000, 2) > 0) AddSound(reinterpret_cast<const int16_t*>(pcm), 480, 2);
        next += std::chrono::milliseconds(10);
        const auto now = std::chrono::steady_clock::now();
        if (now - next > std::chrono::milliseconds(200)) next = now;
        std::this_thread::sleep_until(next);
      }
    });
  }
  void Stop() override {
    stop_ = true;
    if (output_.joinable()) output_.join();
    if (player_) player_->Stop();
    player_.reset();
  }
  int64_t Dropped() override { return static_cast<int64_t>(player_->decoder()->droppedFrames()); }
  int timeoutMs() const override { return kTimeoutMs; }
  bool PassStampsUnchanged() override {
    player_->puller()->clock().SetPassThroughForTesting(true);
    return true;
  }
  int64_t Discontinuities() override { return static_cast<int64_t>(player_->puller()->discontinuities()); }
  int64_t UnheardAudio() override { return static_cast<int64_t>(player_->decoder()->unheardAudio()); }

 private:
  // Two at once are two players of the kit.
  static inline std::atomic<int> next_{41};
  std::atomic<bool> stop_{false};
  std::thread output_;
  std::unique_ptr<Player> player_;
};

class PlayerHostilePeers : public ::testing::TestWithParam<qortest::HostileCase> {};

TEST_P(PlayerHostilePeers, Survives) {
  PlayerUnderTest player;
  qortest::RunHostileCase(GetParam(), player);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, PlayerHostilePeers, ::testing::ValuesIn(qortest::HostileRtmpCases()),
                         qortest::HostileCaseNamer());

// An honest resolution change with a new sequence header loses none of the
// pictures queued under the old one.
TEST(PlayerResolution, ANewSequenceHeaderShowsAsManyPicturesAsTheSameChangeInBand) {
  qortest::CheckResolutionChange("player kit", [] { return std::make_unique<PlayerUnderTest>(); });
}

// Streams with no IDR after the join begin decoding at their recovery
// points: pictures from the first complete refresh on, nothing told.
TEST(PlayerRecovery, IntraRefreshAndOpenGopsJoinedMidStreamShowPictures) {
  for (const bool openGop : {false, true}) {
    PlayerUnderTest puller;
    qortest::CheckRecoveryJoin("player kit", puller, openGop);
  }
}

// Picture and sound in step after a 2 s gap of either track, through the
// decoder's jitter buffer and 10 ms audio pulls.
TEST(PlayerAvSync, PictureAndSoundStayInStepAcrossAGapOfEitherTrack) {
  for (int track : {9, 8}) {
    PlayerUnderTest player;
    qortest::RunAvSyncGap("player kit", track, player);
  }
}

class PlayerAvSyncJunk : public ::testing::TestWithParam<qortest::JunkKind> {};

// After junk of every kind the good stream's first key picture is the
// first of its pictures shown, within 2 s of its stream, at its own size.
TEST_P(PlayerAvSyncJunk, TheGoodStreamsFirstKeyPictureShowsWithinTwoSeconds) {
  PlayerUnderTest player;
  qortest::RunJunkThenGood("player kit", GetParam(), player);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, PlayerAvSyncJunk, ::testing::ValuesIn(qortest::JunkKinds()), qortest::JunkKindNamer());

// Honest streams whose tracks travel apart on the wire, whose video clock
// runs fast, or whose audio comes cached at join, through the decoder's jitter buffer and 10 ms audio pulls with
// the stream clock, beside the same fed the stamps unchanged.
class PlayerTimeCoded : public ::testing::TestWithParam<qortest::TimeCodedRow> {};

TEST_P(PlayerTimeCoded, PlaysAsTheSameBufferFedTheStampsUnchanged) {
  PlayerUnderTest clocked, unchanged;
  qortest::RunTimeCoded("player kit", GetParam(), clocked, unchanged);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, PlayerTimeCoded, ::testing::ValuesIn(qortest::TimeCodedRows()),
                         qortest::TimeCodedRowNamer());

TEST(PlayerTimeCodedLong, AVideoClockOnePercentFastForFiveMinutesPlaysAsTheSameBufferFedTheStampsUnchanged) {
  PlayerUnderTest clocked, unchanged;
  qortest::RunTimeCoded("player kit", qortest::DriftingVideoRow(), clocked, unchanged);
}

// A lie of one track, or a cache at join past the first tags' bound, through the decoder's jitter buffer and 10 ms audio pulls
// with the stream clock: from a second after it, as the same fed the
// stream without it (the same fed the lie with the stamps unchanged
// printed beside).
class PlayerTimeCodedLie : public ::testing::TestWithParam<qortest::TimeCodedRow> {};

TEST_P(PlayerTimeCodedLie, CostsOnlyItselfBesideTheCleanStream) {
  PlayerUnderTest lied, clean, unchanged;
  qortest::RunTimeCodedLie("player kit", GetParam(), lied, clean, unchanged);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, PlayerTimeCodedLie, ::testing::ValuesIn(qortest::LieRows()), qortest::TimeCodedRowNamer());

// A pause of either track, through the same buffer beside the stream
// whole: the pictures keep their rate through the pause and after it.
class PlayerTrackPause : public ::testing::TestWithParam<qortest::PauseRow> {};

TEST_P(PlayerTrackPause, PicturesKeepTheirRateBesideTheWholeStream) {
  PlayerUnderTest paused, whole;
  qortest::RunTrackPause("player kit", GetParam(), paused, whole);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, PlayerTrackPause, ::testing::ValuesIn(qortest::PauseRows()), qortest::PauseRowNamer());

// Against nginx-rtmp fed by ffmpeg: waiting 10 s for a key picture and a
// stream of sound alone are no failures; a re-pull after a cut connection
// plays picture and sound in step as before.
TEST(PlayerNginx, ALongKeyIntervalJoinedAfterAKeyPictureShowsPicturesAndTellsNoFailure) {
  PlayerUnderTest player;
  qortest::RunLongKeyInterval("player kit", player);
}

TEST(PlayerNginx, SoundAlonePlaysAndTellsNoFailure) {
  PlayerUnderTest player;
  qortest::RunSoundOnly("player kit", player);
}

TEST(PlayerNginx, PictureAndSoundStayInStepAcrossACutConnection) {
  PlayerUnderTest player;
  qortest::RunAvSyncAcrossACut("player kit", player);
}

}  // namespace

namespace {

constexpr int kAacToneSeconds = 4;

// Every AAC rate and record, mono and stereo: the tone heard as the
// stream's own, nothing told.
class PlayerAac : public ::testing::TestWithParam<qortest::AacConfig> {};

TEST_P(PlayerAac, TheToneIsHeardAsTheStreamsOwn) {
  PlayerUnderTest player;
  qortest::CheckAacFigures(
      qortest::RunAacStream("player kit", GetParam(), qortest::AacFault::kNone, kAacToneSeconds, player),
      qortest::AacFault::kNone);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, PlayerAac, ::testing::ValuesIn(qortest::AacConfigs()), qortest::AacConfigNamer());

// The stream's record again every second or before every frame plays as
// the stream alone; a frame of random bytes costs only itself.
TEST(PlayerAacFaults, ARecordOrABadFrameCostsOnlyItself) {
  const qortest::AacConfig config{"AacLc44100Stereo", 44100, 2, 2};
  qortest::AacFigures alone;
  for (const qortest::AacFault fault : qortest::AacFaults()) {
    SCOPED_TRACE(qortest::AacFaultName(fault));
    PlayerUnderTest player;
    playertest::LogCapture log(morva_rtc::LS_INFO);
    const qortest::AacFigures figures = qortest::RunAacStream("player kit", config, fault, 2 * kAacToneSeconds, player);
    qortest::CheckAacFigures(figures, fault, fault == qortest::AacFault::kNone ? nullptr : &alone);
    if (fault == qortest::AacFault::kNone) alone = figures;
    const int frameErrors = log.Count("rtmp aac decode error"), opened = log.Count("Open aac codec decoder");
    std::printf("[aac] player kit, %s: %d frames told as not decoded, the decoder opened %d times\n",
                qortest::AacFaultName(fault), frameErrors, opened);
    // A frame is told as not decoded only when it was bad; no
    // configuration here is one that decodes nothing.
    EXPECT_EQ(0, log.Count("rtmp aac configuration"));
    const bool badFrames =
        fault == qortest::AacFault::kEverySecondFrameNoise || fault == qortest::AacFault::kThreeOfFourNoise;
    if (!badFrames) {
      EXPECT_EQ(0, frameErrors);
      EXPECT_EQ(1, opened);
    }
  }
}

}  // namespace
