// The RTMP publisher against nginx's RTMP module: statuses, what nginx
// received (ffprobe and the recorded FLV), failures of connecting and
// sending; the queue's key-frame gating, split and flush without a thread.
#include "QuvRtmpPublisher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LiveSupport.h"
#include "MediaTrace.h"
#include "NginxRtmpServer.h"
#include "SilentListener.h"
#include "qortest_temp_dir.h"

namespace {

using livetest::Statuses;
using vantor_rtc::QuvRtmpPublisher;
using vantor_rtc::Quv_RTMP_BitrateController;

// Builds one NAL unit: start code, type byte, then `size - 1` filler bytes, so Unit(0x67, 10) is 4
// + 10 = 14 bytes long. The code's length is passed on its own because the start code holds zero
// bytes, which would end a C string at once. `size` must be at least 1, or `size - 1` wraps. For
// the types used here the filler is never zero (0x67 gives 0xA7), so no second start code appears
// inside a unit.
std::string Unit(int type, size_t size, const char* code = "\x00\x00\x00\x01", size_t codeSize = 4) {
  std::string out(code, codeSize);
  out.push_back(static_cast<char>(type));
  out.append(size - 1, static_cast<char>(0x40 + type));
  return out;
}

// The pointer borrows the string's buffer, so the string has to outlive the call it is passed to.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int N(const std::string& s) { return static_cast<int>(s.size()); }

// Statuses and HookLines are reached through static functions and so are shared by the tests; the
// fixture gives each test a fresh start.
class RtmpPublisher : public ::testing::Test {
 protected:
  void SetUp() override {
    Statuses::Clear();
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &mediatest::HookLines::Hook, 19, 0));
  }
  // Runs before `dir_` is destroyed, so the engine is reset while the directory of its trace log
  // still exists.
  void TearDown() override { mediatest::ResetEngine(); }

  // Feeds audio every 10 ms and a picture every 66 ms (a key frame every
  // 15) at the live clock's pace until `done`.
  void Feed(QuvRtmpPublisher* publisher, livetest::VideoSource* video, const std::function<bool()>& done) {
    // Stamps come from the tick count, not from a clock: pictures fall on ticks 0, 7, 14 with
    // stamps 0, 70, 140, and key frames on ticks 0, 105, 210. The loop has no limit of its own, so
    // `done` has to become true at some point.
    livetest::ToneSource tone;
    for (int tick = 0; !done(); ++tick) {
      const uint32_t ts = static_cast<uint32_t>(tick * 10);
      const std::string frame = tone.Next10Ms();
      // An empty string means these 10 ms did not complete an AAC frame.
      if (!frame.empty()) publisher->onAacFrameComing(U(frame), N(frame), ts);
      if (tick % 7 == 0) {
        const std::string picture = video->Next((tick / 7) % 15 == 0);
        publisher->onH264FrameComing(U(picture), N(picture), ts);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  qortest::TempDir dir_;
};

TEST_F(RtmpPublisher, PublishesEncodedMediaThatNginxServes) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  // Declared before the publisher, which is handed its address: locals are destroyed in reverse
  // order, so the controller outlives it.
  Quv_RTMP_BitrateController controller;
  QuvRtmpPublisher publisher(&Statuses::Callback, &controller);
  livetest::VideoSource video(320, 240);
  // Audio from before the publish is accepted is queued and then dropped.
  livetest::ToneSource early;
  for (int i = 0; i < 30; ++i) {
    const std::string frame = early.Next10Ms();
    if (!frame.empty()) publisher.onAacFrameComing(U(frame), N(frame), 1);
  }
  EXPECT_GT(publisher.queueLength(), 0u);
  const std::string early_picture = video.Next(true);
  publisher.onH264FrameComing(U(early_picture), N(early_picture), 1);  // not ready: dropped

  publisher.start(nginx.Url("t"));
  ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusFirstSendPass));
  EXPECT_TRUE(controller.running());

  // ffprobe reads the live stream from nginx while it is published.
  std::atomic<bool> probed{false};
  // Written by the prober thread and read here only after join(), so it needs no lock; `probed`
  // merely ends the feeding. Don't add an ASSERT between the thread's creation and join(): it
  // would return with the thread still joinable, and destroying such a thread ends the process.
  std::string probe;
  std::thread prober([&] {
    probe = livetest::Probe(nginx.Url("t"));
    probed = true;
  });
  // The feeding stays on this thread while ffprobe runs on the other, since ffprobe needs media
  // arriving to recognise the streams.
  Feed(&publisher, &video, [&] { return probed.load(); });
  prober.join();
  publisher.stop();
  EXPECT_FALSE(controller.running());
  EXPECT_EQ((std::vector<int>{0, 1, 4}), Statuses::Get());
  const auto lines = mediatest::HookLines::Take();
  for (const char* line : {"[QuvRtmpPublisher INFO] vantor_rtc::QuvRtmpPublisher::start: begin",
                           "[QuvRtmpPublisher INFO] vantor_rtc::QuvRtmpPublisher::start: end.",
                           "[QuvRtmpPublisher INFO] vantor_rtc::QuvRtmpPublisher::stop: end."}) {
    EXPECT_EQ(1u, mediatest::HookLines::Count(lines, line)) << line;
  }
  EXPECT_NE(std::string::npos, probe.find("codec_name=h264")) << probe;
  EXPECT_NE(std::string::npos, probe.find("width=320|height=240")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=aac")) << probe;

  // What nginx received: the AVC sequence header, then a key frame first,
  // and no audio before it (the early audio was dropped); repeated key
  // frames kept the stream.
  ASSERT_TRUE(livetest::WaitFor([&] { return nginx.AccessLog().find("PUBLISH") != std::string::npos; }));
  const auto tags = livetest::ReadFlv(nginx.RecordedFile("t"));
  std::vector<livetest::FlvTag> videoTags;
  int keyFrames = 0;
  // In FLV, tag type 8 is audio and 9 is video. The second audio byte is 0 for the AAC
  // configuration and 1 for raw frames, so a configuration tag may come before the first key
  // frame.
  for (const auto& t : tags) {
    // Raw audio only after the first key frame.
    if (t.type == 8 && t.data[1] == 1) EXPECT_GT(keyFrames, 0);
    if (t.type != 9) continue;
    videoTags.push_back(t);
    // 0x17 marks an AVC key frame; the byte after it is 0 for the sequence header and 1 for
    // picture data. So 17 00 is not counted, 17 01 is, and an inter picture's 27 01 is not.
    if (t.data.compare(0, 2, "\x17\x01", 2) == 0) ++keyFrames;
  }
  // Has to be an ASSERT, as the next lines index the first two tags.
  ASSERT_GE(videoTags.size(), 2u);
  EXPECT_EQ(std::string("\x17\x00", 2), videoTags[0].data.substr(0, 2));
  EXPECT_EQ(std::string("\x17\x01", 2), videoTags[1].data.substr(0, 2));
  // Feed asks for its second key frame at tick 105, a little over a second in, so probing must
  // last beyond that.
  EXPECT_GE(keyFrames, 2);
  const std::string file = livetest::Probe(nginx.RecordedFile("t"));
  EXPECT_NE(std::string::npos, file.find("width=320|height=240")) << file;
}

