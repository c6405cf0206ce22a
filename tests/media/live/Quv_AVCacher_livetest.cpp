// The AV cacher on an injected live clock, stepped by hand: chunk cutting,
// the clock base, prebuffering, release of video units, rebuffering waits,
// the audio the device pulls, and frames too large for the PCM buffer.
#include "Quv_AVCacher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>

#include "LiveClock.h"
#include "LiveSupport.h"
#include "MediaTrace.h"
#include "qortest_temp_dir.h"

namespace {

using mediatest::HookLines;
using vantor_rtc::Quv_AVCacher;

struct Sink : vantor_rtc::Quv_ReceiverCallback {
  void onAvcDataComing(const uint8_t* data, int size, uint32_t timestamp) override {
    std::lock_guard<std::mutex> guard(lock);
    units.emplace_back(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)), timestamp);
    if (cacher != nullptr) late.push_back(cacher->releasedLateMs());
  }
  void on10MsecPcmDataComing(const uint8_t*, int, int, int, int) override {}
  size_t count() {
    std::lock_guard<std::mutex> guard(lock);
    return units.size();
  }
  std::mutex lock;
  std::vector<std::pair<std::string, uint32_t>> units;
  const vantor_rtc::Quv_AVCacher* cacher = nullptr;  // when set, each unit's releasedLateMs
  std::vector<int32_t> late;
};

class AVCacher : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    now_ = 100000;
    vantor_rtc::setLiveClockForTest(&now_);
    cacher_.setReceiverCallback(&sink_);
    cacher_.runWithoutThreadForTest();
  }
  void TearDown() override {
    vantor_rtc::setLiveClockForTest(nullptr);
    mediatest::ResetEngine();
  }
  void Step(uint32_t ms = 10) {
    now_ += ms;
    cacher_.playProcess();
  }
  // Audio frames of a stereo 44.1 kHz tone whose chunks carry `timestamp`.
  void Audio(uint32_t timestamp, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      const std::string f = tone_.NextFrame();
      cacher_.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), timestamp);
    }
  }
  // Pulls chunks as the device does until the audio span is at most 250 ms.
  void Drain() {
    int16_t out[480];
    uint32_t n = 0;
    while (true) {
      const auto ts = cacher_.audioTimestamps();
      if (ts.empty() || ts.back() - ts.front() <= 250) break;
      cacher_.NeedMorePlayData(480, 1, 48000, out, n);
    }
  }
  qortest::TempDir dir_;
  std::atomic<uint32_t> now_{0};
  livetest::ToneSource tone_{1000, 2, 44100};
  Sink sink_;
  Quv_AVCacher cacher_;
};

TEST_F(AVCacher, StereoChunksClockBaseAndPrebuffering) {
  Audio(0);  // sets the decoder up and is heard too
  EXPECT_EQ(1764, cacher_.chunkSize());
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "create new faac decode handler"));
  // Audio alone at its pace: spans below 500 ms leave the clock stopped;
  // the chunk that makes it 500 ms starts it.
  uint32_t ts = 0;
  uint32_t span = 0;
  while (cacher_.clockBase() == 0) {
    ASSERT_LT(span, Quv_AVCacher::kClockStartSpanMs);
    Audio(ts);
    ts += 100;
    const auto all = cacher_.audioTimestamps();
    if (!all.empty()) span = all.back() - all.front();
    if (cacher_.clockBase() == 0) {
      Step(100);
      EXPECT_EQ(Quv_AVCacher::kPrebuffering, cacher_.state());
    }
  }
  EXPECT_EQ(Quv_AVCacher::kClockStartSpanMs, span);
  EXPECT_EQ(now_.load(), cacher_.clockBase());
  // Playing starts 250 ms after the clock base, the span being over 250 ms.
  Step(249);
  EXPECT_EQ(Quv_AVCacher::kPrebuffering, cacher_.state());
  Step(1);
  EXPECT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
}

