// SRTP between two video channels and two voice channels on 127.0.0.1: a
// relay of the test sees every RTP packet protected (no plaintext, a
// 10-byte tag), the receiver decodes; a wrong key or a packet that is no
// RTP version 2 is dropped; no key text reaches a trace line or file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "UdpPeer.h"
#include "VideoSupport.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"
#include "webrtc/video_engine.h"
#include "webrtc/voice_engine.h"

namespace {

using mediatest::HookLines;
using namespace udptest;
using namespace videotest;

// 30 bytes of key and salt; the first 12 characters are a marker no other
// text holds.
const char* kKey = "UVpNYXJrZXIxMjM0YWJjZGVmZ2hpamtsbW5vcHFy";
const char* kMarker = "UVpNYXJrZXIx";
const char* kOtherKey = "T3RoZXJLZXlPdGhlcktleU90aGVyS2V5T3RoZXJL";

// The RTP packets of an rtpdump file by sequence number.
std::map<uint16_t, std::vector<uint8_t>> ReadDump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  in.ignore(16);
  std::map<uint16_t, std::vector<uint8_t>> out;
  uint8_t header[8];
  while (in.read(reinterpret_cast<char*>(header), 8)) {
    const size_t length = static_cast<size_t>((header[0] << 8) | header[1]) - 8;
    const size_t rtp = static_cast<size_t>((header[2] << 8) | header[3]);
    std::vector<uint8_t> bytes(length);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<long>(length))) break;
    if (rtp != 0 && length >= 12) out[static_cast<uint16_t>((bytes[2] << 8) | bytes[3])] = bytes;
  }
  return out;
}

bool IsRtp(const Packet& p) { return p.bytes.size() >= 12 && (p.bytes[1] < 192 || p.bytes[1] > 223); }

class SrtpChannels : public ::testing::Test {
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
    devices::AudioDevice spk;
    spk.name = "File";
    spk.guid = "spk-file";
    spk.file = dir_ / "speaker.wav";
    devices::SetMicrophones({mic});
    devices::SetSpeakers({spk});
    ASSERT_EQ(0, QuvMedia_set_trace(log_.c_str(), &HookLines::Hook, 19, 0));
    ASSERT_EQ(0, QuvMedia_init_video());
    ASSERT_EQ(0, QuvMedia_init_audio());
    HookLines::Take();
  }
  void TearDown() override {
    const auto lines = HookLines::Take();
    kept_.insert(kept_.end(), lines.begin(), lines.end());
    EXPECT_EQ(0u, HookLines::Count(kept_, kMarker));
    QuvMedia_un_trace();
    mediatest::ResetEngine();
    std::ifstream file(log_);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string::npos, all.find(kMarker));
    devices::SetCameras({});
    devices::SetMicrophones({});
    devices::SetSpeakers({});
    for (HWND w : windows_) DestroyWindow(w);
  }
  size_t Seen(const std::string& part) {
    const auto lines = HookLines::Take();
    kept_.insert(kept_.end(), lines.begin(), lines.end());
    return HookLines::Count(kept_, part);
  }
  // Every packet the relay saw that the sender's dump also holds: 10 bytes
  // longer and without the plain payload.
  void ExpectProtected(Peer& relay, const std::string& dump) {
    const auto plain = ReadDump(dump);
    size_t compared = 0;
    for (const Packet& p : relay.Packets()) {
      if (!IsRtp(p)) continue;
      auto it = plain.find(p.seq());
      if (it == plain.end()) continue;
      ++compared;
      ASSERT_EQ(it->second.size() + 10, p.bytes.size()) << p.seq();
      EXPECT_TRUE(std::equal(p.bytes.begin(), p.bytes.begin() + 12, it->second.begin()));
      EXPECT_FALSE(std::equal(it->second.begin() + 12, it->second.end(), p.bytes.begin() + 12));
    }
    EXPECT_GT(compared, 3u);
  }
  qortest::TempDir dir_;
  std::string log_ = dir_ / "trace.log";
  std::vector<HWND> windows_;
  std::vector<std::string> kept_;
};

