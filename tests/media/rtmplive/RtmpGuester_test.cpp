// The RTMP guest against nginx with a stream published by ffmpeg: events,
// pictures to the observer and the window, reconnects on a closed port,
// and the statics.
#include "RtmpGuesterImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "NginxRtmpServer.h"
#include "devices/AudioStreams.h"
#include "devices/VirtualDevices.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"
#include "gdi/gdi.h"
#include "win32/window.h"

namespace {

struct Events : RTMPGuesterEvent {
  std::mutex lock;
  std::condition_variable cv;
  int connected = 0;
  std::vector<std::pair<int, int>> stats, caches, sizes;
  std::vector<int> closed;
  std::vector<long long> syncs;
  void OnRtmplayerConnected() override { Note([&] { ++connected; }); }
  void OnRtmplayerStats(int c, int b) override { Note([&] { stats.emplace_back(c, b); }); }
  void OnRtmplayerCache(int c, int s) override { Note([&] { caches.emplace_back(c, s); }); }
  void OnRtmplayerClosed(int e) override { Note([&] { closed.push_back(e); }); }
  void OnRtmplayerSyncTimestamp(long long t) override { Note([&] { syncs.push_back(t); }); }
  void OnDecoderEvent(int h, int w) override { Note([&] { sizes.emplace_back(h, w); }); }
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

struct Frames : vantor_live_kit::IVideoFrameObserver {
  std::atomic<int> count{0};
  std::atomic<int> user{0};
  bool onCaptureVideoFrame(VideoFrame&) override { return false; }
  bool onRenderVideoFrame(VideoFrame& f, int userData) override {
    if (f.width == 320 && f.height == 240) ++count;
    user = userData;
    return true;
  }
};

class Publisher {
 public:
  explicit Publisher(const std::string& url) {
    thread_ = std::thread([this, url] {
      while (!stop_) {
        const std::string cmd =
            "ffmpeg -v error -re -f lavfi -i rgbtestsrc=size=320x240:rate=25 -f lavfi -i sine=f=440:r=44100 -t 6 "
            "-c:v libx264 -pix_fmt yuv420p -preset ultrafast -tune zerolatency -g 25 -bf 0 -c:a aac -ac 2 -f flv '" + url +
            "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) std::this_thread::yield();
      }
    });
  }
  ~Publisher() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

HWND MakeWindow(int width, int height) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"rtmpguest";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, L"rtmpguest", L"guest", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

// The statics' volume and device, and the speakers listed, outlive a test:
// a later guest in the process would play at a test's volume.
class RtmpGuesterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    vantor_live_kit::ResetGuesterDefaultsForTesting();
    devices::SetSpeakers({});
  }
};

TEST_F(RtmpGuesterTest, PlaysWhatFfmpegPublishes) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  Publisher publisher(nginx.Url("guest"));
  HWND window = MakeWindow(320, 240);
  ASSERT_NE(nullptr, window);
  Events events;
  Frames frames;
  RTMPGuester* guest = RTMPGuester::Create(events);
  guest->SetVideoFrameObserver(nullptr, 1);  // refused
  guest->SetVideoFrameObserver(&frames, 42);
  guest->StartPlay(nginx.Url("guest").c_str(), window, 3);
  ASSERT_TRUE(events.WaitFor([&] {
    int withBytes = 0;
    for (auto& s : events.stats) withBytes += s.second > 0;
    return events.connected >= 1 && !events.sizes.empty() && withBytes >= 2;
  }));
  while (frames.count.load() < 20) std::this_thread::yield();
  auto* impl = static_cast<vantor_live_kit::RtmpGuesterImpl*>(guest);
  // The window renderer draws every second picture it receives.
  const int received = impl->renderer()->received(), drawn = impl->renderer()->drawn();
  EXPECT_GE(drawn, received / 2 - 1);
  EXPECT_LE(drawn, received / 2 + 1);
  // The pattern's red, green and blue stripes, top to bottom, each from
  // black on the left to full on the right, in the window.
  qor::gdi::Surface surface;
  ASSERT_TRUE(qor::gdi::ReadWindowSurface(window, &surface));
  ASSERT_EQ(320, surface.width);
  ASSERT_EQ(240, surface.height);
  for (int band = 0; band < 3; ++band) {
    const uint32_t pixel = surface.pixels[static_cast<size_t>(band * 80 + 40) * 320 + 280];
    const int rgb[3] = {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
                        static_cast<int>(pixel & 0xFF)};
    for (int c = 0; c < 3; ++c) {
      if (c == band) {
        EXPECT_GT(rgb[c], 160) << "band " << band << std::hex << " pixel " << pixel;
      } else {
        EXPECT_LT(rgb[c], 96) << "band " << band << std::hex << " pixel " << pixel;
      }
    }
  }
  EXPECT_EQ(42, frames.user.load());
  guest->StopPlay();
  ASSERT_TRUE(events.WaitFor([&] { return !events.closed.empty(); }));
  RTMPGuester::Destory(guest);
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_EQ((std::pair<int, int>{240, 320}), events.sizes.front());
  EXPECT_EQ(0, events.closed.back());
  DestroyWindow(window);
}

