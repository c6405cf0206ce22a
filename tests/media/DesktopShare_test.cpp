// Desktop share under a private Xvfb with two RandR monitors side by side:
// windows of known colour made by the test, the pointer moved through XTest,
// frames watched through the callbacks and the pictures of a sending video
// channel and of the channel that receives it on 127.0.0.1.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "StatsCollector.h"
#include "UdpPeer.h"
#include "VideoSupport.h"
#include "gdi/desktop.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"
#include "record/RecordSupport.h"
#include "webrtc/desktop_capture.h"
#include "webrtc/engine_errors.h"
#include "webrtc/video_engine.h"
#include "webrtc/vie_desktop_share.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace {

using mediatest::HookLines;
using vantor_rtc::ViEDesktopShare;
using namespace videotest;

// Puts desktop capturers through allocation, source selection, connection, start, stop and
// release, both on the engine interface and through the exported C functions. The fixture resets
// the engine around its tests, so capture ids can be predicted, and it gives each test a fresh X
// connection for windows and the pointer. Tests with a call select a source, link the capturer to
// the sending channel made by the fixture and then start it. Pictures, size changes and errors
// come back through plain callbacks into one record behind one mutex, and tests poll copies of it.
// The last test works without the fixture, on a server of its own.
constexpr int kMonitorW = 640, kMonitorH = 480;

// One delivered picture reduced to its size and a single colour, which is enough because the
// shared windows are filled with one colour.
struct Pic {
  int width = 0, height = 0;
  uint32_t rgb = 0;  // the centre pixel
};

// Everything the callbacks report. The fields are shared between the callbacks and the test body,
// so they are read and written under `lock`, either directly or through Copy.
struct Record {
  std::mutex lock;
  std::vector<std::pair<int, int>> errors;                // user value, code
  std::vector<std::tuple<int, int, int>> changes;         // user value, width, height
  std::vector<Pic> local, remote;
  // Number of local pictures already stored when the first error came in. If it still equals
  // `local.size()` later, no frame followed the error.
  size_t localAtFirstError = 0;
};
// The callbacks are plain function pointers with no context object, so the record has to be
// reachable from anywhere. It outlives a test, and SetUp therefore empties it.
Record& R() {
  static Record record;
  return record;
}

// Reads the centre of a planar 4:2:0 picture without padding between rows: the full Y plane, then
// U, then V. Grey Y=126, U=V=128 gives c = 1.164 * 110 = 128.04, which is cut to 128 in each
// channel, so 0x808080. The result is seldom exact, which is why callers compare it with Near.
uint32_t CentreRgb(const unsigned char* p, int width, int height) {
  // Chroma planes round up for odd sizes: a picture 5 wide has chroma rows of 3, and 5 / 2 = 2
  // would shift each later row and the whole V plane.
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const int x = width / 2, y = height / 2;
  const int Y = p[y * width + x];
  const int U = p[width * height + (y / 2) * cw + x / 2] - 128;
  const int V = p[width * height + cw * ch + (y / 2) * cw + x / 2] - 128;
  const double c = 1.164 * (Y - 16);
  // Bright or saturated colours can leave 0..255 after the conversion. Without the limits the
  // excess would spill into the neighbouring channel when the three are shifted together.
  auto clamp = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return clamp(c + 1.596 * V) << 16 | clamp(c - 0.392 * U - 0.813 * V) << 8 | clamp(c + 2.017 * U);
}

// The picture is converted on the spot and only the number is kept, so the record never holds on
// to the caller's buffer.
void OnLocal(int, const unsigned char* picture, int, int width, int height, int, int) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().local.push_back({width, height, CentreRgb(picture, width, height)});
}
void OnRemote(int, const unsigned char* picture, int, int width, int height, int, int) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().remote.push_back({width, height, CentreRgb(picture, width, height)});
}
void OnError(int user, int code) {
  std::lock_guard<std::mutex> guard(R().lock);
  // Must come before the emplace below, since an empty list is what marks the first error.
  if (R().errors.empty()) R().localAtFirstError = R().local.size();
  R().errors.emplace_back(user, code);
}
void OnChange(int user, int width, int height) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().changes.emplace_back(user, width, height);
}
// Returns a snapshot, so a test can loop over it while callbacks keep appending. It takes the
// record's lock itself, and that mutex is not recursive: never call it, or CodesSeen, with the
// lock held.
template <class T>
std::vector<T> Copy(std::vector<T>& v) {
  std::lock_guard<std::mutex> guard(R().lock);
  return v;
}
size_t CodesSeen(int code) {
  size_t n = 0;
  for (const auto& e : Copy(R().errors)) n += e.second == code ? 1 : 0;
  return n;
}

