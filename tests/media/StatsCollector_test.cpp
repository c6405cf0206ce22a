// The statistics collector over real channels on 127.0.0.1: reports of a
// loopback call read back with the schema (and by protoc), registration
// and buffer rules on a collector whose sampling the test drives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <google/protobuf/io/coded_stream.h>

#include "MediaStatisticsData.pb.h"
#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "StatsCollector.h"
#include "UdpPeer.h"
#include "VideoSupport.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"

namespace {

using namespace udptest;
using namespace videotest;

// A period no test outlives: sampling happens when the test says.
constexpr int64_t kNever = int64_t{1} << 40;

// The report of a buffer: the varint, then exactly that many bytes.
bool Decode(const uint8_t* buffer, int size, MediaStatisticsDataInner* out, uint32_t* length = nullptr,
            int* prefix = nullptr) {
  google::protobuf::io::CodedInputStream in(buffer, size);
  uint32_t n = 0;
  if (!in.ReadVarint32(&n)) return false;
  const int head = in.CurrentPosition();
  if (length != nullptr) *length = n;
  if (prefix != nullptr) *prefix = head;
  if (head + static_cast<int>(n) != size) return false;
  return out->ParseFromArray(buffer + head, static_cast<int>(n));
}

MediaStatisticsDataInner Report(StatsCollector* c, int kind, const char* text = "t") {
  uint8_t* buffer = nullptr;
  int size = 0;
  MediaStatisticsDataInner out;
  if (c->GetStatsReports(kind, text, &buffer, &size) != 0) return out;
  EXPECT_TRUE(Decode(buffer, size, &out));
  c->DeletePbData(buffer);
  return out;
}

class Collector : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    devices::Camera camera;
    camera.name = "Pattern";
    camera.uniqueId = "cam-pattern";
    camera.modes = {{320, 240, 15}};
    devices::SetCameras({camera});
    devices::AudioDevice mic;
    mic.name = "Tone";
    mic.guid = "mic-tone";
    mic.toneHz = 1000;
    devices::AudioDevice speaker;
    speaker.name = "Null";
    speaker.guid = "spk-null";
    devices::SetMicrophones({mic});
    devices::SetSpeakers({speaker});
  }
  void TearDown() override {
    mediatest::ResetEngine();
    devices::SetCameras({});
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  // Two voice channels sending to each other.
  void VoiceCall(int* a, int* b) {
    const uint16_t pa = FreePort(), pb = FreePort();
    for (int* ch : {a, b}) ASSERT_EQ(0, QuvMedia_audio_create_channel(ch, false));
    ASSERT_EQ(0, QuvMedia_set_local_receiver(*a, pa, FreePort(), false));
    ASSERT_EQ(0, QuvMedia_set_local_receiver(*b, pb, FreePort(), false));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(*a, pb, "127.0.0.1", 0, 0, "127.0.0.1"));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(*b, pa, "127.0.0.1", 0, 0, "127.0.0.1"));
  }
  // Two video channels sending the camera to each other.
  void VideoCall(int capture, int* c, int* d) {
    const uint16_t pc = FreePort(), pd = FreePort();
    for (int* ch : {c, d}) ASSERT_EQ(0, QuvMedia_audio_create_channel(ch, true));
    ASSERT_EQ(0, QuvMedia_video_set_local_receiver(*c, pc, FreePort(), false));
    ASSERT_EQ(0, QuvMedia_video_set_local_receiver(*d, pd, FreePort(), false));
    ASSERT_EQ(0, QuvMedia_video_set_send_destination(*c, "127.0.0.1", pd, "127.0.0.1", 0));
    ASSERT_EQ(0, QuvMedia_video_set_send_destination(*d, "127.0.0.1", pc, "127.0.0.1", 0));
    QuvMediaVideoCodec list[8] = {};
    ASSERT_EQ(0, QuvMedia_get_supported_codecs_video(list));
    for (int* ch : {c, d}) {
      QuvMediaVideoCodec vp8 = list[0];
      vp8.width = 320;
      vp8.height = 240;
      ASSERT_EQ(0, QuvMedia_set_send_codec_video(*ch, &vp8));
      for (int i = 0; i < QuvMedia_num_of_supported_codecs_video(); ++i) {
        ASSERT_EQ(0, QuvMedia_set_receive_codec_video(*ch, &list[i]));
      }
      ASSERT_EQ(0, QuvMedia_connect_capture_device(capture, *ch));
    }
  }
  qortest::TempDir dir_;
};

