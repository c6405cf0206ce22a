// Video channels on 127.0.0.1 through the function interface: a channel fed
// by a test-pattern camera sends H.264 or VP8 to another, whose renderer
// paints the pattern into its window; raw UDP sockets of the test watch,
// relay, drop and inject packets (key frames, PLI, NACK, MTU).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaExport.h"
#include "UdpPeer.h"
#include "VideoSupport.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"
#include "webrtc/video_engine.h"

namespace {

using mediatest::HookLines;
using namespace udptest;
using namespace videotest;

// An RTP packet whose marker bit is set carries its payload type plus 128 in this byte. The
// payload types the tests send stay clear of 200 to 206: 96 becomes 224 and 120 becomes 248, so
// neither is taken for RTCP.
bool IsRtcp(const Packet& p) { return p.bytes.size() > 1 && p.bytes[1] >= 200 && p.bytes[1] <= 206; }
// Twelve bytes are the fixed RTP header, so a packet that passes here can be given to Timestamp
// and Marker, which check no length themselves.
bool IsRtp(const Packet& p) { return p.bytes.size() >= 12 && !IsRtcp(p); }
uint32_t Timestamp(const Packet& p) {
  // The first byte is widened before its shift because a value of 128 or more moved up by 24 would
  // reach the sign bit of an int. The other three stay within an int.
  return (uint32_t{p.bytes[4]} << 24) | (p.bytes[5] << 16) | (p.bytes[6] << 8) | p.bytes[7];
}
// For the video formats used here the marker is set on the last packet of a frame.
bool Marker(const Packet& p) { return (p.bytes[1] & 0x80) != 0; }

// NAL unit types that begin in an H.264 RTP payload (single unit, the start
// of an FU-A, or each unit of a STAP-A).
std::vector<int> NalTypes(const Packet& p) {
  std::vector<int> out;
  // Twelve header bytes and two of payload: the FU-A branch reads payload[1] without a further
  // check.
  if (!IsRtp(p) || p.bytes.size() < 14) return out;
  const uint8_t* payload = p.bytes.data() + 12;
  const size_t length = p.bytes.size() - 12;
  const int type = payload[0] & 0x1F;
  if (type == 28) {
    // Just the fragment with the start bit counts, so a unit split over many packets is listed
    // once. The unit's own type is in the low five bits of this second byte: 0x85 starts an IDR
    // slice, type 5.
    if (payload[1] & 0x80) out.push_back(payload[1] & 0x1F);
  } else if (type == 24) {
    // Each unit in a STAP-A follows a two-byte size. With sizes 10 and 4 the first type is read at
    // offset 3, i moves from 1 to 13, and the second type is read at 15. The loop ends when no
    // unit byte is left after a size.
    for (size_t i = 1; i + 2 < length;) {
      const size_t n = (payload[i] << 8) | payload[i + 1];
      if (i + 2 < length) out.push_back(payload[i + 2] & 0x1F);
      i += 2 + n;
    }
  } else {
    out.push_back(type);
  }
  return out;
}

// A PLI (RFC 4585) from `sender` about `media`.
std::vector<uint8_t> Pli(uint32_t sender, uint32_t media) {
  // 0x81 is version 2 with feedback format 1, and 206 is payload-specific feedback. The length
  // field counts 32-bit words less one: these 12 bytes are 3 words, hence 2.
  std::vector<uint8_t> b = {0x81, 206, 0, 2};
  for (uint32_t v : {sender, media}) {
    // Network byte order, highest byte first, as the SSRC fields require.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  }
  return b;
}

// Sequence numbers a generic NACK (RFC 4585) names.
std::set<uint16_t> Nacked(const Packet& p) {
  std::set<uint16_t> out;
  const auto& b = p.bytes;
  // One datagram may hold several RTCP packets back to back, so the walk goes from header to
  // header. Each step moves on by at least four bytes, which ends the loop whatever the length
  // fields say.
  for (size_t at = 0; at + 4 <= b.size();) {
    const size_t words = (b[at + 2] << 8) | b[at + 3];
    const size_t end = at + 4 * (words + 1);
    // A length that runs past the datagram ends the walk; what was found before it is still
    // returned.
    if (end > b.size()) break;
    // 205 is transport-layer feedback, and format 1 of it is the generic NACK. Other packets of
    // the compound are stepped over.
    if (b[at + 1] == 205 && (b[at] & 0x1F) == 1) {
      // The entries start after the 4-byte header and the two SSRCs, at offset 12, and take four
      // bytes each.
      for (size_t f = at + 12; f + 4 <= end; f += 4) {
        const uint16_t pid = static_cast<uint16_t>((b[f] << 8) | b[f + 1]);
        const uint16_t blp = static_cast<uint16_t>((b[f + 2] << 8) | b[f + 3]);
        out.insert(pid);
        for (int i = 0; i < 16; ++i) {
          // Bit i of the mask names the packet i + 1 after pid: pid 100 with mask 0x0005 gives
          // 100, 101 and 103. The cast lets the numbers wrap, so 65535 is followed by 0.
          if (blp & (1 << i)) out.insert(static_cast<uint16_t>(pid + i + 1));
        }
      }
    }
    at = end;
  }
  return out;
}

// The fixture for one or two channels and one camera. Sender and Receiver build the two ends, and
// a test joins them by handing the receiver's port to the sender, directly or through a Peer in
// between. Helpers that return a value use EXPECT, since a fatal ASSERT needs a void function;
// after a failure there the test carries on with whatever id it got.
class VideoChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    devices::Camera camera;
    camera.name = "Pattern";
    camera.uniqueId = "cam-pattern";
    camera.modes = {{320, 240, 15}, {640, 480, 15}};
    // This camera serves most tests. The moving-source test sets its own list later, and must then
    // change cameraId_ and cameraFps_ with it.
    devices::SetCameras({camera});
    ASSERT_EQ(0, QuvMedia_init_video());
  }
  void TearDown() override {
    mediatest::ResetEngine();
    devices::SetCameras({});
    // The windows go after the engine's reset, so that they still exist while the engine is being
    // taken down.
    for (HWND w : windows_) DestroyWindow(w);
  }
  // Within the fixture and its tests this name hides the two-argument Channel that the clip
  // functions below call to pick a colour out of a pixel.
  int Channel() {
    int ch = -1;
    EXPECT_EQ(0, QuvMedia_audio_create_channel(&ch, true));
    EXPECT_GE(ch, 0);
    return ch;
  }
  // The camera comes back already started, at the fixture's cameraFps_. The caller keeps the id,
  // as this helper does not store it in capture_.
  int Camera(int width, int height) {
    int capture = -1;
    EXPECT_EQ(0, QuvMedia_allocate_capture_device(cameraId_.c_str(), static_cast<int>(cameraId_.size()), &capture));
    EXPECT_EQ(0, QuvMedia_start_capture(capture, width, height, cameraFps_));
    return capture;
  }
  HWND Window(int width, int height) {
    windows_.push_back(MakeWindow(width, height));
    return windows_.back();
  }
  // The codec list's record of `type`, sized and set as the send codec.
  QuvMediaVideoCodec SendCodec(int ch, int type, int width, int height) {
    // Room for eight records; the settings test expects the engine to report three.
    QuvMediaVideoCodec list[8] = {};
    const int n = QuvMedia_num_of_supported_codecs_video();
    EXPECT_EQ(0, QuvMedia_get_supported_codecs_video(list));
    // If no record has the wanted type, c stays zero apart from the size set below.
    QuvMediaVideoCodec c{};
    for (int i = 0; i < n; ++i) {
      if (list[i].codecType == type) {
        c = list[i];
        break;
      }
    }
    c.width = static_cast<uint16_t>(width);
    c.height = static_cast<uint16_t>(height);
    // The call may write into the record: for type 2 the policy test sees type, size, rates and
    // frame rate changed. What is returned is therefore the record after the call, not the list's
    // entry.
    EXPECT_EQ(0, QuvMedia_set_send_codec_video(ch, &c));
    return c;
  }
  // A sending channel fed by a camera of that size, to `rtpPort`; its own
  // RTP and RTCP ports hear the feedback.
  int Sender(int type, int width, int height, uint16_t rtpPort, uint16_t rtcpPort, uint16_t* ownRtcp = nullptr,
             int mtu = 0) {
    const int ch = Channel();
    // FreePort closes its own socket before it returns, which leaves the port for the channel to
    // bind.
    const uint16_t rtp = FreePort(), rtcp = FreePort();
    if (ownRtcp != nullptr) *ownRtcp = rtcp;
    EXPECT_EQ(0, QuvMedia_video_set_local_receiver(ch, rtp, rtcp, false));
    // This has to come before the start at the end: video_start_send answers -1 for a channel
    // without a destination.
    EXPECT_EQ(0, QuvMedia_video_set_send_destination(ch, "127.0.0.1", rtpPort, "127.0.0.1", rtcpPort));
    // The PLI test names this SSRC as its media source, so the two values must change together.
    EXPECT_EQ(0, QuvMedia_video_set_local_ssrc(ch, 0xA0A0A0A0u, false));
    // Zero leaves the engine's own MTU in place.
    if (mtu > 0) EXPECT_EQ(0, QuvMedia_set_MTU(ch, mtu));
    if (senderNack_) EXPECT_EQ(0, QuvMedia_set_NACK_status_video(ch, true));
    SendCodec(ch, type, width, height);
    // Kept in the fixture so that a test can stop and release the camera later. A second Sender in
    // the same test would overwrite the id of the first.
    capture_ = Camera(width, height);
    EXPECT_EQ(0, QuvMedia_connect_capture_device(capture_, ch));
    EXPECT_EQ(0, QuvMedia_video_start_send(ch));
    return ch;
  }
  // A receiving channel that draws into `window`; its RTCP goes to
  // `feedbackPort`.
  int Receiver(uint16_t* rtp, HWND window, uint16_t feedbackPort, uint16_t* rtcp = nullptr) {
    const int ch = Channel();
    *rtp = FreePort();
    const uint16_t ownRtcp = FreePort();
    if (rtcp != nullptr) *rtcp = ownRtcp;
    // Receiving can start only after this: video_start_receive answers -1 for a channel without a
    // local receiver.
    EXPECT_EQ(0, QuvMedia_video_set_local_receiver(ch, *rtp, ownRtcp, false));
    // RTP and RTCP both go to the one feedback port, so a single Peer sees everything this channel
    // sends back.
    EXPECT_EQ(0, QuvMedia_video_set_send_destination(ch, "127.0.0.1", feedbackPort, "127.0.0.1", feedbackPort));
    EXPECT_EQ(0, QuvMedia_video_set_local_ssrc(ch, 0xB0B0B0B0u, false));
    EXPECT_EQ(0, QuvMedia_video_start_receive(ch));
    // With a null window no renderer is added, which leaves a test free to add one with a size
    // callback.
    if (window != nullptr) EXPECT_EQ(0, QuvMedia_add_render(ch, window, 0));
    return ch;
  }
  // Whether the window shows the pattern's bars.
  static bool ShowsPattern(HWND window) {
    qor::gdi::Surface s;
    // A window that has no picture yet counts as not showing the pattern, so this can be polled
    // from the start.
    if (!qor::gdi::ReadWindowSurface(window, &s) || s.width == 0) return false;
    return BarsOf([&](int x, int y) { return At(s, x, y); }, s.width, s.height) == PatternBars();
  }
  // The receiver's last rendered picture, as JPEG decoded again.
  RgbPicture RemotePicture(int ch, int* width, int* height) {
    unsigned char* data = nullptr;
    int length = 0;
    // On failure the picture comes back empty, and callers notice by asserting its width before
    // they read pixels.
    if (QuvMedia_get_remote_video_snapshot(ch, &data, &length, width, height) != 0) return {};
    return DecodeJpeg(dir_.path(), data, static_cast<size_t>(length), *width, *height);
  }
  // Sends the pattern from channel a to channel b and checks it at three places: in b's window, in
  // b's snapshot, and in the codec b reports. The RTP dump of b's input is checked along the way.
  // A failed ASSERT leaves just this helper, so its callers do nothing after it.
  void ExpectLoopback(int type, int payloadType) {
    Peer feedback;
    uint16_t rtpB = 0;
    HWND window = Window(640, 360);
    const int b = Receiver(&rtpB, window, feedback.port());
    const std::string dump = dir_ / "in.rtp";
    // Started before the sender exists, so the dump covers the stream from its first packet.
    ASSERT_EQ(0, QuvMedia_start_rtp_dump(b, true, dump.c_str(), 0));
    const int a = Sender(type, 320, 240, rtpB, feedback.port());
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(window); }));
    ASSERT_EQ(0, QuvMedia_stop_rtp_dump(b, true, 0));
    // A second stop has no running dump to end and must say so.
    EXPECT_NE(0, QuvMedia_stop_rtp_dump(b, true, 0));
    std::ifstream in(dump, std::ios::binary);
    std::string first;
    std::getline(in, first);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test on the dump's first line.
    EXPECT_EQ(0u, first.rfind("#!rtpplay1.0 ", 0)) << first;
    EXPECT_GT(std::filesystem::file_size(dump), 200u);
    int width = 0, height = 0;
    const RgbPicture picture = RemotePicture(b, &width, &height);
    EXPECT_EQ(320, width);
    EXPECT_EQ(240, height);
    ASSERT_EQ(320, picture.width);
    EXPECT_EQ(PatternBars(), BarsOf([&](int x, int y) { return picture.At(x, y); }, 320, 240));
    QuvMediaVideoCodec received{};
    ASSERT_EQ(0, QuvMedia_get_receive_codec_video(b, &received));
    EXPECT_EQ(payloadType, received.plType);
    EXPECT_EQ(320, received.width);
    EXPECT_EQ(0, QuvMedia_video_stop_send(a));
    // The channel and the capture device are given together, and the call tries the renderer of
    // each. It answers 0 even when one of them has none.
    EXPECT_EQ(0, QuvMedia_stop_render(b, capture_));
  }
  qortest::TempDir dir_;
  std::vector<HWND> windows_;
  int capture_ = -1;
  // Read by Sender, so a test must set it before the sending channel is made.
  bool senderNack_ = false;
  std::string cameraId_ = "cam-pattern";
  int cameraFps_ = 15;
};

