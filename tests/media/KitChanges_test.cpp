// The classroom's seams inside the voice and video engine, on 127.0.0.1:
// SOCKS5 prefixes, remote-stream requests (TMMBR) on an injected clock, the
// conference receive table, the shield mosaic, the camera's watermark and
// beauty filters, and the voice channel's incoming-packet log line. Raw UDP
// sockets of the test watch, relay and inject packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "UdpPeer.h"
#include "VideoSupport.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"
#include "rtp_video.h"
#include "video_channel.h"
#include "video_engine_impl.h"
#include "webrtc/udp_transport.h"
#include "webrtc/vie_watermark.h"

namespace {

using mediatest::HookLines;
using namespace udptest;
using namespace videotest;

// Both prefixes are 10 bytes long, so a prefixed packet's own header starts at offset 10. They
// differ from byte 4 on, so a datagram carrying the wrong one of the two is noticed.
const std::vector<uint8_t> kRtpPrefix = {0, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90};
const std::vector<uint8_t> kRtcpPrefix = {0, 0, 0, 1, 10, 0, 0, 9, 0x23, 0x28};

// The length is tested first because std::equal reads as many bytes from the packet as the prefix
// has, without a bound of its own.
bool StartsWith(const Packet& p, const std::vector<uint8_t>& prefix) {
  return p.bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), p.bytes.begin());
}
// Looks for an RTCP header at offset `at`: version 2 in the top two bits and a packet type from
// 200 to 206. Pass 0 for a bare packet and 10 for one behind a prefix.
bool IsRtcpAt(const Packet& p, size_t at) {
  return p.bytes.size() >= at + 8 && (p.bytes[at] >> 6) == 2 && p.bytes[at + 1] >= 200 && p.bytes[at + 1] <= 206;
}
// Reads four bytes without a bounds check, so callers test the size first. The first byte is
// widened before the shift, as shifting an int by 24 could reach its sign bit.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// A TMMBR (RFC 5104, RTPFB format 3): requested SSRC and bit/s.
struct Tmmbr {
  uint32_t ssrc = 0;
  uint64_t bitrate = 0;
};
// Reads only the first entry of a packet that stands at the start of the datagram; a TMMBR behind
// another RTCP packet is not recognised. On false, `out` is left as it was.
bool ParseTmmbr(const Packet& p, Tmmbr* out) {
  const auto& b = p.bytes;
  if (b.size() < 20 || b[1] != 205 || (b[0] & 0x1F) != 3) return false;
  out->ssrc = Be32(b, 12);
  const uint32_t word = Be32(b, 16);
  // The word holds a 6-bit exponent, a 17-bit mantissa and 9 bits of overhead: 1000 << 9 has
  // exponent 0 and mantissa 1000, so 1000 bit/s. The mantissa is widened to 64 bits first, because
  // the exponent can be 32 or more.
  out->bitrate = static_cast<uint64_t>((word >> 9) & 0x1FFFF) << (word >> 26);
  return true;
}
// A picture loss indication: payload-specific feedback (206) with format 1. The tests count these
// to see that a key frame was asked for.
bool IsPli(const Packet& p) { return p.bytes.size() >= 12 && p.bytes[1] == 206 && (p.bytes[0] & 0x1F) == 1; }

// Builds a 12-byte RTP header with the fixed timestamp 1, followed by `payload` filler bytes: 188
// gives a packet of 200 bytes. A `pt` above 127 would set the marker bit.
std::vector<uint8_t> RtpPacket(uint8_t pt, uint16_t seq, uint32_t ssrc, size_t payload) {
  std::vector<uint8_t> b = {0x80, pt, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0, 1};
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(ssrc >> s));
  b.resize(12 + payload, 0x55);
  return b;
}

// A receiver report (RTCP 201) of `sender` without blocks.
std::vector<uint8_t> Rr(uint32_t sender) {
  // The RTCP length field counts 32-bit words less one, so the 1 here stands for 8 bytes.
  std::vector<uint8_t> b = {0x80, 201, 0, 1};
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(sender >> s));
  return b;
}

// The TMMBR schedule's clock, set by the test.
std::atomic<int64_t> g_fakeNow{0};
int64_t FakeClock() { return g_fakeNow.load(); }

// The cast is unchecked: it holds only as long as the engine behind Vie() is a VideoEngineImpl.
// The tests need it to reach the channel objects behind the function interface.
vantor_rtc::VideoEngineImpl* Engine() { return static_cast<vantor_rtc::VideoEngineImpl*>(quvmedia::Vie()); }

// Writes a binary PPM of one colour.
void WritePpm(const std::string& path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Binary mode keeps the stream from translating colour bytes that happen to equal a line end.
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int i = 0; i < w * h; ++i) out.put(static_cast<char>(r)).put(static_cast<char>(g)).put(static_cast<char>(b));
}

// The structure starts zeroed and each copy leaves out the last byte, so both strings stay
// terminated; a longer path is cut. x and y are distances from the named corner, not picture
// coordinates.
WaterMarkInfo ImageMark(const std::string& path, const char* corner, int x, int y) {
  WaterMarkInfo w{};
  std::strncpy(w.imagepath, path.c_str(), sizeof(w.imagepath) - 1);
  std::strncpy(w.startposition, corner, sizeof(w.startposition) - 1);
  w.x = x;
  w.y = y;
  w.flag = 0;
  return w;
}

// Red is the colour of the image mark; yellow is what the camera's picture shows at the probed
// points around it.
constexpr uint32_t kRed = 0xFF0000, kYellow = 0xFFFF00;

