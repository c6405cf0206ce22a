#pragma once
// Every RTMP puller of the system against Debian's nginx-rtmp fed live by
// ffmpeg, with the figures printed:
// - the time-coded stream of AvSync.h with libx264's default key interval
//   (250 pictures, 10 s), joined just after a key picture: the next key
//   picture is the first shown, beside its second's beep, and no failure is
//   told while the puller waits for it;
// - a stream of sound alone for 15 s: the tone heard, no failure told;
// - the time-coded stream of AvSync.h through a relay that cuts the
//   puller's connection mid-stream: picture minus sound before the cut and
//   after the puller took the stream again.

#include <cstdint>

#include "AvSync.h"
#include "HostileRtmp.h"

namespace qortest {

struct LongKeyFigures {
  int64_t firstPictureMs = -1;  // after the join
  int64_t nextKeyMs = -1;       // the stream's next key picture, after the join
};
LongKeyFigures RunLongKeyInterval(const char* name, PullerUnderTest& puller);

struct SoundOnlyFigures {
  int toneBlocks = 0;  // 10 ms blocks of the tone heard
};
SoundOnlyFigures RunSoundOnly(const char* name, PullerUnderTest& puller);

AvSyncFigures RunAvSyncAcrossACut(const char* name, PullerUnderTest& puller);

}  // namespace qortest
