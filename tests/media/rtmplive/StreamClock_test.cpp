// The one clock of a pulled stream: honest pauses, late tracks and
// restarts keep picture and sound in step; lies are re-based to the
// arrival time and never queue the stream behind them; no track goes back.
#include "stream_clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using qor_media::StreamClock;
constexpr auto V = StreamClock::kVideo;
constexpr auto A = StreamClock::kAudio;

struct Tag {
  StreamClock::Track track;
  uint32_t raw;
  int64_t arrival;
  // Off the clock (a sequence header).
  bool header = false;
};

struct Mapped {
  Tag tag;
  uint32_t mapped;
  bool jumped;
  // mapped - raw, modulo 2^32.
  int64_t offset() const { return static_cast<int32_t>(mapped - tag.raw); }
};

std::vector<Mapped> MapAll(const std::vector<Tag>& tags) {
  StreamClock clock;
  std::vector<Mapped> out;
  for (const Tag& t : tags) {
    bool jumped = false;
    const uint32_t m = t.header ? clock.OffClock(t.raw) : clock.Map(t.track, t.raw, t.arrival, &jumped);
    out.push_back({t, m, jumped});
  }
  return out;
}

// A live stream's tags from `from` to `to` ms of its own time: audio every
// 23 ms, video every 40 ms, each arriving at its time plus `late`; a tag of
// `track` is left out while `skip` says so.
std::vector<Tag> Live(int64_t from, int64_t to, uint32_t base = 0, int64_t late = 0,
                      const std::function<bool(StreamClock::Track, int64_t)>& skip = nullptr) {
  std::vector<Tag> tags;
  int64_t a = from, v = from;
  while (a < to || v < to) {
    const bool audio = a <= v;
    const StreamClock::Track track = audio ? A : V;
    int64_t& t = audio ? a : v;
    if (t < to && (!skip || !skip(track, t))) {
      tags.push_back({track, static_cast<uint32_t>(base + t), t + late});
    }
    t += audio ? 23 : 40;
  }
  return tags;
}

