// The continuous clock of a pulled stream: one discontinuity per jump,
// re-based on the track's last normal step, tracks kept together.
#include "stream_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qor_media::StreamClock;

struct Tag {
  StreamClock::Track track;
  uint32_t raw;
  uint32_t mapped;
  bool jumped;
};

TEST(StreamClockTest, JumpsAreReBasedOnTheLastNormalStep) {
  constexpr auto V = StreamClock::kVideo;
  constexpr auto A = StreamClock::kAudio;
  struct Case {
    const char* name;
    std::vector<Tag> tags;
  } cases[] = {
      {"honest stamps pass unchanged", {{V, 500, 500, false}, {A, 510, 510, false}, {V, 540, 540, false}}},
      {"a tag 100 s back and the tag after it",
       {{V, 200000, 200000, false}, {V, 200033, 200033, false}, {V, 100066, 200066, true}, {V, 200099, 200099, true},
        {V, 200132, 200132, false}}},
      {"a step over a second ahead", {{V, 0, 0, false}, {V, 40, 40, false}, {V, 1081, 80, true}, {V, 1121, 120, false}}},
      {"a second ahead is no jump", {{V, 0, 0, false}, {V, 1000, 1000, false}}},
      {"no step known yet: 40 ms video, 23 ms audio",
       {{V, 0, 0, false}, {V, 5000000, 40, true}, {A, 0, 0, false}, {A, 4000000, 23, true}}},
      {"long gaps count as 100 ms", {{A, 0, 0, false}, {A, 700, 700, false}, {A, 0, 800, true}}},
      {"stamps wrap at 2^32", {{V, 0xFFFFFFF0u, 0xFFFFFFF0u, false}, {V, 24, 24, false}}},
      {"the top of the clock is a step back", {{V, 0, 0, false}, {V, 40, 40, false}, {V, 0xFFFFFFFFu, 80, true}}},
      {"a track starting far from the other takes its place",
       {{A, 300, 300, false}, {A, 323, 323, false}, {V, 0x80000000u, 323, true}, {V, 0x80000028u, 363, false}}},
      {"a track starting near the other keeps its stamps", {{A, 3000, 3000, false}, {V, 2100, 2100, false}}},
      {"stamps that start over mid-stream go on the clock",
       {{V, 90000, 90000, false}, {V, 90040, 90040, false}, {V, 0, 90080, true}, {V, 40, 90120, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamClock clock;
    for (const Tag& t : c.tags) {
      bool jumped = true;
      EXPECT_EQ(t.mapped, clock.Map(t.track, t.raw, &jumped)) << t.raw;
      EXPECT_EQ(t.jumped, jumped) << t.raw;
    }
  }
}

TEST(StreamClockTest, ResetStartsBothTracksAnew) {
  StreamClock clock;
  bool jumped = false;
  clock.Map(StreamClock::kVideo, 90000, &jumped);
  clock.Map(StreamClock::kAudio, 90010, &jumped);
  clock.Reset();
  EXPECT_EQ(0u, clock.Map(StreamClock::kVideo, 0, &jumped));
  EXPECT_FALSE(jumped);
  EXPECT_EQ(5u, clock.Map(StreamClock::kAudio, 5, &jumped));
  EXPECT_FALSE(jumped);
}

}  // namespace