// The test's own connection to the server: windows and the pointer.
class Desk {
 public:
  // A null name means the server is taken from DISPLAY, so that must point to the test server
  // before the fixture object is built.
  Desk() : d_(XOpenDisplay(nullptr)) {}
  // With X's default close-down mode, closing the connection destroys the windows it made. Tests
  // may therefore leave windows behind without spoiling the window count of the next test.
  ~Desk() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }
  // Makes a borderless window that shows one flat colour. The server paints the background itself,
  // so no expose events need handling, and `rgb` can be used directly as the pixel value because
  // the screen is 24 bits deep.
  Window Make(int x, int y, int w, int h, uint32_t rgb, const char* title) {
    XSetWindowAttributes a{};
    a.background_pixel = rgb;
    // Keeps any window manager from moving or decorating the window, so position and size are
    // exactly those asked for.
    a.override_redirect = True;
    const Window win = XCreateWindow(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWBackPixel | CWOverrideRedirect, &a);
    XStoreName(d_, win, title);
    XMapRaised(d_, win);
    XClearWindow(d_, win);
    // Waits until the server has carried out the requests. Xlib buffers them, and a capturer on
    // another connection might otherwise not see the window yet.
    XSync(d_, False);
    return win;
  }
  void Resize(Window w, int width, int height) {
    XResizeWindow(d_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XClearWindow(d_, w);
    XSync(d_, False);
  }
  void Unmap(Window w) {
    XUnmapWindow(d_, w);
    XSync(d_, False);
  }
  // What a window manager does on minimising.
  void Iconify(Window w) {
    const Atom wmState = XInternAtom(d_, "WM_STATE", False);
    // Format 32 properties are passed to Xlib as an array of long, even where long has 64 bits. An
    // array of 32-bit integers would be misread there.
    long state[2] = {IconicState, 0};
    // The property is set before the unmap, so a capture cycle that finds the window unmapped can
    // already see that it is iconic.
    XChangeProperty(d_, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
    XUnmapWindow(d_, w);
    XSync(d_, False);
  }
  // What a reparenting window manager does with a new client: a frame of
  // its own at (x, y), the client inside it below a title bar, and WM_STATE
  // on the client. Returns the frame.
  Window Frame(Window client, int x, int y) {
    XWindowAttributes c{};
    XGetWindowAttributes(d_, client, &c);
    XSetWindowAttributes a{};
    a.background_pixel = 0x404040;
    a.override_redirect = True;
    const Window frame = XCreateWindow(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(c.width + 8),
                                       static_cast<unsigned>(c.height + 28), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
    XReparentWindow(d_, client, frame, 4, 24);
    const Atom wmState = XInternAtom(d_, "WM_STATE", False);
    long state[2] = {NormalState, 0};
    XChangeProperty(d_, client, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
    XMapRaised(d_, frame);
    // A window is viewable only when it and all its ancestors are mapped, so both the frame and
    // the client are mapped.
    XMapWindow(d_, client);
    XClearWindow(d_, frame);
    XClearWindow(d_, client);
    XSync(d_, False);
    return frame;
  }
  // True only if the window and its ancestors are mapped. It must be given a window that still
  // exists.
  bool Viewable(Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d_, w, &a) != 0 && a.map_state == IsViewable;
  }
  void Destroy(Window w) {
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }
  // Coordinates are those of the whole desktop, so x from 640 on lies on the second monitor. The
  // -1 means the screen the pointer is on.
  void MovePointer(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, 0);
    XSync(d_, False);
  }
  // The caller frees the image with XFree and must be ready for null.
  XFixesCursorImage* Cursor() { return XFixesGetCursorImage(d_); }

 private:
  Display* d_;
};

// One X server serves the whole suite, while the engine state, the log lines and the X connection
// are renewed for each test.
class DesktopShare : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new recordtest::MonitorServer("1280x480x24");
    // The two monitors split the 1280 x 480 screen exactly: the first covers x 0 to 639, the
    // second 640 to 1279. If the server did not start, SetMonitors is not tried and `ok_` stays
    // false, which fails each test in SetUp.
    ok_ = server_->ok() && server_->SetMonitors({{0, 0, kMonitorW, kMonitorH}, {kMonitorW, 0, kMonitorW, kMonitorH}});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The engine is reset first so that capture ids start from the bottom of the pool again; several
  // tests expect 8208 by number.
  void SetUp() override {
    ASSERT_TRUE(ok_) << "no Xvfb with two monitors";
    mediatest::ResetEngine();
    {
      // Without this the pictures of the previous test would satisfy the next wait for frames at
      // once.
      std::lock_guard<std::mutex> guard(R().lock);
      R().errors.clear();
      R().changes.clear();
      R().local.clear();
      R().remote.clear();
      R().localAtFirstError = 0;
    }
    vantor_rtc::SetDesktopCapturerCreationFails(false, false);
    // The hook goes in before the video part is initialised, so Seen can also find lines written
    // from then on.
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    ASSERT_EQ(0, QuvMedia_init_video());
    share_ = ViEDesktopShare::GetInterface(quvmedia::Vie());
    ASSERT_NE(nullptr, share_);
    ASSERT_TRUE(desk_.ok());
    // The cursor stays off the windows unless a test moves it.
    desk_.MovePointer(2 * kMonitorW - 1, kMonitorH - 1);
  }
  void TearDown() override {
    // Undoes forced failures here as well, because a test that stops at a failed ASSERT never
    // reaches its own reset.
    vantor_rtc::SetDesktopCapturerCreationFails(false, false);
    // The interface is given back before the engine it came from is reset. It is null when SetUp
    // stopped early or a test released it itself.
    if (share_ != nullptr) share_->Release();
    QuvMedia_un_trace();
    mediatest::ResetEngine();
  }
  // The engine holds one last error, so ask straight after the call that failed, before another
  // failure can replace it.
  int LastError() {
    quvmedia::Part<vantor_rtc::ViEBase> base(quvmedia::Vie());
    return base->LastError();
  }
  // Taking lines from the hook removes them there, so they are gathered in `kept_` and counted
  // over the whole test so far. Expected numbers therefore grow: a message seen once and then
  // logged again counts 2, not 1.
  size_t Seen(const std::string& part) {
    const auto lines = HookLines::Take();
    kept_.insert(kept_.end(), lines.begin(), lines.end());
    return HookLines::Count(kept_, part);
  }
  // A sending channel `a` whose pictures reach OnLocal, sending to a
  // receiving channel whose pictures reach OnRemote.
  int Call(int* receiver = nullptr) {
    int b = -1;
    EXPECT_EQ(0, QuvMedia_audio_create_channel(&b, true));
    const uint16_t rtp = udptest::FreePort(), rtcp = udptest::FreePort();
    EXPECT_EQ(0, QuvMedia_video_set_local_receiver(b, rtp, rtcp, false));
    QuvMediaVideoCodec list[8] = {};
    EXPECT_EQ(0, QuvMedia_get_supported_codecs_video(list));
    for (int i = 0; i < QuvMedia_num_of_supported_codecs_video(); ++i) {
      EXPECT_EQ(0, QuvMedia_set_receive_codec_video(b, &list[i]));
    }
    EXPECT_EQ(0, QuvMedia_set_remote_i420_framecallback(b, &OnRemote));
    // The receiver listens before the sender exists, so the first packets are not lost.
    EXPECT_EQ(0, QuvMedia_video_start_receive(b));
    int a = -1;
    EXPECT_EQ(0, QuvMedia_audio_create_channel(&a, true));
    // The sender gets ports of its own. The call's media goes the other way, to the receiver's
    // `rtp` and `rtcp` ports.
    EXPECT_EQ(0, QuvMedia_video_set_local_receiver(a, udptest::FreePort(), udptest::FreePort(), false));
    EXPECT_EQ(0, QuvMedia_video_set_send_destination(a, "127.0.0.1", rtp, "127.0.0.1", rtcp));
    {
      quvmedia::Part<vantor_rtc::ViECodec> codec(quvmedia::Vie());
      vantor_rtc::VideoCodec vp8;
      EXPECT_EQ(0, codec->GetCodec(0, vp8));
      // This is the size for encoding only. OnLocal still gets pictures in the capturer's size,
      // such as 640 x 480 for a monitor.
      vp8.width = 320;
      vp8.height = 240;
      EXPECT_EQ(0, codec->SetSendCodec(a, vp8));
    }
    EXPECT_EQ(0, QuvMedia_set_i420_framecallback(a, &OnLocal));
    EXPECT_EQ(0, QuvMedia_video_start_send(a));
    if (receiver != nullptr) *receiver = b;
    return a;
  }

  static recordtest::MonitorServer* server_;
  static bool ok_;
  qortest::TempDir dir_;
  // Log lines already taken from the hook during this test; see Seen.
  std::vector<std::string> kept_;
  ViEDesktopShare* share_ = nullptr;
  Desk desk_;
};
recordtest::MonitorServer* DesktopShare::server_ = nullptr;
bool DesktopShare::ok_ = false;

