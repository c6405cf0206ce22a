/*
 * Plays scripted video and sound to pullers and measures how far the two come out of step, and how
 * soon good pictures appear after junk. Streams makes two recordings once: one marks its seconds
 * with a numbered flash and beep, the other with its brightness. A run lays out tags with send
 * times and stamps, serves them from ScriptedRtmpServer, polls the puller until the wanted part
 * was shown, then prints the figures and checks them with gtest. The time-coded runs number the
 * events by second of the stream and judge one puller against another fed beside it.
 */
#include "AvSync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "H264Forge.h"
#include "h264_key_gate.h"
#include "ScriptedRtmpServer.h"

namespace qortest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Sixteen seconds hold the eight identities twice, so looping the material keeps them in turn:
// second 16 is second 0 again, and both have identity 0.
constexpr int kSeconds = 16;
// The gap covers stamps 6000 to 7999, that is seconds 6 and 7; the track resumes on a whole
// second.
constexpr uint32_t kGapFromMs = 6000, kGapMs = 2000;

// The good stream after junk: 8 s at 320x240, a key picture each second,
// every picture of second k of brightness 32 + 24 k, and a tone.
constexpr int kJunkGoodSeconds = 8;
const char* const kSecondsPicture =
    "color=c=black:s=320x240:r=25,format=yuv420p,geq=lum='32+24*floor(N/25)':cb=128:cr=128";

struct Material {
  bool ok = false;
  std::string error;
  std::vector<FlvTag> timeCoded, good;
};

const Material& Streams() {
  // Made at the first call and kept until the program ends, because the scripts below hold
  // pointers into these tags. A failure is kept too, and each later run reports it.
  static const Material* material = [] {
    auto* m = new Material;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qortest-avsync-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
      m->error = "no folder";
      return m;
    }
    const std::string coded = dir + "/coded.flv", good = dir + "/good.flv";
    // A key picture every 25 pictures is one a second, and there are no B pictures, so the tags
    // are in display order; joining and resuming on whole seconds rests on this.
    const std::string command =
        std::string("ffmpeg -v error -y -f lavfi -i \"") + kTimeCodedPicture + "\" -f lavfi -i \"" + kTimeCodedSound +
        "\" -t " + std::to_string(kSeconds) +
        " -c:v libx264 -preset ultrafast -tune zerolatency -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -ac 1 -f flv '" +
        coded + "' >/dev/null 2>&1";
    const std::string seconds =
        std::string("ffmpeg -v error -y -f lavfi -i \"") + kSecondsPicture +
        "\" -f lavfi -i sine=f=1000:r=44100 -t " + std::to_string(kJunkGoodSeconds) +
        " -c:v libx264 -preset ultrafast -tune zerolatency -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -ac 1 -f flv '" +
        good + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || std::system(seconds.c_str()) != 0) {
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

// Type 18 is script data; in an audio or video tag a second byte of 0 marks the decoder's
// configuration. The runs treat these tags apart from the media, since a decoder needs them
// whatever is cut or looped.
bool IsHeader(const FlvTag& t) {
  return t.type == 18 || ((t.type == 8 || t.type == 9) && t.data.size() >= 2 && t.data[1] == 0);
}

int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

// Takes its own copy to sort. With an even count it gives the upper of the middle two: 30 for 10,
// 20, 30, 40. An empty list gives 0, which looks like perfect step, so callers check for emptiness
// separately.
int64_t Median(std::vector<int64_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The field is given with its colon, as in "VmRSS:"; atoll skips the blanks after it and stops
// before the unit. A field that is not there gives -1.
int64_t StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, std::strlen(field), field) == 0) return std::atoll(line.c_str() + std::strlen(field));
  }
  return -1;
}

}  // namespace

// Second k: a flash of two pictures of brightness 48 + 24 (k mod 8) and a
// beep of 80 ms at 500 + 250 (k mod 8) Hz; eight identities tell apart
// picture and sound up to 4 s out of step.
const char* const kTimeCodedPicture =
    "color=c=black:s=320x240:r=25,format=yuv420p,"
    "geq=lum='if(lt(mod(N\\,25)\\,2)\\,48+24*mod(floor(N/25)\\,8)\\,16)':cb=128:cr=128";
// The backslashes keep the commas inside the expression, where ffmpeg would otherwise end the
// filter. Second 9 has identity 1: a beep of 750 Hz beside a flash of brightness 72, both 80 ms
// long.
const char* const kTimeCodedSound =
    "aevalsrc='if(lt(mod(t\\,1)\\,0.08)\\,0.5*sin(2*PI*(500+250*mod(floor(t)\\,8))*t)\\,0)':s=44100:c=mono";

int64_t MedianOf(std::vector<int64_t> v) { return Median(std::move(v)); }

// Takes for each flash the nearest beep of its identity less than half a round of identities away;
// beyond that it could belong to the round before or after. With eight identities, a flash at
// 11,200 ms pairs with its beep at 11,000 (offset 200) and not with the one at 3,000. A flash
// without such a beep is left out. A positive offset means that the picture came after its sound.
std::vector<FlashBeepPair> PairFlashesAndBeeps(const std::vector<TimeCodeEvent>& flashes,
                                               const std::vector<TimeCodeEvent>& beeps) {
  std::vector<FlashBeepPair> pairs;
  for (const TimeCodeEvent& flash : flashes) {
    const TimeCodeEvent* nearest = nullptr;
    for (const TimeCodeEvent& beep : beeps) {
      if (beep.id != flash.id || std::llabs(Ms(flash.at - beep.at)) >= kTimeCodeIds * 500) continue;
      if (nearest == nullptr || std::llabs(Ms(flash.at - beep.at)) < std::llabs(Ms(flash.at - nearest->at))) {
        nearest = &beep;
      }
    }
    if (nearest != nullptr) pairs.push_back({flash.at, Ms(flash.at - nearest->at)});
  }
  return pairs;
}

// gapTrack is the FLV tag type to interrupt, 9 for video or 8 for audio. The offset after the gap
// is held against the offset before it, so a constant delay of the puller's own does not count.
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
      // The stamps after the gap are not moved up, so the hole stays in the stream's time; headers
      // pass even when their stamp lies in it.
      if (!IsHeader(t) && t.type == gapTrack && t.timestamp >= kGapFromMs && t.timestamp < kGapFromMs + kGapMs) continue;
      tags.push_back(t);
    }
    // When the client leaves early this stays false, and the wait below runs to its limit.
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
    // Rounded to the nearest second, so a flash 2,960 ms after the first counts as second 3.
    const int64_t second = (Ms(pair.flashAt - flashes.front().at) + 500) / 1000;
    const int64_t offset = pair.offsetMs;
    all += " " + std::to_string(second) + ":" + std::to_string(offset);
    // Seconds 2 to 5 make the figure before the gap, which leaves out the start; those from 9 on
    // make the one after, a full second past the end of the gap.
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

const char* JunkName(JunkKind kind) {
  switch (kind) {
    case JunkKind::kRandomSlices:
      return "2,000 random inter slices";
    case JunkKind::kTwoByteIdr:
      return "2,000 tags of 0x65 0x88";
    case JunkKind::kTwoByteIdrAfterHeader:
      return "the stream's AVC sequence header, then 2,000 tags of 0x65 0x88";
    case JunkKind::kGarbageSets:
      return "3,000 garbage SPS/PPS with noise key frames";
  }
  return "";
}