TEST_F(RtmpGuesterTest, ClosedPortIsReportedAtEveryThirdFailureAndRetried) {
  Events events;
  RTMPGuester* guest = RTMPGuester::Create(events);
  guest->StartPlay(("rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/none?k=v").c_str(), nullptr, 9);
  ASSERT_TRUE(events.WaitFor([&] { return events.closed.size() >= 2; }));
  auto* player = static_cast<vantor_live_kit::RtmpGuesterImpl*>(guest)->player();
  EXPECT_GE(player->reconnectCount(), 6);
  {
    std::lock_guard<std::mutex> g(events.lock);
    for (int e : events.closed) EXPECT_NE(0, e);
    // The buffer is still in its first fill: statistics events, cache 0.
    ASSERT_FALSE(events.stats.empty());
    EXPECT_EQ((std::pair<int, int>{0, 0}), events.stats.front());
  }
  RTMPGuester::Destory(guest);
}

TEST_F(RtmpGuesterTest, OnceAudioFlowsAgainTheNextFailureCountsFromOne) {
  qortest::TempDir dir;
  devices::AudioDevice speaker;
  speaker.name = "guest speaker";
  speaker.guid = "guest-speaker";
  speaker.file = dir / "speaker.wav";
  devices::SetSpeakers({speaker});
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string url = nginx.Url("again");
  nginx.Stop();
  Events events;
  RTMPGuester* guest = RTMPGuester::Create(events);
  guest->StartPlay(url.c_str(), nullptr, 12);
  auto* player = static_cast<vantor_live_kit::RtmpGuesterImpl*>(guest)->player();
  ASSERT_TRUE(events.WaitFor([&] { return player->reconnectCount() >= 1; }));
  {
    ASSERT_TRUE(nginx.Restart()) << nginx.error();
    Publisher publisher(url);
    // Audio reaching the speaker puts the count back to 0.
    ASSERT_TRUE(events.WaitFor([&] { return events.connected >= 1 && player->reconnectCount() == 0; }));
    const size_t closedBefore = events.closed.size();
    nginx.Stop();
    while (player->reconnectCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(1, player->reconnectCount());
    ASSERT_TRUE(events.WaitFor([&] { return events.closed.size() > closedBefore; }));
    EXPECT_EQ(3, player->reconnectCount());
  }
  RTMPGuester::Destory(guest);
  devices::SetSpeakers({});
}

std::atomic<int64_t> playerClockMs{0};
std::chrono::steady_clock::time_point PlayerClock() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(playerClockMs.load()));
}

struct PlayerEvents : VantorRtmplayerEvent {
  std::atomic<int> closed{0};
  std::atomic<int> closedCount[8] = {};
  vantor_live_kit::VantorRtmplayerImpl* player = nullptr;
  void OnRtmplayerConnected() override {}
  void OnRtmplayerStats(int, int) override {}
  void OnRtmplayerCache(int, int) override {}
  void OnRtmplayerClosed(int e) override {
    if (e != 0 && closed < 8) closedCount[closed++] = player->reconnectCount();
  }
  void OnRtmplayerSyncTimestamp(long long) override {}
  void OnDecoderEvent(int, int) override {}
};

struct Marker : vantor_live_rtc::MessageHandler {
  std::atomic<bool> done{false};
  void OnMessage(vantor_live_rtc::Message*) override { done = true; }
};