// Pictures start the clock; playing starts on as much audio as its
// arrival's jitter needs: at its pace half a second (the tone heard well
// within a second of its first frame); in bursts of 200 ms more; in bursts
// of 800 ms a second. No burst then runs the queue down to a rebuffering
// (as it would from a quarter or half a second).
TEST_F(AVCacher, PlayingStartsOnWhatTheAudiosJitterNeeds) {
  struct Case {
    const char* name;
    uint32_t burstMs;  // the audio frames of each such span come at its end
    uint32_t startSpanFrom, startSpanTo;
  } cases[] = {
      {"at its pace", 0, Quv_AVCacher::kMinStartSpanMs, Quv_AVCacher::kMinStartSpanMs + 23},
      {"in bursts of 200 ms", 200, 250 + 2 * (200 - 23) - 23, 250 + 2 * 200 + 200},
      {"in bursts of 800 ms", 800, Quv_AVCacher::kMaxStartSpanMs, Quv_AVCacher::kMaxStartSpanMs + 800},
  };
  const std::string unit("\x41pic", 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quv_AVCacher cacher;
    cacher.runWithoutThreadForTest();
    livetest::ToneSource tone(1000, 2, 44100);
    uint32_t nextAudio = 0, nextVideo = 0, startSpan = 0, heardAt = 0;
    bool rebuffered = false;
    int16_t out[960];
    for (uint32_t t = 0; t < 10000; t += 10) {
      while (nextVideo <= t) {
        cacher.pushVideoUnit(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()), nextVideo);
        nextVideo += 40;
      }
      const uint32_t due = c.burstMs == 0 ? t : t / c.burstMs * c.burstMs;
      while (nextAudio + (c.burstMs == 0 ? 0 : 1) <= due) {
        const std::string f = tone.NextFrame();
        cacher.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), nextAudio);
        nextAudio += 23;
      }
      now_ += 10;
      const int before = cacher.state();
      cacher.playProcess();
      if (before == Quv_AVCacher::kPrebuffering && cacher.state() == Quv_AVCacher::kPlaying) {
        const auto ts = cacher.audioTimestamps();
        startSpan = ts.back() - ts.front();
      }
      if (cacher.state() == Quv_AVCacher::kRebuffering) rebuffered = true;
      uint32_t n = 0;
      cacher.NeedMorePlayData(480, 2, 48000, out, n);
      if (heardAt == 0 && n > 0 && std::abs(out[100]) + std::abs(out[101]) > 0) heardAt = t;
    }
    std::printf("[start] %s: playing started on %u ms of audio, the tone heard at %u ms\n", c.name, startSpan,
                heardAt);
    EXPECT_GE(startSpan, c.startSpanFrom);
    EXPECT_LE(startSpan, c.startSpanTo);
    ASSERT_NE(0u, heardAt);
    if (c.burstMs == 0) {
      EXPECT_LE(heardAt, 1000u);
    }
    EXPECT_FALSE(rebuffered);
  }
}

