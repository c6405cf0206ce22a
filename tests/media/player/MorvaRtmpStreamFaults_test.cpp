// The player kit's RTMP player against streams that lie or stall, served by
// the scripted RTMP server: clocks that lie (a tenth of the tags 100 s
// back, all at random, one tag nearly 2^32 ahead, at 0 or at 2^31) play on
// with their pictures, re-based at each discontinuity; a stall is told to the
// application at its first read time-out; a stream without audio is
// reported; and the tone comes back after a run of bad AAC configurations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "HostileRtmp.h"
#include "LyingClocks.h"
#include "MorvaPlayer.h"
#include "PlayerSupport.h"
#include "ScriptedRtmpServer.h"
#include "ToneSupport.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "morva_audio_manager.h"
#include "morva_rtmp_player.h"
#include "qortest_temp_dir.h"
#include "srs_librtmp_error.h"

namespace {

using Clock = std::chrono::steady_clock;
using morva_media_kit::MorvaRtmplayer;
using std::chrono::milliseconds;

constexpr int kTimeoutMs = 3000;
constexpr int kWidth = 320;
constexpr int kTailWidth = 160;

// Three seconds of pictures and a 1 kHz tone, the sound in AAC-LC at
// 44.1 kHz stereo.
bool WriteStereoToneFlv(const std::string& flv) {
  return std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                      "sine=f=1000:r=44100 -t 3 -c:v libx264 -preset ultrafast -tune zerolatency -g 25 -bf 0 "
                      "-pix_fmt yuv420p -c:a aac -ac 2 -f flv '" + flv + "' >/dev/null 2>&1")
                         .c_str()) == 0;
}

bool IsHeader(const qortest::FlvTag& t) {
  return t.type == 18 || ((t.type == 8 || t.type == 9) && t.data.size() >= 2 && t.data[1] == 0);
}

size_t VideoFrames(const std::vector<qortest::FlvTag>& tags) {
  size_t n = 0;
  for (const auto& t : tags) n += t.type == 9 && !IsHeader(t);
  return n;
}

// The streams of these tests, made once by ffmpeg: 3 s at 320x240 with a
// 1 kHz tone, 2 s at 160x120 with the tone (a tail told apart by its
// size), 3 s at 320x240 without audio.
struct Streams {
  bool ok = false;
  std::string error;
  std::vector<qortest::FlvTag> main, mainMedia, tail, silent;
};

const Streams& Media() {
  static const Streams* streams = [] {
    auto* m = new Streams;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qortest-rtmp-faults-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
      m->error = "no folder";
      return m;
    }
    const std::string main = dir + "/main.flv", tail = dir + "/tail.flv", silent = dir + "/silent.flv";
    if (!qortest::MakeTestFlv(main, kWidth, 240, 3) || !qortest::MakeTestFlv(tail, kTailWidth, 120, 2) ||
        !qortest::MakeTestFlv(silent, kWidth, 240, 3, false)) {
      m->error = "ffmpeg failed";
      return m;
    }
    if (!qortest::ReadFlvTags(main, &m->main, &m->error) || !qortest::ReadFlvTags(tail, &m->tail, &m->error) ||
        !qortest::ReadFlvTags(silent, &m->silent, &m->error)) {
      return m;
    }
    for (const std::string& f : {main, tail, silent}) std::remove(f.c_str());
    rmdir(dir.c_str());
    for (const auto& t : m->main) {
      if (!IsHeader(t)) m->mainMedia.push_back(t);
    }
    m->ok = VideoFrames(m->main) > 0 && VideoFrames(m->tail) > 0 && !m->mainMedia.empty();
    if (!m->ok) m->error = "no media in the streams";
    return m;
  }();
  return *streams;
}

struct Picture {
  int width;
  uint32_t timestamp;
  Clock::time_point at;
};

struct Report {
  int state;
  int code;
  int failures;  // the player's count of pull failures then
  Clock::time_point at;
};

