#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
}

#include "GdiGrab.h"
#include "PusherSupport.h"
#include "TestWindow.h"
#include "devices/AudioStreams.h"
#include "devices/VirtualDevices.h"
#include "qortest_xvfb.h"

// Last: Xlib's macros.
#include <X11/Xlib.h>

namespace nlp = nimboLivePusher;
using pushertest::LogCapture;
using pushertest::TestWindow;

namespace {

struct Input {
  Input(const AVInputFormat* fmt, const std::string& url, std::map<std::string, std::string> options = {},
        AVIOInterruptCB interrupt = {nullptr, nullptr}) {
    ctx = avformat_alloc_context();
    ctx->interrupt_callback = interrupt;
    AVDictionary* opts = nullptr;
    for (const auto& [k, v] : options) av_dict_set(&opts, k.c_str(), v.c_str(), 0);
    result = avformat_open_input(&ctx, url.c_str(), fmt, &opts);
    av_dict_free(&opts);
  }
  ~Input() { avformat_close_input(&ctx); }
  AVFormatContext* ctx = nullptr;
  int result;
};

int32_t Le32(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

// The picture of one BMP packet through FFmpeg's own decoder, as RGB rows.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<int, 3> At(int x, int y) const {
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

Picture DecodeBmp(AVPacket* pkt) {
  Picture pic;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_open2(dec, codec, nullptr);
  AVFrame* f = av_frame_alloc();
  if (avcodec_send_packet(dec, pkt) == 0 && avcodec_receive_frame(dec, f) == 0) {
    pic.width = f->width;
    pic.height = f->height;
    pic.rgb.resize(static_cast<size_t>(f->width) * f->height * 3);
    // BGR0/BGRA rows.
    for (int y = 0; y < f->height; ++y) {
      for (int x = 0; x < f->width; ++x) {
        const uint8_t* s = f->data[0] + y * f->linesize[0] + x * 4;
        uint8_t* d = pic.rgb.data() + (static_cast<size_t>(y) * f->width + x) * 3;
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    }
  }
  av_frame_free(&f);
  avcodec_free_context(&dec);
  return pic;
}

bool Red(std::array<int, 3> c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; }
bool Blue(std::array<int, 3> c) { return c[0] < 60 && c[1] < 60 && c[2] > 200; }
bool Green(std::array<int, 3> c) { return c[0] < 60 && c[1] > 200 && c[2] < 60; }
bool Black(std::array<int, 3> c) { return c[0] < 20 && c[1] < 20 && c[2] < 20; }

class GdiGrab : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    pushertest::HoldXServer();
  }
};

// "desktop", and "desktop=<window>" without scaling (the window is then
// ignored), give the whole screen.
TEST_F(GdiGrab, DesktopGivesTopDownBmpPacketsOfTheScreen) {
  TestWindow window(200, 100, 400, 200);
  ASSERT_TRUE(window.ok());
  for (const std::string url : {std::string("desktop"), "desktop=" + std::to_string(window.id())}) {
    SCOPED_TRACE(url);
    Input in(nlp::GdiGrabInputFormat(), url, {{"framerate", "10"}});
    ASSERT_EQ(in.result, 0);
    EXPECT_EQ(in.ctx->streams[0]->codecpar->codec_id, AV_CODEC_ID_BMP);
    EXPECT_EQ(in.ctx->streams[0]->time_base.den, 1000000);
    AVPacket* pkt = av_packet_alloc();
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    EXPECT_EQ(pkt->size, 54 + 1920 * 4 * 1080);
    EXPECT_EQ(pkt->data[0], 'B');
    EXPECT_EQ(pkt->data[1], 'M');
    EXPECT_EQ(Le32(pkt->data + 18), 1920);
    EXPECT_EQ(Le32(pkt->data + 22), -1080);
    Picture pic = DecodeBmp(pkt);
    ASSERT_EQ(pic.width, 1920);
    EXPECT_TRUE(Green(pic.At(400, 110)));
    EXPECT_TRUE(Red(pic.At(250, 250)));
    EXPECT_TRUE(Blue(pic.At(550, 250)));
    av_packet_free(&pkt);
  }
}

TEST_F(GdiGrab, TargetsAndTheirMessages) {
  TestWindow window(10, 10, 200, 100);
  ASSERT_TRUE(window.ok());
  const std::string id = std::to_string(window.id());
  struct Case {
    std::string url;
    std::map<std::string, std::string> options;
    bool opens;
    std::string message;
  };
  const Case cases[] = {
      {"winid=0", {}, false, "Can't find window '0', aborting.\n"},
      {"desktop=0", {}, false, "Can't find window '0', aborting.\n"},
      {"title=no such window", {}, false, "Can't find window 'no such window', aborting.\n"},
      {"title=pusher test window", {}, true, "Found window pusher test window, capturing 200x100x32 at (0,0)\n"},
      {"screen", {}, false, "Please use \"desktop\" or \"title=<windowname>\" to specify your target.\n"},
      {"winid=" + id, {{"video_size", "100x80"}, {"offset_x", "150"}}, false,
       "Capture area (150,0),(250,80) extends outside window area (0,0),(200,100)"},
      {"winid=" + id, {{"show_region", "1"}}, true, "Can't show region when grabbing a window.\n"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.url);
    LogCapture log;
    Input in(nlp::GdiGrabInputFormat(), tc.url, tc.options);
    EXPECT_EQ(in.result == 0, tc.opens) << in.result;
    if (!tc.opens) {
      EXPECT_EQ(in.result, AVERROR(EIO));
    }
    EXPECT_NE(log.Text().find(tc.message), std::string::npos) << log.Text();
  }

  // A title outside Latin-1, as _NET_WM_NAME holds it in UTF-8.
  const std::string title = "课堂 – Übung";
  window.SetUtf8Title(title);
  LogCapture log;
  Input in(nlp::GdiGrabInputFormat(), "title=" + title, {});
  EXPECT_EQ(in.result, 0);
  EXPECT_NE(log.Text().find("Found window " + title + ", capturing 200x100x32"), std::string::npos) << log.Text();
}

// Under a reparenting window manager the root's children are frames
// without titles; "title=" finds the client inside one and grabs it alone.
TEST_F(GdiGrab, TitleFindsAClientInsideAWindowManagerFrame) {
  TestWindow window(30, 40, 200, 100);
  ASSERT_TRUE(window.ok());
  window.PutInFrame();
  LogCapture log;
  Input in(nlp::GdiGrabInputFormat(), "title=pusher test window", {{"framerate", "10"}});
  ASSERT_EQ(in.result, 0) << log.Text();
  EXPECT_NE(log.Text().find("Found window pusher test window, capturing 200x100x32 at (0,0)\n"), std::string::npos)
      << log.Text();
  AVPacket* pkt = av_packet_alloc();
  ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
  Picture pic = DecodeBmp(pkt);
  ASSERT_EQ(pic.width, 200);
  ASSERT_EQ(pic.height, 100);
  EXPECT_TRUE(Green(pic.At(100, 2)));
  EXPECT_TRUE(Red(pic.At(2, 97)));
  EXPECT_TRUE(Blue(pic.At(197, 97)));
  av_packet_free(&pkt);
}

TEST_F(GdiGrab, ScalingModeGivesFixedBottomUpFrames) {
  TestWindow window(100, 100, 640, 480);
  Input in(nlp::GdiGrabInputFormat(), "winid=" + std::to_string(window.id()),
           {{"framerate", "10"}, {"enable_scale", "1"}, {"scale_width", "1280"}, {"scale_height", "720"}});
  ASSERT_EQ(in.result, 0);
  AVPacket* pkt = av_packet_alloc();
  ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
  EXPECT_EQ(pkt->size, 54 + 1280 * 4 * 720);
  EXPECT_EQ(Le32(pkt->data + 18), 1280);
  EXPECT_EQ(Le32(pkt->data + 22), 720);
  // Bottom-up: the packet's last row is the window's top (green).
  const uint8_t* last = pkt->data + 54 + static_cast<size_t>(719) * 1280 * 4;
  EXPECT_GT(last[640 * 4 + 1], 200);
  EXPECT_LT(last[640 * 4 + 2], 60);
  Picture pic = DecodeBmp(pkt);
  EXPECT_TRUE(Green(pic.At(640, 20)));
  EXPECT_TRUE(Red(pic.At(300, 500)));
  EXPECT_TRUE(Blue(pic.At(1000, 500)));
  av_packet_unref(pkt);
  // Resized: still the whole window, scaled to the same size.
  window.Resize(800, 600);
  ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
  EXPECT_EQ(pkt->size, 54 + 1280 * 4 * 720);
  pic = DecodeBmp(pkt);
  EXPECT_TRUE(Green(pic.At(640, 20)));
  EXPECT_TRUE(Red(pic.At(300, 500)));
  EXPECT_TRUE(Blue(pic.At(1000, 500)));
  EXPECT_TRUE(Blue(pic.At(700, 500)));  // the middle, not a crop of the old size
  av_packet_free(&pkt);
}

TEST_F(GdiGrab, DesktopWindowFollowsTheWindowAndBlackensWhatIsOffScreen) {
  TestWindow window(100, 100, 640, 480);
  LogCapture log;
  Input in(nlp::GdiGrabInputFormat(), "desktop=" + std::to_string(window.id()),
           {{"framerate", "10"}, {"enable_scale", "1"}, {"scale_width", "1280"}, {"scale_height", "720"}});
  ASSERT_EQ(in.result, 0);
  AVPacket* pkt = av_packet_alloc();
  ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
  Picture pic = DecodeBmp(pkt);
  EXPECT_TRUE(Red(pic.At(300, 500)));
  EXPECT_TRUE(Blue(pic.At(1000, 500)));
  av_packet_unref(pkt);
  EXPECT_NE(log.Text().find("create new dest hdc session!"), std::string::npos);

  // Half off the right edge: the missing half is black.
  window.Move(1920 - 320, 300);
  ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
  pic = DecodeBmp(pkt);
  EXPECT_TRUE(Red(pic.At(300, 500)));
  EXPECT_TRUE(Black(pic.At(1000, 500)));
  av_packet_free(&pkt);
}

// Frames come from reused memory: a packet the reader still holds keeps
// its picture while later frames are taken.
TEST_F(GdiGrab, AHeldPacketKeepsItsPictureWhileLaterFramesAreTaken) {
  TestWindow window(100, 100, 640, 480);
  Input in(nlp::GdiGrabInputFormat(), "desktop",
           {{"framerate", "10"}, {"enable_scale", "1"}, {"scale_width", "960"}, {"scale_height", "540"}});
  ASSERT_EQ(in.result, 0);
  AVPacket* held = av_packet_alloc();
  ASSERT_GE(av_read_frame(in.ctx, held), 0);
  const std::vector<uint8_t> first(held->data, held->data + held->size);
  window.Move(1000, 500);
  AVPacket* pkt = av_packet_alloc();
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    av_packet_unref(pkt);
  }
  EXPECT_TRUE(std::equal(first.begin(), first.end(), held->data, held->data + held->size));
  ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
  EXPECT_FALSE(std::equal(first.begin(), first.end(), pkt->data, pkt->data + pkt->size));  // the window moved
  av_packet_free(&pkt);
  av_packet_free(&held);
}