std::vector<Tag> Join(std::vector<Tag> a, const std::vector<Tag>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The offsets of each track's tags since arrival `since`: their spread,
// and how far apart the two tracks' last offsets are.
struct Sync {
  int64_t spread = 0;
  int64_t apart = 0;
  size_t jumps = 0;
};
Sync SyncSince(const std::vector<Mapped>& out, int64_t since) {
  Sync s;
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  int64_t last[2] = {0, 0};
  bool seen[2] = {false, false};
  for (const Mapped& m : out) {
    if (m.tag.header || m.tag.arrival < since) continue;
    lo = std::min(lo, m.offset());
    hi = std::max(hi, m.offset());
    last[m.tag.track] = m.offset();
    seen[m.tag.track] = true;
    s.jumps += m.jumped;
  }
  s.spread = hi >= lo ? hi - lo : 0;
  if (seen[0] && seen[1]) s.apart = std::llabs(last[0] - last[1]);
  return s;
}

// No track's mapped stamps go back.
void ExpectNoTrackGoesBack(const std::vector<Mapped>& out) {
  int64_t last[2] = {0, 0};
  bool seen[2] = {false, false};
  int64_t unwrapped[2] = {0, 0};
  for (const Mapped& m : out) {
    if (m.tag.header) continue;
    const int t = m.tag.track;
    if (seen[t]) {
      const int64_t step = static_cast<int32_t>(m.mapped - static_cast<uint32_t>(last[t]));
      EXPECT_GE(step, 0) << (t == V ? "video" : "audio") << " went back at raw " << m.tag.raw << " arriving "
                         << m.tag.arrival;
      unwrapped[t] += step;
    }
    seen[t] = true;
    last[t] = m.mapped;
  }
}

TEST(StreamClockTest, HonestPausesAndLateTracksKeepPictureAndSoundInStep) {
  struct Case {
    std::string name;
    std::vector<Tag> tags;
  };
  std::vector<Case> cases;
  for (int64_t gap : {1200, 2000, 8000}) {
    for (StreamClock::Track paused : {V, A}) {
      cases.push_back({std::string(paused == V ? "video" : "audio") + " pauses " + std::to_string(gap) + " ms",
                       Live(0, 12000, 0, 0, [=](StreamClock::Track t, int64_t at) {
                         return t == paused && at >= 2000 && at < 2000 + gap;
                       })});
    }
    cases.push_back({"both pause " + std::to_string(gap) + " ms",
                     Live(0, 12000, 0, 0, [=](StreamClock::Track, int64_t at) { return at >= 2000 && at < 2000 + gap; })});
  }
  for (StreamClock::Track late : {V, A}) {
    // The late track's header comes first, stamped 0.
    std::vector<Tag> tags = {{late, 0, 0, true}};
    for (const Tag& t : Live(0, 6000)) {
      if (t.track != late || t.raw >= 1500) tags.push_back(t);
    }
    cases.push_back({std::string(late == V ? "video" : "audio") + " starts 1.5 s late, its header at 0", tags});
  }
  auto slowed = [](std::vector<Tag> tags) {
    // Delivered at 80 % of real time: two seconds late by the end.
    for (Tag& t : tags) t.arrival += t.arrival / 4;
    return tags;
  };
  auto videoOnly = [](StreamClock::Track t, int64_t) { return t == A; };
  cases.push_back({"a stream falling two seconds behind", slowed(Live(0, 8000))});
  cases.push_back({"a video-only stream falling two seconds behind", slowed(Live(0, 8000, 0, 0, videoOnly))});
  cases.push_back({"a video-only stream pauses 2000 ms",
                   Live(0, 8000, 0, 0, [](StreamClock::Track t, int64_t at) { return t == A || (at >= 2000 && at < 4000); })});
  cases.push_back({"stamps far into the clock and across its top", Live(0, 6000, 0xFFFFF000u)});
  cases.push_back({"sent faster than real time: both tracks agree",
                   [] {
                     std::vector<Tag> tags = Live(0, 6000);
                     for (Tag& t : tags) t.arrival /= 8;
                     return tags;
                   }()});
  cases.push_back({"the clock alone: video 0, audio 0 / 900 / 1800, video 2000",
                   {{V, 0, 0}, {A, 0, 0}, {A, 900, 900}, {A, 1800, 1800}, {V, 2000, 2000}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Mapped> out = MapAll(c.tags);
    ExpectNoTrackGoesBack(out);
    const Sync s = SyncSince(out, 0);
    std::printf("[stream clock] %s: %zu jumps, offsets spread %lld ms, tracks %lld ms apart\n", c.name.c_str(),
                s.jumps, static_cast<long long>(s.spread), static_cast<long long>(s.apart));
    EXPECT_EQ(0u, s.jumps);
    EXPECT_LE(s.apart, 100);
    for (const Mapped& m : out) {
      if (!m.tag.header) EXPECT_EQ(m.tag.raw, m.mapped) << m.tag.raw;
    }
  }
  // The late track's header goes on at the raw stamp before the stream
  // began, and where the stream stands after.
  StreamClock clock;
  EXPECT_EQ(0u, clock.OffClock(0));
  bool jumped = false;
  clock.Map(V, 5000, 0, &jumped);
  clock.Map(V, 5040, 40, &jumped);
  EXPECT_EQ(5040u, clock.OffClock(0));
}

TEST(StreamClockTest, LiesAreReBasedToTheArrivalTimeAndNoTrackGoesBack) {
  struct Case {
    std::string name;
    std::vector<Tag> tags;
    size_t minJumps;
    // From this arrival on the stream is honest again.
    int64_t honestFrom;
  };
  const uint32_t kBase = 200000;
  auto lie = [&](const std::function<uint32_t(size_t, const Tag&)>& stamp) {
    std::vector<Tag> tags = Live(0, 8000, kBase);
    for (size_t i = 0; i < tags.size(); ++i) tags[i].raw = stamp(i, tags[i]);
    return tags;
  };
  auto oneVideoTag = [&](uint32_t value) {
    return [value](size_t, const Tag& t) { return t.track == V && t.arrival >= 4000 && t.arrival < 4040 ? value : t.raw; };
  };
  std::vector<Case> cases = {
      {"every tenth tag 100 s back", lie([](size_t i, const Tag& t) { return i % 10 == 9 ? t.raw - 100000u : t.raw; }),
       60, 8000},
      {"all tags at random",
       lie([](size_t i, const Tag&) {
         std::mt19937 random(static_cast<uint32_t>(i) * 7919u + 17u);
         return static_cast<uint32_t>(random());
       }),
       300, 8000},
      {"one tag at 0", lie(oneVideoTag(0)), 1, 4100},
      {"one tag at 2^31", lie(oneVideoTag(0x80000000u)), 1, 4100},
      {"one tag at 2^32-1", lie(oneVideoTag(0xFFFFFFFFu)), 1, 4100},
      {"video a turn of the clock less one second ahead",
       lie([](size_t, const Tag& t) { return t.track == V ? t.raw + (0xFFFFFFFFu - 999u) : t.raw; }), 0, 0},
      {"both tracks start over at 0", Join(Live(0, 4000, 90000), Live(0, 4000, 0, 4000)), 1, 4100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Mapped> out = MapAll(c.tags);
    ExpectNoTrackGoesBack(out);
    const Sync all = SyncSince(out, 0);
    const Sync after = SyncSince(out, c.honestFrom);
    std::printf("[stream clock] %s: %zu jumps, then %zu; tracks %lld ms apart at the end\n", c.name.c_str(), all.jumps,
                after.jumps, static_cast<long long>(after.apart));
    EXPECT_GE(all.jumps, c.minJumps);
    EXPECT_EQ(0u, after.jumps);
    // The honest tags' offsets: one, whatever the lies did.
    if (c.honestFrom < 8000) {
      EXPECT_LE(after.spread, 100);
      EXPECT_LE(after.apart, 100);
    }
    // Every tag plays within a second of its arrival, or within a second of
    // the raw offset an honest stream keeps.
    for (const Mapped& m : out) {
      const int64_t fromArrival = static_cast<int32_t>(m.mapped - static_cast<uint32_t>(out.front().mapped)) -
                                  (m.tag.arrival - out.front().tag.arrival);
      EXPECT_LE(std::llabs(fromArrival), 1000 + 23) << m.tag.raw << " arriving " << m.tag.arrival;
    }
  }
}

TEST(StreamClockTest, JunkAheadOfRealTimeDoesNotQueueTheStreamThatFollows) {
  // 2000 video tags stamped 0 .. 80 s, sent in 4 s; then a stream from 0.
  std::vector<Tag> tags;
  for (uint32_t i = 0; i < 2000; ++i) tags.push_back({V, i * 40, i * 2});
  const std::vector<Tag> good = Live(0, 6000, 0, 4000);
  tags.insert(tags.end(), good.begin(), good.end());
  const std::vector<Mapped> out = MapAll(tags);
  ExpectNoTrackGoesBack(out);
  int64_t junkAhead = 0;
  for (size_t i = 0; i < 2000; ++i) {
    junkAhead = std::max<int64_t>(junkAhead, static_cast<int64_t>(out[i].mapped) - out[i].tag.arrival);
  }
  const Mapped& first = out[2000];
  const int64_t firstAhead = static_cast<int64_t>(first.mapped) - first.tag.arrival;
  const Sync s = SyncSince(out, 4000);
  std::printf("[stream clock] junk ahead of real time: the junk at most %lld ms ahead of its arrival, the good "
              "stream's first tag %lld ms ahead, %zu jumps after it, tracks %lld ms apart\n",
              static_cast<long long>(junkAhead), static_cast<long long>(firstAhead), s.jumps - 1,
              static_cast<long long>(s.apart));
  EXPECT_LE(junkAhead, qor_media::kStampJumpMs);
  EXPECT_TRUE(first.jumped);
  EXPECT_LE(firstAhead, qor_media::kStampJumpMs);
  EXPECT_GE(firstAhead, 0);
  EXPECT_EQ(1u, s.jumps);
  EXPECT_LE(s.spread, 100);
  EXPECT_LE(s.apart, 100);
}

TEST(StreamClockTest, ResetStartsTheStreamAnew) {
  StreamClock clock;
  bool jumped = false;
  clock.Map(V, 90000, 0, &jumped);
  clock.Map(A, 90010, 10, &jumped);
  clock.Reset();
  EXPECT_FALSE(clock.begun());
  EXPECT_EQ(0u, clock.Map(V, 0, 50000, &jumped));
  EXPECT_FALSE(jumped);
  EXPECT_EQ(5u, clock.Map(A, 5, 50005, &jumped));
  EXPECT_FALSE(jumped);
}

TEST(StreamClockTest, ATagALittleBehindItsTrackIsHandedOnAtTheTracksStamp) {
  StreamClock clock;
  bool jumped = false;
  EXPECT_EQ(1000u, clock.Map(A, 1000, 0, &jumped));
  EXPECT_EQ(1023u, clock.Map(A, 1023, 23, &jumped));
  EXPECT_EQ(1023u, clock.Map(A, 1020, 30, &jumped));
  EXPECT_FALSE(jumped);
  EXPECT_EQ(1046u, clock.Map(A, 1046, 46, &jumped));
  EXPECT_FALSE(jumped);
  // Further back than the bound: a lie, re-based to the arrival time.
  EXPECT_EQ(1060u, clock.Map(A, 0, 60, &jumped));
  EXPECT_TRUE(jumped);
}

}  // namespace
