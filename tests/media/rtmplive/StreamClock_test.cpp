// The one clock of a pulled stream: an honest stream keeps its stamps,
// whatever its tracks' skew, drift, cache at join, pauses or reordered
// pictures; lies are re-based to the arrival time, junk stays within its
// bound ahead of arrival, and no track goes back.
#include "stream_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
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
  // The first tag of another connection: the clock starts anew.
  bool reconnect = false;
};

struct Mapped {
  Tag tag;
  uint32_t mapped;
  bool jumped;
  // A copy of a lie already undone: the puller drops it.
  bool repeated = false;
  // mapped - raw, modulo 2^32.
  int64_t offset() const { return static_cast<int32_t>(mapped - tag.raw); }
};

// A generated table's seed; QOR_CLOCK_SEED draws another table, to look
// for the rows this one misses.
uint32_t TableSeed(uint32_t own) {
  const char* seed = std::getenv("QOR_CLOCK_SEED");
  if (seed == nullptr || *seed == '\0') return own;
  std::printf("[stream clock] seed %s instead of %u\n", seed, own);
  return static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
}

std::vector<Mapped> MapAll(const std::vector<Tag>& tags) {
  StreamClock clock;
  std::vector<Mapped> out;
  out.reserve(tags.size());
  for (const Tag& t : tags) {
    if (t.reconnect) clock.Reset();
    bool jumped = false, repeated = false;
    const uint32_t m =
        t.header ? clock.OffClock(t.track, t.raw) : clock.Map(t.track, t.raw, t.arrival, &jumped, &repeated);
    out.push_back({t, m, jumped, repeated});
  }
  return out;
}

// ---------------------------------------------------------------------------
// Honest streams, generated: what a publisher stamps and when the tags
// reach the puller.

struct HonestStream {
  std::vector<std::string> kinds;  // the features drawn, for the figures
  uint32_t base = 0;
  int64_t durationMs = 0;
  double stepMs[2] = {0, 0};  // audio, video
  double drift[2] = {0, 0};   // the stamps' rate error, per track
  int64_t startMs[2] = {0, 0};  // a late track's content begins here
  int64_t lateMs[2] = {0, 0};   // steady lateness on the wire
  int64_t growMs[2] = {0, 0};   // lateness growing to this from growFromMs
  int64_t growFromMs = 0, growOverMs = 1;
  int64_t joinMs = 0;           // the puller joins the running stream
  int64_t cacheMs[2] = {0, 0};  // sent at join, per connection
  int cacheFirst = -1;          // this track's cache sent whole before the other's
  struct Gap {
    int track;  // 0 audio, 1 video, 2 both
    int64_t at, length;
  };
  std::vector<Gap> pauses;  // stamps move on over a pause
  int bFrames = 0;          // pictures stamped by presentation, in decoding order
  std::vector<Gap> stalls;  // a busy server: nothing, then all it held
  std::vector<int64_t> cuts;  // the connection is cut here and pulled again
  int64_t rejoinMs = 0;       // after a cut
  int64_t jitterMs = 0;
};

bool Paused(const HonestStream& s, int track, double tau) {
  for (const HonestStream::Gap& g : s.pauses) {
    if ((g.track == 2 || g.track == track) && tau >= g.at && tau < g.at + g.length) return true;
  }
  return false;
}

struct WireTag {
  Tag tag;
  double arrival;
  int order;  // cached tags first, in stamp order
  double tau;
};

// Every tag of the stream as the puller reads it, connection by
// connection.
std::vector<Tag> Generate(const HonestStream& s, std::mt19937& random) {
  struct Media {
    int track;
    double tau;      // content time of the stamp
    double sendTau;  // content time it leaves the encoder
    uint32_t raw;
  };
  std::vector<Media> media;
  for (int track = 0; track < 2; ++track) {
    std::vector<double> taus;
    for (double tau = static_cast<double>(s.startMs[track]); tau < s.durationMs; tau += s.stepMs[track]) {
      taus.push_back(tau);
    }
    for (size_t i = 0; i < taus.size(); ++i) {
      // In groups of 1 + bFrames: the reference picture first, then the
      // pictures before it.
      size_t shown = i;
      if (track == V && s.bFrames > 0) {
        const size_t group = static_cast<size_t>(s.bFrames) + 1, first = i / group * group, k = i - first;
        shown = k == 0 ? std::min(first + group - 1, taus.size() - 1) : first + k - 1;
      }
      const double tau = taus[shown];
      if (Paused(s, track, tau)) continue;
      const auto raw = static_cast<uint32_t>(s.base + static_cast<uint32_t>(std::llround(tau * (1 + s.drift[track]))));
      media.push_back({track, tau, taus[i], raw});
    }
  }
  std::uniform_real_distribution<double> jitter(0, static_cast<double>(s.jitterMs));
  auto natural = [&](const Media& m) {
    double at = m.sendTau + static_cast<double>(s.lateMs[m.track]);
    if (s.growMs[m.track] != 0) {
      at += static_cast<double>(s.growMs[m.track]) *
            std::clamp((m.sendTau - s.growFromMs) / static_cast<double>(s.growOverMs), 0.0, 1.0);
    }
    for (const HonestStream::Gap& g : s.stalls) {
      if (at >= g.at && at < g.at + g.length) at = static_cast<double>(g.at + g.length);
    }
    return at + jitter(random);
  };
  // One connection keeps each track's order: a tag never arrives before
  // the one sent ahead of it.
  std::vector<double> arrivals;
  double latest[2] = {-1e18, -1e18};
  for (const Media& m : media) {
    latest[m.track] = std::max(latest[m.track], natural(m));
    arrivals.push_back(latest[m.track]);
  }
  // Connections: [join, cut).
  std::vector<std::pair<double, double>> connections;
  double join = static_cast<double>(s.joinMs);
  for (int64_t cut : s.cuts) {
    connections.push_back({join, static_cast<double>(cut)});
    join = static_cast<double>(cut + s.rejoinMs);
  }
  connections.push_back({join, 1e18});
  std::vector<Tag> tags;
  for (const auto& [from, to] : connections) {
    std::vector<WireTag> wire;
    for (size_t i = 0; i < media.size(); ++i) {
      const Media& m = media[i];
      const bool live = arrivals[i] >= from && arrivals[i] < to;
      const bool cached = arrivals[i] < from && m.tau >= from - static_cast<double>(s.cacheMs[m.track]);
      if (live || cached) wire.push_back({{static_cast<StreamClock::Track>(m.track), m.raw, 0}, arrivals[i], cached ? 0 : 1, m.tau});
    }
    std::stable_sort(wire.begin(), wire.end(), [&s](const WireTag& a, const WireTag& b) {
      if (a.order != b.order) return a.order < b.order;
      if (a.order == 0 && s.cacheFirst >= 0 && a.tag.track != b.tag.track) return a.tag.track == s.cacheFirst;
      return a.order == 0 ? a.tau < b.tau : a.arrival < b.arrival;
    });
    for (size_t i = 0; i < wire.size(); ++i) {
      // The cache goes as fast as the socket takes it.
      const double at = wire[i].order == 0 ? from + 0.02 * static_cast<double>(i) : std::max(wire[i].arrival, from);
      wire[i].tag.arrival = static_cast<int64_t>(std::floor(at));
      wire[i].tag.reconnect = i == 0 && !tags.empty();
      // The live tags' arrival never before the cache's last.
      if (i > 0) wire[i].tag.arrival = std::max(wire[i].tag.arrival, wire[i - 1].tag.arrival);
      tags.push_back(wire[i].tag);
    }
  }
  return tags;
}

// Draws a stream with some of every feature: skew steady or growing,
// drift, cache at join, pauses, reordered pictures, a late track, a busy
// server, re-pulls.
HonestStream Draw(std::mt19937& random) {
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  auto chance = [&](double p) { return uniform(0, 1) < p; };
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
  HonestStream s;
  auto kind = [&](const char* name) { s.kinds.push_back(name); };
  s.base = static_cast<uint32_t>(random());
  const double fps[] = {15, 24, 25, 30};
  s.stepMs[V] = 1000.0 / fps[pick(0, 3)];
  const double audio[] = {1024 * 1000.0 / 44100, 1024 * 1000.0 / 48000, 20.0};
  s.stepMs[A] = audio[pick(0, 2)];
  s.durationMs = pick(20000, 90000);
  // Each feature at its honest extreme now and then.
  auto upTo = [&](int64_t lo, int64_t hi) { return chance(0.3) ? hi : pick(lo, hi); };
  const double drifting = uniform(0, 1);
  if (drifting < 0.08) {
    s.durationMs = upTo(600000, 3600000);
    const int track = static_cast<int>(pick(0, 2));
    const double d = (chance(0.5) ? 1 : -1) * 0.001;
    for (int t = 0; t < 2; ++t) s.drift[t] = track == 2 || track == t ? d : 0;
    kind("drift 0.1 %");
  } else if (drifting < 0.2) {
    s.durationMs = upTo(60000, 300000);
    const int track = static_cast<int>(pick(0, 2));
    const double d = (chance(0.5) ? 1 : -1) * 0.01;
    for (int t = 0; t < 2; ++t) s.drift[t] = track == 2 || track == t ? d : 0;
    kind("drift 1 %");
  }
  // One track behind the other on the wire, from the first tag or
  // growing while both run.
  const int late = static_cast<int>(pick(0, 1));
  if (chance(0.6)) {
    s.lateMs[late] = upTo(0, 5000);
    kind("skew");
  } else if (chance(0.5)) {
    s.growMs[late] = pick(500, 5000 - s.lateMs[late]);
    s.growFromMs = pick(0, 20000);
    s.growOverMs = pick(1000, 20000);
    kind("growing skew, then a pause");
    // ... then the late track pauses.
    s.pauses.push_back({late, s.growFromMs + s.growOverMs + pick(0, 5000), pick(500, 8000)});
  }
  s.joinMs = pick(0, 10000);
  if (chance(0.4)) {
    for (int t = 0; t < 2; ++t) s.cacheMs[t] = chance(0.6) ? upTo(0, 10000) : 0;
    kind("cache at join");
  }
  for (int n = static_cast<int>(pick(0, 3)); n > 0; --n) {
    const int64_t lengths[] = {1200, 2000, 8000, pick(100, 8000)};
    s.pauses.push_back({static_cast<int>(pick(0, 2)), pick(0, s.durationMs), lengths[pick(0, 3)]});
    if (n == 1) kind("pauses");
  }
  if (chance(0.3)) {
    s.bFrames = static_cast<int>(pick(1, 3));
    kind("b-frames");
  }
  if (chance(0.3)) {
    s.startMs[pick(0, 1)] = upTo(100, 5000);
    kind("late track");
  }
  if (chance(0.3)) {
    for (int n = static_cast<int>(pick(1, 3)); n > 0; --n) s.stalls.push_back({2, pick(1000, s.durationMs), upTo(200, 3000)});
    kind("busy server");
  }
  if (chance(0.2)) {
    for (int n = static_cast<int>(pick(1, 2)); n > 0; --n) s.cuts.push_back(pick(s.joinMs + 2000, s.durationMs - 1000));
    std::sort(s.cuts.begin(), s.cuts.end());
    s.rejoinMs = pick(200, 3000);
    kind("re-pulls");
  }
  s.jitterMs = pick(0, 60);
  if (s.kinds.empty()) kind("plain");
  return s;
}

// The honest extremes together: tracks 5 s apart either way, a clock
// gaining 1 % for five minutes or 0.1 % for an hour on either track or
// both, 10 s cached at join of either track or both, reordered pictures,
// a busy server, a pause of 8 s and a re-pull at the end.
std::vector<HonestStream> Corners(std::mt19937& random) {
  std::vector<HonestStream> rows;
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
  for (int late = 0; late < 2; ++late) {
    for (int drifting = 0; drifting < 6; ++drifting) {
      for (int cached = 0; cached < 3; ++cached) {
        HonestStream s;
        s.kinds = {"corners"};
        s.base = static_cast<uint32_t>(random());
        s.stepMs[V] = 1000.0 / 15;
        s.stepMs[A] = 1024 * 1000.0 / 44100;
        const bool hour = drifting >= 3;
        s.durationMs = hour ? 3600000 : 300000;
        for (int t = 0; t < 2; ++t) {
          s.drift[t] = drifting % 3 == 2 || drifting % 3 == t ? (hour ? 0.001 : 0.01) : 0;
          s.cacheMs[t] = cached == 2 || cached == t ? 10000 : 0;
        }
        s.lateMs[late] = 5000;
        s.joinMs = 15000;
        s.bFrames = 3;
        s.stalls.push_back({2, pick(1000, s.durationMs - 40000), 3000});
        s.stalls.push_back({2, s.durationMs - 25000 + pick(0, 5000), 3000});
        s.pauses.push_back({static_cast<int>(pick(0, 2)), pick(0, s.durationMs - 40000), 8000});
        s.cuts.push_back(s.durationMs - 30000);
        s.rejoinMs = 1000;
        s.jitterMs = 60;
        rows.push_back(s);
      }
    }
  }
  return rows;
}

// What a stream needs of the clock's tolerances, from its own tags: how
// far a track runs ahead of arrival beyond the least it was, how far a
// track's first tag lies from the other's, how far a picture goes back.
struct Needs {
  int64_t ahead = 0, firstApart = 0, back = 0;
  double Worst() const {
    return std::max({static_cast<double>(ahead) / qor_media::kAheadMs,
                     static_cast<double>(firstApart) / qor_media::kFirstTagSkewMs,
                     static_cast<double>(back) / qor_media::kReorderMs});
  }
};

Needs NeedsOf(const std::vector<Tag>& tags) {
  Needs n;
  int64_t anchorArrival = 0, anchor = 0, pos[2] = {0, 0}, least[2] = {0, 0};
  bool started[2] = {false, false}, begun = false;
  for (const Tag& t : tags) {
    if (t.header) continue;
    if (t.reconnect) started[0] = started[1] = begun = false;
    if (!begun) {
      begun = true;
      anchorArrival = t.arrival;
      anchor = t.raw;
    }
    const int i = t.track;
    const int64_t near = started[i] ? pos[i] : started[1 - i] ? pos[1 - i] : anchor;
    const int64_t stamp = near + static_cast<int32_t>(t.raw - static_cast<uint32_t>(near));
    const int64_t lead = stamp - anchor - (t.arrival - anchorArrival);
    if (!started[i]) {
      if (started[1 - i]) n.firstApart = std::max<int64_t>(n.firstApart, std::llabs(stamp - pos[1 - i]));
      started[i] = true;
      pos[i] = stamp;
      least[i] = lead;
      continue;
    }
    n.back = std::max(n.back, pos[i] - stamp);
    if (stamp >= pos[i]) least[i] = std::min(least[i], lead);
    n.ahead = std::max(n.ahead, lead - least[i]);
    pos[i] = std::max(pos[i], stamp);
  }
  return n;
}

std::string Describe(const HonestStream& s) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%.0f s from %u, joined at %.1f s; fps %.0f, audio %.1f ms; drift %.3f/%.3f %%; late %lld/%lld ms, growing %lld/%lld ms; "
                "start %lld/%lld ms; cache %lld/%lld ms; %zu pauses; %d b-frames; %zu stalls; %zu re-pulls",
                static_cast<double>(s.durationMs) / 1000, s.base, static_cast<double>(s.joinMs) / 1000, 1000 / s.stepMs[V], s.stepMs[A], s.drift[A] * 100,
                s.drift[V] * 100, static_cast<long long>(s.lateMs[A]), static_cast<long long>(s.lateMs[V]),
                static_cast<long long>(s.growMs[A]), static_cast<long long>(s.growMs[V]),
                static_cast<long long>(s.startMs[A]), static_cast<long long>(s.startMs[V]),
                static_cast<long long>(s.cacheMs[A]), static_cast<long long>(s.cacheMs[V]), s.pauses.size(),
                s.bFrames, s.stalls.size(), s.cuts.size());
  return text;
}

TEST(StreamClockTest, AThousandHonestStreamsAndTheirCornersKeepTheirStamps) {
  std::mt19937 random(TableSeed(20240223));
  // Per kind: the row nearest the bounds, and each bound's worst.
  struct Worst {
    size_t rows = 0;
    double score = -1;
    std::string row;
    Needs most;
  };
  std::map<std::string, Worst> worst;
  size_t tags = 0, failed = 0;
  std::vector<HonestStream> rows;
  for (int row = 0; row < 1000; ++row) rows.push_back(Draw(random));
  for (const HonestStream& s : Corners(random)) rows.push_back(s);
  for (size_t row = 0; row < rows.size(); ++row) {
    const HonestStream& s = rows[row];
    const std::vector<Tag> stream = Generate(s, random);
    tags += stream.size();
    const std::vector<Mapped> out = MapAll(stream);
    size_t jumps = 0, changed = 0;
    const Mapped* first = nullptr;
    for (const Mapped& m : out) {
      jumps += m.jumped || m.repeated;
      if (m.mapped != m.tag.raw) {
        ++changed;
        if (first == nullptr) first = &m;
      }
    }
    const Needs needs = NeedsOf(stream);
    if (jumps != 0 || changed != 0) {
      ADD_FAILURE() << "row " << row << " (" << Describe(s) << "): " << jumps << " jumps, "
                    << changed << " stamps changed, the first " << (first ? first->tag.raw : 0) << " ("
                    << (first && first->tag.track == V ? "video" : "audio") << ", arriving "
                    << (first ? first->tag.arrival : 0) << ") to " << (first ? first->mapped : 0) << "; it needs "
                    << needs.ahead << " ms ahead, first tags " << needs.firstApart << " ms apart, " << needs.back
                    << " ms back";
      if (std::getenv("QOR_CLOCK_DUMP") != nullptr) {
        for (const Mapped& m : out) {
          std::printf("%c raw %u at %lld -> %u%s\n", m.tag.track == V ? 'V' : 'A', m.tag.raw,
                      static_cast<long long>(m.tag.arrival), m.mapped, m.jumped ? " JUMP" : "");
        }
      }
      if (++failed >= 5) return;
    }
    // Each kind's row nearest the bounds.
    for (const std::string& kind : s.kinds) {
      Worst& w = worst[kind];
      ++w.rows;
      if (needs.Worst() > w.score) {
        w.score = needs.Worst();
        w.row = "#" + std::to_string(row) + " (" + Describe(s) + ")";
      }
      w.most.ahead = std::max(w.most.ahead, needs.ahead);
      w.most.firstApart = std::max(w.most.firstApart, needs.firstApart);
      w.most.back = std::max(w.most.back, needs.back);
    }
  }
  std::printf("[stream clock] %zu honest streams, %zu tags: every stamp handed on as it came, 0 discontinuities "
              "(bounds: %lld ms ahead of the least lead, first tags %lld ms apart, %lld ms back)\n",
              rows.size(), tags, static_cast<long long>(qor_media::kAheadMs), static_cast<long long>(qor_media::kFirstTagSkewMs),
              static_cast<long long>(qor_media::kReorderMs));
  for (const auto& [kind, w] : worst) {
    std::printf("[stream clock] honest, %s: %zu rows, at most %lld ms ahead, first tags %lld ms apart, %lld ms "
                "back; nearest the bounds %s\n",
                kind.c_str(), w.rows, static_cast<long long>(w.most.ahead), static_cast<long long>(w.most.firstApart),
                static_cast<long long>(w.most.back), w.row.c_str());
  }
}

// ---------------------------------------------------------------------------
// Lies among honest streams, generated: the tags of one track leave its
// continuation, by any size either way, while the other track goes on,
// and the track's next tags come back.

struct Lie {
  StreamClock::Track track = V;
  int64_t sizeMs = 0;   // added to the lying tags' stamps (< 0: back)
  size_t tags = 1;
  bool copies = false;  // every lying tag stamped as the first, as copies of one real tag are
  bool burst = false;   // sent beside the true tags within 4 s, not in place of them on time
};

std::string KindOf(const Lie& l) {
  return std::string(l.track == V ? "video" : "audio") + (l.sizeMs > 0 ? " ahead" : " back") +
         (l.copies ? ", copies" : ", junk") + (l.burst ? ", in a burst" : ", on time");
}

std::string DescribeLie(const Lie& l) {
  return KindOf(l) + ", " + std::to_string(l.tags) + " tags " + std::to_string(std::llabs(l.sizeMs)) + " ms";
}

Lie DrawLie(std::mt19937& random) {
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  auto chance = [&](double p) { return uniform(0, 1) < p; };
  Lie l;
  l.track = chance(0.5) ? V : A;
  const double most = 2147483648.0;
  const double size = chance(0.15) ? (chance(0.5) ? 500 : most) : std::exp(uniform(std::log(500.0), std::log(most)));
  l.sizeMs = (chance(0.5) ? 1 : -1) * std::llround(size);
  l.tags = chance(0.15) ? (chance(0.5) ? 1 : 2000) : static_cast<size_t>(std::llround(std::exp(uniform(0, std::log(2000.0)))));
  l.copies = chance(0.5);
  l.burst = chance(0.5);
  return l;
}

struct LiedStream {
  std::vector<Tag> tags;
  std::vector<bool> lying;
  int64_t from = 0, to = 0;       // the arrivals of the first and the last lying tag
  int64_t honestUntil = INT64_MAX;  // the next connection's first arrival
};

// `stream` with `lie` told from its tag `at` on (a tag of the lie's track);
// a burst's stamps run on at `stepMs` a tag.
LiedStream Tell(const std::vector<Tag>& stream, size_t at, const Lie& lie, double stepMs) {
  LiedStream out;
  const uint32_t size = static_cast<uint32_t>(lie.sizeMs);
  const uint32_t first = stream[at].raw + size;
  out.from = stream[at].arrival;
  for (size_t i = at + 1; i < stream.size(); ++i) {
    if (stream[i].reconnect) {
      out.honestUntil = stream[i].arrival;
      break;
    }
  }
  std::vector<Tag> lies;
  if (lie.burst) {
    const double span = std::min(4000.0, 2.0 * static_cast<double>(lie.tags));
    for (size_t k = 0; k < lie.tags; ++k) {
      const double share = static_cast<double>(k) / static_cast<double>(lie.tags);
      const auto raw = lie.copies ? first : first + static_cast<uint32_t>(std::llround(stepMs * static_cast<double>(k)));
      lies.push_back({lie.track, raw, out.from + static_cast<int64_t>(span * share)});
    }
  }
  size_t next = 0, told = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    Tag t = stream[i];
    const bool live = i >= at && stream[i].arrival < out.honestUntil;
    while (live && next < lies.size() && lies[next].arrival <= t.arrival) {
      out.tags.push_back(lies[next]);
      out.lying.push_back(true);
      out.to = lies[next++].arrival;
    }
    bool lying = false;
    if (!lie.burst && live && told < lie.tags && t.track == lie.track) {
      t.raw = lie.copies ? first : t.raw + size;
      lying = true;
      ++told;
      out.to = t.arrival;
    }
    out.tags.push_back(t);
    out.lying.push_back(lying);
  }
  return out;
}

// What a lie cost, from its mapped stream: tags gone back otherwise than a
// true tag of the lying track undoing it within a second (any tag gone
// back, `strict`), true tags off their stamps from a second after it, true
// tags dropped as copies, and discontinuities.
struct Cost {
  size_t wrong = 0, off = 0, trueDropped = 0, jumps = 0;
};

Cost CostOf(const LiedStream& lied, const std::vector<Mapped>& out, int lieTrack, bool strict = false) {
  Cost cost;
  int64_t furthest[2] = {0, 0};
  bool begun[2] = {false, false};
  for (size_t i = 0; i < out.size(); ++i) {
    const Mapped& m = out[i];
    const int t = m.tag.track;
    // A re-pull begins the stamps anew.
    if (m.tag.reconnect) begun[0] = begun[1] = false;
    cost.jumps += m.jumped || m.repeated;
    const int64_t step = static_cast<int32_t>(m.mapped - static_cast<uint32_t>(furthest[t]));
    if (begun[t] && step < -qor_media::kReorderMs) {
      cost.wrong += strict || lied.lying[i] || !m.jumped || t != lieTrack || m.tag.arrival > lied.to + 1000;
    }
    if (!begun[t] || step > 0 || (m.jumped && !strict)) furthest[t] = m.mapped;
    begun[t] = true;
    if (lied.lying[i]) continue;
    cost.trueDropped += m.repeated;
    cost.off += m.tag.arrival >= lied.to + 1000 && m.mapped != m.tag.raw;
  }
  return cost;
}

// `lie` told on `stream` from its tag `at` (nothing, for an honest twin,
// where `lie` has no tags) costs only itself.
Cost ExpectOnlyItself(const std::vector<Tag>& stream, size_t at, const Lie& lie, double stepMs, bool strict = false) {
  const LiedStream lied = lie.tags > 0 ? Tell(stream, at, lie, stepMs)
                                       : LiedStream{stream, std::vector<bool>(stream.size(), false), 0, 0};
  const Cost cost = CostOf(lied, MapAll(lied.tags), lie.track, strict);
  EXPECT_EQ(0u, cost.wrong);
  EXPECT_EQ(0u, cost.off);
  EXPECT_EQ(0u, cost.trueDropped);
  if (lie.tags == 0) {
    EXPECT_EQ(0u, cost.jumps);
  }
  return cost;
}

// A generated row's lie, judged on its mapped stream: how far apart the
// tracks' offsets stand once it should be undone (a second after the lie,
// or after the window a busy server's catch-up needs), the first tag gone
// back that undoes nothing, and what it cost the honest stream before it.
struct Judged {
  int64_t apart = 0;
  std::string wrong;
  bool caughtUp = false, measured = false;
  size_t changedBefore = 0, trueDropped = 0;
};

Judged Judge(const HonestStream& s, const LiedStream& lied, int lieTrack, const std::vector<Mapped>& out) {
  // After the lie and a second: both tracks' offsets alike. Before:
  // nothing goes back but a true tag of the lying track, undoing it. A
  // track paused at its lie comes back with its next true tag.
  int64_t back = lied.to;
  for (size_t i = 0; i < lied.tags.size(); ++i) {
    if (!lied.lying[i] && lied.tags[i].track == lieTrack && lied.tags[i].arrival >= lied.to) {
      back = lied.tags[i].arrival;
      break;
    }
  }
  // Told while a busy server catches up, the lie looks like the truth
  // until the truth has kept pace again for a while after the catch-up
  // (and after any stall that comes before that): undone a second after.
  std::vector<HonestStream::Gap> stalls = s.stalls;
  std::sort(stalls.begin(), stalls.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  int64_t settled = back + 1000;
  bool caughtUp = false;
  for (const HonestStream::Gap& g : stalls) {
    if (g.at + g.length >= lied.from - qor_media::kCaughtUpMs && g.at <= settled) {
      caughtUp = true;
      settled = std::max(settled, std::max(back, g.at + g.length) + qor_media::kLaterUndoMs + 1000);
    }
  }
  int64_t last[2] = {0, 0}, furthest[2] = {0, 0}, apart = 0;
  bool after[2] = {false, false}, begun[2] = {false, false};
  std::string wrong;
  size_t changedBefore = 0, trueDropped = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const Mapped& m = out[i];
    changedBefore += m.tag.arrival < lied.from && m.mapped != m.tag.raw;
    // Only a lie's copies are dropped, never a true tag.
    trueDropped += !lied.lying[i] && m.repeated;
    if (m.tag.reconnect) begun[0] = begun[1] = false;
    const int t = m.tag.track;
    if (begun[t]) {
      const int64_t step = static_cast<int32_t>(m.mapped - static_cast<uint32_t>(furthest[t]));
      if (step < -qor_media::kReorderMs) {
        const bool undoes = !lied.lying[i] && t == lieTrack && m.jumped && m.tag.arrival >= lied.from &&
                            m.tag.arrival <= settled;
        if (!undoes && wrong.empty()) {
          wrong = std::string(t == V ? "video" : "audio") + " went back " + std::to_string(-step) + " ms at raw " +
                  std::to_string(m.tag.raw) + " arriving " + std::to_string(m.tag.arrival);
        }
      }
      if (step > 0 || m.jumped) furthest[t] = m.mapped;
    } else {
      begun[t] = true;
      furthest[t] = m.mapped;
    }
    if (lied.lying[i] || m.tag.arrival < settled || m.tag.arrival >= lied.honestUntil) continue;
    last[t] = m.offset();
    after[t] = true;
    if (after[0] && after[1]) apart = std::max<int64_t>(apart, std::llabs(last[0] - last[1]));
  }
  return {apart, wrong, caughtUp, after[0] && after[1], changedBefore, trueDropped};
}

// The lie undone within a second of its end, at no cost to the honest
// stream around it.
void ExpectUndone(const Judged& j) {
  EXPECT_LE(j.apart, 100);
  EXPECT_EQ("", j.wrong);
  EXPECT_EQ(0u, j.changedBefore);
  EXPECT_EQ(0u, j.trueDropped);
}

// An honest stream, re-pulls and all, mapped onto its own stamps.
void ExpectEveryStampKept(const std::vector<Tag>& stream) {
  size_t changed = 0;
  for (const Mapped& m : MapAll(stream)) changed += m.jumped || m.repeated || m.mapped != m.tag.raw;
  EXPECT_EQ(0u, changed);
}

// A row of a generated table: its honest stream, the lie, and the tag of
// the stream it is told from.
struct TableRow {
  HonestStream s;
  std::vector<Tag> stream;
  Lie lie;
  size_t at = 0;
};

// The next row `random` draws; none where the stream has no place for the
// lie (the draw goes on).
bool DrawRow(std::mt19937& random, TableRow* r) {
  r->s = Draw(random);
  // Long enough for every lie and the second after it.
  r->s.durationMs = std::min<int64_t>(r->s.durationMs, 200000);
  r->stream = Generate(r->s, random);
  r->lie = DrawLie(random);
  // Where both tracks have begun and the cache at join has gone.
  std::vector<size_t> places;
  bool seen[2] = {false, false};
  for (size_t i = 0; i < r->stream.size(); ++i) {
    const Tag& t = r->stream[i];
    if (t.reconnect) break;
    seen[t.track] = true;
    if (seen[0] && seen[1] && t.track == r->lie.track && t.arrival >= r->stream.front().arrival + 2000) {
      places.push_back(i);
    }
  }
  if (places.empty()) return false;
  r->at = places[std::uniform_int_distribution<size_t>(0, places.size() - 1)(random)];
  return true;
}

// Row `row` of the table seed `seed` draws.
TableRow RowOfTable(uint32_t seed, int row) {
  std::mt19937 random(seed);
  TableRow r;
  for (int rows = 0; rows <= row;) rows += DrawRow(random, &r);
  return r;
}

// Where row `r`'s lie is told `shift` of its track's tags later (earlier
// where negative).
size_t ShiftedAt(const TableRow& r, int shift) {
  size_t at = r.at;
  for (int k = 0; k != shift;) {
    at += shift > 0 ? 1 : -1;
    if (r.stream[at].track == r.lie.track) k += shift > 0 ? 1 : -1;
  }
  return at;
}

// Row `r`'s lie, told from tag `at` at `sizeMs` (0: as drawn), is undone.
void ExpectRowLieUndone(const TableRow& r, size_t at, int64_t sizeMs) {
  Lie lie = r.lie;
  if (sizeMs != 0) lie.sizeMs = sizeMs;
  const LiedStream lied = Tell(r.stream, at, lie, r.s.stepMs[lie.track]);
  ExpectUndone(Judge(r.s, lied, lie.track, MapAll(lied.tags)));
}

TEST(StreamClockTest, AThousandLiesAmongHonestStreamsCostOnlyThemselves) {
  std::mt19937 random(TableSeed(20240301));
  struct Worst {
    size_t rows = 0;
    int64_t apart = -1;
    std::string row;
  };
  std::map<std::string, Worst> worst;
  size_t rows = 0, failed = 0, unmeasured = 0;
  std::map<std::string, size_t> notUndone;
  size_t notUndoneCaughtUp = 0, notUndoneLater = 0;
  std::vector<std::pair<int64_t, std::string>> all;
  while (rows < 1000) {
    TableRow drawn;
    if (!DrawRow(random, &drawn)) continue;
    const HonestStream& s = drawn.s;
    const Lie& lie = drawn.lie;
    const LiedStream lied = Tell(drawn.stream, drawn.at, lie, s.stepMs[lie.track]);
    const std::vector<Mapped> out = MapAll(lied.tags);
    const int row = static_cast<int>(rows++);
    const Judged j = Judge(s, lied, lie.track, out);
    const int64_t apart = j.apart;
    const std::string& wrong = j.wrong;
    const bool caughtUp = j.caughtUp;
    const std::string text = "#" + std::to_string(row) + " " + DescribeLie(lie) + " at " +
                             std::to_string(lied.from) + " ms to " + std::to_string(lied.to) + " ms in (" +
                             Describe(s) + ")";
    if (!j.measured) ++unmeasured;
    const bool undone = apart <= 100 && wrong.empty();
    if (!undone) {
      ++notUndone[KindOf(lie)];
      ++failed;
      std::printf("[stream clock] lie not undone%s: %s: tracks %lld ms apart after it%s%s\n",
                  caughtUp ? " beside a busy server catching up" : "", text.c_str(), static_cast<long long>(apart),
                  wrong.empty() ? "" : "; ", wrong.c_str());
    }
    // One kind of lie looks like the truth to the clock, and may stay:
    // copies of one tag held on time longer than the pace window while the
    // track's own lateness grows: their stamp stands still, so arrival is
    // the track's only clock, and the truth comes back off it by what the
    // lateness grew. Every other lie, and every lie of one or two tags, is
    // undone.
    const bool heldWhileLater =
        !lie.burst && lie.copies && lied.to - lied.from > qor_media::kPaceWindowMs && s.growMs[lie.track] != 0;
    if (!undone && (lie.tags <= 2 || !heldWhileLater)) {
      ADD_FAILURE() << text << ": tracks " << apart << " ms apart after it" << (wrong.empty() ? "" : "; ") << wrong;
    }
    notUndoneCaughtUp += !undone && caughtUp;
    notUndoneLater += !undone && heldWhileLater;
    // The honest stream before the lie keeps its stamps.
    EXPECT_EQ(0u, j.changedBefore) << text;
    EXPECT_EQ(0u, j.trueDropped) << text;
    if (!undone || j.changedBefore != 0 || j.trueDropped != 0) {
      const char* dump = std::getenv("QOR_CLOCK_DUMP");
      if (dump != nullptr && std::atoi(dump) == row) {
        for (size_t i = 0; i < out.size(); ++i) {
          const Mapped& m = out[i];
          std::printf("%c%s raw %u at %lld -> %u%s%s\n", m.tag.track == V ? 'V' : 'A', lied.lying[i] ? " LIE" : "",
                      m.tag.raw, static_cast<long long>(m.tag.arrival), m.mapped, m.jumped ? " JUMP" : "",
                      m.repeated ? " DROPPED" : "");
        }
      }
    }
    Worst& w = worst[KindOf(lie)];
    ++w.rows;
    if (apart > w.apart) {
      w.apart = apart;
      w.row = text;
    }
    all.push_back({apart, text});
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::printf("[stream clock] %zu lies among honest streams (%zu with no second of both tracks after them): %zu "
              "not undone (tracks more than 100 ms from their stamps' relation a second after the lie or the "
              "track's next true tag, or a tag gone back that undoes nothing): %zu beside a busy server catching "
              "up, %zu copies held on time while the track's lateness grows\n",
              rows, unmeasured, failed, notUndoneCaughtUp, notUndoneLater);
  for (const auto& [kind, w] : worst) {
    std::printf("[stream clock] lie, %s: %zu rows, %zu not undone, tracks at most %lld ms apart after it: %s\n",
                kind.c_str(), w.rows, notUndone[kind], static_cast<long long>(w.apart), w.row.c_str());
  }
  for (size_t i = 0; i < std::min<size_t>(5, all.size()); ++i) {
    std::printf("[stream clock] lie, worst %zu: %lld ms, %s\n", i + 1, static_cast<long long>(all[i].first),
                all[i].second.c_str());
  }
}

// ---------------------------------------------------------------------------
// Hand-made streams.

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

// No track's mapped stamps go back; the pictures a buffer would show
// (every picture whose stamp moves on by less than 2 s, the buffers'
// bound of a picture step, is one) are counted.
size_t ExpectNoTrackGoesBack(const std::vector<Mapped>& out) {
  int64_t last[2] = {0, 0};
  bool seen[2] = {false, false};
  size_t pictures = 0;
  for (const Mapped& m : out) {
    if (m.tag.header) continue;
    const int t = m.tag.track;
    if (seen[t]) {
      const int64_t step = static_cast<int32_t>(m.mapped - static_cast<uint32_t>(last[t]));
      EXPECT_GE(step, 0) << (t == V ? "video" : "audio") << " went back at raw " << m.tag.raw << " arriving "
                         << m.tag.arrival;
      if (t == V && step >= 0 && step < 2000) ++pictures;
    } else if (t == V) {
      ++pictures;
    }
    seen[t] = true;
    last[t] = m.mapped;
  }
  return pictures;
}

// The lies of a live stream at its second 8, one at a time: one video tag
// 3 to 30 s ahead, one audio tag 3 s ahead, 2,000 copies of a tag 80 s
// ahead sent within 4 s beside the true ones. A second after each, picture
// and sound are where their stamps put them, every true tag at its stamp.
TEST(StreamClockTest, NamedLiesCostOnlyThemselves) {
  struct Case {
    std::string name;
    Lie lie;
    // The lying track begins at second 8, its stamps 2 s behind the other
    // track's: the lie comes before its first true tag, or in place of it.
    bool late = false;
    // A first tag inside the first tags' bound is the track's beginning,
    // as in its twin: the first tag true, and a lie stamped behind it
    // told on time after it.
    bool kept = false;
    // A burst's stamps run on this far a tag, 2 ms apart (0: the track's
    // step, ten to twenty times real time).
    double stepMs = 0;
    // The lying track silent this long before second 8, its stamps paused
    // as its arrivals: the lie comes first after the pause.
    int64_t pauseMs = 0;
  };
  std::vector<Case> cases;
  for (int64_t ahead : {3000, 6000, 10000, 14000, 20000, 30000}) {
    cases.push_back({"one video tag " + std::to_string(ahead / 1000) + " s ahead", {V, ahead, 1, false, false}});
  }
  cases.push_back({"one audio tag 3 s ahead", {A, 3000, 1, false, false}});
  cases.push_back({"2,000 copies of a video tag 80 s ahead within 4 s", {V, 80000, 2000, true, true}});
  cases.push_back({"2,000 copies of an audio tag 80 s ahead within 4 s", {A, 80000, 2000, true, true}});
  cases.push_back({"2,000 video tags 80 s ahead on, within 4 s", {V, 80000, 2000, false, true}});
  // Junk from behind, on at the track's step within 4 s, crosses the
  // truth's stamps: a true tag among it lands on its offset.
  cases.push_back({"103 video tags 3,836 ms behind on, within 4 s", {V, -3836, 103, false, true}});
  cases.push_back({"643 video tags 3,836 ms behind on, within 4 s", {V, -3836, 643, false, true}});
  // Junk as slow as this, from just behind, stays on the truth's pace for
  // 0.65 to 2.4 s, longer than a track stranded on a lie's offset waits
  // (faster than 2.3 times real time it crosses it sooner): the truth
  // among it all the while.
  const struct {
    double stepMs;  // 2 ms apart: twice, 1.5 and 1.2 times real time
    int64_t behind;
  } slow[] = {{4.0, 1000}, {3.0, 600}, {2.4, 560}};
  for (const auto& junk : slow) {
    for (StreamClock::Track track : {V, A}) {
      char name[96];
      std::snprintf(name, sizeof name, "2,000 %s tags %lld ms behind on at %.1fx real time",
                    track == V ? "video" : "audio", static_cast<long long>(junk.behind), junk.stepMs / 2);
      cases.push_back({name, {track, -junk.behind, 2000, false, true}, false, false, junk.stepMs});
    }
  }
  for (int64_t size : {3000, 20000, 30000, 80000, 2147483647, -3000, -80000}) {
    cases.push_back({"one video tag " + std::to_string(size) + " ms off before video's first",
                     {V, size, 1, false, true}, true, size > 0 && size <= 20000});
  }
  // The truth after the pause, between the lie's two tags, lands where
  // the track's pace stands, not a step ahead of it.
  cases.push_back({"2 audio tags 1,174 ms behind in a burst, the first after a pause of 4 s",
                   {A, -1174, 2, false, true}, false, false, 0, 4000});
  cases.push_back({"nothing told, video beginning at second 8", {V, 0, 0, false, true}, true});
  cases.push_back({"2,000 video tags 80 s ahead on, within 4 s, before video's first", {V, 80000, 2000, false, true}, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StreamClock::Track lying = c.lie.track;
    std::vector<Tag> stream =
        Live(0, 30000, 500000, 0, [&](StreamClock::Track t, int64_t at) {
          return t == lying && at < 8000 && (c.late || at >= 8000 - c.pauseMs);
        });
    for (Tag& t : stream) t.raw -= c.late && t.track == lying ? 2000 : 0;
    size_t at = 0;
    while (stream[at].track != c.lie.track || stream[at].arrival < 8000) ++at;
    const LiedStream lied = Tell(stream, at, c.lie, c.stepMs > 0 ? c.stepMs : c.lie.track == V ? 40 : 23);
    const std::vector<Mapped> out = MapAll(lied.tags);
    int64_t furthest[2] = {0, 0}, last[2] = {0, 0}, worst = 0;
    size_t off = 0, pictures = 0, truePictures = 0, lies = 0, liesDropped = 0, trueDropped = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const Mapped& m = out[i];
      const int t = m.tag.track;
      lies += lied.lying[i];
      (lied.lying[i] ? liesDropped : trueDropped) += m.repeated;
      if (i > 0 && furthest[t] != 0 && static_cast<int32_t>(m.mapped - static_cast<uint32_t>(furthest[t])) < -qor_media::kReorderMs) {
        EXPECT_TRUE(!lied.lying[i] && m.jumped && t == c.lie.track && m.tag.arrival <= lied.to + 1000)
            << "went back at raw " << m.tag.raw << " arriving " << m.tag.arrival;
      }
      if (furthest[t] == 0 || static_cast<int32_t>(m.mapped - static_cast<uint32_t>(furthest[t])) > 0 || m.jumped) {
        furthest[t] = m.mapped;
      }
      if (lied.lying[i]) continue;
      last[t] = m.offset();
      worst = std::max<int64_t>(worst, std::llabs(last[V] - last[A]));
      if (m.tag.arrival < lied.to + 1000) continue;
      off += m.mapped != m.tag.raw;
      if (t == V) {
        ++truePictures;
        pictures += m.mapped == m.tag.raw;
      }
    }
    std::printf("[stream clock] %s at second 8: mapped video minus audio at most %lld ms off its stamps' (the lie "
                "until %lld ms), from a second after it %zu tags off their stamps, %zu of %zu pictures at theirs; "
                "%zu of %zu lying tags dropped as copies of a lie undone\n",
                c.name.c_str(), static_cast<long long>(worst), static_cast<long long>(lied.to), off, pictures,
                truePictures, liesDropped, lies);
    if (!c.kept) {
      EXPECT_EQ(0u, off);
      EXPECT_EQ(truePictures, pictures);
    }
    EXPECT_EQ(0u, trueDropped);
    // Queued, copies would hold the true tags back in a puller's buffer:
    // only those before the track's first true tag after the lie stay.
    if (c.lie.copies && c.lie.burst) EXPECT_GE(liesDropped * 10, lies * 9);
  }
}

// A track's pace is the least lead its tags kept, and a lie stamped
// behind may land on it while the truth runs above it. Audio's cache at
// join, 1 s sent at once, and a 1 s stall of both tracks 1.5 s later begin
// at the same lead: the pace two bursts touched, kept by no run of tags.
// Video 400 ms late for 5.5 s, then on time again: a pace kept, but the
// truth 400 ms above it, and copies of a tag 600 ms behind in a burst among
// the true tags land on it, each true tag back on the track's stamps.
// Copies of a video tag told on time for 160 s while both tracks' clocks
// gain 1 %: the truth back is on video's pace as far above it as audio
// moved on its own. Each lie costs only itself; its twin with nothing told
// keeps every stamp.
TEST(StreamClockTest, ALieStampedBehindOntoATracksPaceCostsOnlyItself) {
  struct Case {
    std::string name;
    Lie lie;
    std::function<void(Tag&)> deliver;  // when the tags arrive, and stamped
    int64_t at;                         // the lie told from here
    int64_t durationMs = 20000;
    int64_t videoEveryMs = 40;
  };
  const auto bursts = [](Tag& t) {
    if (t.track == A && t.raw - 400000 < 1000) t.arrival = 1000;
    if (t.arrival >= 2500 && t.arrival < 3500) t.arrival = 3500;
  };
  const auto late = [](Tag& t) {
    if (t.track != V || t.arrival < 500 || t.arrival >= 6400) return;
    t.arrival = t.arrival < 6000 ? t.arrival + 400 : 6400;
  };
  const auto gaining = [](Tag& t) { t.raw += (t.raw - 400000) / 100; };
  const std::vector<Case> cases = {
      {"16 copies of an audio tag 950 ms behind on time, after two bursts", {A, -950, 16, true, false}, bursts, 5000},
      {"nothing told, two bursts", {A, 0, 0, false, false}, bursts, 5000},
      {"3 copies of a video tag 600 ms behind in a burst, once the track is on time", {V, -600, 3, true, true}, late,
       7000},
      {"nothing told, video late for 5.5 s", {V, 0, 0, false, false}, late, 7000},
      {"2,000 copies of a video tag 11 s behind on time, both clocks gaining 1 %", {V, -11000, 2000, true, false},
       gaining, 20000, 200000, 80},
      {"nothing told, both clocks gaining 1 %", {V, 0, 0, false, false}, gaining, 20000, 200000, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Tag> stream = Live(0, c.durationMs, 400000, 0, [&](StreamClock::Track t, int64_t at) {
      return t == V && at % c.videoEveryMs != 0;
    });
    for (Tag& t : stream) c.deliver(t);
    size_t at = 0;
    while (stream[at].track != c.lie.track || stream[at].arrival < c.at) ++at;
    // Held where it stood, the track never goes back at all.
    ExpectOnlyItself(stream, at, c.lie, c.lie.track == V ? 40 : 23, true);
  }
}

// A lie that lands where a track stood before it left its trail looks
// like the truth back after a lie. Junk ahead told in the middle of a
// catch-up leaves the truth to come back in the burst, all at one
// arrival. Junk stamped behind on time in video's place breaks, and its
// reference pictures land on where video stood. Each lie costs only
// itself; its twin with nothing told keeps every stamp.
TEST(StreamClockTest, ALieLandingOnAContinuationATrackLeftCostsOnlyItself) {
  struct Case {
    std::string name;
    Lie lie;
    std::vector<std::pair<int64_t, int64_t>> stalls;  // both tracks held from, until
    int64_t at;                                       // the lie told from here
    int64_t stampedFrom = 0;  // from the tag stamped this far into the stream
    // Video at 15 fps in groups of four (or `group`), the reference
    // picture first.
    bool reordered = false;
    // Video's lateness grows by this much a second from its start.
    int64_t videoLaterMs = 0;
    // The first picture of each group after its reference picture comes
    // this much late.
    int64_t reorderedLateMs = 0;
    // Pictures a group, where reordered.
    int64_t group = 4;
  };
  const std::vector<std::pair<int64_t, int64_t>> oneStall = {{6000, 9000}};
  const std::vector<Case> cases = {
      {"82 audio tags 9,921 ms ahead in a burst, 1.4 s into a catch-up", {A, 9921, 82, false, true}, oneStall, 9000,
       7400},
      {"nothing told, one catch-up", {A, 0, 0, false, true}, oneStall, 9000},
      // Fresh from the lie's break, its reference pictures run on from its
      // own stamps, a reordered picture ahead, where they land on video's
      // earlier continuation.
      {"100 video tags 1,065 ms behind on time, in groups of four", {V, -1065, 100, false, false}, {}, 8000, 0, true},
      {"nothing told, video in groups of four", {V, 0, 0, false, false}, {}, 8000, 0, true},
      // Told on time from the first picture reordered behind a reference
      // picture (each group's first comes 60 ms late), a lie 510 to 577 ms
      // behind breaks; its next reference picture lands 183 to 250 ms below
      // video's pace, not on it (within 100 ms of it only a lie of less
      // than 430 ms lands). The truth back after three lying pictures, its
      // own reference picture next, stands above the pace.
      {"34 video tags 529 ms behind on time, in groups of four", {V, -529, 34, false, false}, {}, 8001, 0, true, 0, 60},
      {"34 video tags 577 ms behind on time, in groups of four", {V, -577, 34, false, false}, {}, 8001, 0, true, 0, 60},
      {"34 video tags 510 ms behind on time, in groups of four", {V, -510, 34, false, false}, {}, 8001, 0, true, 0, 60},
      {"3 video tags 500 ms behind on time, in groups of four", {V, -500, 3, false, false}, {}, 8001, 0, true, 0, 60},
      {"nothing told, video in groups of four, late", {V, 0, 0, false, false}, {}, 8001, 0, true, 0, 60},
      // A lie ahead whose lead the growing lateness eats: the truth back
      // breaks from it by the lie's step, and its own reference pictures
      // run on from that break back to where video stood.
      {"20 video tags 640 ms ahead on time, in groups of four, video's lateness growing",
       {V, 640, 20, false, false}, {}, 8120, 0, true, 250},
      {"nothing told, video in groups of four, its lateness growing", {V, 0, 0, false, false}, {}, 8120, 0, true, 250},
      // Junk stamped behind in a burst ends on the truth's stamps, and the
      // truth after it runs on from the junk's offset. Video's lateness
      // grows, so its pictures reordered behind land below its pace by
      // more than their reorder; the reference pictures between keep it,
      // and the truth goes back there within a second. A lie on time has
      // its own reordered pictures too, and they land further below.
      {"30 video tags 1,100 ms behind in a burst, in groups of three, video's lateness growing",
       {V, -1100, 30, false, true}, {}, 8000, 0, true, 100, 0, 3},
      {"34 video tags 500 ms behind on time, in groups of three, video's lateness growing",
       {V, -500, 34, false, false}, {}, 8000, 0, true, 100, 0, 3},
      {"nothing told, video in groups of three, its lateness growing", {V, 0, 0, false, false}, {}, 8000, 0, true,
       100, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Tag> stream =
        Live(0, 20000, 400000, 0, [&](StreamClock::Track t, int64_t) { return c.reordered && t == V; });
    if (c.reordered) {
      for (int64_t i = 0; i * 200 < 20000 * 3; ++i) {
        const int64_t shown = i % c.group == 0 ? i + c.group - 1 : i - 1;
        const int64_t late = i % c.group == 1 ? c.reorderedLateMs : 0;
        stream.push_back({V, static_cast<uint32_t>(400000 + shown * 200 / 3), i * 200 / 3 + late});
      }
    }
    for (Tag& t : stream) {
      if (t.track == V) t.arrival += t.arrival * c.videoLaterMs / 1000;
    }
    std::stable_sort(stream.begin(), stream.end(), [](const Tag& a, const Tag& b) { return a.arrival < b.arrival; });
    for (Tag& t : stream) {
      for (const auto& [from, until] : c.stalls) {
        if (t.arrival >= from && t.arrival < until) t.arrival = until;
      }
    }
    size_t at = 0;
    while (stream[at].track != c.lie.track || stream[at].arrival < c.at ||
           static_cast<int64_t>(stream[at].raw - 400000) < c.stampedFrom) {
      ++at;
    }
    ExpectOnlyItself(stream, at, c.lie, c.lie.track == V ? 40 : 23);
  }
}

// A busy server holds both tracks 3 s, then sends what it held at once; a
// lie told in that catch-up runs ahead of real time from behind as the
// truth does, and is taken at first. Once the truth has kept pace on the
// track's earlier offset for the window it is undone: the track goes back
// there once, and the tracks are where their stamps put them. Junk stamped
// behind, told while the track still climbs back to its pace, never takes
// it back: only the truth does. The honest twins, the same catch-up with
// nothing told or with both tracks stamped anew by a publisher that
// restarts, go back nowhere.
TEST(StreamClockTest, ALieToldWhileABusyServerCatchesUpIsUndoneOnceTheTruthKeepsPace) {
  struct Case {
    std::string name;
    Lie lie;
    bool restart;  // both tracks stamped anew from the catch-up on
    int64_t into = 0;  // told from the caught-up tag stamped this far into the stall
    // Told this long before the stall, held by it with the truth.
    int64_t beforeMs = 0;
  };
  const std::vector<Case> cases = {
      {"200 video tags 3 s ahead", {V, 3000, 200, false, true}, false},
      {"1,000 audio tags 500 ms ahead on, from 1 s before the stall", {A, 500, 1000, false, true}, false, 0, 1000},
      {"150 copies of a video tag 10 s ahead, the first before what was held", {V, 10000, 150, true, true}, false},
      {"2,000 video tags 80 s ahead", {V, 80000, 2000, false, true}, false},
      {"2,000 audio tags 3 s ahead", {A, 3000, 2000, false, true}, false},
      {"100 copies of a video tag 20 s ahead", {V, 20000, 100, true, true}, false},
      // Junk from behind told in the middle of the catch-up, while the
      // track climbs back to its pace from below.
      {"72 video tags 711 ms behind, 1.5 s into it", {V, -711, 72, false, true}, false, 1500},
      {"643 video tags 1,658 ms behind, 2.5 s into it", {V, -1658, 643, false, true}, false, 2500},
      {"11 audio tags 622 ms behind, 1.5 s into it", {A, -622, 11, false, true}, false, 1500},
      {"200 audio tags 1,003 ms behind, 2.5 s into it", {A, -1003, 200, false, true}, false, 2500},
      {"200 audio tags 1,003 ms behind, from its start", {A, -1003, 200, false, true}, false},
      // Copies of one tag ahead in the middle of the catch-up: the truth
      // after the first is held where the copy took the track, and the
      // copies after it go back to no continuation.
      {"2 copies of an audio tag 876 ms ahead, 1.5 s into it", {A, 876, 2, true, true}, false, 1500},
      {"14 copies of an audio tag 621 ms ahead, 2 s into it", {A, 621, 14, true, true}, false, 2000},
      {"nothing told", {V, 0, 0, false, true}, false},
      {"a publisher restarting at the catch-up", {V, 0, 0, false, true}, true},
  };
  const int64_t kStallEnd = 9000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Tag> stream = Live(0, 30000, 400000);
    auto stall = [&](std::vector<Tag>& tags) {
      for (Tag& t : tags) {
        if (t.arrival >= 6000 && t.arrival < kStallEnd) t.arrival = kStallEnd;
      }
    };
    if (c.beforeMs == 0) stall(stream);
    for (Tag& t : stream) {
      if (c.restart && t.arrival >= kStallEnd) t.raw -= 400000 + 7000;
    }
    const int64_t from = c.beforeMs == 0 ? kStallEnd : 6000 - c.beforeMs;
    size_t at = 0;
    while (stream[at].track != c.lie.track || stream[at].arrival < from ||
           (c.into > 0 && static_cast<int64_t>(stream[at].raw - 400000) < 6000 + c.into)) {
      ++at;
    }
    LiedStream lied = c.lie.tags > 0 ? Tell(stream, at, c.lie, c.lie.track == V ? 40 : 23)
                                     : LiedStream{stream, std::vector<bool>(stream.size(), false), kStallEnd,
                                                  kStallEnd};
    if (c.beforeMs > 0) {
      stall(lied.tags);
      lied.to = std::max(lied.to, kStallEnd);
    }
    const std::vector<Mapped> out = MapAll(lied.tags);
    // Due: the window after the catch-up and the lie, and a second.
    const int64_t due = std::max(kStallEnd, lied.to) + qor_media::kLaterUndoMs + 1000;
    int64_t furthest[2] = {0, 0}, last[2] = {0, 0}, apart = 0;
    bool begun[2] = {false, false}, after[2] = {false, false};
    size_t undos = 0, wrong = 0, jumps = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const Mapped& m = out[i];
      const int t = m.tag.track;
      jumps += m.jumped || m.repeated;
      const int64_t step = static_cast<int32_t>(m.mapped - static_cast<uint32_t>(furthest[t]));
      if (begun[t] && step < -qor_media::kReorderMs) {
        (!lied.lying[i] && m.jumped && t == c.lie.track && m.tag.arrival <= due ? undos : wrong) += 1;
      }
      if (!begun[t] || step > 0 || m.jumped) furthest[t] = m.mapped;
      begun[t] = true;
      if (lied.lying[i] || m.tag.arrival < due) continue;
      last[t] = m.offset();
      after[t] = true;
      if (after[0] && after[1]) apart = std::max<int64_t>(apart, std::llabs(last[V] - last[A]));
    }
    std::printf("[stream clock] after a 3 s stall, %s: tracks %lld ms from their stamps' relation from %lld ms on, "
                "%zu undone, %zu gone back otherwise, %zu discontinuities\n",
                c.name.c_str(), static_cast<long long>(apart), static_cast<long long>(due), undos, wrong, jumps);
    EXPECT_LE(apart, 100);
    EXPECT_EQ(0u, wrong);
    if (c.lie.tags == 0) {
      EXPECT_EQ(0u, undos);
      if (!c.restart) EXPECT_EQ(0u, jumps);
    }
  }
}

// A busy server's catch-up brings a track's stamps at once, so a lie told
// on time among them steps the track ahead of its pace by no more than
// the late tags it follows; held on long after the catch-up, it is undone
// by the truth after it. A pause of the track that the catch-up brings at
// once steps it alike, but leaves its pace where it was: a lie stamped
// behind by the pause's size long after is no truth coming back from it.
// Each lie costs only itself; the honest twins keep every stamp.
TEST(StreamClockTest, AStepAmongAStallsLateTagsIsUndoneWhereItLiftedTheTracksPace) {
  struct Case {
    std::string name;
    Lie lie;
    int64_t from;  // told from the tag of the lying track stamped here
    bool pause;    // video pauses 700 ms inside the stall
  };
  const std::vector<Case> cases = {
      {"300 video tags 700 ms ahead on time, 1.5 s into the catch-up", {V, 700, 300, false, false}, 7500, false},
      {"500 audio tags 1,100 ms ahead on time, 2 s into the catch-up", {A, 1100, 500, false, false}, 8000, false},
      // The least lie: its step lifts the pace just past the truth's own
      // spread above it.
      {"200 video tags 500 ms ahead on time, 1 s into the catch-up", {V, 500, 200, false, false}, 7000, false},
      {"100 video tags 700 ms behind on time at second 20, after a pause inside the stall",
       {V, -700, 100, false, false}, 20000, true},
      {"100 copies of a video tag 700 ms behind at second 20, after a pause inside the stall",
       {V, -700, 100, true, false}, 20000, true},
      {"nothing told, a pause inside the stall", {V, 0, 0, false, false}, 20000, true},
      {"nothing told", {V, 0, 0, false, false}, 20000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto paused = [&](StreamClock::Track t, int64_t at) { return c.pause && t == V && at >= 7000 && at < 7700; };
    std::vector<Tag> stream = Live(0, 40000, 600000, 0, paused);
    for (Tag& t : stream) {
      if (t.arrival >= 6000 && t.arrival < 9000) t.arrival = 9000;
    }
    size_t at = 0;
    while (stream[at].track != c.lie.track || static_cast<int64_t>(stream[at].raw - 600000) < c.from) ++at;
    ExpectOnlyItself(stream, at, c.lie, c.lie.track == V ? 40 : 23);
  }
}

// A lie told on a stream that `shape` gives its features, from the lying
// track's first tag arriving at `from`.
struct ShapedLie {
  std::string name;
  Lie lie;
  int64_t from;
  std::function<void(HonestStream&)> shape;
  int64_t into = 0;  // from the tag stamped this far after that first one
  uint32_t seed = 1;  // of the jitter the stream's tags arrive with
};

// A 45 s stream of 15 pictures a second, its audio frames `audioStepMs`
// apart, joined at `joinMs`: the base the shaped fixtures draw on.
HonestStream ShapedStream(uint32_t base, double audioStepMs, int64_t joinMs) {
  HonestStream s;
  s.base = base;
  s.stepMs[V] = 1000.0 / 15;
  s.stepMs[A] = audioStepMs;
  s.durationMs = 45000;
  s.joinMs = joinMs;
  s.jitterMs = 30;
  return s;
}

// `lie` told on the stream `s` generates, from the lying track's first
// tag arriving at `from` (or the tag stamped `into` after it), judged as a
// generated row is; with no tags, the honest twin keeps every stamp. A tag
// `stray` adds to the lied stream may go back alone.
void ExpectShapedLieCostsOnlyItself(const HonestStream& s, const Lie& lie, int64_t from,
                                    const std::function<void(LiedStream&)>& stray = nullptr, int64_t into = 0,
                                    uint32_t seed = 1) {
  std::mt19937 random(seed);
  const std::vector<Tag> stream = Generate(s, random);
  size_t at = 0;
  while (stream[at].track != lie.track || stream[at].arrival < from) ++at;
  const uint32_t first = stream[at].raw;
  while (stream[at].track != lie.track || static_cast<int32_t>(stream[at].raw - first) < into) ++at;
  if (lie.tags == 0) {
    ExpectOnlyItself(stream, at, lie, s.stepMs[lie.track]);
    return;
  }
  LiedStream lied = Tell(stream, at, lie, s.stepMs[lie.track]);
  if (stray) stray(lied);
  const Judged j = Judge(s, lied, lie.track, MapAll(lied.tags));
  EXPECT_TRUE(j.measured);
  EXPECT_LE(j.apart, 100);
  if (!stray) EXPECT_EQ("", j.wrong);
  EXPECT_EQ(0u, j.changedBefore);
  EXPECT_EQ(0u, j.trueDropped);
}

// Each of `cases` told on a stream `ShapedStream(base, audioStepMs,
// joinMs)` that its shape gives its features.
void ExpectShapedLiesCostOnlyThemselves(const std::vector<ShapedLie>& cases, uint32_t base, double audioStepMs,
                                        int64_t joinMs) {
  for (const ShapedLie& c : cases) {
    SCOPED_TRACE(c.name);
    HonestStream s = ShapedStream(base, audioStepMs, joinMs);
    c.shape(s);
    ExpectShapedLieCostsOnlyItself(s, c.lie, c.from, nullptr, c.into, c.seed);
  }
}

// A lie told across a busy server's stall, while the other track's
// lateness grows or the other track pauses late in its own catch-up: the
// other track's lead then is no longer the one it had before the lie, and
// the truth back on its old offset is still undone a second after the
// window the catch-up needs. So is junk from just ahead, taken for the
// track's continuation, told right after a stall: neither the junk's lead
// nor the catch-up's late tags are where the truth keeps pace. So is a lie
// stamped behind right after the second of two stalls, where their late
// tags, each within a tolerance of the pace, would have dragged it; and
// junk ahead in a burst across two stalls, whose own breaks leave trails
// far above the pace, is never returned to. The honest twins keep every
// stamp.
TEST(StreamClockTest, ALieAcrossAStallWhileTheOtherTracksLeadMovesCostsOnlyItself) {
  using Case = ShapedLie;
  // Audio's lateness grows by 4.9 s over 19 s; both tracks stall 1.4 s.
  const auto audioLater = [](HonestStream& s) {
    s.growMs[A] = 4900;
    s.growFromMs = 13700;
    s.growOverMs = 18750;
    s.stalls.push_back({2, 18200, 1400});
  };
  // Video 3.9 s late on the wire; both tracks stall 2.2 s and pause 8 s
  // soon after, audio's catch-up cut short by its pause.
  const auto bothPause = [](HonestStream& s) {
    s.lateMs[V] = 3900;
    s.stalls.push_back({2, 17250, 2200});
    s.pauses.push_back({2, 18200, 8000});
  };
  // Audio 1.5 s late on the wire, video's cache at join 7.3 s; three
  // stalls of both tracks, the last ending 600 ms before the lie.
  const auto justAfter = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.stepMs[A] = 21.333;
    s.lateMs[A] = 1547;
    s.joinMs = 308;
    s.cacheMs[A] = 371;
    s.cacheMs[V] = 7340;
    s.jitterMs = 39;
    s.stalls.push_back({2, 5240, 1916});
    s.stalls.push_back({2, 11989, 1385});
    s.stalls.push_back({2, 14006, 2790});
  };
  // Video 5 s late on the wire, its cache at join 8.5 s; two stalls of
  // both tracks 1.2 s apart, whose late tags each came within a tolerance
  // of the pace.
  const auto twoStalls = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.lateMs[V] = 5000;
    s.joinMs = 2200;
    s.cacheMs[V] = 8500;
    s.stalls.push_back({2, 5850, 1130});
    s.stalls.push_back({2, 7080, 2070});
  };
  // Video 2.9 s late on the wire; two stalls of both tracks inside a
  // burst of junk, whose own breaks leave trails far above the pace.
  const auto burstStalls = [](HonestStream& s) {
    s.lateMs[V] = 2938;
    s.stalls.push_back({2, 26000, 1500});
    s.stalls.push_back({2, 28500, 1000});
  };
  const std::vector<Case> cases = {
      {"2,000 audio tags 1,199 s ahead in a burst across two stalls", {A, 1199262, 2000, false, true}, 25600,
       burstStalls},
      {"2,000 audio tags 800 ms ahead in a burst across two stalls", {A, 800, 2000, false, true}, 25600,
       burstStalls},
      {"nothing told, two stalls, video late", {A, 0, 0, false, false}, 25600, burstStalls},
      {"60 video tags 694 ms back on time, right after the second of two stalls", {V, -694, 60, false, false},
       9460, twoStalls},
      {"60 video tags 694 ms back in a burst, right after the second of two stalls", {V, -694, 60, false, true},
       9460, twoStalls},
      {"nothing told, two stalls", {V, 0, 0, false, false}, 9460, twoStalls},
      {"2,000 video tags 43 s ahead in a burst, audio growing later", {V, 43330, 2000, false, true}, 15500,
       audioLater},
      {"23 video tags 575 ms ahead in a burst, 600 ms after a stall", {V, 575, 23, false, true}, 17387, justAfter},
      {"nothing told, a stall", {V, 0, 0, false, false}, 17400, justAfter},
      {"2,000 video tags 2^31 ms ahead in a burst, both pausing after the stall",
       {V, int64_t{1} << 31, 2000, false, true}, 14100, bothPause},
      {"nothing told, audio growing later", {V, 0, 0, false, false}, 15500, audioLater},
      {"nothing told, both pausing after the stall", {V, 0, 0, false, false}, 14100, bothPause},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 900000, 1024 * 1000.0 / 44100, 3000);
}

// A lie ahead told on time that runs into a busy server's stall ends among
// its late tags, and the truth after it comes in the same catch-up, back by
// the lie's step: undone there and then. The track's pace no longer shows
// where the truth keeps pace after the catch-up: a late track's first second
// kept it, or a clock gaining 1 % moved the truth off it over a long lie.
// The catch-up's own climb is no step: junk stamped behind among the late
// tags costs only itself. The honest twins keep every stamp.
TEST(StreamClockTest, TheTruthBackByALiesStepInTheStallItRanIntoUndoesIt) {
  using Case = ShapedLie;
  // Audio begins 4.5 s in; both tracks stall 3 s at second 20.
  const auto lateAudio = [](HonestStream& s) {
    s.startMs[A] = 4500;
    s.stalls.push_back({2, 20000, 3000});
  };
  // Video's clock gains 1 %; both tracks stall 2 s at second 55.
  const auto gaining = [](HonestStream& s) {
    s.durationMs = 70000;
    s.drift[V] = 0.01;
    s.stalls.push_back({2, 55000, 2000});
  };
  const std::vector<Case> cases = {
      {"680 audio tags 1,809 ms ahead on time, from 1 s after audio began into a stall", {A, 1809, 680, false, false},
       5500, lateAudio},
      {"800 video tags 1,173 ms ahead on time over 53 s into a stall, video's clock gaining",
       {V, 1173, 800, false, false}, 2000, gaining},
      {"80 video tags 1,173 ms back in a burst among a stall's late tags, video's clock gaining",
       {V, -1173, 80, false, true}, 57000, gaining},
      {"nothing told, audio beginning late", {A, 0, 0, false, false}, 5500, lateAudio},
      {"nothing told, video's clock gaining", {V, 0, 0, false, false}, 2000, gaining},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 700000, 1024 * 1000.0 / 44100, 0);
}

// A lie ahead told on time as a track's first tags after a pause steps it
// off its trail, and the truth after the lie comes back later than the
// trail would stand by now, by what the track's lateness grew over the
// pause: it returns to the trail all the same. A track's first tag after a
// cache at join that ended on a pause, or after a stall that ran into a
// pause, steps it off its trail too, but no lie told on time does that: junk
// stamped behind onto that trail long after costs only itself. The honest
// twins keep every stamp.
TEST(StreamClockTest, TheTruthAfterALieThatEndedAPauseRejoinsItsTrailHoweverLaterItGrew) {
  using Case = ShapedLie;
  // Video pauses 3 s at second 10 while its lateness grows by 2.1 s.
  const auto laterOverPause = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.growMs[V] = 2100;
    s.growFromMs = 9500;
    s.growOverMs = 3000;
    s.pauses.push_back({V, 10000, 3000});
  };
  // Video's cache at join, 5 s, ends on a pause of video 2 s long.
  const auto cacheEndsOnPause = [](HonestStream& s) {
    s.joinMs = 12000;
    s.cacheMs[V] = 5000;
    s.pauses.push_back({V, 11000, 2000});
  };
  // The same pause, video's lateness steady.
  const auto pauseOnly = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.pauses.push_back({V, 10000, 3000});
  };
  // Both tracks stall 2 s into a pause of video 3 s long: video's first
  // tag after the pause is on time again, above the stall's late tags.
  const auto stallIntoPause = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.stalls.push_back({2, 9000, 2000});
    s.pauses.push_back({V, 10500, 3000});
  };
  const std::vector<Case> cases = {
      {"28 video tags 10,490 ms ahead on time, as video's first after a pause", {V, 10490, 28, false, false}, 12000,
       laterOverPause},
      {"28 video tags 10,490 ms ahead on time, as video's first after a pause, its lateness steady",
       {V, 10490, 28, false, false}, 12000, pauseOnly},
      {"100 video tags 4 s back on time, after a stall that ran into a pause", {V, -4000, 100, false, false}, 18000,
       stallIntoPause},
      {"100 video tags 5 s back on time, after a cache that ended on a pause", {V, -5000, 100, false, false}, 20000,
       cacheEndsOnPause},
      {"nothing told, video later over a pause", {V, 0, 0, false, false}, 12000, laterOverPause},
      {"nothing told, a cache that ended on a pause", {V, 0, 0, false, false}, 20000, cacheEndsOnPause},
      {"nothing told, a stall that ran into a pause", {V, 0, 0, false, false}, 18000, stallIntoPause},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 800000, 1024 * 1000.0 / 48000, 0);
}

// A busy server's late tags that end on a pause of their track leave it
// late until its first tag after the silence, on time again, where the
// stall found it: a step no lie told on time takes, so a lie stamped behind
// by its size long after undoes nothing and costs only itself, on time or in
// a burst, and so where the track grew later over the stall. A lie ahead told
// as that first tag lands above where the stall found the track, and the
// truth after it still undoes it. The honest twins keep every stamp.
TEST(StreamClockTest, ALieLongAfterAStallThatEndedOnAPauseCostsOnlyItself) {
  using Case = ShapedLie;
  // Joined at second 7 with 7 s of audio at once; both tracks stall 3 s at
  // second 8.3, audio pausing 2 s from second 10.3: its late tags end 1 s
  // late, and the next comes on time at 12.3.
  const auto stallEndsOnPause = [](HonestStream& s) {
    s.cacheMs[A] = 10000;
    s.stalls.push_back({2, 8300, 3000});
    s.pauses.push_back({A, 10300, 2000});
  };
  // The same, audio's lateness growing by 300 ms over the stall.
  const auto laterOverStall = [](HonestStream& s) {
    s.cacheMs[A] = 10000;
    s.stalls.push_back({2, 8300, 3000});
    s.pauses.push_back({A, 10300, 2000});
    s.growMs[A] = 300;
    s.growFromMs = 8300;
    s.growOverMs = 3000;
  };
  const std::vector<Case> cases = {
      {"800 audio tags 1,100 ms back on time, 13 s after a stall that ended on a pause", {A, -1100, 800, false, false},
       25000, stallEndsOnPause},
      {"300 audio tags 1,000 ms back in a burst, 13 s after a stall that ended on a pause",
       {A, -1000, 300, false, true}, 25000, stallEndsOnPause},
      {"800 audio tags 700 ms back on time, 13 s after a stall that ended on a pause, audio later",
       {A, -700, 800, false, false}, 25000, laterOverStall},
      {"3 copies of an audio tag 1,000 ms back in a burst, right after a stall that ended on a pause",
       {A, -1000, 3, true, true}, 13000, stallEndsOnPause},
      {"300 audio tags 1,000 ms back on time, right after a stall that ended on a pause",
       {A, -1000, 300, false, false}, 13000, stallEndsOnPause},
      {"30 audio tags 500 ms ahead on time, as audio's first after a stall that ended on a pause",
       {A, 500, 30, false, false}, 12000, stallEndsOnPause},
      {"30 audio tags 500 ms ahead on time, as audio's first after a stall that ended on a pause, audio later",
       {A, 500, 30, false, false}, 12000, laterOverStall},
      {"nothing told, a stall that ended on a pause", {A, 0, 0, false, false}, 12000, stallEndsOnPause},
      {"nothing told, audio later over a stall that ended on a pause", {A, 0, 0, false, false}, 12000,
       laterOverStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 3100000, 1024 * 1000.0 / 44100, 7000);
}

// Lies stamped behind after a stall whose late tags ended on a pause of
// their track, on the generated tables' rows they were drawn in (each
// pulled again later): each costs only itself, and its honest twin (the
// same stream, nothing told) keeps every stamp.
TEST(StreamClockTest, LiesAfterAStallThatEndedOnAPauseOnTheRowsTheyWereDrawnInCostOnlyThemselves) {
  const std::vector<std::pair<uint32_t, int>> rows = {
      // 7 audio tags 879 ms back on time, 13 s after the stall.
      {1535, 724},
      // 882 audio tags 1,134 ms back on time, 25 s after the stall.
      {1890, 579},
      // 3 copies of an audio tag 913 ms back in a burst, landing on the
      // stall's late trail 800 ms after the track left it.
      {2594, 673},
  };
  for (const auto& [seed, row] : rows) {
    const TableRow r = RowOfTable(seed, row);
    SCOPED_TRACE(DescribeLie(r.lie));
    const double stepMs = r.s.stepMs[r.lie.track];
    const LiedStream lied = Tell(r.stream, r.at, r.lie, stepMs);
    const Judged j = Judge(r.s, lied, r.lie.track, MapAll(lied.tags));
    ExpectUndone(j);
    // Pulled again mid-stream, the twin's stamps start anew with the
    // connection: each kept as it came.
    size_t changed = 0;
    for (const Mapped& m : MapAll(r.stream)) changed += m.mapped != m.tag.raw || m.jumped || m.repeated;
    EXPECT_EQ(0u, changed);
  }
}

// A lie ahead told on time among reordered pictures steps the track from a
// reference picture and may end on one: the truth after it goes back by the
// lie's size, which those pictures put up to a reordered picture off the
// step. Where it lands back on the pace the track kept before the step, it
// undoes the lie, however short that pace was (a late track's first second,
// which the lie's own pace replaced). The honest twins keep every stamp.
TEST(StreamClockTest, TheTruthBackOntoItsPaceAmongReorderedPicturesUndoesALieAhead) {
  using Case = ShapedLie;
  // Video 4.9 s late on the wire, 24 pictures a second in groups of four.
  const auto lateVideo = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 24;
    s.bFrames = 3;
    s.lateMs[V] = 4888;
  };
  // The same, its pictures in decoding order.
  const auto lateVideoInOrder = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 24;
    s.lateMs[V] = 4888;
  };
  const std::vector<Case> cases = {
      {"236 video tags 12,934 ms ahead on time, 1 s after video began", {V, 12934, 236, false, false}, 5900,
       lateVideo},
      {"236 video tags 12,934 ms ahead on time, 1 s after video began, in order", {V, 12934, 236, false, false},
       5900, lateVideoInOrder},
      {"nothing told, video late among reordered pictures", {V, 0, 0, false, false}, 5900, lateVideo},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 600000, 20.0, 700);
}

// A stall's late tags come at once and climb back from where the stall
// left the track, off its trail. A lie stamped behind in a burst among
// them lands on the continuation the climb left, and is no truth coming
// back to it: it costs only itself. The truth after a lie ahead in a burst
// among them, junk or copies, up to as far as a stall holds the track,
// still comes back. The honest twins keep every stamp.
TEST(StreamClockTest, ALieStampedBehindAmongAStallsLateTagsCostsOnlyItself) {
  using Case = ShapedLie;
  // Video 5 s late on the wire, 30 pictures a second reordered; three
  // stalls of both tracks, the last caught up at second 14.9.
  const auto lateVideo = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.bFrames = 3;
    s.lateMs[V] = 5000;
    s.joinMs = 8728;
    s.jitterMs = 53;
    s.stalls = {{2, 8186, 2266}, {2, 9040, 3000}, {2, 12606, 2295}};
  };
  // Audio 3.2 s late on the wire, caches at join of 4.7 s and 7.3 s; a
  // stall of both tracks caught up at second 9.4.
  const auto lateAudio = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.stepMs[A] = 1024 * 1000.0 / 44100;
    s.lateMs[A] = 3189;
    s.joinMs = 6983;
    s.cacheMs[A] = 4742;
    s.cacheMs[V] = 7318;
    s.jitterMs = 2;
    s.stalls = {{2, 8758, 608}};
  };
  const std::vector<Case> cases = {
      {"30 video tags 500 ms behind in a burst among a stall's late tags", {V, -500, 30, false, true}, 14951,
       lateVideo},
      {"44 audio tags 500 ms behind in a burst among a stall's late tags", {A, -500, 44, false, true}, 9367,
       lateAudio},
      {"20 video tags 1 s ahead in a burst among a stall's late tags", {V, 1000, 20, false, true}, 14951, lateVideo},
      {"68 copies of a video tag 3.7 s ahead in a burst among a stall's late tags", {V, 3700, 68, true, true}, 14951,
       lateVideo},
      {"8 audio tags 2.1 s ahead in a burst among a stall's late tags", {A, 2100, 8, false, true}, 9367, lateAudio},
      {"nothing told, video late", {V, 0, 0, false, false}, 14951, lateVideo},
      {"nothing told, audio late", {A, 0, 0, false, false}, 9367, lateAudio},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1142446058, 20.0, 3000);
}

// A track that begins in a stall's catch-up: its first tag is the latest,
// and its tags climb from there at once to where its truth stands. A lie
// stamped behind told among them lands between, near that first tag, and
// is no truth back on its pace: it costs only itself, however long the
// climb a stall holds. Junk in a burst from a track's first tag on, past
// that climb or stepping off the first, goes back to no pace either; and
// where the track began on time, before the stall, its pace was kept apart
// as ever. The honest twins keep every stamp.
TEST(StreamClockTest, ALieBehindAmongTheCatchUpATrackBeganInCostsOnlyItself) {
  using Case = ShapedLie;
  // Video 1.9 s late on the wire, reordered, paused until second 8 of its
  // stamps; a stall of both tracks caught up at second 11.5, which brings
  // video's first 1.6 s at once.
  const auto begunInStall = [](HonestStream& s) {
    s.bFrames = 3;
    s.lateMs[V] = 1882;
    s.pauses = {{V, 0, 8000}};
    s.stalls = {{2, 9500, 2000}};
  };
  // The longest stall, caught up at second 11.7, brings video's first
  // 2.8 s at once.
  const auto longestStall = [](HonestStream& s) {
    s.bFrames = 3;
    s.lateMs[V] = 1882;
    s.pauses = {{V, 0, 7000}};
    s.stalls = {{2, 8700, 3000}};
  };
  // Video on time from its start, the same stall after 1.5 s of it.
  const auto begunBefore = [](HonestStream& s) {
    s.bFrames = 3;
    s.lateMs[V] = 1882;
    s.pauses = {{V, 0, 6100}};
    s.stalls = {{2, 9500, 2000}};
  };
  const std::vector<Case> cases = {
      {"116 video tags 1.4 s behind among the late tags video began with", {V, -1400, 116, false, false}, 11500,
       begunInStall, 1000},
      {"116 video tags 1.8 s behind, on time right after them", {V, -1800, 116, false, false}, 11560, begunInStall},
      {"the least lie, 30 video tags 500 ms behind, among them", {V, -500, 30, false, false}, 11500, begunInStall,
       1000},
      {"200 video tags 1 s behind in a burst from video's first tag on", {V, -1000, 200, false, true}, 11500,
       begunInStall},
      // Junk climbing no higher than a stall holds, from a track's first
      // tag on: its first steps back from it, no climb of the truth's.
      {"30 video tags 500 ms behind in a burst from video's first tag on", {V, -500, 30, false, true}, 8030,
       begunBefore},
      {"60 video tags 2.5 s behind among the late tags of the longest stall", {V, -2500, 60, false, false}, 11700,
       longestStall, 2000},
      {"116 video tags 1.8 s behind, on time after the catch-up, video begun before it", {V, -1800, 116, false, false},
       11560, begunBefore},
      {"nothing told, video begun in the stall", {V, 0, 0, false, false}, 11500, begunInStall},
      {"nothing told, the longest stall", {V, 0, 0, false, false}, 11700, longestStall},
      {"nothing told, video begun before the stall", {V, 0, 0, false, false}, 11500, begunBefore},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 3461468137, 1024 * 1000.0 / 48000, 8000);
}

// Junk ahead in a burst across a stall, re-based as the catch-up comes,
// begins a pace of its own there at once; the truth back breaks from it,
// and the junk's next tag is no truth back on that pace: a pace begun
// fresh from a break, in place of one the track kept apart, is the
// break's own until its tags keep it apart too. The same lie told on time,
// whose tags come apart, is undone as before; the honest twin keeps every
// stamp.
TEST(StreamClockTest, JunkReBasedInACatchUpBeginsNoPaceToReturnTo) {
  using Case = ShapedLie;
  // Video 5 s late, both tracks cached 10 s at join; a stall of both
  // caught up at second 18.7.
  const auto acrossStall = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.stepMs[A] = 20;
    s.lateMs[V] = 5000;
    s.cacheMs[A] = s.cacheMs[V] = 10000;
    s.joinMs = 4159;
    s.stalls = {{2, 15970, 2720}};
  };
  const std::vector<Case> cases = {
      {"1,757 video tags 918 ms ahead in a burst across a stall", {V, 918, 1757, false, true}, 15248, acrossStall},
      {"100 video tags 918 ms ahead on time into the stall", {V, 918, 100, false, false}, 15248, acrossStall},
      {"nothing told, a stall after the caches", {V, 0, 0, false, false}, 15248, acrossStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 315621615, 20.0, 4159);
}

// Junk stamped behind told on time from a stall's late tags on, which the
// break re-bases onto the track's pace: the truth after it keeps that
// pace, not the lead of the late tag the break left (deep in the
// catch-up), nor the pace moved by as far as the other track grew later
// on its own; the junk lands there, and is no truth back. The honest
// twins keep every stamp.
TEST(StreamClockTest, JunkBehindFromAStallsLateTagsOnIsNoTruthBack) {
  using Case = ShapedLie;
  // Audio 1.1 s later over 4 s from second 6.9; three stalls of both
  // tracks, the first caught up at second 7.9.
  const auto audioLater = [](HonestStream& s) {
    s.base = 1643919472;
    s.stepMs[V] = 40;
    s.stepMs[A] = 23.22;
    s.durationMs = 30000;
    s.joinMs = 3181;
    s.jitterMs = 17;
    s.growMs[A] = 1070;
    s.growFromMs = 6936;
    s.growOverMs = 3916;
    s.pauses = {{A, 12271, 2764}};
    s.stalls = {{2, 5877, 1978}, {2, 9173, 1353}, {2, 11069, 1525}};
  };
  // Three stalls of both tracks, the last 3 s caught up at second 50.1.
  const auto longStall = [](HonestStream& s) {
    s.base = 3423642418;
    s.stepMs[V] = 40;
    s.stepMs[A] = 21.333;
    s.durationMs = 70000;
    s.joinMs = 349;
    s.jitterMs = 16;
    s.pauses = {{V, 35123, 8000}};
    s.stalls = {{2, 11242, 651}, {2, 32234, 392}, {2, 47123, 3000}};
  };
  // Audio 3 s later over 17 s from second 7.7, video beginning 4.6 s into
  // the stream; three pictures reordered; the lie right after a stall.
  const auto audioMuchLater = [](HonestStream& s) {
    s.base = 422710717;
    s.stepMs[V] = 1000.0 / 24;
    s.stepMs[A] = 21.333;
    s.bFrames = 3;
    s.durationMs = 47000;
    s.joinMs = 6672;
    s.jitterMs = 15;
    s.startMs[V] = 4634;
    s.growMs[A] = 3047;
    s.growFromMs = 7715;
    s.growOverMs = 17017;
    s.pauses = {{A, 9984, 4452}, {A, 12894, 1664}, {A, 27390, 3185}};
    s.stalls = {{2, 14696, 918}, {2, 20923, 3000}, {2, 35489, 959}};
  };
  const std::vector<Case> cases = {
      {"300 video tags 812 ms behind, 1.4 s into a stall's late tags", {V, -812, 300, false, false}, 7800,
       audioLater, 1360},
      {"300 video tags 716 ms behind, 2.4 s into a stall's late tags", {V, -716, 300, false, false}, 50100,
       longStall, 2437},
      {"647 video tags 1,001 ms behind, right after a stall, audio growing later", {V, -1001, 647, false, false},
       15800, audioMuchLater},
      {"nothing told, audio growing later", {V, 0, 0, false, false}, 7800, audioLater},
      {"nothing told, a long stall", {V, 0, 0, false, false}, 50100, longStall},
      {"nothing told, audio growing much later", {V, 0, 0, false, false}, 15800, audioMuchLater},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 20.0, 0);
}

// A lie ahead told on time, with a pause of the track among it: the pause
// steps the track again, and the truth after the lie goes back by the
// lie's step, not the pause's. The honest twins keep every stamp.
TEST(StreamClockTest, ALieAheadToldOnTimeAcrossAPauseIsUndone) {
  using Case = ShapedLie;
  // Audio 5 s late on the wire and beginning 4.4 s in; two stalls of both
  // tracks and a pause of both 8 s long among them.
  const auto pauseOfBoth = [](HonestStream& s) {
    s.base = 1902098233;
    s.stepMs[V] = 1000.0 / 24;
    s.durationMs = 30000;
    s.joinMs = 9233;
    s.jitterMs = 40;
    s.startMs[A] = 4400;
    s.lateMs[A] = 5000;
    s.cacheMs[V] = 1507;
    s.pauses = {{2, 13700, 8000}};
    s.stalls = {{2, 13353, 3000}, {2, 15950, 3000}};
  };
  // Video later by 1.1 s over 5 s from second 12.5; a pause of both
  // tracks 2.9 s long across a stall.
  const auto pauseInStall = [](HonestStream& s) {
    s.base = 3333634414;
    s.stepMs[V] = 40;
    s.stepMs[A] = 21.333;
    s.bFrames = 2;
    s.durationMs = 26000;
    s.joinMs = 2671;
    s.jitterMs = 20;
    s.growMs[V] = 1124;
    s.growFromMs = 12485;
    s.growOverMs = 5266;
    s.pauses = {{2, 6397, 2883}, {V, 21526, 2836}};
    s.stalls = {{2, 1740, 1857}, {2, 5843, 1386}, {2, 18305, 1477}};
  };
  const std::vector<Case> cases = {
      {"26 video tags 3.5 s ahead across a pause of both", {V, 3540, 26, false, false}, 12815, pauseOfBoth},
      {"38 video tags 12 s ahead, from a stall's late tags across a pause of both", {V, 12337, 38, false, false},
       7200, pauseInStall, 320},
      {"nothing told, a pause of both among stalls", {V, 0, 0, false, false}, 12815, pauseOfBoth},
      {"nothing told, a pause of both across a stall", {V, 0, 0, false, false}, 7200, pauseInStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 20.0, 0);
}

// Only a busy server's catch-up makes the truth look like a lie while it
// runs, so only a break beside a stall waits for the truth to keep pace on
// its old offset. A long lie stamped behind, told on time on a track whose
// clock gains, drifts up towards the lead the track had there, and is no
// truth back for that: the truth comes back from it at once. A stall is
// one still where the tags it held come at once after a silence over which
// the stamps moved on (a pause of both ran into it): junk stamped behind in
// a burst right after it is undone later. The honest twins keep every
// stamp.
TEST(StreamClockTest, ALieBehindDriftingTowardsTheTracksOldLeadIsNoTruthBackWithoutAStall) {
  using Case = ShapedLie;
  const auto audioGains = [](HonestStream& s) {
    s.durationMs = 120000;
    s.drift[A] = 0.01;
  };
  const auto videoGains = [](HonestStream& s) {
    s.durationMs = 120000;
    s.drift[V] = 0.01;
  };
  // Joined at 9.5 s into an 8 s pause of both, 10 s of audio cached; both
  // tracks stall 1.7 s as the pause ends.
  const auto pauseIntoStall = [](HonestStream& s) {
    s.durationMs = 23416;
    s.joinMs = 9485;
    s.stepMs[A] = 21.333;
    s.stepMs[V] = 1000.0 / 30;
    s.cacheMs[A] = 10000;
    s.cacheMs[V] = 695;
    s.jitterMs = 44;
    s.pauses.push_back({2, 2944, 8000});
    s.stalls.push_back({2, 10497, 1702});
  };
  const std::vector<Case> cases = {
      {"1,700 audio tags 549 ms behind on time, audio's clock gaining 1 %", {A, -549, 1700, false, false}, 20000,
       audioGains},
      {"1,200 video tags 700 ms behind on time, video's clock gaining 1 %", {V, -700, 1200, false, false}, 20000,
       videoGains},
      {"nothing told, video's clock gaining 1 %", {V, 0, 0, false, false}, 20000, videoGains},
      {"1,388 audio tags 48.7 s behind in a burst right after the stall", {A, -48662, 1388, false, true}, 12434,
       pauseIntoStall},
      {"nothing told, a pause into a stall", {A, 0, 0, false, false}, 12434, pauseIntoStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 700000, 20.0, 3000);
}

// A lie that breaks from a track's stamps after a silence is re-based as
// if the track had paused: ahead of where it stood by the silence. After a
// busy server's stall the truth comes late instead, running on from where
// the track stood, and it is the truth back at once: junk stamped behind in
// a burst, its first tag the first after the stall, costs only itself. Junk
// stamped behind on time there, whose own stamps climb back to where the
// track stood, is no truth back. The honest twin keeps every stamp.
TEST(StreamClockTest, TheTruthLateAfterALieThatEndedASilenceUndoesIt) {
  using Case = ShapedLie;
  // Video 1.4 s without a tag, then its held tags at once.
  const auto stall = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.bFrames = 1;
    s.stalls.push_back({2, 20000, 1400});
  };
  const std::vector<Case> cases = {
      {"60 video tags 4,346 ms behind in a burst, the first after the stall", {V, -4346, 60, false, true}, 21400,
       stall},
      {"20 audio tags 2,000 ms behind in a burst, the first after the stall", {A, -2000, 20, false, true}, 21400,
       stall},
      {"58 audio tags 1,419 ms behind on time, the first after the stall", {A, -1419, 58, false, false}, 21400,
       stall},
      {"nothing told, the stall", {V, 0, 0, false, false}, 21400, stall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 700000, 20.0, 3000);
}

// Junk stamped behind in a burst runs on faster than real time from where its
// break put it, and the true tags between its tags run on from where the track
// stood: each is the truth back at once, though late (the track's lateness
// growing, or a stall holding it while the junk ran on, up to the longest a
// busy server stalls) and far behind the junk's stamps. The rule knows the
// truth by the junk's running on: a lie's own tags told on time, its next
// reference picture included, run on no further than a reordered picture past
// its break, and are no truth back; the trails the junk left since its break
// are its own, for no later tag to return to, and junk that crosses the
// truth's stamps inside a stall is not taken for it. Nor is a tag above the
// pace where the truth after a stall comes late on the break's offset (junk
// ahead, copies of the tag the truth broke from), nor one where the junk's
// stamps already crossed the truth's; a pace only a stall's bursts kept, as
// the track began, is no measure of that. The honest twins keep every stamp.
TEST(StreamClockTest, TheTrueTagsAmongJunkStampedBehindInABurstRunOnFromWhereTheTrackStood) {
  using Case = ShapedLie;
  // Video at 30 pictures a second, three reordered; its lateness grows
  // 2.7 s over 2.2 s from second 20.
  const auto later = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.bFrames = 3;
    s.growMs[V] = 2696;
    s.growFromMs = 20200;
    s.growOverMs = 2176;
  };
  // Video 4.3 s late on the wire, two pictures reordered.
  const auto reordered = [](HonestStream& s) {
    s.bFrames = 2;
    s.lateMs[V] = 4317;
  };
  // Audio 3.5 s late on the wire, 10 s of both cached at join; both
  // tracks stall 1 s at second 20.
  const auto stall = [](HonestStream& s) {
    s.stepMs[A] = 21.333;
    s.bFrames = 2;
    s.lateMs[A] = 3491;
    s.cacheMs[A] = s.cacheMs[V] = 10000;
    s.jitterMs = 49;
    s.stalls.push_back({2, 20000, 1000});
  };
  // Video growing 3.6 s later from second 3 over 16 s; both tracks stall
  // 1 s at second 20.
  const auto laterStall = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.bFrames = 1;
    s.growMs[V] = 3614;
    s.growFromMs = 3276;
    s.growOverMs = 16484;
    s.stalls.push_back({2, 20000, 1023});
  };
  // Both tracks pause 8 s at second 11.6; video growing 1.7 s later from
  // second 13 over 19 s.
  const auto pausedLater = [](HonestStream& s) {
    s.stepMs[A] = 23.22;
    s.stepMs[V] = 1000.0 / 30;
    s.durationMs = 33490;
    s.joinMs = 959;
    s.jitterMs = 59;
    s.pauses = {{2, 11569, 8000}, {2, 24808, 2000}};
    s.growMs[V] = 1726;
    s.growFromMs = 13408;
    s.growOverMs = 19387;
  };
  // Video at 25 pictures a second, 2.9 s late on the wire, audio paused 8 s
  // from second 1.8; both tracks stall 3 s at second 2.3 and again at 4.7:
  // video begins in the first catch-up's burst, and its pace is one only
  // bursts kept when the junk comes amid the second.
  const auto burstsOnly = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.joinMs = 1333;
    s.jitterMs = 32;
    s.lateMs[V] = 2918;
    s.pauses = {{0, 1780, 8000}};
    s.stalls = {{2, 2261, 3000}, {2, 4650, 3000}};
  };
  // Video at 24 pictures a second, three reordered, joined at second 2.5;
  // both tracks stall 0.9 s at second 6.2, audio pauses 8 s right after and
  // comes back later, its lateness growing 3.2 s over 18 s from second 13.
  const auto stalled = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 24;
    s.bFrames = 3;
    s.joinMs = 2493;
    s.jitterMs = 18;
    s.pauses = {{0, 7290, 8000}};
    s.stalls = {{2, 6193, 907}};
    s.growMs[A] = 3204;
    s.growFromMs = 13411;
    s.growOverMs = 17554;
  };
  const auto longestStall = [&stalled](HonestStream& s) {
    stalled(s);
    s.stalls = {{2, 6193, 3000}};
  };
  const std::vector<Case> cases = {
      {"2,000 video tags 16 s behind in a burst while video grows later", {V, -16178, 2000, false, true}, 20300,
       later},
      {"the same 55 ms earlier, where the junk left a trail to return to", {V, -16178, 2000, false, true}, 20245,
       later},
      {"nothing told, video growing later", {V, 0, 0, false, false}, 20300, later},
      {"60 video tags 667 ms behind on time among reordered pictures", {V, -667, 60, false, false}, 20210,
       reordered},
      {"1,416 video tags 1,481 ms ahead in a burst right after a stall", {V, 1481, 1416, false, true}, 20967, stall},
      {"nothing told, a stall", {V, 0, 0, false, false}, 20967, stall},
      {"2,000 audio copies 2,155 ms ahead in a burst before a stall", {A, 2155, 2000, true, true}, 19371,
       laterStall},
      {"1,688 video tags 804 ms behind in a burst, crossing the truth's stamps", {V, -804, 1688, false, true},
       21997, pausedLater},
      {"nothing told, both paused, video growing later", {V, 0, 0, false, false}, 21997, pausedLater},
      {"2,000 video tags 312 s behind in a burst amid a catch-up, on a pace only bursts kept",
       {V, -311819, 2000, false, true}, 7675, burstsOnly},
      {"nothing told, video begun and caught up in bursts", {V, 0, 0, false, false}, 7675, burstsOnly},
      {"2,000 audio tags 6,311 s behind in a burst across a stall", {A, -6311098, 2000, false, true}, 5491, stalled},
      {"nothing told, a stall and an audio pause", {A, 0, 0, false, false}, 5491, stalled},
      {"2,000 audio tags 6,311 s behind in a burst across the longest stall", {A, -6311098, 2000, false, true}, 5491,
       longestStall},
      {"2,000 audio tags 16 s behind in a burst, crossing the truth's stamps after the stall",
       {A, -16000, 2000, false, true}, 5491, stalled},
      {"2,000 audio tags 12 s behind in a burst, crossing the truth's stamps inside the longest stall",
       {A, -12000, 2000, false, true}, 5491, longestStall},
      {"nothing told, the longest stall", {A, 0, 0, false, false}, 5491, longestStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 700000, 20.0, 3000);
}

// Junk stamped far behind in a burst runs on at the track's step every
// 2 ms, ten to twenty times real time, and soon runs past the truth's
// stamps and above the track's pace: from then on a true tag among it goes
// back from the junk's last stamp, and still lands where the track stood,
// on at real time. It is the truth back, however far the junk ran past it,
// or junk 2^31 ms off, ahead and behind at once; and where the junk, all
// at once, ran on less than a reordered picture beyond real time before a
// picture reordered behind came. Video at 15 pictures a second, three
// reordered, growing 4 s later over 20 s; or at 30, two reordered, 10 s of
// both tracks cached at join and a stall of 3 s just before the junk. The
// honest twins keep every stamp.
TEST(StreamClockTest, TheTruthAmongJunkInABurstUndoesItHoweverFarTheJunkRan) {
  using Case = ShapedLie;
  const auto later = [](HonestStream& s) {
    s.bFrames = 3;
    s.growMs[V] = 4000;
    s.growFromMs = 4000;
    s.growOverMs = 20000;
  };
  const std::vector<Case> cases = {
      {"288 video tags 15.6 s behind in a burst", {V, -15598, 288, false, true}, 10300, later},
      {"288 video tags 13.3 s behind in a burst", {V, -13300, 288, false, true}, 10333, later},
      {"nothing told, video growing later", {V, 0, 0, false, false}, 10300, later},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 4252000000u, 23.2, 3000);
  const auto cachedStall = [](HonestStream& s) {
    s.durationMs = 28000;
    s.stepMs[V] = 1000.0 / 30;
    s.bFrames = 2;
    s.lateMs[V] = 3729;
    s.cacheMs[A] = s.cacheMs[V] = 10000;
    s.jitterMs = 13;
    s.pauses = {{2, 13026, 6747}};
    s.stalls = {{2, 10440, 3000}};
  };
  const std::vector<Case> wrapped = {
      {"735 video tags 2^31 ms off in a burst after a stall", {V, 2147483648LL, 735, false, true}, 13400,
       cachedStall},
      {"the same 36 ms later", {V, 2147483648LL, 735, false, true}, 13436, cachedStall},
      // Between two true tags it runs on less than a reordered picture
      // beyond real time, the next a picture reordered behind.
      {"735 video tags 20 s behind in a burst after a stall", {V, -20000, 735, false, true}, 13400, cachedStall},
      {"the same 50 ms later", {V, -20000, 735, false, true}, 13450, cachedStall},
      {"nothing told, a stall after the cache", {V, 0, 0, false, false}, 13400, cachedStall},
  };
  ExpectShapedLiesCostOnlyThemselves(wrapped, 2127910117u, 20.0, 9673);
}

// Junk stamped behind in a burst goes on among the true tags: a true tag
// takes the track back, and the junk's next tag, right after it, runs on
// from the junk's last stamp. It lands on a pace a stall's late tags
// dragged down among reordered pictures, or on the pace the junk's own
// tags began, and is still the junk: it breaks anew and the truth takes
// the track back again. Video at 15 pictures a second, two reordered,
// three stalls of both tracks, the true tag back a reordered picture; or
// at 30, 5.3 s of it cached at join and its lateness growing 4.1 s over
// 6.7 s. Junk 650 or 660 ms behind lands 583 or 593 ms behind the true
// tag, just beyond a reordered picture. The honest twins keep every stamp.
TEST(StreamClockTest, TheJunksNextTagRightAfterTheTruthCameBackIsTheLieAgain) {
  using Case = ShapedLie;
  const auto stalls = [](HonestStream& s) {
    s.durationMs = 40000;
    s.startMs[A] = 2106;
    s.lateMs[A] = 707;
    s.bFrames = 2;
    s.jitterMs = 34;
    s.pauses = {{0, 23696, 2000}, {2, 24634, 8000}};
    s.stalls = {{2, 4441, 759}, {2, 11506, 2476}, {2, 15296, 2489}};
  };
  const std::vector<Case> cases = {
      {"15 video tags 650 ms behind in a burst", {V, -650, 15, false, true}, 23900, stalls},
      {"305 video tags 650 ms behind in a burst", {V, -650, 305, false, true}, 23900, stalls},
      {"15 video tags 660 ms behind in a burst", {V, -660, 15, false, true}, 23900, stalls},
      {"nothing told, three stalls", {V, 0, 0, false, false}, 23900, stalls},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1178266744u, 23.22, 9881);
  const auto cached = [](HonestStream& s) {
    s.durationMs = 40000;
    s.stepMs[V] = 1000.0 / 30;
    s.cacheMs[A] = 392;
    s.cacheMs[V] = 5334;
    s.growMs[V] = 4147;
    s.growFromMs = 4910;
    s.growOverMs = 6699;
    s.jitterMs = 46;
  };
  const std::vector<Case> cachedCases = {
      {"305 video tags 2,351 ms behind in a burst", {V, -2351, 305, false, true}, 4410, cached},
      {"nothing told, video cached and growing later", {V, 0, 0, false, false}, 4410, cached},
  };
  ExpectShapedLiesCostOnlyThemselves(cachedCases, 1730017481u, 21.333, 2496);
}

// Junk 500 ms off in a burst runs the track on faster than real time from
// where it stood; a stall as the burst ends holds the truth back meanwhile.
// The truth after the silence runs on from the track's pace by less than
// the silence: it is the truth back, late as it is. The honest twin keeps
// every stamp.
TEST(StreamClockTest, TheTruthLateAfterAStallThatEndedJunkInABurstUndoesIt) {
  using Case = ShapedLie;
  // Video growing 2.6 s later over 10.9 s from second 9.9; both tracks
  // stall 1.8 s at second 9.8, as the burst ends.
  const auto stall = [](HonestStream& s) {
    s.jitterMs = 38;
    s.growMs[V] = 2620;
    s.growFromMs = 9885;
    s.growOverMs = 10870;
    s.stalls = {{2, 9792, 1820}};
  };
  const std::vector<Case> cases = {
      {"738 video tags 500 ms behind in a burst, then a stall", {V, -500, 738, false, true}, 9547, stall},
      {"nothing told, a stall as the burst would end", {V, 0, 0, false, false}, 9547, stall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 3880907514, 20.0, 3000);
}

// Junk in a burst can fill a stall's silence: the track hears from it all
// along, so the truth after the stall comes with no silence before it,
// late and running on from the last tag that kept the pace. It is the
// truth back all the same. Junk that crossed the truth's stamps as the
// stall ends lands near them, more than a reordered picture on: no truth
// back, and the track does not return beside it. The honest twins keep
// every stamp.
TEST(StreamClockTest, TheTruthAfterAStallThatJunkInABurstFilledUndoesIt) {
  using Case = ShapedLie;
  // Audio begins 5 s in and grows 0.6 s later; both tracks stall 1.7 s at
  // second 10.2, as 2,000 tags of junk begin.
  const auto growing = [](HonestStream& s) {
    s.durationMs = 31000;
    s.stepMs[V] = 1000.0 / 24;
    s.startMs[A] = 5000;
    s.growMs[A] = 643;
    s.growFromMs = 10275;
    s.growOverMs = 2311;
    s.jitterMs = 0;
    s.pauses = {{2, 1447, 1200}, {A, 15327, 4643}};
    s.stalls = {{2, 10234, 1709}, {2, 29964, 3000}};
  };
  const std::vector<Case> cases = {
      {"2,000 audio tags 11.5 s behind in a burst across a stall", {A, -11469, 2000, false, true}, 11943, growing},
      {"nothing told, a stall", {A, 0, 0, false, false}, 11943, growing},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 63646597, 21.333, 379);
  // Two stalls of both tracks 0.7 s apart, the junk crossing the truth's
  // stamps as the second ends.
  const auto crossing = [](HonestStream& s) {
    s.durationMs = 43172;
    s.stepMs[V] = 1000.0 / 30;
    s.startMs[V] = 1446;
    s.jitterMs = 46;
    s.pauses = {{A, 4102, 2567}, {A, 34167, 8000}, {A, 36701, 5543}};
    s.stalls = {{2, 19666, 3000}, {2, 23381, 2141}, {2, 41345, 1980}};
  };
  const std::vector<Case> crossed = {
      {"2,000 audio tags 26.6 s behind in a burst across a stall", {A, -26571, 2000, false, true}, 22711,
       crossing},
      {"nothing told, two stalls", {A, 0, 0, false, false}, 22711, crossing},
  };
  ExpectShapedLiesCostOnlyThemselves(crossed, 3443311399u, 21.333, 4560);
  // Audio 1.6 s late on the wire, video's cache at join 10 s, three
  // pictures reordered; both tracks stall 3 s as junk from just ahead
  // runs on: the truth back after it must not leave the junk a pace.
  const auto ahead = [](HonestStream& s) {
    s.durationMs = 66071;
    s.bFrames = 3;
    s.startMs[V] = 5000;
    s.lateMs[A] = 1568;
    s.cacheMs[A] = 823;
    s.cacheMs[V] = 10000;
    s.jitterMs = 25;
    s.pauses = {{2, 9431, 1200}, {V, 22451, 1200}, {2, 53359, 8000}};
    s.stalls = {{2, 23389, 3000}, {2, 57617, 1006}, {2, 64932, 258}};
  };
  const std::vector<Case> justAhead = {
      {"2,000 audio tags 551 ms ahead in a burst across a stall", {A, 551, 2000, false, true}, 22418, ahead},
      // Its first tags a reordered picture above the truth's last.
      {"2,000 audio tags 500 ms ahead in a burst across a stall", {A, 500, 2000, false, true}, 22418, ahead},
      {"nothing told, a stall", {A, 0, 0, false, false}, 22418, ahead},
  };
  ExpectShapedLiesCostOnlyThemselves(justAhead, 2214866401u, 21.333, 3165);
}

// Junk in a burst can run on through a stall of its track, longer than the
// pace's window: the truth after the stall comes late and at once, and the
// junk among it is re-based onto the truth's stamps tag by tag. It takes no
// pace there, so the truth comes back to its own. Told on time, the lie's
// tags come apart and take the same path as before. The honest twins (a
// stall, a lateness growing, caches at join sent at once) keep every stamp.
TEST(StreamClockTest, JunkInABurstThroughAStallTakesNoPaceFromTheTruth) {
  using Case = ShapedLie;
  // Video growing 2.1 s later over 8.6 s from second 3.5; both tracks stall
  // 2.6 s at second 9.3, as 1,930 tags of junk run.
  const auto growing = [](HonestStream& s) {
    s.durationMs = 40000;
    s.stepMs[V] = 1000.0 / 24;
    s.growMs[V] = 2143;
    s.growFromMs = 3513;
    s.growOverMs = 8577;
    s.jitterMs = 22;
    s.pauses = {{V, 16601, 2345}, {V, 19122, 1200}};
    s.stalls = {{2, 9345, 2568}};
  };
  const std::vector<Case> cases = {
      {"1,930 video tags 500 ms behind in a burst through a stall", {V, -500, 1930, false, true}, 8761, growing},
      {"120 video tags 500 ms behind on time through a stall", {V, -500, 120, false, false}, 8761, growing},
      {"nothing told, a stall, video growing later", {V, 0, 0, false, false}, 8761, growing},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 3612287350u, 20.0, 6289);
  // Video 5 s late on the wire, 10 s of each track cached at join; both
  // tracks stall 2.7 s at second 16, 0.7 s into the junk.
  const auto cached = [](HonestStream& s) {
    s.durationMs = 25000;
    s.stepMs[V] = 40.0;
    s.lateMs[V] = 5000;
    s.cacheMs[A] = 10000;
    s.cacheMs[V] = 10000;
    s.jitterMs = 41;
    s.stalls = {{2, 15954, 2714}};
  };
  const std::vector<Case> intoStall = {
      {"1,757 video tags 918 ms ahead in a burst into a stall", {V, 918, 1757, false, true}, 15248, cached},
      {"100 video tags 918 ms ahead on time into a stall", {V, 918, 100, false, false}, 15248, cached},
      {"nothing told, caches at join and a stall", {V, 0, 0, false, false}, 15248, cached},
  };
  ExpectShapedLiesCostOnlyThemselves(intoStall, 315621615u, 20.0, 4159);
}

// Junk ahead in a burst among a stall's late tags crosses the truth's
// stamps as the catch-up climbs past it, and the late tags among the junk
// may leave the pace's least below where the truth stands. A tag gone back
// at once after the truth came back onto its pace is the junk landing near
// it, never the truth back, up to a trail's allowance above the pace's
// least. Copies ahead within that allowance came back from nowhere: the
// truth after them, at once or not, keeps every tag. The honest twins keep
// every stamp.
TEST(StreamClockTest, JunkAtOnceAfterTheTruthCameBackOnItsPaceIsNoReturn) {
  using Case = ShapedLie;
  // Audio's cache at join 4.7 s, video 0.9 s later and one picture
  // reordered; stalls of both tracks at seconds 18.8, 19.6 and 26.8, the
  // second caught up at second 22.6 with a pause of both inside it.
  const auto caughtUp = [](HonestStream& s) {
    s.durationMs = 43321;
    s.stepMs[V] = 40.0;
    s.startMs[V] = 938;
    s.cacheMs[A] = 4743;
    s.bFrames = 1;
    s.jitterMs = 24;
    s.pauses = {{A, 25701, 8000}, {2, 6254, 1200}, {2, 19981, 2000}};
    s.stalls = {{2, 19585, 3000}, {2, 18757, 301}, {2, 26830, 3000}};
  };
  const std::vector<Case> cases = {
      {"249 audio tags 500 ms ahead in a burst among a stall's late tags", {A, 500, 249, false, true}, 22602,
       caughtUp},
      // As far ahead as a trail allows, and just beyond.
      {"249 audio tags 999 ms ahead in a burst among a stall's late tags", {A, 999, 249, false, true}, 22602,
       caughtUp},
      {"249 audio tags 1,001 ms ahead in a burst among a stall's late tags", {A, 1001, 249, false, true}, 22602,
       caughtUp},
      {"2,000 copies of an audio tag 800 ms ahead in a burst among a stall's late tags",
       {A, 800, 2000, true, true}, 22602, caughtUp},
      {"nothing told, a stall's late tags", {A, 0, 0, false, false}, 22602, caughtUp},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 141857079u, 23.22, 7780);
  // Video pauses 2 s at second 15.9 and 1.2 s at 18.1, audio 8 s at 18.4.
  const auto pausing = [](HonestStream& s) {
    s.durationMs = 30000;
    s.jitterMs = 5;
    s.pauses = {{A, 18395, 8000}, {V, 15921, 2000}, {V, 18065, 1200}};
  };
  const std::vector<Case> copies = {
      {"1,393 copies of a video tag 811 ms ahead in a burst", {V, 811, 1393, true, true}, 15669, pausing},
      {"nothing told, pauses", {V, 0, 0, false, false}, 15669, pausing},
  };
  ExpectShapedLiesCostOnlyThemselves(copies, 1007701053u, 20.0, 3548);
}

// The other track's lateness can grow by seconds on its own offset while a
// lie runs: its lead is then no measure of where this track's truth stands,
// and the truth back on its own pace is the truth. The honest twin keeps
// every stamp.
TEST(StreamClockTest, TheTruthBackOnItsPaceWhileTheOtherTrackGrewLaterUndoesIt) {
  using Case = ShapedLie;
  // Video growing 4.9 s later over 12.8 s from second 14; audio pauses 2 s
  // at second 24.7, as 1,879 tags of junk run.
  const auto later = [](HonestStream& s) {
    s.durationMs = 42928;
    s.stepMs[V] = 1000.0 / 30;
    s.startMs[A] = 4193;
    s.growMs[V] = 4917;
    s.growFromMs = 14080;
    s.growOverMs = 12809;
    s.jitterMs = 51;
    s.pauses = {{2, 14724, 8000}, {A, 24714, 2000}, {V, 29228, 4915}};
    s.stalls = {{2, 4339, 1243}, {2, 32110, 3000}, {2, 40933, 2693}};
  };
  const std::vector<Case> cases = {
      {"1,879 audio tags 3.2 s behind in a burst", {A, -3175, 1879, false, true}, 24503, later},
      // Just below the truth's pace, which it does not keep.
      {"1,879 audio tags 500 ms behind in a burst", {A, -500, 1879, false, true}, 24503, later},
      {"nothing told, video growing later", {A, 0, 0, false, false}, 24503, later},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1438428756, 20.0, 142);
}

// Junk 500 ms behind in a burst, among pictures reordered by three, is
// taken for the track's own continuation and runs it on faster than real
// time. The truth that comes back runs on from a tag the track took before
// the burst at no more than real time: it is the truth back. The honest
// twin keeps every stamp.
TEST(StreamClockTest, TheTruthBackFromJunkInABurstAmongReorderedPicturesUndoesIt) {
  using Case = ShapedLie;
  // A second of video cached at join, three stalls of both tracks well
  // before the lie.
  const auto reordered = [](HonestStream& s) {
    s.bFrames = 3;
    s.cacheMs[V] = 1021;
    s.stalls = {{2, 3412, 2676}, {2, 7321, 3000}, {2, 10352, 1736}};
  };
  const std::vector<Case> cases = {
      {"300 video tags 500 ms behind in a burst", {V, -500, 300, false, true}, 15660, reordered},
      {"781 video tags 500 ms behind in a burst", {V, -500, 781, false, true}, 15660, reordered},
      {"nothing told, pictures reordered", {V, 0, 0, false, false}, 15660, reordered},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 3744827376, 20.0, 1173);
}

// Junk 500 ms behind in a burst right after a late track's first tag lands
// within a reordered picture of it, is taken for the track's continuation
// and runs it on faster than real time, with no tag before the burst but
// that first one. The truth runs on from it at no more than real time: it
// is the truth back. Junk that is itself the track's first tags leaves the
// truth more than a reordered picture off them; a track begun in a stall's
// catch-up climbs at once from its first tag. The honest twins keep every
// stamp.
TEST(StreamClockTest, TheTruthBackFromJunkRightAfterATracksFirstTagUndoesIt) {
  using Case = ShapedLie;
  // Video paused for the first 8.2 s of the stream: its first tag comes
  // 7.4 s after audio's.
  const auto lateVideo = [](HonestStream& s) { s.pauses = {{V, 0, 8200}}; };
  // The same, both tracks stalling 2 s as video begins.
  const auto stalled = [](HonestStream& s) {
    s.pauses = {{V, 0, 8200}};
    s.stalls = {{2, 8150, 2000}};
  };
  const std::vector<Case> cases = {
      {"99 video tags 500 ms behind in a burst from video's second tag", {V, -500, 99, false, true}, 8000, lateVideo,
       67},
      {"99 video tags 500 ms behind in a burst as video's first", {V, -500, 99, false, true}, 8000, lateVideo},
      {"99 video tags 500 ms ahead in a burst from video's second tag", {V, 500, 99, false, true}, 8000, lateVideo,
       67},
      {"nothing told, video beginning late", {V, 0, 0, false, false}, 8000, lateVideo},
      {"99 video tags 500 ms behind in a burst from video's second tag, begun in a stall's catch-up",
       {V, -500, 99, false, true}, 8000, stalled, 67},
      {"nothing told, video begun in a stall's catch-up", {V, 0, 0, false, false}, 8000, stalled},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1918093812, 21.333, 800);
}

// Junk ahead in a burst as a late track's first tags: the true tags among
// it go back below its first tag, then keep coming as they were sent while
// the burst stops, and the track begins anew at them: more than a
// reordered picture below, beside the other track on time or paused, the
// track pausing soon after. Its twin, junk stamped behind in a burst right
// after the track's first tag (a cache at join's, a stall's catch-up's, or
// one whose next came at once), goes back below that first tag just as
// soon: the truth after it keeps coming on the first tag's stamps, on time
// or after a pause, and junk on at once or on time, or copies of one tag
// held past the catch-up, is never the truth back. The honest twins keep
// every stamp.
TEST(StreamClockTest, JunkInABurstAsALateTracksFirstTagsCostsOnlyItself) {
  using Case = ShapedLie;
  // Video paused for the first 8.2 s of the stream: its first tag comes
  // 7.4 s after audio's.
  const auto lateVideo = [](HonestStream& s) { s.pauses = {{V, 0, 8200}}; };
  // The same, audio paused for 1.2 s as video begins, or video for 1.5 s
  // 150 ms after it began.
  const auto audioPaused = [](HonestStream& s) { s.pauses = {{V, 0, 8200}, {A, 7400, 1200}}; };
  const auto videoPaused = [](HonestStream& s) { s.pauses = {{V, 0, 8200}, {V, 8350, 1500}}; };
  // The same, both tracks stalling as video begins.
  const auto stalled = [](int64_t ms) {
    return [ms](HonestStream& s) {
      s.pauses = {{V, 0, 8200}};
      s.stalls = {{2, 8150, ms}};
    };
  };
  const std::vector<Case> cases = {
      {"5 video tags 7,671 ms ahead in a burst as video's first", {V, 7671, 5, false, true}, 8000, lateVideo},
      {"4 video tags 964 ms ahead in a burst as video's first", {V, 964, 4, false, true}, 8000, lateVideo},
      {"25 video tags 11 s ahead in a burst as video's first", {V, 11089, 25, false, true}, 8000, lateVideo},
      {"5 video tags 750 ms ahead in a burst as video's first", {V, 750, 5, false, true}, 8000, lateVideo},
      {"25 video tags 11 s ahead in a burst as video's first, audio paused", {V, 11089, 25, false, true}, 8000,
       audioPaused},
      {"nothing told, video beginning late", {V, 0, 0, false, false}, 8000, lateVideo},
      {"nothing told, video beginning late, audio paused", {V, 0, 0, false, false}, 8000, audioPaused},
      {"20 video tags 4,266 ms ahead in a burst as video's first, video paused soon after",
       {V, 4266, 20, false, true}, 8000, videoPaused},
      {"nothing told, video paused soon after it began", {V, 0, 0, false, false}, 8000, videoPaused},
      {"99 video tags 2 s behind in a burst from video's second tag, begun in a 2 s stall's catch-up",
       {V, -2000, 99, false, true}, 8000, stalled(2000), 67},
      {"99 video tags 2 s behind in a burst from video's second tag, begun in a 300 ms stall's catch-up",
       {V, -2000, 99, false, true}, 8000, stalled(300), 67},
      {"nothing told, video begun in a 300 ms stall's catch-up", {V, 0, 0, false, false}, 8000, stalled(300)},
      {"300 copies of a video tag 1 s behind in a burst among video's first, begun in a 2 s stall's catch-up",
       {V, -1000, 300, true, true}, 8000, stalled(2000), 200},
      {"nothing told, video begun in a 2 s stall's catch-up", {V, 0, 0, false, false}, 8000, stalled(2000)},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1918093812, 21.333, 800);
  // Video's first two tags at once (the first 40 ms late), the lie from
  // the second: the truth after the first tag on time, or paused for 1 s
  // after the second.
  for (int64_t pause : {0, 1000}) {
    for (const Lie& lie : {Lie{V, -2000, 99, false, true}, Lie{V, -2000, 20, false, false}, Lie{V, 0, 0}}) {
      SCOPED_TRACE(DescribeLie(lie) + (pause > 0 ? ", video paused after it" : ""));
      std::vector<Tag> stream = Live(0, 30000, 500000, 0, [&](StreamClock::Track t, int64_t at) {
        return t == V && (at < 8000 || (at > 8040 && at < 8040 + pause));
      });
      size_t first = 0, at = 0;
      while (stream[first].track != V) ++first;
      for (at = first + 1; stream[at].track != V; ++at) {
      }
      Tag late = stream[first];
      late.arrival = stream[at].arrival;
      stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(first));
      stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at - 1), late);
      ExpectOnlyItself(stream, at, lie, 40);
    }
  }
}

// Junk just 500 ms ahead in a burst as a late track's first tags, video
// ahead of audio on the wire: the true tag at once with the first lands a
// whole reordered picture below it, further than a true picture goes back,
// and the truth after the burst keeps coming there, at 15 to 30 pictures a
// second, reordered or not: the track begins anew at it. Copies of a tag
// just that far ahead leave the truth there too. Junk 500 ms behind as the
// first tags leaves the truth above them, and a cache of reordered
// pictures at join goes back less: both keep the track's first tag. The
// honest twins keep every stamp.
TEST(StreamClockTest, JunkJustAReorderAheadAsALateTracksFirstTagsCostsOnlyItself) {
  using Case = ShapedLie;
  // Video paused until `pausedMs` into the stream, its first tag 7.4 s or
  // more after audio's; audio 2.9 s late on the wire.
  const auto lateVideo = [](int64_t pausedMs, double fps, int bFrames) {
    return [=](HonestStream& s) {
      s.pauses = {{V, 0, pausedMs}};
      s.stepMs[V] = 1000.0 / fps;
      s.bFrames = bFrames;
      s.lateMs[A] = 2900;
    };
  };
  // Video's cache at join 5 s of pictures reordered by three.
  const auto cached = [](HonestStream& s) {
    s.bFrames = 3;
    s.cacheMs[V] = 5000;
  };
  const Lie ahead{V, 500, 61, false, true}, none{V, 0, 0, false, false};
  const std::vector<Case> cases = {
      {"61 video tags 500 ms ahead in a burst as video's first", ahead, 8000, lateVideo(8200, 15, 0)},
      {"61 video tags 500 ms ahead in a burst as video's first, 15 a second reordered", ahead, 8000,
       lateVideo(8200, 15, 3)},
      {"61 video tags 500 ms ahead in a burst as video's first, 24 a second reordered", ahead, 8000,
       lateVideo(8260, 24, 3)},
      {"61 video tags 500 ms ahead in a burst as video's first, 30 a second reordered", ahead, 8000,
       lateVideo(8220, 30, 3)},
      {"61 copies of a video tag 500 ms ahead in a burst as video's first", {V, 500, 61, true, true}, 8000,
       lateVideo(8260, 24, 3)},
      {"99 video tags 500 ms behind in a burst as video's first", {V, -500, 99, false, true}, 8000,
       lateVideo(8200, 15, 0)},
      {"nothing told, video beginning late", none, 8000, lateVideo(8200, 15, 0)},
      {"nothing told, video beginning late, 15 a second reordered", none, 8000, lateVideo(8200, 15, 3)},
      {"nothing told, video beginning late, 24 a second reordered", none, 8000, lateVideo(8260, 24, 3)},
      {"nothing told, video beginning late, 30 a second reordered", none, 8000, lateVideo(8220, 30, 3)},
      {"nothing told, video's cache at join reordered", none, 800, cached},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1918093812, 21.333, 800);
}

// A late track's first tag a lie ahead, alone: junk sent just before the
// true first tag, at once with it, or the first of two tags come at once
// told ahead. The truth goes back below it on the other track's offset and
// keeps coming apart, on from there, and the track begins anew at it
// within a second. Its twin, junk stamped behind from the second of two
// first tags at once, on time, is undone by the truth back on the first
// tag's stamps as long as it ends before that; the honest twins keep every
// stamp.
TEST(StreamClockTest, ALieOfALateTracksFirstTagAloneCostsOnlyItself) {
  // Video paused for the first 8 s; where `atOnce`, its first tag came
  // 40 ms late, with its second.
  const auto lateVideo = [](bool atOnce, size_t* first, size_t* second) {
    std::vector<Tag> stream =
        Live(0, 30000, 500000, 0, [](StreamClock::Track t, int64_t at) { return t == V && at < 8000; });
    for (*first = 0; stream[*first].track != V; ++*first) {
    }
    for (*second = *first + 1; stream[*second].track != V; ++*second) {
    }
    if (atOnce) {
      Tag late = stream[*first];
      late.arrival = stream[*second].arrival;
      stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(*first));
      stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(*second - 1), late);
      *first = *second - 1;
    }
    return stream;
  };
  struct Case {
    const char* name;
    Lie lie;
    bool atOnce;
    bool fromSecond;
  };
  const std::vector<Case> cases = {
      {"1 video tag 872 ms ahead in a burst as video's first", {V, 872, 1, true, true}, false, false},
      {"1 video tag 2,368 ms ahead in a burst as video's first", {V, 2368, 1, false, true}, false, false},
      {"1 video tag 8,122 ms ahead in a burst as video's first", {V, 8122, 1, false, true}, false, false},
      {"video's first of two tags at once told 8,122 ms ahead", {V, 8122, 1, false, false}, true, false},
      {"video's first of two tags at once told 2,368 ms ahead", {V, 2368, 1, false, false}, true, false},
      // Ends a tag before the track would begin anew: the truth back on
      // the first tag's stamps still comes apart from it.
      {"23 video tags 2 s behind from the second of two at once", {V, -2000, 23, false, false}, true, true},
      {"23 video tags 8,122 ms behind from the second of two at once", {V, -8122, 23, false, false}, true,
       true},
      {"nothing told, video's first two tags at once", {V, 0, 0}, true, false},
      {"nothing told, video beginning late", {V, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t first = 0, second = 0;
    const std::vector<Tag> stream = lateVideo(c.atOnce, &first, &second);
    const Cost cost = ExpectOnlyItself(stream, c.fromSecond ? second : first, c.lie, 40);
    // The truth comes back once: one discontinuity, and the honest track
    // none.
    EXPECT_LE(cost.jumps, c.lie.tags == 0 ? 0u : 2u);
  }
}

// A lie told among a busy server's backlog, as a stall ends, costs no true
// tag. A tag stamped half a second behind in the backlog passes for a
// picture reordered behind, and the true tag after it steps no further
// than the track's furthest: no step ahead of a lie for the lie to be the
// truth back from. A true picture stamped as the copies of a lie is the
// track's own where it lands among its pictures. Junk far behind in a
// burst keeps the track busy over a short stall of the truth, whose tags
// then run on from where the track stood, late by as long. The honest
// twins keep every stamp.
TEST(StreamClockTest, TheTrueTagsOfABacklogAmongALieAreKept) {
  using Case = ShapedLie;
  // Audio 1.5 s late on the wire; both tracks stall 3 s at second 1.5.
  const auto lateAudio = [](HonestStream& s) {
    s.lateMs[A] = 1500;
    s.stalls = {{2, 1475, 3000}};
  };
  // 30 pictures a second reordered by one; both tracks stall 1.9 s at
  // second 40.4.
  const auto reordered = [](HonestStream& s) {
    s.durationMs = 52000;
    s.stepMs[V] = 1000.0 / 30;
    s.bFrames = 1;
    s.stalls = {{2, 40350, 1931}};
  };
  // 24 pictures a second; both tracks stall half a second at second 22.1.
  const auto shortStall = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 24;
    s.stalls = {{2, 22100, 480}};
  };
  const std::vector<Case> cases = {
      {"27 audio tags 500 ms behind in a burst among a stall's late tags", {A, -500, 27, false, true}, 4475, lateAudio,
       260},
      {"28 copies of an audio tag 500 ms behind in a burst among a stall's late tags", {A, -500, 28, true, true}, 4475,
       lateAudio, 1720},
      {"nothing told, audio late after a stall", {A, 0, 0, false, false}, 4475, lateAudio, 260},
      {"2000 copies of a video tag 2 s ahead in a burst across a stall", {V, 2000, 2000, true, true}, 39449,
       reordered},
      {"nothing told, pictures reordered across a stall", {V, 0, 0, false, false}, 39449, reordered},
      {"2000 video tags 29.8 s behind in a burst across a short stall", {V, -29836, 2000, false, true}, 21210,
       shortStall},
      {"nothing told, a short stall", {V, 0, 0, false, false}, 21210, shortStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1684901891, 20.0, 822);
}

// Copies of one tag in a burst, the first of them taken, come back behind
// the true tags that ran on from it: an honest stream never repeats a
// stamp, so none of them is the truth back. Copies half a second behind a
// track whose lateness grows land as pictures reordered behind it, and
// later on the pace the track keeps below them; copies behind after a
// pause, the first of them the first tag, leave the true tags stepping on
// from it as if the copy had been the truth and they the lie. The copies
// are dropped and nothing goes back; the honest twins keep every stamp.
TEST(StreamClockTest, CopiesOfATagInABurstAreNeverTheTruthBack) {
  {
    // Video's lateness grows 2.3 s, both clocks gain 1 %, three pictures
    // reordered, both tracks stall twice.
    HonestStream s = ShapedStream(2562682861, 20.0, 7676);
    s.durationMs = 200000;
    s.drift[A] = s.drift[V] = 0.01;
    s.growMs[V] = 2334;
    s.growFromMs = 8132;
    s.growOverMs = 18116;
    s.cacheMs[A] = 2894;
    s.cacheMs[V] = 2107;
    s.bFrames = 3;
    s.jitterMs = 3;
    s.pauses = {{V, 31103, 7097}};
    s.stalls = {{2, 51059, 3000}, {2, 77412, 670}};
    for (const Lie& lie : {Lie{V, -500, 368, true, true}, Lie{V, 0, 0, false, false}}) {
      SCOPED_TRACE(DescribeLie(lie));
      ExpectShapedLieCostsOnlyItself(s, lie, 146470);
    }
  }
  // Joined inside a 3 s stall of both tracks; both pause 2 s at second 8.4.
  const uint32_t kBase = 200000;
  std::vector<Tag> stream =
      Live(4972, 14000, kBase, 0, [](StreamClock::Track, int64_t t) { return t >= 8439 && t < 10439; });
  for (Tag& t : stream) t.arrival = std::max<int64_t>(t.arrival, 7434);
  size_t at = 0;
  while (stream[at].track != V || stream[at].arrival < 10439) ++at;
  const std::vector<Lie> lies = {
      {V, -500, 280, true, true},
      {V, -1000, 280, true, true},
      {V, 0, 0, false, false},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(DescribeLie(lie));
    ExpectOnlyItself(stream, at, lie, 40);
  }
}

// Junk far behind in a burst, re-based at the bound tag by tag as the
// lying track pauses, leaves each tag's offset as the one before the next
// break. The truth back after the pause follows such an offset as if the
// track had paused there, more than a second above the pace it kept on its
// own: that offset was the junk's, and the truth is back on its pace at
// once. Junk just inside the second above the pace is taken for the
// track's own continuation and undone as before. The honest twin keeps
// every stamp.
TEST(StreamClockTest, TheTruthAfterAPauseUnderJunkReBasedAtTheBoundIsBackOnItsPace) {
  using Case = ShapedLie;
  // 25 pictures a second, video 5 s late on the wire; both tracks pause 8 s
  // at second 12.6, right after the lie begins.
  const auto paused = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.lateMs[V] = 5000;
    s.jitterMs = 59;
    s.pauses = {{2, 12550, 8000}};
  };
  const std::vector<Case> cases = {
      {"2,000 audio tags 41 s behind in a burst", {A, -41331, 2000, false, true}, 12426, paused},
      {"2,000 audio tags 2^31 ms behind in a burst", {A, -(int64_t{1} << 31), 2000, false, true}, 12426, paused},
      {"2,000 audio tags 900 ms ahead in a burst", {A, 900, 2000, false, true}, 12426, paused},
      {"nothing told, both tracks pausing", {A, 0, 0, false, false}, 12426, paused},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 605394905, 23.22, 1860);
}

// A track whose lateness grows falls below its pace with its tags spread
// out, not at once as a stall's late tags come: a lie told on time while it
// grows is still undone by the truth back by its step. Inside a stall's
// catch-up, where reordered pictures take the lead down and up again, junk
// stamped behind on time never takes the track back. The honest twins keep
// every stamp.
TEST(StreamClockTest, ALieToldOnTimeWhileItsTracksLatenessGrowsIsUndone) {
  using Case = ShapedLie;
  // Audio's lateness grows by 2.1 s over 11 s from second 19; both tracks
  // pause 2 s at second 24, and audio comes back later by what it grew.
  const auto later = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 24;
    s.growMs[A] = 2092;
    s.growFromMs = 19189;
    s.growOverMs = 10904;
    s.pauses.push_back({2, 24041, 2000});
  };
  // Video in groups of two, its cache at join 5.2 s, audio 3.2 s late on
  // the wire; two stalls of 3 s hold both tracks 5.3 s.
  const auto stalled = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.bFrames = 1;
    s.lateMs[A] = 3204;
    s.cacheMs[V] = 5170;
    s.jitterMs = 25;
    s.pauses.push_back({2, 4681, 2000});
    s.stalls.push_back({2, 16539, 3000});
    s.stalls.push_back({2, 18799, 3000});
  };
  const std::vector<Case> cases = {
      {"232 audio tags 909 ms ahead on time across the pause, its lateness growing", {A, 909, 232, false, false},
       18795, later},
      {"nothing told, audio's lateness growing", {A, 0, 0, false, false}, 18800, later},
      {"5 video tags 1,795 ms behind on time, 1.7 s into the catch-up", {V, -1795, 5, false, false}, 21700, stalled,
       1700},
      {"nothing told, the stalls", {V, 0, 0, false, false}, 21700, stalled},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 300000, 1024 * 1000.0 / 44100, 6603);
}

// A track whose lateness grew over a pause, or through a stall's catch-up,
// comes back below its pace and keeps that lower lead, its tags spread out
// as they come: junk stamped behind in a burst soon after, crossing the
// truth's stamps, costs only itself. A lie stamped behind on time steps
// below the pace at once, no slide; told as the first tags after a pause
// or a stall, where the pace takes it for the grown lateness, it is still
// undone. The honest twins keep every stamp.
TEST(StreamClockTest, JunkSoonAfterATracksLatenessGrewCostsOnlyItself) {
  using Case = ShapedLie;
  // Video's lateness grows 1.7 s while it pauses 9.7 s from second 9.
  const auto videoPause = [](HonestStream& s) {
    s.growMs[V] = 1700;
    s.growFromMs = 8000;
    s.growOverMs = 8000;
    s.pauses.push_back({V, 9000, 9700});
  };
  // Audio's lateness grows 2.3 s over 8 s from second 2, 430 ms of it
  // while it pauses 1.5 s at second 6.
  const auto audioPause = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 24;
    s.growMs[A] = 2300;
    s.growFromMs = 2000;
    s.growOverMs = 8000;
    s.pauses.push_back({A, 6000, 1500});
  };
  // Video's lateness grows 3 s over 6 s from second 9; both tracks stall
  // 700 ms at second 14, and video's late tags catch up to just inside
  // its pace, then slide below it.
  const auto videoStall = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 24;
    s.growMs[V] = 3000;
    s.growFromMs = 9000;
    s.growOverMs = 6000;
    s.stalls.push_back({2, 14000, 700});
  };
  const std::vector<Case> cases = {
      {"144 video tags 553 ms behind in a burst, 1 s after the pause", {V, -553, 144, false, true}, 21400,
       videoPause},
      {"30 video tags 700 ms behind on time, the first after the pause", {V, -700, 30, false, false}, 20400,
       videoPause},
      {"nothing told, video later after its pause", {V, 0, 0, false, false}, 21400, videoPause},
      {"981 audio tags 4 s behind in a burst, 600 ms after the pause", {A, -3995, 981, false, true}, 9700,
       audioPause},
      {"nothing told, audio later after its pause", {A, 0, 0, false, false}, 9700, audioPause},
      {"173 video tags 3,322 s behind in a burst, 900 ms after the stall", {V, -3322261, 173, false, true}, 15600,
       videoStall},
      {"20 video tags 500 ms behind on time, as video slides below its pace", {V, -500, 20, false, false}, 15600,
       videoStall},
      {"40 video tags 700 ms behind on time, the first after the stall", {V, -700, 40, false, false}, 14700,
       videoStall},
      {"nothing told, video later through the stall", {V, 0, 0, false, false}, 15600, videoStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1345200000, 1024 * 1000.0 / 44100, 2000);
}

// Copies of one tag told on time among a stall's late tags stand still
// while the truth they replaced runs on at once, further than the arrival
// time moved: the truth after them rejoins the other track's stamps as far
// on as those ran ahead of arrival since the copies broke off. The stall
// here comes at join, beside both caches. The honest twin keeps every
// stamp.
TEST(StreamClockTest, TheTruthAfterCopiesInACatchUpRejoinsAsFarOnAsTheOtherTrackRan) {
  using Case = ShapedLie;
  const auto atJoin = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.joinMs = 6837;
    s.cacheMs[A] = 1084;
    s.cacheMs[V] = 2811;
    s.jitterMs = 59;
    s.stalls.push_back({2, 6772, 3000});
  };
  const std::vector<Case> cases = {
      {"53 copies of an audio tag 10,444 ms behind on time, 1.7 s into the catch-up", {A, -10444, 53, true, false},
       9700, atJoin, 1750},
      {"40 copies of a video tag 3 s ahead on time, 1.7 s into the catch-up", {V, 3000, 40, true, false}, 9700,
       atJoin, 1750},
      // Junk just ahead, in a burst through the catch-up, lands inside that
      // reach: it is no truth back.
      {"20 audio tags 1,200 ms ahead in a burst, 1.7 s into the catch-up", {A, 1200, 20, false, true}, 9700,
       atJoin, 1750},
      {"nothing told, the catch-up at join", {A, 0, 0, false, false}, 9700, atJoin},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 51311780, 20.0, 3000);
}

// Copies of one tag told on time stand in for as many true tags, and the
// truth after them runs on by a tag's step for each, however a stall
// bunched their arrivals: the copies begin in one catch-up and end in the
// next, where the lying track's tags come first, while the other track's
// lead has fallen from its cache at join since the lying track's pace. The truth rejoins a tag on from where the track
// stood for every copy. A junk tag that lands within a reordered picture of
// there first is taken for the truth and costs only itself; the honest twin
// keeps every stamp.
TEST(StreamClockTest, TheTruthAfterCopiesToldOnTimeStandsATagOnForEachCopy) {
  struct Case {
    std::string name;
    Lie lie;
    // A junk tag of the lying track, this far past where the truth after
    // the copies stands, told just before it.
    int64_t strayMs = 0;
    // The stamp the copies begin at: 6 s, in the first catch-up.
    int64_t fromMs = 6000;
  };
  const std::vector<Case> cases = {
      {"278 copies of an audio tag 348,352 s behind", {A, -348352155, 278, true, false}},
      {"160 copies of a video tag 9 s ahead", {V, 9000, 160, true, false}},
      {"53 copies of an audio tag 10,444 ms behind, all in the first catch-up", {A, -10444, 53, true, false}, 0, 5000},
      {"278 copies of an audio tag 10 s behind, a junk tag 400 ms past the truth first", {A, -10000, 278, true, false},
       400},
      {"nothing told", {A, 0, 0, false, false}},
  };
  // Video's first 5 s at once at join; stalls from 4 s to 7 s, from 10 s to
  // 12.5 s and from 20 s to 22 s: in each catch-up, audio's tags come before
  // video's.
  auto stalled = [](std::vector<Tag> tags) {
    for (Tag& t : tags) {
      if (t.track == V && t.raw - 2675743322u < 5000) t.arrival = 0;
      if (t.arrival >= 4000 && t.arrival < 7000) t.arrival = 7000;
      if (t.arrival >= 10000 && t.arrival < 12500) t.arrival = 12500;
      if (t.arrival >= 20000 && t.arrival < 22000) t.arrival = 22000;
    }
    std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
      return a.arrival < b.arrival || (a.arrival == b.arrival && a.track == A && b.track == V);
    });
    return tags;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Tag> stream = stalled(Live(0, 40000, 2675743322u));
    size_t at = 0;
    while (stream[at].track != c.lie.track || stream[at].raw - 2675743322u < c.fromMs) ++at;
    if (c.lie.tags == 0) {
      ExpectOnlyItself(stream, at, c.lie, 23);
      continue;
    }
    LiedStream lied = Tell(stream, at, c.lie, c.lie.track == V ? 40 : 23);
    ASSERT_EQ(c.fromMs == 6000 ? 12500 : 7000, lied.to);
    if (c.strayMs != 0) {
      size_t k = 0;
      while (!(lied.tags[k].track == c.lie.track && lied.tags[k].arrival == lied.to && !lied.lying[k] &&
               (k == 0 || lied.lying[k - 1]))) {
        ++k;
      }
      Tag junk = lied.tags[k];
      junk.raw += static_cast<uint32_t>(c.strayMs);
      lied.tags.insert(lied.tags.begin() + static_cast<std::ptrdiff_t>(k), junk);
      lied.lying.insert(lied.lying.begin() + static_cast<std::ptrdiff_t>(k), true);
    }
    const Cost cost = CostOf(lied, MapAll(lied.tags), c.lie.track);
    EXPECT_EQ(0u, cost.wrong);
    EXPECT_EQ(0u, cost.off);
    EXPECT_EQ(0u, cost.trueDropped);
  }
}

// Copies of one tag stamped ahead and told on time, which the track takes
// for a step ahead, stand in for as many true tags: the truth after them
// stands a tag on from where the track stood for each copy, below the pace
// where the track's lateness grew meanwhile. Copies beyond the bound, held
// as repeated while arrival runs on, never follow where the track would
// stand by now once they reach it. Copies ahead in a burst through a
// catch-up, after a picture reordered behind, step the track off at once
// and are undone by the next true tag. A junk tag within a reordered
// picture of where the truth stands, told first, costs only itself; the
// honest twins keep every stamp.
TEST(StreamClockTest, TheTruthAfterCopiesTakenOnTimeStandsATagOnForEachCopy) {
  using Case = ShapedLie;
  // Video's lateness grows by 2.6 s over 7 s from second 5.
  const auto later = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.growMs[V] = 2566;
    s.growFromMs = 5043;
    s.growOverMs = 7239;
    s.jitterMs = 32;
  };
  const std::vector<Case> cases = {
      {"91 copies of a video tag 8 s ahead on time, video's lateness growing", {V, 8081, 91, true, false}, 10809,
       later},
      {"nothing told, video's lateness growing", {V, 0, 0, false, false}, 10809, later},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1229145282, 1024 * 1000.0 / 44100, 368);
  const auto held = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.cacheMs[A] = 2867;
    s.cacheMs[V] = 10000;
    s.growMs[A] = 1399;
    s.growFromMs = 18291;
    s.growOverMs = 10838;
    s.jitterMs = 9;
    s.durationMs = 54000;
    s.pauses.push_back({2, 12352, 2000});
  };
  ExpectShapedLiesCostOnlyThemselves(
      {{"750 copies of an audio tag 15,822 ms ahead on time, audio's lateness growing", {A, 15822, 750, true, false},
        16987, held},
       {"nothing told, audio's lateness growing", {A, 0, 0, false, false}, 16987, held}},
      3924788468, 20, 7028);
  // Video pauses 2.7 s among the copies while its lateness grows: the
  // truth after them stands as much further on, below the pace.
  const auto pausing = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.growMs[V] = 3732;
    s.growFromMs = 6000;
    s.growOverMs = 10000;
    s.bFrames = 1;
    s.pauses.push_back({V, 8750, 2700});
  };
  ExpectShapedLiesCostOnlyThemselves(
      {{"19 copies of a video tag 9,344 ms ahead on time across a pause of video", {V, 9344, 19, true, false}, 9540,
        pausing},
       {"5 copies of a video tag 9,344 ms ahead on time, ending before the pause", {V, 9344, 5, true, false}, 9540,
        pausing},
       {"300 copies of a video tag 1,000 s ahead on time across a pause of video", {V, 1000000, 300, true, false},
        9540, pausing},
       {"300 copies of a video tag 1,000 s behind on time across a pause of video", {V, -1000000, 300, true, false},
        9540, pausing},
       {"nothing told, video pausing", {V, 0, 0, false, false}, 9540, pausing}},
      700000, 20, 1600);
  // Pictures in groups of two, the reference first; a stall holds both
  // tracks from 10 s to 12 s. The burst starts beside a reference picture
  // that follows one reordered behind, in the catch-up.
  std::vector<Tag> reordered = Live(0, 30000, 3665203714u);
  for (size_t i = 0, n = 0, last = 0; i < reordered.size(); ++i) {
    if (reordered[i].track != V) continue;
    if (n++ % 2 == 1) std::swap(reordered[i].raw, reordered[last].raw);
    last = i;
  }
  for (Tag& t : reordered) {
    if (t.arrival >= 10000 && t.arrival < 12000) t.arrival = 12000;
  }
  for (const Lie& lie : {Lie{V, 855, 500, true, true}, Lie{V, 855, 500, false, true}, Lie{V, 0, 0, false, false}}) {
    SCOPED_TRACE(DescribeLie(lie));
    // The catch-up's third picture.
    size_t at = 0;
    for (int pictures = 0; reordered[at].arrival < 12000 || reordered[at].track != V || ++pictures < 3; ++at) {
    }
    ExpectOnlyItself(reordered, at, lie, 40);
  }
  // The junk tag, 400 ms past where the truth after the copies stands.
  HonestStream s = ShapedStream(1229145282, 1024 * 1000.0 / 44100, 368);
  later(s);
  ExpectShapedLieCostsOnlyItself(s, {V, 8081, 91, true, false}, 10809, [](LiedStream& lied) {
    size_t k = 0;
    while (!(lied.tags[k].track == V && !lied.lying[k] && lied.tags[k].arrival >= lied.to)) ++k;
    Tag junk = lied.tags[k];
    junk.raw += 400;
    lied.tags.insert(lied.tags.begin() + static_cast<std::ptrdiff_t>(k), junk);
    lied.lying.insert(lied.lying.begin() + static_cast<std::ptrdiff_t>(k), true);
  });
  // So across the pause.
  HonestStream paused = ShapedStream(700000, 20, 1600);
  pausing(paused);
  ExpectShapedLieCostsOnlyItself(paused, {V, 9344, 19, true, false}, 9540, [](LiedStream& lied) {
    size_t k = 0;
    while (!(lied.tags[k].track == V && !lied.lying[k] && lied.tags[k].arrival >= lied.to)) ++k;
    Tag junk = lied.tags[k];
    junk.raw += 400;
    lied.tags.insert(lied.tags.begin() + static_cast<std::ptrdiff_t>(k), junk);
    lied.lying.insert(lied.lying.begin() + static_cast<std::ptrdiff_t>(k), true);
  });
}

// Junk ahead in a burst, told in a busy server's catch-up after a cache at
// join: its first tag steps the track ahead, the next true tag undoes the
// step, and the junk runs on from there at many times real time among the
// true tags. Told again at once, it is dropped, and the truth keeps its
// stamps; the honest twin keeps every stamp.
TEST(StreamClockTest, JunkAheadThatATrueTagLeftIsDroppedWhileItsBurstRunsOn) {
  using Case = ShapedLie;
  const auto caughtUp = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.cacheMs[V] = 3197;
    s.bFrames = 2;
    s.jitterMs = 50;
    s.stalls.push_back({2, 2954, 3000});
  };
  const std::vector<Case> cases = {
      {"46 video tags 2,286 ms ahead in a burst", {V, 2286, 46, false, true}, 6542, caughtUp},
      {"200 video tags 900 ms ahead in a burst", {V, 900, 200, false, true}, 6542, caughtUp},
      // Told on time, the junk's next tag comes a picture later: a step
      // ahead again, undone by the next true tag.
      {"46 video tags 2,286 ms ahead on time", {V, 2286, 46, false, false}, 6542, caughtUp},
      {"46 copies of a video tag 2,286 ms ahead in a burst", {V, 2286, 46, true, true}, 6542, caughtUp},
      {"nothing told", {V, 0, 0, false, false}, 6542, caughtUp},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 864920166, 20.0, 1741);
}

// Junk ahead that holds a track beyond where its truth would stand by now,
// the truth pausing meanwhile while its lateness grows: the truth back
// after the pause lands behind where it would stand had it kept its lead,
// and is still the continuation the junk left. A second liar's tag that
// lands there during the pause goes back there alone: the truth after it
// keeps its stamps. The honest twin keeps every stamp.
TEST(StreamClockTest, TheTruthBackAfterAPauseUnderJunkAheadUndoesIt) {
  struct Case {
    std::string name;
    Lie lie;
    // One more tag of the lying track at second 20, stamped this far past
    // its last true tag before the pause.
    int64_t strayMs = 0;
  };
  const std::vector<Case> cases = {
      {"1,879 video tags 690 ms ahead in a burst", {V, 690, 1879, false, true}},
      {"2,000 audio tags 8 s ahead in a burst", {A, 8000, 2000, false, true}},
      {"1,879 video tags 690 ms ahead in a burst, a stray one 4 s on at second 20", {V, 690, 1879, false, true}, 4000},
      {"nothing told", {V, 0, 0, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HonestStream s = ShapedStream(300000, 1024 * 1000.0 / 48000, 2000);
    // The lying track pauses 16 s from second 11, its lateness growing
    // 2.7 s meanwhile.
    s.pauses.push_back({c.lie.track, 11000, 16000});
    s.growMs[c.lie.track] = 2700;
    s.growFromMs = 10000;
    s.growOverMs = 20000;
    // The stray tag goes back alone, onto the truth's continuation.
    auto stray = [&](LiedStream& lied) {
      uint32_t lastTrue = 0;
      size_t k = 0;
      for (; lied.tags[k].arrival < 20000; ++k) {
        if (!lied.lying[k] && lied.tags[k].track == c.lie.track) lastTrue = lied.tags[k].raw;
      }
      lied.tags.insert(lied.tags.begin() + static_cast<std::ptrdiff_t>(k),
                       {c.lie.track, lastTrue + static_cast<uint32_t>(c.strayMs), 20000});
      lied.lying.insert(lied.lying.begin() + static_cast<std::ptrdiff_t>(k), true);
    };
    ExpectShapedLieCostsOnlyItself(s, c.lie, 10800, c.strayMs != 0 ? std::function<void(LiedStream&)>(stray) : nullptr);
  }
}

// A lie told on time is undone where the other track's lead has moved on
// its own meanwhile (its lateness grew over a long lie told before the
// lying track's pace held for a window), and where the lie came as the
// pace starts (copies of one tag at a track's start, the truth between
// them, or held on time past a window early in the track). Their honest
// twins keep their stamps or are taken
// as before: both tracks stepping ahead and back together go back nowhere,
// and a track stepping ahead at its start for good keeps its stamps.
TEST(StreamClockTest, ALieToldOnTimeIsUndoneWhereTheOtherTrackMovedOnItsOwn) {
  struct Case {
    std::string name;
    Lie lie;
    int64_t from = 8000;  // told from the lying track's first tag arriving this late
    int64_t audioLaterMs = 0;  // audio's lateness grows by this over 100 s
    // No lie: both tracks stamped this far ahead from second 8 to 88, or
    // audio from its second tag on.
    int64_t bothAheadMs = 0, audioAheadMs = 0;
  };
  const std::vector<Case> cases = {
      {"2,000 video tags 6 s ahead on time from second 1, audio's lateness growing 3 s", {V, 6000, 2000, false, false},
       1000, 3000},
      {"2,000 video tags 6 s ahead on time from second 1", {V, 6000, 2000, false, false}, 1000},
      {"both tracks 6 s ahead from second 8 to 88, audio's lateness growing 3 s", {V, 0, 0, false, false}, 8000,
       3000, 6000},
      {"2 copies of an audio tag 4 s ahead at once, at audio's second tag", {A, 4000, 2, true, true}, 1},
      {"audio 4 s ahead for good from its second tag", {A, 0, 0, false, false}, 1, 0, 0, 4000},
      // Held on time past a pace window before the track kept one for as
      // long: the copies' stamp stands still, no pace to come back to.
      {"86 copies of a video tag 5.5 s ahead on time from second 2", {V, 5500, 86, true, false}, 2000},
      {"150 copies of an audio tag 8 s ahead on time from second 1.5", {A, 8000, 150, true, false}, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Tag> stream = Live(0, 100000, 500000);
    bool second = false;
    for (Tag& t : stream) {
      const int64_t at = static_cast<int64_t>(t.raw - 500000);
      if (t.track == A) t.arrival += at * c.audioLaterMs / 100000;
      if (at >= 8000 && at < 88000) t.raw += static_cast<uint32_t>(c.bothAheadMs);
      if (t.track == A && at > 0) second = true;
      if (t.track == A && second) t.raw += static_cast<uint32_t>(c.audioAheadMs);
    }
    size_t at = 0;
    while (stream[at].track != c.lie.track || stream[at].arrival < c.from) ++at;
    const LiedStream lied = c.lie.tags > 0 ? Tell(stream, at, c.lie, c.lie.track == V ? 40 : 23)
                                           : LiedStream{stream, std::vector<bool>(stream.size(), false), 0, 0};
    const std::vector<Mapped> out = MapAll(lied.tags);
    int64_t furthest[2] = {0, 0}, last[2] = {0, 0};
    bool begun[2] = {false, false};
    size_t wrong = 0, off = 0, trueDropped = 0, jumps = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const Mapped& m = out[i];
      const int t = m.tag.track;
      trueDropped += !lied.lying[i] && m.repeated;
      jumps += m.jumped;
      const int64_t step = static_cast<int32_t>(m.mapped - static_cast<uint32_t>(furthest[t]));
      // Nothing goes back but a true tag of the lying track undoing it.
      if (begun[t] && step < -qor_media::kReorderMs) {
        wrong += lied.lying[i] || !m.jumped || t != c.lie.track || c.lie.tags == 0 || m.tag.arrival > lied.to + 1000;
      }
      if (!begun[t] || step > 0 || m.jumped) furthest[t] = m.mapped;
      begun[t] = true;
      if (lied.lying[i]) continue;
      last[t] = m.offset();
      if (m.tag.arrival >= lied.to + 1000) off += m.mapped != m.tag.raw;
    }
    std::printf("[stream clock] %s: from a second after it %zu true tags off their stamps, %zu gone back "
                "otherwise, %zu discontinuities, video minus audio %lld ms off its stamps' at the end\n",
                c.name.c_str(), off, wrong, jumps, static_cast<long long>(last[V] - last[A]));
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(0u, trueDropped);
    EXPECT_LE(std::llabs(last[V] - last[A]), 100);
    // A change both tracks make is taken as the truth: re-based, not undone.
    if (c.bothAheadMs == 0) EXPECT_EQ(0u, off);
    if (c.lie.tags == 0 && c.bothAheadMs == 0) EXPECT_EQ(0u, jumps);
  }
}

// A cache at join is sent at once, so a pause in it steps the track ahead
// of the arrival time as a lie told on time would; so does a pause of both
// tracks at its end, and a pause of one track that its first live tag
// ends after a silence. Long after, a lie stamped behind by that step, on
// time or in a burst, is no truth coming back from it: it costs only
// itself. A lie told
// ahead as video's first live tags, right after its cache, is still undone
// by the truth after it. The lead a cache begins at, touched again by the
// late tags of a stall, is no pace the track kept: a reordered picture
// stepping up from it in the catch-up holds nothing there, and junk from
// far behind, long after, costs only itself. So does junk from behind told
// as the other track, late on the wire, begins: its lead before is none the
// truth back on the track's pace must keep. The honest twins keep every
// stamp.
TEST(StreamClockTest, ALieAfterACacheAtJoinOrAsALateTrackBeginsCostsOnlyItself) {
  // The lie told from its track's first tag arriving `from` late.
  using Case = ShapedLie;
  const int64_t kJoin = 10000;
  // Audio 5 s late on the wire, so its cache ends long before video's.
  const auto pauseInside = [](HonestStream& s) {
    s.lateMs[A] = 5000;
    s.pauses.push_back({V, kJoin - 3000, 1300});
  };
  const auto bothEndOnAPause = [](HonestStream& s) { s.pauses.push_back({2, kJoin - 1000, 1800}); };
  // Audio's cache ends on a pause of audio alone: its first live tag, after
  // a silence, steps it up to the arrival time.
  const auto audioEndsOnAPause = [](HonestStream& s) {
    s.lateMs[V] = 2137;
    s.cacheMs[A] = 7920;
    s.cacheMs[V] = 0;
    s.pauses.push_back({A, kJoin - 800, 2000});
  };
  // Video's cache ends on a short pause of video alone: its first live tag,
  // 200 ms after the cache, steps it ahead by the second the pause took
  // off the cache's end. Audio, 2 s late on the wire, stood still meanwhile.
  const auto videoEndsOnAShortPause = [](HonestStream& s) {
    s.lateMs[A] = 2000;
    s.pauses.push_back({V, kJoin - 1000, 1200});
  };
  // The same silence with no step: the pause takes nothing off the cache.
  const auto videoLiveAfterAShortSilence = [](HonestStream& s) { s.pauses.push_back({V, kJoin - 30, 200}); };
  const auto stalled = [](HonestStream& s) {
    s.lateMs[A] = 5000;
    s.cacheMs[V] = 3000;
    s.bFrames = 2;
    s.stalls.push_back({2, kJoin + 1000, 3000});
  };
  // No cache: audio, 5 s late on the wire, begins 5 s after video.
  const auto audioBegins = [](HonestStream& s) {
    s.durationMs = 30000;
    s.joinMs = 153;
    s.cacheMs[A] = s.cacheMs[V] = 0;
    s.lateMs[A] = 5000;
    s.bFrames = 3;
    s.jitterMs = 55;
  };
  const std::vector<Case> cases = {
      {"one video tag 1.3 s behind on time, the pause inside the cache", {V, -1300, 1, false, false}, 18000,
       pauseInside},
      {"one video tag 1 s behind on time, both caches ending on a pause", {V, -1000, 1, false, false}, 18000,
       bothEndOnAPause},
      {"20 video tags 700 ms ahead on time as video's first live tags", {V, 700, 20, false, false}, kJoin + 50,
       pauseInside},
      {"2 video tags 700 ms ahead on time as video's first live tags", {V, 700, 2, false, false}, kJoin + 50,
       pauseInside},
      {"one copy of a video tag 1 s behind on time, video's cache ending on its short pause", {V, -1000, 1, true, false},
       18000, videoEndsOnAShortPause},
      {"30 copies of a video tag 1 s behind in a burst, video's cache ending on its short pause",
       {V, -1000, 30, true, true}, 18000, videoEndsOnAShortPause},
      {"2 video tags 1 s behind on time, video's cache ending on its short pause", {V, -1000, 2, false, false}, 18000,
       videoEndsOnAShortPause},
      {"nothing told, video's cache ending on its short pause", {V, 0, 0, false, false}, 18000,
       videoEndsOnAShortPause},
      {"40 video tags 1 s ahead on time as video's first live tags, after a short silence", {V, 1000, 40, false, false},
       kJoin + 50, videoLiveAfterAShortSilence},
      {"nothing told, video's first live tags after a short silence", {V, 0, 0, false, false}, kJoin + 50,
       videoLiveAfterAShortSilence},
      {"2,000 video tags 10 s behind in a burst, after a stall caught up", {V, -10000, 2000, false, true}, 20000,
       stalled},
      {"nothing told, the pause inside the cache", {V, 0, 0, false, false}, 18000, pauseInside},
      {"nothing told, both caches ending on a pause", {V, 0, 0, false, false}, 18000, bothEndOnAPause},
      {"nothing told, a stall caught up", {V, 0, 0, false, false}, 20000, stalled},
      {"13 audio tags 603 ms behind in a burst, audio's cache ending on its pause", {A, -603, 13, false, true},
       20000, audioEndsOnAPause},
      {"nothing told, audio's cache ending on its pause", {A, 0, 0, false, false}, 20000, audioEndsOnAPause},
      {"20 video tags 1,180 ms behind in a burst as audio, 5 s late, begins", {V, -1180, 20, false, true}, 5050,
       audioBegins},
      {"nothing told, audio 5 s late beginning", {V, 0, 0, false, false}, 5050, audioBegins},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HonestStream s;
    s.base = 700000;
    s.stepMs[V] = 1000.0 / 15;
    s.stepMs[A] = 20;
    s.durationMs = 40000;
    s.joinMs = kJoin;
    s.cacheMs[A] = 5600;
    s.cacheMs[V] = 6500;
    c.shape(s);
    std::mt19937 random(1);
    const std::vector<Tag> stream = Generate(s, random);
    size_t at = 0;
    while (stream[at].track != c.lie.track || stream[at].arrival < c.from) ++at;
    const Cost cost = ExpectOnlyItself(stream, at, c.lie, s.stepMs[c.lie.track]);
    std::printf("[stream clock] %s: %zu tags gone back otherwise than undoing it, from a second after it %zu true "
                "tags off their stamps, %zu discontinuities\n",
                c.name.c_str(), cost.wrong, cost.off, cost.jumps);
  }
}

// A lie told as a late track's second tag steps it ahead of its first: the
// next true tag goes back by that step and undoes it, as anywhere. The
// least lie is undone so too. A cache at join that pauses right after the
// track's first tag steps it as far at once, and keeps it; so does the
// honest twin.
TEST(StreamClockTest, ALieRightAfterALateTracksFirstTagIsUndoneByItsStep) {
  using Case = ShapedLie;
  // Video 5 s late on the wire, so it begins 5 s after audio.
  const auto late = [](HonestStream& s) { s.lateMs[V] = 5000; };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"a copy of a video tag 2,283 ms ahead on time as video's second", {V, 2283, 1, true, false}, 0, late, 1},
          {"2 copies of a video tag 2,627 ms ahead on time as video's second and third", {V, 2627, 2, true, false},
           0, late, 1},
          {"a video tag 2,283 ms ahead on time as video's second", {V, 2283, 1, false, false}, 0, late, 1},
          {"a video tag 500 ms ahead on time as video's second", {V, 500, 1, false, false}, 0, late, 1},
          {"10 copies of a video tag 4,487 ms ahead on time as video's second on", {V, 4487, 10, true, false}, 0,
           late, 1},
          {"3 copies of a video tag 500 ms ahead on time as video's second on", {V, 500, 3, true, false}, 0, late, 1},
          {"10 video tags 4,487 ms ahead on time as video's second on", {V, 4487, 10, false, false}, 0, late, 1},
          {"nothing told, video late", {V, 0, 0, false, false}, 0, late},
      },
      700000, 20, 1600);
  // Video 5 s late pauses 3 s right after its first tag: its second steps
  // it ahead by the pause, and keeps it.
  const auto latePauses = [](HonestStream& s) {
    s.lateMs[V] = 5000;
    s.pauses.push_back({V, 1610, 3000});
  };
  ExpectShapedLiesCostOnlyThemselves({{"nothing told, video late pausing after its first tag", {V, 0, 0, false, false},
                                       0, latePauses}},
                                     700000, 20, 1600);
  // Junk 400 ms past where the truth after the copies stands, told just
  // before it, may be taken for it: it goes back alone, and costs only
  // itself.
  HonestStream s = ShapedStream(700000, 20, 1600);
  late(s);
  ExpectShapedLieCostsOnlyItself(s, {V, 4487, 10, true, false}, 0, [](LiedStream& lied) {
    size_t k = 0;
    while (!lied.lying[k]) ++k;
    while (lied.tags[k].track != V || lied.lying[k]) ++k;
    Tag junk = lied.tags[k];
    junk.raw += 400;
    lied.tags.insert(lied.tags.begin() + static_cast<std::ptrdiff_t>(k), junk);
    lied.lying.insert(lied.lying.begin() + static_cast<std::ptrdiff_t>(k), true);
  }, 1);
  // Video's 3 s cache at join pauses 1.5 s right after its first tag.
  const auto cachePauses = [](HonestStream& s) {
    s.lateMs[V] = 2000;
    s.cacheMs[V] = 3000;
    s.pauses.push_back({V, 2010, 1500});
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"a copy of a video tag 2,283 ms ahead on time as video's second, its cache pausing",
           {V, 2283, 1, true, false}, 0, cachePauses, 1},
          {"nothing told, video's cache pausing after its first tag", {V, 0, 0, false, false}, 0, cachePauses},
      },
      700000, 20, 5000);
}

// A lie beyond the bound told as a late track's first tag costs only
// itself: the track begins anew at the first tag that breaks from it
// within the bound's time, or however long after while every tag since
// was a copy of it. Junk that runs on from it is the track's own past that
// time, with or without this; the honest twin keeps every stamp.
TEST(StreamClockTest, CopiesOfALieBeyondTheBoundAsALateTracksFirstTagCostOnlyThemselvesHoweverLong) {
  using Case = ShapedLie;
  // Video 5 s late on the wire, so it begins 5 s after audio.
  const auto late = [](HonestStream& s) { s.lateMs[V] = 5000; };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"249 copies of a video tag 1,655 s ahead as video's first tags, 16.6 s", {V, 1655334, 249, true, false}, 0,
           late},
          {"210 copies of a video tag 1,655 s ahead as video's first tags, 14 s", {V, 1655334, 210, true, false}, 0,
           late},
          {"200 video tags 1,655 s ahead as video's first tags", {V, 1655334, 200, false, false}, 0, late},
          {"nothing told, video late", {V, 0, 0, false, false}, 0, late},
      },
      700000, 20, 1600);
}

// A lie beyond the bound as a track's first tag after a silence is
// re-based as if the track had paused from its last tag. The track's
// cache at join ended on a pause 2 s before the join, so its first live
// tag stands 2 s further on than that: it is the truth back all the same,
// copies in a burst or junk on time, just beyond the bound or far off.
// Told within the bound, a lie so stepped is the step the cache's own end
// takes (never undone, with or without this). The honest twin keeps every
// stamp.
TEST(StreamClockTest, TheTruthAfterALieBeyondTheBoundEndingASilenceStandsWhereTheTracksLateTagLeftIt) {
  using Case = ShapedLie;
  // Joined at 10.5 s, video paused from 8.5 s to 14.5 s.
  const auto cacheEndsOnAPause = [](HonestStream& s) {
    s.cacheMs[V] = 9000;
    s.cacheMs[A] = 2000;
    s.pauses.push_back({V, 8500, 6000});
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"17 copies of a video tag 631,868 ms ahead in a burst", {V, 631868, 17, true, true}, 14400,
           cacheEndsOnAPause},
          {"17 video tags 631,868 ms ahead on time", {V, 631868, 17, false, false}, 14400, cacheEndsOnAPause},
          {"a video tag 20 s ahead on time", {V, 20000, 1, false, false}, 14400, cacheEndsOnAPause},
          {"17 video tags 15 s ahead on time, just beyond the bound", {V, 15000, 17, false, false}, 14400,
           cacheEndsOnAPause},
          {"nothing told, video's cache ending on a pause", {V, 0, 0, false, false}, 14400, cacheEndsOnAPause},
      },
      700000, 20, 10500);
}

// Junk in a burst right after a late track's first tag, running on ahead
// of it: the true tags among it run on from that first tag, and the track
// goes back there. A cache at join runs on from its track's first tag at
// once as well: junk stamped behind by the cache's length as the first
// live tags lands on that first tag at the arrival time since, and is no
// truth back. The honest twins keep every stamp.
TEST(StreamClockTest, JunkInABurstRightAfterATracksFirstTagCostsOnlyItself) {
  // Joined as the stream began: the late track begins seconds after the other.
  const auto audioBegins = [](HonestStream& s) {
    s.joinMs = 153;
    s.lateMs[A] = 5000;
  };
  const auto videoBegins = [](HonestStream& s) {
    s.joinMs = 153;
    s.lateMs[V] = 4117;
  };
  // Both caches 8 s long at join, sent over more than a burst's instant.
  const auto cached = [](HonestStream& s) { s.cacheMs[A] = s.cacheMs[V] = 8000; };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"174 audio tags 500 ms ahead in a burst from audio's second tag, audio 5 s late",
           {A, 500, 174, false, true}, 0, audioBegins, 20},
          {"99 video tags 744 ms ahead in a burst from video's second tag, video 4 s late",
           {V, 744, 99, false, true}, 0, videoBegins, 60},
          {"nothing told, audio 5 s late", {A, 0, 0, false, false}, 0, audioBegins},
          {"nothing told, video 4 s late", {V, 0, 0, false, false}, 0, videoBegins},
          {"20 audio tags 8 s behind in a burst as audio's first live tags after its cache",
           {A, -8000, 20, false, true}, 10020, cached},
          {"20 audio tags 8 s behind on time as audio's first live tags after its cache",
           {A, -8000, 20, false, false}, 10020, cached},
          {"nothing told, both tracks cached", {A, 0, 0, false, false}, 10010, cached},
      },
      700000, 20, 10000);
}

// A cache at join that reaches us bunched, its second tag a jitter after
// the first and every tag on by its step, was still sent at once: a pause
// in it steps the track as in any cache, and copies stamped behind by that
// step long after, in a burst, are no truth back by it. Junk leaping ahead
// from a live track's second tag so bunched is no cache: the truth among
// it runs on from the first tag. The honest twins keep every stamp.
TEST(StreamClockTest, ACacheAtJoinBunchedAJitterApartIsStillSentAtOnce) {
  struct Case {
    std::string name;
    int64_t apartMs;  // audio's second tag after its first
    Lie lie;
    int64_t from;  // the lie's first arrival; < 0: audio's second tag
    bool cached;
  };
  // Audio's frames 23.2 ms apart: its second tag 13 ms after the first
  // is as far apart as a cache's may come; 9 ms is at once anyway.
  const Case cases[] = {
      {"copies 1058 ms behind, audio's cache 13 ms apart", 13, {A, -1058, 4, true, true}, 24000, true},
      {"copies 1058 ms behind, audio's cache 9 ms apart", 9, {A, -1058, 4, true, true}, 24000, true},
      {"junk 500 ms ahead in a burst from audio's second tag 13 ms apart, no cache", 13,
       {A, 500, 174, false, true}, -1, false},
      {"nothing told, audio's cache 13 ms apart", 13, {A, 0, 0, false, false}, 24000, true},
      {"nothing told, audio live, its second tag 13 ms apart", 13, {A, 0, 0, false, false}, 24000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Video's cache first, then audio's 10 s, audio pausing 1.2 s in it.
    HonestStream s = ShapedStream(700000, 1024 * 1000.0 / 44100, 7700);
    if (c.cached) {
      s.cacheMs[A] = 10000;
      s.cacheMs[V] = 1500;
      s.cacheFirst = V;
    }
    s.pauses.push_back({A, c.cached ? 80 : 7780, 1200});
    std::mt19937 random(1);
    std::vector<Tag> stream = Generate(s, random);
    size_t first = 0;
    while (stream[first].track != A) ++first;
    // Audio's second tag comes apartMs after its first: the tags after the
    // first come later, or the first (live, a jitter late) does.
    size_t second = first + 1;
    while (stream[second].track != A) ++second;
    const int64_t later = stream[first].arrival + c.apartMs - stream[second].arrival;
    for (size_t i = first + 1; i < stream.size() && later > 0; ++i) stream[i].arrival += later;
    if (later < 0) {
      stream[first].arrival -= later;
      std::stable_sort(stream.begin(), stream.end(),
                       [](const Tag& a, const Tag& b) { return a.arrival < b.arrival; });
      first = 0;
      while (stream[first].track != A) ++first;
    }
    size_t at = first + 1;
    while (stream[at].track != A || stream[at].arrival < c.from) ++at;
    if (c.lie.tags == 0) {
      ExpectOnlyItself(stream, at, c.lie, s.stepMs[A]);
      continue;
    }
    const LiedStream lied = Tell(stream, at, c.lie, s.stepMs[A]);
    const Judged j = Judge(s, lied, A, MapAll(lied.tags));
    EXPECT_TRUE(j.measured);
    EXPECT_LE(j.apart, 100);
    EXPECT_EQ("", j.wrong);
    EXPECT_EQ(0u, j.changedBefore);
    EXPECT_EQ(0u, j.trueDropped);
  }
}

// A track begun in a stall's catch-up whose pictures are reordered, one
// reordered behind coming a jitter after the picture before it, still came
// in one burst: that picture tells nothing of how far apart its tags came.
// A pause among them steps the track as in a cache, and copies or junk in
// a burst stamped behind by that step long after cost only themselves. The
// honest twin keeps every stamp.
TEST(StreamClockTest, APictureReorderedBehindAJitterLateInATracksFirstBurstKeepsItOneBurst) {
  struct Case {
    std::string name;
    Lie lie;
  };
  // From 4 s after the burst.
  const Case cases[] = {
      {"10 copies of a video tag 1,400 ms back in a burst", {V, -1400, 10, true, true}},
      {"30 copies of a video tag 1,400 ms back on time", {V, -1400, 30, true, false}},
      {"300 video tags 1,400 ms back in a burst", {V, -1400, 300, false, true}},
      {"nothing told", {V, 0, 0, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Video begins 0.6 s into the stream, in a stall of both tracks from
    // 0.5 s to 3 s, a picture reordered behind each reference picture, and
    // pauses 1.4 s among its first tags.
    HonestStream s = ShapedStream(700000, 1024 * 1000.0 / 44100, 0);
    s.startMs[V] = 600;
    s.bFrames = 1;
    s.jitterMs = 0;
    s.stalls.push_back({2, 500, 2500});
    s.pauses.push_back({V, 900, 1400});
    std::mt19937 random(1);
    std::vector<Tag> stream = Generate(s, random);
    // Video's third tag 13 ms after its second, its fourth, reordered behind
    // the third, 12 ms after that.
    std::vector<size_t> video;
    for (size_t i = 0; i < stream.size() && video.size() < 4; ++i) {
      if (stream[i].track == V) video.push_back(i);
    }
    for (size_t i = video[2]; i < stream.size(); ++i) stream[i].arrival += i >= video[3] ? 25 : 13;
    std::stable_sort(stream.begin(), stream.end(), [](const Tag& a, const Tag& b) { return a.arrival < b.arrival; });
    size_t at = 0;
    while (stream[at].track != V || stream[at].arrival < 7000) ++at;
    if (c.lie.tags == 0) {
      ExpectOnlyItself(stream, at, c.lie, s.stepMs[V]);
      continue;
    }
    const LiedStream lied = Tell(stream, at, c.lie, s.stepMs[V]);
    const Judged j = Judge(s, lied, V, MapAll(lied.tags));
    EXPECT_TRUE(j.measured);
    EXPECT_LE(j.apart, 100);
    EXPECT_EQ("", j.wrong);
    EXPECT_EQ(0u, j.changedBefore);
    EXPECT_EQ(0u, j.trueDropped);
  }
}

// A lie past the first tags' bound as a late track's first tag, junk right
// after it among the true tags, in a burst or its tags just apart: the true
// first tag begins the track anew, and the junk, fresh from its break,
// begins no pace for the truth to be held off. The honest twins, late or
// cached, keep every stamp.
TEST(StreamClockTest, JunkRightAfterALieAsATracksFirstTagBeginsNoPace) {
  // 30 pictures a second, audio 5 s late on the wire, its clock losing
  // 0.1 %.
  const auto audioBegins = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.drift[A] = -0.001;
    s.lateMs[A] = 5000;
    s.jitterMs = 22;
  };
  const auto videoBegins = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 30;
    s.lateMs[V] = 4117;
    s.jitterMs = 22;
  };
  const auto audioCached = [](HonestStream& s) {
    s.lateMs[A] = 5000;
    s.cacheMs[A] = 10000;
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"323 audio tags 21 min ahead in a burst as audio's first, audio 5 s late",
           {A, 1296434, 323, false, true}, 0, audioBegins},
          {"2,000 audio tags 24 days ahead in a burst as audio's first, audio 5 s late",
           {A, 2147483647, 2000, false, true}, 0, audioBegins},
          {"99 video tags 1 h behind in a burst as video's first, video 4 s late",
           {V, -3600000, 99, false, true}, 0, videoBegins},
          {"nothing told, audio 5 s late", {A, 0, 0, false, false}, 0, audioBegins},
          {"nothing told, video 4 s late", {V, 0, 0, false, false}, 0, videoBegins},
          {"nothing told, audio 5 s late, its 10 s cache at join", {A, 0, 0, false, false}, 0, audioCached},
      },
      4221946544u, 1024 * 1000.0 / 48000, 2200);
  // The junk's tags `apartMs` apart, at once or just apart.
  for (int64_t apartMs : {4, 10, 11, 40}) {
    for (int64_t sizeMs : {1296434, -3600000}) {
      const Lie lie{A, sizeMs, 323, false, true};
      SCOPED_TRACE(DescribeLie(lie) + ", " + std::to_string(apartMs) + " ms apart");
      HonestStream s = ShapedStream(4221946544u, 1024 * 1000.0 / 48000, 2200);
      audioBegins(s);
      std::mt19937 random(1);
      const std::vector<Tag> stream = Generate(s, random);
      size_t at = 0;
      while (stream[at].track != A) ++at;
      LiedStream lied = Tell(stream, at, lie, s.stepMs[A]);
      std::vector<std::pair<Tag, bool>> tags;
      int64_t k = 0;
      for (size_t i = 0; i < lied.tags.size(); ++i) {
        Tag t = lied.tags[i];
        if (lied.lying[i]) lied.to = t.arrival = lied.from + apartMs * k++;
        tags.push_back({t, lied.lying[i]});
      }
      std::stable_sort(tags.begin(), tags.end(),
                       [](const auto& a, const auto& b) { return a.first.arrival < b.first.arrival; });
      for (size_t i = 0; i < tags.size(); ++i) {
        lied.tags[i] = tags[i].first;
        lied.lying[i] = tags[i].second;
      }
      const Judged j = Judge(s, lied, A, MapAll(lied.tags));
      ExpectUndone(j);
    }
  }
}

// A track that begins seconds after the stream, in a busy server's
// catch-up, gets its first tags at once as a cache at join does, but they
// are no cache: a step among them may be a lie told on time, and the truth
// after it goes back by its step (once tags keep pace with arrival there).
// A pause among them is the honest twin, and a lie stamped behind by its
// step long after, one tag, two, or copies in a burst, costs only itself.
TEST(StreamClockTest, ALieAheadAmongTheCatchUpATrackBeganInIsUndoneByItsStep) {
  // Video 5 s late on the wire, its first second held by a 3 s stall, then
  // paused for 8 s; audio cached 6.4 s at join.
  const auto stalled = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 24;
    s.lateMs[V] = 5000;
    s.cacheMs[A] = 6377;
    s.cacheMs[V] = 441;
    s.stalls = {{2, 6324, 3000}};
    s.pauses = {{V, 2342, 8000}};
    s.jitterMs = 9;
  };
  // The same, video's own pause of 1.8 s among the backlog, its 8 s pause
  // after it.
  const auto pausedInside = [&stalled](HonestStream& s) {
    stalled(s);
    s.pauses = {{V, 1875, 1827}, {V, 4300, 8000}};
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"66 video tags 1,827 ms ahead on time from among its first, in the catch-up",
           {V, 1827, 66, false, false}, 9000, stalled, 542},
          {"20 video tags 1,827 ms ahead on time from among its first, in the catch-up",
           {V, 1827, 20, false, false}, 9000, stalled, 542},
          {"one video tag 7,770 ms ahead on time among its first, in the catch-up", {V, 7770, 1, false, false}, 9000,
           stalled, 542},
          {"nothing told, video begun in the catch-up", {V, 0, 0, false, false}, 9000, stalled},
          {"3 video tags 1,827 ms behind on time among its first, right after the pause in the catch-up",
           {V, -1827, 3, false, false}, 9000, pausedInside, 2469},
          {"nothing told, video paused among the catch-up", {V, 0, 0, false, false}, 9000, pausedInside},
          {"one video tag 1,827 ms behind on time long after the pause", {V, -1827, 1, false, false}, 20000,
           pausedInside},
          {"2 video tags 1,827 ms behind on time long after the pause", {V, -1827, 2, false, false}, 20000,
           pausedInside},
          {"30 copies of a video tag 1,827 ms behind in a burst long after the pause", {V, -1827, 30, true, true},
           20000, pausedInside},
      },
      3372088343u, 1024 * 1000.0 / 44100, 6941);
}

// Among the first tags of a track begun in a busy server's catch-up, a step
// at once further than a stall holds is no pause there: the truth after the
// lie, in the same burst, undoes it at once, and a lie past the bound held
// there climbs with the burst, the truth after it on time undoing it too.
// The largest pause a stall brings at once is the honest twin, and a lie
// stamped behind by its size long after, two tags or copies in a burst,
// costs only itself; so do copies stamped behind by the lie's size.
TEST(StreamClockTest, ALieFurtherAheadThanAStallHoldsAmongACatchUpsFirstTagsIsUndone) {
  // Video 5 s late on the wire, its first second held by a 3 s stall;
  // audio cached 6.4 s at join.
  const auto stalled = [](HonestStream& s) {
    s.stepMs[V] = 1000.0 / 24;
    s.lateMs[V] = 5000;
    s.cacheMs[A] = 6377;
    s.cacheMs[V] = 441;
    s.stalls = {{2, 6324, 3000}};
    s.jitterMs = 9;
  };
  // The same, video paused 2.8 s among the backlog.
  const auto paused = [&stalled](HonestStream& s) {
    stalled(s);
    s.pauses = {{V, 1400, 2800}};
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"5 video tags 7 s ahead at once among its first, the truth after them in the burst",
           {V, 7000, 5, false, false}, 9000, stalled, 300},
          {"5 video tags 4.1 s ahead at once among its first, the truth after them in the burst",
           {V, 4100, 5, false, false}, 9000, stalled, 300},
          {"40 video tags 13.4 s ahead from its second, the truth after them in the burst",
           {V, 13383, 40, false, false}, 9000, stalled, 42},
          {"80 video tags 13.4 s ahead from its second, on time past the burst",
           {V, 13383, 80, false, false}, 9000, stalled, 42},
          {"nothing told, video paused 2.8 s among the catch-up", {V, 0, 0, false, false}, 9000, paused},
          {"2 video tags 2.8 s behind on time long after the pause", {V, -2800, 2, false, false}, 20000, paused},
          {"30 copies of a video tag 2.8 s behind in a burst long after the pause", {V, -2800, 30, true, true},
           20000, paused},
          {"30 copies of a video tag 13.4 s behind in a burst long after", {V, -13383, 30, true, true}, 20000,
           stalled},
      },
      3372088343u, 1024 * 1000.0 / 44100, 6941);
}

// Caches at join longer than the first tags' bound, one track's sent whole
// before the other's: the tracks keep their stamps' relation, and what lies
// past the bound alone is lost (held at it).
TEST(StreamClockTest, CachesAtJoinPastTheFirstTagBoundLoseOnlyTheExcess) {
  std::mt19937 random(TableSeed(20240302));
  int64_t worstApart = 0, worstLost = 0;
  for (int first = 0; first < 2; ++first) {
    for (int64_t cache = 10000; cache <= 15000; cache += 500) {
      HonestStream s;
      s.kinds = {"cache past the bound"};
      s.base = static_cast<uint32_t>(random());
      s.stepMs[V] = 1000.0 / 25;
      s.stepMs[A] = 1024 * 1000.0 / 44100;
      s.durationMs = 60000;
      s.joinMs = 20000;
      s.cacheMs[A] = s.cacheMs[V] = cache;
      s.cacheFirst = first;
      s.jitterMs = 20;
      const std::vector<Mapped> out = MapAll(Generate(s, random));
      SCOPED_TRACE(Describe(s) + (first == V ? ", video's cache first" : ", audio's cache first"));
      ExpectNoTrackGoesBack(out);
      // Each track's offset at the end; the stamps lost: by how much less
      // the mapped stamps moved on than the raw ones.
      int64_t final[2] = {0, 0}, lost = 0;
      const Mapped* previous[2] = {nullptr, nullptr};
      for (const Mapped& m : out) {
        const int t = m.tag.track;
        final[t] = m.offset();
        if (previous[t] != nullptr) {
          lost += std::max<int64_t>(0, static_cast<int32_t>(m.tag.raw - previous[t]->tag.raw) -
                                           static_cast<int32_t>(m.mapped - previous[t]->mapped));
        }
        previous[t] = &m;
      }
      // Past the bound of the first tags, and past the bound ahead of
      // arrival for the track sent first.
      const int64_t excess = std::max<int64_t>(0, cache - qor_media::kFirstTagSkewMs) +
                             std::max<int64_t>(0, cache - qor_media::kAheadMs);
      const int64_t apart = std::llabs(final[0] - final[1]);
      std::printf("[stream clock] %lld ms of both tracks cached at join, %s first: tracks %lld ms apart, "
                  "%lld ms of the stamps lost (past the bounds: %lld ms)\n",
                  static_cast<long long>(cache), first == V ? "video's" : "audio's", static_cast<long long>(apart),
                  static_cast<long long>(lost), static_cast<long long>(excess));
      EXPECT_LE(apart, 100);
      // Past the bound ahead of arrival too, the track sent first is
      // re-based and loses a little more.
      if (cache <= qor_media::kAheadMs) EXPECT_LE(lost, excess + 100);
      worstApart = std::max(worstApart, apart);
      worstLost = std::max(worstLost, lost - excess);
    }
  }
  std::printf("[stream clock] caches of 10 to 15 s: tracks at most %lld ms apart, at most %lld ms lost beyond the "
              "excess\n",
              static_cast<long long>(worstApart), static_cast<long long>(worstLost));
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
      if (!m.tag.header) {
        EXPECT_EQ(m.tag.raw, m.mapped) << m.tag.raw;
      }
    }
  }
  // The late track's header goes on at the raw stamp before the stream
  // began, and where the other track stands after.
  StreamClock clock;
  EXPECT_EQ(0u, clock.OffClock(A, 0));
  bool jumped = false;
  clock.Map(V, 5000, 0, &jumped);
  clock.Map(V, 5040, 40, &jumped);
  EXPECT_EQ(5040u, clock.OffClock(A, 0));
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
       54, 8000},
      {"all tags at random",
       lie([](size_t i, const Tag&) {
         std::mt19937 random(static_cast<uint32_t>(i) * 7919u + 17u);
         return static_cast<uint32_t>(random());
       }),
       300, 8000},
      {"one tag at 0", lie(oneVideoTag(0)), 1, 4100},
      {"one tag at 2^31", lie(oneVideoTag(0x80000000u)), 1, 4100},
      {"one tag at 2^32-1", lie(oneVideoTag(0xFFFFFFFFu)), 1, 4100},
      {"one tag a second back", lie([](size_t, const Tag& t) {
         return t.track == V && t.arrival >= 4000 && t.arrival < 4040 ? t.raw - 1000 : t.raw;
       }), 1, 4100},
      {"video a turn of the clock less one second ahead",
       lie([](size_t, const Tag& t) { return t.track == V ? t.raw + (0xFFFFFFFFu - 999u) : t.raw; }), 0, 0},
      {"both tracks start over at 0", Join(Live(0, 4000, 90000), Live(0, 4000, 0, 4000)), 1, 4100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Mapped> out = MapAll(c.tags);
    const size_t pictures = ExpectNoTrackGoesBack(out);
    size_t videoTags = 0;
    for (const Tag& t : c.tags) videoTags += t.track == V;
    const Sync all = SyncSince(out, 0);
    const Sync after = SyncSince(out, c.honestFrom);
    std::printf("[stream clock] %s: %zu jumps, then %zu; tracks %lld ms apart at the end; %zu of %zu pictures\n",
                c.name.c_str(), all.jumps, after.jumps, static_cast<long long>(after.apart), pictures, videoTags);
    EXPECT_GE(all.jumps, c.minJumps);
    EXPECT_EQ(0u, after.jumps);
    EXPECT_EQ(videoTags, pictures);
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

TEST(StreamClockTest, JunkAheadOfRealTimeStaysWithinItsBoundAndDoesNotQueueTheStreamThatFollows) {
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
  int64_t lastJunk = 0;
  for (size_t i = 0; i < 2000; ++i) lastJunk = std::max<int64_t>(lastJunk, out[i].mapped);
  const Sync s = SyncSince(out, 4000);
  std::printf("[stream clock] junk ahead of real time: the junk at most %lld ms ahead of its arrival (bound %lld), "
              "the good stream's first tag %lld ms ahead, %zu jumps after it, tracks %lld ms apart\n",
              static_cast<long long>(junkAhead), static_cast<long long>(qor_media::kAheadMs),
              static_cast<long long>(firstAhead), s.jumps - 1, static_cast<long long>(s.apart));
  EXPECT_LE(junkAhead, qor_media::kAheadMs);
  EXPECT_TRUE(first.jumped);
  // Not behind the junk: what was queued of it is behind the good stream's
  // clock and goes first.
  EXPECT_GE(static_cast<int64_t>(first.mapped), lastJunk);
  EXPECT_LE(firstAhead, qor_media::kAheadMs);
  EXPECT_EQ(1u, s.jumps);
  EXPECT_LE(s.spread, 100);
  EXPECT_LE(s.apart, 100);
}

// The bounds against their honest neighbours: a picture reordered as far
// back as B-frames go, a first tag as far from the other track as skewed
// tracks lie, a cache as long as a server sends at join keep their stamps;
// a little beyond each is re-based.
TEST(StreamClockTest, EachBoundKeepsItsHonestNeighbourAndReBasesWhatLiesBeyond) {
  struct Case {
    std::string name;
    std::vector<Tag> tags;
    bool jumps;
  };
  std::vector<Case> cases;
  for (int64_t back : {qor_media::kReorderMs, qor_media::kReorderMs + 1}) {
    std::vector<Tag> tags = Live(0, 4000, 7000);
    for (Tag& t : tags) {
      if (t.track == V && t.arrival == 2040) t.raw -= static_cast<uint32_t>(back + 40);
    }
    cases.push_back({"a picture " + std::to_string(back) + " ms behind its track", tags,
                     back > qor_media::kReorderMs});
  }
  for (int64_t beyond : {0, 1}) {
    for (int sign : {-1, 1}) {
      // Video from 0, audio from its first tag at 1 s: behind the video's
      // last stamp as far as skewed tracks lie, or ahead of where the video
      // may have gone by then.
      std::vector<Tag> tags = Live(0, 8000, 50000, 0, [](StreamClock::Track t, int64_t at) { return t == A && at < 1000; });
      size_t firstAudio = 0;
      while (tags[firstAudio].track != A) ++firstAudio;
      const int64_t video = tags[firstAudio - 1].raw, arrival = tags[firstAudio].arrival;
      const int64_t edge = sign < 0 ? video - qor_media::kFirstTagSkewMs - beyond
                                    : 50000 + arrival + qor_media::kAheadMs + qor_media::kFirstTagSkewMs + beyond;
      const auto shift = static_cast<uint32_t>(edge - tags[firstAudio].raw);
      for (Tag& t : tags) {
        if (t.track == A) t.raw += shift;
      }
      cases.push_back({"audio's first tag " + std::to_string(edge - video) + " ms from the video", tags, beyond > 0});
    }
  }
  for (int64_t ahead : {qor_media::kAheadMs, qor_media::kAheadMs + 40}) {
    // Both tracks' `ahead` ms sent at join, at once, then live.
    std::vector<Tag> tags = Live(0, 30000, 1000);
    for (Tag& t : tags) t.arrival = std::max<int64_t>(0, t.arrival - ahead);
    cases.push_back({std::to_string(ahead) + " ms sent at join", tags, ahead > qor_media::kAheadMs});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Mapped> out = MapAll(c.tags);
    size_t jumps = 0, changed = 0;
    for (const Mapped& m : out) {
      jumps += m.jumped;
      changed += m.mapped != m.tag.raw;
    }
    std::printf("[stream clock] %s: %zu jumps, %zu stamps changed\n", c.name.c_str(), jumps, changed);
    if (c.jumps) {
      EXPECT_GE(jumps, 1u);
      ExpectNoTrackGoesBack(out);
    } else {
      EXPECT_EQ(0u, jumps);
      EXPECT_EQ(0u, changed);
    }
  }
}

TEST(StreamClockTest, ResetStartsTheStreamAnewAndSequenceHeadersGoWhereTheirTrackStands) {
  StreamClock clock;
  bool jumped = false;
  EXPECT_EQ(0u, clock.OffClock(V, 0));
  clock.Map(V, 90000, 0, &jumped);
  clock.Map(A, 87000, 10, &jumped);
  EXPECT_FALSE(jumped);
  // Audio 3 s behind: each track's header at its own stamp.
  EXPECT_EQ(90000u, clock.OffClock(V, 0));
  EXPECT_EQ(87000u, clock.OffClock(A, 0));
  clock.Reset();
  EXPECT_FALSE(clock.begun());
  EXPECT_EQ(0u, clock.Map(V, 0, 50000, &jumped));
  EXPECT_FALSE(jumped);
  EXPECT_EQ(0u, clock.OffClock(A, 7));
  EXPECT_EQ(5u, clock.Map(A, 5, 50005, &jumped));
  EXPECT_FALSE(jumped);
}

TEST(StreamClockTest, PassThroughHandsEveryStampOnAsItCameOnEveryConnection) {
  StreamClock clock;
  clock.SetPassThroughForTesting(true);
  bool jumped = true;
  for (int connection = 0; connection < 2; ++connection) {
    clock.Reset();
    EXPECT_EQ(90000u, clock.Map(V, 90000, 0, &jumped));
    EXPECT_EQ(5u, clock.Map(V, 5, 10, &jumped));
    EXPECT_EQ(0x80000000u, clock.Map(A, 0x80000000u, 20, &jumped));
    EXPECT_FALSE(jumped);
    EXPECT_EQ(3u, clock.OffClock(V, 3));
    EXPECT_TRUE(clock.begun());
  }
}

// Video's cache at join, sent before audio's first tag, ends on a pause:
// its first live tag, 240 ms after the cache, steps it 1.82 s ahead, as a
// lie told as the first live tags would. Kept for longer than a lie runs,
// that step is the truth's: a lie stamped behind by its size long after
// undoes nothing and costs only itself. A lie of 2,000 tags ahead told as
// the first live tags, the longest, is still undone.
TEST(StreamClockTest, AStepKeptLongerThanALieRunsIsNoLieToUndo) {
  const uint32_t kBase = 1009752663;
  // Video's cache, then 2,200 live video tags stepped `stepMs` ahead and
  // audio beside them; the `lieTags` video tags from the live one `lieAt`
  // on stamped `lieMs` off.
  auto stream = [&](int64_t stepMs, size_t lieAt, size_t lieTags, int64_t lieMs) {
    const size_t kLive = 2200;
    std::vector<std::pair<Tag, bool>> tags;
    for (uint32_t i = 0; i < 33; ++i) tags.push_back({{V, kBase + 40 * i, 7031}, false});
    for (size_t i = 0; i < kLive; ++i) {
      const bool lying = i >= lieAt && i < lieAt + lieTags;
      const int64_t on = 32 * 40 + 240 + 40 * static_cast<int64_t>(i) + stepMs + (lying ? lieMs : 0);
      tags.push_back({{V, kBase + static_cast<uint32_t>(on), 7271 + 40 * static_cast<int64_t>(i)}, lying});
    }
    for (int64_t k = 0; 7061 + 21 * k < 7271 + 40 * static_cast<int64_t>(kLive); ++k) {
      tags.push_back({{A, kBase - 128 + static_cast<uint32_t>(21 * k), 7061 + 21 * k}, false});
    }
    std::stable_sort(tags.begin(), tags.end(),
                     [](const auto& a, const auto& b) { return a.first.arrival < b.first.arrival; });
    LiedStream out;
    for (const auto& [t, lying] : tags) {
      out.tags.push_back(t);
      out.lying.push_back(lying);
      if (lying && out.from == 0) out.from = t.arrival;
      if (lying) out.to = t.arrival;
    }
    return out;
  };
  struct Case {
    std::string name;
    int64_t stepMs;
    size_t lieAt, lieTags;
    int64_t lieMs;
  };
  const std::vector<Case> cases = {
      {"28 video tags 1,820 ms behind on time, 2,100 tags after the step", 1820, 2100, 28, -1820},
      {"2,000 video tags 1,820 ms ahead on time as video's first live tags", 0, 0, 2000, 1820},
      {"nothing told, the step kept", 1820, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LiedStream lied = stream(c.stepMs, c.lieAt, c.lieTags, c.lieMs);
    const std::vector<Mapped> out = MapAll(lied.tags);
    if (c.lieTags == 0) {
      for (const Mapped& m : out) {
        EXPECT_EQ(m.tag.raw, m.mapped);
        EXPECT_FALSE(m.jumped);
      }
      continue;
    }
    const Judged j = Judge(HonestStream(), lied, V, out);
    EXPECT_TRUE(j.measured);
    ExpectUndone(j);
  }
}

// Video's cache at join put it 7 s ahead of arrival; a lie ahead told on
// time that lands at its bound is pushed past it by a delivery's jitter,
// or by video's clock gaining 1 % while it runs (and a reference picture
// reordered ahead): held at the bound, it is undone by the step that took
// it there. Junk from there in a burst
// breaks from the bound, and a lie just inside or just beyond it is
// undone as before. The honest twins keep every stamp.
TEST(StreamClockTest, ALieAheadHeldAtItsBoundIsUndoneByItsStep) {
  using Case = ShapedLie;
  const auto cached = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.cacheMs[A] = 10000;
    s.cacheMs[V] = 6731;
    s.lateMs[A] = 2909;
    s.jitterMs = 80;
  };
  const auto gaining = [&cached](HonestStream& s) {
    cached(s);
    s.durationMs = 60000;
    s.drift[V] = 0.01;
  };
  const std::vector<Case> cases = {
      {"137 video tags 7,930 ms ahead on time, at the bound", {V, 7930, 137, false, false}, 24000, cached},
      {"137 video tags 7,850 ms ahead on time, inside the bound", {V, 7850, 137, false, false}, 24000, cached},
      {"137 video tags 8,000 ms ahead on time, beyond the bound", {V, 8000, 137, false, false}, 24000, cached},
      {"137 video tags 7,930 ms ahead in a burst", {V, 7930, 137, false, true}, 24000, cached},
      {"nothing told, video's cache 6.7 s", {V, 0, 0, false, false}, 24000, cached},
      {"600 video tags 7,600 ms ahead on time, video's clock gaining 1 %", {V, 7600, 600, false, false}, 20000,
       gaining},
      {"nothing told, video's clock gaining 1 %", {V, 0, 0, false, false}, 20000, gaining},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 910000, 21.333, 7100);
  // No cache; both clocks gain 1 % over three minutes, video's pictures
  // reordered in groups of four: a reference picture goes up to 200 ms
  // further ahead than the step's tag.
  const auto reordered = [](HonestStream& s) {
    s.durationMs = 176000;
    s.drift[A] = s.drift[V] = 0.01;
    s.bFrames = 3;
    s.jitterMs = 60;
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"1,203 video tags 13,582 ms ahead on time, at the bound, both clocks gaining 1 %",
           {V, 13582, 1203, false, false}, 46279, reordered},
          {"1,203 video tags 13,582 ms ahead in a burst, both clocks gaining 1 %", {V, 13582, 1203, false, true},
           46279, reordered},
          {"nothing told, both clocks gaining 1 %", {V, 0, 0, false, false}, 46279, reordered},
      },
      4015230696u, 1024 * 1000.0 / 44100, 4800);
}

// The least lie ahead told on time lifts its track's lead by less than its
// size: its first tag comes late by a delivery's jitter, after a reference
// picture reordered ahead of the slot it takes, on a track growing later,
// and the other track's stamps move on beside it meanwhile. It is still
// undone by its step. The honest twin keeps every stamp.
TEST(StreamClockTest, TheLeastLieAheadToldOnTimeIsUndoneByItsStep) {
  using Case = ShapedLie;
  // Video at 25 fps in groups of two, later by 3.7 s over a minute; audio's
  // clock losing 1 %.
  const auto later = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.bFrames = 1;
    s.jitterMs = 30;
    s.drift[A] = -0.01;
    s.growMs[V] = 3712;
    s.growFromMs = 5000;
    s.growOverMs = 60000;
    s.durationMs = 60000;
  };
  const std::vector<Case> cases = {
      {"61 video tags 591 ms ahead on time, the first late", {V, 591, 61, false, false}, 27316, later},
      {"61 video tags 591 ms ahead on time, audio's stamps moved on beside it", {V, 591, 61, false, false}, 26317,
       later},
      {"61 video tags 520 ms ahead on time", {V, 520, 61, false, false}, 10481, later},
      {"61 video tags 500 ms ahead on time", {V, 500, 61, false, false}, 19509, later},
      {"nothing told, video growing later", {V, 0, 0, false, false}, 19509, later},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 910000, 21.333, 4000);
}

// Video growing later, its pictures reordered: a lie ahead told on time
// from a picture reordered behind the reference before it lifts the lead
// above that reference, which stood on the pace, by as much less as the
// picture goes back and comes later. It is still undone by its step, told
// a tag sooner or later too, or larger; the honest twins keep every stamp.
TEST(StreamClockTest, ALieAheadFromAPictureReorderedBehindIsUndoneByItsStep) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int shift;       // of the lie's first tag, in tags of its track
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      // 15 pictures a second in groups of two, video 4.6 s later over the
      // stream.
      {"18 video tags 500 ms ahead on time", 3103, 288, 0, 0},
      {"the same a tag later", 3103, 288, 1, 0},
      {"the same two tags later", 3103, 288, 2, 0},
      {"the same two tags sooner", 3103, 288, -2, 0},
      {"the same 550 ms ahead", 3103, 288, 0, 550},
      {"the same 700 ms ahead", 3103, 288, 0, 700},
      {"the same 550 ms behind", 3103, 288, 0, -550},
      // 15 pictures a second in groups of four, video 2.5 s later.
      {"13 video tags 668 ms ahead on time", 2888, 509, 0, 0},
      {"the same two tags later", 2888, 509, 2, 0},
      {"the same 520 ms ahead", 2888, 509, 0, 520},
      {"the same 1 s ahead", 2888, 509, 0, 1000},
      {"the same 520 ms behind", 2888, 509, 0, -520},
      // 15 pictures a second in groups of four, two pauses: a picture
      // reordered behind stands furthest where a pause cut its group, and
      // the reference after the pause rises above the pace as every
      // reference does. No lie stepped there: a lie stamped behind later
      // undoes nothing.
      {"14 video tags 953 ms behind on time after a pause cut a group", 104, 148, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[7], cases[12]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// A lie ahead told on time as video's first tags after a pause, while
// video grows later and audio's own pause, overlapping video's, moved
// audio's stamps on as far as video's step or further, its lead not at
// all: no pause of both, and the lie is undone by its step. So for lies
// told larger, up to where video's stamps would have moved on as far as
// audio's, and beyond; a lie stamped behind there too. The honest twin
// keeps every stamp.
TEST(StreamClockTest, ALieAheadAfterAPauseBesideTheOtherTracksOwnPauseIsUndone) {
  const std::vector<std::pair<const char*, int64_t>> cases = {
      {"100 video tags 912 ms ahead on time after a pause", 0},
      {"the same 700 ms ahead", 700},
      {"the same 1 s ahead, video's stamps moved on as far as audio's", 1000},
      {"the same 1.2 s ahead", 1200},
      {"the same 2 s ahead", 2000},
      {"the same 900 ms behind", -900},
  };
  const TableRow r = RowOfTable(1756, 845);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ExpectRowLieUndone(r, r.at, c.second);
  }
  SCOPED_TRACE("nothing told");
  ExpectEveryStampKept(r.stream);
}

// A lie stamped behind, told on time among a stall's late tags: its tags
// climb with the catch-up at once, up to the pace, then come apart and
// keep it. That climb is the truth's own, not junk run on past real time,
// so the lie's later tags apart, far below the pace on the offset before
// the break, are no truth back; the truth after the lie undoes it. So for
// a lie of another size told a few tags later in the catch-up. Junk in a
// burst and copies there are undone as before: the truth between junk's
// tags comes at once among them, and the truth right after a burst of
// junk comes apart from a run all at once (beside a lateness growing over
// pauses, too); either goes back from the junk however far below the pace
// the track stood. The honest twins keep every stamp.
TEST(StreamClockTest, ALieBehindClimbingWithAStallsCatchUpIsNoTruthBack) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int shift;       // told this many of its track's tags later
    int64_t sizeMs;  // 0: as drawn
    bool burst, copies;
  };
  const std::vector<Case> cases = {
      // Video stalled 2.5 s, both tracks' late tags at once.
      {"2,000 video tags 4.3 s behind on time as the catch-up begins", 804, 936, 0, 0, false, false},
      {"the same 3 s behind two tags later", 804, 936, 2, -3000, false, false},
      {"the same in a burst", 804, 936, 0, 0, true, false},
      {"the same in a burst three tags before the stall", 804, 936, -3, 0, true, false},
      // Three b-frames; video stalled 3 s, audio's late tags with the lie's first.
      {"67 video tags 2.4 s behind on time as the catch-up begins", 3332, 917, 0, 0, false, false},
      {"the same 2 s behind four tags later", 3332, 917, 4, -2000, false, false},
      {"the same 600 ms behind", 3332, 917, 0, -600, false, false},
      {"the same as copies", 3332, 917, 0, 0, false, true},
      {"the same 700 ms ahead in a burst", 3332, 917, 0, 700, true, false},
      // Video 5 s late in a catch-up; the truth at once among the junk.
      {"60 video tags 4.3 s behind in a burst in the catch-up", 225, 534, 0, 0, false, false},
      {"2,000 video tags 45 min ahead in a burst beside two stalls", 235, 128, 0, 0, false, false},
      // No stall; video grows later over pauses, below its pace.
      {"313 video tags 5 min ahead in a burst", 2311, 117, 0, 0, false, false},
      {"198 video tags 4.8 h behind in a burst", 2753, 649, 0, 0, false, false},
      {"983 video tags 657 ms behind in a burst", 2728, 377, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableRow r = RowOfTable(c.seed, c.row);
    r.lie.burst = r.lie.burst || c.burst;
    r.lie.copies = r.lie.copies || c.copies;
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[4], cases[9], cases[11]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

}  // namespace

// A lie told among a stall's late tags breaks the track off where the
// catch-up had got to. The truth after it, while the server still caught
// up, comes back as far on as the catch-up had left to go: up to the pace
// the track kept, though further on than the arrival time since the break
// takes it (copies of one tag 50 s ahead held the track 10 s; junk 2 s
// behind). Landing that far on, the break's trail is the lie's: junk far
// behind told again among the late tags, after a pause they brought, is no
// truth back to it. Lies that land below the pace, inside that allowance,
// are undone all the same; the honest twins keep every stamp.
TEST(StreamClockTest, TheTruthAfterALieAmongAStallsLateTagsRejoinsAsFarOnAsTheCatchUpLeft) {
  using Case = ShapedLie;
  // Audio begins 5 s late and grows 2.7 s later over 18 s; a stall of
  // both tracks 2.9 s long ends at second 26.4, an audio pause after it.
  const auto lateAudio = [](HonestStream& s) {
    s.base = 178889141;
    s.durationMs = 70536;
    s.joinMs = 64;
    s.jitterMs = 28;
    s.startMs[A] = 5000;
    s.growMs[A] = 2710;
    s.growFromMs = 6402;
    s.growOverMs = 18098;
    s.pauses.push_back({A, 27927, 5218});
    s.stalls.push_back({2, 23522, 2884});
  };
  // Video 3.4 s late on the wire, audio's cache at join 10 s; three stalls
  // of both tracks, a pause of both inside the last.
  const auto pauseInStall = [](HonestStream& s) {
    s.base = 3579099093;
    s.stepMs[V] = 40;
    s.joinMs = 8501;
    s.jitterMs = 2;
    s.lateMs[V] = 3358;
    s.cacheMs[A] = 10000;
    s.pauses.push_back({2, 16533, 1200});
    s.stalls = {{2, 4534, 1119}, {2, 8346, 1277}, {2, 18390, 3000}};
  };
  const std::vector<Case> cases = {
      {"299 copies of an audio tag 50.8 s ahead on time among the late tags", {A, 50839, 299, true, false}, 26433,
       lateAudio},
      {"299 copies of an audio tag 2 s behind on time among the late tags", {A, -2000, 299, true, false}, 26433,
       lateAudio},
      {"299 copies of an audio tag 2 s ahead on time among the late tags", {A, 2000, 299, true, false}, 26433,
       lateAudio},
      {"299 audio tags 2 s ahead on time among the late tags", {A, 2000, 299, false, false}, 26433, lateAudio},
      {"100 audio tags 2 s ahead in a burst among the late tags", {A, 2000, 100, false, true}, 26433, lateAudio},
      {"nothing told, audio late", {A, 0, 0, false, false}, 26433, lateAudio},
      {"3 video tags 563 s behind in a burst among the late tags, after a pause they brought",
       {V, -563253, 3, false, true}, 21391, pauseInStall, 2560},
      {"nothing told, a pause inside a stall", {V, 0, 0, false, false}, 21391, pauseInStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 1024 * 1000.0 / 44100, 0);
}

// A lie ahead told among a stall's late tags steps the track at once and
// lifts it above its pace once the catch-up is done. A pause the next
// stall's catch-up brings steps it again, at once, and lifts nothing: the
// truth after the lie, however much later the track grew meanwhile, still
// goes back by the lie's step. A step that lifts the track no further above
// its pace than a reordered picture (a pause inside a stall, its pictures
// reordered) is no lie's, and copies stamped behind by as far as the
// catch-up lifted it are no truth back. Lies stamped behind by the pause's
// or the lie's size, long after, cost only themselves; the honest twins
// keep every stamp.
TEST(StreamClockTest, AStepAmongAStallsLateTagsThatLiftedThePaceOutlivesAPauseTheNextCatchUpBrings) {
  using Case = ShapedLie;
  // Audio 1.2 s later over 5.7 s from second 13.8; stalls of both tracks
  // at seconds 9.3 and 23.9, a pause of both and one of audio beside them.
  const auto twoCatchUps = [](HonestStream& s) {
    s.base = 1454143163;
    s.durationMs = 58052;
    s.joinMs = 7926;
    s.jitterMs = 7;
    s.growMs[A] = 1224;
    s.growFromMs = 13760;
    s.growOverMs = 5724;
    s.pauses.push_back({2, 12028, 1200});
    s.pauses.push_back({A, 23514, 4190});
    s.stalls = {{2, 9296, 3000}, {2, 23885, 2470}};
  };
  // Audio 5 s late on the wire, video's pictures reordered; video pauses
  // 8 s inside a stall of 3 s, and again later.
  const auto pausedVideo = [](HonestStream& s) {
    s.base = 2868041350;
    s.joinMs = 1210;
    s.jitterMs = 33;
    s.bFrames = 3;
    s.lateMs[A] = 5000;
    s.pauses.push_back({V, 9831, 8000});
    s.pauses.push_back({V, 17777, 4240});
    s.stalls = {{2, 6969, 928}, {2, 9669, 3000}, {2, 25507, 929}};
  };
  const std::vector<Case> cases = {
      {"662 audio tags 759 ms ahead on time from the late tags on", {A, 759, 662, false, false}, 12302, twoCatchUps},
      {"662 copies of an audio tag 759 ms ahead on time from the late tags on", {A, 759, 662, true, false}, 12302,
       twoCatchUps},
      {"100 audio tags 1.2 s behind on time at second 30", {A, -1200, 100, false, false}, 30000, twoCatchUps},
      {"100 copies of an audio tag 1.2 s behind on time at second 30", {A, -1200, 100, true, false}, 30000,
       twoCatchUps},
      {"100 audio tags 759 ms behind on time at second 30", {A, -759, 100, false, false}, 30000, twoCatchUps},
      {"nothing told, two catch-ups", {A, 0, 0, false, false}, 12302, twoCatchUps},
      {"397 copies of a video tag 568 ms behind in a burst among the last stall's late tags",
       {V, -568, 397, true, true}, 26400, pausedVideo, 1666},
      {"nothing told, video paused inside a stall", {V, 0, 0, false, false}, 26957, pausedVideo},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 1024 * 1000.0 / 44100, 0);
}

// A pause a stall's catch-up brings steps the track at once off its trail,
// no higher than its pace. Copies or junk stamped behind in a burst right
// after it land back where the pause left the track, and are no truth
// back: they wait there until tags keep pace with arrival, which the late
// tags never do. The truth after junk ahead in a burst among those late
// tags, no higher than the pace either, lands there and keeps it: it
// comes back. The honest twin keeps every stamp.
TEST(StreamClockTest, ALieBackOntoWhereAPauseInACatchUpLeftTheTrackCostsOnlyItself) {
  using Case = ShapedLie;
  // Audio 3.1 s late on the wire; video, 30 pictures a second, pauses
  // 1.2 s inside a stall of both tracks that ends at second 18.6.
  const auto pauseInStall = [](HonestStream& s) {
    s.base = 2031990691;
    s.durationMs = 25835;
    s.stepMs[V] = 1000.0 / 30;
    s.joinMs = 2317;
    s.jitterMs = 59;
    s.lateMs[A] = 3109;
    s.pauses.push_back({A, 11510, 2000});
    s.pauses.push_back({V, 16760, 1200});
    s.stalls.push_back({2, 16280, 2341});
  };
  // Video 2 s late on the wire, 30 pictures a second; it pauses twice,
  // the second time beside two stalls of both tracks, the last of which
  // ends at second 12.6.
  const auto videoPauses = [](HonestStream& s) {
    s.base = 2878899741;
    s.stepMs[V] = 1000.0 / 30;
    s.stepMs[A] = 21.333;
    s.joinMs = 28;
    s.jitterMs = 23;
    s.lateMs[V] = 1951;
    s.pauses = {{V, 4382, 1200}, {V, 9051, 2000}, {A, 27943, 8000}};
    s.stalls = {{2, 8688, 1464}, {2, 9834, 2787}};
  };
  const std::vector<Case> cases = {
      {"132 copies of a video tag 1.5 s behind in a burst, right after the pause", {V, -1495, 132, true, true}, 18500,
       pauseInStall, 1900},
      {"132 video tags 1.5 s behind in a burst, right after the pause", {V, -1495, 132, false, true}, 18500,
       pauseInStall, 1900},
      {"20 video tags 700 ms ahead in a burst, right after the pause", {V, 700, 20, false, true}, 18500,
       pauseInStall, 1900},
      {"20 copies of a video tag 700 ms ahead in a burst, right after the pause", {V, 700, 20, true, true}, 18500,
       pauseInStall, 1900},
      {"20 video tags 700 ms ahead in a burst, before the pause", {V, 700, 20, false, true}, 18500, pauseInStall,
       500},
      {"nothing told, a pause inside a stall", {V, 0, 0, false, false}, 18500, pauseInStall},
      {"1,230 audio tags 1.5 s ahead in a burst among the late tags", {A, 1527, 1230, false, true}, 12600,
       videoPauses, 917},
      {"nothing told, video pausing before a stall", {A, 0, 0, false, false}, 12600, videoPauses},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 1024 * 1000.0 / 44100, 0);
}

// Junk ahead in a burst that begins in the same millisecond as the truth
// after a pause, across which the track grew later by more than the junk's
// size: the junk's first tag passes for the pause's own, the truth's lands
// within a reordered picture under it, and the junk runs the track on. The
// truth keeps coming on from that tag: it is the truth back. In a stall's
// catch-up after a pause, honest pictures reordered under the first come
// at once too, and never go back further. The honest twins keep every
// stamp.
TEST(StreamClockTest, TheTruthUnderJunkThatBeganWithItAfterAPauseUndoesIt) {
  using Case = ShapedLie;
  // Audio growing later by 900 ms over 3 s from second 10, pausing 2 s
  // meanwhile: its first tag after the pause comes 600 ms later.
  const auto laterAcrossPause = [](HonestStream& s) {
    s.bFrames = 1;
    s.growMs[A] = 900;
    s.growFromMs = 10000;
    s.growOverMs = 3000;
    s.pauses = {{A, 10500, 2000}};
  };
  // The same, the pause ending in a stall of both tracks.
  const auto intoStall = [](HonestStream& s) {
    s.bFrames = 2;
    s.growMs[A] = 900;
    s.growFromMs = 10000;
    s.growOverMs = 3000;
    s.pauses = {{A, 10500, 2000}};
    s.stalls = {{2, 12900, 1500}};
  };
  const std::vector<Case> cases = {
      {"72 audio tags 500 ms ahead in a burst, with the truth after the pause", {A, 500, 72, false, true}, 11000,
       laterAcrossPause},
      {"72 audio tags 420 ms ahead in a burst, with the truth after the pause", {A, 420, 72, false, true}, 11000,
       laterAcrossPause},
      {"nothing told, audio later after a pause", {A, 0, 0, false, false}, 11000, laterAcrossPause},
      {"nothing told, a pause ending in a stall's catch-up, pictures reordered", {V, 0, 0, false, false}, 11000,
       intoStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 705025770, 1024 * 1000.0 / 44100, 5700);
}

// The same with no lateness grown, the junk further ahead than a
// reordered picture: the truth's tag in the same millisecond goes back
// onto the trail the pause left and waits there, and the junk runs the
// track on. The truth keeps coming on from that tag: it is the truth back.
// Junk within a reordered picture, further ahead, or copies, cost only
// themselves as before; the honest twins keep every stamp.
TEST(StreamClockTest, TheTruthHeldUnderJunkThatBeganWithItAfterAPauseUndoesIt) {
  using Case = ShapedLie;
  // Audio's cache at join 1.6 s, video's 7.6 s, video 2.4 s late on the
  // wire; audio pausing 1.2 s a second after its cache, or both tracks
  // stalling 1.5 s as it comes back.
  const auto paused = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.lateMs[V] = 2419;
    s.cacheMs[A] = 1563;
    s.cacheMs[V] = 7576;
    s.pauses = {{A, 3715, 1231}};
  };
  const auto intoStall = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.lateMs[V] = 2419;
    s.cacheMs[A] = 1563;
    s.cacheMs[V] = 7576;
    s.pauses = {{A, 3715, 1231}};
    s.stalls = {{2, 4900, 1500}};
  };
  const std::vector<Case> cases = {
      {"276 audio tags 629 ms ahead in a burst, with the truth after the pause", {A, 629, 276, false, true}, 4900,
       paused},
      {"100 audio tags 2 s ahead in a burst, with the truth after the pause", {A, 2000, 100, false, true}, 4900,
       paused},
      {"276 audio tags 420 ms ahead in a burst, with the truth after the pause", {A, 420, 276, false, true}, 4900,
       paused},
      {"276 copies of an audio tag 629 ms ahead in a burst, with the truth after the pause",
       {A, 629, 276, true, true}, 4900, paused},
      {"nothing told, audio paused", {A, 0, 0, false, false}, 4900, paused},
      {"nothing told, audio paused into a stall", {A, 0, 0, false, false}, 4900, intoStall},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 3460825637, 23.22, 2800);
}

// A lie ahead told on time from the first tag after a pause, on a track
// whose pictures are reordered: its step runs from the last picture
// before the pause, reordered behind, to a reference picture, and the
// truth back runs from a picture reordered behind to its reference, each
// end off by a reorder, and the clock's gain over the pause on top. The
// truth back is still undone by the step; a lie within a reordered picture
// of its own reference is no step. The honest twins keep every stamp.
TEST(StreamClockTest, ALieAheadAfterAPauseAmongReorderedPicturesIsUndoneByItsStep) {
  using Case = ShapedLie;
  // Video at 25 pictures a second, two reordered behind each reference,
  // its clock gaining 1 %, pausing 8 s from second 3.1.
  const auto reordered = [](HonestStream& s) {
    s.stepMs[V] = 40;
    s.bFrames = 2;
    s.drift[V] = 0.01;
    s.cacheMs[A] = 10000;
    s.lateMs[A] = 3941;
    s.pauses = {{V, 3130, 8000}};
  };
  const std::vector<Case> cases = {
      {"198 video tags 2 s ahead from the first after the pause", {V, 1995, 198, false, false}, 9000, reordered},
      {"198 video tags 600 ms ahead from the first after the pause", {V, 600, 198, false, false}, 9000, reordered},
      {"198 video tags 2 s ahead from the second after the pause", {V, 1995, 198, false, false}, 9000, reordered,
       40},
      {"nothing told, reordered pictures across a pause", {V, 0, 0, false, false}, 9000, reordered},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 3901525142, 21.333, 1900);
}

// A busy server's catch-up may come in two bursts, the first late tag a
// moment ahead of the rest: the rest still climb at once from below the
// track's pace, and the last of them, a tolerance below it, leaves it
// where it was. Lowered, junk stamped behind in a burst among those late
// tags would leave the truth after it above its pace, no truth back. A
// short stall is no catch-up: its late tags a tolerance below the pace
// lower it; left above them, the pace would let junk ahead told among the
// next stall's late tags land back on the continuation it took. The honest
// twins keep every stamp.
TEST(StreamClockTest, TheLateTagsOfACatchUpInTwoBurstsLeaveTheTracksPaceWhereItWas) {
  using Case = ShapedLie;
  // 30 pictures a second; three stalls of both tracks, the last 3 s long
  // and ending at second 16.4, a pause of both after it.
  const auto threeStalls = [](HonestStream& s) {
    s.base = 1118226808;
    s.durationMs = 37328;
    s.stepMs[V] = 1000.0 / 30;
    s.stepMs[A] = 21.333;
    s.joinMs = 6389;
    s.jitterMs = 59;
    s.pauses = {{2, 36, 1200}, {2, 17934, 2000}};
    s.stalls = {{2, 9741, 3000}, {2, 4097, 1045}, {2, 13428, 3000}};
  };
  // Video begins 0.9 s late, its pictures reordered, audio's cache at join
  // 4.7 s; a stall of 0.3 s, then one of 3 s ending at second 22.6 with a
  // pause of both inside it.
  const auto shortStall = [](HonestStream& s) {
    s.base = 141857079;
    s.durationMs = 43321;
    s.stepMs[V] = 40;
    s.startMs[V] = 938;
    s.joinMs = 7780;
    s.cacheMs[A] = 4743;
    s.bFrames = 1;
    s.jitterMs = 24;
    s.pauses = {{A, 25701, 8000}, {2, 6254, 1200}, {2, 19981, 2000}};
    s.stalls = {{2, 19585, 3000}, {2, 18757, 301}, {2, 26830, 3000}};
  };
  const std::vector<Case> cases = {
      {"247 audio tags 7.2 s behind in a burst among the late tags", {A, -7243, 247, false, true}, 16400, threeStalls,
       0, 9},
      {"247 audio tags 1 s behind in a burst among the late tags", {A, -1000, 247, false, true}, 16400, threeStalls,
       0, 9},
      {"247 copies of an audio tag 7.2 s behind in a burst among the late tags", {A, -7243, 247, true, true}, 16400,
       threeStalls, 0, 9},
      {"nothing told, a catch-up in two bursts", {A, 0, 0, false, false}, 16400, threeStalls, 0, 9},
      {"249 audio tags 500 ms ahead in a burst among the late tags, a short stall before",
       {A, 500, 249, false, true}, 22602, shortStall, 0, 2},
      {"nothing told, a short stall before a long one", {A, 0, 0, false, false}, 22602, shortStall, 0, 2},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 23.22, 0);
}

// Junk ahead in a burst among a stall's late tags runs the track on past
// the truth's stamps; the truth after it goes back from the junk's last
// stamp and may stand as far on as the catch-up had left to go, up to the
// pace the track kept: it comes back. A lie stamped behind on time among
// the late tags climbs with them and runs on from its own last stamp, no
// truth back however far on it lands. The honest twins keep every stamp.
TEST(StreamClockTest, TheTruthAfterJunkThatRanPastItInACatchUpComesBackAsFarOnAsTheCatchUpLeft) {
  using Case = ShapedLie;
  // Video, its pictures reordered, grows 1.7 s later from second 19.1
  // and pauses 4.5 s beside a stall of both tracks ending at second 24.8.
  const auto laterVideo = [](HonestStream& s) {
    s.base = 3322161308;
    s.durationMs = 48483;
    s.growMs[V] = 1670;
    s.growFromMs = 19137;
    s.growOverMs = 2832;
    s.joinMs = 4139;
    s.cacheMs[A] = 10000;
    s.cacheMs[V] = 8302;
    s.bFrames = 2;
    s.jitterMs = 14;
    s.pauses = {{V, 22056, 4535}};
    s.stalls = {{2, 22953, 1895}};
  };
  // 25 pictures a second; a stall of both tracks of 2.8 s ends at second
  // 19.9, a pause of both inside the next.
  const auto twoStalls = [](HonestStream& s) {
    s.base = 715669055;
    s.durationMs = 40006;
    s.stepMs[V] = 40;
    s.stepMs[A] = 20;
    s.joinMs = 4268;
    s.cacheMs[V] = 3734;
    s.jitterMs = 1;
    s.pauses = {{2, 18005, 2000}, {A, 28677, 2000}};
    s.stalls = {{2, 14387, 3000}, {2, 18183, 600}, {2, 17097, 2805}};
  };
  const std::vector<Case> cases = {
      {"102 video tags 15 days ahead in a burst among the late tags", {V, 1330134854, 102, false, true}, 24860,
       laterVideo},
      {"102 video tags 1 s behind in a burst among the late tags", {V, -1000, 102, false, true}, 24860, laterVideo},
      {"102 video tags 2 s ahead in a burst among the late tags", {V, 2000, 102, false, true}, 24860, laterVideo},
      {"nothing told, video later and paused beside a stall", {V, 0, 0, false, false}, 24860, laterVideo},
      {"401 video tags 3.4 s behind on time among the late tags", {V, -3411, 401, false, false}, 19902, twoStalls},
      {"nothing told, two stalls", {V, 0, 0, false, false}, 19902, twoStalls},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 23.22, 0);
}

// Copies of one tag told ahead in a burst stand still while arrival runs
// on, and so reach the track's bound ahead: once the track came back from
// them, a copy that would step it further ahead than it stands by now is
// that lie again, dropped. A true tag that carries the copies' stamp, as
// far on as the lie was ahead, lands where the track is and is kept; so
// are copies that land within a second of it, the trail's allowance. The
// honest twin keeps every stamp.
TEST(StreamClockTest, CopiesOfALieTheTrackCameBackFromAreDroppedOnceItsBoundReachesThem) {
  using Case = ShapedLie;
  // Audio 4 s late on the wire; stalls of both tracks, the last 3 s long
  // and ending at second 24.2, beside a pause of both.
  const auto lateAudio = [](HonestStream& s) {
    s.base = 2459313905;
    s.durationMs = 50000;
    s.stepMs[V] = 40;
    s.lateMs[A] = 3959;
    s.joinMs = 8857;
    s.jitterMs = 30;
    s.pauses = {{2, 20832, 8000}};
    s.stalls = {{2, 7681, 1740}, {2, 21225, 3000}, {2, 20056, 2639}};
  };
  const std::vector<Case> cases = {
      {"615 copies of an audio tag 15.2 s ahead in a burst among the late tags", {A, 15218, 615, true, true}, 22717,
       lateAudio},
      // 50 audio frames on: a true tag later carries the copies' stamp.
      {"615 copies of an audio tag 1,161 ms ahead in a burst among the late tags", {A, 1161, 615, true, true}, 22717,
       lateAudio},
      {"615 copies of an audio tag 900 ms ahead in a burst among the late tags", {A, 900, 615, true, true}, 22717,
       lateAudio},
      {"615 audio tags 15.2 s ahead in a burst among the late tags", {A, 15218, 615, false, true}, 22717, lateAudio},
      {"nothing told, audio late", {A, 0, 0, false, false}, 22717, lateAudio},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 23.22, 0);
}

// A stall's late tags take a track's lead down and its catch-up brings it
// back up onto its pace: the track steps off the trail the late tags left
// there, and no lie took it off. A lie stamped behind long after (copies
// on time, junk in a burst among the next stall's late tags, or two tags
// a little more than a reordered picture behind) lands on that trail,
// where the track would stand by now: no truth back to it, since the track
// kept its pace above it since (from before the stall, or below that pace
// now, still catching up). The truth after a lie ahead told there still
// comes back, and the honest twins keep every stamp.
TEST(StreamClockTest, ALieBehindOntoTheTrailAStallsLateTagsLeftCostsOnlyItself) {
  using Case = ShapedLie;
  // Audio's cache at join 4.7 s, 30 pictures a second reordered; audio
  // pauses three times, three stalls of both tracks, the last but one
  // caught up at second 17.8.
  const auto audioCache = [](HonestStream& s) {
    s.base = 146235186;
    s.durationMs = 40000;
    s.stepMs[A] = 21.3333;
    s.stepMs[V] = 1000.0 / 30;
    s.joinMs = 6917;
    s.cacheMs[A] = 4742;
    s.bFrames = 3;
    s.jitterMs = 48;
    s.pauses = {{A, 3285, 8000}, {A, 12746, 2000}, {V, 8997, 1682}};
    s.stalls = {{2, 19381, 584}, {2, 2511, 3000}, {2, 15228, 2549}};
  };
  // Audio's cache at join 10 s, video 5 s late on the wire; a stall of
  // both tracks caught up at second 27.5.
  const auto lateVideo = [](HonestStream& s) {
    s.base = 4244864371;
    s.durationMs = 65934;
    s.stepMs[A] = 20;
    s.stepMs[V] = 1000.0 / 30;
    s.lateMs[V] = 5000;
    s.joinMs = 9237;
    s.cacheMs[A] = 10000;
    s.jitterMs = 40;
    s.pauses = {{V, 29545, 2000}, {A, 14764, 3715}, {A, 7302, 2000}};
    s.stalls = {{2, 25045, 2451}};
  };
  // 15 pictures a second reordered, video growing 2.6 s later from second
  // 13; a stall of both tracks caught up in two bursts by second 7.7.
  const auto twoBursts = [](HonestStream& s) {
    s.base = 4187658103;
    s.durationMs = 40000;
    s.stepMs[A] = 21.3333;
    s.growMs[V] = 2587;
    s.growFromMs = 12986;
    s.growOverMs = 16317;
    s.joinMs = 3718;
    s.bFrames = 3;
    s.jitterMs = 38;
    s.pauses = {{V, 30656, 6372}, {A, 18309, 1200}, {V, 13342, 2000}, {V, 5824, 2000}};
    s.stalls = {{2, 4721, 1718}, {2, 11591, 2380}};
  };
  const std::vector<Case> cases = {
      {"834 audio tags 951 ms behind in a burst among a stall's late tags", {A, -951, 834, false, true}, 17822,
       audioCache, 0, 2},
      {"834 audio tags 1.5 s behind in a burst among a stall's late tags", {A, -1500, 834, false, true}, 17822,
       audioCache, 0, 2},
      {"30 audio tags 951 ms ahead on time among a stall's late tags", {A, 951, 30, false, false}, 17822,
       audioCache, 0, 2},
      {"nothing told, audio's cache at join and stalls", {A, 0, 0, false, false}, 17822, audioCache, 0, 2},
      {"33 copies of an audio tag 1.2 s behind on time among a stall's late tags", {A, -1169, 33, true, false},
       27534, lateVideo, 0, 8},
      {"33 copies of an audio tag 1.2 s ahead on time among a stall's late tags", {A, 1169, 33, true, false}, 27534,
       lateVideo, 0, 8},
      {"nothing told, audio's cache at join and a stall", {A, 0, 0, false, false}, 27534, lateVideo, 0, 8},
      {"2 video tags 500 ms behind on time, 3 s after a catch-up in two bursts", {V, -500, 2, false, false}, 10475,
       twoBursts, 0, 1},
      {"2 video tags 450 ms behind on time, 3 s after a catch-up in two bursts", {V, -450, 2, false, false}, 10475,
       twoBursts, 0, 1},
      {"2 copies of a video tag 500 ms behind on time, 3 s after a catch-up in two bursts",
       {V, -500, 2, true, false}, 10475, twoBursts, 0, 1},
      {"2 video tags 500 ms ahead on time, 3 s after a catch-up in two bursts", {V, 500, 2, false, false}, 10475,
       twoBursts, 0, 1},
      {"nothing told, a catch-up in two bursts", {V, 0, 0, false, false}, 10475, twoBursts, 0, 1},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 1024 * 1000.0 / 44100, 0);
}

// A stall's late tags come at once and climb; a pause among them steps the
// track at once off the trail they climbed. A lie stamped behind among
// them lands anywhere on that trail, before or past where the step left
// it, and the climb, counted from where the late tags began, is no more
// than a stall holds: it waits there until tags keep pace with arrival,
// which copies and a burst of junk never do. The truth after a lie ahead
// among the late tags keeps pace there and comes back; the honest twins
// keep every stamp.
TEST(StreamClockTest, ALieBehindOntoTheClimbOfAStallsLateTagsWaitsWhereverItLands) {
  using Case = ShapedLie;
  // Video's cache at join 10 s, a pause inside a stall of both tracks
  // caught up at second 7.9; the connection is cut at second 8.4.
  const auto pauseInStall = [](HonestStream& s) {
    s.base = 3287128265;
    s.durationMs = 53800;
    s.stepMs[A] = 21.3333;
    s.joinMs = 1250;
    s.cacheMs[A] = 2050;
    s.cacheMs[V] = 10000;
    s.rejoinMs = 2160;
    s.jitterMs = 54;
    s.pauses = {{2, 16223, 8000}, {V, 5614, 1200}, {V, 51181, 5215}};
    s.stalls = {{2, 5200, 2668}, {2, 48077, 1271}, {2, 7307, 385}};
  };
  // Video's cache at join 5.7 s, a pause of both tracks inside a stall
  // caught up at second 14.2; audio grows later after it.
  const auto pauseOfBoth = [](HonestStream& s) {
    s.base = 3143866070;
    s.durationMs = 40000;
    s.stepMs[A] = 20;
    s.growMs[A] = 856;
    s.growFromMs = 14070;
    s.growOverMs = 17393;
    s.joinMs = 9817;
    s.cacheMs[V] = 5748;
    s.rejoinMs = 2559;
    s.jitterMs = 21;
    s.pauses = {{A, 35139, 756}, {2, 11733, 1200}, {V, 3116, 8000}, {A, 12618, 1200}};
    s.stalls = {{2, 6818, 412}, {2, 11380, 2775}};
  };
  // Caches at join of 10 s, 24 pictures a second, video growing 1.3 s
  // later; two stalls of both tracks, caught up at second 8.8.
  const auto caches = [](HonestStream& s) {
    s.base = 3329251683;
    s.durationMs = 33829;
    s.stepMs[A] = 21.3333;
    s.stepMs[V] = 1000.0 / 24;
    s.growMs[V] = 1347;
    s.growFromMs = 3034;
    s.growOverMs = 11798;
    s.joinMs = 4867;
    s.cacheMs[A] = 10000;
    s.cacheMs[V] = 10000;
    s.pauses = {{V, 15036, 1497}, {2, 25856, 8000}};
    s.stalls = {{2, 5054, 2981}, {2, 5755, 3000}};
  };
  const std::vector<Case> cases = {
      {"10 video tags 1.6 s behind on time among a stall's late tags", {V, -1597, 10, false, false}, 7916,
       pauseInStall, 0, 11},
      {"10 video tags 1.6 s ahead on time among a stall's late tags", {V, 1597, 10, false, false}, 7916,
       pauseInStall, 0, 11},
      {"10 video tags 1.6 s ahead in a burst among a stall's late tags", {V, 1597, 10, false, true}, 7916,
       pauseInStall, 0, 11},
      {"nothing told, a pause inside a stall", {V, 0, 0, false, false}, 7916, pauseInStall, 0, 11},
      {"260 copies of a video tag 1 s behind on time among a stall's late tags", {V, -1009, 260, true, false},
       14173, pauseOfBoth, 0, 11},
      {"260 copies of a video tag 600 ms behind on time among a stall's late tags", {V, -600, 260, true, false},
       14173, pauseOfBoth, 0, 19},
      {"20 video tags 1 s behind in a burst among a stall's late tags", {V, -1009, 20, false, true}, 14173,
       pauseOfBoth, 0, 11},
      {"20 video tags 1 s ahead on time among a stall's late tags", {V, 1009, 20, false, false}, 14173, pauseOfBoth,
       0, 11},
      {"20 video tags 1 s ahead in a burst among a stall's late tags", {V, 1009, 20, false, true}, 14173, pauseOfBoth,
       0, 11},
      {"2 video tags 1 s ahead on time among a stall's late tags", {V, 1009, 2, false, false}, 14173, pauseOfBoth, 0,
       11},
      {"nothing told, a pause of both inside a stall", {V, 0, 0, false, false}, 14173, pauseOfBoth, 0, 11},
      {"5 copies of a video tag 3 s behind in a burst, after a stall's climb", {V, -2956, 5, true, true}, 9372,
       caches, 0, 1},
      {"nothing told, caches at join and two stalls", {V, 0, 0, false, false}, 9372, caches, 0, 1},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 0, 1024 * 1000.0 / 44100, 0);
}

// A lie stamped behind told as a track's first tag after a pause, the truth
// stepping off it at once, and copies of that tag in a burst: the copies
// stand still while arrival runs on, until they land where an older trail
// (the cache's, before the pause) would stand by now. They are that lie
// again, never a return; the truth back runs on from a trail's tag and
// never repeats it. A lie ahead told as the first tag, the truth landing
// back on the trail that tag left, still returns to it. The honest twin
// keeps every stamp.
TEST(StreamClockTest, CopiesOfALieToldAsATracksFirstTagAfterAPauseAreNoReturn) {
  using Case = ShapedLie;
  // Video begins 3.75 s late and pauses 8 s over the end of its 3.3 s cache
  // at join; audio's lateness grows 1.8 s; a stall of both at second 29.
  const auto paused = [](HonestStream& s) {
    s.durationMs = 33877;
    s.startMs[V] = 3750;
    s.growMs[A] = 1815;
    s.growFromMs = 13422;
    s.growOverMs = 16364;
    s.cacheMs[A] = 9121;
    s.cacheMs[V] = 3272;
    s.jitterMs = 56;
    s.pauses = {{A, 33013, 7904}, {A, 6107, 1200}, {V, 20078, 7409}, {V, 9170, 8000}};
    s.stalls = {{2, 29098, 3000}};
  };
  const std::vector<Case> cases = {
      {"197 copies of a video tag 1,187 ms behind in a burst", {V, -1187, 197, true, true}, 17267, paused, 0, 13},
      {"2 copies of a video tag 1,187 ms behind in a burst", {V, -1187, 2, true, true}, 17267, paused, 0, 13},
      {"841 copies of a video tag 5,662 ms behind in a burst", {V, -5662, 841, true, true}, 17267, paused, 0, 13},
      {"a video tag 1,187 ms ahead, the truth back on its trail", {V, 1187, 1, false, true}, 17267, paused, 0, 13},
      {"197 copies of a video tag 1,187 ms ahead in a burst", {V, 1187, 197, true, true}, 17267, paused, 0, 13},
      {"nothing told, video paused over its cache", {V, 0, 0, false, false}, 17267, paused, 0, 13},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 4087160871, 21.333, 9596);
}

// Junk stamped just over a reordered picture behind in a burst, twenty
// times real time, climbs into a reordered picture of where the truth
// stood within two tags. Fresh from its break, running on at once from the
// last tag's stamp and below the pace the truth kept there, it is no truth
// back: the truth comes as it was sent, or late only after a stall. The
// same lie among a stall's late tags is undone as before, and junk a
// picture nearer, or told on time, is too. The honest twins keep every
// stamp.
TEST(StreamClockTest, JunkClimbingIntoAReorderedPictureAtOnceIsNoTruthBack) {
  using Case = ShapedLie;
  // Three pictures reordered, video 1.4 s late on the wire and begun at
  // second 5; both tracks pause and stall early on.
  const auto reordered = [](HonestStream& s) {
    s.durationMs = 26675;
    s.stepMs[V] = 40;
    s.startMs[V] = 5000;
    s.lateMs[V] = 1371;
    s.bFrames = 3;
    s.jitterMs = 43;
    s.pauses = {{V, 7649, 2633}, {2, 6564, 2000}};
    s.stalls = {{2, 6729, 2876}};
  };
  // And a stall of both, the lie among its late tags.
  const auto stalled = [&](HonestStream& s) {
    reordered(s);
    s.stalls.push_back({2, 11000, 2880});
  };
  const std::vector<Case> cases = {
      {"15 video tags 541 ms behind in a burst", {V, -541, 15, false, true}, 13888, reordered, 0, 73},
      {"200 video tags 541 ms behind in a burst", {V, -541, 200, false, true}, 13888, reordered, 0, 73},
      {"15 video tags 501 ms behind in a burst", {V, -501, 15, false, true}, 13888, reordered, 0, 73},
      {"15 video tags 541 ms behind on time", {V, -541, 15, false, false}, 13888, reordered, 0, 73},
      {"15 video tags 541 ms behind in a burst among a stall's late tags", {V, -541, 15, false, true}, 13888,
       stalled, 0, 73},
      {"nothing told, pictures reordered", {V, 0, 0, false, false}, 13888, reordered, 0, 73},
      {"nothing told, a stall of both", {V, 0, 0, false, false}, 13888, stalled, 0, 73},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 1759682938, 20.0, 36);
}

// A break right after a silence re-bases the track as if it had paused as
// long, a guess. Junk far behind told as video's first tag after a pause
// over the end of its cache at join breaks so; the true tag that came with
// it, on the offset both tracks kept and where audio stands by now, says
// where the pause ended: the track goes back to that offset. The honest
// twin keeps every stamp.
TEST(StreamClockTest, TheTruthThatCameWithABreakAfterAPauseSaysWhereThePauseEnded) {
  using Case = ShapedLie;
  // Video's 4.4 s cache at join ends 7.3 s into a pause of both.
  const auto paused = [](HonestStream& s) {
    s.durationMs = 31899;
    s.cacheMs[V] = 4396;
    s.jitterMs = 52;
    s.pauses = {{2, 4396, 7290}, {A, 24670, 1200}};
  };
  const std::vector<Case> cases = {
      {"a video tag 4.4e8 ms behind", {V, -439987791, 1, false, true}, 11772, paused, 0, 2},
      {"2 video tags 4.4e8 ms behind in a burst", {V, -439987791, 2, false, true}, 11772, paused, 0, 2},
      {"a video tag 8 s behind", {V, -8000, 1, false, true}, 11772, paused, 0, 2},
      {"nothing told, video paused over its cache", {V, 0, 0, false, false}, 11772, paused, 0, 2},
  };
  ExpectShapedLiesCostOnlyThemselves(cases, 3986763134, 21.333, 6106);
}

// Lies told beside a busy server catching up, on the generated tables'
// rows they were drawn in: each is undone, its honest twin (the same
// stream, nothing told) keeps every stamp, and so does the lie told
// nearer the rule that undoes it. A true tag that carries the stamp a lie
// ahead stepped the track to is kept.
TEST(StreamClockTest, LiesBesideABusyServersCatchUpOnTheRowsTheyWereDrawnInCostOnlyThemselves) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    bool undone;  // else only the stamps before it and the true tags count
    int64_t insideMs;  // the lie told again this far off its own, 0: not
  };
  const std::vector<Case> cases = {
      // The truth fresh from the break runs on as far as audio's catch-up
      // ran; the trail the break left was the lie's.
      {"3 video tags 60 h ahead in a burst, the catch-up running on", 1169, 19, true, 2000},
      // The copies' stamp is a true tag's; a third tag stamped so is a copy.
      {"6 copies of an audio tag 500 ms ahead in a burst, a true tag stamped so", 1099, 663, true, 1000},
      // The truth right after it paused for part of the silence.
      {"8 copies of a video tag 15 days ahead as the first after a pause and a stall", 1023, 424, true, 0},
      // Audio paused by another size while the lie ran.
      {"707 video tags 876 ms ahead on time, audio pausing meanwhile", 1091, 59, true, 200},
      // The copies told again at once after the truth went back.
      {"389 copies of a video tag 5.6 s ahead in a burst", 1008, 309, true, 0},
      // Junk 500 ms ahead: its first stamp is a true tag's, which comes late.
      {"2,000 video tags 500 ms ahead in a burst, a true tag stamped as the first", 877, 215, false, 0},
      // The first junk tag is the stall's first late tag; the true tags
      // run on from the tag before it, the junk from it. Told 600 ms ahead,
      // just past a reordered picture, too.
      {"8 video tags 2,137 ms ahead in a burst from a stall's first late tag", 2467, 251, true, -1537},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    const double stepMs = r.s.stepMs[r.lie.track];
    std::vector<Lie> lies = {r.lie};
    if (c.insideMs != 0) {
      lies.push_back(r.lie);
      lies.back().sizeMs += c.insideMs;
    }
    for (const Lie& lie : lies) {
      SCOPED_TRACE(DescribeLie(lie));
      const LiedStream lied = Tell(r.stream, r.at, lie, stepMs);
      const Judged j = Judge(r.s, lied, lie.track, MapAll(lied.tags));
      if (c.undone) {
        EXPECT_LE(j.apart, 100);
        EXPECT_EQ("", j.wrong);
      }
      EXPECT_EQ(0u, j.changedBefore);
      EXPECT_EQ(0u, j.trueDropped);
    }
    ExpectOnlyItself(r.stream, r.at, {r.lie.track, 0, 0}, stepMs);
  }
}

// A stall of both tracks holds video's last tag before a pause of video: its
// first tag after the pause steps 2.1 s ahead of that late tag, back onto
// video's pace, and the tags after it come apart, as sent. A lie stamped
// behind there, landing between the late tag and the step, is no truth back
// after a lie of one tag: the step took the track no higher than its pace.
// A lie ahead told as that first tag lifts the track above its pace, just
// past the truth's spread or far, and the truth after it still undoes it.
// The honest twin keeps every stamp.
TEST(StreamClockTest, ALieBehindRightAfterAPausesFirstTagBackOnThePaceCostsOnlyItself) {
  using Case = ShapedLie;
  // Both tracks stall 2.1 s at second 12; video pauses 8 s right after its
  // tag stamped 12.0 s, which the stall holds.
  const auto pausedInStall = [](HonestStream& s) {
    s.stalls = {{2, 11990, 2100}};
    s.pauses = {{V, 12100, 8000}};
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"73 copies of a video tag 2,166 ms behind on time, after the pause's first", {V, -2166, 73, true, false},
           20190, pausedInStall, 0, 1},
          {"a video tag 2,477 ms behind in a burst, after the pause's first", {V, -2477, 1, true, true}, 20190,
           pausedInStall, 0, 1},
          {"a video tag 500 ms ahead on time as the pause's first", {V, 500, 1, false, false}, 20100, pausedInStall,
           0, 1},
          {"a video tag 600 ms ahead on time as the pause's first", {V, 600, 1, false, false}, 20100, pausedInStall,
           0, 1},
          {"a video tag 2,100 ms ahead on time as the pause's first", {V, 2100, 1, false, false}, 20100,
           pausedInStall, 0, 1},
          {"nothing told, a pause held by a stall", {V, 0, 0, false, false}, 20100, pausedInStall, 0, 1},
      },
      1259263109, 20, 3000);
}

// A busy server's stall ends on its first late tag, its step hidden by
// the silence. A lie ahead told as that tag, junk sent beside the held
// tags, leaves the true tags at once after it running on from the tag
// before the silence, and the junk running on from it: its run is no
// return for the track, by 2.1 s or by just more than a reordered
// picture. A pause that runs into the stall steps the first late tag on,
// the tags after it run on from it, and a lie stamped behind by the
// pause's size right after it (its break runs on from the tag before the
// pause) leaves the truth on the pause's run all the same, at 15 or 25
// pictures a second. The honest twins keep every stamp.
TEST(StreamClockTest, TheRunOfAStallsFirstLateTagThatABreakLeftIsNoReturn) {
  // Both tracks stall 3 s at second 12; video's first late tag comes at
  // 15 s, with all the stall held.
  const auto stalled = [](HonestStream& s) { s.stalls = {{2, 12000, 3000}}; };
  // And video pauses 3.5 s from second 11, into the stall.
  const auto pausedInStall = [](HonestStream& s) {
    s.stalls = {{2, 12000, 3000}};
    s.pauses = {{V, 11000, 3500}};
  };
  const auto pausedInStall25 = [&](HonestStream& s) {
    pausedInStall(s);
    s.stepMs[V] = 40;
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"a video tag 2,137 ms ahead in a burst as the stall's first late tag", {V, 2137, 1, false, true}, 14900,
           stalled},
          {"8 video tags 2,137 ms ahead in a burst from the stall's first late tag", {V, 2137, 8, false, true},
           14900, stalled},
          {"a video tag 600 ms ahead in a burst as the stall's first late tag", {V, 600, 1, false, true}, 14900,
           stalled},
          {"nothing told, a stall", {V, 0, 0, false, false}, 14900, stalled},
          {"a video tag 3,500 ms behind in a burst right after the pause's first late tag",
           {V, -3500, 1, false, true}, 14900, pausedInStall, 67},
          {"nothing told, a pause inside a stall", {V, 0, 0, false, false}, 14900, pausedInStall},
          {"a video tag 3,500 ms behind in a burst right after the pause's first late tag, 25 pictures a second",
           {V, -3500, 1, false, true}, 14900, pausedInStall25, 40},
          {"nothing told, a pause inside a stall, 25 pictures a second", {V, 0, 0, false, false}, 14900,
           pausedInStall25},
      },
      1259263109, 20, 3000);
}

// Junk in a burst, taken for the track's continuation, leaves the truth
// running on from a tag the track took before it; a picture reordered
// behind that tag goes back as far as the track's pictures ever did. A
// pace only a cache at join kept lies below where a stall's late tags
// climb, so the catch-up's runs pass for such a burst: a lie stamped
// behind among them, further behind a tag of theirs than the track's
// pictures go, is no truth back. The truth back from junk on a picture
// reordered behind that tag by the track's whole depth undoes it; the
// honest twins keep every stamp.
TEST(StreamClockTest, TheTruthBackFromJunkInABurstGoesBackNoFurtherThanItsPictures) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // the row's lie, told at this size (0: as drawn)
  };
  const std::vector<Case> cases = {
      // Video begins 5 s in, 5.2 s of it cached at join, reordered by one;
      // a stall of both tracks caught up in runs from second 11.94 on.
      {"3 video tags 1.2 s behind on time among a stall's late runs", 2440, 115, 0},
      {"3 video tags 1.06 s behind on time, 60 ms behind a late run's tag", 2440, 115, -1060},
      // Video's cache at join 2.8 s, reordered by two; a stall of both
      // tracks caught up at second 11.7.
      {"8 video tags 602 ms behind in a burst among a stall's late tags", 1309, 71, 0},
      // Video reordered by three: the first true tag after the junk is a
      // picture reordered 200 ms behind the tag before it.
      {"junk in a burst, the truth back on a picture reordered behind", 200, 403, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
    // The honest twin, across its re-pulls too.
    ExpectEveryStampKept(r.stream);
  }
}

// A lie ahead told among a stall's late tags, the true tag right after it
// back where its step left: the truth undid the step at once, within a
// reordered picture, and climbs on past the lie's stamp. The lie's next
// tags, gone back from there by about the step, are the lie again, never
// the truth back. Where the lie's junk then steps on from the truth's
// stamps, or climbs past the truth's climb again, the truth after it goes
// back by the step as ever. On the same rows: the honest twins keep every
// stamp; a lie of one tag, or one told on time whose truth comes back only
// after it, is undone; so is a liar that tells a tag just inside where the
// truth after the step lands (or just beyond it) before it goes on.
TEST(StreamClockTest, ALieAheadAmongAStallsLateTagsThatTheTruthLeftAtOnceHasNoStepToUndo) {
  struct Row {
    const char* name;
    uint32_t seed;
    int row;
  };
  const std::vector<Row> rows = {
      {"124 copies of an audio tag 500 ms ahead in a burst among a catch-up", 1594, 585},
      {"2,000 audio tags 500 ms ahead in a burst among a catch-up", 1334, 718},
      // The lie's junk climbs past the truth's climb again, and the truth
      // after it goes back by the step.
      {"450 video tags 500 ms ahead in a burst among a catch-up, climbing past again", 2604, 975},
      {"106 audio tags 500 ms ahead in a burst among a catch-up, stepping on again", 1188, 940},
      // The truth climbs past the lie's stamps at once, and the lie's next
      // tag lands on the trail its step left: no return.
      {"2 video tags 500 ms ahead in a burst among a catch-up, the truth climbing past", 3129, 327},
  };
  struct Case {
    const char* name;
    bool drawn;  // else `lie`
    Lie lie;
    int64_t strayMs;  // a lying tag this far on from where the step left, right after its tag; < 0: none
  };
  const std::vector<Case> cases = {
      {"the lie as drawn", true, {}, -1},
      {"one tag 500 ms ahead", false, {A, 500, 1, false, false}, -1},
      {"100 tags 500 ms ahead on time", false, {A, 500, 100, false, false}, -1},
      {"100 tags 500 ms ahead on time, a tag just inside the truth's landing first", false,
       {A, 500, 100, false, false}, qor_media::kBelowPaceMs},
      {"100 tags 500 ms ahead on time, a tag just beyond the truth's landing first", false,
       {A, 500, 100, false, false}, qor_media::kBelowPaceMs + 1},
      {"the lie as drawn, a tag just inside the truth's landing first", true, {}, qor_media::kBelowPaceMs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TableRow r = RowOfTable(row.seed, row.row);
    const double stepMs = r.s.stepMs[r.lie.track];
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Lie lie = c.drawn ? r.lie : c.lie;
      lie.track = r.lie.track;
      LiedStream lied = Tell(r.stream, r.at, lie, stepMs);
      if (c.strayMs >= 0) {
        size_t first = 0;
        while (!lied.lying[first]) ++first;
        size_t before = first;
        while (lied.tags[--before].track != lie.track) {
        }
        Tag stray = lied.tags[first];
        stray.raw = lied.tags[before].raw + static_cast<uint32_t>(c.strayMs);
        lied.tags.insert(lied.tags.begin() + static_cast<std::ptrdiff_t>(first) + 1, stray);
        lied.lying.insert(lied.lying.begin() + static_cast<std::ptrdiff_t>(first) + 1, true);
      }
      const Judged j = Judge(r.s, lied, lie.track, MapAll(lied.tags));
      ExpectUndone(j);
    }
    // The honest twin, re-pulled as the row is: every stamp kept.
    for (const Mapped& m : MapAll(r.stream)) {
      EXPECT_EQ(m.tag.raw, m.mapped);
      EXPECT_FALSE(m.jumped || m.repeated);
    }
  }
}

// Junk ahead that a true tag just left, running on from there at once, is
// the lie again and dropped; the truth after a pause or a stall among it
// leaps further past the lie's stamp, and every true tag of it is kept.
// Each row is drawn from a generated table where the truth came so; each
// is told as junk and as copies, on time and in a burst, and as junk
// leaping further than the drop allows.
TEST(StreamClockTest, TheTruthLeapingPastAnUndoneLiesStampIsKept) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    bool leaps;  // junk leaping is undone here too (not yet where it crosses a pause)
  };
  const std::vector<Case> cases = {
      {"an audio tag 847 ms ahead, audio pausing 2 s in a catch-up right after it", 2666, 826, true},
      {"video tags 786 ms ahead, video pausing in a catch-up right after them", 3192, 846, false},
      {"video tags 3.8 s ahead, video pausing 1.2 s among them", 3245, 800, true},
      {"video tags 705 ms ahead, video stalled 1.3 s among them", 3710, 722, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    const double stepMs = r.s.stepMs[r.lie.track];
    for (const bool copies : {false, true}) {
      for (const bool burst : {false, true}) {
        Lie lie = r.lie;
        lie.copies = copies;
        lie.burst = burst;
        // Junk leaping by two tags' steps a tag, past what the drop
        // takes for the lie running on, is undone all the same.
        for (const double runMs : {stepMs, 2 * stepMs}) {
          if (runMs != stepMs && (copies || !burst || !c.leaps)) continue;
          SCOPED_TRACE(DescribeLie(lie) + ", running " + std::to_string(runMs) + " ms a tag");
          const LiedStream lied = Tell(r.stream, r.at, lie, runMs);
          const Judged j = Judge(r.s, lied, lie.track, MapAll(lied.tags));
          ExpectUndone(j);
        }
      }
    }
    ExpectOnlyItself(r.stream, r.at, {r.lie.track, 0, 0}, stepMs);
  }
}

// Copies of one video tag stamped 500 ms behind, sent in a burst into a busy
// server's catch-up, land on video's pace between the catch-up's true tags:
// each is held where the track stood, and each true tag between them ends the
// hold. Held, a copy goes nowhere, so the copies in a row never counted as
// copies, and one after a true tag far above the pace went back onto it. A
// few copies a little further behind are the lie all the same; junk stamped
// behind in their place, its stamps moving on, is undone as it was, and a
// copy too few for a hold to end costs nothing. The honest twin keeps every
// stamp.
TEST(StreamClockTest, CopiesHeldOnThePaceAmongACatchUpAreNeverTheTruthBack) {
  const TableRow r = RowOfTable(2004, 668);
  const double stepMs = r.s.stepMs[V];
  const std::vector<Lie> lies = {
      r.lie,  // 877 copies of a video tag 500 ms behind in a burst
      {V, -520, 10, true, true},
      {V, -500, 3, true, true},
      {V, -500, 877, false, true},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(DescribeLie(lie));
    const LiedStream lied = Tell(r.stream, r.at, lie, stepMs);
    const Judged j = Judge(r.s, lied, lie.track, MapAll(lied.tags));
    ExpectUndone(j);
  }
  ExpectOnlyItself(r.stream, r.at, {V, 0, 0}, stepMs);
}

// Video's lateness grows 4 s over 10 s from second 6, and video pauses
// twice as it grows: its tags after the first pause come 1 s later than
// their stamps moved on, as after a stall, yet apart, as sent, keeping a
// lower pace. A lie ahead told as the first tags after the second pause
// steps above that pace; the truth after it comes back later by what its
// lateness grew over that pause, further than the lie's step, and still
// undoes it. Where the lie's own tags spread out as the lateness grows,
// the step and the way back each miss the lie's size by that spread. The
// honest twins keep every stamp. Junk stamped behind further than a step
// off a pace only a burst began, or by a step and the gap after a cache's
// burst, is no truth back.
TEST(StreamClockTest, ALieAheadWhileATracksLatenessGrowsIsUndoneThoughTheTruthComesBackLater) {
  using Case = ShapedLie;
  const auto growing = [](HonestStream& s) {
    s.growMs[V] = 4000;
    s.growFromMs = 6000;
    s.growOverMs = 10000;
    s.pauses = {{V, 8000, 2500}, {V, 12000, 1000}};
  };
  // The same lateness grown without the pauses, more steeply.
  const auto steep = [](HonestStream& s) {
    s.growMs[V] = 4000;
    s.growFromMs = 6000;
    s.growOverMs = 1500;
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"3 video tags 1 s ahead on time as the first after the second pause", {V, 1000, 3, false, false}, 15700,
           growing},
          {"30 video tags 1.5 s ahead on time as the first after the second pause", {V, 1500, 30, false, false},
           15700, growing},
          // Stamped behind after the first pause, the lie slides as the
          // truth would; after the second, it steps below the pace at once.
          {"20 video tags 1 s behind on time as the first after the first pause", {V, -1000, 20, false, false},
           11500, growing},
          {"20 video tags 1 s behind on time as the first after the second pause", {V, -1000, 20, false, false},
           15700, growing},
          {"20 video tags 1 s behind on time from the second after the second pause", {V, -1000, 20, false, false},
           15700, growing, 60},
          {"nothing told, video pausing as its lateness grows", {V, 0, 0, false, false}, 15700, growing},
          {"9 video tags 8 s ahead on time as the lateness grows", {V, 8000, 9, false, false}, 9000, steep},
          {"9 video tags 1 s behind on time as the lateness grows", {V, -1000, 9, false, false}, 9000, steep},
          {"nothing told, video's lateness growing steeply", {V, 0, 0, false, false}, 9000, steep},
      },
      1622000020, 21.333, 2200);
  // Junk stamped behind on time, near the bounds, on rows of the table.
  const std::vector<std::tuple<const char*, uint32_t, int>> rows = {
      // Video's first tags come at once, in a stall's catch-up, then it
      // pauses 5 s; its first tag after the pause steps 1.6 s above them.
      // The junk goes back further than that step: the pace the burst began
      // says nothing of where the truth stands.
      {"2,000 video tags 6 s behind, after a step off a burst's pace", 585, 562},
      // Video's first live tag comes 368 ms after its cache's last and
      // steps 1 s; the junk goes back by that step and the gap, the tags
      // around it on time.
      {"2,000 video tags 1.3 s behind, long after a cache's end", 8, 671},
      // Audio's first tags come at once in a catch-up and then keep a pace:
      // a stall held them, and its end 4 s later, a step of 600 ms, is no
      // lie's. Two copies 632 ms behind, 10 s on, undo nothing.
      {"2 audio copies 632 ms behind, long after a catch-up's step", 4008, 597},
  };
  for (const auto& [name, seed, row] : rows) {
    SCOPED_TRACE(name);
    const TableRow r = RowOfTable(seed, row);
    const LiedStream lied = Tell(r.stream, r.at, r.lie, r.s.stepMs[r.lie.track]);
    const Judged j = Judge(r.s, lied, r.lie.track, MapAll(lied.tags));
    ExpectUndone(j);
  }
}

// A busy server's catch-up brings audio's stamps at once, and a lie ahead
// among them looks like the truth while it runs. Where audio's lateness
// grows after the stall, the truth back on the offset the break left
// slides below the lead it came back to, its tags spread out, each a
// little lower than the last: it keeps pace all the same, and the lie is
// undone. The same lie stamped behind steps below at once and never
// slides: neither it nor the lie told a reordered picture further off
// sends a tag back that undoes nothing, and no true tag is lost. The
// honest twins keep every stamp.
TEST(StreamClockTest, TheTruthAfterALieInACatchUpIsUndoneWhileItsTracksLatenessGrows) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
  };
  const std::vector<Case> cases = {
      // Audio grows 1.6 s later: the truth slides for 3 s.
      {"11 audio tags 708 ms ahead on time in a catch-up", 1873, 21},
      // Audio grows 3.9 s later.
      {"114 audio tags 500 ms ahead in a burst in a catch-up", 3277, 713},
      {"316 audio tags 500 ms ahead in a burst in a catch-up", 3319, 534},
      // Junk 891 ms behind on time in place of audio for the rest of the
      // stream: a few of its tags land a little lower by chance, and it
      // slides no further than that.
      {"2,000 audio tags 891 ms behind on time in place of the truth", 4589, 477},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    const double stepMs = r.s.stepMs[r.lie.track];
    Lie behind = r.lie, off = r.lie;
    behind.sizeMs = -r.lie.sizeMs;
    off.sizeMs += qor_media::kReorderMs;
    for (const Lie& lie : {r.lie, behind, off}) {
      SCOPED_TRACE(DescribeLie(lie));
      const LiedStream lied = Tell(r.stream, r.at, lie, stepMs);
      const Judged j = Judge(r.s, lied, lie.track, MapAll(lied.tags));
      if (lie.sizeMs == r.lie.sizeMs) EXPECT_LE(j.apart, 100);
      EXPECT_EQ("", j.wrong);
      EXPECT_EQ(0u, j.changedBefore);
      EXPECT_EQ(0u, j.trueDropped);
    }
    ExpectOnlyItself(r.stream, r.at, {r.lie.track, 0, 0}, stepMs);
  }
}

// A cache at join sent at once climbs from the pace its first tags began
// further than a stall holds a track, and the live tags after it keep the
// lead it climbed to: that is the track's pace at once. A stall within a
// window of the join then leaves its late tags below that pace, and a lie
// stamped behind soon after, on time, lands near their late lead: no truth
// back. A lie told on the first live tags lands off the climb's top by its
// size and takes no pace. The honest twins keep every stamp.
TEST(StreamClockTest, ALieBehindSoonAfterACacheAtJoinAndAStallCostsOnlyItself) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    bool own;  // the row's own lie, told where it was drawn
    Lie lie;
    int64_t from;  // else told from the lying track's first tag arriving then
  };
  const std::vector<Case> cases = {
      // Both tracks' caches at join 10 s, audio 5 s late on the wire;
      // stalls of both tracks, the first caught up at second 9.1.
      {"542 video tags 1.7 s behind on time after the cache and a stall", 811, 857, true, {}, 0},
      {"30 video tags 500 ms ahead on time as the first live tags", 811, 857, false, {V, 500, 30, false, false},
       5900},
      {"30 video tags 500 ms behind on time as the first live tags", 811, 857, false, {V, -500, 30, false, false},
       5900},
      // Both tracks' caches at join 10 s, video 5 s in; two stalls.
      {"498 video tags 916 ms behind on time after the cache and a stall", 2227, 790, true, {}, 0},
      // Caches at join 5.5 s and 6 s; three stalls.
      {"42 video tags 500 ms behind in a burst after the caches and a stall", 1551, 627, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    const Lie lie = c.own ? r.lie : c.lie;
    size_t at = r.at;
    if (!c.own) {
      for (at = 0; r.stream[at].track != lie.track || r.stream[at].arrival < c.from;) ++at;
    }
    const double stepMs = r.s.stepMs[lie.track];
    const LiedStream lied = Tell(r.stream, at, lie, stepMs);
    const Judged j = Judge(r.s, lied, lie.track, MapAll(lied.tags));
    ExpectUndone(j);
    ExpectEveryStampKept(r.stream);
  }
}

// Junk stamped behind in a burst breaks its track again and again, each
// time re-based onto where its truth stands. The other track, never broken,
// whose first tag after a stall runs on within its bound on its own offset,
// keeps it: the offset the junk's break took stands its truth's stamps
// seconds behind, off the tracks' relation. So for junk ahead on time. A
// change both tracks make (stamped anew ahead, beyond one track's bound
// and, where that one grew later, within the other's) still leaves them
// together.
TEST(StreamClockTest, ATrackThatNeverBrokeKeepsItsOffsetBesideTheOtherTracksFreshBreak) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    bool own;  // the row's own lie, else `lie` told where it was drawn
    Lie lie;
  };
  const std::vector<Case> cases = {
      // Caches at join 8 s and 10 s, audio's first tag 1.9 s in; three
      // stalls, video's first tag after one 2.6 s further ahead than before.
      {"990 audio tags 3.5 s behind in a burst", 1074, 330, true, {}},
      {"990 audio tags 2 s behind in a burst", 1074, 330, false, {A, -2000, 990, false, true}},
      {"990 audio tags 1 s behind in a burst", 1074, 330, false, {A, -1000, 990, false, true}},
      {"1500 audio tags 500 ms behind in a burst", 1074, 330, false, {A, -500, 1500, false, true}},
      // Audio begun 3.6 s in, its cache at join 9.7 s; three pauses, three
      // stalls.
      {"16 video tags 11 s ahead on time", 3717, 530, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    const Lie lie = c.own ? r.lie : c.lie;
    const LiedStream lied = Tell(r.stream, r.at, lie, r.s.stepMs[lie.track]);
    const Judged j = Judge(r.s, lied, lie.track, MapAll(lied.tags));
    ExpectUndone(j);
    ExpectEveryStampKept(r.stream);
  }
  for (const int64_t grow : {0, 3000}) {
    for (const int64_t jump : {14000, 15000, 17000}) {
      SCOPED_TRACE("both tracks " + std::to_string(jump) + " ms ahead, video " + std::to_string(grow) +
                   " ms later");
      std::vector<Tag> tags = Live(0, 16000, 100000);
      for (Tag& t : tags) {
        if (t.track == V) t.arrival += grow * std::min<int64_t>(t.arrival, 8000) / 8000;
        if (t.raw >= 108000) t.raw += static_cast<uint32_t>(jump);
      }
      std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.arrival < b.arrival; });
      const std::vector<Mapped> out = MapAll(tags);
      ExpectNoTrackGoesBack(out);
      const Sync after = SyncSince(out, 9000 + grow);
      EXPECT_EQ(0u, after.jumps);
      EXPECT_LE(after.spread, 100);
    }
  }
}

// A pause of both tracks inside a stall: video's share comes at once in
// the catch-up, a step ahead as a lie told there takes; audio, 5 s late on
// the wire, brings its share on time seconds later, across the same
// stamps. Once it has, a lie stamped behind by the pause's size, long
// after, is no truth back: the step was both tracks', not a lie's. Before
// it, and for a lie ahead on time since, the truth back by the step still
// undoes it; so for junk ahead in the catch-up whose step lands within a
// reordered picture of where audio's pause ended. The honest twins keep
// every stamp.
TEST(StreamClockTest, ALieBehindByAPauseOfBothThatACatchUpBroughtAtOnceCostsOnlyItself) {
  struct Case {
    const char* name;
    bool own;  // the row's own lie, else `lie` told from the first video
    Lie lie;   // tag arriving at `from`, or the one stamped `into` after it
    int64_t from, into;
  };
  // Audio 5 s late, video's cache at join 3.3 s; both tracks pause 1.2 s
  // at second 4.9, inside a stall caught up at second 7.1; two stalls
  // around second 18.
  const TableRow r = RowOfTable(2164, 152);
  const std::vector<Case> cases = {
      {"2 copies of a video tag 1.3 s behind on time", true, {}, 0, 0},
      {"30 video tags 1.25 s behind on time", false, {V, -1250, 30, false, false}, 19800, 0},
      {"30 video tags 1.25 s behind in a burst", false, {V, -1250, 30, false, true}, 19800, 0},
      {"3 video tags 1.25 s behind on time, right after audio's pause", false, {V, -1250, 3, false, false}, 11300,
       0},
      {"30 video tags 1.2 s ahead on time", false, {V, 1200, 30, false, false}, 19800, 0},
      {"30 video tags 450 ms ahead from the pause's tag in the catch-up", false, {V, 450, 30, false, false}, 7094,
       1250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lie lie = c.own ? r.lie : c.lie;
    size_t at = r.at;
    if (!c.own) {
      for (at = 0; r.stream[at].track != lie.track || r.stream[at].arrival < c.from;) ++at;
      const uint32_t first = r.stream[at].raw;
      while (r.stream[at].track != lie.track || static_cast<int32_t>(r.stream[at].raw - first) < c.into) ++at;
    }
    const LiedStream lied = Tell(r.stream, at, lie, r.s.stepMs[lie.track]);
    const Judged j = Judge(r.s, lied, lie.track, MapAll(lied.tags));
    ExpectUndone(j);
  }
  ExpectEveryStampKept(r.stream);
  // The pause one track's alone, the other running on through it.
  for (const int track : {A, V}) {
    SCOPED_TRACE(track == A ? "audio pausing alone" : "video pausing alone");
    HonestStream s = r.s;
    s.pauses.front().track = track;
    std::mt19937 random(1);
    ExpectEveryStampKept(Generate(s, random));
  }
}

// Audio begun late in a busy server's catch-up, its first seconds at once,
// and junk stamped behind in a burst among them, ten tags a second's step
// of stamps: one junk tag lands behind where the climb stood, and the junk
// then climbs past the truth's stamps as fast as a catch-up does, though
// for seconds. The truth after it stands where the catch-up's climb ended,
// and is back there within a second of the junk's end: a tag behind the
// climb leaves it standing, and the junk climbing on past the catch-up's
// own burst moves it no further. So the lie told from the catch-up's first
// tag, or by another size; the honest twins keep every stamp.
TEST(StreamClockTest, JunkClimbingPastACatchUpsBurstLeavesThePaceWhereTheClimbEnded) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int shift;       // the lie told this many of its track's tags later
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      {"142 audio tags 742 ms behind in a burst in audio's catch-up", 1659, 356, 0, 0},
      {"the same 1 s behind, from 8 tags before", 1659, 356, -8, -1000},
      {"2,000 audio tags 500 ms behind in a burst among audio's first tags", 2387, 124, 0, 0},
      {"the same from the catch-up's first tag", 2387, 124, -4, 0},
      {"the same 3 s behind, 16 tags on in the climb", 2387, 124, 16, -3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[2]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Video's late tags at once after a stall, a lie ahead among them, then a
// pause of the truth stepping the climb further, still at once: junk after
// that lands back between the trail the climb left and where the pause's
// step left the track. Both trails wait (the junk runs on faster than
// arrival, so it is held to the end), wherever the junk lands up to 108 ms
// behind where the pause's step left the track. The truth back a picture
// behind where a lie's step left such a climb, or after copies of a lie
// ahead in one, still returns at once; the honest twins keep every stamp.
TEST(StreamClockTest, APauseSteppingAStallsClimbFurtherAtOnceLeavesBothTrailsWaiting) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      {"124 video tags 1.1 s ahead in a burst, the truth pausing among them", 1929, 198, 0},
      {"the same 700 ms ahead", 1929, 198, 700},
      {"the same 1.4 s ahead", 1929, 198, 1400},
      {"the same 1.5 s ahead", 1929, 198, 1500},
      {"the same 1.2 s ahead", 1929, 198, 1200},
      {"47 video tags 2.4 s ahead in a burst, a step further in the climb", 2142, 64, 0},
      {"2 copies of a video tag 1.8 s ahead on time in a climb", 2640, 463, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[5]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Junk stamped behind in a burst that crosses the truth's stamps leaves the
// true tags after it on the junk's offset, where a track whose lateness
// grows slides below the pace it kept before: its tags spread out as they
// come, each a little later than the last. They still keep that pace, as
// lowered by no more than the time since, and the track returns to it.
// Copies of one tag stand still and never slide; a lie on time steps below
// at once. The honest twins keep every stamp. A lie on time among
// reordered pictures right after a stall, whose pictures behind dip under
// the pace, is no truth back: those pictures tell nothing of a lateness.
// Nor is junk's first tag after a stall's silence, sunk by it: tags held
// tell nothing of a lateness either, while a gap just short of a silence
// still counts.
TEST(StreamClockTest, TheTruthStrandedOnJunksOffsetReturnsToItsPaceAsItsLatenessGrows) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    bool own;  // the row's own lie, told where it was drawn
    Lie lie;
    // Both tracks held by a stall from 100 ms after the lie to this much
    // later, their late tags then at once.
    int64_t stallMs = 0;
  };
  const std::vector<Case> cases = {
      // Video at 30 pictures a second, growing 4.6 s later.
      {"73 video tags 2.4 s behind in a burst", 1398, 678, true, {}},
      {"73 video copies 2.4 s behind in a burst", 1398, 678, false, {V, -2360, 73, true, true}},
      {"73 video tags 2.4 s behind on time", 1398, 678, false, {V, -2360, 73, false, false}},
      {"73 video tags 500 ms behind in a burst", 1398, 678, false, {V, -500, 73, false, true}},
      {"2,000 video tags 2.4 s behind in a burst", 1398, 678, false, {V, -2360, 2000, false, true}},
      // Video's gap over the stall 493 ms, just short of a silence, and
      // 503 ms, where the truth is back after a stall.
      {"73 video tags 2.4 s behind in a burst, a 493 ms gap in a stall", 1398, 678, true, {}, 470},
      {"73 video tags 2.4 s behind in a burst, a 503 ms gap in a stall", 1398, 678, true, {}, 480},
      // Video at 24 pictures a second, growing 4.7 s later; three stalls.
      {"77 video tags 3 s behind in a burst", 2722, 222, true, {}},
      // Video at 25 pictures a second, two reordered; three stalls.
      {"2,000 video tags 1.1 s behind on time after a stall", 2501, 397, true, {}},
      // A picture reordered behind sinks as far as the tags running on
      // have, whatever its depth. Video at 30 pictures a second, one
      // reordered, growing 4.9 s later.
      {"a video copy 500 ms ahead in a burst, one reordered", 1897, 391, true, {}},
      {"20 video tags 500 ms behind in a burst, one reordered", 1897, 391, false, {V, -500, 20, false, true}},
      {"20 video copies 500 ms behind in a burst, one reordered", 1897, 391, false, {V, -500, 20, true, true}},
      // Video at 15 pictures a second, three reordered, 0.1 % drift: junk a
      // little behind on time, its furthest tags holding still.
      {"34 video tags 529 ms behind on time, three reordered", 12, 17, true, {}},
      // Audio 5 s late, video's cache at join 9.8 s; video's junk on time
      // from the last tag of a catch-up that left it 2 s late, then a
      // stall of both, 1.1 s: the junk's first tag after it sank by the
      // silence. Its lateness never grew.
      {"234 video tags 827 ms behind on time after a catch-up", 4177, 29, true, {}},
      {"234 video tags 600 ms behind on time after a catch-up", 4177, 29, false, {V, -600, 234, false, false}},
      {"234 video tags 700 ms behind on time after a catch-up", 4177, 29, false, {V, -700, 234, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    const Lie lie = c.own ? r.lie : c.lie;
    std::vector<Tag> stream = r.stream;
    if (c.stallMs != 0) {
      const int64_t from = Tell(r.stream, r.at, lie, r.s.stepMs[lie.track]).to + 100;
      for (Tag& t : stream) {
        if (t.arrival > from) t.arrival = std::max(t.arrival, from + c.stallMs);
      }
    }
    const LiedStream lied = Tell(stream, r.at, lie, r.s.stepMs[lie.track]);
    const Judged j = Judge(r.s, lied, lie.track, MapAll(lied.tags));
    ExpectUndone(j);
    ExpectEveryStampKept(stream);
  }
}

// Audio junk stamped behind in a burst at ten times real time, beside a
// busy server's stalls of both tracks: every true tag comes a moment after
// a junk tag and goes back at once, keeping no pace, and junk crossing the
// truth's stamps may have kept the pace last, above where the truth's run
// went on. The truth after the stall is back on its pace, late, counted
// from its own last tag back; video, held by the same stall, has lost as
// much of its lead. Told at other sizes or a few tags off, the lie is
// undone alike, and the honest twins (a stall of both, audio growing
// later) keep every stamp.
TEST(StreamClockTest, TheTruthAfterAStallAmongJunkInABurstRunsOnFromItsOwnLastTag) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
    int shift;  // the lie told this many of its track's tags later
  };
  const std::vector<Case> cases = {
      {"2,000 audio tags 500 ms behind in a burst, then a stall of both", 2414, 671, 0, 0},
      {"the same 250 ms behind", 2414, 671, -250, 0},
      {"the same 1.5 s behind", 2414, 671, -1500, 0},
      {"the same told 5 tags later", 2414, 671, 0, 5},
      {"739 audio tags 2.9 s behind in a burst across a stall of both", 2115, 599, 0, 0},
      {"the same 600 ms behind", 2115, 599, -600, 0},
      {"the same 4 s behind", 2115, 599, -4000, 0},
      {"the same told 5 tags sooner", 2115, 599, 0, -5},
      {"541 audio tags 4.3 s behind in a burst across a stall of both", 3206, 780, 0, 0},
      {"the same 6 s behind", 3206, 780, -6000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[4], cases[8]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// A stall holds both tracks and video's late tags come at once, its
// pictures reordered; junk stamped behind in a burst comes among them. A
// tag stamped lower than the last, at once, while the catch-up still
// climbs below the pace (a reordered picture, or the junk), is as late: it
// leaves the pace where it was, and the junk after it, below the truth, is
// no truth back on that pace. So for junk just past a reordered picture
// and seconds behind. Once the climb has reached the pace, a tag lower at
// once ends the catch-up as before: junk ahead in a burst that lands at the
// pace, a true tag at once after it, still leaves the truth on a pace of
// its own. The honest twins keep every stamp, and so does the stream whose
// video grew later at the stall (its pace comes down as its tags come
// apart), the lie there undone too.
TEST(StreamClockTest, ATagLowerAtOnceInAStallsClimbBelowThePaceEndsNoCatchUp) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      // 30 pictures a second, video's cache at join 5.3 s, three stalls;
      // the junk comes among the late tags of the second.
      {"462 video tags 500 ms behind in a burst", 2305, 854, 0},
      {"the same 550 ms behind", 2305, 854, -550},
      {"the same 2 s behind", 2305, 854, -2000},
      // 30 pictures a second, video late 5 s, two stalls.
      {"105 video tags 6 s behind in a burst", 3071, 757, 0},
      {"the same 3 s behind", 3071, 757, -3000},
      // Junk ahead in a burst landing at the pace in a catch-up, the truth
      // at once among it.
      {"1,416 video tags 1.5 s ahead in a burst, the climb reordered", 498, 200, 0},
      {"111 video tags 2.7 s ahead in a burst from a stall's end", 1173, 584, 0},
      {"67 audio tags 1.4 s ahead in a burst, audio growing later", 2411, 632, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[3], cases[5], cases[7]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
  for (const int64_t later : {300, 1500}) {
    SCOPED_TRACE("video " + std::to_string(later) + " ms later from the stall on");
    const TableRow r = RowOfTable(2305, 854);
    const int64_t from = r.stream[r.at].arrival;
    TableRow moved = r;
    for (Tag& t : moved.stream) {
      if (t.track == V && t.arrival >= from) t.arrival += later;
    }
    std::stable_sort(moved.stream.begin(), moved.stream.end(),
                     [](const Tag& a, const Tag& b) { return a.arrival < b.arrival; });
    ExpectEveryStampKept(moved.stream);
    moved.at = 0;
    while (moved.stream[moved.at].track != V || moved.stream[moved.at].arrival < from + later) ++moved.at;
    ExpectRowLieUndone(moved, moved.at, 0);
  }
}

// Junk ahead in a burst among a stall's late tags, each true tag coming at
// once after a junk tag: the truth runs on from where the stall left the
// track, the junk from its own last stamp. Where the junk was the stall's
// first late tag and the truth broke from it, the junk's next tag at once
// takes no offset back; where the truth came back from the junk's first
// tag onto the tag before it, the junk stepping again at once from there,
// as far ahead as a pause the catch-up brings, is still undone by the next
// true tag, however far the junk ran on. So the lie told by other sizes;
// the honest twins keep every stamp. Junk stamped behind onto a pause's
// first tag is no stall's late tags: the truth at once after it still
// takes the other track's offset.
TEST(StreamClockTest, JunkAheadInterleavedWithAStallsLateTagsCostsOnlyItself) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      {"158 video tags 2.3 s ahead in a burst, the first of a stall's late tags", 2950, 761, 0},
      {"the same 1.5 s ahead", 2950, 761, 1500},
      {"the same 700 ms ahead", 2950, 761, 700},
      {"25 video tags 1.5 s ahead in a burst among a stall's late tags", 2030, 175, 0},
      {"the same 1 s ahead", 2030, 175, 1000},
      {"the same 2.5 s ahead", 2030, 175, 2500},
      // A lie stamped behind as far as a long pause, told from the pause's
      // first tag: the truth at once after it runs on from that tag, on
      // the other track's offset, and takes it.
      {"8 copies of an audio tag 3.3 s behind in a burst after a pause", 3639, 767, 0},
      {"616 audio tags 1.3 s behind in a burst after a pause", 3788, 432, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[3], cases[6], cases[7]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Junk ahead in a burst beside a busy server's catch-up, begun within a
// second of the truth, is taken as the track's continuation and runs it on
// faster than real time, to the bound; each true tag among it goes back
// behind the junk and breaks. Two of them in a row, the second running on
// from the first at no more than real time on the offset the track kept
// before, are the truth: the track goes back there. So for the lie told by
// other sizes, where the track began late in the catch-up or the lie is
// half the stamp range, and for junk stamped behind that crosses the
// truth's stamps. The junk's own tags run on from its own break faster
// than real time and are no truth back (the same rows' junk stamped
// seconds behind); the honest twins keep every stamp.
TEST(StreamClockTest, TheTruthAmongJunkThatRanTheTrackOnInABurstGoesBackToWhereItRuns) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      // Video begun late in a stall's catch-up, its first lie a tag, then
      // junk at 16 times real time on from where the catch-up climbed.
      {"2,000 video tags 500 ms ahead in a burst, video begun in a catch-up", 877, 215, 0},
      {"the same 1.5 s ahead", 877, 215, 1500},
      {"the same 3 s behind", 877, 215, -3000},
      // Audio at 10 times real time, its first lie tag taken in the
      // catch-up and the truth re-based onto it.
      {"605 audio tags 3.2 s ahead in a burst in a catch-up", 1903, 559, 0},
      {"the same 1 s ahead", 1903, 559, 1000},
      {"the same 1 s behind", 1903, 559, -1000},
      {"849 audio tags 2.6 s ahead in a burst, video late 3.2 s", 2348, 398, 0},
      {"1,272 audio tags 11.3 s ahead in a burst, audio begun in a catch-up", 2826, 941, 0},
      {"339 video tags 2^31 ms away in a burst beside a stall", 1988, 67, 0},
      {"201 video tags 4.4 s ahead in a burst, pictures reordered", 2663, 655, 0},
      // Junk stamped behind at ten times real time crosses the truth's
      // stamps and runs the track on as well.
      {"183 audio tags 500 ms behind in a burst, audio growing later", 478, 470, 0},
      {"417 video tags 500 ms behind in a burst after a stall", 1080, 414, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[3], cases[6], cases[8], cases[10]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// A lie ahead told in place of a stall's late tags, lifting the track's
// lead no higher above its pace than a pause the catch-up brings would
// (the track grew later through the stall, or the lie began just before
// the late tags caught up): the truth after it runs on from where the
// lie's step left by a tag for each tag the lie stood in for, and returns
// at once. Told larger, the lie lifts the pace, and its step undoes it as
// before; told just off the pace the step found, on either side, or onto
// it with the truth in the same burst, it is still undone in place. No
// such truth: junk stamped behind by an honest pause that left a catch-up
// on its pace, its tags coming apart there, landing in place long after;
// junk stamped behind from a pause's first tag (it runs on from a tag that
// ended a silence); copies behind landing so after a step taken before the
// track's last silence; copies or junk in a burst beside the true tags
// (not every tag since the step took the track further); and a lie stamped
// behind after a pause the other track's tags filled. The honest twins
// keep every stamp.
TEST(StreamClockTest, TheTruthALieAmongAStallsLateTagsStoodInForUndoesItsStep) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      {"6 audio tags 1.2 s ahead in a catch-up, the truth after them at once", 2886, 857, 0},
      {"the same 800 ms ahead, just below the pace", 2886, 857, 800},
      {"the same 900 ms ahead, onto the pace, the truth in the same burst", 2886, 857, 900},
      {"the same 1.1 s ahead, just above the pace", 2886, 857, 1100},
      {"the same 1.5 s ahead, lifting the pace", 2886, 857, 1500},
      {"91 audio tags 585 ms ahead on time from a catch-up's last late tags", 1758, 15, 0},
      {"the same 1.1 s ahead, just below the pace", 1758, 15, 1100},
      {"the same 1.3 s ahead, lifting the pace", 1758, 15, 1300},
      {"41 audio tags 590 ms ahead on time in a catch-up, pictures reordered", 3280, 849, 0},
      {"22 video tags 724 ms ahead on time from a catch-up's last burst", 1736, 355, 0},
      {"the same 800 ms ahead, just below the pace", 1736, 355, 800},
      {"the same 1.1 s ahead, just above the pace", 1736, 355, 1100},
      {"269 video tags 2 s behind in a burst, 16 s after a pause in a catch-up", 1211, 93, 0},
      {"6 video tags 761 ms behind in a burst from a pause's first tag", 1294, 828, 0},
      {"4 copies of a video tag 913 ms behind in a catch-up after a silence", 85, 752, 0},
      {"446 copies of an audio tag 500 ms behind in a burst in a catch-up", 359, 12, 0},
      {"10 video tags 500 ms ahead in a burst beside a catch-up, pictures reordered", 435, 696, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[5], cases[8], cases[9], cases[12], cases[13]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// A track's first tag after its cache at join and a silence steps it
// ahead (or a pause inside the cache, sent at once), a step no lie told on
// time takes: the truth's own, or a lie ahead told as its first live tags,
// which the truth after it undoes back on the trail the step left. A lie
// stamped behind in a burst, or copies, land on that trail too: they wait
// there until tags keep pace with arrival, which the truth after a lie
// ahead does within a few tags, its reference pictures reordered ahead,
// and junk or copies never do. So the lie told by other sizes, and by as
// few tags as the wait counts; the honest twins keep every stamp, and the
// lie ahead told at the step is undone as before. Where a stall's late
// tags come at once right after a lie ahead's first tag, the truth among
// them returns at once.
TEST(StreamClockTest, ALieBehindOntoTheTrailAStepNoLieTakesLeftWaitsThere) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    Lie lie;  // the row's own where sized 0
    bool atStep = false;  // told from the step's tag
  };
  const std::vector<Case> cases = {
      // 24 pictures a second, video's cache at join 3.7 s, then a 7 s
      // silence of video.
      {"one copy of a video tag 500 ms behind in a burst", 3314, 0, {V, 0, 1, true, true}},
      {"the same 900 ms behind", 3314, 0, {V, -900, 1, true, true}},
      {"2 video tags 500 ms behind in a burst", 3314, 0, {V, -500, 2, false, true}},
      {"30 video tags 700 ms behind in a burst", 3314, 0, {V, -700, 30, false, true}},
      {"3 copies of a video tag 500 ms behind on time", 3314, 0, {V, -500, 3, true, false}},
      // Audio's first tag after an 18 s silence, a stall's late tags after it.
      {"5 copies of an audio tag 2.1 s behind in a burst", 2582, 614, {A, 0, 5, true, true}},
      {"2 audio tags 2.1 s behind in a burst", 2582, 614, {A, -2100, 2, false, true}},
      // A pause inside video's cache at join, sent at once.
      {"5 copies of a video tag 2.8 s behind in a burst", 2233, 86, {V, 0, 5, true, true}},
      {"100 video tags 1.5 s behind in a burst", 2233, 86, {V, -1500, 100, false, true}},
      // Audio's first tag after its cache and a 6.4 s silence.
      {"1,318 audio tags 721 ms behind in a burst", 1351, 957, {A, 0, 1318, false, true}},
      {"the same 1.5 s behind", 1351, 957, {A, -1500, 1318, false, true}},
      // A lie ahead told from the step's tag: the truth after it waits
      // there, then returns.
      {"20 video tags 1 s ahead on time", 3314, 0, {V, 1000, 20, false, false}, true},
      {"2 video tags 700 ms ahead on time", 3314, 0, {V, 700, 2, false, false}, true},
      {"one copy of a video tag 900 ms ahead on time", 3314, 0, {V, 900, 1, true, false}, true},
      {"10 video tags 500 ms ahead in a burst", 3314, 0, {V, 500, 10, false, true}, true},
      {"10 video tags 500 ms ahead in a burst inside the cache", 2233, 86, {V, 500, 10, false, true}, true},
      // Video's first tag after a stall, a lie, the late tags at once.
      {"586 copies of a video tag 2.4 s ahead in a burst", 716, 494, {V, 0, 586, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableRow r = RowOfTable(c.seed, c.row);
    if (c.lie.sizeMs != 0) r.lie = c.lie;
    size_t at = r.at;
    if (c.atStep) {
      // The track's last tag before the row's lie whose stamp stepped past
      // its arrival time by more than a reordered picture.
      const Tag* last = nullptr;
      for (size_t i = 0; i < r.at; ++i) {
        const Tag& t = r.stream[i];
        if (t.track != c.lie.track) continue;
        if (last != nullptr &&
            static_cast<int32_t>(t.raw - last->raw) - (t.arrival - last->arrival) > qor_media::kReorderMs) {
          at = i;
        }
        last = &t;
      }
    }
    ExpectRowLieUndone(r, at, 0);
  }
  for (const Case& c : {cases[0], cases[5], cases[7], cases[9], cases[16]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// A stall of both tracks, and junk ahead in a burst stepping off the lying
// track's first late tag at once, the truth coming between its tags: the
// true tag right after the step runs on from that late tag and undoes it
// (that tag may be a picture reordered behind the furthest before the
// silence, or the truth may land back on the trail the step left), and the
// junk stepping again at once is undone by the next true tag, however far
// it ran on meanwhile; copies of the junk's first tag stay copies. So the
// lie told by other sizes; the honest twins keep every stamp. Junk or
// copies stamped behind by a pause's size, in a burst from the pause's
// first tag, land on the stamps before the pause as a stall's first late
// tag does, the truth at once among them; the other track keeps coming
// through that pause, or fell silent seconds before it, and the truth is
// still taken.
TEST(StreamClockTest, JunkAheadOffAStallsFirstLateTagCostsOnlyItself) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      {"41 audio tags 1,065 ms ahead in a burst, below the pace", 3173, 663, 0},
      {"the same 600 ms ahead", 3173, 663, 600},
      {"the same 2.5 s ahead", 3173, 663, 2500},
      {"130 audio tags 3.2 s ahead in a burst, at the pace", 2960, 770, 0},
      {"the same 1.5 s ahead", 2960, 770, 1500},
      {"14 video tags 2.5 s ahead in a burst, the late tag reordered", 2409, 942, 0},
      {"the same 1 s ahead", 2409, 942, 1000},
      {"15 video tags 1.9 s ahead in a burst, the truth back on the trail", 1844, 254, 0},
      {"the same 3 s ahead", 1844, 254, 3000},
      // Copies of the junk's first tag, dropped at once while the truth
      // runs on, are copies still once the truth has passed their stamp.
      {"2,000 copies of a video tag 3.2 s ahead in a burst, the truth back on the trail", 234, 22, 0},
      // Copies stamped behind onto the stamps before a pause of video, at
      // once with its first tag, while audio was silent on a pause of its
      // own from seconds before: no stall of both, and the truth is taken.
      {"2,000 copies of a video tag 1.3 s behind in a burst after a pause", 3373, 939, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[3], cases[5], cases[7]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
  for (const int64_t pause : {700, 3000}) {
    for (const Lie& lie :
         {Lie{A, -pause, 40, false, true}, Lie{A, -pause, 40, true, true}, Lie{A, 0, 0, false, false}}) {
      SCOPED_TRACE(std::to_string(pause) + " ms pause, " + DescribeLie(lie));
      HonestStream s = ShapedStream(500000, 20, 1600);
      s.pauses.push_back({A, 11000, pause});
      ExpectShapedLieCostsOnlyItself(s, lie, 11000 + pause);
    }
  }
}


// Junk in a burst cuts a busy server's catch-up off, its track's pace one
// no tags kept apart (begun by a cache's burst, or by the stall's own
// climb): the truth after the junk comes as far on as the lead the stall
// found the track on, where the rest of the catch-up takes it. The junk
// told just past the least lie, or stamped behind, is undone as well; the
// honest twins keep every stamp.
TEST(StreamClockTest, TheTruthAfterJunkCuttingACatchUpOffComesBackWhereTheStallFoundTheTrack) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      {"14 audio tags 323 s ahead in a burst, audio's pace only its bursts'", 732, 945, 0},
      {"the same 600 ms ahead", 732, 945, 600},
      {"the same 2 s behind", 732, 945, -2000},
      {"350 video tags 10 days ahead in a burst, video's pace its cache's", 2119, 533, 0},
      {"the same 600 ms ahead", 2119, 533, 600},
      {"the same 2 s behind", 2119, 533, -2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[3]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Junk in a burst among video's pictures reordered behind: each true tag
// among it goes back, and the junk breaks again from there, from a picture
// reordered behind the reference before it. The truth's next reference
// after the junk runs on from that reference, further on from the tag the
// break left by as far as video's pictures go back, and undoes the junk.
// Told 900 ms ahead, further ahead, or stamped behind two tags
// sooner, it is undone as well; the honest twin keeps every stamp.
TEST(StreamClockTest, TheTruthsNextReferenceAfterJunkAmongReorderedPicturesUndoesIt) {
  struct Case {
    const char* name;
    int64_t sizeMs;  // 0: as drawn
    int shift;       // tags of video sooner (< 0) or later
  };
  const std::vector<Case> cases = {
      {"88 video tags 95 s ahead in a burst", 0, 0},
      {"the same 900 ms ahead", 900, 0},
      {"the same 2 s ahead", 2000, 0},
      {"the same 2 s behind, two tags sooner", -2000, -2},
  };
  const TableRow r = RowOfTable(990, 550);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  ExpectEveryStampKept(r.stream);
}

// Junk stamped behind in a burst at ten to thirty times real time crosses
// the truth's stamps and runs on to its bound, re-based there tag by tag;
// soon its own stamps land where the bound holds the track, on the other
// track's offset, and the track would take that offset far above the pace
// it kept there, begin a pace anew on the junk and leave the truth back
// after a pause (or among the junk) on none. Told at other sizes or a few
// tags off, the lie is undone alike; the honest twins keep every stamp.
TEST(StreamClockTest, JunkBehindCrossingOntoTheOtherTracksOffsetAtItsBoundIsNoContinuation) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
    int shift = 0;   // tags of its track later
  };
  const std::vector<Case> cases = {
      // Audio 4.9 s late, 2 reordered; audio pauses 3.5 s right after the
      // junk began, and is back before it ends.
      {"2,000 audio tags 12.4 s behind in a burst across a pause", 1937, 255, 0},
      {"the same 6 s behind", 1937, 255, -6000},
      {"the same 40 s behind", 1937, 255, -40000},
      {"the same two tags later", 1937, 255, 0, 2},
      // Junk ahead in the same burst, by less and by more than the
      // allowance above the pace, each left at once by the truth.
      {"the same 900 ms ahead", 1937, 255, 900},
      {"the same 1.1 s ahead", 1937, 255, 1100},
      // Video at 15 pictures a second, growing 4.9 s later: junk at 33
      // times real time.
      {"2,000 video tags 76 s behind in a burst", 912, 218, 0},
      {"the same 20 s behind", 912, 218, -20000},
      // Audio's cache at join 5.7 s, growing 4.3 s later.
      {"2,000 audio tags 27 s behind in a burst", 2654, 117, 0},
      {"the same 15 s behind", 2654, 117, -15000},
      // Audio 4.6 s late, three stalls of a busy server.
      {"1,203 audio tags 7.4 s behind in a burst beside a busy server", 2929, 804, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[6], cases[8]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Junk stamped behind in a burst, each true tag among it going back onto
// the track's earlier offset and the junk re-based onto it again, runs on
// faster than real time across the truth's stamps. A true tag that comes
// as the junk's stamps near its own leaps past the junk's last stamp, in
// the same moment, by more than two tags' steps, though by less than a
// return breaks from: it is the truth back all the same. The junk's own
// tags run on from its last stamp, or from the one that took the track
// furthest, by about a tag's step, and are no truth back; nor is a lie
// told on time, which leaps only across a pause, its tag coming apart, or
// as a reference picture where nothing ran the track on; nor junk ahead
// leaping off a stall's late tags. The honest twins keep every stamp.
TEST(StreamClockTest, ATrueTagLeapingPastJunkThatNearsItsStampsIsTheTruthBack) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      {"665 video tags 1.3 s behind in a burst, the clock drifting", 2768, 910, 0},
      {"the same 1 s behind", 2768, 910, -1000},
      {"the same 2 s behind", 2768, 910, -2000},
      {"2,000 video tags 19 s behind in a burst, pictures reordered", 2730, 504, 0},
      {"1,016 audio tags 7.3 s behind in a burst", 2607, 835, 0},
      {"1,781 audio tags 24 s behind in a burst, audio's cache at join", 3010, 508, 0},
      // Junk that crossed the truth runs on from the stamp that took the
      // track furthest; audio junk told on time in a catch-up runs on by
      // a tag's step, of 21 and 22 ms.
      {"594 video tags 4.6 s behind in a burst, crossing the truth", 2360, 116, 0},
      {"563 audio tags 892 ms behind on time in a catch-up", 1727, 884, 0},
      // A lie told on time after a catch-up leaps across a pause of video,
      // near the pace, but comes apart from the junk before it.
      {"401 video tags 3.4 s behind on time, leaping across a pause", 194, 213, 0},
      // A lie told on time in a stall's catch-up, its reference picture
      // leaping four tags from the picture reordered behind before it.
      {"6 video tags 500 ms behind on time in a catch-up, pictures reordered", 529, 539, 0},
      // Junk ahead in a burst leaping off a stall's late tags as they climb.
      {"738 video tags 1.7 s ahead in a burst among a stall's late tags", 848, 129, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[3], cases[4], cases[5], cases[10]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Junk stamped behind in a burst beside a busy server's catch-up, the true
// video tags coming on time between its tags, each going back from the
// junk's last stamp to where the track stood. Video is reordered by three:
// the true tag after the junk may be a reference picture, stamped on from
// the true tag before it by the arrival time since and the pictures it
// goes ahead of. It is the truth back all the same. Told so that a picture
// reordered behind comes first after the junk, or with that reference
// picture told 500 ms ahead as well (the least lie, just past where a
// reference picture lands), the lies cost only themselves; the honest
// twins keep every stamp.
TEST(StreamClockTest, TheTruthBackFromJunkInABurstOnAReferencePictureUndoesIt) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
  };
  const std::vector<Case> cases = {
      {"870 video tags 842 ms behind in a burst, three stalls", 1036, 939},
      {"103 video tags 63 min behind in a burst, 10 s of video cached at join", 2521, 635},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    const double stepMs = r.s.stepMs[r.lie.track];
    ExpectRowLieUndone(r, r.at, 0);
    for (const size_t tags : {r.lie.tags - 1, r.lie.tags + 1}) {
      SCOPED_TRACE(std::to_string(tags) + " tags");
      Lie lie = r.lie;
      lie.tags = tags;
      const LiedStream lied = Tell(r.stream, r.at, lie, stepMs);
      ExpectUndone(Judge(r.s, lied, lie.track, MapAll(lied.tags)));
    }
    {
      // That lie of one tag may go back alone, as the truth would.
      SCOPED_TRACE("the first true tag after the junk 500 ms ahead");
      LiedStream lied = Tell(r.stream, r.at, r.lie, stepMs);
      size_t i = 0;
      while (lied.lying[i] || lied.tags[i].track != r.lie.track || lied.tags[i].arrival < lied.to) ++i;
      lied.tags[i].raw += 500;
      lied.lying[i] = true;
      lied.to = lied.tags[i].arrival;
      const Judged j = Judge(r.s, lied, r.lie.track, MapAll(lied.tags));
      EXPECT_LE(j.apart, 100);
      if (!j.wrong.empty()) EXPECT_NE(std::string::npos, j.wrong.find(" " + std::to_string(lied.tags[i].raw) + " "));
      EXPECT_EQ(0u, j.changedBefore);
      EXPECT_EQ(0u, j.trueDropped);
    }
    ExpectEveryStampKept(r.stream);
  }
}

namespace {

// The track's last tag before row `r`'s lie whose stamp stepped past its
// arrival time since the one before by more than a reordered picture.
size_t LastStepBefore(const TableRow& r) {
  size_t at = r.at;
  const Tag* last = nullptr;
  for (size_t i = 0; i < r.at; ++i) {
    const Tag& t = r.stream[i];
    if (t.track != r.lie.track) continue;
    if (last != nullptr &&
        static_cast<int32_t>(t.raw - last->raw) - (t.arrival - last->arrival) > qor_media::kReorderMs) {
      at = i;
    }
    last = &t;
  }
  return at;
}

struct StepRowCase {
  const char* name;
  uint32_t seed;
  int row;
  Lie lie;  // the row's own where sized 0
  bool atStep = false;  // told from the step's tag
};

void ExpectStepRowLiesUndone(const std::vector<StepRowCase>& cases) {
  for (const StepRowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TableRow r = RowOfTable(c.seed, c.row);
    if (c.lie.sizeMs != 0) r.lie = c.lie;
    ExpectRowLieUndone(r, c.atStep ? LastStepBefore(r) : r.at, 0);
  }
}

}  // namespace

// A stall's late tags that end on a pause of their track, the next tag on
// time back on the lead the stall found the track on: its late tags may
// have lowered the pace's least, so that this step lifts the lead less
// than the least lie would above it. It is the stall's end all the same,
// never undone: a lie stamped behind by its size, long after, lands on the
// late trail and costs only itself. A lie ahead told as that first tag
// lands off that lead, above it or still below, and is undone by its
// step. The honest twins keep every stamp.
TEST(StreamClockTest, AStallsEndBackOnTheLeadItFoundIsNoLieHoweverNearThePace) {
  // 30 pictures a second; video stalls 3 s, its late tags end on a 6 s
  // pause, and its next tag lifts the lead just short of the least lie.
  const std::vector<StepRowCase> cases = {
      {"230 copies of a video tag 1.9 s behind on time", 1534, 557, {}},
      {"the same onto the late trail", 1534, 557, {V, -1832, 230, true, false}},
      {"30 video tags 1.8 s behind in a burst", 1534, 557, {V, -1800, 30, false, true}},
      {"30 video tags 1 s ahead in a burst, from the first after the pause", 1534, 557, {V, 1000, 30, false, true},
       true},
      {"300 video tags 1 s ahead on time, as the first after the pause", 1534, 557, {V, 1000, 300, false, false},
       true},
      // 30 pictures a second, 3.8 s of audio late on the wire: a lie ahead
      // as video's first tag after a stall's late tags and a silence, still
      // 560 ms below the lead the stall found it on.
      {"228 video tags 1,175 ms ahead on time, below where the stall found video", 364, 380, {}},
  };
  ExpectStepRowLiesUndone(cases);
  for (const StepRowCase& c : {cases[0], cases[5]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// A track that begins in a stall's catch-up may get its first tag a
// jitter ahead of the burst that follows (up to half a reordered picture
// before): its first tags are still one burst, and a step off their climb
// onto the lead the track then keeps waits as after a cache. A lie stamped
// behind by the step's size in a burst, long after, lands on the climb's
// trail and never keeps pace there; a lie ahead told as the first tag off
// the climb is still undone by its step once the truth keeps pace. The
// honest twins keep every stamp.
TEST(StreamClockTest, ATracksFirstTagAJitterAheadOfItsBurstKeepsThemOneBurst) {
  const std::vector<StepRowCase> cases = {
      // Audio's first tag 20 ms ahead of its burst, then a 767 ms silence.
      {"2 audio tags 1.2 s behind on time", 3102, 129, {}},
      {"the same onto the climb's trail", 3102, 129, {A, -1253, 2, false, false}},
      {"3 copies of an audio tag 1.2 s behind in a burst", 3102, 129, {A, -1200, 3, true, true}},
      {"20 audio tags 1 s ahead on time, as the first off the climb", 3102, 129, {A, 1000, 20, false, false}, true},
      {"2 audio tags 700 ms ahead on time, as the first off the climb", 3102, 129, {A, 700, 2, false, false}, true},
      {"5 copies of an audio tag 2 s ahead in a burst, from the first off the climb", 3102, 129,
       {A, 2000, 5, true, true}, true},
      // Video's first tag 25 ms ahead of its burst, a picture reordered
      // behind first in it, then a 385 ms silence.
      {"2 video tags 500 ms behind in a burst", 3251, 583, {}},
      {"the same 881 ms behind", 3251, 583, {V, -881, 2, false, true}},
      {"20 copies of a video tag 1 s ahead on time, as the first off the climb", 3251, 583, {V, 1000, 20, true, false},
       true},
      {"5 copies of a video tag 600 ms ahead on time, as the first off the climb", 3251, 583, {V, 600, 5, true, false},
       true},
  };
  ExpectStepRowLiesUndone(cases);
  SCOPED_TRACE("nothing told");
  ExpectEveryStampKept(RowOfTable(1410, 968).stream);
}

// A stall's late tags whose pause came while the server held them: the
// next tag comes apart from them, on time again, back on the lead the
// stall found the track on or below it (the track grew later), with no
// silence between. That is the stall's end as after a silence, never
// undone: a lie stamped behind by its size, long after, lands on the late
// trail and costs only itself. A lie ahead told as that first tag lands
// above where the stall found the track and is undone by its step. The
// honest twin keeps every stamp. A stall at the track's first tag found it
// on no lead of its own: a lie ahead there is undone as any. So is junk
// ahead in a burst as soon after the late tags, where they left the pace
// below the lead the stall found: it lands anywhere between the two.
TEST(StreamClockTest, AStallsEndRightAfterItsLateTagsIsNoLie) {
  const std::vector<StepRowCase> cases = {
      // 30 pictures a second, video growing later; its next tag 127 ms
      // after the late tags.
      {"2,000 copies of a video tag 1.8 s behind on time", 1410, 968, {}},
      {"the same onto the late trail", 1410, 968, {V, -1907, 2000, true, false}},
      {"30 video tags 1.8 s behind in a burst", 1410, 968, {V, -1800, 30, false, true}},
      {"30 video tags 1 s ahead in a burst, from the first after the late tags", 1410, 968,
       {V, 1000, 30, false, true}, true},
      {"300 video tags 1 s ahead on time, as the first after the late tags", 1410, 968,
       {V, 1000, 300, false, false}, true},
      {"2,000 video tags 600 ms ahead on time, as the first after the late tags", 1410, 968,
       {V, 600, 2000, false, false}, true},
      // Landing 9 ms under where the stall found video, plus kPaceMs.
      {"30 video tags 780 ms ahead in a burst, as the first after the late tags", 1410, 968,
       {V, 780, 30, false, true}, true},
      {"2,000 video tags 780 ms ahead on time, as the first after the late tags", 1410, 968,
       {V, 780, 2000, false, false}, true},
      {"300 copies of a video tag 780 ms ahead, as the first after the late tags", 1410, 968,
       {V, 780, 300, true, false}, true},
      // A stall right after audio's first tag found it on no lead of its
      // own: a lie ahead as its first tag apart from the late tags, on time.
      {"5 audio tags 526 ms ahead on time, after a stall at audio's first tag", 582, 53, {}},
      {"65 audio tags 1.9 s ahead on time, after a stall at audio's first tag", 826, 243, {}},
      // 15 pictures a second, video's pace 1.9 s below where the stall
      // found it; junk ahead in a burst 20 ms after the late tags lands
      // 512 ms above that pace, or under it plus kPaceMs.
      {"1,820 video tags 1,273 ms ahead in a burst, 20 ms after the late tags", 527, 676, {}},
      {"the same 1,000 ms ahead, 239 ms above the pace", 527, 676, {V, 1000, 1820, false, true}},
      {"the same 700 ms ahead, 61 ms below the pace", 527, 676, {V, 700, 1820, false, true}},
      {"2 video tags 1,000 ms ahead in a burst, 20 ms after the late tags", 527, 676, {V, 1000, 2, false, true}},
      // 25 pictures a second: junk 11 ms after the late tags, 1.5 s above
      // their pace, 139 ms above where the stall found video.
      {"2,000 video tags 1,424 ms ahead in a burst, 11 ms after the late tags", 1775, 553, {}},
  };
  ExpectStepRowLiesUndone(cases);
  SCOPED_TRACE("nothing told");
  ExpectEveryStampKept(RowOfTable(1410, 968).stream);
}

// After a silence, junk stamped behind in a burst may come first, the
// truth's first tag in the same millisecond right after it, back on the
// lead the track had before the silence. The junk's next tag lands on the
// trail its first tag left and waits there until tags keep pace on it:
// junk runs on faster than real time and copies stand still, so the truth
// keeps its stamps. So by other sizes. Where the truth's first tag came
// late, a lie ahead of one tag told on that lead right after it, at either
// end of the allowance about it or just outside, is still undone once the
// truth keeps pace; junk ahead among a stall's later late tags holds none
// of them. The honest twins keep every stamp.
TEST(StreamClockTest, JunkBehindWhoseFirstTagCameJustBeforeTheTruthAfterASilenceCostsOnlyItself) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      {"132 audio tags 7.6 s behind in a burst after an 8 s pause", 552, 426, 0},
      {"the same 1.5 s behind", 552, 426, -1500},
      {"the same 3 s behind", 552, 426, -3000},
      {"2,000 video tags 1.35 s behind in a burst after a 14 s pause, pictures reordered", 2880, 605, 0},
      {"the same 4 s behind", 2880, 605, -4000},
      {"8 copies of a video tag 2.2 s behind in a burst after a 2 s silence", 3116, 667, 0},
      {"the same 700 ms behind", 3116, 667, -700},
      // Junk ahead among a stall's late tags, at once, lands on the lead
      // before the stall: the late tags after it leave a later trail, not
      // the one the first late tag left, and come on unheld.
      {"2,000 audio tags 2 s ahead in a burst among a stall's late tags", 3990, 842, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[3], cases[5], cases[7]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
  // Audio later by 600 ms or 1.5 s from that pause on, the truth's first
  // tag after it late: a lie ahead of one tag told at once after it, back
  // onto the lead before the pause (100 ms short of it and 370 ms past it,
  // about the two ends; 20 ms beyond either), waits as the truth keeps
  // pace and is undone within the second.
  for (const int64_t later : {600, 1500}) {
    const TableRow r = RowOfTable(552, 426);
    const int64_t from = r.stream[r.at].arrival;
    TableRow moved = r;
    for (Tag& t : moved.stream) {
      if (t.track == A && t.arrival >= from) t.arrival += later;
    }
    std::stable_sort(moved.stream.begin(), moved.stream.end(),
                     [](const Tag& a, const Tag& b) { return a.arrival < b.arrival; });
    moved.at = 0;
    while (moved.stream[moved.at].track != A || moved.stream[moved.at].arrival < from + later) ++moved.at;
    moved.at = ShiftedAt(moved, 1);
    {
      SCOPED_TRACE("nothing told, audio " + std::to_string(later) + " ms later from the pause on");
      ExpectEveryStampKept(moved.stream);
    }
    for (const int64_t past : {0, -100, 370, -120, 390}) {
      SCOPED_TRACE("an audio tag " + std::to_string(later + past) + " ms ahead on time, audio " +
                   std::to_string(later) + " ms later");
      moved.lie = Lie{A, later + past, 1, false, false};
      ExpectRowLieUndone(moved, moved.at, 0);
    }
  }
}

// Copies of a tag stamped about a reordered picture behind, in a burst
// while a busy server catches up with no silence: the first copy passes
// for a picture reordered behind the catch-up's furthest. The next copy,
// once the true tags ran on, is no truth back from a burst that ran the
// track on: an honest tag never repeats a stamp it went back to. So by
// other sizes within the reorder. The honest twins keep every stamp.
TEST(StreamClockTest, CopiesOfATagTakenAsAReorderedPictureAreNoTruthBackFromABurst) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      {"47 copies of a video tag 500 ms behind in a burst beside a busy server", 1312, 665, 0},
      {"the same 450 ms behind", 1312, 665, -450},
      {"367 copies of an audio tag 500 ms behind in a burst beside a busy server", 1316, 403, 0},
      {"the same 480 ms behind", 1316, 403, -480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[2]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Video's cache at join ends on a pause, and its first live tag steps the
// track ahead after the silence: a step no lie told on time takes. Copies
// or junk stamped behind onto the cache's last tags, at once beside the
// true tag after that step, are no truth back after a lie of one tag: the
// track keeps the step. A lie ahead told on time right after it is still
// undone by its step. The honest twin keeps every stamp.
TEST(StreamClockTest, ALieBehindOntoACachesLastTagAfterItsPauseIsNoTruthBack) {
  struct Case {
    const char* name;
    Lie lie;
    int shift;  // the lie told this many of its track's tags later
  };
  const std::vector<Case> cases = {
      {"3 copies of a video tag 8.3 s behind in a burst", {V, -8279, 3, true, true}, 0},
      {"3 video tags 8.3 s behind in a burst, junk", {V, -8279, 3, false, true}, 0},
      {"a video tag 8.3 s behind on time", {V, -8279, 1, false, false}, 0},
      {"a video tag 2 s ahead on time, after the step", {V, 2000, 1, false, false}, 0},
  };
  TableRow r = RowOfTable(3709, 571);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.lie = c.lie;
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), 0);
  }
  SCOPED_TRACE("nothing told: the cache at join ending on a pause");
  ExpectEveryStampKept(r.stream);
}

// Video begins late with junk stamped behind in a burst, the truth's first
// tag in the same millisecond ahead of it, inside the first tags' bound:
// the junk runs on at once, the truth keeps pace with arrival. The truth
// begins the track anew as it keeps coming apart; where it lies within
// the trail's bound and is taken as the track's step, the junk below it
// goes nowhere meanwhile. Junk ahead in a burst beside a true first tag,
// or the truth behind a lie ahead, leaves the first tags' run as before.
// The honest twins keep every stamp.
TEST(StreamClockTest, TheTruthAheadOfJunkThatBeganATrackInABurstBeginsItAnew) {
  struct Case {
    const char* name;
    int64_t sizeMs;  // 0: as drawn
    int shift;       // the lie told this many of video's tags later
  };
  const std::vector<Case> cases = {
      {"33 video tags 20.4 s behind in a burst as video's first tags", 0, 0},
      {"the same 1.5 s behind", -1500, 0},
      {"the same 3 s behind", -3000, 0},
      {"the same 6 s behind", -6000, 0},
      {"the same 10 s behind", -10000, 0},
      {"the same 15 s behind", -15000, 0},
      {"the same 20.6 s behind, its first tag at the bound", -20600, 0},
      {"the same 21 s behind, its first tag beyond the bound", -21000, 0},
      {"the same 1.5 s ahead", 1500, 0},
      {"the same 6 s ahead", 6000, 0},
      {"the same 1.5 s ahead, from video's second tag", 1500, 1},
      {"the same 6 s ahead, from video's second tag", 6000, 1},
      {"the same 6 s behind, from video's second tag", -6000, 1},
  };
  const TableRow r = RowOfTable(1716, 656);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  {
    SCOPED_TRACE("nothing told: video begun late after audio paused");
    ExpectEveryStampKept(r.stream);
  }
  // Video begun 4.4 s late beside audio's cache at join, its pictures
  // reordered: the truth's first tag ahead of the junk by less than the
  // bound is the track's step; the junk's run below it goes nowhere.
  const TableRow late = RowOfTable(2812, 486);
  for (const int64_t size : {int64_t{0}, int64_t{-1500}, int64_t{-9000}, int64_t{1500}, int64_t{9000}}) {
    SCOPED_TRACE("189 video tags in a burst as video's first tags, " +
                 (size == 0 ? std::string("4.8 s behind") : std::to_string(size) + " ms"));
    ExpectRowLieUndone(late, late.at, size);
  }
  {
    SCOPED_TRACE("nothing told: video begun late beside a cache at join");
    ExpectEveryStampKept(late.stream);
  }
  // Audio begins late in a busy server's catch-up, its first tags at once:
  // a lie of one tag ahead among them, or as its second tag, has no run of
  // its own; the truth at once below it is the track's.
  const TableRow caught = RowOfTable(257, 866);
  for (const int shift : {0, -3}) {
    for (const int64_t size : {int64_t{0}, int64_t{3000}}) {
      SCOPED_TRACE("an audio tag ahead among a catch-up's first tags, shifted " + std::to_string(shift) +
                   ", by " + std::to_string(size));
      ExpectRowLieUndone(caught, ShiftedAt(caught, shift), size);
    }
  }
  SCOPED_TRACE("nothing told: audio begun late in a catch-up");
  ExpectEveryStampKept(caught.stream);
}

// Junk in a burst beside a busy server's catch-up, re-based at the bound
// tag by tag, leaves the track there on the junk's offset, far ahead of
// where it and the other track stood. The truth after it keeps pace on
// the offset from before the first break, up to a stall's hold later
// (its lateness grew under the junk) or earlier than a stall's late tag
// the break came on: the track goes back there. A lie stamped behind on
// time lands there too, but is re-based where the track stood, never far
// ahead: it stays undone. The honest twins keep every stamp.
TEST(StreamClockTest, TheTruthUnderJunkReBasedAtTheBoundGoesBackToItsOffsetOnceItKeepsPace) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
  };
  const std::vector<Case> cases = {
      {"1,013 audio tags 2.6 s ahead in a burst, audio growing later", 1024, 546},
      {"705 video tags 379 s ahead in a burst after a stall", 2956, 510},
      {"2,000 audio tags 2^31 ms behind in a burst", 2590, 516},
      {"1,785 audio tags 37 h behind in a burst", 3836, 604},
      {"444 audio tags 10 s behind in a burst after a 5 s late start", 2695, 888},
      // Audio's last tag before the break a stall's, late: the truth
      // caught up lands 2.4 s above it.
      {"413 audio tags 266 s behind in a burst, a stall's late tag before it", 3296, 285},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, r.at, 0);
    ExpectEveryStampKept(r.stream);
    // Told on time, behind by up to as far as the truth may land below
    // and just past it, or ahead: re-based where the track stood.
    for (const int64_t sizeMs : {-1000, -2500, -2900, -3100, -6000, 2600, 2900, 3100}) {
      TableRow onTime = r;
      onTime.lie.burst = false;
      onTime.lie.copies = false;
      onTime.lie.sizeMs = sizeMs;
      SCOPED_TRACE(DescribeLie(onTime.lie));
      ExpectRowLieUndone(onTime, r.at, 0);
    }
  }
}

// Video junk stamped behind in a burst takes the track off its offset
// while video's lateness grows (a busy server catching up, or pauses that
// leave it later): the truth comes back apart from the burst, running on
// from the last tag video kept on its pace's offset at about real time,
// later than the pace by what its lateness grew. It goes back there. So
// for junk a reordered picture behind, seconds behind, or told a few tags
// off; the same junk sent on time, apart, is undone as well. A lie behind
// told on time among a stall's late tags comes apart after them too, below
// the pace, on from the truth's last tag: it runs on from its own last
// stamp, or the run came in one read with that tag or after a silence, and
// it is no truth back. The honest twins keep every stamp.
TEST(StreamClockTest, TheTruthComeApartAfterJunkInABurstRunsOnFromItsPacesLastTag) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
    int shift;  // the lie told this many of its track's tags later
    bool onTime;  // the junk sent on time instead of in a burst
  };
  const std::vector<Case> cases = {
      {"41 video tags 500 ms behind in a burst beside a catch-up", 1346, 270, 0, 0, false},
      {"the same 2 s behind", 1346, 270, -2000, 0, false},
      {"158 video tags 9.5 s behind in a burst, the truth among them", 1771, 390, 0, 0, false},
      {"the same 600 ms behind", 1771, 390, -600, 0, false},
      {"the same told 3 tags sooner", 1771, 390, 0, -3, false},
      {"911 video tags 725 ms behind in a burst across a catch-up", 3761, 229, 0, 0, false},
      {"the same 5 s behind", 3761, 229, -5000, 0, false},
      {"the same on time", 3761, 229, 0, 0, true},
      {"1,065 video tags 3.2 s behind in a burst after pauses", 2746, 414, 0, 0, false},
      {"the same on time", 2746, 414, 0, 0, true},
      {"126 audio tags 965 ms behind on time, a stall bunching them", 328, 1, 0, 0, false},
      {"841 video tags 812 ms behind on time across stalls", 156, 485, 0, 0, false},
      {"2,000 audio tags 500 ms ahead in a burst after a stall", 59, 551, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableRow r = RowOfTable(c.seed, c.row);
    if (c.onTime) r.lie.burst = false;
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[2], cases[5], cases[8]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Audio's cache at join ends on a pause while video's runs on to the live
// edge; audio's first tag after the silence steps its lead on by as far as
// video's moved since, onto the tracks' relation: a step no lie told on
// time takes. A lie stamped behind onto the trail the cache left, on time
// as the truth would come, or copies in a burst, is no truth back: the
// track keeps the step. A lie ahead or behind told as audio's first tags
// after the silence moves the lead off video's by its size, and the truth
// after it is undone as before. The honest twin keeps every stamp.
TEST(StreamClockTest, ALieBehindOntoACachesTrailAStepOntoTheOtherTracksLeadLeftIsNoTruthBack) {
  struct Case {
    const char* name;
    Lie lie;  // the row's own where sized 0
    bool atStep;  // told from audio's first tag after the silence
  };
  const std::vector<Case> cases = {
      {"27 audio tags 1.4 s behind on time", {A, 0, 27, false, false}, false},
      {"the same 1 s behind, near the top of the trail's allowance", {A, -1000, 27, false, false}, false},
      {"the same 1.7 s behind", {A, -1700, 27, false, false}, false},
      {"20 copies of an audio tag 1.4 s behind in a burst", {A, -1358, 20, true, true}, false},
      {"20 audio tags 500 ms ahead on time, as audio's first after the silence", {A, 500, 20, false, false}, true},
      {"20 audio tags 500 ms behind on time, as audio's first after the silence", {A, -500, 20, false, false}, true},
  };
  TableRow r = RowOfTable(1393, 749);
  // Audio's first tag after its silence.
  size_t step = 0;
  const Tag* last = nullptr;
  for (size_t i = 0; i < r.at && step == 0; ++i) {
    const Tag& t = r.stream[i];
    if (t.track != A) continue;
    if (last != nullptr && t.arrival - last->arrival > 1000) step = i;
    last = &t;
  }
  ASSERT_NE(0u, step);
  const Lie drawn = r.lie;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.lie = c.lie.sizeMs == 0 ? drawn : c.lie;
    ExpectRowLieUndone(r, c.atStep ? step : r.at, 0);
  }
  SCOPED_TRACE("nothing told: audio's cache ending on a pause");
  ExpectEveryStampKept(r.stream);
}

// Video begins 1.5 s after audio, beside a busy server, and its cache at
// join climbs at once from its first tags by 3.8 s, no further than a
// stall holds a track, audio's lead climbing as far in the same burst: the
// cache was the truth's, sent at once. A lie stamped behind onto the trail
// its first tags left, on time as the truth would come, in a burst or as
// copies, is no truth back there. The honest twin keeps every stamp.
TEST(StreamClockTest, ALieBehindOntoTheTrailACacheAtJoinClimbedFromIsNoTruthBack) {
  struct Case {
    const char* name;
    Lie lie;  // the row's own where sized 0
  };
  const std::vector<Case> cases = {
      {"31 video tags 3.4 s behind on time", {V, 0, 31, false, false}},
      {"the same 3 s behind, near the top of the trail's allowance", {V, -3000, 31, false, false}},
      {"the same 4.5 s behind, below the trail", {V, -4500, 31, false, false}},
      {"31 video tags 3.4 s behind in a burst", {V, -3397, 31, false, true}},
      {"31 copies of a video tag 3.4 s behind on time", {V, -3397, 31, true, false}},
  };
  TableRow r = RowOfTable(1717, 402);
  const Lie drawn = r.lie;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.lie = c.lie.sizeMs == 0 ? drawn : c.lie;
    ExpectRowLieUndone(r, r.at, 0);
  }
  SCOPED_TRACE("nothing told: video's cache at join climbing beside a busy server");
  ExpectEveryStampKept(r.stream);
}

// Video pauses while its lateness grows: its first tag after the silence
// runs on from the last by less than the silence. A lie beyond the bound
// told as that first tag breaks, and its re-base guesses a pause as long
// as the silence; the truth after it lands below that guess, back on its
// own stamps, and undoes the lie. A second lying tag never lands there:
// copies stand still, junk runs on from the first. A lie stamped behind
// within the guess is taken and undone by the truth's step as before.
// The honest twin keeps every stamp.
TEST(StreamClockTest, TheTruthAfterALieThatBrokeAPauseStandsBelowItsGuessWhereItsLatenessGrew) {
  using Case = ShapedLie;
  // Video paused from 10 s to 18 s; its lateness grows by 2 s meanwhile.
  const auto growing = [](HonestStream& s) {
    s.pauses.push_back({V, 10000, 8000});
    s.growMs[V] = 2000;
    s.growFromMs = 11000;
    s.growOverMs = 4000;
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"a video tag 1,609,195 ms behind on time", {V, -1609195, 1, false, false}, 19000, growing},
          {"a copy of a video tag 785,734 ms ahead on time", {V, 785734, 1, true, false}, 19000, growing},
          {"a video tag 15 s ahead on time, just beyond the bound", {V, 15000, 1, false, false}, 19000, growing},
          {"2 video tags 1,609,195 ms behind on time", {V, -1609195, 2, false, false}, 19000, growing},
          {"2 copies of a video tag 785,734 ms ahead on time", {V, 785734, 2, true, false}, 19000, growing},
          {"3 video tags 20 s ahead in a burst", {V, 20000, 3, false, true}, 19000, growing},
          {"a video tag 1.5 s behind on time, within the guess", {V, -1500, 1, false, false}, 19000, growing},
          {"a video tag 8 s behind on time, by the pause's size", {V, -8000, 1, false, false}, 19000, growing},
          {"20 video tags 8 s behind on time, by the pause's size", {V, -8000, 20, false, false}, 19000, growing},
          {"nothing told, video pausing as its lateness grows", {V, 0, 0, false, false}, 19000, growing},
      },
      2624259898u, 23.22, 3000);
}

// A lie stamped behind, told on time from a tag of a stall's catch-up,
// cuts the catch-up's climb off: the tags after it run on, each from the
// last, from below where the truth stood, and keep the pace the stall's
// first late tag began, through the truth's own stamps. They strand no
// truth there, and the truth after the lie leaps up off their run and
// undoes it; so told a few tags off, by other sizes, and as copies. The
// nearest others: junk behind in a burst beside no stall, whose truth
// stranded on the junk's offset still returns; lies ahead in the same
// catch-ups, just past a climb's steps, whose truth lands behind them;
// lies ahead told as a stall's first late tags, or in a burst among them;
// and one ahead that ran on across a stall, the truth's late tags held
// below it until a break. The honest twins keep every stamp.
TEST(StreamClockTest, ALieBehindOnTimeThatCutsACatchUpsClimbStrandsNoTruth) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int shift;       // the lie told this many of its track's tags later
    int64_t sizeMs;  // 0: as drawn
  };
  const std::vector<Case> cases = {
      // Audio 5 s late, its catch-up climbing 1.6 s at once.
      {"1,710 audio tags 624 ms behind on time in audio's catch-up", 2323, 604, 0, 0},
      {"the same 1 s behind, 4 tags sooner", 2323, 604, -4, -1000},
      {"the same 600 ms behind, 6 tags later", 2323, 604, 6, -600},
      {"the same 3 s behind", 2323, 604, 0, -3000},
      // Video with 3 b-frames, its cache at join 4.6 s; the lie told in
      // the second stall's late tags.
      {"124 video tags 1.2 s behind on time in a stall's late tags", 1161, 186, 0, 0},
      {"the same 600 ms behind", 1161, 186, 0, -600},
      {"the same 1 s behind, 4 tags later", 1161, 186, 4, -1000},
      {"the same 3 s behind", 1161, 186, 0, -3000},
      // Junk behind in a burst beside no stall: the truth stranded.
      {"21 video tags 1.3 s behind in a burst", 4, 164, 0, 0},
      {"13 video tags 809 ms behind in a burst", 39, 89, 0, 0},
      {"37 video tags 1.4 s behind in a burst", 18, 509, 0, 0},
      // Lies ahead among a stall's late tags.
      {"3 video tags 1.7 s ahead on time, the first after a stall", 11, 866, 0, 0},
      {"9 video tags 500 ms ahead in a burst among a stall's", 188, 74, 0, 0},
      {"170 audio tags 3.7 s ahead on time across a stall, the truth held", 800, 370, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  struct Told {
    const char* name;
    uint32_t seed;
    int row;
    Lie lie;
  };
  const std::vector<Told> told = {
      {"copies of an audio tag 624 ms behind on time in the catch-up", 2323, 604, {A, -624, 200, true, false}},
      {"5 audio tags 777 ms ahead on time in the catch-up", 2323, 604, {A, 777, 5, false, false}},
      {"5 video tags 777 ms ahead on time in the late tags", 1161, 186, {V, 777, 5, false, false}},
      {"5 video tags 500 ms ahead on time in the late tags", 1161, 186, {V, 500, 5, false, false}},
      {"5 audio tags 500 ms ahead on time in the catch-up", 2323, 604, {A, 500, 5, false, false}},
  };
  for (const Told& t : told) {
    SCOPED_TRACE(t.name);
    TableRow r = RowOfTable(t.seed, t.row);
    r.lie = t.lie;
    ExpectRowLieUndone(r, r.at, 0);
  }
  for (const Case& c : {cases[0], cases[4]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Junk a reordered picture ahead, in a burst begun with a stall's catch-up:
// its first tag passes for the track's own leap after the silence, and the
// true tags that come at once go back behind it, as reordered pictures.
// The next true tag, on by a tag from them, lies further behind the junk
// and keeps its own stamps: the junk that follows never takes the track
// back further than the truth. So told as copies, and a little nearer.
// The nearest others: junk a reordered picture behind in the same bursts
// and further, whose tags leave no leap, and junk ahead told on time. The
// honest twins keep every stamp.
TEST(StreamClockTest, JunkAReorderAheadInACatchUpLeavesTheTruthItsOwnRun) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    Lie lie;  // the row's own where sized 0
  };
  const std::vector<Case> cases = {
      // Audio 5 s late, its catch-up after a 1 s silence.
      {"409 audio tags 500 ms ahead in a burst after a stall", 2021, 914, {A, 0, 0, false, false}},
      {"the same 490 ms ahead", 2021, 914, {A, 490, 409, false, true}},
      {"409 copies of an audio tag 500 ms ahead in a burst", 2021, 914, {A, 500, 409, true, true}},
      {"409 audio tags 500 ms behind in a burst", 2021, 914, {A, -500, 409, false, true}},
      {"409 audio tags 600 ms behind in a burst", 2021, 914, {A, -600, 409, false, true}},
      {"40 audio tags 500 ms ahead on time", 2021, 914, {A, 500, 40, false, false}},
      // Video 2.4 s late, beside three stalls.
      {"885 video tags 500 ms ahead in a burst after a stall", 1727, 805, {V, 0, 0, false, false}},
      {"885 copies of a video tag 500 ms ahead in a burst", 1727, 805, {V, 500, 885, true, true}},
      {"885 video tags 500 ms behind in a burst", 1727, 805, {V, -500, 885, false, true}},
      {"30 video tags 500 ms ahead on time", 1727, 805, {V, 500, 30, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableRow r = RowOfTable(c.seed, c.row);
    if (c.lie.sizeMs != 0) r.lie = c.lie;
    ExpectRowLieUndone(r, r.at, 0);
  }
  for (const Case& c : {cases[0], cases[6]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Video junk stamped behind in a burst, 3 pictures reordered, comes right
// after a stall's late tags; the truth among it leaps from where the junk
// broke off by its next reference picture, past the junk still below the
// truth's stamps. It goes back there, however far above the pace the
// stall's late tags lowered it stands. Junk ahead in a burst beside a
// stall, which runs on from where the break left by a tag, is no truth:
// the track keeps the truth's late tags. The honest twins keep every stamp.
TEST(StreamClockTest, TheTruthsReferenceLeapingPastJunkFromBehindBesideAStallIsTheTruthBack) {
  struct Case {
    const char* name;
    uint32_t seed;
    int row;
    int64_t sizeMs;  // 0: as drawn
    int shift;  // the lie told this many of its track's tags later
  };
  const std::vector<Case> cases = {
      {"2,000 video tags 1.3 s behind in a burst after a stall", 520, 423, 0, 0},
      {"the same 700 ms behind", 520, 423, -700, 0},
      {"the same 2 s behind", 520, 423, -2000, 0},
      {"the same 5 s behind", 520, 423, -5000, 0},
      {"the same told 3 tags later", 520, 423, 0, 3},
      {"the same told 3 tags sooner", 520, 423, 0, -3},
      {"1,916 video tags 3 s ahead in a burst after a stall", 151, 525, 0, 0},
      {"the same 1 s ahead", 151, 525, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableRow r = RowOfTable(c.seed, c.row);
    ExpectRowLieUndone(r, ShiftedAt(r, c.shift), c.sizeMs);
  }
  for (const Case& c : {cases[0], cases[6]}) {
    SCOPED_TRACE(std::string("nothing told: ") + c.name);
    ExpectEveryStampKept(RowOfTable(c.seed, c.row).stream);
  }
}

// Copies of a true tag ahead, sent at once beside the truth, are dropped
// as the lie told again; a stall of the truth under them lets the track's
// own bound reach them by arrival alone, and one taken there would re-base
// the stall's late tags onto its stamp for good. The lie stays undone the
// whole stall long, on either side of a reordered picture above the
// truth's last tag and whatever its size; so does junk, and copies on
// time. The honest twin keeps every stamp.
TEST(StreamClockTest, CopiesSentAtOnceThroughAStallOfTheTruthStayTheLie) {
  struct Told {
    const char* name;
    Lie lie;
  };
  // Audio catching up beside a busy server, both tracks stalled 2.4 s
  // while the copies run on.
  const std::vector<Told> told = {
      {"1,706 copies of an audio tag 3 s ahead in a burst across a stall", {A, 3065, 1706, true, true}},
      {"the same 1 s ahead", {A, 1000, 1706, true, true}},
      {"the same 600 ms ahead", {A, 600, 1706, true, true}},
      {"the same 500 ms ahead", {A, 500, 1706, true, true}},
      {"the same 15 s ahead", {A, 15000, 1706, true, true}},
      {"300 of them, ended before the stall", {A, 3065, 300, true, true}},
      {"1,706 audio tags 3 s ahead in a burst across a stall", {A, 3065, 1706, false, true}},
      {"150 copies of an audio tag 3 s ahead on time", {A, 3065, 150, true, false}},
  };
  const TableRow drawn = RowOfTable(1116, 101);
  for (const Told& t : told) {
    SCOPED_TRACE(t.name);
    TableRow r = drawn;
    r.lie = t.lie;
    ExpectRowLieUndone(r, r.at, 0);
  }
  SCOPED_TRACE("nothing told: audio catching up, a stall of both");
  ExpectEveryStampKept(drawn.stream);
}

// A late track's first tag a copy of a true tag ahead, the truth at once
// below it and the copies at once among the truth's tags: the truth's run
// comes apart from its own last tag, however the copies fill the time
// between, and begins the track anew. Copies standing no more than a
// reordered picture above the truth may be its pictures, and begin
// nothing. The honest twins keep every stamp.
TEST(StreamClockTest, TheTruthUnderCopiesOfALateTracksFirstTagBeginsItAnew) {
  struct Told {
    const char* name;
    uint32_t seed;
    int row;
    std::optional<Lie> lie;  // none: as drawn
  };
  // Video begun 7.8 s after audio, audio stalled meanwhile.
  const std::vector<Told> told = {
      {"2,000 copies of a video tag 1.9 s ahead in a burst as video's first", 1435, 710, std::nullopt},
      {"the same 600 ms ahead", 1435, 710, Lie{V, 600, 2000, true, true}},
      {"the same 500 ms ahead", 1435, 710, Lie{V, 500, 2000, true, true}},
      {"the same 6 s ahead", 1435, 710, Lie{V, 6000, 2000, true, true}},
      {"30 of them, 1.9 s ahead", 1435, 710, Lie{V, 1862, 30, true, true}},
      {"2,000 video tags 1.9 s ahead in a burst as video's first", 1435, 710, Lie{V, 1862, 2000, false, true}},
      // Video with 3 b-frames: copies 500 ms ahead among its pictures.
      {"copies of a video tag 500 ms ahead with b-frames", 1466, 362, std::nullopt},
  };
  for (const Told& t : told) {
    SCOPED_TRACE(t.name);
    TableRow r = RowOfTable(t.seed, t.row);
    if (t.lie) r.lie = *t.lie;
    ExpectRowLieUndone(r, r.at, 0);
  }
  for (const uint32_t seed : {1435u, 1466u}) {
    SCOPED_TRACE("nothing told: seed " + std::to_string(seed));
    ExpectEveryStampKept(RowOfTable(seed, seed == 1435u ? 710 : 362).stream);
  }
}

// Copies of a tag ahead told on time right after a silence of their track
// (its cache at join ended, or a burst began it) look like the truth back
// from a pause, and the track takes them. An honest track never repeats a
// stamp: the tag going back from them is the truth, paused as long as the
// silence or held by a stall, and keeps its stamp. Copies no more than a
// reordered picture ahead may be the truth's pictures. The honest twins
// keep every stamp.
TEST(StreamClockTest, TheTruthBelowCopiesToldOnTimeAfterASilenceKeepsItsStamps) {
  struct Told {
    const char* name;
    uint32_t seed;
    int row;
    Lie lie;
  };
  const std::vector<Told> told = {
      // Video begun in a burst, silent 1.1 s, 3 s ahead of audio.
      {"2 copies of a video tag 9.1 s ahead on time after a silence", 2996, 29, {V, 9100, 2, true, false}},
      {"the same 600 ms ahead", 2996, 29, {V, 600, 2, true, false}},
      {"the same 500 ms ahead", 2996, 29, {V, 500, 2, true, false}},
      {"12 of them, 3 s ahead", 2996, 29, {V, 3000, 12, true, false}},
      // Audio silent 5.7 s after its cache at join, 3.5 s late.
      {"4 copies of an audio tag 4.1 s ahead on time after a silence", 3413, 338, {A, 4091, 4, true, false}},
      {"the same 600 ms ahead", 3413, 338, {A, 600, 4, true, false}},
      {"the same 500 ms ahead", 3413, 338, {A, 500, 4, true, false}},
      {"the same 12 s ahead", 3413, 338, {A, 12000, 4, true, false}},
  };
  for (const Told& t : told) {
    SCOPED_TRACE(t.name);
    TableRow r = RowOfTable(t.seed, t.row);
    r.lie = t.lie;
    ExpectRowLieUndone(r, r.at, 0);
  }
  for (const Told& t : {told[0], told[4]}) {
    SCOPED_TRACE(std::string("nothing told: ") + t.name);
    ExpectEveryStampKept(RowOfTable(t.seed, t.row).stream);
  }
}

// Video's lateness grows after a stall, its tags spread out below the
// pace it kept: a lie ahead told on time there steps the track from a tag
// no stall made late, and the growing lateness eats part of its lift
// while it runs. The truth after it goes back by the step and more, and
// undoes it; so told a few tags off and by other sizes. The nearest
// others: a pause that a stall's catch-up brings at once, lifting the
// track from its late tags onto the pace, then junk stamped behind by the
// pause's size (no truth back); junk behind on the row's stream, where the
// truth landed; and the honest twins, which keep every stamp.
TEST(StreamClockTest, TheTruthAfterALieOnATrackGrowingLaterUndoesItsStep) {
  struct Case {
    const char* name;
    int shift;       // the lie told this many of its track's tags later
    int64_t sizeMs;  // 0: as drawn
  };
  // Video with 3 b-frames, its lateness growing 2.6 s after a 3 s stall.
  const TableRow row = RowOfTable(3305, 444);
  for (const Case& c : {
           Case{"4 video tags 639 ms ahead on time, lateness growing", 0, 0},
           Case{"the same 2 tags sooner", -2, 0},
           Case{"the same 3 tags later", 3, 0},
           Case{"the same 520 ms ahead", 0, 520},
           Case{"the same 1.5 s ahead", 0, 1500},
       }) {
    SCOPED_TRACE(c.name);
    ExpectRowLieUndone(row, ShiftedAt(row, c.shift), c.sizeMs);
  }
  for (const Lie& l : {Lie{V, -920, 1, false, false}, Lie{V, -920, 20, false, false}, Lie{V, -639, 4, true, false}}) {
    SCOPED_TRACE("junk behind on the row: " + DescribeLie(l));
    TableRow r = row;
    r.lie = l;
    ExpectRowLieUndone(r, r.at, 0);
  }
  {
    SCOPED_TRACE("nothing told: the row's stream");
    ExpectEveryStampKept(row.stream);
  }
  using Shaped = ShapedLie;
  // Video's lateness grows by 2 s over 8 s; both tracks stall 1.5 s while
  // video pauses 700 ms, the catch-up bringing the pause at once.
  const auto caughtUp = [](HonestStream& s) {
    s.bFrames = 3;
    s.growMs[V] = 2000;
    s.growFromMs = 9000;
    s.growOverMs = 8000;
    s.stalls.push_back({2, 12000, 1500});
    s.pauses.push_back({V, 12300, 700});
  };
  ExpectShapedLiesCostOnlyThemselves(
      {
          {"3 video tags 700 ms behind on time, by the caught-up pause", {V, -700, 3, false, false}, 14000, caughtUp},
          {"a copy of a video tag 700 ms behind on time", {V, -700, 4, true, false}, 14000, caughtUp},
          {"4 video tags 639 ms ahead on time after the catch-up", {V, 639, 4, false, false}, 15000, caughtUp},
          {"nothing told, a pause caught up as the lateness grows", {V, 0, 0, false, false}, 14000, caughtUp},
      },
      2624259898u, 23.22, 3000);
}

// Video junk stamped behind in a burst, re-based onto each true tag among
// it, runs seconds past the truth's stamps; video then pauses for longer
// than any stall, and its first tag after the silence lands just past the
// junk's last stamp, as if the track had grown later by the whole silence.
// On its offset before the break it runs on from the last true tag by the
// arrival time since: the truth back. The same junk told on time, or
// shorter, is undone as before; the honest twin keeps every stamp.
TEST(StreamClockTest, TheTruthAfterAPauseThatEndsJustPastJunkInABurstIsTheTruthBack) {
  struct Case {
    const char* name;
    int64_t sizeMs;  // 0: as drawn
    size_t tags;     // 0: as drawn
    bool onTime;     // the junk sent on time instead of in a burst
    bool copies = false;
  };
  // 272 video tags 8.2 s behind in a burst, then a 9.8 s pause of video.
  const uint32_t seed = 2360;
  const int row = 744;
  const std::vector<Case> cases = {
      {"as drawn", 0, 0, false},
      {"7 s behind", -7000, 0, false},
      {"9 s behind", -9000, 0, false},
      {"200 tags", 0, 200, false},
      {"on time", 0, 0, true},
      {"copies of one tag", 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableRow r = RowOfTable(seed, row);
    if (c.tags > 0) r.lie.tags = c.tags;
    if (c.onTime) r.lie.burst = false;
    r.lie.copies = c.copies;
    ExpectRowLieUndone(r, r.at, c.sizeMs);
  }
  SCOPED_TRACE("nothing told");
  ExpectEveryStampKept(RowOfTable(seed, row).stream);
}

// Audio's cache at join ends on a pause, and video comes late on the wire:
// the first live audio tag after the silence steps audio's lead far above
// the cache's and stands ahead of video's stamps by video's lateness. Junk
// stamped far behind, sent first after the silence with the truth in the
// same millisecond, breaks onto the cache's lead; the true tag beside it
// says where the pause ended, however far video's lateness puts it from
// video's stamps. The nearest others: the same junk by other sizes and
// runs, as copies, junk ahead in a burst just beyond the bound (its own
// next tag never lands on the truth's offset), and the same with video as
// late as tracks are skewed. The honest twins keep every stamp.
TEST(StreamClockTest, JunkFarBehindAsACacheEndsOnAPauseBreaksNoTracksApart) {
  const auto lateBy = [](int64_t lateMs) {
    return [lateMs](HonestStream& s) {
      s.cacheMs[A] = 10000;
      s.cacheMs[V] = 1664;
      s.lateMs[V] = lateMs;
      s.pauses.push_back({A, 320, 4720});
    };
  };
  for (const int64_t late : {int64_t{1762}, int64_t{5000}}) {
    SCOPED_TRACE("video late " + std::to_string(late) + " ms");
    const auto shape = lateBy(late);
    ExpectShapedLiesCostOnlyThemselves(
        {
            {"2 audio tags 373,312,730 ms behind in a burst", {A, -373312730, 2, false, true}, 4000, shape},
            {"2 audio tags 2^31 ms behind in a burst", {A, -2147483648LL, 2, false, true}, 4000, shape},
            {"an audio tag 373,312,730 ms behind in a burst", {A, -373312730, 1, false, true}, 4000, shape},
            {"40 audio tags 9 s behind in a burst", {A, -9000, 40, false, true}, 4000, shape},
            {"2 copies of an audio tag 78,419,395 ms behind in a burst", {A, -78419395, 2, true, true}, 4000,
             shape},
            {"2 audio tags 20 s ahead in a burst", {A, 20000, 2, false, true}, 4000, shape},
            {"2 audio tags 11.8 s ahead in a burst, just beyond the bound", {A, 11800, 2, false, true}, 4000,
             shape},
            {"nothing told", {A, 0, 0, false, false}, 4000, shape},
        },
        3395097454u, 20.0, 2900);
  }
}