// A moving source: a bright bar that moves along, over a code strip that
// spells the frame's number in binary, so no two frames of the clip look
// alike and each picture tells which frame it is.
constexpr int kClipWidth = 320, kClipHeight = 240, kClipFrames = 60, kCodeBits = 6;

uint8_t ClipLuma(int frame, int x, int y) {
  if (y >= 200) {
    // Six cells of about 53 pixels, the lowest bit on the left. Frame 5 is binary 101, so cells 0
    // and 2 are bright and the rest dark. Six bits reach 63, enough for 60 frames.
    const int bit = x * kCodeBits / kClipWidth;
    return (frame >> bit) & 1 ? 220 : 30;
  }
  // The bar moves 5 pixels a frame. In the last frame, 59, it starts at 295 and ends at 318, so it
  // never wraps within the clip and no two frames share a position.
  const int bar = frame * 5 % (kClipWidth - 24);
  if (x >= bar && x < bar + 24) return 220;
  return static_cast<uint8_t>(60 + (y * 60 / 200));  // a soft gradient behind
}

// Grey of a studio-range luma once shown as RGB.
int ShownGrey(int luma) { return std::clamp(static_cast<int>(std::lround((luma - 16) * 255.0 / 219.0)), 0, 255); }

void WriteClip(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  // The stated 10 frames a second must agree with the rate the test gives its camera.
  out << "YUV4MPEG2 W" << kClipWidth << " H" << kClipHeight << " F10:1 Ip A1:1 C420jpeg\n";
  std::vector<char> luma(static_cast<size_t>(kClipWidth) * kClipHeight);
  // Both chroma planes in one block, 160 x 120 x 2 = 38400 bytes. The value 128 means no colour,
  // which is why comparing the green channel alone is enough later.
  const std::string chroma(static_cast<size_t>(kClipWidth / 2) * (kClipHeight / 2) * 2, static_cast<char>(128));
  for (int f = 0; f < kClipFrames; ++f) {
    for (int y = 0; y < kClipHeight; ++y) {
      for (int x = 0; x < kClipWidth; ++x) luma[static_cast<size_t>(y) * kClipWidth + x] = static_cast<char>(ClipLuma(f, x, y));
    }
    out << "FRAME\n";
    out.write(luma.data(), static_cast<long>(luma.size()));
    out.write(chroma.data(), static_cast<long>(chroma.size()));
  }
}

