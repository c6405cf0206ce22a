// The streamer and its push thread: what is queued from the encoders'
// frames, the reconnection events with nothing listening, stopping under a
// silent listener, one entry sent per 10-ms turn, and a stream published to
// nginx that ffprobe reads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NginxRtmpServer.h"
#include "SilentListener.h"
#include "StreamSupport.h"
#include "qortest_free_port.h"
#include "rtmp_streamer_impl.h"

using namespace streamtest;
using vantor_live_kit::VantorRtmpPush;
using vantor_live_kit::VantorRtmpStreamerImpl;

namespace {

using Bytes = std::string;
const Bytes kSc4("\0\0\0\1", 4);
const Bytes kSc3("\0\0\1", 3);
const Bytes kSps = kSc4 + Bytes("\x67\x42\xC0\x1E\xDA\x02\x80", 7);
const Bytes kPps = kSc4 + Bytes("\x68\xCE\x3C\x80", 4);
const Bytes kSei = kSc4 + Bytes("\x06\x05\x02\xAA\xBB\x80", 6);
const Bytes kIdr = kSc3 + Bytes("\x65\x88\x84\x00\x33\xFF\x10\x20", 8);
const Bytes kSlice = kSc4 + Bytes("\x41\x9A\x02\x03\x04\x05", 6);

struct NullPushCallback : VantorRtmpushCallback {
  void OnRtmpushConnected() override {}
  void OnRtmpushReconnecting(int) override {}
  void OnRtmpushFailed() override {}
  void OnRtmpushStats(int, int) override {}
};

void Video(VantorRtmpPush& push, const Bytes& b, uint32_t ts) {
  push.PushVideo(reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()), ts);
}
void Audio(VantorRtmpPush& push, const Bytes& b, uint32_t ts) {
  push.PushAudio(reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()), ts);
}
std::vector<Bytes> Queued(VantorRtmpPush& push) {
  std::vector<Bytes> out;
  for (const auto& e : push.QueuedForTesting()) out.emplace_back(e.data.begin(), e.data.end());
  return out;
}

struct Events : VantorRtmpstreamerEvent {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::string> log;
  std::vector<int> stats;
  std::function<void(int)> onStats;
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(lock);
    log.push_back(s);
    cv.notify_all();
  }
  void OnRtmpstreamerConnected() override { Add("connected"); }
  void OnRtmpstreamerReconnecting(int times) override { Add("reconnecting " + std::to_string(times)); }
  void OnRtmpstreamerClosed(int code) override { Add("closed " + std::to_string(code)); }
  void OnRtmpstreamerFailed() override { Add("failed"); }
  void OnRtmpstreamerStats(int, int bits) override {
    if (onStats) onStats(bits);
    std::lock_guard<std::mutex> g(lock);
    stats.push_back(bits);
    cv.notify_all();
  }
  template <typename P>
  bool WaitFor(P pred) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::seconds(120), pred);
  }
};

}  // namespace

TEST(RtmpStreamerTest, QueuesFromTheKeyFrameAndSplitsIt) {
  NullPushCallback cb;
  {
    // No client for this URL: the thread idles and the queue stays.
    VantorRtmpPush push(&cb, "not a url");
    Video(push, kSlice, 1);
    Audio(push, "\xFF\xF1\x50\x80\x01\x7F\xFC\x01", 2);
    EXPECT_TRUE(Queued(push).empty()) << "before the first key frame";
    // SPS | PPS | SEI | IDR: three entries, the SEI left out.
    Video(push, kSps + kPps + kSei + kIdr, 3);
    EXPECT_EQ((std::vector<Bytes>{kSps, kPps, kIdr}), Queued(push));
    Video(push, kSlice, 4);
    Audio(push, "AAC", 5);
    const auto entries = push.QueuedForTesting();
    ASSERT_EQ(5u, entries.size());
    EXPECT_EQ(3u, entries[0].timestamp);
    EXPECT_EQ(3u, entries[2].timestamp);
    EXPECT_EQ(0, entries[3].kind);
    EXPECT_EQ(1, entries[4].kind);
  }
  {
    // SPS | PPS | IDR: three entries, nothing lost.
    VantorRtmpPush push(&cb, "not a url");
    Video(push, kSps + kPps + kIdr, 7);
    const std::vector<Bytes> q = Queued(push);
    ASSERT_EQ(3u, q.size());
    EXPECT_EQ(kSps + kPps + kIdr, q[0] + q[1] + q[2]);
  }
  {
    // Audio alone allowed: audio queues before any key frame, video not.
    VantorRtmpPush push(&cb, "not a url");
    push.SetAudioWithoutVideo(true);
    Audio(push, "AAC", 1);
    Video(push, kSlice, 2);
    EXPECT_EQ((std::vector<Bytes>{"AAC"}), Queued(push));
  }
}

TEST(RtmpStreamerTest, NothingListeningGivesThreeReconnectsThenClosed) {
  Events events;
  {
    VantorRtmpStreamerImpl streamer(events);
    streamer.StartPush(("rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/s").c_str());
    ASSERT_TRUE(events.WaitFor([&] { return events.log.size() >= 4; }));
    // The thread idles after the fourth failure: no further event.
    streamer.StopPush();
  }
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_EQ((std::vector<std::string>{"reconnecting 1", "reconnecting 2", "reconnecting 3", "closed 1"}), events.log);
}