std::vector<JunkKind> JunkKinds() {
  return {JunkKind::kRandomSlices, JunkKind::kTwoByteIdr, JunkKind::kTwoByteIdrAfterHeader, JunkKind::kGarbageSets};
}

std::string JunkTestName(JunkKind kind) {
  switch (kind) {
    case JunkKind::kRandomSlices:
      return "RandomInterSlices";
    case JunkKind::kTwoByteIdr:
      return "TwoByteIdrTags";
    case JunkKind::kTwoByteIdrAfterHeader:
      return "TwoByteIdrTagsAfterTheStreamsSequenceHeader";
    case JunkKind::kGarbageSets:
      return "GarbageSetsWithNoiseKeyFrames";
  }
  return "";
}

namespace {

std::string RandomBytes(std::mt19937& random, size_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// Sends the junk of `kind` at about 2 tags per 4 ms; false when the client
// left.
bool SendJunk(RtmpScriptSession& s, JunkKind kind, const std::vector<FlvTag>& good) {
  // A fixed seed, so the junk is the same in each run and for each puller.
  std::mt19937 random(5);
  const std::string twoBytes = AvcNaluTag(true, std::string("\x65\x88", 2));
  if (kind == JunkKind::kTwoByteIdrAfterHeader) {
    // Only the video header goes ahead, so the two-byte key pictures arrive under parameter sets
    // that are valid.
    for (const FlvTag& t : good) {
      if (t.type == 9 && IsHeader(t) && !s.Send(9, 0, t.data)) return false;
    }
  }
  const std::string noiseKey = AvcNaluTag(true, ForgedIdr());
  const uint32_t count = kind == JunkKind::kGarbageSets ? 3000 : 2000;
  for (uint32_t i = 0; i < count; ++i) {
    bool sent = true;
    switch (kind) {
      case JunkKind::kRandomSlices:
        // The stamps step by 40 ms while two tags go out every 4 ms: 2,000 tags claim 80 s of
        // video in about 4 s. The good stream then begins again at stamp 0, far behind them.
        sent = s.Send(9, i * 40, AvcNaluTag(false, "\x41" + RandomBytes(random, 100)));
        break;
      case JunkKind::kTwoByteIdr:
      case JunkKind::kTwoByteIdrAfterHeader:
        sent = s.Send(9, i * 40, twoBytes);
        break;
      case JunkKind::kGarbageSets: {
        // Sets of random bytes, and sets that read with sizes at random;
        // none as wide as the good stream, whose pictures are told by it.
        std::string sps;
        qor_media::H264SpsInfo info;
        // Drawn again while the set can be read and says 320 wide, which the forged sizes (16 to
        // 1,920 in steps of 16) can hit. The width is looked at only after a successful read, as
        // it means nothing otherwise.
        do {
          sps = i % 2 == 0 ? "\x67" + RandomBytes(random, 20)
                           : ForgedSps(16 * static_cast<int>(1 + random() % 120), 16 * static_cast<int>(1 + random() % 68));
        } while (qor_media::ReadH264Sps(reinterpret_cast<const uint8_t*>(sps.data()), sps.size(), &info) &&
                 info.width == 320);
        // Each round sends two tags, the sets and then a key picture under the same stamp, so that
        // a decoder is set up anew and fed at once.
        sent = s.Send(9, i * 40, AvcSequenceHeaderTag(sps, "\x68" + RandomBytes(random, 6))) &&
               s.Send(9, i * 40, noiseKey);
        break;
      }
    }
    if (!sent) return false;
    // The pause comes after every second round; Wait also tells here that the session is over.
    if (i % 2 == 1 && !s.Wait(milliseconds(4))) return false;
  }
  return true;
}

}  // namespace

// Sends the junk first and then the good stream on the same connection, and checks that the puller
// shows the good stream from its first second, without a failure, without a report after its first
// picture and within a bound of memory.
JunkFigures RunJunkThenGood(const char* name, JunkKind kind, PullerUnderTest& puller) {
  JunkFigures f;
  const Material& m = Streams();
  if (!m.ok) {
    ADD_FAILURE() << m.error;
    return f;
  }
  const std::string row = std::string(name) + ", " + JunkName(kind);
  // Steady clock ticks at the good stream's start; 0 means that the junk is still going out.
  std::atomic<int64_t> goodAt{0};
  // The good stream's tags as sent: when, and their stamp.
  std::mutex sentLock;
  // The script appends here while this function may read, hence the lock. It is declared before
  // the server, whose script refers to it.
  std::vector<std::pair<Clock::time_point, uint32_t>> sent;
  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    if (s.index() != 0 || !s.Accept() || !SendJunk(s, kind, m.good)) return;
    const auto start = Clock::now();
    goodAt = start.time_since_epoch().count();
    // Fifteen rounds of 8 s at most, with the stamps carried on from round to round; the headers
    // go out in the first round only.
    for (uint32_t base = 0; base < 120 * 1000; base += kJunkGoodSeconds * 1000) {
      for (const FlvTag& t : m.good) {
        if (base > 0 && IsHeader(t)) continue;
        // Due times are reckoned from the start and not from the last send, so small delays do not
        // add up.
        const auto due = start + milliseconds(base + t.timestamp);
        const auto now = Clock::now();
        if (due > now && !s.Wait(std::chrono::duration_cast<milliseconds>(due - now))) return;
        if (!s.Send(t.type, base + t.timestamp, t.data)) return;
        std::lock_guard<std::mutex> guard(sentLock);
        sent.emplace_back(Clock::now(), base + t.timestamp);
      }
    }
  });
  // Writing 5 resets the kernel's peak of resident memory to the present size, so that VmHWM read
  // later is the peak of this run and not of an earlier one.
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t baseKb = StatusKb("VmRSS:");
  const size_t failuresBefore = puller.Failures().size();
  puller.Start(server.Url());
  auto goodShown = [&] {
    std::vector<ShownPicture> out;
    const int64_t since = goodAt.load();
    if (since == 0) return out;
    // Width tells the good pictures from the junk's, as SendJunk avoids sets of 320; the time
    // drops whatever was shown before the good stream began.
    for (const ShownPicture& p : puller.Shown()) {
      if (p.width == 320 && p.at.time_since_epoch().count() >= since) out.push_back(p);
    }
    return out;
  };
  // Until two seconds of the good stream were shown (or a generous limit).
  const auto limit = Clock::now() + std::chrono::seconds(120);
  size_t reportsAtFirst = 0;
  bool first = false;
  while (Clock::now() < limit) {
    const std::vector<ShownPicture> shown = goodShown();
    if (!shown.empty() && !first) {
      first = true;
      // Reports told up to this poll are allowed, as the junk may well cause them; the check at
      // the end demands that the number has not grown since.
      reportsAtFirst = puller.Reports().size();
    }
    // Fifty pictures are two seconds at 25 a second.
    if (shown.size() >= 50) break;
    std::this_thread::sleep_for(milliseconds(10));
  }
  f.memoryOverStartMb = (StatusKb("VmHWM:") - baseKb) / 1024;
  const std::vector<std::string> reports = puller.Reports();
  const std::vector<int> failures = puller.Failures();
  puller.Stop();
  const std::vector<ShownPicture> shown = goodShown();
  f.pictures = shown.size();
  if (!shown.empty()) {
    // The inverse of 32 + 24 k, rounded to the nearest step: a brightness of 83 gives (83 - 32 +
    // 12) / 24 = 2. The clamp keeps odd values within seconds 0 to 7.
    f.firstSecond = std::max(0, std::min(kJunkGoodSeconds - 1, (shown.front().luma - 32 + 12) / 24));
    f.wallMs = Ms(shown.front().at - Clock::time_point(Clock::duration(goodAt.load())));
    uint32_t sentBy = 0;
    std::lock_guard<std::mutex> guard(sentLock);
    for (const auto& e : sent) {
      // Ends on the stamp of the last tag sent by the time the first good picture was shown. With
      // 1,400 ms sent and a picture of second 0, the lead is 1,400.
      if (e.first <= shown.front().at) sentBy = e.second;
    }
    f.leadMs = static_cast<int64_t>(sentBy) - int64_t{f.firstSecond} * 1000;
    // The junk has no sound: what was heard by then is the good stream's.
    f.heardMs = static_cast<int64_t>(shown.front().heard) * 10;
  }
  std::printf("[junk] %s: the good stream's first picture shown is of its second %d, shown after %lld ms of its "
              "sound heard, with %lld ms of it sent beyond (%lld ms after its first tag on the wall clock), %zu of "
              "its pictures; resident memory at most %lld MB over the start; %zu failures, %zu reports told (%zu "
              "after its first picture)\n",
              row.c_str(), f.firstSecond, static_cast<long long>(f.heardMs), static_cast<long long>(f.leadMs),
              static_cast<long long>(f.wallMs), f.pictures, static_cast<long long>(f.memoryOverStartMb),
              failures.size() - failuresBefore, reports.size(), reports.size() - std::min(reports.size(), reportsAtFirst));
  for (const std::string& r : reports) std::printf("  told: %s\n", r.c_str());
  EXPECT_EQ(f.firstSecond, 0) << row;
  // Shown within two seconds of the good stream as the puller played it,
  // not behind the junk's stamps.
  EXPECT_LE(f.heardMs, 2000) << row;
  EXPECT_GE(f.pictures, 50u) << row;
  EXPECT_EQ(failures.size(), failuresBefore) << row;
  EXPECT_EQ(reports.size(), reportsAtFirst) << row << ": told after the good stream's first picture";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LE(f.memoryOverStartMb, 60) << row;
