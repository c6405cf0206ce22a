#include "LyingStreams.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "H264Forge.h"

namespace qortest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Material {
  bool ok = false;
  std::string error;
  std::vector<FlvTag> tags;       // 320x240 with sound, headers first
  std::vector<FlvTag> videoOnly;  // the same stream made without sound
  std::string pps;
};

bool IsHeaderTag(const FlvTag& t) {
  return t.type == 18 || ((t.type == 8 || t.type == 9) && t.data.size() >= 2 && t.data[1] == 0);
}

const Material& Streams() {
  static const Material* material = [] {
    auto* m = new Material;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qortest-lying-rtmp-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
      m->error = "no folder";
      return m;
    }
    const std::string both = dir + "/both.flv", video = dir + "/video.flv";
    if (!MakeTestFlv(both, kLyingWidth, 240, kLyingSeconds) || !MakeTestFlv(video, kLyingWidth, 240, 4, false)) {
      m->error = "ffmpeg failed";
    } else if (ReadFlvTags(both, &m->tags, &m->error) && ReadFlvTags(video, &m->videoOnly, &m->error)) {
      for (const FlvTag& t : m->tags) {
        // The AVC record: 5 tag bytes, 6 record bytes, SPS length and SPS,
        // PPS count, PPS length and PPS.
        if (t.type != 9 || t.data.size() <= 13 || t.data[1] != 0) continue;
        const auto* p = reinterpret_cast<const uint8_t*>(t.data.data());
        const size_t at = 13 + ((size_t(p[11]) << 8) | p[12]) + 1;
        if (t.data.size() >= at + 2) m->pps = t.data.substr(at + 2, (size_t(p[at]) << 8) | p[at + 1]);
      }
      m->ok = !m->tags.empty() && !m->videoOnly.empty() && !m->pps.empty();
      if (!m->ok) m->error = "no media in the test streams";
    }
    std::remove(both.c_str());
    std::remove(video.c_str());
    rmdir(dir.c_str());
    return m;
  }();
  return *material;
}

int64_t MsSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<milliseconds>(to - from).count();
}

// Tags paced by their true times; `stamp` gives each media tag's stamp.
bool SendPaced(RtmpScriptSession& s, const std::vector<FlvTag>& tags,
               const std::function<uint32_t(size_t, const FlvTag&)>& stamp) {
  const auto start = Clock::now();
  size_t media = 0;
  for (const FlvTag& t : tags) {
    const int64_t left = static_cast<int64_t>(t.timestamp) - MsSince(start, Clock::now());
    if (left > 0 && !s.Wait(milliseconds(left))) return false;
    const uint32_t at = IsHeaderTag(t) ? t.timestamp : stamp(media++, t);
    if (!s.Send(t.type, at, t.data)) return false;
  }
  return true;
}

}  // namespace

bool LyingStreamsReady(std::string* error) {
  *error = Streams().error;
  return Streams().ok;
}

std::vector<ClockLie> ClockLies() {
  const Material& m = Streams();
  size_t media = 0;
  for (const FlvTag& t : m.tags) media += !IsHeaderTag(t);
  // One video tag about halfway through.
  auto one = [](const char* name, uint32_t value) {
    return ClockLie{name,
                    [value](size_t, const FlvTag& t) {
                      const uint32_t half = kLyingSeconds * 500;
                      return t.type == 9 && t.timestamp >= half && t.timestamp < half + 40 ? value : t.timestamp;
                    },
                    1};
  };
  return {
      {"EveryTenthTagHundredSecondsBack",
       [](size_t i, const FlvTag& t) { return i % 10 == 9 ? t.timestamp - 100000u : t.timestamp; }, media / 10},
      {"AllTagsAtRandom",
       [](size_t i, const FlvTag&) {
         std::mt19937 random(static_cast<uint32_t>(i) * 7919u + 17u);
         return static_cast<uint32_t>(random());
       },
       media / 2},
      one("OneTagAtZero", 0),
      one("OneTagAtTwoToTheThirtyFirst", 0x80000000u),
      one("OneTagAtTheTopOfTheClock", 0xFFFFFFFFu),
      {"VideoATurnOfTheClockLessOneSecondAhead",
       [](size_t, const FlvTag& t) { return t.type == 9 ? t.timestamp + (0xFFFFFFFFu - 999u) : t.timestamp; }, 0},
  };
}