// Sound that started alone waits once for pictures that first come
// stamped behind what it played, at most the gap and kPictureWaitMaxMs:
// beside the same path without the wait. The sound of each row is at its
// pace from the first frame on; the pictures travel `behindMs` behind it
// on the wire, stamped `lieMs` behind their time, from stamp `fromMs`;
// where `pause` says, they pause 2 s from stamp 6,000 ms and come again
// stamped twice as far behind.
TEST_F(AVCacher, SoundWaitsOnceForPicturesThatFirstComeBehindIt) {
  struct Case {
    const char* name;
    bool pictures;
    uint32_t behindMs, lieMs, fromMs;
    bool pause;
    uint32_t holdFrom, holdTo;  // the one wait with the rule (none when 0)
    bool inStep;                // in step with the rule from second 6 on
  } cases[] = {
      {"sound alone throughout", false, 0, 0, 0, false, 0, 0, true},
      {"pictures 1.2 s behind their sound", true, 1200, 0, 0, false, 300, 1200, true},
      {"pictures 3 s behind their sound", true, 3000, 0, 0, false, 2000, Quv_AVCacher::kPictureWaitMaxMs, true},
      {"a video paused at the start, from its second 3", true, 0, 0, 3000, false, 0, 0, true},
      {"pictures 1.2 s behind, stamped 2 s behind that", true, 1200, 2000, 0, false, 2000,
       Quv_AVCacher::kPictureWaitMaxMs, true},
      {"pictures 1.2 s behind, stamped 60 s behind that, pausing 2 s and coming again 120 s behind", true, 1200,
       60000, 0, true, Quv_AVCacher::kPictureWaitMaxMs, Quv_AVCacher::kPictureWaitMaxMs, false},
  };
  constexpr uint32_t kBase = 200000, kRunMs = 12000;
  struct Timed : vantor_rtc::Quv_ReceiverCallback {
    explicit Timed(const std::atomic<uint32_t>& now) : clock(now) {}
    void onAvcDataComing(const uint8_t*, int, uint32_t timestamp) override {
      released.emplace_back(timestamp, clock.load());
    }
    void on10MsecPcmDataComing(const uint8_t*, int, int, int, int) override {}
    const std::atomic<uint32_t>& clock;
    std::vector<std::pair<uint32_t, uint32_t>> released;  // stamp, when
  };
  const std::string unit("\x41pic", 4);
  for (const Case& c : cases) {
    for (const bool rule : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (rule ? "" : ", without the wait"));
      const uint32_t start = now_;
      Timed sink(now_);
      Quv_AVCacher cacher;
      cacher.setReceiverCallback(&sink);
      if (!rule) cacher.setPictureWaitMaxForTest(0);
      cacher.runWithoutThreadForTest();
      livetest::ToneSource tone(1000, 2, 44100);
      uint32_t nextAudio = 0, nextVideo = c.fromMs, firstHeard = 0, quietFrom = 0, longest = 0, pushed = 0;
      int waits = 0;
      // When the sound first reached each stamp (a chunk carries its frame's).
      std::vector<std::pair<uint32_t, uint32_t>> heard;
      std::vector<int16_t> played;
      int16_t out[960];
      for (uint32_t t = 0; t < kRunMs; t += 10) {
        while (nextAudio <= t) {
          const std::string f = tone.NextFrame();
          cacher.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()),
                                 kBase + nextAudio);
          nextAudio += 23;
        }
        while (c.pictures && nextVideo + c.behindMs <= t) {
          if (!c.pause || nextVideo < 6000 || nextVideo >= 8000) {
            const uint32_t lie = c.pause && nextVideo >= 8000 ? 2 * c.lieMs : c.lieMs;
            cacher.pushVideoUnit(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()),
                                 kBase + nextVideo - lie);
            ++pushed;
          }
          nextVideo += 40;
        }
        now_ += 10;
        cacher.playProcess();
        const std::vector<uint32_t> before = cacher.audioTimestamps();
        uint32_t n = 0;
        cacher.NeedMorePlayData(480, 2, 48000, out, n);
        const bool took = !before.empty() && cacher.audioQueueLength() < before.size();
        if (took && (heard.empty() || before.front() > heard.back().first)) heard.emplace_back(before.front(), t);
        if (took && firstHeard == 0) firstHeard = t;
        if (took && t >= firstHeard + 200) played.insert(played.end(), out, out + 2 * n);
        if (firstHeard == 0 || t + 10 >= kRunMs) continue;
        if (!took && quietFrom == 0) quietFrom = t;
        if (took && quietFrom != 0) {
          ++waits;
          longest = std::max(longest, t - quietFrom);
          quietFrom = 0;
        }
      }
      // Picture released minus its stamp's sound, from second 6 of the stream.
      std::vector<int64_t> offsets;
      for (const auto& [stamp, at] : sink.released) {
        const auto sound = std::lower_bound(heard.begin(), heard.end(), std::make_pair(stamp, 0u));
        if (stamp >= kBase + 6000 && sound != heard.end()) offsets.push_back(int64_t{at - start} - sound->second);
      }
      std::sort(offsets.begin(), offsets.end());
      const int64_t offset = offsets.empty() ? 0 : offsets[offsets.size() / 2];
      std::printf("[first pictures] %s%s: sound from %u ms, %d waits of at most %u ms, %zu of %u pictures "
                  "released, picture minus sound %lld ms (%zu)\n",
                  c.name, rule ? "" : " (without the wait)", firstHeard, waits, longest, sink.released.size(), pushed,
                  static_cast<long long>(offset), offsets.size());
      // A stream of sound starts early whatever its pictures do.
      ASSERT_NE(0u, firstHeard);
      EXPECT_LE(firstHeard, 1000u);
      EXPECT_GT(livetest::ToneShare(played, 2, 48000, 1000), 0.8);
      if (rule && c.holdTo > 0) {
        EXPECT_EQ(1, waits);
        EXPECT_GE(longest, c.holdFrom);
        EXPECT_LE(longest, c.holdTo);
      } else {
        EXPECT_EQ(0, waits);
      }
      // The pictures keep coming out whatever their stamps say.
      EXPECT_GE(sink.released.size() + 30, pushed);
      if (!c.pictures) continue;
      if (c.inStep && (rule || c.holdTo == 0)) {
        EXPECT_FALSE(offsets.empty());
        EXPECT_LE(std::llabs(offset), 40);
      } else if (c.inStep) {
        // Without the wait the pictures stay behind their sound by about it.
        EXPECT_GE(offset, c.holdFrom);
      }
    }
  }
}

TEST_F(AVCacher, AFrameCutsWholeChunksAndKeepsTheRest) {
  Audio(0);
  Audio(0, 3);
  cacher_.setPcmFillForTest(1000);
  const size_t before = cacher_.audioQueueLength();
  Audio(7);
  EXPECT_EQ(before + 2, cacher_.audioQueueLength());
  EXPECT_EQ(1568, cacher_.pcmFill());
  const auto ts = cacher_.audioTimestamps();
  EXPECT_EQ(7u, ts[ts.size() - 1]);
  EXPECT_EQ(7u, ts[ts.size() - 2]);
}

TEST_F(AVCacher, DevicePullsTheToneWhilePlayingAndSilenceOtherwise) {
  Audio(0);
  for (uint32_t ts = 0; ts <= 1500; ts += 23) Audio(ts);
  int16_t out[480];
  uint32_t n = 0;
  // Prebuffering: 480 samples of silence.
  out[100] = 1234;
  EXPECT_EQ(0, cacher_.NeedMorePlayData(480, 1, 48000, out, n));
  EXPECT_EQ(480u, n);
  EXPECT_EQ(0, out[100]);
  Step(250);
  ASSERT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
  std::vector<int16_t> played;
  for (int i = 0; i < 40; ++i) {
    n = 0;
    cacher_.NeedMorePlayData(480, 1, 48000, out, n);
    ASSERT_EQ(480u, n);
    played.insert(played.end(), out, out + 480);
  }
  played.erase(played.begin(), played.begin() + 4800);
  EXPECT_GT(livetest::ToneShare(played, 1, 48000, 1000), 0.8);
  const auto lines = HookLines::Take();
  EXPECT_GE(HookLines::Count(lines, "Quv_AVCacher INFO] vantor_rtc::Quv_AVCacher::NeedMorePlayData , lst_audio_buffer_ size:"),
            40u);
}