TEST_F(DesktopShare, IdsComeFromAPoolOfTenAndTheFactoryNeedsOnlyItsOwnKind) {
  std::vector<int> ids;
  for (int i = 0; i < 10; ++i) {
    int id = -1;
    // Types alternate, 0 for screens and 1 for windows, to show that both draw their ids from the
    // same pool.
    ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, i % 2));
    ids.push_back(id);
  }
  // The pool is 8208 to 8217, handed out from the lowest id up.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(8208 + i, ids[static_cast<size_t>(i)]);
  int id = -1;
  EXPECT_EQ(-1, share_->AllocateDesktopShareCapturer(id, 0));
  // A failed allocation leaves the caller's id untouched.
  EXPECT_EQ(-1, id);
  EXPECT_EQ(vantor_rtc::kViEDesktopShareCannotCreate, LastError());
  EXPECT_EQ(1u, Seen("Can't create desktop capturer."));
  EXPECT_EQ(1u, Seen("Maximum supported number of capture devices already in use"));

  // Frees an id from the middle: the next allocation must reuse 8210, the only free one.
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(8210));
  EXPECT_EQ(0, share_->AllocateDesktopShareCapturer(id, 0));
  EXPECT_EQ(8210, id);
  // 8218 is one past the last id of the pool.
  EXPECT_EQ(-1, share_->ReleaseDesktopShareCapturer(8218));
  EXPECT_EQ(vantor_rtc::kViEDesktopShareCannotCreate, LastError());
  EXPECT_EQ(1u, Seen("Can't get desktop capturer."));
  // 8210 was allocated again above, so all ten ids are in use and each release succeeds.
  for (int i : ids) EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(i));

  // Each type needs only its own platform capturer.
  vantor_rtc::SetDesktopCapturerCreationFails(false, true);
  // The second flag makes the window side fail. A screen capturer is still made, and its window
  // calls then fail one by one.
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 0));
  std::vector<vantor_rtc::DesktopWindowEntry> windows;
  EXPECT_FALSE(share_->GetWindowList(id, windows));
  EXPECT_EQ(1u, Seen("vantor_rtc::VieDesktopCapturer::GetWindowList: windows_capture_ not exist "));
  EXPECT_EQ(0, share_->NumberOfWindow(id));
  EXPECT_EQ(vantor_rtc::kViEDesktopShareCaptureDoesNotExist, LastError());
  EXPECT_FALSE(share_->SelectWindow(id, 1));
  int failed = -1;
  EXPECT_EQ(-1, share_->AllocateDesktopShareCapturer(failed, 1));
  EXPECT_EQ(2u, Seen("CroppingWindowCapturer::Create ERR "));  // the type-0 one too
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));

  vantor_rtc::SetDesktopCapturerCreationFails(true, false);
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 1));
  EXPECT_EQ(8208, id);  // the failed allocation left the pool as it was
  std::vector<int> screens;
  EXPECT_FALSE(share_->GetScreenList(id, screens));
  EXPECT_EQ(1u, Seen("vantor_rtc::VieDesktopCapturer::GetScreenList: screen_capturer_ not exist "));
  EXPECT_EQ(-1, share_->AllocateDesktopShareCapturer(failed, 0));
  // As with the windows above, one line comes from the type 1 allocation, which succeeded without
  // a screen side, and one from the type 0 allocation that failed.
  EXPECT_EQ(2u, Seen("ScreenCapturer::Create() ERR "));
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));

  // Any other type makes nothing.
  vantor_rtc::SetDesktopCapturerCreationFails(false, false);
  EXPECT_EQ(-1, share_->AllocateDesktopShareCapturer(failed, 2));
  // The three failures are type 1 without windows, type 0 without screens, and type 2. The
  // eleventh allocation at the start is not among them, as it failed on the full pool.
  EXPECT_EQ(3u, Seen("CreateCaSelectCapturepture err "));
}