#endif
  return f;
}

std::vector<TimeCodedRow> TimeCodedRows() {
  return {
      {"AudioLate1200ms", 1200},
      {"AudioLate3000ms", 3000},
      {"AudioAhead1200ms", -1200},
      {"AudioAhead3000ms", -3000},
      {"FiveSecondsOfAudioCachedAtJoin", 0, 1.0, 5000},
  };
}

// One per cent over 300 s puts the video's stamps 3 s ahead of the sound's by the end, although
// both are sent at the true pace.
TimeCodedRow DriftingVideoRow() { return {"VideoClockOnePercentFastFor300s", 0, 1.01, 0, 300}; }

namespace {

// The time of sending and the stamp are kept apart, so a row can be late, early or wrong in one
// without the other. The data stays in the tags that Streams keeps.
struct Sent {
  int64_t atMs;  // from the first tag
  uint8_t type;
  uint32_t stamp;
  const std::string* data;
};

// The row's tags in the order and at the times the server sends them: the
// material looped from second 0 of the stream, joined at `join`.
std::vector<Sent> TimeCodedScript(const TimeCodedRow& row, const std::vector<FlvTag>& material, int64_t join) {
  std::vector<Sent> headers, media;
  const int64_t loop = kSeconds * 1000, end = join + row.seconds * 1000;
  for (const FlvTag& t : material) {
    if (IsHeader(t)) headers.push_back({0, t.type, 0, &t.data});
  }
  // Walks from the stream's beginning even when the join is later, so that stamps and identities
  // are those of a stream that has been running all along.
  for (int64_t base = 0; base < end; base += loop) {
    for (const FlvTag& t : material) {
      if (IsHeader(t) || (t.type != 8 && t.type != 9)) continue;
      const int64_t at = base + t.timestamp;
      if (at >= end) continue;
      if (t.type == 9) {
        if (at < join - row.cachedVideoMs) continue;
        // What lies before the join is the cache and goes out at once; the rest goes at its
        // distance from the join. Joined at 8,000 with 5,000 ms of sound cached, sound from 3,000
        // on goes at 0 and that of 8,200 at 200. A negative audioLateMs holds the video back
        // instead, since nothing can be sent before the start.
        const int64_t sendAt = at < join ? 0 : at - join + std::max<int64_t>(0, -row.audioLateMs);
        // The rate bends the stamp alone: at 1.01 the picture of 100,000 ms is stamped 101,000 but
        // still sent at its true time.
        media.push_back({sendAt, 9, static_cast<uint32_t>(std::llround(static_cast<double>(at) * row.videoRate)),
                         &t.data});
      } else {
        if (at < join - row.cachedAudioMs) continue;
        const int64_t sendAt = at < join ? 0 : at - join + std::max<int64_t>(0, row.audioLateMs);
        media.push_back({sendAt, 8, static_cast<uint32_t>(at), &t.data});
      }
    }
  }
  // The sort has to be stable: the cached tags share time 0 and must keep the recording's order,
  // or pictures would reach the decoder before those they build on.
  std::stable_sort(media.begin(), media.end(), [](const Sent& a, const Sent& b) { return a.atMs < b.atMs; });
  if (row.cacheFirst != 0) {
    // One track's cache whole before the other's.
    const auto cached = std::find_if(media.begin(), media.end(), [](const Sent& t) { return t.atMs > 0; });
    // Sorting put the tags of time 0 in front, and only they are rearranged. Stamps at or after
    // the join stay behind the favoured cache, and both groups keep their inner order.
    std::stable_partition(media.begin(), cached, [&](const Sent& t) {
      return t.type == row.cacheFirst && static_cast<int64_t>(t.stamp) < join;
    });
  }
  // The headers go first, with the stream's first stamp.
  for (Sent& h : headers) h.stamp = media.empty() ? 0 : media.front().stamp;
  headers.insert(headers.end(), media.begin(), media.end());
  return headers;
}

// Joined on a whole second, where a key picture begins, after the cache.
int64_t JoinOf(const TimeCodedRow& row) {
  // The longer cache, rounded up to a whole second, and 3 s more: 13,000 ms joins at 16,000, so
  // the cache begins at second 3. Without a cache the stream is joined at its start.
  const int64_t cache = std::max(row.cachedAudioMs, row.cachedVideoMs);
  return cache > 0 ? (cache + 999) / 1000 * 1000 + 3000 : 0;
}

// Each event's second of the stream: its identity, taken nearest to the
// second its time since the one before suggests; the first at or after
// `firstSecond`. Numbered so, picture and sound pair however far apart.
// After an event before `heldUntil` (pictures shown before any sound was
// heard) the next takes the first second after it that its identity
// allows: pictures held while the sound begins go on where they stood,
// however long they were held.
std::map<int64_t, Clock::time_point> BySecond(const std::vector<TimeCodeEvent>& events, int64_t firstSecond,
                                             Clock::time_point heldUntil = Clock::time_point::min()) {
  std::map<int64_t, Clock::time_point> out;
  int64_t second = -1;
  Clock::time_point at;
  for (const TimeCodeEvent& e : events) {
    int64_t s = 0;
    if (second >= 0 && at < heldUntil) {
      // The first second after the last one with this identity: after second 3, identity 6 gives 4
      // + 2 = 6. The remainder is taken twice because in C++ it can be negative.
      s = second + 1 + ((e.id - (second + 1)) % kTimeCodeIds + kTimeCodeIds) % kTimeCodeIds;
    } else {
      const int64_t expected = second < 0 ? firstSecond : second + (Ms(e.at - at) + 500) / 1000;
      // The latest second up to the expected one that has this identity. With eight identities, 17
      // expected and identity 2 seen, this gives 10.
      s = expected - ((expected - e.id) % kTimeCodeIds + kTimeCodeIds) % kTimeCodeIds;
      // More than half a round back means that the next round is nearer, so 10 becomes 18. The
      // first event instead moves up whenever it falls before firstSecond: identity 1 with
      // firstSecond 3 gives 9, not 1.
      if (second < 0 ? s < firstSecond : expected - s > kTimeCodeIds / 2) s += kTimeCodeIds;
    }
    second = s;
    at = e.at;
    // emplace keeps the first event when two fall on the same second.
    out.emplace(s, e.at);
  }
  return out;
}

// A puller's flashes by second, held with its first sound; `decided`:
// each when the puller decided it (TimeCodeEvent::due).
std::map<int64_t, Clock::time_point> FlashesBySecond(PullerUnderTest& p, int64_t firstPicture, bool decided = false) {
  const std::vector<TimeCodeEvent> beeps = p.Beeps();
  std::vector<TimeCodeEvent> flashes = p.Flashes();
  if (decided) {
    for (TimeCodeEvent& e : flashes) e.at = e.due;
  }
  // Without a single beep the limit is the end of time, so each flash simply follows the one
  // before by identity and not by the time between them.
  return BySecond(flashes, firstPicture, beeps.empty() ? Clock::time_point::max() : beeps.front().at);
}

// Picture shown minus sound heard, by second of the stream.
std::vector<std::pair<int64_t, int64_t>> OffsetsBySecond(PullerUnderTest& p, int64_t firstPicture, int64_t firstSound) {
  // A second that lacks its flash or its beep is left out. The result rises by second, so its last
  // entry tells how far a run has come; positive means that the picture was later than its sound.
  std::vector<std::pair<int64_t, int64_t>> out;
  const std::map<int64_t, Clock::time_point> flashes = FlashesBySecond(p, firstPicture);
  const std::map<int64_t, Clock::time_point> beeps = BySecond(p.Beeps(), firstSound);
  for (const auto& [second, at] : flashes) {
    const auto beep = beeps.find(second);
    if (beep != beeps.end()) out.push_back({second, Ms(at - beep->second)});
  }
  return out;
}

// A server's session that sends `script` at its times to the first
// connection and counts in `sent` once it sent it all; `*began`, when
// given, is when it began (steady clock ticks).
ScriptedRtmpServer::Script PlayScript(std::atomic<int>& sent, const std::vector<Sent>& script,
                                      std::atomic<int64_t>* began = nullptr) {
  // The returned script keeps references to the counter and the timetable, so both must outlive
  // the server that runs it. A client that leaves early is not counted, and the caller's wait then
  // ends by its limit.
  return [&sent, &script, began](RtmpScriptSession& s) {
    if (s.index() != 0 || !s.Accept()) return;
    const auto start = Clock::now();
    if (began != nullptr) *began = start.time_since_epoch().count();
    for (const Sent& t : script) {
      const auto due = start + milliseconds(t.atMs);
      const auto now = Clock::now();
      if (due > now && !s.Wait(std::chrono::duration_cast<milliseconds>(due - now))) return;
      if (!s.Send(t.type, t.stamp, *t.data)) return;
    }
    ++sent;
    s.AwaitClose();
  };
}

}  // namespace

