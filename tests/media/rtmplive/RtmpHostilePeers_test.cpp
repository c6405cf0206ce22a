// The live kit's guest player against the scripted hostile RTMP peers:
// bounded memory, errors within the read time-out, the next stream playing
// and one bad piece costing only itself (the cases of HostileRtmp.h).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AacStreams.h"
#include "AvSync.h"
#include "HostileRtmp.h"
#include "NginxRuns.h"
#include "PullingOutput.h"
#include "rtmp_kit_utils.h"
#include "rtmp_live_kit.h"
#include "rtmp_player.h"

namespace {

using vantor_live_kit::VantorRtmplayerImpl;

constexpr int kStreamId = 77;

struct NoEvents : VantorRtmplayerEvent {
  void OnRtmplayerConnected() override {}
  void OnRtmplayerStats(int, int) override {}
  void OnRtmplayerCache(int, int) override {}
  void OnRtmplayerClosed(int) override {}
  void OnRtmplayerSyncTimestamp(long long) override {}
  void OnDecoderEvent(int, int) override {}
};

using pulltest::MakePullingOutput;

class GuestUnderTest : public qortest::PullerUnderTest,
                       public vantor_live_rtc::VideoSinkInterface,
                       public vantor_live_kit::ILiveKitState {
 public:
  // Every failure the puller reports to its player.
  class Player : public VantorRtmplayerImpl {
   public:
    Player(VantorRtmplayerEvent& events, GuestUnderTest* owner) : VantorRtmplayerImpl(events), owner_(owner) {}
    void OnRtmpullFailed(int code) override {
      owner_->AddFailure(code);
      VantorRtmplayerImpl::OnRtmpullFailed(code);
    }

   private:
    GuestUnderTest* owner_;
  };

  // Two at once share the kit's state callback: the later one's.
  GuestUnderTest() {
    vantor_live_kit::SetPlayerAudioOutputFactory(&MakePullingOutput);
    vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(this);
    player_ = std::make_unique<Player>(events_, this);
    pulltest::Listen(player_.get(), [](void* self, const int16_t* pcm, int frames, int channels) {
      static_cast<GuestUnderTest*>(self)->AddSound(pcm, frames, channels);
    }, this);
    player_->SetVideoRender(this);
  }
  ~GuestUnderTest() override {
    Stop();
    vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(nullptr);
    vantor_live_kit::SetPlayerAudioOutputFactory(nullptr);
  }
  void Start(const std::string& url) override { player_->StartPlay(url.c_str(), streamId_); }
  void Stop() override {
    if (!player_) return;
    const vantor_live_kit::AVAudioTrackCallback* track = player_.get();
    player_.reset();
    pulltest::StopListening(track);
  }
  bool PassStampsUnchanged() override {
    player_->puller()->clock().SetPassThroughForTesting(true);
    return true;
  }
  int64_t Discontinuities() override { return static_cast<int64_t>(player_->discontinuities()); }
  int64_t UnheardAudio() override { return static_cast<int64_t>(player_->unheardAudio()); }
  int64_t Dropped() override {
    for (const vantor_live_kit::RtmpStatistics* s : *vantor_live_kit::RtmpLiveKitCore::GetLiveKitStatistics()) {
      if (s->streamId == static_cast<uint32_t>(streamId_)) return s->droppedVideoFrames;
    }
    return -1;
  }
  int timeoutMs() const override { return vantor_live_kit::kRtmpPullTimeoutMs; }

  void OnFrame(const vantor_live_rtc::VideoFrame& frame) override {
    AddPicture(frame.buffer->timestamp(), frame.buffer->width());
    const vantor_rtc::I420VideoFrame& f = *frame.buffer;
    const int w = f.width(), h = f.height(), stride = f.stride(vantor_rtc::kYPlane);
    if (w < 16 || h < 16) return;
    int sum = 0;
    for (int y = h / 2 - 4; y < h / 2 + 4; ++y) {
      for (int x = w / 2 - 4; x < w / 2 + 4; ++x) sum += f.buffer(vantor_rtc::kYPlane)[y * stride + x];
    }
    AddLuma(sum / 64);
  }
  void OnLiveKitState(const vantor_live_kit::LiveKitStateInfo& info) override {
    if (info.file == "ply_decoder" && info.message.find("beyond") != std::string::npos) RefuseSize();
    if (info.file == "ply_decoder") AddReport(info.file + " " + std::to_string(info.code) + ": " + info.message);
  }

 private:
  static inline std::atomic<int> next_{kStreamId};
  const int streamId_ = next_++;
  NoEvents events_;
  std::unique_ptr<Player> player_;
};

class GuestHostilePeers : public ::testing::TestWithParam<qortest::HostileCase> {};

TEST_P(GuestHostilePeers, Survives) {
  GuestUnderTest guest;
  qortest::RunHostileCase(GetParam(), guest);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, GuestHostilePeers, ::testing::ValuesIn(qortest::HostileRtmpCases()),
                         qortest::HostileCaseNamer());

// An honest resolution change with a new sequence header loses none of the
// pictures queued under the old one.
TEST(GuestResolution, ANewSequenceHeaderShowsAsManyPicturesAsTheSameChangeInBand) {
  qortest::CheckResolutionChange("guest", [] { return std::make_unique<GuestUnderTest>(); });
}

// Streams with no IDR after the join begin decoding at their recovery
// points: pictures from the first complete refresh on, nothing told.
TEST(GuestRecovery, IntraRefreshAndOpenGopsJoinedMidStreamShowPictures) {
  for (const bool openGop : {false, true}) {
    GuestUnderTest puller;
    qortest::CheckRecoveryJoin("guest", puller, openGop);
  }
}

// Picture and sound in step after a 2 s gap of either track, through the
// player's real buffer and a 10 ms audio output.
TEST(GuestAvSync, PictureAndSoundStayInStepAcrossAGapOfEitherTrack) {
  for (int track : {9, 8}) {
    GuestUnderTest guest;
    qortest::RunAvSyncGap("guest", track, guest);
  }
}

class GuestAvSyncJunk : public ::testing::TestWithParam<qortest::JunkKind> {};

// After junk of every kind the good stream's first key picture is the
// first of its pictures shown, within 2 s of its stream, at its own size.
TEST_P(GuestAvSyncJunk, TheGoodStreamsFirstKeyPictureShowsWithinTwoSeconds) {
  GuestUnderTest guest;
  qortest::RunJunkThenGood("guest", GetParam(), guest);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, GuestAvSyncJunk, ::testing::ValuesIn(qortest::JunkKinds()), qortest::JunkKindNamer());

// Honest streams whose tracks travel apart on the wire, whose video clock
// runs fast, or whose audio comes cached at join, through the player's real buffer and a 10 ms audio output with
// the stream clock, beside the same fed the stamps unchanged.
class GuestTimeCoded : public ::testing::TestWithParam<qortest::TimeCodedRow> {};

TEST_P(GuestTimeCoded, PlaysAsTheSameBufferFedTheStampsUnchanged) {
  GuestUnderTest clocked, unchanged;
  qortest::RunTimeCoded("guest", GetParam(), clocked, unchanged);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, GuestTimeCoded, ::testing::ValuesIn(qortest::TimeCodedRows()),
                         qortest::TimeCodedRowNamer());

TEST(GuestTimeCodedLong, AVideoClockOnePercentFastForFiveMinutesPlaysAsTheSameBufferFedTheStampsUnchanged) {
  GuestUnderTest clocked, unchanged;
  qortest::RunTimeCoded("guest", qortest::DriftingVideoRow(), clocked, unchanged);
}

// A lie of one track, or a cache at join past the first tags' bound, through the player's real buffer and a 10 ms audio output
// with the stream clock: from a second after it, as the same fed the
// stream without it (the same fed the lie with the stamps unchanged
// printed beside).
class GuestTimeCodedLie : public ::testing::TestWithParam<qortest::TimeCodedRow> {};

TEST_P(GuestTimeCodedLie, CostsOnlyItselfBesideTheCleanStream) {
  GuestUnderTest lied, clean, unchanged;
  qortest::RunTimeCodedLie("guest", GetParam(), lied, clean, unchanged);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, GuestTimeCodedLie, ::testing::ValuesIn(qortest::LieRows()), qortest::TimeCodedRowNamer());

// A pause of either track, through the same buffer beside the stream
// whole: the pictures keep their rate through the pause and after it.
class GuestTrackPause : public ::testing::TestWithParam<qortest::PauseRow> {};

TEST_P(GuestTrackPause, PicturesKeepTheirRateBesideTheWholeStream) {
  GuestUnderTest paused, whole;
  qortest::RunTrackPause("guest", GetParam(), paused, whole);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, GuestTrackPause, ::testing::ValuesIn(qortest::PauseRows()), qortest::PauseRowNamer());

// Against nginx-rtmp fed by ffmpeg: waiting 10 s for a key picture and a
// stream of sound alone are no failures; a cut connection taken again
// plays picture and sound in step as before.
TEST(GuestNginx, ALongKeyIntervalJoinedAfterAKeyPictureShowsPicturesAndTellsNoFailure) {
  GuestUnderTest guest;
  qortest::RunLongKeyInterval("guest", guest);
}

TEST(GuestNginx, SoundAlonePlaysAndTellsNoFailure) {
  GuestUnderTest guest;
  qortest::RunSoundOnly("guest", guest);
}

TEST(GuestNginx, PictureAndSoundStayInStepAcrossACutConnection) {
  GuestUnderTest guest;
  qortest::RunAvSyncAcrossACut("guest", guest);
}

}  // namespace