// The frame number a shown picture spells, read in the middle of each cell.
int ClipFrameOf(const qor::gdi::Surface& s) {
  int frame = 0;
  for (int bit = 0; bit < kCodeBits; ++bit) {
    // The middle of each cell, away from edges that coding blurs: at width 320, bit 0 is read at x
    // = 26 and bit 5 at x = 293.
    const int x = (2 * bit + 1) * s.width / (2 * kCodeBits);
    // Row 220 of 240 is the middle of the code strip, scaled to the height of the surface.
    const int g = Channel(At(s, x, s.height * 220 / kClipHeight), 8);
    // Luma 30 shows as grey 16 and luma 220 as 238, so 128 lies far from both and coding noise
    // does not flip a bit.
    frame |= g > 128 ? 1 << bit : 0;
  }
  return frame;
}

// Peak signal to noise ratio of a shown picture against a frame of the clip,
// on the green channel (the clip is grey).
double ClipPsnr(const qor::gdi::Surface& s, int frame) {
  double sum = 0;
  for (int y = 0; y < kClipHeight; ++y) {
    for (int x = 0; x < kClipWidth; ++x) {
      // Pixels are read at the clip's own coordinates, so the surface must be exactly 320 x 240.
      // The caller checks that first.
      const double d = Channel(At(s, x, y), 8) - ShownGrey(ClipLuma(frame, x, y));
      sum += d * d;
    }
  }
  const double mse = sum / (kClipWidth * kClipHeight);
  // An exact match would divide by zero and is given 99 instead. For scale, a mean squared error
  // of 65, about 8 grey levels, gives 30 dB.
  return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(VideoChannels, SendCodecPolicyWritesItsValuesIntoTheRecord) {
  const int ch = Channel();
  struct Case {
    int width, height;
    int outWidth, outHeight;
    unsigned start, minimum, maximum;
  };
  // Sides are rounded up to a multiple of 8: 321 x 241 becomes 328 x 248, and 1366 becomes 1368.
  // The three rates stand in the order start, minimum, maximum.
  const Case cases[] = {
      {321, 241, 328, 248, 300, 200, 400},       {640, 480, 640, 480, 500, 350, 650},
      {1280, 720, 1280, 720, 1100, 950, 1250},  {1920, 1080, 1920, 1080, 1700, 1550, 1800},
      {1366, 768, 1368, 768, 1100, 950, 1250},  {160, 120, 160, 120, 200, 80, 300},
      {2560, 1440, 2560, 1440, 1800, 1700, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    QuvMediaVideoCodec codec{};
    codec.codecType = 2;
    std::strcpy(codec.plName, "H264");
    codec.plType = 96;
    codec.width = static_cast<uint16_t>(c.width);
    codec.height = static_cast<uint16_t>(c.height);
    codec.maxFramerate = 30;
    ASSERT_EQ(0, QuvMedia_set_send_codec_video(ch, &codec));
    QuvMediaVideoCodec engine{};
    ASSERT_EQ(0, QuvMedia_get_send_codec_video(ch, &engine));
    // The caller's record and the one read back from the engine must agree: 30 frames a second
    // asked become 15, and type 2 becomes 4.
    for (const QuvMediaVideoCodec* r : {&codec, &engine}) {
      EXPECT_EQ(c.outWidth, r->width);
      EXPECT_EQ(c.outHeight, r->height);
      EXPECT_EQ(c.start, r->startBitrate);
      EXPECT_EQ(c.minimum, r->minBitrate);
      EXPECT_EQ(c.maximum, r->maxBitrate);
      EXPECT_EQ(15, r->maxFramerate);
      EXPECT_EQ(4, r->codecType);
      EXPECT_TRUE(r->fixedConfiguration);
    }
  }
  // A zero side: -997 with the forced values already in the record, before
  // the engine is even looked at.
  QuvMediaVideoCodec zero{};
  zero.width = 0;
  zero.height = 480;
  zero.maxFramerate = 30;
  // A start rate of 9 and the 30 frames above differ from the values expected below, so a record
  // left untouched would fail.
  zero.startBitrate = 9;
  for (bool engine : {true, false}) {
    if (!engine) QuvMedia_uninit_video();
    EXPECT_EQ(-997, QuvMedia_set_send_codec_video(ch, &zero));
    EXPECT_EQ(15, zero.maxFramerate);
    EXPECT_EQ(300u, zero.startBitrate);
    EXPECT_EQ(400u, zero.maxBitrate);
    EXPECT_EQ(300u, zero.minBitrate);
    EXPECT_TRUE(zero.fixedConfiguration);
  }
}

TEST_F(VideoChannels, H264FromACameraIsPaintedByTheOtherChannel) {
  // Type 2 is sent as type 4, under the payload type of the caller's record.
  ExpectLoopback(2, 96);
}

// Type 0 goes out under payload type 120, which the receiver has to report back.
TEST_F(VideoChannels, Vp8FromACameraIsPaintedByTheOtherChannel) { ExpectLoopback(0, 120); }

TEST_F(VideoChannels, KeyFrameRequestAndPliBringAnIdr) {
  Peer listener, rtcp;
  uint16_t ownRtcp = 0;
  const int a = Sender(2, 320, 240, listener.port(), rtcp.port(), &ownRtcp);
  // Lets the stream's opening key frame go by, so that a later one can be put down to the request.
  ASSERT_TRUE(WaitFor([&] { return listener.Count(IsRtp) > 20; }));
  // The IDR arrives within the first frames sent after the request, after
  // an SPS and a PPS of its own.
  auto expectIdrAfter = [&](size_t from) {
    ASSERT_TRUE(WaitFor([&] {
      const auto packets = listener.Packets();
      std::set<uint32_t> stamps;
      for (size_t i = from; i < packets.size(); ++i) {
        if (IsRtp(packets[i])) stamps.insert(Timestamp(packets[i]));
      }
      // A third timestamp means the first two frames after the mark have been sent, and those are
      // the ones the check below allows.
      return stamps.size() >= 3;
    }));
    // Fetched anew, yet the index still fits: the peer only appends to its list as long as nobody
    // calls Clear.
    const auto packets = listener.Packets();
    std::vector<uint32_t> order;
    bool sps = false, pps = false, idr = false;
    for (size_t i = from; i < packets.size() && !idr; ++i) {
      if (!IsRtp(packets[i])) continue;
      // Collects the distinct frames seen up to the IDR. One ordinary frame already under way,
      // then the IDR's own, makes two, the most that is accepted.
      if (std::find(order.begin(), order.end(), Timestamp(packets[i])) == order.end()) {
        order.push_back(Timestamp(packets[i]));
      }
      for (int t : NalTypes(packets[i])) {
        if (t == 7) sps = true;
        // The flags enforce the order: a PPS counts only after an SPS, and an IDR only after both.
        if (t == 8) pps = sps;
        if (t == 5 && pps) idr = true;
      }
    }
    EXPECT_TRUE(idr);
    EXPECT_LE(order.size(), 2u) << "the IDR came frames after the request";
  };
  // Marked before the request goes out, so a quick answer cannot slip in ahead of the mark.
  size_t from = listener.Packets().size();
  ASSERT_EQ(0, QuvMedia_send_key_frame(a));
  expectIdrAfter(from);

  from = listener.Packets().size();
  rtcp.Send(ownRtcp, Pli(0x12345678u, 0xA0A0A0A0u));
  expectIdrAfter(from);
  EXPECT_EQ(-1, QuvMedia_send_key_frame(a + 100));
}

// Media runs from the sender through relay to the receiver, and the receiver's RTCP runs through
// feedback to the sender. The test can thus lose one packet, watch it being asked for, and see it
// come again.
TEST_F(VideoChannels, ALostPacketIsAskedForAndSentAgain) {
  Peer relay, feedback;
  uint16_t rtpB = 0, rtcpB = 0, rtcpA = 0;
  HWND window = Window(320, 240);
  const int b = Receiver(&rtpB, window, feedback.port(), &rtcpB);
  ASSERT_EQ(0, QuvMedia_set_NACK_status_video(b, true));
  // Drops, once, a packet from inside a frame some way into the stream.
  std::mutex lock;
  int seen = 0;
  // Wider than a sequence number so that -1 can mean nothing dropped yet. It and seen are guarded
  // by the lock because the drop function runs on the relay's thread.
  int dropped = -1;
  relay.ForwardTo(rtpB, [&](const Packet& p) {
    std::lock_guard<std::mutex> guard(lock);
    if (!IsRtp(p) || dropped >= 0) return false;
    // Skips the first 40 RTP packets and then waits for one without the marker. More packets of
    // the same frame follow it, so the receiver can see the gap.
    if (++seen > 40 && !Marker(p)) {
      dropped = p.seq();
      return true;
    }
    return false;
  });
  senderNack_ = true;
  // The relay's RTCP side is where the sender's RTCP goes: the feedback
  // comes to it from there.
  const int a = Sender(2, 640, 480, relay.port(), feedback.port(), &rtcpA);
  // Set only now because the sender's RTCP port is not known before Sender returns. What came
  // earlier was kept but not passed on.
  feedback.ForwardTo(rtcpA);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    return dropped >= 0;
  }));
  // Key frame requests from before this point, such as any at the start of the stream, are left
  // out of the PLI count below.
  const size_t feedbackBefore = feedback.Packets().size();
  const uint16_t lost = static_cast<uint16_t>(dropped);
  ASSERT_TRUE(WaitFor([&] {
    return feedback.Count([&](const Packet& p) { return Nacked(p).count(lost) == 1; }) >= 1;
  }));
  // The peer keeps a packet even when it does not forward it, so the dropped one counts once and
  // its retransmission makes two.
  ASSERT_TRUE(WaitFor([&] { return relay.Count([&](const Packet& p) { return IsRtp(p) && p.seq() == lost; }) >= 2; }));
  // The frame was completed by the retransmission: nothing was given up,
  // so no key frame was asked for, and the picture is whole.
  ASSERT_TRUE(WaitFor([&] { return ShowsPattern(window); }));
  const auto pli = [](const Packet& p) {
    return p.bytes.size() >= 12 && p.bytes[1] == 206 && (p.bytes[0] & 0x1F) == 1;
  };
  const auto answers = feedback.Packets();
  EXPECT_EQ(0, std::count_if(answers.begin() + static_cast<long>(feedbackBefore), answers.end(), pli));
  int width = 0, height = 0;
  const RgbPicture picture = RemotePicture(b, &width, &height);
  ASSERT_EQ(640, picture.width);
  EXPECT_EQ(PatternBars(), BarsOf([&](int x, int y) { return picture.At(x, y); }, 640, 480));
}

