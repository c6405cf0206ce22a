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
// And the good stream after junk (JunkKind): junk video tags, then a
// stream from stamp 0 whose every picture tells its second by its
// brightness. The good stream's first key picture must be the first of its
// pictures shown, after at most 2 s of the good stream's sound was heard
// (the puller's own clock), at its own size, with the
// resident memory over the start within 60 MB and no failure told.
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

enum class JunkKind {
  kRandomSlices,          // 2,000 inter slices of random data, stamps 0 .. 80 s, in about 4 s
  kTwoByteIdr,            // 2,000 tags of the IDR bytes 0x65 0x88, the same stamps and pace
  kTwoByteIdrAfterHeader, // the same after the good stream's own AVC sequence header
  kGarbageSets,           // 3,000 sequence headers of garbage sets, each with a noise key frame
};
const char* JunkName(JunkKind kind);

struct JunkFigures {
  int firstSecond = -1;      // the good stream's second of its first picture shown
  int64_t leadMs = -1;       // of the good stream sent beyond that picture when it was shown
  int64_t heardMs = -1;      // of its sound, heard by that picture
  int64_t wallMs = -1;       // after the good stream's first tag, for the record
  int64_t memoryOverStartMb = 0;
  size_t pictures = 0;       // of the good stream shown
};
JunkFigures RunJunkThenGood(const char* name, JunkKind kind, PullerUnderTest& puller);
// Every kind, for a test parameterised on it, and gtest's names of them.
std::vector<JunkKind> JunkKinds();
std::string JunkTestName(JunkKind kind);
struct JunkKindNamer {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return JunkTestName(info.param);
  }
};
inline void PrintTo(JunkKind kind, std::ostream* out) { *out << JunkName(kind); }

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
  int64_t cachedVideoMs = 0;  // the video of before the join, likewise
  int cacheFirst = 0;         // 8 or 9: that track's cache sent whole first; 0: both by stamp
  // A lie of one track (8 audio, 9 video; 0: none) at its first tag
  // stamped at or after lieAtMs: that tag sent on time but stamped
  // lieAheadMs ahead or, with lieCopies, that many copies of it (of the
  // inter tag after it with lieInter) so stamped, sent within 4 s beside
  // the true tags.
  int lieTrack = 0;
  int64_t lieAtMs = 8000;
  int64_t lieAheadMs = 0;
  int lieCopies = 0;
  bool lieInter = false;
  // Without copies: this many tags of the track from there on so stamped.
  int lieTags = 1;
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

// Lies of one track and caches at join past the first tags' bound:
// through one puller with its stream clock beside another of the same
// kind fed the same stream without the lie (caches by stamp, both tracks
// at once), and a third fed the lying stream with the stamps unchanged
// (printed beside). From a second after the lie's end on, picture minus
// sound as the clean run's (medians of windows of 4 s within 100 ms) and
// as many pictures a second (within 5 %); printed beside, each second's
// beep heard after its server began, against the clean run's.
struct LieFigures {
  bool ok = false;
  int64_t liedMs = 0, cleanMs = 0, unchangedMs = 0;  // medians of picture minus sound after the lie
  int64_t worstWindowMs = 0;  // the largest difference of the lied and clean runs' window medians
  // The largest window median of a second's beep heard in the lied run
  // minus in the clean, each after its server began.
  int64_t worstSoundMs = 0;
  double liedRate = 0, cleanRate = 0, unchangedRate = 0;  // pictures a second after the lie
};
// One video tag 3, 10 and 30 s ahead and one audio tag 3 s ahead at second
// 8; 2,000 copies of a key tag and of an inter tag 80 s ahead within 4 s
// at second 8; 13 s caches of both tracks, audio's first and video's first.
std::vector<TimeCodedRow> LieRows();
// `lied`, `clean` and `unchanged` are three pullers of one kind, not started.
LieFigures RunTimeCodedLie(const char* name, const TimeCodedRow& row, PullerUnderTest& lied, PullerUnderTest& clean,
                           PullerUnderTest& unchanged);

// A pause of one track of the time-coded stream: its tags of a span left
// out from 6 s on, through one puller beside another of the same kind fed
// the stream whole at the same time. Pictures per second through the
// pause (of the audio) and after it (of either) as the whole stream's,
// within 10 %, each two seconds of them within 10 % of the whole stream's
// slowest and fastest two; through a pause of the video, the beeps as
// the whole stream's; picture minus sound after the pause as before it.
struct PauseRow {
  std::string name;
  int track = 8;  // 8 audio, 9 video
  int64_t pauseMs = 0;
};
// Audio pauses of 2, 8 and 30 s, a video pause of 8 s.
std::vector<PauseRow> PauseRows();
inline void PrintTo(const PauseRow& r, std::ostream* out) { *out << r.name; }
struct PauseRowNamer {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.name;
  }
};
struct PauseFigures {
  bool ok = false;
  double throughRate = 0, afterRate = 0;            // pictures a second of the paused stream
  double wholeThroughRate = 0, wholeAfterRate = 0;  // and of the whole one over the same seconds
  int slowest = 0, fastest = 0;                     // of the paused stream's two seconds
  int wholeSlowest = 0, wholeFastest = 0;
  int64_t stillMs = 0, wholeStillMs = 0;  // the longest a picture stood
  int64_t beforeMs = 0, afterMs = 0;      // picture minus sound
};
PauseFigures RunTrackPause(const char* name, const PauseRow& row, PullerUnderTest& paused, PullerUnderTest& whole);

}  // namespace qortest