TEST_F(AVCacher, UnderrunsWaitLongerEachTime) {
  Audio(0);
  uint32_t ts = 0;
  for (; ts <= 1100; ts += 23) Audio(ts);
  Step(250);
  ASSERT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
  std::vector<int> waits;
  for (int round = 0; round < 6; ++round) {
    Drain();
    Step();
    ASSERT_EQ(Quv_AVCacher::kRebuffering, cacher_.state()) << round;
    const int wait = cacher_.waitMs();
    waits.push_back(wait);
    // Refill to just below what ends the wait: the deadline moves on.
    if (cacher_.audioTimestamps().empty()) Audio(ts);
    const uint32_t first = cacher_.audioTimestamps().front();
    ts = first + static_cast<uint32_t>(wait) - 251;
    Audio(ts);
    Step(static_cast<uint32_t>(wait) - 10);
    EXPECT_EQ(Quv_AVCacher::kRebuffering, cacher_.state());
    Step(10);
    EXPECT_EQ(Quv_AVCacher::kRebuffering, cacher_.state()) << "span " << wait - 251;
    // Enough audio before the next deadline does not end the wait early.
    ts = first + static_cast<uint32_t>(wait) - 250;
    Audio(ts);
    Step(static_cast<uint32_t>(wait) - 10);
    EXPECT_EQ(Quv_AVCacher::kRebuffering, cacher_.state());
    Step(10);
    EXPECT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
  }
  EXPECT_EQ((std::vector<int>{1000, 2000, 4000, 8000, 8000, 8000}), waits);
}

// Sound queued under a lie that goes: a queue left too low to play on
// waits as long as what went would have played (the true sound after it
// keeps its time), within the floor and an underrun's wait, and the next
// underrun waits as long as it would have; a drop that leaves enough
// queued plays on. Beside the same path without the drop: 1 s, then 2 s.
TEST_F(AVCacher, ADropThatRunsTheQueueLowWaitsForWhatWent) {
  struct Case {
    const char* name;
    int lieFrames;     // of 23 ms, stamped 3 s ahead, behind 1.1 s of true
    bool playedTrue;   // the true sound before them played when they go
    int waitFrom, waitTo;  // the wait that follows, 0: none
  } cases[] = {
      {"no drop, an underrun", 0, true, 1000, 1000},
      {"half a second", 23, true, 520, 540},
      {"a tenth of a second", 4, true, 250, 250},
      {"2.3 s of it", 100, true, 1000, 1000},
      {"half a second, the true sound still queued", 23, false, 0, 0},
  };
  int16_t out[480];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quv_AVCacher cacher;
    cacher.runWithoutThreadForTest();
    livetest::ToneSource tone(1000, 2, 44100);
    auto audio = [&](uint32_t ts) {
      const std::string f = tone.NextFrame();
      cacher.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), ts);
    };
    auto step = [&](uint32_t ms) {
      now_ += ms;
      cacher.playProcess();
    };
    auto pull = [&] {
      uint32_t n = 0;
      cacher.NeedMorePlayData(480, 1, 48000, out, n);
    };
    uint32_t ts = 0;
    for (; ts <= 1100; ts += 23) audio(ts);
    step(250);
    ASSERT_EQ(Quv_AVCacher::kPlaying, cacher.state());
    for (int i = 0; i < c.lieFrames; ++i) audio(ts + 3000 + 23 * static_cast<uint32_t>(i));
    while (c.playedTrue && !cacher.audioTimestamps().empty() && cacher.audioTimestamps().front() < ts) pull();
    if (c.lieFrames > 0) cacher.dropAudioAfter(ts);
    EXPECT_EQ(c.lieFrames > 0, cacher.unheardAudioChunks() > 0);
    for (int i = 0; i < 3; ++i, ts += 23) audio(ts);
    step(10);
    if (c.waitTo == 0) {
      EXPECT_EQ(Quv_AVCacher::kPlaying, cacher.state());
      while (cacher.audioTimestamps().size() > 2) pull();
      step(10);
    }
    ASSERT_EQ(Quv_AVCacher::kRebuffering, cacher.state());
    const int wait = cacher.waitMs();
    if (c.waitTo == 0) {
      EXPECT_EQ(1000, wait) << "the first underrun's";
    } else {
      EXPECT_GE(wait, c.waitFrom);
      EXPECT_LE(wait, c.waitTo);
      if (c.lieFrames > 0) {
        EXPECT_EQ(std::clamp(static_cast<int>(cacher.unheardAudioChunks()) * 10, 250, 1000), wait);
      }
    }
    // The true sound at its pace plays again at the wait's end.
    for (uint32_t t = 0; t < static_cast<uint32_t>(wait); t += 23, ts += 23) {
      audio(ts);
      step(23);
    }
    step(10);
    ASSERT_EQ(Quv_AVCacher::kPlaying, cacher.state());
    while (cacher.audioTimestamps().size() > 2) pull();
    step(10);
    ASSERT_EQ(Quv_AVCacher::kRebuffering, cacher.state());
    EXPECT_EQ(c.lieFrames > 0 && c.playedTrue ? 1000 : 2000, cacher.waitMs()) << "the next underrun's";
  }
}

