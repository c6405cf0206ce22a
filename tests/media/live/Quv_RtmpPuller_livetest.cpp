// The RTMP puller: its demultiplexing on synthetic FLV tags (ADTS header,
// profiles, NAL unit lists, AVC configuration, message types), and pulling
// what ffmpeg publishes to nginx: statuses, units at the receiver and the
// tone at the audio device.
#include "Quv_RtmpPuller.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "H264Forge.h"
#include "LiveClock.h"
#include "LiveSupport.h"
#include "MediaTrace.h"
#include "NginxRtmpServer.h"
#include "qortest_temp_dir.h"

namespace {

using livetest::Statuses;
using mediatest::HookLines;
using vantor_rtc::Quv_RtmpPuller;

struct Sink : vantor_rtc::Quv_ReceiverCallback {
  void onAvcDataComing(const uint8_t* data, int size, uint32_t timestamp) override {
    std::lock_guard<std::mutex> guard(lock);
    units.emplace_back(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)), timestamp);
  }
  void on10MsecPcmDataComing(const uint8_t*, int, int, int, int) override {}
  std::vector<std::pair<std::string, uint32_t>> Units() {
    std::lock_guard<std::mutex> guard(lock);
    return units;
  }
  std::mutex lock;
  std::vector<std::pair<std::string, uint32_t>> units;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class RtmpPuller : public ::testing::Test {
 protected:
  void SetUp() override {
    Statuses::Clear();
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
  }
  void TearDown() override { mediatest::ResetEngine(); }
  // A message through the puller's handler (the data is copied: handlers
  // take it writable).
  void Message(Quv_RtmpPuller* puller, int type, const std::string& body, uint32_t timestamp) {
    std::string copy = body;
    puller->handleMessage(static_cast<char>(type), copy.data(), static_cast<int>(copy.size()), timestamp);
  }
  qortest::TempDir dir_;
};

TEST_F(RtmpPuller, AdtsHeaderProfilesAndAssemblyBuffer) {
  uint8_t header[7];
  Quv_RtmpPuller::WriteAdtsHeader(header, Quv_RtmpPuller::AdtsProfile(2), 4, 2, 100);
  EXPECT_EQ(Bytes({0xFF, 0xF9, 0x50, 0x80, 0x0D, 0x7F, 0xFC}), std::string(reinterpret_cast<char*>(header), 7));
  const std::pair<int, int> profiles[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 1}, {29, 1}};
  for (const auto& p : profiles) EXPECT_EQ(p.second, Quv_RtmpPuller::AdtsProfile(p.first)) << p.first;

  // 1,017 bytes fit behind the header; 1,018 leave the header alone.
  for (const int size : {1017, 1018}) {
    vantor_rtc::DemuxData data;
    const std::string frame(static_cast<size_t>(size), 'x');
    data.append(header, 7);
    data.append(U(frame), size);
    EXPECT_EQ(size == 1017 ? 1024 : 7, data.size());
  }
}

TEST_F(RtmpPuller, NaluListsAndAvcConfiguration) {
  // Lengths 10 and 20: 38 bytes give one 34-byte unit; 37 bytes fail.
  std::string body = Bytes({0, 0, 0, 10}) + std::string(10, '\x65') + Bytes({0, 0, 0, 20}) + std::string(20, '\x41');
  std::string unit;
  ASSERT_TRUE(Quv_RtmpPuller::unpackNalu(U(body), 38, &unit));
  EXPECT_EQ(34u, unit.size());
  EXPECT_EQ(std::string(10, '\x65') + Bytes({0, 0, 0, 1}) + std::string(20, '\x41'), unit);
  // The body sits at the end of its own allocation: a read past it shows.
  std::string short_body = body.substr(0, 37);
  EXPECT_FALSE(Quv_RtmpPuller::unpackNalu(U(short_body), 37, &unit));

  std::string sps, pps;
  const std::string v0 = Bytes({0, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 2, 0x67, 1, 1, 0, 1, 0x68});
  EXPECT_FALSE(Quv_RtmpPuller::parseAvcConfig(U(v0), static_cast<int>(v0.size()), &sps, &pps));
  EXPECT_TRUE(sps.empty() && pps.empty());
  const std::string two = Bytes({1, 0x42, 0, 0x1E, 0xFF, 0xE2, 0, 2, 0x67, 1, 0, 3, 0x67, 2, 2, 1, 0, 1, 0x68});
  EXPECT_TRUE(Quv_RtmpPuller::parseAvcConfig(U(two), static_cast<int>(two.size()), &sps, &pps));
  EXPECT_EQ(Bytes({0x67, 1, 0x67, 2, 2}), sps);
  EXPECT_EQ(Bytes({0x68}), pps);
  // A length past the end ends the parse there.
  const std::string cut = Bytes({1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 9, 0x67});
  EXPECT_TRUE(Quv_RtmpPuller::parseAvcConfig(U(cut), static_cast<int>(cut.size()), &sps, &pps));
  EXPECT_TRUE(sps.empty());
}