// A player as the media core drives it: 10 ms audio pulls at 48 kHz stereo
// on an output thread, which counts the blocks that carry the 1 kHz tone.
class PulledPlayer {
 public:
  PulledPlayer() {
    MorvaRtmplayer::SetTimingsForTesting(0, kTimeoutMs);
    player_ = std::make_unique<MorvaRtmplayer>(51);
    MorvaRtmplayer::SetTimingsForTesting(0, 0);
    morva_media_kit::MorvaPlayCallbacks callbacks;
    callbacks.onFrame = [this](morva_media_kit::VideoFrame& frame) {
      std::lock_guard<std::mutex> guard(lock_);
      pictures_.push_back({frame.width(), static_cast<uint32_t>(frame.timestamp()), Clock::now()});
    };
    callbacks.onState = [this](int state, int code, const char*) {
      std::lock_guard<std::mutex> guard(lock_);
      reports_.push_back({state, code, player_->failureCount(), Clock::now()});
    };
    // Told on the output thread, within the pull of the block it times.
    callbacks.onSyncTime = [this](uint64_t sync) { sync_ = sync; };
    player_->SetCallbacks(callbacks);
  }
  ~PulledPlayer() { Stop(); }

  void Start(const std::string& url) {
    player_->Start(url.c_str(), 0, false);
    output_ = std::thread([this] {
      std::vector<int16_t> block(960), mono(480);
      // A device's rate whatever the load: a sleep after each pull fell
      // behind real time on a slow build, and the pictures queued behind
      // the sound.
      auto next = Clock::now();
      while (!stop_) {
        const int n = player_->Get10msAudioData(reinterpret_cast<uint8_t*>(block.data()), 48000, 2);
        if (n > 0) {
          for (size_t i = 0; i < mono.size(); ++i) mono[i] = block[2 * i];
          const bool tone = playertest::Rms(mono, 1, 0) > 300 && tonetest::ToneShare(mono, 48000, 1000) > 0.5;
          if (tone && countTone_) {
            ++toneBlocks_;
            const uint64_t sync = sync_.load();
            if (firstToneSync_ == 0) firstToneSync_ = sync;
            if (lastToneSync_ != 0 && sync > lastToneSync_) {
              toneGap_ = std::max<uint64_t>(toneGap_, sync - lastToneSync_);
            }
            lastToneSync_ = sync;
          }
        }
        next += milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (output_.joinable()) output_.join();
    if (player_) player_->Stop();
  }
  std::vector<Picture> Pictures() {
    std::lock_guard<std::mutex> guard(lock_);
    return pictures_;
  }
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> guard(lock_);
    return reports_;
  }
  bool HasPicture(int width) {
    for (const Picture& p : Pictures()) {
      if (p.width == width) return true;
    }
    return false;
  }
  // Tone blocks pulled from now on are counted.
  void CountToneFromNow() { countTone_ = true; }
  int toneBlocks() const { return toneBlocks_.load(); }
  // The stream's sync time of the first and the last tone block counted
  // (0 before one), for streams whose metadata carries one.
  uint64_t firstToneSync() const { return firstToneSync_.load(); }
  uint64_t lastToneSync() const { return lastToneSync_.load(); }
  // The longest step of sync time between two tone blocks.
  uint64_t toneGap() const { return toneGap_.load(); }
  MorvaRtmplayer& player() { return *player_; }

 private:
  std::mutex lock_;
  std::vector<Picture> pictures_;
  std::vector<Report> reports_;
  std::unique_ptr<MorvaRtmplayer> player_;
  std::atomic<bool> stop_{false}, countTone_{false};
  std::atomic<int> toneBlocks_{0};
  std::atomic<uint64_t> sync_{0}, firstToneSync_{0}, lastToneSync_{0}, toneGap_{0};
  std::thread output_;
};

class LyingClockTest : public ::testing::TestWithParam<qortest::LyingClock> {};

// Six seconds of the main stream under the lie, then the tail with true
// stamps: every picture of the lying part comes before the tail's first.
TEST_P(LyingClockTest, PicturesPlayOnAndTheClockIsReBasedPerBreak) {
  const Streams& m = Media();
  ASSERT_TRUE(m.ok) << m.error;
  const qortest::LyingClock& lie = GetParam();
  constexpr int kLoops = 2;
  std::atomic<int64_t> firstSentNs{0};
  std::atomic<size_t> lyingTags{0};
  const size_t frames = VideoFrames(m.main) * kLoops;
  // Outlives the server, whose script waits on what it shows.
  PulledPlayer player;
  auto lyingShown = [&] {
    size_t n = 0;
    for (const Picture& p : player.Pictures()) n += p.width == kWidth;
    return n;
  };
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (s.index() != 0 || !s.Accept()) return;
    firstSentNs = Clock::now().time_since_epoch().count();
    size_t index = 0;
    uint32_t base = qortest::kLyingStreamBaseMs;
    for (int loop = 0; loop < kLoops; ++loop, base += 3000) {
      if (!qortest::SendLying(s, loop == 0 ? m.main : m.mainMedia, base, lie, &index)) return;
    }
    lyingTags = index;
    // The tail's new sequence header drops what is queued and never shown:
    // it waits for the lying part to be played, however slowly this machine
    // decodes (a generous guard ends the wait for a player that does not).
    const auto guard = Clock::now() + std::chrono::seconds(60);
    while (lyingShown() * 10 < frames * 9 && Clock::now() < guard) {
      if (!s.Wait(milliseconds(10))) return;
    }
    const qortest::LyingClock truth{"truth", [](size_t, uint32_t t) { return t; }};
    for (int i = 0; i < 20; ++i, base += 2000) {
      if (!qortest::SendLying(s, m.tail, base, truth, &index)) return;
    }
  });
  playertest::LogCapture log(morva_rtc::LS_WARNING);
  player.Start(server.Url());
  ASSERT_TRUE(playertest::WaitFor([&] { return player.HasPicture(kTailWidth); }))
      << lie.name << ": the tail never played";
  const uint64_t breaks = player.player().puller()->discontinuities();
  const int failures = player.player().failureCount();
  player.Stop();