// The decoder overlaps each frame with the one before: after a lie's sound
// went, the next true frame is heard clean, not over the end of the lie's.
TEST_F(AVCacher, TheTrueSoundAfterADropIsNotHeardOverTheLie) {
  livetest::ToneSource truth(1000, 1, 44100), lie(3000, 1, 44100);
  auto push = [&](livetest::ToneSource& source, uint32_t ts) {
    const std::string f = source.NextFrame();
    cacher_.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), ts);
  };
  uint32_t ts = 0;
  for (; ts <= 1100; ts += 23) push(truth, ts);
  Step(250);
  ASSERT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
  for (uint32_t i = 0; i < 3; ++i) push(lie, ts + 3000 + 23 * i);
  cacher_.dropAudioAfter(ts);
  for (int i = 0; i < 10; ++i, ts += 23) push(truth, ts);
  double worst = 0;
  int16_t out[480];
  while (!cacher_.audioTimestamps().empty()) {
    uint32_t n = 0;
    cacher_.NeedMorePlayData(480, 1, 48000, out, n);
    worst = std::max(worst, livetest::ToneShare(std::vector<int16_t>(out, out + n), 1, 48000, 3000));
  }
  EXPECT_LT(worst, 0.2);
}

TEST_F(AVCacher, AtMostOneVideoUnitPerStep) {
  Audio(0);
  for (uint32_t ts = 0; ts <= 1100; ts += 23) Audio(ts);
  for (int i = 0; i < 3; ++i) cacher_.pushVideoUnit(reinterpret_cast<const uint8_t*>("\x65\x01"), 2, 0);
  Step(250);
  ASSERT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
  EXPECT_EQ(0u, sink_.count());
  Step();
  EXPECT_EQ(1u, sink_.count());
  Step();
  EXPECT_EQ(2u, sink_.count());
  // A unit past the audio clock waits for it.
  cacher_.pushVideoUnit(reinterpret_cast<const uint8_t*>("\x41\x01"), 2, 900);
  Step();
  Step();
  EXPECT_EQ(3u, sink_.count());
  int16_t out[480];
  uint32_t n;
  while (cacher_.audioTimestamps().front() < 900) cacher_.NeedMorePlayData(480, 1, 48000, out, n);
  cacher_.NeedMorePlayData(480, 1, 48000, out, n);
  Step();
  ASSERT_EQ(4u, sink_.count());
  EXPECT_EQ(900u, sink_.units[3].second);
}

TEST_F(AVCacher, VideoOnlyFollowsTheWallClockAndSkipsTheWait) {
  const uint32_t start = now_;
  for (uint32_t ts = 5000; ts <= 6200; ts += 100) cacher_.pushVideoUnit(reinterpret_cast<const uint8_t*>("\x41"), 1, ts);
  EXPECT_EQ(start, cacher_.clockBase());
  Step(999);
  EXPECT_EQ(Quv_AVCacher::kPrebuffering, cacher_.state());
  Step(1);
  EXPECT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
  // Released by the wall clock since the first unit: one per step.
  while (sink_.count() < 8) Step();
  for (const auto& unit : sink_.units) EXPECT_LE(unit.second - 5000, now_ - start);
  // Running low rebuffers for 1,000 ms; the clock base moves on by as much,
  // so the next unit is not early.
  while (cacher_.state() == Quv_AVCacher::kPlaying) Step();
  const size_t released = sink_.count();
  for (uint32_t ts = 6300; ts <= 7200; ts += 100) cacher_.pushVideoUnit(reinterpret_cast<const uint8_t*>("\x41"), 1, ts);
  const uint32_t base = cacher_.clockBase();
  Step(1000);
  EXPECT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
  EXPECT_EQ(base + 1000, cacher_.clockBase());
  while (sink_.count() < released + 3) Step();
  for (size_t i = released; i < sink_.count(); ++i) {
    EXPECT_LE(sink_.units[i].second - 5000, now_ - cacher_.clockBase());
  }
}

// A step that comes late (a held play thread) hands the units due in the
// meantime one a step, each telling how long ago its clock reached it: on
// the wall clock, when each was due, however late it went.
TEST_F(AVCacher, AUnitHandedLateTellsWhenItWasDue) {
  sink_.cacher = &cacher_;
  const uint32_t start = now_;
  for (uint32_t ts = 5000; ts < 9000; ts += 40) cacher_.pushVideoUnit(reinterpret_cast<const uint8_t*>("\x41"), 1, ts);
  Step(1000);
  ASSERT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
  std::vector<uint32_t> handedAt;
  for (const uint32_t step : {10u, 10u, 10u, 400u, 10u, 10u, 10u, 10u, 10u, 10u, 10u, 10u, 10u, 10u, 10u, 10u, 150u, 10u}) {
    const size_t before = sink_.count();
    Step(step);
    if (sink_.count() > before) handedAt.push_back(now_);
  }
  ASSERT_GE(handedAt.size(), 12u);
  bool late = false;
  for (size_t i = 0; i < handedAt.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(start + (sink_.units[i].second - 5000), handedAt[i] - sink_.late[i]);
    late |= sink_.late[i] >= 300;
  }
  EXPECT_TRUE(late);
}