// Plays the same timetable to a puller with its clock and to one that passes the stamps unchanged,
// each from its own server. The second shows what the buffers alone make of the row, and the first
// must stay close to it in each window compared.
TimeCodedFigures RunTimeCoded(const char* name, const TimeCodedRow& row, PullerUnderTest& clocked,
                              PullerUnderTest& unchanged) {
  TimeCodedFigures f;
  const Material& m = Streams();
  if (!m.ok) {
    ADD_FAILURE() << m.error;
    return f;
  }
  if (!unchanged.PassStampsUnchanged()) {
    ADD_FAILURE() << name << ": no puller fed the stamps unchanged";
    return f;
  }
  // Joined on a whole second, where a key picture begins.
  const int64_t join = JoinOf(row);
  const std::vector<Sent> script = TimeCodedScript(row, m.timeCoded, join);
  const int64_t firstSound = (join - row.cachedAudioMs) / 1000;
  std::atomic<int> sent{0};
  ScriptedRtmpServer clockedServer(PlayScript(sent, script)), unchangedServer(PlayScript(sent, script));
  clocked.Start(clockedServer.Url());
  unchanged.Start(unchangedServer.Url());
  // Until both sent it all and showed the last seconds (or long after).
  const int64_t lastSecond = join / 1000 + row.seconds - 2;
  auto shownTo = [&](PullerUnderTest& p) {
    const std::vector<std::pair<int64_t, int64_t>> o = OffsetsBySecond(p, join / 1000, firstSound);
    return !o.empty() && o.back().first >= lastSecond;
  };
  auto limit = Clock::now() + std::chrono::seconds(row.seconds + 120);
  while (Clock::now() < limit && (sent < 2 || !shownTo(clocked) || !shownTo(unchanged))) {
    // Once both servers are done, the players have 30 s more. The test on the remaining time lets
    // this cut happen once and keeps it from pushing the limit out again.
    if (sent == 2 && limit - Clock::now() > std::chrono::seconds(30)) limit = Clock::now() + std::chrono::seconds(30);
    std::this_thread::sleep_for(milliseconds(50));
  }
  f.discontinuities = clocked.Discontinuities();
  const int64_t unheard = clocked.UnheardAudio();
  const auto a = OffsetsBySecond(clocked, join / 1000, firstSound);
  const auto b = OffsetsBySecond(unchanged, join / 1000, firstSound);
  clocked.Stop();
  unchanged.Stop();
  if (a.empty() || b.empty()) {
    ADD_FAILURE() << name << ", " << row.name << ": " << a.size() << " and " << b.size() << " seconds paired";
    return f;
  }
  // Windows of 10 s of the stream from its second second on.
  std::map<int64_t, std::pair<std::vector<int64_t>, std::vector<int64_t>>> windows;
  std::vector<int64_t> all[2];
  std::string bySecond[2];
  for (int i = 0; i < 2; ++i) {
    for (const auto& [second, offset] : i == 0 ? a : b) {
      bySecond[i] += " " + std::to_string(second) + ":" + std::to_string(offset);
      // The first two seconds after the join are left out of the medians but still printed.
      if (second < join / 1000 + 2) continue;
      all[i].push_back(offset);
      // Joined at second 8, seconds 10 to 19 fall in window 0 and 20 begins window 1.
      auto& w = windows[(second - join / 1000 - 2) / 10];
      (i == 0 ? w.first : w.second).push_back(offset);
    }
  }
  f.clockedMs = Median(all[0]);
  f.unchangedMs = Median(all[1]);
  std::string byWindow;
  bool worse = false;
  size_t compared = 0;
  for (const auto& [index, w] : windows) {
    // A window needs five paired seconds in both runs, so that a few stray offsets do not decide
    // its median; when no window qualifies, the run fails by f.ok.
    if (w.first.size() < 5 || w.second.size() < 5) continue;
    ++compared;
    const int64_t x = Median(w.first), y = Median(w.second);
    // The offsets are compared with their signs: 80 against -60 is a difference of 140, though
    // both are small by themselves.
    f.worstWindowMs = std::max<int64_t>(f.worstWindowMs, std::llabs(x - y));
    worse |= std::llabs(x) > std::llabs(y) + 100;
    byWindow += " " + std::to_string(join / 1000 + 2 + index * 10) + "s:" + std::to_string(x) + "/" + std::to_string(y);
  }
  f.ok = compared > 0;
  std::printf("[time code] %s, %s: picture minus sound %+lld ms, with the stamps unchanged %+lld ms; windows of 10 s "
              "(clock/unchanged):%s; the largest difference %lld ms; %lld discontinuities\n"
              "[time code] %s, %s, by second with the clock:%s\n[time code] %s, %s, by second unchanged:%s\n",
              name, row.name.c_str(), static_cast<long long>(f.clockedMs), static_cast<long long>(f.unchangedMs),
              byWindow.c_str(), static_cast<long long>(f.worstWindowMs), static_cast<long long>(f.discontinuities),
              name, row.name.c_str(), bySecond[0].c_str(), name, row.name.c_str(), bySecond[1].c_str());
  EXPECT_TRUE(f.ok) << name << ", " << row.name << ": no window of 10 s paired in both";
  EXPECT_LE(f.worstWindowMs, 100) << name << ", " << row.name;
  EXPECT_FALSE(worse) << name << ", " << row.name << ": further out of step than the buffers alone";
  EXPECT_EQ(0, f.discontinuities) << name << ", " << row.name;
  EXPECT_LE(unheard, 0) << name << ", " << row.name << ": sound of an honest stream dropped";
  return f;
}

