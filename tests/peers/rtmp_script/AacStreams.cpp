/*
 * Sends a puller a 1 kHz tone in AAC, with a chosen fault laid on it, and measures how much of the
 * tone comes out. RunAacStream takes the encoded tone and a 3 kHz tail from MaterialFor, has
 * Record and WithFault put the wanted record and fault on the tone, serves both from
 * ScriptedRtmpServer and polls the puller until enough of the tail was heard. CheckAacFigures then
 * holds the figures against ffmpeg's own decoding of the same tone.
 */
#include "AacStreams.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "ScriptedRtmpServer.h"

namespace qortest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kToneHz = 1000;
constexpr int kTailHz = 3000;
constexpr int kTailSeconds = 2;
// Tail blocks heard before a run ends: the tone is out of every cache.
constexpr int kTailHeardBlocks = 100;

// The ADTS frequency index of a rate.
int FrequencyIndex(int rate) {
  static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
  for (int i = 0; i < 12; ++i) {
    if (kRates[i] == rate) return i;
  }
  return 15;
}

// An FLV AAC record: the AudioSpecificConfig of `object` over frames at
// `rate`; HE-AAC names the doubled rate and then AAC-LC (explicit SBR).
std::string Record(int object, int rate, int channels) {
  const int index = FrequencyIndex(rate);
  // The length is given because the literal holds a zero byte, at which a plain C string would
  // end.
  std::string record("\xAF\x00", 2);
  if (object == 2) {
    // For 44,100 Hz stereo the index is 4, which gives the bytes 0x12 0x10; the index straddles
    // the two bytes, three bits in the first and one in the second.
    record.push_back(static_cast<char>((2 << 3) | (index >> 1)));
    record.push_back(static_cast<char>(((index & 1) << 7) | (channels << 3)));
    return record;
  }
  // 5 bits object, 4 frequency, 4 channels, 4 extension frequency, 5 bits
  // object of the core (2), 3 bits of padding.
  const uint32_t bits = (static_cast<uint32_t>(object) << 19) | (index << 15) | (channels << 11) |
                        (FrequencyIndex(rate * 2) << 7) | (2 << 2);
  // Object 5 at 24,000 Hz mono has the indices 6 and, for the doubled rate, 3: the bits are
  // 0x2B0988, sent as 2B 09 88.
  record.push_back(static_cast<char>(bits >> 16));
  record.push_back(static_cast<char>(bits >> 8));
  record.push_back(static_cast<char>(bits));
  return record;
}

// In an audio tag (type 8) the second byte tells the decoder's record (0) from a coded frame (1).
bool IsRecord(const FlvTag& t) { return t.type == 8 && t.data.size() >= 2 && t.data[1] == 0; }
bool IsFrame(const FlvTag& t) { return t.type == 8 && t.data.size() > 2 && t.data[1] == 1; }

// The stream's own tone blocks: ffmpeg's decoding of its audio at 48 kHz
// stereo, counted as a puller's sound is.
class Counted : public PullerUnderTest {
 public:
  // Nothing is pulled here: the overrides only make the class complete, so that the base's
  // AddSound and BlocksOfTone can count a decoded file.
  void Start(const std::string&) override {}
  void Stop() override {}
  int64_t Dropped() override { return -1; }
  int timeoutMs() const override { return 0; }
};

struct Material {
  bool ok = false;
  std::string error;
  std::vector<FlvTag> tone, tail;  // media tags; the tone's record first
  int ownBlocks = 0;
};

// The object type is not part of the key, since it changes the record alone and not the frames.
// The lock is held while ffmpeg runs, so that callers wanting the same material do not both make
// it. References stay valid because a std::map does not move its entries. A failure is kept like a
// success and is not tried again.
const Material& MaterialFor(const AacConfig& config, int toneSeconds) {
  static std::mutex lock;
  static std::map<std::string, Material>* made = new std::map<std::string, Material>;
  std::lock_guard<std::mutex> guard(lock);
  const std::string key =
      std::to_string(config.rate) + "/" + std::to_string(config.channels) + "/" + std::to_string(toneSeconds);
  auto found = made->find(key);
  if (found != made->end()) return found->second;
  Material& m = (*made)[key];
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qortest-aac-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    m.error = "no folder";
    return m;
  }
  const std::string tone = dir + "/tone.flv", tail = dir + "/tail.flv", pcm = dir + "/tone.pcm";
  auto make = [&](int hz, int seconds, const std::string& path) {
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i sine=f=" + std::to_string(hz) +
                                ":r=" + std::to_string(config.rate) + " -t " + std::to_string(seconds) +
                                " -ac " + std::to_string(config.channels) + " -c:a aac -f flv '" + path +
                                "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  };
  std::vector<FlvTag> toneTags, tailTags;
  if (!make(kToneHz, toneSeconds, tone) || !make(kTailHz, kTailSeconds, tail) ||
      std::system(("ffmpeg -v error -nostdin -y -i '" + tone + "' -ar 48000 -ac 2 -f s16le '" + pcm +
                   "' >/dev/null 2>&1")
                      .c_str()) != 0) {
    m.error = "ffmpeg failed";
  } else if (ReadFlvTags(tone, &toneTags, &m.error) && ReadFlvTags(tail, &tailTags, &m.error)) {
    for (const FlvTag& t : toneTags) {
      if (IsRecord(t) || IsFrame(t)) m.tone.push_back(t);
    }
    for (const FlvTag& t : tailTags) {
      // The tail's own record is left out: its frames have the tone's rate and channels and play
      // on under the record already sent.
      if (IsFrame(t)) m.tail.push_back(t);
    }
    Counted counted;
    if (FILE* f = std::fopen(pcm.c_str(), "rb")) {
      // 960 samples are 480 stereo pairs, 10 ms at 48 kHz; an incomplete block at the end of the
      // file is not counted.
      int16_t block[960];
      while (std::fread(block, sizeof block, 1, f) == 1) counted.AddSound(block, 480, 2);
      std::fclose(f);
    }
    m.ownBlocks = counted.BlocksOfTone(kToneHz);
    // WithFault takes the first tag for the record and starts at the second, so a tone that does
    // not begin with one is refused here.
    m.ok = !m.tone.empty() && IsRecord(m.tone.front()) && !m.tail.empty() && m.ownBlocks > 0;
    if (!m.ok) m.error = "no tone in the stream";
  }
  for (const std::string& f : {tone, tail, pcm}) std::remove(f.c_str());
  rmdir(dir.c_str());
  return m;
}