TEST_F(DesktopShare, StartAndStopKeepTheirStateAndTheTimerFollowsTheFrameRate) {
  int id = -1;
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 0));
  // The interval before any start has set a rate.
  EXPECT_EQ(100, vantor_rtc::DesktopCaptureIntervalMs(share_, id));
  // A rate of zero or less is refused before the capturer counts as started, so the stop below
  // finds nothing to stop.
  EXPECT_EQ(-1, share_->StartDesktopShareCapture(id, 0));
  EXPECT_EQ(-1, share_->StartDesktopShareCapture(id, -5));
  EXPECT_EQ(-1, share_->StopDesktopShareCapture(id));  // nothing was started
  EXPECT_EQ(1u, Seen("share capture already stop "));

  EXPECT_EQ(0, share_->StartDesktopShareCapture(id, 15));
  // The interval is 1000 / rate in whole milliseconds: 1000 / 15 = 66, and 1000 / 30 = 33 further
  // down.
  EXPECT_EQ(66, vantor_rtc::DesktopCaptureIntervalMs(share_, id));
  EXPECT_EQ(1u, Seen("vantor_rtc::VieDesktopCapturer::StartDesktopShareCapture: thread started: "));
  EXPECT_EQ(-1, share_->StartDesktopShareCapture(id, 30));
  EXPECT_EQ(1u, Seen("share capture already enable "));
  // The refused second start must not change the rate of the running capture.
  EXPECT_EQ(66, vantor_rtc::DesktopCaptureIntervalMs(share_, id));
  EXPECT_EQ(0, share_->StopDesktopShareCapture(id));
  EXPECT_EQ(-1, share_->StopDesktopShareCapture(id));
  EXPECT_EQ(2u, Seen("share capture already stop "));
  EXPECT_EQ(0, share_->StartDesktopShareCapture(id, 30));
  EXPECT_EQ(33, vantor_rtc::DesktopCaptureIntervalMs(share_, id));
  // Counts each attempt on this id, refused or not: rates 0, -5, 15, 30 while running, and 30
  // after the stop.
  EXPECT_EQ(5u, Seen("vantor_rtc::ViEDesktopShareImpl::StartDesktopShareCapture(capture_id: 8208 )"));

  // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
  // types and could not share one initializer list otherwise.
  for (auto op : {+[](ViEDesktopShare* s) { return s->StartDesktopShareCapture(8300, 15); },
                  +[](ViEDesktopShare* s) { return s->StopDesktopShareCapture(8218); }}) {
    EXPECT_EQ(-1, op(share_));
    EXPECT_EQ(vantor_rtc::kViEDesktopShareCaptureDoesNotExist, LastError());
  }
  EXPECT_EQ(2u, Seen("doesn't exist"));
  EXPECT_EQ(0, share_->SetScreenShareActivity(id, 3));
  EXPECT_EQ(1u, Seen("vantor_rtc::VieDesktopCapturer::SetScreenShareActivity: screen_capturer_:"));
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));  // while started
}

TEST_F(DesktopShare, ScreensAreTheMonitorsAndASelectedMonitorGivesFramesOfItsSize) {
  int id = -1;
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 0));
  int w = 0, h = 0;
  ASSERT_TRUE(share_->GetDesktopShareCaptureRect(id, w, h));
  // Until a screen is selected the capture covers the whole desktop, 1280 x 480.
  EXPECT_EQ(2 * kMonitorW, w);
  EXPECT_EQ(kMonitorH, h);
  std::vector<int> screens{42};
  ASSERT_TRUE(share_->GetScreenList(id, screens));
  EXPECT_EQ((std::vector<int>{42, 0, 1}), screens);  // appended
  EXPECT_EQ(2, share_->NumberOfScreen(id));
  // Screen numbers are those from the list, 0 and 1, so 2 is the first invalid one.
  EXPECT_FALSE(share_->SelectScreen(id, 2));
  ASSERT_TRUE(share_->SelectScreen(id, 1));
  ASSERT_TRUE(share_->GetDesktopShareCaptureRect(id, w, h));
  EXPECT_EQ(kMonitorW, w);

  // Monitor 1 shows this window's colour.
  desk_.Make(kMonitorW, 0, kMonitorW, kMonitorH, 0x2040E0, "monitor one");
  const int a = Call();
  // Through the export: the channel is the user value.
  ASSERT_EQ(0, QuvMedia_set_desktop_share_window_change_cb(id, a, &OnChange));
  // Connected before the start, so the channel gets the capture from its first frame.
  ASSERT_EQ(0, share_->ConnectDesktopCaptureDevice(id, a));
  ASSERT_EQ(0, share_->StartDesktopShareCapture(id, 30));
  ASSERT_TRUE(WaitFor([&] { return Copy(R().local).size() >= 3; }));
  // The first frame's size counts as a change and is reported once; the frames after it, of equal
  // size, add nothing.
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{a, kMonitorW, kMonitorH}}), Copy(R().changes));
  for (const Pic& p : Copy(R().local)) {
    EXPECT_EQ(kMonitorW, p.width);
    EXPECT_EQ(kMonitorH, p.height);
    EXPECT_TRUE(Near(p.rgb, 0x2040E0)) << std::hex << p.rgb;
  }
  EXPECT_EQ(0, share_->StopDesktopShareCapture(id));
  EXPECT_EQ(0, share_->DisConnectDesktopCaptureDevice(a));
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));
}