// The X server going away under a capture that follows a window: the
// next read fails with an I/O error and the process goes on (Xlib alone
// would end it).
TEST(GdiGrabLoss, TheServerGoingAwayFailsTheReadAndTheProcessLives) {
  auto server = std::make_unique<qortest::XvfbServer>("640x480x24");
  ASSERT_FALSE(server->display().empty());
  const char* before = std::getenv("DISPLAY");
  const std::string previous = before != nullptr ? before : "";
  setenv("DISPLAY", server->display().c_str(), 1);
  Display* d = XOpenDisplay(server->display().c_str());
  ASSERT_NE(nullptr, d);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0xFF0000;
  const Window w = XCreateWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, w);
  XSync(d, False);
  {
    Input in(nlp::GdiGrabInputFormat(), "desktop=" + std::to_string(w),
             {{"framerate", "10"}, {"enable_scale", "1"}, {"scale_width", "320"}, {"scale_height", "240"}});
    // DISPLAY names another server by the first read: the grab opens on the
    // capture's own display all the same.
    setenv("DISPLAY", ":65535", 1);
    ASSERT_EQ(in.result, 0);
    AVPacket* pkt = av_packet_alloc();
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    av_packet_unref(pkt);
    if (previous.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", previous.c_str(), 1);
    }
    // The test's own connection goes first: only the capture's is left.
    XCloseDisplay(d);
    server.reset();
    EXPECT_EQ(AVERROR(EIO), av_read_frame(in.ctx, pkt));
    av_packet_free(&pkt);
  }
}