TEST_F(VideoChannels, MtuBoundsEveryDatagramAndRawSendsUseTheRtpSocket) {
  Peer listener, rtcp;
  const int a = Sender(2, 640, 480, listener.port(), rtcp.port(), nullptr, 600);
  ASSERT_TRUE(WaitFor([&] { return listener.Count(IsRtp) > 60; }));
  size_t largest = 0, fragments = 0;
  for (const Packet& p : listener.Packets()) {
    largest = std::max(largest, p.bytes.size());
    // Type 28 is an FU-A fragment. Finding some proves that frames really were split, so the size
    // bound was not met merely because the frames were small.
    fragments += IsRtp(p) && p.bytes.size() > 12 && (p.bytes[12] & 0x1F) == 28 ? 1 : 0;
  }
  EXPECT_LE(largest, 600u);
  EXPECT_GT(fragments, 0u);

  // The sender's RTP port as the network shows it, to be compared with the port the raw datagram
  // comes from.
  const uint16_t rtpA = listener.Packets().front().from;
  Peer raw;
  const char hello[] = "hello, peer";
  int sent = -1;
  // Eleven is the text without its closing zero byte.
  ASSERT_EQ(0, QuvMedia_sendUDPPacket(a, hello, 11, &sent, false, raw.port(), "127.0.0.1"));
  EXPECT_EQ(11, sent);
  ASSERT_TRUE(WaitFor([&] { return raw.Count([](const Packet&) { return true; }) == 1; }));
  EXPECT_EQ(std::vector<uint8_t>(hello, hello + 11), raw.Packets()[0].bytes);
  EXPECT_EQ(rtpA, raw.Packets()[0].from);
  EXPECT_NE(0, QuvMedia_set_MTU(a, 0));
  EXPECT_NE(0, QuvMedia_sendUDPPacket(a + 100, hello, 11, &sent, false, raw.port(), "127.0.0.1"));
}

