#pragma once
// The hostile RTMP peers that every RTMP puller of the system is tested
// against (the live kit's guest, the player kit's puller, the engine's
// live pull), as one table of cases over the scripted server, and the run
// of one case: resident memory over the start (measured and printed), the
// error of the puller's read time-out or of the bound the peer met (the
// time it took printed), the next good stream playing,
// and, for one bad piece inside a good stream, the pictures of the good
// part after it.
//
// Each test program wraps its puller in a PullerUnderTest and runs every
// case of HostileRtmpCases() through RunHostileCase.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "ScriptedRtmpServer.h"

namespace qortest {

struct DecodedPicture {
  uint32_t timestamp = 0;
  int width = 0;
  std::chrono::steady_clock::time_point at;
  // 10 ms blocks of sound heard by then: the puller's own clock.
  size_t heard = 0;
};

// A flash shown or a beep heard by a puller, with its identity (0..7: the
// flash's brightness, the beep's pitch), at the time it reached the eye or
// the ear (AvSync.h).
constexpr int kTimeCodeIds = 8;
struct TimeCodeEvent {
  int id = 0;
  std::chrono::steady_clock::time_point at;
  // When the puller decided it (a flash: see ShownPicture::due).
  std::chrono::steady_clock::time_point due;
};

// A picture shown: its width and the mean luma of its centre.
struct ShownPicture {
  int width = 0;
  int luma = 0;
  std::chrono::steady_clock::time_point at;
  size_t heard = 0;  // 10 ms blocks of sound heard by then
  // When the puller's clock reached it, where the puller tells it (else
  // `at`): a thread the machine held shows it later, not the puller.
  std::chrono::steady_clock::time_point due;
};

class PullerUnderTest {
 public:
  virtual ~PullerUnderTest() = default;
  virtual void Start(const std::string& url) = 0;
  virtual void Stop() = 0;
  // Video frames the puller counted as dropped at its bounds; -1 when its
  // statistics keep no such count.
  virtual int64_t Dropped() = 0;
  virtual int timeoutMs() const = 0;
  // Before Start: the puller's stream clock hands every stamp on as it
  // came (its buffers fed the stamps unchanged); false where it cannot.
  virtual bool PassStampsUnchanged() { return false; }
  // Tags whose stamp the puller's clock re-based; -1 where it keeps no
  // count.
  virtual int64_t Discontinuities() { return -1; }
  // Sound (in the puller's own units) dropped as queued under a lie its
  // clock undid; -1 where it keeps no count.
  virtual int64_t UnheardAudio() { return -1; }
  // False for a puller whose first connection, failed before it played,
  // ends the pull for good.
  virtual bool retriesBeforePlay() const { return true; }

  // What the puller reported so far, from any of its threads: the client
  // error numbers of its failures, its pictures, and whether it refused a
  // picture size beyond the decoder's limit.
  void AddFailure(int error);
  void AddPicture(uint32_t timestamp, int width);
  void RefuseSize() { refused_ = true; }
  // A picture shown (the mean luma of its centre; `due`: when the puller's
  // clock reached it, where it tells) and 10 ms of sound heard (16-bit
  // interleaved), for the time-coded streams of AvSync.h.
  void AddLuma(int meanLuma, std::chrono::steady_clock::time_point due = {});
  void AddSound(const int16_t* pcm, int frames, int channels);
  // A failure told on the puller's state channel (the guest's kit state,
  // the player kit's error state), as "<source> <code>: <text>".
  void AddReport(const std::string& report);
  std::vector<int> Failures();
  std::vector<std::string> Reports();
  // 10 ms blocks of sound heard with about `hz` in them (±30 %).
  int BlocksOfTone(int hz);
  // The most 10 ms blocks heard (silent ones too) between two blocks of
  // about `hz` in a row; 0 before two.
  int LongestToneBreak(int hz);
  // Sounding 10 ms blocks heard before the first ten of about `hz` in a
  // row (all of them before such a run).
  int SoundingBlocksBefore(int hz);
  std::vector<DecodedPicture> Pictures();
  std::vector<TimeCodeEvent> Flashes();
  // Every picture whose luma was added (AddLuma after its AddPicture).
  std::vector<ShownPicture> Shown();
  std::vector<TimeCodeEvent> Beeps();
  virtual bool SizeRefused() { return refused_; }
  // The puller told (in its log, where it has no state channel for it)
  // that the stream's pictures cannot be played.
  virtual bool ToldUnplayable() { return false; }