TEST_F(RtmpPublisher, ConnectFailuresReportTwoAndEndTheThread) {
  {
    // The inner scope destroys this publisher before the statuses are cleared, so its reports
    // can't mix with those of the second one. No bitrate controller is attached in either half.
    QuvRtmpPublisher publisher(&Statuses::Callback, nullptr);
    publisher.start("rtmp://127.0.0.1:" + std::to_string(livetest::ClosedTcpPort()) + "/live/t");
    ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusConnectFailed));
    EXPECT_EQ(QuvRtmpPublisher::kStateConnectFailed, publisher.state());
    // Nothing is queued for a dead stream.
    livetest::ToneSource tone;
    for (int i = 0; i < 20; ++i) {
      const std::string frame = tone.Next10Ms();
      if (!frame.empty()) publisher.onAacFrameComing(U(frame), N(frame), 0);
    }
    // Unlike before start(), when audio is queued to wait for a connection, a failed connection
    // refuses it.
    EXPECT_EQ(0u, publisher.queueLength());
    publisher.stop();
    EXPECT_EQ((std::vector<int>{0, 2}), Statuses::Get());
  }
  // A peer that accepts and never answers: 2 once the 3,000 ms time-out ran.
  Statuses::Clear();
  qortest::SilentListener silent;
  QuvRtmpPublisher publisher(&Statuses::Callback, nullptr);
  // Taken before start(), so the measured span includes the whole time-out; only a lower bound is
  // checked, as a loaded machine may take longer.
  const auto started = std::chrono::steady_clock::now();
  publisher.start("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/t");
  ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusConnectFailed));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(QuvRtmpPublisher::kTimeoutMs));
  EXPECT_EQ((std::vector<int>{0, 2}), Statuses::Get());
  publisher.stop();
}

TEST_F(RtmpPublisher, ServerGoneWhilePublishingReportsFiveAndQueuesNothingMore) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  QuvRtmpPublisher publisher(&Statuses::Callback, nullptr);
  livetest::VideoSource video(160, 120);
  publisher.start(nginx.Url("gone"));
  ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusFirstSendPass));
  nginx.Stop();
  // The lost server shows up through sending, so media is fed until status 5 has been reported.
  Feed(&publisher, &video, [&] {
    for (int s : Statuses::Get()) {
      if (s == vantor_rtc::kLiveStatusSendFailed) return true;
    }
    return false;
  });
  EXPECT_EQ(QuvRtmpPublisher::kStateSendFailed, publisher.state());
  // Packets may remain unsent when sending fails, so the check below is for an unchanged length,
  // not for an empty queue.
  const size_t left = publisher.queueLength();
  livetest::ToneSource tone;
  for (int i = 0; i < 20; ++i) {
    const std::string frame = tone.Next10Ms();
    if (!frame.empty()) publisher.onAacFrameComing(U(frame), N(frame), 0);
    // The first picture is a key frame, so a wait for a key frame can't be what keeps the video
    // out.
    const std::string picture = video.Next(i == 0);
    publisher.onH264FrameComing(U(picture), N(picture), 0);
  }
  EXPECT_EQ(left, publisher.queueLength());
  EXPECT_EQ((std::vector<int>{0, 1, 4, 5}), Statuses::Get());
  publisher.stop();
}