  std::vector<Picture> lying;
  for (const Picture& p : player.Pictures()) {
    if (p.width == kWidth) lying.push_back(p);
  }
  ASSERT_FALSE(lying.empty()) << lie.name << ": no picture of the lying part";
  // The pictures' (re-based) stamps run forward without a hole of 2 s.
  uint32_t largestStep = 0;
  bool forward = true;
  int64_t largestGapMs = 0;
  for (size_t i = 1; i < lying.size(); ++i) {
    forward &= lying[i].timestamp >= lying[i - 1].timestamp;
    largestStep = std::max(largestStep, lying[i].timestamp - lying[i - 1].timestamp);
    largestGapMs = std::max<int64_t>(
        largestGapMs, std::chrono::duration_cast<milliseconds>(lying[i].at - lying[i - 1].at).count());
  }
  const int64_t firstMs =
      std::chrono::duration_cast<milliseconds>(lying.front().at.time_since_epoch()).count() -
      std::chrono::duration_cast<milliseconds>(Clock::duration(firstSentNs.load())).count();
  std::printf("[clock] %s: %zu of %zu pictures, first %lld ms after the first tag, largest gap %lld ms, "
              "%llu breaks re-based over %zu tags\n",
              lie.name.c_str(), lying.size(), frames, static_cast<long long>(firstMs),
              static_cast<long long>(largestGapMs), static_cast<unsigned long long>(breaks), lyingTags.load());
  EXPECT_EQ(0, failures) << lie.name;
  EXPECT_GE(lying.size() * 10, frames * 9) << lie.name;
  EXPECT_TRUE(forward) << lie.name;
  EXPECT_LT(largestStep, 2000u) << lie.name;
  EXPECT_GE(breaks, lie.breaksTheClock ? 1u : 0u) << lie.name;
  // At most a break per lying tag and one back to the truth after it, and
  // one as the tail begins.
  EXPECT_LE(breaks, 2 * lyingTags.load() + 2) << lie.name;
  EXPECT_EQ(0, log.Count("the queued packets go")) << lie.name << ": the buffer restarted";
}