// The tone's tags as sent with the fault laid on them.
std::vector<FlvTag> WithFault(const std::vector<FlvTag>& tone, const FlvTag& record, AacFault fault) {
  // The fixed seed gives the same noise in each run, which keeps runs comparable.
  std::mt19937 random(7);
  std::vector<FlvTag> out{record};
  uint32_t nextRecordAt = 1000;
  size_t frame = 0;
  for (size_t i = 1; i < tone.size(); ++i) {
    FlvTag t = tone[i];
    if (!IsFrame(t)) continue;
    if (fault == AacFault::kRecordBeforeEveryFrame ||
        (fault == AacFault::kRecordEverySecond && t.timestamp >= nextRecordAt)) {
      // The repeated record takes the stamp of the frame it precedes. With frames at 998 and 1021
      // ms it goes before the second, stamped 1021, and the next is due at 2000.
      FlvTag again = record;
      again.timestamp = t.timestamp;
      out.push_back(again);
      while (nextRecordAt <= t.timestamp) nextRecordAt += 1000;
    }
    // Frames are counted from 0 without the records: one of two leaves 0, 2, 4 good, three of four
    // leaves 0, 4, 8.
    const bool noise = (fault == AacFault::kEverySecondFrameNoise && frame % 2 == 1) ||
                       (fault == AacFault::kThreeOfFourNoise && frame % 4 != 0);
    if (noise) {
      // The first two bytes stay, so that the tag still reads as an AAC frame and the noise
      // reaches the decoder.
      for (size_t b = 2; b < t.data.size(); ++b) t.data[b] = static_cast<char>(random() & 0xFF);
    }
    out.push_back(t);
    ++frame;
  }
  return out;
}

// User and system time of the whole process, so the scripted server's work is counted with the
// puller's.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

// Fourteen rows: four rates by two channel counts for AAC-LC, then three HE-AAC rows for each of
// the two low rates, whose doubles (44,100 and 48,000) FrequencyIndex knows.
std::vector<AacConfig> AacConfigs() {
  std::vector<AacConfig> configs;
  for (int rate : {22050, 24000, 44100, 48000}) {
    for (int channels : {1, 2}) {
      configs.push_back({"AacLc" + std::to_string(rate) + (channels == 1 ? "Mono" : "Stereo"), rate, channels, 2});
    }
  }
  for (int rate : {22050, 24000}) {
    for (int channels : {1, 2}) {
      configs.push_back({"HeAacV1" + std::to_string(rate) + (channels == 1 ? "Mono" : "Stereo"), rate, channels, 5});
    }
    // Parametric stereo is carried by a mono core.
    configs.push_back({"HeAacV2" + std::to_string(rate) + "Mono", rate, 1, 29});
  }
  return configs;
}

const char* AacFaultName(AacFault fault) {
  switch (fault) {
    case AacFault::kNone:
      return "the stream alone";
    case AacFault::kRecordEverySecond:
      return "its record every second";
    case AacFault::kRecordBeforeEveryFrame:
      return "its record before every frame";
    case AacFault::kEverySecondFrameNoise:
      return "every second frame random bytes";
    case AacFault::kThreeOfFourNoise:
      return "three of every four frames random bytes";
  }
  return "";
}