class KitChanges : public ::testing::Test {
 protected:
  // The devices are replaced only after the engine is reset and before the video engine starts.
  // The closing Take drops lines already hooked, so a test starts with an empty log.
  void SetUp() override {
    mediatest::ResetEngine();
    devices::Camera camera;
    camera.name = "Pattern";
    camera.uniqueId = "cam-pattern";
    camera.modes = {{640, 480, 15}, {320, 240, 15}};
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
    ASSERT_EQ(0, QuvMedia_init_video());
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    HookLines::Take();
  }
  // The schedule returns to its real clock before the engine is reset, and the windows go last,
  // when the engine no longer draws in them.
  void TearDown() override {
    vantor_rtc::SetTmmbrClockForTest(nullptr);
    QuvMedia_un_trace();
    mediatest::ResetEngine();
    devices::SetCameras({});
    devices::SetMicrophones({});
    devices::SetSpeakers({});
    for (HWND w : windows_) DestroyWindow(w);
  }
  // The flag `true` makes this a video channel, despite the function's name. The helpers that
  // return a value use EXPECT, because ASSERT needs a void function; on failure the caller gets
  // -1.
  int VideoChannel() {
    int ch = -1;
    EXPECT_EQ(0, QuvMedia_audio_create_channel(&ch, true));
    return ch;
  }
  int Camera(int width, int height) {
    int capture = -1;
    EXPECT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture));
    EXPECT_EQ(0, QuvMedia_start_capture(capture, width, height, 15));
    return capture;
  }
  // The fixture keeps the handle and destroys the window in TearDown, so tests must not destroy it
  // themselves.
  HWND Window(int width, int height) {
    windows_.push_back(MakeWindow(width, height));
    return windows_.back();
  }
  // Takes the engine's own entry for the codec type and changes only its size, so the other
  // settings stay as the engine lists them. A failed ASSERT leaves this helper, not the test that
  // called it.
  void SendCodec(int ch, int type, int width, int height) {
    QuvMediaVideoCodec list[8] = {};
    const int n = QuvMedia_num_of_supported_codecs_video();
    ASSERT_EQ(0, QuvMedia_get_supported_codecs_video(list));
    for (int i = 0; i < n; ++i) {
      if (list[i].codecType != type) continue;
      QuvMediaVideoCodec c = list[i];
      c.width = static_cast<uint16_t>(width);
      c.height = static_cast<uint16_t>(height);
      ASSERT_EQ(0, QuvMedia_set_send_codec_video(ch, &c));
      return;
    }
    FAIL() << "no codec of type " << type;
  }
  // A video channel sending the camera as VP8 to `rtpPort`.
  int Sender(int capture, int width, int height, uint16_t rtpPort, uint16_t rtcpPort) {
    const int ch = VideoChannel();
    EXPECT_EQ(0, QuvMedia_video_set_local_receiver(ch, FreePort(), FreePort(), false));
    EXPECT_EQ(0, QuvMedia_video_set_send_destination(ch, "127.0.0.1", rtpPort, "127.0.0.1", rtcpPort));
    SendCodec(ch, 0, width, height);
    EXPECT_EQ(0, QuvMedia_connect_capture_device(capture, ch));
    EXPECT_EQ(0, QuvMedia_video_start_send(ch));
    return ch;
  }
  // A video channel receiving on a fresh port; its RTCP goes to `feedback`.
  int Receiver(uint16_t* rtp, uint16_t feedback) {
    const int ch = VideoChannel();
    *rtp = FreePort();
    EXPECT_EQ(0, QuvMedia_video_set_local_receiver(ch, *rtp, FreePort(), false));
    EXPECT_EQ(0, QuvMedia_video_set_send_destination(ch, "127.0.0.1", feedback, "127.0.0.1", feedback));
    EXPECT_EQ(0, QuvMedia_video_start_receive(ch));
    return ch;
  }
  // Gives the channel the conference identity that remote-stream requests depend on: without it a
  // request returns 0 and sends nothing.
  void Conference(int ch) {
    ASSERT_EQ(0, QuvMedia_setVideoConferenceFlag(ch, "self", "member", "4711", "secret", 0, "127.0.0.1"));
  }
  // The local window shows the camera as it is, not as a mirror.
  void Unmirror(int capture) {
    quvmedia::Part<vantor_rtc::ViERender> render(quvmedia::Vie());
    ASSERT_EQ(0, render->MirrorRenderStream(capture, false, false, false));
  }
  // Lines of the hook so far that hold `part`.
  size_t Seen(const std::string& part) {
    const auto lines = HookLines::Take();
    kept_.insert(kept_.end(), lines.begin(), lines.end());
    return HookLines::Count(kept_, part);
  }
  // Passes as soon as enough lines were seen, including lines logged before this call. Where the
  // exact number matters, the tests follow it with Seen.
  bool WaitLine(const std::string& part, size_t count = 1) {
    return WaitFor([&] { return Seen(part) >= count; });
  }
  qortest::TempDir dir_;
  std::vector<HWND> windows_;
  std::vector<std::string> kept_;
};

// ------------------------------------------------------------ SOCKS5