TEST_F(VideoChannels, LocalWindowShowsTheCameraMirrored) {
  const int capture = Camera(320, 240);
  HWND window = Window(320, 240);
  ASSERT_EQ(0, QuvMedia_set_local_video_window(capture, window));
  // Red is the pattern's left bar; mirrored it shows on the right edge.
  ASSERT_TRUE(WaitFor([&] {
    qor::gdi::Surface s;
    return qor::gdi::ReadWindowSurface(window, &s) && s.width == 320 && Bar(At(s, 315, 120)) == 0;
  }));
  const qor::gdi::Surface s = WaitSurface(window);
  // The other edge must show the pattern's last bar, so the picture is mirrored and not just
  // filled with red.
  EXPECT_EQ(3, Bar(At(s, 5, 120)));
  EXPECT_EQ(0, QuvMedia_stop_render(-1, capture));
  EXPECT_EQ(-1, QuvMedia_set_local_video_window(capture + 40, window));
}

TEST_F(VideoChannels, ExportAnswersWithoutEnginesAndRenderers) {
  ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "t.log").c_str(), &HookLines::Hook, 19, 0));
  HookLines::Take();
  // Nothing renders for channel 7 or device 0x1099, so all four steps fail and are traced, yet the
  // answer is 0. The trace writes the device in decimal, 4249.
  EXPECT_EQ(0, QuvMedia_stop_render(7, 0x1099));
  const auto lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "failed to stop render for channelid 7"));
  EXPECT_EQ(1u, HookLines::Count(lines, "failed to remove renderer for channelid 7"));
  EXPECT_EQ(1u, HookLines::Count(lines, "failed to stop render for deviceid 4249"));
  EXPECT_EQ(1u, HookLines::Count(lines, "failed to remove renderer for deviceid 4249"));

  // Without engines the exports differ in what they answer, -998 or -99, and stop_render still
  // gives 0. A caller cannot rely on a single error value.
  QuvMedia_uninit_video();
  QuvMedia_uninit_audio();
  EXPECT_EQ(-998, QuvMedia_video_request_remote_ssrc(0, 5));
  EXPECT_EQ(-99, QuvMedia_set_frame_scale_type(0, 1));
  EXPECT_EQ(-998, QuvMedia_video_start_send(0));
  EXPECT_EQ(-998, QuvMedia_add_render(0, nullptr, 0));
  EXPECT_EQ(0, QuvMedia_stop_render(0, 0));
}

