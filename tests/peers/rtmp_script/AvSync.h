#pragma once
// Picture and sound in step, as an audience sees and hears them: a
// time-coded stream (a flash and a beep each second, each second's pair
// told apart from its neighbours' by the flash's brightness and the beep's
// pitch) sent by the scripted server to a puller under test, which reports
// the pictures it shows and the sound it plays (PullerUnderTest::AddLuma,
// AddSound). The picture shown minus its sound heard is measured before a
// gap of one track and after it (from the second flash after the gap on,
// as medians), and printed with every flash's figure.
//
// And the good stream after junk: 2,000 video tags stamped 0 .. 80 s sent
// in about 4 s, then a stream from stamp 0, whose first picture is timed
// by its sound heard before it (and printed from its first tag), with the
// resident memory over the start.

#include <chrono>
#include <cstdint>
#include <vector>

#include "HostileRtmp.h"

namespace qortest {

struct AvSyncFigures {
  bool ok = false;
  int64_t beforeMs = 0;  // the median of picture minus sound before the gap
  int64_t afterMs = 0;   // and from the second flash after it on
  size_t before = 0, after = 0;  // pairs measured
};

// A flash and the beep of its second heard nearest to it: the picture
// shown minus its sound heard.
struct FlashBeepPair {
  std::chrono::steady_clock::time_point flashAt;
  int64_t offsetMs = 0;
};
std::vector<FlashBeepPair> PairFlashesAndBeeps(const std::vector<TimeCodeEvent>& flashes,
                                               const std::vector<TimeCodeEvent>& beeps);
// The median of the values.
int64_t MedianOf(std::vector<int64_t> values);
// The ffmpeg filters of the time-coded stream (lavfi sources).
extern const char* const kTimeCodedPicture;
extern const char* const kTimeCodedSound;

// `gapTrack`: 9 video, 8 audio; the track leaves 2 s out from 6 s on.
AvSyncFigures RunAvSyncGap(const char* name, int gapTrack, PullerUnderTest& puller);

struct JunkFigures {
  int64_t firstPictureMs = -1;  // after the good stream's first tag
  int64_t heardMs = -1;         // of its sound, heard by its first picture
  int64_t memoryOverStartMb = 0;
};
JunkFigures RunJunkThenGood(const char* name, PullerUnderTest& puller);

}  // namespace qortest