namespace {

constexpr int kAacToneSeconds = 4;

// Every AAC rate and record, mono and stereo: the tone heard as the
// stream's own, nothing told.
class GuestAac : public ::testing::TestWithParam<qortest::AacConfig> {};

TEST_P(GuestAac, TheToneIsHeardAsTheStreamsOwn) {
  GuestUnderTest guest;
  qortest::CheckAacFigures(
      qortest::RunAacStream("guest", GetParam(), qortest::AacFault::kNone, kAacToneSeconds, guest),
      qortest::AacFault::kNone);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, GuestAac, ::testing::ValuesIn(qortest::AacConfigs()), qortest::AacConfigNamer());

// The stream's record again every second or before every frame plays as
// the stream alone; a frame of random bytes costs only itself.
TEST(GuestAacFaults, ARecordOrABadFrameCostsOnlyItself) {
  const qortest::AacConfig config{"AacLc44100Stereo", 44100, 2, 2};
  qortest::AacFigures alone;
  for (const qortest::AacFault fault : qortest::AacFaults()) {
    SCOPED_TRACE(qortest::AacFaultName(fault));
    GuestUnderTest guest;
    const qortest::AacFigures figures = qortest::RunAacStream("guest", config, fault, 2 * kAacToneSeconds, guest);
    qortest::CheckAacFigures(figures, fault, fault == qortest::AacFault::kNone ? nullptr : &alone);
    if (fault == qortest::AacFault::kNone) alone = figures;
  }
}

}  // namespace