TEST_F(SrtpChannels, VideoFlowsProtectedAndAWrongKeyIsDropped) {
  quvmedia::Part<vantor_rtc::ViEEncryption> srtp(quvmedia::Vie());
  ASSERT_TRUE(srtp);
  Peer relay, feedback;
  HWND window = MakeWindow(320, 240);
  windows_.push_back(window);
  int b = -1, a = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&b, true));
  const uint16_t rtpB = FreePort();
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(b, rtpB, FreePort(), false));
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(b, "127.0.0.1", feedback.port(), "127.0.0.1", feedback.port()));
  ASSERT_EQ(0, srtp->InitSrtp(b));
  // Suites 0 and 7 are refused.
  EXPECT_EQ(-1, srtp->EnableSRTPReceive(b, 0, kKey));
  EXPECT_EQ(-1, srtp->EnableSRTPReceive(b, 7, kKey));
  EXPECT_EQ(9014, srtp->LastError());
  EXPECT_EQ(2u, Seen("ERROR: NOT SUPPORT!\n"));
  ASSERT_EQ(0, srtp->EnableSRTPReceive(b, 1, kKey));
  EXPECT_EQ(-1, srtp->EnableSRTPReceive(b, 1, kKey));
  EXPECT_EQ(1u, Seen("EnableSRTPReceive() SRTP decryption already enabled"));
  ASSERT_EQ(0, QuvMedia_video_start_receive(b));
  ASSERT_EQ(0, QuvMedia_add_render(b, window, 0));
  const std::string incoming = dir_ / "in.rtp";
  ASSERT_EQ(0, QuvMedia_start_rtp_dump(b, true, incoming.c_str(), 0));
  relay.ForwardTo(rtpB);

  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, true));
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(a, FreePort(), FreePort(), false));
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(a, "127.0.0.1", relay.port(), "127.0.0.1", feedback.port()));
  QuvMediaVideoCodec list[8] = {};
  ASSERT_EQ(0, QuvMedia_get_supported_codecs_video(list));
  list[0].width = 320;
  list[0].height = 240;
  ASSERT_EQ(0, QuvMedia_set_send_codec_video(a, &list[0]));
  ASSERT_EQ(0, srtp->InitSrtp(a));
  ASSERT_EQ(0, srtp->EnableSRTPSend(a, 1, kKey));
  const std::string dump = dir_ / "out.rtp";
  ASSERT_EQ(0, QuvMedia_start_rtp_dump(a, true, dump.c_str(), 1));
  int capture = -1;
  ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture));
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 320, 240, 15));
  ASSERT_EQ(0, QuvMedia_connect_capture_device(capture, a));
  ASSERT_EQ(0, QuvMedia_video_start_send(a));
  ASSERT_TRUE(WaitFor([&] {
    qor::gdi::Surface s;
    return qor::gdi::ReadWindowSurface(window, &s) && s.width > 0 &&
           BarsOf([&](int x, int y) { return At(s, x, y); }, s.width, s.height) == PatternBars();
  }));
  ASSERT_TRUE(WaitFor([&] { return relay.Count(IsRtp) >= 10; }));
  ASSERT_EQ(0, QuvMedia_stop_rtp_dump(a, true, 1));
  ExpectProtected(relay, dump);

  // The receiver with another key drops every packet.
  ASSERT_EQ(0, srtp->DisableSRTPReceive(b));
  ASSERT_EQ(0, srtp->EnableSRTPReceive(b, 1, kOtherKey));
  const size_t switched = relay.Packets().size();
  ASSERT_TRUE(WaitFor([&] { return Seen("Channel::IncomingRTPPacket() decryption failed") >= 3; }));
  EXPECT_GE(Seen("VoeEncrySrtp->decrypt srtp_unprotect() failed (7)"), 3u);
  // Those failures may be packets that were on their way at the switch;
  // what the relay forwarded after it surely fails, and is waited for in
  // the dump (written as each packet comes, before its decryption).
  const auto dumped_since_switch = [&] {
    const auto so_far = ReadDump(incoming);
    const std::vector<Packet> forwarded = relay.Packets();
    size_t n = 0;
    for (size_t i = switched; i < forwarded.size(); ++i) {
      if (IsRtp(forwarded[i]) && so_far.count(forwarded[i].seq()) != 0) ++n;
    }
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return dumped_since_switch() >= 3; }));
  // The receiver's dump holds the packets as they came, still protected,
  // those that failed to decrypt too.
  ASSERT_EQ(0, QuvMedia_stop_rtp_dump(b, true, 0));
  const auto dumped = ReadDump(incoming);
  const std::vector<Packet> forwarded = relay.Packets();
  size_t same = 0, failing = 0;
  for (size_t i = 0; i < forwarded.size(); ++i) {
    if (!IsRtp(forwarded[i])) continue;
    auto it = dumped.find(forwarded[i].seq());
    if (it == dumped.end()) continue;
    EXPECT_EQ(forwarded[i].bytes, it->second) << forwarded[i].seq();
    ++same;
    if (i >= switched) ++failing;
  }
  EXPECT_GT(same, 10u);
  EXPECT_GE(failing, 3u);
  // A packet that is no RTP version 2 goes no further.
  std::vector<uint8_t> zero(32, 0);
  zero[3] = 12;
  relay.Send(rtpB, zero);
  EXPECT_TRUE(WaitFor([&] { return Seen("rtp->version!=2, rtp->version = 0\n") >= 1; }));
  EXPECT_EQ(0, QuvMedia_video_stop_send(a));
  EXPECT_EQ(0, srtp->DisableSRTPSend(a));
  EXPECT_EQ(0, srtp->DisableSRTPSend(a));
  EXPECT_EQ(1u, Seen("DisableSRTPSend() SRTP encryption already disabled"));
  EXPECT_EQ(0, srtp->ShutdownSrtp(a));
  EXPECT_EQ(0, srtp->ShutdownSrtp(b));
}