TEST_F(RtmpPublisher, KeyFramesSplitIntoSpsPpsAndRest) {
  const std::string sps = Unit(0x67, 10), pps = Unit(0x68, 5), sei = Unit(0x06, 8), idr = Unit(0x65, 40);
  // The SPS keeps its 4-byte code while the units after it have 3-byte ones, so the split must
  // find both lengths. The packets expected from this row are 14, 8 and 43 bytes long.
  const std::string sps3 = Unit(0x67, 10), pps3 = Unit(0x68, 5, "\x00\x00\x01", 3), sei3 = Unit(0x06, 8, "\x00\x00\x01", 3),
                    idr3 = Unit(0x65, 40, "\x00\x00\x01", 3);
  struct Case {
    const char* name;
    std::string frame;
    // Expected queue entries, start codes included. A frame that begins with an SPS gives three
    // entries, with an empty string for a missing PPS or picture; an SEI between PPS and IDR goes
    // into none of them. Other pictures stay whole in one entry.
    std::vector<std::string> packets;
  };
  const Case cases[] = {
      {"SPS PPS IDR", sps + pps + idr, {sps, pps, idr}},
      {"SPS PPS SEI IDR", sps + pps + sei + idr, {sps, pps, idr}},
      {"SPS alone", sps, {sps, "", ""}},
      {"SPS PPS", sps + pps, {sps, pps, ""}},
      {"3-byte codes", sps3 + pps3 + sei3 + idr3, {sps3, pps3, idr3}},
      {"picture", Unit(0x41, 30), {Unit(0x41, 30)}},
  };
  for (const Case& c : cases) {
    QuvRtmpPublisher publisher(nullptr, nullptr);
    // Opens the gate for video without start(), so no sending thread takes packets before the
    // snapshot.
    publisher.setReadyForTest();
    publisher.onH264FrameComing(U(c.frame), N(c.frame), 7);
    std::vector<std::string> packets;
    for (const auto& p : publisher.queueSnapshot()) {
      EXPECT_EQ(0, p.first);
      packets.push_back(p.second);
    }
    EXPECT_EQ(c.packets, packets) << c.name;
  }
}

TEST_F(RtmpPublisher, KeyFrameGatingAndFlush) {
  Quv_RTMP_BitrateController controller;
  QuvRtmpPublisher publisher(nullptr, &controller);
  const std::string key = Unit(0x67, 10) + Unit(0x68, 5) + Unit(0x65, 40), picture = Unit(0x41, 30);
  const std::string aac(20, '\xAA');
  // Not ready: video is dropped, audio queued.
  publisher.onH264FrameComing(U(key), N(key), 0);
  publisher.onAacFrameComing(U(aac), N(aac), 0);
  EXPECT_EQ(1u, publisher.queueLength());

  publisher.setReadyForTest();
  publisher.onH264FrameComing(U(key), N(key), 0);
  publisher.onH264FrameComing(U(picture), N(picture), 0);
  // One audio frame, three packets of the key frame and one picture: 1 + 3 + 1.
  EXPECT_EQ(5u, publisher.queueLength());

  // After a flush request the next video frame empties the queue (and
  // stays), then everything waits for a key frame.
  publisher.requestFlush();
  publisher.onAacFrameComing(U(aac), N(aac), 0);
  // This picture replaces all that was queued, hence the length of 1, and starts the wait.
  publisher.onH264FrameComing(U(picture), N(picture), 0);
  EXPECT_EQ(1u, publisher.queueLength());
  EXPECT_TRUE(publisher.waitingForKeyFrame());
  // Both this picture and the audio after it are refused during the wait, so the length stays 1.
  publisher.onH264FrameComing(U(picture), N(picture), 0);
  publisher.onAacFrameComing(U(aac), N(aac), 0);
  EXPECT_EQ(1u, publisher.queueLength());
  // The key frame ends the wait for audio too: 1 left over + 3 packets + 1 audio frame = 5.
  publisher.onH264FrameComing(U(key), N(key), 0);
  publisher.onAacFrameComing(U(aac), N(aac), 0);
  EXPECT_EQ(5u, publisher.queueLength());
  EXPECT_FALSE(publisher.waitingForKeyFrame());

  // A flush that falls on a key frame's SPS keeps the key frame's followers.
  publisher.requestFlush();
  publisher.onH264FrameComing(U(key), N(key), 0);
  publisher.onH264FrameComing(U(picture), N(picture), 0);
  // The five old entries go as the SPS is queued; SPS, PPS, IDR and the picture make 4. If the
  // flush began a wait here as it does on an ordinary picture, the PPS, the IDR and the picture
  // would be lost.
  EXPECT_EQ(4u, publisher.queueLength());
}

}  // namespace