TEST_F(DesktopShare, AWindowsFramesItsSizeChangesAndItsStates) {
  const Window win = desk_.Make(40, 30, 200, 100, 0xE02020, "shared window");
  desk_.Make(400, 300, 50, 50, 0x20E020, "");  // no title: not listed
  int id = -1;
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 1));
  std::vector<vantor_rtc::DesktopWindowEntry> windows;
  ASSERT_TRUE(share_->GetWindowList(id, windows));
  // Exactly one entry: the untitled window is left out, and no earlier test's window is still
  // there.
  ASSERT_EQ(1u, windows.size());
  EXPECT_EQ(static_cast<int>(win), windows[0].id);
  EXPECT_EQ("shared window", windows[0].title);
  EXPECT_EQ(1, share_->NumberOfWindow(id));
  ASSERT_TRUE(share_->SelectWindow(id, static_cast<int>(win)));

  // One user value for both callbacks: the last setter's.
  ASSERT_EQ(0, share_->setCaptureErrCb(id, 5, &OnError));
  ASSERT_EQ(0, share_->setShareWindowChangeCb(id, 7, &OnChange));
  const int a = Call();
  ASSERT_EQ(0, share_->ConnectDesktopCaptureDevice(id, a));
  ASSERT_EQ(0, share_->StartDesktopShareCapture(id, 30));
  ASSERT_TRUE(WaitFor([&] { return Copy(R().local).size() >= 3; }));
  for (const Pic& p : Copy(R().local)) {
    EXPECT_EQ(200, p.width);
    EXPECT_EQ(100, p.height);
    EXPECT_TRUE(Near(p.rgb, 0xE02020)) << std::hex << p.rgb;
  }
  desk_.Resize(win, 300, 150);
  ASSERT_TRUE(WaitFor([&] { return Copy(R().changes).size() >= 2; }));
  // Counted after the new size was reported, so the next wait covers at least five later frames.
  // They give a repeated change report time to show up in the exact comparison below.
  const size_t frames = Copy(R().local).size();
  ASSERT_TRUE(WaitFor([&] {
    const auto local = Copy(R().local);
    return local.size() >= frames + 5 && local.back().width == 300;
  }));
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{7, 200, 100}, {7, 300, 150}}), Copy(R().changes));
  EXPECT_TRUE(Copy(R().errors).empty());

  // Hidden: code 4 at every cycle and no frames.
  desk_.Unmap(win);
  // Several reports, not one, show that the error is repeated while the window stays hidden.
  ASSERT_TRUE(WaitFor([&] { return CodesSeen(4) >= 4; }));
  {
    // One lock over both values gives a consistent view. Copy must not be used inside this block,
    // as it would lock the same mutex again.
    std::lock_guard<std::mutex> guard(R().lock);
    EXPECT_EQ(R().localAtFirstError, R().local.size());
    for (const auto& e : R().errors) EXPECT_EQ(7, e.first);
  }
  // A hidden window cannot be selected; the type stays the window's.
  EXPECT_FALSE(share_->SelectWindow(id, static_cast<int>(win)));
  EXPECT_EQ(1u, Seen("SelectWindow err "));
  // Minimised: code 2; selecting restores it.
  desk_.Iconify(win);
  // Waits on code 2 alone, because codes 4 from the hidden phase are still in the record.
  ASSERT_TRUE(WaitFor([&] { return CodesSeen(2) >= 2; }));
  // Unlike the plainly hidden window above, an iconic one is accepted, and it is mapped again by
  // the time the call returns.
  ASSERT_TRUE(share_->SelectWindow(id, static_cast<int>(win)));
  EXPECT_TRUE(desk_.Viewable(win));
  // Gone: code 3.
  desk_.Destroy(win);
  ASSERT_TRUE(WaitFor([&] { return CodesSeen(3) >= 2; }));
  EXPECT_EQ(0, share_->StopDesktopShareCapture(id));
  // The channel is still connected here, and releasing the capturer succeeds all the same.
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));
}

// Under a reparenting window manager the root's children are frames
// without titles: the list holds the client inside, and its frames show the
// client alone.
TEST_F(DesktopShare, AClientInsideAWindowManagerFrameIsListedAndShared) {
  const Window win = desk_.Make(0, 0, 120, 80, 0x2040E0, "framed window");
  const Window frame = desk_.Frame(win, 60, 50);
  int id = -1;
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 1));
  std::vector<vantor_rtc::DesktopWindowEntry> windows;
  ASSERT_TRUE(share_->GetWindowList(id, windows));
  // The frame is a child of the root but has no title, so the client is the only entry.
  ASSERT_EQ(1u, windows.size());
  EXPECT_EQ(static_cast<int>(win), windows[0].id);
  EXPECT_EQ("framed window", windows[0].title);
  ASSERT_TRUE(share_->SelectWindow(id, static_cast<int>(win)));
  const int a = Call();
  ASSERT_EQ(0, share_->ConnectDesktopCaptureDevice(id, a));
  ASSERT_EQ(0, share_->StartDesktopShareCapture(id, 30));
  ASSERT_TRUE(WaitFor([&] { return Copy(R().local).size() >= 3; }));
  for (const Pic& p : Copy(R().local)) {
    // The client's own 120 x 80, not the frame's 128 x 108.
    EXPECT_EQ(120, p.width);
    EXPECT_EQ(80, p.height);
    EXPECT_TRUE(Near(p.rgb, 0x2040E0)) << std::hex << p.rgb;
  }
  EXPECT_EQ(0, share_->StopDesktopShareCapture(id));
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));
  desk_.Destroy(frame);
}

TEST_F(DesktopShare, SelectingAHiddenWindowLeavesTheScreenType) {
  const Window win = desk_.Make(10, 10, 64, 48, 0x808080, "hidden one");
  desk_.Unmap(win);
  int id = -1;
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 0));
  EXPECT_FALSE(share_->SelectWindow(id, static_cast<int>(win)));
  int w = 0, h = 0;
  ASSERT_TRUE(share_->GetDesktopShareCaptureRect(id, w, h));
  // Had the failed selection switched the source, the width would be 64.
  EXPECT_EQ(2 * kMonitorW, w);  // still the whole desktop
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));
}