// Both ways between two video channels, each end with its own send key, and
// the SSRCs set after SRTP is on, to one value for both, as a call's set-up
// does: each end's pattern reaches the other and no packet fails to
// authenticate.
TEST_F(SrtpChannels, EachEndProtectsWithItsOwnKeyWhateverSsrcItSendsWith) {
  quvmedia::Part<vantor_rtc::ViEEncryption> srtp(quvmedia::Vie());
  ASSERT_TRUE(srtp);
  Peer relay;  // a's packets on their way to b
  const int kSuite = 2;
  const uint32_t kSsrc = 0;
  int a = -1, b = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, true));
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&b, true));
  const uint16_t rtpA = FreePort(), rtcpA = FreePort(), rtpB = FreePort(), rtcpB = FreePort();
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(a, rtpA, rtcpA, false));
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(b, rtpB, rtcpB, false));
  relay.ForwardTo(rtpB);
  QuvMediaVideoCodec list[8] = {};
  ASSERT_EQ(0, QuvMedia_get_supported_codecs_video(list));
  list[0].width = 320;
  list[0].height = 240;
  int capture = -1;
  ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture));
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 320, 240, 15));
  std::map<int, HWND> window;
  for (const auto& [ch, key, peerKey] : {std::tuple{a, kKey, kOtherKey}, std::tuple{b, kOtherKey, kKey}}) {
    ASSERT_EQ(0, QuvMedia_set_send_codec_video(ch, &list[0]));
    ASSERT_EQ(0, srtp->InitSrtp(ch));
    ASSERT_EQ(0, srtp->EnableSRTPSend(ch, kSuite, key));
    ASSERT_EQ(0, srtp->EnableSRTPReceive(ch, kSuite, peerKey));
    ASSERT_EQ(0, QuvMedia_video_set_local_ssrc(ch, kSsrc, false));
    window[ch] = MakeWindow(320, 240);
    windows_.push_back(window[ch]);
    ASSERT_EQ(0, QuvMedia_video_start_receive(ch));
    ASSERT_EQ(0, QuvMedia_add_render(ch, window[ch], 0));
  }
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(a, "127.0.0.1", relay.port(), "127.0.0.1", rtcpB));
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(b, "127.0.0.1", rtpA, "127.0.0.1", rtcpA));
  for (int ch : {a, b}) {
    ASSERT_EQ(0, QuvMedia_connect_capture_device(capture, ch));
    ASSERT_EQ(0, QuvMedia_video_start_send(ch));
  }
  for (int ch : {a, b}) {
    EXPECT_TRUE(WaitFor([&] {
      qor::gdi::Surface s;
      return qor::gdi::ReadWindowSurface(window[ch], &s) && s.width > 0 &&
             BarsOf([&](int x, int y) { return At(s, x, y); }, s.width, s.height) == PatternBars();
    })) << ch;
  }
  // a's packets went with the SSRC set last.
  ASSERT_TRUE(WaitFor([&] { return relay.Count(IsRtp) >= 10; }));
  for (const Packet& p : relay.Packets()) {
    if (IsRtp(p)) {
      EXPECT_EQ(kSsrc, p.ssrc());
    }
  }
  EXPECT_EQ(0u, Seen("srtp_unprotect() failed"));
  EXPECT_EQ(0u, Seen("srtp_protect() failed"));
  for (int ch : {a, b}) {
    EXPECT_EQ(0, QuvMedia_video_stop_send(ch));
    EXPECT_EQ(0, srtp->ShutdownSrtp(ch));
  }
}

