// The guest's sound and synchronised time: a small publisher over the SRS
// client sends a numeric "sync_timestamp" in its metadata and AAC frames of
// a 440 Hz tone made by ffmpeg; the guest plays them on a virtual speaker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "NginxRtmpServer.h"
#include "amf0.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "qortest_temp_dir.h"
#include "rtmp_guester.h"
#include "srs_librtmp.h"

namespace {

constexpr double kSyncBase = 1.7e12;

struct Events : RTMPGuesterEvent {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<long long> syncs;
  std::vector<int> stallTicks;
  std::vector<int> statBytes;
  void OnRtmplayerConnected() override {}
  void OnRtmplayerStats(int, int bytes) override { Note([&] { statBytes.push_back(bytes); }); }
  void OnRtmplayerCache(int, int ticks) override { Note([&] { stallTicks.push_back(ticks); }); }
  void OnRtmplayerClosed(int) override {}
  void OnRtmplayerSyncTimestamp(long long t) override { Note([&] { syncs.push_back(t); }); }
  void OnDecoderEvent(int, int) override {}
  template <class F>
  void Note(F f) {
    std::lock_guard<std::mutex> g(lock);
    f();
    cv.notify_all();
  }
};

// Publishes the metadata, then the ADTS frames paced at their real time,
// until stopped.
void Publish(const std::string& url, const std::vector<std::string>& frames, std::atomic<bool>* stop) {
  srs_rtmp_t rtmp = srs_rtmp_create(url.c_str());
  ASSERT_NE(nullptr, rtmp);
  srs_rtmp_set_timeout(rtmp, 10000, 10000);
  ASSERT_EQ(0, srs_rtmp_handshake(rtmp));
  ASSERT_EQ(0, srs_rtmp_connect_app(rtmp));
  ASSERT_EQ(0, srs_rtmp_publish_stream(rtmp));
  srs_internal::Amf0Writer meta;
  meta.String("@setDataFrame");
  meta.String("onMetaData");
  meta.ObjectStart();
  meta.Property("audiocodecid");
  meta.Number(10);
  meta.Property("sync_timestamp");
  meta.Number(kSyncBase);
  meta.ObjectEnd();
  ASSERT_EQ(0, srs_rtmp_write_packet(rtmp, SRS_RTMP_TYPE_SCRIPT, 0, meta.bytes().data(),
                                     static_cast<int>(meta.bytes().size())));
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; !stop->load(); ++i) {
    const std::string& f = frames[i % frames.size()];
    const uint32_t ts = static_cast<uint32_t>(i * 1024 * 1000 / 44100);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ts));  // real-time pacing
    if (srs_audio_write_raw_frame(rtmp, 10, 3, 1, 1, f.data(), static_cast<int>(f.size()), ts) != 0) break;
  }
  srs_rtmp_destroy(rtmp);
}

TEST(RtmpGuesterSyncTest, SyncTimeAndToneReachTheCaller) {
  qortest::TempDir dir;
  const std::string aac = dir / "tone.aac";
  ASSERT_EQ(0, std::system(("ffmpeg -v error -y -f lavfi -i sine=f=440:r=44100 -ac 2 -t 4 -c:a aac -f adts '" + aac +
                            "'").c_str()));
  std::ifstream in(aac, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> frames;
  for (size_t pos = 0; pos + 7 <= all.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(all.data() + pos);
    const size_t length = ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
    if (length < 7 || pos + length > all.size()) break;
    frames.push_back(all.substr(pos, length));
    pos += length;
  }
  ASSERT_GT(frames.size(), 100u);

  devices::AudioDevice speaker;
  speaker.name = "guest speaker";
  speaker.guid = "guest-speaker";
  speaker.file = dir / "speaker.wav";
  devices::SetSpeakers({speaker});

  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  std::atomic<bool> stop{false};
  std::thread publisher(Publish, nginx.Url("sync"), frames, &stop);
  Events events;
  RTMPGuester* guest = RTMPGuester::Create(events);
  guest->StartPlay(nginx.Url("sync").c_str(), nullptr, 21);
  {
    std::unique_lock<std::mutex> g(events.lock);
    ASSERT_TRUE(events.cv.wait_for(g, std::chrono::seconds(120), [&] { return events.syncs.size() >= 100; }));
  }
  // The publisher stops: the buffer drains and re-buffers, one cache event
  // a second with the stall ticks counting up.
  stop = true;
  publisher.join();
  {
    std::unique_lock<std::mutex> g(events.lock);
    ASSERT_TRUE(events.cv.wait_for(g, std::chrono::seconds(120), [&] { return events.stallTicks.size() >= 3; }));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), std::vector<int>(events.stallTicks.begin(), events.stallTicks.begin() + 3));
  }
  RTMPGuester::Destory(guest);

  std::lock_guard<std::mutex> g(events.lock);
  const long long base = static_cast<long long>(kSyncBase);
  for (size_t i = 0; i < events.syncs.size(); ++i) {
    EXPECT_GE(events.syncs[i], base) << i;
    EXPECT_LT(events.syncs[i], base + 60000) << i;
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
