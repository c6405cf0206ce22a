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
// from its first tag, with the resident memory over the start.
//
// And honest streams whose tracks travel apart on the wire, whose video
// clock runs fast or whose audio is cached at join, through a puller with
// its stream clock beside one fed the stamps unchanged (RunTimeCoded).

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "HostileRtmp.h"

namespace qortest {

struct AvSyncFigures {
  bool ok = false;
  int64_t beforeMs = 0;  // the median of picture minus sound before the gap
  int64_t afterMs = 0;   // and from the second flash after it on
  size_t before = 0, after = 0;  // pairs measured
};

// A flash and the beep of its second heard nearest to it (within half
// the time code's turn): the picture shown minus its sound heard.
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
  int64_t memoryOverStartMb = 0;
};
JunkFigures RunJunkThenGood(const char* name, PullerUnderTest& puller);

// The time-coded stream as an honest server sends it, true stamps skewed
// on the wire: through one puller's real buffer with its stream clock and,
// at the same time, through another of the same kind fed the stamps
// unchanged (PullerUnderTest::PassStampsUnchanged). Picture minus sound is
// taken per second of the stream and compared over windows of 10 s.
struct TimeCodedRow {
  std::string name;
  int64_t audioLateMs = 0;    // audio sent this much after its video (< 0: before)
  double videoRate = 1.0;     // the video's stamps run this much faster
  int64_t cachedAudioMs = 0;  // the audio of before the join, sent at once at it
  int seconds = 24;           // of the stream from the join
};
// Audio 1.2 s and 3 s late and ahead on the wire, 5 s of audio cached at
// join.
std::vector<TimeCodedRow> TimeCodedRows();
// A video clock 1 % fast for 300 s.
TimeCodedRow DriftingVideoRow();
inline void PrintTo(const TimeCodedRow& r, std::ostream* out) { *out << r.name; }
struct TimeCodedRowNamer {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.name;
  }
};

struct TimeCodedFigures {
  bool ok = false;
  int64_t clockedMs = 0, unchangedMs = 0;  // medians of picture minus sound
  int64_t worstWindowMs = 0;  // the largest difference of two windows' medians
  int64_t discontinuities = -1;
};
// `clocked` and `unchanged` are two pullers of one kind, not started.
TimeCodedFigures RunTimeCoded(const char* name, const TimeCodedRow& row, PullerUnderTest& clocked,
                              PullerUnderTest& unchanged);

}  // namespace qortest