TEST_F(GdiGrab, PacesToTheFrameRate) {
  // The n-th packet is taken no earlier than n intervals after the open,
  // however late a read comes: slots are never made up in a burst.
  const int64_t opened = av_gettime();
  Input in(nlp::GdiGrabInputFormat(), "desktop", {{"framerate", "10"}});
  ASSERT_EQ(in.result, 0);
  AVPacket* pkt = av_packet_alloc();
  for (int n = 1; n <= 5; ++n) {
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    EXPECT_GE(pkt->pts - opened, n * 100000) << n;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
}

std::atomic<int64_t> g_fakeNow{0};

TEST_F(GdiGrab, ALateReadSkipsASlotInsteadOfABurst) {
  g_fakeNow = 1000000000;
  nlp::SetGdiGrabClockForTest([] { return g_fakeNow.load(); }, [](int64_t us) { g_fakeNow += us; });
  const int64_t opened = g_fakeNow.load();
  Input in(nlp::GdiGrabInputFormat(), "desktop", {{"framerate", "10"}});
  ASSERT_EQ(in.result, 0);
  AVPacket* pkt = av_packet_alloc();
  std::vector<int64_t> pts;
  for (int n = 0; n < 4; ++n) {
    if (n == 1) g_fakeNow += 250000;  // this read comes 250 ms late
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    pts.push_back(pkt->pts - opened);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  nlp::SetGdiGrabClockForTest(nullptr, nullptr);
  // 100 ms; the late one at once (350); then the slot after the skipped
  // one (400, not 300 at once), and on at the frame rate.
  EXPECT_EQ((std::vector<int64_t>{100000, 350000, 400000, 500000}), pts);
}

class MmDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    devices::AudioDevice mic;
    mic.name = "Mic 44";
    mic.guid = "{mic-44}";
    mic.toneHz = 440;
    mic.sampleRate = 44100;
    mic.channels = 2;
    devices::AudioDevice mic48 = mic;
    mic48.name = "Mic 48";
    mic48.guid = "{mic-48}";
    mic48.sampleRate = 48000;
    mic48.channels = 1;
    devices::SetMicrophones({mic, mic48});
    devices::AudioDevice speaker = mic;
    speaker.name = "Speaker";
    speaker.guid = "{spk}";
    speaker.toneHz = 0;
    devices::SetSpeakers({speaker});
  }
  void TearDown() override {
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
};

// The time each read of the packet-size test stands at: packets carry the
// device clock at their read in 100 ns units.
std::atomic<int64_t> g_readAtUs{0};
int64_t ReadAtUs() { return g_readAtUs.load(); }

TEST_F(MmDevice, HundredMillisecondPacketsAtTheDevicesFormat) {
  nlp::SetMmDeviceClockForTest(ReadAtUs);
  struct Case {
    std::string url;
    int bytes;
  };
  for (const Case& tc : {Case{"{mic-44}", 4410 * 2 * 2}, Case{"Mic 48", 4800 * 1 * 2},
                         Case{"\xEF\xBB\xBFMic 48", 4800 * 2}, Case{"", 4410 * 2 * 2}}) {
    SCOPED_TRACE(tc.url);
    Input in(nlp::MmDeviceInputFormat(), tc.url, {{"is_input_device", "1"}});
    ASSERT_EQ(in.result, 0);
    EXPECT_EQ(in.ctx->streams[0]->codecpar->codec_id, AV_CODEC_ID_PCM_S16LE);
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i < 3; ++i) {
      g_readAtUs = 1000000 + i * 100000;
      ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
      EXPECT_EQ(pkt->size, tc.bytes);
      EXPECT_EQ(pkt->pts, (1000000 + i * 100000) * 10);
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  nlp::SetMmDeviceClockForTest(nullptr);
}

TEST_F(MmDevice, UnknownDevicesAndInterrupts) {
  {
    LogCapture log;
    Input in(nlp::MmDeviceInputFormat(), "x", {{"is_input_device", "1"}});
    EXPECT_EQ(in.result, -1);
    EXPECT_NE(log.Text().find("Failed to get device new_id (device_id = x)\n"), std::string::npos);
  }
  // The speaker list, not the microphones', without "is_input_device".
  Input speaker(nlp::MmDeviceInputFormat(), "Speaker");
  ASSERT_EQ(speaker.result, 0);
  // The device keeps the interrupt test it was opened with; reads that find
  // nothing queued end with the exit error without waiting for data.
  Input in(nlp::MmDeviceInputFormat(), "{mic-44}", {{"is_input_device", "1"}},
           AVIOInterruptCB{[](void*) { return 1; }, nullptr});
  ASSERT_EQ(in.result, 0);
  AVPacket* pkt = av_packet_alloc();
  int ret = 0;
  for (int i = 0; i < 50 && ret >= 0; ++i) {
    ret = av_read_frame(in.ctx, pkt);
    av_packet_unref(pkt);
  }
  EXPECT_EQ(ret, AVERROR_EXIT);
  av_packet_free(&pkt);
}

// Seconds of the packet's 16-bit samples as mono (channels averaged).
std::vector<int16_t> Mono(const AVPacket* pkt, int channels) {
  std::vector<int16_t> out(static_cast<size_t>(pkt->size) / 2 / channels);
  const auto* p = reinterpret_cast<const int16_t*>(pkt->data);
  for (size_t i = 0; i < out.size(); ++i) {
    int sum = 0;
    for (int c = 0; c < channels; ++c) sum += p[i * channels + c];
    out[i] = static_cast<int16_t>(sum / channels);
  }
  return out;
}

int Peak(const std::vector<int16_t>& v) {
  int peak = 0;
  for (int16_t s : v) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

TEST_F(MmDevice, LoopbackHearsWhatTheSpeakerPlaysAndSilenceOtherwise) {
  // The fixture's speaker: 44.1 kHz stereo, nothing playing.
  Input in(nlp::MmDeviceInputFormat(), "{spk}");
  ASSERT_EQ(in.result, 0);
  EXPECT_EQ(in.ctx->streams[0]->codecpar->sample_rate, 44100);
  EXPECT_EQ(in.ctx->streams[0]->codecpar->ch_layout.nb_channels, 2);
  AVPacket* pkt = av_packet_alloc();
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    EXPECT_EQ(pkt->size, 4410 * 2 * 2);
    EXPECT_EQ(0, Peak(Mono(pkt, 2))) << i;
    av_packet_unref(pkt);
  }
  // A 1 kHz tone played into the speaker (at 48 kHz mono, as an audio
  // module plays) comes back at 1 kHz.
  std::atomic<bool> stop{false};
  std::thread player([&] {
    devices::AudioDevice speaker = devices::Speakers()[0];
    devices::SpeakerStream stream(speaker, 48000, 1);
    std::vector<int16_t> tone(480);
    uint64_t n = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
      for (auto& s : tone) s = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(n++) / 48000));
      stream.Write(tone.data(), tone.size());
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  });
  int loud = 0;
  double hz = 0;
  for (int i = 0; i < 200 && loud < 3; ++i) {
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    const auto mono = Mono(pkt, 2);
    if (Peak(mono) > 8000) {
      // The median half period between sign changes: a player held up on
      // a loaded machine leaves silence in a packet, which a count of
      // changes per packet would read as a lower tone.
      std::vector<size_t> halves;
      size_t last = 0;
      for (size_t k = 1; k < mono.size(); ++k) {
        if ((mono[k - 1] < 0) == (mono[k] < 0)) continue;
        if (last != 0) halves.push_back(k - last);
        last = k;
      }
      if (!halves.empty()) {
        std::nth_element(halves.begin(), halves.begin() + static_cast<std::ptrdiff_t>(halves.size() / 2),
                         halves.end());
        hz = 44100.0 / (2.0 * static_cast<double>(halves[halves.size() / 2]));
        ++loud;
      }
    }
    av_packet_unref(pkt);
  }
  stop = true;
  player.join();
  EXPECT_EQ(loud, 3);
  EXPECT_NEAR(hz, 1000.0, 60.0);
  av_packet_free(&pkt);
}