TEST_F(Collector, LoopbackCallReportsEveryStreamInRegistrationOrder) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  ASSERT_EQ(0, QuvMedia_init_video());
  StatsCollector* stats = quvmedia::State().stats.load();
  ASSERT_NE(nullptr, stats);
  int a = -1, b = -1, c = -1, d = -1, capture = -1;
  VoiceCall(&a, &b);
  ASSERT_EQ(0, QuvMedia_audio_set_ssrc(a, 0x1111, 0));
  ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture));
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 320, 240, 30));
  VideoCall(capture, &c, &d);
  ASSERT_EQ(0, QuvMedia_video_set_local_ssrc(c, 0x3333, true));
  // c encodes 15 of the camera's 30 frames a second.
  QuvMediaVideoCodec half{};
  ASSERT_EQ(0, QuvMedia_get_send_codec_video(c, &half));
  half.maxFramerate = 15;
  ASSERT_EQ(0, QuvMedia_set_send_codec_video(c, &half));
  // Registration order: video send, video receive, audio send, audio
  // receive (the report lists them per kind in that order anyway).
  ASSERT_EQ(0, QuvMedia_video_start_receive(d));
  ASSERT_EQ(0, QuvMedia_video_start_send(c));
  ASSERT_TRUE(stats->AddVideoReceiveChannel(d));
  ASSERT_EQ(0, QuvMedia_audio_start_receive(b));
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  ASSERT_EQ(0, QuvMedia_audio_start_receive(a));
  // Video the other way as well.
  ASSERT_EQ(0, QuvMedia_video_start_receive(c));
  ASSERT_EQ(0, QuvMedia_video_start_send(d));
  ASSERT_TRUE(stats->AddVideoReceiveChannel(c));
  // The receive codec is known once audio was decoded for playout.
  ASSERT_EQ(0, QuvMedia_audio_start_playout(a));
  ASSERT_EQ(0, QuvMedia_audio_start_playout(b));

  // Wait for the sampling thread: a report that shows the received video.
  MediaStatisticsDataInner first;
  ASSERT_TRUE(WaitFor([&] {
    first = Report(stats, 0);
    if (first.media_statistics_size() != 1) return false;
    const auto& m = first.media_statistics(0);
    return m.video_receiver_size() == 2 && m.video_receiver(0).width() == 320 &&
           m.video_receiver(1).width() == 320 && m.audio_sender_size() == 1 &&
           m.audio_sender(0).packets_sent() > 0 && m.audio_receiver(0).has_ssrc() &&
           m.audio_receiver(0).ssrc() != 0 && m.video_sender(0).has_ssrc();
  }));
  EXPECT_EQ("t", first.caller_text());
  const MediaStatisticsInner& m = first.media_statistics(0);
  ASSERT_EQ(2, m.video_sender_size());
  EXPECT_EQ(d, m.video_sender(1).channel_id());
  EXPECT_EQ(c, m.video_receiver(1).channel_id());
  EXPECT_EQ(2, m.video_sender(1).stats_type());
  EXPECT_EQ(3, m.video_receiver(1).stats_type());
  ASSERT_EQ(2, m.audio_receiver_size());
  EXPECT_EQ(2, m.video_sender(0).stats_type());
  EXPECT_EQ(3, m.video_receiver(0).stats_type());
  EXPECT_EQ(0, m.audio_sender(0).stats_type());
  EXPECT_EQ(1, m.audio_receiver(0).stats_type());
  EXPECT_EQ(c, m.video_sender(0).channel_id());
  EXPECT_EQ(d, m.video_receiver(0).channel_id());
  EXPECT_EQ(a, m.audio_sender(0).channel_id());
  EXPECT_EQ(b, m.audio_receiver(0).channel_id());
  EXPECT_EQ(a, m.audio_receiver(1).channel_id());
  EXPECT_EQ(0x1111, m.audio_sender(0).ssrc());
  EXPECT_EQ(0x3333, m.video_sender(0).ssrc());
  EXPECT_EQ(0x1111, m.audio_receiver(0).ssrc());
  EXPECT_EQ(0x3333, static_cast<int>(m.video_receiver(0).ssrc()));
  EXPECT_EQ("VP8", m.video_sender(0).codec_name());
  EXPECT_EQ("VP8", m.video_receiver(0).codec_name());
  EXPECT_FALSE(m.audio_sender(0).codec_name().empty());
  EXPECT_NE("unknown", m.audio_sender(0).codec_name());
  EXPECT_EQ(240, m.video_receiver(0).height());
  EXPECT_EQ(320, m.video_sender(0).codec_width());
  EXPECT_EQ(240, m.video_sender(0).codec_height());
  EXPECT_EQ(300, m.video_sender(0).codec_start_bitrate());
  EXPECT_EQ(400, m.video_sender(0).codec_max_bitrate());
  EXPECT_EQ(-100, m.audio_sender(0).echo_return_loss());
  for (const auto* zero : {&m.video_receiver(0)}) {
    EXPECT_TRUE(zero->has_zero_23() && zero->has_zero_26());
    EXPECT_EQ(0u, zero->zero_23() + zero->zero_24() + zero->zero_25() + zero->zero_26());
  }
  EXPECT_TRUE(m.video_sender(0).has_zero_14());
  EXPECT_EQ(0, m.video_sender(0).zero_14());
  EXPECT_FALSE(m.audio_sender(0).has_spare_15());
  EXPECT_FALSE(m.audio_receiver(0).has_spare_20());
  EXPECT_FALSE(m.video_sender(0).has_spare_40());
  EXPECT_FALSE(m.video_receiver(0).has_spare_30());

  // Counts grow from one sampling to the next; the registered proxies hear
  // what the channels encode, drop, decode and render.
  const int sent = m.audio_sender(0).packets_sent();
  const int bytes = m.audio_receiver(0).bytes_received();
  const int video = m.video_receiver(0).packets_received();
  ASSERT_TRUE(WaitFor([&] {
    const auto next = Report(stats, 1);
    const auto& n = next.media_statistics(0);
    return n.audio_sender_size() == 1 && n.audio_sender(0).packets_sent() > sent &&
           n.audio_receiver(0).bytes_received() > bytes && n.video_receiver(0).packets_received() > video &&
           n.audio_sender(0).stats_type() == 4 && n.audio_receiver(0).stats_type() == 5 &&
           n.video_sender(0).stats_type() == 6 && n.video_receiver(0).stats_type() == 7 &&
           n.video_sender(0).figure_7() > 0 && n.video_sender(0).figure_8() > 0 &&
           n.video_sender(0).figure_38() > 0 && n.video_receiver(0).figure_10() > 0 &&
           n.video_receiver(0).figure_13() > 0;
  }));

  // The buffer: varint and message, allocated 8 bytes longer and zeroed.
  uint8_t* buffer = nullptr;
  int size = 0;
  ASSERT_EQ(0, stats->GetStatsReports(0, "t", &buffer, &size));
  MediaStatisticsDataInner again;
  uint32_t length = 0;
  int prefix = 0;
  ASSERT_TRUE(Decode(buffer, size, &again, &length, &prefix));
  for (uint32_t i = static_cast<uint32_t>(size); i < length + 8; ++i) EXPECT_EQ(0, buffer[i]) << i;
  const std::string file = dir_ / "report.bin";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(buffer) + prefix, length);
  }
  stats->DeletePbData(buffer);
  const std::string decoded = Output(std::string("protoc --decode=MediaStatisticsDataInner -I ") +
                                     QOR_STATS_PROTO_DIR + " MediaStatisticsData.proto < " + file);
  EXPECT_NE(std::string::npos, decoded.find("caller_text: \"t\"")) << decoded;
  EXPECT_NE(std::string::npos, decoded.find("codec_name: \"VP8\"")) << decoded;

  // The per-channel record: sent and received counters of each stream.
  uint32_t record[9] = {};
  EXPECT_EQ(0, QuvMedia_get_media_statistics(a, false, record));
  EXPECT_GT(record[6], 0u);  // packets sent
  EXPECT_EQ(0, QuvMedia_get_media_statistics(b, false, record));
  EXPECT_GT(record[8], 0u);  // packets received
  uint32_t videoRecord[9] = {};
  EXPECT_EQ(0, QuvMedia_get_media_statistics(d, true, videoRecord));
  EXPECT_GT(videoRecord[8], 0u);
  EXPECT_GT(videoRecord[2], 0u);  // the extended highest sequence number
  EXPECT_EQ(0, QuvMedia_video_stop_send(c));
  EXPECT_EQ(0, QuvMedia_video_stop_send(d));
  EXPECT_EQ(0, QuvMedia_audio_stop_send(a));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
}

