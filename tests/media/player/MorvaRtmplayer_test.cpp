// The RTMP player: failures on a closed port reported at every third and
// pulled again while started, the media core making it for RTMP URLs, and
// a play through MorvaPlayer against nginx with ffmpeg publishing, nginx
// stopped and started again, a stream without audio (reported), and the
// sync time of an FLV made by ffmpeg published with "sync_timestamp" in its
// metadata.
#include "morva_rtmp_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

#include "MorvaPlayer.h"
#include "NginxRtmpServer.h"
#include "PlayerSupport.h"
#include "FfmpegPublisher.h"
#include "FlvPublisher.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "morva_audio_manager.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"

namespace {

using morva_media_kit::MorvaRtmplayer;
using playertest::WaitFor;

struct State {
  int state;
  int code;
  std::string text;
  int failures;  // the player's count when reported
};

struct Timings {
  Timings(int repullMs, int timeoutMs) { MorvaRtmplayer::SetTimingsForTesting(repullMs, timeoutMs); }
  ~Timings() { MorvaRtmplayer::SetTimingsForTesting(0, 0); }
};

// Signals when the player's own thread handled it.
struct Marker : morva_rtc::MessageHandler {
  std::atomic<bool> done{false};
  void OnMessage(morva_rtc::Message*) override { done = true; }
};

TEST(MorvaRtmplayerTest, FailuresAreReportedAtEveryThirdAndPulledAgainWhileStarted) {
  Timings timings(20, 2000);
  playertest::LogCapture log;
  auto player = std::make_unique<MorvaRtmplayer>(31);
  std::mutex lock;
  std::vector<State> states;
  morva_media_kit::MorvaPlayCallbacks callbacks;
  callbacks.onState = [&](int s, int c, const char* t) {
    std::lock_guard<std::mutex> g(lock);
    states.push_back({s, c, t, player->failureCount()});
  };
  player->SetCallbacks(callbacks);
  uint8_t pcm[3840];
  EXPECT_EQ(-1, player->Get10msAudioData(pcm, 48000, 2));
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/none?secret=k";
  ASSERT_EQ(0, player->Start(url.c_str(), 0, false));
  EXPECT_EQ(0, player->Start(url.c_str(), 0, false));  // logs only
  EXPECT_EQ(0, player->Get10msAudioData(pcm, 48000, 2));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> g(lock);
    return states.size() >= 2;
  }));
  player->Stop();
  player->Stop();  // nothing
  const int afterStop = player->failureCount();
  // A re-pull queued before Stop was due before this marker.
  Marker marker;
  player->PostDelayed(100, &marker);
  ASSERT_TRUE(WaitFor([&] { return marker.done.load(); }));
  EXPECT_EQ(afterStop, player->failureCount());
  {
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(3u, states.size());
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(morva_media_kit::kMorvaPlayerError, states[i].state);
      EXPECT_NE(0, states[i].code);
      EXPECT_EQ("rtmp pull failed", states[i].text);
      EXPECT_EQ(3 * (i + 1), states[i].failures);
    }
    EXPECT_EQ(morva_media_kit::kMorvaPlayerStopped, states[2].state);
    EXPECT_EQ("stop", states[2].text);
    states.clear();
  }
  EXPECT_EQ(2, log.Count("retrycnt: "));
  EXPECT_NE("", log.Find("retrycnt: 3"));
  EXPECT_EQ(2002003, log.CodeOf("rtmp repull url:"));
  EXPECT_EQ(2002001, log.CodeOf("MorvaRtmplayer Start play rtmp url: "));
  EXPECT_EQ(1, log.Count("MorvaRtmplayer Stop play rtmp, stream id: 31"));
  EXPECT_EQ(0, log.Count("secret"));

  // Started again: the count goes on, so the next report is at the 9th.
  ASSERT_EQ(0, player->Start(url.c_str(), 0, false));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> g(lock);
    return !states.empty();
  }));
  {
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(3 * (afterStop / 3 + 1), states[0].failures);
  }
  player.reset();  // started: the destructor ends every thread
}