TEST_F(MmDevice, EmptyPacketsWhenNothingComesAndTheEndWhenTheDeviceGoes) {
  devices::AudioDevice stalled;
  stalled.name = "Stalled";
  stalled.guid = "{stalled}";
  stalled.sampleRate = 48000;
  stalled.channels = 1;
  stalled.deliversNothing = true;
  devices::AudioDevice integer = stalled;
  integer.name = "Integer";
  integer.guid = "{integer}";
  integer.deliversNothing = false;
  integer.integerMixFormat = true;
  devices::AudioDevice mic = stalled;
  mic.name = "Leaving";
  mic.guid = "{leaving}";
  mic.deliversNothing = false;
  mic.toneHz = 440;
  devices::SetMicrophones({stalled, integer, mic});
  {
    // An integer mix format is refused.
    LogCapture log;
    Input in(nlp::MmDeviceInputFormat(), "Integer", {{"is_input_device", "1"}});
    EXPECT_EQ(in.result, -1);
    EXPECT_NE(log.Text().find("Failed toadjust_format_to16bits 0xffffffff\n"), std::string::npos) << log.Text();
  }
  nlp::SetMmDeviceWaitsForTest(100, 0);
  {
    // More than a second without data: a read returns an empty packet.
    Input in(nlp::MmDeviceInputFormat(), "{stalled}", {{"is_input_device", "1"}});
    ASSERT_EQ(in.result, 0);
    AVPacket* pkt = av_packet_alloc();
    const int64_t start = av_gettime_relative();
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    EXPECT_EQ(pkt->size, 0);
    EXPECT_GE(av_gettime_relative() - start, 1000000);
    av_packet_free(&pkt);
  }
  nlp::SetMmDeviceWaitsForTest(0, 0);
  {
    // While `opaque` is set, what was queued before the read is dropped.
    Input in(nlp::MmDeviceInputFormat(), "Leaving", {{"is_input_device", "1"}});
    ASSERT_EQ(in.result, 0);
    AVPacket* pkt = av_packet_alloc();
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    av_packet_unref(pkt);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));  // a backlog of packets
    int marker = 0;
    in.ctx->opaque = &marker;
    const int64_t asked = av_gettime_relative() * 10;
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    EXPECT_GE(pkt->pts, asked);
    av_packet_unref(pkt);
    in.ctx->opaque = nullptr;
    // The endpoint is removed while capturing: the thread ends, reads end.
    LogCapture log;
    devices::SetMicrophones({stalled});
    int ret = 0;
    for (int i = 0; i < 1000 && ret >= 0; ++i) {
      ret = av_read_frame(in.ctx, pkt);
      av_packet_unref(pkt);
    }
    EXPECT_EQ(ret, AVERROR(EIO));
    EXPECT_NE(log.Text().find("mmdevice eof\n"), std::string::npos);
    EXPECT_NE(log.Text().find("capture->GetNextPacketSize failed: 0x88890004\n"), std::string::npos);
    EXPECT_EQ(log.Text().find("[WASAPISource::GetCaptureData]"), std::string::npos);
    av_packet_free(&pkt);
  }
}

}  // namespace

