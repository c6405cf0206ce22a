// The RTMP host: the portrait cut of its video filter, the profiles, the
// camera's format warning, reconnects with nothing listening, stopping
// under a silent listener, and publishing a virtual camera and microphone
// to nginx, read back by ffprobe.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <sstream>
#include <thread>

#include "NginxRtmpServer.h"
#include "PullSupport.h"
#include "RtmpHosterImpl.h"
#include "SilentListener.h"
#include "StreamSupport.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "qortest_free_port.h"
#include "rtmp_guester.h"
#include "win32/window.h"

using vantor_live_kit::RtmpHosterImpl;

namespace {

// lock guards log, stats and sending. Each callback changes them under it and then wakes cv, so
// the test thread sees a consistent picture; reading them outside WaitFor needs the lock taken by
// hand.
struct HostEvents : RTMPHosterEvent {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::string> log;
  // Counts the statistics events, not what they carry.
  int stats = 0;
  int sending = 0;  // stats of a second in which media went out
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(lock);
    log.push_back(s);
    cv.notify_all();
  }
  void OnRtmphosterConnected() override { Add("connected"); }
  void OnRtmphosterReconnecting(int times) override { Add("reconnecting " + std::to_string(times)); }
  void OnRtmphosterStats(int, int bitsPerSecond) override {
    std::lock_guard<std::mutex> g(lock);
    ++stats;
    if (bitsPerSecond > 0) ++sending;
    cv.notify_all();
  }
  void OnRtmphosterClosed(int code) override { Add("closed " + std::to_string(code)); }
  void OnRtmphosterFailed() override { Add("failed"); }
  // The predicate runs with lock held, so it reads the fields directly and must not call Add,
  // which would lock again. False means the condition still did not hold after 120 s, so a stuck
  // host fails the test instead of hanging it.
  template <typename P>
  bool WaitFor(P pred) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::seconds(120), pred);
  }
};

// Has no lock: the filter test calls OnFrame itself and reads last straight after, so it relies on
// the filter delivering within that call. last is assigned from the frame rather than keeping its
// pointer, because it is read after the call has returned.
struct FrameKeeper : vantor_live_rtc::VideoSinkInterface {
  vantor_rtc::I420VideoFrame last;
  int frames = 0;
  void OnFrame(const vantor_live_rtc::VideoFrame& f) override {
    last = *f.buffer;
    ++frames;
  }
};

HWND MakeWindow(int width, int height) {
  // The static initialiser registers the class on the first call alone; later windows reuse the
  // name, which cannot be registered twice.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"rtmphost";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, L"rtmphost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr,
                         nullptr);
}

// Each column's own value in Y, U and V.
vantor_rtc::I420VideoFrame Columns(int w, int h) {
  vantor_rtc::I420VideoFrame f;
  // Strides equal the plane widths, with chroma rounded up for odd sizes, so the loops below can
  // index rows without padding.
  f.CreateEmptyFrame(w, h, w, (w + 1) / 2, (w + 1) / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.buffer(0)[y * w + x] = static_cast<uint8_t>(x * 7 + y);
  // U steps by 1 and V by 2 per column, so swapped planes show up as well as a shifted cut. In row
  // 0, column 30 holds 30 in U and 60 in V; luma steps by 7 and wraps at 256, so column 60 holds
  // 420 - 256 = 164.
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < (h + 1) / 2; ++y)
      for (int x = 0; x < (w + 1) / 2; ++x) f.buffer(p)[y * ((w + 1) / 2) + x] = static_cast<uint8_t>(x * p + y);
  return f;
}

}  // namespace