 private:
  std::mutex lock_;
  std::vector<int> failures_;
  std::vector<DecodedPicture> pictures_;
  std::vector<TimeCodeEvent> flashes_, beeps_;
  std::vector<ShownPicture> shown_;
  std::vector<std::string> reports_;
  std::vector<int> blockHz_;  // of every sounding block heard
  std::vector<size_t> soundAt_;  // the index of each among all blocks heard
  size_t blocks_ = 0;
  bool lit_ = false, sounding_ = false, pitchPending_ = false;  // under lock_
  std::atomic<bool> refused_{false};
};

struct HostileCase {
  enum Kind {
    kStall,       // the error of the read time-out or of a bound, then the next stream plays
    kFlood,       // memory stays bounded, then the next stream plays
    kOneBadPiece  // the good part after one bad piece plays
  };
  std::string name;
  Kind kind = kStall;
  // The client error every puller reports for it, 0 for any.
  int error = 0;
  // The first connection: from after what it sends first, the case's
  // time-out counts.
  std::function<void(RtmpScriptSession&, std::function<void()> hostileStarts)> script;
  // kOneBadPiece: the bad piece, sent at `timestamp` between two good parts.
  std::function<void(RtmpScriptSession&, uint32_t timestamp)> badPiece;
  // kOneBadPiece: the good parts carry no audio after their first 10 tags.
  bool audioStops = false;
  // kStall: the first connection fails before it plays.
  bool beforePlay = false;
  // kFlood: the peer's pictures are too large to decode.
  bool hugePictures = false;
  // kOneBadPiece: every key picture after the piece is shown, and no
  // failure, refused size or unplayable stream is told.
  bool quiet = false;
};

std::vector<HostileCase> HostileRtmpCases();
// gtest's name of a case.
std::string HostileCaseName(const HostileCase& c);
// gtest's names of an instantiation's cases.
struct HostileCaseNamer {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return HostileCaseName(info.param);
  }
};
// gtest prints a case by its name.
inline void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }
// Runs `c` against `puller` with gtest's checks; prints the figures.
void RunHostileCase(const HostileCase& c, PullerUnderTest& puller);

// The good stream looped for kLoopedSeconds, its stamps going on from loop
// to loop, each loop's audio ending after its first 10 tags: nine in ten of
// its pictures are shown (checked once the pictures of all but its last
// second came, or a generous limit passed). Prints the pictures and the
// longest time they stood still (a figure, not a check).
struct LoopedFigures {
  size_t sent = 0, shown = 0;
  int64_t stillMs = 0;
};
LoopedFigures RunLoopedFileWhoseAudioEnds(const char* name, PullerUnderTest& puller);
constexpr int kLoopedSeconds = 20;

// An honest resolution change: the good stream's 320x240 part, then a
// 640x480 part whose sets come in a new sequence header (`inBand` false)
// or in front of its key pictures, its stamps going on; waits for the
// pictures of both parts (or a generous limit) and prints them. The
// figures are the caller's to compare.
struct ResolutionFigures {
  size_t sent = 0, shown = 0;    // of the 320x240 part
  size_t largeSent = 0, largeShown = 0;  // of the 640x480 part
};
ResolutionFigures RunResolutionChange(const char* name, PullerUnderTest& puller, bool inBand);
// Both forms through pullers `make` makes, with gtest's checks: the change
// with a new sequence header shows as many pictures as the same change in
// band, every 320x240 picture queued before the header but the last and
// nine in ten of the 640x480 part.
void CheckResolutionChange(const char* name, const std::function<std::unique_ptr<PullerUnderTest>()>& make);

// A stream of x264's periodic intra refresh, or of open GOPs, with sound,
// joined after its only IDR: its headers, then its media from 500 ms on,
// paced. Waits for its pictures (or a generous limit) and checks, with
// gtest, that the first picture shown is stamped within the refresh
// period and a second of the first key-flagged tag after the join, that
// nine in ten pictures from its first complete refresh on are shown and
// that nothing is told (no failure, no report, no unplayable stream).
void CheckRecoveryJoin(const char* name, PullerUnderTest& puller, bool openGop);

// Good tags sent as fast as the socket takes them for `seconds`, then the
// good stream on the next connection: resident memory over the start
// (printed) within `limitMb` and the next stream's pictures.
int64_t RunWireSpeed(const char* name, PullerUnderTest& puller, int seconds, int64_t limitMb);

}  // namespace qortest