TEST_F(KitChanges, Socks5PrefixLeavesInTheSameDatagram) {
  // The transport itself: a 200-byte RTP packet leaves as 210 bytes.
  Peer watch;
  auto transport = vantor_rtc::UdpTransport::Create(1);
  ASSERT_EQ(0, transport->InitializeSendSockets("127.0.0.1", watch.port(), "127.0.0.1", watch.port()));
  // Null data and a length of 0 are both refused, and neither may leave a prefix behind.
  EXPECT_EQ(-1, transport->SetSocks5SendData(nullptr, 10, false));
  EXPECT_EQ(-1, transport->SetSocks5SendData(kRtpPrefix.data(), 0, false));
  ASSERT_EQ(0, transport->SetSocks5SendData(kRtpPrefix.data(), 10, false));
  const std::vector<uint8_t> rtp = RtpPacket(96, 1, 0x01020304, 188);
  ASSERT_EQ(200u, rtp.size());
  // The returned length counts the prefix as well: 10 + 200.
  EXPECT_EQ(210, transport->SendRTPPacket(rtp.data(), rtp.size()));
  const std::vector<uint8_t> rr = Rr(0x01020304);
  // RTCP still leaves at its bare 8 bytes, because the last argument of SetSocks5SendData chooses
  // which of the two prefixes is set and only the RTP one was.
  EXPECT_EQ(8, transport->SendRTCPPacket(rr.data(), rr.size()));
  ASSERT_TRUE(WaitFor([&] { return watch.Packets().size() >= 2; }));
  // Both kinds went to the same port, so the order of sending tells them apart: RTP at index 0,
  // RTCP at index 1.
  auto got = watch.Packets();
  ASSERT_EQ(210u, got[0].bytes.size());
  EXPECT_TRUE(StartsWith(got[0], kRtpPrefix));
  EXPECT_TRUE(std::equal(rtp.begin(), rtp.end(), got[0].bytes.begin() + 10));
  EXPECT_EQ(rr, got[1].bytes);
  vantor_rtc::UdpTransport::Remove(transport);

  // A video channel: every RTP datagram carries the prefix, RTCP not until
  // its own prefix is set.
  Peer rtpWatch, rtcpWatch;
  const int capture = Camera(320, 240);
  const int video = Sender(capture, 320, 240, rtpWatch.port(), rtcpWatch.port());
  EXPECT_EQ(-1, QuvMedia_video_set_socks5_send_data(video, nullptr, 10, false));
  EXPECT_EQ(-1, QuvMedia_video_set_socks5_send_data(video, kRtpPrefix.data(), 0, false));
  quvmedia::Part<vantor_rtc::ViENetwork> network(quvmedia::Vie());
  // The two refusals have their own codes: 12511 after an unusable prefix, 12500 for a channel
  // that does not exist.
  EXPECT_EQ(12511, network->LastError());
  EXPECT_EQ(-1, network->SetSocks5SendData(99, kRtpPrefix.data(), 10, false));
  EXPECT_EQ(12500, network->LastError());
  EXPECT_TRUE(WaitLine("vantor_rtc::ViENetworkImpl::SetSocks5SendData Channel doesn't exist"));
  ASSERT_EQ(0, QuvMedia_video_set_socks5_send_data(video, kRtpPrefix.data(), 10, false));
  // The channel was already sending when the prefix was set, so earlier datagrams may lack it.
  // Only matching ones are counted here; the check of every datagram comes after the Clear below.
  ASSERT_TRUE(WaitFor([&] { return rtpWatch.Count([](const Packet& p) { return StartsWith(p, kRtpPrefix); }) >= 3; }));
  ASSERT_TRUE(WaitFor([&] { return rtcpWatch.Count([](const Packet& p) { return IsRtcpAt(p, 0); }) >= 1; }));
  ASSERT_EQ(0, QuvMedia_video_set_socks5_send_data(video, kRtcpPrefix.data(), 10, true));
  rtpWatch.Clear();
  rtcpWatch.Clear();
  ASSERT_TRUE(WaitFor([&] { return rtcpWatch.Packets().size() >= 1 && rtpWatch.Packets().size() >= 5; }));
  for (const Packet& p : rtpWatch.Packets()) {
    ASSERT_TRUE(StartsWith(p, kRtpPrefix));
    // Offset 10 is the first byte of the packet itself: version 2 there, and payload type 120 in
    // the low seven bits of the next byte.
    EXPECT_EQ(2, p.bytes[10] >> 6);
    EXPECT_EQ(120, p.bytes[11] & 0x7F);
  }
  for (const Packet& p : rtcpWatch.Packets()) {
    EXPECT_TRUE(StartsWith(p, kRtcpPrefix));
    EXPECT_TRUE(IsRtcpAt(p, 10));
  }
  EXPECT_EQ(0, QuvMedia_video_stop_send(video));

  // A voice channel likewise, and it refuses a prefix while a transport of
  // the caller's takes its packets.
  ASSERT_EQ(0, QuvMedia_init_audio());
  Peer voiceRtp, voiceRtcp;
  int voice = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&voice, false));
  ASSERT_EQ(0, QuvMedia_set_local_receiver(voice, FreePort(), FreePort(), false));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(voice, voiceRtp.port(), "127.0.0.1", 0, voiceRtcp.port(),
                                                   "127.0.0.1"));
  EXPECT_EQ(-1, QuvMedia_audio_set_socks5_send_data(voice, nullptr, 10, false));
  // Set before sending starts, so unlike on the video channel even the first voice packet must
  // carry the prefix.
  ASSERT_EQ(0, QuvMedia_audio_set_socks5_send_data(voice, kRtpPrefix.data(), 10, false));
  ASSERT_EQ(0, QuvMedia_audio_start_send(voice));
  ASSERT_TRUE(WaitFor([&] { return voiceRtp.Packets().size() >= 5 && voiceRtcp.Packets().size() >= 1; }));
  for (const Packet& p : voiceRtp.Packets()) {
    ASSERT_TRUE(StartsWith(p, kRtpPrefix));
    EXPECT_EQ(2, p.bytes[10] >> 6);
  }
  EXPECT_TRUE(IsRtcpAt(voiceRtcp.Packets()[0], 0));
  EXPECT_EQ(0, QuvMedia_audio_stop_send(voice));

  // Swallows packets and reports each as fully sent. It must outlive its registration, so it is
  // deregistered at the end of the test.
  struct Nowhere : vantor_rtc::Transport {
    int SendPacket(int, const void*, size_t length) override { return static_cast<int>(length); }
    int SendRTCPPacket(int, const void*, size_t length) override { return static_cast<int>(length); }
  } nowhere;
  quvmedia::Part<vantor_rtc::VoENetwork> voeNetwork(quvmedia::Voe());
  quvmedia::Part<vantor_rtc::VoEBase> base(quvmedia::Voe());
  ASSERT_EQ(0, voeNetwork->SetExternalTransport(voice, nowhere));
  HookLines::Take();
  // Together with the Take before it this empties the log, so the exact count of 1 below covers
  // only the refused call.
  kept_.clear();
  EXPECT_EQ(-1, base->SetSocks5SendData(voice, kRtpPrefix.data(), 10, false));
  EXPECT_EQ(8029, base->LastError());
  EXPECT_TRUE(WaitLine("SetSocks5SendData() conflict with external transport"));
  EXPECT_EQ(1u, Seen("Channel::SetSocks5SendData()"));
  EXPECT_EQ(-1, base->SetSocks5SendData(77, kRtpPrefix.data(), 10, false));
  EXPECT_EQ(8002, base->LastError());
  EXPECT_TRUE(WaitLine("SetSocks5SendData() failed to locate channel"));
  EXPECT_EQ(0, voeNetwork->DeRegisterExternalTransport(voice));
}

