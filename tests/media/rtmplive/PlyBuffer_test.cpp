// The A/V packet buffer on an injected clock: initial fill, pacing of
// access units against the audio clock, re-buffering and its warnings.
#include "plybuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "PullSupport.h"

using vantor_live_kit::PlyBuffer;
using vantor_live_kit::PlyPacket;

namespace {

std::atomic<int64_t> gNow{100000};
int64_t FakeNow() { return gNow.load(); }

struct Events : vantor_live_kit::PlyBufferCallback {
  std::mutex lock;
  std::condition_variable cv;
  int ready = 0, startCache = 0;
  std::vector<unsigned> released;
  bool keep = false;
  void OnCacheReady() override {
    std::lock_guard<std::mutex> g(lock);
    ++ready;
    cv.notify_all();
  }
  void OnStartCache() override {
    std::lock_guard<std::mutex> g(lock);
    ++startCache;
  }
  bool OnVideoPacket(PlyPacket* p) override {
    std::lock_guard<std::mutex> g(lock);
    released.push_back(p->timestamp);
    EXPECT_TRUE(p->isVideo);
    EXPECT_EQ(0, p->data[p->length]);  // the decoder's padding
    if (keep) delete p;
    return keep;
  }
};

const char kPcm[882] = {1};

void AddPcm(PlyBuffer& b, int from, int count) {
  for (int i = 0; i < count; ++i) b.AddAudio(kPcm, sizeof(kPcm), from + 10 * i, 5000 + from + 10 * i);
}

TEST(PlyBufferTest, PlaybackStartsAtTheEightyFirstPcmPacket) {
  Events ev;
  PlyBuffer b(&ev, nullptr, &FakeNow);
  b.Tick();  // nothing received: nothing happens
  AddPcm(b, 300, 80);
  b.Tick();
  EXPECT_EQ(0, b.state());
  EXPECT_EQ(0, ev.ready);
  AddPcm(b, 1100, 1);
  b.Tick();
  EXPECT_EQ(1, b.state());
  EXPECT_EQ(1, ev.ready);
  EXPECT_EQ(300, b.audioClock());

  char out[1024];
  long long sync = 0;
  EXPECT_EQ(882, b.GetAudio(out, &sync));
  EXPECT_EQ(5300, sync);
  EXPECT_EQ(300, b.audioClock());
}

TEST(PlyBufferTest, VideoAloneStartsAtTheFirstAccessUnit) {
  Events ev;
  PlyBuffer b(&ev, nullptr, &FakeNow);
  b.AddVideo("\x00\x00\x00\x01\x41", 5, 7000);
  b.Tick();
  EXPECT_EQ(1, b.state());
  EXPECT_EQ(7000, b.audioClock());
  char out[16];
  long long sync = -1;
  EXPECT_EQ(0, b.GetAudio(out, &sync));  // empty: the clock stays
  EXPECT_EQ(7000, b.audioClock());
  EXPECT_EQ(-1, sync);
}

TEST(PlyBufferTest, AccessUnitIntervalsFollowTheAudioClock) {
  struct Case {
    const char* name;
    int step;  // between the two access units
    int ahead;  // of the second unit over the audio clock
    int interval;
    bool warning;
  } cases[] = {
      {"ahead 200 at 40", 40, 200, 80, false},   {"behind 60 at 40", 40, -60, 0, false},
      {"ahead 120 at 150", 150, 120, 270, false}, {"ahead 20 at 40", 40, 20, 40, false},
      {"behind 3600 uncorrected", 40, -3600, 40, false}, {"step 0", 0, 0, 33, true},
      {"step past 3600", 4000, 0, 33, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pulltest::LogCapture log;
    Events ev;
    gNow = 100000;
    PlyBuffer b(&ev, nullptr, &FakeNow);
    AddPcm(b, 0, 900);
    b.AddVideo("\x00\x00\x00\x01\x65", 5, 2000);
    b.AddVideo("\x00\x00\x00\x01\x41", 5, 2000 + c.step);
    b.Tick();
    ASSERT_EQ(1, b.state());
    b.Tick();  // the schedule starts here
    gNow += 1000;  // the first unit is long due; its release resets the schedule
    b.Tick();
    ASSERT_EQ(std::vector<unsigned>{2000}, ev.released);
    const size_t warningsBefore = log.Count("video pts interval > 3600\n");
    // The clock: the last PCM packet taken by the output.
    const int clock = 2000 + c.step - c.ahead;
    char out[1024];
    long long sync;
    while (b.audioClock() < clock) ASSERT_GT(b.GetAudio(out, &sync), 0);
    ASSERT_EQ(clock, b.audioClock());
    if (c.interval > 0) {
      gNow += c.interval - 1;
      b.Tick();
      EXPECT_EQ(c.interval, b.videoInterval());
      EXPECT_EQ(1u, ev.released.size());
      gNow += 1;
    }
    b.Tick();
    EXPECT_EQ(c.interval, b.videoInterval());
    EXPECT_EQ(2u, ev.released.size());
    EXPECT_EQ(c.warning ? 1u : 0u, log.Count("video pts interval > 3600\n") - warningsBefore);
  }
}

TEST(PlyBufferTest, QueueWarningsEveryFifteenUnitsPastOneHundredFifty) {
  pulltest::LogCapture log;
  Events ev;
  PlyBuffer b(&ev, nullptr, &FakeNow);
  for (int i = 0; i < 196; ++i) b.AddVideo("\x00\x00\x00\x01\x41", 5, 1000 + 40 * i);
  EXPECT_EQ(3u, log.Count("H264 sync queue too large, have "));
  for (int n : {165, 180, 195}) {
    EXPECT_EQ(1u, log.Count("H264 sync queue too large, have " + std::to_string(n) + "+ frames\n"));
  }
  EXPECT_EQ(196u, b.videoCount());
  b.Clear();
  EXPECT_EQ(0u, b.videoCount());
}

TEST(PlyBufferTest, RebufferingNeedsEightHundredMsOfCacheAndOfTime) {
  Events ev;
  ev.keep = true;
  gNow = 100000;
  PlyBuffer b(&ev, nullptr, &FakeNow);
  AddPcm(b, 0, 81);
  b.Tick();
  ASSERT_EQ(1, b.state());
  char out[1024];
  long long sync;
  while (b.audioCount() > 6) b.GetAudio(out, &sync);
  b.Tick();
  EXPECT_EQ(1, b.state());
  EXPECT_EQ(60, b.cacheMs());
  b.GetAudio(out, &sync);
  b.Tick();  // 50 ms left
  EXPECT_EQ(2, b.state());
  EXPECT_EQ(1, ev.startCache);
  EXPECT_EQ(50, b.cacheMs());
  const int64_t start = gNow.load();

  AddPcm(b, 2000, 74);  // 790 ms
  gNow = start + 800;
  b.Tick();
  EXPECT_EQ(2, b.state());
  AddPcm(b, 3000, 1);  // 800 ms, but not yet 800 ms of time
  gNow = start + 799;
  b.Tick();
  EXPECT_EQ(2, b.state());
  gNow = start + 800;
  b.Tick();
  EXPECT_EQ(1, b.state());
  EXPECT_EQ(2, ev.ready);
  EXPECT_EQ(800, b.cacheMs());
}

TEST(PlyBufferTest, TickRunsOnTheDecoderThread) {
  Events ev;
  vantor_live_rtc::Thread thread;
  ASSERT_TRUE(thread.Start());
  auto b = std::make_unique<PlyBuffer>(&ev, &thread);
  AddPcm(*b, 0, 81);
  {
    std::unique_lock<std::mutex> g(ev.lock);
    ev.cv.wait(g, [&] { return ev.ready == 1; });
  }
  EXPECT_EQ(1, b->state());
  // The decoder stops its thread before the buffer goes.
  thread.Stop();
  b.reset();
}


// A live stream, 10 ms a step, with one track leaving out the stamps of
// 4 s to 6 s (or the sound trickling in then, a packet every 200 ms,
// inside the time that tells sound stopped from sound late): the pictures
// keep their pace through a pause of the sound and after it, and after
// either pause each picture goes out with the sound of its stamp; sound
// that still trickles in re-buffers, pictures and all, as ever.
TEST(PlyBufferTest, PicturesKeepTheirPaceThroughAPauseOfEitherTrack) {
  enum Kind { kSoundPause, kSoundTrickle, kPicturePause };
  constexpr unsigned kPauseFrom = 4000, kPauseTo = 6000, kRunMs = 10000;
  for (const Kind kind : {kSoundPause, kSoundTrickle, kPicturePause}) {
    SCOPED_TRACE(kind == kSoundPause ? "sound pause" : kind == kSoundTrickle ? "sound trickle" : "picture pause");
    Events ev;
    ev.keep = true;
    gNow = 100000;
    PlyBuffer b(&ev, nullptr, &FakeNow);
    std::vector<std::pair<int64_t, unsigned>> released;  // when, stamp
    int64_t heardAgainAt = 0, heardBeforeAt = 0;
    unsigned lateStamp = 0;
    char out[1024];
    long long sync;
    for (unsigned t = 0; t < kRunMs; t += 10) {
      const bool paused = t >= kPauseFrom && t < kPauseTo;
      if (t % 40 == 0 && !(kind == kPicturePause && paused)) b.AddVideo("\x00\x00\x00\x01\x41", 5, t);
      if (kind == kSoundTrickle && paused) {
        // Late, its stamps going on from the last it sent.
        if (t % 250 == 0) b.AddAudio(kPcm, sizeof(kPcm), lateStamp, 0);
        lateStamp += t % 250 == 0 ? 10 : 0;
      } else if (kind == kSoundTrickle && t >= kPauseTo) {
        b.AddAudio(kPcm, sizeof(kPcm), lateStamp, 0);
        lateStamp += 10;
      } else if (kind == kPicturePause || !paused) {
        b.AddAudio(kPcm, sizeof(kPcm), t, 0);
        lateStamp = t + 10;
      }
      gNow += 10;
      const size_t before = ev.released.size();
      b.Tick();
      if (ev.released.size() > before) released.emplace_back(gNow.load(), ev.released.back());
      // The decoder hands sound to the output while the cache plays.
      if (b.state() == 1 && b.GetAudio(out, &sync) > 0) {
        if (heardBeforeAt == 0 && b.audioClock() >= kPauseFrom - 2000) heardBeforeAt = gNow.load();
        if (heardAgainAt == 0 && b.audioClock() >= kPauseTo) heardAgainAt = gNow.load();
      }
    }
    int64_t still = 0, shownAgainAt = 0, afterPause = 0, shownBeforeAt = 0, stillOfRun = 0;
    for (size_t i = 1; i < released.size(); ++i) {
      if (shownBeforeAt == 0 && released[i].second >= kPauseFrom - 2000) shownBeforeAt = released[i].first;
      const int64_t step = released[i].first - released[i - 1].first;
      if (released[i].second >= kPauseFrom - 2000) stillOfRun = std::max(stillOfRun, step);
      if (released[i].second < kPauseFrom || released[i].second > kPauseTo + 1000) continue;
      if (released[i - 1].second >= kPauseTo) afterPause = std::max(afterPause, step);
      if (released[i].second >= kPauseTo && shownAgainAt == 0) {
        shownAgainAt = released[i].first;
      } else {
        still = std::max(still, step);
      }
    }
    std::printf("[pause] %s: pictures stood still at most %lld ms through the pause, %lld ms after it; picture "
                "minus sound %lld ms at 2 s, %lld ms at 6 s; at most %lld ms from 2 s on\n",
                kind == kSoundPause ? "sound pause" : kind == kSoundTrickle ? "sound trickle" : "picture pause",
                static_cast<long long>(still), static_cast<long long>(afterPause),
                static_cast<long long>(shownBeforeAt - heardBeforeAt),
                static_cast<long long>(shownAgainAt - heardAgainAt), static_cast<long long>(stillOfRun));
    if (kind == kSoundTrickle) {
      EXPECT_GE(stillOfRun, vantor_live_kit::kCacheReadyMs);
      continue;
    }
    if (kind == kSoundPause) {
      EXPECT_LE(still, 50);
    }
    EXPECT_LE(afterPause, 50);
    ASSERT_NE(0, heardAgainAt);
    ASSERT_NE(0, shownAgainAt);
    // Within the pacing's own dead band (it corrects 40 ms and more).
    EXPECT_LE(std::llabs((shownAgainAt - heardAgainAt) - (shownBeforeAt - heardBeforeAt)), 50);
  }
}

}  // namespace
