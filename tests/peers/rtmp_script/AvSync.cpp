#include "AvSync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "ScriptedRtmpServer.h"

namespace qortest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kSeconds = 16;
constexpr uint32_t kGapFromMs = 6000, kGapMs = 2000;

struct Material {
  bool ok = false;
  std::string error;
  std::vector<FlvTag> timeCoded, good;
};

const Material& Streams() {
  static const Material* material = [] {
    auto* m = new Material;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qortest-avsync-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
      m->error = "no folder";
      return m;
    }
    const std::string coded = dir + "/coded.flv", good = dir + "/good.flv";
    const std::string command =
        std::string("ffmpeg -v error -y -f lavfi -i \"") + kTimeCodedPicture + "\" -f lavfi -i \"" + kTimeCodedSound +
        "\" -t " + std::to_string(kSeconds) +
        " -c:v libx264 -preset ultrafast -tune zerolatency -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -ac 1 -f flv '" +
        coded + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !MakeTestFlv(good, 320, 240, 4)) {
      m->error = "ffmpeg failed";
    } else if (ReadFlvTags(coded, &m->timeCoded, &m->error) && ReadFlvTags(good, &m->good, &m->error)) {
      m->ok = !m->timeCoded.empty() && !m->good.empty();
      if (!m->ok) m->error = "no media in the streams";
    }
    std::remove(coded.c_str());
    std::remove(good.c_str());
    rmdir(dir.c_str());
    return m;
  }();
  return *material;
}

bool IsHeader(const FlvTag& t) {
  return t.type == 18 || ((t.type == 8 || t.type == 9) && t.data.size() >= 2 && t.data[1] == 0);
}

int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

int64_t Median(std::vector<int64_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int64_t StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, std::strlen(field), field) == 0) return std::atoll(line.c_str() + std::strlen(field));
  }
  return -1;
}

}  // namespace

// Second k: a flash of two pictures of brightness 80 + 70 (k mod 3) and a
// beep of 80 ms at 500 * 2^(k mod 3) Hz.
const char* const kTimeCodedPicture =
    "color=c=black:s=320x240:r=25,format=yuv420p,"
    "geq=lum='if(lt(mod(N\\,25)\\,2)\\,80+70*mod(floor(N/25)\\,3)\\,16)':cb=128:cr=128";
const char* const kTimeCodedSound =
    "aevalsrc='if(lt(mod(t\\,1)\\,0.08)\\,0.5*sin(2*PI*500*pow(2\\,mod(floor(t)\\,3))*t)\\,0)':s=44100:c=mono";

int64_t MedianOf(std::vector<int64_t> v) { return Median(std::move(v)); }

std::vector<FlashBeepPair> PairFlashesAndBeeps(const std::vector<TimeCodeEvent>& flashes,
                                               const std::vector<TimeCodeEvent>& beeps) {
  std::vector<FlashBeepPair> pairs;
  for (const TimeCodeEvent& flash : flashes) {
    const TimeCodeEvent* nearest = nullptr;
    for (const TimeCodeEvent& beep : beeps) {
      if (beep.id != flash.id || std::llabs(Ms(flash.at - beep.at)) > 1500) continue;
      if (nearest == nullptr || std::llabs(Ms(flash.at - beep.at)) < std::llabs(Ms(flash.at - nearest->at))) {
        nearest = &beep;
      }
    }
    if (nearest != nullptr) pairs.push_back({flash.at, Ms(flash.at - nearest->at)});
  }
  return pairs;
}