TEST_F(RtmpPuller, MessagesReachTheCacherOrAreLogged) {
  std::atomic<uint32_t> now{50000};
  vantor_rtc::setLiveClockForTest(&now);
  Quv_RtmpPuller puller(&Statuses::Callback);
  Sink sink;
  puller.setReceiverCallback(&sink);
  vantor_rtc::Quv_AVCacher* cacher = puller.getCacher();
  cacher->runWithoutThreadForTest();
  HookLines::Take();

  // AAC without a sequence header: nothing reaches the cacher.
  livetest::ToneSource tone(1000, 2, 44100);
  auto raw = [&] { return Bytes({0xAF, 0x01}) + tone.NextFrame().substr(7); };
  Message(&puller, 8, raw(), 0);
  EXPECT_EQ(0u, HookLines::Count(HookLines::Take(), "create new faac decode handler"));

  // With it, frames go one by one with the message's timestamp.
  Message(&puller, 8, Bytes({0xAF, 0x00, 0x12, 0x10}), 0);  // LC, 44.1 kHz, stereo
  for (int i = 0; i < 4; ++i) Message(&puller, 8, raw(), 100);
  SrsCodecSample sample;
  std::string a = raw().substr(2), b = raw().substr(2);
  sample.add_sample_unit(a.data(), static_cast<int>(a.size()));
  sample.add_sample_unit(b.data(), static_cast<int>(b.size()));
  const size_t before = cacher->audioQueueLength();
  EXPECT_EQ(0, puller.pushAacFrames(777, &sample));
  const auto stamps = cacher->audioTimestamps();
  EXPECT_GE(stamps.size(), before + 4);  // two frames of 4,096 bytes, 1,764-byte chunks
  EXPECT_EQ(777u, stamps.back());
  EXPECT_EQ(777u, stamps[before]);

  // A frame too big for the assembly buffer reaches the cacher as its
  // header alone, which does not decode.
  HookLines::Take();
  Message(&puller, 8, Bytes({0xAF, 0x01}) + std::string(1018, '\x21'), 200);
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "faac decode failed, data: "));
  // Sizes beyond 8,191 end the call.
  SrsCodecSample big;
  std::string huge(8192, 'x');
  big.add_sample_unit(huge.data(), 8192);
  EXPECT_EQ(-1, puller.pushAacFrames(0, &big));

  // Script data: onMetaData is ignored without a line, others are dropped
  // with one.
  const std::string meta = Bytes({2, 0, 10}) + "onMetaData" + Bytes({5});
  const std::string cue = Bytes({2, 0, 10}) + "onCuePoint" + Bytes({5});
  Message(&puller, 18, meta, 0);
  Message(&puller, 18, cue, 0);
  auto lines = HookLines::Take();
  EXPECT_EQ(1u, lines.size());
  EXPECT_EQ(1u, HookLines::Count(lines, "drop message type=0x12, size=14B"));

  // Video: the sequence header gives SPS then PPS; a "key" whose slice
  // does not read is not queued; a key's NAL units are one unit; type 2 is
  // logged; a broken list is logged and dropped.
  auto header = [](const std::string& sps) {
    return Bytes({0x17, 0, 0, 0, 0, 1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, static_cast<int>(sps.size())}) + sps +
           Bytes({1, 0, 2, 0x68, 0xCE});
  };
  auto nalus = [](int flags, const std::string& nal) {
    const auto n = static_cast<int>(nal.size());
    return Bytes({flags, 1, 0, 0, 0, n >> 24, (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF}) + nal;
  };
  Message(&puller, 9, header(qortest::ForgedSps(320, 240)), 300);
  Message(&puller, 9, nalus(0x17, Bytes({0x65, 0x88})), 300);
  EXPECT_EQ(2u, cacher->videoQueueLength());
  Message(&puller, 9, nalus(0x17, qortest::ForgedIdr().substr(0, 64)) + Bytes({0, 0, 0, 1, 0x65}), 340);
  Message(&puller, 9, Bytes({0x17, 2, 0, 0, 0}), 340);
  Message(&puller, 9, Bytes({0x17, 1, 0, 0, 0, 0, 0, 0, 9, 0x65}), 340);
  Message(&puller, 9, Bytes({0x12, 1, 0, 0, 0, 0, 0, 0, 1, 0x65}), 340);  // not AVC: skipped
  lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "[RTMP ERROR] vantor_rtc::Quv_RtmpPuller::handleVideoPacket codec 2 not supported\n"));
  EXPECT_EQ(1u, HookLines::Count(lines, "[RTMP ERROR] vantor_rtc::Quv_RtmpPuller::handleVideoPacket unpack nalu error\n"));
  EXPECT_EQ(3u, cacher->videoQueueLength());
  // The same sets again change nothing; other sets drop what was queued and
  // never shown, and their inter pictures wait for their own key.
  Message(&puller, 9, header(qortest::ForgedSps(320, 240)), 380);
  EXPECT_EQ(5u, cacher->videoQueueLength());
  EXPECT_EQ(0u, cacher->unshownVideoUnits());
  Message(&puller, 9, header(qortest::ForgedSps(640, 480)), 420);
  EXPECT_EQ(5u, cacher->unshownVideoUnits());
  Message(&puller, 9, nalus(0x27, Bytes({0x41, 0x9A, 0x20})), 460);
  EXPECT_EQ(2u, cacher->videoQueueLength());
  vantor_rtc::setLiveClockForTest(nullptr);
}