TEST_F(VideoChannels, ChannelKeepsItsTransportAndRtpSettings) {
  const int ch = Channel();
  // Remote-stream requests are for conference channels only: 0 without
  // asking anything; unknown channels are refused.
  EXPECT_EQ(0, QuvMedia_video_request_remote_ssrc(ch, 77));
  EXPECT_EQ(0, QuvMedia_video_cancel_remote_ssrc(ch));
  EXPECT_EQ(-1, QuvMedia_video_request_remote_ssrc(ch + 9, 77));

  // The engine's own interfaces, used to read back what the exported setters stored.
  quvmedia::Part<vantor_rtc::ViERTP_RTCP> rtp(quvmedia::Vie());
  quvmedia::Part<vantor_rtc::ViENetwork> network(quvmedia::Vie());
  quvmedia::Part<vantor_rtc::ViECodec> codec(quvmedia::Vie());
  bool nack = false, fec = false, hybrid = false;
  unsigned char red = 0, ulp = 0;
  ASSERT_EQ(0, QuvMedia_set_NACK_status_video(ch, true));
  ASSERT_EQ(0, QuvMedia_set_FEC_status_video(ch, true, 116, 117));
  ASSERT_EQ(0, rtp->GetProtection(ch, nack, fec, hybrid, red, ulp));
  // Turning FEC on leaves the NACK set just before it in place; the hybrid mode is a flag of its
  // own.
  EXPECT_TRUE(nack && fec && !hybrid);
  EXPECT_EQ(116, red);
  EXPECT_EQ(117, ulp);
  ASSERT_EQ(0, QuvMedia_set_HybridNACKFEC_status_video(ch, true, 100, 101));
  ASSERT_EQ(0, rtp->GetProtection(ch, nack, fec, hybrid, red, ulp));
  EXPECT_TRUE(hybrid);
  EXPECT_EQ(100, red);
  ASSERT_EQ(0, QuvMedia_set_RTCP_status_video(ch, 2));
  // Starts from a mode other than the expected one, so the read below must really have filled it
  // in.
  vantor_rtc::ViERTCPMode mode = vantor_rtc::kRtcpNone;
  ASSERT_EQ(0, rtp->GetRTCPStatus(ch, mode));
  EXPECT_EQ(vantor_rtc::kRtcpNonCompound_RFC5506, mode);
  EXPECT_EQ(0, QuvMedia_set_video_rtp_keepalive(ch, true, 1, 120));

  ASSERT_EQ(0, QuvMedia_video_set_mix_mediastream(ch, true, 42, true));
  bool mix = false, audio = false;
  int stream = 0;
  ASSERT_EQ(0, network->GetMixMediaStream(ch, mix, stream, audio));
  EXPECT_TRUE(mix && audio);
  EXPECT_EQ(42, stream);
  EXPECT_EQ(0, QuvMedia_video_IsIPv6Enabled(ch));
  ASSERT_EQ(0, QuvMedia_video_EnableIPV6(ch));
  EXPECT_EQ(1, QuvMedia_video_IsIPv6Enabled(ch));

  EXPECT_EQ(0, QuvMedia_set_frame_scale_type(ch, 2));
  int scale = 0;
  ASSERT_EQ(0, codec->GetFrameScaleType(ch, scale));
  EXPECT_EQ(2, scale);
  EXPECT_EQ(0, QuvMedia_set_video_qm_mode(ch, 1));
  EXPECT_EQ(0, QuvMedia_set_gcc_bitrate(300000, 500000, 800000));

  EXPECT_EQ(3, QuvMedia_num_of_supported_codecs_video());
  QuvMediaVideoCodec receive{};
  receive.codecType = 2;
  std::strcpy(receive.plName, "H264");
  receive.plType = 100;
  receive.width = 640;
  receive.height = 480;
  receive.maxFramerate = 15;
  ASSERT_EQ(0, QuvMedia_set_receive_codec_video(ch, &receive));
  // The type alone changes from the record accepted just above, so the refusal must be due to it.
  receive.codecType = 9;
  EXPECT_NE(0, QuvMedia_set_receive_codec_video(ch, &receive));

  // Unknown channels are refused.
  for (int bad : {ch + 100, -1}) {
    EXPECT_EQ(-1, QuvMedia_set_NACK_status_video(bad, true));
    EXPECT_EQ(-1, QuvMedia_video_start_receive(bad));
    EXPECT_EQ(-1, QuvMedia_video_set_local_receiver(bad, FreePort(), 0, false));
  }
  // Sending needs a destination; receiving a local receiver.
  EXPECT_EQ(-1, QuvMedia_video_start_send(ch));
  EXPECT_EQ(-1, QuvMedia_video_start_receive(ch));
  // The call takes a pointer, so it gets a copy and ch still holds the old id for the check after
  // it.
  int deleted = ch;
  EXPECT_EQ(0, QuvMedia_delete_channel(&deleted, true));
  EXPECT_EQ(-1, QuvMedia_set_NACK_status_video(ch, true));
}