std::vector<TimeCodedRow> LieRows() {
  std::vector<TimeCodedRow> rows;
  // A row with no copies restamps tags in place; with copies it adds that many falsely stamped
  // repeats and leaves the true tag as it is.
  auto lie = [&](const char* name, int track, int64_t aheadMs, int copies, bool inter) {
    TimeCodedRow r;
    r.name = name;
    r.seconds = 20;
    r.lieTrack = track;
    r.lieAheadMs = aheadMs;
    r.lieCopies = copies;
    r.lieInter = inter;
    rows.push_back(r);
  };
  lie("OneVideoTag3sAhead", 9, 3000, 0, false);
  lie("OneVideoTag10sAhead", 9, 10000, 0, false);
  lie("OneVideoTag30sAhead", 9, 30000, 0, false);
  lie("OneAudioTag3sAhead", 8, 3000, 0, false);
  // A second of sound stamped ahead: the clock takes it in its track's
  // continuation, and what of it is queued when the true stamps return goes.
  lie("AudioTagsOfASecond3sAhead", 8, 3000, 0, false);
  // 47 frames of 1,024 samples at 44.1 kHz last about 1.09 s.
  rows.back().lieTags = 47;
  // Copies within the track's bound, ahead all through: each is queued
  // until the next true frame, whose return drops it; kept, 42 s of sound
  // would play before the true.
  lie("TwoThousandCopiesOfAnAudioTag10sAheadWithin4s", 8, 10000, 2000, false);
  rows.back().seconds = 24;
  lie("TwoThousandCopiesOfAKeyTag80sAheadWithin4s", 9, 80000, 2000, false);
  lie("TwoThousandCopiesOfAnInterTag80sAheadWithin4s", 9, 80000, 2000, true);
  // Two windows after the copies too.
  rows[rows.size() - 2].seconds = rows.back().seconds = 24;
  for (const int first : {8, 9}) {
    TimeCodedRow r;
    r.name = first == 8 ? "ThirteenSecondCachesAudiosFirst" : "ThirteenSecondCachesVideosFirst";
    r.seconds = 16;
    // Both caches are 13 s long, so JoinOf puts the join at second 16; the two rows differ only in
    // which track's cache comes first.
    r.cachedAudioMs = r.cachedVideoMs = 13000;
    r.cacheFirst = first;
    rows.push_back(r);
  }
  return rows;
}

namespace {

bool IsHeaderSent(const Sent& t) { return (t.type == 8 || t.type == 9) && t.data->size() >= 2 && (*t.data)[1] == 0; }

// The row's lie laid on its script; *endMs is where it ends in the
// stream's time (the join for a cache).
std::vector<Sent> Lie(const TimeCodedRow& row, std::vector<Sent> script, int64_t* endMs) {
  *endMs = JoinOf(row);
  if (row.lieTrack == 0) return script;
  size_t at = 0;
  // Looks for the track's first media tag stamped at lieAtMs or later; headers are passed over,
  // since a lie on them would not test the media's clock.
  while (at < script.size() && (script[at].type != row.lieTrack || IsHeaderSent(script[at]) ||
                                static_cast<int64_t>(script[at].stamp) < row.lieAtMs)) {
    ++at;
  }
  // Goes on to the track's next tag: after a key picture that is an inter picture.
  if (row.lieInter) {
    do ++at;
    while (at < script.size() && script[at].type != row.lieTrack);
  }
  // With no such tag the script stays honest, and the end of the lie stays at the join.
  if (at >= script.size()) return script;
  // A copy and not a reference, because adding to the script below may move its elements.
  const Sent told = script[at];
  const uint32_t stamp = told.stamp + static_cast<uint32_t>(row.lieAheadMs);
  *endMs = told.stamp;
  if (row.lieCopies == 0) {
    for (int n = 0; at < script.size() && n < row.lieTags; ++at) {
      if (script[at].type != row.lieTrack) continue;
      *endMs = script[at].stamp;
      // Only the stamp is changed; the tag still goes out at its true time and place.
      script[at].stamp += static_cast<uint32_t>(row.lieAheadMs);
      ++n;
    }
    return script;
  }
  // Two milliseconds a copy, at most 4 s in all: 2,000 copies take 4,000 ms and 500 would take
  // 1,000.
  const int64_t span = std::min<int64_t>(4000, 2 * row.lieCopies);
  for (int k = 0; k < row.lieCopies; ++k) {
    script.push_back({told.atMs + span * k / row.lieCopies, told.type, stamp, told.data});
  }
  // The first copy has the send time of the true tag; as the copies were added at the end, the
  // stable sort leaves the true one in front.
  std::stable_sort(script.begin(), script.end(), [](const Sent& a, const Sent& b) { return a.atMs < b.atMs; });
  *endMs = told.stamp + span;
  return script;
}

// The cache lengths stay, so that the clean run joins at the same second and can be compared
// second by second.
TimeCodedRow CleanOf(TimeCodedRow row) {
  row.lieTrack = 0;
  row.cacheFirst = 0;
  return row;
}

// Pictures a second shown from the flash of second `from` (or the first
// after it) to that of `to` (or the last before it).
double PicturesASecond(PullerUnderTest& p, const std::map<int64_t, Clock::time_point>& flashes, int64_t from,
                       int64_t to) {
  // Divides by seconds of the stream between two flashes, not by time on the clock: 225 pictures
  // between the flashes of seconds 9 and 18 are 25 a second. Without two different flashes in the
  // range the rate is 0.
  const auto first = flashes.lower_bound(from);
  auto last = flashes.upper_bound(to);
  if (first == flashes.end() || last == flashes.begin()) return 0;
  --last;
  if (last->first <= first->first) return 0;
  size_t count = 0;
  for (const ShownPicture& s : p.Shown()) count += s.at >= first->second && s.at < last->second;
  return static_cast<double>(count) / static_cast<double>(last->first - first->first);
}

}  // namespace