// a sends to b through a relay that drops every fourth RTP packet; RTCP
// goes straight. b sees the loss and jitter, a learns them from b's
// reports with the round-trip time; both levels follow the 1 kHz tone.
TEST_F(Collector, AudioLossJitterRoundTripAndLevels) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  StatsCollector* stats = quvmedia::State().stats.load();
  ASSERT_NE(nullptr, stats);
  int a = -1, b = -1;
  for (int* ch : {&a, &b}) ASSERT_EQ(0, QuvMedia_audio_create_channel(ch, false));
  const uint16_t pa = FreePort(), pb = FreePort(), ra = FreePort(), rb = FreePort();
  ASSERT_EQ(0, QuvMedia_set_local_receiver(a, pa, ra, false));
  ASSERT_EQ(0, QuvMedia_set_local_receiver(b, pb, rb, false));
  Peer relay;
  std::atomic<int> seen{0};
  relay.ForwardTo(pb, [&](const Packet&) { return ++seen % 4 == 0; });
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, relay.port(), "127.0.0.1", 0, rb, "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(b, pa, "127.0.0.1", 0, ra, "127.0.0.1"));
  for (int ch : {a, b}) {
    ASSERT_EQ(0, QuvMedia_audio_start_receive(ch));
    ASSERT_EQ(0, QuvMedia_audio_start_playout(ch));
  }
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  ASSERT_EQ(0, QuvMedia_audio_start_send(b));

  MediaStatisticsInner m;
  ASSERT_TRUE(WaitFor([&] {
    const auto r = Report(stats, 0);
    if (r.media_statistics_size() != 1) return false;
    m = r.media_statistics(0);
    if (m.audio_sender_size() != 2 || m.audio_receiver_size() != 2) return false;
    const auto& send = m.audio_sender(0).channel_id() == a ? m.audio_sender(0) : m.audio_sender(1);
    const auto& recv = m.audio_receiver(0).channel_id() == b ? m.audio_receiver(0) : m.audio_receiver(1);
    // Both fractions come from a whole report interval of each side.
    return send.rtt_ms() >= 0 && send.fraction_lost() > 0 && recv.fraction_lost() > 0 && recv.packets_lost() > 0 &&
           send.audio_level() > 0 && recv.audio_level() > 0;
  })) << m.DebugString();
  const auto& send = m.audio_sender(0).channel_id() == a ? m.audio_sender(0) : m.audio_sender(1);
  const auto& recv = m.audio_receiver(0).channel_id() == b ? m.audio_receiver(0) : m.audio_receiver(1);
  // A quarter lost: 64 of 256 in each report interval, give or take the
  // interval's edges.
  EXPECT_NEAR(64, recv.fraction_lost(), 24);
  EXPECT_NEAR(64, send.fraction_lost(), 24);
  EXPECT_GE(recv.jitter_ms(), 0);
  EXPECT_GE(send.jitter(), 0);
  // The tone at the far end's speaker.
  EXPECT_GT(recv.audio_level(), 1000);
  EXPECT_GT(send.audio_level(), 1000);
  // b's own sending loses nothing.
  const auto& clean = m.audio_receiver(0).channel_id() == a ? m.audio_receiver(0) : m.audio_receiver(1);
  EXPECT_EQ(0, clean.packets_lost());
  // The per-channel record carries b's view and a's round trip.
  struct {
    uint16_t fraction;
    uint32_t lost, highest, jitter;
    int32_t rtt;
    uint32_t counters[4];
  } record{};
  static_assert(sizeof(record) == 36, "the export's record");
  ASSERT_EQ(0, QuvMedia_get_media_statistics(b, false, &record));
  EXPECT_GT(record.lost, 0u);
  EXPECT_GT(record.highest, 0u);
  ASSERT_EQ(0, QuvMedia_get_media_statistics(a, false, &record));
  EXPECT_EQ(0u, record.lost);
  EXPECT_GE(record.rtt, 0);
  for (int ch : {a, b}) EXPECT_EQ(0, QuvMedia_audio_stop_send(ch));
}