INSTANTIATE_TEST_SUITE_P(Rtmp, LyingClockTest, ::testing::ValuesIn(qortest::LyingClocks()),
                         qortest::LyingClockNamer());

// Every connection stalls: the application hears 1004 from the first.
class StallTest : public ::testing::TestWithParam<qortest::HostileCase> {};

TEST_P(StallTest, TheFirstStallIsToldToTheApplication) {
  const qortest::HostileCase& c = GetParam();
  std::atomic<int64_t> hostileNs{0};
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    c.script(s, [&] {
      int64_t none = 0;
      hostileNs.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    });
  });
  PulledPlayer player;
  player.Start(server.Url());
  ASSERT_TRUE(playertest::WaitFor([&] { return !player.Reports().empty(); })) << c.name;
  const Report first = player.Reports().front();
  player.Stop();
  const int64_t ms = std::chrono::duration_cast<milliseconds>(first.at.time_since_epoch() -
                                                               Clock::duration(hostileNs.load()))
                         .count();
  std::printf("[stall] %s: the application told %d after %lld ms (read time-out %d ms), at failure %d\n",
              c.name.c_str(), first.code, static_cast<long long>(ms), kTimeoutMs, first.failures);
  EXPECT_NE(0, hostileNs.load()) << c.name;
  EXPECT_EQ(morva_media_kit::kMorvaPlayerError, first.state) << c.name;
  EXPECT_EQ(ERROR_SOCKET_TIMEOUT, first.code) << c.name;
  // Told at the first failure, so within one read time-out of the stall.
  EXPECT_EQ(1, first.failures) << c.name;
}

std::vector<qortest::HostileCase> TimeOutStalls() {
  std::vector<qortest::HostileCase> out;
  for (const qortest::HostileCase& c : qortest::HostileRtmpCases()) {
    if (c.kind == qortest::HostileCase::kStall && c.error == ERROR_SOCKET_TIMEOUT) out.push_back(c);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rtmp, StallTest, ::testing::ValuesIn(TimeOutStalls()), qortest::HostileCaseNamer());

TEST(RtmpStreamFaultsTest, AStreamWithoutAudioIsReported) {
  const Streams& m = Media();
  ASSERT_TRUE(m.ok) << m.error;
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (!s.Accept() || !s.SendTags(m.silent, 0, true)) return;
    for (uint32_t base = 3000; base < 120 * 1000 && s.SendTags(m.silent, base, true); base += 3000) {
    }
  });
  PulledPlayer player;
  player.Start(server.Url());
  ASSERT_TRUE(playertest::WaitFor([&] { return !player.Reports().empty(); }));
  const Report first = player.Reports().front();
  player.Stop();
  EXPECT_EQ(morva_media_kit::kMorvaPlayerError, first.state);
  EXPECT_EQ(2002016, first.code);
  EXPECT_EQ(0, first.failures);
}

// The main stream, 600 AAC configurations no decoder takes, a good one,
// and the stream again: the tone comes back.
TEST(RtmpStreamFaultsTest, TheToneComesBackAfterBadAacConfigurations) {
  const Streams& m = Media();
  ASSERT_TRUE(m.ok) << m.error;
  std::string goodConfig;
  for (const auto& t : m.main) {
    if (t.type == 8 && IsHeader(t)) goodConfig = t.data;
  }
  ASSERT_FALSE(goodConfig.empty());
  std::atomic<bool> badSent{false};
  qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
    if (s.index() != 0 || !s.Accept() || !s.SendTags(m.main, 0, true)) return;
    const std::string bad("\xAF\x00\xFF\xF8", 4);  // object type 31, frequency 15, 15 channels
    for (int i = 0; i < 600; ++i) {
      if (!s.Send(8, 3000, bad)) return;
    }
    if (!s.Send(8, 3000, goodConfig)) return;
    badSent = true;
    for (uint32_t base = 3000; base < 120 * 1000 && s.SendTags(m.mainMedia, base, true); base += 3000) {
    }
  });
  PulledPlayer player;
  player.Start(server.Url());
  ASSERT_TRUE(playertest::WaitFor([&] { return badSent.load(); }));
  player.CountToneFromNow();
  // A second of the tone after what was cached before.
  const bool back = playertest::WaitFor([&] { return player.toneBlocks() >= 100; }, std::chrono::seconds(60));
  player.Stop();
  std::printf("[aac] %d blocks of 10 ms with the tone after the bad configurations\n", player.toneBlocks());
  EXPECT_TRUE(back) << "the tone did not come back";
}

