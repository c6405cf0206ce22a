// The time stamps of a pulled stream, made continuous: one clock for both
// tracks of a connection, shared by every RTMP puller of the system (the
// live kit's guest, the player kit, the engine's live pull).
//
// Both tracks are mapped with one stream offset. A media tag keeps it when
// its stamp agrees, within kStampJumpMs, with the stream's clock: where the
// other track stands, or where the time since the stream's first tag
// arrived puts the stream (for a stream of one track, before the other
// track has begun, or after both paused). A track that paused, or began
// late, therefore comes back in step with the other, whatever its own gap.
// A tag that runs behind the arrival clock still keeps the offset while it
// follows its own track closely (a stream delivered late). A tag that
// agrees with nothing is a discontinuity: the stream is re-based so that
// it plays at its arrival time, and never behind a stamp mapped before, so
// that junk sent ahead of real time cannot queue the stream behind it. No
// track goes back: a tag a little behind its track's last stamp is handed
// on at that stamp.
//
// Sequence headers are no media and stay off the clock (OffClock). Every
// connection starts the clock anew (Reset). Stamps are taken modulo 2^32,
// as the wire's; the clock keeps its positions in 64 bits.
//
// Used by one thread (the puller's); arrival times are the caller's
// monotonic milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace qor_media {

constexpr int64_t kStampJumpMs = 1000;

// The arrival time pullers stamp a tag with as it is read.
inline int64_t StreamArrivalNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class StreamClock {
 public:
  enum Track { kAudio = 0, kVideo = 1 };

  // The continuous stamp of a media tag of `track` stamped `raw` that
  // arrived at `arrivalMs`; `*jumped` is set when it was a discontinuity.
  uint32_t Map(Track track, uint32_t raw, int64_t arrivalMs, bool* jumped) {
    *jumped = false;
    State& own = tracks_[track];
    const State& other = tracks_[1 - track];
    int64_t pos;
    if (!begun_) {
      begun_ = true;
      anchorArrival_ = arrivalMs;
      anchorPos_ = raw;
      offset_ = 0;
      pos = raw;
      streamMax_ = pos;
    } else {
      const int64_t arrival = ArrivalPos(arrivalMs);
      const int64_t candidate = arrival + static_cast<int32_t>(raw + offset_ - static_cast<uint32_t>(arrival));
      const int64_t toArrival = candidate - arrival;
      const int64_t toOwn = own.started ? candidate - own.pos : 0;
      bool agrees = (other.started && Near(candidate - other.pos)) || Near(toArrival) ||
                    (own.started && toOwn >= 0 && toOwn <= kStampJumpMs && toArrival <= kStampJumpMs);
      if (own.started && toOwn < -kStampJumpMs) agrees = false;
      if (agrees) {
        pos = own.started ? std::max(candidate, own.pos) : candidate;
      } else {
        pos = std::max(arrival, streamMax_);
        offset_ = static_cast<uint32_t>(pos) - raw;
        *jumped = true;
      }
    }
    own.started = true;
    own.pos = pos;
    streamMax_ = std::max(streamMax_, pos);
    return static_cast<uint32_t>(pos);
  }

  // The stamp a tag off the clock (a sequence header) is handed on with:
  // where the stream stands once it has begun, its own before.
  uint32_t OffClock(uint32_t raw) const { return begun_ ? static_cast<uint32_t>(streamMax_) : raw; }
  bool begun() const { return begun_; }

  void Reset() { *this = StreamClock(); }

 private:
  struct State {
    bool started = false;
    int64_t pos = 0;  // the last mapped stamp
  };
  static bool Near(int64_t d) { return d >= -kStampJumpMs && d <= kStampJumpMs; }
  int64_t ArrivalPos(int64_t arrivalMs) const { return anchorPos_ + (arrivalMs - anchorArrival_); }

  bool begun_ = false;
  int64_t anchorArrival_ = 0;
  int64_t anchorPos_ = 0;
  uint32_t offset_ = 0;
  int64_t streamMax_ = 0;  // the furthest stamp mapped
  State tracks_[2];
};

}  // namespace qor_media