// Works on the composer and the screen capturer directly, without engine or channel, so pixels can
// be compared exactly instead of after a colour conversion.
TEST_F(DesktopShare, TheCursorIsDrawnAtThePointerLessItsHotSpot) {
  desk_.Make(0, 0, kMonitorW, kMonitorH, 0x3060A0, "under the cursor");
  desk_.MovePointer(300, 200);
  XFixesCursorImage* cursor = desk_.Cursor();
  ASSERT_NE(nullptr, cursor);
  ASSERT_EQ(300, cursor->x);
  // Each finished frame is handed over for good: the callback owns it, and storing a new one
  // deletes the one before. The object is declared ahead of the composer and so outlives it.
  struct Frames : vantor_rtc::DesktopCapturer::Callback {
    void OnCaptureCompleted(vantor_rtc::DesktopFrame* frame, int code, void*) override {
      last.reset(frame);
      lastCode = code;
    }
    std::unique_ptr<vantor_rtc::DesktopFrame> last;
    // Starts at -1, so a capture that never calls back cannot pass for the success code 0.
    int lastCode = -1;
  } frames;
  auto* screen = vantor_rtc::ScreenCapturerWinGdi::Create(vantor_rtc::DesktopCaptureOptions::CreateDefault());
  ASSERT_NE(nullptr, screen);
  vantor_rtc::DesktopAndCursorComposer composer(screen, vantor_rtc::MouseCursorMonitorWin::Create(-1));
  composer.Start(&frames);
  ASSERT_TRUE(screen->SelectScreen(0));
  composer.Capture(vantor_rtc::DesktopRegion());
  ASSERT_EQ(0, frames.lastCode);
  ASSERT_TRUE(frames.last);
  // The hot spot is the point of the image that lies on the pointer. With a hot spot of (4, 3) the
  // image's top left corner would be at (296, 197).
  const int left = 300 - cursor->xhot, top = 200 - cursor->yhot;
  int opaque = 0;
  for (int y = 0; y < cursor->height; ++y) {
    for (int x = 0; x < cursor->width; ++x) {
      // XFixes stores each pixel in an unsigned long, which may have 64 bits; the ARGB value is in
      // the low 32.
      const auto px = static_cast<uint32_t>(cursor->pixels[y * cursor->width + x]);
      // Only fully opaque pixels appear unchanged on the screen. Partly transparent ones are mixed
      // with the window below and would not compare equal.
      if ((px >> 24) != 0xFF) continue;
      ++opaque;
      // Rows are 640 pixels apart because screen 0 alone was selected; for the whole desktop the
      // step would be 1280.
      EXPECT_EQ(px & 0xFFFFFF, frames.last->pixels()[(top + y) * kMonitorW + left + x] & 0xFFFFFF);
    }
  }
  // Without this, a cursor with no opaque pixel would let the loop pass without comparing
  // anything.
  EXPECT_GT(opaque, 0);
  // Beside the cursor the window shows, to its last row.
  EXPECT_EQ(0x3060A0u, frames.last->pixels()[(top - 5) * kMonitorW + left - 5] & 0xFFFFFF);
  // The last row would be wrong if the capture were a line short or shifted.
  EXPECT_EQ(0x3060A0u, frames.last->pixels()[(kMonitorH - 1) * kMonitorW + 10] & 0xFFFFFF);
  XFree(cursor);
}

TEST_F(DesktopShare, ConnectAndDisconnectRules) {
  int id = -1, second = -1;
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 0));
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(second, 0));
  int receiver = -1;
  const int a = Call(&receiver);
  int receiveOnly = -1;
  {
    quvmedia::Part<vantor_rtc::ViEBase> base(quvmedia::Vie());
    // Makes a channel that only receives, based on the call's receiver; it has nothing to send a
    // capture with.
    ASSERT_EQ(0, base->CreateReceiveChannel(receiveOnly, receiver));
  }
  EXPECT_EQ(-1, share_->ConnectDesktopCaptureDevice(id, receiveOnly));
  EXPECT_EQ(vantor_rtc::kViEDesktopInvalidChannel, LastError());
  EXPECT_EQ(1u, Seen("Can't connect capture device to a receive only channel."));
  EXPECT_EQ(-1, share_->ConnectDesktopCaptureDevice(id, 99));
  EXPECT_EQ(vantor_rtc::kViEDesktopInvalidChannel, LastError());
  // 8217 is inside the pool's range but was never allocated. Connecting reports this with a
  // different code from the one that start and stop use for an unknown capturer.
  EXPECT_EQ(-1, share_->ConnectDesktopCaptureDevice(8217, a));
  EXPECT_EQ(vantor_rtc::kViEDesktopCaptureDoesNotExist, LastError());

  ASSERT_EQ(0, share_->ConnectDesktopCaptureDevice(id, a));
  // A channel takes one desktop capturer at a time, and the first connection stays in place, as
  // the disconnect below succeeds.
  EXPECT_EQ(-1, share_->ConnectDesktopCaptureDevice(second, a));
  EXPECT_EQ(vantor_rtc::kViEDesktopAlreadyConnected, LastError());
  EXPECT_EQ(1u, Seen("already connected to a capture device."));
  EXPECT_EQ(0, share_->DisConnectDesktopCaptureDevice(a));
  // Empties the hook so that `lines` holds only what the next call logs. Lines thrown away here do
  // not reach Seen either.
  HookLines::Take();
  EXPECT_EQ(-1, share_->DisConnectDesktopCaptureDevice(a));
  EXPECT_EQ(vantor_rtc::kViEDesktopNotConnected, LastError());
  const auto lines = HookLines::Take();
  ASSERT_EQ(1u, HookLines::Count(lines, "No capture device connected to channel"));
  for (const auto& l : lines) {
    if (l.find("No capture device connected") != std::string::npos) {
      // Disconnecting twice is logged as a warning, not as an error.
      EXPECT_NE(std::string::npos, l.find("WARNING"));
    }
  }
  // A camera and a desktop capturer may feed one channel.
  EXPECT_EQ(0, share_->ConnectDesktopCaptureDevice(second, a));
  // Released while still connected to the channel, which must succeed.
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(second));
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));
}

TEST_F(DesktopShare, TheReceivingChannelShowsTheSharedWindow) {
  const Window win = desk_.Make(100, 80, 320, 240, 0x20C040, "shown far away");
  int id = -1;
  ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 1));
  ASSERT_TRUE(share_->SelectWindow(id, static_cast<int>(win)));
  int receiver = -1;
  const int a = Call(&receiver);
  ASSERT_EQ(0, share_->ConnectDesktopCaptureDevice(id, a));
  ASSERT_EQ(0, share_->StartDesktopShareCapture(id, 15));
  // The capture id is a render source, like a camera.
  HWND preview = MakeWindow(160, 120);
  {
    quvmedia::Part<vantor_rtc::ViERender> render(quvmedia::Vie());
    ASSERT_EQ(0, render->AddRenderer(id, preview, 0, 0.f, 0.f, 1.f, 1.f));
    ASSERT_EQ(0, render->StartRender(id));
  }
  ASSERT_TRUE(WaitFor([&] { return Copy(R().remote).size() >= 3; }));
  // These pictures were encoded, sent and decoded, so the colour can only be close, not equal.
  for (const Pic& p : Copy(R().remote)) EXPECT_TRUE(Near(p.rgb, 0x20C040)) << std::hex << p.rgb;
  const qor::gdi::Surface shown = WaitSurface(preview, 2);
  // The centre of the 160 x 120 preview, far from any edge that scaling might blur.
  EXPECT_TRUE(Near(At(shown, 80, 60), 0x20C040)) << std::hex << At(shown, 80, 60);
  {
    quvmedia::Part<vantor_rtc::ViERender> render(quvmedia::Vie());
    // The renderer goes before the window it draws into is destroyed.
    EXPECT_EQ(0, render->RemoveRenderer(id));
  }
  DestroyWindow(preview);
  EXPECT_EQ(0, share_->DisConnectDesktopCaptureDevice(a));
  EXPECT_EQ(0, share_->StopDesktopShareCapture(id));
  EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));
}