void OnNoCamera(int, int) {}

// c sends the camera to d through a relay that drops every fourth RTP
// packet; RTCP goes straight. d's report shows the loss and jitter, c's
// the far end's loss, the round trip, the encoder's load, the captured
// size and the camera's frame rate (while the no-camera observer watches
// the same camera).
TEST_F(Collector, VideoLossJitterRoundTripEncoderLoadAndCamera) {
  devices::Camera camera;
  camera.name = "Pattern";
  camera.uniqueId = "cam-pattern";
  camera.modes = {{640, 480, 15}};
  devices::SetCameras({camera});
  ASSERT_EQ(0, QuvMedia_init_audio());
  ASSERT_EQ(0, QuvMedia_init_video());
  StatsCollector* stats = quvmedia::State().stats.load();
  ASSERT_NE(nullptr, stats);
  int capture = -1, c = -1, d = -1;
  ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture));
  ASSERT_EQ(0, QuvMedia_set_no_camera_capture_cb(capture, &OnNoCamera));
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 640, 480, 15));
  for (int* ch : {&c, &d}) ASSERT_EQ(0, QuvMedia_audio_create_channel(ch, true));
  const uint16_t pc = FreePort(), rc = FreePort(), pd = FreePort(), rd = FreePort();
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(c, pc, rc, false));
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(d, pd, rd, false));
  Peer relay;
  std::atomic<int> seen{0};
  relay.ForwardTo(pd, [&](const Packet&) { return ++seen % 4 == 0; });
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(c, "127.0.0.1", relay.port(), "127.0.0.1", rd));
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(d, "127.0.0.1", pc, "127.0.0.1", rc));
  QuvMediaVideoCodec list[8] = {};
  ASSERT_EQ(0, QuvMedia_get_supported_codecs_video(list));
  QuvMediaVideoCodec vp8 = list[0];
  vp8.width = 640;
  vp8.height = 480;
  ASSERT_EQ(0, QuvMedia_set_send_codec_video(c, &vp8));
  for (int i = 0; i < QuvMedia_num_of_supported_codecs_video(); ++i) {
    ASSERT_EQ(0, QuvMedia_set_receive_codec_video(d, &list[i]));
  }
  ASSERT_EQ(0, QuvMedia_connect_capture_device(capture, c));
  for (int ch : {c, d}) ASSERT_EQ(0, QuvMedia_video_start_receive(ch));
  ASSERT_EQ(0, QuvMedia_video_start_send(c));
  ASSERT_TRUE(stats->AddVideoReceiveChannel(d));

  MediaStatisticsInner m;
  ASSERT_TRUE(WaitFor([&] {
    const auto r = Report(stats, 0);
    if (r.media_statistics_size() != 1) return false;
    m = r.media_statistics(0);
    if (m.video_sender_size() != 1 || m.video_receiver_size() != 1) return false;
    const auto& send = m.video_sender(0);
    const auto& recv = m.video_receiver(0);
    // A quarter lost, give or take the report interval's edges: an
    // interval of a few packets (a loaded machine encodes few frames) says
    // a half or none, so the test waits for one that holds enough.
    auto quarter = [](int percent) { return percent >= 13 && percent <= 37; };
    return send.rtt_ms() >= 0 && quarter(send.loss_percent()) && recv.packets_lost() > 0 &&
           quarter(recv.loss_percent()) && send.encode_usage_percent() > 0 && send.capture_frame_rate() > 0 &&
           send.capture_width() > 0;
  })) << m.DebugString();
  const auto& send = m.video_sender(0);
  const auto& recv = m.video_receiver(0);
  EXPECT_NEAR(25, recv.loss_percent(), 12);
  EXPECT_NEAR(25, send.loss_percent(), 12);
  EXPECT_GE(recv.jitter(), 0);
  EXPECT_EQ(640, send.capture_width());
  EXPECT_EQ(480, send.capture_height());
  EXPECT_GE(send.avg_encode_time_ms(), 0);

  // While c sends, its proxy observes the camera (a second registration is
  // refused); stopping the send deregisters it and the encoder's observer.
  quvmedia::Part<vantor_rtc::ViEBase> base(quvmedia::Vie());
  quvmedia::Part<vantor_rtc::ViECapture> cap(quvmedia::Vie());
  auto proxy = base->GetSendStatisticsProxy(c);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(-1, cap->RegisterStatisticsObserver(capture, *proxy->CaptureObserver()));
  ASSERT_EQ(0, QuvMedia_video_stop_send(c));
  EXPECT_EQ(-1, cap->DeregisterStatisticsObserver(capture, *proxy->CaptureObserver()));
  EXPECT_EQ(0, cap->RegisterStatisticsObserver(capture, *proxy->CaptureObserver()));
  EXPECT_EQ(0, cap->DeregisterStatisticsObserver(capture, *proxy->CaptureObserver()));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
}

