#pragma once
// Streams whose clock lies, for the RTMP pullers' tests: FLV tags sent at
// the pace of their true times but stamped by a lie (a tenth of them 100 s
// back, all at random, one nearly 2^32 ahead, one at 0, one at 2^31).
// A puller re-bases its clock on each break and plays on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ScriptedRtmpServer.h"

namespace qortest {

// Where the true times of a lying stream begin: far enough in for a stamp
// 100 s back to stay above 0.
constexpr uint32_t kLyingStreamBaseMs = 200 * 1000;

struct LyingClock {
  std::string name;
  // The stamp sent for tag `index` of the stream (counted over all its
  // tags) whose true stamp is `truth`.
  std::function<uint32_t(size_t index, uint32_t truth)> stamp;
  // The lie is a discontinuity of the stream clock: a stamp nearly 2^32
  // ahead is a second behind, within the clock's jump bound.
  bool breaksTheClock = true;
};

inline std::vector<LyingClock> LyingClocks() {
  // The tags before this one (headers, the first key frame) tell the truth
  // in the cases of a few lying tags.
  constexpr size_t kFirstLie = 40;
  return {
      {"EveryTenthTagHundredSecondsBack",
       [](size_t i, uint32_t t) { return i >= kFirstLie && i % 10 == 9 ? t - 100 * 1000 : t; }},
      {"AllTagsAtRandom",
       [](size_t i, uint32_t) {
         std::mt19937 random(static_cast<uint32_t>(i) * 2654435761u + 7);
         return static_cast<uint32_t>(random());
       }},
      {"OneTagNearlyTwoToTheThirtyTwoAhead",
       [](size_t i, uint32_t t) { return i == kFirstLie + 1 ? static_cast<uint32_t>(t + 0xFFFFFC18u) : t; }, false},
      {"OneTagStampedZero", [](size_t i, uint32_t t) { return i == kFirstLie + 1 ? 0u : t; }},
      {"OneTagStampedTwoToTheThirtyOne",
       [](size_t i, uint32_t t) { return i == kFirstLie + 1 ? 0x80000000u : t; }},
  };
}

// Sends `tags` paced by their own times from the call on, stamped
// `base` + their time as `lie` tells, counting tags in *index; false once
// the client has gone.
inline bool SendLying(RtmpScriptSession& s, const std::vector<FlvTag>& tags, uint32_t base, const LyingClock& lie,
                      size_t* index) {
  if (tags.empty()) return true;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t first = tags.front().timestamp;
  for (const FlvTag& t : tags) {
    const auto due = start + std::chrono::milliseconds(t.timestamp - first);
    const auto now = std::chrono::steady_clock::now();
    if (due > now && !s.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(due - now))) return false;
    if (!s.Send(t.type, lie.stamp((*index)++, base + t.timestamp), t.data)) return false;
  }
  return true;
}

// gtest prints a lying clock by its name.
inline void PrintTo(const LyingClock& c, std::ostream* out) { *out << c.name; }

// gtest's names of a table of lying clocks.
struct LyingClockNamer {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.name;
  }
};

}  // namespace qortest