// ------------------------------------------------------------ remote SSRC

// What the channel's RTCP observer was told, in order.
struct RtcpTold : vantor_rtc::ViERTCPObserver {
  void OnTmmbrSent(int channel, unsigned int ssrc) override { Add("tmmbr " + std::to_string(channel) + " " + Hex(ssrc)); }
  void OnTmmbnReceived(int channel, unsigned int ssrc) override {
    Add("tmmbn " + std::to_string(channel) + " " + Hex(ssrc));
  }
  static std::string Hex(unsigned int v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
  }
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock);
    return lines;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

TEST_F(KitChanges, RemoteSsrcRequestIsATmmbrSentOnItsSchedule) {
  // The clock value is a global and has to be wound back before the schedule reads it.
  g_fakeNow = 0;
  vantor_rtc::SetTmmbrClockForTest(&FakeClock);
  Peer rtp, rtcp;
  const int ch = VideoChannel();
  const uint16_t ownRtcp = FreePort();
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(ch, FreePort(), ownRtcp, false));
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(ch, "127.0.0.1", rtp.port(), "127.0.0.1", rtcp.port()));
  // This value matters three times below: as the own group, as the sender of each request, and as
  // decimal 305419888 in the log.
  ASSERT_EQ(0, QuvMedia_video_set_local_ssrc(ch, 0x12345670u, false));
  ASSERT_EQ(0, QuvMedia_video_start_receive(ch));

  // Without conference identity nothing is asked.
  ASSERT_EQ(0, QuvMedia_video_request_remote_ssrc(ch, 0xABCDEF01u));
  EXPECT_TRUE(WaitLine("ViEChannel::RequestRemoteSSRC not svc channel, return 0"));
  Conference(ch);

  quvmedia::Part<vantor_rtc::ViERTP_RTCP> rtpRtcp(quvmedia::Vie());
  RtcpTold told;
  ASSERT_EQ(0, rtpRtcp->RegisterRTCPObserver(ch, &told));
  // Everything the channel sent before this PLI has arrived once it has.
  auto barrier = [&] {
    const size_t plis = rtcp.Count(IsPli);
    EXPECT_EQ(0, rtpRtcp->RequestKeyFrame(ch));
    return WaitFor([&] { return rtcp.Count(IsPli) > plis; });
  };
  // The bitrate tells the kinds apart: 1000 marks a request, 0 a cancel.
  auto tmmbrs = [&](uint64_t bitrate) {
    return rtcp.Count([&](const Packet& p) {
      Tmmbr t;
      return ParseTmmbr(p, &t) && t.bitrate == bitrate;
    });
  };
  // The own group (same upper 28 bits) and 0 send nothing.
  EXPECT_EQ(0, QuvMedia_video_request_remote_ssrc(ch, 0x1234567Fu));
  EXPECT_EQ(0, QuvMedia_video_request_remote_ssrc(ch, 0));
  ASSERT_TRUE(barrier());
  EXPECT_EQ(0u, tmmbrs(1000) + tmmbrs(0));
  EXPECT_TRUE(WaitLine("request self video"));
  EXPECT_TRUE(WaitLine("request ssrc is 0"));

  ASSERT_EQ(0, QuvMedia_video_request_remote_ssrc(ch, 0xABCDEF01u));
  ASSERT_TRUE(barrier());
  // Three go out at once while the clock stands at 0; the schedule adds to these.
  EXPECT_EQ(3u, tmmbrs(1000));
  for (const Packet& p : rtcp.Packets()) {
    Tmmbr t;
    if (!ParseTmmbr(p, &t)) continue;
    EXPECT_EQ(0xABCDEF01u, t.ssrc);
    EXPECT_EQ(0x12345670u, Be32(p.bytes, 4));
  }
  // The log names the SSRCs in decimal, 2882400001 being 0xABCDEF01, and gives the rate as 1 where
  // the packet carries 1000 bit/s.
  EXPECT_TRUE(WaitLine("SendSingleTMMBR bandwidth:1 ssrc:305419888 remote_ssrc:2882400001"));
  EXPECT_TRUE(WaitLine("RTCPSender::SendSingleTMMBR bandwidth 1 remote_ssrc"));
  // One more request falls due each second: 4 after the first step, 13 after the tenth. Each step
  // waits for its packet, so the clock cannot run ahead of the schedule.
  for (int second = 1; second <= 10; ++second) {
    g_fakeNow = 1000 * second;
    ASSERT_TRUE(WaitFor([&] { return tmmbrs(1000) >= 3u + second; })) << second;
  }
  // More than 10 s after the request the schedule has ended.
  g_fakeNow = 20000;
  ASSERT_TRUE(barrier());
  EXPECT_EQ(13u, tmmbrs(1000));

  // A TMMBN answer (routed by its media SSRC, the requested group) is
  // logged entry by entry, an empty one as such.
  std::vector<uint8_t> tmmbn = {0x84, 205, 0, 4};
  for (uint32_t v : {0x0A0B0C0Du, 0xABCDEF01u, 0x12345670u, 1000u << 9}) {
    for (int s = 24; s >= 0; s -= 8) tmmbn.push_back(static_cast<uint8_t>(v >> s));
  }
  rtcp.Send(ownRtcp, tmmbn);
  EXPECT_TRUE(WaitLine("RTCPReceiver::HandleTmmbn recv tmmbn ssrc 305419888 bitrate_bps 1000"));
  // Cutting to 12 bytes removes the entry, and the length field must follow: 2 stands for three
  // words. The log then names the sender, 168496141 or 0x0A0B0C0D, as there is no entry to name.
  tmmbn.resize(12);
  tmmbn[3] = 2;
  rtcp.Send(ownRtcp, tmmbn);
  EXPECT_TRUE(WaitLine("RTCPReceiver::HandleTmmbn recv tmmbn but info is empty ssrc 168496141"));

  ASSERT_EQ(0, QuvMedia_video_cancel_remote_ssrc(ch));
  ASSERT_TRUE(WaitFor([&] { return tmmbrs(0) >= 1; }));
  // The observer heard every request sent (3 at once, 10 more by the
  // schedule, the cancel's burst) with the requested SSRC, and both
  // notifications with their sender.
  ASSERT_TRUE(WaitFor([&] { return told.Lines().size() >= 18; }));
  // `told` is a local object, so it is taken out of the channel before it goes out of scope.
  ASSERT_EQ(0, rtpRtcp->RegisterRTCPObserver(ch, nullptr));
  const std::string c = std::to_string(ch);
  std::vector<std::string> expected(13, "tmmbr " + c + " ABCDEF01");
  expected.push_back("tmmbn " + c + " 0A0B0C0D");
  expected.push_back("tmmbn " + c + " 0A0B0C0D");
  for (int i = 0; i < 3; ++i) expected.push_back("tmmbr " + c + " ABCDEF01");
  EXPECT_EQ(expected, told.Lines());
}