TEST_F(VideoChannels, ConferenceFlagIsKeptAndItsPasswordNeverTraced) {
  const std::string log = dir_ / "trace.log";
  ASSERT_EQ(0, QuvMedia_set_trace(log.c_str(), &HookLines::Hook, 19, 0));
  HookLines::Take();
  const int ch = Channel();
  // A text that occurs nowhere else, so finding it in any trace line can only come from the
  // password argument.
  const char* marker = "pw-MARKER-93c1";
  ASSERT_EQ(0, QuvMedia_setVideoConferenceFlag(ch, "user-7", "member-9", "conf-123", marker, 0x5000, "127.0.0.1"));
  quvmedia::Part<vantor_rtc::ViENetwork> network(quvmedia::Vie());
  vantor_rtc::ViEConferenceFlag flag;
  ASSERT_EQ(0, network->GetVideoConferenceFlag(ch, flag));
  EXPECT_STREQ("user-7", flag.selfUserId);
  EXPECT_STREQ("member-9", flag.memberAccount);
  EXPECT_STREQ("conf-123", flag.conferenceNo);
  EXPECT_STREQ(marker, flag.password);
  EXPECT_EQ(0x5000, flag.serverPortNetworkOrder);
  EXPECT_STREQ("127.0.0.1", flag.serverIp);
  // 0 whatever the engine answered.
  EXPECT_EQ(0, QuvMedia_setVideoConferenceFlag(ch + 100, "a", "b", "c", marker, 1, "127.0.0.1"));

  const auto lines = HookLines::Take();
  // One masked line for each of the two calls, the refused one included.
  EXPECT_GE(HookLines::Count(lines, "password:***"), 2u);
  EXPECT_EQ(0u, HookLines::Count(lines, "MARKER"));
  QuvMedia_un_trace();
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Shows that the file did record the call; without this, an empty log would pass the check that
  // follows.
  EXPECT_NE(std::string::npos, text.str().find("setVideoConferenceFlag"));
  EXPECT_EQ(std::string::npos, text.str().find("MARKER"));
}

// What renderers told of their frame sizes, in order.
std::mutex g_renderSizesLock;
// The callback is a plain function with no argument for context, so its results have to be kept in
// globals.
std::vector<std::string> g_renderSizes;

void OnRenderSize(int width, int height, int channel) {
  std::lock_guard<std::mutex> guard(g_renderSizesLock);
  g_renderSizes.push_back(std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(channel));
}

std::vector<std::string> RenderSizes() {
  std::lock_guard<std::mutex> guard(g_renderSizesLock);
  return g_renderSizes;
}

TEST_F(VideoChannels, TheRendererTellsEachNewFrameSizeOnce) {
  {
    std::lock_guard<std::mutex> guard(g_renderSizesLock);
    // Globals outlive a test, so sizes told during an earlier run in the same process are removed
    // first.
    g_renderSizes.clear();
  }
  Peer feedback;
  uint16_t rtpB = 0;
  HWND window = Window(320, 240);
  int b = Receiver(&rtpB, nullptr, feedback.port());
  ASSERT_EQ(0, QuvMedia_add_render_ex(b, window, 0, &OnRenderSize));
  int a = Sender(0, 320, 240, rtpB, feedback.port());
  ASSERT_TRUE(WaitFor([&] { return WaitSurface(window).draws > 5; }));
  const std::string channel = " " + std::to_string(b);
  EXPECT_EQ(std::vector<std::string>{"320x240" + channel}, RenderSizes());
  // The sender's encoder turns to a smaller size: told once more.
  SendCodec(a, 0, 160, 120);
  ASSERT_TRUE(WaitFor([&] { return RenderSizes().size() >= 2; }));
  const uint64_t draws = WaitSurface(window).draws;
  // Five more pictures at the new size must not bring another report.
  ASSERT_TRUE(WaitFor([&] { return WaitSurface(window).draws > draws + 5; }));
  EXPECT_EQ((std::vector<std::string>{"320x240" + channel, "160x120" + channel}), RenderSizes());
  EXPECT_EQ(0, QuvMedia_video_stop_send(a));
  EXPECT_EQ(0, QuvMedia_delete_channel(&a, true));
  EXPECT_EQ(0, QuvMedia_delete_channel(&b, true));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture_));
  EXPECT_EQ(0, QuvMedia_release_capture_device(capture_));
  // Without a renderer there is nothing to tell.
  EXPECT_NE(0, QuvMedia_add_render_ex(b, window, 0, &OnRenderSize));
}