TEST(MorvaRtmplayerTest, TheMediaCoreMakesItForRtmpUrls) {
  Timings timings(20, 2000);
  playertest::LogCapture log;
  {
    morva_media_kit::MorvaPlayer player(nullptr, true);
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/core";
    ASSERT_EQ(0, player.Start(url.c_str(), 0, false));
    ASSERT_TRUE(log.WaitFind("rtmp repull url:"));
    EXPECT_NE("", log.Find("MorvaRtmplayer Start play rtmp url: " + url));
    player.Stop();
  }
  EXPECT_TRUE(WaitFor([&] { return !log.Find("MorvaRtmplayer Stop play rtmp").empty(); }));
}

// Red, green and blue stripes, each from black on the left to full on the
// right, published by ffmpeg with or without its tone.
constexpr char kStripes[] = "rgbtestsrc=size=640x360:rate=25";

struct Seen {
  std::mutex lock;
  int frames = 0;
  int firstWidth = 0, firstHeight = 0;
  uint32_t firstStripes[3] = {};
  std::vector<State> states;
  int syncs = 0;
  std::vector<morva_media_kit::MorvaPlayerStatistics> stats;
  int Count(int state) {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (const auto& s : states) n += s.state == state;
    return n;
  }
};

bool Dominant(uint32_t rgb, int channel) {
  for (int c = 0; c < 3; ++c) {
    const int v = static_cast<int>(rgb >> (16 - 8 * c) & 0xFF);
    if (c == channel ? v < 160 : v > 96) return false;
  }
  return true;
}