// The voice engine keeps one statistics source per channel and kind for
// as long as the collector has the channel.
TEST_F(Collector, VoiceChannelsHoldTheirStatisticsSourcesWhileRegistered) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  int a = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, false));
  ASSERT_EQ(0, QuvMedia_set_local_receiver(a, FreePort(), FreePort(), false));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, FreePort(), "127.0.0.1", 0, 0, "127.0.0.1"));
  quvmedia::Part<vantor_rtc::VoEBase> base(quvmedia::Voe());
  vantor_rtc::AudioSendStream* other = reinterpret_cast<vantor_rtc::AudioSendStream*>(&a);
  vantor_rtc::AudioRecvStream* otherRecv = reinterpret_cast<vantor_rtc::AudioRecvStream*>(&a);
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  ASSERT_EQ(0, QuvMedia_audio_start_receive(a));
  EXPECT_EQ(-1, base->RegisterAudioSendStatistics(a, other));
  EXPECT_EQ(-1, base->RegisterAudioRecvStatistics(a, otherRecv));
  EXPECT_EQ(-1, base->DeregisterAudioSendStatistics(a, other));
  EXPECT_EQ(-1, base->RegisterAudioSendStatistics(a + 50, other));
  ASSERT_EQ(0, QuvMedia_audio_stop_send(a));
  ASSERT_EQ(0, QuvMedia_audio_stop_receive(a));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(0, base->RegisterAudioSendStatistics(a, other));
    EXPECT_EQ(0, base->DeregisterAudioSendStatistics(a, other));
  }
  EXPECT_EQ(0, base->RegisterAudioRecvStatistics(a, otherRecv));
  EXPECT_EQ(0, base->DeregisterAudioRecvStatistics(a, otherRecv));
}