// ------------------------------------------------------------ receive table

TEST_F(KitChanges, ConferenceChannelsShareOnePortAndReceiveBySsrcGroup) {
  Peer server;
  const uint16_t port = FreePort(), rtcpPort = FreePort();
  const int a = VideoChannel(), b = VideoChannel();
  Conference(a);
  Conference(b);
  // The own groups differ from every group requested below, so no request is turned away as the
  // channel's own picture.
  ASSERT_EQ(0, QuvMedia_video_set_local_ssrc(a, 0x0A000000u, false));
  ASSERT_EQ(0, QuvMedia_video_set_local_ssrc(b, 0x0B000000u, false));
  for (int ch : {a, b}) {
    ASSERT_EQ(0, QuvMedia_video_set_local_receiver(ch, port, rtcpPort, false));
    ASSERT_EQ(0, QuvMedia_video_set_send_destination(ch, "127.0.0.1", server.port(), "127.0.0.1", server.port()));
    ASSERT_EQ(0, QuvMedia_video_start_receive(ch));
  }
  // Both channels gave the same pair of ports and got one shared transport, so only the SSRC can
  // decide which channel a packet belongs to.
  ASSERT_EQ(Engine()->Channel(a)->SocketTransport(), Engine()->Channel(b)->SocketTransport());
  ASSERT_EQ(0, QuvMedia_video_request_remote_ssrc(a, 0x11110000u));
  ASSERT_EQ(0, QuvMedia_video_request_remote_ssrc(b, 0x22220000u));
  // 286326784 is 0x11110000, the group asked for.
  EXPECT_TRUE(WaitLine("AddRecieveChannel add recieve channel ssrc 286326784, port " + std::to_string(port)));

  quvmedia::Part<vantor_rtc::ViERTP_RTCP> rtp(quvmedia::Vie());
  auto remote = [&](int ch) {
    unsigned ssrc = 0;
    rtp->GetRemoteSSRC(ch, ssrc);
    return ssrc;
  };
  uint16_t seq = 1;
  // All injected packets go to the one shared port with a rising sequence number; only the SSRC
  // differs.
  auto inject = [&](uint32_t ssrc) { server.Send(port, RtpPacket(120, seq++, ssrc, 20)); };
  // A group is 16 SSRCs wide: 0x11110005 lies in the one from 0x11110000, and 0x2222000F is the
  // last of the one from 0x22220000.
  inject(0x11110005u);
  inject(0x2222000Fu);
  ASSERT_TRUE(WaitFor([&] { return remote(a) == 0x11110005u && remote(b) == 0x2222000Fu; }));

  // A second request replaces the channel's group; the old one is free.
  ASSERT_EQ(0, QuvMedia_video_request_remote_ssrc(a, 0x33330000u));
  inject(0x33330001u);
  ASSERT_TRUE(WaitFor([&] { return remote(a) == 0x33330001u; }));
  kept_.clear();
  HookLines::Take();
  // 0x33330002 falls into the group channel a already holds. The call returns 0, but the log
  // reports the conflict with the group's base, 858980352 or 0x33330000, and the next packet still
  // goes to a.
  ASSERT_EQ(0, QuvMedia_video_request_remote_ssrc(b, 0x33330002u));
  EXPECT_TRUE(WaitLine("add recieve channel failed, the ssrc 858980352 already exist"));
  inject(0x33330003u);
  ASSERT_TRUE(WaitFor([&] { return remote(a) == 0x33330003u; }));
  // Channel a gave this group up with its second request, so b may take it now.
  ASSERT_EQ(0, QuvMedia_video_request_remote_ssrc(b, 0x11110000u));
  inject(0x11110007u);
  ASSERT_TRUE(WaitFor([&] { return remote(b) == 0x11110007u; }));
  EXPECT_EQ(0x33330003u, remote(a));

  // RTCP of a group nobody holds is dropped.
  server.Send(rtcpPort, Rr(0x44440001u));
  EXPECT_TRUE(WaitLine("Incoming RTCP packet ssrc:" + std::to_string(0x44440001) + " can't find channel. type:201"));

  // Deleting one channel leaves the other receiving on the shared port.
  int gone = a;
  ASSERT_EQ(0, QuvMedia_delete_channel(&gone, true));
  inject(0x11110009u);
  ASSERT_TRUE(WaitFor([&] { return remote(b) == 0x11110009u; }));
}