TEST_F(SrtpChannels, VoiceFlowsProtected) {
  quvmedia::Part<vantor_rtc::VoEEncryption> srtp(quvmedia::Voe());
  quvmedia::Part<vantor_rtc::VoERTP_RTCP> rtp(quvmedia::Voe());
  ASSERT_TRUE(srtp);
  Peer relay;
  int b = -1, a = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&b, false));
  const uint16_t rtpB = FreePort();
  ASSERT_EQ(0, QuvMedia_set_local_receiver(b, rtpB, FreePort(), false));
  ASSERT_EQ(0, srtp->InitSrtp(b));
  ASSERT_EQ(0, srtp->EnableSRTPReceive(b, 1, kKey));
  ASSERT_EQ(0, QuvMedia_audio_start_receive(b));
  relay.ForwardTo(rtpB);
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, false));
  ASSERT_EQ(0, QuvMedia_set_local_receiver(a, FreePort(), FreePort(), false));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, relay.port(), "127.0.0.1", 0, FreePort(), "127.0.0.1"));
  ASSERT_EQ(0, srtp->InitSrtp(a));
  EXPECT_EQ(-1, srtp->EnableSRTPSend(a, 1, nullptr));
  EXPECT_EQ(1u, Seen("EnableSRTPSend() invalid key string"));
  ASSERT_EQ(0, srtp->EnableSRTPSend(a, 1, kKey));
  const std::string dump = dir_ / "voice.rtp";
  ASSERT_EQ(0, QuvMedia_start_rtp_dump(a, false, dump.c_str(), 1));
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  ASSERT_TRUE(WaitFor([&] {
    vantor_rtc::ChannelStatistics s;
    rtp->GetChannelStatistics(b, s);
    return s.rtpPacketsReceived >= 10;
  }));
  ASSERT_EQ(0, QuvMedia_stop_rtp_dump(a, false, 1));
  ExpectProtected(relay, dump);
  EXPECT_EQ(0, QuvMedia_audio_stop_send(a));
  EXPECT_EQ(0u, Seen("decryption failed"));
}

// The keys the DTMF callback was told, in order.
struct Keys {
  std::mutex lock;
  std::string told;
};
Keys& K() {
  static Keys keys;
  return keys;
}
void OnKey(int, char key) {
  std::lock_guard<std::mutex> guard(K().lock);
  K().told.push_back(key);
}
std::string Told() {
  std::lock_guard<std::mutex> guard(K().lock);
  return K().told;
}