// A portrait frame wider than 9:16 loses columns equally on both sides and keeps its height: 640 *
// 9 / 16 = 360, so 480 becomes 360. At 360x1280 the limit would be 720, more than the frame has,
// and it passes whole, as do landscape and square frames.
TEST(RtmpHosterTest, FilterCutsPortraitFramesToNineBySixteen) {
  vantor_live_kit::VideoFilter filter;
  FrameKeeper keeper;
  filter.AddSink(&keeper);
  struct Case {
    int w, h, outW;
  };
  for (const Case& c : {Case{480, 640, 360}, Case{640, 480, 640}, Case{360, 1280, 360}, Case{720, 720, 720}}) {
    const vantor_rtc::I420VideoFrame in = Columns(c.w, c.h);
    vantor_live_rtc::VideoFrame v;
    // The frame only points at in, which lives until the end of this pass of the loop.
    v.buffer = &in;
    filter.OnFrame(v);
    ASSERT_EQ(c.outW, keeper.last.width()) << c.w << "x" << c.h;
    ASSERT_EQ(c.h, keeper.last.height());
    // Columns cut from the left: (480 - 360) / 2 = 60, and 0 for the frames that pass whole.
    // Chroma has half the columns, so there the shift is dx / 2 = 30.
    const int dx = (c.w - c.outW) / 2;
    for (int y : {0, c.h / 2, c.h - 1}) {
      // The first, middle and last columns kept; for 480x640 these are 0, 180 and 359, taken from
      // source columns 60, 240 and 419. A cut off by one column fails at any of them.
      for (int x : {0, c.outW / 2, c.outW - 1}) {
        EXPECT_EQ(in.buffer(0)[y * c.w + x + dx], keeper.last.buffer(0)[y * keeper.last.stride(0) + x]);
      }
      // The last chroma column of the cut picture: 359 / 2 = 179, which comes from source column
      // 209. U is checked there and V at the left edge, so both ends of the chroma cut are
      // covered.
      const int cy = y / 2, cx = (c.outW - 1) / 2;
      EXPECT_EQ(in.buffer(1)[cy * ((c.w + 1) / 2) + cx + dx / 2],
                keeper.last.buffer(1)[cy * keeper.last.stride(1) + cx]);
      EXPECT_EQ(in.buffer(2)[cy * ((c.w + 1) / 2) + dx / 2], keeper.last.buffer(2)[cy * keeper.last.stride(2)]);
    }
  }
  filter.RemoveSink(&keeper);
  // One frame out for each of the four put in, with none held back or repeated.
  EXPECT_EQ(4, keeper.frames);
}

TEST(RtmpHosterTest, ProfilesAndIdleCalls) {
  HostEvents events;
  devices::SetCameras({});
  // Destroying a null host has to be harmless.
  RTMPHoster::Destory(nullptr);
  auto* host = static_cast<RtmpHosterImpl*>(RTMPHoster::Create(events));
  EXPECT_EQ(512, host->streamer()->h264Encoder()->currentKbps());  // profile 3 at start
  // 7 is not one of the profiles 0 to 4; it is expected to give 640x360 at 512 kbit/s, and so is
  // -1 in the table below.
  host->SetVideoProfile(7);
  EXPECT_EQ(640, host->captureWidth());
  EXPECT_EQ(480, host->captureHeight());
  // The stream size is kept apart from the capture size: here the camera is asked for 640x480
  // while the stream settings say 640x360.
  EXPECT_EQ(640, host->streamWidth());
  EXPECT_EQ(360, host->streamHeight());
  EXPECT_EQ(512, host->streamer()->h264Encoder()->currentKbps());
  host->SetVideoProfile(0);
  EXPECT_EQ(1280, host->captureWidth());
  EXPECT_EQ(720, host->captureHeight());
  EXPECT_EQ(1280, host->streamWidth());
  EXPECT_EQ(720, host->streamHeight());
  EXPECT_EQ(1280, host->streamer()->h264Encoder()->currentKbps());
  // Each row is the profile, the stream width and height, and the encoder's kbit/s.
  const int table[][4] = {{1, 960, 540, 1024}, {2, 640, 360, 768}, {4, 640, 360, 384}, {-1, 640, 360, 512}};
  for (const auto& row : table) {
    host->SetVideoProfile(row[0]);
    EXPECT_EQ(row[1], host->streamWidth());
    EXPECT_EQ(row[2], host->streamHeight());
    EXPECT_EQ(row[3], host->streamer()->h264Encoder()->currentKbps());
  }
  host->StopRtmpStream();  // before any start: nothing
  host->ReservedSlot1(5);
  RTMPHoster::Destory(host);
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_TRUE(events.log.empty());
}