// Bytes on the wire with 42 for IP and UDP, by network type, summed over
// the audio and the video channel.
TEST_F(Collector, TrafficTotalsCountWireBytesByNetwork) {
  int64_t elapsed = -1;
  uint64_t t[4] = {};
  EXPECT_EQ(-998, QuvMedia_get_network_statistic(-1, -1, &elapsed, &t[0], &t[1], &t[2], &t[3]));
  ASSERT_EQ(0, QuvMedia_init_audio());
  EXPECT_EQ(-998, QuvMedia_get_network_statistic(-1, -1, &elapsed, &t[0], &t[1], &t[2], &t[3]));
  ASSERT_EQ(0, QuvMedia_init_video());
  int a = -1, v = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, false));
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&v, true));
  const uint16_t pa = FreePort(), pv = FreePort();
  ASSERT_EQ(0, QuvMedia_set_local_receiver(a, pa, FreePort(), false));
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(v, pv, FreePort(), false));
  ASSERT_EQ(0, QuvMedia_audio_start_receive(a));
  ASSERT_EQ(0, QuvMedia_video_start_receive(v));
  ASSERT_EQ(0, QuvMedia_get_network_statistic(a, v, &elapsed, &t[0], &t[1], &t[2], &t[3]));
  EXPECT_EQ(0, elapsed);  // nothing on the wire yet
  EXPECT_EQ((std::vector<uint64_t>{0, 0, 0, 0}), std::vector<uint64_t>(t, t + 4));

  Peer peer;
  const std::vector<uint8_t> packet(100, 0x80);
  auto totals = [&] {
    EXPECT_EQ(0, QuvMedia_get_network_statistic(a, v, &elapsed, &t[0], &t[1], &t[2], &t[3]));
    return std::vector<uint64_t>(t, t + 4);
  };
  for (int i = 0; i < 3; ++i) peer.Send(pa, packet);
  for (int i = 0; i < 2; ++i) peer.Send(pv, packet);
  ASSERT_TRUE(WaitFor([&] { return totals()[1] == 5 * 142u; })) << totals()[1];
  EXPECT_GE(elapsed, 0);
  // On wifi the same packets count apart.
  ASSERT_EQ(0, QuvMedia_set_network_type(a, -1, "wifi", false));
  peer.Send(pa, packet);
  ASSERT_TRUE(WaitFor([&] { return totals()[3] == 142u; }));
  EXPECT_EQ((std::vector<uint64_t>{0, 5 * 142u, 0, 142u}), totals());
}

