// The pullers' stream clock under stamps a peer chooses. Input: records of
// track (1 byte: bit 0 video, bit 1 a sequence header, bit 2 another
// connection), stamp (4, big-endian) and the arrival step in ms (2). What
// must hold whatever the stamps: no track goes back further than a
// reordered picture but where it tells a discontinuity (its return from a
// lie), and nothing is handed on further ahead of its arrival than a track
// may run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "stream_clock.h"

using qor_media::StreamClock;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StreamClock clock;
  int64_t arrival = 1000;
  bool begun = false, started[2] = {false, false};
  int64_t anchorArrival = 0, anchor = 0, furthest[2] = {0, 0};
  for (size_t pos = 0; size - pos >= 7; pos += 7) {
    const StreamClock::Track track = (data[pos] & 1) != 0 ? StreamClock::kVideo : StreamClock::kAudio;
    const uint32_t stamp = (uint32_t{data[pos + 1]} << 24) | (uint32_t{data[pos + 2]} << 16) |
                           (uint32_t{data[pos + 3]} << 8) | data[pos + 4];
    arrival += (data[pos + 5] << 8) | data[pos + 6];
    if ((data[pos] & 4) != 0) {
      clock.Reset();
      begun = started[0] = started[1] = false;
    }
    if ((data[pos] & 2) != 0) {
      clock.OffClock(track, stamp);
      continue;
    }
    bool jumped = false;
    const uint32_t mapped = clock.Map(track, stamp, arrival, &jumped);
    if (!begun) {
      begun = true;
      anchorArrival = arrival;
      anchor = mapped;
    }
    const int t = track;
    const int64_t near = started[t] ? furthest[t] : anchor + (arrival - anchorArrival);
    const int64_t at = near + static_cast<int32_t>(mapped - static_cast<uint32_t>(near));
    if (started[t]) {
      if (at < furthest[t] - qor_media::kReorderMs && !jumped) abort();
    }
    if (at - anchor - (arrival - anchorArrival) > qor_media::kAheadMs + qor_media::kFirstTagSkewMs) abort();
    furthest[t] = started[t] && furthest[t] > at && !jumped ? furthest[t] : at;
    started[t] = true;
  }
  return 0;
}
