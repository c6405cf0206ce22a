// The time stamps of a pulled stream, made continuous: one clock for both
// tracks of a connection, shared by every RTMP puller of the system (the
// live kit's guest, the player kit, the engine's live pull).
//
// An honest stream keeps its stamps: the clock hands on what came, so the
// two tracks keep the relation their stamps give them, however skewed on
// the wire. A media tag is judged against its own track's continuation:
// not behind the track's furthest stamp by more than a B-frame reorder,
// and not further ahead of its arrival than the track has ever been by
// more than a cache at join, a drifting clock and a stall caught up allow
// (kAheadMs). A track's first tag keeps its stamp when it lies within
// kFirstTagSkewMs of where the other track stands or may have gone since;
// its bound ahead of arrival is then the other track's, moved by at most
// that skew.
//
// A tag that breaks its continuation first tries the other track's offset
// and its own offset from before its last break (one lying tag among true
// ones then costs only itself); a tag that agrees with nothing is a
// discontinuity: its track is re-based so that the tag follows the track's
// last stamp by the arrival time since, never behind it (no track goes
// back) and never further ahead of arrival than kAheadMs, so junk sent
// ahead of real time stays within that bound and cannot queue the stream
// that follows behind it.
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

// The tolerances are the honest streams' extremes: a server sends up to
// 10 s of one track or both at once at join; an encoder's clock gains up
// to 3.6 s on ours (0.1 % for an hour, 1 % for five minutes); a busy
// server stalls up to 3 s and then catches up (from behind what the cache
// and the drift put ahead); delivery jitters, and a reference picture goes
// ahead of the pictures reordered behind it.
constexpr int64_t kJoinCacheMs = 10000;
constexpr int64_t kDriftMs = 3600;
constexpr int64_t kCaughtUpMs = 3000;
constexpr int64_t kJitterMs = 1000;
constexpr int64_t kAheadMs = std::max(kJoinCacheMs + kDriftMs, kCaughtUpMs) + kJitterMs;
// A picture stamped by its presentation time in decoding order (B-frames)
// goes back up to three frames at 15 fps, and less than this.
constexpr int64_t kReorderMs = 500;
// The two tracks of a stream lie up to 5 s apart on the wire; the drift
// since the stream began and a stall at the first tag add to it.
constexpr int64_t kSkewMs = 5000;
constexpr int64_t kFirstTagSkewMs = kSkewMs + kDriftMs + kCaughtUpMs + kJitterMs;
// A tag that breaks its continuation takes another offset only where its
// stamp then follows the track's last one as closely as this.
constexpr int64_t kRejoinMs = 1000;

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
    if (passThrough_) {
      begun_ = true;
      own.started = true;
      own.pos = raw;
      return raw;
    }
    if (!begun_) {
      begun_ = true;
      anchorArrival_ = arrivalMs;
      anchorPos_ = raw;
      Begin(own, 0, raw, arrivalMs);
      return raw;
    }
    const int64_t arrivalPos = anchorPos_ + (arrivalMs - anchorArrival_);
    if (!own.started) {
      // Begun on the other track: this track may lie as far from it as the
      // tracks are skewed, ahead of where it stands or may have gone since
      // (it paused, or its cache at join was of before a pause).
      const int64_t c = Unwrap(raw + other.offset, other.pos);
      const int64_t otherNow = other.pos + std::max<int64_t>(0, arrivalMs - other.arrival);
      const int64_t otherCap = std::max(otherNow, arrivalPos + other.ref + kAheadMs);
      int64_t at = c;
      if (c < other.pos - kFirstTagSkewMs || c > otherCap + kFirstTagSkewMs) {
        *jumped = true;
        at = otherNow;
      }
      Begin(own, static_cast<uint32_t>(at) - raw, at, arrivalMs);
      own.ref = std::min(at - arrivalPos, other.ref + kFirstTagSkewMs);
      return static_cast<uint32_t>(at);
    }
    const int64_t ownNow = own.pos + std::max<int64_t>(0, arrivalMs - own.arrival);
    const int64_t cap = arrivalPos + own.ref + kAheadMs;
    auto follows = [&](uint32_t offset, int64_t upTo, int64_t* c) {
      *c = Unwrap(raw + offset, own.pos);
      return *c >= own.pos - kReorderMs && *c <= upTo && *c <= cap;
    };
    // Back on the other track's offset, or on its own from before its last
    // break: where a lie among true tags ends.
    auto rejoins = [&](uint32_t offset, int64_t* c) { return follows(offset, ownNow + kRejoinMs, c) && *c >= own.pos; };
    int64_t c = 0;
    if (other.started && other.offset != own.offset && rejoins(other.offset, &c)) {
      own.offset = other.offset;
      own.hasPrevious = false;
    } else if (own.hasPrevious && rejoins(own.previous, &c)) {
      own.offset = own.previous;
      own.hasPrevious = false;
    } else if (!follows(own.offset, cap, &c)) {
      // Nothing agrees: on at the arrival time since the track's last
      // stamp, within the bound ahead of arrival.
      *jumped = true;
      c = std::max(own.pos, std::min(ownNow, cap));
      own.previous = own.offset;
      own.hasPrevious = true;
      own.offset = static_cast<uint32_t>(c) - raw;
    }
    // A picture reordered behind the track leaves its lead as it was.
    if (c >= own.pos) own.ref = std::min(own.ref, c - arrivalPos);
    own.pos = std::max(own.pos, c);
    own.arrival = arrivalMs;
    return static_cast<uint32_t>(c);
  }

  // The stamp a tag of `track` off the clock (a sequence header) is handed
  // on with: where its track stands, or the other track before it began;
  // its own before the stream began.
  uint32_t OffClock(Track track, uint32_t raw) const {
    if (passThrough_) return raw;
    if (tracks_[track].started) return static_cast<uint32_t>(tracks_[track].pos);
    if (tracks_[1 - track].started) return static_cast<uint32_t>(tracks_[1 - track].pos);
    return raw;
  }
  bool begun() const { return begun_; }

  // Another connection's stream.
  void Reset() {
    const bool passThrough = passThrough_;
    *this = StreamClock();
    passThrough_ = passThrough;
  }

  // For tests that compare with the same buffers fed the stamps as they
  // came: every stamp is handed on unchanged and nothing is a
  // discontinuity, on every connection from now on. Set before the puller
  // starts.
  void SetPassThroughForTesting(bool on) { passThrough_ = on; }

 private:
  struct State {
    bool started = false;
    uint32_t offset = 0;  // mapped - raw, modulo 2^32
    uint32_t previous = 0;  // the offset before the last break
    bool hasPrevious = false;
    int64_t pos = 0;      // the furthest stamp mapped
    int64_t arrival = 0;  // of the last tag
    int64_t ref = 0;      // the least the track was ahead of arrival
  };
  static int64_t Unwrap(uint32_t stamp, int64_t near) {
    return near + static_cast<int32_t>(stamp - static_cast<uint32_t>(near));
  }
  static void Begin(State& s, uint32_t offset, int64_t pos, int64_t arrivalMs) {
    s.started = true;
    s.offset = offset;
    s.pos = pos;
    s.arrival = arrivalMs;
    s.ref = 0;
  }

  bool passThrough_ = false;
  bool begun_ = false;
  int64_t anchorArrival_ = 0;
  int64_t anchorPos_ = 0;
  State tracks_[2];
};

}  // namespace qor_media