// The exports over the collector: -99 without it, 0 with the outputs left
// alone while nothing is registered, then its framed reports; giving a
// buffer back twice, or one it never handed out, does nothing.
TEST_F(Collector, ExportsHandOutTheCollectorsReports) {
  void* buffer = &buffer;
  int length = 12345;
  EXPECT_EQ(-99, QuvMedia_getStatsReports(0, "t", &buffer, &length));
  ASSERT_EQ(0, QuvMedia_init_audio());
  EXPECT_EQ(0, QuvMedia_getStatsReports(0, "t", &buffer, &length));
  EXPECT_EQ(&buffer, buffer);
  EXPECT_EQ(12345, length);
  int a = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, false));
  ASSERT_EQ(0, QuvMedia_set_local_receiver(a, FreePort(), FreePort(), false));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, FreePort(), "127.0.0.1", 0, 0, "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  MediaStatisticsDataInner report;
  ASSERT_TRUE(WaitFor([&] {
    buffer = nullptr;
    length = 0;
    if (QuvMedia_getStatsReports(1, "x", &buffer, &length) != 0 || buffer == nullptr) return false;
    report.Clear();
    const bool ok = Decode(static_cast<uint8_t*>(buffer), length, &report);
    QuvMedia_deletePbData(buffer);
    return ok && report.media_statistics_size() == 1 && report.media_statistics(0).audio_sender_size() == 1 &&
           report.media_statistics(0).audio_sender(0).packets_sent() > 0;
  }));
  EXPECT_EQ("x", report.caller_text());
  EXPECT_EQ(a, report.media_statistics(0).audio_sender(0).channel_id());
  EXPECT_EQ(4, report.media_statistics(0).audio_sender(0).stats_type());
  ASSERT_EQ(0, QuvMedia_getStatsReports(0, "y", &buffer, &length));
  QuvMedia_deletePbData(buffer);
  QuvMedia_deletePbData(buffer);
  int foreign = 0;
  QuvMedia_deletePbData(&foreign);
  EXPECT_EQ(0, QuvMedia_audio_stop_send(a));
}

TEST(MediaStatistics, ChannelMinusOneIsRefusedBeforeTheEngineCheck) {
  mediatest::ResetEngine();
  uint32_t record[9] = {};
  EXPECT_EQ(-1, QuvMedia_get_media_statistics(-1, false, record));
  EXPECT_EQ(-998, QuvMedia_get_media_statistics(0, false, record));
}