// A stream that opens with another AAC configuration and 20 frames of it,
// then goes on with its own, twice: the tone is heard, "playing" is told
// once, and a configuration whose frames decode to nothing is told once on
// the state channel (never silence alone).
TEST(RtmpStreamFaultsTest, TheToneIsHeardAfterAnotherAacConfiguration) {
  // The stream's own configuration: AAC-LC, 44.1 kHz, stereo.
  qortest::TempDir dir;
  const std::string flv = dir / "stereo.flv";
  ASSERT_TRUE(WriteStereoToneFlv(flv));
  Streams stereo;
  ASSERT_TRUE(qortest::ReadFlvTags(flv, &stereo.main, &stereo.error)) << stereo.error;
  for (const auto& t : stereo.main) {
    if (!IsHeader(t)) stereo.mainMedia.push_back(t);
  }
  const Streams& m = stereo;
  struct Case {
    const char* name;
    std::string config;  // AudioSpecificConfig: object type, frequency index, channel configuration
    bool told;           // its frames decode to nothing (FAAD2 takes the last case's as noise)
  } cases[] = {
      {"AAC Main, 96 kHz, mono", std::string("\x08\x08", 2), true},
      {"HE-AAC v2, 48 kHz, 7 channels", std::string("\xE9\xB8", 2), true},
      {"SBR, 7350 Hz, 8 channels", std::string("\x2E\x40", 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> otherSent{false};
    qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
      if (s.index() != 0 || !s.Accept()) return;
      // Two rounds of the other configuration and the stream's own.
      std::mt19937 random(3);
      uint32_t base = 0;
      for (int round = 0; round < 2; ++round) {
        if (!s.Send(8, base, std::string("\xAF\x00", 2) + c.config)) return;
        for (uint32_t i = 0; i < 20; ++i) {
          std::string frame("\xAF\x01", 2);
          for (int b = 0; b < 200; ++b) frame.push_back(static_cast<char>(random() & 0xFF));
          if (!s.Send(8, base + i * 23, frame)) return;
        }
        if (!s.SendTags(m.main, base + 500, true)) return;
        base += 3500;
      }
      otherSent = true;
      for (; base < 120 * 1000 && s.SendTags(m.mainMedia, base, true); base += 3000) {
      }
    });
    PulledPlayer player;
    player.Start(server.Url());
    ASSERT_TRUE(playertest::WaitFor([&] { return otherSent.load(); }));
    player.CountToneFromNow();
    const bool heard = playertest::WaitFor([&] { return player.toneBlocks() >= 100; }, std::chrono::seconds(60));
    const std::vector<Report> reports = player.Reports();
    player.Stop();
    int errors = 0, playing = 0, aacErrors = 0;
    for (const Report& r : reports) {
      errors += r.state == morva_media_kit::kMorvaPlayerError;
      aacErrors += r.state == morva_media_kit::kMorvaPlayerError && r.code == 2002013;
      playing += r.state == morva_media_kit::kMorvaPlayerPlaying;
    }
    std::printf("[aac] %s first: %d blocks of 10 ms with the tone, %d error reports, %d playing reports\n", c.name,
                player.toneBlocks(), errors, playing);
    EXPECT_TRUE(otherSent.load());
    EXPECT_TRUE(heard) << "the tone was not heard";
    EXPECT_EQ(1, playing);
    // Told once, for both rounds.
    EXPECT_EQ(c.told ? 1 : 0, errors);
    EXPECT_EQ(errors, aacErrors);
  }
}

}  // namespace

