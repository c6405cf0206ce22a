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

// A flash shown or a beep heard by a puller, with its identity (0..2: the
// flash's brightness, the beep's pitch), at the time it reached the eye or
// the ear (AvSync.h).
struct TimeCodeEvent {
  int id = 0;
  std::chrono::steady_clock::time_point at;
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

  // What the puller reported so far, from any of its threads: the client
  // error numbers of its failures, its pictures, and whether it refused a
  // picture size beyond the decoder's limit.
  void AddFailure(int error);
  void AddPicture(uint32_t timestamp, int width);
  void RefuseSize() { refused_ = true; }
  // A picture shown (the mean luma of its centre) and 10 ms of sound heard
  // (16-bit interleaved), for the time-coded streams of AvSync.h.
  void AddLuma(int meanLuma);
  void AddSound(const int16_t* pcm, int frames, int channels);
  // A failure told on the puller's state channel (the guest's kit state,
  // the player kit's error state), as "<source> <code>: <text>".
  void AddReport(const std::string& report);
  std::vector<int> Failures();
  std::vector<std::string> Reports();
  // 10 ms blocks of sound heard with about `hz` in them (±30 %).
  int BlocksOfTone(int hz);
  std::vector<DecodedPicture> Pictures();
  std::vector<TimeCodeEvent> Flashes();
  std::vector<TimeCodeEvent> Beeps();
  virtual bool SizeRefused() { return refused_; }

 private:
  std::mutex lock_;
  std::vector<int> failures_;
  std::vector<DecodedPicture> pictures_;
  std::vector<TimeCodeEvent> flashes_, beeps_;
  std::vector<std::string> reports_;
  std::vector<int> blockHz_;  // of every sounding block heard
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
  // kFlood: the peer's pictures are too large to decode.
  bool hugePictures = false;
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

}  // namespace qortest