// Feeds the lied script to one puller with its clock and to one that passes stamps unchanged, and
// the honest script to a third. The checks hold the lied run against the clean one from about a
// second after the lie; the unchanged run is printed for comparison.
LieFigures RunTimeCodedLie(const char* name, const TimeCodedRow& row, PullerUnderTest& lied, PullerUnderTest& clean,
                           PullerUnderTest& unchanged) {
  LieFigures f;
  const Material& m = Streams();
  if (!m.ok) {
    ADD_FAILURE() << m.error;
    return f;
  }
  const std::string label = std::string(name) + ", " + row.name;
  if (!unchanged.PassStampsUnchanged()) {
    ADD_FAILURE() << label << ": no puller fed the stamps unchanged";
    return f;
  }
  const int64_t join = JoinOf(row);
  int64_t endMs = 0;
  const std::vector<Sent> liedScript = Lie(row, TimeCodedScript(row, m.timeCoded, join), &endMs);
  const std::vector<Sent> cleanScript = TimeCodedScript(CleanOf(row), m.timeCoded, join);
  const int64_t firstPicture = (join - row.cachedVideoMs) / 1000, firstSound = (join - row.cachedAudioMs) / 1000;
  std::atomic<int> sent{0};
  std::atomic<int64_t> liedBegan{0}, cleanBegan{0};
  ScriptedRtmpServer liedServer(PlayScript(sent, liedScript, &liedBegan)),
      cleanServer(PlayScript(sent, cleanScript, &cleanBegan)), unchangedServer(PlayScript(sent, liedScript));
  lied.Start(liedServer.Url());
  clean.Start(cleanServer.Url());
  unchanged.Start(unchangedServer.Url());
  // A second after the lie, rounded up to a whole one: a lie that ends at 6,000 ms is judged from
  // second 7, one that ends at 6,040 from second 8.
  const int64_t from = (endMs + 1000 + 999) / 1000, lastSecond = join / 1000 + row.seconds - 2;
  auto shownTo = [&](PullerUnderTest& p) {
    const std::map<int64_t, Clock::time_point> flashes = FlashesBySecond(p, firstPicture);
    return !flashes.empty() && flashes.rbegin()->first >= lastSecond;
  };
  // Until all was sent and the lied and clean runs showed their last
  // seconds (or long after); the unchanged run a little longer, if at all.
  auto limit = Clock::now() + std::chrono::seconds(row.seconds + (join + 999) / 1000 + 120);
  while (Clock::now() < limit && (sent < 3 || !shownTo(lied) || !shownTo(clean))) {
    if (sent == 3 && limit - Clock::now() > std::chrono::seconds(30)) limit = Clock::now() + std::chrono::seconds(30);
    std::this_thread::sleep_for(milliseconds(50));
  }
  // The unchanged run may never reach the last second under a lie, so it gets at most 3 s more and
  // its result is not required.
  for (const auto more = Clock::now() + std::chrono::seconds(3); Clock::now() < more && !shownTo(unchanged);) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  const int64_t discontinuities = lied.Discontinuities(), unheard = lied.UnheardAudio();
  lied.Stop();
  clean.Stop();
  unchanged.Stop();
  // The index means the same in all the arrays below: 0 lied, 1 clean, 2 unchanged.
  PullerUnderTest* runs[3] = {&lied, &clean, &unchanged};
  std::map<int64_t, int64_t> offsets[3];
  std::string bySecond[3];
  int64_t medians[3] = {0, 0, 0};
  double rates[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    std::vector<int64_t> after;
    for (const auto& [second, offset] : OffsetsBySecond(*runs[i], firstPicture, firstSound)) {
      bySecond[i] += " " + std::to_string(second) + ":" + std::to_string(offset);
      if (second < from || second > lastSecond) continue;
      offsets[i][second] = offset;
      after.push_back(offset);
    }
    medians[i] = Median(after);
    rates[i] = PicturesASecond(*runs[i], FlashesBySecond(*runs[i], firstPicture), from, lastSecond);
  }
  f.liedMs = medians[0];
  f.cleanMs = medians[1];
  f.unchangedMs = medians[2];
  f.liedRate = rates[0];
  f.cleanRate = rates[1];
  f.unchangedRate = rates[2];
  // Each second's beep heard after its server began, the lied run's minus
  // the clean run's (printed): sound queued under the lie would hold the
  // true back, and each buffer takes what was dropped its own way.
  std::map<int64_t, int64_t> soundLag;
  const std::map<int64_t, Clock::time_point> liedBeeps = BySecond(lied.Beeps(), firstSound),
                                              cleanBeeps = BySecond(clean.Beeps(), firstSound);
  const Clock::time_point liedAt{Clock::duration(liedBegan.load())}, cleanAt{Clock::duration(cleanBegan.load())};
  for (const auto& [second, at] : liedBeeps) {
    const auto c = cleanBeeps.find(second);
    if (second >= from && second <= lastSecond && c != cleanBeeps.end()) {
      // Each beep is timed from its own server's start, so the moments at which the two began
      // cancel out: 9,300 ms against 9,100 is a lag of 200.
      soundLag[second] = Ms(at - liedAt) - Ms(c->second - cleanAt);
    }
  }
  // Windows of 4 s from a second after the lie on, each paired in both.
  std::string byWindow, soundByWindow;
  size_t compared = 0;
  // Whole windows only: from second 8 with 18 as the last, the windows are 8 to 11 and 12 to 15.
  for (int64_t w = from; w + 4 <= lastSecond + 1; w += 4) {
    std::vector<int64_t> lags;
    size_t cleanHeard = 0;
    for (int64_t second = w; second < w + 4; ++second) {
      if (soundLag.count(second)) lags.push_back(soundLag[second]);
      cleanHeard += cleanBeeps.count(second);
    }
    soundByWindow += " " + std::to_string(w) + "s:" + (lags.size() < 2 ? "-" : std::to_string(Median(lags)));
    if (lags.size() >= 2) {
      f.worstSoundMs = std::max<int64_t>(f.worstSoundMs, std::llabs(Median(lags)));
    } else if (cleanHeard >= 2) {
      f.worstSoundMs = INT32_MAX;  // heard in the clean run only
    }
    std::vector<int64_t> x, y;
    for (int64_t second = w; second < w + 4; ++second) {
      if (offsets[0].count(second)) x.push_back(offsets[0][second]);
      if (offsets[1].count(second)) y.push_back(offsets[1][second]);
    }
    byWindow += " " + std::to_string(w) + "s:";
    if (x.size() < 2 || y.size() < 2) {
      byWindow += "-";
      // Pairs in the clean run without enough in the lied one mean that the lie cost picture or
      // sound, so INT32_MAX makes the check below fail. A window that the clean run lacks too is
      // no evidence and adds nothing.
      f.worstWindowMs = std::max<int64_t>(f.worstWindowMs, x.size() < 2 && y.size() >= 2 ? INT32_MAX : 0);
      continue;
    }
    ++compared;
    const int64_t a = Median(x), b = Median(y);
    f.worstWindowMs = std::max<int64_t>(f.worstWindowMs, std::llabs(a - b));
    byWindow += std::to_string(a) + "/" + std::to_string(b);
  }
  f.ok = compared > 0;
  std::printf("[time code] %s (the lie to %lld ms of the stream): from second %lld on, picture minus sound %+lld ms, "
              "clean %+lld ms, with the stamps unchanged %+lld ms; pictures a second %.1f, clean %.1f, unchanged %.1f; "
              "windows of 4 s (lied/clean):%s; the largest difference %lld ms; sound heard after the clean run's by "
              "window:%s; %lld discontinuities, %lld of the sound queued under the lie dropped\n"
              "[time code] %s, by second with the clock:%s\n[time code] %s, by second clean:%s\n"
              "[time code] %s, by second unchanged:%s\n",
              label.c_str(), static_cast<long long>(endMs), static_cast<long long>(from),
              static_cast<long long>(f.liedMs), static_cast<long long>(f.cleanMs),
              static_cast<long long>(f.unchangedMs), f.liedRate, f.cleanRate, f.unchangedRate, byWindow.c_str(),
              static_cast<long long>(f.worstWindowMs), soundByWindow.c_str(), static_cast<long long>(discontinuities),
              static_cast<long long>(unheard), label.c_str(), bySecond[0].c_str(), label.c_str(), bySecond[1].c_str(), label.c_str(), bySecond[2].c_str());
  EXPECT_TRUE(f.ok) << label << ": no window of 4 s paired in both";
  EXPECT_LE(f.worstWindowMs, 100) << label;
  // The margin is relative, so two runs with no pictures at all would pass it; the check after it
  // rules that out.
  EXPECT_NEAR(f.liedRate, f.cleanRate, 0.05 * f.cleanRate) << label;
  EXPECT_GT(f.cleanRate, 0) << label;
  return f;
}