TEST(RtmpHosterTest, CameraWithoutAFittingFormatLogsItsFormats) {
  pulltest::LogCapture log;
  devices::Camera camera;
  camera.name = std::string(300, 'c');  // cut to 255 characters
  camera.uniqueId = "cam-1";
  // Both modes offer 0 frames a second, so even the one whose size matches the 640x480 asked for
  // does not fit, and the warning lists it among the supported formats.
  camera.modes = {{640, 480, 0}, {1280, 720, 0}};
  devices::SetCameras({camera});
  HostEvents events;
  HWND window = MakeWindow(320, 240);
  {
    auto* host = static_cast<RtmpHosterImpl*>(RTMPHoster::Create(events));
    host->SetVideoCapturer(window);
    // The capturer is kept although no format fitted; only the null window below takes it away.
    EXPECT_TRUE(host->hasCapturer());
    host->SetVideoCapturer(nullptr);
    EXPECT_FALSE(host->hasCapturer());
    RTMPHoster::Destory(host);
  }
  DestroyWindow(window);
  devices::SetCameras({});
  // Each line is expected exactly once, so a second try at opening the camera would fail here.
  EXPECT_EQ(1u, log.Count("Unsupported format: width=640 height=480. Supported formats are:\n"));
  EXPECT_EQ(1u, log.Count("):   I420:640x480x0\n"));
  EXPECT_EQ(1u, log.Count("):   I420:1280x720x0\n"));
}

TEST(RtmpHosterTest, NothingListeningGivesThreeReconnectsThenClosed) {
  devices::SetCameras({});
  HostEvents events;
  RTMPHoster* host = RTMPHoster::Create(events);
  host->StartRtmpStream(("rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/h").c_str());
  // Four entries are the three reconnects and the close that follows them.
  ASSERT_TRUE(events.WaitFor([&] { return events.log.size() >= 4; }));
  // The host goes before the log is compared, so an extra event told during its destruction would
  // also fail the exact match.
  RTMPHoster::Destory(host);
  std::lock_guard<std::mutex> g(events.lock);
  EXPECT_EQ((std::vector<std::string>{"reconnecting 1", "reconnecting 2", "reconnecting 3", "closed 1"}), events.log);
}