TEST_F(RtmpGuesterTest, ReconnectsComeOneInjectedSecondAfterEachFailure) {
  playerClockMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  PlayerEvents events;
  vantor_live_kit::VantorRtmplayerImpl player(events);
  events.player = &player;
  player.SetClock(&PlayerClock);
  player.StartPlay(("rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/none").c_str(), 13);
  // A failure counts, then queues its reconnect: wait for both (the queue
  // then holds the reconnect and the one statistics tick).
  auto waitCount = [&](int n) {
    while (player.reconnectCount() < n || player.Pending() < 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  waitCount(1);
  for (int failure = 1; failure < 7; ++failure) {
    // The clock stands still while the thread waits: 999 ms later the
    // reconnect is not yet due, 1 ms more and it runs and fails again.
    playerClockMs += 999;
    Marker marker;
    player.Post(&marker);
    while (!marker.done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(failure, player.reconnectCount());
    playerClockMs += 1;
    waitCount(failure + 1);
    EXPECT_EQ(failure + 1, player.reconnectCount());
  }
  player.StopPlay();
  Marker stopped;
  player.Post(&stopped);
  while (!stopped.done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  player.SetClock(nullptr);
  ASSERT_EQ(2, events.closed.load());
  EXPECT_EQ(3, events.closedCount[0].load());
  EXPECT_EQ(6, events.closedCount[1].load());
}

TEST_F(RtmpGuesterTest, StaticsAndRestart) {
  RTMPGuester::Destory(nullptr);
  EXPECT_EQ(0, RTMPGuester::SetSpeakerVolume(100));
  EXPECT_EQ(0, RTMPGuester::SetPlayoutDevice(0));
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  Publisher publisher(nginx.Url("restart"));
  Events events;
  RTMPGuester* guest = RTMPGuester::Create(events);
  guest->StartPlay(nginx.Url("restart").c_str(), nullptr, 11);
  ASSERT_TRUE(events.WaitFor([&] { return events.connected >= 1; }));
  // Stopped and started at once: torn down, built again, events go on.
  guest->StopPlay();
  guest->StartPlay(nginx.Url("restart").c_str(), nullptr, 11);
  size_t before;
  {
    std::lock_guard<std::mutex> g(events.lock);
    before = events.stats.size() + events.caches.size();
  }
  ASSERT_TRUE(events.WaitFor([&] { return events.connected >= 2 && !events.closed.empty(); }));
  ASSERT_TRUE(events.WaitFor([&] { return events.stats.size() + events.caches.size() >= before + 3; }));
  RTMPGuester::Destory(guest);  // playing: stopped first
  EXPECT_EQ(0, RTMPGuester::SetSpeakerVolume(50));
}

// Each guest's audio output opens its own stream on the chosen speaker, so
// the open streams per speaker show where every guest plays.
TEST_F(RtmpGuesterTest, TwoGuestsShareTheDefaultsAndMoveTogether) {
  devices::AudioDevice first, second;
  first.name = "first speaker";
  first.guid = "guest-speaker-0";
  second.name = "second speaker";
  second.guid = "guest-speaker-1";
  devices::SetSpeakers({first, second});
  // Nothing to play: the outputs start with the players all the same.
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/none";
  Events events;
  RTMPGuester* a = RTMPGuester::Create(events);
  RTMPGuester* b = RTMPGuester::Create(events);
  a->StartPlay(url.c_str(), nullptr, 31);
  b->StartPlay(url.c_str(), nullptr, 32);
  auto opened = [](const std::string& guid, int n) {
    for (int i = 0; i < 12000 && devices::OpenSpeakerStreams(guid) != n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return devices::OpenSpeakerStreams(guid) == n;
  };
  ASSERT_TRUE(opened(first.guid, 2));
  EXPECT_EQ(0, RTMPGuester::SetPlayoutDevice(1));
  // Moved at once, both of them.
  EXPECT_EQ(0, devices::OpenSpeakerStreams(first.guid));
  EXPECT_EQ(2, devices::OpenSpeakerStreams(second.guid));
  // A guest that starts later plays on the shared default, and a destroyed
  // playing guest leaves the list (the move below would reach it).
  RTMPGuester::Destory(a);
  EXPECT_TRUE(opened(second.guid, 1));
  RTMPGuester* c = RTMPGuester::Create(events);
  c->StartPlay(url.c_str(), nullptr, 33);
  EXPECT_TRUE(opened(second.guid, 2));
  EXPECT_EQ(0, devices::OpenSpeakerStreams(first.guid));
  EXPECT_EQ(0, RTMPGuester::SetPlayoutDevice(0));
  EXPECT_EQ(2, devices::OpenSpeakerStreams(first.guid));
  RTMPGuester::Destory(b);
  RTMPGuester::Destory(c);
  EXPECT_EQ(0, devices::OpenSpeakerStreams(first.guid));
  devices::SetSpeakers({});
}

// The slot a virtual operation takes in its class's table: under the
// Itanium C++ ABI the member pointer holds 1 + the slot's byte offset.
template <class F>
size_t SlotOf(F f) {
  std::uintptr_t raw = 0;
  static_assert(sizeof f >= sizeof raw, "a member function pointer");
  std::memcpy(&raw, &f, sizeof raw);
  return (raw - 1) / sizeof(void*);
}

// Callers built against the kit call these by slot: the operations come
// first, each destructor after them.
TEST_F(RtmpGuesterTest, OperationsTakeTheirSlotsBeforeTheDestructors) {
  using vantor_live_kit::IVideoFrameObserver;
  EXPECT_EQ(0u, SlotOf(&IVideoFrameObserver::onCaptureVideoFrame));
  EXPECT_EQ(1u, SlotOf(&IVideoFrameObserver::onRenderVideoFrame));
  EXPECT_EQ(0u, SlotOf(&RTMPGuester::StartPlay));
  EXPECT_EQ(1u, SlotOf(&RTMPGuester::StopPlay));
  EXPECT_EQ(2u, SlotOf(&RTMPGuester::SetVideoFrameObserver));
  EXPECT_EQ(3u, SlotOf(&RTMPGuester::Self));
}

}  // namespace