AacFigures RunAacStream(const char* name, const AacConfig& config, AacFault fault, int toneSeconds,
                        PullerUnderTest& puller) {
  AacFigures figures;
  const Material& m = MaterialFor(config, toneSeconds);
  figures.ownBlocks = m.ownBlocks;
  if (!m.ok) {
    figures.error = m.error;
    return figures;
  }
  const FlvTag record{8, 0, Record(config.objectType, config.rate, config.channels)};
  const std::vector<FlvTag> tone = WithFault(m.tone, record, fault);
  std::atomic<int64_t> toneSentAt{0};
  // The script refers to the locals above; they are declared before the server and so outlive it.
  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    // A second connection is held open without a stream, so a puller that drops the first and
    // reconnects hears nothing more.
    if (s.index() != 0) return s.AwaitClose();
    if (!s.Accept()) return;
    toneSentAt = Clock::now().time_since_epoch().count();
    if (!s.SendTags(tone, 0, true)) return;
    uint32_t base = tone.back().timestamp + 23;
    // Each pass of the tail raises the base by the span of its stamps and 23 ms more: stamps from
    // 0 to 1997 raise it by 2020.
    const uint32_t loop = m.tail.back().timestamp - m.tail.front().timestamp + 23;
    for (int i = 0; i < 200 && s.SendTags(m.tail, base, true); ++i) base += loop;
  });
  const double cpuBefore = ProcessCpuSeconds();
  puller.Start(server.Url());
  const auto limit = Clock::now() + std::chrono::seconds(toneSeconds + 90);
  while (Clock::now() < limit && puller.BlocksOfTone(kTailHz) < kTailHeardBlocks) {
    // Taken once, at the first poll that finds a block of the tone, so the figure may be about 10
    // ms late; 0 in toneSentAt means that sending has not begun.
    if (figures.firstToneMs < 0 && puller.BlocksOfTone(kToneHz) > 0 && toneSentAt.load() != 0) {
      figures.firstToneMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                Clock::now() - Clock::time_point(Clock::duration(toneSentAt.load())))
                                .count();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  puller.Stop();
  figures.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
  figures.toneBlocks = puller.BlocksOfTone(kToneHz);
  figures.audibleBlocks = puller.SoundingBlocksBefore(kTailHz);
  figures.longestBreak = puller.LongestToneBreak(kToneHz);
  figures.reports = puller.Reports();
  figures.failures = puller.Failures();
  figures.ok = puller.BlocksOfTone(kTailHz) >= kTailHeardBlocks;
  if (!figures.ok) figures.error = "the tail was not heard";
  // The percentages can divide by ownBlocks because material without a block of its own tone was
  // turned away above.
  std::printf("[aac] %s, %s, %s: %d blocks of the tone heard (its own %d, %.1f %%), %d audible (%.1f %%), the "
              "first %lld ms after its first frame was sent, its longest break %d ms; %.2f s of CPU; %zu told, %zu "
              "failures\n",
              name, config.name.c_str(), AacFaultName(fault), figures.toneBlocks, figures.ownBlocks,
              100.0 * figures.toneBlocks / figures.ownBlocks, figures.audibleBlocks,
              100.0 * figures.audibleBlocks / figures.ownBlocks, static_cast<long long>(figures.firstToneMs),
              figures.longestBreak * 10, figures.cpuSeconds, figures.reports.size(), figures.failures.size());
  for (const std::string& r : figures.reports) std::printf("[aac]   told: %s\n", r.c_str());
  return figures;
}

void CheckAacFigures(const AacFigures& figures, AacFault fault, const AacFigures* alone) {
  // A failed ASSERT returns from here, so the figures of a run that did not finish are not
  // compared.
  ASSERT_TRUE(figures.ok) << figures.error;
  EXPECT_TRUE(figures.reports.empty());
  EXPECT_TRUE(figures.failures.empty());
  const int own = figures.ownBlocks;
  switch (fault) {
    case AacFault::kNone:
    case AacFault::kRecordEverySecond:
    case AacFault::kRecordBeforeEveryFrame: {
      // One per cent, rounded up: 950 blocks allow 10 more or fewer.
      const int margin = (own + 99) / 100;
      EXPECT_GE(figures.toneBlocks, own - margin);
      EXPECT_LE(figures.toneBlocks, own + margin);
      if (alone != nullptr) {
        EXPECT_GE(figures.toneBlocks, alone->toneBlocks - margin);
        EXPECT_LE(figures.toneBlocks, alone->toneBlocks + margin);
      }
      EXPECT_LE(figures.longestBreak, 4);
      break;
    }
    case AacFault::kEverySecondFrameNoise:
    case AacFault::kThreeOfFourNoise:
      // In whole percent without division: of 1,000 own blocks at least 400 must sound with every
      // second frame bad, 200 with three of four.
      EXPECT_GE(figures.audibleBlocks * 100, own * (fault == AacFault::kEverySecondFrameNoise ? 40 : 20));
      // Blocks whole inside a good frame are the tone: what is heard is
      // the good frames, not the noise.
      EXPECT_GE(figures.toneBlocks * 2, figures.audibleBlocks);
      break;
  }
}

std::vector<AacFault> AacFaults() {
  return {AacFault::kNone, AacFault::kRecordEverySecond, AacFault::kRecordBeforeEveryFrame,
          AacFault::kEverySecondFrameNoise, AacFault::kThreeOfFourNoise};
}

}  // namespace qortest