TEST(RtmpHosterTest, StopAndDestroyUnderASilentListenerReturn) {
  devices::SetCameras({});
  qortest::SilentListener listener;
  HostEvents events;
  RTMPHoster* host = RTMPHoster::Create(events);
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(listener.port()) + "/live/h";
  host->StartRtmpStream(url.c_str());
  while (listener.accepted() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The connection has been accepted but gets no answer, so the stop has to break off a handshake
  // that would otherwise keep waiting.
  host->StopRtmpStream();
  // The same host must be able to start again after a stop; the second accepted connection proves
  // that it did.
  host->StartRtmpStream(url.c_str());
  while (listener.accepted() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Destroyed with the stream still running and no stop before it, so destruction has to end the
  // stream by itself.
  RTMPHoster::Destory(host);
  std::lock_guard<std::mutex> g(events.lock);
  // Neither stop nor destruction is reported: no connect, reconnect or close may reach the events.
  EXPECT_TRUE(events.log.empty());
}

namespace {

// Publishes for a few statistics events; the recorded file's streams.
std::string PublishAndProbe(qortest::NginxRtmpServer& nginx, const std::string& name, bool camera,
                            std::string* stdoutText) {
  devices::AudioDevice mic;
  mic.name = "mic";
  mic.guid = "mic-1";
  mic.toneHz = 440;
  devices::SetMicrophones({mic});
  if (camera) {
    devices::Camera cam;
    cam.name = "Virtual Camera";
    cam.uniqueId = "cam-1";
    cam.modes = {{640, 480, 30}, {1280, 720, 30}};
    devices::SetCameras({cam});
  } else {
    devices::SetCameras({});
  }
  HostEvents events;
  HWND window = MakeWindow(320, 240);
  // Catches the SRS lines printed while publishing, which the caller counts. The capture ends only
  // after the host is destroyed, so that output from its shutdown is included.
  testing::internal::CaptureStdout();
  {
    RTMPHoster* host = RTMPHoster::Create(events);
    host->SetVideoProfile(2);
    host->SetVideoCapturer(window);
    host->StartRtmpStream(nginx.Url(name).c_str());
    // A second start while the first is running must change nothing. The single "connected"
    // checked below, and the single handshake the caller counts, would both fail if it opened
    // another connection.
    host->StartRtmpStream(nginx.Url(name).c_str());
    // Stats come while a loaded machine's encoders are still starting: the
    // recording needs media sent.
    EXPECT_TRUE(events.WaitFor([&] { return events.stats >= 4 && events.sending >= 2; }));
    host->StopRtmpStream();
    RTMPHoster::Destory(host);
  }
  *stdoutText = testing::internal::GetCapturedStdout();
  DestroyWindow(window);
  devices::SetCameras({});
  devices::SetMicrophones({});
  {
    std::lock_guard<std::mutex> g(events.lock);
    EXPECT_EQ((std::vector<std::string>{"connected"}), events.log);
  }
  // Prints one key=value line for each field, which the callers search for. Errors are folded into
  // the same text, so a failed probe shows up in their messages.
  return streamtest::Command(
      "ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels,width,height -of default=nw=1 '" +
      nginx.RecordedFile(name) + "' 2>&1");
}

size_t Occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // Moves on by one character after a match, so overlapping matches count too.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace

// Checks the recorded tracks against the camera and microphone, then that the handshake, connect
// and publish each happened once despite the doubled start.
TEST(RtmpHosterTest, PublishesCameraAndMicrophoneToNginx) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  std::string out;
  const std::string probe = PublishAndProbe(nginx, "host", true, &out);
  EXPECT_NE(std::string::npos, probe.find("codec_name=h264")) << probe;
  // Profile 2 captures 640 x 480: a landscape picture passes uncut.
  EXPECT_NE(std::string::npos, probe.find("width=640")) << probe;
  EXPECT_NE(std::string::npos, probe.find("height=480")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=aac")) << probe;
  EXPECT_NE(std::string::npos, probe.find("profile=LC")) << probe;
  EXPECT_NE(std::string::npos, probe.find("sample_rate=44100")) << probe;
  EXPECT_NE(std::string::npos, probe.find("channels=1")) << probe;
  EXPECT_EQ(1u, Occurrences(out, "] SRS: simple handshake ok.\n")) << out;
  EXPECT_EQ(1u, Occurrences(out, "] SRS: connect vhost/app ok.\n")) << out;
  EXPECT_EQ(1u, Occurrences(out, "] SRS: publish stream ok.\n")) << out;
}

// Clean cameras of 20 and 30 fps through the profiles of 768 and 1280
// kbit/s: every camera picture goes to the encoder, set up for the
// settings' 20 frames a second, which spends the rate over the pictures'
// times. Each records at the profile's bit rate, measured from its third
// second on, with at least nine in ten of the camera's pictures.
TEST(RtmpHosterTest, TheRecordedVideoKeepsTheProfilesBitRateAtTheSettingsFrameRate) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  qortest::TempDir dir;
  devices::AudioDevice mic;
  mic.name = "mic";
  mic.guid = "mic-1";
  mic.toneHz = 440;
  devices::SetMicrophones({mic});
  HWND window = MakeWindow(320, 240);
  struct Row {
    int fps;
    int profile;
    double kbps;
  } rows[] = {{20, 2, 768}, {20, 0, 1280}, {30, 2, 768}};
  for (const Row& row : rows) {
    const std::string y4m = dir / ("camera" + std::to_string(row.fps) + ".y4m");
    // Makes one second of pictures, as many as the frame rate. Only errors are printed, so any
    // output at all fails the row.
    ASSERT_EQ("", streamtest::Command("ffmpeg -v error -nostdin -y -f lavfi -i 'testsrc2=size=640x480:rate=" +
                                      std::to_string(row.fps) + "' -frames:v " + std::to_string(row.fps) +
                                      " -pix_fmt yuv420p '" + y4m + "' 2>&1"));
    devices::Camera cam;
    cam.name = "Virtual Camera";
    cam.uniqueId = "cam-1";
    cam.modes = {{640, 480, row.fps}, {1280, 720, row.fps}};
    cam.y4mFile = y4m;
    devices::SetCameras({cam});
    // Names the recording after profile and rate, such as rate2at20, so no row measures another's
    // file.
    const std::string name = "rate" + std::to_string(row.profile) + "at" + std::to_string(row.fps);
    HostEvents events;
    RTMPHoster* host = RTMPHoster::Create(events);
    host->SetVideoProfile(row.profile);
    host->SetVideoCapturer(window);
    host->StartRtmpStream(nginx.Url(name).c_str());
    EXPECT_TRUE(events.WaitFor([&] { return events.stats >= 10; }));
    host->StopRtmpStream();
    RTMPHoster::Destory(host);
    // The video packets' times and sizes, as ffprobe reads the recording.
    const std::string packets = streamtest::Command(
        "ffprobe -v error -select_streams v -show_entries packet=pts_time,size -of csv=p=0 '" +
        nginx.RecordedFile(name) + "' 2>&1");
    // A negative first means that no packet has been counted yet.
    double first = -1, last = 0, bytes = 0;
    int pictures = 0;
    std::istringstream lines(packets);
    for (std::string line; std::getline(lines, line);) {
      double t = 0, size = 0;
      // Skips lines that are not two numbers, and the first two seconds, where the rate has not
      // settled.
      if (std::sscanf(line.c_str(), "%lf,%lf", &t, &size) != 2 || t < 2.0) continue;
      if (first < 0) first = t;
      last = t;
      bytes += size;
      ++pictures;
    }
    ASSERT_GT(last - first, 3.0) << packets.substr(0, 2000);
    // Bytes to kbit/s over the time from the first counted packet to the last: 768000 bytes in 8 s
    // give 768.
    const double kbps = bytes * 8 / 1000 / (last - first);
    std::printf("camera at %d fps, profile %d: %.0f kbit/s recorded for %.0f, %.1f pictures a second\n", row.fps,
                row.profile, kbps, row.kbps, pictures / (last - first));
    EXPECT_NEAR(row.kbps, kbps, row.kbps * 0.1) << "profile " << row.profile << " at " << row.fps;
    // At least 18 pictures a second for the 20 fps camera and 27 for the 30 fps one, so thinning
    // the latter down to the settings' 20 would fail.
    EXPECT_GE(pictures / (last - first), row.fps * 0.9) << "profile " << row.profile << " at " << row.fps;
  }
  DestroyWindow(window);
  devices::SetCameras({});
  devices::SetMicrophones({});
}

// The window is still handed to the host here, so this also shows that a window without a camera
// adds no video track.
TEST(RtmpHosterTest, WithoutACameraPublishesAudioAlone) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  std::string out;
  const std::string probe = PublishAndProbe(nginx, "audioonly", false, &out);
  EXPECT_EQ(std::string::npos, probe.find("codec_name=h264")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=aac")) << probe;
  EXPECT_NE(std::string::npos, probe.find("sample_rate=44100")) << probe;
}

namespace {

struct GuestEvents : RTMPGuesterEvent {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::pair<int, int>> sizes;
  void OnRtmplayerConnected() override {}
  void OnRtmplayerStats(int, int) override {}
  void OnRtmplayerCache(int, int) override {}
  void OnRtmplayerClosed(int) override {}
  void OnRtmplayerSyncTimestamp(long long) override {}
  // Height comes first, so a 640x480 stream is stored as (480, 640).
  void OnDecoderEvent(int h, int w) override {
    std::lock_guard<std::mutex> g(lock);
    sizes.emplace_back(h, w);
    cv.notify_all();
  }
};

// Keeps the colours at the middle of the pattern's four bars.
struct BarColours : vantor_live_kit::IVideoFrameObserver {
  std::mutex lock;
  std::condition_variable cv;
  int frames = 0;
  uint32_t bars[4] = {};
  bool onCaptureVideoFrame(VideoFrame&) override { return false; }
  bool onRenderVideoFrame(VideoFrame& f, int) override {
    // Pictures of another size are neither sampled nor counted, as the bar positions hold for the
    // camera's size.
    if (f.width != 640 || f.height != 480) return true;
    std::lock_guard<std::mutex> g(lock);
    const auto* rgba = static_cast<const uint8_t*>(f.buffer);
    for (int k = 0; k < 4; ++k) {
      // Four bytes a pixel in rows without padding. In the middle row, 240, the samples sit at
      // columns 80, 240, 400 and 560, the centres of four bars 160 wide.
      const uint8_t* p = rgba + (static_cast<size_t>(f.height / 2) * f.width + f.width / 8 + k * f.width / 4) * 4;
      // Packs red, green and blue as 0xRRGGBB, the order Near compares in, and drops the fourth
      // byte.
      bars[k] = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    ++frames;
    cv.notify_all();
    return true;
  }
};

// Compares channel by channel, as lossy coding and the colour conversion shift values a little.
// 0xFF0000 is near 0xD00A0A, with differences of 47, 10 and 10, but not near 0xCE0000, where red
// is off by 49.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 48) return false;
  }
  return true;
}

}  // namespace

TEST(RtmpHosterTest, TheKitsGuestPlaysThePublishedStreamBack) {
  qortest::TempDir dir;
  devices::AudioDevice speaker;
  speaker.name = "guest speaker";
  speaker.guid = "guest-speaker";
  speaker.file = dir / "speaker.wav";
  devices::SetSpeakers({speaker});
  devices::AudioDevice mic;
  mic.name = "mic";
  mic.guid = "mic-1";
  mic.toneHz = 440;
  devices::SetMicrophones({mic});
  devices::Camera cam;
  cam.name = "Virtual Camera";
  cam.uniqueId = "cam-1";
  cam.modes = {{640, 480, 30}};
  devices::SetCameras({cam});
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  HostEvents events;
  HWND window = MakeWindow(320, 240);
  RTMPHoster* host = RTMPHoster::Create(events);
  host->SetVideoProfile(2);
  host->SetVideoCapturer(window);
  host->StartRtmpStream(nginx.Url("roundtrip").c_str());
  // The guest joins only once the host reports statistics, so that there is a stream to play.
  ASSERT_TRUE(events.WaitFor([&] { return events.stats >= 1; }));
  GuestEvents guestEvents;
  BarColours colours;
  RTMPGuester* guest = RTMPGuester::Create(guestEvents);
  guest->SetVideoFrameObserver(&colours, 1);
  guest->StartPlay(nginx.Url("roundtrip").c_str(), nullptr, 5);
  {
    std::unique_lock<std::mutex> g(colours.lock);
    // A hundred pictures at 30 a second take over three seconds, which also gives the speaker file
    // enough sound for the tone check. The lock stays held while the bars are read and is released
    // before the guest is destroyed, since the render callback needs it.
    EXPECT_TRUE(colours.cv.wait_for(g, std::chrono::seconds(120), [&] { return colours.frames >= 100; }));
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(Near(devices::kPatternRgb[k], colours.bars[k])) << k << ": " << std::hex << colours.bars[k];
    }
  }
  RTMPGuester::Destory(guest);
  host->StopRtmpStream();
  RTMPHoster::Destory(host);
  DestroyWindow(window);
  {
    std::lock_guard<std::mutex> g(guestEvents.lock);
    ASSERT_FALSE(guestEvents.sizes.empty());
    // The first size told must already be the right one.
    EXPECT_EQ(std::make_pair(480, 640), guestEvents.sizes.front());
  }
  devices::WavData wav;
  // Read only after the guest is destroyed, when nothing plays into the file any more.
  ASSERT_TRUE(devices::ReadWav(speaker.file, &wav));
  const auto mono = devices::ToMono(wav, 48000);
  // The tone's frequency from the zero crossings of the loudest quarter
  // second (the guest starts after its buffer fills and may stall under load).
  constexpr size_t kWindow = 12000;
  ASSERT_GT(mono.size(), kWindow);
  size_t best = 0;
  double bestEnergy = 0;
  // Windows start every 50 ms and overlap, so one of them falls almost wholly inside any steady
  // stretch of tone.
  for (size_t at = 0; at + kWindow <= mono.size(); at += 2400) {
    double energy = 0;
    for (size_t i = at; i < at + kWindow; ++i) energy += static_cast<double>(mono[i]) * mono[i];
    if (energy > bestEnergy) {
      bestEnergy = energy;
      best = at;
    }
  }
  // The mean square must exceed 1000 squared, an RMS level of 1000; without this, near silence
  // would go on to give a meaningless frequency.
  ASSERT_GT(bestEnergy / kWindow, 1000.0 * 1000.0) << "no tone reached the speaker";
  int crossings = 0;
  // Counts sign changes between neighbouring samples, with zero taken as positive; it starts one
  // past best because each step looks back one sample.
  for (size_t i = best + 1; i < best + kWindow; ++i) crossings += (mono[i - 1] < 0) != (mono[i] < 0);
  // A tone crosses zero twice a period: 220 crossings in 0.25 s are 110 periods, or 440 Hz. The
  // tolerance of 20 Hz allows 210 to 230 crossings.
  EXPECT_NEAR(440.0, crossings / 2.0 / (static_cast<double>(kWindow) / 48000.0), 20.0);
  devices::SetSpeakers({});
  devices::SetMicrophones({});
  devices::SetCameras({});
}