namespace {

std::atomic<int> g_interrupt{0};

// A read that waits on a microphone which delivers nothing ends with the
// exit error once the interrupt test answers, without data or an empty
// packet coming first.
TEST_F(MmDevice, AnInterruptEndsABlockedRead) {
  devices::AudioDevice stalled;
  stalled.name = "Stalled";
  stalled.guid = "{stalled}";
  stalled.sampleRate = 48000;
  stalled.channels = 1;
  stalled.deliversNothing = true;
  devices::SetMicrophones({stalled});
  // The capture thread sleeps through the test, so no empty packet wakes
  // the read.
  nlp::SetMmDeviceWaitsForTest(600000, 0);
  g_interrupt = 0;
  LogCapture log;
  {
    Input in(nlp::MmDeviceInputFormat(), "Stalled", {{"is_input_device", "1"}},
             AVIOInterruptCB{[](void*) { return g_interrupt.load(); }, nullptr});
    ASSERT_EQ(in.result, 0);
    AVPacket* pkt = av_packet_alloc();
    std::atomic<int> ret{1};
    std::thread reader([&] { ret = av_read_frame(in.ctx, pkt); });
    // Blocked: it has waited a second for the packet event in vain.
    while (!log.Has("mmdevice wait for event for next packet\n")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ret.load(), 1);
    g_interrupt = 1;
    reader.join();
    EXPECT_EQ(ret.load(), AVERROR_EXIT);
    av_packet_free(&pkt);
  }
  nlp::SetMmDeviceWaitsForTest(0, 0);
}

}  // namespace