// ------------------------------------------------------------ shield mosaic

// Runs a VP8 stream through a relay that drops the first packet after the
// first key frame, with the receiver's feedback going nowhere, and waits
// for `concealed` pictures decoded after the loss.
class ShieldMosaic : public KitChanges {
 protected:
  void Run(bool shield) {
    Peer relay, deadEnd;
    uint16_t rtpB = 0;
    const int b = Receiver(&rtpB, deadEnd.port());
    ASSERT_EQ(0, Quvmedia_set_shield_mosaic(b, shield));
    // The relay's callback may run on another thread than the test body, hence the atomics.
    std::atomic<int> state{0};  // 0 before the key frame, 1 in it, 2 dropped
    std::atomic<uint32_t> keyTimestamp{0};
    // The callback returns true to drop a packet and false to pass it on. It is in place before
    // the sender starts, so the first key frame goes through it.
    relay.ForwardTo(rtpB, [&](const Packet& p) {
      // 12 header bytes and two of payload are needed before the payload is looked at; shorter
      // packets and other payload types pass through.
      if (p.bytes.size() < 14 || p.pt() != 120) return false;
      const uint32_t ts = Be32(p.bytes, 4);
      if (state == 0 && vantor_rtc::Vp8StartsKeyFrame(p.bytes.data() + 12, p.bytes.size() - 12)) {
        keyTimestamp = ts;
        state = 1;
      } else if (state == 1 && ts != keyTimestamp) {
        state = 2;
        return true;
      }
      return false;
    });
    const int capture = Camera(320, 240);
    const int a = Sender(capture, 320, 240, relay.port(), deadEnd.port());
    auto channel = Engine()->Channel(b);
    ASSERT_TRUE(channel);
    ASSERT_TRUE(WaitFor([&] { return channel->PicturesConcealed() >= 8; }));
    const uint64_t rendered = channel->PicturesRendered();
    if (shield) {
      // Every picture decoded after the loss, up to the next key frame, was
      // held back. The two counts are read apart while pictures go on
      // arriving: they are compared where no picture came between the reads.
      uint64_t concealed = 0, hidden = 0;
      // The hidden count is read on both sides of the concealed one. Reading 9, then 10, then 10
      // means a picture came in between, so the round is repeated; 10, 10, 10 can be compared.
      ASSERT_TRUE(WaitFor([&] {
        hidden = channel->PicturesHidden();
        concealed = channel->PicturesConcealed();
        return channel->PicturesHidden() == hidden;
      }));
      EXPECT_EQ(concealed, hidden);
      // With the shield on, the rendered count grows again only when a picture is whole again, so
      // the test asks the sender for a key frame.
      ASSERT_EQ(0, QuvMedia_send_key_frame(a));
      ASSERT_TRUE(WaitFor([&] { return channel->PicturesRendered() > rendered; }));
    } else {
      EXPECT_EQ(0u, channel->PicturesHidden());
      EXPECT_GE(rendered, channel->PicturesConcealed());
    }
    EXPECT_EQ(0, QuvMedia_video_stop_send(a));
  }
};

TEST_F(ShieldMosaic, OnHidesPicturesOfALossUntilTheNextKeyFrame) { Run(true); }
TEST_F(ShieldMosaic, OffRendersTheConcealedPictures) { Run(false); }

// ------------------------------------------------------------ watermark