// Every byte FAAD2 gives ends in a chunk or the remainder: frames of 24 kHz
// mono, which it upsamples to 8,192 bytes of 48 kHz stereo, and of
// 44.1 kHz stereo (4,096 bytes), the first frame too. A frame of the same
// configuration whose bytes are noise passes as silence of a frame, and
// the good frame after it is heard.
TEST_F(AVCacher, EveryDecodedByteIsQueuedAndABadFrameCostsOnlyItself) {
  struct Case {
    int channels, rate, frameBytes, chunk;
  } cases[] = {{1, 24000, 8192, 1920}, {2, 44100, 4096, 1764}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Quv_AVCacher cacher;
    cacher.runWithoutThreadForTest();
    livetest::ToneSource tone(1000, c.channels, c.rate);
    auto queued = [&] { return static_cast<int>(cacher.audioQueueLength()) * cacher.chunkSize() + cacher.pcmFill(); };
    auto feed = [&](const std::string& f) {
      cacher.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), 0);
    };
    for (int i = 1; i <= 6; ++i) {
      feed(tone.NextFrame());
      EXPECT_EQ(c.chunk, cacher.chunkSize());
      EXPECT_EQ(i * c.frameBytes, queued()) << i;
    }
    EXPECT_EQ(0u, HookLines::Count(HookLines::Take(), "faac decode failed"));
    std::string noise = tone.NextFrame();
    std::mt19937 random(5);
    for (size_t b = 7; b < noise.size(); ++b) noise[b] = static_cast<char>(random() & 0xFF);
    feed(noise);
    EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "faac decode failed"));
    EXPECT_EQ(7 * c.frameBytes, queued());
    for (int i = 8; i <= 10; ++i) {
      feed(tone.NextFrame());
      EXPECT_EQ(i * c.frameBytes, queued()) << i;
    }
    EXPECT_EQ(0u, HookLines::Count(HookLines::Take(), "faac decode failed"));
  }
}

TEST_F(AVCacher, FramesTooLargeForThePcmBufferAreDroppedAndLogged) {
  livetest::ToneSource six(1000, 6, 48000);
  for (int i = 0; i < 4; ++i) {
    const std::string f = six.NextFrame();
    cacher_.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), 0);
  }
  EXPECT_EQ(0u, cacher_.audioQueueLength());
  EXPECT_EQ(0, cacher_.pcmFill());
  // Every frame, the one the decoder opened on too.
  EXPECT_EQ(4u, HookLines::Count(HookLines::Take(), "[Quv_AVCacher ERROR] vantor_rtc::Quv_AVCacher::onAacDataComing faac decode failed, data: "));
}

// A frame of another configuration opens the AAC decoder again for it.
TEST_F(AVCacher, ANewAacConfigurationOpensTheDecoderAgain) {
  Audio(0, 3);
  EXPECT_EQ(1764, cacher_.chunkSize());
  // The same frames said to be of 48 kHz (frequency index 3).
  for (int i = 0; i < 3; ++i) {
    std::string f = tone_.NextFrame();
    f[2] = static_cast<char>((f[2] & ~0x3C) | (3 << 2));
    cacher_.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), 100);
  }
  EXPECT_EQ(1920, cacher_.chunkSize());
  EXPECT_GT(cacher_.audioQueueLength(), 0u);
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "aac configuration changed"));
}

// Video beyond the queue's bound is dropped up to the next key frame, which
// gets the stream's parameter sets again; the drops are counted.
TEST_F(AVCacher, AFullVideoQueueDropsUpToTheNextKeyFrame) {
  const std::string sps("\x67\x42\x00\x1E", 4), pps("\x68\xCE", 2);
  const std::string inter = "\x41" + std::string(1024 * 1024, 'p');
  const std::string key = std::string("\x06\x05", 2) + std::string("\x00\x00\x00\x01\x65", 5) + "idr";
  auto push = [&](const std::string& unit, uint32_t ts) {
    cacher_.pushVideoUnit(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()), ts);
  };
  push(sps, 0);
  push(pps, 0);
  const size_t fit = Quv_AVCacher::kMaxVideoQueueBytes / inter.size() - 1;
  for (size_t i = 0; i < fit; ++i) push(inter, static_cast<uint32_t>(i * 40));
  EXPECT_EQ(fit + 2, cacher_.videoQueueLength());
  EXPECT_EQ(0u, cacher_.droppedVideoUnits());
  push(inter, 50000);  // beyond the bound: everything goes
  push(inter, 50040);  // waits for a key frame
  EXPECT_EQ(0u, cacher_.videoQueueLength());
  EXPECT_EQ(fit + 2 + 2, cacher_.droppedVideoUnits());
  push(key, 50080);
  ASSERT_EQ(3u, cacher_.videoQueueLength());
  EXPECT_LE(cacher_.videoQueueBytes(), Quv_AVCacher::kMaxVideoQueueBytes);
  EXPECT_TRUE(Quv_AVCacher::IsKeyUnit(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size())));
  EXPECT_FALSE(Quv_AVCacher::IsKeyUnit(reinterpret_cast<const uint8_t*>(inter.data()), 64));
}