AvSyncFigures RunAvSyncGap(const char* name, int gapTrack, PullerUnderTest& puller) {
  AvSyncFigures f;
  const Material& m = Streams();
  if (!m.ok) {
    ADD_FAILURE() << m.error;
    return f;
  }
  std::atomic<bool> sent{false};
  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    if (s.index() != 0 || !s.Accept()) return;
    std::vector<FlvTag> tags;
    for (const FlvTag& t : m.timeCoded) {
      if (!IsHeader(t) && t.type == gapTrack && t.timestamp >= kGapFromMs && t.timestamp < kGapFromMs + kGapMs) continue;
      tags.push_back(t);
    }
    if (s.SendTags(tags, 0, true)) sent = true;
    s.AwaitClose();
  });
  puller.Start(server.Url());
  const auto limit = Clock::now() + std::chrono::seconds(120);
  while (!sent && Clock::now() < limit) std::this_thread::sleep_for(milliseconds(50));
  // The last second played out.
  std::this_thread::sleep_for(milliseconds(2500));
  const std::vector<TimeCodeEvent> flashes = puller.Flashes(), beeps = puller.Beeps();
  puller.Stop();
  if (flashes.empty() || beeps.empty()) {
    ADD_FAILURE() << name << ": " << flashes.size() << " flashes, " << beeps.size() << " beeps";
    return f;
  }
  // The stream's second of each flash, from the first flash (second 0).
  std::vector<int64_t> before, after;
  std::string all;
  for (const FlashBeepPair& pair : PairFlashesAndBeeps(flashes, beeps)) {
    const int64_t second = (Ms(pair.flashAt - flashes.front().at) + 500) / 1000;
    const int64_t offset = pair.offsetMs;
    all += " " + std::to_string(second) + ":" + std::to_string(offset);
    if (second >= 2 && second * 1000 < kGapFromMs) before.push_back(offset);
    if (second * 1000 >= kGapFromMs + kGapMs + 1000) after.push_back(offset);
  }
  f.before = before.size();
  f.after = after.size();
  f.beforeMs = Median(before);
  f.afterMs = Median(after);
  f.ok = !before.empty() && !after.empty();
  std::printf("[a/v sync] %s, %s gap of %u ms: picture minus sound %lld ms before (%zu), %lld ms after (%zu); by "
              "second:%s\n",
              name, gapTrack == 9 ? "video" : "audio", kGapMs, static_cast<long long>(f.beforeMs), f.before,
              static_cast<long long>(f.afterMs), f.after, all.c_str());
  EXPECT_TRUE(f.ok) << name;
  EXPECT_LE(std::llabs(f.afterMs - f.beforeMs), 100) << name;
  return f;
}

JunkFigures RunJunkThenGood(const char* name, PullerUnderTest& puller) {
  JunkFigures f;
  const Material& m = Streams();
  if (!m.ok) {
    ADD_FAILURE() << m.error;
    return f;
  }
  std::atomic<int64_t> goodAt{0};
  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    if (s.index() != 0 || !s.Accept()) return;
    // Inter pictures of random slice data in well-formed tags, 40 ms apart
    // by their stamps and 2 ms on the wire.
    std::mt19937 random(5);
    for (uint32_t i = 0; i < 2000; ++i) {
      std::string tag("\x27\x01\x00\x00\x00\x00\x00\x00\x65\x41", 10);
      for (int b = 0; b < 100; ++b) tag.push_back(static_cast<char>(random() & 0xFF));
      if (!s.Send(9, i * 40, tag)) return;
      if (i % 2 == 1 && !s.Wait(milliseconds(4))) return;
    }
    goodAt = Clock::now().time_since_epoch().count();
    for (uint32_t base = 0; base < 120 * 1000; base += 4000) {
      if (!s.SendTags(base == 0 ? m.good : std::vector<FlvTag>(), base, true)) return;
      std::vector<FlvTag> media;
      for (const FlvTag& t : m.good) {
        if (!IsHeader(t)) media.push_back(t);
      }
      if (base > 0 && !s.SendTags(media, base, true)) return;
    }
  });
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t baseKb = StatusKb("VmRSS:");
  puller.Start(server.Url());
  const auto limit = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < limit) {
    const int64_t since = goodAt.load();
    bool shown = false;
    if (since != 0) {
      for (const DecodedPicture& p : puller.Pictures()) {
        if (p.width == 320 && p.at.time_since_epoch().count() >= since) {
          f.firstPictureMs = Ms(p.at - Clock::time_point(Clock::duration(since)));
          // The junk has no sound: what was heard by then is the good
          // stream's.
          f.heardMs = static_cast<int64_t>(p.heard) * 10;
          shown = true;
          break;
        }
      }
    }
    if (shown) break;
    std::this_thread::sleep_for(milliseconds(10));
  }
  // A little more of the good stream, for its memory.
  std::this_thread::sleep_for(milliseconds(2000));
  f.memoryOverStartMb = (StatusKb("VmHWM:") - baseKb) / 1024;
  puller.Stop();
  std::printf("[junk] %s: the good stream's first picture %lld ms after its first tag, after %lld ms of its sound "
              "heard; resident memory at most %lld MB over the start\n",
              name, static_cast<long long>(f.firstPictureMs), static_cast<long long>(f.heardMs),
              static_cast<long long>(f.memoryOverStartMb));
  // Shown within two seconds of the good stream as the puller played it,
  // not behind the junk's stamps.
  EXPECT_GE(f.firstPictureMs, 0) << name;
  EXPECT_LE(f.heardMs, 2000) << name;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LE(f.memoryOverStartMb, 60) << name;
#endif
  return f;
}

}  // namespace qortest