TEST(RtmpStreamerTest, StopUnderASilentListenerClosesTheSocketAndJoins) {
  qortest::SilentListener listener;
  Events events;
  auto streamer = std::make_unique<VantorRtmpStreamerImpl>(events);
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(listener.port()) + "/live/s";
  streamer->StartPush(url.c_str());
  while (listener.accepted() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The handshake read blocks (no time-out is set); stopping closes it.
  streamer->StopPush();
  streamer->StartPush(url.c_str());
  while (listener.accepted() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  streamer.reset();
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_TRUE(events.log.empty());
}

namespace {

std::atomic<int64_t> turnClockMs{0};
std::chrono::steady_clock::time_point TurnClock() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(turnClockMs.load()));
}

struct Sync : vantor_live_rtc::MessageHandler {
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
  void OnMessage(vantor_live_rtc::Message*) override {
    std::lock_guard<std::mutex> g(lock);
    done = true;
    cv.notify_all();
  }
  // Returns once the thread handles a message: it is then waiting for its
  // next turn's time.
  void Through(VantorRtmpPush& push) {
    {
      std::lock_guard<std::mutex> g(lock);
      done = false;
    }
    push.Post(this);
    std::unique_lock<std::mutex> g(lock);
    cv.wait(g, [&] { return done; });
  }
};

template <typename P>
void Until(P pred) {
  while (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(RtmpStreamerTest, OneEntryLeavesPerTenMillisecondTurn) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  NullPushCallback cb;
  turnClockMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  VantorRtmpPush push(&cb, nginx.Url("turns"));
  push.SetClock(&TurnClock);
  // Connecting takes a turn a step; the clock moves until it has published.
  while (push.state() != 3) {
    turnClockMs += vantor_live_kit::kPushTurnMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Sync sync;
  sync.Through(push);
  Video(push, kSps + kPps + kIdr, 0);
  for (uint32_t i = 1; i <= 8; ++i) {
    Video(push, kSlice, i * 40);
    Audio(push, Bytes("\xFF\xF1\x50\x80\x01\x3F\xFC\x01\x02", 9), i * 40);
  }
  const int64_t queued = push.entriesQueued();
  ASSERT_EQ(19, queued);
  for (int64_t turn = 1; turn <= queued; ++turn) {
    turnClockMs += vantor_live_kit::kPushTurnMs;
    Until([&] { return push.entriesSent() >= turn || push.state() != 3; });
    ASSERT_EQ(3, push.state()) << "a send failed";
    sync.Through(push);
    ASSERT_EQ(turn, push.entriesSent()) << "one turn sent more than one entry";
    ASSERT_EQ(static_cast<size_t>(queued - turn), push.QueuedForTesting().size());
  }
  push.SetClock(nullptr);
}

TEST(RtmpStreamerTest, PublishesToNginxWhatFfprobeReads) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  Events events;
  testing::internal::CaptureStdout();
  {
    VantorRtmpStreamerImpl streamer(events);
    // On the push thread, right after the bytes are counted; counted from
    // the first event after the pusher is known.
    std::atomic<VantorRtmpPush*> push{nullptr};
    int64_t lastTotal = -1;
    std::vector<std::pair<int, int64_t>> checks;
    events.onStats = [&](int bits) {
      if (push.load() == nullptr) return;
      const int64_t total = push.load()->totalBytesSent();
      if (lastTotal >= 0) checks.emplace_back(bits, total - lastTotal);
      lastTotal = total;
    };
    streamer.SetVideoParameters(640, 360, 512);
    streamer.StartPush(nginx.Url("streamer").c_str());
    streamer.StartPush(nginx.Url("streamer").c_str());  // one pusher
    streamer.WithPusher([&](VantorRtmpPush* p) { push = p; });
    ASSERT_NE(nullptr, push.load());
    ASSERT_TRUE(events.WaitFor([&] { return !events.log.empty(); }));
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      const vantor_rtc::I420VideoFrame picture = Pattern(640, 360);
      int64_t sample = 0;
      auto next = std::chrono::steady_clock::now();
      for (int tick = 0; !stop; ++tick) {
        const std::vector<int16_t> tone = Tone(44100, 2, 440, sample);
        sample += 441;
        vantor_live_kit::AudioSinkFrame f{tone.data(), 441, 44100, 2, 0};
        streamer.aacEncoder()->OnAudioData(f);
        if (tick % 5 == 0) {
          vantor_live_rtc::VideoFrame v;
          v.buffer = &picture;
          streamer.h264Encoder()->OnFrame(v);
        }
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
    EXPECT_TRUE(events.WaitFor([&] { return events.stats.size() >= 5; }));
    stop = true;
    feeder.join();
    streamer.StopPush();
    std::lock_guard<std::mutex> g(events.lock);
    EXPECT_EQ("connected", events.log.front());
    ASSERT_GE(checks.size(), 3u);
    for (const auto& [bits, bytes] : checks) EXPECT_EQ(bytes * 9, bits);
    EXPECT_GT(checks.back().first, 0);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  for (const char* line :
       {"] SRS: simple handshake ok.\n", "] SRS: connect vhost/app ok.\n", "] SRS: publish stream ok.\n"}) {
    EXPECT_NE(std::string::npos, out.find(line)) << out;
  }
  EXPECT_EQ(1u, [&] {
    size_t n = 0;
    for (size_t at = out.find("publish stream ok."); at != std::string::npos;
         at = out.find("publish stream ok.", at + 1))
      ++n;
    return n;
  }());
  const std::string probe = Command(
      "ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels,width,height -of default=nw=1 '" +
      nginx.RecordedFile("streamer") + "' 2>&1");
  EXPECT_NE(std::string::npos, probe.find("codec_name=h264")) << probe;
  EXPECT_NE(std::string::npos, probe.find("width=640")) << probe;
  EXPECT_NE(std::string::npos, probe.find("height=360")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=aac")) << probe;
  EXPECT_NE(std::string::npos, probe.find("profile=LC")) << probe;
  EXPECT_NE(std::string::npos, probe.find("sample_rate=44100")) << probe;
  EXPECT_NE(std::string::npos, probe.find("channels=1")) << probe;
}