std::vector<PauseRow> PauseRows() {
  return {
      {"AudioPause2s", 8, 2000},
      {"AudioPause8s", 8, 8000},
      {"AudioPause30s", 8, 30000},
      {"VideoPause8s", 9, 8000},
  };
}

namespace {

constexpr int64_t kPauseFromMs = 6000, kAfterPauseMs = 6000;

// Pictures shown in each second of the wall clock from `from` on.
std::vector<int> PicturesBySecond(const std::vector<ShownPicture>& shown, Clock::time_point from, int64_t seconds) {
  // Half-open seconds: a picture 2,999 ms after `from` counts in second 2, and whatever falls
  // before the span or after it is dropped.
  std::vector<int> out(static_cast<size_t>(seconds), 0);
  for (const ShownPicture& p : shown) {
    if (p.at < from) continue;
    const int64_t i = Ms(p.at - from) / 1000;
    if (i < seconds) ++out[static_cast<size_t>(i)];
  }
  return out;
}

// The longest time between two events that reaches into [from, to).
template <class Event>
int64_t LongestBetween(const std::vector<Event>& events, Clock::time_point from, Clock::time_point to) {
  // The events must be in order of time. A gap that began before `from` counts in full: with
  // events at 900 and 3,100 ms and `from` at 1,000, it is 2,200.
  int64_t longest = 0;
  const Event* last = nullptr;
  for (const Event& e : events) {
    if (e.at >= to) break;
    if (last != nullptr && e.at > from) longest = std::max(longest, Ms(e.at - last->at));
    last = &e;
  }
  return longest;
}

// The mean of the bins from `from` up to but not including `to`; an empty range gives 0 instead of
// a division by zero.
double Rate(const std::vector<int>& bins, size_t from, size_t to) {
  if (to <= from) return 0;
  int sum = 0;
  for (size_t i = from; i < to; ++i) sum += bins[i];
  return static_cast<double>(sum) / static_cast<double>(to - from);
}

std::string Joined(const std::vector<int>& v) {
  std::string out;
  for (int x : v) out += " " + std::to_string(x);
  return out;
}

}  // namespace