TEST_F(RtmpPuller, PlaysWhatFfmpegPublishes) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string url = nginx.Url("t");
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    // Published again until the test is done (ffmpeg ends with its input).
    while (!stop) {
      livetest::Run("ffmpeg -v error -re -f lavfi -i testsrc2=size=320x240:rate=15 -f lavfi -i sine=f=1000:r=44100 "
                    "-t 8 -c:v libx264 -g 15 -bf 0 -c:a aac -ac 1 -f flv '" + url + "' >/dev/null 2>&1");
    }
  });
  Quv_RtmpPuller puller(&Statuses::Callback);
  Sink sink;
  puller.setReceiverCallback(&sink);
  EXPECT_EQ(0, puller.start(url));
  ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusFirstMessage));
  EXPECT_EQ((std::vector<int>{0, 1, 6}), Statuses::Get());

  // The device pulls 10 ms at 48 kHz mono: silence while prebuffering,
  // then the tone.
  vantor_rtc::Quv_AVCacher* cacher = puller.getCacher();
  std::vector<int16_t> played;
  int16_t out[480];
  ASSERT_TRUE(livetest::WaitFor([&] {
    uint32_t n = 0;
    out[0] = 1;
    cacher->NeedMorePlayData(480, 1, 48000, out, n);
    EXPECT_EQ(480u, n);
    if (cacher->state() == vantor_rtc::Quv_AVCacher::kPlaying && out[0] != 0) {
      played.insert(played.end(), out, out + 480);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return played.size() >= 48000 / 2;
  }));
  EXPECT_GT(livetest::ToneShare(std::vector<int16_t>(played.begin() + 4800, played.end()), 1, 48000, 1000), 0.7);

  // The units follow the audio clock: the device goes on pulling.
  ASSERT_TRUE(livetest::WaitFor([&] {
    uint32_t n = 0;
    cacher->NeedMorePlayData(480, 1, 48000, out, n);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return sink.Units().size() >= 10;
  }));
  const auto units = sink.Units();
  EXPECT_EQ(7, units[0].first[0] & 0x1F);
  EXPECT_EQ(8, units[1].first[0] & 0x1F);
  bool key = false;
  for (size_t i = 2; i < units.size(); ++i) {
    const std::string& u = units[i].first;
    EXPECT_NE(0, u[0]) << i;  // no start code in front
    if ((u[0] & 0x1F) == 5 || u.find(std::string("\x00\x00\x00\x01\x65", 5)) != std::string::npos) key = true;
  }
  EXPECT_TRUE(key);
  puller.stop();
  stop = true;
  nginx.Stop();
  publisher.join();
}