TEST(MorvaRtmplayerTest, PlaysThroughMorvaPlayerAndComesBackAfterNginxDoes) {
  Timings timings(100, 2000);
  qortest::TempDir dir;
  devices::AudioDevice speaker;
  speaker.name = "rtmp speaker";
  speaker.guid = "rtmp-speaker";
  speaker.file = dir / "speaker.wav";
  speaker.sampleRate = 48000;
  speaker.channels = 2;
  devices::SetSpeakers({speaker});
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  playertest::LogCapture log(morva_rtc::LS_INFO);
  Seen seen;
  morva_media_kit::MorvaPlayerCallback callback;
  callback.videoFrameCallback = [&](morva_media_kit::MorvaVideoFrame& f, void*) {
    std::lock_guard<std::mutex> g(seen.lock);
    if (seen.frames++ > 0) return;
    seen.firstWidth = f.width;
    seen.firstHeight = f.height;
    for (int band = 0; band < 3; ++band) {
      const uint8_t* p = f.data + (static_cast<size_t>(band * f.height / 3 + f.height / 6) * f.width + f.width * 7 / 8) * 4;
      seen.firstStripes[band] = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
  };
  callback.stateCallback = [&](morva_media_kit::MorvaPlayerState s, int c, const char* t, void*) {
    std::lock_guard<std::mutex> g(seen.lock);
    seen.states.push_back({s, c, t ? t : "", 0});
  };
  callback.syncTimeCallback = [&](uint64_t) {
    std::lock_guard<std::mutex> g(seen.lock);
    ++seen.syncs;
  };
  callback.statisticsCallback = [&](morva_media_kit::MorvaPlayerStatistics& s) {
    std::lock_guard<std::mutex> g(seen.lock);
    seen.stats.push_back(s);
  };
  {
    qortest::FfmpegPublisher publisher(nginx.Url("e2e"), kStripes, true, 30);
    morva_media_kit::MorvaPlayer player(nullptr);
    player.SetPlayerCallback(&callback);
    ASSERT_EQ(0, player.Start(nginx.Url("e2e").c_str(), 0, false));
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> g(seen.lock);
      int full = 0;
      for (const auto& s : seen.stats) {
        full += s.videoDecodeFramerate > 0 && s.videoRenderFramerate > 0 && s.audioSamplerate == 44100 &&
                s.playCacheLen >= 300;
      }
      return seen.frames > 0 && full >= 2;
    }));
    EXPECT_EQ(1, seen.Count(morva_media_kit::kMorvaPlayerPlaying));
    {
      std::lock_guard<std::mutex> g(seen.lock);
      EXPECT_EQ(640, seen.firstWidth);
      EXPECT_EQ(360, seen.firstHeight);
      for (int band = 0; band < 3; ++band) {
        EXPECT_TRUE(Dominant(seen.firstStripes[band], band)) << band << std::hex << " " << seen.firstStripes[band];
      }
    }

    // nginx gone: a failure each re-pull, reported at the 3rd and 6th.
    nginx.Stop();
    // A stall on the way is told too: the wait is for the sixth failure.
    ASSERT_TRUE(WaitFor([&] {
      return log.Find("retrycnt: 6") != "" && seen.Count(morva_media_kit::kMorvaPlayerError) >= 2;
    }));
    EXPECT_NE("", log.Find("retrycnt: 3"));
    EXPECT_EQ("", log.Find("retrycnt: 4"));
    // Back, published again: "playing" again and pictures resume.
    ASSERT_TRUE(nginx.Restart()) << nginx.error();
    int framesBefore;
    {
      std::lock_guard<std::mutex> g(seen.lock);
      framesBefore = seen.frames;
    }
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> g(seen.lock);
      return seen.frames > framesBefore + 25;
    }));
    EXPECT_TRUE(WaitFor([&] { return seen.Count(morva_media_kit::kMorvaPlayerPlaying) >= 2; })) << [&] {
      std::lock_guard<std::mutex> g(seen.lock);
      std::string all;
      for (const auto& st : seen.states) all += std::to_string(st.state) + " " + st.text + "; ";
      return all;
    }();
    player.Stop();
  }
  devices::WavData wav;
  ASSERT_TRUE(devices::ReadWav(speaker.file, &wav));
  ASSERT_EQ(2, wav.channels);
  EXPECT_GT(playertest::TonePower(wav.samples, 2, 0, 48000, 440.0),
            100 * playertest::TonePower(wav.samples, 2, 0, 48000, 1000.0));
  std::lock_guard<std::mutex> g(seen.lock);
  EXPECT_EQ(0, seen.syncs) << "no sync_timestamp in the stream";
  morva_media_kit::MorvaAudioManager::ReleaseInstance();
  devices::SetSpeakers({});
}

TEST(MorvaRtmplayerTest, AStreamWithoutAudioDeliversNoFrameAndIsReported) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  qortest::FfmpegPublisher publisher(nginx.Url("video"), kStripes, false, 30);
  auto player = std::make_unique<MorvaRtmplayer>(33);
  std::atomic<int> frames{0};
  std::mutex lock;
  std::vector<std::pair<int, int>> states;
  morva_media_kit::MorvaPlayCallbacks callbacks;
  callbacks.onFrame = [&](morva_media_kit::VideoFrame&) { ++frames; };
  callbacks.onState = [&](int s, int c, const char*) {
    std::lock_guard<std::mutex> g(lock);
    states.emplace_back(s, c);
  };
  player->SetCallbacks(callbacks);
  ASSERT_EQ(0, player->Start(nginx.Url("video").c_str(), 0, false));
  // Video keeps arriving while the buffer waits for audio that never comes,
  // until the player says so.
  int withVideo = 0;
  ASSERT_TRUE(WaitFor([&] {
    morva_media_kit::MorvaPlayerStatistics s{};
    player->GetStatistics(&s);
    uint8_t pcm[3840];
    EXPECT_EQ(0, player->Get10msAudioData(pcm, 48000, 2));
    withVideo += s.videoBps > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> g(lock);
    return withVideo >= 20 && !states.empty();
  }));
  player->Stop();
  EXPECT_EQ(0, frames.load());
  std::lock_guard<std::mutex> g(lock);
  ASSERT_EQ(2u, states.size());  // the report, then "stop"
  EXPECT_EQ(std::make_pair(static_cast<int>(morva_media_kit::kMorvaPlayerError), 2002016), states[0]);
  EXPECT_EQ(static_cast<int>(morva_media_kit::kMorvaPlayerStopped), states[1].first);
}