// Audio that stops for the stated wait while video comes no longer holds
// the video: it plays on the wall clock from where the audio left it.
TEST_F(AVCacher, VideoGoesOnWhenTheAudioStops) {
  const std::string unit("\x41pic", 4);
  uint32_t ts = 0;
  auto video = [&] {
    cacher_.pushVideoUnit(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()), ts);
    ts += 40;
  };
  // 1.5 s of audio and video, played until the audio clock stands at ~1 s.
  for (int i = 0; i < 65; ++i) {
    Audio(ts);
    video();
  }
  for (int i = 0; i < 200 && cacher_.state() != Quv_AVCacher::kPlaying; ++i) Step();
  ASSERT_EQ(Quv_AVCacher::kPlaying, cacher_.state());
  Drain();
  const size_t released = sink_.count();
  // Then video alone: held by the audio clock, which stands still (and
  // rebuffering), until the wait has passed.
  for (int i = 0; i < 300; ++i) {
    video();
    Step(20);
  }
  EXPECT_GT(sink_.count(), released + 50);
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "video plays on the wall clock"));
}


// A looped file whose audio ends after its first 10 frames, each loop's
// stamps going on from the last: at each seam the audio comes back for a
// moment and goes again. The pictures never stand still longer than the
// longest rebuffering wait (a looped file with its sound throughout is the
// same path's own figure: it stands still once, at the first rebuffering),
// and as many pictures play as with the sound.
TEST_F(AVCacher, ALoopedFileWhoseAudioEndsAfterTenFramesStandsStillAtMostTheLongestWait) {
  constexpr uint32_t kLoopMs = 3000, kRunMs = 60000;
  const std::string key("\x65key", 4), inter("\x41pic", 4);
  size_t withSound = 0;
  for (const bool soundThroughout : {true, false}) {
    SCOPED_TRACE(soundThroughout ? "sound throughout" : "audio ends after 10 frames");
    Quv_AVCacher cacher;
    Sink sink;
    cacher.setReceiverCallback(&sink);
    cacher.runWithoutThreadForTest();
    livetest::ToneSource tone(1000, 2, 44100);
    uint32_t nextVideo = 0, nextAudio = 0;
    int audioInLoop = 0;
    uint32_t loopOfAudio = 0;
    std::vector<uint32_t> releasedAt;
    int16_t out[960];
    for (uint32_t t = 0; t < kRunMs; t += 10) {
      while (nextVideo <= t) {
        const std::string& unit = nextVideo % 1000 == 0 ? key : inter;
        cacher.pushVideoUnit(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()), nextVideo);
        nextVideo += 40;
      }
      while (nextAudio <= t) {
        if (nextAudio / kLoopMs != loopOfAudio) {
          loopOfAudio = nextAudio / kLoopMs;
          audioInLoop = 0;
        }
        if (soundThroughout || audioInLoop++ < 10) {
          const std::string f = tone.NextFrame();
          cacher.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), nextAudio);
        }
        nextAudio += 23;
      }
      const size_t before = sink.count();
      now_ += 10;
      cacher.playProcess();
      uint32_t n = 0;
      cacher.NeedMorePlayData(480, 2, 48000, out, n);
      if (sink.count() > before) releasedAt.push_back(now_.load());
    }
    ASSERT_FALSE(releasedAt.empty());
    // From the first picture to the end of the run.
    releasedAt.push_back(now_.load());
    uint32_t still = 0;
    for (size_t i = 1; i < releasedAt.size(); ++i) {
      still = std::max(still, releasedAt[i] - releasedAt[i - 1]);
    }
    std::printf("[looped file] %s: %zu pictures in %u s, standing still at most %u ms (longest wait %d ms)\n",
                soundThroughout ? "sound throughout" : "audio ends after 10 frames", releasedAt.size(), kRunMs / 1000,
                still, Quv_AVCacher::kWaitUnitMs * Quv_AVCacher::kMaxMultiplier / 2);
    EXPECT_LE(still, static_cast<uint32_t>(Quv_AVCacher::kWaitUnitMs * Quv_AVCacher::kMaxMultiplier / 2));
    if (soundThroughout) {
      withSound = releasedAt.size();
    } else {
      EXPECT_GE(releasedAt.size() * 10, withSound * 9);
    }
  }
}