TEST_F(VideoChannels, StartingAndStoppingWhileFramesFlowThenDeleting) {
  Peer feedback;
  uint16_t rtpB = 0;
  HWND window = Window(320, 240);
  int b = Receiver(&rtpB, window, feedback.port());
  int a = Sender(2, 320, 240, rtpB, feedback.port());
  ASSERT_TRUE(WaitFor([&] { return ShowsPattern(window); }));
  for (int round = 0; round < 3; ++round) {
    // Counted before the stop, so the wait below needs pictures drawn after it.
    uint64_t draws = WaitSurface(window).draws;
    EXPECT_EQ(0, QuvMedia_video_stop_send(a));
    EXPECT_EQ(0, QuvMedia_video_stop_receive(b));
    EXPECT_EQ(0, QuvMedia_video_start_receive(b));
    EXPECT_EQ(0, QuvMedia_video_start_send(a));
    // Pictures come again after each restart.
    ASSERT_TRUE(WaitFor([&] { return WaitSurface(window).draws > draws + 3; }));
  }
  EXPECT_EQ(0, QuvMedia_delete_channel(&a, true));
  EXPECT_EQ(0, QuvMedia_delete_channel(&b, true));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture_));
  EXPECT_EQ(0, QuvMedia_release_capture_device(capture_));
}

// Forty decoded pictures in a row are the clip's frames one after another,
// each like its source (PSNR above 30 dB, where a neighbouring frame scores
// below 20): a frozen picture, one painted on this side or frames out of
// order cannot pass. The frame number must advance with the window's draw
// count, so a picture the poll missed (two drawn between two looks) still
// counts in order; a skipped frame starts the count again, and a frame
// shown twice or one older than the last fails.
TEST_F(VideoChannels, FortyDecodedFramesOfAMovingSourceFollowItInOrder) {
  const std::string clip = dir_ / "moving.y4m";
  WriteClip(clip);
  devices::Camera camera;
  camera.name = "Clip";
  camera.uniqueId = "cam-clip";
  camera.modes = {{kClipWidth, kClipHeight, 10}};
  camera.y4mFile = clip;
  devices::SetCameras({camera});
  // Sender opens its camera through these two fields, so they must be changed before it is called.
  // Ten frames a second is the clip's own rate.
  cameraId_ = camera.uniqueId;
  cameraFps_ = 10;
  constexpr double kMinPsnr = 30;
  for (int type : {2, 0}) {
    SCOPED_TRACE(type == 2 ? "H.264" : "VP8");
    Peer feedback;
    uint16_t rtpB = 0;
    HWND window = Window(kClipWidth, kClipHeight);
    int b = Receiver(&rtpB, window, feedback.port());
    int a = Sender(type, kClipWidth, kClipHeight, rtpB, feedback.port());
    uint64_t lastDraws = 0;
    int lastFrame = -1, run = 0, seen = 0;
    double worst = 99, neighbour = 0;
    const bool done = WaitFor([&] {
      qor::gdi::Surface s;
      // An unchanged draw count means the same picture as at the last look, which must not be
      // counted twice.
      if (!qor::gdi::ReadWindowSurface(window, &s) || s.draws == lastDraws) return false;
      if (s.width != kClipWidth || s.height != kClipHeight) return false;
      const int frame = ClipFrameOf(s);
      // Scored against the frame the picture itself claims to be, so a misread number shows up as
      // a low score.
      const double psnr = ClipPsnr(s, frame);
      EXPECT_GT(psnr, kMinPsnr) << "frame " << frame;
      // Counted round the end of the clip: 59 followed by 1 is (1 - 59 + 60) % 60 = 2. The first
      // picture has no predecessor and is given 1.
      const int step = lastFrame < 0 ? 1 : (frame - lastFrame + kClipFrames) % kClipFrames;
      const uint64_t drawn = s.draws - lastDraws;
      // With 30 or more draws between two looks, a step forward can no longer be told from a step
      // back, so order is judged only below that. A step of 0 is a repeated frame, and one of 30
      // or more an older frame.
      if (drawn < kClipFrames / 2) {
        EXPECT_TRUE(step > 0 && step < kClipFrames / 2) << lastFrame << " then " << frame;
      }
      const bool inStep = lastFrame >= 0 && static_cast<uint64_t>(step) == drawn;
      // Frame 12 then 14 with two draws between adds 2 to the run. With just one draw a frame was
      // skipped, and the run starts again at 1.
      run = inStep ? run + static_cast<int>(drawn) : 1;
      ++seen;
      worst = std::min(worst, psnr);
      // The best score any picture reaches against the following frame. It must stay below 20,
      // which shows that the 30 dB bound can tell neighbours apart.
      neighbour = std::max(neighbour, ClipPsnr(s, (frame + 1) % kClipFrames));
      lastDraws = s.draws;
      lastFrame = frame;
      // A failure ends the wait at once rather than letting it run to its limit; the check after
      // it then stops the test.
      return run >= 40 || ::testing::Test::HasFailure();
    });
    ASSERT_TRUE(done);
    ASSERT_FALSE(::testing::Test::HasFailure());
    EXPECT_LT(neighbour, 20);
    std::printf("%s: 40 frames in order, %d pictures compared, lowest PSNR %.1f dB, best against the next frame "
                "%.1f dB\n",
                type == 2 ? "H.264" : "VP8", seen, worst, neighbour);
    EXPECT_EQ(0, QuvMedia_video_stop_send(a));
    EXPECT_EQ(0, QuvMedia_delete_channel(&a, true));
    EXPECT_EQ(0, QuvMedia_delete_channel(&b, true));
    EXPECT_EQ(0, QuvMedia_stop_capture(capture_));
    EXPECT_EQ(0, QuvMedia_release_capture_device(capture_));
  }
}

}  // namespace