TEST_F(Collector, RegistrationAndBuffers) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  StatsCollector stats(kNever);
  uint8_t* buffer = nullptr;
  int size = 0;
  // Nothing registered: -2 and nothing allocated.
  EXPECT_EQ(StatsCollector::kNoReports, stats.GetStatsReports(0, "t", &buffer, &size));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(0u, stats.BuffersOutstanding());
  // No engines: the adds refuse.
  EXPECT_FALSE(stats.AddAudioSendChannel(0));
  ASSERT_TRUE(stats.SetVoiceEngine(quvmedia::Voe()));
  int a = -1, b = -1;
  VoiceCall(&a, &b);
  ASSERT_TRUE(stats.AddAudioSendChannel(a));
  ASSERT_TRUE(stats.AddAudioSendChannel(a));
  // Audio only: video adds refuse, reports hold only audio.
  EXPECT_FALSE(stats.AddVideoSendChannel(0));
  EXPECT_FALSE(stats.AddVideoReceiveChannel(0));
  // Before any sampling: one empty element for the channel.
  MediaStatisticsDataInner r = Report(&stats, 0);
  ASSERT_EQ(1, r.media_statistics_size());
  ASSERT_EQ(1, r.media_statistics(0).audio_sender_size());
  EXPECT_EQ(0u, r.media_statistics(0).audio_sender(0).ByteSizeLong());
  EXPECT_EQ(0, r.media_statistics(0).video_sender_size() + r.media_statistics(0).video_receiver_size());
  EXPECT_EQ(StatsCollector::kNoReports, stats.GetStatsReports(2, "t", &buffer, &size));
  stats.SampleNow(0);
  r = Report(&stats, 0);
  EXPECT_EQ(a, r.media_statistics(0).audio_sender(0).channel_id());
  EXPECT_EQ(0, r.media_statistics(0).audio_sender(0).stats_type());
  // Series 1 was not sampled: its element is still empty.
  EXPECT_EQ(0u, Report(&stats, 1).media_statistics(0).audio_sender(0).ByteSizeLong());

  // Removing what was never added, or twice, does nothing.
  stats.RemoveAudioReceiveChannel(a);
  stats.RemoveAudioSendChannel(b);
  ASSERT_TRUE(stats.AddAudioReceiveChannel(b));
  stats.RemoveAudioReceiveChannel(b);
  stats.RemoveAudioReceiveChannel(b);
  EXPECT_EQ(1, Report(&stats, 0).media_statistics(0).audio_sender_size());
  EXPECT_EQ(0, Report(&stats, 0).media_statistics(0).audio_receiver_size());

  // Buffers stay listed until given back; a second give-back and a foreign
  // pointer do nothing.
  uint8_t* one = nullptr;
  uint8_t* two = nullptr;
  ASSERT_EQ(0, stats.GetStatsReports(0, nullptr, &one, &size));
  ASSERT_EQ(0, stats.GetStatsReports(1, "x", &two, &size));
  EXPECT_EQ(2u, stats.BuffersOutstanding());
  stats.DeletePbData(one);
  EXPECT_EQ(1u, stats.BuffersOutstanding());
  stats.DeletePbData(one);
  uint8_t foreign[16] = {};
  stats.DeletePbData(foreign);
  EXPECT_EQ(1u, stats.BuffersOutstanding());
  MediaStatisticsDataInner second;
  ASSERT_TRUE(Decode(two, size, &second));
  EXPECT_EQ("x", second.caller_text());
  // `two` and the audio stream are left to the destructor.
  ASSERT_TRUE(stats.AddAudioReceiveChannel(b));
}

TEST_F(Collector, SimulcastKeepsTheFieldsOnlyASingleStreamRefreshes) {
  ASSERT_EQ(0, QuvMedia_init_video());
  StatsCollector stats(kNever);
  ASSERT_TRUE(stats.SetVideoEngine(quvmedia::Vie()));
  int c = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&c, true));
  quvmedia::Part<vantor_rtc::ViECodec> codec(quvmedia::Vie());
  vantor_rtc::VideoCodec vp8;
  ASSERT_EQ(0, codec->GetCodec(0, vp8));
  vp8.width = 320;
  vp8.height = 240;
  vp8.startBitrate = vp8.targetBitrate = 300;
  ASSERT_EQ(0, codec->SetSendCodec(c, vp8));
  ASSERT_TRUE(stats.AddVideoSendChannel(c));
  EXPECT_FALSE(stats.AddVideoSendChannel(c + 7));
  stats.SampleNow(1);
  auto s = Report(&stats, 1).media_statistics(0).video_sender(0);
  EXPECT_EQ(300000, s.target_bitrate_bps());
  EXPECT_EQ(0, s.simulcast_streams());

  vp8.numberOfSimulcastStreams = 2;
  vp8.startBitrate = vp8.targetBitrate = 500;
  vp8.width = 640;
  vp8.height = 480;
  ASSERT_EQ(0, codec->SetSendCodec(c, vp8));
  stats.SampleNow(1);
  s = Report(&stats, 1).media_statistics(0).video_sender(0);
  EXPECT_EQ(2, s.simulcast_streams());
  EXPECT_EQ(640, s.codec_width());
  EXPECT_EQ(500, s.codec_target_bitrate());
  EXPECT_EQ(300000, s.target_bitrate_bps());
}

}  // namespace