// Audio that stops for 2 s while the pictures come: they keep their pace
// through the pause and after it, and the audio that comes again is heard
// with the picture of its stamp. So too when the device took 100 ms at
// once just before (as a device does after an underrun of its own) and
// the queue, left shallow, rebuffers before the audio has been missing
// long enough to tell it stopped. Audio that still trickles in (a frame every 200 ms, inside the
// time that tells audio stopped from audio late) rebuffers, pictures and
// all, as ever.
TEST_F(AVCacher, PicturesKeepTheirPaceThroughAPauseOfTheAudio) {
  constexpr uint32_t kPauseFrom = 4000, kPauseTo = 6000, kRunMs = 10000;
  const std::string key("\x65key", 4), inter("\x41pic", 4);
  struct Case {
    const char* name;
    bool trickle;
    uint32_t extraPullsAt;  // 10 more chunks taken at once then
  } cases[] = {
      {"no audio", false, 0},
      {"no audio, the device took 100 ms at once before", false, kPauseFrom - 30},
      {"a frame every 200 ms", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quv_AVCacher cacher;
    Sink sink;
    cacher.setReceiverCallback(&sink);
    cacher.runWithoutThreadForTest();
    livetest::ToneSource tone(1000, 2, 44100);
    uint32_t nextVideo = 0, nextAudio = 0, lastTrickle = 0;
    std::vector<std::pair<uint32_t, uint32_t>> released;  // when, stamp
    uint32_t heardAgainAt = 0;
    int16_t out[960];
    for (uint32_t t = 0; t < kRunMs; t += 10) {
      while (nextVideo <= t) {
        const std::string& unit = nextVideo % 1000 == 0 ? key : inter;
        cacher.pushVideoUnit(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()), nextVideo);
        nextVideo += 40;
      }
      while (nextAudio <= t) {
        const bool paused = nextAudio >= kPauseFrom && nextAudio < kPauseTo;
        if (!paused || (c.trickle && nextAudio - lastTrickle >= 200)) {
          const std::string f = tone.NextFrame();
          cacher.onAacDataComing(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), nextAudio);
          if (paused) lastTrickle = nextAudio;
        }
        nextAudio += 23;
      }
      const size_t before = sink.count();
      now_ += 10;
      cacher.playProcess();
      if (sink.count() > before) released.emplace_back(t, sink.units.back().second);
      uint32_t n = 0;
      for (int i = 0; t == c.extraPullsAt && i < 10; ++i) cacher.NeedMorePlayData(480, 2, 48000, out, n);
      cacher.NeedMorePlayData(480, 2, 48000, out, n);
      if (!c.trickle && heardAgainAt == 0 && t > kPauseTo && n > 0 && std::abs(out[100]) + std::abs(out[101]) > 0) {
        heardAgainAt = t;
      }
    }
    // From well after the start (whose first rebuffering is the same
    // either way) to the end.
    uint32_t still = 0, shownAgainAt = 0;
    for (size_t i = 1; i < released.size(); ++i) {
      if (released[i].first >= 2500) still = std::max(still, released[i].first - released[i - 1].first);
      if (shownAgainAt == 0 && released[i].second >= kPauseTo) shownAgainAt = released[i].first;
    }
    std::printf("[audio pause] %s: pictures stood still at most %u ms from 2.5 s on; the audio heard again at %u ms, "
                "the picture of its stamp shown at %u ms\n",
                c.name, still, heardAgainAt, shownAgainAt);
    if (c.trickle) {
      EXPECT_GE(still, static_cast<uint32_t>(Quv_AVCacher::kWaitUnitMs));
    } else {
      EXPECT_LE(still, 80u);
      ASSERT_NE(0u, heardAgainAt);
      EXPECT_LE(std::max(heardAgainAt, shownAgainAt) - std::min(heardAgainAt, shownAgainAt), 50u);
    }
  }
}

// A picture re-based by the stream's clock drops the queued units stamped
// after it (modulo 2^32, across the top of the clock), never those before;
// another sequence drops every unit queued.
TEST_F(AVCacher, UnitsThatWouldHoldAReBasedPictureBackGo) {
  const std::string unit("\x41pic", 4);
  auto push = [&](uint32_t ts) {
    cacher_.pushVideoUnit(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()), ts);
  };
  for (uint32_t i = 0; i < 10; ++i) push(0xFFFFFF00u + i * 40);  // 7 before the top, 3 after it
  cacher_.dropVideoAfter(0x10);
  EXPECT_EQ(7u, cacher_.videoQueueLength());
  EXPECT_EQ(3u, cacher_.unshownVideoUnits());
  cacher_.dropVideoAfter(0xFFFFFF00u);
  EXPECT_EQ(1u, cacher_.videoQueueLength());
  cacher_.dropVideoAfter(0xFFFFFF00u);
  EXPECT_EQ(1u, cacher_.videoQueueLength());
  push(0xFFFFFF28u);
  cacher_.dropQueuedVideo();
  EXPECT_EQ(0u, cacher_.videoQueueLength());
  EXPECT_EQ(11u, cacher_.unshownVideoUnits());
}

}  // namespace