// Serves the same stream twice, once with one track silent for a while, and compares the two
// pullers over the pause and the six seconds after it. The whole stream's run supplies the
// expected rates, so a slow machine lowers both sides of the comparison.
PauseFigures RunTrackPause(const char* name, const PauseRow& row, PullerUnderTest& paused, PullerUnderTest& whole) {
  PauseFigures f;
  const Material& m = Streams();
  if (!m.ok) {
    ADD_FAILURE() << m.error;
    return f;
  }
  const std::string label = std::string(name) + ", " + row.name;
  const int64_t pauseSeconds = row.pauseMs / 1000, afterSeconds = kAfterPauseMs / 1000;
  const int64_t firstPaused = kPauseFromMs / 1000;
  // Six seconds before the pause, the pause, six after it and 3 s to spare: a pause of 8 s makes a
  // stream of 23.
  const TimeCodedRow stream{row.name, 0, 1.0, 0,
                            static_cast<int>((kPauseFromMs + row.pauseMs + kAfterPauseMs) / 1000 + 3)};
  const std::vector<Sent> all = TimeCodedScript(stream, m.timeCoded, 0);
  std::vector<Sent> cut;
  for (const Sent& t : all) {
    // Only tags are taken out; what follows keeps its stamps and send times, so the track is
    // silent for the whole pause instead of closing up.
    if (t.type == row.track && t.stamp >= kPauseFromMs && t.stamp < kPauseFromMs + row.pauseMs) continue;
    cut.push_back(t);
  }
  std::atomic<int> sent{0};
  ScriptedRtmpServer pausedServer(PlayScript(sent, cut)), wholeServer(PlayScript(sent, all));
  paused.Start(pausedServer.Url());
  whole.Start(wholeServer.Url());
  const int64_t lastSecond = stream.seconds - 2;
  auto shownTo = [&](PullerUnderTest& p) {
    const std::map<int64_t, Clock::time_point> flashes = FlashesBySecond(p, 0);
    return !flashes.empty() && flashes.rbegin()->first >= lastSecond;
  };
  auto limit = Clock::now() + std::chrono::seconds(stream.seconds + 120);
  while (Clock::now() < limit && (sent < 2 || !shownTo(paused) || !shownTo(whole))) {
    if (sent == 2 && limit - Clock::now() > std::chrono::seconds(30)) limit = Clock::now() + std::chrono::seconds(30);
    std::this_thread::sleep_for(milliseconds(50));
  }
  // An honest stream has no lie to undo: none of its sound goes.
  EXPECT_LE(paused.UnheardAudio(), 0) << name << ", " << row.name;
  paused.Stop();
  whole.Stop();
  // Each puller's seconds counted from the end of the last second before
  // the pause, as its own flash of that second showed it. Pictures count
  // when the puller decided them, where it tells: a loaded machine holds a
  // thread now and then, and the pictures it held come after it at once.
  struct Seen {
    // A run without the flash it is anchored on, or without its last second, comes back with
    // `bins` empty, and the caller looks for that.
    bool ok = false;
    Clock::time_point from;
    std::vector<int> bins;
    std::vector<ShownPicture> shown;
    std::vector<TimeCodeEvent> beeps;
    int64_t beforeMs = 0, afterMs = 0;
  };
  auto see = [&](PullerUnderTest& p) {
    Seen s;
    const std::map<int64_t, Clock::time_point> flashes = FlashesBySecond(p, 0, true);
    const auto anchor = flashes.find(firstPaused - 1);
    if (anchor == flashes.end() || flashes.rbegin()->first < lastSecond) return s;
    // The anchor is the flash of second 5, so a second later is where this puller's own playing
    // reaches the pause, whatever delay it has.
    s.from = anchor->second + milliseconds(1000);
    s.shown = p.Shown();
    for (ShownPicture& picture : s.shown) picture.at = picture.due;
    // Sorted again because the new times need not follow the order of showing, and LongestBetween
    // needs them in order.
    std::stable_sort(s.shown.begin(), s.shown.end(),
                     [](const ShownPicture& x, const ShownPicture& y) { return x.at < y.at; });
    s.beeps = p.Beeps();
    s.bins = PicturesBySecond(s.shown, s.from, pauseSeconds + afterSeconds);
    std::vector<int64_t> before, after;
    for (const auto& [second, offset] : OffsetsBySecond(p, 0, 0)) {
      // Seconds 2 to 5 before the pause; afterwards the second in which the track resumes is
      // passed over, so a pause of 8 s is judged from second 15.
      if (second >= 2 && second < firstPaused) before.push_back(offset);
      if (second > firstPaused + pauseSeconds) after.push_back(offset);
    }
    s.beforeMs = Median(before);
    s.afterMs = Median(after);
    s.ok = !before.empty() && !after.empty();
    return s;
  };
  const Seen a = see(paused), b = see(whole);
  if (a.bins.empty() || b.bins.empty()) {
    ADD_FAILURE() << label << ": the " << (a.bins.empty() ? "paused" : "whole") << " run showed no flash of the "
                  << "second before the pause, or none of its last second";
    return f;
  }
  const bool audio = row.track == 8;
  const size_t pause = static_cast<size_t>(pauseSeconds), end = a.bins.size();
  // A pause of the video stands still as long as it lasts.
  const size_t compareFrom = audio ? 0 : pause;
  // With the video itself paused no pictures are due, so the rate through the pause is set to 0
  // and is not checked.
  f.throughRate = audio ? Rate(a.bins, 0, pause) : 0;
  f.wholeThroughRate = Rate(b.bins, 0, pause);
  f.afterRate = Rate(a.bins, pause, end);
  f.wholeAfterRate = Rate(b.bins, pause, end);
  // Counted over two seconds at a time: a loaded machine now and then holds
  // one run's picture a few hundred ms, moving pictures into the next
  // second, where a stall of the pictures empties the better part of both.
  const auto pairs = [](const std::vector<int>& bins, size_t from) {
    std::vector<int> out;
    // The pairs overlap: bins of 25, 24 and 25 give 49 and 49, so a stall is caught wherever it
    // begins.
    for (size_t i = from; i + 1 < bins.size(); ++i) out.push_back(bins[i] + bins[i + 1]);
    return out;
  };
  // The whole stream's pairs cover the pause as well, since its video never stopped.
  const std::vector<int> ours = pairs(a.bins, compareFrom), theirs = pairs(b.bins, 0);
  if (ours.empty() || theirs.empty()) {
    ADD_FAILURE() << label << ": fewer than two seconds to compare";
    return f;
  }
  f.slowest = *std::min_element(ours.begin(), ours.end());
  f.fastest = *std::max_element(ours.begin(), ours.end());
  f.wholeSlowest = *std::min_element(theirs.begin(), theirs.end());
  f.wholeFastest = *std::max_element(theirs.begin(), theirs.end());
  // Turns bin numbers back into times on the clock, counted from that run's own anchor, since the
  // two runs need not play at the same moment.
  const auto spanOf = [&](const Seen& s, size_t from, size_t to) {
    return std::make_pair(s.from + std::chrono::seconds(from), s.from + std::chrono::seconds(to));
  };
  const auto [stillFrom, stillTo] = spanOf(a, compareFrom, end);
  f.stillMs = LongestBetween(a.shown, stillFrom, stillTo);
  const auto [wholeFrom, wholeTo] = spanOf(b, 0, end);
  f.wholeStillMs = LongestBetween(b.shown, wholeFrom, wholeTo);
  f.beforeMs = a.beforeMs;
  f.afterMs = a.afterMs;
  f.ok = true;
  // The first four characters, cut and not rounded: 24.875 prints as 24.8.
  const std::string through = audio ? std::to_string(f.throughRate).substr(0, 4) : std::string("none (its own pause)");
  std::printf("[pause] %s: pictures a second through the pause %s (the whole stream %.1f), after it %.1f (%.1f); "
              "two seconds %d..%d (%d..%d); the longest a picture stood %lld ms (%lld); picture minus sound %lld ms "
              "before, %lld after\n[pause] %s, pictures by second:%s\n[pause] %s, the whole stream's:%s\n",
              label.c_str(), through.c_str(), f.wholeThroughRate, f.afterRate, f.wholeAfterRate, f.slowest, f.fastest,
              f.wholeSlowest, f.wholeFastest, static_cast<long long>(f.stillMs),
              static_cast<long long>(f.wholeStillMs), static_cast<long long>(f.beforeMs),
              static_cast<long long>(f.afterMs), label.c_str(), Joined(a.bins).c_str(), label.c_str(),
              Joined(b.bins).c_str());
  if (audio) {
    EXPECT_NEAR(f.throughRate, f.wholeThroughRate, 0.1 * f.wholeThroughRate) << label;
  }
  EXPECT_NEAR(f.afterRate, f.wholeAfterRate, 0.1 * f.wholeAfterRate) << label;
  // Slowest is held against slowest and fastest against fastest, so the unevenness that the whole
  // stream shows too is allowed for.
  EXPECT_GE(f.slowest, 0.9 * f.wholeSlowest) << label << ": pictures standing still";
  EXPECT_LE(f.fastest, 1.1 * f.wholeFastest) << label << ": pictures in a burst";
  if (!audio) {
    // The sound through the pause of the video: each second's beep, none
    // waiting longer than the whole stream's did. Counted from half a
    // second before, where no beep falls.
    const auto [from, to] = spanOf(a, 0, pause);
    const auto [wFrom, wTo] = spanOf(b, 0, pause);
    const auto count = [](const std::vector<TimeCodeEvent>& beeps, Clock::time_point x, Clock::time_point y) {
      return std::count_if(beeps.begin(), beeps.end(), [&](const TimeCodeEvent& e) { return e.at >= x && e.at < y; });
    };
    const auto half = milliseconds(500);
    const auto heard = count(a.beeps, from - half, to - half), wholeHeard = count(b.beeps, wFrom - half, wTo - half);
    const int64_t longest = LongestBetween(a.beeps, from - half, to - half);
    const int64_t wholeLongest = LongestBetween(b.beeps, wFrom - half, wTo - half);
    std::printf("[pause] %s: %td beeps through the pause (the whole stream %td), at most %lld ms apart (%lld)\n",
                label.c_str(), heard, wholeHeard, static_cast<long long>(longest),
                static_cast<long long>(wholeLongest));
    EXPECT_EQ(heard, wholeHeard) << label;
    // The bound is at least 1,100 ms, because beeps come a second apart even in a perfect run.
    EXPECT_LE(longest, 1.1 * std::max<int64_t>(wholeLongest, 1000)) << label;
  }
  // The two medians come from the same run, so the puller's constant offset cancels and what is
  // left is the shift that the pause caused.
  EXPECT_LE(std::llabs(f.afterMs - f.beforeMs), 100) << label;
  return f;
}

}  // namespace qortest
