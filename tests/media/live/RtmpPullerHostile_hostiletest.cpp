// The live engine's RTMP pull (the puller and its AV cache, whose units
// are decoded here by the engine's H.264 decoder as the media machine's
// video channel does, with the audio taken every 10 ms as the audio device
// does) against the scripted hostile RTMP peers: bounded memory, errors
// within the read time-out, the next stream playing and one bad piece
// costing only itself (the cases of HostileRtmp.h).
#include <gtest/gtest.h>

#include "AacStreams.h"
#include "AvSync.h"
#include "HostileRtmp.h"
#include "LiveEngineUnderTest.h"
#include "NginxRuns.h"

namespace {

using livetest::EngineUnderTest;

class EngineHostilePeers : public ::testing::TestWithParam<qortest::HostileCase> {};

TEST_P(EngineHostilePeers, Survives) {
  EngineUnderTest engine;
  qortest::RunHostileCase(GetParam(), engine);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, EngineHostilePeers, ::testing::ValuesIn(qortest::HostileRtmpCases()),
                         qortest::HostileCaseNamer());

// An honest resolution change with a new sequence header loses none of the
// pictures queued under the old one.
TEST(EngineResolution, ANewSequenceHeaderShowsAsManyPicturesAsTheSameChangeInBand) {
  qortest::CheckResolutionChange("engine", [] { return std::make_unique<EngineUnderTest>(); });
}

// Streams with no IDR after the join begin decoding at their recovery
// points: pictures from the first complete refresh on, nothing told.
TEST(EngineRecovery, IntraRefreshAndOpenGopsJoinedMidStreamShowPictures) {
  for (const bool openGop : {false, true}) {
    EngineUnderTest puller;
    qortest::CheckRecoveryJoin("engine", puller, openGop);
  }
}

// Picture and sound in step after a 2 s gap of either track, through the
// AV cache and 10 ms audio pulls.
TEST(EngineAvSync, PictureAndSoundStayInStepAcrossAGapOfEitherTrack) {
  for (int track : {9, 8}) {
    EngineUnderTest engine;
    qortest::RunAvSyncGap("engine", track, engine);
  }
}

class EngineAvSyncJunk : public ::testing::TestWithParam<qortest::JunkKind> {};

// After junk of every kind the good stream's first key picture is the
// first of its pictures shown, within 2 s of its stream, at its own size.
TEST_P(EngineAvSyncJunk, TheGoodStreamsFirstKeyPictureShowsWithinTwoSeconds) {
  EngineUnderTest engine;
  qortest::RunJunkThenGood("engine", GetParam(), engine);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, EngineAvSyncJunk, ::testing::ValuesIn(qortest::JunkKinds()), qortest::JunkKindNamer());

// A looped file whose audio ends after 10 tags a loop: its pictures play
// (each run prints the longest time they stood still).
TEST(EngineAvSync, ALoopedFileWhoseAudioEndsEarlyPlaysItsPictures) {
  for (int run = 0; run < 3; ++run) {
    EngineUnderTest engine;
    qortest::RunLoopedFileWhoseAudioEnds("engine", engine);
  }
}

TEST(EngineMemory, FortySecondsAtWireSpeedHoldWithinSixtyMegabytes) {
  EngineUnderTest engine;
  qortest::RunWireSpeed("engine", engine, 40, 60);
}

// Honest streams whose tracks travel apart on the wire, whose video clock
// runs fast, or whose audio comes cached at join, through the AV cache and 10 ms audio pulls with
// the stream clock, beside the same fed the stamps unchanged.
class EngineTimeCoded : public ::testing::TestWithParam<qortest::TimeCodedRow> {};

TEST_P(EngineTimeCoded, PlaysAsTheSameBufferFedTheStampsUnchanged) {
  EngineUnderTest clocked, unchanged;
  qortest::RunTimeCoded("engine", GetParam(), clocked, unchanged);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, EngineTimeCoded, ::testing::ValuesIn(qortest::TimeCodedRows()),
                         qortest::TimeCodedRowNamer());

TEST(EngineTimeCodedLong, AVideoClockOnePercentFastForFiveMinutesPlaysAsTheSameBufferFedTheStampsUnchanged) {
  EngineUnderTest clocked, unchanged;
  qortest::RunTimeCoded("engine", qortest::DriftingVideoRow(), clocked, unchanged);
}

// A pause of either track, through the same buffer beside the stream
// whole: the pictures keep their rate through the pause and after it.
class EngineTrackPause : public ::testing::TestWithParam<qortest::PauseRow> {};

TEST_P(EngineTrackPause, PicturesKeepTheirRateBesideTheWholeStream) {
  EngineUnderTest paused, whole;
  qortest::RunTrackPause("engine", GetParam(), paused, whole);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, EngineTrackPause, ::testing::ValuesIn(qortest::PauseRows()), qortest::PauseRowNamer());

// A lie of one track, or a cache at join past the first tags' bound,
// through the AV cache and 10 ms audio pulls with the stream clock: from a
// second after it, as the same fed the stream without it (the same fed the
// lie with the stamps unchanged printed beside).
class EngineTimeCodedLie : public ::testing::TestWithParam<qortest::TimeCodedRow> {};

TEST_P(EngineTimeCodedLie, CostsOnlyItselfBesideTheCleanStream) {
  EngineUnderTest lied, clean, unchanged;
  qortest::RunTimeCodedLie("engine", GetParam(), lied, clean, unchanged);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, EngineTimeCodedLie, ::testing::ValuesIn(qortest::LieRows()), qortest::TimeCodedRowNamer());

// Against nginx-rtmp fed by ffmpeg: waiting 10 s for a key picture and a
// stream of sound alone tell no status 2 (an ended stream) and refuse no
// picture; a cut connection taken again plays picture and sound in step
// as before.
TEST(EngineNginx, ALongKeyIntervalJoinedAfterAKeyPictureShowsPicturesAndTellsNoFailure) {
  EngineUnderTest engine;
  qortest::RunLongKeyInterval("engine", engine);
  EXPECT_EQ(engine.puller().picturesRefused(), 0);
}

TEST(EngineNginx, SoundAlonePlaysAndTellsNoFailure) {
  EngineUnderTest engine;
  qortest::RunSoundOnly("engine", engine);
  EXPECT_EQ(engine.puller().picturesRefused(), 0);
}

TEST(EngineNginx, PictureAndSoundStayInStepAcrossACutConnection) {
  EngineUnderTest engine;
  qortest::RunAvSyncAcrossACut("engine", engine);
}

}  // namespace