constexpr uint64_t kSyncBase = 1700000000000ULL;

TEST(MorvaRtmplayerTest, SyncTimeIsReportedOncePerChange) {
  qortest::TempDir dir;
  const std::string flv = dir / "tone.flv";
  ASSERT_EQ(0, std::system(("ffmpeg -v error -y -f lavfi -i sine=f=440:r=44100 -ac 2 -t 30 -c:a aac -f flv '" + flv +
                            "'").c_str()));
  std::vector<qortest::FlvTag> tags;
  std::string error;
  ASSERT_TRUE(qortest::ReadFlvTags(flv, &tags, &error)) << error;
  ASSERT_TRUE(qortest::AddSyncTimestamp(&tags, static_cast<double>(kSyncBase)));
  std::set<uint32_t> frameTimes;
  for (const auto& t : tags) {
    if (qortest::IsAacFrame(t, nullptr)) frameTimes.insert(t.timestamp);
  }
  ASSERT_GT(frameTimes.size(), 100u);
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  qortest::FlvPublisher publisher;
  ASSERT_TRUE(publisher.Connect(nginx.Url("sync"))) << publisher.error();
  std::thread publishing([&] { publisher.Send(tags, true); });
  struct Joined {
    qortest::FlvPublisher& publisher;
    std::thread& thread;
    ~Joined() {
      publisher.Interrupt();
      if (thread.joinable()) thread.join();
    }
  } joined{publisher, publishing};
  auto player = std::make_unique<MorvaRtmplayer>(34);
  std::mutex lock;
  std::vector<uint64_t> syncs;
  morva_media_kit::MorvaPlayCallbacks callbacks;
  callbacks.onSyncTime = [&](uint64_t t) {
    std::lock_guard<std::mutex> g(lock);
    syncs.push_back(t);
  };
  player->SetCallbacks(callbacks);
  ASSERT_EQ(0, player->Start(nginx.Url("sync").c_str(), 0, false));
  // The test is the audio output: a pull every 10 ms.
  int positive = 0;
  ASSERT_TRUE(WaitFor([&] {
    uint8_t pcm[3840];
    positive += player->Get10msAudioData(pcm, 44100, 2) > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> g(lock);
    return syncs.size() >= 40;
  }));
  player.reset();
  publisher.Interrupt();
  publishing.join();
  std::lock_guard<std::mutex> g(lock);
  // Several 10 ms pulls share an AAC frame's time: each value comes once,
  // and each is the metadata time plus that frame's time since the first
  // frame the player received (some frame of the file).
  bool found = false;
  for (uint32_t base : frameTimes) {
    bool all = true;
    for (uint64_t t : syncs) all = all && t >= kSyncBase && frameTimes.count(static_cast<uint32_t>(t - kSyncBase + base));
    if (all) {
      found = true;
      break;
    }
  }
  EXPECT_TRUE(found) << "not metadata time + (ts - base) for any base";
  for (size_t i = 0; i < syncs.size(); ++i) {
    ASSERT_GE(syncs[i], kSyncBase) << i;
    EXPECT_LT(syncs[i], kSyncBase + 60000) << i;
    if (i > 0) EXPECT_GT(syncs[i], syncs[i - 1]) << i;
  }
  EXPECT_GT(positive, static_cast<int>(syncs.size()));
}

}  // namespace