TEST_F(RtmpPuller, SixChannelAudioIsDroppedAndLogged) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string url = nginx.Url("six");
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    while (!stop) {
      livetest::Run("ffmpeg -v error -re -f lavfi -i sine=f=1000:r=48000 -ac 6 -t 8 -c:a aac -f flv '" + url +
                    "' >/dev/null 2>&1");
    }
  });
  Quv_RtmpPuller puller(&Statuses::Callback);
  puller.start(url);
  // Each decoded frame (12,288 bytes) is larger than the PCM buffer.
  size_t failures = 0;
  ASSERT_TRUE(livetest::WaitFor([&] {
    failures += HookLines::Count(HookLines::Take(), "faac decode failed");
    return failures >= 20;
  }));
  EXPECT_EQ(0u, puller.getCacher()->audioQueueLength());
  puller.stop();
  stop = true;
  nginx.Stop();
  publisher.join();
}

// IDR bytes with no slice behind them are no key picture to the rule that
// tells a stream without playable pictures either: told once after
// kNoPictureMs of them, while forged keys that read keep it quiet.
TEST_F(RtmpPuller, IdrBytesThatDoNotDecodeAreToldAsNoPictures) {
  for (const bool readable : {false, true}) {
    SCOPED_TRACE(readable ? "keys that read" : "0x65 0x88");
    std::atomic<uint32_t> now{50000};
    vantor_rtc::setLiveClockForTest(&now);
    Quv_RtmpPuller puller(&Statuses::Callback);
    puller.getCacher()->runWithoutThreadForTest();
    const std::string sps = qortest::ForgedSps(320, 240);
    Message(&puller, 9, Bytes({0x17, 0, 0, 0, 0, 1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, static_cast<int>(sps.size())}) +
                            sps + Bytes({1, 0, 2, 0x68, 0xCE}),
            0);
    const std::string nal = readable ? qortest::ForgedIdr().substr(0, 64) : Bytes({0x65, 0x88});
    const auto n = static_cast<int>(nal.size());
    const std::string tag = Bytes({0x17, 1, 0, 0, 0, 0, 0, 0, n}) + nal;
    for (uint32_t t = 0; t <= Quv_RtmpPuller::kNoPictureMs + 1000; t += 40) {
      now = 50000 + t;
      Message(&puller, 9, tag, t);
    }
    EXPECT_EQ(readable ? 0 : 1, puller.picturesRefused());
    vantor_rtc::setLiveClockForTest(nullptr);
  }
}

// A refused first connection is told once and ends the stream's thread:
// no try after it, nothing told after it.
TEST_F(RtmpPuller, ClosedPortGivesZeroThenTwoAndEndsTheThread) {
  struct Timings {
    Timings() { Quv_RtmpPuller::setTimingsForTest(50, 0); }
    ~Timings() { Quv_RtmpPuller::setTimingsForTest(0, 0); }
  } timings;
  Quv_RtmpPuller puller(&Statuses::Callback);
  puller.start("rtmp://127.0.0.1:" + std::to_string(livetest::ClosedTcpPort()) + "/live/t");
  ASSERT_TRUE(livetest::WaitFor([&] { return puller.ended(); }));
  EXPECT_EQ((std::vector<int>{0, 2}), Statuses::Get());
  EXPECT_EQ(Quv_RtmpPuller::kStateFailed, puller.state());
  EXPECT_EQ(ERROR_SOCKET_CONNECT, puller.lastError());
  EXPECT_EQ(0, puller.reconnects());
  puller.stop();
  EXPECT_EQ((std::vector<int>{0, 2}), Statuses::Get());
}

}  // namespace