namespace {

constexpr int kAacToneSeconds = 4;

// Every AAC rate and record, mono and stereo: the tone heard as the
// stream's own, nothing told.
class EngineAac : public ::testing::TestWithParam<qortest::AacConfig> {};

TEST_P(EngineAac, TheToneIsHeardAsTheStreamsOwn) {
  EngineUnderTest engine;
  qortest::CheckAacFigures(
      qortest::RunAacStream("engine", GetParam(), qortest::AacFault::kNone, kAacToneSeconds, engine),
      qortest::AacFault::kNone);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, EngineAac, ::testing::ValuesIn(qortest::AacConfigs()), qortest::AacConfigNamer());

// The stream's record again every second or before every frame plays as
// the stream alone; a frame of random bytes costs only itself.
TEST(EngineAacFaults, ARecordOrABadFrameCostsOnlyItself) {
  const qortest::AacConfig config{"AacLc44100Stereo", 44100, 2, 2};
  qortest::AacFigures alone;
  for (const qortest::AacFault fault : qortest::AacFaults()) {
    SCOPED_TRACE(qortest::AacFaultName(fault));
    EngineUnderTest engine;
    const qortest::AacFigures figures = qortest::RunAacStream("engine", config, fault, 2 * kAacToneSeconds, engine);
    qortest::CheckAacFigures(figures, fault, fault == qortest::AacFault::kNone ? nullptr : &alone);
    if (fault == qortest::AacFault::kNone) alone = figures;
  }
}

}  // namespace
