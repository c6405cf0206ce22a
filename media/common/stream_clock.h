// The time stamps of a pulled stream, made continuous. A tag stamped below
// the last one of its track, or more than kStampJumpMs above it, is one
// discontinuity: the track's offset is re-based so that the tag follows
// the last mapped stamp by the track's last normal step (a frame's
// duration, 1..100 ms), and the stamps after it go on from there. So a
// stream whose clock lies plays at its arrival rate instead of stalling the
// buffer. Each connection starts the clock anew (Reset): a new
// connection's stream is another stream, whose queued predecessor goes.
// The first tag of a track that starts far from where the other track is
// takes the other track's place, so that a track stamped at random still
// plays with the other. Steps are taken modulo 2^32, as the wire's stamps.
//
// Used by one thread (the puller's). The live kit's guest and the engine's
// live pull share it, so both play a lying clock alike.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstdint>

namespace qor_media {

constexpr int64_t kStampJumpMs = 1000;
constexpr uint32_t kFirstVideoStepMs = 40;
constexpr uint32_t kFirstAudioStepMs = 23;

class StreamClock {
 public:
  enum Track { kAudio = 0, kVideo = 1 };

  // The continuous stamp of a tag of `track` stamped `raw`; `*jumped` is
  // set when the tag was a discontinuity.
  uint32_t Map(Track track, uint32_t raw, bool* jumped) {
    *jumped = false;
    State& s = tracks_[track];
    const State& other = tracks_[1 - track];
    if (!s.started) {
      s.started = true;
      s.offset = 0;
      if (other.started && std::abs(static_cast<int64_t>(static_cast<int32_t>(raw - other.lastMapped))) > kStampJumpMs) {
        s.offset = other.lastMapped - raw;
        *jumped = true;
      }
    } else {
      const int64_t step = static_cast<int32_t>(raw - s.lastRaw);
      if (step < 0 || step > kStampJumpMs) {
        const uint32_t normal = s.step != 0 ? s.step : (track == kVideo ? kFirstVideoStepMs : kFirstAudioStepMs);
        s.offset = s.lastMapped + normal - raw;
        *jumped = true;
      } else if (step > 0) {
        s.step = static_cast<uint32_t>(std::min<int64_t>(step, 100));
      }
    }
    s.lastRaw = raw;
    s.lastMapped = raw + s.offset;
    return s.lastMapped;
  }
  void Reset() { tracks_[0] = tracks_[1] = State(); }

 private:
  struct State {
    bool started = false;
    uint32_t lastRaw = 0;
    uint32_t lastMapped = 0;
    uint32_t offset = 0;
    uint32_t step = 0;  // the last normal step, 0 while none is known
  };
  State tracks_[2];
};

}  // namespace qor_media