// Release must hold up against calls for the same id that are under way. Five rounds give the two
// threads several chances to overlap.
TEST_F(DesktopShare, ReleaseWhileAnotherThreadAsksTheSameId) {
  for (int round = 0; round < 5; ++round) {
    int id = -1;
    ASSERT_EQ(0, share_->AllocateDesktopShareCapturer(id, 0));
    ASSERT_EQ(0, share_->StartDesktopShareCapture(id, 30));
    std::atomic<bool> asked{false}, done{false};
    std::thread asker([&] {
      while (!done) {
        std::vector<int> screens;
        int w = 0, h = 0;
        // Results are ignored on purpose: the same calls succeed before the release and may fail
        // after it.
        share_->GetScreenList(id, screens);
        share_->GetDesktopShareCaptureRect(id, w, h);
        asked = true;
      }
    });
    // Makes sure the other thread is really asking before the release, otherwise the two might
    // never meet.
    ASSERT_TRUE(WaitFor([&] { return asked.load(); }));
    EXPECT_EQ(0, share_->ReleaseDesktopShareCapturer(id));
    // Set only after the release, so the thread can also run into an id that no longer exists.
    done = true;
    asker.join();
  }
}

// The exports over the engine's desktop share.
TEST_F(DesktopShare, ExportsListSelectAndSizeThroughTheEngine) {
  // The fixture's own interface is given up before the video part is shut down, and fetched again
  // after the new init. The pointer is cleared so that TearDown does not release it twice if the
  // test stops in between.
  share_->Release();
  share_ = nullptr;
  ASSERT_EQ(0, QuvMedia_uninit_video());
  // Before init the calls must fail in an orderly way: a plain false here, an error code from the
  // list call.
  EXPECT_FALSE(QuvMedia_select_screen(8208, 0));
  EXPECT_EQ(kQuvMediaNotInitialised, QuvMedia_get_screen_list(8208, nullptr));
  ASSERT_EQ(0, QuvMedia_init_video());
  share_ = ViEDesktopShare::GetInterface(quvmedia::Vie());

  int id = -1;
  ASSERT_EQ(0, QuvMedia_allocate_desktopShare_capture(&id, 0));
  EXPECT_EQ(8208, id);
  EXPECT_EQ(1u, Seen("AllocateDesktopShareCapturer desktop_captureid:8208"));
  ASSERT_NE(nullptr, quvmedia::State().stats.load());
  // Allocating through the export also tells the statistics collector which capturer to follow.
  EXPECT_EQ(8208, quvmedia::State().stats.load()->captureId());

  EXPECT_EQ(-1, QuvMedia_get_screen_list(id, nullptr));
  EXPECT_EQ(1u, Seen("screenList is NULL."));
  int* screens = nullptr;
  // The return value is the number of entries. The array belongs to the export, so the caller must
  // not free it or use it after the next call.
  ASSERT_EQ(2, QuvMedia_get_screen_list(id, &screens));
  EXPECT_EQ(0, screens[0]);
  EXPECT_EQ(1, screens[1]);
  // The second call frees the first array (the sanitizer build sees no leak).
  ASSERT_EQ(2, QuvMedia_get_screen_list(id, &screens));
  EXPECT_EQ(1, screens[1]);

  int w = 0, h = 0;
  ASSERT_EQ(0, QuvMedia_get_desktop_capture_size(id, &w, &h));
  EXPECT_EQ(2 * kMonitorW, w);
  ASSERT_TRUE(QuvMedia_select_screen(id, 1));
  ASSERT_EQ(0, QuvMedia_get_desktop_capture_size(id, &w, &h));
  EXPECT_EQ(kMonitorW, w);
  EXPECT_EQ(kMonitorH, h);
  EXPECT_FALSE(QuvMedia_select_screen(id, 5));
  EXPECT_EQ(2u, Seen("failed to select screen"));  // also the one before init
  // An unknown capturer gives an error code here, while listing its screens gives 0, as the end of
  // this test shows.
  EXPECT_EQ(kQuvMediaNoPart, QuvMedia_get_desktop_capture_size(8216, &w, &h));
  EXPECT_EQ(1u, Seen("failed to get desktop capture size"));

  // 40 characters, longer than the title field of an entry. 31 of them fit, followed by the
  // terminating zero at index 31.
  const std::string title40 = "0123456789012345678901234567890123456789";
  const Window win = desk_.Make(10, 10, 64, 48, 0x102030, title40.c_str());
  int windows = -1;
  ASSERT_EQ(0, QuvMedia_allocate_desktopShare_capture(&windows, 1));
  EXPECT_EQ(8209, windows);
  EXPECT_EQ(-1, QuvMedia_get_window_list(windows, nullptr));
  QuvMediaWindowEntry* list = nullptr;
  const int count = QuvMedia_get_window_list(windows, &list);
  ASSERT_GE(count, 1);
  const QuvMediaWindowEntry* mine = nullptr;
  for (int i = 0; i < count; ++i) {
    if (list[i].id == static_cast<int32_t>(win)) mine = &list[i];
  }
  ASSERT_NE(nullptr, mine);
  EXPECT_EQ(title40.substr(0, 31), std::string(mine->title));
  EXPECT_EQ('\0', mine->title[31]);
  EXPECT_TRUE(QuvMedia_select_window(windows, static_cast<int>(win)));
  ASSERT_EQ(0, QuvMedia_get_desktop_capture_size(windows, &w, &h));
  EXPECT_EQ(64, w);
  EXPECT_EQ(48, h);
  desk_.Destroy(win);
  // The window is gone by now, so its old id must be refused.
  EXPECT_FALSE(QuvMedia_select_window(windows, static_cast<int>(win)));
  EXPECT_EQ(1u, Seen("failed to select window"));

  EXPECT_EQ(0, QuvMedia_set_screen_share_activity(id, 3));
  EXPECT_EQ(-1, QuvMedia_set_screen_share_activity(8216, 3));
  // These two return 0 whatever they are given, even a null pointer.
  EXPECT_EQ(0, QuvMedia_GetShareWindows());
  EXPECT_EQ(0, QuvMedia_SelectShareWindow(nullptr, 1, 2));
  EXPECT_EQ(0, QuvMedia_release_desktop_capture(windows));
  EXPECT_EQ(0, QuvMedia_release_desktop_capture(id));
  // Releasing an id that is already released still returns 0, unlike stop or disconnect, which
  // fail the second time.
  EXPECT_EQ(0, QuvMedia_release_desktop_capture(id));
  // An unknown capturer lists nothing.
  EXPECT_EQ(0, QuvMedia_get_screen_list(id, &screens));
  EXPECT_EQ(1u, Seen("failed to get screen list"));
}