ClockLieFigures RunClockLie(const ClockLie& lie, PullerUnderTest& puller) {
  ClockLieFigures f;
  const Material& m = Streams();
  if (!m.ok) {
    ADD_FAILURE() << m.error;
    return f;
  }
  for (const FlvTag& t : m.tags) f.videoTags += t.type == 9 && !IsHeaderTag(t);
  std::atomic<bool> sent{false};
  std::atomic<int64_t> startedAt{0};
  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    if (s.index() != 0 || !s.Accept()) return;
    startedAt = Clock::now().time_since_epoch().count();
    if (SendPaced(s, m.tags, lie.stamp)) sent = true;
    s.AwaitClose();
  });
  puller.Start(server.Url());
  const size_t target = (f.videoTags * 9 + 9) / 10;
  auto shown = [&] {
    std::vector<DecodedPicture> out;
    const int64_t since = startedAt.load();
    if (since == 0) return out;
    for (const DecodedPicture& p : puller.Pictures()) {
      if (p.width == kLyingWidth && p.at.time_since_epoch().count() >= since) out.push_back(p);
    }
    return out;
  };
  // Until the whole stream was sent and nine in ten pictures came, or
  // long after the stream ended.
  auto limit = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < limit && (!sent || shown().size() < target)) {
    if (sent && limit - Clock::now() > std::chrono::seconds(30)) limit = Clock::now() + std::chrono::seconds(30);
    std::this_thread::sleep_for(milliseconds(20));
  }
  const std::vector<DecodedPicture> pictures = shown();
  puller.Stop();
  f.pictures = pictures.size();
  if (!pictures.empty()) {
    const Clock::time_point start{Clock::duration(startedAt.load())};
    f.firstPictureMs = MsSince(start, pictures.front().at);
    f.longestGapMs = 0;
    for (size_t i = 1; i < pictures.size(); ++i) {
      f.longestGapMs = std::max(f.longestGapMs, MsSince(pictures[i - 1].at, pictures[i].at));
    }
  }
  std::printf("[lying clock] %s: %zu of %zu pictures, the first %lld ms after the first tag, longest gap %lld ms\n",
              lie.name.c_str(), f.pictures, f.videoTags, static_cast<long long>(f.firstPictureMs),
              static_cast<long long>(f.longestGapMs));
  EXPECT_GE(f.pictures, target) << lie.name;
  return f;
}

void PlayVideoOnly(RtmpScriptSession& s) {
  if (!Streams().ok || !s.Accept()) return;
  for (uint32_t base = 0; base < 120 * 1000; base += 4000) {
    if (!s.SendTags(Streams().videoOnly, base, true)) return;
  }
}

void PlayAudioOnly(RtmpScriptSession& s) {
  if (!Streams().ok || !s.Accept()) return;
  std::vector<FlvTag> audio;
  for (const FlvTag& t : Streams().tags) {
    if (t.type != 9) audio.push_back(t);
  }
  for (uint32_t base = 0; base < 120 * 1000; base += kLyingSeconds * 1000) {
    if (!s.SendTags(audio, base, true)) return;
  }
}

void PlayOversizedPictures(RtmpScriptSession& s) {
  const Material& m = Streams();
  if (!m.ok || !s.Accept()) return;
  const std::string header = AvcSequenceHeaderTag(ForgedSps(16000, 16000), m.pps);
  const std::string key = AvcNaluTag(true, ForgedIdr());
  std::vector<FlvTag> tags;
  for (FlvTag t : m.tags) {
    if (t.type == 9) t.data = IsHeaderTag(t) ? header : key;
    tags.push_back(std::move(t));
  }
  for (uint32_t base = 0; base < 120 * 1000; base += kLyingSeconds * 1000) {
    if (!s.SendTags(tags, base, true)) return;
  }
}

void PlayWithoutKeyPictures(RtmpScriptSession& s) {
  const Material& m = Streams();
  if (!m.ok || !s.Accept()) return;
  std::vector<FlvTag> tags;
  for (const FlvTag& t : m.tags) {
    // Video tags' first byte: frame type 1 (key) in its high nibble.
    if (t.type == 9 && !t.data.empty() && (static_cast<uint8_t>(t.data[0]) >> 4) == 1) continue;
    tags.push_back(t);
  }
  for (uint32_t base = 0; base < 120 * 1000; base += kLyingSeconds * 1000) {
    if (!s.SendTags(tags, base, true)) return;
  }
}

void PlayThenFallSilent(RtmpScriptSession& s, const std::function<void()>& silent) {
  const Material& m = Streams();
  if (!m.ok || !s.Accept()) return;
  std::vector<FlvTag> two;
  for (const FlvTag& t : m.tags) {
    if (t.timestamp < 2000) two.push_back(t);
  }
  if (!s.SendTags(two, 0, true)) return;
  silent();
  s.AwaitClose();
}

}  // namespace qortest