namespace {

// An FLV AAC frame tag of `size` random bytes (0: 1 to 1500 of them).
std::string RandomAacFrame(std::mt19937& random, size_t size = 0) {
  std::string frame("\xAF\x01", 2);
  const size_t n = size != 0 ? size : 1 + random() % 1500;
  for (size_t b = 0; b < n; ++b) frame.push_back(static_cast<char>(random() & 0xFF));
  return frame;
}

// The 10 ms blocks of a 48 kHz stereo recording that carry the 1 kHz tone.
int ToneBlocks(const std::vector<int16_t>& samples) {
  int blocks = 0;
  std::vector<int16_t> mono(480);
  for (size_t at = 0; at + 960 <= samples.size(); at += 960) {
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = samples[at + 2 * i];
    blocks += playertest::Rms(mono, 1, 0) > 300 && tonetest::ToneShare(mono, 48000, 1000) > 0.5;
  }
  return blocks;
}

}  // namespace

// The minimal case as an application meets it, through MorvaPlayer, its
// media core, the kit's audio output and a speaker: another AAC
// configuration with 20 frames of it, then the stream's own AAC-LC
// 44.1 kHz stereo with 20 random frames and then 20 frames of its tone,
// twice, and the stream going on; also with the other configuration coming
// mid-stream, after the tone played. The tone reaches the speaker and
// "playing" is told.
TEST(RtmpStreamFaultsTest, TheToneReachesTheSpeakerAfterAnotherAacConfiguration) {
  qortest::TempDir dir;
  const std::string flv = dir / "stereo.flv";
  ASSERT_TRUE(WriteStereoToneFlv(flv));
  std::vector<qortest::FlvTag> own, ownMedia;
  std::string error;
  ASSERT_TRUE(qortest::ReadFlvTags(flv, &own, &error)) << error;
  for (const auto& t : own) {
    if (!IsHeader(t)) ownMedia.push_back(t);
  }
  struct Case {
    const char* name;
    std::string config;
    bool midStream;
  } cases[] = {
      {"AAC Main, 96 kHz, mono", std::string("\x08\x08", 2), false},
      {"HE-AAC v2, 48 kHz, 7 channels", std::string("\xE9\xB8", 2), false},
      {"SBR, 7350 Hz, 8 channels", std::string("\x2E\x40", 2), false},
      {"AAC Main, 96 kHz, mono, mid-stream", std::string("\x08\x08", 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devices::AudioDevice speaker;
    speaker.name = "aac speaker";
    speaker.guid = "aac-speaker";
    speaker.file = dir / "speaker.wav";
    speaker.sampleRate = 48000;
    speaker.channels = 2;
    devices::SetSpeakers({speaker});
    std::atomic<bool> otherSent{false};
    std::atomic<int> ownSentAfter{0};
    qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
      if (s.index() != 0 || !s.Accept()) return;
      std::mt19937 random(3);
      uint32_t base = 0;
      if (c.midStream) {
        if (!s.SendTags(own, base, true)) return;
        base += 3000;
      }
      for (int round = 0; round < 2; ++round) {
        if (!s.Send(8, base, std::string("\xAF\x00", 2) + c.config)) return;
        for (uint32_t i = 0; i < 20; ++i) {
          std::string frame("\xAF\x01", 2);
          for (int b = 0; b < 200; ++b) frame.push_back(static_cast<char>(random() & 0xFF));
          if (!s.Send(8, base + i * 23, frame)) return;
        }
        base += 20 * 23;
        // The stream's own configuration, 20 random frames of 1 to 1500
        // bytes under it, then its video and 20 frames of its tone.
        std::vector<qortest::FlvTag> headers, part;
        int frames = 0;
        for (const auto& t : own) {
          if (t.type == 8 && !IsHeader(t) && ++frames > 20) break;
          (IsHeader(t) ? headers : part).push_back(t);
        }
        if (!s.SendTags(headers, base, false)) return;
        for (uint32_t i = 0; i < 20; ++i) {
          if (!s.Send(8, base + i * 23, RandomAacFrame(random))) return;
        }
        base += 20 * 23;
        if (!s.SendTags(part, base, true)) return;
        base += part.back().timestamp + 23;
      }
      otherSent = true;
      for (; base < 120 * 1000; base += 3000) {
        if (!s.SendTags(ownMedia, base, true)) return;
        ++ownSentAfter;
      }
    });
    std::mutex lock;
    int playing = 0, errors = 0, aacErrors = 0;
    std::atomic<int> pictures{0};
    morva_media_kit::MorvaPlayerCallback callback;
    callback.videoFrameCallback = [&](morva_media_kit::MorvaVideoFrame&, void*) { ++pictures; };
    callback.stateCallback = [&](morva_media_kit::MorvaPlayerState state, int code, const char*, void*) {
      std::lock_guard<std::mutex> g(lock);
      playing += state == morva_media_kit::kMorvaPlayerPlaying;
      errors += state == morva_media_kit::kMorvaPlayerError;
      aacErrors += state == morva_media_kit::kMorvaPlayerError && code == 2002013;
    };
    {
      morva_media_kit::MorvaPlayer player(nullptr);
      player.SetPlayerCallback(&callback);
      ASSERT_EQ(0, player.Start(server.Url().c_str(), 0, false));
      // Two loops of the stream's own media after the other configuration.
      EXPECT_TRUE(playertest::WaitFor([&] { return ownSentAfter.load() >= 2; }));
      player.Stop();
    }
    morva_media_kit::MorvaAudioManager::ReleaseInstance();
    devices::SetSpeakers({});
    devices::WavData wav;
    ASSERT_TRUE(devices::ReadWav(speaker.file, &wav));
    ASSERT_EQ(2, wav.channels);
    const int tone = ToneBlocks(wav.samples);
    std::lock_guard<std::mutex> g(lock);
    std::printf("[aac speaker] %s: %d blocks of 10 ms with the tone at the speaker (%zu in all), %d pictures, %d "
                "playing, %d error reports (%d for the aac configuration)\n",
                c.name, tone, wav.samples.size() / 960, pictures.load(), playing, errors, aacErrors);
    EXPECT_TRUE(otherSent.load());
    // Most of the 6 s of the stream's own tone after it.
    EXPECT_GE(tone, 300);
    EXPECT_GE(playing, 1);
    EXPECT_GT(pictures.load(), 0);
  }
}