// Digits from one voice channel to another under SRTP reach the DTMF
// callback as they were sent. From the far end's address, telephone events
// that would continue the stream tell nothing when they fail to
// authenticate, in the clear or with another packet's protected payload:
// an event is read once its packet is authenticated and decrypted.
TEST_F(SrtpChannels, DigitsAreToldAsSentAndEventsThatFailToAuthenticateTellNothing) {
  {
    std::lock_guard<std::mutex> guard(K().lock);
    K().told.clear();
  }
  quvmedia::Part<vantor_rtc::VoEDtmf> dtmf(quvmedia::Voe());
  ASSERT_TRUE(dtmf);
  Peer relay;
  int b = -1, a = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&b, false));
  const uint16_t rtpB = FreePort();
  ASSERT_EQ(0, QuvMedia_set_local_receiver(b, rtpB, FreePort(), false));
  ASSERT_EQ(0, QuvMedia_init_srtp_audio(b));
  ASSERT_EQ(0, QuvMedia_enable_srtp_recv_audio(b, 1, kKey));
  ASSERT_EQ(0, QuvMedia_set_dtmf_cb(b, &OnKey));
  ASSERT_EQ(0, QuvMedia_audio_start_receive(b));
  relay.ForwardTo(rtpB);
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, false));
  ASSERT_EQ(0, QuvMedia_set_local_receiver(a, FreePort(), FreePort(), false));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, relay.port(), "127.0.0.1", 0, FreePort(), "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_init_srtp_audio(a));
  ASSERT_EQ(0, QuvMedia_enable_srtp_send_audio(a, 1, kKey));
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  quvmedia::Part<vantor_rtc::VoERTP_RTCP> rtp(quvmedia::Voe());
  ASSERT_TRUE(WaitFor([&] {
    vantor_rtc::ChannelStatistics s;
    rtp->GetChannelStatistics(b, s);
    return s.rtpPacketsReceived >= 5;
  }));

  // One digit at a time: the next is taken once the last one has ended.
  auto press = [&](char key) {
    const int code = key == '*' ? 10 : key == '#' ? 11 : key - '0';
    return WaitFor([&] { return dtmf->SendTelephoneEvent(a, code, true, 160, 10) == 0; });
  };
  const std::string digits = "159#*0";
  for (char key : digits) ASSERT_TRUE(press(key)) << key;
  ASSERT_TRUE(WaitFor([&] { return Told().size() >= digits.size(); })) << Told();
  EXPECT_EQ(digits, Told());

  // The relay forwards one more of the far end's audio packets and holds
  // the rest; once b has taken it, two events follow it from the relay's
  // socket (b's far end) with the next numbers and time stamps: one in the
  // clear, one with the protected payload and tag of the far end's first
  // event. Both reach b's SRTP check, and fail it.
  std::mutex held;
  bool hold = false, holding = false;
  Packet lastForwarded;
  relay.ForwardTo(rtpB, [&](const Packet& p) {
    std::lock_guard<std::mutex> guard(held);
    if (hold && !holding && IsRtp(p) && p.pt() != 106) {
      holding = true;
      lastForwarded = p;
      return false;
    }
    return holding;
  });
  {
    std::lock_guard<std::mutex> guard(held);
    hold = true;
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(held);
    return holding;
  }));
  ASSERT_TRUE(WaitFor([&] {
    vantor_rtc::ChannelStatistics s;
    rtp->GetChannelStatistics(b, s);
    return s.extendedHighestSeq >= 0 && static_cast<uint16_t>(s.extendedHighestSeq) == lastForwarded.seq();
  }));
  const Packet* firstEvent = nullptr;
  const std::vector<Packet> seen = relay.Packets();
  for (const Packet& p : seen) {
    if (p.pt() == 106) {
      firstEvent = &p;
      break;
    }
  }
  ASSERT_NE(nullptr, firstEvent);
  auto following = [&](std::vector<uint8_t> bytes, int n) {
    std::copy(lastForwarded.bytes.begin(), lastForwarded.bytes.begin() + 12, bytes.begin());
    bytes[1] = 106;
    const uint16_t seq = static_cast<uint16_t>(lastForwarded.seq() + n);
    bytes[2] = static_cast<uint8_t>(seq >> 8);
    bytes[3] = static_cast<uint8_t>(seq);
    const uint32_t ts = lastForwarded.timestamp() + 160u * static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    return bytes;
  };
  const size_t failed = Seen("Channel::IncomingRTPPacket() decryption failed");
  relay.Send(rtpB, following({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 10, 0, 160}, 1));
  relay.Send(rtpB, following(firstEvent->bytes, 2));
  ASSERT_TRUE(WaitFor([&] { return Seen("Channel::IncomingRTPPacket() decryption failed") >= failed + 2; }));
  relay.ForwardTo(rtpB);
  // A digit sent after them is told after them.
  ASSERT_TRUE(press('2'));
  ASSERT_TRUE(WaitFor([&] { return Told().size() > digits.size(); })) << Told();
  EXPECT_EQ(digits + "2", Told());
  EXPECT_EQ(0, QuvMedia_audio_stop_send(a));
}

}  // namespace