TEST_F(DesktopShare, ExportsShareAScreenInACallAndTheBoxRecordTearsItDown) {
  desk_.Make(kMonitorW, 0, kMonitorW, kMonitorH, 0xC03070, "whole second monitor");
  int id = -1;
  ASSERT_EQ(0, QuvMedia_allocate_desktopShare_capture(&id, 0));
  ASSERT_TRUE(QuvMedia_select_screen(id, 1));
  int receiver = -1;
  int a = Call(&receiver);
  ASSERT_EQ(0, QuvMedia_connect_desktop_captureDevice(id, a));
  EXPECT_EQ(-1, QuvMedia_start_desktop_capture(id, 0));
  ASSERT_EQ(0, QuvMedia_start_desktop_capture(id, 15));
  EXPECT_EQ(-1, QuvMedia_start_desktop_capture(id, 15));
  EXPECT_EQ(-1, QuvMedia_start_desktop_capture(8216, 15));
  ASSERT_TRUE(WaitFor([&] { return Copy(R().remote).size() >= 3; }));
  for (const Pic& p : Copy(R().remote)) EXPECT_TRUE(Near(p.rgb, 0xC03070)) << std::hex << p.rgb;
  EXPECT_EQ(0, QuvMedia_stop_desktop_capture(id));
  EXPECT_EQ(-1, QuvMedia_stop_desktop_capture(id));
  EXPECT_EQ(-1, QuvMedia_stop_desktop_capture(8216));
  EXPECT_EQ(0, QuvMedia_disconnect_desktop_captureDevice(a));
  EXPECT_EQ(-1, QuvMedia_disconnect_desktop_captureDevice(a));

  // The box record: capture id 0 leaves every capturer and deletes the channel.
  EXPECT_FALSE(QuvMedia_StopDesktopShareConnect(nullptr));
  ShareConnectRecord record{};
  // A channel of -1 means the record holds no connection, so there is nothing to stop and the call
  // returns false.
  record.videoChannel = -1;
  record.captureId = -1;
  EXPECT_FALSE(QuvMedia_StopDesktopShareConnect(&record));
  EXPECT_TRUE(QuvMedia_StartDesktopShareConnect(&record));
  // Start returns true yet leaves the record without a channel.
  EXPECT_EQ(-1, record.videoChannel);
  // The capture is started again so that the effect of the next stop on a running capturer can be
  // seen.
  ASSERT_EQ(0, QuvMedia_start_desktop_capture(id, 15));
  record.videoChannel = a;
  record.captureId = 0;
  EXPECT_TRUE(QuvMedia_StopDesktopShareConnect(&record));
  EXPECT_EQ(-1, record.videoChannel);
  // The channel no longer exists, so any call on it fails.
  EXPECT_NE(0, QuvMedia_video_stop_send(a));
  EXPECT_EQ(-1, QuvMedia_start_desktop_capture(id, 15));  // still running

  // With the capture id the capturer is stopped and released too.
  a = Call();
  ASSERT_EQ(0, QuvMedia_connect_desktop_captureDevice(id, a));
  record.videoChannel = a;
  record.captureId = id;
  EXPECT_TRUE(QuvMedia_StopDesktopShareConnect(&record));
  EXPECT_EQ(-1, record.videoChannel);
  EXPECT_EQ(-1, QuvMedia_start_desktop_capture(id, 15));
  // A start also returns -1 when the capture is already running, as above. Only the error code
  // shows that this time the capturer itself is gone.
  EXPECT_EQ(vantor_rtc::kViEDesktopShareCaptureDoesNotExist, LastError());
}

// The X server going away under a running capture: the grab fails, the
// desktop says it is lost, and the process goes on (Xlib alone would end
// it).
TEST(DesktopLoss, AGrabAfterTheServerWentAwayFailsAndTheProcessLives) {
  auto server = std::make_unique<qortest::XvfbServer>("320x240x24");
  ASSERT_FALSE(server->display().empty());
  const char* before = std::getenv("DISPLAY");
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::string previous = before != nullptr ? before : "";
  setenv("DISPLAY", server->display().c_str(), 1);
  qor::gdi::XDesktop desktop;
  // DISPLAY is needed only while the desktop opens its connection, so it is put back at once,
  // before any check can leave the test. An empty value is treated like an unset one.
  if (previous.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", previous.c_str(), 1);
  }
  ASSERT_TRUE(desktop.ok());
  std::vector<uint32_t> pixels(320 * 240);
  // A grab that works first shows that the later failure comes from the lost server and not from
  // the arguments.
  ASSERT_TRUE(desktop.Grab({0, 0, 320, 240}, pixels.data(), 320));
  server.reset();  // the server ends
  EXPECT_FALSE(desktop.Grab({0, 0, 320, 240}, pixels.data(), 320));
  EXPECT_TRUE(desktop.lost());
  EXPECT_TRUE(desktop.Root().empty());
  // The loss is permanent: a smaller grab fails as well, and the process must survive that too.
  EXPECT_FALSE(desktop.Grab({0, 0, 16, 16}, pixels.data(), 320));
}

}  // namespace