namespace {

// Clocks standing in the last minute of a 33-bit cycle of the stream's
// units, where the library would "correct" stamps it took for 33-bit ones.
constexpr int64_t kCycleEnd100ns = (int64_t{1} << 33) * 20 - (int64_t{1} << 29);
constexpr int64_t kCycleEndUs = (int64_t{1} << 33) * 3 - (int64_t{1} << 25);
int64_t g_clockStart = 0;
int64_t LateInCycleUs() { return kCycleEnd100ns / 10 + (av_gettime_relative() - g_clockStart); }

// Both devices stamp packets with their clock as it is, whatever its value.
TEST_F(MmDevice, TimeStampsAreTheClockWhereverItStands) {
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  g_clockStart = av_gettime_relative();
  {
    nlp::SetMmDeviceClockForTest(LateInCycleUs);
    Input in(nlp::MmDeviceInputFormat(), "{mic-44}", {{"is_input_device", "1"}});
    ASSERT_EQ(in.result, 0);
    AVPacket* pkt = av_packet_alloc();
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    EXPECT_GE(pkt->pts, kCycleEnd100ns);
    av_packet_free(&pkt);
    nlp::SetMmDeviceClockForTest(nullptr);
  }
  {
    pushertest::HoldXServer();
    g_fakeNow = kCycleEndUs;
    nlp::SetGdiGrabClockForTest([] { return g_fakeNow.load(); }, [](int64_t us) { g_fakeNow += us; });
    Input in(nlp::GdiGrabInputFormat(), "desktop", {{"framerate", "10"}});
    ASSERT_EQ(in.result, 0);
    AVPacket* pkt = av_packet_alloc();
    ASSERT_GE(av_read_frame(in.ctx, pkt), 0);
    EXPECT_GE(pkt->pts, kCycleEndUs);
    av_packet_free(&pkt);
    nlp::SetGdiGrabClockForTest(nullptr, nullptr);
  }
}

}  // namespace