TEST(WaterMarkFilter, DescriptionsAndTheirLimits) {
  WaterMarkInfo text{};
  text.flag = 1;
  // The quote, colon, semicolon, brackets, percent sign and backslash all have a meaning in a
  // filter description. If one were not escaped, the description would fail to parse or read as
  // something else, which the filter count and the single drawtext below would show.
  std::strcpy(text.text, "it's 10:30; [ok], 50% \\o/");
  std::strcpy(text.fontfile, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  std::strcpy(text.fontcolor, "white");
  text.fontsize = 24;
  text.x = 8;
  text.y = 8;
  std::strcpy(text.startposition, "nowhere");  // a text ignores it
  vantor_rtc::WaterMarkInfo kit{};
  // The public structure and the engine's own are separate types with one layout, so the bytes are
  // copied over; the static_assert stops the build if their sizes part.
  std::memcpy(&kit, &text, sizeof(kit));
  static_assert(sizeof(vantor_rtc::WaterMarkInfo) == sizeof(WaterMarkInfo), "one layout");
  auto filter = vantor_rtc::vie_watermark::Create(kit, 640, 480);
  ASSERT_TRUE(filter);
  const auto names = filter->FilterNames();
  EXPECT_EQ(3u, names.size());
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "drawtext"));
  // A black I420 picture: 307200 luma bytes at 16, then 153600 chroma bytes at the neutral 128.
  std::vector<uint8_t> picture(640 * 480 * 3 / 2, 16);
  std::fill(picture.begin() + 640 * 480, picture.end(), 128);
  std::vector<uint8_t> before = picture;
  ASSERT_TRUE(filter->Apply(picture.data(), 640, 480));
  size_t lit = 0;
  // Counts bright luma in the top left 400x60 area, where the text starts at 8,8. The background
  // is 16, so a value above 128 can come only from the drawn letters.
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 400; ++x) lit += picture[y * 640 + x] > 128 ? 1 : 0;
  }
  EXPECT_GT(lit, 300u);
  // Another size passes unfiltered.
  std::vector<uint8_t> small(320 * 240 * 3 / 2, 16);
  const std::vector<uint8_t> smallBefore = small;
  EXPECT_FALSE(filter->Apply(small.data(), 320, 240));
  EXPECT_EQ(smallBefore, small);

  // A description longer than 1,023 characters is refused.
  vantor_rtc::WaterMarkInfo image{};
  std::strcpy(image.startposition, "topleft");
  // 1010 characters of path leave 13 for the rest of the description, which needs more than that.
  std::memset(image.imagepath, 'p', 1010);
  std::string description;
  EXPECT_FALSE(vantor_rtc::WaterMarkDescription(image, &description));
  EXPECT_FALSE(vantor_rtc::vie_watermark::Create(image, 640, 480));
  std::strcpy(image.imagepath, "/tmp/a.png");
  // For an image the corner must be a known one, unlike for a text, which ignores it.
  std::strcpy(image.startposition, "middle");
  EXPECT_FALSE(vantor_rtc::WaterMarkDescription(image, &description));
  // 0 is an image and 1 a text; any other kind is refused even with a valid path and corner.
  image.flag = 2;
  std::strcpy(image.startposition, "topleft");
  EXPECT_FALSE(vantor_rtc::WaterMarkDescription(image, &description));
}

TEST_F(KitChanges, ImageWatermarkSitsAtItsCornerOfTheShownCamera) {
  // The file name itself holds separators of the filter language, so the path has to be escaped
  // for the image to open.
  const std::string red = dir_ / "red;[x]:it's.ppm";
  WritePpm(red, 40, 20, 255, 0, 0);
  const int capture = Camera(640, 480);
  HWND window = Window(640, 480);
  ASSERT_EQ(0, QuvMedia_set_local_video_window(capture, window));
  Unmirror(capture);
  struct Case {
    const char* corner;
    int left, top;  // where the 40x20 image must sit
  };
  // The offsets count inward from the corner. At the bottom right, left is 640 - 10 - 40 = 590 and
  // top is 480 - 20 - 20 = 440; at the top right, top is just 20.
  for (const Case& c : {Case{"bottomright", 640 - 10 - 40, 480 - 20 - 20}, Case{"topright", 640 - 10 - 40, 20}}) {
    SCOPED_TRACE(c.corner);
    ASSERT_EQ(0, QuvMedia_set_watermark(capture, ImageMark(red, c.corner, 10, 20), 640, 480));
    WaterMarkInfo installed{};
    ASSERT_TRUE(QuvMediaHost_CaptureState(capture, nullptr, nullptr, &installed));
    EXPECT_STREQ(c.corner, installed.startposition);
    qor::gdi::Surface s;
    ASSERT_TRUE(WaitFor([&] {
      return qor::gdi::ReadWindowSurface(window, &s) && s.width == 640 && Near(At(s, c.left + 20, c.top + 10), kRed);
    }));
    // Goes on with a picture drawn later, so that all probes below read the same surface.
    s = WaitSurface(window, s.draws + 1);
    // The four corner pixels of the mark must be red, and one pixel beyond each side yellow. For
    // the first case that is red at x 590 and 629, yellow at 589 and 630, so a shift of one pixel
    // fails.
    for (int y : {c.top, c.top + 19}) {
      for (int x : {c.left, c.left + 39}) EXPECT_TRUE(Near(At(s, x, y), kRed)) << x << "," << y;
    }
    EXPECT_TRUE(Near(At(s, c.left - 1, c.top + 10), kYellow));
    EXPECT_TRUE(Near(At(s, c.left + 40, c.top + 10), kYellow));
    EXPECT_TRUE(Near(At(s, c.left + 20, c.top - 1), kYellow));
    EXPECT_TRUE(Near(At(s, c.left + 20, c.top + 20), kYellow));
  }

  // An image that cannot be opened fails the creation and keeps the
  // earlier filter; an unknown device keeps none.
  kept_.clear();
  HookLines::Take();
  EXPECT_EQ(-1, QuvMedia_set_watermark(capture, ImageMark(dir_ / "none.png", "topleft", 0, 0), 640, 480));
  EXPECT_TRUE(WaitLine("avfilter_graph_parse_ptr err:"));
  EXPECT_EQ(1u, Seen(" descr:"));
  EXPECT_TRUE(WaitLine("Create vie_water_mark error:" + std::to_string(capture) + " width:640 height:480"));
  WaterMarkInfo installed{};
  ASSERT_TRUE(QuvMediaHost_CaptureState(capture, nullptr, nullptr, &installed));
  // "topright" is the last mark the loop installed, so the failed call did not touch it.
  EXPECT_STREQ("topright", installed.startposition);
  EXPECT_EQ(-1, QuvMedia_set_watermark(4242, ImageMark(red, "topleft", 0, 0), 640, 480));
  EXPECT_TRUE(WaitLine("No such capture device id: 4242"));
  EXPECT_FALSE(QuvMediaHost_CaptureState(4242, nullptr, nullptr, &installed));
}