namespace {

// Runs of AAC configurations whose frames are noise, then the stream's own
// (AAC-LC, 44.1 kHz, stereo) and its tone: the tone is heard within a
// second of stream time of its first frame, "playing" is told, and the
// tone plays on without a break for 8 s of the stream. Stream time is the
// sync time of the stream's metadata on each block pulled; the first row,
// the stream alone, is the same path's own figure.
TEST(RtmpStreamFaultsTest, TheToneIsHeardWithinASecondOfItsFirstFrameAfterAnyRunOfAacConfigurations) {
  qortest::TempDir dir;
  const std::string flv = dir / "stereo.flv";
  ASSERT_TRUE(WriteStereoToneFlv(flv));
  std::vector<qortest::FlvTag> own, metadata, headers, media;
  std::string error;
  ASSERT_TRUE(qortest::ReadFlvTags(flv, &own, &error)) << error;
  constexpr uint64_t kSync = 1000000;
  ASSERT_TRUE(qortest::AddSyncTimestamp(&own, static_cast<double>(kSync)));
  uint32_t firstTone = 0;
  bool toneFound = false;
  for (const auto& t : own) {
    (t.type == 18 ? metadata : IsHeader(t) ? headers : media).push_back(t);
    if (t.type == 8 && !IsHeader(t) && !toneFound) {
      firstTone = t.timestamp;
      toneFound = true;
    }
  }
  ASSERT_TRUE(toneFound && !metadata.empty());
  std::string ownConfig;
  for (const auto& t : headers) {
    if (t.type == 8) ownConfig = t.data;
  }
  ASSERT_FALSE(ownConfig.empty());
  constexpr uint32_t kLoopMs = 3000;
  constexpr uint64_t kHeardMs = 8000;
  struct Case {
    const char* name;
    int rounds;  // of random configurations and their frames
  } cases[] = {
      {"the stream alone", 0},
      {"AAC Main 96 kHz mono and 20 random frames, its own AAC-LC 44.1 kHz stereo and 20 random frames", 1},
      {"600 rounds of a random configuration and the stream's own, each with random frames", 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<uint32_t> toneAt{0};
    std::atomic<bool> toneSent{false};
    qortest::ScriptedRtmpServer server([&](qortest::RtmpScriptSession& s) {
      if (s.index() != 0) return s.AwaitClose();
      if (!s.Accept() || !s.SendTags(metadata, 0, false)) return;
      std::mt19937 random(3);
      uint32_t base = 0;
      if (c.rounds == 1) {
        if (!s.Send(8, base, std::string("\xAF\x00\x08\x08", 4))) return;
        for (uint32_t i = 0; i < 20; ++i) {
          if (!s.Send(8, base + i * 23, RandomAacFrame(random, 200))) return;
        }
        base += 20 * 23;
      } else {
        // Each round a random configuration and the stream's own, each
        // with random frames.
        for (int r = 0; r < c.rounds; ++r) {
          std::string config("\xAF\x00", 2);
          config.push_back(static_cast<char>(random() & 0xFF));
          config.push_back(static_cast<char>(random() & 0xFF));
          for (const std::string& record : {config, ownConfig}) {
            if (!s.Send(8, base, record)) return;
            for (int i = 0; i < 3; ++i) {
              if (!s.Send(8, base, RandomAacFrame(random))) return;
            }
          }
        }
      }
      if (!s.SendTags(headers, base, false)) return;
      if (c.rounds == 1) {
        for (uint32_t i = 0; i < 20; ++i) {
          if (!s.Send(8, base + i * 23, RandomAacFrame(random))) return;
        }
        base += 20 * 23;
      }
      toneAt = base + firstTone;
      toneSent = true;
      for (; base < 120 * 1000; base += kLoopMs) {
        if (!s.SendTags(media, base, true)) return;
      }
    });
    PulledPlayer player;
    player.CountToneFromNow();
    player.Start(server.Url());
    // Until 8 s of the tone's stream time were heard (or a generous limit).
    playertest::WaitFor(
        [&] { return toneSent.load() && player.lastToneSync() >= kSync + toneAt.load() + kHeardMs; },
        std::chrono::seconds(90));
    const std::vector<Report> reports = player.Reports();
    player.Stop();
    int playing = 0;
    for (const Report& r : reports) playing += r.state == morva_media_kit::kMorvaPlayerPlaying;
    const uint64_t first = player.firstToneSync(), last = player.lastToneSync();
    const int64_t heardAfter = first == 0 ? -1 : static_cast<int64_t>(first - (kSync + toneAt.load()));
    std::printf("[aac runs] %s: the tone heard %lld ms of stream time after its first frame, then %lld ms of the "
                "stream with it in %d blocks of 10 ms, its longest break %llu ms; %d playing\n",
                c.name, static_cast<long long>(heardAfter), static_cast<long long>(first == 0 ? 0 : last - first),
                player.toneBlocks(), static_cast<unsigned long long>(player.toneGap()), playing);
    EXPECT_GE(heardAfter, 0);
    EXPECT_LE(heardAfter, 1000);
    EXPECT_GE(last, kSync + toneAt.load() + kHeardMs);
    EXPECT_LE(player.toneGap(), 250u);
    EXPECT_EQ(1, playing);
  }
}

}  // namespace