namespace {

TEST(SrtpExports, AnswerBeforeTheirEngines) {
  mediatest::ResetEngine();
  EXPECT_EQ(-998, QuvMedia_init_srtp_audio(0));
  EXPECT_EQ(-998, QuvMedia_enable_srtp_send_audio(0, 1, kKey));
  EXPECT_EQ(-998, QuvMedia_disable_srtp_recv_audio(0));
  EXPECT_EQ(-998, QuvMedia_init_srtp_video(0));
  EXPECT_EQ(-998, QuvMedia_enable_srtp_recv_video(0, 1, kKey));
  EXPECT_EQ(-998, QuvMedia_shutdown_srtp_video(0));
}

TEST_F(SrtpChannels, ExportsProtectAVoiceCallAndNameChannelAndSuiteOnly) {
  Peer relay;
  int b = -1, a = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&b, false));
  const uint16_t rtpB = FreePort();
  ASSERT_EQ(0, QuvMedia_set_local_receiver(b, rtpB, FreePort(), false));
  ASSERT_EQ(0, QuvMedia_init_srtp_audio(b));
  EXPECT_EQ(-1, QuvMedia_enable_srtp_recv_audio(b, 7, kKey));
  ASSERT_EQ(0, QuvMedia_enable_srtp_recv_audio(b, 1, kKey));
  ASSERT_EQ(0, QuvMedia_audio_start_receive(b));
  relay.ForwardTo(rtpB);
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, false));
  ASSERT_EQ(0, QuvMedia_set_local_receiver(a, FreePort(), FreePort(), false));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, relay.port(), "127.0.0.1", 0, FreePort(), "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_init_srtp_audio(a));
  ASSERT_EQ(0, QuvMedia_enable_srtp_send_audio(a, 1, kKey));
  EXPECT_EQ(1u, Seen("channel:" + std::to_string(a) + ", crypt type:1"));
  const std::string dump = dir_ / "voice.rtp";
  ASSERT_EQ(0, QuvMedia_start_rtp_dump(a, false, dump.c_str(), 1));
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  quvmedia::Part<vantor_rtc::VoERTP_RTCP> rtp(quvmedia::Voe());
  ASSERT_TRUE(WaitFor([&] {
    vantor_rtc::ChannelStatistics s;
    rtp->GetChannelStatistics(b, s);
    return s.rtpPacketsReceived >= 10;
  }));
  ASSERT_EQ(0, QuvMedia_stop_rtp_dump(a, false, 1));
  ExpectProtected(relay, dump);
  EXPECT_EQ(0, QuvMedia_audio_stop_send(a));
  EXPECT_EQ(0, QuvMedia_disable_srtp_send_audio(a));
  EXPECT_EQ(0, QuvMedia_disable_srtp_recv_audio(b));
  EXPECT_EQ(0, QuvMedia_shutdown_srtp_audio(a));
  EXPECT_EQ(0, QuvMedia_shutdown_srtp_audio(b));

  // Video through the exports as well; the fixture's tear-down looks for
  // the key's marker in every hook line and in the trace file.
  int v = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&v, true));
  ASSERT_EQ(0, QuvMedia_init_srtp_video(v));
  ASSERT_EQ(0, QuvMedia_enable_srtp_send_video(v, 1, kKey));
  ASSERT_EQ(0, QuvMedia_enable_srtp_recv_video(v, 2, kKey));
  EXPECT_EQ(1u, Seen("channel:" + std::to_string(v) + ", crypt type:2"));
  EXPECT_EQ(0, QuvMedia_disable_srtp_send_video(v));
  EXPECT_EQ(0, QuvMedia_disable_srtp_recv_video(v));
  EXPECT_EQ(0, QuvMedia_shutdown_srtp_video(v));
  EXPECT_EQ(-1, QuvMedia_init_srtp_video(v + 5));
}

}  // namespace