TEST_F(KitChanges, EncoderGetsTheWatermarkWhileTheLocalRendererShowsTheCamera) {
  const std::string red = dir_ / "red.ppm";
  WritePpm(red, 40, 20, 255, 0, 0);
  Peer feedback;
  uint16_t rtpB = 0;
  const int b = Receiver(&rtpB, feedback.port());
  const int capture = Camera(640, 480);
  HWND local = Window(640, 480);
  ASSERT_EQ(0, QuvMedia_set_local_video_window(capture, local));
  Unmirror(capture);
  ASSERT_EQ(0, QuvMedia_set_watermark(capture, ImageMark(red, "bottomright", 10, 20), 640, 480));
  const int a = Sender(capture, 640, 480, rtpB, feedback.port());
  // The middle of the mark: 590 + 20 = 610 and 440 + 10 = 450.
  const int x = 640 - 10 - 20, y = 480 - 20 - 10;
  RgbPicture remote;
  ASSERT_TRUE(WaitFor([&] {
    unsigned char* data = nullptr;
    int length = 0, width = 0, height = 0;
    // Until a full-size picture has been decoded the call may fail or report another size, so the
    // poll just tries again.
    if (QuvMedia_get_remote_video_snapshot(b, &data, &length, &width, &height) != 0 || width != 640) return false;
    remote = DecodeJpeg(dir_.path(), data, static_cast<size_t>(length), width, height);
    return remote.width == 640 && Near(remote.At(x, y), kRed);
  }));
  // x - 30 = 580 lies 10 pixels left of the mark's edge, far enough for JPEG blurring not to reach
  // it.
  EXPECT_TRUE(Near(remote.At(x - 30, y), kYellow));
  // A picture shown after the encoder came.
  qor::gdi::Surface shown;
  ASSERT_TRUE(qor::gdi::ReadWindowSurface(local, &shown));
  const qor::gdi::Surface s = WaitSurface(local, shown.draws + 1);
  ASSERT_EQ(640, s.width);
  // The same point that is red at the receiver. Without an encoder connected, as in the test
  // before, the local window does show the mark.
  EXPECT_TRUE(Near(At(s, x, y), kYellow));
  EXPECT_EQ(0, QuvMedia_video_stop_send(a));
}

// ------------------------------------------------------------ beauty

TEST_F(KitChanges, BeautyFilterFollowsTheFrameSize) {
  EXPECT_EQ(-1, Quvmedia_enable_EnableBeautyFilter(4242, true));
  quvmedia::Part<vantor_rtc::ViECapture> capture(quvmedia::Vie());
  // 12301 answers an unknown device; 12305 below answers a known one whose beauty filter has not
  // been enabled yet.
  EXPECT_EQ(12301, capture->LastError());
  int id = -1;
  ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &id));
  EXPECT_EQ(-1, QuvMedia_setBeautyFace(id, true));
  EXPECT_EQ(12305, capture->LastError());
  // The filter must be enabled before setBeautyFace is accepted; the same call failed just above.
  ASSERT_EQ(0, Quvmedia_enable_EnableBeautyFilter(id, true));
  EXPECT_TRUE(WaitLine("EnableBeautyFilter for device " + std::to_string(id) + ", status 1"));
  ASSERT_EQ(0, QuvMedia_setBeautyFace(id, true));
  EXPECT_TRUE(WaitLine("setBeautyFace " + std::to_string(id)));

  ASSERT_EQ(0, QuvMedia_start_capture(id, 400, 300, 15));
  ASSERT_TRUE(WaitLine("beauty filter re-created with (15, 20)"));
  // The camera is stopped between the two sizes; the next start brings frames of another size, and
  // with them a new filter.
  ASSERT_EQ(0, QuvMedia_stop_capture(id));
  ASSERT_EQ(0, QuvMedia_start_capture(id, 640, 480, 15));
  ASSERT_TRUE(WaitLine("beauty filter re-created with (20, 28)"));
  ASSERT_EQ(0, QuvMedia_stop_capture(id));
  // Counted after the last stop: many frames came in each size, but the filter was made once for
  // each and not once per frame.
  EXPECT_EQ(1u, Seen("beauty filter re-created with (15, 20)"));
  EXPECT_EQ(1u, Seen("beauty filter re-created with (20, 28)"));
}

// ------------------------------------------------------------ sequence log

TEST_F(KitChanges, IncomingVoicePacketsLogRunsLossAndReordering) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  int voice = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&voice, false));
  const uint16_t port = FreePort();
  ASSERT_EQ(0, QuvMedia_set_local_receiver(voice, port, FreePort(), false));
  ASSERT_EQ(0, QuvMedia_audio_start_receive(voice));
  Peer sender;
  // 1 opens the stream, 2 to 5 follow on as a run of four, 8 after 5 leaves 6 and 7 missing, and 6
  // then arrives late. All share one SSRC.
  for (uint16_t seq : {1, 2, 3, 4, 5, 8, 6}) sender.Send(port, RtpPacket(0, seq, 0x0D0D0D0Du, 160));
  const std::string name = "vantor_rtc::voe::Channel::IncomingRTPPacket seq: ";
  const std::string ssrc = ", ssrc: " + std::to_string(0x0D0D0D0Du);
  // This line belongs to the last packet sent, so once it is there the lines of the earlier
  // packets can be counted exactly.
  ASSERT_TRUE(WaitLine(" (out-of-order: 8-->6) " + name + "6" + ssrc));
  EXPECT_EQ(1u, Seen("times: 10 (don't lost)" + name + "1" + ssrc));
  EXPECT_EQ(1u, Seen("times: 10 (continuations 4: 2--5) " + name + "5" + ssrc));
  EXPECT_EQ(1u, Seen("times: 10 (lost 2: 6--7) " + name + "8" + ssrc));
}

}  // namespace
