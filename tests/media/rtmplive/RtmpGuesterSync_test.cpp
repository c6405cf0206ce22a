// The guest's sound, synchronised time and statistics across a stall: the
// test publisher (librtmp) sends an FLV of a 440 Hz tone made by ffmpeg
// with a numeric "sync_timestamp" added to its metadata; the guest plays it
// on a virtual speaker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "FlvPublisher.h"
#include "NginxRtmpServer.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "qortest_temp_dir.h"
#include "rtmp_guester.h"

namespace {

constexpr double kSyncBase = 1.7e12;

struct Events : RTMPGuesterEvent {
  std::mutex lock;
  std::condition_variable cv;
  int connected = 0;
  std::vector<long long> syncs;
  // Every statistics (bytes >= 0) and cache event (-stall ticks) in order.
  std::vector<int> timeline;
  std::vector<int> stallTicks;
  void OnRtmplayerConnected() override { Note([&] { ++connected; }); }
  void OnRtmplayerStats(int, int bytes) override { Note([&] { timeline.push_back(bytes); }); }
  void OnRtmplayerCache(int, int ticks) override {
    Note([&] {
      stallTicks.push_back(ticks);
      timeline.push_back(-ticks);
    });
  }
  void OnRtmplayerClosed(int) override {}
  void OnRtmplayerSyncTimestamp(long long t) override { Note([&] { syncs.push_back(t); }); }
  void OnDecoderEvent(int, int) override {}
  template <class F>
  void Note(F f) {
    std::lock_guard<std::mutex> g(lock);
    f();
    cv.notify_all();
  }
  template <class P>
  bool WaitFor(P pred) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::seconds(120), pred);
  }
};

TEST(RtmpGuesterSyncTest, SyncTimeToneAndEveryByteAcrossAStall) {
  qortest::TempDir dir;
  const std::string flv = dir / "tone.flv";
  ASSERT_EQ(0, std::system(("ffmpeg -v error -y -f lavfi -i sine=f=440:r=44100 -ac 2 -t 60 -c:a aac -f flv '" + flv +
                            "'").c_str()));
  std::vector<qortest::FlvTag> tags;
  std::string error;
  ASSERT_TRUE(qortest::ReadFlvTags(flv, &tags, &error)) << error;
  ASSERT_TRUE(qortest::AddSyncTimestamp(&tags, kSyncBase));
  size_t firstFrame = 0;
  while (firstFrame < tags.size() && !qortest::IsAacFrame(tags[firstFrame], nullptr)) ++firstFrame;
  ASSERT_GT(tags.size(), firstFrame + 2000);
  const std::vector<qortest::FlvTag> header(tags.begin(), tags.begin() + firstFrame);

  devices::AudioDevice speaker;
  speaker.name = "guest speaker";
  speaker.guid = "guest-speaker";
  speaker.file = dir / "speaker.wav";
  devices::SetSpeakers({speaker});

  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  // Metadata and the AAC header first; frames only once the guest plays,
  // so it receives every frame sent.
  qortest::FlvPublisher publisher;
  ASSERT_TRUE(publisher.Connect(nginx.Url("sync"))) << publisher.error();
  ASSERT_TRUE(publisher.Send(header, false)) << publisher.error();
  Events events;
  RTMPGuester* guest = RTMPGuester::Create(events);
  guest->StartPlay(nginx.Url("sync").c_str(), nullptr, 21);
  std::thread sending;
  // On a failed assertion: the sender ends, then the guest goes.
  struct Ended {
    qortest::FlvPublisher& publisher;
    std::thread& thread;
    RTMPGuester*& guest;
    ~Ended() {
      publisher.Interrupt();
      if (thread.joinable()) thread.join();
      if (guest != nullptr) RTMPGuester::Destory(guest);
    }
  } ended{publisher, sending, guest};
  ASSERT_TRUE(events.WaitFor([&] { return events.connected >= 1; }));

  // Real time until the sync times flow; then one frame every 150 ms (the
  // buffer drains and re-buffers while bytes keep arriving) until three
  // stall ticks; then the rest of 3.5 s at once.
  std::atomic<int> phase{0};
  sending = std::thread([&] {
    size_t i = firstFrame;
    const auto start = std::chrono::steady_clock::now();
    const uint32_t t0 = tags[i].timestamp;
    for (; phase.load() == 0 && i < tags.size(); ++i) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(tags[i].timestamp - t0));
      if (!publisher.Send({tags[i]}, false)) return;
    }
    for (; phase.load() == 1 && i < tags.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (!publisher.Send({tags[i]}, false)) return;
    }
    const size_t end = std::min(tags.size(), i + 150);
    publisher.Send(std::vector<qortest::FlvTag>(tags.begin() + i, tags.begin() + end), false);
  });
  ASSERT_TRUE(events.WaitFor([&] { return events.syncs.size() >= 100; }));
  size_t stallsBefore;
  {
    std::lock_guard<std::mutex> g(events.lock);
    stallsBefore = events.stallTicks.size();
  }
  phase = 1;
  ASSERT_TRUE(events.WaitFor([&] { return events.stallTicks.size() >= stallsBefore + 3; }));
  phase = 2;
  sending.join();
  // Recovered: statistics again, until one with nothing left to carry.
  size_t lastStall = 0;
  ASSERT_TRUE(events.WaitFor([&] {
    for (size_t i = 0; i < events.timeline.size(); ++i) {
      if (events.timeline[i] < 0) lastStall = i;
    }
    for (size_t i = lastStall + 1; i < events.timeline.size(); ++i) {
      if (events.timeline[i] == 0) return true;
    }
    return false;
  }));
  RTMPGuester::Destory(guest);
  guest = nullptr;

  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_EQ((std::vector<int>{1, 2, 3}),
            std::vector<int>(events.stallTicks.begin() + stallsBefore, events.stallTicks.begin() + stallsBefore + 3));
  // The stall's bytes were not lost: the statistics carry every byte of
  // every frame sent (as the player counts them, ADTS frames), and the
  // first one after the stall carries some.
  long long reported = 0;
  for (int b : events.timeline) reported += b > 0 ? b : 0;
  EXPECT_EQ(static_cast<long long>(publisher.aacAdtsBytesSent()), reported);
  ASSERT_LT(lastStall + 1, events.timeline.size());
  EXPECT_GT(events.timeline[lastStall + 1], 0);

  const long long base = static_cast<long long>(kSyncBase);
  for (size_t i = 0; i < events.syncs.size(); ++i) {
    EXPECT_GE(events.syncs[i], base) << i;
    EXPECT_LT(events.syncs[i], base + 120000) << i;
    if (i > 0) {
      EXPECT_GT(events.syncs[i], events.syncs[i - 1]) << i;  // each new value once
    }
  }
  devices::WavData wav;
  ASSERT_TRUE(devices::ReadWav(speaker.file, &wav));
  const auto mono = devices::ToMono(wav, 48000);
  // The tone's frequency from the zero crossings of the loud part.
  size_t first = 0;
  while (first < mono.size() && std::abs(mono[first]) < 1000) ++first;
  ASSERT_LT(first + 48000, mono.size());
  int crossings = 0;
  for (size_t i = first + 4800; i < first + 48000; ++i) crossings += (mono[i - 1] < 0) != (mono[i] < 0);
  const double hz = crossings / 2.0 / (43200.0 / 48000.0);
  EXPECT_NEAR(440.0, hz, 20.0);
  devices::SetSpeakers({});
}

}  // namespace
